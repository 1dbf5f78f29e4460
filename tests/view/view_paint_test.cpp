// Pixels of the painted scene: rulers, work area, grid styles, layer colours,
// hidden layers, selection marks, the start box and arrow, area fills.
#include <gtest/gtest.h>

#include "orvex/document/engrave_area.h"
#include "orvex/document/engrave_setting.h"
#include "orvex/layers/index_color.h"
#include "shapecore/model/compound.h"
#include "view_test_support.h"

namespace {

constexpr COLORREF kLightGrey = 0xC0C0C0;
constexpr COLORREF kBlack = 0;
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kYellow = RGB(255, 255, 0);
constexpr COLORREF kGrid = RGB(0x64, 0x64, 0x64);

TEST(ViewScene, RulersWorkAreaAndDrawingArea)
{
    ViewRig rig;
    rig.paintFitted();
    EXPECT_EQ(rig.pixel(19, 19), kLightGrey);      // the rulers' corner
    EXPECT_EQ(rig.pixel(40, 25), kLightGrey);      // outside the work area
    EXPECT_EQ(rig.pixel(400, 300), kBlack);        // inside it
    EXPECT_EQ(rig.pixel(73, 300), kLightGrey);     // left of its frame (x 74)
    // Top ruler: 10 mm steps, the tick at 0 mm (x 74) is 7 pixels long and
    // labelled; the tick at 10 mm (x 79.6) is 2 long.
    EXPECT_EQ(rig.pixel(74, 14), kBlack);
    EXPECT_EQ(rig.pixel(74, 12), kLightGrey);
    EXPECT_EQ(rig.pixel(80, 18), kBlack);
    EXPECT_EQ(rig.pixel(80, 17), kLightGrey);
    EXPECT_GT(countColour(rig, 64, 1, 80, 12, kBlack), 4);  // the label "0"
    // Left ruler: the tick at 0 mm is at y 30.
    EXPECT_EQ(rig.pixel(15, 30), kBlack);
    EXPECT_GT(countColour(rig, 1, 20, 13, 40, kBlack), 4);  // the turned label "0"
    // The unit at the right end of the top ruler.
    EXPECT_GT(countColour(rig, 770, 1, 799, 14, kBlack), 4);
}

TEST(ViewScene, PathsInLayerColoursHiddenLayersAndSelection)
{
    ViewRig rig;
    const int red = rig.doc.getColorPalette()->findOrAddColor(RGB(255, 0, 0));
    CKPath* path = rig.addPath({CKPoint(100, 200), CKPoint(700, 200)}, red);  // pixels (130, 142)-(466, 142)
    rig.paintFitted();
    EXPECT_EQ(rig.pixel(250, 142), RGB(255, 0, 0));
    EXPECT_EQ(rig.pixel(250, 143), kBlack);

    rig.doc.getColorPalette()->getIndexColor(red)->m_bDisplayIncluded = 0;
    rig.paintFitted();
    EXPECT_EQ(rig.pixel(250, 142), kBlack);

    // Selected: yellow whatever the layer, with the start box and the arrow.
    rig.doc.addToSelection(path);
    rig.paintFitted();
    EXPECT_EQ(rig.pixel(250, 142), kYellow);
    EXPECT_EQ(rig.pixel(127, 146), kBlack);
    EXPECT_EQ(rig.pixel(133, 139), kYellow);            // the start box's corner
    EXPECT_GT(countColour(rig, 288, 135, 297, 141, kYellow), 4);  // a barb left of the tip (298, 142)
    EXPECT_GT(countColour(rig, 288, 143, 297, 149, kYellow), 4);
    EXPECT_EQ(countColour(rig, 300, 135, 310, 141, kYellow), 0);
    // Selection marks: squares at the box's corners and middles, an X at the centre.
    EXPECT_EQ(rig.pixel(465, 141), kWhite);
    EXPECT_EQ(rig.pixel(129, 141), kWhite);
    EXPECT_EQ(rig.pixel(295, 139), kWhite);

    // Without start marks and arrows.
    rig.setting.m_iDispyStartPt = 0;
    rig.setting.m_iDispyDicrt = 0;
    rig.paintFitted();
    EXPECT_EQ(rig.pixel(133, 139), kBlack);
    EXPECT_EQ(countColour(rig, 288, 135, 297, 141, kYellow), 0);
}

TEST(ViewScene, GridStylesAndSpacings)
{
    ViewRig rig;
    rig.setting.m_iShowGrid = 1;
    rig.setting.m_iGridSpaceX = 100;  // x 100 mm at pixel 130
    rig.setting.m_iGridSpaceY = 100;  // y 100 mm at pixel 86
    rig.setting.m_iGridStyle = 1;
    rig.paintFitted();
    EXPECT_EQ(rig.pixel(130, 300), kGrid);
    EXPECT_EQ(rig.pixel(400, 86), kGrid);
    EXPECT_EQ(rig.pixel(131, 300), kBlack);
    EXPECT_EQ(rig.pixel(40, 86), kGrid);  // the grid covers the whole drawing area

    for (int style : {2, 0}) {
        rig.setting.m_iGridStyle = style;
        rig.paintFitted();
        const int grey = countColour(rig, 130, 100, 130, 580, kGrid);
        EXPECT_GT(grey, 50) << style;
        EXPECT_LT(grey, 440) << style;  // gaps in dash-dot and dotted lines
    }

    // A spacing of 0 or below gives that axis no lines (and the paint ends).
    rig.setting.m_iGridStyle = 1;
    for (int spacing : {0, -5}) {
        rig.setting.m_iGridSpaceX = spacing;
        rig.paintFitted();
        EXPECT_EQ(rig.pixel(130, 300), kBlack);
        EXPECT_EQ(rig.pixel(400, 86), kGrid);
    }
    rig.setting.m_iShowGrid = 0;
    rig.paintFitted();
    EXPECT_EQ(rig.pixel(400, 86), kBlack);
}

TEST(ViewScene, EngravingAreaFills)
{
    ViewRig rig;
    const int blue = rig.doc.getEngravingPalette()->findOrAddColor(RGB(0, 0, 255));
    auto* area = new CKEngraveArea(new CKPath(CKRect(100, 300, 500, 700)), 0);
    area->addChildElement(new CKPath(CKRect(200, 400, 300, 500)));
    area->setColorIndex(blue);
    rig.doc.getRootCompound()->addChildElement(area);
    area->syncParent(rig.doc.getRootCompound());
    rig.paintFitted();
    // Outline in the layer colour, the children grey over it.
    EXPECT_EQ(rig.pixel(158, 226), RGB(0, 0, 255));
    EXPECT_EQ(rig.pixel(214, 282), RGB(0x90, 0x90, 0x90));
    EXPECT_EQ(rig.pixel(400, 500), kBlack);

    rig.doc.getEngravingPalette()->getEngraveSetting(blue)->m_femaleEngraving = 1;
    rig.paintFitted();
    EXPECT_EQ(rig.pixel(158, 226), RGB(0x90, 0x90, 0x90));
    EXPECT_EQ(rig.pixel(214, 282), RGB(0, 0, 255));
}

TEST(ViewScene, OrderingModeNumbersTheChildrenAndMarksNineSquares)
{
    ViewRig rig;
    CKPath* a = rig.addPath({CKPoint(100, 100), CKPoint(300, 300)});  // pixels (130, 86)-(242, 198)
    rig.addPath({CKPoint(600, 600), CKPoint(800, 800)});
    rig.doc.addToSelection(a);
    rig.view->setMode(CKView::MODE_ORDER);
    rig.view->m_pOrderGroup = rig.doc.getRootCompound();
    rig.paintFitted();
    // Nine squares (the centre one lies under the child's number).
    EXPECT_EQ(rig.pixel(241, 141), kWhite);
    EXPECT_EQ(rig.pixel(185, 197), kWhite);
    EXPECT_EQ(rig.pixel(131, 87), kWhite);
    EXPECT_EQ(rig.pixel(186, 87), kWhite);
    // The selected child's number on grey, the other's without a background.
    EXPECT_GT(countColour(rig, 180, 136, 200, 156, RGB(0x80, 0x80, 0x80)), 10);
    EXPECT_EQ(countColour(rig, 455, 410, 480, 435, RGB(0x80, 0x80, 0x80)), 0);
    EXPECT_GT(countColour(rig, 455, 410, 480, 435, kWhite), 3);
}

TEST(ViewScene, OneCompoundSelectedShowsTheGroupIconAndLocateShowsACrossHair)
{
    ViewRig rig;
    auto* group = new CKCompound;
    auto* inner = new CKPath(CKPoint(100, 100));
    inner->addSegment(new CKLineTo(300, 300));
    group->addChildElement(inner);
    rig.doc.getRootCompound()->addChildElement(group);
    group->syncParent(rig.doc.getRootCompound());
    rig.doc.addToSelection(group);
    rig.paintFitted();
    // Centre (186, 142): the icon's right edge at x + 9, no X at (-4, -4).
    EXPECT_EQ(rig.pixel(195, 145), kWhite);
    EXPECT_EQ(rig.pixel(182, 138), kYellow);  // the selected path shows through

    rig.doc.clearSelection();
    rig.view->setMode(CKView::MODE_LOCATE);
    rig.view->m_pLocateMark = new CKPoint(600, 500);  // pixel (410, 310)
    rig.paintFitted();
    EXPECT_EQ(rig.pixel(100, 310), RGB(0, 0, 255));
    EXPECT_EQ(rig.pixel(410, 100), RGB(0, 0, 255));
    EXPECT_EQ(rig.pixel(419, 310), RGB(0, 0, 255));  // the circle of radius 9
}

TEST(ViewScene, RulerMarksAndDragRectanglesUndoThemselves)
{
    ViewRig rig;
    rig.paintFitted();
    CImageDC* picture = rig.host.getPicture();
    int stride = 0;
    const unsigned char* rows = picture->GetPixelRows(stride);
    const std::vector<unsigned char> before(rows, rows + static_cast<size_t>(stride) * 600);
    CDC* dc = rig.view->GetDC();
    const COLORREF ruler = rig.pixel(5, 200);
    rig.view->drawRulerMarks(dc, CPoint(300, 200));
    EXPECT_EQ(rig.pixel(5, 200), ruler ^ 0xFFFFFFu);
    const CRect box(100, 100, 200, 150);
    rig.view->drawDragRect(dc, &box, nullptr);
    EXPECT_EQ(rig.pixel(150, 100), kWhite);  // the work area's black inverted
    rig.view->drawDragRect(dc, nullptr, &box);
    rig.view->drawRulerMarks(dc, CPoint(300, 200));
    rig.view->ReleaseDC(dc);
    EXPECT_EQ(rig.host.getDCsOut(), 0);
    rows = picture->GetPixelRows(stride);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), rows));
}

}  // namespace
