// The node editor's hit test, selection, command tests and Modify Path
// Start.
#include <cmath>

#include "orvex/settings/index_color.h"

#include "editing/path_editor_fixture.h"

using namespace edittest;

namespace {

// One click of the hit-order table: the client point and what it selects
// (path -1: nothing selected).
struct HitRow {
    POINT click;
    int path;
    int kind;
    int seg1;
    int seg2;
    int spline;
};

} // namespace

TEST_F(PathEditorTest, HitOrderTable)
{
    // Twice the document size on the screen: 8 pixels are 4 units.
    viewTransformer.set(2, 0, 0, 0, 2, 0);
    std::vector<CKPath*> paths;
    paths.push_back(add(layer0Polyline({{10, 10}, {100, 10}, {100, 100}})));
    auto* curves = new CKPath(150, 10);
    curves->addSegment(new CKCurveTo({150, 60}, {200, 60}, {200, 10}));
    curves->addSegment(new CKCurveTo({210, 60}, {240, 60}, {250, 10}));
    paths.push_back(add(curves));
    paths.push_back(add(layer0Polyline({{320, 10}, {420, 10}, {420, 60}, {270, 60}})));
    auto* spline = new CKPath(500, 10);
    spline->addSegment(new CKSplineTo(std::vector<CKPoint>{{500, 10}, {550, 40}, {600, 10}}));
    paths.push_back(add(spline));
    auto* group = new CKCompound;
    group->addChildElement(layer0Polyline({{700, 10}, {750, 10}}));
    add(group);
    paths.push_back(add(layer0Polyline({{10, 200}, {60, 200}, {60, 250}, {10, 250}, {10, 200}})));

    const HitRow rows[] = {
        {{20, 20}, 0, 1, 0, -1, 0},     // open path: start node, first segment
        {{200, 20}, 0, 2, 0, 1, 0},     // end node: its segment and the next
        {{200, 200}, 0, 2, 1, -1, 0},   // the last node has no next segment
        {{110, 27}, 0, 16, 0, -1, 0},   // 7 pixels from the body: a hit
        {{110, 28}, -1, 0, 0, 0, 0},    // 8 pixels: none
        {{196, 22}, 0, 2, 0, 1, 0},     // near a node and a body: the node
        {{631, 20}, -1, 0, 0, 0, 0},    // on the line, beyond its start
        {{350, 95}, 1, 16, 0, -1, 0},   // a Bezier's body
        {{420, 120}, -1, 0, 0, 0, 0},   // a control point of the other Bezier
        {{350, 95}, 1, 16, 0, -1, 0},
        {{300, 120}, 1, 4, 0, -1, 0},   // the selected Bezier's first control point
        {{400, 120}, 1, 8, 0, -1, 0},   // and its second
        {{1000, 20}, 3, 1, 0, -1, 0},   // a spline's first pass point is the start node
        {{1200, 20}, 3, 2, 0, -1, 0},   // its last one an end node
        {{1100, 80}, 3, 64, 0, -1, 1},  // an inner one of the selected spline: a handle
        {{1400, 20}, -1, 0, 0, 0, 0},   // a path inside a group
        {{20, 400}, 4, 1, 3, 0, 0},     // closed path: the last segment, then the first
    };
    int line = 0;
    for (const HitRow& row : rows) {
        ++line;
        editor.hitTest(row.click);
        if (row.path < 0) {
            EXPECT_FALSE(editor.isSelected()) << "row " << line;
            continue;
        }
        ASSERT_TRUE(editor.isSelected()) << "row " << line;
        EXPECT_EQ(editor.getPath(), paths[static_cast<size_t>(row.path)]) << "row " << line;
        EXPECT_EQ(editor.getHitKind(), row.kind) << "row " << line;
        EXPECT_EQ(segmentOf(editor.getSeg1()), row.seg1) << "row " << line;
        EXPECT_EQ(segmentOf(editor.getSeg2()), row.seg2) << "row " << line;
        if (row.kind == CKPathEditor::HIT_SPLINE_POINT) {
            EXPECT_EQ(editor.getSplinePoint(), row.spline) << "row " << line;
        }
    }
}

