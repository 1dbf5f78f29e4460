#include "shapecore/kernel/offset_loops.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "shapecore/kernel/boolean_ops.h"
#include "shapecore/kernel/crossing_records.h"
#include "shapecore/kernel/evaluate.h"
#include "shapecore/kernel/intersect_line_arc.h"
#include "shapecore/kernel/memory_manager.h"
#include "shapecore/kernel/path_ops.h"
#include "shapecore/kernel/radix_sort.h"
#include "shapecore/kernel/regions.h"

namespace {

constexpr double kSamePlace = 0.0001; // parameter tolerance of one place
// Two lines run along each other when their common piece spans more than
// this share of each.
constexpr double kAlongPiece = 0.001;
constexpr double kNeighbourShrink = 1e-8;
constexpr int32_t kPairRoom = 8;
// How many meeting points the crossing search tests for the ground as it
// finds them before it judges whether that pays (see GeoOffsetGround).
constexpr int64_t kAsFoundSample = 32;

inline double clampUnit(double t) { return t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t); }
inline bool inParamWindow(double t) { return t >= -0.0001 && t <= 1.0001; }

GeoPlace placeA(const GeoCrossing* x) { return GeoPlace{x->segmentA, x->tA, x->point}; }
GeoPlace placeB(const GeoCrossing* x) { return GeoPlace{x->segmentB, x->tB, x->point}; }

// Whether place a lies before place b along the path.
bool before(int32_t sa, double ta, int32_t sb, double tb) { return sa < sb || (sa == sb && ta < tb); }


inline bool inBox(const GeoPathPoint& p, const GeoPathPoint& lo, const GeoPathPoint& hi, double room)
{
    return p.x >= lo.x - room && p.x <= hi.x + room && p.y >= lo.y - room && p.y <= hi.y + room;
}

// The directions an arc sweeps, as a cone about its middle direction (unit
// vector ux, uy) of half-angle a little wider than half its sweep: a point
// whose direction from the centre lies outside the cone lies off the arc by
// far more than any rounding of the angles the intersections work out, so
// its angle along the arc need not be worked out. `usable` false for arcs of
// a turn or more, or of angles that are not finite (every point may lie on
// them). `radius` is the distance from the centre to the start (as the
// meeting of two arcs' circles measures it). With them, worked out once per
// arc: the room for rounding of mayLieOnArc and the squared distance from
// the centre within which mayLieInCone rules nothing out.
struct ArcCone {
    double ux = 0.0, uy = 0.0, cosLimit = -1.0;
    double radius = 0.0;
    double room = 0.0;
    double nearCentre2 = 0.0;
    bool usable = false;
};

ArcCone arcConeOf(const GeoPathPoint* arc)
{
    constexpr double widen = 1e-7; // radians
    ArcCone k;
    const GeoPathPoint& c = arc[2];
    k.radius = geoSafeSqrt(geoDistanceSqr(arc[0], c));
    k.room = 1e-9 * (1.0 + std::fabs(c.x) + std::fabs(c.y) + k.radius);
    const double scale = 1e-6 * (1.0 + std::fabs(c.x) + std::fabs(c.y));
    k.nearCentre2 = scale * scale;
    const double start = arc[3].x, sweep = arc[3].y;
    const double half = 0.5 * std::fabs(sweep) + widen;
    if (!std::isfinite(start) || !std::isfinite(sweep) || !(half < GEO_PI))
        return k;
    geoSinCos(start + 0.5 * sweep, k.ux, k.uy);
    k.cosLimit = std::cos(half);
    k.usable = true;
    return k;
}

// The farther case of mayLieOnArc: p outside the box by more than the room.
[[gnu::noinline]] bool mayLieOffCircle(const GeoPathPoint& p, const GeoPathPoint& c, const ArcCone& k,
                                       const GeoPathPoint& lo, const GeoPathPoint& hi)
{
    const double off = std::fabs(geoSafeSqrt(geoDistanceSqr(p, c)) - k.radius);
    return !std::isfinite(off) || inBox(p, lo, hi, off + k.room);
}

// Whether a candidate point of an arc (centre c, cone k, segment box lo,
// hi) can lie on the arc: a point whose angle lies within the arc's sweep
// lies in the arc's box, up to its distance off the circle (of the cone's
// radius) and a little room for rounding.
[[gnu::always_inline]] inline bool mayLieOnArc(const GeoPathPoint& p, const GeoPathPoint& c, const ArcCone& k,
                                              const GeoPathPoint& lo, const GeoPathPoint& hi)
{
    // A point within the room of the box lies within it widened by the
    // distance off the circle as well (the widening only grows the box), so
    // that distance is worked out only for points farther out.
    return inBox(p, lo, hi, k.room) || mayLieOffCircle(p, c, k, lo, hi);
}

// Whether p may lie on the arc of centre c by the arc's cone: false only for
// a direction plainly outside it. Points too near the centre for their
// direction to be known well are not ruled out.
[[gnu::always_inline]] inline bool mayLieInCone(const ArcCone& k, const GeoPathPoint& c, const GeoPathPoint& p)
{
    if (!k.usable)
        return true;
    const double vx = p.x - c.x, vy = p.y - c.y;
    const double len2 = vx * vx + vy * vy;
    if (!(len2 > k.nearCentre2))
        return true;
    return !(vx * k.ux + vy * k.uy < k.cosLimit * std::sqrt(len2));
}

// Where the crossing search sends the meeting points of arcs that lie in
// the offset's ground (see GroundCut), before their angles along the arcs
// are worked out: `take` answers whether p lies there, noting it as a place
// of both segments then (a line's parameter as given; an arc's, NaN, worked
// out later where it is needed).
// `tested` is set when every meeting point of the pair was offered (the
// hits left are then out of the ground).
class DeepPoints {
  public:
    virtual bool take(const GeoPathPoint& p, double tA, double tB) = 0;
    bool tested = false;

  protected:
    ~DeepPoints() = default;
};

// Which meeting points of the line from p0 to p1 with the arc's circle
// (points of a separated arc: start, mid, centre, angles, end; lo, hi its
// segment box) can be hits: bit 0 for the one of lower, bit 1 for the one
// of higher line parameter as the line-arc intersection finds them. A
// candidate needs its line parameter within the line's stretch (given a
// little room) and must be able to lie on the arc; 0 rules out every hit,
// so the angles of the candidates along the arc need not be worked out.
// Short lines and radii and a nearly touching line are left whole to the
// intersection (3).
[[gnu::always_inline]] inline unsigned lineArcCandidates(const GeoPathPoint& p0, const GeoPathPoint& p1,
                                                       const GeoPathPoint* arc, const GeoPathPoint& lo,
                                                       const GeoPathPoint& hi, const ArcCone& cone, DeepPoints* deep,
                                                       bool lineFirst)
{
    const GeoPathPoint& c = arc[2];
    const double dx = p1.x - p0.x, dy = p1.y - p0.y;
    const double d = dx * dx + dy * dy;
    const double sx = arc[0].x - c.x, sy = arc[0].y - c.y;
    const double r2 = sx * sx + sy * sy;
    if (!(d >= 1e-13) || !(r2 >= 1e-13))
        return 3;
    const double ox = p0.x - c.x, oy = p0.y - c.y;
    const double b = ox * dx + oy * dy;
    const double disc = b * b - d * (ox * ox + oy * oy - r2);
    if (!(disc >= 0.0))
        return disc < -1e-9 * (b * b + d * r2) ? 0 : 3;
    const double v = std::sqrt(disc);
    constexpr double room = 1e-9;
    const double ts[2] = {(-b - v) / d, (v - b) / d};
    unsigned candidates = 0;
    if (deep != nullptr)
        deep->tested = true;
    for (int i = 0; i < 2; ++i) {
        const double t = ts[i];
        if (!(t >= -room && t <= 1.0 + room))
            continue;
        const GeoPathPoint p{p0.y + t * dy, p0.x + t * dx};
        if (!mayLieOnArc(p, c, cone, lo, hi) || !mayLieInCone(cone, c, p))
            continue;
        const double tLine = clampUnit(t);
        if (deep != nullptr && deep->take(p, lineFirst ? tLine : NAN, lineFirst ? NAN : tLine))
            continue;
        candidates |= 1u << i;
    }
    return candidates;
}

// Which meeting points of two arcs' circles (points of separated arcs, with
// their segment boxes) can lie on both arcs: bit 0 for the first, bit 1 for
// the second point as the arc intersection works them out. A point on both
// arcs lies in both boxes, up to its distance off each circle and a little
// room for rounding. 0 rules out every hit, so the angles of the candidates
// along the arcs need not be worked out; near-concentric circles and values
// that are not finite are left whole to the intersection (3). `crossing`
// tells whether the circles cross with `meeting` holding the two points.
unsigned arcMeetingCandidates(const GeoPathPoint* a, const GeoPathPoint& minA, const GeoPathPoint& maxA,
                              const ArcCone& coneA, const GeoPathPoint* b, const GeoPathPoint& minB,
                              const GeoPathPoint& maxB, const ArcCone& coneB, DeepPoints* deep,
                              GeoPathPoint (&meeting)[2], bool& crossing)
{
    crossing = false;
    // The intersection takes b's circle first (centre cf, radius r1).
    const GeoPathPoint& cf = b[2];
    const GeoPathPoint& cg = a[2];
    const double r1 = coneB.radius;
    const double r2 = coneA.radius;
    const double d = geoSafeSqrt(geoDistanceSqr(cf, cg));
    if (!std::isfinite(r1) || !std::isfinite(r2) || !std::isfinite(d) || d < 1e-8)
        return 3;
    if (r1 + r2 < d || std::fabs(r1 - r2) > d || r1 < 1e-8 || r2 < 1e-8)
        return 0; // the circles do not meet
    geoCircleMeetingPoints(cf, r1, cg, r2, d, meeting);
    crossing = true;
    unsigned candidates = 0;
    if (deep != nullptr)
        deep->tested = true;
    for (int i = 0; i < 2; ++i) {
        const GeoPathPoint& p = meeting[i];
        if (!mayLieOnArc(p, cf, coneB, minB, maxB) || !mayLieOnArc(p, cg, coneA, minA, maxA) ||
            !mayLieInCone(coneB, cf, p) || !mayLieInCone(coneA, cg, p))
            continue;
        if (deep != nullptr && deep->take(p, NAN, NAN))
            continue;
        candidates |= 1u << i;
    }
    return candidates;
}

// The hits of two lines within tol, as geoSegmentSegmentIntersect finds
// them on the parameter intervals [0, 1]: lines longer than tol whose
// directions can be formed and whose ends do not both lie within the
// overlap band of the other are decided here by its own steps (boxes, then
// the crossing); anything else is left to it.
// `overlap` is set when the lines run along each other (their hits are the
// ends of a common piece spanning more than kAlongPiece of each).
[[gnu::always_inline]] inline GeoStatus lineLineHits(const GeoPathPoint& pa0, const GeoPathPoint& pa1,
                                                    const GeoPathPoint& pb0, const GeoPathPoint& pb1, double tol,
                                                    int32_t& count, GeoPathPoint* points, double* ta, double* tb,
                                                    bool& overlap)
{
    overlap = false;
    count = 0;
    const GeoXY a0{pa0.x, pa0.y}, a1{pa1.x, pa1.y}, b0{pb0.x, pb0.y}, b1{pb1.x, pb1.y};
    if (std::min(a0.x, a1.x) > std::max(b0.x, b1.x) + tol || std::min(b0.x, b1.x) > std::max(a0.x, a1.x) + tol ||
        std::min(a0.y, a1.y) > std::max(b0.y, b1.y) + tol || std::min(b0.y, b1.y) > std::max(a0.y, a1.y) + tol)
        return GEO_OK;
    const double la = std::fabs(a1.x - a0.x) + std::fabs(a1.y - a0.y);
    const double lb = std::fabs(b1.x - b0.x) + std::fabs(b1.y - b0.y);
    const double ax = a1.x - a0.x, ay = a1.y - a0.y;
    const double bx = b1.x - b0.x, by = b1.y - b0.y;
    const double m1 = 2.0 * tol * la;
    const double c0 = ax * (b0.y - a0.y) - ay * (b0.x - a0.x);
    const double c1 = ax * (b1.y - a0.y) - ay * (b1.x - a0.x);
    if (!(la > tol && lb > tol) || !(ax * ax + ay * ay > 1e-13) || !(bx * bx + by * by > 1e-13) ||
        (std::fabs(c0) <= m1 && std::fabs(c1) <= m1)) {
        GeoXY xy[kPairRoom];
        GeoHitKind kind = GEO_HIT_NONE;
        const GeoStatus st =
            geoSegmentSegmentIntersect(a0, a1, b0, b1, 0.0, 1.0, 0.0, 1.0, tol, kind, count, xy, ta, tb);
        for (int32_t i = 0; i < count; ++i)
            points[i] = GeoPathPoint{xy[i].y, xy[i].x};
        // Along a piece, not only where the lines touch (end to end).
        overlap = count >= 2 && (kind == GEO_HIT_COINCIDENT || kind == GEO_HIT_OVERLAP) &&
                  std::fabs(ta[count - 1] - ta[0]) > kAlongPiece && std::fabs(tb[count - 1] - tb[0]) > kAlongPiece;
        return st;
    }
    GeoXY p;
    double sA = 0.0, sB = 0.0;
    if (geoChordsCross(a0, a1, b0, b1, tol, lb, c0, c1, m1, p, sA, sB)) {
        // The parameters mapped onto [0, 1] as the intersection maps them.
        points[0] = GeoPathPoint{p.y, p.x};
        ta[0] = 0.0 + sA * (1.0 - 0.0);
        tb[0] = 0.0 + sB * (1.0 - 0.0);
        count = 1;
    }
    return GEO_OK;
}

// A line of the contour prepared once for all the pairs it is tried in:
// its ends as (x, y), the box of its ends, its length as the sum of its
// absolute coordinate differences, and whether lineLineHits may decide its
// pairs by the crossing step alone as far as this line goes (longer than
// the tolerance, with a direction that can be formed).
struct PreparedLine {
    GeoXY a0, a1;
    double minX, maxX, minY, maxY;
    double length;
    bool plain;
};

PreparedLine prepareLine(const GeoPathPoint& p0, const GeoPathPoint& p1, double tol)
{
    PreparedLine l;
    l.a0 = GeoXY{p0.x, p0.y};
    l.a1 = GeoXY{p1.x, p1.y};
    l.minX = std::min(l.a0.x, l.a1.x);
    l.maxX = std::max(l.a0.x, l.a1.x);
    l.minY = std::min(l.a0.y, l.a1.y);
    l.maxY = std::max(l.a0.y, l.a1.y);
    l.length = std::fabs(l.a1.x - l.a0.x) + std::fabs(l.a1.y - l.a0.y);
    const double dx = l.a1.x - l.a0.x, dy = l.a1.y - l.a0.y;
    l.plain = l.length > tol && dx * dx + dy * dy > 1e-13;
    return l;
}

// lineLineHits on two prepared lines: the same steps on the values prepared
// once (and lineLineHits itself where the crossing step does not decide).
[[gnu::flatten]] inline GeoStatus preparedLineHits(const PreparedLine& a, const PreparedLine& b,
                                                   const GeoPathPoint* pa, const GeoPathPoint* pb, double tol,
                                                   int32_t& count, GeoPathPoint* points, double* ta, double* tb,
                                                   bool& overlap)
{
    overlap = false;
    count = 0;
    if (a.minX > b.maxX + tol || b.minX > a.maxX + tol || a.minY > b.maxY + tol || b.minY > a.maxY + tol)
        return GEO_OK;
    const double ax = a.a1.x - a.a0.x, ay = a.a1.y - a.a0.y;
    const double m1 = 2.0 * tol * a.length;
    const double c0 = ax * (b.a0.y - a.a0.y) - ay * (b.a0.x - a.a0.x);
    const double c1 = ax * (b.a1.y - a.a0.y) - ay * (b.a1.x - a.a0.x);
    if (!(a.plain && b.plain) || (std::fabs(c0) <= m1 && std::fabs(c1) <= m1))
        return lineLineHits(pa[0], pa[1], pb[0], pb[1], tol, count, points, ta, tb, overlap);
    GeoXY p;
    double sA = 0.0, sB = 0.0;
    if (geoChordsCross(a.a0, a.a1, b.a0, b.a1, tol, b.length, c0, c1, m1, p, sA, sB)) {
        points[0] = GeoPathPoint{p.y, p.x};
        ta[0] = 0.0 + sA * (1.0 - 0.0);
        tb[0] = 0.0 + sB * (1.0 - 0.0);
        count = 1;
    }
    return GEO_OK;
}

