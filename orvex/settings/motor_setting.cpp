/*
 * Loads, saves, copies and lists the values of one motor axis. A load settles the version first,
 * from the axis section or else the shared one, and leaves the other settings alone when it is not
 * 1. That outcome stays in m_Version and m_bSectionVersion, which a later save consults to decide
 * whether to write and where the version goes.
 */
#include "orvex/settings/motor_setting.h"

#include "orvex/settings/record_check.h"

#include <algorithm>

namespace {

constexpr int BUFFER = 128;

// Keys in the writer's order; none has a read default.
const IniField<CKMotorSetting> FIELDS[] = {
    {L"Motortype", &CKMotorSetting::m_iMotorType, L"%d", nullptr},
    {L"Rl", &CKMotorSetting::m_dRl, L"%.3f", nullptr},
    {L"Runspeed", &CKMotorSetting::m_dRunSpeed, L"%.3f", nullptr},
    {L"Shiftaccel", &CKMotorSetting::m_iShiftAccel, L"%d", nullptr},
    {L"Shiftunit", &CKMotorSetting::m_dShiftUnit, L"%.3f", nullptr},
    {L"Handshiftspeed", &CKMotorSetting::m_iHandShiftSpeed, L"%d", nullptr},
    {L"Rp", &CKMotorSetting::m_uiRp, L"%d", nullptr},
    {L"m_dOrig", &CKMotorSetting::m_dOrig, L"%.3f", nullptr},
    {L"m_uiWorkArea", &CKMotorSetting::m_uiWorkArea, L"%d", nullptr},
};

} // namespace

void CKMotorSetting::save(const wchar_t* file, const wchar_t* section) const
{
    if (m_Version.unread)
        return;
    m_Version.save(file, INFO_SECTION);
    if (m_bSectionVersion)
        m_Version.save(file, section);
    writeIniFields(*this, FIELDS, file, section);
}

int CKMotorSetting::load(const wchar_t* file, const wchar_t* section)
{
    const wchar_t* versionSection = section;
    CString version = readIniText(file, section, L"Version", L"", BUFFER);
    if (version.IsEmpty()) {
        versionSection = INFO_SECTION;
        version = readIniText(file, INFO_SECTION, L"Version", L"1", BUFFER);
    }
    // A version 3 in the axis section sets unread and m_bSectionVersion and returns 2; the same 3
    // found in the shared section leaves m_bSectionVersion false.
    m_Version.value = iniRuleInt(version.GetString());
    m_Version.unread = m_Version.value != 1;
    m_bSectionVersion = m_Version.unread && versionSection == section;
    if (m_Version.unread) {
        noteSectionOfAnotherVersion(versionSection, m_Version.value);
        return m_Version.value - 1;
    }
    // A Runspeed of 2000 is read here as it stands and then brought down to 100000 / 60, about
    // 1666.667 mm/s.
    readIniFields(*this, FIELDS, file, section, BUFFER);
    // Only a speed read from the file is limited; one kept in memory stays.
    if (!readIniText(file, section, L"Runspeed", L"", BUFFER).IsEmpty())
        m_dRunSpeed = std::clamp(m_dRunSpeed, MIN_RUN_SPEED, MAX_RUN_SPEED);
    return 0;
}

// Goes through the target's virtual copyFrom, so an override in the target's class decides what is
// taken.
CKMotorSetting* CKMotorSetting::copyTo(CKMotorSetting* other) const
{
    other->copyFrom(this);
    return other;
}

// m_Version and m_bSectionVersion stay behind, as they describe the file the receiving record was
// loaded from; copying them could block or unblock its save.
void CKMotorSetting::copyFrom(const CKMotorSetting* other)
{
    m_uiRp = other->m_uiRp;
    m_dRl = other->m_dRl;
    m_dShiftUnit = other->m_dShiftUnit;
    m_dRunSpeed = other->m_dRunSpeed;
    m_iHandShiftSpeed = other->m_iHandShiftSpeed;
    m_iMotorType = other->m_iMotorType;
    m_iShiftAccel = other->m_iShiftAccel;
    m_dOrig = other->m_dOrig;
    m_uiWorkArea = other->m_uiWorkArea;
}

CKIniEntries CKMotorSetting::listEntries(const wchar_t* section) const
{
    CKIniEntries out;
    out.push_back({INFO_SECTION, L"Version", iniNumberText(m_Version.value)});
    listIniFields(*this, FIELDS, section, out);
    return out;
}
