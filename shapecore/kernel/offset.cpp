// Offsetting of regions: drivers, raw segment offset, inverted arcs, end
// caps, plausibility and result filter.
#include "shapecore/kernel/offset.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <set>
#include <vector>

#include "shapecore/kernel/arc_convert.h"
#include "shapecore/kernel/boolean_ops.h"
#include "shapecore/kernel/evaluate.h"
#include "shapecore/kernel/intersect_line_arc.h"
#include "shapecore/kernel/math.h"
#include "shapecore/kernel/memory_manager.h"
#include "shapecore/kernel/offset_inside.h"
#include "shapecore/kernel/offset_joins.h"
#include "shapecore/kernel/offset_loops.h"
#include "shapecore/kernel/path_ops.h"
#include "shapecore/kernel/regions.h"
#include "shapecore/kernel/resegment.h"
#include "shapecore/kernel/simplify.h"

namespace {

constexpr double kUndefined = -1000.0; // a point without a normal
constexpr double kNoNormal = 1000.0;   // centre and angle entries of an arc
// How many tolerances below the distance the ground of a closed offset
// begins for the loop removal (see GeoOffsetGround).
constexpr double kGroundMargin = 5.0;

// Relative growth of the distance at which coinciding passes are offset again.
constexpr double kCoincidentNudge = 1e-5;
// Pen outlines whose bands would cover their box more times over than this
// are made as the union of the swept pieces (see penCoverage).
constexpr double kCrowdedCoverage = 4.0;
// The working area of a region whose own area does not tell its side: an
// open path's pen outline, a closed path enclosing nothing.
constexpr double kHairBelowZero = -1e-13;

// An array from the kernel allocator, freed with its holder.
template <class T>
struct KernelArray {
    T* items = nullptr;

    explicit KernelArray(int64_t count) : items(geoAllocArray<T>(count)) {}
    KernelArray(const KernelArray&) = delete;
    KernelArray& operator=(const KernelArray&) = delete;
    ~KernelArray() { geoFree(items); }
    T& operator[](int64_t i) { return items[i]; }
};

// A separated-form path under construction, in arrays from the kernel
// allocator. When memory runs out the path stops growing and make() fails.
struct Separated {
    GeoPathPoint* points = nullptr;
    GeoCode* codes = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
    int32_t segments = 0;
    bool failed = false;

    Separated() = default;
    Separated(const Separated&) = delete;
    Separated& operator=(const Separated&) = delete;
    ~Separated()
    {
        geoFree(points);
        geoFree(codes);
    }

    void add(const GeoPathPoint& p, GeoCode c)
    {
        if (failed)
            return;
        if (count == capacity) {
            const int64_t grown = 2 * int64_t{capacity} + 32;
            GeoPathPoint* morePoints = grown > INT32_MAX ? nullptr
                                       : points == nullptr ? geoAllocArray<GeoPathPoint>(grown)
                                                           : geoReallocArray(points, grown);
            if (morePoints == nullptr) {
                failed = true;
                return;
            }
            points = morePoints;
            GeoCode* moreCodes = codes == nullptr ? geoAllocArray<GeoCode>(grown) : geoReallocArray(codes, grown);
            if (moreCodes == nullptr) {
                failed = true;
                return;
            }
            codes = moreCodes;
            capacity = static_cast<int32_t>(grown);
        }
        points[count] = p;
        codes[count] = c;
        ++count;
    }
    // Copies the segment at `pos` of a separated path; returns its point count.
    int32_t copy(const GeoPath* path, int32_t pos)
    {
        const int32_t n = path->codes[pos] == GEO_CODE_ARC_START ? 5 : 2;
        for (int32_t i = 0; i < n; ++i)
            add(path->points[pos + i], path->codes[pos + i]);
        ++segments;
        return n;
    }
    void line(const GeoPathPoint& a, const GeoPathPoint& b)
    {
        add(a, GEO_CODE_LINE_START);
        add(b, GEO_CODE_LINE_END);
        ++segments;
    }
    void arc(const GeoPathPoint& centre, double radius, double start, double sweep)
    {
        auto on = [&](double a) { return GeoPathPoint{centre.y + radius * std::sin(a), centre.x + radius * std::cos(a)}; };
        add(on(start), GEO_CODE_ARC_START);
        add(on(start + sweep / 2), GEO_CODE_ARC_MID);
        add(centre, GEO_CODE_ARC_CENTRE);
        add(GeoPathPoint{sweep, start}, GEO_CODE_ARC_ANGLES);
        add(on(start + sweep), GEO_CODE_ARC_END);
        ++segments;
    }
    // A new path (null when empty).
    GeoStatus make(GeoPath** out) const
    {
        *out = nullptr;
        if (failed)
            return GEO_NO_MEMORY;
        if (segments == 0)
            return GEO_OK;
        GeoStatus st = geoCreatePath(segments, out, count);
        if (geoFailed(st))
            return st;
        std::copy(points, points + count, (*out)->points);
        std::copy(codes, codes + count, (*out)->codes);
        return geoUpdateSegmentBoxes(*out);
    }
};

int32_t segmentSize(const GeoPath* p, int32_t pos) { return p->codes[pos] == GEO_CODE_ARC_START ? 5 : 2; }

// Whether the offset of the arc with this sweep on side s goes toward its centre.
bool towardCentre(double sweep, int side) { return (sweep < 0.0 && side == 1) || (sweep > 0.0 && side == 0); }

// Segment start positions of a separated path.
std::vector<int32_t> segmentStarts(const GeoPath* p)
{
    std::vector<int32_t> starts;
    for (int32_t pos = 0; pos < p->pointCount; pos += segmentSize(p, pos))
        starts.push_back(pos);
    return starts;
}

// Inverted arcs of a source path for distance r on side s, per segment.
std::vector<bool> invertedArcs(const GeoPath* source, int side, double r)
{
    std::vector<bool> flags;
    for (int32_t pos : segmentStarts(source)) {
        bool inverted = false;
        if (source->codes[pos] == GEO_CODE_ARC_START) {
            const double sweep = source->points[pos + 3].y;
            const double rr = geoDistanceSqr(source->points[pos], source->points[pos + 2]);
            inverted = towardCentre(sweep, side) && rr < r * r;
        }
        flags.push_back(inverted);
    }
    return flags;
}

// The path without the flagged segments; null when nothing would be left.
GeoStatus without(const GeoPath* p, const std::vector<bool>& drop, GeoPath** out)
{
    Separated s;
    const std::vector<int32_t> starts = segmentStarts(p);
    for (size_t k = 0; k < starts.size(); ++k)
        if (!drop[k])
            s.copy(p, starts[k]);
    return s.make(out);
}

// Removes inverted arcs from the raw offset: everywhere, or only the leading
// ones (those from the first inverted arc among the first three segments
// on) and the trailing ones (likewise from the end). Both ends are judged
// on the source's segments before anything is removed, as the raw offset's
// segments stand one for one with the source's only until then.
enum class InvertedMode { All, Ends };

GeoStatus dropInvertedArcs(InvertedMode mode, int side, const GeoPath* source, GeoPath** raw, double r)
{
    std::vector<bool> inverted = invertedArcs(source, side, r);
    const int32_t n = static_cast<int32_t>(inverted.size());
    std::vector<bool> drop(n, false);
    if (mode == InvertedMode::All) {
        drop = inverted;
    } else {
        int32_t k = 0;
        while (k < std::min(n, 3) && !inverted[k])
            ++k;
        if (k < std::min(n, 3))
            for (; k < n && inverted[k]; ++k)
                drop[k] = true;
        k = n - 1;
        while (k >= std::max(0, n - 3) && !inverted[k])
            --k;
        if (k >= std::max(0, n - 3))
            for (; k >= 0 && inverted[k]; --k)
                drop[k] = true;
    }
    if (std::find(drop.begin(), drop.end(), true) == drop.end())
        return GEO_OK;
    GeoPath* rebuilt = nullptr;
    const GeoStatus st = without(*raw, drop, &rebuilt);
    if (geoFailed(st))
        return st;
    if (rebuilt == nullptr)
        return GEO_OK; // nothing would be left: keep everything
    geoFreePath(raw);
    *raw = rebuilt;
    return GEO_OK;
}

GeoVector tangentOf(const GeoPath* path, int32_t pos, double t)
{
    GeoVector v;
    geoPathEval(path, pos, t, GEO_EVAL_TANGENT, v);
    return v;
}

// The end cap at P with unit tangent T (out of the path at its end, into it
// at its start), on side s: from the side arriving `rIn` from the path to
// the side leaving `rOut` from it, reaching r = min(rIn, rOut) beyond P. A
// cap `wide` other than rIn or rOut (a second try's) lies that far out
// across the path and beyond P, joined to the sides by short lines: where a
// cap would run along or touch another pass of the offset (the path ends on
// the line of one of its own segments), the cap apart from it crosses that
// pass instead. `arriving` and `leaving` are the offset's end before the
// cap and its start after it. GEO_BAD_ARG for an unknown style.
GeoStatus endCap(Separated& out, int style, bool roundJoints, bool atEnd, const GeoPathPoint& p, const GeoVector& t,
                 double rIn, double rOut, double wide, int side, const GeoPathPoint& arriving,
                 const GeoPathPoint& leaving)
{
    if (style != GEO_CAP_SQUARE && style != GEO_CAP_ROUND && style != GEO_CAP_SQUARE_TOO && style != GEO_CAP_NONE)
        return GEO_BAD_ARG;
    // Outward direction of the cap and the normal on which it starts (side 1).
    const GeoVector dir = atEnd ? t : GeoVector{-t.x, -t.y};
    const GeoVector from = atEnd ? GeoVector{t.y, -t.x} : GeoVector{-t.y, t.x};
    // The normal on which the cap starts on this side.
    const GeoVector n = side == 1 ? from : GeoVector{-from.x, -from.y};
    auto at = [&](double along, double across) {
        return GeoPathPoint{p.y + along * dir.y + across * n.y, p.x + along * dir.x + across * n.x};
    };
    if (style == GEO_CAP_NONE) {
        // Without a cap round joints close the end as they join a corner (a
        // half circle ahead); straight ones end flat, straight across (as a
        // corner turning back they would be squared off).
        if (!roundJoints)
            out.line(at(0.0, rIn), at(0.0, -rOut));
        return GEO_OK;
    }
    const double r = std::min(rIn, rOut);
    const bool widened = wide != rIn || wide != rOut;
    if (widened)
        out.line(at(0.0, rIn), at(0.0, wide));
    if (style == GEO_CAP_ROUND) {
        const double a0 = std::atan2(from.y, from.x);
        if (side == 1)
            out.arc(p, wide, a0, GEO_PI);
        else
            out.arc(p, wide, a0 + GEO_PI, -GEO_PI);
    } else if (widened) {
        // As far beyond the end as across.
        out.line(at(0.0, wide), at(wide, wide));
        out.line(at(wide, wide), at(wide, -wide));
        out.line(at(wide, -wide), at(0.0, -wide));
    } else {
        // The sides are the joints from the offset's own ends where it ends
        // on them. Where it does not (an inverted arc at the path's end went)
        // a side is drawn, so that the joint from the offset does not cut
        // the cap's corner off.
        const double room = 1e-9 * (1.0 + std::fabs(p.x) + std::fabs(p.y) + r);
        const bool sideIn = geoDistanceSqr(arriving, at(0.0, r)) > room * room;
        const bool sideOut = geoDistanceSqr(leaving, at(0.0, -r)) > room * room;
        if (sideIn)
            out.line(at(0.0, r), at(r, r));
        out.line(at(r, r), at(r, -r));
        if (sideOut)
            out.line(at(r, -r), at(0.0, -r));
    }
    if (widened)
        out.line(at(0.0, -wide), at(0.0, -rOut));
    return GEO_OK;
}

double regionArea(const GeoRegion* r) { return r->area; }

GeoStatus freeAndFail(GeoStatus st, std::vector<GeoPath*> paths, std::vector<GeoRegion*> regions)
{
    for (GeoPath* p : paths)
        geoFreePath(&p);
    for (GeoRegion* r : regions)
        geoFreeRegionList(r);
    return st;
}

std::vector<GeoRegion*> members(GeoRegion* ring)
{
    std::vector<GeoRegion*> v;
    if (ring == nullptr)
        return v;
    GeoRegion* r = ring;
    do {
        v.push_back(r);
        r = r->next;
    } while (r != ring);
    return v;
}

// The area of the result of largest area in the ring (0 for none): an open
// source's outlines turn as it does, its holes against it (the source's
// own area gives no turn).
double largestTurn(GeoRegion* ring)
{
    double turn = 0.0;
    for (GeoRegion* res : members(ring))
        if (std::fabs(regionArea(res)) > std::fabs(turn))
            turn = regionArea(res);
    return turn;
}

// A copy of one region of a ring (no children).
GeoStatus copyOne(GeoRegion* region, GeoRegion** copy)
{
    GeoRegion* next = region->next;
    GeoRegion* prev = region->prev;
    region->next = region->prev = region;
    const GeoStatus st = geoCopyRegionList(0, region, copy);
    region->next = next;
    region->prev = prev;
    return st;
}

GeoPath* firstPath(const GeoRegion* r) { return r->edges != nullptr ? r->edges->path : nullptr; }

bool isOpen(const GeoRegion* r) { return (r->flags & GEO_REGION_OPEN) != 0; }

// Takes a closed region's signed area again over its contour as it now is.
// Every step that moves or removes points (joining the traced segments,
// resegmenting, simplifying, dropping short lines) calls this before the
// area is read again; a contour that no longer measures keeps its area.
void measureArea(GeoRegion* r)
{
    if (r == nullptr || r->edges == nullptr || isOpen(r))
        return;
    int orientation = 0;
    double area = 0.0;
    if (geoSignedArea(r->edges, orientation, area) == GEO_OK)
        r->area = area;
}

// Loops traced from the offset contour come in separated form, with short
// gaps where pieces were left out; joins their segments into one chain each
// (which bridges those gaps) and takes each area over the joined contour.
GeoStatus joinAndMeasure(GeoRegion* ring)
{
    for (GeoRegion* res : members(ring)) {
        GeoEdge* e = res->edges;
        if (e == nullptr)
            continue;
        do {
            int separated = 0;
            geoIsSeparated(e->path, separated);
            if (separated) {
                const GeoStatus st = geoJoinSegments(&e->path);
                if (geoFailed(st))
                    return st;
            }
            e = e->next;
        } while (e != res->edges);
        measureArea(res);
    }
    return GEO_OK;
}

// The source of the result filter with the index of its segment boxes, built
// at the first meeting test: every result is tested against the one source.
struct IndexedSource {
    const GeoPath* path = nullptr;
    GeoSegmentIndex index;
    GeoIndexList found; // answers of the last query
    bool built = false;
    int32_t lastNear = -1; // the segment that was last found within reach

