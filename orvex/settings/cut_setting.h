// CKCutSetting: the process parameters of one cut layer (speed, the powers
// of the two laser heads, huff, head choice, dashed lines, lead-in and pen
// width). Every cut layer of a document owns one; the settings keep a
// default record, presets and a table by colour.
//
// Two stored forms: the text form inside documents (speed in mm/s, every
// number "%f") and the ini form of presets and layer tables (speed in
// mm/min, decimals "%.3f"). The ini reader has defaults of its own for
// missing keys, which differ from the constructor's in places.
#pragma once

#include "orvex/settings/record_text.h"
#include "shapecore/model/element.h"

class CKCutSetting : public CKTextableObj {
    DECLARE_SERIAL(CKCutSetting)
public:
    CKCutSetting();
    explicit CKCutSetting(const CString& name);
    CKCutSetting(const CKCutSetting&) = default;
    CKCutSetting& operator=(const CKCutSetting&) = default;
    ~CKCutSetting() override = default;

    // Copies every field except the name, the version and the lead-in flag
    // and length, which keep their values.
    void copyFrom(const CKCutSetting& other);

    // The minimum powers, limited with clampEnergy.
    float getEnergyLightOut(float maximum, int map) const;
    float getEnergyLightOut2(float maximum, int map) const;

    void writeText(IKTextFeeder* f) override;
    // Called after the class word; 1 or a negative code.
    int fromText(IKTextFeeder* f, char* errorBuffer, IKClassFactory* factory) override;

    // The ini form in the given section of the given file. A section whose
    // "Version" is not 1 is not read into the fields: the record keeps the
    // section's keys and values as they are and writeIni writes them back.
    void writeIni(const wchar_t* section, const wchar_t* file) const;
    void readIni(const wchar_t* section, const wchar_t* file);
    bool isSectionKept() const { return !m_Kept.entries().empty(); }
    // Makes the record one of the version it reads (1), giving up a section
    // it kept: writeIni then writes its fields (a deliberate save over a
    // section of another version).
    void takeAsOwnVersion()
    {
        m_Kept.clear();
        m_nVersion = 1;
    }

    // Archive form: the fields in declaration order without the version
    // (ints and floats 4 bytes, doubles 8, the name as a wide string).
    void Serialize(CArchive& ar) override;

    double m_dCuttingSpeedS = 5000.0 / 60.0;  // mm/s
    float m_fEnergy = 100.0f;                 // percent, head 1
    float m_fEnergy2 = 100.0f;                // percent, head 2
    double m_dCuttingReserve = 0.0;           // mm
    CString m_sName;
    int m_bConstantSpeed = 0;
    float m_fEnergyLightOut = 25.0f;   // minimum power of head 1
    float m_fEnergyLightOut2 = 25.0f;  // minimum power of head 2
    int m_bFixedEnergy = 0;
    int m_iHeadType = 1;
    double m_dHeadsDis = 500.0;  // mm
    double m_dHeadsDisY = 0.0;   // mm
    int m_iSubHeadType = 4;
    int m_bHuff = 0;
    double m_dLineLength = 1.0;    // solid part of a dashed line, mm
    double m_dDashedLength = 1.0;  // gap of a dashed line, mm
    int m_bDashed = 0;
    int m_bLeadCutting = 0;
    double m_dLeadLength = 1.0;  // mm
    int m_bUsePen = 0;
    int m_bDoPenWidth = 0;
    double m_dPenWidth = 1.0;  // mm
    int m_iHuffType = 1;
    UINT m_uiHuffDelaytime = 500;  // ms
    int m_nVersion = 1;            // version of the ini form last read

private:
    CKIniKeptSection m_Kept;
};
