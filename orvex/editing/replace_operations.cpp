/*
 * Replaces elements of a drawing by altered copies, or by one handed-over element, at the same
 * places in their parents' child lists. An execute gathers old and new elements through
 * addReplacement and then exchanges them together with replaceOldByNew; undo and redo run that
 * exchange backwards and forwards. The pairs sit in two parallel lists, one side standing in the
 * drawing while the operation holds the other. The destructor reads m_iState to learn which side
 * to delete, so the state has to change along with each exchange.
 */
#include "orvex/editing/replace_operations.h"

#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "orvex/document/die_position.h"
#include "orvex/document/document.h"
#include "orvex/document/jump_file_label.h"
#include "orvex/document/text_element.h"
#include "orvex/editing/operation_view.h"
#include "orvex/editing/pointer_lists.h"
#include "orvex/settings/app_setting.h"
#include "orvex/settings/setting.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"

IMPLEMENT_DYNAMIC(CKOpModifyElements, CKOperation)
IMPLEMENT_DYNAMIC(CKOpModifyPathStart, CKOpModifyElements)
IMPLEMENT_DYNAMIC(CKOpReversePath, CKOpModifyElements)
IMPLEMENT_DYNAMIC(CKOpSmoothElements, CKOpModifyElements)
IMPLEMENT_DYNAMIC(CKOpSwapElement, CKOpModifyElements)

namespace {

// Null also when the parent is not a CKCompound; callers take null to mean that the element cannot
// be replaced.
CKCompound* parentCompound(CKElement* element)
{
    return element != nullptr ? dynamic_cast<CKCompound*>(element->getParent()) : nullptr;
}

// Puts each `from` element's replacement (same index in `to`) in its place
// among its parent's children. The pairs are grouped by parent and each
// parent's child list is walked once; the parent and its ancestors get their
// cached boxes marked stale.
void replaceAll(const CKObList& from, const CKObList& to)
{
    std::unordered_map<CObject*, CKElement*> replacementOf;
    std::vector<CKCompound*> parents;
    std::unordered_set<CKCompound*> seenParents;
    POSITION b = to.GetHeadPosition();
    // Both positions move on before the parent test, so a skipped pair leaves the later pairs
    // aligned. The parent is asked of the element that leaves, which is why the walk below sets it
    // on the one that enters: the reverse exchange depends on it.
    for (POSITION a = from.GetHeadPosition(); a != nullptr && b != nullptr;) {
        auto* old = static_cast<CKElement*>(from.GetNext(a));
        auto* replacement = static_cast<CKElement*>(to.GetNext(b));
        CKCompound* parent = parentCompound(old);
        if (parent == nullptr)
            continue;
        replacementOf[old] = replacement;
        if (seenParents.insert(parent).second)
            parents.push_back(parent);
    }
    // With children A, B, C and the pairs A to X and C to Y, one walk leaves X, B, Y. SetAt
    // overwrites the pointer in the existing node, so the drawing order and the child count stay
    // the same.
    for (CKCompound* parent : parents) {
        CKObList* children = parent->getChildElementList();
        if (children == nullptr)
            continue;
        for (POSITION pos = children->GetHeadPosition(); pos != nullptr;) {
            const POSITION current = pos;
            CObject* child = children->GetNext(pos);
            auto it = replacementOf.find(child);
            if (it == replacementOf.end())
                continue;
            children->SetAt(current, it->second);
            it->second->setParent(parent);
        }
        for (CKElement* e = parent; e != nullptr; e = e->getParent())
            e->invalidateBBox();
    }
}

} // namespace

// ------------------------------------------------------- CKOpModifyElements

CKOpModifyElements::CKOpModifyElements(CKDoc* doc, IKOperationView* view, CKObList* elements)
    : CKOperation(doc, view), m_pElementList(elements)
{
}

CKOpModifyElements::~CKOpModifyElements()
{
    // The listed elements are not owned, and deleting a filled CKObList would delete them too.
    if (m_pElementList != nullptr)
        m_pElementList->RemoveAll();
    delete m_pElementList;
    // The side standing in the drawing is taken out of its list, leaving the other to be deleted.
    // After execute and undo, for example, the old elements are back in the drawing and the
    // replacements go.
    if (m_iState == STATE_DONE || m_iState == STATE_REDONE)
        m_NewElements.RemoveAll();
    else
        m_OldElements.RemoveAll();
    // The member lists delete what is still in them.
}

