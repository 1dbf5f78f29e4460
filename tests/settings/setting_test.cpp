// The settings store: a first start and a normal end on an empty program
// folder give the Setting.ini and registry values worked out by hand from
// the key tables; each key's conversion; the keys written when missing; the
// registry values' read rules.
#include "orvex/settings/setting.h"
#include "app_test_support.h"
#include "platform/path_map.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

using namespace apptest;

namespace {

// Gives each test a start without Setting.ini and without the program's registry key. The clearing
// is done before a test and not after it, so what the last test wrote stays behind. The settings
// folder itself is not removed; tests that need it gone delete the tree themselves.
class SettingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ini = CKSetting::getSettingIniPath();
        // The results of both deletions are ignored, since on a first run there is nothing to
        // delete.
        DeleteFileW(ini.GetString());
        RegDeleteTreeW(HKEY_CURRENT_USER, CKSetting::getRegistryRoot().GetString());
    }
    CString ini;
};

// Opens the program's key, creating it when SetUp has removed it. The caller owns the handle and
// must close it.
HKEY programKey()
{
    HKEY key = nullptr;
    DWORD disposition = 0;
    RegCreateKeyExW(HKEY_CURRENT_USER, CKSetting::getRegistryRoot().GetString(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                    KEY_ALL_ACCESS, nullptr, &key, &disposition);
    return key;
}

// Stores one DWORD and closes the key at once, so a test can change a value between two loads of
// the same CKSetting.
void setDword(const wchar_t* name, DWORD value)
{
    HKEY key = programKey();
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    RegCloseKey(key);
}

std::string readFixture(const char* name)
{
    // Binary mode keeps the line ends as stored; the caller turns them into CRLF with crlf(). A
    // file that can't be opened gives an empty string, not an error.
    std::ifstream in(std::string(ORVEX_TEST_DATA) + "/settings/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The type is part of the equality, so the same four bytes stored as REG_BINARY instead of
// REG_DWORD count as a difference.
struct RegValue {
    std::wstring name;
    DWORD type;
    std::vector<BYTE> bytes;
    bool operator==(const RegValue&) const = default;
};

// Lists the values in the order the registry enumerates them, because the first-start test
// compares them with a list in writing order. A key that does not exist gives an empty list.
std::vector<RegValue> programKeyValues()
{
    std::vector<RegValue> out;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, CKSetting::getRegistryRoot().GetString(), 0, KEY_READ, &key) != 0)
        return out;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        // Both sizes are in-out arguments: RegEnumValueW replaces them with the lengths it found.
        // They are set again on each pass, or a short name would leave too small a limit for the
        // next one.
        DWORD nameChars = 256;
        BYTE data[64];
        DWORD size = sizeof(data);
        DWORD type = 0;
        // Any error ends the list, not only the end of the values. The buffers hold names of up to
        // 255 characters and 64 bytes of data, so a test with longer values needs larger ones.
        if (RegEnumValueW(key, i, name, &nameChars, nullptr, &type, data, &size) != 0)
            break;
        out.push_back({name, type, std::vector<BYTE>(data, data + size)});
    }
    RegCloseKey(key);
    return out;
}

// Gives the bytes of a DWORD as the registry stores them, lowest first: 500 is 0x1F4 and becomes
// F4 01 00 00.
std::vector<BYTE> dword(uint32_t v)
{
    return {static_cast<BYTE>(v), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v >> 16), static_cast<BYTE>(v >> 24)};
}

} // namespace

