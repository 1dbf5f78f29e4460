// The RD settings pages: the parameter-number table, the pages' exchanges
// with the virtual RD controller (orders, conversions, failures), their
// edge cases, the firmware page and the RD smoothing dialog.
#include "settings_test_support.h"

#include "orvex/document/path_geometry.h"
#include "orvex/machine/console_dialog.h"
#include "orvex/machine/laser_page.h"
#include "orvex/machine/limit_dialogs.h"
#include "orvex/machine/rd_settings_exchange.h"
#include "orvex/machine/rd_settings_pages.h"
#include "orvex/settings/device.h"
#include "orvex/settings/laser_para.h"
#include "orvex/settings/net_setting.h"
#include "orvex/settings/rd_motion_para.h"
#include "orvex/settings/rd_others_setting.h"
#include "orvex/view/rd_smooth_dialog.h"
#include "orvex/view/view_ctrl.h"
#include "orvex/view/view_stand_in.h"
#include "platform/file_dialog.h"
#include "platform/local_time.h"
#include "rdcam/job_format.h"
#include "rdcam/rdcam.h"
#include "rdcam/virtual_controller.h"
#include "shapecore/kernel/smoothing_para.h"
#include "shapecore/model/kelm_base.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace {

// The model code every device in this file is built with; the console test shows that a device of
// this code gets the six RD pages.
constexpr int RD_CODE = 52220000;

// Runs each page test against the virtual RD controller. SetUp resets the controller and records
// its calls in `calls`; a test then clicks through a page and compares that log, the boxes in
// `answers` and the device's records with what it expects. Both the log and the boxes grow through
// a whole test, so a test that looks at a second exchange clears them first.
class RdPages : public ::testing::Test {
protected:
    void SetUp() override
    {
        clearHome();
        rdcam::resetVirtualController();
        setPassword();
        device = std::make_unique<CKDevice>(RD_CODE, CString(L"rd"));
        // Default parameters are loaded only when the constructor left the device without an X
        // motor, since the motor and motion tests use the axis records directly.
        if (device->getMotor(CKDevice::AXIS_X) == nullptr)
            device->loadDefaultParameters(L"");
        device->setIpAddress(0xC0A80A64u);  // the virtual controller
        // The callback holds `this` and writes into `calls`, so it must not outlive the fixture;
        // TearDown takes it out again.
        rdcam::setCallLog([this](const std::string& line) { calls.push_back(line); });
    }
    void TearDown() override
    {
        // Must happen here, before the members go: `calls` is the last member declared and
        // therefore the first destroyed, and a later controller call would write into it.
        rdcam::setCallLog({});
        // Holds for each test of the fixture, the failing exchanges included: whatever path a page
        // takes, it has to close what it opened.
        EXPECT_FALSE(rdcam::virtualState().open) << "a connection was left open";
    }

    // The numbers set with RD_SetMachinePara, in order.
    std::vector<int> setNumbers() const
    {
        // Log lines look like "rd RD_SetMachinePara 1025 2". The prefix is 21 characters long, so
        // substr(21) starts at the number, and stoi stops at the space before the value.
        std::vector<int> out;
        for (const std::string& c : calls)
            if (c.rfind("rd RD_SetMachinePara ", 0) == 0)
                out.push_back(std::stoi(c.substr(21)));
        return out;
    }
    // Gives the first value logged for a number, not the latest one, so a second output in the
    // same test needs `calls` cleared before it. A number that was not set gives NAN, which equals
    // nothing and so fails the comparison it is used in.
    double setValue(int number) const
    {
        // The space at the end keeps 3 from matching the lines of 300 or 3000.
        const std::string head = "rd RD_SetMachinePara " + std::to_string(number) + " ";
        for (const std::string& c : calls)
            if (c.rfind(head, 0) == 0)
                return std::stod(c.substr(head.size()));
        return NAN;
    }
    // The block calls in order ("UploadVendorPara", ...).
    std::vector<std::string> blockCalls() const
    {
        // substr(6) drops "rd RD_" and keeps the whole rest of the line, so a comparison with the
        // bare names also demands that nothing follows the name in the log.
        std::vector<std::string> out;
        for (const std::string& c : calls)
            for (const char* n : {"RD_UploadVendorPara", "RD_UploadUserPara", "RD_DownloadVendorPara",
                                  "RD_DownloadUserPara"})
                if (c.rfind(std::string("rd ") + n, 0) == 0)
                    out.push_back(c.substr(6));
        return out;
    }
    // Looks for the exact text among all boxes shown so far, not just the last one; a text that
    // may already have appeared needs `answers.boxes` cleared before the click under test.
    bool sawBox(const std::string& text) const
    {
        return std::find(answers.boxes.begin(), answers.boxes.end(), text) != answers.boxes.end();
    }
    // Until this is called the password question counts as refused. Once called it stays accepted
    // for the rest of the test, for later clicks and for other pages too.
    void acceptPassword()
    {
        answers.havePassword = true;
        answers.password = L"secret";
    }

    platform::VirtualClock clock;
    // Refers to `clock`, so it has to be declared after it: members are destroyed in reverse order
    // and the scope must end while the clock still exists.
    platform::ScopedTickClock clockScope{clock};
    Answers answers;
    std::unique_ptr<CKDevice> device;
    std::vector<std::string> calls;
};

} // namespace

// ------------------------------------------------------------ the table

TEST(RdParamTable, EachNumberConvertsBothWays)
{
    // One row per conversion. `second` is the other field a rule may need; only number 3 uses it
    // here, for the 6400 that divides its length.
    struct Case {
        int number;
        double field, second, written;  // field -> controller
        double read, shown;             // controller -> field (NAN: not read)
    };
    // Marks a number that is written but not read back; the loop then checks that the rule's read
    // kind is None instead of converting.
    const double N = NAN;
    // The replies are chosen to tell the conversions apart. 1035 rounds (299.6 shows 300) while
    // 4098 cuts (150.7 shows 150). 4096 is divided by 60 and sent to the thousandth, 20000 / 60 =
    // 333.333, and comes back as 19999.98, rounded to 20000; 5 is divided without that rounding. 3
    // sends 72 * 1000 / 6400 = 11.25. 2 is inverted, and 1029 sends 1 whatever its field holds.
    // The rows cover all 47 common numbers and the 17 of the X axis.
    const Case cases[] = {
        {1024, 7, 0, 1, N, N},          {1025, 2, 0, 2, 2.4, 2},       {1026, 5, 0, 0, N, N},
        {1027, 1, 0, 1, 0.95, 1},       {1028, 0, 0, 0, 0.85, 0},      {1029, 25, 0, 1, 25.0004, 25},
        {1030, 3, 0, 1, N, N},          {1031, 80, 0, 80, 80.0004, 80}, {1032, 80, 0, 80, N, N},
        {1033, 20.5, 0, 20.5, 5.0004, 5}, {1034, 20.5, 0, 20.5, N, N}, {1035, 300, 0, 300, 299.6, 300},
        {1036, 300, 0, 300, N, N},      {1037, 10, 0, 10, 10.0004, 10}, {1038, 10, 0, 10, N, N},
        {1039, 1, 0, 1, 0.4, 0},        {1039, 1, 0, 1, 2, 1},          {1040, 1, 0, 1, N, N},
        {1041, 1, 0, 1, 1.05, 1},       {1042, 1, 0, 1, 0.5, 0},        {1043, 0, 0, 0, 1, 1},
        {1283, 750, 0, 750, 750.9, 750}, {1284, 1, 0, 1, 1, 1},         {1285, 1, 0, 1, 0, 0},
        {1286, 9, 0, 0, N, N},          {4096, 20000, 0, 333.333, 333.333, 20000},
        {4097, 2000, 0, 2000, 2000, 2000}, {4098, 150, 0, 150, 150.7, 150}, {4099, 480, 0, 8, 8, 480},
        {4100, 300, 0, 300, 300, 300},  {4101, 1500, 0, 1500, 1500, 1500}, {4103, 1, 0, 1, 1.9, 1},
        {4104, 60, 0, 60, 60, 60},      {4105, 80, 0, 80, 80, 80},      {4106, 40, 0, 40, 40, 40},
        {4352, 500, 0, 8.333, 8.333, 500}, {4353, 500, 0, 8.333, 8.333, 500}, {4354, 6000, 0, 6000, 6000, 6000},
        {4355, 5000, 0, 5000, 5000, 5000}, {4356, 9000, 0, 150, 150, 9000},
        {4608, 1500, 0, 1.5, 1.5, 1500}, {4609, 200, 0, 200, 200, 200}, {4610, 5, 0, 0, N, N},
        {4611, 5, 0, 0, N, N},          {4864, 5000, 0, 5000.0 / 60.0, 83.3333, 5000},
        {5377, 2, 0, 2, 2, 2},          {5379, 0.3, 0, 0.3, 0.3, 0.3},  {5380, -0.2, 0, -0.2, -0.2, -0.2},
        // The X axis (b = 0).
        {0, 1, 0, 1, 0.6, 1},           {1, 0, 0, 0, 0.4, 0},           {2, 1, 0, 0, 0, 1},
        {2, 0, 0, 1, 1, 0},             {3, 72, 6400, 11.25, 11.25, 72}, {4, 600, 0, 600, 600.4, 600},
        {5, 8000, 0, 8000.0 / 60.0, 133.3333, 8000}, {6, 900, 0, 15, 15, 900}, {7, 8000, 0, 8000, 8000.9, 8000},
        {8, 20000, 0, 20000, 20000, 20000}, {9, 1, 0, 1, 0.00005, 0},   {10, 0, 0, 1, 0.5, 1},
        {11, 2, 0, 2, 2.0004, 2},       {12, 1, 0, 1, 1, 1},            {13, 900, 0, 15, 15, 900},
        {14, 3000, 0, 3000, 3000.7, 3000}, {15, 1, 0, 1, 0, 0},         {4865, 1, 0, 1, 1, 1},
    };
    for (const Case& c : cases) {
        const CKRdParamRule* rule = rdParamRule(c.number);
        // An ASSERT, because the rule is dereferenced right after it; a missing number would
        // otherwise crash the run instead of naming itself.
        ASSERT_NE(rule, nullptr) << c.number;
        // The tolerance of 1e-9 is far below a thousandth, so it separates 333.333 from the
        // unrounded 20000 / 60.
        EXPECT_NEAR(rdWriteValue(*rule, c.field, c.second), c.written, 1e-9) << "write " << c.number;
        if (!std::isnan(c.read))
            EXPECT_NEAR(rdReadValue(*rule, c.read, c.second), c.shown, 1e-9) << "read " << c.number;
        else
            EXPECT_EQ(rule->read, RdRead::None) << c.number;
    }
    // The other axes use the X axis's rules at their base, and every rule
    // of the table belongs to a number the pages use.
    for (int axis = 1; axis < 4; ++axis)
        for (int o = 0; o < 16; ++o) {
            // Axis 1 covers 256 to 271, axis 2 starts at 512 and axis 3 at 768. Only the kinds of
            // conversion are compared here; the values are worked through for the X axis in the
            // table above.
            ASSERT_NE(rdParamRule(256 * axis + o), nullptr);
            EXPECT_EQ(rdParamRule(256 * axis + o)->write, rdParamRule(o)->write);
            EXPECT_EQ(rdParamRule(256 * axis + o)->read, rdParamRule(o)->read);
        }
    // Each axis has one more number outside its own base, 4865 for the first axis up to 4868 for
    // the fourth, so 4869 has no rule. 16 falls in the gap between the first axis's last offset,
    // 15, and the second axis's base.
    EXPECT_NE(rdParamRule(4868), nullptr);
    EXPECT_EQ(rdParamRule(4869), nullptr);
    EXPECT_EQ(rdParamRule(16), nullptr);
    // 47 numbers shared by the whole machine, plus 17 for each of the four axes: offsets 0 to 15
    // and the one from 4865 on. A rule added to the table needs this sum and a row above changed
    // with it.
    EXPECT_EQ(rdParamRules().size(), 47u + 4u * 17u);
    // The block decides which upload has to come before a read and which download has to follow a
    // write.
    EXPECT_EQ(rdBlockOf(1285), RdBlock::Vendor);
    EXPECT_EQ(rdBlockOf(4096), RdBlock::User);
    // The motor orders.
    EXPECT_EQ(rdMotorAxisOrder(1), (std::vector<int>{259, 260, 267, 270, 261, 258, 266, 263, 264, 256, 257, 268,
                                                     265, 271, 4866, 269, 262}));
}

