// Nearest-next ordering (see near_order.h).
#include "orvex/layers/near_order.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <utility>

#include "orvex/document/document.h"
#include "orvex/editing/operation_view.h"
#include "orvex/layers/cell_grid_layout.h"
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
constexpr int BOXED_KINDS =
    CKDoc::TYPE_BITMAP | CKDoc::TYPE_ENGRAVE_AREA | element_types::TYPE_TEXT | CKDoc::TYPE_GRID_DOT;
static_assert(BOXED_KINDS == 0x8A2);

CKPath* asPath(CKElement* e)
{
    return e->isElementType(CKElement::TYPE_PATH) ? dynamic_cast<CKPath*>(e) : nullptr;
}

CKCompound* asPlainCompound(CKElement* e)
{
    return e->isElementType(CKElement::TYPE_COMPOUND) ? dynamic_cast<CKCompound*>(e) : nullptr;
}

// A candidate point as the searches keep it: the coordinates alone (a
// CKPoint carries more), in one array of the level.
struct XY {
    double x, y;
    XY(const CKPoint& p) : x(p.x), y(p.y) {}  // NOLINT(google-explicit-constructor)
    XY(double px, double py) : x(px), y(py) {}
};

void pathPoints(CKPath* path, CKTransformer* level, std::vector<XY>& points)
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

void compoundPoints(CKCompound* compound, CKTransformer* level, std::vector<XY>& points)
{
    CKLevelTransformer t(compound->getTransformer(), level);
    for (CKElement* child : childrenOf(compound)) {
        if (CKPath* path = asPath(child))
            pathPoints(path, t.get(), points);
        else if (CKCompound* nested = asPlainCompound(child))
            compoundPoints(nested, t.get(), points);
    }
}

void candidatePoints(CKElement* e, CKTransformer* level, bool pathsOnly, std::vector<XY>& points)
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

// An entry's candidate points: a stretch of the level's one array of them.
struct PointSpan {
    const XY* first = nullptr;
    const XY* last = nullptr;
    const XY* begin() const { return first; }
    const XY* end() const { return last; }
    size_t size() const { return static_cast<size_t>(last - first); }
};

struct Entry {
    CKElement* element;
    CKRect box;
    PointSpan points;
    bool alive = true;
    bool skipped = false;  // a seed whose box meets no window (an empty box)
};

// q.distanceSqr(p), worked out here: the searches ask it for every
// candidate point they look at.
inline double distanceSqr(const CKPoint& q, const XY& p)
{
    const double dx = p.x - q.x;
    const double dy = p.y - q.y;
    return dx * dx + dy * dy;
}

// The entry with a candidate point nearest to q among `pool`: the smallest
// squared distance below the limit, ties to the earlier entry.
template <class Pool>
size_t nearest(const std::vector<Entry>& entries, const Pool& pool, const CKPoint& q, double limit)
{
    double best = limit;
    size_t chosen = NONE;
    for (size_t i : pool) {
        for (const XY& point : entries[i].points) {
            const double d = distanceSqr(q, point);
            if (d < best) {
                best = d;
                chosen = i;
            }
        }
    }
    return chosen;
}

constexpr uint32_t NO_ENTRY = std::numeric_limits<uint32_t>::max();

// Lists of entry numbers per cell in one array: counted, laid out, filled.
class CellLists {
public:
    void start(size_t cells) { m_Start.assign(cells + 1, 0); }
    void count(size_t cell) { ++m_Start[cell + 1]; }
    void layOut()
    {
        for (size_t k = 1; k < m_Start.size(); ++k)
            m_Start[k] += m_Start[k - 1];
        m_Items.resize(m_Start.back());
        m_Fill.assign(m_Start.begin(), m_Start.end() - 1);
    }
    void add(size_t cell, uint32_t entry) { m_Items[m_Fill[cell]++] = entry; }
    std::span<const uint32_t> operator[](size_t cell) const
    {
        return {m_Items.data() + m_Start[cell], m_Items.data() + m_Start[cell + 1]};
    }

private:
    std::vector<size_t> m_Start;
    std::vector<size_t> m_Fill;
    std::vector<uint32_t> m_Items;
};

