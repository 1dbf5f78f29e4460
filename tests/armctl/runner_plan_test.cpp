// Contour writing: planned contours (square, flattened Bezier circle, a
// single segment, backlash-compensated, runs cut by corner angle and
// segment length) checked move by move by the kinematic checker and read
// back by the job-file reader; constant-speed contours; contours with
// nothing to cut.
#include <gtest/gtest.h>

#include "orvex/armctl/pulse_point_plan.h"
#include "orvex/jobs/cut_path.h"
#include "orvex/jobs/planner_records.h"
#include "orvex/settings/cut_setting.h"
#include "orvex/settings/device.h"
#include "orvex/settings/motion_ctrl.h"
#include "orvex/settings/setting.h"
#include "shapecore/model/line_to.h"
#include "tests/armctl/kinematic_checker.h"
#include "tests/armctl/runner_fixture.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>

using namespace runnertest;

namespace {

constexpr double kFv = 214.74836475;

// The contour of a path through the points (the first is where it starts).
void fillContour(CKArmRunnerBase& runner, const std::vector<CKPoint>& path)
{
    for (const CKPoint& p : path)
        runner.getContour().AddTail(new CKArmPowerPoint(new CKLineTo(p), 1));
}

// A runner with a device whose angle table is 6000 mm/min straight on, 600
// at 90 degrees and 60 straight back, a cut layer of 100 mm/s.
struct PlanFixture {
    CKSetting settings;
    CKDevice device;
    CKCutSetting layer;
    MemorySink* sink = new MemorySink;
    Runner runner{sink, nullptr};
    size_t blockAt = 0;

