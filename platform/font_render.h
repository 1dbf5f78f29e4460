// Text drawing on top of the logical fonts (platform/font.h): the outline of
// a whole line of text laid out glyph after glyph, in pixels, for the device
// contexts that paint text, and its metrics.
#pragma once

#include "platform/cstring.h"
#include "platform/font.h"

namespace platform {

// A line of text in a font: the advance along the baseline and the cell
// above (ascent) and below (descent) the baseline, in pixels.
struct TextMetrics {
    double advance = 0.0;
    double ascent = 0.0;
    double descent = 0.0;
};

// Receives the outline in the text's own frame: x along the baseline from
// the text's start, y downward from the baseline, in pixels. Quadratic
// pieces arrive as cubic ones.
class TextOutlineSink {
public:
    virtual ~TextOutlineSink() = default;
    virtual void moveTo(double x, double y) = 0;
    virtual void lineTo(double x, double y) = 0;
    virtual void cubicTo(double x1, double y1, double x2, double y2, double x3, double y3) = 0;
    virtual void closeFigure() = 0;
};

// False (nothing measured) without a font.
bool measureText(HFONT font, const CString& text, TextMetrics& metrics);
// Walks the outlines of the text's glyphs; false without a font.
bool walkTextOutline(HFONT font, const CString& text, TextOutlineSink& sink, TextMetrics& metrics);
// The escapement the font was created with, in tenths of a degree
// (counter-clockwise on the screen); 0 without a font.
int getFontEscapement(HFONT font);

}  // namespace platform
