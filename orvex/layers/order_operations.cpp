// The reorder primitive and the band and window ordering (see
// order_operations.h).
//
// The bands and windows are those of a linear scan that moves a band (or a
// window) step by step over the compound's box and takes every remaining
// element it meets. An element is taken by the first band or window it
// meets, so each element's first band or window is found directly (by
// binary search over the band edges or window centres, which are
// accumulated step by step exactly as the scan moves them), and only the
// bands and windows that take something are visited. Elements no band or
// window meets (empty boxes, such as an empty compound) are taken after the
// bands and windows have passed the whole box, in their previous order.
#include "orvex/layers/order_operations.h"

#include <algorithm>
#include <cstdint>
#include <numeric>

#include "orvex/document/document.h"
#include "orvex/editing/operation_view.h"
#include "orvex/layers/path_start.h"
#include "orvex/settings/order_para.h"
#include "orvex/settings/setting.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/lists.h"

IMPLEMENT_DYNAMIC(CKOpChangeElementOrder, CKOperation)
IMPLEMENT_DYNAMIC(CKOpCompoundOrder, CKOperation)

// ------------------------------------------------------ CKOpChangeElementOrder

namespace {

CKObList* pointerCopy(const CObList* list)
{
    auto* copy = new CKObList(16);
    if (list != nullptr) {
        for (POSITION pos = list->GetHeadPosition(); pos != nullptr;)
            copy->AddTail(list->GetNext(pos));
    }
    return copy;
}

void dropPointers(CKObList* list)
{
    if (list == nullptr)
        return;
    list->RemoveAll();
    delete list;
}

} // namespace

CKOpChangeElementOrder::CKOpChangeElementOrder(CKDoc* doc, IKOperationView* view, CKCompound* compound,
                                               const CObList* newOrder)
    : CKOperation(doc, view), m_pOldOrder(pointerCopy(compound->getChildElementList())), m_pCompound(compound)
{
    if (newOrder != nullptr)
        m_pNewOrder = pointerCopy(newOrder);
}

CKOpChangeElementOrder::~CKOpChangeElementOrder()
{
    dropPointers(m_pOldOrder);
    dropPointers(m_pNewOrder);
}

void CKOpChangeElementOrder::setNewOrder(const CObList* list)
{
    if (m_pNewOrder == nullptr)
        m_pNewOrder = new CKObList(16);
    m_pNewOrder->RemoveAll();
    if (list != nullptr) {
        for (POSITION pos = list->GetHeadPosition(); pos != nullptr;)
            m_pNewOrder->AddTail(list->GetNext(pos));
    }
}

bool CKOpChangeElementOrder::isOrderChanged(const CObList* list) const
{
    if (list == nullptr)
        list = m_pNewOrder;
    if (list == nullptr)
        return true;
    if (list->GetCount() != m_pOldOrder->GetCount())
        return true;
    POSITION a = list->GetHeadPosition();
    POSITION b = m_pOldOrder->GetHeadPosition();
    while (a != nullptr && b != nullptr) {
        if (list->GetNext(a) != m_pOldOrder->GetNext(b))
            return true;
    }
    return false;
}

void CKOpChangeElementOrder::apply(const CKObList* order)
{
    dropPointers(m_pCompound->removeAllChildElements());
    if (order != nullptr)
        m_pCompound->addChildElementsAfter(nullptr, const_cast<CKObList*>(order));
    m_pCompound->invalidateBBox();
}

void CKOpChangeElementOrder::execute()
{
    // Every caller supplies a new order; without one the children stay.
    apply(m_pNewOrder != nullptr ? m_pNewOrder : m_pOldOrder);
    m_iState = STATE_DONE;
}

void CKOpChangeElementOrder::undo()
{
    apply(m_pOldOrder);
    if (m_pView != nullptr) {
        m_pView->resetMode();
        m_pView->updateAndRedraw();
    }
    m_iState = STATE_UNDONE;
}

