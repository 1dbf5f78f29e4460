// Output ordering and clean-up of compounds: sorting the children into the
// order in which they are cut, joining open paths whose ends meet, dropping
// paths that have shrunk to nothing and replacing arcs and splines by curves.
//
// The sort and the join are defined pair by pair over the whole child list;
// drawings hold many thousands of children, so both keep the defined results
// while avoiding the repeated pairwise scans: the sort compares boxes taken
// once, finds containers through a grid of cells over the boxes
// (containment.h), and walks nested groups with a stack of its own; the join
// finds partners through a hash of path ends.
#include "shapecore/model/compound.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <set>
#include <stdexcept>
#include <typeinfo>
#include <vector>

#include "platform/collections.h"
#include "shapecore/model/containment.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"

namespace {

// Neighbour ratio of the output order: a box near the last output one by
// this fraction of their sizes is taken as lying next to it.
constexpr double kNeighbourRatio = 0.2;

// ------------------------------------------------------------------ order

// The order decision once neither element contains the other: whether the
// element with box p (a neighbour of the last output box when np) goes
// before the one with box q. A neighbour goes first unless the other ends
// beside it on its left or above it; otherwise boxes on one row go from
// left to right (one spanning the other across goes after it), and rows
// from top to bottom.
bool boxOrderBefore(const CKRect& p, bool np, const CKRect& q, bool nq)
{
    if (np && !nq) {
        if ((q.bottom > p.top && q.bottom < p.bottom && q.left < p.left) ||
            (q.right > p.left && q.right < p.right && q.top < p.top))
            return false;
        return true;
    }
    if (nq && !np) {
        if ((p.bottom > q.top && p.bottom < q.bottom && p.left < q.left) ||
            (p.right > q.left && p.right < q.right && p.top < q.top))
            return true;
        return false;
    }
    if (q.top <= p.bottom && p.top <= q.bottom) {
        if (p.left < q.left && q.right < p.right)
            return false;
        if (p.left > q.left && p.right < q.right)
            return true;
        return p.left < q.left;
    }
    return p.top < q.top;
}

using Containment = CKContainment::Kind;

// A child with its box, taken once.
struct Entry {
    CKElement* element;
    CKRect box;
    Containment containment;
};

Entry makeEntry(CKElement* e)
{
    return Entry{e, e->getBBox(), CKContainment::kindOf(e)};
}

// Whether a contains b, as a's `contains` would answer.
bool entryContains(const Entry& a, const Entry& b)
{
    switch (a.containment) {
    case Containment::Box:
        return a.box.Contains(b.box);
    case Containment::Never:
        return false;
    case Containment::Ask:
        break;
    }
    return a.element->contains(b.element);
}

bool entryOrderBefore(const Entry& p, bool np, const Entry& q, bool nq)
{
    if (entryContains(p, q))
        return false;
    if (entryContains(q, p))
        return true;
    return boxOrderBefore(p.box, np, q.box, nq);
}

// The staircases of the order picker (below): a tree over list positions
// whose every range keeps the (top, left) points of its live entries that
// no other point of the range matches or beats in both, by rising top (and
// so falling left). A range's staircase answers exactly whether one of its
// entries meets a limit (top < above, or top <= within and left < leftOf):
// its first point has the smallest top, and the last point with a top up to
// a bound has the smallest left among all entries within that bound.
//
// A drawing of many children removes an entry at every pick and rebuilds
// the staircases above it, so they are laid out for the cache: the tree's
// leaves are buckets of kBucket positions (a bucket's staircase is made from
// its points, which lie side by side), each range keeps its first and last
// point and its count together, and the points of a range lie in one arena
// (kInline places each, the longer staircases apart).
class StairTree {
public:
    static constexpr size_t NONE = std::numeric_limits<size_t>::max();
    // Larger than any top: no point.
    static constexpr double kNone = std::numeric_limits<double>::infinity();

    struct Least {
        double top;
        double left;
    };

    // What a point needs to meet: top < above, or top <= within and
    // left < leftOf.
    struct Limit {
        double above;
        double within;
        double leftOf;
    };

    // points: one per position; a top of kNone for none.
    explicit StairTree(std::vector<Least> points) : m_point(std::move(points))
    {
        const size_t buckets = (m_point.size() + kBucket - 1) / kBucket;
        m_leaves = 1;
        while (m_leaves < buckets)
            m_leaves *= 2;
        m_point.resize(m_leaves * kBucket, Least{kNone, kNone});
        m_info.assign(2 * m_leaves, Info{});
        m_arena.assign(2 * m_leaves * kInline, Least{kNone, kNone});
        m_long.resize(m_leaves);
        for (size_t b = 0; b < m_leaves; ++b)
            rebuildBucket(b);
        for (size_t node = m_leaves - 1; node >= 1; --node)
            rebuild(node);
    }

    // The point at position i is gone; only the ranges whose staircase held
    // it change (one that did not had it dominated by a point that stays,
    // which dominates whatever it uncovers too).
    void remove(size_t i)
    {
        const Least gone = m_point[i];
        if (gone.top == kNone)
            return;
        m_point[i] = Least{kNone, kNone};
        size_t node = m_leaves + i / kBucket;
        if (!holds(node, gone))
            return;
        rebuildBucket(i / kBucket);
        for (node /= 2; node >= 1 && holds(node, gone); node /= 2)
            rebuild(node);
    }

    // The first position at or after `from` whose point meets the limit:
    // the rest of its bucket first, then the ranges to the right, climbing
    // only as far as needed, so that a candidate close after `from` is
    // found in few steps.
    size_t firstCandidate(size_t from, const Limit& limit) const
    {
        if (from >= m_point.size())
            return NONE;
        size_t bucket = from / kBucket;
        if (meets(m_leaves + bucket, limit)) {
            for (size_t i = from; i < (bucket + 1) * kBucket; ++i) {
                if (pointMeets(m_point[i], limit))
                    return i;
            }
        }
        size_t node = m_leaves + bucket;
        for (;;) {
            // The next range to the right: up while this one is a right
            // half, then over to the right half of the parent.
            while ((node & 1) != 0)
                node >>= 1;
            if (node == 0)
                return NONE;
            ++node;
            if (meets(node, limit))
                break;
        }
        while (node < m_leaves) {
            node *= 2;
            if (!meets(node, limit))
                ++node;
        }
        bucket = node - m_leaves;
        for (size_t i = bucket * kBucket; i < (bucket + 1) * kBucket; ++i) {
            if (pointMeets(m_point[i], limit))
                return i;
        }
        return NONE;  // not reached: the bucket's staircase has such a point
    }

private:
    static constexpr size_t kBucket = 16;
    static constexpr size_t kInline = 16;

    struct Info {
        Least front{kNone, kNone};
        Least back{kNone, kNone};
        size_t count = 0;
    };

    static bool pointMeets(const Least& p, const Limit& limit)
    {
        return p.top != kNone && (p.top < limit.above || (p.top <= limit.within && p.left < limit.leftOf));
    }