TEST_F(SettingTest, FirstStartAndEndWriteTheDefaultsOfTheKeyTables)
{
    {
        // The inner block ends this object's life before the file and registry are read, as the
        // end of the program would. The splash flag is read first, while there is no file yet, and
        // loadAll must still report success.
        CKSetting setting;
        EXPECT_FALSE(setting.readOpenSplash());
        EXPECT_TRUE(setting.loadAll());
        setting.saveAll();
    }
    std::string expected = readFixture("first_start_Setting.ini");
    const std::string savePath = (getModuleFolder() + L"Temp\\").ToNarrow();
    // The save path depends on where the test program lies, so the fixture holds a mark in its
    // place. The 10 is the length of that mark and must change with it.
    expected.replace(expected.find("@SAVEPATH@"), 10, savePath);
    EXPECT_EQ(bytesOf(ini), crlf(expected));

    // Written at exit in this order; the values read but never written are
    // not created. The doubles are the little-endian bytes of 300.0, 0.12,
    // 5.0 and 3.0.
    const std::vector<RegValue> registry = {
        {L"LowAcceleration", REG_BINARY, {0x00, 0x00, 0x00, 0x00, 0x00, 0xc0, 0x72, 0x40}},
        {L"LowAccelLength", REG_BINARY, {0xb8, 0x1e, 0x85, 0xeb, 0x51, 0xb8, 0xbe, 0x3f}},
        {L"SrcMarkerDiameterLimit", REG_BINARY, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x14, 0x40}},
        {L"NewMarkerDiameter", REG_BINARY, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x40}},
        {L"ArmSystemClock", REG_DWORD, dword(50)},
        {L"ArmSpeedCounterRange", REG_DWORD, dword(32)},
        {L"ArmAccelTimerRange", REG_DWORD, dword(16)},
        {L"ArmAccelTimerRepeatTime", REG_DWORD, dword(1)},
        {L"ArmAAccelX", REG_DWORD, dword(500)},
        {L"ArmAAccelY", REG_DWORD, dword(200)},
        {L"Debug", REG_DWORD, dword(0)},
        // The device list's current index, written after the devices.
        {L"current", REG_DWORD, dword(0)},
    };
    // Comparing the whole list also catches a value too many, such as one that is read but must
    // not be created.
    EXPECT_EQ(programKeyValues(), registry);

    // A second start and end leave the file as it is.
    const std::string first = bytesOf(ini);
    {
        // This run reads its values from the file instead of taking defaults. A value whose text
        // changed between reading and writing would alter the bytes here.
        CKSetting setting;
        setting.readOpenSplash();
        setting.loadAll();
        setting.saveAll();
    }
    EXPECT_EQ(bytesOf(ini), first);
}

