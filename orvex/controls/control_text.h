// Text of the custom controls (the list control's cells, the drop-down of
// the history edit box, the arrow button's caption): the fonts they draw in
// and a text placed in a rectangle, single line and vertically centred or
// word-wrapped, left-aligned or centred, clipped to the rectangle unless
// asked not to be, with an ellipsis where a single line does not fit; and
// the one-pixel lines their check marks and size grips are made of.
#pragma once

#include "platform/cstring.h"
#include "platform/font.h"
#include "platform/types.h"

class CDC;

// The default GUI font: the system's sans face, 8 points at 96 dots an inch
// (an em of 11 pixels).
LOGFONTW defaultGuiLogFont();
// The variable-pitch stock font: the system's sans face with a cell of 13
// pixels.
LOGFONTW variablePitchLogFont();

// A font made from a description and released with the object; the bold
// form takes weight 700. Null when no face can be loaded.
class ControlFont {
public:
    explicit ControlFont(const LOGFONTW& logFont, bool bold = false);
    ~ControlFont();
    ControlFont(const ControlFont&) = delete;
    ControlFont& operator=(const ControlFont&) = delete;
    HFONT get() const { return m_hFont; }

private:
    HFONT m_hFont = nullptr;
};

enum ControlTextFlags : UINT {
    CONTROL_TEXT_LEFT = 0,
    CONTROL_TEXT_CENTRE = 1,
    // Not clipped to the rectangle.
    CONTROL_TEXT_NO_CLIP = 2,
    // A single line too wide for the rectangle ends in "...".
    CONTROL_TEXT_ELLIPSIS = 4,
    // Lines broken between words, from the rectangle's top; otherwise one
    // line centred vertically.
    CONTROL_TEXT_WORD_BREAK = 8,
};

// Draws the text transparently in the colour and font; the device
// context's font, colours, modes and clip are as before afterwards. Nothing
// is drawn for an empty text or without a font.
void drawControlText(CDC& dc, const RECT& rect, const CString& text, HFONT font, COLORREF colour, UINT flags);

// A one-pixel solid line in the colour from (x1, y1) to (x2, y2).
void drawControlLine(CDC& dc, int x1, int y1, int x2, int y2, COLORREF colour);