// The intersections of one pair of segments (lines and arcs) of one path,
// with the segments' boxes and, for arcs, their frames. `overlap` is set
// when two lines run along each other.
GeoStatus pairHits(const GeoPathPoint* a, GeoCode ca, const GeoPathPoint* b, GeoCode cb, int32_t& count,
                   GeoPathPoint* points, double* ta, double* tb, const GeoPathPoint& minA, const GeoPathPoint& maxA,
                   const GeoPathPoint& minB, const GeoPathPoint& maxB, const GeoArcFrame& frameA,
                   const GeoArcFrame& frameB, const ArcCone& coneA, const ArcCone& coneB, DeepPoints* deep,
                   bool& overlap)
{
    count = 0;
    overlap = false;
    const bool lineA = ca == GEO_CODE_LINE_END, lineB = cb == GEO_CODE_LINE_END;
    const bool arcA = ca == GEO_CODE_ARC_MID, arcB = cb == GEO_CODE_ARC_MID;
    if ((!lineA && !arcA) || (!lineB && !arcB))
        return GEO_BAD_CODE;
    if (lineA && lineB)
        return lineLineHits(a[0], a[1], b[0], b[1], GEO_PATH_HIT_TOLERANCE, count, points, ta, tb, overlap);
    int flag = 0;
    if (lineA && arcB) {
        const unsigned candidates = lineArcCandidates(a[0], a[1], b, minB, maxB, coneB, deep, true);
        return candidates != 0 ? geoLineArcIntersectAt(a[0], a[1], b, candidates, count, flag, points, ta, tb, &frameB)
                               : GEO_OK;
    }
    if (arcA && lineB) {
        const unsigned candidates = lineArcCandidates(b[0], b[1], a, minA, maxA, coneA, deep, false);
        return candidates != 0 ? geoLineArcIntersectAt(b[0], b[1], a, candidates, count, flag, points, tb, ta, &frameA)
                               : GEO_OK;
    }
    GeoPathPoint meeting[2];
    bool crossing = false;
    const unsigned candidates =
        arcMeetingCandidates(a, minA, maxA, coneA, b, minB, maxB, coneB, deep, meeting, crossing);
    if (candidates == 0)
        return GEO_OK;
    GeoHitKind kind = GEO_HIT_NONE;
    const GeoStatus st = crossing ? geoArcArcIntersectMeeting(a, b, meeting, candidates, count, kind, points, ta, tb,
                                                              &frameA, &frameB)
                                  : geoArcArcIntersectAt(a, b, candidates, count, kind, points, ta, tb);
    if (kind == GEO_HIT_COINCIDENT || kind == GEO_HIT_DEGENERATE) {
        count = 0;
        return GEO_OK;
    }
    return st;
}

// Scratch room of one step from the C heap (not cleared), freed at the end
// of its scope; items is null without memory.
template <class T>
struct Scratch {
    T* items = nullptr;
    explicit Scratch(int64_t n)
    {
        if (n >= 0 && static_cast<uint64_t>(n) <= SIZE_MAX / sizeof(T))
            items = static_cast<T*>(std::malloc(static_cast<size_t>(n > 0 ? n : 1) * sizeof(T)));
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    ~Scratch() { std::free(items); }
};

// Renews the box of the segment at `seg` (code after its start `nc`) so
// that it holds the segment; an arc's box also holds its start and end
// points, which need not lie where its centre and angles put them.
GeoStatus renewSegmentBox(const GeoPathPoint* seg, GeoCode nc, GeoPathPoint& lo, GeoPathPoint& hi)
{
    switch (nc) {
    case GEO_CODE_LINE_END: return geoBoxOfTwoPoints(seg[0], seg[1], hi, lo);
    case GEO_CODE_BEZIER_CONTROL: return geoBezierBox(seg, lo, hi);
    case GEO_CODE_ARC_MID: {
        const GeoStatus st = geoArcBox(seg[0], seg[2], seg[3], lo, hi);
        if (geoFailed(st))
            return st;
        geoExtendBox(seg[0], seg[0], lo, hi);
        return geoExtendBox(seg[4], seg[4], lo, hi);
    }
    default: return GEO_BAD_CODE;
    }
}

// How near a point must lie to an arc's circle for the arc to be taken to
// it along that circle: rounding of the arc's own coordinates.
double onCircleSlack(const GeoPathPoint& centre, double radius)
{
    return 1e-10 * (1.0 + std::fabs(centre.x) + std::fabs(centre.y) + radius);
}

// The arc (its five points: start, middle, centre, angles, end) made to
// begin (atStart) or end at `to` along its own circle: the angle of that
// end taken from `to`, the other end kept, the middle worked out again.
// False, leaving the arc as it was, when `to` is off the circle or the
// sweep would change its direction or by more than a quarter turn.
bool moveArcEndAlongCircle(GeoPathPoint* arc, const GeoPathPoint& to, bool atStart)
{
    const GeoPathPoint& centre = arc[2];
    const double radius = geoDistance(arc[0], centre);
    if (!(radius > 0.0) || std::fabs(geoDistance(to, centre) - radius) > onCircleSlack(centre, radius))
        return false;
    const double start = arc[3].x, sweep = arc[3].y;
    const double old = atStart ? start : start + sweep;
    double angle = std::atan2(to.y - centre.y, to.x - centre.x);
    angle += GEO_2PI * std::round((old - angle) / GEO_2PI);
    const double newSweep = atStart ? start + sweep - angle : angle - start;
    if (!(newSweep * sweep > 0.0) || std::fabs(newSweep - sweep) > 0.5 * GEO_PI)
        return false;
    arc[3].x = atStart ? angle : start;
    arc[3].y = newSweep;
    double c = 0.0, si = 0.0;
    geoSinCos(arc[3].x + 0.5 * newSweep, c, si);
    arc[1] = GeoPathPoint{centre.y + radius * si, centre.x + radius * c};
    arc[atStart ? 0 : 4] = to;
    return true;
}

// Puts a line into each of the `count` gaps still open before a segment of
// the separated loop (the gaps chainLoopSegments could not close otherwise),
// from the end before the gap to the segment's start.
GeoStatus bridgeGaps(GeoPath* path, int32_t count)
{
    Scratch<int32_t> at(2 * int64_t{count}); // per gap: point position, segment index
    if (at.items == nullptr)
        return GEO_NO_MEMORY;
    int32_t found = 0;
    for (int32_t pos = 0, k = 0; pos + 1 < path->pointCount; ++k) {
        int32_t next = 0;
        GeoCode nc = 0;
        const GeoStatus st = geoStepFrom(path, pos, next, nc);
        if (geoFailed(st))
            return st;
        const GeoPathPoint* seg = path->points + pos;
        if (pos > 0 && (seg[0].x != seg[-1].x || seg[0].y != seg[-1].y)) {
            if (found == count)
                return GEO_BAD_CODE;
            at.items[2 * found] = pos;
            at.items[2 * found + 1] = k;
            ++found;
        }
        pos = next;
    }
    if (found != count)
        return GEO_BAD_CODE;
    const int32_t points = path->pointCount, segments = path->segmentCount;
    if (int64_t{points} + 2 * int64_t{count} > INT32_MAX)
        return GEO_NO_MEMORY;
    GeoStatus st = geoResizePath(points + 2 * count, path, segments + count);
    if (geoFailed(st))
        return st;
    // From the last gap back: the points from the gap on move up by two
    // for each gap up to it, their segments' boxes by one; the line takes
    // the room freed.
    for (int32_t i = count - 1; i >= 0; --i) {
        const int32_t pos = at.items[2 * i], k = at.items[2 * i + 1];
        const int32_t endPos = i + 1 < count ? at.items[2 * (i + 1)] : points;
        const int32_t endK = i + 1 < count ? at.items[2 * (i + 1) + 1] : segments;
        const GeoPathPoint from = path->points[pos - 1], to = path->points[pos];
        std::memmove(path->points + pos + 2 * (i + 1), path->points + pos,
                     static_cast<size_t>(endPos - pos) * sizeof(GeoPathPoint));
        std::memmove(path->codes + pos + 2 * (i + 1), path->codes + pos, static_cast<size_t>(endPos - pos) * sizeof(GeoCode));
        std::memmove(path->segmentMins + k + i + 1, path->segmentMins + k, static_cast<size_t>(endK - k) * sizeof(GeoPathPoint));
        std::memmove(path->segmentMaxes + k + i + 1, path->segmentMaxes + k,
                     static_cast<size_t>(endK - k) * sizeof(GeoPathPoint));
        const int32_t line = pos + 2 * i;
        path->points[line] = from;
        path->points[line + 1] = to;
        path->codes[line] = GEO_CODE_LINE_START;
        path->codes[line + 1] = GEO_CODE_LINE_END;
        st = geoBoxOfTwoPoints(from, to, path->segmentMaxes[k + i], path->segmentMins[k + i]);
        if (geoFailed(st))
            return st;
    }
    path->pointCount = points + 2 * count;
    path->segmentCount = segments + count;
    return GEO_OK;
}

// A loop cut from the contour can have segments that begin a little away
// from where the segment before ends: the tracing passes over short
// stretches between passes, and the separated segments of the contour need
// not meet exactly. Joining the loop into one chain later takes each
// segment's start from the end before it. This makes the segments meet now,
// keeping every segment's own geometry whole:
//  - a line or a Bezier begins where the segment before ends;
//  - an arc whose circle passes through that end (within rounding) begins
//    there along its circle;
//  - otherwise the line before an arc ends where the arc begins;
//  - otherwise the arc before ends there along its circle, when it can;
//  - and otherwise a line bridges the gap.
// (Moving an arc's start alone would leave its centre and angles behind:
// its radius, read from the start, would change and its end leave its
// neighbour's.) The boxes of the segments changed are renewed, so that
// every test which passes over segments by their boxes reads the loop as
// it is handed out. A joint-form loop has all its boxes renewed (merging
// its pieces dropped their starts the same way).
GeoStatus chainLoopSegments(GeoPath* path)
{
    if (path == nullptr || path->pointCount < 2 || path->points == nullptr || path->codes == nullptr)
        return GEO_OK;
    int separated = 0;
    GeoStatus st = geoIsSeparated(path, separated);
    if (geoFailed(st))
        return st;
    if (separated == 0)
        return geoUpdateSegmentBoxes(path);
    if (path->segmentMins == nullptr || path->segmentMaxes == nullptr)
        return GEO_BAD_ARG;
    bool moved = false;
    int32_t bridges = 0; // gaps left for a line
    int32_t prevPos = -1;
    GeoCode prevCode = 0;
    for (int32_t pos = 0, k = 0; pos + 1 < path->pointCount; ++k) {
        int32_t next = 0;
        GeoCode nc = 0;
        st = geoStepFrom(path, pos, next, nc);
        if (geoFailed(st))
            return st;
        if (k >= path->segmentCount)
            return GEO_BAD_CODE;
        GeoPathPoint* seg = path->points + pos;
        if (pos > 0 && (seg[0].x != seg[-1].x || seg[0].y != seg[-1].y)) {
            GeoPathPoint* prev = path->points + prevPos;
            if (nc != GEO_CODE_ARC_MID || moveArcEndAlongCircle(seg, seg[-1], true)) {
                if (nc != GEO_CODE_ARC_MID)
                    seg[0] = seg[-1];
                st = renewSegmentBox(seg, nc, path->segmentMins[k], path->segmentMaxes[k]);
            } else if (prevCode == GEO_CODE_LINE_END ||
                       (prevCode == GEO_CODE_ARC_MID && moveArcEndAlongCircle(prev, seg[0], false))) {
                if (prevCode == GEO_CODE_LINE_END)
                    seg[-1] = seg[0];
                st = renewSegmentBox(prev, prevCode, path->segmentMins[k - 1], path->segmentMaxes[k - 1]);
            } else {
                ++bridges; // left for a line
            }
            if (geoFailed(st))
                return st;
            moved = true;
        }
        prevPos = pos;
        prevCode = nc;
        pos = next;
    }
    if (bridges > 0) {
        st = bridgeGaps(path, bridges);
        if (geoFailed(st))
            return st;
    }
    return moved ? geoUpdatePathBox(path) : GEO_OK;
}

// The tangent geoPathEval gives at a segment start of the contour (a
// position found by walking it), read straight from the line or arc; a
// tangent that cannot be formed there (geoPathEval then looks along the
// path for one) and anything else go through geoPathEval.
GeoStatus contourTangent(const GeoPath* path, int32_t position, double t, GeoVector& out)
{
    if (position >= 0 && position + 1 < path->pointCount && inParamWindow(t)) {
        const GeoPathPoint* seg = path->points + position;
        const GeoCode next = path->codes[position + 1];
        GeoStatus st = GEO_BAD_ARG;
        if (next == GEO_CODE_LINE_END)
            st = geoLineEval(GEO_EVAL_TANGENT, seg[0], seg[1], clampUnit(t), out);
        else if (next == GEO_CODE_ARC_MID && position + 4 < path->pointCount)
            st = geoArcEval(GEO_EVAL_TANGENT, out.x, out.y, seg[2], geoDistance(seg[0], seg[2]),
                            seg[3].x + seg[3].y * clampUnit(t), seg[3].y, 0.0);
        if (st == GEO_OK)
            return st;
    }
    return geoPathEval(path, position, t, GEO_EVAL_TANGENT, out);
}

GeoStatus tangentAt(const GeoPath* path, int32_t position, double t, GeoVector& out)
{
    GeoStatus st = contourTangent(path, position, t, out);
    if (geoFailed(st))
        return st;
    if (out.x * out.x + out.y * out.y <= 1e-13)
        return GEO_DEGENERATE;
    return GEO_OK;
}

// U . N for the tangent U at place A and V at place B, N being V turned to
// the offset side.
double turnOf(const GeoVector& u, const GeoVector& v, int side)
{
    const GeoVector n = side == 1 ? GeoVector{v.y, -v.x} : GeoVector{-v.y, v.x};
    return u.x * n.x + u.y * n.y;
}

// U . N, with U the tangent at place A and N the tangent at place B turned
// to the offset side.
GeoStatus crossingTurn(const GeoPath* path, int32_t segA, double tA, int32_t segB, double tB, int side, double& dot)
{
    GeoVector u, v;
    GeoStatus st = tangentAt(path, segA, tA, u);
    if (!geoFailed(st))
        st = tangentAt(path, segB, tB, v);
    if (geoFailed(st))
        return st;
    dot = turnOf(u, v, side);
    return GEO_OK;
}

// ---------------------------------------------------------------------------
// Passes in arrays. The main method works on one array of passes instead of
// a ring of records: one block from the kernel allocator, sorted in place,
// partners by index. The steps are those of the record ring (sort by B,
// merge duplicates, sort by A, merge again, keep real crossings, partners,
// kinds) in the same order and with the same tests, so the passes come out
// as the ring would hold them.

// One pass of the contour through a self-crossing: its own place (A), the
// place of the other pass (B), the meeting point, the partner pass (an
// index; a drop mark while duplicates are merged), the mark and the pass's
// number before the partners' sort.
struct Pass {
    int32_t segA;
    int32_t segB;
    double tA;
    double tB;
    GeoPathPoint point;
    int32_t partner;
    int32_t id;
    int16_t side;
    int16_t tangents = 0; // 1: the tangents at A and B below are known
    GeoVector tangentA{};
    GeoVector tangentB{};
};

GeoPlace placeA(const Pass& x) { return GeoPlace{x.segA, x.tA, x.point}; }
int16_t kindOf(const Pass& x) { return static_cast<int16_t>(x.side & GEO_LOOP_KIND_MASK); }

// A growable array of passes, with a second block of the same room into
// which the sorts gather. Both come from the C heap: the passes are scratch
// of one call, written before they are read, and the kernel allocator's
// zero-filling of large blocks would cost as much as the sorts themselves.
struct PassArray {
    Pass* items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
    Pass* spare = nullptr;
    int32_t spareCapacity = 0;

    PassArray() = default;
    PassArray(const PassArray&) = delete;
    PassArray& operator=(const PassArray&) = delete;
    ~PassArray()
    {
        std::free(items);
        std::free(spare);
    }

