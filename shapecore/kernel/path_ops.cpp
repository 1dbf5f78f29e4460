#include "shapecore/kernel/path_ops.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "shapecore/kernel/evaluate.h"
#include "shapecore/kernel/intersect_bezier.h"
#include "shapecore/kernel/memory_manager.h"

namespace {

inline double dist2(const GeoPathPoint& a, const GeoPathPoint& b)
{
    const double dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// "Within 5e-9" of a point: the snapping distance of places.
constexpr double kSnap2 = 5e-9 * 5e-9;
// Places this close to a segment end count as at the end.
constexpr double kEndParam = 0.0001;

inline bool hasArrays(const GeoPath* p)
{
    return p != nullptr && p->pointCount > 0 && p->segmentCount > 0 && p->points != nullptr && p->codes != nullptr;
}

inline bool isSeparated(const GeoPath* p) { return p->codes[0] >= GEO_CODE_LINE_START; }

// The codes that may stand at a segment start.
inline bool isStartCode(GeoCode c)
{
    return c == GEO_CODE_START || c == GEO_CODE_LINE_END || c == GEO_CODE_BEZIER_END || c == GEO_CODE_ARC_END ||
           c == GEO_CODE_LINE_START || c == GEO_CODE_BEZIER_START || c == GEO_CODE_ARC_START;
}

// Checks that `position` is a segment start of the path and yields the next
// start and the code after it. GEO_BAD_ARG for a position outside the
// segment starts, GEO_BAD_CODE when the codes there cannot be walked.
GeoStatus segmentAt(const GeoPath* path, int32_t position, int32_t& next, GeoCode& nextCode)
{
    if (position < 0 || position >= path->pointCount - 1 || !isStartCode(path->codes[position]))
        return GEO_BAD_ARG;
    return geoNextSegmentStart(path, position, next, nextCode);
}

// Number of points of the segment whose code after the start is nc.
inline int32_t segmentPoints(GeoCode nc)
{
    return (nc >= 0 && nc < GEO_CODE_COUNT) ? geoSegmentPointsTable[nc] : 0;
}

// The point kind a point path of the segment should have: 1 line, 3 Bezier, 4 arc.
inline int kindOf(GeoCode nc)
{
    switch (nc) {
    case GEO_CODE_LINE_END: return 1;
    case GEO_CODE_BEZIER_CONTROL: return 3;
    case GEO_CODE_ARC_MID: return 4;
    default: return 0;
    }
}

inline bool boxesApart(const GeoPathPoint& minA, const GeoPathPoint& maxA, const GeoPathPoint& minB,
                       const GeoPathPoint& maxB, double margin)
{
    return minA.x > maxB.x + margin || minB.x > maxA.x + margin || minA.y > maxB.y + margin ||
           minB.y > maxA.y + margin;
}

inline double clampUnit(double t) { return t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t); }
inline bool inParamWindow(double t) { return t >= -0.0001 && t <= 1.0001; }

// ---------------------------------------------------------------------------
// The intersections of one segment pair

constexpr int32_t kPairRoom = GEO_BEZIER_MAX_HITS;

struct PairHits {
    int32_t count = 0;
    GeoHitKind kind = GEO_HIT_NONE;
    GeoPathPoint points[kPairRoom];
    double tA[kPairRoom];
    double tB[kPairRoom];
    bool curveOrArcPair = false; // a curve-curve or arc-arc pair (their kinds 2 and 3 add nothing)
};

GeoStatus pairIntersect(const GeoPathPoint* sa, GeoCode ca, const GeoPathPoint* sb, GeoCode cb, PairHits& h)
{
    h.count = 0;
    h.kind = GEO_HIT_NONE;
    h.curveOrArcPair = false;
    constexpr double tol = GEO_PATH_HIT_TOLERANCE;
    auto isKnown = [](GeoCode c) {
        return c == GEO_CODE_LINE_END || c == GEO_CODE_BEZIER_CONTROL || c == GEO_CODE_ARC_MID;
    };
    if (!isKnown(ca) || !isKnown(cb))
        return GEO_BAD_CODE;
    if (ca == GEO_CODE_LINE_END && cb == GEO_CODE_LINE_END) {
        // Most candidate pairs of two long contours miss each other with B
        // wholly on one side of A's line. The segment test answers "no hit"
        // for both of B's ends beyond 2 tol |A| (|A| in the 1-norm) on one
        // side, when neither segment is shorter than tol; the pairs beyond
        // twice that are answered here, so that rounding cannot make the two
        // disagree.
        const double ax = sa[1].x - sa[0].x, ay = sa[1].y - sa[0].y;
        const double la = std::fabs(ax) + std::fabs(ay);
        const double lb = std::fabs(sb[1].x - sb[0].x) + std::fabs(sb[1].y - sb[0].y);
        if (la > tol && lb > tol) {
            const double margin = 4.0 * tol * la;
            const double c0 = ax * (sb[0].y - sa[0].y) - ay * (sb[0].x - sa[0].x);
            const double c1 = ax * (sb[1].y - sa[0].y) - ay * (sb[1].x - sa[0].x);
            if ((c0 > margin && c1 > margin) || (c0 < -margin && c1 < -margin))
                return GEO_OK;
        }
        GeoXY xy[2];
        const GeoStatus st = geoSegmentSegmentIntersect(GeoXY{sa[0].x, sa[0].y}, GeoXY{sa[1].x, sa[1].y},
                                                        GeoXY{sb[0].x, sb[0].y}, GeoXY{sb[1].x, sb[1].y}, 0.0, 1.0,
                                                        0.0, 1.0, tol, h.kind, h.count, xy, h.tA, h.tB);
        for (int32_t i = 0; i < h.count; ++i)
            h.points[i] = GeoPathPoint{xy[i].y, xy[i].x};
        return st;
    }
    if (ca == GEO_CODE_LINE_END && cb == GEO_CODE_BEZIER_CONTROL)
        return geoBezierLineIntersect(sb, sa[0], sa[1], tol, h.count, h.kind, h.points, h.tB, h.tA, kPairRoom);
    if (ca == GEO_CODE_BEZIER_CONTROL && cb == GEO_CODE_LINE_END)
        return geoBezierLineIntersect(sa, sb[0], sb[1], tol, h.count, h.kind, h.points, h.tA, h.tB, kPairRoom);
    if (ca == GEO_CODE_BEZIER_CONTROL && cb == GEO_CODE_BEZIER_CONTROL) {
        double c1[8], c2[8];
        geoBezierToXY(sa, c1);
        geoBezierToXY(sb, c2);
        GeoXY xy[kPairRoom];
        h.curveOrArcPair = true;
        const GeoStatus st = geoBezierBezierIntersectBoxed(c1, c2, tol, h.count, h.kind, h.tA, h.tB, xy);
        for (int32_t i = 0; i < h.count; ++i)
            h.points[i] = GeoPathPoint{xy[i].y, xy[i].x};
        return st;
    }
    if (ca == GEO_CODE_LINE_END && cb == GEO_CODE_ARC_MID) {
        int flag = 0;
        const GeoStatus st = geoLineArcIntersect(sa[0], sa[1], sb, h.count, flag, h.points, h.tA, h.tB);
        h.kind = h.count > 0 ? GEO_HIT_POINTS : GEO_HIT_NONE;
        return st;
    }
    if (ca == GEO_CODE_ARC_MID && cb == GEO_CODE_LINE_END) {
        int flag = 0;
        const GeoStatus st = geoLineArcIntersect(sb[0], sb[1], sa, h.count, flag, h.points, h.tB, h.tA);
        h.kind = h.count > 0 ? GEO_HIT_POINTS : GEO_HIT_NONE;
        return st;
    }
    if (ca == GEO_CODE_ARC_MID && cb == GEO_CODE_ARC_MID) {
        h.curveOrArcPair = true;
        return geoArcArcIntersect(sa, sb, h.count, h.kind, h.points, h.tA, h.tB);
    }
    return GEO_BAD_CODE; // a Bezier against an arc
}

// Walks the segments of a path: position of each start, the code after it
// and its index. Checks the walk against the segment count and the boxes.
struct SegmentWalk {
    const GeoPath* path;
    int32_t position = 0;
    int32_t index = 0;
    int32_t next = 0;
    GeoCode nextCode = 0;

