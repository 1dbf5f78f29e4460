// Split Graph (cutting paths along the cell grid, the cells and markers
// previews, the location markers) and Smooth PolyLine.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "orvex/document/engrave_area.h"
#include "platform/dialog_hook.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/kelm_base.h"
#include "view/view_test_support.h"

namespace {

// The cuts meet lines and curves through the geometry kernel; other tests
// of this program end it, so each test sets it up.
void kernel()
{
    CKKelmBase::initialize();
}

// The result has one entry for each list entry, in list order, and an element that is not a path
// becomes a null pointer. A size check on the result therefore counts the list as it is. The list
// keeps its entries.
std::vector<CKPath*> pathsOf(CKObList& list)
{
    std::vector<CKPath*> out;
    for (POSITION pos = list.GetHeadPosition(); pos != nullptr;)
        out.push_back(dynamic_cast<CKPath*>(list.GetNext(pos)));
    return out;
}

// The start point followed by the end of each segment, so n segments give n + 1 points and a
// closed rectangle names its start twice. A curve adds its end point only, not its control points.
std::vector<CKPoint> nodes(CKPath* path)
{
    std::vector<CKPoint> out{path->getStartPt()};
    for (POSITION pos = path->getSegmentList()->GetHeadPosition(); pos != nullptr;)
        out.push_back(static_cast<CKSegment*>(path->getSegmentList()->GetNext(pos))->getEndPt());
    return out;
}

// Cut points come out of floating point arithmetic, so they are compared within a millionth of a
// millimetre instead of exactly.
void expectPoint(const CKPoint& p, double x, double y)
{
    EXPECT_NEAR(p.x, x, 1e-6);
    EXPECT_NEAR(p.y, y, 1e-6);
}

// Counts the direct children of the root only: an engraving area is one, however many paths it
// holds.
int rootCount(ViewRig& rig)
{
    return static_cast<int>(rig.doc.getRootCompound()->getChildElementList()->GetCount());
}

// Runs Split Graph with the split dialog answered OK.
void splitGraph(ViewRig& rig)
{
    // The script has to exist before the command runs, as the modal dialog takes its answer from
    // it. That no answer is pending afterwards proves that the dialog was really shown.
    platform::DialogScript script;
    script.answerButton(platform::DialogKind::Modal, IDOK);
    rig.view->splitGraphCommand();
    EXPECT_EQ(script.pending(), 0u);
}

}  // namespace

// The third argument of splitPathAtLine picks the axis: 0 cuts along the vertical line x = c, 1
// along the horizontal line y = c. Here x = 5 meets the top side at (5, 10) and the bottom side at
// (5, 0). The stretch before the first cut and the one after the last are joined through the start
// point, giving two pieces of three lines each, not three pieces.
TEST(SplitPath, ClosedSquareCutOnceGivesTwoPiecesOneThroughTheStart)
{
    kernel();
    // The rectangle path starts at (10, 10) and runs to (0, 10), (0, 0),
    // (10, 0) and back.
    auto* square = new CKPath(CKRect(0, 0, 10, 10));
    // An index of its own, so that the check at the end shows the pieces take over the layer of
    // the path they come from.
    square->setColorIndex(3);
    CKObList out;
    CKView::splitPathAtLine(square, 5.0, 0, out);
    const std::vector<CKPath*> pieces = pathsOf(out);
    ASSERT_EQ(pieces.size(), 2u);
    const std::vector<CKPoint> a = nodes(pieces[0]), b = nodes(pieces[1]);
    ASSERT_EQ(a.size(), 4u);
    expectPoint(a.front(), 5, 10);
    expectPoint(a[1], 0, 10);
    expectPoint(a.back(), 5, 0);
    ASSERT_EQ(b.size(), 4u);
    expectPoint(b.front(), 5, 0);
    expectPoint(b[2], 10, 10);  // the old start point, now inside the piece
    expectPoint(b.back(), 5, 10);
    for (CKPath* p : pieces) {
        EXPECT_FALSE(p->isClosed());
        EXPECT_EQ(p->getColorIndex(), 3);
    }
}

