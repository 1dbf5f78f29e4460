// The system-parameter file, the motion and laser pages and the power-table
// dialog.
#include "settings_test_support.h"

#include "orvex/armctl/arm_packet.h"
#include "orvex/machine/laser_page.h"
#include "orvex/machine/motion_page.h"
#include "orvex/machine/op_usp.h"
#include "orvex/settings/laser_para.h"
#include "orvex/settings/motion_para.h"
#include "platform/atomic_file.h"

#include <cerrno>
#include <memory>

namespace fs = std::filesystem;

namespace {

// Every test here starts from a cleared home folder, because results depend on what is stored:
// OutputWithoutPasswordSendsNothing needs no password left by an earlier test, and the power-table
// tests check which files exist under ini/Device.
class SettingsPages : public ::testing::Test {
protected:
    void SetUp() override { clearHome(); }
};

// A record as the link frames it, with its sum.
std::vector<uint8_t> record(uint16_t group, uint16_t sub, std::vector<uint8_t> payload, int length = -1)
{
    // The 9 bytes around the payload are 8 of head and 1 of sum, so 64 payload bytes give 73. A
    // length passed in replaces only the number in the field, not the bytes written, which is how
    // a test builds a record whose length field lies about its size.
    const int n = length >= 0 ? length : static_cast<int>(payload.size()) + 9;
    // The marker is followed by three 16-bit fields, each low byte first: group, length,
    // sub-command. The payload therefore starts at offset 8 and the length sits at offset 4,
    // offsets the tests below use directly.
    std::vector<uint8_t> r = {0xAA, 0x55, static_cast<uint8_t>(group), static_cast<uint8_t>(group >> 8),
                              static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(sub),
                              static_cast<uint8_t>(sub >> 8)};
    r.insert(r.end(), payload.begin(), payload.end());
    // The sum covers every byte before it, marker included, and keeps only the low 8 bits. For
    // group 12, sub-command 21 and 64 bytes of 1 it is 170 + 85 + 12 + 73 + 21 + 64 = 425, stored
    // as 169. It is taken after a forged length is in place, so such a record still has a matching
    // sum.
    uint8_t sum = 0;
    for (uint8_t b : r)
        sum = static_cast<uint8_t>(sum + b);
    r.push_back(sum);
    return r;
}

// The parts go out back to back with nothing between them, so a reader can find the next record
// only by stepping over the length of the one before. An empty list leaves an empty file, and
// truncation removes what the previous case wrote.
void writeBytes(const fs::path& path, const std::vector<std::vector<uint8_t>>& parts)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const auto& p : parts)
        out.write(reinterpret_cast<const char*>(p.data()), static_cast<std::streamsize>(p.size()));
}

} // namespace

// ------------------------------------------------------------ .USP file

TEST_F(SettingsPages, FindRecordCases)
{
    const fs::path path = homeFolder() / "cases.USP";
    // Both records have the same head and differ only in the payload, so the first payload byte
    // tells which of the duplicates was copied.
    const auto a = record(12, 21, std::vector<uint8_t>(64, 1));
    const auto b = record(12, 21, std::vector<uint8_t>(64, 2));
    const auto laser = record(12, 11, std::vector<uint8_t>(20, 7));
    // The size is that of the whole packet the asking page expects: 73 for 64 payload bytes, 29
    // for the laser block's 20. It sets the buffer length, and the search has to compare it with
    // the length field of the record it finds.
    struct Case {
        const char* what;
        std::vector<std::vector<uint8_t>> parts;
        uint16_t group, sub;
        size_t size;
        int expect;  // -1 not found, else the first payload byte
    } cases[] = {
        {"empty file", {}, 12, 21, 73, -1},
        {"first of two duplicates", {a, b}, 12, 21, 73, 1},
        {"after another page's record", {laser, b}, 12, 21, 73, 2},
        {"other page", {laser, a}, 12, 11, 29, 7},
        {"missing", {laser}, 12, 21, 73, -1},
        {"short tail ignored", {laser, {0xAA, 0x55, 12, 0}}, 12, 11, 29, 7},
        {"short tail only", {{0xAA, 0x55, 12, 0, 21, 0, 21, 0}}, 12, 21, 73, -1},
        // A length field below 9 cannot be stepped over: the search ends.
        {"length below 9", {record(13, 1, {}, 4), a}, 12, 21, 73, -1},
        {"length 0", {record(13, 1, {}, 0), a}, 12, 21, 73, -1},
        // A record running past the end of the file.
        {"past the end", {record(12, 1, std::vector<uint8_t>(4, 0), 200)}, 12, 21, 73, -1},
        // A match of another length than the asking page's packet.
        {"foreign length", {record(12, 21, std::vector<uint8_t>(80, 3)), a}, 12, 21, 73, -1},
        {"short foreign record", {record(12, 21, std::vector<uint8_t>(4, 3))}, 12, 21, 73, -1},
    };
    for (const Case& c : cases) {
        writeBytes(path, c.parts);
        CKOpUsp file;
        ASSERT_TRUE(file.openPathForRead(CString::FromUtf8(path.string()))) << c.what;
        // The filler 0xEE is neither the first marker byte nor a payload value used here, so an
        // untouched buffer can be told from one that was partly filled before the search failed.
        std::vector<BYTE> buffer(c.size, 0xEE);
        // The first record with the wanted group and sub-command decides the result. In the
        // "foreign length" case an 89-byte match stands before a fitting 73-byte one, and the
        // answer is still not found.
        const bool found = file.findRecord(buffer, c.group, c.sub);
        EXPECT_EQ(found, c.expect >= 0) << c.what;
        if (found) {
            EXPECT_EQ(buffer[8], c.expect) << c.what;
            EXPECT_EQ(armU16(buffer, 4), c.size) << c.what;
        } else {
            EXPECT_EQ(buffer[0], 0xEE) << c.what << ": nothing copied";
        }
        // Found twice: each search starts at the beginning.
        EXPECT_EQ(file.findRecord(buffer, c.group, c.sub), found) << c.what;
    }
}

