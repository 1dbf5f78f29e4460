// The motor and mode pages: packets, validation, the controller, file and RD
// exchanges, the immediate switches and the self-check.
#include "settings_test_support.h"

#include "orvex/armctl/arm_packet.h"
#include "orvex/machine/mode_page.h"
#include "orvex/machine/motor_page.h"
#include "orvex/machine/op_usp.h"
#include "orvex/settings/control_para.h"
#include "orvex/settings/motor_setting.h"
#include "rdcam/rdcam.h"
#include "rdcam/virtual_controller.h"

#include <cstring>
#include <memory>

namespace fs = std::filesystem;

namespace {

constexpr int G_TORQ = 68140000;  // a model with a Z axis
constexpr int XAB = 43140000;     // a model without one
constexpr int RD_CODE = 52220000;

class MotorModePages : public ::testing::Test {
protected:
    void SetUp() override { clearHome(); }
};

uint32_t u32At(const std::vector<uint8_t>& b, size_t at)
{
    return static_cast<uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24);
}

struct LinkScope {
    CKAlwaysReachable reach;
    LinkScope() { CKSocketIOJobExporter::setDefaultReachability(&reach); }
    ~LinkScope() { CKSocketIOJobExporter::setDefaultReachability(nullptr); }
};

} // namespace

// ------------------------------------------------------------------ motor

TEST_F(MotorModePages, MotorFactorsAndAxisPacket)
{
    CKSetting setting;
    CKMotorsettingdlg page(&setting, nullptr);
    EXPECT_DOUBLE_EQ(page.speedFactor(), 214.74836475);
    EXPECT_NEAR(page.accelFactor(), 0.7036767041945625, 1e-15);
    // Defaults: 6400 pulses per 72 mm (p = 88.888...), shift 1.0 mm, speed
    // 50000 mm/min, acceleration 3000 mm/s^2, range 1200 mm, origin 10 mm.
    const auto p = page.buildPacket(CKMotorsettingdlg::COL_X);
    EXPECT_EQ(hexOf(p.data(), 8), "aa550c0055000100");
    EXPECT_EQ(hexOf(p.data() + 8, 12), "01000000" "0019" "4800" "5900" "0000");
    EXPECT_EQ(u32At({p.begin(), p.end()}, 20), 15907286u);
    EXPECT_EQ(u32At({p.begin(), p.end()}, 24), 187647u);
    EXPECT_EQ(hexOf(p.data() + 28, 8), "00000100" "00000100");
    EXPECT_EQ(u32At({p.begin(), p.end()}, 36), 106667u);
    EXPECT_EQ(u32At({p.begin(), p.end()}, 40), 889u);
    EXPECT_EQ(hexOf(p.data() + 44, 40),
              "00000000" "01000000" "00190000" "00009042" "0000803f" "50c30000" "b80b0000" "b0040000" "00002041"
              "00000000");
    EXPECT_EQ(p[84], 0) << "the sum is filled when the packet is sent";
    // The U packet is sub-command 7 and carries U's own defaults.
    const auto u = page.buildPacket(CKMotorsettingdlg::COL_U);
    EXPECT_EQ(u[6], 7);
    EXPECT_EQ(u32At({u.begin(), u.end()}, 64), 8000u);
    EXPECT_EQ(u32At({u.begin(), u.end()}, 68), 500u);
}

