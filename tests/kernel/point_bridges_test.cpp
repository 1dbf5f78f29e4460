// The point bridges between CKPoint (a class with a virtual table, y stored
// before x) and the kernel's point records: each answer is checked against
// figures worked out by hand, and the kernel blocks of the routines that
// allocate are checked to be freed (the fixture counts them).
#include <gtest/gtest.h>

#include <cmath>

#include "kernel/kernel_fixture.h"
#include "shapecore/kernel/point_bridges.h"
#include "shapecore/model/point.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kHandle = 0.552276388;

void expectPoint(const CKPoint& p, double x, double y, double tol = 1e-9)
{
    EXPECT_NEAR(p.x, x, tol);
    EXPECT_NEAR(p.y, y, tol);
}

CKPoint bezierAt(const CKPoint c[4], double t)
{
    const double s = 1.0 - t;
    const double a = s * s * s, b = 3 * s * s * t, d = 3 * s * t * t, e = t * t * t;
    return CKPoint(a * c[0].x + b * c[1].x + d * c[2].x + e * c[3].x, a * c[0].y + b * c[1].y + d * c[2].y + e * c[3].y);
}

using PointBridges = KernelTest;

TEST_F(PointBridges, ReversePointsAndPairConversion)
{
    CKPoint three[3] = {CKPoint(1, 2), CKPoint(3, 4), CKPoint(5, 6)};
    geoReversePoints(3, three);
    expectPoint(three[0], 5, 6);
    expectPoint(three[1], 3, 4);
    expectPoint(three[2], 1, 2);

    CKPoint one[1] = {CKPoint(7, 8)};
    geoReversePoints(1, one);
    expectPoint(one[0], 7, 8);
    geoReversePoints(0, nullptr);  // nothing to do, no crash

    const GeoXY pairs[2] = {{1.5, -2.5}, {3.0, 4.0}};
    CKPoint out[2];
    geoXYToPoints(2, pairs, out);
    expectPoint(out[0], 1.5, -2.5);
    expectPoint(out[1], 3.0, 4.0);
}

TEST_F(PointBridges, LineLineIntersectKinds)
{
    int16_t kind = -1;
    double t1 = 0, t2 = 0;
    CKPoint p;
    // Diagonals of the square (0,0)-(2,2): meet in (1, 1) halfway along both.
    EXPECT_EQ(geoLineLineIntersectPoints(&kind, &t1, &t2, &p, CKPoint(0, 0), CKPoint(2, 2), CKPoint(0, 2),
                                         CKPoint(2, 0)),
              GEO_OK);
    EXPECT_EQ(kind, 1);
    EXPECT_NEAR(t1, 0.5, 1e-12);
    EXPECT_NEAR(t2, 0.5, 1e-12);
    expectPoint(p, 1, 1);

    // The crossing beyond both segments: parameters outside 0..1.
    geoLineLineIntersectPoints(&kind, &t1, &t2, &p, CKPoint(0, 0), CKPoint(1, 0), CKPoint(3, 1), CKPoint(3, 2));
    EXPECT_EQ(kind, 1);
    EXPECT_NEAR(t1, 3.0, 1e-12);
    EXPECT_NEAR(t2, -1.0, 1e-12);
    expectPoint(p, 3, 0);

    geoLineLineIntersectPoints(&kind, nullptr, nullptr, nullptr, CKPoint(0, 0), CKPoint(1, 0), CKPoint(0, 1),
                               CKPoint(1, 1));
    EXPECT_EQ(kind, 6);
    geoLineLineIntersectPoints(&kind, nullptr, nullptr, nullptr, CKPoint(0, 0), CKPoint(1, 0), CKPoint(5, 0),
                               CKPoint(7, 0));
    EXPECT_EQ(kind, 7);
}

