/*
 * Moves elements between the document's root and compounds, with undo and redo. Gathering takes
 * listed root children into one compound; releasing does the reverse for one compound, or for
 * whole nests of them at once. Each operation records places, an index or saved transformers as it
 * runs, and undo relies on that record, so execute, undo and redo must alternate in that order.
 * The state set at the end of each step also tells the destructor whether the compounds belong to
 * the drawing or to the operation.
 */
#include "orvex/editing/group_operations.h"

#include <unordered_set>

#include "orvex/document/document.h"
#include "orvex/editing/operation_view.h"
#include "orvex/editing/pointer_lists.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/root_compound.h"

IMPLEMENT_DYNAMIC(CKOpGatherFromRoot, CKOperation)
IMPLEMENT_DYNAMIC(CKOpMakeCompound, CKOpGatherFromRoot)
IMPLEMENT_DYNAMIC(CKOpReleaseIntoRoot, CKOperation)
IMPLEMENT_DYNAMIC(CKOpReleaseCompound, CKOpReleaseIntoRoot)
IMPLEMENT_DYNAMIC(CKOpReleaseAllCompounds, CKOperation)

namespace {

CKRootCompound* rootOf(CKDoc* doc)
{
    return doc != nullptr ? doc->getRootCompound() : nullptr;
}

// The non-null elements of the list, each once, in a new pointer list.
CKObList* distinctElements(const CObList* list, int blockSize)
{
    // A null input gives an empty list, not null, so gather can walk the list without a check.
    auto* copy = new CKObList(blockSize);
    if (list == nullptr)
        return copy;
    // A repeated element keeps its first position, so the order of the result is the order of
    // first mention.
    std::unordered_set<const CObject*> seen;
    for (POSITION pos = list->GetHeadPosition(); pos != nullptr;) {
        CObject* object = const_cast<CObject*>(list->GetNext(pos));
        if (dynamic_cast<CKElement*>(object) != nullptr && seen.insert(object).second)
            copy->AddTail(object);
    }
    return copy;
}

} // namespace

// ------------------------------------------------------- CKOpGatherFromRoot

CKOpGatherFromRoot::CKOpGatherFromRoot(CKDoc* doc, IKOperationView* view, CKObList* elements, bool selectReturned)
    : CKOperation(doc, view), m_pElements(elements), m_bSelectReturned(selectReturned)
{
}

CKOpGatherFromRoot::~CKOpGatherFromRoot()
{
    // Before execute and after undo the compound is not in the root, so the operation must delete
    // it. In the done and redone states the root has it. Undo has emptied it by then, so the
    // returned elements are not deleted along.
    if (m_iState != STATE_DONE && m_iState != STATE_REDONE)
        delete m_pCompound;
    // Frees the list and not the elements, which live in the drawing.
    freePointerList(m_pElements);
}

void CKOpGatherFromRoot::gather()
{
    CKRootCompound* root = rootOf(m_pDoc);
    if (root == nullptr)
        return;
    // Only children of the root are gathered: an element inside another
    // compound would otherwise belong to two compounds.
    std::unordered_set<const CKElement*> targets;
    for (POSITION pos = m_pElements->GetHeadPosition(); pos != nullptr;) {
        const auto* element = dynamic_cast<const CKElement*>(m_pElements->GetNext(pos));
        if (element != nullptr && takes(*element))
            targets.insert(element);
    }
    // Takes the targets out in one pass and records where each one stood. The record is renewed on
    // redo, and undo puts the children back by it.
    m_Places = takeChildrenOut(root, targets);
    std::unordered_set<const CKElement*> taken;
    for (const CKChildPlace& place : m_Places)
        taken.insert(place.second);
    // Second pass in the order of the list, not of the root. Erasing from `taken` as it goes lets
    // an element through once, and skips those that were not root children or that takes()
    // refused.
    for (POSITION pos = m_pElements->GetHeadPosition(); pos != nullptr;) {
        auto* element = dynamic_cast<CKElement*>(m_pElements->GetNext(pos));
        if (element == nullptr || taken.erase(element) == 0)
            continue;
        m_pCompound->addChildElement(element);
        element->setParent(m_pCompound);
    }
}

