#include "shapecore/kernel/nearest.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "shapecore/kernel/evaluate.h"
#include "shapecore/kernel/memory_manager.h"

namespace {

inline double dist2(const GeoPathPoint& a, const GeoPathPoint& b)
{
    const double dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// Threshold below which two hull points are the same point: sqrt(1e-13).
const double kSamePoint = std::sqrt(1e-13);

// Hull record: angle about the centroid, the point, a drop mark.
struct HullEntry {
    double angle = 0.0;
    GeoPathPoint point;
    int drop = 0;
};

// Keeps the control points that are not within sqrt(1e-13) of an earlier
// kept one.
int32_t geoDropDuplicatePoints(const GeoPathPoint* ctrl, HullEntry* out)
{
    int32_t n = 0;
    for (int i = 0; i < 4; ++i) {
        bool duplicate = false;
        for (int32_t j = 0; j < n && !duplicate; ++j)
            duplicate = dist2(ctrl[i], out[j].point) <= 1e-13;
        if (!duplicate)
            out[n++].point = ctrl[i];
    }
    return n;
}

// Ascending by angle; at each position the first smallest remaining angle
// is swapped in.
void geoSortByAngle(HullEntry* e, int32_t n)
{
    for (int32_t i = 0; i + 1 < n; ++i) {
        int32_t best = i;
        for (int32_t j = i + 1; j < n; ++j) {
            if (e[j].angle < e[best].angle)
                best = j;
        }
        if (best != i)
            std::swap(e[i], e[best]);
    }
}

// Rotates the sequence so that the first point with the smallest y leads.
void geoRotateToFirst(HullEntry* e, int32_t n)
{
    int32_t first = 0;
    for (int32_t i = 1; i < n; ++i) {
        if (e[i].point.y < e[first].point.y)
            first = i;
    }
    HullEntry copy[4];
    for (int32_t i = 0; i < n; ++i)
        copy[i] = e[(first + i) % n];
    for (int32_t i = 0; i < n; ++i)
        e[i] = copy[i];
}

// Marks every point at which the cyclic sequence turns clockwise; a
// clockwise turn at the first point marks the last point instead.
void geoMarkConcave(HullEntry* e, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) {
        const GeoPathPoint& a = e[(i + n - 1) % n].point;
        const GeoPathPoint& b = e[i].point;
        const GeoPathPoint& c = e[(i + 1) % n].point;
        const double turn = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
        if (turn <= -1e-8)
            e[i == 0 ? n - 1 : i].drop = 1;
    }
}

// Scale of a point set: the larger side of its box (at least 1).
double extentOf(const GeoPathPoint* p, int32_t n)
{
    double minX = p[0].x, maxX = p[0].x, minY = p[0].y, maxY = p[0].y;
    for (int32_t i = 1; i < n; ++i) {
        minX = std::fmin(minX, p[i].x);
        maxX = std::fmax(maxX, p[i].x);
        minY = std::fmin(minY, p[i].y);
        maxY = std::fmax(maxY, p[i].y);
    }
    return std::fmax(1.0, std::fmax(maxX - minX, maxY - minY));
}

inline double turn(const GeoPathPoint& a, const GeoPathPoint& b, const GeoPathPoint& c)
{
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// Whether the counter-clockwise hull (m points) holds every point, within a
// margin relative to the set's size.
bool hullHoldsPoints(const GeoPathPoint* hull, int32_t m, const GeoPathPoint* pts, int32_t n)
{
    if (m == 0)
        return false;
    const double size = extentOf(pts, n);
    const double margin = 1e-9 * size;
    if (m == 1)
        return n == 1;
    for (int32_t k = 0; k < n; ++k) {
        const GeoPathPoint& p = pts[k];
        if (m == 2) {
            GeoPathPoint foot;
            double d2, t;
            double dx = hull[1].x - hull[0].x, dy = hull[1].y - hull[0].y;
            const double len2 = dx * dx + dy * dy;
            t = len2 > 0.0 ? ((p.x - hull[0].x) * dx + (p.y - hull[0].y) * dy) / len2 : 0.0;
            t = std::fmin(1.0, std::fmax(0.0, t));
            foot.x = hull[0].x + t * dx;
            foot.y = hull[0].y + t * dy;
            d2 = dist2(p, foot);
            if (d2 > margin * margin)
                return false;
            continue;
        }
        for (int32_t i = 0; i < m; ++i) {
            const GeoPathPoint& a = hull[i];
            const GeoPathPoint& b = hull[(i + 1) % m];
            const double len = std::sqrt(dist2(a, b));
            if (turn(a, b, p) < -margin * len)
                return false;
        }
    }
    return true;
}

// Convex hull of up to four points by the monotone chain, counter-clockwise
// from the first point with the smallest y; collinear points are left out.
int32_t robustHull(const GeoPathPoint* pts, int32_t n, GeoPathPoint* hull)
{
    GeoPathPoint p[4];
    for (int32_t i = 0; i < n; ++i)
        p[i] = pts[i];
    // Insertion sort by x, then y (at most four points).
    for (int32_t i = 1; i < n; ++i) {
        const GeoPathPoint key = p[i];
        int32_t j = i - 1;
        while (j >= 0 && (p[j].x > key.x || (p[j].x == key.x && p[j].y > key.y))) {
            p[j + 1] = p[j];
            --j;
        }
        p[j + 1] = key;
    }
    const double size = extentOf(p, n);
    const double eps = 1e-12 * size * size;
    GeoPathPoint chain[8];
    int32_t k = 0;
    for (int32_t i = 0; i < n; ++i) {
        while (k >= 2 && turn(chain[k - 2], chain[k - 1], p[i]) <= eps)
            --k;
        chain[k++] = p[i];
    }
    for (int32_t i = n - 2, lower = k + 1; i >= 0; --i) {
        while (k >= lower && turn(chain[k - 2], chain[k - 1], p[i]) <= eps)
            --k;
        chain[k++] = p[i];
    }
    int32_t m = std::max<int32_t>(1, k - 1); // the last point repeats the first
    if (m > 4)
        m = 4;
    int32_t first = 0;
    for (int32_t i = 1; i < m; ++i) {
        if (chain[i].y < chain[first].y)
            first = i;
    }
    for (int32_t i = 0; i < m; ++i)
        hull[i] = chain[(first + i) % m];
    return m;
}

// Squared distance as a polynomial in t: s[0] + s[1] t + ... + s[6] t^6.
struct DistancePoly {
    double s[7];

    double value(double t) const
    {
        return (((((s[6] * t + s[5]) * t + s[4]) * t + s[3]) * t + s[2]) * t + s[1]) * t + s[0];
    }
    double first(double t) const
    {
        return ((((6.0 * s[6] * t + 5.0 * s[5]) * t + 4.0 * s[4]) * t + 3.0 * s[3]) * t + 2.0 * s[2]) * t + s[1];
    }
    double second(double t) const
    {
        return (((30.0 * s[6] * t + 20.0 * s[5]) * t + 12.0 * s[4]) * t + 6.0 * s[3]) * t + 2.0 * s[2];
    }
};

DistancePoly distancePoly(const GeoBezierCoeffs& k, const GeoPathPoint& q)
{
    auto dot = [](const GeoPathPoint& u, const GeoPathPoint& v) { return u.x * v.x + u.y * v.y; };
    const GeoPathPoint& a = k.a;
    const GeoPathPoint& b = k.b;
    const GeoPathPoint& c = k.c;
    const GeoPathPoint e{k.d.y - q.y, k.d.x - q.x};
    DistancePoly p;
    p.s[6] = dot(a, a);
    p.s[5] = 2.0 * dot(a, b);
    p.s[4] = 2.0 * dot(a, c) + dot(b, b);
    p.s[3] = 2.0 * (dot(a, e) + dot(b, c));
    p.s[2] = 2.0 * dot(b, e) + dot(c, c);
    p.s[1] = 2.0 * dot(c, e);
    p.s[0] = dot(e, e);
    return p;
}

// Every root of S'(t) on [a, a + w], from its Bernstein coefficients b
// (degree 5): intervals whose coefficients keep one sign hold no root, one
// sign change brackets exactly one (found by bisection on the power form),
// more are split in two.
void stationaryPoints(const DistancePoly& s, const double b[6], double a, double w, int depth, double* roots,
                      int& count)
{
    if (count >= 16)
        return;
    if (b[0] == 0.0)
        roots[count++] = a;
    int changes = 0;
    double last = b[0];
    for (int i = 1; i < 6; ++i) {
        if (b[i] == 0.0)
            continue;
        if (last != 0.0 && (b[i] < 0.0) != (last < 0.0))
            ++changes;
        last = b[i];
    }
    if (changes == 0)
        return;
    if (changes == 1 && b[0] != 0.0 && b[5] != 0.0 && (b[0] < 0.0) != (b[5] < 0.0)) {
        double lo = a, hi = a + w;
        const bool rising = b[0] < 0.0;
        for (int i = 0; i < 64 && hi - lo > 1e-16; ++i) {
            const double mid = 0.5 * (lo + hi);
            if ((s.first(mid) < 0.0) == rising)
                lo = mid;
            else
                hi = mid;
        }
        if (count < 16)
            roots[count++] = 0.5 * (lo + hi);
        return;
    }
    if (depth >= 48) {
        roots[count++] = a + 0.5 * w;
        return;
    }
    // de Casteljau at the middle.
    double left[6], right[6], work[6];
    for (int i = 0; i < 6; ++i)
        work[i] = b[i];
    for (int k = 0; k < 6; ++k) {
        left[k] = work[0];
        right[5 - k] = work[5 - k];
        for (int i = 0; i < 5 - k; ++i)
            work[i] = 0.5 * (work[i] + work[i + 1]);
    }
    stationaryPoints(s, left, a, 0.5 * w, depth + 1, roots, count);
    stationaryPoints(s, right, a + 0.5 * w, 0.5 * w, depth + 1, roots, count);
}

// The parameter in 0..1 where S is smallest: an end or a root of S'.
double globalMinimum(const DistancePoly& s)
{
    // S'(t) = sum p[k] t^k; Bernstein b_i = sum_{k<=i} C(i,k) / C(5,k) p[k].
    double p[6];
    for (int k = 0; k < 6; ++k)
        p[k] = (k + 1) * s.s[k + 1];
    static const double binom[6][6] = {{1, 0, 0, 0, 0, 0},  {1, 1, 0, 0, 0, 0},   {1, 2, 1, 0, 0, 0},
                                       {1, 3, 3, 1, 0, 0},  {1, 4, 6, 4, 1, 0},   {1, 5, 10, 10, 5, 1}};
    double b[6];
    for (int i = 0; i < 6; ++i) {
        b[i] = 0.0;
        for (int k = 0; k <= i; ++k)
            b[i] += binom[i][k] / binom[5][k] * p[k];
    }
    double roots[16];
    int count = 0;
    stationaryPoints(s, b, 0.0, 1.0, 0, roots, count);
    double best = 0.0;
    double bestValue = s.value(0.0);
    if (s.value(1.0) < bestValue) {
        best = 1.0;
        bestValue = s.value(1.0);
    }
    for (int i = 0; i < count; ++i) {
        const double v = s.value(roots[i]);
        if (v < bestValue) {
            best = roots[i];
            bestValue = v;
        }
    }
    return best;
}

} // namespace

GeoStatus geoFootSquared(const GeoPathPoint& a, const GeoPathPoint& b, const GeoPathPoint& p, double& distanceSq,
                         double& t, GeoPathPoint& foot)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    if (len2 < 1e-13) {
        foot = b;
        t = 1.0;
    } else {
        t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2;
        foot.x = a.x + t * dx;
        foot.y = a.y + t * dy;
    }
    distanceSq = dist2(p, foot);
    return GEO_OK;
}

