#include "orvex/editing/engrave_area_operations.h"

#include <algorithm>
#include <unordered_set>

#include "orvex/document/document.h"
#include "orvex/document/engrave_area.h"
#include "orvex/editing/group_operations.h"
#include "orvex/editing/operation_view.h"
#include "orvex/editing/pointer_lists.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"

IMPLEMENT_DYNAMIC(CKOpMakeEngraveArea, CKOperation)
IMPLEMENT_DYNAMIC(CKOpMakeWULEngraveArea, CKOperation)
IMPLEMENT_DYNAMIC(CKOpReleaseEngraveArea, CKOpReleaseIntoRoot)
IMPLEMENT_DYNAMIC(CKOpReleaseEngraveAreas, CKOperation)

namespace {

CKRootCompound* rootOf(CKDoc* doc)
{
    return doc != nullptr ? doc->getRootCompound() : nullptr;
}

// Takes the list object, or makes an empty one for a null list.
CKObList* takeList(CObList* list)
{
    if (list == nullptr)
        return new CKObList;
    if (auto* owned = dynamic_cast<CKObList*>(list))
        return owned;
    // A plain framework list: its pointers move to an owning list.
    auto* owned = new CKObList;
    owned->AddTail(list);
    list->RemoveAll();
    delete list;
    return owned;
}

} // namespace

// ------------------------------------------------------ CKOpMakeEngraveArea

CKOpMakeEngraveArea::CKOpMakeEngraveArea(CKDoc* doc, IKOperationView* view, const CKEngraveSetting& setting,
                                         CKPath* clipPath, CObList* elements, int engraveType)
    : CKOperation(doc, view), m_pElements(takeList(elements)), m_pClipPath(clipPath), m_iEngraveType(engraveType),
      m_Setting(setting)
{
}

CKOpMakeEngraveArea::~CKOpMakeEngraveArea()
{
    if (m_iState != STATE_DONE && m_iState != STATE_REDONE)
        delete m_pArea;
    freePointerList(m_pElements);
    delete m_pClipPath;
}

void CKOpMakeEngraveArea::gather()
{
    CKRootCompound* root = rootOf(m_pDoc);
    if (root == nullptr)
        return;
    // Only graphic children of the root: an element inside a compound would
    // otherwise belong to two compounds.
    std::unordered_set<const CKElement*> targets;
    for (POSITION pos = m_pElements->GetHeadPosition(); pos != nullptr;) {
        const auto* element = dynamic_cast<const CKElement*>(m_pElements->GetNext(pos));
        if (element != nullptr && element->isGraphicElement())
            targets.insert(element);
    }
    m_Places = takeChildrenOut(root, targets);
    std::unordered_set<const CKElement*> taken;
    for (const CKChildPlace& place : m_Places)
        taken.insert(place.second);
    for (POSITION pos = m_pElements->GetHeadPosition(); pos != nullptr;) {
        auto* element = dynamic_cast<CKElement*>(m_pElements->GetNext(pos));
        if (element == nullptr || taken.erase(element) == 0)
            continue;
        m_pArea->addChildElement(element);
        element->setParent(m_pArea);
    }
}

void CKOpMakeEngraveArea::execute()
{
    if (m_pDoc != nullptr)
        m_pDoc->clearSelection();
    CKRootCompound* root = rootOf(m_pDoc);
    m_pArea = new CKEngraveArea(m_pClipPath, m_iEngraveType);
    m_pClipPath = nullptr;
    m_pArea->setParent(root);
    gather();
    if (root != nullptr)
        root->addChildElement(m_pArea);
    if (m_pDoc != nullptr)
        m_pDoc->addToSelection(m_pArea);
    m_iState = STATE_DONE;
}

void CKOpMakeEngraveArea::undo()
{
    if (m_pDoc != nullptr)
        m_pDoc->clearSelection();
    CKRootCompound* root = rootOf(m_pDoc);
    if (root != nullptr && m_pArea != nullptr) {
        takeChildOut(root, m_pArea);
        CKObList* children = m_pArea->removeAllChildElements();
        if (children != nullptr) {
            for (POSITION pos = children->GetHeadPosition(); pos != nullptr;)
                static_cast<CKElement*>(children->GetNext(pos))->setParent(root);
        }
        std::vector<CKChildPlace> places = m_Places;
        putChildrenBack(root, places);
        freePointerList(children);
    }
    if (m_pView != nullptr)
        m_pView->resetMode();
    refreshView();
    m_iState = STATE_UNDONE;
}

void CKOpMakeEngraveArea::redo()
{
    if (m_pDoc != nullptr)
        m_pDoc->clearSelection();
    CKRootCompound* root = rootOf(m_pDoc);
    if (m_pArea != nullptr) {
        m_pArea->setParent(root);
        gather();
        if (root != nullptr)
            root->addChildElement(m_pArea);
        if (m_pDoc != nullptr)
            m_pDoc->addToSelection(m_pArea);
    }
    if (m_pView != nullptr)
        m_pView->resetMode();
    refreshView();
    m_iState = STATE_REDONE;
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
    while (!m_pContours->IsEmpty()) {
        CObject* contour = m_pContours->RemoveHead();
        auto* element = dynamic_cast<CKElement*>(contour);
        sorted.emplace_back(element != nullptr ? element->getBBox().getArea() : 0.0, contour);
    }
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
        if (clip == nullptr) {
            delete contour;
            continue;
        }
        const CKRect box = clip->getBBox();
        auto* enclosed = new CKObList;
        for (POSITION pos = m_pElements->GetHeadPosition(); pos != nullptr;) {
            const POSITION current = pos;
            auto* element = dynamic_cast<CKElement*>(m_pElements->GetNext(pos));
            if (element != nullptr && box.Contains(element->getBBox())) {
                enclosed->AddTail(element);
                m_pElements->RemoveAt(current);
            }
        }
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

void CKOpReleaseEngraveAreas::redo()
{
    for (POSITION pos = m_SubOperations.GetHeadPosition(); pos != nullptr;)
        static_cast<CKOperation*>(m_SubOperations.GetNext(pos))->redo();
    if (m_pView != nullptr)
        m_pView->resetMode();
    refreshView();
    m_iState = STATE_REDONE;
}
