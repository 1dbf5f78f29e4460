// The undoable cutting-order operations. The cutting order of a drawing is
// the order of each compound's child list; these operations change only
// that order.
//
//   CKOpChangeElementOrder   replaces one compound's child order; the
//                            primitive of every ordering tool and the view's
//                            pending reorder (armed with no list, moves made
//                            directly on the compound, committed with
//                            setNewOrder when isOrderChanged).
//   CKOpCompoundOrder        orders a compound (and with orderAll every
//                            compound nested in it) by row bands, column
//                            bands or square windows; whatever lies inside
//                            another element is cut just before it.
//   CKOpCompoundOrderOptimize  CKOpCompoundOrder, then CKOpOptimizePathStart
//                            (path_start.h), as one step.
#pragma once

#include <optional>
#include <vector>

#include "orvex/editing/operation.h"
#include "orvex/layers/order_support.h"

class CKOrderPara;
class CKSetting;

class CKOpChangeElementOrder : public CKOperation {
    DECLARE_DYNAMIC(CKOpChangeElementOrder)
public:
    // Copies the compound's current child list (pointers) as the old order;
    // a given list is copied as the new order. The compound must exist.
    CKOpChangeElementOrder(CKDoc* doc, IKOperationView* view, CKCompound* compound, const CObList* newOrder);
    // Empties both lists without deleting their elements.
    ~CKOpChangeElementOrder() override;

    // Replaces the stored new order by a pointer copy of the list.
    void setNewOrder(const CObList* list);
    // Whether the list (or, for null, the stored new order; true when there
    // is none) differs from the old order in length or at any position.
    bool isOrderChanged(const CObList* list) const;

    // The compound's children become the new order; no redraw.
    void execute() override;
    // The old order, then the view back to select mode (dropping its
    // pending reorder) and refreshed.
    void undo() override;
    // The new order, then the same view calls.
    void redo() override;

    CKCompound* getCompound() const { return m_pCompound; }
    const CKObList* getOldOrder() const { return m_pOldOrder; }
    const CKObList* getNewOrder() const { return m_pNewOrder; }

private:
    void apply(const CKObList* order);

    CKObList* m_pOldOrder;
    CKObList* m_pNewOrder = nullptr;
    CKCompound* m_pCompound;
};

// How one level is ordered by bands or windows: the values, the start
// corner, and the level's compound (for its box and own transformer).
// Appends every child exactly once to `out`; groups are ordered first.
void orderByBandsOrWindows(CKCompound* compound, const CKOrderValues& values, int corner,
                           std::vector<CKElement*>& out);

class CKOpCompoundOrder : public CKOperation {
    DECLARE_DYNAMIC(CKOpCompoundOrder)
public:
    // The parameters and the start corner come from the settings when the
    // operation executes (the defaults without settings).
    CKOpCompoundOrder(CKDoc* doc, IKOperationView* view, CKCompound* compound, bool orderAll, CKSetting* setting);
    // The same with parameters of the caller's own: OrderType, RowHeight,
    // ColWidth and Radius of `para`, and the start corner (0 to 4).
    CKOpCompoundOrder(CKDoc* doc, IKOperationView* view, CKCompound* compound, bool orderAll, const CKOrderPara& para,
                      int corner);
    ~CKOpCompoundOrder() override;

    // Overrides the start corner and work area read from the settings.
    void setStart(const CKOrderStart& start) { m_Start = start; }

    // One CKOpChangeElementOrder per listed compound with children, each
    // executed at once; state 1.
    void execute() override;
    // Each step's undo (then redo) in step order; states 2 and 3.
    void undo() override;
    void redo() override;

    // The compounds in processing order: the given one, then (orderAll)
    // every nested compound in depth-first pre-order.
    // Undoes (redoes) the steps of the nested compounds only, for callers
    // that order a temporary compound and keep only its nested changes.
    void undoNested();
    void redoNested();

    const std::vector<CKCompound*>& getCompounds() const { return m_Compounds; }
    int getStepCount() const { return static_cast<int>(m_Steps.size()); }

private:
    CKOrderValues values() const;

    CKSetting* m_pSetting;
    std::optional<CKOrderValues> m_Values;
    std::optional<CKOrderStart> m_Start;
    std::vector<CKCompound*> m_Compounds;
    std::vector<CKOpChangeElementOrder*> m_Steps;  // owned
};

class CKOpOptimizePathStart;

class CKOpCompoundOrderOptimize : public CKOperation {
    DECLARE_DYNAMIC(CKOpCompoundOrderOptimize)
public:
    // CKOpCompoundOrder(compound, orderAll, setting), then
    // CKOpOptimizePathStart on the compound with no transformer.
    CKOpCompoundOrderOptimize(CKDoc* doc, IKOperationView* view, CKCompound* compound, bool orderAll,
                              CKSetting* setting);
    ~CKOpCompoundOrderOptimize() override;

    // Overrides the ordering's start corner and work area.
    void setStart(const CKOrderStart& start);

    // The ordering's execute, then the path starts'; state 1.
    void execute() override;
    // The ordering's undo, then the path starts' (which then finds nothing
    // to take out), then the view back to select mode and refreshed.
    void undo() override;
    // Both redos in the same order, then the same view calls.
    void redo() override;

    CKOpCompoundOrder* getOrdering() const { return m_pOrder; }
    CKOpOptimizePathStart* getPathStarts() const { return m_pStarts; }

private:
    CKOpCompoundOrder* m_pOrder;
    CKOpOptimizePathStart* m_pStarts;
};
