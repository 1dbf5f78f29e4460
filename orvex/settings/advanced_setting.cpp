/*
 * Ties the members of four machine records to their ini keys through one table per record. The
 * load, save and listing of a record pass the same table to loadRecord, saveRecord and listRecord,
 * so a row added to a table takes part in all three. Loading settles the record's version first,
 * and that result also decides whether a later save writes, so a record should be loaded before it
 * is saved over an existing file. The FYN table serves the registry as well, where the version
 * plays no part.
 */
#include "orvex/settings/advanced_setting.h"

namespace {

using TWY = CKTWYAdvancedSetting;
// The rows from "MultiFileMode" on name this section themselves; the three rows before them leave
// it out and fall under the section passed to loadRecord, saveRecord or listRecord.
constexpr const wchar_t* TWY_UP = TWY::SECTION_UPPER;
// The buffer size that loadRecord passes on for both the version and the fields. The other records
// give theirs as plain numbers in their load methods.
constexpr int TWY_BUFFER = 128;

// In the writer's order after "Version"; the first three in "TWYSetting".
const IniField<TWY> TWY_FIELDS[] = {
    {L"SendDist", &TWY::m_dSendDist, L"%.3f", L"300.0"},
    {L"PumpDelayTime", &TWY::m_iPumpDelayTime, L"%d", L"1000"},
    {L"DivideFileType", &TWY::m_iDivideFileType, L"%d", L"0"},
    {L"MultiFileMode", &TWY::m_iMultiFileMode, L"%d", L"0", IniConv::NoPoint, IniFlag::None, TWY_UP},
    {L"HeadDistance", &TWY::m_dHeadDistance, L"%.3f", L"0.0", IniConv::Rule, IniFlag::None, TWY_UP},
    {L"MinDistance", &TWY::m_dMinDistance, L"%.3f", L"0.0", IniConv::Rule, IniFlag::None, TWY_UP},
    {L"HeadType", &TWY::m_iHeadType, L"%d", L"0", IniConv::Rule, IniFlag::None, TWY_UP},
    {L"ManualHeadDis", &TWY::m_iManualHeadDis, L"%d", L"1", IniConv::Rule, IniFlag::None, TWY_UP},
    {L"AutoSendZ", &TWY::m_iAutoSendZ, L"%d", L"1", IniConv::Rule, IniFlag::None, TWY_UP},
    {L"DownY", &TWY::m_iDownY, L"%d", L"1", IniConv::Rule, IniFlag::None, TWY_UP},
    {L"SendType", &TWY::m_iSendType, L"%d", L"1", IniConv::Rule, IniFlag::None, TWY_UP},
    {L"LightOutSend", &TWY::m_iLightOutSend, L"%d", L"0", IniConv::Rule, IniFlag::None, TWY_UP},
    {L"Distance", &TWY::m_dDistance, L"%.3f", L"0.0", IniConv::Rule, IniFlag::None, TWY_UP},
    {L"Ratio", &TWY::m_dRatio, L"%.3f", L"1.0", IniConv::Rule, IniFlag::None, TWY_UP},
    {L"AutoCal", &TWY::m_iAutoCal, L"%d", L"0", IniConv::Rule, IniFlag::None, TWY_UP},
    {L"FrontDownHigh", &TWY::m_iFrontDownHigh, L"%d", L"1", IniConv::Rule, IniFlag::None, TWY_UP},
    {L"BackDownHigh", &TWY::m_iBackDownHigh, L"%d", L"1", IniConv::Rule, IniFlag::None, TWY_UP},
    {L"Degree", &TWY::m_dDegree, L"%.3f", L"0.1", IniConv::Rule, IniFlag::None, TWY_UP},
    {L"CutDist", &TWY::m_dCutDist, L"%.3f", L"100.0", IniConv::Rule, IniFlag::None, TWY_UP},
    {L"CutModel", &TWY::m_iCutModel, L"%d", L"0", IniConv::Rule, IniFlag::None, TWY_UP},
    {L"LargerPIC", &TWY::m_iLargerPIC, L"%d", L"0", IniConv::Rule, IniFlag::None, TWY_UP},
    {L"RePairH", &TWY::m_dRePairH, L"%.2f", L"1.0", IniConv::Decimal, IniFlag::None, TWY_UP},
    {L"RihgtBack", &TWY::m_iRihgtBack, L"%d", L"0", IniConv::Integer, IniFlag::None, TWY_UP},
    {L"ContinuCount", &TWY::m_iContinuCount, L"%d", L"1", IniConv::Integer, IniFlag::None, TWY_UP},
    {L"FileDelay", &TWY::m_iFileDelay, L"%d", L"1000", IniConv::Integer, IniFlag::None, TWY_UP},
    {L"Thick", &TWY::m_dThick, L"%.3f", L"0", IniConv::Decimal, IniFlag::None, TWY_UP},
};

using FYN = CKFYNSetting;
// Each member here has to be an int, because the registry methods fetch it with std::get for int
// members, which throws for another type. The key is also the registry value's name, so renaming
// one, even "m_bNoloadHeadUp", loses touch with values already stored in both places.
const IniField<FYN> FYN_FIELDS[] = {
    {L"LightDelayTime", &FYN::m_iLightDelayTime, L"%d", L"1000"},
    {L"HeadDelayTime", &FYN::m_iHeadDelayTime, L"%d", L"1000"},
    {L"LightOpenDelay", &FYN::m_iLightOpenDelay, L"%d", L"1000"},
    {L"LightCloseDelay", &FYN::m_iLightCloseDelay, L"%d", L"1000"},
    {L"m_bNoloadHeadUp", &FYN::m_iNoloadHeadUp, L"%d", L"0"},
};

using UTORQ = CKUTORQSetting;
// The null default of "headtype" sets it apart: without that key the member keeps its present
// value, 4 in a new record, while the other rows supply a default text. Keys such as "Degreen"
// have to keep their spelling to match existing files.
const IniField<UTORQ> UTORQ_FIELDS[] = {
    {L"TwoHeadDistance", &UTORQ::m_dTwoHeadDistance, L"%.3f", L"0"},
    {L"TwoHeadMinDistance", &UTORQ::m_dTwoHeadMinDistance, L"%.3f", L"0"},
    {L"headtype", &UTORQ::m_iHeadType, L"%d", nullptr},
    {L"AutoCal", &UTORQ::m_iAutoCal, L"%d", L"0", IniConv::Integer},
    {L"Degreen", &UTORQ::m_dDegreen, L"%.3f", L"0.1", IniConv::Decimal},
    {L"RightBack", &UTORQ::m_iRightBack, L"%d", L"1", IniConv::Integer},
};

using XAB = CKXABAdvancedSetting;
const IniField<XAB> XAB_FIELDS[] = {
    {L"DelayTime", &XAB::m_iDelayTime, L"%d", L"1500"},
};

} // namespace

