/*
 * Loads, saves and lists three machine records as ini keys, driven by field tables that tie each
 * key to a member, a print format and a default text. Two records go wholly through the shared
 * record helpers. CKQIZSetting does the steps by hand, because its RL value is held in millimetres
 * but filed in thousandths. Its load reads the version before the fields, and its save consults
 * the same version state before it writes.
 */
#include "orvex/settings/model_advanced_settings.h"

namespace {

constexpr int BUFFER = 128;

using QIZ = CKQIZSetting;
// "RL" is handled apart (thousandths of a millimetre in the file).
const IniField<QIZ> QIZ_BEFORE_RL[] = {
    {L"AdjustHead", &QIZ::m_bAdjustHead, L"%d", L"0.0", IniConv::Rule, IniFlag::One},
    {L"MotionRpm", &QIZ::m_iMotionRpm, L"%d", L"720"},
};
// Split from the table above so that RL keeps its place between MotionRpm and UpDist when saved
// and listed.
const IniField<QIZ> QIZ_AFTER_RL[] = {
    {L"UpDist", &QIZ::m_iUpDist, L"%d", L"10"},
};
constexpr const wchar_t* QIZ_RL_KEY = L"RL";

using JOV = CKJOVAdvancedSetting;
const IniField<JOV> JOV_FIELDS[] = {
    {L"TwoHeadDistance", &JOV::m_dTwoHeadDistance, L"%.3f", L"0.0"},
    {L"TwoHeadDistY", &JOV::m_dTwoHeadDistY, L"%.3f", L"0.0"},
    {L"Ratio1", &JOV::m_iRatio1, L"%d", L"1"},
    {L"Ratio2", &JOV::m_iRatio2, L"%d", L"1"},
    {L"AdjustAngle", &JOV::m_iAdjustAngle, L"%d", L"0"},
    {L"headtype", &JOV::m_iHeadType, L"%d", L"1"},
};

using RGX = CKRGXAdvancedSetting;
const IniField<RGX> RGX_FIELDS[] = {
    {L"ZShiftDistance", &RGX::m_dZShiftDistance, L"%.3f", L"10.0"},
    {L"ReturnDistance", &RGX::m_iReturnDistance, L"%d", L"10"},
    {L"TwoHeadDistance", &RGX::m_dTwoHeadDistance, L"%.3f", L"100"},
    {L"TwoHeadMinDistance", &RGX::m_dTwoHeadMinDistance, L"%.3f", L"10"},
    {L"headtype", &RGX::m_iHeadType, L"%d", L"1"},
    {L"RunSpeedM", &RGX::m_iRunSpeedM, L"%d", L"2000"},
    {L"RunAccel", &RGX::m_iRunAccel, L"%d", L"3000"},
};

// 1.6667 mm becomes "1666.700"; load divides by the same 1000, so the two must change together.
CString qizRlText(double rl)
{
    CString text;
    text.Format(L"%.3f", rl * 1000.0);
    return text;
}

} // namespace

void CKQIZSetting::load(const wchar_t* folder)
{
    // FILE_NAME starts with a backslash, so the folder needs no trailing one.
    const CString file = CString(folder) + FILE_NAME;
    // Returning here leaves all the fields as they were, RL included.
    if (!m_Version.load(file.GetString(), SECTION, BUFFER))
        return;
    readIniFields(*this, QIZ_BEFORE_RL, file.GetString(), SECTION, BUFFER);
    // The file keeps thousandths of a millimetre: a missing key stands for
    // the record's 1.6667 mm.
    const CString rl = readIniText(file.GetString(), SECTION, QIZ_RL_KEY, L"1666.700", BUFFER);
    m_dRl = iniRuleDecimal(rl.GetString()) / 1000.0;
    readIniFields(*this, QIZ_AFTER_RL, file.GetString(), SECTION, BUFFER);
}

void CKQIZSetting::save(const wchar_t* folder)
{
    // Writing now would replace keys that were not read with this record's own values.
    if (m_Version.unread)
        return;
    const CString file = CString(folder) + FILE_NAME;
    m_Version.save(file.GetString(), SECTION);
    writeIniFields(*this, QIZ_BEFORE_RL, file.GetString(), SECTION);
    writeIniText(file.GetString(), SECTION, QIZ_RL_KEY, qizRlText(m_dRl).GetString());
    writeIniFields(*this, QIZ_AFTER_RL, file.GetString(), SECTION);
}

CKIniEntries CKQIZSetting::listEntries() const
{
    CKIniEntries out = listRecord(*this, QIZ_BEFORE_RL, SECTION);
    // Listed in millimetres, as 1.6667 rather than the file's 1666.700.
    out.push_back({SECTION, QIZ_RL_KEY, iniNumberText(m_dRl)});
    listIniFields(*this, QIZ_AFTER_RL, SECTION, out);
    return out;
}

void CKJOVAdvancedSetting::load(const wchar_t* folder)
{
    loadRecord(*this, JOV_FIELDS, CString(folder) + FILE_NAME, SECTION, BUFFER);
}

void CKJOVAdvancedSetting::save(const wchar_t* folder)
{
    saveRecord(*this, JOV_FIELDS, CString(folder) + FILE_NAME, SECTION);
}

CKIniEntries CKJOVAdvancedSetting::listEntries() const
{
    return listRecord(*this, JOV_FIELDS, SECTION);
}

void CKRGXAdvancedSetting::load(const wchar_t* folder)
{
    loadRecord(*this, RGX_FIELDS, CString(folder) + FILE_NAME, SECTION, BUFFER);
}

void CKRGXAdvancedSetting::save(const wchar_t* folder)
{
    saveRecord(*this, RGX_FIELDS, CString(folder) + FILE_NAME, SECTION);
}

CKIniEntries CKRGXAdvancedSetting::listEntries() const
{
    return listRecord(*this, RGX_FIELDS, SECTION);
}
