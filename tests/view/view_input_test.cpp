// The view's mouse and keys: the dispatch by mode, cursors, context menus,
// handle picks, click and band selection, handle drags as single undo steps,
// nudges, the zoom tool and the pan, placements and their timers,
// auto-scroll, engraving-area outlines and measuring.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "orvex/document/bitmap.h"
#include "orvex/document/die_position.h"
#include "orvex/document/engrave_area.h"
#include "orvex/document/palettes.h"
#include "orvex/lgp/grid_dot.h"
#include "orvex/lgp/lgp_grid.h"
#include "orvex/settings/device.h"
#include "orvex/settings/index_color.h"
#include "platform/file_dialog.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/kelm_base.h"
#include "view_test_support.h"

namespace {

// A view at 2 pixels per millimetre with the origin at pixel (100, 100).
struct InputRig : ViewRig {
    // The fixed transform makes the pixel numbers in the tests below predictable: document (20,
    // 10) is pixel (140, 120). The message box handler records each text as UTF-8 and answers with
    // the default for the box's type, so a refusal can be checked without a real box.
    InputRig()
    {
        view->m_bFitOnPaint = false;
        view->getTransformer()->set(2.0, 0.0, 100.0, 0.0, 2.0, 100.0);
        previous = platform::setMessageBoxHandler([this](const CString& text, UINT type) {
            boxes.push_back(text.ToUtf8());
            return platform::defaultMessageBoxAnswer(type);
        });
    }
    // The handler captures this rig, so it must not outlive it. Two rigs in one test nest: the
    // second saves the first one's handler and, being destroyed first, puts it back. Until then
    // message texts land in the newer rig's list.
    ~InputRig() { platform::setMessageBoxHandler(previous); }

    // Takes millimetres in the order left, top, right, bottom. The fifth point repeats the first,
    // which closes the path; the closed and open cases of the area and popup tests depend on that.
    CKPath* rect(double l, double t, double r, double b)
    {
        return addPath({{l, t}, {r, t}, {r, b}, {l, b}, {l, t}});
    }
    // Pixel of a document point.
    static CPoint px(double x, double y) { return CPoint(static_cast<int>(100 + 2 * x), static_cast<int>(100 + 2 * y)); }
    // Press and release on the same pixel, with no move between. MK_LBUTTON is set for the press
    // only, as Windows reports the buttons still held after a release.
    void click(CPoint p, UINT flags = 0)
    {
        view->OnLButtonDown(flags | MK_LBUTTON, p);
        view->OnLButtonUp(flags, p);
    }
    // Two moves, first to the midpoint in whole pixels and then to the end, so the drag code has
    // to cope with an intermediate position: (140, 120) to (160, 122) passes (150, 121). The flags
    // go with each of the four calls, so Shift or Ctrl counts as held throughout.
    void drag(CPoint from, CPoint to, UINT flags = 0)
    {
        view->OnLButtonDown(flags | MK_LBUTTON, from);
        view->OnMouseMove(flags | MK_LBUTTON, CPoint((from.x + to.x) / 2, (from.y + to.y) / 2));
        view->OnMouseMove(flags | MK_LBUTTON, to);
        view->OnLButtonUp(flags, to);
    }
    // The box is in document millimetres, not pixels, and covers the selection only. A test that
    // undoes a step selects again before it measures.
    CKRect selBox() { return doc.getSelectionBBox(); }
    // Taking the events empties the host's queue, so each call reports the popups since the last
    // one, and events of other kinds in between are dropped.
    std::vector<std::string> popups()
    {
        std::vector<std::string> out;
        for (const std::string& e : host.takeEvents())
            if (e.rfind("popup", 0) == 0)
                out.push_back(e);
        return out;
    }

