/*
 * Changes where elements lie through their own transformers and keeps copies of the old ones for
 * undo. In both operation families, execute and redo run apply, which drops earlier saves and
 * stores each element's transformer just before changing it; undo writes those copies back. Calls
 * therefore have to alternate: a second apply without an undo between them would save the already
 * changed state and lose the first. The lists hold bare pointers, so the elements must outlive the
 * operation.
 */
#include "orvex/editing/transform_operations.h"

#include "orvex/document/document.h"
#include "orvex/editing/operation_view.h"
#include "orvex/editing/pointer_lists.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/root_compound.h"

IMPLEMENT_DYNAMIC(CKOpTransformElements, CKOperation)
IMPLEMENT_DYNAMIC(CKOpMirrorElements, CKOpTransformElements)
IMPLEMENT_DYNAMIC(CKOpTransformSelection, CKOperation)

// ------------------------------------------------------ CKSavedTransformers

void CKSavedTransformers::save(CKElement* element)
{
    if (element == nullptr)
        return;
    const CKTransformer* own = element->getTransformer();
    // Kept by value, because the element's own transformer is about to be changed. An empty
    // optional records that there was none, which differs from having an identity one.
    m_Saved.push_back({element, own != nullptr ? std::optional<CKTransformer>(*own) : std::nullopt});
}

void CKSavedTransformers::restore()
{
    // Take an element at shift 0 listed twice with a step of 5: the saves hold 0 and 5, and going
    // backward sets 5, then 0. Forward order would leave it at 5. Where there was no transformer
    // and is none now, just the box is marked stale.
    for (auto it = m_Saved.rbegin(); it != m_Saved.rend(); ++it) {
        if (it->transformer)
            it->element->setTransformer(*it->transformer);
        else if (it->element->getTransformer() != nullptr)
            it->element->removeTransformer();
        else
            it->element->invalidateBBox();
    }
    m_Saved.clear();
}

// ---------------------------------------------------- CKOpTransformElements

namespace {

void invalidateRoot(CKDoc* doc)
{
    if (doc != nullptr) {
        if (CKRootCompound* root = doc->findRootCompound())
            root->invalidateBBox();
    }
}

} // namespace

CKOpTransformElements::CKOpTransformElements(CKDoc* doc, IKOperationView* view, const CObList* elements,
                                             const CKTransformer& t)
    : CKOperation(doc, view), m_pElements(nullptr), m_Transformer(t), m_Inverse(t.getCounterTransformer())
{
    // The inverse is computed first: a refused transformer leaves nothing
    // to free.
    m_pElements = copyPointerList(elements);
}

CKOpTransformElements::~CKOpTransformElements()
{
    freePointerList(m_pElements);
}

void CKOpTransformElements::apply()
{
    if (m_pDoc != nullptr)
        m_pDoc->clearSelection();
    invalidateRoot(m_pDoc);
    m_Saved.clear();
    for (POSITION pos = m_pElements->GetHeadPosition(); pos != nullptr;) {
        auto* element = dynamic_cast<CKElement*>(m_pElements->GetNext(pos));
        if (element == nullptr)
            continue;
        // Must come before the change, or undo would bring back the moved state.
        m_Saved.save(element);
        element->transformTransformer(&m_Transformer);
        if (m_pDoc != nullptr)
            m_pDoc->addToSelection(element);
    }
}

void CKOpTransformElements::execute()
{
    apply();
    m_iState = STATE_DONE;
}

void CKOpTransformElements::undo()
{
    invalidateRoot(m_pDoc);
    m_Saved.restore();
    refreshView();
    m_iState = STATE_UNDONE;
}

void CKOpTransformElements::redo()
{
    apply();
    refreshView();
    m_iState = STATE_REDONE;
}

CKOpMirrorElements::CKOpMirrorElements(CKDoc* doc, IKOperationView* view, const CObList* elements, bool horizontal,
                                       double axis)
    : CKOpTransformElements(doc, view, elements, [&] {
          // The lambda returns by value, so the base constructor copies from a temporary and not
          // from the local mirror.
          CKTransformer mirror;
          return getMirrorTransformer(mirror, horizontal, axis);
      }())
{
}

// --------------------------------------------------- CKOpTransformSelection

CKOpTransformSelection::CKOpTransformSelection(CKDoc* doc, IKOperationView* view, const CObList* elements,
                                               const CKTransformer& oldT, const CKTransformer& newT)
    : CKOperation(doc, view), m_pElements(nullptr), m_Old(oldT), m_New(newT)
{
    if (elements != nullptr && elements->GetCount() > 1) {
        // Example: from an old shift of 10 to a new one of 25 the step is a shift of 15, so an
        // element at 12 ends at 27 and the elements keep their relative places.
        m_Step = oldT.getCounterTransformer();
        m_Step.transformedBy(&m_New);
    }
    // Copied last: if the inversion above throws, the destructor does not run and a list made
    // earlier would leak.
    m_pElements = copyPointerList(elements);
}

CKOpTransformSelection::~CKOpTransformSelection()
{
    freePointerList(m_pElements);
}

bool CKOpTransformSelection::apply()
{
    invalidateRoot(m_pDoc);
    m_Saved.clear();
    const INT_PTR count = m_pElements->GetCount();
    if (count > 1) {
        // Nothing is saved here, so a following undo changes no element, yet the operation still
        // counts as done.
        if (m_Step.isNull())
            return true;
        for (POSITION pos = m_pElements->GetHeadPosition(); pos != nullptr;) {
            if (auto* element = dynamic_cast<CKElement*>(m_pElements->GetNext(pos))) {
                m_Saved.save(element);
                element->transformTransformer(&m_Step);
            }
        }
    } else if (count == 1) {
        auto* element = dynamic_cast<CKElement*>(m_pElements->GetHead());
        if (element == nullptr)
            return false;
        m_Saved.save(element);
        // Replaces instead of appending, so the old transformer need not be invertible.
        element->setTransformer(m_New);
    }
    return true;
}

void CKOpTransformSelection::selectListed()
{
    if (m_pDoc == nullptr)
        return;
    m_pDoc->clearSelection();
    m_pDoc->addListToSelection(m_pElements);
}

void CKOpTransformSelection::execute()
{
    if (apply())
        m_iState = STATE_DONE;
}

void CKOpTransformSelection::undo()
{
    invalidateRoot(m_pDoc);
    m_Saved.restore();
    selectListed();
    m_iState = STATE_UNDONE;
}

void CKOpTransformSelection::redo()
{
    apply();
    selectListed();
    m_iState = STATE_REDONE;
}