GeoStatus geoNearestOnSegmentSq(double& distanceSq, const GeoPathPoint& p, const GeoPathPoint& a,
                                const GeoPathPoint& b, GeoPathPoint& point, double& t)
{
    geoFootSquared(a, b, p, distanceSq, t, point);
    if (t < 0.0) {
        point = a;
        t = 0.0;
        distanceSq = dist2(p, a);
    } else if (t > 1.0) {
        point = b;
        t = 1.0;
        distanceSq = dist2(p, b);
    }
    return GEO_OK;
}

GeoStatus geoNearestOnSegment(const GeoPathPoint& a, const GeoPathPoint& b, const GeoPathPoint& q,
                              GeoPathPoint& point, double& distance, double& t)
{
    geoNearestOnLine(q, a, b, &point, &distance, &t);
    if (t <= -0.0001) {
        point = a;
        t = 0.0;
        distance = geoDistance(q, a);
    } else if (t >= 1.0001) {
        point = b;
        t = 1.0;
        distance = geoDistance(q, b);
    }
    return GEO_OK;
}

GeoStatus geoNearestOnPolyline(int32_t n, const GeoPathPoint* vertices, const GeoPathPoint& q, GeoPathPoint& point,
                               double& distance, int32_t& segment, double& t, int& atVertex)
{
    distance = 4e8;
    segment = -1;
    t = 0.0;
    atVertex = 0;
    if (n < 2 || vertices == nullptr)
        return GEO_OK;
    for (int32_t i = 0; i + 1 < n; ++i) {
        GeoPathPoint p;
        double d, u;
        geoNearestOnSegment(vertices[i], vertices[i + 1], q, p, d, u);
        if (d < distance) {
            distance = d;
            point = p;
            segment = i;
            t = u;
        }
    }
    if (segment >= 0)
        atVertex = (std::fabs(t) < 0.0001 || std::fabs(t - 1.0) < 0.0001) ? 1 : 0;
    return GEO_OK;
}