    PlanFixture()
    {
        device.insertAngleLimit(0.0, 6000.0);
        device.insertAngleLimit(90.0, 600.0);
        device.insertAngleLimit(180.0, 60.0);
        device.getMotionPara()->m_dXCompensation = 0.0;
        runner.useDevice(&device);
        runner.jobMaxima().cutSpeed = 1000.0;
        layer.m_dCuttingSpeedS = 100.0;
        layer.m_fEnergy = 60.0f;
        runner.setCutSetting(&layer);
        runner.beginLayer(&layer, &device);
        runner.writeHeaderPlaceholder();
        runner.writeFileStartPlaceholder();
        runner.writeLaserPara(false);
        blockAt = sink->bytes.size();
    }
    kinematic::Limits limits()
    {
        kinematic::Limits l;
        l.layerSpeed = 100.0;
        l.cornerSpeed = [this](double angle) { return device.getAngleLimitSpeed(angle, 100.0); };
        return l;
    }
    // Ends the job and answers its bytes.
    Bytes finish()
    {
        runner.writeFileEnd();
        CKArmFileStartValues values;
        values.cutSpeed = 100.0;
        runner.finishFile(values);
        return sink->bytes;
    }
};

std::filesystem::path jobDir(const char* name)
{
    return std::filesystem::path(std::getenv("ORVEX_HOME")) / "plan" / name;
}

kinematic::Result writeAndCheck(PlanFixture& f, const std::vector<CKPoint>& path, const char* name)
{
    const CKPoint head = f.runner.getCurrentPosition();
    fillContour(f.runner, path);
    f.runner.finishContour(false);
    EXPECT_TRUE(f.runner.getContour().IsEmpty());
    const Bytes job = f.finish();
    EXPECT_TRUE(kinematic::readsBackSound(job, jobDir(name))) << name;
    const kinematic::Result r = kinematic::checkBlock(job, f.blockAt, head, path, f.limits());
    EXPECT_TRUE(r.faults.empty()) << name << "\n" << r.text();
    EXPECT_EQ(job[r.end], 0xA3) << name; // nothing after the block but the end
    return r;
}

// One segment of 20 mm along X: one ramped move from the low speed
// (trunc(100/60 x 100 Fv + 0.5) = 35791) up to the cut speed (10000
// pulses/s: 2147484) and back; acceleration 3000 mm/s^2 = 211103; the
// deceleration takes k = 10 steps to 36454, ((2147484 + 36454) >> 8) x 11
// >> 9 = 183 pulses, so it begins at 1817.
TEST(RunnerPlan, SingleSegmentIsOneRampedMove)
{
    PlanFixture f;
    const kinematic::Result r = writeAndCheck(f, {CKPoint(0, 0), CKPoint(20, 0)}, "single");
    ASSERT_EQ(r.cutMoves.size(), 1u);
    const kinematic::Move& m = r.cutMoves[0];
    EXPECT_EQ(m.op, 0x81);
    EXPECT_EQ(m.x, 2000);
    EXPECT_EQ(m.vs, 35791u);
    EXPECT_EQ(m.ve, 35791u);
    EXPECT_EQ(m.peak, 2147484u);
    EXPECT_EQ(m.acc, 211103u);
    EXPECT_EQ(m.dec, 211103u);
    EXPECT_EQ(m.rdp, 1817u);
    EXPECT_EQ(r.blockMax, 6000.0); // the peak, 100 mm/s, in mm/min
}

// A 50 mm square: every side longer than "LimitLength" is a run of its
// own, one ramped move; the 90-degree corners are passed at the table's
// 600 mm/min = 10 mm/s (1000 pulses/s: 214748).
TEST(RunnerPlan, SquareSlowsAtEveryCorner)
{
    PlanFixture f;
    f.runner.setStatistics(true);
    f.runner.setCurrentPosition(CKPoint(0, 0));
    const kinematic::Result r = writeAndCheck(
        f, {CKPoint(10, 10), CKPoint(60, 10), CKPoint(60, 60), CKPoint(10, 60), CKPoint(10, 10)}, "square");
    // The statistics: 200 mm cut, the travel of sqrt(200) mm light off.
    EXPECT_NEAR(f.runner.getLightOnLength(), 200.0, 1e-9);
    EXPECT_NEAR(f.runner.getLightOffLength(), std::sqrt(200.0), 1e-9);
    EXPECT_GT(f.runner.getLightOnTime(), 2.0); // 200 mm at no more than 100 mm/s
    ASSERT_EQ(r.cutMoves.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r.cutMoves[i].op, 0x81);
        EXPECT_EQ(r.cutMoves[i].vs, i == 0 ? 35791u : 214748u);
        EXPECT_EQ(r.cutMoves[i].ve, i == 3 ? 35791u : 214748u);
    }
    // The Y sides use the Y axis' 1000 mm/s^2: trunc(1000 x 100 Fa + 0.5).
    EXPECT_EQ(r.cutMoves[1].acc, 70368u);
}

// A circle of radius 20 from four Bezier quarters, flattened: long runs of
// short segments that turn by a few degrees; every vertex lies on the
// circle within the flattening tolerance and one pulse.
TEST(RunnerPlan, FlattenedCircleKeepsToTheCircleAndTheLimits)
{
    PlanFixture f;
    const double r = 20.0, k = 0.5522847498 * r;
    const CKPoint c(50, 50);
    std::vector<CKPoint> path{CKPoint(c.x + r, c.y)};
    const double tolerance = 0.01; // squared distance: 0.1 mm
    const CKPoint quarters[4][3] = {
        {CKPoint(c.x + r, c.y + k), CKPoint(c.x + k, c.y + r), CKPoint(c.x, c.y + r)},
        {CKPoint(c.x - k, c.y + r), CKPoint(c.x - r, c.y + k), CKPoint(c.x - r, c.y)},
        {CKPoint(c.x - r, c.y - k), CKPoint(c.x - k, c.y - r), CKPoint(c.x, c.y - r)},
        {CKPoint(c.x + k, c.y - r), CKPoint(c.x + r, c.y - k), CKPoint(c.x + r, c.y)},
    };
    for (const auto& q : quarters) {
        std::vector<CKPoint> ends;
        flattenBezier(path.back(), q[0], q[1], q[2], tolerance, ends);
        path.insert(path.end(), ends.begin(), ends.end());
    }
    ASSERT_GT(path.size(), 20u);
    const kinematic::Result result = writeAndCheck(f, path, "circle");
    ASSERT_EQ(result.cutMoves.size() + 1, path.size());
    for (const kinematic::Move& m : result.cutMoves)
        EXPECT_NEAR(std::hypot(m.to.x - c.x, m.to.y - c.y), r, std::sqrt(tolerance) + 0.006 + 0.015);
}

