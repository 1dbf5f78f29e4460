// Colour order (see color_order.h).
#include "orvex/layers/color_order.h"

#include <unordered_set>

#include "orvex/document/document.h"
#include "orvex/document/palettes.h"
#include "orvex/editing/operation_view.h"
#include "orvex/layers/near_order.h"
#include "orvex/layers/order_operations.h"
#include "orvex/layers/path_start.h"
#include "orvex/settings/index_color.h"
#include "orvex/settings/order_para.h"
#include "orvex/settings/setting.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/path.h"

IMPLEMENT_DYNAMIC(CKOPOrderColor, CKOperation)

namespace {

constexpr int BITMAP_OR_AREA = CKDoc::TYPE_BITMAP | CKDoc::TYPE_ENGRAVE_AREA;

} // namespace

// List entries that are not CKIndexColor are skipped, and the list's order becomes the order of
// the colour groups. The layers are held by pointer and read in execute, so they must live until
// then.
CKOPOrderColor::CKOPOrderColor(CKDoc* doc, IKOperationView* view, CKCompound* root, const CObList* colours,
                               CKSetting* setting)
    : CKOperation(doc, view), m_pRoot(root), m_pSetting(setting)
{
    if (colours != nullptr) {
        for (POSITION pos = colours->GetHeadPosition(); pos != nullptr;) {
            if (auto* layer = dynamic_cast<CKIndexColor*>(colours->GetNext(pos)))
                m_Colours.push_back(layer);
        }
    }
}

CKOPOrderColor::~CKOPOrderColor()
{
    for (CKOpCompoundOrder* order : m_SubOrders)
        delete order;
    // While the order is done, the copies are in the drawing, so their list is emptied and the
    // replaced originals are deleted with the other one; while it is undone, the roles are
    // swapped. Emptying the wrong list would delete elements the root still holds.
    if (m_iState == STATE_DONE || m_iState == STATE_REDONE)
        m_OutWhenUndone.RemoveAll();
    else
        m_OutWhenDone.RemoveAll();
    // The two "out" lists delete what is still in them; the orders hold
    // pointers only.
    m_OldOrder.RemoveAll();
    m_NewOrder.RemoveAll();
}

// Sorts one colour's elements inside their temporary group. Type 2 fills the group with copies and
// returns; other types run a compound order after the optional change of path starts. Originals
// that lose their place are not deleted: execute finds them missing from the new order and keeps
// them for undo.
void CKOPOrderColor::sortGroup(CKCompound* group, const CKOrderValues& values)
{
    if (values.orderType == 2) {
        // Closest first, on copies: the copies take the drawing's elements'
        // places in the group.
        CKCompound* copy = group->duplicate();
        CKObList replaced(10);
        std::vector<CKElement*> order;
        CKPoint p(0.0, 0.0);
        CKNearWalk::Options options;
        options.radius = values.radius;
        options.pathsOnly = true;
        CKNearWalk(options, replaced).walk(copy, order, p, nullptr);
        // Emptying the list before deleting it lets go of the elements without destroying them;
        // they live on in order.
        if (CKObList* left = copy->removeAllChildElements()) {
            left->RemoveAll();
            delete left;
        }
        delete copy;
        replaced.DeleteAll();
        if (CKObList* originals = group->removeAllChildElements()) {
            originals->RemoveAll();
            delete originals;
        }
        for (CKElement* e : order)
            group->addChildElement(e);
        m_bCopied = true;
        return;
    }
    if (values.optimizePathStart) {
        m_bStarted = true;
        // Each re-started or reversed copy takes its path's index in the
        // group; paths deeper down (inside a group's compounds) stay.
        CKPoint p(0.0, 0.0);
        walkPathStarts(group, p, nullptr, [group](CKPath* old, CKPath* replacement) {
            // The index is read before the removal, so the replacement of the path at index 3
            // lands at index 3 again.
            const int index = group->getChildElementPosition(old);
            if (index < 0) {
                delete replacement;
                return;
            }
            group->removeChildElement(old);
            group->insertChildElementAt(replacement, index);
        });
    }
    CKOrderPara para;
    para.m_iOrderType = values.orderType;
    para.m_dRowHeight = values.rowHeight;
    para.m_dColWidth = values.colWidth;
    para.m_dRadius = values.radius;
    // A start set on the operation wins over the one taken from the setting.
    const CKOrderStart start = m_Start ? *m_Start : orderStartOf(m_pSetting);
    auto* order = new CKOpCompoundOrder(m_pDoc, m_pView, group, values.orderAll, para, start.corner);
    order->execute();
    m_SubOrders.push_back(order);
}

