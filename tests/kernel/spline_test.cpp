// The C2 spline through points: compared with an independent clamped-spline
// solve in Hermite form, checked for C2 continuity, and its end conditions,
// knots and failures worked by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "kernel/kernel_fixture.h"
#include "shapecore/kernel/element_bridges.h"
#include "shapecore/kernel/movable_memory.h"
#include "shapecore/kernel/spline.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"

namespace {

class Spline : public KernelTest {
protected:
    void TearDown() override
    {
        geoMovableRefuseAfter(-1);
        KernelTest::TearDown();
    }
};

struct Chain {
    std::vector<double> x, y;
};

Chain spline(const std::vector<double>& xs, const std::vector<double>& ys, GeoVector t0, GeoVector t1,
             GeoStatus* status = nullptr)
{
    const int32_t n = static_cast<int32_t>(xs.size());
    Chain c;
    c.x.assign(3 * n + 4, NAN);
    c.y.assign(3 * n + 4, NAN);
    int32_t count = 3 * n + 4;
    const GeoStatus st = geoSplineThroughPoints(xs.data(), ys.data(), n, count, c.x.data(), c.y.data(), t0, t1);
    if (status != nullptr)
        *status = st;
    else
        EXPECT_EQ(st, GEO_OK);
    if (st == GEO_OK) {
        EXPECT_EQ(count, 3 * n - 2);
        c.x.resize(count);
        c.y.resize(count);
    }
    return c;
}

// The clamped C2 cubic spline on centripetal knots with the end derivatives
// 3 x handle / interval, solved for the knot derivatives (Hermite form) and
// written as Bezier points.
Chain hermiteReference(const std::vector<double>& x, const std::vector<double>& y, GeoVector t0, GeoVector t1)
{
    const size_t n = x.size(), L = n - 1;
    std::vector<double> h(L);
    const double c0 = std::hypot(x[1] - x[0], y[1] - y[0]);
    for (size_t i = 0; i < L; ++i)
        h[i] = std::sqrt(std::hypot(x[i + 1] - x[i], y[i + 1] - y[i]) / c0);
    auto unit = [](GeoVector v) {
        const double l = std::hypot(v.x, v.y);
        return l >= 1e-4 ? GeoVector{v.x / l, v.y / l} : v;
    };
    const GeoVector u0 = unit(t0), u1 = unit(t1);
    const double cl = std::hypot(x[L] - x[L - 1], y[L] - y[L - 1]);
    Chain out;
    for (int axis = 0; axis < 2; ++axis) {
        const std::vector<double>& p = axis == 0 ? x : y;
        std::vector<double> m(n), a(n), b(n), c(n), r(n);
        // End rows: the derivative is given.
        b[0] = 1;
        r[0] = 3 * 0.3 * c0 * (axis == 0 ? u0.x : u0.y) / h[0];
        b[L] = 1;
        r[L] = 3 * 0.3 * cl * (axis == 0 ? u1.x : u1.y) / h[L - 1];
        for (size_t i = 1; i < L; ++i) {
            a[i] = h[i];
            b[i] = 2 * (h[i - 1] + h[i]);
            c[i] = h[i - 1];
            r[i] = 3 * (h[i] * (p[i] - p[i - 1]) / h[i - 1] + h[i - 1] * (p[i + 1] - p[i]) / h[i]);
        }
        for (size_t i = 1; i <= L; ++i) { // Thomas algorithm
            const double f = a[i] / b[i - 1];
            b[i] -= f * c[i - 1];
            r[i] -= f * r[i - 1];
        }
        m[L] = r[L] / b[L];
        for (size_t i = L; i-- > 0;)
            m[i] = (r[i] - c[i] * m[i + 1]) / b[i];
        std::vector<double>& o = axis == 0 ? out.x : out.y;
        o.assign(3 * L + 1, 0);
        for (size_t i = 0; i < L; ++i) {
            o[3 * i] = p[i];
            o[3 * i + 1] = p[i] + h[i] * m[i] / 3;
            o[3 * i + 2] = p[i + 1] - h[i] * m[i + 1] / 3;
        }
        o[3 * L] = p[L];
    }
    return out;
}

} // namespace