void CKOpChangeElementOrder::redo()
{
    apply(m_pNewOrder != nullptr ? m_pNewOrder : m_pOldOrder);
    if (m_pView != nullptr) {
        m_pView->resetMode();
        m_pView->updateAndRedraw();
    }
    m_iState = STATE_REDONE;
}

// ------------------------------------------------------- bands and windows

namespace {

// Positions moved step by step from a start, as the scan moves them. Kept
// for the first steps; far beyond (absurdly small steps) computed.
class Steps {
public:
    static constexpr size_t KEPT = size_t(1) << 22;

    Steps(double start, double step) : m_dStep(step) { m_Values.push_back(start); }
    double at(size_t k)
    {
        while (k >= m_Values.size() && m_Values.size() < KEPT)
            m_Values.push_back(m_Values.back() + m_dStep);
        if (k < m_Values.size())
            return m_Values[k];
        return m_Values.back() + static_cast<double>(k - (m_Values.size() - 1)) * m_dStep;
    }

private:
    double m_dStep;
    std::vector<double> m_Values;
};

// The first k in [0, count) for which pred(k) holds, pred being false then
// true along k; count when none.
template <class Pred>
size_t firstTrue(size_t count, Pred pred)
{
    size_t lo = 0, hi = count;
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (pred(mid))
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

struct Item {
    CKElement* element;
    CKRect member;  // box for band and window membership (under the level's transformer)
    CKRect pick;    // box for the pick rules (own box)
};

class LevelOrder {
public:
    LevelOrder(const CKOrderValues& values, int corner, std::vector<CKElement*>& out)
        : m_Values(values), m_iCorner(corner), m_Out(out)
    {
    }

    // Orders the children of `work` (grouped in place) inside the box and
    // under the transformer of `level`.
    void run(CKCompound* level, CKCompound* work)
    {
        CKContainmentGroups groups(work);
        std::vector<CKElement*> children = childrenOf(work);
        if (children.empty())
            return;
        std::vector<Item> items;
        items.reserve(children.size());
        CKTransformer* t = level->getTransformer();
        for (CKElement* e : children) {
            Item item{e, e->getBBox(), CKRect()};
            item.pick = item.member;
            if (t != nullptr)
                t->transform(item.member);
            items.push_back(item);
        }
        const CKRect box = level->getBBox();
        std::vector<char> placed(items.size(), 0);
        auto emitGroup = [&](CKElement* x) {
            if (CKGroupPtr group = groups.take(x))
                run(group.get(), group.get());
        };
        auto emit = [&](size_t i) {
            emitGroup(items[i].element);
            m_Out.push_back(items[i].element);
            placed[i] = 1;
        };
        if (m_Values.orderType == 2)
            windows(items, box, emitGroup, placed);
        else
            bands(items, box, m_Values.orderType == 1, emit);
        for (size_t i = 0; i < items.size(); ++i) {
            if (!placed[i])
                emit(i);
        }
    }

private:
    // Band ordering: rows (columns false) or columns.
    template <class Emit>
    void bands(const std::vector<Item>& items, const CKRect& box, bool columns, Emit&& emit)
    {
        if (!box.isValid())
            return;
        // Along the band axis: lo/hi of a box; across it: the band spans
        // the whole box.
        auto lo = [columns](const CKRect& r) { return columns ? r.left : r.top; };
        auto hi = [columns](const CKRect& r) { return columns ? r.right : r.bottom; };
        auto crossLo = [columns](const CKRect& r) { return columns ? r.top : r.left; };
        auto crossHi = [columns](const CKRect& r) { return columns ? r.bottom : r.right; };
        const double size = columns ? m_Values.colWidth : m_Values.rowHeight;
        // Rows: corners 0 and 1 from the top down, 2 and 3 from the bottom
        // up. Columns: corners 0 and 2 from the left, 1 and 3 from the
        // right. Corner 4: one band over the whole box.
        const bool whole = m_iCorner == 4;
        const bool ascending = columns ? (m_iCorner == 0 || m_iCorner == 2 || whole)
                                       : (m_iCorner == 0 || m_iCorner == 1 || whole);
        CKRect extent = box;
        std::vector<size_t> candidates;
        for (size_t i = 0; i < items.size(); ++i) {
            const CKRect& m = items[i].member;
            if (!m.isValid() || crossHi(m) < crossLo(box) || crossLo(m) > crossHi(box))
                continue;  // no band ever meets it
            extent.unionRect(m);
            candidates.push_back(i);
        }
        // The band of each candidate: the first band it meets.
        Steps edges(ascending ? lo(box) : hi(box), ascending ? size : -size);
        const double stop = ascending ? hi(extent) : lo(extent);
        std::vector<std::pair<size_t, size_t>> banded;  // (band, item)
        banded.reserve(candidates.size());
        size_t bandCount = 0;
        if (whole) {
            bandCount = 1;
            for (size_t i : candidates) {
                if (lo(items[i].member) <= hi(box) && hi(items[i].member) >= lo(box))
                    banded.emplace_back(0, i);
            }
        } else {
            // Bands run while they still meet the extent (a band size too
            // small for millions of bands to cross the box ends the bands
            // there: the rest follows in its previous order).
            const size_t most = Steps::KEPT + 4 * candidates.size();
            while (bandCount < most && (ascending ? edges.at(bandCount) <= stop : edges.at(bandCount) >= stop))
                ++bandCount;
            for (size_t i : candidates) {
                const CKRect& m = items[i].member;
                size_t k;
                if (ascending)
                    k = firstTrue(bandCount, [&](size_t b) { return edges.at(b + 1) >= lo(m); });
                else
                    k = firstTrue(bandCount, [&](size_t b) { return edges.at(b + 1) <= hi(m); });
                if (k >= bandCount)
                    continue;
                const bool meets = ascending ? edges.at(k) <= hi(m) : edges.at(k) >= lo(m);
                if (meets)
                    banded.emplace_back(k, i);
            }
        }
        std::sort(banded.begin(), banded.end());
        bool up = true;  // the direction flag: ascending first
        for (size_t first = 0; first < banded.size();) {
            size_t last = first;
            while (last < banded.size() && banded[last].first == banded[first].first)
                ++last;
            std::vector<size_t> band;
            for (size_t k = first; k < last; ++k)
                band.push_back(banded[k].second);
            // The repeated pick of the band, as one sort: rows take the
            // smallest (ascending) or largest left edge, ties to the later
            // element; columns the smallest or largest top edge, ties to
            // the earlier element.
            std::sort(band.begin(), band.end(), [&](size_t a, size_t b) {
                const CKRect& ra = items[a].pick;
                const CKRect& rb = items[b].pick;
                if (!columns) {
                    if (ra.left != rb.left)
                        return up ? ra.left < rb.left : ra.left > rb.left;
                    return a > b;
                }
                if (ra.top != rb.top)
                    return up ? ra.top < rb.top : ra.top > rb.top;
                return a < b;
            });
            for (size_t i : band)
                emit(i);
            up = !up;
            first = last;
        }
    }

    // Window ordering.
    template <class EmitGroup>
    void windows(const std::vector<Item>& items, const CKRect& box, EmitGroup&& emitGroup, std::vector<char>& placed)
    {
        if (!box.isValid())
            return;
        const double r = m_Values.radius;
        // Corner 4 moves the windows as corner 0 does.
        const int corner = m_iCorner >= 0 && m_iCorner <= 3 ? m_iCorner : 0;
        const bool rightward = corner == 0 || corner == 2;
        const bool downward = corner == 0 || corner == 1;
        CKRect extent = box;
        for (const Item& item : items) {
            if (item.member.isValid())
                extent.unionRect(item.member);
        }
        Steps xs(rightward ? box.left + r : box.right - r, rightward ? 2.0 * r : -2.0 * r);
        Steps ys(downward ? box.top + r : box.bottom - r, downward ? 2.0 * r : -2.0 * r);
        // A row holds windows up to the first centre beyond the box's edge.
        size_t columnCount = 0;
        for (;;) {
            const double x = xs.at(columnCount++);
            if (rightward ? x > box.right : x < box.left)
                break;
            if (columnCount >= Steps::KEPT * 4)
                break;
        }
        size_t rowCount = 0;
        while (downward ? ys.at(rowCount) - r <= extent.bottom : ys.at(rowCount) + r >= extent.top) {
            ++rowCount;
            if (rowCount >= Steps::KEPT * 4)
                break;
        }
        struct Key {
            size_t row, column, item;
            bool operator<(const Key& o) const
            {
                if (row != o.row)
                    return row < o.row;
                if (column != o.column)
                    return column < o.column;
                return item < o.item;
            }
        };
        std::vector<Key> keys;
        keys.reserve(items.size());
        for (size_t i = 0; i < items.size(); ++i) {
            const CKRect& m = items[i].member;
            if (!m.isValid())
                continue;
            size_t j = downward ? firstTrue(rowCount, [&](size_t k) { return ys.at(k) + r >= m.top; })
                                : firstTrue(rowCount, [&](size_t k) { return ys.at(k) - r <= m.bottom; });
            if (j >= rowCount)
                continue;
            const double y = ys.at(j);
            if (downward ? y - r > m.bottom : y + r < m.top)
                continue;
            size_t c = rightward ? firstTrue(columnCount, [&](size_t k) { return xs.at(k) + r >= m.left; })
                                 : firstTrue(columnCount, [&](size_t k) { return xs.at(k) - r <= m.right; });
            if (c >= columnCount)
                continue;
            const double x = xs.at(c);
            if (rightward ? x - r > m.right : x + r < m.left)
                continue;
            keys.push_back(Key{j, c, i});
        }
        std::sort(keys.begin(), keys.end());
        CKPoint unused;
        CKRect origin(0.0, 0.0, 0.0, 0.0);
        for (size_t first = 0; first < keys.size();) {
            size_t last = first;
            while (last < keys.size() && keys[last].row == keys[first].row && keys[last].column == keys[first].column)
                ++last;
            std::vector<size_t> window;
            for (size_t k = first; k < last; ++k)
                window.push_back(keys[k].item);
            std::vector<size_t> local;
            while (!window.empty()) {
                size_t best = 0;
                for (size_t k = 1; k < window.size(); ++k) {
                    if (CKCompound::isSortOrderBefore(items[window[k]].element, items[window[best]].element, unused,
                                                      origin))
                        best = k;
                }
                const size_t chosen = window[best];
                window.erase(window.begin() + static_cast<std::ptrdiff_t>(best));
                emitGroup(items[chosen].element);
                local.push_back(chosen);
            }
            for (size_t i : local) {
                m_Out.push_back(items[i].element);
                placed[i] = 1;
            }
            first = last;
        }
    }

    const CKOrderValues& m_Values;
    int m_iCorner;
    std::vector<CKElement*>& m_Out;
};

} // namespace

void orderByBandsOrWindows(CKCompound* compound, const CKOrderValues& values, int corner,
                           std::vector<CKElement*>& out)
{
    if (compound == nullptr)
        return;
    CKGroupPtr work = makeGroupOf(compound->getChildElementList());
    LevelOrder(values, corner, out).run(compound, work.get());
}

// ------------------------------------------------------- CKOpCompoundOrder

namespace {

// The compound, then (all) its nested plain compounds in depth-first
// pre-order.
void listCompounds(CKCompound* compound, bool all, std::vector<CKCompound*>& out)
{
    std::vector<CKCompound*> stack{compound};
    while (!stack.empty()) {
        CKCompound* c = stack.back();
        stack.pop_back();
        out.push_back(c);
        if (!all)
            break;
        std::vector<CKElement*> children = childrenOf(c);
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            if ((*it)->isElementType(CKElement::TYPE_COMPOUND))
                if (auto* nested = dynamic_cast<CKCompound*>(*it))
                    stack.push_back(nested);
        }
    }
}

} // namespace

