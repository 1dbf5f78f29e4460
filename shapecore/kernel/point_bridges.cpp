/*
 * Translates between the model's CKPoint and the kernel's own point types, so that model code can
 * put single geometric questions to the kernel. In each bridge the points are converted on the way
 * in, one kernel routine does the work, and resulting points land in locals of the kernel's type
 * before they are converted back. Where the kernel also reports a count, the count is checked
 * before any point is copied to the caller.
 */
#include "shapecore/kernel/point_bridges.h"

#include <cmath>

#include "shapecore/kernel/arc_convert.h"
#include "shapecore/kernel/evaluate.h"
#include "shapecore/kernel/intersect_bezier.h"
#include "shapecore/kernel/math.h"
#include "shapecore/kernel/nearest.h"
#include "shapecore/model/point.h"

namespace {

// Assigns by field name because the kernel's point stores y before x, so a positional list would
// swap the axes.
GeoPathPoint toGeo(const CKPoint& p)
{
    GeoPathPoint g;
    g.y = p.y;
    g.x = p.x;
    return g;
}

CKPoint toModel(const GeoPathPoint& g)
{
    return CKPoint(g.x, g.y);
}

}  // namespace

void geoXYToPoints(int32_t n, const GeoXY* xy, CKPoint* out)
{
    if (xy == nullptr || out == nullptr)
        return;
    for (int32_t i = 0; i < n; ++i) {
        out[i].x = xy[i].x;
        out[i].y = xy[i].y;
    }
}

void geoReversePoints(int32_t n, CKPoint* points)
{
    if (points == nullptr)
        return;
    // The indices close in from both ends and an odd middle point stays: with n = 5 the pairs 0/4
    // and 1/3 swap and 2 is untouched.
    for (int32_t i = 0, j = n - 1; i < j; ++i, --j) {
        const CKPoint keep(points[i]);
        points[i] = points[j];
        points[j] = keep;
    }
}

GeoStatus geoLineLineIntersectPoints(int16_t* kind, double* t1, double* t2, CKPoint* point, const CKPoint& p1,
                                     const CKPoint& p2, const CKPoint& p3, const CKPoint& p4)
{
    GeoPathPoint hit;
    const GeoStatus st =
        geoLineLineIntersect(toGeo(p1), toGeo(p2), toGeo(p3), toGeo(p4), kind, t1, t2, point != nullptr ? &hit : nullptr);
    if (point != nullptr)
        *point = toModel(hit);
    return st;
}

GeoStatus geoPointLineNearest(const CKPoint& p, const CKPoint& a, CKPoint* foot, double* distance, const CKPoint& b,
                              double* t)
{
    GeoPathPoint f;
    const GeoStatus st = geoNearestOnLine(toGeo(p), toGeo(a), toGeo(b), foot != nullptr ? &f : nullptr, distance, t);
    if (foot != nullptr)
        *foot = toModel(f);
    return st;
}

GeoStatus geoPointCurveNearest(const CKPoint& p0, const CKPoint& p1, const CKPoint& p2, const CKPoint& p3,
                               const CKPoint& q, double tolerance, CKPoint* point, double* t, double* distance)
{
    const GeoPathPoint ctrl[4] = {toGeo(p0), toGeo(p1), toGeo(p2), toGeo(p3)};
    double d = 0.0;
    double param = 0.0;
    GeoPathPoint nearest;
    // The kernel writes to locals, so each output may be null and a failure leaves the caller's
    // values as they were.
    const GeoStatus st = geoNearestOnBezier(d, param, ctrl, toGeo(q), tolerance, nearest);
    if (geoFailed(st))
        return st;
    if (point != nullptr)
        *point = toModel(nearest);
    if (t != nullptr)
        *t = param;
    if (distance != nullptr)
        *distance = d;
    return st;
}

