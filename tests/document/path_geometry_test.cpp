// Path geometry helpers of job compilation: directions, curve extrema,
// rounded rectangles, outline drawing and the parabola fit.
#include <gtest/gtest.h>

#include "orvex/document/path_geometry.h"
#include "orvex/document/spline_to.h"
#include "platform/dc.h"
#include "platform/object.h"
#include "shapecore/model/arc_to.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/kelm_base.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"
#include "shapecore/model/transformer.h"

#include <cmath>
#include <memory>
#include <vector>

namespace {

class PathGeometryTest : public ::testing::Test {
protected:
    void SetUp() override { CKKelmBase::initialize(); }
    void TearDown() override { CKKelmBase::cleanUp(); }
};

std::vector<CKSegment*> segmentsOf(const CKPath& path)
{
    std::vector<CKSegment*> out;
    for (POSITION pos = path.getSegmentList()->GetHeadPosition(); pos != nullptr;)
        out.push_back(static_cast<CKSegment*>(path.getSegmentList()->GetNext(pos)));
    return out;
}

void expectVector(const CKVector& v, double x, double y)
{
    EXPECT_NEAR(v.x, x, 1e-12);
    EXPECT_NEAR(v.y, y, 1e-12);
}

TEST_F(PathGeometryTest, SegmentTangentsOfEachKind)
{
    CKLineTo line(3, 4);
    expectVector(segmentTangent(CKPoint(0, 0), &line, nullptr, true), 0.6, 0.8);
    expectVector(segmentTangent(CKPoint(0, 0), &line, nullptr, false), 0.6, 0.8);
    CKLineTo point(2, 2);
    expectVector(segmentTangent(CKPoint(2, 2), &point, nullptr, true), 0, 0);

    // Counter-clockwise quarter from (1, 0) to (0, 1) around the origin.
    CKArcTo ccw(0, 0, 1, 0, M_PI / 2, true);
    expectVector(segmentTangent(CKPoint(1, 0), &ccw, nullptr, true), 0, 1);
    expectVector(segmentTangent(CKPoint(1, 0), &ccw, nullptr, false), -1, 0);
    CKArcTo cw(0, 0, 1, M_PI / 2, 0, false);
    expectVector(segmentTangent(CKPoint(0, 1), &cw, nullptr, true), 1, 0);
    expectVector(segmentTangent(CKPoint(0, 1), &cw, nullptr, false), 0, -1);

    CKCurveTo curve(CKPoint(0, 2), CKPoint(4, 2), CKPoint(4, 0));
    expectVector(segmentTangent(CKPoint(0, 0), &curve, nullptr, true), 0, 1);
    expectVector(segmentTangent(CKPoint(0, 0), &curve, nullptr, false), 0, -1);
    // A control point on its end point gives no direction there.
    CKCurveTo flatEnd(CKPoint(1, 1), CKPoint(4, 0), CKPoint(4, 0));
    expectVector(segmentTangent(CKPoint(0, 0), &flatEnd, nullptr, false), 0, 0);
}

TEST_F(PathGeometryTest, TangentsUnderATransformer)
{
    // Mirror in x: a counter-clockwise arc turns clockwise on paper.
    CKTransformer mirror(-1, 0, 10, 0, 1, 0);
    CKArcTo ccw(0, 0, 1, 0, M_PI / 2, true);
    expectVector(segmentTangent(CKPoint(9, 0), &ccw, &mirror, true), 0, 1);
    expectVector(segmentTangent(CKPoint(9, 0), &ccw, &mirror, false), 1, 0);
    // A line: only its end is transformed; the start is taken as given.
    CKLineTo line(0, 5);
    expectVector(segmentTangent(CKPoint(10, 0), &line, &mirror, true), 0, 1);
}

TEST_F(PathGeometryTest, CurveExtrema)
{
    // Quarter circle from the top to the rightmost point: x grows all along
    // and its derivative vanishes only at the end itself.
    const double k = 0.5522847498;
    double t = -1;
    CKPoint p;
    // (rounding may put the root a hair inside; callers take a root within
    // 1e-8 of an end as the vertex itself).
    if (curveXExtremumNear(0.5, CKPoint(0, 1), CKPoint(k, 1), CKPoint(1, k), CKPoint(1, 0), t, p)) {
        EXPECT_NEAR(t, 1, 1e-8);
    }
    // Its y derivative vanishes only at the start.
    if (curveYExtremumNear(0.5, CKPoint(0, 1), CKPoint(k, 1), CKPoint(1, k), CKPoint(1, 0), t, p)) {
        EXPECT_NEAR(t, 0, 1e-8);
    }
    // A curve running straight along x has no x extremum at all.
    EXPECT_FALSE(curveXExtremumNear(0.5, CKPoint(0, 0), CKPoint(1, 1), CKPoint(2, 1), CKPoint(3, 0), t, p));

    // A hump: one y maximum at t = 0.5.
    ASSERT_TRUE(curveYExtremumNear(0.9, CKPoint(0, 0), CKPoint(1, 4), CKPoint(3, 4), CKPoint(4, 0), t, p));
    EXPECT_NEAR(t, 0.5, 1e-12);
    EXPECT_NEAR(p.x, 2, 1e-12);
    EXPECT_NEAR(p.y, 3, 1e-12);

    // An S in x with two extrema: the one nearer the asked parameter wins.
    const CKPoint s(0, 0), c1(3, 1), c2(-2, 2), e(1, 3);
    double t0 = -1, t1 = -1;
    CKPoint p0, p1;
    ASSERT_TRUE(curveXExtremumNear(0.0, s, c1, c2, e, t0, p0));
    ASSERT_TRUE(curveXExtremumNear(1.0, s, c1, c2, e, t1, p1));
    EXPECT_LT(t0, t1);
    EXPECT_GT(p0.x, p1.x);

    // A double root of the y derivative inside (0, 1) is reported twice.
    double params[2] = {-1, -1};
    CKPoint points[2];
    ASSERT_EQ(curveYExtrema(CKPoint(0, 0), CKPoint(1, 1), CKPoint(2, 0), CKPoint(3, 1), params, points), 2);
    EXPECT_NEAR(params[0], 0.5, 1e-12);
    EXPECT_NEAR(params[1], 0.5, 1e-12);
    EXPECT_EQ(curveYExtrema(CKPoint(0, 0), CKPoint(1, 1), CKPoint(2, 2), CKPoint(3, 3), params, points), 0);
}

TEST_F(PathGeometryTest, BezierPointAndRounding)
{
    const CKPoint s(0, 0), c1(0, 3), c2(3, 3), e(3, 0);
    CKPoint m = bezierPointAt(0.5, s, c1, c2, e);
    EXPECT_DOUBLE_EQ(m.x, 1.5);
    EXPECT_DOUBLE_EQ(m.y, 2.25);
    for (double bad : {-0.001, 1.001, std::nan("")}) {
        CKPoint q = bezierPointAt(bad, s, c1, c2, e);
        EXPECT_EQ(q.x, -1);
        EXPECT_EQ(q.y, -1);
    }
    struct {
        double in, out;
    } cases[] = {{1.2344, 1.234}, {-1.2346, -1.235}, {1.2345678, 1.235}, {-0.0004, 0.0}, {7, 7}};
    for (auto& c : cases)
        EXPECT_DOUBLE_EQ(roundToThousandth(c.in), c.out) << c.in;
}

double pathArea(CKPath& path)
{
    // Shoelace over a fine flattening of the path's curves.
    auto copy = std::unique_ptr<CKPath>(path.duplicate());
    copy->toCurve();
    double area = 0;
    CKPoint cur = copy->getStartPt();
    for (CKSegment* s : segmentsOf(*copy)) {
        if (auto* c = dynamic_cast<CKCurveTo*>(s)) {
            for (int i = 1; i <= 200; ++i) {
                CKPoint q = bezierPointAt(i / 200.0, cur, c->getControlPt1(), c->getControlPt2(), c->getEndPt());
                CKPoint prev = bezierPointAt((i - 1) / 200.0, cur, c->getControlPt1(), c->getControlPt2(),
                                             c->getEndPt());
                area += prev.x * q.y - q.x * prev.y;
            }
        } else {
            CKPoint q = s->getEndPt();
            area += cur.x * q.y - q.x * cur.y;
        }
        cur = s->getEndPt();
    }
    return area / 2;
}

TEST_F(PathGeometryTest, RoundedRectangles)
{
    const CKRect r(0, 0, 20, 10);
    // Plain: style 0, or a zero size either way.
    for (auto [style, px, py] : {std::tuple{0, 50.0, 50.0}, {2, 0.0, 50.0}, {1, 50.0, 0.0}}) {
        std::unique_ptr<CKPath> p(buildRoundedRectPath(r, style, px, py));
        std::unique_ptr<CKPath> plain(new CKPath(r));
        ASSERT_EQ(segmentsOf(*p).size(), 4u);
        EXPECT_EQ(p->getStartPt(), plain->getStartPt());
    }
    // Chamfers of rx by ry: rx = 20 * 0.5 * 0.5 = 5, ry = 10 * 0.5 * 0.2 = 1.
    {
        std::unique_ptr<CKPath> p(buildRoundedRectPath(r, 1, 50, 20));
        auto segs = segmentsOf(*p);
        ASSERT_EQ(segs.size(), 8u);
        EXPECT_EQ(p->getStartPt(), CKPoint(5, 0));
        EXPECT_EQ(segs[0]->getEndPt(), CKPoint(15, 0));
        EXPECT_EQ(segs[1]->getEndPt(), CKPoint(20, 1));
        EXPECT_EQ(segs[7]->getEndPt(), CKPoint(5, 0));
        EXPECT_NEAR(std::fabs(pathArea(*p)), 200 - 4 * 2.5, 1e-9);
    }
    // Arcs take the smaller size: radius 1, counter-clockwise in the
    // builder's own coordinates.
    {
        std::unique_ptr<CKPath> p(buildRoundedRectPath(r, 2, 50, 20));
        auto segs = segmentsOf(*p);
        ASSERT_EQ(segs.size(), 8u);
        auto* arc = dynamic_cast<CKArcTo*>(segs[1]);
        ASSERT_NE(arc, nullptr);
        EXPECT_NEAR(arc->getRadius(), 1, 1e-12);
        EXPECT_TRUE(arc->getCounterClockwise());
        EXPECT_EQ(p->getStartPt(), CKPoint(1, 0));
    }
    // A square at 100 % both ways: the sides vanish, four arcs remain.
    {
        std::unique_ptr<CKPath> p(buildRoundedRectPath(CKRect(0, 0, 10, 10), 2, 100, 100));
        auto segs = segmentsOf(*p);
        ASSERT_EQ(segs.size(), 4u);
        for (CKSegment* s : segs)
            EXPECT_TRUE(s->isArc());
        EXPECT_EQ(segs[3]->getEndPt(), p->getStartPt());
    }
}

TEST_F(PathGeometryTest, PathsToCurvesConvertsTheWholeTree)
{
    auto* path = new CKPath(CKPoint(0, 0));
    path->addSegment(new CKLineTo(10, 0));
    path->addSegment(new CKLineTo(10, 0)); // degenerate: removed
    path->addSegment(new CKArcTo(CKPoint(10, 0), CKPoint(0, 0), CKPoint(5, 0)));
    auto* inner = new CKCompound();
    inner->addChildElement(path);
    CKCompound outer;
    outer.addChildElement(inner);
    pathsToCurves(&outer);
    auto segs = segmentsOf(*path);
    ASSERT_GE(segs.size(), 3u);
    for (CKSegment* s : segs)
        EXPECT_FALSE(s->isArc());
    EXPECT_EQ(segs[0]->getEndPt(), CKPoint(10, 0));
    EXPECT_TRUE(segs[1]->isCurveTo());
}

TEST_F(PathGeometryTest, OutlinesDrawWithCombinedTransformers)
{
    auto* path = new CKPath(CKPoint(1, 1));
    path->addSegment(new CKLineTo(5, 1));
    path->addSegment(new CKLineTo(5, 4));
    path->setTransformer(CKTransformer(1, 0, 100, 0, 1, 0)); // ignored when one is passed
    CKCompound group;
    group.addChildElement(path);
    group.setTransformer(CKTransformer(2, 0, 0, 0, 2, 0));
    CKTransformer shift(1, 0, 10, 0, 1, 20);
    CDC dc;
    drawElementOutline(&dc, &group, &shift, nullptr);
    const auto& calls = dc.getCalls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].kind, CDC::CALL_MOVETO);
    EXPECT_EQ(calls[0].points[0], CPoint(12, 22));
    EXPECT_EQ(calls[1].points[0], CPoint(20, 22));
    EXPECT_EQ(calls[2].points[0], CPoint(20, 28));

    // Without a transformer passed, a path uses its own.
    CDC own;
    drawElementOutline(&own, path, nullptr, nullptr);
    ASSERT_FALSE(own.getCalls().empty());
    EXPECT_EQ(own.getCalls()[0].points[0], CPoint(101, 1));
}

