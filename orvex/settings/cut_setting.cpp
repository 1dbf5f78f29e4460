/*
 * Carries the values of one named cutting setting through three formats: a bracketed text, an ini
 * section and a binary archive. Each format lists the fields itself, so a new field has to go into
 * each writer and its reader. The ini pair also depends on the version: readIni keeps a section
 * whose version is not 1 as a copy, and writeIni puts that copy back instead of the fields. The
 * text and the archive carry neither the version nor the kept copy.
 */
#include "orvex/settings/cut_setting.h"

#include "orvex/settings/energy.h"
#include "orvex/settings/ini_values.h"
#include "orvex/settings/record_check.h"
#include "platform/archive.h"
#include "shapecore/model/text_feeder.h"

IMPLEMENT_SERIAL(CKCutSetting, CKTextableObj, 1)

CKCutSetting::CKCutSetting() = default;

CKCutSetting::CKCutSetting(const CString& name) : m_sName(name)
{
}

// The name is not taken over, so a setting can receive another's values and still be found under
// its own name. The version and the kept section stay too: a record that holds a kept section goes
// on writing that section, not the copied values.
void CKCutSetting::copyFrom(const CKCutSetting& o)
{
    m_dCuttingSpeedS = o.m_dCuttingSpeedS;
    m_fEnergy = o.m_fEnergy;
    m_fEnergy2 = o.m_fEnergy2;
    m_dCuttingReserve = o.m_dCuttingReserve;
    m_bConstantSpeed = o.m_bConstantSpeed;
    m_fEnergyLightOut = o.m_fEnergyLightOut;
    m_fEnergyLightOut2 = o.m_fEnergyLightOut2;
    m_bFixedEnergy = o.m_bFixedEnergy;
    m_iHeadType = o.m_iHeadType;
    m_dHeadsDis = o.m_dHeadsDis;
    m_dHeadsDisY = o.m_dHeadsDisY;
    m_iSubHeadType = o.m_iSubHeadType;
    m_bHuff = o.m_bHuff;
    m_dLineLength = o.m_dLineLength;
    m_dDashedLength = o.m_dDashedLength;
    m_bDashed = o.m_bDashed;
    m_bUsePen = o.m_bUsePen;
    m_bDoPenWidth = o.m_bDoPenWidth;
    m_dPenWidth = o.m_dPenWidth;
    m_iHuffType = o.m_iHuffType;
    m_uiHuffDelaytime = o.m_uiHuffDelaytime;
}

// The limit is applied to the result on each call and the stored value stays unchanged, so one
// setting can be asked for different maxima.
float CKCutSetting::getEnergyLightOut(float maximum, int map) const
{
    return clampEnergy(m_fEnergyLightOut, maximum, map);
}

float CKCutSetting::getEnergyLightOut2(float maximum, int map) const
{
    return clampEnergy(m_fEnergyLightOut2, maximum, map);
}

void CKCutSetting::writeText(IKTextFeeder* f)
{
    f->write("CKCutSetting(m_sName=");
    CKRecordTextReader::writeName(f, m_sName);
    // %f writes six decimals, so a value may come back slightly rounded: 1/3 is stored as
    // 0.333333.
    f->writeFormat(",m_fEnergy=%f,m_fEnergy2=%f,m_fEnergyLightOut=%f,m_fEnergyLightOut2=%f,m_bConstantSpeed=%d,"
                   "m_bFixedEnergy=%d",
                   static_cast<double>(m_fEnergy), static_cast<double>(m_fEnergy2),
                   static_cast<double>(m_fEnergyLightOut), static_cast<double>(m_fEnergyLightOut2), m_bConstantSpeed,
                   m_bFixedEnergy);
    f->writeFormat(",m_iHeadType=%d,m_iSubHeadType=%d,m_bHuff=%d,m_iHuffType=%d,m_uiHuffDelaytime=%d,m_bUsePen=%d,"
                   "m_bDashed=%d,m_bLeadCutting=%d,m_bDoPenWidth=%d",
                   m_iHeadType, m_iSubHeadType, m_bHuff, m_iHuffType, static_cast<int>(m_uiHuffDelaytime), m_bUsePen,
                   m_bDashed, m_bLeadCutting, m_bDoPenWidth);
    f->writeFormat(",m_dCuttingSpeedS=%f,m_dCuttingReserve=%f,m_dLineLength=%f,m_dDashedLength=%f,m_dLeadLength=%f,"
                   "m_dPenWidth=%f,m_dHeadsDis=%f,m_dHeadsDisY=%f",
                   m_dCuttingSpeedS, m_dCuttingReserve, m_dLineLength, m_dDashedLength, m_dLeadLength, m_dPenWidth,
                   m_dHeadsDis, m_dHeadsDisY);
    f->write(")");
}