    const Least* points(size_t node) const
    {
        return m_info[node].count > kInline ? m_long[node].data() : m_arena.data() + node * kInline;
    }

    bool holds(size_t node, const Least& point) const
    {
        const Least* p = points(node);
        const Least* end = p + m_info[node].count;
        const Least* at = std::lower_bound(p, end, point.top, [](const Least& l, double t) { return l.top < t; });
        return at != end && at->top == point.top && at->left == point.left;
    }

    // The first k points at `made` (the node's own places, or m_scratch)
    // become the node's staircase.
    void store(size_t node, const Least* made, size_t k)
    {
        Info& info = m_info[node];
        Least* own = m_arena.data() + node * kInline;
        if (k > kInline)
            m_long[node].assign(made, made + k);
        else if (made != own)
            std::copy(made, made + k, own);
        info.count = k;
        if (k == 0) {
            info.front = info.back = Least{kNone, kNone};
        } else {
            info.front = made[0];
            info.back = made[k - 1];
        }
    }

    // Where a staircase of up to `most` points is made: the node's own
    // places when they are enough.
    Least* placeFor(size_t node, size_t most)
    {
        if (most <= kInline)
            return m_arena.data() + node * kInline;
        m_scratch.resize(most);
        return m_scratch.data();
    }

    void rebuildBucket(size_t bucket)
    {
        Least sorted[kBucket];
        size_t n = 0;
        for (size_t i = bucket * kBucket; i < (bucket + 1) * kBucket; ++i) {
            const Least& p = m_point[i];
            if (p.top == kNone)
                continue;
            size_t at = n++;
            while (at > 0 && (p.top < sorted[at - 1].top || (p.top == sorted[at - 1].top && p.left < sorted[at - 1].left))) {
                sorted[at] = sorted[at - 1];
                --at;
            }
            sorted[at] = p;
        }
        // By rising top (equal tops by rising left): the staircase keeps
        // each point left of all before it.
        const size_t node = m_leaves + bucket;
        Least* out = placeFor(node, n);
        size_t k = 0;
        double leastLeft = kNone;
        for (size_t i = 0; i < n; ++i) {
            if (sorted[i].left < leastLeft) {
                out[k++] = sorted[i];
                leastLeft = sorted[i].left;
            }
        }
        store(node, out, k);
    }

    // The staircase of a range from those of its halves, merged by rising
    // top.
    void rebuild(size_t node)
    {
        const Least* a = points(2 * node);
        const Least* b = points(2 * node + 1);
        const size_t na = m_info[2 * node].count;
        const size_t nb = m_info[2 * node + 1].count;
        Least* out = placeFor(node, na + nb);
        size_t i = 0, j = 0, k = 0;
        double leastLeft = kNone;
        while (i < na && j < nb) {
            const Least& p = (a[i].top < b[j].top || (a[i].top == b[j].top && a[i].left <= b[j].left)) ? a[i++] : b[j++];
            if (p.left < leastLeft) {
                out[k++] = p;
                leastLeft = p.left;
            }
        }
        for (; i < na; ++i) {
            if (a[i].left < leastLeft) {
                out[k++] = a[i];
                leastLeft = a[i].left;
            }
        }
        for (; j < nb; ++j) {
            if (b[j].left < leastLeft) {
                out[k++] = b[j];
                leastLeft = b[j].left;
            }
        }
        store(node, out, k);
    }

    bool meets(size_t node, const Limit& limit) const
    {
        // Most ranges are decided by their first and last point.
        const Info& e = m_info[node];
        if (e.count == 0)
            return false;
        if (e.front.top < limit.above)
            return true;
        if (e.front.top > limit.within || e.back.left >= limit.leftOf)
            return false;
        if (e.back.top <= limit.within || e.front.left < limit.leftOf)
            return true;
        // The last point with top <= within has the least left of those.
        const Least* p = points(node);
        const Least* beyond =
            std::upper_bound(p, p + e.count, limit.within, [](double w, const Least& l) { return w < l.top; });
        return beyond != p && std::prev(beyond)->left < limit.leftOf;
    }

    std::vector<Least> m_point;  // by position, kBucket per bucket
    size_t m_leaves = 1;         // buckets, a power of two
    std::vector<Info> m_info;    // the ranges, by heap number (1 the whole, m_leaves + b bucket b)
    std::vector<Least> m_arena;  // kInline places per range
    std::vector<std::vector<Least>> m_long;  // staircases longer than kInline, by heap number
    std::vector<Least> m_scratch;
};

// The entries of one level of the output sort, picked one by one. The entry
// that goes first is the first one left, replaced by each later one that
// goes before the current choice (entryOrderBefore, with the neighbours of
// the last box output); the picker finds that entry without comparing every
// entry at every pick.
//
// Once no entry of the level contains another (the level's grandchildren
// were pushed down, and no entry's containment has to be asked), an entry p
// that is not a neighbour of the last box can go before the current choice
// q only when p.top < q.top, or p.top <= q.bottom and p.left < q.right: every
// case of boxOrderBefore that puts p first needs one of the two. So the scan
// visits, in list order, only the entries that meet this (found through a
// tree of the smallest top and left per range of positions), the entries
// near the last box (a
// window that holds every possible neighbour, found through a tree of the
// boxes), and the entries whose box is not an ordinary one; the choice it
// ends with is the one a full scan ends with. Where these conditions do not
// hold (an entry to be asked, a last box that is not an ordinary one) a pick
// compares every remaining entry.
class OrderPicker {
public:
    static constexpr size_t NONE = std::numeric_limits<size_t>::max();

    explicit OrderPicker(const std::vector<Entry>& entries)
        : m_entries(entries), m_alive(entries.size(), 1), m_live(entries.size())
    {
        m_regular.resize(entries.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            m_regular[i] = ordinary(entries[i].box) ? 1 : 0;
            if (entries[i].containment == Containment::Ask)
                m_askAny = true;
            if (m_regular[i] == 0)
                m_irregular.insert(i);
        }
        std::vector<StairTree::Least> points(entries.size(), StairTree::Least{kExcluded, kExcluded});
        for (size_t i = 0; i < entries.size(); ++i) {
            if (m_regular[i] != 0)
                points[i] = StairTree::Least{entries[i].box.top, entries[i].box.left};
        }
        m_stairs = std::make_unique<StairTree>(std::move(points));
        // The tree is laid out on small records of the box centres (twice
        // over) first, then filled with the boxes.
        std::vector<Split> order;
        for (size_t i = 0; i < entries.size(); ++i) {
            if (m_regular[i] != 0) {
                const CKRect& b = entries[i].box;
                order.push_back(Split{b.left + b.right, b.top + b.bottom, i});
            }
        }
        splitBoxes(order, 0, order.size(), 0);
        m_boxes.reserve(order.size());
        for (const Split& split : order)
            m_boxes.push_back(BoxNode{split.index, entries[split.index].box, entries[split.index].box, 1});
        order = {};
        buildBoxes(0, m_boxes.size());
        m_slotOf.assign(entries.size(), NONE);
        for (size_t s = 0; s < m_boxes.size(); ++s)
            m_slotOf[m_boxes[s].index] = s;
    }

