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