int CKCutSetting::fromText(IKTextFeeder* f, char* errorBuffer, IKClassFactory*)
{
    // Slots and the names in the string below pair up by position, so a new field goes into both
    // at the same place; a shift would pair a name with another field. The order here is not that
    // of writeText, which puts m_iHeadType before m_dCuttingSpeedS.
    const CKRecordTextReader::Slot slots[] = {
        &m_sName,        &m_fEnergy,          &m_fEnergy2,      &m_fEnergyLightOut, &m_fEnergyLightOut2,
        &m_bConstantSpeed, &m_bFixedEnergy,   &m_dCuttingSpeedS, &m_dCuttingReserve, &m_iHeadType,
        &m_iSubHeadType, &m_bHuff,            &m_iHuffType,     &m_uiHuffDelaytime, &m_bUsePen,
        &m_bDashed,      &m_bLeadCutting,     &m_dLineLength,   &m_dDashedLength,   &m_dLeadLength,
        &m_bDoPenWidth,  &m_dPenWidth,        &m_dHeadsDis,     &m_dHeadsDisY,
    };
    return CKRecordTextReader::read(
        "CKCutSetting",
        "m_sName,m_fEnergy,m_fEnergy2,m_fEnergyLightOut,m_fEnergyLightOut2,m_bConstantSpeed,m_bFixedEnergy,"
        "m_dCuttingSpeedS,m_dCuttingReserve,m_iHeadType,m_iSubHeadType,m_bHuff,m_iHuffType,m_uiHuffDelaytime,"
        "m_bUsePen,m_bDashed,m_bLeadCutting,m_dLineLength,m_dDashedLength,m_dLeadLength,m_bDoPenWidth,m_dPenWidth,"
        "m_dHeadsDis,m_dHeadsDisY",
        slots, f, errorBuffer);
}

namespace {

void putInt(const wchar_t* file, const wchar_t* section, const wchar_t* key, int value)
{
    writeIniText(file, section, key, iniNumberText(value).GetString());
}

void putDecimal(const wchar_t* file, const wchar_t* section, const wchar_t* key, double value)
{
    // The file keeps three decimals: 12.34567 is stored as 12.346 and 0.0004 as 0.000.
    CString text;
    text.Format(L"%.3f", value);
    writeIniText(file, section, key, text.GetString());
}

// Any non-zero value is written as 1 because readIni takes only 1 as set; a 2 written as it is
// would come back as 0.
void putFlag(const wchar_t* file, const wchar_t* section, const wchar_t* key, int value)
{
    putInt(file, section, key, value != 0 ? 1 : 0);
}

} // namespace

void CKCutSetting::writeIni(const wchar_t* section, const wchar_t* file) const
{
    // This returns before any field is written, so changes made to the record after such a read do
    // not reach the file.
    if (isSectionKept()) {
        m_Kept.write(file, section);
        return;
    }
    putInt(file, section, L"Version", m_nVersion);
    writeIniText(file, section, L"Name", m_sName.GetString());
    putInt(file, section, L"SpeedMin", speedToIniMinutes(m_dCuttingSpeedS));
    putDecimal(file, section, L"Energy", m_fEnergy);
    putDecimal(file, section, L"Energy2", m_fEnergy2);
    putDecimal(file, section, L"CutReserve", m_dCuttingReserve);
    putDecimal(file, section, L"EnergyLightOut", m_fEnergyLightOut);
    putDecimal(file, section, L"EnergyLightOut2", m_fEnergyLightOut2);
    putFlag(file, section, L"ConstantSpeed", m_bConstantSpeed);
    putFlag(file, section, L"FixedEnergy", m_bFixedEnergy);
    putFlag(file, section, L"Huff", m_bHuff);
    putInt(file, section, L"HuffType", m_iHuffType);
    putInt(file, section, L"HuffDelaytime", static_cast<int>(m_uiHuffDelaytime));
    putInt(file, section, L"HeadType", m_iHeadType);
    putInt(file, section, L"SubHeadType", m_iSubHeadType);
    putDecimal(file, section, L"HeadDistance", m_dHeadsDis);
    putDecimal(file, section, L"HeadDistanceY", m_dHeadsDisY);
    putFlag(file, section, L"UsePen", m_bUsePen);
    putFlag(file, section, L"Dashed", m_bDashed);
    putDecimal(file, section, L"SolidLine", m_dLineLength);
    putDecimal(file, section, L"DashedLine", m_dDashedLength);
    putFlag(file, section, L"LeadCutting", m_bLeadCutting);
    putDecimal(file, section, L"LeadLength", m_dLeadLength);
    putFlag(file, section, L"DoPenWidth", m_bDoPenWidth);
    putDecimal(file, section, L"PenWidth", m_dPenWidth);
}