TEST(SplitPath, LinesOnOrOutsideTheBoxAreNotCut)
{
    kernel();
    // 0 and 10 run along the sides of the square, 10.00005 passes a hair outside it, and -3 and 12
    // miss it clearly. An uncut path adds nothing to the output, so an empty list means that the
    // path stays as it was; it still belongs to the test, which deletes it.
    for (double c : {0.0, 10.0, 10.00005, -3.0, 12.0}) {
        auto* square = new CKPath(CKRect(0, 0, 10, 10));
        CKObList out;
        CKView::splitPathAtLine(square, c, 0, out);
        EXPECT_TRUE(out.IsEmpty()) << c;
        delete square;
    }
}

TEST(SplitPath, CurveCutInBothDirections)
{
    kernel();
    // An arch from (0, 0) to (10, 0) rising to y = 7.5 at x = 5.
    auto arch = [] {
        // With these control points y = 30 t (1 - t) and x = 30 t^2 - 20 t^3, so t = 0.5 gives the
        // top (5, 7.5).
        auto* p = new CKPath(CKPoint(0, 0));
        p->addSegment(new CKCurveTo(CKPoint(0, 10), CKPoint(10, 10), CKPoint(10, 0)));
        return p;
    };
    {
        // The kernel's curve search answers nothing once it has been ended
        // and set up again within one test program (ViewAreas ends it).
        double tc[CKCurveTo::MAX_INTERSECTIONS], tl[CKCurveTo::MAX_INTERSECTIONS];
        CKPoint hits[CKCurveTo::MAX_INTERSECTIONS];
        int count = 0, flag = 0;
        const CKCurveTo probe(CKPoint(0, 10), CKPoint(10, 10), CKPoint(10, 0));
        // The segment is given its start point (0, 0) as an argument. The line from (5, -1) to (5,
        // 9) is sure to cross the arch at its top, so no answer here can only come from the
        // kernel. Skipping leaves the whole test, before a cut is tried.
        if (!probe.intersectLine(CKPoint(0, 0), CKPoint(5, -1), CKPoint(5, 9), tc, tl, hits, count, 1e-8, flag))
            GTEST_SKIP() << "the geometry kernel was restarted by an earlier test";
    }
    {
        // The vertical line x = 5 meets it once, at its top.
        CKObList out;
        CKView::splitPathAtLine(arch(), 5.0, 0, out);
        const std::vector<CKPath*> pieces = pathsOf(out);
        ASSERT_EQ(pieces.size(), 2u);
        expectPoint(pieces[0]->getStartPt(), 0, 0);
        expectPoint(nodes(pieces[0]).back(), 5, 7.5);
        expectPoint(pieces[1]->getStartPt(), 5, 7.5);
        expectPoint(nodes(pieces[1]).back(), 10, 0);
    }
    {
        // The horizontal line y = 5 meets it twice: three pieces in path
        // order, the head piece first.
        CKObList out;
        // 30 t (1 - t) = 5 holds at t = 0.211 and t = 0.789, which is x = 1.15 and x = 8.85. The
        // middle piece thus starts left of x = 5 and ends right of it.
        CKView::splitPathAtLine(arch(), 5.0, 1, out);
        const std::vector<CKPath*> pieces = pathsOf(out);
        ASSERT_EQ(pieces.size(), 3u);
        expectPoint(pieces[0]->getStartPt(), 0, 0);
        EXPECT_NEAR(nodes(pieces[0]).back().y, 5.0, 1e-6);
        EXPECT_NEAR(pieces[1]->getStartPt().y, 5.0, 1e-6);
        EXPECT_NEAR(nodes(pieces[1]).back().y, 5.0, 1e-6);
        EXPECT_LT(pieces[1]->getStartPt().x, 5.0);
        EXPECT_GT(nodes(pieces[1]).back().x, 5.0);
        expectPoint(nodes(pieces[2]).back(), 10, 0);
        // The pieces join where the arch was cut.
        expectPoint(pieces[1]->getStartPt(), nodes(pieces[0]).back().x, nodes(pieces[0]).back().y);
        expectPoint(pieces[2]->getStartPt(), nodes(pieces[1]).back().x, nodes(pieces[1]).back().y);
        // A cut curve must stay a curve in each piece and not be replaced by lines.
        for (CKPath* p : pieces)
            EXPECT_TRUE(static_cast<CKSegment*>(p->getSegmentList()->GetHead())->isCurveTo());
    }
}