TEST_F(SettingTest, EachKeyConvertsItsTextAsItsRowSays)
{
    using Get = double (*)(const CKSetting&);
    // The getters return double so that integers, flags and doubles fit in one table. They capture
    // nothing, which lets the lambdas convert to the plain function pointer Get.
    struct Case {
        const wchar_t* section;
        const wchar_t* key;
        const wchar_t* text;  // null: the key is absent
        Get get;
        double expected;
    };
    // Where the decimal-point test applies, a '.' in the text selects decimal reading. AutoColor
    // "1.5" is therefore cut to 1 and counts as on, while "2" is off. LimitAngle "1e3" has no '.',
    // so integer reading stops at the 'e' and gives 1; CheckDist has no such test and reads "1e-1"
    // as 0.1. BorderEnergy is held within 0 to 100, a BorderSpeed too large for an int stops at
    // INT_MAX, and "nan.0" gives 0.
    const Case cases[] = {
        // Plain integer reading: the whole part.
        {L"GRIDSETTING", L"GridSpaceX", L"12.7", [](const CKSetting& s) -> double { return s.m_iGridSpaceX; }, 12},
        {L"GRIDSETTING", L"GridSpaceY", L"0", [](const CKSetting& s) -> double { return s.m_iGridSpaceY; }, 0},
        {L"OTHER", L"PolygonSides", L"8.9", [](const CKSetting& s) -> double { return s.m_iPolygonSides; }, 8},
        // Flags: any non-zero value is on, after the decimal-point test.
        {L"OTHER", L"BorderLightOut", L"1.0", [](const CKSetting& s) -> double { return s.m_iBorderLightOut; }, 1},
        {L"OTHER", L"BorderLightOut", L"0.0", [](const CKSetting& s) -> double { return s.m_iBorderLightOut; }, 0},
        {L"OTHER", L"BorderLightOut", L"7", [](const CKSetting& s) -> double { return s.m_iBorderLightOut; }, 1},
        {L"OPERTION", L"CorelDraw_Y", L"0", [](const CKSetting& s) -> double { return s.m_bCorelDrawY; }, 0},
        {L"OPERTION", L"AutoSave", L"3", [](const CKSetting& s) -> double { return s.m_iAutoSave; }, 1},
        // On only for exactly 1.
        {L"OPERTION", L"AutoColor", L"1", [](const CKSetting& s) -> double { return s.m_iAutoColor; }, 1},
        {L"OPERTION", L"AutoColor", L"2", [](const CKSetting& s) -> double { return s.m_iAutoColor; }, 0},
        {L"OPERTION", L"AutoColor", L"1.5", [](const CKSetting& s) -> double { return s.m_iAutoColor; }, 1},
        // The number rule on doubles: without '.', an integer.
        {L"OTHER", L"LimitAngle", L"2.5", [](const CKSetting& s) -> double { return s.m_dLimitAngle; }, 2.5},
        {L"OTHER", L"LimitAngle", L"1e3", [](const CKSetting& s) -> double { return s.m_dLimitAngle; }, 1},
        {L"OTHER", L"LimitAngle", nullptr, [](const CKSetting& s) -> double { return s.m_dLimitAngle; }, 5.0},
        {L"OTHER", L"ExtendHeadSpace", nullptr, [](const CKSetting& s) -> double { return s.m_dExtendHeadSpace; }, 0},
        // Plain decimal reading.
        {L"OPERTION", L"CheckDist", L"1e-1", [](const CKSetting& s) -> double { return s.m_dCheckDist; }, 0.1},
        {L"SMOOTHPARA", L"Tolerance", L"0.25", [](const CKSetting& s) -> double { return s.m_SmoothingPara.getTolerance(); }, 0.25},
        {L"SMOOTHPARA", L"SharpCorner", L"2.9", [](const CKSetting& s) -> double { return s.m_SmoothingPara.getSharpCorner(); }, 2},
        {L"SMOOTHPARA", L"RoundCorner", L"3", [](const CKSetting& s) -> double { return s.m_SmoothingPara.getRoundCorner(); }, 1},
        // Limits and bad text.
        {L"OTHER", L"BorderEnergy", L"150", [](const CKSetting& s) -> double { return s.m_fBorderEnergy; }, 100},
        {L"OTHER", L"BorderEnergy", L"-5.5", [](const CKSetting& s) -> double { return s.m_fBorderEnergy; }, 0},
        {L"OTHER", L"BorderSpeed", L"fast", [](const CKSetting& s) -> double { return s.m_iBorderSpeed; }, 0},
        {L"OTHER", L"BorderSpeed", L"99999999999.0", [](const CKSetting& s) -> double { return s.m_iBorderSpeed; }, INT_MAX},
        {L"OTHER", L"XMoveDis", L"nan.0", [](const CKSetting& s) -> double { return s.m_dXMoveDis; }, 0},
        {L"DIVIDEELEMENT", L"DRectWidth", L"-30", [](const CKSetting& s) -> double { return s.m_iDRectWidth; }, -30},
        {L"PREVIEW", L"PreviewSpeedSet", L"4", [](const CKSetting& s) -> double { return s.m_iPreviewSpeedSet; }, 1},
        {L"INNEROUTLINE", L"OpDistance", L"0.75", [](const CKSetting& s) -> double { return s.m_dOpDistance; }, 0.75},
        // The write-when-missing keys: decimal and integer readings.
        {L"OPERTION", L"PauseSpeed", L"20", [](const CKSetting& s) -> double { return s.m_dPauseSpeed; }, 20},
        {L"OPERTION", L"SameFileName", L"2", [](const CKSetting& s) -> double { return s.m_iSameFileName; }, 1},
        // The records of their own sections.
        {L"ORDERPARA", L"OrderType", L"2.7", [](const CKSetting& s) -> double { return s.m_OrderPara.m_iOrderType; }, 2},
        {L"ORDERPARA", L"AutoOrder", L"0", [](const CKSetting& s) -> double { return s.m_OrderPara.m_bAutoOrder; }, 0},
        // Lengths of the ordering that are not a number (or at or below 0)
        // read as the default 10, since an ordering by them never ends.
        {L"ORDERPARA", L"Radius", L"x", [](const CKSetting& s) -> double { return s.m_OrderPara.m_dRadius; }, 10},
        {L"GRAPHICSFILL", L"ColumnDis", L"3.5", [](const CKSetting& s) -> double { return s.getGraphicsFillPara()->m_dColumnDis; }, 3.5},
        {L"GRAPHICSFILL", L"RowDis", nullptr, [](const CKSetting& s) -> double { return s.getGraphicsFillPara()->m_dRowDis; }, 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.section).ToUtf8() + "/" + CString(c.key).ToUtf8());
        // Each case starts without a file and with a new CKSetting, so neither a key nor a member
        // left by the case before can supply the expected value.
        DeleteFileW(ini.GetString());
        CKSetting setting;
        // The folder must exist before the key can be written, as writing an ini value does not
        // create directories. An already existing folder only gives an error code, which is
        // ignored.
        SHCreateDirectoryExW(nullptr, CKSetting::getSettingFolder().GetString(), nullptr);
        // With a null text nothing is written, so the expected number is the default: 5.0 for
        // LimitAngle and 2.0 for RowDis.
        if (c.text != nullptr)
            setIni(ini, c.section, c.key, c.text);
        // The readers' rules (the start-up also judges the file whole).
        setting.loadSettingIniFrom(ini.GetString());
        EXPECT_DOUBLE_EQ(c.get(setting), c.expected);
    }
}

