/*
 * Checks firmware reading, file choice and sending at two levels. Pure functions get literal
 * bytes, names and version texts, while the transfer functions talk over a socket to the
 * in-process simulator, whose log shows what arrived. A send runs as a create request, the data
 * stream and an end packet with the verdict, and the cases damage or change that verdict through
 * simulator faults. The last test joins the steps: a model takes a folder, compares its files with
 * the versions the device reports and sends the newer ones in a fixed order. Files are written
 * below the program folder, in a separate subfolder for each test that needs them.
 */
#include "orvex/machine/firmware.h"
#include "machine_link_fixture.h"
#include "orvex/armctl/arm_packet.h"
#include "orvex/settings/device.h"
#include "platform/path_map.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Keeps the order of the arguments, which matters because the find functions decide by position in
// the listing.
std::vector<CString> names(std::initializer_list<const wchar_t*> list)
{
    std::vector<CString> out;
    for (const wchar_t* n : list)
        out.emplace_back(n);
    return out;
}

// Creates the parent folders and replaces an existing file. Byte i is seed + 13 * i modulo 256, so
// seed 3 gives 3, 16, 29 and so on; a shifted or repeated stretch of data would differ.
void writeFile(const fs::path& path, size_t size, uint8_t seed)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (size_t i = 0; i < size; ++i)
        out.put(static_cast<char>(static_cast<uint8_t>(seed + i * 13)));
}

} // namespace

TEST(Firmware, TwentyWordsAndVersionReply)
{
    armsim::Options o;
    // Each word differs from its neighbours in both low bytes, so a swapped or shifted word shows
    // up. The last one, i = 19, is 0xDEAD1313.
    for (uint32_t i = 0; i < 20; ++i)
        o.firmwareWords.push_back(0xDEAD0000u + i * 0x101u);
    o.haveVersions = true;
    o.deviceNumber = 58140007;
    o.firmwareVersion = "V2.15";
    o.fpgaVersion = "V1.5";
    o.thirdVersion = "T3";
    o.programmeTime = "2026-01-02";
    o.panelVersion = 99;
    SimLink link(o);
    CKArmCmdIO io(2000);
    uint32_t words[FIRMWARE_WORDS] = {};
    CString error;
    ASSERT_TRUE(readArmFirmwareInfo(io, link.sink.get(), words, error)) << error.ToUtf8();
    EXPECT_EQ(words[0], 0xDEAD0000u);
    EXPECT_EQ(words[19], 0xDEAD0000u + 19 * 0x101u);
    // A log line reads as direction, group/subfunction, length and state: group 14, subfunction 9,
    // 11 bytes, received intact.
    EXPECT_TRUE(link.sim.saw("rx 14/9 11 ok"));

    CKArmVersions v;
    ASSERT_TRUE(readArmVersions(io, link.sink.get(), v, error)) << error.ToUtf8();
    EXPECT_EQ(v.deviceNumber, 58140007);
    EXPECT_EQ(v.firmware.ToUtf8(), "V2.15");
    EXPECT_EQ(v.fpga.ToUtf8(), "V1.5");
    EXPECT_EQ(v.third.ToUtf8(), "T3");
    EXPECT_EQ(v.programmeTime.ToUtf8(), "2026-01-02");
    EXPECT_EQ(v.panelLabel().ToUtf8(), "Wrong data");
    // 99 gives the error text and 100 gives the number, which pins the lower edge of the accepted
    // panel versions.
    v.panel = 100;
    EXPECT_EQ(v.panelLabel().ToUtf8(), "100");
}

TEST(Firmware, VersionReplyBytes)
{
    // The layout used here is an 8-byte head, the device number at 8, texts from 12 on, the panel
    // version at 68 and one last byte at 72. Head and last byte stay zero, so the parser must take
    // the fields by offset alone.
    BYTE reply[73] = {};
    // Four bytes hold two decimal digits each: 58, 14, 0 and 7 make 58 * 1000000 + 14 * 10000 + 0
    // * 100 + 7 = 58140007.
    reply[8] = 58;
    reply[9] = 14;
    reply[10] = 0;
    reply[11] = 7;
    // Five characters and seven zeros fill the 12 bytes exactly.
    std::memcpy(reply + 12, "V1.50\0\0\0\0\0\0\0", 12);
    // C8 D5 is one GBK character, U+65E5, and must come out as the three UTF-8 bytes E6 97 A5.
    // Texts in the reply are therefore converted, not copied byte by byte.
    std::memcpy(reply + 40, "\xC8\xD5", 2);
    // All bits set must read back as -1, so the panel field is signed.
    armPutU32(std::span<BYTE>(reply, 73), 68, 0xFFFFFFFFu);
    CKArmVersions v = parseArmVersions(reply);
    EXPECT_EQ(v.deviceNumber, 58140007);
    EXPECT_EQ(firmwareVersionNumber(v.firmware), 150);
    EXPECT_EQ(v.third.ToUtf8(), "\xE6\x97\xA5");
    EXPECT_EQ(v.panel, -1);
}