    explicit IndexedSource(const GeoRegion* source) : path(firstPath(source)) {}
    IndexedSource(const IndexedSource&) = delete;
    IndexedSource& operator=(const IndexedSource&) = delete;
    ~IndexedSource()
    {
        geoFreeSegmentIndex(index);
        geoFreeIndexList(found);
    }
};

// Builds the source's segment index once, for sources large enough to
// profit from it.
GeoStatus indexSource(IndexedSource& b)
{
    if (!b.built && b.path != nullptr && b.path->segmentCount > 16 && b.path->segmentMins != nullptr &&
        b.path->segmentMaxes != nullptr) {
        // The loop removal's ground may have built it already.
        if (b.index.positions == nullptr) {
            const GeoStatus st = geoBuildSegmentIndex(b.path, b.index);
            if (geoFailed(st))
                return st;
        }
        b.built = true;
    }
    return GEO_OK;
}

GeoStatus pathsMeet(const GeoRegion* a, IndexedSource& b, int& meet)
{
    meet = 0;
    const GeoPath* pa = firstPath(a);
    if (pa == nullptr || b.path == nullptr)
        return GEO_OK;
    const GeoStatus st = indexSource(b);
    if (geoFailed(st))
        return st;
    return geoPathsMeetIndexed(pa, b.path, b.built ? &b.index : nullptr, meet);
}

// Distance from p to a path, every segment measured.
GeoStatus distanceOverWholePath(const GeoPath* path, const GeoPathPoint& p, double& distance)
{
    int32_t last = 0, position = 0;
    double t = 0.0;
    GeoPathPoint foot{};
    GeoStatus st = geoLastSegmentStart(path, last);
    if (!geoFailed(st))
        st = geoNearestOnPath(p, path, 0, last, nullptr, position, t, foot, distance);
    return st;
}

// Whether some point of the source contour lies within `reach` of p (at
// most reach away, or, when `strict`, less than reach away). With the index
// only the segments whose boxes lie within reach of p are measured, in the
// index's order, and the first one that qualifies answers.
GeoStatus sourceWithin(IndexedSource& src, const GeoPathPoint& p, double reach, bool strict, bool& within)
{
    within = false;
    const GeoPath* path = src.path;
    int32_t position = 0;
    double t = 0.0, d = 0.0;
    GeoPathPoint foot{};
    auto qualifies = [&](double distance) { return strict ? distance < reach : distance <= reach; };
    if (!src.built) {
        const GeoStatus st = distanceOverWholePath(path, p, d);
        within = qualifies(d);
        return st;
    }
    // Points asked one after another lie close together: the segment that
    // answered last is tried first. A segment within reach of p has its box
    // within reach too, so it is one the index would give.
    GeoStatus st = GEO_OK;
    auto measure = [&](int32_t s) {
        const int32_t pos = src.index.positions[s];
        st = geoNearestOnPath(p, path, pos, pos, nullptr, position, t, foot, d);
        if (!geoFailed(st) && qualifies(d)) {
            within = true;
            src.lastNear = s;
        }
        return !geoFailed(st) && !within;
    };
    if (src.lastNear >= 0) {
        // The segment's start lies clearly within reach: so does the segment.
        const GeoPathPoint& a = path->points[src.index.positions[src.lastNear]];
        const double inner = reach - 1e-9 * (1.0 + reach + std::fabs(p.x) + std::fabs(p.y));
        const double dx = p.x - a.x, dy = p.y - a.y;
        if (inner > 0.0 && dx * dx + dy * dy < inner * inner) {
            within = true;
            return GEO_OK;
        }
        if (!measure(src.lastNear))
            return st;
    }
    geoVisitSegmentIndex(src.index, path, p, p, reach, measure);
    return st;
}

// Whether p lies farther than `reach` from the source contour.
GeoStatus fartherThan(IndexedSource& src, const GeoPathPoint& p, double reach, bool& farther)
{
    bool within = false;
    const GeoStatus st = sourceWithin(src, p, reach, false, within);
    farther = !within;
    return st;
}

// Calls visit(q, goOn) with the start and then the middle of every segment
// of the path, in order, until it clears goOn or a step fails.
template <typename Visit>
GeoStatus visitStartsAndMiddles(const GeoPath* path, Visit&& visit)
{
    for (int32_t pos = 0; pos < path->pointCount - 1;) {
        int32_t next = 0;
        GeoCode code = 0;
        GeoStatus st = geoNextSegmentStart(path, pos, next, code);
        GeoPathPoint mid{};
        if (!geoFailed(st))
            st = geoSegmentEval(path->points + pos, code, 0.5, GEO_EVAL_POINT, mid.x, mid.y);
        if (geoFailed(st))
            return st;
        for (const GeoPathPoint& q : {path->points[pos], mid}) {
            bool goOn = true;
            st = visit(q, goOn);
            if (geoFailed(st) || !goOn)
                return st;
        }
        if (next <= pos)
            break;
        pos = next;
    }
    return GEO_OK;
}

// The column-wise inside test of the result the filter judges, taken once
// for both grid rules and kept, with its room, from result to result.
class ResultColumns {
public:
    GeoContourInside& of(const GeoRegion* res)
    {
        if (res != m_of) {
            endPointTests();
            m_inside.reset(firstPath(res));
            m_of = res;
        }
        return m_inside;
    }

    // The general point test of a result, with the point tests keeping
    // their ring indexes from the first such test on, while the result is
    // judged: a result is asked many points, and no ring changes meanwhile.
    GeoStatus generalInside(const GeoRegion* res, const GeoPathPoint& q, int& inside)
    {
        if (!m_pointTests)
            m_pointTests.emplace();
        return geoPointInRegion(res->edges, inside, res->boxMin, res->boxMax, q);
    }

    // Ends the kept ring indexes: before another ring is asked a few
    // points (which do not pay for an index) and before any region is
    // freed.
    void endPointTests() { m_pointTests.reset(); }

private:
    GeoContourInside m_inside;
    const GeoRegion* m_of = nullptr;
    std::optional<GeoPointTestScope> m_pointTests;
};

// Whether every point of the result's box and of its contour lies within
// `reach` of the source, found by one query at the middle of the box: the
// distance to the source grows by no more than the distance moved, so a
// centre within reach less the farthest of those points from it (less a
// slack far above the rounding of the distances) has them all within reach.
// False when the query cannot show it; the points are then measured one by
// one.
GeoStatus wholeWithin(const GeoRegion* res, IndexedSource& src, double reach, bool& all)
{
    all = false;
    const GeoPath* path = firstPath(res);
    GeoPathPoint c{};
    c.x = 0.5 * (res->boxMin.x + res->boxMax.x);
    c.y = 0.5 * (res->boxMin.y + res->boxMax.y);
    double far = std::hypot(0.5 * (res->boxMax.x - res->boxMin.x), 0.5 * (res->boxMax.y - res->boxMin.y));
    const double slack = 1e-9 * (1.0 + reach + std::fabs(c.x) + std::fabs(c.y));
    if (!(far + slack < reach))
        return GEO_OK;
    const GeoStatus st = visitStartsAndMiddles(path, [&](const GeoPathPoint& q, bool& goOn) {
        far = std::max(far, std::hypot(q.x - c.x, q.y - c.y));
        goOn = far + slack < reach;
        return GEO_OK;
    });
    if (geoFailed(st) || !(far + slack < reach))
        return st;
    return sourceWithin(src, c, reach - far - slack, false, all);
}

// Whether a closed result lies wholly within distance r of the source
// contour: the points of a grid over its box that lie inside it (a finer
// grid when the coarse one has no point inside) and the start and the middle
// of every segment of its contour are measured. A result of the offset has
// every point inside it at least r from the source: one that lies so is a
// loop that the loop tracing left where many passes of the joined contour
// tangle, at a bend tighter than r (grown: a hole; shrunk: an outline
// beside the true one). Inside points are measured first, as they decide
// for true results at the first one; when no grid point falls inside the
// result the answer is no.
//
// How far it goes: Full, or WholeOnly (answer only when the query at the
// middle of the box shows every point within reach; `decided` false
// otherwise), or Pointwise (that query already failed: every point
// measured).
enum class WithinWork { Full, WholeOnly, Pointwise };

GeoStatus withinDistance(const GeoRegion* res, IndexedSource& src, double r, ResultColumns& columns, bool& within,
                         WithinWork work = WithinWork::Full, bool* decided = nullptr)
{
    within = false;
    if (decided != nullptr)
        *decided = true;
    const GeoPath* path = firstPath(res);
    if (path == nullptr || path->pointCount < 2 || src.path == nullptr || res->edges->next != res->edges)
        return GEO_OK;
    GeoStatus st = indexSource(src);
    if (geoFailed(st))
        return st;
    const double reach = r + 1e-7 * std::max(1.0, r);
    bool allNear = false;
    if (work != WithinWork::Pointwise)
        st = wholeWithin(res, src, reach, allNear);
    if (geoFailed(st))
        return st;
    if (work == WithinWork::WholeOnly && !allNear) {
        if (decided != nullptr)
            *decided = false;
        return GEO_OK;
    }
    bool farther = false;
    bool any = false;
    // A grid point decides only when it lies inside the result: then one
    // farther than r answers no, and one within r shows that some point is
    // inside. Once a point inside has been seen, the distance is taken
    // first and the inside test is left out for points within r; the fine
    // grid's whole-column answers, which cost nothing more, pass over the
    // points they show outside before any distance. The answer is whether
    // some grid point lies inside and farther, so the order of the tests
    // does not change it.
    GeoContourInside& small = columns.of(res);
    int answers[32];
    for (int cells : {8, 32}) {
        const double w = (res->boxMax.x - res->boxMin.x) / cells;
        const double h = (res->boxMax.y - res->boxMin.y) / cells;
        for (int i = 0; i < cells; ++i) {
            const bool byColumn = small.usable() && small.column(res->boxMin.x + (i + 0.5) * w);
            // The fine grid, asked only when the coarse one found nothing
            // inside, mostly runs whole columns: those are answered at once.
            const bool byRows = byColumn && cells == 32 && small.rows(res->boxMin.y, h, 0.5, cells, answers);
            for (int j = 0; j < cells; ++j) {
                GeoPathPoint q{};
                q.x = res->boxMin.x + (i + 0.5) * w;
                q.y = res->boxMin.y + (j + 0.5) * h;
                if (any) {
                    // A column of few cuts and near segments answers a point
                    // for far less than a distance query.
                    if ((byRows && answers[j] == GEO_POINT_OUTSIDE) ||
                        (!byRows && byColumn && small.cheap() && small.inside(q) == GEO_POINT_OUTSIDE))
                        continue;
                    st = fartherThan(src, q, reach, farther);
                    if (geoFailed(st))
                        return st;
                    if (!farther)
                        continue;
                }
                int inside = byRows ? answers[j] : byColumn ? small.inside(q) : GEO_INSIDE_ASK_GENERAL;
                if (inside == GEO_INSIDE_ASK_GENERAL) {
                    st = columns.generalInside(res, q, inside);
                    if (geoFailed(st))
                        return st;
                }
                if (inside != GEO_POINT_INSIDE)
                    continue;
                if (!any) {
                    any = true;
                    if (allNear) {
                        // Every other grid point and the whole contour lie
                        // within reach too.
                        within = true;
                        return GEO_OK;
                    }
                    st = fartherThan(src, q, reach, farther);
                    if (geoFailed(st))
                        return st;
                }
                if (farther)
                    return GEO_OK;
            }
        }
        if (any)
            break;
    }
    if (!any)
        return GEO_OK;
    farther = false;
    st = visitStartsAndMiddles(path, [&](const GeoPathPoint& q, bool& goOn) {
        const GeoStatus measured = fartherThan(src, q, reach, farther);
        goOn = !farther;
        return measured;
    });
    if (geoFailed(st) || farther)
        return st;
    within = true;
    return GEO_OK;
}

// Whether point p lies inside the source contour, by a ray towards +x over
// the source's segments near the ray (from its box index): 1 inside, 0
// outside, -1 when this quick test does not decide (no index, a contour of
// several edges, an arc near the ray, or the ray passing within 1e-9 of a
// vertex or of p).
int quickInside(IndexedSource& src, const GeoRegion* source, const GeoPathPoint& p)
{
    GeoIndexList& found = src.found;
    if (!src.built || source->edges == nullptr || source->edges->next != source->edges)
        return -1;
    const GeoPath* path = src.path;
    constexpr double e = 1e-9;
    const GeoPathPoint from{p.y - e, p.x - e};
    const GeoPathPoint to{p.y + e, std::max(p.x, path->boxMax.x) + e};
    if (geoFailed(geoQuerySegmentIndex(src.index, path, from, to, 0.0, found)))
        return -1;
    bool inside = false;
    for (int32_t i = 0; i < found.count; ++i) {
        const int32_t pos = src.index.positions[found.items[i]];
        if (path->codes[pos + 1] != GEO_CODE_LINE_END)
            return -1;
        const GeoPathPoint& a = path->points[pos];
        const GeoPathPoint& b = path->points[pos + 1];
        if (std::fabs(a.y - p.y) < e || std::fabs(b.y - p.y) < e)
            return -1;
        if ((a.y > p.y) == (b.y > p.y))
            continue;
        const double x = a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y);
        if (std::fabs(x - p.x) < e)
            return -1;
        if (x > p.x)
            inside = !inside;
    }
    return inside ? 1 : 0;
}

// Whether a result that does not meet the source lies inside it
// (geoRegionContainment's GEO_FIRST_INSIDE). Such a result lies wholly on
// one side of the source's contour, so one of its points decides; the quick
// ray test answers when it can, the containment test otherwise.
GeoStatus insideSource(GeoRegion* res, GeoRegion* source, IndexedSource& src, bool& inside)
{
    inside = false;
    const GeoPath* path = firstPath(res);
    if (!isOpen(res) && !isOpen(source) && path != nullptr && path->pointCount > 0 &&
        std::fabs(res->area) < std::fabs(source->area)) {
        if (geoBoxRelation(res->boxMin, res->boxMax, source->boxMin, source->boxMax) != GEO_BOX_INSIDE)
            return GEO_OK;
        const int quick = quickInside(src, source, path->points[0]);
        if (quick >= 0) {
            inside = quick == 1;
            return GEO_OK;
        }
    }
    int16_t code = 0;
    const GeoStatus st = geoRegionContainment(res, source, code);
    inside = code == GEO_FIRST_INSIDE;
    return st;
}

// The result meets the source in fewer than three points, each at the very
// start or the very end of the source path.
GeoStatus touchesOnlyAtEnds(const GeoRegion* result, const GeoRegion* source, int& only)
{
    only = 0;
    const GeoPath* src = firstPath(source);
    GeoHitList hits;
    const GeoStatus st = geoPathPathIntersect(src, firstPath(result), hits);
    if (geoFailed(st))
        return st;
    if (hits.count < 3) {
        int32_t last = 0;
        geoLastSegmentStart(src, last);
        only = 1;
        for (int32_t i = 0; i < hits.count; ++i) {
            const bool atStart = hits.positionsA[i] == 0 && hits.paramsA[i] < 0.0001;
            const bool atEnd = hits.positionsA[i] == last && hits.paramsA[i] > 0.9999;
            if (!atStart && !atEnd)
                only = 0;
        }
    }
    geoFreeHitList(hits);
    return GEO_OK;
}

