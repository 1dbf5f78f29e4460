/*
 * Turns each request of the attribute bar into an operation over the document's selection list and
 * hands it to executeOperation. Without a document or a selection nothing is created. Repainting
 * bypasses the document and goes straight to the bound view, if there is one.
 */
#include "orvex/layers/attribute_bar_operations.h"

#include "orvex/document/document.h"
#include "orvex/editing/bitmap_operations.h"
#include "orvex/editing/operation_view.h"
#include "orvex/editing/transform_operations.h"
#include "shapecore/model/exception.h"

void CKAttributeBarOperations::transformSelection(CKDoc* doc, const CKTransformer& t0, const CKTransformer& t1)
{
    if (doc == nullptr || doc->getSelectCount() == 0)
        return;
    CKOperation* op = nullptr;
    // Only the construction is guarded; an exception thrown while the operation executes passes on
    // to the caller.
    try {
        op = new CKOpTransformSelection(doc, m_pView, doc->getSelectList(), t0, t1);
    } catch (CKException&) {
        // The selection's transformer cannot be undone: nothing changes.
        return;
    }
    doc->executeOperation(op);
}

void CKAttributeBarOperations::mirrorSelection(CKDoc* doc, int direction, double axis)
{
    if (doc == nullptr || doc->getSelectCount() == 0)
        return;
    doc->executeOperation(new CKOpMirrorElements(doc, m_pView, doc->getSelectList(), direction != 0, axis));
}

void CKAttributeBarOperations::changeBitmap(CKDoc* doc, int mode)
{
    if (doc == nullptr || doc->getSelectCount() == 0)
        return;
    doc->executeOperation(new CKOpChangeBMP(doc, m_pView, doc->getSelectList(), mode));
}

void CKAttributeBarOperations::repaintView()
{
    if (m_pView != nullptr)
        m_pView->invalidate(false);
}