void CKOpGatherFromRoot::execute()
{
    if (m_pDoc != nullptr)
        m_pDoc->clearSelection();
    CKRootCompound* root = rootOf(m_pDoc);
    // The compound is made and given its parent before anything is gathered, because gather adds
    // straight into m_pCompound.
    m_pCompound = makeCompound();
    m_pCompound->setParent(root);
    gather();
    // Called when the children are in place but the compound is not yet in the root. Redo does not
    // call it, as the same compound keeps what was set here.
    gathered();
    // Added after gathering, so the new compound lands behind the children that stay in the root.
    if (root != nullptr)
        root->addChildElement(m_pCompound);
    if (m_pDoc != nullptr)
        m_pDoc->addToSelection(m_pCompound);
    m_iState = STATE_DONE;
}

void CKOpGatherFromRoot::undo()
{
    if (m_pDoc != nullptr)
        m_pDoc->clearSelection();
    CKRootCompound* root = rootOf(m_pDoc);
    if (root != nullptr && m_pCompound != nullptr) {
        // The compound leaves the root before its children return, so that the recorded places
        // match the root's list as it was during gather.
        takeChildOut(root, m_pCompound);
        // Empties the compound but keeps it for redo. The children carry it as parent until the
        // loop below points them at the root.
        CKObList* children = m_pCompound->removeAllChildElements();
        if (children != nullptr) {
            for (POSITION pos = children->GetHeadPosition(); pos != nullptr;)
                static_cast<CKElement*>(children->GetNext(pos))->setParent(root);
        }
        // Works on a copy, so m_Places stays as gather recorded it.
        std::vector<CKChildPlace> places = m_Places;
        putChildrenBack(root, places);
        if (m_bSelectReturned && m_pDoc != nullptr)
            m_pDoc->addListToSelection(children);
        freePointerList(children);
    }
    if (m_pView != nullptr)
        m_pView->resetMode();
    refreshView();
    // From here the operation owns the emptied compound again, as the destructor expects.
    m_iState = STATE_UNDONE;
}

void CKOpGatherFromRoot::redo()
{
    if (m_pDoc != nullptr)
        m_pDoc->clearSelection();
    CKRootCompound* root = rootOf(m_pDoc);
    if (m_pCompound != nullptr) {
        m_pCompound->setParent(root);
        // Refills the compound made by execute instead of making another, and records the places
        // anew.
        gather();
        if (root != nullptr)
            root->addChildElement(m_pCompound);
        if (m_pDoc != nullptr)
            m_pDoc->addToSelection(m_pCompound);
    }
    if (m_pView != nullptr)
        m_pView->resetMode();
    refreshView();
    m_iState = STATE_REDONE;
}

// --------------------------------------------------------- CKOpMakeCompound

CKOpMakeCompound::CKOpMakeCompound(CKDoc* doc, IKOperationView* view, const CObList* elements)
    : CKOpGatherFromRoot(doc, view, distinctElements(elements, 16), true)
{
}

CKCompound* CKOpMakeCompound::makeCompound()
{
    return new CKCompound;
}

bool CKOpMakeCompound::takes(const CKElement& element) const
{
    // Elements that refuse stay in the root at their place and are not part of the undo record.
    return element.isCompoundable();
}

void CKOpMakeCompound::gathered()
{
    // The first gathered element with a colour index gives it to the
    // compound.
    int colour = -1;
    // The scan stops at the first index that is not negative: children with -1, 3 and 5 give 3.
    // With none, or with no children, the compound gets 0.
    if (CKObList* children = m_pCompound->getChildElementList()) {
        for (POSITION pos = children->GetHeadPosition(); pos != nullptr && colour < 0;)
            colour = static_cast<const CKElement*>(children->GetNext(pos))->getColorIndex();
    }
    m_pCompound->setColorIndex(colour < 0 ? 0 : colour);
}

// ------------------------------------------------------ CKOpReleaseIntoRoot

