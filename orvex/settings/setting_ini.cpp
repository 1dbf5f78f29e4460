// "Setting.ini": the sections of the settings file, in the order they are
// written and read, with each key's write format, its default when absent
// and its conversion.
#include "orvex/settings/setting.h"

#include "orvex/settings/record_check.h"
#include "orvex/settings/settings_write.h"
#include "orvex/settings/store_ranges.h"
#include "platform/folders.h"

#include <algorithm>
#include <atomic>
#include <unistd.h>

namespace {

using S = CKSetting;
using F = IniField<CKSetting>;
// The buffer length handed to readIniText and readIniField for the keys read here. The order and
// fill parameters read their own keys and are not given it.
constexpr int BUFFER = 256;

// These section names are part of the file format. A changed spelling, OPERTION included, would no
// longer match the sections in existing files, and their keys would read as missing.
constexpr const wchar_t* SMOOTHPARA = L"SMOOTHPARA";
constexpr const wchar_t* GRIDSETTING = L"GRIDSETTING";
constexpr const wchar_t* OPERTION = L"OPERTION";
constexpr const wchar_t* DIVIDEELEMENT = L"DIVIDEELEMENT";
constexpr const wchar_t* PREVIEW = L"PREVIEW";
constexpr const wchar_t* ORDERPARA = L"ORDERPARA";
constexpr const wchar_t* OTHER = L"OTHER";
constexpr const wchar_t* INNEROUTLINE = L"INNEROUTLINE";

// Short names that keep the table rows on one line. RULE is spelled out only in rows that go on to
// name a flag; a row that ends after its default text leaves the conversion to the default in
// IniField.
constexpr IniConv RULE = IniConv::Rule;
constexpr IniConv INT = IniConv::Integer;
constexpr IniConv DEC = IniConv::Decimal;
constexpr IniFlag NONE = IniFlag::None;
constexpr IniFlag FLAG = IniFlag::NonZero;
constexpr IniFlag ONE = IniFlag::One;

// Each row gives the key, the member, the write format, the default text, then optionally the
// conversion, the flag rule and the options. The order of the rows is the order in which the keys
// are loaded, saved and listed.
const F GRID_FIELDS[] = {
    {L"GridSpaceX", &S::m_iGridSpaceX, L"%d", L"10", INT},
    {L"GridSpaceY", &S::m_iGridSpaceY, L"%d", L"10", INT},
    {L"GridStyle", &S::m_iGridStyle, L"%d", L"0", INT},
    {L"ShowGrid", &S::m_iShowGrid, L"%d", L"0", INT},
    {L"SnapToGrid", &S::m_iSnapToGrid, L"%d", L"0", INT},
    {L"SnapMode", &S::m_iSnapMode, L"%d", L"0", INT},
};

// Two options change how a row is treated. INI_NOT_LOADED keeps OpenSplash out of loadSection,
// while it is still saved and listed; readOpenSplash reads it. INI_WRITE_WHEN_MISSING marks the
// rows that settingIniIo looks up when it meets an empty value, so a row given that option is
// covered there without further change.
const F OPERTION_FIELDS[] = {
    {L"CorelDraw11", &S::m_bCorelDraw11, L"%d", L"0", RULE, FLAG},
    {L"CorelDraw_Y", &S::m_bCorelDrawY, L"%d", L"1", RULE, FLAG},
    {L"DxfKeepArc", &S::m_bDxfKeepArc, L"%d", L"0", RULE, FLAG},
    {L"DxfKeepText", &S::m_bDxfKeepText, L"%d", L"0", RULE, FLAG},
    {L"DxfKeepMerge", &S::m_bDxfKeepMerge, L"%d", L"1", RULE, FLAG},
    {L"AutoOptimizePathStart", &S::m_bAutoOptimizePathStart, L"%d", L"0", RULE, FLAG},
    {L"AutoSmoothing", &S::m_bAutoSmoothing, L"%d", L"1", RULE, FLAG},
    {L"OpenRecentFile", &S::m_bOpenRecentFile, L"%d", L"0", RULE, FLAG},
    {L"OpenSplash", &S::m_bOpenSplash, L"%d", L"0", RULE, FLAG, nullptr, INI_NOT_LOADED},
    {L"SaveDruFile", &S::m_bSaveDruFile, L"%d", L"0", RULE, FLAG},
    {L"SaveVruFile", &S::m_bSaveVruFile, L"%d", L"0", RULE, FLAG},
    {L"EngraveToBmp", &S::m_iEngraveToBmp, L"%d", L"0"},
    {L"BmpCompound", &S::m_bBmpCompound, L"%d", L"0", RULE, FLAG},
    {L"EngraveCompound", &S::m_bEngraveCompound, L"%d", L"0", RULE, FLAG},
    {L"AutoHoriMirror", &S::m_iAutoHoriMirror, L"%d", L"0", RULE, FLAG},
    {L"KeepOrgGraphic", &S::m_iKeepOrgGraphic, L"%d", L"1", RULE, FLAG},
    {L"OnlyOut", &S::m_iOnlyOut, L"%d", L"0", RULE, FLAG},
    // Its default is the program folder's "Temp\" that the constructor sets.
    {L"SavePath", &S::m_sSavePath, L"%s", nullptr},
    {L"AutoSave", &S::m_iAutoSave, L"%d", L"0", INT, FLAG},
    {L"TimeSpin", &S::m_iTimeSpin, L"%d", L"1", INT},
    {L"DispyStartPt", &S::m_iDispyStartPt, L"%d", L"1", INT, FLAG},
    {L"DispyDicrt", &S::m_iDispyDicrt, L"%d", L"1", INT, FLAG},
    {L"DispyAccelExten", &S::m_iDispyAccelExten, L"%d", L"0", INT, FLAG},
    {L"AutoLoadVersions", &S::m_iAutoLoadVersions, L"%d", L"0", INT, FLAG},
    {L"CheckDist", &S::m_dCheckDist, L"%.2f", L"0.5", DEC},
    {L"LineMergDist", &S::m_dLineMergDist, L"%.2f", L"0.5", DEC},
    {L"AutoColor", &S::m_iAutoColor, L"%d", L"0", RULE, ONE},
    {L"ColorDelayTime", &S::m_iColorDelayTime, L"%d", L"500", INT},
    // Never written by the save; read without a default, the default text
    // is written into the file when the key is missing.
    {L"PauseSpeed", &S::m_dPauseSpeed, nullptr, L"16.667", DEC, NONE, nullptr, INI_WRITE_WHEN_MISSING},
    {L"PauseCmd", &S::m_bPauseCmd, nullptr, L"0", INT, FLAG, nullptr, INI_WRITE_WHEN_MISSING},
    {L"ModifyName", &S::m_iModifyName, L"%d", L"1", INT, FLAG, nullptr, INI_WRITE_WHEN_MISSING},
    {L"SameFileName", &S::m_iSameFileName, L"%d", L"0", INT, FLAG, nullptr, INI_WRITE_WHEN_MISSING},
    {L"SpecialFileName", &S::m_iSpecialFileName, L"%d", L"1", INT, FLAG, nullptr, INI_WRITE_WHEN_MISSING},
    {L"SlopeRD", &S::m_iSlopeRD, L"%d", L"1", INT},
};

const F DIVIDE_FIELDS[] = {
    {L"DRectHeight", &S::m_iDRectHeight, L"%d", L"600"},
    {L"DRectWidth", &S::m_iDRectWidth, L"%d", L"1200"},
    {L"DDirection", &S::m_iDDirection, L"%d", L"0"},
    {L"DRectCrossSize", &S::m_iDRectCrossSize, L"%d", L"5"},
    {L"DRectCrossLeft", &S::m_iDRectCrossLeft, L"%d", L"5"},
    {L"DRectCrossTop", &S::m_iDRectCrossTop, L"%d", L"5"},
};

const F PREVIEW_FIELDS[] = {
    {L"PreviewSpeedSet", &S::m_iPreviewSpeedSet, L"%d", L"0", RULE, FLAG},
    {L"PreviewSpeedS", &S::m_iPreviewSpeedS, L"%d", L"1000"},
};

const F OTHER_FIELDS[] = {
    {L"BorderSpeed", &S::m_iBorderSpeed, L"%d", L"3000"},
    {L"BorderEnergy", &S::m_fBorderEnergy, L"%.3f", L"90.0"},
    {L"BorderLightOut", &S::m_iBorderLightOut, L"%d", L"0", RULE, FLAG},
    {L"PolygonSides", &S::m_iPolygonSides, L"%d", L"6", INT},
    {L"CenterPtPosition", &S::m_iCenterPtPosition, L"%d", L"0", RULE, FLAG},
    {L"LimitAngle", &S::m_dLimitAngle, L"%.3f", L"5.0"},
    {L"LimitLength", &S::m_dLimitLength, L"%.3f", L"5.0"},
    {L"MergToLerance", &S::m_dMergToLerance, L"%.10f", L"0.00005"},
    {L"Curve2LineTolerance", &S::m_dCurve2LineTolerance, L"%.10f", L"0.002"},
    {L"ConnectMergeToLerance", &S::m_dConnectMergeToLerance, L"%.10f", L"0.05"},
    {L"RelativeMove", &S::m_bRelativeMove, L"%d", L"0", RULE, FLAG},
    {L"XMoveDis", &S::m_dXMoveDis, L"%.3f", L"1.0"},
    {L"YMoveDis", &S::m_dYMoveDis, L"%.3f", L"1.0"},
    {L"m_iMoveSpeed", &S::m_iMoveSpeed, L"%d", L"6000"},
    {L"EnableExtendOp", &S::m_iEnableExtendOp, L"%d", L"0", RULE, FLAG},
    {L"ExtendHeadSpace", &S::m_dExtendHeadSpace, L"%.1f", L"0"},
    {L"ExtendEnableTwoHead", &S::m_iExtendEnableTwoHead, L"%d", L"0", RULE, FLAG},
};

const F INNEROUTLINE_FIELDS[] = {
    {L"SelectType", &S::m_iSelectType, L"%d", L"0"},
    {L"OpDistance", &S::m_dOpDistance, L"%.3f", L"0.5"},
};

// A section made of plain fields; "Version" ("0") is written first unless
// the section has none, and ignored when read.
struct Section {
    const wchar_t* name;
    // Not owned: it points at one of the constant tables above, which last as long as the program.
    // The pointer carries no length, so count goes with it.
    const F* fields;
    size_t count;
    bool version;
};

// The row count is deduced from the array itself, so a row added to a table is loaded, saved and
// listed without a number to adjust.
template <size_t N>
constexpr Section section(const wchar_t* name, const F (&fields)[N], bool version = true)
{
    return Section{name, fields, N, version};
}

const Section GRID = section(GRIDSETTING, GRID_FIELDS);
const Section OPER = section(OPERTION, OPERTION_FIELDS);
const Section DIVIDE = section(DIVIDEELEMENT, DIVIDE_FIELDS);
const Section PREV = section(PREVIEW, PREVIEW_FIELDS);
const Section OTH = section(OTHER, OTHER_FIELDS);
// The one section here without a "Version" line, hence the false.
const Section INNER = section(INNEROUTLINE, INNEROUTLINE_FIELDS, false);

void loadSection(S& s, const Section& sec, const wchar_t* file)
{
    for (size_t i = 0; i < sec.count; ++i) {
        // A row that is not loaded leaves its member as it was, whatever the file holds for it.
        if ((sec.fields[i].options & INI_NOT_LOADED) == 0)
            readIniField(s, sec.fields[i], file, sec.name, BUFFER);
    }
}

void saveSection(const S& s, const Section& sec, const wchar_t* file)
{
    if (sec.version)
        writeIniText(file, sec.name, L"Version", L"0");
    for (size_t i = 0; i < sec.count; ++i)
        writeIniField(s, sec.fields[i], file, sec.name);
}

// Takes each row whatever its options, so keys that are not loaded or not written by the save are
// listed too. "Version" has no row and is not listed.
void listSection(const S& s, const Section& sec, CKIniEntries& out)
{
    for (size_t i = 0; i < sec.count; ++i)
        out.push_back({sec.name, sec.fields[i].key, iniFieldText(s, sec.fields[i])});
}

} // namespace

