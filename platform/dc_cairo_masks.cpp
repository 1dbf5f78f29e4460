// CImageDC's shape masks: small ellipses and single collected lines painted
// from coverage masks that cairo rendered once (see dc_cairo.h).
//
// Why the pixels are cairo's own: cairo turns a path into fixed-point
// device coordinates and scan-converts it on a grid tied to the pixels, so
// a shape moved by whole pixels gets the same coverage in every pixel. A
// mask is that coverage, rendered by cairo into an 8-bit alpha image with
// the same path, pen, fill rule and edge mode. Cairo then paints a solid
// opaque colour over the RGB24 image span by span: coverage 255 stores the
// colour word, any other coverage a blends it channel by channel (the
// unused top byte too) as colour * a / 255 + pixel * (255 - a) / 255, each
// product taken as (t + (t >> 8)) >> 8 with t = x * a + 127 and the sum
// saturated at 255.
// The blend below does exactly that, in the shape's order of painting (fill
// first, then frame), so overlapping shapes mix as they do through cairo.
#include "platform/dc_cairo.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace {

// Largest ellipse box and line extent (pixels) painted from a mask; larger
// shapes are few and go through cairo.
constexpr int kMaxShape = 64;
// Widest pen drawn from a mask.
constexpr int kMaxPen = 8;
// Masks one image keeps at most (a few kilobytes each); shapes of further
// kinds go through cairo.
constexpr size_t kMaxMasks = 1024;

enum MaskKind : uint64_t { kEllipseFill = 0, kEllipseFrame = 1, kLine = 2 };

// Two channels at once (bits 0-7 and 16-23): each x times a / 255, rounded
// as cairo's span filler rounds.
inline uint32_t mulChannels(uint32_t x, uint32_t a)
{
    const uint32_t t = (x & 0x00ff00ffu) * a + 0x007f007fu;
    return ((t + ((t >> 8) & 0x00ff00ffu)) >> 8) & 0x00ff00ffu;
}

// Two channel sums, each saturated at 255.
inline uint32_t addChannels(uint32_t a, uint32_t b)
{
    uint32_t t = a + b;
    t |= 0x01000100u - ((t >> 8) & 0x00ff00ffu);
    return t & 0x00ff00ffu;
}

// The pixel with the colour laid over it at coverage a (1 .. 254).
inline uint32_t blendPixel(uint32_t colour, uint32_t a, uint32_t pixel)
{
    const uint32_t rest = 255u - a;
    const uint32_t low = addChannels(mulChannels(colour, a), mulChannels(pixel, rest));
    const uint32_t high = addChannels(mulChannels(colour >> 8, a), mulChannels(pixel >> 8, rest));
    return low | (high << 8);
}

}  // namespace

struct CImageDC::MaskCache {
    // Coverage of one shape: `width` x `height` values, row after row, the
    // first at (dx, dy) from the shape's anchor pixel (the ellipse box's
    // top-left, the line's first end). Rows and columns without coverage
    // are trimmed off.
    struct Mask {
        int dx = 0, dy = 0, width = 0, height = 0;
        std::vector<uint8_t> coverage;
    };

    // What decides a mask's coverage besides the shape: the edge mode, the
    // fill rule (fills) and the pen's width, caps and joins (strokes).
    struct Style {
        int antialias = 0;
        int fillRule = 0;
        int penWidth = 1;
        int cap = 0;
        int join = 0;
    };

    // The mask of that key, rendered by `draw` the first time: `draw`
    // paints the shape with its anchor at (margin, margin) of an alpha
    // image of (extentX + 2 margin) x (extentY + 2 margin). Null when a
    // new mask would exceed the cache's size.
    template <typename Draw>
    const Mask* find(uint64_t key, int extentX, int extentY, const Style& style, Draw draw)
    {
        // Shapes come in runs of one size: the last mask of each kind first.
        const size_t kind = key & 3;
        if (recentKey[kind] == key)
            return recent[kind];
        auto found = masks.find(key);
        if (found == masks.end()) {
            if (masks.size() >= kMaxMasks)
                return nullptr;
            found = masks.emplace(key, render(extentX, extentY, style, draw)).first;
        }
        recentKey[kind] = key;
        recent[kind] = &found->second;
        return &found->second;
    }