    static Pass* grow(Pass* block, int64_t count)
    {
        if (static_cast<uint64_t>(count) > SIZE_MAX / sizeof(Pass))
            return nullptr;
        return static_cast<Pass*>(std::realloc(block, static_cast<size_t>(count) * sizeof(Pass)));
    }
    bool reserve(int64_t wanted)
    {
        if (wanted <= capacity)
            return true;
        if (wanted > INT32_MAX)
            return false;
        const int64_t grown = std::min<int64_t>(INT32_MAX, std::max<int64_t>(wanted, 2 * int64_t{capacity} + 64));
        Pass* more = grow(items, grown);
        if (more == nullptr)
            return false;
        items = more;
        capacity = static_cast<int32_t>(grown);
        return true;
    }
    // Room for `count` passes in the spare block.
    bool reserveSpare()
    {
        if (count <= spareCapacity)
            return true;
        std::free(spare);
        spare = grow(nullptr, capacity);
        spareCapacity = spare != nullptr ? capacity : 0;
        return spare != nullptr;
    }
    // The spare block becomes the passes (after a gather into it).
    void swapSpare()
    {
        std::swap(items, spare);
        std::swap(capacity, spareCapacity);
    }
    bool push(const Pass& p)
    {
        if (count >= capacity && !reserve(int64_t{count} + 1))
            return false;
        items[count++] = p;
        return true;
    }
    int32_t next(int32_t i) const { return i + 1 == count ? 0 : i + 1; }
};

inline bool boxesApart(const GeoPathPoint& minA, const GeoPathPoint& maxA, const GeoPathPoint& minB,
                       const GeoPathPoint& maxB, double margin)
{
    return minA.x > maxB.x + margin || minB.x > maxA.x + margin || minA.y > maxB.y + margin ||
           minB.y > maxA.y + margin;
}

// The start positions of the path's segments, by index, as a walk from the
// first point finds them; `count` is how many there are (a walk that
// finds more segments than the path has boxes for fails).
GeoStatus segmentPositions(const GeoPath* path, Scratch<int32_t>& positions, int32_t& count)
{
    count = 0;
    if (positions.items == nullptr)
        return GEO_NO_MEMORY;
    for (int32_t pos = 0; pos < path->pointCount - 1;) {
        int32_t next = 0;
        GeoCode nc = 0;
        const GeoStatus st = geoStepFrom(path, pos, next, nc);
        if (geoFailed(st))
            return st;
        if (count >= path->segmentCount)
            return GEO_BAD_ARG;
        positions.items[count++] = pos;
        pos = next;
    }
    return GEO_OK;
}

// Visits every pair of different segments (indices i < j, of the first
// `count`) whose boxes are within the margin of each other (not
// boxesApart). The boxes are cut into strips across one axis (the one along
// which they overlap more) and each strip is swept along the other axis in
// the order of the boxes' low ends, every box tried only against those
// starting before its own end there: the work follows the pairs that
// overlap in a strip. A pair is visited only in the strip that holds the
// higher of its two low ends across the strips, which lies in both boxes
// (widened by the margin) when they are near, so once. Boxes with a
// coordinate that is not a number, or turned inside out, cannot be placed:
// they are tried against every other box. The pairs come in no particular
// order. Stops at the first failed visit. `progress(done, total)` is told
// now and then how far the sweep has come (done of total boxes or copies of
// boxes in strips).
struct NoProgress {
    void operator()(int64_t, int64_t) const {}
};
template <class Visit, class Progress = NoProgress>
GeoStatus visitNearPairs(const GeoPath* path, int32_t count, double margin, Visit visit,
                         Progress progress = Progress{})
{
    const GeoPathPoint* mins = path->segmentMins;
    const GeoPathPoint* maxes = path->segmentMaxes;
    // A box in sweep order: its low and high end along the sweep's axis,
    // then across it.
    struct Entry {
        double low, high, otherLow, otherHigh;
        int32_t at;
        int32_t startsHere; // in a strip: whether the box's low end across lies in it
    };
    Scratch<Entry> room(count);
    Scratch<int32_t> odd(count);
    if (room.items == nullptr || odd.items == nullptr)
        return GEO_NO_MEMORY;
    // Sweep along x or y: the one where the boxes' summed extent is the
    // smaller share of the whole range.
    double lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY}, extent[2] = {0.0, 0.0};
    for (int32_t i = 0; i < count; ++i) {
        lo[0] = std::min(lo[0], mins[i].x);
        hi[0] = std::max(hi[0], maxes[i].x);
        lo[1] = std::min(lo[1], mins[i].y);
        hi[1] = std::max(hi[1], maxes[i].y);
        extent[0] += maxes[i].x - mins[i].x;
        extent[1] += maxes[i].y - mins[i].y;
    }
    const bool alongY = extent[1] * (hi[0] - lo[0]) < extent[0] * (hi[1] - lo[1]);
    Entry* e = room.items;
    int32_t n = 0, odds = 0;
    for (int32_t i = 0; i < count; ++i) {
        const GeoPathPoint& a = mins[i];
        const GeoPathPoint& b = maxes[i];
        if (std::isnan(a.x) || std::isnan(a.y) || std::isnan(b.x) || std::isnan(b.y) || a.x > b.x || a.y > b.y)
            odd.items[odds++] = i;
        else
            e[n++] = alongY ? Entry{a.y, b.y, a.x, b.x, i, 0} : Entry{a.x, b.x, a.y, b.y, i, 0};
    }
    // By low ends, then by number (the entries come by number).
    if (n < 256 || !geoRadixSortByValue(e, n, [](const Entry& x) { return x.low; }))
        std::sort(e, e + n,
                  [](const Entry& l, const Entry& r) { return l.low < r.low || (l.low == r.low && l.at < r.at); });

    // Strips about twice the boxes' mean extent across the sweep, at most
    // one per box; a spread that is not finite, or boxes that would be
    // copied into too many strips, leave one strip.
    const int across = alongY ? 0 : 1;
    const double from = lo[across], range = hi[across] - lo[across];
    int32_t strips = 1;
    if (n > 64 && std::isfinite(range) && range > 0.0 && extent[across] > 0.0)
        strips = static_cast<int32_t>(std::clamp(range * n / (2.0 * extent[across]), 1.0, double(n)));
    const double scale = strips > 1 ? strips / range : 0.0;
    auto stripOf = [&](double v) -> int32_t {
        const double k = (v - from) * scale; // grows with v, so strips keep the order of values
        return k >= 1.0 ? (k < strips ? static_cast<int32_t>(k) : strips - 1) : 0;
    };
    Scratch<int32_t> starts(int64_t{strips} + 1);
    if (starts.items == nullptr)
        return GEO_NO_MEMORY;
    int32_t* start = starts.items;
    std::fill(start, start + strips + 1, 0);
    int64_t copies = 0;
    for (int32_t k = 0; k < n; ++k) {
        const int32_t s0 = stripOf(e[k].otherLow), s1 = stripOf(e[k].otherHigh + margin);
        for (int32_t s = s0; s <= s1; ++s)
            ++start[s + 1];
        copies += s1 - s0 + 1;
    }
    // The strips hold copies of their boxes' entries, so that a sweep reads
    // them one after another.
    Scratch<Entry> placed(strips > 1 && copies <= 8 * int64_t{n} ? copies : 0);
    const bool striped = strips > 1 && placed.items != nullptr && copies <= 8 * int64_t{n};
    if (striped) {
        // Each strip's boxes in the sweep order (gathered from the sorted
        // entries in turn).
        for (int32_t s = 0; s < strips; ++s)
            start[s + 1] += start[s];
        for (int32_t k = 0; k < n; ++k) {
            const int32_t s0 = stripOf(e[k].otherLow), s1 = stripOf(e[k].otherHigh + margin);
            for (int32_t s = s0; s <= s1; ++s) {
                placed.items[start[s]] = e[k];
                placed.items[start[s]++].startsHere = s == s0 ? 1 : 0;
            }
        }
        for (int32_t s = strips; s > 0; --s)
            start[s] = start[s - 1];
        start[0] = 0;
    }
    auto pair = [&](int32_t s, int32_t t) -> GeoStatus { return s < t ? visit(s, t) : visit(t, s); };
    // Sorted by their low ends, the boxes after x can be apart from it along
    // the sweep's axis only by starting beyond its high end (plus the
    // margin): from there on all are. Across it the test is boxesApart's
    // own.
    auto near = [margin](const Entry& x, const Entry& y) {
        return !(x.otherLow > y.otherHigh + margin || y.otherLow > x.otherHigh + margin);
    };
    if (!striped) {
        for (int32_t k = 0; k < n; ++k) {
            if ((k & 63) == 0)
                progress(k, n);
            const Entry& x = e[k];
            const double reach = x.high + margin;
            for (int32_t m = k + 1; m < n && !(e[m].low > reach); ++m) {
                if (!near(x, e[m]))
                    continue;
                const GeoStatus st = pair(x.at, e[m].at);
                if (geoFailed(st))
                    return st;
            }
        }
    } else {
        for (int32_t s = 0; s < strips; ++s) {
            progress(start[s], copies);
            const Entry* in = placed.items + start[s];
            const int32_t m = start[s + 1] - start[s];
            for (int32_t k = 0; k < m; ++k) {
                const Entry& x = in[k];
                const double reach = x.high + margin;
                for (int32_t l = k + 1; l < m && !(in[l].low > reach); ++l) {
                    const Entry& y = in[l];
                    // The higher of the two low ends lies in this strip
                    // when one of them does: neither lies in a later one.
                    if (!near(x, y) || (x.startsHere | y.startsHere) == 0)
                        continue;
                    const GeoStatus st = pair(x.at, y.at);
                    if (geoFailed(st))
                        return st;
                }
            }
        }
    }
    for (int32_t k = 0; k < odds; ++k) {
        const int32_t s = odd.items[k];
        for (int32_t t = 0; t < count; ++t) {
            // Pairs of two such segments are visited once, from the first.
            if (t == s || (t < s && std::binary_search(odd.items, odd.items + k, t)) ||
                boxesApart(mins[s], maxes[s], mins[t], maxes[t], margin))
                continue;
            const GeoStatus st = pair(s, t);
            if (geoFailed(st))
                return st;
        }
    }
    return GEO_OK;
}

// Puts the passes into the order of the sorted entries (each naming the
// place a pass had) by gathering them into a new block; false without
// memory.
template <class Entry>
bool gatherPasses(PassArray& a, const Entry* entries)
{
    if (!a.reserveSpare())
        return false;
    for (int32_t i = 0; i < a.count; ++i)
        a.spare[i] = a.items[entries[i].at];
    a.swapSpare();
    return true;
}

// Orders the passes by the keys make() gives them, which must all differ
// (so that every sort gives the same order). The keys are sorted with the
// passes' numbers and the passes then gathered once into a new array in
// that order, which is cheaper than moving whole passes at every step of
// the sort; without memory for the keys or the new array the passes are
// sorted in place to the same order.
template <class Key, class MakeKey>
void sortByKeys(PassArray& a, MakeKey make)
{
    struct Entry {
        Key key;
        int32_t at;
    };
    const int32_t n = a.count;
    if (n < 2)
        return;
    Scratch<Entry> room(n);
    if (Entry* entries = room.items; entries != nullptr) {
        for (int32_t i = 0; i < n; ++i)
            entries[i] = Entry{make(a.items[i]), i};
        std::sort(entries, entries + n, [](const Entry& l, const Entry& r) { return l.key < r.key; });
        if (gatherPasses(a, entries))
            return;
    }
    std::sort(a.items, a.items + n, [&make](const Pass& l, const Pass& r) { return make(l) < make(r); });
}

// Orders the passes by the pair (segment position, rest) that seg() and
// rest() give them; the pairs must all differ, so that the order is the one
// sortByKeys gives with that pair as key. The passes are counted into one
// bucket per segment position, each bucket's few rests are sorted, and the
// passes gathered once in that order. Where the positions are spread far
// wider than the passes are many (or no memory), sortByKeys does it.
template <class Rest, class Seg, class MakeRest>
void sortBySegment(PassArray& a, Seg seg, MakeRest rest)
{
    struct Entry {
        Rest key;
        int32_t at;
    };
    const int32_t n = a.count;
    if (n < 2)
        return;
    int32_t top = 0;
    bool negative = false;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t s = seg(a.items[i]);
        negative = negative || s < 0;
        top = std::max(top, s);
    }
    auto byKeys = [&] {
        using Key = std::pair<int32_t, Rest>;
        sortByKeys<Key>(a, [&](const Pass& x) { return Key{seg(x), rest(x)}; });
    };
    if (negative || int64_t{top} > 8 * int64_t{n} + 1024) {
        byKeys();
        return;
    }
    const int32_t buckets = top + 1;
    Scratch<int32_t> starts(int64_t{buckets} + 1);
    Scratch<Entry> room(n);
    int32_t* start = starts.items;
    Entry* entries = room.items;
    if (start == nullptr || entries == nullptr) {
        byKeys();
        return;
    }
    std::fill(start, start + buckets + 1, 0);
    for (int32_t i = 0; i < n; ++i)
        ++start[seg(a.items[i]) + 1];
    for (int32_t b = 0; b < buckets; ++b)
        start[b + 1] += start[b];
    // start[b] now runs from the bucket's first slot to its end.
    for (int32_t i = 0; i < n; ++i)
        entries[start[seg(a.items[i])]++] = Entry{rest(a.items[i]), i};
    auto less = [](const Entry& l, const Entry& r) { return l.key < r.key; };
    for (int32_t b = 0, from = 0; b < buckets; ++b) {
        const int32_t to = start[b];
        if (to - from > 1)
            std::sort(entries + from, entries + to, less);
        from = to;
    }
    if (!gatherPasses(a, entries))
        byKeys();
}

// Order along the path by place A (byB false) or place B, as the record
// sort orders them; passes at one place keep their order (their numbers in
// the array decide), as in a stable sort.
void sortPasses(PassArray& a, bool byB)
{
    auto key = [](double t) { return std::isnan(t) ? -INFINITY : t; };
    for (int32_t i = 0; i < a.count; ++i)
        a.items[i].id = i;
    using Rest = std::pair<double, int32_t>;
    if (byB)
        sortBySegment<Rest>(a, [](const Pass& x) { return x.segB; },
                            [&key](const Pass& x) { return Rest{key(x.tB), x.id}; });
    else
        sortBySegment<Rest>(a, [](const Pass& x) { return x.segA; },
                            [&key](const Pass& x) { return Rest{key(x.tA), x.id}; });
}

// The raw hits in the order sortPasses(a, true) gives them once they are in
// pair order: by place B, then by the first segment and the hit's number
// within its pair (which together tell the pair order at one place B).
void sortRawHitsByB(PassArray& a)
{
    auto key = [](double t) { return std::isnan(t) ? -INFINITY : t; };
    using Rest = std::tuple<double, int32_t, int32_t>;
    sortBySegment<Rest>(a, [](const Pass& x) { return x.segB; },
                        [&key](const Pass& x) { return Rest{key(x.tB), x.segA, x.id}; });
}

// Which segments and points of the contour lie in the offset's ground
// (nearer than ground.inner to the source). The distance to a convex piece
// of the source (a line, or one point of it) grows and falls along a line at
// most once, so a line whose two ends lie within reach of one such piece
// lies within reach of it all along; an arc of at most half a turn keeps
// within its sagitta of its chord, so it needs its ends within reach less
// the sagitta. The source's lines and the start, middle and end points of
// its arcs are the pieces tried, the pieces that answered last first, then
// those near the segment's start: all those of a grid's cells within reach
// of it, or, where the source's box holds too many cells for a grid, those
// the source's segment index gives (the nearer branch first, a dozen at
// most). A segment or point for which no piece tried shows it counts as not
// in the ground.
// Points (the crossings found between segments not in the ground) are
// tried the same way.
class GroundTest {
  public:
    explicit GroundTest(const GeoOffsetGround& ground) : ground_(ground) {}
    GroundTest(const GroundTest&) = delete;
    GroundTest& operator=(const GroundTest&) = delete;
    ~GroundTest() { geoFreeSegmentIndex(own_); }

    // `usable` false when there is nothing to test against (then nothing is
    // tested); fails only without memory.
    GeoStatus build(bool& usable)
    {
        const GeoPath* src = ground_.source;
        usable = src != nullptr && src->pointCount >= 2 && src->segmentCount > 0 && src->points != nullptr &&
                 src->codes != nullptr && src->segmentMins != nullptr && src->segmentMaxes != nullptr &&
                 ground_.inner > 0.0 && std::isfinite(ground_.inner);
        if (!usable)
            return GEO_OK;
        if (index_ != nullptr)
            return GEO_OK; // built before
        GeoSegmentIndex* into = ground_.index != nullptr ? ground_.index : &own_;
        GeoStatus st = GEO_OK;
        if (into->positions == nullptr)
            st = geoBuildSegmentIndex(src, *into);
        usable = !geoFailed(st) && into->positions != nullptr;
        index_ = usable ? into : nullptr;
        if (usable)
            buildGrid();
        // A source that cannot be indexed only goes without the ground.
        return st == GEO_NO_MEMORY ? st : GEO_OK;
    }

    // Whether the contour segment at `seg` (code after its start `nc`)
    // lies wholly in the ground.
    bool deep(const GeoPathPoint* seg, GeoCode nc)
    {
        const GeoPathPoint& a = seg[0];
        GeoPathPoint b{};
        double sagitta = 0.0;
        if (nc == GEO_CODE_LINE_END) {
            b = seg[1];
        } else if (nc == GEO_CODE_ARC_MID) {
            b = seg[4];
            const double sweep = seg[3].y;
            if (!(std::fabs(sweep) <= GEO_PI))
                return false;
            const double radius = std::max(geoDistance(a, seg[2]), geoDistance(b, seg[2]));
            sagitta = radius * (1.0 - std::cos(0.5 * sweep));
        } else {
            return false;
        }
        const double reach = ground_.inner - sagitta;
        if (!(reach > 0.0))
            return false;
        return onePieceNear(a, b, reach * reach);
    }

    // Whether point p lies in the ground.
    bool pointDeep(const GeoPathPoint& p) { return onePieceNear<true>(p, p, ground_.inner * ground_.inner); }

