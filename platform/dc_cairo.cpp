/*
 * Turns device-context calls into one growing cairo path over an image in memory and strokes that
 * path as late as it can. The line, arc and curve methods add their geometry to the path, let the
 * base class keep the position and the record, and count themselves in m_iPending; flush() strokes
 * what has gathered. The pen exists twice: m_pen is the one selected, m_applied the one cairo is
 * set to, so waiting lines must be flushed before applyPen() runs. Code that reads pixels, or
 * writes them directly, flushes first as well. Without an image m_pCairo stays null and drawing
 * calls only reach the base class.
 */
#include "platform/dc_cairo.h"
#include "platform/atomic_file.h"
#include "platform/cairo_stretch.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Lines collected before they are stroked on their own.
constexpr int kMaxPending = 4096;
constexpr double kTwoPi = 6.283185307179586;

// Maps a colour byte to cairo's 0.0 to 1.0 range: 0 gives 0.0, 51 gives 0.2, 255 gives 1.0.
double channel(BYTE value)
{
    return value / 255.0;
}

}  // namespace

CImageDC::CImageDC(int width, int height, COLORREF background) : CCairoDC(CRect(0, 0, width, height))
{
    if (width <= 0 || height <= 0 || width > MAX_SIDE || height > MAX_SIDE)
        return;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    // cairo reports failure through the status of an error object, not a null pointer, and that
    // object is still released.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return;
    }
    cairo_t* cr = cairo_create(surface);
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        return;
    }
    // The members are set only once both objects are good, so surface and context are either both
    // present or both null.
    m_pSurface = surface;
    m_pCairo = cr;
    m_iWidth = width;
    m_iHeight = height;
    // The background uses the same source colour slot as the pen, so it must be painted before
    // applyPen() sets the pen's colour.
    cairo_set_source_rgb(cr, channel(GetRValue(background)), channel(GetGValue(background)),
                         channel(GetBValue(background)));
    cairo_paint(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    applyPen();
}

CImageDC::~CImageDC()
{
    releaseMasks();
    if (m_pCairo != nullptr)
        cairo_destroy(m_pCairo);
    if (m_pSurface != nullptr)
        cairo_surface_destroy(m_pSurface);
}

// Needs a valid m_pCairo and no waiting lines: cairo reads colour, width and dashes when it
// strokes, so lines still collected would take on the new pen.
void CImageDC::applyPen()
{
    m_applied = m_pen;
    const COLORREF c = m_pen.lopnColor;
    cairo_set_source_rgb(m_pCairo, channel(GetRValue(c)), channel(GetGValue(c)), channel(GetBValue(c)));
    const double width = m_pen.lopnWidth.x > 0 ? m_pen.lopnWidth.x : 1.0;
    cairo_set_line_width(m_pCairo, width);
    double dashes[6];
    const int count = penDashPattern(static_cast<int>(m_pen.lopnStyle), width, dashes);
    if (count == 0) {
        cairo_set_dash(m_pCairo, nullptr, 0, 0.0);
        cairo_set_line_cap(m_pCairo, CAIRO_LINE_CAP_ROUND);
    } else {
        // Round caps would lengthen each dash by half the width at both ends and eat into the
        // gaps, so dashed pens get flat ends.
        cairo_set_dash(m_pCairo, dashes, count, 0.0);
        cairo_set_line_cap(m_pCairo, CAIRO_LINE_CAP_BUTT);
    }
}

void CImageDC::flush()
{
    if (m_pCairo == nullptr || m_iPending == 0)
        return;
    // A path of exactly one straight line may come from a mask; when maskLine() answers false it
    // has drawn nothing and the stroke below does the work.
    if (m_iPending == 1 && m_line.valid && maskLine()) {
        m_iPending = 0;
        m_line.valid = false;
        return;
    }
    m_line.valid = false;
    // Stroking ends the path; the pen goes on from where it stood. A null
    // pen draws nothing.
    double x = 0.0, y = 0.0;
    const bool has = cairo_has_current_point(m_pCairo);
    if (has)
        cairo_get_current_point(m_pCairo, &x, &y);
    // The lines were drawn with the pen applied last, which a new selection
    // has not replaced yet.
    if (static_cast<int>(m_applied.lopnStyle) == PS_NULL)
        cairo_new_path(m_pCairo);
    else if (m_draw.rop2 != R2_COPYPEN)
        paintPath(false, m_applied.lopnColor);
    else
        cairo_stroke(m_pCairo);
    m_iPending = 0;
    // Starts a new subpath at the old point, so the next LineTo continues from there, though
    // without a join to the part already stroked.
    if (has)
        cairo_move_to(m_pCairo, x, y);
}

