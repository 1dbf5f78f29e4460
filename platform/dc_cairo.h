// CImageDC: a device context that paints into an image in memory (32-bit,
// opaque, filled with a background colour first), drawn with cairo, and can
// save it as a PNG file. It keeps the state and the call recording of CDC
// (recording can be turned off for large drawings) and adds the pixels.
//
// Lines and arcs are drawn with the current pen: a solid colour and a width
// in device units (0 draws one device unit wide, as a cosmetic pen does).
// Device coordinates name pixels; a line between two points runs through the
// centres of their pixels. Lines are collected into one path and stroked
// together (so that joins are drawn as joins) whenever the pen or the clip
// changes, before pixels are read or saved, and every few thousand lines.
// Dashed pen styles repeat their pattern along each stroke; paths are
// filled by the fill mode's rule; bitmaps are stretched by nearest pixel
// straight into the image's pixels.
//
// Small shapes drawn many times over (the dots of a pattern) are painted
// from coverage masks: an ellipse up to 64 pixels across, and a collected
// path of one straight line, are rendered by cairo once per size, pen width
// and edge mode into a mask of their own, and each drawing blends that mask
// into the pixels by the very arithmetic cairo's span filler uses. As cairo
// rasterises a shape moved by whole pixels to the same coverage, the pixels
// are the ones cairo would paint, at a fraction of the cost of building,
// flattening and scan-converting a path per shape. Shapes near the image's
// edge, under a clip, a mix mode other than R2_COPYPEN or a styled pen go
// through cairo.
#pragma once

#include "platform/cairo_dc.h"
#include "platform/dc.h"
#include "platform/types.h"

typedef struct _cairo_surface cairo_surface_t;

class CImageDC : public CCairoDC {
public:
    // Images larger than this in either direction are refused (IsValid false).
    static constexpr int MAX_SIDE = 32767;

    // An image of width x height pixels filled with the background colour
    // (0x00BBGGRR). A size of 0 or less, or beyond MAX_SIDE, gives a device
    // context that draws nothing and is not valid.
    CImageDC(int width, int height, COLORREF background = 0xFFFFFF);
    CImageDC(const CImageDC&) = delete;
    CImageDC& operator=(const CImageDC&) = delete;
    ~CImageDC() override;

    bool IsValid() const { return m_pCairo != nullptr; }
    int GetWidth() const { return m_iWidth; }
    int GetHeight() const { return m_iHeight; }

    // A solid pen for the lines and arcs drawn from now on (as selecting
    // one would); answers the previous colour.
    COLORREF SetPen(COLORREF color, int width = 0);
    COLORREF GetPenColor() const { return m_pen.lopnColor; }
    int GetPenWidth() const { return m_pen.lopnWidth.x; }
    // Smoothed edges (the default) or hard pixel edges.
    void SetAntialias(bool on);
    // Painting small shapes from their cached coverage masks (on by
    // default; off draws every shape through cairo, the same pixels).
    void SetShapeMasks(bool on) { m_bShapeMasks = on; }
    bool GetShapeMasks() const { return m_bShapeMasks; }
    // How many shape masks this image has rendered so far.
    size_t GetShapeMaskCount() const;

    CPoint MoveTo(int x, int y) override;
    using CDC::MoveTo;
    BOOL LineTo(int x, int y) override;
    using CDC::LineTo;
    BOOL ArcTo(int left, int top, int right, int bottom, int x3, int y3, int x4, int y4) override;
    using CDC::ArcTo;
    BOOL PolyBezierTo(const POINT* points, int count) override;
    int StretchDIBits(int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc, int wSrc, int hSrc,
                      const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) override;

    // The colour of a pixel (0x00BBGGRR); CLR_INVALID outside the image or
    // for an image that is not valid.
    COLORREF GetPixel(int x, int y);
    // The pixels, row after row `stride` bytes apart, each a native 32-bit
    // word 0x00RRGGBB (what is drawn so far included); null for an image
    // that is not valid. Valid until the next drawing call.
    const unsigned char* GetPixelRows(int& stride);
    // Writes the image as a PNG file (the name in UTF-8), whole or not at
    // all; false on failure with errno set (an earlier file stays).
    bool SaveAsPng(const char* utf8Path);

    static constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

    // Shapes, text and block copies (platform/dc_cairo_draw.cpp). R2_NOT and
    // R2_XORPEN mix whole pixels (edges are never smoothed), so drawing the
    // same shape twice restores the picture; text ignores the mix mode.
    // Lines collected so far are stroked in the mix they were drawn with.
    int SetROP2(int mode) override;
    BOOL Rectangle(int left, int top, int right, int bottom) override;
    using CDC::Rectangle;
    BOOL Ellipse(int left, int top, int right, int bottom) override;
    void FillSolidRect(const RECT& rect, COLORREF color) override;
    using CDC::FillSolidRect;
    void DrawDragRect(LPCRECT rect, SIZE size, LPCRECT last, SIZE lastSize, CBrush* brush = nullptr,
                      CBrush* lastBrush = nullptr) override;
    BOOL TextOut(int x, int y, const CString& text) override;
    // Copies from another image device context (SRCCOPY), or ORs its pixels
    // into this one (SRCPAINT); FALSE for another source or operation.
    BOOL BitBlt(int x, int y, int width, int height, CDC* source, int xSrc, int ySrc, DWORD rop) override;

protected:
    void onPenChanged() override;
    void onMixChanged() override;
    void flushLines() override { flush(); }
    void fillKeptPath(COLORREF color) override;
    void strokeKeptPath() override;

private:
    // Strokes the lines collected so far.
    void flush();
    // Makes sure the path has a current point (the device's position).
    void ensureCurrentPoint();
    void applyPen();
    // Counts a drawing call; strokes when many have been collected.
    void collected();
    // Fills or strokes the current path in the colour by the mix mode and
    // clears the path.
    void paintPath(bool fill, COLORREF color);
    // The current path's pixels mixed by R2_NOT or R2_XORPEN.
    void paintMixed(bool fill, COLORREF color);
    // Inverts the frame of the rectangle, `size` pixels thick, in the clip.
    void invertFrame(const RECT& rect, SIZE size, bool halftone);
    // The pixel rectangle of the image inside the clip.
    CRect visibleRect() const;
    // Adds the closed ellipse about (cx, cy) with radii rx, ry to the
    // path of cr (cleared first); false, path empty, without a radius.
    static bool addEllipsePath(cairo_t* cr, double cx, double cy, double rx, double ry);

    // Shape masks (platform/dc_cairo_masks.cpp). Each answers false, having
    // drawn nothing, when the shape must go through cairo.
    // The ellipse in r (normalised, not empty), filled and framed.
    bool maskEllipse(const CRect& r);
    // The one collected line, stroked; the path is cleared as flush does.
    bool maskLine();
    // Shapes may be drawn from masks at all: masks on, outside a path
    // bracket, the copy mix, no clip narrower than the image.
    bool masksApply() const;
    void releaseMasks();

    cairo_surface_t* m_pSurface = nullptr;
    int m_iWidth = 0;
    int m_iHeight = 0;
    // The pen the collected lines are drawn with (applied last).
    LOGPEN m_applied{PS_SOLID, {0, 0}, 0};
    // The collected path when it is one straight line from a move: its
    // ends in cairo's coordinates (pixel centres are at + 0.5).
    struct CollectedLine {
        bool valid = false;
        double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
    };
    CollectedLine m_line;
    bool m_bShapeMasks = true;
    struct MaskCache;
    MaskCache* m_pMasks = nullptr;
};