    platform::MessageBoxHandler previous;
    std::vector<std::string> boxes;
};

// The limits are compared in document units. The default tolerance only absorbs the rounding of a
// transform and its products.
void expectBox(const CKRect& b, double l, double t, double r, double bt, double tol = 1e-6)
{
    EXPECT_NEAR(b.left, l, tol);
    EXPECT_NEAR(b.top, t, tol);
    EXPECT_NEAR(b.right, r, tol);
    EXPECT_NEAR(b.bottom, bt, tol);
}

// ------------------------------------------------------------ modes

TEST(ViewModes, ResetKeepsThePreviousModeAndClearsTheDragFlags)
{
    InputRig rig;
    // Leaving select mode stores MODE_SELECT as the previous mode. resetMode must not store
    // MODE_RECT_AREA over it, which the second check below would show.
    rig.view->setMode(CKView::MODE_RECT_AREA);
    rig.view->m_bRubberBand = rig.view->m_bXorShown = true;
    rig.view->resetMode();
    EXPECT_EQ(rig.view->getMode(), CKView::MODE_SELECT);
    EXPECT_EQ(rig.view->getPrevMode(), CKView::MODE_SELECT);  // setMode's previous value stays
    EXPECT_FALSE(rig.view->m_bRubberBand);
    EXPECT_FALSE(rig.view->m_bXorShown);
}

TEST(ViewModes, CursorByMode)
{
    InputRig rig;
    // Each row is a mode, the Shift state and the cursor resource expected. Shift makes a
    // difference in the rows of 0x80000002, where it turns 142 into 138.
    struct Case {
        DWORD mode;
        bool shift;
        int cursor;  // 0: the class cursor (not set)
    } cases[] = {
        {0x81, false, 140},  {0x30001, false, 140}, {0x80000002, false, 142}, {0x80000002, true, 138},
        {0x8, false, 139},   {0x400, false, 139},   {0x20, false, 139},       {0x40000, false, 139},
        {0x4000, false, 257}, {0x40, false, 0},      {0x80000000, false, 0},
    };
    for (const Case& c : cases) {
        rig.view->setMode(c.mode);
        rig.host.setKeys(c.shift, false);
        // The cursor is cleared before each call. Otherwise a row that expects 0 would read the
        // cursor left by the row before it and could not tell "not set" from "set to the same".
        rig.host.setCursor(0);
        const bool set = rig.view->OnSetCursor(HTCLIENT);
        EXPECT_EQ(set, c.cursor != 0) << std::hex << c.mode;
        EXPECT_EQ(rig.host.getCursor(), c.cursor) << std::hex << c.mode;
    }
    // Outside the client area the framework decides.
    rig.view->setMode(0x8);
    // 2 is HTCAPTION. Mode 0x8 gives cursor 139 inside the client area, so the refusal here comes
    // from the hit code and not from the mode.
    EXPECT_FALSE(rig.view->OnSetCursor(2));
}

TEST(ViewModes, SelectionCursorFollowsHandleAndSet)
{
    InputRig rig;
    rig.doc.addToSelection(rig.rect(0, 0, 100, 50));  // pixels (100,100)-(300,200)
    // The nine points are the centre, corners and edge middles of the pixel box. The same centre
    // gives 139 with the scale handles and 186 with the rotation handles, so the flag chooses the
    // cursor family and the position chooses its member.
    struct Case {
        CPoint at;
        bool rotate;
        int cursor;
    } cases[] = {{{200, 150}, false, 139}, {{200, 150}, true, 186}, {{100, 100}, false, 188},
                 {{300, 200}, true, 187},  {{300, 100}, false, 189}, {{100, 150}, false, 190},
                 {{300, 150}, true, 192},  {{200, 100}, false, 191}, {{200, 200}, true, 193}};
    for (const Case& c : cases) {
        rig.view->m_bRotateHandles = c.rotate;
        // The rotate set has its centre handle at m_ptCentre rather than at the middle of the box,
        // so the centre has to follow the selection before the hit test, or the row (200, 150)
        // with rotation would miss.
        rig.view->updateRotationCentre();
        rig.host.setCursorPos(POINT{c.at.x, c.at.y});
        EXPECT_TRUE(rig.view->OnSetCursor(HTCLIENT));
        EXPECT_EQ(rig.host.getCursor(), c.cursor);
    }
    // Pixel (150, 120) is inside the selection's box but out of reach of its handles; the nearest
    // ones are 50 pixels away across and 20 down. Being over the selection is not enough for a
    // handle cursor.
    rig.host.setCursorPos(POINT{150, 120});
    EXPECT_FALSE(rig.view->OnSetCursor(HTCLIENT));
    // No handle cursors while a placement follows the cursor.
    rig.view->setMode(0x800);
    // This is the point that gave a centre cursor in the table above, so only the mode can make
    // the answer false.
    rig.host.setCursorPos(POINT{200, 150});
    EXPECT_FALSE(rig.view->setSelectionCursor());
}

TEST(ViewModes, RightClickPopupsAndTheirEnabling)
{
    InputRig rig;
    // A popup event carries the menu's resource and then the enabled commands, with "-" for none.
    // With nothing selected the edit menu still comes, but all its items are grey.
    rig.view->OnRButtonUp(0, CPoint(300, 300));
    EXPECT_EQ(rig.popups(), std::vector<std::string>{"popup 381 -"});

    // Two points make an open path. It enables the general editing items, but the
    // light-guide-plate items 33105, 33127 and 33189 stay out of the list.
    CKPath* open = rig.addPath({{0, 0}, {10, 0}});
    rig.doc.addToSelection(open);
    rig.view->OnRButtonUp(0, CPoint(300, 300));
    EXPECT_EQ(rig.popups(), std::vector<std::string>{"popup 381 32994,33244,33025,32944,33079,33073,32960,33094"});

    // In a placement the edit menu comes and the placement goes on.
    rig.view->setMode(0x40);
    rig.view->OnRButtonUp(0, CPoint(300, 300));
    EXPECT_EQ(rig.popups().size(), 1u);
    EXPECT_EQ(rig.view->getMode(), 0x40u);

    // Measuring: the right button ends it, without a menu.
    rig.view->setMode(CKView::MODE_MEASURE);
    rig.view->OnRButtonUp(0, CPoint(300, 300));
    EXPECT_TRUE(rig.popups().empty());
    EXPECT_EQ(rig.view->getMode(), CKView::MODE_SELECT);

    // The debug menu in select mode, with its check marks.
    rig.setting.m_bDebug = true;
    rig.doc.clearSelection();
    // One toggle puts the check mark on 32824. The second toggle below removes it and also leaves
    // the program's switch as the test found it.
    rig.view->onToggleTrace();  // the program's Trace switch
    rig.view->OnRButtonUp(0, CPoint(300, 300));
    EXPECT_EQ(rig.popups(),
              std::vector<std::string>{"popup 168 32823,32849,32824,33058,33045,32836,32818,33041,33088"});
    EXPECT_EQ(rig.view->fillDebugPopup().checked, std::vector<UINT>{32824});
    rig.view->onToggleTrace();
    EXPECT_TRUE(rig.view->fillDebugPopup().checked.empty());
}

TEST(ViewModes, GroupClosedTestOfTheLgpItems)
{
    // A triangle that returns to its start and encloses an area, the plain good case.
    auto* closed = new CKPath(CKPoint(0, 0));
    closed->addSegment(new CKLineTo(CKPoint(5, 0)));
    closed->addSegment(new CKLineTo(CKPoint(5, 5)));
    closed->addSegment(new CKLineTo(CKPoint(0, 0)));
    // This path also ends where it began, but it runs out and back along y = 0. Comparing the
    // first and last points alone would accept it, so the test needs a check for area too.
    auto* flat = new CKPath(CKPoint(0, 0));
    flat->addSegment(new CKLineTo(CKPoint(5, 0)));
    flat->addSegment(new CKLineTo(CKPoint(0, 0)));
    CKCompound good, bad, empty;
    good.addChildElement(closed);
    closed->syncParent(&good);
    EXPECT_TRUE(CKView::isGroupClosed(&good));
    // The triangle already belongs to the first group, and an element has one parent, so the
    // second group gets a duplicate. One flat member is then enough to spoil a group whose other
    // member is fine.
    bad.addChildElement(closed->duplicate());
    bad.addChildElement(flat);  // closed but without area
    flat->syncParent(&bad);
    EXPECT_FALSE(CKView::isGroupClosed(&bad));
    // A group without children does not count as closed, so the rule is not merely "no open child
    // found".
    EXPECT_FALSE(CKView::isGroupClosed(&empty));
}

// ---------------------------------------------------------- handles

TEST(ViewHandles, OrderAndRadii)
{
    InputRig rig;
    const CKRect b(100, 100, 300, 200);
    // Points and box are in pixels. The codes are bits, row by row from left-top: 1, 2, 4 for the
    // top, 8, 16, 32 for the middle, 64, 128, 256 for the bottom, and 0xFFFF for no handle. The
    // reach is strict: 211.9 is within 12 pixels of the centre at 200 while 212 is not, and 105.9
    // is within 6 of the top edge while 106 is not.
    struct Case {
        double x, y;
        int code;
    } cases[] = {{200, 150, 16}, {211.9, 150, 16}, {212, 150, 0xFFFF}, {200, 105.9, 2}, {200, 106, 0xFFFF},
                 {100, 150, 8},  {300, 150, 32},   {200, 200, 128},    {100, 100, 1},    {300, 100, 4},
                 {100, 200, 64}, {304, 204, 256},  {150, 150, 0xFFFF}};
    for (const Case& c : cases)
        EXPECT_EQ(rig.view->hitTestHandles(CKPoint(c.x, c.y), b), c.code) << c.x << "," << c.y;
    // A tiny box: the centre wins over the corners around it.
    EXPECT_EQ(rig.view->hitTestHandles(CKPoint(101, 101), CKRect(100, 100, 104, 104)), 16);
    // In the rotate set the centre is the rotation centre.
    rig.view->m_bRotateHandles = true;
    // The rotation centre is kept in millimetres and converted for the test, so document (0, 0)
    // falls on the box's left-top corner.
    rig.view->m_ptCentre = CKPoint(0, 0);  // pixel (100, 100)
    // The corner and the rotation centre share this pixel, and the centre wins because it is tried
    // first. The middle of the box, which gave 16 in the table, now gives nothing.
    EXPECT_EQ(rig.view->hitTestHandles(CKPoint(100, 100), b), 16);
    EXPECT_EQ(rig.view->hitTestHandles(CKPoint(200, 150), b), 0xFFFF);
}

TEST(ViewHandles, LgpSelectionStartsADragOnlyFromTheCentre)
{
    InputRig rig;
    auto* grid = new CKLGPGrid(1);
    grid->m_dWidth = grid->m_dHeight = 50.0;
    ASSERT_TRUE(grid->generate(0));
    rig.doc.getRootCompound()->addChildElement(grid);
    grid->syncParent(rig.doc.getRootCompound());
    rig.doc.addToSelection(grid);
    // The pixel box is asked from the view instead of worked out from the 50 mm size, so the
    // presses land on the handles whatever extent the generated grid has.
    CKRect b = rig.view->selectionPixelBox();
    rig.view->OnLButtonDown(MK_LBUTTON, CPoint(static_cast<int>(b.left), static_cast<int>(b.top)));
    EXPECT_EQ(rig.view->getMode(), CKView::MODE_SELECT);
    // The release ends the first press before the second begins. The press on the centre then
    // enters the drag mode at once, without waiting for a move.
    rig.view->OnLButtonUp(0, CPoint(static_cast<int>(b.left), static_cast<int>(b.top)));
    rig.view->OnLButtonDown(MK_LBUTTON, CPoint(static_cast<int>((b.left + b.right) / 2), static_cast<int>((b.top + b.bottom) / 2)));
    EXPECT_EQ(rig.view->getMode(), CKView::MODE_HANDLE_DRAG);
}

// -------------------------------------------------------- selection

TEST(ViewSelect, ClickBandCtrlAndShift)
{
    InputRig rig;
    CKPath* a = rig.rect(0, 0, 20, 20);     // pixels 100..140
    CKPath* b = rig.rect(50, 0, 70, 20);    // pixels 200..240
    CKPath* c = rig.rect(10, 10, 30, 30);   // overlaps a
    // A click exactly 3 pixels from the press is a click (grown by 6: it
    // reaches a's edge at x 100 from 94).
    rig.view->OnLButtonDown(MK_LBUTTON, CPoint(94, 120));
    // The move of 3 pixels makes this more than a press and release on one spot, yet it must still
    // select like a click and not like a band, which would find nothing wholly inside it.
    rig.view->OnMouseMove(MK_LBUTTON, CPoint(94, 123));
    rig.view->OnLButtonUp(0, CPoint(94, 123));
    ASSERT_EQ(rig.doc.getSelectCount(), 1);
    EXPECT_TRUE(rig.doc.isSelected(a));
    // Overlap: the earlier child wins a click.
    rig.doc.clearSelection();
    // Grown by 6 pixels the click covers (132, 119)-(144, 131). The right edge of the first path
    // at x = 140 and the top edge of the overlapping one at y = 120 both run through that, so the
    // order of the children has to decide.
    rig.click(CPoint(138, 125));  // the band meets a's right and c's top edge
    EXPECT_TRUE(rig.doc.isSelected(a));
    EXPECT_FALSE(rig.doc.isSelected(c));
    // Shift adds another, Shift on a selected one removes it.
    rig.click(CPoint(220, 100), MK_SHIFT);
    EXPECT_TRUE(rig.doc.isSelected(b));
    EXPECT_EQ(rig.doc.getSelectCount(), 2);
    rig.click(CPoint(220, 100), MK_SHIFT);
    EXPECT_FALSE(rig.doc.isSelected(b));
    // A band right to left picks what lies wholly inside it.
    rig.doc.clearSelection();
    // The band covers (90, 90)-(250, 145). The first two paths end at y = 140 and are inside; the
    // third reaches down to 160 and is left out. The selection was emptied first, so the press
    // starts a band and the result is the band's alone.
    rig.drag(CPoint(250, 90), CPoint(90, 145));
    EXPECT_TRUE(rig.doc.isSelected(a));
    EXPECT_TRUE(rig.doc.isSelected(b));
    EXPECT_FALSE(rig.doc.isSelected(c));
    // With Ctrl it picks what it touches.
    rig.doc.clearSelection();
    // The band (90, 90)-(130, 130) holds no path completely: the first runs to 140 and the third
    // to 160. Without Ctrl this drag would therefore select nothing.
    rig.drag(CPoint(90, 90), CPoint(130, 130), MK_CONTROL);
    EXPECT_TRUE(rig.doc.isSelected(a));
    EXPECT_TRUE(rig.doc.isSelected(c));
    EXPECT_FALSE(rig.doc.isSelected(b));
    // A click on nothing empties the selection.
    rig.click(CPoint(600, 500));
    EXPECT_EQ(rig.doc.getSelectCount(), 0);
}

TEST(ViewSelect, ClickOnTheSelectionTogglesTheHandleSet)
{
    InputRig rig;
    CKPath* a = rig.rect(0, 0, 40, 20);  // pixels (100,100)-(180,140)
    rig.doc.addToSelection(a);
    // The click lands within the selection's box, so it changes the handle set instead of
    // selecting again. Entering the rotate set also places the rotation centre at the middle of
    // the box, (20, 10) mm; a second click goes back.
    rig.click(CPoint(130, 130));
    EXPECT_TRUE(rig.view->m_bRotateHandles);
    EXPECT_NEAR(rig.view->m_ptCentre.x, 20.0, 1e-9);
    EXPECT_NEAR(rig.view->m_ptCentre.y, 10.0, 1e-9);
    rig.click(CPoint(130, 130));
    EXPECT_FALSE(rig.view->m_bRotateHandles);
    // Bitmaps only ever show the scale handles.
    rig.doc.clearSelection();
    auto* bmp = new CKBitmap();
    rig.doc.getRootCompound()->addChildElement(bmp);
    bmp->syncParent(rig.doc.getRootCompound());
    rig.doc.addToSelection(a);
    rig.doc.addToSelection(bmp);
    // The same click on the same path toggled the handles above. The only difference is the bitmap
    // in the selection, so one bitmap is enough to keep a mixed selection on the scale handles.
    rig.click(CPoint(130, 130));
    EXPECT_FALSE(rig.view->m_bRotateHandles);
}

// ----------------------------------------------------------- drags

TEST(ViewDrag, CornerKeepsTheAspectRatioAsOneUndoStep)
{
    InputRig rig;
    rig.doc.addToSelection(rig.rect(0, 0, 20, 10));  // right-bottom corner at pixel (140, 120)
    // The count is taken after the path is added and compared after the drag. Both moves of the
    // drag and its release must add one step together, not one each.
    const int undo = static_cast<int>(rig.doc.getUndoList().GetCount());
    // Dragged by (+10, +1) mm: 22 x 11 from the fixed left-top corner.
    rig.drag(CPoint(140, 120), CPoint(160, 122));
    expectBox(rig.selBox(), 0, 0, 22, 11);
    EXPECT_EQ(rig.doc.getUndoList().GetCount(), undo + 1);
    EXPECT_EQ(rig.view->getMode(), CKView::MODE_SELECT);
    rig.doc.undo();
    // The box is read from the selection, so everything is selected afresh instead of relying on
    // what the undo leaves selected.
    rig.doc.selectAll(0xFFFF);
    expectBox(rig.selBox(), 0, 0, 20, 10);
}

TEST(ViewDrag, ClosedFormsOfKeepAspectScaleAndSkew)
{
    // Width to height is 2 to 1, so a corner may move 2 mm across for each 1 mm down. The smaller
    // of the two wishes in that proportion wins and the other axis is derived from it.
    const CKRect box(0, 0, 20, 10);
    // Dragging the left-top corner towards (-10, -1): the height leads.
    const CKPoint d = CKView::keepAspect(box, 1, CKPoint(-10, -1));
    // For (-10, -1) the height allows 1 mm, so the width follows with 2 mm: (-2, -1). For (-10,
    // -30) below, the width's 10 mm is the tighter limit and the height follows with 5.
    EXPECT_NEAR(d.x, -2.0, 1e-12);
    EXPECT_NEAR(d.y, -1.0, 1e-12);
    // ... towards (-10, -30): the width leads (|ey| >= |ex / k|).
    const CKPoint e = CKView::keepAspect(box, 1, CKPoint(-10, -30));
    EXPECT_NEAR(e.x, -10.0, 1e-12);
    EXPECT_NEAR(e.y, -5.0, 1e-12);
    const CKTransformer s = CKView::scaleFromHandle(box, 8, -5, 0);  // left edge 5 mm out
    // Moving the left edge 5 mm out makes the width 25 of 20, factor 1.25. The right edge at 20
    // must stay, so x0 = 20 - 25 = -5.
    EXPECT_NEAR(s.xx, 1.25, 1e-12);
    EXPECT_NEAR(s.x0, 20 - 20 * 1.25, 1e-12);
    EXPECT_NEAR(s.yy, 1.0, 1e-12);
    const CKTransformer t = CKView::scaleFromHandle(box, 128, 0, 5);
    // The bottom edge 5 mm down gives (10 + 5) / 10. The fixed top edge lies at y = 0, so no shift
    // is needed.
    EXPECT_NEAR(t.yy, 1.5, 1e-12);
    EXPECT_NEAR(t.y0, 0.0, 1e-12);
    // An axis of zero extent keeps the factor 1.
    const CKTransformer z = CKView::scaleFromHandle(CKRect(0, 5, 20, 5), 256, 4, 3);
    // 4 mm on a width of 20 gives 1.2. The height is 0, so the dragged 3 mm cannot be turned into
    // a factor; the axis is left alone and its shift stays 0, which keeps infinities out of the
    // selection's coordinates.
    EXPECT_NEAR(z.xx, 1.2, 1e-12);
    EXPECT_EQ(z.yy, 1.0);
    EXPECT_EQ(z.y0, 0.0);
    const CKTransformer k = CKView::skewFromHandle(box, 2, 5, 0);
    // The top middle handle moved 5 mm right shears about the bottom edge: x grows by 5 - 0.5 y,
    // which is 5 at y = 0 and 0 at y = 10.
    EXPECT_NEAR(k.xy, -0.5, 1e-12);
    EXPECT_NEAR(k.x0, 5.0, 1e-12);
    // The right middle handle would shear by dy over the width. With a width of 0 the slope stays
    // 0 instead of dividing by it.
    const CKTransformer k2 = CKView::skewFromHandle(CKRect(0, 0, 0, 10), 32, 0, 5);
    EXPECT_EQ(k2.yx, 0.0);
    // A positive angle turns from +x towards +y. As y grows downwards on the screen, a quarter
    // turn looks clockwise there.
    EXPECT_NEAR(CKView::angleAbout(CKPoint(0, 0), CKPoint(10, 0), CKPoint(0, 10)), M_PI / 2, 1e-12);
}

TEST(ViewDrag, EdgeRotationSkewAndCentre)
{
    InputRig rig;
    CKPath* p = rig.rect(0, 0, 20, 10);
    rig.doc.addToSelection(p);
    // Right edge (pixel 140,110) dragged 10 mm right: width 30.
    rig.drag(CPoint(140, 110), CPoint(160, 110));
    expectBox(rig.selBox(), 0, 0, 30, 10);
    // The rotate set: a corner turns the selection about the centre (15, 5).
    rig.click(CPoint(130, 110));
    ASSERT_TRUE(rig.view->m_bRotateHandles);
    // Right-top corner (pixel 160,100) to below the centre's right: the
    // vector from the centre (130,110) turns from (30,-10) to (10,30): +90 deg.
    rig.drag(CPoint(160, 100), CPoint(140, 140));
    // A box of 30 by 10 mm turned a quarter about (15, 5) is 10 wide and 30 high: 15 - 5 to 15 + 5
    // across and 5 - 15 to 5 + 15 down.
    expectBox(rig.selBox(), 10, -10, 20, 20, 1e-6);
    // Skew: the bottom middle moved 4 mm right keeps the top edge.
    rig.doc.undo();
    rig.doc.selectAll(0xFFFF);
    // At 2 pixels per millimetre the bottom middle handle would lie 10 pixels below the centre,
    // within the centre's reach of 12, and the centre is tested first. At 4 the distance is 20
    // pixels and the edge handle can be caught. The pixel numbers from here on use this zoom.
    rig.view->getTransformer()->set(4.0, 0.0, 100.0, 0.0, 4.0, 100.0);
    rig.view->m_bRotateHandles = true;
    rig.view->updateRotationCentre();
    rig.drag(CPoint(160, 140), CPoint(176, 140));  // bottom middle, 4 mm right
    // The bottom edge moves from 0..30 to 4..34 while the top edge stays at 0..30, so the box only
    // grows on the right, to 34.
    expectBox(rig.selBox(), 0, 0, 34, 10);
    // The centre handle of the rotate set only moves the centre.
    const int undo = static_cast<int>(rig.doc.getUndoList().GetCount());
    // Flag and centre are set directly, so the drag starts from a known state. The skewed box is
    // 34 mm wide, which puts its middle at x = 17.
    rig.view->m_bRotateHandles = true;
    rig.view->updateRotationCentre();
    CKPoint c = rig.view->m_ptCentre;  // (17, 5): pixel (168, 120)
    rig.drag(CPoint(168, 120), CPoint(208, 140));
    EXPECT_EQ(rig.doc.getUndoList().GetCount(), undo);
    // 40 by 20 pixels at 4 pixels per millimetre are 10 by 5 mm. The elements are untouched, so
    // there is nothing to undo and the count above stays the same.
    EXPECT_NEAR(rig.view->m_ptCentre.x, c.x + 10, 1e-9);
    EXPECT_NEAR(rig.view->m_ptCentre.y, c.y + 5, 1e-9);
}

TEST(ViewDrag, MoveWithShiftLockAndSnap)
{
    InputRig rig;
    rig.doc.addToSelection(rig.rect(0, 0, 20, 10));  // centre pixel (120, 110)
    // The motion is (20, 6) pixels, that is (10, 3) mm. Shift keeps the larger axis, so the 3 mm
    // down are lost.
    rig.drag(CPoint(120, 110), CPoint(140, 116), MK_SHIFT);
    expectBox(rig.selBox(), 10, 0, 30, 10);  // the smaller y motion dropped
    // Snap: the right-bottom corner (SnapMode 3) lands on the 10 mm grid.
    rig.setting.m_iSnapToGrid = 1;
    rig.setting.m_iSnapMode = 3;
    rig.drag(CPoint(140, 110), CPoint(155, 125));  // +7.5, +7.5 mm: corner (37.5, 17.5)
    // The corner at (37.5, 17.5) rounds to (40, 20) and the whole selection is carried along with
    // it, so its size of 20 by 10 stays. It is the corner that is snapped, not the distance moved.
    expectBox(rig.selBox(), 20, 10, 40, 20);
    // SnapMode 0 snaps the left-top corner; a spacing of 0 leaves the axis.
    rig.setting.m_iSnapMode = 0;
    rig.setting.m_iGridSpaceY = 0;
    rig.drag(CPoint(160, 130), CPoint(166, 133));  // +3, +1.5 mm
    // The left-top corner would reach (23, 11.5). x goes back to 20, so nothing moves across,
    // while y keeps the 1.5 mm because its spacing of 0 switches snapping off for that axis.
    expectBox(rig.selBox(), 20, 11.5, 40, 21.5);
    // A release less than 2 pixels away is a click, not a move.
    const int undo = static_cast<int>(rig.doc.getUndoList().GetCount());
    // The centre handle has moved with the selection to (30, 16.5) mm, pixel (160, 133). One pixel
    // of motion must not leave a step in the history.
    rig.drag(CPoint(160, 133), CPoint(161, 133));
    EXPECT_EQ(rig.doc.getUndoList().GetCount(), undo);
}

TEST(ViewDrag, SnapRoundsHalfAwayFromZero)
{
    // 15 / 10 = 1.5 goes to 2 and -1.5 to -2. Adding a half and taking the floor would give -10
    // for -15, so a drawing would snap differently on the two sides of the origin. A spacing of
    // zero or below returns the value as it came, without a division.
    struct Case {
        double v;
        int spacing;
        double out;
    } cases[] = {{14.9, 10, 10}, {15.0, 10, 20}, {-14.9, 10, -10}, {-15.0, 10, -20}, {7.0, 0, 7.0}, {7.0, -5, 7.0}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(CKView::snapToGrid(c.v, c.spacing), c.out) << c.v;
}

// ----------------------------------------------------------- keys

TEST(ViewKeys, ArrowsNudgeThreePixelsAtEveryZoom)
{
    InputRig rig;
    rig.doc.addToSelection(rig.rect(0, 0, 10, 10));
    rig.view->setMode(CKView::MODE_RECT_AREA);
    // Three pixels at 2 pixels per millimetre are 1.5 mm.
    rig.view->OnKeyDown(VK_RIGHT, 1, 0);
    expectBox(rig.selBox(), 1.5, 0, 11.5, 10);
    EXPECT_EQ(rig.view->getMode(), CKView::MODE_SELECT);  // an arrow ends the tool
    // At 0.5 pixels per millimetre the same three pixels are 6 mm, so the step grows as the view
    // zooms out. Up is towards smaller y.
    rig.view->getTransformer()->set(0.5, 0, 0, 0, 0.5, 0);
    rig.view->OnKeyDown(VK_UP, 1, 0);
    expectBox(rig.selBox(), 1.5, -6, 11.5, 4);
    EXPECT_EQ(rig.doc.getUndoList().GetCount(), 2);
}

TEST(ViewKeys, DeleteEscAndPreviewCancel)
{
    InputRig rig;
    rig.doc.addToSelection(rig.rect(0, 0, 10, 10));
    // Deletion happens on the release of the key. It goes through the history as one step.
    rig.view->OnKeyUp(VK_DELETE, 1, 0);
    EXPECT_TRUE(rig.doc.getRootCompound()->getChildElementList()->IsEmpty());
    EXPECT_EQ(rig.doc.getUndoList().GetCount(), 1);
    // Esc returns to select except in the polygon, drawing and node modes.
    struct Case {
        // The mode set before the key and the mode expected after it. The last three rows are the
        // ones that keep their mode.
        DWORD mode;
        DWORD after;
    } cases[] = {{0x8, 0x80000000}, {0x20, 0x80000000}, {0x40000, 0x80000000}, {0x80000002, 0x80000000},
                 {0x400, 0x400},     {0x1000, 0x1000},   {0x2000, 0x2000}};
    for (const Case& c : cases) {
        rig.view->setMode(c.mode);
        rig.view->OnKeyUp(VK_ESCAPE, 1, 0);
        EXPECT_EQ(rig.view->getMode(), c.after) << std::hex << c.mode;
    }
    // The press of Esc is handled apart from its release: it raises the cancel flag of the
    // preview's progress, whereas the release above changes the mode.
    rig.view->OnKeyDown(VK_ESCAPE, 1, 0);
    EXPECT_TRUE(rig.view->m_previewProgress.isCancel());
    // Ctrl released ends a pan.
    rig.view->setMode(CKView::MODE_PAN);
    rig.view->OnKeyUp(VK_CONTROL, 1, 0);
    EXPECT_EQ(rig.view->getMode(), CKView::MODE_SELECT);
}

TEST(ViewKeys, SelectAllAndLocateNode)
{
    InputRig rig;
    CCmdUI ui;
    ui.m_nID = 57642;
    // An update call asks for the state of Select All without running it. In an empty document the
    // item must be grey.
    rig.view->OnCmdMsg(57642, CN_UPDATE_COMMAND_UI, &ui, nullptr);
    EXPECT_FALSE(ui.m_bEnabled);
    rig.rect(0, 0, 10, 10);
    rig.rect(20, 0, 30, 10);
    rig.view->OnCmdMsg(57642, CN_COMMAND, nullptr, nullptr);
    EXPECT_EQ(rig.doc.getSelectCount(), 2);
    rig.view->OnCmdMsg(32804, CN_COMMAND, nullptr, nullptr);
    EXPECT_EQ(rig.view->getMode(), CKView::MODE_LOCATE);
    // The click is at (19, 1) mm, about 1.4 mm from the second rectangle's corner at (20, 0) and
    // about 9 mm from the nearest corner of the first. The mark takes the node's position, not the
    // cursor's.
    rig.click(rig.px(19, 1));
    ASSERT_NE(rig.view->m_pLocateMark, nullptr);
    EXPECT_NEAR(rig.view->m_pLocateMark->x, 20.0, 1e-9);
    EXPECT_NEAR(rig.view->m_pLocateMark->y, 0.0, 1e-9);
    ASSERT_EQ(rig.boxes.size(), 1u);
    EXPECT_EQ(rig.boxes[0], "The closest node is at (20.000,0.000).");
    // The tool stays on after a hit so that further nodes can be asked for. Sending the command a
    // second time ends it and removes the mark.
    EXPECT_EQ(rig.view->getMode(), CKView::MODE_LOCATE);
    rig.view->OnCmdMsg(32804, CN_COMMAND, nullptr, nullptr);
    EXPECT_EQ(rig.view->getMode(), CKView::MODE_SELECT);
    EXPECT_EQ(rig.view->m_pLocateMark, nullptr);
}

// ------------------------------------------------------ zoom and pan

TEST(ViewZoomPan, ZoomToolClickShiftAndBand)
{
    InputRig rig;
    rig.view->setMode(CKView::MODE_SELECT | CKView::MODE_ZOOM);
    // A plain click doubles the zoom, 2 to 4, and Shift halves it again.
    rig.click(CPoint(300, 300));
    EXPECT_DOUBLE_EQ(rig.view->getZoom(), 4.0);
    rig.click(CPoint(300, 300), MK_SHIFT);
    EXPECT_DOUBLE_EQ(rig.view->getZoom(), 2.0);
    // A band 3 pixels high counts as a click.
    rig.drag(CPoint(300, 300), CPoint(400, 303));
    // The band is 100 pixels wide, yet the click rule applies because one side is too small. A fit
    // to such a strip is avoided and the zoom just doubles.
    EXPECT_DOUBLE_EQ(rig.view->getZoom(), 4.0);
    // A larger band is fitted; the tool stays on.
    rig.drag(CPoint(100, 100), CPoint(200, 200));
    // The band is 100 by 100 pixels, less than the drawing area in both directions, so fitting it
    // has to enlarge. The exact factor is left open.
    EXPECT_GT(rig.view->getZoom(), 4.0);
    EXPECT_TRUE(rig.view->isMode(CKView::MODE_ZOOM));
    // A double click with the zoom tool on does nothing.
    rig.doc.addToSelection(rig.rect(0, 0, 1, 1));
    rig.view->OnLButtonDblClk(0, CPoint(100, 100));
}

TEST(ViewZoomPan, MiddleButtonPansByTheWholeDragOnRelease)
{
    InputRig rig;
    rig.view->setMode(CKView::MODE_LOCATE);
    // The pan interrupts the current tool. Its mode is remembered and returns on release, so a pan
    // in the middle of Locate Node does not cancel it.
    rig.view->OnMButtonDown(MK_MBUTTON, CPoint(300, 300));
    EXPECT_EQ(rig.view->getMode(), CKView::MODE_PAN);
    rig.view->OnMouseMove(MK_MBUTTON, CPoint(320, 310));
    EXPECT_DOUBLE_EQ(rig.view->transformer().x0, 100.0);  // moves only repaint
    EXPECT_EQ(rig.host.getCursor(), 238);
    rig.view->OnMButtonUp(0, CPoint(350, 280));
    // The shift is measured from the press, not from the last move: 350 - 300 = 50 across and 280
    // - 300 = -20 down. The move to (320, 310) leaves no trace in the transform.
    EXPECT_DOUBLE_EQ(rig.view->transformer().x0, 150.0);
    EXPECT_DOUBLE_EQ(rig.view->transformer().y0, 80.0);
    EXPECT_EQ(rig.view->getMode(), CKView::MODE_LOCATE);
}

TEST(ViewZoomPan, WheelDoesNotZoomDuringAPlacement)
{
    InputRig rig;
    // During a placement the wheel is reported as not handled and the zoom stays at 2. The outline
    // that follows the cursor has its size in pixels, which is right for one zoom only.
    for (DWORD mode : {0x40u, 0x81u, 0x800u, 0x10001u, 0x20000u}) {
        rig.view->setMode(mode);
        EXPECT_FALSE(rig.view->onMouseWheel(0, 120, POINT{300, 300}));
        EXPECT_DOUBLE_EQ(rig.view->getZoom(), 2.0);
    }
}

// ------------------------------------------------------- placement

// A drawing of two paths, or of a bitmap and a path, waiting in mode 0x40.
CKRootCompound* waitingDrawing(InputRig& rig, bool bitmapFirst)
{
    auto* drawing = new CKRootCompound();
    if (bitmapFirst) {
        auto* bmp = new CKBitmap();
        bmp->transformTransformer(nullptr);
        drawing->addChildElement(bmp);
        bmp->syncParent(drawing);
    }
    // The two lines run from (5, 5) to (10, 8) and from (15, 5) to (20, 8). The box does not start
    // at the origin, so a placement that forgot to subtract its corner would show.
    for (int i = 0; i < 2; ++i) {
        auto* p = new CKPath(CKPoint(5 + 10 * i, 5));
        p->addSegment(new CKLineTo(CKPoint(10 + 10 * i, 8)));
        drawing->addChildElement(p);
        p->syncParent(drawing);
    }
    // The view owns the drawing from here on: a click puts its contents into the document, and
    // abandoning the placement deletes it. The pointer is set before the mode so that the mode has
    // something to place.
    rig.view->m_pPlaceDrawing = drawing;
    rig.view->setMode(CKView::MODE_IMPORT_PLACE);
    return drawing;
}

TEST(ViewPlacement, ImportPlacedAsOneGroupWithAndWithoutSnap)
{
    InputRig rig;
    waitingDrawing(rig, false);  // box (5,5)-(20,8)
    // The left-top corner of the drawing's box goes to the clicked point. The box is 15 by 3 mm,
    // hence (30, 40)-(45, 43).
    rig.click(rig.px(30, 40));
    CKObList* children = rig.doc.getRootCompound()->getChildElementList();
    ASSERT_EQ(children->GetCount(), 1);
    auto* group = dynamic_cast<CKCompound*>(static_cast<CKElement*>(children->GetHead()));
    ASSERT_NE(group, nullptr);
    expectBox(group->getBBox(), 30, 40, 45, 43);
    EXPECT_EQ(rig.view->m_pPlaceDrawing, nullptr);
    EXPECT_EQ(rig.view->getMode(), CKView::MODE_SELECT);
    EXPECT_EQ(rig.doc.getUndoList().GetCount(), 1);

    // With snapping on, the clicked point is rounded before the drawing is placed. The y of -15
    // lies exactly between two grid lines and goes away from zero to -20.
    rig.setting.m_iSnapToGrid = 1;
    waitingDrawing(rig, false);
    rig.click(CPoint(129, 100 + 2 * -15));  // x 14.5 -> 10, y -15 -> -20
    auto* second = static_cast<CKElement*>(children->GetTail());
    expectBox(second->getBBox(), 10, -20, 25, -17);
}

TEST(ViewPlacement, ImportWithABitmapFirstArrivesElementByElement)
{
    InputRig rig;
    waitingDrawing(rig, true);
    rig.click(rig.px(0, 0));
    // The bitmap and the two paths are direct children of the root, with no group around them, and
    // all three are selected.
    EXPECT_EQ(rig.doc.getRootCompound()->getChildElementList()->GetCount(), 3);
    EXPECT_EQ(rig.doc.getSelectCount(), 3);
}

TEST(ViewPlacement, ImportCommandFilterTimerAndMissingFile)
{
    InputRig rig;
    EXPECT_EQ(CKView::importFilter(25000000).Find(L"dst"), -1);
    EXPECT_NE(CKView::importFilter(40000000).Find(L"Tajima(*.dst)|*.dst|"), -1);
    std::vector<platform::FileDialogRequest> asked;
    std::string answer = "cancel";
    // The handler captures the local list and answer by reference, so the previous one is put back
    // before they go out of scope. The first command is cancelled; the second gets a path.
    auto previous = platform::setFileDialogHandler([&](const platform::FileDialogRequest& r, CString& path) {
        asked.push_back(r);
        if (answer == "cancel")
            return static_cast<int>(IDCANCEL);
        path = CString(answer.c_str());
        return static_cast<int>(IDOK);
    });
    rig.view->OnCmdMsg(32773, CN_COMMAND, nullptr, nullptr);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].flags, 0x80064u);
    // Cancelling must leave no trace: the status line is back at its idle text and no placement
    // has begun.
    EXPECT_EQ(rig.host.getStatusText(), CString(L"Ready"));
    EXPECT_EQ(rig.view->getMode(), CKView::MODE_SELECT);

