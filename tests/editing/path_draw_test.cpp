// The drawing tool: the two-corner tools (constraints, the shapes built, the
// refusals), the Curve/Line state table, the Arc tool's retry, the Spline
// tool's finish, the continuation across the open-path tools, and the
// rubber bands, which drawing again must remove.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "orvex/document/spline_to.h"
#include "orvex/editing/operation_view.h"
#include "orvex/editing/path_draw.h"
#include "platform/dc_cairo.h"
#include "platform/message_box.h"
#include "shapecore/model/arc_to.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/kelm_base.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"

namespace {

// These are window pixels. Node texts are in document units, half as large, so px(60, 20) appears
// as "30,10".
POINT px(int x, int y)
{
    return POINT{x, y};
}

// "x,y x,y ..." of the start and each segment's end, and the segment kinds.
std::string nodesOf(CKPath* path)
{
    // A missing path gets a text of its own, so a test reports a mismatch and does not crash on a
    // null pointer.
    if (path == nullptr)
        return "-";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g,%g", path->getStartPt().x, path->getStartPt().y);
    std::string text = buffer;
    if (CKObList* list = path->getSegmentList()) {
        // GetNext returns the current entry and moves pos on; pos turns null after the last one,
        // which ends the loop.
        for (POSITION pos = list->GetHeadPosition(); pos != nullptr;) {
            auto* s = static_cast<CKSegment*>(list->GetNext(pos));
            // Whatever is not a line, Bezier or arc reads as S, which in these tests is the spline
            // segment. Only end points are written out, so handles and an arc's middle point need
            // checks of their own.
            const char kind = dynamic_cast<CKLineTo*>(s) != nullptr    ? 'L'
                              : dynamic_cast<CKCurveTo*>(s) != nullptr ? 'C'
                              : dynamic_cast<CKArcTo*>(s) != nullptr   ? 'A'
                                                                       : 'S';
            std::snprintf(buffer, sizeof buffer, " %c%g,%g", kind, s->getEndPt().x, s->getEndPt().y);
            text += buffer;
        }
    }
    return text;
}

// Plays the part of the view for the drawing tool: it sends presses, moves and releases straight
// to the handlers and reads the path and the window's pixels afterwards. Each test gets a new
// fixture, so a tool's state lasts for one test, and loops inside a test must clear it with
// finish().
class PathDrawTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CKKelmBase::initialize();
        // The list of shown boxes is shared by the whole program, so it is emptied before and
        // after each test; a count of one then means this test's box.
        platform::clearShownMessageBoxes();
    }
    void TearDown() override { platform::clearShownMessageBoxes(); }

    // The view's part of a press, then the tool's.
    void viewPress(const POINT& p)
    {
        tool.setBandShown(true);
        tool.setLastMousePixel(CKPoint(p.x, p.y));
    }
    // A two-corner drag with the tool's press, moves and release.
    int drag(int code, POINT from, std::vector<POINT> moves, int sides = 6)
    {
        // The order is that of real use: the tool is chosen, the view notes the press, and then
        // the tool's own handler gets it. The 3 given to the release handlers is the colour index
        // of the new path, and sides matters for the polygon alone.
        tool.setTool(code);
        viewPress(from);
        switch (code) {
        case CKPathDraw::TOOL_LINE: tool.onLineLButtonDown(from); break;
        case CKPathDraw::TOOL_ELLIPSE: tool.onEllipseLButtonDown(from); break;
        case CKPathDraw::TOOL_RECTANGLE: tool.onRectangleLButtonDown(from); break;
        case CKPathDraw::TOOL_CIRCLE: tool.onCircleLButtonDown(from); break;
        default: tool.onPolygonLButtonDown(from); break;
        }
        // With no moves this is a plain click, a press and release in place, which the tools
        // answer with -1.
        for (const POINT& m : moves)
            moveTo(code, m, sides);
        switch (code) {
        case CKPathDraw::TOOL_LINE: return tool.onLineLButtonUp(3);
        case CKPathDraw::TOOL_ELLIPSE: return tool.onEllipseLButtonUp(3);
        case CKPathDraw::TOOL_RECTANGLE: return tool.onRectangleLButtonUp(3);
        case CKPathDraw::TOOL_CIRCLE: return tool.onCircleLButtonUp(3);
        default: return tool.onPolygonLButtonUp(3, sides);
        }
    }
    void moveTo(int code, POINT m, int sides = 6)
    {
        // The moves are the part that draws: they get the window and put the rubber band on it,
        // while press and release work without one.
        switch (code) {
        case CKPathDraw::TOOL_LINE: tool.onLineMouseMove(m, &window); break;
        case CKPathDraw::TOOL_ELLIPSE: tool.onEllipseMouseMove(m, &window); break;
        case CKPathDraw::TOOL_RECTANGLE: tool.onRectangleMouseMove(m, &window); break;
        case CKPathDraw::TOOL_CIRCLE: tool.onCircleMouseMove(m, &window); break;
        default: tool.onPolygonMouseMove(m, &window, sides); break;
        }
    }
    // The view's finish, as far as the tool goes.
    void finish()
    {
        // Drops the path and then the tool's remaining state. Without it the next row of a table
        // would start from the last row's path.
        tool.cancelPath();
        tool.resetAfterFinish();
    }
    std::vector<uint32_t> pixels()
    {
        int stride = 0;
        // Rows lie stride bytes apart, which need not equal the width times four, so each row is
        // found by its byte offset and 200 pixels are taken from it. The result is a copy, as the
        // tests compare it with the window after more drawing.
        const unsigned char* rows = window.GetPixelRows(stride);
        std::vector<uint32_t> out;
        for (int y = 0; y < kSize; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(rows + static_cast<size_t>(y) * stride);
            out.insert(out.end(), row, row + kSize);
        }
        return out;
    }

    static constexpr int kSize = 200;
    // Two pixels per document unit.
    CKTransformer view{2, 0, 0, 0, 2, 0};
    // The tool asks this object for the keys and not the keyboard. The second value of setKeys is
    // Ctrl, and it holds until the next setKeys.
    CKNullOperationView keys;
    // The tool keeps pointers to the transformer and the keys, so both must be declared before it
    // and so outlive it.
    CKPathDraw tool{&view, &keys};
    CImageDC window{kSize, kSize};
};

