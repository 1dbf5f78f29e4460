// Path operations on whole contours: conversion of arcs and splines into
// curves, ticks at marks, and the area terms of every segment kind.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "shapecore/model/arc_to.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/kelm_base.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"

namespace {

constexpr double kPi = 3.141592653589793;

// A segment of the program's spline kind (type 5): its Bezier form is the
// curves it was given, or none at all.
class FakeSpline : public CKSegment {
public:
    FakeSpline(const CKPoint& end, std::vector<CKCurveTo> curves, bool convertible)
        : m_end(end), m_curves(std::move(curves)), m_convertible(convertible)
    {
        m_iTypeWord = SEG_SPLINE;
    }
    CKPoint getEndPt() override { return m_end; }
    bool toCurve(CKObList& out, CKPoint*, CKTransformer*) override
    {
        if (!m_convertible)
            return false;
        for (const CKCurveTo& c : m_curves)
            out.AddTail(new CKCurveTo(c));
        return true;
    }

private:
    CKPoint m_end;
    std::vector<CKCurveTo> m_curves;
    bool m_convertible;
};

std::vector<CKSegment*> segmentsOf(CKPath& path)
{
    std::vector<CKSegment*> out;
    if (CKObList* list = path.getSegmentList()) {
        for (POSITION pos = list->GetHeadPosition(); pos != nullptr;)
            out.push_back(static_cast<CKSegment*>(list->GetNext(pos)));
    }
    return out;
}

// The integral of y dx along a cubic, by Gauss-Legendre quadrature of order
// 4 (exact for the degree-5 integrand): an independent reference for the
// closed-form curve terms.
double bezierIntegral(const CKPoint& p0, const CKPoint& p1, const CKPoint& p2, const CKPoint& p3)
{
    const double nodes[4] = {-0.8611363115940526, -0.3399810435848563, 0.3399810435848563, 0.8611363115940526};
    const double weights[4] = {0.3478548451374538, 0.6521451548625461, 0.6521451548625461, 0.3478548451374538};
    double sum = 0;
    for (int i = 0; i < 4; ++i) {
        const double t = 0.5 * (nodes[i] + 1.0);
        const double u = 1.0 - t;
        const double y = u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y;
        const double dx = 3 * u * u * (p1.x - p0.x) + 6 * u * t * (p2.x - p1.x) + 3 * t * t * (p3.x - p2.x);
        sum += 0.5 * weights[i] * y * dx;
    }
    return sum;
}

void expectRelative(double actual, double expected, const char* what)
{
    EXPECT_NEAR(actual, expected, 1e-9 * std::fabs(expected)) << what;
}

class PathOpsTest : public ::testing::Test {
protected:
    void SetUp() override { CKKelmBase::initialize(); }
    void TearDown() override { CKKelmBase::cleanUp(); }
};

}  // namespace

TEST_F(PathOpsTest, ToCurveLeavesLinesAndCurvesAsTheyAre)
{
    CKPath bare(1, 1);
    EXPECT_TRUE(bare.toCurve());
    EXPECT_EQ(bare.getSegmentList(), nullptr);

    CKPath path(0, 0);
    path.addSegment(new CKLineTo(1, 0));
    path.addSegment(new CKCurveTo(CKPoint(2, 0), CKPoint(2, 1), CKPoint(1, 1)));
    path.addSegment(new CKLineTo(0, 0));
    const std::vector<CKSegment*> before = segmentsOf(path);
    EXPECT_TRUE(path.toCurve());
    EXPECT_EQ(segmentsOf(path), before);
}

TEST_F(PathOpsTest, ToCurveReplacesAFullCircleArcByFourQuarters)
{
    // Equal start and end angles: the arc converts as a whole turn.
    CKPath circle(3, 2);
    circle.addSegment(new CKArcTo(1, 2, 2, 0, 0, true));
    ASSERT_TRUE(circle.isClosed());
    ASSERT_TRUE(circle.toCurve());
    const std::vector<CKSegment*> segments = segmentsOf(circle);
    ASSERT_EQ(segments.size(), 4u);
    const CKPoint quarters[4] = {CKPoint(1, 4), CKPoint(-1, 2), CKPoint(1, 0), CKPoint(3, 2)};
    for (size_t i = 0; i < 4; ++i) {
        ASSERT_TRUE(segments[i]->isCurveTo());
        EXPECT_NEAR(segments[i]->getEndPt().x, quarters[i].x, 1e-9) << i;
        EXPECT_NEAR(segments[i]->getEndPt().y, quarters[i].y, 1e-9) << i;
    }
    EXPECT_TRUE(circle.isClosed());
}

