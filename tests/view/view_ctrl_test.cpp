// The preview control on a 400 x 300 window stand-in over a work rectangle of
// 200 by 100 mm. The drawing area is (20, 20)-(400, 300), so the fit gives
// zoom min(360 / 200, 260 / 100) = 1.8 and pixel = (1.8 x + 30, 1.8 y + 70).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "orvex/view/view.h"
#include "orvex/view/view_ctrl.h"
#include "orvex/view/view_stand_in.h"
#include "platform/dc_cairo.h"
#include "platform/resources.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/path.h"

namespace {

constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kRed = 0x0000FF;

struct CtrlRig {
    CtrlRig() : host(400, 300)
    {
        ctrl.setWorkSize(200, 100);
        ctrl.setHost(&host);
        host.setPainter([this](CDC* dc) { ctrl.onPaint(dc); });
        ctrl.onCreate();
        host.paint();
        host.takeEvents();
    }
    ~CtrlRig() { ctrl.setHost(nullptr); }

    // A path of lines through the points, added as a copy.
    void add(std::initializer_list<CKPoint> points, int index = 0)
    {
        auto it = points.begin();
        CKPath path(*it);
        for (++it; it != points.end(); ++it)
            path.addSegment(new CKLineTo(*it));
        path.setColorIndex(index);
        ctrl.addElement(&path);
    }
    void click(int x, int y, UINT flags = 0)
    {
        ctrl.onLButtonDown(flags | MK_LBUTTON, CPoint(x, y));
        ctrl.onLButtonUp(flags, CPoint(x, y));
    }
    void drag(int x0, int y0, int x1, int y1, UINT flags = 0)
    {
        ctrl.onLButtonDown(flags | MK_LBUTTON, CPoint(x0, y0));
        ctrl.onMouseMove(flags | MK_LBUTTON, CPoint(x1, y1));
        ctrl.onLButtonUp(flags, CPoint(x1, y1));
    }
    COLORREF pixel(int x, int y)
    {
        host.paint();
        return host.getPicture()->GetPixel(x, y);
    }
    CKRect box()
    {
        CKRect b;
        for (POSITION pos = ctrl.getElements().GetHeadPosition(); pos != nullptr;)
            static_cast<CKElement*>(ctrl.getElements().GetNext(pos))->updateBBox(b, nullptr);
        return b;
    }

    CKImageViewHost host;
    CKViewCtrl ctrl;
};

void expectBox(const CKRect& b, double l, double t, double r, double bt)
{
    EXPECT_NEAR(b.left, l, 1e-6);
    EXPECT_NEAR(b.top, t, 1e-6);
    EXPECT_NEAR(b.right, r, 1e-6);
    EXPECT_NEAR(b.bottom, bt, 1e-6);
}

}  // namespace

TEST(ViewCtrl, NewControlFitsTheWorkRectangleWithAMargin)
{
    CtrlRig rig;
    EXPECT_DOUBLE_EQ(rig.ctrl.getZoom(), 1.8);
    EXPECT_DOUBLE_EQ(rig.ctrl.transformer().x0, 30.0);
    EXPECT_DOUBLE_EQ(rig.ctrl.transformer().y0, 70.0);
    EXPECT_TRUE(rig.host.areScrollBarsShown());
    EXPECT_EQ(rig.pixel(200, 160), 0u) << "the work rectangle is black";
    EXPECT_EQ(rig.pixel(25, 160), 0xC0C0C0u) << "the drawing area beside it is light grey";
    EXPECT_EQ(rig.pixel(29, 160), 0xC0C0C0u);
    EXPECT_EQ(rig.pixel(31, 160), 0u);
}

TEST(ViewCtrl, WheelZoomsAboutTheCursorAndFitRestores)
{
    CtrlRig rig;
    rig.ctrl.onMouseWheel(0, 120, POINT{210, 160});
    EXPECT_DOUBLE_EQ(rig.ctrl.getZoom(), 3.6);
    EXPECT_DOUBLE_EQ(rig.ctrl.transformer().x0, 2 * 30.0 - 210.0);
    EXPECT_DOUBLE_EQ(rig.ctrl.transformer().y0, 2 * 70.0 - 160.0);
    rig.ctrl.onMouseWheel(0, -120, POINT{0, 0});
    rig.ctrl.onMouseWheel(0, -120, POINT{0, 0});
    EXPECT_DOUBLE_EQ(rig.ctrl.getZoom(), 0.9);
    rig.ctrl.fitAll();
    EXPECT_DOUBLE_EQ(rig.ctrl.getZoom(), 1.8);
    EXPECT_DOUBLE_EQ(rig.ctrl.transformer().x0, 30.0);
    EXPECT_DOUBLE_EQ(rig.ctrl.transformer().y0, 70.0);
    // Zooming in stops above 100 pixels per millimetre, with a beep.
    for (int i = 0; i < 8; ++i)
        rig.ctrl.onMouseWheel(0, 120, POINT{0, 0});
    EXPECT_DOUBLE_EQ(rig.ctrl.getZoom(), 1.8 * 64);
    const std::vector<std::string> events = rig.host.takeEvents();
    EXPECT_EQ(std::count(events.begin(), events.end(), "beep"), 2);
}