// ------------------------------------------------------- two-corner tools

TEST_F(PathDrawTest, LineIsHorizontalOrVerticalByTheLargerComponentAndTiesGoHorizontal)
{
    // Each drag starts at pixel 20,20. The larger of the two distances picks the direction and the
    // other is dropped: to 10,-40 they are 10 and 60, so the line is vertical and x stays at 10.
    struct Row {
        POINT to;
        const char* nodes;
    } rows[] = {
        {px(60, 30), "10,10 L30,10"},   // dx 40, dy 10: horizontal
        {px(30, 60), "10,10 L10,30"},   // dy larger: vertical
        {px(40, 40), "10,10 L20,10"},   // a tie: horizontal
        {px(0, 0), "10,10 L0,10"},      // up and left, a tie again
        {px(10, -40), "10,10 L10,-20"}, // upwards
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.nodes);
        // The 1 says that the release had a drag to work on; whether a path came of it is checked
        // separately.
        EXPECT_EQ(drag(CKPathDraw::TOOL_LINE, px(20, 20), {row.to}), 1);
        ASSERT_NE(tool.getPath(), nullptr);
        EXPECT_EQ(nodesOf(tool.getPath()), row.nodes);
        EXPECT_EQ(tool.getPath()->getColorIndex(), 3);
        finish();
    }
}

TEST_F(PathDrawTest, RectangleIsFreeAndASquareOfTheSmallerSideWithCtrlInEveryQuadrant)
{
    // The start corner stays put and each direction keeps its sign. To 60,-40 with Ctrl the
    // distances are 40 and 60 pixels, so the side is 40 pixels or 20 units, to the right and up:
    // 30,-10 is the far corner. The last line returns to the start, which closes the shape.
    struct Row {
        POINT to;
        bool ctrl;
        const char* nodes;
    } rows[] = {
        {px(60, 40), false, "10,10 L30,10 L30,20 L10,20 L10,10"},
        {px(60, 40), true, "10,10 L20,10 L20,20 L10,20 L10,10"},
        {px(0, 40), true, "10,10 L0,10 L0,20 L10,20 L10,10"},
        {px(0, -20), true, "10,10 L0,10 L0,0 L10,0 L10,10"},
        {px(60, -40), true, "10,10 L30,10 L30,-10 L10,-10 L10,10"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.nodes);
        keys.setKeys(false, row.ctrl);
        EXPECT_EQ(drag(CKPathDraw::TOOL_RECTANGLE, px(20, 20), {row.to}), 1);
        EXPECT_EQ(nodesOf(tool.getPath()), row.nodes);
        finish();
    }
}

