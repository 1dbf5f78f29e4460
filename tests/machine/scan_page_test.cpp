// The scan and focus-test page: reading and writing its record (the scan
// speed in mm/min, the question about unfinished tests), enabling, and the
// focus test against the simulator's focus samples.
#include "settings_test_support.h"

#include "orvex/armctl/bamboo_runner.h"
#include "orvex/machine/scan_para_setting_dlg.h"
#include "orvex/settings/app_setting.h"
#include "orvex/settings/scan_para_setting.h"
#include "shapecore/model/kelm_base.h"

#include <memory>

namespace {

// 1000, 1003, 1005 and 1001 make the first cluster of the simulator's
// samples, 2000 the second: the sensor value is the first cluster's mean.
const std::vector<uint16_t> kSamples = {1000, 1003, 1005, 1001, 2000};
constexpr int kSensor = (1000 + 1003 + 1005 + 1001) * 21 / 84;

struct ScanPage : ::testing::Test {
    void SetUp() override
    {
        clearHome();
        CKKelmBase::initialize();
        previous = setAppSetting(&setting);
        CKSocketIOJobExporter::setDefaultReachability(&reach);
    }
    void TearDown() override
    {
        page.reset();
        CKSocketIOJobExporter::setDefaultReachability(nullptr);
        setAppSetting(previous);
        CKKelmBase::cleanUp();
    }
    // A device on the port holding a scan record, and its page opened.
    CKScanParaSetting& open(int port, bool withDevice = true)
    {
        device.reset(newSimDevice(port));
        auto* r = new CKScanParaSetting;
        device->setAdvancedSetting(r);
        page = std::make_unique<CKScanParaSettingDlg>(&setting, withDevice ? device.get() : nullptr);
        page->init();
        return *r;
    }
    std::string text(int id) const { return page->getText(id).ToUtf8(); }

    CKSetting setting;
    CKSetting* previous = nullptr;
    CKAlwaysReachable reach;
    std::unique_ptr<CKDevice> device;
    std::unique_ptr<CKScanParaSettingDlg> page;
    Answers answers;
};

armsim::Options focusOptions()
{
    armsim::Options o;
    o.focusSamples = kSamples;
    return o;
}

} // namespace

TEST_F(ScanPage, ReadsTheRecordAndStoresItBackWithTheScanSpeedPerMinute)
{
    CKScanParaSetting& r = open(1);
    r.m_dScanSpeed = 12.345;
    r.m_dXPrecision = 0.25;
    r.m_iHeadUpDis = 7;
    r.setTestFocus(11, 22, 33, 44);
    r.setRealTest(1.5, 2.5, 3.5, 4.5);
    r.m_bDoRealTest = false;
    page->loadRecord();
    EXPECT_EQ(text(CKScanParaSettingDlg::ID_SCAN_SPEED), "741");  // 740.7 rounded
    EXPECT_EQ(text(CKScanParaSettingDlg::ID_X_PRECISION), "0.25");
    EXPECT_EQ(text(CKScanParaSettingDlg::ID_FOCUS_1 + 3), "44");
    EXPECT_EQ(text(CKScanParaSettingDlg::ID_REAL_1 + 1), "2.5");
    // Not a finished test: the page keeps its count of 4 until it is reset.
    EXPECT_EQ(page->m_iPoints, 4);

    // 90 mm/min is 1.5 mm/s, written as 150.000; four points answer no
    // question and mark the test data as used.
    page->typeText(CKScanParaSettingDlg::ID_SCAN_SPEED, L"90");
    page->click(IDOK);
    EXPECT_TRUE(answers.boxes.empty());
    EXPECT_DOUBLE_EQ(r.m_dScanSpeed, 1.5);
    EXPECT_TRUE(r.m_bDoRealTest);
    const std::filesystem::path folder = homeFolder() / "scan";
    std::filesystem::create_directories(folder);
    r.save(CString(folder.wstring().c_str()));
    std::ifstream in(folder / "ScanPara.ini");
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(file.find("ScanSpeed=150.000\r\n"), std::string::npos) << file;
}

TEST_F(ScanPage, FewerThanFourPointsAskWhetherToUseTheTestData)
{
    CKScanParaSetting& r = open(1);
    for (int answer : {IDCANCEL, IDOK}) {
        page->typeText(CKScanParaSettingDlg::ID_POINTS, L"3");
        answers.questions = {answer};
        answers.boxes.clear();
        page->saveRecord();
        ASSERT_EQ(answers.boxes.size(), 1u);
        EXPECT_EQ(answers.boxes[0], "Focus test have not be rectified, whether to use test data?");
        EXPECT_EQ(r.m_bDoRealTest, answer == IDOK);
    }
}

TEST_F(ScanPage, ValuesOutOfRangeLeaveTheRecordAlone)
{
    CKScanParaSetting& r = open(1);
    const struct {
        int id;
        const wchar_t* text;
    } cases[] = {{+CKScanParaSettingDlg::ID_SCAN_SPEED, L"30001"}, {CKScanParaSettingDlg::ID_X_FOCUS, L"1000.5"},
                 {CKScanParaSettingDlg::ID_HEAD_UP, L"-1"},       {CKScanParaSettingDlg::ID_X_PRECISION, L"abc"},
                 {CKScanParaSettingDlg::ID_POINTS, L"5"}};
    for (const auto& c : cases) {
        page->loadRecord();
        page->typeText(CKScanParaSettingDlg::ID_Y_FOCUS, L"33");
        page->typeText(c.id, c.text);
        answers.boxes.clear();
        page->click(IDOK);
        EXPECT_EQ(answers.boxes.size(), 1u) << c.id;
        EXPECT_DOUBLE_EQ(r.m_dYHeadFocusDis, 10.0) << c.id;
    }
}

