// Element-replacing operations: new elements take the exact places of old
// ones in their parents' child lists, so the drawing and cutting order of
// siblings stay as they were.
//
//   CKOpModifyElements   the base: keeps the old and new elements and a map
//                        from each old element to its replacement;
//   CKOpModifyPathStart  a closed path restarted at another node;
//   CKOpReversePath      every plain path of a list (below compounds, texts,
//                        localization frames and numbering labels) reversed;
//   CKOpSmoothElements   the paths of a list smoothed with the settings'
//                        smoothing parameters;
//   CKOpSwapElement      one element swapped for an edited copy.
//
// Ownership follows the state: while done (1 or 3) the old elements are out
// of the tree and belong to the operation, otherwise (0 or 2) the new ones.
#pragma once

#include "orvex/editing/operation.h"
#include "platform/collections.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/point.h"

class CKPath;

class CKOpModifyElements : public CKOperation {
    DECLARE_DYNAMIC(CKOpModifyElements)
public:
    // Takes the list object (may be null), not its elements: they are the
    // elements the operation works on, selected again by the base undo.
    CKOpModifyElements(CKDoc* doc, IKOperationView* view, CKObList* elements);
    // Frees the old elements in states 1 and 3, the new ones otherwise.
    ~CKOpModifyElements() override;

    // Puts the old elements back, marks the root's box stale, selects the
    // element list again and refreshes the view; state 2.
    void undo() override;
    // Puts the replacements back, marks the root's box stale, clears the
    // selection and refreshes the view; state 3.
    void redo() override;

    const CKObList& getOldElements() const { return m_OldElements; }
    const CKObList& getNewElements() const { return m_NewElements; }
    const CMapPtrToPtr& getReplacementMap() const { return m_OldToNew; }
    CKObList* getElementList() const { return m_pElementList; }

protected:
    // Records old -> replacement in the map and both lists (the one way
    // subclasses record a pair). The old element must be a child of the
    // compound that is its parent. A pair for an element already recorded,
    // without a replacement or for an element outside a compound is refused:
    // the replacement is deleted and false answered.
    bool addReplacement(CKElement* old, CKElement* replacement);
    // Each old element's parent holds its replacement in its place. Each
    // parent's children are walked once, so that replacing every path of a
    // large drawing stays linear.
    void replaceOldByNew();
    // The mirror: each replacement's parent holds the old element again.
    void replaceNewByOld();
    // Marks the root compound's cached box stale.
    void invalidateRoot();

    CKObList* m_pElementList;
    CKObList m_OldElements{10};
    CKObList m_NewElements{10};
    CMapPtrToPtr m_OldToNew{10};
};

class CKOpModifyPathStart : public CKOpModifyElements {
    DECLARE_DYNAMIC(CKOpModifyPathStart)
public:
    // `start` is in the path's own coordinates.
    CKOpModifyPathStart(CKDoc* doc, IKOperationView* view, CKPath* path, const CKPoint& start);

    // The path's copy that starts at the node nearest the point takes its
    // place; state 1. When the path gives no such copy (or is not in a
    // compound) nothing happens and the state stays 0. No redraw, the
    // selection is not touched.
    void execute() override;
    // Neither touches the selection: the old (new) path goes back, the view
    // is refreshed.
    void undo() override;
    void redo() override;

private:
    CKPath* m_pPath;
    CKPoint m_NewStart;
};

class CKOpReversePath : public CKOpModifyElements {
    DECLARE_DYNAMIC(CKOpReversePath)
public:
    // The list is copied (pointers); the caller keeps its own.
    CKOpReversePath(CKDoc* doc, IKOperationView* view, const CObList* elements);

    // Every element of type exactly 1 is replaced by its reversed copy;
    // compounds, texts, localization frames and numbering labels are
    // descended into, every other kind is left alone with all inside it.
    // Clears the selection; state 1.
    void execute() override;

private:
    void collect(CKElement* element);
};

class CKOpSmoothElements : public CKOpModifyElements {
    DECLARE_DYNAMIC(CKOpSmoothElements)
public:
    // The list is copied (pointers); the caller keeps its own.
    CKOpSmoothElements(CKDoc* doc, IKOperationView* view, const CObList* elements);

    // Each path (type exactly 1) and compound (exactly 8) of the list is
    // smoothed with the settings' smoothing parameters; each smoothed copy
    // takes its path's place. Paths that give nothing stay. Clears the
    // selection; state 1.
    void execute() override;
};

class CKOpSwapElement : public CKOpModifyElements {
    DECLARE_DYNAMIC(CKOpSwapElement)
public:
    // `replacement` must not be in the tree; until execute it belongs to the
    // operation.
    CKOpSwapElement(CKDoc* doc, IKOperationView* view, CKElement* old, CKElement* replacement);
    // A swap that never got into the lists still owns its replacement.
    ~CKOpSwapElement() override;

    // The replacement takes the old element's place and is selected alone;
    // state 1. No redraw.
    void execute() override;
    // The old element goes back, the view is refreshed, then the old element
    // is selected alone.
    void undo() override;
    // The replacement goes back and is selected alone, then the view is
    // refreshed.
    void redo() override;

private:
    CKElement* m_pOld;
    CKElement* m_pNew;
};
