// The per-model pages: head and Z-origin blocks from worked examples, the
// factory's pages against the simulator, records and enabling.
#include "settings_test_support.h"

#include "orvex/armctl/arm_packet.h"
#include "orvex/machine/model_pages.h"
#include "orvex/machine/op_usp.h"
#include "orvex/settings/advanced_setting.h"
#include "orvex/settings/model_advanced_settings.h"
#include "orvex/settings/motor_setting.h"

#include <memory>

namespace {

// Type codes handed to CKDevice. The code decides which advanced record the device holds and which
// page the factory makes for it.
constexpr int GU_TORQ = 70140000;
constexpr int G_TORQ = 68140000;
constexpr int U_TORQ = 59140000;
constexpr int QY = 64140000;
constexpr int RGD = 58140000;
constexpr int FYN = 57140000;
constexpr int XAB = 43140000;
constexpr int QIZ = 65140000;

// Each test begins with clearHome(), before it builds a device or page of its own.
class ModelPages : public ::testing::Test {
protected:
    void SetUp() override { clearHome(); }
};

// Installs its own member as the default for as long as it lives, so it has to outlive the
// connections made in the test.
struct LinkScope {
    CKAlwaysReachable reach;
    LinkScope() { CKSocketIOJobExporter::setDefaultReachability(&reach); }
    ~LinkScope() { CKSocketIOJobExporter::setDefaultReachability(nullptr); }
};

} // namespace

TEST_F(ModelPages, FactoryMakesEachModelsPage)
{
    CKSetting setting;
    struct Case {
        int code;
        const char* page;
    };
    // (The G-TORQ row is a fake page of the console tests in this program.)
    const Case cases[] = {{GU_TORQ, "CKTWYAdvancedSettingDlg"}, {U_TORQ, "CKUTORQSettingDlg"},
                          {0x7FFFFFFF, nullptr},                 {QY, "CKJOVAdvancedSettingdlg"},
                          {RGD, "CKRGXAdvancedSettingDlg"},     {FYN, "CKFYNSettingDlg"},
                          {XAB, "CKXABAdvancedSettingDlg"},     {QIZ, "CKFocusHeadDlg"}};
    for (const Case& c : cases) {
        // The row without a page name is skipped before any device is made from its code.
        if (c.page == nullptr)
            continue;
        CKDevice device(c.code, CString(L"m"));
        std::unique_ptr<CKSpecialDialog> page(CKSpecificSetting::createPage(&setting, &device));
        ASSERT_NE(page, nullptr) << c.page;
        // typeid on the dereferenced pointer gives the type of the actual page, not of the base.
        // The text of name() depends on the compiler and may be decorated, hence the search for a
        // part of it.
        const std::string name = typeid(*page).name();
        EXPECT_NE(name.find(c.page), std::string::npos) << name;
        EXPECT_TRUE(page->isInitialized());
    }
}

// The GU-TORQ and U-TORQ pages show the warning icon beside the system's
// sentence about Aptitude Cut; the other pages show no picture.
TEST_F(ModelPages, HeadPagesWarnAboutAptitudeCut)
{
    CKSetting setting;
    for (int code : {GU_TORQ, U_TORQ, RGD, QY}) {
        CKDevice device(code, CString(L"m"));
        std::unique_ptr<CKSpecialDialog> page(CKSpecificSetting::createPage(&setting, &device));
        ASSERT_NE(page, nullptr) << code;
        const bool warns = code == GU_TORQ || code == U_TORQ;
        // A page without the warning must return 0 for the icon and an empty text, so both
        // branches are checked for each code.
        EXPECT_EQ(page->getIcon(1903), warns ? IDI_WARNING : 0u) << code;
        EXPECT_EQ(page->getText(1902),
                  warns ? CString(L"Aptitude Cut of cutting process will atuomatic adjust the laser heads") : CString())
            << code;
    }
}

