// Bridges: the gap cut where the operator clicks, on lines, Beziers, paths
// with arcs, closed paths at and away from their start, under a path's own
// scaling, and the cuts refused because the cutter does not make exactly
// one gap. Every bridge is one history entry whose undo gives the document
// text back.
#include <cmath>
#include <string>
#include <vector>

#include "editing/path_editor_fixture.h"
#include "shapecore/model/arc_to.h"
#include "shapecore/model/curve_to.h"

namespace edittest {
namespace {

class BridgeTest : public PathEditorTest {
protected:
    // The view's press in bridge mode: its hit test, then the editor's.
    void bridge(POINT at, double width)
    {
        editor.hitTest(at);
        editor.onBridgeLButtonDown(0, at, width);
    }
    // The plain paths among the root's children, in order.
    std::vector<CKPath*> paths()
    {
        std::vector<CKPath*> out;
        CKObList* list = root->getChildElementList();
        for (POSITION pos = list->GetHeadPosition(); pos != nullptr;)
            out.push_back(static_cast<CKPath*>(list->GetNext(pos)));
        return out;
    }
    // Bridges at `at` and checks the single history entry and its undo.
    std::vector<CKPath*> cut(POINT at, double width)
    {
        const std::string before = text();
        bridge(at, width);
        modeAfterBridge = view.mode;
        EXPECT_EQ(doc.getUndoList().GetCount(), 1);
        std::vector<CKPath*> result = paths();
        after = text();
        doc.undo();
        EXPECT_EQ(text(), before) << "undo";
        doc.redo();
        EXPECT_EQ(text(), after) << "redo";
        return paths();
    }
    // Nothing changes and no history entry is made.
    void refused(POINT at, double width)
    {
        const std::string before = text();
        bridge(at, width);
        EXPECT_EQ(text(), before);
        EXPECT_EQ(doc.getUndoList().GetCount(), 0);
    }
    static void expectPoint(const CKPoint& p, double x, double y, double tol = 0.05)
    {
        EXPECT_NEAR(p.x, x, tol);
        EXPECT_NEAR(p.y, y, tol);
    }
    static CKSegment* segment(CKPath* path, int index)
    {
        CKObList* list = path->getSegmentList();
        return static_cast<CKSegment*>(list->GetAt(list->FindIndex(index)));
    }
    std::string after;
    DWORD modeAfterBridge = 0;
};

TEST_F(BridgeTest, AnInnerPointOfALineGivesTwoPiecesWidthApart)
{
    add(layer0Polyline({{20, 50}, {100, 50}}));
    const std::vector<CKPath*> pieces = cut(px(50, 52), 10);
    ASSERT_EQ(pieces.size(), 2u);
    expectPoint(pieces[0]->getStartPt(), 20, 50, 1e-9);
    expectPoint(pieces[0]->getEndPt(), 45, 50);
    expectPoint(pieces[1]->getStartPt(), 55, 50);
    expectPoint(pieces[1]->getEndPt(), 100, 50, 1e-9);
    EXPECT_EQ(pieces[0]->getColorIndex(), 0);
    // The bridge mode stays armed and the editor forgets the path.
    EXPECT_EQ(modeAfterBridge, 0x1000u);
    EXPECT_EQ(editor.getPath(), nullptr);
}

TEST_F(BridgeTest, ANodeBetweenTwoLinesCentresTheCutterOnTheNode)
{
    add(layer0Polyline({{20, 50}, {60, 50}, {60, 120}}));
    const std::vector<CKPath*> pieces = cut(px(60, 50), 10);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0]->getSegmentCount(), 1);
    expectPoint(pieces[0]->getEndPt(), 55, 50);
    expectPoint(pieces[1]->getStartPt(), 60, 55);
    expectPoint(pieces[1]->getEndPt(), 60, 120, 1e-9);
}

TEST_F(BridgeTest, AClosedPathAtItsStartBecomesOneOpenPiece)
{
    add(layer0Polyline({{20, 20}, {120, 20}, {120, 120}, {20, 120}, {20, 20}}));
    const std::vector<CKPath*> pieces = cut(px(20, 20), 10);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_FALSE(pieces[0]->isClosed());
    expectPoint(pieces[0]->getStartPt(), 25, 20);
    expectPoint(pieces[0]->getEndPt(), 20, 25);
    EXPECT_EQ(pieces[0]->getSegmentCount(), 4);
}

TEST_F(BridgeTest, AClosedPathAwayFromItsStartGivesTwoPieces)
{
    add(layer0Polyline({{20, 20}, {120, 20}, {120, 120}, {20, 120}, {20, 20}}));
    const std::vector<CKPath*> pieces = cut(px(70, 22), 10);
    ASSERT_EQ(pieces.size(), 2u);
    expectPoint(pieces[0]->getStartPt(), 20, 20, 1e-9);
    expectPoint(pieces[0]->getEndPt(), 65, 20);
    expectPoint(pieces[1]->getStartPt(), 75, 20);
    expectPoint(pieces[1]->getEndPt(), 20, 20, 1e-9);
    EXPECT_EQ(pieces[1]->getSegmentCount(), 4);
}

TEST_F(BridgeTest, AStartInTheCuttersBoxButOutsideTheCircleKeepsTheWholePath)
{
    // Four pixels a unit, so that the start node is not hit. The start
    // lies in a corner of the cutter's box, 5.66 from the centre.
    viewTransformer.set(4, 0, 0, 0, 4, 0);
    add(layer0Polyline({{20, 20}, {24, 24}, {90, 24}, {90, 90}, {-20, 60}, {20, 20}}));
    const std::vector<CKPath*> pieces = cut(px(96, 96), 10);
    ASSERT_EQ(pieces.size(), 2u);
    expectPoint(pieces[0]->getStartPt(), 20, 20, 1e-9);
    expectPoint(pieces[0]->getEndPt(), 24 - 5 / std::sqrt(2.0), 24 - 5 / std::sqrt(2.0));
    expectPoint(pieces[1]->getStartPt(), 29, 24);
    EXPECT_EQ(pieces[1]->getSegmentCount(), 4);
    expectPoint(pieces[1]->getEndPt(), 20, 20, 1e-9);
}