TEST(Firmware, NamesAndVersionTexts)
{
    struct Match {
        const wchar_t* path;
        bool match;
    };
    // The rows fix the edges of the rule: 413 counts without its leading zero, 10413 passes but
    // 1413 does not, blanks after the name are ignored, a folder in front does no harm, and the
    // extension must be .bup in lower case.
    for (const Match& m : {Match{L"main100_0413.bup", true}, Match{L"main100_1413.bup", false},
                           Match{L"main100_10413.bup", true}, Match{L"C:\\fw\\main100_0413.bup  ", true},
                           Match{L"main100_0413.BUP", false}, Match{L"main100_0413.rbf", false},
                           Match{L"main100.bup", false}, Match{L"x_413.bup", true}})
        EXPECT_EQ(isMatchingFirmwareFile(m.path), m.match) << CString(m.path).ToUtf8();
    // The digits are joined without the dot, so V1.5 is 15 but V1.50 is 150. Versions compare
    // sensibly only when they have the same number of decimals.
    EXPECT_EQ(firmwareVersionNumber(L"V2.15"), 215);
    EXPECT_EQ(firmwareVersionNumber(L"V1.5"), 15);
    EXPECT_EQ(firmwareVersionNumber(L"V1.50"), 150);
    // A label that is no number counts as 0, which makes any positive file version newer than it.
    EXPECT_EQ(labelNumber(L"Wrong data"), 0);
    EXPECT_EQ(labelNumber(L"120"), 120);
}

TEST(Firmware, NewestFilesInListingOrder)
{
    // Main: the first "main" name counts; a name without "_" ends the search.
    auto m = findMainFirmware(names({L"panel3_0413.bup", L"MAIN216_0413.bup", L"main300_0413.bup"}), 215);
    // The panel name is passed over, MAIN matches whatever its case, and main300 is not considered
    // although its version is higher.
    EXPECT_TRUE(m.found);
    EXPECT_EQ(m.name.ToUtf8(), "MAIN216_0413.bup");
    EXPECT_TRUE(m.newer);
    m = findMainFirmware(names({L"main215_0413.bup"}), 215);
    EXPECT_TRUE(m.found);
    // An equal version, 215 against 215, is found but is not newer.
    EXPECT_FALSE(m.newer);
    EXPECT_FALSE(findMainFirmware(names({L"readme.bup", L"main300_0413.bup"}), 0).found);
    // Panel against "Wrong data" (0): any version above 0 is newer.
    auto p = findPanelFirmware(names({L"main1_1.bup", L"panel5_0413.bup"}), labelNumber(L"Wrong data"));
    EXPECT_TRUE(p.found && p.newer);
    EXPECT_EQ(p.name.ToUtf8(), "panel5_0413.bup");
    // FPGA: only the first name of the listing counts.
    EXPECT_FALSE(findFpgaFirmware(names({L"xyz_1.rbf", L"FPGA_0413.rbf"}), 0).found);
    // The lower-case prefix matches as well, and 16 is above the 15 that V1.5 gives.
    auto f = findFpgaFirmware(names({L"fpga16_0413.rbf", L"xyz_1.rbf"}), 15);
    EXPECT_TRUE(f.found && f.newer);
}

TEST(Firmware, CreateRequestBytes)
{
    // 33 bytes: 8 of head, 20 for the name, 4 for the file length and 1 for the sum.
    BYTE p[33];
    buildFirmwareCreateRequest(p, FIRMWARE_KIND_PANEL, L"panel_firmware_long_name_0413.bup", 0x01020304);
    // After the AA 55 mark come 16-bit fields, low byte first: group 1, length 33 and kind 4 for a
    // panel file.
    const BYTE head[] = {0xAA, 0x55, 1, 0, 33, 0, 4, 0};
    EXPECT_EQ(0, std::memcmp(p, head, 8));
    // The name is cut to 19 characters so that byte 27, the last of its 20, stays zero and ends
    // the text.
    EXPECT_EQ(0, std::memcmp(p + 8, "panel_firmware_long", 19));
    EXPECT_EQ(p[27], 0);
    const BYTE length[] = {4, 3, 2, 1};
    EXPECT_EQ(0, std::memcmp(p + 28, length, 4));
    BYTE sum = 0;
    for (int i = 0; i < 32; ++i)
        sum = static_cast<BYTE>(sum + p[i]);
    // The last byte is the sum of all bytes before it, modulo 256.
    EXPECT_EQ(p[32], sum);
}