    size_t live() const { return m_live; }

    // The entry that goes first among the live ones (NONE when none is
    // left).
    size_t pick(const CKRect& lastBox)
    {
        while (m_first < m_alive.size() && m_alive[m_first] == 0)
            ++m_first;
        if (m_first >= m_alive.size())
            return NONE;
        if (m_askAny || !ordinary(lastBox))
            return pickEvery(lastBox);

        // Every entry that can be a neighbour of the last box lies in it
        // grown by the neighbour ratio of its size (with room for rounding).
        const double mx = kNeighbourRatio * lastBox.width() * (1.0 + 1e-6) +
                          1e-9 * (1.0 + std::fabs(lastBox.left) + std::fabs(lastBox.right));
        const double my = kNeighbourRatio * lastBox.height() * (1.0 + 1e-6) +
                          1e-9 * (1.0 + std::fabs(lastBox.top) + std::fabs(lastBox.bottom));
        m_near.clear();
        collectNear(0, m_boxes.size(), lastBox.left - mx, lastBox.right + mx, lastBox.top - my,
                    lastBox.bottom + my);
        std::sort(m_near.begin(), m_near.end());

        size_t best = m_first;
        bool bestNear = lastBox.isNeighbor(m_entries[best].box, kNeighbourRatio);
        Limit limit = limitOf(best);
        size_t at = best;
        auto nearAt = std::upper_bound(m_near.begin(), m_near.end(), at);
        for (;;) {
            while (nearAt != m_near.end() && *nearAt <= at)
                ++nearAt;
            size_t next = nearAt != m_near.end() ? *nearAt : NONE;
            const auto odd = m_irregular.upper_bound(at);
            if (odd != m_irregular.end())
                next = std::min(next, *odd);
            next = std::min(next, m_stairs->firstCandidate(at + 1, limit));
            if (next == NONE)
                break;
            at = next;
            const bool near = lastBox.isNeighbor(m_entries[at].box, kNeighbourRatio);
            if (entryOrderBefore(m_entries[at], near, m_entries[best], bestNear)) {
                best = at;
                bestNear = near;
                limit = limitOf(best);
            }
        }
        return best;
    }

    void remove(size_t i)
    {
        if (i >= m_alive.size() || m_alive[i] == 0)
            return;
        m_alive[i] = 0;
        --m_live;
        m_irregular.erase(i);
        if (m_regular[i] != 0) {
            m_stairs->remove(i);
            removeBox(0, m_boxes.size(), m_slotOf[i]);
        }
    }

private:
    // Larger than any top: the leaves of dead and irregular entries.
    static constexpr double kExcluded = std::numeric_limits<double>::infinity();

    struct BoxNode {
        size_t index;
        CKRect box;
        CKRect bounds;   // smallest left and top, largest right and bottom of the subtree
        size_t alive;    // live entries in the subtree
    };

    // Finite, and neither flipped nor empty the wrong way round.
    static bool ordinary(const CKRect& r)
    {
        return std::isfinite(r.left) && std::isfinite(r.top) && std::isfinite(r.right) && std::isfinite(r.bottom) &&
               r.left <= r.right && r.top <= r.bottom;
    }

    // What an ordinary entry p that is not a neighbour needs to go before
    // the choice: p.top < above, or p.top <= within and p.left < leftOf.
    using Limit = StairTree::Limit;

    // Every ordinary entry is looked at when the choice's box is not an
    // ordinary one.
    Limit limitOf(size_t i) const
    {
        if (m_regular[i] == 0)
            return Limit{kExcluded, -kExcluded, -kExcluded};
        const CKRect& q = m_entries[i].box;
        return Limit{q.top, q.bottom, q.right};
    }

    // The full scan over the live entries.
    size_t pickEvery(const CKRect& lastBox) const
    {
        size_t best = m_first;
        bool bestNear = lastBox.isNeighbor(m_entries[best].box, kNeighbourRatio);
        for (size_t i = best + 1; i < m_entries.size(); ++i) {
            if (m_alive[i] == 0)
                continue;
            const bool near = lastBox.isNeighbor(m_entries[i].box, kNeighbourRatio);
            if (entryOrderBefore(m_entries[i], near, m_entries[best], bestNear)) {
                best = i;
                bestNear = near;
            }
        }
        return best;
    }

    // A box's centre (doubled) and its entry.
    struct Split {
        double x;
        double y;
        size_t index;
    };

    // The subtree of [lo, hi) has its root at the middle; its halves lie
    // left and right of it, split by x and y in turn.
    static void splitBoxes(std::vector<Split>& order, size_t lo, size_t hi, int depth)
    {
        if (hi - lo < 2)
            return;
        const size_t mid = lo + (hi - lo) / 2;
        const bool byX = depth % 2 == 0;
        std::nth_element(order.begin() + static_cast<std::ptrdiff_t>(lo),
                         order.begin() + static_cast<std::ptrdiff_t>(mid),
                         order.begin() + static_cast<std::ptrdiff_t>(hi),
                         [byX](const Split& a, const Split& b) { return byX ? a.x < b.x : a.y < b.y; });
        splitBoxes(order, lo, mid, depth + 1);
        splitBoxes(order, mid + 1, hi, depth + 1);
    }

    // The bounds and live counts of the subtrees.
    void buildBoxes(size_t lo, size_t hi)
    {
        if (lo >= hi)
            return;
        const size_t mid = lo + (hi - lo) / 2;
        buildBoxes(lo, mid);
        buildBoxes(mid + 1, hi);
        BoxNode& node = m_boxes[mid];
        node.bounds = node.box;
        node.alive = 1;
        for (const auto& [a, b] : {std::pair<size_t, size_t>{lo, mid}, std::pair<size_t, size_t>{mid + 1, hi}}) {
            if (a >= b)
                continue;
            const BoxNode& child = m_boxes[a + (b - a) / 2];
            node.bounds.left = std::min(node.bounds.left, child.bounds.left);
            node.bounds.top = std::min(node.bounds.top, child.bounds.top);
            node.bounds.right = std::max(node.bounds.right, child.bounds.right);
            node.bounds.bottom = std::max(node.bounds.bottom, child.bounds.bottom);
            node.alive += child.alive;
        }
    }

    void removeBox(size_t lo, size_t hi, size_t slot)
    {
        while (lo < hi) {
            const size_t mid = lo + (hi - lo) / 2;
            --m_boxes[mid].alive;
            if (slot == mid)
                return;
            if (slot < mid)
                hi = mid;
            else
                lo = mid + 1;
        }
    }

