// What a device's type code decides: model name, model tests, firmware
// folder, motors, model record and speed limits; and the machine geometry
// that jobs and the view read from a device.
#include "app_test_support.h"
#include "orvex/settings/cut_material_para.h"
#include "orvex/settings/device.h"
#include "orvex/settings/rd_motor_setting.h"
#include "orvex/settings/rd_others_setting.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string narrow(const CString& text)
{
    return text.ToUtf8();
}

// The names of the tests that hold, in table order.
std::string holdingTests(const CKDevice& device)
{
    std::string out;
    // The names come out in the order of modelTests(), with one space between them. The text in a
    // table row has to follow that order, so moving an entry there can fail rows where two or more
    // tests hold.
    for (const CKDevice::ModelTest& t : CKDevice::modelTests()) {
        if ((device.*t.test)())
            out += (out.empty() ? "" : " ") + std::string(t.name);
    }
    return out;
}

std::string motors(const CKDevice& device)
{
    // Indexed by the axis number, so the order has to match CKDevice::Axis for 0 to 3. A model
    // without a Z motor gives "X Y U", because getMotor returns null for that axis.
    static const char* const NAMES[] = {"X", "Y", "U", "Z"};
    std::string out;
    for (int axis = 0; axis < 4; ++axis) {
        if (device.getMotor(static_cast<CKDevice::Axis>(axis)) != nullptr)
            out += (out.empty() ? "" : " ") + std::string(NAMES[axis]);
    }
    return out;
}

struct ModelCase {
    int code;
    const char* model;
    const char* folder;
    const char* tests;
    const char* motors;
    const char* advanced;
    // The limit for getMaxCutSpeed(false). The limit for true has no column, because it is the
    // same in each row.
    double maxCut;
    double maxEngrave;
};

// A code is family * 1000000 + edition * 10000 + a rest: 58220000 is family 58, edition 22. In
// these rows edition 14 gives a folder under OX, 22 under KE and 23 under OP; the other editions,
// 0 and 13, give UnKnown. The last row ends in 1 and still gets the folder of edition 23.
const ModelCase MODEL_CASES[] = {
    // A device made empty: nothing holds, generic motors.
    {0, "", "UnKnown\\NORMAL", "", "X Y U Z", "none", 333.333, 1666.667},
    // Family 90 with edition 22 is own and RD at once.
    {90220000, "GU-TORQ-KE", "KE\\NORMAL", "isHighSpeedFamily isOwnController isGenericFamily isRdController",
     "X Y U Z", "CKRDOthersSetting", 1666.667, 2500.0},
    {62140000, "", "OX\\NORMAL", "isOwnController", "X Y U Z", "none", 1666.667, 1666.667},
    {56140000, "W-TORQ-OX", "OX\\W-TORQ", "isWTorqOx isOwnController", "X Y U", "none", 1666.667, 1666.667},
    {68140000, "G-TORQ-OX", "OX\\G-TORQ", "isOwnController isGTorqOx", "X Y U Z", "CKTWYAdvancedSetting", 1666.667,
     1666.667},
    {70140000, "GU-TORQ-OX", "OX\\GU-TORQ", "isOwnController isGuTorqOx", "X Y U Z", "CKTWYAdvancedSetting",
     1666.667, 1666.667},
    {65140000, "", "OX\\NORMAL", "isOwnController isQizOx", "X Y U", "CKQIZSetting", 1666.667, 1666.667},
    {58140000, "RGD-OX", "OX\\RGD", "isOwnController isRgd", "X Y U Z", "CKRGXAdvancedSetting", 1666.667, 1666.667},
    {58220000, "RGD-KE", "KE\\RGD", "isRgd isRdController", "X Y U Z", "CKRDOthersSetting", 1666.667, 1666.667},
    {64140000, "QY-OX", "OX\\QY", "isOwnController isQyOx", "X Y U Z", "CKJOVAdvancedSetting", 1666.667, 1666.667},
    {47140000, "", "OX\\NORMAL", "isOwnController isXabOx", "X Y U", "CKXABAdvancedSetting", 1666.667, 1666.667},
    {57140000, "FYN-OX", "OX\\FYN", "isOwnController isFynOx", "X Y U", "CKFYNSetting", 1666.667, 1666.667},
    {66140000, "U-NRTA-OX", "OX\\UNRTA", "isUNrtaOx isOwnController", "X Y U Z", "CKUTORQSetting", 1666.667, 1666.667},
    {59140000, "U-TORQ-OX", "OX\\U-TORQ", "isOwnController isUTorqOx", "X Y U Z", "CKUTORQSetting", 1666.667,
     1666.667},
    {52230000, "NRTD", "OP\\NORMAL", "asksDefaultParameters isNrtdOrNrtbOp isRdController", "X Y U Z",
     "CKRDOthersSetting", 1666.667, 1666.667},
    {51220000, "WOF-KE", "KE\\NORMAL", "isWofOxOrKe asksDefaultParameters isRdController", "X Y U Z",
     "CKRDOthersSetting", 1666.667, 1666.667},
    {51230000, "VN", "OP\\NORMAL", "asksDefaultParameters isWofOp isRdController", "X Y U Z", "CKRDOthersSetting",
     1666.667, 1666.667},
    {69230000, "", "OP\\LGP", "isLgpRd isRdController", "X Y U Z", "CKRDOthersSetting", 1666.667, 1666.667},
    {54220000, "TORQ-KE", "KE\\NORMAL", "asksDefaultParameters isTorqKe isRdController", "X Y U Z",
     "CKRDOthersSetting", 1666.667, 1666.667},
    {99130000, "OX", "UnKnown\\NORMAL", "isOwnController", "X Y U Z", "none", 1666.667, 1666.667},
    {19000000, "", "UnKnown\\NORMAL", "isHighSpeedFamily", "X Y U Z", "none", 1666.667, 2500.0},
    {71230001, "ZU-OP", "OP\\ZU", "isRdController", "X Y U Z", "CKRDOthersSetting", 1666.667, 1666.667},
};

} // namespace

