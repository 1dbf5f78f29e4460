#include "platform/dc.h"

#include <cmath>
#include <utility>

namespace {

// Reach of a surface without bounds: far beyond any drawing, yet with room
// for width and height in a LONG.
constexpr LONG kUnbounded = 0x3FFFFFFF;

LONG roundToLong(double v)
{
    const double r = std::floor(v + 0.5);
    if (!(r > -2147483648.0))
        return INT32_MIN;
    if (r > 2147483647.0)
        return INT32_MAX;
    return static_cast<LONG>(r);
}

}  // namespace

CDC::CDC() : m_rcClip(-kUnbounded, -kUnbounded, kUnbounded, kUnbounded) {}

CDC::CDC(const RECT& bounds) : m_rcClip(bounds)
{
    if (m_rcClip.IsRectEmpty())
        m_rcClip.SetRectEmpty();
}

void CDC::record(CallKind kind, std::vector<CPoint> points, int value)
{
    if (!m_bRecording)
        return;
    m_calls.push_back(DrawCall{kind, std::move(points), value});
}

CPoint CDC::MoveTo(int x, int y)
{
    const CPoint previous = m_ptCurrent;
    m_ptCurrent.SetPoint(x, y);
    record(CALL_MOVETO, {CPoint(x, y)});
    return previous;
}

CPen* CDC::SelectObject(CPen* pen)
{
    if (pen == nullptr)
        return nullptr;
    CPen* previous = m_pPen;
    m_pPen = pen;
    LOGPEN log{};
    pen->GetLogPen(&log);
    record(CALL_SELECTPEN, {CPoint(static_cast<int>(log.lopnStyle), log.lopnWidth.x)}, static_cast<int>(log.lopnColor));
    return previous;
}

BOOL CDC::LineTo(int x, int y)
{
    m_ptCurrent.SetPoint(x, y);
    record(CALL_LINETO, {CPoint(x, y)});
    return TRUE;
}

BOOL CDC::ArcTo(int left, int top, int right, int bottom, int x3, int y3, int x4, int y4)
{
    record(CALL_ARCTO, {CPoint(left, top), CPoint(right, bottom), CPoint(x3, y3), CPoint(x4, y4)});
    // The arc ends where the second ray meets the ellipse; a degenerate box
    // or ray leaves the pen at the ray's point.
    const double cx = (static_cast<double>(left) + right) / 2.0;
    const double cy = (static_cast<double>(top) + bottom) / 2.0;
    const double rx = std::fabs(static_cast<double>(right) - left) / 2.0;
    const double ry = std::fabs(static_cast<double>(bottom) - top) / 2.0;
    const double dx = x4 - cx;
    const double dy = y4 - cy;
    if (rx > 0.0 && ry > 0.0 && (dx != 0.0 || dy != 0.0)) {
        const double k = 1.0 / std::sqrt((dx / rx) * (dx / rx) + (dy / ry) * (dy / ry));
        m_ptCurrent.SetPoint(roundToLong(cx + k * dx), roundToLong(cy + k * dy));
    } else {
        m_ptCurrent.SetPoint(x4, y4);
    }
    return TRUE;
}

BOOL CDC::ArcTo(LPCRECT box, POINT start, POINT end)
{
    if (box == nullptr)
        return FALSE;
    return ArcTo(box->left, box->top, box->right, box->bottom, start.x, start.y, end.x, end.y);
}

int CDC::SetArcDirection(int direction)
{
    if (direction != AD_COUNTERCLOCKWISE && direction != AD_CLOCKWISE)
        return 0;
    const int previous = m_iArcDirection;
    m_iArcDirection = direction;
    record(CALL_SETARCDIRECTION, {}, direction);
    return previous;
}

int CDC::GetClipBox(LPRECT rect) const
{
    if (rect == nullptr)
        return RGN_ERROR;
    *rect = m_rcClip;
    return m_rcClip.IsRectEmpty() ? NULLREGION : SIMPLEREGION;
}

int CDC::IntersectClipRect(int left, int top, int right, int bottom)
{
    record(CALL_INTERSECTCLIPRECT, {CPoint(left, top), CPoint(right, bottom)});
    CRect narrowed;
    narrowed.IntersectRect(m_rcClip, CRect(left, top, right, bottom));
    m_rcClip = narrowed;
    return m_rcClip.IsRectEmpty() ? NULLREGION : SIMPLEREGION;
}

int CDC::IntersectClipRect(LPCRECT rect)
{
    if (rect == nullptr)
        return RGN_ERROR;
    return IntersectClipRect(rect->left, rect->top, rect->right, rect->bottom);
}
