// Containment grouping (see containment.h).
#include "shapecore/model/containment.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <typeinfo>

#include "shapecore/model/compound.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"

namespace {

constexpr size_t NONE = CKContainerSearch::NONE;

// A candidate's key (left, top, -right, -bottom) with its list index.
struct Keyed {
    double key[4];
    size_t index;
};

void keyOf(const CKRect& r, double* key)
{
    key[0] = r.left;
    key[1] = r.top;
    key[2] = -r.right;
    key[3] = -r.bottom;
}

bool hasNaN(const double* key)
{
    return std::isnan(key[0]) || std::isnan(key[1]) || std::isnan(key[2]) || std::isnan(key[3]);
}

bool dominates(const double* container, const double* key)
{
    return container[0] <= key[0] && container[1] <= key[1] && container[2] <= key[2] && container[3] <= key[3];
}

// The candidates without a coordinate that is not a number (those contain
// nothing), in list order, and a live flag per list index.
void keepNumbers(const std::vector<std::pair<size_t, CKRect>>& candidates, std::vector<Keyed>& out,
                 std::vector<char>& alive)
{
    out.reserve(candidates.size());
    size_t largest = 0;
    for (const auto& c : candidates) {
        Keyed k;
        keyOf(c.second, k.key);
        k.index = c.first;
        if (hasNaN(k.key))
            continue;
        out.push_back(k);
        largest = std::max(largest, c.first + 1);
    }
    alive.assign(largest, 0);
    for (const Keyed& k : out)
        alive[k.index] = 1;
}

// The first live candidate in list order, other than self, whose key is
// at most key; `first` passes over the dead candidates at the front once.
size_t scanFrom(const std::vector<Keyed>& all, const std::vector<char>& alive, size_t& first, const double* key,
                size_t self)
{
    while (first < all.size() && !alive[all[first].index])
        ++first;
    for (size_t i = first; i < all.size(); ++i) {
        const Keyed& c = all[i];
        if (c.index != self && alive[c.index] && dominates(c.key, key))
            return c.index;
    }
    return NONE;
}

} // namespace

class CKContainerSearch::Engine {
public:
    virtual ~Engine() = default;
    // key: the query box's key, without a coordinate that is not a number.
    virtual size_t first(const CKRect& box, const double* key, size_t self) = 0;
    virtual void remove(size_t listIndex) = 0;
    virtual Method method() const = 0;
};

namespace {

using Engine = CKContainerSearch::Engine;
using Method = CKContainerSearch::Method;

// The scan in list order (the definition). The dead candidates at the front
// are passed over once.
class ScanEngine final : public Engine {
public:
    explicit ScanEngine(const std::vector<std::pair<size_t, CKRect>>& candidates)
    {
        keepNumbers(candidates, m_all, m_alive);
    }
    size_t first(const CKRect&, const double* key, size_t self) override
    {
        return scanFrom(m_all, m_alive, m_first, key, self);
    }
    void remove(size_t listIndex) override
    {
        if (listIndex < m_alive.size())
            m_alive[listIndex] = 0;
    }
    Method method() const override { return Method::Scan; }

private:
    std::vector<Keyed> m_all;
    std::vector<char> m_alive;
    size_t m_first = 0;
};

// A k-d tree over the keys whose nodes know the smallest live list index
// below them: a search descends only where a node's smallest keys allow a
// container and its smallest live index beats the best found.
class TreeEngine final : public Engine {
public:
    explicit TreeEngine(const std::vector<std::pair<size_t, CKRect>>& candidates)
    {
        // The tree is laid out on the keys alone first, then the nodes are
        // made in that order.
        std::vector<Keyed> order;
        std::vector<char> unused;
        keepNumbers(candidates, order, unused);
        split(order, 0, order.size(), 0);
        m_nodes.resize(order.size());
        for (size_t i = 0; i < order.size(); ++i) {
            m_nodes[i].index = order[i].index;
            std::copy(order[i].key, order[i].key + 4, m_nodes[i].key);
        }
        order = {};
        build(0, m_nodes.size());
        size_t largest = 0;
        for (const Node& node : m_nodes)
            largest = std::max(largest, node.index + 1);
        m_slotOf.assign(largest, NONE);
        for (size_t i = 0; i < m_nodes.size(); ++i)
            m_slotOf[m_nodes[i].index] = i;
    }

