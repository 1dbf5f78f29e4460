// CImageDC's shapes, text, mix modes and block copies (see dc_cairo.h).
#include "platform/dc_cairo.h"
#include "platform/font_render.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Draws shapes, text and block copies into a cairo image surface, partly through cairo paths and
// partly by writing the surface's 32-bit words. Drawing calls first flush what is still collected,
// so that painting keeps call order. Rectangles and ellipses hand their path to paintPath, which
// lets cairo paint it or, for the inverting modes, has paintMixed XOR the pixels through a mask.
// Code that touches pixels directly brackets the access with cairo_surface_flush and
// cairo_surface_mark_dirty and limits itself to visibleRect. Shapes and text built on the shared
// context save the current point and put it back, because a later line continues from it.
double channel(BYTE value)
{
    return value / 255.0;
}

// A COLORREF (0x00BBGGRR) as the image's native word (0x00RRGGBB).
uint32_t toWord(COLORREF c)
{
    // RGB(1, 2, 3) arrives as 0x00030201 and leaves as 0x00010203; the top byte stays zero.
    return (static_cast<uint32_t>(GetRValue(c)) << 16) | (static_cast<uint32_t>(GetGValue(c)) << 8) | GetBValue(c);
}

// Accepts corners in either order, so code using the result can rely on left <= right and top <=
// bottom.
CRect normalised(int left, int top, int right, int bottom)
{
    return CRect(std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom));
}

// Places the glyph outlines of a text line on the device: the text's frame
// turned by the escapement and moved to the reference point.
class CairoTextSink : public platform::TextOutlineSink {
public:
    CairoTextSink(cairo_t* cr, double x, double y, double angle, double du, double dv)
        : m_cr(cr), m_x(x), m_y(y), m_cos(std::cos(angle)), m_sin(std::sin(angle)), m_du(du), m_dv(dv)
    {
    }
    // Takes text coordinates (u along the line, v downwards from the baseline), subtracts the
    // alignment offset, then turns them. The device's y axis points down, hence the minus before
    // the sine: at 90 degrees with no offset, (10, 0) lands at (m_x, m_y - 10), so the text runs
    // upwards.
    void map(double u, double v, double& x, double& y) const
    {
        u -= m_du;
        v -= m_dv;
        x = m_x + u * m_cos + v * m_sin;
        y = m_y - u * m_sin + v * m_cos;
    }
    void moveTo(double u, double v) override
    {
        double x, y;
        map(u, v, x, y);
        cairo_move_to(m_cr, x, y);
    }
    void lineTo(double u, double v) override
    {
        double x, y;
        map(u, v, x, y);
        cairo_line_to(m_cr, x, y);
    }
    void cubicTo(double u1, double v1, double u2, double v2, double u3, double v3) override
    {
        double x1, y1, x2, y2, x3, y3;
        map(u1, v1, x1, y1);
        map(u2, v2, x2, y2);
        map(u3, v3, x3, y3);
        cairo_curve_to(m_cr, x1, y1, x2, y2, x3, y3);
    }
    void closeFigure() override { cairo_close_path(m_cr); }

private:
    cairo_t* m_cr;
    double m_x, m_y, m_cos, m_sin, m_du, m_dv;
};

}  // namespace

// Collected drawing has to be painted under the mode it was issued with, so the flush comes before
// the base class stores the new one. An unchanged mode costs no flush, and a path being recorded
// is left alone.
int CImageDC::SetROP2(int mode)
{
    if (m_pCairo != nullptr && !isInPath() && mode != m_draw.rop2)
        flush();
    return CDC::SetROP2(mode);
}

void CImageDC::onMixChanged()
{
    if (m_pCairo != nullptr && !isInPath())
        flush();
}

// Intersects the clip with the image. The right and bottom edges are exclusive, and an empty
// intersection becomes the all-zero rectangle. The direct pixel loops depend on this for staying
// inside the surface.
CRect CImageDC::visibleRect() const
{
    CRect r(std::max<LONG>(m_rcClip.left, 0), std::max<LONG>(m_rcClip.top, 0),
            std::min<LONG>(m_rcClip.right, m_iWidth), std::min<LONG>(m_rcClip.bottom, m_iHeight));
    if (r.left >= r.right || r.top >= r.bottom)
        r.SetRectEmpty();
    return r;
}

