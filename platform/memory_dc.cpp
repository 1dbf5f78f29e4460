/*
 * Draws lines, fills, paths and pictures into 1-bit bitmaps through a cairo surface that shadows
 * the selected bitmap. attach copies the bitmap's rows into a new surface, drawing changes only
 * the surface, and syncRows copies the touched rows back. Lines wait in cairo's current path,
 * counted by m_iPending, until strokePending strokes them with the pen kept in m_stroke. Fills and
 * picture copies therefore call Flush first, so that earlier lines land beneath them. Flush holds
 * back while a path bracket is open, because the bracket collects its figures in that same cairo
 * path.
 */
#include "platform/memory_dc.h"
#include "platform/cairo_stretch.h"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/pen.h"

namespace {

// Lines collected before they are stroked on their own.
constexpr int kMaxPending = 4096;

// The bit of a colour in a 1-bit picture.
bool isWhite(COLORREF c)
{
    // The limit is just above half of the largest sum, 765: RGB(128, 128, 127) gives 383 and is
    // white, RGB(127, 128, 127) gives 382 and is black.
    return static_cast<int>(GetRValue(c)) + GetGValue(c) + GetBValue(c) >= 383;
}

// Bytes with their bits in the opposite order: cairo keeps the pixels of
// a 1-bit surface in native 32-bit words, pixel 0 in the least significant
// bit on a little-endian machine, where the bitmap rows have it in the most
// significant bit of the first byte.
const std::array<BYTE, 256>& reversedBytes()
{
    // Built on the first call and shared afterwards; the language guarantees a single
    // initialization even with several threads.
    static const std::array<BYTE, 256> table = [] {
        std::array<BYTE, 256> t{};
        for (int i = 0; i < 256; ++i) {
            int r = 0;
            // Bit b moves to bit 7 - b: 0x06 has bits 1 and 2 set, which become 0x40 and 0x20, so
            // its entry is 0x60.
            for (int b = 0; b < 8; ++b)
                if ((i & (1 << b)) != 0)
                    r |= 0x80 >> b;
            t[static_cast<size_t>(i)] = static_cast<BYTE>(r);
        }
        return t;
    }();
    return table;
}

constexpr bool kLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

// Converts one row between the bitmap's order and cairo's (the same
// conversion both ways).
void convertRow(const BYTE* from, BYTE* to, size_t bytes)
{
    // Reversing the bits of each byte undoes itself, so one table serves both directions. On a
    // big-endian machine cairo's order already matches the bitmap's and a plain copy is enough.
    if constexpr (kLittleEndian) {
        const auto& rev = reversedBytes();
        for (size_t i = 0; i < bytes; ++i)
            to[i] = rev[from[i]];
    } else {
        std::memcpy(to, from, bytes);
    }
}

// Sets or clears pixel x of a cairo 1-bit row.
void putSurfaceBit(unsigned char* row, int x, bool on)
{
    // The upper part of x picks the 32-bit word and the low five bits the pixel in it. For x = 37
    // that is word 1, bit 5, mask 0x20 on a little-endian machine; convertRow later turns it into
    // 0x04, which is pixel 5 of the bitmap's fifth byte.
    uint32_t* word = reinterpret_cast<uint32_t*>(row) + (x >> 5);
    const uint32_t mask = kLittleEndian ? (1u << (x & 31)) : (0x80000000u >> (x & 31));
    if (on)
        *word |= mask;
    else
        *word &= ~mask;
}

} // namespace

// ---------------------------------------------------------------- bitmaps