    size_t first(const CKRect&, const double* key, size_t self) override
    {
        size_t best = NONE;
        search(0, m_nodes.size(), key, self, best);
        return best;
    }

    void remove(size_t listIndex) override
    {
        if (listIndex >= m_slotOf.size() || m_slotOf[listIndex] == NONE)
            return;
        const size_t slot = m_slotOf[listIndex];
        m_nodes[slot].alive = false;
        refresh(0, m_nodes.size(), slot);
    }
    Method method() const override { return Method::Tree; }

private:
    struct Node {
        size_t index = 0;
        double key[4] = {0, 0, 0, 0};
        double low[4] = {0, 0, 0, 0};  // smallest key of the subtree per coordinate
        size_t minLive = NONE;         // smallest live list index of the subtree
        bool alive = true;
    };

    // The subtree of [lo, hi) has its root at the middle; its halves lie
    // left and right of it, split on coordinate depth % 4.
    static void split(std::vector<Keyed>& order, size_t lo, size_t hi, int depth)
    {
        if (hi - lo < 2)
            return;
        const size_t mid = lo + (hi - lo) / 2;
        const int axis = depth % 4;
        std::nth_element(order.begin() + static_cast<std::ptrdiff_t>(lo),
                         order.begin() + static_cast<std::ptrdiff_t>(mid),
                         order.begin() + static_cast<std::ptrdiff_t>(hi),
                         [axis](const Keyed& a, const Keyed& b) { return a.key[axis] < b.key[axis]; });
        split(order, lo, mid, depth + 1);
        split(order, mid + 1, hi, depth + 1);
    }

    // The smallest keys and list index of the subtrees.
    void build(size_t lo, size_t hi)
    {
        if (lo >= hi)
            return;
        const size_t mid = lo + (hi - lo) / 2;
        build(lo, mid);
        build(mid + 1, hi);
        Node& node = m_nodes[mid];
        for (int k = 0; k < 4; ++k)
            node.low[k] = node.key[k];
        node.minLive = node.index;
        if (lo < mid)
            absorb(node, m_nodes[rootOf(lo, mid)]);
        if (mid + 1 < hi)
            absorb(node, m_nodes[rootOf(mid + 1, hi)]);
    }

    static size_t rootOf(size_t lo, size_t hi) { return lo + (hi - lo) / 2; }

    static void absorb(Node& node, const Node& child)
    {
        for (int k = 0; k < 4; ++k)
            node.low[k] = std::min(node.low[k], child.low[k]);
        node.minLive = std::min(node.minLive, child.minLive);
    }

    void refresh(size_t lo, size_t hi, size_t target)
    {
        const size_t mid = lo + (hi - lo) / 2;
        if (target < mid)
            refresh(lo, mid, target);
        else if (target > mid)
            refresh(mid + 1, hi, target);
        Node& node = m_nodes[mid];
        node.minLive = node.alive ? node.index : NONE;
        if (lo < mid)
            node.minLive = std::min(node.minLive, m_nodes[rootOf(lo, mid)].minLive);
        if (mid + 1 < hi)
            node.minLive = std::min(node.minLive, m_nodes[rootOf(mid + 1, hi)].minLive);
    }

    void search(size_t lo, size_t hi, const double* key, size_t self, size_t& best) const
    {
        if (lo >= hi)
            return;
        const size_t mid = lo + (hi - lo) / 2;
        const Node& node = m_nodes[mid];
        if (node.minLive >= best)
            return;
        for (int k = 0; k < 4; ++k) {
            if (!(node.low[k] <= key[k]))
                return;
        }
        if (node.alive && node.index != self && node.index < best && dominates(node.key, key))
            best = node.index;
        search(lo, mid, key, self, best);
        search(mid + 1, hi, key, self, best);
    }

    std::vector<Node> m_nodes;
    std::vector<size_t> m_slotOf;  // node of each list index, NONE when absent
};

// A grid of cells over the ordinary boxes (finite, not inverted). A box
// that contains an ordinary query box holds its left-top corner, so it is
// listed in the corner's cell; the boxes that span too many cells, and
// those of an infinite extent, are asked for every query. An inverted box
// holds no ordinary box, so it is asked only by queries that are no
// ordinary boxes themselves; those scan every candidate in list order.
// The lists keep rising list indexes, so the first live container in a
// list is the list's answer; the dead entries are squeezed out of a list
// once they make half of it.
class CellsEngine final : public Engine {
public:
    // A box listed in more cells than this is asked for every query.
    static constexpr size_t MAX_SPAN = 4096;
    // The cells hand over to the tree beyond this many such boxes, or when
    // the lists would hold more than about eight entries a box.
    static constexpr size_t MAX_WIDE = 32;

