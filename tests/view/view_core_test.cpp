// The view's coordinates: fit, scroll bars and requests, zoom steps and
// limits, the wheel, View All and View Region, modes and the bus.
#include <gtest/gtest.h>

#include <cmath>

#include "orvex/view/view_ctrl.h"
#include "shapecore/model/compound.h"
#include "view_test_support.h"

namespace {

// Checks that the view scales both axes equally without rotation or shear. The off-diagonal terms
// must be exactly zero, while zoom and offsets get a small tolerance because they come from
// divisions.
void expectTransformer(const CKView& view, double zoom, double x0, double y0)
{
    const CKTransformer& t = view.transformer();
    EXPECT_NEAR(t.xx, zoom, 1e-9);
    EXPECT_NEAR(t.yy, zoom, 1e-9);
    EXPECT_EQ(t.xy, 0.0);
    EXPECT_EQ(t.yx, 0.0);
    EXPECT_NEAR(t.x0, x0, 1e-9);
    EXPECT_NEAR(t.y0, y0, 1e-9);
}

// Maps the scroll extent from drawing units to pixels with the transformer in force at the call,
// so call it after the scroll or zoom being checked.
CKRect extentInPixels(const CKView& view)
{
    CKRect e = view.getScrollExtent();
    view.transformer().transform(e);
    return e;
}

TEST(ViewFit, FitsWithTenPixelsToSpareAndHandlesDegenerateSides)
{
    ViewRig rig;  // drawing area (20, 20)-(800, 600): 780 x 580
    struct Case {
        CKRect r;
        double zoom, x0, y0;
    };
    // The usable size is 780 - 20 = 760 by 580 - 20 = 560, and the smaller ratio wins. The offset
    // then centres the box: for the first case y0 = 20 + (580 - 7.6 * 50) / 2 = 120. A box away
    // from the origin also subtracts its scaled corner, so the vertical line gets x0 = 20 + 390 -
    // 5.6 * 10 = 354.
    const Case cases[] = {
        {CKRect(0, 0, 100, 50), 7.6, 30.0, 120.0},      // width limits: 760 / 100
        {CKRect(0, 0, 1200, 1000), 0.56, 74.0, 30.0},   // height limits: 560 / 1000
        {CKRect(10, 0, 10, 100), 5.6, 354.0, 30.0},     // a vertical line: the height alone
        {CKRect(0, 20, 380, 20), 2.0, 30.0, 270.0},     // a horizontal line: the width alone
    };
    for (const Case& c : cases) {
        rig.view->fitRect(c.r);
        expectTransformer(*rig.view, c.zoom, c.x0, c.y0);
    }
    // A single point (and the empty box) change nothing.
    rig.view->fitRect(CKRect(5, 5, 5, 5));
    // These are still the values of the last loop case, since a box without width and height gives
    // no ratio to divide by.
    expectTransformer(*rig.view, 2.0, 30.0, 270.0);
    rig.view->fitRect(CKRect());
    expectTransformer(*rig.view, 2.0, 30.0, 270.0);
}

TEST(ViewFit, WindowTooSmallForTheMarginsKeepsTheTransformer)
{
    // The margins alone take 20 pixels of each side, and the drawing area starts at 20, so a 30 x
    // 30 window leaves no positive size to fit into. The identity transformer must survive.
    ViewRig rig(30, 30);
    rig.view->fitRect(CKRect(0, 0, 100, 100));
    expectTransformer(*rig.view, 1.0, 0.0, 0.0);
}

TEST(ViewScroll, BarsFollowTheExtentWithMinimumPages)
{
    ViewRig rig;
    rig.view->fitRect(CKRect(0, 0, 1200, 1000));
    rig.view->updateScrollBars();
    // Extent (-600, -500)-(1800, 1500) on screen: x -262..1082, y -250..870.
    const SCROLLINFO& h = rig.host.getScrollInfo(SB_HORZ);
    const SCROLLINFO& v = rig.host.getScrollInfo(SB_VERT);
    EXPECT_EQ(h.nMin, 0);
    EXPECT_EQ(h.nMax, 100);
    // Pages are the visible share of the extent in whole percent, cut off rather than rounded: 780
    // / 1344 gives 58 and 580 / 1120 = 51.8 % gives 51.
    EXPECT_EQ(h.nPage, 58u);
    // The position is measured from pixel 10, not from the drawing area's edge at 20: (10 + 262) /
    // 1344 gives 20 and (10 + 250) / 1120 gives 23. Measured from 20, the vertical bar would show
    // 24.
    EXPECT_EQ(h.nPos, 20);
    EXPECT_EQ(v.nPage, 51u);
    EXPECT_EQ(v.nPos, 23);
    EXPECT_EQ(h.cbSize, 28u);
    // Zoomed far in, the pages keep their minimums.
    rig.view->getTransformer()->set(100.0, 0, 0, 0, 100.0, 0);
    rig.view->updateScrollBars();
    // At zoom 100 the extent is 240000 pixels wide, so the true share is below one percent. The
    // floors differ: 2 for the horizontal bar and 3 for the vertical one.
    EXPECT_EQ(rig.host.getScrollInfo(SB_HORZ).nPage, 2u);
    EXPECT_EQ(rig.host.getScrollInfo(SB_VERT).nPage, 3u);
}

TEST(ViewScroll, RequestsShiftTheDrawing)
{
    ViewRig rig;
    auto fit = [&] { rig.view->fitRect(CKRect(0, 0, 1200, 1000)); };
    struct Case {
        int bar;
        UINT code;
        UINT pos;
        double dx, dy;
    };
    // A line moves a tenth of the drawing area (78 or 58 pixels) and a page the whole of it. The
    // end requests bring the extent's edge to the area's edge: left goes from -262 to 20, right
    // from 1082 to 800. Thumb tracking moves nothing; only the final thumb position does.
    const Case cases[] = {
        {SB_HORZ, SB_LINELEFT, 0, 78.0, 0.0},     {SB_HORZ, SB_LINERIGHT, 0, -78.0, 0.0},
        {SB_HORZ, SB_PAGELEFT, 0, 780.0, 0.0},    {SB_HORZ, SB_PAGERIGHT, 0, -780.0, 0.0},
        {SB_VERT, SB_LINEUP, 0, 0.0, 58.0},       {SB_VERT, SB_PAGEDOWN, 0, 0.0, -580.0},
        {SB_HORZ, SB_LEFT, 0, 20.0 + 262.0, 0.0}, {SB_HORZ, SB_RIGHT, 0, 800.0 - 1082.0, 0.0},
        {SB_VERT, SB_TOP, 0, 0.0, 20.0 + 250.0},  {SB_VERT, SB_BOTTOM, 0, 0.0, 600.0 - 870.0},
        {SB_HORZ, SB_THUMBTRACK, 40, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        // Each request starts from the same fit, so the shifts don't add up from case to case.
        fit();
        if (c.bar == SB_HORZ)
            rig.view->onHScroll(c.code, c.pos);
        else
            rig.view->onVScroll(c.code, c.pos);
        SCOPED_TRACE(c.code);
        expectTransformer(*rig.view, 0.56, 74.0 + c.dx, 30.0 + c.dy);
    }
    // The thumb position and the bar agree.
    fit();
    rig.view->onHScroll(SB_THUMBPOSITION, 40);
    // Position 40 puts 40 % of the 1344 pixel extent to the left of pixel 10, the same origin the
    // bar's own position uses.
    EXPECT_NEAR(extentInPixels(*rig.view).left, 10.0 - 1344.0 * 0.4, 1e-9);
    // One unit of slack, because turning the shifted extent back into a whole percentage can land
    // just below 40.
    EXPECT_NEAR(rig.host.getScrollInfo(SB_HORZ).nPos, 40, 1);
    EXPECT_TRUE(rig.host.isInvalidated());
}

TEST(ViewScroll, LineLeftDoesNothingWhenTheExtentStartsInside)
{
    ViewRig rig;
    // Arguments three and six are the offsets. The extent's left edge is 200 - 0.1 * 600 = 140,
    // already right of the drawing area's edge at 20, so there is nothing hidden on that side to
    // scroll to.
    rig.view->getTransformer()->set(0.1, 0, 200.0, 0, 0.1, 200.0);  // extent from x 140, y 150
    rig.view->onHScroll(SB_LINELEFT, 0);
    rig.view->onVScroll(SB_PAGEUP, 0);
    expectTransformer(*rig.view, 0.1, 200.0, 200.0);
    // The extent ends at x 380 < 800: no line right either.
    rig.view->onHScroll(SB_LINERIGHT, 0);
    expectTransformer(*rig.view, 0.1, 200.0, 200.0);
}

TEST(ViewZoom, StepsStopAtTheLimitsWithABeep)
{
    ViewRig rig;
    const CKPoint centre(400, 300);
    rig.view->getTransformer()->set(100.0, 0, 0, 0, 100.0, 0);
    // The limit is tested against the zoom before the step, so a step from 100 may end at 200, and
    // only the next one is refused.
    EXPECT_TRUE(rig.view->zoomStep(true, centre));  // 100 is still allowed
    EXPECT_DOUBLE_EQ(rig.view->getZoom(), 200.0);
    EXPECT_FALSE(rig.view->zoomStep(true, centre));
    EXPECT_DOUBLE_EQ(rig.view->getZoom(), 200.0);
    EXPECT_EQ(rig.host.getBeepCount(), 1);

    rig.view->getTransformer()->set(0.05, 0, 0, 0, 0.05, 0);
    // The lower end works the same way: 0.05 may still be halved, 0.025 may not. The beep count
    // carries on from the refusal above.
    EXPECT_TRUE(rig.view->zoomStep(false, centre));
    EXPECT_DOUBLE_EQ(rig.view->getZoom(), 0.025);
    EXPECT_FALSE(rig.view->zoomStep(false, centre));
    EXPECT_EQ(rig.host.getBeepCount(), 2);
}

TEST(ViewZoom, WheelKeepsThePointUnderTheCursor)
{
    ViewRig rig;
    rig.view->fitRect(CKRect(0, 0, 1200, 1000));
    // A copy is needed here, as transformer() refers to the live one that the wheel is about to
    // change.
    const CKTransformer before = rig.view->transformer();
    CKPoint doc(437.0, 212.0);
    CKPoint px = doc;
    before.transform(px);
    EXPECT_TRUE(rig.view->onMouseWheel(0, 120, POINT{static_cast<int>(px.x), static_cast<int>(px.y)}));
    EXPECT_DOUBLE_EQ(rig.view->getZoom(), 1.12);
    // The wheel gets whole pixels, so the fixed point is the truncated one: (318.72, 148.72)
    // becomes (318, 148). Comparing at the untruncated point would show a drift.
    CKPoint at(std::floor(px.x), std::floor(px.y));
    CKPoint docBefore = at, docAfter = at;
    before.getCounterTransformer().transform(docBefore);
    rig.view->transformer().getCounterTransformer().transform(docAfter);
    EXPECT_NEAR(docBefore.x, docAfter.x, 1e-9);
    EXPECT_NEAR(docBefore.y, docAfter.y, 1e-9);
    EXPECT_TRUE(rig.host.isInvalidated());
    // Rolled back (negative delta): zoom out.
    rig.view->onMouseWheel(0, -120, POINT{0, 0});
    EXPECT_DOUBLE_EQ(rig.view->getZoom(), 0.56);
}

TEST(ViewZoom, WheelDuringPlacementDoesNotZoom)
{
    ViewRig rig;
    // While something is being placed the wheel is reported as not handled and the zoom keeps its
    // initial 1.0.
    for (DWORD mode : {0x40u, 0x801u, 0x30001u}) {
        rig.view->setMode(mode);
        EXPECT_TRUE(rig.view->isPlacing());
        EXPECT_FALSE(rig.view->onMouseWheel(0, 120, POINT{10, 10}));
        EXPECT_DOUBLE_EQ(rig.view->getZoom(), 1.0);
    }
    rig.view->setMode(IKOperationView::MODE_SELECT);
    EXPECT_FALSE(rig.view->isPlacing());
}

TEST(ViewCommands, ViewAllFitsTheSelectionWhenThereIsOne)
{
    ViewRig rig;
    CCmdUI ui;
    ui.m_nID = ID_VIEW_ALL;
    rig.view->OnCmdMsg(ID_VIEW_ALL, CN_UPDATE_COMMAND_UI, &ui, nullptr);
    EXPECT_FALSE(ui.m_bEnabled);  // no drawing yet

    CKPath* a = rig.addPath({CKPoint(0, 0), CKPoint(100, 50)});
    rig.addPath({CKPoint(500, 500), CKPoint(900, 700)});
    ui.m_bEnabled = TRUE;
    rig.view->OnCmdMsg(ID_VIEW_ALL, CN_UPDATE_COMMAND_UI, &ui, nullptr);
    EXPECT_TRUE(ui.m_bEnabled);

    // The selection takes precedence over the whole drawing: only the first path's box, (0,
    // 0)-(100, 50), is fitted, which gives the numbers of the first fit case.
    rig.doc.addToSelection(a);
    rig.view->OnCmdMsg(ID_VIEW_ALL, CN_COMMAND, nullptr, nullptr);
    expectTransformer(*rig.view, 7.6, 30.0, 120.0);

    rig.doc.clearSelection();
    rig.view->onViewAll();
    // The whole drawing (0, 0)-(900, 700): min(760 / 900, 560 / 700) = 0.8.
    expectTransformer(*rig.view, 0.8, (780.0 - 0.8 * 900.0) / 2.0 + 20.0, (580.0 - 0.8 * 700.0) / 2.0 + 20.0);

    // Not in a drawing tool's mode.
    rig.view->setMode(CKView::MODE_DRAW);
    rig.view->OnCmdMsg(ID_VIEW_ALL, CN_UPDATE_COMMAND_UI, &ui, nullptr);
    EXPECT_FALSE(ui.m_bEnabled);
}

TEST(ViewCommands, ViewRegionAndZoomToggle)
{
    ViewRig rig;
    rig.view->OnCmdMsg(ID_VIEW_REGION, CN_COMMAND, nullptr, nullptr);
    expectTransformer(*rig.view, 0.56, 74.0, 30.0);
    // The command also refreshes the scroll bars; no separate updateScrollBars() call is made.
    EXPECT_EQ(rig.host.getScrollInfo(SB_HORZ).nPage, 58u);

    rig.view->m_bRubberBand = true;
    rig.view->OnCmdMsg(ID_VIEW_ZOOM, CN_COMMAND, nullptr, nullptr);
    // Zooming is a flag added to the current mode, not a mode replacing it. Switching it on also
    // ends a rubber band in progress.
    EXPECT_EQ(rig.view->getMode(), IKOperationView::MODE_SELECT | CKView::MODE_ZOOM);
    EXPECT_FALSE(rig.view->m_bRubberBand);
    CCmdUI ui;
    rig.view->OnCmdMsg(ID_VIEW_ZOOM, CN_UPDATE_COMMAND_UI, &ui, nullptr);
    EXPECT_EQ(ui.m_nCheck, 1);
    rig.view->OnCmdMsg(ID_VIEW_ZOOM, CN_COMMAND, nullptr, nullptr);
    EXPECT_EQ(rig.view->getMode(), IKOperationView::MODE_SELECT);
    // The previous mode is the full combination, flag included, as it stood before the second
    // toggle.
    EXPECT_EQ(rig.view->getPrevMode(), IKOperationView::MODE_SELECT | CKView::MODE_ZOOM);
}

TEST(ViewFirstPaint, FitsTheDrawingOrTheWorkArea)
{
    {
        ViewRig rig;
        rig.host.paint();
        // Without a drawing the first paint fits the work area, with the same result as View
        // Region.
        expectTransformer(*rig.view, 0.56, 74.0, 30.0);
        EXPECT_FALSE(rig.view->m_bFitOnPaint);
        EXPECT_EQ(rig.host.getScrollInfo(SB_HORZ).nPage, 58u);
    }
    {
        ViewRig rig;
        rig.addPath({CKPoint(0, 0), CKPoint(100, 50)});
        rig.host.paint();
        expectTransformer(*rig.view, 7.6, 30.0, 120.0);
        rig.host.paint();  // only the first paint fits
        // Moves the drawing by hand after the fit; a paint that fitted again would put x0 back
        // from 35 to 30.
        rig.view->getTransformer()->move(5, 0);
        rig.host.paint();
        expectTransformer(*rig.view, 7.6, 35.0, 120.0);
    }
}

TEST(ViewPaint, BufferGrowsAndNeverShrinks)
{
    ViewRig rig(300, 200);
    rig.host.paint();
    CImageDC* first = rig.view->getMemDC();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(rig.view->getMemWidth(), 300);
    rig.host.resize(200, 100);
    rig.host.paint();
    // The same object for a smaller window shows that the buffer was reused, not built again.
    EXPECT_EQ(rig.view->getMemDC(), first);
    EXPECT_EQ(rig.view->getMemWidth(), 300);
    rig.host.resize(400, 150);
    rig.host.paint();
    EXPECT_EQ(rig.view->getMemWidth(), 400);
    // Once one side is too small, both sides take the window's size, so the height ends at 150
    // although the first window was 200 high.
    EXPECT_EQ(rig.view->getMemHeight(), 150);
}

TEST(ViewBus, HandlesItsNumbers)
{
    ViewRig rig;
    CKMessage options(KM_OPTIONS_CHANGED, L"");
    // The return value tells whether the view handled the message. Changed options also refresh
    // the attributes once and ask for a repaint.
    EXPECT_TRUE(rig.view->onMessage(&options, nullptr, 0));
    EXPECT_EQ(rig.host.m_iAttributeRefreshes, 1);
    EXPECT_TRUE(rig.host.isInvalidated());
    for (int id : {KM_SYSTEM_CHANGED, KM_RESERVED}) {
        CKMessage m(id, L"");
        EXPECT_TRUE(rig.view->onMessage(&m, nullptr, 0));
    }
    CKMessage active(KM_ACTIVE_VIEW, L"");
    EXPECT_FALSE(rig.view->onMessage(&active, nullptr, 0));
    // Delivered through the publisher too, and unsubscribed at the end.
    EXPECT_EQ(rig.publisher.getSubscriberCount(), 1);
    // Destroying the view must unsubscribe it, or the publisher would go on delivering to a dead
    // object.
    rig.view.reset();
    EXPECT_EQ(rig.publisher.getSubscriberCount(), 0);
}

TEST(ViewModes, LeavingLocateDropsTheMark)
{
    ViewRig rig;
    rig.view->setMode(CKView::MODE_LOCATE);
    // The mark is handed to the view, so the test doesn't delete it; leaving the mode must clear
    // the pointer.
    rig.view->m_pLocateMark = new CKPoint(1, 2);
    rig.view->setMode(IKOperationView::MODE_SELECT);
    EXPECT_EQ(rig.view->m_pLocateMark, nullptr);
    EXPECT_TRUE(rig.view->isMode(IKOperationView::MODE_SELECT));
}

TEST(ViewModes, RemoveLastPolyPoint)
{
    ViewRig rig;
    rig.view->setMode(CKView::MODE_POLY_AREA);
    rig.view->getPolyPoints().AddTail(new CKPoint(1, 1));
    rig.view->getPolyPoints().AddTail(new CKPoint(2, 2));
    rig.view->removeLastPolyPoint();
    EXPECT_EQ(rig.view->getPolyPoints().GetCount(), 1);
    EXPECT_EQ(rig.view->getMode(), CKView::MODE_POLY_AREA);
    rig.view->removeLastPolyPoint();
    // Taking away the only remaining point ends the polygon mode and returns to selecting.
    EXPECT_EQ(rig.view->getMode(), IKOperationView::MODE_SELECT);
}

TEST(ViewHelpers, VectorAngleAndRecolour)
{
    const double pi = 3.14159265358979323846;
    EXPECT_DOUBLE_EQ(CKView::vectorAngle(1, 1), pi / 4);
    // The angle is atan(y / x), plus pi when x is negative, so results run from -pi / 2 up to 3 *
    // pi / 2 and not from -pi to pi. With x zero, the sign of y decides, and the zero vector
    // counts as pointing down.
    EXPECT_DOUBLE_EQ(CKView::vectorAngle(-1, 1), -pi / 4 + pi);
    EXPECT_DOUBLE_EQ(CKView::vectorAngle(-1, -1), pi / 4 + pi);
    EXPECT_DOUBLE_EQ(CKView::vectorAngle(0, 2), pi / 2);
    EXPECT_DOUBLE_EQ(CKView::vectorAngle(0, -2), -pi / 2);
    EXPECT_DOUBLE_EQ(CKView::vectorAngle(0, 0), -pi / 2);

    auto* group = new CKCompound;
    auto* inner = new CKCompound;
    auto* a = new CKPath(0, 0);
    auto* b = new CKPath(1, 1);
    inner->addChildElement(b);
    group->addChildElement(a);
    group->addChildElement(inner);
    CKView::recolorLeaves(group, 4);
    EXPECT_EQ(a->getColorIndex(), 4);
    EXPECT_EQ(b->getColorIndex(), 4);
    // The colour goes through nested compounds to the paths, while the compounds themselves keep
    // -1.
    EXPECT_EQ(group->getColorIndex(), -1);
    delete group;
}

TEST(ViewRuler, TickStepsLengthsAndFloors)
{
    const struct {
        double zoom, step;
    } steps[] = {{1, 5}, {4, 2}, {100, 0.5}, {200, 0.1}, {0.56, 10}, {0.1, 50}, {0.01, 500}, {15, 1}};
    for (auto c : steps)
        EXPECT_DOUBLE_EQ(CKView::tickStep(c.zoom), c.step) << c.zoom;
    const struct {
        double v, step;
        int length;
    } lengths[] = {{0, 5, 7}, {50, 5, 7}, {25, 5, 3}, {5, 5, 2}, {-50, 5, 7}, {-25, 5, 3}, {1.0, 0.1, 7}, {0.5, 0.1, 3}};
    for (auto c : lengths)
        EXPECT_EQ(CKViewCtrl::tickLength(c.v, c.step), c.length) << c.v;
    const struct {
        double v, step, floor;
    } floors[] = {{12, 5, 10}, {10, 5, 10}, {0, 5, 0}, {-3, 5, -5}, {-10, 5, -10}, {-12, 5, -15}, {0.37, 0.1, 0.3}};
    for (auto c : floors)
        EXPECT_NEAR(floorToStep(c.v, c.step), c.floor, 1e-12) << c.v;
}

}  // namespace