TEST_F(PathOpsTest, ToCurveKeepsTheOrderAndClosesWhatItOpened)
{
    // line, arc (a quarter turn about (1, 1)), spline, line: the arc and the
    // spline make way for curves in their places.
    CKPath path(0, 0);
    path.addSegment(new CKLineTo(1, 0));
    path.addSegment(new CKArcTo(CKPoint(1, 0), CKPoint(2, 1), CKPoint(1, 1)));
    path.addSegment(new FakeSpline(CKPoint(2, 2), {CKCurveTo(CKPoint(2, 1.5), CKPoint(2, 2), CKPoint(2, 2))}, true));
    path.addSegment(new CKLineTo(0, 0));
    CKSegment* first = segmentsOf(path).front();
    ASSERT_TRUE(path.toCurve());
    std::vector<CKSegment*> converted = segmentsOf(path);
    ASSERT_GE(converted.size(), 4u);
    EXPECT_EQ(converted.front(), first);
    EXPECT_TRUE(converted.back()->isLine());
    for (size_t i = 1; i + 1 < converted.size(); ++i)
        EXPECT_TRUE(converted[i]->isCurveTo()) << i;
    EXPECT_NEAR(converted[converted.size() - 3]->getEndPt().x, 2, 1e-9);
    EXPECT_NEAR(converted[converted.size() - 3]->getEndPt().y, 1, 1e-9);
    EXPECT_NEAR(converted[converted.size() - 2]->getEndPt().y, 2, 1e-12);

    // A closed contour whose converted spline ends off its point gets a
    // closing line.
    CKPath closed(0, 0);
    closed.addSegment(new CKLineTo(1, 0));
    closed.addSegment(new FakeSpline(CKPoint(0, 0), {CKCurveTo(CKPoint(1, 1), CKPoint(0, 1), CKPoint(0, 0.001))}, true));
    ASSERT_TRUE(closed.isClosed());
    ASSERT_TRUE(closed.toCurve());
    const std::vector<CKSegment*> segments = segmentsOf(closed);
    ASSERT_EQ(segments.size(), 3u);
    EXPECT_TRUE(segments[2]->isLine());
    EXPECT_TRUE(closed.isClosed());
}

TEST_F(PathOpsTest, ToCurveStopsAtASegmentItCannotConvert)
{
    CKPath path(0, 0);
    path.addSegment(new CKArcTo(CKPoint(0, 0), CKPoint(2, 0), CKPoint(1, 0)));
    CKSegment* stubborn = new FakeSpline(CKPoint(3, 0), {}, false);
    path.addSegment(stubborn);
    CKArcTo* later = new CKArcTo(CKPoint(3, 0), CKPoint(5, 0), CKPoint(4, 0));
    path.addSegment(later);
    EXPECT_FALSE(path.toCurve());
    const std::vector<CKSegment*> segments = segmentsOf(path);
    ASSERT_GE(segments.size(), 3u);
    EXPECT_TRUE(segments[0]->isCurveTo());
    EXPECT_EQ(segments[segments.size() - 2], stubborn);
    EXPECT_EQ(segments.back(), later);
}