TEST_F(PointBridges, PointLineNearest)
{
    CKPoint foot;
    double distance = -1, t = -1;
    EXPECT_EQ(geoPointLineNearest(CKPoint(1, 1), CKPoint(0, 0), &foot, &distance, CKPoint(2, 0), &t), GEO_OK);
    expectPoint(foot, 1, 0);
    EXPECT_NEAR(distance, 1.0, 1e-12);
    EXPECT_NEAR(t, 0.5, 1e-12);

    // The foot on the infinite line, beyond the end.
    geoPointLineNearest(CKPoint(3, -2), CKPoint(0, 0), &foot, &distance, CKPoint(2, 0), &t);
    expectPoint(foot, 3, 0);
    EXPECT_NEAR(distance, 2.0, 1e-12);
    EXPECT_NEAR(t, 1.5, 1e-12);

    // A line of squared length below 1e-13 answers its end with parameter 1.
    geoPointLineNearest(CKPoint(3, 4), CKPoint(0, 0), &foot, &distance, CKPoint(1e-7, 0), &t);
    expectPoint(foot, 1e-7, 0);
    EXPECT_NEAR(t, 1.0, 1e-12);
    EXPECT_NEAR(distance, 5.0, 1e-6);

    // Outputs may be left out.
    EXPECT_EQ(geoPointLineNearest(CKPoint(1, 1), CKPoint(0, 0), nullptr, nullptr, CKPoint(2, 0), nullptr), GEO_OK);
}

TEST_F(PointBridges, PointCurveNearestAgreesWithDenseSampling)
{
    const CKPoint c[4] = {CKPoint(0, 0), CKPoint(1, 2), CKPoint(3, 2), CKPoint(4, 0)};
    const CKPoint queries[] = {CKPoint(2, 3), CKPoint(1, 0.5), CKPoint(3.5, 1.8), CKPoint(-1, -1), CKPoint(5, -0.5)};
    for (const CKPoint& q : queries) {
        double best = 1e300, bestT = 0;
        for (int i = 0; i <= 20000; ++i) {
            const double t = i / 20000.0;
            const double d = bezierAt(c, t).distance(q);
            if (d < best) {
                best = d;
                bestT = t;
            }
        }
        CKPoint point;
        double t = -1, distance = -1;
        ASSERT_EQ(geoPointCurveNearest(c[0], c[1], c[2], c[3], q, 0.001, &point, &t, &distance), GEO_OK);
        EXPECT_NEAR(distance, best, 1e-6) << "query " << q.x << "," << q.y;
        EXPECT_NEAR(t, bestT, 2e-3);
        const CKPoint onCurve = bezierAt(c, t);
        expectPoint(point, onCurve.x, onCurve.y, 1e-9);
    }
    // A query beyond the start is answered by the start itself (t = 0).
    CKPoint point;
    double t = -1, distance = -1;
    geoPointCurveNearest(c[0], c[1], c[2], c[3], CKPoint(-1, -1), 0.001, &point, &t, &distance);
    EXPECT_EQ(t, 0.0);
    expectPoint(point, 0, 0);
    EXPECT_NEAR(distance, std::sqrt(2.0), 1e-12);
}

TEST_F(PointBridges, CurveEvalModes)
{
    const CKPoint c[4] = {CKPoint(0, 0), CKPoint(0, 1), CKPoint(1, 1), CKPoint(1, 0)};
    double x = 0, y = 0;
    ASSERT_EQ(geoCurveEval(0, &x, &y, 0.5, c[0], c[1], c[2], c[3]), GEO_OK);
    EXPECT_NEAR(x, 0.5, 1e-12);
    EXPECT_NEAR(y, 0.75, 1e-12);
    // Derivative at 0.5 is (1.5, 0): the unit tangent is (1, 0).
    ASSERT_EQ(geoCurveEval(1, &x, &y, 0.5, c[0], c[1], c[2], c[3]), GEO_OK);
    EXPECT_NEAR(x, 1.0, 1e-12);
    EXPECT_NEAR(y, 0.0, 1e-12);
    // Second derivative 6 (1-t)(P2 - 2 P1 + P0) + 6 t (P3 - 2 P2 + P1) at t = 0: (6, -6).
    ASSERT_EQ(geoCurveEval(2, &x, &y, 0.0, c[0], c[1], c[2], c[3]), GEO_OK);
    EXPECT_NEAR(x, 6.0, 1e-12);
    EXPECT_NEAR(y, -6.0, 1e-12);
    EXPECT_EQ(geoCurveEval(3, &x, &y, 0.5, c[0], c[1], c[2], c[3]), GEO_BAD_ARG);
    EXPECT_EQ(geoCurveEval(0, nullptr, &y, 0.5, c[0], c[1], c[2], c[3]), GEO_BAD_ARG);

    // First control point on the start: the tangent at 0 heads for the second.
    ASSERT_EQ(geoCurveEval(1, &x, &y, 0.0, CKPoint(0, 0), CKPoint(0, 0), CKPoint(3, 4), CKPoint(5, 5)), GEO_OK);
    EXPECT_NEAR(x, 0.6, 1e-12);
    EXPECT_NEAR(y, 0.8, 1e-12);
}