// Consumes the context's current path, in the mixed branch as well. applyPen follows the cairo
// branch because the source colour has just been replaced; paintMixed leaves that colour alone and
// needs no such step.
void CImageDC::paintPath(bool fill, COLORREF color)
{
    const int rop = m_draw.rop2;
    if (rop == R2_NOT || rop == R2_XORPEN) {
        paintMixed(fill, color);
        return;
    }
    if (rop == R2_BLACK)
        color = 0;
    else if (rop == R2_WHITE)
        color = 0xFFFFFF;
    cairo_set_source_rgb(m_pCairo, channel(GetRValue(color)), channel(GetGValue(color)), channel(GetBValue(color)));
    if (fill)
        cairo_fill(m_pCairo);
    else
        cairo_stroke(m_pCairo);
    applyPen();
}

// Renders the path into a temporary mask covering just its visible box, then XORs the image where
// the mask is set. Overlaps within one fill or stroke therefore flip a pixel once, and repeating
// the same call restores the picture.
void CImageDC::paintMixed(bool fill, COLORREF color)
{
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (fill)
        cairo_fill_extents(m_pCairo, &x0, &y0, &x1, &y1);
    else
        cairo_stroke_extents(m_pCairo, &x0, &y0, &x1, &y1);
    const CRect visible = visibleRect();
    // The extents are fractional, so they are rounded outwards with one spare pixel: 3.2 to 7.5
    // becomes 2 to 9 before clipping. The clipping matters because the loop below writes pixels
    // itself, outside cairo's own clip.
    const int ix0 = std::max<int>(static_cast<int>(std::floor(x0)) - 1, visible.left);
    const int iy0 = std::max<int>(static_cast<int>(std::floor(y0)) - 1, visible.top);
    const int ix1 = std::min<int>(static_cast<int>(std::ceil(x1)) + 1, visible.right);
    const int iy1 = std::min<int>(static_cast<int>(std::ceil(y1)) + 1, visible.bottom);
    if (ix0 >= ix1 || iy0 >= iy1) {
        // Nothing is visible, but the path must still be dropped, as a fill or stroke would do, or
        // it would join the next shape.
        cairo_new_path(m_pCairo);
        return;
    }
    // The shape's pixels as a hard-edged mask, then each of them mixed.
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, ix1 - ix0, iy1 - iy0);
    cairo_t* m = cairo_create(mask);
    cairo_set_antialias(m, CAIRO_ANTIALIAS_NONE);
    // Shifts the shape so that image pixel (ix0, iy0) falls on mask pixel (0, 0).
    cairo_translate(m, -ix0, -iy0);
    cairo_path_t* path = cairo_copy_path(m_pCairo);
    cairo_append_path(m, path);
    cairo_path_destroy(path);
    cairo_new_path(m_pCairo);
    // A new context starts with cairo's defaults, so the settings that shape a stroke or fill,
    // dashes included, are carried over.
    cairo_set_line_width(m, cairo_get_line_width(m_pCairo));
    cairo_set_line_cap(m, cairo_get_line_cap(m_pCairo));
    cairo_set_line_join(m, cairo_get_line_join(m_pCairo));
    cairo_set_fill_rule(m, cairo_get_fill_rule(m_pCairo));
    const int dashes = cairo_get_dash_count(m_pCairo);
    if (dashes > 0) {
        std::vector<double> dash(static_cast<size_t>(dashes));
        double offset = 0.0;
        cairo_get_dash(m_pCairo, dash.data(), &offset);
        cairo_set_dash(m, dash.data(), dashes, offset);
    }
    if (fill)
        cairo_fill(m);
    else
        cairo_stroke(m);
    cairo_destroy(m);
    // Pending cairo output must reach both surfaces before their bytes are read or changed.
    cairo_surface_flush(mask);
    cairo_surface_flush(m_pSurface);
    const unsigned char* bits = cairo_image_surface_get_data(mask);
    const int maskStride = cairo_image_surface_get_stride(mask);
    unsigned char* data = cairo_image_surface_get_data(m_pSurface);
    const int stride = cairo_image_surface_get_stride(m_pSurface);
    // R2_NOT ignores the colour and flips all 24 colour bits. R2_XORPEN flips just the colour's
    // bits: pure red gives 0x00FF0000 and leaves green and blue alone.
    const uint32_t flip = m_draw.rop2 == R2_NOT ? 0xFFFFFFu : toWord(color);
    for (int y = iy0; y < iy1; ++y) {
        const unsigned char* mrow = bits + static_cast<size_t>(y - iy0) * maskStride;
        auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = ix0; x < ix1; ++x)
            if (mrow[x - ix0] >= 128)
                row[x] ^= flip;
    }
    cairo_surface_mark_dirty(m_pSurface);
    cairo_surface_destroy(mask);
}