    // ORVEX_HOME must be set when the test runs, as a std::string cannot be made from a null
    // pointer. The dialog accepts the name although the file is absent, so the check has to come
    // from the import itself.
    answer = std::string(std::getenv("ORVEX_HOME")) + "/missing.dxf";
    rig.view->OnCmdMsg(32773, CN_COMMAND, nullptr, nullptr);
    EXPECT_EQ(rig.boxes, std::vector<std::string>{"File does not exist."});
    EXPECT_EQ(rig.view->getMode(), CKView::MODE_SELECT);
    platform::setFileDialogHandler(previous);

    // Disabled outside select mode.
    rig.view->setMode(CKView::MODE_LOCATE);
    CCmdUI ui;
    ui.m_nID = 32773;
    rig.view->OnCmdMsg(32773, CN_UPDATE_COMMAND_UI, &ui, nullptr);
    EXPECT_FALSE(ui.m_bEnabled);
}

TEST(ViewPlacement, TimerSwitchesToFollowAndDrawsTheOutline)
{
    InputRig rig;
    rig.view->m_pPlaceDrawing = new CKRootCompound();
    // The outline takes its size from this field, in pixels. The drawing itself can therefore be
    // empty here.
    rig.view->m_szPlaceDrawing = CSize(30, 20);
    rig.view->setMode(CKView::MODE_IMPORT_WAIT);
    rig.host.setCursorPos(POINT{300, 300});
    // Earlier events are thrown away, so the list checked after the timer holds only what the
    // timer caused.
    rig.host.takeEvents();
    // The waiting mode lasts until its timer fires. That step reads the cursor, draws the first
    // outline there, switches to the following mode and kills its own timer, so it runs once.
    rig.view->onTimer(CKView::TIMER_IMPORT);
    EXPECT_EQ(rig.view->getMode(), CKView::MODE_IMPORT_PLACE);
    EXPECT_EQ(rig.view->m_ptLast, CPoint(300, 300));
    EXPECT_TRUE(rig.view->m_bXorShown);
    EXPECT_EQ(rig.host.takeEvents(), std::vector<std::string>{"timer kill 2"});
    rig.view->OnMouseMove(0, CPoint(310, 305));
    EXPECT_EQ(rig.view->m_ptLast, CPoint(310, 305));
    EXPECT_TRUE(rig.view->m_bRubberBand);
}

