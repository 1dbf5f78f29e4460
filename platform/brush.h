// Brushes: the fill of closed shapes. A brush is a plain description here,
// a solid colour or the hollow brush that fills nothing; the device contexts
// that paint pixels read it.
#pragma once

#include "platform/types.h"

class CBrush {
public:
    // The hollow brush.
    CBrush() = default;
    explicit CBrush(COLORREF color) : m_crColor(color), m_bHollow(false) {}
    BOOL CreateSolidBrush(COLORREF color)
    {
        m_crColor = color;
        m_bHollow = false;
        return TRUE;
    }
    COLORREF getColor() const { return m_crColor; }
    bool isHollow() const { return m_bHollow; }

private:
    COLORREF m_crColor = 0xFFFFFF;
    bool m_bHollow = true;
};
