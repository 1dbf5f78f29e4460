/*
 * Models a device context as plain state: the current point, the selected pen and brush, the
 * modes, the clip rectangle and the progress of a path. No pixels are produced here; a call checks
 * its arguments, updates that state and, while recording is on, appends itself to a list of draw
 * calls. Refused calls leave both the state and the list alone. A path must be begun and ended
 * before it can be filled or stroked, and saved states form a stack that restoring cuts back.
 */
#include "platform/dc.h"

#include "platform/last_error.h"

#include <cmath>
#include <utility>

namespace {

// Reach of a surface without bounds: far beyond any drawing, yet with room
// for width and height in a LONG.
constexpr LONG kUnbounded = 0x3FFFFFFF;

// Rounds halves upward, so 2.5 gives 3 and -2.5 gives -2. Values outside the 32-bit range are
// clamped because casting them would be undefined; the negated comparison also sends NaN to the
// lower limit.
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
    // Empty or inverted bounds become all zeros, so GetClipBox reports one form of empty
    // rectangle.
    if (m_rcClip.IsRectEmpty())
        m_rcClip.SetRectEmpty();
}

// Callers update their state whether or not recording is on, so switching it off changes only the
// list.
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
    // The sums are done in double so that large coordinates cannot overflow int.
    const double cy = (static_cast<double>(top) + bottom) / 2.0;
    const double rx = std::fabs(static_cast<double>(right) - left) / 2.0;
    const double ry = std::fabs(static_cast<double>(bottom) - top) / 2.0;
    const double dx = x4 - cx;
    const double dy = y4 - cy;
    if (rx > 0.0 && ry > 0.0 && (dx != 0.0 || dy != 0.0)) {
        // Scales the ray from the centre so that it ends on the ellipse. For the box 0,0,200,100
        // and the end point (300,50), dx is 200 and rx is 100, so k is 0.5 and the pen stops at
        // (200,50).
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

BOOL CDC::PolyBezierTo(const POINT* points, int count)
{
    // Each curve uses three points, two controls and an end, and starts at the current point. Six
    // points make two curves; four are refused.
    if (points == nullptr || count <= 0 || count % 3 != 0)
        return FALSE;
    std::vector<CPoint> recorded;
    // The copy is made only when it will be kept.
    if (m_bRecording) {
        recorded.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            recorded.emplace_back(points[i].x, points[i].y);
    }
    m_ptCurrent.SetPoint(points[count - 1].x, points[count - 1].y);
    record(CALL_POLYBEZIERTO, std::move(recorded));
    return TRUE;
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
    // The list receives the rectangle as requested, not the narrowed result.
    record(CALL_INTERSECTCLIPRECT, {CPoint(left, top), CPoint(right, bottom)});
    CRect narrowed;
    // Clipping can only shrink here: 0,0,100,100 cut with 50,50,200,200 leaves 50,50,100,100.
    // RestoreDC brings back a wider saved clip.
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

CPen* CDC::SelectObject(CPen* pen)
{
    CPen* previous = m_pSelectedPen;
    LOGPEN value{};
    // A null pen, or one that cannot describe itself, returns null and keeps the present
    // selection.
    if (pen == nullptr || !pen->GetLogPen(&value))
        return nullptr;
    // The pointer is kept to be returned by the next selection, and the description is copied
    // beside it as the pen state.
    m_pSelectedPen = pen;
    m_pen = value;
    // The point carries style and width rather than a position; the colour travels in the value.
    record(CALL_SELECTPEN, {CPoint(static_cast<int>(value.lopnStyle), value.lopnWidth.x)},
           static_cast<int>(value.lopnColor));
    onPenChanged();
    return previous;
}

CBrush* CDC::SelectObject(CBrush* brush)
{
    CBrush* previous = m_pSelectedBrush;
    // Unlike the pen overload, a null brush answers the current selection and changes nothing.
    if (brush == nullptr)
        return previous;
    m_pSelectedBrush = brush;
    m_brush = *brush;
    // A hollow brush has no colour to record and is marked with -1.
    record(CALL_SELECTBRUSH, {}, brush->isHollow() ? -1 : static_cast<int>(brush->getColor()));
    return previous;
}

int CDC::SetPolyFillMode(int mode)
{
    if (mode != ALTERNATE && mode != WINDING)
        return 0;
    const int previous = m_iPolyFillMode;
    m_iPolyFillMode = mode;
    record(CALL_SETPOLYFILLMODE, {}, mode);
    return previous;
}

int CDC::SetStretchBltMode(int mode)
{
    if (mode < BLACKONWHITE || mode > HALFTONE)
        return 0;
    const int previous = m_iStretchMode;
    m_iStretchMode = mode;
    record(CALL_SETSTRETCHBLTMODE, {}, mode);
    return previous;
}

BOOL CDC::BeginPath()
{
    // Starting again discards a finished path, and also restarts one that is still open.
    m_bInPath = true;
    m_bHasPath = false;
    record(CALL_BEGINPATH, {});
    return TRUE;
}

BOOL CDC::CloseFigure()
{
    if (!m_bInPath)
        return FALSE;
    record(CALL_CLOSEFIGURE, {});
    return TRUE;
}

BOOL CDC::EndPath()
{
    if (!m_bInPath)
        return FALSE;
    m_bInPath = false;
    m_bHasPath = true;
    record(CALL_ENDPATH, {});
    return TRUE;
}

BOOL CDC::FillPath()
{
    // Filling uses up the path, as stroking does, so a second FillPath or a following StrokePath
    // fails until another path is begun and ended.
    if (m_bInPath || !m_bHasPath)
        return FALSE;
    m_bHasPath = false;
    record(CALL_FILLPATH, {});
    return TRUE;
}

BOOL CDC::StrokePath()
{
    if (m_bInPath || !m_bHasPath)
        return FALSE;
    m_bHasPath = false;
    record(CALL_STROKEPATH, {});
    return TRUE;
}

int CDC::SaveDC()
{
    // The order must match the fields of SavedState, and anything added here needs its counterpart
    // in RestoreDC. The returned level is the stack depth, so the first save gives 1.
    m_saved.push_back(SavedState{m_pen, m_brush, m_pSelectedPen, m_pSelectedBrush, m_iPolyFillMode, m_iStretchMode,
                                 m_iArcDirection, m_ptCurrent, m_rcClip});
    const int level = static_cast<int>(m_saved.size());
    record(CALL_SAVEDC, {}, level);
    return level;
}

BOOL CDC::RestoreDC(int level)
{
    const int count = static_cast<int>(m_saved.size());
    // Negative levels count back from the newest save: with three saved, -1 means level 3 and -3
    // means level 1. Positive levels are absolute.
    const int target = level < 0 ? count + level + 1 : level;
    if (level == 0 || target < 1 || target > count)
        return FALSE;
    // Copied out first, because the resize destroys this entry together with every later one.
    const SavedState state = m_saved[static_cast<size_t>(target - 1)];
    m_saved.resize(static_cast<size_t>(target - 1));
    m_pen = state.pen;
    m_brush = state.brush;
    m_pSelectedPen = state.selectedPen;
    m_pSelectedBrush = state.selectedBrush;
    m_iPolyFillMode = state.polyFillMode;
    m_iStretchMode = state.stretchMode;
    m_iArcDirection = state.arcDirection;
    m_ptCurrent = state.current;
    m_rcClip = state.clip;
    record(CALL_RESTOREDC, {}, level);
    // Called after all fields are back, since the restored pen may differ from the one in use.
    onPenChanged();
    return TRUE;
}

int CDC::StretchDIBits(int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc, int wSrc, int hSrc,
                       const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop)
{
    platform::DibView view;
    // The bitmap is attached last, after the cheap checks have passed. Negative sizes are
    // accepted; only zero is refused.
    if (rop != SRCCOPY || usage != DIB_RGB_COLORS || wDest == 0 || hDest == 0 || wSrc == 0 || hSrc == 0 ||
        !view.attach(info, bits)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The second and fourth points hold width and height, not corners.
    record(CALL_STRETCHDIBITS,
           {CPoint(xDest, yDest), CPoint(wDest, hDest), CPoint(xSrc, ySrc), CPoint(wSrc, hSrc)}, view.bitCount());
    // Answers the source height as a positive line count. INT32_MIN has no positive counterpart in
    // int, so it becomes INT32_MAX.
    return hSrc < 0 ? (hSrc == INT32_MIN ? INT32_MAX : -hSrc) : hSrc;
}