TEST_F(PathDrawTest, CircleIsTwoHalfArcsOfTheSmallerSideInTheDragsQuadrant)
{
    // The drag goes 40 pixels left and 60 down, so the circle gets the smaller 40, or 20 units.
    // Its box runs from -10 to 10 and from 10 to 30, which gives the centre 0,20 and the radius
    // 10.
    EXPECT_EQ(drag(CKPathDraw::TOOL_CIRCLE, px(20, 20), {px(-20, 80)}), 1);
    CKPath* path = tool.getPath();
    ASSERT_NE(path, nullptr);
    // The path starts at the circle's right-hand point. Two arcs are used since the start and end
    // of a full circle would be one and the same point.
    EXPECT_EQ(nodesOf(path), "10,20 A-10,20 A10,20");
    auto* first = static_cast<CKArcTo*>(path->getSegmentList()->GetHead());
    EXPECT_NEAR(first->getCenter().x, 0, 1e-9);
    EXPECT_NEAR(first->getCenter().y, 20, 1e-9);
    EXPECT_NEAR(first->getRadius(), 10, 1e-9);
    EXPECT_TRUE(path->isClosed());
}

TEST_F(PathDrawTest, EllipseIsFourBeziersWithTheHalfCircleConstant)
{
    // The box is 40 by 20 units. The path starts at the middle of its left side and goes over the
    // top, the right and the bottom back to there.
    EXPECT_EQ(drag(CKPathDraw::TOOL_ELLIPSE, px(0, 0), {px(80, 40)}), 1);
    CKPath* path = tool.getPath();
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(nodesOf(path), "0,10 C20,0 C40,10 C20,20 C0,10");
    auto* first = static_cast<CKCurveTo*>(path->getSegmentList()->GetHead());
    // e = 0.2761423749154 * 80 pixels, f = ... * 40, halved into units.
    EXPECT_NEAR(first->getControlPt1().y, 10 - 0.2761423749154 * 40 / 2, 1e-9);
    // In numbers, the first handle lies at y 10 - 5.523 = 4.477, straight above the start, and the
    // second at x 20 - 11.046 = 8.954, level with the top point.
    EXPECT_NEAR(first->getControlPt2().x, 20 - 0.2761423749154 * 80 / 2, 1e-9);
}

TEST_F(PathDrawTest, PolygonHasNSidesCtrlPutsAnEdgeOnTopAndABadCountTakesSix)
{
    // A polygon is dragged out from its centre: 60 pixels upwards give a radius of 30 units around
    // 50,50.
    EXPECT_EQ(drag(CKPathDraw::TOOL_POLYGON, px(100, 100), {px(100, 40)}, 3), 1);
    EXPECT_EQ(tool.getPath()->getSegmentCount(), 3);
    EXPECT_TRUE(tool.getPath()->isClosed());
    finish();

    keys.setKeys(false, true);
    EXPECT_EQ(drag(CKPathDraw::TOOL_POLYGON, px(100, 100), {px(100, 40)}, 4), 1);
    // The first vertex half a step left of the top, the next one to its right.
    CKPath* square = tool.getPath();
    // With four sides a step is 90 degrees, so Ctrl turns the square by 45: the first vertex has x
    // 50 - 30 * 0.7071 = 28.79, and the second lies at the same height to the right.
    const CKPoint v0 = square->getStartPt();
    const CKPoint v1 = static_cast<CKSegment*>(square->getSegmentList()->GetHead())->getEndPt();
    EXPECT_NEAR(v0.y, v1.y, 1e-9);
    EXPECT_LT(v0.x, 50);
    EXPECT_NEAR(v0.x, 50 - 30 * std::sin(M_PI / 4), 1e-9);
    finish();
    // Ctrl would otherwise stay down for the polygons below.
    keys.setKeys(false, false);

    // A settings file's side count of 0 would divide by zero.
    for (const int bad : {0, 2, -5, 10001}) {
        // The counts lie on both sides of the accepted range, and each falls back to six. The drag
        // still returns 1 and shows a normal polygon, not a refusal.
        EXPECT_EQ(drag(CKPathDraw::TOOL_POLYGON, px(100, 100), {px(100, 40)}, bad), 1);
        EXPECT_EQ(tool.getPath()->getSegmentCount(), 6) << bad;
        finish();
    }
}

