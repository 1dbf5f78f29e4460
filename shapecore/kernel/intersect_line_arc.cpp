#include "shapecore/kernel/intersect_line_arc.h"

#include <algorithm>
#include <cmath>

#include "shapecore/kernel/math.h"
#include "shapecore/kernel/nearest.h"

namespace {

// Indices of an arc's five entries.
constexpr int kArcStart = 0;
constexpr int kArcCentre = 2;
constexpr int kArcAngles = 3;
constexpr int kArcEnd = 4;

inline double startAngleOf(const GeoPathPoint* arc) { return arc[kArcAngles].x; }
inline double sweepOf(const GeoPathPoint* arc) { return arc[kArcAngles].y; }

inline double dist2(const GeoPathPoint& a, const GeoPathPoint& b)
{
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    return dx * dx + dy * dy;
}

inline double cross(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

// Brings an angle of any size into [-2pi, 4pi), where one reduction step
// below suffices; angles already there are left exactly as they are.
inline double intoReach(double a)
{
    if (a < -GEO_2PI || a >= 2.0 * GEO_2PI) {
        a = std::fmod(a, GEO_2PI);
        if (a < 0.0)
            a += GEO_2PI;
    }
    return a;
}

// An angle reduced: 2pi added once when negative, then geoReduceAngle.
inline double reduced(double a)
{
    a = intoReach(a);
    if (a < 0.0)
        a += GEO_2PI;
    return geoReduceAngle(a);
}

// An angle difference wrapped toward (-pi, pi], then geoReduceAngle.
inline double wrapped(double d)
{
    if (std::fabs(d) > GEO_PI)
        d = d >= 0.0 ? d - GEO_2PI : d + GEO_2PI;
    return geoReduceAngle(d);
}

// The reduced direction opposite to the arc's midpoint direction.
inline double oppositeOf(double mid)
{
    const double o = geoReduceAngle(intoReach(mid) + GEO_PI);
    return o < 0.0 ? o + GEO_2PI : o;
}

// geoSortTagged on three records: at each position the first smallest
// remaining key is swapped in.
inline void sortThree(GeoTaggedKey (&r)[3])
{
    for (int i = 0; i < 2; ++i) {
        int best = i;
        for (int j = i + 1; j < 3; ++j) {
            if (r[j].key < r[best].key)
                best = j;
        }
        if (best != i)
            std::swap(r[i], r[best]);
    }
}

// Where the reduced direction a lies relative to the arc with reduced start
// s, reduced end e and reduced opposite of the midpoint o.
inline int sideOfReduced(double s, double e, double a, double o)
{
    // Offsets of the direction from the end (tag 3), from the opposite of
    // the midpoint (tag 2) and from the start (tag 1), in that order so that
    // equal offsets sort end first.
    GeoTaggedKey offsets[3] = {{wrapped(a - e), 3}, {wrapped(a - o), 2}, {wrapped(a - s), 1}};
    sortThree(offsets);
    // The direction lies between its nearest mark behind it (smallest
    // positive offset) and its nearest mark ahead (largest negative one).
    // When all three offsets share a sign, one gap between the marks is
    // wider than pi (an arc sweeping more than a half circle) and the
    // direction lies in it: its neighbours are then the smallest and the
    // largest offset.
    if (offsets[0].key > 0.0 || offsets[2].key < 0.0)
        return offsets[0].tag + offsets[2].tag;
    if (offsets[1].key > 0.0 && offsets[2].key > 0.0)
        return offsets[0].tag + offsets[1].tag;
    return offsets[1].tag + offsets[2].tag;
}

// Direction from the centre c to the point p.
inline double directionFrom(const GeoPathPoint& c, const GeoPathPoint& p) { return std::atan2(p.y - c.y, p.x - c.x); }

inline double clampUnit(double s) { return s < 0.0 ? 0.0 : (s > 1.0 ? 1.0 : s); }

// An arc's frame from its start angle and sweep.
inline GeoArcFrame frameOf(double startAngle, double signedSweep)
{
    GeoArcFrame f;
    f.start = startAngle;
    f.sweep = signedSweep;
    f.s = reduced(startAngle);
    f.e = reduced(startAngle + signedSweep);
    f.o = oppositeOf(startAngle + signedSweep / 2.0);
    return f;
}

inline GeoArcFrame frameOf(const GeoPathPoint* arc) { return frameOf(startAngleOf(arc), sweepOf(arc)); }

// Whether a sweep is a whole turn (within the slack of geoReduceAngle): the
// arc's start and end are one point, and every direction lies on it.
inline bool isFullTurn(double signedSweep) { return std::fabs(signedSweep) + 1e-13 >= GEO_2PI; }

// geoArcParamOfAngle on a frame.
inline double paramOnFrame(const GeoArcFrame& f, double direction)
{
    const double a = reduced(direction);
    if (isFullTurn(f.sweep)) {
        // The start, the end and the opposite of the midpoint are one
        // direction, which leaves the side test below nothing to go by: the
        // parameter is the angle turned from the start in the sweep's sense
        // (the start itself 0, not a whole turn before or after it).
        const double turned = reduced(f.sweep > 0.0 ? a - f.s : f.s - a);
        return clampUnit(turned / std::fabs(f.sweep));
    }
    const int side = sideOfReduced(f.s, f.e, a, f.o);
    double d = side == GEO_ARC_BEFORE_START ? f.s - a : a - f.s;
    if (f.sweep > 0.0) {
        if (d < 0.0)
            d += GEO_2PI;
    } else if (d > 0.0) {
        d -= GEO_2PI;
    }
    if (f.sweep == 0.0) {
        // A point-like arc: only its own direction lies on it.
        return side == GEO_ARC_BEFORE_START ? -1.0 : (d == 0.0 ? 0.0 : 2.0);
    }
    return side == GEO_ARC_BEFORE_START ? -d / f.sweep : d / f.sweep;
}

// Parameter of the direction on the arc's own start angle and sweep.
inline double arcParam(const GeoPathPoint* arc, double direction) { return paramOnFrame(frameOf(arc), direction); }

} // namespace

GeoArcFrame geoArcFrameOf(const GeoPathPoint* arc) { return frameOf(arc); }

GeoStatus geoArcSideOfAngle(double start, double mid, double end, double direction, int& side)
{
    side = sideOfReduced(reduced(start), reduced(end), reduced(direction), oppositeOf(mid));
    return GEO_OK;
}

GeoStatus geoArcParamOfAngle(double start, double sweep, double direction, double& t)
{
    t = paramOnFrame(frameOf(start, sweep), direction);
    return GEO_OK;
}

namespace {

// The meeting points of the infinite line through p0 and p1 with the arc's
// full circle, in ascending line parameter (a tangent gives two equal
// points); 0 when they do not meet or the line or radius is too short.
inline int32_t lineCircleMeetings(const GeoPathPoint& p0, const GeoPathPoint& p1, const GeoPathPoint* arc,
                                  GeoPathPoint* points, double* tLine)
{
    const GeoPathPoint& c = arc[kArcCentre];
    const double dx = p1.x - p0.x;
    const double dy = p1.y - p0.y;
    const double d = dx * dx + dy * dy;
    const double r2 = dist2(arc[kArcStart], c);
    if (!(d >= 1e-13) || !(r2 >= 1e-13))
        return 0;
    const double ox = p0.x - c.x;
    const double oy = p0.y - c.y;
    const double b = ox * dx + oy * dy;
    const double disc = b * b - d * (ox * ox + oy * oy - r2);
    if (!(disc >= 0.0))
        return 0;
    const double v = disc > 0.0 ? std::sqrt(disc) : 0.0;
    tLine[0] = (-b - v) / d;
    tLine[1] = (v - b) / d;
    for (int i = 0; i < 2; ++i)
        points[i] = GeoPathPoint{p0.y + tLine[i] * dy, p0.x + tLine[i] * dx};
    return 2;
}

// How the circles of arcs f and g meet: the radii, the distance of the
// centres and, when they cross at two points (equal when they touch), those
// points in the order of geoCircleMeetingPoints.
enum class CircleMeeting { None, SameCircle, Points };

inline CircleMeeting circlesMeet(const GeoPathPoint* f, const GeoPathPoint* g, GeoPathPoint (&meeting)[2])
{
    const GeoPathPoint& cf = f[kArcCentre];
    const GeoPathPoint& cg = g[kArcCentre];
    const double r1 = geoSafeSqrt(dist2(f[kArcStart], cf));
    const double r2 = geoSafeSqrt(dist2(g[kArcStart], cg));
    const double d2 = dist2(cf, cg);
    const double d = geoSafeSqrt(d2);
    if (r1 + r2 < d || std::fabs(r1 - r2) > d || r1 < 1e-8 || r2 < 1e-8)
        return CircleMeeting::None;
    if (d < 1e-8)
        return std::fabs(r1 - r2) < 1e-8 ? CircleMeeting::SameCircle : CircleMeeting::None;
    geoCircleMeetingPoints(cf, r1, cg, r2, d, meeting);
    return CircleMeeting::Points;
}

inline bool inUnit(double t) { return t >= 0.0 && t <= 1.0; }

// Meeting points this close to an end of a line or an arc are taken at that
// end. Rounding puts the meeting point of a contour passing through a joint
// of another a hair before or beyond the end of either segment there, and
// when both segments at the joint drop it so, the contours seem not to meet.
// Far below every distance the kernel tells points apart by, far above the
// rounding of the meeting points.
constexpr double kEndSlack = 1e-9;

// The parameter t (0 start, 1 end) of a meeting point h that the tests of
// the segment refused: when h lies at the end point `from` or `to` within
// the slack, t itself when it lies in 0..1 (refused by another test) and
// otherwise the nearer end's parameter; true then.
inline bool takenAtEnd(const GeoPathPoint& h, const GeoPathPoint& from, const GeoPathPoint& to, double& t)
{
    constexpr double slack2 = kEndSlack * kEndSlack;
    const bool atFrom = dist2(h, from) <= slack2;
    const bool atTo = dist2(h, to) <= slack2;
    if (!atFrom && !atTo)
        return false;
    if (!inUnit(t))
        t = atFrom && (!atTo || t < 0.5) ? 0.0 : 1.0;
    return true;
}

} // namespace

GeoStatus geoLineCircleIntersect(const GeoPathPoint& p0, const GeoPathPoint& p1, const GeoPathPoint* arc, int& flag,
                                 int32_t& count, GeoPathPoint* points, double* tLine, double* tArc)
{
    flag = 0;
    count = 0;
    if (arc == nullptr || points == nullptr || tLine == nullptr || tArc == nullptr)
        return GEO_BAD_ARG;
    count = lineCircleMeetings(p0, p1, arc, points, tLine);
    if (count == 0)
        return GEO_OK;
    flag = 1;
    const GeoPathPoint& c = arc[kArcCentre];
    const GeoArcFrame frame = frameOf(arc);
    for (int i = 0; i < 2; ++i)
        tArc[i] = paramOnFrame(frame, directionFrom(c, points[i]));
    return GEO_OK;
}

GeoStatus geoLineArcIntersect(const GeoPathPoint& p0, const GeoPathPoint& p1, const GeoPathPoint* arc,
                              int32_t& count, int& flag, GeoPathPoint* points, double* tLine, double* tArc)
{
    return geoLineArcIntersectAt(p0, p1, arc, 3, count, flag, points, tLine, tArc, nullptr);
}

GeoStatus geoLineArcIntersectAt(const GeoPathPoint& p0, const GeoPathPoint& p1, const GeoPathPoint* arc,
                                unsigned candidates, int32_t& count, int& flag, GeoPathPoint* points, double* tLine,
                                double* tArc, const GeoArcFrame* given)
{
    count = 0;
    flag = 0;
    if (arc == nullptr || points == nullptr || tLine == nullptr || tArc == nullptr)
        return GEO_BAD_ARG;
    GeoPathPoint cp[2];
    double cl[2];
    const int32_t meetings = lineCircleMeetings(p0, p1, arc, cp, cl);
    const double g = std::fabs(sweepOf(arc));
    const GeoPathPoint& c = arc[kArcCentre];
    const GeoPathPoint& s = arc[kArcStart];
    const GeoPathPoint& e = arc[kArcEnd];
    const GeoArcFrame frame = given != nullptr ? *given : frameOf(arc);
    for (int32_t i = 0; i < meetings; ++i) {
        double tl = cl[i];
        const GeoPathPoint& h = cp[i];
        // The angle along the arc is worked out only for a candidate asked
        // for within the line's stretch.
        if (!(candidates & (1u << i)) || (!inUnit(tl) && !takenAtEnd(h, p0, p1, tl)))
            continue;
        double ta = paramOnFrame(frame, directionFrom(c, h));
        bool onArc = ta >= -0.01 && ta <= 1.01;
        if (onArc && !(ta >= 0.01 && ta <= 0.99) && !isFullTurn(sweepOf(arc))) {
            // Near an end: the hit must lie on the arc itself, which the
            // angle of the chord from its start to its end decides. A whole
            // turn has no chord (its start is its end) and no points off it.
            onArc = inUnit(ta);
            const double dot = (s.x - h.x) * (e.x - h.x) + (s.y - h.y) * (e.y - h.y);
            if (onArc && !(std::fabs(g - GEO_PI) < 0.087)) {
                if (g < GEO_PI && !(dot <= 0.0))
                    onArc = false;
                if (g > GEO_PI && !(dot >= 0.0))
                    onArc = false;
            }
        }
        if (!onArc && !takenAtEnd(h, s, e, ta))
            continue;
        points[count] = cp[i];
        tLine[count] = tl;
        tArc[count] = ta;
        ++count;
        flag = 1;
    }
    return GEO_OK;
}

GeoStatus geoCircleCircleIntersect(const GeoPathPoint* f, const GeoPathPoint* g, GeoHitKind& kind, int32_t& count,
                                   GeoPathPoint* points, double* tF, double* tG)
{
    kind = GEO_HIT_NONE;
    count = 0;
    if (f == nullptr || g == nullptr || points == nullptr || tF == nullptr || tG == nullptr)
        return GEO_BAD_ARG;
    GeoPathPoint meeting[2];
    const CircleMeeting how = circlesMeet(f, g, meeting);
    if (how == CircleMeeting::SameCircle)
        return geoSameCircleArcs(f, g, kind, count, points, tF, tG);
    if (how == CircleMeeting::None)
        return GEO_OK;
    kind = GEO_HIT_POINTS;
    count = 2;
    points[0] = meeting[0];
    points[1] = meeting[1];
    const GeoArcFrame frameF = frameOf(f), frameG = frameOf(g);
    for (int i = 0; i < 2; ++i) {
        tF[i] = paramOnFrame(frameF, directionFrom(f[kArcCentre], points[i]));
        tG[i] = paramOnFrame(frameG, directionFrom(g[kArcCentre], points[i]));
    }
    return GEO_OK;
}

GeoStatus geoSameCircleArcs(const GeoPathPoint* f, const GeoPathPoint* g, GeoHitKind& kind, int32_t& count,
                            GeoPathPoint* points, double* tF, double* tG)
{
    kind = GEO_HIT_NONE;
    count = 0;
    if (f == nullptr || g == nullptr || points == nullptr || tF == nullptr || tG == nullptr)
        return GEO_BAD_ARG;
    const double fs = startAngleOf(f), fw = sweepOf(f);
    const double gs = startAngleOf(g), gw = sweepOf(g);
    double t1 = 0.0, t2 = 0.0, t3 = 0.0, t4 = 0.0;
    geoArcParamOfAngle(fs, fw, gs, t1);      // g's start on f
    geoArcParamOfAngle(fs, fw, gs + gw, t2); // g's end on f
    geoArcParamOfAngle(gs, gw, fs, t3);      // f's start on g
    geoArcParamOfAngle(gs, gw, fs + fw, t4); // f's end on g
    auto inside = [](double t) { return t >= 0.0 && t <= 1.0; };
    const bool b1 = inside(t1), b2 = inside(t2), b3 = inside(t3), b4 = inside(t4);

    auto put = [&](const GeoPathPoint& p, double onF, double onG) {
        points[count] = p;
        tF[count] = onF;
        tG[count] = onG;
        ++count;
    };
    if (b1 && b2 && b3 && b4) {
        kind = GEO_HIT_COINCIDENT;
        put(f[kArcStart], 0.0, t3 > 0.5 ? 1.0 : 0.0);
        put(f[kArcEnd], 1.0, t4 > 0.5 ? 1.0 : 0.0);
        return GEO_OK;
    }
    if (!b1 && !b2 && !b3 && !b4) {
        kind = GEO_HIT_SAME_CIRCLE;
        return GEO_OK;
    }
    kind = GEO_HIT_OVERLAP;
    if (b3)
        put(f[kArcStart], 0.0, t3);
    if (b4)
        put(f[kArcEnd], 1.0, t4);
    if (count < 2 && b1)
        put(g[kArcStart], t1, 0.0);
    if (count < 2 && b2)
        put(g[kArcEnd], t2, 1.0);
    return GEO_OK;
}

GeoStatus geoArcArcIntersect(const GeoPathPoint* a, const GeoPathPoint* b, int32_t& count, GeoHitKind& kind,
                             GeoPathPoint* points, double* tA, double* tB)
{
    return geoArcArcIntersectAt(a, b, 3, count, kind, points, tA, tB);
}

GeoStatus geoArcArcIntersectAt(const GeoPathPoint* a, const GeoPathPoint* b, unsigned candidates, int32_t& count,
                               GeoHitKind& kind, GeoPathPoint* points, double* tA, double* tB)
{
    count = 0;
    kind = GEO_HIT_NONE;
    if (a == nullptr || b == nullptr || points == nullptr || tA == nullptr || tB == nullptr)
        return GEO_BAD_ARG;
    // b's circle is taken first, as geoCircleCircleIntersect(b, a).
    GeoPathPoint meeting[2];
    const CircleMeeting how = circlesMeet(b, a, meeting);
    if (how == CircleMeeting::None)
        return GEO_OK;
    if (how == CircleMeeting::SameCircle) {
        GeoHitKind circleKind = GEO_HIT_NONE;
        int32_t n = 0;
        GeoPathPoint cp[2];
        double onB[2], onA[2];
        const GeoStatus status = geoSameCircleArcs(b, a, circleKind, n, cp, onB, onA);
        if (geoFailed(status) || circleKind == GEO_HIT_SAME_CIRCLE)
            return status;
        for (int32_t i = 0; i < n; ++i) {
            if (!(inUnit(onA[i]) && inUnit(onB[i])))
                continue;
            points[count] = cp[i];
            tA[count] = onA[i];
            tB[count] = onB[i];
            ++count;
            kind = circleKind;
        }
        return status;
    }
    return geoArcArcIntersectMeeting(a, b, meeting, candidates, count, kind, points, tA, tB);
}

GeoStatus geoArcArcIntersectMeeting(const GeoPathPoint* a, const GeoPathPoint* b, const GeoPathPoint (&meeting)[2],
                                    unsigned candidates, int32_t& count, GeoHitKind& kind, GeoPathPoint* points,
                                    double* tA, double* tB, const GeoArcFrame* frameA, const GeoArcFrame* frameB)
{
    count = 0;
    kind = GEO_HIT_NONE;
    if (a == nullptr || b == nullptr || points == nullptr || tA == nullptr || tB == nullptr)
        return GEO_BAD_ARG;
    // Each meeting point's angle on b is worked out only when it lies on a;
    // each arc's frame only once.
    const GeoArcFrame onFrameA = frameA != nullptr ? *frameA : frameOf(a);
    for (int i = 0; i < 2; ++i) {
        if (!(candidates & (1u << i)))
            continue;
        const GeoPathPoint& p = meeting[i];
        double onA = paramOnFrame(onFrameA, directionFrom(a[kArcCentre], p));
        if (!inUnit(onA) && !takenAtEnd(p, a[kArcStart], a[kArcEnd], onA))
            continue;
        const double towardsB = directionFrom(b[kArcCentre], p);
        double onB = frameB != nullptr ? paramOnFrame(*frameB, towardsB) : arcParam(b, towardsB);
        if (!inUnit(onB) && !takenAtEnd(p, b[kArcStart], b[kArcEnd], onB))
            continue;
        points[count] = p;
        tA[count] = onA;
        tB[count] = onB;
        ++count;
        kind = GEO_HIT_POINTS;
    }
    return GEO_OK;
}

GeoStatus geoSegmentSegmentIntersect(const GeoXY& a0, const GeoXY& a1, const GeoXY& b0, const GeoXY& b1, double tA0,
                                     double tA1, double tB0, double tB1, double tol, GeoHitKind& kind,
                                     int32_t& count, GeoXY* points, double* tA, double* tB)
{
    kind = GEO_HIT_NONE;
    count = 0;
    if (points == nullptr || tA == nullptr || tB == nullptr)
        return GEO_BAD_ARG;
    auto mapA = [&](double s) { return tA0 + s * (tA1 - tA0); };
    auto mapB = [&](double s) { return tB0 + s * (tB1 - tB0); };
    auto put = [&](const GeoXY& p, double sA, double sB) {
        points[count] = p;
        tA[count] = mapA(sA);
        tB[count] = mapB(sB);
        ++count;
    };

    // 1. Boxes apart by more than tol: nothing.
    if (std::min(a0.x, a1.x) > std::max(b0.x, b1.x) + tol || std::min(b0.x, b1.x) > std::max(a0.x, a1.x) + tol ||
        std::min(a0.y, a1.y) > std::max(b0.y, b1.y) + tol || std::min(b0.y, b1.y) > std::max(a0.y, a1.y) + tol)
        return GEO_OK;

    // 2. Sizes.
    const double la = std::fabs(a1.x - a0.x) + std::fabs(a1.y - a0.y);
    const double lb = std::fabs(b1.x - b0.x) + std::fabs(b1.y - b0.y);
    const GeoPathPoint pa0{a0.y, a0.x}, pa1{a1.y, a1.x}, pb0{b0.y, b0.x}, pb1{b1.y, b1.x};

    // 3. A is a point.
    if (la <= tol) {
        if (lb <= tol) {
            const double dx = a0.x - b0.x, dy = a0.y - b0.y;
            if (dx * dx + dy * dy <= tol * tol) {
                kind = GEO_HIT_POINTS;
                put(a0, 0.0, 0.0);
            }
            return GEO_OK;
        }
        double distance = 0.0, u = 0.0;
        geoNearestOnLine(pa0, pb0, pb1, nullptr, &distance, &u);
        if (distance > tol || !(u >= 0.0 && u <= 1.0))
            return GEO_OK;
        kind = GEO_HIT_POINTS;
        put(a0, 0.0, u);
        return GEO_OK;
    }
    // 4. B is a point.
    if (lb <= tol) {
        double distance = 0.0, u = 0.0;
        geoNearestOnLine(pb0, pa0, pa1, nullptr, &distance, &u);
        if (distance > tol || !(u >= 0.0 && u <= 1.0))
            return GEO_OK;
        kind = GEO_HIT_POINTS;
        put(b0, u, 0.0);
        return GEO_OK;
    }

    // 5. Two proper chords: both directions must be formable (their unit
    // vectors are only needed for the overlap test below).
    const double ax = a1.x - a0.x, ay = a1.y - a0.y;
    const double bx = b1.x - b0.x, by = b1.y - b0.y;
    if (!(ax * ax + ay * ay > 1e-13) || !(bx * bx + by * by > 1e-13))
        return GEO_DEGENERATE;
    const double m1 = 2.0 * tol * la;
    const double c0 = cross(ax, ay, b0.x - a0.x, b0.y - a0.y);
    const double c1 = cross(ax, ay, b1.x - a0.x, b1.y - a0.y);
    auto unitsAlmostParallel = [&] {
        GeoVector ua{ax, ay};
        GeoVector ub{bx, by};
        geoNormalize(ua);
        geoNormalize(ub);
        return std::fabs(cross(ua.x, ua.y, ub.x, ub.y)) <= m1;
    };

    if (std::fabs(c0) <= m1 && std::fabs(c1) <= m1 && unitsAlmostParallel()) {
        // 6. Overlap along the axis in which both chords extend more.
        const double minExtY = std::min(std::fabs(a1.y - a0.y), std::fabs(b1.y - b0.y));
        const double minExtX = std::min(std::fabs(a1.x - a0.x), std::fabs(b1.x - b0.x));
        const bool useY = minExtY > minExtX;
        auto along = [useY](const GeoXY& p) { return useY ? p.y : p.x; };
        GeoXY lower = a1, upper = a0;
        if (along(a0) < along(a1)) {
            lower = a0;
            upper = a1;
        }
        const GeoXY bEnds[2] = {b0, b1};
        for (int i = 0; i < 2; ++i) {
            const GeoXY& p = bEnds[i];
            const GeoXY& other = bEnds[1 - i];
            const bool lowest = along(p) <= along(other);
            const bool highest = along(p) >= along(other);
            if (lowest && along(p) >= along(lower))
                lower = p;
            else if (highest && along(p) <= along(upper))
                upper = p;
        }
        const double extA = along(a1) - along(a0);
        const double extB = along(b1) - along(b0);
        double sA[2], sB[2];
        const GeoXY hits[2] = {lower, upper};
        for (int i = 0; i < 2; ++i) {
            sA[i] = std::fabs(extA) < 1e-8 ? static_cast<double>(i) : clampUnit((along(hits[i]) - along(a0)) / extA);
            sB[i] = std::fabs(extB) < 1e-8 ? static_cast<double>(i) : clampUnit((along(hits[i]) - along(b0)) / extB);
        }
        kind = GEO_HIT_OVERLAP;
        const int first = mapA(sA[0]) > mapA(sA[1]) ? 1 : 0;
        put(hits[first], sA[first], sB[first]);
        put(hits[1 - first], sA[1 - first], sB[1 - first]);
        return GEO_OK;
    }

    // 7. Crossing.
    GeoXY p;
    double sA = 0.0, sB = 0.0;
    if (!geoChordsCross(a0, a1, b0, b1, tol, lb, c0, c1, m1, p, sA, sB))
        return GEO_OK;
    kind = GEO_HIT_POINTS;
    put(p, sA, sB);
    return GEO_OK;
}

GeoStatus geoNearestOnArc(const GeoPathPoint& p, const GeoPathPoint& centre, double radius, double start,
                          double sweep, const GeoPathPoint& startPoint, const GeoPathPoint& endPoint, double& t,
                          double& distance, GeoPathPoint& point)
{
    if (dist2(p, centre) <= 1e-13) {
        t = 0.0;
        distance = radius;
        point = startPoint;
        return GEO_OK;
    }
    const double a = directionFrom(centre, p);
    int side = GEO_ARC_ON;
    geoArcSideOfAngle(start, start + sweep / 2.0, start + sweep, a, side);
    if (side == GEO_ARC_BEFORE_START) {
        t = 0.0;
        distance = geoDistance(p, startPoint);
        point = startPoint;
        return GEO_OK;
    }
    if (side == GEO_ARC_AFTER_END) {
        t = 1.0;
        distance = geoDistance(p, endPoint);
        point = endPoint;
        return GEO_OK;
    }
    distance = std::fabs(radius - geoDistance(p, centre));
    point = GeoPathPoint{centre.y + radius * std::sin(a), centre.x + radius * std::cos(a)};
    double d = reduced(a) - reduced(start);
    if (sweep > 0.0) {
        if (d < 0.0)
            d += GEO_2PI;
    } else if (d > 0.0) {
        d -= GEO_2PI;
    }
    t = sweep != 0.0 ? d / sweep : 0.0;
    return GEO_OK;
}

namespace {

// The nearest point of the segment starting at `position`. Lines go to the
// clamped segment foot, arcs to geoNearestOnArc; anything else is refused.
GeoStatus nearestOnSegment(const GeoPathPoint& p, const GeoPath* path, int32_t position, double& t,
                           GeoPathPoint& point, double& distance)
{
    if (position < 0 || position + 1 >= path->pointCount)
        return GEO_BAD_ARG;
    const GeoCode next = path->codes[position + 1];
    const GeoPathPoint* seg = path->points + position;
    if (next == GEO_CODE_LINE_END) {
        double d2 = 0.0;
        geoNearestOnSegmentSq(d2, p, seg[0], seg[1], point, t);
        distance = geoSafeSqrt(d2);
        return GEO_OK;
    }
    if (next != GEO_CODE_ARC_MID)
        return GEO_BAD_CODE;
    if (position + 4 >= path->pointCount)
        return GEO_BAD_CODE;
    const double radius = geoDistance(seg[kArcStart], seg[kArcCentre]);
    return geoNearestOnArc(p, seg[kArcCentre], radius, startAngleOf(seg), sweepOf(seg), seg[kArcStart],
                           seg[kArcEnd], t, distance, point);
}

// Neighbouring segment starts by the step table: forwards by the code at the
// start and the code after it, backwards by the code at the start and the
// code before it.
GeoStatus stepForward(const GeoPath* path, int32_t position, int32_t& next)
{
    if (position < 0 || position + 1 >= path->pointCount)
        return GEO_BAD_CODE;
    const int16_t step = geoStep(path->codes[position], path->codes[position + 1]);
    if (step <= 0)
        return GEO_BAD_CODE;
    next = position + step;
    return GEO_OK;
}

GeoStatus stepBackward(const GeoPath* path, int32_t position, int32_t& previous)
{
    if (position < 1 || position >= path->pointCount)
        return GEO_BAD_CODE;
    const int16_t step = geoStep(path->codes[position], path->codes[position - 1]);
    if (step <= 0 || step > position)
        return GEO_BAD_CODE;
    previous = position - step;
    return GEO_OK;
}

} // namespace

GeoStatus geoNearestOnPath(const GeoPathPoint& p, const GeoPath* path, int32_t first, int32_t last, int32_t* hint,
                           int32_t& position, double& t, GeoPathPoint& point, double& distance)
{
    if (path == nullptr || path->points == nullptr || path->codes == nullptr || path->pointCount < 2)
        return GEO_BAD_ARG;
    if (first < 0 || last < first || last >= path->pointCount - 1)
        return GEO_BAD_ARG;

    if (hint == nullptr) {
        double best = 4e8;
        bool found = false;
        for (int32_t at = first; at <= last;) {
            double u = 0.0, d = 0.0;
            GeoPathPoint q;
            const GeoStatus status = nearestOnSegment(p, path, at, u, q, d);
            if (geoFailed(status))
                return status;
            if (!found || d < best) {
                best = d;
                position = at;
                t = u;
                point = q;
                distance = d;
                found = true;
            }
            int32_t next = 0;
            if (at == last)
                break;
            const GeoStatus stepStatus = stepForward(path, at, next);
            if (geoFailed(stepStatus))
                return stepStatus;
            at = next;
        }
        return GEO_OK;
    }

    int32_t at = *hint;
    if (at < first || at > last)
        return GEO_BAD_ARG;
    double u = 0.0, d = 0.0;
    GeoPathPoint q;
    GeoStatus status = nearestOnSegment(p, path, at, u, q, d);
    if (geoFailed(status))
        return status;
    if (!(u > 0.0001 && u < 0.9999)) {
        const bool backwards = u < 0.0001;
        for (;;) {
            if (backwards ? at <= first : at >= last)
                break;
            int32_t next = 0;
            status = backwards ? stepBackward(path, at, next) : stepForward(path, at, next);
            if (geoFailed(status))
                return status;
            if (backwards ? next < first : next > last)
                break;
            at = next;
            status = nearestOnSegment(p, path, at, u, q, d);
            if (geoFailed(status))
                return status;
            if (backwards ? !(u <= 0.0001) : !(u >= 0.9999))
                break;
        }
    }
    *hint = at;
    position = at;
    t = u;
    point = q;
    distance = d;
    return GEO_OK;
}