TEST_F(ModelPages, HeadBlocksFromWorkedExamples)
{
    // TWY: a min interval of 2.5 mm goes out as 2500 um at 20 and 24.
    CKDevice twyDevice(GU_TORQ, CString(L"t"));
    CKTWYAdvancedSettingDlg twy(nullptr, &twyDevice);
    twy.m_dMinDistance = 2.5;
    twy.m_iHeadType = 4;
    auto p = twy.buildHeadPacket();
    // Low byte first: group 12, length 0x1d = 29 and subfunction 13. The simulator logs the same
    // packet as "rx 12/13 29".
    EXPECT_EQ(hexOf(p.data(), 8), "aa550c001d000d00");
    // Head type 4 is sent as head code 17, here at 8 and once more at 16.
    EXPECT_EQ(armU16(p, 8), 17);
    EXPECT_EQ(armU32(p, 12), 0u);
    EXPECT_EQ(armU16(p, 16), 17);
    EXPECT_EQ(armU32(p, 20), 2500u);
    EXPECT_EQ(armU32(p, 24), 2500u);
    // Any head type but 4 is head code 1 (the record defaults to 1).
    for (int type : {1, 2, 3}) {
        twy.m_iHeadType = type;
        EXPECT_EQ(armU16(twy.buildHeadPacket(), 8), 1) << type;
    }
    // A read of more than 10000 mm becomes 100; the head type becomes 4.
    std::array<BYTE, 12> block{};
    // 10000001 um is 10000.001 mm, just over the limit. The rest of the block stays zero, and the
    // head type still has to become 4.
    armPutU32(block, 4, 10000001);
    twy.m_iHeadType = 2;
    twy.parseHeadBlock(block);
    EXPECT_EQ(twy.m_dMinDistance, 100.0);
    EXPECT_EQ(twy.m_iHeadType, 4);

    // U-TORQ: interval 300, min 100, U Rp 6400 and Rl 72: 17778 pulses.
    CKDevice utorqDevice(U_TORQ, CString(L"u"));
    ASSERT_NE(utorqDevice.getMotor(CKDevice::AXIS_U), nullptr);
    utorqDevice.getMotor(CKDevice::AXIS_U)->m_uiRp = 6400;
    utorqDevice.getMotor(CKDevice::AXIS_U)->m_dRl = 72;
    CKUTORQSettingDlg utorq(nullptr, &utorqDevice);
    utorq.m_iHeadDistance = 300;
    utorq.m_dMinDistance = 100;
    utorq.m_iHeadType = 2;
    p = utorq.buildHeadPacket();
    EXPECT_EQ(armU16(p, 8), 1);
    // The pulses cover the distance beyond the minimum: (300 - 100) / 72 * 6400 = 17777.8, rounded
    // to 17778.
    EXPECT_EQ(armU32(p, 12), 17778u);
    // This page sends its distances as they are, 100 and 300, where the TWY page multiplies by
    // 1000.
    EXPECT_EQ(armU32(p, 20), 100u);
    EXPECT_EQ(armU32(p, 24), 300u);
    // An interval below the min interval is held at 0 pulses, not wrapped.
    utorq.m_iHeadDistance = 50;
    // 50 - 100 is negative, and as an unsigned 32-bit value it would turn into a huge move.
    EXPECT_EQ(armU32(utorq.buildHeadPacket(), 12), 0u);

    // RGX: head type 1 is head code 16 at 8 and 16.
    CKDevice rgxDevice(RGD, CString(L"r"));
    CKRGXAdvancedSettingDlg rgx(nullptr, &rgxDevice);
    struct Code {
        int type;
        uint16_t code;
    };
    // Each head type has its own code here: 1 gives 16, 2 gives 1 and 4 gives 17. On the TWY page
    // type 1 gives 1 instead, so the two mappings cannot be shared.
    for (const Code& c : {Code{1, 16}, Code{2, 1}, Code{4, 17}}) {
        rgx.m_iHeadType = c.type;
        p = rgx.buildHeadPacket();
        EXPECT_EQ(armU16(p, 8), c.code);
        EXPECT_EQ(armU16(p, 16), c.code);
    }
}

