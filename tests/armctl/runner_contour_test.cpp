// The collection of cut contours: the records a path becomes (corners,
// merged collinear lines, dashes, overcut and reserve of closed paths,
// layers that are not output) and the flushing of collected segments at
// sharp corners and at curves that turn too far.
#include <gtest/gtest.h>

#include "armctl/memory_sink.h"
#include "orvex/app/app_setting.h"
#include "orvex/app/device.h"
#include "orvex/app/setting.h"
#include "orvex/armctl/arm_runner_base.h"
#include "orvex/document/cut_setting.h"
#include "orvex/document/document.h"
#include "orvex/document/palettes.h"
#include "orvex/jobs/planner_records.h"
#include "orvex/layers/index_color.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/path.h"

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using armtest::MemorySink;

// One contour record: where it ends and whether the laser is on.
struct Record {
    double x, y;
    int laser;
    bool operator==(const Record& o) const
    {
        return std::fabs(x - o.x) < 1e-9 && std::fabs(y - o.y) < 1e-9 && laser == o.laser;
    }
};

std::string text(const std::vector<Record>& rs)
{
    std::string s;
    for (const Record& r : rs)
        s += "(" + std::to_string(r.x) + "," + std::to_string(r.y) + (r.laser ? ")" : " off)");
    return s;
}

std::vector<Record> recordsOf(CKObList& contour)
{
    std::vector<Record> out;
    for (POSITION pos = contour.GetHeadPosition(); pos != nullptr;) {
        auto* p = static_cast<CKArmPowerPoint*>(contour.GetNext(pos));
        const CKPoint e = p->getEndPoint();
        out.push_back({e.x, e.y, p->m_bytes[2]});
    }
    return out;
}

// A runner for the default ARM device that keeps a copy of every contour
// handed to the planning.
class CollectingRunner : public CKArmRunnerBase {
public:
    CollectingRunner(CKDoc* doc, CKSetting* settings)
        : CKArmRunnerBase(doc, nullptr, L"contour", new MemorySink, settings, nullptr),
          m_device(CKDevice::newDefaultArmDevice())
    {
        useDevice(m_device.get());
    }
    void planContour(CKObList& contour, bool compensate) override
    {
        contours.push_back(recordsOf(contour));
        CKArmRunnerBase::planContour(contour, compensate);
    }
    std::vector<std::vector<Record>> contours;

private:
    std::unique_ptr<CKDevice> m_device;
};

// A document of the program's settings with one output layer (index 0).
struct DocFixture {
    CKSetting settings;
    CKSetting* previous = setAppSetting(&settings);
    CKDoc doc;
    DocFixture() { doc.OnNewDocument(); }
    ~DocFixture() { setAppSetting(previous); }
    CKIndexColor* layer() { return doc.getColorPalette()->getIndexColor(0); }
};

CKPath* pathThrough(const std::vector<CKPoint>& points)
{
    auto* path = new CKPath(points.front());
    for (size_t i = 1; i < points.size(); ++i)
        path->addSegment(new CKLineTo(points[i]));
    path->setColorIndex(0);
    return path;
}

std::vector<CKPoint> square(double side)
{
    return {CKPoint(0, 0), CKPoint(side, 0), CKPoint(side, side), CKPoint(0, side), CKPoint(0, 0)};
}

} // namespace

