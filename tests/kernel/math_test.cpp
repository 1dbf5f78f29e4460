#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "shapecore/kernel/math.h"

namespace {

GeoPathPoint P(double x, double y) { return GeoPathPoint{y, x}; }

TEST(KernelMath, DistancesAndUnitVectorsHonourTheirThresholds)
{
    EXPECT_DOUBLE_EQ(geoDistance(P(0, 0), P(3, 4)), 5.0);
    EXPECT_EQ(geoDistanceXY(0, 0, 0.99e-8, 0), 0.0); // squared below 1e-16
    EXPECT_GT(geoDistanceXY(0, 0, 2e-8, 0), 0.0);
    EXPECT_EQ(geoSafeSqrt(-1.0), 0.0);

    GeoVector v{1e-7, 0};
    EXPECT_EQ(geoNormalize(v), GEO_DEGENERATE);
    EXPECT_EQ(v.x, 0.0);
    EXPECT_EQ(v.y, 0.0);
    v = GeoVector{1e-6, 0};
    EXPECT_EQ(geoNormalize(v), GEO_OK);
    EXPECT_DOUBLE_EQ(v.x, 1.0);
    EXPECT_EQ(v.y, 0.0);

    double len, dx, dy;
    EXPECT_EQ(geoUnitVector(len, P(1, 1), P(4, 5), dx, dy), 1);
    EXPECT_DOUBLE_EQ(len, 5.0);
    EXPECT_DOUBLE_EQ(dx, 0.6);
    EXPECT_DOUBLE_EQ(dy, 0.8);
    EXPECT_EQ(geoUnitVector(len, P(1, 1), P(1, 1 + 1e-9), dx, dy), 0);
    EXPECT_EQ(dx, 0.0);

    double angle;
    EXPECT_EQ(geoVectorAngle({1, 0}, {0, -1}, angle), GEO_OK);
    EXPECT_DOUBLE_EQ(angle, GEO_HALF_PI);
    EXPECT_EQ(geoVectorAngle({1, 0}, {1e-9, 0}, angle), GEO_NOT_FOUND);
    EXPECT_EQ(angle, 0.0);
}

TEST(KernelMath, FeetAndNearestPointsOnLines)
{
    GeoPathPoint foot;
    double d, t;
    EXPECT_EQ(geoNearestOnLine(P(2, 1), P(0, 0), P(1, 0), &foot, &d, &t), GEO_OK);
    EXPECT_DOUBLE_EQ(foot.x, 2.0);
    EXPECT_DOUBLE_EQ(foot.y, 0.0);
    EXPECT_DOUBLE_EQ(t, 2.0);
    EXPECT_DOUBLE_EQ(d, 1.0);
    // A degenerate line answers its end and parameter 1; outs may be absent.
    EXPECT_EQ(geoNearestOnLine(P(2, 1), P(0, 0), P(0, 1e-7), nullptr, nullptr, &t), GEO_OK);
    EXPECT_EQ(t, 1.0);

    EXPECT_EQ(geoPointLineFoot(P(5, 5), P(0, 0), P(1e-5, 0), foot), 0);
    EXPECT_EQ(foot.x, 5.0);
    geoPointLineDistance(P(5, 5), P(0, 0), P(1e-5, 0), d);
    EXPECT_EQ(d, 0.0); // a line shorter than 1e-4 has no distance
    geoPointLineDistance(P(5, 3), P(0, 0), P(1, 0), d);
    EXPECT_DOUBLE_EQ(d, 3.0);
}

TEST(KernelMath, LineLineIntersection)
{
    struct Case {
        GeoPathPoint p1, p2, p3, p4;
        int16_t kind;
        double t, s, x, y;
    };
    const Case cases[] = {
        {P(0, 0), P(1, 0), P(0, 0), P(0, 1), GEO_LINES_CROSS, 0, 0, 0, 0},
        {P(0, 0), P(1, 0), P(0, 1), P(1, 1), GEO_LINES_PARALLEL, 0, 0, 0, 0},
        {P(0, 0), P(1, 0), P(2, 0), P(3, 0), GEO_LINES_COINCIDE, 0, 0, 0, 0},
        {P(0, 0), P(2, 2), P(0, 2), P(2, 0), GEO_LINES_CROSS, 0.5, 0.5, 1, 1},
        {P(0, 0), P(1, 0), P(3, -1), P(3, 1), GEO_LINES_CROSS, 3, 0.5, 3, 0}, // beyond the ends
    };
    for (const Case& c : cases) {
        int16_t kind = -1;
        double t = 9, s = 9;
        GeoPathPoint pt{9, 9};
        EXPECT_EQ(geoLineLineIntersect(c.p1, c.p2, c.p3, c.p4, &kind, &t, &s, &pt), GEO_OK);
        EXPECT_EQ(kind, c.kind);
        EXPECT_DOUBLE_EQ(t, c.t);
        EXPECT_DOUBLE_EQ(s, c.s);
        EXPECT_DOUBLE_EQ(pt.x, c.x);
        EXPECT_DOUBLE_EQ(pt.y, c.y);
    }
    // The parallel test is on the raw cross product: det 5e-9 is parallel
    // even for lines 90 degrees apart.
    GeoPathPoint pt;
    double t, s;
    EXPECT_EQ(geoLineLineParams(P(0, 0), P(1e-4, 0), P(0, 0), P(0, 5e-5), pt, t, s), 1);
    EXPECT_EQ(geoLineLineParams(P(0, 0), P(1e-3, 0), P(0, 0), P(0, 5e-5), pt, t, s), 0);
}

TEST(KernelMath, AngleRoutines)
{
    EXPECT_NEAR(geoReduceAngle(GEO_2PI - 1e-14), -1e-14, 1e-15);
    EXPECT_DOUBLE_EQ(geoReduceAngle(7.0), 7.0 - GEO_2PI);
    EXPECT_DOUBLE_EQ(geoReduceAngle(-7.0), -7.0 + GEO_2PI);
    EXPECT_LT(std::fabs(geoReduceAngle(1e300)), GEO_2PI); // returns, in range
    EXPECT_TRUE(std::isnan(geoReduceAngle(INFINITY)));

    EXPECT_DOUBLE_EQ(geoAngleBetween({1, 0}, {0, 1}), GEO_HALF_PI);
    EXPECT_DOUBLE_EQ(geoAngleBetween({1, 0}, {-1, 0}), GEO_PI);
    EXPECT_DOUBLE_EQ(geoAngleBetween({0, 0}, {0, 1}), GEO_HALF_PI);
    EXPECT_DOUBLE_EQ(geoAngleBetween({0, 1}, {1, 0}), -GEO_HALF_PI);
    EXPECT_NEAR(geoAngleBetween({-1, 0.01}, {-1, -0.01}), 0.02, 1e-6); // across the +-pi seam

    EXPECT_EQ(geoAngleQuadrant(GEO_HALF_PI), 1);
    EXPECT_EQ(geoAngleQuadrant(GEO_PI), 2);
    EXPECT_EQ(geoAngleQuadrant(0.0), 1);
    EXPECT_EQ(geoAngleQuadrant(-0.1), 4);
    EXPECT_EQ(geoAngleQuadrant(GEO_2PI + 2.0), 2);

    EXPECT_DOUBLE_EQ(geoWrapAngleToPi(4.0), 4.0 - GEO_2PI);
    EXPECT_DOUBLE_EQ(geoWrapAngleToPi(-4.0), -4.0 + GEO_2PI);
    EXPECT_DOUBLE_EQ(geoAngleTo2Pi(-1.0), GEO_2PI - 1.0);
    EXPECT_DOUBLE_EQ(geoAngleToMinus2Pi(1.0), 1.0 - GEO_2PI);
    EXPECT_DOUBLE_EQ(geoAlternateAngle(1.0), 1.0 - GEO_2PI);
    EXPECT_DOUBLE_EQ(geoAlternateAngle(-1.0), GEO_2PI - 1.0);
    EXPECT_DOUBLE_EQ(geoSupplementAngle(1.0), GEO_PI - 1.0);
    EXPECT_DOUBLE_EQ(geoSupplementAngle(-1.0), -GEO_PI + 1.0);
    EXPECT_EQ(geoAtan2Or(1e-7, 1e-7, 5.0), 5.0);

    double c, s;
    geoSinCos(1e-9, c, s);
    EXPECT_EQ(c, 1.0);
    EXPECT_EQ(s, 0.0);
}

TEST(KernelMath, DirectionComparisons)
{
    GeoStatus st = 0;
    EXPECT_EQ(geoSameDirection(0, st, {1, 0}, {1, 0.001}), 1);
    EXPECT_EQ(st, GEO_OK);
    EXPECT_EQ(geoSameDirection(0, st, {1, 0}, {-1, 0}), 0);
    EXPECT_EQ(geoSameDirection(1, st, {1, 0}, {-1, 0}), 2);
    EXPECT_EQ(geoSameDirection(1, st, {1, 0}, {0, 1}), 0);
    EXPECT_EQ(geoSameDirection(1, st, {0, 0}, {0, 1}), 0);
    EXPECT_EQ(st, GEO_DEGENERATE);

    EXPECT_EQ(geoParallelRelation({1, 0}, {2, 1e-9}, 1e-8), 1);
    EXPECT_EQ(geoParallelRelation({1, 0}, {-2, 0}, 1e-8), 2);
    EXPECT_EQ(geoParallelRelation({1, 0}, {0, 1}, 1e-8), 3);
}

TEST(KernelMath, SortTaggedIsASelectionSort)
{
    // Equal keys: selection with swaps moves the first of equal keys in,
    // which can reorder equal keys (the tags show it).
    GeoTaggedKey r[] = {{2.0, 0}, {1.0, 1}, {2.0, 2}, {1.0, 3}};
    geoSortTagged(4, r);
    const int tags[] = {1, 3, 2, 0};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(r[i].tag, tags[i]) << i;
    geoSortTagged(0, r);
    geoSortTagged(3, nullptr);
}

TEST(KernelMath, BoxHelpers)
{
    EXPECT_EQ(geoBoxOverlapRest(1, 1.0001, 0, 0, 5, 6), 1);
    EXPECT_EQ(geoBoxOverlapRest(1, 0.9998, 0, 0, 5, 6), 0);
    EXPECT_EQ(geoNearlyEqual(1.0, 1.5, 0.5), 1);
    EXPECT_EQ(geoNearlyEqual(1.0, 1.6, 0.5), 0);

    GeoBox box;
    geoExtendBoxByTwoPoints(3, -1, -2, 4, box);
    EXPECT_EQ(box.minX, -2);
    EXPECT_EQ(box.maxX, 3);
    EXPECT_EQ(box.minY, -1);
    EXPECT_EQ(box.maxY, 4);
}

TEST(KernelMath, BezierCoefficients)
{
    const GeoPathPoint c[4] = {P(0, 0), P(1, 2), P(3, 3), P(4, 0)};
    GeoBezierCoeffs k;
    EXPECT_EQ(geoBezierCoefficients(c, k), GEO_OK);
    // A = P3 - P0 + 3 (P1 - P2), B = 3 (P0 - 2 P1 + P2), C = 3 (P1 - P0), D = P0
    EXPECT_DOUBLE_EQ(k.a.x, -2);
    EXPECT_DOUBLE_EQ(k.a.y, -3);
    EXPECT_DOUBLE_EQ(k.b.x, 3);
    EXPECT_DOUBLE_EQ(k.b.y, -3);
    EXPECT_DOUBLE_EQ(k.c.x, 3);
    EXPECT_DOUBLE_EQ(k.c.y, 6);
    EXPECT_DOUBLE_EQ(k.d.x, 0);
    const double xy[8] = {0, 0, 1, 2, 3, 3, 4, 0};
    double out[8];
    geoBezierCoefficientsXY(xy, out);
    const double expected[8] = {-2, -3, 3, -3, 3, 6, 0, 0};
    for (int i = 0; i < 8; ++i)
        EXPECT_DOUBLE_EQ(out[i], expected[i]) << i;
}

TEST(KernelMath, ArcExtentByQuadrants)
{
    GeoBox b;
    geoArcExtent(b, 0.0, 0, 0, 1, 0.1, 1.2);
    EXPECT_DOUBLE_EQ(b.minX, std::cos(1.3));
    EXPECT_DOUBLE_EQ(b.maxX, std::cos(0.1));
    EXPECT_DOUBLE_EQ(b.minY, std::sin(0.1));
    EXPECT_DOUBLE_EQ(b.maxY, std::sin(1.3));

    // Both ends in quadrant 1 with a sweep of at least pi/2: the full circle.
    for (auto [start, sweep] : {std::pair{0.0, GEO_HALF_PI}, std::pair{0.1, 6.2}}) {
        geoArcExtent(b, 0.0, 0, 0, 1, start, sweep);
        EXPECT_DOUBLE_EQ(b.minX, -1);
        EXPECT_DOUBLE_EQ(b.maxX, 1);
        EXPECT_DOUBLE_EQ(b.minY, -1);
        EXPECT_DOUBLE_EQ(b.maxY, 1);
    }

    // From quadrant 2 to quadrant 4 passes pi and 3pi/2; a pen of width 2
    // grows the radius by 1.
    geoArcExtent(b, 2.0, 10, 20, 1, 2.0, 3.0);
    EXPECT_DOUBLE_EQ(b.minX, 8);
    EXPECT_DOUBLE_EQ(b.minY, 18);
    EXPECT_DOUBLE_EQ(b.maxX, std::max(10 + 2 * std::cos(2.0), 10 + 2 * std::cos(5.0)));
    EXPECT_DOUBLE_EQ(b.maxY, std::max(20 + 2 * std::sin(2.0), 20 + 2 * std::sin(5.0)));
}

// Arcs whose start lies more than a turn below zero or two above it (a
// clockwise arc's box is taken from its end, its start moved back by its
// sweep): the box holds the whole arc, as sampled, and no more.
TEST(KernelMath, ArcBoxOfAnglesOutOfOneStepsReach)
{
    const struct {
        double from, sweep;
    } cases[] = {{-3.0, -6.28}, {-1.0, -6.28}, {-3.0, -5.5}, {-1.0, -5.5}, {-8.0, 2.0}, {13.0, 1.0}, {20.0, 6.2}};
    for (const auto& c : cases) {
        SCOPED_TRACE("from " + std::to_string(c.from) + " sweep " + std::to_string(c.sweep));
        const GeoPathPoint start{5 + 2 * std::sin(c.from), 3 + 2 * std::cos(c.from)};
        const GeoPathPoint centre{5, 3};
        const GeoPathPoint angles{c.sweep, c.from};
        GeoPathPoint lo, hi;
        ASSERT_EQ(geoArcBox(start, centre, angles, lo, hi), GEO_OK);
        double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
        for (int k = 0; k <= 20000; ++k) {
            const double a = c.from + c.sweep * k / 20000.0;
            x0 = std::min(x0, 3 + 2 * std::cos(a));
            x1 = std::max(x1, 3 + 2 * std::cos(a));
            y0 = std::min(y0, 5 + 2 * std::sin(a));
            y1 = std::max(y1, 5 + 2 * std::sin(a));
        }
        EXPECT_NEAR(lo.x, x0, 1e-6);
        EXPECT_NEAR(hi.x, x1, 1e-6);
        EXPECT_NEAR(lo.y, y0, 1e-6);
        EXPECT_NEAR(hi.y, y1, 1e-6);
    }
}

TEST(KernelMath, CubicExtentWorkedValues)
{
    double lo, hi;
    geoCubicExtent(0, 3, -3, 0, lo, hi);
    EXPECT_NEAR(lo, -std::sqrt(3.0) / 2, 1e-12);
    EXPECT_NEAR(hi, std::sqrt(3.0) / 2, 1e-12);
    geoCubicExtent(0, 1, 2, 3, lo, hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 3);
    geoCubicExtentOrdered(3, 2, 1, 0, lo, hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 3);
    geoCubicExtentOrdered(1, 5, 5, 1, lo, hi); // D0 > 0, D1 = 0, D2 < 0: one root
    EXPECT_EQ(lo, 1);
    EXPECT_DOUBLE_EQ(hi, 4);
}

TEST(KernelMath, CubicExtentAgreesWithSampling)
{
    // Every branch of the root analysis, checked against dense sampling on
    // random control values and on values with repeated differences.
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> u(-100.0, 100.0);
    std::uniform_int_distribution<int> pick(-3, 3);
    for (int iter = 0; iter < 4000; ++iter) {
        double c[4];
        if (iter % 2 == 0) {
            for (double& v : c)
                v = u(rng);
        } else {
            // Integer steps make zero differences (the D = 0 branches) common.
            c[0] = pick(rng);
            for (int i = 1; i < 4; ++i)
                c[i] = c[i - 1] + pick(rng);
        }
        double lo, hi;
        geoCubicExtentOrdered(c[0], c[1], c[2], c[3], lo, hi);
        double slo = 1e300, shi = -1e300;
        for (int i = 0; i <= 20000; ++i) {
            const double t = i / 20000.0, s = 1 - t;
            const double v = s * s * s * c[0] + 3 * s * s * t * c[1] + 3 * s * t * t * c[2] + t * t * t * c[3];
            slo = std::min(slo, v);
            shi = std::max(shi, v);
        }
        const double size = 1.0 + std::fabs(c[0]) + std::fabs(c[1]) + std::fabs(c[2]) + std::fabs(c[3]);
        // The extent contains every sample and exceeds none by more than the
        // sampling error.
        ASSERT_LE(lo, slo + 1e-12 * size) << iter;
        ASSERT_GE(hi, shi - 1e-12 * size) << iter;
        ASSERT_GE(lo, slo - 1e-6 * size) << iter;
        ASSERT_LE(hi, shi + 1e-6 * size) << iter;
    }
}

} // namespace
