// Mouse-guided order: while the operator strokes over the drawing with the
// left button held, every path the stroke crosses (and every bitmap, group,
// engraving area or text whose box it touches) moves to the next place of
// the root's child order. A path holding others is opened first: what lies
// inside it is placed before it, and leaving it places the rest of its
// contents, then the path itself.
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/collections.h"
#include "platform/types.h"
#include "shapecore/model/point.h"
#include "shapecore/model/transformer.h"

class CKCompound;
class CKElement;
class IKOperationView;

#ifndef MK_LBUTTON
#define MK_LBUTTON 0x0001
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008
#define MK_MBUTTON 0x0010
#endif

// The boxes of the elements a stroke can hit, in cells (mouse_order.cpp).
class CKStrokeGrid;

class CKMouseOrder {
public:
    // The transformer maps drawing coordinates to the window (a copy is
    // kept); `slot` (the view's field, may be null) receives the compound
    // of the placed elements at begin and is cleared when it goes.
    CKMouseOrder(const CKTransformer& transformer, CKCompound* root, CKCompound** slot, IKOperationView* view);
    virtual ~CKMouseOrder();
    CKMouseOrder(const CKMouseOrder&) = delete;
    CKMouseOrder& operator=(const CKMouseOrder&) = delete;

    // Takes the root's children as the elements to place and finds, for
    // each, the remaining elements inside it. While sorting, the root's
    // children change only through this object.
    void begin();
    // One mouse move (flags as the window reports them, the point in window
    // coordinates). Only the left button alone strokes; at most one element
    // is hit per move. True when every child of the root has been placed.
    bool onMouseMove(UINT flags, const CKPoint& windowPoint);

    // The drawing-to-window transformer of the moves from here on (the
    // view's, after a zoom or a scroll); the stroke so far stays where it
    // was drawn.
    void setTransformer(const CKTransformer& transformer) { m_Transformer = transformer; }

    int getPlacedCount() const { return m_iPlaced; }
    int getRemainingCount() const { return static_cast<int>(m_iRemaining); }
    // The compound of the placed elements in placing order (not owning
    // them); null before begin and after the end.
    CKCompound* getPicked() const { return m_pPicked; }

    // Before begin: every move scans the whole remaining list and every
    // placing searches the root's list, as the stroke's first answer did
    // (the same results, in time that grows with the drawing; for checking
    // the cells against).
    void setLinearScan(bool on) { m_bLinearScan = on; }

private:
    bool hits(CKElement* e, const CKPoint& a, const CKPoint& b) const;
    bool pathCrosses(CKElement* path, const CKPoint& a, const CKPoint& b) const;
    bool contains(CKElement* container, CKElement* e) const;
    bool hasGroup(CKElement* e) const;
    bool isRemaining(CKElement* e) const;
    // The first remaining element (in the root's order at begin) the stroke
    // piece from a to b hits; null for none.
    CKElement* firstHit(const CKPoint& a, const CKPoint& b);
    // Moves the element to the root's next place.
    void moveToNextPlace(CKElement* e);
    // Places the element (the root's next place); true when all are placed.
    bool place(CKElement* e);
    // Places the top container's remaining contents, then the container.
    bool closeTop();
    void finish();
    void release();

    CKTransformer m_Transformer;
    CKCompound* m_pPicked = nullptr;
    CKCompound* m_pRoot;
    CKCompound** m_ppSlot;
    int m_iPlaced = 0;
    CKPoint m_Previous;
    IKOperationView* m_pView;
    bool m_bLinearScan = false;
    // The root's children at begin, in order, and which are not placed yet
    // (an element listed twice is placed once, both entries with it).
    std::vector<CKElement*> m_Order;
    std::vector<char> m_Remaining;
    size_t m_iRemaining = 0;
    std::unordered_map<CKElement*, size_t> m_Index;  // first entry of each element
    std::vector<size_t> m_SameNext;                  // the next entry of the same element
    // The node of each entry in the root's list while it is not placed
    // (an element's first entry holds its node), and the node of the last
    // placed one: placing moves a node, not a search.
    std::vector<POSITION> m_Node;
    POSITION m_LastPlaced = nullptr;
    std::unique_ptr<CKStrokeGrid> m_pGrid;
    // Element -> the remaining elements inside it, in the root's order; and
    // the reverse, to take a placed element out of every group.
    std::unordered_map<CKElement*, std::vector<CKElement*>> m_Groups;
    std::unordered_map<CKElement*, std::vector<CKElement*>> m_MemberOf;
    std::vector<CKElement*> m_Open;
};
