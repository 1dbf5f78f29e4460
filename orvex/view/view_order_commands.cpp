// CKView: the cutting-order mode: Sort, the ordering popup's commands (new
// ordinal, entering and leaving groups, click sorting, mouse-guided sorting,
// automatic ordering and path starts) and the pending reorder operation that
// makes every manual change of one group one undo step.
#include "orvex/document/document.h"
#include "orvex/editing/input_dialogs.h"
#include "orvex/layers/mouse_order.h"
#include "orvex/layers/near_order.h"
#include "orvex/layers/order_dialogs.h"
#include "orvex/layers/order_operations.h"
#include "orvex/layers/path_start.h"
#include "orvex/res/command_ids.h"
#include "orvex/res/string_ids.h"
#include "orvex/res/string_table.h"
#include "orvex/settings/order_para.h"
#include "orvex/settings/setting.h"
#include "orvex/view/view.h"
#include "platform/resources.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/root_compound.h"

namespace {

}  // namespace

// Connects the command ids to the handlers below. The two click-sorting commands set only a flag
// and a counter: ending a click sort leaves the moves made so far in the group, and they reach the
// undo history when the pending order is applied.
void CKView::registerOrderCommands()
{
    OnCommandId(ID_SORT, [this] { sortCommand(); });
    OnUpdateId(ID_SORT, [this](CCmdUI* ui) {
        CKRootCompound* root = m_pDoc != nullptr ? m_pDoc->findRootCompound() : nullptr;
        const bool notEmpty =
            root != nullptr && root->getChildElementList() != nullptr && !root->getChildElementList()->IsEmpty();
        // While the ordering mode is on, the command stays available even if isPlacing() holds, so
        // the user can leave the mode again. An empty root disables it either way.
        ui->Enable(notEmpty && (isMode(MODE_ORDER) || !isPlacing()));
        ui->SetCheck(isMode(MODE_ORDER) ? 1 : 0);
    });
    OnCommandId(ID_ENTER_ORDINAL, [this] { enterOrdinalCommand(); });
    OnCommandId(ID_ENTER_GROUP, [this] { enterGroupCommand(); });
    OnCommandId(ID_LEAVE_GROUP, [this] { leaveGroupCommand(); });
    OnCommandId(ID_START_CLICK_SORT, [this] {
        m_bClickSorting = true;
        m_nClickOrdinal = 0;
    });
    OnCommandId(ID_END_CLICK_SORT, [this] {
        m_bClickSorting = false;
        m_nClickOrdinal = 0;
    });
    OnCommandId(ID_AUTO_SORT, [this] { autoSortCommand(); });
    OnCommandId(ID_MOUSE_SORT, [this] { startMouseSorting(); });
    OnCommandId(ID_END_MOUSE_SORT, [this] { endMouseSorting(); });
    OnCommandId(ID_OPTIMIZE_START, [this] { optimizePathStartCommand(); });
}

// ------------------------------------------------------- pending reorder

void CKView::newPendingOrder()
{
    // An operation still pending is discarded here without being recorded, so callers that want
    // its changes in the history call applyPendingOrder first. Without a group or a document
    // nothing becomes pending, and applyPendingOrder then returns at once.
    dropPendingOrder();
    auto* group = dynamic_cast<CKCompound*>(m_pOrderGroup);
    if (group != nullptr && m_pDoc != nullptr)
        m_pPendingOrder = new CKOpChangeElementOrder(m_pDoc, this, group, nullptr);
}

void CKView::dropPendingOrder()
{
    delete m_pPendingOrder;
    m_pPendingOrder = nullptr;
}

