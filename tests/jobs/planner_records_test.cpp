// The planner's per-segment records and the work measures: speed limits,
// bounding-box measures, the dead-band sign and cutting a length off curves.
#include <gtest/gtest.h>

#include "orvex/jobs/job_measures.h"
#include "orvex/jobs/planner_records.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"
#include "shapecore/model/transformer.h"

#include <cmath>

TEST(PlannerRecords, PowerPointSpeedsAndLimits)
{
    CKArmPowerPoint p(new CKLineTo(3, 4), 7);
    EXPECT_EQ(p.m_bytes[2], 7);
    EXPECT_EQ(p.getEndPoint(), CKPoint(3, 4));
    p.m_dStartLength = 5;
    p.m_dStartDx = 3;
    p.m_dStartDy = -4;
    p.m_dEndLength = 5;
    p.m_dEndDx = -4;
    p.m_dEndDy = 3;
    p.setStartSpeed(10);
    EXPECT_DOUBLE_EQ(p.m_dStartSpeedX, 6);
    EXPECT_DOUBLE_EQ(p.m_dStartSpeedY, 8);
    p.setEndSpeed(10);
    EXPECT_DOUBLE_EQ(p.m_dEndSpeedX, 8);
    EXPECT_DOUBLE_EQ(p.m_dEndSpeedY, 6);
    p.m_flags[0] = p.m_flags[1] = 1;

    struct Case {
        double v;
        bool lowered;
    } cases[] = {{11, false}, {10 - 5e-7, false}, {5, true}, {5, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(p.limitStartSpeed(c.v), c.lowered) << c.v;
        EXPECT_EQ(p.limitEndSpeed(c.v), c.lowered) << c.v;
    }
    EXPECT_DOUBLE_EQ(p.m_dStartSpeed, 5);
    EXPECT_DOUBLE_EQ(p.m_dStartSpeedX, 3);
    EXPECT_DOUBLE_EQ(p.m_dEndSpeedY, 3);
    EXPECT_EQ(p.m_flags[0], 0);
    EXPECT_EQ(p.m_flags[1], 0);

    // A chord of length 0 is never limited; a record without a segment ends at (0, 0).
    CKArmPowerPoint empty(nullptr, 0);
    EXPECT_EQ(empty.getEndPoint(), CKPoint(0, 0));
    empty.setStartSpeed(10);
    EXPECT_EQ(empty.m_dStartSpeedX, 0.0);
    EXPECT_FALSE(empty.limitStartSpeed(1));
    EXPECT_FALSE(empty.limitEndSpeed(1));
}

TEST(PlannerRecords, PulsePointRatesAndSteps)
{
    CKPulsePoint p(new CKLineTo(1, 1), 9);
    EXPECT_EQ(p.m_bytes[0], 9);
    p.setStartSpeed(10, 0x80000000u);
    p.setEndSpeed(10, 100);
    // The rates compare unsigned: 0x7FFFFFFF is below 0x80000000.
    EXPECT_TRUE(p.limitStartSpeed(9, 0x7FFFFFFFu));
    EXPECT_FALSE(p.limitStartSpeed(8, 0x7FFFFFFFu));
    EXPECT_FALSE(p.limitEndSpeed(20, 200));
    EXPECT_TRUE(p.limitEndSpeed(5, 50));
    EXPECT_EQ(p.m_dStartSpeed, 9);
    EXPECT_EQ(p.m_uEndRate, 50u);
    p.setStartDelta(-5, 5);
    EXPECT_TRUE(p.m_bStartMajorX);
    p.setEndDelta(4, -5);
    EXPECT_FALSE(p.m_bEndMajorX);
    // The list of an engraving line goes with it.
    CKArmEngraveLine line(100, 1, -1, new CKObList);
    line.m_pList->AddTail(new CKLineTo(1, 2));
}

TEST(JobMeasures, BoxMeasures)
{
    CKPath path(CKPoint(1, 1));
    path.addSegment(new CKLineTo(4, 1));
    path.addSegment(new CKLineTo(4, 3));
    EXPECT_DOUBLE_EQ(bboxPerimeter(&path, nullptr), 10.0);
    EXPECT_DOUBLE_EQ(pathScanLength(&path, nullptr, 254), 3 * 2 * 10.0);
    CKTransformer twice(2, 0, 0, 0, 2, 0);
    EXPECT_DOUBLE_EQ(bboxPerimeter(&path, &twice), 20.0);
    EXPECT_DOUBLE_EQ(elementScanLength(&path, &twice, 254), 6 * 4 * 10.0);
    CKPath none;
    EXPECT_EQ(bboxPerimeter(&none, nullptr), 0.0);
    EXPECT_EQ(elementScanLength(nullptr, nullptr, 254), 0.0);
}

// A dot grid as the measures see it: a path with a number of dot rows.
TEST(JobMeasures, RowLengthIsBoxWidthTimesDotRows)
{
    struct Grid : CKPath, IKDotRows {
        int rows = 0;
        Grid() : CKPath(CKPoint(1, 1))
        {
            addSegment(new CKLineTo(4, 1));
            addSegment(new CKLineTo(4, 3));
        }
        int getDotRowCount() const override { return rows; }
    };
    CKTransformer twice(2, 0, 0, 0, 2, 0);
    const struct {
        int rows;
        CKTransformer* t;
        double length;
    } cases[] = {{5, nullptr, 15.0}, {5, &twice, 30.0}, {1, nullptr, 3.0}, {0, nullptr, 0.0}, {-2, nullptr, 0.0}};
    for (const auto& c : cases) {
        Grid grid;
        grid.rows = c.rows;
        EXPECT_DOUBLE_EQ(elementRowLength(&grid, c.t), c.length) << c.rows;
    }
    CKPath plain(CKPoint(0, 0));
    plain.addSegment(new CKLineTo(10, 0));
    EXPECT_EQ(elementRowLength(&plain, nullptr), 0.0) << "no dot grid";
    EXPECT_EQ(elementRowLength(nullptr, nullptr), 0.0);
}

TEST(JobMeasures, SignWithDeadBand)
{
    const struct {
        double x;
        int sign;
    } cases[] = {{0.01, 0}, {-0.01, 0}, {0.0, 0}, {-0.011, -1}, {0.0101, 1}, {-5, -1}, {1e9, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(signWithDeadBand(c.x), c.sign) << c.x;
}

namespace {

double piecesLength(CKPoint start, CKObList& pieces)
{
    double total = 0;
    POSITION pos = pieces.GetHeadPosition();
    while (pos != nullptr) {
        auto* line = dynamic_cast<CKLineTo*>(pieces.GetNext(pos));
        EXPECT_NE(line, nullptr);
        total += start.distance(line->getEndPt());
        start = line->getEndPt();
    }
    return total;
}

} // namespace

TEST(JobMeasures, SplitSegmentAtLength)
{
    // A straight curve from (0, 0) to (30, 0): the pieces follow it exactly.
    const CKCurveTo straight(CKPoint(10, 0), CKPoint(20, 0), CKPoint(30, 0));
    struct Case {
        double length;
        bool done;
        double left;
    } cases[] = {{0.0, false, 0.0}, {10.0, true, 0.0}, {29.5, true, 0.0}, {45.0, false, 15.0}};
    for (const Case& c : cases) {
        CKPoint p(0, 0);
        double l = c.length;
        CKObList out;
        EXPECT_EQ(splitSegmentAtLength(p, straight, l, out), c.done) << c.length;
        EXPECT_NEAR(l, c.left, 1e-9) << c.length;
        EXPECT_NEAR(piecesLength(CKPoint(0, 0), out), c.length - c.left, 1e-9) << c.length;
        if (c.length == 0.0) {
            EXPECT_EQ(out.GetCount(), 0);
        }
        if (!c.done) {
            EXPECT_EQ(p, CKPoint(30, 0));
        }
    }

    // A quarter circle of radius 100 (about 157 mm): the pieces stay on the
    // curve and end about 50 mm along it (each flat piece's second half is
    // counted with the first half's length, so the sum is not exact).
    const double k = 0.5522847498 * 100;
    const CKCurveTo quarter(CKPoint(100, k), CKPoint(k, 100), CKPoint(0, 100));
    CKPoint p(100, 0);
    double l = 50;
    CKObList out;
    EXPECT_TRUE(splitSegmentAtLength(p, quarter, l, out));
    EXPECT_NEAR(l, 0.0, 1e-9);
    EXPECT_NEAR(piecesLength(CKPoint(100, 0), out), 50.0, 0.2);
    auto* last = dynamic_cast<CKLineTo*>(out.GetTail());
    ASSERT_NE(last, nullptr);
    const CKPoint end = last->getEndPt();
    EXPECT_NEAR(std::hypot(end.x, end.y), 100.0, 0.05);
    EXPECT_NEAR(std::atan2(end.y, end.x) * 100.0, 50.0, 0.2);
}
