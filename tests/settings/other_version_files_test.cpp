// Settings files whose records carry a version the program does not read:
// each is told with its file, nothing of it is lost (a preset keeps its
// place in its list and its file byte for byte, no add writes over it, the
// end of a run leaves the defaults and options as they are), and a record
// saved deliberately from its dialog is stored, a copy of the file of the
// other version kept beside it.
#include "app_test_support.h"
#include "orvextool_run.h"
#include "orvex/settings/record_check.h"
#include "orvex/settings/setting.h"
#include "orvex/settings/settings_write.h"
#include "platform/atomic_file.h"
#include "platform/message_box.h"
#include "platform/path_map.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

using namespace apptest;

namespace {

namespace fs = std::filesystem;

// `text` with the first `from` after `after` replaced by `to`.
std::string replacedAfter(std::string text, const std::string& after, const std::string& from, const std::string& to)
{
    const size_t start = text.find(after);
    const size_t at = start == std::string::npos ? std::string::npos : text.find(from, start);
    if (at == std::string::npos)
        return "<" + from + " not found>";
    return text.replace(at, from.size(), to);
}

// How many copies kept beside a file hold these bytes, by the reason in
// their name ("damaged", "other-version").
int copiesOf(const std::string& file, const std::string& reason, const std::string& bytes)
{
    const fs::path path(file);
    int copies = 0;
    for (const auto& e : fs::directory_iterator(path.parent_path())) {
        std::string kept;
        copies += e.path().filename().string().rfind(path.filename().string() + "." + reason + "-", 0) == 0 &&
                  platform::readWholeFile(e.path().string(), kept) && kept == bytes;
    }
    return copies;
}

std::vector<std::string> shownTexts()
{
    std::vector<std::string> out;
    for (const auto& box : platform::shownMessageBoxes())
        out.push_back(box.text.ToUtf8());
    return out;
}

} // namespace