TEST_F(SettingsPages, CancelledDialogsOpenNothing)
{
    // No path is set in the answers yet, so both file dialogs end as cancelled. The same CKOpUsp
    // object is then used again, which shows that a cancelled open leaves it ready for the next
    // one.
    Answers answers;
    CKOpUsp file;
    EXPECT_FALSE(file.create());
    EXPECT_FALSE(file.openForRead());
    EXPECT_FALSE(file.isFileOpen());
    EXPECT_EQ(answers.fileDialogs, 2);
    answers.path = CString::FromUtf8(uspPath("new.USP"));
    EXPECT_TRUE(file.create());
    EXPECT_TRUE(file.isFileOpen());
    file.close();
    EXPECT_TRUE(fs::exists(uspPath("new.USP")));
}

// Parameters output to a file over an earlier one, the disk filling up
// part-way or the new file's rename failing: the close says so naming the
// file, and the earlier file stays byte for byte with nothing beside it; a
// write abandoned part-way (a page's failure) keeps it too.
TEST_F(SettingsPages, AParameterFileThatCannotBeWrittenLeavesTheEarlierOne)
{
    const std::string path = uspPath("kept.USP");
    const std::string old = "the earlier parameters";
    // Counts the entries of the home folder. The count is compared before and after a failed
    // write, so a temporary file left beside the target would show up even if its name is unknown
    // to the test.
    const auto entries = [] { return std::distance(fs::directory_iterator(homeFolder()), fs::directory_iterator()); };
    const auto packet = record(12, 21, std::vector<uint8_t>(64, 1));
    for (const platform::WriteStage stage : {platform::WriteStage::Write, platform::WriteStage::Rename}) {
        SCOPED_TRACE(static_cast<int>(stage));
        // The unnamed stream is destroyed at the end of this statement, so the earlier content is
        // flushed and closed before the entries are counted and the file is opened again.
        std::ofstream(path, std::ios::binary) << old;
        const auto before = entries();
        Answers answers;
        // The fault strikes one path at one stage and returns 0, no error, for everything else.
        // The lambda refers to the loop's stage and to path by reference, so it must not stay
        // installed after this iteration.
        platform::setWriteStageFault(
            [&](const std::string& p, platform::WriteStage at) { return p == path && at == stage ? ENOSPC : 0; });
        CKOpUsp file;
        ASSERT_TRUE(file.createPath(CString::FromUtf8(path)));
        file.appendPacket(packet.data(), static_cast<int>(packet.size()));
        // The packet was appended without a check; the failure comes out here, in the result of
        // close and in exactly one message box. A caller that ignores this result would not know
        // that the earlier file is still in place.
        EXPECT_FALSE(file.close());
        platform::setWriteFault(nullptr);
        ASSERT_EQ(answers.boxes.size(), 1u);
        EXPECT_NE(answers.boxes[0].find(path), std::string::npos) << answers.boxes[0];
        EXPECT_EQ(fileBytes(path), std::vector<uint8_t>(old.begin(), old.end()));
        EXPECT_EQ(entries(), before);
    }
    {
        // Here the write ends with abandon instead of close, with no fault installed. The packet
        // had already been appended, so the unchanged content shows that appended data does not
        // reach the target before a successful close.
        CKOpUsp file;
        ASSERT_TRUE(file.createPath(CString::FromUtf8(path)));
        file.appendPacket(packet.data(), static_cast<int>(packet.size()));
        file.abandon();
    }
    EXPECT_EQ(fileBytes(path), std::vector<uint8_t>(old.begin(), old.end()));
    // The same steps without a fault replace the file. Comparing the whole content with the packet
    // also shows that nothing of the 22 earlier bytes remains before or after it.
    CKOpUsp file;
    ASSERT_TRUE(file.createPath(CString::FromUtf8(path)));
    file.appendPacket(packet.data(), static_cast<int>(packet.size()));
    EXPECT_TRUE(file.close());
    EXPECT_EQ(fileBytes(path), packet);
}

// ------------------------------------------------------------ motion page

namespace {

void setMotionValues(CKMotionParaDlg& page)
{
    page.m_iIdleSpeed = 1200;
    page.m_dCutMinSpeed = 100;
    page.m_dXAccel = 2500.7;
    page.m_dXDecel = 3000;
    page.m_dYAccel = 1500;
    page.m_dYDecel = 1600;
    page.m_iEngraveMinSpeedX = 500;
    page.m_dEngraveAccelX = 6000;
    page.m_dAreaX = 10;
    page.m_iAutoX = 1;
    page.m_iEngraveMinSpeedY = 400;
    page.m_dEngraveAccelY = 5000;
    page.m_dAreaY = 12.9;
    page.m_iAutoY = 0;
}

} // namespace

TEST_F(SettingsPages, MotionBlockBytes)
{
    // With a null device the page works from its members alone, so the bytes depend only on the
    // values set here and not on any record.
    CKMotionParaDlg page(nullptr);
    setMotionValues(page);
    const auto p = page.buildWritePacket();
    // Head: marker, group 12, length 73, sub-command 21.
    EXPECT_EQ(hexOf(p.data(), 8), "aa550c0049001500");
    // 16 words: idle 1200, cut 100, X accel 2500 (truncated), X decel 3000,
    // Y accel 1500, Y decel 1600, engraving 500 and 6000, reserved 0, area
    // 10, auto 1, vertical 400 and 5000, reserved 0, area 12, auto 0.
    EXPECT_EQ(hexOf(p.data() + 8, 64),
              "b0040000" "64000000" "c4090000" "b80b0000" "dc050000" "40060000" "f4010000" "70170000"
              "00000000" "0a000000" "01000000" "90010000" "88130000" "00000000" "0c000000" "00000000");
}

