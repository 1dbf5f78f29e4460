// The machine's control switches (self-check, homing, alarm, soft limit,
// buzzer, water check, start position, fan), kept in section "ControlPara"
// of a device's "ControlPara.ini". A plain record owned by its device.
#pragma once

#include "orvex/settings/ini_values.h"

class CKControlPara {
public:
    CKControlPara() = default;

    // Writes the section; a record whose file held a version other than 1
    // leaves the file's section as it is.
    void save(const wchar_t* file) const;
    // Reads the section when its "Version" is 1 (the values are read into
    // buffers of 100 characters); otherwise every other field keeps its value.
    void load(const wchar_t* file);
    // The written keys and their values, in the writer's order.
    CKIniEntries listEntries() const;

    int m_iControlType = 0;        // the timed control step needs control type 0
    int m_iControl = 0;            // control enabled
    float m_fControlTime = 1.0f;   // seconds
    int m_iSelfcheck = 0;
    int m_iBacktoorigin = 0;
    int m_iBacktooriginrunning = 0;
    int m_iLaserstartposx = 0;     // mm, custom start point
    int m_iLaserstartposy = 0;
    int m_iLaserstartpostype = 0;  // 0 to 4
    int m_iOriginpostype = 0;
    int m_iAlarmlamp = 0;
    int m_iSoftlimit = 0;
    int m_iAmpopen = 0;
    int m_iBuzzeropen = 1;
    int m_iWatercheck = 1;
    int m_iFanControl = 0;         // memory only, set by the run dialog
    int m_iFanMode = 0;            // memory only: 0 always open, 1 open while running
    int m_iFanDelay = 1000;        // memory only, ms
    int m_iFinishNOBackOrg = 0;    // no return to the origin after a file
    CKIniVersion m_Version;

    static constexpr const wchar_t* SECTION = L"ControlPara";
};