TEST_F(PathDrawTest, APressWithoutMoveBuildsNothingAndCloseCornersAreRefused)
{
    // Without a move there is no second corner: the release returns -1, builds nothing and shows
    // no box.
    EXPECT_EQ(drag(CKPathDraw::TOOL_RECTANGLE, px(20, 20), {}), -1);
    EXPECT_EQ(tool.getPath(), nullptr);
    EXPECT_TRUE(platform::shownMessageBoxes().empty());
    finish();

    // One pixel each way is a drag, but its corners are too close. The return value is 1 all the
    // same, so a caller has to look at getPath() and not at the result to know if there is a path.
    EXPECT_EQ(drag(CKPathDraw::TOOL_RECTANGLE, px(20, 20), {px(21, 21)}), 1);
    EXPECT_EQ(tool.getPath(), nullptr);
    ASSERT_EQ(platform::shownMessageBoxes().size(), 1u);
    EXPECT_EQ(platform::shownMessageBoxes()[0].text, CString(L"Cannot be the same point"));
}

TEST_F(PathDrawTest, TwoCornerBandsAreRemovedByDrawingThemAgain)
{
    // Taken once for all five tools, so each tool must leave the window blank for the next one to
    // pass.
    const std::vector<uint32_t> blank = pixels();
    for (const int code : {CKPathDraw::TOOL_LINE, CKPathDraw::TOOL_ELLIPSE, CKPathDraw::TOOL_RECTANGLE,
                           CKPathDraw::TOOL_CIRCLE, CKPathDraw::TOOL_POLYGON}) {
        SCOPED_TRACE(code);
        // The press is spelled out here because drag() would also release, and these checks
        // concern the band while the button is down.
        tool.setTool(code);
        viewPress(px(50, 50));
        switch (code) {
        case CKPathDraw::TOOL_LINE: tool.onLineLButtonDown(px(50, 50)); break;
        case CKPathDraw::TOOL_ELLIPSE: tool.onEllipseLButtonDown(px(50, 50)); break;
        case CKPathDraw::TOOL_RECTANGLE: tool.onRectangleLButtonDown(px(50, 50)); break;
        case CKPathDraw::TOOL_CIRCLE: tool.onCircleLButtonDown(px(50, 50)); break;
        default: tool.onPolygonLButtonDown(px(50, 50)); break;
        }
        moveTo(code, px(120, 90));
        const std::vector<uint32_t> first = pixels();
        EXPECT_NE(first, blank);
        moveTo(code, px(150, 160));
        EXPECT_NE(pixels(), first);
        // The detour to 150,160 must leave nothing behind: the same cursor position has to give
        // the same pixels.
        moveTo(code, px(120, 90));
        EXPECT_EQ(pixels(), first);
        // The band of the first move drawn once more leaves the window as
        // it was.
        tool.setBandShown(true);
        tool.setJustClicked(false);
        // The cursor is back at the press point, so the old band is removed and the new one has no
        // extent.
        moveTo(code, px(50, 50));
        EXPECT_EQ(pixels(), blank);
        finish();
    }
}

// ----------------------------------------------------------- Curve/Line