TEST_F(SettingsPages, MotionBlockReadAndClamped)
{
    CKMotionParaDlg page(nullptr);
    // A block with every value outside its range, then one inside.
    std::array<BYTE, 64> block{};
    // The words stand in the order of the write packet, with 77 in the two reserved places. The
    // values miss their ranges on both sides, for example 50 for the X acceleration and 30000 for
    // the X deceleration. Both come out as 100: a value above the range goes to the lower limit,
    // not to the nearest one.
    const int32_t out[16] = {50, 50, 50, 30000, 99, 20001, 5, 9, 77, -1, 5, 2001, 100001, 77, 1001, 2};
    for (int i = 0; i < 16; ++i)
        armPutU32(block, 4 * static_cast<size_t>(i), static_cast<uint32_t>(out[i]));
    // The block has no word for the two limits, so they are set by hand before the clamp. 101 and
    // -1 lie on either side of the range and both end as 0.
    page.m_dXLimit = 101;
    page.m_dYLimit = -1;
    page.parseBlock(block);
    page.clampValues();
    EXPECT_EQ(page.m_iIdleSpeed, 300);
    EXPECT_EQ(page.m_dCutMinSpeed, 100);
    EXPECT_EQ(page.m_dXAccel, 100);
    EXPECT_EQ(page.m_dXDecel, 100);
    EXPECT_EQ(page.m_dYAccel, 100);
    EXPECT_EQ(page.m_dYDecel, 100);
    EXPECT_EQ(page.m_iEngraveMinSpeedX, 10);
    EXPECT_EQ(page.m_dEngraveAccelX, 10);
    EXPECT_EQ(page.m_dAreaX, 0);
    // The word 5 ticks the horizontal box, while the 2 checked below leaves the vertical one
    // clear. The two flags are read by different rules, so they cannot share one conversion.
    EXPECT_EQ(page.m_iAutoX, 1);
    EXPECT_EQ(page.m_iEngraveMinSpeedY, 10);
    EXPECT_EQ(page.m_dEngraveAccelY, 10);
    EXPECT_EQ(page.m_dAreaY, 0);
    EXPECT_EQ(page.m_iAutoY, 0) << "the vertical box is ticked only by a word of 1";
    EXPECT_EQ(page.m_dXLimit, 0);
    EXPECT_EQ(page.m_dYLimit, 0);

    // All 16 words are written again, so nothing of the first block remains. The idle speed of
    // 20000 must survive the clamp, and the vertical flag is now 1, the word that ticks its box.
    const int32_t in[16] = {20000, 200, 3000, 3100, 1500, 1600, 500, 6000, 0, 10, 0, 400, 5000, 0, 12, 1};
    for (int i = 0; i < 16; ++i)
        armPutU32(block, 4 * static_cast<size_t>(i), static_cast<uint32_t>(in[i]));
    page.parseBlock(block);
    page.clampValues();
    EXPECT_EQ(page.m_iIdleSpeed, 20000);
    EXPECT_EQ(page.m_dXDecel, 3100);
    EXPECT_EQ(page.m_dAreaY, 12);
    EXPECT_EQ(page.m_iAutoY, 1);
}

TEST_F(SettingsPages, MotionUnitsBetweenRecordAndPage)
{
    CKDevice device(CKDevice::DEFAULT_ARM_TYPE_CODE, CString(L"A"));
    // The record keeps the idle speed per second and the page shows it per minute: 20 becomes 1200
    // on opening, and 1500 typed below goes back as 25. The acceleration is not converted, but its
    // 2500.7004 reaches the page as 2500.7.
    device.getMotionPara()->m_dNoloadSpeed = 20.0;
    device.getMotionPara()->m_dXAccel = 2500.7004;
    CKMotionParaDlg page(&device);
    page.init();
    EXPECT_EQ(page.getText(CKMotionParaDlg::ID_IDLE_SPEED).ToUtf8(), "1200");
    EXPECT_DOUBLE_EQ(page.m_dXAccel, 2500.7);
    page.typeText(CKMotionParaDlg::ID_IDLE_SPEED, CString(L"1500"));
    // Saving takes two steps in this order: takeValues moves the typed text into the members after
    // checking the ranges, then saveToDevice moves the members into the record. Without the first,
    // the record would get the old 1200.
    ASSERT_TRUE(page.takeValues());
    page.saveToDevice();
    EXPECT_DOUBLE_EQ(device.getMotionPara()->m_dNoloadSpeed, 25.0);
    // A value out of range is refused with the framework's prompt.
    Answers answers;
    // The value is refused rather than corrected: the clamp after a read turns a low idle speed
    // into 300, but typed input below the range makes takeValues fail with one prompt.
    page.typeText(CKMotionParaDlg::ID_IDLE_SPEED, CString(L"100"));
    EXPECT_FALSE(page.takeValues());
    ASSERT_EQ(answers.boxes.size(), 1u);
}

