// Pens: the line style, width and colour that drawing calls use. A pen is a
// plain description here; the device contexts that paint pixels read it.
#pragma once

#include "platform/int_geometry.h"
#include "platform/object.h"
#include "platform/types.h"

// Pen styles.
inline constexpr int PS_SOLID = 0;
inline constexpr int PS_DASH = 1;
inline constexpr int PS_DOT = 2;
inline constexpr int PS_DASHDOT = 3;
inline constexpr int PS_DASHDOTDOT = 4;
inline constexpr int PS_NULL = 5;

// The dash pattern of a pen style in device units for a line of the given
// width (a width of 0 counts as 1): up to 6 lengths, on and off in turn,
// into `lengths`; answers their count, 0 for the solid and null styles.
int penDashPattern(int style, double width, double* lengths);

struct LOGPEN {
    UINT lopnStyle;
    POINT lopnWidth;  // only x counts
    COLORREF lopnColor;
};

class CPen : public CObject {
public:
    // A pen with nothing created yet.
    CPen() = default;
    CPen(int style, int width, COLORREF color);
    CPen(const CPen&) = delete;
    CPen& operator=(const CPen&) = delete;
    ~CPen() override = default;

    // Makes the pen; FALSE when it already holds one or the style is not
    // one of the styles above.
    BOOL CreatePen(int style, int width, COLORREF color);
    // TRUE once the pen is created.
    bool IsCreated() const { return m_bCreated; }
    // Copies the description; FALSE before the pen is created.
    BOOL GetLogPen(LOGPEN* pen) const;

private:
    bool m_bCreated = false;
    LOGPEN m_log{};
};