// With the default cells of 1200 by 600 the cuts lie at x = 1200 and x = 2400, and a height of 100
// needs no row cut. The left end is 1200 wide and the right end 100, each with three lines;
// between them the top and bottom sides remain as single lines from 1200 to 2400.
TEST(SplitGraph, LongRectangleBecomesTwoEndsAndTwoStraightPieces)
{
    kernel();
    ViewRig rig;
    rig.doc.getRootCompound()->addChildElement(new CKPath(CKRect(0, 0, 2500, 100)));
    rig.doc.getRootCompound()->syncParent(nullptr);
    splitGraph(rig);
    CKObList* children = rig.doc.getRootCompound()->getChildElementList();
    ASSERT_EQ(children->GetCount(), 4);
    int ends = 0, straight = 0;
    for (POSITION pos = children->GetHeadPosition(); pos != nullptr;) {
        auto* p = dynamic_cast<CKPath*>(children->GetNext(pos));
        ASSERT_NE(p, nullptr);
        EXPECT_FALSE(p->isClosed());
        const CKRect box = p->getBBox();
        if (p->getSegmentCount() == 3) {
            ++ends;
            // The order of the pieces is left open, so the left edge tells the two ends apart: 0
            // for the left one, 2400 for the right one.
            EXPECT_NEAR(box.width(), box.left < 1 ? 1200 : 100, 1e-6);
        } else {
            ++straight;
            EXPECT_EQ(p->getSegmentCount(), 1);
            EXPECT_NEAR(box.left, 1200, 1e-6);
            EXPECT_NEAR(box.right, 2400, 1e-6);
        }
    }
    EXPECT_EQ(ends, 2);
    EXPECT_EQ(straight, 2);
    // One history entry: Undo brings the rectangle back.
    rig.doc.undo();
    EXPECT_EQ(children->GetCount(), 1);
}

TEST(SplitGraph, RowsCountUpwardsAndCancelDoesNothing)
{
    kernel();
    ViewRig rig;
    // 0 to 100 by 0 to 1000: with rows of 600 counted up from y = 1000 the
    // cut lies at y = 400; counted down it would lie at y = 600.
    rig.doc.getRootCompound()->addChildElement(new CKPath(CKRect(0, 0, 100, 1000)));
    rig.doc.getRootCompound()->syncParent(nullptr);
    {
        // The block ends this script before splitGraph makes one of its own, so the two answers
        // cannot mix.
        platform::DialogScript script;
        script.answerButton(platform::DialogKind::Modal, IDCANCEL);
        rig.view->splitGraphCommand();
        EXPECT_EQ(rootCount(rig), 1);
    }
    rig.setting.m_iDDirection = 1;
    splitGraph(rig);
    ASSERT_EQ(rootCount(rig), 2);
    CKObList* children = rig.doc.getRootCompound()->getChildElementList();
    const CKRect first = static_cast<CKElement*>(children->GetHead())->getBBox();
    const CKRect second = static_cast<CKElement*>(children->GetTail())->getBBox();
    // y grows downwards, so one piece covers 0 to 400 and the other 400 to 1000. The smaller
    // bottom and the larger top are both the cut, whichever piece comes first in the list.
    EXPECT_NEAR(std::min(first.bottom, second.bottom), 400, 1e-6);
    EXPECT_NEAR(std::max(first.top, second.top), 400, 1e-6);
}

TEST(SplitGraph, ElementsThatAreNotPathsStayUncut)
{
    kernel();
    ViewRig rig;
    // The outline of the area crosses x = 1200, so it would be cut if it were treated as a path.
    // The expected five children are this area and the four pieces of the rectangle.
    auto* area = new CKEngraveArea(new CKPath(CKRect(0, 0, 2000, 50)), 0);
    rig.doc.getRootCompound()->addChildElement(area);
    rig.doc.getRootCompound()->addChildElement(new CKPath(CKRect(0, 0, 2500, 100)));
    rig.doc.getRootCompound()->syncParent(nullptr);
    splitGraph(rig);
    CKObList* children = rig.doc.getRootCompound()->getChildElementList();
    EXPECT_EQ(children->GetCount(), 5);
    EXPECT_NE(children->Find(area), nullptr) << "the engraving area stays in the drawing";
}

