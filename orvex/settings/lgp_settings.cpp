/*
 * Loads and saves three groups of settings: display options, a dot-grid preset and a line-grid
 * preset. Each class has a table that ties an ini key to a member, a format and a default, and the
 * same table drives both reading and writing. loadFile reads the version first and calls readKeys
 * when it is 1; its result is the version less 1, so 0 means the keys were read. The presets also
 * carry a name and engrave settings, stored beside the table's keys. The display class further
 * works out the machine's step per axis from a device.
 */
#include "orvex/settings/lgp_settings.h"

#include "orvex/settings/app_setting.h"
#include "orvex/settings/device.h"
#include "orvex/settings/ini_values.h"
#include "orvex/settings/record_check.h"
#include "orvex/settings/setting.h"

#include <cmath>

namespace {

// Values are read into buffers of 128 characters ("Version" into one of 10);
// names are read whole, whatever their length.
constexpr int kValueChars = 128;
constexpr int kVersionChars = 10;

using D = CKLGPDisplaySetting;
// The key texts are the file format: correcting a spelling such as "AreaDirecton" would make
// stored values unreachable and bring back the default. The format sets the precision kept in the
// file, so a MinRatio of 2.34 is stored with one decimal, as 2.3.
const IniField<D> kDisplayFields[] = {
    {L"DotStyle", &D::m_iDotStyle, L"%d", L"0"},
    {L"DotStyleCustom", &D::m_dDotStyleCustom, L"%.1f", L"100.0"},
    {L"MinRatio", &D::m_dMinRatio, L"%.1f", L"1.0"},
    {L"DrawBitmap", &D::m_bDrawBitmap, L"%d", L"1"},
    {L"StandardByStep", &D::m_bStandardByStep, L"%d", L"0"},
    {L"MinMarkPtSize", &D::m_iMinMarkPtSize, L"%d", L"100"},
    {L"MaxMarkPtSize", &D::m_iMaxMarkPtSize, L"%d", L"800"},
    {L"ZoomMarkPtSize", &D::m_dZoomMarkPtSize, L"%.2f", L"1"},
    {L"EnableColorTable", &D::m_bEnableColorTable, L"%d", L"1"},
    {L"AreaDirecton", &D::m_iAreaDirecton, L"%d", L"0"},
    {L"DensityXCount", &D::m_iDensityXCount, L"%d", L"5"},
    {L"DensityYCount", &D::m_iDensityYCount, L"%d", L"5"},
    {L"Density_DisGrid", &D::m_bDensityDisGrid, L"%d", L"1"},
    {L"Density_DisAll", &D::m_bDensityDisAll, L"%d", L"1"},
    {L"Extend", &D::m_bExtend, L"%d", L"1"},
    {L"LgpGridExtend", &D::m_bLgpGridExtend, L"%d", L"1"},
    {L"MarkPtExtend", &D::m_bMarkPtExtend, L"%d", L"1"},
    {L"DlgMovePosX", &D::m_iDlgMovePosX, L"%d", L"0"},
    {L"DlgMovePosY", &D::m_iDlgMovePosY, L"%d", L"0"},
    {L"LGPGridDlgMovePosX", &D::m_iLGPGridDlgMovePosX, L"%d", L"0"},
    {L"LGPGridDlgMovePosY", &D::m_iLGPGridDlgMovePosY, L"%d", L"0"},
    {L"MarkPtDlgMovePosX", &D::m_iMarkPtDlgMovePosX, L"%d", L"0"},
    {L"MarkPtDlgMovePosY", &D::m_iMarkPtDlgMovePosY, L"%d", L"0"},
    {L"DisplayMarkTime", &D::m_bDisplayMarkTime, L"%d", L"0"},
};

using P = CKLGPGridDotSetting;
// A key absent from the file takes the default given here, which is not always the value init()
// sets: ColDistance is 1.5 here and 2.0 there, RowDistance 1.5 and 1.0, GapX and GapY 0 and 10.
// Changing one side does not change the other.
const IniField<P> kDotFields[] = {
    {L"ShiftX", &P::m_dShiftX, L"%.3f", L"0.0"},
    {L"ShiftY", &P::m_dShiftY, L"%.3f", L"0.0"},
    {L"Rotate", &P::m_dRotate, L"%.3f", L"0.0"},
    {L"LGPMode", &P::m_iLGPMode, L"%d", L"0"},
    {L"EvenGrads", &P::m_bEvenGrads, L"%d", L"0"},
    {L"GridWidth", &P::m_dGridWidth, L"%.3f", L"300.0"},
    {L"GridHeight", &P::m_dGridHeight, L"%.3f", L"300.0"},
    {L"GridSize", &P::m_dGridSize, L"%.3f", L"1"},
    {L"GridGrads", &P::m_dGridGrads, L"%.3f", L"0.0"},
    {L"GridGradsInLine", &P::m_dGridGradsInLine, L"%.3f", L"0.0"},
    {L"ColDistance", &P::m_dColDistance, L"%.3f", L"1.5"},
    {L"ColGrads", &P::m_dColGrads, L"%.3f", L"0.0"},
    {L"GridDistanceRowGrads", &P::m_dGridDistanceRowGrads, L"%.3f", L"0.0"},
    {L"DotDistanceStyle", &P::m_bDotDistanceStyle, L"%d", L"0"},
    {L"RowDistance", &P::m_dRowDistance, L"%.3f", L"1.5"},
    {L"RowGrads", &P::m_dRowGrads, L"%.3f", L"0.0"},
    {L"CrossPosition", &P::m_bCrossPosition, L"%d", L"0"},
    {L"CrossCol", &P::m_bCrossCol, L"%d", L"0"},
    {L"CrossMark", &P::m_bCrossMark, L"%d", L"0"},
    {L"TransformCurveDist", &P::m_bTransformCurveDist, L"%d", L"0"},
    {L"TransformCurveSize", &P::m_bTransformCurveSize, L"%d", L"0"},
    {L"ColCrossDistance", &P::m_dColCrossDistance, L"%.3f", L"0.0"},
    {L"ColNum", &P::m_iColNum, L"%d", L"1"},
    {L"GapX", &P::m_dGapX, L"%.3f", L"0.0"},
    {L"ColCutLine", &P::m_bColCutLine, L"%d", L"0"},
    {L"RowNum", &P::m_iRowNum, L"%d", L"1"},
    {L"GapY", &P::m_dGapY, L"%.3f", L"0.0"},
    {L"RowCutLine", &P::m_bRowCutLine, L"%d", L"0"},
    {L"GridVert", &P::m_bGridVert, L"%d", L"0"},
    {L"IlluminateVer", &P::m_bIlluminateVer, L"%d", L"1"},
    {L"DotDirection", &P::m_iDotDirection, L"%d", L"0"},
    {L"EnergyGrads", &P::m_bEnergyGrads, L"%d", L"0"},
    {L"EnergyReverse", &P::m_bEnergyReverse, L"%d", L"0"},
    {L"MarkTime", &P::m_iMarkTime, L"%d", L"100.0"},
    {L"MkTimeGrads", &P::m_dMkTimeGrads, L"%.3f", L"0"},
    {L"MkTimeGradsInLine", &P::m_dMkTimeGradsInLine, L"%.3f", L"0"},
    {L"MkTimeLimited", &P::m_iMkTimeLimited, L"%d", L"100"},
    {L"LimitMkTime", &P::m_bLimitMkTime, L"%d", L"0"},
    {L"DisplayMarkTime", &P::m_bDisplayMkTime, L"%d", L"0"},
    {L"RandMark", &P::m_bRandMark, L"%d", L"0"},
    {L"RandMarkMode", &P::m_iRandMarkMode, L"%d", L"0"},
    {L"EnableSline", &P::m_bEnableSline, L"%d", L"0"},
    {L"SlineAmplitude", &P::m_dSlineAmplitude, L"%.3f", L"2"},
    {L"Slope", &P::m_iSlope, L"%d", L"0"},
};

using G = CKLGPGridSetting;
// Key and member names differ in places, as with "VerDirection" and m_iVerDir, so a renamed member
// must leave its key text alone. The defaults here match the values in init().
const IniField<G> kGridFields[] = {
    {L"Width", &G::m_dWidth, L"%.3f", L"500.0"},
    {L"Height", &G::m_dHeight, L"%.3f", L"500.0"},
    {L"ShiftX", &G::m_dShiftX, L"%.3f", L"0.0"},
    {L"ShiftY", &G::m_dShiftY, L"%.3f", L"0.0"},
    {L"GridVertical", &G::m_bGridVertical, L"%d", L"1"},
    {L"VerDistance", &G::m_dVerDistance, L"%.3f", L"1.0"},
    {L"VerGrads", &G::m_dVerGrads, L"%.3f", L"0.0"},
    {L"VerDirection", &G::m_iVerDir, L"%d", L"1"},
    {L"VerEnergyMode", &G::m_iVerEnergyMode, L"%d", L"0"},
    {L"GridHorizon", &G::m_bGridHorizon, L"%d", L"1"},
    {L"HorDistance", &G::m_dHorDistance, L"%.3f", L"1.0"},
    {L"HorGrads", &G::m_dHorGrads, L"%.3f", L"0.0"},
    {L"HorDotDist", &G::m_dHorDotDist, L"%.3f", L"1.0"},
    {L"HorAutoCross", &G::m_bHorAutoCross, L"%d", L"0"},
    {L"HorCurstomCrossDist", &G::m_dHorCurstomCrossDist, L"%.3f", L"0"},
    {L"HorDirection", &G::m_iHorDir, L"%d", L"1"},
    {L"HorEnergyMode", &G::m_iHorEnergyMode, L"%d", L"0"},
};

// Reads "Version" (kept to 9 characters) into version; true when it is 1.
bool readVersion(const wchar_t* file, const wchar_t* section, int& version)
{
    // A section without the key reads as version 1, so a missing file or section still goes on to
    // the keys and fills them with their defaults. The number found is stored in any case, also
    // when it is not 1, because loadFile builds its result from it.
    version = iniRuleInt(readIniText(file, section, L"Version", L"1", kVersionChars).GetString());
    if (version != 1)
        noteSectionOfAnotherVersion(section, version);
    return version == 1;
}

void writeVersionAndName(const wchar_t* file, const wchar_t* section, int version, const CString* name)
{
    writeIniText(file, section, L"Version", iniNumberText(version).GetString());
    // A null name means the section has no "Name" key, as for the display settings; an empty name
    // is still written.
    if (name != nullptr)
        writeIniText(file, section, L"Name", name->GetString());
}

double machineStep(double mmPerRev, double pulsesPerRev)
{
    // A zero or negative figure gives a step of 0, which also keeps the division below from
    // dividing by zero. Callers have to treat 0 as "no step known".
    if (pulsesPerRev <= 0.0 || mmPerRev <= 0.0)
        return 0.0;
    // The factor 1000 turns millimetres per pulse into micrometres, and the result is cut, not
    // rounded, to two decimals: 40 mm over 3000 pulses is 13.333..., times 100 and truncated 1333,
    // so 13.33.
    return std::trunc(mmPerRev * 1000.0 / pulsesPerRev * 100.0) / 100.0;
}

} // namespace