    explicit CellsEngine(const std::vector<std::pair<size_t, CKRect>>& candidates)
    {
        keepNumbers(candidates, m_all, m_alive);
        m_where.assign(m_alive.size(), NOWHERE);
        m_Position.assign(m_alive.size(), 0);
        for (size_t i = 0; i < m_all.size(); ++i)
            m_Position[m_all[i].index] = static_cast<uint32_t>(i);
        // The extent and a typical size of the ordinary boxes.
        CKRect extent(0, 0, 0, 0);
        std::vector<double> sides;
        sides.reserve(m_all.size());
        for (const Keyed& c : m_all) {
            if (!ordinary(c.key))
                continue;
            const CKRect box = boxOf(c.key);
            if (sides.empty())
                extent = box;
            else
                extent.unionRect(box);
            sides.push_back(std::max(box.width(), box.height()));
        }
        const size_t n = sides.size();
        if (n > 0) {
            std::nth_element(sides.begin(), sides.begin() + static_cast<std::ptrdiff_t>(n / 2), sides.end());
            const double w = extent.width(), h = extent.height();
            if (!std::isfinite(w) || !std::isfinite(h)) {
                // Finite boxes so far apart that their extent overflows:
                // no cell size fits them.
                m_pTree = std::make_unique<TreeEngine>(candidates);
                return;
            }
            const double most = 2.0 * static_cast<double>(n);
            // Cells of about a typical box, but no more than about two per box.
            m_dCell = std::max({sides[n / 2], std::sqrt(w * h / most), w / most, h / most});
            if (!(m_dCell > 0) || !std::isfinite(m_dCell))
                m_dCell = std::max(1.0, std::max(w, h));
            m_dX0 = extent.left;
            m_dY0 = extent.top;
            m_iNx = static_cast<size_t>(w / m_dCell) + 1;
            m_iNy = static_cast<size_t>(h / m_dCell) + 1;
        }
        // Count (each cell's count at the next cell's start), then fill the
        // cells (rising list indexes in each). The per-cell arrays are kept
        // small: they are made afresh for every grouping.
        m_Start.assign(m_iNx * m_iNy + 1, 0);
        size_t listed = 0;
        for (size_t i = 0; i < m_all.size(); ++i) {
            const Keyed& c = m_all[i];
            if (!valid(c.key))
                continue;  // holds no ordinary box
            Span s;
            if (!ordinary(c.key) || !spanOf(c.key, s) || s.cells() > MAX_SPAN) {
                m_wide.push_back(static_cast<uint32_t>(i));
                m_where[c.index] = WIDE;
                continue;
            }
            m_where[c.index] = IN_CELLS;
            for (size_t r = s.r0; r <= s.r1; ++r)
                for (size_t col = s.c0; col <= s.c1; ++col)
                    ++m_Start[r * m_iNx + col + 1];
            listed += s.cells();
        }
        if (m_wide.size() > MAX_WIDE || listed > 8 * m_all.size() + 4096 || listed >= UINT32_MAX ||
            m_all.size() >= UINT32_MAX) {
            m_pTree = std::make_unique<TreeEngine>(candidates);
            return;
        }
        for (size_t k = 0; k < m_iNx * m_iNy; ++k)
            m_Start[k + 1] += m_Start[k];
        m_Length.assign(m_iNx * m_iNy, 0);
        m_Dead.assign(m_iNx * m_iNy, 0);
        m_Cells.resize(listed);
        for (size_t i = 0; i < m_all.size(); ++i) {
            const Keyed& c = m_all[i];
            if (m_where[c.index] != IN_CELLS)
                continue;
            Span s;
            spanOf(c.key, s);
            for (size_t r = s.r0; r <= s.r1; ++r) {
                for (size_t col = s.c0; col <= s.c1; ++col) {
                    const size_t k = r * m_iNx + col;
                    m_Cells[m_Start[k] + m_Length[k]++] = static_cast<uint32_t>(i);
                }
            }
        }
    }