TEST(SplitGraph, CellSizeOfZeroOrBelowDoesNothing)
{
    kernel();
    for (int bad : {0, -600}) {
        ViewRig rig;
        rig.doc.getRootCompound()->addChildElement(new CKPath(CKRect(0, 0, 2500, 100)));
        rig.doc.getRootCompound()->syncParent(nullptr);
        rig.setting.m_iDRectWidth = bad;
        splitGraph(rig);
        EXPECT_EQ(rootCount(rig), 1);
        rig.view->addSplitMarkers();
        EXPECT_EQ(rootCount(rig), 1);
        rig.paintFitted();
        // The count is taken before the previews, so that a preview which gives up because of the
        // cell size is also shown to keep no device context.
        const int dcs = rig.host.getDCsOut();
        rig.view->previewSplitBorder();
        rig.view->previewSplitMarkers();
        EXPECT_EQ(countColour(rig, 0, 0, 799, 599, RGB(255, 0, 0)), 0);
        EXPECT_EQ(rig.host.getDCsOut(), dcs);
    }
}

// Two cells have eight corners with two legs each, 16 in all. With a left inset of 0 the vertical
// legs of both cells fall on x = 1200, at the top and at the bottom, and two of them drop out: 14.
// A top inset of 0 saves nothing, because no cell lies above or below another.
TEST(SplitMarkers, SharedLegsAreMadeOnce)
{
    kernel();
    struct Case {
        int left, top;
        int legs;
    } cases[] = {{5, 5, 16}, {0, 0, 14}, {0, 5, 14}, {5, 0, 16}};
    for (const Case& c : cases) {
        ViewRig rig;
        // Two cells side by side: 2400 by 600 with the default grid.
        rig.doc.getRootCompound()->addChildElement(new CKPath(CKRect(0, 0, 2400, 600)));
        rig.doc.getRootCompound()->syncParent(nullptr);
        rig.setting.m_iDRectCrossLeft = c.left;
        rig.setting.m_iDRectCrossTop = c.top;
        rig.view->addSplitMarkers();
        EXPECT_EQ(rootCount(rig), 1 + c.legs) << c.left << "," << c.top;
    }
    // The first leg: the top-left vertical leg of the first cell.
    ViewRig rig;
    rig.doc.getRootCompound()->addChildElement(new CKPath(CKRect(0, 0, 2400, 600)));
    rig.doc.getRootCompound()->syncParent(nullptr);
    rig.view->addSplitMarkers();
    // Index 0 is the rectangle; the markers are appended behind it. This rig keeps the default
    // insets, hence the leg from (5, 5) to (5, 10).
    auto* leg = dynamic_cast<CKPath*>(rig.doc.getRootCompound()->getChildElementList()->GetAt(
        rig.doc.getRootCompound()->getChildElementList()->FindIndex(1)));
    ASSERT_NE(leg, nullptr);
    expectPoint(leg->getStartPt(), 5, 5);
    expectPoint(nodes(leg).back(), 5, 10);
    EXPECT_EQ(leg->getColorIndex(), 0);
    EXPECT_EQ(rig.doc.getSelectCount(), 0);
}

TEST(SplitPreview, CellsInRedOverTheView)
{
    kernel();
    ViewRig rig;
    rig.doc.getRootCompound()->addChildElement(new CKPath(CKRect(0, 0, 2400, 600)));
    rig.doc.getRootCompound()->syncParent(nullptr);
    // Painting comes first: it sets the zoom the expected pixel is worked out from, and the
    // preview is drawn over the finished picture.
    rig.paintFitted();
    rig.view->previewSplitBorder();
    // The boundary between the two cells: x = 1200 mm, pixel 0.56 * 1200 + 74.
    EXPECT_EQ(rig.pixel(746, 200), RGB(255, 0, 0));
    EXPECT_EQ(rig.host.getDCsOut(), 0);
}