// When the path is empty the start comes from m_ptCurrent, so LineTo and ArcTo call this before
// the base class moves that position. The 0.5 aims at the pixel's centre: pixel 3 spans 3.0 to
// 4.0, centre 3.5.
void CImageDC::ensureCurrentPoint()
{
    if (!cairo_has_current_point(m_pCairo))
        cairo_move_to(m_pCairo, m_ptCurrent.x + 0.5, m_ptCurrent.y + 0.5);
}

void CImageDC::collected()
{
    // Inside a path bracket nothing is stroked: the figures wait for
    // FillPath or StrokePath.
    if (isInPath())
        return;
    if (++m_iPending >= kMaxPending)
        flush();
}

COLORREF CImageDC::SetPen(COLORREF color, int width)
{
    const COLORREF previous = m_pen.lopnColor;
    // Setting the same solid pen again changes nothing, which keeps a run of lines in one path
    // instead of stroking it at each call.
    if (color == m_pen.lopnColor && width == m_pen.lopnWidth.x && static_cast<int>(m_pen.lopnStyle) == PS_SOLID)
        return previous;
    m_pen = LOGPEN{PS_SOLID, {width, 0}, color};
    m_pSelectedPen = nullptr;
    onPenChanged();
    return previous;
}

void CImageDC::onPenChanged()
{
    if (m_pCairo == nullptr || isInPath())
        return;
    // m_pen is already the new pen here, but cairo and m_applied still hold the old one, so the
    // waiting lines come out as they were drawn.
    flush();
    applyPen();
}

void CImageDC::SetAntialias(bool on)
{
    if (m_pCairo == nullptr)
        return;
    // The edge mode is read at stroke time, so lines collected under the old mode are stroked
    // first.
    flush();
    cairo_set_antialias(m_pCairo, on ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}

CPoint CImageDC::MoveTo(int x, int y)
{
    if (m_pCairo != nullptr)
        cairo_move_to(m_pCairo, x + 0.5, y + 0.5);
    return CDC::MoveTo(x, y);
}

BOOL CImageDC::LineTo(int x, int y)
{
    if (m_pCairo != nullptr) {
        ensureCurrentPoint();
        // A line that starts the collected path may be painted from a mask.
        const bool first = m_iPending == 0 && !isInPath();
        // The start must be read before cairo_line_to moves the current point. A second line finds
        // m_iPending at 1, so first is false and the mask route is closed for the whole path.
        if (first)
            cairo_get_current_point(m_pCairo, &m_line.x0, &m_line.y0);
        cairo_line_to(m_pCairo, x + 0.5, y + 0.5);
        m_line.x1 = x + 0.5;
        m_line.y1 = y + 0.5;
        m_line.valid = first;
        collected();
    }
    return CDC::LineTo(x, y);
}

BOOL CImageDC::ArcTo(int left, int top, int right, int bottom, int x3, int y3, int x4, int y4)
{
    if (m_pCairo == nullptr)
        return CDC::ArcTo(left, top, right, bottom, x3, y3, x4, y4);
    // Computed in double, so an odd box keeps its half (0 to 5 gives 2.5) and the sum cannot
    // overflow an int.
    const double cx = (static_cast<double>(left) + right) / 2.0;
    const double cy = (static_cast<double>(top) + bottom) / 2.0;
    const double rx = std::fabs(static_cast<double>(right) - left) / 2.0;
    const double ry = std::fabs(static_cast<double>(bottom) - top) / 2.0;
    const double d3x = x3 - cx, d3y = y3 - cy;
    const double d4x = x4 - cx, d4y = y4 - cy;
    ensureCurrentPoint();
    const BOOL result = CDC::ArcTo(left, top, right, bottom, x3, y3, x4, y4);
    if (rx <= 0.0 || ry <= 0.0 || (d3x == 0.0 && d3y == 0.0) || (d4x == 0.0 && d4y == 0.0)) {
        // No ellipse to follow: the pen goes straight to where the base put it.
        cairo_line_to(m_pCairo, m_ptCurrent.x + 0.5, m_ptCurrent.y + 0.5);
        m_line.valid = false;
        collected();
        return result;
    }
    // The angles of the ellipse's own parameter where the rays meet it.
    const double a3 = std::atan2(d3y / ry, d3x / rx);
    double a4 = std::atan2(d4y / ry, d4x / rx);
    const bool clockwise = GetArcDirection() == AD_CLOCKWISE;  // increasing angle in device numbers
    // With equal angles cairo would add an empty arc, so the end is moved one full turn in the
    // drawing direction.
    if (a4 == a3)
        a4 = clockwise ? a3 + kTwoPi : a3 - kTwoPi;  // equal rays: the whole ellipse
    cairo_save(m_pCairo);
    cairo_translate(m_pCairo, cx + 0.5, cy + 0.5);
    cairo_scale(m_pCairo, rx, ry);
    if (clockwise)
        cairo_arc(m_pCairo, 0.0, 0.0, 1.0, a3, a4);
    else
        cairo_arc_negative(m_pCairo, 0.0, 0.0, 1.0, a3, a4);
    // The scale is undone before anything is stroked, otherwise the pen's width would be stretched
    // with the ellipse. Points already in the path are unaffected. cairo_arc itself adds the line
    // from the current point to the arc's start.
    cairo_restore(m_pCairo);
    m_line.valid = false;
    collected();
    return result;
}

BOOL CImageDC::PolyBezierTo(const POINT* points, int count)
{
    const BOOL done = CDC::PolyBezierTo(points, count);
    if (!done || m_pCairo == nullptr)
        return done;
    ensureCurrentPoint();
    // The base class has accepted count as a positive multiple of 3, so no points are left over: a
    // count of 6 adds curves at i = 0 and i = 3.
    for (int i = 0; i + 2 < count; i += 3)
        cairo_curve_to(m_pCairo, points[i].x + 0.5, points[i].y + 0.5, points[i + 1].x + 0.5, points[i + 1].y + 0.5,
                       points[i + 2].x + 0.5, points[i + 2].y + 0.5);
    m_line.valid = false;
    collected();
    return done;
}

COLORREF CImageDC::GetPixel(int x, int y)
{
    if (m_pCairo == nullptr || x < 0 || y < 0 || x >= m_iWidth || y >= m_iHeight)
        return CLR_INVALID;
    flush();
    // cairo may hold back drawing of its own; this call completes it before the memory is read
    // directly.
    cairo_surface_flush(m_pSurface);
    const unsigned char* data = cairo_image_surface_get_data(m_pSurface);
    const int stride = cairo_image_surface_get_stride(m_pSurface);
    // RGB24 keeps each pixel in a native 32-bit word: 0x00RRGGBB.
    const uint32_t word = *reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride +
                                                             static_cast<size_t>(x) * 4);
    // Swaps the byte order: the word 0x00112233 has red 0x11 and becomes the colour 0x00332211.
    return RGB(static_cast<BYTE>(word >> 16), static_cast<BYTE>(word >> 8), static_cast<BYTE>(word));
}

