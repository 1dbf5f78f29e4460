// The motion parameters of an RD device: section "MotionPara" of the
// device's "RDMotionPara.ini" (no "Version" key), and the two bidirectional
// correction tables "RD-HorAdjustListFile.txt" and "RD-VerAdjustListFile.txt"
// beside it. Every device holds one; only RD devices write it.
#pragma once

#include "orvex/settings/motion_para.h"

class CKRDMotionPara {
public:
    CKRDMotionPara() = default;

    // Reads "\RDMotionPara.ini" of the folder (every key has a read default,
    // so a missing file gives those, not the constructor's values), then the
    // horizontal and the vertical table of the folder.
    void load(const wchar_t* folder);
    // The section alone, from the ini file itself.
    void loadIni(const wchar_t* file);
    // Writes the section into the ini file itself (not the tables).
    void save(const wchar_t* file) const;
    CKIniEntries listEntries() const;

    // One table file of the folder: lines "%.3f\t%.3f\n"; a file that cannot
    // be opened leaves the table, one that cannot be created is not written.
    void loadAdjustList(const wchar_t* folder, bool horizontal);
    void saveAdjustList(const wchar_t* folder, bool horizontal) const;
    static CString adjustFileName(const wchar_t* folder, bool horizontal);
    void insertHorAdjust(const CKAdjustPair& pair) { CKMotionPara::insertAdjust(m_HorAdjust, pair); }
    void insertVerAdjust(const CKAdjustPair& pair) { CKMotionPara::insertAdjust(m_VerAdjust, pair); }
    // Removes the first entry whose speed equals the given whole speed.
    void removeHorAdjust(unsigned speed);
    void removeVerAdjust(unsigned speed);
    // The correction length in mm for a speed in mm/s.
    double lookupHorAdjust(double speed) const { return CKMotionPara::lookupAdjust(speed, m_HorAdjust); }
    double lookupVerAdjust(double speed) const { return CKMotionPara::lookupAdjust(speed, m_VerAdjust); }

    int m_iBackOrgSpeed = 5000;                  // "BackOrgSpeed", mm/min
    double m_dNoLoadAccel = 2000.0;              // "NoLoadAccel", mm/s^2
    int m_iNoLoadDelayTime = 0;                  // "NoLoadDelayTime", ms
    double m_dNoloadSpeeds = 1000.0 / 3.0;       // "Noloadspeeds", mm/s
    int m_iNoloadAccelRatio = 100;               // "NoloadAccelRatio", %
    double m_dRoundAccel = 400.0;                // "RoundAccel", mm/s^2
    double m_dRoundSpeed = 200.0;                // "RoundSpeed", mm/min
    int m_iRoundAccelRatio = 80;                 // "RoundAccelRatio", %
    double m_dJumpNoloadSpeedX = 2000.0;         // "JumpNoloadspeedX"
    double m_dJumpNoloadSpeedY = 9000.0;         // "JumpNoloadspeedY", mm/min
    double m_dEngraveAcceleration = 10000.0;     // "Engraveacceleration", mm/s^2
    double m_dEngraveAccelerationY = 5000.0;     // "Engraveaccelerationy", mm/s^2
    double m_dEngravePresetFls = 25.0 / 3.0;     // "Engravepresetfls", mm/s
    double m_dEngravePresetFlsY = 25.0 / 3.0;    // "Engravepresetflsy", mm/s
    double m_dXAccel = 3000.0;                   // "Xaccel", mm/s^2
    int m_iCutAccelRatio = 100;                  // "CutAccelRatio", %
    double m_dLowSpeedX = 400.0;                 // "LowspeedX"
    double m_dLowSpeedY = 400.0;                 // "LowspeedY"
    double m_dLowSpeedZ = 800.0;                 // "LowspeedZ"
    double m_dLowSpeedU = 400.0;                 // "LowspeedU"
    int m_iEnableLimitCircleSpeed = 0;           // "EnableLimitCircleSpeed"
    CKAdjustList m_HorAdjust;
    CKAdjustList m_VerAdjust;

    static constexpr const wchar_t* FILE_NAME = L"\\RDMotionPara.ini";
    static constexpr const wchar_t* SECTION = L"MotionPara";
};
