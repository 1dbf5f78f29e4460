// Adding and deleting nodes and deleting segments in the node editor.
#include <cmath>

#include "editing/path_editor_fixture.h"

using namespace edittest;

namespace {

// The tolerance holds for each axis on its own, so a point may be off by up to about 1.4 times
// that distance diagonally.
void expectNear(const CKPoint& a, const CKPoint& b, double tolerance)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
}

// The index counts from zero. It must lie inside the list, as the position found is dereferenced
// unchecked, so the tests assert the segment count of an edited copy before they call this.
CKSegment* nth(CKPath* path, int index)
{
    return static_cast<CKSegment*>(path->getSegmentList()->GetAt(path->getSegmentList()->FindIndex(index)));
}

} // namespace

class PathEditorNodes : public PathEditorTest {
protected:
    // Two Add Node clicks at the point: the first selects, the second adds.
    // Answers the root's last child (the edited copy when a node was added).
    CKPath* addNodeAt(POINT p)
    {
        // The segment must not be selected yet, or this first click would already add the node and
        // the check below would fail.
        editor.onAddNodeLButtonDown(p);
        EXPECT_FALSE(editor.isNodeAdded());
        editor.onAddNodeLButtonDown(p);
        EXPECT_TRUE(editor.isNodeAdded());
        // The tail is the edited copy only because the editor appends it there. After a failed add
        // it is whatever path was last in the drawing.
        return static_cast<CKPath*>(root->getChildElementList()->GetTail());
    }
};

TEST_F(PathEditorNodes, AddNodeOnALine)
{
    CKPath* original = add(layer0Polyline({{10, 10}, {100, 10}, {100, 100}}));
    const std::string originalText = textOf(original);
    // With a second path behind the original, a copy put back in the original's place would not be
    // the tail, so the order of drawing is really tested.
    add(layer0Polyline({{200, 200}, {300, 200}}));
    // The click is 2 pixels off the line. The new node must still land on it, at (40, 10) and not
    // (40, 12).
    CKPath* copy = addNodeAt(px(40, 12));
    std::unique_ptr<CKPath> expected(layer0Polyline({{10, 10}, {40, 10}, {100, 10}, {100, 100}}));
    EXPECT_EQ(textOf(copy), textOf(expected.get()));
    // The copy replaced the path at the end of the drawing order.
    EXPECT_EQ(root->getChildElementList()->GetCount(), 2);
    // The selection has moved from the original to the copy. The new node ends segment 0 and
    // starts segment 1, so both are held, just as after a click on an inner node.
    EXPECT_EQ(editor.getPath(), copy);
    EXPECT_EQ(editor.getHitKind(), CKPathEditor::HIT_END_NODE);
    EXPECT_EQ(editor.getHitPoint(), CKPoint(40, 10));
    EXPECT_EQ(segmentOf(editor.getSeg1()), 0);
    EXPECT_EQ(segmentOf(editor.getSeg2()), 1);
    EXPECT_EQ(doc.getSelectCount(), 0);
    EXPECT_EQ(view.mode, CKPathEditor::MODE_NODE_EDIT);
    // The editor holds the copy and positions in its segment list, and the undo takes that copy
    // out of the drawing. The editor has to let go of them first.
    editor.onHistoryChanged();
    doc.undo();
    // Undo gives the path back as it was.
    EXPECT_EQ(root->getChildElementList()->GetCount(), 2);
    // The lookup is by pointer: undo must bring back the same object, not an equal one.
    EXPECT_NE(root->getChildElementPosition(original), -1);
    EXPECT_EQ(textOf(original), originalText);
    EXPECT_EQ(root->getChildElementPosition(copy), -1);
}