TEST_F(PointBridges, CurveCurveIntersect)
{
    double t1[GEO_CURVE_CURVE_MAX_HITS], t2[GEO_CURVE_CURVE_MAX_HITS];
    CKPoint points[GEO_CURVE_CURVE_MAX_HITS];
    int32_t count = -1;
    GeoHitKind kind = -1;

    // An arch of height 6 t (1 - t) (controls at height 2) and a straight
    // curve along y = 1 with its controls at the thirds (parameter (x + 1) / 6):
    // they cross where 6 t (1 - t) = 1, at t = (3 -+ sqrt 3) / 6.
    const CKPoint arch[4] = {CKPoint(0, 0), CKPoint(1, 2), CKPoint(3, 2), CKPoint(4, 0)};
    const CKPoint flat[4] = {CKPoint(-1, 1), CKPoint(1, 1), CKPoint(3, 1), CKPoint(5, 1)};
    ASSERT_EQ(geoCurveCurveIntersect(arch, flat, 1e-6, count, kind, t1, t2, points), GEO_OK);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(kind, 1);
    const double ta = (3 - std::sqrt(3.0)) / 6, tb = (3 + std::sqrt(3.0)) / 6;
    EXPECT_NEAR(t1[0], ta, 1e-5);
    EXPECT_NEAR(t1[1], tb, 1e-5);
    for (int i = 0; i < 2; ++i) {
        const CKPoint onArch = bezierAt(arch, t1[i]);
        expectPoint(points[i], onArch.x, onArch.y, 1e-5);
        EXPECT_NEAR(points[i].y, 1.0, 1e-5);
        EXPECT_NEAR(t2[i], (points[i].x + 1) / 6, 1e-5);
    }

    // The same curve twice: coincident, reported by its two ends.
    ASSERT_EQ(geoCurveCurveIntersect(arch, arch, 1e-6, count, kind, t1, t2, points), GEO_OK);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(kind, 3);
    EXPECT_EQ(t1[0], 0.0);
    EXPECT_EQ(t2[0], 0.0);
    EXPECT_EQ(t1[1], 1.0);
    EXPECT_EQ(t2[1], 1.0);
    expectPoint(points[0], 0, 0);
    expectPoint(points[1], 4, 0);

    EXPECT_EQ(geoCurveCurveIntersect(arch, flat, 1e-6, count, kind, t1, t2, nullptr), GEO_BAD_ARG);
    EXPECT_EQ(count, 0);
}

TEST_F(PointBridges, CurveCurveIntersectWithoutKernelMemory)
{
    geoMemCleanUp();
    const CKPoint arch[4] = {CKPoint(0, 0), CKPoint(1, 2), CKPoint(3, 2), CKPoint(4, 0)};
    const CKPoint flat[4] = {CKPoint(-1, 1), CKPoint(1, 1), CKPoint(3, 1), CKPoint(5, 1)};
    double t1[GEO_CURVE_CURVE_MAX_HITS], t2[GEO_CURVE_CURVE_MAX_HITS];
    CKPoint points[GEO_CURVE_CURVE_MAX_HITS];
    int32_t count = -1;
    GeoHitKind kind = -1;
    EXPECT_EQ(geoCurveCurveIntersect(arch, flat, 1e-6, count, kind, t1, t2, points), GEO_NO_MEMORY);
    EXPECT_EQ(count, 0);
    geoMemInit();
}

