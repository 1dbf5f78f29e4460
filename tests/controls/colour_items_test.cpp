// The colour items and the arrow button: the swatch frame, the item
// heights, the button's triangle, its press and release messages and its
// state pictures.
#include "orvex/controls/colour_items.h"
#include "orvex/controls/control_text.h"
#include "platform/dc_cairo.h"
#include "platform/dc_draw.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(ColourItems, SwatchFrameAndItemHeights)
{
    CImageDC dc(40, 20, RGB(0, 0, 255));
    dc.SetAntialias(false);
    drawLayerSwatch(dc, {0, 0, 40, 20}, RGB(255, 0, 0), true);
    EXPECT_EQ(dc.GetPixel(0, 0), RGB(255, 0, 0));   // outside the frame
    EXPECT_EQ(dc.GetPixel(1, 10), RGB(0, 0, 0));    // the frame, two pixels
    EXPECT_EQ(dc.GetPixel(2, 10), RGB(0, 0, 0));
    EXPECT_EQ(dc.GetPixel(3, 10), RGB(255, 0, 0));
    EXPECT_EQ(dc.GetPixel(20, 18), RGB(0, 0, 0));
    EXPECT_EQ(dc.GetPixel(20, 19), RGB(255, 0, 0));
    CImageDC plain(40, 20, RGB(0, 0, 255));
    plain.SetAntialias(false);
    drawLayerSwatch(plain, {0, 0, 40, 20}, RGB(0, 255, 0), false);
    EXPECT_EQ(plain.GetPixel(1, 10), RGB(0, 255, 0));
    EXPECT_EQ(colourItemHeight(true, 13), 26);
    EXPECT_EQ(colourItemHeight(false, 13), 20);
}

TEST(DirectionButton, DraggingOffTheShapeReleasesAtOnce)
{
    std::vector<std::pair<int, int>> sent;
    CKDirectionButton up(CKDirectionButton::UP, 50, 50, [&](int a, int b) { sent.push_back({a, b}); });
    EXPECT_TRUE(up.contains(25, 30));
    EXPECT_FALSE(up.contains(2, 2));   // a corner of the box, outside the triangle
    EXPECT_FALSE(up.contains(60, 30));
    up.mouseMove(25, 30);
    EXPECT_TRUE(up.isHovered());
    EXPECT_EQ(up.stateToDraw(true), CKDirectionButton::HOVERED);
    up.buttonDown(25, 30);
    EXPECT_EQ(up.stateToDraw(true), CKDirectionButton::PRESSED);
    EXPECT_EQ(up.stateToDraw(false), CKDirectionButton::DISABLED);
    up.mouseMove(2, 2);
    EXPECT_FALSE(up.hasCapture());
    up.buttonUp(2, 2);
    EXPECT_EQ(sent, (std::vector<std::pair<int, int>>{{1, 0}, {0, 0}}));
    // A press and release on the shape.
    CKDirectionButton right(CKDirectionButton::RIGHT, 50, 50, [&](int a, int b) { sent.push_back({a, b}); });
    sent.clear();
    right.buttonDown(10, 25);
    right.buttonUp(10, 25);
    EXPECT_EQ(sent, (std::vector<std::pair<int, int>>{{1, 3}, {0, 0}}));
    EXPECT_TRUE(right.hasCapture());  // still over the shape
}

TEST(DirectionButton, StatePictureFillsTheTriangleOnBlack)
{
    CKDirectionButton down(CKDirectionButton::DOWN, 50, 50, [](int, int) {});
    CImageDC dc(50, 50, RGB(0, 0, 255));
    dc.SetAntialias(false);
    down.drawState(dc, CKDirectionButton::NORMAL, RGB(250, 207, 194));
    EXPECT_EQ(dc.GetPixel(25, 15), RGB(250, 207, 194));
    EXPECT_EQ(dc.GetPixel(3, 45), RGB(0, 0, 0));
}

