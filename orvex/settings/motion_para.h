// The motion parameters of a device (idle and jump speeds, accelerations,
// engraving acceleration and overshoot, cut compensation, head lines), kept
// in section "MotionPara" of the device's "MotionPara.ini", and the two
// speed-dependent correction tables of bi-directional engraving, kept in
// text files of the device folder. A plain record owned by its device.
#pragma once

#include "orvex/settings/ini_values.h"

#include <vector>

// One row of a correction table: a speed in mm/min and its offset.
struct CKAdjustPair {
    double speed = 0.0;
    double offset = 0.0;
};
// A correction table, kept sorted by speed with one row per speed.
using CKAdjustList = std::vector<CKAdjustPair>;

class CKMotionPara {
public:
    CKMotionPara() = default;

    // Writes the section (not the correction tables); a record whose file
    // held a version other than 1 leaves the file's section as it is.
    void save(const wchar_t* file) const;
    // Reads "\MotionPara.ini" of the device folder when its "Version" is 1,
    // then both correction tables; with another version nothing is read.
    void load(const wchar_t* folder);
    // The section alone, from the ini file itself.
    void loadIni(const wchar_t* file);
    CKIniEntries listEntries() const;

    // Sorted insertion; a row of the same speed only takes the new offset.
    void setHorAdjust(const CKAdjustPair& pair) { insertAdjust(m_HorAdjust, pair); }
    void setVerAdjust(const CKAdjustPair& pair) { insertAdjust(m_VerAdjust, pair); }
    // Removes the first row whose speed equals the whole number of mm/min.
    void removeHorAdjust(int speed) { removeAdjust(m_HorAdjust, speed); }
    void removeVerAdjust(int speed) { removeAdjust(m_VerAdjust, speed); }
    // The table's file in the device folder: "\OX-HorAdjustListFile.txt"
    // (horizontal) or "\OX-VerAdjustListFile.txt". Saving writes a line
    // "%.3f\t%.3f\n" per row (text mode); a file that cannot be created is
    // not written. Loading replaces the table with the file's rows, skipping
    // lines without a tab, with an empty side or without numbers; a file
    // that cannot be opened leaves the table.
    void saveAdjustList(const wchar_t* folder, bool horizontal) const;
    void loadAdjustList(const wchar_t* folder, bool horizontal);
    // The offset for a speed in mm/s.
    double getHorAdjust(double speed) const { return lookupAdjust(speed, m_HorAdjust); }
    double getVerAdjust(double speed) const { return lookupAdjust(speed, m_VerAdjust); }

    // A table file: lines "%.3f\t%.3f\n" (text mode); a file that cannot be
    // created is not written. Loading replaces the table with the file's
    // rows; a file that cannot be opened leaves the table.
    static void saveAdjustFile(const wchar_t* file, const CKAdjustList& table);
    static void loadAdjustFile(const wchar_t* file, CKAdjustList& table);
    // A table's lines as the file holds them, and a table from such lines.
    static std::vector<CString> adjustLines(const CKAdjustList& table);
    static void readAdjustLines(const std::vector<CString>& lines, CKAdjustList& table);
    static void insertAdjust(CKAdjustList& table, const CKAdjustPair& pair);
    static void removeAdjust(CKAdjustList& table, int speed);
    static void clearAdjustList(CKAdjustList& table);
    // Linear interpolation in the table at speed x 60 mm/min: 0 for an empty
    // table, the first row's offset below it, the last row's above it.
    static double lookupAdjust(double speed, const CKAdjustList& table);
    // Empties both tables.
    void freeTables();

    static CString adjustFileName(const wchar_t* folder, bool horizontal);

    double m_dNoloadSpeed = 333.333;        // mm/s
    double m_dJumpNoloadSpeedX = 20000.0;   // mm/min
    double m_dJumpNoloadSpeedY = 20000.0;   // mm/min
    double m_dEngraveAccelX = 3000.0;
    double m_dEngraveAccelY = 1000.0;
    double m_dEngraveStartSpeedX = 8.333;   // mm/s
    double m_dEngraveStartSpeedY = 8.333;   // mm/s
    double m_dEngraveOvershootX = 10.0;     // mm
    double m_dEngraveOvershootY = 10.0;     // mm
    int m_iCornerAngle = 135;               // degrees, memory only
    int m_iAutoOvershootX = 0;
    int m_iAutoOvershootY = 0;
    int m_iCompensate = 0;
    double m_dXCompensation = 0.0;          // mm
    double m_dYCompensation = 0.0;          // mm
    double m_dXLimitLength = 5.0;           // mm
    double m_dYLimitLength = 5.0;           // mm
    double m_dXHeadLine = 5.0;              // mm
    double m_dYHeadLine = 5.0;              // mm
    double m_dXAccel = 3000.0;
    double m_dYAccel = 1000.0;
    double m_dXDecel = 3000.0;
    double m_dYDecel = 1000.0;
    double m_dLowSpeed = 100.0;
    CKAdjustList m_HorAdjust;
    CKAdjustList m_VerAdjust;
    CKIniVersion m_Version;

    static constexpr const wchar_t* SECTION = L"MotionPara";
};
