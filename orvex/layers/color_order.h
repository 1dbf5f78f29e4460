// Colour order: the root's children regrouped layer by layer in the order
// the operator gave the cut layers, optionally ordered inside each layer
// with the cutting-order parameters (bands, or closest first on copies).
// Bitmaps and engraving areas always come last, in their previous order.
#pragma once

#include <optional>
#include <vector>

#include "orvex/editing/operation.h"
#include "orvex/layers/order_support.h"
#include "shapecore/model/lists.h"

class CKIndexColor;
class CKOpCompoundOrder;
class CKRootCompound;
class CKSetting;

class CKOPOrderColor : public CKOperation {
    DECLARE_DYNAMIC(CKOPOrderColor)
public:
    // The colour list (CKIndexColor entries of the document's cut-layer
    // palette, not owned, may be null) gives the layers' order; layers it
    // does not list follow in palette order.
    CKOPOrderColor(CKDoc* doc, IKOperationView* view, CKCompound* root, const CObList* colours, CKSetting* setting);
    // Frees what is out of the drawing in the current state.
    ~CKOPOrderColor() override;

    // Overrides the start corner and work area of the band ordering.
    void setStart(const CKOrderStart& start) { m_Start = start; }

    // The new order is built first; with nothing to order the drawing stays
    // and the state 0. Otherwise the root's children become the new order;
    // state 1. No redraw.
    void execute() override;
    // The previous children back, the root's box marked stale, the view
    // refreshed; state 2.
    void undo() override;
    // The new order back; state 3.
    void redo() override;

    const CKObList& getOldOrder() const { return m_OldOrder; }
    const CKObList& getNewOrder() const { return m_NewOrder; }
    bool wereCopiesMade() const { return m_bCopied; }
    bool werePathStartsOptimized() const { return m_bStarted; }

private:
    void sortGroup(CKCompound* group, const CKOrderValues& values);
    void putChildren(const CKObList& children);

    CKCompound* m_pRoot;
    std::vector<CKIndexColor*> m_Colours;
    CKSetting* m_pSetting;
    std::optional<CKOrderStart> m_Start;
    CKObList m_OldOrder{16};
    CKObList m_NewOrder{16};
    // Elements of the old order that the new one does not hold (replaced by
    // copies or by re-started paths), and the reverse; each belongs to the
    // operation while it is out of the drawing.
    CKObList m_OutWhenDone{16};
    CKObList m_OutWhenUndone{16};
    // Band orderings of the colour groups, kept for the compounds nested in
    // a group (OrderAll) whose orders they changed.
    std::vector<CKOpCompoundOrder*> m_SubOrders;
    bool m_bUndone = false;
    bool m_bRedone = false;
    bool m_bStarted = false;
    bool m_bCopied = false;
};