// Dash pieces along one line keep their laser flags; the gaps are moved
// with the laser off inside the same block and the same speed planning.
TEST(RunnerPlan, DashPiecesKeepTheirLaserFlags)
{
    PlanFixture f;
    const std::vector<CKPoint> path{CKPoint(0, 0), CKPoint(1, 0), CKPoint(2, 0), CKPoint(3, 0), CKPoint(3.5, 0)};
    const BYTE laser[] = {1, 1, 0, 1, 0};
    for (size_t i = 0; i < path.size(); ++i)
        f.runner.getContour().AddTail(new CKArmPowerPoint(new CKLineTo(path[i]), laser[i]));
    f.runner.finishContour(false);
    const Bytes job = f.finish();
    EXPECT_TRUE(kinematic::readsBackSound(job, jobDir("dashes")));
    const kinematic::Result r = kinematic::checkBlock(job, f.blockAt, CKPoint(0, 0), path, f.limits());
    EXPECT_TRUE(r.faults.empty()) << r.text();
    ASSERT_EQ(r.cutMoves.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(r.cutMoves[i].laser(), laser[i + 1] != 0) << i;
}

// Ten millimetres in half-millimetre steps into a 90-degree corner: the
// first steps cannot reach the cut speed and the last ones must slow down
// for the corner over several segments; no ramp may need more than the
// axes give.
TEST(RunnerPlan, ShortSegmentsRampOverSeveralPoints)
{
    PlanFixture f;
    std::vector<CKPoint> path;
    for (int i = 0; i <= 20; ++i)
        path.emplace_back(0.5 * i, 0.0);
    path.emplace_back(10.0, 10.0);
    const kinematic::Result r = writeAndCheck(f, path, "approach");
    ASSERT_EQ(r.cutMoves.size(), 21u);
    EXPECT_EQ(r.cutMoves[19].ve, 214748u); // the corner at 10 mm/s
    EXPECT_EQ(r.raised, 0);
}

// Backlash: X takes up 0.2 mm over a ramp of 5 mm. The path (5,5) ->
// (15,5) -> (5,5) -> (5,15) reverses X at x = 15: from there the offset is
// -0.2 sqrt(min(10, 5) / 5) = -0.2, so the third point ends at 4.8 (X
// pulses -1020) and the fourth at (4.8, 15). Without a distance nothing
// moves.
TEST(RunnerPlan, BacklashShiftsPointsAfterAReversal)
{
    const struct {
        double distance;
        int thirdX;
        double lastX;
    } cases[] = {{0.2, -1020, 4.8}, {0.0, -1000, 5.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.distance);
        PlanFixture f;
        f.device.getMotionPara()->m_dXCompensation = c.distance;
        f.device.getMotionPara()->m_dXLimitLength = 5.0;
        f.runner.setCurrentPosition(CKPoint(0, 0));
        fillContour(f.runner, {CKPoint(5, 5), CKPoint(15, 5), CKPoint(5, 5), CKPoint(5, 15)});
        f.runner.finishContour(true);
        const Bytes job = f.finish();
        EXPECT_TRUE(kinematic::readsBackSound(job, jobDir("backlash")));
        const std::vector<CKPoint> shifted{CKPoint(5, 5), CKPoint(15, 5), CKPoint(c.lastX, 5), CKPoint(c.lastX, 15)};
        const kinematic::Result r = kinematic::checkBlock(job, f.blockAt, CKPoint(0, 0), shifted, f.limits());
        EXPECT_TRUE(r.faults.empty()) << r.text();
        ASSERT_EQ(r.cutMoves.size(), 3u);
        EXPECT_EQ(r.cutMoves[1].x, c.thirdX);
        EXPECT_NEAR(f.runner.getCurrentPosition().x, c.lastX, 1e-9);
    }
}

// Runs end at corners turning more than "LimitAngle" and at both ends of
// segments longer than "LimitLength". A chain of 2 mm segments turning by
// 30 degrees at its third vertex and holding one 6 mm segment.
TEST(RunnerPlan, RunsEndAtSharpCornersAndLongSegments)
{
    const double t = 30.0 * M_PI / 180.0;
    const std::vector<CKPoint> path{CKPoint(0, 0),  CKPoint(2, 0),  CKPoint(4, 0),
                                    CKPoint(4 + 2 * std::cos(t), 2 * std::sin(t)),
                                    CKPoint(4 + 4 * std::cos(t), 4 * std::sin(t)),
                                    CKPoint(4 + 10 * std::cos(t), 10 * std::sin(t)),
                                    CKPoint(4 + 12 * std::cos(t), 12 * std::sin(t))};
    const struct {
        double limitAngle, limitLength;
        std::vector<size_t> runSizes;
    } cases[] = {
        {7.0, 5.0, {3, 3, 2, 2}},    // the corner at point 2, the 6 mm segment 4 -> 5
        {45.0, 5.0, {5, 2, 2}},      // the corner passes; the long segment still ends runs
        {45.0, 100.0, {7}},          // one run
        {7.0, 100.0, {3, 5}},        // the corner only
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.limitAngle << " " << c.limitLength);
        PlanFixture f;
        f.settings.m_dLimitAngle = c.limitAngle;
        f.settings.m_dLimitLength = c.limitLength;
        MemorySink* sink = new MemorySink;
        Runner runner(sink, &f.settings);
        runner.useDevice(&f.device);
        runner.jobMaxima().cutSpeed = 1000.0;
        runner.setCutSetting(&f.layer);
        runner.beginLayer(&f.layer, &f.device);
        fillContour(runner, path);
        runner.planContour(runner.getContour(), false);
        runner.runPasses(runner.getContour());
        CKObList runs;
        runner.splitIntoRuns(runner.getContour(), runs);
        std::vector<size_t> sizes;
        for (POSITION pos = runs.GetHeadPosition(); pos != nullptr;)
            sizes.push_back(static_cast<CKPulseRun*>(runs.GetNext(pos))->points.size());
        EXPECT_EQ(sizes, c.runSizes);

        runner.writeRuns(runs);
        const kinematic::Result r = kinematic::checkBlock(sink->bytes, 0, CKPoint(0, 0), path, f.limits());
        EXPECT_TRUE(r.faults.empty()) << r.text();
    }
}