    // The live entries whose boxes meet the window.
    void collectNear(size_t lo, size_t hi, double x0, double x1, double y0, double y1)
    {
        if (lo >= hi)
            return;
        const size_t mid = lo + (hi - lo) / 2;
        const BoxNode& node = m_boxes[mid];
        if (node.alive == 0 || node.bounds.left > x1 || node.bounds.right < x0 || node.bounds.top > y1 ||
            node.bounds.bottom < y0)
            return;
        if (m_alive[node.index] != 0 && node.box.left <= x1 && node.box.right >= x0 && node.box.top <= y1 &&
            node.box.bottom >= y0)
            m_near.push_back(node.index);
        collectNear(lo, mid, x0, x1, y0, y1);
        collectNear(mid + 1, hi, x0, x1, y0, y1);
    }

    const std::vector<Entry>& m_entries;
    std::vector<char> m_alive;
    std::vector<char> m_regular;
    size_t m_live;
    size_t m_first = 0;
    bool m_askAny = false;
    std::set<size_t> m_irregular;   // live entries whose box is not an ordinary one
    std::unique_ptr<StairTree> m_stairs; // the smallest top and left per range of positions
    std::vector<BoxNode> m_boxes;    // tree of the ordinary boxes
    std::vector<size_t> m_slotOf;    // node of each entry in m_boxes
    std::vector<size_t> m_near;
};

// ------------------------------------------------------------------- join

// Squared distances that decide how two open paths join.
enum class JoinCase { None, QEndToPStart, PEndToQStart, BothStarts, BothEnds };

JoinCase chooseJoin(const CKPoint& sp, const CKPoint& ep, const CKPoint& sq, const CKPoint& eq, double tolerance)
{
    const double d1 = sp.distanceSqr(eq);
    const double d2 = sq.distanceSqr(ep);
    const double d3 = sp.distanceSqr(sq);
    const double d4 = ep.distanceSqr(eq);
    JoinCase chosen = JoinCase::None;
    double best = 0.0;
    if (d1 < tolerance && d1 < 10.0 * tolerance) {
        chosen = JoinCase::QEndToPStart;
        best = d1;
    }
    const std::pair<double, JoinCase> later[] = {
        {d2, JoinCase::PEndToQStart}, {d3, JoinCase::BothStarts}, {d4, JoinCase::BothEnds}};
    for (const auto& [d, which] : later) {
        if (d < tolerance && (chosen == JoinCase::None || d < best)) {
            chosen = which;
            best = d;
        }
    }
    return chosen;
}

JoinCase chooseJoin(CKPath* p, CKPath* q, double tolerance)
{
    return chooseJoin(p->getStartPt(), p->getEndPt(), q->getStartPt(), q->getEndPt(), tolerance);
}

bool joinable(CKPath* p, CObject* candidate, CKPath*& q)
{
    q = dynamic_cast<CKPath*>(candidate);
    return q != nullptr && q != p && !q->isClosed() && q->getColorIndex() == p->getColorIndex();
}

// Joins p with q; answers the path that now stands in q's place (q itself
// or its replacement), or null when the join cannot be made (a segment that
// cannot run backwards), nothing being changed then. p, and q when it is
// replaced, are deleted.
CKPath* joinInto(CKPath* p, CKPath* q, JoinCase how)
{
    switch (how) {
    case JoinCase::QEndToPStart:
        q->mergeOpenPath(p);
        delete p;
        return q;
    case JoinCase::PEndToQStart:
        p->mergeOpenPath(q);
        delete q;
        return p;
    case JoinCase::BothStarts: {
        CKPath* reversed = p->getReversePath();
        if (reversed == nullptr)
            return nullptr;
        reversed->mergeOpenPath(q);
        delete p;
        delete q;
        return reversed;
    }
    case JoinCase::BothEnds: {
        std::unique_ptr<CKPath> reversed(p->getReversePath());
        if (reversed == nullptr)
            return nullptr;
        q->mergeOpenPath(reversed.get());
        delete p;
        return q;
    }
    case JoinCase::None:
        break;
    }
    return nullptr;
}

// The ends of the open paths still waiting in a list being merged, hashed
// by cells twice as wide as the join distance, so that the partners of an
// end lie in its cell or the eight around it. Each cell keeps the list
// indexes of its paths in increasing order, so the first partner in list
// order is found without looking at the others.
//
// The ends known when the merge starts (every open path of the list) are
// indexed at once in a fixed part: their cell keys and list indexes grouped
// by hash bucket in two arrays, by increasing index in each bucket, twelve
// bytes an end and four a bucket. An end leaves it by its path's mark
// alone; a bucket is compacted once a search passes over enough ends that
// left. Only the ends of joined paths, which change during the merge, go
// into the growing part:
//
// A drawing of many short paths has one or two ends in most cells, so the
// cells are made for few: a cell holds up to kInline indexes in place and
// moves them into an ordered set of its own when more come. The cells lie
// in one array found through an open-addressed table of their keys; a cell
// that empties stays (its key comes back whenever a joined path ends there
// again), so nothing is allocated per end.
class EndIndex {
public:
    // expectedEnds: about how many ends will be inserted one by one (the
    // table grows past it when needed).
    EndIndex(double tolerance, size_t expectedEnds)
    {
        if (!(tolerance > 0.0)) {
            m_mode = Mode::Off;  // no distance is below it: nothing joins
            return;
        }
        m_cell = 2.0 * std::sqrt(tolerance);
        if (!std::isfinite(m_cell))
            m_mode = Mode::OneCell;
        size_t capacity = 16;
        while (capacity < expectedEnds + expectedEnds / 2)
            capacity *= 2;
        m_table.assign(capacity, Slot{kEmpty, 0});
        m_cells.reserve(std::min(expectedEnds, capacity));
        sizeSeen();
    }

    bool enabled() const { return m_mode != Mode::Off; }

