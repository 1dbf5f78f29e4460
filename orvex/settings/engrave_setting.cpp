/*
 * Holds the settings of one engraving and moves them between memory, a text record and an ini
 * section. The copy and the text record cover the same fields, while the ini section adds the name
 * and a version. Reading a section checks the version first: version 1 fills the fields, and
 * another one goes into m_Kept, from which it is written back. Speeds are per second in memory and
 * per minute in the ini file. Powers are stored as set and limited when a getter is called. A new
 * field has to be added to the copy, both text methods and both ini methods.
 */
#include "orvex/settings/engrave_setting.h"

#include "orvex/settings/energy.h"
#include "orvex/settings/ini_values.h"
#include "orvex/settings/record_check.h"
#include "shapecore/model/text_feeder.h"

IMPLEMENT_DYNCREATE(CKEngraveSetting, CKTextableObj)

CKEngraveSetting::CKEngraveSetting() = default;

CKEngraveSetting::CKEngraveSetting(const CString& name) : m_sName(name)
{
}

// The base is built fresh, and what copyFrom leaves out starts as in a default-built object.
CKEngraveSetting::CKEngraveSetting(const CKEngraveSetting& other) : CKTextableObj()
{
    copyFrom(other);
}

// Takes the 32 fields that the text record carries. The name, m_nVersion and m_Kept are not among
// them, so the target keeps its own.
void CKEngraveSetting::copyFrom(const CKEngraveSetting& o)
{
    m_dWorkSpeedS = o.m_dWorkSpeedS;
    m_fLowEnergy = o.m_fLowEnergy;
    m_fCutBBoxEnergy = o.m_fCutBBoxEnergy;
    m_fEnergy = o.m_fEnergy;
    m_iHeadType = o.m_iHeadType;
    m_dHeadsDis = o.m_dHeadsDis;
    m_iSubHeadType = o.m_iSubHeadType;
    m_iScanDpi = o.m_iScanDpi;
    m_bCutBBox = o.m_bCutBBox;
    m_dCutBboxSpeedS = o.m_dCutBboxSpeedS;
    m_dCutBBoxRetraction = o.m_dCutBBoxRetraction;
    m_bEngvOptimize = o.m_bEngvOptimize;
    m_bDoSlope = o.m_bDoSlope;
    m_dSlopeSize = o.m_dSlopeSize;
    m_femaleEngraving = o.m_femaleEngraving;
    m_bOneDirectionEngrave = o.m_bOneDirectionEngrave;
    m_bVertEngrave = o.m_bVertEngrave;
    m_dOneDirBackSpeedS = o.m_dOneDirBackSpeedS;
    m_bStartBottom = o.m_bStartBottom;
    m_bHuff = o.m_bHuff;
    m_uiHuffDelaytime = o.m_uiHuffDelaytime;
    m_iCutBBoxRetractionMode = o.m_iCutBBoxRetractionMode;
    m_iCutBBoxRoundStyle = o.m_iCutBBoxRoundStyle;
    m_dCutBBoxRoundLenX = o.m_dCutBBoxRoundLenX;
    m_dCutBBoxRoundLenY = o.m_dCutBBoxRoundLenY;
    m_dCutBBoxOffset = o.m_dCutBBoxOffset;
    m_bCutBBoxEngraveFirst = o.m_bCutBBoxEngraveFirst;
    m_bCutBBOXDisplay = o.m_bCutBBOXDisplay;
    m_bCutOutLine = o.m_bCutOutLine;
    m_bHorEnergyAdjust = o.m_bHorEnergyAdjust;
    m_uiCutBBoxDelayTimeS = o.m_uiCutBBoxDelayTimeS;
    m_color = o.m_color;
}

// Goes through the current device when map is set, so the result can change between calls while
// m_fEnergy stays as set. With map 0, a power of 80 and a maximum of 70 give 70.
float CKEngraveSetting::getEnergy(float maximum, int map) const
{
    return clampEnergy(m_fEnergy, maximum, map);
}

// Limited on its own, without regard to m_fEnergy: with map 0 and a maximum of 20, powers of 25
// and 100 both come out as 20.
float CKEngraveSetting::getLowEnergy(float maximum, int map) const
{
    return clampEnergy(m_fLowEnergy, maximum, map);
}

float CKEngraveSetting::getCutBBoxEnergy(float maximum, int map) const
{
    return clampEnergy(m_fCutBBoxEnergy, maximum, map);
}