TEST_F(Spline, MatchesTheClampedSplineInHermiteForm)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> coord(-50, 50), dir(-1, 1);
    for (int run = 0; run < 40; ++run) {
        const int n = 2 + run % 9 + (run == 39 ? 200 : 0);
        std::vector<double> x(n), y(n);
        for (int i = 0; i < n; ++i) {
            x[i] = coord(rng);
            y[i] = coord(rng);
        }
        const GeoVector t0{dir(rng), dir(rng)}, t1{dir(rng), dir(rng)};
        const Chain got = spline(x, y, t0, t1);
        const Chain want = hermiteReference(x, y, t0, t1);
        ASSERT_EQ(got.x.size(), want.x.size());
        for (size_t k = 0; k < got.x.size(); ++k) {
            EXPECT_NEAR(got.x[k], want.x[k], 1e-9 * (1 + std::fabs(want.x[k]))) << "run " << run << " point " << k;
            EXPECT_NEAR(got.y[k], want.y[k], 1e-9 * (1 + std::fabs(want.y[k]))) << "run " << run << " point " << k;
        }
        // C1 and C2 across every joint, in the knot parameter: first and
        // second differences of the control points scaled by the intervals.
        std::vector<double> knots(n);
        geoSplineKnots(knots.data(), x.data(), y.data(), n);
        for (int i = 1; i + 1 < n; ++i) {
            const double hl = knots[i] - knots[i - 1], hr = knots[i + 1] - knots[i];
            for (const std::vector<double>* b : {&got.x, &got.y}) {
                const std::vector<double>& v = *b;
                const int j = 3 * i;
                const double d1l = 3 * (v[j] - v[j - 1]) / hl, d1r = 3 * (v[j + 1] - v[j]) / hr;
                const double d2l = 6 * (v[j] - 2 * v[j - 1] + v[j - 2]) / (hl * hl);
                const double d2r = 6 * (v[j + 2] - 2 * v[j + 1] + v[j]) / (hr * hr);
                const double scale = 1 + std::fabs(d1l) + std::fabs(d2l);
                EXPECT_NEAR(d1l, d1r, 1e-8 * scale);
                EXPECT_NEAR(d2l, d2r, 1e-8 * scale);
            }
        }
    }
}

TEST_F(Spline, HandWorkedShapes)
{
    // Two points: one piece, controls 0.3 of the chord along the tangents.
    Chain c = spline({0, 10}, {0, 0}, {1, 0}, {1, 0});
    EXPECT_EQ(c.x, (std::vector<double>{0, 3, 7, 10}));
    EXPECT_EQ(c.y, (std::vector<double>{0, 0, 0, 0}));
    // Unnormalised tangents are normalised: (0, 5) is straight up.
    c = spline({0, 10}, {0, 0}, {0, 5}, {0, -5});
    EXPECT_NEAR(c.y[1], 3, 1e-12);
    EXPECT_NEAR(c.y[2], 3, 1e-12);
    // Three collinear evenly spaced points with tangents along the line: a
    // straight two-piece chain.
    c = spline({0, 5, 10}, {0, 5, 10}, {1, 1}, {1, 1});
    ASSERT_EQ(c.x.size(), 7u);
    for (size_t k = 0; k < 7; ++k)
        EXPECT_NEAR(c.x[k], c.y[k], 1e-12) << k;
    for (size_t k = 1; k < 7; ++k)
        EXPECT_GT(c.x[k], c.x[k - 1]) << k;
    // A zero start tangent puts the first control on the first point; a
    // tangent shorter than 0.0001 is used as given (no blow-up).
    c = spline({0, 4, 8}, {0, 3, 0}, {0, 0}, {1e-5, 0});
    EXPECT_EQ(c.x[1], 0);
    EXPECT_EQ(c.y[1], 0);
    EXPECT_NEAR(c.x[5], 8 - 0.3 * 5 * 1e-5, 1e-15);
    // Repeated consecutive points make no empty interval: the spline still
    // goes through every point.
    c = spline({0, 3, 3, 6}, {0, 2, 2, 0}, {1, 0}, {1, 0});
    ASSERT_EQ(c.x.size(), 10u);
    const double px[] = {0, 3, 3, 6}, py[] = {0, 2, 2, 0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(c.x[3 * i], px[i], 1e-12);
        EXPECT_NEAR(c.y[3 * i], py[i], 1e-12);
    }
}

