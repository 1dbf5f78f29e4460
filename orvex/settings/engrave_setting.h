// CKEngraveSetting: the process parameters of one engraving or bitmap layer
// (scan speed and resolution, powers, scanning options, slope engraving,
// huff, head choice and the cut box around an engraved area). The entries
// of the engraving and bitmap palettes are these records; the settings keep
// a default record of each kind, presets and tables.
//
// The text form (documents) carries no name; the ini form (presets and
// tables) writes integers and flags as they are and speeds in mm/min. Note
// that the ini operations take the file first, the section second.
#pragma once

#include "orvex/settings/record_text.h"
#include "shapecore/model/element.h"

class CKEngraveSetting : public CKTextableObj {
    DECLARE_DYNCREATE(CKEngraveSetting)
public:
    CKEngraveSetting();
    explicit CKEngraveSetting(const CString& name);
    // Copies every field except the name (the copy's is empty) and the
    // version (the copy's is 1).
    CKEngraveSetting(const CKEngraveSetting& other);
    CKEngraveSetting& operator=(const CKEngraveSetting&) = delete;
    ~CKEngraveSetting() override = default;

    // Copies every field except the name and the version, the colour included.
    void copyFrom(const CKEngraveSetting& other);

    void setColor(int rgb) { m_color = rgb; }
    int getColor() const { return m_color; }

    // The powers, limited with clampEnergy.
    float getEnergy(float maximum, int map) const;
    float getLowEnergy(float maximum, int map) const;
    float getCutBBoxEnergy(float maximum, int map) const;

    void writeText(IKTextFeeder* f) override;
    int fromText(IKTextFeeder* f, char* errorBuffer, IKClassFactory* factory) override;

    // The ini form. A section whose "Version" is not 1 is not read into the
    // fields: the record keeps the section's keys and values as they are
    // and writeIni writes them back.
    void writeIni(const wchar_t* file, const wchar_t* section) const;
    void readIni(const wchar_t* file, const wchar_t* section);
    // The keys after "Version", without the version test.
    void readIniKeys(const wchar_t* file, const wchar_t* section);
    bool isSectionKept() const { return !m_Kept.entries().empty(); }
    // Makes the record one of the version it reads (1), giving up a section
    // it kept: writeIni then writes its fields (a deliberate save over a
    // section of another version).
    void takeAsOwnVersion()
    {
        m_Kept.clear();
        m_nVersion = 1;
    }

    double m_dWorkSpeedS = 250.0;  // mm/s
    float m_fLowEnergy = 25.0f;
    float m_fCutBBoxEnergy = 100.0f;
    float m_fEnergy = 100.0f;
    int m_iHeadType = 1;
    double m_dHeadsDis = 500.0;
    int m_iSubHeadType = 4;
    CString m_sName;
    int m_iScanDpi = 500;
    int m_bCutBBox = 0;
    double m_dCutBboxSpeedS = 1000.0 / 60.0;  // mm/s
    double m_dCutBBoxRetraction = 0.0;
    int m_bEngvOptimize = 0;
    int m_bDoSlope = 0;
    double m_dSlopeSize = 0.5;
    int m_femaleEngraving = 0;
    int m_bOneDirectionEngrave = 0;
    int m_bVertEngrave = 0;
    double m_dOneDirBackSpeedS = 250.0;  // mm/s
    int m_bStartBottom = 0;
    int m_bHuff = 0;
    UINT m_uiHuffDelaytime = 100;  // ms
    int m_iCutBBoxRetractionMode = 0;
    int m_iCutBBoxRoundStyle = 0;
    double m_dCutBBoxRoundLenX = 0.0;
    double m_dCutBBoxRoundLenY = 0.0;
    double m_dCutBBoxOffset = 0.0;
    int m_bCutBBoxEngraveFirst = 1;
    int m_bCutBBOXDisplay = 0;
    int m_bCutOutLine = 0;
    int m_bHorEnergyAdjust = 0;
    UINT m_uiCutBBoxDelayTimeS = 5;
    int m_color = 0;  // RGB, red in the lowest byte
    int m_nVersion = 1;

private:
    CKIniKeptSection m_Kept;
};
