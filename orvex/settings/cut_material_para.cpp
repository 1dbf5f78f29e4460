/*
 * Loads, saves and lists the record through one table, so a key added there is read, written and
 * listed without a change to the methods.
 */
#include "orvex/settings/cut_material_para.h"

namespace {

constexpr int BUFFER = 128;
using M = CKCutMaterialPara;

// The written order; flags are true only for the value 1.
const IniField<M> FIELDS[] = {
    {L"UseX", &M::m_bUseX, L"%d", L"0", IniConv::Rule, IniFlag::One},
    {L"UseY", &M::m_bUseY, L"%d", L"0", IniConv::Rule, IniFlag::One},
    {L"UseZ", &M::m_bUseZ, L"%d", L"1", IniConv::Rule, IniFlag::One},
    {L"UseU", &M::m_bUseU, L"%d", L"1", IniConv::Rule, IniFlag::One},
    {L"LightOut", &M::m_bLightOut, L"%d", L"1", IniConv::Rule, IniFlag::One},
    {L"LightHead", &M::m_iLightHead, L"%d", L"1"},
    {L"RunSpeed", &M::m_dRunSpeed, L"%.3f", L"6000.0"},
    {L"LowSpeed", &M::m_dLowSpeed, L"%.3f", L"100.0"},
    {L"Accel", &M::m_dAccel, L"%.3f", L"1000.0"},
    {L"Energy", &M::m_dEnergy, L"%.3f", L"30.0"},
    {L"PumpDelayTime", &M::m_iPumpDelayTime, L"%d", L"500"},
    {L"CutDist", &M::m_dCutDist, L"%.3f", L"100.0"},
    {L"HeadDist", &M::m_dHeadDist, L"%.3f", L"100.0"},
};

} // namespace

void CKCutMaterialPara::load(const wchar_t* file)
{
    // A file without the section still changes the record: LightOut becomes true and LightHead 1,
    // where a new record has false and 4. A flag stored as 2 reads as false.
    readIniFields(*this, FIELDS, file, SECTION, BUFFER);
}

void CKCutMaterialPara::save(const wchar_t* file) const
{
    writeIniFields(*this, FIELDS, file, SECTION);
}

CKIniEntries CKCutMaterialPara::listEntries() const
{
    CKIniEntries out;
    listIniFields(*this, FIELDS, SECTION, out);
    return out;
}