// Bundles what readRecordFile needs to read, judge and rewrite "Setting.ini". The functions that
// read, write and list capture this object, so the bundle must not be used after the settings are
// gone.
CKIniRecordIo CKSetting::settingIniIo()
{
    CKIniRecordIo io;
    io.read = [this](const wchar_t* file) { loadSettingIniFrom(file); };
    io.write = [this](const wchar_t* file) { saveSettingIniTo(file); };
    io.ranges = storeKeyRanges(CKStoreRecord::Settings);
    io.numbersTold = true;
    // A path is free text and must not be judged as a number.
    io.textKeys = {L"SavePath"};
    // A key read without a default takes an empty value as missing: its
    // reader writes the default into the file (text is judged as any).
    io.judgedByReader = [](const std::wstring& section, const std::wstring& key, const std::wstring& text) {
        // Only an empty text in the OPERTION section can be left to the reader. "PauseSpeed="
        // gives true, while "SavePath=" gives false because its row lacks the option, and
        // "PauseSpeed=abc" gives false because it is not empty.
        if (!text.empty() || CString(section.c_str()).CompareNoCase(OPERTION) != 0)
            return false;
        return std::any_of(std::begin(OPERTION_FIELDS), std::end(OPERTION_FIELDS), [&key](const F& f) {
            return (f.options & INI_WRITE_WHEN_MISSING) != 0 && CString(key.c_str()).CompareNoCase(f.key) == 0;
        });
    };
    // Every key the record keeps, also those the save never writes (its
    // reader writes them into the file when they are missing), as the
    // listing gives them.
    io.entries = [this](const wchar_t*) {
        // The file argument is ignored: the entries come from the members as they stand when this
        // is called.
        std::vector<platform::IniEntry> out;
        for (const CKIniEntry& e : listSettingIni())
            out.push_back({e.section.GetString(), e.key.GetString(), e.text.GetString()});
        return out;
    };
    return io;
}

