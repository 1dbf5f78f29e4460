/*
 * Carries out, reverts and repeats the insertion and removal of elements in a drawing's compounds.
 * The adding and the deleting operation each take over their list when built; execute and redo
 * share one helper (insert or remove) and undo reverses it. All three then refresh selection and
 * view and set m_iState last. The destructors read that state to decide whether the elements die
 * with the list or stay with the drawing, so a method that moves elements must also set it. The
 * combined operation forwards to one operation of each kind.
 */
#include "orvex/editing/operation.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "orvex/document/document.h"
#include "orvex/editing/child_places.h"
#include "orvex/editing/operation_view.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/lists.h"

namespace {

// Drops nulls and repeated pointers from an owning list: it would otherwise
// delete an element twice.
void dropRepeats(CKObList* list)
{
    if (list == nullptr)
        return;
    std::unordered_set<const CObject*> seen;
    for (POSITION pos = list->GetHeadPosition(); pos != nullptr;) {
        // The position is kept and pos moves on before the removal, so the walk never steps from a
        // removed node. A list of A, null, B, A ends up as A, B.
        const POSITION current = pos;
        const CObject* object = list->GetNext(pos);
        if (object == nullptr || !seen.insert(object).second)
            list->RemoveAt(current);
    }
}

} // namespace

IMPLEMENT_DYNAMIC(CKOperation, CObject)
IMPLEMENT_DYNAMIC(CKOpAddElements, CKOperation)
IMPLEMENT_DYNAMIC(CKOpDeleteElements, CKOperation)
IMPLEMENT_DYNAMIC(CKOpAddAndDelElement, CKOperation)

// ------------------------------------------------------------- CKOperation

CKOperation::CKOperation(CKDoc* doc, IKOperationView* view) : m_pDoc(doc), m_pView(view) {}

// The list operations override this without calling it, so each sets m_iState itself.
void CKOperation::execute()
{
    m_iState = STATE_DONE;
}

void CKOperation::undo()
{
    m_iState = STATE_UNDONE;
}

void CKOperation::redo()
{
    m_iState = STATE_REDONE;
}

CString CKOperation::refusal() const
{
    return {};
}

// The old selection goes first, so afterwards only the given elements are selected; null just
// clears it.
void CKOperation::refreshWithSelection(CKObList* selected)
{
    if (m_pDoc != nullptr) {
        m_pDoc->clearSelection();
        m_pDoc->addListToSelection(selected);
    }
    if (m_pView != nullptr) {
        m_pView->resetMode();
        m_pView->invalidate(true);
    }
}

void CKOperation::refreshView()
{
    if (m_pView != nullptr)
        m_pView->updateAndRedraw();
}

// --------------------------------------------------------- CKOpAddElements

CKOpAddElements::CKOpAddElements(CKDoc* doc, IKOperationView* view, CKCompound* compound, CKElement* after,
                                 CKObList* elements)
    : CKOperation(doc, view), m_pElements(elements), m_pCompound(compound), m_pAfter(after)
{
    // This must come before any use of the list: the destructor may delete its contents, and
    // insert would hand a repeated element to the compound twice.
    dropRepeats(m_pElements);
    // Inserting into a compound does not set parents; the elements point to
    // their compound from the start.
    if (m_pElements != nullptr) {
        for (POSITION pos = m_pElements->GetHeadPosition(); pos != nullptr;) {
            if (auto* element = dynamic_cast<CKElement*>(m_pElements->GetNext(pos)))
                element->syncParent(compound);
        }
    }
}

CKOpAddElements::~CKOpAddElements()
{
    // Deleting the list deletes what it still holds. Emptying it first leaves the inserted
    // elements to the drawing.
    if (m_pElements != nullptr && (m_iState == STATE_DONE || m_iState == STATE_REDONE))
        m_pElements->RemoveAll();
    delete m_pElements;
}