// The light-guide-plate records of another version: a dot-grid preset, the
// vertical engraving section of a line-grid preset, both defaults and the
// options. Each is told once with its file and the section; the presets
// keep their places (the one not read shows its version and file and
// holds nothing a dialog loads); an add and the end of the run leave the
// five files as they are. Saved deliberately from its dialog, a preset or
// a default is stored as a record this program reads, the copy keeping
// what the file held.
TEST(OtherVersionFiles, LightGuidePlateRecordsAreToldKeptAndStoredWhenSavedDeliberately)
{
    platform::deleteTree((getModuleFolder() + L"ini").GetString());
    {
        CKSetting s;
        for (const wchar_t* name : {L"a", L"b"}) {
            s.getLgpGridDotPresets().AddTail(new CKLGPGridDotSetting(name));
            s.getLgpGridPresets().AddTail(new CKLGPGridSetting(name));
        }
        s.saveLgpSettings();
    }
    const CString lgp = CKSetting::getLgpFolder();
    const CString dot = lgp + CKSetting::LGP_GRID_DOT_FOLDER + L"\\";
    const CString line = lgp + CKSetting::LGP_GRID_FOLDER + L"\\";
    const struct {
        CString file;
        std::string section;
        std::string version;
    } changes[] = {{dot + L"0.ini", "GridDotSetting", "2"},
                   {dot + L"Default.ini", "GridDotSetting", "2"},
                   {line + L"0.ini", "VerEngraveSetting", "3"},
                   {line + L"Default.ini", "LGPGridSetting", "2"},
                   {lgp + L"Option.ini", "LGPSetting", "2"}};
    std::map<std::string, std::string> other;  // by the system's path
    for (const auto& c : changes) {
        const std::string bytes =
            replacedAfter(bytesOf(c.file), "[" + c.section + "]", "Version=1", "Version=" + c.version);
        writeBytes(c.file, bytes);
        other[systemPath(c.file).ToUtf8()] = bytes;
    }
    const std::string second = bytesOf(dot + L"1.ini");

    platform::clearShownMessageBoxes();
    beginDamageRun();
    CKSetting s;
    s.loadLgpSettings();
    const std::vector<std::string> texts = shownTexts();
    ASSERT_EQ(texts.size(), std::size(changes)) << ::testing::PrintToString(texts);
    for (size_t i = 0; i < std::size(changes); ++i) {
        const std::string& text = texts[i];
        EXPECT_NE(text.find(systemPath(changes[i].file).ToUtf8() + " " + (i + 1 == std::size(changes) ? "are" : "is") +
                            " of a version this program does not read ([" +
                            changes[i].section + "] holds version " + changes[i].version + ")"),
                  std::string::npos)
            << text;
        EXPECT_TRUE(s.getDamagedFiles().has(changes[i].file));
    }
    ASSERT_EQ(s.getLgpGridDotPresets().GetCount(), 2);
    EXPECT_EQ(s.getLgpGridDotPreset(0)->getName(), CString(L"(version 2 0.ini)"));
    EXPECT_FALSE(s.getLgpGridDotPreset(0)->isRead());
    EXPECT_EQ(s.getLgpGridDotPreset(1)->getName(), CString(L"b"));
    ASSERT_EQ(s.getLgpGridPresets().GetCount(), 2);
    EXPECT_EQ(s.getLgpGridPreset(0)->getName(), CString(L"a"));  // its own section was read
    EXPECT_FALSE(s.getLgpGridPreset(0)->isRead());

    // An add (the folder written, as the dialogs' Save as leaves it) and
    // the end of the run: the files of the other version as they were.
    s.getLgpGridDotPresets().AddTail(new CKLGPGridDotSetting(L"c"));
    s.saveLgpPreset(2, true);
    s.saveLgpPresets(true);
    s.saveLgpSettings();
    for (const auto& [file, bytes] : other) {
        SCOPED_TRACE(file);
        EXPECT_EQ(bytesOf(CString::FromUtf8(file.c_str())), bytes);
        EXPECT_EQ(copiesOf(file, "other-version", bytes), 1);
    }
    EXPECT_EQ(bytesOf(dot + L"1.ini"), second);
    EXPECT_EQ(iniValue(dot + L"2.ini", L"GridDotSetting", L"Name"), L"c");

    // Saved deliberately: the preset's row saved, the dialogs' OK.
    s.getLgpGridDotPreset(0)->m_dGridWidth = 12.0;
    s.saveLgpPreset(0, true);
    s.saveLgpPreset(0, false);
    s.getDefaultLgpGridDotSetting()->m_dGridWidth = 34.0;
    s.saveLgpPreset(-1, true);
    EXPECT_EQ(iniValue(dot + L"0.ini", L"GridDotSetting", L"Version"), L"1");
    EXPECT_EQ(iniValue(dot + L"0.ini", L"GridDotSetting", L"GridWidth"), L"12.000");
    EXPECT_EQ(iniValue(line + L"0.ini", L"VerEngraveSetting", L"Version"), L"1");
    EXPECT_EQ(iniValue(dot + L"Default.ini", L"GridDotSetting", L"GridWidth"), L"34.000");
    for (const auto& [file, bytes] : other)
        EXPECT_EQ(copiesOf(file, "other-version", bytes), 1) << file;

    // The next start reads them without a word; the options and the
    // line-grid default, never saved deliberately, are still told.
    platform::clearShownMessageBoxes();
    beginDamageRun();
    CKSetting again;
    again.loadLgpSettings();
    const std::vector<std::string> later = shownTexts();
    ASSERT_EQ(later.size(), 2u) << ::testing::PrintToString(later);
    EXPECT_NE(later[0].find(systemPath(line + L"Default.ini").ToUtf8()), std::string::npos);
    EXPECT_NE(later[1].find(systemPath(lgp + L"Option.ini").ToUtf8()), std::string::npos);
    EXPECT_DOUBLE_EQ(again.getLgpGridDotPreset(0)->m_dGridWidth, 12.0);
}