TEST_F(Spline, CountCapacityAndBadInput)
{
    std::vector<double> xs{0, 1, 2, 3, 4}, ys{0, 1, 0, 1, 0}, bx(20, NAN), by(20, NAN);
    // Exactly 3n - 2 of room is enough; the count comes back 3n - 2 from a
    // larger capacity too.
    for (int32_t capacity : {13, 20}) {
        int32_t count = capacity;
        EXPECT_EQ(geoSplineThroughPoints(xs.data(), ys.data(), 5, count, bx.data(), by.data(), {1, 0}, {1, 0}),
                  GEO_OK);
        EXPECT_EQ(count, 13);
    }
    struct Bad {
        int32_t n, capacity;
    };
    for (const Bad& b : {Bad{1, 20}, Bad{0, 20}, Bad{5, 12}}) {
        std::vector<double> ox(20, 7), oy(20, 7);
        int32_t count = b.capacity;
        EXPECT_EQ(geoSplineThroughPoints(xs.data(), ys.data(), b.n, count, ox.data(), oy.data(), {1, 0}, {1, 0}),
                  GEO_BAD_ARG);
        EXPECT_EQ(ox[0], 7); // nothing written
    }
    // No kernel memory: -5 and nothing written.
    geoMemCleanUp();
    int32_t count = 20;
    bx.assign(20, 7);
    EXPECT_EQ(geoSplineThroughPoints(xs.data(), ys.data(), 5, count, bx.data(), by.data(), {1, 0}, {1, 0}),
              GEO_NO_MEMORY);
    EXPECT_EQ(bx[0], 7);
    geoMemInit();
    // The solver's movable work arrays refused: -5.
    geoMovableRefuseAfter(2);
    EXPECT_EQ(geoSplineThroughPoints(xs.data(), ys.data(), 5, count, bx.data(), by.data(), {1, 0}, {1, 0}),
              GEO_NO_MEMORY);
    EXPECT_EQ(bx[0], 7);
}

TEST_F(Spline, CentripetalKnots)
{
    // Chords 4, 1, 9, 0 (repeated point), 16: intervals 1, 1/2, 3/2; the
    // zero chord after 9 counts as 1 (ratio 3: 1/2), and the ratio 0 after it
    // counts as 1 (1/2 again).
    const double xs[] = {0, 4, 4, 13, 13, 29};
    const double ys[] = {0, 0, 1, 1, 1, 1};
    double u[6];
    geoSplineKnots(u, xs, ys, 6);
    const double want[] = {0, 1, 1.5, 3, 3.5, 4};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(u[i], want[i], 1e-12) << i;
}

TEST_F(Spline, FitterKnotsAndTheirFailures)
{
    // A right angle at point 1 (interior angle pi/2: turn pi/2), straight at
    // point 2; chords 3, 4, 5 (the middle one comes from the record).
    const GeoXY pts[] = {{0, 0}, {3, 0}, {3, 4}, {3, 9}};
    GeoChordRecord rec[4] = {{0, -1}, {M_PI / 2, 4}, {M_PI, -1}, {0, 0}};
    double u[4];
    ASSERT_EQ(geoChordLengthsAndAngles(pts, rec, u, 4, 0.5), GEO_OK);
    EXPECT_EQ(rec[0].chord, 3);
    EXPECT_EQ(rec[2].chord, 5);
    const double a1 = M_PI / 2;
    EXPECT_NEAR(u[1], 3 * (1 + 0.5 * (a1 * 4 / 7)), 1e-12);
    EXPECT_NEAR(u[2], u[1] + 4 * (1 + 0.5 * (a1 * 3 / 7)), 1e-12);
    EXPECT_NEAR(u[3], u[2] + 5, 1e-12);

    // The temporary array refused: -5 and the knots stay unwritten.
    double untouched[4] = {7, 7, 7, 7};
    geoMovableRefuseAfter(0);
    EXPECT_EQ(geoChordLengthsAndAngles(pts, rec, untouched, 4, 0.5), GEO_NO_MEMORY);
    EXPECT_EQ(untouched[1], 7);
    geoMovableRefuseAfter(-1);

    // Two empty intervals in a row make the system singular: -4.
    const double knots[] = {0, 1, 1, 1, 2};
    double rhs[7] = {0, 0.3, 1, 2, 3, 3.7, 4}, dx[7], dy[7];
    EXPECT_EQ(geoSolveSplineSystem(5, rhs, rhs, knots, dx, dy), GEO_BAD_ARG);
}

