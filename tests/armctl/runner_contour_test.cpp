// The collection of cut contours: the records a path becomes (corners,
// merged collinear lines, dashes, overcut and reserve of closed paths,
// layers that are not output) and the flushing of collected segments at
// sharp corners and at curves that turn too far.
#include <gtest/gtest.h>

#include "armctl/kinematic_checker.h"
#include "armctl/memory_sink.h"
#include "orvex/armctl/arm_runner_base.h"
#include "orvex/document/document.h"
#include "orvex/document/palettes.h"
#include "orvex/jobs/planner_records.h"
#include "orvex/settings/app_setting.h"
#include "orvex/settings/cut_setting.h"
#include "orvex/settings/device.h"
#include "orvex/settings/index_color.h"
#include "orvex/settings/motion_para.h"
#include "orvex/settings/setting.h"
#include "shapecore/model/arc_to.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/kelm_base.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/path.h"

#include <algorithm>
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
        : CollectingRunner(doc, settings, new MemorySink)
    {
    }
    void planContour(CKObList& contour, bool compensate) override
    {
        contours.push_back(recordsOf(contour));
        CKArmRunnerBase::planContour(contour, compensate);
    }
    std::vector<std::vector<Record>> contours;
    MemorySink* sink;
    CKDevice& device() { return *m_device; }

private:
    CollectingRunner(CKDoc* doc, CKSetting* settings, MemorySink* memory)
        : CKArmRunnerBase(doc, L"contour", memory, settings, nullptr), sink(memory),
          m_device(CKDevice::newDefaultArmDevice())
    {
        CKArmRunnerBase::useDevice(m_device.get());
    }
    std::unique_ptr<CKDevice> m_device;
};