TEST(RdParamTable, RoundingHelpers)
{
    // The expected results are those of adding 0.5 and cutting the fraction towards zero. That is
    // ordinary rounding for positive values, but -0.7 becomes -0.2 and then 0, and -1.7 becomes
    // -1.2 and then -1. The tests with a reply of -5 further down depend on this.
    EXPECT_EQ(roundToInt(2.5), 3);
    EXPECT_EQ(roundToInt(2.49), 2);
    EXPECT_EQ(roundToInt(-0.7), 0);
    EXPECT_EQ(roundToInt(-1.7), -1);
    EXPECT_DOUBLE_EQ(roundToThousandth(333.3333), 333.333);
}

// ---------------------------------------------------------------- laser

TEST_F(RdPages, LaserOutputWritesItsOrderWithThePassword)
{
    CKRDLaserSettingDlg page(device.get(), nullptr);
    page.init();
    // Output starts disabled and a Readin enables it, so a page cannot send values before it has
    // shown the controller's own.
    EXPECT_FALSE(page.isEnabled(CKRDLaserSettingDlg::ID_OUTPUT));
    page.select(CKRDLaserSettingDlg::ID_LASER_TYPE, 2);
    page.typeText(CKRDLaserSettingDlg::ID_LIMIT_POWER, L"75.5");
    // Enabled by hand to test the output alone, without a Readin that would replace the values
    // just entered.
    page.enable(CKRDLaserSettingDlg::ID_OUTPUT, true);
    // Refused password: nothing reaches the controller.
    page.click(CKRDLaserSettingDlg::ID_OUTPUT);
    // The password is asked before the connection is opened, so a refusal leaves no trace on the
    // controller.
    EXPECT_EQ(rdcam::callCount("RD_Open"), 0);
    EXPECT_TRUE(page.isEnabled(CKRDLaserSettingDlg::ID_OUTPUT));
    acceptPassword();
    page.click(CKRDLaserSettingDlg::ID_OUTPUT);
    // The refused click added nothing to the log, so the list is exactly one run of the write
    // order.
    EXPECT_EQ(setNumbers(), rdLaserWriteOrder());
    EXPECT_EQ(setValue(1025), 2);
    EXPECT_EQ(setValue(1031), 75.5);
    // The one limit field goes out under two numbers, 1031 and 1032; only 1031 is read back into
    // it.
    EXPECT_EQ(setValue(1032), 75.5);
    // A constant: 1029 is sent as 1 whatever the minimum power field holds.
    EXPECT_EQ(setValue(1029), 1);
    // The vendor block is uploaded before any number is set and downloaded once at the end. The
    // user block takes no part in a laser output.
    EXPECT_EQ(blockCalls(), (std::vector<std::string>{"UploadVendorPara", "DownloadVendorPara"}));
    EXPECT_TRUE(sawBox("Output Success"));
    EXPECT_EQ(rdcam::virtualState().params.at(1025), 2);
    // Output stores nothing into the device.
    EXPECT_EQ(device->getLaserPara()->m_iLaserControl, 0);
}

TEST_F(RdPages, LaserReadinShowsTheBlockAndEnablesOutput)
{
    rdcam::setVirtualParameter(1029, 25);
    rdcam::setVirtualParameter(1025, 1);
    // 1027 and 1028 get opposite values, so the check of m_iEnableLaser below shows which of the
    // two the field ends up with.
    rdcam::setVirtualParameter(1027, 0);
    rdcam::setVirtualParameter(1028, 1);
    rdcam::setVirtualParameter(1033, 20);
    CKRDLaserSettingDlg page(device.get(), nullptr);
    page.init();
    // One scripted answer, used up by the first Readin: that click stops at its question, before
    // the connection is opened and before Output is enabled. The second click goes through.
    answers.questions = {IDCANCEL};
    page.click(CKRDLaserSettingDlg::ID_READIN);
    EXPECT_FALSE(page.isEnabled(CKRDLaserSettingDlg::ID_OUTPUT));
    EXPECT_EQ(rdcam::callCount("RD_Open"), 0);
    page.click(CKRDLaserSettingDlg::ID_READIN);
    EXPECT_FLOAT_EQ(page.m_fMinPower, 25.0f);
    EXPECT_EQ(page.m_iLaserType, 1);
    EXPECT_EQ(page.m_iEnableLaser, 1);  // from 1028
    EXPECT_DOUBLE_EQ(page.m_dFrequency, 20.0);
    // The type that was read, 1, drives the enabled fields just as a selection by hand does.
    EXPECT_FALSE(page.isEnabled(CKRDLaserSettingDlg::ID_SIGNAL_LEVEL));
    EXPECT_TRUE(page.isEnabled(CKRDLaserSettingDlg::ID_OUTPUT));
    // The laser page ends a good Readin silently, unlike the motion, motor and other pages, which
    // show this box.
    EXPECT_FALSE(sawBox("Read successfully"));
}

TEST_F(RdPages, LaserTypesSlopesAndFrequency)
{
    CKRDLaserSettingDlg page(device.get(), nullptr);
    page.init();
    // Which fields each type enables: type 0 the signal level, type 2 the two pre-ignition fields,
    // type 1 none of them.
    struct {
        int type;
        bool signal, pre;
    } types[] = {{0, true, false}, {1, false, false}, {2, false, true}};
    for (const auto& t : types) {
        page.select(CKRDLaserSettingDlg::ID_LASER_TYPE, t.type);
        EXPECT_EQ(page.isEnabled(CKRDLaserSettingDlg::ID_SIGNAL_LEVEL), t.signal) << t.type;
        EXPECT_EQ(page.isEnabled(CKRDLaserSettingDlg::ID_PRE_FREQUENCY), t.pre) << t.type;
        EXPECT_EQ(page.isEnabled(CKRDLaserSettingDlg::ID_PRE_PULSE), t.pre) << t.type;
    }
    page.typeText(CKRDLaserSettingDlg::ID_SLOPE_STEPS, L"8");
    // Typing alone is not enough here: leaving the edit is what the operator does before going on,
    // and it comes before the checks of the enabled slope edits.
    page.leave(CKRDLaserSettingDlg::ID_SLOPE_STEPS);
    page.typeText(CKRDLaserSettingDlg::ID_MIN_POWER, L"25");
    page.typeText(CKRDLaserSettingDlg::ID_MAX_POWER, L"100");
    page.click(CKRDLaserSettingDlg::ID_AUTO_CALC);
    // 8 steps need 7 slopes, spread evenly from the minimum to the maximum: (100 - 25) / 6 = 12.5
    // between neighbours.
    const float expected[] = {25, 37.5, 50, 62.5, 75, 87.5, 100};
    for (int i = 1; i <= 7; ++i) {
        // m_fSlopes counts from 1 while the edit ids count from 0, so slope i belongs to the edit
        // ID_SLOPE_FIRST + i - 1.
        EXPECT_FLOAT_EQ(page.m_fSlopes[i], expected[i - 1]) << i;
        EXPECT_TRUE(page.isEnabled(CKRDLaserSettingDlg::ID_SLOPE_FIRST + i - 1));
    }
    // The eighth edit stays disabled because 8 steps use only seven.
    EXPECT_FALSE(page.isEnabled(CKRDLaserSettingDlg::ID_SLOPE_FIRST + 7));
    // 0 or 1 step: nothing to set.
    for (const wchar_t* steps : {L"0", L"1"}) {
        page.typeText(CKRDLaserSettingDlg::ID_SLOPE_STEPS, steps);
        // With so few steps there is no interval to divide, so the slopes of the previous
        // calculation have to stay as they were.
        page.click(CKRDLaserSettingDlg::ID_AUTO_CALC);
        EXPECT_FLOAT_EQ(page.m_fSlopes[1], 25.0f);
        EXPECT_FLOAT_EQ(page.m_fSlopes[7], 100.0f);
    }
    // A minimum of 60 above a maximum of 50 is refused. The new maximum of 70 below clears that,
    // so the next refusal can only come from the slope.
    page.typeText(CKRDLaserSettingDlg::ID_MIN_POWER, L"60");
    page.typeText(CKRDLaserSettingDlg::ID_MAX_POWER, L"50");
    EXPECT_FALSE(page.validateAndApply());
    EXPECT_TRUE(sawBox("Maximal power should not be less than original power."));
    page.typeText(CKRDLaserSettingDlg::ID_MAX_POWER, L"70");
    page.typeText(CKRDLaserSettingDlg::ID_SLOPE_FIRST + 14, L"101");
    // The refusal over the two powers asked for no focus, so the request checked further down can
    // only come from the slope edit.
    EXPECT_EQ(page.takeFocusRequest(), 0);
    EXPECT_FALSE(page.validateAndApply());
    EXPECT_TRUE(sawBox("The value you input must be between 0 and 100."));
    // The refused slope edit (the 15th, disabled or not) takes the focus.
    EXPECT_EQ(page.takeFocusRequest(), CKRDLaserSettingDlg::ID_SLOPE_FIRST + 14);
    // takeFocusRequest hands a request over once and clears it, while focusRequest only looks at
    // it.
    EXPECT_EQ(page.focusRequest(), 0);
    // The slope has to be back in range first, or validateAndApply would go on refusing and the
    // frequency would not be stored.
    page.typeText(CKRDLaserSettingDlg::ID_SLOPE_FIRST + 14, L"0");
    page.typeText(CKRDLaserSettingDlg::ID_FREQUENCY, L"20.5");
    ASSERT_TRUE(page.validateAndApply());
    page.saveToDevice();
    // The page works in kHz and the record in Hz: 20.5 * 1000 = 20500, and back again 5000 / 1000
    // = 5.0.
    EXPECT_EQ(device->getLaserPara()->m_iLaserFrequency, 20500);
    device->getLaserPara()->m_iLaserFrequency = 5000;
    page.loadFromDevice();
    EXPECT_DOUBLE_EQ(page.m_dFrequency, 5.0);
}