const unsigned char* CImageDC::GetPixelRows(int& stride)
{
    stride = 0;
    if (m_pCairo == nullptr)
        return nullptr;
    flush();
    cairo_surface_flush(m_pSurface);
    stride = cairo_image_surface_get_stride(m_pSurface);
    return cairo_image_surface_get_data(m_pSurface);
}

bool CImageDC::SaveAsPng(const char* utf8Path)
{
    if (m_pCairo == nullptr || utf8Path == nullptr)
        return false;
    flush();
    cairo_surface_flush(m_pSurface);
    // The picture is made in memory and replaces the file whole, so a failed
    // write leaves an earlier picture as it was.
    std::string bytes;
    // cairo hands over the PNG in several pieces, so each call appends to the string passed as
    // closure.
    const auto append = [](void* closure, const unsigned char* data, unsigned int length) {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
    };
    if (cairo_surface_write_to_png_stream(m_pSurface, append, &bytes) != CAIRO_STATUS_SUCCESS)
        return false;
    return platform::replaceFile(utf8Path, bytes);
}

void CImageDC::fillKeptPath(COLORREF color)
{
    paintPath(true, color);
}

void CImageDC::strokeKeptPath()
{
    appendKeptPath();
    // No drawing call was counted for the kept path, and flush() returns at once on a count of 0.
    // The count of 1 makes it stroke, and the invalid m_line keeps it off the mask route.
    m_iPending = 1;
    m_line.valid = false;
    flush();
}

int CImageDC::StretchDIBits(int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc, int wSrc, int hSrc,
                            const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop)
{
    const int result = CDC::StretchDIBits(xDest, yDest, wDest, hDest, xSrc, ySrc, wSrc, hSrc, bits, info, usage, rop);
    if (result == 0 || m_pCairo == nullptr)
        return result;
    // The bitmap goes straight into the pixels, so lines drawn earlier must be there first or they
    // would later be stroked over it.
    flush();
    platform::stretchIntoSurface(m_pSurface, info, bits, xDest, yDest, wDest, hDest, xSrc, ySrc, wSrc, hSrc, m_rcClip,
                                 [](unsigned char* row, int64_t x, COLORREF c) {
                                     reinterpret_cast<uint32_t*>(row)[x] = (static_cast<uint32_t>(GetRValue(c)) << 16) |
                                                                           (static_cast<uint32_t>(GetGValue(c)) << 8) |
                                                                           GetBValue(c);
                                 });
    return result;
}