BOOL CBitmap::CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits)
{
    // This runs before the arguments are checked, so it takes effect even when the call is
    // refused.
    DeleteObject();
    if (width <= 0 || height <= 0 || planes != 1 || bitsPerPixel != 1)
        return FALSE;
    const uint64_t row = platform::DibView::rowLength(width, 1);
    // The product is formed in 64 bits so that a huge size cannot wrap round before it is compared
    // with the limit.
    const uint64_t total = row * static_cast<uint64_t>(height);
    if (total > 0x7FFFFFFFu)
        return FALSE;
    m_header = BITMAPINFOHEADER{};
    m_header.biSize = sizeof(BITMAPINFOHEADER);
    m_header.biWidth = width;
    m_header.biHeight = -height; // rows top first
    m_header.biPlanes = 1;
    m_header.biBitCount = 1;
    m_header.biCompression = BI_RGB;
    m_header.biSizeImage = static_cast<DWORD>(total);
    // Entry 0 is black and entry 1 white, the same meaning of the bit that isWhite gives when
    // drawing.
    m_colors = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
    m_bits.assign(static_cast<size_t>(total), 0);
    m_bDevice = true;
    if (bits != nullptr) {
        // The caller's rows are padded to 16 bits: a width of 16 takes 2 bytes, 17 takes 4. The
        // stored rows have the stride from rowLength, so they are copied one at a time, and bytes
        // beyond wordRow keep the zero from assign.
        const size_t wordRow = static_cast<size_t>(width + 15) / 16 * 2;
        const BYTE* from = static_cast<const BYTE*>(bits);
        for (int y = 0; y < height; ++y)
            std::memcpy(m_bits.data() + static_cast<size_t>(y) * row, from + static_cast<size_t>(y) * wordRow,
                        wordRow);
    }
    return TRUE;
}

int GetObjectW(HGDIOBJ object, int size, void* out)
{
    const CBitmap* bitmap = dynamic_cast<const CBitmap*>(object);
    if (bitmap == nullptr || !bitmap->IsValid())
        return 0;
    // Asked before size is looked at, so a size query may pass 0 as the size.
    if (out == nullptr)
        return static_cast<int>(sizeof(BITMAP));
    if (size <= 0)
        return 0;
    BITMAP description{};
    bitmap->GetBitmap(&description);
    // A smaller buffer gets only the leading bytes of the record, and a larger one is not filled
    // beyond it.
    const size_t n = std::min(static_cast<size_t>(size), sizeof(BITMAP));
    std::memcpy(out, &description, n);
    return static_cast<int>(n);
}

LONG GetBitmapBits(HBITMAP bitmap, LONG size, void* bits)
{
    if (bitmap == nullptr || bits == nullptr || size <= 0 || !bitmap->IsDeviceBitmap() || !bitmap->IsValid())
        return 0;
    BITMAP description{};
    bitmap->GetBitmap(&description);
    const size_t wordRow = static_cast<size_t>(description.bmWidthBytes);
    const size_t row = platform::DibView::rowLength(description.bmWidth, 1);
    const size_t total = std::min(static_cast<size_t>(size), wordRow * static_cast<size_t>(description.bmHeight));
    BYTE* to = static_cast<BYTE*>(bits);
    const BYTE* from = bitmap->GetBits();
    size_t done = 0;
    // The loop ends on bytes, not rows, so the last row may be partial: with 2-byte rows, three
    // rows and size 5, it copies 2, 2 and 1. The cap on total keeps y inside the bitmap.
    for (int y = 0; done < total; ++y) {
        const size_t n = std::min(wordRow, total - done);
        std::memcpy(to + done, from + static_cast<size_t>(y) * row, n);
        done += n;
    }
    return static_cast<LONG>(done);
}

// ---------------------------------------------------------------- stock objects

CPen* GetStockPen(int which)
{
    // Built on first use and shared by every caller. Width 0 is stroked as one pixel by
    // strokePending.
    static CPen white(PS_SOLID, 0, RGB(255, 255, 255));
    static CPen black(PS_SOLID, 0, RGB(0, 0, 0));
    static CPen none(PS_NULL, 0, RGB(0, 0, 0));
    switch (which) {
    case WHITE_PEN:
        return &white;
    case BLACK_PEN:
        return &black;
    case NULL_PEN:
        return &none;
    default:
        return nullptr;
    }
}

