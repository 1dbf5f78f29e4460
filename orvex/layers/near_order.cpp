// Nearest-next ordering (see near_order.h).
#include "orvex/layers/near_order.h"

#include <limits>

#include "orvex/document/document.h"
#include "orvex/editing/operation_view.h"
#include "orvex/layers/path_start.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/path.h"

IMPLEMENT_DYNAMIC(CKOpCompoundNearOrder, CKOperation)

namespace {

// Seeds are searched within the square root of this squared distance
// (about 3162 mm), picks within that of the second.
constexpr double SEED_LIMIT = 1e7;
constexpr double PICK_LIMIT = 1e9;
constexpr size_t NONE = std::numeric_limits<size_t>::max();

// Kinds whose candidate point is the left-top corner of their own box:
// bitmaps, engraving areas, texts and grid dots.
constexpr int BOXED_KINDS = CKDoc::TYPE_BITMAP | CKDoc::TYPE_ENGRAVE_AREA | 0x80 | CKDoc::TYPE_GRID_DOT;

CKPath* asPath(CKElement* e)
{
    return e->isElementType(CKElement::TYPE_PATH) ? dynamic_cast<CKPath*>(e) : nullptr;
}

CKCompound* asPlainCompound(CKElement* e)
{
    return e->isElementType(CKElement::TYPE_COMPOUND) ? dynamic_cast<CKCompound*>(e) : nullptr;
}

void pathPoints(CKPath* path, CKTransformer* level, std::vector<CKPoint>& points)
{
    CKLevelTransformer t(path->getTransformer(), level);
    points.push_back(mapPoint(path->getStartPt(), t.get()));
    if (path->isClosed()) {
        if (const CKObList* segments = path->getSegmentList()) {
            for (POSITION pos = segments->GetHeadPosition(); pos != nullptr;) {
                if (auto* segment = static_cast<CKSegment*>(segments->GetNext(pos)))
                    points.push_back(mapPoint(segment->getEndPt(), t.get()));
            }
        }
    } else {
        points.push_back(mapPoint(path->getEndPt(), t.get()));
    }
}

void compoundPoints(CKCompound* compound, CKTransformer* level, std::vector<CKPoint>& points)
{
    CKLevelTransformer t(compound->getTransformer(), level);
    for (CKElement* child : childrenOf(compound)) {
        if (CKPath* path = asPath(child))
            pathPoints(path, t.get(), points);
        else if (CKCompound* nested = asPlainCompound(child))
            compoundPoints(nested, t.get(), points);
    }
}

void candidatePoints(CKElement* e, CKTransformer* level, bool pathsOnly, std::vector<CKPoint>& points)
{
    if (CKPath* path = asPath(e)) {
        pathPoints(path, level, points);
        return;
    }
    if (pathsOnly)
        return;
    if (e->isElementType(BOXED_KINDS)) {
        const CKRect box = e->getBBox();
        points.emplace_back(box.left, box.top);
    } else if (CKCompound* compound = asPlainCompound(e)) {
        compoundPoints(compound, level, points);
    }
}

// Where the head leaves a compound: the end of its last child when that is a
// path, the exit of its last child when that is a compound, else (0, 0).
CKPoint exitPoint(CKCompound* compound, CKTransformer* level)
{
    CKLevelTransformer t(compound->getTransformer(), level);
    std::vector<CKElement*> children = childrenOf(compound);
    if (children.empty())
        return CKPoint(0.0, 0.0);
    CKElement* last = children.back();
    if (CKPath* path = asPath(last)) {
        CKLevelTransformer tp(path->getTransformer(), t.get());
        return mapPoint(path->getEndPt(), tp.get());
    }
    if (CKCompound* nested = asPlainCompound(last))
        return exitPoint(nested, t.get());
    return CKPoint(0.0, 0.0);
}

struct Entry {
    CKElement* element;
    CKRect box;
    std::vector<CKPoint> points;
    bool alive = true;
};

// The entry with a candidate point nearest to q among `pool`: the smallest
// squared distance below the limit, ties to the earlier entry.
template <class Pool>
size_t nearest(const std::vector<Entry>& entries, const Pool& pool, const CKPoint& q, double limit)
{
    double best = limit;
    size_t chosen = NONE;
    for (size_t i : pool) {
        for (const CKPoint& point : entries[i].points) {
            const double d = q.distanceSqr(point);
            if (d < best) {
                best = d;
                chosen = i;
            }
        }
    }
    return chosen;
}

} // namespace