TEST_F(PathEditorNodes, AddNodeOnABezierArcAndSpline)
{
    {
        auto* path = new CKPath(0, 0);
        path->addSegment(new CKCurveTo({0, 80}, {80, 80}, {80, 0}));
        add(path);
        // At parameter 0.5 both coordinates come from the weights 1/8, 3/8, 3/8, 1/8: x = 30 + 10
        // = 40 and y = 30 + 30 = 60, so the click is exactly on the curve.
        CKPath* copy = addNodeAt(px(40, 60));
        ASSERT_EQ(copy->getSegmentCount(), 2);
        auto* first = dynamic_cast<CKCurveTo*>(nth(copy, 0));
        auto* second = dynamic_cast<CKCurveTo*>(nth(copy, 1));
        ASSERT_TRUE(first != nullptr && second != nullptr);
        // Split at the middle of a symmetric curve: de Casteljau's halves.
        expectNear(first->getEndPt(), CKPoint(40, 60), 1e-3);
        expectNear(first->getControlPt1(), CKPoint(0, 40), 0.1);
        expectNear(first->getControlPt2(), CKPoint(20, 60), 0.1);
        expectNear(second->getControlPt1(), CKPoint(60, 60), 0.1);
        expectNear(second->getControlPt2(), CKPoint(80, 40), 0.1);
        EXPECT_EQ(second->getEndPt(), CKPoint(80, 0));
        EXPECT_EQ(editor.getHitPoint(), first->getEndPt());
        // The paths of earlier blocks stay in the drawing. Each block therefore uses its own area
        // and leaves the editor without a selection for the next.
        editor.reset();
    }
    {
        // The arc has its center at (200, 0) and radius 100 and starts at angle 0, so the path has
        // to start at (300, 0) to meet it.
        auto* path = new CKPath(300, 0);
        path->addSegment(new CKArcTo(200, 0, 100, 0, M_PI / 2, true));
        add(path);
        // 30 degrees round from the start, away from the middle handle.
        CKPath* copy = addNodeAt(px(287, 50));
        ASSERT_EQ(copy->getSegmentCount(), 2);
        auto* first = dynamic_cast<CKArcTo*>(nth(copy, 0));
        auto* second = dynamic_cast<CKArcTo*>(nth(copy, 1));
        ASSERT_TRUE(first != nullptr && second != nullptr);
        // The click is 87 right of and 50 away from the center, about 100.3 from it. The expected
        // node is where that ray crosses the circle, near 29.9 degrees.
        const double angle = std::atan(50.0 / 87.0);
        const CKPoint m(200 + 100 * std::cos(angle), 100 * std::sin(angle));
        expectNear(first->getEndPt(), m, 0.05);
        EXPECT_EQ(second->getStartPt(), first->getEndPt());
        // Far tighter than the check on the position: the hit is found on Bezier pieces that stray
        // slightly from the circle, but the node has to be on the arc itself or the two halves
        // would not share its radius.
        EXPECT_NEAR(first->getEndPt().distance(CKPoint(200, 0)), 100, 1e-9);
        EXPECT_EQ(second->getEndPt(), CKPoint(200, 100));
        EXPECT_EQ(first->getCenter(), CKPoint(200, 0));
        EXPECT_EQ(second->getCenter(), CKPoint(200, 0));
        // Both halves must keep the direction. With it reversed, a half would run the long way
        // round between the same end points.
        EXPECT_TRUE(first->getCounterClockwise());
        EXPECT_TRUE(second->getCounterClockwise());
        EXPECT_EQ(editor.getHitPoint(), first->getEndPt());
        editor.reset();
    }
    {
        auto* spline = new CKSplineTo(std::vector<CKPoint>{{0, 300}, {50, 350}, {100, 300}, {150, 350}});
        // A point of the second piece, at its middle.
        std::unique_ptr<CKPath> pieces(spline->interpolatePath(nullptr));
        auto* piece = static_cast<CKCurveTo*>(nth(pieces.get(), 1));
        CKVector mid;
        // The start of the piece is passed in, and it is the spline's second pass point, where the
        // first piece ends.
        ASSERT_TRUE(piece->eval(CKPoint(50, 350), 0.5, 0, mid));
        auto* path = new CKPath(0, 300);
        path->addSegment(spline);
        add(path);
        // Rounding to whole pixels moves the click at most about 0.7 off the curve, well within
        // reach of the hit test.
        CKPath* copy = addNodeAt(px(static_cast<int>(std::lround(mid.x)), static_cast<int>(std::lround(mid.y))));
        // Three pieces, the second split in two, all Beziers.
        ASSERT_EQ(copy->getSegmentCount(), 4);
        for (int i = 0; i < 4; ++i)
            EXPECT_NE(dynamic_cast<CKCurveTo*>(nth(copy, i)), nullptr) << i;
        // The pass points stay exact. Only the second piece is split, so the new node ends segment
        // 1 and the last piece moves from index 2 to 3.
        EXPECT_EQ(nth(copy, 0)->getEndPt(), CKPoint(50, 350));
        EXPECT_EQ(nth(copy, 1)->getEndPt(), editor.getHitPoint());
        EXPECT_EQ(nth(copy, 3)->getEndPt(), CKPoint(150, 350));
        EXPECT_EQ(segmentOf(editor.getSeg1()), 1);
    }
}

TEST_F(PathEditorNodes, AddNodeOnAnotherSegmentOnlySelects)
{
    add(layer0Polyline({{10, 10}, {100, 10}, {100, 100}}));
    editor.onAddNodeLButtonDown(px(50, 10));
    // The path is the same but the segment is not: 0 was selected and this click hits 1, so the
    // selection moves and no node is added.
    editor.onAddNodeLButtonDown(px(100, 50));
    EXPECT_FALSE(editor.isNodeAdded());
    EXPECT_EQ(editor.getHitKind(), CKPathEditor::HIT_SEGMENT);
    EXPECT_EQ(segmentOf(editor.getSeg1()), 1);
    EXPECT_EQ(doc.getUndoList().GetCount(), 0);
    // The next click on that segment adds.
    editor.onAddNodeLButtonDown(px(100, 50));
    EXPECT_TRUE(editor.isNodeAdded());
}