TEST(DeviceModel, TypeCodeDecidesNameTestsFolderRecordsAndLimits)
{
    for (const ModelCase& c : MODEL_CASES) {
        SCOPED_TRACE(c.code);
        CKDevice device(c.code, L"m");
        EXPECT_EQ(device.getTypeCode(), c.code);
        EXPECT_EQ(narrow(device.getModelName()), c.model);
        EXPECT_EQ(narrow(CKDevice::getFolderName(c.code)), c.folder);
        EXPECT_EQ(holdingTests(device), c.tests);
        EXPECT_EQ(motors(device), c.motors);
        EXPECT_EQ(narrow(device.getAdvancedSettingName()), c.advanced);
        EXPECT_NEAR(device.getMaxCutSpeed(false), c.maxCut, 1e-9);
        EXPECT_NEAR(device.getMaxCutSpeed(true), 1666.667, 1e-9);
        EXPECT_NEAR(device.getMaxEngraveSpeed(), c.maxEngrave, 1e-9);
        // RD devices get RD motors, a circle table and no port or mask.
        const bool rd = device.isRdController();
        // Comparing with rd checks both directions: an RD device must have the RD motor type, and
        // another device must not.
        EXPECT_EQ(dynamic_cast<CKRdMotorSetting*>(device.getMotorX()) != nullptr, rd);
        EXPECT_EQ(device.getCircleLimits() != nullptr, rd);
        EXPECT_EQ(device.getRDOthersSetting() != nullptr, rd);
        // In the table isGTorqOx holds for 68140000 only, so that is the one row that must have a
        // cut material record.
        EXPECT_EQ(device.getCutMaterialPara() != nullptr, device.isGTorqOx());
        if (rd) {
            EXPECT_EQ(device.getNetSetting()->m_iPort, 0);
            EXPECT_EQ(device.getNetSetting()->m_iSubnetMask, 0);
        }
        // Family and edition come from the code by integer division.
        EXPECT_EQ(device.getFamily(), c.code / 1000000);
        // For 58220000: 58220000 / 10000 = 5822, and 5822 % 100 = 22.
        EXPECT_EQ(device.getEdition(), (c.code / 10000) % 100);
        EXPECT_FALSE(device.hasFocusHead());
    }
}

// modelNameOf is static and needs no device. Family and edition decide together: 62220000 and
// 62230000 have names, while 62140000 in the table above has none. The negative code has none
// either: integer division truncates toward zero, so its family is -56 and not 56.
TEST(DeviceModel, ModelNamesOfTheOddCells)
{
    const std::pair<int, const char*> cases[] = {
        {62220000, "NRTB-KE"}, {62230000, "NRTB-OP"}, {99220000, "GU-TORQ-KE"}, {90000000, "OX"},
        {99870000, "OX"},      {60140000, ""},        {51150000, ""},           {54230000, ""},
        {69220000, "LGP-KE"},  {100140000, ""},       {50140000, ""},           {-56140000, ""},
    };
    for (const auto& [code, name] : cases)
        EXPECT_EQ(narrow(CKDevice::modelNameOf(code)), name) << code;
}

// createParameterRecords adds what the new code needs and keeps a motor record that is already
// there. Going from 56140000 to 68140000 adds the Z motor, changes the advanced record and the
// type code, and leaves the X motor the same object, so a pointer to it stays good.
TEST(DeviceModel, RecreatingRecordsForAnotherCodeKeepsWhatExists)
{
    CKDevice device(56140000, L"w");
    CKMotorSetting* x = device.getMotorX();
    device.createParameterRecords(68140000);
    EXPECT_EQ(device.getMotorX(), x);
    EXPECT_NE(device.getMotor(CKDevice::AXIS_Z), nullptr);
    EXPECT_EQ(narrow(device.getAdvancedSettingName()), "CKTWYAdvancedSetting");
    EXPECT_EQ(device.getTypeCode(), 68140000);
}

