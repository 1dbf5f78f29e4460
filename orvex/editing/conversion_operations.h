// Operations that turn existing geometry into new geometry:
//   CKOpInnerOutline   closed paths replaced by their inner or outer offset
//                      contour (kerf compensation);
//   CKOpInsetBmpPath   closed root paths moved into a bitmap as its inset
//                      (filter) elements;
//   CKOpMarkerConvert  small crosses of two lines (location markers)
//                      replaced by diamonds of another size;
//   CKOpMergerLine     open paths whose ends touch joined into longer ones;
//   CKOPVectorGraph    selected bitmaps traced into outline compounds,
//                      drawn at once through the caller's device context.
#pragma once

#include <memory>
#include <vector>

#include "orvex/editing/operation.h"
#include "shapecore/model/transformer.h"

class CDC;
class CKBitmap;
class CKColorPalette;
class CKCompound;
class CKPath;
class CObList;

class CKOpInnerOutline : public CKOperation {
    DECLARE_DYNAMIC(CKOpInnerOutline)
public:
    // Takes the list object (the paths to offset, all children of the root).
    CKOpInnerOutline(CKObList* sources, double distance, int corner, CKDoc* doc, IKOperationView* view);
    // Frees the sources while done (states 1 and 3), the contours otherwise.
    ~CKOpInnerOutline() override;

    // Each path whose offset succeeds is replaced in the root by its
    // contour; the others leave the source list and stay. Invalidates the
    // view; the selection is not touched. State 1.
    void execute() override;
    void undo() override;
    void redo() override;

    // Paths still in the source list (the dialog compares before and after).
    int getSourceCount() const;
    const CKObList* getResults() const { return m_pResults; }

private:
    void swapInRoot(CKObList* from, CKObList* to);

    CKObList* m_pSources;
    CKObList* m_pResults = nullptr;
    int m_iCorner;
    double m_dDistance;
};

class CKOpInsetBmpPath : public CKOperation {
    DECLARE_DYNAMIC(CKOpInsetBmpPath)
public:
    // The entries (each path with its index among the root's children) and
    // the inverse of the bitmap's transformer are taken here; a transformer
    // that cannot be inverted refuses the operation (isRefused).
    CKOpInsetBmpPath(CKDoc* doc, IKOperationView* view, CKCompound* root, const CObList* paths, CKElement* bitmap,
                     BYTE outSet);
    ~CKOpInsetBmpPath() override;

    // The paths leave the root (last place first) and become the bitmap's
    // inset elements, in the bitmap's coordinates; the bitmap's out-set
    // becomes the operation's value. Clears the selection, invalidates the
    // view; state 1. Nothing when refused.
    void execute() override;
    // The paths go back to their places in the root with their own
    // transformers exactly as they were; the bitmap's inset list is emptied
    // and its out-set restored.
    void undo() override;
    void redo() override;

    bool isRefused() const { return m_bRefused; }
    // Why nothing is put into the bitmap when refused.
    CString refusal() const override;

private:
    struct Entry {
        int index;
        CKElement* element;
        std::unique_ptr<CKTransformer> own;  // before execute; null: none
    };

    std::vector<Entry> m_Entries;
    CKElement* m_pBitmap;
    CKCompound* m_pRoot;
    BYTE m_byOutSet;
    int m_iOldOutSet = 0;
    bool m_bRefused = false;
    bool m_bHasInverse = false;
    CKTransformer m_Inverse;
};

class CKOpMarkerConvert : public CKOperation {
    DECLARE_DYNAMIC(CKOpMarkerConvert)
public:
    // Finds the markers among the candidates at once. `t` (may be null)
    // maps to document coordinates; it is copied.
    CKOpMarkerConvert(CKDoc* doc, IKOperationView* view, const CObList* candidates, CKTransformer* t,
                      double oldDiameter, double newDiameter);
    ~CKOpMarkerConvert() override;

    // Each slot runs the add sub-operation's, then the delete's, then clears
    // the selection.
    void execute() override;
    void undo() override;
    void redo() override;

    CKOpAddElements* getAddOperation() const { return m_pAdd; }
    CKOpDeleteElements* getDeleteOperation() const { return m_pDelete; }

private:
    double m_dOldDiameter;
    double m_dNewDiameter;
    std::unique_ptr<CKTransformer> m_pTransformer;
    CKOpAddElements* m_pAdd = nullptr;
    CKOpDeleteElements* m_pDelete = nullptr;
};

class CKOpMergerLine : public CKOperation {
    DECLARE_DYNAMIC(CKOpMergerLine)
public:
    CKOpMergerLine(CKDoc* doc, IKOperationView* view, CKCompound* root);
    ~CKOpMergerLine() override;

    // Joins the selected paths whose ends lie closer than the settings'
    // line-merge distance; every selected path is replaced (one that joined
    // nothing by its copy) and the results are selected. State 1.
    void execute() override;
    void undo() override;
    void redo() override;

    // A join of copies: `a` then `b` moved so that it starts at a's end,
    // both in document coordinates; the result keeps a's transformer and
    // colour. Null when a transformer cannot be inverted.
    static CKPath* join(CKPath* a, CKPath* b);

    CKOpAddAndDelElement* getSubOperation() const { return m_pSub; }

private:
    CKCompound* m_pRoot;
    CKOpAddAndDelElement* m_pSub = nullptr;
};

class CKOPVectorGraph : public CKOperation {
    DECLARE_DYNAMIC(CKOPVectorGraph)
public:
    // dc and t (document to device) are used by execute only: they belong
    // to the command that creates the operation.
    CKOPVectorGraph(CKDoc* doc, CDC* dc, IKOperationView* view, CKTransformer* t, const CObList* bitmaps, int whiteBorder,
                    int bothBorder);
    // Frees the traced compounds while undone.
    ~CKOPVectorGraph() override;

    // Traces each bitmap into a compound appended to the root and drawn at
    // once. A bitmap that gives nothing stops the walk with the state
    // unchanged (the compounds made so far stay).
    void execute() override;
    // Takes the compounds out of the root and keeps them; state 2.
    void undo() override;
    // Puts the same compounds back and repaints the view; state 3.
    void redo() override;

    const CKObList* getCreated() const { return m_pCreated; }

    // Draws an element as the program shows a traced outline: paths with the
    // layer's pen of the palette (skipped when the layer is hidden; dotted
    // segments with the second pen), closed ones when flags has bit 0, open
    // ones with bit 1; bitmaps draw themselves; containers draw the children
    // whose boxes meet the clip (device coordinates) under their transformer.
    static void drawElement(CDC* dc, CKElement* element, CKColorPalette* palette, CKTransformer* t, int flags,
                            const CKRect* clip);

private:
    CDC* m_pDC;
    CKTransformer* m_pTransformer;
    int m_iWhiteBorder;
    int m_iBothBorder;
    std::vector<CKBitmap*> m_Bitmaps;
    CKObList* m_pCreated = nullptr;
};