void CKSetting::loadSettingIni()
{
    // A file found damaged or of another version is marked by this call, and the mark makes
    // saveSettingIni leave it alone. A later read that finds nothing wrong releases it.
    readRecordFile(getSettingIniPath(), L"program settings", settingIniIo());
}

// Reads from the path it is given and touches no damage marks, so setSettingIniValue can run it on
// a temporary file.
void CKSetting::loadSettingIniFrom(const wchar_t* file)
{

    // Plain integer and decimal conversion, no decimal-point test.
    m_SmoothingPara.setTolerance(iniPlainDecimal(readIniText(file, SMOOTHPARA, L"Tolerance", L"0.1", BUFFER)));
    m_SmoothingPara.setApproxType(iniPlainInt(readIniText(file, SMOOTHPARA, L"ApproxType", L"0", BUFFER)));
    m_SmoothingPara.setSharpCorner(iniPlainInt(readIniText(file, SMOOTHPARA, L"SharpCorner", L"4", BUFFER)));
    // Any number other than 0 means true; the save writes it back as 1 or 0.
    m_SmoothingPara.setRoundCorner(iniPlainInt(readIniText(file, SMOOTHPARA, L"RoundCorner", L"0", BUFFER)) != 0);

    loadSection(*this, GRID, file);
    loadSection(*this, OPER, file);
    loadSection(*this, DIVIDE, file);
    loadSection(*this, PREV, file);
    m_OrderPara.load(file, ORDERPARA);
    loadSection(*this, OTH, file);
    // Has to follow the load of OTHER, which sets the member from the file's text. A stored 120
    // becomes 100, and -5 becomes 0.
    m_fBorderEnergy = std::clamp(m_fBorderEnergy, 0.0f, 100.0f);
    loadSection(*this, INNER, file);
    m_pGraphicsFillPara->load(file);
}