void CKTWYAdvancedSetting::load(const wchar_t* folder)
{
    loadRecord(*this, TWY_FIELDS, CString(folder) + FILE_NAME, SECTION, TWY_BUFFER);
}

void CKTWYAdvancedSetting::save(const wchar_t* folder)
{
    saveRecord(*this, TWY_FIELDS, CString(folder) + FILE_NAME, SECTION);
}

// Lists the values in memory, not those in the file. The version is listed too, even when it is
// one that makes save write nothing.
CKIniEntries CKTWYAdvancedSetting::listEntries() const
{
    return listRecord(*this, TWY_FIELDS, SECTION);
}

void CKFYNSetting::load(const wchar_t* folder)
{
    loadRecord(*this, FYN_FIELDS, CString(folder) + FILE_NAME, SECTION, 100);
}

void CKFYNSetting::save(const wchar_t* folder)
{
    saveRecord(*this, FYN_FIELDS, CString(folder) + FILE_NAME, SECTION);
}

CKIniEntries CKFYNSetting::listEntries() const
{
    return listRecord(*this, FYN_FIELDS, SECTION);
}

// Takes the values one by one, so a missing or unfit value leaves its member alone and does not
// stop the rest. Neither this nor saveRegistry looks at m_Version.
void CKFYNSetting::loadRegistry(HKEY parent)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(parent, REGISTRY_SUBKEY, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    for (const IniField<FYN>& f : FYN_FIELDS) {
        DWORD type = 0;
        DWORD value = 0;
        // Set anew for each value, since RegQueryValueExW overwrites it with the size it found.
        DWORD size = sizeof(value);
        // A value longer than four bytes fails the call itself, as the buffer is too small for it.
        // The type and size tests turn away other kinds and shorter data, which would leave part
        // of the number unset.
        if (RegQueryValueExW(key, f.key, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS &&
            type == REG_DWORD && size == sizeof(value))
            this->*std::get<int FYN::*>(f.member) = static_cast<int>(value);
    }
    RegCloseKey(key);
}

LONG CKFYNSetting::saveRegistry(HKEY parent) const
{
    HKEY key = nullptr;
    DWORD disposition = 0;
    // The non-volatile option keeps the subkey across a restart of Windows. An existing subkey is
    // opened with its values in place.
    LONG status = RegCreateKeyExW(parent, REGISTRY_SUBKEY, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                  nullptr, &key, &disposition);
    // No key is open at this point, so there is nothing to close before leaving.
    if (status != ERROR_SUCCESS)
        return status;
    for (const IniField<FYN>& f : FYN_FIELDS) {
        // A negative number survives the trip: -1 is stored as 0xFFFFFFFF, and the cast in
        // loadRegistry makes it -1 again.
        const DWORD value = static_cast<DWORD>(this->*std::get<int FYN::*>(f.member));
        status = RegSetValueExW(key, f.key, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    }
    RegCloseKey(key);
    return status;
}

void CKUTORQSetting::load(const wchar_t* folder)
{
    loadRecord(*this, UTORQ_FIELDS, CString(folder) + FILE_NAME, SECTION, 128);
}

void CKUTORQSetting::save(const wchar_t* folder)
{
    saveRecord(*this, UTORQ_FIELDS, CString(folder) + FILE_NAME, SECTION);
}

CKIniEntries CKUTORQSetting::listEntries() const
{
    return listRecord(*this, UTORQ_FIELDS, SECTION);
}

void CKXABAdvancedSetting::load(const wchar_t* folder)
{
    loadRecord(*this, XAB_FIELDS, CString(folder) + FILE_NAME, SECTION, 128);
}

void CKXABAdvancedSetting::save(const wchar_t* folder)
{
    saveRecord(*this, XAB_FIELDS, CString(folder) + FILE_NAME, SECTION);
}

CKIniEntries CKXABAdvancedSetting::listEntries() const
{
    return listRecord(*this, XAB_FIELDS, SECTION);
}
