/*
 * Moves the motion values between memory and the device folder. One table, FIELDS, ties each ini
 * key to its member, print format and read default, and reading, writing and listing all walk it,
 * so a key added there reaches all three. The two correction tables live outside it, in text files
 * that CKMotionPara reads and writes. A full load takes in all three files, while each is saved by
 * a call of its own.
 */
#include "orvex/settings/rd_motion_para.h"

namespace {

constexpr int BUFFER = 100;
using P = CKRDMotionPara;

// The values the motion page takes to the thousandth and the file keeps to
// the hundredth keep their thousandths.
constexpr uint8_t KEEP = INI_KEEP_THOUSANDTHS;

// The writer's order, with the read defaults.
const IniField<P> FIELDS[] = {
    {L"BackOrgSpeed", &P::m_iBackOrgSpeed, L"%d", L"5000"},
    {L"Noloadspeeds", &P::m_dNoloadSpeeds, L"%.3f", L"333.333"},
    {L"NoLoadAccel", &P::m_dNoLoadAccel, L"%.2f", L"2000.0", IniConv::Rule, IniFlag::None, nullptr, KEEP},
    {L"NoloadAccelRatio", &P::m_iNoloadAccelRatio, L"%d", L"120"},
    {L"NoLoadDelayTime", &P::m_iNoLoadDelayTime, L"%d", L"0"},
    {L"RoundSpeed", &P::m_dRoundSpeed, L"%.2f", L"600.0", IniConv::Rule, IniFlag::None, nullptr, KEEP},
    {L"RoundAccel", &P::m_dRoundAccel, L"%.2f", L"400", IniConv::Rule, IniFlag::None, nullptr, KEEP},
    {L"RoundAccelRatio", &P::m_iRoundAccelRatio, L"%d", L"80"},
    {L"EnableLimitCircleSpeed", &P::m_iEnableLimitCircleSpeed, L"%d", L"0"},
    {L"Xaccel", &P::m_dXAccel, L"%.3f", L"2000.0"},
    {L"CutAccelRatio", &P::m_iCutAccelRatio, L"%d", L"80"},
    {L"JumpNoloadspeedY", &P::m_dJumpNoloadSpeedY, L"%.3f", L"9000.0"},
    {L"Engravepresetfls", &P::m_dEngravePresetFls, L"%.3f", L"10"},
    {L"Engraveacceleration", &P::m_dEngraveAcceleration, L"%.3f", L"10000.0"},
    {L"Engravepresetflsy", &P::m_dEngravePresetFlsY, L"%.3f", L"10"},
    {L"Engraveaccelerationy", &P::m_dEngraveAccelerationY, L"%.3f", L"3000.0"},
    // The number ends at the first blank, so this default reads 2000.0.
    {L"JumpNoloadspeedX", &P::m_dJumpNoloadSpeedX, L"%.3f", L"2000.0 / 60.0"},
    {L"LowspeedX", &P::m_dLowSpeedX, L"%.3f", L"600.0"},
    {L"LowspeedY", &P::m_dLowSpeedY, L"%.3f", L"400.0"},
    {L"LowspeedZ", &P::m_dLowSpeedZ, L"%.3f", L"800.0"},
    {L"LowspeedU", &P::m_dLowSpeedU, L"%.3f", L"400.0"},
};

// The whole speed is widened to double and compared exactly: 100 removes an entry at 100.0 but not
// one at 100.5. Without a match the table stays as it is.
void removeBySpeed(CKAdjustList& table, unsigned speed)
{
    for (auto it = table.begin(); it != table.end(); ++it) {
        if (it->speed == static_cast<double>(speed)) {
            table.erase(it);
            // Leaves at once, because erase has invalidated the iterator the loop would advance.
            return;
        }
    }
}

} // namespace

// The folder comes without a trailing backslash, since the file names bring their own: "D:\Dev"
// gives "D:\Dev\RDMotionPara.ini".
void CKRDMotionPara::load(const wchar_t* folder)
{
    loadIni((CString(folder) + FILE_NAME).GetString());
    loadAdjustList(folder, true);
    loadAdjustList(folder, false);
}

// A missing key overwrites its member with the table's default: RoundSpeed, 200.0 after
// construction, becomes 600.0.
void CKRDMotionPara::loadIni(const wchar_t* file)
{
    readIniFields(*this, FIELDS, file, SECTION, BUFFER);
}

void CKRDMotionPara::save(const wchar_t* file) const
{
    writeIniFields(*this, FIELDS, file, SECTION);
}

CKIniEntries CKRDMotionPara::listEntries() const
{
    CKIniEntries out;
    listIniFields(*this, FIELDS, SECTION, out);
    return out;
}

CString CKRDMotionPara::adjustFileName(const wchar_t* folder, bool horizontal)
{
    return CString(folder) + (horizontal ? L"\\RD-HorAdjustListFile.txt" : L"\\RD-VerAdjustListFile.txt");
}

void CKRDMotionPara::loadAdjustList(const wchar_t* folder, bool horizontal)
{
    // The one flag picks both the file and the list, so the two directions cannot be crossed.
    CKMotionPara::loadAdjustFile(adjustFileName(folder, horizontal).GetString(), horizontal ? m_HorAdjust : m_VerAdjust);
}

void CKRDMotionPara::saveAdjustList(const wchar_t* folder, bool horizontal) const
{
    CKMotionPara::saveAdjustFile(adjustFileName(folder, horizontal).GetString(), horizontal ? m_HorAdjust : m_VerAdjust);
}

void CKRDMotionPara::removeHorAdjust(unsigned speed)
{
    removeBySpeed(m_HorAdjust, speed);
}

void CKRDMotionPara::removeVerAdjust(unsigned speed)
{
    removeBySpeed(m_VerAdjust, speed);
}