TEST_F(ScanPage, EnablingFollowsTheDeviceAndTheScanSwitch)
{
    open(1, false);
    for (int id : std::initializer_list<int>{CKScanParaSettingDlg::ID_SCAN, +CKScanParaSettingDlg::ID_TEST, CKScanParaSettingDlg::ID_RESET,
                   CKScanParaSettingDlg::ID_INTERVAL, CKScanParaSettingDlg::ID_REAL_1 + 2,
                   CKScanParaSettingDlg::ID_POINTS})
        EXPECT_FALSE(page->isEnabled(id)) << id;
    EXPECT_FALSE(page->isVisible(CKScanParaSettingDlg::ID_SEND_TEST));

    open(1);
    EXPECT_TRUE(page->isEnabled(CKScanParaSettingDlg::ID_TEST));
    EXPECT_TRUE(page->isEnabled(CKScanParaSettingDlg::ID_SCAN_SPEED));
    page->click(CKScanParaSettingDlg::ID_SCAN);
    for (int id : std::initializer_list<int>{CKScanParaSettingDlg::ID_X_PRECISION, CKScanParaSettingDlg::ID_Y_PRECISION,
                   CKScanParaSettingDlg::ID_SCAN_SPEED})
        EXPECT_FALSE(page->isEnabled(id)) << id;
    EXPECT_TRUE(page->isEnabled(CKScanParaSettingDlg::ID_X_FOCUS));
    page->click(CKScanParaSettingDlg::ID_SCAN);
    EXPECT_TRUE(page->isEnabled(CKScanParaSettingDlg::ID_SCAN_SPEED));
}

TEST_F(ScanPage, TestMeasuresTheFocusSensorAndRefusesEqualValues)
{
    Sim sim(focusOptions());
    CKScanParaSetting& r = open(sim.port());
    page->click(CKScanParaSettingDlg::ID_RESET);
    EXPECT_EQ(text(CKScanParaSettingDlg::ID_POINTS), "0");
    page->click(CKScanParaSettingDlg::ID_TEST);
    EXPECT_TRUE(answers.boxes.empty()) << answers.boxes[0];
    EXPECT_EQ(text(CKScanParaSettingDlg::ID_FOCUS_1), std::to_string(kSensor));
    EXPECT_EQ(text(CKScanParaSettingDlg::ID_POINTS), "1");
    EXPECT_TRUE(page->isEnabled(CKScanParaSettingDlg::ID_TEST));
    // The simulator answers the same value again: it is not counted.
    page->click(CKScanParaSettingDlg::ID_TEST);
    EXPECT_EQ(answers.boxes, std::vector<std::string>{"Value of data can not be equal"});
    EXPECT_EQ(text(CKScanParaSettingDlg::ID_POINTS), "1");
    EXPECT_EQ(text(CKScanParaSettingDlg::ID_FOCUS_1 + 1), "0");
    EXPECT_EQ(sim.waitForCount("file ", 2), 2u);
    EXPECT_EQ(sim.count("file 1 \"FocusTest\""), 1u);
    // Each measurement closed its link.
    EXPECT_EQ(sim.waitForCount("close ", 2), 2u);
    // The job went through the cache in the dump folder.
    EXPECT_TRUE(std::filesystem::exists(platform::programFolder() + "dump/job.tmp"));
    // The record changes only when the page writes it.
    int a = -1, b = -1, c = -1, d = -1;
    r.getTestFocus(a, b, c, d);
    EXPECT_EQ(a, 0);
}

TEST_F(ScanPage, FifthTestIsRefusedWithoutContactingTheController)
{
    Sim sim(focusOptions());
    open(sim.port());
    EXPECT_EQ(text(CKScanParaSettingDlg::ID_POINTS), "4");
    page->click(CKScanParaSettingDlg::ID_TEST);
    EXPECT_EQ(answers.boxes, std::vector<std::string>{"Data has completely tested over"});
    EXPECT_TRUE(page->isEnabled(CKScanParaSettingDlg::ID_TEST));
    EXPECT_EQ(sim.count("open "), 0u);
}

TEST_F(ScanPage, FailuresAreShownAndKeepThePoints)
{
    // A controller that answers the measurement with a refusal code.
    armsim::Options o = focusOptions();
    o.focusCode = CKArmBambRunner::CODE_REFUSED;
    Sim sim(o);
    open(sim.port());
    page->click(CKScanParaSettingDlg::ID_RESET);
    page->click(CKScanParaSettingDlg::ID_TEST);
    EXPECT_EQ(answers.boxes, std::vector<std::string>{"fail to test"});
    EXPECT_EQ(text(CKScanParaSettingDlg::ID_POINTS), "0");
    EXPECT_EQ(sim.waitForCount("close ", 1), 1u);

    // Nobody listening: the connection failure.
    answers.boxes.clear();
    {
        Sim gone;  // a port that was free a moment ago
        device->getNetSetting()->m_iPort = gone.port();
    }
    page->click(CKScanParaSettingDlg::ID_TEST);
    // The link says it cannot connect, then the page gives its own text.
    ASSERT_FALSE(answers.boxes.empty());
    EXPECT_EQ(answers.boxes.back(), "Connections is failed,please check the communication setting is all right.");
    EXPECT_EQ(text(CKScanParaSettingDlg::ID_POINTS), "0");
    EXPECT_TRUE(page->isEnabled(CKScanParaSettingDlg::ID_TEST));
}