TEST(ViewPlacement, AbandonedPlacementFreesItsObject)
{
    // Leaving the placement by Esc, or replacing it, deletes the waiting
    // object (the sanitizer's leak check holds the test to it).
    InputRig rig;
    rig.view->m_pPlaceDrawing = new CKRootCompound();
    // Going from waiting to following is a step within the same placement and must keep the
    // drawing, although it too passes through setMode.
    rig.view->setMode(CKView::MODE_IMPORT_WAIT);
    rig.view->setMode(CKView::MODE_IMPORT_PLACE);
    ASSERT_NE(rig.view->m_pPlaceDrawing, nullptr);
    // A pan comes back to the placement.
    rig.view->OnMButtonDown(MK_MBUTTON, CPoint(300, 300));
    // The pan changes the mode twice, out and back. Freeing the drawing on each departure from the
    // placement mode would lose it here.
    rig.view->OnMButtonUp(0, CPoint(300, 300));
    ASSERT_NE(rig.view->m_pPlaceDrawing, nullptr);
    EXPECT_EQ(rig.view->getMode(), CKView::MODE_IMPORT_PLACE);
    rig.view->OnKeyUp(VK_ESCAPE, 1, 0);
    EXPECT_EQ(rig.view->m_pPlaceDrawing, nullptr);
    EXPECT_EQ(rig.view->getMode(), CKView::MODE_SELECT);
}