  private:
    // Whether a and b both lie within reach of one convex piece of the
    // source: the pieces that answered last first, then a search from a.
    // With `Point` a and b are one point, measured once.
    template <bool Point = false>
    bool onePieceNear(const GeoPathPoint& a, const GeoPathPoint& b, double reach2)
    {
        if (!cellStart_.empty()) {
            for (const int32_t k : recent_)
                if (k >= 0 && pieceNear<Point>(cellPieces_[k], a, b, reach2))
                    return true;
            return gridPieceNear<Point>(a, b, reach2);
        }
        for (const int32_t s : recent_)
            if (s >= 0 && bothNear<Point>(s, a, b, reach2))
                return true;
        int tries = 0;
        bool found = false;
        geoVisitSegmentIndexNearestFirst(*index_, ground_.source, a, reach2, kMostNodes, [&](int32_t s) {
            if (bothNear<Point>(s, a, b, reach2)) {
                remember(s);
                found = true;
            }
            return found || ++tries >= kMostTries;
        });
        return found;
    }

    // A convex piece of the source: a line from (ax, ay) along (dx, dy) of
    // squared length len2, or a point (d and len2 zero).
    struct Piece {
        double ax, ay, dx, dy, len2;
    };

    // Whether p lies nearer than sqrt(reach2) to the piece: past an end,
    // by its distance from that end; beside the line, by its distance
    // across, compared squared and times the squared length (no division).
    static bool pieceWithin(const Piece& q, const GeoPathPoint& p, double reach2)
    {
        const double wx = p.x - q.ax, wy = p.y - q.ay;
        const double along = wx * q.dx + wy * q.dy;
        if (along <= 0.0)
            return wx * wx + wy * wy < reach2;
        if (along >= q.len2) {
            const double ex = wx - q.dx, ey = wy - q.dy;
            return ex * ex + ey * ey < reach2;
        }
        const double across = wx * q.dy - wy * q.dx;
        return across * across < reach2 * q.len2;
    }

    template <bool Point>
    static bool pieceNear(const Piece& q, const GeoPathPoint& a, const GeoPathPoint& b, double reach2)
    {
        return pieceWithin(q, a, reach2) && (Point || pieceWithin(q, b, reach2));
    }

    // Whether a and b both lie within reach of one convex piece of source
    // segment s.
    template <bool Point>
    bool bothNear(int32_t s, const GeoPathPoint& a, const GeoPathPoint& b, double reach2) const
    {
        const GeoPath* src = ground_.source;
        const int32_t pos = index_->positions[s];
        const GeoCode nc = src->codes[pos + 1];
        const GeoPathPoint* p = src->points + pos;
        if (nc == GEO_CODE_LINE_END)
            return geoSegmentDistanceSqr(a, p[0], p[1]) < reach2 &&
                   (Point || geoSegmentDistanceSqr(b, p[0], p[1]) < reach2);
        if (nc != GEO_CODE_ARC_MID || pos + 4 >= src->pointCount)
            return false;
        for (const int k : {0, 1, 4})
            if (geoDistanceSqr(a, p[k]) < reach2 && (Point || geoDistanceSqr(b, p[k]) < reach2))
                return true;
        return false;
    }

    // The source's pieces by the cells of a grid whose cells are a little
    // wider than half the ground's distance (or than all of it): a piece
    // within that distance of a point passes through a cell within two
    // cells (one) of the point's (lines are entered in every cell they pass
    // through, arcs in the cells of their start, middle and end), so a
    // search of those cells is complete where the index's search stops
    // after a few nodes. Left unbuilt (the index is searched instead) where
    // the source's box holds too many cells for its segments, or without
    // memory.
    void buildGrid()
    {
        const GeoPath* src = ground_.source;
        const int32_t n = index_->segmentCount;
        double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
        for (int32_t k = 0; k < n; ++k) {
            x0 = std::min(x0, src->segmentMins[k].x);
            y0 = std::min(y0, src->segmentMins[k].y);
            x1 = std::max(x1, src->segmentMaxes[k].x);
            y1 = std::max(y1, src->segmentMaxes[k].y);
        }
        // Cells half the distance wide where the box holds few enough of
        // them (a search then reads fewer pieces), else as wide; room for
        // the rounding of cell numbers near the cells' borders.
        const double most = std::max(16384.0, 8.0 * n);
        const double room = 1e-9 * (std::fabs(x0) + std::fabs(y0) + x1 - x0 + y1 - y0);
        double cell = 0.0, columns = 0.0, rows = 0.0;
        for (reach_ = 2; reach_ >= 1; --reach_) {
            cell = ground_.inner * (1.0 + 1e-6) / reach_ + room;
            columns = std::floor((x1 - x0) / cell) + 1.0;
            rows = std::floor((y1 - y0) / cell) + 1.0;
            if (columns * rows <= most)
                break;
        }
        if (reach_ < 1 || !(cell > 0.0) || !std::isfinite(cell))
            return;
        x0_ = x0;
        y0_ = y0;
        cell_ = cell;
        inv_ = 1.0 / cell;
        columns_ = static_cast<int32_t>(columns);
        rows_ = static_cast<int32_t>(rows);
        try {
            // Each piece with the cells it is entered in (a line once per
            // cell), then copied out cell by cell.
            std::vector<Piece> pieces;
            std::vector<int32_t> entries; // cell, piece, cell, piece...
            pieces.reserve(static_cast<size_t>(n));
            entries.reserve(4 * static_cast<size_t>(n));
            for (int32_t k = 0; k < n; ++k) {
                const int32_t pos = index_->positions[k];
                const GeoCode nc = src->codes[pos + 1];
                const GeoPathPoint* q = src->points + pos;
                if (nc == GEO_CODE_LINE_END) {
                    const double dx = q[1].x - q[0].x, dy = q[1].y - q[0].y;
                    pieces.push_back(Piece{q[0].x, q[0].y, dx, dy, dx * dx + dy * dy});
                    if (!lineCells(q[0], q[1], static_cast<int32_t>(pieces.size() - 1), entries))
                        return;
                } else if (nc == GEO_CODE_ARC_MID && pos + 4 < src->pointCount) {
                    for (const int i : {0, 1, 4}) {
                        const int32_t c = cellOf(q[i]);
                        if (c < 0)
                            return;
                        pieces.push_back(Piece{q[i].x, q[i].y, 0.0, 0.0, 0.0});
                        entries.push_back(c);
                        entries.push_back(static_cast<int32_t>(pieces.size() - 1));
                    }
                }
                if (entries.size() > 64 * static_cast<size_t>(n) + 4096)
                    return; // lines far longer than the cells: the index serves better
            }
            const size_t cells = static_cast<size_t>(columns_) * static_cast<size_t>(rows_);
            std::vector<int32_t> start(cells + 1, 0);
            for (size_t e = 0; e < entries.size(); e += 2)
                ++start[static_cast<size_t>(entries[e]) + 1];
            for (size_t c = 0; c < cells; ++c)
                start[c + 1] += start[c];
            std::vector<Piece> placed(entries.size() / 2);
            std::vector<int32_t> fill(start.begin(), start.end() - 1);
            for (size_t e = 0; e < entries.size(); e += 2)
                placed[static_cast<size_t>(fill[static_cast<size_t>(entries[e])]++)] =
                    pieces[static_cast<size_t>(entries[e + 1])];
            cellPieces_ = std::move(placed);
            cellStart_ = std::move(start);
        } catch (const std::bad_alloc&) {
            cellStart_.clear();
            cellPieces_.clear();
        }
    }

    // The number of the cell holding p, or -1 for a point off the grid (or
    // not a number).
    int32_t cellOf(const GeoPathPoint& p) const
    {
        // Within the grid's whole-number bounds (where a value lies exactly
        // when its floor does) the floor of a value is its truncation.
        const double cx = (p.x - x0_) * inv_, cy = (p.y - y0_) * inv_;
        if (!(cx >= 0.0 && cx < columns_ && cy >= 0.0 && cy < rows_))
            return -1;
        return static_cast<int32_t>(cy) * columns_ + static_cast<int32_t>(cx);
    }

    // Enters segment k in every cell the line from a to b passes through:
    // column by column, the rows between the line's heights at the
    // column's two sides. False for a point off the grid.
    bool lineCells(const GeoPathPoint& a, const GeoPathPoint& b, int32_t k, std::vector<int32_t>& entries) const
    {
        const GeoPathPoint& left = a.x <= b.x ? a : b;
        const GeoPathPoint& right = a.x <= b.x ? b : a;
        // Columns and rows as in cellOf: floors by truncation within the
        // grid's bounds.
        const double fx0 = (left.x - x0_) * inv_, fx1 = (right.x - x0_) * inv_;
        if (!(fx0 >= 0.0 && fx1 < columns_))
            return false;
        const double dx = right.x - left.x, dy = right.y - left.y;
        for (int32_t column = static_cast<int32_t>(fx0); column <= static_cast<int32_t>(fx1); ++column) {
            // The piece of the line within the column.
            const double xa = std::max(left.x, x0_ + column * cell_), xb = std::min(right.x, x0_ + (column + 1) * cell_);
            double ya = left.y, yb = right.y;
            if (dx > 0.0) {
                ya = left.y + dy * ((xa - left.x) / dx);
                yb = left.y + dy * ((xb - left.x) / dx);
            }
            const double r0 = (std::min(ya, yb) - y0_) * inv_;
            const double r1 = (std::max(ya, yb) - y0_) * inv_;
            if (std::isnan(r0) || std::isnan(r1))
                return false;
            // Rows clamped to the grid: the heights' rounding may step just
            // outside it.
            auto rowOf = [this](double r) {
                return r < 0.0 ? 0 : (r >= rows_ - 1.0 ? rows_ - 1 : static_cast<int32_t>(r));
            };
            const int32_t from = rowOf(r0);
            const int32_t to = rowOf(r1);
            for (int32_t row = from; row <= to; ++row) {
                entries.push_back(row * columns_ + column);
                entries.push_back(k);
            }
        }
        return true;
    }

    // Whether a and b both lie within reach of one piece entered in the
    // cells within reach of a (reach_ cells each way at most).
    template <bool Point>
    bool gridPieceNear(const GeoPathPoint& a, const GeoPathPoint& b, double reach2)
    {
        // The bounds are whole numbers, so a value lies within them exactly
        // when its floor does; the floor is then taken on the truncation.
        const double vx = (a.x - x0_) * inv_, vy = (a.y - y0_) * inv_;
        if (!(vx >= -reach_ && vx < columns_ + reach_ && vy >= -reach_ && vy < rows_ + reach_))
            return false; // a farther off the grid than the distance (or not a number): no piece is near
        auto floorOf = [](double v) {
            const int32_t k = static_cast<int32_t>(v);
            return v < k ? k - 1 : k;
        };
        const int32_t cx = floorOf(vx), cy = floorOf(vy);
        auto tryCell = [&](int32_t x, int32_t y) {
            const int32_t c = y * columns_ + x;
            for (int32_t i = cellStart_[c]; i < cellStart_[c + 1]; ++i) {
                if (pieceNear<Point>(cellPieces_[i], a, b, reach2)) {
                    remember(i);
                    return true;
                }
            }
            return false;
        };
        // The point's own cell first: the nearest pieces mostly pass there.
        const bool inside = cx >= 0 && cx < columns_ && cy >= 0 && cy < rows_;
        if (inside && tryCell(cx, cy))
            return true;
        for (int32_t y = std::max(cy - reach_, 0); y <= std::min(cy + reach_, rows_ - 1); ++y) {
            // The distance across to the row, then along to each cell.
            const double y0 = y0_ + y * cell_;
            const double ay = a.y < y0 ? y0 - a.y : (a.y > y0 + cell_ ? a.y - y0 - cell_ : 0.0);
            for (int32_t x = std::max(cx - reach_, 0); x <= std::min(cx + reach_, columns_ - 1); ++x) {
                if (x == cx && y == cy)
                    continue;
                const double x0 = x0_ + x * cell_;
                const double ax = a.x < x0 ? x0 - a.x : (a.x > x0 + cell_ ? a.x - x0 - cell_ : 0.0);
                // Cells beyond reach (less a little for the rounding of the
                // cell's sides) hold no piece within reach of a.
                if (!(ax * ax + ay * ay > reach2 * (1.0 + 1e-6)) && tryCell(x, y))
                    return true;
            }
        }
        return false;
    }

    // Notes s as the piece that answered last.
    void remember(int32_t s)
    {
        for (int k = kRecent - 1; k > 0; --k)
            recent_[k] = recent_[k - 1];
        recent_[0] = s;
    }

    static constexpr int kRecent = 4;
    // The most pieces one search tries: the nearest ones answer if any does,
    // and a long search along a stretch out of the ground finds nothing.
    static constexpr int kMostTries = 12;
    // The most nodes of the index one search opens.
    static constexpr int kMostNodes = 32;
    GeoOffsetGround ground_;
    GeoSegmentIndex own_;
    const GeoSegmentIndex* index_ = nullptr;
    // The grid (see buildGrid): its origin, cell width and its inverse,
    // size, and the pieces of each cell (cell c's from cellStart_[c]);
    // empty when unbuilt. The pieces that answered last are then noted by
    // their places here.
    double x0_ = 0.0, y0_ = 0.0, cell_ = 0.0, inv_ = 0.0;
    int32_t columns_ = 0, rows_ = 0, reach_ = 1; // reach_: cells to a distance
    std::vector<int32_t> cellStart_;
    std::vector<Piece> cellPieces_;
    int32_t recent_[kRecent] = {-1, -1, -1, -1};
};

// What the crossing search leaves out on a contour with a ground: the
// segments lying wholly in it (flagged at their start positions) and the
// hits whose points lie in it, whose two places are noted instead.
struct GroundCut {
    const GeoOffsetGround* ground = nullptr;
    GroundTest* test = nullptr;
    std::vector<uint8_t> deepAt; // by start position; empty: no segment left out
    bool pointsTested = false;
    // Places by start position and parameter; a NaN parameter (an arc's,
    // noted before its angle was worked out) is worked out from the point
    // where the place's stretch depends on it.
    struct Place {
        int32_t position;
        double t;
        GeoPathPoint point;
    };
    std::vector<Place> places;

    // Whether anything was left out.
    bool leftOut() const { return !deepAt.empty() || !places.empty(); }
};

// Flags the start positions of the contour's segments that lie wholly in
// the ground; `any` tells whether one does.
GeoStatus groundSegments(const GeoPath* path, GroundTest& test, std::vector<uint8_t>& deepAt, bool& any)
{
    any = false;
    GeoStatus st = GEO_OK;
    try {
        deepAt.assign(static_cast<size_t>(path->pointCount), uint8_t{0});
    } catch (const std::bad_alloc&) {
        return GEO_NO_MEMORY;
    }
    for (int32_t pos = 0; pos < path->pointCount - 1;) {
        int32_t next = 0;
        GeoCode nc = 0;
        st = geoStepFrom(path, pos, next, nc);
        if (geoFailed(st))
            return st;
        if (test.deep(path->points + pos, path->codes[pos + 1])) {
            deepAt[pos] = 1;
            any = true;
        }
        pos = next;
    }
    if (!any)
        deepAt.clear();
    return GEO_OK;
}

// Drops the hits outside [testedFrom, testedTo) (those were tested as they
// were found) whose points lie in the ground, noting their places; the hits
// left keep their order. The hits come as the crossing search swept the
// boxes, so neighbours mostly follow one another and the pieces that
// answered last mostly answer again.
[[gnu::flatten]] GeoStatus dropGroundHits(PassArray& hits, GroundCut& cut, int32_t testedFrom, int32_t testedTo)
{
    Pass* x = hits.items;
    int32_t kept = 0;
    // Room for two places of every hit tested, written in place and cut
    // back to the places noted.
    const size_t noted = cut.places.size();
    try {
        cut.places.resize(noted + 2 * static_cast<size_t>(hits.count - (testedTo - testedFrom)));
    } catch (const std::bad_alloc&) {
        return GEO_NO_MEMORY;
    }
    GroundCut::Place* place = cut.places.data() + noted;
    for (int32_t i = 0; i < hits.count; ++i) {
        if ((i < testedFrom || i >= testedTo) && cut.test->pointDeep(x[i].point)) {
            *place++ = GroundCut::Place{x[i].segA, x[i].tA, x[i].point};
            *place++ = GroundCut::Place{x[i].segB, x[i].tB, x[i].point};
        } else {
            x[kept++] = x[i];
        }
    }
    cut.places.resize(static_cast<size_t>(place - cut.places.data()));
    hits.count = kept;
    return GEO_OK;
}