// Whether the winding of the joined contour (answered by `joined`, which
// keeps the contour's pieces in bands of y for the many points asked)
// contradicts a closed result.
// The offset of a closed contour is where that winding, counted so that the
// source's inside has +1, is at least 1: the source with every segment's
// sweep and every corner's joint figure (the small loops that joints make
// at corners turning towards the offset side wind +2 inside the offset and
// -1 outside it). A result of the source's sign must lie where it is at
// least 1, one of the other sign (a hole of a grown outline) where it is
// not. Up to nine points spread over the inside of the result (a grid over
// its box, a finer one when none falls inside, then points just inside its
// segments) are measured; when every one
// that decides says the opposite, the result is none of the offset: the
// loop tracing made it where many passes of the joined contour tangle
// (mitre points of a staircase lying over one another, bevels of dense
// spikes), and the distance rule cannot tell, as the joints' figures reach
// farther than the distance.
GeoStatus windingContradicts(const GeoRegion* res, GeoContourWinding* joined, double a0, ResultColumns& columns,
                             bool& wrong)
{
    wrong = false;
    const GeoPath* path = firstPath(res);
    if (joined == nullptr || a0 == 0.0 || path == nullptr || res->edges->next != res->edges)
        return GEO_OK;
    std::vector<GeoPathPoint> inside;
    GeoContourInside& small = columns.of(res);
    int answers[32];
    for (int cells : {8, 32}) {
        const double w = (res->boxMax.x - res->boxMin.x) / cells;
        const double h = (res->boxMax.y - res->boxMin.y) / cells;
        for (int i = 0; i < cells; ++i) {
            const bool byColumn = small.usable() && small.column(res->boxMin.x + (i + 0.5) * w);
            const bool byRows = byColumn && small.rows(res->boxMin.y, h, 0.382, cells, answers);
            for (int j = 0; j < cells; ++j) {
                // Rows sit off the middles of the cells so that the grid
                // does not run along the diagonal of a square box, where
                // thin slivers at 45 degrees lie.
                const GeoPathPoint q{res->boxMin.y + (j + 0.382) * h, res->boxMin.x + (i + 0.5) * w};
                int in = byRows ? answers[j] : byColumn ? small.inside(q) : GEO_INSIDE_ASK_GENERAL;
                const GeoStatus st = in == GEO_INSIDE_ASK_GENERAL
                                         ? columns.generalInside(res, q, in)
                                         : GEO_OK;
                if (geoFailed(st))
                    return st;
                if (in == 1)
                    inside.push_back(q);
            }
        }
        if (!inside.empty())
            break;
    }
    if (inside.empty()) {
        // A sliver thinner than the cells: points just inside the middles
        // of its segments (left of the direction of travel for an outline,
        // right for a hole), as many as are wanted.
        const double step = 1e-3 * std::hypot(res->boxMax.x - res->boxMin.x, res->boxMax.y - res->boxMin.y);
        const double side = res->area < 0.0 ? step : -step;
        for (int32_t pos = 0; pos < path->pointCount - 1 && inside.size() < 9;) {
            int32_t next = 0;
            GeoCode code = 0;
            GeoStatus st = geoNextSegmentStart(path, pos, next, code);
            GeoPathPoint mid{};
            GeoVector t{};
            if (!geoFailed(st))
                st = geoSegmentEval(path->points + pos, code, 0.5, GEO_EVAL_POINT, mid.x, mid.y);
            if (!geoFailed(st))
                st = geoSegmentEval(path->points + pos, code, 0.5, GEO_EVAL_TANGENT, t.x, t.y);
            if (geoFailed(st))
                return st;
            const double length = std::hypot(t.x, t.y);
            if (length > 0.0) {
                const GeoPathPoint q{mid.y + side * t.x / length, mid.x - side * t.y / length};
                int in = small.usable() && small.column(q.x) ? small.inside(q) : GEO_INSIDE_ASK_GENERAL;
                if (in == GEO_INSIDE_ASK_GENERAL)
                    st = columns.generalInside(res, q, in);
                if (geoFailed(st))
                    return st;
                if (in == 1)
                    inside.push_back(q);
            }
            if (next <= pos)
                break;
            pos = next;
        }
    }
    const bool material = res->area * a0 > 0.0;
    const int sign = a0 < 0.0 ? 1 : -1;
    const size_t measured = std::min<size_t>(9, inside.size());
    int decided = 0;
    for (size_t k = 0; k < measured; ++k) {
        int winding = 0;
        if (!joined->around(inside[k * inside.size() / measured], winding))
            continue;
        if ((sign * winding >= 1) == material)
            return GEO_OK;
        ++decided;
    }
    wrong = decided > 0;
    return GEO_OK;
}

// Whether the tiny-region rule drops the region (as onlyTiny counts it).
bool isTiny(const GeoRegion* g, double a0, double tol)
{
    return !(std::fabs(g->area) > 0.0001 * std::fabs(a0) || std::fabs(g->area) > tol * tol);
}

// The result filter: drops results that meet the source where they should
// not, lie inside it, or are smaller twins of the main outward result.
// `joined` is the joined contour the results were traced from (null when
// it is not at hand: then the winding rule is left out).
//
// With `tinyLast` (tol > 0) the regions that the tiny-region rule drops are
// judged only after the others, and only when one of the others is kept: the
// caller starts over from the contour when the filter leaves nothing but
// tiny regions, so their fate does not matter then. Each region is judged on
// its own, so the kept ones are the same either way.
GeoStatus filterResults(bool sourceOpen, int cap, GeoRegion* source, IndexedSource& indexed, GeoRegion*& ring,
                        double r, double a0, int side, const GeoPath* joined, double tinyLast = 0.0)
{
    const bool outward = (side == 1 && a0 < 0.0) || (side == 0 && a0 >= 0.0);
    const double boxArea = (source->boxMax.x - source->boxMin.x) * (source->boxMax.y - source->boxMin.y);
    std::vector<GeoRegion*> all = members(ring);
    std::vector<char> keeps(all.size(), 0);
    GeoRegion* largest = nullptr;
    // An open source: the largest outline kept so far (its place in all).
    // The outlines turn as the result of largest area does, which encloses
    // the others (the source's own area gives no turn).
    size_t openOutline = all.size();
    const double outlineTurn = largestTurn(ring);
    ResultColumns columns;
    GeoContourWinding joinedWinding(joined);
    GeoContourWinding* winding = joined != nullptr ? &joinedWinding : nullptr;
    std::vector<size_t> order, later;
    for (size_t k = 0; k < all.size(); ++k)
        (tinyLast > 0.0 && isTiny(all[k], a0, tinyLast) ? later : order).push_back(k);
    bool anyKept = false;
    for (size_t at = 0;; ++at) {
        if (at == order.size()) {
            if (later.empty() || !(anyKept || largest != nullptr))
                break;
            order.insert(order.end(), later.begin(), later.end());
            later.clear();
        }
        GeoRegion* res = all[order[at]];
        bool keep = true;
        int meet = 0;
        const double area = regionArea(res);
        if (isOpen(res)) {
            GeoStatus st = pathsMeet(res, indexed, meet);
            if (geoFailed(st))
                return st;
            keep = meet == 0;
        } else if (outward) {
            if (area * a0 < 0.0 || sourceOpen) {
                // A hole of a closed source goes when any of the rules below
                // says so; each judges the hole on its own, so their order
                // does not change what is kept. Most holes the tracing
                // leaves lie within r of the source, which one query at the
                // middle of the hole often shows: that answer is taken
                // first, before the meeting and containment tests, which
                // query the source along the hole's whole contour.
                GeoStatus st = GEO_OK;
                // An open source's holes turn against its outline (the
                // largest result), as its own area tells nothing.
                const bool hole = sourceOpen ? area * outlineTurn < 0.0 : area * a0 < 0.0;
                bool withinDecided = false;
                if (hole) {
                    bool within = false;
                    st = withinDistance(res, indexed, r, columns, within, WithinWork::WholeOnly, &withinDecided);
                    if (geoFailed(st))
                        return st;
                    keep = !within;
                }
                if (keep)
                    st = pathsMeet(res, indexed, meet);
                if (geoFailed(st))
                    return st;
                if (meet) {
                    int only = 0;
                    if (sourceOpen && cap == GEO_CAP_NONE) {
                        st = touchesOnlyAtEnds(res, source, only);
                        if (geoFailed(st))
                            return st;
                    }
                    keep = only != 0;
                }
                if (keep && !sourceOpen && std::fabs(a0) > std::fabs(area)) {
                    // Here the result does not meet the source.
                    columns.endPointTests();
                    bool inside = false;
                    st = insideSource(res, source, indexed, inside);
                    if (geoFailed(st))
                        return st;
                    keep = !inside;
                }
                if (keep && hole && !withinDecided) {
                    // A hole no farther than r from the source is no hole.
                    bool within = false;
                    st = withinDistance(res, indexed, r, columns, within, WithinWork::Pointwise);
                    if (geoFailed(st))
                        return st;
                    keep = !within;
                }
                if (keep && !sourceOpen && area * a0 < 0.0) {
                    bool wrong = false;
                    st = windingContradicts(res, winding, a0, columns, wrong);
                    if (geoFailed(st))
                        return st;
                    keep = !wrong;
                }
            } else {
                if (largest == nullptr || std::fabs(area) > std::fabs(regionArea(largest)))
                    largest = res;
                continue; // placed after the others below
            }
        } else {
            if (area * a0 < 0.0 && !sourceOpen) {
                keep = false;
            } else if (!sourceOpen && std::fabs(area) > std::fabs(a0)) {
                keep = false;
            } else if (sourceOpen ||
                       (std::fabs(a0) > 1e-6 && a0 * a0 < GEO_OFFSET_BOX_RULE * r * r * boxArea)) {
                GeoStatus st = pathsMeet(res, indexed, meet);
                if (geoFailed(st))
                    return st;
                if (meet) {
                    int only = 0;
                    if (sourceOpen && cap == GEO_CAP_NONE) {
                        st = touchesOnlyAtEnds(res, source, only);
                        if (geoFailed(st))
                            return st;
                    }
                    keep = only != 0;
                }
            }
            if (keep && !sourceOpen) {
                // A result lying within r of the source is none of the offset.
                bool within = false;
                GeoStatus st = withinDistance(res, indexed, r, columns, within);
                if (geoFailed(st))
                    return st;
                keep = !within;
                if (keep) {
                    bool wrong = false;
                    st = windingContradicts(res, winding, a0, columns, wrong);
                    if (geoFailed(st))
                        return st;
                    keep = !wrong;
                }
            }
        }
        if (keep && sourceOpen && area * outlineTurn > 0.0) {
            // The neighbourhood of one path is one region: of the outlines
            // traced round an open source only the largest is the offset's.
            // The others run inside it, round ground the path's sides fold
            // over (a tight serpentine), nearer to the path than r.
            if (openOutline == all.size() || std::fabs(area) > std::fabs(regionArea(all[openOutline]))) {
                if (openOutline != all.size())
                    keeps[openOutline] = 0;
                openOutline = order[at];
            } else {
                keep = false;
            }
        }
        keeps[order[at]] = keep ? 1 : 0;
        anyKept = anyKept || keep;
    }
    columns.endPointTests();
    std::vector<GeoRegion*> kept;
    for (size_t k = 0; k < all.size(); ++k)
        if (keeps[k])
            kept.push_back(all[k]);
    if (largest != nullptr)
        kept.push_back(largest);
    // Rebuild the ring: kept regions in order, the others freed.
    for (GeoRegion* res : all)
        res->next = res->prev = res;
    GeoRegion* out = nullptr;
    for (size_t k = 0; k < all.size(); ++k) {
        if (!keeps[k] && all[k] != largest) {
            GeoRegion* lone = all[k];
            geoFreeRegionList(lone);
        }
    }
    for (GeoRegion* res : kept)
        geoRingAppend(res, out);
    ring = out;
    return GEO_OK;
}

// Drops the closed results whose contour comes nearer to the source than
// `limit` (the start and the middle of every segment are measured). Every
// point of a true offset contour lies at the distance from the source; a
// loop cut from the joined contour that runs through the ground between the
// passes (around the true result, or beside it) comes nearer. With
// `onlyAgainst` other than 0 only the results turning against it are
// judged.
GeoStatus dropNearContours(IndexedSource& indexed, GeoRegion*& ring, double limit, double onlyAgainst = 0.0)
{
    GeoStatus st = indexSource(indexed);
    if (geoFailed(st) || indexed.path == nullptr)
        return st;
    GeoRegion* kept = nullptr;
    std::vector<GeoRegion*> all = members(ring);
    for (GeoRegion* res : all)
        res->next = res->prev = res;
    ring = nullptr;
    for (size_t k = 0; k < all.size(); ++k) {
        GeoRegion* res = all[k];
        bool nearer = false;
        const GeoPath* path = firstPath(res);
        if (!isOpen(res) && path != nullptr && !(regionArea(res) * onlyAgainst > 0.0))
            st = visitStartsAndMiddles(path, [&](const GeoPathPoint& q, bool& goOn) {
                const GeoStatus measured = sourceWithin(indexed, q, limit, true, nearer);
                nearer = nearer && !geoFailed(measured);
                goOn = !nearer;
                return measured;
            });
        if (geoFailed(st)) {
            for (size_t j = k; j < all.size(); ++j)
                geoRingAppend(all[j], kept);
            ring = kept;
            return st;
        }
        if (nearer)
            geoFreeRegionList(res);
        else
            geoRingAppend(res, kept);
    }
    ring = kept;
    return GEO_OK;
}

// Distance from p to the arc (five points: start, middle, centre, angles,
// end).
double pointArcDistance(const GeoPathPoint& p, const GeoPathPoint* arc)
{
    const GeoPathPoint& c = arc[2];
    const double radius = geoDistance(arc[0], c);
    double t = -1.0;
    if (!geoFailed(geoArcParamOfAngle(arc[3].x, arc[3].y, std::atan2(p.y - c.y, p.x - c.x), t)) && t >= 0.0 &&
        t <= 1.0)
        return std::fabs(geoDistance(p, c) - radius);
    return std::sqrt(std::min(geoDistanceSqr(p, arc[0]), geoDistanceSqr(p, arc[4])));
}