int32_t geoControlHull(const GeoPathPoint* ctrl, GeoPathPoint hull[4])
{
    HullEntry e[4];
    int32_t n = geoDropDuplicatePoints(ctrl, e);
    GeoPathPoint distinct[4];
    for (int32_t i = 0; i < n; ++i)
        distinct[i] = e[i].point;
    if (n >= 3) {
        double cx = 0.0, cy = 0.0;
        for (int32_t i = 0; i < n; ++i) {
            cx += e[i].point.x;
            cy += e[i].point.y;
        }
        cx /= n;
        cy /= n;
        for (int32_t i = 0; i < n; ++i) {
            double a = std::atan2(e[i].point.y - cy, e[i].point.x - cx);
            if (a < 0.0)
                a += GEO_2PI;
            e[i].angle = geoReduceAngle(a);
        }
        geoSortByAngle(e, n);
        geoRotateToFirst(e, n);
        geoMarkConcave(e, n);
    }
    int32_t m = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (e[i].drop == 0)
            hull[m++] = e[i].point;
    }
    // Nearly collinear control points far from the origin give the angle
    // sort and the turn test nothing but rounding to work with, and they can
    // drop true corners (down to a single point). Such a hull no longer holds
    // the curve; it is rebuilt by a method that does not depend on angles.
    if (n >= 2 && !hullHoldsPoints(hull, m, distinct, n))
        m = robustHull(distinct, n, hull);
    return m;
}

