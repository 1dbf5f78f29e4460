// The parameters of one motor axis of a device, kept in an axis section
// ("MotorX", "MotorY", "MotorU", "MotorZ") of the device's
// "MotorSetting.ini"; the file's version is kept in section "Motorinfo".
#pragma once

#include "orvex/settings/ini_values.h"

class CKMotorSetting {
public:
    CKMotorSetting() = default;
    virtual ~CKMotorSetting() = default;

    // Writes "Motorinfo"/"Version", then the axis's keys. An axis whose file
    // held a version other than 1 leaves the file as it is (until the
    // version is adopted; an axis section that held its own version then
    // gets "Version" too, so that the file reads as version 1 throughout).
    virtual void save(const wchar_t* file, const wchar_t* section) const;
    // Reads the axis (values into buffers of 128 characters); a key that is
    // absent leaves its field. The version comes from the axis section's own
    // "Version" when it has one, else from "Motorinfo", else it is 1; with a
    // version other than 1 nothing else is read. Returns the version minus 1.
    virtual int load(const wchar_t* file, const wchar_t* section);
    // Copy every field but the version; copyTo answers the other record.
    virtual CKMotorSetting* copyTo(CKMotorSetting* other) const;
    virtual void copyFrom(const CKMotorSetting* other);

    CKIniEntries listEntries(const wchar_t* section) const;

    // "Runspeed" is kept between 100 and 100000 mm/min (held in mm/s).
    static constexpr double MIN_RUN_SPEED = 100.0 / 60.0;
    static constexpr double MAX_RUN_SPEED = 100000.0 / 60.0;
    static constexpr const wchar_t* INFO_SECTION = L"Motorinfo";

    UINT m_uiRp = 6400;              // pulses per revolution
    double m_dRl = 72.0;             // mm of travel per revolution
    double m_dShiftUnit = 1.0;
    double m_dRunSpeed = 100.0;      // mm/s
    int m_iHandShiftSpeed = 50000;
    int m_iMotorType = 1;
    int m_iShiftAccel = 3000;
    double m_dOrig = 0.0;            // mm
    UINT m_uiWorkArea = 600;         // mm
    CKIniVersion m_Version;
    bool m_bSectionVersion = false;  // the axis section held a version other than 1 itself
};