    size_t first(const CKRect& box, const double* key, size_t self) override
    {
        if (m_pTree)
            return m_pTree->first(box, key, self);
        if (!ordinary(key))
            return scanAll(key, self);
        size_t best = NONE;
        Span s;
        if (m_iNx > 0 && spanOf(key, s)) {
            const double x = key[0], y = key[1];
            if (x >= m_dX0 && y >= m_dY0) {
                const size_t k = s.r0 * m_iNx + s.c0;
                const uint32_t* list = m_Cells.data() + m_Start[k];
                for (size_t j = 0, n = m_Length[k]; j < n; ++j) {
                    const Keyed& c = m_all[list[j]];
                    if (c.index != self && m_alive[c.index] && dominates(c.key, key)) {
                        best = c.index;
                        break;
                    }
                }
            }
        }
        for (uint32_t i : m_wide) {
            const Keyed& c = m_all[i];
            if (c.index >= best)
                break;
            if (c.index != self && m_alive[c.index] && dominates(c.key, key)) {
                best = c.index;
                break;
            }
        }
        return best;
    }

    void remove(size_t listIndex) override
    {
        if (m_pTree) {
            m_pTree->remove(listIndex);
            return;
        }
        if (listIndex >= m_alive.size() || !m_alive[listIndex])
            return;
        m_alive[listIndex] = 0;
        if (m_where[listIndex] == WIDE) {
            if (++m_iWideDead * 2 > m_wide.size())
                squeeze(m_wide);
            return;
        }
        if (m_where[listIndex] != IN_CELLS)
            return;
        // The candidate's key gives its cells again.
        Span s;
        spanOf(m_all[m_Position[listIndex]].key, s);
        for (size_t r = s.r0; r <= s.r1; ++r) {
            for (size_t col = s.c0; col <= s.c1; ++col) {
                const size_t k = r * m_iNx + col;
                if (++m_Dead[k] > 4 && size_t{m_Dead[k]} * 2 > m_Length[k])
                    squeezeCell(k);
            }
        }
    }

    Method method() const override { return m_pTree ? Method::Tree : Method::Cells; }

private:
    enum Where : unsigned char { NOWHERE, IN_CELLS, WIDE };
    struct Span {
        size_t c0 = 0, c1 = 0, r0 = 0, r1 = 0;
        size_t cells() const { return (c1 - c0 + 1) * (r1 - r0 + 1); }
    };

    static bool valid(const double* key) { return key[0] <= -key[2] && key[1] <= -key[3]; }
    static bool ordinary(const double* key)
    {
        return valid(key) && std::isfinite(key[0]) && std::isfinite(key[1]) && std::isfinite(key[2]) &&
               std::isfinite(key[3]);
    }
    static CKRect boxOf(const double* key) { return CKRect(key[0], key[1], -key[2], -key[3]); }

    // The cells an ordinary box covers, clamped to the grid; false when the
    // box lies wholly outside it.
    bool spanOf(const double* key, Span& s) const
    {
        if (m_iNx == 0)
            return false;
        const double left = key[0], top = key[1], right = -key[2], bottom = -key[3];
        if (right < m_dX0 || bottom < m_dY0)
            return false;
        s.c0 = cellOf(left, m_dX0, m_iNx);
        s.c1 = cellOf(right, m_dX0, m_iNx);
        s.r0 = cellOf(top, m_dY0, m_iNy);
        s.r1 = cellOf(bottom, m_dY0, m_iNy);
        return true;
    }
    size_t cellOf(double v, double origin, size_t count) const
    {
        const double c = std::floor((v - origin) / m_dCell);
        if (!(c > 0))
            return 0;
        return c >= static_cast<double>(count - 1) ? count - 1 : static_cast<size_t>(c);
    }

    size_t scanAll(const double* key, size_t self) { return scanFrom(m_all, m_alive, m_iFirst, key, self); }

    void squeeze(std::vector<uint32_t>& list)
    {
        list.erase(std::remove_if(list.begin(), list.end(), [this](uint32_t i) { return !m_alive[m_all[i].index]; }),
                   list.end());
        m_iWideDead = 0;
    }
    void squeezeCell(size_t k)
    {
        uint32_t* list = m_Cells.data() + m_Start[k];
        size_t kept = 0;
        for (size_t j = 0; j < m_Length[k]; ++j) {
            if (m_alive[m_all[list[j]].index])
                list[kept++] = list[j];
        }
        m_Length[k] = static_cast<uint32_t>(kept);
        m_Dead[k] = 0;
    }