// A cut, engraving or bitmap preset of another version, edited and
// confirmed in its dialog (its own file saved): what was confirmed is
// stored as a record this program reads, the copy keeping the other
// version.
TEST(OtherVersionFiles, LayerPresetsSavedDeliberatelyAreStored)
{
    for (const wchar_t* folderName :
         {CKSetting::CUT_PRESET_FOLDER, CKSetting::ENGRAVE_PRESET_FOLDER, CKSetting::BITMAP_PRESET_FOLDER}) {
        const bool cut = CString(folderName) == CKSetting::CUT_PRESET_FOLDER;
        SCOPED_TRACE(CString(folderName).ToUtf8());
        platform::deleteTree((getModuleFolder() + L"ini").GetString());
        const CString folder = CKSetting::getPresetFolder(folderName);
        SHCreateDirectoryExW(nullptr, folder.GetString(), nullptr);
        const CString file = folder + L"0.ini";
        writeBytes(file, "[" + CString(folderName).ToUtf8() + "]\r\nVersion=2\r\nName=future\r\nNewKey=x\r\n");
        const std::string other = bytesOf(file);
        platform::clearShownMessageBoxes();
        beginDamageRun();
        CKSetting s;
        const bool engrave = CString(folderName) == CKSetting::ENGRAVE_PRESET_FOLDER;
        CKObList& list = engrave ? s.getEngraveSettingPresets() : s.getBitmapSettingPresets();
        CKEngraveSetting& defaults = engrave ? *s.getDefaultEngraveSetting() : *s.getDefaultBitmapSetting();
        if (cut)
            s.loadCutSettingPresets();
        else
            s.loadPresetList(defaults, list, folderName);
        ASSERT_EQ(shownTexts().size(), 1u);
        EXPECT_NE(shownTexts()[0].find(systemPath(file).ToUtf8() + " is of a version"), std::string::npos);
        if (cut) {
            ASSERT_NE(s.getCutSettingPreset(0), nullptr);
            EXPECT_EQ(s.getCutSettingPreset(0)->m_sName, CString(L"(version 2 0.ini)"));
            s.getCutSettingPreset(0)->m_sName = L"steel";
        } else {
            ASSERT_EQ(list.GetCount(), 1);
            auto* preset = static_cast<CKEngraveSetting*>(list.GetHead());
            EXPECT_EQ(preset->m_sName, CString(L"(version 2 0.ini)"));
            preset->m_sName = L"steel";
        }
        s.savePresetsAndTables();
        EXPECT_EQ(bytesOf(file), other);
        if (cut)
            s.savePresetFile(folderName, 0);
        else
            s.savePresetList(defaults, list, folderName);
        if (!cut) {
            // The folder's save is no deliberate save of that preset.
            EXPECT_EQ(bytesOf(file), other);
            s.savePresetFile(folderName, 0);
        }
        EXPECT_EQ(iniValue(file, folderName, L"Version"), L"1");
        EXPECT_EQ(iniValue(file, folderName, L"Name"), L"steel");
        EXPECT_EQ(copiesOf(platform::mapPath(file.GetString()), "other-version", other), 1);
    }
}

namespace {

using tooltest::OrvextoolTest;
using tooltest::readFile;
using tooltest::ToolRun;
using tooltest::writeFile;

} // namespace

// Through the tool, for every preset kind: a preset whose file holds
// another version stays listed in its place (its version and file shown),
// is told with its file on every command that reads the folder, and
// neither an add nor a removal of another preset nor the end of a run
// writes over its file.
TEST_F(OrvextoolTest, PresetsOfAnotherVersionStayListedAndNoAddWritesOverThem)
{
    const struct {
        const char* kind;
        const char* folder;
        const char* section;
    } kinds[] = {{"cut", "CutSetting", "CutSetting"},
                 {"engrave", "EngraveSetting", "EngraveSetting"},
                 {"bitmap", "BitmapSetting", "BitmapSetting"},
                 {"griddot", "LGPSetting/GridDotSetting", "GridDotSetting"},
                 {"lgpgrid", "LGPSetting/LGPGridSetting", "LGPGridSetting"}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.kind);
        fs::remove_all(home + "/ini");
        const std::string folder = home + "/ini/Setting/" + k.folder + "/";
        for (const char* name : {"a", "b", "c"})
            ASSERT_EQ(run({"preset", "add", k.kind, name}).status, 0);
        const std::string file = folder + "1.ini";
        const std::string other =
            replacedAfter(readFile(file), std::string("[") + k.section + "]", "Version=1", "Version=2");
        writeFile(file, other);
        const std::string third = readFile(folder + "2.ini");

        ToolRun r = run({"preset", "list", k.kind});
        EXPECT_EQ(r.out, "0\ta\n1\t(version 2 1.ini)\n2\tc\n");
        EXPECT_NE(r.err.find(file + " is of a version this program does not read ([" + k.section +
                             "] holds version 2)"),
                  std::string::npos)
            << r.err;

        r = run({"preset", "add", k.kind, "d"});
        EXPECT_EQ(r.out, "3\n");
        EXPECT_EQ(readFile(file), other) << "written over by the add of another preset";
        EXPECT_EQ(readFile(folder + "2.ini"), third);
        EXPECT_NE(readFile(folder + "3.ini").find("Name=d\r\n"), std::string::npos);

        // Removing preset 0 moves the file down as it is, its copy with it.
        run({"preset", "remove", k.kind, "0"});
        EXPECT_EQ(readFile(folder + "0.ini"), other);
        EXPECT_EQ(readFile(folder + "1.ini"), third);
        EXPECT_EQ(copiesOf(folder + "0.ini", "other-version", other), 1);
        EXPECT_EQ(copiesOf(folder + "1.ini", "other-version", other), 0);
        run({"settings", "resave"});
        EXPECT_EQ(readFile(folder + "0.ini"), other);
        EXPECT_EQ(run({"preset", "list", k.kind}).out, "0\t(version 2 0.ini)\n1\tc\n2\td\n");
    }
}

