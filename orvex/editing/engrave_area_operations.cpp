/*
 * Puts elements into engrave areas and releases them again, as operations that can be undone. The
 * operation for one area leaves the moving to its base class and supplies the container and the
 * test for what may go in. The one for several contours sorts them by box area, then gives each
 * path and the elements inside its box to a sub-operation of the first kind. The release of
 * several areas likewise holds one sub-operation per area. Both composites redo first to last and
 * undo last to first. The lists passed for making areas are taken over; the list of areas to
 * release is only read.
 */
#include "orvex/editing/engrave_area_operations.h"

#include <algorithm>

#include "orvex/document/document.h"
#include "orvex/document/engrave_area.h"
#include "orvex/editing/group_operations.h"
#include "orvex/editing/operation_view.h"
#include "orvex/editing/pointer_lists.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"

IMPLEMENT_DYNAMIC(CKOpMakeEngraveArea, CKOpGatherFromRoot)
IMPLEMENT_DYNAMIC(CKOpMakeWULEngraveArea, CKOperation)
IMPLEMENT_DYNAMIC(CKOpReleaseEngraveArea, CKOpReleaseIntoRoot)
IMPLEMENT_DYNAMIC(CKOpReleaseEngraveAreas, CKOperation)

namespace {

// Takes the list object, or makes an empty one for a null list.
CKObList* takeList(CObList* list)
{
    // Thanks to the empty list, the members built from the result need no null test.
    if (list == nullptr)
        return new CKObList;
    // An owning list comes back as the same object, so the caller gives it up and must not delete
    // it.
    if (auto* owned = dynamic_cast<CKObList*>(list))
        return owned;
    // A plain framework list: its pointers move to an owning list.
    auto* owned = new CKObList;
    // AddTail copies the pointers and RemoveAll drops them without deleting the objects, which
    // leaves them in one list. The old list is deleted next, so it has to come from new.
    owned->AddTail(list);
    list->RemoveAll();
    delete list;
    return owned;
}

} // namespace

// ------------------------------------------------------ CKOpMakeEngraveArea

CKOpMakeEngraveArea::CKOpMakeEngraveArea(CKDoc* doc, IKOperationView* view, const CKEngraveSetting& setting,
                                         CKPath* clipPath, CObList* elements, int engraveType)
    : CKOpGatherFromRoot(doc, view, takeList(elements), false), m_pClipPath(clipPath), m_iEngraveType(engraveType),
      m_Setting(setting)
{
}

CKOpMakeEngraveArea::~CKOpMakeEngraveArea()
{
    // Still set only if makeCompound has not run; otherwise this deletes null.
    delete m_pClipPath;
}

CKEngraveArea* CKOpMakeEngraveArea::getArea() const
{
    return static_cast<CKEngraveArea*>(m_pCompound);
}

CKCompound* CKOpMakeEngraveArea::makeCompound()
{
    auto* area = new CKEngraveArea(m_pClipPath, m_iEngraveType);
    // The area has the path from here on; clearing the member keeps the destructor from deleting
    // it too.
    m_pClipPath = nullptr;
    return area;
}

bool CKOpMakeEngraveArea::takes(const CKElement& element) const
{
    return element.isGraphicElement();
}

// --------------------------------------------------- CKOpMakeWULEngraveArea

CKOpMakeWULEngraveArea::CKOpMakeWULEngraveArea(CKDoc* doc, IKOperationView* view, const CKEngraveSetting& setting,
                                               CObList* contours, CObList* elements)
    : CKOperation(doc, view), m_SubOperations(10), m_pElements(takeList(elements)), m_pContours(takeList(contours)),
      m_Setting(setting)
{
    // Smallest box first, so that an element inside nested contours goes
    // to the innermost one; equal areas keep their order.
    std::vector<std::pair<double, CObject*>> sorted;
    // The list is emptied into the vector and refilled in the new order. An object that is no
    // element counts as area 0 and so moves to the front.
    while (!m_pContours->IsEmpty()) {
        CObject* contour = m_pContours->RemoveHead();
        auto* element = dynamic_cast<CKElement*>(contour);
        sorted.emplace_back(element != nullptr ? element->getBBox().getArea() : 0.0, contour);
    }
    // Areas of 100, 25 and 100 become 25, 100, 100 with the two equal ones in their first order,
    // which std::sort would not promise.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& entry : sorted)
        m_pContours->AddTail(entry.second);
}

CKOpMakeWULEngraveArea::~CKOpMakeWULEngraveArea()
{
    m_SubOperations.DeleteAll();
    freePointerList(m_pElements);
    // Contours handed to a sub-operation left the list; the rest are ours.
    delete m_pContours;
}

