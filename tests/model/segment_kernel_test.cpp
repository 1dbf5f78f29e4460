// The members of the segments that the geometry kernel answers: line
// crossings and nearest points, the arc through three points and the arc as
// Beziers, and the curve's evaluation, nearest point and intersections with
// lines, curves and rectangles. Figures are worked out by hand or checked
// against dense sampling; every kernel block must be freed by the end of
// each test.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "shapecore/kernel/memory_manager.h"
#include "shapecore/model/arc_to.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/kelm_base.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/transformer.h"

namespace {

constexpr double kPi = 3.141592653589793;

class SegmentKernel : public ::testing::Test {
protected:
    void SetUp() override { CKKelmBase::initialize(); }
    void TearDown() override
    {
        EXPECT_EQ(geoMemBlocksInUse(), 0) << "kernel blocks left behind";
        CKKelmBase::cleanUp();
    }
};

void expectPoint(const CKPoint& p, double x, double y, double tol = 1e-9)
{
    EXPECT_NEAR(p.x, x, tol);
    EXPECT_NEAR(p.y, y, tol);
}

CKPoint bezier(const CKPoint& s, const CKPoint& c1, const CKPoint& c2, const CKPoint& e, double t)
{
    const double u = 1.0 - t;
    const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    return CKPoint(a * s.x + b * c1.x + c * c2.x + d * e.x, a * s.y + b * c1.y + c * c2.y + d * e.y);
}

CKPoint at(const CKCurveTo& c, const CKPoint& s, double t)
{
    CKCurveTo& m = const_cast<CKCurveTo&>(c);
    return bezier(s, m.getControlPt1(), m.getControlPt2(), m.getEndPt(), t);
}

std::vector<CKSegment*> segmentsOf(CKObList& list)
{
    std::vector<CKSegment*> out;
    POSITION pos = list.GetHeadPosition();
    while (pos != nullptr)
        out.push_back(dynamic_cast<CKSegment*>(list.GetNext(pos)));
    return out;
}

// ---------------------------------------------------------------- lines

TEST_F(SegmentKernel, LineLineIntersect)
{
    int kind = -1;
    double t1 = -1, t2 = -1;
    CKPoint p;
    // Crossing beyond the ends: parameters are not limited.
    EXPECT_TRUE(CKLineTo::lineLineIntersect(CKPoint(0, 0), CKPoint(1, 0), CKPoint(3, 1), CKPoint(3, 3), &kind, &t1,
                                            &t2, &p));
    EXPECT_EQ(kind, 1);
    EXPECT_NEAR(t1, 3.0, 1e-12);
    EXPECT_NEAR(t2, -0.5, 1e-12);
    expectPoint(p, 3, 0);

    // Two collinear overlapping segments: kind 7, p1 reported on both lines.
    EXPECT_TRUE(CKLineTo::lineLineIntersect(CKPoint(0, 0), CKPoint(4, 0), CKPoint(2, 0), CKPoint(6, 0), &kind, &t1,
                                            &t2, &p));
    EXPECT_EQ(kind, 7);
    EXPECT_EQ(t1, 0.0);
    EXPECT_NEAR(t2, -0.5, 1e-12);
    expectPoint(p, 0, 0);

    // Parallel distinct lines: kind 6, false.
    EXPECT_FALSE(CKLineTo::lineLineIntersect(CKPoint(0, 0), CKPoint(4, 0), CKPoint(0, 1), CKPoint(4, 1), &kind, &t1,
                                             &t2, &p));
    EXPECT_EQ(kind, 6);
    EXPECT_TRUE(CKLineTo::lineLineIntersect(CKPoint(0, 0), CKPoint(2, 2), CKPoint(0, 2), CKPoint(2, 0), nullptr,
                                            nullptr, nullptr, nullptr));
}

TEST_F(SegmentKernel, NearestPointOfALine)
{
    const struct {
        CKPoint start, end, p;
        double dist, t;
        CKPoint nearest;
    } cases[] = {
        {CKPoint(0, 0), CKPoint(4, 0), CKPoint(1, 2), 2.0, 0.25, CKPoint(1, 0)},
        {CKPoint(0, 0), CKPoint(4, 0), CKPoint(6, -1), 1.0, 1.5, CKPoint(6, 0)},   // beyond the end
        {CKPoint(1, 1), CKPoint(3, 3), CKPoint(1, 3), std::sqrt(2.0), 0.5, CKPoint(2, 2)},
        {CKPoint(0, 0), CKPoint(2e-7, 0), CKPoint(3, 4), 5.0, 1.0, CKPoint(2e-7, 0)},  // too short: its end
    };
    for (const auto& c : cases) {
        const CKLineTo line(c.end);
        double dist = -1, t = -1;
        CKPoint nearest;
        line.minDistPt2Ln(c.start, c.p, &dist, &t, &nearest);
        EXPECT_NEAR(dist, c.dist, 1e-6);
        EXPECT_NEAR(t, c.t, 1e-12);
        expectPoint(nearest, c.nearest.x, c.nearest.y, 1e-12);
        line.minDistPt2Ln(c.start, c.p, nullptr, nullptr, nullptr);
    }
}

// ---------------------------------------------------------------- arcs

TEST_F(SegmentKernel, ArcThroughThreePoints)
{
    const struct {
        CKPoint a, m, b;
        bool ccw;
        double sweep;
    } cases[] = {
        {CKPoint(1, 0), CKPoint(0, 1), CKPoint(-1, 0), true, kPi},
        {CKPoint(1, 0), CKPoint(0, -1), CKPoint(-1, 0), false, kPi},
        {CKPoint(1, 0), CKPoint(0, -1), CKPoint(0, 1), false, 1.5 * kPi},  // middle on the long way round
        {CKPoint(1, 0), CKPoint(std::sqrt(0.5), std::sqrt(0.5)), CKPoint(0, 1), true, 0.5 * kPi},
    };
    for (const auto& c : cases) {
        CKArcTo arc;
        ASSERT_TRUE(arc.createBy3PointOnArc(c.a, c.m, c.b));
        EXPECT_EQ(arc.getCounterClockwise(), c.ccw);
        EXPECT_NEAR(arc.getSweepingAngle(), c.sweep, 1e-9);
        expectPoint(arc.getCenter(), 0, 0, 1e-12);
        EXPECT_NEAR(arc.getRadius(), 1.0, 1e-12);
        EXPECT_TRUE(arc.verify());
    }

    // No circle: the arc is left as it was.
    CKArcTo arc(5.0, 6.0, 2.0, 0.0, 1.0, true);
    EXPECT_FALSE(arc.createBy3PointOnArc(CKPoint(0, 0), CKPoint(1, 1), CKPoint(2, 2)));
    EXPECT_FALSE(arc.createBy3PointOnArc(CKPoint(0, 0), CKPoint(1, 1), CKPoint(0, 0)));
    expectPoint(arc.getCenter(), 5, 6, 0);
    EXPECT_EQ(arc.getRadius(), 2.0);
    EXPECT_TRUE(arc.getCounterClockwise());
}

// The curves of an arc run from its start to its end, joined, and stay
// within the quarter-circle approximation's error of the circle.
void expectCurvesOnArc(CKObList& list, const CKArcTo& arc, size_t pieces)
{
    const std::vector<CKSegment*> segs = segmentsOf(list);
    ASSERT_EQ(segs.size(), pieces);
    CKPoint from = arc.getStartPt();
    expectPoint(from, arc.getStartPt().x, arc.getStartPt().y);
    const double r = arc.getRadius();
    for (CKSegment* s : segs) {
        auto* c = dynamic_cast<CKCurveTo*>(s);
        ASSERT_NE(c, nullptr);
        for (int i = 0; i <= 100; ++i) {
            const CKPoint p = at(*c, from, i / 100.0);
            EXPECT_NEAR(p.distance(arc.getCenter()), r, 3e-4 * r);
        }
        from = c->getEndPt();
    }
    expectPoint(from, const_cast<CKArcTo&>(arc).getEndPt().x, const_cast<CKArcTo&>(arc).getEndPt().y, 1e-9);
}

TEST_F(SegmentKernel, ArcToCurves)
{
    {
        // Counter-clockwise quarter: one curve with the quarter handles.
        CKArcTo arc(0.0, 0.0, 1.0, 0.0, kPi / 2, true);
        CKObList list;
        ASSERT_TRUE(arc.toCurve(list, nullptr, nullptr));
        expectCurvesOnArc(list, arc, 1);
        auto* c = dynamic_cast<CKCurveTo*>(list.GetHead());
        expectPoint(c->getControlPt1(), 1, 0.552276388);
        expectPoint(c->getControlPt2(), 0.552276388, 1);
    }
    {
        // Clockwise three quarters from angle pi/2 down to pi: the curves
        // still run from the arc's start to its end.
        CKArcTo arc(2.0, 3.0, 5.0, kPi / 2, kPi, false);
        CKObList list;
        ASSERT_TRUE(arc.toCurve(list, nullptr, nullptr));
        expectCurvesOnArc(list, arc, 3);
    }
    {
        // Equal angles: the full circle, four quarters.
        CKArcTo arc(0.0, 0.0, 2.0, 1.0, 1.0, true);
        CKObList list;
        ASSERT_TRUE(arc.toCurve(list, nullptr, nullptr));
        expectCurvesOnArc(list, arc, 4);
    }
    {
        // With a transformer each curve is moved.
        CKArcTo arc(0.0, 0.0, 1.0, 0.0, kPi / 2, true);
        CKTransformer shift;
        shift.x0 = 10;
        shift.y0 = 20;
        CKObList list;
        ASSERT_TRUE(arc.toCurve(list, nullptr, &shift));
        auto* c = dynamic_cast<CKCurveTo*>(list.GetHead());
        expectPoint(c->getEndPt(), 10, 21);
        expectPoint(c->getControlPt1(), 11, 20.552276388);
    }
    {
        // A radius of 0 gives no curve: false and nothing added.
        CKArcTo arc(0.0, 0.0, 0.0, 0.0, kPi / 2, true);
        CKObList list;
        EXPECT_FALSE(arc.toCurve(list, nullptr, nullptr));
        EXPECT_EQ(list.GetCount(), 0);
        CKArcTo broken(0.0, 0.0, std::nan(""), 0.0, kPi / 2, true);
        EXPECT_FALSE(broken.toCurve(list, nullptr, nullptr));
        EXPECT_EQ(list.GetCount(), 0);
    }
}

// ---------------------------------------------------------------- curves

TEST_F(SegmentKernel, CurveEvaluation)
{
    const CKPoint s(0, 0);
    const CKCurveTo c(CKPoint(0, 1), CKPoint(1, 1), CKPoint(1, 0));
    CKVector v;
    ASSERT_TRUE(c.eval(s, 0.5, 0, v));
    EXPECT_NEAR(v.x, 0.5, 1e-12);
    EXPECT_NEAR(v.y, 0.75, 1e-12);
    ASSERT_TRUE(c.eval(s, 0.0, 1, v));
    EXPECT_NEAR(v.x, 0.0, 1e-12);
    EXPECT_NEAR(v.y, 1.0, 1e-12);
    ASSERT_TRUE(c.eval(s, 1.0, 2, v));
    EXPECT_NEAR(v.x, -6.0, 1e-12);  // 6 (P3 - 2 P2 + P1) = 6 (1 - 2 + 0, 0 - 2 + 1)
    EXPECT_NEAR(v.y, -6.0, 1e-12);
    EXPECT_FALSE(c.eval(s, 0.5, 3, v));
    EXPECT_FALSE(c.eval(s, 0.5, -1, v));
    // Every point the same: no direction.
    const CKCurveTo dot(CKPoint(2, 2), CKPoint(2, 2), CKPoint(2, 2));
    EXPECT_FALSE(dot.eval(CKPoint(2, 2), 0.5, 1, v));
}

TEST_F(SegmentKernel, NearestPointOfACurve)
{
    const CKPoint s(0, 0);
    const CKCurveTo c(CKPoint(10, 30), CKPoint(40, -20), CKPoint(50, 10));
    for (const CKPoint& q : {CKPoint(20, 20), CKPoint(25, 0), CKPoint(60, 10), CKPoint(-5, -5), CKPoint(45, -5)}) {
        double best = 1e300;
        for (int i = 0; i <= 50000; ++i)
            best = std::min(best, at(c, s, i / 50000.0).distance(q));
        double dist = -1, t = -1;
        CKPoint nearest;
        ASSERT_TRUE(c.minDistPt2Cv(s, q, &dist, &t, &nearest));
        EXPECT_NEAR(dist, best, 1e-4);
        const CKPoint onCurve = at(c, s, t);
        expectPoint(nearest, onCurve.x, onCurve.y, 1e-9);
        EXPECT_NEAR(nearest.distance(q), dist, 1e-9);
    }
}

TEST_F(SegmentKernel, CurveCurveIntersect)
{
    double t1[200], t2[200];
    CKPoint pts[200];
    int count = -1, flag = -1;
    const CKPoint s(0, 0);
    const CKCurveTo arch(CKPoint(1, 2), CKPoint(3, 2), CKPoint(4, 0));

    // Crossing twice: ascending on this curve; each point on both curves.
    const CKPoint s2(-1, 1);
    const CKCurveTo wave(CKPoint(1, 0), CKPoint(3, 2), CKPoint(5, 1));
    ASSERT_TRUE(arch.intersectCurveTo(s, wave, s2, t1, t2, pts, count, 1e-7, flag));
    EXPECT_EQ(flag, 1);
    ASSERT_EQ(count, 2);  // near t = 0.139 and t = 0.718 on the arch
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            EXPECT_LT(t1[i - 1], t1[i]);
        }
        const CKPoint a = at(arch, s, t1[i]);
        const CKPoint b = at(wave, s2, t2[i]);
        EXPECT_LT(a.distance(b), 1e-5);
        EXPECT_LT(a.distance(pts[i]), 1e-5);
    }

    // The same curve: coincident, its two ends.
    ASSERT_TRUE(arch.intersectCurveTo(s, arch, s, t1, t2, pts, count, 1e-7, flag));
    EXPECT_EQ(flag, 3);
    EXPECT_EQ(count, 2);

    // Disjoint boxes: false, flag 0; flag 2 when one curve is point-sized.
    const CKCurveTo far(CKPoint(11, 10), CKPoint(12, 10), CKPoint(13, 10));
    EXPECT_FALSE(arch.intersectCurveTo(s, far, CKPoint(10, 10), t1, t2, pts, count, 1e-3, flag));
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(count, 0);
    const CKCurveTo speck(CKPoint(10, 10), CKPoint(10.0005, 10), CKPoint(10, 10.0005));
    EXPECT_FALSE(arch.intersectCurveTo(s, speck, CKPoint(10, 10), t1, t2, pts, count, 1e-3, flag));
    EXPECT_EQ(flag, 2);
}

