// The device-independent part of the shape, text and mix-mode calls of CDC:
// the state they keep, and shapes drawn through the line calls (so that a
// recording device context lists their outlines). Renderers override the
// virtual calls and paint the pixels.
#include "platform/dc.h"
#include "platform/font_render.h"

#include <cmath>

// Gives CDC its default drawing behaviour. The setters store a value in m_draw and return the one
// it replaces, so a caller can put it back; a changed mix mode or a stock pen is also announced
// through onMixChanged or onPenChanged. Rectangle, Ellipse and Polyline are built from MoveTo,
// LineTo and ArcTo and restore the current point at the end. FillRect ends in FillSolidRect, which
// paints nothing here. GetSysColor uses no CDC state and answers from fixed values.
COLORREF GetSysColor(int index)
{
    switch (index) {
    case COLOR_BTNFACE:
        return 0xF0F0F0;
    case COLOR_BTNSHADOW:
        return 0xA0A0A0;
    case COLOR_WINDOW:
        return 0xFFFFFF;
    case COLOR_WINDOWTEXT:
        return 0x000000;
    default:
        return 0;
    }
}

int CDC::SetROP2(int mode)
{
    // A mode outside 1 to 16 changes nothing. The 0 returned is not a valid mode, so it cannot be
    // mistaken for a previous one.
    if (mode < R2_BLACK || mode > R2_WHITE)
        return 0;
    const int previous = m_draw.rop2;
    if (mode != previous) {
        m_draw.rop2 = mode;
        onMixChanged();
    }
    return previous;
}

UINT CDC::SetTextAlign(UINT flags)
{
    const UINT previous = m_draw.textAlign;
    m_draw.textAlign = flags;
    return previous;
}

int CDC::SetBkMode(int mode)
{
    if (mode != TRANSPARENT && mode != OPAQUE)
        return 0;
    const int previous = m_draw.bkMode;
    m_draw.bkMode = mode;
    return previous;
}

COLORREF CDC::SetBkColor(COLORREF color)
{
    const COLORREF previous = m_draw.bkColor;
    m_draw.bkColor = color;
    return previous;
}

COLORREF CDC::SetTextColor(COLORREF color)
{
    const COLORREF previous = m_draw.textColor;
    m_draw.textColor = color;
    return previous;
}

BOOL CDC::SelectStockObject(int index)
{
    static const COLORREF kBrushes[] = {0xFFFFFF, 0xC0C0C0, 0x808080, 0x404040, 0x000000};
    // The brush constants run from 0 to 4 without a gap, so the index picks the colour directly.
    // Reordering kBrushes or the constants would break this.
    if (index >= WHITE_BRUSH && index <= BLACK_BRUSH) {
        m_brush = CBrush(kBrushes[index]);
        m_pSelectedBrush = nullptr;
        return TRUE;
    }
    if (index == NULL_BRUSH) {
        m_brush = CBrush();
        m_pSelectedBrush = nullptr;
        return TRUE;
    }
    if (index == WHITE_PEN || index == BLACK_PEN || index == NULL_PEN) {
        m_pen = LOGPEN{static_cast<UINT>(index == NULL_PEN ? PS_NULL : PS_SOLID), {0, 0},
                       index == WHITE_PEN ? 0xFFFFFFu : 0u};
        m_pSelectedPen = nullptr;
        onPenChanged();
        return TRUE;
    }
    return FALSE;
}

BOOL CDC::Rectangle(int left, int top, int right, int bottom)
{
    // The frame runs through the outermost pixels.
    const CPoint saved = m_ptCurrent;
    // Right and bottom are exclusive: Rectangle(0, 0, 10, 5) runs through (9, 0), (9, 4) and (0,
    // 4) and closes at (0, 0).
    MoveTo(left, top);
    LineTo(right - 1, top);
    LineTo(right - 1, bottom - 1);
    LineTo(left, bottom - 1);
    LineTo(left, top);
    MoveTo(saved.x, saved.y);
    return TRUE;
}

BOOL CDC::Ellipse(int left, int top, int right, int bottom)
{
    const CPoint saved = m_ptCurrent;
    const int cx = (left + right) / 2;
    MoveTo(cx, top);
    // Start and end are the same point, the top centre, so the arc goes all the way round. It
    // matches the MoveTo before it, so no connecting line is added.
    ArcTo(left, top, right, bottom, cx, top, cx, top);
    MoveTo(saved.x, saved.y);
    return TRUE;
}

BOOL CDC::Polyline(const POINT* points, int count)
{
    if (points == nullptr || count < 2)
        return FALSE;
    const CPoint saved = m_ptCurrent;
    MoveTo(points[0].x, points[0].y);
    for (int i = 1; i < count; ++i)
        LineTo(points[i].x, points[i].y);
    MoveTo(saved.x, saved.y);
    return TRUE;
}

void CDC::FillSolidRect(const RECT& /*rect*/, COLORREF /*color*/) {}

BOOL CDC::FillRect(LPCRECT rect, CBrush* brush)
{
    if (rect == nullptr)
        return FALSE;
    // A null or hollow brush paints nothing but still counts as success; only a null rectangle
    // fails.
    if (brush != nullptr && !brush->isHollow())
        FillSolidRect(*rect, brush->getColor());
    return TRUE;
}

void CDC::DrawDragRect(LPCRECT /*rect*/, SIZE /*size*/, LPCRECT /*last*/, SIZE /*lastSize*/, CBrush* /*brush*/,
                       CBrush* /*lastBrush*/)
{
}

BOOL CDC::TextOut(int /*x*/, int /*y*/, const CString& /*text*/)
{
    return TRUE;
}

CSize CDC::GetTextExtent(const CString& text) const
{
    platform::TextMetrics metrics;
    if (!platform::measureText(m_hFont, text, metrics))
        return CSize(0, 0);
    // The height is rounded after the sum: 9.4 and 2.4 give 12, where rounding each first would
    // give 11.
    return CSize(static_cast<int>(std::lround(metrics.advance)),
                 static_cast<int>(std::lround(metrics.ascent + metrics.descent)));
}

BOOL CDC::BitBlt(int /*x*/, int /*y*/, int /*width*/, int /*height*/, CDC* /*source*/, int /*xSrc*/, int /*ySrc*/,
                 DWORD /*rop*/)
{
    return FALSE;
}