    // Indexes, in the fixed part, the ends of every path i with ends[i] set
    // (before any insert). Paths that do not fit its 32-bit indexes are
    // inserted one by one instead.
    void insertAll(const std::vector<std::pair<CKPoint, CKPoint>>& ends, const std::vector<char>& isIndexed)
    {
        if (m_mode == Mode::Off)
            return;
        const size_t paths = std::min(ends.size(), static_cast<size_t>(kEmpty));
        for (size_t i = paths; i < ends.size(); ++i) {
            if (isIndexed[i] != 0)
                insert(i, ends[i].first, ends[i].second);
        }
        size_t count = 0;
        for (size_t i = 0; i < paths; ++i) {
            if (isIndexed[i] != 0)
                count += 2;
        }
        if (count == 0 || count >= kEmpty)
            return;
        size_t buckets = 16;
        while (buckets < count)
            buckets *= 2;
        m_fixedMask = buckets - 1;
        m_fixedLive.assign(paths, 0);
        // A counting sort by bucket: the counts go to the slot after each
        // bucket, become its end, and the ends are then placed from the
        // highest index down, so that each bucket ends up by rising index
        // and its slot holds its first place.
        m_fixedStart.assign(buckets + 1, 0);
        auto eachEnd = [&](size_t i, auto&& use) {
            for (const CKPoint* p : {&ends[i].first, &ends[i].second}) {
                uint64_t key;
                if (cellKey(*p, 0, 0, key))
                    use(key);
            }
        };
        for (size_t i = 0; i < paths; ++i) {
            if (isIndexed[i] != 0)
                eachEnd(i, [&](uint64_t key) { ++m_fixedStart[(hashOf(key) & m_fixedMask) + 1]; });
        }
        for (size_t b = 1; b <= buckets; ++b)
            m_fixedStart[b] += m_fixedStart[b - 1];
        const uint32_t placed = m_fixedStart[buckets];
        // Most cells looked at hold no end: a bit per band of hashes (about
        // sixteen per end) answers for most of them without the buckets.
        size_t bits = 64;
        while (bits < 16 * static_cast<size_t>(placed) && bits < (size_t{1} << 26))
            bits *= 2;
        m_fixedSeen.assign(bits / 64, 0);
        m_fixedSeenShift = 64;
        for (size_t b = bits; b > 1; b /= 2)
            --m_fixedSeenShift;
        m_fixedKey.resize(placed);
        m_fixedIndex.resize(placed);
        for (size_t i = paths; i-- > 0;) {
            if (isIndexed[i] == 0)
                continue;
            m_fixedLive[i] = 1;
            // The second end first, so that the first stays ahead of it.
            uint64_t keys[2];
            int n = 0;
            eachEnd(i, [&](uint64_t key) { keys[n++] = key; });
            while (n-- > 0) {
                const uint32_t at = --m_fixedStart[(hashOf(keys[n]) & m_fixedMask) + 1];
                m_fixedKey[at] = keys[n];
                m_fixedIndex[at] = static_cast<uint32_t>(i);
                const uint64_t bit = static_cast<uint64_t>(hashOf(keys[n])) >> m_fixedSeenShift;
                m_fixedSeen[bit / 64] |= uint64_t{1} << (bit % 64);
            }
        }
        // Each slot b + 1 now holds bucket b's first place.
        for (size_t b = 0; b < buckets; ++b)
            m_fixedStart[b] = m_fixedStart[b + 1];
        m_fixedStart[buckets] = placed;
    }

    void insert(size_t index, const CKPoint& start, const CKPoint& end)
    {
        if (m_mode == Mode::Off)
            return;
        for (const CKPoint& p : {start, end}) {
            uint64_t key;
            if (cellKey(p, 0, 0, key))
                m_cells[cellOf(key)].insert(index);
        }
    }

    void erase(size_t index, const CKPoint& start, const CKPoint& end)
    {
        if (m_mode == Mode::Off)
            return;
        if (index < m_fixedLive.size() && m_fixedLive[index] != 0) {
            // Its ends are the ones indexed at the start.
            m_fixedLive[index] = 0;
            return;
        }
        for (const CKPoint& p : {start, end}) {
            uint64_t key;
            if (!cellKey(p, 0, 0, key))
                continue;
            const uint32_t cell = find(key);
            if (cell != kEmpty)
                m_cells[cell].erase(index);
        }
    }

    // Calls accept(index) for the indexes near either point in increasing
    // order per cell, until accept answers true; answers the smallest index
    // accepted, or NONE.
    template <class Accept>
    size_t first(const CKPoint& a, const CKPoint& b, Accept&& accept)
    {
        size_t best = NONE;
        if (m_mode == Mode::Off)
            return best;
        for (const CKPoint& p : {a, b}) {
            if (!std::isfinite(p.x) || !std::isfinite(p.y))
                continue;
            if (m_mode == Mode::OneCell) {
                lookIn(0, best, accept);
                return best;
            }
            int xLow, xHigh, yLow, yHigh;
            neighbours(p.x, xLow, xHigh);
            neighbours(p.y, yLow, yHigh);
            for (int dx = xLow; dx <= xHigh; ++dx) {
                for (int dy = yLow; dy <= yHigh; ++dy)
                    lookIn((coordinate(p.x, dx) << 32) | coordinate(p.y, dy), best, accept);
            }
        }
        return best;
    }

    static constexpr size_t NONE = std::numeric_limits<size_t>::max();

private:
    enum class Mode { Grid, OneCell, Off };
    static constexpr uint32_t kEmpty = std::numeric_limits<uint32_t>::max();
    static constexpr uint32_t kInline = 3;
    // A search that passes over more ends that left a bucket of the fixed
    // part than this compacts the bucket.
    static constexpr size_t kCompactAfter = 8;

    // The smallest accepted index below best among the ends of one cell.
    template <class Accept>
    void lookIn(uint64_t key, size_t& best, Accept& accept)
    {
        if (!m_cells.empty()) {
            const uint32_t cell = find(key);
            if (cell != kEmpty)
                m_cells[cell].firstAccepted(best, accept);
        }
        if (m_fixedIndex.empty())
            return;
        const size_t hash = hashOf(key);
        const uint64_t bit = static_cast<uint64_t>(hash) >> m_fixedSeenShift;
        if ((m_fixedSeen[bit / 64] & (uint64_t{1} << (bit % 64))) == 0)
            return;
        const size_t bucket = hash & m_fixedMask;
        const uint32_t end = m_fixedStart[bucket + 1];
        size_t gone = 0;
        for (uint32_t at = m_fixedStart[bucket]; at < end; ++at) {
            const uint32_t index = m_fixedIndex[at];
            if (index == kEmpty || index >= best)
                break;
            if (m_fixedKey[at] != key)
                continue;
            if (m_fixedLive[index] == 0) {
                ++gone;
                continue;
            }
            if (accept(index)) {
                best = index;
                break;
            }
        }
        if (gone > kCompactAfter)
            compact(bucket);
    }

    // Drops the ends that left a bucket of the fixed part, keeping the
    // order of the others; the freed places at its end hold kEmpty.
    void compact(size_t bucket)
    {
        const uint32_t end = m_fixedStart[bucket + 1];
        uint32_t to = m_fixedStart[bucket];
        for (uint32_t at = to; at < end; ++at) {
            const uint32_t index = m_fixedIndex[at];
            if (index == kEmpty)
                break;
            if (m_fixedLive[index] == 0)
                continue;
            m_fixedKey[to] = m_fixedKey[at];
            m_fixedIndex[to] = index;
            ++to;
        }
        for (; to < end; ++to)
            m_fixedIndex[to] = kEmpty;
    }

    // The indexes of one cell, in increasing order: in place while they are
    // few (and fit 32 bits), in the set once they are not.
    struct Cell {
        uint64_t key = 0;
        uint32_t count = 0;
        uint32_t items[kInline] = {0, 0, 0};
        std::unique_ptr<std::set<size_t>> many;

