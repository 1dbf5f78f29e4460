// Device contexts: CDC, the surface the system's code draws on in integer
// device coordinates (x to the right, y downward).
//
// This class keeps the drawing state (current position, arc direction, clip
// box) and records every drawing call into a list, which is all that tests and
// headless work need. A renderer that paints pixels derives from it and
// overrides the virtual drawing calls; an override calls the base so that the
// state stays right (and the call is recorded while recording is on).
//
// Arc direction: as on the window system's screen, with y downward.
// AD_COUNTERCLOCKWISE runs counter-clockwise as seen on the device, that is
// with a decreasing angle atan2(y - cy, x - cx) in device numbers;
// AD_CLOCKWISE with an increasing one.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/brush.h"
#include "platform/cstring.h"
#include "platform/dib.h"
#include "platform/font.h"
#include "platform/int_geometry.h"
#include "platform/pen.h"
#include "platform/types.h"

using LPRECT = RECT*;
using LPCRECT = const RECT*;

// Arc directions.
inline constexpr int AD_COUNTERCLOCKWISE = 1;
inline constexpr int AD_CLOCKWISE = 2;

// Kinds of clip region answered by the clip calls.
inline constexpr int RGN_ERROR = 0;
inline constexpr int NULLREGION = 1;
inline constexpr int SIMPLEREGION = 2;
inline constexpr int COMPLEXREGION = 3;

// Polygon fill modes: ALTERNATE fills by the even-odd rule, WINDING by the
// non-zero winding rule.
inline constexpr int ALTERNATE = 1;
inline constexpr int WINDING = 2;

// Stretch modes. Every mode samples the nearest source pixel here.
inline constexpr int BLACKONWHITE = 1;
inline constexpr int WHITEONBLACK = 2;
inline constexpr int COLORONCOLOR = 3;
inline constexpr int HALFTONE = 4;

// Raster operation of the block transfers (only plain copies are drawn).
inline constexpr DWORD SRCCOPY = 0x00CC0020;
// Source ORed into the destination (CImageDC draws it).
inline constexpr DWORD SRCPAINT = 0x00EE0086;

// Mix modes of the pen and brush (SetROP2), text alignment, background
// modes, stock objects and system colours: platform/dc_draw.h.
#include "platform/dc_draw.h"

class CDC {
public:
    enum CallKind {
        CALL_MOVETO,
        CALL_LINETO,
        CALL_ARCTO,
        CALL_SETARCDIRECTION,
        CALL_INTERSECTCLIPRECT,
        CALL_SELECTPEN,
        CALL_SELECTBRUSH,
        CALL_SETPOLYFILLMODE,
        CALL_SETSTRETCHBLTMODE,
        CALL_BEGINPATH,
        CALL_CLOSEFIGURE,
        CALL_ENDPATH,
        CALL_FILLPATH,
        CALL_STROKEPATH,
        CALL_SAVEDC,
        CALL_RESTOREDC,
        CALL_STRETCHDIBITS,
        CALL_POLYBEZIERTO,
    };

    // One recorded call.
    //   MoveTo, LineTo:     points = {target}
    //   ArcTo:              points = {box top-left, box bottom-right, first radial point, second radial point}
    //   SetArcDirection:    value = the new direction
    //   IntersectClipRect:  points = {top-left, bottom-right}
    //   SelectObject (pen): points = {(style, width)}, value = colour
    //   SelectObject (brush): value = colour, -1 for the hollow brush
    //   SetPolyFillMode, SetStretchBltMode: value = the new mode
    //   SaveDC: value = the new level; RestoreDC: value = the level asked for
    //   StretchDIBits:      points = {dest origin, dest extent, source origin,
    //                       source extent}, value = the source depth
    //   PolyBezierTo:       points = the control and end points, in order
    //   path calls:         no points
    struct DrawCall {
        CallKind kind;
        std::vector<CPoint> points;
        int value = 0;
    };

    // A surface without bounds of its own: the clip box is everything that
    // device coordinates can reach, until a clip narrows it.
    CDC();
    // A surface of the given bounds (an image of that size, for instance).
    explicit CDC(const RECT& bounds);
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;
    virtual ~CDC() = default;

