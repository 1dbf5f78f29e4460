// Transform and mirror operations: they change where elements lie by working
// on the elements' own transformers, never on their coordinates.
//   CKOpTransformElements   appends one affine transformer to every listed
//                           element (drags, rotations, arrow-key nudges);
//   CKOpMirrorElements      the same with a mirror transformer (H-Mirror,
//                           V-Mirror);
//   CKOpTransformSelection  moves the selection from one selection
//                           transformer to another (the attribute bar).
// Undo gives every element back the very transformer it had (a kept copy,
// or none), so that undo and redo never drift and never need an inverse
// that may not exist. getMirrorTransformer is the one builder of mirror
// transformers; the import's mirror option uses it too.
//
// CKSavedTransformers, the keeping of own transformers for exact undo, is
// shared by every operation that appends transformers to elements.
#pragma once

#include <optional>
#include <vector>

#include "orvex/document/path_geometry.h" // getMirrorTransformer
#include "orvex/editing/operation.h"
#include "shapecore/model/transformer.h"

class CObList;


// The own transformers of elements as they were, to be given back exactly.
class CKSavedTransformers {
public:
    // Keeps a copy of the element's own transformer (or that it had none).
    void save(CKElement* element);
    // Gives every saved element its kept transformer back, newest first (so
    // an element saved twice ends as at its first save); then forgets them.
    void restore();
    void clear() { m_Saved.clear(); }
    bool empty() const { return m_Saved.empty(); }

private:
    struct Saved {
        CKElement* element;
        std::optional<CKTransformer> transformer;
    };
    std::vector<Saved> m_Saved;
};

class CKOpTransformElements : public CKOperation {
    DECLARE_DYNAMIC(CKOpTransformElements)
public:
    // Copies the pointers of the list (null: none) and the transformer, and
    // computes its inverse: a transformer that cannot be inverted throws
    // CKException "This CKTransformer is not reversible." and no operation
    // is made.
    CKOpTransformElements(CKDoc* doc, IKOperationView* view, const CObList* elements, const CKTransformer& t);
    // Owns no element: frees the pointer list only.
    ~CKOpTransformElements() override;

    // Clears the selection, marks the root's box stale, appends the
    // transformer to every non-null element's own and selects it. No
    // redraw (the caller repaints).
    void execute() override;
    // Every element gets back the transformer it had; view refresh.
    void undo() override;
    // The execute steps again, then the view refresh.
    void redo() override;

    const CKTransformer& getTransformer() const { return m_Transformer; }
    const CKTransformer& getInverse() const { return m_Inverse; }

protected:
    void apply();

    CKObList* m_pElements;
    CKTransformer m_Transformer;
    CKTransformer m_Inverse;
    CKSavedTransformers m_Saved;
};

class CKOpMirrorElements : public CKOpTransformElements {
    DECLARE_DYNAMIC(CKOpMirrorElements)
public:
    // false mirrors left to right across x = axis, true top to bottom
    // across y = axis; any axis is accepted.
    CKOpMirrorElements(CKDoc* doc, IKOperationView* view, const CObList* elements, bool horizontal, double axis);
};

class CKOpTransformSelection : public CKOperation {
    DECLARE_DYNAMIC(CKOpTransformSelection)
public:
    // Copies the list's pointers and both transformers. With more than one
    // listed entry the step (inverse of the old, then the new) is built
    // here: an old transformer that cannot be inverted throws CKException
    // "This CKTransformer is not reversible." and no operation is made.
    CKOpTransformSelection(CKDoc* doc, IKOperationView* view, const CObList* elements, const CKTransformer& oldT,
                           const CKTransformer& newT);
    ~CKOpTransformSelection() override;

    // Marks the root's box stale. Several entries: the step is appended to
    // every non-null element unless it is the identity. One entry: the
    // element's own transformer becomes a copy of the new one (a null entry
    // leaves everything, the state included, as it was). Selection and
    // view are left to the caller.
    void execute() override;
    // Every changed element gets back the transformer it had; the listed
    // elements become the selection.
    void undo() override;
    // The execute steps again, then the listed elements become the selection.
    void redo() override;

protected:
    // Answers whether anything was applied (false for a single null entry).
    bool apply();
    void selectListed();

    CKObList* m_pElements;
    CKTransformer m_Old;
    CKTransformer m_New;
    CKTransformer m_Step;  // several entries: inverse of the old, then the new
    CKSavedTransformers m_Saved;
};
