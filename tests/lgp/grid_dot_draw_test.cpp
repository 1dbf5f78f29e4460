// Drawing of dot grids: pixels of items by style and mode, hidden layers,
// the preview picture ORed onto the view and its cache, the shaded inset,
// and the statistics of the "Info of LGP" box.
#include <gtest/gtest.h>

#include "orvex/document/palettes.h"
#include "orvex/lgp/grid_dot.h"
#include "orvex/lgp/lgp_grid.h"
#include "orvex/lgp/lgp_stats.h"
#include "orvex/settings/index_color.h"
#include "orvex/settings/lgp_settings.h"
#include "platform/dc_cairo.h"
#include "shapecore/model/path.h"
#include "support/lgp_test_grids.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace {

using lgptest::RowRuns;

std::unique_ptr<CKGridDot> displayedGrid(const std::vector<RowRuns>& rows, const CKLGPDisplaySetting* options)
{
    std::unique_ptr<CKGridDot> g(lgptest::makeGrid(rows));
    g->setDisplaySetting(options);
    return g;
}

// 10 px/mm, the grid's top-left at (20, 20).
struct Canvas {
    explicit Canvas(COLORREF background = RGB(0, 0, 0)) : dc(240, 140, background)
    {
        dc.SetAntialias(false);
        dc.setRecording(false);
        view.set(10.0, 0.0, 20.0, 0.0, 10.0, 20.0);
    }
    COLORREF at(int x, int y) { return dc.GetPixel(x, y); }
    CImageDC dc;
    CKTransformer view;
    CKRect clip{0.0, 0.0, 240.0, 140.0};
};

constexpr COLORREF kWhite = RGB(255, 255, 255);

} // namespace

TEST(GridDotDraw, MarkTimeColoursByStepsOf200)
{
    struct Case {
        int time;
        COLORREF colour;
    };
    const Case cases[] = {{0, RGB(0, 0, 255)},       {199, RGB(0, 0, 255)},     {250, RGB(0, 96, 170)},
                          {1000, RGB(75, 126, 11)},  {3000, RGB(194, 28, 68)},  {99999, RGB(194, 28, 68)},
                          {-5, RGB(0, 0, 255)}};
    for (const Case& c : cases)
        EXPECT_EQ(CKGridDot::markTimeColour(c.time), c.colour) << c.time;
}

TEST(GridDotDraw, ItemStylesInPixels)
{
    // A run 2 mm long (20 px, h = 10) centred on (70, 60), and a dot.
    struct Case {
        int style;
        double custom;   // µm
        bool dot;
        int mode;
        bool litOffAxis;  // (cx, cy + 6) lit: a disc, not a thin capsule or line
        bool litCentre;
    };
    const Case cases[] = {
        {0, 100.0, false, 0, false, true},   // the line alone
        {1, 100.0, false, 0, true, true},    // a disc of radius 10
        {2, 200.0, false, 0, false, true},   // a capsule 2 px wide
        {2, 5000.0, false, 0, true, true},   // custom wider than the run: a disc
        {2, 200.0, false, 1, false, true},   // LGP mode 1: the line alone
        {2, 100.0, true, 0, false, true},    // a dot never takes the capsule:
        {1, 100.0, true, 0, false, true},    // a disc of the dot size (radius 5)
    };
    for (const Case& c : cases) {
        CKLGPDisplaySetting options;
        options.m_bDrawBitmap = 0;
        options.m_iDotStyle = c.style;
        options.m_dDotStyleCustom = c.custom;
        auto g = displayedGrid({{4.0, {c.dot ? std::pair{5.0, 5.0} : std::pair{4.0, 6.0}}}}, &options);
        g->m_iLGPMode = c.mode;
        Canvas canvas;
        g->draw(&canvas.dc, nullptr, &canvas.view, &canvas.clip, false);
        EXPECT_EQ(canvas.at(70, 66) == kWhite, c.litOffAxis) << c.style << " " << c.custom << " " << c.dot;
        EXPECT_EQ(canvas.at(70, 60) == kWhite, c.litCentre) << c.style << " " << c.custom << " " << c.dot;
        if (c.dot) {
            // A disc of radius 5 about (70, 60): lit 3 px below.
            EXPECT_EQ(canvas.at(70, 63) == kWhite, c.style == 1 || c.style == 2) << c.style;
        }
        EXPECT_NE(canvas.at(70, 72), kWhite);
    }
}