CBrush* GetStockBrush(int which)
{
    static CBrush white(RGB(255, 255, 255));
    static CBrush black(RGB(0, 0, 0));
    static CBrush hollow;
    switch (which) {
    case WHITE_BRUSH:
        return &white;
    case BLACK_BRUSH:
        return &black;
    case NULL_BRUSH:
        return &hollow;
    default:
        return nullptr;
    }
}

// ---------------------------------------------------------------- the context

CMemoryDC::CMemoryDC() : CCairoDC(CRect(0, 0, 1, 1))
{
    // The pixels are what a memory context is for; a list of every call
    // would only cost time on large drawings.
    setRecording(false);
    // With a bitmap of its own selected from the start, the context has a surface to draw on and
    // SelectObject has a previous bitmap to answer.
    m_ownBitmap.CreateBitmap(1, 1, 1, 1, nullptr);
    attach(&m_ownBitmap);
}

CMemoryDC::~CMemoryDC()
{
    // Pending lines are written to the selected bitmap here, so that bitmap must still exist when
    // the context is destroyed. The context's own bitmap does, since members are destroyed after
    // this body.
    detach();
}

BOOL CMemoryDC::CreateCompatibleDC(CDC*)
{
    return TRUE;
}

CBitmap* CMemoryDC::SelectObject(CBitmap* bitmap)
{
    if (bitmap == nullptr || !bitmap->IsDeviceBitmap() || !bitmap->IsValid())
        return nullptr;
    CBitmap* previous = m_pBitmap;
    // Selecting the current bitmap again changes nothing: the clip and the saved states stay as
    // they are.
    if (bitmap == previous)
        return previous;
    // The old surface is written back before the new one is made. detach clears m_pBitmap, which
    // is why the previous pointer was taken beforehand.
    detach();
    if (!attach(bitmap)) {
        // Falls back to the previous bitmap, reloading its rows; the clip and the saved states
        // start afresh all the same.
        attach(previous);
        return nullptr;
    }
    return previous;
}

bool CMemoryDC::attach(CBitmap* bitmap)
{
    if (bitmap == nullptr)
        return false;
    const BITMAPINFOHEADER& header = bitmap->GetHeader();
    const int width = header.biWidth;
    const int height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A1, width, height);
    // cairo answers an error object rather than null, so even a failed surface has to be
    // destroyed. The members are set only after both objects are good.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return false;
    }
    cairo_t* cr = cairo_create(surface);
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        return false;
    }
    // The bitmap's rows go into the surface.
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const size_t stride = static_cast<size_t>(cairo_image_surface_get_stride(surface));
    const size_t row = platform::DibView::rowLength(width, 1);
    // cairo chooses its own stride, so only the bytes both rows have are copied, which keeps
    // either buffer from being overrun.
    const size_t bytes = std::min(stride, row);
    for (int y = 0; y < height; ++y)
        convertRow(bitmap->GetBits() + static_cast<size_t>(y) * row, data + static_cast<size_t>(y) * stride, bytes);
    // The pixels were written without cairo's knowledge; it must be told before it draws on them.
    cairo_surface_mark_dirty(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    // Black is alpha 0 here. Under cairo's default operator, OVER, such a source would change
    // nothing; SOURCE stores the 0 and so clears pixels.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    cairo_set_tolerance(cr, 0.1);
    m_pSurface = surface;
    m_pCairo = cr;
    m_pBitmap = bitmap;
    // The new cairo context has no saves and an empty path, so the counters and saved states of
    // the old one must not carry over.
    m_iCairoSaves = 0;
    m_iPending = 0;
    m_rcClip = CRect(0, 0, width, height);
    m_saved.clear();
    return true;
}

void CMemoryDC::detach()
{
    if (m_pCairo == nullptr)
        return;
    // Must come before the destruction, since it needs both the cairo context and the bitmap. The
    // null pointers set below make a second detach do nothing.
    Flush();
    cairo_destroy(m_pCairo);
    cairo_surface_destroy(m_pSurface);
    m_pCairo = nullptr;
    m_pSurface = nullptr;
    m_pBitmap = nullptr;
}