TEST(DeviceGeometry, WorkAreaStartPointAndPulses)
{
    CKDevice device(56140000, L"g");
    device.getMotorX()->m_uiWorkArea = 1300;
    device.getMotor(CKDevice::AXIS_Y)->m_uiWorkArea = 900;
    device.getMotorX()->m_dOrig = 5.5;
    // Pulses per mm are m_uiRp / m_dRl, here 4000 / 80 = 50. Y keeps its defaults and gives 6400 /
    // 72, about 88.89.
    device.getMotorX()->m_uiRp = 4000;
    device.getMotorX()->m_dRl = 80.0;
    const CKRect area = device.getWorkArea();
    EXPECT_EQ(area.left, 0.0);
    EXPECT_EQ(area.top, 0.0);
    EXPECT_EQ(area.right, 1300.0);
    EXPECT_EQ(area.bottom, 900.0);
    EXPECT_EQ(device.getOriginPoint().x, 5.5);
    EXPECT_EQ(device.getPulsesPerMm(CKDevice::AXIS_X), 50.0);
    EXPECT_EQ(device.getPulsesPerMm(CKDevice::AXIS_Y), 6400.0 / 72.0);
    EXPECT_EQ(device.getPulsesPerMm(CKDevice::AXIS_Z), 0.0);  // no Z motor
    EXPECT_EQ(device.getXRp(), 4000.0);
    EXPECT_EQ(device.getXRl(), 80.0);

    device.setLaserStartX(12.0);
    device.setLaserStartY(34.0);
    // With a work area of 1300 by 900, types 0 to 3 are its corners: 0 at the origin, 1 at full X,
    // 2 at full Y, 3 at both. Type 4 is the laser start point set above. Types outside 0 to 4 give
    // the origin.
    const struct {
        int type;
        double x, y;
    } starts[] = {{0, 0, 0}, {1, 1300, 0}, {2, 0, 900}, {3, 1300, 900}, {4, 12, 34}, {5, 0, 0}, {-1, 0, 0}};
    for (const auto& s : starts) {
        device.setStartPositionType(s.type);
        EXPECT_EQ(device.getStartPoint().x, s.x) << s.type;
        EXPECT_EQ(device.getStartPoint().y, s.y) << s.type;
    }

    // Z pulses per mm use the device's real Z travel.
    CKDevice g(68140000, L"z");
    // The value is read at the call, so a change after construction counts: 6400 / 90 is about
    // 71.11.
    g.m_dRealZRl = 90.0;
    EXPECT_EQ(g.getPulsesPerMm(CKDevice::AXIS_Z), 6400.0 / 90.0);
}

// On an RD device the start type is kept in the RD other settings, and type 4 means the centre of
// the work area, not the stored laser start point as on the 56140000 device above.
TEST(DeviceGeometry, RdStartComesFromTheOtherSettingsAndTheCentre)
{
    CKDevice device(52220000, L"rd");
    device.getMotorX()->m_uiWorkArea = 900;
    // An odd size, whose half is 300.5: a centre computed in integers would give 300 and fail.
    device.getMotor(CKDevice::AXIS_Y)->m_uiWorkArea = 601;
    device.setStartPositionType(3);  // the control record's value is not used
    EXPECT_EQ(device.getStartPositionType(), 0);
    device.getRDOthersSetting()->m_iLaserStartPosType = 4;
    EXPECT_EQ(device.getStartPoint().x, 450.0);
    EXPECT_EQ(device.getStartPoint().y, 300.5);
    EXPECT_EQ(device.getMotorX()->m_dOrig, 2.0);  // the RD axis default
}

TEST(DeviceAccessors, NetworkMacAndLaserForwarding)
{
    CKDevice device(56140000, L"n");
    // The highest byte comes first in the text: 0x0A, 0x00, 0x01, 0x02 give 10.0.1.2.
    device.setIpAddress(0x0A000102u);
    EXPECT_EQ(narrow(device.getIpAddressText()), "10.0.1.2");
    // The six bytes have the indexes 0 to 5. A write to 6 is dropped, and reading it gives 0.
    device.setMacByte(6, 9);
    EXPECT_EQ(device.getMacByte(6), 0);
    device.setMacByte(5, 9);
    EXPECT_EQ(device.getMacByte(5), 9);
    // The delay is set in microseconds: 2500 is 2.5 ms or 0.0025 s.
    device.setLaserOnDelay(2500);
    EXPECT_DOUBLE_EQ(device.getLaserOnDelayMs(), 2.5);
    EXPECT_DOUBLE_EQ(device.getLaserOnDelaySeconds(), 0.0025);
    // The slope value is an upper limit for its index: with 40 at index 3, an energy of 55 comes
    // back as 40, and 20 passes unchanged.
    device.setSlope(40.0f, 3);
    EXPECT_EQ(device.getSlopeEnergy(3, 55.0f), 40.0f);
    EXPECT_EQ(device.getSlopeEnergy(3, 20.0f), 20.0f);
    EXPECT_EQ(device.getCurrentEnergyTable()[20], 100);
    device.setFanMode(1);
    EXPECT_TRUE(device.isFanRunningOpen());
}