TEST(ViewPlacement, LgpPlacementNeedsAnLgpDevice)
{
    InputRig rig;
    auto* grid = new CKLGPGrid(1);
    grid->m_dWidth = grid->m_dHeight = 10.0;
    ASSERT_TRUE(grid->generate(0));
    // The call takes the element over even when it refuses it, so the test must not touch or
    // delete the grid afterwards. A null element gives the same answer, 0.
    EXPECT_EQ(rig.view->startLgpPlacement(grid), 0);  // no device: refused and deleted
    EXPECT_EQ(rig.view->startLgpPlacement(nullptr), 0);
    EXPECT_EQ(rig.view->getMode(), CKView::MODE_SELECT);
}

// ---------------------------------------------------------- auto-scroll

TEST(ViewAutoScroll, ScrollsInRectAreaModeButNotInSelectMode)
{
    InputRig rig;  // drawing area (20,20)-(800,600)
    // The flags are bits: 1 right, 2 left, 4 top, 8 bottom, so a corner combines two. The point at
    // y = 30 shows that 10 pixels from the border still count.
    EXPECT_EQ(rig.view->edgeFlags(CPoint(795, 300)), 1);
    EXPECT_EQ(rig.view->edgeFlags(CPoint(25, 595)), 2 | 8);
    EXPECT_EQ(rig.view->edgeFlags(CPoint(400, 30)), 4);
    EXPECT_EQ(rig.view->edgeFlags(CPoint(400, 300)), 0);

    rig.view->setMode(CKView::MODE_RECT_AREA);
    rig.view->OnLButtonDown(MK_LBUTTON, CPoint(400, 300));
    rig.host.takeEvents();
    rig.view->OnMouseMove(MK_LBUTTON, CPoint(795, 300));
    EXPECT_EQ(rig.host.takeEvents(), std::vector<std::string>{"timer set 1 100"});
    rig.view->onTimer(CKView::TIMER_SCROLL);
    // The scroll moves the origin 80 pixels left and the anchor with it, from 400 to 320. The
    // band's start thus stays on the same document point: (400 - 100) / 2 = (320 - 20) / 2 = 150
    // mm.
    EXPECT_DOUBLE_EQ(rig.view->transformer().x0, 20.0);  // 100 - 80
    EXPECT_EQ(rig.view->m_ptAnchor, CPoint(320, 300));
    // Moving 5 pixels away stops it (still at the border, the band starts
    // it again from there); away from the border it stays stopped.
    rig.view->OnMouseMove(MK_LBUTTON, CPoint(790, 300));
    EXPECT_EQ(rig.host.takeEvents(), (std::vector<std::string>{"timer kill 1", "timer set 1 100"}));
    EXPECT_EQ(rig.view->m_ptScroll, CPoint(790, 300));
    rig.view->OnMouseMove(MK_LBUTTON, CPoint(700, 300));
    EXPECT_EQ(rig.host.takeEvents(), std::vector<std::string>{"timer kill 1"});
    rig.view->OnLButtonUp(0, CPoint(700, 300));

    // Select mode: the timer may start, its step stops without scrolling.
    InputRig sel;
    sel.view->OnLButtonDown(MK_LBUTTON, CPoint(400, 300));
    sel.view->OnMouseMove(MK_LBUTTON, CPoint(795, 300));
    // A timer started by the move would show up in the queue, so it is emptied. Only the kill
    // caused by the timer step is then compared.
    sel.host.takeEvents();
    sel.view->onTimer(CKView::TIMER_SCROLL);
    EXPECT_DOUBLE_EQ(sel.view->transformer().x0, 100.0);
    EXPECT_EQ(sel.host.takeEvents(), std::vector<std::string>{"timer kill 1"});
}