void CKOpMakeWULEngraveArea::execute()
{
    while (!m_pContours->IsEmpty()) {
        CObject* contour = m_pContours->RemoveHead();
        auto* clip = dynamic_cast<CKPath*>(contour);
        // An object that is no path cannot serve as a clip. It has already left the list, so it is
        // deleted here.
        if (clip == nullptr) {
            delete contour;
            continue;
        }
        const CKRect box = clip->getBBox();
        auto* enclosed = new CKObList;
        for (POSITION pos = m_pElements->GetHeadPosition(); pos != nullptr;) {
            // GetNext moves pos on, so the entry's own position is kept for RemoveAt and the walk
            // continues from a node that still exists.
            const POSITION current = pos;
            auto* element = dynamic_cast<CKElement*>(m_pElements->GetNext(pos));
            // Boxes are compared, not outlines: an element in the corner of a round contour's box
            // counts as inside. Removing it from the list is what leaves it with the innermost
            // contour: with nested boxes of area 25 and 100, an element in the small one is gone
            // before the large one is tried.
            if (element != nullptr && box.Contains(element->getBBox())) {
                enclosed->AddTail(element);
                m_pElements->RemoveAt(current);
            }
        }
        // The sub-operation takes over both the clip and the list. A contour with nothing inside
        // still gets one, with an empty list.
        auto* sub = new CKOpMakeEngraveArea(m_pDoc, m_pView, m_Setting, clip, enclosed, 0);
        m_SubOperations.AddTail(sub);
        sub->execute();
    }
    if (m_pDoc != nullptr)
        m_pDoc->clearSelection();
    m_iState = STATE_DONE;
}

void CKOpMakeWULEngraveArea::undo()
{
    // Last first, so that each sub-operation meets the state it left behind.
    for (POSITION pos = m_SubOperations.GetTailPosition(); pos != nullptr;)
        static_cast<CKOperation*>(m_SubOperations.GetPrev(pos))->undo();
    m_iState = STATE_UNDONE;
}

void CKOpMakeWULEngraveArea::redo()
{
    for (POSITION pos = m_SubOperations.GetHeadPosition(); pos != nullptr;)
        static_cast<CKOperation*>(m_SubOperations.GetNext(pos))->redo();
    m_iState = STATE_REDONE;
}

// --------------------------------------------------- CKOpReleaseEngraveArea

CKOpReleaseEngraveArea::CKOpReleaseEngraveArea(CKDoc* doc, IKOperationView* view, CKElement* area)
    : CKOpReleaseIntoRoot(doc, view, area, false)
{
}

void CKOpReleaseEngraveArea::redrawView(IKOperationView& view)
{
    view.invalidate(true);
}

// -------------------------------------------------- CKOpReleaseEngraveAreas

CKOpReleaseEngraveAreas::CKOpReleaseEngraveAreas(CKDoc* doc, IKOperationView* view, const CObList* areas)
    : CKOperation(doc, view), m_SubOperations(areas != nullptr ? static_cast<int>(areas->GetCount()) : 10)
{
    if (areas == nullptr)
        return;
    for (POSITION pos = areas->GetHeadPosition(); pos != nullptr;) {
        if (auto* area = dynamic_cast<CKElement*>(const_cast<CObject*>(areas->GetNext(pos))))
            m_SubOperations.AddTail(new CKOpReleaseEngraveArea(doc, view, area));
    }
}

CKOpReleaseEngraveAreas::~CKOpReleaseEngraveAreas() = default;

void CKOpReleaseEngraveAreas::execute()
{
    for (POSITION pos = m_SubOperations.GetHeadPosition(); pos != nullptr;)
        static_cast<CKOperation*>(m_SubOperations.GetNext(pos))->execute();
    m_iState = STATE_DONE;
}

void CKOpReleaseEngraveAreas::undo()
{
    for (POSITION pos = m_SubOperations.GetTailPosition(); pos != nullptr;)
        static_cast<CKOperation*>(m_SubOperations.GetPrev(pos))->undo();
    // GetTail needs a list that is not empty. Of several restored areas just the last is selected,
    // and only when it is a direct child of the root again; otherwise the selection is not touched
    // here.
    if (m_pDoc != nullptr && !m_SubOperations.IsEmpty()) {
        CKElement* last = static_cast<CKOpReleaseEngraveArea*>(m_SubOperations.GetTail())->getArea();
        CKRootCompound* root = m_pDoc->findRootCompound();
        if (root != nullptr && last->getParent() == root) {
            m_pDoc->clearSelection();
            m_pDoc->addToSelection(last);
        }
    }
    if (m_pView != nullptr)
        m_pView->resetMode();
    refreshView();
    m_iState = STATE_UNDONE;
}

// Unlike undo, this selects nothing itself; it resets the view's mode and refreshes once after all
// sub-operations.
void CKOpReleaseEngraveAreas::redo()
{
    for (POSITION pos = m_SubOperations.GetHeadPosition(); pos != nullptr;)
        static_cast<CKOperation*>(m_SubOperations.GetNext(pos))->redo();
    if (m_pView != nullptr)
        m_pView->resetMode();
    refreshView();
    m_iState = STATE_REDONE;
}