TEST(Firmware, SendOneFileAgainstTheSimulator)
{
    const fs::path dir = fs::path(platform::programFolder()) / "fw1";
    writeFile(dir / "main100_0413.bup", 1000, 3);
    const CString path = CString::FromUtf8((dir / "main100_0413.bup").string());
    struct Case {
        std::vector<const char*> faults;
        bool ok;
        const char* message;
    };
    // The same file is sent under three verdicts: a good one, an intact one with an error code,
    // and a damaged one that has to be asked for again.
    const Case cases[] = {
        {{}, true, "Sending data successfully"},
        // An intact end packet with code 1 fails too.
        {{"code,group=4,value=1"}, false, "Faild to send file"},
        // A damaged end packet: the result query answers.
        {{"badsum,group=4,count=1"}, true, "Sending data successfully"},
    };
    for (const Case& c : cases) {
        armsim::Options o;
        for (const char* text : c.faults) {
            armsim::Fault f;
            std::string why;
            ASSERT_TRUE(armsim::parseFault(text, f, why)) << why;
            o.faults.push_back(f);
        }
        SimLink link(o);
        CString message;
        int code = -5;
        EXPECT_EQ(sendFirmwareFile(link.sink.get(), FIRMWARE_KIND_MAIN, path, nullptr, message, &code), c.ok);
        EXPECT_EQ(message.ToUtf8(), c.message);
        // The simulator has the whole file in all three cases, so just the verdict separates
        // success from failure.
        EXPECT_TRUE(link.sim.waitFor("firmware 1 kind 1 \"main100_0413.bup\" 1000 complete"));
        // The group 3 query may appear only after a damaged end packet. The size test comes first
        // because the plain case has no faults[0] to look at.
        EXPECT_EQ(link.sim.saw("rx 3/- 9 ok"), c.faults.size() == 1 && std::string(c.faults[0]).rfind("badsum", 0) == 0);
    }
    SimLink link;
    CString message;
    // The link is connected here, so the failure can come only from the file, which does not
    // exist.
    EXPECT_FALSE(sendFirmwareFile(link.sink.get(), 1, CString::FromUtf8((dir / "none.bup").string()), nullptr, message));
    EXPECT_EQ(message.ToUtf8(), "Fail to open file");
}

// The wire of one firmware file, as the simulator saw it: the create
// request with the kind and the name, the stream, the end packet and, when
// the end packet came damaged, the query for the result.
TEST(Firmware, SendOneFileWireBytes)
{
    const fs::path dir = fs::path(platform::programFolder()) / "fw2";
    // 700 is 0x2BC and shows up as bc020000 in the create request below.
    writeFile(dir / "panel7_0413.bup", 700, 5);
    const CString path = CString::FromUtf8((dir / "panel7_0413.bup").string());
    struct Case {
        const char* fault;
        std::vector<std::string> lines;
    };
    // Each packet ends in its byte sum: for the good verdict AA + 55 + 04 + 09 is 0x10C, so 0c.
    // The damaged one carries 0d instead, which triggers the query aa55 0300 0900 0000 0b and a
    // second, good verdict.
    const Case cases[] = {
        {nullptr,
         {"rx 1/- 33 ok aa5501002100040070616e656c375f303431332e6275700000000000bc020000c6",
          "tx 2/- 9 100 aa550200090064006e", "firmware 1 kind 4 \"panel7_0413.bup\" 700 complete",
          "tx 4/- 9 0 aa550400090000000c"}},
        // The damaged verdict is asked for again with its code field.
        {"badsum,group=4,count=1",
         {"rx 1/- 33 ok aa5501002100040070616e656c375f303431332e6275700000000000bc020000c6",
          "tx 2/- 9 100 aa550200090064006e", "firmware 1 kind 4 \"panel7_0413.bup\" 700 complete",
          "tx 4/- 9 0 aa550400090000000d", "rx 3/- 9 ok aa550300090000000b", "tx 4/- 9 0 aa550400090000000c"}},
    };
    for (const Case& c : cases) {
        armsim::Options o;
        // With hex on, the log lines carry the packet bytes that the expected lines contain.
        o.hex = true;
        if (c.fault != nullptr) {
            armsim::Fault f;
            std::string why;
            ASSERT_TRUE(armsim::parseFault(c.fault, f, why)) << why;
            o.faults.push_back(f);
        }
        SimLink link(o);
        CString message;
        EXPECT_TRUE(sendFirmwareFile(link.sink.get(), FIRMWARE_KIND_PANEL, path, nullptr, message));
        std::vector<std::string> wire;
        // Lines of other kinds are dropped, and what is left is compared as a whole, so a missing,
        // extra or reordered packet fails the case.
        for (const std::string& line : link.sim.lines())
            if (line.rfind("rx ", 0) == 0 || line.rfind("tx ", 0) == 0 || line.rfind("firmware ", 0) == 0)
                wire.push_back(line);
        EXPECT_EQ(wire, c.lines) << (c.fault != nullptr ? c.fault : "intact");
    }
    // The versions request and its reply.
    armsim::Options o;
    o.hex = true;
    o.haveVersions = true;
    o.deviceNumber = 58140007;
    o.firmwareVersion = "V2.15";
    SimLink link(o);
    CKArmCmdIO io(kLinkTimeoutMs);
    CKArmVersions versions;
    CString error;
    ASSERT_TRUE(readArmVersions(io, link.sink.get(), versions, error)) << error.ToUtf8();
    // Group 19, short form, 9 bytes: the head and its sum.
    EXPECT_TRUE(link.sim.saw("rx 19/- 9 ok aa551300090000001b"));
}