// The self-crossings of the path (see geoSelfCrossings), in pair order (by
// the first segment, then the second, then along the pair's own hits) when
// `pairOrder` asks for it, else as found. The hit's number within its pair
// is kept in the id field. With `cut`, the segments and hits in the ground
// are left out (the hits' places noted in it). With `overlapStop` the search
// stops at the first two lines that run along each other, setting it (the
// hits are then not all found).
GeoStatus collectSelfHits(const GeoPath* path, PassArray& hits, bool pairOrder, GroundCut* cut = nullptr,
                          bool* overlapStop = nullptr)
{
    if (path->pointCount < 2 || path->segmentCount < 2 || path->points == nullptr || path->codes == nullptr)
        return GEO_OK;
    if (path->segmentMins == nullptr || path->segmentMaxes == nullptr)
        return GEO_BAD_ARG;
    Scratch<int32_t> positions(path->segmentCount);
    int32_t count = 0;
    GeoStatus st = segmentPositions(path, positions, count);
    if (geoFailed(st))
        return st;
    const int32_t* position = positions.items;
    // Each arc's frame and cone once, for all the pairs it is tried in; on a
    // contour of lines mostly (three in four segments or more) each line's
    // prepared values too, for the pairs of two lines (elsewhere those pairs
    // are too few to repay the preparing).
    Scratch<GeoArcFrame> frames(count);
    Scratch<ArcCone> cones(count);
    if (frames.items == nullptr || cones.items == nullptr)
        return GEO_NO_MEMORY;
    int32_t lineCount = 0;
    for (int32_t k = 0; k < count; ++k) {
        const int32_t pos = position[k];
        const GeoCode nc = path->codes[pos + 1];
        if (nc == GEO_CODE_LINE_END) {
            ++lineCount; // a line's pairs read no frame or cone
            continue;
        }
        const bool arc = nc == GEO_CODE_ARC_MID && pos + 4 < path->pointCount;
        frames.items[k] = arc ? geoArcFrameOf(path->points + pos) : GeoArcFrame{};
        cones.items[k] = arc ? arcConeOf(path->points + pos) : ArcCone{};
    }
    // Without memory for them the lines go unprepared.
    const bool prepareLines = 4 * int64_t{lineCount} >= 3 * int64_t{count};
    Scratch<PreparedLine> lines(prepareLines ? count : 0);
    const PreparedLine* prepared = prepareLines ? lines.items : nullptr;
    if (prepared != nullptr) {
        for (int32_t k = 0; k < count; ++k) {
            const int32_t pos = position[k];
            if (path->codes[pos + 1] == GEO_CODE_LINE_END)
                lines.items[k] = prepareLine(path->points[pos], path->points[pos + 1], GEO_PATH_HIT_TOLERANCE);
        }
    }
    // Meeting points of arcs tested for the ground as they are found (once
    // the search knows the contour to be crowded): those in it are noted
    // without their angles along the arcs. Without memory for a note the
    // point stays a hit, as it would without the ground.
    class InlineGround final : public DeepPoints {
      public:
        explicit InlineGround(GroundCut& cut) : cut_(cut) {}
        bool take(const GeoPathPoint& p, double tA, double tB) override
        {
            ++offered;
            const bool isDeep = cut_.test->pointDeep(p);
            deep += isDeep ? 1 : 0;
            // Testing as found pays only while most of the first points
            // tested lie in the ground (see the search).
            unpaid = offered >= kAsFoundSample && 2 * deep < offered;
            if (!isDeep)
                return false;
            try {
                if (cut_.places.capacity() < cut_.places.size() + 2)
                    cut_.places.reserve(2 * cut_.places.size() + 64);
            } catch (const std::bad_alloc&) {
                return false;
            }
            cut_.places.push_back(GroundCut::Place{posA, tA, p});
            cut_.places.push_back(GroundCut::Place{posB, tB, p});
            return true;
        }
        int32_t posA = 0, posB = 0;
        int64_t offered = 0, deep = 0;
        bool unpaid = false;

      private:
        GroundCut& cut_;
    };
    std::optional<InlineGround> inlineGround;
    // The hits found while points were tested as found: from, to.
    int32_t testedFrom = 0, testedTo = 0;
    GeoPathPoint points[kPairRoom];
    double ta[kPairRoom], tb[kPairRoom];
    auto tryPair = [&](int32_t i, int32_t j) -> GeoStatus {
        if (j == i + 1) {
            // Neighbours share a point: only boxes that overlap properly.
            const GeoPathPoint& minI = path->segmentMins[i];
            const GeoPathPoint& maxI = path->segmentMaxes[i];
            const GeoPathPoint& minJ = path->segmentMins[j];
            const GeoPathPoint& maxJ = path->segmentMaxes[j];
            const double e = kNeighbourShrink;
            if (minI.x + e > maxJ.x - e || minJ.x + e > maxI.x - e || minI.y + e > maxJ.y - e ||
                minJ.y + e > maxI.y - e)
                return GEO_OK;
        }
        const int32_t posI = position[i];
        const int32_t posJ = position[j];
        int32_t count = 0;
        bool overlap = false;
        if (inlineGround) {
            inlineGround->posA = posI;
            inlineGround->posB = posJ;
            inlineGround->tested = false;
        }
        // Two prepared lines go by their prepared values.
        const bool lines2 = prepared != nullptr && path->codes[posI + 1] == GEO_CODE_LINE_END &&
                            path->codes[posJ + 1] == GEO_CODE_LINE_END;
        GeoStatus pairSt =
            lines2 ? preparedLineHits(prepared[i], prepared[j], path->points + posI, path->points + posJ,
                                      GEO_PATH_HIT_TOLERANCE, count, points, ta, tb, overlap)
                   : pairHits(path->points + posI, path->codes[posI + 1], path->points + posJ,
                              path->codes[posJ + 1], count, points, ta, tb, path->segmentMins[i],
                              path->segmentMaxes[i], path->segmentMins[j], path->segmentMaxes[j], frames.items[i],
                              frames.items[j], cones.items[i], cones.items[j], inlineGround ? &*inlineGround : nullptr,
                              overlap);
        if (geoFailed(pairSt))
            return pairSt;
        if (overlap && overlapStop != nullptr) {
            *overlapStop = true;
            return GEO_NOT_FOUND; // ends the search
        }
        if (count > GEO_SELF_HITS_MAX)
            return GEO_NOT_FOUND;
        for (int32_t h = 0; h < count; ++h) {
            if (!inParamWindow(ta[h]) || !inParamWindow(tb[h]))
                return GEO_BAD_ARG;
            const double tI = clampUnit(ta[h]), tJ = clampUnit(tb[h]);
            // Places on two different segments are one only where one
            // segment ends and the other starts; elsewhere the path need not
            // be asked.
            const bool endMeetsStart = (std::fabs(tI - 1.0) < kSamePlace && std::fabs(tJ) < kSamePlace) ||
                                       (std::fabs(tJ - 1.0) < kSamePlace && std::fabs(tI) < kSamePlace);
            if (endMeetsStart && geoSamePathPlace(posI, tI, posJ, tJ, kSamePlace, path))
                continue;
            if (inlineGround && !inlineGround->tested && inlineGround->take(points[h], tI, tJ))
                continue;
            if (!hits.push(Pass{posI, posJ, tI, tJ, points[h], 0, h, 0, 0, {}, {}}))
                return GEO_NO_MEMORY;
        }
        return GEO_OK;
    };
    if (cut == nullptr) {
        st = visitNearPairs(path, count, GEO_BOX_MARGIN, tryPair);
    } else {
        // How many pairs the search tries per segment tells how crowded the
        // contour is, and so whether testing the ground is worth its cost:
        // the segments are tested once the pairs tried reach deepPairs per
        // segment, and the pairs after that leave out those in the ground;
        // the crossings found are tested when all the pairs reach
        // crowdedPairs per segment.
        const GeoOffsetGround& ground = *cut->ground;
        const int64_t deepMark = int64_t{std::max(ground.deepPairs, 0)} * count;
        const int64_t pointMark = int64_t{std::max(ground.crowdedPairs, 0)} * count;
        int64_t tried = 0;
        bool segmentsDone = false;
        const uint8_t* deepAt = nullptr;
        // Points are tested as found from when the sweep, a 64th of it
        // done or more, points to asFoundPairs pairs per segment.
        const double asFoundPairs = std::max(ground.asFoundPairs, 0);
        bool asFoundJudged = !ground.testAsFound;
        GeoStatus judgeSt = GEO_OK;
        auto judgeAsFound = [&](int64_t done, int64_t total) {
            if (asFoundJudged || 64 * done < total || done <= 0)
                return;
            if (static_cast<double>(tried) * static_cast<double>(total) <
                asFoundPairs * static_cast<double>(done) * count)
                return;
            asFoundJudged = true;
            bool usable = false;
            judgeSt = cut->test->build(usable);
            if (!geoFailed(judgeSt) && usable) {
                inlineGround.emplace(*cut);
                testedFrom = testedTo = hits.count;
            }
        };
        st = visitNearPairs(path, count, GEO_BOX_MARGIN, [&](int32_t i, int32_t j) -> GeoStatus {
            if (geoFailed(judgeSt))
                return judgeSt;
            // Points are tested as found only while most of the first ones
            // lie in the ground: elsewhere the tests cost more than the
            // angles they spare.
            if (inlineGround && inlineGround->unpaid) {
                inlineGround.reset();
                testedTo = hits.count;
            }
            if (!segmentsDone && tried >= deepMark) {
                segmentsDone = true;
                bool usable = false, anyDeep = false;
                GeoStatus groundSt = cut->test->build(usable);
                if (!geoFailed(groundSt) && usable)
                    groundSt = groundSegments(path, *cut->test, cut->deepAt, anyDeep);
                if (geoFailed(groundSt))
                    return groundSt;
                deepAt = anyDeep ? cut->deepAt.data() : nullptr;
            }
            ++tried;
            if (deepAt != nullptr && (deepAt[position[i]] != 0 || deepAt[position[j]] != 0))
                return GEO_OK;
            return tryPair(i, j);
        }, judgeAsFound);
        if (!geoFailed(st))
            st = judgeSt;
        if (inlineGround)
            testedTo = hits.count;
        if (!geoFailed(st) && tried >= pointMark) {
            bool usable = false;
            st = cut->test->build(usable);
            cut->pointsTested = usable;
        }
    }
    if (overlapStop != nullptr && *overlapStop)
        return GEO_OK;
    if (!geoFailed(st) && cut != nullptr && cut->pointsTested && testedTo - testedFrom < hits.count)
        st = dropGroundHits(hits, *cut, testedFrom, testedTo);
    if (geoFailed(st) || !pairOrder)
        return st;
    // A pair of segments is visited once, so (first, second, hit) differ.
    using Rest = std::pair<int32_t, int32_t>;
    sortBySegment<Rest>(hits, [](const Pass& x) { return x.segA; }, [](const Pass& x) { return Rest{x.segB, x.id}; });
    return GEO_OK;
}

// One pass of the duplicate merge over the array taken as a ring (the last
// pass is compared with the first again); true when it dropped any.
bool mergeDuplicatePasses(PassArray& a, const GeoPath* path, double distance)
{
    const int32_t n = a.count;
    if (n == 0)
        return false;
    Pass* x = a.items;
    for (int32_t i = 0; i < n; ++i)
        x[i].partner = 0;
    const double limit2 = distance * distance;
    bool marked = false;
    int32_t p = 0;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t g = a.next(i);
        if (x[g].partner != 0 || g == p)
            continue;
        const bool duplicate = geoDistanceSqr(x[p].point, x[g].point) < limit2 &&
                               geoSamePathPlace(x[p].segA, x[p].tA, x[g].segA, x[g].tA, kSamePlace, path) != 0 &&
                               geoSamePathPlace(x[p].segB, x[p].tB, x[g].segB, x[g].tB, kSamePlace, path) != 0;
        if (!duplicate) {
            p = g;
            continue;
        }
        const int cA = geoBetterPlace(x[p].segA, x[p].tA, x[g].segA, x[g].tA, kSamePlace);
        const int cB = geoBetterPlace(x[p].segB, x[p].tB, x[g].segB, x[g].tB, kSamePlace);
        if (cB == 2 || (cA == 2 && cB != 1)) {
            x[p].partner = 1;
            p = g;
        } else {
            x[g].partner = 1;
        }
        marked = true;
    }
    if (!marked)
        return false;
    // The passes before the first dropped one stay where they are.
    int32_t kept = 0;
    while (kept < n && x[kept].partner == 0)
        ++kept;
    for (int32_t i = kept; i < n; ++i)
        if (x[i].partner == 0)
            x[kept++] = x[i];
    a.count = kept;
    return true;
}

void mergeAllDuplicatePasses(PassArray& a, const GeoPath* path, double distance)
{
    while (mergeDuplicatePasses(a, path, distance)) {
    }
}

// Whether the two passes plainly cross: both places lie well inside their
// segments (so the directions arriving and leaving are the tangents there)
// and those directions alternate round the point with gaps wider than the
// tolerance. This is the first test of the record classification, which
// gives a crossing without touching the overlap state when it holds. The
// tangents found are kept with the pass for the kinds step.
bool plainCrossing(const GeoPath* path, Pass& x)
{
    constexpr double inner = 0.001;
    if (!(x.tA >= inner && x.tA <= 1.0 - inner && x.tB >= inner && x.tB <= 1.0 - inner))
        return false;
    GeoVector u, v;
    if (geoFailed(contourTangent(path, x.segA, x.tA, u)) || geoFailed(contourTangent(path, x.segB, x.tB, v)))
        return false;
    x.tangents = 1;
    x.tangentA = u;
    x.tangentB = v;
    // The four directions are u, -u, v and -v: they alternate, with gaps of
    // the angle between the two lines and its complement, unless the lines
    // lie within the tolerance of each other. Clearly apart (by a relative
    // margin far above rounding) answers at once; near the limit, and for
    // degenerate tangents, the angle test itself decides.
    const double cross = u.x * v.y - u.y * v.x;
    const double dot = u.x * v.x + u.y * v.y;
    static const double tanTol = std::tan(GEO_CLASSIFY_TOLERANCE) * (1.0 + 1e-6);
    if (std::isfinite(cross) && std::isfinite(dot) && std::fabs(cross) > tanTol * std::fabs(dot) &&
        std::fabs(cross) > 1e-150)
        return true;
    return geoCrossingAlternates(u, u, v, v, GEO_CLASSIFY_TOLERANCE) == 1;
}

// Keeps the passes whose two passes really cross (record classification,
// one overlap state carried along in order).
GeoStatus keepRealPasses(PassArray& a, GeoEdge* edge)
{
    int16_t state = GEO_NO_OVERLAP;
    GeoCrossing record;
    record.edgeA = edge;
    record.edgeB = edge;
    int32_t kept = 0;
    for (int32_t i = 0; i < a.count; ++i) {
        Pass& x = a.items[i];
        if (plainCrossing(edge->path, x)) {
            if (kept != i)
                a.items[kept] = x;
            ++kept;
            continue;
        }
        record.segmentA = x.segA;
        record.segmentB = x.segB;
        record.tA = x.tA;
        record.tB = x.tB;
        record.point = x.point;
        int16_t verdict = 0;
        const GeoStatus st = geoClassifyRecordCrossing(&record, verdict, state, GEO_CLASSIFY_TOLERANCE);
        if (geoFailed(st))
            return st;
        if (verdict == GEO_CROSS) {
            if (kept != i)
                a.items[kept] = x;
            ++kept;
        }
    }
    a.count = kept;
    return GEO_OK;
}

// The partner of pass i (places exchanged), its partner field and number
// naming i.
Pass partnerOf(const Pass& x, int32_t i)
{
    return Pass{x.segB, x.segA, x.tB, x.tA, x.point, i, i, 0, x.tangents, x.tangentB, x.tangentA};
}

// The partners of the passes (in order along the contour) in the order
// sortPasses(partners, false) gives them: by place B, passes at one place B
// in the order of the passes. Each pass's id holds its rank (below `ranks`)
// in an order by place B of a set that held it, so that order is read off
// by rank and only the runs at one place B are sorted among themselves.
// false (nothing done) when the ranks do not fit or without memory.
bool partnersByRank(const PassArray& a, int32_t ranks, PassArray& partners)
{
    const int32_t n = a.count;
    const Pass* x = a.items;
    Scratch<int32_t> slots(ranks);
    int32_t* slot = slots.items;
    if (slot == nullptr || !partners.reserve(n))
        return false;
    std::fill(slot, slot + ranks, -1);
    for (int32_t i = 0; i < n; ++i) {
        const int32_t r = x[i].id;
        if (r < 0 || r >= ranks || slot[r] >= 0)
            return false;
        slot[r] = i;
    }
    Pass* p = partners.items;
    int32_t k = 0;
    for (int32_t r = 0; r < ranks; ++r) {
        if (slot[r] >= 0) {
            p[k] = partnerOf(x[slot[r]], slot[r]);
            ++k;
        }
    }
    partners.count = k;
    auto key = [](double t) { return std::isnan(t) ? -INFINITY : t; };
    for (int32_t from = 0; from < k;) {
        int32_t to = from + 1;
        while (to < k && p[to].segA == p[from].segA && key(p[to].tA) == key(p[from].tA))
            ++to;
        if (to - from > 1)
            std::sort(p + from, p + to, [](const Pass& l, const Pass& r) { return l.id < r.id; });
        from = to;
    }
    return true;
}