TEST_F(MotorModePages, MotorPacketEdges)
{
    CKDevice device(G_TORQ, CString(L"Z"));
    ASSERT_NE(device.getMotor(CKDevice::AXIS_Z), nullptr);
    device.getMotor(CKDevice::AXIS_Z)->m_dRl = 72.0;
    device.getMotor(CKDevice::AXIS_Z)->m_uiRp = 6400;
    device.m_dZRlRatio = 1.25;
    CKMotorsettingdlg page(nullptr, &device);
    page.init();
    // The Z packet carries the real Z travel: 72 x 1.25 = 90 mm.
    EXPECT_DOUBLE_EQ(page.realZRl(), 90.0);
    auto z = page.buildPacket(CKMotorsettingdlg::COL_Z);
    EXPECT_EQ(z[6], 5);
    EXPECT_EQ(armU16(z, 14), 90);
    EXPECT_EQ(hexOf(z.data() + 56, 4), "0000b442");
    EXPECT_EQ(armU32(z, 36), 42667u);  // the record's 600 mm x 6400 / 90
    // Tiny speed and acceleration words and a zero range go out as 1; a huge
    // range is held at the 32-bit top, not wrapped.
    auto& x = page.m_Axes[CKMotorsettingdlg::COL_X];
    x.rl = 1000;
    x.rp = 200;
    x.speed = 0;
    x.accel = 0;
    x.range = 0;
    auto p = page.buildPacket(CKMotorsettingdlg::COL_X);
    EXPECT_EQ(armU32(p, 20), 1u);
    EXPECT_EQ(armU32(p, 24), 1u);
    EXPECT_EQ(armU32(p, 36), 1u);
    page.m_Axes[CKMotorsettingdlg::COL_U].rl = 1;
    page.m_Axes[CKMotorsettingdlg::COL_U].rp = 25600;
    page.m_Axes[CKMotorsettingdlg::COL_U].range = 5000000;
    p = page.buildPacket(CKMotorsettingdlg::COL_U);
    EXPECT_EQ(armU32(p, 36), 0xFFFFFFFFu);
}

TEST_F(MotorModePages, MotorValidationTable)
{
    CKMotorsettingdlg page(nullptr, nullptr);
    struct Case {
        int column;
        UINT range;
        UINT expect;
    };
    // Only a range beyond what the column accepts on entry becomes 600.
    const Case cases[] = {{CKMotorsettingdlg::COL_X, 60000, 60000}, {CKMotorsettingdlg::COL_X, 80000, 80000},
                          {CKMotorsettingdlg::COL_Y, 80001, 600},   {CKMotorsettingdlg::COL_Z, 4000000, 4000000},
                          {CKMotorsettingdlg::COL_U, 5000001, 600}, {CKMotorsettingdlg::COL_U, 5000000, 5000000}};
    for (const Case& c : cases) {
        page.m_Axes[static_cast<size_t>(c.column)].range = c.range;
        page.validateValues();
        EXPECT_EQ(page.m_Axes[static_cast<size_t>(c.column)].range, c.expect) << c.column << " " << c.range;
    }
    auto& a = page.m_Axes[0];
    a.rl = 0.5;
    a.rp = 25601;
    a.shiftUnit = 50.5;
    a.speed = 499;
    a.accel = 10001;
    a.origin = -1;
    page.validateValues();
    EXPECT_EQ(a.rl, 1.0);
    EXPECT_EQ(a.rp, 200u);
    EXPECT_EQ(a.shiftUnit, 0.1);
    EXPECT_EQ(a.speed, 500u);
    EXPECT_EQ(a.accel, 200u);
    EXPECT_EQ(a.origin, 1.0);
    // The bounds themselves stay.
    a.rl = 1000;
    a.rp = 25600;
    a.shiftUnit = 0.1;
    a.speed = 100000;
    a.accel = 10000;
    a.origin = 20000;
    page.validateValues();
    EXPECT_EQ(a.rl, 1000.0);
    EXPECT_EQ(a.rp, 25600u);
    EXPECT_EQ(a.speed, 100000u);
    EXPECT_EQ(a.origin, 20000.0);
}