// Distance between the segment a-b and a segment of the source (a line
// from q[0] to q[1], or an arc of five points from q[0]): the least of the
// ends' distances to the other, unless the two meet (0) or an inner point
// of each is nearest (the arc's point across from the line's).
double segmentDistance(const GeoPathPoint& a, const GeoPathPoint& b, const GeoPathPoint* q, bool arc)
{
    if (!arc) {
        const GeoPathPoint& c = q[0];
        const GeoPathPoint& d = q[1];
        auto side = [](const GeoPathPoint& o, const GeoPathPoint& u, const GeoPathPoint& v) {
            return (u.x - o.x) * (v.y - o.y) - (u.y - o.y) * (v.x - o.x);
        };
        const double s1 = side(a, b, c), s2 = side(a, b, d), s3 = side(c, d, a), s4 = side(c, d, b);
        if (((s1 > 0.0 && s2 < 0.0) || (s1 < 0.0 && s2 > 0.0)) && ((s3 > 0.0 && s4 < 0.0) || (s3 < 0.0 && s4 > 0.0)))
            return 0.0;
        return std::sqrt(std::min({geoSegmentDistanceSqr(a, c, d), geoSegmentDistanceSqr(b, c, d),
                                   geoSegmentDistanceSqr(c, a, b), geoSegmentDistanceSqr(d, a, b)}));
    }
    double best = std::min(pointArcDistance(a, q), pointArcDistance(b, q));
    best = std::min(best, std::sqrt(std::min(geoSegmentDistanceSqr(q[0], a, b), geoSegmentDistanceSqr(q[4], a, b))));
    const GeoPathPoint& c = q[2];
    const double radius = geoDistance(q[0], c);
    const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    if (!(len2 > 0.0))
        return best;
    // The foot of the centre on the line, and the circle's points along it.
    const double u = ((c.x - a.x) * dx + (c.y - a.y) * dy) / len2;
    const GeoPathPoint foot{a.y + u * dy, a.x + u * dx};
    const double h = geoDistance(foot, c), len = std::sqrt(len2);
    auto onArc = [&](const GeoPathPoint& p) {
        double t = -1.0;
        return !geoFailed(geoArcParamOfAngle(q[3].x, q[3].y, std::atan2(p.y - c.y, p.x - c.x), t)) && t >= 0.0 &&
               t <= 1.0;
    };
    if (h >= radius) {
        if (u >= 0.0 && u <= 1.0 && h > 0.0 && onArc(foot))
            best = std::min(best, h - radius);
    } else {
        const double half = std::sqrt(radius * radius - h * h) / len;
        for (const double v : {u - half, u + half})
            if (v >= 0.0 && v <= 1.0 && onArc(GeoPathPoint{a.y + v * dy, a.x + v * dx}))
                return 0.0;
    }
    return best;
}

// Whether a line of the result's contour comes nearer than `limit` to the
// source, measured exactly against the source's segments near it. A
// straight joint's line reaches out along the sides' tangents and can cut
// into the ground within the distance of a neighbouring bend, between the
// points of it that other tests measure.
GeoStatus linesComeNear(const GeoRegion* res, IndexedSource& src, double limit, bool& near)
{
    near = false;
    const GeoPath* path = firstPath(res);
    const GeoPath* source = src.path;
    GeoStatus st = indexSource(src);
    if (geoFailed(st) || path == nullptr || source == nullptr)
        return st;
    auto sourceSegment = [&](int32_t pos, const GeoPathPoint& a, const GeoPathPoint& b) {
        const GeoCode nc = source->codes[pos + 1];
        if (nc == GEO_CODE_LINE_END)
            return segmentDistance(a, b, source->points + pos, false) < limit;
        if (nc == GEO_CODE_ARC_MID && pos + 4 < source->pointCount)
            return segmentDistance(a, b, source->points + pos, true) < limit;
        return false;
    };
    // Calls f(start position, code after it) for each segment of the path
    // while `near` is false.
    auto walk = [&near](const GeoPath* over, auto f) {
        for (int32_t pos = 0; pos < over->pointCount - 1 && !near;) {
            int32_t next = 0;
            GeoCode nc = 0;
            const GeoStatus stepped = geoStepFrom(over, pos, next, nc);
            if (geoFailed(stepped))
                return stepped;
            f(pos, nc);
            pos = next;
        }
        return GEO_OK;
    };
    const GeoStatus walked = walk(path, [&](int32_t pos, GeoCode nc) {
        if (nc != GEO_CODE_LINE_END)
            return;
        const GeoPathPoint& a = path->points[pos];
        const GeoPathPoint& b = path->points[pos + 1];
        if (src.built) {
            const GeoPathPoint lo{std::min(a.y, b.y), std::min(a.x, b.x)};
            const GeoPathPoint hi{std::max(a.y, b.y), std::max(a.x, b.x)};
            geoVisitSegmentIndex(src.index, source, lo, hi, limit, [&](int32_t s) {
                near = sourceSegment(src.index.positions[s], a, b);
                return !near;
            });
        } else if (!geoFailed(st)) {
            st = walk(source, [&](int32_t q, GeoCode) { near = sourceSegment(q, a, b); });
        }
    });
    return geoFailed(walked) ? walked : st;
}

// What the contour steps need of the offset of one region.
struct ContourJob {
    bool listForm;
    int connection;
    int cap;
    bool open;
    int s;
    double tol;
};

// Spreads the bits of a 64-bit key over all of them (a hash finalizer), so
// that keys differing only in their high bits (doubles with short
// mantissas) fall into different slots of a table.
inline uint64_t mixBits(uint64_t k)
{
    k ^= k >> 33;
    k *= 0xFF51AFD7ED558CCDull;
    k ^= k >> 33;
    k *= 0xC4CEB9FE1A85EC53ull;
    k ^= k >> 33;
    return k;
}

// Moves lines of a joined offset contour (separated form) that lie on one
// supporting line with others further out on the offset side: the second of
// them by step, the third by twice that, and so on. Collinear lines that
// straight joints extended over one another (offsets of collinear edges,
// bevels of a staircase) become parallel lines apart from each other. The
// neighbours of a moved line slide along their own lines to meet it, so the
// contour stays joined; a line whose neighbours are not both lines, or run
// almost along it, stays, unless `connect` is set: then such a line moves
// straight out and short lines join it to those neighbours (round joints'
// arcs, and lines along it, have no end that could slide). `path` may be
// replaced.
GeoStatus spreadCollinearLines(GeoPath*& path, int side, bool open, double step, bool connect = false)
{
    struct Support {
        double angle, distance;
        int32_t seg;
        int32_t rank; // among the lines of its supporting line, in the contour's order
    };
    std::vector<int32_t> starts;
    std::vector<Support> lines;
    try {
        starts = segmentStarts(path);
        lines.reserve(starts.size());
    } catch (const std::bad_alloc&) {
        return GEO_NO_MEMORY;
    }
    const int32_t n = static_cast<int32_t>(starts.size());
    if (n > path->segmentCount || path->segmentMins == nullptr || path->segmentMaxes == nullptr)
        return geoUpdateSegmentBoxes(path); // boxes out of step with the segments: all made anew
    auto direction = [&](int32_t seg, double& ux, double& uy) {
        const GeoPathPoint* q = path->points + starts[seg];
        const double dx = q[1].x - q[0].x, dy = q[1].y - q[0].y;
        const double len = std::hypot(dx, dy);
        if (path->codes[starts[seg]] != GEO_CODE_LINE_START || len <= 1e-12)
            return false;
        ux = dx / len;
        uy = dy / len;
        return true;
    };
    // Direction angle and signed distance of the supporting line from the
    // origin, rounded so that collinear lines compare equal. The angles of
    // the directions met last are kept by the directions' bits (most lines
    // of drawings on a grid share a few directions).
    struct Known {
        uint64_t x, y;
        double angle;
    };
    Known known[64] = {};
    for (Known& k : known)
        k.x = k.y = ~uint64_t{0}; // a NaN's bits: no direction has them
    for (int32_t seg = 0; seg < n; ++seg) {
        double ux = 0.0, uy = 0.0;
        if (!direction(seg, ux, uy))
            continue;
        uint64_t bx = 0, by = 0;
        std::memcpy(&bx, &ux, sizeof bx);
        std::memcpy(&by, &uy, sizeof by);
        Known& k = known[mixBits(bx ^ mixBits(by)) & 63];
        if (k.x != bx || k.y != by)
            k = Known{bx, by, std::round(std::atan2(uy, ux) * 1e9) / 1e9};
        const double angle = k.angle;
        const GeoPathPoint& p0 = path->points[starts[seg]];
        const Support line{angle, std::round((p0.x * uy - p0.y * ux) * 1e7) / 1e7, seg, 0};
        // A line whose key is not a number lies on no line with others.
        if (!std::isnan(line.angle) && !std::isnan(line.distance))
            lines.push_back(line);
    }
    // Ranks by counting, in the contour's order, the lines met on each
    // supporting line (a table by key); only the lines ranked after the
    // first of theirs move. They move by supporting line (ascending angle,
    // then distance), then along the contour: the supporting lines with
    // movers are sorted, and each one's movers, met in the contour's order,
    // are placed after those of the lines before it.
    std::vector<Support> movers;
    try {
        size_t size = 16;
        while (size < 2 * lines.size())
            size *= 2;
        struct Slot {
            double angle, distance;
            int32_t count; // 0: free
            int32_t group; // among the supporting lines with movers, in their order; -1: none yet
        };
        std::vector<Slot> table(size, Slot{0.0, 0.0, 0, -1});
        std::vector<int32_t> slotOf; // per mover, its supporting line's slot
        std::vector<int32_t> moving; // the slots of the supporting lines with movers
        const size_t mask = size - 1;
        for (Support& line : lines) {
            // +0.0 makes a negative zero the positive one it equals.
            uint64_t ka = 0, kd = 0;
            const double a = line.angle + 0.0, d = line.distance + 0.0;
            std::memcpy(&ka, &a, sizeof ka);
            std::memcpy(&kd, &d, sizeof kd);
            const uint64_t h = mixBits(ka ^ mixBits(kd));
            size_t i = static_cast<size_t>(h) & mask;
            while (table[i].count != 0 && !(table[i].angle == a && table[i].distance == d))
                i = (i + 1) & mask;
            if (table[i].count == 0) {
                table[i].angle = a;
                table[i].distance = d;
            }
            line.rank = table[i].count++;
            if (line.rank > 0) {
                if (line.rank == 1)
                    moving.push_back(static_cast<int32_t>(i));
                movers.push_back(line);
                slotOf.push_back(static_cast<int32_t>(i));
            }
        }
        std::sort(moving.begin(), moving.end(), [&table](int32_t l, int32_t r) {
            const Slot& a = table[static_cast<size_t>(l)];
            const Slot& b = table[static_cast<size_t>(r)];
            return a.angle < b.angle || (a.angle == b.angle && a.distance < b.distance);
        });
        // Each supporting line's first place in the order: its movers are
        // its lines less the first.
        int32_t at = 0;
        for (const int32_t i : moving) {
            table[static_cast<size_t>(i)].group = at;
            at += table[static_cast<size_t>(i)].count - 1;
        }
        std::vector<Support> ordered(movers.size());
        for (size_t k = 0; k < movers.size(); ++k)
            ordered[static_cast<size_t>(table[static_cast<size_t>(slotOf[k])].group++)] = movers[k];
        movers.swap(ordered);
    } catch (const std::bad_alloc&) {
        return GEO_NO_MEMORY;
    }
    bool moved = false;
    auto lineBox = [&](int32_t seg) {
        const GeoPathPoint* q = path->points + starts[seg];
        geoBoxOfTwoPoints(q[0], q[1], path->segmentMaxes[seg], path->segmentMins[seg]);
    };
    // With `connect`: the corners (by the segment before them) where a
    // moved line was pulled off its neighbour's end.
    std::vector<int32_t> parted;
    for (const Support& line : movers) {
        const int32_t seg = line.seg;
        if (open && (seg == 0 || seg == n - 1))
            continue;
        const int32_t before = (seg + n - 1) % n, after = (seg + 1) % n;
        double ux = 0.0, uy = 0.0, bx = 0.0, by = 0.0, ax = 0.0, ay = 0.0;
        if (!direction(seg, ux, uy))
            continue;
        const double nx = side == 0 ? -uy : uy, ny = side == 0 ? ux : -ux;
        // A neighbour slides when it is a line standing well off this one.
        auto slides = [&](int32_t other, double& ox, double& oy, double& along) {
            if (!direction(other, ox, oy))
                return false;
            along = nx * ox + ny * oy;
            return std::fabs(along) >= 0.05;
        };
        double db = 0.0, da = 0.0;
        const bool slideBefore = slides(before, bx, by, db);
        const bool slideAfter = slides(after, ax, ay, da);
        if (!connect && !(slideBefore && slideAfter))
            continue;
        const double shift = step * line.rank;
        GeoPathPoint* q = path->points + starts[seg];
        GeoPathPoint& endBefore = path->points[starts[before] + segmentSize(path, starts[before]) - 1];
        GeoPathPoint& startAfter = path->points[starts[after]];
        // An end slides along its neighbour's line (and the neighbour's end
        // follows) or moves straight out.
        auto moveEnd = [&](GeoPathPoint& end, bool slide, double ox, double oy, double along,
                           GeoPathPoint& neighbourEnd, int32_t neighbour) {
            if (slide) {
                end.x += ox * shift / along;
                end.y += oy * shift / along;
                neighbourEnd = end;
                lineBox(neighbour);
            } else {
                end.x += nx * shift;
                end.y += ny * shift;
            }
        };
        moveEnd(q[0], slideBefore, bx, by, db, endBefore, before);
        moveEnd(q[1], slideAfter, ax, ay, da, startAfter, after);
        // The moved line's box follows its points; the others stay.
        lineBox(seg);
        moved = true;
        try {
            if (!slideBefore)
                parted.push_back(before);
            if (!slideAfter)
                parted.push_back(seg);
        } catch (const std::bad_alloc&) {
            return GEO_NO_MEMORY;
        }
    }
    if (!moved)
        return GEO_OK;
    if (parted.empty())
        return geoUpdatePathBox(path);
    // Short lines close the corners a moved line was pulled off.
    std::sort(parted.begin(), parted.end());
    parted.erase(std::unique(parted.begin(), parted.end()), parted.end());
    Separated joined;
    size_t next = 0;
    for (int32_t seg = 0; seg < n; ++seg) {
        joined.copy(path, starts[seg]);
        if (next < parted.size() && parted[next] == seg) {
            ++next;
            if (open && seg == n - 1)
                continue;
            const int32_t after = (seg + 1) % n;
            const GeoPathPoint end = path->points[starts[seg] + segmentSize(path, starts[seg]) - 1];
            const GeoPathPoint& start = path->points[starts[after]];
            if (end.x != start.x || end.y != start.y)
                joined.line(end, start);
        }
    }
    GeoPath* out = nullptr;
    const GeoStatus st = joined.make(&out);
    if (geoFailed(st))
        return st;
    if (out == nullptr)
        return GEO_OK;
    geoFreePath(&path);
    path = out;
    return geoUpdatePathBox(path);
}