void CKCutSetting::readIni(const wchar_t* section, const wchar_t* file)
{
    // A section without this key counts as version 1 and is read with the defaults below.
    m_nVersion = iniPlainInt(readIniText(file, section, L"Version", L"1", 128).GetString());
    if (m_nVersion != 1) {
        // m_nVersion already holds the other number here, while the name and the cutting fields
        // keep what they had before the call.
        noteSectionOfAnotherVersion(section, m_nVersion);
        m_Kept.read(file, section);
        return;
    }
    // A record may be read more than once: a section kept by an earlier read would otherwise still
    // be written in place of the values read now.
    m_Kept.clear();
    auto i = [&](const wchar_t* key, const wchar_t* def) { return readIniRuleInt(file, section, key, def); };
    auto d = [&](const wchar_t* key, const wchar_t* def) { return readIniRuleDouble(file, section, key, def); };
    auto flag = [&](const wchar_t* key, const wchar_t* def) { return i(key, def) == 1 ? 1 : 0; };
    // From here on a missing key sets its field to the default in the call, not to what the record
    // held before.
    m_sName = readIniTextWhole(file, section, L"Name", L"");
    // The file holds the speed per minute and the record holds it per second: 5000 becomes 83.333.
    // Dividing by 60.0 keeps the fraction, which a whole-number division would drop.
    m_dCuttingSpeedS = i(L"SpeedMin", L"5000.0") / 60.0;
    m_fEnergy = static_cast<float>(d(L"Energy", L"100.0"));
    m_fEnergy2 = static_cast<float>(d(L"Energy2", L"100.0"));
    m_dCuttingReserve = d(L"CutReserve", L"0.0");
    m_fEnergyLightOut = static_cast<float>(d(L"EnergyLightOut", L"85.0"));
    m_fEnergyLightOut2 = static_cast<float>(d(L"EnergyLightOut2", L"85.0"));
    m_bConstantSpeed = flag(L"ConstantSpeed", L"0");
    m_bFixedEnergy = flag(L"FixedEnergy", L"1");
    m_bHuff = flag(L"Huff", L"0");
    m_iHuffType = i(L"HuffType", L"1");
    m_uiHuffDelaytime = static_cast<UINT>(i(L"HuffDelaytime", L"100"));
    m_iHeadType = i(L"HeadType", L"1");
    m_iSubHeadType = i(L"SubHeadType", L"4");
    m_dHeadsDis = d(L"HeadDistance", L"500.0");
    m_dHeadsDisY = d(L"HeadDistanceY", L"0.0");
    m_bUsePen = flag(L"UsePen", L"0");
    m_bDashed = flag(L"Dashed", L"0");
    m_dLineLength = d(L"SolidLine", L"1.0");
    m_dDashedLength = d(L"DashedLine", L"1.0");
    m_bLeadCutting = flag(L"LeadCutting", L"0");
    m_dLeadLength = d(L"LeadLength", L"1.0");
    m_bDoPenWidth = flag(L"DoPenWidth", L"0");
    m_dPenWidth = d(L"PenWidth", L"1.0");
}

void CKCutSetting::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        // The archive holds bare values without keys, so the reading branch must take the same
        // fields in the same order and types. A field added, moved or retyped in one branch alone
        // would shift everything read after it.
        ar << m_dCuttingSpeedS << m_fEnergy << m_fEnergy2 << m_dCuttingReserve << m_sName << m_bConstantSpeed
           << m_fEnergyLightOut << m_fEnergyLightOut2 << m_bFixedEnergy << m_iHeadType << m_dHeadsDis << m_dHeadsDisY
           << m_iSubHeadType << m_bHuff << m_dLineLength << m_dDashedLength << m_bDashed << m_bLeadCutting
           << m_dLeadLength << m_bUsePen << m_bDoPenWidth << m_dPenWidth << m_iHuffType << m_uiHuffDelaytime;
    } else {
        ar >> m_dCuttingSpeedS >> m_fEnergy >> m_fEnergy2 >> m_dCuttingReserve >> m_sName >> m_bConstantSpeed >>
            m_fEnergyLightOut >> m_fEnergyLightOut2 >> m_bFixedEnergy >> m_iHeadType >> m_dHeadsDis >> m_dHeadsDisY >>
            m_iSubHeadType >> m_bHuff >> m_dLineLength >> m_dDashedLength >> m_bDashed >> m_bLeadCutting >>
            m_dLeadLength >> m_bUsePen >> m_bDoPenWidth >> m_dPenWidth >> m_iHuffType >> m_uiHuffDelaytime;
    }
}
