// One motor axis of an RD device: the plain axis record and the RD
// controller's own axis values, kept in the same axis section of the
// device's "MotorSetting.ini".
#pragma once

#include "orvex/settings/motor_setting.h"

class CKRdMotorSetting : public CKMotorSetting {
public:
    // The plain defaults, with the origin at 2 mm.
    CKRdMotorSetting();

    // The plain keys (and "Motorinfo"/"Version"), then the twelve RD keys,
    // all "%d". An axis whose file held a version other than 1 leaves the
    // file as it is.
    void save(const wchar_t* file, const wchar_t* section) const override;
    // The plain keys as the base reads them, then the twelve RD keys: a key
    // that is missing or empty leaves its field.
    int load(const wchar_t* file, const wchar_t* section) override;
    // Every value but "m_bPWMEdge", which each record keeps.
    virtual void copyAllTo(CKRdMotorSetting* other) const;
    virtual void copyAllFrom(const CKRdMotorSetting* other);

    CKIniEntries listEntries(const wchar_t* section) const;

    int m_bHardwarelimit = 1;       // limit switches in use
    UINT m_uiMaxAccel = 8000;       // mm/s^2
    UINT m_uiMaxSpeed = 8000;       // mm/min
    UINT m_uiStopAccel = 20000;     // emergency stop, mm/s^2
    int m_bOpenReset = 0;
    int m_bKeyReverse = 0;
    int m_bEnableReset = 0;
    int m_bPWMEdge = 0;
    int m_iLimitPolar = 0;          // 0 negative, 1 positive
    int m_iAxiDirect = 0;           // 0 negative, 1 positive
    UINT m_uiKeyJumpSpeed = 900;    // mm/min
    UINT m_uiRunJumpSpeed = 900;    // mm/min
};