TEST_F(PathDrawTest, CurveLineStateTable)
{
    // Each step: event (p press, r release), pixel, Ctrl; then the state
    // and the path after it. Pixels are twice the units.
    struct Step {
        // The states as the rows go through them: 1 waits for the first node, 8 is the button held
        // on a node, and 4 waits for the next node. If a handle was dragged, a press in 4 leads to
        // 16, the button held on a Bezier's end, and the release there leads to 2. A press in 2
        // goes back to 8, either at the last node or with a new line.
        char event;
        POINT at;
        bool ctrl;
        int state;
        // For a Bezier the press leaves this text as it was. The segment is added by the release,
        // since the release point decides its second handle.
        const char* nodes;
    } steps[] = {
        {'p', px(20, 20), false, 8, "10,10"},                // 1: the path starts
        {'r', px(21, 20), false, 4, "10,10"},                // 8: no drag, no handle
        {'p', px(60, 20), false, 8, "10,10 L30,10"},         // 4: a line
        {'r', px(60, 60), false, 4, "10,10 L30,10"},         // 8: dragged, a handle
        {'p', px(100, 20), false, 16, "10,10 L30,10"},       // 4 with a handle: a Bezier's end
        {'r', px(101, 21), false, 2, "10,10 L30,10 C50,10"}, // 16: no incoming handle
        {'p', px(101, 20), false, 8, "10,10 L30,10 C50,10"}, // 2: near the node
        {'r', px(100, 20), false, 4, "10,10 L30,10 C50,10"},
        {'p', px(140, 60), true, 4, "10,10 L30,10 C50,10"},  // 4 Ctrl, no handle: sets one
        {'p', px(140, 20), false, 16, "10,10 L30,10 C50,10"},
        {'r', px(160, 60), false, 2, "10,10 L30,10 C50,10 C70,10"}, // 16 dragged: both handles
        {'p', px(160, 100), true, 4, "10,10 L30,10 C50,10 C70,10"}, // 2 Ctrl: a handle
        {'p', px(180, 20), false, 16, "10,10 L30,10 C50,10 C70,10"},
        {'r', px(180, 20), false, 2, "10,10 L30,10 C50,10 C70,10 C90,10"},
        {'p', px(180, 100), false, 8, "10,10 L30,10 C50,10 C70,10 C90,10 L90,50"}, // 2: a line
        {'p', px(10, 10), false, 8, "10,10 L30,10 C50,10 C70,10 C90,10 L90,50"},   // presses in 8: nothing
        {'r', px(180, 101), false, 4, "10,10 L30,10 C50,10 C70,10 C90,10 L90,50"},
        {'r', px(10, 10), false, 4, "10,10 L30,10 C50,10 C70,10 C90,10 L90,50"},   // releases in 4: nothing
    };
    tool.setTool(CKPathDraw::TOOL_CURVE_LINE);
    // The steps build one path, and nothing is reset between them, so each row relies on the state
    // and handles left by the rows before. The number is there to find the failing step.
    int n = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE("step " + std::to_string(++n));
        keys.setKeys(false, s.ctrl);
        if (s.event == 'p') {
            // Only a press passes through the view first; a release goes straight to the tool.
            viewPress(s.at);
            tool.onPolylineLButtonDown(s.at, 5);
        } else {
            tool.onPolylineLButtonUp(s.at);
        }
        EXPECT_EQ(tool.getCurveState(), s.state);
        EXPECT_EQ(nodesOf(tool.getPath()), s.nodes);
    }
    // The handles: the Bezier after a dragged node starts at the dragged
    // handle and ends at the node itself; the one with both handles has
    // the Ctrl point and the dragged release.
    CKObList* list = tool.getPath()->getSegmentList();
    // FindIndex counts from 0 and the line is segment 0. The release at pixel 60,60 gave the
    // handle 30,30. The end was pressed at 100,20 and released one pixel away, too little for a
    // handle, so the second control point is the node 50,10.
    auto* first = static_cast<CKCurveTo*>(list->GetAt(list->FindIndex(1)));
    EXPECT_EQ(first->getControlPt1(), CKPoint(30, 30));
    EXPECT_EQ(first->getControlPt2(), CKPoint(50, 10));
    // Ctrl at pixel 140,60 set 70,30, and the release at 160,60 set 80,30. The release point is
    // used as it is and is not mirrored at the node.
    auto* both = static_cast<CKCurveTo*>(list->GetAt(list->FindIndex(2)));
    EXPECT_EQ(both->getControlPt1(), CKPoint(70, 30));
    EXPECT_EQ(both->getControlPt2(), CKPoint(80, 30));
    // The Ctrl press in state 2 at pixel 160,100 gave 80,50. The end was released where it was
    // pressed, so its second control point is the node.
    auto* incoming = static_cast<CKCurveTo*>(list->GetAt(list->FindIndex(3)));
    EXPECT_EQ(incoming->getControlPt1(), CKPoint(80, 50));
    EXPECT_EQ(incoming->getControlPt2(), CKPoint(90, 10));
    EXPECT_EQ(tool.getPath()->getColorIndex(), 5);
    // The last node was released one pixel from its press, so neither handle is left over to bend
    // the next segment.
    EXPECT_FALSE(tool.hasControl1());
    EXPECT_FALSE(tool.hasControl2());
}

