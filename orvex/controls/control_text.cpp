/*
 * Places text in a rectangle for the custom controls and draws their thin lines. The text is first
 * measured and turned into one or more lines, by word breaking or by cutting with an ellipsis, and
 * these are then drawn downwards from a computed top. Word breaking takes precedence over the
 * ellipsis when both flags are given. The device context's state is restored after drawing.
 */
#include "orvex/controls/control_text.h"

#include "platform/dc.h"
#include "platform/font_render.h"
#include "platform/pen.h"

#include <algorithm>
#include <cwchar>
#include <vector>

namespace {

LOGFONTW sansFont(LONG height)
{
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfWeight = 400;
    lf.lfCharSet = 1;  // DEFAULT_CHARSET
    return lf;         // an empty face name takes the system's sans face
}

// A text that cannot be measured counts as zero wide, and so as fitting.
double advanceOf(HFONT font, const CString& text)
{
    platform::TextMetrics m;
    return platform::measureText(font, text, m) ? m.advance : 0.0;
}

// The longest start of the text that fits the width with "..." after it.
CString withEllipsis(HFONT font, const CString& text, double width)
{
    if (advanceOf(font, text) <= width)
        return text;
    int low = 0, high = text.GetLength();
    while (low < high) {
        // Rounded up so that the range shrinks: with low 3 and high 4, rounding down would give 3
        // again and the loop would never end if it fitted. If not even one character fits, low
        // stays 0 and only the dots are returned.
        const int mid = (low + high + 1) / 2;
        if (advanceOf(font, text.Left(mid) + L"...") <= width)
            low = mid;
        else
            high = mid - 1;
    }
    return text.Left(low) + L"...";
}

// Greedy breaking between words; a word wider than the width stands alone.
std::vector<CString> wrapWords(HFONT font, const CString& text, double width)
{
    std::vector<CString> lines;
    CString line;
    int start = 0;
    // Tokenize sets start to -1 once no word is left. Runs of spaces give no empty words, so they
    // shrink to one space in the joined line.
    for (CString word = text.Tokenize(L" ", start); start >= 0; word = text.Tokenize(L" ", start)) {
        const CString joined = line.IsEmpty() ? word : line + L" " + word;
        if (!line.IsEmpty() && advanceOf(font, joined) > width) {
            lines.push_back(line);
            line = word;
        } else {
            line = joined;
        }
    }
    if (!line.IsEmpty())
        lines.push_back(line);
    return lines;
}

} // namespace

LOGFONTW defaultGuiLogFont()
{
    // A negative height asks for the em size, while the positive one below asks for the cell
    // height.
    return sansFont(-11);
}

LOGFONTW variablePitchLogFont()
{
    return sansFont(13);
}

ControlFont::ControlFont(const LOGFONTW& logFont, bool bold)
{
    LOGFONTW lf = logFont;
    if (bold)
        lf.lfWeight = 700;
    m_hFont = CreateFontIndirectW(&lf);
}

ControlFont::~ControlFont()
{
    if (m_hFont != nullptr)
        DeleteObject(m_hFont);
}

void drawControlText(CDC& dc, const RECT& rect, const CString& text, HFONT font, COLORREF colour, UINT flags)
{
    platform::TextMetrics metrics;
    if (text.IsEmpty() || !platform::measureText(font, text, metrics))
        return;
    const double width = rect.right - rect.left;
    const int lineHeight = static_cast<int>(metrics.ascent + metrics.descent + 0.5);
    std::vector<CString> lines;
    if ((flags & CONTROL_TEXT_WORD_BREAK) != 0)
        lines = wrapWords(font, text, width);
    else
        lines.push_back((flags & CONTROL_TEXT_ELLIPSIS) != 0 ? withEllipsis(font, text, width) : text);
    const int level = dc.SaveDC();
    if ((flags & CONTROL_TEXT_NO_CLIP) == 0)
        dc.IntersectClipRect(rect.left, rect.top, rect.right, rect.bottom);
    dc.SelectObject(font);
    dc.SetTextColor(colour);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextAlign(TA_LEFT | TA_TOP);
    int y = (flags & CONTROL_TEXT_WORD_BREAK) != 0 ? rect.top : rect.top + (rect.bottom - rect.top - lineHeight) / 2;
    for (const CString& line : lines) {
        int x = rect.left;
        if ((flags & CONTROL_TEXT_CENTRE) != 0)
            x += static_cast<int>((width - advanceOf(font, line)) / 2.0);
        dc.TextOut(x, y, line);
        y += lineHeight;
    }
    dc.RestoreDC(level);
}

void drawControlLine(CDC& dc, int x1, int y1, int x2, int y2, COLORREF colour)
{
    CPen pen(PS_SOLID, 1, colour);
    CPen* old = dc.SelectObject(&pen);
    dc.MoveTo(x1, y1);
    dc.LineTo(x2, y2);
    // The local pen must leave the device context before it is destroyed at the end of this
    // function.
    dc.SelectObject(old);
}