// The manual moves are already in the group's child list when this runs. It compares that list
// with the order the operation holds and records the difference as one undo step; if nothing
// changed, the operation is deleted and no step appears.
void CKView::applyPendingOrder()
{
    if (m_pPendingOrder == nullptr)
        return;
    // Applying rebuilds the group's child list, whose places a running
    // mouse-guided sorting holds: the sorting ends first, its placed
    // elements joining the step.
    stopMouseSorting();
    // The member is cleared before the operation runs, so a nested call during execution finds
    // nothing pending and cannot hand the same operation over twice.
    CKOpChangeElementOrder* op = m_pPendingOrder;
    m_pPendingOrder = nullptr;
    CKCompound* group = op->getCompound();
    const CObList* now = group != nullptr ? group->getChildElementList() : nullptr;
    if (now != nullptr && op->isOrderChanged(now)) {
        op->setNewOrder(now);
        m_pDoc->executeOperation(op);
    } else {
        delete op;
    }
}

// ------------------------------------------------------------------ Sort

void CKView::sortCommand()
{
    if (isMode(MODE_ORDER)) {
        // Leaving: setMode ends a running sorting, applies the pending order
        // and forgets the group.
        setMode(MODE_SELECT);
    } else {
        // Nothing of an earlier visit runs on into this one.
        endOrdering();
        setMode(MODE_ORDER);
        // The group has to be set after endOrdering, which clears it, and before newPendingOrder,
        // which reads it. A visit starts at the root.
        m_pOrderGroup = m_pDoc != nullptr ? m_pDoc->findRootCompound() : nullptr;
        newPendingOrder();
    }
    if (m_pDoc != nullptr)
        m_pDoc->clearSelection();
    invalidate(true);
}

// Lists the commands the popup offers in the present state. A running click or mouse sorting hides
// nearly everything except its own end command, so the group cannot be changed from the popup in
// the middle of a sorting.
CKPopupState CKView::fillOrderPopup()
{
    CKPopupState state;
    if (m_bClickSorting) {
        state.enabled = {ID_END_CLICK_SORT, ID_COLOR_ORDER};
        return state;
    }
    if (m_bMouseSorting) {
        state.enabled = {ID_END_MOUSE_SORT, ID_COLOR_ORDER};
        return state;
    }
    state.enabled = {ID_START_CLICK_SORT, ID_AUTO_SORT, ID_MOUSE_SORT, ID_OPTIMIZE_START, ID_COLOR_ORDER};
    // The root has no parent and therefore cannot be left.
    if (m_pOrderGroup != nullptr && m_pOrderGroup->getParent() != nullptr)
        state.enabled.push_back(ID_LEAVE_GROUP);
    const int count = m_pDoc != nullptr ? m_pDoc->getSelectCount() : 0;
    if (count > 0)
        state.enabled.push_back(ID_ENTER_ORDINAL);
    // A count of 1 implies that the document exists, which is why it is used here without another
    // null test.
    if (count == 1 &&
        static_cast<CKElement*>(m_pDoc->getSelectList()->GetHead())->getElementType() == CKElement::TYPE_COMPOUND)
        state.enabled.push_back(ID_ENTER_GROUP);
    return state;
}

void CKView::enterOrdinalCommand()
{
    auto* group = dynamic_cast<CKCompound*>(m_pOrderGroup);
    if (group == nullptr || m_pDoc == nullptr || m_pDoc->getSelectCount() != 1)
        return;
    auto* element = static_cast<CKElement*>(m_pDoc->getSelectList()->GetHead());
    // The selection must be a direct child of the group being ordered; a negative position means
    // it is not in the list.
    if (group->getChildElementPosition(element) < 0)
        return;
    CKInputIntegerModel dialog(CString(), LoadString(IDS_NEW_ORDINAL), 0, 10000);
    if (dialog.runModal(dialog) != IDOK)
        return;
    // The element is taken out first, so the new ordinal counts places in the list without it. In
    // A B C D, giving A ordinal 2 yields B C A D. No undo step is made here; the pending operation
    // picks the change up later.
    group->removeChildElement(element);
    group->insertChildElementAt(element, dialog.getValue());
    element->setParent(group);
    invalidate(true);
}