TEST_F(SettingTest, OneKeySetInMemoryTakesTheReadersRuleAndLeavesTheRestAndTheFile)
{
    // With the folder gone, loadAll has to build the file from nothing, so the text noted next
    // does not depend on earlier tests.
    platform::deleteTree(CKSetting::getSettingFolder().GetString());
    {
        CKSetting first;
        ASSERT_TRUE(first.loadAll());
    }
    const std::wstring fileBefore = iniValue(ini, L"OTHER", L"BorderEnergy");
    // Values held only in memory, of several sections read as a whole.
    auto prepare = [](CKSetting& s) {
        // The load must come first, as it would overwrite the three values set after it. They
        // differ from what the file gives, so a second reading of the file would show.
        s.loadSettingIni();
        s.m_OrderPara.m_dRadius = 33.5;
        s.m_SmoothingPara.setTolerance(0.3);
        s.m_dLimitAngle = 7.25;
    };
    CKSetting reference;
    prepare(reference);
    // The listing of an object prepared in the same way serves as the expected state for all keys
    // that a case does not set.
    const CKIniEntries before = reference.listSettingIni();

    struct Case {
        const wchar_t* section;
        const wchar_t* key;
        const wchar_t* text;
        double expected;
        double (*get)(const CKSetting&);
    };
    const Case cases[] = {
        {L"OTHER", L"BorderEnergy", L"150", 100, [](const CKSetting& s) -> double { return s.m_fBorderEnergy; }},
        {L"ordertype", L"ORDERPARA", nullptr, 0, nullptr},  // section and key swapped: no such key
        {L"ORDERPARA", L"Radius", L"-1", 10, [](const CKSetting& s) -> double { return s.m_OrderPara.m_dRadius; }},
        {L"OPERTION", L"AutoColor", L"2", 0, [](const CKSetting& s) -> double { return s.m_iAutoColor; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.section).ToUtf8() + "/" + CString(c.key).ToUtf8());
        CKSetting copy;
        prepare(copy);
        // A null getter marks the case whose section and key name no setting. The call must then
        // return false; its text is a plain "1" because the case holds none.
        if (c.get == nullptr) {
            EXPECT_FALSE(copy.setSettingIniValue(c.section, c.key, L"1"));
            continue;
        }
        ASSERT_TRUE(copy.setSettingIniValue(c.section, c.key, c.text));
        // The value set in memory passes the same rules as one from the file: 150 is held to 100,
        // a radius of -1 becomes 10, and 2 turns AutoColor off.
        EXPECT_DOUBLE_EQ(c.get(copy), c.expected);
        const CKIniEntries after = copy.listSettingIni();
        // The two lists are paired by index below, so a different length must stop the test before
        // the loop reads past the end of before.
        ASSERT_EQ(after.size(), before.size());
        for (size_t i = 0; i < after.size(); ++i) {
            // Only the key just set may differ. When BorderEnergy is set, LimitAngle of the same
            // section must still be 7.25; a setter that read the whole section again would bring
            // back the file's value.
            if (after[i].section == c.section && after[i].key == c.key)
                continue;
            EXPECT_EQ(after[i].text, before[i].text) << after[i].section.ToUtf8() << "/" << after[i].key.ToUtf8();
        }
    }
    // No case may have written to the file, although BorderEnergy was set to 100 in memory.
    EXPECT_EQ(iniValue(ini, L"OTHER", L"BorderEnergy"), fileBefore);
}