TEST(ArmContour, PathsBecomeContourRecords)
{
    std::vector<CKPoint> collinear;
    for (int k = 0; k <= 42; ++k)
        collinear.push_back(CKPoint(k, 0));
    std::vector<CKPoint> polygon;
    for (int k = 0; k <= 36; ++k)
        polygon.push_back(CKPoint(5 * std::cos(k * M_PI / 18), 5 * std::sin(k * M_PI / 18)));
    polygon.back() = polygon.front();
    const struct {
        const char* name;
        std::vector<CKPoint> points;
        std::function<void(CKCutSetting&)> layer;
        std::vector<Record> expected;
    } cases[] = {
        {"square", square(10), [](CKCutSetting&) {},
         {{0, 0, 1}, {10, 0, 1}, {10, 10, 1}, {0, 10, 1}, {0, 0, 1}}},
        {"zero-length line", {CKPoint(0, 0), CKPoint(10, 0), CKPoint(10, 0), CKPoint(10, 10)},
         [](CKCutSetting&) {}, {{0, 0, 1}, {10, 0, 1}, {10, 10, 1}}},
        // 100 d^2 = 1e-4 below the tolerance 0.002: one line.
        {"nearly collinear", {CKPoint(0, 0), CKPoint(10, 0.001), CKPoint(20, 0), CKPoint(30, 0.001), CKPoint(40, 0)},
         [](CKCutSetting&) {}, {{0, 0, 1}, {40, 0, 1}}},
        // 100 d^2 = 0.01 above it: every line stays.
        {"not collinear", {CKPoint(0, 0), CKPoint(10, 0.01), CKPoint(20, 0)}, [](CKCutSetting&) {},
         {{0, 0, 1}, {10, 0.01, 1}, {20, 0, 1}}},
        // A chain merges at most 40 points, then starts a new record.
        {"chain of 40", collinear, [](CKCutSetting&) {}, {{0, 0, 1}, {41, 0, 1}, {42, 0, 1}}},
        // Dash 1, gap 1: on, off, on, a half off; the corner's next line
        // finishes the gap and draws half a dash.
        {"dashes", {CKPoint(0, 0), CKPoint(3.5, 0), CKPoint(3.5, 1)},
         [](CKCutSetting& s) {
             s.m_bDashed = 1;
             s.m_dLineLength = 1.0;
             s.m_dDashedLength = 1.0;
         },
         {{0, 0, 1}, {1, 0, 1}, {2, 0, 0}, {3, 0, 1}, {3.5, 0, 0}, {3.5, 0.5, 0}, {3.5, 1, 1}}},
        // Overcut: the first 2 mm are cut again.
        {"overcut", square(10), [](CKCutSetting& s) { s.m_dCuttingReserve = -2.0; },
         {{0, 0, 1}, {10, 0, 1}, {10, 10, 1}, {0, 10, 1}, {0, 0, 1}, {2, 0, 1}}},
        // A first side of 1 mm gives only its own length.
        {"short first side", {CKPoint(0, 0), CKPoint(1, 0), CKPoint(1, 10), CKPoint(0, 10), CKPoint(0, 0)},
         [](CKCutSetting& s) { s.m_dCuttingReserve = -2.0; },
         {{0, 0, 1}, {1, 0, 1}, {1, 10, 1}, {0, 10, 1}, {0, 0, 1}, {1, 0, 1}}},
        // Reserve: the last 2 mm stay uncut.
        {"reserve", square(10), [](CKCutSetting& s) { s.m_dCuttingReserve = 2.0; },
         {{0, 0, 1}, {10, 0, 1}, {10, 10, 1}, {0, 10, 1}, {0, 2, 1}}},
        // Open paths ignore both.
        {"open overcut", {CKPoint(0, 0), CKPoint(10, 0), CKPoint(10, 10)},
         [](CKCutSetting& s) { s.m_dCuttingReserve = -2.0; }, {{0, 0, 1}, {10, 0, 1}, {10, 10, 1}}},
        {"open reserve", {CKPoint(0, 0), CKPoint(10, 0), CKPoint(10, 10)},
         [](CKCutSetting& s) { s.m_dCuttingReserve = 2.0; }, {{0, 0, 1}, {10, 0, 1}, {10, 10, 1}}},
        // A reserve longer than a smooth closed path leaves only its start.
        {"reserve eats all", polygon, [](CKCutSetting& s) { s.m_dCuttingReserve = 100.0; }, {{5, 0, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DocFixture f;
        c.layer(f.layer()->m_CutSetting);
        CollectingRunner runner(&f.doc, &f.settings);
        std::unique_ptr<CKPath> path(pathThrough(c.points));
        path->visit(&runner, nullptr);
        ASSERT_EQ(runner.contours.size(), 1u);
        EXPECT_EQ(runner.contours[0], c.expected) << text(runner.contours[0]);
        EXPECT_TRUE(runner.getContour().IsEmpty());
        EXPECT_EQ(runner.getCutSetting(), nullptr);
    }
}

TEST(ArmContour, LayersThatAreNotOutputWriteNothing)
{
    DocFixture f;
    f.layer()->m_bCutIncluded = 0;
    CollectingRunner runner(&f.doc, &f.settings);
    std::unique_ptr<CKPath> path(pathThrough(square(10)));
    path->visit(&runner, nullptr);
    EXPECT_TRUE(runner.contours.empty());
    // Nor do they add work to the measuring pass.
    CKObList list;
    list.AddTail(path.release());
    runner.walkElements(&list, nullptr);
    EXPECT_EQ(runner.getWorkTotal(), 0.0);
    f.layer()->m_bCutIncluded = 1;
    runner.walkElements(&list, nullptr);
    EXPECT_EQ(runner.getWorkTotal(), 40.0); // the box's perimeter
}

TEST(ArmContour, SharpCornersAndTurningCurvesFlush)
{
    DocFixture f;
    CollectingRunner runner(&f.doc, &f.settings);
    CKObList& segments = runner.getCollectedSegments();
    runner.moveTo(CKPoint(0, 0));
    // Straight on and a gentle bend keep collecting; 90 degrees and a turn
    // of 51 degrees flush (the first two lines merge, the bend stays); a
    // line to the point already reached adds nothing.
    const struct {
        CKPoint to;
        int segments, records;
    } steps[] = {
        {CKPoint(10, 0), 1, 1},  {CKPoint(20, 0), 2, 1},   {CKPoint(30, 1), 3, 1},
        {CKPoint(30, 11), 1, 3}, {CKPoint(30, 11), 1, 3}, {CKPoint(40, 19), 1, 4},
    };
    for (const auto& s : steps) {
        runner.lineTo(s.to);
        EXPECT_EQ(segments.GetCount(), s.segments) << s.to.x << "," << s.to.y;
        EXPECT_EQ(runner.getContour().GetCount(), s.records) << s.to.x << "," << s.to.y;
    }
    const int records = runner.getContour().GetCount();
    runner.flushContour(CKPoint(30, 11));
    EXPECT_EQ(runner.getContour().GetCount(), records + 1);

    // A curve leaving straight on but turning back is halved: the first
    // half is flushed, the second is collected.
    runner.getContour().DeleteAll();
    runner.moveTo(CKPoint(0, 0));
    runner.lineTo(CKPoint(10, 0));
    runner.curveTo(CKPoint(20, 0), CKPoint(20, 10), CKPoint(10, 10));
    ASSERT_EQ(segments.GetCount(), 1);
    auto* rest = static_cast<CKSegment*>(segments.GetHead());
    EXPECT_TRUE(rest->isCurveTo());
    EXPECT_EQ(rest->getEndPt().y, 10.0);
    // The middle of the curve: (10 + 3 * 20 + 3 * 20 + 10) / 8, (3 * 10 + 10) / 8.
    const CKPoint middle = static_cast<CKArmPowerPoint*>(runner.getContour().GetTail())->getEndPoint();
    EXPECT_NEAR(middle.x, 17.5, 1e-9);
    EXPECT_NEAR(middle.y, 5.0, 1e-9);
    segments.DeleteAll();
    runner.getContour().DeleteAll();
}