BOOL CImageDC::Rectangle(int left, int top, int right, int bottom)
{
    if (m_pCairo == nullptr)
        return TRUE;
    flush();
    const CRect r = normalised(left, top, right, bottom);
    double x = 0, y = 0;
    // Building a new path discards the current point, so it is remembered here and restored at the
    // end.
    const bool has = cairo_has_current_point(m_pCairo);
    if (has)
        cairo_get_current_point(m_pCairo, &x, &y);
    cairo_new_path(m_pCairo);
    if (!m_brush.isHollow() && r.Width() > 0 && r.Height() > 0) {
        // The pen frames the outermost pixels; the brush fills inside them,
        // so that a mixed shape touches each pixel once.
        const bool framed = static_cast<int>(m_pen.lopnStyle) != PS_NULL;
        const int inset = framed ? 1 : 0;
        // A box too small to have an interior gets its frame alone: at width 2 the two frame
        // columns already cover it.
        if (r.Width() > 2 * inset && r.Height() > 2 * inset) {
            cairo_rectangle(m_pCairo, r.left + inset, r.top + inset, r.Width() - 2 * inset, r.Height() - 2 * inset);
            paintPath(true, m_brush.getColor());
        }
    }
    if (static_cast<int>(m_pen.lopnStyle) != PS_NULL && r.Width() > 0 && r.Height() > 0) {
        // The half-pixel shift centres a one-pixel pen on the outermost pixels. For (10, 10, 20,
        // 16) the path runs from 10.5 to 19.5 and 10.5 to 15.5, covering columns 10 to 19 and rows
        // 10 to 15, while the fill started at 11.
        cairo_rectangle(m_pCairo, r.left + 0.5, r.top + 0.5, r.Width() - 1.0, r.Height() - 1.0);
        // Mitred joins give square corners. The join is set before paintPath because both cairo's
        // stroke and the mask of paintMixed read it from the context.
        cairo_set_line_join(m_pCairo, CAIRO_LINE_JOIN_MITER);
        paintPath(false, m_pen.lopnColor);
        cairo_set_line_join(m_pCairo, CAIRO_LINE_JOIN_ROUND);
    }
    cairo_new_path(m_pCairo);
    if (has)
        cairo_move_to(m_pCairo, x, y);
    return TRUE;
}

// Replaces the context's path with a closed ellipse. Returns false with an empty path when a
// radius is not positive, which also keeps a zero scale, an error in cairo, away from the context.
bool CImageDC::addEllipsePath(cairo_t* cr, double cx, double cy, double rx, double ry)
{
    cairo_new_path(cr);
    if (rx <= 0.0 || ry <= 0.0)
        return false;
    // The scale applies while the unit circle is added and is undone before the caller strokes;
    // otherwise the pen would be stretched along with the circle.
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_arc(cr, 0.0, 0.0, 1.0, 0.0, 6.283185307179586);
    cairo_close_path(cr);
    cairo_restore(cr);
    return true;
}

BOOL CImageDC::Ellipse(int left, int top, int right, int bottom)
{
    if (m_pCairo == nullptr)
        return TRUE;
    flush();
    const CRect r = normalised(left, top, right, bottom);
    if (r.Width() <= 0 || r.Height() <= 0)
        return TRUE;
    // True means the ellipse is completely painted from masks, without touching the current point.
    // False leaves the work to the cairo path below.
    if (maskEllipse(r))
        return TRUE;
    double x = 0, y = 0;
    const bool has = cairo_has_current_point(m_pCairo);
    if (has)
        cairo_get_current_point(m_pCairo, &x, &y);
    const double cx = (r.left + r.right) / 2.0, cy = (r.top + r.bottom) / 2.0;
    auto ellipse = [&](double rx, double ry) { return addEllipsePath(m_pCairo, cx, cy, rx, ry); };
    const bool framed = static_cast<int>(m_pen.lopnStyle) != PS_NULL;
    // In a box 10 wide with a frame, the fill has radius 4 and the frame path radius 4.5, so a
    // one-pixel pen covers 4 to 5 and meets both the fill and the box edge. A fill radius of zero
    // skips the fill.
    if (!m_brush.isHollow() && ellipse(r.Width() / 2.0 - (framed ? 1.0 : 0.0), r.Height() / 2.0 - (framed ? 1.0 : 0.0)))
        paintPath(true, m_brush.getColor());
    if (framed && ellipse(r.Width() / 2.0 - 0.5, r.Height() / 2.0 - 0.5))
        paintPath(false, m_pen.lopnColor);
    cairo_new_path(m_pCairo);
    if (has)
        cairo_move_to(m_pCairo, x, y);
    return TRUE;
}