TEST_F(PathEditorNodes, DeleteNodeLimits)
{
    struct Row {
        const char* name;
        CKPath* path;
        POINT node;
        bool deleted;
    };
    // The paths lie 100 apart in x so that each click reaches its own row's path.
    const Row rows[] = {
        {"open path of one segment", layer0Polyline({{0, 0}, {50, 0}}), {50, 0}, false},
        {"closed path of two segments", layer0Polyline({{100, 0}, {150, 0}, {100, 0}}), {150, 0}, false},
        {"start node", layer0Polyline({{200, 0}, {250, 0}, {250, 50}}), {200, 0}, false},
        {"closed path of four segments", layer0Polyline({{300, 0}, {350, 0}, {350, 50}, {300, 50}, {300, 0}}), {350, 0}, true},
    };
    for (const Row& row : rows)
        add(row.path);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Taken anew for each row, over the whole drawing, so a change to another row's path would
        // show as well.
        const std::string before = text();
        const int count = row.path->getSegmentCount();
        editor.reset();
        const INT_PTR entries = doc.getUndoList().GetCount();
        editor.onDeleteNodeLButtonDown(row.node);  // selects
        EXPECT_EQ(doc.getUndoList().GetCount(), entries);
        editor.onDeleteNodeLButtonDown(row.node);
        EXPECT_EQ(row.path->getSegmentCount(), row.deleted ? count - 1 : count);
        if (row.deleted) {
            // The node is gone, so the selection changes from a node with two segments to the body
            // of one.
            EXPECT_EQ(editor.getHitKind(), CKPathEditor::HIT_SEGMENT);
            // The operation gave the path new list nodes: the overlay must
            // not reach for the old second position.
            EXPECT_EQ(editor.getSeg2(), nullptr);
            editor.drawEditedPath(&window);
            editor.onHistoryChanged();
            doc.undo();
            EXPECT_EQ(text(), before);
        } else {
            EXPECT_EQ(text(), before);
        }
    }
}

TEST_F(PathEditorNodes, DeleteTheLastNodeOfAnOpenPath)
{
    CKPath* path = add(layer0Polyline({{0, 0}, {50, 0}, {50, 50}, {0, 50}}));
    const std::string before = text();
    // The last node belongs to one segment only. Deleting it drops that segment, and the path then
    // ends at (50, 50).
    editor.onDeleteNodeLButtonDown(px(0, 50));
    editor.onDeleteNodeLButtonDown(px(0, 50));
    std::unique_ptr<CKPath> expected(layer0Polyline({{0, 0}, {50, 0}, {50, 50}}));
    // The path is edited in place, so the old pointer is still the one to look at, unlike Add
    // Node, which swaps in a copy.
    EXPECT_EQ(textOf(path), textOf(expected.get()));
    EXPECT_EQ(editor.getHitKind(), CKPathEditor::HIT_SEGMENT);
    EXPECT_EQ(segmentOf(editor.getSeg1()), 1);
    // The overlay draws the joined segment selected.
    editor.drawEditedPath(&window);
    editor.onHistoryChanged();
    doc.undo();
    EXPECT_EQ(text(), before);
}

TEST_F(PathEditorNodes, DeleteSegment)
{
    CKPath* single = add(layer0Polyline({{0, 100}, {50, 100}}));
    add(layer0Polyline({{0, 0}, {50, 0}, {50, 50}, {0, 50}}));
    const std::string before = text();
    editor.deleteSelectedSegment();  // nothing selected: nothing happens
    EXPECT_EQ(doc.getUndoList().GetCount(), 0);

    editor.hitTest(px(50, 25));
    ASSERT_TRUE(editor.hasSelectedSegment());
    editor.deleteSelectedSegment();
    EXPECT_EQ(doc.getUndoList().GetCount(), 1);
    EXPECT_NE(text(), before);
    // The delete itself drops the selection, which is why the undo below needs no onHistoryChanged
    // first.
    EXPECT_FALSE(editor.isSelected());
    EXPECT_EQ(editor.getPath(), nullptr);
    doc.undo();
    EXPECT_EQ(text(), before);

    // The only segment of a path: the path goes.
    editor.hitTest(px(25, 100));
    ASSERT_TRUE(editor.hasSelectedSegment());
    ASSERT_EQ(editor.getPath(), single);
    editor.deleteSelectedSegment();
    // A path without segments is not left behind in the drawing; undo has to restore the whole
    // element.
    EXPECT_EQ(root->getChildElementPosition(single), -1);
    doc.undo();
    EXPECT_EQ(text(), before);
}
