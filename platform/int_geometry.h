// Integer geometry of the window system: CPoint, CSize and CRect, thin value
// classes over POINT, SIZE and RECT with the framework's member names.
// All arithmetic is on 32-bit LONG; a rectangle is left/top inclusive and
// right/bottom exclusive, as the window system counts pixels.
#pragma once

#include "platform/types.h"

// Adds constructors, comparison and arithmetic to the plain structures without adding data
// members. Points and sizes are handled per component, while rectangles are stored as four edges
// that nothing forces into order. The constructors, setters and offsets keep whatever they are
// given, so a rectangle may be inverted until NormalizeRect is called. The hit test, union and
// intersection treat an inverted rectangle as having no area.
class CSize;

class CPoint : public POINT {
public:
    CPoint() : POINT{0, 0} {}
    CPoint(int px, int py) : POINT{px, py} {}
    CPoint(const POINT& p) : POINT(p) {}
    // Explicit, so that a size does not turn into a point unnoticed where a point is expected.
    explicit CPoint(const SIZE& s) : POINT{s.cx, s.cy} {}

    void SetPoint(int px, int py) { x = px; y = py; }
    void Offset(int dx, int dy) { x += dx; y += dy; }
    void Offset(const POINT& p) { Offset(p.x, p.y); }

    bool operator==(const CPoint& p) const { return x == p.x && y == p.y; }
    bool operator!=(const CPoint& p) const { return !(*this == p); }
    // Takes a plain POINT directly; a CPoint argument matches the overload above exactly, so the
    // call is not ambiguous.
    bool operator==(const POINT& p) const { return x == p.x && y == p.y; }
    bool operator!=(const POINT& p) const { return !(*this == p); }
    CPoint& operator+=(const POINT& p) { x += p.x; y += p.y; return *this; }
    CPoint& operator-=(const POINT& p) { x -= p.x; y -= p.y; return *this; }
    CPoint operator+(const POINT& p) const { return CPoint(x + p.x, y + p.y); }
    CPoint operator-(const POINT& p) const { return CPoint(x - p.x, y - p.y); }
    CPoint operator-() const { return CPoint(-x, -y); }
};

class CSize : public SIZE {
public:
    CSize() : SIZE{0, 0} {}
    CSize(int w, int h) : SIZE{w, h} {}
    CSize(const SIZE& s) : SIZE(s) {}
    // Explicit for the same reason as the opposite conversion in CPoint.
    explicit CSize(const POINT& p) : SIZE{p.x, p.y} {}

    void SetSize(int w, int h) { cx = w; cy = h; }

    bool operator==(const CSize& s) const { return cx == s.cx && cy == s.cy; }
    bool operator!=(const CSize& s) const { return !(*this == s); }
    bool operator==(const SIZE& s) const { return cx == s.cx && cy == s.cy; }
    bool operator!=(const SIZE& s) const { return !(*this == s); }
    CSize& operator+=(const SIZE& s) { cx += s.cx; cy += s.cy; return *this; }
    CSize& operator-=(const SIZE& s) { cx -= s.cx; cy -= s.cy; return *this; }
    CSize operator+(const SIZE& s) const { return CSize(cx + s.cx, cy + s.cy); }
    CSize operator-(const SIZE& s) const { return CSize(cx - s.cx, cy - s.cy); }
    CSize operator-() const { return CSize(-cx, -cy); }
};

class CRect : public RECT {
public:
    CRect() : RECT{0, 0, 0, 0} {}
    CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
    CRect(const RECT& r) : RECT(r) {}
    // The far edges come from adding the size: (10, 20) with 30 by 40 gives 10, 20, 40, 60.
    CRect(const POINT& topLeft, const SIZE& size)
        : RECT{topLeft.x, topLeft.y, topLeft.x + size.cx, topLeft.y + size.cy} {}
    // The corners are not sorted; swapped ones give a negative width or height.
    CRect(const POINT& topLeft, const POINT& bottomRight)
        : RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y} {}

    // No +1 is needed because the right edge is exclusive: 10 to 15 is 5 wide. The result is
    // negative when the edges are inverted.
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    CSize Size() const { return CSize(Width(), Height()); }
    CPoint TopLeft() const { return CPoint(left, top); }
    CPoint BottomRight() const { return CPoint(right, bottom); }
    // The division drops the fraction toward zero: edges 0 and 5 give 2, but -5 and 0 give -2.
    CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }

    void SetRect(int l, int t, int r, int b) { left = l; top = t; right = r; bottom = b; }
    void SetRectEmpty() { SetRect(0, 0, 0, 0); }
    // Empty: no area (width or height not positive).
    bool IsRectEmpty() const { return right <= left || bottom <= top; }
    // Null: all four coordinates zero.
    bool IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    // With edges 0 and 10, coordinate 9 is inside and 10 is not, so rectangles sharing an edge
    // never both claim a point.
    bool PtInRect(const POINT& p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }

    // Each axis is swapped on its own: (30, 5, 10, 20) becomes (10, 5, 30, 20).
    void NormalizeRect()
    {
        if (left > right) { LONG t = left; left = right; right = t; }
        if (top > bottom) { LONG t = top; top = bottom; bottom = t; }
    }
    void OffsetRect(int dx, int dy) { left += dx; right += dx; top += dy; bottom += dy; }
    void OffsetRect(const POINT& p) { OffsetRect(p.x, p.y); }
    // Both sides move, so the width changes by twice dx: 10 to 20 inflated by 3 becomes 7 to 23.
    // Deflating too far inverts the edges: 0 to 4 by 3 becomes 3 to 1.
    void InflateRect(int dx, int dy) { left -= dx; top -= dy; right += dx; bottom += dy; }
    void DeflateRect(int dx, int dy) { InflateRect(-dx, -dy); }

    // Smallest rectangle holding both; an empty operand does not count.
    bool UnionRect(const RECT& a, const RECT& b)
    {
        // Copied before anything is written, so either operand may be this rectangle itself.
        const CRect ra(a), rb(b);
        if (ra.IsRectEmpty()) { *this = rb; }
        else if (rb.IsRectEmpty()) { *this = ra; }
        else {
            SetRect(ra.left < rb.left ? ra.left : rb.left, ra.top < rb.top ? ra.top : rb.top,
                    ra.right > rb.right ? ra.right : rb.right, ra.bottom > rb.bottom ? ra.bottom : rb.bottom);
        }
        // Reached with an empty result when both operands are empty; leftover coordinates are then
        // cleared to zero.
        if (IsRectEmpty()) { SetRectEmpty(); return false; }
        return true;
    }
    // Overlap of both; empty (all zero) when they do not overlap.
    bool IntersectRect(const RECT& a, const RECT& b)
    {
        // Takes the inner edges: 0 to 10 and 5 to 20 give 5 to 10, while 0 to 4 and 6 to 9 give 6
        // to 4, which counts as empty. The arguments are evaluated before SetRect writes, so an
        // operand may be this rectangle.
        SetRect(a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
                a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom);
        if (IsRectEmpty()) { SetRectEmpty(); return false; }
        return true;
    }

    // The cast selects the RECT overload; without it this operator would call itself endlessly.
    bool operator==(const CRect& r) const { return *this == static_cast<const RECT&>(r); }
    bool operator!=(const CRect& r) const { return !(*this == r); }
    bool operator==(const RECT& r) const
    {
        return left == r.left && top == r.top && right == r.right && bottom == r.bottom;
    }
    bool operator!=(const RECT& r) const { return !(*this == r); }
};
