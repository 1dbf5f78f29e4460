// Bezier chain merging: splines through points on arcs and S shapes merged
// under tolerances, and the small checks of the merge worked by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/kernel_fixture.h"
#include "shapecore/kernel/bezier_merge.h"
#include "shapecore/kernel/spline.h"

namespace {

using BezierMerge = KernelTest;

struct SplineChain {
    std::vector<GeoXY> points;
    std::vector<double> knots;
};

// The spline through the points with the given end tangents, as (x, y) pairs
// with its centripetal knots.
SplineChain splineThrough(const std::vector<GeoXY>& pts, GeoVector t0, GeoVector t1)
{
    const int32_t n = static_cast<int32_t>(pts.size());
    std::vector<double> xs, ys;
    for (const GeoXY& p : pts) {
        xs.push_back(p.x);
        ys.push_back(p.y);
    }
    std::vector<double> bx(3 * n + 4), by(3 * n + 4);
    int32_t count = 3 * n + 4;
    EXPECT_EQ(geoSplineThroughPoints(xs.data(), ys.data(), n, count, bx.data(), by.data(), t0, t1), GEO_OK);
    SplineChain c;
    for (int32_t i = 0; i < count; ++i)
        c.points.push_back({bx[i], by[i]});
    c.knots.resize(n);
    geoSplineKnots(c.knots.data(), xs.data(), ys.data(), n);
    return c;
}

// Points on the circle of radius r around the origin from angle a0 to a1.
std::vector<GeoXY> arcPoints(double r, double a0, double a1, int pieces)
{
    std::vector<GeoXY> pts;
    for (int i = 0; i <= pieces; ++i) {
        const double a = a0 + (a1 - a0) * i / pieces;
        pts.push_back({r * std::cos(a), r * std::sin(a)});
    }
    return pts;
}

GeoVector tangentAt(double a, double sign) { return {-sign * std::sin(a), sign * std::cos(a)}; }

int32_t merge(SplineChain& c, double tolerance)
{
    int32_t count = static_cast<int32_t>(c.points.size());
    EXPECT_EQ(geoMergeBezierChain(c.points.data(), c.knots.data(), count, tolerance), GEO_OK);
    c.points.resize(count);
    return count;
}

// Largest distance of the merged chain's curve from the circle of radius r.
double radialError(const std::vector<GeoXY>& chain, double r)
{
    double worst = 0;
    for (size_t k = 0; k + 3 < chain.size(); k += 3)
        for (int s = 0; s <= 50; ++s) {
            double x, y;
            geoBezierPointBernstein(&chain[k], s / 50.0, x, y);
            worst = std::max(worst, std::fabs(std::hypot(x, y) - r));
        }
    return worst;
}

} // namespace

TEST_F(BezierMerge, ArcsMergeWithinTheirLimits)
{
    struct Case {
        const char* name;
        double sweepDegrees;
        int pieces;
        double tolerance;
        int32_t wantCount; // points after the merge
    };
    const Case cases[] = {
        {"quarter arc, loose tolerance", 90, 4, 1.0, 4},
        {"quarter arc, tolerance near zero", 90, 4, 1e-9, 13},
        {"150 degrees: no single piece beyond 125", 150, 6, 5.0, 7},
        {"gentle arc of twelve pieces: at most eight per run", 60, 12, 5.0, 7},
    };
    const double r = 100;
    for (const Case& c : cases) {
        const double a1 = c.sweepDegrees * M_PI / 180;
        SplineChain chain = splineThrough(arcPoints(r, 0, a1, c.pieces), tangentAt(0, 1), tangentAt(a1, 1));
        const std::vector<GeoXY> before = chain.points;
        EXPECT_EQ(merge(chain, c.tolerance), c.wantCount) << c.name;
        // The ends stay, the joints kept are joints of the spline, and the
        // merged chain follows the circle about as well as the spline did.
        EXPECT_EQ(chain.points.front().x, before.front().x) << c.name;
        EXPECT_EQ(chain.points.back().x, before.back().x) << c.name;
        EXPECT_EQ(chain.points.back().y, before.back().y) << c.name;
        EXPECT_LT(radialError(chain.points, r), radialError(before, r) + 2 * c.tolerance) << c.name;
    }
    // Clockwise arcs merge alike (the turn is unsigned).
    SplineChain cw = splineThrough(arcPoints(100, 0, -M_PI / 2, 4), tangentAt(0, -1), tangentAt(-M_PI / 2, -1));
    EXPECT_EQ(merge(cw, 1.0), 4);
}