TEST_F(PathOpsTest, ApplyMarkTicksAcrossTheFirstSegmentWithinReach)
{
    CKPath line(0, 0);
    line.addSegment(new CKLineTo(10, 0));
    struct Case {
        const char* name;
        CKPoint at;
        double thickness;
        bool tick;
        CKPoint from, to;
    } cases[] = {
        {"beside the line", CKPoint(5, 0.05), 2, true, CKPoint(5, -1.95), CKPoint(5, 2.05)},
        {"on the other side", CKPoint(2, -0.09), 0.5, true, CKPoint(2, -0.59), CKPoint(2, 0.41)},
        {"out of reach", CKPoint(5, 0.15), 2, false, {}, {}},
        {"past the end", CKPoint(10.05, 0), 2, false, {}, {}},
        {"boxes apart", CKPoint(5, 3), 1, false, {}, {}},
    };
    for (const Case& c : cases) {
        CKMark mark(c.at, c.thickness);
        std::unique_ptr<CKPath> tick(line.applyMark(&mark));
        ASSERT_EQ(tick != nullptr, c.tick) << c.name;
        if (!c.tick)
            continue;
        const std::vector<CKSegment*> segments = segmentsOf(*tick);
        ASSERT_EQ(segments.size(), 1u) << c.name;
        EXPECT_NEAR(tick->getStartPt().x, c.from.x, 1e-12) << c.name;
        EXPECT_NEAR(tick->getStartPt().y, c.from.y, 1e-12) << c.name;
        EXPECT_NEAR(segments[0]->getEndPt().x, c.to.x, 1e-12) << c.name;
        EXPECT_NEAR(segments[0]->getEndPt().y, c.to.y, 1e-12) << c.name;
        EXPECT_EQ(tick->getColorIndex(), -1) << c.name;
        EXPECT_EQ(tick->getTransformer(), nullptr) << c.name;
    }

    // The first qualifying segment wins: at the corner both segments are
    // within reach, the first one (running along x) gives the direction.
    CKPath corner(0, 0);
    corner.addSegment(new CKLineTo(10, 0));
    corner.addSegment(new CKLineTo(10, 10));
    CKMark atCorner(CKPoint(10, 0.05), 1);
    std::unique_ptr<CKPath> tick(corner.applyMark(&atCorner));
    ASSERT_NE(tick, nullptr);
    EXPECT_NEAR(tick->getStartPt().x, 10, 1e-12);
    EXPECT_NEAR(tick->getStartPt().y, -0.95, 1e-12);

    CKPath bare(5, 0);
    EXPECT_EQ(bare.applyMark(&atCorner), nullptr);
    EXPECT_EQ(line.applyMark(nullptr), nullptr);
}

TEST_F(PathOpsTest, ApplyMarkFollowsTheTangentOfACurve)
{
    // The symmetric arch peaks at (5, 7.5) with the tangent (1, 0).
    CKPath arch(0, 0);
    arch.addSegment(new CKCurveTo(CKPoint(0, 10), CKPoint(10, 10), CKPoint(10, 0)));
    CKMark mark(CKPoint(5, 7.45), 1);
    std::unique_ptr<CKPath> tick(arch.applyMark(&mark));
    ASSERT_NE(tick, nullptr);
    EXPECT_NEAR(tick->getStartPt().x, 5, 1e-6);
    EXPECT_NEAR(tick->getStartPt().y, 6.45, 1e-6);
    EXPECT_NEAR(tick->getEndPt().x, 5, 1e-6);
    EXPECT_NEAR(tick->getEndPt().y, 8.45, 1e-6);

    CKMark inside(CKPoint(5, 7.3), 1);
    EXPECT_EQ(arch.applyMark(&inside), nullptr);
}

TEST(PathAreaTest, CurveTermsMatchTheIntegralOfTheirCurves)
{
    // A circle of four quarter curves about (3, 4), an S-shaped closure of a
    // line, and a shape far from the origin: getAreaDir against quadrature
    // of y dx along the same curves.
    struct Shape {
        const char* name;
        CKPoint start;
        std::vector<std::vector<CKPoint>> pieces;  // 1 point: line, 3 points: curve
    };
    const double k = 0.5522847498 * 2;
    const std::vector<Shape> shapes = {
        {"circle",
         CKPoint(5, 4),
         {{CKPoint(5, 4 + k), CKPoint(3 + k, 6), CKPoint(3, 6)},
          {CKPoint(3 - k, 6), CKPoint(1, 4 + k), CKPoint(1, 4)},
          {CKPoint(1, 4 - k), CKPoint(3 - k, 2), CKPoint(3, 2)},
          {CKPoint(3 + k, 2), CKPoint(5, 4 - k), CKPoint(5, 4)}}},
        {"s-curve",
         CKPoint(0, 0),
         {{CKPoint(4, -3), CKPoint(6, 5), CKPoint(10, 1)}, {CKPoint(10, 6)}, {CKPoint(0, 6)}, {CKPoint(0, 0)}}},
        {"far away",
         CKPoint(1000, 2000),
         {{CKPoint(1003, 2000)}, {CKPoint(1004, 2001), CKPoint(1002, 2003), CKPoint(1001, 2002.5)}, {CKPoint(1000, 2000)}}},
    };
    for (const Shape& shape : shapes) {
        CKPath path(shape.start);
        double expected = 0;
        CKPoint previous = shape.start;
        for (const auto& piece : shape.pieces) {
            if (piece.size() == 1) {
                path.addSegment(new CKLineTo(piece[0]));
                expected += 0.5 * (piece[0].x - previous.x) * (previous.y + piece[0].y);
                previous = piece[0];
            } else {
                path.addSegment(new CKCurveTo(piece[0], piece[1], piece[2]));
                expected += bezierIntegral(previous, piece[0], piece[1], piece[2]);
                previous = piece[2];
            }
        }
        int dir = 0;
        expectRelative(path.getAreaDir(&dir), expected, shape.name);
        EXPECT_EQ(dir, expected < 0 ? 1 : -1) << shape.name;
    }
}