void CMemoryDC::syncRows(int y0, int y1)
{
    if (m_pSurface == nullptr || m_pBitmap == nullptr)
        return;
    const int height = cairo_image_surface_get_height(m_pSurface);
    // The range is cut to the surface, so callers may pass rows outside the bitmap; y1 is
    // exclusive.
    y0 = std::max(y0, 0);
    y1 = std::min(y1, height);
    if (y0 >= y1)
        return;
    // cairo may hold back drawing; the flush completes it before the pixels are read directly.
    cairo_surface_flush(m_pSurface);
    const unsigned char* data = cairo_image_surface_get_data(m_pSurface);
    const size_t stride = static_cast<size_t>(cairo_image_surface_get_stride(m_pSurface));
    const size_t row = platform::DibView::rowLength(cairo_image_surface_get_width(m_pSurface), 1);
    const size_t bytes = std::min(stride, row);
    for (int y = y0; y < y1; ++y)
        convertRow(data + static_cast<size_t>(y) * stride, m_pBitmap->GetBits() + static_cast<size_t>(y) * row,
                   bytes);
}

void CMemoryDC::syncExtents(double, double y0, double, double y1)
{
    // Whole rows: a few bytes more than needed, and no bit masks.
    syncRows(static_cast<int>(std::floor(y0)) - 1, static_cast<int>(std::ceil(y1)) + 1);
}

double CMemoryDC::offset() const
{
    return isInPath() ? 0.0 : 0.5;
}

void CMemoryDC::ensureCurrentPoint()
{
    // Stroking and filling empty cairo's path. Without a current point cairo_line_to would act as
    // a move and the segment would be lost, so the start is restored from m_ptCurrent.
    if (!cairo_has_current_point(m_pCairo))
        cairo_move_to(m_pCairo, m_ptCurrent.x + offset(), m_ptCurrent.y + offset());
}

void CMemoryDC::setSourceColor(COLORREF color)
{
    // The surface stores alpha alone, so the bit travels as alpha and the colour parts do not
    // matter.
    cairo_set_source_rgba(m_pCairo, 0.0, 0.0, 0.0, isWhite(color) ? 1.0 : 0.0);
}

void CMemoryDC::strokePending()
{
    if (m_pCairo == nullptr || m_iPending == 0)
        return;
    m_iPending = 0;
    double x = 0.0, y = 0.0;
    // cairo_stroke drops the current point with the path, so it is kept here and set again at the
    // end, letting the next line go on from the same place.
    const bool has = cairo_has_current_point(m_pCairo);
    if (has)
        cairo_get_current_point(m_pCairo, &x, &y);
    if (static_cast<int>(m_stroke.lopnStyle) == PS_NULL) {
        cairo_new_path(m_pCairo);
    } else {
        // The lines were drawn with the pen in force before a new selection.
        setSourceColor(m_stroke.lopnColor);
        // Width 0 means the thinnest pen, one pixel; cairo would draw nothing at width 0.
        const double width = m_stroke.lopnWidth.x > 0 ? m_stroke.lopnWidth.x : 1.0;
        cairo_set_line_width(m_pCairo, width);
        // Dotted and dashed pens repeat their pattern along the stroke.
        double dashes[6];
        const int count = penDashPattern(static_cast<int>(m_stroke.lopnStyle), width, dashes);
        // A count of 0 turns dashing off, which also removes the pattern of an earlier pen.
        cairo_set_dash(m_pCairo, count > 0 ? dashes : nullptr, count, 0.0);
        double x0, y0, x1, y1;
        // Measured before the stroke, because cairo_stroke clears the path the extents come from.
        cairo_stroke_extents(m_pCairo, &x0, &y0, &x1, &y1);
        cairo_stroke(m_pCairo);
        syncExtents(x0, y0, x1, y1);
    }
    if (has)
        cairo_move_to(m_pCairo, x, y);
}

void CMemoryDC::Flush()
{
    if (m_pCairo == nullptr || isInPath())
        return;
    strokePending();
}