// The short segments of a separated raw offset (lines shorter than
// `minimum`, arcs whose start lies nearer than minimum / 2 to their middle:
// the segments that geoDropShortLines removes), gathered as seams for the
// corner joins: each run of consecutive short segments with the index, among
// the segments that stay, of the one it follows. On a closed contour a run
// at the start follows the last segment that stays, after the run at the
// end; on an open one runs before the first or after the last segment that
// stays have no corner and are left out. Answers the number of short
// segments, or 0 (no seams) when every segment is short or a code is not a
// line's or an arc's.
int32_t shortSegmentSeams(const GeoPath* raw, double minimum, bool open, GeoJoinSeams& out)
{
    out = GeoJoinSeams{};
    const double m2 = minimum * minimum;
    int32_t shortCount = 0, kept = 0;
    int32_t lead = -1;              // points of the run before the first segment that stays
    GeoJoinSeams::Seam run{-1, 0, 0}; // the run being gathered
    bool inRun = false;
    for (int32_t pos = 0; pos < raw->pointCount;) {
        const GeoCode c = raw->codes[pos];
        const int32_t length = c == GEO_CODE_LINE_START ? 2 : c == GEO_CODE_ARC_START ? 5 : 0;
        if (length == 0 || pos + length > raw->pointCount)
            return 0;
        const GeoPathPoint* q = raw->points + pos;
        const bool isShort = length == 2 ? geoDistanceSqr(q[0], q[1]) < m2
                                         : 2.0 * std::sqrt(geoDistanceSqr(q[0], q[1])) < minimum;
        if (isShort) {
            ++shortCount;
            if (!inRun) {
                inRun = true;
                run = GeoJoinSeams::Seam{kept - 1, static_cast<int32_t>(out.points.size()), 0};
            }
            out.points.insert(out.points.end(), q, q + length);
            out.codes.insert(out.codes.end(), raw->codes + pos, raw->codes + pos + length);
        } else {
            if (inRun) {
                run.end = static_cast<int32_t>(out.points.size());
                if (run.after >= 0)
                    out.seams.push_back(run);
                else
                    lead = run.end;
                inRun = false;
            }
            ++kept;
        }
        pos += length;
    }
    if (shortCount == 0 || kept == 0) {
        out = GeoJoinSeams{};
        return 0;
    }
    if (!open && (inRun || lead > 0)) {
        // The run round the end of a closed contour: the short segments at
        // the end, then those at the start.
        GeoJoinSeams::Seam wrap{kept - 1, inRun ? run.begin : static_cast<int32_t>(out.points.size()), 0};
        if (lead > 0) {
            const std::vector<GeoPathPoint> leadPoints(out.points.begin(), out.points.begin() + lead);
            const std::vector<GeoCode> leadCodes(out.codes.begin(), out.codes.begin() + lead);
            out.points.insert(out.points.end(), leadPoints.begin(), leadPoints.end());
            out.codes.insert(out.codes.end(), leadCodes.begin(), leadCodes.end());
        }
        wrap.end = static_cast<int32_t>(out.points.size());
        out.seams.push_back(wrap);
    }
    return shortCount;
}

// The contour steps at distance r: raw offset, inverted arcs, the closing
// of an open path with caps (path form), short segments, corner joins and
// loop removal. The work region's edge receives the joined contour, `result`
// the loops (none on a first try whose passes coincide, which the caller
// offsets again); `nothing` is set when no segment is left.
GeoStatus offsetContour(const ContourJob& job, double r, double spread, double apart, GeoRegion* work, double& a0,
                        bool& contourOpen, GeoRegion*& result, int& coincident, bool& nothing, GeoContourHits& hits,
                        bool firstTry, IndexedSource& indexed)
{
    hits.clear();
    const bool listForm = job.listForm, open = job.open;
    const int connection = job.connection, cap = job.cap, s = job.s;
    const double tol = job.tol;
    result = nullptr;
    coincident = 0;
    nothing = false;
    GeoStatus st = GEO_OK;
    // Raw offset of the separated form.
    GeoPath* sep = nullptr;
    st = geoCopyPath(work->edges->path, &sep);
    if (!geoFailed(st))
        st = geoSeparateSegments(&sep);
    if (geoFailed(st))
        return freeAndFail(st, {sep}, {});
    GeoPath* raw = nullptr;
    st = geoOffsetSegmentsRaw(s, r, sep, &raw);
    if (!geoFailed(st)) {
        // A closed contour keeps its inverted arcs with every corner style:
        // the loop removal cuts away the ground within the distance of them.
        // Without them (straight corners once dropped them everywhere) the
        // neighbours are joined by a line across that ground, and where the
        // arc bent tighter than the distance the contour ran out of the
        // source, so the shrunk region met it and was dropped. So does the
        // pen outline of an open path, closed by its caps (a line across a
        // sharp turn of a curve came within 0.24 of it); only the first and
        // last inverted arcs go there, as the caps stand in for them. One
        // side of an open path (the list form) drops them all with straight
        // corners.
        if (connection == 0 && open && listForm)
            st = dropInvertedArcs(InvertedMode::All, s, sep, &raw, r);
        else if (open)
            st = dropInvertedArcs(InvertedMode::Ends, s, sep, &raw, r);
    }
    if (geoFailed(st))
        return freeAndFail(st, {sep, raw}, {});

    if (open && !listForm) {
        // Both sides, closed with caps: along the path, the cap at its end,
        // back along the reversed path, the cap at its start.
        a0 = kHairBelowZero;
        GeoPath* rev = nullptr;
        GeoPath* raw2 = nullptr;
        st = geoCopyPath(work->edges->path, &rev);
        if (!geoFailed(st))
            st = geoReversePath(rev);
        if (!geoFailed(st))
            st = geoSeparateSegments(&rev);
        // The way back lies `apart` farther out than the way there (on a
        // second try), so that a path doubling back over itself has its two
        // sides' passes apart instead of on one another.
        const double back = r + apart;
        if (!geoFailed(st))
            st = geoOffsetSegmentsRaw(s, back, rev, &raw2);
        if (!geoFailed(st))
            st = dropInvertedArcs(InvertedMode::Ends, s, rev, &raw2, back);
        if (geoFailed(st))
            return freeAndFail(st, {sep, raw, rev, raw2}, {});
        const GeoPath* src = work->edges->path;
        int32_t lastPos = 0;
        geoLastSegmentStart(src, lastPos);
        Separated all;
        for (int32_t pos = 0; pos < raw->pointCount;)
            pos += all.copy(raw, pos);
        // On a second try the caps lie apart from both ways and from each
        // other (a path that ends where it starts), at distances that the
        // spread of collinear lines (whole steps of twice `apart`) never
        // brings the sides to.
        const bool roundJoints = connection == GEO_JOIN_ROUND;
        st = endCap(all, cap, roundJoints, true, src->points[src->pointCount - 1], tangentOf(src, lastPos, 1.0), r,
                    back, r + 0.5 * apart, s, raw->points[raw->pointCount - 1], raw2->points[0]);
        if (!geoFailed(st)) {
            for (int32_t pos = 0; pos < raw2->pointCount;)
                pos += all.copy(raw2, pos);
            st = endCap(all, cap, roundJoints, false, src->points[0], tangentOf(src, 0, 0.0), back, r,
                        r + 1.5 * apart, s, raw2->points[raw2->pointCount - 1], raw->points[0]);
        }
        GeoPath* closed = nullptr;
        if (!geoFailed(st))
            st = all.make(&closed);
        geoFreePath(&rev);
        geoFreePath(&raw2);
        if (geoFailed(st))
            return freeAndFail(st, {sep, raw}, {});
        geoFreePath(&raw);
        raw = closed;
        contourOpen = false;
    }
    geoFreePath(&sep);

    GeoJoinSeams seams;
    const int32_t before = raw->segmentCount;
    const int32_t removed = shortSegmentSeams(raw, 0.3 * tol, contourOpen, seams);
    int dropResult = 0;
    st = geoDropShortLines(dropResult, 0.3 * tol, raw);
    if (geoFailed(st))
        return freeAndFail(st, {raw}, {});
    if (dropResult == GEO_DROP_NOTHING_LEFT) {
        geoFreePath(&raw);
        nothing = true;
        return GEO_OK;
    }
    const bool seamsHold = removed > 0 && raw->segmentCount == before - removed;
    int32_t chords = 0;
    st = geoJoinOffsetSegments(contourOpen ? 1 : 0, connection, tol, r, &raw, seamsHold ? &seams : nullptr, &chords);
    if (!geoFailed(st) && spread > 0.0)
        st = spreadCollinearLines(raw, s, contourOpen, spread, open && !listForm);
    if (geoFailed(st))
        return freeAndFail(st, {raw}, {});
    // The source stays at hand for the loop removal's ground.
    GeoPath* source = work->edges->path;
    work->edges->path = raw;
    if (contourOpen)
        work->flags |= GEO_REGION_OPEN;
    else
        work->flags &= ~GEO_REGION_OPEN;

    // The first try stops at coinciding passes: the contour is offset again.
    // A closed source has the ground of its offset within the distance less
    // a margin well beyond the contour's own deviations (dropped short
    // segments, joints, the tolerance of the results). Not where a corner
    // was joined round its outer side by a straight line across a wide gap:
    // that line comes nearer to the source, and results may run along it.
    GeoOffsetGround ground;
    ground.source = source;
    ground.inner = r - kGroundMargin * tol;
    // Where it pays (measured on stars, blobs and staircases). Straight
    // joints make crossings of lines, which are found cheaply but cost as
    // much to clean: their points are tested from 4 pairs per segment on;
    // their segments, as a staircase's mitres are offset twice, only on a
    // more crowded contour.
    ground.crowdedPairs = connection == GEO_JOIN_ROUND ? 8 : 4;
    ground.deepPairs = connection == GEO_JOIN_ROUND ? 16 : 24;
    // Round joints make most crossings between arcs, whose angles along
    // the arcs are worth sparing where the crossings lie in the ground.
    ground.testAsFound = connection == GEO_JOIN_ROUND;
    // The filter's copy of the source has the same segments: its index
    // serves both.
    if (indexed.path != nullptr && indexed.path->pointCount == source->pointCount &&
        indexed.path->segmentCount == source->segmentCount) {
        ground.source = indexed.path;
        ground.index = &indexed.index;
    }
    st = geoOffsetLoopsToRegions(work->edges, s, contourOpen ? 1 : 0, result, a0, tol, &coincident, &hits, firstTry,
                                 open || chords > 0 ? nullptr : &ground);
    geoFreePath(&source);
    return st;
}

// The fallback loop removal on the work region's joined contour: reversed
// loops cut out, the rest cut into loops at its crossings; a contour left
// without crossings is the only result (the work region itself, which is
// then taken: work becomes null). Tiny loops are dropped. `hits` are the
// contour's self-crossings kept from the main method, which saves finding
// them again.
GeoStatus fallbackLoops(GeoRegion*& work, int s, bool contourOpen, double a0, double tol, GeoRegion*& result,
                        GeoContourHits& hits)
{
    result = nullptr;
    GeoStatus st = geoRemoveReversedLoops(work->edges, s, contourOpen ? 1 : 0, &hits);
    if (geoFailed(st))
        return st;
    st = geoRegionsFromSelfCrossings(work, result, &hits);
    if (geoFailed(st))
        return st;
    if (st == GEO_NOTHING_TO_DO) {
        if (geoPathIsOpen(work->edges->path))
            work->flags |= GEO_REGION_OPEN;
        else
            work->flags &= ~GEO_REGION_OPEN;
        geoRegionBoxFromEdges(work);
        result = work;
        work = nullptr;
    }
    st = joinAndMeasure(result);
    if (!geoFailed(st))
        st = geoDropTinyRegions(a0, tol, result);
    return st;
}

// Whether every region of the ring is one that the tiny-region rule drops
// (true for no region at all).
bool onlyTiny(GeoRegion* ring, double a0, double tol)
{
    for (GeoRegion* g : members(ring))
        if (!isTiny(g, a0, tol))
            return false;
    return true;
}

// Whether two lines of the contour run the same way along one line with a
// gap under `reach` between them. Straight joints extend such lines over
// one another where they are offset (a staircase's steps at one height),
// which makes a first try stop at coinciding passes. Each line is compared
// with the last one before it on its line (found by a hash of the line's
// direction and place, exact to the bit): a guess that finds the steps of a
// staircase at once, and misses only pairs that the first try still finds.
bool collinearLinesNear(const GeoPath* path, double reach)
{
    struct Line {
        double ux, uy, across, from, to;
    };
    const int32_t n = std::max(path->segmentCount, 0);
    size_t size = 64;
    int shift = 58; // the hash's top bits pick the slot: its low ones mix only the inputs' low bits
    while (size < 2 * static_cast<size_t>(n)) {
        size *= 2;
        --shift;
    }
    std::vector<Line> lines;
    std::vector<int32_t> table;
    try {
        lines.reserve(static_cast<size_t>(n));
        table.assign(size, -1);
    } catch (const std::bad_alloc&) {
        return false;
    }
    auto bits = [](double v) {
        uint64_t u = 0;
        v += 0.0; // -0 and +0 alike
        std::memcpy(&u, &v, sizeof u);
        return u;
    };
    for (int32_t pos = 0; pos < path->pointCount - 1;) {
        int32_t next = 0;
        GeoCode nc = 0;
        if (geoFailed(geoStepFrom(path, pos, next, nc)))
            return false;
        if (nc == GEO_CODE_LINE_END && lines.size() < static_cast<size_t>(n)) {
            const GeoPathPoint& a = path->points[pos];
            const GeoPathPoint& b = path->points[pos + 1];
            const double dx = b.x - a.x, dy = b.y - a.y, len = std::sqrt(dx * dx + dy * dy);
            if (len > 0.0 && std::isfinite(len)) {
                const double ux = dx / len, uy = dy / len;
                const double along = ux * a.x + uy * a.y;
                const Line l{ux, uy, ux * a.y - uy * a.x, along, along + len};
                uint64_t h = bits(l.ux) * 0x9E3779B97F4A7C15ull;
                h = (h ^ bits(l.uy)) * 0xC2B2AE3D27D4EB4Full;
                h = (h ^ bits(l.across)) * 0x165667B19E3779F9ull;
                size_t slot = static_cast<size_t>(h >> shift);
                for (;; slot = (slot + 1) & (size - 1)) {
                    const int32_t k = table[slot];
                    if (k < 0)
                        break;
                    const Line& m = lines[static_cast<size_t>(k)];
                    if (m.ux == l.ux && m.uy == l.uy && m.across == l.across) {
                        if (std::max(l.from, m.from) - std::min(l.to, m.to) < reach)
                            return true;
                        break;
                    }
                }
                table[slot] = static_cast<int32_t>(lines.size());
                lines.push_back(l);
            }
        }
        pos = next;
    }
    return false;
}

// The size of a path: its box's width and height, from its own points.
double pathSize(const GeoPath* path)
{
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (int32_t i = 0; i < path->pointCount; ++i) {
        if (path->codes[i] == GEO_CODE_ARC_ANGLES || path->codes[i] == GEO_CODE_ARC_CENTRE)
            continue;
        x0 = std::min(x0, path->points[i].x);
        y0 = std::min(y0, path->points[i].y);
        x1 = std::max(x1, path->points[i].x);
        y1 = std::max(y1, path->points[i].y);
    }
    return x1 >= x0 ? (x1 - x0) + (y1 - y0) : 0.0;
}

// A line of a path as it lies along its infinite line: that line's
// direction (of the two along it, the one going up, or right when level)
// and its angle, the line's place across it (to its left) and its ends
// along it in the path's order (from > to where the line runs against the
// direction), and its number among the path's lines.
struct LineAlong {
    double angle, ux, uy, across, from, to;
    int32_t number;
};