    explicit SegmentWalk(const GeoPath* p) : path(p) {}
    bool atEnd() const { return position >= path->pointCount - 1; }
    // Reads the segment at the current position.
    GeoStatus load()
    {
        if (path->codes == nullptr)
            return GEO_BAD_ARG;
        const GeoStatus st = geoStepFrom(path, position, next, nextCode);
        if (geoFailed(st))
            return st;
        if (index >= path->segmentCount)
            return GEO_BAD_ARG; // more segments than the record has boxes for
        return GEO_OK;
    }
    void advance()
    {
        position = next;
        ++index;
    }
};

// Segments of the inner path scanned one by one below this count; the box
// index serves larger paths.
constexpr int32_t kIndexThreshold = 16;

bool pathHasBoxes(const GeoPath* p) { return p->segmentMins != nullptr && p->segmentMaxes != nullptr; }

// Scans the segment pairs of a and b whose boxes meet, in a's order and then
// b's, and hands each pair's result to `visit`, which answers GEO_OK to go
// on, a positive value to stop, or a negative status to fail.
// A path of fewer than 1/kSmallShare of the other's segments is compared with
// the other's segments near its box instead of with an index of the other
// path (building that index for every small path would cost n log n each
// time), as long as no more than kMaxNear segments lie near its box.
constexpr int32_t kSmallShare = 8;
constexpr int32_t kMaxNear = 256;

// Appends a value to a list of indices; false when memory runs out.
bool pushIndex(GeoIndexList& list, int32_t value)
{
    if (list.count == list.capacity) {
        const int64_t capacity = list.capacity == 0 ? 64 : static_cast<int64_t>(list.capacity) * 2;
        if (capacity > INT32_MAX)
            return false;
        int32_t* grown = list.items == nullptr ? geoAllocArrayUnzeroed<int32_t>(capacity)
                                               : geoReallocArrayUnzeroed(list.items, capacity);
        if (grown == nullptr)
            return false;
        list.items = grown;
        list.capacity = static_cast<int32_t>(capacity);
    }
    list.items[list.count++] = value;
    return true;
}

// The segments of b (indices and start positions, in b's order) whose boxes
// lie within the margin of the box of all of a's segments. `fits` is false
// when there are more than kMaxNear of them (the lists are then partial).
// The box of all of a's segments.
GeoStatus segmentsBox(const GeoPath* a, GeoPathPoint& lo, GeoPathPoint& hi)
{
    lo = GeoPathPoint{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
    hi = GeoPathPoint{-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    for (SegmentWalk wa(a); !wa.atEnd(); wa.advance()) {
        const GeoStatus st = wa.load();
        if (geoFailed(st))
            return st;
        const GeoPathPoint& mn = a->segmentMins[wa.index];
        const GeoPathPoint& mx = a->segmentMaxes[wa.index];
        lo = GeoPathPoint{std::min(lo.y, mn.y), std::min(lo.x, mn.x)};
        hi = GeoPathPoint{std::max(hi.y, mx.y), std::max(hi.x, mx.x)};
    }
    return GEO_OK;
}

GeoStatus segmentsNearPath(const GeoPath* a, const GeoPath* b, GeoIndexList& indices, GeoIndexList& positions,
                           bool& fits)
{
    fits = false;
    GeoPathPoint lo, hi;
    const GeoStatus boxed = segmentsBox(a, lo, hi);
    if (geoFailed(boxed))
        return boxed;
    for (SegmentWalk wb(b); !wb.atEnd(); wb.advance()) {
        const GeoStatus st = wb.load();
        if (geoFailed(st))
            return st;
        if (boxesApart(lo, hi, b->segmentMins[wb.index], b->segmentMaxes[wb.index], GEO_BOX_MARGIN))
            continue;
        if (indices.count == kMaxNear)
            return GEO_OK;
        if (!pushIndex(indices, wb.index) || !pushIndex(positions, wb.position))
            return GEO_NO_MEMORY;
    }
    fits = true;
    return GEO_OK;
}

// The segments of b near a as segmentsNearPath finds them, from b's index.
GeoStatus segmentsNearPathIndexed(const GeoPath* a, const GeoPath* b, const GeoSegmentIndex& bIndex,
                                  GeoIndexList& indices, GeoIndexList& positions, bool& fits)
{
    fits = false;
    GeoPathPoint lo, hi;
    GeoStatus st = segmentsBox(a, lo, hi);
    if (geoFailed(st))
        return st;
    st = geoQuerySegmentIndex(bIndex, b, lo, hi, GEO_BOX_MARGIN, indices);
    if (geoFailed(st) || indices.count > kMaxNear)
        return st;
    for (int32_t i = 0; i < indices.count; ++i)
        if (!pushIndex(positions, bIndex.positions[indices.items[i]]))
            return GEO_NO_MEMORY;
    fits = true;
    return GEO_OK;
}

// The segments of a path of at most kIndexThreshold segments, walked once:
// their indices, start positions and the codes after the starts, the box
// around them (boxed: every box a number), and the status where the walk
// failed (GEO_OK when it reached the end).
struct SmallWalk {
    int32_t indices[kIndexThreshold];
    int32_t positions[kIndexThreshold];
    GeoCode nextCodes[kIndexThreshold];
    int32_t count = 0;
    GeoStatus status = GEO_OK;
    GeoPathPoint lo, hi;
    bool boxed = true;

    void walk(const GeoPath* path)
    {
        lo = GeoPathPoint{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
        hi = GeoPathPoint{-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
        for (SegmentWalk w(path); !w.atEnd(); w.advance()) {
            status = w.load();
            if (geoFailed(status))
                return;
            if (count == kIndexThreshold) { // more segments than counted
                status = GEO_BAD_ARG;
                return;
            }
            const GeoPathPoint& mn = path->segmentMins[w.index];
            const GeoPathPoint& mx = path->segmentMaxes[w.index];
            if (!(std::isfinite(mn.x) && std::isfinite(mn.y) && std::isfinite(mx.x) && std::isfinite(mx.y)))
                boxed = false;
            lo = GeoPathPoint{std::min(lo.y, mn.y), std::min(lo.x, mn.x)};
            hi = GeoPathPoint{std::max(hi.y, mx.y), std::max(hi.x, mx.x)};
            indices[count] = w.index;
            positions[count] = w.position;
            nextCodes[count] = w.nextCode;
            ++count;
        }
    }
};

GeoStatus buildRunIndex(const GeoPath* path, GeoSegmentIndex& index);
// The most segments a leaf of a run index holds.
constexpr int32_t kRunLeaf = 16;

// The pairs (segment of a, segment of b) whose boxes are not apart, from a
// walk of both run indexes together: a pair of nodes whose boxes are apart
// holds no such pair (each node's box holds its segments' boxes), so whole
// stretches of both paths are passed over at once instead of every segment
// of a walking b's tree. The pairs come back grouped by a's segment, each
// group's segments of b ascending: `start` (nA + 1 entries) bounds the
// groups in `partners`. False when memory runs out.
bool pairsOfRunIndexes(const GeoPath* a, const GeoSegmentIndex& ia, const GeoPath* b, const GeoSegmentIndex& ib,
                       std::vector<int32_t>& start, std::vector<int32_t>& partners)
{
    const int32_t nA = ia.segmentCount;
    try {
        std::vector<std::pair<int32_t, int32_t>> found;
        std::vector<std::pair<int32_t, int32_t>> stack;
        if (ia.nodeCount > 0 && ib.nodeCount > 0)
            stack.emplace_back(0, 0);
        const double m = GEO_BOX_MARGIN;
        while (!stack.empty()) {
            const auto [na, nb] = stack.back();
            stack.pop_back();
            const GeoBoxNode& x = ia.nodes[na];
            const GeoBoxNode& y = ib.nodes[nb];
            if ((x.minX > y.maxX + m) | (y.minX > x.maxX + m) | (x.minY > y.maxY + m) | (y.minY > x.maxY + m))
                continue;
            if (x.count > 0 && y.count > 0) {
                // The segments of b's leaf near a's leaf box first; then
                // each segment of a near b's leaf box against those. (A
                // segment apart from the other leaf's box is apart from
                // all its segments.)
                // (A run index's leaves hold at most kRunLeaf segments.)
                int32_t near[kRunLeaf];
                int32_t nearCount = 0;
                for (int32_t k = y.first; k < y.first + y.count; ++k) {
                    const int32_t sb = ib.order[k];
                    const GeoPathPoint& lo = b->segmentMins[sb];
                    const GeoPathPoint& hi = b->segmentMaxes[sb];
                    if (!((lo.x > x.maxX + m) | (x.minX > hi.x + m) | (lo.y > x.maxY + m) | (x.minY > hi.y + m)))
                        near[nearCount++] = sb;
                }
                if (nearCount == 0)
                    continue;
                for (int32_t i = x.first; i < x.first + x.count; ++i) {
                    const int32_t sa = ia.order[i];
                    const GeoPathPoint& minA = a->segmentMins[sa];
                    const GeoPathPoint& maxA = a->segmentMaxes[sa];
                    if ((minA.x > y.maxX + m) | (y.minX > maxA.x + m) | (minA.y > y.maxY + m) | (y.minY > maxA.y + m))
                        continue;
                    for (int32_t k = 0; k < nearCount; ++k) {
                        const int32_t sb = near[k];
                        if (!boxesApart(minA, maxA, b->segmentMins[sb], b->segmentMaxes[sb], m))
                            found.emplace_back(sa, sb);
                    }
                }
                continue;
            }
            // Open the inner node, the wider one when both are inner.
            const bool openA = y.count > 0 || (x.count == 0 && (x.maxX - x.minX) + (x.maxY - x.minY) >=
                                                                      (y.maxX - y.minX) + (y.maxY - y.minY));
            if (openA) {
                stack.emplace_back(x.first, nb);
                stack.emplace_back(na + 1, nb);
            } else {
                stack.emplace_back(na, y.first);
                stack.emplace_back(na, nb + 1);
            }
        }
        // Grouped by a's segment (counting), each group sorted.
        start.assign(static_cast<size_t>(nA) + 1, 0);
        for (const auto& f : found)
            ++start[static_cast<size_t>(f.first) + 1];
        for (size_t k = 1; k < start.size(); ++k)
            start[k] += start[k - 1];
        partners.resize(found.size());
        std::vector<int32_t> fill(start.begin(), start.end() - 1);
        for (const auto& f : found)
            partners[static_cast<size_t>(fill[static_cast<size_t>(f.first)]++)] = f.second;
        for (int32_t k = 0; k < nA; ++k)
            std::sort(partners.begin() + start[static_cast<size_t>(k)], partners.begin() + start[static_cast<size_t>(k) + 1]);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Visits every pair of a segment of a and a segment of b whose boxes are
// not apart, in a's order and then b's. A given index of b (bIndex) is used
// instead of one built here.
template <class Visit>
GeoStatus scanPairs(const GeoPath* a, const GeoPath* b, Visit visit, const GeoSegmentIndex* bIndex = nullptr)
{
    GeoSegmentIndex own;
    const GeoSegmentIndex& index = bIndex != nullptr ? *bIndex : own;
    GeoIndexList found;
    bool indexed = b->segmentCount > kIndexThreshold;
    GeoStatus result = GEO_OK;
    GeoIndexList nearIndices, nearPositions;
    bool near = false;
    if (indexed && static_cast<int64_t>(a->segmentCount) * kSmallShare < b->segmentCount) {
        result = bIndex != nullptr ? segmentsNearPathIndexed(a, b, *bIndex, nearIndices, nearPositions, near)
                                   : segmentsNearPath(a, b, nearIndices, nearPositions, near);
        if (geoFailed(result) || !near) {
            geoFreeIndexList(nearIndices);
            geoFreeIndexList(nearPositions);
        }
        if (geoFailed(result))
            return result;
        if (near)
            indexed = false;
    }
    if (indexed && bIndex == nullptr) {
        // The index is only asked for sorted lists of the segments near a
        // box, which do not depend on how it groups them. A path in joint
        // form is a chain, whose runs of consecutive segments lie together:
        // those are grouped, which is quicker to build; the segments of a
        // path in separated form may lie anywhere, and are split at medians.
        const bool chain = b->codes != nullptr && b->pointCount > 0 && !isSeparated(b);
        result = chain ? buildRunIndex(b, own) : geoBuildSegmentIndex(b, own);
        if (geoFailed(result))
            return result;
        // When a is a long chain too, both indexes are walked together for
        // the pairs, which are then visited in the order of the walk below
        // (a's segments in order, each one's segments of b ascending).
        GeoSegmentIndex aIndex;
        if (chain && a->segmentCount > kIndexThreshold && a->codes != nullptr && a->pointCount > 0 &&
            !isSeparated(a) && !geoFailed(buildRunIndex(a, aIndex))) {
            std::vector<int32_t> start, partners;
            if (pairsOfRunIndexes(a, aIndex, b, own, start, partners)) {
                PairHits hits;
                result = GEO_OK;
                for (int32_t sa = 0; sa < aIndex.segmentCount && result == GEO_OK; ++sa) {
                    const int32_t posA = aIndex.positions[sa];
                    const GeoPathPoint* pa = a->points + posA;
                    const GeoCode ca = a->codes[posA + 1];
                    for (int32_t k = start[static_cast<size_t>(sa)]; k < start[static_cast<size_t>(sa) + 1]; ++k) {
                        const int32_t pos = own.positions[partners[static_cast<size_t>(k)]];
                        result = pairIntersect(pa, ca, b->points + pos, b->codes[pos + 1], hits);
                        result = visit(posA, pos, result, hits);
                        if (result != GEO_OK)
                            break;
                    }
                }
                geoFreeSegmentIndex(aIndex);
                geoFreeSegmentIndex(own);
                return result;
            }
        }
        geoFreeSegmentIndex(aIndex);
    }
    if (near) {
        // Every segment of a against the segments of b near a, in b's order.
        PairHits hits;
        SegmentWalk wa(a);
        bool stop = false;
        while (!wa.atEnd() && !stop) {
            result = wa.load();
            if (geoFailed(result))
                break;
            const GeoPathPoint& minA = a->segmentMins[wa.index];
            const GeoPathPoint& maxA = a->segmentMaxes[wa.index];
            const GeoPathPoint* sa = a->points + wa.position;
            for (int32_t i = 0; i < nearIndices.count; ++i) {
                const int32_t s = nearIndices.items[i];
                if (boxesApart(minA, maxA, b->segmentMins[s], b->segmentMaxes[s], GEO_BOX_MARGIN))
                    continue;
                const int32_t pos = nearPositions.items[i];
                result = pairIntersect(sa, wa.nextCode, b->points + pos, b->codes[pos + 1], hits);
                result = visit(wa.position, pos, result, hits);
                if (result != GEO_OK) {
                    stop = true;
                    break;
                }
            }
            wa.advance();
        }
        geoFreeIndexList(nearIndices);
        geoFreeIndexList(nearPositions);
        return result;
    }
    // Without an index b has at most kIndexThreshold segments: they are
    // walked once here, with the box around them, and every segment of a
    // whose box is apart from that box meets none of them.
    SmallWalk small;
    if (!indexed)
        small.walk(b);
    PairHits hits;
    SegmentWalk wa(a);
    while (!wa.atEnd()) {
        result = wa.load();
        if (geoFailed(result))
            break;
        const GeoPathPoint& minA = a->segmentMins[wa.index];
        const GeoPathPoint& maxA = a->segmentMaxes[wa.index];
        const GeoPathPoint* sa = a->points + wa.position;
        bool stop = false;
        if (!indexed) {
            if (small.status == GEO_OK && small.boxed && boxesApart(minA, maxA, small.lo, small.hi, GEO_BOX_MARGIN)) {
                wa.advance();
                continue;
            }
            for (int32_t k = 0; k < small.count && !stop; ++k) {
                const int32_t s = small.indices[k];
                if (boxesApart(minA, maxA, b->segmentMins[s], b->segmentMaxes[s], GEO_BOX_MARGIN))
                    continue;
                const int32_t pos = small.positions[k];
                result = pairIntersect(sa, wa.nextCode, b->points + pos, small.nextCodes[k], hits);
                result = visit(wa.position, pos, result, hits);
                stop = result != GEO_OK;
            }
            if (!stop && geoFailed(small.status)) {
                result = small.status;
                stop = true;
            }
        } else {
            result = geoQuerySegmentIndex(index, b, minA, maxA, GEO_BOX_MARGIN, found);
            if (geoFailed(result))
                break;
            for (int32_t i = 0; i < found.count; ++i) {
                const int32_t pos = index.positions[found.items[i]];
                result = pairIntersect(sa, wa.nextCode, b->points + pos, b->codes[pos + 1], hits);
                result = visit(wa.position, pos, result, hits);
                if (result != GEO_OK) {
                    stop = true;
                    break;
                }
            }
        }
        if (stop)
            break;
        wa.advance();
    }
    geoFreeIndexList(found);
    geoFreeSegmentIndex(own);
    return result;
}

GeoStatus hitListCreate(GeoHitList& list)
{
    list = GeoHitList{};
    list.points = geoAllocArrayUnzeroed<GeoPathPoint>(GEO_HIT_LIST_STEP);
    list.positionsA = geoAllocArrayUnzeroed<int32_t>(GEO_HIT_LIST_STEP);
    list.positionsB = geoAllocArrayUnzeroed<int32_t>(GEO_HIT_LIST_STEP);
    list.paramsA = geoAllocArrayUnzeroed<double>(GEO_HIT_LIST_STEP);
    list.paramsB = geoAllocArrayUnzeroed<double>(GEO_HIT_LIST_STEP);
    if (list.points == nullptr || list.positionsA == nullptr || list.positionsB == nullptr ||
        list.paramsA == nullptr || list.paramsB == nullptr) {
        geoFreeHitList(list);
        return GEO_NO_MEMORY;
    }
    list.capacity = GEO_HIT_LIST_STEP;
    return GEO_OK;
}

// Grows one array of the hit list; the old block stays valid on failure.
template <class T>
bool growArray(T*& array, int32_t capacity)
{
    T* grown = geoReallocArrayUnzeroed(array, capacity);
    if (grown == nullptr)
        return false;
    array = grown;
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Hit lists

void geoFreeHitList(GeoHitList& list)
{
    geoFree(list.points);
    geoFree(list.positionsA);
    geoFree(list.positionsB);
    geoFree(list.paramsA);
    geoFree(list.paramsB);
    list = GeoHitList{};
}

GeoStatus geoHitListAppend(GeoHitList& list, int32_t n, const GeoPathPoint* points, int32_t positionA,
                           int32_t positionB, const double* paramsA, const double* paramsB)
{
    if (n <= 0)
        return GEO_OK;
    if (points == nullptr || paramsA == nullptr || paramsB == nullptr)
        return GEO_BAD_ARG;
    if (static_cast<int64_t>(list.count) + n > list.capacity) {
        int64_t capacity = list.capacity;
        while (static_cast<int64_t>(list.count) + n > capacity)
            capacity += GEO_HIT_LIST_STEP;
        if (capacity > INT32_MAX)
            return GEO_NO_MEMORY;
        const int32_t c = static_cast<int32_t>(capacity);
        // Each array is grown in turn; one that grew stays grown (its block
        // is merely larger) when a later one fails.
        if (!growArray(list.points, c) || !growArray(list.positionsA, c) || !growArray(list.positionsB, c) ||
            !growArray(list.paramsA, c) || !growArray(list.paramsB, c))
            return GEO_NO_MEMORY;
        list.capacity = c;
    }
    for (int32_t i = 0; i < n; ++i) {
        list.points[list.count] = points[i];
        list.positionsA[list.count] = positionA;
        list.positionsB[list.count] = positionB;
        list.paramsA[list.count] = paramsA[i];
        list.paramsB[list.count] = paramsB[i];
        ++list.count;
    }
    return GEO_OK;
}

// ---------------------------------------------------------------------------
// Path-path intersections and the meeting test

GeoStatus geoPathPathIntersect(const GeoPath* a, const GeoPath* b, GeoHitList& hits)
{
    return geoPathPathIntersectIndexed(a, b, nullptr, hits);
}

GeoStatus geoPathPathIntersectIndexed(const GeoPath* a, const GeoPath* b, const GeoSegmentIndex* bIndex,
                                      GeoHitList& hits)
{
    hits = GeoHitList{};
    if (a == nullptr || b == nullptr)
        return GEO_BAD_ARG;
    if (!hasArrays(a) || !hasArrays(b))
        return GEO_OK; // nothing to intersect
    if (!pathHasBoxes(a) || !pathHasBoxes(b))
        return GEO_BAD_ARG;
    if (boxesApart(a->boxMin, a->boxMax, b->boxMin, b->boxMax, GEO_BOX_MARGIN))
        return GEO_OK;
    GeoHitList list;
    GeoStatus st = hitListCreate(list);
    if (geoFailed(st))
        return st;
    st = scanPairs(a, b, [&](int32_t posA, int32_t posB, GeoStatus status, PairHits& h) -> GeoStatus {
        // Coincident and degenerate curve or arc pairs add nothing, whatever
        // their status says.
        if (h.curveOrArcPair && (h.kind == GEO_HIT_COINCIDENT || h.kind == GEO_HIT_DEGENERATE))
            return GEO_OK;
        if (geoFailed(status))
            return status;
        if (h.count == 0)
            return GEO_OK;
        for (int32_t i = 0; i < h.count; ++i) {
            if (!inParamWindow(h.tA[i]) || !inParamWindow(h.tB[i]))
                return GEO_BAD_ARG;
            h.tA[i] = clampUnit(h.tA[i]);
            h.tB[i] = clampUnit(h.tB[i]);
        }
        return geoHitListAppend(list, h.count, h.points, posA, posB, h.tA, h.tB);
    }, bIndex);
    if (geoFailed(st)) {
        geoFreeHitList(list);
        return st;
    }
    hits = list;
    return GEO_OK;
}

GeoStatus geoPathsMeet(const GeoPath* a, const GeoPath* b, int& meet)
{
    return geoPathsMeetIndexed(a, b, nullptr, meet);
}

GeoStatus geoPathsMeetIndexed(const GeoPath* a, const GeoPath* b, const GeoSegmentIndex* bIndex, int& meet)
{
    meet = 0;
    if (!hasArrays(a) || !hasArrays(b))
        return GEO_OK;
    if (!pathHasBoxes(a) || !pathHasBoxes(b))
        return GEO_BAD_ARG;
    if (boxesApart(a->boxMin, a->boxMax, b->boxMin, b->boxMax, GEO_BOX_MARGIN))
        return GEO_OK;
    constexpr GeoStatus kFound = 1;
    const GeoStatus st = scanPairs(
        a, b,
        [&](int32_t, int32_t, GeoStatus status, PairHits& h) -> GeoStatus {
            if (h.curveOrArcPair && h.kind == GEO_HIT_DEGENERATE)
                return GEO_OK; // a curve shrunk to a point apart from the other
            if (geoFailed(status))
                return status;
            return h.count > 0 ? kFound : GEO_OK;
        },
        bIndex);
    if (geoFailed(st))
        return st;
    meet = st == kFound ? 1 : 0;
    return GEO_OK;
}

// ---------------------------------------------------------------------------
// Evaluation

int geoPathIsOpen(const GeoPath* path)
{
    if (path == nullptr || path->pointCount <= 0 || path->points == nullptr)
        return 1;
    return dist2(path->points[0], path->points[path->pointCount - 1]) >= 1e-10 ? 1 : 0;
}

GeoStatus geoPreviousSegmentStart(const GeoPath* path, int32_t position, int32_t& previous)
{
    if (path == nullptr || path->codes == nullptr || position >= path->pointCount)
        return GEO_BAD_ARG;
    if (position <= 0)
        return GEO_DEGENERATE;
    // In separated form the previous segment ends just before this start.
    const int32_t end = path->codes[position] >= GEO_CODE_LINE_START ? position - 1 : position;
    if (end <= 0)
        return GEO_BAD_CODE;
    int32_t back;
    switch (path->codes[end]) {
    case GEO_CODE_LINE_END: back = 1; break;
    case GEO_CODE_BEZIER_END: back = 3; break;
    case GEO_CODE_ARC_END: back = 4; break;
    default: return GEO_BAD_CODE;
    }
    const int32_t start = end - back;
    if (start < 0)
        return GEO_BAD_CODE;
    int32_t next;
    GeoCode nc;
    const GeoStatus st = geoNextSegmentStart(path, start, next, nc);
    if (geoFailed(st) || next != position)
        return GEO_BAD_CODE;
    previous = start;
    return GEO_OK;
}

namespace {

// A segment at t. Arcs are evaluated at exactly the angle of t: the segment
// evaluator takes parameters within 0.0001 of an end for the end itself,
// which turns an arc's tangent near its ends by up to 0.0001 of its sweep,
// enough to make a tangent contact there look like a crossing.
GeoStatus evalAt(const GeoPathPoint* seg, GeoCode nc, double t, int mode, GeoVector& out)
{
    if (nc == GEO_CODE_ARC_MID)
        return geoArcEval(mode, out.x, out.y, seg[2], geoDistance(seg[0], seg[2]), seg[3].x + seg[3].y * t, seg[3].y,
                          0.0);
    return geoSegmentEval(seg, nc, t, mode, out.x, out.y);
}

// geoPathEval on the segment at `position` once that segment (code nc after
// its start) is known and t is clamped.
GeoStatus evalOnSegment(const GeoPath* path, int32_t position, GeoCode nc, double t, int mode, GeoVector& out)
{
    int32_t next;
    GeoStatus st = evalAt(path->points + position, nc, t, mode, out);
    if (!(mode == GEO_EVAL_TANGENT && st == GEO_DEGENERATE))
        return st;

    // A zero tangent: look along the path for the nearest usable one.
    const bool wrap = isSeparated(path) || geoPathIsOpen(path) == 0;
    int32_t pos = position;
    for (int32_t i = 0; i < path->segmentCount - 1; ++i) {
        double at;
        if (t < 0.5) {
            st = geoNextSegmentStart(path, pos, next, nc);
            if (geoFailed(st))
                return st;
            if (next >= path->pointCount - 1) {
                if (!wrap)
                    break;
                next = 0;
            }
            pos = next;
            at = 0.0;
        } else {
            int32_t prev;
            if (pos == 0) {
                if (!wrap)
                    break;
                st = geoLastSegmentStart(path, prev);
            } else {
                st = geoPreviousSegmentStart(path, pos, prev);
            }
            if (geoFailed(st))
                return st;
            pos = prev;
            at = 1.0;
        }
        st = geoNextSegmentStart(path, pos, next, nc);
        if (geoFailed(st))
            return st;
        st = evalAt(path->points + pos, nc, at, GEO_EVAL_TANGENT, out);
        if (st != GEO_DEGENERATE)
            return st;
    }
    out = GeoVector{};
    return GEO_DEGENERATE;
}

} // namespace

GeoStatus geoPathEval(const GeoPath* path, int32_t position, double t, int mode, GeoVector& out)
{
    out = GeoVector{};
    if (!hasArrays(path) || position < 0 || position >= path->pointCount || !inParamWindow(t))
        return GEO_BAD_ARG;
    t = clampUnit(t);
    int32_t next;
    GeoCode nc;
    const GeoStatus st = segmentAt(path, position, next, nc);
    if (geoFailed(st))
        return st;
    return evalOnSegment(path, position, nc, t, mode, out);
}

GeoStatus geoPathTangentPlace(const GeoPath* path, int32_t position, double t, const GeoPathPoint& x, int selector,
                              int32_t& outPosition, double& outT)
{
    outPosition = position;
    outT = t;
    if (!hasArrays(path))
        return GEO_BAD_ARG;
    int32_t next;
    GeoCode nc;
    if (geoFailed(segmentAt(path, position, next, nc)))
        return GEO_OK; // not a segment start: geoPathEval judges the place
    constexpr double kMeet2 = 1e-12;
    if (selector == GEO_ARRIVING && std::fabs(t) < kEndParam) {
        if (dist2(x, path->points[position]) < kMeet2) {
            int32_t prev = -1;
            GeoStatus st = GEO_OK;
            if (position > 0)
                st = geoPreviousSegmentStart(path, position, prev);
            else if (geoPathIsOpen(path) == 0)
                st = geoLastSegmentStart(path, prev);
            if (geoFailed(st))
                return st;
            if (prev >= 0) {
                outPosition = prev;
                outT = 1.0;
            }
        }
    } else if (selector == GEO_LEAVING && std::fabs(t - 1.0) < kEndParam) {
        if (next < path->pointCount - 1) {
            if (dist2(x, path->points[next]) < kMeet2) {
                outPosition = next;
                outT = 0.0;
            }
        } else if (geoPathIsOpen(path) == 0 && dist2(x, path->points[0]) < kMeet2) {
            outPosition = 0;
            outT = 0.0;
        }
    }
    return GEO_OK;
}

GeoStatus geoPathTangent(const GeoPath* path, int32_t position, double t, const GeoPathPoint& x, int selector,
                         GeoVector& out)
{
    int sidesAgree = 0;
    return geoPathTangent(path, position, t, x, selector, out, sidesAgree);
}

GeoStatus geoPathTangent(const GeoPath* path, int32_t position, double t, const GeoPathPoint& x, int selector,
                         GeoVector& out, int& sidesAgree)
{
    out = GeoVector{};
    sidesAgree = 0;
    if (!hasArrays(path))
        return GEO_BAD_ARG;
    int32_t next;
    GeoCode nc;
    if (!geoFailed(segmentAt(path, position, next, nc)) &&
        !(selector == GEO_ARRIVING && std::fabs(t) < kEndParam) &&
        !(selector == GEO_LEAVING && std::fabs(t - 1.0) < kEndParam)) {
        // Away from the segment's ends the place stays where it is: the
        // tangent is read on the segment just found.
        if (!inParamWindow(t))
            return GEO_BAD_ARG;
        // Away from both ends the other selector takes this same way.
        sidesAgree = std::fabs(t) >= kEndParam && std::fabs(t - 1.0) >= kEndParam ? 1 : 0;
        return evalOnSegment(path, position, nc, clampUnit(t), GEO_EVAL_TANGENT, out);
    }
    int32_t pos;
    double at;
    const GeoStatus st = geoPathTangentPlace(path, position, t, x, selector, pos, at);
    if (geoFailed(st))
        return st;
    return geoPathEval(path, pos, at, GEO_EVAL_TANGENT, out);
}

// ---------------------------------------------------------------------------
// Splitting single segments

GeoStatus geoSplitArcAt(const GeoPathPoint* arc, double t, const GeoPathPoint* cut, int want, GeoPathPoint* first,
                        GeoPathPoint* second)
{
    if (arc == nullptr || !(t >= 0.0 && t <= 1.0))
        return GEO_BAD_ARG;
    const GeoPathPoint& s = arc[0];
    const GeoPathPoint& m = arc[2];
    const double a = arc[3].x;
    const double w = arc[3].y;
    const GeoPathPoint e = arc[4];
    const double r = geoDistance(s, m);
    const double cutAngle = a + t * w;
    auto onCircle = [&](double angle) {
        double c, sn;
        geoSinCos(angle, c, sn);
        return GeoPathPoint{m.y + r * sn, m.x + r * c};
    };
    const GeoPathPoint c = cut != nullptr ? *cut : onCircle(cutAngle);
    if ((want & GEO_WANT_FIRST) != 0 && first != nullptr) {
        first[0] = s;
        first[1] = onCircle(a + t * w / 2.0);
        first[2] = m;
        first[3] = GeoPathPoint{t * w, a};
        first[4] = c;
    }
    if ((want & GEO_WANT_SECOND) != 0 && second != nullptr) {
        second[0] = c;
        second[1] = onCircle(cutAngle + (1.0 - t) * w / 2.0);
        second[2] = m;
        second[3] = GeoPathPoint{(1.0 - t) * w, cutAngle};
        second[4] = e;
    }
    return GEO_OK;
}

namespace {

// The box of a segment given by its points and the code after its start.
GeoStatus segmentBox(const GeoPathPoint* p, GeoCode nc, GeoPathPoint& minCorner, GeoPathPoint& maxCorner)
{
    switch (nc) {
    case GEO_CODE_LINE_END: return geoBoxOfTwoPoints(p[0], p[1], maxCorner, minCorner);
    case GEO_CODE_BEZIER_CONTROL: return geoBezierExtentXY(p, minCorner, maxCorner);
    case GEO_CODE_ARC_MID: return geoArcBox(p[0], p[2], p[3], minCorner, maxCorner);
    default: return GEO_BAD_CODE;
    }
}

} // namespace

GeoStatus geoSplitSegmentAt(const GeoPathPoint* seg, const GeoCode* codes, double t, const GeoPathPoint& cut,
                            int want, GeoSegmentHalf* first, GeoSegmentHalf* second)
{
    if (seg == nullptr || codes == nullptr)
        return GEO_BAD_ARG;
    const GeoCode nc = codes[1];
    GeoPathPoint h1[5], h2[5];
    int32_t n;
    switch (nc) {
    case GEO_CODE_LINE_END:
        n = 2;
        h1[0] = seg[0];
        h1[1] = cut;
        h2[0] = cut;
        h2[1] = seg[1];
        break;
    case GEO_CODE_BEZIER_CONTROL: {
        n = 4;
        GeoPathPoint point, l1, l2, r1, r2;
        geoBezierSplit(seg, t, point, l1, l2, r1, r2);
        h1[0] = seg[0];
        h1[1] = l1;
        h1[2] = l2;
        h1[3] = cut;
        h2[0] = cut;
        h2[1] = r1;
        h2[2] = r2;
        h2[3] = seg[3];
        break;
    }
    case GEO_CODE_ARC_MID: {
        n = 5;
        const GeoStatus st = geoSplitArcAt(seg, t, &cut, want, h1, h2);
        if (geoFailed(st))
            return st;
        break;
    }
    default: return GEO_BAD_CODE;
    }
    auto fill = [&](GeoSegmentHalf* half, const GeoPathPoint* pts) {
        half->pointCount = n;
        for (int32_t i = 0; i < n; ++i) {
            half->points[i] = pts[i];
            half->codes[i] = codes[i];
        }
        segmentBox(half->points, nc, half->boxMin, half->boxMax);
    };
    if ((want & GEO_WANT_FIRST) != 0 && first != nullptr)
        fill(first, h1);
    if ((want & GEO_WANT_SECOND) != 0 && second != nullptr)
        fill(second, h2);
    return GEO_OK;
}

// ---------------------------------------------------------------------------
// Building paths segment by segment

namespace {

// Writes segments one after another into arrays of known size (those of a
// path, or the free end of a path buffer), in joint or separated form.
struct PathWriter {
    GeoPathPoint* pointsOut = nullptr;
    GeoCode* codesOut = nullptr;
    GeoPathPoint* minsOut = nullptr;
    GeoPathPoint* maxesOut = nullptr;
    bool separated = false;
    int32_t points = 0;
    int32_t segments = 0;

    PathWriter(GeoPath* path, bool sep)
        : pointsOut(path->points), codesOut(path->codes), minsOut(path->segmentMins), maxesOut(path->segmentMaxes),
          separated(sep)
    {
    }
    PathWriter(GeoPathBuffer& b, bool sep)
        : pointsOut(b.points + b.pointCount), codesOut(b.codes + b.pointCount), minsOut(b.segmentMins + b.segmentCount),
          maxesOut(b.segmentMaxes + b.segmentCount), separated(sep)
    {
    }

    // Appends a segment given by its points (count n) and codes; box given.
    void put(const GeoPathPoint* p, const GeoCode* c, int32_t n, const GeoPathPoint& boxMin, const GeoPathPoint& boxMax)
    {
        if (segments == 0 || separated) {
            pointsOut[points] = p[0];
            codesOut[points] = separated ? geoStartCodeTable[c[1]] : GEO_CODE_START;
            ++points;
        }
        for (int32_t i = 1; i < n; ++i) {
            pointsOut[points] = p[i];
            codesOut[points] = c[i];
            ++points;
        }
        minsOut[segments] = boxMin;
        maxesOut[segments] = boxMax;
        ++segments;
    }
    void putHalf(const GeoSegmentHalf& h) { put(h.points, h.codes, h.pointCount, h.boxMin, h.boxMax); }
    // A whole segment of the source path: its start, points and box.
    void putWhole(const GeoPath* src, int32_t position)
    {
        const GeoCode nc = src->codes[position + 1];
        GeoPathPoint boxMin, boxMax;
        segmentBox(src->points + position, nc, boxMin, boxMax);
        put(src->points + position, src->codes + position, segmentPoints(nc), boxMin, boxMax);
    }
};

// The number of points a path of the given segments needs in a form.
inline int64_t pointsNeeded(int64_t sumPoints, int64_t segments, bool separated)
{
    return separated ? sumPoints : sumPoints - (segments - 1);
}

// Segment index of the segment start at `position` (walking from 0), and the
// number of segments walked in all. GEO_BAD_ARG when the walk finds more
// segments than the record has boxes for, or never meets the position.
GeoStatus indexOfStart(const GeoPath* path, int32_t position, int32_t& index, int32_t& total)
{
    index = -1;
    SegmentWalk w(path);
    while (!w.atEnd()) {
        const GeoStatus st = w.load();
        if (geoFailed(st))
            return st;
        if (w.position == position)
            index = w.index;
        w.advance();
    }
    total = w.index;
    return index < 0 && position < path->pointCount - 1 ? GEO_BAD_ARG : GEO_OK;
}

GeoStatus createSized(int64_t points, int64_t segments, GeoPath** out)
{
    if (points <= 0 || segments <= 0 || points > INT32_MAX || segments > INT32_MAX)
        return GEO_BAD_ARG;
    return geoCreatePathOneBlock(static_cast<int32_t>(segments), out, static_cast<int32_t>(points));
}

// Where an extracted piece goes: a new path of its own.
struct PieceToPath {
    GeoPath** piece;

    GeoStatus pointPiece(const GeoPathPoint& p, int kind, int sep) { return geoCreatePointPath(piece, p, kind, sep); }
    template <class Fill>
    GeoStatus write(int64_t points, int64_t segments, bool sep, Fill fill)
    {
        if (points <= 0 || segments <= 0 || points > INT32_MAX || segments > INT32_MAX)
            return GEO_BAD_ARG;
        // The block is not cleared first: the writer fills every point, code
        // and segment box, and whatever it leaves (the code array's padding,
        // or anything short of the counts) is cleared after it, so that the
        // path reads as from a cleared block.
        const auto n = static_cast<int32_t>(points), m = static_cast<int32_t>(segments);
        GeoPath* out = nullptr;
        const GeoStatus st = geoCreatePathOneBlockUnzeroed(m, &out, n);
        if (geoFailed(st))
            return st;
        PathWriter w(out, sep);
        fill(w);
        if (w.points < n) {
            std::fill(out->points + w.points, out->points + n, GeoPathPoint{});
            std::fill(out->codes + w.points, out->codes + n, GeoCode{0});
        }
        if (n % 2 != 0)
            out->codes[n] = 0;
        if (w.segments < m) {
            std::fill(out->segmentMins + w.segments, out->segmentMins + m, GeoPathPoint{});
            std::fill(out->segmentMaxes + w.segments, out->segmentMaxes + m, GeoPathPoint{});
        }
        geoUpdatePathBox(out);
        *piece = out;
        return GEO_OK;
    }
};

// Where an extracted piece goes: the end of a path buffer.
struct PieceToBuffer {
    GeoPathBuffer& buffer;

    GeoStatus pointPiece(const GeoPathPoint& p, int kind, int sep)
    {
        GeoPath* point = nullptr;
        GeoStatus st = geoCreatePointPath(&point, p, kind, sep);
        if (!geoFailed(st))
            st = geoPathBufferAppend(buffer, point);
        geoFreePath(&point);
        return st;
    }
    template <class Fill>
    GeoStatus write(int64_t points, int64_t segments, bool sep, Fill fill)
    {
        if (points <= 0 || segments <= 0 || points > INT32_MAX || segments > INT32_MAX)
            return GEO_BAD_ARG;
        if (!geoPathBufferReserve(buffer, points, segments))
            return GEO_NO_MEMORY;
        PathWriter w(buffer, sep);
        fill(w);
        buffer.pointCount += w.points;
        buffer.segmentCount += w.segments;
        return GEO_OK;
    }
};

} // namespace

// ---------------------------------------------------------------------------
// Stretches

namespace {

// The stretch of geoExtractPiece, handed to `sink` (a new path, or the end of
// a path buffer); nothing is handed over when the stretch holds nothing.
template <class Sink>
GeoStatus extractPiece(const GeoPath* path, const GeoPlace& from, const GeoPlace& to, int noWrap, Sink& sink)
{
    if (!hasArrays(path) || !pathHasBoxes(path) || !inParamWindow(from.t) || !inParamWindow(to.t))
        return GEO_BAD_ARG;
    int32_t nextS, nextE;
    GeoCode ncS, ncE;
    GeoStatus st = segmentAt(path, from.position, nextS, ncS);
    if (geoFailed(st))
        return st;
    st = segmentAt(path, to.position, nextE, ncE);
    if (geoFailed(st))
        return st;
    int32_t last;
    st = geoLastSegmentStart(path, last);
    if (geoFailed(st))
        return st;
    const bool sep = isSeparated(path);
    const int32_t endLimit = path->pointCount - 1;

    int32_t pS = from.position, pE = to.position;
    double tS = clampUnit(from.t), tE = clampUnit(to.t);
    const GeoPathPoint S = from.point, E = to.point;

    // 1. Places.
    bool wraps = pS > pE || (pS == pE && tS > tE);
    if (wraps && noWrap != 0)
        return GEO_BAD_ARG;
    const bool samePoint = dist2(S, E) < 1e-13;
    const bool emptyByWrap = wraps && pS == last && tS > 0.9999 && pE == 0 && tE < kEndParam && samePoint;
    const bool wholeClosed = pS == 0 && tS < kEndParam && pE == last && tE > 0.9999;
    const bool emptyInPlace =
        !wraps && samePoint && !wholeClosed && geoSamePathPlace(pS, tS, pE, tE, kEndParam, path) != 0;
    if (emptyByWrap || emptyInPlace)
        return sink.pointPiece(S, kindOf(ncS), sep ? 1 : 0);

    auto segmentEnd = [&](int32_t p, GeoCode nc) { return path->points[p + segmentPoints(nc) - 1]; };
    bool startWhole = false, endWhole = false, startMoved = false;
    if (tS < kEndParam && dist2(S, path->points[pS]) < kSnap2) {
        tS = 0.0;
        startWhole = true;
    } else if (tS > 0.9999 && dist2(S, segmentEnd(pS, ncS)) < kSnap2) {
        pS = nextS >= endLimit ? 0 : nextS;
        tS = 0.0;
        startWhole = true;
        startMoved = true;
        st = segmentAt(path, pS, nextS, ncS);
        if (geoFailed(st))
            return st;
    }
    // In separated form the next segment may begin elsewhere: a stretch from
    // the end of one segment to the start of the next holds nothing.
    if (sep && startMoved && dist2(path->points[pS], S) > 1e-16 && pE == pS && tE < kEndParam)
        return GEO_OK;
    if (tE < kEndParam && dist2(E, path->points[pE]) < kSnap2) {
        int32_t prev;
        st = pE == 0 ? geoLastSegmentStart(path, prev) : geoPreviousSegmentStart(path, pE, prev);
        if (geoFailed(st))
            return st;
        pE = prev;
        tE = 1.0;
        endWhole = true;
        st = segmentAt(path, pE, nextE, ncE);
        if (geoFailed(st))
            return st;
    } else if (tE > 0.9999 && dist2(E, segmentEnd(pE, ncE)) < kSnap2) {
        tE = 1.0;
        endWhole = true;
    }
    if (startWhole || endWhole) {
        wraps = pS > pE || (pS == pE && tS > tE);
        if (wraps && noWrap != 0)
            return GEO_BAD_ARG;
    }

    // 2. Both ends inside one segment.
    if (!wraps && pS == pE && !startWhole && !endWhole) {
        GeoSegmentHalf right, middle;
        st = geoSplitSegmentAt(path->points + pS, path->codes + pS, tS, S, GEO_WANT_SECOND, nullptr, &right);
        if (geoFailed(st))
            return st;
        const double rest = 1.0 - tS;
        const double u = rest > 1e-12 ? clampUnit((tE - tS) / rest) : 1.0;
        st = geoSplitSegmentAt(right.points, right.codes, u, E, GEO_WANT_FIRST, &middle, nullptr);
        if (geoFailed(st))
            return st;
        return sink.write(middle.pointCount, 1, sep, [&](PathWriter& w) { w.putHalf(middle); });
    }

    // 3. The general stretch: a partial start, whole segments, a partial end.
    GeoSegmentHalf head, tail;
    if (!startWhole) {
        st = geoSplitSegmentAt(path->points + pS, path->codes + pS, tS, S, GEO_WANT_SECOND, nullptr, &head);
        if (geoFailed(st))
            return st;
    }
    if (!endWhole) {
        st = geoSplitSegmentAt(path->points + pE, path->codes + pE, tE, E, GEO_WANT_FIRST, &tail, nullptr);
        if (geoFailed(st))
            return st;
    }
    int32_t first = pS;
    bool firstWrapped = false;
    if (!startWhole) {
        first = nextS;
        if (first >= endLimit) {
            first = 0;
            firstWrapped = true;
        }
    }
    // Visits the whole segments of the stretch in order: (position, index).
    // The walk starts at the stretch's first segment, so that cutting a long
    // path into many pieces stays linear; indices count from there.
    auto forEachWhole = [&](auto&& visit) -> GeoStatus {
        auto upToEnd = [&](int32_t pos) { return pos < pE || (endWhole && pos == pE); };
        SegmentWalk w(path);
        int32_t visited = 0;
        auto run = [&](bool fromFirst, bool toPathEnd) -> GeoStatus {
            w = SegmentWalk(path);
            if (fromFirst)
                w.position = first;
            while (!w.atEnd()) {
                const GeoStatus s = w.load();
                if (geoFailed(s))
                    return s;
                const bool started = !fromFirst || w.position >= first;
                if (started) {
                    if (!toPathEnd && !upToEnd(w.position))
                        break;
                    if (++visited > path->segmentCount)
                        return GEO_BAD_ARG;
                    visit(w.position, w.index);
                }
                w.advance();
            }
            return GEO_OK;
        };
        if (!wraps) {
            if (firstWrapped)
                return GEO_OK;
            return run(true, false);
        }
        if (!firstWrapped) {
            const GeoStatus s = run(true, true);
            if (geoFailed(s))
                return s;
        }
        return run(false, false);
    };
    int64_t sumPoints = 0, segments = 0;
    if (!startWhole) {
        sumPoints += head.pointCount;
        ++segments;
    }
    st = forEachWhole([&](int32_t pos, int32_t) {
        sumPoints += segmentPoints(path->codes[pos + 1]);
        ++segments;
    });
    if (geoFailed(st))
        return st;
    if (!endWhole) {
        sumPoints += tail.pointCount;
        ++segments;
    }
    if (segments == 0)
        return GEO_OK;
    return sink.write(pointsNeeded(sumPoints, segments, sep), segments, sep, [&](PathWriter& w) {
        if (!startWhole)
            w.putHalf(head);
        forEachWhole([&](int32_t pos, int32_t) { w.putWhole(path, pos); });
        if (!endWhole)
            w.putHalf(tail);
    });
}

} // namespace

GeoStatus geoExtractPiece(const GeoPath* path, const GeoPlace& from, const GeoPlace& to, int noWrap, GeoPath** piece)
{
    if (piece == nullptr)
        return GEO_BAD_ARG;
    *piece = nullptr;
    PieceToPath sink{piece};
    return extractPiece(path, from, to, noWrap, sink);
}

GeoStatus geoAppendPiece(const GeoPath* path, const GeoPlace& from, const GeoPlace& to, int noWrap,
                         GeoPathBuffer& buffer)
{
    PieceToBuffer sink{buffer};
    return extractPiece(path, from, to, noWrap, sink);
}

// ---------------------------------------------------------------------------
// Path buffers

void geoFreePathBuffer(GeoPathBuffer& buffer)
{
    geoFree(buffer.points);
    geoFree(buffer.codes);
    geoFree(buffer.segmentMins);
    geoFree(buffer.segmentMaxes);
    buffer = GeoPathBuffer{};
}

bool geoPathBufferReserve(GeoPathBuffer& buffer, int64_t points, int64_t segments)
{
    auto grow = [](auto*& array, int32_t& capacity, int64_t wanted) {
        if (wanted <= capacity)
            return true;
        const int64_t grown = std::max<int64_t>(wanted, 2 * int64_t{capacity} + 64);
        if (grown > INT32_MAX)
            return false;
        using T = std::remove_reference_t<decltype(*array)>;
        T* more = array == nullptr ? geoAllocArray<T>(grown) : geoReallocArray(array, grown);
        if (more == nullptr)
            return false;
        array = more;
        capacity = static_cast<int32_t>(grown);
        return true;
    };
    const int64_t wantPoints = int64_t{buffer.pointCount} + points;
    const int64_t wantSegments = int64_t{buffer.segmentCount} + segments;
    // Codes and points grow together, as do the two box arrays.
    int32_t pointCapacity = buffer.pointCapacity, codeCapacity = buffer.pointCapacity;
    int32_t minCapacity = buffer.segmentCapacity, maxCapacity = buffer.segmentCapacity;
    const bool ok = grow(buffer.points, pointCapacity, wantPoints) && grow(buffer.codes, codeCapacity, wantPoints) &&
                    grow(buffer.segmentMins, minCapacity, wantSegments) &&
                    grow(buffer.segmentMaxes, maxCapacity, wantSegments);
    if (!ok) {
        // Arrays that grew stay grown (their blocks are merely larger); the
        // capacity kept is the one all of them have.
        buffer.pointCapacity = std::min(pointCapacity, codeCapacity);
        buffer.segmentCapacity = std::min(minCapacity, maxCapacity);
        return false;
    }
    buffer.pointCapacity = pointCapacity;
    buffer.segmentCapacity = minCapacity;
    return true;
}

GeoStatus geoPathBufferAppend(GeoPathBuffer& buffer, const GeoPath* path)
{
    if (path == nullptr || path->pointCount <= 0)
        return GEO_OK;
    if (path->points == nullptr || path->codes == nullptr || path->segmentMins == nullptr ||
        path->segmentMaxes == nullptr)
        return GEO_BAD_ARG;
    if (!geoPathBufferReserve(buffer, path->pointCount, path->segmentCount))
        return GEO_NO_MEMORY;
    std::copy(path->points, path->points + path->pointCount, buffer.points + buffer.pointCount);
    std::copy(path->codes, path->codes + path->pointCount, buffer.codes + buffer.pointCount);
    std::copy(path->segmentMins, path->segmentMins + path->segmentCount, buffer.segmentMins + buffer.segmentCount);
    std::copy(path->segmentMaxes, path->segmentMaxes + path->segmentCount,
              buffer.segmentMaxes + buffer.segmentCount);
    buffer.pointCount += path->pointCount;
    buffer.segmentCount += path->segmentCount;
    return GEO_OK;
}

GeoStatus geoPathFromBuffer(const GeoPathBuffer& buffer, GeoPath** out)
{
    if (out == nullptr)
        return GEO_BAD_ARG;
    *out = nullptr;
    GeoStatus st = geoCreatePath(buffer.segmentCount, out, buffer.pointCount);
    if (geoFailed(st) || *out == nullptr)
        return st;
    GeoPath* p = *out;
    std::copy(buffer.points, buffer.points + buffer.pointCount, p->points);
    std::copy(buffer.codes, buffer.codes + buffer.pointCount, p->codes);
    std::copy(buffer.segmentMins, buffer.segmentMins + buffer.segmentCount, p->segmentMins);
    std::copy(buffer.segmentMaxes, buffer.segmentMaxes + buffer.segmentCount, p->segmentMaxes);
    return geoUpdatePathBox(p);
}

// ---------------------------------------------------------------------------
// Splitting paths

GeoStatus geoSplitPathAt(const GeoPath* path, const GeoPlace& place, GeoPath** before, GeoPath** after)
{
    if (before == nullptr || after == nullptr)
        return GEO_BAD_ARG;
    *before = nullptr;
    *after = nullptr;
    if (!hasArrays(path) || !pathHasBoxes(path) || place.position < 0 || place.position >= path->pointCount ||
        !inParamWindow(place.t))
        return GEO_BAD_ARG;
    const int32_t p = place.position;
    const double t = clampUnit(place.t);
    const GeoPathPoint& c = place.point;
    GeoStatus st = GEO_OK;
    const int degenerate = geoIsPathDegenerate(path, st);
    if (geoFailed(st))
        return st;
    const bool sep = isSeparated(path);
    const int n = path->pointCount;
    int32_t last;
    st = geoLastSegmentStart(path, last);
    if (geoFailed(st))
        return st;
    const int firstKind = kindOf(path->codes[1]);
    const int lastKind = kindOf(path->codes[last + 1]);

    auto twoResults = [&](GeoStatus s1, GeoStatus s2) {
        if (geoFailed(s1) || geoFailed(s2)) {
            geoFreePath(before);
            geoFreePath(after);
            return geoFailed(s1) ? s1 : s2;
        }
        return GEO_OK;
    };
    if (degenerate != 0) {
        const GeoStatus s1 = geoCreatePointPath(before, path->points[0], firstKind, sep ? 1 : 0);
        const GeoStatus s2 = geoFailed(s1) ? GEO_OK : geoCreatePointPath(after, path->points[0], firstKind, sep ? 1 : 0);
        return twoResults(s1, s2);
    }
    // At the very start or the very end: a point path on that side.
    if (p == 0 && t < kEndParam && dist2(c, path->points[0]) < kSnap2) {
        const GeoStatus s1 = geoCreatePointPath(before, path->points[0], firstKind, sep ? 1 : 0);
        const GeoStatus s2 = geoFailed(s1) ? GEO_OK : geoCopyPath(path, after);
        return twoResults(s1, s2);
    }
    const GeoPathPoint& lastPoint = path->points[n - 1];
    if (((p == last && t > 0.9999) || (p == n - 1 && t < kEndParam)) && dist2(c, lastPoint) < kSnap2) {
        const GeoStatus s1 = geoCopyPath(path, before);
        const GeoStatus s2 = geoFailed(s1) ? GEO_OK : geoCreatePointPath(after, lastPoint, lastKind, sep ? 1 : 0);
        return twoResults(s1, s2);
    }
    int32_t next;
    GeoCode nc;
    st = segmentAt(path, p, next, nc);
    if (geoFailed(st))
        return st;
    const int32_t segPoints = segmentPoints(nc);

    // A cut at a joint: the points up to the joint, and from the joint on.
    int32_t joint = -1;
    if (t < kEndParam && dist2(c, path->points[p]) < kSnap2)
        joint = p;
    else if (t > 0.9999 && dist2(c, path->points[p + segPoints - 1]) < kSnap2)
        joint = next;
    if (joint >= 0 && joint < n - 1) {
        int32_t k, total;
        st = indexOfStart(path, joint, k, total);
        if (geoFailed(st))
            return st;
        const int32_t beforeCount = sep ? joint : joint + 1;
        const int32_t afterCount = n - joint;
        st = geoCreatePath(k, before, beforeCount);
        if (!geoFailed(st))
            st = geoCreatePath(total - k, after, afterCount);
        if (geoFailed(st))
            return twoResults(st, GEO_OK);
        GeoPath* b = *before;
        GeoPath* a = *after;
        geoCopyBytes(b->points, sizeof(GeoPathPoint) * static_cast<size_t>(beforeCount), path->points);
        geoCopyBytes(b->codes, static_cast<size_t>(beforeCount), path->codes);
        geoCopyBytes(b->segmentMins, sizeof(GeoPathPoint) * static_cast<size_t>(k), path->segmentMins);
        geoCopyBytes(b->segmentMaxes, sizeof(GeoPathPoint) * static_cast<size_t>(k), path->segmentMaxes);
        geoCopyBytes(a->points, sizeof(GeoPathPoint) * static_cast<size_t>(afterCount), path->points + joint);
        geoCopyBytes(a->codes, static_cast<size_t>(afterCount), path->codes + joint);
        geoCopyBytes(a->segmentMins, sizeof(GeoPathPoint) * static_cast<size_t>(total - k), path->segmentMins + k);
        geoCopyBytes(a->segmentMaxes, sizeof(GeoPathPoint) * static_cast<size_t>(total - k), path->segmentMaxes + k);
        a->codes[0] = sep ? geoStartCodeTable[a->codes[1]] : GEO_CODE_START;
        geoUpdatePathBox(b);
        geoUpdatePathBox(a);
        return GEO_OK;
    }

    // A cut inside a segment.
    int32_t k, total;
    st = indexOfStart(path, p, k, total);
    if (geoFailed(st))
        return st;
    GeoSegmentHalf h1, h2;
    st = geoSplitSegmentAt(path->points + p, path->codes + p, t, c, GEO_WANT_BOTH, &h1, &h2);
    if (geoFailed(st))
        return st;
    const int32_t beforeCount = p + segPoints;
    const int32_t afterCount = n - p;
    st = geoCreatePath(k + 1, before, beforeCount);
    if (!geoFailed(st))
        st = geoCreatePath(total - k, after, afterCount);
    if (geoFailed(st))
        return twoResults(st, GEO_OK);
    GeoPath* b = *before;
    GeoPath* a = *after;
    geoCopyBytes(b->points, sizeof(GeoPathPoint) * static_cast<size_t>(p), path->points);
    geoCopyBytes(b->codes, static_cast<size_t>(p), path->codes);
    geoCopyBytes(b->segmentMins, sizeof(GeoPathPoint) * static_cast<size_t>(k), path->segmentMins);
    geoCopyBytes(b->segmentMaxes, sizeof(GeoPathPoint) * static_cast<size_t>(k), path->segmentMaxes);
    for (int32_t i = 0; i < segPoints; ++i) {
        b->points[p + i] = h1.points[i];
        b->codes[p + i] = h1.codes[i];
    }
    b->segmentMins[k] = h1.boxMin;
    b->segmentMaxes[k] = h1.boxMax;
    for (int32_t i = 0; i < segPoints; ++i) {
        a->points[i] = h2.points[i];
        a->codes[i] = h2.codes[i];
    }
    a->codes[0] = sep ? geoStartCodeTable[nc] : GEO_CODE_START;
    const int32_t rest = n - (p + segPoints);
    geoCopyBytes(a->points + segPoints, sizeof(GeoPathPoint) * static_cast<size_t>(rest), path->points + p + segPoints);
    geoCopyBytes(a->codes + segPoints, static_cast<size_t>(rest), path->codes + p + segPoints);
    a->segmentMins[0] = h2.boxMin;
    a->segmentMaxes[0] = h2.boxMax;
    geoCopyBytes(a->segmentMins + 1, sizeof(GeoPathPoint) * static_cast<size_t>(total - k - 1),
                 path->segmentMins + k + 1);
    geoCopyBytes(a->segmentMaxes + 1, sizeof(GeoPathPoint) * static_cast<size_t>(total - k - 1),
                 path->segmentMaxes + k + 1);
    geoUpdatePathBox(b);
    geoUpdatePathBox(a);
    return GEO_OK;
}

GeoStatus geoOpenClosedPathAt(const GeoPath* path, const GeoPlace& place, GeoPath** result)
{
    if (result == nullptr)
        return GEO_BAD_ARG;
    *result = nullptr;
    if (!hasArrays(path) || geoPathIsOpen(path) != 0)
        return GEO_BAD_ARG;
    GeoPath* before = nullptr;
    GeoPath* after = nullptr;
    GeoStatus st = geoSplitPathAt(path, place, &before, &after);
    if (geoFailed(st))
        return st;
    // A path counts as closed when its ends lie within sqrt(1e-10), but a
    // join needs them within sqrt(1e-13): close the remaining gap on the
    // joint, so that every closed path can be re-started.
    const GeoPathPoint& end = after->points[after->pointCount - 1];
    if (dist2(end, before->points[0]) >= 1e-13) {
        before->points[0] = end;
        st = geoUpdateSegmentBoxes(before);
    }
    if (!geoFailed(st))
        st = geoJoinPaths(after, before, result);
    geoFreePath(&before);
    geoFreePath(&after);
    return st;
}

// ---------------------------------------------------------------------------
// Joining

GeoStatus geoJoinPaths(const GeoPath* a, const GeoPath* b, GeoPath** result)
{
    if (result == nullptr)
        return GEO_BAD_ARG;
    *result = nullptr;
    const bool noA = a == nullptr || a->pointCount <= 0;
    const bool noB = b == nullptr || b->pointCount <= 0;
    if (noA && noB)
        return GEO_BAD_ARG;
    if (noA)
        return geoCopyPath(b, result);
    if (noB)
        return geoCopyPath(a, result);
    if (a->points == nullptr || a->codes == nullptr || b->points == nullptr || b->codes == nullptr)
        return GEO_BAD_ARG;
    if (dist2(a->points[a->pointCount - 1], b->points[0]) >= 1e-13)
        return GEO_BAD_ARG;
    GeoStatus st = GEO_OK;
    const int degA = geoIsPathDegenerate(a, st);
    if (geoFailed(st))
        return st;
    const int degB = geoIsPathDegenerate(b, st);
    if (geoFailed(st))
        return st;
    if (degA != 0) {
        if (degB != 0 && a->pointCount > 1 && a->codes[1] == GEO_CODE_LINE_END)
            return geoCopyPath(a, result);
        return geoCopyPath(b, result);
    }
    if (degB != 0)
        return geoCopyPath(a, result);
    if (!pathHasBoxes(a) || !pathHasBoxes(b))
        return GEO_BAD_ARG;

    // b in a's form.
    const bool sepA = isSeparated(a);
    GeoPath* converted = nullptr;
    const GeoPath* bb = b;
    if (sepA != isSeparated(b)) {
        st = geoCopyPath(b, &converted);
        if (!geoFailed(st))
            st = sepA ? geoSeparateSegments(&converted) : geoJoinSegments(&converted);
        if (geoFailed(st)) {
            geoFreePath(&converted);
            return st;
        }
        bb = converted;
    }
    const int32_t skip = sepA ? 0 : 1;
    const int64_t points = static_cast<int64_t>(a->pointCount) + bb->pointCount - skip;
    const int64_t segments = static_cast<int64_t>(a->segmentCount) + bb->segmentCount;
    GeoPath* out = nullptr;
    st = createSized(points, segments, &out);
    if (geoFailed(st)) {
        geoFreePath(&converted);
        return st;
    }
    geoCopyBytes(out->points, sizeof(GeoPathPoint) * static_cast<size_t>(a->pointCount), a->points);
    geoCopyBytes(out->codes, static_cast<size_t>(a->pointCount), a->codes);
    const size_t rest = static_cast<size_t>(bb->pointCount - skip);
    geoCopyBytes(out->points + a->pointCount, sizeof(GeoPathPoint) * rest, bb->points + skip);
    geoCopyBytes(out->codes + a->pointCount, rest, bb->codes + skip);
    geoCopyBytes(out->segmentMins, sizeof(GeoPathPoint) * static_cast<size_t>(a->segmentCount), a->segmentMins);
    geoCopyBytes(out->segmentMaxes, sizeof(GeoPathPoint) * static_cast<size_t>(a->segmentCount), a->segmentMaxes);
    geoCopyBytes(out->segmentMins + a->segmentCount, sizeof(GeoPathPoint) * static_cast<size_t>(bb->segmentCount),
                 bb->segmentMins);
    geoCopyBytes(out->segmentMaxes + a->segmentCount, sizeof(GeoPathPoint) * static_cast<size_t>(bb->segmentCount),
                 bb->segmentMaxes);
    out->boxMin = a->boxMin;
    out->boxMax = a->boxMax;
    geoExtendBox(bb->boxMin, bb->boxMax, out->boxMin, out->boxMax);
    geoFreePath(&converted);
    *result = out;
    return GEO_OK;
}

// ---------------------------------------------------------------------------
// Segment box index

namespace {

constexpr int32_t kLeafSize = 8;
constexpr int kMaxDepth = GEO_INDEX_MAX_DEPTH;

inline double lowOf(double v) { return std::isnan(v) ? -std::numeric_limits<double>::infinity() : v; }
inline double highOf(double v) { return std::isnan(v) ? std::numeric_limits<double>::infinity() : v; }
inline double keyOf(double v) { return std::isnan(v) ? 0.0 : v; }

// The node `id` over the segments lo .. hi-1 of a run index and the nodes
// below it (numbered from id on, the left child next); `count` is the next
// free node.
void buildRuns(GeoBoxNode* nodes, int32_t& count, const GeoPathPoint* mins, const GeoPathPoint* maxes, int32_t lo,
               int32_t hi)
{
    const int32_t id = count++;
    GeoBoxNode& node = nodes[id];
    if (hi - lo <= kRunLeaf) {
        double minX = std::numeric_limits<double>::infinity(), minY = minX;
        double maxX = -std::numeric_limits<double>::infinity(), maxY = maxX;
        for (int32_t s = lo; s < hi; ++s) {
            minX = std::min(minX, lowOf(mins[s].x));
            minY = std::min(minY, lowOf(mins[s].y));
            maxX = std::max(maxX, highOf(maxes[s].x));
            maxY = std::max(maxY, highOf(maxes[s].y));
        }
        node = GeoBoxNode{minX, maxX, minY, maxY, lo, hi - lo};
        return;
    }
    const int32_t mid = lo + (hi - lo) / 2;
    buildRuns(nodes, count, mins, maxes, lo, mid);
    const int32_t right = count;
    buildRuns(nodes, count, mins, maxes, mid, hi);
    const GeoBoxNode& l = nodes[id + 1];
    const GeoBoxNode& r = nodes[right];
    nodes[id] = GeoBoxNode{std::min(l.minX, r.minX), std::max(l.maxX, r.maxX), std::min(l.minY, r.minY),
                           std::max(l.maxY, r.maxY), right, 0};
}

} // namespace

namespace {

// The start every segment index shares: `index` emptied, the path checked,
// each segment's point position and number recorded in `idx` (arrays
// cleared first when `zeroed`). A path without segments is finished here:
// `index` takes `idx` as it is. On failure nothing is held.
GeoStatus startSegmentIndex(const GeoPath* path, GeoSegmentIndex& index, GeoSegmentIndex& idx, bool zeroed)
{
    index = GeoSegmentIndex{};
    idx = GeoSegmentIndex{};
    if (!hasArrays(path) || !pathHasBoxes(path))
        return GEO_BAD_ARG;
    idx.positions = zeroed ? geoAllocArray<int32_t>(path->segmentCount)
                           : geoAllocArrayUnzeroed<int32_t>(path->segmentCount);
    idx.order = zeroed ? geoAllocArray<int32_t>(path->segmentCount)
                       : geoAllocArrayUnzeroed<int32_t>(path->segmentCount);
    if (idx.positions == nullptr || idx.order == nullptr) {
        geoFreeSegmentIndex(idx);
        return GEO_NO_MEMORY;
    }
    SegmentWalk w(path);
    while (!w.atEnd()) {
        const GeoStatus st = w.load();
        if (geoFailed(st)) {
            geoFreeSegmentIndex(idx);
            return st;
        }
        idx.positions[w.index] = w.position;
        idx.order[w.index] = w.index;
        w.advance();
    }
    idx.segmentCount = w.index;
    if (idx.segmentCount == 0)
        index = idx;
    return GEO_OK;
}

// An index of the path's segments as geoBuildSegmentIndex makes it, with the
// same checks and answers, but grouping runs of consecutive segments (a
// path's neighbouring segments lie side by side) by halving the path's
// order instead of splitting at medians: the same segments meet a query box
// (a query lists them sorted), in a tree of another shape.
GeoStatus buildRunIndex(const GeoPath* path, GeoSegmentIndex& index)
{
    GeoSegmentIndex idx;
    const GeoStatus st = startSegmentIndex(path, index, idx, false);
    if (geoFailed(st) || idx.segmentCount == 0)
        return st;
    const int32_t n = idx.segmentCount;
    // Every split leaves more than kRunLeaf / 2 entries on each side.
    const int64_t maxNodes = 2 * (static_cast<int64_t>(n) / (kRunLeaf / 2) + 1);
    idx.nodes = geoAllocArrayUnzeroed<GeoBoxNode>(maxNodes);
    if (idx.nodes == nullptr) {
        geoFreeSegmentIndex(idx);
        return GEO_NO_MEMORY;
    }
    buildRuns(idx.nodes, idx.nodeCount, path->segmentMins, path->segmentMaxes, 0, n);
    index = idx;
    return GEO_OK;
}

} // namespace

void geoFreeSegmentIndex(GeoSegmentIndex& index)
{
    geoFree(index.nodes);
    geoFree(index.order);
    geoFree(index.positions);
    index = GeoSegmentIndex{};
}

namespace {

// A path's kept index; `built` false when building it failed (the path is
// then scanned as without a scope).
struct CachedIndex {
    GeoSegmentIndex index;
    bool built = false;
};

struct PathIndexCache {
    std::unordered_map<const GeoPath*, CachedIndex> items;
};
PathIndexCache* g_pathIndexCache = nullptr;

} // namespace

GeoSegmentIndexScope::GeoSegmentIndexScope()
{
    if (g_pathIndexCache != nullptr)
        return; // the outer scope keeps the indexes
    m_cache = new (std::nothrow) PathIndexCache();
    g_pathIndexCache = static_cast<PathIndexCache*>(m_cache);
}

GeoSegmentIndexScope::~GeoSegmentIndexScope()
{
    auto* cache = static_cast<PathIndexCache*>(m_cache);
    if (cache == nullptr)
        return;
    for (auto& entry : cache->items)
        geoFreeSegmentIndex(entry.second.index);
    delete cache;
    g_pathIndexCache = nullptr;
}

const GeoSegmentIndex* geoCachedSegmentIndex(const GeoPath* path)
{
    if (g_pathIndexCache == nullptr || path == nullptr || path->segmentCount <= kIndexThreshold)
        return nullptr;
    auto found = g_pathIndexCache->items.find(path);
    if (found != g_pathIndexCache->items.end())
        return found->second.built ? &found->second.index : nullptr;
    CachedIndex* slot = nullptr;
    try {
        slot = &g_pathIndexCache->items[path];
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    slot->built = !geoFailed(geoBuildSegmentIndex(path, slot->index));
    return slot->built ? &slot->index : nullptr;
}

void geoFreeIndexList(GeoIndexList& list)
{
    geoFree(list.items);
    list = GeoIndexList{};
}

GeoStatus geoBuildSegmentIndex(const GeoPath* path, GeoSegmentIndex& index)
{
    GeoSegmentIndex idx;
    const GeoStatus st = startSegmentIndex(path, index, idx, true);
    if (geoFailed(st) || idx.segmentCount == 0)
        return st;
    const int32_t n = idx.segmentCount;
    // Every split leaves at least kLeafSize / 2 entries on each side.
    const int64_t maxNodes = 2 * (static_cast<int64_t>(n) / (kLeafSize / 2) + 1);
    idx.nodes = geoAllocArray<GeoBoxNode>(maxNodes);
    if (idx.nodes == nullptr) {
        geoFreeSegmentIndex(idx);
        return GEO_NO_MEMORY;
    }
    // The centre keys of the segments, computed once and moved with their
    // segment numbers, so the splits compare keys held side by side; the
    // boxes stay in place, by segment, read when a node's box is made. The
    // comparisons are the same as on the numbers themselves, so the tree
    // and its order are too.
    struct Box {
        double minX, minY, maxX, maxY; // NaN widened to infinity
    };
    struct Item {
        double cx, cy; // twice the centre, NaN as 0
        int32_t s;
    };
    Item* items = geoAllocArrayUnzeroed<Item>(n);
    Box* boxes = geoAllocArrayUnzeroed<Box>(n);
    if (items == nullptr || boxes == nullptr) {
        geoFree(items);
        geoFree(boxes);
        geoFreeSegmentIndex(idx);
        return GEO_NO_MEMORY;
    }
    const GeoPathPoint* mins = path->segmentMins;
    const GeoPathPoint* maxes = path->segmentMaxes;
    for (int32_t s = 0; s < n; ++s) {
        boxes[s] = Box{lowOf(mins[s].x), lowOf(mins[s].y), highOf(maxes[s].x), highOf(maxes[s].y)};
        items[s] = Item{keyOf(mins[s].x) + keyOf(maxes[s].x), keyOf(mins[s].y) + keyOf(maxes[s].y), s};
    }
    struct Pending {
        int32_t begin, end, parent; // parent: node whose right child this is, or -1
    };
    Pending stack[kMaxDepth];
    int depth = 0;
    stack[depth++] = Pending{0, n, -1};
    while (depth > 0) {
        const Pending job = stack[--depth];
        const int32_t id = idx.nodeCount++;
        if (job.parent >= 0)
            idx.nodes[job.parent].first = id;
        GeoBoxNode& node = idx.nodes[id];
        double minX = std::numeric_limits<double>::infinity(), minY = minX;
        double maxX = -std::numeric_limits<double>::infinity(), maxY = maxX;
        double cMinX = minX, cMaxX = maxX, cMinY = minY, cMaxY = maxY;
        for (int32_t i = job.begin; i < job.end; ++i) {
            const Item& it = items[i];
            const Box& b = boxes[it.s];
            minX = std::min(minX, b.minX);
            minY = std::min(minY, b.minY);
            maxX = std::max(maxX, b.maxX);
            maxY = std::max(maxY, b.maxY);
            cMinX = std::min(cMinX, it.cx);
            cMaxX = std::max(cMaxX, it.cx);
            cMinY = std::min(cMinY, it.cy);
            cMaxY = std::max(cMaxY, it.cy);
        }
        node.minX = minX;
        node.minY = minY;
        node.maxX = maxX;
        node.maxY = maxY;
        const int32_t size = job.end - job.begin;
        if (size <= kLeafSize || depth + 2 > kMaxDepth) {
            node.first = job.begin;
            node.count = size;
            continue;
        }
        node.count = 0;
        // Split at the median of the box centres along their wider spread.
        const int32_t mid = job.begin + size / 2;
        if ((cMaxX - cMinX) >= (cMaxY - cMinY))
            std::nth_element(items + job.begin, items + mid, items + job.end, [](const Item& l, const Item& r) {
                return l.cx < r.cx || (l.cx == r.cx && l.s < r.s);
            });
        else
            std::nth_element(items + job.begin, items + mid, items + job.end, [](const Item& l, const Item& r) {
                return l.cy < r.cy || (l.cy == r.cy && l.s < r.s);
            });
        stack[depth++] = Pending{mid, job.end, id}; // the right child, numbered after the left subtree
        stack[depth++] = Pending{job.begin, mid, -1}; // the left child is the next node
    }
    for (int32_t i = 0; i < n; ++i)
        idx.order[i] = items[i].s;
    geoFree(items);
    geoFree(boxes);
    index = idx;
    return GEO_OK;
}

GeoStatus geoQuerySegmentIndex(const GeoSegmentIndex& index, const GeoPath* path, const GeoPathPoint& minCorner,
                               const GeoPathPoint& maxCorner, double margin, GeoIndexList& found)
{
    found.count = 0;
    if (!geoVisitSegmentIndex(index, path, minCorner, maxCorner, margin, [&](int32_t s) { return pushIndex(found, s); }))
        return GEO_NO_MEMORY;
    std::sort(found.items, found.items + found.count);
    return GEO_OK;
}