TEST_F(SettingsPages, MotionFileAndLinkCarryTheSameBytes)
{
    setPassword();
    armsim::Options o;
    // The option makes the simulator log the received bytes in hex. The comparison of the file
    // with the packet on the link below needs them.
    o.hex = true;
    Sim sim(o);
    std::unique_ptr<CKDevice> device(newSimDevice(sim.port()));
    // The address of this local object is installed as a process-wide default, so the test has to
    // reset it to null before it ends and the object goes away.
    CKAlwaysReachable reach;
    CKSocketIOJobExporter::setDefaultReachability(&reach);
    Answers answers;
    answers.password = L"secret";
    answers.havePassword = true;
    answers.path = CString::FromUtf8(uspPath("motion.USP"));

    CKMotionParaDlg page(device.get());
    page.init();
    page.typeText(CKMotionParaDlg::ID_IDLE_SPEED, CString(L"1200"));
    page.typeText(CKMotionParaDlg::ID_X_ACCEL, CString(L"2500.7"));
    page.typeText(CKMotionParaDlg::ID_JUMP_X, CString(L"12345"));
    // To the file: no password asked.
    page.setToFileMode(1);
    page.click(CKMotionParaDlg::ID_OUTPUT);
    EXPECT_EQ(answers.passwordDialogs, 0);
    const auto bytes = fileBytes(uspPath("motion.USP"));
    ASSERT_EQ(bytes.size(), 73u);
    // The write stored the values, jump speeds included, into the record.
    EXPECT_DOUBLE_EQ(device->getMotionPara()->m_dNoloadSpeed, 20.0);
    EXPECT_DOUBLE_EQ(device->getMotionPara()->m_dJumpNoloadSpeedX, 12345.0);
    // To the controller: the password first, then the same packet.
    page.setToFileMode(0);
    page.click(CKMotionParaDlg::ID_OUTPUT);
    EXPECT_EQ(answers.passwordDialogs, 1);
    // The log line must hold the file's 73 bytes complete with head and sum, so the file and the
    // link are shown to carry one and the same packet, not just equal values.
    EXPECT_TRUE(sim.waitFor("rx 12/21 73 ok " + hexOf(bytes.data(), bytes.size())));
    EXPECT_TRUE(page.isEnabled(CKMotionParaDlg::ID_OUTPUT));

    // Readin from the controller shows the block and leaves the record.
    device->getMotionPara()->m_dNoloadSpeed = 1.0;
    // 900 differs from the 1200 sent before, so the text shows whether the read replaced it. The
    // acceleration comes back as 2500 although 2500.7 was typed, because the block carried the
    // truncated value.
    page.typeText(CKMotionParaDlg::ID_IDLE_SPEED, CString(L"900"));
    // Readin asks before it overwrites the page, so each click needs its own queued answer. With
    // IDCANCEL below, the typed 900 stays.
    answers.questions = {IDOK};
    page.click(CKMotionParaDlg::ID_READIN);
    EXPECT_EQ(page.getText(CKMotionParaDlg::ID_IDLE_SPEED).ToUtf8(), "1200");
    EXPECT_EQ(page.getText(CKMotionParaDlg::ID_X_ACCEL).ToUtf8(), "2500");
    EXPECT_DOUBLE_EQ(device->getMotionPara()->m_dNoloadSpeed, 1.0);
    // Readin from the file; Cancel of the question ends it.
    page.setToFileMode(1);
    page.typeText(CKMotionParaDlg::ID_IDLE_SPEED, CString(L"900"));
    answers.questions = {IDCANCEL};
    page.click(CKMotionParaDlg::ID_READIN);
    EXPECT_EQ(page.getText(CKMotionParaDlg::ID_IDLE_SPEED).ToUtf8(), "900");
    answers.questions = {IDOK};
    page.click(CKMotionParaDlg::ID_READIN);
    EXPECT_EQ(page.getText(CKMotionParaDlg::ID_IDLE_SPEED).ToUtf8(), "1200");
    CKSocketIOJobExporter::setDefaultReachability(nullptr);
}

TEST_F(SettingsPages, OutputWithoutPasswordSendsNothing)
{
    // One page goes through three refusals in turn: no stored password, an unanswered dialog, a
    // wrong password. The button must be usable again at the end, and the simulator must not have
    // logged a motion packet.
    Sim sim;
    std::unique_ptr<CKDevice> device(newSimDevice(sim.port()));
    CKAlwaysReachable reach;
    CKSocketIOJobExporter::setDefaultReachability(&reach);
    Answers answers;
    CKMotionParaDlg page(device.get());
    page.init();
    // No password stored: "%1 does not exist.", nothing sent.
    page.click(CKMotionParaDlg::ID_OUTPUT);
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_NE(answers.boxes[0].find("code.txt does not exist."), std::string::npos);
    // A password dialog closed without its OK (here: nothing answers it)
    // grants nothing.
    setPassword();
    page.click(CKMotionParaDlg::ID_OUTPUT);
    // The count is 1 after two clicks: the first click ended at the missing password file and
    // opened no password dialog.
    EXPECT_EQ(answers.passwordDialogs, 1);
    EXPECT_EQ(sim.count("rx 12/21"), 0u);
    // A wrong password: "Password Error!", then the dialog is cancelled.
    answers.password = L"guess";
    answers.havePassword = true;
    page.click(CKMotionParaDlg::ID_OUTPUT);
    EXPECT_EQ(answers.boxes.back(), "Password Error!");
    EXPECT_EQ(sim.count("rx 12/21"), 0u);
    EXPECT_TRUE(page.isEnabled(CKMotionParaDlg::ID_OUTPUT));
    CKSocketIOJobExporter::setDefaultReachability(nullptr);
}

TEST_F(SettingsPages, ConnectFailureShownOnce)
{
    // A port nobody listens on.
    std::unique_ptr<CKDevice> device(newSimDevice(1));
    CKAlwaysReachable reach;
    CKSocketIOJobExporter::setDefaultReachability(&reach);
    Answers answers;
    // The question before a read has to be answered with OK, otherwise the page would stop before
    // it tries to connect.
    answers.questions = {IDOK};
    CKLaserParaDlg page(device.get(), nullptr);
    page.init();
    page.click(CKLaserParaDlg::ID_READIN);
    // Only the boxes with this exact text are counted, because the link may add a message of its
    // own about the same failure.
    const auto& b = answers.boxes;
    EXPECT_EQ(std::count(b.begin(), b.end(),
                         "Connections is failed,please check the communication setting is all right."),
              1);
    EXPECT_TRUE(page.isEnabled(CKLaserParaDlg::ID_READIN));
    CKSocketIOJobExporter::setDefaultReachability(nullptr);
}

// ------------------------------------------------------------- laser page