    std::vector<Keyed> m_all;
    std::vector<char> m_alive;       // by list index
    std::vector<unsigned char> m_where;  // by list index
    std::vector<uint32_t> m_Position;    // by list index: the place in m_all
    double m_dCell = 1.0, m_dX0 = 0.0, m_dY0 = 0.0;
    size_t m_iNx = 0, m_iNy = 0;
    std::vector<uint32_t> m_Start;   // each cell's stretch of m_Cells
    std::vector<uint32_t> m_Length;  // its live part, after squeezing
    std::vector<uint32_t> m_Dead;    // dead entries in that part
    std::vector<uint32_t> m_Cells;   // positions in m_all
    std::vector<uint32_t> m_wide;    // positions in m_all
    size_t m_iWideDead = 0;
    size_t m_iFirst = 0;
    std::unique_ptr<TreeEngine> m_pTree;
};

} // namespace

CKContainerSearch::CKContainerSearch(const std::vector<std::pair<size_t, CKRect>>& candidates, Method method)
{
    switch (method) {
    case Method::Scan:
        m_pEngine = std::make_unique<ScanEngine>(candidates);
        break;
    case Method::Tree:
        m_pEngine = std::make_unique<TreeEngine>(candidates);
        break;
    case Method::Cells:
        m_pEngine = std::make_unique<CellsEngine>(candidates);
        break;
    }
}

CKContainerSearch::~CKContainerSearch() = default;

size_t CKContainerSearch::firstContainer(const CKRect& box, size_t self)
{
    double key[4];
    keyOf(box, key);
    if (hasNaN(key))
        return NONE;
    return m_pEngine->first(box, key, self);
}

void CKContainerSearch::remove(size_t listIndex)
{
    m_pEngine->remove(listIndex);
}

CKContainerSearch::Method CKContainerSearch::method() const
{
    return m_pEngine->method();
}

// ------------------------------------------------------------- grouping

CKContainment::Kind CKContainment::kindOf(CKElement* e)
{
    const std::type_info& type = typeid(*e);
    if (type == typeid(CKPath) || type == typeid(CKMark))
        return Kind::Box;
    if (type == typeid(CKCompound) || type == typeid(CKRootCompound))
        return Kind::Never;
    return Kind::Ask;
}

CKContainment::Entry CKContainment::entryOf(CKElement* e)
{
    return Entry{e, e->getBBox(), kindOf(e)};
}

CKContainment::CKContainment(const std::vector<Entry>& entries)
{
    // Below this many entries the scan is quickest.
    constexpr size_t SMALL = 24;
    run(entries, entries.size() <= SMALL ? CKContainerSearch::Method::Scan : CKContainerSearch::Method::Cells);
}

CKContainment::CKContainment(const std::vector<Entry>& entries, CKContainerSearch::Method method)
{
    run(entries, method);
}

void CKContainment::run(const std::vector<Entry>& entries, CKContainerSearch::Method method)
{
    const size_t n = entries.size();
    m_Head.assign(n, NONE);
    m_Tail.assign(n, NONE);
    m_Next.assign(n, NONE);
    m_Grouped.assign(n, 0);
    std::vector<std::pair<size_t, CKRect>> boxed;
    boxed.reserve(n);
    std::vector<size_t> asked;
    for (size_t i = 0; i < n; ++i) {
        if (entries[i].kind == Kind::Box)
            boxed.emplace_back(i, entries[i].box);
        else if (entries[i].kind == Kind::Ask)
            asked.push_back(i);
    }
    CKContainerSearch search(boxed, method);
    boxed = {};
    for (size_t r = 0; r < n; ++r) {
        size_t container = search.firstContainer(entries[r].box, r);
        for (size_t q : asked) {
            if (q >= container)
                break;
            if (q != r && m_Grouped[q] == 0 && entries[q].element->contains(entries[r].element)) {
                container = q;
                break;
            }
        }
        if (container == NONE)
            continue;
        // What lay inside r now lies inside its container, before r.
        auto append = [this, container](size_t head, size_t tail) {
            if (m_Head[container] == NONE)
                m_Head[container] = head;
            else
                m_Next[m_Tail[container]] = head;
            m_Tail[container] = tail;
        };
        if (m_Head[r] != NONE) {
            append(m_Head[r], m_Tail[r]);
            m_Head[r] = m_Tail[r] = NONE;
        }
        append(r, r);
        m_Grouped[r] = 1;
        m_bAny = true;
        search.remove(r);
    }
}