TEST_F(SegmentKernel, CurveLineIntersect)
{
    double tc[200], tl[200];
    CKPoint pts[200];
    int count = -1, flag = -1;

    // Controls at the thirds of the chord: the line-line route, count 1.
    const CKCurveTo thirds(CKPoint(1, 1), CKPoint(2, 2), CKPoint(3, 3));
    ASSERT_TRUE(thirds.intersectLine(CKPoint(0, 0), CKPoint(0, 2), CKPoint(2, 0), tc, tl, pts, count, 1e-6, flag));
    EXPECT_EQ(count, 1);
    EXPECT_EQ(flag, 1);
    EXPECT_NEAR(tc[0], 1.0 / 3, 1e-9);
    EXPECT_NEAR(tl[0], 0.5, 1e-9);
    expectPoint(pts[0], 1, 1);
    EXPECT_FALSE(thirds.intersectLine(CKPoint(0, 0), CKPoint(5, 6), CKPoint(6, 5), tc, tl, pts, count, 1e-6, flag));

    // A straight curve whose controls bunch toward its start: the parameter
    // reported is the curve's own, where the curve meets the line.
    const CKPoint s(0, 0);
    const CKCurveTo bunched(CKPoint(0.5, 0), CKPoint(1, 0), CKPoint(9, 0));
    ASSERT_TRUE(bunched.intersectLine(s, CKPoint(6, -1), CKPoint(6, 1), tc, tl, pts, count, 1e-6, flag));
    EXPECT_EQ(count, 1);
    expectPoint(at(bunched, s, tc[0]), 6, 0, 1e-7);
    expectPoint(pts[0], 6, 0, 1e-9);
    EXPECT_NEAR(tl[0], 0.5, 1e-9);

    // A straight curve whose first control lies behind its start reaches
    // back only part of the way: a line beyond what it reaches is no hit,
    // one within it is.
    const CKCurveTo overshoot(CKPoint(-1, 0), CKPoint(2, 0), CKPoint(1, 0));
    EXPECT_FALSE(overshoot.intersectLine(s, CKPoint(-0.9, -1), CKPoint(-0.9, 1), tc, tl, pts, count, 1e-6, flag));
    ASSERT_TRUE(overshoot.intersectLine(s, CKPoint(-0.1, -1), CKPoint(-0.1, 1), tc, tl, pts, count, 1e-6, flag));
    expectPoint(at(overshoot, s, tc[0]), -0.1, 0, 1e-7);
    // Along the line from x = -0.9: the first common point is the furthest
    // the curve reaches back, where it turns (x'(t) = 0, about x = -0.2).
    ASSERT_TRUE(overshoot.intersectLine(s, CKPoint(-0.9, 0), CKPoint(0.5, 0), tc, tl, pts, count, 1e-6, flag));
    EXPECT_EQ(flag, 7);
    expectPoint(at(overshoot, s, tc[0]), pts[0].x, 0, 1e-7);
    EXPECT_LT(pts[0].x, -0.2);
    EXPECT_GT(pts[0].x, -0.25);
    EXPECT_NEAR(tl[0], (pts[0].x + 0.9) / 1.4, 1e-9);

    // A curve along the line: kind 7, the first common point along the curve.
    ASSERT_TRUE(thirds.intersectLine(CKPoint(0, 0), CKPoint(2, 2), CKPoint(5, 5), tc, tl, pts, count, 1e-6, flag));
    EXPECT_EQ(flag, 7);
    EXPECT_EQ(count, 1);
    expectPoint(pts[0], 2, 2);
    EXPECT_NEAR(tc[0], 2.0 / 3, 1e-9);
    EXPECT_NEAR(tl[0], 0.0, 1e-9);
    EXPECT_FALSE(thirds.intersectLine(CKPoint(0, 0), CKPoint(4, 4), CKPoint(5, 5), tc, tl, pts, count, 1e-6, flag));

    // A curved arch against the line y = 1 from x = -1 to 5: two hits where
    // 6 t (1 - t) = 1.
    const CKCurveTo arch(CKPoint(1, 2), CKPoint(3, 2), CKPoint(4, 0));
    ASSERT_TRUE(arch.intersectLine(s, CKPoint(-1, 1), CKPoint(5, 1), tc, tl, pts, count, 1e-7, flag));
    ASSERT_EQ(count, 2);
    EXPECT_EQ(flag, 1);
    EXPECT_NEAR(tc[0], (3 - std::sqrt(3.0)) / 6, 1e-5);
    EXPECT_NEAR(tc[1], (3 + std::sqrt(3.0)) / 6, 1e-5);
    for (int i = 0; i < 2; ++i)
        EXPECT_NEAR(tl[i], (pts[i].x + 1) / 6, 1e-5);

    // A horizontal line through the curve's end only: found at t = 1.
    ASSERT_TRUE(arch.intersectLine(s, CKPoint(5, 0), CKPoint(3, 0), tc, tl, pts, count, 0.01, flag));
    EXPECT_NEAR(tc[0], 1.0, 1e-6);
    EXPECT_NEAR(tl[0], 0.5, 1e-6);
    expectPoint(pts[0], 4, 0, 1e-6);
}