TEST(SmoothPolyline, RunsOfLines)
{
    // The first point becomes the start of the path and is read before the loop, so the list must
    // not be empty.
    auto polyline = [](std::initializer_list<CKPoint> points) {
        auto it = points.begin();
        auto* p = new CKPath(*it);
        for (++it; it != points.end(); ++it)
            p->addSegment(new CKLineTo(*it));
        return p;
    };
    // The second line of the 2 degree case rises 0.3 over 10, about 1.7 degrees, and is merged. A
    // line turning back differs by 180 degrees and must not count as collinear, though it lies on
    // the same straight line.
    struct Case {
        const char* name;
        CKPath* path;
        int segments;
    } cases[] = {
        {"collinear", polyline({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}), 1},
        {"within 2 degrees", polyline({{0, 0}, {10, 0}, {20, 0.3}}), 1},
        {"a corner", polyline({{0, 0}, {10, 0}, {10, 10}}), 2},
        // A line turning straight back keeps its spike.
        {"turning back", polyline({{0, 0}, {10, 0}, {5, 0}}), 2},
        {"back and forth", polyline({{0, 0}, {10, 0}, {5, 0}, {20, 0}}), 3},
    };
    for (const Case& c : cases) {
        CKObList selection, added, replaced;
        selection.AddTail(c.path);
        CKView::mergeCollinearLines(&selection, added, replaced);
        ASSERT_EQ(added.GetCount(), 1) << c.name;
        auto* smooth = static_cast<CKPath*>(added.GetHead());
        EXPECT_EQ(smooth->getSegmentCount(), c.segments) << c.name;
        // The original is only read by the merge, so its nodes can still be compared. The last
        // point must be kept exactly: (20, 0.3) does not lie on the first line drawn on.
        const std::vector<CKPoint> before = nodes(c.path), after = nodes(smooth);
        expectPoint(after.back(), before.back().x, before.back().y);
        EXPECT_EQ(replaced.GetHead(), c.path);
        replaced.RemoveAll();
    }
}

// Directions are compared with the first segment of a run, not with the neighbour. Neighbours
// differ by only 0.3 degrees, so comparing those would melt the whole arc into one line. The
// seventh segment is 1.8 degrees off and still fits, the eighth is 2.1 off and starts a new run;
// 14 runs of seven leave two segments for the fifteenth.
TEST(SmoothPolyline, GentleArcStartsARunEveryTwoDegrees)
{
    // 100 segments turning 0.3 degrees each: 30 degrees in all.
    auto* path = new CKPath(CKPoint(0, 0));
    CKPoint p(0, 0);
    for (int i = 0; i < 100; ++i) {
        const double a = (0.3 * i + 0.15) * M_PI / 180.0;
        p = CKPoint(p.x + std::cos(a), p.y + std::sin(a));
        path->addSegment(new CKLineTo(p));
    }
    CKObList selection, added, replaced;
    selection.AddTail(path);
    CKView::mergeCollinearLines(&selection, added, replaced);
    auto* smooth = static_cast<CKPath*>(added.GetHead());
    // Each run takes the segments less than 2 degrees off its first one
    // (7 segments), so 100 segments make 15 runs.
    EXPECT_EQ(smooth->getSegmentCount(), 15);
    const std::vector<CKPoint> after = nodes(smooth);
    expectPoint(after.back(), p.x, p.y);
    replaced.RemoveAll();
}

// The angle is that of the direction from the first point to the second, with the sign of the y
// step. The last case tells this from a plain slope or swapped points, which would both give 45.
TEST(SmoothPolyline, AngleOverTheWholeCircle)
{
    EXPECT_NEAR(lineAngleDegrees(CKPoint(0, 0), CKPoint(1, 0)), 0.0, 1e-12);
    EXPECT_NEAR(lineAngleDegrees(CKPoint(0, 0), CKPoint(-1, 0)), 180.0, 1e-12);
    EXPECT_NEAR(lineAngleDegrees(CKPoint(0, 0), CKPoint(0, 2)), 90.0, 1e-12);
    EXPECT_NEAR(lineAngleDegrees(CKPoint(0, 0), CKPoint(0, -2)), -90.0, 1e-12);
    EXPECT_NEAR(lineAngleDegrees(CKPoint(1, 1), CKPoint(0, 0)), -135.0, 1e-12);
}

// The two lines along y = 0 merge and the corner stays, so three segments become two. The pointer
// comparison after Undo shows that the history brings back the original path itself, not a copy.
TEST(SmoothPolyline, CommandReplacesTheSelectionInOneStep)
{
    ViewRig rig;
    CKPath* path = rig.addPath({{0, 0}, {10, 0}, {20, 0}, {20, 10}});
    rig.doc.addToSelection(path);
    rig.view->smoothPolylineCommand();
    ASSERT_EQ(rootCount(rig), 1);
    auto* smooth = static_cast<CKPath*>(rig.doc.getRootCompound()->getChildElementList()->GetHead());
    EXPECT_NE(smooth, path);
    EXPECT_EQ(smooth->getSegmentCount(), 2);
    rig.doc.undo();
    EXPECT_EQ(rig.doc.getRootCompound()->getChildElementList()->GetHead(), path);
}
