/*
 * Holds a pen as a description that is set once and copied out on request, and works out dash
 * lengths from a style and width alone, with no pen object needed.
 */
#include "platform/pen.h"

CPen::CPen(int style, int width, COLORREF color)
{
    // A refused style leaves the pen uncreated, which IsCreated() then shows.
    CreatePen(style, width, color);
}

BOOL CPen::CreatePen(int style, int width, COLORREF color)
{
    // The range test relies on the styles being numbered without gaps from 0 to 5.
    if (m_bCreated || style < PS_SOLID || style > PS_NULL)
        return FALSE;
    m_log.lopnStyle = static_cast<UINT>(style);
    m_log.lopnWidth = POINT{width < 0 ? 0 : width, 0};
    m_log.lopnColor = color;
    m_bCreated = true;
    return TRUE;
}

BOOL CPen::GetLogPen(LOGPEN* pen) const
{
    if (!m_bCreated || pen == nullptr)
        return FALSE;
    *pen = m_log;
    return TRUE;
}

int penDashPattern(int style, double width, double* lengths)
{
    // Lengths in units of the line's width: a dot is as long as its gap.
    static const double kDash[] = {18.0, 6.0};
    static const double kDot[] = {3.0, 3.0};
    static const double kDashDot[] = {9.0, 6.0, 3.0, 6.0};
    static const double kDashDotDot[] = {9.0, 3.0, 3.0, 3.0, 3.0, 3.0};
    const double* pattern = nullptr;
    int count = 0;
    switch (style) {
    case PS_DASH:
        pattern = kDash;
        count = 2;
        break;
    case PS_DOT:
        pattern = kDot;
        count = 2;
        break;
    case PS_DASHDOT:
        pattern = kDashDot;
        count = 4;
        break;
    case PS_DASHDOTDOT:
        pattern = kDashDotDot;
        count = 6;
        break;
    default:
        return 0;
    }
    // With width 2, PS_DOT gives 6 on and 6 off; with width 0 it gives 3 and 3.
    const double unit = width > 0 ? width : 1.0;
    for (int i = 0; i < count; ++i)
        lengths[i] = pattern[i] * unit;
    return count;
}
