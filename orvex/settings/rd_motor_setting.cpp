/*
 * Adds the RD controller's values to a plain motor axis. Saving, loading and listing each run the
 * base class first and then the RD table over the same section, so both halves of an axis stand
 * together in the file. Copying does not use the table: it names its fields one by one.
 */
#include "orvex/settings/rd_motor_setting.h"

namespace {

constexpr int BUFFER = 128;
using M = CKRdMotorSetting;

// The writer's order; no read defaults.
const IniField<M> FIELDS[] = {
    {L"m_uiMaxAccel", &M::m_uiMaxAccel, L"%d", nullptr},
    {L"m_uiStopAccel", &M::m_uiStopAccel, L"%d", nullptr},
    {L"m_uiMaxSpeed", &M::m_uiMaxSpeed, L"%d", nullptr},
    {L"m_bOpenReset", &M::m_bOpenReset, L"%d", nullptr},
    {L"m_bPWMEdge", &M::m_bPWMEdge, L"%d", nullptr},
    {L"m_bKeyReverse", &M::m_bKeyReverse, L"%d", nullptr},
    {L"m_iLimitPolar", &M::m_iLimitPolar, L"%d", nullptr},
    {L"m_bHardwarelimit", &M::m_bHardwarelimit, L"%d", nullptr},
    {L"m_bEnableReset", &M::m_bEnableReset, L"%d", nullptr},
    {L"m_iAxiDirect", &M::m_iAxiDirect, L"%d", nullptr},
    {L"m_uiKeyJumpSpeed", &M::m_uiKeyJumpSpeed, L"%d", nullptr},
    {L"m_uiRunJumpSpeed", &M::m_uiRunJumpSpeed, L"%d", nullptr},
};

} // namespace

CKRdMotorSetting::CKRdMotorSetting()
{
    m_dOrig = 2.0;
}

void CKRdMotorSetting::save(const wchar_t* file, const wchar_t* section) const
{
    // Tested before either half is written, so that no RD key lands in a section the record could
    // not read.
    if (m_Version.unread)
        return;
    CKMotorSetting::save(file, section);
    writeIniFields(*this, FIELDS, file, section);
}

int CKRdMotorSetting::load(const wchar_t* file, const wchar_t* section)
{
    // The base alone decides the result; the RD read below does not change it.
    const int result = CKMotorSetting::load(file, section);
    // Without read defaults a missing key keeps the present value, so a new record's m_uiMaxSpeed
    // stays 8000.
    readIniFields(*this, FIELDS, file, section, BUFFER);
    return result;
}

void CKRdMotorSetting::copyAllTo(CKRdMotorSetting* other) const
{
    // Forwards to the other record so that the field list exists once.
    other->copyAllFrom(this);
}

void CKRdMotorSetting::copyAllFrom(const CKRdMotorSetting* other)
{
    copyFrom(other);
    m_bHardwarelimit = other->m_bHardwarelimit;
    m_uiMaxAccel = other->m_uiMaxAccel;
    m_uiMaxSpeed = other->m_uiMaxSpeed;
    m_uiStopAccel = other->m_uiStopAccel;
    m_bOpenReset = other->m_bOpenReset;
    m_bKeyReverse = other->m_bKeyReverse;
    m_bEnableReset = other->m_bEnableReset;
    m_iLimitPolar = other->m_iLimitPolar;
    m_iAxiDirect = other->m_iAxiDirect;
    m_uiKeyJumpSpeed = other->m_uiKeyJumpSpeed;
    m_uiRunJumpSpeed = other->m_uiRunJumpSpeed;
}

CKIniEntries CKRdMotorSetting::listEntries(const wchar_t* section) const
{
    // The class name is needed: unqualified, the call would recurse into this method.
    CKIniEntries out = CKMotorSetting::listEntries(section);
    listIniFields(*this, FIELDS, section, out);
    return out;
}