// The level's entries in a uniform grid: their candidate points (for the
// nearest searches) and their boxes (for the windows), so that a search
// looks only at the cells around its point or window. The answers are those
// of a scan of the whole list in order: the nearest point (ties to the
// earlier entry), and the meeting boxes in list order.
class EntryGrid : private CKCellGridLayout {
public:
    // `linear`: every search scans the whole list (the reference the grid
    // must agree with).
    EntryGrid(const std::vector<Entry>& entries, double radius, bool linear)
        : CKCellGridLayout(1), m_Entries(entries), m_bLinear(linear || entries.size() >= NO_ENTRY)
    {
        if (m_bLinear)
            return;
        CKRect extent;
        size_t pointCount = 0;
        for (const Entry& e : entries) {
            for (const XY& p : e.points) {
                if (std::isfinite(p.x) && std::isfinite(p.y))
                    extent.unionPoint(CKPoint(p.x, p.y));
            }
            pointCount += e.points.size();
            if (e.box.isValid() && std::isfinite(e.box.left) && std::isfinite(e.box.right) &&
                std::isfinite(e.box.top) && std::isfinite(e.box.bottom))
                extent.unionRect(e.box);
        }
        if (!extent.isValid()) {
            m_bEmpty = true;
            return;
        }
        // Cells about the window's size, but no more cells than about four
        // per entry.
        const double width = std::max(extent.width(), 1e-9), height = std::max(extent.height(), 1e-9);
        m_dCell = std::max(2.0 * radius, 1e-6);
        const double most = 4.0 * static_cast<double>(entries.size() + pointCount) + 16.0;
        if ((width / m_dCell + 1) * (height / m_dCell + 1) > most)
            m_dCell = std::sqrt(width * height / most) * 1.5 + 1e-9;
        m_dX0 = extent.left;
        m_dY0 = extent.top;
        m_iNx = static_cast<int>(width / m_dCell) + 1;
        m_iNy = static_cast<int>(height / m_dCell) + 1;
        const size_t cells = static_cast<size_t>(m_iNx) * static_cast<size_t>(m_iNy);
        // The cells of the points and boxes are counted first, then filled
        // (an entry once in a cell, the entries of a cell in rising order).
        std::vector<uint32_t> last(cells, NO_ENTRY);
        auto placePoints = [&](size_t i, auto&& place) {
            for (const XY& p : entries[i].points) {
                if (!(std::isfinite(p.x) && std::isfinite(p.y)))
                    continue;
                const size_t k = cellIndex(column(p.x), row(p.y));
                if (last[k] != i) {
                    last[k] = static_cast<uint32_t>(i);
                    place(k);
                }
            }
        };
        // The cells of an entry's box; false for a box that meets no window
        // (empty) or is asked by every window (not finite, or over many cells).
        auto boxCells = [&](size_t i, int& c0, int& c1, int& r0, int& r1) {
            const CKRect& b = entries[i].box;
            if (!b.isValid() ||
                !(std::isfinite(b.left) && std::isfinite(b.right) && std::isfinite(b.top) && std::isfinite(b.bottom)))
                return false;
            c0 = column(b.left), c1 = column(b.right), r0 = row(b.top), r1 = row(b.bottom);
            return static_cast<double>(c1 - c0 + 1) * static_cast<double>(r1 - r0 + 1) <= 64.0;
        };
        m_Points.start(cells);
        m_Boxes.start(cells);
        for (size_t i = 0; i < entries.size(); ++i) {
            placePoints(i, [&](size_t k) { m_Points.count(k); });
            int c0 = 0, c1 = 0, r0 = 0, r1 = 0;
            if (boxCells(i, c0, c1, r0, r1)) {
                for (int r = r0; r <= r1; ++r)
                    for (int c = c0; c <= c1; ++c)
                        m_Boxes.count(cellIndex(c, r));
            }
        }
        m_Points.layOut();
        m_Boxes.layOut();
        last.assign(cells, NO_ENTRY);
        for (size_t i = 0; i < entries.size(); ++i) {
            const auto entry = static_cast<uint32_t>(i);
            placePoints(i, [&](size_t k) { m_Points.add(k, entry); });
            for (const XY& p : entries[i].points) {
                if (!(std::isfinite(p.x) && std::isfinite(p.y)) && (m_Stray.empty() || m_Stray.back() != i))
                    m_Stray.push_back(i);
            }
            const CKRect& b = entries[i].box;
            int c0 = 0, c1 = 0, r0 = 0, r1 = 0;
            if (boxCells(i, c0, c1, r0, r1)) {
                for (int r = r0; r <= r1; ++r)
                    for (int c = c0; c <= c1; ++c)
                        m_Boxes.add(cellIndex(c, r), entry);
            } else if (b.isValid()) {
                m_BigBoxes.push_back(i);
            }
        }
        m_Stamp.assign(entries.size(), 0);
    }