// Stores the colour word straight into the rows, so neither the mix mode nor the pen or brush
// plays a part, and the current path stays untouched.
void CImageDC::FillSolidRect(const RECT& rect, COLORREF color)
{
    if (m_pCairo == nullptr)
        return;
    flush();
    CRect r = normalised(rect.left, rect.top, rect.right, rect.bottom);
    const CRect visible = visibleRect();
    r.left = std::max(r.left, visible.left);
    r.top = std::max(r.top, visible.top);
    r.right = std::min(r.right, visible.right);
    r.bottom = std::min(r.bottom, visible.bottom);
    if (r.left >= r.right || r.top >= r.bottom)
        return;
    cairo_surface_flush(m_pSurface);
    unsigned char* data = cairo_image_surface_get_data(m_pSurface);
    const int stride = cairo_image_surface_get_stride(m_pSurface);
    const uint32_t word = toWord(color);
    for (int y = r.top; y < r.bottom; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
        std::fill(row + r.left, row + r.right, word);
    }
    cairo_surface_mark_dirty(m_pSurface);
}

// XORs a band of size.cx by size.cy along the inside of the rectangle's edges. Calling it again
// with the same arguments restores the pixels. It does not flush collected drawing itself;
// DrawDragRect does so beforehand.
void CImageDC::invertFrame(const RECT& rect, SIZE size, bool halftone)
{
    const CRect r = normalised(rect.left, rect.top, rect.right, rect.bottom);
    const CRect visible = visibleRect();
    if (r.IsRectEmpty() || visible.IsRectEmpty())
        return;
    const int sx = std::max<int>(size.cx, 0), sy = std::max<int>(size.cy, 0);
    cairo_surface_flush(m_pSurface);
    unsigned char* data = cairo_image_surface_get_data(m_pSurface);
    const int stride = cairo_image_surface_get_stride(m_pSurface);
    for (int y = std::max(r.top, visible.top); y < std::min(r.bottom, visible.bottom); ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
        const bool band = y < r.top + sy || y >= r.bottom - sy;
        // Side and band tests are joined by OR, so corners flip once, and a band thicker than half
        // the rectangle simply inverts all of it. With sx = 2 and columns 0 to 9, columns 0, 1, 8
        // and 9 belong to the sides. The checkerboard uses image coordinates, so overlapping
        // frames agree on which pixels to flip.
        for (int x = std::max(r.left, visible.left); x < std::min(r.right, visible.right); ++x)
            if ((band || x < r.left + sx || x >= r.right - sx) && (!halftone || ((x + y) & 1) != 0))
                row[x] ^= 0xFFFFFFu;
    }
    cairo_surface_mark_dirty(m_pSurface);
}

// Without a brush the frames are inverted through the halftone pattern (every
// other pixel, in a checkerboard fixed to the picture), so the frame stays
// visible over any colour yet reads as a light dotted band; with a brush the
// whole band is inverted. Inverting the old frame and the new one leaves the
// pixels both share as they were, as one inversion of the two frames'
// difference would.
void CImageDC::DrawDragRect(LPCRECT rect, SIZE size, LPCRECT last, SIZE lastSize, CBrush* brush,
                            CBrush* lastBrush)
{
    if (m_pCairo == nullptr)
        return;
    flush();
    // The old frame is erased by inverting it again, which works only with the pattern it was
    // drawn in. Without lastBrush, the new frame's brush decides that pattern.
    if (last != nullptr)
        invertFrame(*last, lastSize, (lastBrush != nullptr ? lastBrush : brush) == nullptr);
    if (rect != nullptr)
        invertFrame(*rect, size, brush == nullptr);
}