TEST_F(SettingsPages, LaserBlockBytes)
{
    // The expected blocks group the 20 bytes by field: type, mode, a 32-bit frequency, then 16-bit
    // words. Pre-burning energy is written in tenths and truncated, so 12.37 becomes 123, or 7b00,
    // and 100 becomes 1000, or e803. The switch-on delay is limited instead of cut to 16 bits:
    // 70000 gives ffff, where plain truncation would give 4464.
    struct Case {
        int type, mode, frequency;
        float pre;
        int onDelay;
        const char* block;
    } cases[] = {
        {0, 0, 5000, 1.0f, 0, "0000" "0000" "88130000" "0000" "0a00" "0000" "0000" "0500" "0000"},
        {0, 1, 20000, 12.37f, 1000, "0000" "0100" "204e0000" "0000" "7b00" "e803" "0000" "0500" "0000"},
        // A switch-on delay above 16 bits goes out as the longest it holds.
        {1, 1, 10, 0.0f, 70000, "0100" "0100" "0a000000" "0000" "0000" "ffff" "0000" "0500" "0000"},
        {0, 0, 10, 100.0f, 65535, "0000" "0000" "0a000000" "0000" "e803" "ffff" "0000" "0500" "0000"},
    };
    for (const Case& c : cases) {
        CKLaserParaDlg page(nullptr, nullptr);
        page.m_iLaserType = c.type;
        page.setControlMode(c.mode);
        page.m_iFrequency = c.frequency;
        page.m_fPreEnergy = c.pre;
        page.m_iOnDelay = c.onDelay;
        const auto p = page.buildWritePacket();
        EXPECT_EQ(hexOf(p.data(), 8), "aa550c001d000b00");
        EXPECT_EQ(hexOf(p.data() + 8, 20), c.block) << c.onDelay;
    }
}

TEST_F(SettingsPages, LaserClampsAfterRead)
{
    // A value outside its range gets a fixed replacement, not the nearest limit: 17 slope steps
    // become 6, and a minimum power of 100.5 becomes 0.1. A delay of 2000001 likewise falls to 0.
    CKLaserParaDlg page(nullptr, nullptr);
    page.m_iSlopeSteps = 17;
    page.m_iFrequency = 5;
    page.m_fPreEnergy = 101;
    page.m_fMaxPower = 0.05f;
    page.m_fMinPower = 100.5f;
    page.m_fEnergyLimit = -1;
    page.m_iOnDelay = 2000001;
    page.m_iOffDelay = -5;
    page.clampValues();
    EXPECT_EQ(page.m_iSlopeSteps, 6);
    EXPECT_EQ(page.m_iFrequency, 10);
    EXPECT_EQ(page.m_fPreEnergy, 0);
    EXPECT_FLOAT_EQ(page.m_fMaxPower, 0.1f);
    EXPECT_FLOAT_EQ(page.m_fMinPower, 0.1f);
    EXPECT_EQ(page.m_fEnergyLimit, 0);
    EXPECT_EQ(page.m_iOnDelay, 0);
    EXPECT_EQ(page.m_iOffDelay, 0);
    // A block: radio tube forces PWM; glass tube takes the mode field.
    std::array<BYTE, 20> block{};
    // Only the type word is set and the mode field stays 0, so the mode 1 read back can come only
    // from the tube type. With type 0 the same mode field is obeyed, and it replaces the 1 left by
    // the first block.
    armPutU16(block, 0, 1);
    page.parseBlock(block);
    EXPECT_EQ(page.getControlMode(), 1);
    armPutU16(block, 0, 0);
    armPutU16(block, 2, 0);
    page.parseBlock(block);
    EXPECT_EQ(page.getControlMode(), 0);
}

TEST_F(SettingsPages, LaserModeTypeAndSlopes)
{
    CKDevice device(CKDevice::DEFAULT_ARM_TYPE_CODE, CString(L"A"));
    CKLaserParaDlg page(&device, nullptr);
    page.init();
    Answers answers;
    // Glass tube, DC: frequency and pre-burning are off.
    EXPECT_TRUE(page.isEnabled(CKLaserParaDlg::ID_DC));
    EXPECT_FALSE(page.isEnabled(CKLaserParaDlg::ID_FREQUENCY));
    page.select(CKLaserParaDlg::ID_LASER_TYPE, 1);
    EXPECT_EQ(page.getControlMode(), 1);
    EXPECT_FALSE(page.isEnabled(CKLaserParaDlg::ID_DC));
    EXPECT_TRUE(page.isEnabled(CKLaserParaDlg::ID_FREQUENCY));
    page.select(CKLaserParaDlg::ID_LASER_TYPE, 0);
    // Choosing the type by hand differs from reading a block: going back to the glass tube only
    // makes DC selectable again, it does not restore it.
    EXPECT_EQ(page.getControlMode(), 1) << "glass tube keeps the mode";
    EXPECT_TRUE(page.isEnabled(CKLaserParaDlg::ID_DC));
    // Auto-Calculation with 6 steps: values 1 to 5 from minimum to maximum.
    page.typeText(CKLaserParaDlg::ID_STEPS, CString(L"6"));
    // Typing the step count is followed by leaving the field, and the slope fields are checked
    // after that. With 6 steps there are 5 values to enter, so the fields at offsets 0 to 4 are on
    // and the one at offset 5 is off.
    page.leave(CKLaserParaDlg::ID_STEPS);
    EXPECT_TRUE(page.isEnabled(CKLaserParaDlg::ID_SLOPE_FIRST + 4));
    EXPECT_FALSE(page.isEnabled(CKLaserParaDlg::ID_SLOPE_FIRST + 5));
    page.typeText(CKLaserParaDlg::ID_MIN_POWER, CString(L"10"));
    page.typeText(CKLaserParaDlg::ID_MAX_POWER, CString(L"90"));
    // The 5 values are spread evenly with both ends included: (90 - 10) / 4 = 20, which gives 10,
    // 30, 50, 70 and 90.
    page.click(CKLaserParaDlg::ID_AUTO_CALC);
    // Value 6 on keeps the device's slope.
    const float expected[] = {10, 30, 50, 70, 90, 87.5f};
    // Slopes count from 1 in the array but from 0 in the control ids, hence i + 1. The sixth entry
    // is compared as well, to show that the calculation stops at the step count.
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(page.m_fSlopes[i + 1], expected[i]) << i + 1;
    // Minimum above maximum; a slope above 100.
    page.typeText(CKLaserParaDlg::ID_MIN_POWER, CString(L"95"));
    EXPECT_FALSE(page.validate());
    EXPECT_EQ(answers.boxes.back(), "Maximal power should not be less than original power.");
    // The minimum goes back below the maximum first, so the next refusal can come only from the
    // slope. That slope is value 15, beyond the 6 steps in use, and it is still checked.
    page.typeText(CKLaserParaDlg::ID_MIN_POWER, CString(L"10"));
    page.typeText(CKLaserParaDlg::ID_SLOPE_FIRST + 14, CString(L"101"));
    EXPECT_FALSE(page.validate());
    EXPECT_EQ(answers.boxes.back(), "The value you input must be between 0 and 100.");
}