namespace {

// Takes a compound out of the root's child list and hands its children to
// the root, each with the compound's transformer applied (their own kept in
// `saved` for undo) and, with `selectIn`, added to that document's
// selection. Answers the compound's former index among the root's children,
// -1 when it is none; `children` then receives the released children.
int releaseIntoRoot(CKRootCompound* root, CKCompound* compound, CKObList*& children, CKSavedTransformers& saved,
                    CKDoc* selectIn)
{
    const int index = takeChildOut(root, compound);
    // Not a child of the root: nothing has been changed and `children` stays as it was, which
    // tells the caller that no release took place.
    if (index < 0)
        return index;
    CKTransformer* own = compound->getTransformer();
    children = compound->removeAllChildElements();
    // An empty list stands in for none, because a non-null list is the mark of a completed release
    // that undo and the destructor test.
    if (children == nullptr)
        children = new CKObList;
    for (POSITION pos = children->GetHeadPosition(); pos != nullptr;) {
        auto* child = static_cast<CKElement*>(children->GetNext(pos));
        if (own != nullptr) {
            // The child's own transformer is saved before the compound's is applied on top. The
            // child then keeps its place in the drawing without the compound, and undo can restore
            // the original instead of computing an inverse.
            saved.save(child);
            child->transformTransformer(own);
        }
        child->setParent(root);
        root->addChildElement(child);
        if (selectIn != nullptr)
            selectIn->addToSelection(child);
    }
    return index;
}

// The undo of releaseIntoRoot: the released children leave the root, get
// their own transformers back and return into the compound, which goes back
// to `index` among the root's children and, with `selectIn`, becomes that
// document's selection. `children` is freed and reset.
void gatherBackFromRoot(CKRootCompound* root, CKCompound* compound, CKObList*& children, CKSavedTransformers& saved,
                        int index, CKDoc* selectIn)
{
    std::unordered_set<const CKElement*> targets;
    for (POSITION pos = children->GetHeadPosition(); pos != nullptr;)
        targets.insert(static_cast<const CKElement*>(children->GetNext(pos)));
    std::unordered_map<const CKElement*, int> removed;
    // The released children must be out before the compound is inserted, or `index` would refer to
    // another list. With root A, G, B and G at 1, release gives A, B, g1, g2; taking g1 and g2 out
    // leaves A, B, and inserting at 1 gives A, G, B.
    takeChildrenOut(root, targets, removed);
    // Brings back the transformers the children had inside the compound, whose own transformer was
    // not changed by the release.
    saved.restore();
    for (POSITION pos = children->GetHeadPosition(); pos != nullptr;) {
        auto* child = static_cast<CKElement*>(children->GetNext(pos));
        child->setParent(compound);
        // The list kept the former order, so the children regain their order in the compound.
        compound->addChildElement(child);
    }
    freePointerList(children);
    // Null again means that no release is outstanding, so a destructor run after undo leaves the
    // compound alone.
    children = nullptr;
    root->insertChildElementAt(compound, index);
    compound->setParent(root);
    if (selectIn != nullptr)
        selectIn->addToSelection(compound);
}

} // namespace

CKOpReleaseIntoRoot::CKOpReleaseIntoRoot(CKDoc* doc, IKOperationView* view, CKElement* compound,
                                         bool selectReleased)
    : CKOperation(doc, view), m_pCompound(compound), m_bSelectReleased(selectReleased)
{
}

CKOpReleaseIntoRoot::~CKOpReleaseIntoRoot()
{
    // Deletes the compound only if a release really took it out. If it was no root child, or no
    // compound, m_pChildren is still null and the element belongs elsewhere.
    if ((m_iState == STATE_DONE || m_iState == STATE_REDONE) && m_pChildren != nullptr)
        delete m_pCompound;
    freePointerList(m_pChildren);
}

void CKOpReleaseIntoRoot::release()
{
    if (m_pDoc != nullptr)
        m_pDoc->clearSelection();
    // Saved transformers of an earlier run must go, or the next undo would restore stale ones.
    m_Saved.clear();
    auto* compound = dynamic_cast<CKCompound*>(m_pCompound);
    CKRootCompound* root = rootOf(m_pDoc);
    // Leaves m_pChildren null, so a later undo changes no elements.
    if (compound == nullptr || root == nullptr)
        return;
    m_iIndex = releaseIntoRoot(root, compound, m_pChildren, m_Saved, m_bSelectReleased ? m_pDoc : nullptr);
}

void CKOpReleaseIntoRoot::execute()
{
    // Unlike undo and redo, execute does not touch the view; the caller has to refresh it.
    release();
    m_iState = STATE_DONE;
}

void CKOpReleaseIntoRoot::undo()
{
    auto* compound = dynamic_cast<CKCompound*>(m_pCompound);
    CKRootCompound* root = rootOf(m_pDoc);
    if (m_pChildren != nullptr && compound != nullptr && root != nullptr) {
        if (m_pDoc != nullptr)
            m_pDoc->clearSelection();
        // The compound is selected on undo whatever m_bSelectReleased says; that flag governs the
        // released children.
        gatherBackFromRoot(root, compound, m_pChildren, m_Saved, m_iIndex, m_pDoc);
    }
    if (m_pView != nullptr) {
        m_pView->resetMode();
        // The kind of refresh is left to the derived class.
        redrawView(*m_pView);
    }
    m_iState = STATE_UNDONE;
}