// Doubles every crossing into its two passes (places exchanged) linked as
// partners, and orders all passes along the contour: the passes, already in
// order, are merged with their partners sorted alike, a pass before a
// partner at one place (the order of a stable sort of both lists one after
// the other). Each pass's id holds its rank below `ranks` in an order by
// place B (see partnersByRank), which spares sorting the partners anew.
GeoStatus addPartnerPasses(PassArray& a, int32_t ranks)
{
    const int32_t n = a.count;
    PassArray partners, all;
    if (!all.reserve(2 * int64_t{n}))
        return GEO_NO_MEMORY;
    Pass* x = a.items;
    if (!partnersByRank(a, ranks, partners)) {
        if (!partners.reserve(n))
            return GEO_NO_MEMORY;
        for (int32_t i = 0; i < n; ++i)
            partners.items[i] = partnerOf(x[i], i);
        partners.count = n;
        sortPasses(partners, false);
    }
    auto key = [](double t) { return std::isnan(t) ? -INFINITY : t; };
    auto earlier = [&key](const Pass& p, const Pass& q) {
        return p.segA != q.segA ? p.segA < q.segA : key(p.tA) < key(q.tA);
    };
    // Merged; a pass's partner field says where its partner went: the
    // passes' own final places are noted in their partner fields first.
    Pass* out = all.items;
    int32_t i = 0, j = 0, k = 0;
    while (i < n || j < n) {
        if (j < n && (i == n || earlier(partners.items[j], x[i]))) {
            out[k] = partners.items[j++];
        } else {
            x[i].partner = k;
            out[k] = x[i++];
            out[k].partner = -1;
        }
        out[k].side = 0;
        ++k;
    }
    all.count = k;
    for (k = 0; k < all.count; ++k) {
        if (out[k].partner < 0)
            continue;
        const int32_t own = x[out[k].partner].partner; // the crossing's pass
        out[k].partner = own;
        out[own].partner = k;
    }
    std::swap(a.items, all.items);
    std::swap(a.count, all.count);
    std::swap(a.capacity, all.capacity);
    return GEO_OK;
}

// The cleaned passes of the edge's self-crossings with partners, ordered
// along the contour (none when the contour does not cross itself), from the
// raw hits in `a` (in any order: the steps order them by their places).
GeoStatus cleanPasses(GeoEdge* edge, double distance, PassArray& a, int* coincident)
{
    const GeoPath* path = edge->path;
    if (a.count == 0)
        return GEO_OK;
    const int32_t found = a.count;
    sortRawHitsByB(a);
    mergeAllDuplicatePasses(a, path, distance);
    // Sorting by place A numbers the passes by their rank by place B.
    const int32_t ranks = a.count;
    sortPasses(a, false);
    mergeAllDuplicatePasses(a, path, distance);
    GeoStatus st = keepRealPasses(a, edge);
    if (geoFailed(st))
        return st;
    if (coincident != nullptr)
        *coincident = a.count != found ? 1 : 0;
    if (a.count == 0)
        return GEO_OK;
    return addPartnerPasses(a, ranks);
}

// Copies the passes of `from` into `to`; false without memory.
bool copyPasses(const PassArray& from, PassArray& to)
{
    to.count = 0;
    if (!to.reserve(from.count))
        return false;
    std::copy(from.items, from.items + from.count, to.items);
    to.count = from.count;
    return true;
}

} // namespace

// What a GeoContourHits keeps: the contour's raw hits (in no set order) and,
// once a fallback step has cleaned them, its cleaned passes at that step's
// merge distance.
struct GeoContourHitsStore {
    const GeoPath* path = nullptr;
    PassArray raw;
    bool cleanedKept = false;
    double cleanedDistance = 0.0;
    PassArray cleaned;
};

void GeoContourHits::clear()
{
    delete store;
    store = nullptr;
}

namespace {

// How a search uses the kept hits: not at all, refilling them (the main
// method), or reading them where they belong to the contour (the fallback).
enum class HitsUse { none, refill, read };

// contourPasses with the kept hits: the same passes, from the kept ones
// where they belong to this contour.
// With `cut` (refill only) the search leaves out what lies in the ground:
// the hits are then not kept. With `stopAtOverlap` (and `coincident`) the
// search ends at the first two lines of the contour that run along each
// other: those passes coincide, and no passes are handed out.
GeoStatus contourPasses(GeoEdge* edge, double distance, PassArray& a, int* coincident, GeoContourHits* hits,
                        HitsUse use, GroundCut* cut = nullptr, bool stopAtOverlap = false)
{
    const GeoPath* path = edge->path;
    bool overlapped = false;
    bool* overlapStop = stopAtOverlap && coincident != nullptr ? &overlapped : nullptr;
    // The raw hits; two lines running along each other leave no passes.
    auto collect = [&]() {
        const GeoStatus st = collectSelfHits(path, a, false, cut, overlapStop);
        if (!geoFailed(st) && overlapped) {
            a.count = 0;
            *coincident = 1;
        }
        return st;
    };
    if (hits == nullptr || use == HitsUse::none) {
        const GeoStatus st = collect();
        if (geoFailed(st) || overlapped)
            return st;
        return cleanPasses(edge, distance, a, coincident);
    }
    if (use == HitsUse::refill) {
        hits->clear();
        const GeoStatus st = collect();
        if (geoFailed(st) || overlapped)
            return st;
        if (cut != nullptr && cut->leftOut())
            return cleanPasses(edge, distance, a, coincident);
        GeoContourHitsStore* store = new (std::nothrow) GeoContourHitsStore;
        if (store != nullptr && copyPasses(a, store->raw)) {
            store->path = path;
            hits->store = store;
        } else {
            delete store; // kept hits only save time
        }
        return cleanPasses(edge, distance, a, coincident);
    }
    GeoContourHitsStore* store = hits->store;
    if (store == nullptr || store->path != path) {
        hits->clear();
        return contourPasses(edge, distance, a, coincident, nullptr, HitsUse::none);
    }
    if (store->cleanedKept && store->cleanedDistance == distance && coincident == nullptr)
        return copyPasses(store->cleaned, a) ? GEO_OK : GEO_NO_MEMORY;
    if (!copyPasses(store->raw, a))
        return GEO_NO_MEMORY;
    GeoStatus st = cleanPasses(edge, distance, a, coincident);
    if (geoFailed(st))
        return st;
    store->cleanedKept = copyPasses(a, store->cleaned);
    store->cleanedDistance = distance;
    return GEO_OK;
}

// A crossing record of the contour with itself at one pass; null without
// memory.
GeoCrossing* crossingOfPass(const Pass& x, GeoEdge* edge)
{
    GeoCrossing* r = new (std::nothrow) GeoCrossing;
    if (r == nullptr)
        return nullptr;
    r->segmentA = x.segA;
    r->segmentB = x.segB;
    r->edgeA = edge;
    r->edgeB = edge;
    r->tA = x.tA;
    r->tB = x.tB;
    r->point = x.point;
    return r;
}

// The self-crossings of the edge, cleaned, doubled into partners and
// ordered along the contour, as a ring of records with each partner's
// address in the link word (null when there are none): the passes of the
// main method, which are the records the ring steps give, in their order.
GeoStatus crossingPasses(GeoEdge* edge, double distance, GeoCrossing*& ring, GeoContourHits* hits)
{
    ring = nullptr;
    if (edge == nullptr || edge->path == nullptr)
        return GEO_EMPTY_RING;
    PassArray a;
    GeoStatus st = contourPasses(edge, distance, a, nullptr, hits, HitsUse::read);
    if (geoFailed(st) || a.count == 0)
        return st;
    Scratch<GeoCrossing*> records(a.count);
    if (records.items == nullptr)
        return GEO_NO_MEMORY;
    GeoCrossing* made = nullptr;
    for (int32_t i = 0; i < a.count; ++i) {
        GeoCrossing* r = crossingOfPass(a.items[i], edge);
        if (r == nullptr) {
            geoRingFreeAll(made);
            return GEO_NO_MEMORY;
        }
        records.items[i] = r;
        geoRingAppend(r, made);
    }
    for (int32_t i = 0; i < a.count; ++i)
        records.items[i]->link = reinterpret_cast<intptr_t>(records.items[a.items[i].partner]);
    ring = made;
    return GEO_OK;
}

// Every pass gets its kind (1 or 2) from the direction of crossing against
// the offset side, its partner the other one.
GeoStatus markPassKinds(PassArray& a, const GeoPath* path, int side)
{
    Pass* x = a.items;
    for (int32_t i = 0; i < a.count; ++i)
        x[i].side = 0;
    for (int32_t i = 0; i < a.count; ++i) {
        if (x[i].side != 0)
            continue;
        double dot = 0.0;
        if (x[i].tangents != 0) {
            // The tangents the crossing test found, with the checks of
            // tangentAt.
            const GeoVector& u = x[i].tangentA;
            const GeoVector& v = x[i].tangentB;
            if (u.x * u.x + u.y * u.y <= 1e-13 || v.x * v.x + v.y * v.y <= 1e-13)
                return GEO_DEGENERATE;
            dot = turnOf(u, v, side);
        } else {
            const GeoStatus st = crossingTurn(path, x[i].segA, x[i].tA, x[i].segB, x[i].tB, side, dot);
            if (geoFailed(st))
                return st;
        }
        x[i].side = dot <= -1e-8 ? 2 : 1;
        x[x[i].partner].side = x[i].side == 2 ? 1 : 2;
    }
    return GEO_OK;
}

// A region of one edge (the path taken over) with its box and area.
GeoStatus regionOfPath(GeoPath*& path, int open, GeoRegion*& region)
{
    region = nullptr;
    GeoEdge* edges = nullptr;
    GeoStatus st = geoAppendPathEdge(path, edges);
    if (geoFailed(st))
        return st;
    path = nullptr;
    st = geoCreateRegion(edges, nullptr, open, &region);
    if (geoFailed(st)) {
        geoFreeEdgeRing(edges);
        return st;
    }
    geoRegionBoxFromEdges(region);
    return GEO_OK;
}

// The contour itself as the only result.
GeoStatus wholeContour(const GeoEdge* edge, int open, GeoRegion*& out)
{
    GeoPath* copy = nullptr;
    GeoStatus st = geoCopyPath(edge->path, &copy);
    if (geoFailed(st))
        return st;
    st = chainLoopSegments(copy);
    GeoRegion* region = nullptr;
    if (!geoFailed(st))
        st = regionOfPath(copy, open, region);
    if (geoFailed(st)) {
        geoFreePath(&copy);
        return st;
    }
    int orientation = 0;
    double area = 0.0;
    st = geoSignedArea(region->edges, orientation, area);
    if (geoFailed(st)) {
        geoFreeRegionList(region);
        return st;
    }
    region->area = area;
    out = region;
    return GEO_OK;
}

// Length of the piece from place p to place c when both lie on one segment
// with c not before p; -1 otherwise.
double pieceLengthOnOneSegment(const GeoPath* path, const GeoPlace& p, const GeoPlace& c)
{
    if (p.position != c.position || c.t < p.t)
        return -1.0;
    const int32_t pos = p.position;
    if (pos < 0 || pos + 1 >= path->pointCount)
        return -1.0;
    double length = 0.0;
    if (geoFailed(geoSegmentLength(path->codes[pos + 1], path->points + pos, length)))
        return -1.0;
    return (c.t - p.t) * length;
}

// Cuts the contour from one place to the next into a path of its own and
// appends it to the chain as an edge. `added` (when given) tells whether the
// stretch gave a piece.
GeoStatus addPlacePiece(const GeoPath* path, const GeoPlace& from, const GeoPlace& to, int noWrap,
                        GeoEdge*& chain, bool* added = nullptr)
{
    GeoPath* piece = nullptr;
    GeoStatus st = geoExtractPiece(path, from, to, noWrap, &piece);
    if (geoFailed(st))
        return st;
    st = geoAppendPathEdge(piece, chain);
    if (geoFailed(st))
        geoFreePath(&piece);
    else if (added != nullptr)
        *added = piece != nullptr;
    return st;
}

// A loop under construction. The stretches of the contour it runs along are
// noted first and cut out only once the loop is known to come round (most
// loops the tracing starts are abandoned on the way). The pieces of a
// separated-form contour then go one after another into one buffer, and
// the loop's path is made once at its end (the same path as merging one
// path per piece); the pieces of a joint-form contour become one edge each,
// merged at the end.
struct TracedLoop {
    struct Stretch {
        GeoPlace from, to;
    };
    const GeoPath* path;
    bool separated;
    GeoPathBuffer buffer;
    GeoEdge* edges = nullptr;
    int32_t pieces = 0;
    int32_t lastPoint = 0;   // where the last piece begins in the buffer
    int32_t lastSegment = 0;
    Stretch* stretches = nullptr; // noted, not yet cut (C heap)
    int32_t stretchCount = 0;
    int32_t stretchCapacity = 0;

    explicit TracedLoop(const GeoPath* contour) : path(contour)
    {
        int flag = 0;
        separated = !geoFailed(geoIsSeparated(contour, flag)) && flag != 0;
    }
    TracedLoop(const TracedLoop&) = delete;
    TracedLoop& operator=(const TracedLoop&) = delete;
    ~TracedLoop()
    {
        geoFreePathBuffer(buffer);
        geoFreeEdgeRing(edges);
        std::free(stretches);
    }
    // Empties the loop for the next one (the buffer keeps its room).
    void reset()
    {
        buffer.pointCount = buffer.segmentCount = 0;
        geoFreeEdgeRing(edges);
        edges = nullptr;
        pieces = lastPoint = lastSegment = 0;
        stretchCount = 0;
    }

    // Notes the stretch of the contour from place p to place c. A stretch
    // within one segment no longer than tol is left out (the loop passes
    // over it). GEO_NOT_FOUND when the stretch would run over the end of an
    // open contour.
    GeoStatus add(int open, const GeoPlace& p, const GeoPlace& c, double tol)
    {
        const double length = pieceLengthOnOneSegment(path, p, c);
        if (length >= 0.0 && length <= tol)
            return GEO_OK;
        const bool wraps = before(c.position, c.t, p.position, p.t);
        if (open && wraps)
            return GEO_NOT_FOUND;
        if (stretchCount == stretchCapacity) {
            const int64_t grown = 2 * int64_t{stretchCapacity} + 16;
            if (grown > INT32_MAX || static_cast<uint64_t>(grown) > SIZE_MAX / sizeof(Stretch))
                return GEO_NO_MEMORY;
            Stretch* more =
                static_cast<Stretch*>(std::realloc(stretches, static_cast<size_t>(grown) * sizeof(Stretch)));
            if (more == nullptr)
                return GEO_NO_MEMORY;
            stretches = more;
            stretchCapacity = static_cast<int32_t>(grown);
        }
        stretches[stretchCount++] = Stretch{p, c};
        return GEO_OK;
    }

    // Cuts the noted stretches out of the contour, in order; `pieces`
    // counts those that gave a piece.
    GeoStatus build()
    {
        for (int32_t i = 0; i < stretchCount; ++i) {
            const GeoStatus st = cut(stretches[i].from, stretches[i].to);
            if (geoFailed(st))
                return st;
        }
        return GEO_OK;
    }

    GeoStatus cut(const GeoPlace& p, const GeoPlace& c)
    {
        if (!separated) {
            bool added = false;
            const GeoStatus st = addPlacePiece(path, p, c, 0, edges, &added);
            if (added)
                ++pieces;
            return st;
        }
        const int32_t points = buffer.pointCount, segments = buffer.segmentCount;
        const GeoStatus st = geoAppendPiece(path, p, c, 0, buffer);
        if (!geoFailed(st) && buffer.pointCount > points) {
            ++pieces;
            lastPoint = points;
            lastSegment = segments;
        }
        return st;
    }

