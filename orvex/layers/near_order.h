// Nearest-next ordering ("Closest First"): from the machine's start corner
// the head hops to the nearest element, collects the elements around it in
// a square window and cuts them nearest first from where it stands, turning
// each path to start near the head. Elements inside another element are cut
// just before it. The work is done on a deep copy, whose ordered children
// replace the compound's.
//
//   CKNearWalk             the walk over one level (shared with the colour
//                          order's closest-first variant);
//   CKOpCompoundNearOrder  the undoable ordering of one compound.
#pragma once

#include <optional>
#include <vector>

#include "orvex/editing/operation.h"
#include "orvex/layers/order_support.h"
#include "shapecore/model/lists.h"

class CKSetting;

class CKNearWalk {
public:
    struct Options {
        double radius = 10.0;
        // The colour order's variant: only paths are found by distance, and
        // only path seeds move the window.
        bool pathsOnly = false;
        // Searches scan the whole level instead of its grid (same answers,
        // quadratic time; for checking the grid).
        bool linearSearch = false;
    };

    // Copies that the walk replaced by re-started or reversed copies go to
    // `replaced` (the caller deletes them).
    CKNearWalk(const Options& options, CKObList& replaced) : m_Options(options), m_Replaced(replaced) {}

    // Walks the level's children (grouped in place by containment) into
    // out, from p, under t0 (null for none). Every child lands in out
    // exactly once (a re-started copy in its path's place): those the walk
    // cannot reach follow at the end of the level in their previous order,
    // each after its group.
    void walk(CKCompound* level, std::vector<CKElement*>& out, CKPoint& p, CKTransformer* t0);

private:
    Options m_Options;
    CKObList& m_Replaced;
};

class CKOpCompoundNearOrder : public CKOperation {
    DECLARE_DYNAMIC(CKOpCompoundNearOrder)
public:
    // The radius and the start corner come from the settings when the
    // operation executes; the transformer (null for none) applies above the
    // compound.
    CKOpCompoundNearOrder(CKDoc* doc, IKOperationView* view, CKCompound* compound, CKSetting* setting,
                          CKTransformer* transformer);
    // Frees the old children while done, the ordered copies while undone.
    ~CKOpCompoundNearOrder() override;

    // Overrides the start corner and work area read from the settings.
    void setStart(const CKOrderStart& start) { m_Start = start; }

    // Nothing for a compound without children (state 0); otherwise the
    // ordered copies replace the children; state 1.
    void execute() override;
    // The old children back, then the view back to select mode and
    // refreshed; state 2.
    void undo() override;
    // The ordered copies back, the same view calls; state 3.
    void redo() override;

    const CKObList* getOldChildren() const { return m_pOldChildren; }
    const CKObList* getNewChildren() const { return m_pNewChildren; }

private:
    void putChildren(CKObList* children);

    CKSetting* m_pSetting;
    CKCompound* m_pCompound;
    CKTransformer* m_pTransformer;
    std::optional<CKOrderStart> m_Start;
    CKObList* m_pOldChildren = nullptr;
    CKObList* m_pNewChildren = nullptr;
};