// The laser record read back by a device as a start reads it: each value in
// the RD page's own range (a pre-ignition frequency of 5000 Hz, a laser
// frequency of 0), the page opened with the fields the stored laser type
// enables, and an OK that changed nothing writing the file back byte for
// byte (the frequency shown in kHz, the delays in whole ms).
TEST_F(RdPages, LaserRecordValuesSurviveTheFileAndAnUntouchedOk)
{
    // The on delays are picked for what whole milliseconds lose: 1500 us would show as 1 ms and
    // -999 us as 0, so writing back the shown number would change the record. 5001 and 1234567 Hz
    // need all three decimals of the kHz text. The three types are all present, for the enabled
    // fields.
    const struct {
        int frequency;  // Hz
        float preFrequency;
        int onDelay;    // us
        int type;
        const char* shownFrequency;
    } cases[] = {
        {0, 5000.0f, 0, 2, "0"},
        {5001, 10000000.0f, 1500, 2, "5.001"},
        {1234567, 0.0f, -999, 1, "1234.567"},
        {10000000, 1.0f, 100000000, 0, "10000"},
    };
    // The id names the folder the device is saved in, here ini/Device/0, where the file is looked
    // up below.
    device->setId(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frequency);
        CKLaserPara& p = *device->getLaserPara();
        p.m_iLaserFrequency = c.frequency;
        p.m_fPreEnergy = c.preFrequency;
        p.m_iLaserOnDelay = c.onDelay;
        p.m_iLaserControl = c.type;
        ASSERT_TRUE(device->save(0));
        const auto file = homeFolder() / "ini/Device/0/LaserPara.ini";
        const std::vector<uint8_t> before = fileBytes(file);
        // Guards the byte comparison further down: two empty files would compare equal and prove
        // nothing.
        ASSERT_FALSE(before.empty());
        // A new device rather than the fixture's, so its values can only have come from the file.
        CKDevice read;
        read.load(0);
        ASSERT_FALSE(read.isDamaged());
        EXPECT_EQ(read.getLaserPara()->m_iLaserFrequency, c.frequency);
        EXPECT_EQ(read.getLaserPara()->m_fPreEnergy, c.preFrequency);
        CKRDLaserSettingDlg page(&read, nullptr);
        page.init();
        EXPECT_EQ(page.getText(CKRDLaserSettingDlg::ID_FREQUENCY).ToUtf8(), c.shownFrequency);
        EXPECT_EQ(page.getText(CKRDLaserSettingDlg::ID_PRE_FREQUENCY).ToUtf8(),
                  std::to_string(static_cast<long>(c.preFrequency)));
        EXPECT_EQ(page.getSel(CKRDLaserSettingDlg::ID_LASER_TYPE), c.type);
        EXPECT_EQ(page.isEnabled(CKRDLaserSettingDlg::ID_PRE_FREQUENCY), c.type == 2);
        EXPECT_EQ(page.isEnabled(CKRDLaserSettingDlg::ID_PRE_PULSE), c.type == 2);
        EXPECT_EQ(page.isEnabled(CKRDLaserSettingDlg::ID_SIGNAL_LEVEL), c.type == 0);
        ASSERT_TRUE(page.validateAndApply());
        page.saveToDevice();
        ASSERT_TRUE(read.save(0));
        // Nothing was typed, so even the 1500 us that the page can show only in whole milliseconds
        // must come back in full.
        EXPECT_EQ(fileBytes(file), before);
        // What the operator types is taken: 5.001 kHz is 5001 Hz, 2 ms
        // 2000 us; typing back what was shown keeps the record's value.
        page.typeText(CKRDLaserSettingDlg::ID_FREQUENCY, L"5.001");
        page.typeText(CKRDLaserSettingDlg::ID_ON_DELAY, L"2");
        ASSERT_TRUE(page.validateAndApply());
        page.saveToDevice();
        EXPECT_EQ(read.getLaserPara()->m_iLaserFrequency, 5001);
        EXPECT_EQ(read.getLaserPara()->m_iLaserOnDelay, 2000);
        // The record holds 2000 us by now, so the typed number counts as an edit and is stored in
        // whole milliseconds: 1500 / 1000 types "1" and stores 1000, and -999 / 1000 types "0" and
        // stores 0.
        page.typeText(CKRDLaserSettingDlg::ID_ON_DELAY, CString::FromUtf8(std::to_string(c.onDelay / 1000)));
        ASSERT_TRUE(page.validateAndApply());
        page.saveToDevice();
        EXPECT_EQ(read.getLaserPara()->m_iLaserOnDelay, c.onDelay / 1000 * 1000);
    }
}

TEST_F(RdPages, PowerTableIndexLimitsAndSafeDelete)
{
    device->setId(0);
    ASSERT_TRUE(device->save(0));
    CKLaserPara& para = *device->getLaserPara();
    para.m_EnergyTables.clear();
    for (const wchar_t* name : {L"a", L"b", L"c"}) {
        CKEnergyTable t;
        t.name = name;
        para.m_EnergyTables.push_back(t);
    }
    *device->getCurrentEnergyTableIndex() = 5;
    CKRDLaserSettingDlg page(device.get(), nullptr);
    page.init();
    // The stored index 5 lies past the three tables, so opening the page moves it to the last one,
    // 2, both in the list and in the device.
    EXPECT_EQ(page.getSel(CKRDLaserSettingDlg::ID_POWER_TABLE), 2);
    EXPECT_EQ(*device->getCurrentEnergyTableIndex(), 2);
    // Only a plain name in the device's own folder is deleted.
    const std::filesystem::path folder = homeFolder() / "ini" / "Device" / "0" / "EnergyTable";
    std::filesystem::create_directories(folder);
    std::ofstream(homeFolder() / "ini" / "Device" / "victim.txt") << "x";
    // Both kinds of separator are tried, since either of them can lead out of the folder.
    EXPECT_FALSE(deleteEnergyTableFileOf(*device, L"..\\victim"));
    EXPECT_FALSE(deleteEnergyTableFileOf(*device, L"../victim"));
    EXPECT_TRUE(std::filesystem::exists(homeFolder() / "ini" / "Device" / "victim.txt"));
    // Dots inside a plain name are no way out: its file goes.
    std::ofstream(folder / "v1..2.txt") << "x";
    EXPECT_TRUE(deleteEnergyTableFileOf(*device, L"v1..2"));
    EXPECT_FALSE(std::filesystem::exists(folder / "v1..2.txt"));
    // The ARM page's Delete keeps to the same rule: a table whose name came
    // from a file name holding a separator deletes nothing outside.
    {
        CKEnergyTable outside;
        outside.name = L"..\\victim";
        // Put in front so that it is entry 0 for the selection below; the real tables a, b and c
        // move back by one until it is deleted.
        para.m_EnergyTables.insert(para.m_EnergyTables.begin(), outside);
        CKLaserParaDlg arm(device.get(), nullptr);
        arm.init();
        arm.select(CKLaserParaDlg::ID_POWER_TABLE, 0);
        arm.click(CKLaserParaDlg::ID_DELETE);
        // The entry itself leaves the list, which is back to a, b and c. Only the deletion of a
        // file is held back.
        EXPECT_EQ(para.m_EnergyTables.size(), 3u);
        EXPECT_TRUE(std::filesystem::exists(homeFolder() / "ini" / "Device" / "victim.txt"))
            << "the ARM page deleted a file outside the device's tables";
    }
    // The RD page still has its third entry selected, and with the extra table gone that is "c"
    // again, so Delete must remove c.txt.
    std::ofstream(folder / "c.txt") << "x";
    page.click(CKRDLaserSettingDlg::ID_DELETE);
    EXPECT_FALSE(std::filesystem::exists(folder / "c.txt"));
    // Leaves a single table, to reach the case of deleting the last one.
    para.m_EnergyTables.erase(para.m_EnergyTables.begin(), para.m_EnergyTables.begin() + 1);
    // The tables were changed behind the page's back, so its list has to be filled again before
    // anything is selected in it.
    page.fillPowerTables();
    page.select(CKRDLaserSettingDlg::ID_POWER_TABLE, 0);
    page.click(CKRDLaserSettingDlg::ID_DELETE);
    EXPECT_EQ(page.getItemCount(CKRDLaserSettingDlg::ID_POWER_TABLE), 0);
    // -1 stands for no table at all; an index of 0 would point into an empty list.
    EXPECT_EQ(*device->getCurrentEnergyTableIndex(), -1);
}