// Splines draw their own pieces, through the same transformer, from their
// first pass point; the segment after them goes on from their last one.
TEST_F(PathGeometryTest, OutlinesDrawSplinesThroughTheirOwnPieces)
{
    const CKPoint bend[] = {{2, 0}, {4, 3}, {6, 0}};
    auto* path = new CKPath(CKPoint(0, 0));
    path->addSegment(new CKLineTo(2, 0));
    path->addSegment(new CKSplineTo(bend, 3));
    const CKPoint straight[] = {{6, 0}, {8, 1}};
    path->addSegment(new CKSplineTo(straight, 2));
    path->addSegment(new CKLineTo(9, 2));
    CKCompound group;
    group.addChildElement(path);
    CKTransformer scale(10, 0, 5, 0, 10, 7);
    CDC dc;
    drawElementOutline(&dc, &group, &scale, nullptr);

    CDC spline;
    CKSplineTo(bend, 3).draw(&spline, &scale);
    ASSERT_GE(spline.getCalls().size(), 2u);
    std::vector<std::pair<int, CPoint>> expected = {{CDC::CALL_MOVETO, CPoint(5, 7)}, {CDC::CALL_LINETO, CPoint(25, 7)}};
    for (const auto& call : spline.getCalls())
        expected.emplace_back(call.kind, call.points.empty() ? CPoint() : call.points.back());
    expected.insert(expected.end(), {{CDC::CALL_MOVETO, CPoint(65, 7)},
                                     {CDC::CALL_LINETO, CPoint(85, 17)},
                                     {CDC::CALL_LINETO, CPoint(95, 27)}});
    std::vector<std::pair<int, CPoint>> got;
    for (const auto& call : dc.getCalls())
        got.emplace_back(call.kind, call.points.empty() ? CPoint() : call.points.back());
    EXPECT_EQ(got, expected);
    EXPECT_EQ(spline.getCalls().front().points[0], CPoint(25, 7)) << "the spline starts at its first pass point";
}

TEST_F(PathGeometryTest, ParabolaThroughThreeSamples)
{
    // y = 2x^2 - 3x + 5 sampled at 0..6: the fit uses x = 0, 3 and 6.
    std::vector<double> y;
    for (int x = 0; x < 7; ++x)
        y.push_back(2.0 * x * x - 3.0 * x + 5);
    double a = 0, b = 0, c = 0;
    fitParabola(y.data(), static_cast<int>(y.size()), a, b, c);
    EXPECT_NEAR(a, 2, 1e-12);
    EXPECT_NEAR(b, -3, 1e-12);
    EXPECT_NEAR(c, 5, 1e-12);
    // Too few samples leave no parabola: an error, not NaN.
    auto throwsInvalidArgument = [&](const double* samples, int n) {
        try {
            fitParabola(samples, n, a, b, c);
        } catch (CInvalidArgException* e) {
            e->Delete();
            return true;
        }
        return false;
    };
    EXPECT_TRUE(throwsInvalidArgument(y.data(), 2));
    EXPECT_TRUE(throwsInvalidArgument(nullptr, 0));
}

} // namespace