// Works out the complete new order first and swaps it in at the end through putChildren, so the
// root's own list can be exchanged again by undo and redo. Without a palette no element matches a
// layer: all keep their old sequence, except that bitmaps and engraving areas go last.
void CKOPOrderColor::execute()
{
    const std::vector<CKElement*> old = childrenOf(m_pRoot);
    const CKOrderValues values = CKOrderValues::of(m_pSetting);
    IKColorPalette* palette = m_pDoc != nullptr ? m_pDoc->getColorPalette() : nullptr;
    std::vector<CKIndexColor*> layers = m_Colours;
    if (m_pDoc != nullptr) {
        // The given layers come first, then the palette's layers whose colour is not yet listed:
        // with red and blue given and a palette of red, green and blue, the groups run red, blue,
        // green.
        std::unordered_set<int> listed;
        for (CKIndexColor* layer : layers)
            listed.insert(layer->getColor());
        CKObList* all = m_pDoc->getColorPalette()->getIndexColorList();
        for (POSITION pos = all->GetHeadPosition(); pos != nullptr;) {
            auto* layer = static_cast<CKIndexColor*>(all->GetNext(pos));
            if (layer != nullptr && listed.insert(layer->getColor()).second)
                layers.push_back(layer);
        }
    }
    // Gather per layer; an element two layers of one colour would both
    // gather goes with the first.
    std::vector<char> gathered(old.size(), 0);
    std::vector<CKElement*> order;
    order.reserve(old.size());
    for (CKIndexColor* layer : layers) {
        CKGroupPtr group(new CKCompound());
        for (size_t i = 0; i < old.size(); ++i) {
            CKElement* e = old[i];
            if (gathered[i] || e->isElementType(BITMAP_OR_AREA))
                continue;
            if (palette == nullptr ||
                static_cast<int>(palette->getColor(e->getColorIndex())) != layer->getColor())
                continue;
            group->addChildElement(e);
            gathered[i] = 1;
        }
        if (group->isEmpty())
            continue;
        if (values.autoOrder)
            sortGroup(group.get(), values);
        for (CKElement* e : childrenOf(group.get()))
            order.push_back(e);
    }
    // Colours no layer has follow the last colour group; then the bitmaps
    // and engraving areas.
    for (size_t i = 0; i < old.size(); ++i) {
        if (!gathered[i] && !old[i]->isElementType(BITMAP_OR_AREA))
            order.push_back(old[i]);
    }
    for (CKElement* e : old) {
        if (e->isElementType(BITMAP_OR_AREA))
            order.push_back(e);
    }
    // Returning before the state is set to done leaves undo and redo with nothing to swap.
    if (order.empty())
        return;
    // Comparing old and new children shows which elements were replaced. If B of A, B, C was
    // replaced by a copy D, the new order is A, D, C; B goes to m_OutWhenDone and D to
    // m_OutWhenUndone, so each is deleted only while it is out of the drawing.
    const std::unordered_set<CKElement*> before(old.begin(), old.end());
    const std::unordered_set<CKElement*> after(order.begin(), order.end());
    for (CKElement* e : old) {
        m_OldOrder.AddTail(e);
        if (after.count(e) == 0)
            m_OutWhenDone.AddTail(e);
    }
    for (CKElement* e : order) {
        m_NewOrder.AddTail(e);
        if (before.count(e) == 0)
            m_OutWhenUndone.AddTail(e);
    }
    putChildren(m_NewOrder);
    m_iState = STATE_DONE;
}

// The root's old child list is emptied before it is deleted, because m_OldOrder and m_NewOrder
// still point to those elements. Each element is given the root as parent again, since sorting had
// placed it in a temporary group.
void CKOPOrderColor::putChildren(const CKObList& children)
{
    if (CKObList* detached = m_pRoot->removeAllChildElements()) {
        detached->RemoveAll();
        delete detached;
    }
    for (POSITION pos = children.GetHeadPosition(); pos != nullptr;) {
        auto* e = static_cast<CKElement*>(children.GetNext(pos));
        e->syncParent(m_pRoot);
        m_pRoot->addChildElement(e);
    }
    m_pRoot->invalidateBBox();
}

void CKOPOrderColor::undo()
{
    if (m_iState == STATE_NEW)
        return;
    putChildren(m_OldOrder);
    // The group orders are taken back last one first, the reverse of the sequence in which execute
    // ran them; redo goes through them forwards.
    for (auto it = m_SubOrders.rbegin(); it != m_SubOrders.rend(); ++it)
        (*it)->undoNested();
    if (m_pView != nullptr)
        m_pView->updateAndRedraw();
    m_bUndone = true;
    m_bRedone = false;
    m_iState = STATE_UNDONE;
}

void CKOPOrderColor::redo()
{
    if (m_iState == STATE_NEW)
        return;
    putChildren(m_NewOrder);
    for (CKOpCompoundOrder* order : m_SubOrders)
        order->redoNested();
    if (m_pView != nullptr)
        m_pView->updateAndRedraw();
    m_bRedone = true;
    m_bUndone = false;
    m_iState = STATE_REDONE;
}
