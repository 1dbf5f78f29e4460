#include "shapecore/kernel/arc_convert.h"

#include <algorithm>
#include <cmath>

#include "shapecore/kernel/evaluate.h"
#include "shapecore/kernel/math.h"
#include "shapecore/kernel/memory_manager.h"
#include "shapecore/kernel/simplify.h"

namespace {

inline int32_t evenCount(int32_t n) { return n + (n & 1); }

inline double squaredLength(const GeoVector& v) { return v.x * v.x + v.y * v.y; }

inline bool finitePoint(const GeoPathPoint& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// Thresholds of the piece classification and of the arc fit.
constexpr double kCos20 = 0.93969262;
constexpr double kCos15 = 0.965925826;
constexpr double kCos10 = 0.984807753;
constexpr double kCos5 = 0.996194698;
constexpr double kMaxFitSweep = 2.827433388;   // 162 degrees
constexpr double kMaxTangentAngle = 0.087266462; // 5 degrees
constexpr int kFitSamples = 32;                  // grid steps of the check of a fitted arc along the piece

// Resizes a kernel array to `count` entries; a null array is allocated
// afresh. Null when the allocator cannot serve it (the old block stays).
template <class T>
T* resizeArray(T* array, int32_t count)
{
    return array == nullptr ? geoAllocArray<T>(count) : geoReallocArray<T>(array, count);
}

// Frees the four arrays of a path under construction and leaves it empty.
void emptyPath(GeoPath* path, int32_t& capacity, int32_t& boxCapacity)
{
    geoReleasePathArrays(path);
    capacity = 0;
    boxCapacity = 0;
}

// Makes room in the path for the appended points and boxes.
GeoStatus reserveAppend(GeoPath* path, int32_t& capacity, int32_t pointCount, int32_t segmentCount,
                        int32_t& boxCapacity)
{
    if (path == nullptr || pointCount < 0 || segmentCount < 0 || path->pointCount < 0 || path->segmentCount < 0)
        return GEO_BAD_ARG;
    const int64_t needPoints = static_cast<int64_t>(path->pointCount) + pointCount;
    const int64_t needBoxes = static_cast<int64_t>(path->segmentCount) + segmentCount;
    if (needPoints > INT32_MAX - 64 || needBoxes > INT32_MAX - 64)
        return GEO_BAD_ARG;
    // The arrays are resized one by one below.
    if (geoFailed(geoUnsharePathArrays(path))) {
        emptyPath(path, capacity, boxCapacity);
        return GEO_NO_MEMORY;
    }
    // Arrays that are missing hold nothing, whatever the caller believes.
    if (path->points == nullptr || path->codes == nullptr)
        capacity = 0;
    if (path->segmentMins == nullptr || path->segmentMaxes == nullptr)
        boxCapacity = 0;
    if (needPoints > capacity) {
        // The needed count + 40, and at least half as much again as before,
        // so that a path built from many small appends is not copied over
        // and over.
        const int64_t wanted = std::max<int64_t>(needPoints + 40, static_cast<int64_t>(capacity) + capacity / 2);
        const int32_t grown = evenCount(static_cast<int32_t>(std::min<int64_t>(wanted, INT32_MAX - 1)));
        GeoPathPoint* points = resizeArray(path->points, grown);
        if (points != nullptr)
            path->points = points;
        GeoCode* codes = points != nullptr ? resizeArray(path->codes, evenCount(grown)) : nullptr;
        if (codes != nullptr)
            path->codes = codes;
        if (points == nullptr || codes == nullptr) {
            emptyPath(path, capacity, boxCapacity);
            return GEO_NO_MEMORY;
        }
        capacity = grown;
    }
    if (needBoxes > boxCapacity) {
        const int64_t wanted = std::max<int64_t>(needBoxes + 10, static_cast<int64_t>(boxCapacity) + boxCapacity / 2);
        const int32_t grown = static_cast<int32_t>(std::min<int64_t>(wanted, INT32_MAX - 1));
        GeoPathPoint* mins = resizeArray(path->segmentMins, grown);
        if (mins != nullptr)
            path->segmentMins = mins;
        GeoPathPoint* maxes = mins != nullptr ? resizeArray(path->segmentMaxes, grown) : nullptr;
        if (maxes != nullptr)
            path->segmentMaxes = maxes;
        if (mins == nullptr || maxes == nullptr) {
            emptyPath(path, capacity, boxCapacity);
            return GEO_NO_MEMORY;
        }
        boxCapacity = grown;
    }
    return GEO_OK;
}

// One segment of a path's walk: its start position, the code after it and
// the number of points it advances (1 line, 3 Bezier, 4 arc). GEO_BAD_CODE
// for any other code, for a segment whose own codes are not the expected
// ones, or for one that runs past the last point.
GeoStatus lineBezierArcStep(const GeoPath* path, int32_t position, GeoCode& kind, int32_t& step)
{
    const int32_t last = path->pointCount - 1;
    kind = path->codes[position + 1];
    const GeoCode* c = path->codes + position + 1;
    switch (kind) {
    case GEO_CODE_LINE_END: step = 1; return GEO_OK;
    case GEO_CODE_BEZIER_CONTROL:
        if (position + 3 > last || c[1] != GEO_CODE_BEZIER_CONTROL || c[2] != GEO_CODE_BEZIER_END)
            return GEO_BAD_CODE;
        step = 3;
        return GEO_OK;
    case GEO_CODE_ARC_MID:
        if (position + 4 > last || c[1] != GEO_CODE_ARC_CENTRE || c[2] != GEO_CODE_ARC_ANGLES ||
            c[3] != GEO_CODE_ARC_END)
            return GEO_BAD_CODE;
        step = 4;
        return GEO_OK;
    default: return GEO_BAD_CODE;
    }
}

// Radial deviation of the cubic from the circle (centre, radius) at t.
inline double radialDeviation(const GeoBezierCoeffs& k, const GeoPathPoint& centre, double radius, double t)
{
    const double x = ((k.a.x * t + k.b.x) * t + k.c.x) * t + k.d.x - centre.x;
    const double y = ((k.a.y * t + k.b.y) * t + k.c.y) * t + k.d.y - centre.y;
    return std::fabs(std::sqrt(x * x + y * y) - radius);
}

// Whether the whole cubic keeps within the tolerance of the circle: the
// deviation on a grid of steps, then the largest deviation near each grid
// maximum, located by golden-section search between its neighbours.
bool arcFollowsPiece(const GeoBezierCoeffs& coeffs, const GeoPathPoint& centre, double radius, double tolerance)
{
    double dev[kFitSamples + 1];
    for (int k = 0; k <= kFitSamples; ++k) {
        dev[k] = radialDeviation(coeffs, centre, radius, static_cast<double>(k) / kFitSamples);
        if (!(dev[k] <= tolerance))
            return false;
    }
    constexpr double kGolden = 0.6180339887498949;
    for (int k = 1; k < kFitSamples; ++k) {
        if (dev[k] < dev[k - 1] || dev[k] < dev[k + 1] || dev[k] <= 0.5 * tolerance)
            continue;
        double a = static_cast<double>(k - 1) / kFitSamples;
        double b = static_cast<double>(k + 1) / kFitSamples;
        double x1 = b - kGolden * (b - a), x2 = a + kGolden * (b - a);
        double f1 = radialDeviation(coeffs, centre, radius, x1);
        double f2 = radialDeviation(coeffs, centre, radius, x2);
        for (int i = 0; i < 24; ++i) {
            if (!(f1 <= tolerance) || !(f2 <= tolerance))
                return false;
            if (f1 > f2) {
                b = x2;
                x2 = x1;
                f2 = f1;
                x1 = b - kGolden * (b - a);
                f1 = radialDeviation(coeffs, centre, radius, x1);
            } else {
                a = x1;
                x1 = x2;
                f1 = f2;
                x2 = a + kGolden * (b - a);
                f2 = radialDeviation(coeffs, centre, radius, x2);
            }
        }
        if (!(f1 <= tolerance) || !(f2 <= tolerance))
            return false;
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Circle through three points

GeoStatus geoCircleBy3Points(GeoPathPoint* centre, double* radius, double* startAngle, double* sweep,
                             double* arcLength, GeoStatus* status, const GeoPathPoint& a, const GeoPathPoint& b,
                             const GeoPathPoint& c)
{
    auto report = [status](GeoStatus outcome) {
        if (status != nullptr)
            *status = outcome;
        return GEO_OK;
    };
    GeoVector u1, u2;
    if (geoUnitVectorBetween(b, a, u1) != GEO_OK || geoUnitVectorBetween(b, c, u2) != GEO_OK)
        return report(GEO_DEGENERATE);
    const double acx = a.x - c.x, acy = a.y - c.y;
    if (!(acx * acx + acy * acy >= 1e-13))
        return report(GEO_DEGENERATE);
    // B between A and C on one line, or the three on one line anyway.
    if (std::fabs(geoAngleBetween(u2, u1)) > 3.140719989)
        return report(GEO_COLLINEAR);
    if (std::fabs(u1.x * u2.y - u1.y * u2.x) <= 1e-13)
        return report(GEO_COLLINEAR);

    // Circumcentre, computed relative to B: it satisfies 2 a.u = |a|^2 and
    // 2 c.u = |c|^2 for a = A - B, c = C - B.
    const double ax = a.x - b.x, ay = a.y - b.y;
    const double cx = c.x - b.x, cy = c.y - b.y;
    const double d = 2.0 * (ax * cy - ay * cx);
    const double la = ax * ax + ay * ay;
    const double lc = cx * cx + cy * cy;
    GeoPathPoint m;
    m.x = b.x + (cy * la - ay * lc) / d;
    m.y = b.y + (ax * lc - cx * la) / d;
    const double r = geoDistance(m, a);
    if (!(r >= 1e-8))
        return report(GEO_DEGENERATE);

    if (centre != nullptr)
        *centre = m;
    if (radius != nullptr)
        *radius = r;
    if (startAngle != nullptr || sweep != nullptr || arcLength != nullptr) {
        const double start = geoAngleTo2Pi(std::atan2(a.y - m.y, a.x - m.x));
        const double end = geoAngleTo2Pi(std::atan2(c.y - m.y, c.x - m.x));
        const double mid = geoAngleTo2Pi(std::atan2(b.y - m.y, b.x - m.x));
        double w = geoAngleTo2Pi(geoReduceAngle(end - start));
        const double offsetB = geoAngleTo2Pi(geoReduceAngle(mid - start));
        // B not on the counter-clockwise arc from A to C: the arc runs clockwise.
        if (w < offsetB)
            w -= GEO_2PI;
        if (startAngle != nullptr)
            *startAngle = start;
        if (sweep != nullptr)
            *sweep = w;
        if (arcLength != nullptr)
            *arcLength = std::fabs(w * r);
    }
    return report(GEO_OK);
}

// ---------------------------------------------------------------------------
// Arc to Beziers

GeoStatus geoArcToBeziers(int32_t& count, double radius, double cx, double cy, double startAngle, double sweep,
                          GeoXY* out, int32_t capacity)
{
    count = 0;
    if (out == nullptr || !std::isfinite(radius) || !std::isfinite(cx) || !std::isfinite(cy) ||
        !std::isfinite(startAngle) || !std::isfinite(sweep) || sweep < 0.0)
        return GEO_BAD_ARG;
    double w = sweep;
    if (w > 64.0 * GEO_2PI) {
        // Many turns: skip them at once (the stepping below would not end in
        // floating point), keeping the result the stepping gives.
        w = std::fmod(w, GEO_2PI);
        if (w <= 1e-8)
            w += GEO_2PI;
    }
    while (w - GEO_2PI > 1e-8)
        w -= GEO_2PI;

    // Pieces of at most a quarter turn; a remainder shorter than 1e-8 in
    // length adds none.
    double handle[5];
    int32_t pieces = 0;
    for (double rest = w; radius * rest > 1e-8 && pieces < 5; rest -= GEO_HALF_PI) {
        const double v = std::min(rest, GEO_HALF_PI);
        // A full quarter keeps the established constant; a shorter piece gets
        // the exact circular handle (scaling the constant with the sweep
        // would put it up to 0.4% of the radius off the arc).
        handle[pieces++] =
            v >= GEO_HALF_PI ? radius * GEO_ARC_HANDLE_FACTOR : radius * 4.0 / 3.0 * std::tan(v / 4.0);
    }
    if (pieces == 0)
        return GEO_OK;
    const int32_t needed = 3 * (pieces + 1);
    if (capacity < needed)
        return GEO_BAD_ARG;

    for (int32_t j = 0; j <= pieces; ++j) {
        const double angle = j < pieces ? startAngle + j * GEO_HALF_PI : startAngle + w;
        const double hIn = j > 0 ? handle[j - 1] : handle[0];
        const double hOut = j < pieces ? handle[j] : handle[pieces - 1];
        double cosA, sinA;
        geoSinCos(angle, cosA, sinA); // exactly (1, 0) near angle 0: no rotation
        // The triple (R, -hIn), (R, 0), (R, hOut) in the joint's own frame,
        // rotated about the centre by the joint's angle.
        const double local[3] = {-hIn, 0.0, hOut};
        for (int i = 0; i < 3; ++i) {
            out[3 * j + i].x = cx + radius * cosA - local[i] * sinA;
            out[3 * j + i].y = cy + radius * sinA + local[i] * cosA;
        }
    }
    count = needed;
    return GEO_OK;
}

void geoReverseXY(int32_t count, GeoXY* pairs)
{
    if (pairs == nullptr || count < 2)
        return;
    std::reverse(pairs, pairs + count);
}

// ---------------------------------------------------------------------------
// Work arrays and the piece stack

GeoStatus geoAllocArcWork(GeoArcWork& work)
{
    work = GeoArcWork{};
    work.points = geoAllocArray<GeoPathPoint>(GEO_ARC_WORK_POINTS);
    work.codes = geoAllocArray<GeoCode>(GEO_ARC_WORK_POINTS);
    work.segmentMins = geoAllocArray<GeoPathPoint>(GEO_ARC_WORK_BOXES);
    work.segmentMaxes = geoAllocArray<GeoPathPoint>(GEO_ARC_WORK_BOXES);
    if (work.points == nullptr || work.codes == nullptr || work.segmentMins == nullptr ||
        work.segmentMaxes == nullptr) {
        geoFreeArcWork(work);
        return GEO_NO_MEMORY;
    }
    work.capacity = GEO_ARC_WORK_POINTS;
    work.boxCapacity = GEO_ARC_WORK_BOXES;
    return GEO_OK;
}

void geoFreeArcWork(GeoArcWork& work)
{
    geoFree(work.points);
    geoFree(work.codes);
    geoFree(work.segmentMins);
    geoFree(work.segmentMaxes);
    work = GeoArcWork{};
}

GeoStatus geoGrowArcOutput(GeoArcWork& work)
{
    const int32_t capacity = std::max<int32_t>(work.capacity, 0);
    if (capacity > INT32_MAX - 2 * GEO_ARC_WORK_GROWTH)
        return GEO_NO_MEMORY;
    const int32_t grown = evenCount(capacity + GEO_ARC_WORK_GROWTH);
    GeoPathPoint* points = resizeArray(work.points, grown);
    if (points == nullptr)
        return GEO_NO_MEMORY;
    work.points = points;
    GeoCode* codes = resizeArray(work.codes, grown);
    if (codes == nullptr)
        return GEO_NO_MEMORY; // the points are larger than recorded: harmless
    work.codes = codes;
    work.capacity = grown;
    return GEO_OK;
}

GeoStatus geoPushPiece(GeoPieceStack& stack, const GeoPathPoint* ctrl)
{
    if (stack.count > GEO_PIECE_STACK_POINTS - 4)
        return GEO_PIECE_STACK_FULL;
    for (int i = 0; i < 4; ++i)
        stack.points[stack.count + i] = ctrl[i];
    stack.count += 4;
    return GEO_OK;
}

GeoStatus geoPopPiece(GeoPieceStack& stack, GeoPathPoint* ctrl)
{
    if (stack.count < 4)
        return GEO_BAD_ARG;
    stack.count -= 4;
    for (int i = 0; i < 4; ++i)
        ctrl[i] = stack.points[stack.count + i];
    return GEO_OK;
}

// ---------------------------------------------------------------------------
// Classification, arc fit and split parameter of a piece

int geoClassifyPiece(const GeoPathPoint* ctrl, double tolerance, int& sameSide)
{
    const GeoPathPoint& p0 = ctrl[0];
    const GeoPathPoint& p1 = ctrl[1];
    const GeoPathPoint& p2 = ctrl[2];
    const GeoPathPoint& p3 = ctrl[3];
    sameSide = 1;
    GeoVector s{p1.x - p0.x, p1.y - p0.y};
    if (squaredLength(s) < 1e-13)
        s = GeoVector{p2.x - p0.x, p2.y - p0.y};
    GeoVector e{p2.x - p3.x, p2.y - p3.y};
    if (squaredLength(e) < 1e-13)
        e = GeoVector{p1.x - p3.x, p1.y - p3.y};
    const GeoVector c{p3.x - p0.x, p3.y - p0.y};
    if (squaredLength(s) < 1e-13 || squaredLength(e) < 1e-13 || squaredLength(c) < 1e-13)
        return GEO_PIECE_LINE;

    const double lc = std::sqrt(squaredLength(c));
    const double ls = std::sqrt(squaredLength(s));
    const double le = std::sqrt(squaredLength(e));
    // Signed distances of the legs' tips from the chord line.
    const double d1 = (c.x * s.y - c.y * s.x) / lc;
    const double d2 = (c.x * e.y - c.y * e.x) / lc;
    double j = std::max(std::fabs(d1), std::fabs(d2));
    const double sc = s.x * c.x + s.y * c.y;
    const double ec = e.x * c.x + e.y * c.y;
    const double cosS = sc / (ls * lc);
    const double cosE = -ec / (le * lc);
    const bool same = d1 * d2 >= 0.0;
    sameSide = same ? 1 : 0;
    // The curve's largest distance from its chord is at most 3/4 (one side)
    // or 4/9 (opposite sides) of the legs' largest distance.
    j *= same ? 0.75 : 0.444444;

    const double h = tolerance;
    double limit;
    if (j < h / 4.0)
        limit = kCos20;
    else if (j < h / 2.0)
        limit = kCos15;
    else if (j < 3.0 * h / 4.0)
        limit = kCos10;
    else
        limit = kCos5;
    if (lc < 8.0 * h)
        limit = kCos20;

    if (!same)
        return (h >= j && cosS > limit && cosE > limit) ? GEO_PIECE_LINE : GEO_PIECE_SPLIT;
    if (h >= j)
        return (cosS > limit && cosE > limit) ? GEO_PIECE_LINE : GEO_PIECE_ARC;
    return (sc >= 0.0 && ec < 0.0) ? GEO_PIECE_ARC : GEO_PIECE_SPLIT;
}

GeoStatus geoFitArcToPiece(const GeoPathPoint* ctrl, double tolerance, double minRadius, GeoArcFit& fit)
{
    GeoBezierCoeffs coeffs;
    geoBezierCoefficients(ctrl, coeffs);
    GeoPathPoint mid;
    geoBezierEval(mid.x, mid.y, ctrl, &coeffs, 0.5, GEO_EVAL_POINT);

    GeoArcFit f;
    GeoStatus outcome = GEO_DEGENERATE;
    geoCircleBy3Points(&f.centre, &f.radius, &f.startAngle, &f.sweep, nullptr, &outcome, ctrl[0], mid, ctrl[3]);
    if (outcome != GEO_OK)
        return GEO_FIT_REJECTED;
    if (f.radius < minRadius) {
        geoDebugPrint("radius too small");
        return GEO_FIT_REJECTED;
    }
    if (!(std::fabs(f.sweep) <= kMaxFitSweep))
        return GEO_FIT_REJECTED;
    for (const double t : {0.25, 0.75}) {
        GeoPathPoint q;
        geoBezierEval(q.x, q.y, ctrl, &coeffs, t, GEO_EVAL_POINT);
        if (!(std::fabs(geoDistance(f.centre, q) - f.radius) <= tolerance))
            return GEO_FIT_REJECTED;
    }
    for (const double t : {0.0, 1.0}) {
        GeoVector curve, arc;
        if (geoBezierEval(curve.x, curve.y, ctrl, &coeffs, t, GEO_EVAL_TANGENT) != GEO_OK)
            return GEO_FIT_REJECTED;
        if (geoArcEval(GEO_EVAL_TANGENT, arc.x, arc.y, f.centre, f.radius, f.startAngle, f.sweep, t) != GEO_OK)
            return GEO_FIT_REJECTED;
        if (!(std::fabs(geoAngleBetween(curve, arc)) <= kMaxTangentAngle))
            return GEO_FIT_REJECTED;
    }
    // The two distance checks above leave room between them: a piece whose
    // parametrisation is uneven (a control point on or near an end) can pass
    // them and still leave the circle by several times the tolerance. The
    // deviation is therefore checked along the whole piece as well, so the
    // chain keeps to the tolerance it was asked for; a fit that fails is
    // split like any other rejected fit.
    if (!arcFollowsPiece(coeffs, f.centre, f.radius, tolerance))
        return GEO_FIT_REJECTED;
    double cosM, sinM;
    geoSinCos(f.startAngle + f.sweep / 2.0, cosM, sinM);
    f.mid.x = f.centre.x + f.radius * cosM;
    f.mid.y = f.centre.y + f.radius * sinM;
    fit = f;
    return GEO_OK;
}

double geoBezierSplitParameter(const GeoPathPoint* ctrl, int sameSide)
{
    double s = 0.5;
    if (sameSide != 0) {
        const double a = geoDistance(ctrl[0], ctrl[1]);
        const double b = geoDistance(ctrl[2], ctrl[3]);
        if (a + b > 0.001)
            s = b / (a + b);
    } else {
        int16_t kind = 0;
        double t = 0.0;
        geoLineLineIntersect(ctrl[0], ctrl[3], ctrl[1], ctrl[2], &kind, &t, nullptr, nullptr);
        if (kind == GEO_LINES_CROSS)
            s = t;
    }
    s = 0.6 * s + 0.175;
    if (s > 1.0)
        s = 0.9;
    if (s < 0.0)
        s = 0.1;
    return s;
}

// ---------------------------------------------------------------------------
// Boxes of a chain of lines and arcs

GeoStatus geoLineArcBoxes(const GeoPathPoint* points, const GeoCode* codes, int32_t pointCount,
                          GeoPathPoint* segmentMins, GeoPathPoint* segmentMaxes, int32_t boxCapacity,
                          int32_t& segmentCount)
{
    segmentCount = 0;
    if (pointCount <= 0)
        return GEO_OK;
    if (points == nullptr || codes == nullptr)
        return GEO_BAD_ARG;
    const int32_t last = pointCount - 1;
    int32_t k = 0;
    for (int32_t pos = 0; pos < last;) {
        const GeoCode* c = codes + pos + 1;
        int32_t step;
        if (c[0] == GEO_CODE_LINE_END) {
            step = 1;
        } else if (c[0] == GEO_CODE_ARC_MID && pos + 4 <= last && c[1] == GEO_CODE_ARC_CENTRE &&
                   c[2] == GEO_CODE_ARC_ANGLES && c[3] == GEO_CODE_ARC_END) {
            step = 4;
        } else {
            return GEO_BAD_CODE;
        }
        if (k >= boxCapacity || segmentMins == nullptr || segmentMaxes == nullptr)
            return GEO_BAD_ARG;
        const GeoPathPoint* p = points + pos;
        if (step == 1)
            geoBoxOfTwoPoints(p[0], p[1], segmentMaxes[k], segmentMins[k]);
        else
            geoArcBox(p[0], p[2], p[3], segmentMins[k], segmentMaxes[k]);
        ++k;
        pos += step;
    }
    segmentCount = k;
    return GEO_OK;
}

// ---------------------------------------------------------------------------
// Bezier to lines and arcs

GeoStatus geoCurveToArcs(int32_t& pointCount, int32_t& segmentCount, GeoArcWork& work, double tolerance,
                         double minRadius, const GeoPathPoint* ctrl)
{
    pointCount = 0;
    segmentCount = 0;
    if (ctrl == nullptr || !std::isfinite(tolerance) || tolerance < 0.0 || std::isnan(minRadius))
        return GEO_BAD_ARG;
    for (int i = 0; i < 4; ++i)
        if (!finitePoint(ctrl[i]))
            return GEO_BAD_ARG;
    if (work.points == nullptr || work.codes == nullptr)
        work.capacity = 0;
    if (work.segmentMins == nullptr || work.segmentMaxes == nullptr)
        work.boxCapacity = 0;

    // Output writer: grows the arrays when fewer than 5 entries are free;
    // when they cannot grow and an append no longer fits, it goes on
    // counting without storing, so the caller learns the size it needs.
    int32_t used = 0;
    int32_t segments = 0;
    bool storing = true;
    bool growFailed = false;
    auto ensure = [&](int32_t need) {
        if (!storing)
            return;
        if (!growFailed && work.capacity - used < 5 && geoGrowArcOutput(work) != GEO_OK)
            growFailed = true;
        if (work.capacity - used < need)
            storing = false;
    };
    auto put = [&](const GeoPathPoint& p, GeoCode code) {
        if (storing) {
            work.points[used] = p;
            work.codes[used] = code;
        }
        ++used;
    };

    ensure(1);
    put(ctrl[0], GEO_CODE_START);
    GeoPieceStack stack;
    geoPushPiece(stack, ctrl);
    GeoPathPoint piece[4];
    while (geoPopPiece(stack, piece) == GEO_OK) {
        int sameSide = 1;
        const int outcome = geoClassifyPiece(piece, tolerance, sameSide);
        if (outcome == GEO_PIECE_LINE) {
            ensure(1);
            put(piece[3], GEO_CODE_LINE_END);
            ++segments;
            continue;
        }
        if (outcome == GEO_PIECE_ARC) {
            GeoArcFit fit;
            if (geoFitArcToPiece(piece, tolerance, minRadius, fit) == GEO_OK) {
                GeoPathPoint angles;
                angles.x = fit.startAngle;
                angles.y = fit.sweep;
                ensure(4);
                put(fit.mid, GEO_CODE_ARC_MID);
                put(fit.centre, GEO_CODE_ARC_CENTRE);
                put(angles, GEO_CODE_ARC_ANGLES);
                put(piece[3], GEO_CODE_ARC_END);
                ++segments;
                continue;
            }
        }
        // Split; the left half goes on top so the output runs from P0 to P3.
        const double s = geoBezierSplitParameter(piece, sameSide);
        GeoPathPoint cut, l1, l2, r1, r2;
        geoBezierSplit(piece, s, cut, l1, l2, r1, r2);
        const GeoPathPoint left[4] = {piece[0], l1, l2, cut};
        const GeoPathPoint right[4] = {cut, r1, r2, piece[3]};
        if (geoPushPiece(stack, right) != GEO_OK || geoPushPiece(stack, left) != GEO_OK)
            return GEO_PIECE_STACK_FULL;
    }

    if (storing && work.boxCapacity < segments) {
        GeoPathPoint* mins = resizeArray(work.segmentMins, segments);
        if (mins != nullptr)
            work.segmentMins = mins;
        GeoPathPoint* maxes = mins != nullptr ? resizeArray(work.segmentMaxes, segments) : nullptr;
        if (maxes != nullptr)
            work.segmentMaxes = maxes;
        if (mins != nullptr && maxes != nullptr)
            work.boxCapacity = segments;
        else
            storing = false;
    }
    if (!storing) {
        pointCount = used;
        segmentCount = segments;
        return GEO_NO_MEMORY;
    }
    int32_t boxed = 0;
    const GeoStatus st =
        geoLineArcBoxes(work.points, work.codes, used, work.segmentMins, work.segmentMaxes, work.boxCapacity, boxed);
    if (geoFailed(st))
        return st;
    pointCount = used;
    segmentCount = segments;
    return GEO_OK;
}

// ---------------------------------------------------------------------------
// Curves of a path to arcs

GeoStatus geoPathCurvesToArcs(GeoPath** path, double tolerance)
{
    if (path == nullptr || *path == nullptr)
        return GEO_BAD_ARG;
    const GeoPath* old = *path;
    if (old->pointCount < 2 || old->points == nullptr || old->codes == nullptr || old->segmentCount < 1 ||
        old->segmentMins == nullptr || old->segmentMaxes == nullptr)
        return GEO_BAD_ARG;
    if (!std::isfinite(tolerance) || tolerance < 0.0)
        return GEO_BAD_ARG;
    if (old->codes[0] != GEO_CODE_START)
        return GEO_BAD_CODE;

    // Check the codes before anything is made, and that every segment has
    // its box to copy.
    const int32_t last = old->pointCount - 1;
    int32_t walked = 0;
    bool curves = false;
    for (int32_t pos = 0; pos < last; ++walked) {
        GeoCode kind;
        int32_t step;
        const GeoStatus st = lineBezierArcStep(old, pos, kind, step);
        if (geoFailed(st))
            return st;
        curves = curves || kind == GEO_CODE_BEZIER_CONTROL;
        pos += step;
    }
    if (walked > old->segmentCount)
        return GEO_BAD_ARG;
    if (!curves && walked == old->segmentCount) {
        // Lines and arcs only: the copy would be the path itself, so it is
        // simplified in place (which leaves it as it was on failure).
        int16_t changed = 0;
        GeoStatus st = geoSimplifyPath(*path, tolerance, changed);
        if (!geoFailed(st))
            st = geoUpdatePathBox(*path);
        return st;
    }

    GeoPath* result = nullptr;
    GeoStatus st = geoCreatePath(old->segmentCount, &result, old->pointCount);
    if (geoFailed(st))
        return st;
    int32_t capacity = old->pointCount;
    int32_t boxCapacity = old->segmentCount;
    result->points[0] = old->points[0];
    result->codes[0] = GEO_CODE_START;
    result->pointCount = 1;
    result->segmentCount = 0;

    GeoArcWork work;
    int32_t runStart = 0;   // point position where the pending run of lines and arcs begins
    int32_t runSegment = 0; // index of its first segment
    int32_t segment = 0;
    auto flush = [&](int32_t runEnd) {
        const int32_t points = runEnd - runStart;
        const int32_t segments = segment - runSegment;
        if (points == 0)
            return GEO_OK;
        return geoAppendSegments(result, capacity, points, segments, old->points + runStart + 1,
                                 old->codes + runStart + 1, old->segmentMins + runSegment,
                                 old->segmentMaxes + runSegment, boxCapacity);
    };
    for (int32_t pos = 0; pos < last && !geoFailed(st); ++segment) {
        GeoCode kind = GEO_CODE_LINE_END;
        int32_t step = 1;
        lineBezierArcStep(old, pos, kind, step); // checked above
        if (kind == GEO_CODE_BEZIER_CONTROL) {
            st = flush(pos);
            if (!geoFailed(st) && work.points == nullptr)
                st = geoAllocArcWork(work);
            int32_t n = 0, segs = 0;
            if (!geoFailed(st))
                st = geoCurveToArcs(n, segs, work, tolerance, 0.0, old->points + pos);
            if (!geoFailed(st))
                st = geoAppendSegments(result, capacity, n - 1, segs, work.points + 1, work.codes + 1,
                                       work.segmentMins, work.segmentMaxes, boxCapacity);
            runStart = pos + step;
            runSegment = segment + 1;
        }
        pos += step;
    }
    if (!geoFailed(st))
        st = flush(last);
    geoFreeArcWork(work);
    int16_t changed = 0;
    if (!geoFailed(st))
        st = geoSimplifyPath(result, tolerance, changed);
    if (!geoFailed(st))
        st = geoUpdatePathBox(result);
    if (geoFailed(st)) {
        geoFreePath(&result);
        return st;
    }
    geoFreePath(path);
    *path = result;
    return GEO_OK;
}

// ---------------------------------------------------------------------------
// Appending segments

GeoStatus geoAppendSegments(GeoPath* path, int32_t& capacity, int32_t pointCount, int32_t segmentCount,
                            const GeoPathPoint* points, const GeoCode* codes, const GeoPathPoint* segmentMins,
                            const GeoPathPoint* segmentMaxes, int32_t& boxCapacity)
{
    if ((pointCount > 0 && points == nullptr) ||
        (segmentCount > 0 && (segmentMins == nullptr || segmentMaxes == nullptr)))
        return GEO_BAD_ARG;
    const GeoStatus st = reserveAppend(path, capacity, pointCount, segmentCount, boxCapacity);
    if (geoFailed(st))
        return st;
    const int32_t p0 = path->pointCount;
    const int32_t s0 = path->segmentCount;
    for (int32_t i = 0; i < pointCount; ++i) {
        path->points[p0 + i] = points[i];
        path->codes[p0 + i] = codes != nullptr ? codes[i] : GEO_CODE_LINE_END;
    }
    for (int32_t k = 0; k < segmentCount; ++k) {
        path->segmentMins[s0 + k] = segmentMins[k];
        path->segmentMaxes[s0 + k] = segmentMaxes[k];
    }
    path->pointCount = p0 + pointCount;
    path->segmentCount = s0 + segmentCount;
    return GEO_OK;
}

GeoStatus geoAppendSegmentsFromArrays(GeoPath* path, int32_t& capacity, int32_t pointCount, int32_t segmentCount,
                                      const double* xs, const double* ys, const GeoCode* codes, const double* minXs,
                                      const double* minYs, const double* maxXs, const double* maxYs,
                                      int32_t& boxCapacity)
{
    if ((pointCount > 0 && (xs == nullptr || ys == nullptr || codes == nullptr)) ||
        (segmentCount > 0 && (minXs == nullptr || minYs == nullptr || maxXs == nullptr || maxYs == nullptr)))
        return GEO_BAD_ARG;
    const GeoStatus st = reserveAppend(path, capacity, pointCount, segmentCount, boxCapacity);
    if (geoFailed(st))
        return st;
    const int32_t p0 = path->pointCount;
    const int32_t s0 = path->segmentCount;
    for (int32_t i = 0; i < pointCount; ++i) {
        path->points[p0 + i].x = xs[i];
        path->points[p0 + i].y = ys[i];
        path->codes[p0 + i] = codes[i];
    }
    for (int32_t k = 0; k < segmentCount; ++k) {
        path->segmentMins[s0 + k].x = minXs[k];
        path->segmentMins[s0 + k].y = minYs[k];
        path->segmentMaxes[s0 + k].x = maxXs[k];
        path->segmentMaxes[s0 + k].y = maxYs[k];
    }
    path->pointCount = p0 + pointCount;
    path->segmentCount = s0 + segmentCount;
    return GEO_OK;
}