// Measures first, so a failed measurement returns before anything is painted. The background and
// glyphs are filled directly rather than through paintPath, so the mix mode does not affect them.
BOOL CImageDC::TextOut(int x, int y, const CString& text)
{
    if (m_pCairo == nullptr || text.IsEmpty())
        return TRUE;
    platform::TextMetrics metrics;
    if (!platform::measureText(m_hFont, text, metrics))
        return FALSE;
    flush();
    const UINT align = m_draw.textAlign;
    double du = 0.0;
    // TA_CENTER contains the TA_RIGHT bit, and TA_BASELINE the TA_BOTTOM bit, so the combined
    // values must be tested first.
    if ((align & TA_CENTER) == TA_CENTER)
        du = metrics.advance / 2.0;
    else if ((align & TA_RIGHT) != 0)
        du = metrics.advance;
    // By default the reference point is the top of the text: subtracting -ascent puts v = -ascent
    // exactly on y.
    double dv = -metrics.ascent;
    if ((align & TA_BASELINE) == TA_BASELINE)
        dv = 0.0;
    else if ((align & TA_BOTTOM) != 0)
        dv = metrics.descent;
    // The escapement counts tenths of a degree: 900 * pi / 1800 gives pi / 2.
    const double angle = platform::getFontEscapement(m_hFont) * 3.141592653589793 / 1800.0;
    double cx = 0, cy = 0;
    const bool has = cairo_has_current_point(m_pCairo);
    if (has)
        cairo_get_current_point(m_pCairo, &cx, &cy);
    CairoTextSink sink(m_pCairo, x, y, angle, du, dv);
    cairo_new_path(m_pCairo);
    cairo_save(m_pCairo);
    // The corners go through the same mapping as the glyphs, so the background box turns with the
    // text. It is filled before the outline is added, which keeps it beneath the glyphs.
    if (m_draw.bkMode == OPAQUE) {
        double px, py;
        sink.map(0.0, -metrics.ascent, px, py);
        cairo_move_to(m_pCairo, px, py);
        sink.map(metrics.advance, -metrics.ascent, px, py);
        cairo_line_to(m_pCairo, px, py);
        sink.map(metrics.advance, metrics.descent, px, py);
        cairo_line_to(m_pCairo, px, py);
        sink.map(0.0, metrics.descent, px, py);
        cairo_line_to(m_pCairo, px, py);
        cairo_close_path(m_pCairo);
        const COLORREF bk = m_draw.bkColor;
        cairo_set_source_rgb(m_pCairo, channel(GetRValue(bk)), channel(GetGValue(bk)), channel(GetBValue(bk)));
        cairo_fill(m_pCairo);
    }
    platform::walkTextOutline(m_hFont, text, sink, metrics);
    const COLORREF c = m_draw.textColor;
    cairo_set_source_rgb(m_pCairo, channel(GetRValue(c)), channel(GetGValue(c)), channel(GetBValue(c)));
    // With the winding rule, contours that overlap in the same direction stay solid instead of
    // cutting holes in each other.
    cairo_set_fill_rule(m_pCairo, CAIRO_FILL_RULE_WINDING);
    cairo_fill(m_pCairo);
    cairo_restore(m_pCairo);
    applyPen();
    if (has)
        cairo_move_to(m_pCairo, cx, cy);
    return TRUE;
}

// Accepts another CImageDC as source and the SRCCOPY and SRCPAINT operations; anything else
// returns FALSE. A copy clipped away entirely still counts as success.
BOOL CImageDC::BitBlt(int x, int y, int width, int height, CDC* source, int xSrc, int ySrc, DWORD rop)
{
    auto* from = dynamic_cast<CImageDC*>(source);
    if (m_pCairo == nullptr || from == nullptr || !from->IsValid() || (rop != SRCCOPY && rop != SRCPAINT))
        return FALSE;
    flush();
    int srcStride = 0;
    const unsigned char* src = from->GetPixelRows(srcStride);
    cairo_surface_flush(m_pSurface);
    unsigned char* data = cairo_image_surface_get_data(m_pSurface);
    const int stride = cairo_image_surface_get_stride(m_pSurface);
    const CRect visible = visibleRect();
    // Destination pixels inside the clip whose source lies in the source.
    const int x0 = std::max<int>({x, static_cast<int>(visible.left), x - xSrc});
    const int y0 = std::max<int>({y, static_cast<int>(visible.top), y - ySrc});
    const int x1 = std::min<int>({x + width, static_cast<int>(visible.right), x - xSrc + from->GetWidth()});
    const int y1 = std::min<int>({y + height, static_cast<int>(visible.bottom), y - ySrc + from->GetHeight()});
    if (src == nullptr || x0 >= x1 || y0 >= y1)
        return TRUE;
    for (int py = y0; py < y1; ++py) {
        const auto* in = reinterpret_cast<const uint32_t*>(src + static_cast<size_t>(py - y + ySrc) * srcStride);
        auto* out = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(py) * stride);
        if (rop == SRCPAINT) {
            // SRCPAINT ORs the words, so black source pixels leave the destination's colour as it
            // was.
            for (int px = x0; px < x1; ++px)
                out[px] |= in[px - x + xSrc];
        } else {
            std::copy(in + (x0 - x + xSrc), in + (x1 - x + xSrc), out + x0);
        }
    }
    cairo_surface_mark_dirty(m_pSurface);
    return TRUE;
}