    // Closes the loop, which has come round to its first pass: its end is
    // moved onto its start (the last piece's boxes taken again) when they
    // lie within rounding of each other, and the loop becomes one edge. In
    // the separated form an arc's end is moved only along its circle;
    // otherwise the first segment's start is moved, or a line bridges.
    // Otherwise the stretches next to the first pass were left out as short
    // (or the contour's separated segments do not meet there), and the loop
    // is closed by a line from its end to its start: moving the end would
    // take an arc's end off its circle, and the loop's area would no longer
    // be that of its contour. `closed` tells whether a loop was made.
    GeoStatus close(GeoEdge*& loop, bool& closed)
    {
        loop = nullptr;
        closed = false;
        if (!separated) {
            GeoPath* firstPath = edges->path;
            GeoPath* lastPath = edges->prev->path;
            const GeoPathPoint start = firstPath->points[0];
            GeoPathPoint& end = lastPath->points[lastPath->pointCount - 1];
            GeoStatus st = GEO_OK;
            if (geoDistanceSqr(start, end) <= 1e-8) {
                end = start;
                st = geoUpdateSegmentBoxes(lastPath);
            } else {
                GeoPath* line = nullptr;
                st = geoCreateLinePath(end, start, &line);
                if (!geoFailed(st))
                    st = geoAppendPathEdge(line, edges);
                if (geoFailed(st))
                    geoFreePath(&line);
            }
            if (geoFailed(st))
                return st;
            closed = true;
            loop = edges;
            edges = nullptr;
            return GEO_OK;
        }
        const GeoPathPoint start = buffer.points[0];
        const GeoPathPoint end = buffer.points[buffer.pointCount - 1];
        GeoStatus st = GEO_OK;
        bool bridge = geoDistanceSqr(start, end) > 1e-8;
        if (!bridge) {
            // An arc keeps its ends on its circle: the last one is taken to
            // the start along it, or else the first segment to the end.
            const bool lastArc = buffer.codes[buffer.pointCount - 1] == GEO_CODE_ARC_END;
            if (!lastArc || (start.x == end.x && start.y == end.y) ||
                moveArcEndAlongCircle(buffer.points + buffer.pointCount - 5, start, false)) {
                buffer.points[buffer.pointCount - 1] = start;
                GeoPath last; // the last piece within the buffer, not owned
                last.points = buffer.points + lastPoint;
                last.codes = buffer.codes + lastPoint;
                last.pointCount = buffer.pointCount - lastPoint;
                last.segmentCount = buffer.segmentCount - lastSegment;
                last.segmentMins = buffer.segmentMins + lastSegment;
                last.segmentMaxes = buffer.segmentMaxes + lastSegment;
                st = geoUpdateSegmentBoxes(&last);
            } else if (buffer.codes[1] == GEO_CODE_LINE_END ||
                       (buffer.codes[1] == GEO_CODE_ARC_MID && moveArcEndAlongCircle(buffer.points, end, true))) {
                buffer.points[0] = end;
                st = renewSegmentBox(buffer.points, buffer.codes[1], buffer.segmentMins[0], buffer.segmentMaxes[0]);
            } else {
                bridge = true;
            }
        }
        if (bridge) {
            GeoPath* line = nullptr;
            st = geoCreateLinePath(end, start, &line);
            if (!geoFailed(st)) {
                line->codes[0] = GEO_CODE_LINE_START; // a line's own start
                st = geoPathBufferAppend(buffer, line);
            }
            geoFreePath(&line);
        }
        if (geoFailed(st))
            return st;
        closed = true;
        GeoPath* whole = nullptr;
        st = geoPathFromBuffer(buffer, &whole);
        if (!geoFailed(st))
            st = geoAppendPathEdge(whole, loop);
        if (geoFailed(st))
            geoFreePath(&whole);
        return st;
    }
};

// Whether the contour from place (from, t0) on to place (to, t1) is shorter
// than `limit`: the sums of geoPathLengthBetween, stopped as soon as they
// reach the limit, so that a long stretch is not walked to its end.
GeoStatus shorterThan(const GeoPath* path, int32_t from, double t0, int32_t to, double t1, double limit,
                      bool& shorter)
{
    shorter = false;
    double length = 0.0;
    if (from == to || from < 0 || to < 0 || from >= path->pointCount - 1 || to >= path->pointCount - 1 ||
        geoSamePathPlace(from, t0, to, t1, 0.0001, path) != 0) {
        const GeoStatus st = geoPathLengthBetween(from, to, length, t0, t1, path);
        shorter = !geoFailed(st) && length < limit;
        return st;
    }
    auto segmentLength = [&](int32_t pos, int32_t& next, double& len) -> GeoStatus {
        GeoCode nc;
        const GeoStatus st = geoNextSegmentStart(path, pos, next, nc);
        if (geoFailed(st))
            return st;
        if (next >= path->pointCount - 1)
            next = 0;
        return geoSegmentLength(nc, path->points + pos, len);
    };
    double len = 0.0;
    int32_t pos = 0;
    GeoStatus st = segmentLength(from, pos, len);
    if (geoFailed(st))
        return st;
    double sum = (1.0 - t0) * len;
    for (int32_t full = 0; pos != to; ) {
        if (sum >= limit)
            return GEO_OK;
        if (++full > path->segmentCount)
            return GEO_BAD_ARG;
        int32_t next = 0;
        st = segmentLength(pos, next, len);
        if (geoFailed(st))
            return st;
        sum += len;
        pos = next;
    }
    int32_t next = 0;
    st = segmentLength(to, next, len);
    if (geoFailed(st))
        return st;
    shorter = sum + t1 * len < limit;
    return GEO_OK;
}

// The loops of the marked passes (the tracing of the main method): from a
// kind-1 pass along the contour to the next pass when it is of kind 2, on
// from that pass's partner, until the loop is back at its first pass. A loop
// that would run along a stretch flagged in `inGround` (by the pass it
// starts from; null: none) is abandoned there, its stretches so far used.
GeoStatus traceOffsetLoops(const GeoPath* path, int open, PassArray& passes, double a0, double tol,
                           GeoRegion*& loops, const uint8_t* inGround = nullptr)
{
    auto grounded = [inGround](int32_t from) { return inGround != nullptr && inGround[from] != 0; };
    loops = nullptr;
    Pass* x = passes.items;
    GeoStatus st = GEO_OK;
    TracedLoop traced(path);
    for (int32_t p = 0; p < passes.count; ++p) {
        const int32_t c = passes.next(p);
        if ((x[p].side & GEO_LOOP_USED_START) || kindOf(x[p]) != 1 || kindOf(x[c]) != 2 ||
            (x[c].side & GEO_LOOP_USED_END))
            continue;
        if (grounded(p)) {
            x[p].side |= GEO_LOOP_USED_START;
            x[c].side |= GEO_LOOP_USED_END;
            continue;
        }
        traced.reset();
        st = traced.add(open, placeA(x[p]), placeA(x[c]), tol);
        if (st == GEO_NOT_FOUND) {
            st = GEO_OK;
            continue;
        }
        if (geoFailed(st))
            break;
        x[p].side |= GEO_LOOP_USED_START;
        x[c].side |= GEO_LOOP_USED_END;
        int32_t l = x[c].partner;
        bool repaired = false;
        bool abandoned = false;
        while (l != p) {
            const int32_t o = passes.next(l);
            const bool lFree = !(x[l].side & GEO_LOOP_USED_START) && kindOf(x[l]) == 1;
            const bool oFree = !(x[o].side & GEO_LOOP_USED_END);
            if (lFree && oFree && grounded(l)) {
                if (kindOf(x[o]) == 2) {
                    x[l].side |= GEO_LOOP_USED_START;
                    x[o].side |= GEO_LOOP_USED_END;
                }
                abandoned = true;
                break;
            }
            if (lFree && oFree && kindOf(x[o]) == 2) {
                st = traced.add(open, placeA(x[l]), placeA(x[o]), tol);
                if (st == GEO_NOT_FOUND) {
                    st = GEO_OK;
                    abandoned = true;
                    break;
                }
                if (geoFailed(st))
                    break;
                x[l].side |= GEO_LOOP_USED_START;
                x[o].side |= GEO_LOOP_USED_END;
                l = x[o].partner;
                repaired = false;
                continue;
            }
            if (lFree && oFree && kindOf(x[o]) == 1 && !repaired) {
                // A little loop between o and its partner is folded in when it
                // is short along the contour.
                const Pass& q = x[x[o].partner];
                const bool oFirst = before(x[o].segA, x[o].tA, q.segA, q.tA);
                const Pass& from = oFirst ? x[o] : q;
                const Pass& to = oFirst ? q : x[o];
                bool shortLoop = false;
                st = shorterThan(path, from.segA, from.tA, to.segA, to.tA, 20.0 * tol, shortLoop);
                if (geoFailed(st))
                    break;
                if (shortLoop) {
                    x[o].side = 2;
                    Pass& partner = x[x[o].partner];
                    partner.side = static_cast<int16_t>((partner.side & ~GEO_LOOP_KIND_MASK) | 1);
                    repaired = true;
                    continue;
                }
            }
            abandoned = true;
            break;
        }
        if (geoFailed(st))
            break;
        if (abandoned)
            continue;
        st = traced.build();
        if (geoFailed(st))
            break;
        if (traced.pieces == 0)
            continue;
        GeoEdge* loop = nullptr;
        bool closed = false;
        st = traced.close(loop, closed);
        if (geoFailed(st)) {
            geoFreeEdgeRing(loop);
            break;
        }
        if (!closed)
            continue;
        int orientation = 0;
        double area = 0.0;
        st = geoSignedArea(loop, orientation, area);
        if (geoFailed(st)) {
            geoFreeEdgeRing(loop);
            break;
        }
        if (std::fabs(area) <= 2e-7 * std::fabs(a0) || std::fabs(area) <= 0.1 * tol * tol) {
            geoFreeEdgeRing(loop);
            continue;
        }
        st = geoMergeEdgeRing(loop);
        if (!geoFailed(st))
            st = chainLoopSegments(loop->path);
        GeoRegion* region = nullptr;
        if (!geoFailed(st))
            st = geoCreateRegion(loop, nullptr, 0, &region);
        if (geoFailed(st)) {
            geoFreeEdgeRing(loop);
            break;
        }
        region->area = area;
        geoRegionBoxFromEdges(region);
        geoRingAppend(region, loops);
    }
    if (geoFailed(st))
        geoFreeRegionList(loops);
    return st;
}

// The main chain of an open contour from its start to its end; null when
// it is abandoned.
GeoStatus traceOpenChain(const GeoPath* path, PassArray& passes, GeoRegion*& chain)
{
    chain = nullptr;
    Pass* x = passes.items;
    const int32_t first = 0;
    if (x[first].side == 1)
        return GEO_OK;
    const int32_t last = passes.count - 1;
    GeoEdge* edges = nullptr;
    const GeoPlace start{0, 0.0, path->points[0]};
    GeoStatus st = addPlacePiece(path, start, placeA(x[first]), 1, edges);
    x[first].side |= GEO_LOOP_USED_END;
    int32_t l = x[first].partner;
    bool abandoned = false;
    const int32_t count = passes.count;
    for (int32_t steps = 0; !geoFailed(st) && l != last; ++steps) {
        const int32_t o = passes.next(l);
        if (steps > count || (x[o].side & (GEO_LOOP_USED_END | GEO_LOOP_USED_START)) ||
            (x[l].side & GEO_LOOP_USED_START) || x[l].side == 2 || x[o].side == 1) {
            abandoned = true;
            break;
        }
        st = addPlacePiece(path, placeA(x[l]), placeA(x[o]), 1, edges);
        x[l].side |= GEO_LOOP_USED_START;
        x[o].side |= GEO_LOOP_USED_END;
        l = x[o].partner;
    }
    if (!geoFailed(st) && !abandoned && x[l].side == 2)
        abandoned = true;
    if (!geoFailed(st) && !abandoned) {
        int32_t lastStart = 0;
        st = geoLastSegmentStart(path, lastStart);
        if (!geoFailed(st)) {
            const GeoPlace end{lastStart, 1.0, path->points[path->pointCount - 1]};
            st = addPlacePiece(path, placeA(x[l]), end, 1, edges);
            x[l].side |= GEO_LOOP_USED_START;
        }
    }
    if (geoFailed(st) || abandoned || edges == nullptr) {
        geoFreeEdgeRing(edges);
        return st;
    }
    st = geoMergeEdgeRing(edges);
    if (!geoFailed(st))
        st = chainLoopSegments(edges->path);
    if (!geoFailed(st))
        st = geoCreateRegion(edges, nullptr, 1, &chain);
    if (geoFailed(st)) {
        geoFreeEdgeRing(edges);
        return st;
    }
    geoRegionBoxFromEdges(chain);
    return GEO_OK;
}

} // namespace

// ---------------------------------------------------------------------------

GeoStatus geoRegionBoxFromEdges(GeoRegion* region)
{
    if (region == nullptr)
        return GEO_OK;
    region->boxMin = GeoPathPoint{GEO_BOX_EMPTY_MIN, GEO_BOX_EMPTY_MIN};
    region->boxMax = GeoPathPoint{GEO_BOX_EMPTY_MAX, GEO_BOX_EMPTY_MAX};
    const GeoEdge* e = region->edges;
    if (e == nullptr)
        return GEO_OK;
    do {
        if (e->path != nullptr)
            geoExtendBox(e->path->boxMin, e->path->boxMax, region->boxMin, region->boxMax);
        e = e->next;
    } while (e != region->edges);
    return GEO_OK;
}

GeoStatus geoAppendPathEdge(GeoPath* path, GeoEdge*& ring)
{
    if (path == nullptr)
        return GEO_OK;
    GeoEdge* edge = new (std::nothrow) GeoEdge;
    if (edge == nullptr)
        return GEO_NO_MEMORY;
    edge->path = path;
    geoRingAppend(edge, ring);
    return GEO_OK;
}

GeoStatus geoSelfCrossings(GeoEdge* edge, GeoCrossing*& ring)
{
    ring = nullptr;
    if (edge == nullptr || edge->path == nullptr)
        return GEO_EMPTY_RING;
    PassArray hits;
    GeoStatus st = collectSelfHits(edge->path, hits, true);
    GeoCrossing* made = nullptr;
    for (int32_t i = 0; i < hits.count && !geoFailed(st); ++i) {
        GeoCrossing* r = crossingOfPass(hits.items[i], edge);
        if (r == nullptr) {
            st = GEO_NO_MEMORY;
            break;
        }
        geoRingAppend(r, made);
    }
    if (geoFailed(st)) {
        geoRingFreeAll(made);
        return st;
    }
    ring = made;
    return GEO_OK;
}

GeoStatus geoKeepRealCrossings(GeoCrossing*& ring)
{
    int16_t state = GEO_NO_OVERLAP;
    GeoCrossing* kept = nullptr;
    GeoStatus st = GEO_OK;
    while (ring != nullptr) {
        GeoCrossing* x = nullptr;
        geoRingPop(ring, x);
        int16_t verdict = 0;
        st = geoClassifyRecordCrossing(x, verdict, state, GEO_CLASSIFY_TOLERANCE);
        if (geoFailed(st)) {
            geoRingAppend(x, kept);
            break;
        }
        if (verdict == GEO_CROSS)
            geoRingAppend(x, kept);
        else
            delete x;
    }
    geoRingSplice(kept, ring);
    ring = kept;
    return st;
}

GeoStatus geoAddPartnerCrossings(GeoCrossing*& ring)
{
    GeoCrossing* partners = nullptr;
    const int32_t count = geoRingCount(ring);
    GeoCrossing* x = ring;
    for (int32_t i = 0; i < count; ++i, x = x->next) {
        GeoCrossing* p = new (std::nothrow) GeoCrossing;
        if (p == nullptr) {
            geoRingFreeAll(partners);
            GeoCrossing* y = ring;
            for (int32_t k = 0; k < count; ++k, y = y->next)
                y->link = 0;
            return GEO_NO_MEMORY;
        }
        p->segmentA = x->segmentB;
        p->segmentB = x->segmentA;
        p->edgeA = x->edgeB;
        p->edgeB = x->edgeA;
        p->tA = x->tB;
        p->tB = x->tA;
        p->point = x->point;
        p->link = reinterpret_cast<intptr_t>(x);
        x->link = reinterpret_cast<intptr_t>(p);
        geoRingAppend(p, partners);
    }
    geoRingSplice(ring, partners);
    return geoSortCrossings(GEO_SIDE_A, ring);
}

GeoStatus geoMarkCrossingKinds(GeoCrossing* ring, int side)
{
    if (ring == nullptr)
        return GEO_OK;
    GeoCrossing* q = ring;
    do {
        q->side = 0;
        q = q->next;
    } while (q != ring);
    do {
        if (q->side == 0) {
            double dot = 0.0;
            const GeoStatus st = crossingTurn(q->edgeA->path, q->segmentA, q->tA, q->segmentB, q->tB, side, dot);
            if (geoFailed(st))
                return st;
            GeoCrossing* partner = geoPartnerOf(q);
            q->side = dot <= -1e-8 ? 2 : 1;
            partner->side = q->side == 2 ? 1 : 2;
        }
        q = q->next;
    } while (q != ring);
    return GEO_OK;
}