// The path's lines longer than `shortest`, sorted by direction and place
// across; `count` is the number of all its lines. False for a path that
// cannot be walked, or, with `linesOnly`, one with another segment.
bool linesAlong(const GeoPath* path, double shortest, bool linesOnly, std::vector<LineAlong>& lines, int32_t& count)
{
    count = 0;
    for (int32_t pos = 0; pos < path->pointCount - 1;) {
        int32_t next = 0;
        GeoCode nc = 0;
        if (geoFailed(geoStepFrom(path, pos, next, nc)))
            return false;
        if (nc == GEO_CODE_LINE_END) {
            const GeoPathPoint& a = path->points[pos];
            const GeoPathPoint& b = path->points[pos + 1];
            double dx = b.x - a.x, dy = b.y - a.y;
            const double len = std::sqrt(dx * dx + dy * dy);
            if (!std::isfinite(len))
                return false;
            if (len > shortest) {
                if (dy < 0.0 || (dy == 0.0 && dx < 0.0)) {
                    dx = -dx;
                    dy = -dy;
                }
                const double ux = dx / len, uy = dy / len;
                const double across = 0.5 * ((ux * a.y - uy * a.x) + (ux * b.y - uy * b.x));
                lines.push_back(
                    LineAlong{std::atan2(uy, ux), ux, uy, across, ux * a.x + uy * a.y, ux * b.x + uy * b.y, count});
            }
            ++count;
        } else if (linesOnly) {
            return false;
        }
        pos = next;
    }
    std::sort(lines.begin(), lines.end(), [](const LineAlong& l, const LineAlong& m) {
        return l.angle < m.angle || (l.angle == m.angle && l.across < m.across);
    });
    return true;
}

// Calls f(first, end) for each stretch of the sorted lines lying on one
// line: directions within 1e-9 radians and places across within `slack` of
// the line before.
template <class F>
void forEachLineAlongOne(std::vector<LineAlong>& lines, double slack, F f)
{
    for (size_t i = 0; i < lines.size();) {
        size_t j = i + 1;
        while (j < lines.size() && lines[j].angle - lines[j - 1].angle <= 1e-9 &&
               std::fabs(lines[j].across - lines[j - 1].across) <= slack)
            ++j;
        f(i, j);
        i = j;
    }
}

