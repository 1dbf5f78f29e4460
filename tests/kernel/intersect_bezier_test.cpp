#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "kernel/kernel_fixture.h"
#include "shapecore/kernel/intersect_bezier.h"
#include "shapecore/kernel/math.h"
#include "shapecore/kernel/memory_manager.h"

namespace {

using Curve = std::array<double, 8>; // x0, y0, x1, y1, x2, y2, x3, y3

GeoPathPoint P(double x, double y) { return GeoPathPoint{y, x}; }

Curve makeCurve(double x0, double y0, double x1, double y1, double x2, double y2, double x3, double y3)
{
    return Curve{x0, y0, x1, y1, x2, y2, x3, y3};
}

Curve reversed(const Curve& c) { return Curve{c[6], c[7], c[4], c[5], c[2], c[3], c[0], c[1]}; }

void toPath(const Curve& c, GeoPathPoint out[4])
{
    for (int i = 0; i < 4; ++i)
        out[i] = P(c[2 * i], c[2 * i + 1]);
}

// ---------------------------------------------------------------------------
// An independent reference in long double: Bernstein evaluation, de
// Casteljau subdivision to tiny boxes and Newton's method on C1(s) = C2(t).

using LD = long double;
struct LP {
    LD x, y;
};

LP bez(const Curve& c, LD t)
{
    const LD u = 1 - t;
    const LD b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
    return LP{b0 * c[0] + b1 * c[2] + b2 * c[4] + b3 * c[6], b0 * c[1] + b1 * c[3] + b2 * c[5] + b3 * c[7]};
}

LP bezDeriv(const Curve& c, LD t)
{
    const LD u = 1 - t;
    const LD d0 = 3 * u * u, d1 = 6 * u * t, d2 = 3 * t * t;
    return LP{d0 * (c[2] - c[0]) + d1 * (c[4] - c[2]) + d2 * (c[6] - c[4]),
              d0 * (c[3] - c[1]) + d1 * (c[5] - c[3]) + d2 * (c[7] - c[5])};
}

struct LPiece {
    LP p[4];
    LD t0, t1;
};

void splitHalf(const LPiece& in, LPiece& left, LPiece& right)
{
    auto mid = [](const LP& a, const LP& b) { return LP{(a.x + b.x) / 2, (a.y + b.y) / 2}; };
    const LP m01 = mid(in.p[0], in.p[1]), m12 = mid(in.p[1], in.p[2]), m23 = mid(in.p[2], in.p[3]);
    const LP a = mid(m01, m12), b = mid(m12, m23), c = mid(a, b);
    const LD tm = (in.t0 + in.t1) / 2;
    left = LPiece{{in.p[0], m01, a, c}, in.t0, tm};
    right = LPiece{{c, b, m23, in.p[3]}, tm, in.t1};
}

struct Box {
    LD x0, x1, y0, y1;
};

Box boxOf(const LPiece& p)
{
    Box b{p.p[0].x, p.p[0].x, p.p[0].y, p.p[0].y};
    for (int i = 1; i < 4; ++i) {
        b.x0 = std::min(b.x0, p.p[i].x);
        b.x1 = std::max(b.x1, p.p[i].x);
        b.y0 = std::min(b.y0, p.p[i].y);
        b.y1 = std::max(b.y1, p.p[i].y);
    }
    return b;
}

LPiece wholePiece(const Curve& c)
{
    return LPiece{{{c[0], c[1]}, {c[2], c[3]}, {c[4], c[5]}, {c[6], c[7]}}, 0, 1};
}

struct Root {
    double s, t;
};

bool newton(const Curve& a, const Curve& b, LD s, LD t, Root& root)
{
    for (int i = 0; i < 60; ++i) {
        const LP pa = bez(a, s), pb = bez(b, t);
        const LP da = bezDeriv(a, s), db = bezDeriv(b, t);
        const LD fx = pa.x - pb.x, fy = pa.y - pb.y;
        const LD det = da.x * (-db.y) - (-db.x) * da.y;
        if (std::fabs(det) < 1e-30L)
            return false;
        const LD ds = (fx * (-db.y) - (-db.x) * fy) / det;
        const LD dt = (da.x * fy - da.y * fx) / det;
        s -= ds;
        t -= dt;
        if (std::fabs(ds) < 1e-17L && std::fabs(dt) < 1e-17L)
            break;
    }
    const LP pa = bez(a, s), pb = bez(b, t);
    if (std::hypot(static_cast<double>(pa.x - pb.x), static_cast<double>(pa.y - pb.y)) > 1e-11)
        return false;
    if (s < -1e-12L || s > 1 + 1e-12L || t < -1e-12L || t > 1 + 1e-12L)
        return false;
    root = Root{static_cast<double>(s), static_cast<double>(t)};
    return true;
}

void refRecurse(const Curve& ca, const Curve& cb, const LPiece& a, const LPiece& b, std::vector<Root>& out)
{
    const Box ba = boxOf(a), bb = boxOf(b);
    const LD margin = 1e-12L;
    if (ba.x0 > bb.x1 + margin || bb.x0 > ba.x1 + margin || ba.y0 > bb.y1 + margin || bb.y0 > ba.y1 + margin)
        return;
    const LD sa = std::max(ba.x1 - ba.x0, ba.y1 - ba.y0), sb = std::max(bb.x1 - bb.x0, bb.y1 - bb.y0);
    if (std::max(sa, sb) < 1e-4L) {
        Root r;
        if (newton(ca, cb, (a.t0 + a.t1) / 2, (b.t0 + b.t1) / 2, r)) {
            for (const Root& q : out)
                if (std::fabs(q.s - r.s) < 1e-7 && std::fabs(q.t - r.t) < 1e-7)
                    return;
            out.push_back(r);
        }
        return;
    }
    LPiece al, ar, bl, br;
    if (sa >= sb) {
        splitHalf(a, al, ar);
        refRecurse(ca, cb, al, b, out);
        refRecurse(ca, cb, ar, b, out);
    } else {
        splitHalf(b, bl, br);
        refRecurse(ca, cb, a, bl, out);
        refRecurse(ca, cb, a, br, out);
    }
}

std::vector<Root> referenceRoots(const Curve& a, const Curve& b)
{
    std::vector<Root> out;
    refRecurse(a, b, wholePiece(a), wholePiece(b), out);
    return out;
}

struct Hits {
    GeoStatus status = 0;
    int32_t count = 0;
    GeoHitKind kind = 0;
    double t1[GEO_BEZIER_MAX_HITS];
    double t2[GEO_BEZIER_MAX_HITS];
    GeoXY points[GEO_BEZIER_MAX_HITS];
};

Hits curveCurve(const Curve& a, const Curve& b, double tol)
{
    Hits h;
    // Poison the arrays so that a write past the count shows.
    std::fill(std::begin(h.t1), std::end(h.t1), -77.0);
    h.status = geoBezierBezierIntersect(a.data(), b.data(), tol, h.count, h.kind, h.t1, h.t2, h.points);
    return h;
}

double dist(const LP& a, const GeoXY& b)
{
    return std::hypot(static_cast<double>(a.x) - b.x, static_cast<double>(a.y) - b.y);
}

// Worst agreement seen, for the report of the random tests.
struct Agreement {
    double pointError = 0; // hit point from its root's point, scaled to a right angle, in tolerances
    double paramError = 0; // hit parameters from the root's parameters
    double offCurve = 0;   // hit point from the farther of the two curves
};
Agreement g_worst;

// Distance of p from the curve, searched near the parameter t; foot gets
// the parameter of the nearest point.
double distanceNear(const Curve& c, double t, const GeoXY& p, double* foot = nullptr)
{
    LD lo = std::max(0.0, t - 0.01), hi = std::min(1.0, t + 0.01);
    LD best = 1e300L, bestT = lo;
    for (int i = 0; i <= 200; ++i) {
        const LD s = lo + (hi - lo) * i / 200;
        const LP q = bez(c, s);
        const LD d = std::hypot(q.x - p.x, q.y - p.y);
        if (d < best) {
            best = d;
            bestT = s;
        }
    }
    LD a = std::max(lo, bestT - (hi - lo) / 200), b = std::min(hi, bestT + (hi - lo) / 200);
    for (int i = 0; i < 100; ++i) {
        const LD m1 = a + (b - a) / 3, m2 = b - (b - a) / 3;
        const LP q1 = bez(c, m1), q2 = bez(c, m2);
        if (std::hypot(q1.x - p.x, q1.y - p.y) < std::hypot(q2.x - p.x, q2.y - p.y))
            b = m2;
        else
            a = m1;
    }
    const LP q = bez(c, (a + b) / 2);
    const LD refined = std::hypot(q.x - p.x, q.y - p.y);
    if (foot != nullptr)
        *foot = static_cast<double>(refined < best ? (a + b) / 2 : bestT);
    return static_cast<double>(std::min(best, refined));
}

// Compares the hits of one pair with the reference roots.
// - Every hit point lies within `pointTol` of both curves (near its
//   parameters); a hit without a root is then a near-touch within the
//   tolerance, which the search reports too.
// - Every root is matched by a hit whose parameters lie within the ring's
//   merge tolerance (0.001) of the root's and whose point lies within
//   `pointTol` of the root's point; roots closer than that on the first
//   curve count as one cluster.
// - No two hits are duplicates within the de-duplication tolerance.
// Answers a description of the first disagreement, or an empty string.
std::string compare(const Curve& a, const Curve& b, const Hits& h, const std::vector<Root>& roots, double tol,
                    double pointTol, double skipNear = -1.0, double skipS = 0.0, double skipT = 0.0)
{
    const double match = 0.001;
    if (h.status != GEO_OK)
        return "status " + std::to_string(h.status);
    for (int32_t i = 0; i < h.count; ++i) {
        const double off = std::max(distanceNear(a, h.t1[i], h.points[i]), distanceNear(b, h.t2[i], h.points[i]));
        g_worst.offCurve = std::max(g_worst.offCurve, off);
        if (off > pointTol)
            return "hit " + std::to_string(i) + " lies off the curves by " + std::to_string(off);
        for (int32_t j = 0; j < i; ++j)
            if (std::fabs(h.t1[i] - h.t1[j]) <= 0.0001 && std::fabs(h.t2[i] - h.t2[j]) <= 0.0001)
                return "duplicate hits " + std::to_string(j) + " and " + std::to_string(i);
    }
    // The hit's distance from the root's point, scaled to a crossing at a
    // right angle: where curves cross at a small angle they stay within the
    // tolerance of each other along a stretch of length tolerance / sine,
    // and any point of it is a right answer.
    auto scaledError = [&](int32_t i, const Root& r) {
        const LP da = bezDeriv(a, r.s), db = bezDeriv(b, r.t);
        const LD sine =
            std::fabs(da.x * db.y - da.y * db.x) / (std::hypot(da.x, da.y) * std::hypot(db.x, db.y) + 1e-300L);
        return dist(bez(a, r.s), h.points[i]) * static_cast<double>(sine);
    };
    // A hit stands for a root when its parameters lie within the ring's
    // merge tolerance of the root's, and its point is near the root's point
    // as above, or the curves stay within the tolerance of each other all
    // the way from the hit to the root (curves that touch, or a touch next
    // to a crossing).
    auto matches = [&](int32_t i, const Root& r) {
        if (std::fabs(h.t1[i] - r.s) > match || std::fabs(h.t2[i] - r.t) > match)
            return false;
        if (scaledError(i, r) <= pointTol)
            return true;
        double footA = h.t1[i], footB = h.t2[i];
        distanceNear(a, h.t1[i], h.points[i], &footA);
        distanceNear(b, h.t2[i], h.points[i], &footB);
        for (int k = 0; k <= 20; ++k) {
            const double s = footA + (r.s - footA) * k / 20, t = footB + (r.t - footB) * k / 20;
            const LP p = bez(a, s);
            if (distanceNear(b, t, GeoXY{static_cast<double>(p.x), static_cast<double>(p.y)}) > pointTol)
                return false;
        }
        return true;
    };
    for (const Root& r : roots) {
        if (skipNear > 0 && std::fabs(r.s - skipS) < skipNear && std::fabs(r.t - skipT) < skipNear)
            continue;
        int32_t found = -1;
        for (int32_t i = 0; i < h.count && found < 0; ++i)
            if (matches(i, r))
                found = i;
        if (found >= 0) {
            g_worst.pointError = std::max(g_worst.pointError, scaledError(found, r) / tol);
            g_worst.paramError =
                std::max(g_worst.paramError, std::max(std::fabs(h.t1[found] - r.s), std::fabs(h.t2[found] - r.t)));
            continue;
        }
        // A neighbour root within the ring's merge tolerance may stand for it.
        for (const Root& q : roots) {
            if (&q == &r || std::fabs(q.s - r.s) > 2 * match)
                continue;
            for (int32_t i = 0; i < h.count && found < 0; ++i)
                if (matches(i, q))
                    found = i;
        }
        if (found < 0)
            return "missed root s=" + std::to_string(r.s) + " t=" + std::to_string(r.t);
    }
    return {};
}

Curve randomCurve(std::mt19937& rng, double size)
{
    std::uniform_real_distribution<double> u(0.0, size);
    Curve c;
    for (double& v : c)
        v = u(rng);
    return c;
}

// ---------------------------------------------------------------------------
// Line by curve

class KernelBezierLine : public KernelTest {};

TEST_F(KernelBezierLine, CrossingOnceInTheMiddle)
{
    const Curve c = makeCurve(0, 0, 1, 2, 2, 2, 3, 0);
    GeoPathPoint ctrl[4];
    toPath(c, ctrl);
    int32_t count = 0;
    GeoHitKind kind = 9;
    GeoPathPoint pts[3];
    double tc[3], tl[3];
    // The vertical line x = 1.5 meets the symmetric arch at its top, t = 0.5.
    ASSERT_EQ(geoBezierLineIntersect(ctrl, P(1.5, -1), P(1.5, 3), 1e-6, count, kind, pts, tc, tl, 3), GEO_OK);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(kind, GEO_HIT_POINTS);
    EXPECT_NEAR(tc[0], 0.5, 1e-7);
    EXPECT_NEAR(pts[0].x, 1.5, 1e-7);
    EXPECT_NEAR(pts[0].y, 1.5, 1e-7);
    EXPECT_NEAR(tl[0], 2.5 / 4.0, 1e-7); // from the larger (y) difference
    // A horizontal line at y = 1 crosses twice, in the cubic solver's order.
    ASSERT_EQ(geoBezierLineIntersect(ctrl, P(-1, 1), P(4, 1), 1e-6, count, kind, pts, tc, tl, 3), GEO_OK);
    ASSERT_EQ(count, 2);
    for (int i = 0; i < 2; ++i) {
        const LP p = bez(c, tc[i]);
        EXPECT_NEAR(static_cast<double>(p.y), 1.0, 1e-7);
        EXPECT_NEAR(tl[i], (pts[i].x + 1) / 5.0, 1e-12);
    }
    EXPECT_NEAR(tc[0] + tc[1], 1.0, 1e-7); // symmetric pair
    // Short of the curve: nothing.
    ASSERT_EQ(geoBezierLineIntersect(ctrl, P(1.5, 2), P(1.5, 3), 1e-6, count, kind, pts, tc, tl, 3), GEO_OK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(kind, GEO_HIT_NONE);
}

TEST_F(KernelBezierLine, StraightCurveGoesThroughTheCurveSearchWithTheSameHit)
{
    // Control points on the chord: both sines are 0.
    const Curve c = makeCurve(0, 0, 1, 0, 2, 0, 3, 0);
    GeoPathPoint ctrl[4];
    toPath(c, ctrl);
    int32_t count = 0;
    GeoHitKind kind = 0;
    GeoPathPoint pts[GEO_BEZIER_LINE_MAX_HITS];
    double tc[GEO_BEZIER_LINE_MAX_HITS], tl[GEO_BEZIER_LINE_MAX_HITS];
    ASSERT_EQ(geoBezierLineIntersect(ctrl, P(1.5, -1), P(1.5, 1), 1e-6, count, kind, pts, tc, tl,
                                     GEO_BEZIER_LINE_MAX_HITS),
              GEO_OK);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(kind, GEO_HIT_POINTS);
    EXPECT_NEAR(pts[0].x, 1.5, 1e-9);
    EXPECT_NEAR(pts[0].y, 0.0, 1e-9);
    EXPECT_NEAR(tc[0], 0.5, 1e-9);
    EXPECT_NEAR(tl[0], 0.5, 1e-9);
    // The same route for a line along the curve: the coincidence's ends.
    ASSERT_EQ(geoBezierLineIntersect(ctrl, P(0, 0), P(3, 0), 1e-6, count, kind, pts, tc, tl, 3), GEO_OK);
    EXPECT_EQ(kind, GEO_HIT_COINCIDENT);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(tl[0], 0.0);
    EXPECT_EQ(tc[0], 0.0);
    EXPECT_EQ(tl[1], 1.0);
    EXPECT_EQ(tc[1], 1.0);
    // A longer line overlaps the whole curve: kind 4 with the curve's ends.
    ASSERT_EQ(geoBezierLineIntersect(ctrl, P(-3, 0), P(6, 0), 1e-6, count, kind, pts, tc, tl, 3), GEO_OK);
    EXPECT_EQ(kind, GEO_HIT_OVERLAP);
    ASSERT_EQ(count, 2);
    EXPECT_NEAR(tl[0], 1.0 / 3.0, 1e-9);
    EXPECT_NEAR(tc[0], 0.0, 1e-9);
    EXPECT_NEAR(tl[1], 2.0 / 3.0, 1e-9);
    EXPECT_NEAR(tc[1], 1.0, 1e-9);
}

TEST_F(KernelBezierLine, DegenerateInputAndBadArguments)
{
    GeoPathPoint dot[4] = {P(1, 1), P(1, 1), P(1, 1 + 1e-8), P(1, 1)};
    int32_t count = 5;
    GeoHitKind kind = 0;
    GeoPathPoint pts[3];
    double tc[3], tl[3];
    EXPECT_EQ(geoBezierLineIntersect(dot, P(0, 0), P(2, 2), 1e-6, count, kind, pts, tc, tl, 3), GEO_OK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(kind, GEO_HIT_DEGENERATE);
    GeoPathPoint arch[4] = {P(0, 0), P(1, 2), P(2, 2), P(3, 0)};
    EXPECT_EQ(geoBezierLineIntersect(arch, P(1, 1), P(1, 1 + 1e-7), 1e-6, count, kind, pts, tc, tl, 3), GEO_OK);
    EXPECT_EQ(kind, GEO_HIT_DEGENERATE);
    // Refused before anything is written: too little room, no arrays, a
    // tolerance that is not positive, coordinates that are not numbers.
    EXPECT_EQ(geoBezierLineIntersect(arch, P(1.5, -1), P(1.5, 3), 1e-6, count, kind, pts, tc, tl, 2), GEO_BAD_ARG);
    EXPECT_EQ(geoBezierLineIntersect(arch, P(1.5, -1), P(1.5, 3), 1e-6, count, kind, nullptr, tc, tl, 3),
              GEO_BAD_ARG);
    EXPECT_EQ(geoBezierLineIntersect(arch, P(1.5, -1), P(1.5, 3), 0.0, count, kind, pts, tc, tl, 3), GEO_BAD_ARG);
    EXPECT_EQ(geoBezierLineIntersect(arch, P(1.5, -1), P(NAN, 3), 1e-6, count, kind, pts, tc, tl, 3), GEO_BAD_ARG);
    EXPECT_EQ(count, 0);
}

TEST_F(KernelBezierLine, CubicSolver)
{
    // (t - 0.2)(t - 0.5)(t - 0.9) = t^3 - 1.6 t^2 + 0.73 t - 0.09: three roots.
    double roots[3];
    ASSERT_EQ(geoCubicDegree(1, -1.6, 0.73, -0.09), 3);
    ASSERT_EQ(geoCubicRootsInRange(1, -1.6, 0.73, -0.09, 1e-6, roots), 3);
    std::vector<double> r(roots, roots + 3);
    std::sort(r.begin(), r.end());
    EXPECT_NEAR(r[0], 0.2, 1e-7);
    EXPECT_NEAR(r[1], 0.5, 1e-7);
    EXPECT_NEAR(r[2], 0.9, 1e-7);
    // A root outside [-w, 1 + w] is dropped: (t - 0.5)(t^2 + 1) has one real root.
    ASSERT_EQ(geoCubicRootsInRange(1, -0.5, 1, -0.5, 1e-6, roots), 1);
    EXPECT_NEAR(roots[0], 0.5, 1e-7);
    ASSERT_EQ(geoCubicRootsInRange(1, -3.5, 1, -3.5, 1e-6, roots), 0); // root 3.5
    // (t - 0.3)^2 (t - 0.8): the double root is not reported, the simple one is.
    const double a = 1, b = -(0.6 + 0.8), c = 0.09 + 0.48, d = -0.072;
    ASSERT_EQ(geoCubicRootsInRange(a, b, c, d, 1e-6, roots), 1);
    EXPECT_NEAR(roots[0], 0.8, 1e-7);
    // Degrees by the 100000 ratio.
    EXPECT_EQ(geoCubicDegree(1e-6, 1, 1, 1), 2);
    EXPECT_EQ(geoCubicDegree(0, 0, 1, 1), 1);
    EXPECT_EQ(geoCubicDegree(0, 0, 1e-6, 1), -7);
    double q[2];
    ASSERT_EQ(geoQuadraticRootsInRange(1, -0.7, 0.1, 1e-8, 1e-10, q), 2); // (t - 0.2)(t - 0.5)
    EXPECT_NEAR(std::min(q[0], q[1]), 0.2, 1e-12);
    EXPECT_NEAR(std::max(q[0], q[1]), 0.5, 1e-12);
    ASSERT_EQ(geoQuadraticRootsInRange(1, -1, 0.25, 1e-8, 1e-10, q), 1); // (t - 0.5)^2
    EXPECT_NEAR(q[0], 0.5, 1e-12);
}

// A tangent line touches the curve at a double root of its cubic: the
// algebraic route reports only simple roots, so a grazing line does not
// count as meeting the curve there (the containment ray test relies on it).
TEST_F(KernelBezierLine, TangentLineReportsOnlyTheSimpleRoots)
{
    // y(t) = 9t - 15t^2 + 6t^3 has its top at t*; the line y = y(t*) is a
    // double root there and a simple root at 2.5 - 2t*, beyond the curve.
    const Curve c = makeCurve(0, 0, 1, 3, 3, 1, 4, 0);
    GeoPathPoint ctrl[4];
    toPath(c, ctrl);
    const double ts = (30 - std::sqrt(900.0 - 648.0)) / 36;
    const double top = 9 * ts - 15 * ts * ts + 6 * ts * ts * ts;
    int32_t count = 0;
    GeoHitKind kind = 0;
    GeoPathPoint pts[3];
    double tc[3], tl[3];
    ASSERT_EQ(geoBezierLineIntersect(ctrl, P(-1, top), P(5, top), 1e-6, count, kind, pts, tc, tl, 3), GEO_OK);
    EXPECT_EQ(count, 0);
    // Slightly lower, the line crosses twice near the top.
    ASSERT_EQ(geoBezierLineIntersect(ctrl, P(-1, top - 0.01), P(5, top - 0.01), 1e-6, count, kind, pts, tc, tl, 3),
              GEO_OK);
    EXPECT_EQ(count, 2);
    // A curve whose cubic term vanishes for the line meets it in a quadratic,
    // whose double root is reported once.
    const Curve arch = makeCurve(0, 0, 1, 2, 2, 2, 3, 0);
    toPath(arch, ctrl);
    ASSERT_EQ(geoBezierLineIntersect(ctrl, P(-1, 1.5), P(4, 1.5), 1e-6, count, kind, pts, tc, tl, 3), GEO_OK);
    ASSERT_EQ(count, 1);
    EXPECT_NEAR(tc[0], 0.5, 1e-9);
}

// A nearly perfect cube (p close to 0) must not lose its root to
// cancellation in the one-root formula.
TEST_F(KernelBezierLine, NearlyPerfectCubeKeepsItsRoot)
{
    const Curve c = makeCurve(17.390605958739201, 31.204684379485396, 69.510833497236064, 87.909539607354219,
                              94.852802353555305, 50.801337093414567, 4.7229642069386317, 94.517047959540164);
    GeoPathPoint ctrl[4];
    toPath(c, ctrl);
    const GeoPathPoint l0 = P(-38.726565598208545, 67.394585458879448), l1 = P(90.861875259968343, 18.953261448950329);
    double k[4];
    geoLineCubicCoefficients(ctrl, l0, l1, k);
    double roots[3];
    ASSERT_EQ(geoCubicRootsInRange(k[0], k[1], k[2], k[3], 1e-6, roots), 1);
    EXPECT_NEAR(roots[0], 0.0737152828, 1e-8);
    int32_t count = 0;
    GeoHitKind kind = 0;
    GeoPathPoint pts[3];
    double tc[3], tl[3];
    ASSERT_EQ(geoBezierLineIntersect(ctrl, l0, l1, 1e-6, count, kind, pts, tc, tl, 3), GEO_OK);
    EXPECT_EQ(count, 1);
}

// Lines against random curves compared with long double roots of the
// line's cubic. Curves that are nearly straight go through the curve
// search; a third of the pairs make sure of that route.
TEST_F(KernelBezierLine, AgreesWithAHighPrecisionReference)
{
    std::mt19937 rng(20240611);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const double tol = 1e-6;
    int checked = 0, hits = 0;
    for (int pair = 0; pair < 3000; ++pair) {
        Curve c = randomCurve(rng, 100.0);
        if (pair % 3 == 2) {
            // Nearly straight: controls close to the chord's thirds.
            const double dx = c[6] - c[0], dy = c[7] - c[1];
            const double len = std::hypot(dx, dy);
            const double nx = -dy / len, ny = dx / len;
            const double o1 = (u(rng) - 0.5) * 0.02 * len, o2 = (u(rng) - 0.5) * 0.02 * len;
            c[2] = c[0] + dx / 3 + o1 * nx;
            c[3] = c[1] + dy / 3 + o1 * ny;
            c[4] = c[0] + 2 * dx / 3 + o2 * nx;
            c[5] = c[1] + 2 * dy / 3 + o2 * ny;
        }
        // A line through a random point of the curve, in a random direction.
        const LP through = bez(c, u(rng));
        const double angle = u(rng) * 2 * GEO_PI;
        const double before = 1 + 80 * u(rng), after = 1 + 80 * u(rng);
        const double lx0 = static_cast<double>(through.x) - before * std::cos(angle);
        const double ly0 = static_cast<double>(through.y) - before * std::sin(angle);
        const double lx1 = static_cast<double>(through.x) + after * std::cos(angle);
        const double ly1 = static_cast<double>(through.y) + after * std::sin(angle);

        // Reference: sign changes of the line's cubic on a fine grid, refined
        // by bisection in long double.
        auto f = [&](LD t) {
            const LP p = bez(c, t);
            return (ly1 - ly0) * (p.x - lx0) - (lx1 - lx0) * (p.y - ly0);
        };
        std::vector<std::pair<double, double>> roots; // curve and line parameter
        const int n = 4000;
        LD prev = f(0);
        for (int i = 1; i <= n; ++i) {
            const LD t = static_cast<LD>(i) / n;
            const LD cur = f(t);
            if ((prev < 0) != (cur < 0)) {
                LD lo = static_cast<LD>(i - 1) / n, hi = t, flo = prev;
                for (int k = 0; k < 80; ++k) {
                    const LD m = (lo + hi) / 2, fm = f(m);
                    if ((fm < 0) == (flo < 0)) {
                        lo = m;
                        flo = fm;
                    } else {
                        hi = m;
                    }
                }
                const LD r = (lo + hi) / 2;
                const LP p = bez(c, r);
                const LD s = std::fabs(lx1 - lx0) > std::fabs(ly1 - ly0) ? (p.x - lx0) / (lx1 - lx0)
                                                                          : (p.y - ly0) / (ly1 - ly0);
                roots.emplace_back(static_cast<double>(r), static_cast<double>(s));
            }
            prev = cur;
        }

        GeoPathPoint ctrl[4];
        toPath(c, ctrl);
        int32_t count = 0;
        GeoHitKind kind = 0;
        GeoPathPoint pts[GEO_BEZIER_LINE_MAX_HITS];
        double tc[GEO_BEZIER_LINE_MAX_HITS], tl[GEO_BEZIER_LINE_MAX_HITS];
        int merged = 7;
        ASSERT_EQ(geoBezierLineIntersect(ctrl, P(lx0, ly0), P(lx1, ly1), tol, count, kind, pts, tc, tl,
                                         GEO_BEZIER_LINE_MAX_HITS, &merged),
                  GEO_OK)
            << pair;
        EXPECT_EQ(merged, 0);
        for (const auto& [r, s] : roots) {
            if (s < 1e-6 || s > 1 - 1e-6 || r < 1e-6 || r > 1 - 1e-6)
                continue; // at an end: either answer is right
            ++checked;
            bool found = false;
            for (int32_t i = 0; i < count && !found; ++i)
                found = std::fabs(tc[i] - r) < 1e-5 && std::fabs(tl[i] - s) < 1e-5;
            ASSERT_TRUE(found) << "pair " << pair << " missed r=" << r << " s=" << s << " count " << count;
        }
        for (int32_t i = 0; i < count; ++i) {
            ++hits;
            const LP p = bez(c, tc[i]);
            const double lx = lx0 + tl[i] * (lx1 - lx0), ly = ly0 + tl[i] * (ly1 - ly0);
            ASSERT_LT(std::hypot(static_cast<double>(p.x) - lx, static_cast<double>(p.y) - ly), 1e-4)
                << "pair " << pair << " hit " << i;
            ASSERT_LT(dist(p, GeoXY{pts[i].x, pts[i].y}), 1e-4) << "pair " << pair << " hit " << i;
            for (int32_t j = 0; j < i; ++j)
                ASSERT_FALSE(std::fabs(tc[i] - tc[j]) < 1e-4 && std::fabs(tl[i] - tl[j]) < 1e-4)
                    << "pair " << pair << " duplicate " << j << " " << i;
        }
    }
    EXPECT_GT(checked, 2500);
    EXPECT_GE(hits, checked);
}

// ---------------------------------------------------------------------------
// Curve by curve

class KernelBezierCurves : public KernelTest {};

TEST_F(KernelBezierCurves, TwoCrossingsComeInOrderOfTheFirstCurve)
{
    // An arch and a flat S: they cross twice.
    const Curve a = makeCurve(0, 0, 1, 2, 2, 2, 3, 0);
    const Curve b = makeCurve(3, 1, 2, 1, 1, 1, 0, 1); // y = 1, right to left, as a cubic
    const Hits h = curveCurve(a, b, 1e-6);
    ASSERT_EQ(h.status, GEO_OK);
    EXPECT_EQ(h.kind, GEO_HIT_POINTS);
    ASSERT_EQ(h.count, 2);
    EXPECT_LT(h.t1[0], h.t1[1]);
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(h.points[i].y, 1.0, 1e-6);
        EXPECT_NEAR(static_cast<double>(bez(a, h.t1[i]).y), 1.0, 1e-5);
        EXPECT_NEAR(h.t2[i], (3 - h.points[i].x) / 3, 1e-6);
    }
    EXPECT_NEAR(h.t1[0] + h.t1[1], 1.0, 1e-6);
    EXPECT_EQ(h.t1[2], -77.0); // nothing written past the count
}

TEST_F(KernelBezierCurves, CoincidentReversedAndSubCurves)
{
    const Curve a = makeCurve(0, 0, 10, 30, 40, -20, 50, 10);
    Hits h = curveCurve(a, a, 1e-6);
    ASSERT_EQ(h.status, GEO_OK);
    EXPECT_EQ(h.kind, GEO_HIT_COINCIDENT);
    ASSERT_EQ(h.count, 2);
    EXPECT_EQ(h.t1[0], 0.0);
    EXPECT_EQ(h.t2[0], 0.0);
    EXPECT_EQ(h.t1[1], 1.0);
    EXPECT_EQ(h.t2[1], 1.0);
    EXPECT_EQ(h.points[0].x, 0.0);
    EXPECT_EQ(h.points[1].x, 50.0);

    h = curveCurve(a, reversed(a), 1e-6);
    EXPECT_EQ(h.kind, GEO_HIT_COINCIDENT);
    ASSERT_EQ(h.count, 2);
    EXPECT_EQ(h.t2[0], 1.0);
    EXPECT_EQ(h.t2[1], 0.0);

    // The piece [0.25, 0.6] of a as a curve of its own.
    GeoXY whole[4], piece[4];
    for (int i = 0; i < 4; ++i)
        whole[i] = GeoXY{a[2 * i], a[2 * i + 1]};
    geoBezierSubCurve(whole, 0.25, 0.6, piece);
    const Curve sub = makeCurve(piece[0].x, piece[0].y, piece[1].x, piece[1].y, piece[2].x, piece[2].y, piece[3].x,
                                piece[3].y);
    h = curveCurve(a, sub, 1e-6);
    ASSERT_EQ(h.status, GEO_OK);
    EXPECT_EQ(h.kind, GEO_HIT_OVERLAP);
    ASSERT_EQ(h.count, 2);
    EXPECT_NEAR(h.t1[0], 0.25, 1e-6);
    EXPECT_NEAR(h.t2[0], 0.0, 1e-6);
    EXPECT_NEAR(h.t1[1], 0.6, 1e-6);
    EXPECT_NEAR(h.t2[1], 1.0, 1e-6);
    // Reversed sub-curve, and the sub-curve as the first curve.
    h = curveCurve(a, reversed(sub), 1e-6);
    EXPECT_EQ(h.kind, GEO_HIT_OVERLAP);
    ASSERT_EQ(h.count, 2);
    EXPECT_NEAR(h.t1[0], 0.25, 1e-6);
    EXPECT_NEAR(h.t2[0], 1.0, 1e-6);
    EXPECT_NEAR(h.t1[1], 0.6, 1e-6);
    EXPECT_NEAR(h.t2[1], 0.0, 1e-6);
    h = curveCurve(sub, a, 1e-6);
    EXPECT_EQ(h.kind, GEO_HIT_OVERLAP);
    ASSERT_EQ(h.count, 2);
    EXPECT_NEAR(h.t1[0], 0.0, 1e-6);
    EXPECT_NEAR(h.t2[0], 0.25, 1e-6);
    EXPECT_NEAR(h.t1[1], 1.0, 1e-6);
    EXPECT_NEAR(h.t2[1], 0.6, 1e-6);
}

// Sub-curves that start where their curve turns sharply (next to a loop's
// crossing, by a cusp): their ends must still be found on the curve, else
// the overlap is reported as a crossing or two.
TEST_F(KernelBezierCurves, SubCurvesBySharpTurnsAreOverlaps)
{
    struct Case {
        Curve a;
        double lo, hi;
    };
    const Case cases[] = {
        {{75.767726108791663, 52.949150927507162, 99.186412395338323, 37.482156236885558, 57.617068717353703,
          69.048977711133901, 47.234278496987109, 44.954963671399895},
         0.195217841, 0.616738117},
        {{29.832118086763089, 38.922327411979118, 9.6544124549915811, 73.473954844364584, 38.356949770256094,
          5.3873971693306215, 90.849073892563894, 56.503326800148443},
         0.213273286, 0.685863663},
        {{31.307064571458813, 73.335781503493507, 60.000857149717802, 1.615062779932513, 8.7143001134403661,
          70.167422672541846, 99.863409184705816, 38.907543258526509},
         0.36884983787653686, 0.58613627914641575},
    };
    for (const Case& c : cases) {
        GeoXY whole[4], piece[4];
        for (int i = 0; i < 4; ++i)
            whole[i] = GeoXY{c.a[2 * i], c.a[2 * i + 1]};
        geoBezierSubCurve(whole, c.lo, c.hi, piece);
        const Curve sub = makeCurve(piece[0].x, piece[0].y, piece[1].x, piece[1].y, piece[2].x, piece[2].y,
                                    piece[3].x, piece[3].y);
        double t = 0, d = 0;
        GeoXY foot;
        ASSERT_EQ(geoPointOnBezier(c.a.data(), piece[0], 1e-6, t, d, foot), 1) << c.lo;
        EXPECT_NEAR(t, c.lo, 1e-9);
        const Hits h = curveCurve(c.a, sub, 1e-6);
        ASSERT_EQ(h.status, GEO_OK);
        EXPECT_EQ(h.kind, GEO_HIT_OVERLAP) << c.lo;
        ASSERT_EQ(h.count, 2) << c.lo;
        EXPECT_NEAR(h.t1[0], c.lo, 1e-9);
        EXPECT_NEAR(h.t1[1], c.hi, 1e-9);
        EXPECT_NEAR(h.t2[0], 0.0, 1e-9);
        EXPECT_NEAR(h.t2[1], 1.0, 1e-9);
    }
}

TEST_F(KernelBezierCurves, PieceCoincidence)
{
    const Curve a = makeCurve(0, 0, 10, 30, 40, -20, 50, 10);
    GeoHitKind kind = 0;
    int direction = -1;
    EXPECT_EQ(geoBezierPiecesCoincide(a.data(), 0, 1, a.data(), 0, 1, 1e-6, kind, direction), GEO_OK);
    EXPECT_EQ(kind, GEO_HIT_COINCIDENT);
    EXPECT_EQ(direction, 1);
    const Curve r = reversed(a);
    geoBezierPiecesCoincide(a.data(), 0.2, 0.5, r.data(), 0.5, 0.8, 1e-6, kind, direction);
    EXPECT_EQ(kind, GEO_HIT_COINCIDENT);
    EXPECT_EQ(direction, 0);
    geoBezierPiecesCoincide(a.data(), 0.2, 0.5, a.data(), 0.2, 0.51, 1e-6, kind, direction);
    EXPECT_EQ(kind, GEO_HIT_NONE);
    // Empty ranges, and ranges starting at the curve's end, never coincide.
    geoBezierPiecesCoincide(a.data(), 0.5, 0.5, a.data(), 0.5, 0.5, 1e-6, kind, direction);
    EXPECT_EQ(kind, GEO_HIT_NONE);
    geoBezierPiecesCoincide(a.data(), 1.0, 1.2, a.data(), 1.0, 1.2, 1e-6, kind, direction);
    EXPECT_EQ(kind, GEO_HIT_NONE);
}

TEST_F(KernelBezierCurves, PointOnACurve)
{
    const Curve a = makeCurve(0, 0, 10, 30, 40, -20, 50, 10);
    double t = 0, d = 0;
    GeoXY foot;
    const LP mid = bez(a, 0.37);
    ASSERT_EQ(geoPointOnBezier(a.data(), GeoXY{static_cast<double>(mid.x), static_cast<double>(mid.y)}, 1e-6, t, d,
                               foot),
              1);
    EXPECT_NEAR(t, 0.37, 1e-6);
    EXPECT_LT(d, 1e-6);
    EXPECT_EQ(geoPointOnBezier(a.data(), GeoXY{static_cast<double>(mid.x), static_cast<double>(mid.y) + 0.01}, 1e-6,
                               t, d, foot),
              0);
    EXPECT_EQ(geoPointOnBezier(a.data(), GeoXY{25, 80}, 1e-6, t, d, foot), 0);
    ASSERT_EQ(geoPointOnBezier(a.data(), GeoXY{50, 10 + 1e-7}, 1e-6, t, d, foot), 1);
    EXPECT_EQ(t, 1.0);
    EXPECT_EQ(foot.x, 50.0);
    // A line as a cubic has no cubic implicit form; the search decides.
    const Curve line = makeCurve(0, 0, 1, 1, 2, 2, 3, 3);
    ASSERT_EQ(geoPointOnBezier(line.data(), GeoXY{1.5, 1.5}, 1e-6, t, d, foot), 1);
    EXPECT_NEAR(t, 0.5, 1e-6);
    EXPECT_EQ(geoPointOnBezier(line.data(), GeoXY{1.5, 1.6}, 1e-6, t, d, foot), 0);
}

TEST_F(KernelBezierCurves, HitsAtASharedPieceBoundaryAreKeptOnce)
{
    // Two mirror-image arches crossing exactly at t = 0.5 of both, where the
    // subdivision puts a piece boundary: the crossing is found by the
    // pieces on both sides and kept once.
    const Curve a = makeCurve(0, 0, 1, 2, 2, -2, 3, 0);
    const Curve b = makeCurve(0, 1, 1, -1, 2, 3, 3, -1);
    const Hits h = curveCurve(a, b, 1e-6);
    ASSERT_EQ(h.status, GEO_OK);
    const std::vector<Root> roots = referenceRoots(a, b);
    EXPECT_EQ(compare(a, b, h, roots, 1e-6, 1e-5), "");
    EXPECT_EQ(h.count, static_cast<int32_t>(roots.size()));
}

TEST_F(KernelBezierCurves, BoxedEntry)
{
    const Curve a = makeCurve(0, 0, 1, 1, 2, 1, 3, 0);
    const Curve b = makeCurve(0, 1.001, 1, 2, 2, 2, 3, 1.001); // control box 0.001 above a's
    int32_t count = 5;
    GeoHitKind kind = 5;
    double t1[GEO_BEZIER_MAX_HITS], t2[GEO_BEZIER_MAX_HITS];
    GeoXY pts[GEO_BEZIER_MAX_HITS];
    EXPECT_EQ(geoBezierBezierIntersectBoxed(a.data(), b.data(), 1e-6, count, kind, t1, t2, pts), GEO_OK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(kind, GEO_HIT_NONE);
    const Curve dot = makeCurve(5, 5, 5, 5, 5, 5, 5, 5);
    EXPECT_EQ(geoBezierBezierIntersectBoxed(a.data(), dot.data(), 1e-6, count, kind, t1, t2, pts), GEO_NOT_FOUND);
    EXPECT_EQ(kind, GEO_HIT_DEGENERATE);
    EXPECT_EQ(count, 0);
    // Boxes that meet run the search.
    const Curve cross = makeCurve(1.5, -1, 1.5, 0, 1.5, 1, 1.5, 2);
    EXPECT_EQ(geoBezierBezierIntersectBoxed(a.data(), cross.data(), 1e-6, count, kind, t1, t2, pts), GEO_OK);
    EXPECT_EQ(count, 1);
    // A line as the first curve.
    const double line[4] = {1.5, -1, 1.5, 2};
    EXPECT_EQ(geoLineBezierIntersectAsCurves(line, a.data(), 1e-6, count, kind, t1, t2, pts), GEO_OK);
    ASSERT_EQ(count, 1);
    EXPECT_NEAR(t2[0], 0.5, 1e-6);
    EXPECT_NEAR(t1[0], (0.75 + 1) / 3, 1e-6);
}

TEST_F(KernelBezierCurves, WorkStackGrowsAndReturnsPairsLastInFirstOut)
{
    GeoPairStack stack;
    ASSERT_EQ(geoPairStackCreate(stack), GEO_OK);
    EXPECT_EQ(stack.capacity, GEO_PAIR_STACK_STEP);
    GeoXY a[4], b[4];
    for (int k = 0; k < 60; ++k) {
        for (int i = 0; i < 4; ++i) {
            a[i] = GeoXY{k * 10.0 + i, -k * 1.0};
            b[i] = GeoXY{-k * 10.0 - i, k * 2.0};
        }
        ASSERT_EQ(geoPairStackPush(stack, a, k, k + 0.5, b, -k, -k - 0.5), GEO_OK);
        EXPECT_GE(stack.capacity - stack.used, 10);
    }
    EXPECT_EQ(stack.used, 600);
    EXPECT_GE(stack.capacity, 600 + 10);
    EXPECT_EQ(stack.capacity % GEO_PAIR_STACK_STEP, 0);
    for (int k = 59; k >= 0; --k) {
        double a0, a1, b0, b1;
        ASSERT_EQ(geoPairStackPop(stack, a, a0, a1, b, b0, b1), GEO_OK);
        EXPECT_EQ(a0, k);
        EXPECT_EQ(a1, k + 0.5);
        EXPECT_EQ(b1, -k - 0.5);
        EXPECT_EQ(a[3].x, k * 10.0 + 3);
        EXPECT_EQ(b[2].y, k * 2.0);
    }
    double a0, a1, b0, b1;
    EXPECT_EQ(geoPairStackPop(stack, a, a0, a1, b, b0, b1), GEO_BAD_ARG);
    geoPairStackFree(stack);
    EXPECT_EQ(stack.entries, nullptr);
}

TEST_F(KernelBezierCurves, FailuresLeaveNothingBehind)
{
    const Curve a = makeCurve(0, 0, 1, 2, 2, 2, 3, 0);
    const Curve b = makeCurve(0, 1, 1, 1, 2, 1, 3, 1);
    int32_t count = 3;
    GeoHitKind kind = 3;
    double t1[GEO_BEZIER_MAX_HITS], t2[GEO_BEZIER_MAX_HITS];
    GeoXY pts[GEO_BEZIER_MAX_HITS];
    EXPECT_EQ(geoBezierBezierIntersect(a.data(), b.data(), 0.0, count, kind, t1, t2, pts), GEO_BAD_ARG);
    EXPECT_EQ(geoBezierBezierIntersect(a.data(), b.data(), NAN, count, kind, t1, t2, pts), GEO_BAD_ARG);
    Curve bad = b;
    bad[3] = INFINITY;
    EXPECT_EQ(geoBezierBezierIntersect(a.data(), bad.data(), 1e-6, count, kind, t1, t2, pts), GEO_BAD_ARG);
    EXPECT_EQ(geoBezierBezierIntersect(a.data(), b.data(), 1e-6, count, kind, nullptr, t2, pts), GEO_BAD_ARG);
    EXPECT_EQ(count, 0);
    // Without the memory manager the work stack cannot be made.
    geoMemCleanUp();
    EXPECT_EQ(geoBezierBezierIntersect(a.data(), b.data(), 1e-6, count, kind, t1, t2, pts), GEO_NO_MEMORY);
    EXPECT_EQ(count, 0);
    geoMemInit();
}

// Random pairs of curves (loops and cusps among them) against the long
// double subdivision.
TEST_F(KernelBezierCurves, RandomPairsAgreeWithAHighPrecisionReference)
{
    std::mt19937 rng(1234567);
    int totalRoots = 0;
    for (int pair = 0; pair < 2000; ++pair) {
        const double tol = pair % 4 == 3 ? 1e-4 : 1e-6;
        const Curve a = randomCurve(rng, 100.0);
        const Curve b = randomCurve(rng, 100.0);
        const Hits h = curveCurve(a, b, tol);
        const std::vector<Root> roots = referenceRoots(a, b);
        totalRoots += static_cast<int>(roots.size());
        ASSERT_EQ(compare(a, b, h, roots, tol, 10 * tol), "") << "pair " << pair;
        ASSERT_LE(h.count, GEO_BEZIER_MAX_HITS);
        if (!roots.empty()) {
            EXPECT_EQ(h.kind, GEO_HIT_POINTS) << "pair " << pair;
        }
    }
    EXPECT_GT(totalRoots, 1000);
    std::printf("worst: point %.3g tolerances, parameter %.3g, off the curves %.3g\n", g_worst.pointError, g_worst.paramError, g_worst.offCurve);
}

// Drawings lie far from the origin too: the same agreement there, where
// rounding of the coordinates is a hundred times coarser.
TEST_F(KernelBezierCurves, PairsFarFromTheOriginAgreeWithTheReference)
{
    std::mt19937 rng(4242);
    int totalRoots = 0;
    for (int pair = 0; pair < 500; ++pair) {
        Curve a = randomCurve(rng, 100.0), b = randomCurve(rng, 100.0);
        for (int i = 0; i < 8; i += 2) {
            a[i] += 5000.0;
            b[i] += 5000.0;
            a[i + 1] -= 3000.0;
            b[i + 1] -= 3000.0;
        }
        const Hits h = curveCurve(a, b, 1e-6);
        const std::vector<Root> roots = referenceRoots(a, b);
        totalRoots += static_cast<int>(roots.size());
        ASSERT_EQ(compare(a, b, h, roots, 1e-6, 1e-5), "") << "pair " << pair;
    }
    EXPECT_GT(totalRoots, 250);
}

// Adversarial pairs: touching curves, coincident and reversed copies,
// sub-curves and overlapping pieces, shared end points.
TEST_F(KernelBezierCurves, AdversarialPairs)
{
    std::mt19937 rng(99);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const double tol = 1e-6;
    for (int n = 0; n < 300; ++n) {
        const Curve a = randomCurve(rng, 100.0);
        GeoXY whole[4];
        for (int i = 0; i < 4; ++i)
            whole[i] = GeoXY{a[2 * i], a[2 * i + 1]};
        auto piece = [&](double lo, double hi) {
            GeoXY p[4];
            geoBezierSubCurve(whole, lo, hi, p);
            return makeCurve(p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y, p[3].x, p[3].y);
        };

        // Coincident and reversed.
        Hits h = curveCurve(a, a, tol);
        ASSERT_EQ(h.kind, GEO_HIT_COINCIDENT) << n;
        h = curveCurve(a, reversed(a), tol);
        ASSERT_EQ(h.kind, GEO_HIT_COINCIDENT) << n;
        ASSERT_EQ(h.t2[0], 1.0);

        // A sub-curve, either way round.
        const double lo = 0.05 + 0.4 * u(rng), hi = lo + 0.1 + 0.4 * u(rng);
        const bool back = n % 2 == 1;
        const Curve sub = back ? reversed(piece(lo, hi)) : piece(lo, hi);
        h = curveCurve(a, sub, tol);
        ASSERT_EQ(h.status, GEO_OK) << n;
        ASSERT_EQ(h.kind, GEO_HIT_OVERLAP) << n;
        ASSERT_EQ(h.count, 2) << n;
        EXPECT_NEAR(h.t1[0], lo, 1e-5) << n;
        EXPECT_NEAR(h.t1[1], hi, 1e-5) << n;
        EXPECT_NEAR(h.t2[0], back ? 1.0 : 0.0, 1e-5) << n;
        EXPECT_NEAR(h.t2[1], back ? 0.0 : 1.0, 1e-5) << n;

        // Two overlapping pieces: [lo, mid2] and [mid1, hi] share [mid1, mid2].
        const double mid1 = lo + (hi - lo) * 0.3, mid2 = lo + (hi - lo) * 0.7;
        const Curve p1 = piece(lo, mid2), p2 = piece(mid1, hi);
        h = curveCurve(p1, p2, tol);
        ASSERT_EQ(h.kind, GEO_HIT_OVERLAP) << n;
        ASSERT_EQ(h.count, 2) << n;
        for (int i = 0; i < 2; ++i) {
            const LP on1 = bez(p1, h.t1[i]), on2 = bez(p2, h.t2[i]);
            EXPECT_LT(dist(on1, h.points[i]), 1e-5) << n;
            EXPECT_LT(dist(on2, h.points[i]), 1e-5) << n;
        }
        EXPECT_NEAR(h.t1[0], (mid1 - lo) / (mid2 - lo), 1e-5) << n;
        EXPECT_NEAR(h.t1[1], 1.0, 1e-5) << n;

        // Two pieces that share an end point and overlap back from it: the
        // shared end does not hide the overlap.
        const Curve head = piece(lo, hi), tail = reversed(piece(mid1, hi));
        h = curveCurve(head, tail, tol);
        ASSERT_EQ(h.kind, GEO_HIT_OVERLAP) << n;
        ASSERT_EQ(h.count, 2) << n;
        EXPECT_NEAR(h.t1[0], (mid1 - lo) / (hi - lo), 1e-5) << n;
        EXPECT_NEAR(h.t2[0], 1.0, 1e-5) << n;
        EXPECT_NEAR(h.t1[1], 1.0, 1e-5) << n;
        EXPECT_NEAR(h.t2[1], 0.0, 1e-5) << n;

        // A curve starting where a ends, leaving at an angle: one hit at the joint.
        const double turn = 0.3 + 2.5 * u(rng);
        const double dx = a[6] - a[4], dy = a[7] - a[5];
        const double ex = dx * std::cos(turn) - dy * std::sin(turn), ey = dx * std::sin(turn) + dy * std::cos(turn);
        const Curve next = makeCurve(a[6], a[7], a[6] + ex, a[7] + ey, a[6] + 2 * ex + 5 * u(rng),
                                     a[7] + 2 * ey + 5 * u(rng), a[6] + 3 * ex, a[7] + 3 * ey - 10 * u(rng));
        h = curveCurve(a, next, tol);
        std::vector<Root> roots = referenceRoots(a, next);
        ASSERT_EQ(compare(a, next, h, roots, tol, 10 * tol), "") << "joint " << n;
        bool joint = false;
        for (int32_t i = 0; i < h.count; ++i)
            joint = joint || (std::fabs(h.t1[i] - 1) < 1e-5 && std::fabs(h.t2[i]) < 1e-5);
        EXPECT_TRUE(joint) << "joint " << n;

        // Touching: b is a mirrored in its tangent at t = 0.5, so the two
        // meet there tangentially (and may cross elsewhere).
        const LP m = bez(a, 0.5), d = bezDeriv(a, 0.5);
        const double len = std::hypot(static_cast<double>(d.x), static_cast<double>(d.y));
        if (len < 1.0)
            continue;
        const double tx = static_cast<double>(d.x) / len, ty = static_cast<double>(d.y) / len;
        Curve mirror;
        for (int i = 0; i < 4; ++i) {
            const double rx = a[2 * i] - static_cast<double>(m.x), ry = a[2 * i + 1] - static_cast<double>(m.y);
            const double along = rx * tx + ry * ty;
            mirror[2 * i] = static_cast<double>(m.x) + 2 * along * tx - rx;
            mirror[2 * i + 1] = static_cast<double>(m.y) + 2 * along * ty - ry;
        }
        h = curveCurve(a, mirror, tol);
        roots = referenceRoots(a, mirror);
        ASSERT_EQ(compare(a, mirror, h, roots, tol, 10 * tol, 0.01, 0.5, 0.5), "") << "touch " << n;
        bool touch = false;
        for (int32_t i = 0; i < h.count; ++i)
            touch = touch || (std::fabs(h.t1[i] - 0.5) < 0.01 && std::fabs(h.t2[i] - 0.5) < 0.01);
        EXPECT_TRUE(touch) << "touch " << n;
    }
}

// A line and a nearly straight curve whose result holds more hits than
// the caller's room: the routine merges them and says so.
TEST_F(KernelBezierLine, MoreHitsThanRoomAreMergedAndFlagged)
{
    // A flat S along the x axis, within the tolerance of it near its ends
    // and its middle: the curve search reports overlap clusters there, five
    // hits in all.
    const Curve c = makeCurve(0, 0, 1, 0.01, 2, -0.01, 3, 0);
    GeoPathPoint ctrl[4];
    toPath(c, ctrl);
    const double tol = 0.001;
    int32_t all = 0, few = 0;
    GeoHitKind kindAll = 0, kindFew = 0;
    GeoPathPoint pa[GEO_BEZIER_LINE_MAX_HITS], pf[GEO_BEZIER_LINE_MAX_HITS];
    double ca[GEO_BEZIER_LINE_MAX_HITS], la[GEO_BEZIER_LINE_MAX_HITS];
    double cf[GEO_BEZIER_LINE_MAX_HITS], lf[GEO_BEZIER_LINE_MAX_HITS];
    std::fill(std::begin(cf), std::end(cf), -77.0);
    int merged = 0;
    ASSERT_EQ(geoBezierLineIntersect(ctrl, P(-1, 0), P(4, 0), tol, all, kindAll, pa, ca, la,
                                     GEO_BEZIER_LINE_MAX_HITS, &merged),
              GEO_OK);
    EXPECT_EQ(merged, 0);
    ASSERT_GT(all, 3) << "the case must produce more hits than the algebraic route can";
    ASSERT_EQ(geoBezierLineIntersect(ctrl, P(-1, 0), P(4, 0), tol, few, kindFew, pf, cf, lf, 3, &merged), GEO_OK);
    EXPECT_EQ(merged, 1);
    ASSERT_EQ(few, 3);
    EXPECT_EQ(cf[3], -77.0); // nothing written past the room
    EXPECT_EQ(kindFew, kindAll);
    EXPECT_EQ(kindAll, GEO_HIT_OVERLAP);
    EXPECT_EQ(all, 5);
    // The first and last hit along the line survive, and the middle crossing.
    EXPECT_EQ(lf[0], la[0]);
    EXPECT_NEAR(lf[1], 0.5, 1e-9);
    EXPECT_NEAR(cf[1], 0.5, 1e-9);
    EXPECT_EQ(lf[2], la[all - 1]);
    EXPECT_EQ(cf[2], ca[all - 1]);
}

} // namespace