// ------------------------------------------------------------------ display

int CKLGPDisplaySetting::loadFile(const wchar_t* file, const wchar_t* section)
{
    if (readVersion(file, section, m_iVersion))
        readKeys(file, section);
    // 0 says the keys were read. Another version gives a nonzero result, such as 2 for version 3
    // or -1 for version 0, and the other members then keep their earlier values.
    return m_iVersion - 1;
}

void CKLGPDisplaySetting::readKeys(const wchar_t* file, const wchar_t* section)
{
    // The version is not checked here; loadFile does that before the call.
    readIniFields(*this, kDisplayFields, file, section, kValueChars);
}

void CKLGPDisplaySetting::save(const wchar_t* file, const wchar_t* section) const
{
    writeVersionAndName(file, section, m_iVersion, nullptr);
    writeIniFields(*this, kDisplayFields, file, section);
}

double CKLGPDisplaySetting::getStepX(const CKDevice* device)
{
    // Without a device the step is 0, the same answer as for a device with unusable figures.
    return device != nullptr ? machineStep(device->getXRl(), device->getXRp()) : 0.0;
}

double CKLGPDisplaySetting::getStepY(const CKDevice* device)
{
    return device != nullptr ? machineStep(device->getYRl(), device->getYRp()) : 0.0;
}