TEST_F(SettingTest, KeysReadWithoutDefaultAreWrittenWhenMissingAndOnlyThen)
{
    platform::deleteTree(CKSetting::getSettingFolder().GetString());
    CKSetting setting;
    // Both values differ from the defaults, so the checks below show that loading puts the default
    // into the member as well as into the file.
    setting.m_dPauseSpeed = 3.0;
    setting.m_iSpecialFileName = 0;
    ASSERT_TRUE(setting.loadAll());  // makes "ini\Setting\" again
    EXPECT_EQ(iniValue(ini, L"OPERTION", L"PauseSpeed"), L"16.667");
    EXPECT_EQ(iniValue(ini, L"OPERTION", L"PauseCmd"), L"0");
    EXPECT_EQ(iniValue(ini, L"OPERTION", L"SpecialFileName"), L"1");
    EXPECT_DOUBLE_EQ(setting.m_dPauseSpeed, 16.667);
    EXPECT_EQ(setting.m_iSpecialFileName, 1);

    // The save writes three of the five, never "PauseSpeed" and "PauseCmd".
    setting.m_dPauseSpeed = 40.0;
    // Both pause members now differ from the file, so a save that wrote them would be seen.
    // SpecialFileName is changed too, as the counterpart that the save does write.
    setting.m_bPauseCmd = true;
    setting.m_iSpecialFileName = 0;
    setting.saveAll();
    EXPECT_EQ(iniValue(ini, L"OPERTION", L"PauseSpeed"), L"16.667");
    EXPECT_EQ(iniValue(ini, L"OPERTION", L"PauseCmd"), L"0");
    EXPECT_EQ(iniValue(ini, L"OPERTION", L"SpecialFileName"), L"0");

    // An empty value counts as missing.
    setIni(ini, L"OPERTION", L"PauseSpeed", L"");
    // A new object does the reading, and the default goes back to the file during the load itself,
    // with no save.
    CKSetting again;
    again.loadSettingIni();
    EXPECT_EQ(iniValue(ini, L"OPERTION", L"PauseSpeed"), L"16.667");
}

TEST_F(SettingTest, SaveKeepsForeignKeysAndTheSplashFlagHasItsOwnReader)
{
    {
        // The program's own file first.
        CKSetting first;
        first.loadAll();
        // The file is made complete before the foreign key is added, so the later save meets a
        // file in its usual state.
        first.saveAll();
    }
    setIni(ini, L"OTHER", L"Custom", L"keep me");
    setIni(ini, L"OPERTION", L"OpenSplash", L"1");
    // The path is 607 characters long, well past the 260 of MAX_PATH, so a reader with a buffer of
    // that size would cut it short.
    const std::wstring longPath = L"/data/" + std::wstring(600, L'p') + L"/";
    setIni(ini, L"OPERTION", L"SavePath", longPath.c_str());

    CKSetting setting;
    setting.loadAll();
    EXPECT_FALSE(setting.m_bOpenSplash);  // loadAll leaves it to readOpenSplash
    // Reading the flag here also sets what the following save holds, and the file must still say 1
    // after it.
    EXPECT_TRUE(setting.readOpenSplash());
    EXPECT_EQ(std::wstring(setting.getSaveDirectory().GetString()), longPath);
    setting.m_iGridSpaceX = 3; // kept as set
    setting.saveAll();
    EXPECT_EQ(iniValue(ini, L"OTHER", L"Custom"), L"keep me");
    EXPECT_EQ(iniValue(ini, L"OPERTION", L"OpenSplash"), L"1");
    EXPECT_EQ(iniValue(ini, L"GRIDSETTING", L"GridSpaceX"), L"3");

    // A new object proves that the values come from the file and not from the members of the one
    // that saved them.
    CKSetting reread;
    reread.loadAll();
    EXPECT_EQ(reread.m_iGridSpaceX, 3);
    EXPECT_EQ(std::wstring(reread.getSaveDirectory().GetString()), longPath);
}

