// Bitmap operations:
//   CKOpChangeBMP  replaces bitmaps by processed copies (mirrored top to
//                  bottom (1) or left to right (2), turned by 90 (3) or -90
//                  (4) degrees, inverted (5)), each copy in the exact place
//                  of its bitmap among its parent's children;
//   CKOpDivideBmp  releases the elements inset into a bitmap to the root,
//                  keeping their place on the sheet.
#pragma once

#include <utility>
#include <vector>

#include "orvex/editing/operation.h"
#include "orvex/editing/transform_operations.h"

class CObList;
class CKBitmap;

class CKOpChangeBMP : public CKOperation {
    DECLARE_DYNAMIC(CKOpChangeBMP)
public:
    static constexpr int MIRROR_VERTICAL = 1;    // top to bottom
    static constexpr int MIRROR_HORIZONTAL = 2;  // left to right
    static constexpr int ROTATE_90 = 3;
    static constexpr int ROTATE_MINUS_90 = 4;
    static constexpr int INVERT = 5;

    // Copies the pointers of the list (the selection; never owned).
    CKOpChangeBMP(CKDoc* doc, IKOperationView* view, const CObList* elements, int kind);
    // States 1 and 3: the old bitmaps are the operation's; otherwise the
    // copies.
    ~CKOpChangeBMP() override;

    // Each listed bitmap with a parent: a copy is processed by the kind (its
    // result not examined: an unsupported depth is reported by the bitmap
    // and the copy stays unchanged) and takes the bitmap's place. The
    // selection becomes the copies (its pending transformer kept); view
    // refresh.
    void execute() override;
    // The old bitmaps take their places back; the selection is emptied.
    void undo() override;
    // The copies take the places again (no new processing) and are selected.
    void redo() override;

protected:
    void emptySelection();

    CKObList* m_pElements;
    int m_iKind;
    std::vector<std::pair<CKElement*, CKElement*>> m_Replacements;  // old bitmap, processed copy
};

class CKOpDivideBmp : public CKOperation {
    DECLARE_DYNAMIC(CKOpDivideBmp)
public:
    // Copies the pointers of the bitmap's inset list and keeps its OutSet.
    CKOpDivideBmp(CKDoc* doc, IKOperationView* view, CKElement* bitmap);
    // Owns no element: the insets are in the bitmap's list or in the root.
    ~CKOpDivideBmp() override;

    // The insets take the bitmap's own transformer after theirs, leave its
    // list and are appended to the root; selection cleared, view
    // invalidated.
    void execute() override;
    // The insets leave the root with the very transformers they had, go
    // back into the bitmap's list in order, and the OutSet value is set
    // back.
    void undo() override;
    void redo() override;

protected:
    void release();

    std::vector<CKElement*> m_Inset;
    std::vector<CKElement*> m_InsetParents;
    CKElement* m_pBitmap;
    int m_iOutSet = 0;
    CKSavedTransformers m_Saved;
};