// A document of the program's settings with one output layer (index 0).
struct DocFixture {
    CKSetting settings;
    CKSetting* previous = setAppSetting(&settings);
    CKDoc doc;
    DocFixture()
    {
        // The geometry kernel, as the program starts it (pen-width outlines).
        CKKelmBase::initialize();
        doc.OnNewDocument();
    }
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

TEST(ArmContour, TheSettingsKeepACopyOfTheLayerBeingCut)
{
    DocFixture f;
    f.layer()->m_CutSetting.m_dCuttingSpeedS = 37.5;
    f.layer()->m_CutSetting.m_fEnergy = 61.0f;
    CollectingRunner runner(&f.doc, &f.settings);
    std::unique_ptr<CKPath> path(pathThrough(square(10)));
    path->visit(&runner, nullptr);
    ASSERT_EQ(runner.contours.size(), 1u);
    // A copy, not the layer itself: later edits of the layer do not reach it.
    const CKCutSetting* current = f.settings.getCurrentCutSetting();
    EXPECT_NE(current, &f.layer()->m_CutSetting);
    EXPECT_EQ(current->m_dCuttingSpeedS, 37.5);
    EXPECT_EQ(current->m_fEnergy, 61.0f);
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

TEST(ArmContour, CollectedPathsAreCutWithinTheMachinesLimits)
{
    // A circle of four Bezier quarters (radius 20 around (50, 50)).
    const double k = 0.5522847498 * 20.0;
    auto circle = [k] {
        auto* path = new CKPath(CKPoint(70, 50));
        path->addSegment(new CKCurveTo(CKPoint(70, 50 + k), CKPoint(50 + k, 70), CKPoint(50, 70)));
        path->addSegment(new CKCurveTo(CKPoint(50 - k, 70), CKPoint(30, 50 + k), CKPoint(30, 50)));
        path->addSegment(new CKCurveTo(CKPoint(30, 50 - k), CKPoint(50 - k, 30), CKPoint(50, 30)));
        path->addSegment(new CKCurveTo(CKPoint(50 + k, 30), CKPoint(70, 50 - k), CKPoint(70, 50)));
        path->setColorIndex(0);
        return path;
    };
    std::vector<CKPoint> zigzag;
    for (int i = 0; i <= 30; ++i)
        zigzag.push_back(CKPoint(10 + 3 * i, 10 + ((i % 2) ? 0.001 : 0.0) + (i > 15 ? (i - 15) * 2.0 : 0.0)));
    const struct {
        const char* name;
        std::function<CKPath*()> path;
        double reserve;
        double speed; // mm/s of the layer
    } cases[] = {
        {"square", [] { return pathThrough({CKPoint(20, 20), CKPoint(120, 20), CKPoint(120, 70), CKPoint(20, 70),
                                            CKPoint(20, 20)}); },
         0.0, 200.0},
        {"circle", circle, 0.0, 150.0},
        {"overcut", [] { return pathThrough({CKPoint(20, 20), CKPoint(120, 20), CKPoint(120, 70), CKPoint(20, 70),
                                             CKPoint(20, 20)}); },
         -3.0, 200.0},
        {"reserve", circle, 5.0, 150.0},
        {"merged polyline", [&zigzag] { return pathThrough(zigzag); }, 0.0, 300.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DocFixture f;
        f.layer()->m_CutSetting.m_dCuttingReserve = c.reserve;
        f.layer()->m_CutSetting.m_dCuttingSpeedS = c.speed;
        CollectingRunner runner(&f.doc, &f.settings);
        CKObList list;
        list.AddTail(c.path());
        ASSERT_TRUE(runner.collectJobMaxima(&list));
        const CKPoint head = runner.getCurrentPosition();
        static_cast<CKElement*>(list.GetHead())->visit(&runner, nullptr);
        ASSERT_EQ(runner.contours.size(), 1u);
        std::vector<CKPoint> path;
        for (const Record& r : runner.contours[0])
            path.push_back(CKPoint(r.x, r.y));
        kinematic::Limits l;
        l.xPpm = runner.getPulsesPerMmX();
        l.yPpm = runner.getPulsesPerMmY();
        l.layerSpeed = std::min(c.speed, runner.jobMaxima().cutSpeed);
        l.lowSpeed = runner.getLowestSpeed();
        const CKMotionPara* motion = runner.device().getMotionPara();
        l.xAccel = motion->m_dXAccel;
        l.yAccel = motion->m_dYAccel;
        l.xDecel = motion->m_dXDecel;
        l.yDecel = motion->m_dYDecel;
        CKDevice& device = runner.device();
        const double speed = l.layerSpeed, low = l.lowSpeed;
        l.cornerSpeed = [&device, speed, low](double angle) {
            return std::max(device.getAngleLimitSpeed(angle, speed), low);
        };
        const kinematic::Result r = kinematic::checkBlock(runner.sink->bytes, 0, head, path, l);
        EXPECT_TRUE(r.faults.empty()) << r.text();
        EXPECT_EQ(r.cutMoves.size() + 1, path.size());
        EXPECT_EQ(r.end, runner.sink->bytes.size());
    }
}

TEST(ArmContour, PenWidthCutsTheOutlinesOfThePen)
{
    const struct {
        const char* name;
        std::vector<CKPoint> points;
        size_t contours;
    } cases[] = {
        // An open line: one outline around it with round ends.
        {"line", {CKPoint(10, 10), CKPoint(40, 10)}, 1},
        // A closed square: the outline outside and the one inside.
        {"square", square(20), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DocFixture f;
        f.layer()->m_CutSetting.m_bDoPenWidth = 1;
        f.layer()->m_CutSetting.m_dPenWidth = 2.0;
        CollectingRunner runner(&f.doc, &f.settings);
        std::unique_ptr<CKPath> path(pathThrough(c.points));
        path->visit(&runner, nullptr);
        ASSERT_EQ(runner.contours.size(), c.contours);
        // Every point of the outlines lies half the width from the path
        // (within the flattening), and is cut with the laser on.
        for (const auto& contour : runner.contours) {
            EXPECT_GT(contour.size(), 4u);
            for (const Record& r : contour) {
                double nearest = 1e9;
                for (size_t i = 0; i + 1 < c.points.size(); ++i) {
                    const CKPoint a = c.points[i], b = c.points[i + 1];
                    const double dx = b.x - a.x, dy = b.y - a.y;
                    const double t = std::clamp(((r.x - a.x) * dx + (r.y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
                    nearest = std::min(nearest, std::hypot(r.x - a.x - t * dx, r.y - a.y - t * dy));
                }
                EXPECT_NEAR(nearest, 1.0, 0.05) << r.x << "," << r.y;
                EXPECT_EQ(r.laser, 1);
            }
        }
    }
}

TEST(ArmContour, OvercutAlongAFirstArc)
{
    // A closed half disc starting with the arc from (10, 0) to (-10, 0)
    // around the origin: the overcut cuts the first 2 mm of the arc again.
    DocFixture f;
    f.layer()->m_CutSetting.m_dCuttingReserve = -2.0;
    CollectingRunner runner(&f.doc, &f.settings);
    std::unique_ptr<CKPath> path(new CKPath(CKPoint(10, 0)));
    path->addSegment(new CKArcTo(CKPoint(10, 0), CKPoint(-10, 0), CKPoint(0, 0)));
    path->addSegment(new CKLineTo(CKPoint(10, 0)));
    path->setColorIndex(0);
    path->visit(&runner, nullptr);
    ASSERT_EQ(runner.contours.size(), 1u);
    const std::vector<Record>& c = runner.contours[0];
    ASSERT_GT(c.size(), 4u);
    // The contour passes the start again and ends on the arc 2 mm further,
    // a chord of 20 sin(0.1) from the start.
    const Record& last = c.back();
    EXPECT_NEAR(std::hypot(last.x, last.y), 10.0, 0.01);
    EXPECT_NEAR(std::hypot(last.x - 10.0, last.y), 20.0 * std::sin(0.1), 0.01);
    // The first cut piece runs the same way.
    EXPECT_GT(c[1].y * last.y, 0.0);
}