// Add and Modify under the power-table list work alike on the ARM and the RD
// laser page: Modify opens the power-table dialog on the selected table,
// Add on a new one; OK changes the tables and the list shows them again,
// Cancel changes nothing.
TEST_F(RdPages, PowerTableAddAndModifyOnBothLaserPages)
{
    using Make = std::function<std::unique_ptr<platform::CDialogModel>()>;
    // Each entry makes its page only when called, inside the loop, after the tables have been set
    // back to a and b.
    const std::pair<const char*, Make> pages[] = {
        {"ARM", [this] { return std::unique_ptr<platform::CDialogModel>(new CKLaserParaDlg(device.get(), nullptr)); }},
        {"RD",
         [this] { return std::unique_ptr<platform::CDialogModel>(new CKRDLaserSettingDlg(device.get(), nullptr)); }},
    };
    CKLaserPara& para = *device->getLaserPara();
    for (const auto& [label, make] : pages) {
        SCOPED_TRACE(label);
        para.m_EnergyTables.clear();
        for (const wchar_t* name : {L"a", L"b"}) {
            CKEnergyTable t;
            t.name = name;
            para.m_EnergyTables.push_back(t);
        }
        *device->getCurrentEnergyTableIndex() = 0;
        std::unique_ptr<platform::CDialogModel> page = make();
        page->init();
        platform::DialogScript script;
        // Filled from inside the dialog callbacks, so it shows the order in which the dialogs
        // really opened.
        std::vector<std::string> opened; // the name each power-table dialog started from
        // Queues the answer to one modal dialog. It has to be called before the click that opens
        // the dialog, because that click returns only after the dialog has been answered.
        auto answer = [&script, &opened](const wchar_t* name, int button) {
            script.answer(platform::DialogKind::Modal, [&opened, name, button](platform::DialogRequest& r) {
                // Any other dialog gets a default answer and leaves no entry in `opened`, so the
                // comparison below fails instead of the cast crashing the test.
                auto* table = dynamic_cast<CKEnergyTableDlg*>(r.model);
                platform::DialogAnswer answer;
                if (table == nullptr)
                    return answer;
                opened.push_back(table->m_sStartName.ToUtf8());
                if (button == IDOK) {
                    // The name is entered only for OK. The cancelled round types nothing, so its
                    // "x" serves just to fill the argument.
                    table->typeText(CKEnergyTableDlg::ID_NAME, CString(name));
                    table->click(IDOK);
                }
                answer.result = button;
                return answer;
            });
        };
        // Reads the names from the control, while `tables` reads them from the device's record;
        // comparing the two shows whether the page refreshed its list.
        auto listed = [&page] {
            std::vector<std::string> out;
            for (int i = 0; i < page->getItemCount(CKLaserParaDlg::ID_POWER_TABLE); ++i)
                out.push_back(page->getItem(CKLaserParaDlg::ID_POWER_TABLE, i).ToUtf8());
            return out;
        };
        auto tables = [&para] {
            std::vector<std::string> out;
            for (const CKEnergyTable& t : para.m_EnergyTables)
                out.push_back(t.name.ToUtf8());
            return out;
        };
        // The ARM page's ids are used for both pages, so the test also requires the two to share
        // the ids of the list, Add and Modify.
        page->select(CKLaserParaDlg::ID_POWER_TABLE, 1);
        answer(L"b2", IDOK);
        page->click(CKLaserParaDlg::ID_MODIFY);
        answer(L"x", IDCANCEL);
        page->click(CKLaserParaDlg::ID_ADD);
        answer(L"c", IDOK);
        page->click(CKLaserParaDlg::ID_ADD);
        // Modify starts from the selected table's name, "b"; both Adds start from an empty name,
        // the cancelled one included.
        EXPECT_EQ(opened, (std::vector<std::string>{"b", "", ""}));
        EXPECT_EQ(script.unexpected(), 0u);
        const std::vector<std::string> now = tables();
        EXPECT_EQ(now.size(), 3u);
        // Looked up by name because the order of the tables is not fixed here; that the list
        // follows the same order is checked below.
        for (const char* name : {"a", "b2", "c"})
            EXPECT_NE(std::find(now.begin(), now.end(), name), now.end()) << name;
        EXPECT_EQ(listed(), now) << "the list shows the tables again";
    }
}

// ---------------------------------------------------------------- motion

TEST_F(RdPages, MotionPresetsReadClampsAndWriteOrder)
{
    // Stored per second and shown per minute: 333.333 * 60 = 19999.98, which the page rounds to
    // 20000.
    device->getRDMotionPara()->m_dNoloadSpeeds = 333.333;
    CKRDMotionParaDlg page(device.get());
    page.init();
    EXPECT_EQ(page.m_iIdleSpeed, 20000);
    page.click(CKRDMotionParaDlg::ID_SMALL_CIRCLE);
    // Remembered after the click, because the Speed cutting preset has to leave this box as the
    // operator set it, while Slow cutting switches it on.
    const int circle = page.getCheck(CKRDMotionParaDlg::ID_SMALL_CIRCLE);
    // A value that neither preset uses, so the 0 and the 150 below can only come from the presets.
    page.typeText(CKRDMotionParaDlg::ID_IDLE_DELAY, L"77");
    page.select(CKRDMotionParaDlg::ID_KEY_SETTING, 2);  // Speed cutting
    EXPECT_EQ(page.getCheck(CKRDMotionParaDlg::ID_SMALL_CIRCLE), circle);
    EXPECT_EQ(page.m_iIdleDelay, 0);
    EXPECT_EQ(page.m_iIdleSpeed, 20000);
    page.select(CKRDMotionParaDlg::ID_KEY_SETTING, 0);  // Slow cutting
    EXPECT_EQ(page.m_iIdleDelay, 150);
    EXPECT_EQ(page.m_iSmallCircle, 1);
    // Readin: an idle speed of 1000 mm/s shows 50000 (clamped from 60000).
    rdcam::setVirtualParameter(4096, 1000);
    page.click(CKRDMotionParaDlg::ID_READIN);
    // 1000 * 60 = 60000 is above the field's upper limit and is held to 50000.
    EXPECT_EQ(page.m_iIdleSpeed, 50000);
    EXPECT_TRUE(sawBox("Read successfully"));
    // Output: the write order, then the device's record.
    calls.clear();
    page.typeText(CKRDMotionParaDlg::ID_HOME_SPEED, L"5000");
    page.typeText(CKRDMotionParaDlg::ID_IDLE_SPEED, L"20000");
    acceptPassword();
    page.click(CKRDMotionParaDlg::ID_OUTPUT);
    EXPECT_EQ(setNumbers(), rdMotionWriteOrder());
    // The two speeds are both divided by 60 but sent differently: the home speed in full, the idle
    // speed cut to three decimals as 333.333.
    EXPECT_NEAR(setValue(4864), 5000.0 / 60.0, 1e-9);
    EXPECT_DOUBLE_EQ(setValue(4096), 333.333);
    // Both blocks are uploaded before the writes, but only the user block goes back to the
    // controller.
    EXPECT_EQ(blockCalls(), (std::vector<std::string>{"UploadUserPara", "UploadVendorPara", "DownloadUserPara"}));
    // After a good output the page also stores its values in the device, here the unrounded
    // quotient and not the 333.333 that was sent.
    EXPECT_NEAR(device->getRDMotionPara()->m_dNoloadSpeeds, 20000.0 / 60.0, 1e-9);
}

TEST_F(RdPages, MotionStartSpeedAboveTheAxisRefusesBeforeThePassword)
{
    struct Case {
        unsigned maxX, maxY;
        const wchar_t *hor, *ver;
        const char* box;
        int focus;
    };
    // The horizontal check comes first; each sends the focus to its edit.
    const Case cases[] = {
        {900, 900, L"1000", L"1000", "Horizonta Start Speed should be lower than Max. Start Speed",
         CKRDMotionParaDlg::ID_HOR_START},
        {900, 900, L"900", L"901", "Vertical Start Speed should be lower than Max. Start Speed",
         CKRDMotionParaDlg::ID_VER_START},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        // The limit comes from the axis's motor record, not from the motion page: X limits the
        // horizontal speed and Y the vertical one.
        dynamic_cast<CKRdMotorSetting*>(device->getMotor(CKDevice::AXIS_X))->m_uiRunJumpSpeed = c.maxX;
        dynamic_cast<CKRdMotorSetting*>(device->getMotor(CKDevice::AXIS_Y))->m_uiRunJumpSpeed = c.maxY;
        answers.boxes.clear();
        CKRDMotionParaDlg page(device.get());
        page.init();
        page.typeText(CKRDMotionParaDlg::ID_HOR_START, c.hor);
        page.typeText(CKRDMotionParaDlg::ID_VER_START, c.ver);
        acceptPassword();
        // Enabled by hand, since no Readin comes before it.
        page.enable(CKRDMotionParaDlg::ID_OUTPUT, true);
        page.click(CKRDMotionParaDlg::ID_OUTPUT);
        EXPECT_TRUE(sawBox(c.box));
        EXPECT_EQ(page.takeFocusRequest(), c.focus);
        // The password would be accepted, so a count of 0 shows that the speeds are checked before
        // the question is asked.
        EXPECT_EQ(answers.passwordDialogs, 0);
        EXPECT_EQ(rdcam::callCount("RD_Open"), 0);
    }
}

// ----------------------------------------------------------------- motor