TEST(GridDotDraw, MarkTimeDotsInTheirColours)
{
    CKLGPDisplaySetting options;
    options.m_bDrawBitmap = 0;
    options.m_bEnableColorTable = 1;
    auto g = displayedGrid({{4.0, {{5.0, 5.0}}}}, &options);
    g->m_iLGPMode = 2;
    (*g->getRows())[0]->m_pLines[0]->markTime = 250;
    Canvas canvas;
    g->draw(&canvas.dc, nullptr, &canvas.view, &canvas.clip, false);
    EXPECT_EQ(canvas.at(70, 62), RGB(0, 96, 170));
    options.m_bEnableColorTable = 0;
    Canvas plain;
    g->draw(&plain.dc, nullptr, &plain.view, &plain.clip, false);
    EXPECT_EQ(plain.at(70, 62), kWhite);
}

TEST(GridDotDraw, HiddenLayerDrawsInLayerZeroAndKeepsTheGrid)
{
    CKLGPDisplaySetting options;
    options.m_bDrawBitmap = 0;
    options.m_iDotStyle = 0;
    CKColorPalette palette;
    palette.setColor(0, RGB(0, 255, 0));
    const int red = palette.findOrAddColor(RGB(255, 0, 0));
    auto g = displayedGrid({{4.0, {{2.0, 8.0}}}}, &options);
    g->setColorIndex(red);
    for (bool hidden : {false, true}) {
        palette.getIndexColor(red)->m_bDisplayIncluded = hidden ? 0 : 1;
        Canvas canvas;
        g->draw(&canvas.dc, &palette, &canvas.view, &canvas.clip, false);
        EXPECT_EQ(canvas.at(50, 60), hidden ? RGB(0, 255, 0) : RGB(255, 0, 0));
        EXPECT_EQ(g->getColorIndex(), red);
    }
}

TEST(GridDotDraw, PreviewPictureIsOredAndCachedByZoom)
{
    CKLGPDisplaySetting options;
    options.m_bDrawBitmap = 1;
    options.m_iDotStyle = 0;
    auto g = displayedGrid({{4.0, {{2.0, 8.0}}}}, &options);
    Canvas canvas(RGB(128, 0, 0));
    g->draw(&canvas.dc, nullptr, &canvas.view, &canvas.clip, false);
    // The run in white over the red background, which shows elsewhere.
    EXPECT_EQ(canvas.at(50, 60), kWhite);
    EXPECT_EQ(canvas.at(50, 70), RGB(128, 0, 0));
    ASSERT_NE(g->getPreviewDC(), nullptr);
    const CKRect first = g->getPreviewRect();
    // The part covers the zoomed box and the 5 mm margin.
    EXPECT_EQ(first.left, 0.0);
    EXPECT_EQ(first.top, 0.0);
    EXPECT_EQ(first.right, 250.0);
    EXPECT_EQ(first.bottom, 150.0);
    // The same zoom reuses the picture; another zoom renders it again.
    const CImageDC* cached = g->getPreviewDC();
    g->draw(&canvas.dc, nullptr, &canvas.view, &canvas.clip, false);
    EXPECT_EQ(g->getPreviewDC(), cached);
    CKTransformer half(5.0, 0.0, 20.0, 0.0, 5.0, 20.0);
    Canvas other;
    g->draw(&other.dc, nullptr, &half, &other.clip, false);
    EXPECT_EQ(g->getPreviewTransformer()->getZoomFactor(), 5.0);
    EXPECT_EQ(g->getPreviewRect().right, 125.0);
    EXPECT_EQ(other.at(35, 40), kWhite);
    // A copy takes the cache over.
    CKGridDot copy;
    g->copyInto(&copy);
    EXPECT_NE(copy.getPreviewDC(), nullptr);
    EXPECT_EQ(g->getPreviewDC(), nullptr);
}