double CKLGPDisplaySetting::getStepX()
{
    // Either link may be absent, the application's setting or its current device; both cases end
    // as a null device and so as a step of 0.
    const CKSetting* s = getAppSetting();
    return getStepX(s != nullptr ? s->getCurrentDevice() : nullptr);
}

double CKLGPDisplaySetting::getStepY()
{
    const CKSetting* s = getAppSetting();
    return getStepY(s != nullptr ? s->getCurrentDevice() : nullptr);
}

const CKLGPDisplaySetting& currentLGPDisplaySetting()
{
    // The caller gets a reference and not a copy, so it must not outlive the setting object it
    // came from.
    if (const CKSetting* s = getAppSetting())
        return *s->getLgpDisplaySetting();
    // Built once, on the first call that finds no application setting, and then shared by later
    // calls of that kind. It lives until the program ends, so the returned reference stays valid.
    static const CKLGPDisplaySetting defaults;
    return defaults;
}

// ------------------------------------------------------------------ dot-grid preset

void CKLGPGridDotSetting::init()
{
    // Name and engraveSetting are not reset here; a caller that reuses an object for a new preset
    // keeps both from the old one.
    m_iVersion = 1;
    m_dShiftX = m_dShiftY = m_dRotate = 0.0;
    m_iLGPMode = m_bEvenGrads = 0;
    m_dGridWidth = m_dGridHeight = 300.0;
    m_dGridSize = 1.0;
    m_dGridGrads = m_dGridGradsInLine = 0.0;
    m_dColDistance = 2.0;
    m_dColGrads = m_dGridDistanceRowGrads = 0.0;
    m_bDotDistanceStyle = 0;
    m_dRowDistance = 1.0;
    m_dRowGrads = 0.0;
    m_bCrossPosition = m_bCrossCol = m_bCrossMark = m_bTransformCurveDist = m_bTransformCurveSize = 0;
    m_dColCrossDistance = 0.0;
    m_iColNum = m_iRowNum = 1;
    m_dGapX = m_dGapY = 10.0;
    m_bColCutLine = m_bRowCutLine = m_bGridVert = 0;
    m_bIlluminateVer = 1;
    m_iDotDirection = m_bEnergyGrads = m_bEnergyReverse = 0;
    m_iMarkTime = 100;
    m_dMkTimeGrads = m_dMkTimeGradsInLine = 0.0;
    m_iMkTimeLimited = 100;
    m_bLimitMkTime = m_bDisplayMkTime = m_bRandMark = m_iRandMarkMode = m_bEnableSline = 0;
    m_dSlineAmplitude = 2.0;
    m_iSlope = 0;
}

