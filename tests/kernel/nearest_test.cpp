#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "kernel/kernel_fixture.h"
#include "shapecore/kernel/nearest.h"

namespace {

GeoPathPoint P(double x, double y) { return GeoPathPoint{y, x}; }

GeoPathPoint bezierAt(const GeoPathPoint* c, double t)
{
    const double s = 1 - t;
    return P(s * s * s * c[0].x + 3 * s * s * t * c[1].x + 3 * s * t * t * c[2].x + t * t * t * c[3].x,
             s * s * s * c[0].y + 3 * s * s * t * c[1].y + 3 * s * t * t * c[2].y + t * t * t * c[3].y);
}

double dist(const GeoPathPoint& a, const GeoPathPoint& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Reference: dense samples, then a golden-section search in the two
// sample intervals around every sampled local minimum.
double bruteNearest(const GeoPathPoint* c, const GeoPathPoint& q)
{
    const int n = 3000;
    std::vector<double> v(n + 1);
    for (int i = 0; i <= n; ++i)
        v[i] = dist(bezierAt(c, double(i) / n), q);
    double best = 1e300;
    for (int i = 0; i <= n; ++i) {
        if ((i > 0 && v[i] > v[i - 1]) || (i < n && v[i] > v[i + 1]))
            continue;
        double a = std::max(0.0, (i - 1.0) / n), b = std::min(1.0, (i + 1.0) / n);
        for (int k = 0; k < 120; ++k) {
            const double m1 = a + (b - a) * 0.381966, m2 = a + (b - a) * 0.618034;
            if (dist(bezierAt(c, m1), q) < dist(bezierAt(c, m2), q))
                b = m2;
            else
                a = m1;
        }
        best = std::min({best, v[i], dist(bezierAt(c, 0.5 * (a + b)), q)});
    }
    return best;
}

TEST(NearestOnSegments, ClampingLimits)
{
    GeoPathPoint p;
    double d, t;
    // Slightly before the start the foot stays; further out the end answers.
    geoNearestOnSegment(P(0, 0), P(10, 0), P(-0.0005, 1), p, d, t);
    EXPECT_DOUBLE_EQ(t, -0.00005);
    EXPECT_DOUBLE_EQ(p.x, -0.0005);
    EXPECT_DOUBLE_EQ(d, 1.0);
    geoNearestOnSegment(P(0, 0), P(10, 0), P(-0.002, 1), p, d, t);
    EXPECT_EQ(t, 0.0);
    EXPECT_EQ(p.x, 0.0);
    EXPECT_DOUBLE_EQ(d, std::hypot(0.002, 1.0));
    geoNearestOnSegment(P(0, 0), P(10, 0), P(12, 0), p, d, t);
    EXPECT_EQ(t, 1.0);
    EXPECT_DOUBLE_EQ(d, 2.0);

    double d2;
    geoNearestOnSegmentSq(d2, P(-0.0005, 1), P(0, 0), P(10, 0), p, t);
    EXPECT_EQ(t, 0.0); // the squared form clamps at once
    EXPECT_DOUBLE_EQ(d2, 0.0005 * 0.0005 + 1.0);
    geoFootSquared(P(0, 0), P(0, 1e-7), P(3, 4), d2, t, p);
    EXPECT_EQ(t, 1.0); // a degenerate line gives its end
    EXPECT_DOUBLE_EQ(d2, 9.0 + (4 - 1e-7) * (4 - 1e-7));
}

TEST(NearestOnSegments, Polyline)
{
    const GeoPathPoint v[] = {P(0, 0), P(2, 0), P(2, 2), P(0, 2)};
    GeoPathPoint p;
    double d, t;
    int32_t seg;
    int atVertex;
    geoNearestOnPolyline(4, v, P(1, 1), p, d, seg, t, atVertex);
    EXPECT_EQ(seg, 0); // three segments at distance 1: the first wins
    EXPECT_DOUBLE_EQ(t, 0.5);
    EXPECT_EQ(atVertex, 0);
    geoNearestOnPolyline(4, v, P(3, 3), p, d, seg, t, atVertex);
    EXPECT_EQ(seg, 1);
    EXPECT_EQ(atVertex, 1);
    EXPECT_DOUBLE_EQ(d, std::sqrt(2.0));
    geoNearestOnPolyline(1, v, P(3, 3), p, d, seg, t, atVertex);
    EXPECT_EQ(d, 4e8);
}

class NearestOnBezier : public KernelTest {};

TEST_F(NearestOnBezier, WorkedCases)
{
    double d, t;
    GeoPathPoint p;
    int decided;

    // Beyond the start: the hull stage answers t = 0 without Newton.
    const GeoPathPoint arch[4] = {P(0, 0), P(1, 2), P(3, 2), P(4, 0)};
    EXPECT_EQ(geoNearestOnHull(arch, P(-2, -1), decided, d, t, p), GEO_OK);
    EXPECT_EQ(decided, 1);
    EXPECT_EQ(geoNearestOnBezier(d, t, arch, P(-2, -1), 1e-9, p), GEO_OK);
    EXPECT_EQ(t, 0.0);
    EXPECT_EQ(p.x, 0.0);
    EXPECT_DOUBLE_EQ(d, std::sqrt(5.0));

    // Above the middle of a gently curved cubic: Newton finds t = 0.5.
    const GeoPathPoint gentle[4] = {P(0, 0), P(1, 0.3), P(3, 0.3), P(4, 0)};
    EXPECT_EQ(geoNearestOnHull(gentle, P(2, 3), decided, d, t, p), GEO_OK);
    EXPECT_EQ(decided, 0);
    EXPECT_EQ(geoNearestByNewton(gentle, P(2, 3), 1e-10, d, t, p), GEO_OK);
    EXPECT_NEAR(t, 0.5, 1e-10);
    EXPECT_NEAR(p.y, 0.225, 1e-12);
    EXPECT_NEAR(d, 3 - 0.225, 1e-12);

    // Four coincident points: that point and the distance to it.
    const GeoPathPoint dot[4] = {P(1, 1), P(1, 1), P(1, 1), P(1, 1)};
    EXPECT_EQ(geoNearestOnBezier(d, t, dot, P(4, 5), 1e-9, p), GEO_OK);
    EXPECT_EQ(p.x, 1.0);
    EXPECT_EQ(p.y, 1.0);
    EXPECT_DOUBLE_EQ(d, 5.0);
}

TEST_F(NearestOnBezier, HullIsWalkedClosed)
{
    // The hull's closing edge runs from (0,10) back to (0,0). Walked open,
    // the nearest hull point of (-1,5) would be P0 and the answer the start
    // at distance 5.1, while the curve passes within about 2 of the point.
    const GeoPathPoint c[4] = {P(0, 0), P(0, 10), P(10, 10), P(10, 0)};
    double d, t;
    GeoPathPoint p;
    int decided;
    geoNearestOnHull(c, P(-1, 5), decided, d, t, p);
    EXPECT_EQ(decided, 0);
    EXPECT_EQ(geoNearestOnBezier(d, t, c, P(-1, 5), 1e-10, p), GEO_OK);
    EXPECT_NEAR(d, bruteNearest(c, P(-1, 5)), 1e-9);
    EXPECT_LT(d, 2.5);
}

TEST_F(NearestOnBezier, HullOfCollinearControlsFarFromTheOrigin)
{
    // A straight cubic (both controls at the chord's midpoint) half a
    // million units out: the angle-sorted hull of its three points collapsed
    // to the far end, and the search answered that end.
    const GeoPathPoint off = P(-475163.0, 233110.0);
    const GeoPathPoint a = P(off.x - 576.53376025654143, off.y + 2323.6715901678544);
    const GeoPathPoint b = P(off.x - 2862.366312099155, off.y - 1794.4163778749644);
    const GeoPathPoint m = P(0.5 * (a.x + b.x), 0.5 * (a.y + b.y));
    const GeoPathPoint c[4] = {a, m, m, b};
    GeoPathPoint hull[4];
    const int32_t n = geoControlHull(c, hull);
    ASSERT_GE(n, 2);
    double d, t;
    GeoPathPoint p;
    const GeoPathPoint q = P(off.x - 1563.8674554308527, off.y + 5456.206123173557);
    ASSERT_EQ(geoNearestOnBezier(d, t, c, q, 1e-9, p), GEO_OK);
    EXPECT_NEAR(d, bruteNearest(c, q), 1e-6);
    EXPECT_EQ(t, 0.0); // beyond the start of the straight piece
}

TEST_F(NearestOnBezier, NewtonInTheWrongValleyIsCorrected)
{
    // The nine coarse samples favour a shallow valley near t = 0.97; the
    // nearest point lies in a narrow valley the samples miss.
    std::mt19937_64 rng(1);
    std::uniform_real_distribution<double> u(-1, 1);
    int checked = 0;
    for (int iter = 0; iter < 800; ++iter) {
        GeoPathPoint c[4];
        for (auto& p : c)
            p = P(u(rng) * 10, u(rng) * 10);
        const GeoPathPoint q = P(u(rng) * 15, u(rng) * 15);
        double dn, tn;
        GeoPathPoint pn;
        if (geoNearestByNewton(c, q, 1e-9, dn, tn, pn) != GEO_OK)
            continue;
        const double ref = bruteNearest(c, q);
        if (dn - ref < 1e-3)
            continue;
        // Newton alone is wrong here; the full search is not.
        double d, t;
        GeoPathPoint p;
        ASSERT_EQ(geoNearestOnBezier(d, t, c, q, 1e-9, p), GEO_OK);
        EXPECT_NEAR(d, ref, 1e-9);
        EXPECT_NEAR(dist(p, q), d, 1e-9);
        ++checked;
    }
    EXPECT_GT(checked, 0); // the seed holds such cases (iteration 94 among them)
}

TEST_F(NearestOnBezier, AgreesWithDenseSearch)
{
    std::mt19937_64 rng(20240611);
    std::uniform_real_distribution<double> u(-1, 1);
    // Curves from 0.1 to 10,000 drawing units, far from and near the origin.
    std::uniform_real_distribution<double> scaleExp(-1, 4);
    for (int iter = 0; iter < 3000; ++iter) {
        const double scale = std::pow(10.0, scaleExp(rng));
        const GeoPathPoint offset = P(u(rng) * 100 * scale, u(rng) * 100 * scale);
        GeoPathPoint c[4];
        for (auto& p : c)
            p = P(offset.x + u(rng) * scale, offset.y + u(rng) * scale);
        if (iter % 10 == 0)
            c[1] = c[0]; // a control point on the start
        if (iter % 10 == 1)
            c[2] = c[1] = P(0.5 * (c[0].x + c[3].x), 0.5 * (c[0].y + c[3].y)); // a straight cubic
        const GeoPathPoint q = P(offset.x + u(rng) * 1.5 * scale, offset.y + u(rng) * 1.5 * scale);
        double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
        for (auto& p : c) {
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
        const double size = std::hypot(maxX - minX, maxY - minY);
        double d, t;
        GeoPathPoint p;
        ASSERT_EQ(geoNearestOnBezier(d, t, c, q, 5e-10 * size, p), GEO_OK) << iter;
        const double ref = bruteNearest(c, q);
        ASSERT_NEAR(d, ref, 1e-9 * size) << iter;
        ASSERT_GE(t, -1e-9);
        ASSERT_LE(t, 1 + 1e-9);
        // The point is the curve's point at t, and the distance its distance.
        ASSERT_NEAR(dist(p, bezierAt(c, t)), 0.0, 1e-9 * size) << iter;
        ASSERT_NEAR(dist(p, q), d, 1e-9 * size) << iter;
    }
}

} // namespace