// The cached picture paints its small dots and lines from shape masks; it
// holds the very pixels of the items drawn one by one through cairo at the
// picture's placement: dots in their mark-time colours overlapping at a low
// zoom, discs and capsules of runs at higher ones.
TEST(GridDotDraw, PreviewPictureIsTheItemsDrawnThroughCairo)
{
    struct Case {
        int mode;
        int style;
        double zoom;
    };
    const Case cases[] = {{2, 1, 1.0}, {2, 1, 3.0}, {2, 1, 7.3}, {0, 1, 2.5}, {0, 2, 6.0}, {0, 0, 4.0}};
    for (const Case& c : cases) {
        CKLGPDisplaySetting options;
        options.m_bDrawBitmap = 1;
        options.m_iDotStyle = c.style;
        options.m_dDotStyleCustom = 300.0;
        std::unique_ptr<CKGridDot> g;
        if (c.mode == 2) {
            g = std::make_unique<CKGridDot>();
            g->setDisplaySetting(&options);
            g->m_iColNum = g->m_iRowNum = 2;
            g->m_dGapX = g->m_dGapY = 1.0;
            g->m_dGridWidth = g->m_dGridHeight = 14.0;
            g->m_dRowDistance = g->m_dColDistance = 0.7;
            g->m_iDotDirection = 1;
            g->m_iLGPMode = 2;
            ASSERT_TRUE(g->generateDots(0));
            int i = 0;
            for (CKGridDotRow* row : *g->getRows())
                for (CKGridDotLine* item : row->m_pLines)
                    item->markTime = (i++ * 137) % 3400;
        } else {
            std::vector<RowRuns> rows;
            for (int r = 0; r < 9; ++r)
                rows.push_back({0.5 + r * 1.1, {{0.3 + r * 0.1, 1.9 + r * 0.1}, {3.0, 3.0}, {5.0, 9.5}, {11.0, 11.8}}});
            g = displayedGrid(rows, &options);
            g->m_iLGPMode = c.mode;
        }
        const CKTransformer view(c.zoom, 0.0, 20.0, 0.0, c.zoom, 20.0);
        const CKRect clip(0.0, 0.0, 4000.0, 4000.0);
        CKTransformer rendered(view);
        g->updatePreviewBitmap(&rendered, &clip);
        CImageDC* picture = g->getPreviewDC();
        ASSERT_NE(picture, nullptr);
        // Lines alone are collected into one stroke, which cairo draws.
        if (c.style != 0) {
            EXPECT_GT(picture->GetShapeMaskCount(), 0u) << c.mode << " " << c.style << " " << c.zoom;
        }

        // The same items through cairo alone, placed as in the picture.
        const CKRect part = g->getPreviewRect();
        CImageDC plain(picture->GetWidth(), picture->GetHeight(), RGB(0, 0, 0));
        plain.setRecording(false);
        plain.SetShapeMasks(false);
        options.m_bDrawBitmap = 0;
        CKTransformer placed(c.zoom, 0.0, -part.left, 0.0, c.zoom, -part.top);
        g->draw(&plain, nullptr, &placed, nullptr, false);

        int strideA = 0, strideB = 0;
        const unsigned char* a = picture->GetPixelRows(strideA);
        const unsigned char* b = plain.GetPixelRows(strideB);
        int differing = 0, lit = 0;
        for (int y = 0; y < plain.GetHeight(); ++y) {
            const auto* ra = reinterpret_cast<const uint32_t*>(a + static_cast<size_t>(y) * strideA);
            const auto* rb = reinterpret_cast<const uint32_t*>(b + static_cast<size_t>(y) * strideB);
            for (int x = 0; x < plain.GetWidth(); ++x) {
                differing += ra[x] != rb[x] ? 1 : 0;
                lit += (rb[x] & 0xFFFFFFu) != 0 ? 1 : 0;
            }
        }
        EXPECT_EQ(differing, 0) << c.mode << " " << c.style << " " << c.zoom;
        EXPECT_GT(lit, 100) << c.mode << " " << c.style << " " << c.zoom;
    }
}