// The end of a run through the tool leaves the light-guide-plate options
// and defaults of another version as they are, and tells each.
TEST_F(OrvextoolTest, TheEndOfARunLeavesOptionsAndDefaultsOfAnotherVersion)
{
    const std::string lgp = home + "/ini/Setting/LGPSetting/";
    const std::map<std::string, std::string> files = {
        {lgp + "Option.ini", "[LGPSetting]\r\nVersion=2\r\nDotStyle=3\r\nMinRatio=0.5\r\nFutureKey=x\r\n"},
        {lgp + "GridDotSetting/Default.ini", "[GridDotSetting]\r\nVersion=2\r\nName=future\r\nGridWidth=77.000\r\n"},
        {lgp + "LGPGridSetting/Default.ini", "[LGPGridSetting]\r\nVersion=0\r\nWidth=12.000\r\n"}};
    for (const auto& [file, bytes] : files)
        writeFile(file, bytes);
    const ToolRun r = run({"settings", "resave"});
    for (const auto& [file, bytes] : files) {
        SCOPED_TRACE(file);
        EXPECT_EQ(readFile(file), bytes);
        EXPECT_NE(r.err.find(file + (file.find("Option.ini") != std::string::npos ? " are" : " is") +
                             " of a version this program does not read"),
                  std::string::npos)
            << r.err;
    }
}

namespace {

// A device record's file with the section's version other than 1: its
// "Version=1" made 2, or, in a section that holds none, a "Version=2" put
// first.
std::string ofAnotherVersion(const std::string& bytes, const std::string& section)
{
    const std::string head = "[" + section + "]\r\n";
    const size_t at = bytes.find(head);
    if (at == std::string::npos)
        return "<" + head + " not found>";
    const size_t end = bytes.find("\r\n[", at);
    const size_t version = bytes.find("\r\nVersion=1\r\n", at);
    std::string out = bytes;
    if (version != std::string::npos && version < end)
        return out.replace(version + 10, 1, "2");
    return out.insert(at + head.size(), "Version=2\r\n");
}

// The lines of a file that set a version.
std::vector<std::string> versionLines(const std::string& bytes)
{
    std::vector<std::string> out;
    for (size_t at = bytes.find("Version="); at != std::string::npos; at = bytes.find("Version=", at + 1))
        if (at == 0 || bytes[at - 1] == '\n')
            out.push_back(bytes.substr(at, bytes.find_first_of("\r\n", at) - at));
    return out;
}

} // namespace

