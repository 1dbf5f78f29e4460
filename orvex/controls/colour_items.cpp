// Colour items and the arrow button (see colour_items.h).
#include "orvex/controls/colour_items.h"

#include "platform/brush.h"
#include "platform/dc.h"
#include "platform/font_render.h"
#include "platform/pen.h"

#include <algorithm>

namespace {

// The pens and brushes are local: the device context's state is saved and
// restored around them, so that it never keeps one of them selected (a
// device context that had nothing selected would otherwise go on pointing at
// the destroyed object).
void fillPolygon(CDC& dc, const int* x, const int* y, int count, COLORREF colour)
{
    CBrush brush(colour);
    CPen none(PS_NULL, 0, colour);
    const int level = dc.SaveDC();
    dc.SelectObject(&brush);
    dc.SelectObject(&none);
    dc.BeginPath();
    dc.MoveTo(x[0], y[0]);
    for (int i = 1; i < count; ++i)
        dc.LineTo(x[i], y[i]);
    dc.CloseFigure();
    dc.EndPath();
    dc.FillPath();
    dc.RestoreDC(level);
}

void fillRect(CDC& dc, int left, int top, int right, int bottom, COLORREF colour)
{
    // The corners run round the rectangle in order; swapping two of them would make the outline
    // cross itself.
    const int x[] = {left, right, right, left};
    const int y[] = {top, top, bottom, bottom};
    fillPolygon(dc, x, y, 4, colour);
}

void polyline(CDC& dc, const int* x, const int* y, int count, COLORREF colour, int style = PS_SOLID)
{
    CPen pen(style, 1, colour);
    const int level = dc.SaveDC();
    dc.SelectObject(&pen);
    dc.MoveTo(x[0], y[0]);
    for (int i = 1; i < count; ++i)
        dc.LineTo(x[i], y[i]);
    dc.RestoreDC(level);
}

} // namespace

// The frame is four filled bars whose corners overlap in the same black. For an item from 0 to 20
// the top bar spans y 1 to 3 and the bottom bar y 17 to 19, after the colour fill that would
// otherwise cover them.
void drawLayerSwatch(CDC& dc, const ColourItemRect& r, COLORREF colour, bool selected)
{
    fillRect(dc, r.left, r.top, r.right, r.bottom, colour);
    if (!selected)
        return;
    // Two pixels wide, one pixel inside the item.
    fillRect(dc, r.left + 1, r.top + 1, r.right - 1, r.top + 3, 0);
    fillRect(dc, r.left + 1, r.bottom - 3, r.right - 1, r.bottom - 1, 0);
    fillRect(dc, r.left + 1, r.top + 1, r.left + 3, r.bottom - 1, 0);
    fillRect(dc, r.right - 3, r.top + 1, r.right - 1, r.bottom - 1, 0);
}

void drawColourItem(CDC& dc, const ColourItemRect& r, COLORREF colour, bool selected)
{
    fillRect(dc, r.left, r.top, r.right, r.bottom, colour);
    if (!selected)
        return;
    // Five points, the last equal to the first, because polyline does not close its figure. The
    // right and bottom sides are drawn one less than the item's limits, to stay inside it.
    const int x[] = {r.left, r.right - 1, r.right - 1, r.left, r.left};
    const int y[] = {r.top, r.top, r.bottom - 1, r.bottom - 1, r.top};
    polyline(dc, x, y, 5, 0, PS_DOT);
}

int colourItemHeight(bool dataHoldsText, int textHeight)
{
    return dataHoldsText ? textHeight * 2 : 20;
}

// ------------------------------------------------------------ arrow button

CKDirectionButton::CKDirectionButton(int direction, int width, int height, Notify notify)
    : m_iDirection(direction), m_iWidth(width), m_iHeight(height), m_Notify(std::move(notify))
{
}