TEST_F(PathDrawTest, CurveLineBandsAreRemovedByDrawingThemAgain)
{
    tool.setTool(CKPathDraw::TOOL_CURVE_LINE);
    viewPress(px(20, 20));
    tool.onPolylineLButtonDown(px(20, 20), 0);
    // Taken after the press and before the first move, so any difference from here on comes from
    // the band.
    const std::vector<uint32_t> blank = pixels();
    // State 8: the handle line follows the cursor.
    tool.onPolylineMouseMove(px(60, 60), &window);
    const std::vector<uint32_t> handle = pixels();
    EXPECT_NE(handle, blank);
    tool.onPolylineMouseMove(px(90, 30), &window);
    tool.onPolylineMouseMove(px(60, 60), &window);
    EXPECT_EQ(pixels(), handle);
    tool.onPolylineLButtonUp(px(60, 60));
    // State 4 with a handle: the Bezier preview, each move removing the last.
    tool.setBandShown(false);
    // The release gets no window, so the last handle line is still on it. The Bezier preview is
    // therefore compared with this picture and not with the blank one.
    const std::vector<uint32_t> before = pixels();
    tool.onPolylineMouseMove(px(150, 40), &window);
    const std::vector<uint32_t> bezier = pixels();
    EXPECT_NE(bezier, before);
    // Another position and back again: if a move removed anything other than the band before it,
    // the two pictures would differ.
    tool.onPolylineMouseMove(px(120, 150), &window);
    tool.onPolylineMouseMove(px(150, 40), &window);
    EXPECT_EQ(pixels(), bezier);
}

// --------------------------------------------------------------- Arc

TEST_F(PathDrawTest, ArcRetriesTheEndPointAfterCollinearClicksAndGoesOnFromItsEnd)
{
    tool.setTool(CKPathDraw::TOOL_ARC);
    tool.setArcState(1);
    // The first two clicks return -1, as they just set the start and the middle point. State 4
    // then waits for the end point.
    EXPECT_EQ(tool.onArcLButtonDown(px(20, 20), 2), -1);
    EXPECT_EQ(tool.onArcLButtonDown(px(40, 20), 2), -1);
    EXPECT_EQ(tool.getArcState(), 4);
    // Three points on one line: no arc, the end point is asked again.
    EXPECT_EQ(tool.onArcLButtonDown(px(60, 20), 2), 1);
    // The pixels 20,20, 40,20 and 60,20 lie on one level, and no circle passes through them. The
    // first two points are kept, and the click still returns 1, so the result does not tell
    // success from a retry.
    EXPECT_EQ(tool.getArcState(), 4);
    EXPECT_EQ(tool.getPath(), nullptr);
    // Pixel 40,20, the middle point: the refused click is forgotten, and the band goes on from the
    // last point that was accepted.
    EXPECT_EQ(tool.getLastMousePoint(), CKPoint(20, 10));
    EXPECT_FALSE(tool.isJustClicked());
    // A fourth click makes the arc from the first two points.
    EXPECT_EQ(tool.onArcLButtonDown(px(40, 60), 2), 1);
    EXPECT_EQ(tool.getArcState(), 2);
    ASSERT_NE(tool.getPath(), nullptr);
    // The arc starts at the first click and ends at the fourth. The middle point 20,10 shapes it
    // but is no node, so it does not appear in the text.
    EXPECT_EQ(nodesOf(tool.getPath()), "10,10 A20,30");
    // State 2 already has its start, the end of the arc just made, so from here an arc takes two
    // clicks and not three.
    EXPECT_EQ(tool.getStartPoint(), CKPoint(20, 30));
    // The next two clicks add an arc from there.
    EXPECT_EQ(tool.onArcLButtonDown(px(60, 80), 2), -1);
    EXPECT_EQ(tool.onArcLButtonDown(px(80, 60), 2), 1);
    // The new arc joins the same path, from 20,30 through 30,40 to 40,30.
    EXPECT_EQ(nodesOf(tool.getPath()), "10,10 A20,30 A40,30");
}