// Takes ownership of the replacement even when it refuses the pair, so a caller must not use the
// pointer after false. An old element is accepted once; m_OldToNew serves as that check. Both
// lists grow together, which keeps equal indexes paired for replaceAll.
bool CKOpModifyElements::addReplacement(CKElement* old, CKElement* replacement)
{
    void* existing = nullptr;
    if (replacement == nullptr)
        return false;
    if (old == nullptr || old == replacement || parentCompound(old) == nullptr ||
        m_OldToNew.Lookup(static_cast<CObject*>(old), existing)) {
        delete replacement;
        return false;
    }
    m_OldToNew.SetAt(static_cast<CObject*>(old), static_cast<CObject*>(replacement));
    m_OldElements.AddTail(old);
    m_NewElements.AddTail(replacement);
    return true;
}

// Empty lists, as after an execute that returned early, make this exchange and its reverse change
// nothing.
void CKOpModifyElements::replaceOldByNew()
{
    replaceAll(m_OldElements, m_NewElements);
}

void CKOpModifyElements::replaceNewByOld()
{
    replaceAll(m_NewElements, m_OldElements);
}

void CKOpModifyElements::invalidateRoot()
{
    if (m_pDoc != nullptr)
        m_pDoc->getRootCompound()->invalidateBBox();
}

void CKOpModifyElements::undo()
{
    replaceNewByOld();
    invalidateRoot();
    if (m_pDoc != nullptr) {
        // The listed elements are selected again because the exchange has put back any of them
        // that had been replaced.
        m_pDoc->clearSelection();
        m_pDoc->addListToSelection(m_pElementList);
    }
    refreshView();
    m_iState = STATE_UNDONE;
}

void CKOpModifyElements::redo()
{
    replaceOldByNew();
    invalidateRoot();
    if (m_pDoc != nullptr)
        m_pDoc->clearSelection();
    refreshView();
    m_iState = STATE_REDONE;
}

// ------------------------------------------------------ CKOpModifyPathStart

CKOpModifyPathStart::CKOpModifyPathStart(CKDoc* doc, IKOperationView* view, CKPath* path, const CKPoint& start)
    : CKOpModifyElements(doc, view, nullptr), m_pPath(path), m_NewStart(start)
{
}

// Returns with the state and the drawing unchanged when the path is not among its parent's
// children or no copy results.
void CKOpModifyPathStart::execute()
{
    CKCompound* parent = parentCompound(m_pPath);
    if (parent == nullptr || parent->getChildElementPosition(m_pPath) < 0)
        return;
    CKPath* copy = m_pPath->getPathWithNewStart(m_NewStart);
    if (!addReplacement(m_pPath, copy))
        return;
    replaceOldByNew();
    m_iState = STATE_DONE;
}

// Overrides the base version, which would hand m_pElementList, null for this operation, to
// addListToSelection.
void CKOpModifyPathStart::undo()
{
    replaceNewByOld();
    refreshView();
    m_iState = STATE_UNDONE;
}

void CKOpModifyPathStart::redo()
{
    replaceOldByNew();
    refreshView();
    m_iState = STATE_REDONE;
}

// ---------------------------------------------------------- CKOpReversePath

CKOpReversePath::CKOpReversePath(CKDoc* doc, IKOperationView* view, const CObList* elements)
    : CKOpModifyElements(doc, view, copyPointerList(elements))
{
}

// Descends through the container types and records a reversed copy for each path found. The child
// lists are only read here; the exchange waits until the whole collection is done, so no list
// changes under the recursion.
void CKOpReversePath::collect(CKElement* element)
{
    if (element == nullptr)
        return;
    const int type = element->getElementType();
    if (type == CKElement::TYPE_PATH) {
        // A path listed twice (or also reached through its compound) is
        // reversed once; a path without segments gives no copy.
        void* existing = nullptr;
        if (!m_OldToNew.Lookup(static_cast<CObject*>(element), existing))
            addReplacement(element, static_cast<CKPath*>(element)->getReversePath());
        return;
    }
    if (type != CKElement::TYPE_COMPOUND && type != CKText::TYPE_TEXT && type != CKDiePosition::TYPE_DIE_POSITION &&
        type != CKJumpFileLabel::TYPE_JUMP_FILE_LABEL)
        return;
    CKObList* children = static_cast<CKCompound*>(element)->getChildElementList();
    if (children == nullptr)
        return;
    for (POSITION pos = children->GetHeadPosition(); pos != nullptr;)
        collect(dynamic_cast<CKElement*>(children->GetNext(pos)));
}

