#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "kernel/kernel_fixture.h"
#include "shapecore/kernel/evaluate.h"

namespace {

GeoPathPoint P(double x, double y) { return GeoPathPoint{y, x}; }

GeoPathPoint bezierAt(const GeoPathPoint* c, double t)
{
    const double s = 1 - t;
    return P(s * s * s * c[0].x + 3 * s * s * t * c[1].x + 3 * s * t * t * c[2].x + t * t * t * c[3].x,
             s * s * s * c[0].y + 3 * s * s * t * c[1].y + 3 * s * t * t * c[2].y + t * t * t * c[3].y);
}

TEST(SegmentEval, Lines)
{
    GeoVector v;
    EXPECT_EQ(geoLineEval(GEO_EVAL_POINT, P(1, 1), P(3, 5), 1.5, v), GEO_OK);
    EXPECT_DOUBLE_EQ(v.x, 4);
    EXPECT_DOUBLE_EQ(v.y, 7);
    EXPECT_EQ(geoLineEval(GEO_EVAL_TANGENT, P(1, 1), P(4, 5), 0.3, v), GEO_OK);
    EXPECT_DOUBLE_EQ(v.x, 0.6);
    EXPECT_DOUBLE_EQ(v.y, 0.8);
    EXPECT_EQ(geoLineEval(GEO_EVAL_TANGENT, P(0, 0), P(1e-9, 0), 0, v), GEO_DEGENERATE);
    EXPECT_EQ(v.x, 0);
    EXPECT_EQ(v.y, 0);
    EXPECT_EQ(geoLineEval(GEO_EVAL_SECOND, P(0, 0), P(1, 0), 0, v), GEO_OK);
    EXPECT_EQ(v.x, 0);
    EXPECT_EQ(geoLineEval(3, P(0, 0), P(1, 0), 0, v), GEO_BAD_ARG);
}

TEST(SegmentEval, Beziers)
{
    const GeoPathPoint c[4] = {P(0, 0), P(1, 2), P(3, 3), P(4, 0)};
    double x, y;
    for (double t : {0.0, 0.25, 0.5, 0.9, 1.0}) {
        EXPECT_EQ(geoBezierEval(x, y, c, nullptr, t, GEO_EVAL_POINT), GEO_OK);
        EXPECT_NEAR(x, bezierAt(c, t).x, 1e-12);
        EXPECT_NEAR(y, bezierAt(c, t).y, 1e-12);
    }
    // The tangent at 0 points toward P1, at 1 away from P2.
    EXPECT_EQ(geoBezierEval(x, y, c, nullptr, 0.0, GEO_EVAL_TANGENT), GEO_OK);
    EXPECT_NEAR(x, 1 / std::sqrt(5.0), 1e-12);
    EXPECT_NEAR(y, 2 / std::sqrt(5.0), 1e-12);
    // Second derivative 6 (1 - t) (P0 - 2P1 + P2) + 6 t (P1 - 2P2 + P3) at t = 0.
    EXPECT_EQ(geoBezierEval(x, y, c, nullptr, 0.0, GEO_EVAL_SECOND), GEO_OK);
    EXPECT_DOUBLE_EQ(x, 6.0);
    EXPECT_DOUBLE_EQ(y, -6.0);
    EXPECT_EQ(geoBezierEval(x, y, c, nullptr, 0.5, 3), GEO_BAD_ARG);

    // A first control point on the start: the direction comes from the chord
    // toward the second control point.
    const GeoPathPoint d[4] = {P(0, 0), P(0, 0), P(0, 3), P(5, 5)};
    EXPECT_EQ(geoBezierEval(x, y, d, nullptr, 0.0, GEO_EVAL_TANGENT), GEO_OK);
    EXPECT_DOUBLE_EQ(x, 0.0);
    EXPECT_DOUBLE_EQ(y, 1.0);
    // The same at the far end: from the first control point that differs.
    const GeoPathPoint e[4] = {P(0, 0), P(4, 0), P(5, 5), P(5, 5)};
    EXPECT_EQ(geoBezierEval(x, y, e, nullptr, 1.0, GEO_EVAL_TANGENT), GEO_OK);
    EXPECT_DOUBLE_EQ(x, 1 / std::sqrt(26.0));
    EXPECT_DOUBLE_EQ(y, 5 / std::sqrt(26.0));
    // A curve that is one point has no direction.
    const GeoPathPoint f[4] = {P(2, 2), P(2, 2), P(2, 2), P(2, 2)};
    EXPECT_EQ(geoBezierEval(x, y, f, nullptr, 0.3, GEO_EVAL_TANGENT), GEO_DEGENERATE);
    EXPECT_EQ(x, 0.0);
}

TEST(SegmentEval, Arcs)
{
    const GeoPathPoint centre = P(1, 1);
    double x, y;
    // Counter-clockwise quarter from angle 0.
    EXPECT_EQ(geoArcEval(GEO_EVAL_POINT, x, y, centre, 2, 0, GEO_HALF_PI, 0.5), GEO_OK);
    EXPECT_NEAR(x, 1 + std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(y, 1 + std::sqrt(2.0), 1e-12);
    EXPECT_EQ(geoArcEval(GEO_EVAL_TANGENT, x, y, centre, 2, 0, GEO_HALF_PI, 0), GEO_OK);
    EXPECT_NEAR(x, 0, 1e-15);
    EXPECT_NEAR(y, 1, 1e-15);
    EXPECT_EQ(geoArcEval(GEO_EVAL_TANGENT, x, y, centre, 2, 0, -GEO_HALF_PI, 0), GEO_OK);
    EXPECT_NEAR(x, 0, 1e-15);
    EXPECT_NEAR(y, -1, 1e-15);
    EXPECT_EQ(geoArcEval(GEO_EVAL_SECOND, x, y, centre, 2, 0, GEO_HALF_PI, 0), GEO_OK);
    EXPECT_NEAR(x, -1, 1e-15);
    EXPECT_NEAR(y, 0, 1e-15);
    // Parameters just past the end snap to it; further out they are refused.
    EXPECT_EQ(geoArcEval(GEO_EVAL_POINT, x, y, centre, 2, 0, GEO_HALF_PI, 1.00005), GEO_OK);
    EXPECT_DOUBLE_EQ(x, 1 + 2 * std::cos(GEO_HALF_PI));
    EXPECT_DOUBLE_EQ(y, 3);
    EXPECT_EQ(geoArcEval(GEO_EVAL_POINT, x, y, centre, 2, 0, GEO_HALF_PI, 1.001), GEO_BAD_ARG);
    EXPECT_EQ(geoArcEval(GEO_EVAL_POINT, x, y, centre, 2, 0, GEO_HALF_PI, -0.001), GEO_BAD_ARG);
    EXPECT_EQ(geoArcEval(GEO_EVAL_TANGENT, x, y, centre, 0, 0, GEO_HALF_PI, 0.5), GEO_DEGENERATE);
}

TEST(SegmentEval, DispatchByCode)
{
    // Quarter arc from (1,0) over (cos 45, sin 45) to (0,1) about the origin.
    const double h = std::sqrt(0.5);
    const GeoPathPoint arc[5] = {P(1, 0), P(h, h), P(0, 0), GeoPathPoint{GEO_HALF_PI, 0.0}, P(0, 1)};
    double x, y;
    EXPECT_EQ(geoSegmentEval(arc, GEO_CODE_ARC_MID, 0.5, GEO_EVAL_POINT, x, y), GEO_OK);
    EXPECT_NEAR(x, h, 1e-15);
    EXPECT_NEAR(y, h, 1e-15);
    const GeoPathPoint line[2] = {P(0, 0), P(2, 0)};
    EXPECT_EQ(geoSegmentEval(line, GEO_CODE_LINE_END, 0.25, GEO_EVAL_POINT, x, y), GEO_OK);
    EXPECT_EQ(x, 0.5);
    EXPECT_EQ(geoSegmentEval(line, GEO_CODE_ARC_END, 0.25, GEO_EVAL_POINT, x, y), GEO_BAD_CODE);
}

TEST(SegmentEval, SplitAndPointAt)
{
    const GeoXY c[4] = {{0, 0}, {1, 2}, {3, 3}, {4, 0}};
    GeoXY pt, l1, l2, r1, r2;
    geoBezierSplit(c, 0.5, pt, l1, l2, r1, r2);
    EXPECT_DOUBLE_EQ(l1.x, 0.5);
    EXPECT_DOUBLE_EQ(l1.y, 1.0);
    EXPECT_DOUBLE_EQ(l2.x, 1.25);
    EXPECT_DOUBLE_EQ(l2.y, 1.75);
    EXPECT_DOUBLE_EQ(pt.x, 2.0);
    EXPECT_DOUBLE_EQ(pt.y, 1.875);
    EXPECT_DOUBLE_EQ(r1.x, 2.75);
    EXPECT_DOUBLE_EQ(r2.x, 3.5);
    EXPECT_DOUBLE_EQ(r2.y, 1.5);

    // The halves trace the curve: the left half at s is the curve at s t.
    const GeoPathPoint g[4] = {P(0, 0), P(1, 2), P(3, 3), P(4, 0)};
    GeoPathPoint p, a1, a2, b1, b2;
    geoBezierSplit(g, 0.3, p, a1, a2, b1, b2);
    const GeoPathPoint left[4] = {g[0], a1, a2, p};
    const GeoPathPoint right[4] = {p, b1, b2, g[3]};
    for (double s : {0.2, 0.7}) {
        EXPECT_NEAR(bezierAt(left, s).x, bezierAt(g, 0.3 * s).x, 1e-12);
        EXPECT_NEAR(bezierAt(right, s).y, bezierAt(g, 0.3 + 0.7 * s).y, 1e-12);
    }

    GeoXY q;
    geoBezierPointAt(1e-9, c, q);
    EXPECT_EQ(q.x, 0.0);
    geoBezierPointAt(1 - 1e-9, c, q);
    EXPECT_EQ(q.x, 4.0);
    EXPECT_EQ(q.y, 0.0);
}

TEST(SegmentEval, FlatnessTests)
{
    // Controls at distance 1 on one side: flat from tolerance 3/4.
    const GeoPathPoint oneSide[4] = {P(0, 0), P(1, 1), P(2, 1), P(3, 0)};
    EXPECT_EQ(geoBezierIsFlat(oneSide, 0.75), 1);
    EXPECT_EQ(geoBezierIsFlat(oneSide, 0.74), 0);
    // On opposite sides: flat from tolerance 4/9.
    const GeoPathPoint sShape[4] = {P(0, 0), P(1, 1), P(2, -1), P(3, 0)};
    EXPECT_EQ(geoBezierIsFlat(sShape, 0.445), 1);
    EXPECT_EQ(geoBezierIsFlat(sShape, 0.44), 0);
    // A closed loop (P3 on P0) measures from the direction (0, 1).
    const GeoPathPoint loop[4] = {P(0, 0), P(2, 0), P(2, 2), P(0, 0)};
    EXPECT_EQ(geoBezierIsFlat(loop, 1.4), 0);
    EXPECT_EQ(geoBezierIsFlat(loop, 1.5), 1);

    const GeoPathPoint tiny[4] = {P(0, 0), P(0.1, 0.1), P(0.2, 0.1), P(0.3, 0)};
    EXPECT_EQ(geoBezierIsSmall(tiny, 0.3), 1);
    EXPECT_EQ(geoBezierIsSmall(tiny, 0.29), 0);
    EXPECT_EQ(geoBezierFlatTest(1, tiny, 0.3), 1);
    EXPECT_EQ(geoBezierFlatTest(0, oneSide, 0.75), 1);
}

class Flattening : public KernelTest {};

TEST_F(Flattening, StraightCubicGivesItsEnds)
{
    const GeoPathPoint c[4] = {P(0, 0), P(1, 1), P(2, 2), P(3, 3)};
    GeoPathPoint* v = nullptr;
    double* t = nullptr;
    int32_t n = 0;
    ASSERT_EQ(geoFlattenBezier(c, 0.01, v, n, &t), GEO_OK);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(v[0].x, 0);
    EXPECT_EQ(v[1].x, 3);
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[1], 1);
    geoFree(v);
    geoFree(t);
}

TEST_F(Flattening, VerticesFollowTheCurveWithinTheTolerance)
{
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> u(-50, 50);
    for (int iter = 0; iter < 200; ++iter) {
        GeoPathPoint c[4];
        for (auto& p : c)
            p = P(u(rng), u(rng));
        const double tol = iter % 2 ? 0.01 : 0.5;
        GeoPathPoint* v = nullptr;
        double* t = nullptr;
        int32_t n = 0;
        ASSERT_EQ(geoFlattenBezier(c, tol, v, n, iter % 3 ? &t : nullptr), GEO_OK);
        ASSERT_GE(n, 2);
        EXPECT_EQ(v[0].x, c[0].x);
        EXPECT_EQ(v[n - 1].y, c[3].y);
        EXPECT_EQ(geoMemBlockSize(v) / sizeof(GeoPathPoint) % 25, 0u); // grown in blocks of 25
        for (int32_t i = 0; i + 1 < n; ++i) {
            if (t != nullptr) {
                ASSERT_LT(t[i], t[i + 1]);
                // Each vertex is the curve point at its parameter.
                EXPECT_NEAR(bezierAt(c, t[i]).x, v[i].x, 1e-9);
                // The curve between two vertices stays within the tolerance of
                // their chord.
                for (double f : {0.25, 0.5, 0.75}) {
                    const GeoPathPoint q = bezierAt(c, t[i] + f * (t[i + 1] - t[i]));
                    const double dx = v[i + 1].x - v[i].x, dy = v[i + 1].y - v[i].y;
                    const double len = std::hypot(dx, dy);
                    const double dist = len > 0 ? std::fabs((q.x - v[i].x) * dy - (q.y - v[i].y) * dx) / len
                                                : std::hypot(q.x - v[i].x, q.y - v[i].y);
                    ASSERT_LE(dist, tol) << iter;
                }
            }
        }
        geoFree(v);
        geoFree(t);
    }
}

TEST_F(Flattening, SubdivisionDeeperThanTheStackFails)
{
    // A control point that is not a number is never flat: the subdivision
    // runs into the 64-curve stack and gives up, freeing its arrays.
    const GeoPathPoint c[4] = {P(0, 0), P(0, NAN), P(1, 1), P(1, 0)};
    GeoPathPoint* v = reinterpret_cast<GeoPathPoint*>(1);
    double* t = nullptr;
    int32_t n = 7;
    EXPECT_EQ(geoFlattenBezier(c, 0.0, v, n, &t), GEO_STACK_FULL);
    EXPECT_EQ(v, nullptr);
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(geoFlattenBezier(c, -1.0, v, n, &t), GEO_BAD_ARG);
    EXPECT_EQ(geoFlattenBezier(c, NAN, v, n, &t), GEO_BAD_ARG);
}

TEST_F(Flattening, TolerancesBelowTheDirectionThresholdStayBounded)
{
    // Pieces shorter than 1e-8 have no measurable direction, and tolerances
    // below 1e-11 of the curve's size are below what its coordinates
    // resolve; a tolerance of 0 used to subdivide without end.
    for (double size : {0.0001, 1.0, 1000.0}) {
        const GeoPathPoint c[4] = {P(0, 0), P(0, size), P(size, size), P(size, 0)};
        GeoPathPoint* v = nullptr;
        int32_t n = 0;
        ASSERT_EQ(geoFlattenBezier(c, 0.0, v, n, nullptr), GEO_OK);
        EXPECT_GT(n, 100);
        EXPECT_LT(n, 1000000);
        geoFree(v);
    }
}

TEST(FlatteningWithoutMemory, ReportsNoMemory)
{
    const GeoPathPoint c[4] = {P(0, 0), P(0, 1), P(1, 1), P(1, 0)};
    GeoPathPoint* v = nullptr;
    int32_t n = 0;
    EXPECT_EQ(geoFlattenBezier(c, 0.1, v, n, nullptr), GEO_NO_MEMORY);
    EXPECT_EQ(v, nullptr);
}

TEST(BezierStack, PushAndPop)
{
    GeoBezierStack stack;
    const GeoPathPoint c[4] = {P(0, 0), P(1, 1), P(2, 2), P(3, 3)};
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(geoPushBezier(stack, c, i, i + 1), GEO_OK);
    EXPECT_EQ(geoPushBezier(stack, c, 0, 1), GEO_STACK_FULL);
    GeoPathPoint out[4];
    double a, b;
    ASSERT_EQ(geoPopBezier(stack, out, a, b), GEO_OK);
    EXPECT_EQ(a, 63);
    EXPECT_EQ(b, 64);
    EXPECT_EQ(out[2].x, 2);
    EXPECT_EQ(stack.count, 252);
    stack.count = 0;
    EXPECT_EQ(geoPopBezier(stack, out, a, b), GEO_BAD_ARG);
}

} // namespace