TEST_F(RdPages, MotorAxesCalculatorAndOrders)
{
    auto* x = dynamic_cast<CKRdMotorSetting*>(device->getMotor(CKDevice::AXIS_X));
    auto* u = dynamic_cast<CKRdMotorSetting*>(device->getMotor(CKDevice::AXIS_U));
    ASSERT_NE(x, nullptr);
    ASSERT_NE(u, nullptr);
    // Set before the page is made; the page's copy is cleared later, to show that storing leaves
    // the device's value alone.
    x->m_bPWMEdge = 1;
    CKRDMotorSettingDlg page(device.get());
    page.init();
    // The switch is refused while the shown axis's speeds are out of order.
    page.typeText(CKRDMotorSettingDlg::ID_KEY_START, L"1000");
    page.typeText(CKRDMotorSettingDlg::ID_MAX_START, L"900");
    page.click(CKRDMotorSettingDlg::ID_AXIS_Y);
    EXPECT_TRUE(sawBox("Key Start Speed should be lower than Max. Start Speed!"));
    // A refused switch has to leave everything on the old axis: the current axis, its radio button
    // and the text that was typed.
    EXPECT_EQ(page.m_iAxis, 0);
    EXPECT_EQ(page.getCheck(CKRDMotorSettingDlg::ID_AXIS_X), 1);
    EXPECT_EQ(page.getText(CKRDMotorSettingDlg::ID_KEY_START).ToUtf8(), "1000");
    page.typeText(CKRDMotorSettingDlg::ID_KEY_START, L"800");
    page.typeText(CKRDMotorSettingDlg::ID_RANGE, L"600.9");
    page.typeText(CKRDMotorSettingDlg::ID_CYCLE_LENGTH, L"72");
    // Leaving the X axis takes its edits into the page's own record for X. The device does not
    // have them yet; saveToDevice brings them over.
    page.click(CKRDMotorSettingDlg::ID_AXIS_U);
    EXPECT_EQ(page.m_iAxis, 3);
    // The work area is a whole number, and 600.9 is cut to 600, not rounded up.
    EXPECT_EQ(page.pageAxis(0).m_uiWorkArea, 600u);
    // Applying stores the shown axis and all four records; the device keeps
    // its own PWM edge.
    page.pageAxis(0).m_bPWMEdge = 0;
    page.saveToDevice();
    EXPECT_EQ(x->m_uiWorkArea, 600u);
    EXPECT_EQ(x->m_uiKeyJumpSpeed, 800u);
    EXPECT_EQ(x->m_bPWMEdge, 1);
    // Output: per axis the write order, then both downloads.
    acceptPassword();
    page.click(CKRDMotorSettingDlg::ID_OUTPUT);
    // All four axes go out whichever one is shown, 4 * 17 = 68 numbers, with each axis finished
    // before the next begins.
    std::vector<int> order;
    for (int a = 0; a < 4; ++a)
        for (int n : rdMotorAxisOrder(a))
            order.push_back(n);
    EXPECT_EQ(setNumbers(), order);
    // 72 * 1000 / 6400 = 11.25, the length typed for X combined with 6400 pulses.
    EXPECT_DOUBLE_EQ(setValue(3), 11.25);
    // The motor numbers touch both blocks, so both are uploaded before the first write and both
    // are downloaded after the last.
    EXPECT_EQ(blockCalls(), (std::vector<std::string>{"UploadVendorPara", "UploadUserPara", "DownloadVendorPara",
                                                      "DownloadUserPara"}));
    // Reading back with the same pulses shows 72.
    rdcam::setVirtualParameter(256 + 3, 11.25);
    page.click(CKRDMotorSettingDlg::ID_READIN);
    EXPECT_DOUBLE_EQ(page.pageAxis(1).m_dRl, 72.0);
    EXPECT_TRUE(sawBox("Read successfully"));
}

TEST_F(RdPages, MotorCalculatorScalesTheCycleLength)
{
    // The calculator: 100 drawn, 99 measured gives 0.99.
    answers.nested = [](platform::CDialogModel& m) {
        // Runs while the calculator is open inside the click on ID_CALCULATOR, so it has to be
        // installed before that click.
        m.typeText(CKToolCalculateDlg::ID_FIRST, L"100");
        m.typeText(CKToolCalculateDlg::ID_SECOND, L"99");
        m.click(IDOK);
    };
    CKRDMotorSettingDlg page(device.get());
    page.init();
    page.typeText(CKRDMotorSettingDlg::ID_CYCLE_LENGTH, L"72");
    page.click(CKRDMotorSettingDlg::ID_CALCULATOR);
    // 72 * 99 / 100 = 71.28: the calculator's ratio multiplies the length already in the field.
    EXPECT_NEAR(page.m_dCycleLength, 71.28, 1e-4);
}

// ----------------------------------------------------------------- other

TEST_F(RdPages, OtherEnableRulesFeedDelaysAndReturnPosition)
{
    CKRDOtherdlg page(nullptr, device.get());
    page.init();
    EXPECT_FALSE(page.isEnabled(CKRDOtherdlg::ID_OUTPUT));
    page.click(CKRDOtherdlg::ID_ENABLE_FEED);
    for (int id : {CKRDOtherdlg::ID_DELAY_BEFORE, CKRDOtherdlg::ID_DELAY_AFTER, CKRDOtherdlg::ID_TIMES,
                   CKRDOtherdlg::ID_FEED_LENGTH, CKRDOtherdlg::ID_FEED_ADJUST})
        EXPECT_TRUE(page.isEnabled(id)) << id;
    // Multi-block takes away the feed length only; the adjustment stays usable.
    page.click(CKRDOtherdlg::ID_MULTI_BLOCK);
    EXPECT_FALSE(page.isEnabled(CKRDOtherdlg::ID_FEED_LENGTH));
    EXPECT_TRUE(page.isEnabled(CKRDOtherdlg::ID_FEED_ADJUST));
    // Clip Setting needs Smart Bi-Head and Auto clip.
    EXPECT_EQ(page.getCheck(CKRDOtherdlg::ID_AUTO_CLIP), 1);
    EXPECT_FALSE(page.isEnabled(CKRDOtherdlg::ID_CLIP_SETTING));
    // Smart Bi-Head does two things here: with Auto clip already on it opens Clip Setting, and it
    // gives back the feed length that multi-block had disabled.
    page.click(CKRDOtherdlg::ID_BI_HEAD);
    EXPECT_TRUE(page.isEnabled(CKRDOtherdlg::ID_CLIP_SETTING));
    EXPECT_TRUE(page.isEnabled(CKRDOtherdlg::ID_FEED_LENGTH));
    // Auto layout replaces Auto clip (the clip mode becomes 0), so Clip Setting closes although
    // Smart Bi-Head is still on.
    page.click(CKRDOtherdlg::ID_AUTO_LAYOUT);
    EXPECT_EQ(page.m_iClipMode, 0);
    EXPECT_FALSE(page.isEnabled(CKRDOtherdlg::ID_CLIP_SETTING));
    page.click(CKRDOtherdlg::ID_AUTO_CLIP);
    EXPECT_TRUE(page.isEnabled(CKRDOtherdlg::ID_CLIP_SETTING));
    page.click(CKRDOtherdlg::ID_BI_HEAD);
    EXPECT_FALSE(page.isEnabled(CKRDOtherdlg::ID_CLIP_SETTING));
    // The start position radios in the page's order.
    page.click(CKRDOtherdlg::ID_START_CENTRE);
    EXPECT_EQ(page.m_iStartPosition, 4);
    page.click(CKRDOtherdlg::ID_START_TR);
    EXPECT_EQ(page.m_iStartPosition, 1);
    // Enter and Escape do nothing.
    page.click(IDOK);
    page.click(IDCANCEL);
    // The page lives inside a tab, where closing on Enter or Escape would leave an empty place.
    EXPECT_EQ(page.getResult(), platform::CDialogModel::RESULT_OPEN);
    page.typeText(CKRDOtherdlg::ID_DELAY_BEFORE, L"1500");
    acceptPassword();
    page.enable(CKRDOtherdlg::ID_OUTPUT, true);
    page.click(CKRDOtherdlg::ID_OUTPUT);
    EXPECT_DOUBLE_EQ(setValue(4608), 1.5);
    // 1286, 4610 and 4611 are sent as a constant 0 and are not read back, so they are absent from
    // the Readin order in the next test.
    EXPECT_EQ(setNumbers(), (std::vector<int>{1283, 1286, 5379, 5380, 4608, 4609, 4610, 4611, 5377}));
    // The controller got 1.5, but the device keeps the delay in the page's own unit, 1500.
    EXPECT_DOUBLE_EQ(device->getRDOthersSetting()->m_dBerforDelayTime, 1500);
    // Changed away from 1500, so that the value found after the Readin must have come from the
    // controller: 1.5 * 1000.
    page.typeText(CKRDOtherdlg::ID_DELAY_BEFORE, L"0");
    rdcam::setVirtualParameter(5377, 2);
    page.click(CKRDOtherdlg::ID_READIN);
    EXPECT_DOUBLE_EQ(page.m_dDelayBefore, 1500);
    EXPECT_EQ(page.getSel(CKRDOtherdlg::ID_RETURN_POSITION), 2);
    EXPECT_EQ(page.getItem(CKRDOtherdlg::ID_RETURN_POSITION, 2).ToUtf8(), "No return");
}

TEST_F(RdPages, OtherReadinReadsEachBlockOnceItIsUploaded)
{
    CKRDOtherdlg page(nullptr, device.get());
    page.init();
    rdcam::setVirtualParameter(1283, 1200);
    rdcam::setVirtualParameter(5379, 0.35);
    rdcam::setVirtualParameter(5380, -1.25);
    calls.clear();
    page.click(CKRDOtherdlg::ID_READIN);
    EXPECT_TRUE(sawBox("Read successfully"));
    // The uploads and the numbers read, in order: the reverse distances
    // belong to the user block and follow its upload.
    std::vector<std::string> seen;
    for (const std::string& c : calls) {
        // Cuts "rd RD_" from the front and whatever follows the next space, so only the name of
        // the upload is left.
        if (c.rfind("rd RD_Upload", 0) == 0)
            seen.push_back(c.substr(6, c.find(' ', 6) == std::string::npos ? std::string::npos : c.find(' ', 6) - 6));
        else if (c.rfind("rd RD_GetMachinePara ", 0) == 0)
            seen.push_back(std::to_string(std::stoi(c.substr(21))));
    }
    // Numbers are read only after their own block's upload: 1283 after the vendor block, the rest
    // after the user block.
    EXPECT_EQ(seen, (std::vector<std::string>{"UploadVendorPara", "1283", "UploadUserPara", "5379", "5380", "5377",
                                              "4609", "4608"}));
    EXPECT_EQ(page.m_iBrokenDelay, 1200);
    EXPECT_DOUBLE_EQ(page.m_dReverseX, 0.35);
    EXPECT_DOUBLE_EQ(page.m_dReverseY, -1.25);
    // Only the first five characters are compared, so further decimals in the text do not matter.
    EXPECT_EQ(page.getText(CKRDOtherdlg::ID_REVERSE_Y).ToUtf8().substr(0, 5), "-1.25");
}