    template <typename Draw>
    static Mask render(int extentX, int extentY, const Style& style, Draw draw)
    {
        Mask mask;
        const int margin = style.penWidth / 2 + 3;
        const int width = extentX + 2 * margin, height = extentY + 2 * margin;
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
        cairo_t* cr = cairo_create(surface);
        if (cairo_status(cr) == CAIRO_STATUS_SUCCESS) {
            // The default source, opaque black, leaves the coverage as alpha.
            cairo_set_antialias(cr, static_cast<cairo_antialias_t>(style.antialias));
            cairo_set_fill_rule(cr, static_cast<cairo_fill_rule_t>(style.fillRule));
            cairo_set_line_width(cr, style.penWidth);
            cairo_set_line_cap(cr, static_cast<cairo_line_cap_t>(style.cap));
            cairo_set_line_join(cr, static_cast<cairo_line_join_t>(style.join));
            draw(cr, margin);
            cairo_surface_flush(surface);
            const unsigned char* data = cairo_image_surface_get_data(surface);
            const int stride = cairo_image_surface_get_stride(surface);
            int x0 = width, y0 = height, x1 = 0, y1 = 0;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    if (data[static_cast<size_t>(y) * stride + x] != 0) {
                        x0 = std::min(x0, x);
                        x1 = std::max(x1, x + 1);
                        y0 = std::min(y0, y);
                        y1 = std::max(y1, y + 1);
                    }
            if (x0 < x1) {
                mask.dx = x0 - margin;
                mask.dy = y0 - margin;
                mask.width = x1 - x0;
                mask.height = y1 - y0;
                mask.coverage.resize(static_cast<size_t>(mask.width) * mask.height);
                for (int y = y0; y < y1; ++y)
                    std::copy(data + static_cast<size_t>(y) * stride + x0, data + static_cast<size_t>(y) * stride + x1,
                              mask.coverage.begin() + static_cast<ptrdiff_t>(y - y0) * mask.width);
            }
        }
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        return mask;
    }

    // The last mask found of each kind (the map's nodes stay put).
    uint64_t recentKey[4] = {~0ull, ~0ull, ~0ull, ~0ull};
    const Mask* recent[4] = {};

    // The mask's pixels, its anchor at (x, y), all inside an image of
    // width x height.
    static bool fits(const Mask& mask, int x, int y, int width, int height)
    {
        if (mask.width == 0)
            return true;
        const long long left = static_cast<long long>(x) + mask.dx, top = static_cast<long long>(y) + mask.dy;
        return left >= 0 && top >= 0 && left + mask.width <= width && top + mask.height <= height;
    }

    // Paints the colour through the mask, its anchor at (x, y), into the
    // image's pixels (the mask fits).
    static void blend(cairo_surface_t* surface, const Mask& mask, int x, int y, COLORREF colour)
    {
        if (mask.width == 0)
            return;
        cairo_surface_flush(surface);
        unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        // The colour as cairo stores an opaque one in the image.
        const uint32_t word = 0xff000000u | (static_cast<uint32_t>(GetRValue(colour)) << 16) |
                              (static_cast<uint32_t>(GetGValue(colour)) << 8) | GetBValue(colour);
        const uint8_t* coverage = mask.coverage.data();
        for (int row = 0; row < mask.height; ++row) {
            auto* out =
                reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y + mask.dy + row) * stride) + x + mask.dx;
            for (int col = 0; col < mask.width; ++col, ++coverage) {
                const uint32_t a = *coverage;
                if (a == 255)
                    out[col] = word;
                else if (a != 0)
                    out[col] = blendPixel(word, a, out[col]);
            }
        }
        cairo_surface_mark_dirty(surface);
    }

    std::unordered_map<uint64_t, Mask> masks;
};

size_t CImageDC::GetShapeMaskCount() const
{
    return m_pMasks != nullptr ? m_pMasks->masks.size() : 0;
}

void CImageDC::releaseMasks()
{
    delete m_pMasks;
    m_pMasks = nullptr;
}

namespace {

// The key of a mask: the kind of shape, its size and what decides its
// coverage besides.
uint64_t maskKey(uint64_t kind, int antialias, int fillRule, int cap, int join, bool framed, int penWidth, int a,
                 int b)
{
    return kind | static_cast<uint64_t>(antialias & 7) << 2 | static_cast<uint64_t>(fillRule & 1) << 5 |
           static_cast<uint64_t>(cap & 3) << 6 | static_cast<uint64_t>(join & 3) << 8 |
           static_cast<uint64_t>(framed ? 1 : 0) << 10 | static_cast<uint64_t>(penWidth & 63) << 11 |
           static_cast<uint64_t>(a & 1023) << 17 | static_cast<uint64_t>(b & 1023) << 27;
}

}  // namespace

bool CImageDC::masksApply() const
{
    return m_bShapeMasks && m_pCairo != nullptr && !isInPath() && m_draw.rop2 == R2_COPYPEN && m_rcClip.left <= 0 &&
           m_rcClip.top <= 0 && m_rcClip.right >= m_iWidth && m_rcClip.bottom >= m_iHeight;
}