void CKSetting::saveSettingIni() const
{
    const CString path = getSettingIniPath();
    // A marked file still holds values that were not read; writing the members over it would
    // replace them.
    if (mayWrite(path))
        saveSettingIniTo(path.GetString());
}

// Writes without asking mayWrite, so a caller aiming at the real settings file has to check first,
// as saveSettingIni does.
void CKSetting::saveSettingIniTo(const wchar_t* file) const
{

    writeIniText(file, SMOOTHPARA, L"Version", L"0");
    CString text;
    // Five decimals are kept: 0.1 is written as "0.10000", and 0.000004 would be written as
    // "0.00000".
    text.Format(L"%.5f", m_SmoothingPara.getTolerance());
    writeIniText(file, SMOOTHPARA, L"Tolerance", text.GetString());
    writeIniText(file, SMOOTHPARA, L"ApproxType", iniNumberText(m_SmoothingPara.getApproxType()).GetString());
    writeIniText(file, SMOOTHPARA, L"SharpCorner", iniNumberText(m_SmoothingPara.getSharpCorner()).GetString());
    writeIniText(file, SMOOTHPARA, L"RoundCorner", iniNumberText(m_SmoothingPara.getRoundCorner() ? 1 : 0).GetString());

    saveSection(*this, GRID, file);
    saveSection(*this, OPER, file);
    saveSection(*this, DIVIDE, file);
    saveSection(*this, PREV, file);
    m_OrderPara.save(file, ORDERPARA);
    saveSection(*this, OTH, file);
    saveSection(*this, INNER, file);
    m_pGraphicsFillPara->save(file);
}