TEST_F(BezierMerge, SShapeIsNotMergedAcrossItsInflection)
{
    // Two quarter arcs of radius 50 turning left then right, meeting at
    // (50, 50) with the direction (0, 1).
    std::vector<GeoXY> pts;
    for (int i = 0; i <= 4; ++i) {
        const double a = -M_PI / 2 + M_PI / 2 * i / 4; // left turn around (0, 50)
        pts.push_back({50 * std::cos(a), 50 + 50 * std::sin(a)});
    }
    for (int i = 1; i <= 4; ++i) {
        const double a = M_PI - M_PI / 2 * i / 4; // right turn around (100, 50)
        pts.push_back({100 + 50 * std::cos(a), 50 + 50 * std::sin(a)});
    }
    SplineChain chain = splineThrough(pts, {1, 0}, {1, 0});
    const int32_t count = merge(chain, 5.0);
    EXPECT_GE(count, 7);
    // The inflection point is still a joint.
    bool found = false;
    for (int32_t k = 0; k < count; k += 3)
        found = found || (std::fabs(chain.points[k].x - 50) < 1e-9 && std::fabs(chain.points[k].y - 50) < 1e-9);
    EXPECT_TRUE(found);
}

TEST_F(BezierMerge, ShortChainsStayAsTheyAre)
{
    std::vector<GeoXY> one = {{0, 0}, {1, 1}, {2, 1}, {3, 0}};
    const std::vector<GeoXY> copy = one;
    double knots[] = {0, 1};
    int32_t count = 4;
    EXPECT_EQ(geoMergeBezierChain(one.data(), knots, count, 10.0), GEO_OK);
    EXPECT_EQ(count, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(one[i].x, copy[i].x);
    count = 1;
    EXPECT_EQ(geoMergeBezierChain(one.data(), knots, count, 10.0), GEO_OK);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(geoMergeBezierChain(nullptr, knots, count, 10.0), GEO_BAD_ARG);
}

TEST_F(BezierMerge, SampleTolerance)
{
    const struct {
        double t, d, want;
    } cases[] = {
        {1, 1, 0.2}, {1, 3, 0.35}, {1, 40, 1}, {1, 100, 1}, {1, 0, 0},
        {2, 1, 0.2}, {1, 21, (21 - 2) * 0.65 / 38 + 0.35}, {0.5, 10, 0.5 * ((10 - 1) * 0.65 / 19 + 0.35)},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(geoSampleTolerance(c.t, {0, 0}, {c.d, 0}), c.want, 1e-12) << c.t << " " << c.d;
}

TEST_F(BezierMerge, CubicChecks)
{
    const GeoXY p[4] = {{0, 0}, {1, 2}, {3, 2}, {4, 0}};
    // Bernstein evaluation from either end against the plain formula.
    for (double t : {0.0, 0.2, 0.5, 0.7, 1.0}) {
        const double u = 1 - t;
        double x, y;
        geoBezierPointBernstein(p, t, x, y);
        EXPECT_NEAR(x, 3 * u * u * t * 1 + 3 * u * t * t * 3 + t * t * t * 4, 1e-12);
        EXPECT_NEAR(y, 3 * u * u * t * 2 + 3 * u * t * t * 2, 1e-12);
    }
    // Points on the curve have algebraic distance 0; a point moved off it by
    // 0.01 along the normal about 0.01.
    for (double t : {0.1, 0.3, 0.5, 0.8}) {
        double x, y, d = -1;
        geoBezierPointBernstein(p, t, x, y);
        EXPECT_EQ(geoImplicitDistance(p, {x, y}, 1e-9, d), 1);
        EXPECT_LT(d, 1e-9);
        const double u = 1 - t;
        const double dx = 3 * (u * u * (p[1].x - p[0].x) + 2 * u * t * (p[2].x - p[1].x) + t * t * (p[3].x - p[2].x));
        const double dy = 3 * (u * u * (p[1].y - p[0].y) + 2 * u * t * (p[2].y - p[1].y) + t * t * (p[3].y - p[2].y));
        const double l = std::hypot(dx, dy);
        EXPECT_EQ(geoImplicitDistance(p, {x - 0.01 * dy / l, y + 0.01 * dx / l}, 0.005, d), 0);
        EXPECT_NEAR(d, 0.01, 0.001) << t;
    }
    // A straight cubic has no gradient to speak of: 9999.9.
    const GeoXY line[4] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}};
    double d = 0;
    EXPECT_EQ(geoImplicitDistance(line, {1, 1}, 10, d), 0);
    EXPECT_EQ(d, 9999.9);

    // Leg angles against the chord: 63.4 degrees passes, 90 does not.
    EXPECT_EQ(geoLegWithinChordAngle(p, GEO_LEG_FIRST), 1);
    EXPECT_EQ(geoLegWithinChordAngle(p, GEO_LEG_LAST), 1);
    const GeoXY steep[4] = {{0, 0}, {0, 2}, {4, 2}, {4, 0}};
    EXPECT_EQ(geoLegWithinChordAngle(steep, GEO_LEG_FIRST), 0);
    EXPECT_EQ(geoLegWithinChordAngle(steep, GEO_LEG_LAST), 0);
    const GeoXY closed[4] = {{0, 0}, {1, 1}, {-1, 1}, {0, 0}};
    EXPECT_EQ(geoLegWithinChordAngle(closed, GEO_LEG_FIRST), 0);
    // Right at the 70 degree limit, on either leg and either side of the
    // chord: a leg passes exactly when the angle its cosine gives is below
    // 70 degrees.
    for (double degrees : {69.9, 69.999999, 69.99999999999, 70.0, 70.00000000001, 70.000001, 70.1}) {
        for (int side : {1, -1}) {
            const double a = degrees * M_PI / 180.0, cx = 7.0, cy = 3.0, len = 2.5;
            const double ux = cx / std::hypot(cx, cy), uy = cy / std::hypot(cx, cy);
            const double lx = len * (ux * std::cos(a) - side * uy * std::sin(a));
            const double ly = len * (uy * std::cos(a) + side * ux * std::sin(a));
            const GeoXY first[4] = {{0, 0}, {lx, ly}, {cx - 1, cy}, {cx, cy}};
            const GeoXY last[4] = {{0, 0}, {1, 0}, {cx - lx, cy - ly}, {cx, cy}};
            auto below = [&](double legX, double legY) {
                const double c = std::clamp((legX * cx + legY * cy) / (std::hypot(legX, legY) * std::hypot(cx, cy)),
                                            -1.0, 1.0);
                return std::acos(c) * (180.0 / M_PI) < 70.0 ? 1 : 0;
            };
            EXPECT_EQ(geoLegWithinChordAngle(first, GEO_LEG_FIRST), below(lx, ly)) << degrees << " " << side;
            EXPECT_EQ(geoLegWithinChordAngle(last, GEO_LEG_LAST), below(lx, ly)) << degrees << " " << side;
            if (degrees < 69.99 || degrees > 70.01)
                EXPECT_EQ(below(lx, ly), degrees < 70 ? 1 : 0) << degrees;
        }
    }

    // Handles through a point of a known cubic give back its handles.
    double alpha = 0, beta = 0;
    double x, y;
    geoBezierPointBernstein(p, 0.4, x, y);
    const double r5 = std::sqrt(5.0);
    EXPECT_EQ(geoHandlesThroughPoint(p[3], alpha, 0.4, {1 / r5, 2 / r5}, {-1 / r5, 2 / r5}, {x, y}, beta, p[0]),
              GEO_OK);
    EXPECT_NEAR(alpha, r5, 1e-12);
    EXPECT_NEAR(beta, r5, 1e-12);
    // Parallel directions: singular, -1 and rejected; negative handles rejected.
    EXPECT_EQ(geoHandlesThroughPoint(p[3], alpha, 0.4, {1, 0}, {1, 0}, {x, y}, beta, p[0]), GEO_FIT_REJECTED);
    EXPECT_EQ(alpha, -1);
    EXPECT_EQ(geoHandlesThroughPoint(p[3], alpha, 0.4, {1 / r5, 2 / r5}, {-1 / r5, 2 / r5}, {x, -y}, beta, p[0]),
              GEO_FIT_REJECTED);
    // A joint knot outside the run: -4.
    GeoMergeSamples samples;
    GeoXY out[4];
    const GeoXY run[7] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {4, 2}, {5, 1}, {6, 0}};
    const double badKnots[] = {0, 3, 2};
    EXPECT_EQ(geoRefitRun(run, samples, out, badKnots, 2, {1, 0}, {-1, 0}, 1), GEO_BAD_ARG);
}