void CKOpAddElements::insert()
{
    if (m_pCompound == nullptr || m_pElements == nullptr || m_pElements->IsEmpty())
        return;
    // The anchor is looked up at each insertion, so a redo also falls back to the end if it is no
    // longer a child.
    const bool afterFound = m_pAfter != nullptr && m_pCompound->getChildElementPosition(m_pAfter) >= 0;
    // With children P, Q, anchor P and list A, B, the reversed list is B, A: B goes in after P,
    // then A after P, which gives P, A, B, Q.
    if (afterFound) {
        // The compound puts each element right after the anchor, so they
        // are handed over last first to stand there in list order.
        CKObList reversed;
        for (POSITION pos = m_pElements->GetTailPosition(); pos != nullptr;)
            reversed.AddTail(m_pElements->GetPrev(pos));
        m_pCompound->addChildElementsAfter(m_pAfter, &reversed);
        // The temporary list must be empty before it goes out of scope, or its destructor would
        // delete elements now in the drawing. The copy in the other branch is emptied for the same
        // reason.
        reversed.RemoveAll();
    } else {
        CKObList copy(*m_pElements);
        m_pCompound->addChildElementsAfter(nullptr, &copy);
        copy.RemoveAll();
    }
    m_pCompound->invalidateBBox();
}

void CKOpAddElements::execute()
{
    insert();
    refreshWithSelection(m_pElements);
    m_iState = STATE_DONE;
}

void CKOpAddElements::undo()
{
    if (m_pCompound != nullptr && m_pElements != nullptr) {
        std::unordered_set<const CKElement*> targets;
        for (POSITION pos = m_pElements->GetHeadPosition(); pos != nullptr;) {
            if (const auto* element = dynamic_cast<const CKElement*>(m_pElements->GetNext(pos)))
                targets.insert(element);
        }
        // The indexes reported here are dropped: redo finds the place again through the anchor.
        // m_pElements itself stays filled, for redo or for the destructor to delete.
        std::unordered_map<const CKElement*, int> removed;
        takeChildrenOut(m_pCompound, targets, removed);
    }
    refreshWithSelection(nullptr);
    m_iState = STATE_UNDONE;
}

void CKOpAddElements::redo()
{
    insert();
    refreshWithSelection(m_pElements);
    m_iState = STATE_REDONE;
}

// ------------------------------------------------------ CKOpDeleteElements

CKOpDeleteElements::CKOpDeleteElements(CKDoc* doc, IKOperationView* view, CKObList* elements)
    : CKOperation(doc, view), m_pElements(elements != nullptr ? elements : new CKObList)
{
    // The initializer has replaced a null list by an empty one, so the methods below use
    // m_pElements without a null check.
    dropRepeats(m_pElements);
}

CKOpDeleteElements::~CKOpDeleteElements()
{
    if (m_iState == STATE_NEW || m_iState == STATE_UNDONE)
        m_pElements->RemoveAll();
    delete m_pElements;
}

void CKOpDeleteElements::remove()
{
    // Group the elements by parent (in order of first appearance) and take
    // each parent's ones out in one pass.
    std::vector<CKCompound*> parents;
    // The map has no fixed order, so the vector beside it keeps the parents in the order they were
    // met.
    std::unordered_map<CKCompound*, std::unordered_set<const CKElement*>> byParent;
    for (POSITION pos = m_pElements->GetHeadPosition(); pos != nullptr;) {
        const auto* element = dynamic_cast<const CKElement*>(m_pElements->GetNext(pos));
        if (element == nullptr)
            continue;
        auto* parent = dynamic_cast<CKCompound*>(element->getParent());
        if (parent == nullptr)
            continue;
        auto [it, inserted] = byParent.try_emplace(parent);
        if (inserted)
            parents.push_back(parent);
        it->second.insert(element);
    }
    // Entries of an earlier run must go, or undo would put the same elements back twice after a
    // redo.
    m_Removed.clear();
    for (CKCompound* parent : parents) {
        std::unordered_map<const CKElement*, int> removed;
        takeChildrenOut(parent, byParent[parent], removed);
        // Removing B and D from A, B, C, D records indexes 1 and 3, both counted before the
        // removal. Entries of one parent may come in any order, as they are read from a hash map.
        for (const auto& [element, index] : removed)
            m_Removed.push_back({const_cast<CKElement*>(element), parent, index});
    }
}