        void insert(size_t index)
        {
            if (many == nullptr && count < kInline && index < kEmpty) {
                uint32_t at = count;
                while (at > 0 && items[at - 1] > index) {
                    items[at] = items[at - 1];
                    --at;
                }
                items[at] = static_cast<uint32_t>(index);
                ++count;
                return;
            }
            if (many == nullptr) {
                many = std::make_unique<std::set<size_t>>(items, items + count);
                count = 0;
            }
            many->insert(index);
        }

        void erase(size_t index)
        {
            if (many != nullptr) {
                many->erase(index);
                return;
            }
            for (uint32_t i = 0; i < count; ++i) {
                if (items[i] == index) {
                    for (uint32_t k = i + 1; k < count; ++k)
                        items[k - 1] = items[k];
                    --count;
                    return;
                }
            }
        }

        template <class Accept>
        void firstAccepted(size_t& best, Accept& accept) const
        {
            if (many != nullptr) {
                for (size_t index : *many) {
                    if (index >= best)
                        break;
                    if (accept(index)) {
                        best = index;
                        break;
                    }
                }
                return;
            }
            for (uint32_t i = 0; i < count; ++i) {
                const size_t index = items[i];
                if (index >= best)
                    break;
                if (accept(index)) {
                    best = index;
                    break;
                }
            }
        }
    };

    static size_t hashOf(uint64_t key)
    {
        // The finaliser of splitmix64: every key bit reaches the low bits
        // the table uses, so the cells of a neighbourhood spread out.
        key ^= key >> 30;
        key *= 0xBF58476D1CE4E5B9ULL;
        key ^= key >> 27;
        key *= 0x94D049BB133111EBULL;
        key ^= key >> 31;
        return static_cast<size_t>(key);
    }

    // A slot of the table: its cell (kEmpty when free) and the high half
    // of the key's hash, compared before the cell's key is looked at.
    struct Slot {
        uint32_t cell;
        uint32_t tag;
    };

    static uint32_t tagOf(size_t hash) { return static_cast<uint32_t>(static_cast<uint64_t>(hash) >> 32); }

    // The cell of a key, kEmpty when it has none.
    uint32_t find(uint64_t key) const
    {
        const size_t hash = hashOf(key);
        // Most cells looked at around an end hold nothing: a bit per hash
        // band, small enough to stay in the cache, answers for most of them.
        const uint64_t bit = static_cast<uint64_t>(hash) >> m_seenShift;
        if ((m_seen[bit / 64] & (uint64_t{1} << (bit % 64))) == 0)
            return kEmpty;
        const size_t mask = m_table.size() - 1;
        const uint32_t tag = tagOf(hash);
        for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
            const Slot& s = m_table[slot];
            if (s.cell == kEmpty || (s.tag == tag && m_cells[s.cell].key == key))
                return s.cell;
        }
    }

    // The cell of a key, made when it has none.
    uint32_t cellOf(uint64_t key)
    {
        const size_t mask = m_table.size() - 1;
        const size_t hash = hashOf(key);
        const uint32_t tag = tagOf(hash);
        size_t slot = hash & mask;
        for (;; slot = (slot + 1) & mask) {
            const Slot& s = m_table[slot];
            if (s.cell == kEmpty)
                break;
            if (s.tag == tag && m_cells[s.cell].key == key)
                return s.cell;
        }
        if (m_cells.size() >= kEmpty - 1)
            throw std::length_error("EndIndex: too many cells");
        const auto made = static_cast<uint32_t>(m_cells.size());
        m_cells.emplace_back();
        m_cells.back().key = key;
        m_table[slot] = Slot{made, tag};
        const uint64_t bit = static_cast<uint64_t>(hash) >> m_seenShift;
        m_seen[bit / 64] |= uint64_t{1} << (bit % 64);
        // Kept at most half full, so that probe runs stay short.
        if (2 * m_cells.size() > m_table.size())
            grow();
        return made;
    }

    void grow()
    {
        m_table.assign(2 * m_table.size(), Slot{kEmpty, 0});
        const size_t mask = m_table.size() - 1;
        for (uint32_t cell = 0; cell < m_cells.size(); ++cell) {
            const size_t hash = hashOf(m_cells[cell].key);
            size_t slot = hash & mask;
            while (m_table[slot].cell != kEmpty)
                slot = (slot + 1) & mask;
            m_table[slot] = Slot{cell, tagOf(hash)};
        }
        sizeSeen();
    }

    // The bits of m_seen for the table's size (eight a slot, up to 2^26),
    // set for every cell there is.
    void sizeSeen()
    {
        size_t bits = 64;
        while (bits < 8 * m_table.size() && bits < (size_t{1} << 26))
            bits *= 2;
        if (bits / 64 == m_seen.size())
            return;
        m_seen.assign(bits / 64, 0);
        m_seenShift = 64;
        for (size_t b = bits; b > 1; b /= 2)
            --m_seenShift;
        for (const Cell& cell : m_cells) {
            const uint64_t bit = static_cast<uint64_t>(hashOf(cell.key)) >> m_seenShift;
            m_seen[bit / 64] |= uint64_t{1} << (bit % 64);
        }
    }

    // The cell steps along one axis where a point nearer than the join
    // distance (half a cell) to v can lie: the next cell on a side only when
    // v lies in the half of its cell towards it (with a margin far above
    // rounding), both sides far out where the cells are clamped.
    void neighbours(double v, int& low, int& high) const
    {
        constexpr double kMargin = 0.01;
        constexpr double kExact = 268435456.0;  // 2^28 cells
        const double c = v / m_cell;
        low = -1;
        high = 1;
        if (!(std::fabs(c) < kExact))
            return;
        const double f = c - std::floor(c);
        if (f >= 0.5 + kMargin)
            low = 0;
        if (f <= 0.5 - kMargin)
            high = 0;
    }

    // The key of the cell of p moved by (dx, dy) cells; false for a point
    // that is not finite (it is never near anything).
    bool cellKey(const CKPoint& p, int dx, int dy, uint64_t& key) const
    {
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return false;
        if (m_mode == Mode::OneCell) {
            key = 0;
            return true;
        }
        key = (coordinate(p.x, dx) << 32) | coordinate(p.y, dy);
        return true;
    }

    // Cell numbers are clamped to +-2^30: clamping keeps neighbouring
    // points in neighbouring (or the same) cells.
    uint64_t coordinate(double v, int offset) const
    {
        constexpr double kLimit = 1073741824.0;
        const double cell = std::clamp(std::floor(v / m_cell), -kLimit, kLimit);
        return static_cast<uint64_t>(static_cast<int64_t>(cell) + offset + (int64_t{1} << 31));
    }