void CKOpReleaseIntoRoot::redo()
{
    // Runs the release afresh, which records the index, the children and their transformers again
    // for the next undo.
    release();
    if (m_pView != nullptr) {
        m_pView->resetMode();
        redrawView(*m_pView);
    }
    m_iState = STATE_REDONE;
}

// ------------------------------------------------------ CKOpReleaseCompound

CKOpReleaseCompound::CKOpReleaseCompound(CKDoc* doc, IKOperationView* view, CKElement* compound)
    : CKOpReleaseIntoRoot(doc, view, compound, true)
{
}

void CKOpReleaseCompound::redrawView(IKOperationView& view)
{
    view.updateAndRedraw();
}

// -------------------------------------------------- CKOpReleaseAllCompounds

namespace {

// Appends the compound, then depth first every compound nested in it.
void collectCompounds(CKElement* element, CKObList& out)
{
    // A parent comes before its nested compounds, and release depends on that. G holding H and K,
    // with J inside H, gives G, H, J, K.
    out.AddTail(element);
    auto* compound = dynamic_cast<CKCompound*>(element);
    CKObList* children = compound != nullptr ? compound->getChildElementList() : nullptr;
    if (children == nullptr)
        return;
    for (POSITION pos = children->GetHeadPosition(); pos != nullptr;) {
        auto* child = dynamic_cast<CKElement*>(children->GetNext(pos));
        if (child != nullptr && child->isElementType(CKElement::TYPE_COMPOUND))
            collectCompounds(child, out);
    }
}

} // namespace

CKOpReleaseAllCompounds::CKOpReleaseAllCompounds(CKDoc* doc, IKOperationView* view, const CObList* elements)
    : CKOperation(doc, view), m_AllCompounds(10)
{
    if (elements == nullptr)
        return;
    // Only children of the root are taken: a nested compound listed on its
    // own would have its elements lifted to the root while it still sits in
    // its parent, and they would then be in the drawing twice.
    CKRootCompound* root = doc != nullptr ? doc->findRootCompound() : nullptr;
    // Gathered once up front, so each listed element is checked by lookup instead of by a walk
    // through the root.
    std::unordered_set<const CKElement*> rootChildren;
    if (root != nullptr && root->getChildElementList() != nullptr) {
        for (POSITION pos = root->getChildElementList()->GetHeadPosition(); pos != nullptr;)
            rootChildren.insert(static_cast<const CKElement*>(root->getChildElementList()->GetNext(pos)));
    }
    std::unordered_set<const CKElement*> seen;
    for (POSITION pos = elements->GetHeadPosition(); pos != nullptr;) {
        auto* element = dynamic_cast<CKElement*>(const_cast<CObject*>(elements->GetNext(pos)));
        if (element == nullptr ||
            !element->isElementType(CKElement::TYPE_COMPOUND | CKElement::TYPE_ROOT_COMPOUND) ||
            rootChildren.count(element) == 0 || !seen.insert(element).second)
            continue;
        // A nested compound enters the list through its parent only. When both are listed, the
        // nested one fails the root-child test above and is not collected twice.
        collectCompounds(element, m_AllCompounds);
    }
}

CKOpReleaseAllCompounds::~CKOpReleaseAllCompounds()
{
    if (m_iState == STATE_DONE || m_iState == STATE_REDONE) {
        // The compounds are out of the drawing; their elements are in the
        // root or, for nested compounds, in the compound above them, which
        // goes too.
        for (POSITION pos = m_AllCompounds.GetHeadPosition(); pos != nullptr;) {
            auto* compound = static_cast<CKCompound*>(m_AllCompounds.GetNext(pos));
            // The child lists are emptied without deleting anything, and for the whole list before
            // the first delete. Otherwise a nested compound would be deleted by its parent and
            // again by DeleteAll, and lifted elements would vanish from the root.
            if (CKObList* children = compound->getChildElementList())
                children->RemoveAll();
        }
        m_AllCompounds.DeleteAll();
    }
    // In the other states the compounds are in the drawing, so only the pointers are dropped.
    m_AllCompounds.RemoveAll();
}

