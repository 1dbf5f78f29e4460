// Pixels of the painted scene: rulers, work area, grid styles, layer colours,
// hidden layers, selection marks, the start box and arrow, area fills.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "document/bitmap_test_support.h"
#include "orvex/document/engrave_area.h"
#include "orvex/settings/device.h"
#include "orvex/settings/engrave_setting.h"
#include "orvex/settings/index_color.h"
#include "orvex/settings/motion_para.h"
#include "orvex/settings/rd_motion_para.h"
#include "orvex/settings/rd_others_setting.h"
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

// Two children whose centres lie 3 pixels apart: selecting the later one
// greys the ground of its number but leaves every pixel of both numbers
// white (the ground is drawn under all numbers, not over the earlier one).
TEST(ViewScene, ASelectedNumbersGroundCoversNoOtherNumber)
{
    ViewRig rig;
    rig.addPath({CKPoint(100, 100), CKPoint(300, 100), CKPoint(300, 300), CKPoint(100, 300), CKPoint(100, 100)});
    CKPath* later =
        rig.addPath({CKPoint(105, 100), CKPoint(305, 100), CKPoint(305, 300), CKPoint(105, 300), CKPoint(105, 100)});
    rig.view->setMode(CKView::MODE_ORDER);
    rig.view->m_pOrderGroup = rig.doc.getRootCompound();
    rig.paintFitted();
    // The numbers "0" and "1" near the centres (186, 142) and (189, 142).
    std::vector<std::pair<int, int>> numbers;
    for (int y = 130; y <= 160; ++y)
        for (int x = 175; x <= 205; ++x)
            if (rig.pixel(x, y) == kWhite)
                numbers.emplace_back(x, y);
    ASSERT_GT(numbers.size(), 10u);
    rig.doc.addToSelection(later);
    rig.paintFitted();
    EXPECT_GT(countColour(rig, 175, 130, 205, 160, RGB(0x80, 0x80, 0x80)), 10) << "no grey ground";
    int erased = 0;
    for (const auto& [x, y] : numbers)
        erased += rig.pixel(x, y) == kWhite ? 0 : 1;
    EXPECT_EQ(erased, 0) << "pixels of the numbers under the selected one's ground";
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
    // The work area's black inverted through the halftone pattern: pixels
    // whose x + y is odd.
    EXPECT_EQ(rig.pixel(151, 100), kWhite);
    EXPECT_EQ(rig.pixel(150, 100), kBlack);
    rig.view->drawDragRect(dc, nullptr, &box);
    rig.view->drawRulerMarks(dc, CPoint(300, 200));
    rig.view->ReleaseDC(dc);
    EXPECT_EQ(rig.host.getDCsOut(), 0);
    rows = picture->GetPixelRows(stride);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), rows));
}

}  // namespace

namespace {

constexpr COLORREF kStartMark = RGB(0x32, 0xA9, 0xBE);

// A device of the kind made current in the rig's settings.
CKDevice* makeCurrent(ViewRig& rig, int type)
{
    CKDevice* device = new CKDevice(type, CString(L"d"));
    rig.setting.addDevice(device);
    rig.setting.setCurrentDevice(0);
    return device;
}

int toPixelX(double mm) { return static_cast<int>(0.56 * mm + 74.0); }
int toPixelY(double mm) { return static_cast<int>(0.56 * mm + 30.0); }

} // namespace