TEST(ViewCtrl, PathsAreDrawnByTheirColourIndex)
{
    CtrlRig rig;
    rig.ctrl.setPenColor(1, kRed);
    rig.add({{20, 50}, {180, 50}}, 0);   // y = 160 px
    rig.add({{20, 20}, {180, 20}}, 1);   // y = 106 px
    rig.add({{20, 80}, {180, 80}}, 2);   // y = 214 px: no pen colour
    rig.add({{20, 60}, {180, 60}}, -1);  // y = 178 px: entry 0
    EXPECT_EQ(rig.pixel(200, 160), kWhite);
    EXPECT_EQ(rig.pixel(200, 106), kRed);
    EXPECT_EQ(rig.pixel(200, 214), 0u) << "an index without a pen colour is not drawn";
    EXPECT_EQ(rig.pixel(200, 178), kWhite);
    rig.ctrl.setPenColor(2, kRed);
    EXPECT_EQ(rig.pixel(200, 214), kRed);
    EXPECT_EQ(rig.ctrl.getPenCount(), 3u);
}

TEST(ViewCtrl, RecolourTakesIndexZeroForListsAndOneForSingles)
{
    CtrlRig rig;
    rig.ctrl.m_bRecolor = true;
    CKObList list;
    auto* a = new CKPath(CKPoint(0, 0));
    a->addSegment(new CKLineTo(CKPoint(10, 0)));
    a->setColorIndex(7);
    list.AddTail(a);
    rig.ctrl.addElements(&list);
    rig.add({{0, 5}, {10, 5}}, 7);
    ASSERT_EQ(rig.ctrl.getElements().GetCount(), 2);
    EXPECT_EQ(static_cast<CKElement*>(rig.ctrl.getElements().GetHead())->getColorIndex(), 0);
    EXPECT_EQ(static_cast<CKElement*>(rig.ctrl.getElements().GetTail())->getColorIndex(), 1);
    EXPECT_NE(rig.ctrl.getElements().GetHead(), a) << "the control keeps copies";
}

TEST(ViewCtrl, SelectionOnAndOff)
{
    CtrlRig rig;
    rig.add({{20, 50}, {180, 50}});
    rig.add({{20, 20}, {180, 20}});
    rig.ctrl.setSelectable(false);
    rig.click(200, 160);
    rig.drag(25, 25, 395, 295);
    EXPECT_TRUE(rig.ctrl.getSelection().IsEmpty());

    rig.ctrl.setSelectable(true);
    rig.click(200, 160);
    ASSERT_EQ(rig.ctrl.getSelection().GetCount(), 1);
    EXPECT_EQ(rig.ctrl.getSelection().GetHead(), rig.ctrl.getElements().GetHead());
    EXPECT_FALSE(rig.ctrl.isRotateMode());
    // Shift toggles: the second line joins, the first leaves.
    rig.click(200, 106, MK_SHIFT);
    EXPECT_EQ(rig.ctrl.getSelection().GetCount(), 2);
    rig.click(200, 160, MK_SHIFT);
    ASSERT_EQ(rig.ctrl.getSelection().GetCount(), 1);
    EXPECT_EQ(rig.ctrl.getSelection().GetHead(), rig.ctrl.getElements().GetTail());
    // A rubber band selects what lies wholly inside it.
    rig.drag(40, 150, 380, 170);
    ASSERT_EQ(rig.ctrl.getSelection().GetCount(), 1);
    EXPECT_EQ(rig.ctrl.getSelection().GetHead(), rig.ctrl.getElements().GetHead());
    // Switching selection off empties it.
    rig.ctrl.setSelectable(false);
    EXPECT_TRUE(rig.ctrl.getSelection().IsEmpty());
}