TEST_F(PathDrawTest, ArcBandsAreRemovedByDrawingThemAgain)
{
    const RECT client{0, 0, kSize, kSize};
    tool.setTool(CKPathDraw::TOOL_ARC);
    tool.setArcState(1);
    viewPress(px(20, 100));
    tool.onArcLButtonDown(px(20, 100), 0);
    tool.setBandShown(false);
    // With the band marked as not shown, the first move has nothing to remove and only draws.
    const std::vector<uint32_t> blank = pixels();
    tool.onArcMouseMove(px(100, 40), client, &window);
    const std::vector<uint32_t> line = pixels();
    EXPECT_NE(line, blank);
    tool.onArcMouseMove(px(60, 150), client, &window);
    tool.onArcMouseMove(px(100, 40), client, &window);
    EXPECT_EQ(pixels(), line);
    // The second point: the straight band goes with the first arc band.
    viewPress(px(100, 40));
    tool.onArcLButtonDown(px(100, 40), 0);
    // With two points set, the band changes from a straight line to an arc through both and the
    // cursor.
    tool.onArcMouseMove(px(180, 100), client, &window);
    const std::vector<uint32_t> arc = pixels();
    EXPECT_NE(arc, line);
    tool.onArcMouseMove(px(170, 140), client, &window);
    tool.onArcMouseMove(px(180, 100), client, &window);
    EXPECT_EQ(pixels(), arc);
}

// ------------------------------------------------------------- Spline

TEST_F(PathDrawTest, FinishSplineWithOneTwoAndThreePoints)
{
    // The number of points kept decides the segment: one gives a bare start, two a straight line,
    // and three or more a spline. The spline text shows its end alone, so 30,10 is missing from
    // the third row.
    struct Row {
        std::vector<POINT> clicks;
        const char* nodes;
    } rows[] = {
        {{px(20, 20)}, "10,10"},
        {{px(20, 20), px(60, 20)}, "10,10 L30,10"},
        {{px(20, 20), px(60, 20), px(60, 60)}, "10,10 S30,30"},
        // A click closer than 2 pixels to the last one is dropped.
        {{px(20, 20), px(21, 20), px(60, 20)}, "10,10 L30,10"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.nodes);
        tool.setTool(CKPathDraw::TOOL_SPLINE);
        for (const POINT& p : row.clicks)
            tool.onSplineLButtonDown(p, 4);
        tool.finishSpline(4);
        // The list must be empty after finishing, or these points would become part of the next
        // spline.
        EXPECT_EQ(tool.getPointCount(), 0);
        EXPECT_EQ(nodesOf(tool.getPath()), row.nodes);
        finish();
    }
}

TEST_F(PathDrawTest, RemoveLastSplinePointEndsBelowTwoPoints)
{
    tool.setTool(CKPathDraw::TOOL_SPLINE);
    tool.onSplineLButtonDown(px(20, 20), 0);
    tool.onSplineLButtonDown(px(60, 20), 0);
    // The result tells the caller whether drawing goes on: 1 while a point is left, and -1 when
    // the tool has ended.
    EXPECT_EQ(tool.removeLastSplinePoint(0), 1);
    EXPECT_EQ(tool.getPointCount(), 1);
    EXPECT_EQ(tool.removeLastSplinePoint(0), -1);
    EXPECT_EQ(tool.getPointCount(), 0);
    // The second call does not throw the last point away. It finishes the spline with it, which
    // leaves a path of one node and no segment, as finishSpline does for a single click.
    EXPECT_EQ(nodesOf(tool.getPath()), "10,10");
}

TEST_F(PathDrawTest, SplineBandIsRemovedByDrawingItAgain)
{
    tool.setTool(CKPathDraw::TOOL_SPLINE);
    tool.onSplineLButtonDown(px(20, 20), 0);
    tool.onSplineLButtonDown(px(80, 60), 0);
    tool.setBandShown(false);
    // The clicks get no window, so this is the picture before any part of the spline is shown.
    const std::vector<uint32_t> blank = pixels();
    tool.onSplineMouseMove(px(150, 30), &window);
    const std::vector<uint32_t> band = pixels();
    EXPECT_NE(band, blank);
    tool.onSplineMouseMove(px(120, 150), &window);
    tool.onSplineMouseMove(px(150, 30), &window);
    EXPECT_EQ(pixels(), band);
}