    Mode m_mode = Mode::Grid;
    double m_cell = 0.0;
    std::vector<Slot> m_table;
    std::vector<uint64_t> m_seen;  // a bit for each band of hashes that has a cell
    int m_seenShift = 58;
    std::vector<Cell> m_cells;
    // The fixed part: bucket b holds places [m_fixedStart[b], m_fixedStart[b + 1]).
    size_t m_fixedMask = 0;
    std::vector<uint32_t> m_fixedStart;
    std::vector<uint64_t> m_fixedKey;
    std::vector<uint32_t> m_fixedIndex;
    std::vector<char> m_fixedLive;  // by list index: its ends in the fixed part still count
    std::vector<uint64_t> m_fixedSeen;  // a bit for each band of hashes that has an end there
    int m_fixedSeenShift = 58;
};

// Moves element into the group of its container (made when it has none),
// together with what was grouped inside element before.
void groupUnder(CMapPtrToPtr& groups, CKElement* container, CKElement* element)
{
    void* found = nullptr;
    CKCompound* group;
    if (groups.Lookup(container, found)) {
        group = static_cast<CKCompound*>(found);
    } else {
        group = new CKCompound();
        groups[container] = group;
    }
    if (groups.Lookup(element, found)) {
        // What lay inside the element now lies inside its container.
        CKCompound* own = static_cast<CKCompound*>(found);
        std::unique_ptr<CKObList> moved(own->removeAllChildElements());
        group->addChildElementsAfter(nullptr, moved.get());
        if (moved != nullptr)
            moved->RemoveAll();
        groups.RemoveKey(element);
        delete own;
    }
    group->addChildElement(element);
}

}  // namespace

// ------------------------------------------------------------------ sorting

bool CKCompound::isSortOrderBefore(CKElement* p, CKElement* q, CKPoint& /*lastPoint*/, CKRect& lastBox)
{
    if (p->contains(q))
        return false;
    if (q->contains(p))
        return true;
    const CKRect pb = p->getBBox();
    const CKRect qb = q->getBBox();
    return boxOrderBefore(pb, lastBox.isNeighbor(pb, kNeighbourRatio), qb, lastBox.isNeighbor(qb, kNeighbourRatio));
}

CKElement* CKCompound::sortRemoveElement(CKObList* list, CKPoint& lastPoint, CKRect& lastBox)
{
    if (list == nullptr)
        return nullptr;
    POSITION chosen = nullptr;
    CKElement* candidate = nullptr;
    for (POSITION pos = list->GetHeadPosition(); pos != nullptr;) {
        const POSITION here = pos;
        CKElement* e = static_cast<CKElement*>(list->GetNext(pos));
        if (e == nullptr)
            continue;
        if (candidate == nullptr || isSortOrderBefore(e, candidate, lastPoint, lastBox)) {
            candidate = e;
            chosen = here;
        }
    }
    if (chosen != nullptr)
        list->RemoveAt(chosen);
    return candidate;
}

bool CKCompound::pushDownIfGrandChild(CMapPtrToPtr& groups, POSITION position, CKElement* element)
{
    if (element == nullptr || m_pChildren == nullptr)
        return false;
    CKElement* container = nullptr;
    for (POSITION pos = m_pChildren->GetHeadPosition(); pos != nullptr;) {
        CKElement* q = static_cast<CKElement*>(m_pChildren->GetNext(pos));
        if (q != nullptr && q != element && q->contains(element)) {
            container = q;
            break;
        }
    }
    if (container == nullptr)
        return false;
    groupUnder(groups, container, element);
    m_pChildren->RemoveAt(position);
    return true;
}

void CKCompound::pushDownGrandChildren(CMapPtrToPtr& groups)
{
    if (m_pChildren == nullptr)
        return;
    // The grouping is worked out on the children's boxes first
    // (containment.h), then the list and the map (empty at the call) get
    // its result.
    std::vector<CKContainment::Entry> entries;
    std::vector<POSITION> positions;
    entries.reserve(static_cast<size_t>(m_pChildren->GetCount()));
    for (POSITION pos = m_pChildren->GetHeadPosition(); pos != nullptr;) {
        const POSITION here = pos;
        CKElement* e = static_cast<CKElement*>(m_pChildren->GetNext(pos));
        if (e == nullptr)
            continue;
        entries.push_back(CKContainment::entryOf(e));
        positions.push_back(here);
    }
    const CKContainment grouping(entries);
    if (!grouping.any())
        return;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (grouping.isGrouped(i))
            m_pChildren->RemoveAt(positions[i]);
        if (grouping.firstMember(i) == CKContainment::NONE)
            continue;
        auto* group = new CKCompound();
        for (size_t m = grouping.firstMember(i); m != CKContainment::NONE; m = grouping.nextMember(m))
            group->addChildElement(entries[m].element);
        groups[entries[i].element] = group;
    }
}

void CKCompound::sortOutputElements(CKObList* out, CKPoint& lastPoint, CKRect& lastBox)
{
    // Each level sorts one compound: this one, then the group of an element
    // that holds others, whose contents are output before the element
    // itself. Levels are kept on a stack of their own, as containment may
    // nest very deep.
    struct Level {
        CKCompound* compound;  // this compound, or a group owned by the level
        std::unique_ptr<CMapPtrToPtr> groups;
        // The entries stay where they are (the picker knows which are
        // left); held on the heap so the picker's view survives moves.
        std::unique_ptr<std::vector<Entry>> entries;
        std::unique_ptr<OrderPicker> picker;
        CKElement* pending = nullptr;  // output once its group is done
    };
    auto open = [](CKCompound* compound) {
        Level level{compound, std::make_unique<CMapPtrToPtr>(10), std::make_unique<std::vector<Entry>>(), nullptr,
                    nullptr};
        compound->pushDownGrandChildren(*level.groups);
        if (compound->m_pChildren != nullptr) {
            for (POSITION pos = compound->m_pChildren->GetHeadPosition(); pos != nullptr;) {
                if (CKElement* e = static_cast<CKElement*>(compound->m_pChildren->GetNext(pos)))
                    level.entries->push_back(makeEntry(e));
            }
            // The entries now hold the children; the list keeps only what
            // was null in it.
            for (POSITION pos = compound->m_pChildren->GetHeadPosition(); pos != nullptr;) {
                const POSITION here = pos;
                if (compound->m_pChildren->GetNext(pos) != nullptr)
                    compound->m_pChildren->RemoveAt(here);
            }
        }
        level.picker = std::make_unique<OrderPicker>(*level.entries);
        return level;
    };
    auto emit = [&](CKElement* e) {
        lastBox = e->getBBox();
        lastPoint = e->getEndPt();
        out->AddTail(e);
    };

    std::vector<Level> levels;
    levels.push_back(open(this));
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.pending != nullptr) {
            emit(level.pending);
            level.pending = nullptr;
        }
        if (level.picker->live() == 0) {
            level.groups->RemoveAll();
            if (level.compound != this)
                delete level.compound;
            levels.pop_back();
            continue;
        }
        const size_t first = level.picker->pick(lastBox);
        CKElement* e = (*level.entries)[first].element;
        level.picker->remove(first);
        void* group = nullptr;
        if (level.groups->Lookup(e, group)) {
            level.groups->RemoveKey(e);
            level.pending = e;
            Level inner = open(static_cast<CKCompound*>(group));
            levels.push_back(std::move(inner));
        } else {
            emit(e);
        }
    }
}