void CMemoryDC::onPenChanged()
{
    // The waiting lines belong to the old pen, still in m_stroke, so they are stroked before
    // m_stroke takes the new one.
    Flush();
    m_stroke = m_pen;
}

CPoint CMemoryDC::MoveTo(int x, int y)
{
    if (m_pCairo != nullptr)
        cairo_move_to(m_pCairo, x + offset(), y + offset());
    return CDC::MoveTo(x, y);
}

BOOL CMemoryDC::LineTo(int x, int y)
{
    if (m_pCairo != nullptr) {
        // The base class is called last because this step may need the old m_ptCurrent as the
        // line's start.
        ensureCurrentPoint();
        cairo_line_to(m_pCairo, x + offset(), y + offset());
        if (!isInPath() && ++m_iPending >= kMaxPending)
            strokePending();
    }
    return CDC::LineTo(x, y);
}

BOOL CMemoryDC::PolyBezierTo(const POINT* points, int count)
{
    const BOOL done = CDC::PolyBezierTo(points, count);
    if (!done || m_pCairo == nullptr)
        return done;
    ensureCurrentPoint();
    const double o = offset();
    // Each curve takes two control points and an end point, and the next starts at that end: six
    // points give rounds at i = 0 and 3. The whole call counts as one pending item.
    for (int i = 0; i + 2 < count; i += 3)
        cairo_curve_to(m_pCairo, points[i].x + o, points[i].y + o, points[i + 1].x + o, points[i + 1].y + o,
                       points[i + 2].x + o, points[i + 2].y + o);
    if (!isInPath() && ++m_iPending >= kMaxPending)
        strokePending();
    return done;
}

BOOL CMemoryDC::ArcTo(int left, int top, int right, int bottom, int x3, int y3, int x4, int y4)
{
    if (m_pCairo == nullptr)
        return CDC::ArcTo(left, top, right, bottom, x3, y3, x4, y4);
    const double cx = (static_cast<double>(left) + right) / 2.0;
    const double cy = (static_cast<double>(top) + bottom) / 2.0;
    // Absolute values, so a rectangle with its edges swapped still gives positive radii.
    const double rx = std::fabs(static_cast<double>(right) - left) / 2.0;
    const double ry = std::fabs(static_cast<double>(bottom) - top) / 2.0;
    const double d3x = x3 - cx, d3y = y3 - cy, d4x = x4 - cx, d4y = y4 - cy;
    // Done before the base class call, which moves m_ptCurrent to the arc's end.
    ensureCurrentPoint();
    const BOOL result = CDC::ArcTo(left, top, right, bottom, x3, y3, x4, y4);
    const double o = offset();
    // With a zero radius or a ray of no length there is no usable angle, and scaling by 0 would
    // put the cairo context into an error state. A straight line to the new current point takes
    // the arc's place.
    if (rx <= 0.0 || ry <= 0.0 || (d3x == 0.0 && d3y == 0.0) || (d4x == 0.0 && d4y == 0.0)) {
        cairo_line_to(m_pCairo, m_ptCurrent.x + o, m_ptCurrent.y + o);
    } else {
        // Angles of the ellipse's own parameter where the rays meet it; the
        // clockwise direction runs with increasing angles in device numbers.
        const double a3 = std::atan2(d3y / ry, d3x / rx);
        // Dividing by the radii turns the ellipse into a unit circle: with rx = 20 and ry = 10, a
        // ray to (20, 10) gives 45 degrees, not the 26.6 of the ray itself.
        double a4 = std::atan2(d4y / ry, d4x / rx);
        const bool clockwise = GetArcDirection() == AD_CLOCKWISE;
        // Equal rays mean the whole ellipse; without the full turn added, the arc would have no
        // length.
        if (a4 == a3)
            a4 = clockwise ? a3 + 2.0 * M_PI : a3 - 2.0 * M_PI;
        // The scale applies only while the arc's points are added. The path survives
        // cairo_restore, so the later stroke has an unscaled pen. cairo itself joins the current
        // point to the arc's start with a line.
        cairo_save(m_pCairo);
        cairo_translate(m_pCairo, cx + o, cy + o);
        cairo_scale(m_pCairo, rx, ry);
        if (clockwise)
            cairo_arc(m_pCairo, 0.0, 0.0, 1.0, a3, a4);
        else
            cairo_arc_negative(m_pCairo, 0.0, 0.0, 1.0, a3, a4);
        cairo_restore(m_pCairo);
    }
    if (!isInPath() && ++m_iPending >= kMaxPending)
        strokePending();
    return result;
}