namespace {

struct ArcShape {
    const char* name;
    std::unique_ptr<CKPath> path;
    double expected;  // the integral of y dx around the contour
};

std::vector<ArcShape> arcShapes()
{
    std::vector<ArcShape> shapes;
    {
        // Half disc of radius 2 on y = 5, run counter-clockwise with y up:
        // the line from (-1, 5) to (3, 5), the arc back over (1, 7).
        auto p = std::make_unique<CKPath>(-1, 5);
        p->addSegment(new CKLineTo(3, 5));
        p->addSegment(new CKArcTo(1, 5, 2, 0, kPi, true));
        shapes.push_back({"half disc", std::move(p), -2 * kPi});
    }
    {
        // The same run the other way round: clockwise over the top first.
        auto p = std::make_unique<CKPath>(-1, 5);
        p->addSegment(new CKArcTo(1, 5, 2, kPi, 0, false));
        p->addSegment(new CKLineTo(-1, 5));
        shapes.push_back({"half disc reversed", std::move(p), 2 * kPi});
    }
    {
        // Sector of three quarters of a turn about (10, -4), radius 3.
        auto p = std::make_unique<CKPath>(10, -4);
        p->addSegment(new CKLineTo(13, -4));
        p->addSegment(new CKArcTo(10, -4, 3, 0, 1.5 * kPi, true));
        p->addSegment(new CKLineTo(10, -4));
        shapes.push_back({"three-quarter sector", std::move(p), -0.75 * kPi * 9});
    }
    {
        // A full circle of two half arcs far from the origin.
        auto p = std::make_unique<CKPath>(1001, 2000);
        p->addSegment(new CKArcTo(1000, 2000, 1, 0, kPi, true));
        p->addSegment(new CKArcTo(1000, 2000, 1, kPi, 2 * kPi, true));
        shapes.push_back({"circle far away", std::move(p), -kPi});
    }
    {
        // A circular segment: an arc of 60 degrees run clockwise, then the
        // chord back.
        const double a = kPi / 3;
        auto p = std::make_unique<CKPath>(std::cos(a), std::sin(a));
        p->addSegment(new CKArcTo(0, 0, 1, a, 0, false));
        p->addSegment(new CKLineTo(std::cos(a), std::sin(a)));
        shapes.push_back({"circular segment", std::move(p), (a - std::sin(a)) / 2});
    }
    return shapes;
}

}  // namespace

TEST(PathAreaTest, ArcsCountWithTheirExactTerms)
{
    // An area that left the arcs out would give the half disc's line alone
    // (20).
    for (ArcShape& shape : arcShapes()) {
        int dir = 0;
        expectRelative(shape.path->getAreaDir(&dir), shape.expected, shape.name);
        EXPECT_EQ(dir, shape.expected < 0 ? 1 : -1) << shape.name;
    }
}

TEST(PathAreaTest, SplinesCountByTheirCurvesOrTheirChord)
{
    // A closed contour: line along x, then a spline back to the start.
    const CKCurveTo back(CKPoint(3, 4), CKPoint(0, 4), CKPoint(0, 0));
    const double curveIntegral = bezierIntegral(CKPoint(4, 0), CKPoint(3, 4), CKPoint(0, 4), CKPoint(0, 0));
    CKPath converted(0, 0);
    converted.addSegment(new CKLineTo(4, 0));
    converted.addSegment(new FakeSpline(CKPoint(0, 0), {back}, true));
    expectRelative(converted.getAreaDir(nullptr), curveIntegral, "spline by its curves");

    // Without a Bezier form the chord closes the contour: a line back along
    // x encloses nothing.
    CKPath chord(0, 0);
    chord.addSegment(new CKLineTo(4, 0));
    chord.addSegment(new FakeSpline(CKPoint(0, 0), {}, false));
    EXPECT_EQ(chord.getAreaDir(nullptr), 0.0);
}