// Reads this single key straight from the file, without loading the other settings and without the
// damage check of loadSettingIni. The row is found by its member, so the default and the flag rule
// stay those of the table.
bool CKSetting::readOpenSplash()
{
    const CString path = getSettingIniPath();
    for (const F& f : OPERTION_FIELDS) {
        // The type test must come first, since std::get throws when the variant holds a pointer to
        // a member of another type.
        if (std::holds_alternative<bool S::*>(f.member) && std::get<bool S::*>(f.member) == &S::m_bOpenSplash)
            readIniField(*this, f, path.GetString(), OPERTION, BUFFER);
    }
    return m_bOpenSplash;
}

// Follows the order of the save but gives the numbers through iniNumberText and iniFieldText, not
// in the save's own formats. setSettingIniValue accepts only keys found in this list.
CKIniEntries CKSetting::listSettingIni() const
{
    CKIniEntries out;
    out.push_back({SMOOTHPARA, L"Tolerance", iniNumberText(m_SmoothingPara.getTolerance())});
    out.push_back({SMOOTHPARA, L"ApproxType", iniNumberText(m_SmoothingPara.getApproxType())});
    out.push_back({SMOOTHPARA, L"SharpCorner", iniNumberText(m_SmoothingPara.getSharpCorner())});
    out.push_back({SMOOTHPARA, L"RoundCorner", iniNumberText(m_SmoothingPara.getRoundCorner() ? 1 : 0)});
    listSection(*this, GRID, out);
    listSection(*this, OPER, out);
    listSection(*this, DIVIDE, out);
    listSection(*this, PREV, out);
    m_OrderPara.listEntries(ORDERPARA, out);
    listSection(*this, OTH, out);
    listSection(*this, INNER, out);
    m_pGraphicsFillPara->listEntries(out);
    return out;
}

// Changes the members only; "Setting.ini" is not written here. True means the key was found, not
// that the text was taken as given: "150" for BorderEnergy returns true and leaves 100.
bool CKSetting::setSettingIniValue(const CString& section, const CString& key, const CString& text)
{
    // The value goes through the file reader, so it takes the conversion,
    // flag rule and clamps a value read from "Setting.ini" takes. The other
    // keys are written with their present values in the file's own forms
    // (the listing's text for keys the save never writes), so a section
    // read as a whole keeps them.
    const CKIniEntries entries = listSettingIni();
    // Points into entries, which is const and outlives each use of the pointer.
    const CKIniEntry* target = nullptr;
    for (const CKIniEntry& e : entries) {
        if (e.section.CompareNoCase(section) == 0 && e.key.CompareNoCase(key) == 0)
            target = &e;
    }
    // An unknown key ends here, before a temporary file is made.
    if (target == nullptr)
        return false;
    // The process number and this counter keep the names of simultaneous calls apart: the first
    // call in process 4242 uses "orvex-setting-4242-0.ini", the next one ends in "-1.ini".
    static std::atomic<unsigned> serial{0};
    wchar_t folder[1024] = {};
    GetTempPathW(1024, folder);
    CString file;
    file.Format(L"%sorvex-setting-%d-%u.ini", folder, static_cast<int>(getpid()), serial.fetch_add(1));
    for (const CKIniEntry& e : entries)
        writeIniText(file.GetString(), e.section.GetString(), e.key.GetString(), e.text.GetString());
    // Goes over the listing's text with the save's own forms; keys the save never writes keep the
    // text just written. Without the listing they would be missing and fall back to their defaults
    // on the reload.
    saveSettingIniTo(file.GetString());
    // Must come after the save, which would otherwise put the old value back.
    writeIniText(file.GetString(), target->section.GetString(), target->key.GetString(), text.GetString());
    loadSettingIniFrom(file.GetString());
    DeleteFileW(file.GetString());
    return true;
}