// Whether the closed contour of lines encloses nothing: a path drawn out and
// back over itself, whose winding is zero everywhere. That holds exactly
// when along every line the contour's lines lying on it cover each stretch
// as often one way as the other (within a rounding of 1e-9 of the
// contour's size). Contours with curves are taken to enclose something.
bool enclosesNothing(const GeoPath* path)
{
    const double slack = 1e-9 * pathSize(path);
    std::vector<LineAlong> lines;
    std::vector<std::pair<double, int>> ends;
    try {
        int32_t count = 0;
        if (!linesAlong(path, slack, true, lines, count))
            return false;
        bool zero = true;
        // The signed cover along each line must come back to zero between
        // every two distinct places.
        forEachLineAlongOne(lines, slack, [&](size_t first, size_t end) {
            ends.clear();
            for (size_t k = first; k < end; ++k) {
                const bool forward = lines[k].from <= lines[k].to;
                ends.emplace_back(std::min(lines[k].from, lines[k].to), forward ? 1 : -1);
                ends.emplace_back(std::max(lines[k].from, lines[k].to), forward ? -1 : 1);
            }
            std::sort(ends.begin(), ends.end());
            int cover = 0;
            for (size_t k = 0; k < ends.size() && zero; ++k) {
                cover += ends[k].second;
                zero = cover == 0 || k + 1 == ends.size() || ends[k + 1].first - ends[k].first <= slack;
            }
        });
        return zero;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Removes, from every contour of the ring, the points where a line goes on
// along the line before it (the joins of the pieces a union put together);
// the contour's first point stays. Fails only without memory.
GeoStatus mergeCollinearLines(GeoRegion* ring)
{
    for (GeoRegion* g : members(ring)) {
        GeoPath* path = firstPath(g);
        if (path == nullptr || path->pointCount < 3)
            continue;
        std::vector<GeoPathPoint> points;
        std::vector<GeoCode> codes;
        try {
            points.reserve(static_cast<size_t>(path->pointCount));
            codes.reserve(static_cast<size_t>(path->pointCount));
            for (int32_t i = 0; i < path->pointCount; ++i) {
                const GeoCode c = path->codes[i];
                if (c == GEO_CODE_LINE_END && codes.size() >= 2 && codes.back() == GEO_CODE_LINE_END) {
                    // The last kept point q, between p before it and this one.
                    const GeoPathPoint& p = points[points.size() - 2];
                    const GeoPathPoint& q = points.back();
                    const GeoPathPoint& n = path->points[i];
                    const double ax = q.x - p.x, ay = q.y - p.y, bx = n.x - q.x, by = n.y - q.y;
                    const double cross = ax * by - ay * bx, dot = ax * bx + ay * by;
                    if (dot > 0.0 && std::fabs(cross) <= 1e-12 * (ax * ax + ay * ay + bx * bx + by * by)) {
                        points.back() = n;
                        continue;
                    }
                }
                points.push_back(path->points[i]);
                codes.push_back(c);
            }
        } catch (const std::bad_alloc&) {
            return GEO_NO_MEMORY;
        }
        const int32_t kept = static_cast<int32_t>(points.size());
        if (kept == path->pointCount)
            continue;
        GeoPath* merged = nullptr;
        GeoStatus st = geoCreatePath(path->segmentCount - (path->pointCount - kept), &merged, kept);
        if (geoFailed(st))
            return st;
        std::copy(points.begin(), points.end(), merged->points);
        std::copy(codes.begin(), codes.end(), merged->codes);
        st = geoUpdateSegmentBoxes(merged);
        if (geoFailed(st)) {
            geoFreePath(&merged);
            return st;
        }
        geoFreePath(&g->edges->path);
        g->edges->path = merged;
    }
    return GEO_OK;
}

// A closed contour of lines and arcs in joint form, built point by point
// (x before y here; the path's points hold y first).
class ContourOf {
  public:
    void start(double x, double y)
    {
        points_.push_back(GeoPathPoint{y, x});
        codes_.push_back(GEO_CODE_START);
    }
    void line(double x, double y)
    {
        points_.push_back(GeoPathPoint{y, x});
        codes_.push_back(GEO_CODE_LINE_END);
        ++segments_;
    }
    // An arc about (cx, cy) from the angle `from` (where the contour stands)
    // through `sweep`.
    void arc(double cx, double cy, double radius, double from, double sweep)
    {
        auto at = [&](double a) { return GeoPathPoint{cy + radius * std::sin(a), cx + radius * std::cos(a)}; };
        points_.push_back(at(from + 0.5 * sweep));
        points_.push_back(GeoPathPoint{cy, cx});
        points_.push_back(GeoPathPoint{sweep, from});
        points_.push_back(at(from + sweep));
        codes_.insert(codes_.end(), {GEO_CODE_ARC_MID, GEO_CODE_ARC_CENTRE, GEO_CODE_ARC_ANGLES, GEO_CODE_ARC_END});
        ++segments_;
    }
    // The contour (closed on its first point exactly) as a new region,
    // appended to the ring.
    GeoStatus appendTo(GeoRegion*& ring)
    {
        if (segments_ == 0)
            return GEO_OK;
        points_.back() = points_.front();
        GeoPath* path = nullptr;
        GeoStatus st = geoCreatePath(segments_, &path, static_cast<int32_t>(points_.size()));
        if (geoFailed(st))
            return st;
        std::copy(points_.begin(), points_.end(), path->points);
        std::copy(codes_.begin(), codes_.end(), path->codes);
        GeoRegion* region = nullptr;
        st = geoUpdateSegmentBoxes(path);
        if (!geoFailed(st))
            st = geoRegionFromPath(path, &region);
        if (geoFailed(st)) {
            geoFreePath(&path);
            return st;
        }
        geoRingAppend(region, ring);
        return GEO_OK;
    }

  private:
    std::vector<GeoPathPoint> points_;
    std::vector<GeoCode> codes_;
    int32_t segments_ = 0;
};

// The path's lines gathered by the line they lie on and merged where they
// overlap or touch: each run's direction (one of the two along its line),
// place across it and stretch along it; `runOf` gives each line's run, by
// the line's number among the path's lines. Lines within 1e-9 of the
// path's size (its box's width and height) of one another count as on one
// line.
struct LineRuns {
    struct Run {
        double ux, uy, across, from, to;
    };
    std::vector<Run> runs;
    std::vector<int32_t> runOf;
};

LineRuns lineRuns(const GeoPath* path)
{
    const double slack = 1e-9 * pathSize(path);
    std::vector<LineAlong> lines;
    int32_t count = 0;
    LineRuns out;
    if (!linesAlong(path, 0.0, false, lines, count))
        return out;
    out.runOf.assign(static_cast<size_t>(count), -1);
    forEachLineAlongOne(lines, slack, [&](size_t first, size_t end) {
        for (size_t k = first; k < end; ++k) {
            const double from = std::min(lines[k].from, lines[k].to);
            lines[k].to = std::max(lines[k].from, lines[k].to);
            lines[k].from = from;
        }
        std::sort(lines.begin() + static_cast<std::ptrdiff_t>(first), lines.begin() + static_cast<std::ptrdiff_t>(end),
                  [](const LineAlong& l, const LineAlong& m) { return l.from < m.from; });
        for (size_t k = first; k < end; ++k) {
            const LineAlong& l = lines[k];
            if (k == first || out.runs.back().to + slack < l.from)
                out.runs.push_back(LineRuns::Run{l.ux, l.uy, l.across, l.from, l.to});
            else
                out.runs.back().to = std::max(out.runs.back().to, l.to);
            out.runOf[static_cast<size_t>(l.number)] = static_cast<int32_t>(out.runs.size()) - 1;
        }
    });
    return out;
}

// The pieces a pen of half width r sweeps along the path, appended to the
// ring `pieces` (the caller's, also on failure): see penOutlineByUnion.
GeoStatus sweptPieces(const GeoPath* path, bool closed, double r, int connection, int cap, double tol,
                     GeoRegion*& pieces)
{
    GeoStatus st = GEO_OK;
    auto disc = [&](double x, double y) {
        ContourOf c;
        c.start(x + r, y);
        c.arc(x, y, r, 0.0, GEO_PI);
        c.arc(x, y, r, GEO_PI, GEO_PI);
        return c.appendTo(pieces);
    };
    // A quadrilateral a, b, b + w, a + w.
    auto band = [&](double ax, double ay, double bx, double by, double wx, double wy) {
        ContourOf c;
        c.start(ax, ay);
        c.line(bx, by);
        c.line(bx + wx, by + wy);
        c.line(ax + wx, ay + wy);
        c.line(ax, ay);
        return c.appendTo(pieces);
    };
    // A straight joint at p turning from direction d1 to d2: on the outer
    // side of the turn (either side of one turning back), from p to the
    // ends of the two sides there and out to their mitre point or bevel.
    auto straightJoint = [&](const GeoPathPoint& p, GeoVector d1, GeoVector d2) {
        if (geoFailed(geoNormalize(d1)) || geoFailed(geoNormalize(d2)))
            return GEO_OK;
        const double turn = d1.x * d2.y - d1.y * d2.x, along = d1.x * d2.x + d1.y * d2.y;
        if (std::fabs(turn) <= 1e-12 && along > 0.0)
            return GEO_OK; // straight on: the bands meet flush
        const double side = turn > 0.0 ? -1.0 : 1.0; // the right side of a left turn
        const GeoVector n1{-d1.y * side, d1.x * side}, n2{-d2.y * side, d2.x * side};
        const GeoPathPoint e1{p.y + r * n1.y, p.x + r * n1.x}, s2{p.y + r * n2.y, p.x + r * n2.x};
        const GeoPathPoint b1{e1.y - d1.y, e1.x - d1.x}, a2{s2.y + d2.y, s2.x + d2.x};
        ContourOf c;
        c.start(p.x, p.y);
        c.line(e1.x, e1.y);
        GeoPathPoint x, a, b;
        if (connection == GEO_JOIN_MITRE && geoMitreLines(b1, e1, s2, a2, r, x)) {
            c.line(x.x, x.y);
        } else if (geoBevelLines(b1, e1, s2, a2, tol, r, a, b)) {
            c.line(a.x, a.y);
            c.line(b.x, b.y);
        }
        c.line(s2.x, s2.y);
        c.line(p.x, p.y);
        return c.appendTo(pieces);
    };
    // The pieces go in the path's order, so that stretches of the path give
    // stretches of the ring (see uniteInHalves); a joint passed more than
    // once gives one piece, and lines on one line that overlap or touch give
    // one band: bands lying along one another would leave their union edges
    // running together.
    const LineRuns runs = lineRuns(path);
    std::vector<char> placed(runs.runs.size(), 0);
    size_t lineNumber = 0;
    std::set<std::pair<double, double>> discs;
    auto roundJoint = [&](double x, double y) {
        return discs.insert({x, y}).second ? disc(x, y) : GEO_OK;
    };
    GeoVector arriving{};
    for (int32_t pos = 0; pos < path->pointCount - 1;) {
        int32_t next = 0;
        GeoCode nc = 0;
        st = geoStepFrom(path, pos, next, nc);
        if (geoFailed(st))
            return st;
        const GeoPathPoint* q = path->points + pos;
        if (pos > 0) {
            st = connection == GEO_JOIN_ROUND ? roundJoint(q[0].x, q[0].y)
                                              : straightJoint(q[0], arriving, tangentOf(path, pos, 0.0));
            if (geoFailed(st))
                return st;
        }
        arriving = tangentOf(path, pos, 1.0);
        if (nc == GEO_CODE_LINE_END) {
            const int32_t k = lineNumber < runs.runOf.size() ? runs.runOf[lineNumber] : -1;
            ++lineNumber;
            if (k >= 0 && !placed[static_cast<size_t>(k)]) {
                placed[static_cast<size_t>(k)] = 1;
                const LineRuns::Run& run = runs.runs[static_cast<size_t>(k)];
                // Along u at `across` to its left: the point s u + across n.
                const double nx = -run.uy, ny = run.ux;
                const double ax = run.from * run.ux + run.across * nx, ay = run.from * run.uy + run.across * ny;
                const double bx = run.to * run.ux + run.across * nx, by = run.to * run.uy + run.across * ny;
                st = band(ax - r * nx, ay - r * ny, bx - r * nx, by - r * ny, 2.0 * r * nx, 2.0 * r * ny);
                if (geoFailed(st))
                    return st;
            }
        } else if (nc == GEO_CODE_ARC_MID && pos + 4 < path->pointCount) {
            const double cx = q[2].x, cy = q[2].y, sweep = q[3].y, from = q[3].x;
            const double rho = std::hypot(q[0].x - cx, q[0].y - cy);
            const int parts = std::fabs(sweep) > GEO_PI ? 2 : 1;
            for (int k = 0; k < parts; ++k) {
                const double a0 = from + k * sweep / parts, a1 = a0 + sweep / parts;
                const double outer = rho + r, inner = rho - r;
                ContourOf c;
                if (inner > 0.0) {
                    c.start(cx + outer * std::cos(a0), cy + outer * std::sin(a0));
                    c.arc(cx, cy, outer, a0, a1 - a0);
                    c.line(cx + inner * std::cos(a1), cy + inner * std::sin(a1));
                    c.arc(cx, cy, inner, a1, a0 - a1);
                    c.line(cx + outer * std::cos(a0), cy + outer * std::sin(a0));
                } else {
                    c.start(cx, cy);
                    c.line(cx + outer * std::cos(a0), cy + outer * std::sin(a0));
                    c.arc(cx, cy, outer, a0, a1 - a0);
                    c.line(cx, cy);
                }
                st = c.appendTo(pieces);
                if (geoFailed(st))
                    return st;
            }
        } else {
            return GEO_BAD_CODE;
        }
        pos = next;
    }
    // The caps, or the joint where a closed path closes.
    int32_t lastPos = 0;
    geoLastSegmentStart(path, lastPos);
    if (closed) {
        if (connection == GEO_JOIN_ROUND)
            st = roundJoint(path->points[0].x, path->points[0].y);
        else
            st = straightJoint(path->points[0], arriving, tangentOf(path, 0, 0.0));
        if (geoFailed(st))
            return st;
    }
    for (const bool atEnd : {false, true}) {
        if (closed)
            break;
        const GeoPathPoint& p = atEnd ? path->points[path->pointCount - 1] : path->points[0];
        if (cap == GEO_CAP_ROUND) {
            st = roundJoint(p.x, p.y);
        } else if (cap == GEO_CAP_SQUARE || cap == GEO_CAP_SQUARE_TOO) {
            GeoVector t = tangentOf(path, atEnd ? lastPos : 0, atEnd ? 1.0 : 0.0);
            const double len = std::hypot(t.x, t.y);
            if (!(len > 0.0))
                continue;
            const double sign = atEnd ? 1.0 : -1.0; // out of the path
            const double tx = sign * t.x / len * r, ty = sign * t.y / len * r;
            st = band(p.x - ty, p.y + tx, p.x + ty, p.y - tx, tx, ty);
        }
        if (geoFailed(st))
            return st;
    }
    return GEO_OK;
}

// The union of the ring's regions (outlines with their holes as children),
// taken in halves: each half united on its own, then the two results. The
// pieces come along the path, so each half's result is one band with few
// contours, and the work grows as n log n where uniting one piece after
// another into the whole grows with the square of n.
GeoStatus uniteInHalves(GeoRegion*& ring)
{
    std::vector<GeoRegion*> all = members(ring);
    if (all.size() <= 32) {
        if (ring != nullptr && ring->next != ring)
            return geoUnionRegions(ring);
        return GEO_OK;
    }
    for (GeoRegion* g : all)
        g->next = g->prev = g;
    const size_t half = all.size() / 2;
    GeoRegion* first = nullptr;
    GeoRegion* second = nullptr;
    for (size_t k = 0; k < all.size(); ++k)
        geoRingAppend(all[k], k < half ? first : second);
    ring = nullptr;
    GeoStatus st = uniteInHalves(first);
    if (!geoFailed(st))
        st = uniteInHalves(second);
    geoRingSplice(first, second);
    ring = first;
    if (!geoFailed(st) && ring != nullptr && ring->next != ring)
        st = geoUnionRegions(ring);
    return st;
}

// The pen outline of an open path of lines and arcs, as the union of what
// the pen sweeps along each segment: a band 2r wide along each line, an
// annular sector (a pie where the arc bends tighter than r) along each arc
// of at most half a turn, a piece at every joint, and the caps (discs for
// round ones, blocks r long for square ones). A round joint is a disc; a
// straight one the piece between the vertex and the two sides' ends on the
// outer side of the turn, out to the mitre point or the bevel as the joined
// offset makes them. The joined offset's loops cannot be traced where its
// passes coincide (a path running back and forth over one stretch lays
// joints of one place on one another); this union needs no tracing of them.
// A closed path (one drawn out and back over itself) has a joint where it
// closes and no caps.
GeoStatus penOutlineByUnion(const GeoPath* path, bool closed, double r, int connection, int cap, double tol,
                           GeoRegion*& out)
{
    out = nullptr;
    GeoRegion* pieces = nullptr;
    GeoStatus st = GEO_OK;
    try {
        st = sweptPieces(path, closed, r, connection, cap, tol, pieces);
    } catch (const std::bad_alloc&) {
        st = GEO_NO_MEMORY;
    }
    if (!geoFailed(st))
        st = geoNormaliseOrientation(pieces);
    if (!geoFailed(st))
        st = uniteInHalves(pieces);
    if (!geoFailed(st))
        st = geoFlattenRegions(pieces);
    if (!geoFailed(st))
        st = mergeCollinearLines(pieces);
    if (geoFailed(st)) {
        geoFreeRegionList(pieces);
        return st;
    }
    // Holes below the tolerance squared (a small loop of the path, its
    // middle just beyond the pen's reach) are noise to a cutter: the joined
    // offset's tracing leaves them out too.
    for (GeoRegion* g : members(pieces)) {
        g->next = g->prev = g;
        if (g->area > 0.0 && g->area <= tol * tol)
            geoFreeRegionList(g);
        else
            geoRingAppend(g, out);
    }
    return GEO_OK;
}

// Whether a pen outline's results hold exactly one outline (of an
// outline's turn, below zero): the path is one piece, and so is what the
// pen sweeps along it.
bool oneOutline(GeoRegion* ring)
{
    int outlines = 0;
    for (GeoRegion* g : members(ring))
        outlines += !isOpen(g) && g->area < 0.0 ? 1 : 0;
    return outlines == 1;
}

// How many times over the bands a pen of half width r sweeps along the path
// (2 r times its length) would cover the path's box grown by r: above a few
// times, they must lie on one another.
double penCoverage(const GeoPath* path, double r)
{
    double length = 0.0;
    for (int32_t pos = 0; pos < path->pointCount - 1;) {
        int32_t next = 0;
        GeoCode nc = 0;
        if (geoFailed(geoStepFrom(path, pos, next, nc)))
            return 0.0;
        const GeoPathPoint* q = path->points + pos;
        if (nc == GEO_CODE_LINE_END)
            length += geoDistance(q[0], q[1]);
        else if (nc == GEO_CODE_ARC_MID && pos + 4 < path->pointCount)
            length += std::fabs(q[3].y) * geoDistance(q[0], q[2]);
        pos = next;
    }
    const double x0 = path->boxMin.x, y0 = path->boxMin.y, x1 = path->boxMax.x, y1 = path->boxMax.y;
    if (!(x1 >= x0 && y1 >= y0) || !(r > 0.0))
        return 0.0;
    return 2.0 * r * length / ((x1 - x0 + 2.0 * r) * (y1 - y0 + 2.0 * r));
}

// The results' last steps: simplified or re-segmented into lines and
// Beziers, tiny regions and short lines dropped, areas and boxes measured.
// Takes the ring over.
GeoStatus finishResults(GeoRegion* result, int simplify, double r, double tol, double a0, GeoRegion** out)
{
    GeoStatus st = GEO_OK;
    if (simplify) {
        for (GeoRegion* res : members(result)) {
            int16_t changed = 0;
            st = geoSimplifyPath(res->edges->path, std::min(0.2 * r, 2.0 * tol), changed);
            if (geoFailed(st))
                return freeAndFail(st, {}, {result});
            if (changed)
                measureArea(res);
        }
    } else {
        st = geoResegmentRegions(tol, result);
        if (geoFailed(st))
            return freeAndFail(st, {}, {result});
        for (GeoRegion* res : members(result))
            measureArea(res);
    }

    // Tiny closed regions go, before and after the short lines: a sliver
    // whose short lines go can collapse to a line there and back (no area),
    // which is no region, and may lie nearer the source than the distance.
    auto dropTiny = [&](GeoRegion* ring) {
        GeoRegion* survivors = nullptr;
        for (GeoRegion* res : members(ring)) {
            res->next = res->prev = res;
            if (!isOpen(res) && std::fabs(res->area) <= 0.0001 * std::fabs(a0) && std::fabs(res->area) <= tol * tol) {
                GeoRegion* lone = res;
                geoFreeRegionList(lone);
                continue;
            }
            geoRingAppend(res, survivors);
        }
        return survivors;
    };
    GeoRegion* survivors = dropTiny(result);
    st = geoDropShortLinesInRegions(survivors, 0.3 * tol);
    if (geoFailed(st))
        return freeAndFail(st, {}, {survivors});
    for (GeoRegion* res : members(survivors)) {
        measureArea(res);
        geoUpdateRegionBox(res);
    }
    *out = dropTiny(survivors);
    return GEO_OK;
}

// The pen outline of a path of lines and arcs as the union of the swept
// pieces, finished as every result is.
GeoStatus unitedPenOutline(const GeoPath* path, bool closed, double r, int connection, int cap, double tol,
                           int simplify, GeoRegion** out)
{
    GeoRegion* result = nullptr;
    const GeoStatus st = penOutlineByUnion(path, closed, r, connection, cap, tol, result);
    if (geoFailed(st))
        return freeAndFail(st, {}, {result});
    return finishResults(result, simplify, r, tol, kHairBelowZero, out);
}

// One region by the path form (listForm false) or the list form.
GeoStatus offsetOne(bool listForm, int connection, int cap, int keepBeziers, int simplify, GeoRegion** out, double d,
                    double tolerance, GeoRegion* region, int side)
{
    if (out == nullptr || region == nullptr || region->edges == nullptr)
        return GEO_BAD_ARG;
    *out = nullptr;
    const bool open = isOpen(region);
    if (open && !((side == 1 && d > 0.0) || (side == 0 && d <= 0.0)))
        return GEO_OK;
    const double r = std::fabs(d);
    int s = side;
    if (d < 0.0)
        s = 1 - s;
    const double tol = geoOffsetTolerance(tolerance, r);
    if (tol > r)
        return copyOne(region, out);
    if (!listForm && cap != GEO_CAP_SQUARE && cap != GEO_CAP_ROUND && cap != GEO_CAP_SQUARE_TOO &&
        cap != GEO_CAP_NONE && open)
        return GEO_BAD_ARG;

    GeoRegion* work = nullptr;
    GeoStatus st = copyOne(region, &work);
    if (geoFailed(st))
        return st;
    if (work->edges->next != work->edges) {
        st = geoMergeEdgeRing(work->edges);
        if (geoFailed(st))
            return freeAndFail(st, {}, {work});
    }
    double a0 = region->area;
    const double w = region->boxMax.x - region->boxMin.x;
    const double h = region->boxMax.y - region->boxMin.y;
    // A closed contour enclosing nothing (a path drawn out and back over
    // itself, of no area) counts as an outline: shrunk, nothing is left;
    // grown, it becomes the outline round the path, which is what the pen
    // sweeps along it. Its passes lie on one another wherever the path runs
    // back, and so may its joints, so the union of the swept pieces gives
    // it. (Offset as other contours, at area zero the result filter took a
    // growing offset for a shrinking one and dropped the outline as larger
    // than the source, and a shrinking one kept it.)
    if (!open && std::fabs(a0) <= 1e-9 * (w + h) * (w + h) && enclosesNothing(work->edges->path)) {
        if (s == 0) {
            geoFreeRegionList(work);
            return GEO_OK;
        }
        st = unitedPenOutline(work->edges->path, true, r, connection, cap, tol, simplify, out);
        geoFreeRegionList(work);
        return st;
    }
    const bool inward = (s == 1 && a0 > 0.0) || (s == 0 && a0 < 0.0);
    if ((listForm || !open) && inward && (0.5 * std::min(w, h) < r || std::fabs(a0) < GEO_PI * r * r)) {
        geoFreeRegionList(work);
        return GEO_OK;
    }
    if (!keepBeziers) {
        st = geoPathCurvesToArcs(&work->edges->path, tol);
        if (geoFailed(st))
            return freeAndFail(st, {}, {work});
    }
    if (open && !listForm && !keepBeziers && penCoverage(work->edges->path, r) > kCrowdedCoverage) {
        // A pen outline whose bands would cover their box several times
        // over (a zigzag or hatch narrower than the pen): the joined
        // offset crosses itself some tens of times a segment, where the
        // union of the swept pieces, taken in halves, stays near n log n.
        st = unitedPenOutline(work->edges->path, false, r, connection, cap, tol, simplify, out);
        geoFreeRegionList(work);
        return st;
    }
    GeoRegion* source = nullptr;
    st = copyOne(work, &source);
    if (geoFailed(st))
        return freeAndFail(st, {}, {work});
    // The source's segment index, built once for the loop removal's ground
    // and the result filter.
    IndexedSource indexed(source);

    // Offset the contour; where passes of the offset coincide (a distance
    // equal to a feature of the source: channels exactly 2r wide, steps of
    // exactly r; or collinear lines that straight joints extend over one
    // another) the crossings of the loop removal are not proper, so the
    // contour is offset once more at a distance larger by 1e-5 of it (with
    // straight joints, collinear lines spread apart by as much again each),
    // at which those passes cross properly or lie apart.
    const ContourJob job{listForm, connection, cap, open, s, tol};
    bool contourOpen = open;
    GeoRegion* result = nullptr;
    int coincident = 0;
    bool nothing = false;
    GeoContourHits hits; // the joined contour's self-crossings, for the fallback
    // Straight joints on a closed contour with lines one after another on
    // one line (a staircase's steps) mostly coincide: the first try would
    // stop there, so the contour goes straight to the second.
    const bool again = !open && connection != GEO_JOIN_ROUND && collinearLinesNear(source->edges->path, 2.0 * r);
    if (!again)
        st = offsetContour(job, r, 0.0, 0.0, work, a0, contourOpen, result, coincident, nothing, hits, true, indexed);
    if (!geoFailed(st) && (again || (coincident && !nothing))) {
        GeoPath* copy = nullptr;
        if (!again)
            st = geoCopyPath(source->edges->path, &copy);
        if (!geoFailed(st)) {
            if (!again) {
                geoFreeRegionList(result);
                result = nullptr;
                geoFreePath(&work->edges->path);
                work->edges->path = copy;
                a0 = region->area;
                contourOpen = open;
            }
            // Straight joints extend lines: collinear ones are spread apart
            // too. Round joints need both ends at one radius, so their lines
            // stay, but in a pen outline, where a path running over itself
            // lays lines on one another: those move out and are joined to
            // their arcs by short lines.
            const double nudge = kCoincidentNudge * std::max(1.0, r);
            const bool penOutline = open && !listForm;
            const double spread = connection == GEO_JOIN_ROUND && !penOutline ? 0.0 : nudge;
            st = offsetContour(job, r + nudge, spread, 0.5 * nudge, work, a0, contourOpen, result, coincident, nothing,
                               hits, false, indexed);
        }
    }
    if (geoFailed(st))
        return freeAndFail(st, {}, {work, source, result});
    if (nothing)
        return freeAndFail(GEO_OK, {}, {work, source, result});
    st = joinAndMeasure(result);
    if (geoFailed(st))
        return freeAndFail(st, {}, {work, source, result});
    const int filterCap = listForm ? 1 : cap;
    bool fellBack = false;
    if (geoOffsetLooksWrong(r, a0, result, s)) {
        geoFreeRegionList(result);
        result = nullptr;
        fellBack = true;
        st = fallbackLoops(work, s, contourOpen, a0, tol, result, hits);
        if (geoFailed(st))
            return freeAndFail(st, {}, {work, source, result});
    }
    // Where the contour would be cut again should the filter leave only tiny
    // regions (see below), the tiny ones are judged last.
    const bool mayStartOver = !fellBack && !open && inward && geoOffsetLooksWrong(r, a0, nullptr, s);
    st = filterResults(open, filterCap, source, indexed, result, r, a0, s, fellBack ? nullptr : work->edges->path,
                       mayStartOver ? tol : 0.0);
    // An inward offset of a closed region large enough to keep something
    // (10 r^2 below its area, as the check above asks) of which the filter
    // left nothing but tiny regions: the traced loops were all wrong. Where
    // many passes of the joined contour tangle (dense spikes), the tracing
    // can make one loop larger than the source and leave only pieces within
    // the distance of it. The contour is then cut at its crossings instead.
    // That cut gives every loop that switches passes at each crossing: the
    // true result is one of them, and so are loops around it or beside it
    // that run through the ground between the passes; those come nearer to
    // the source than the distance (less the tolerance) and go first.
    if (!geoFailed(st) && mayStartOver && onlyTiny(result, a0, tol)) {
        geoFreeRegionList(result);
        result = nullptr;
        st = fallbackLoops(work, s, contourOpen, a0, tol, result, hits);
        if (!geoFailed(st))
            st = dropNearContours(indexed, result, r - tol);
        if (!geoFailed(st))
            st = filterResults(open, filterCap, source, indexed, result, r, a0, s, nullptr);
    }
    if (!geoFailed(st) && open && !listForm && result != nullptr) {
        // A pen outline's holes (turning against its outline, the largest
        // result) lie the distance from the path all round. A loop traced
        // through a corner of the swept area, a sliver between a joint's arc
        // and a pass, comes nearer and is none. The outline (turning below
        // zero) lies the distance from the path too, but where a straight
        // joint line crosses a narrow gap (5 tol at most, so within 0.625
        // tol of the distance): one that comes nearer than 2 tol cuts into
        // the swept area.
        st = dropNearContours(indexed, result, r - kGroundMargin * tol, -1.0);
        if (!geoFailed(st))
            st = dropNearContours(indexed, result, r - 2.0 * tol, 1.0);
        for (GeoRegion* res : members(result)) {
            bool near = false;
            if (!geoFailed(st) && !isOpen(res) && res->area < 0.0)
                st = linesComeNear(res, indexed, r - 2.0 * tol, near);
            if (near) {
                // Not the outline: the pieces the pen sweeps give it.
                geoFreeRegionList(result);
                result = nullptr;
                break;
            }
        }
    }
    if (!geoFailed(st) && open && !listForm && !oneOutline(result)) {
        // Where passes or joints lie on one another (a path running back
        // and forth over one stretch) the tracing can miss the outline, or
        // take one that cuts into the swept area (dropped above): the pieces
        // the pen sweeps are united instead.
        geoFreeRegionList(result);
        st = penOutlineByUnion(source->edges->path, false, r, connection, cap, tol, result);
    }
    if (work != nullptr)
        geoFreeRegionList(work);
    geoFreeRegionList(source);
    if (geoFailed(st))
        return freeAndFail(st, {}, {result});

    return finishResults(result, simplify, r, tol, a0, out);
}

} // namespace

double geoOffsetTolerance(double tolerance, double r) { return std::max(0.0001, std::min(tolerance, 0.2 * r)); }

GeoStatus geoOffsetSegmentsRaw(int side, double r, const GeoPath* source, GeoPath** out)
{
    if (source == nullptr || out == nullptr || source->pointCount <= 0)
        return GEO_BAD_ARG;
    *out = nullptr;
    const int32_t n = source->pointCount;
    KernelArray<GeoVector> normals(n);
    if (normals.items == nullptr)
        return GEO_NO_MEMORY;
    for (int32_t pos = 0; pos < n;) {
        const GeoCode c = source->codes[pos];
        const GeoPathPoint* p = source->points + pos;
        if (c == GEO_CODE_LINE_START && pos + 1 < n && source->codes[pos + 1] == GEO_CODE_LINE_END) {
            const double dx = p[1].x - p[0].x, dy = p[1].y - p[0].y;
            const double len2 = dx * dx + dy * dy;
            GeoVector v{kUndefined, kUndefined};
            if (len2 > 1e-13) {
                const double len = std::sqrt(len2);
                v = side == 0 ? GeoVector{-dy / len, dx / len} : GeoVector{dy / len, -dx / len};
            }
            normals[pos] = normals[pos + 1] = v;
            pos += 2;
        } else if (c == GEO_CODE_ARC_START && pos + 4 < n && source->codes[pos + 1] == GEO_CODE_ARC_MID) {
            const GeoPathPoint& centre = p[2];
            const double sweep = p[3].y;
            const bool outward = (sweep <= 0.0 && side == 0) || (sweep > 0.0 && side == 1);
            for (int i : {0, 1, 4}) {
                const double ux = p[i].x - centre.x, uy = p[i].y - centre.y;
                const double len2 = ux * ux + uy * uy;
                if (len2 <= 1e-13) {
                    normals[pos + i] = GeoVector{kUndefined, kUndefined};
                    continue;
                }
                const double len = std::sqrt(len2) * (outward ? 1.0 : -1.0);
                normals[pos + i] = GeoVector{ux / len, uy / len};
            }
            normals[pos + 2] = normals[pos + 3] = GeoVector{kNoNormal, kNoNormal};
            pos += 5;
        } else {
            return GEO_BAD_ARG;
        }
    }
    // Repair undefined normals from the nearest valid one before them.
    auto valid = [](const GeoVector& v) { return v.x != kUndefined && v.x != kNoNormal; };
    if (normals[0].x == kUndefined) {
        int32_t first = 0;
        while (first < n && !valid(normals[first]))
            ++first;
        if (first < n)
            for (int32_t i = 0; i < first; ++i)
                if (normals[i].x != kNoNormal)
                    normals[i] = normals[first];
    }
    GeoVector last = valid(normals[0]) ? normals[0] : GeoVector{0.0, 0.0};
    for (int32_t i = 0; i < n; ++i) {
        if (normals[i].x == kNoNormal)
            continue;
        if (normals[i].x == kUndefined)
            normals[i] = last;
        else
            last = normals[i];
    }

    GeoStatus st = geoCopyPath(source, out);
    if (geoFailed(st))
        return st;
    GeoPath* o = *out;
    for (int32_t pos = 0; pos < n;) {
        GeoPathPoint* q = o->points + pos;
        auto move = [&](int i) {
            q[i].x += r * normals[pos + i].x;
            q[i].y += r * normals[pos + i].y;
        };
        if (source->codes[pos] == GEO_CODE_LINE_START) {
            move(0);
            move(1);
            pos += 2;
            continue;
        }
        const double sweep = q[3].y;
        const double radius = geoDistance(q[0], q[2]);
        if (towardCentre(sweep, side) && std::fabs(r - radius) < 1e-8) {
            q[0] = q[1] = q[4] = q[2];
        } else {
            if (towardCentre(sweep, side) && r - radius > 1e-8)
                q[3].x = geoReduceAngle(geoAngleTo2Pi(q[3].x + GEO_PI));
            move(0);
            move(1);
            move(4);
        }
        pos += 5;
    }
    return geoUpdateSegmentBoxes(o);
}

int geoOffsetLooksWrong(double r, double a0, const GeoRegion* ring, int side)
{
    const bool outward = (side == 1 && a0 <= 0.0) || (side == 0 && a0 > 0.0);
    if (outward) {
        double largest = 0.0;
        if (ring != nullptr) {
            const GeoRegion* g = ring;
            do {
                if (g->area * a0 > 0.0)
                    largest = std::max(largest, std::fabs(g->area));
                g = g->next;
            } while (g != ring);
        }
        return largest < std::fabs(a0) ? 1 : 0;
    }
    return ring == nullptr && 10.0 * r * r < std::fabs(a0) ? 1 : 0;
}

GeoStatus geoDropTinyRegions(double a0, double tol, GeoRegion*& ring)
{
    GeoRegion* kept = nullptr;
    for (GeoRegion* g : members(ring)) {
        g->next = g->prev = g;
        if (std::fabs(g->area) <= 0.0001 * std::fabs(a0) && std::fabs(g->area) <= tol * tol) {
            GeoRegion* lone = g;
            geoFreeRegionList(lone);
        } else {
            geoRingAppend(g, kept);
        }
    }
    ring = kept;
    return GEO_OK;
}

namespace {

// Beyond this distance of a region's box from the origin the offset works on
// a copy moved next to the origin: its tolerances are absolute, and at
// coordinates around 1e8 the steps' arithmetic keeps too few digits of the
// shape itself (one offset in ten or so came nearer than the distance).
constexpr double kFarFromOrigin = 1e6;

void translatePath(GeoPath* path, double dx, double dy)
{
    if (path == nullptr || path->points == nullptr)
        return;
    for (int32_t i = 0; i < path->pointCount; ++i) {
        // The angle record of an arc holds angles, not a point.
        if (path->codes != nullptr && path->codes[i] == GEO_CODE_ARC_ANGLES)
            continue;
        path->points[i].x += dx;
        path->points[i].y += dy;
    }
    geoUpdateSegmentBoxes(path);
}

void translateRing(GeoRegion* ring, double dx, double dy)
{
    for (GeoRegion* r : members(ring)) {
        GeoEdge* e = r->edges;
        if (e != nullptr) {
            do {
                translatePath(e->path, dx, dy);
                e = e->next;
            } while (e != r->edges);
        }
        translateRing(r->children, dx, dy);
        geoUpdateRegionBox(r);
    }
}

// Runs the offset on the region as it is, or, when the region lies far from
// the origin, on a copy moved by a whole number near its box's centre, and
// moves the result back.
template <class Offset>
GeoStatus offsetNearOrigin(GeoRegion* region, GeoRegion** out, Offset offset)
{
    if (region == nullptr || out == nullptr || region->edges == nullptr)
        return offset(region);
    const double cx = 0.5 * (region->boxMin.x + region->boxMax.x);
    const double cy = 0.5 * (region->boxMin.y + region->boxMax.y);
    if (!std::isfinite(cx) || !std::isfinite(cy) || (std::fabs(cx) <= kFarFromOrigin && std::fabs(cy) <= kFarFromOrigin))
        return offset(region);
    const double dx = std::round(cx), dy = std::round(cy);
    GeoRegion* moved = nullptr;
    GeoStatus st = copyOne(region, &moved);
    if (geoFailed(st))
        return st;
    translateRing(moved, -dx, -dy);
    st = offset(moved);
    geoFreeRegionList(moved);
    if (!geoFailed(st) && *out != nullptr)
        translateRing(*out, dx, dy);
    return st;
}

} // namespace

namespace {

GeoStatus penOutlineOfRegion(GeoRegion* region, int connection, int capStyle, int simplify, GeoRegion** out, double r,
                             double tolerance)
{
    if (out == nullptr || region == nullptr || region->edges == nullptr || region->edges->path == nullptr)
        return GEO_BAD_ARG;
    *out = nullptr;
    if (isOpen(region) && (capStyle < GEO_CAP_SQUARE || capStyle > GEO_CAP_NONE))
        return GEO_BAD_ARG;
    if (!(r > 0.0))
        return GEO_OK;
    const double tol = geoOffsetTolerance(tolerance, r);
    GeoPath* path = nullptr;
    GeoStatus st = geoCopyPath(region->edges->path, &path);
    if (!geoFailed(st))
        st = geoPathCurvesToArcs(&path, tol);
    if (!geoFailed(st))
        st = unitedPenOutline(path, !isOpen(region), r, connection, capStyle, tol, simplify, out);
    geoFreePath(&path);
    return st;
}

} // namespace

GeoStatus geoPenOutlineByUnion(GeoRegion* region, int connection, int capStyle, int simplify, GeoRegion** out,
                               double r, double tolerance)
{
    return offsetNearOrigin(region, out, [&](GeoRegion* moved) {
        return penOutlineOfRegion(moved, connection, capStyle, simplify, out, r, tolerance);
    });
}

GeoStatus geoContourCrossesItself(GeoRegion* region, double tolerance, int& crosses)
{
    crosses = 0;
    if (region == nullptr || region->edges == nullptr || region->edges->path == nullptr)
        return GEO_BAD_ARG;
    GeoPath* path = nullptr;
    GeoStatus st = geoCopyPath(region->edges->path, &path);
    if (!geoFailed(st))
        st = geoPathCurvesToArcs(&path, tolerance);
    GeoEdge edge;
    edge.next = edge.prev = &edge;
    edge.path = path;
    GeoCrossing* ring = nullptr;
    if (!geoFailed(st))
        st = geoSelfCrossings(&edge, ring);
    crosses = ring != nullptr ? 1 : 0;
    geoRingFreeAll(ring);
    geoFreePath(&path);
    return st;
}


GeoStatus geoOffsetRegion(int connection, int capStyle, int keepBeziers, int simplify, GeoRegion** out, double d,
                          double tolerance, GeoRegion* region, int side)
{
    return offsetNearOrigin(region, out, [&](GeoRegion* r) {
        return offsetOne(false, connection, capStyle, keepBeziers, simplify, out, d, tolerance, r, side);
    });
}

GeoStatus geoOffsetListRegion(GeoRegion* region, int connection, int keepBeziers, int simplify, GeoRegion** out,
                              double d, double tolerance, int side)
{
    return offsetNearOrigin(region, out, [&](GeoRegion* r) {
        return offsetOne(true, connection, 1, keepBeziers, simplify, out, d, tolerance, r, side);
    });
}

namespace {

GeoStatus offsetTree(int form, GeoRegion* ring, int side, int connection, int cap, int keep, int simplify,
                     GeoRegion*& all, double d, double tolerance)
{
    for (GeoRegion* g : members(ring)) {
        if (g->children != nullptr) {
            const GeoStatus st = offsetTree(form, g->children, side, connection, cap, keep, simplify, all, d, tolerance);
            if (geoFailed(st))
                return st;
        }
        GeoRegion* res = nullptr;
        GeoStatus st = GEO_OK;
        if (form == 0)
            st = geoOffsetListRegion(g, connection, keep, simplify, &res, d, tolerance, side);
        else if (!isOpen(g) || side != 0)
            st = geoOffsetRegion(connection, cap, keep, simplify, &res, d, tolerance, g, side);
        if (geoFailed(st))
            return st;
        geoRingSplice(all, res);
    }
    return GEO_OK;
}

} // namespace

GeoStatus geoOffsetRegionTree(int form, GeoRegion* ring, int side, int connection, int capStyle, int keepBeziers,
                              int simplify, GeoRegion** out, double d, double tolerance)
{
    if (out == nullptr)
        return GEO_BAD_ARG;
    *out = nullptr;
    GeoRegion* all = nullptr;
    const GeoStatus st = offsetTree(form, ring, side, connection, capStyle, keepBeziers, simplify, all, d, tolerance);
    if (geoFailed(st)) {
        geoFreeRegionList(all);
        return st;
    }
    *out = all;
    return GEO_OK;
}

GeoStatus geoOffsetWrapup(GeoRegion* ring, int connection, GeoRegion** out, double d, double tolerance)
{
    if (out == nullptr)
        return GEO_BAD_ARG;
    *out = nullptr;
    GeoRegion* all = nullptr;
    for (GeoRegion* g : members(ring)) {
        GeoRegion* res = nullptr;
        const GeoStatus st = geoOffsetListRegion(g, connection, 0, 0, &res, d, tolerance, 1);
        if (geoFailed(st)) {
            geoFreeRegionList(all);
            return st;
        }
        geoSetRegionId(g->id, res);
        geoRingSplice(all, res);
    }
    *out = all;
    return GEO_OK;
}