// Builds one record from four pieces: only the last closes the bracket, and the later ones begin
// with a comma. The field names and their order match the list in fromText, so change the two
// together.
void CKEngraveSetting::writeText(IKTextFeeder* f)
{
    f->writeFormat("CKEngraveSetting(m_dWorkSpeedS=%f,m_dCutBboxSpeedS=%f,m_dSlopeSize=%f,m_dOneDirBackSpeedS=%f,"
                   "m_dHeadsDis=%f,m_dCutBBoxRetraction=%f,m_fCutBBoxEnergy=%f",
                   m_dWorkSpeedS, m_dCutBboxSpeedS, m_dSlopeSize, m_dOneDirBackSpeedS, m_dHeadsDis,
                   m_dCutBBoxRetraction, static_cast<double>(m_fCutBBoxEnergy));
    f->writeFormat(",m_fEnergy=%f,m_fLowEnergy=%f,m_iScanDpi=%d,m_bHuff=%d,m_uiHuffDelaytime=%d,m_color=%d,"
                   "m_bCutBBox=%d,m_bEngvOptimize=%d,m_bDoSlope=%d",
                   static_cast<double>(m_fEnergy), static_cast<double>(m_fLowEnergy), m_iScanDpi, m_bHuff,
                   static_cast<int>(m_uiHuffDelaytime), m_color, m_bCutBBox, m_bEngvOptimize, m_bDoSlope);
    f->writeFormat(",m_femaleEngraving=%d,m_bOneDirectionEngrave=%d,m_bVertEngrave=%d,m_bStartBottom=%d,"
                   "m_iHeadType=%d,m_iSubHeadType=%d",
                   m_femaleEngraving, m_bOneDirectionEngrave, m_bVertEngrave, m_bStartBottom, m_iHeadType,
                   m_iSubHeadType);
    f->writeFormat(",m_iCutBBoxRetractionMode=%d,m_iCutBBoxRoundStyle=%d,m_dCutBBoxRoundLenX=%f,"
                   "m_dCutBBoxRoundLenY=%f,m_dCutBBoxOffset=%f,m_bCutBBoxEngraveFirst=%d,m_bCutBBOXDisplay=%d,"
                   "m_bCutOutLine=%d,m_bHorEnergyAdjust=%d,m_uiCutBBoxDelayTimeS=%d)",
                   m_iCutBBoxRetractionMode, m_iCutBBoxRoundStyle, m_dCutBBoxRoundLenX, m_dCutBBoxRoundLenY,
                   m_dCutBBoxOffset, m_bCutBBoxEngraveFirst, m_bCutBBOXDisplay, m_bCutOutLine, m_bHorEnergyAdjust,
                   static_cast<int>(m_uiCutBBoxDelayTimeS));
}

int CKEngraveSetting::fromText(IKTextFeeder* f, char* errorBuffer, IKClassFactory*)
{
    // Each slot points straight at a member and stands at the same place as its name in the list
    // below. Swapping two slots without their names would still compile and put, say, the
    // engraving power into m_fLowEnergy.
    const CKRecordTextReader::Slot slots[] = {
        &m_dWorkSpeedS,          &m_dCutBboxSpeedS,       &m_dSlopeSize,           &m_dOneDirBackSpeedS,
        &m_dHeadsDis,            &m_dCutBBoxRetraction,   &m_fCutBBoxEnergy,       &m_fEnergy,
        &m_fLowEnergy,           &m_iScanDpi,             &m_bHuff,                &m_uiHuffDelaytime,
        &m_color,                &m_bCutBBox,             &m_bEngvOptimize,        &m_bDoSlope,
        &m_femaleEngraving,      &m_bOneDirectionEngrave, &m_bVertEngrave,         &m_bStartBottom,
        &m_iHeadType,            &m_iSubHeadType,         &m_iCutBBoxRetractionMode, &m_iCutBBoxRoundStyle,
        &m_dCutBBoxRoundLenX,    &m_dCutBBoxRoundLenY,    &m_dCutBBoxOffset,       &m_bCutBBoxEngraveFirst,
        &m_bCutBBOXDisplay,      &m_bCutOutLine,          &m_bHorEnergyAdjust,     &m_uiCutBBoxDelayTimeS,
    };
    return CKRecordTextReader::read(
        "CKEngraveSetting",
        "m_dWorkSpeedS,m_dCutBboxSpeedS,m_dSlopeSize,m_dOneDirBackSpeedS,m_dHeadsDis,m_dCutBBoxRetraction,"
        "m_fCutBBoxEnergy,m_fEnergy,m_fLowEnergy,m_iScanDpi,m_bHuff,m_uiHuffDelaytime,m_color,m_bCutBBox,"
        "m_bEngvOptimize,m_bDoSlope,m_femaleEngraving,m_bOneDirectionEngrave,m_bVertEngrave,m_bStartBottom,"
        "m_iHeadType,m_iSubHeadType,m_iCutBBoxRetractionMode,m_iCutBBoxRoundStyle,m_dCutBBoxRoundLenX,"
        "m_dCutBBoxRoundLenY,m_dCutBBoxOffset,m_bCutBBoxEngraveFirst,m_bCutBBOXDisplay,m_bCutOutLine,"
        "m_bHorEnergyAdjust,m_uiCutBBoxDelayTimeS",
        slots, f, errorBuffer);
}

