// Texts of the custom controls: word-wrapped lines, the ellipsis of a line
// too long for its rectangle, and the device context left as it was.
#include "orvex/controls/control_text.h"
#include "platform/dc_cairo.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The rows of the picture holding a pixel of the colour, as runs.
int inkRuns(CImageDC& dc, COLORREF colour, int& lastX)
{
    int runs = 0;
    bool inRun = false;
    lastX = -1;
    for (int y = 0; y < dc.GetHeight(); ++y) {
        bool any = false;
        for (int x = 0; x < dc.GetWidth(); ++x)
            if (dc.GetPixel(x, y) == colour) {
                any = true;
                lastX = std::max(lastX, x);
            }
        if (any && !inRun)
            ++runs;
        inRun = any;
    }
    return runs;
}

TEST(ControlText, WrapsEllipsisAndLeavesTheDeviceContextAsItWas)
{
    const ControlFont font(defaultGuiLogFont());
    ASSERT_NE(font.get(), nullptr);
    const COLORREF ink = RGB(0, 0, 200);
    {
        CImageDC dc(60, 60, RGB(255, 255, 255));
        dc.SetAntialias(false);
        drawControlText(dc, RECT{0, 0, 60, 60}, L"HHH HHH", font.get(), ink,
                        CONTROL_TEXT_WORD_BREAK | CONTROL_TEXT_CENTRE);
        int lastX = 0;
        EXPECT_EQ(inkRuns(dc, ink, lastX), 1);  // fits one line
    }
    {
        CImageDC dc(30, 60, RGB(255, 255, 255));
        dc.SetAntialias(false);
        drawControlText(dc, RECT{0, 0, 30, 60}, L"HHH HHH", font.get(), ink,
                        CONTROL_TEXT_WORD_BREAK | CONTROL_TEXT_CENTRE);
        int lastX = 0;
        EXPECT_EQ(inkRuns(dc, ink, lastX), 2);  // one word a line
    }
    // A single line too wide ends in "..." inside the rectangle: its last
    // ink is a dot, well left of the rectangle's edge when unclipped.
    CImageDC dc(200, 20, RGB(255, 255, 255));
    dc.SetAntialias(false);
    dc.SetTextColor(RGB(1, 2, 3));
    dc.SetBkMode(OPAQUE);
    const HFONT before = dc.GetCurrentFont();
    drawControlText(dc, RECT{0, 0, 60, 20}, L"HHHHHHHHHHHHHHHHHHHH", font.get(), ink,
                    CONTROL_TEXT_ELLIPSIS | CONTROL_TEXT_NO_CLIP);
    int lastX = 0;
    EXPECT_EQ(inkRuns(dc, ink, lastX), 1);
    EXPECT_LT(lastX, 60);
    EXPECT_GT(lastX, 30);
    EXPECT_EQ(dc.GetTextColor(), RGB(1, 2, 3));
    EXPECT_EQ(dc.GetBkMode(), OPAQUE);
    EXPECT_EQ(dc.GetCurrentFont(), before);
    RECT clip{};
    dc.GetClipBox(&clip);
    EXPECT_EQ(clip.right, 200);
    // No font, no text: nothing drawn.
    CImageDC none(40, 20, RGB(255, 255, 255));
    drawControlText(none, RECT{0, 0, 40, 20}, L"x", nullptr, ink, CONTROL_TEXT_LEFT);
    drawControlText(none, RECT{0, 0, 40, 20}, CString(), font.get(), ink, CONTROL_TEXT_LEFT);
    EXPECT_EQ(inkRuns(none, ink, lastX), 0);
}

} // namespace