void CKOpReleaseAllCompounds::release()
{
    if (m_pDoc != nullptr)
        m_pDoc->clearSelection();
    // Both records describe one run and are rebuilt below.
    m_Saved.clear();
    m_Lifted.clear();
    CKRootCompound* root = rootOf(m_pDoc);
    if (root == nullptr)
        return;
    std::unordered_set<const CKElement*> topLevel;
    for (POSITION pos = m_AllCompounds.GetHeadPosition(); pos != nullptr;) {
        const auto* compound = static_cast<const CKCompound*>(m_AllCompounds.GetNext(pos));
        if (compound->getParent() == root)
            topLevel.insert(compound);
    }
    // Only the outermost compounds are root children. They leave in one pass, with their places
    // kept for undo; nested ones go along inside them.
    m_Places = takeChildrenOut(root, topLevel);
    for (POSITION pos = m_AllCompounds.GetHeadPosition(); pos != nullptr;) {
        auto* compound = static_cast<CKCompound*>(m_AllCompounds.GetNext(pos));
        // The parent's transformer (already extended by its own parent's)
        // is pushed down onto the compound.
        if (CKElement* parent = compound->getParent()) {
            // Works because parents come first in the list. If G shifts by 10 and H inside it by
            // 5, H is brought to 15 before its own elements are reached, and they receive the full
            // 15.
            if (CKTransformer* parentOwn = parent->getTransformer()) {
                // A nested compound is changed too, so its transformer is saved like those of the
                // elements.
                m_Saved.save(compound);
                compound->transformTransformer(parentOwn);
            }
        }
        CKTransformer* own = compound->getTransformer();
        CKObList* children = compound->getChildElementList();
        if (children == nullptr)
            continue;
        for (POSITION c = children->GetHeadPosition(); c != nullptr;) {
            auto* child = static_cast<CKElement*>(children->GetNext(c));
            // A nested compound stays in its parent's child list and has its own turn in the outer
            // loop.
            if (child->isElementType(CKElement::TYPE_COMPOUND))
                continue;
            if (own != nullptr) {
                m_Saved.save(child);
                child->transformTransformer(own);
            }
            // The element becomes a root child but is not removed from its compound's child list.
            // That list is what undo uses to find where it belongs, so it must not be altered
            // while the operation is done.
            child->setParent(root);
            root->addChildElement(child);
            // Remembers what was appended to the root, so undo can take out exactly these.
            m_Lifted.push_back(child);
            if (m_pDoc != nullptr)
                m_pDoc->addToSelection(child);
        }
    }
}

void CKOpReleaseAllCompounds::execute()
{
    release();
    m_iState = STATE_DONE;
}

void CKOpReleaseAllCompounds::undo()
{
    if (m_pDoc != nullptr)
        m_pDoc->clearSelection();
    CKRootCompound* root = rootOf(m_pDoc);
    if (root != nullptr) {
        std::unordered_set<const CKElement*> lifted(m_Lifted.begin(), m_Lifted.end());
        std::unordered_map<const CKElement*, int> removed;
        // The lifted elements leave the root first, so the compounds return to the same list of
        // children their places were recorded from.
        takeChildrenOut(root, lifted, removed);
        // Restores elements and nested compounds alike, undoing the transformers pushed down by
        // release.
        m_Saved.restore();
        // Each lifted element goes back under its compound.
        for (POSITION pos = m_AllCompounds.GetHeadPosition(); pos != nullptr;) {
            auto* compound = static_cast<CKCompound*>(m_AllCompounds.GetNext(pos));
            if (CKObList* children = compound->getChildElementList()) {
                for (POSITION c = children->GetHeadPosition(); c != nullptr;) {
                    auto* child = static_cast<CKElement*>(children->GetNext(c));
                    // Only the parent pointer needs resetting, as the child lists still hold the
                    // elements. Nested compounds kept their parent throughout.
                    if (!child->isElementType(CKElement::TYPE_COMPOUND))
                        child->setParent(compound);
                }
            }
        }
        std::vector<CKChildPlace> places = m_Places;
        putChildrenBack(root, places);
        if (m_pDoc != nullptr) {
            // Walks backwards, so the first outermost compound is added to the selection last.
            // Nested compounds are passed over, as their parent is not the root.
            for (POSITION pos = m_AllCompounds.GetTailPosition(); pos != nullptr;) {
                auto* compound = static_cast<CKElement*>(m_AllCompounds.GetPrev(pos));
                if (compound->getParent() == root)
                    m_pDoc->addToSelection(compound);
            }
        }
    }
    // The elements are back in their compounds, so the list of lifted ones no longer applies.
    m_Lifted.clear();
    if (m_pView != nullptr)
        m_pView->resetMode();
    refreshView();
    m_iState = STATE_UNDONE;
}

void CKOpReleaseAllCompounds::redo()
{
    // Releases the same compounds again; places, transformers and the lifted list are recorded
    // anew, so another undo can follow.
    release();
    if (m_pView != nullptr)
        m_pView->resetMode();
    refreshView();
    m_iState = STATE_REDONE;
}