TEST_F(PathEditorTest, ArcBodyAndMiddle)
{
    auto* path = new CKPath(100, 0);
    path->addSegment(new CKArcTo(0, 0, 100, 0, M_PI / 2, true));
    add(path);
    editor.hitTest(px(87, 50));
    ASSERT_TRUE(editor.isSelected());
    EXPECT_EQ(editor.getHitKind(), CKPathEditor::HIT_SEGMENT);
    // Arcs are hit through their Bezier pieces, which stay within 0.03 %
    // of the radius.
    EXPECT_NEAR(editor.getHitPoint().distance(CKPoint(0, 0)), 100, 0.03);
    editor.hitTest(px(71, 71));
    ASSERT_TRUE(editor.isSelected());
    EXPECT_EQ(editor.getHitKind(), CKPathEditor::HIT_ARC_MIDDLE);
    EXPECT_NEAR(editor.getHitPoint().x, 100 / std::sqrt(2.0), 1e-6);
}

TEST_F(PathEditorTest, QuarterTurnKeepsTheHitInPathCoordinates)
{
    // The path's own transformer turns by a quarter: (x, y) -> (100 - y, x).
    CKPath* path = add(layer0Polyline({{0, 0}, {50, 0}}));
    path->setTransformer(CKTransformer(0, -1, 100, 1, 0, 0));
    const std::string before = text();
    editor.hitTest(px(100, 50));
    ASSERT_TRUE(editor.isSelected());
    EXPECT_EQ(editor.getHitKind(), CKPathEditor::HIT_END_NODE);
    EXPECT_EQ(editor.getHitPoint(), CKPoint(50, 0));
    // Dragging the node 10 pixels down lengthens the path by 10.
    press(px(100, 50));
    editor.onEditNodeMouseMove(px(100, 60), &window);
    release();
    EXPECT_EQ(static_cast<CKSegment*>(path->getSegmentList()->GetHead())->getEndPt(), CKPoint(60, 0));
    EXPECT_EQ(editor.getHitPoint(), CKPoint(60, 0));
    doc.undo();
    EXPECT_EQ(text(), before);
}

TEST_F(PathEditorTest, SingularTransformersGiveNoHit)
{
    CKPath* path = add(layer0Polyline({{0, 0}, {50, 0}}));
    path->setTransformer(CKTransformer(0, 0, 0, 0, 0, 0));
    editor.hitTest(px(0, 0));
    EXPECT_FALSE(editor.isSelected());
    path->removeTransformer();
    viewTransformer.set(0, 0, 0, 0, 0, 0);
    editor.hitTest(px(0, 0));
    EXPECT_FALSE(editor.isSelected());
}

TEST_F(PathEditorTest, EmptyDrawingAndEmptySpace)
{
    press(px(10, 10));
    release();
    EXPECT_FALSE(editor.isSelected());
    add(layer0Polyline({{0, 0}, {50, 0}}));
    // The first press selects only: no drag, nothing recorded.
    press(px(25, 0));
    EXPECT_TRUE(editor.isSelectOnly());
    editor.onEditNodeMouseMove(px(25, 30), &window);
    release();
    EXPECT_EQ(doc.getUndoList().GetCount(), 0);
    // A press on empty space drops the path.
    press(px(200, 200));
    release();
    EXPECT_FALSE(editor.isSelected());
    EXPECT_EQ(editor.getPath(), nullptr);
    EXPECT_EQ(doc.getUndoList().GetCount(), 0);
}

TEST_F(PathEditorTest, AfterAHistoryStepTheNextPressOnlySelects)
{
    add(layer0Polyline({{0, 0}, {50, 0}, {50, 50}}));
    press(px(50, 0));
    release();
    press(px(50, 0));
    EXPECT_FALSE(editor.isSelectOnly());
    release();
    editor.onHistoryChanged();
    doc.undo();
    EXPECT_FALSE(editor.isSelected());
    editor.drawEditedPath(&window);
    press(px(50, 0));
    EXPECT_TRUE(editor.isSelectOnly());
    editor.onEditNodeMouseMove(px(60, 10), &window);
    release();
    EXPECT_EQ(doc.getUndoList().GetCount(), 0);
}

