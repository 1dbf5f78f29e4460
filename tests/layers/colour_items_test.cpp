// The colour items and the arrow button: the swatch frame, the item
// heights, the button's triangle, its press and release messages and its
// state pictures.
#include "orvex/layers/colour_items.h"
#include "platform/dc_cairo.h"

#include <gtest/gtest.h>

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

} // namespace