// ------------------------------------------------------------- areas

TEST(ViewAreas, RectangleAreaMadeAndRefused)
{
    InputRig rig;
    // Two closed squares to be enclosed; the third one, at 50 to 60 mm, is the obstacle for the
    // first attempt.
    CKPath* a = rig.rect(0, 0, 10, 10);
    CKPath* b = rig.rect(20, 0, 30, 10);
    rig.rect(50, 0, 60, 10);
    rig.addPath({{5, 20}, {100, 20}});  // an open path across: ignored
    rig.view->setMode(CKView::MODE_RECT_AREA);
    // Across the third closed path: refused, the mode stays.
    rig.drag(rig.px(-5, -5), rig.px(55, 15));
    EXPECT_EQ(rig.boxes, std::vector<std::string>{"This rectangle cannot intersect with any graphics."});
    EXPECT_EQ(rig.view->getMode(), CKView::MODE_RECT_AREA);
    // A refusal changes nothing in the document. As the tool also stays on, the next drag can try
    // again straight away.
    EXPECT_EQ(rig.doc.getUndoList().GetCount(), 0);
    // Around the two: one engraving area of both.
    rig.drag(rig.px(-5, -5), rig.px(35, 25));
    EXPECT_EQ(rig.view->getMode(), CKView::MODE_SELECT);
    ASSERT_EQ(rig.doc.getUndoList().GetCount(), 1);
    // The new area is what the step leaves selected. The squares are moved into it, not copied:
    // their parent is now the area.
    auto* area = dynamic_cast<CKEngraveArea*>(static_cast<CKElement*>(rig.doc.getSelectList()->GetHead()));
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(a->getParent(), area);
    EXPECT_EQ(b->getParent(), area);
}

TEST(ViewAreas, PolygonAreaClosesNearTheFirstPointOrIsRefused)
{
    // The geometry kernel has to be running for the outline tests. It is declared before the rigs,
    // so it is cleaned up after both have been destroyed.
    struct Kernel {
        Kernel() { CKKelmBase::initialize(); }
        ~Kernel() { CKKelmBase::cleanUp(); }
    } kernel;
    InputRig rig;
    CKPath* a = rig.rect(0, 0, 10, 10);
    rig.view->setMode(CKView::MODE_POLY_AREA);
    for (CPoint p : {rig.px(-5, -5), rig.px(15, -5), rig.px(15, 15), rig.px(-5, 15)})
        rig.click(p);
    // The fourth corner does not close the outline by itself; the points wait until a click comes
    // back to the first one or the outline is finished otherwise.
    EXPECT_EQ(rig.view->getPolyPoints().GetCount(), 4);
    rig.click(rig.px(-5, -5) + CPoint(3, 2));  // within 4 pixels of the first
    EXPECT_EQ(rig.view->getPolyPoints().GetCount(), 0);
    EXPECT_EQ(rig.view->getMode(), CKView::MODE_SELECT);
    EXPECT_NE(dynamic_cast<CKEngraveArea*>(a->getParent()), nullptr);

    // An outline crossing a path is refused with 63455; one around nothing
    // is dropped silently; Enter closes the outline.
    InputRig cross;
    cross.rect(0, 0, 10, 10);
    cross.view->setMode(CKView::MODE_POLY_AREA);
    for (CPoint p : {cross.px(5, -5), cross.px(15, -5), cross.px(15, 15)})
        cross.click(p);
    // Closing the triangle draws a line from (15, 15) back to (5, -5). It cuts the square at (7.5,
    // 0) and (10, 5), so the crossing arises only from the closing side and the top one stays
    // clear.
    cross.view->OnKeyDown(VK_RETURN, 1, 0);
    EXPECT_EQ(cross.boxes, std::vector<std::string>{"This rectangle cannot intersect with any graphics."});
    EXPECT_EQ(cross.view->getMode(), CKView::MODE_POLY_AREA);
    // The refused points are discarded while the mode stays, so the three clicks below begin a new
    // outline.
    EXPECT_EQ(cross.view->getPolyPoints().GetCount(), 0);
    for (CPoint p : {cross.px(50, 50), cross.px(60, 50), cross.px(60, 60)})
        cross.click(p);
    cross.view->finishPolyArea();
    // Still one box, the one from the refusal above: an outline around nothing gives no message
    // and no step.
    EXPECT_EQ(cross.boxes.size(), 1u);
    EXPECT_EQ(cross.doc.getUndoList().GetCount(), 0);
}

// ---------------------------------------------------------- measuring

struct MeasureHooks : CKViewHooks {
    // The counter tells whether a measurement was reported at all, which the stored values alone
    // could not, since they keep their last state.
    void setMeasurement(const CKMeasurement& m) override { last = m, ++count; }
    void showMeasureWindow(bool show) override { shown = show; }
    CKMeasurement last;
    int count = 0;
    bool shown = false;
};

// The nearest mark point of all runs of a grid, in millimetres.
CKPoint nearestMark(CKGridDot* grid, const CKPoint& p, double& best)
{
    // A plain search over the runs, independent of the view's own. best goes in and out: negative
    // means nothing found yet, and a run counts only when it is strictly nearer. If none beats the
    // value passed in, the result is (0, 0) and best is unchanged.
    CKTransformer t;
    const bool has = grid->getGridTransformer(t);
    CKPoint out(0, 0);
    for (CKGridDotRow* row : *grid->getRows())
        for (CKGridDotLine* run : row->m_pLines) {
            // Mark points are in the grid's own coordinates and have to go through its transform,
            // where there is one, before they can be compared with a document point.
            CKPoint q = run->getMarkPt();
            if (has)
                t.transform(q);
            const double d = std::hypot(q.x - p.x, q.y - p.y);
            if (best < 0 || d < best) {
                best = d;
                out = q;
            }
        }
    return out;
}