TEST(GridDotDraw, InsetShadedInsideOrOutside)
{
    CKLGPDisplaySetting options;
    options.m_bDrawBitmap = 0;
    for (int outset : {0, 1}) {
        auto g = displayedGrid({}, &options);
        g->setInsetEle(new CKPath(CKRect(5.0, 2.0, 15.0, 8.0)));
        g->m_bOutSet = outset;
        Canvas canvas;
        g->draw(&canvas.dc, nullptr, &canvas.view, &canvas.clip, false);
        const COLORREF grey = RGB(144, 144, 144);
        // (40, 40) lies between the frame and the inset, (120, 70) inside.
        EXPECT_EQ(canvas.at(40, 40) == grey, outset == 0) << outset;
        EXPECT_EQ(canvas.at(120, 70) == grey, outset == 1) << outset;
    }
}

TEST(GridDotDraw, LineGridDrawsBothChildrenInItsLayer)
{
    CKLGPDisplaySetting options;
    options.m_bDrawBitmap = 0;
    options.m_iDotStyle = 0;
    CKLGPGrid line(1);
    line.m_dWidth = line.m_dHeight = 10.0;
    line.m_dVerDistance = line.m_dHorDistance = 2.0;
    ASSERT_TRUE(line.generate(0));
    ASSERT_NE(line.getHorGrid(), nullptr);
    ASSERT_NE(line.getVerGrid(), nullptr);
    line.getHorGrid()->setDisplaySetting(&options);
    line.getVerGrid()->setDisplaySetting(&options);
    CKColorPalette palette;
    const int blue = palette.findOrAddColor(RGB(0, 0, 255));
    line.setColorIndex(blue);
    Canvas canvas;
    CKRect box = line.getBBox();
    canvas.view.set(10.0, 0.0, 20.0 - 10.0 * box.left, 0.0, 10.0, 20.0 - 10.0 * box.top);
    line.draw(&canvas.dc, &palette, &canvas.view, &canvas.clip);
    int blues = 0;
    for (int y = 0; y < 140; ++y)
        for (int x = 0; x < 240; ++x)
            blues += canvas.at(x, y) == RGB(0, 0, 255) ? 1 : 0;
    EXPECT_GT(blues, 100);
}

TEST(LgpStats, RowsDotsAndGaps)
{
    CKLGPDisplaySetting options;
    struct Case {
        std::vector<RowRuns> rows;
        bool vertical;
        CKLgpStats expected;
    };
    const Case cases[] = {
        // Gaps 2 and 4; lengths 1 .. 3; a single-dot row adds no gap.
        {{{1.0, {{1, 2}, {4, 7}, {11, 13}}}, {3.0, {{5, 5}}}},
         false,
         {2, 3, 20, 10, 4, 0.0005, 3.0005, 2.0005, 4.0005}},
        // Touching dots: no positive gap.
        {{{1.0, {{1, 2}, {2, 3}}}}, false, {1, 2, 20, 10, 2, 1.0005, 1.0005, 0.0005, 0.0005}},
        // A vertical grid reports its rows as columns.
        {{{1.0, {{1, 2}, {4, 5}, {8, 9}}}, {3.0, {{1, 2}}}},
         true,
         {3, 2, 20, 10, 4, 1.0005, 1.0005, 2.0005, 3.0005}},
    };
    for (const Case& c : cases) {
        auto g = displayedGrid(c.rows, &options);
        g->m_bGridVert = c.vertical ? 1 : 0;
        g->invalidateBBox();
        const CKLgpStats s = computeLgpStats(*g);
        EXPECT_EQ(s.rows, c.expected.rows);
        EXPECT_EQ(s.cols, c.expected.cols);
        EXPECT_EQ(s.count, c.expected.count);
        EXPECT_DOUBLE_EQ(s.minLength, c.expected.minLength);
        EXPECT_DOUBLE_EQ(s.maxLength, c.expected.maxLength);
        EXPECT_DOUBLE_EQ(s.minGap, c.expected.minGap);
        EXPECT_DOUBLE_EQ(s.maxGap, c.expected.maxGap);
        if (!c.vertical) {
            EXPECT_EQ(s.width, 20);
            EXPECT_EQ(s.height, 10);
        }
    }
}