// ------------------------------------------------------- continuation

TEST_F(PathDrawTest, ContinuationTable)
{
    // A path 10,10 -> 30,10 (and two listed spline points for the switches
    // away from the Spline tool); then the switch.
    struct Row {
        // The tools by their codes: 2 is Curve/Line, 32 Arc and 64 Spline. 8 is none of the
        // open-path tools, and a switch from it changes neither the path nor the states.
        int from, to;
        bool result;
        const char* nodes;  // the path afterwards
        // What the new tool needs in order to go on: Curve/Line state 4, Arc state 2, or one
        // listed Spline point. The values of the other tools stay as they were, which is why two
        // points remain in some rows.
        int curveState, arcState, points;
    } rows[] = {
        {2, 32, true, "10,10 L30,10", 1, 2, 2},
        {2, 64, true, "10,10 L30,10", 1, 0, 1},
        {32, 2, true, "10,10 L30,10", 4, 0, 2},
        {32, 64, true, "10,10 L30,10", 1, 0, 1},
        // From the Spline tool the listed points become a spline first,
        // even two of them.
        {64, 2, true, "10,10 L30,10 S40,20", 4, 0, 0},
        {64, 32, true, "10,10 L30,10 S40,20", 1, 2, 0},
        {8, 2, true, "10,10 L30,10", 1, 0, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.from) + " to " + std::to_string(row.to));
        auto* path = new CKPath(10, 10);
        path->addSegment(new CKLineTo(30, 10));
        tool.setPath(path);
        // Cleared first, so that a 2 after the switch can have come from nowhere else.
        tool.setArcState(0);
        tool.addPoint(CKPoint(30, 10));
        tool.addPoint(CKPoint(40, 20));
        // The order matters: the new tool is set first, and continueWithTool gets the old one as
        // its argument and finds the new one in the tool itself.
        tool.setTool(row.to);
        EXPECT_EQ(tool.continueWithTool(row.from), row.result);
        EXPECT_EQ(nodesOf(tool.getPath()), row.nodes);
        EXPECT_EQ(tool.getCurveState(), row.curveState);
        EXPECT_EQ(tool.getArcState(), row.arcState);
        EXPECT_EQ(tool.getPointCount(), row.points);
        // Read after the switch, since leaving the Spline tool adds a segment: the end is then
        // 40,20 and no longer 30,10. Whichever tool takes over must start at this point, or the
        // path would have a gap.
        const CKPoint end = tool.getPath()->getEndPt();
        if (row.curveState == 4) {
            EXPECT_EQ(tool.getSegmentEndPoint(), end);
        }
        if (row.arcState == 2) {
            EXPECT_EQ(tool.getStartPoint(), end);
        }
        if (row.points == 1) {
            EXPECT_EQ(tool.getPoint(0), end);
        }
        finish();
        tool.setArcState(0);
    }
    // Without a path nothing is continued.
    tool.setTool(32);
    // The same pair of tools went on in the first row. What differs is the path, which finish()
    // has dropped.
    EXPECT_FALSE(tool.continueWithTool(2));
}

TEST_F(PathDrawTest, PaintingTwiceLeavesTheWindowAsItWas)
{
    tool.setTool(CKPathDraw::TOOL_CURVE_LINE);
    // Each press and release share a pixel, so no handles arise and the path is two plain lines
    // from 10,10 over 40,10 to 40,40.
    for (const POINT& p : {px(20, 20), px(80, 20), px(80, 80)}) {
        viewPress(p);
        tool.onPolylineLButtonDown(p, 0);
        tool.onPolylineLButtonUp(p);
    }
    const RECT client{0, 0, kSize, kSize};
    const std::vector<uint32_t> blank = pixels();
    // draw() works like the bands: a second call over the same pixels takes the path away again.
    // Whoever paints must therefore call it once on a fresh background, or call it again to remove
    // what it drew.
    tool.draw(&window, client);
    EXPECT_NE(pixels(), blank);
    tool.draw(&window, client);
    EXPECT_EQ(pixels(), blank);
}

} // namespace