// A constant-speed layer: one constant move per line at the cut speed
// along the major axis, block parameters written at once with the speed as
// highest and lowest, no ramps.
TEST(RunnerPlan, ConstantSpeedLayerWritesOnlyConstantMoves)
{
    PlanFixture f;
    f.layer.m_bConstantSpeed = 1;
    f.layer.m_dCuttingSpeedS = 50.0;
    f.runner.setCurrentPosition(CKPoint(0, 0));
    fillContour(f.runner, {CKPoint(10, 0), CKPoint(30, 0), CKPoint(30, 20), CKPoint(10, 0)});
    f.runner.finishContour(false);
    const Bytes job = f.finish();
    EXPECT_TRUE(kinematic::readsBackSound(job, jobDir("constant")));
    const Bytes block(job.begin() + static_cast<std::ptrdiff_t>(f.blockAt), job.end());
    // Start of cut, the light-off move, laser energy, block parameters,
    // three constant moves, the end.
    const std::vector<BYTE> ops = opcodes(block);
    ASSERT_GE(ops.size(), 7u);
    EXPECT_EQ(ops[0], 0x80);
    EXPECT_EQ(ops[1], 0x81);
    EXPECT_EQ(std::vector<BYTE>(ops.begin() + 2, ops.begin() + 7), (std::vector<BYTE>{0xA1, 0xA6, 0x87, 0x87, 0x87}));
    const size_t para = 9 + 43 + 3;
    EXPECT_EQ(u32(block, para + 8), 3000u);  // 50 mm/s in mm/min
    EXPECT_EQ(u32(block, para + 12), 3000u);
    EXPECT_EQ(u32(block, para + 16), 3000u);
    // 50 mm/s along X: 5000 pulses/s = 1073742; along the diagonal (-20,
    // -20) each axis runs at 50 / sqrt(2) mm/s.
    const size_t first = para + 21;
    EXPECT_EQ(u32(block, first + 16), 1073742u);
    EXPECT_EQ(u32(block, first + 23 + 16), 1073742u);
    EXPECT_EQ(u32(block, first + 46 + 16), static_cast<uint32_t>(5000.0 / std::sqrt(2.0) * kFv + 0.5));
    EXPECT_EQ(f.runner.getCurrentPosition(), CKPoint(10, 0));
}