// --------------------------------------------------- failures and faults

TEST_F(RdPages, FailuresCloseTheConnectionAndSendNothingFurther)
{
    CKRDLaserSettingDlg laser(device.get(), nullptr);
    laser.init();
    laser.enable(CKRDLaserSettingDlg::ID_OUTPUT, true);
    acceptPassword();
    // Fails the last step of the output: the numbers have been set by then, but without the
    // download the page must report an error, and it still has to close the connection.
    rdcam::failNextCall("RD_DownloadVendorPara");
    laser.click(CKRDLaserSettingDlg::ID_OUTPUT);
    EXPECT_TRUE(sawBox("Error when sending data."));
    EXPECT_FALSE(sawBox("Output Success"));
    EXPECT_FALSE(rdcam::virtualState().open);
    // An upload failure before writing: nothing set.
    calls.clear();
    CKRDMotorSettingDlg motor(device.get());
    motor.init();
    rdcam::failNextCall("RD_UploadUserPara");
    // Taken before the click, to show that an output which fails leaves the device's record as it
    // was, although 777 was typed.
    const UINT before = dynamic_cast<CKRdMotorSetting*>(device->getMotor(CKDevice::AXIS_X))->m_uiWorkArea;
    motor.typeText(CKRDMotorSettingDlg::ID_RANGE, L"777");
    motor.click(CKRDMotorSettingDlg::ID_OUTPUT);
    EXPECT_TRUE(sawBox("Failed to load parameter."));
    EXPECT_TRUE(setNumbers().empty());
    EXPECT_EQ(dynamic_cast<CKRdMotorSetting*>(device->getMotor(CKDevice::AXIS_X))->m_uiWorkArea, before);
    EXPECT_FALSE(rdcam::virtualState().open);
    // No controller: 63517, naming the address tried (over the network
    // link) or the port (over USB).
    device->setIpAddress(0x0A000001u);
    motor.click(CKRDMotorSettingDlg::ID_READIN);
    EXPECT_TRUE(sawBox("Can not connect to the server! (10.0.0.1)"));
    // Connection type 0 is USB and 1 the network. The box then names the port instead, by its
    // position in the port list: 0 is "Auto" and 1 is "COM3".
    device->getNetSetting()->m_iConnectType = 0;
    for (const auto& [port, named] : {std::pair{0, "Auto"}, std::pair{1, "COM3"}}) {
        device->getNetSetting()->m_iPort = port;
        motor.click(CKRDMotorSettingDlg::ID_READIN);
        EXPECT_TRUE(sawBox(std::string("Can not connect to the server! (USB, ") + named + ")"));
    }
}

TEST_F(RdPages, AnUnansweredParameterKeepsItsField)
{
    rdcam::planFailure("RD_GetMachinePara", 1, 1);  // 1025, the laser type
    rdcam::setVirtualParameter(1029, 30);
    CKRDLaserSettingDlg page(device.get(), nullptr);
    page.init();
    // Differs from the type a fresh page shows, so keeping 2 cannot be mistaken for a field that
    // was reset.
    page.select(CKRDLaserSettingDlg::ID_LASER_TYPE, 2);
    page.click(CKRDLaserSettingDlg::ID_READIN);
    EXPECT_EQ(page.m_iLaserType, 2);
    // One missing answer does not end the Readin: the other numbers still reach their fields.
    EXPECT_FLOAT_EQ(page.m_fMinPower, 30.0f);
}

// A controller may answer anything: a reply that is not a number, or one
// that the field's type cannot hold once converted (1e308 mm/s as an int of
// mm/min, a negative count), is refused as an unanswered one, before it is
// converted; a plain double field takes any finite reply.
TEST_F(RdPages, RepliesNoFieldCanHoldKeepTheirFields)
{
    // The conversion works on doubles and does not check the range; rdFitsIn does that before a
    // field is assigned. For 4096 the factor 60 alone carries 1e308 past the largest double.
    EXPECT_EQ(rdReadValue(*rdParamRule(1025), 1e308), 1e308);  // Int, kept a double
    EXPECT_TRUE(std::isinf(rdReadValue(*rdParamRule(4096), 1e308)));  // PerMinute
    EXPECT_EQ(rdReadValue(*rdParamRule(1039), -1e308), 1.0);  // Level: high
    struct Fits {
        double v;
        bool asInt, asUnsigned, asFloat;
    };
    // What counts is the value after its fraction is cut: 2147483647.9 becomes the largest int and
    // fits, 2147483648.0 does not. In the same way -0.9 becomes 0 and fits an unsigned while -1.0
    // does not. In C++ converting a double outside the target's range is undefined, hence the
    // check first. 1e39 is beyond the largest float, about 3.4e38.
    const Fits fits[] = {{2147483647.9, true, true, true}, {2147483648.0, false, true, true},
                         {-2147483648.9, true, false, true}, {-2147483649.0, false, false, true},
                         {-0.9, true, true, true},            {-1.0, true, false, true},
                         {4294967295.5, false, true, true},   {4294967296.0, false, false, true},
                         {1e39, false, false, false},         {NAN, false, false, false},
                         {INFINITY, false, false, false}};
    for (const Fits& f : fits) {
        EXPECT_EQ(rdFitsIn<int>(f.v), f.asInt) << f.v;
        EXPECT_EQ(rdFitsIn<unsigned>(f.v), f.asUnsigned) << f.v;
        EXPECT_EQ(rdFitsIn<float>(f.v), f.asFloat) << f.v;
    }

    // Of these replies only -5 fits an int, and none fits an unsigned, so each field below either
    // takes the -5 or keeps its value.
    for (const double reply : {1e308, -1e308, -5.0, HUGE_VAL, std::nan("")}) {
        SCOPED_TRACE(reply);
        // Each round starts with a fresh controller, so the replies planned for the round before
        // are gone.
        rdcam::resetVirtualController();
        // Answers the controller gives without keeping them (it never keeps
        // nan or inf).
        for (int n : {4096, 4098, 4104, 1025, 1033, 1035, 1283, 5377, 4097})
            rdcam::setParameterReply(n, reply);
        CKRDMotionParaDlg motion(device.get());
        motion.init();
        // Remembered before the Readin, as these are the values that a refused reply must leave in
        // place.
        const int idleSpeed = motion.m_iIdleSpeed, idleDelay = motion.m_iIdleDelay;
        const UINT cutFactor = motion.m_uCutAccFactor;
        motion.click(CKRDMotionParaDlg::ID_READIN);
        if (reply == -5.0) {
            // Held by an int: taken, then the page's own rules apply (the
            // idle speed, -299, is held to 100 .. 50000 on reading; the
            // delay's range check refuses it at OK).
            EXPECT_EQ(motion.m_iIdleSpeed, 100);
            EXPECT_EQ(motion.m_iIdleDelay, -5);
        } else {
            EXPECT_EQ(motion.m_iIdleSpeed, idleSpeed);
            EXPECT_EQ(motion.m_iIdleDelay, idleDelay);
        }
        // An unsigned field, so even -5 is refused.
        EXPECT_EQ(motion.m_uCutAccFactor, cutFactor);
        if (std::isfinite(reply)) {
            // 4097 feeds a plain double and has no narrower type to fit, so even 1e308 is taken.
            EXPECT_EQ(motion.m_dIdleAcc, reply);
        }

        CKRDLaserSettingDlg laser(device.get(), nullptr);
        laser.init();
        const double frequency = laser.m_dFrequency;
        const UINT preFrequency = laser.m_uPreFrequency;
        // Type 1 is selected so that a kept value can be told from a fresh page's type.
        laser.select(CKRDLaserSettingDlg::ID_LASER_TYPE, 1);
        laser.click(CKRDLaserSettingDlg::ID_READIN);
        // 1025 is rounded: -5 + 0.5 = -4.5, cut to -4. The return position below rounds in the
        // same way, while the broken delay is cut and stays -5.
        EXPECT_EQ(laser.m_iLaserType, reply == -5.0 ? -4 : 1);
        EXPECT_EQ(laser.m_uPreFrequency, preFrequency);
        // Takes -5 but not 1e308, although the field is a double: it has a narrower range than the
        // idle acceleration above.
        EXPECT_EQ(laser.m_dFrequency, reply == -5.0 ? -5.0 : frequency);

        CKRDOtherdlg other(nullptr, device.get());
        other.init();
        const int brokenDelay = other.m_iBrokenDelay, returnPosition = other.m_iReturnPosition;
        other.click(CKRDOtherdlg::ID_READIN);
        EXPECT_EQ(other.m_iBrokenDelay, reply == -5.0 ? -5 : brokenDelay);
        EXPECT_EQ(other.m_iReturnPosition, reply == -5.0 ? -4 : returnPosition);
    }
}

// ------------------------------------------------------------------ link