TEST_F(MotorModePages, MotorRecordsAndEntries)
{
    CKDevice device(XAB, CString(L"A"));
    CKMotorSetting* x = device.getMotor(CKDevice::AXIS_X);
    x->m_dRunSpeed = 100.0;
    x->m_uiWorkArea = 900;
    x->m_iMotorType = 0;
    CKMotorsettingdlg page(nullptr, &device);
    page.init();
    EXPECT_EQ(page.getText(CKMotorsettingdlg::ID_RUN_SPEED.x).ToUtf8(), "6000");
    EXPECT_EQ(page.getText(CKMotorsettingdlg::ID_RANGE.x).ToUtf8(), "900");
    EXPECT_EQ(page.getCheck(CKMotorsettingdlg::ID_SPULSE.x), 0);
    EXPECT_EQ(page.getText(CKMotorsettingdlg::ID_DEVICE_NO).ToUtf8(), "43140000");
    // No Z record on this model: the Z column and Calibrate are off.
    EXPECT_FALSE(page.isEnabled(CKMotorsettingdlg::ID_RL.z));
    EXPECT_FALSE(page.isEnabled(CKMotorsettingdlg::ID_CALIBRATE));
    EXPECT_TRUE(page.isEnabled(CKMotorsettingdlg::ID_RL.u));
    // A range of 60000 typed into X is accepted; run speed back in mm/s.
    page.typeText(CKMotorsettingdlg::ID_RANGE.x, CString(L"60000"));
    page.typeText(CKMotorsettingdlg::ID_RUN_SPEED.x, CString(L"7000"));
    ASSERT_TRUE(page.validate());
    page.storeToDevice();
    EXPECT_EQ(x->m_uiWorkArea, 60000u);
    EXPECT_DOUBLE_EQ(x->m_dRunSpeed, 116.667);
    Answers answers;
    page.typeText(CKMotorsettingdlg::ID_RANGE.x, CString(L"80001"));
    EXPECT_FALSE(page.validate());
    EXPECT_EQ(answers.boxes.size(), 1u);
}

// An ARM job carries each axis as its pulse speed in 16 bits: travel and
// pulses the edits accept one by one but whose speed the field cannot hold
// are refused by OK (naming the axis, both values and the limit), the
// device keeping its own.
TEST_F(MotorModePages, MotorAxisTheJobCannotHoldIsRefused)
{
    CKDevice device(XAB, CString(L"A"));
    CKMotorsettingdlg page(nullptr, &device);
    page.init();
    Answers answers;
    page.typeText(CKMotorsettingdlg::ID_RL.y, CString(L"1000"));
    page.typeText(CKMotorsettingdlg::ID_RP.y, CString(L"200"));
    EXPECT_FALSE(page.validate());
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0],
              "An ARM job cannot hold the motor settings' Y axis of 1000 mm over 200 pulses a revolution (\"Rl\" and "
              "\"Rp\"): it makes a pulse speed of 91552, and the job's field holds 0 to 65535. The travel per "
              "revolution may be at most 3.579 times the pulses per revolution.");
    EXPECT_EQ(device.getMotor(CKDevice::AXIS_Y)->m_dRl, 72.0);
    page.typeText(CKMotorsettingdlg::ID_RL.y, CString(L"700"));
    EXPECT_TRUE(page.validate());
}

TEST_F(MotorModePages, MotorControllerRoundTripAndFile)
{
    setPassword();
    Sim sim;
    LinkScope scope;
    std::unique_ptr<CKDevice> device(newSimDevice(sim.port(), L"A", XAB));
    Answers answers;
    answers.password = L"secret";
    answers.havePassword = true;
    CKMotorsettingdlg page(nullptr, device.get());
    page.init();
    page.typeText(CKMotorsettingdlg::ID_RANGE.x, CString(L"60000"));
    page.typeText(CKMotorsettingdlg::ID_SHIFT_UNIT.y, CString(L"2.5"));
    page.click(CKMotorsettingdlg::ID_OUTPUT);
    EXPECT_EQ(answers.passwordDialogs, 1);
    // X, Y and U; no Z on this model.
    EXPECT_TRUE(sim.waitFor("rx 12/7 85 ok"));
    EXPECT_EQ(sim.count("rx 12/1 "), 1u);
    EXPECT_EQ(sim.count("rx 12/3 "), 1u);
    EXPECT_EQ(sim.count("rx 12/5 "), 0u);
    EXPECT_EQ(device->getMotorX()->m_uiWorkArea, 60000u);

    // Readin from the controller: the record changes at once, and a range of
    // 60000 on X stays (within X's entry bound).
    device->getMotorX()->m_uiWorkArea = 5;
    page.typeText(CKMotorsettingdlg::ID_SHIFT_UNIT.y, CString(L"9"));
    answers.questions = {IDOK};
    page.click(CKMotorsettingdlg::ID_READIN);
    EXPECT_EQ(page.getText(CKMotorsettingdlg::ID_SHIFT_UNIT.y).ToUtf8(), "2.5");
    EXPECT_EQ(device->getMotorX()->m_uiWorkArea, 60000u);
    EXPECT_EQ(sim.count("rx 12/6 "), 0u);

    // The same packets into a parameter file; Readin from it changes only
    // the page.
    answers.path = CString::FromUtf8(uspPath("motor.USP"));
    page.setToFileMode(1);
    page.click(CKMotorsettingdlg::ID_OUTPUT);
    const auto bytes = fileBytes(uspPath("motor.USP"));
    ASSERT_EQ(bytes.size(), 3u * 85);
    EXPECT_EQ(bytes[6], 1);
    EXPECT_EQ(bytes[85 + 6], 3);
    EXPECT_EQ(bytes[170 + 6], 7);
    page.typeText(CKMotorsettingdlg::ID_SHIFT_UNIT.y, CString(L"4"));
    device->getMotor(CKDevice::AXIS_Y)->m_dShiftUnit = 7;
    answers.questions = {IDOK};
    page.click(CKMotorsettingdlg::ID_READIN);
    EXPECT_EQ(page.getText(CKMotorsettingdlg::ID_SHIFT_UNIT.y).ToUtf8(), "2.5");
    EXPECT_EQ(device->getMotor(CKDevice::AXIS_Y)->m_dShiftUnit, 7.0);
}