// The tip comes first, then the two ends of the base. UP in a 20 by 10 button gives (10,0),
// (0,10), (20,10). Coordinates may equal the width or height, one past the last pixel, which
// contains() rules out with its box test.
void CKDirectionButton::corners(int x[3], int y[3]) const
{
    const int w = m_iWidth, h = m_iHeight;
    switch (m_iDirection) {
    case UP: x[0] = w / 2, y[0] = 0, x[1] = 0, y[1] = h, x[2] = w, y[2] = h; break;
    case DOWN: x[0] = w / 2, y[0] = h, x[1] = 0, y[1] = 0, x[2] = w, y[2] = 0; break;
    case LEFT: x[0] = 0, y[0] = h / 2, x[1] = w, y[1] = 0, x[2] = w, y[2] = h; break;
    // RIGHT and every value outside the enum end here.
    default: x[0] = w, y[0] = h / 2, x[1] = 0, y[1] = 0, x[2] = 0, y[2] = h; break;
    }
}

bool CKDirectionButton::contains(int px, int py) const
{
    if (px < 0 || py < 0 || px >= m_iWidth || py >= m_iHeight)
        return false;
    int x[3], y[3];
    corners(x, y);
    // The same side of all three edges.
    auto side = [&](int a, int b) {
        // The sign of the cross product tells on which side of the edge a to b the point lies, and
        // zero means on the edge. The factors are widened before multiplying so that the products
        // do not overflow an int.
        return static_cast<long long>(x[b] - x[a]) * (py - y[a]) - static_cast<long long>(y[b] - y[a]) * (px - x[a]);
    };
    const long long s0 = side(0, 1), s1 = side(1, 2), s2 = side(2, 0);
    // Both signs are accepted because the corners turn one way for UP and RIGHT and the other way
    // for DOWN and LEFT. In a 20 by 10 button the point (10,5) gives -50, -100, -50 for UP but a
    // positive first value, 50, for DOWN. Points on an edge count as inside.
    return (s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0);
}

// The point is not tested against the triangle here. The state is set before the parent is told,
// so a callback that asks isPressed() gets true.
void CKDirectionButton::buttonDown(int /*x*/, int /*y*/)
{
    m_bPressed = true;
    m_bCaptured = true;
    m_Notify(1, m_iDirection);
}

// Being over the triangle takes the capture even without a press. Leaving it ends a press with one
// release report, and coming back does not restore the press.
void CKDirectionButton::mouseMove(int x, int y)
{
    if (contains(x, y)) {
        m_bCaptured = true;
        m_bHovered = true;
        return;
    }
    if (m_bPressed) {
        m_Notify(0, 0);
        m_bPressed = false;
    }
    m_bCaptured = false;
    m_bHovered = false;
}

void CKDirectionButton::buttonUp(int x, int y)
{
    // Kept before the flag is cleared, since the capture, not the pressed state, decides whether a
    // release is reported.
    const bool wasCaptured = m_bCaptured;
    m_bPressed = false;
    m_bCaptured = false;
    // A release after the pointer left the shape was reported then.
    if (wasCaptured)
        m_Notify(0, 0);
    // Sets hover and capture again for the place of release. The pressed flag is already false, so
    // this call cannot report a second release.
    mouseMove(x, y);
}

CKDirectionButton::State CKDirectionButton::stateToDraw(bool enabled) const
{
    // The order is the priority: disabled hides a press, and a press hides hovering.
    if (!enabled)
        return DISABLED;
    if (m_bPressed)
        return PRESSED;
    return m_bHovered ? HOVERED : NORMAL;
}

namespace {

// The three-dimensional edge colours of the button's bands.
constexpr COLORREF EDGE_HIGHLIGHT = RGB(255, 255, 255);
constexpr COLORREF EDGE_LIGHT = RGB(227, 227, 227);
constexpr COLORREF EDGE_DARK_SHADOW = RGB(105, 105, 105);

} // namespace

