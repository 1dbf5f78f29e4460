/*
 * Reads, writes and lists the other RD settings through a single table, which gives each key its
 * member, format, read default and conversion. The class fills in the CKAdvancedSetting interface,
 * so callers can work with a folder and need not know the file name. The values pass straight
 * between the members and the section; no other state is kept.
 */
#include "orvex/settings/rd_others_setting.h"

namespace {

constexpr int BUFFER = 100;
using O = CKRDOthersSetting;
// Each row of the table names its conversion: INT goes with the int members written as "%d", DEC
// with the double members written as fractions.
constexpr IniConv INT = IniConv::Integer;
constexpr IniConv DEC = IniConv::Decimal;

// The values the pages take to the thousandth and the file keeps to the
// hundredth (the clip ratio to the tenth) keep their thousandths.
constexpr uint8_t KEEP = INI_KEEP_THOUSANDTHS;

// The writer's order, with the read defaults.
const IniField<O> FIELDS[] = {
    {L"StopDelayTime", &O::m_iStopDelayTime, L"%d", L"750", INT},
    {L"AccelMode", &O::m_iAccelMode, L"%d", L"0", INT},
    {L"EnableSend", &O::m_iEnableSend, L"%d", L"0", INT, IniFlag::NonZero},
    {L"BerforDelayTime", &O::m_dBerforDelayTime, L"%.2f", L"0", DEC, IniFlag::None, nullptr, KEEP},
    {L"AfterDelayTime", &O::m_dAfterDelayTime, L"%.2f", L"0", DEC, IniFlag::None, nullptr, KEEP},
    {L"SendLength", &O::m_dSendLength, L"%.2f", L"0", DEC, IniFlag::None, nullptr, KEEP},
    {L"SendAdjust", &O::m_dSendAdjust, L"%.2f", L"0", DEC, IniFlag::None, nullptr, KEEP},
    {L"SendCount", &O::m_iSendCount, L"%d", L"1", INT},
    {L"BothHeadHalf", &O::m_iBothHeadHalf, L"%d", L"1", INT, IniFlag::One},
    {L"BothHeadHalfRatio", &O::m_dBothHeadHalfRatio, L"%.1f", L"50", DEC, IniFlag::None, nullptr, KEEP},
    {L"EnableBothHead", &O::m_iEnableBothHead, L"%d", L"0", INT, IniFlag::One},
    {L"HeadSpace", &O::m_dHeadSpace, L"%.2f", L"83.5", DEC, IniFlag::None, nullptr, KEEP},
    {L"m_dDegree", &O::m_dDegree, L"%.2f", L"0.1", DEC, IniFlag::None, nullptr, KEEP},
    {L"m_dBreakPri", &O::m_dBreakPri, L"%.3f", L"0.4", DEC},
    {L"m_dSmoothPri", &O::m_dSmoothPri, L"%.3f", L"0.9", DEC},
    {L"m_dReverseY", &O::m_dReverseY, L"%.3f", L"0.0", DEC},
    {L"m_dReverseX", &O::m_dReverseX, L"%.3f", L"0.0", DEC},
    {L"m_iBackPosition", &O::m_iBackPosition, L"%d", L"1", INT},
    {L"m_bUseSmooth", &O::m_bUseSmooth, L"%d", L"0", INT, IniFlag::NonZero},
    {L"SameAreas", &O::m_iSameAreas, L"%d", L"0", INT, IniFlag::NonZero},
    {L"m_bBackToCertainPos", &O::m_bBackToCertainPos, L"%d", L"0", INT},
    {L"m_BackPtX", &O::m_dBackPtX, L"%.3f", L"0.0", DEC},
    {L"m_BackPtY", &O::m_dBackPtY, L"%.3f", L"0.0", DEC},
    {L"Laserstartpostype", &O::m_iLaserStartPosType, L"%d", L"0", INT},
    {L"LaserStartPosCor", &O::m_iLaserStartPosCor, L"%d", L"0", INT},
    {L"LaserStartPosOffset", &O::m_iLaserStartPosOffset, L"%d", L"0", INT},
    {L"LaserStartPosOffsetX", &O::m_dLaserStartPosOffsetX, L"%.3f", L"0", DEC},
    {L"LaserStartPosOffsetY", &O::m_dLaserStartPosOffsetY, L"%.3f", L"0", DEC},
    {L"AbsProcess", &O::m_iAbsProcess, L"%d", L"0", INT},
};

} // namespace

// Every row has a default, so loading replaces all the listed members, even on a record already in
// use. With no file, m_iLaserStartPosCor goes from its initial 1 to the table's 0.
void CKRDOthersSetting::load(const wchar_t* folder)
{
    readIniFields(*this, FIELDS, (CString(folder) + FILE_NAME).GetString(), SECTION, BUFFER);
}

// Takes the folder, not the file as CKRDMotionPara::save does, and builds the same path and
// section as load, so saved values are found again. The folder must not end in a backslash, as
// FILE_NAME starts with one.
void CKRDOthersSetting::save(const wchar_t* folder)
{
    writeIniFields(*this, FIELDS, (CString(folder) + FILE_NAME).GetString(), SECTION);
}

CKIniEntries CKRDOthersSetting::listEntries() const
{
    // Built from the members in memory, so unsaved changes show up in the list.
    CKIniEntries out;
    listIniFields(*this, FIELDS, SECTION, out);
    return out;
}
