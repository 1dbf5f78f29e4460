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

class CDC {
public:
    enum CallKind {
        CALL_MOVETO,
        CALL_LINETO,
        CALL_ARCTO,
        CALL_SETARCDIRECTION,
        CALL_INTERSECTCLIPRECT,
        CALL_SELECTPEN,
    };

    // One recorded call.
    //   MoveTo, LineTo:     points = {target}
    //   ArcTo:              points = {box top-left, box bottom-right, first radial point, second radial point}
    //   SetArcDirection:    value = the new direction
    //   IntersectClipRect:  points = {top-left, bottom-right}
    //   SelectObject(pen):  value = the pen's colour, points = {(style, width)};
    //                       nothing is recorded for a null pen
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
    // A bare null deselects the font (as it did before pens existed).
    HFONT SelectObject(std::nullptr_t) { return SelectObject(static_cast<HFONT>(nullptr)); }
    HFONT GetCurrentFont() const { return m_hFont; }
    // The pen of the lines and arcs drawn from now on; answers the one
    // selected before (null at first). The device context does not own it;
    // a null pen is refused (answers null, nothing changes).
    virtual CPen* SelectObject(CPen* pen);
    CPen* GetCurrentPen() const { return m_pPen; }

    // The recorded calls, oldest first.
    const std::vector<DrawCall>& getCalls() const { return m_calls; }
    void clearCalls() { m_calls.clear(); }
    // Recording is on for a new device context; a renderer painting large
    // drawings may turn it off.
    void setRecording(bool on) { m_bRecording = on; }
    bool isRecording() const { return m_bRecording; }

protected:
    void record(CallKind kind, std::vector<CPoint> points, int value = 0);

    CPoint m_ptCurrent;
    int m_iArcDirection = AD_COUNTERCLOCKWISE;
    CRect m_rcClip;
    bool m_bRecording = true;
    HFONT m_hFont = nullptr;
    CPen* m_pPen = nullptr;

private:
    std::vector<DrawCall> m_calls;
};