BOOL CMemoryDC::PatBlt(int x, int y, int width, int height, DWORD rop)
{
    if (rop != BLACKNESS && rop != WHITENESS && rop != PATCOPY)
        return FALSE;
    if (m_pCairo == nullptr || (rop == PATCOPY && m_brush.isHollow()))
        return TRUE;
    // Earlier lines must be stroked before the path is cleared below, or they would be lost.
    Flush();
    cairo_save(m_pCairo);
    cairo_new_path(m_pCairo);
    cairo_rectangle(m_pCairo, x, y, width, height);
    if (rop == PATCOPY)
        setSourceColor(m_brush.getColor());
    else
        cairo_set_source_rgba(m_pCairo, 0.0, 0.0, 0.0, rop == WHITENESS ? 1.0 : 0.0);
    cairo_fill(m_pCairo);
    cairo_restore(m_pCairo);
    // A negative height reaches upwards: y = 10 with height -4 syncs rows 6 to 9.
    syncRows(std::min(y, y + height), std::max(y, y + height));
    return TRUE;
}

void CMemoryDC::FillSolidRect(const RECT& rect, COLORREF color)
{
    CDC::FillSolidRect(rect, color);
    if (m_pCairo == nullptr)
        return;
    Flush();
    cairo_save(m_pCairo);
    cairo_new_path(m_pCairo);
    cairo_rectangle(m_pCairo, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    setSourceColor(color);
    cairo_fill(m_pCairo);
    cairo_restore(m_pCairo);
    syncRows(std::min(rect.top, rect.bottom), std::max(rect.top, rect.bottom));
}

void CMemoryDC::fillKeptPath(COLORREF color)
{
    setSourceColor(color);
    double x0, y0, x1, y1;
    // As with strokes, the extents are read first, because the fill consumes the path.
    cairo_fill_extents(m_pCairo, &x0, &y0, &x1, &y1);
    cairo_fill(m_pCairo);
    syncExtents(x0, y0, x1, y1);
}

void CMemoryDC::strokeKeptPath()
{
    cairo_save(m_pCairo);
    // The shift is in force only while appendKeptPath replays the path, moving its vertices to
    // pixel centres.
    cairo_translate(m_pCairo, 0.5, 0.5);
    appendKeptPath();
    cairo_restore(m_pCairo);
    // strokePending returns at once when the count is 0, and replaying the path does not raise it,
    // so it is set by hand.
    m_iPending = 1;
    strokePending();
}

int CMemoryDC::StretchDIBits(int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc, int wSrc, int hSrc,
                             const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop)
{
    const int result = CDC::StretchDIBits(xDest, yDest, wDest, hDest, xSrc, ySrc, wSrc, hSrc, bits, info, usage, rop);
    if (result == 0 || m_pCairo == nullptr)
        return result;
    Flush();
    // The pixels are written straight into the surface's memory, cut to m_rcClip, with each colour
    // reduced to its bit by the same threshold as pens and brushes. Only the range of rows
    // answered is copied back.
    const auto rows = platform::stretchIntoSurface(
        m_pSurface, info, bits, xDest, yDest, wDest, hDest, xSrc, ySrc, wSrc, hSrc, m_rcClip,
        [](unsigned char* row, int64_t x, COLORREF c) { putSurfaceBit(row, static_cast<int>(x), isWhite(c)); });
    if (rows)
        syncRows(static_cast<int>(rows->first), static_cast<int>(rows->second));
    return result;
}