TEST_F(SegmentKernel, CurveAgainstRectangle)
{
    const CKPoint s(0, 0);
    const CKCurveTo arch(CKPoint(1, 2), CKPoint(3, 2), CKPoint(4, 0));  // top at (2, 1.5)
    const struct {
        CKRect r;
        bool crossOnly;
        int expected;
    } cases[] = {
        {CKRect(-1, -1, 5, 3), false, 1},         // wholly inside
        {CKRect(-1, -1, 5, 3), true, 0},          // inside, crossing nothing
        {CKRect(0, 0, 1, 1), false, 1},           // the start on the border
        {CKRect(1.5, 1, 2.5, 3), false, 1},       // the top pokes through the bottom side
        {CKRect(1.5, 1, 2.5, 3), true, 1},
        {CKRect(1.8, 0.2, 2.2, 0.8), false, 0},   // inside the arch, untouched
        {CKRect(5, 5, 6, 6), false, 0},           // boxes apart
    };
    for (const auto& c : cases) {
        CKCurveTo copy(arch);
        EXPECT_EQ(copy.InteractRect(c.r, s, nullptr, c.crossOnly), c.expected)
            << c.r.left << "," << c.r.top << " " << c.r.right << "," << c.r.bottom << " " << c.crossOnly;
    }
    // The transformer moves the curve's own points; the start comes moved.
    CKTransformer shift;
    shift.x0 = 100;
    CKCurveTo copy(arch);
    EXPECT_EQ(copy.InteractRect(CKRect(101.5, 1, 102.5, 3), CKPoint(100, 0), &shift, true), 1);
    EXPECT_EQ(copy.InteractRect(CKRect(1.5, 1, 2.5, 3), CKPoint(100, 0), &shift, true), 0);
}

}  // namespace