TEST(ViewCtrl, CornerHandleKeepsTheProportions)
{
    CtrlRig rig;
    // 50..150 by 25..75 mm: pixels (120, 115)-(300, 205).
    rig.add({{50, 25}, {150, 25}, {150, 75}, {50, 75}, {50, 25}});
    rig.click(210, 115);
    ASSERT_EQ(rig.ctrl.getSelection().GetCount(), 1);
    rig.host.setCursorPos(POINT{300, 205});
    EXPECT_TRUE(rig.ctrl.onSetCursor(HTCLIENT));
    EXPECT_EQ(rig.host.getCursor(), 188);
    // The right-bottom handle dragged to (345, 220), that is (175, 83.33)
    // mm: the smaller displacement (8.33 down) wins, 16.67 across keeps 2:1.
    rig.drag(300, 205, 345, 220);
    EXPECT_EQ(rig.ctrl.getMode(), CKViewCtrl::MODE_SELECT);
    expectBox(rig.box(), 50, 25, 50 + 350.0 / 3.0, 25 + 175.0 / 3.0);
}

TEST(ViewCtrl, EdgeHandlesScaleOneAxisAndAZeroExtentKeepsFactorOne)
{
    CtrlRig rig;
    rig.add({{50, 25}, {150, 25}, {150, 75}, {50, 75}, {50, 25}});
    rig.click(210, 115);
    // The left-middle handle (120, 160) dragged 18 px right: dx = 10 mm,
    // sx = (100 - 10) / 100 about the right edge.
    rig.drag(120, 160, 138, 160);
    expectBox(rig.box(), 60, 25, 150, 75);
    // A box without height scales its other axis only: factor 1 across the
    // flat one, never a division by zero.
    const CKTransformer t = CKView::scaleFromHandle(CKRect(50, 50, 150, 50), 256, 10, 10);
    EXPECT_DOUBLE_EQ(t.yy, 1.0);
    EXPECT_DOUBLE_EQ(t.y0, 0.0);
    EXPECT_DOUBLE_EQ(t.xx, 1.1);
}

TEST(ViewCtrl, RotationHandlesTurnAndShear)
{
    CtrlRig rig;
    rig.add({{50, 25}, {150, 25}, {150, 75}, {50, 75}, {50, 25}});
    rig.click(210, 115);
    rig.click(210, 160);  // a click inside the selection: rotation handles
    ASSERT_TRUE(rig.ctrl.isRotateMode());
    EXPECT_NEAR(rig.ctrl.getCentre().x, 100, 1e-9);
    EXPECT_NEAR(rig.ctrl.getCentre().y, 50, 1e-9);
    rig.host.setCursorPos(POINT{120, 115});
    EXPECT_TRUE(rig.ctrl.onSetCursor(HTCLIENT));
    EXPECT_EQ(rig.host.getCursor(), 187);
    // The left-top corner (-90, -45) from the centre pixel (210, 160)
    // turned a quarter to (45, -90): the box stands upright.
    rig.drag(120, 115, 255, 70);
    expectBox(rig.box(), 75, 0, 125, 100);
    // The top-middle handle sheared 18 px right: the top edge moves 10 mm.
    CtrlRig shear;
    shear.add({{50, 25}, {150, 25}, {150, 75}, {50, 75}, {50, 25}});
    shear.click(210, 115);
    shear.click(210, 160);
    shear.drag(210, 115, 228, 115);
    expectBox(shear.box(), 50, 25, 160, 75);
    // Without the toggle the handles stay scale handles.
    CtrlRig fixed;
    fixed.ctrl.m_bRotateToggle = false;
    fixed.add({{50, 25}, {150, 25}, {150, 75}, {50, 75}, {50, 25}});
    fixed.click(210, 115);
    fixed.click(210, 160);
    EXPECT_FALSE(fixed.ctrl.isRotateMode());
}

TEST(ViewCtrl, HandleDragNearTheEdgeScrollsEvery80Milliseconds)
{
    CtrlRig rig;
    rig.add({{50, 25}, {150, 25}, {150, 75}, {50, 75}, {50, 25}});
    rig.click(210, 115);
    rig.host.takeEvents();
    rig.ctrl.onLButtonDown(MK_LBUTTON, CPoint(210, 160));
    ASSERT_EQ(rig.ctrl.getMode(), CKViewCtrl::MODE_HANDLE);
    rig.ctrl.onMouseMove(MK_LBUTTON, CPoint(395, 160));
    std::vector<std::string> events = rig.host.takeEvents();
    EXPECT_NE(std::find(events.begin(), events.end(), "timer set 1 80"), events.end());
    rig.ctrl.onTimer(CKViewCtrl::TIMER_SCROLL);
    EXPECT_DOUBLE_EQ(rig.ctrl.transformer().x0, 30.0 - 80.0);
    rig.ctrl.onLButtonUp(0, CPoint(395, 160));
    events = rig.host.takeEvents();
    EXPECT_NE(std::find(events.begin(), events.end(), "timer kill 1"), events.end());
}