TEST_F(BridgeTest, ABezierIsSplitAtTheCuttersCrossings)
{
    auto* path = new CKPath(20, 50);
    path->addSegment(new CKCurveTo(CKPoint(40, 0), CKPoint(80, 100), CKPoint(100, 50)));
    path->setColorIndex(0);
    add(path);
    // The curve's middle is (60, 50).
    const std::vector<CKPath*> pieces = cut(px(60, 50), 10);
    ASSERT_EQ(pieces.size(), 2u);
    ASSERT_NE(dynamic_cast<CKCurveTo*>(segment(pieces[0], 0)), nullptr);
    ASSERT_NE(dynamic_cast<CKCurveTo*>(segment(pieces[1], 0)), nullptr);
    EXPECT_NEAR(pieces[0]->getEndPt().distance(CKPoint(60, 50)), 5, 0.01);
    EXPECT_NEAR(pieces[1]->getStartPt().distance(CKPoint(60, 50)), 5, 0.01);
    EXPECT_LT(pieces[0]->getEndPt().x, 60);
    expectPoint(pieces[1]->getEndPt(), 100, 50, 1e-9);
}

TEST_F(BridgeTest, ArcsComeBackAsBeziersAlsoWhereTheBridgeDidNotCut)
{
    auto* path = layer0Polyline({{20, 50}, {100, 50}});
    path->addSegment(new CKArcTo(CKPoint(100, 50), CKPoint(100, 110), CKPoint(100, 80)));
    add(path);
    const std::vector<CKPath*> pieces = cut(px(50, 50), 10);
    ASSERT_EQ(pieces.size(), 2u);
    CKObList* list = pieces[1]->getSegmentList();
    ASSERT_GE(list->GetCount(), 2);
    EXPECT_NE(dynamic_cast<CKLineTo*>(segment(pieces[1], 0)), nullptr);
    for (int i = 1; i < list->GetCount(); ++i)
        EXPECT_NE(dynamic_cast<CKCurveTo*>(segment(pieces[1], i)), nullptr) << i;
    expectPoint(pieces[1]->getEndPt(), 100, 110, 1e-6);
}

TEST_F(BridgeTest, TheGapIsInDrawingUnitsUnderAPathsOwnScaling)
{
    auto* path = layer0Polyline({{10, 25}, {50, 25}});
    path->setTransformer(CKTransformer(2, 0, 0, 0, 2, 0));
    add(path);
    const std::vector<CKPath*> pieces = cut(px(60, 50), 10);
    ASSERT_EQ(pieces.size(), 2u);
    // 10 drawing units are 5 of the path's own.
    expectPoint(pieces[0]->getEndPt(), 27.5, 25);
    expectPoint(pieces[1]->getStartPt(), 32.5, 25);
    ASSERT_NE(pieces[1]->getTransformer(), nullptr);
    EXPECT_EQ(*pieces[1]->getTransformer(), CKTransformer(2, 0, 0, 0, 2, 0));
}

TEST_F(BridgeTest, ThePiecesTakeThePathsPlaceAmongTheRootsChildren)
{
    add(labelled(7));
    CKPath* target = add(layer0Polyline({{20, 50}, {100, 50}}));
    add(labelled(8));
    (void)target;
    cut(px(50, 50), 10);
    EXPECT_EQ(children(), "7,0,0,8");
}

TEST_F(BridgeTest, CutsThatMakeNoSingleGapChangeNothing)
{
    add(layer0Polyline({{20, 50}, {100, 50}}));
    // A width of 0 crosses nothing.
    refused(px(50, 50), 0);
    // A cutter over the open end does not cut the end off.
    refused(px(97, 50), 10);
    // The start node and the last node of an open path.
    refused(px(20, 50), 10);
    refused(px(100, 50), 10);
}

TEST_F(BridgeTest, ACutterMeetingThePathMoreThanTwiceChangesNothing)
{
    // The second line runs back through the cutter.
    add(layer0Polyline({{20, 50}, {80, 50}, {20, 53}}));
    refused(px(50, 50), 20);
}

TEST_F(BridgeTest, EllipseCurvesRunThroughTheAxisPointsInTheirDirection)
{
    CKCurveTo* curves[4];
    CKPathEditor::makeEllipseCurves(CKPoint(10, 20), CKPoint(14, 20), 0.5, true, curves);
    expectPoint(curves[0]->getEndPt(), 10, 22, 1e-12);
    expectPoint(curves[1]->getEndPt(), 6, 20, 1e-12);
    expectPoint(curves[2]->getEndPt(), 10, 18, 1e-12);
    expectPoint(curves[3]->getEndPt(), 14, 20, 1e-12);
    expectPoint(curves[0]->getControlPt1(), 14, 20 + 2 * 0.5522847498308, 1e-12);
    expectPoint(curves[0]->getControlPt2(), 10 + 4 * 0.5522847498308, 22, 1e-12);
    for (CKCurveTo* c : curves)
        delete c;
    CKPathEditor::makeEllipseCurves(CKPoint(10, 20), CKPoint(14, 20), 0.5, false, curves);
    expectPoint(curves[0]->getEndPt(), 10, 18, 1e-12);
    expectPoint(curves[2]->getEndPt(), 10, 22, 1e-12);
    for (CKCurveTo* c : curves)
        delete c;
}

} // namespace
} // namespace edittest
