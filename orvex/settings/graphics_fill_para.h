// The settings of the Fill Graphics command: the pattern kind, its size and
// rotation and the lattice it is laid out on. Kept by the settings store in
// a section of its main settings file (no "Version" key).
#pragma once

#include "orvex/settings/ini_values.h"

class CKGraphicsFillPara {
public:
    CKGraphicsFillPara() = default;

    // Writes the six keys into section "GRAPHICSFILL" of the file.
    void save(const wchar_t* file) const;
    // Reads them back; a key that is missing (or empty) keeps the value held.
    void load(const wchar_t* file);
    void listEntries(CKIniEntries& out) const;

    double m_dColumnDis = 2.0;  // mm between column centres
    double m_dRowDis = 2.0;     // mm between row centres
    double m_dXLength = 1.0;    // pattern width, or the triangle's side, mm
    double m_dYLength = 1.0;    // pattern height, mm
    int m_iRotateAngle = 0;     // whole degrees
    int m_iFillType = 0;        // 0 ellipse, 1 rectangle, 2 triangle

    static constexpr const wchar_t* SECTION = L"GRAPHICSFILL";
};