    // Sets the current position; answers the previous one.
    virtual CPoint MoveTo(int x, int y);
    CPoint MoveTo(POINT p) { return MoveTo(p.x, p.y); }
    // A straight line from the current position to (x, y), which becomes the
    // current position.
    virtual BOOL LineTo(int x, int y);
    BOOL LineTo(POINT p) { return LineTo(p.x, p.y); }
    // An arc of the ellipse inscribed in the box (left, top, right, bottom),
    // from where the ray from its centre through (x3, y3) meets it to where
    // the ray through (x4, y4) does, in the current arc direction; a line
    // joins the current position to the arc's start, and the arc's end
    // becomes the current position. Equal rays draw the whole ellipse.
    virtual BOOL ArcTo(int left, int top, int right, int bottom, int x3, int y3, int x4, int y4);
    BOOL ArcTo(LPCRECT box, POINT start, POINT end);
    // Cubic Bezier curves from the current position: each three points are
    // the two control points and the end of one curve, whose end starts
    // the next; the last end becomes the current position. FALSE (nothing
    // drawn) when count is not a positive multiple of 3.
    virtual BOOL PolyBezierTo(const POINT* points, int count);
    // Answers the previous direction; 0 (nothing changed) for another value.
    virtual int SetArcDirection(int direction);
    int GetArcDirection() const { return m_iArcDirection; }
    CPoint GetCurrentPosition() const { return m_ptCurrent; }

    // The smallest rectangle around what may be drawn (right and bottom
    // exclusive) and the kind of region: SIMPLEREGION, or NULLREGION when
    // nothing may be drawn (the rectangle is then all zero).
    virtual int GetClipBox(LPRECT rect) const;
    // Narrows the clip to its overlap with the rectangle; answers the kind
    // of the new region.
    virtual int IntersectClipRect(int left, int top, int right, int bottom);
    int IntersectClipRect(LPCRECT rect);

    // The font for text and glyph outlines (platform/font.h); answers the
    // one selected before. The device context does not own it.
    HFONT SelectObject(HFONT font)
    {
        HFONT previous = m_hFont;
        m_hFont = font;
        return previous;
    }
    HFONT GetCurrentFont() const { return m_hFont; }
    // A bare null selects no font (pens and brushes are never deselected).
    HFONT SelectObject(std::nullptr_t) { return SelectObject(static_cast<HFONT>(nullptr)); }

    // Pens and brushes: the device context copies what it needs and keeps
    // the pointer only to answer it back (the caller owns the objects). The
    // default pen is solid black of width 0, the default brush white. A pen
    // that was never created is not selected (null answer).
    CPen* SelectObject(CPen* pen);
    CBrush* SelectObject(CBrush* brush);
    // The pen and brush in force.
    const LOGPEN& GetCurrentLogPen() const { return m_pen; }
    CPen* GetCurrentPen() const { return m_pSelectedPen; }
    const CBrush& GetCurrentBrushValue() const { return m_brush; }

    // ALTERNATE or WINDING; answers the previous mode (0 for another value).
    int SetPolyFillMode(int mode);
    int GetPolyFillMode() const { return m_iPolyFillMode; }
    // BLACKONWHITE .. HALFTONE; answers the previous mode (0 for another value).
    int SetStretchBltMode(int mode);
    int GetStretchBltMode() const { return m_iStretchMode; }

    // Paths: between BeginPath and EndPath the lines and arcs drawn are
    // collected into the path instead of being drawn; FillPath fills it with
    // the brush by the fill mode (closing every figure), StrokePath draws it
    // with the pen; both discard it. FALSE when there is no closed bracket
    // or path.
    virtual BOOL BeginPath();
    virtual BOOL CloseFigure();
    virtual BOOL EndPath();
    virtual BOOL FillPath();
    virtual BOOL StrokePath();
    bool isInPath() const { return m_bInPath; }

    // Saves pen, brush, modes, arc direction, position and clip on a stack;
    // answers the new level (1, 2, ...). RestoreDC(level) goes back to that
    // level (a negative value counts back from the top: -1 is the last
    // save); FALSE, nothing changed, for a level that does not exist.
    virtual int SaveDC();
    virtual BOOL RestoreDC(int level);

    // Draws the source rectangle of a device-independent bitmap stretched
    // over the destination rectangle. Source coordinates count from the
    // picture's top-left pixel whatever the order its rows are stored in;
    // a negative extent (source or destination) runs the other way, so a
    // source of (w, 0, -w, h) mirrors left to right. Each destination pixel
    // takes the source pixel under its centre (nearest pixel). Palette
    // pictures of 1, 2, 4 and 8 bits and direct colour of 16, 24 and 32 bits
    // are drawn; only SRCCOPY and DIB_RGB_COLORS. Answers the number of
    // source rows, 0 (last error ERROR_INVALID_PARAMETER) for a header it
    // cannot take, a zero extent or another operation.
    virtual int StretchDIBits(int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc, int wSrc, int hSrc,
                              const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop);

