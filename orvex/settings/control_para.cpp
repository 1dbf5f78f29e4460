#include "orvex/settings/control_para.h"

namespace {

constexpr int BUFFER = 100;

// Keys in the writer's order, "Version" (written first) apart.
const IniField<CKControlPara> FIELDS[] = {
    {L"Backtoorigin", &CKControlPara::m_iBacktoorigin, L"%d", L"0"},
    {L"Backtooriginrunning", &CKControlPara::m_iBacktooriginrunning, L"%d", L"0"},
    {L"Selfcheck", &CKControlPara::m_iSelfcheck, L"%d", L"0"},
    {L"Alarmlamp", &CKControlPara::m_iAlarmlamp, L"%d", L"0"},
    {L"Softlimit", &CKControlPara::m_iSoftlimit, L"%d", L"0"},
    {L"Ampopen", &CKControlPara::m_iAmpopen, L"%d", L"0"},
    {L"Buzzeropen", &CKControlPara::m_iBuzzeropen, L"%d", L"1"},
    {L"Watercheck", &CKControlPara::m_iWatercheck, L"%d", L"1"},
    {L"Originpostype", &CKControlPara::m_iOriginpostype, L"%d", L"0"},
    {L"ControlType", &CKControlPara::m_iControlType, L"%d", L"1"},
    {L"Control", &CKControlPara::m_iControl, L"%d", L"0"},
    // The control time: read specially (see load).
    {L"ControlTime", &CKControlPara::m_fControlTime, L"%.3f", L"1.0"},
    {L"Laserstartpostype", &CKControlPara::m_iLaserstartpostype, L"%d", L"0"},
    {L"Laserstartposx", &CKControlPara::m_iLaserstartposx, L"%d", L"0"},
    {L"Laserstartposy", &CKControlPara::m_iLaserstartposy, L"%d", L"0"},
    {L"m_bFinishNOBackOrg", &CKControlPara::m_iFinishNOBackOrg, L"%d", L"0"},
};

// Older files keep the control time under this key.
constexpr const wchar_t* OLD_CONTROL_TIME_KEY = L"Platcontroltime";

} // namespace

void CKControlPara::save(const wchar_t* file) const
{
    if (m_Version.unread)
        return;
    m_Version.save(file, SECTION);
    writeIniFields(*this, FIELDS, file, SECTION);
}

void CKControlPara::load(const wchar_t* file)
{
    if (!m_Version.load(file, SECTION, BUFFER))
        return;
    for (const IniField<CKControlPara>& f : FIELDS) {
        if (f.member != IniField<CKControlPara>::Member(&CKControlPara::m_fControlTime)) {
            readIniField(*this, f, file, SECTION, BUFFER);
            continue;
        }
        // "ControlTime" is what the writer writes; a file without it may
        // still hold the older key; else the time is 1 second.
        CString text = readIniText(file, SECTION, L"ControlTime", L"", BUFFER);
        if (text.IsEmpty())
            text = readIniText(file, SECTION, OLD_CONTROL_TIME_KEY, L"1.0", BUFFER);
        m_fControlTime = static_cast<float>(iniRuleDecimal(text.GetString()));
    }
}

CKIniEntries CKControlPara::listEntries() const
{
    CKIniEntries out;
    out.push_back({SECTION, L"Version", iniNumberText(m_Version.value)});
    listIniFields(*this, FIELDS, SECTION, out);
    return out;
}