CKMotionCtrlIO* outputStep(int bit, bool high)
{
    auto* io = new CKMotionCtrlIO;
    io->m_iBits = bit;
    io->m_bHighValue = high;
    io->m_bDelay = true;
    io->m_dwTimeMS = 100;
    return io;
}

// The block around a contour, with the device's lists (each an output step
// with a 100 ms dwell) and a layer that blows during the cut (huff type 2,
// 200 ms): start of cut, "Noload before", the light-off move with the
// blower on, the blower off, "Noload after", laser energy (60 % x 2.55 +
// 0.5 = 153), the block parameters patched over their placeholder (power
// 60 x 2.5 = 150.0f, 6000 mm/min, highest 6000, lowest 100), the cut, and
// "Element end" after the block.
TEST(RunnerPlan, BlockAroundTheContourRunsTheDeviceLists)
{
    PlanFixture f;
    CKProcessControl* control = f.device.getProcessControl();
    control->m_FileNoloadBeforeList.AddTail(outputStep(1, true));
    control->m_FileNoloadAfterList.AddTail(outputStep(1, false));
    control->m_FileEndList.AddTail(outputStep(4, true));
    f.layer.m_bHuff = 1;
    f.layer.m_iHuffType = 2;
    f.layer.m_uiHuffDelaytime = 200;
    f.runner.setCurrentPosition(CKPoint(0, 0));
    fillContour(f.runner, {CKPoint(10, 0), CKPoint(30, 0)});
    f.runner.finishContour(false);
    const Bytes job = f.finish();
    EXPECT_TRUE(kinematic::readsBackSound(job, jobDir("lists")));
    const Bytes block(job.begin() + static_cast<std::ptrdiff_t>(f.blockAt), job.end());
    const std::vector<BYTE> ops = opcodes(block);
    EXPECT_EQ(ops, (std::vector<BYTE>{0x80, 0x87, 0x81, 0x87, 0x87, 0xA1, 0xA6, 0x81, 0x87, 0xA3}));
    const size_t energy = 9 + 23 + 43 + 23 + 23;
    EXPECT_EQ(block[energy + 1], 153);
    const size_t para = energy + 3;
    EXPECT_EQ(u32(block, para + 4), 0x43160000u); // 150.0f
    EXPECT_EQ(u32(block, para + 8), 6000u);
    EXPECT_EQ(u32(block, para + 12), 6000u);
    EXPECT_EQ(u32(block, para + 16), 100u);
    EXPECT_EQ(f.runner.getFlagWord() & 0x16u, 0x10u); // blower off, output 1 off, output 4 on
    const kinematic::Result r =
        kinematic::checkBlock(job, f.blockAt, CKPoint(0, 0), {CKPoint(10, 0), CKPoint(30, 0)}, f.limits());
    EXPECT_TRUE(r.faults.empty()) << r.text();
}