void CKView::enterGroupCommand()
{
    if (m_pOrderGroup == nullptr || m_pDoc == nullptr || m_pDoc->getSelectCount() != 1)
        return;
    auto* element = static_cast<CKElement*>(m_pDoc->getSelectList()->GetHead());
    if (element->getElementType() != CKElement::TYPE_COMPOUND)
        return;
    // The pending operation belongs to the group being left, so it is applied before m_pOrderGroup
    // changes. Creating the next one first would drop the old one and lose its undo step.
    applyPendingOrder();
    m_pDoc->clearSelection();
    m_pOrderGroup = element;
    newPendingOrder();
    CKTransformer out;
    // The group's box is in its parent's coordinates; the combined transformer of its parents, if
    // there is one, brings it to document coordinates for fitRect.
    CKRect box = element->getBBox();
    if (CKTransformer* parents = element->getCombinedParentTransformer(out))
        parents->transform(box);
    fitRect(box);
    invalidate(true);
}

void CKView::leaveGroupCommand()
{
    if (m_pOrderGroup == nullptr || m_pOrderGroup->getParent() == nullptr || m_pDoc == nullptr)
        return;
    // Same sequence as when entering a group: record the changes of the inner group, switch to the
    // parent, then start a new pending operation for it.
    applyPendingOrder();
    m_pDoc->clearSelection();
    m_pOrderGroup = m_pOrderGroup->getParent();
    newPendingOrder();
    fitRect(m_pOrderGroup->getBBox());
    invalidate(true);
}

// Gives the selected elements the next ordinals, one after another. Places below m_nClickOrdinal
// are already dealt out; with the counter at 2, an element at place 5 moves to 2 and the former
// places 2 to 4 become 3 to 5.
void CKView::clickSortStep()
{
    auto* group = dynamic_cast<CKCompound*>(m_pOrderGroup);
    if (!m_bClickSorting || group == nullptr || group->getChildElementList() == nullptr || m_pDoc == nullptr)
        return;
    const int n = static_cast<int>(group->getChildElementList()->GetCount());
    for (POSITION pos = m_pDoc->getSelectList()->GetHeadPosition(); pos != nullptr && m_bClickSorting;) {
        auto* element = static_cast<CKElement*>(m_pDoc->getSelectList()->GetNext(pos));
        const int place = group->getChildElementPosition(element);
        // Skips elements already numbered in this run. Elements that are not children of the group
        // have a negative place and are skipped by the same test.
        if (place < m_nClickOrdinal)
            continue;
        group->removeChildElement(element);
        group->insertChildElementAt(element, m_nClickOrdinal);
        element->setParent(group);
        // Once every place has been dealt out the sorting ends by itself, and the loop condition
        // stops the walk over the selection.
        if (++m_nClickOrdinal >= n) {
            m_bClickSorting = false;
            m_nClickOrdinal = 0;
        }
    }
}

// --------------------------------------------------- mouse-guided sorting

void CKView::startMouseSorting()
{
    CKRootCompound* root = m_pDoc != nullptr ? m_pDoc->findRootCompound() : nullptr;
    if (root == nullptr)
        return;
    // A sorting still held ends whole before the new one starts.
    stopMouseSorting();
    m_bMouseSorting = true;
    m_bMouseSortBegin = true;
    // The sorter works on the root, whichever group is being ordered, and gets the address of
    // m_pNewOrderGroup so that it can publish its group there. Its begin() waits for the first
    // mouse step.
    m_pMouseOrder = new CKMouseOrder(m_transformer, root, &m_pNewOrderGroup, this);
}

void CKView::stopMouseSorting()
{
    m_bMouseSorting = false;
    m_bMouseSortBegin = false;
    // The sorter is deleted before the pointers are cleared, because it holds the address of
    // m_pNewOrderGroup. With nothing running the whole method has no effect beyond resetting the
    // flags, so callers need not test first.
    delete m_pMouseOrder;
    m_pMouseOrder = nullptr;
    m_pNewOrderGroup = nullptr;
    m_pNewOrder = nullptr;
    m_bMouseOrderRunning = false;
}

void CKView::endMouseSorting()
{
    stopMouseSorting();
    invalidate(true);
}

