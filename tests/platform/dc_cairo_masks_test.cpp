// Small ellipses and single lines painted from coverage masks give the very
// pixels cairo paints: every case draws the same calls on two images, one
// with shape masks and one without, and compares every pixel word.
#include "platform/dc_cairo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace {

constexpr COLORREF kColours[] = {RGB(255, 255, 255), RGB(0, 96, 170), RGB(194, 28, 68), RGB(1, 2, 3),
                                 RGB(128, 127, 129), RGB(255, 0, 0),   RGB(0, 0, 0)};

// Two images drawn alike; `masked` paints small shapes from masks.
struct Twins {
    Twins(int w, int h, COLORREF background, bool antialias)
        : masked(w, h, background), plain(w, h, background)
    {
        masked.setRecording(false);
        plain.setRecording(false);
        plain.SetShapeMasks(false);
        masked.SetAntialias(antialias);
        plain.SetAntialias(antialias);
    }
    void draw(const std::function<void(CImageDC&)>& calls)
    {
        calls(masked);
        calls(plain);
    }
    // The first pixel that differs, as text; empty when none does.
    std::string firstDifference()
    {
        int strideA = 0, strideB = 0;
        const unsigned char* a = masked.GetPixelRows(strideA);
        const unsigned char* b = plain.GetPixelRows(strideB);
        for (int y = 0; y < masked.GetHeight(); ++y) {
            const auto* ra = reinterpret_cast<const uint32_t*>(a + static_cast<size_t>(y) * strideA);
            const auto* rb = reinterpret_cast<const uint32_t*>(b + static_cast<size_t>(y) * strideB);
            for (int x = 0; x < masked.GetWidth(); ++x)
                if (ra[x] != rb[x]) {
                    char text[96];
                    std::snprintf(text, sizeof text, "(%d, %d): masked %08x, cairo %08x", x, y, ra[x], rb[x]);
                    return text;
                }
        }
        return {};
    }
    CImageDC masked;
    CImageDC plain;
};

// A pen and brush that outlive the calls that select them.
struct Tools {
    Tools(int penStyle, int penWidth, COLORREF penColour, bool filled, COLORREF brushColour)
        : pen(penStyle, penWidth, penColour), brush(brushColour)
    {
        if (!filled)
            brush = CBrush();
    }
    void select(CDC& dc)
    {
        dc.SelectObject(&pen);
        dc.SelectObject(&brush);
    }
    CPen pen;
    CBrush brush;
};

// A repeatable run of numbers for positions and sizes.
struct Numbers {
    uint32_t state;
    int next(int below)
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<int>((state >> 8) % static_cast<uint32_t>(below));
    }
};

}  // namespace

TEST(CImageDCMasks, EllipsesOfEverySizePenAndBrushMatchCairo)
{
    struct Look {
        int penStyle;
        int penWidth;
        bool filled;
    };
    const Look looks[] = {{PS_SOLID, 0, true}, {PS_SOLID, 1, false}, {PS_SOLID, 2, true},
                          {PS_SOLID, 3, true}, {PS_NULL, 1, true}};
    for (bool antialias : {true, false}) {
        for (const Look& look : looks) {
            // Every width and height up to 24 and a few larger boxes, each
            // laid over the last so that edges blend with earlier colours.
            Twins twins(420, 420, RGB(20, 40, 60), antialias);
            int shapes = 0;
            for (int w = 1; w <= 24; ++w) {
                for (int h : {w, w + 1, w / 2 + 1, 2 * w}) {
                    Tools tools(look.penStyle, look.penWidth, kColours[shapes % 7], look.filled,
                                kColours[(shapes + 3) % 7]);
                    const int x = 8 + (shapes * 37) % 380, y = 8 + (shapes * 53) % 350;
                    twins.draw([&](CImageDC& dc) {
                        tools.select(dc);
                        dc.Ellipse(x, y, x + w, y + h);
                    });
                    ++shapes;
                }
            }
            for (int side : {31, 40, 63, 64}) {
                Tools tools(look.penStyle, look.penWidth, kColours[side % 7], look.filled, kColours[(side + 1) % 7]);
                twins.draw([&](CImageDC& dc) {
                    tools.select(dc);
                    dc.Ellipse(300 - side / 3, 300, 300 + side, 300 + side - 5);
                });
            }
            EXPECT_EQ(twins.firstDifference(), "") << "antialias " << antialias << " pen " << look.penStyle << "/"
                                                   << look.penWidth << " filled " << look.filled;
            EXPECT_GT(twins.masked.GetShapeMaskCount(), 0u);
            EXPECT_EQ(twins.plain.GetShapeMaskCount(), 0u);
        }
    }
}