TEST_F(PathEditorTest, CommandTests)
{
    auto* path = layer0Polyline({{0, 0}, {50, 0}, {50, 50}});
    path->addSegment(new CKCurveTo({60, 60}, {70, 60}, {80, 50}));
    add(path);
    struct {
        POINT click;
        bool curve, line, segment;
    } rows[] = {
        {{0, 0}, false, false, false},     // start of an open path: one segment only
        {{50, 0}, true, false, false},     // between two lines
        {{50, 50}, false, false, false},   // between a line and a Bezier
        {{25, 0}, false, false, true},     // a line's body
        {{65, 57}, false, true, true},     // a Bezier's body
    };
    for (const auto& row : rows) {
        editor.hitTest(row.click);
        ASSERT_TRUE(editor.isSelected()) << row.click.x;
        EXPECT_EQ(editor.canConvertToCurve(), row.curve) << row.click.x;
        EXPECT_EQ(editor.canConvertToLine(), row.line) << row.click.x;
        EXPECT_EQ(editor.hasSelectedSegment(), row.segment) << row.click.x;
    }
    editor.onHistoryChanged();
    EXPECT_FALSE(editor.hasSelectedSegment());
}

TEST_F(PathEditorTest, ModifyPathStartWithinTenPixels)
{
    struct Call {
        CKPath* path;
        CKPoint node;
    };
    std::vector<Call> calls;
    CKPathEditor::setPathStartOperation([&](CKDoc*, IKOperationView*, CKPath* path, const CKPoint& node) {
        calls.push_back({path, node});
        return nullptr;
    });
    CKPath* square = add(layer0Polyline({{100, 100}, {200, 100}, {200, 200}, {100, 200}, {100, 100}}));
    // Under its own shift the nodes are asked for in the path's coordinates.
    square->setTransformer(CKTransformer(1, 0, 5, 0, 1, 0));
    editor.onModifyStartLButtonDown(px(214, 100));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].path, square);
    EXPECT_EQ(calls[0].node, CKPoint(200, 100));
    editor.onModifyStartLButtonDown(px(215, 100));
    EXPECT_EQ(calls.size(), 1u);
    // Paths inside groups are reached too.
    auto* group = new CKCompound;
    CKPath* inner = layer0Polyline({{300, 300}, {350, 300}});
    group->addChildElement(inner);
    add(group);
    editor.onModifyStartLButtonDown(px(341, 300));
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].path, inner);
    CKPathEditor::setPathStartOperation(nullptr);
    editor.onModifyStartLButtonDown(px(300, 300));
    EXPECT_EQ(calls.size(), 2u);
}

namespace {

// The top-left corners of the small squares a recording device context was
// asked to draw (each square starts with a MoveTo).
std::vector<std::pair<int, int>> squareCorners(const CDC& dc)
{
    std::vector<std::pair<int, int>> corners;
    for (const CDC::DrawCall& call : dc.getCalls()) {
        if (call.kind == CDC::CALL_MOVETO)
            corners.emplace_back(call.points[0].x, call.points[0].y);
    }
    return corners;
}

} // namespace

TEST_F(PathEditorTest, NodeMarksFollowEveryTransformerOnTheWay)
{
    viewTransformer.set(2, 0, 0, 0, 2, 0);
    add(layer0Polyline({{10, 10}, {20, 10}}));
    auto* group = new CKCompound;
    group->addChildElement(layer0Polyline({{0, 0}, {10, 0}}));
    group->setTransformer(CKTransformer(1, 0, 100, 0, 1, 50));
    add(group);
    CDC dc;
    editor.drawNodes(root, &dc, doc.getColorPalette(), &viewTransformer, nullptr, 0);
    // End nodes as squares around (x, y) on the screen: the plain path at
    // twice its place, the grouped one shifted by its group first.
    const std::vector<std::pair<int, int>> expected = {{38, 18}, {218, 98}};
    EXPECT_EQ(squareCorners(dc), expected);

    // A clip that misses the group leaves it out; a hidden layer hides all.
    dc.clearCalls();
    const CKRect clip(0, 0, 100, 100);
    editor.drawNodes(root, &dc, doc.getColorPalette(), &viewTransformer, &clip, 0);
    EXPECT_EQ(squareCorners(dc).size(), 1u);
    dc.clearCalls();
    doc.getColorPalette()->getIndexColor(0)->m_bDisplayIncluded = 0;
    editor.drawNodes(root, &dc, doc.getColorPalette(), &viewTransformer, nullptr, 0);
    EXPECT_TRUE(squareCorners(dc).empty());
}