TEST(ColourItems, ComboAndListItemIsFilledAndFramedWhenSelected)
{
    CImageDC dc(60, 20, RGB(0, 0, 255));
    dc.SetAntialias(false);
    drawColourItem(dc, {0, 0, 60, 20}, RGB(0, 200, 0), false);
    EXPECT_EQ(dc.GetPixel(0, 0), RGB(0, 200, 0));
    EXPECT_EQ(dc.GetPixel(59, 19), RGB(0, 200, 0));
    drawColourItem(dc, {0, 0, 60, 20}, RGB(0, 200, 0), true);
    // The focus frame is dotted along the edges; inside stays the colour.
    EXPECT_EQ(dc.GetPixel(30, 10), RGB(0, 200, 0));
    EXPECT_EQ(dc.GetPixel(1, 10), RGB(0, 200, 0));
    int top = 0, left = 0;
    for (int x = 0; x < 60; ++x)
        top += dc.GetPixel(x, 0) == RGB(0, 0, 0) ? 1 : 0;
    for (int y = 0; y < 20; ++y)
        left += dc.GetPixel(0, y) == RGB(0, 0, 0) ? 1 : 0;
    EXPECT_GT(top, 10);
    EXPECT_LT(top, 60) << "dotted, not solid";
    EXPECT_GT(left, 3);
}

// The edge bands of the up arrow (50 x 50): the shape holds the points with
// 2x + y >= 50 and 2x - y <= 50. A band of offset d holds the points of the
// shape whose point moved back by (d, d) lies outside it.
TEST(DirectionButton, EdgeBandsFollowTheTriangle)
{
    const COLORREF face = RGB(250, 207, 194);
    const COLORREF white = RGB(255, 255, 255), light = RGB(227, 227, 227);
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW), dark = RGB(105, 105, 105);
    struct Case {
        int border;
        CKDirectionButton::State state;
        int x, y;
        COLORREF expected;
        const char* what;
    };
    const Case cases[] = {
        // Raised, two-pixel edge.
        {2, CKDirectionButton::NORMAL, 5, 40, light, "left side, one-pixel band (4,39 outside)"},
        {2, CKDirectionButton::NORMAL, 6, 40, light, "left side, one-pixel band (5,39 outside)"},
        {2, CKDirectionButton::NORMAL, 7, 40, white, "left side, two-pixel band (5,38 outside)"},
        {2, CKDirectionButton::NORMAL, 8, 40, face, "inside"},
        {2, CKDirectionButton::NORMAL, 25, 49, dark, "bottom, one-pixel band"},
        {2, CKDirectionButton::NORMAL, 25, 48, shadow, "bottom, two-pixel band"},
        {2, CKDirectionButton::NORMAL, 45, 40, dark, "right side, one-pixel band (46,41 outside)"},
        {2, CKDirectionButton::NORMAL, 44, 40, face, "right side inside (46,42 inside)"},
        {2, CKDirectionButton::NORMAL, 2, 2, RGB(0, 0, 0), "outside the shape"},
        // Sunken, two-pixel edge.
        {2, CKDirectionButton::PRESSED, 5, 40, shadow, ""},
        {2, CKDirectionButton::PRESSED, 7, 40, dark, ""},
        {2, CKDirectionButton::PRESSED, 25, 49, white, ""},
        {2, CKDirectionButton::PRESSED, 25, 48, light, ""},
        // One-pixel edge: raised highlight and dark shadow, sunken dark
        // shadow and highlight; no second band.
        {1, CKDirectionButton::HOVERED, 5, 40, white, ""},
        {1, CKDirectionButton::HOVERED, 7, 40, face, ""},
        {1, CKDirectionButton::HOVERED, 25, 49, dark, ""},
        {1, CKDirectionButton::HOVERED, 25, 48, face, ""},
        {1, CKDirectionButton::PRESSED, 5, 40, dark, ""},
        {1, CKDirectionButton::PRESSED, 25, 49, white, ""},
        {1, CKDirectionButton::PRESSED, 25, 48, face, ""},
    };
    for (const Case& c : cases) {
        CKDirectionButton up(CKDirectionButton::UP, 50, 50, [](int, int) {});
        up.m_iBorderStyle = c.border;
        CImageDC dc(50, 50, RGB(0, 0, 255));
        dc.SetAntialias(false);
        up.drawState(dc, c.state, face);
        EXPECT_EQ(dc.GetPixel(c.x, c.y), c.expected)
            << "border " << c.border << " state " << c.state << " at " << c.x << "," << c.y << ": " << c.what;
    }
}