TEST_F(MotorModePages, MotorReadFileStopsAtMissingAxis)
{
    CKMotorsettingdlg writer(nullptr, nullptr);
    writer.m_Axes[CKMotorsettingdlg::COL_X].range = 90000;  // above X's bound: 600 when read back
    auto x = writer.buildPacket(CKMotorsettingdlg::COL_X);
    CKArmCmdIO io(0);
    {
        CKOpUsp file;
        ASSERT_TRUE(file.createPath(CString::FromUtf8(uspPath("x.USP"))));
        ASSERT_TRUE(io.writeCommand(static_cast<IKPacketFile*>(&file), x));
        file.close();
    }
    CKDevice device(XAB, CString(L"A"));
    CKMotorsettingdlg page(nullptr, &device);
    page.init();
    page.m_Axes[CKMotorsettingdlg::COL_Y].range = 77;
    CKOpUsp file;
    ASSERT_TRUE(file.openPathForRead(CString::FromUtf8(uspPath("x.USP"))));
    EXPECT_FALSE(page.readFromParameterFile(file));
    // X was taken but not validated; Y is as it was.
    EXPECT_EQ(page.m_Axes[CKMotorsettingdlg::COL_X].range, 90000u);
    EXPECT_EQ(page.m_Axes[CKMotorsettingdlg::COL_Y].range, 77u);
}