CKOpCompoundOrder::CKOpCompoundOrder(CKDoc* doc, IKOperationView* view, CKCompound* compound, bool orderAll,
                                     CKSetting* setting)
    : CKOperation(doc, view), m_pSetting(setting)
{
    if (compound != nullptr)
        listCompounds(compound, orderAll, m_Compounds);
}

CKOpCompoundOrder::CKOpCompoundOrder(CKDoc* doc, IKOperationView* view, CKCompound* compound, bool orderAll,
                                     const CKOrderPara& para, int corner)
    : CKOpCompoundOrder(doc, view, compound, orderAll, static_cast<CKSetting*>(nullptr))
{
    m_Values = CKOrderValues::of(para);
    CKOrderStart start;
    start.corner = corner;
    m_Start = start;
}

CKOpCompoundOrder::~CKOpCompoundOrder()
{
    for (CKOpChangeElementOrder* step : m_Steps)
        delete step;
}

CKOrderValues CKOpCompoundOrder::values() const
{
    return m_Values ? *m_Values : CKOrderValues::of(m_pSetting);
}

void CKOpCompoundOrder::execute()
{
    const CKOrderValues v = values();
    const CKOrderStart start = m_Start ? *m_Start : orderStartOf(m_pSetting);
    for (CKCompound* c : m_Compounds) {
        if (c->isEmpty())
            continue;
        std::vector<CKElement*> order;
        orderByBandsOrWindows(c, v, start.corner, order);
        CKObList newOrder(16);
        for (CKElement* e : order)
            newOrder.AddTail(e);
        auto* step = new CKOpChangeElementOrder(m_pDoc, m_pView, c, &newOrder);
        newOrder.RemoveAll();
        step->execute();
        m_Steps.push_back(step);
    }
    m_iState = STATE_DONE;
}

