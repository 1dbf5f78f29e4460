// What the element attribute bar changes, as undoable operations on the
// document's history: a new transformer of the selection, a mirror of the
// selection about an axis, a flip of one selected bitmap. The bar's model
// decides what to ask for; this class runs it against the bound view.
#pragma once

#include "orvex/layers/ele_attribute_bar_model.h"

class IKOperationView;

class CKAttributeBarOperations : public IKAttributeBarHost {
public:
    explicit CKAttributeBarOperations(IKOperationView* view = nullptr) : m_pView(view) {}

    // The view the operations refresh (null: none).
    void setView(IKOperationView* view) { m_pView = view; }
    IKOperationView* getView() const { return m_pView; }

    // CKOpTransformSelection (T0 to T1) over the selection list. A T0 that
    // cannot be inverted (several elements selected) changes nothing.
    void transformSelection(CKDoc* doc, const CKTransformer& t0, const CKTransformer& t1) override;
    // CKOpMirrorElements over the selection list: direction 0 left to right
    // across x = axis, 1 top to bottom across y = axis.
    void mirrorSelection(CKDoc* doc, int direction, double axis) override;
    // CKOpChangeBMP over the selection list: 2 left-right, 1 top-bottom.
    void changeBitmap(CKDoc* doc, int mode) override;
    void repaintView() override;

private:
    IKOperationView* m_pView;
};