TEST_F(ModelPages, ZOriginAngleBlock)
{
    CKDevice device(QY, CString(L"q"));
    ASSERT_NE(device.getMotor(CKDevice::AXIS_Z), nullptr);
    device.getMotor(CKDevice::AXIS_Z)->m_uiRp = 6400;
    CKJOVAdvancedSettingdlg page(nullptr, &device);
    page.m_uRatio1 = 1;
    page.m_uRatio2 = 3;
    page.m_iAngle = 90;
    auto p = page.buildZOriginPacket();
    EXPECT_EQ(hexOf(p.data(), 8), "aa550c0011001300");
    // 90 degrees of 360 at 6400 pulses per turn is 1600, times the ratio 3 / 1 is 4800.
    EXPECT_EQ(armU16(p, 8), 4800);
    EXPECT_EQ(armU16(p, 12), 1);
    EXPECT_EQ(armU16(p, 14), 3);
    std::array<BYTE, 8> block{};
    // The block is the packet without its 8-byte head, so offsets 0, 4 and 6 here are 8, 12 and 14
    // above.
    armPutU16(block, 0, 4800);
    armPutU16(block, 4, 1);
    armPutU16(block, 6, 3);
    // Cleared first, so the 90 below can come only from the block.
    page.m_iAngle = 0;
    page.parseZOriginBlock(block);
    EXPECT_EQ(page.m_iAngle, 90);
    // A negative angle reads back through the signed field (and rounds as
    // the controller's reading does: half up).
    page.m_iAngle = -45;
    p = page.buildZOriginPacket();
    // -45 degrees is -800 pulses, times 3 is -2400. The 16-bit field holds it as 63136, so the
    // cast is needed to see the sign.
    EXPECT_EQ(static_cast<int16_t>(armU16(p, 8)), -2400);
    std::copy(p.begin() + 8, p.begin() + 16, block.begin());
    page.m_iAngle = 0;
    page.parseZOriginBlock(block);
    EXPECT_EQ(page.m_iAngle, -44);
}

TEST_F(ModelPages, HeadBlockThroughTheSimulatorAndFile)
{
    Sim sim;
    LinkScope scope;
    std::unique_ptr<CKDevice> device(newSimDevice(sim.port(), L"r", RGD));
    // The record belongs to the device; the test keeps a plain pointer to it to see when the page
    // writes to it.
    auto* record = dynamic_cast<CKRGXAdvancedSetting*>(device->getAdvancedSetting());
    ASSERT_NE(record, nullptr);
    Answers answers;
    CKRGXAdvancedSettingDlg page(nullptr, device.get());
    page.init();
    EXPECT_EQ(page.getText(CKRGXAdvancedSettingDlg::ID_HEAD_DISTANCE).ToUtf8(), "100");
    page.typeText(CKRGXAdvancedSettingDlg::ID_HEAD_DISTANCE, CString(L"250"));
    page.typeText(CKRGXAdvancedSettingDlg::ID_MIN_DISTANCE, CString(L"20"));
    page.click(CKRGXAdvancedSettingDlg::ID_OUTPUT);
    EXPECT_TRUE(sim.waitFor("rx 12/13 29 ok"));
    EXPECT_TRUE(answers.boxes.empty());
    EXPECT_EQ(record->m_dTwoHeadDistance, 250.0) << "a successful Output stores the page";
    // Readin brings the controller's values back into page and record.
    page.typeText(CKRGXAdvancedSettingDlg::ID_HEAD_DISTANCE, CString(L"1"));
    // Page and record now both differ from what was sent, so the 250 and 20 below must have come
    // from the controller.
    record->m_dTwoHeadMinDistance = 0;
    page.click(CKRGXAdvancedSettingDlg::ID_READIN);
    EXPECT_EQ(page.getText(CKRGXAdvancedSettingDlg::ID_HEAD_DISTANCE).ToUtf8(), "250");
    EXPECT_EQ(record->m_dTwoHeadMinDistance, 20.0);

    // To-file Output appends the block and leaves the record.
    answers.path = CString::FromUtf8(uspPath("head.USP"));
    page.setToFile(1);
    page.typeText(CKRGXAdvancedSettingDlg::ID_HEAD_DISTANCE, CString(L"400"));
    page.click(CKRGXAdvancedSettingDlg::ID_OUTPUT);
    const auto bytes = fileBytes(uspPath("head.USP"));
    // 29 bytes is exactly one head packet, so the file holds the block and nothing around it.
    ASSERT_EQ(bytes.size(), 29u);
    // 400 is 0x190, stored as 90 01 at offset 24, the place of the head interval in the packet.
    EXPECT_EQ(bytes[24] | bytes[25] << 8, 400);
    EXPECT_EQ(record->m_dTwoHeadDistance, 250.0);
}

