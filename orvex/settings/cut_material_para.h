// How a G-TORQ machine feeds and cuts material along two linked pairs of
// axes: section "Material" of the device's "CutMaterialSetting.ini". The
// device loads it with its other records; the cut-material dialog writes it.
#pragma once

#include "orvex/settings/ini_values.h"

class CKCutMaterialPara {
public:
    // Reads the section (a missing key takes its read default, which for
    // "LightOut" and "LightHead" differs from the record's own default).
    void load(const wchar_t* file);
    // Writes the thirteen keys in the dialog's order.
    void save(const wchar_t* file) const;
    CKIniEntries listEntries() const;

    bool m_bUseX = false;       // "UseX"
    bool m_bUseZ = true;        // "UseZ"
    bool m_bUseY = false;       // "UseY"
    bool m_bUseU = true;        // "UseU"
    double m_dRunSpeed = 6000.0;  // "RunSpeed", mm/min
    double m_dLowSpeed = 100.0;   // "LowSpeed", mm/min
    double m_dAccel = 1000.0;     // "Accel", mm/s^2
    double m_dEnergy = 30.0;      // "Energy", %
    int m_iPumpDelayTime = 500;   // "PumpDelayTime", ms: the roller delay
    double m_dCutDist = 100.0;    // "CutDist", mm: the material length
    double m_dHeadDist = 100.0;   // "HeadDist", mm
    bool m_bLightOut = false;     // "LightOut": send with the laser out
    int m_iLightHead = 4;         // "LightHead": 1 left, 2 right, 4 both

    static constexpr const wchar_t* FILE_NAME = L"\\CutMaterialSetting.ini";
    static constexpr const wchar_t* SECTION = L"Material";
};
