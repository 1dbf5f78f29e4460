// One row of a device's small-circle speed table: a circle diameter in mm
// and the highest speed on such a circle in mm/min. Text form "%.2f=%.2f".
#pragma once

#include "platform/afx.h"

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

    double m_dDiameter = 0.0;  // mm
    double m_dSpeed = 0.0;     // mm/min
};
