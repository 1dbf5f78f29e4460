// Memory device contexts and the 1-bit device bitmaps they draw into, the
// stock pens and brushes, and the queries of bitmap objects (GetObjectW,
// GetBitmapBits).
//
// A CMemoryDC draws into the device bitmap selected into it (CBitmap::
// CreateBitmap with one plane of one bit) with cairo on a 1-bit surface,
// antialiasing off:
// - vertices are device integers; a pixel belongs to a filled path when its
//   centre (x + 0.5, y + 0.5) lies inside the path by the fill mode's rule
//   (ALTERNATE even-odd, WINDING non-zero); figures are closed for filling;
// - lines are one pixel wide and run through the centres of the pixels of
//   their end points; the last pixel of a line is not drawn;
// - Bezier curves (PolyBezierTo) are flattened by cairo;
// - a colour is white (bit 1) when R + G + B >= 383, else black (bit 0);
//   pens, brushes and the pixels of pictures drawn with StretchDIBits alike.
// Lines are collected and stroked together; what is drawn reaches the
// bitmap's rows after every fill, block transfer and pen or clip change, at
// Flush, and when the bitmap is deselected.
#pragma once

#include "platform/cairo_dc.h"
#include "platform/dc.h"
#include "platform/dib.h"
#include "platform/types.h"

typedef struct _cairo_surface cairo_surface_t;

// Stock objects: their numbers (WHITE_BRUSH .. NULL_PEN) are in
// platform/dc_draw.h.

// The stock pen or brush of that number (shared, never deleted); null for
// a number that is not a pen, resp. a brush.
CPen* GetStockPen(int which);
CBrush* GetStockBrush(int which);

// Raster operations of PatBlt.
inline constexpr DWORD BLACKNESS = 0x00000042;
inline constexpr DWORD WHITENESS = 0x00FF0062;
inline constexpr DWORD PATCOPY = 0x00F00021;

// The description of a bitmap object (a BITMAP record, see CBitmap::
// GetBitmap) copied into `out`, at most `size` bytes: answers the bytes
// written; 0 for null arguments or an object that is not a valid bitmap.
// With a null `out` answers the size of the record.
int GetObjectW(HGDIOBJ object, int size, void* out);
// Copies up to `size` bytes of the rows of a 1-bit device bitmap into
// `bits`: rows top first, each of an even number of bytes, pixel 0 in the
// most significant bit. Answers the bytes copied, 0 for another kind of
// bitmap or null arguments.
LONG GetBitmapBits(HBITMAP bitmap, LONG size, void* bits);

class CMemoryDC : public CCairoDC {
public:
    // A context with a 1 x 1 black bitmap of its own selected; its calls
    // are not recorded unless setRecording(true).
    CMemoryDC();
    CMemoryDC(const CMemoryDC&) = delete;
    CMemoryDC& operator=(const CMemoryDC&) = delete;
    ~CMemoryDC() override;

    // Makes the context compatible with another (which may be null, the
    // screen): every memory context here draws 1-bit device bitmaps.
    BOOL CreateCompatibleDC(CDC* other);

    // Selects a bitmap; answers the one selected before (the context's own
    // at first). What was drawn reaches the previous bitmap first. Null,
    // a bitmap that is not a 1-bit device bitmap, or one that cannot be
    // drawn on selects nothing and answers null. The clip becomes the
    // bitmap's bounds. The context does not own the bitmaps selected.
    CBitmap* SelectObject(CBitmap* bitmap);
    using CDC::SelectObject;
    CBitmap* GetCurrentBitmap() const { return m_pBitmap; }

    // Fills the rectangle with black (BLACKNESS), white (WHITENESS) or the
    // brush (PATCOPY; a hollow brush fills nothing); FALSE for another
    // operation.
    BOOL PatBlt(int x, int y, int width, int height, DWORD rop);
    // The rectangle (right and bottom exclusive) set to the colour's bit.
    void FillSolidRect(const RECT& rect, COLORREF color) override;
    using CDC::FillSolidRect;
    // Strokes the lines collected so far and brings the bitmap's rows up
    // to date.
    void Flush();

    CPoint MoveTo(int x, int y) override;
    using CDC::MoveTo;
    BOOL LineTo(int x, int y) override;
    using CDC::LineTo;
    BOOL PolyBezierTo(const POINT* points, int count) override;
    BOOL ArcTo(int left, int top, int right, int bottom, int x3, int y3, int x4, int y4) override;
    using CDC::ArcTo;
    int StretchDIBits(int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc, int wSrc, int hSrc,
                      const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) override;

protected:
    void onPenChanged() override;
    void flushLines() override { Flush(); }
    void fillKeptPath(COLORREF color) override;
    // The path was collected on the vertices; lines run through the pixel
    // centres.
    void strokeKeptPath() override;

private:
    // Attaches a surface to the bitmap's rows; false when it cannot.
    bool attach(CBitmap* bitmap);
    // Writes back what was drawn and drops the surface.
    void detach();
    // Strokes the collected lines.
    void strokePending();
    // Copies rows y0 .. y1 - 1 of the surface into the bitmap.
    void syncRows(int y0, int y1);
    // Syncs the rows that the extents (device units) touch.
    void syncExtents(double x0, double y0, double x1, double y1);
    // The offset of drawing coordinates: 0 inside a path bracket (fills
    // sample pixel centres), 0.5 outside (lines run through pixel centres).
    double offset() const;
    void ensureCurrentPoint();
    // Sets the cairo source to the bit a colour maps to.
    void setSourceColor(COLORREF color);

    CBitmap m_ownBitmap;
    CBitmap* m_pBitmap = nullptr;
    cairo_surface_t* m_pSurface = nullptr;
    // The pen of the lines collected so far.
    LOGPEN m_stroke{PS_SOLID, {0, 0}, 0};
};