TEST_F(MotorModePages, MotorRdCallsOnTheVirtualController)
{
    rdcam::resetVirtualController();
    CKDevice device(RD_CODE, CString(L"rd"));
    CKMotorsettingdlg page(nullptr, &device);
    page.init();
    // RD: the speed row is "Max speed"; Shift Unit and Run Speed are off.
    EXPECT_EQ(page.getText(CKMotorsettingdlg::ID_SPEED_CAPTION).ToUtf8(), "Max speed");
    EXPECT_FALSE(page.isEnabled(CKMotorsettingdlg::ID_SHIFT_UNIT.x));
    EXPECT_FALSE(page.isEnabled(CKMotorsettingdlg::ID_CALIBRATE));

    std::vector<std::string> calls;
    rdcam::setCallLog([&](const std::string& line) { calls.push_back(line); });
    ASSERT_TRUE(device.connectRd());
    // The fresh controller: 11.25 um per pulse, 600 mm, origin 2, 8000 mm/min,
    // acceleration 3000, polarity 0 (S_Pulse checked).
    page.readFromRd();
    const auto& x = page.m_Axes[CKMotorsettingdlg::COL_X];
    EXPECT_DOUBLE_EQ(x.rl, 72.0);
    EXPECT_EQ(x.range, 600u);
    EXPECT_DOUBLE_EQ(x.origin, 2.0);
    EXPECT_EQ(x.speed, 8000u);
    EXPECT_EQ(x.accel, 3000u);
    EXPECT_EQ(x.sPulse, 1);
    // Write X's range and S_Pulse; read them back.
    page.m_Axes[CKMotorsettingdlg::COL_X].range = 700;
    page.m_Axes[CKMotorsettingdlg::COL_X].sPulse = 0;
    page.m_Axes[CKMotorsettingdlg::COL_Y].speed = 6000;
    calls.clear();
    page.writeToRd();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0], "rd RD_SetMachinePara 3 11.25");
    EXPECT_EQ(calls[1], "rd RD_SetMachinePara 4 700");
    EXPECT_EQ(calls[5], "rd RD_SetMachinePara 2 1");
    EXPECT_EQ(calls[6 * 4], "rd RD_SetMachinePara 10 1");
    EXPECT_EQ(calls.back(), "rd RD_DownloadVendorPara");
    page.m_Axes[CKMotorsettingdlg::COL_X].range = 1;
    page.readFromRd();
    EXPECT_EQ(page.m_Axes[CKMotorsettingdlg::COL_X].range, 700u);
    EXPECT_EQ(page.m_Axes[CKMotorsettingdlg::COL_X].sPulse, 0);
    EXPECT_EQ(page.m_Axes[CKMotorsettingdlg::COL_Y].speed, 6000u);
    device.closeRd();
    rdcam::setCallLog({});
    rdcam::resetVirtualController();
}

// -------------------------------------------------------------------- mode

TEST_F(MotorModePages, ModeWritePackets)
{
    CKModeSettingDlg page(nullptr);
    page.m_iBackAtBoot = 1;
    page.m_iBackEveryTime = 1;
    page.m_iSelfCheckAtBoot = 1;
    page.m_iDirection = 3;
    page.m_iAlarm = 1;
    page.m_iSoftLimit = 0;
    page.m_iBuzzer = 1;
    page.m_iCooling = 0;
    page.m_iCurrentShow = 1;
    struct Case {
        uint16_t sub;
        const char* payload;  // offsets 8 to 11
    };
    const Case cases[] = {{1, "03000000"},  {9, "01000000"},  {11, "03000000"}, {15, "00000000"},
                          {17, "ff000000"}, {19, "00000000"}, {21, "ff000000"}, {23, "00000000"}};
    for (const Case& c : cases) {
        const auto p = page.buildWritePacket(c.sub);
        EXPECT_EQ(hexOf(p.data(), 6), "aa550d000d00") << c.sub;
        EXPECT_EQ(armU16(p, 6), c.sub);
        EXPECT_EQ(hexOf(p.data() + 8, 4), c.payload) << c.sub;
    }
}