GeoStatus geoCurveEval(int mode, double* x, double* y, double t, const CKPoint& p0, const CKPoint& p1,
                       const CKPoint& p2, const CKPoint& p3)
{
    if (x == nullptr || y == nullptr)
        return GEO_BAD_ARG;
    const GeoPathPoint ctrl[4] = {toGeo(p0), toGeo(p1), toGeo(p2), toGeo(p3)};
    double vx = 0.0;
    double vy = 0.0;
    const GeoStatus st = geoBezierEval(vx, vy, ctrl, nullptr, t, mode);
    // Only GEO_BAD_ARG keeps x and y unwritten; under another status the computed pair is still
    // handed over along with it.
    if (st == GEO_BAD_ARG)
        return st;
    *x = vx;
    *y = vy;
    return st;
}

GeoStatus geoCurveCurveIntersect(const CKPoint* a, const CKPoint* b, double tol, int32_t& count, GeoHitKind& kind,
                                 double* t1, double* t2, CKPoint* points)
{
    count = 0;
    kind = GEO_HIT_NONE;
    if (a == nullptr || b == nullptr || t1 == nullptr || t2 == nullptr || points == nullptr)
        return GEO_BAD_ARG;
    double c1[8];
    double c2[8];
    for (int i = 0; i < 4; ++i) {
        c1[2 * i] = a[i].x;
        c1[2 * i + 1] = a[i].y;
        c2[2 * i] = b[i].x;
        c2[2 * i + 1] = b[i].y;
    }
    // t1 and t2 go straight to the kernel, which may fill them up to its own limit, so the
    // published room must equal that limit.
    static_assert(GEO_CURVE_CURVE_MAX_HITS == GEO_BEZIER_MAX_HITS, "callers size their arrays by the kernel's room");
    GeoXY hits[GEO_BEZIER_MAX_HITS];
    int32_t n = 0;
    GeoHitKind k = GEO_HIT_NONE;
    const GeoStatus st = geoBezierBezierIntersect(c1, c2, tol, n, k, t1, t2, hits);
    // The range check comes before the copy, because n bounds the reads from hits and the writes
    // to points.
    if (geoFailed(st) || n < 0 || n > GEO_BEZIER_MAX_HITS)
        return geoFailed(st) ? st : GEO_BAD_ARG;
    count = n;
    kind = k;
    geoXYToPoints(n, hits, points);
    return st;
}

GeoStatus geoArcToCurves(int32_t& count, double radius, double cx, double cy, double startAngle, double sweep,
                         CKPoint* out, int32_t capacity)
{
    count = 0;
    if (out == nullptr)
        return GEO_BAD_ARG;
    GeoXY pairs[GEO_ARC_BEZIER_MAX_PAIRS];
    int32_t n = 0;
    const GeoStatus st = geoArcToBeziers(n, radius, cx, cy, startAngle, sweep, pairs, GEO_ARC_BEZIER_MAX_PAIRS);
    if (geoFailed(st))
        return st;
    // The arc is built in full in pairs first, so a capacity that is too small is refused before
    // out is touched, with count still 0.
    if (n > capacity)
        return GEO_BAD_ARG;
    geoXYToPoints(n, pairs, out);
    count = n;
    return st;
}

bool geoArcBy3Points(const CKPoint& start, const CKPoint& middle, const CKPoint& end, CKPoint& centre)
{
    GeoPathPoint c;
    GeoStatus outcome = GEO_OK;
    const GeoStatus st =
        geoCircleBy3Points(&c, nullptr, nullptr, nullptr, nullptr, &outcome, toGeo(start), toGeo(middle), toGeo(end));
    // Two statuses matter: st tells whether the call worked, outcome what the three points turned
    // out to be. Either one can rule the circle out.
    if (geoFailed(st) || outcome == GEO_DEGENERATE || outcome == GEO_COLLINEAR || geoFailed(outcome))
        return false;
    // Points that are not numbers have no circle either.
    if (!std::isfinite(c.x) || !std::isfinite(c.y))
        return false;
    centre = toModel(c);
    return true;
}