void CKOpReversePath::execute()
{
    for (POSITION pos = m_pElementList->GetHeadPosition(); pos != nullptr;)
        collect(dynamic_cast<CKElement*>(m_pElementList->GetNext(pos)));
    replaceOldByNew();
    invalidateRoot();
    if (m_pDoc != nullptr)
        m_pDoc->clearSelection();
    m_iState = STATE_DONE;
}

// ------------------------------------------------------- CKOpSmoothElements

CKOpSmoothElements::CKOpSmoothElements(CKDoc* doc, IKOperationView* view, const CObList* elements)
    : CKOpModifyElements(doc, view, copyPointerList(elements))
{
}

void CKOpSmoothElements::execute()
{
    // The document's setting goes before the application's, and default parameters serve when
    // neither exists. The defaults are declared outside the loop because para may point at them
    // throughout.
    CKSetting* setting = getAppSetting();
    if (m_pDoc != nullptr && m_pDoc->getSetting() != nullptr)
        setting = m_pDoc->getSetting();
    CKSmoothingPara defaults;
    CKSmoothingPara* para = setting != nullptr ? setting->getSmoothingPara() : &defaults;
    for (POSITION pos = m_pElementList->GetHeadPosition(); pos != nullptr;) {
        auto* element = dynamic_cast<CKElement*>(m_pElementList->GetNext(pos));
        if (element == nullptr)
            continue;
        // Each element smooths into a map of its own, so that a path reached
        // twice (listed and inside a listed compound) keeps its first
        // replacement and the second one is freed rather than lost.
        CMapPtrToPtr found(10);
        if (element->getElementType() == CKElement::TYPE_PATH)
            static_cast<CKPath*>(element)->smoothing(para, &found, nullptr);
        else if (element->getElementType() == CKElement::TYPE_COMPOUND)
            static_cast<CKCompound*>(element)->smoothing(para, &found, nullptr);
        else
            continue;
        // Any order of the pairs gives the same drawing.
        for (POSITION m = found.GetStartPosition(); m != nullptr;) {
            void* key = nullptr;
            void* value = nullptr;
            // The key is the path in the drawing and the value its smoothed copy, which
            // addReplacement takes over.
            found.GetNextAssoc(m, key, value);
            addReplacement(static_cast<CKPath*>(key), static_cast<CKPath*>(value));
        }
    }
    replaceOldByNew();
    if (m_pDoc != nullptr)
        m_pDoc->clearSelection();
    invalidateRoot();
    m_iState = STATE_DONE;
}

// ---------------------------------------------------------- CKOpSwapElement

CKOpSwapElement::CKOpSwapElement(CKDoc* doc, IKOperationView* view, CKElement* old, CKElement* replacement)
    : CKOpModifyElements(doc, view, nullptr), m_pOld(old), m_pNew(replacement)
{
}

// Runs before the base destructor empties or deletes the lists, so an empty m_NewElements still
// means that the replacement was never handed over.
CKOpSwapElement::~CKOpSwapElement()
{
    // Handed to the lists by execute; otherwise still the operation's.
    if (m_NewElements.IsEmpty())
        delete m_pNew;
}

void CKOpSwapElement::execute()
{
    CKCompound* parent = parentCompound(m_pOld);
    // An early return here leaves m_pNew with the operation, and the destructor deletes it.
    if (m_pNew == nullptr || parent == nullptr || parent->getChildElementPosition(m_pOld) < 0)
        return;
    CKElement* replacement = m_pNew;
    if (!addReplacement(m_pOld, replacement)) {
        m_pNew = nullptr;  // deleted by the refusal
        return;
    }
    replaceOldByNew();
    if (m_pDoc != nullptr) {
        m_pDoc->clearSelection();
        m_pDoc->addToSelection(m_pNew);
    }
    m_iState = STATE_DONE;
}

void CKOpSwapElement::undo()
{
    replaceNewByOld();
    refreshView();
    if (m_pDoc != nullptr) {
        m_pDoc->clearSelection();
        // Empty lists mean execute replaced nothing, so there is no restored element to select.
        if (!m_OldElements.IsEmpty())
            m_pDoc->addToSelection(m_pOld);
    }
    m_iState = STATE_UNDONE;
}

void CKOpSwapElement::redo()
{
    replaceOldByNew();
    if (m_pDoc != nullptr) {
        m_pDoc->clearSelection();
        // The same test keeps a replacement that never entered the drawing out of the selection.
        if (!m_NewElements.IsEmpty())
            m_pDoc->addToSelection(m_pNew);
    }
    refreshView();
    m_iState = STATE_REDONE;
}