TEST_F(MotorModePages, ModeSwitchesGoToThePagesDevice)
{
    Sim sim;
    LinkScope scope;
    // The settings' current device is another machine nobody answers for.
    CKSetting setting;
    setting.addDevice(newSimDevice(1, L"other"));
    CKDevice* shown = newSimDevice(sim.port(), L"shown");
    setting.addDevice(shown);
    setting.setCurrentDevice(0);
    Answers answers;
    CKModeSettingDlg page(shown);
    page.init();
    EXPECT_FALSE(page.isEnabled(CKModeSettingDlg::ID_OUTPUT));
    page.click(CKModeSettingDlg::ID_ALARM);
    EXPECT_TRUE(sim.waitFor("rx 13/15 13 ok"));
    EXPECT_EQ(page.m_iAlarm, 1);
    EXPECT_EQ(page.getCheck(CKModeSettingDlg::ID_ALARM), 1);
    // Soft limit on also sets back to origin at power-on.
    page.click(CKModeSettingDlg::ID_SOFT_LIMIT);
    EXPECT_TRUE(sim.waitFor("rx 13/1 13 ok"));
    EXPECT_EQ(page.m_iSoftLimit, 1);
    EXPECT_EQ(page.m_iBackAtBoot, 1);
    EXPECT_EQ(page.getCheck(CKModeSettingDlg::ID_BACK_AT_BOOT), 1);
    // Buzzer off: the reply's value (255) turns it off.
    page.click(CKModeSettingDlg::ID_BUZZER);
    EXPECT_TRUE(sim.waitFor("rx 13/19 13 ok"));
    EXPECT_EQ(page.m_iBuzzer, 0);
    // Direction.
    page.click(CKModeSettingDlg::ID_DIR_BOTTOM_RIGHT);
    EXPECT_TRUE(sim.waitFor("rx 13/11 13 ok"));
    EXPECT_EQ(page.m_iDirection, 3);
    EXPECT_EQ(page.getCheck(CKModeSettingDlg::ID_DIR_BOTTOM_RIGHT), 1);
    EXPECT_EQ(page.getCheck(CKModeSettingDlg::ID_DIR_TOP_LEFT), 0);
    EXPECT_TRUE(answers.boxes.empty());
    // The record changes only on Apply/OK.
    EXPECT_EQ(shown->getControlPara()->m_iAlarmlamp, 0);

    // Readin: eight reads, then the record.
    page.m_iAlarm = 0;
    page.m_iDirection = 0;
    answers.questions = {IDOK};
    page.click(CKModeSettingDlg::ID_READIN);
    EXPECT_EQ(page.m_iAlarm, 1);
    EXPECT_EQ(page.m_iDirection, 3);
    EXPECT_EQ(shown->getControlPara()->m_iAlarmlamp, 1);
    EXPECT_EQ(shown->getControlPara()->m_iBacktoorigin, 1);
}

