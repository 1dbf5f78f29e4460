// The move commands: bytes of the four move forms worked out by hand, the
// choice among them, travels, the blower around light-off moves, the
// constant-speed line, the planned light-off segment and the bookkeeping
// of every move.
#include <gtest/gtest.h>

#include "orvex/armctl/pulse_point_plan.h"
#include "orvex/jobs/planner_records.h"
#include "orvex/settings/cut_setting.h"
#include "orvex/settings/device.h"
#include "tests/armctl/runner_fixture.h"

#include <cmath>

using namespace runnertest;

namespace {

// Standard clock: Fv = (2^32 - 1) 50 / 1e9 = 214.74836475 per pulse/s.
constexpr double kFv = 214.74836475;

// Flag word of a fresh runner: outputs 0 and 2, Z and U unused (0x000C0005);
// a laser-on move adds the left laser bit 23.
constexpr uint32_t kFlagsOff = 0x000C0005;
constexpr uint32_t kFlagsOn = 0x008C0005;

struct MoveCase {
    const char* name;
    int x, y;
    uint32_t vs, ve, peak;
    Bytes expected;
};

// 1000 pulses along X (10 mm), power level 51.5 (written 51), accelerations
// 0x10000 (one pulse per step).
TEST(RunnerMoves, MoveFormsAreChosenAndFilledAsWorkedOut)
{
    const MoveCase cases[] = {
        // Room to accelerate: the triangle's peak reaches the asked 0x50000
        // long before 1000 pulses; decelerating 5 -> 1 takes
        // ((0x50000 + 0x10000) >> 8) * 5 >> 9 = 15 pulses, Rdp = 985.
        {"ramped", 1000, 0, 0x10000, 0x10000, 0x50000,
         {0x81, 0x00, 0x00, 0x10, 0x05, 0x00, 0x8C, 0x00, 0xE8, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00,
          0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
          0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0xD9, 0x03, 0x00, 0x00, 0x33, 0x00, 0x25}},
        // Start and end above the asked peak, equal: constant at the start.
        {"constant", 1000, 0, 0x50000, 0x50000, 0x30000,
         {0x87, 0x00, 0x00, 0x10, 0x05, 0x00, 0x8C, 0x00, 0xE8, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00,
          0x00, 0x00, 0x00, 0x05, 0x00, 0x33, 0x00, 0x4B}},
        // Start at the peak, end lower: decelerate only; the ramp from 5 to
        // 1 walks 5 + 4 + 3 + 2 = 14 pulses, so it begins at 986.
        {"decelerate", 1000, 0, 0x50000, 0x10000, 0x50000,
         {0x85, 0x00, 0x00, 0x10, 0x05, 0x00, 0x8C, 0x00, 0xE8, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00,
          0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0xDA, 0x03,
          0x00, 0x00, 0x33, 0x00, 0x28}},
        // End at the peak: accelerate only, the acceleration as given.
        {"accelerate", 1000, 0, 0x10000, 0x50000, 0x50000,
         {0x83, 0x00, 0x00, 0x10, 0x05, 0x00, 0x8C, 0x00, 0xE8, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00,
          0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x01, 0x00, 0x33, 0x00,
          0x49}},
        // A tie goes to X; the path is sqrt(2) of the major distance:
        // trunc(1.41421356 * 4096) = 5792 = 0x16A0; Y is -5.
        {"diagonal tie", 5, -5, 0x50000, 0x50000, 0x30000,
         {0x87, 0x00, 0xA0, 0x16, 0x05, 0x00, 0x8C, 0x00, 0x05, 0x00, 0x00, 0x00, 0xFB, 0xFF, 0xFF,
          0xFF, 0x00, 0x00, 0x05, 0x00, 0x33, 0x00, 0x03}},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.runner.setPowerLevel(51.5f);
        EXPECT_TRUE(f.runner.writeMove(c.x, c.y, c.vs, c.ve, c.peak, 0x10000, 0x10000, true));
        EXPECT_EQ(f.take(), c.expected);
        EXPECT_EQ(f.runner.getMotionCount(), 1);
        EXPECT_EQ(f.runner.getBlockByteCount(), static_cast<int>(c.expected.size()));
        EXPECT_NEAR(f.runner.getCurrentPosition().x, c.x / 100.0, 1e-12);
        EXPECT_NEAR(f.runner.getCurrentPosition().y, c.y / 100.0, 1e-12);
    }
}

TEST(RunnerMoves, MovesWithoutPulsesWriteNothing)
{
    Fixture f;
    EXPECT_FALSE(f.runner.writeMove(0, 0, 0x10000, 0x10000, 0x50000, 1, 1, true));
    EXPECT_FALSE(f.runner.writeAccelMove(0, 0, 0x10000, 0x50000, 1, true));
    EXPECT_FALSE(f.runner.writeDecelMove(0, 0, 0x50000, 0x10000, 1, true));
    EXPECT_FALSE(f.runner.writeConstantMove(0, 0, 0x10000, false));
    f.runner.travelTo(CKPoint(0.004, -0.004), 100.0, 10.0); // rounds to no pulse
    f.runner.writeConstantLine(CKPoint(0.0, 0.0), 10.0, true);
    EXPECT_TRUE(f.take().empty());
    EXPECT_EQ(f.runner.getMotionCount(), 0);
}

// An acceleration too small for the move is raised by whole pulses per
// step until the ramp fits: from 1 to 16 pulses per step within 10 pulses
// the walks without their last step are 105, 49, 22, 15 and, at 0x50000,
// 1 + 6 = 7 pulses.
TEST(RunnerMoves, AccelerationTooSmallForTheMoveIsRaised)
{
    Fixture f;
    EXPECT_TRUE(f.runner.writeAccelMove(10, 0, 0x10000, 0x100000, 0x10000, false));
    const Bytes b = f.take();
    ASSERT_EQ(b.size(), 31u);
    EXPECT_EQ(b[0], 0x83);
    EXPECT_EQ(u32(b, 16), 0x10000u);
    EXPECT_EQ(u32(b, 20), 0x100000u);
    EXPECT_EQ(u32(b, 24), 0x50000u);
    EXPECT_EQ(u32(b, 4), kFlagsOff);
}

// Bookkeeping: the highest and lowest speeds seen along the path in mm/s
// (value / Fv / 100 pulses per mm x path ratio), and the head's advance.
TEST(RunnerMoves, SpeedsSeenFollowEachMoveKind)
{
    Fixture f;
    // A ramped move's peak: 0x50000 / Fv / 100 = 15.2588 mm/s.
    f.runner.writeMove(1000, 0, 0x10000, 0x10000, 0x50000, 0x10000, 0x10000, true);
    EXPECT_NEAR(f.runner.getMaxSpeedSeen(), 327680.0 / kFv / 100.0, 1e-9);
    // A constant move along the diagonal at 0x60000: x sqrt(2).
    f.runner.writeConstantMove(100, 100, 0x60000, true);
    EXPECT_NEAR(f.runner.getMaxSpeedSeen(), 393216.0 / kFv / 100.0 * std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(f.runner.getCurrentPosition().x, 11.0, 1e-12);
    EXPECT_NEAR(f.runner.getCurrentPosition().y, 1.0, 1e-12);
    EXPECT_EQ(f.runner.getMotionCount(), 2);
    EXPECT_EQ(f.runner.getBlockByteCount(), 43 + 23);
}

// Travel from (0, 0) to (3, 4) mm: 300 and 400 pulses, Y major; c = 4 / 5.
// Y-major acceleration: 4 x 3000 / 3 = 4000 is above Yaccel 1000, so 1000
// mm/s^2; ends trunc(8 x 100 Fv + 0.5) = 171799, peak trunc(80 x 100 Fv +
// 0.5) = 1717987, acceleration trunc(1000 x 100 Fa + 0.5) = 70368.
TEST(RunnerMoves, TravelConvertsSpeedsAlongTheMajorAxis)
{
    Fixture f;
    f.runner.travelTo(CKPoint(3.0, 4.0), 100.0, 10.0);
    const Bytes b = f.take();
    ASSERT_FALSE(b.empty());
    const size_t n = moveLength(b[0]);
    ASSERT_EQ(b.size(), n);
    EXPECT_EQ(s32(b, 8), 300);
    EXPECT_EQ(s32(b, 12), 400);
    EXPECT_EQ(u32(b, 4), kFlagsOff);
    EXPECT_EQ(u32(b, 16), 171799u);
    ASSERT_EQ(b[0], 0x81);
    EXPECT_EQ(u32(b, 24), 171799u);
    EXPECT_LE(u32(b, 20), 1717987u);
    EXPECT_EQ(u32(b, 28), 70368u);
    EXPECT_EQ(u32(b, 32), 70368u);
    EXPECT_EQ(f.runner.getCurrentPosition(), CKPoint(3.0, 4.0));
}

// The blower bit (2) around a light-off move to a contour, by the layer's
// huff settings (delay 200 ms). A fresh flag word has the blower on.
TEST(RunnerMoves, IdleMoveSwitchesTheBlowerAsTheLayerAsks)
{
    struct Case {
        const char* name;
        int huff, huffType;
        CKPoint to;
        std::vector<BYTE> ops; // 0xD0: the dwell (a constant command with no axis)
        bool blowerAfter;
    };
    const Case cases[] = {
        {"no huff", 0, 1, CKPoint(5, 0), {0x81}, true},
        {"huff type 1: off before and after", 1, 1, CKPoint(5, 0), {0xD0, 0x81}, false},
        {"huff type 2: on for the move, off after", 1, 2, CKPoint(5, 0), {0x81, 0xD0}, false},
        {"no move with huff: only switched off", 1, 2, CKPoint(0, 0), {0xD0}, false},
        {"no move without huff: nothing", 0, 1, CKPoint(0, 0), {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        CKCutSetting layer;
        layer.m_bHuff = c.huff;
        layer.m_iHuffType = c.huffType;
        layer.m_uiHuffDelaytime = 200;
        f.runner.setCutSetting(&layer);
        f.runner.idleMoveTo(c.to);
        const Bytes b = f.take();
        std::vector<BYTE> ops;
        for (size_t at = 0; at < b.size(); at += moveLength(b[at])) {
            ASSERT_NE(moveLength(b[at]), 0u);
            const bool dwell = b[at] == 0x87 && (u32(b, at + 4) & 0x000F0000u) == 0x000F0000u;
            ops.push_back(dwell ? 0xD0 : b[at]);
        }
        EXPECT_EQ(ops, c.ops);
        EXPECT_EQ((f.runner.getFlagWord() & 4u) != 0, c.blowerAfter);
        EXPECT_EQ(f.runner.getCurrentPosition(), c.to);
    }
}

// 10 mm along X at 50 mm/s: 5000 pulses/s, trunc(5000 Fv + 0.5) = 1073742.
// Along (3, 4) at 50 mm/s: Y major, 4/5 x 100 x 50 = 4000 pulses/s.
TEST(RunnerMoves, ConstantLineRunsAtTheMajorAxisShareOfTheSpeed)
{
    Fixture f;
    f.runner.writeConstantLine(CKPoint(10.0, 0.0), 50.0, true);
    f.runner.writeConstantLine(CKPoint(13.0, 4.0), 50.0, false);
    const Bytes b = f.take();
    ASSERT_EQ(b.size(), 46u);
    EXPECT_EQ(b[0], 0x87);
    EXPECT_EQ(s32(b, 8), 1000);
    EXPECT_EQ(u32(b, 16), 1073742u);
    EXPECT_EQ(u32(b, 4), kFlagsOn);
    EXPECT_EQ(b[23], 0x87);
    EXPECT_EQ(s32(b, 23 + 12), 400);
    EXPECT_EQ(u32(b, 23 + 16), static_cast<uint32_t>(4000.0 * kFv + 0.5));
    EXPECT_EQ(u32(b, 23 + 4), kFlagsOff);
    EXPECT_EQ(f.runner.getCurrentPosition(), CKPoint(13.0, 4.0));
}

// A planned point's light-off move: its arriving pulses, its start value
// at both ends, a peak of the idle speed along its share.
TEST(RunnerMoves, PlannedSegmentMovesLightOffAtItsOwnValues)
{
    Fixture f;
    CKPulsePoint none(nullptr, 1);
    f.runner.writePlannedSegment(&none);
    EXPECT_TRUE(f.take().empty());

    CKPulsePoint p(nullptr, 1);
    setPulseSegment(&p, true, 2000, 0, 0x10000, 0x10000, 1.0, 20.0);
    p.setStartSpeed(1.0, 0x10000);
    f.runner.writePlannedSegment(&p);
    const Bytes b = f.take();
    ASSERT_EQ(b.size(), 43u);
    EXPECT_EQ(b[0], 0x81);
    EXPECT_EQ(s32(b, 8), 2000);
    EXPECT_EQ(u32(b, 4), kFlagsOff);
    EXPECT_EQ(u32(b, 16), 0x10000u);
    EXPECT_EQ(u32(b, 24), 0x10000u);
    // The idle speed 333.333 mm/s x 100: peak at most that value.
    EXPECT_LE(u32(b, 20), static_cast<uint32_t>(33333.3 * kFv + 0.5));
    EXPECT_EQ(f.runner.getCurrentPosition(), CKPoint(20.0, 0.0));
}

// Speed values keep the top value beyond 32 bits instead of wrapping.
TEST(RunnerMoves, SpeedValuesSaturate)
{
    Fixture f;
    const struct {
        double pulsesPerSecond;
        uint32_t value;
        uint32_t accel; // of 1e4 times the figure (Fa = 0.70367670)
    } cases[] = {
        {19999999.0, 4294967080u, 0xFFFFFFFFu}, // trunc(19999999 Fv + 0.5), just below 2^32
        {20000001.0, 0xFFFFFFFFu, 0xFFFFFFFFu},
        {1e8, 0xFFFFFFFFu, 0xFFFFFFFFu},
        {-1e12, 0xFFFFFFFFu, 0xFFFFFFFFu},
        {10.0, 2147u, 70368u},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(f.runner.toSpeedValue(c.pulsesPerSecond), c.value) << c.pulsesPerSecond;
        EXPECT_EQ(f.runner.toAccelValue(c.pulsesPerSecond * 1e4), c.accel) << c.pulsesPerSecond;
    }
}

} // namespace
