// Group and ungroup operations on the children of the root compound:
//   CKOpMakeCompound         groups listed elements into a new compound
//                            (through CKOpGatherFromRoot, which engraving
//                            areas share);
//   CKOpReleaseCompound      dissolves one compound by one level (through
//                            CKOpReleaseIntoRoot, which engraving areas
//                            share);
//   CKOpReleaseAllCompounds  dissolves compounds with every compound nested
//                            in them, lifting their elements to the root.
// Execute and redo append what they bring into the root at its end. Undo
// puts every element back at the place it had among the root's children
// (the child order is the cutting order) and gives it back the very own
// transformer it had.
#pragma once

#include <vector>

#include "orvex/editing/child_places.h"
#include "orvex/editing/operation.h"
#include "orvex/editing/transform_operations.h"
#include "shapecore/model/lists.h"

class CObList;
class CKCompound;
class CKRootCompound;

// Groups listed children of the root into a new compound, appended to the
// root and selected. Undo takes the compound out of the root and puts its
// children back at their former places; redo gathers them again into the
// same compound. The compound and the engraving-area makes are this one
// operation; they differ in the compound they make, the elements they take,
// what the first gathering settles (the compound's colour) and whether the
// children become the selection again on undo.
class CKOpGatherFromRoot : public CKOperation {
    DECLARE_DYNAMIC(CKOpGatherFromRoot)
public:
    // The compound belongs to the operation (empty) unless the state is 1
    // or 3; the listed elements never do.
    ~CKOpGatherFromRoot() override;

    // Clears the selection and makes the compound (parent the root); every
    // listed element the operation takes that is a child of the root moves
    // into it in list order, others stay where they are. The compound is
    // appended to the root and selected. No redraw.
    void execute() override;
    // The compound leaves the root, its children go back to their places;
    // select mode, view refresh.
    void undo() override;
    // The same compound takes the elements again, is appended and selected;
    // select mode, view refresh.
    void redo() override;

protected:
    // Takes the list (its elements are never owned); with `selectReturned`
    // the children undo puts back become the selection.
    CKOpGatherFromRoot(CKDoc* doc, IKOperationView* view, CKObList* elements, bool selectReturned);

    // The new, empty compound of execute.
    virtual CKCompound* makeCompound() = 0;
    // Whether a listed element may be gathered (it must also be a child of
    // the root).
    virtual bool takes(const CKElement& element) const = 0;
    // After the compound took its children, on execute only.
    virtual void gathered() {}

    CKObList* m_pElements;
    CKCompound* m_pCompound = nullptr;
    std::vector<CKChildPlace> m_Places; // the gathered elements' former places

private:
    // Moves the listed root children the operation takes into the compound.
    void gather();
    bool m_bSelectReturned;
};

class CKOpMakeCompound : public CKOpGatherFromRoot {
    DECLARE_DYNAMIC(CKOpMakeCompound)
public:
    // Keeps the non-null elements of the list (each once), not owned.
    // Every listed compoundable element (type flags sharing a bit with 0xD)
    // is gathered; the first of them with a colour index of 0 or more gives
    // the compound its index, else it gets 0 (redo does not choose again).
    // Undo selects the children it puts back.
    CKOpMakeCompound(CKDoc* doc, IKOperationView* view, const CObList* elements);

    CKCompound* getCompound() const { return m_pCompound; }

protected:
    CKCompound* makeCompound() override;
    bool takes(const CKElement& element) const override;
    void gathered() override;
};

// Dissolves one compound of the root by one level: the compound leaves the
// root, and each child, head first, takes the compound's own transformer
// after its own (when there is one) and moves to the end of the root. Undo
// gives the children back the transformers they had and puts them back into
// the compound, and the compound back to its place in the root, selected.
// The compound and the engraving-area releases are this one operation; they
// differ only in whether the released children become the selection and in
// how the view is redrawn after an undo or redo.
class CKOpReleaseIntoRoot : public CKOperation {
    DECLARE_DYNAMIC(CKOpReleaseIntoRoot)
public:
    // In states 1 and 3 the emptied compound belongs to the operation and
    // is deleted; the released children never are.
    ~CKOpReleaseIntoRoot() override;

    // When the compound is a child of the root: the release. No redraw.
    void execute() override;
    // The children go back into the compound, the compound back to its
    // place, selected; then, in every case, select mode and the redraw.
    void undo() override;
    // Execute again, select mode and the redraw.
    void redo() override;

protected:
    // With `selectReleased` the released children are selected.
    CKOpReleaseIntoRoot(CKDoc* doc, IKOperationView* view, CKElement* compound, bool selectReleased);
    void release();
    // The view's redraw after an undo or redo (there is a view).
    virtual void redrawView(IKOperationView& view) = 0;

    CKElement* m_pCompound;
    CKObList* m_pChildren = nullptr;  // the released children, null while inside
    int m_iIndex = -1;                // the compound's place among the root's children
    CKSavedTransformers m_Saved;
    bool m_bSelectReleased;
};

class CKOpReleaseCompound : public CKOpReleaseIntoRoot {
    DECLARE_DYNAMIC(CKOpReleaseCompound)
public:
    // The released children are selected; the compound keeps its
    // transformer. Undo and redo refresh the view.
    CKOpReleaseCompound(CKDoc* doc, IKOperationView* view, CKElement* compound);

protected:
    void redrawView(IKOperationView& view) override;
};

class CKOpReleaseAllCompounds : public CKOperation {
    DECLARE_DYNAMIC(CKOpReleaseAllCompounds)
public:
    // The all-compounds list: every listed child of the root whose type
    // shares a bit with 0x8 or 0x10, each followed depth first by the
    // compounds nested in it, so that a compound comes before the ones it
    // holds. A null list gives an empty one.
    CKOpReleaseAllCompounds(CKDoc* doc, IKOperationView* view, const CObList* elements);
    // In states 1 and 3 every listed compound is deleted, its child list
    // emptied first (its elements live in the root or in another listed
    // compound); otherwise nothing but the list.
    ~CKOpReleaseAllCompounds() override;

    // For each listed compound in order: it leaves the root (top-level
    // ones), takes its parent's own transformer after its own, and each of
    // its children that is not a compound takes the compound's transformer
    // after its own, moves to the end of the root and is selected (it stays
    // in its compound's list too). No redraw.
    void execute() override;
    // Every compound and lifted element gets back the transformer it had,
    // the lifted elements leave the root and the top-level compounds go
    // back to their places, selected; select mode and view refresh.
    void undo() override;
    // Execute again, select mode, view refresh.
    void redo() override;

    const CKObList& getAllCompounds() const { return m_AllCompounds; }

protected:
    void release();

    CKObList m_AllCompounds;
    std::vector<CKChildPlace> m_Places;    // top-level compounds' former places
    std::vector<CKElement*> m_Lifted;      // the elements moved to the root
    CKSavedTransformers m_Saved;
};