// Resets the state of both sortings and forgets the group. It does not touch the pending
// operation, so that has to be applied or dropped separately.
void CKView::endOrdering()
{
    stopMouseSorting();
    m_bClickSorting = false;
    m_nClickOrdinal = 0;
    m_pOrderGroup = nullptr;
}

void CKView::mouseOrderStep(UINT flags, const CPoint& point)
{
    if (!m_bMouseSorting || m_pMouseOrder == nullptr)
        return;
    // An edit or an undo since the last step may have taken elements out
    // of the root or rebuilt its list: the sorting's places are gone, and
    // it ends with what it placed.
    if (m_bMouseOrderRunning && m_pDoc != nullptr && m_pDoc->getHistorySteps() != m_nMouseSortSteps) {
        endMouseSorting();
        return;
    }
    if (m_bMouseSortBegin) {
        // Starting on the first mouse step means the history count is taken at the moment the
        // sorter begins; later steps compare against it to notice edits and undos.
        m_pMouseOrder->begin();
        m_bMouseSortBegin = false;
        m_bMouseOrderRunning = true;
        m_nMouseSortSteps = m_pDoc != nullptr ? m_pDoc->getHistorySteps() : 0;
    }
    // The sorter may publish its group during begin(), so the pointer is copied after it.
    // paintScene numbers this group while the sorting runs.
    m_pNewOrder = m_pNewOrderGroup;
    // The stroke is where the operator sees the drawing now (a zoom or a
    // scroll may have moved it since the sorting began).
    m_pMouseOrder->setTransformer(m_transformer);
    // A true result means the sorting is finished, and it is closed here.
    if (m_pMouseOrder->onMouseMove(flags, CKPoint(point.x, point.y)))
        endMouseSorting();
}

// ----------------------------------------------------- automatic orderings

void CKView::autoSortCommand()
{
    if (m_pSetting == nullptr || m_pDoc == nullptr)
        return;
    CKOrderParaModel dialog(m_pSetting);
    if (dialog.runModal(dialog) != IDOK)
        return;
    // The parameters are read after the dialog was confirmed. With path start optimisation the
    // ordering covers the whole root, otherwise just the current group.
    CKOrderPara* para = m_pSetting->getOrderPara();
    CKRootCompound* root = m_pDoc->findRootCompound();
    auto* group = dynamic_cast<CKCompound*>(m_pOrderGroup);
    if (para->m_iOrderType == 0 || para->m_iOrderType == 1) {
        if (para->m_bOptimizePathStart) {
            if (root != nullptr) {
                applyPendingOrder();
                m_pDoc->executeOperation(
                    new CKOpCompoundOrderOptimize(m_pDoc, this, root, para->m_bOrderAll, m_pSetting));
            }
        } else if (group != nullptr) {
            applyPendingOrder();
            m_pDoc->executeOperation(new CKOpCompoundOrder(m_pDoc, this, group, para->m_bOrderAll, m_pSetting));
        }
        // A new pending operation is started after the automatic one, so that its starting order
        // is the new one. Otherwise the next manual change would be recorded together with the
        // automatic ordering.
        newPendingOrder();
        invalidate(true);
    }
    if (dialog.m_iOrderType == 2 && group != nullptr) {
        applyPendingOrder();
        m_pDoc->executeOperation(new CKOpCompoundNearOrder(m_pDoc, this, group, m_pSetting, nullptr));
        newPendingOrder();
        invalidate(true);
    }
}

void CKView::optimizePathStartCommand()
{
    CKRootCompound* root = m_pDoc != nullptr ? m_pDoc->findRootCompound() : nullptr;
    if (root == nullptr)
        return;
    // Manual changes are recorded first as their own undo step, so undoing the path start
    // optimisation does not take them back as well.
    applyPendingOrder();
    m_pDoc->executeOperation(new CKOpOptimizePathStart(m_pDoc, this, root, nullptr));
    newPendingOrder();
    invalidate(true);
}