GeoStatus geoNearestOnHull(const GeoPathPoint* ctrl, const GeoPathPoint& q, int& decided, double& distance, double& t,
                           GeoPathPoint& point)
{
    decided = 0;
    GeoPathPoint hull[5];
    int32_t n = geoControlHull(ctrl, hull);
    GeoPathPoint nearest;
    if (n == 1) {
        // All four control points coincide: the curve is that point.
        nearest = hull[0];
        distance = geoDistance(q, nearest);
    } else {
        // The hull is walked as a closed polygon: the curve lies inside it,
        // so an end point that is nearest on the whole boundary is nearest on
        // the curve. (An open walk would miss the closing edge and could
        // wrongly answer an end point.)
        if (n >= 3)
            hull[n++] = hull[0];
        int32_t segment;
        double u;
        int atVertex;
        geoNearestOnPolyline(n, hull, q, nearest, distance, segment, u, atVertex);
    }
    if (dist2(nearest, ctrl[0]) <= kSamePoint * kSamePoint) {
        decided = 1;
        t = 0.0;
        point = ctrl[0];
    } else if (dist2(nearest, ctrl[3]) <= kSamePoint * kSamePoint) {
        decided = 1;
        t = 1.0;
        point = ctrl[3];
    }
    return GEO_OK;
}

