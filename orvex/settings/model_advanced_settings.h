// The model records of QIZ-OX (focus head), QY-OX (JOV) and RGD (RGX)
// machines. Each keeps one ini file in the device folder; like every model
// record it reads nothing but "Version" when the file's version is not 1, and
// then leaves its file as it is when saved.
#pragma once

#include "orvex/settings/advanced_setting.h"

// QIZ-OX machines: "\QIZSetting.ini". The file keeps "RL" in thousandths of
// a millimetre.
class CKQIZSetting : public CKAdvancedSetting {
public:
    void load(const wchar_t* folder) override;
    void save(const wchar_t* folder) override;
    CKIniEntries listEntries() const override;
    CKIniVersion* version() override { return &m_Version; }

    int m_bAdjustHead = 1;   // "AdjustHead", true only for the value 1
    int m_iMotionRpm = 720;  // "MotionRpm"
    double m_dRl = 1.6667;   // "RL", mm per revolution
    int m_iUpDist = 10;      // "UpDist"
    CKIniVersion m_Version;

    static constexpr const wchar_t* FILE_NAME = L"\\QIZSetting.ini";

    const wchar_t* fileName() const override { return FILE_NAME; }
    static constexpr const wchar_t* SECTION = L"QIZSetting";
};

// QY-OX machines: "\JOVSetting.ini".
class CKJOVAdvancedSetting : public CKAdvancedSetting {
public:
    void load(const wchar_t* folder) override;
    void save(const wchar_t* folder) override;
    CKIniEntries listEntries() const override;
    CKIniVersion* version() override { return &m_Version; }

    int m_iHeadType = 1;              // "headtype": 1 left, 2 right, 4 both
    double m_dTwoHeadDistance = 0.0;  // "TwoHeadDistance", mm
    double m_dTwoHeadDistY = 0.0;     // "TwoHeadDistY", mm
    int m_iRatio1 = 1;                // "Ratio1"
    int m_iRatio2 = 1;                // "Ratio2"
    int m_iAdjustAngle = 0;           // "AdjustAngle", degrees
    CKIniVersion m_Version;

    static constexpr const wchar_t* FILE_NAME = L"\\JOVSetting.ini";

    const wchar_t* fileName() const override { return FILE_NAME; }
    static constexpr const wchar_t* SECTION = L"JOVSetting";
};

// RGD machines: "\RGXSetting.ini".
class CKRGXAdvancedSetting : public CKAdvancedSetting {
public:
    void load(const wchar_t* folder) override;
    void save(const wchar_t* folder) override;
    CKIniEntries listEntries() const override;
    CKIniVersion* version() override { return &m_Version; }

    int m_iHeadType = 1;                  // "headtype"
    double m_dZShiftDistance = 10.0;      // "ZShiftDistance", mm
    int m_iReturnDistance = 10;           // "ReturnDistance", mm
    double m_dTwoHeadDistance = 100.0;    // "TwoHeadDistance", mm
    double m_dTwoHeadMinDistance = 10.0;  // "TwoHeadMinDistance", mm
    int m_iRunSpeedM = 2000;              // "RunSpeedM", mm/min
    int m_iRunAccel = 3000;               // "RunAccel", mm/s^2
    CKIniVersion m_Version;

    static constexpr const wchar_t* FILE_NAME = L"\\RGXSetting.ini";

    const wchar_t* fileName() const override { return FILE_NAME; }
    static constexpr const wchar_t* SECTION = L"RGXSetting";
};
