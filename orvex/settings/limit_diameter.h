// One row of a device's small-circle speed table: a circle diameter in mm
// and the highest speed on such a circle in mm/min. Text form "%.2f=%.2f".
#pragma once

#include "platform/afx.h"

class CKObList;

class CKLimitDiameter : public CObject {
    DECLARE_DYNAMIC(CKLimitDiameter)
public:
    CKLimitDiameter() = default;
    CKLimitDiameter(double diameter, double speed) : m_dDiameter(diameter), m_dSpeed(speed) {}
    ~CKLimitDiameter() override;

    // The diameter before the first "=", the speed after it, each the
    // leading decimal number of its part; false (row unchanged) when either
    // is 0 or is no number.
    bool fromString(const CString& text);
    CString toText() const;

    // Empties the table (deleting its rows) and fills it with the six
    // default rows 1.1 = 900, 2.1 = 1200, 3.1 = 1500, 4.1 = 1800,
    // 6.1 = 2100, 8.1 = 2400 (diameter mm = speed mm/min).
    static void resetTable(CKObList* table);

    double m_dDiameter = 0.0;  // mm
    double m_dSpeed = 0.0;     // mm/min
};