// The start position's radios stand for the record's values in the page's
// order (Top-left 0 .. Bottom-right 3, Other 4), though "Other" has the
// lowest id: a stored value shows its radio, a click stores its value, and
// only "Other" enables the start point.
TEST_F(MotorModePages, ModeStartPositionRadiosStandForTheirValues)
{
    const struct {
        int radio;
        int value;
    } cases[] = {{CKModeSettingDlg::ID_POS_TOP_LEFT, 0},
                 {CKModeSettingDlg::ID_POS_TOP_RIGHT, 1},
                 {CKModeSettingDlg::ID_POS_BOTTOM_LEFT, 2},
                 {CKModeSettingDlg::ID_POS_BOTTOM_RIGHT, 3},
                 {CKModeSettingDlg::ID_POS_OTHER, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        CKDevice device(CKDevice::DEFAULT_ARM_TYPE_CODE, CString(L"A"));
        device.getControlPara()->m_iLaserstartpostype = c.value;
        CKModeSettingDlg shown(&device);
        shown.init();
        for (const auto& other : cases)
            EXPECT_EQ(shown.getCheck(other.radio), other.radio == c.radio ? 1 : 0) << other.radio;
        EXPECT_EQ(shown.isEnabled(CKModeSettingDlg::ID_START_X), c.value == 4);

        device.getControlPara()->m_iLaserstartpostype = c.value == 0 ? 3 : 0;
        CKModeSettingDlg page(&device);
        page.init();
        page.click(c.radio);
        ASSERT_TRUE(page.validate());
        page.storeToDevice();
        EXPECT_EQ(device.getControlPara()->m_iLaserstartpostype, c.value);
    }
}

TEST_F(MotorModePages, ModeFailedSwitchKeepsTheBox)
{
    LinkScope scope;
    std::unique_ptr<CKDevice> device(newSimDevice(1));
    Answers answers;
    CKModeSettingDlg page(device.get());
    page.init();
    page.click(CKModeSettingDlg::ID_COOLING);
    EXPECT_EQ(page.m_iCooling, 1);
    EXPECT_EQ(page.getCheck(CKModeSettingDlg::ID_COOLING), 1);
    EXPECT_FALSE(answers.boxes.empty());
    page.click(CKModeSettingDlg::ID_DIR_TOP_RIGHT);
    EXPECT_EQ(page.m_iDirection, 0);
    EXPECT_EQ(page.getCheck(CKModeSettingDlg::ID_DIR_TOP_LEFT), 1);
}

TEST_F(MotorModePages, ModeFileOutputAndReadin)
{
    CKDevice device(CKDevice::DEFAULT_ARM_TYPE_CODE, CString(L"A"));
    Answers answers;
    answers.path = CString::FromUtf8(uspPath("mode.USP"));
    CKModeSettingDlg page(&device);
    page.init();
    page.setToFile(1);
    EXPECT_TRUE(page.isEnabled(CKModeSettingDlg::ID_OUTPUT));
    // In file mode a click only flips the page value.
    page.click(CKModeSettingDlg::ID_ALARM);
    page.click(CKModeSettingDlg::ID_BACK_EVERY_TIME);
    page.click(CKModeSettingDlg::ID_DIR_BOTTOM_LEFT);
    EXPECT_EQ(page.m_iAlarm, 1);
    EXPECT_EQ(page.m_iDirection, 1);
    page.click(CKModeSettingDlg::ID_OUTPUT);
    const auto bytes = fileBytes(uspPath("mode.USP"));
    ASSERT_EQ(bytes.size(), 8u * 13);
    const int order[8] = {9, 1, 15, 17, 11, 19, 23, 21};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(bytes[13 * static_cast<size_t>(i) + 6], order[i]);
    EXPECT_EQ(u32At(bytes, 13 + 8), 2u);

    // Read back into a fresh page.
    CKDevice other(CKDevice::DEFAULT_ARM_TYPE_CODE, CString(L"B"));
    CKModeSettingDlg reader(&other);
    reader.init();
    reader.setToFile(1);
    answers.questions = {IDOK};
    reader.click(CKModeSettingDlg::ID_READIN);
    EXPECT_EQ(reader.m_iAlarm, 1);
    EXPECT_EQ(reader.m_iBackEveryTime, 1);
    EXPECT_EQ(reader.m_iDirection, 1);
    EXPECT_EQ(reader.getCheck(CKModeSettingDlg::ID_DIR_BOTTOM_LEFT), 1);

    // A file without the record of 11: origin and self-check, nothing after.
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + 13 * 4);  // 9, 1, 15, 17
    {
        std::ofstream out(uspPath("cut.USP"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(cut.data()), static_cast<std::streamsize>(cut.size()));
    }
    CKModeSettingDlg partial(&other);
    partial.init();
    CKOpUsp file;
    ASSERT_TRUE(file.openPathForRead(CString::FromUtf8(uspPath("cut.USP"))));
    partial.readFromFile(file);
    EXPECT_EQ(partial.m_iBackEveryTime, 1);
    EXPECT_EQ(partial.m_iAlarm, 0) << "15 comes after the missing 11";
    EXPECT_EQ(partial.m_iDirection, 0);
}

TEST_F(MotorModePages, ModeSelfCheckWaitsForTheVerdict)
{
    armsim::Options o;
    o.haveSelfCheck = true;
    o.selfCheckMs = 50;
    o.selfCheckCode = -1030;
    o.selfCheckDetail = 7;
    Sim sim(o);
    LinkScope scope;
    std::unique_ptr<CKDevice> device(newSimDevice(sim.port()));
    Answers answers;
    CKModeSettingDlg page(device.get());
    page.init();
    page.click(CKModeSettingDlg::ID_SELF_CHECK);
    ASSERT_EQ(answers.boxes.size(), 2u);
    EXPECT_NE(answers.boxes[0].find(", Be sure to self-check??"), std::string::npos) << answers.boxes[0];
    EXPECT_NE(answers.boxes[1].find("System works out of the way"), std::string::npos) << answers.boxes[1];
    EXPECT_TRUE(sim.waitFor("tx 13/7 13 -1030"));
    EXPECT_TRUE(sim.waitFor("close 1"));

    // A normal system answers at once; Cancel sends nothing.
    Sim plain;
    device->getNetSetting()->m_iPort = plain.port();
    answers.boxes.clear();
    page.click(CKModeSettingDlg::ID_SELF_CHECK);
    ASSERT_EQ(answers.boxes.size(), 2u);
    EXPECT_EQ(answers.boxes[1], "System is normal");
    answers.questions = {IDCANCEL};
    page.click(CKModeSettingDlg::ID_SELF_CHECK);
    EXPECT_EQ(plain.count("rx 13/7"), 1u);
}