void CKEngraveSetting::writeIni(const wchar_t* file, const wchar_t* section) const
{
    // A section of another version is written from m_Kept alone. The keys below would mix in
    // fields which readIni did not fill from that section.
    if (isSectionKept()) {
        m_Kept.write(file, section);
        return;
    }
    auto putInt = [&](const wchar_t* key, int value) {
        writeIniText(file, section, key, iniNumberText(value).GetString());
    };
    // Three decimals are stored, so 33.33333 becomes 33.333 and reads back as that; the %f of the
    // text record writes six.
    auto putDecimal = [&](const wchar_t* key, double value) {
        CString text;
        text.Format(L"%.3f", value);
        writeIniText(file, section, key, text.GetString());
    };
    putInt(L"Version", m_nVersion);
    writeIniText(file, section, L"Name", m_sName.GetString());
    putInt(L"StartBottom", m_bStartBottom);
    putInt(L"FemaleEngraving", m_femaleEngraving);
    putInt(L"CutBBox", m_bCutBBox);
    putInt(L"EngravingSpeed", speedToIniMinutes(m_dWorkSpeedS));
    putDecimal(L"EngravingEnergy", m_fEnergy);
    putInt(L"EngravingScanDpi", m_iScanDpi);
    putDecimal(L"EngravingLowEnergy", m_fLowEnergy);
    putInt(L"EngravingOptimize", m_bEngvOptimize);
    // The key says Vect and the member Vert. readIniKeys uses the same key, so renaming it on one
    // side would make the setting fall back to its default at the next read.
    putInt(L"VectEngrave", m_bVertEngrave);
    putInt(L"OneDirectionEngrave", m_bOneDirectionEngrave);
    putInt(L"DoSlope", m_bDoSlope);
    putInt(L"OneDirBackSpeed", speedToIniMinutes(m_dOneDirBackSpeedS));
    putDecimal(L"SlopeSize", m_dSlopeSize);
    putInt(L"HeadType", m_iHeadType);
    putInt(L"SubHeadType", m_iSubHeadType);
    putDecimal(L"HeadDistance", m_dHeadsDis);
    putDecimal(L"CutBBoxEnergy", m_fCutBBoxEnergy);
    putInt(L"EngravingCutBboxSpeed", speedToIniMinutes(m_dCutBboxSpeedS));
    putDecimal(L"EngravingCutBBoxRetraction", m_dCutBBoxRetraction);
    putInt(L"Huff", m_bHuff);
    putInt(L"HuffDelaytime", static_cast<int>(m_uiHuffDelaytime));
    putInt(L"Color", m_color);
    putInt(L"EngravingCutBBoxRetractionMode", m_iCutBBoxRetractionMode);
    putDecimal(L"EngravingCutBBoxOffset", m_dCutBBoxOffset);
    putInt(L"EngravingCutOutLine", m_bCutOutLine);
    putInt(L"EngravingCutBBoxDisplay", m_bCutBBOXDisplay);
    // The stored key is spelled without the final "t", in both directions.
    putInt(L"EngravingCutBBoxEngraveFirs", m_bCutBBoxEngraveFirst);
    putInt(L"EngravingCutBBoxDelayTimeS", static_cast<int>(m_uiCutBBoxDelayTimeS));
    putInt(L"EngravingCutBBoxRoundStyle", m_iCutBBoxRoundStyle);
    putDecimal(L"EngravingCutBBoxRoundLenX", m_dCutBBoxRoundLenX);
    putDecimal(L"EngravingCutBBoxRoundLenY", m_dCutBBoxRoundLenY);
    putInt(L"HorEnergyAdjust", m_bHorEnergyAdjust);
}