void CKOpDeleteElements::execute()
{
    remove();
    refreshWithSelection(nullptr);
    m_iState = STATE_DONE;
}

void CKOpDeleteElements::undo()
{
    if (m_pDoc != nullptr)
        m_pDoc->clearSelection();
    // Each parent gets its elements back at their former indexes. Parents
    // nested in other removed elements are filled as well, whatever the
    // order: an index counts within its own parent only.
    std::unordered_map<CKCompound*, std::vector<CKChildPlace>> byParent;
    std::vector<CKCompound*> parents;
    for (const Removal& r : m_Removed) {
        auto [it, inserted] = byParent.try_emplace(r.parent);
        if (inserted)
            parents.push_back(r.parent);
        it->second.emplace_back(r.index, r.element);
    }
    for (CKCompound* parent : parents)
        putChildrenBack(parent, byParent[parent]);
    if (m_pDoc != nullptr) {
        // Elements without a parent were never taken out and have no Removal entry, so they are
        // not selected. Walking m_pElements rather than m_Removed keeps the selection in list
        // order.
        std::unordered_set<const CKElement*> restored;
        for (const Removal& r : m_Removed)
            restored.insert(r.element);
        for (POSITION pos = m_pElements->GetHeadPosition(); pos != nullptr;) {
            auto* element = dynamic_cast<CKElement*>(m_pElements->GetNext(pos));
            if (element != nullptr && restored.count(element) != 0)
                m_pDoc->addToSelection(element);
        }
    }
    if (m_pView != nullptr) {
        m_pView->resetMode();
        m_pView->invalidate(true);
    }
    m_iState = STATE_UNDONE;
}

void CKOpDeleteElements::redo()
{
    remove();
    refreshWithSelection(nullptr);
    m_iState = STATE_REDONE;
}

// ---------------------------------------------------- CKOpAddAndDelElement

CKOpAddAndDelElement::CKOpAddAndDelElement(CKDoc* doc, IKOperationView* view, CKCompound* compound,
                                           CKElement* after, CKObList* toAdd, CKObList* toDelete)
    : CKOperation(doc, view)
{
    if (toAdd != nullptr && !toAdd->IsEmpty())
        m_pAdd = new CKOpAddElements(doc, view, compound, after, toAdd);
    if (toDelete != nullptr && !toDelete->IsEmpty())
        m_pDelete = new CKOpDeleteElements(doc, view, toDelete);
}

CKOpAddAndDelElement::~CKOpAddAndDelElement()
{
    delete m_pAdd;
    delete m_pDelete;
}

void CKOpAddAndDelElement::execute()
{
    // The deletion runs first, so an anchor that is itself deleted is no longer found and the new
    // elements go to the end.
    if (m_pDelete != nullptr)
        m_pDelete->execute();
    if (m_pAdd != nullptr)
        m_pAdd->execute();
    // This state is the combined operation's own; what gets freed depends on the states of the two
    // sub-operations.
    m_iState = STATE_DONE;
}

void CKOpAddAndDelElement::undo()
{
    if (m_pDelete != nullptr)
        m_pDelete->undo();
    if (m_pAdd != nullptr)
        m_pAdd->undo();
    m_iState = STATE_UNDONE;
}

void CKOpAddAndDelElement::redo()
{
    if (m_pAdd != nullptr)
        m_pAdd->redo();
    if (m_pDelete != nullptr)
        m_pDelete->redo();
    m_iState = STATE_REDONE;
}