namespace {

// Flags the passes (in order along the contour) whose stretch to the next
// pass runs over a segment or a left-out hit in the ground. A stretch from or
// to a place on a segment in the ground counts too: that place lies in the
// ground itself, and the segment's pairs may have been left out of the
// search part of the way through.
GeoStatus groundStretches(const GeoPath* path, const PassArray& passes, const GroundCut& cut,
                          Scratch<uint8_t>& inGround)
{
    const uint8_t* deepAt = cut.deepAt.empty() ? nullptr : cut.deepAt.data();
    const int32_t points = path->pointCount;
    Scratch<int32_t> flagged(int64_t{points} + 1); // flagged starts before each position
    if (flagged.items == nullptr || inGround.items == nullptr)
        return GEO_NO_MEMORY;
    flagged.items[0] = 0;
    for (int32_t k = 0; k < points; ++k)
        flagged.items[k + 1] = flagged.items[k] + (deepAt != nullptr ? deepAt[k] : 0);
    const Pass* x = passes.items;
    for (int32_t i = 0; i < passes.count; ++i) {
        const int32_t a = x[i].segA;
        const int32_t b = x[passes.next(i)].segA;
        if (a < 0 || a >= points || b < 0 || b >= points)
            return GEO_BAD_ARG;
        // The segments from a's to b's; the last pass's stretch goes round
        // the end of the contour.
        const int32_t over = passes.next(i) == 0
                                 ? flagged.items[points] - flagged.items[a] + flagged.items[b + 1]
                                 : (b >= a ? flagged.items[b + 1] - flagged.items[a] : 0);
        inGround.items[i] = over > 0 ? 1 : 0;
    }
    // A left-out hit lies on the stretch from the last pass at or before
    // its place (the last pass's stretch, round the end, before the first).
    // The passes on each segment: from firstAt[position] up to
    // firstAt[position + 1] (reusing the flag counts' room).
    int32_t* firstAt = flagged.items;
    for (int32_t k = 0, i = 0; k <= points; ++k) {
        while (i < passes.count && x[i].segA < k)
            ++i;
        firstAt[k] = i;
    }
    for (const GroundCut::Place& place : cut.places) {
        const int32_t segment = place.position;
        if (segment < 0 || segment >= points)
            return GEO_BAD_ARG;
        const Pass* from = x + firstAt[segment];
        const Pass* to = x + firstAt[segment + 1];
        double t = place.t;
        if (from != to && std::isnan(t)) {
            // Only a pass on the same segment makes the parameter matter: it
            // is then worked out as the arc intersections work it out.
            if (segment + 4 >= points || path->codes[segment + 1] != GEO_CODE_ARC_MID)
                return GEO_BAD_ARG;
            const GeoPathPoint* arc = path->points + segment;
            geoArcParamOfAngle(arc[3].x, arc[3].y, std::atan2(place.point.y - arc[2].y, place.point.x - arc[2].x),
                               t);
            t = clampUnit(t);
        }
        const Pass* at = from == to ? from : std::upper_bound(from, to, t, [](double place, const Pass& q) {
            return place < q.tA;
        });
        inGround.items[at == x ? passes.count - 1 : (at - x) - 1] = 1;
    }
    return GEO_OK;
}

} // namespace

GeoStatus geoOffsetLoopsToRegions(GeoEdge* edge, int side, int open, GeoRegion*& out, double a0, double tol,
                                  int* coincident, GeoContourHits* hits, bool stopWhenCoincident,
                                  const GeoOffsetGround* ground)
{
    out = nullptr;
    if (coincident != nullptr)
        *coincident = 0;
    if (edge == nullptr || edge->path == nullptr)
        return GEO_EMPTY_RING;
    const GeoPath* path = edge->path;
    const bool grounded = ground != nullptr && !open && path->pointCount >= 2 && path->points != nullptr &&
                          path->codes != nullptr;
    GroundTest test(grounded ? *ground : GeoOffsetGround{});
    GroundCut cut;
    cut.ground = ground;
    cut.test = &test;
    PassArray passes;
    GeoStatus st =
        contourPasses(edge, 1e-7, passes, coincident, hits, HitsUse::refill, grounded ? &cut : nullptr,
                      stopWhenCoincident);
    if (geoFailed(st))
        return st;
    const bool anyDeep = cut.leftOut();
    // A caller that offsets the contour again when passes coincide has no
    // use for these loops.
    if (stopWhenCoincident && coincident != nullptr && *coincident)
        return GEO_OK;
    // A contour running through the ground without a crossing elsewhere
    // holds no loop of the offset.
    if (passes.count == 0)
        return anyDeep ? GEO_OK : wholeContour(edge, open, out);
    Scratch<uint8_t> inGround(anyDeep ? passes.count : 0);
    if (anyDeep)
        st = groundStretches(path, passes, cut, inGround);
    if (!geoFailed(st))
        st = markPassKinds(passes, edge->path, side);
    GeoRegion* chain = nullptr;
    GeoRegion* loops = nullptr;
    if (!geoFailed(st) && open)
        st = traceOpenChain(edge->path, passes, chain);
    if (!geoFailed(st))
        st = traceOffsetLoops(edge->path, open, passes, a0, tol, loops, anyDeep ? inGround.items : nullptr);
    if (geoFailed(st)) {
        geoFreeRegionList(chain);
        geoFreeRegionList(loops);
        return st;
    }
    geoRingSplice(loops, chain);
    out = loops;
    return GEO_OK;
}

// ---------------------------------------------------------------------------
// Fallback

namespace {

// Replaces the segment at `position` by the part before (keepFirst) or
// after the cut at t through x.
GeoStatus trimSegment(GeoPath* path, int32_t position, double t, const GeoPathPoint& x, bool keepFirst)
{
    if (position < 0 || position + 1 >= path->pointCount)
        return GEO_BAD_ARG;
    const GeoCode nc = path->codes[position + 1];
    if (nc == GEO_CODE_LINE_END) {
        path->points[keepFirst ? position + 1 : position] = x;
        return GEO_OK;
    }
    if (nc != GEO_CODE_ARC_MID || position + 4 >= path->pointCount)
        return GEO_BAD_CODE;
    GeoPathPoint half[5];
    const GeoStatus st = geoSplitArcAt(path->points + position, clampUnit(t), &x,
                                       keepFirst ? GEO_WANT_FIRST : GEO_WANT_SECOND, keepFirst ? half : nullptr,
                                       keepFirst ? nullptr : half);
    if (geoFailed(st))
        return st;
    for (int i = 0; i < 5; ++i)
        path->points[position + i] = half[i];
    return GEO_OK;
}

GeoStatus joinOnto(GeoPath*& whole, GeoPath* piece)
{
    if (piece == nullptr)
        return GEO_OK;
    if (whole == nullptr) {
        whole = piece;
        return GEO_OK;
    }
    GeoPath* joined = nullptr;
    const GeoStatus st = geoJoinPaths(whole, piece, &joined);
    geoFreePath(&piece);
    if (geoFailed(st))
        return st;
    geoFreePath(&whole);
    whole = joined;
    return GEO_OK;
}

GeoStatus appendStretch(const GeoPath* path, const GeoPlace& from, const GeoPlace& to, GeoPath*& whole)
{
    GeoPath* piece = nullptr;
    GeoStatus st = geoExtractPiece(path, from, to, 0, &piece);
    if (geoFailed(st))
        return st;
    return joinOnto(whole, piece);
}

} // namespace

GeoStatus geoRemoveReversedLoops(GeoEdge* ringEdge, int side, int open, GeoContourHits* hits)
{
    if (ringEdge == nullptr || ringEdge->path == nullptr)
        return GEO_EMPTY_RING;
    GeoPath* path = ringEdge->path;
    GeoCrossing* ring = nullptr;
    GeoStatus st = crossingPasses(ringEdge, 1e-8, ring, hits);
    if (geoFailed(st))
        return st;
    if (ring == nullptr)
        return GEO_NOTHING_TO_DO;

    // Loop classes: a record followed by its own partner encloses a loop
    // without other crossings on it.
    const int32_t p = path->pointCount;
    const int32_t n = static_cast<int32_t>(0.2 * p);
    const int32_t segments = path->segmentCount;
    int32_t lastStart = -1;
    geoLastSegmentStart(path, lastStart);
    const int32_t count = geoRingCount(ring);
    GeoCrossing* q = ring;
    for (int32_t i = 0; i < count; ++i, q = q->next) {
        const GeoCrossing* s = q->next;
        int16_t cls = 0;
        if (s == geoPartnerOf(q) && s != q) {
            const int32_t b = s->segmentA;
            const int32_t pos = q->segmentA;
            if (b < pos) {
                if (n >= b + p - pos)
                    cls = 1;
                else if (segments >= 4 && pos == lastStart && b == 0)
                    cls = 2;
            } else {
                int32_t after = -1;
                GeoCode nc = 0;
                const bool hasNext = !geoFailed(geoNextSegmentStart(path, pos, after, nc));
                if (b - pos <= n)
                    cls = 1;
                else if (segments > 3 && hasNext && after == b)
                    cls = 2;
            }
        }
        q->side = cls;
    }
    // Class 0 records go, and the others against the offset side stay. The
    // partners are not needed any more.
    GeoCrossing* kept = nullptr;
    while (ring != nullptr) {
        GeoCrossing* x = nullptr;
        geoRingPop(ring, x);
        bool keep = x->side != 0;
        if (keep) {
            double dot = 0.0;
            st = crossingTurn(path, x->segmentA, x->tA, x->segmentB, x->tB, side, dot);
            if (geoFailed(st)) {
                delete x;
                break;
            }
            keep = dot < 0.0;
        }
        if (keep)
            geoRingAppend(x, kept);
        else
            delete x;
    }
    if (geoFailed(st)) {
        geoRingFreeAll(ring);
        geoRingFreeAll(kept);
        return st;
    }
    q = kept;
    for (int32_t i = 0, c = geoRingCount(kept); i < c; ++i, q = q->next)
        q->link = 0;

    // Loops between two neighbouring segments: both are trimmed at the
    // crossing, unless another record lies on one of them.
    GeoCrossing* rest = nullptr;
    bool trimmed = false;
    const int32_t keptCount = geoRingCount(kept);
    GeoCrossing** items = geoAllocArray<GeoCrossing*>(keptCount > 0 ? keptCount : 1);
    if (items == nullptr) {
        geoRingFreeAll(kept);
        return GEO_NO_MEMORY;
    }
    q = kept;
    for (int32_t i = 0; i < keptCount; ++i, q = q->next)
        items[i] = q;
    for (int32_t i = 0; i < keptCount && !geoFailed(st); ++i) {
        GeoCrossing* x = items[i];
        const GeoCrossing* prev = items[(i + keptCount - 1) % keptCount];
        const GeoCrossing* next = items[(i + 1) % keptCount];
        if (x->side == 2 && !(keptCount > 1 && (prev->segmentB == x->segmentA || next->segmentA == x->segmentB))) {
            st = trimSegment(path, x->segmentA, x->tA, x->point, true);
            if (!geoFailed(st))
                st = trimSegment(path, x->segmentB, x->tB, x->point, false);
            x->link = 1; // trimmed
            trimmed = true;
        }
    }
    if (!geoFailed(st)) {
        for (int32_t i = 0; i < keptCount; ++i) {
            items[i]->next = items[i];
            items[i]->prev = items[i];
            if (items[i]->link == 1)
                delete items[i];
            else
                geoRingAppend(items[i], rest);
        }
        kept = nullptr;
    }
    geoFree(items);
    // The kept hits no longer describe a contour that is trimmed or rebuilt.
    if (hits != nullptr && (trimmed || geoFailed(st) || geoRingCount(rest) > 0))
        hits->clear();
    if (!geoFailed(st) && trimmed)
        st = geoUpdateSegmentBoxes(path);
    if (geoFailed(st)) {
        geoRingFreeAll(kept);
        geoRingFreeAll(rest);
        return st;
    }

    // Loops left: the contour is rebuilt from the stretches between them. A
    // single loop leaves the stretch from its end round to its start.
    if (geoRingCount(rest) == 1) {
        GeoPath* whole = nullptr;
        if (open) {
            int32_t last = 0;
            st = appendStretch(path, GeoPlace{0, 0.0, path->points[0]}, placeA(rest), whole);
            if (!geoFailed(st))
                st = geoLastSegmentStart(path, last);
            if (!geoFailed(st))
                st = appendStretch(path, placeB(rest), GeoPlace{last, 1.0, path->points[path->pointCount - 1]}, whole);
        } else {
            st = appendStretch(path, placeB(rest), placeA(rest), whole);
        }
        if (!geoFailed(st) && whole != nullptr) {
            geoFreePath(&ringEdge->path);
            ringEdge->path = whole;
            whole = nullptr;
        }
        geoFreePath(&whole);
    } else if (geoRingCount(rest) >= 2) {
        GeoPath* whole = nullptr;
        if (open)
            st = appendStretch(path, GeoPlace{0, 0.0, path->points[0]}, placeA(rest), whole);
        GeoCrossing* x = rest;
        const int32_t c = geoRingCount(rest);
        for (int32_t i = 0; i < c && !geoFailed(st); ++i, x = x->next) {
            const GeoCrossing* nx = x->next;
            const bool wrapsA = before(nx->segmentA, nx->tA, x->segmentB, x->tB);
            const bool wrapsB = before(nx->segmentB, nx->tB, x->segmentB, x->tB);
            if (!wrapsA) {
                st = appendStretch(path, placeB(x), placeA(nx), whole);
            } else if (wrapsB) {
                if (open) {
                    int32_t last = 0;
                    st = geoLastSegmentStart(path, last);
                    if (!geoFailed(st))
                        st = appendStretch(path, placeB(x),
                                           GeoPlace{last, 1.0, path->points[path->pointCount - 1]}, whole);
                } else {
                    st = appendStretch(path, placeB(x), placeA(nx), whole);
                }
            } else {
                st = appendStretch(path, placeB(x), placeB(nx), whole);
            }
        }
        if (!geoFailed(st) && whole != nullptr) {
            geoFreePath(&ringEdge->path);
            ringEdge->path = whole;
            whole = nullptr;
        }
        geoFreePath(&whole);
    }
    geoRingFreeAll(rest);
    return st;
}

GeoStatus geoRegionsFromSelfCrossings(GeoRegion* region, GeoRegion*& out, GeoContourHits* hits)
{
    out = nullptr;
    if (region == nullptr || region->edges == nullptr || region->edges->path == nullptr)
        return GEO_EMPTY_RING;
    GeoEdge* edge = region->edges;
    const GeoPath* path = edge->path;
    GeoCrossing* ring = nullptr;
    GeoStatus st = crossingPasses(edge, 1e-8, ring, hits);
    if (geoFailed(st))
        return st;
    if (ring == nullptr)
        return GEO_NOTHING_TO_DO;

    // Pieces from each pass to the next along the contour; each record keeps
    // the piece that ends at it (pieceA) and its partner's (pieceB).
    GeoPiece* pieces = nullptr;
    const int32_t count = geoRingCount(ring);
    GeoCrossing* x = ring;
    for (int32_t i = 0; i < count && !geoFailed(st); ++i, x = x->next) {
        GeoCrossing* y = x->next;
        GeoPath* stretch = nullptr;
        if (!geoSamePathPlace(placeA(x), placeA(y), kSamePlace, path))
            st = geoExtractPiece(path, placeA(x), placeA(y), 0, &stretch);
        if (geoFailed(st))
            break;
        GeoPiece* piece = new (std::nothrow) GeoPiece;
        if (piece == nullptr) {
            geoFreePath(&stretch);
            st = GEO_NO_MEMORY;
            break;
        }
        piece->path = stretch;
        geoRingAppend(piece, pieces);
        y->pieceA = piece;
    }
    if (!geoFailed(st)) {
        x = ring;
        for (int32_t i = 0; i < count; ++i, x = x->next)
            x->pieceB = geoPartnerOf(x)->pieceA;
        st = geoLinkPieces(ring);
    }
    // Chains: follow the links, switching to the other pass at every
    // crossing, until the chain comes back to its start.
    const int32_t pieceCount = geoRingCount(pieces);
    GeoPiece* startPiece = pieces;
    for (int32_t i = 0; i < pieceCount && !geoFailed(st); ++i, startPiece = startPiece->next) {
        if (startPiece->used || startPiece->path == nullptr)
            continue;
        const GeoPathPoint start = startPiece->path->points[0];
        GeoEdge* edges = nullptr;
        GeoPiece* l = startPiece;
        bool closed = false;
        for (int32_t steps = 0; steps <= pieceCount && l != nullptr && !l->used; ++steps) {
            l->used = 1;
            if (l->path != nullptr) {
                st = geoAppendPathEdge(l->path, edges);
                if (geoFailed(st)) {
                    l->used = 0;
                    break;
                }
                const GeoPath* lp = l->path;
                if (geoDistanceSqr(lp->points[lp->pointCount - 1], start) < 1e-9) {
                    closed = true;
                    break;
                }
            }
            l = l->otherLeaving;
        }
        if (geoFailed(st) || !closed) {
            geoFreeEdgeRing(edges);
            continue;
        }
        GeoPath* lastPath = edges->prev->path;
        lastPath->points[lastPath->pointCount - 1] = start;
        st = geoUpdateSegmentBoxes(lastPath);
        int orientation = 0;
        double area = 0.0;
        if (!geoFailed(st))
            st = geoSignedArea(edges, orientation, area);
        GeoRegion* loop = nullptr;
        if (!geoFailed(st))
            st = geoMergeEdgeRing(edges);
        if (!geoFailed(st))
            st = chainLoopSegments(edges->path);
        if (!geoFailed(st))
            st = geoCreateRegion(edges, nullptr, 0, &loop);
        if (geoFailed(st)) {
            geoFreeEdgeRing(edges);
            break;
        }
        loop->area = area;
        geoRegionBoxFromEdges(loop);
        geoRingAppend(loop, out);
    }
    geoFreePieceRing(pieces);
    geoRingFreeAll(ring);
    if (geoFailed(st))
        geoFreeRegionList(out);
    return st;
}