void CKCompound::sortChildElements()
{
    if (isEmpty())
        return;
    CKObList* out = new CKObList(10);
    CKPoint lastPoint(0.0, 0.0);
    CKRect lastBox(0.0, 0.0, 0.0, 0.0);
    sortOutputElements(out, lastPoint, lastBox);
    delete m_pChildren;
    m_pChildren = out;
    invalidateBBox();
}

// ------------------------------------------------------------------ joining

bool CKCompound::mergeOpenPath(CKPath* path, CKObList* list, double tolerance)
{
    if (path == nullptr || list == nullptr)
        return false;
    for (POSITION pos = list->GetHeadPosition(); pos != nullptr;) {
        const POSITION here = pos;
        CKPath* q = nullptr;
        if (!joinable(path, list->GetNext(pos), q))
            continue;
        const JoinCase how = chooseJoin(path, q, tolerance);
        if (how == JoinCase::None)
            continue;
        CKPath* joined = joinInto(path, q, how);
        if (joined == nullptr)
            continue;
        list->SetAt(here, joined);
        return true;
    }
    return false;
}

CKObList* CKCompound::mergeOpenElements(CKObList* list, double tolerance)
{
    if (list == nullptr || list->IsEmpty())
        return list;
    std::vector<CObject*> slots;
    slots.reserve(static_cast<size_t>(list->GetCount()));
    for (POSITION pos = list->GetHeadPosition(); pos != nullptr;)
        slots.push_back(list->GetNext(pos));
    // The list's nodes take the result at the end: freeing them here and
    // making as many again would hand a large drawing's nodes back to the
    // system and fault them in anew.

    // The ends of every open path waiting in the list, by list index (a
    // closed path never opens again, and never joins).
    // The ends and colour of each indexed path are kept beside the index:
    // an indexed path is open and stays as it was until it is unindexed, so
    // a candidate is judged on them without reading the path again.
    EndIndex ends(tolerance, 64);
    std::vector<std::pair<CKPoint, CKPoint>> indexed(slots.size());
    std::vector<int> indexedColor(slots.size(), 0);
    std::vector<char> isIndexed(slots.size(), 0);
    // Notes an open path's ends and colour; answers whether it is one.
    auto note = [&](size_t i) {
        CKPath* path = dynamic_cast<CKPath*>(slots[i]);
        if (path == nullptr || path->isClosed())
            return false;
        indexed[i] = {path->getStartPt(), path->getEndPt()};
        indexedColor[i] = path->getColorIndex();
        isIndexed[i] = 1;
        return true;
    };
    auto index = [&](size_t i) {
        if (note(i))
            ends.insert(i, indexed[i].first, indexed[i].second);
    };
    auto unindex = [&](size_t i) {
        if (isIndexed[i] != 0)
            ends.erase(i, indexed[i].first, indexed[i].second);
        isIndexed[i] = 0;
    };
    if (ends.enabled()) {
        for (size_t i = 0; i < slots.size(); ++i)
            note(i);
        ends.insertAll(indexed, isIndexed);
    }

    // The children kept, from the last to the first.
    std::vector<CObject*> kept;
    kept.reserve(slots.size());
    for (size_t i = slots.size(); i-- > 0;) {
        CObject* x = slots[i];
        if (ends.enabled())
            unindex(i);
        slots[i] = nullptr;
        CKPath* path = dynamic_cast<CKPath*>(x);
        if (path != nullptr && !path->isClosed()) {
            // The first open path of the same colour in list order that
            // meets one of its ends.
            const CKPoint start = path->getStartPt();
            const CKPoint end = path->getEndPt();
            // An indexed candidate is an open path: joinable when it is
            // another path of the same colour.
            const int color = path->getColorIndex();
            const size_t partner = ends.first(start, end, [&](size_t j) {
                return indexedColor[j] == color && slots[j] != x &&
                       chooseJoin(start, end, indexed[j].first, indexed[j].second, tolerance) != JoinCase::None;
            });
            if (partner != EndIndex::NONE) {
                CKPath* q = static_cast<CKPath*>(slots[partner]);
                unindex(partner);
                CKPath* joined = joinInto(path, q, chooseJoin(path, q, tolerance));
                if (joined != nullptr) {
                    slots[partner] = joined;
                    index(partner);
                    continue;
                }
                index(partner);
            }
        } else if (CKCompound* compound = dynamic_cast<CKCompound*>(x)) {
            compound->mergeOpenElements(tolerance);
        }
        kept.push_back(x);
    }
    while (static_cast<size_t>(list->GetCount()) > kept.size())
        list->RemoveTail();
    POSITION pos = list->GetHeadPosition();
    for (size_t k = kept.size(); k-- > 0;) {
        list->SetAt(pos, kept[k]);
        list->GetNext(pos);
    }
    return list;
}

void CKCompound::mergeOpenElements(double tolerance)
{
    if (isEmpty())
        return;
    m_pChildren = mergeOpenElements(m_pChildren, tolerance);
}

// ---------------------------------------------------------------- clean-up

void CKCompound::removeDegeneratedPath(double tolerance)
{
    if (isEmpty())
        return;
    // Taken out of the list where they stand, so the kept children keep
    // their order (the order of output); empty entries go as well.
    for (POSITION pos = m_pChildren->GetHeadPosition(); pos != nullptr;) {
        const POSITION at = pos;
        CObject* object = m_pChildren->GetNext(pos);
        if (object == nullptr) {
            m_pChildren->RemoveAt(at);
        } else if (object->IsKindOf(RUNTIME_CLASS(CKPath))) {
            auto* path = static_cast<CKPath*>(object);
            if (path->isDegenerated(tolerance)) {
                m_pChildren->RemoveAt(at);
                delete path;
            }
        } else if (object->IsKindOf(RUNTIME_CLASS(CKCompound))) {
            static_cast<CKCompound*>(object)->removeDegeneratedPath(tolerance);
        }
    }
    invalidateBBox();
}

void CKCompound::purify()
{
    if (m_pChildren == nullptr)
        return;
    bool changed = false;
    for (POSITION pos = m_pChildren->GetHeadPosition(); pos != nullptr;) {
        CKElement* child = static_cast<CKElement*>(m_pChildren->GetNext(pos));
        if (child == nullptr)
            continue;
        if (child->isElementType(TYPE_COMPOUND)) {
            if (CKCompound* compound = dynamic_cast<CKCompound*>(child)) {
                compound->purify();
                changed = true;
            }
        } else if (child->isElementType(TYPE_PATH)) {
            CKPath* path = dynamic_cast<CKPath*>(child);
            if (path != nullptr && path->hasSpecialSegments()) {
                path->toCurve();
                changed = true;
            }
        }
    }
    if (changed)
        invalidateBBox();
}