    // The nearest rule over the alive entries (`pathsOnly`-free: the
    // candidate points decide).
    size_t nearest(const CKPoint& q, double limit)
    {
        double best = limit;
        size_t chosen = NONE;
        auto consider = [&](size_t i) {
            if (!m_Entries[i].alive)
                return;
            for (const XY& point : m_Entries[i].points) {
                const double d = distanceSqr(q, point);
                if (d < best || (d == best && chosen != NONE && i < chosen)) {
                    best = d;
                    chosen = i;
                }
            }
        };
        if (m_bLinear) {
            for (size_t i = 0; i < m_Entries.size(); ++i)
                consider(i);
            return chosen;
        }
        for (size_t i : m_Stray)
            consider(i);
        if (m_bEmpty)
            return chosen;
        const int qc = std::clamp(column(q.x), 0, m_iNx - 1), qr = std::clamp(row(q.y), 0, m_iNy - 1);
        const int rings = std::max(m_iNx, m_iNy);
        for (int ring = 0; ring <= rings; ++ring) {
            if (ring > 0) {
                // Points outside the block of the cells within ring - 1 lie
                // at least this far from q (when q lies in that block).
                const double left = m_dX0 + (qc - ring + 1) * m_dCell, right = m_dX0 + (qc + ring) * m_dCell;
                const double top = m_dY0 + (qr - ring + 1) * m_dCell, bottom = m_dY0 + (qr + ring) * m_dCell;
                if (q.x >= left && q.x <= right && q.y >= top && q.y <= bottom) {
                    const double gap =
                        std::min(std::min(q.x - left, right - q.x), std::min(q.y - top, bottom - q.y)) - 1e-6;
                    if (gap > 0 && gap * gap > best)
                        break;
                }
            }
            for (int r = qr - ring; r <= qr + ring; ++r) {
                if (r < 0 || r >= m_iNy)
                    continue;
                const bool edgeRow = r == qr - ring || r == qr + ring;
                for (int c = qc - ring; c <= qc + ring; c += edgeRow ? 1 : 2 * std::max(ring, 1)) {
                    if (c >= 0 && c < m_iNx) {
                        for (uint32_t i : m_Points[cellIndex(c, r)])
                            consider(i);
                    }
                    if (ring == 0)
                        break;
                }
            }
        }
        return chosen;
    }

    // The alive entries whose box meets the square, in list order.
    std::vector<size_t> meeting(const CKRect& square)
    {
        std::vector<size_t> found;
        ++m_iStamp;
        auto consider = [&](size_t i) {
            if (!m_Entries[i].alive || m_Stamp[i] == m_iStamp)
                return;
            m_Stamp[i] = m_iStamp;
            if (m_Entries[i].box.Intersects(square))
                found.push_back(i);
        };
        if (m_bLinear) {
            for (size_t i = 0; i < m_Entries.size(); ++i) {
                if (m_Entries[i].alive && m_Entries[i].box.Intersects(square))
                    found.push_back(i);
            }
            return found;
        }
        for (size_t i : m_BigBoxes)
            consider(i);
        if (!m_bEmpty) {
            const int c0 = std::max(0, column(square.left)), c1 = std::min(m_iNx - 1, column(square.right));
            const int r0 = std::max(0, row(square.top)), r1 = std::min(m_iNy - 1, row(square.bottom));
            for (int r = r0; r <= r1; ++r)
                for (int c = c0; c <= c1; ++c)
                    for (uint32_t i : m_Boxes[cellIndex(c, r)])
                        consider(i);
        }
        std::sort(found.begin(), found.end());
        return found;
    }

private:
    const std::vector<Entry>& m_Entries;
    bool m_bLinear;
    bool m_bEmpty = false;
    CellLists m_Points;
    CellLists m_Boxes;
    std::vector<size_t> m_Stray;     // entries with points that are no numbers
    std::vector<size_t> m_BigBoxes;  // entries whose box spans many cells
    std::vector<unsigned> m_Stamp;
    unsigned m_iStamp = 0;
};

} // namespace