void CKLGPGridDotSetting::save(const wchar_t* file, const wchar_t* section) const
{
    // The engrave settings share the preset's own section, so a key added to kDotFields must not
    // carry a name that they use, or one value would overwrite the other.
    engraveSetting.writeIni(file, section);
    writeVersionAndName(file, section, m_iVersion, &m_sName);
    writeIniFields(*this, kDotFields, file, section);
}

int CKLGPGridDotSetting::loadFile(const wchar_t* file, const wchar_t* section)
{
    if (readVersion(file, section, m_iVersion))
        readKeys(file, section);
    // Works as in the display class: 0 after a read of version 1, otherwise the difference, with
    // name, engrave settings and grid values left as they were.
    return m_iVersion - 1;
}

void CKLGPGridDotSetting::readKeys(const wchar_t* file, const wchar_t* section)
{
    // The engrave keys come from the same section, whose version loadFile has already checked.
    engraveSetting.readIniKeys(file, section);
    // Read whole instead of through the 128-character buffer, so a long name comes back uncut;
    // without the key the name becomes empty.
    m_sName = readIniTextWhole(file, section, L"Name", L"");
    readIniFields(*this, kDotFields, file, section, kValueChars);
}

// ------------------------------------------------------------------ line-grid preset

void CKLGPGridSetting::init()
{
    // A fresh preset has both line directions switched on, 500 by 500 in size with a distance of
    // 1. As in the dot-grid preset, the name and the two engrave settings are left alone.
    m_iVersion = 1;
    m_dWidth = m_dHeight = 500.0;
    m_dShiftX = m_dShiftY = 0.0;
    m_bGridVertical = m_bGridHorizon = 1;
    m_dVerDistance = m_dHorDistance = m_dHorDotDist = 1.0;
    m_dVerGrads = m_dHorGrads = 0.0;
    m_iVerDir = m_iHorDir = 1;
    m_iVerEnergyMode = m_iHorEnergyMode = 0;
    m_bHorAutoCross = 0;
    m_dHorCurstomCrossDist = 0.0;
}

void CKLGPGridSetting::save(const wchar_t* file, const wchar_t* section) const
{
    writeVersionAndName(file, section, m_iVersion, &m_sName);
    writeIniFields(*this, kGridFields, file, section);
    // These two section names are fixed, whatever section the caller passes. A file therefore has
    // room for the engrave settings of one line-grid preset; saving a second one into it under
    // another section would replace them.
    verEngraveSetting.writeIni(file, L"VerEngraveSetting");
    horEngraveSetting.writeIni(file, L"HorEngraveSetting");
}

int CKLGPGridSetting::loadFile(const wchar_t* file, const wchar_t* section)
{
    if (readVersion(file, section, m_iVersion))
        readKeys(file, section);
    // The two engrave sections are read through readKeys, so with a version other than 1 they stay
    // untouched too.
    return m_iVersion - 1;
}

void CKLGPGridSetting::readKeys(const wchar_t* file, const wchar_t* section)
{
    m_sName = readIniTextWhole(file, section, L"Name", L"");
    readIniFields(*this, kGridFields, file, section, kValueChars);
    // Must name the same two sections as save, with vertical and horizontal in the same roles, or
    // the two directions would swap their settings on a reload.
    verEngraveSetting.readIni(file, L"VerEngraveSetting");
    horEngraveSetting.readIni(file, L"HorEngraveSetting");
}
