// Engraving-area operations: an engraving area is a compound of the root
// whose children are engraved as one region, optionally bounded by a clip
// path.
//   CKOpMakeEngraveArea      groups listed elements into a new area;
//   CKOpMakeWULEngraveArea   one area per wrap-up contour, each taking the
//                            elements it encloses (innermost contour wins);
//   CKOpReleaseEngraveArea   dissolves one area (a sub-operation only);
//   CKOpReleaseEngraveAreas  dissolves listed areas.
// Execute and redo append what they bring into the root at its end; undo
// puts every element back at its former place among the root's children and
// gives it back the very own transformer it had. Every area made here has
// engrave type 0 unless its creator says otherwise.
#pragma once

#include <vector>

#include "orvex/editing/group_operations.h"
#include "orvex/editing/operation.h"
#include "orvex/editing/transform_operations.h"
#include "orvex/settings/engrave_setting.h"
#include "shapecore/model/lists.h"

class CObList;
class CKEngraveArea;
class CKPath;

// The gathering of root children into a compound (CKOpGatherFromRoot) for
// an engraving area: every listed graphic element is gathered, and undo
// leaves the children it puts back unselected.
class CKOpMakeEngraveArea : public CKOpGatherFromRoot {
    DECLARE_DYNAMIC(CKOpMakeEngraveArea)
public:
    // Takes the list object (its elements are never owned) and the clip path
    // (may be null); the setting is copied and kept, not applied.
    CKOpMakeEngraveArea(CKDoc* doc, IKOperationView* view, const CKEngraveSetting& setting, CKPath* clipPath,
                        CObList* elements, int engraveType);
    // A clip path never handed to an area is deleted (the area, holding
    // only its clip path then, goes unless the state is 1 or 3).
    ~CKOpMakeEngraveArea() override;

    CKEngraveArea* getArea() const;

protected:
    // The area with the clip path, which it takes.
    CKCompound* makeCompound() override;
    bool takes(const CKElement& element) const override;

    CKPath* m_pClipPath;
    int m_iEngraveType;
    CKEngraveSetting m_Setting;
};

class CKOpMakeWULEngraveArea : public CKOperation {
    DECLARE_DYNAMIC(CKOpMakeWULEngraveArea)
public:
    // Takes both list objects; the contours (paths) are sorted by the area
    // of their boxes, smallest first (equal areas keep their order).
    CKOpMakeWULEngraveArea(CKDoc* doc, IKOperationView* view, const CKEngraveSetting& setting, CObList* contours,
                           CObList* elements);
    // Deletes the sub-operations and every contour never handed to one.
    ~CKOpMakeWULEngraveArea() override;

    // For each contour in order, the listed elements whose boxes lie inside
    // its box leave the list and go, with the contour as clip path, to a new
    // executed CKOpMakeEngraveArea (a contour enclosing nothing still gives
    // an area). The selection is cleared.
    void execute() override;
    // Every sub-operation undone, newest first.
    void undo() override;
    // Every sub-operation redone in order: the largest contour's area ends
    // selected.
    void redo() override;

    const CKObList& getContours() const { return *m_pContours; }
    const CKObList& getSubOperations() const { return m_SubOperations; }

protected:
    CKObList m_SubOperations;
    CKObList* m_pElements;
    CKObList* m_pContours;
    CKEngraveSetting m_Setting;
};

// The release of one compound into the root (CKOpReleaseIntoRoot) for an
// engraving area: the released children are not selected, and undo and redo
// invalidate the view. In states 1 and 3 the emptied area goes with its clip
// path.
class CKOpReleaseEngraveArea : public CKOpReleaseIntoRoot {
    DECLARE_DYNAMIC(CKOpReleaseEngraveArea)
public:
    CKOpReleaseEngraveArea(CKDoc* doc, IKOperationView* view, CKElement* area);

    CKElement* getArea() const { return m_pCompound; }

protected:
    void redrawView(IKOperationView& view) override;
};

class CKOpReleaseEngraveAreas : public CKOperation {
    DECLARE_DYNAMIC(CKOpReleaseEngraveAreas)
public:
    // One CKOpReleaseEngraveArea per non-null listed element, in order.
    CKOpReleaseEngraveAreas(CKDoc* doc, IKOperationView* view, const CObList* areas);
    ~CKOpReleaseEngraveAreas() override;

    // Each sub-operation in order.
    void execute() override;
    // Each sub-operation undone, newest first (so each area returns to its
    // own place); the last listed area is selected, as when every undo
    // selects its own area in list order; select mode and view refresh.
    void undo() override;
    // Each redone in order; select mode and view refresh.
    void redo() override;

protected:
    CKObList m_SubOperations;
};