TEST_F(RdPages, LinkControlsPortAndTest)
{
    // A port number with no entry among the 254 of the list, so nothing is selected, and saving
    // stores that as -1.
    device->getNetSetting()->m_iPort = 5000;
    device->getNetSetting()->m_iConnectType = 1;
    CKRDNetSettingDlg page(device.get());
    page.init();
    EXPECT_EQ(page.getItemCount(CKRDNetSettingDlg::ID_COM), 254);
    EXPECT_EQ(page.getItem(CKRDNetSettingDlg::ID_COM, 1).ToUtf8(), "COM3");
    EXPECT_EQ(page.getSel(CKRDNetSettingDlg::ID_COM), -1);
    EXPECT_FALSE(page.isEnabled(CKRDNetSettingDlg::ID_COM));
    page.click(CKRDNetSettingDlg::ID_USB);
    EXPECT_TRUE(page.isEnabled(CKRDNetSettingDlg::ID_COM));
    EXPECT_FALSE(page.isEnabled(CKRDNetSettingDlg::ID_ADDRESS));
    page.click(CKRDNetSettingDlg::ID_IP);
    EXPECT_TRUE(page.isEnabled(CKRDNetSettingDlg::ID_ADDRESS));
    EXPECT_EQ(page.saveToDevice(), 1);
    EXPECT_EQ(device->getNetSetting()->m_iPort, -1);
    // 0xC0A8010A splits into C0 = 192, A8 = 168, 01 = 1 and 0A = 10, with the highest byte first.
    EXPECT_EQ(CKRDNetSettingDlg::formatIpAddress(0xC0A8010Au), CString(L"192.168.1.10"));
    page.click(CKRDNetSettingDlg::ID_TEST);
    // Guards calls.front() below, which must not be called on an empty vector.
    ASSERT_FALSE(calls.empty());
    // The connection type, the port and the address as the page last saved them: network, no port,
    // and the fixture's address.
    EXPECT_EQ(calls.front(), "rd RD_Open 1 -1 \"192.168.10.100\"");
    EXPECT_TRUE(sawBox("Connected successfully to execute interfix operation"));
    page.typeText(CKRDNetSettingDlg::ID_ADDRESS, L"10.0.0.1");
    page.click(CKRDNetSettingDlg::ID_TEST);
    EXPECT_TRUE(sawBox("Connections is failed,please check the communication setting is all right."));
    // The test button stores the typed address before it connects, so the address stays in the
    // device even when the connection fails.
    EXPECT_EQ(device->getIpAddress(), 0x0A000001u);
}

// -------------------------------------------------------------- firmware