TEST_F(PointBridges, ArcToCurves)
{
    CKPoint out[20];
    int32_t count = -1;
    // A quarter circle of radius 1 about the origin from angle 0.
    ASSERT_EQ(geoArcToCurves(count, 1.0, 0.0, 0.0, 0.0, kPi / 2, out, 20), GEO_OK);
    ASSERT_EQ(count, 6);
    expectPoint(out[0], 1, -kHandle);
    expectPoint(out[1], 1, 0);
    expectPoint(out[2], 1, kHandle);
    expectPoint(out[3], kHandle, 1);
    expectPoint(out[4], 0, 1);
    expectPoint(out[5], -kHandle, 1);

    // Three quarters: two pieces, the second (an eighth of a turn) with the
    // exact circular handles R x 4/3 x tan(pi/16), about the centre (10, 20)
    // with radius 2.
    ASSERT_EQ(geoArcToCurves(count, 2.0, 10.0, 20.0, 0.0, 3 * kPi / 4, out, 20), GEO_OK);
    ASSERT_EQ(count, 9);
    expectPoint(out[4], 10, 22);
    const double h = 2 * 4.0 / 3 * std::tan(kPi / 16);
    expectPoint(out[5], 10 - h, 22);
    const double a = 3 * kPi / 4;
    expectPoint(out[6], 10 + 2 * std::cos(a) + h * std::sin(a), 20 + 2 * std::sin(a) - h * std::cos(a));
    expectPoint(out[7], 10 + 2 * std::cos(a), 20 + 2 * std::sin(a));

    // A full circle: four pieces, 15 points; too small a buffer is refused.
    ASSERT_EQ(geoArcToCurves(count, 1.0, 0.0, 0.0, 0.0, 2 * kPi, out, 20), GEO_OK);
    EXPECT_EQ(count, 15);
    EXPECT_EQ(geoArcToCurves(count, 1.0, 0.0, 0.0, 0.0, 2 * kPi, out, 14), GEO_BAD_ARG);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(geoArcToCurves(count, 1.0, 0.0, 0.0, 0.0, -1.0, out, 20), GEO_BAD_ARG);
    EXPECT_EQ(geoArcToCurves(count, 1.0, 0.0, 0.0, 0.0, 1.0, nullptr, 20), GEO_BAD_ARG);
    // A radius of 0 gives no piece at all.
    ASSERT_EQ(geoArcToCurves(count, 0.0, 0.0, 0.0, 0.0, kPi, out, 20), GEO_OK);
    EXPECT_EQ(count, 0);
}

TEST_F(PointBridges, ArcBy3Points)
{
    CKPoint centre(99, 99);
    EXPECT_TRUE(geoArcBy3Points(CKPoint(1, 0), CKPoint(0, 1), CKPoint(-1, 0), centre));
    expectPoint(centre, 0, 0, 1e-12);
    EXPECT_TRUE(geoArcBy3Points(CKPoint(5, 2), CKPoint(3, 4), CKPoint(1, 2), centre));
    expectPoint(centre, 3, 2, 1e-12);

    const struct {
        CKPoint a, b, c;
    } none[] = {
        {CKPoint(0, 0), CKPoint(1, 1), CKPoint(2, 2)},        // collinear, middle between
        {CKPoint(0, 0), CKPoint(3, 3), CKPoint(1, 1)},        // collinear, middle outside
        {CKPoint(1, 0), CKPoint(0, 1), CKPoint(1, 0)},        // start on the end
        {CKPoint(1, 0), CKPoint(1, 0), CKPoint(0, 1)},        // middle on the start
        {CKPoint(NAN, 0), CKPoint(0, 1), CKPoint(-1, 0)},     // not a number
    };
    for (const auto& c : none) {
        CKPoint keep(42, 43);
        EXPECT_FALSE(geoArcBy3Points(c.a, c.b, c.c, keep));
        expectPoint(keep, 42, 43, 0);
    }
}

}  // namespace