TEST_F(Spline, EndConditions)
{
    // One interval: the straight piece, whatever the kinds.
    {
        const double knots[] = {0, 1};
        double rhs[4] = {3, 99, 99, 9};
        geoBezierControlsFromSpline(GEO_SPLINE_END_BESSEL, 1, knots, GEO_SPLINE_END_POINT, rhs);
        EXPECT_EQ(rhs[1], 5);
        EXPECT_EQ(rhs[2], 7);
    }
    // Bessel ends of points on a parabola x = u^2 at knots 0, 1, 3, 4: the
    // end controls are those of the parabola itself.
    {
        const double knots[] = {0, 1, 3, 4};
        double rhs[6] = {0, 99, 1, 9, 99, 16};
        geoBezierControlsFromSpline(GEO_SPLINE_END_BESSEL, 3, knots, GEO_SPLINE_END_BESSEL, rhs);
        // Parabola through u = 0, 1, 3: x = u^2; first piece [0, 1]:
        // derivative 0 at 0, so e1 = x0 + 0 / 3 = 0.
        EXPECT_NEAR(rhs[1], 0, 1e-12);
        // Through u = 1, 3, 4 also x = u^2: derivative 8 at u = 4 over an
        // interval of 1: e2 = 16 - 8 / 3.
        EXPECT_NEAR(rhs[4], 16 - 8.0 / 3, 1e-12);
        // The second-last de Boor point depends on the last three points
        // only: changing x0 leaves it.
        double other[6] = {-40, 99, 1, 9, 99, 16};
        geoBezierControlsFromSpline(0, 3, knots, GEO_SPLINE_END_BESSEL, other);
        EXPECT_EQ(other[4], rhs[4]);
        EXPECT_EQ(other[1], 99); // kind 0 leaves the start slot
    }
    // Kind 3 puts the end controls on the end points.
    {
        const double knots[] = {0, 1, 2};
        double rhs[5] = {1, 99, 5, 99, 2};
        geoBezierControlsFromSpline(GEO_SPLINE_END_POINT, 2, knots, GEO_SPLINE_END_POINT, rhs);
        EXPECT_EQ(rhs[1], 1);
        EXPECT_EQ(rhs[3], 2);
    }
}

TEST_F(Spline, PathOfCurvesThroughThePoints)
{
    CKPoint pts[] = {CKPoint(0, 0), CKPoint(10, 5), CKPoint(20, 0), CKPoint(30, 5)};
    CKVector t0(1, 0), t1(0, 0);
    std::unique_ptr<CKPath> path(CKPath::splineInterpolate(pts, 4, t0, t1));
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->getStartPt().x, 0);
    ASSERT_EQ(path->getSegmentCount(), 3);
    int i = 1;
    for (POSITION pos = path->getSegmentList()->GetHeadPosition(); pos != nullptr; ++i) {
        auto* c = dynamic_cast<CKCurveTo*>(path->getSegmentList()->GetNext(pos));
        ASSERT_NE(c, nullptr);
        EXPECT_NEAR(c->getEndPt().x, pts[i].x, 1e-12);
        EXPECT_NEAR(c->getEndPt().y, pts[i].y, 1e-12);
    }
    // Zero end tangent: the last control sits on the last point.
    CKCurveTo* last = dynamic_cast<CKCurveTo*>(path->getSegmentList()->GetTail());
    EXPECT_EQ(last->getControlPt2().x, 30);
    // Null when the kernel fails.
    EXPECT_EQ(CKPath::splineInterpolate(pts, 1, t0, t1), nullptr);
    EXPECT_EQ(CKPath::splineInterpolate(nullptr, 4, t0, t1), nullptr);
}
