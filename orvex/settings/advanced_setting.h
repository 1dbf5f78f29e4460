// Settings that only some machine models carry: each model's record derives
// from CKAdvancedSetting and keeps its own ini file in the device folder.
// The device creates the one record its type code asks for and loads and
// saves it with the device folder (given without a trailing separator; each
// record appends its file name, which begins with a backslash).
//
// Each record keeps a "Version" (default 1) and reads nothing else when the
// file's version is not 1; such a record then leaves its file's section as it
// is when saved, so values it never read are not replaced from memory.
#pragma once

#include "orvex/settings/ini_values.h"
#include "platform/last_error.h"
#include "platform/registry.h"

class CKAdvancedSetting {
public:
    virtual ~CKAdvancedSetting() = default;
    virtual void load(const wchar_t* folder) = 0;
    virtual void save(const wchar_t* folder) = 0;
    // The written keys and their values, in the writer's order.
    virtual CKIniEntries listEntries() const = 0;
    // The record's file name in the device folder (with its leading
    // backslash).
    virtual const wchar_t* fileName() const = 0;
    // The record's "Version" (null for a record that keeps none).
    virtual CKIniVersion* version() { return nullptr; }
};

// The load, save and listing of a versioned record's section from its field
// table; the record has a CKIniVersion m_Version.
//
// Loads a record's keys after its version; a version other than 1 stops.
template <class R, size_t N>
void loadRecord(R& r, const IniField<R> (&fields)[N], const CString& file, const wchar_t* section, int buffer)
{
    if (r.m_Version.load(file.GetString(), section, buffer))
        readIniFields(r, fields, file.GetString(), section, buffer);
}

// Saves "Version" and the keys, unless the file's version was not read.
template <class R, size_t N>
void saveRecord(const R& r, const IniField<R> (&fields)[N], const CString& file, const wchar_t* section)
{
    if (r.m_Version.unread)
        return;
    r.m_Version.save(file.GetString(), section);
    writeIniFields(r, fields, file.GetString(), section);
}

template <class R, size_t N>
CKIniEntries listRecord(const R& r, const IniField<R> (&fields)[N], const wchar_t* section)
{
    CKIniEntries out;
    out.push_back({section, L"Version", iniNumberText(r.m_Version.value)});
    listIniFields(r, fields, section, out);
    return out;
}

// G-TORQ-OX and GU-TORQ-OX machines: "\TWYSetting.ini". The section is
// written under two spellings ("TWYSetting" for "Version", "SendDist",
// "PumpDelayTime", "DivideFileType", "TWYSETTING" for the rest); profile
// names ignore letter case, so both name one section.
class CKTWYAdvancedSetting : public CKAdvancedSetting {
public:
    void load(const wchar_t* folder) override;
    void save(const wchar_t* folder) override;
    CKIniEntries listEntries() const override;
    CKIniVersion* version() override { return &m_Version; }

    double m_dSendDist = 300.0;
    int m_iPumpDelayTime = 1000;
    int m_iDivideFileType = 0;
    int m_iMultiFileMode = 0;
    int m_iManualHeadDis = 1;
    int m_iLightOutSend = 0;
    double m_dHeadDistance = 100.0;
    double m_dMinDistance = 100.0;
    int m_iHeadType = 1;
    CKIniVersion m_Version;
    int m_iAutoSendZ = 1;
    int m_iDownY = 1;
    int m_iSendType = 1;
    double m_dDistance = 0.0;
    int m_iAutoCal = 0;
    double m_dRatio = 1.0;
    int m_iFrontDownHigh = 1;
    int m_iBackDownHigh = 1;
    double m_dDegree = 0.1;
    double m_dCutDist = 100.0;
    int m_iCutModel = 0;   // allows downloading an empty document
    int m_iLargerPIC = 0;  // waives the Y half of the work-area test
    double m_dRePairH = 1.0;
    int m_iRihgtBack = 0;
    int m_iContinuCount = 1000;
    int m_iFileDelay = 1000;
    double m_dThick = 0.0;

    static constexpr const wchar_t* FILE_NAME = L"\\TWYSetting.ini";

    const wchar_t* fileName() const override { return FILE_NAME; }
    static constexpr const wchar_t* SECTION = L"TWYSetting";
    static constexpr const wchar_t* SECTION_UPPER = L"TWYSETTING";
};

// FYN-OX machines: "\FYNSetting.ini", and the same five values as DWORD
// values of a registry subkey "FYNSetting".
class CKFYNSetting : public CKAdvancedSetting {
public:
    void load(const wchar_t* folder) override;
    void save(const wchar_t* folder) override;
    CKIniEntries listEntries() const override;
    CKIniVersion* version() override { return &m_Version; }
    // Opens the subkey "FYNSetting" of the parent for reading (nothing changes
    // when it cannot be opened) and takes every value that reads as a DWORD.
    virtual void loadRegistry(HKEY parent);
    // Creates or opens the subkey and sets the five values; answers the
    // status of the creation when it fails (nothing written), else that of
    // the last value written.
    virtual LONG saveRegistry(HKEY parent) const;

    int m_iLightDelayTime = 1000;   // laser switch time
    int m_iHeadDelayTime = 1000;    // delay of the laser head's move
    int m_iLightOpenDelay = 1000;   // delay after laser on
    int m_iLightCloseDelay = 1000;  // delay before laser off
    int m_iNoloadHeadUp = 0;        // head up during idle moves
    CKIniVersion m_Version;

    static constexpr const wchar_t* FILE_NAME = L"\\FYNSetting.ini";

    const wchar_t* fileName() const override { return FILE_NAME; }
    static constexpr const wchar_t* SECTION = L"FYNSetting";
    static constexpr const wchar_t* REGISTRY_SUBKEY = L"FYNSetting";
};

// U-TORQ-OX and U-NRTA-OX machines: "\UTORQSetting.ini".
class CKUTORQSetting : public CKAdvancedSetting {
public:
    void load(const wchar_t* folder) override;
    void save(const wchar_t* folder) override;
    CKIniEntries listEntries() const override;
    CKIniVersion* version() override { return &m_Version; }

    int m_iHeadType = 4;  // kept when the file has no "headtype"
    double m_dTwoHeadDistance = 0.0;
    double m_dTwoHeadMinDistance = 0.0;
    CKIniVersion m_Version;
    int m_iAutoCal = 0;
    double m_dDegreen = 0.1;
    int m_iRightBack = 1;

    static constexpr const wchar_t* FILE_NAME = L"\\UTORQSetting.ini";

    const wchar_t* fileName() const override { return FILE_NAME; }
    static constexpr const wchar_t* SECTION = L"UTORQSetting";
};

// XAB machines: "\XABSetting.ini".
class CKXABAdvancedSetting : public CKAdvancedSetting {
public:
    void load(const wchar_t* folder) override;
    void save(const wchar_t* folder) override;
    CKIniEntries listEntries() const override;
    CKIniVersion* version() override { return &m_Version; }

    int m_iDelayTime = 1500;  // ms
    CKIniVersion m_Version;

    static constexpr const wchar_t* FILE_NAME = L"\\XABSetting.ini";

    const wchar_t* fileName() const override { return FILE_NAME; }
    static constexpr const wchar_t* SECTION = L"XABSetting";
};