// The laser page takes no frequency an ARM job's 16-bit period field cannot
// hold (the job carries the period, 2000000 / f rounded half up, whatever
// the control mode): its OK refuses 30 Hz (66667) and 4000001 Hz (0) with
// the record, the value and the ranges, and takes 31 Hz (64516) and 4 MHz
// (1).
TEST_F(SettingsPages, LaserFrequencyTheJobCannotHoldIsRefused)
{
    const struct {
        const wchar_t* typed;
        int taken;  // 0: refused
        const char* box;
    } cases[] = {
        {L"30", 0,
         "An ARM job cannot hold the laser parameters' \"Laserfrequency\" of 30 Hz: it makes a PWM period of "
         "66667, and the job's field holds 1 to 65535. The laser frequency takes 31 to 4000000 Hz."},
        {L"31", 31, ""},
        {L"4000000", 4000000, ""},
        {L"4000001", 0,
         "An ARM job cannot hold the laser parameters' \"Laserfrequency\" of 4000001 Hz: it makes a PWM period of "
         "0, and the job's field holds 1 to 65535. The laser frequency takes 31 to 4000000 Hz."},
        {L"1000000000", 0, "it makes a PWM period of 0,"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(CString(c.typed).ToUtf8());
        CKDevice device(CKDevice::DEFAULT_ARM_TYPE_CODE, CString(L"A"));
        CKLaserParaDlg page(&device, nullptr);
        page.init();
        Answers answers;
        // Selecting the radio tube forces PWM, which switches the frequency field on; a new page
        // starts as glass tube with DC, where the field is off.
        page.select(CKLaserParaDlg::ID_LASER_TYPE, 1);
        page.typeText(CKLaserParaDlg::ID_FREQUENCY, CString(c.typed));
        EXPECT_EQ(page.validate(), c.taken != 0);
        if (c.taken == 0) {
            ASSERT_EQ(answers.boxes.size(), 1u);
            // The expected text is searched for inside the message, so the last case can check
            // just the part with the period: 2000000 / 1000000000 rounds to 0.
            EXPECT_NE(answers.boxes.back().find(c.box), std::string::npos) << answers.boxes.back();
            // A refused value must leave the record at its 5000. Validation only checks, and the
            // record changes in storeToDevice, which the accepted cases call after it.
            EXPECT_EQ(device.getLaserFrequency(), 5000);
            continue;
        }
        EXPECT_TRUE(answers.boxes.empty());
        page.storeToDevice();
        EXPECT_EQ(device.getLaserFrequency(), c.taken);
    }
}

TEST_F(SettingsPages, LaserRecordChangesAsTheActionSays)
{
    // Which action changes the device's laser record.
    setPassword();
    Sim sim;
    CKAlwaysReachable reach;
    CKSocketIOJobExporter::setDefaultReachability(&reach);
    // The second member tells whether the action is expected to carry 7000 into the record.
    // Reading from the controller does so and reading from a file does not, unlike the motion
    // page, where a controller read leaves the record alone.
    struct Case {
        const char* action;
        bool changes;
    } cases[] = {{"type only", false}, {"output to controller", true}, {"output to file", true},
                 {"readin from controller", true}, {"readin from file", false}};
    // Each case gets its own device and page, but the simulator and the .USP file are shared. The
    // read cases therefore write 7000 to both places themselves and do not rely on what an earlier
    // case left there.
    for (const Case& c : cases) {
        std::unique_ptr<CKDevice> device(newSimDevice(sim.port()));
        device->setLaserFrequency(5000);
        CKLaserParaDlg page(device.get(), nullptr);
        page.init();
        Answers answers;
        answers.password = L"secret";
        answers.havePassword = true;
        answers.questions = {IDOK};
        answers.path = CString::FromUtf8(uspPath("laser.USP"));
        const std::string action = c.action;
        // PWM has to be chosen before the frequency is typed, because the page opens with DC,
        // where the frequency does not apply.
        page.click(CKLaserParaDlg::ID_PWM);
        page.typeText(CKLaserParaDlg::ID_FREQUENCY, CString(L"7000"));
        if (action == "output to controller") {
            page.click(CKLaserParaDlg::ID_OUTPUT);
        } else if (action == "output to file") {
            page.setToFileMode(1);
            page.click(CKLaserParaDlg::ID_OUTPUT);
        } else if (action == "readin from controller" || action == "readin from file") {
            // Put 7000 where the read finds it first.
            page.setToFileMode(1);
            page.click(CKLaserParaDlg::ID_OUTPUT);
            // Output stores the page's values in the record too, so the record is set back to 5000
            // after each of the two outputs. Otherwise the 7000 would already be there, and the
            // final check could not tell whether the read had stored it.
            device->setLaserFrequency(5000);
            page.setToFileMode(0);
            page.click(CKLaserParaDlg::ID_OUTPUT);
            device->setLaserFrequency(5000);
            page.setToFileMode(action == "readin from file" ? 1 : 0);
            // With 6000 in the field, the 7000 expected after the read can come only from the file
            // or the controller.
            page.typeText(CKLaserParaDlg::ID_FREQUENCY, CString(L"6000"));
            answers.questions = {IDOK};
            page.click(CKLaserParaDlg::ID_READIN);
            EXPECT_EQ(page.getText(CKLaserParaDlg::ID_FREQUENCY).ToUtf8(), "7000") << c.action;
        }
        EXPECT_EQ(device->getLaserFrequency(), c.changes ? 7000 : 5000) << c.action;
    }
    CKSocketIOJobExporter::setDefaultReachability(nullptr);
}

// ------------------------------------------------------------ power tables

namespace {

// Holds one device and drives the power-table dialog on it, so that several runs act on the same
// list of tables. An empty start name adds a table; a name given there changes that table.
struct TableDevice {
    CKDevice device{CKDevice::DEFAULT_ARM_TYPE_CODE, CString(L"A")};
    CKLaserPara& para() { return *device.getLaserPara(); }
    std::vector<std::string> names()
    {
        std::vector<std::string> out;
        for (const CKEnergyTable& t : para().m_EnergyTables)
            out.push_back(t.name.ToUtf8());
        return out;
    }
    // Opens the dialog with the name, sets the name and values, presses OK.
    int run(const wchar_t* start, const wchar_t* name, const std::vector<int>& values = {})
    {
        CKEnergyTableDlg dialog(&device, CString(start));
        dialog.init();
        dialog.typeText(CKEnergyTableDlg::ID_NAME, CString(name));
        // Only the leading values are typed; the others stay as the dialog showed them when it
        // opened.
        for (size_t i = 0; i < values.size(); ++i) {
            CString v;
            v.Format(L"%d", values[i]);
            dialog.typeText(CKEnergyTableDlg::ID_FIRST_VALUE + static_cast<int>(i), v);
        }
        dialog.click(IDOK);
        // A refused OK leaves the dialog open, and the result is then -1. IDOK means only that it
        // closed, not that a table was added or changed.
        return dialog.getResult();
    }
};

} // namespace

TEST_F(SettingsPages, PowerTableChecks)
{
    TableDevice t;
    Answers answers;
    // The cases share one device, so the list checked afterwards shows that just one of them added
    // a table. They sit on the edges: 10 characters pass and 11 do not, equal neighbours 0, 0, 0
    // pass and a fall from 10 to 5 does not. An existing name is reported, yet the dialog closes
    // with IDOK.
    struct Case {
        const wchar_t* start;
        const wchar_t* name;
        std::vector<int> values;
        int result;  // -1: stays open
        const char* box;
    } cases[] = {
        {L"", L"a/b", {}, -1, "Invalid table name"},
        {L"", L"a\"b", {}, -1, "Invalid table name"},
        {L"", L"abcdefghijk", {}, -1, "The name is too long"},
        {L"", L"", {}, -1, "Please input the table name"},
        {L"", L"t", {0, 10, 5}, -1, "Frontal numerical value should be less than the posteriority"},
        {L"", L"table0", {}, IDOK, "Table table0 is existed"},
        {L"", L"abcdefghij", {0, 0, 0}, IDOK, nullptr},
    };
    for (const Case& c : cases) {
        answers.boxes.clear();
        const int result = t.run(c.start, c.name, c.values);
        EXPECT_EQ(result, c.result) << CString(c.name).ToUtf8();
        if (c.box != nullptr) {
            ASSERT_EQ(answers.boxes.size(), 1u) << CString(c.name).ToUtf8();
            EXPECT_EQ(answers.boxes[0], c.box);
        } else {
            EXPECT_TRUE(answers.boxes.empty());
        }
    }
    EXPECT_EQ(t.names(), (std::vector<std::string>{"abcdefghij", "table0"}));
    // Changing to the name of another table is refused.
    answers.boxes.clear();
    t.para().m_iCurrentIndex = 1;
    EXPECT_EQ(t.run(L"table0", L"abcdefghij"), IDOK);
    EXPECT_EQ(answers.boxes, std::vector<std::string>{"Please modify the table abcdefghij directly"});
    // Default fills 0, 5 ... 100.
    CKEnergyTableDlg dialog(&t.device, CString(L"table0"));
    dialog.init();
    dialog.click(CKEnergyTableDlg::ID_DEFAULT);
    // The field at offset 20 is the 21st value, and in steps of 5 it reaches 20 * 5 = 100.
    EXPECT_EQ(dialog.getText(CKEnergyTableDlg::ID_FIRST_VALUE + 20).ToUtf8(), "100");
}

TEST_F(SettingsPages, ChangingActsOnTheNamedTableNotTheCurrentOne)
{
    TableDevice t;
    Answers answers;
    ASSERT_EQ(t.run(L"", L"m", {1, 2, 3}), IDOK);
    ASSERT_EQ(t.run(L"", L"z", {7, 8, 9}), IDOK);
    ASSERT_EQ(t.names(), (std::vector<std::string>{"m", "table0", "z"}));
    // The current index is put on "z" while "m" is changed, so a dialog that worked on the current
    // table would show or overwrite 7, 8, 9 instead.
    t.para().m_iCurrentIndex = 2;  // "z" is current
    // The dialog shows the named table's values, not the current table's.
    {
        CKEnergyTableDlg dialog(&t.device, CString(L"m"));
        dialog.init();
        EXPECT_EQ(dialog.getText(CKEnergyTableDlg::ID_FIRST_VALUE + 2).ToUtf8(), "3");
    }
    ASSERT_EQ(t.run(L"m", L"n", {4, 5, 6}), IDOK);
    EXPECT_TRUE(answers.boxes.empty());
    EXPECT_EQ(t.names(), (std::vector<std::string>{"n", "table0", "z"}));
    // This refers to the list itself, not to a copy, so the checks after the next run see its
    // result. The indexes hold because that run keeps the name and so the order.
    const auto& tables = t.para().m_EnergyTables;
    EXPECT_EQ(tables[0].values[2], 6);
    EXPECT_EQ(tables[2].values[0], 7);
    EXPECT_EQ(tables[2].values[2], 9);
    // Keeping the name changes only that table's values.
    t.para().m_iCurrentIndex = 2;
    std::vector<int> rising(CKEnergyTableDlg::POINTS);
    for (size_t i = 0; i < rising.size(); ++i)
        rising[i] = static_cast<int>(50 * i / 20);
    ASSERT_EQ(t.run(L"table0", L"table0", rising), IDOK);
    EXPECT_EQ(t.names(), (std::vector<std::string>{"n", "table0", "z"}));
    EXPECT_EQ(tables[1].values[20], 50);
    EXPECT_EQ(tables[2].values[1], 8);
    EXPECT_EQ(tables[0].values[1], 5);
}

TEST_F(SettingsPages, TablesKeepTheirLoadOrder)
{
    TableDevice t;
    Answers answers;
    // Added tables take their place in name order; the index follows.
    ASSERT_EQ(t.run(L"", L"m"), IDOK);
    EXPECT_EQ(t.names(), (std::vector<std::string>{"m", "table0"}));
    // "m" sorts before "table0" and takes position 0, so an index of 0 means that the added table
    // is now the current one. The same holds for "B" next.
    EXPECT_EQ(t.para().m_iCurrentIndex, 0);
    ASSERT_EQ(t.run(L"", L"B"), IDOK);
    EXPECT_EQ(t.names(), (std::vector<std::string>{"B", "m", "table0"}));
    EXPECT_EQ(t.para().m_iCurrentIndex, 0);
    // Renaming the current table "B" to "z" moves it; the index follows.
    ASSERT_EQ(t.run(L"B", L"z", {0, 1, 2}), IDOK);
    EXPECT_EQ(t.names(), (std::vector<std::string>{"m", "table0", "z"}));
    EXPECT_EQ(t.para().m_iCurrentIndex, 2);
    // Saved and loaded again: the same list, the index on the same table,
    // and no file of the old name.
    const int id = 0;
    ASSERT_TRUE(t.device.save(id));
    const fs::path tables = homeFolder() / "ini" / "Device" / "0" / "EnergyTable";
    EXPECT_FALSE(fs::exists(tables / "B.txt"));
    // A second device object is loaded from the folder, so the names, the index and the values
    // come from the files and not from memory.
    CKDevice again;
    again.load(id);
    std::vector<std::string> names;
    for (const CKEnergyTable& e : again.getEnergyTables())
        names.push_back(e.name.ToUtf8());
    EXPECT_EQ(names, (std::vector<std::string>{"m", "table0", "z"}));
    EXPECT_EQ(*again.getCurrentEnergyTableIndex(), 2);
    // The second value is the 1 typed for "z", which shows that the index leads to that table's
    // values and not just to the right position.
    EXPECT_EQ(again.getCurrentEnergyTable()[1], 1);
}

TEST_F(SettingsPages, RenamedAwayAndBackKeepsTheFile)
{
    TableDevice t;
    Answers answers;
    // The first save puts table0.txt on disk. Without it the second save would have no earlier
    // file that it could wrongly remove as one of a renamed table.
    ASSERT_TRUE(t.device.save(0));
    // table0 -> x -> table0: the file of "table0" is still a table's file.
    ASSERT_EQ(t.run(L"table0", L"x"), IDOK);
    ASSERT_EQ(t.run(L"x", L"table0"), IDOK);
    ASSERT_TRUE(t.device.save(0));
    const fs::path tables = homeFolder() / "ini" / "Device" / "0" / "EnergyTable";
    EXPECT_TRUE(fs::exists(tables / "table0.txt"));
    EXPECT_FALSE(fs::exists(tables / "x.txt"));
}

TEST_F(SettingsPages, DeletingATableUsesTheDeviceFolder)
{
    CKSetting setting;
    // Two devices; the second lives in folder 1 and is then first in the list.
    setting.addDevice(new CKDevice(CKDevice::DEFAULT_ARM_TYPE_CODE, CString(L"A")));
    setting.addDevice(new CKDevice(CKDevice::DEFAULT_ARM_TYPE_CODE, CString(L"B")));
    setting.renumberDevices();
    ASSERT_TRUE(setting.saveDevices());
    // The pointer is taken while the device is still second in the list, and it is used again
    // after the first device has been removed.
    CKDevice* b = setting.getDevice(1);
    CKEnergyTable extra;
    extra.name = L"keep";
    b->getLaserPara()->insertTable(extra);
    ASSERT_TRUE(b->save(1));
    // Both devices get a table of the same name, so deleting by list position would remove the
    // file in folder 0. The later checks can then tell the two folders apart.
    setting.getDevice(0)->getLaserPara()->insertTable(extra);
    ASSERT_TRUE(setting.getDevice(0)->save(0));
    setting.removeDevice(0);  // B is at position 0, its files in folder 1
    const fs::path device = homeFolder() / "ini" / "Device";
    ASSERT_TRUE(fs::exists(device / "1" / "EnergyTable" / "keep.txt"));
    CKLaserParaDlg page(b, &setting.getDevices());
    page.init();
    Answers answers;
    page.select(CKLaserParaDlg::ID_POWER_TABLE, 0);
    // "keep" sorts before "table0", so it is entry 0. Confirming this first makes sure that the
    // click deletes the table whose file is checked.
    ASSERT_EQ(page.getItem(CKLaserParaDlg::ID_POWER_TABLE, 0).ToUtf8(), "keep");
    page.click(CKLaserParaDlg::ID_DELETE);
    EXPECT_FALSE(fs::exists(device / "1" / "EnergyTable" / "keep.txt"));
    EXPECT_TRUE(fs::exists(device / "0" / "EnergyTable" / "keep.txt")) << "another device's table";
    EXPECT_EQ(page.getItemCount(CKLaserParaDlg::ID_POWER_TABLE), 1);
    // Deleting the last table leaves the combo empty.
    page.select(CKLaserParaDlg::ID_POWER_TABLE, 0);
    page.click(CKLaserParaDlg::ID_DELETE);
    // After the first deletion "table0" has moved up to entry 0, so selecting 0 again removes it
    // too and leaves no entry.
    EXPECT_EQ(page.getItemCount(CKLaserParaDlg::ID_POWER_TABLE), 0);
}