void CKDirectionButton::fillBand(CDC& dc, int d, COLORREF colour) const
{
    // The region minus the region moved by (d, d): the points of the shape
    // whose point d pixels up-left (d > 0) or down-right (d < 0) is outside.
    for (int y = 0; y < m_iHeight; ++y) {
        int run = -1;
        // The loop goes one column past the width. That column counts as outside, so a run that
        // reaches the right border is still closed and filled.
        for (int x = 0; x <= m_iWidth; ++x) {
            const bool in = x < m_iWidth && contains(x, y) && !contains(x - d, y - d);
            if (in && run < 0)
                run = x;
            else if (!in && run >= 0) {
                // The run ends before x: a run from 3 closed at x = 7 fills pixels 3 to 6 of this
                // row.
                dc.FillSolidRect(RECT{run, y, x, y + 1}, colour);
                run = -1;
            }
        }
    }
}

// Scans with the same contains() test as fillBand, so the face and the edge bands agree on every
// border pixel.
void CKDirectionButton::fillRegion(CDC& dc, COLORREF colour) const
{
    for (int y = 0; y < m_iHeight; ++y) {
        int run = -1;
        for (int x = 0; x <= m_iWidth; ++x) {
            const bool in = x < m_iWidth && contains(x, y);
            if (in && run < 0)
                run = x;
            else if (!in && run >= 0) {
                dc.FillSolidRect(RECT{run, y, x, y + 1}, colour);
                run = -1;
            }
        }
    }
}

// The two-pixel bands must come first: the triangle is convex, so each one-pixel band lies within
// the wider band on its side and is painted over it. In the other order the inner line would hide
// the outer one.
void CKDirectionButton::drawEdge(CDC& dc, bool sunken) const
{
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    const bool wide = m_iBorderStyle == 2;
    if (!sunken) {
        if (wide) {
            fillBand(dc, 2, EDGE_HIGHLIGHT);
            fillBand(dc, -2, shadow);
        }
        fillBand(dc, 1, wide ? EDGE_LIGHT : EDGE_HIGHLIGHT);
        fillBand(dc, -1, EDGE_DARK_SHADOW);
    } else {
        if (wide) {
            fillBand(dc, 2, EDGE_DARK_SHADOW);
            fillBand(dc, -2, EDGE_LIGHT);
        }
        fillBand(dc, 1, wide ? shadow : EDGE_DARK_SHADOW);
        fillBand(dc, -1, EDGE_HIGHLIGHT);
    }
}

void CKDirectionButton::drawState(CDC& dc, State state, COLORREF face, const CString& caption, HFONT font) const
{
    // Blackens the whole rectangle first; what lies outside the triangle stays black.
    fillRect(dc, 0, 0, m_iWidth, m_iHeight, 0);
    int x[3], y[3];
    corners(x, y);
    fillRegion(dc, face);
    platform::TextMetrics metrics;
    // The caption is skipped when it cannot be measured, but the edge is still drawn.
    if (!caption.IsEmpty() && platform::measureText(font, caption, metrics)) {
        const int textHeight = static_cast<int>(metrics.ascent + metrics.descent + 0.5);
        const int centreX = (x[0] + x[1] + x[2]) / 3;
        // With corner heights 0, 10 and 10 and a text 13 high, the integer divisions give 6 + 6 =
        // 12 as the text's bottom.
        const int bottom = (y[0] + y[1] + y[2]) / 3 + textHeight / 2;
        const int level = dc.SaveDC();
        dc.SelectObject(font);
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextAlign(TA_CENTER | TA_BOTTOM);
        if (state == DISABLED) {
            // The highlight copy goes first so that the shadow copy covers it where they overlap,
            // leaving a light rim at the lower right.
            dc.SetTextColor(EDGE_HIGHLIGHT);
            dc.TextOut(centreX + 1, bottom + 1, caption);
            dc.SetTextColor(GetSysColor(COLOR_BTNSHADOW));
            dc.TextOut(centreX, bottom, caption);
        } else {
            const int shift = state == PRESSED ? m_iBorderStyle : 0;
            dc.SetTextColor(RGB(0, 0, 0));
            dc.TextOut(centreX + shift, bottom + shift, caption);
        }
        dc.RestoreDC(level);
    }
    // The edge follows the triangle: raised, or sunken when pressed.
    drawEdge(dc, state == PRESSED);
}