TEST_F(SettingTest, RegistryValuesFollowTheirReadRules)
{
    HKEY key = programKey();
    const double lowAccel = 250.0;
    RegSetValueExW(key, L"LowAcceleration", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&lowAccel), 8);
    // Four bytes can't hold a double. The length check must reject them, or the member would be
    // made partly of bytes that were never read.
    const BYTE shortBinary[4] = {1, 2, 3, 4};
    RegSetValueExW(key, L"LowAccelLength", 0, REG_BINARY, shortBinary, 4);
    // The array's size includes the closing zero, as REG_SZ data should. The text looks like a
    // valid number, so only the type check keeps it out.
    const wchar_t text[] = L"600";
    RegSetValueExW(key, L"hotspot_time", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof(text));
    RegCloseKey(key);
    setDword(L"min_engrave_dpi", 600);
    setDword(L"ngrv_count_pulses", 2);
    // The registry has no signed DWORD, so -3 is stored as 0xFFFFFFFD and must come back as -3
    // through an int.
    setDword(L"ngrv_skip_pulses", static_cast<DWORD>(-3));
    setDword(L"del_deg_tol", 2);
    // The 40 is read as 50 and the 7 below as 16, the values a first start writes, while
    // ArmAAccelX takes its 900 unchanged.
    setDword(L"ArmSystemClock", 40);
    setDword(L"ArmAccelTimerRange", 7);
    setDword(L"ArmAAccelX", 900);

    CKSetting setting;
    setting.m_iArmSpeedCounterRange = 99;  // no value: kept
    setting.loadRegistryValues();
    EXPECT_EQ(setting.m_iMinEngraveDpi, 600);
    EXPECT_FALSE(setting.m_bEngraveCountPulses);  // on only for exactly 1
    EXPECT_EQ(setting.m_iEngraveSkipPulses, -3);
    EXPECT_DOUBLE_EQ(setting.m_dDelDegTol, 0.000004);  // (2 / 1000) squared
    EXPECT_EQ(setting.m_iArmSystemClock, 50);
    EXPECT_EQ(setting.m_iArmAccelTimerRange, 16);
    EXPECT_EQ(setting.m_iArmSpeedCounterRange, 99);
    EXPECT_EQ(setting.m_iArmAAccelX, 900);
    EXPECT_DOUBLE_EQ(setting.m_dLowAcceleration, 250.0);
    EXPECT_DOUBLE_EQ(setting.m_dLowAccelLength, 0.12);  // not 8 bytes: kept
    EXPECT_EQ(setting.m_iHotspotTime, 100);              // not a DWORD: kept

    // The same object loads again, and the flag that 2 left off goes on, so a load replaces what
    // the one before it set.
    setDword(L"ngrv_count_pulses", 1);
    setting.loadRegistryValues();
    EXPECT_TRUE(setting.m_bEngraveCountPulses);
}

TEST_F(SettingTest, DebugModeLastsUntilTheNextNormalEnd)
{
    // This object never loads the registry values, yet isDebugMode sees each change at once, so it
    // must look at the key when called.
    CKSetting setting;
    EXPECT_FALSE(setting.isDebugMode());
    setDword(L"Debug", 1);
    EXPECT_TRUE(setting.isDebugMode());
    // The save writes Debug as 0, which ends a mode switched on from outside.
    setting.saveAll();
    EXPECT_FALSE(setting.isDebugMode());
    // The member alone is enough: the registry still holds 0 here, so either of the two sources
    // turns the mode on.
    setting.m_bDebug = true;
    EXPECT_TRUE(setting.isDebugMode());
}

TEST_F(SettingTest, ListingFollowsTheTablesWithTheSplashAndPauseKeys)
{
    // No file is loaded, so the texts checked at the end come from the values a new object starts
    // with.
    CKSetting setting;
    const CKIniEntries entries = setting.listSettingIni();
    std::vector<std::string> keys;
    for (const CKIniEntry& e : entries)
        keys.push_back((e.section + L"/" + e.key).ToUtf8());
    // Gives a key's position in the list, which serves both to compare the order and to index
    // entries. A key that is not listed gives keys.size().
    const auto at = [&](const char* k) { return std::find(keys.begin(), keys.end(), k) - keys.begin(); };
    EXPECT_EQ(keys.front(), "SMOOTHPARA/Tolerance");
    EXPECT_EQ(keys.back(), "GRAPHICSFILL/FillType");
    EXPECT_LT(at("OPERTION/OpenSplash"), at("OPERTION/SaveDruFile"));
    EXPECT_LT(at("OPERTION/ColorDelayTime"), at("OPERTION/PauseSpeed"));
    EXPECT_LT(at("OPERTION/PauseCmd"), at("OPERTION/ModifyName"));
    EXPECT_LT(at("PREVIEW/PreviewSpeedS"), at("ORDERPARA/OrderType"));
    EXPECT_LT(at("ORDERPARA/AutoOrder"), at("OTHER/BorderSpeed"));
    // The records' Version keys belong to the file format and are not settings, so the listing
    // must leave them out.
    EXPECT_EQ(std::count_if(keys.begin(), keys.end(), [](const std::string& k) { return k.ends_with("/Version"); }), 0);
    EXPECT_EQ(entries[at("SMOOTHPARA/Tolerance")].text, L"0.1");
    EXPECT_EQ(entries[at("OTHER/BorderEnergy")].text, L"90");
    // Numbers are listed in their short form, which for very small ones means an exponent: 0.00005
    // becomes 5e-05, while the energy above is a bare 90.
    EXPECT_EQ(entries[at("OTHER/MergToLerance")].text, L"5e-05");
}