TEST_F(ModelPages, JovAppendsToAnOpenFileElseExchanges)
{
    Sim sim;
    LinkScope scope;
    std::unique_ptr<CKDevice> device(newSimDevice(sim.port(), L"q", QY));
    Answers answers;
    CKJOVAdvancedSettingdlg page(nullptr, device.get());
    page.init();
    EXPECT_EQ(page.getText(CKModelPage::ID_OUTPUT).ToUtf8(), "Emendation");
    page.typeText(CKJOVAdvancedSettingdlg::ID_RATIO1, CString(L"1"));
    page.typeText(CKJOVAdvancedSettingdlg::ID_RATIO2, CString(L"3"));
    page.typeText(CKJOVAdvancedSettingdlg::ID_ANGLE, CString(L"90"));
    // In to-file mode the page's own button still reaches the controller.
    page.setToFile(1);
    page.click(CKModelPage::ID_OUTPUT);
    EXPECT_TRUE(sim.waitFor("rx 12/19 17 ok"));
    // The console's Output All to a file hands the page the open file.
    CKOpUsp file;
    ASSERT_TRUE(file.createPath(CString::FromUtf8(uspPath("all.USP"))));
    CKArmCmdIO io(0);
    // There is no link here, so the open file is the only place the block can go.
    page.writeParameters(nullptr, &file, io);
    file.close();
    EXPECT_EQ(fileBytes(uspPath("all.USP")).size(), 17u);
    // Still one packet from the button click: writing to the file sent nothing to the controller.
    EXPECT_EQ(sim.count("rx 12/19"), 1u);
    // The console's Read All reads the angle back.
    page.typeText(CKJOVAdvancedSettingdlg::ID_ANGLE, CString(L"0"));
    // Moves the typed 0 into m_iAngle, so that the 90 expected below cannot be a leftover.
    page.updateData(true);
    runDeviceProcedure(page, 0, *device,
                       [&](CKSocketIOJobExporter* l, CKArmCmdIO& e) { page.readParameters(l, e); });
    EXPECT_EQ(page.m_iAngle, 90);
    auto* record = dynamic_cast<CKJOVAdvancedSetting*>(device->getAdvancedSetting());
    ASSERT_NE(record, nullptr);
    // Reading updates the device's record as well as the page, with no separate saveRecord call.
    EXPECT_EQ(record->m_iAdjustAngle, 90);
}

TEST_F(ModelPages, GTorqPageChoicesAndRecord)
{
    CKDevice device(G_TORQ, CString(L"g"));
    auto* r = dynamic_cast<CKTWYAdvancedSetting*>(device.getAdvancedSetting());
    ASSERT_NE(r, nullptr);
    // Set before the page is built, so that init() shows these values: send type 0 checks the feed
    // roller, and a zero m_iLargerPIC leaves the repair field disabled.
    r->m_iSendType = 0;
    r->m_iLargerPIC = 0;
    CKGTORQAdvancedeSettingdlg page(nullptr, &device);
    page.init();
    EXPECT_FALSE(page.isVisible(CKModelPage::ID_OUTPUT));
    EXPECT_EQ(page.getCheck(CKGTORQAdvancedeSettingdlg::ID_FEED_ROLLER), 1);
    EXPECT_FALSE(page.isEnabled(CKGTORQAdvancedeSettingdlg::ID_REPAIR_H));
    page.click(CKGTORQAdvancedeSettingdlg::ID_LARGER);
    EXPECT_TRUE(page.isEnabled(CKGTORQAdvancedeSettingdlg::ID_REPAIR_H));
    page.typeText(CKGTORQAdvancedeSettingdlg::ID_SEND_DIST, CString(L"250.5"));
    // Saving takes two steps: updateData(true) moves the controls into the page's members, then
    // saveRecord() moves those into the record.
    ASSERT_TRUE(page.updateData(true));
    page.saveRecord();
    EXPECT_EQ(r->m_dSendDist, 250.5);
    EXPECT_EQ(r->m_iLargerPIC, 1);
}