// Edition 24 upgrades from a folder, whatever the family: a device as the
// device list reads it back from its folder (one the model table names and
// one it does not).
TEST(Firmware, FolderUpgradeSendsFpgaMainPanel)
{
    const fs::path dir = fs::path(platform::programFolder()) / "fw24";
    // Each file is newer than what the simulator reports: 20 against 15, 300 against 215 and 200
    // against 150. The different sizes identify the files in the log.
    writeFile(dir / "FPGA20_0413.rbf", 300, 1);
    writeFile(dir / "main300_0413.bup", 500, 2);
    writeFile(dir / "panel200_0413.bup", 70, 3);
    for (const int code : {90240000, 57240000}) {
        SCOPED_TRACE(code);
        armsim::Options o;
        o.haveVersions = true;
        o.deviceNumber = code;
        o.firmwareVersion = "V2.15";
        o.fpgaVersion = "V1.5";
        o.panelVersion = 150;
        Sim sim(o);
        CKAlwaysReachable reach;
        CKSocketIOJobExporter::setDefaultReachability(&reach);
        // The device goes to disk through a temporary and comes back into an empty object, so code
        // and edition below are those that were loaded, not those passed to a constructor.
        ASSERT_TRUE(CKDevice(code, L"ARM").save(24));
        CKDevice device;
        device.load(24);
        ASSERT_FALSE(device.isDamaged()) << device.getDamage().ToUtf8();
        ASSERT_EQ(device.getTypeCode(), code);
        ASSERT_EQ(device.getEdition(), FIRMWARE_FOLDER_EDITION);
        // The address and port are set on the loaded device, since the saved one never had those
        // of the simulator.
        device.setIpAddress(0x7F000001u);
        device.getNetSetting()->m_iPort = sim.port();
        CKFirmwareUpgraderModel model(&device);
        model.setUpgradePath(CString::FromUtf8(dir.string()));
        // Answers each box with OK, which lets the upgrade go on past its opening question.
        Boxes boxes;
        EXPECT_TRUE(model.upgrade(nullptr));
        // The exact list means one question first, one success for each of the three files and no
        // other box.
        EXPECT_EQ(boxes.texts(), (std::vector<std::string>{"Confirm the device was on and connected please!",
                                                           "Sending data successfully", "Sending data successfully",
                                                           "Sending data successfully"}));
        // The counter at the front proves the order: FPGA (kind 2), main (kind 1), then panel
        // (kind 4).
        EXPECT_TRUE(sim.waitFor("firmware 1 kind 2 \"FPGA20_0413.rbf\" 300 complete"));
        EXPECT_TRUE(sim.waitFor("firmware 2 kind 1 \"main300_0413.bup\" 500 complete"));
        EXPECT_TRUE(sim.waitFor("firmware 3 kind 4 \"panel200_0413.bup\" 70 complete"));
        CKSocketIOJobExporter::setDefaultReachability(nullptr);
    }
}