// Counts the pixels of a colour in the picture and their mean position.
struct Ink {
    int count = 0;
    double x = 0.0, y = 0.0;
};

Ink inkOf(CImageDC& dc, COLORREF colour)
{
    Ink ink;
    for (int y = 0; y < dc.GetHeight(); ++y)
        for (int x = 0; x < dc.GetWidth(); ++x)
            if (dc.GetPixel(x, y) == colour) {
                ++ink.count;
                ink.x += x;
                ink.y += y;
            }
    if (ink.count > 0) {
        ink.x /= ink.count;
        ink.y /= ink.count;
    }
    return ink;
}

TEST(DirectionButton, CaptionOnTheShapeMovesWhenPressedAndIsEmbossedWhenDisabled)
{
    const ControlFont font(defaultGuiLogFont());
    ASSERT_NE(font.get(), nullptr);
    CKDirectionButton up(CKDirectionButton::UP, 60, 60, [](int, int) {});
    up.m_iBorderStyle = 2;
    const COLORREF face = RGB(250, 207, 194);
    auto draw = [&](CKDirectionButton::State state, CImageDC& dc) {
        dc.SetAntialias(false);
        up.drawState(dc, state, face, L"X", font.get());
    };
    CImageDC normal(60, 60, RGB(0, 0, 255)), pressed(60, 60, RGB(0, 0, 255)), disabled(60, 60, RGB(0, 0, 255));
    draw(CKDirectionButton::NORMAL, normal);
    draw(CKDirectionButton::PRESSED, pressed);
    draw(CKDirectionButton::DISABLED, disabled);
    // The caption is centred on the triangle's centre (30, 40).
    const Ink text = inkOf(normal, RGB(0, 0, 0));
    CImageDC bare(60, 60, RGB(0, 0, 255));
    bare.SetAntialias(false);
    up.drawState(bare, CKDirectionButton::NORMAL, face);
    const int captionPixels = text.count - inkOf(bare, RGB(0, 0, 0)).count;
    EXPECT_GT(captionPixels, 5);
    EXPECT_EQ(bare.GetPixel(30, 40), face);
    int left = 60, right = 0, top = 60, bottom = 0;
    for (int y = 10; y < 55; ++y)
        for (int x = 10; x < 50; ++x)
            if (normal.GetPixel(x, y) == RGB(0, 0, 0) && bare.GetPixel(x, y) != RGB(0, 0, 0)) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    EXPECT_NEAR((left + right) / 2.0, 30.0, 2.0);
    EXPECT_NEAR((top + bottom) / 2.0, 40.0, 3.0);
    // Pressed: the same caption two pixels right and down.
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x)
            if (normal.GetPixel(x, y) == RGB(0, 0, 0) && bare.GetPixel(x, y) != RGB(0, 0, 0)) {
                EXPECT_EQ(pressed.GetPixel(x + 2, y + 2), RGB(0, 0, 0)) << x << "," << y;
            }
    // Disabled: no button-text ink, the shadow caption over a highlight one.
    EXPECT_GT(inkOf(disabled, GetSysColor(COLOR_BTNSHADOW)).count, 5);
    EXPECT_EQ(inkOf(disabled, RGB(0, 0, 0)).count, inkOf(bare, RGB(0, 0, 0)).count);
}

} // namespace