TEST_F(ModelPages, PagesWithoutADeviceDoNothing)
{
    CKSetting setting;
    CKRGXAdvancedSettingDlg rgx(&setting, nullptr);
    rgx.init();
    EXPECT_FALSE(rgx.isEnabled(CKRGXAdvancedSettingDlg::ID_HEAD_DISTANCE));
    // With no device there is no record to store into, so this call and the click below have to
    // return without touching one.
    rgx.saveRecord();
    rgx.click(CKModelPage::ID_OUTPUT);
    CKFocusHeadDlg focus(&setting, nullptr);
    focus.init();
    EXPECT_EQ(focus.getText(CKFocusHeadDlg::ID_MOTOR_SPEED).ToUtf8(), "720");
    EXPECT_TRUE(focus.isEnabled(CKFocusHeadDlg::ID_LIFT));
    focus.click(CKFocusHeadDlg::ID_ADJUST);
    // The Adjust button changes the page's own state and works without a device: one click
    // disables Lift.
    EXPECT_FALSE(focus.isEnabled(CKFocusHeadDlg::ID_LIFT));
}

TEST_F(ModelPages, RecordsFollowThePages)
{
    CKDevice qiz(QIZ, CString(L"z"));
    auto* q = dynamic_cast<CKQIZSetting*>(qiz.getAdvancedSetting());
    ASSERT_NE(q, nullptr);
    CKFocusHeadDlg focus(nullptr, &qiz);
    focus.init();
    focus.typeText(CKFocusHeadDlg::ID_CYCLE_LENGTH, CString(L"2.5"));
    ASSERT_TRUE(focus.updateData(true));
    EXPECT_DOUBLE_EQ(q->m_dRl, 1.6667) << "the record changes only in saveRecord";
    focus.saveRecord();
    EXPECT_DOUBLE_EQ(q->m_dRl, 2.5);

    CKDevice fyn(FYN, CString(L"f"));
    CKFYNSettingDlg page(nullptr, &fyn);
    page.init();
    Answers answers;
    // 5001 is the first value over the limit. The refusal shows one box, and the record keeps its
    // 1000.
    page.typeText(CKFYNSettingDlg::ID_LIGHT_DELAY, CString(L"5001"));
    page.saveRecord();
    EXPECT_EQ(answers.boxes.size(), 1u) << "a delay above 5000 ms is refused";
    auto* f = dynamic_cast<CKFYNSetting*>(fyn.getAdvancedSetting());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->m_iLightDelayTime, 1000);

    CKDevice utorq(U_TORQ, CString(L"u"));
    auto* u = dynamic_cast<CKUTORQSetting*>(utorq.getAdvancedSetting());
    ASSERT_NE(u, nullptr);
    // The record is filled before the page exists, because init() is what loads it. The page keeps
    // the distance as a whole number, so 299.6 becomes 300.
    u->m_iHeadType = 1;
    u->m_dTwoHeadDistance = 299.6;
    CKUTORQSettingDlg up(nullptr, &utorq);
    up.init();
    EXPECT_EQ(up.m_iHeadType, 2) << "a head type other than 4 loads as 2";
    EXPECT_EQ(up.m_iHeadDistance, 300);
    EXPECT_EQ(up.getCheck(CKUTORQSettingDlg::ID_RIGHT_HEAD), 1);
}