TEST(ViewMeasure, LineGridReportsTheNearerDotOfEitherChild)
{
    InputRig rig;
    MeasureHooks hooks;
    rig.view->setHooks(&hooks);
    auto* grid = new CKLGPGrid(1);
    grid->m_dWidth = grid->m_dHeight = 10.0;
    ASSERT_TRUE(grid->generate(0));
    rig.doc.getRootCompound()->addChildElement(grid);
    grid->syncParent(rig.doc.getRootCompound());
    rig.view->setMode(CKView::MODE_MEASURE);
    const CKRect box = grid->getBBox();
    const CKPoint at(box.left + 3.2, box.top + 4.1);
    double best = -1;
    // This call matters for the distance it leaves in best, which the vertical grid then has to
    // beat. If it does not, the second call returns (0, 0), and the horizontal result is taken
    // below.
    nearestMark(grid->getHorGrid(), at, best);
    const CKPoint expected = nearestMark(grid->getVerGrid(), at, best);
    // Any nearer horizontal dot would have won; the expected one is the
    // nearest of both grids.
    double bestHor = -1;
    const CKPoint hor = nearestMark(grid->getHorGrid(), at, bestHor);
    const CKPoint want = bestHor <= best ? hor : expected;
    // The click is rounded to whole pixels and so lies up to 0.25 mm off the intended point on
    // each axis. The tolerance of 0.6 mm below leaves room for that.
    rig.click(CPoint(static_cast<int>(std::lround(100 + 2 * at.x)), static_cast<int>(std::lround(100 + 2 * at.y))));
    ASSERT_GE(hooks.count, 1);
    EXPECT_TRUE(hooks.shown);
    EXPECT_NEAR(hooks.last.point.x, want.x, 0.6);
    EXPECT_NEAR(hooks.last.point.y, want.y, 0.6);
    // Measuring selects the grid that was hit, and the tool stays on for the next click.
    EXPECT_EQ(rig.doc.getSelectCount(), 1);
    EXPECT_EQ(rig.view->getMode(), CKView::MODE_MEASURE);
    // Outside every grid nothing happens.
    hooks.count = 0;
    rig.click(rig.px(box.right + 20, box.bottom + 20));
    EXPECT_EQ(hooks.count, 0);
}

TEST(ViewMeasure, DotGridGapsByDistanceStyle)
{
    InputRig rig;
    MeasureHooks hooks;
    rig.view->setHooks(&hooks);
    auto* lines = new CKLGPGrid(1);
    lines->m_dWidth = lines->m_dHeight = 10.0;
    // With the vertical direction off, only the horizontal grid is used, which leaves one set of
    // rows to edit by hand.
    lines->m_bGridVertical = 0;
    ASSERT_TRUE(lines->generate(0));
    CKGridDot* grid = lines->getHorGrid();
    ASSERT_NE(grid, nullptr);
    CKGridDotRowList& rows = *grid->getRows();
    // The middle row needs a neighbour before it, because the distance between rows is checked as
    // well.
    ASSERT_GE(rows.size(), 3u);
    // Hand-made runs on the middle row: 1..2, 4..7, 9..9.5 (grid units).
    CKGridDotRow* mid = rows[rows.size() / 2];
    // The generated runs are deleted before the list is replaced, since assigning the list would
    // only drop their pointers. The new runs belong to the row in their place.
    mid->deleteLines();
    mid->m_pLines = {new CKGridDotLine(1, 2, mid->rowY), new CKGridDotLine(4, 7, mid->rowY),
                     new CKGridDotLine(9, 9.5, mid->rowY)};
    CKTransformer t;
    const bool has = grid->getGridTransformer(t);
    CKPoint target = mid->m_pLines[1]->getMarkPt();
    if (has)
        t.transform(target);
    double best = -1;
    grid->m_bDotDistanceStyle = 0;
    ASSERT_TRUE(rig.view->measureDotGrid(grid, target, best));
    // Style 0 measures between the ends of neighbouring runs. The middle run 4..7 is 3 long.
    EXPECT_DOUBLE_EQ(hooks.last.length, 3.0);
    EXPECT_DOUBLE_EQ(hooks.last.gap3, 2.0);  // from 2 to 4
    EXPECT_DOUBLE_EQ(hooks.last.gap4, 2.0);  // from 7 to 9
    EXPECT_DOUBLE_EQ(hooks.last.gap1, mid->rowY - rows[rows.size() / 2 - 1]->rowY);
    EXPECT_EQ(hooks.last.vertical, 0);
    // The distance is reset for the second measurement; otherwise the run would have to be nearer
    // than itself to count.
    best = -1;
    grid->m_bDotDistanceStyle = 1;
    ASSERT_TRUE(rig.view->measureDotGrid(grid, target, best));
    // Style 1 measures between mark points, the middles of the runs: 1.5, 5.5 and 9.25. The same
    // three runs give 4 and 3.75 instead of 2 and 2.
    EXPECT_DOUBLE_EQ(hooks.last.gap3, 5.5 - 1.5);   // between the mark points
    EXPECT_DOUBLE_EQ(hooks.last.gap4, 9.25 - 5.5);
    // This grid never entered a document, so the test has to free it, and its rows with the
    // hand-made runs go with it.
    delete lines;
}

}  // namespace

namespace {

// Dialog hooks that answer OK and count what the view asked for.
struct OkHooks : CKViewHooks {
    // Plays a user who types 40 by 20 and confirms. The mode tells the two uses apart: 1 for a new
    // frame, 0 for an existing one that was double-clicked.
    bool editFrame(CKDiePosition* frame, int mode) override
    {
        frame->m_dRectWidth = 40.0;
        frame->m_dRectHigh = 20.0;
        modes.push_back(mode);
        return true;
    }
    void showCutSetting(int layer) override { cut.push_back(layer); }
    void showEngraveSetting(int layer) override { engrave.push_back(layer); }
    std::vector<int> modes, cut, engrave;
};

TEST(ViewPlacement, LocationFrameWaitsFollowsAndIsPlacedAtTheCursor)
{
    InputRig rig;
    OkHooks hooks;
    rig.view->setHooks(&hooks);
    rig.host.takeEvents();
    rig.view->OnCmdMsg(32977, CN_COMMAND, nullptr, nullptr);
    EXPECT_EQ(hooks.modes, std::vector<int>{1});
    ASSERT_NE(rig.view->m_pPlaceFrame, nullptr);
    EXPECT_EQ(rig.view->getMode(), CKView::MODE_FRAME_WAIT);
    EXPECT_EQ(rig.host.takeEvents(), std::vector<std::string>{"timer set 5 100"});
    const CKRect box = rig.view->m_pPlaceFrame->getBBox();
    // The outline's size is the box at the current zoom of 2, rounded to the nearest pixel by
    // adding a half and cutting off.
    EXPECT_EQ(rig.view->m_szPlaceFrame.cx, static_cast<int>(std::trunc(box.width() * 2 + 0.5)));
    rig.host.setCursorPos(POINT{200, 200});
    // A click places the frame only after the waiting mode is over, so the timer step comes first.
    rig.view->onTimer(CKView::TIMER_FRAME);
    EXPECT_EQ(rig.view->getMode(), CKView::MODE_FRAME_PLACE);
    rig.view->OnMouseMove(0, CPoint(300, 300));
    rig.click(CPoint(300, 300));  // document point (100, 100)
    EXPECT_EQ(rig.view->m_pPlaceFrame, nullptr);
    EXPECT_EQ(rig.view->getMode(), CKView::MODE_SELECT);
    ASSERT_EQ(rig.doc.getSelectCount(), 1);
    auto* placed = static_cast<CKElement*>(rig.doc.getSelectList()->GetHead());
    // Pixel 300 is (300 - 100) / 2 = 100 mm, and the frame's left-top corner lands there.
    EXPECT_NEAR(placed->getBBox().left, 100.0, 1e-6);
    EXPECT_NEAR(placed->getBBox().top, 100.0, 1e-6);
    EXPECT_EQ(rig.doc.getUndoList().GetCount(), 1);

    // A second frame abandoned by another command is freed.
    rig.view->OnCmdMsg(32977, CN_COMMAND, nullptr, nullptr);
    ASSERT_NE(rig.view->m_pPlaceFrame, nullptr);
    rig.view->OnCmdMsg(32804, CN_COMMAND, nullptr, nullptr);  // Locate Node
    EXPECT_EQ(rig.view->m_pPlaceFrame, nullptr);
}

TEST(ViewDoubleClick, OpensTheDialogOfTheSelection)
{
    InputRig rig;
    OkHooks hooks;
    rig.view->setHooks(&hooks);
    CKPath* p = rig.rect(0, 0, 10, 10);
    p->setColorIndex(3);
    rig.doc.addToSelection(p);
    rig.view->OnLButtonDblClk(0, CPoint(110, 110));
    // The dialog opens on the layer of the selected path, which is its colour index.
    EXPECT_EQ(hooks.cut, std::vector<int>{3});
    // A location frame is edited on a duplicate swapped in as one step.
    rig.doc.clearSelection();
    auto* frame = new CKDiePosition();
    ASSERT_TRUE(frame->generatePaths(nullptr));
    rig.doc.getRootCompound()->addChildElement(frame);
    frame->syncParent(rig.doc.getRootCompound());
    rig.doc.addToSelection(frame);
    rig.view->OnLButtonDblClk(0, CPoint(110, 110));
    EXPECT_EQ(hooks.modes, std::vector<int>{0});
    EXPECT_EQ(rig.doc.getUndoList().GetCount(), 1);
    auto* children = rig.doc.getRootCompound()->getChildElementList();
    auto* swapped = dynamic_cast<CKDiePosition*>(static_cast<CKElement*>(children->GetTail()));
    ASSERT_NE(swapped, nullptr);
    // The edit changed the duplicate and left the original as it was. The history keeps the
    // original object itself, so undo brings back the same pointer and not a copy.
    EXPECT_NE(swapped, frame);
    EXPECT_DOUBLE_EQ(swapped->m_dRectWidth, 40.0);
    rig.doc.undo();
    EXPECT_EQ(static_cast<CKElement*>(children->GetTail()), frame);
}

// The layer dialog a double click shows counts as open (its menu item is
// checked); while it is open, the bus's 1132 refills its layers and 1130
// sets its pages for the current device; a hidden dialog hears nothing.
TEST(ViewDoubleClick, ShowsTheLayerDialogWhichTheBusKeepsCurrent)
{
    struct BusHooks : CKViewHooks {
        void showCutSetting(int layer) override { events.push_back("cut " + std::to_string(layer)); }
        void showEngraveSetting(int layer) override { events.push_back("engrave " + std::to_string(layer)); }
        void showBitmapSetting() override { events.push_back("bitmap"); }
        void refreshCutDlg() override { events.push_back("refresh"); }
        void enableCutDlgPages() override { events.push_back("pages"); }
        std::vector<std::string> events;
    } hooks;
    InputRig rig;
    rig.view->setHooks(&hooks);
    CKMessage reserved(KM_RESERVED, L""), changed(KM_SYSTEM_CHANGED, L"");
    // Both messages are sent before any dialog is open, to show that the bus alone triggers
    // nothing.
    rig.publisher.publish(&reserved, nullptr, 0);
    rig.publisher.publish(&changed, nullptr, 0);
    EXPECT_TRUE(hooks.events.empty()) << "no dialog is open";

    CKPath* p = rig.rect(0, 0, 10, 10);
    p->setColorIndex(2);
    rig.doc.addToSelection(p);
    rig.view->OnLButtonDblClk(0, CPoint(110, 110));
    // The double click sets the flag that lets later bus messages through. The same two messages
    // as before now arrive, in the order sent: the refill and then the pages.
    EXPECT_TRUE(rig.view->m_bCutDlgShown);
    rig.publisher.publish(&reserved, nullptr, 0);
    rig.publisher.publish(&changed, nullptr, 0);
    EXPECT_EQ(hooks.events, (std::vector<std::string>{"cut 2", "refresh", "pages"}));

    auto* bitmap = new CKBitmap();
    rig.doc.getRootCompound()->addChildElement(bitmap);
    bitmap->syncParent(rig.doc.getRootCompound());
    rig.doc.clearSelection();
    rig.doc.addToSelection(bitmap);
    // The events of the path's dialog are cleared, so the list below shows that a bitmap opens its
    // own dialog and not the cutting one.
    hooks.events.clear();
    rig.view->OnLButtonDblClk(0, CPoint(110, 110));
    EXPECT_EQ(hooks.events, std::vector<std::string>{"bitmap"});
    EXPECT_TRUE(rig.view->m_bBmpDlgShown);
}

}  // namespace