void CKOpCompoundOrder::undo()
{
    for (CKOpChangeElementOrder* step : m_Steps)
        step->undo();
    m_iState = STATE_UNDONE;
}

void CKOpCompoundOrder::redo()
{
    for (CKOpChangeElementOrder* step : m_Steps)
        step->redo();
    m_iState = STATE_REDONE;
}

void CKOpCompoundOrder::undoNested()
{
    for (CKOpChangeElementOrder* step : m_Steps) {
        if (step->getCompound() != m_Compounds.front())
            step->undo();
    }
}

void CKOpCompoundOrder::redoNested()
{
    for (CKOpChangeElementOrder* step : m_Steps) {
        if (step->getCompound() != m_Compounds.front())
            step->redo();
    }
}

// ----------------------------------------------- CKOpCompoundOrderOptimize

IMPLEMENT_DYNAMIC(CKOpCompoundOrderOptimize, CKOperation)

CKOpCompoundOrderOptimize::CKOpCompoundOrderOptimize(CKDoc* doc, IKOperationView* view, CKCompound* compound,
                                                     bool orderAll, CKSetting* setting)
    : CKOperation(doc, view),
      m_pOrder(new CKOpCompoundOrder(doc, view, compound, orderAll, setting)),
      m_pStarts(new CKOpOptimizePathStart(doc, view, compound, nullptr))
{
}

CKOpCompoundOrderOptimize::~CKOpCompoundOrderOptimize()
{
    delete m_pOrder;
    delete m_pStarts;
}

void CKOpCompoundOrderOptimize::setStart(const CKOrderStart& start)
{
    m_pOrder->setStart(start);
}

void CKOpCompoundOrderOptimize::execute()
{
    m_pOrder->execute();
    m_pStarts->execute();
    m_iState = STATE_DONE;
}

void CKOpCompoundOrderOptimize::undo()
{
    m_pOrder->undo();
    m_pStarts->undo();
    if (m_pView != nullptr) {
        m_pView->resetMode();
        m_pView->updateAndRedraw();
    }
    m_iState = STATE_UNDONE;
}

void CKOpCompoundOrderOptimize::redo()
{
    m_pOrder->redo();
    m_pStarts->redo();
    if (m_pView != nullptr) {
        m_pView->resetMode();
        m_pView->updateAndRedraw();
    }
    m_iState = STATE_REDONE;
}