GeoStatus geoNearestByNewton(const GeoPathPoint* ctrl, const GeoPathPoint& q, double tolerance, double& distance,
                             double& t, GeoPathPoint& point)
{
    GeoBezierCoeffs k;
    geoBezierCoefficients(ctrl, k);
    const DistancePoly s = distancePoly(k, q);

    // Coarse samples at eighths.
    double coarse[9];
    int best = 0;
    for (int i = 0; i <= 8; ++i) {
        coarse[i] = s.value(i / 8.0);
        if (coarse[i] < coarse[best])
            best = i;
    }
    // Fine window of width 1/4 around the best coarse sample.
    const double t0 = best == 8 ? 0.75 : (best == 0 ? 0.0 : best / 8.0 - 1.0 / 8.0);
    const double atT0 = best == 8 ? coarse[6] : (best == 0 ? coarse[0] : coarse[best - 1]);
    const int windowEnd = best == 8 ? 8 : (best == 0 ? 2 : best + 1);
    double bestValue = atT0;
    int bestJ = 0;
    for (int j = 1; j <= 8; ++j) {
        const double v = j == 8 ? coarse[windowEnd] : s.value(t0 + j / 32.0);
        if (v < bestValue) {
            bestValue = v;
            bestJ = j;
        }
    }
    const double tBest = t0 + bestJ / 32.0;
    double start;
    if (bestJ == 0) {
        start = t0 + 1.0 / 64.0;
    } else {
        // Step toward the smaller neighbour. The neighbour after the window
        // end is evaluated like the others (the polynomial exists there).
        const double before = s.value(tBest - 1.0 / 32.0);
        const double after = s.value(tBest + 1.0 / 32.0);
        start = after > before ? tBest - 1.0 / 64.0 : tBest + 1.0 / 64.0;
    }

    // Newton's method on S'(t) = 0.
    double d2 = s.second(start);
    if (!(std::fabs(d2) > 1e-8))
        return GEO_NOT_FOUND;
    double tc = start - s.first(start) / d2;
    if (!(std::fabs(tc - tBest) <= 0.047))
        return GEO_NOT_FOUND;
    bool converged = std::fabs(tc - start) <= tolerance;
    for (int steps = 1; !converged; ++steps) {
        if (steps >= 20)
            return GEO_NOT_FOUND;
        d2 = s.second(tc);
        if (!(std::fabs(d2) > 1e-8))
            return GEO_NOT_FOUND;
        const double step = s.first(tc) / d2;
        const double tn = tc - step;
        if (!(tn >= -0.05 && tn <= 1.05))
            return GEO_NOT_FOUND;
        tc = tn;
        converged = std::fabs(step) <= tolerance;
    }
    if (!(tc >= -tolerance && tc <= 1.0 + tolerance))
        return GEO_NOT_FOUND;
    double x, y;
    geoBezierEval(x, y, ctrl, &k, tc, GEO_EVAL_POINT);
    point = GeoPathPoint{y, x};
    t = tc;
    distance = geoDistanceXY(q.x, q.y, x, y);
    return GEO_OK;
}

GeoStatus geoNearestByFlattening(const GeoPathPoint* ctrl, const GeoPathPoint& q, double tolerance, double& distance,
                                 double& t, GeoPathPoint& point)
{
    GeoPathPoint* vertices = nullptr;
    double* params = nullptr;
    int32_t count = 0;
    const GeoStatus st = geoFlattenBezier(ctrl, tolerance, vertices, count, &params);
    if (geoFailed(st))
        return st;
    GeoPathPoint nearest;
    int32_t segment;
    double u;
    int atVertex;
    geoNearestOnPolyline(count, vertices, q, nearest, distance, segment, u, atVertex);
    if (segment >= 0) {
        t = params[segment] + u * (params[segment + 1] - params[segment]);
        geoBezierPointAt(t, ctrl, point);
    }
    geoFree(vertices);
    geoFree(params);
    return segment >= 0 ? GEO_OK : GEO_DEGENERATE;
}

GeoStatus geoNearestOnBezier(double& distance, double& t, const GeoPathPoint* ctrl, const GeoPathPoint& q,
                             double tolerance, GeoPathPoint& point)
{
    if (ctrl == nullptr)
        return GEO_BAD_ARG;
    int decided = 0;
    GeoStatus st = geoNearestOnHull(ctrl, q, decided, distance, t, point);
    if (geoFailed(st) || decided != 0)
        return st;
    st = geoNearestByNewton(ctrl, q, tolerance, distance, t, point);
    if (st == GEO_OK) {
        // Nine coarse samples can miss a narrow, deeper valley of the
        // distance, and Newton's method then settles in the wrong one. The
        // stationary points of the squared distance are checked, and a
        // nearer one replaces the answer.
        GeoBezierCoeffs k;
        geoBezierCoefficients(ctrl, k);
        const DistancePoly s = distancePoly(k, q);
        const double tg = globalMinimum(s);
        const double sNewton = distance * distance;
        if (s.value(tg) < sNewton - 1e-12 * (sNewton + 1e-300)) {
            double x, y;
            geoBezierEval(x, y, ctrl, &k, tg, GEO_EVAL_POINT);
            point = GeoPathPoint{y, x};
            t = tg;
            distance = geoDistanceXY(q.x, q.y, x, y);
        }
        return st;
    }
    return geoNearestByFlattening(ctrl, q, tolerance, distance, t, point);
}