TEST(CImageDCMasks, SingleLinesOfEveryDirectionMatchCairo)
{
    for (bool antialias : {true, false}) {
        for (int width : {0, 1, 2, 3, 5}) {
            Twins twins(400, 400, RGB(0, 0, 0), antialias);
            int lines = 0;
            for (int dx = -14; dx <= 14; dx += 2) {
                for (int dy = -14; dy <= 14; dy += 3) {
                    const int x = 20 + (lines * 29) % 360, y = 20 + (lines * 41) % 360;
                    const COLORREF colour = kColours[lines % 7];
                    twins.draw([&](CImageDC& dc) {
                        dc.SetPen(colour, width);
                        dc.MoveTo(x, y);
                        dc.LineTo(x + dx, y + dy);
                    });
                    ++lines;
                }
            }
            // A point (a line of no length) and the longest line a mask takes.
            twins.draw([&](CImageDC& dc) {
                dc.SetPen(RGB(9, 200, 90), width);
                dc.MoveTo(200, 200);
                dc.LineTo(200, 200);
                dc.SetPen(RGB(200, 9, 90), width);
                dc.MoveTo(100, 300);
                dc.LineTo(164, 236);
            });
            EXPECT_EQ(twins.firstDifference(), "") << "antialias " << antialias << " width " << width;
            EXPECT_GT(twins.masked.GetShapeMaskCount(), 0u);
        }
    }
}

// The drawing of a dot pattern: many dots with their lines, colours changing
// between them, dots overlapping, at positions across a wide image (far from
// the origin too), and the shapes that go through cairo mixed in: dots at
// and over the image's edge, a clip, a mix mode, paths of several lines,
// arcs, a dashed pen and lines inside a path bracket.
TEST(CImageDCMasks, DotsWithTheirLinesAmongOtherDrawingMatchCairo)
{
    for (bool antialias : {true, false}) {
        Twins twins(3000, 90, RGB(0, 0, 0), antialias);
        Numbers numbers{7};
        for (int i = 0; i < 6000; ++i) {
            const int x = numbers.next(3010) - 5, y = numbers.next(100) - 5;
            const int r = 1 + numbers.next(i % 50 == 0 ? 30 : 4);
            const COLORREF colour = kColours[numbers.next(7)];
            const int extra = i % 97;
            twins.draw([&](CImageDC& dc) {
                Tools tools(PS_SOLID, 1, colour, true, colour);
                tools.select(dc);
                if (extra == 1)
                    dc.SetROP2(R2_XORPEN);
                if (extra == 2) {
                    dc.SaveDC();
                    dc.IntersectClipRect(x - 3, y - 3, x + 2, y + 4);
                }
                dc.Ellipse(x - r, y - r, x + r, y + r);
                dc.MoveTo(x - r, y);
                dc.LineTo(x + r, y);
                if (extra == 3)
                    dc.LineTo(x + r, y + r);  // two lines: one stroke through cairo
                if (extra == 4)
                    dc.ArcTo(x - 4, y - 4, x + 4, y + 4, x + 4, y, x, y + 4);
                if (extra == 5) {
                    CPen dashed(PS_DASH, 1, colour);
                    dc.SelectObject(&dashed);
                    dc.MoveTo(x, y - 6);
                    dc.LineTo(x + 9, y - 6);
                    dc.SelectStockObject(WHITE_PEN);
                }
                if (extra == 6) {
                    dc.BeginPath();
                    dc.MoveTo(x, y);
                    dc.LineTo(x + 5, y + 5);
                    dc.LineTo(x, y + 7);
                    dc.EndPath();
                    dc.FillPath();
                }
                if (extra == 1)
                    dc.SetROP2(R2_COPYPEN);
                if (extra == 2)
                    dc.RestoreDC(-1);
                dc.SelectStockObject(WHITE_PEN);
                dc.SelectStockObject(NULL_BRUSH);
            });
        }
        EXPECT_EQ(twins.firstDifference(), "") << "antialias " << antialias;
        EXPECT_GT(twins.masked.GetShapeMaskCount(), 0u);
    }
}