// Contours with nothing to cut: no run is formed and nothing is written.
TEST(RunnerPlan, ContourWithoutRunWritesNothing)
{
    const struct {
        const char* name;
        std::vector<CKPoint> path;
    } cases[] = {
        {"no point at all (the reserve took everything)", {}},
        {"only the start point", {CKPoint(5, 5)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlanFixture f;
        const size_t before = f.sink->bytes.size();
        fillContour(f.runner, c.path);
        f.runner.finishContour(false);
        EXPECT_EQ(f.sink->bytes.size(), before);
        EXPECT_TRUE(f.runner.getContour().IsEmpty());
        CKObList none;
        f.runner.writeRuns(none);
        EXPECT_EQ(f.sink->bytes.size(), before);
        EXPECT_EQ(f.runner.getMotionCount(), 0);
    }
}

// The move of each segment of a run: only the segment after which the
// speed first falls may rise to the cut speed (a ramped move); the others
// accelerate, decelerate or, with equal pulses per step, keep the speed.
// Speeds are pulses per step (upper 16 bits), 10 mm along X a segment.
TEST(RunnerPlan, RunSegmentsRiseOnlyWhereTheSpeedFirstFalls)
{
    const struct {
        const char* name;
        std::vector<uint32_t> arrive, depart; // speed values per point
        std::vector<BYTE> ops;
    } cases[] = {
        {"two points", {0x10000, 0x10000}, {0x10000, 0x10000}, {0x81}},
        {"three points: the first may peak", {0x10000, 0x30000, 0x10000}, {0x10000, 0x30000, 0x10000}, {0x81, 0x85}},
        {"rise, peak, fall",
         {0x10000, 0x30000, 0x50000, 0x30000, 0x10000},
         {0x10000, 0x30000, 0x50000, 0x30000, 0x10000},
         {0x83, 0x81, 0x85, 0x85}},
        // 0x30000 and 0x3FFFF cover the same pulses per step.
        {"equal steps keep the speed",
         {0x10000, 0x30000, 0x3FFFF, 0x30000, 0x10000},
         {0x10000, 0x30000, 0x30000, 0x30000, 0x10000},
         {0x83, 0x87, 0x81, 0x85}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        CKCutSetting layer;
        layer.m_dCuttingSpeedS = 100.0;
        f.runner.jobMaxima().cutSpeed = 1000.0;
        f.runner.beginLayer(&layer, nullptr);
        CKObList points;
        CKPulseRun run;
        for (size_t i = 0; i < c.arrive.size(); ++i) {
            auto* p = new CKPulsePoint(new CKLineTo(10.0 * static_cast<double>(i), 0.0), 1);
            setPulseSegment(p, true, i == 0 ? 0 : 1000, 0, 0x10000, 0x10000, 1.0, 10.0);
            p->setStartSpeed(0.0, c.arrive[i]);
            p->setEndSpeed(0.0, c.depart[i]);
            points.AddTail(p);
            run.points.push_back(p);
        }
        f.runner.writeRun(run);
        EXPECT_EQ(opcodes(f.take()), c.ops);
    }
}

// A run made single-peaked at its middle: before it no point departs
// faster than the next arrives, after it none arrives faster than the one
// before departs. Speeds in mm/s along X at 100 pulses per mm.
TEST(RunnerPlan, PropagatedLimitsLeaveOnePeak)
{
    Fixture f;
    const double arrive[] = {1, 50, 20, 80, 90, 30, 1};
    const double depart[] = {1, 50, 20, 80, 90, 30, 1};
    CKObList points;
    CKPulseRun run;
    for (size_t i = 0; i < 7; ++i) {
        auto* p = new CKPulsePoint(nullptr, 1);
        setPulseSegment(p, true, 1000, 0, 0x10000, 0x10000, 1.0, 10.0);
        setPulseSegment(p, false, 1000, 0, 0x10000, 0x10000, 1.0, 10.0);
        f.runner.setPulseStartSpeed(p, arrive[i]);
        f.runner.setPulseEndSpeed(p, depart[i]);
        points.AddTail(p);
        run.points.push_back(p);
    }
    f.runner.propagateLimits(run, 4);
    const double expected[] = {1, 20, 20, 80, 90, 30, 1};
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(run.points[i]->m_dStartSpeed, expected[i]) << i;
        EXPECT_EQ(run.points[i]->m_dEndSpeed, expected[i]) << i;
        EXPECT_EQ(run.points[i]->m_uEndRate, f.runner.toSpeedValue(expected[i] * 100.0)) << i;
    }
    // Passes are pushed at the head of the pass list.
    f.runner.addPowerPass(true, run.points[0]);
    f.runner.addPowerPass(false, nullptr);
    ASSERT_EQ(f.runner.getPasses().GetCount(), 2);
    EXPECT_EQ(static_cast<CKArmPowerPass*>(f.runner.getPasses().GetHead())->m_bForward, 0);
    EXPECT_EQ(static_cast<CKArmPowerPass*>(f.runner.getPasses().GetTail())->m_pPoint, run.points[0]);
}

// Planned pulse points: pulses carried from a running position, speeds
// with their values along each segment, first and last marks.
TEST(RunnerPlan, PulsePointsCarryRoundingAndCornerLimits)
{
    PlanFixture f;
    f.runner.setCurrentPosition(CKPoint(0.004, 0));
    // 0.004 -> 1.0: 99.6 pulses, 100; then from 1.004 to 2.007: 100.3, 100.
    fillContour(f.runner, {CKPoint(1.0, 0), CKPoint(2.007, 0), CKPoint(2.007, 3)});
    f.runner.planContour(f.runner.getContour(), false);
    ASSERT_EQ(f.runner.getContour().GetCount(), 3);
    std::vector<CKPulsePoint*> p;
    for (POSITION pos = f.runner.getContour().GetHeadPosition(); pos != nullptr;)
        p.push_back(static_cast<CKPulsePoint*>(f.runner.getContour().GetNext(pos)));
    EXPECT_EQ(p[0]->m_iStartDx, 100);
    EXPECT_EQ(p[1]->m_iStartDx, 100);
    EXPECT_EQ(p[2]->m_iStartDy, 300);
    EXPECT_EQ(p[0]->m_iEndDx, 100);
    EXPECT_EQ(p[1]->m_iEndDy, 300);
    EXPECT_EQ(p[2]->m_iEndDx, 0);
    EXPECT_EQ(p[0]->m_bytes[kPulseFirst], 1);
    EXPECT_EQ(p[2]->m_bytes[kPulseLast], 1);
    // Straight on at point 0: low speed at both ends; the 90-degree corner
    // at point 1 is limited to 10 mm/s: 214748 along X, along Y the same.
    EXPECT_EQ(p[0]->m_uStartRate, 35791u);
    EXPECT_EQ(p[0]->m_uEndRate, 35791u);
    EXPECT_NEAR(p[1]->m_dStartSpeed, 10.0, 1e-9);
    EXPECT_EQ(p[1]->m_uStartRate, 214748u);
    EXPECT_EQ(p[1]->m_uEndRate, 214748u);
    EXPECT_EQ(p[2]->m_uStartRate, 35791u);
    EXPECT_EQ(pulsePointShare(p[1], true), 1.0);
    EXPECT_TRUE(CKArmRunnerBase::isStartFree(p[1]));
}

} // namespace