void CKNearWalk::walk(CKCompound* level, std::vector<CKElement*>& out, CKPoint& p, CKTransformer* t0)
{
    CKContainmentGroups groups(level);
    CKLevelTransformer t(level->getTransformer(), t0);
    std::vector<Entry> entries;
    for (CKElement* e : childrenOf(level)) {
        Entry entry{e, e->getBBox(), {}, true};
        candidatePoints(e, t.get(), m_Options.pathsOnly, entry.points);
        entries.push_back(std::move(entry));
    }
    auto emit = [&](CKElement* x) {
        if (CKGroupPtr group = groups.take(x))
            walk(group.get(), out, p, t.get());
        out.push_back(x);
    };
    // The alive entries in list order (rebuilt as entries leave).
    std::vector<size_t> alive(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        alive[i] = i;
    auto compact = [&] {
        std::erase_if(alive, [&](size_t i) { return !entries[i].alive; });
    };
    auto centreOf = [&](size_t i) {
        const CKRect& b = entries[i].box;
        if (asPath(entries[i].element) != nullptr)
            return CKPoint((b.left + b.right) / 2.0, (b.top + b.bottom) / 2.0);
        return CKPoint(b.left, b.top);
    };
    const double r = m_Options.radius;
    size_t seed = nearest(entries, alive, p, SEED_LIMIT);
    if (seed != NONE) {
        CKPoint s = centreOf(seed);
        while (!alive.empty()) {
            const CKRect square(s.x - r, s.y - r, s.x + r, s.y + r);
            std::vector<size_t> window;
            for (size_t i : alive) {
                if (entries[i].box.Intersects(square)) {
                    window.push_back(i);
                    entries[i].alive = false;
                }
            }
            compact();
            while (!window.empty()) {
                size_t pick = nearest(entries, window, p, PICK_LIMIT);
                size_t at = 0;
                if (pick == NONE) {
                    pick = window.front();
                    CKElement* first = entries[pick].element;
                    if (CKPath* path = asPath(first)) {
                        CKLevelTransformer tx(path->getTransformer(), t.get());
                        p = mapPoint(path->getStartPt(), tx.get());
                    } else if (asPlainCompound(first) != nullptr) {
                        p = CKPoint(entries[pick].box.left, entries[pick].box.top);
                    }
                } else {
                    while (window[at] != pick)
                        ++at;
                }
                CKElement* x = entries[pick].element;
                if (CKPath* path = asPath(x)) {
                    CKLevelTransformer tx(path->getTransformer(), t.get());
                    if (CKPath* copy = turnPath(path, p, tx.get(), true)) {
                        groups.moveKey(path, copy);
                        m_Replaced.AddTail(path);
                        x = copy;
                    }
                } else if (x->isElementType(BOXED_KINDS)) {
                    p = CKPoint(entries[pick].box.right, entries[pick].box.bottom);
                } else if (CKCompound* compound = asPlainCompound(x)) {
                    p = exitPoint(compound, t.get());
                }
                window.erase(window.begin() + static_cast<std::ptrdiff_t>(at));
                emit(x);
            }
            if (alive.empty())
                break;
            const size_t next = nearest(entries, alive, s, SEED_LIMIT);
            if (next == NONE)
                break;  // the rest follows in its previous order
            s = centreOf(next);
        }
    }
    for (size_t i : alive)
        emit(entries[i].element);
}

// --------------------------------------------------- CKOpCompoundNearOrder

CKOpCompoundNearOrder::CKOpCompoundNearOrder(CKDoc* doc, IKOperationView* view, CKCompound* compound,
                                             CKSetting* setting, CKTransformer* transformer)
    : CKOperation(doc, view), m_pSetting(setting), m_pCompound(compound), m_pTransformer(transformer)
{
}

CKOpCompoundNearOrder::~CKOpCompoundNearOrder()
{
    if (m_pOldChildren != nullptr && m_iState == STATE_UNDONE)
        m_pOldChildren->RemoveAll();
    if (m_pNewChildren != nullptr && m_iState != STATE_UNDONE)
        m_pNewChildren->RemoveAll();
    delete m_pOldChildren;
    delete m_pNewChildren;
}

void CKOpCompoundNearOrder::putChildren(CKObList* children)
{
    CKObList* detached = m_pCompound->removeAllChildElements();
    if (detached != nullptr) {
        detached->RemoveAll();
        delete detached;
    }
    m_pCompound->addChildElementsAfter(nullptr, children);
    m_pCompound->invalidateBBox();
}

void CKOpCompoundNearOrder::execute()
{
    if (m_pCompound == nullptr || m_pCompound->isEmpty())
        return;
    const CKOrderStart start = m_Start ? *m_Start : orderStartOf(m_pSetting);
    CKNearWalk::Options options;
    options.radius = CKOrderValues::of(m_pSetting).radius;
    CKCompound* copy = m_pCompound->duplicate();
    CKObList replaced(10);
    std::vector<CKElement*> order;
    CKPoint p = start.startPoint();
    CKNearWalk(options, replaced).walk(copy, order, p, m_pTransformer);
    // The copy's list holds pointers of the ordered children (or of the
    // replaced copies) only: it is emptied, not freed with them.
    if (CKObList* left = copy->removeAllChildElements()) {
        left->RemoveAll();
        delete left;
    }
    delete copy;
    replaced.DeleteAll();
    m_pNewChildren = new CKObList(10);
    for (CKElement* e : order)
        m_pNewChildren->AddTail(e);
    m_pOldChildren = m_pCompound->removeAllChildElements();
    if (m_pOldChildren == nullptr)
        m_pOldChildren = new CKObList(10);
    m_pCompound->addChildElementsAfter(nullptr, m_pNewChildren);
    m_pCompound->invalidateBBox();
    m_pCompound->syncParent(m_pCompound->getParent());
    m_iState = STATE_DONE;
}

void CKOpCompoundNearOrder::undo()
{
    if (m_pOldChildren != nullptr)
        putChildren(m_pOldChildren);
    if (m_pView != nullptr) {
        m_pView->resetMode();
        m_pView->updateAndRedraw();
    }
    m_iState = STATE_UNDONE;
}

void CKOpCompoundNearOrder::redo()
{
    if (m_pNewChildren != nullptr)
        putChildren(m_pNewChildren);
    if (m_pView != nullptr) {
        m_pView->resetMode();
        m_pView->updateAndRedraw();
    }
    m_iState = STATE_REDONE;
}
