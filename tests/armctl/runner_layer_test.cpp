// Layer set-up (working speed, power level), the run-in of engraving rows,
// the job's speed limits, and the device's process-control steps with their
// bytes and their suppression inside a preview block.
#include <gtest/gtest.h>

#include "orvex/jobs/planner_records.h"
#include "orvex/settings/cut_setting.h"
#include "orvex/settings/device.h"
#include "orvex/settings/engrave_setting.h"
#include "orvex/settings/motion_ctrl.h"
#include "shapecore/model/line_to.h"
#include "tests/armctl/runner_fixture.h"

#include <cmath>

using namespace runnertest;

namespace {

TEST(RunnerLayer, BeginLayerSetsSpeedAndPowerLevel)
{
    struct Case {
        const char* name;
        int laserType;
        float maxRatio;     // 0: no device
        double layerSpeed;  // mm/s
        float lightOut;     // percent
        double workSpeed;   // expected mm/s
        float level;        // expected
    };
    const Case cases[] = {
        // 25 x 255 / 100 + 0.5; the job's highest cut speed 150 caps 200.
        {"plain laser", 0, 0.0f, 200.0, 25.0f, 150.0, 64.25f},
        // PWM at 20 kHz: period 1e9 / 20000 / 500 = 100; min(2.5 x 40, 250) x 100 / 250.
        {"pwm laser", 1, 0.0f, 100.0, 40.0f, 100.0, 40.0f},
        // Below the lowest speed (100 mm/min): the lowest speed.
        {"slow layer", 0, 0.0f, 1.0, 0.0f, 100.0 / 60.0, 0.5f},
        // The device's highest ratio 20 caps the power: 20 x 2.55 + 0.5.
        {"capped power", 0, 20.0f, 100.0, 25.0f, 100.0, 51.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        CKDevice device;
        if (c.maxRatio > 0.0f) {
            device.setMaxEnergyRatio(c.maxRatio);
            f.runner.useDevice(&device);
        }
        CKArmDeviceValues values = f.runner.getDeviceValues();
        values.laserType = c.laserType;
        values.laserFrequency = 20000.0;
        f.runner.setDeviceValues(values);
        f.runner.jobMaxima().cutSpeed = 150.0;
        f.runner.getContour().AddTail(new CKArmPowerPoint(new CKLineTo(1.0, 1.0), 1));
        CKCutSetting layer;
        layer.m_dCuttingSpeedS = c.layerSpeed;
        layer.m_fEnergyLightOut = c.lightOut;
        f.runner.beginLayer(&layer, nullptr);
        EXPECT_TRUE(f.runner.getContour().IsEmpty());
        EXPECT_NEAR(f.runner.getWorkSpeed(), c.workSpeed, 1e-12);
        EXPECT_FLOAT_EQ(f.runner.getPowerLevel(), c.level);
        EXPECT_TRUE(f.take().empty());
    }
}

TEST(RunnerLayer, PowerPercentTakesTheLowLevelWhenAsked)
{
    Fixture f;
    CKDevice device;
    device.setEnergyLevelLow(30.0f);
    device.setSlope(12.0f, 1);
    f.runner.useDevice(&device);
    f.runner.setPowerPercent(false, 50.0f);
    EXPECT_FLOAT_EQ(f.runner.getPowerLevel(), 128.0f); // 50 x 2.55 + 0.5
    f.runner.setPowerPercent(true, 50.0f);
    EXPECT_FLOAT_EQ(f.runner.getPowerLevel(), 31.1f); // min(30, 12) x 2.55 + 0.5
    device.setSlope(150.0f, 1);
    device.setEnergyLevelLow(120.0f);
    f.runner.setPowerPercent(true, 50.0f);
    EXPECT_FLOAT_EQ(f.runner.getPowerLevel(), 255.5f); // capped at 100
}

TEST(RunnerLayer, EngraveExtensionIsFixedOrTheBrakingDistance)
{
    struct Case {
        const char* name;
        bool yAxis;
        int automatic;
        double speed, accel, fixed;
        double expected;
    };
    const Case cases[] = {
        {"fixed X", false, 0, 100.0, 3000.0, 10.0, 10.0},
        {"braking X: 100^2 / 6000", false, 1, 100.0, 3000.0, 10.0, 100.0 * 100.0 / 6000.0},
        {"at least the offset plus 1 mm", false, 1, 10.0, 3000.0, 10.0, 1.0},
        {"at most 1000 mm", false, 1, 3000.0, 3000.0, 10.0, 1000.0},
        {"braking Y: 100^2 / 2000", true, 1, 100.0, 1000.0, 7.0, 5.0},
        {"fixed Y", true, 0, 100.0, 1000.0, 7.0, 7.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        CKDevice device;
        CKMotionPara* m = device.getMotionPara();
        (c.yAxis ? m->m_iAutoOvershootY : m->m_iAutoOvershootX) = c.automatic;
        (c.yAxis ? m->m_dEngraveAccelY : m->m_dEngraveAccelX) = c.accel;
        (c.yAxis ? m->m_dEngraveOvershootY : m->m_dEngraveOvershootX) = c.fixed;
        f.runner.useDevice(&device);
        CKEngraveSetting layer;
        layer.m_dWorkSpeedS = c.speed;
        const double got = c.yAxis ? f.runner.engraveExtensionY(&layer) : f.runner.engraveExtensionX(&layer);
        EXPECT_NEAR(got, c.expected, 1e-12);
    }
}

TEST(RunnerLayer, SpeedsAreLimitedToTheJobMaxima)
{
    Fixture f;
    f.runner.jobMaxima().cutSpeed = 50.0;
    f.runner.jobMaxima().engraveSpeed = 300.0;
    f.runner.jobMaxima().idleSpeed = 200.0;
    CKCutSetting cut;
    cut.m_dCuttingSpeedS = 80.0;
    CKEngraveSetting engrave;
    engrave.m_dWorkSpeedS = 400.0;
    EXPECT_EQ(f.runner.limitSpeedToJob(&cut), 50.0);
    EXPECT_EQ(f.runner.limitToCutMax(30.0), 30.0);
    EXPECT_EQ(f.runner.limitToCutMax(60.0), 50.0);
    EXPECT_EQ(f.runner.limitSpeedToEngrave(&engrave), 300.0);
    EXPECT_EQ(f.runner.limitSpeedToIdle(250.0), 200.0);
    EXPECT_EQ(f.runner.limitSpeedToIdle(150.0), 150.0);
    // An engraving layer: its speed within the job's highest engraving
    // speed, its power 40 % x 2.55 + 0.5.
    engrave.m_fEnergy = 40.0f;
    f.runner.beginLayer(&engrave, nullptr);
    EXPECT_EQ(f.runner.getWorkSpeed(), 300.0);
    EXPECT_FLOAT_EQ(f.runner.getPowerLevel(), 102.5f);
}

CKMotionCtrlMotor* motorStep(bool x, double dx, bool y, double dy, bool light)
{
    auto* m = new CKMotionCtrlMotor;
    m->m_bChooseXZ = x;
    m->m_bChooseX = true;
    m->m_dDistanceXZ = dx;
    m->m_bChooseYU = y;
    m->m_bChooseY = true;
    m->m_dDistanceYU = dy;
    m->m_uiSpeed = 3000;
    m->m_uiAccel = 3000;
    m->m_bLight = light;
    return m;
}

CKMotionCtrlIO* outputStep(int bit, bool high, bool delay, DWORD ms)
{
    auto* io = new CKMotionCtrlIO;
    io->m_iBits = bit;
    io->m_bHighValue = high;
    io->m_bDelay = delay;
    io->m_dwTimeMS = ms;
    return io;
}

// A list: X 10 mm motor move, output 1 on with 100 ms, then a composite of
// output 1 off (no delay) and a Y 5 mm motor move with the light on.
TEST(RunnerLayer, ProcessListWritesItsStepsInOrder)
{
    Fixture f;
    CKObList list;
    list.AddTail(motorStep(true, 10.0, false, 0.0, false));
    list.AddTail(outputStep(1, true, true, 100));
    auto* comp = new CKMotionCtrlComp;
    comp->m_CtrlList.AddTail(outputStep(1, false, false, 0));
    comp->m_CtrlList.AddTail(motorStep(false, 0.0, true, 5.0, true));
    list.AddTail(comp);
    f.runner.runProcessList(list);
    const Bytes b = f.take();
    ASSERT_EQ(b.size(), 43u + 23u + 43u);

    // Motor X: 1000 pulses, Y, Z and U unused; ends trunc(100/60 x 100 Fv +
    // 0.5) = 35791, peak trunc(50 x 100 Fv + 0.5) = 1073742, acceleration
    // trunc(3000 x 100 Fa + 0.5) = 211103; deceleration from the peak takes
    // k = 4 steps to 229330: ((1073742 + 229330) >> 8) x 5 >> 9 = 49
    // pulses (plus 35791 >> 16 = 0), so it begins at 951.
    EXPECT_EQ(b[0], 0x81);
    EXPECT_EQ(u32(b, 4), 0x000E0005u);
    EXPECT_EQ(s32(b, 8), 1000);
    EXPECT_EQ(s32(b, 12), 0);
    EXPECT_EQ(u32(b, 16), 35791u);
    EXPECT_EQ(u32(b, 20), 1073742u);
    EXPECT_EQ(u32(b, 24), 35791u);
    EXPECT_EQ(u32(b, 28), 211103u);
    EXPECT_EQ(u32(b, 32), 211103u);
    EXPECT_EQ(u32(b, 36), 951u);

    // Output 1 on, then 100 ms at 1000 mm/s: V = 21474836, V >> 16 = 327,
    // 65536 x 50 / 327 = 10020 ns a pulse, 1e8 / 10020 = 9980 pulses; no axis.
    EXPECT_EQ(b[43], 0x87);
    EXPECT_EQ(u32(b, 43 + 4), 0x000F0007u);
    EXPECT_EQ(u32(b, 43 + 8), 9980u);
    EXPECT_EQ(u32(b, 43 + 16), 21474836u);

    // Output 1 off writes nothing; motor Y with the light on: X unused.
    EXPECT_EQ(b[66], 0x81);
    EXPECT_EQ(u32(b, 66 + 4), 0x008D0005u);
    EXPECT_EQ(s32(b, 66 + 8), 0);
    EXPECT_EQ(s32(b, 66 + 12), 500);

    EXPECT_EQ(f.runner.getFlagWord() & 0x000F00FFu, 0x000C0005u); // axes restored, output 1 off
    EXPECT_EQ(f.runner.getCurrentPosition(), CKPoint(10.0, 5.0));
    EXPECT_EQ(f.runner.getMotionCount(), 3);
}

TEST(RunnerLayer, MotorStepWithoutPulsesWritesNothing)
{
    Fixture f;
    CKObList list;
    list.AddTail(motorStep(false, 10.0, false, 10.0, true)); // both axes off
    list.AddTail(motorStep(true, 0.004, false, 0.0, true));  // rounds to 0
    f.runner.runProcessList(list);
    EXPECT_TRUE(f.take().empty());
    EXPECT_EQ(f.runner.getFlagWord(), 0x000C0005u);
}

// The device's lists around light-off moves and after elements are left
// out inside a preview block.
TEST(RunnerLayer, DeviceListsAreLeftOutInsideAPreviewBlock)
{
    Fixture f;
    CKDevice device;
    CKProcessControl* control = device.getProcessControl();
    control->m_FileNoloadBeforeList.AddTail(outputStep(1, true, true, 100));
    control->m_FileNoloadAfterList.AddTail(outputStep(1, false, true, 100));
    control->m_FileEndList.AddTail(outputStep(4, true, true, 100));
    f.runner.useDevice(&device);

    f.runner.writePreviewStart();
    f.runner.runNoloadBefore();
    f.runner.runNoloadAfter();
    f.runner.runElementEnd();
    f.runner.writePreviewEnd(0);
    EXPECT_EQ(f.take().size(), 3u + 5u);

    f.runner.runNoloadBefore();
    f.runner.runNoloadAfter();
    f.runner.runElementEnd();
    const Bytes b = f.take();
    ASSERT_EQ(b.size(), 3u * 23u);
    EXPECT_EQ(u32(b, 4) & 0xFFu, 0x07u);
    EXPECT_EQ(u32(b, 23 + 4) & 0xFFu, 0x05u);
    EXPECT_EQ(u32(b, 46 + 4) & 0xFFu, 0x15u);
}

} // namespace