TEST(ViewScene, RdStartMarkerAtTheStartCornerAndRulerLabelsCountingFromIt)
{
    struct Case {
        int type;
        double fx, fy;  // the marker as fractions of the work area
    };
    const Case cases[] = {{0, 0, 0}, {1, 1, 0}, {2, 0, 1}, {3, 1, 1}, {4, 0.5, 0.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        ViewRig rig;
        CKDevice* device = makeCurrent(rig, 52220000);
        ASSERT_TRUE(device->isRdController());
        device->getRDOthersSetting()->m_iLaserStartPosType = c.type;
        rig.paintFitted();
        const CKRect area = rig.setting.getWorkArea();
        const int x = toPixelX(area.left + c.fx * (area.right - area.left));
        const int y = toPixelY(area.top + c.fy * (area.bottom - area.top));
        // A 10 x 10 pixel square centred on the corner.
        EXPECT_EQ(countColour(rig, x - 4, y - 4, x + 3, y + 3, kStartMark), 64);
        EXPECT_EQ(countColour(rig, x - 8, y - 8, x + 7, y + 7, kStartMark), 100);
    }
    {
        // An unknown start type draws no marker; neither does an ARM device.
        ViewRig rig;
        makeCurrent(rig, 52220000)->getRDOthersSetting()->m_iLaserStartPosType = 7;
        rig.paintFitted();
        EXPECT_EQ(countColour(rig, 0, 0, 799, 599, kStartMark), 0);
        ViewRig arm;
        makeCurrent(arm, 56140000);
        arm.paintFitted();
        EXPECT_EQ(countColour(arm, 0, 0, 799, 599, kStartMark), 0);
    }
    {
        // With the start-position correction, the top ruler counts from the
        // right edge for a start at the right: the label at the left edge
        // reads the work width, a longer text than "0".
        ViewRig plain, counted;
        for (ViewRig* rig : {&plain, &counted}) {
            CKRDOthersSetting* others = makeCurrent(*rig, 52220000)->getRDOthersSetting();
            others->m_iLaserStartPosType = 1;
            others->m_iLaserStartPosCor = rig == &counted ? 1 : 0;
            rig->paintFitted();
        }
        EXPECT_GT(countColour(counted, 70, 1, 110, 12, kBlack), countColour(plain, 70, 1, 110, 12, kBlack) + 5);
        // The left ruler is unchanged: the start is at the top.
        EXPECT_EQ(countColour(counted, 1, 20, 13, 40, kBlack), countColour(plain, 1, 20, 13, 40, kBlack));
    }
}

TEST(ViewScene, AccelerationMarginOfEngravingAreasByControllerAndDirection)
{
    // The area spans 100..500 x 300..700 mm. The margin is speed^2 / (2 a)
    // on an RD controller (100 mm/s, 100 mm/s^2: 50 mm), the device's
    // engraving overshoot otherwise (30 mm).
    struct Case {
        bool rd;
        bool vertical;
        bool oneWay;
        int before;  // pixel column (row when vertical) of the widened edge before the area
        int after;   // after it, or -1 when one-way
    };
    const Case cases[] = {
        {true, false, false, toPixelX(50), toPixelX(550)},
        {true, false, true, toPixelX(50), -1},
        {true, true, false, toPixelY(250), toPixelY(750)},
        {false, false, false, toPixelX(70), toPixelX(530)},
        {false, true, true, toPixelY(270), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rd) + std::to_string(c.vertical) + std::to_string(c.oneWay));
        ViewRig rig;
        CKDevice* device = makeCurrent(rig, c.rd ? 52220000 : 56140000);
        if (c.rd) {
            device->getRDMotionPara()->m_dEngraveAcceleration = 100.0;
            device->getRDMotionPara()->m_dEngraveAccelerationY = 100.0;
        } else {
            device->getMotionPara()->m_dEngraveOvershootX = 30.0;
            device->getMotionPara()->m_dEngraveOvershootY = 30.0;
        }
        const int layer = rig.doc.getEngravingPalette()->findOrAddColor(RGB(0, 0, 255));
        CKEngraveSetting* engrave = rig.doc.getEngravingPalette()->getEngraveSetting(layer);
        engrave->m_dWorkSpeedS = 100.0;
        engrave->m_bVertEngrave = c.vertical ? 1 : 0;
        engrave->m_bOneDirectionEngrave = c.oneWay ? 1 : 0;
        auto* area = new CKEngraveArea(new CKPath(CKRect(100, 300, 500, 700)), 0);
        area->setColorIndex(layer);
        rig.doc.getRootCompound()->addChildElement(area);
        area->syncParent(rig.doc.getRootCompound());

        rig.paintFitted();
        EXPECT_EQ(countColour(rig, 0, 0, 799, 599, kWhite), 0);  // off at start
        rig.setting.m_iDispyAccelExten = 1;
        rig.paintFitted();
        // The dotted white edges: every other pixel along the line (a
        // rectangle's far edge lies one pixel inside its right and bottom).
        auto whiteAlong = [&](int at) {
            return c.vertical ? countColour(rig, toPixelX(150), at - 1, toPixelX(450), at, kWhite)
                              : countColour(rig, at - 1, toPixelY(350), at, toPixelY(650), kWhite);
        };
        EXPECT_GT(whiteAlong(c.before), 40);
        if (c.after >= 0)
            EXPECT_GT(whiteAlong(c.after), 40);
        else
            EXPECT_EQ(whiteAlong(c.vertical ? toPixelY(700) + 3 : toPixelX(500) + 3), 0);
    }
}

TEST(ViewScene, SelectedBitmapKeepsItsOwnColoursUnderTheSelectionMarks)
{
    ViewRig rig;
    bmp_test::DibShape shape;
    shape.table = {0x0000FF, 0xFF0000};
    shape.pixel = [](int x, int) { return static_cast<uint32_t>(x & 1); };
    CKBitmap* bitmap = bmp_test::element(shape, 400, 300);  // pixels 74..298 x 30..198
    rig.doc.getRootCompound()->addChildElement(bitmap);
    bitmap->syncParent(rig.doc.getRootCompound());
    rig.paintFitted();
    std::vector<COLORREF> inside;
    for (int x = 100; x < 280; x += 7)
        inside.push_back(rig.pixel(x, 110));
    EXPECT_GT(std::count(inside.begin(), inside.end(), RGB(255, 0, 0)), 0);

    rig.doc.addToSelection(bitmap);
    rig.paintFitted();
    std::vector<COLORREF> selected;
    for (int x = 100; x < 280; x += 7)
        selected.push_back(rig.pixel(x, 110));
    EXPECT_EQ(selected, inside);
    EXPECT_EQ(countColour(rig, 100, 100, 280, 120, kYellow), 0);
    // The selection marks stand at the box's corners.
    EXPECT_GT(countColour(rig, 64, 20, 84, 40, kWhite), 0);
}