TEST(RdFirmware, FormatDuration)
{
    // Parts that are zero are left out, except the milliseconds, which end each text that is not
    // negative. Only minutes put a colon after "Hour", so 3605000 gives "1 Hour5 s:0 ms" while
    // 3723004 gives "1 Hour:2 min:3 s:4 ms". A negative time gives an empty text.
    struct Case {
        long long ms;
        const char* text;
    } cases[] = {
        {0, "0 ms"},
        {5000, "5 s:0 ms"},
        {61000, "1 min:1 s:0 ms"},
        {3600000, "1 Hour0 ms"},
        {3605000, "1 Hour5 s:0 ms"},
        {3723004, "1 Hour:2 min:3 s:4 ms"},
        {-5000, ""},
        {-1, ""},
        // 611 hours: beyond the 32-bit product of seconds and 1000.
        {2200000LL * 1000, "611 Hour:6 min:40 s:0 ms"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CKRDFirmwaredlg::formatDuration(c.ms).ToUtf8(), c.text) << c.ms;
}

TEST_F(RdPages, FirmwareCountersCleanAndBusyUpdate)
{
    rdcam::editVirtualController([](rdcam::VirtualState& s) {
        // The controller counts in seconds and the page formats milliseconds. 2200000 s is 611
        // hours (2199600 s) and 400 s more, that is 6 min 40 s; in milliseconds it is more than a
        // 32-bit int holds.
        s.counters.open = 2200000;
        s.counters.preWork = 5000;
        s.counters.workNum = 12;
        s.counters.xLength = 1234.7;
    });
    CKRDFirmwaredlg page(device.get());
    page.init();
    page.click(CKRDFirmwaredlg::ID_READIN);
    EXPECT_EQ(page.getText(CKRDFirmwaredlg::ID_TOTAL_ON).ToUtf8(), "611 Hour:6 min:40 s:0 ms");
    EXPECT_EQ(page.getText(CKRDFirmwaredlg::ID_PREVIOUS_WORK).ToUtf8(), "5 s:0 ms");
    EXPECT_EQ(page.m_iWorkTimes, 12);
    // Travels are cut to whole metres, so 1234.7 shows 1234 and -7.5 below shows -7.
    EXPECT_EQ(page.getText(CKRDFirmwaredlg::ID_X_TRAVEL).ToUtf8(), "1234 M");
    // Travels beyond what the text holds, or not numbers, keep their texts.
    for (const double travel : {1e308, -1e308, 2147483648.0, HUGE_VAL, std::nan("")}) {
        rdcam::editVirtualController([&](rdcam::VirtualState& s) {
            s.counters.xLength = travel;
            s.counters.yLength = -7.5;
        });
        page.click(CKRDFirmwaredlg::ID_READIN);
        EXPECT_EQ(page.getText(CKRDFirmwaredlg::ID_X_TRAVEL).ToUtf8(), "1234 M") << travel;
        EXPECT_EQ(page.getText(CKRDFirmwaredlg::ID_Y_TRAVEL).ToUtf8(), "-7 M") << travel;
    }
    EXPECT_EQ(page.getText(CKRDFirmwaredlg::ID_VERSION).ToUtf8(), "RDV-6442 virtual 1.0");
    // A counter that is not answered keeps its text.
    rdcam::failNextCall("RD_GetTotalWorkNum");
    rdcam::editVirtualController([](rdcam::VirtualState& s) { s.counters.workNum = 99; });
    page.click(CKRDFirmwaredlg::ID_READIN);
    EXPECT_EQ(page.m_iWorkTimes, 12);
    // Clean Info with a refused password sends nothing.
    const int opens = rdcam::callCount("RD_Open");
    page.click(CKRDFirmwaredlg::ID_CLEAN);
    EXPECT_EQ(rdcam::callCount("RD_Open"), opens);
    acceptPassword();
    page.click(CKRDFirmwaredlg::ID_CLEAN);
    EXPECT_EQ(page.m_iWorkTimes, 0);
    EXPECT_EQ(page.getText(CKRDFirmwaredlg::ID_TOTAL_ON).ToUtf8(), "0 ms");
    // Clean Info is sent to the controller once and the page then shows the cleared counters.
    EXPECT_EQ(rdcam::callCount("RD_UpdateParam"), 1);
    // Update while the controller runs a job: nothing is sent.
    const std::filesystem::path upd = homeFolder() / "new.upd";
    {
        // An update file is its text followed by an END line that holds the CRC-32 of all the
        // bytes before it, as eight hex digits.
        std::string bytes = "RDUPD 1\nversion RDV 2.0\n";
        char end[32];
        std::snprintf(end, sizeof end, "END %08x\n", rdcam::crc32Of(bytes.data(), bytes.size()));
        // Written as binary so that line ends are not translated; the bytes on disk must be the
        // ones the checksum was made from.
        std::ofstream(upd, std::ios::binary) << bytes << end;
    }
    answers.path = CString::FromUtf8(upd.string());
    // Status 1 means that a job is running. The page asks for it before sending, so RD_Upgrade is
    // not reached and the button stays usable for another try.
    rdcam::setVirtualStatus(1);
    page.click(CKRDFirmwaredlg::ID_UPDATE);
    EXPECT_TRUE(sawBox("Systems is running"));
    EXPECT_EQ(rdcam::callCount("RD_Upgrade"), 0);
    EXPECT_TRUE(page.isEnabled(CKRDFirmwaredlg::ID_UPDATE));
    rdcam::setVirtualStatus(0);
    page.click(CKRDFirmwaredlg::ID_UPDATE);
    EXPECT_TRUE(sawBox("System update successfully"));
    // The version comes from the "version" line of the file, which shows that its content arrived
    // and not just the call.
    EXPECT_EQ(rdcam::virtualState().version, "RDV 2.0");
    // An update file in a folder whose name the narrow code page cannot
    // carry reaches the library all the same; one that is not there fails.
    const std::filesystem::path odd = homeFolder() / "\u00fcn\u00ef\u0e01";
    std::filesystem::create_directories(odd);
    {
        std::string bytes = "RDUPD 1\nversion RDV 3.0\n";
        char end[32];
        std::snprintf(end, sizeof end, "END %08x\n", rdcam::crc32Of(bytes.data(), bytes.size()));
        std::ofstream(odd / "\u00ef.upd", std::ios::binary) << bytes << end;
    }
    answers.path = CString::FromUtf8((odd / "\u00ef.upd").string());
    // Without this the success box of the first update would still be in the list and satisfy the
    // next check.
    answers.boxes.clear();
    page.click(CKRDFirmwaredlg::ID_UPDATE);
    EXPECT_TRUE(sawBox("System update successfully"));
    EXPECT_EQ(rdcam::virtualState().version, "RDV 3.0");
    answers.path = CString::FromUtf8((odd / "missing.upd").string());
    answers.boxes.clear();
    page.click(CKRDFirmwaredlg::ID_UPDATE);
    EXPECT_TRUE(sawBox("Fail to open file"));
    // Two updates went out, one for each file that exists; the missing file is noticed before the
    // library's upgrade call.
    EXPECT_EQ(rdcam::callCount("RD_Upgrade"), 2);
}

// ----------------------------------------------------------- the console

TEST_F(RdPages, ConsoleOnAnRdDeviceShowsTheRdPages)
{
    CKSetting setting;
    CKDevice* d = new CKDevice(RD_CODE, CString(L"rd"));
    d->loadDefaultParameters(L"");
    setting.addDevice(d);
    setting.setCurrentDevice(0);
    CKConsoleDlg dialog(&setting, d, 0);
    dialog.init();
    // An ASSERT, because the checks below ask for the pages 0 to 5 by index.
    ASSERT_EQ(dialog.tabCount(), 6);
    EXPECT_NE(dynamic_cast<CKRDMotorSettingDlg*>(dialog.tabPage(0)), nullptr);
    EXPECT_NE(dynamic_cast<CKRDMotionParaDlg*>(dialog.tabPage(1)), nullptr);
    EXPECT_NE(dynamic_cast<CKRDNetSettingDlg*>(dialog.tabPage(2)), nullptr);
    EXPECT_NE(dynamic_cast<CKRDLaserSettingDlg*>(dialog.tabPage(3)), nullptr);
    EXPECT_NE(dynamic_cast<CKRDFirmwaredlg*>(dialog.tabPage(4)), nullptr);
    EXPECT_NE(dynamic_cast<CKRDOtherdlg*>(dialog.tabPage(5)), nullptr);
    // Apply validates the laser page and stores the pages.
    dialog.select(CKConsoleDlg::ID_TAB, 5);
    // The Other page has to be the shown one for this: its tab, 5, was selected just before.
    dialog.shownPage()->typeText(CKRDOtherdlg::ID_BROKEN_DELAY, L"1200");
    dialog.click(CKConsoleDlg::ID_APPLY);
    EXPECT_EQ(d->getRDOthersSetting()->m_iStopDelayTime, 1200);
}

// -------------------------------------------------------------- smoothing

namespace {

// Builds a list with one path of 12 points that climbs 0.5 per point and jumps by 0.2 at every odd
// one: (0, 0), (5, 0.7), (10, 1.0), (15, 1.7). The small jumps give the smoothing something to
// remove. The caller owns the returned list.
CKObList* zigzag()
{
    auto* list = new CKObList;
    CKPoint pts[12];
    for (int i = 0; i < 12; ++i)
        pts[i] = CKPoint(i * 5.0, (i % 2) * 0.2 + i * 0.5);
    // The path starts at the first point, so the loop adds lines from index 1 on: 11 segments.
    auto* path = new CKPath(pts[0]);
    for (int i = 1; i < 12; ++i)
        path->addSegment(new CKLineTo(pts[i].x, pts[i].y));
    list->AddTail(path);
    return list;
}

// Sets the geometry kernel up and down around each test. A test's own lists and dialogs are
// locals, so they are gone before cleanUp runs.
class RdSmoothDialog : public ::testing::Test {
protected:
    void SetUp() override { CKKelmBase::initialize(); }
    void TearDown() override { CKKelmBase::cleanUp(); }
};

} // namespace

TEST_F(RdSmoothDialog, SliderParametersAndApply)
{
    CKSmoothingPara para;
    para.setTolerance(0.15);
    std::unique_ptr<CKObList> elements(zigzag());
    {
        CKRdlcSmoothDlg dialog(elements.get(), &para, CKRect(0, 0, 120.7, 30.2));
        dialog.init();
        // The slider shows hundredths of the tolerance: 0.15 * 100 = 15, and 40 on the slider is
        // stored as 0.40.
        EXPECT_EQ(dialog.sliderPosition(), 15);
        EXPECT_EQ(dialog.getText(CKRdlcSmoothDlg::ID_VALUE).ToUtf8(), "15");
        // The work rectangle is kept in whole numbers, so 120.7 becomes 120.
        EXPECT_EQ(dialog.preview().getWorkRect().right, 120);
        dialog.slide(40);
        EXPECT_EQ(dialog.getText(CKRdlcSmoothDlg::ID_VALUE).ToUtf8(), "40");
        dialog.click(IDOK);
        EXPECT_EQ(dialog.getResult(), IDOK);
        EXPECT_DOUBLE_EQ(para.getTolerance(), 0.40);
    }
    // 0.29 * 100 is slightly less than 29 in binary floating point, so cutting instead of rounding
    // would put the slider at 28, and OK would then store 0.28.
    para.setTolerance(0.29);
    {
        CKRdlcSmoothDlg dialog(elements.get(), &para, CKRect(0, 0, 100, 100));
        dialog.init();
        EXPECT_EQ(dialog.sliderPosition(), 29);
        dialog.click(IDOK);
        EXPECT_DOUBLE_EQ(para.getTolerance(), 0.29);
    }
    {
        CKRdlcSmoothDlg dialog(elements.get(), &para, CKRect(0, 0, 100, 100));
        dialog.init();
        ASSERT_EQ(dialog.previewElements().GetCount(), 1);
        dialog.slide(60);
        dialog.select(CKRdlcSmoothDlg::ID_SHARP, 2);
        dialog.click(CKRdlcSmoothDlg::ID_APPLY);
        const int afterOne = static_cast<int>(dialog.previewElements().GetCount());
        // The preview holds the plain path and its smoothed copy after Apply.
        EXPECT_EQ(afterOne, 2);
        dialog.click(CKRdlcSmoothDlg::ID_APPLY);
        // A second Apply replaces the smoothed copy instead of adding another one.
        EXPECT_EQ(static_cast<int>(dialog.previewElements().GetCount()), afterOne);
        // The plain path stays at the head and the smoothed one goes to the tail; the two colours
        // tell them apart in the preview.
        auto* plain = dynamic_cast<CKElement*>(dialog.previewElements().GetHead());
        auto* smooth = dynamic_cast<CKElement*>(dialog.previewElements().GetTail());
        EXPECT_EQ(plain->getColorIndex(), CKRdlcSmoothDlg::COLOUR_PLAIN);
        EXPECT_EQ(smooth->getColorIndex(), CKRdlcSmoothDlg::COLOUR_SMOOTHED);
        dialog.click(IDCANCEL);
        EXPECT_EQ(dialog.getResult(), IDCANCEL);
    }
    // Apply then Cancel keeps what Apply stored.
    EXPECT_DOUBLE_EQ(para.getTolerance(), 0.60);
    EXPECT_EQ(para.getSharpCorner(), 2);
    // The list itself is left untouched.
    EXPECT_EQ(elements->GetCount(), 1);
}

TEST_F(RdSmoothDialog, ElementsThatAreNeitherPathNorCompoundStayWhite)
{
    CKSmoothingPara para;
    CKObList list;
    // A mark is neither a path nor a compound, so Apply has nothing to smooth: no second element
    // appears and the colour index stays 0.
    list.AddTail(new CKMark(CKPoint(5, 5), 1.0));
    CKRdlcSmoothDlg dialog(&list, &para, CKRect(0, 0, 10, 10));
    dialog.init();
    dialog.click(CKRdlcSmoothDlg::ID_APPLY);
    ASSERT_EQ(dialog.previewElements().GetCount(), 1);
    EXPECT_EQ(dynamic_cast<CKElement*>(dialog.previewElements().GetHead())->getColorIndex(), 0);
}

TEST_F(RdSmoothDialog, FullFrameZoomsToTheShownElements)
{
    CKSmoothingPara para;
    std::unique_ptr<CKObList> zig(zigzag());
    CKObList none;
    struct Case {
        const char* name;
        const CKObList* elements;
    };
    // With elements the preview fits their bounds, not the far larger work
    // area; with nothing shown it fits the work area.
    const Case cases[] = {{"zigzag", zig.get()}, {"nothing", &none}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the dialog so that it outlives it; the preview is given a pointer to
        // this host.
        CKImageViewHost host(400, 300);
        CKRdlcSmoothDlg dialog(c.elements, &para, CKRect(0, 0, 1000, 800));
        dialog.preview().setHost(&host);
        dialog.init();
        const CRect area = dialog.preview().getDrawRect();
        // Starts out invalid and grows with each element; with an empty list it stays invalid and
        // the work rectangle takes its place.
        CKRect box;
        for (POSITION pos = dialog.previewElements().GetHeadPosition(); pos != nullptr;)
            dynamic_cast<CKElement*>(dialog.previewElements().GetNext(pos))->updateBBox(box, nullptr);
        if (!box.isValid())
            box = dialog.preview().getWorkRect();
        // Changes the zoom first, so that the button has to compute the fit anew and cannot pass
        // by leaving an earlier one alone.
        dialog.preview().onMouseWheel(0, 120, POINT{0, 0});  // away from any fit
        dialog.click(CKRdlcSmoothDlg::ID_FULL_FRAME);
        // The fit leaves 20 pixels of margin in each direction and takes the smaller ratio, so
        // that both sides fit. For a drawing area of 400 by 300 and the bare work area of 1000 by
        // 800 that is the smaller of 380 / 1000 = 0.38 and 280 / 800 = 0.35.
        const double expected = std::min((area.Width() - 20.0) / box.width(), (area.Height() - 20.0) / box.height());
        EXPECT_NEAR(dialog.preview().getZoom(), expected, 1e-9);
        CKTransformer t = dialog.preview().transformer();
        // The zoom alone does not fix the position, so the box is also mapped to the screen, where
        // its centre must fall on the centre of the drawing area.
        t.transform(box);
        EXPECT_NEAR((box.left + box.right) / 2.0, (area.left + area.right) / 2.0, 1e-6);
        EXPECT_NEAR((box.top + box.bottom) / 2.0, (area.top + area.bottom) / 2.0, 1e-6);
        // The first paint keeps the zoom.
        host.setPainter([&dialog](CDC* dc) { dialog.preview().onPaint(dc); });
        // A view that fitted itself on its first paint would undo the zoom chosen before it was
        // painted.
        host.paint();
        EXPECT_NEAR(dialog.preview().getZoom(), expected, 1e-9);
    }
}

TEST_F(RdSmoothDialog, SliderReleaseListsAndWheelHandTheFocusToThePreview)
{
    CKSmoothingPara para;
    std::unique_ptr<CKObList> elements(zigzag());
    CKImageViewHost host(400, 300);
    CKRdlcSmoothDlg dialog(elements.get(), &para, CKRect(0, 0, 100, 100));
    dialog.preview().setHost(&host);
    dialog.init();
    EXPECT_EQ(dialog.focusRequest(), 0);
    dialog.slide(30);
    EXPECT_EQ(dialog.focusRequest(), 0) << "the drag itself keeps the focus on the slider";
    dialog.releaseSlider();
    // Taking the request clears it, so each later check sees only what its own action asked for.
    EXPECT_EQ(dialog.takeFocusRequest(), CKRdlcSmoothDlg::ID_PREVIEW);
    EXPECT_EQ(dialog.focusRequest(), 0);
    for (int list : {CKRdlcSmoothDlg::ID_SHARP, CKRdlcSmoothDlg::ID_APPROX}) {
        dialog.select(list, 1);
        EXPECT_EQ(dialog.takeFocusRequest(), CKRdlcSmoothDlg::ID_PREVIEW) << list;
    }
    dialog.click(CKRdlcSmoothDlg::ID_ROUND);
    EXPECT_EQ(dialog.focusRequest(), 0) << "only the lists move the focus";
    // The wheel over the dialog zooms the preview, in and out.
    const double zoom = dialog.preview().getZoom();
    // One wheel step of 120 doubles the zoom and a step of -120 halves it, so the pair ends at the
    // starting zoom.
    EXPECT_TRUE(dialog.wheel(120, POINT{200, 150}));
    EXPECT_NEAR(dialog.preview().getZoom(), zoom * 2.0, 1e-9);
    EXPECT_EQ(dialog.takeFocusRequest(), CKRdlcSmoothDlg::ID_PREVIEW);
    EXPECT_TRUE(dialog.wheel(-120, POINT{200, 150}));
    EXPECT_NEAR(dialog.preview().getZoom(), zoom, 1e-9);
}
