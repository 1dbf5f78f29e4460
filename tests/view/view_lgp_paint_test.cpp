// Pixels of light-guide-plate grids painted in the view: runs and dots in the
// layer colour or in the preview's white, dot styles, mark-time colours,
// hidden layers, selection marks, the shaded inset, line grids and the
// dialog's preview element.
#include <gtest/gtest.h>

#include "orvex/lgp/grid_dot.h"
#include "orvex/lgp/lgp_grid.h"
#include "orvex/settings/index_color.h"
#include "orvex/settings/lgp_settings.h"
#include "view_test_support.h"

namespace {

constexpr COLORREF kBlack = 0;
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kInsetGrey = RGB(144, 144, 144);

// A 100 x 100 mm grid placed at (200, 200) mm, whose one row (at y 50 of
// the grid) holds the given items. With the fitted view (pixel = 0.56 mm +
// (74, 30)) the grid's box is pixels (186, 142)-(242, 198) and its row is
// pixel row 170.
CKGridDot* makeGrid(std::initializer_list<CKGridDotLine*> items)
{
    auto* g = new CKGridDot;
    g->m_dGridWidth = g->m_dGridHeight = 100.0;
    g->m_dRowDistance = g->m_dColDistance = 10.0;
    EXPECT_TRUE(g->generateDots(0));
    CKGridDotRowList* rows = g->getRows();
    EXPECT_TRUE(rows != nullptr && !rows->empty());
    for (size_t i = 1; i < rows->size(); ++i)
        delete (*rows)[i];
    rows->resize(1);
    CKGridDotRow* row = rows->front();
    row->deleteLines();
    row->rowY = 50.0;
    for (CKGridDotLine* item : items)
        row->m_pLines.push_back(item);
    g->m_ptOrigin = CKPoint(0.0, 0.0);
    g->m_ptExtent = CKPoint(100.0, 100.0);
    g->setTransformer(CKTransformer(1, 0, 200, 0, 1, 200));
    return g;
}

CKGridDotLine* dot(double x, int time)
{
    return new CKGridDotLine(CKPoint(x, 50.0), time);
}

struct LgpRig : ViewRig {
    LgpRig()
    {
        red = doc.getColorPalette()->findOrAddColor(kRed);
        display().m_bDrawBitmap = 0;
        display().m_iDotStyle = 0;
        display().m_bEnableColorTable = 1;
        display().m_dZoomMarkPtSize = 1.0;
        display().m_bDisplayMarkTime = 0;
    }
    CKLGPDisplaySetting& display() { return *setting.getLgpDisplaySetting(); }
    void add(CKElement* e)
    {
        e->setColorIndex(red);
        doc.getRootCompound()->addChildElement(e);
        e->syncParent(doc.getRootCompound());
    }
    int red = 0;
};

TEST(ViewLgpScene, RunsInTheLayerColourOrThePreviewWhite)
{
    LgpRig rig;
    // A run across the grid: pixels (186, 170)-(242, 170).
    CKGridDot* g = makeGrid({new CKGridDotLine(0.0, 100.0, 50.0)});
    rig.add(g);
    rig.paintFitted();
    EXPECT_EQ(rig.pixel(190, 170), kRed);
    EXPECT_EQ(rig.pixel(238, 170), kRed);
    EXPECT_EQ(rig.pixel(214, 172), kBlack);
    EXPECT_EQ(rig.pixel(250, 170), kBlack);

    // The preview option shows the pattern white.
    rig.display().m_bDrawBitmap = 1;
    rig.paintFitted();
    EXPECT_EQ(rig.pixel(214, 170), kWhite);
    rig.display().m_bDrawBitmap = 0;

    // Selected: still in its layer colour (never yellow); the marks of the
    // box without the single element's extras.
    rig.doc.addToSelection(g);
    rig.paintFitted();
    EXPECT_EQ(rig.pixel(200, 170), kRed);
    EXPECT_EQ(rig.pixel(218, 166), kWhite);  // the X at the centre (214, 170)
    EXPECT_EQ(rig.pixel(205, 161), kBlack);  // no group icon
    EXPECT_EQ(rig.pixel(185, 141), kWhite);
    EXPECT_EQ(rig.pixel(241, 197), kWhite);
    EXPECT_EQ(rig.pixel(213, 141), kWhite);

    // A hidden layer does not hide the grid: it shows in layer 0's colour
    // and keeps its own layer.
    rig.doc.clearSelection();
    const int before = g->getColorIndex();
    rig.doc.getColorPalette()->getIndexColor(rig.red)->m_bDisplayIncluded = 0;
    rig.paintFitted();
    EXPECT_EQ(g->getColorIndex(), before);
    const COLORREF layer0 = rig.doc.getColorPalette()->getColor(0);
    if (layer0 != kBlack) {
        EXPECT_EQ(rig.pixel(200, 170), layer0);
    }
    EXPECT_NE(rig.pixel(200, 170), kRed);
}

TEST(ViewLgpScene, DotStylesAndMarkTimeColours)
{
    LgpRig rig;
    // A 50 mm run in the grid's left half: pixels 186 to 214, centre 200,
    // half length 14.
    CKGridDot* g = makeGrid({new CKGridDotLine(0.0, 50.0, 50.0)});
    rig.add(g);

    // Style 1: a disc of radius 14 about the centre.
    rig.display().m_iDotStyle = 1;
    rig.paintFitted();
    EXPECT_EQ(rig.pixel(200, 160), kRed);
    EXPECT_EQ(rig.pixel(200, 181), kRed);
    EXPECT_EQ(rig.pixel(200, 188), kBlack);

    // Style 2, a capsule 2 * rc wide: the custom diameter 10000 µm is 5.6
    // pixels, so rc = 2.8.
    rig.display().m_iDotStyle = 2;
    rig.display().m_dDotStyleCustom = 10000.0;
    rig.paintFitted();
    EXPECT_EQ(rig.pixel(200, 172), kRed);
    EXPECT_EQ(rig.pixel(190, 168), kRed);
    EXPECT_EQ(rig.pixel(200, 160), kBlack);
    // A custom diameter wider than the run falls back to the disc.
    rig.display().m_dDotStyleCustom = 60000.0;
    rig.paintFitted();
    EXPECT_EQ(rig.pixel(200, 160), kRed);

    // LGP mode 2: discs coloured by mark time, whatever the layer.
    delete g->getRows()->front()->m_pLines.front();
    g->getRows()->front()->m_pLines = {new CKGridDotLine(10.0, 20.0, 50.0), new CKGridDotLine(60.0, 70.0, 50.0)};
    g->getRows()->front()->m_pLines[0]->markTime = 250;
    g->getRows()->front()->m_pLines[1]->markTime = 3000;
    g->m_iLGPMode = 2;
    rig.paintFitted();
    // Centres at pixels (194.4, 170) and (222.4, 170), radius 2.8.
    EXPECT_EQ(rig.pixel(194, 170), RGB(0, 96, 170));
    EXPECT_EQ(rig.pixel(222, 170), RGB(194, 28, 68));
    EXPECT_EQ(rig.pixel(194, 175), kBlack);
    EXPECT_EQ(countColour(rig, 186, 142, 242, 198, kRed), 0);
    // The zoom option scales the discs; the marked time is written below.
    rig.display().m_dZoomMarkPtSize = 3.0;
    rig.display().m_bDisplayMarkTime = 1;
    rig.paintFitted();
    EXPECT_EQ(rig.pixel(194, 176), RGB(0, 96, 170));
    EXPECT_GT(countColour(rig, 179, 183, 215, 198, kWhite), 4);
    // Without the colour table the layer colour.
    rig.display().m_bEnableColorTable = 0;
    rig.paintFitted();
    EXPECT_EQ(rig.pixel(194, 170), kRed);

    // Dots (no length) in the capsule style: no division by their length;
    // a disc of the dot size, at least 1 px in radius (1 mm is 0.56 px).
    g->m_iLGPMode = 0;
    rig.display().m_iDotStyle = 2;
    for (CKGridDotLine* l : g->getRows()->front()->m_pLines)
        delete l;
    g->getRows()->front()->m_pLines = {dot(50.0, 100)};
    rig.paintFitted();
    const int lit = countColour(rig, 186, 142, 242, 198, kRed);
    EXPECT_GE(lit, 1);
    EXPECT_LE(lit, 9);
}

TEST(ViewLgpScene, InsetShadedBetweenFrameAndInsetOrAlone)
{
    LgpRig rig;
    CKGridDot* g = makeGrid({});
    // The inset (40, 40)-(60, 60) of the grid: pixels (208.4, 164.4)-(219.6, 175.6).
    auto* inset = new CKPath(CKPoint(40, 40));
    for (CKPoint p : {CKPoint(60, 40), CKPoint(60, 60), CKPoint(40, 60), CKPoint(40, 40)})
        inset->addSegment(new CKLineTo(p));
    g->setInsetEle(inset);
    rig.add(g);
    rig.paintFitted();
    EXPECT_EQ(rig.pixel(197, 153), kInsetGrey);  // between frame and inset
    EXPECT_EQ(rig.pixel(243, 199), kInsetGrey);  // the frame's far corner grows by 3 pixels
    EXPECT_EQ(rig.pixel(214, 170), kBlack);      // inside the inset
    EXPECT_EQ(rig.pixel(250, 170), kBlack);      // outside the grid

    g->m_bOutSet = 1;
    rig.paintFitted();
    EXPECT_EQ(rig.pixel(197, 153), kBlack);
    EXPECT_EQ(rig.pixel(214, 170), kInsetGrey);
}

TEST(ViewLgpScene, LineGridsAndThePreviewElement)
{
    LgpRig rig;
    // A line grid whose horizontal child holds the run; the child takes the
    // line grid's placement and is drawn in the line grid's layer.
    auto* lines = new CKLGPGrid(1);
    CKGridDot* child = makeGrid({new CKGridDotLine(0.0, 100.0, 50.0)});
    child->setColorIndex(0);
    lines->setHorGrid(child);
    lines->setTransformer(CKTransformer(1, 0, 200, 0, 1, 200));
    rig.add(lines);
    rig.paintFitted();
    EXPECT_EQ(rig.pixel(214, 170), kRed);

    // A grid a dialog previews is drawn over the document.
    std::unique_ptr<CKGridDot> preview(makeGrid({new CKGridDotLine(0.0, 100.0, 50.0)}));
    preview->setTransformer(CKTransformer(1, 0, 600, 0, 1, 200));  // row at pixels 410 to 466
    preview->setColorIndex(rig.red);
    rig.view->m_pPreviewLgp = preview.get();
    rig.paintFitted();
    EXPECT_EQ(rig.pixel(440, 170), kRed);
    rig.view->m_pPreviewLgp = nullptr;
    rig.paintFitted();
    EXPECT_EQ(rig.pixel(440, 170), kBlack);
}

TEST(ViewLgpScene, GeneratedLineGridShowsBothDirections)
{
    LgpRig rig;
    // 100 x 60 mm at the origin, lines every 10 mm both ways: pixels
    // (74, 30)-(130, 63.6), a line every 5.6 pixels.
    auto* lines = new CKLGPGrid(1);
    lines->m_dWidth = 100.0;
    lines->m_dHeight = 60.0;
    lines->m_dVerDistance = lines->m_dHorDistance = 10.0;
    ASSERT_TRUE(lines->generate(0));
    ASSERT_NE(lines->getVerGrid(), nullptr);
    ASSERT_NE(lines->getHorGrid(), nullptr);
    rig.add(lines);
    rig.paintFitted();
    // The vertical child's rows are turned upright: between two horizontal
    // lines (y 5 mm, pixel row 33) the eleven vertical lines cross; the
    // seven horizontal lines cross the column at x 5 mm (pixel 77); nothing
    // lies below or right of the plate.
    EXPECT_GE(countColour(rig, 72, 33, 132, 33, kRed), 10);
    EXPECT_GE(countColour(rig, 77, 28, 77, 66, kRed), 7);
    EXPECT_EQ(countColour(rig, 70, 68, 140, 120, kRed), 0);
    EXPECT_EQ(countColour(rig, 135, 20, 200, 120, kRed), 0);
}

TEST(ViewLgpScene, MeasuredDotMarkedWhileMeasuring)
{
    LgpRig rig;
    rig.display().m_bDrawBitmap = 1;  // the run in white, the marker red
    CKGridDot* g = makeGrid({new CKGridDotLine(0.0, 100.0, 50.0)});
    rig.add(g);
    rig.view->setMode(CKView::MODE_MEASURE);
    double best = -1.0;
    ASSERT_TRUE(rig.view->measureDotGrid(g, CKPoint(240.0, 252.0), best));
    rig.paintFitted();
    // The run's extent (pixels 186 to 242 on row 170) 5 pixels thick, a
    // ring of radius 9 filled black about its mark point (214, 170), its
    // box (205, 161)-(223, 179) drawn without the far sides.
    EXPECT_EQ(rig.pixel(190, 168), kRed);
    EXPECT_EQ(rig.pixel(190, 172), kRed);
    EXPECT_EQ(rig.pixel(190, 175), kBlack);
    EXPECT_EQ(rig.pixel(214, 170), kBlack);
    EXPECT_EQ(rig.pixel(214, 161), kRed);
    EXPECT_EQ(rig.pixel(214, 178), kRed);

    // Leaving the measuring mode forgets the dot.
    rig.view->setMode(CKView::MODE_SELECT);
    rig.view->setMode(CKView::MODE_MEASURE);
    rig.paintFitted();
    EXPECT_EQ(rig.pixel(190, 170), kWhite);
    EXPECT_EQ(rig.pixel(190, 172), kBlack);
    EXPECT_EQ(rig.pixel(214, 161), kBlack);
}

} // namespace