namespace {

TEST(ViewModes, LgpItemsNeedAnLgpDeviceAndOneClosedElement)
{
    InputRig rig;
    // The device is added at the end of the list and made current. Without a current device of
    // this kind a placement is refused, as the test without one shows.
    ASSERT_GE(rig.setting.addDevice(new CKDevice(69220000, L"lgp")), 0);
    ASSERT_TRUE(rig.setting.setCurrentDevice(rig.setting.getDeviceCount() - 1));
    CKPath* square = rig.rect(0, 0, 10, 10);
    CKPath* line = rig.addPath({{0, 20}, {10, 20}});
    const std::vector<UINT> lgp = {33105, 33127, 33189};
    auto hasLgp = [&] {
        const std::vector<UINT> enabled = rig.view->fillEditPopup().enabled;
        // The three commands must stand together and in this order in the enabled list; finding
        // one of them alone is not enough.
        return std::search(enabled.begin(), enabled.end(), lgp.begin(), lgp.end()) != enabled.end();
    };
    rig.doc.addToSelection(square);
    EXPECT_TRUE(hasLgp());
    rig.doc.addToSelection(line);  // two selected
    EXPECT_FALSE(hasLgp());
    rig.doc.clearSelection();
    rig.doc.addToSelection(line);  // open
    EXPECT_FALSE(hasLgp());
    // With a light-guide-plate element placed only on such a device.
    auto* grid = new CKLGPGrid(1);
    grid->m_dWidth = grid->m_dHeight = 10.0;
    ASSERT_TRUE(grid->generate(0));
    // With the right device the answer is 1 and the placement waits. The element now belongs to
    // the view, yet the pointer stays usable, because the click puts this very object into the
    // document, as the check of its parent shows.
    EXPECT_EQ(rig.view->startLgpPlacement(grid), 1);
    EXPECT_EQ(rig.view->getMode(), CKView::MODE_LGP_WAIT);
    rig.host.setCursorPos(POINT{300, 300});
    rig.view->onTimer(CKView::TIMER_LGP);
    rig.click(CPoint(300, 300));
    EXPECT_EQ(rig.view->m_pPlaceLgp, nullptr);
    EXPECT_NEAR(grid->getBBox().left, 100.0, 1e-6);
    EXPECT_EQ(grid->getParent(), rig.doc.getRootCompound());
}

TEST(ViewPlacement, PreviewColoursBecomeLayersWithTheirPresets)
{
    InputRig rig;
    CKColorPalette preview;
    // An index is valid only in its own palette: this one counts in the preview's palette and may
    // mean another colour, or none, in the document's.
    const int blue = preview.findOrAddColor(RGB(0, 0, 255));
    auto* preset = new CKIndexColor(RGB(0, 0, 255));
    preset->m_CutSetting.m_dCuttingReserve = 77.0;
    // The preset is found by its colour, not by a position, and 77 serves as a value that is easy
    // to recognise.
    rig.setting.getCutLayers().AddTail(preset);
    CKRootCompound drawing;
    auto* p = new CKPath(CKPoint(0, 0));
    p->addSegment(new CKLineTo(CKPoint(1, 1)));
    p->setColorIndex(blue);
    // The path sits one level down, so the recolouring has to go into groups and not stop at the
    // drawing's direct children.
    auto* group = new CKCompound();
    group->addChildElement(p);
    p->syncParent(group);
    drawing.addChildElement(group);
    group->syncParent(&drawing);
    // The order matters: the first call creates the document's layers and renumbers the paths, and
    // the second copies the presets onto layers that must already exist.
    rig.view->adoptPreviewColors(&drawing, &preview);
    rig.view->applyPresetCutSetting(&preview);
    const int layer = rig.doc.getColorPalette()->findColor(RGB(0, 0, 255));
    ASSERT_GE(layer, 0);
    EXPECT_EQ(p->getColorIndex(), layer);
    EXPECT_DOUBLE_EQ(rig.doc.getColorPalette()->getIndexColor(layer)->m_CutSetting.m_dCuttingReserve, 77.0);
}

}  // namespace

namespace {

std::vector<uint32_t> pixelsOf(CImageDC* picture)
{
    // Collects the picture row by row, so that two states can be compared as a whole and a single
    // stray pixel is noticed.
    std::vector<uint32_t> out;
    for (int y = 0; y < picture->GetHeight(); ++y)
        for (int x = 0; x < picture->GetWidth(); ++x)
            out.push_back(picture->GetPixel(x, y));
    return out;
}

TEST(ViewDrag, FeedbackOutlineIsErasedByDrawingItAgain)
{
    InputRig rig;
    rig.host.resize(400, 300);
    rig.doc.addToSelection(rig.rect(0, 0, 20, 10));  // centre pixel (120, 110)
    // A full paint first, so that the reference picture holds the selection without any drag
    // outline.
    rig.host.paint();
    const std::vector<uint32_t> clean = pixelsOf(rig.host.getPicture());
    rig.view->OnLButtonDown(MK_LBUTTON, CPoint(120, 110));
    rig.view->OnMouseMove(MK_LBUTTON, CPoint(160, 150));
    const std::vector<uint32_t> atA = pixelsOf(rig.host.getPicture());
    EXPECT_NE(atA, clean) << "the moved outline is drawn";
    rig.view->OnMouseMove(MK_LBUTTON, CPoint(200, 130));
    // The outline goes from A to B and back to A. If one of the steps left a trace, the picture
    // would differ from the one taken at A.
    rig.view->OnMouseMove(MK_LBUTTON, CPoint(160, 150));
    EXPECT_EQ(pixelsOf(rig.host.getPicture()), atA) << "each outline erased the one before";
    // Checked while the drag is still running: device contexts taken for the outline are returned
    // after each drawing and not held until the release.
    EXPECT_EQ(rig.host.getDCsOut(), 0);
    rig.view->OnLButtonUp(0, CPoint(160, 150));
    // 40 pixels on both axes are 20 mm, counted from the press to the release. The detour to (200,
    // 130) has no effect.
    expectBox(rig.selBox(), 20, 20, 40, 30);
}

}  // namespace