bool CImageDC::maskEllipse(const CRect& r)
{
    // The pen of the frame must be the one cairo strokes with.
    if (!masksApply() || m_applied.lopnStyle != m_pen.lopnStyle || m_applied.lopnWidth.x != m_pen.lopnWidth.x ||
        m_applied.lopnColor != m_pen.lopnColor)
        return false;
    const int style = static_cast<int>(m_pen.lopnStyle);
    const bool framed = style != PS_NULL;
    const bool filled = !m_brush.isHollow();
    const int width = r.Width(), height = r.Height();
    const int penWidth = m_pen.lopnWidth.x > 0 ? m_pen.lopnWidth.x : 1;
    if ((framed && style != PS_SOLID) || width > kMaxShape || height > kMaxShape || penWidth > kMaxPen)
        return false;
    if (m_pMasks == nullptr)
        m_pMasks = new MaskCache;
    MaskCache::Style look;
    look.antialias = cairo_get_antialias(m_pCairo);
    look.fillRule = cairo_get_fill_rule(m_pCairo);
    look.penWidth = penWidth;
    look.cap = cairo_get_line_cap(m_pCairo);
    look.join = cairo_get_line_join(m_pCairo);
    // The ellipse as Ellipse draws it, its box's top-left at the anchor.
    const MaskCache::Mask* fill = nullptr;
    const MaskCache::Mask* frame = nullptr;
    if (filled) {
        const uint64_t key = maskKey(kEllipseFill, look.antialias, look.fillRule, 0, 0, framed, 0, width, height);
        fill = m_pMasks->find(key, width, height, look, [&](cairo_t* cr, int at) {
            const double cx = (at + (at + width)) / 2.0, cy = (at + (at + height)) / 2.0;
            if (addEllipsePath(cr, cx, cy, width / 2.0 - (framed ? 1.0 : 0.0), height / 2.0 - (framed ? 1.0 : 0.0)))
                cairo_fill(cr);
        });
    }
    if (framed) {
        const uint64_t key =
            maskKey(kEllipseFrame, look.antialias, 0, look.cap, look.join, false, penWidth, width, height);
        frame = m_pMasks->find(key, width, height, look, [&](cairo_t* cr, int at) {
            const double cx = (at + (at + width)) / 2.0, cy = (at + (at + height)) / 2.0;
            if (addEllipsePath(cr, cx, cy, width / 2.0 - 0.5, height / 2.0 - 0.5))
                cairo_stroke(cr);
        });
    }
    if ((filled && (fill == nullptr || !MaskCache::fits(*fill, r.left, r.top, m_iWidth, m_iHeight))) ||
        (framed && (frame == nullptr || !MaskCache::fits(*frame, r.left, r.top, m_iWidth, m_iHeight))))
        return false;
    if (fill != nullptr)
        MaskCache::blend(m_pSurface, *fill, r.left, r.top, m_brush.getColor());
    if (frame != nullptr)
        MaskCache::blend(m_pSurface, *frame, r.left, r.top, m_pen.lopnColor);
    return true;
}

bool CImageDC::maskLine()
{
    // The collected line is stroked with the pen applied when it was drawn.
    if (!masksApply() || static_cast<int>(m_applied.lopnStyle) != PS_SOLID)
        return false;
    // Both ends at pixel centres, so that whole pixels move the line.
    const double fx0 = m_line.x0 - 0.5, fy0 = m_line.y0 - 0.5, fx1 = m_line.x1 - 0.5, fy1 = m_line.y1 - 0.5;
    if (!(std::fabs(fx0) < 1e6 && std::fabs(fy0) < 1e6) || fx0 != std::floor(fx0) || fy0 != std::floor(fy0) ||
        fx1 != std::floor(fx1) || fy1 != std::floor(fy1))
        return false;
    const int x0 = static_cast<int>(fx0), y0 = static_cast<int>(fy0);
    const double ddx = fx1 - fx0, ddy = fy1 - fy0;
    const int penWidth = m_applied.lopnWidth.x > 0 ? m_applied.lopnWidth.x : 1;
    if (std::fabs(ddx) > kMaxShape || std::fabs(ddy) > kMaxShape || penWidth > kMaxPen)
        return false;
    const int dx = static_cast<int>(ddx), dy = static_cast<int>(ddy);
    if (m_pMasks == nullptr)
        m_pMasks = new MaskCache;
    MaskCache::Style look;
    look.antialias = cairo_get_antialias(m_pCairo);
    look.penWidth = penWidth;
    look.cap = cairo_get_line_cap(m_pCairo);
    look.join = cairo_get_line_join(m_pCairo);
    const uint64_t key =
        maskKey(kLine, look.antialias, 0, look.cap, look.join, false, penWidth, dx + kMaxShape, dy + kMaxShape);
    // The first end sits at the anchor, the line running into the image.
    const int ax = std::max(0, -dx), ay = std::max(0, -dy);
    const MaskCache::Mask* mask = m_pMasks->find(key, std::abs(dx), std::abs(dy), look, [&](cairo_t* cr, int at) {
        cairo_move_to(cr, at + ax + 0.5, at + ay + 0.5);
        cairo_line_to(cr, at + ax + dx + 0.5, at + ay + dy + 0.5);
        cairo_stroke(cr);
    });
    // In the image the anchor lies as far from the first end.
    const int anchorX = x0 - ax, anchorY = y0 - ay;
    if (mask == nullptr || !MaskCache::fits(*mask, anchorX, anchorY, m_iWidth, m_iHeight))
        return false;
    // Stroking ends the path; the pen goes on from where it stood.
    double x = 0.0, y = 0.0;
    const bool has = cairo_has_current_point(m_pCairo);
    if (has)
        cairo_get_current_point(m_pCairo, &x, &y);
    cairo_new_path(m_pCairo);
    if (has)
        cairo_move_to(m_pCairo, x, y);
    MaskCache::blend(m_pSurface, *mask, anchorX, anchorY, m_applied.lopnColor);
    return true;
}