void CKNearWalk::walk(CKCompound* level, std::vector<CKElement*>& out, CKPoint& p, CKTransformer* t0)
{
    CKLevelTransformer t(level->getTransformer(), t0);
    // Every child's box and candidate points are taken in one pass before
    // the containment grouping (which asks the same boxes), so that each
    // child's segments are read once while they are at hand. The grouping
    // only takes children out of the list: the children left are these,
    // less the grouped ones, in the same order.
    const std::vector<CKElement*> before = childrenOf(level);
    std::vector<CKRect> boxes;
    boxes.reserve(before.size());
    std::vector<XY> points;
    // (Room for a closed path of four segments a child: pages not reached
    // cost nothing.)
    points.reserve(5 * before.size() + 16);
    std::vector<size_t> firstPoint;
    firstPoint.reserve(before.size() + 1);
    for (CKElement* e : before) {
        boxes.push_back(e->getBBox());
        firstPoint.push_back(points.size());
        candidatePoints(e, t.get(), m_Options.pathsOnly, points);
    }
    firstPoint.push_back(points.size());
    CKContainmentGroups groups(level);
    const std::vector<CKElement*> children = childrenOf(level);
    std::vector<Entry> entries;
    entries.reserve(children.size());
    std::vector<std::pair<size_t, size_t>> spans;  // each entry's stretch of points
    spans.reserve(children.size());
    size_t k = 0;
    for (CKElement* e : children) {
        while (k < before.size() && before[k] != e)
            ++k;
        if (k < before.size()) {
            entries.push_back(Entry{e, boxes[k], {}, true});
            spans.emplace_back(firstPoint[k], firstPoint[k + 1]);
            ++k;
        } else {
            // (Not a child seen before the grouping: taken on its own.)
            const size_t from = points.size();
            candidatePoints(e, t.get(), m_Options.pathsOnly, points);
            entries.push_back(Entry{e, e->getBBox(), {}, true});
            spans.emplace_back(from, points.size());
        }
    }
    for (size_t i = 0; i < entries.size(); ++i)
        entries[i].points = PointSpan{points.data() + spans[i].first, points.data() + spans[i].second};
    auto emit = [&](CKElement* x) {
        if (CKGroupPtr group = groups.take(x))
            walk(group.get(), out, p, t.get());
        out.push_back(x);
    };
    // A level of a few entries (most groups of the containment) is
    // searched by its list: the same answers, without a grid to build.
    constexpr size_t SMALL_LEVEL = 8;
    EntryGrid grid(entries, m_Options.radius, m_Options.linearSearch || entries.size() <= SMALL_LEVEL);
    size_t remaining = entries.size();
    auto centreOf = [&](size_t i) {
        const CKRect& b = entries[i].box;
        if (asPath(entries[i].element) != nullptr)
            return CKPoint((b.left + b.right) / 2.0, (b.top + b.bottom) / 2.0);
        return CKPoint(b.left, b.top);
    };
    const double r = m_Options.radius;
    size_t seed = grid.nearest(p, SEED_LIMIT);
    if (seed != NONE) {
        CKPoint s = centreOf(seed);
        while (remaining > 0) {
            const CKRect square(s.x - r, s.y - r, s.x + r, s.y + r);
            std::vector<size_t> window = grid.meeting(square);
            if (window.empty()) {
                // A seed with an empty box meets no window: it follows
                // with the rest, so that the walk moves on.
                entries[seed].alive = false;
                entries[seed].skipped = true;
                window.clear();
                --remaining;
            }
            for (size_t i : window)
                entries[i].alive = false;
            remaining -= window.size();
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
            if (remaining == 0)
                break;
            seed = grid.nearest(s, SEED_LIMIT);
            if (seed == NONE)
                break;  // the rest follows in its previous order
            s = centreOf(seed);
        }
    }
    for (const Entry& entry : entries) {
        if (entry.alive || entry.skipped)
            emit(entry.element);
    }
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
    // The walk runs over a level of its own (the containment grouping
    // changes the level's list): the compound's paths themselves and copies
    // of its other elements. A path the walk turns comes back as a turned
    // copy; the paths it leaves as they are are copied afterwards. The
    // result is the ordering of a deep copy, without copying each turned
    // path twice.
    std::vector<CKElement*> members;
    std::vector<CKElement*> paths;  // sorted below, for the look-ups after the walk
    for (CKElement* e : childrenOf(m_pCompound)) {
        // (A copy of a path without segments drops its transformer: such a
        // path takes part as its copy.)
        auto* path = e->isElementType(CKElement::TYPE_PATH) ? dynamic_cast<CKPath*>(e) : nullptr;
        if (path != nullptr && path->getSegmentCount() > 0) {
            members.push_back(e);
            paths.push_back(e);
        } else if (CKElement* twin = e->duplicate()) {
            members.push_back(twin);
        }
    }
    std::sort(paths.begin(), paths.end());
    CKGroupPtr level = makeGroupOf(members);
    if (CKTransformer* own = m_pCompound->getTransformer())
        level->setTransformer(*own);
    CKObList replaced(10);
    std::vector<CKElement*> order;
    CKPoint p = start.startPoint();
    CKNearWalk(options, replaced).walk(level.get(), order, p, m_pTransformer);
    // The replaced paths are the compound's own: they stay with it.
    replaced.RemoveAll();
    for (CKElement*& e : order) {
        if (std::binary_search(paths.begin(), paths.end(), e))
            e = e->duplicate();
    }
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