void CKEngraveSetting::readIni(const wchar_t* file, const wchar_t* section)
{
    // The default text makes a section without a Version key count as version 1.
    m_nVersion = iniPlainInt(readIniText(file, section, L"Version", L"1", 128).GetString());
    if (m_nVersion != 1) {
        // This path returns before readIniKeys, so the fields hold what they held before the call,
        // while m_nVersion already has the other number.
        noteSectionOfAnotherVersion(section, m_nVersion);
        m_Kept.read(file, section);
        return;
    }
    // Drops a section kept by an earlier read, so that an object read twice does not hold on to
    // the old one.
    m_Kept.clear();
    readIniKeys(file, section);
}

// Runs once readIni has found version 1. Each key carries its own default for a section that lacks
// it, so the fields do not depend on what the object held before.
void CKEngraveSetting::readIniKeys(const wchar_t* file, const wchar_t* section)
{
    auto i = [&](const wchar_t* key, const wchar_t* def) { return readIniRuleInt(file, section, key, def); };
    auto d = [&](const wchar_t* key, const wchar_t* def) { return readIniRuleDouble(file, section, key, def); };
    auto f = [&](const wchar_t* key, const wchar_t* def) { return static_cast<float>(d(key, def)); };
    m_sName = readIniTextWhole(file, section, L"Name", L"");
    m_bStartBottom = i(L"StartBottom", L"0");
    m_femaleEngraving = i(L"FemaleEngraving", L"0");
    m_bCutBBox = i(L"CutBBox", L"0");
    // Dividing by 60.0 keeps the fraction: the default 15000 gives 250 per second, and a stored
    // 1000 for a speed gives about 16.67, where whole division would give 16.
    m_dWorkSpeedS = i(L"EngravingSpeed", L"15000.0") / 60.0;
    m_fEnergy = f(L"EngravingEnergy", L"100.0");
    m_iScanDpi = i(L"EngravingScanDpi", L"500");
    m_fLowEnergy = f(L"EngravingLowEnergy", L"25.0");
    m_bEngvOptimize = i(L"EngravingOptimize", L"0");
    m_bVertEngrave = i(L"VectEngrave", L"0");
    m_bOneDirectionEngrave = i(L"OneDirectionEngrave", L"0");
    m_bDoSlope = i(L"DoSlope", L"0");
    m_dOneDirBackSpeedS = i(L"OneDirBackSpeed", L"15000.0") / 60.0;
    m_dSlopeSize = d(L"SlopeSize", L"0.5");
    m_iHeadType = i(L"HeadType", L"1");
    m_iSubHeadType = i(L"SubHeadType", L"4");
    m_dHeadsDis = d(L"HeadDistance", L"500");
    m_fCutBBoxEnergy = f(L"CutBBoxEnergy", L"100.0");
    m_dCutBboxSpeedS = i(L"EngravingCutBboxSpeed", L"1000.0") / 60.0;
    m_dCutBBoxRetraction = d(L"EngravingCutBBoxRetraction", L"0");
    m_bHuff = i(L"Huff", L"0");
    m_uiHuffDelaytime = static_cast<UINT>(i(L"HuffDelaytime", L"100"));
    m_color = i(L"Color", L"0");
    m_iCutBBoxRetractionMode = i(L"EngravingCutBBoxRetractionMode", L"0");
    m_dCutBBoxOffset = d(L"EngravingCutBBoxOffset", L"0");
    m_bCutOutLine = i(L"EngravingCutOutLine", L"0");
    m_bCutBBOXDisplay = i(L"EngravingCutBBoxDisplay", L"0");
    // The one on/off setting here whose default is 1, so a section without the key reads as set.
    m_bCutBBoxEngraveFirst = i(L"EngravingCutBBoxEngraveFirs", L"1");
    m_uiCutBBoxDelayTimeS = static_cast<UINT>(i(L"EngravingCutBBoxDelayTimeS", L"5"));
    m_iCutBBoxRoundStyle = i(L"EngravingCutBBoxRoundStyle", L"0");
    m_dCutBBoxRoundLenX = d(L"EngravingCutBBoxRoundLenX", L"0.0");
    m_dCutBBoxRoundLenY = d(L"EngravingCutBBoxRoundLenY", L"0.0");
    m_bHorEnergyAdjust = i(L"HorEnergyAdjust", L"0");
}