// Through the tool, every device record kind that carries a version: its
// file of another version (in the section that carries it) beside a second
// file of another version of the same device (the network settings, or
// the motor settings where the network settings are the case). The record
// changed in its page of the System Setting dialog and confirmed (the scan
// record in its own page, then saved) is stored as version 1 with the
// change, a copy beside it keeping the file of the other version; the
// second file, whose record was not changed, and every other file of the
// device are as they were. The result used files of another version: each
// is named in the closing line, status 2.
TEST_F(OrvextoolTest, DeviceRecordsOfAnotherVersionChangedInTheirPagesAreStoredAsVersionOne)
{
    const char* const codes[] = {"68140000", "65140000", "64140000", "58140000", "57140000",
                                 "59140000", "43140000", "52220000", "56140000"};
    for (const char* code : codes)
        ASSERT_EQ(run({"device", "create", "--type", code, "--name", std::string("m") + code}).status, 0);
    ASSERT_EQ(run({"machine-settings", "page", "scan", "--device", "8", "save"}).status, 0);
    const std::string ini = home + "/ini";
    const std::string kept = home + "/ini.kept";
    fs::copy(ini, kept, fs::copy_options::recursive);

    const struct {
        int device;
        std::string file, section;
        const char* tab;  // the System Setting tab (none: the scan page)
        std::string edit, stored;
    } cases[] = {
        {0, "MotorSetting.ini", "Motorinfo", "0", "1583=777", "m_uiWorkArea=777"},
        {0, "MotorSetting.ini", "MotorY", "0", "1399=555", "m_uiWorkArea=555"},
        {0, "MotionPara.ini", "MotionPara", "1", "1518=2500", "Xaccel=2500.000"},
        {0, "NetSetting.ini", "NetSetting", "2", "1581=4321", "Timeout=4321"},
        {0, "LaserPara.ini", "LaserPara", "3", "1293=77", "Energylevelhigh=77.000"},
        {0, "ControlPara.ini", "ControlPara", "4", "1192=12", "Laserstartposx=12"},
        {0, "TWYSetting.ini", "TWYSetting", "6", "1799=250", "SendDist=250.000"},
        {1, "QIZSetting.ini", "QIZSetting", "6", "1356=800", "MotionRpm=800"},
        {2, "JOVSetting.ini", "JOVSetting", "6", "1502=3", "Ratio1=3"},
        {3, "RGXSetting.ini", "RGXSetting", "6", "1227=20", "ZShiftDistance=20.000"},
        {4, "FYNSetting.ini", "FYNSetting", "6", "1808=900", "LightDelayTime=900"},
        {5, "UTORQSetting.ini", "UTORQSetting", "6", "1289=50", "TwoHeadDistance=50.000"},
        {6, "XABSetting.ini", "XABSetting", "6", "1507=1000", "DelayTime=1000"},
        {7, "MotorSetting.ini", "Motorinfo", "0", "2113=700", "m_uiWorkArea=700"},
        {7, "NetSetting.ini", "NetSetting", "2", "1966=192.168.1.9", "Ipaddress=-1062731511"},
        {7, "LaserPara.ini", "LaserPara", "3", "1293=70", "Energylevelhigh=70.000"},
        {8, "ScanPara.ini", "ScanParaSetting", nullptr, "1446=90", "ScanSpeed=150.000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.device) + " " + c.file + " [" + c.section + "]");
        fs::remove_all(ini);
        fs::copy(kept, ini, fs::copy_options::recursive);
        const std::string folder = ini + "/Device/" + std::to_string(c.device) + "/";
        const std::string file = folder + c.file;
        const std::string other = ofAnotherVersion(readFile(file), c.section);
        writeFile(file, other);
        const bool network = c.file == "NetSetting.ini";
        const std::string second = folder + (network ? "MotorSetting.ini" : "NetSetting.ini");
        writeFile(second, ofAnotherVersion(readFile(second), network ? "Motorinfo" : "NetSetting"));
        std::map<std::string, std::string> before;
        for (const auto& e : fs::directory_iterator(folder))
            if (e.is_regular_file())
                before[e.path().string()] = readFile(e.path().string());

        const std::string device = std::to_string(c.device);
        const ToolRun r =
            c.tab != nullptr
                ? run({"machine-settings", "console", "--device", device, "tab", c.tab, "page:set " + c.edit, "click", "1"})
                : run({"machine-settings", "page", "scan", "--device", device, "set", c.edit, "ok", "save"});
        EXPECT_EQ(r.status, 2) << r.err;
        for (const std::string& used : {file, second})
            EXPECT_NE(r.err.find("orvextool: the result used the file " + used +
                                 " of another version (defaults in place of the values it does not read)\n"),
                      std::string::npos)
                << r.err;

        const std::string stored = readFile(file);
        EXPECT_NE(stored.find("\r\n" + c.stored + "\r\n"), std::string::npos) << stored;
        const std::vector<std::string> versions = versionLines(stored);
        EXPECT_FALSE(versions.empty());
        for (const std::string& v : versions)
            EXPECT_EQ(v, "Version=1");
        EXPECT_EQ(copiesOf(file, "other-version", other), 1);
        for (const auto& [path, bytes] : before) {
            if (path != file) {
                EXPECT_EQ(readFile(path), bytes) << path;
            }
        }
    }
    fs::remove_all(kept);
}

// The record tool reads a device record as the device does: a file of
// another version is told with its file and section and its defaults are
// printed (the result used the file: status 2); a resave leaves it as it
// is.
TEST_F(OrvextoolTest, TheRecordToolTellsADeviceRecordOfAnotherVersionAndLeavesIt)
{
    ASSERT_EQ(run({"device", "create", "--type", "68140000", "--name", "m"}).status, 0);
    const std::string folder = home + "/ini/Device/0";
    const std::string file = folder + "/NetSetting.ini";
    const std::string other = ofAnotherVersion(readFile(file), "NetSetting") + "Future=kept\r\n";
    writeFile(file, other);
    for (const char* action : {"dump", "resave"}) {
        SCOPED_TRACE(action);
        const ToolRun r = run({"record", action, "net", folder});
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find(file + " are of a version this program does not read ([NetSetting] holds version 2)"),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("orvextool: the result used the file " + file + " of another version"), std::string::npos)
            << r.err;
        EXPECT_EQ(readFile(file), other);
    }
}