    // ---- Shapes, text and mix modes (platform/dc_draw.cpp) ----
    // The mix of the pen and brush with the pixels: R2_COPYPEN (the
    // default), R2_NOT (inverts what is drawn over), R2_XORPEN (pixel XOR
    // colour); answers the previous mode, 0 (nothing changed) for another.
    virtual int SetROP2(int mode);
    int GetROP2() const { return m_draw.rop2; }
    // TA_* flags; answers the previous ones.
    UINT SetTextAlign(UINT flags);
    UINT GetTextAlign() const { return m_draw.textAlign; }
    // TRANSPARENT or OPAQUE; answers the previous mode (0 for another value).
    int SetBkMode(int mode);
    int GetBkMode() const { return m_draw.bkMode; }
    COLORREF SetBkColor(COLORREF color);
    COLORREF GetBkColor() const { return m_draw.bkColor; }
    COLORREF SetTextColor(COLORREF color);
    COLORREF GetTextColor() const { return m_draw.textColor; }
    // Selects a stock brush or pen (WHITE_BRUSH .. NULL_PEN); FALSE for
    // another index. The stock objects live for the process.
    BOOL SelectStockObject(int index);

    // The rectangle's pixels left..right-1 by top..bottom-1 filled with the
    // brush and framed with the pen (its outermost pixels).
    virtual BOOL Rectangle(int left, int top, int right, int bottom);
    BOOL Rectangle(LPCRECT rect) { return rect != nullptr && Rectangle(rect->left, rect->top, rect->right, rect->bottom); }
    // The ellipse inscribed in the rectangle, filled and framed likewise.
    virtual BOOL Ellipse(int left, int top, int right, int bottom);
    // Lines through the points; the current position is neither used nor
    // changed.
    BOOL Polyline(const POINT* points, int count);
    // The rectangle filled with the colour, whatever the mix mode and brush.
    virtual void FillSolidRect(const RECT& rect, COLORREF color);
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF color) { FillSolidRect(RECT{x, y, x + cx, y + cy}, color); }
    // The rectangle (right and bottom exclusive) filled with the brush's
    // colour, whatever the mix mode; a hollow or null brush fills nothing.
    // FALSE for a null rectangle.
    BOOL FillRect(LPCRECT rect, CBrush* brush);
    // The drag-rectangle feedback: the frame of `last` (when given) is
    // inverted back, then the frame of `rect`, `size` pixels thick, is
    // inverted, so that drawing the same rectangle twice restores the
    // pixels. `brush` is ignored (the frame is inverted, not patterned).
    virtual void DrawDragRect(LPCRECT rect, SIZE size, LPCRECT last, SIZE lastSize, CBrush* brush = nullptr,
                              CBrush* lastBrush = nullptr);
    // The text in the selected font, placed by the text alignment at
    // (x, y) and turned by the font's escapement; with OPAQUE its cell is
    // filled with the background colour first. Base: nothing drawn.
    virtual BOOL TextOut(int x, int y, const CString& text);
    // The extent of the text in the selected font (0, 0 without one).
    CSize GetTextExtent(const CString& text) const;
    // Copies the source rectangle of another device context (SRCCOPY only);
    // FALSE when the source cannot be read. Base: nothing copied.
    virtual BOOL BitBlt(int x, int y, int width, int height, CDC* source, int xSrc, int ySrc, DWORD rop);

    // The recorded calls, oldest first.
    const std::vector<DrawCall>& getCalls() const { return m_calls; }
    void clearCalls() { m_calls.clear(); }
    // Recording is on for a new device context; a renderer painting large
    // drawings may turn it off.
    void setRecording(bool on) { m_bRecording = on; }
    bool isRecording() const { return m_bRecording; }

protected:
    void record(CallKind kind, std::vector<CPoint> points, int value = 0);
    // Called after the pen in force has changed (selection, SetPen of a
    // renderer, RestoreDC); renderers apply it.
    virtual void onPenChanged() {}

    // Mix mode and text state.
    struct DrawState {
        int rop2 = R2_COPYPEN;
        UINT textAlign = TA_LEFT | TA_TOP;
        int bkMode = OPAQUE;
        COLORREF bkColor = 0xFFFFFF;
        COLORREF textColor = 0;
    };
    // Called after the mix mode changed (SetROP2, RestoreDC).
    virtual void onMixChanged() {}

    // The saved state of SaveDC.
    struct SavedState {
        LOGPEN pen;
        CBrush brush;
        CPen* selectedPen;
        CBrush* selectedBrush;
        int polyFillMode;
        int stretchMode;
        int arcDirection;
        CPoint current;
        CRect clip;
        DrawState draw;
        HFONT font;
    };

    DrawState m_draw;
    LOGPEN m_pen{PS_SOLID, {0, 0}, 0};
    CBrush m_brush{0xFFFFFF};
    CPen* m_pSelectedPen = nullptr;
    CBrush* m_pSelectedBrush = nullptr;
    int m_iPolyFillMode = ALTERNATE;
    int m_iStretchMode = BLACKONWHITE;
    bool m_bInPath = false;
    bool m_bHasPath = false;
    std::vector<SavedState> m_saved;

    CPoint m_ptCurrent;
    int m_iArcDirection = AD_COUNTERCLOCKWISE;
    CRect m_rcClip;
    bool m_bRecording = true;
    HFONT m_hFont = nullptr;

private:
    std::vector<DrawCall> m_calls;
};
