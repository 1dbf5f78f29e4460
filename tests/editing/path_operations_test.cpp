// Path and segment edit operations: the geometry each leaves, splits into
// new root paths, the nudge, refusals of impossible arc fits, exact undo and
// redo of the document text, positions valid again after undo, and deletion
// in every state.
#include <gtest/gtest.h>

#include <cmath>

#include "editing/edit_fixture.h"
#include "orvex/document/spline_to.h"
#include "orvex/editing/path_operations.h"
#include "shapecore/model/arc_to.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/math_util.h"
#include "shapecore/model/transformer.h"

using namespace edittest;

namespace {

// The index counts from zero and must exist, because the result of FindIndex goes straight into
// GetAt. The start point is not in this list, so segment i runs from node i to node i + 1: in the
// open test path, index 1 is the line from 10,0 to 10,10.
CKSegment* segmentAt(CKPath* path, int index)
{
    return static_cast<CKSegment*>(path->getSegmentList()->GetAt(path->getSegmentList()->FindIndex(index)));
}

// Operations that pick out a segment take this list position, except CKOpModifySegments, which
// takes plain indexes.
POSITION positionAt(CKPath* path, int index)
{
    return path->getSegmentList()->FindIndex(index);
}

// The cast is unchecked, so the root child at this index has to be a path.
CKPath* rootPath(CKRootCompound* root, int index)
{
    return static_cast<CKPath*>(root->getChildElementList()->GetAt(root->getChildElementList()->FindIndex(index)));
}

// An arc about (0, 0) from (10, 0) to (0, 10).
CKArcTo* quarterArc()
{
    return new CKArcTo(CKPoint(10, 0), CKPoint(0, 10), CKPoint(0, 0));
}

// The point of the arc at its middle angle.
CKPoint arcMiddle(const CKArcTo& arc)
{
    // The drawing direction goes into the calculation because two angles alone fit two arcs, with
    // middles on opposite sides. For the quarter arc, angles of 0 and 90 degrees give 45, a point
    // near 7.07,7.07.
    const double mid = CKMathUtil::getMidAngle(arc.getStartAngle(), arc.getEndAngle(), arc.getCounterClockwise());
    return CKPoint(arc.getCenter().x + arc.getRadius() * std::cos(mid),
                   arc.getCenter().y + arc.getRadius() * std::sin(mid));
}

} // namespace

class PathOperations : public EditTest {
protected:
    // Syncs the parent after adding, so that the path is linked to the root before an operation
    // looks for it. The returned pointer is for inspection; the tests never delete it.
    CKPath* add(CKPath* path)
    {
        root->addChildElement(path);
        path->syncParent(root);
        return path;
    }
    CKPath* openPath() { return add(polyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}})); }
    // The fifth point repeats the first, which is what makes the path closed: four segments,
    // against three in openPath.
    CKPath* square() { return add(polyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}})); }
    // Split-off and joined paths are appended to the root's children, so count() - 1 is the index
    // of the newest one.
    int count() { return static_cast<int>(root->getChildElementList()->GetCount()); }
};

TEST_F(PathOperations, DeleteSegment)
{
    struct Case {
        bool closed;
        int index;
        const char* path;
        const char* splitOff;  // the new root path, "" for none
    };
    // Deleting inner segment 1 of the open path cuts it in two: 0,0 10,0 stays and 10,10 0,10
    // becomes a new root path. A closed path never splits; it opens at the gap and starts at the
    // deleted segment's end. Without segment 1 it runs from 10,10 through 0,10 and 0,0 to 10,0.
    const Case cases[] = {
        {false, 0, "10,0 10,10 0,10", ""},
        {false, 2, "0,0 10,0 10,10", ""},
        {false, 1, "0,0 10,0", "10,10 0,10"},
        {true, 0, "10,0 10,10 0,10 0,0", ""},
        {true, 1, "10,10 0,10 0,0 10,0", ""},
        {true, 3, "0,0 10,0 10,10 0,10", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.index) + (c.closed ? " closed" : " open"));
        // Each case gets its own document, so the child counts below start from a single path.
        CKDoc d;
        CKRootCompound* r = d.getRootCompound();
        CKPath* path = c.closed ? polyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}})
                                : polyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
        r->addChildElement(path);
        r->syncParent(nullptr);
        // The view is shared by all cases, so the mode is set anew for each. It differs from the
        // view's initial 0x1000, so that a mode changed by the operation shows in the check below.
        view.mode = 0x2000;
        CKOpDeleteSegment op(&d, &view, path, positionAt(path, c.index));
        op.execute();
        EXPECT_EQ(nodes(path), c.path);
        EXPECT_EQ(r->getChildElementList()->GetCount(), c.splitOff[0] != 0 ? 2 : 1);
        if (c.splitOff[0] != 0) {
            EXPECT_EQ(nodes(rootPath(r, 1)), c.splitOff);
            EXPECT_EQ(rootPath(r, 1)->getColorIndex(), 1);
            EXPECT_EQ(d.getSelectCount(), 0);
            EXPECT_EQ(view.mode, 0x2000u) << "the node editor's mode is kept";
        }
    }
}

TEST_F(PathOperations, UndoAndRedoGiveTheTextBackForEveryOperation)
{
    using Make = std::function<CKOperation*(CKDoc& d, CKPath* open, CKPath* closed, CKPath* other)>;
    // Builds a fresh document for one operation, then runs execute, undo, redo and undo, comparing
    // the complete document text after each step. The second undo matters because redo may leave
    // the operation holding other objects than execute did.
    auto run = [&](const char* name, const Make& make) {
        SCOPED_TRACE(name);
        CKDoc d;
        CKRootCompound* r = d.getRootCompound();
        CKPath* open = polyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
        CKPath* closed = polyline({{20, 0}, {30, 0}, {30, 10}, {20, 0}}, 2);
        CKPath* other = polyline({{40, 0}, {50, 5}}, 3);
        // Moves this path by 3,4, so its nodes 40,0 and 50,5 lie at 43,4 and 53,9 in the drawing.
        // Joining it to a path without a transformer therefore has to convert coordinates, and
        // undo has to bring the transformer back.
        other->setTransformer(CKTransformer(1, 0, 3, 0, 1, 4));
        r->addChildElement(open);
        r->addChildElement(closed);
        r->addChildElement(other);
        r->syncParent(nullptr);
        // Position and segment are both taken before the operation is made. The last check
        // compares the segment by pointer, so an undo that rebuilt the list from equal copies
        // would pass the text checks and still fail there.
        const POSITION head = open->getSegmentList()->GetHeadPosition();
        CKSegment* first = segmentAt(open, 0);
        auto text = [&] {
            CKStringTextFeeder f;
            d.writeText(&f);
            return f.text();
        };
        const std::string before = text();
        // Declared after the document and therefore destroyed before it, here in the undone state.
        std::unique_ptr<CKOperation> op(make(d, open, closed, other));
        op->execute();
        const std::string done = text();
        // Without this check an operation that does nothing would pass all the comparisons that
        // follow.
        EXPECT_NE(done, before);
        op->undo();
        EXPECT_EQ(text(), before);
        op->redo();
        EXPECT_EQ(text(), done);
        op->undo();
        EXPECT_EQ(text(), before);
        // A position taken before the operation is the path's again.
        EXPECT_EQ(open->getSegmentList()->GetAt(head), first);
    };
    // Makes a new curve on each call, since every change needs a segment object of its own.
    auto curve = [] { return new CKCurveTo(CKPoint(1, 1), CKPoint(2, 2), CKPoint(3, 0)); };
    run("delete inner segment", [&](CKDoc& d, CKPath* o, CKPath*, CKPath*) {
        // Index 1 is the middle line, so the path splits and undo has to take the new root path
        // out again as well as restore the segment.
        return new CKOpDeleteSegment(&d, &view, o, positionAt(o, 1));
    });
    run("delete closed segment", [&](CKDoc& d, CKPath*, CKPath* c, CKPath*) {
        return new CKOpDeleteSegment(&d, &view, c, positionAt(c, 1));
    });
    run("divide node", [&](CKDoc& d, CKPath* o, CKPath*, CKPath*) {
        return new CKOpDivideNote(&d, &view, o, positionAt(o, 0), CKOpDivideNote::HIT_END_NODE);
    });
    run("divide closed start node", [&](CKDoc& d, CKPath*, CKPath* c, CKPath*) {
        // A closed path's start node is also the end of its last segment, which is why the tail
        // position goes with HIT_START_NODE.
        return new CKOpDivideNote(&d, &view, c, c->getSegmentList()->GetTailPosition(), CKOpDivideNote::HIT_START_NODE);
    });
    run("divide segment", [&](CKDoc& d, CKPath* o, CKPath*, CKPath*) {
        // The two lines together replace the segment from 10,0 to 10,10. The -1 is passed for a
        // segment that is not a spline; for a spline this argument is the index of the divided
        // piece.
        return new CKOpDivideSegment(&d, &view, o, positionAt(o, 1), -1, new CKLineTo(10, 4), new CKLineTo(10, 10));
    });
    run("divide closed segment", [&](CKDoc& d, CKPath*, CKPath* c, CKPath*) {
        return new CKOpDivideSegment(&d, &view, c, positionAt(c, 0), -1, new CKLineTo(25, 0), new CKLineTo(30, 0));
    });
    run("to curve", [&](CKDoc& d, CKPath* o, CKPath*, CKPath*) {
        auto* op = new CKOpChangeToCurve(&d, &view, o, true, CKPoint(-1, -1));
        // Puts all three kinds of change and a removal into one operation. Segment 0 is both the
        // anchor of an insertion and removed itself, so the inserted curve must find its place
        // although its anchor goes away.
        op->addChange(positionAt(o, 1), curve(), CKOpModifySegmentsInPath::CHANGE_REPLACE);
        op->addChange(positionAt(o, 0), curve(), CKOpModifySegmentsInPath::CHANGE_BEFORE);
        op->addChange(positionAt(o, 2), curve(), CKOpModifySegmentsInPath::CHANGE_AFTER);
        op->addRemoval(positionAt(o, 0));
        return op;
    });
    run("delete node", [&](CKDoc& d, CKPath* o, CKPath*, CKPath*) {
        auto* op = new CKOpDeleteNote(&d, &view, o);
        op->addRemoval(positionAt(o, 1));
        return op;
    });
    run("modify", [&](CKDoc& d, CKPath* o, CKPath*, CKPath*) {
        auto* op = new CKOpModifySegments(&d, &view, o, true, CKPoint(1, 1));
        // Only segments 0 and 2 get replacements; the middle one has to come through untouched.
        op->addSegment(0, curve());
        op->addSegment(2, new CKLineTo(7, 7));
        return op;
    });
    run("close", [&](CKDoc& d, CKPath* o, CKPath* c, CKPath*) {
        // This list is gone when the lambda returns, before the operation is executed, so the
        // constructor has to take the path pointers out of it.
        Pointers paths{o, c};
        return new CKOpClosePath(&d, &view, &paths.list);
    });
    run("connect", [&](CKDoc& d, CKPath* o, CKPath*, CKPath* other) {
        return new CKOpConnectPath(&d, &view, o, other, CKOpConnectPath::END_END);
    });
    run("change segments", [&](CKDoc& d, CKPath* o, CKPath*, CKPath*) {
        CKObList segments;
        segments.AddTail(new CKLineTo(5, 5));
        auto* op = new CKOpChangePathSegments(&d, &view, o, &segments, CKPoint(2, 2));
        // The list is emptied and goes out of scope before the operation runs, so the operation
        // cannot lean on the list object itself.
        segments.RemoveAll();
        return op;
    });
    run("change to no segments", [&](CKDoc& d, CKPath* o, CKPath*, CKPath*) {
        // A null list means no segments at all. Undo then has to bring back all three lines, at
        // their old positions.
        return new CKOpChangePathSegments(&d, &view, o, nullptr, CKPoint());
    });
}

TEST_F(PathOperations, DivideNode)
{
    struct Case {
        bool closed;
        int index;  // -1: the start node
        const char* path;
        const char* splitOff;
        bool changed;
    };
    // The path's end is moved by 0.1 on both axes, so that it no longer meets the start or the new
    // path. Dividing the open path at index 0 ends it at 10.1,0.1, while the new path starts at
    // exactly 10,0. The two ends of an open path offer nothing to divide, so those cases stay
    // unchanged.
    const Case cases[] = {
        {true, -1, "0,0 10,0 10,10 0,10 0.1,0.1", "", true},
        {true, 1, "10,10 0,10 0,0 10,0 10.1,10.1", "", true},
        {false, -1, "0,0 10,0 10,10 0,10", "", false},
        {false, 2, "0,0 10,0 10,10 0,10", "", false},
        {false, 0, "0,0 10.1,0.1", "10,0 10,10 0,10", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.index) + (c.closed ? " closed" : " open"));
        CKDoc d;
        CKRootCompound* r = d.getRootCompound();
        CKPath* path = c.closed ? polyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}})
                                : polyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
        r->addChildElement(path);
        r->syncParent(nullptr);
        // For the start node, a closed path is addressed through its last segment, which ends
        // there, and an open path through its first.
        const POSITION position = c.index >= 0 ? positionAt(path, c.index)
                                               : (c.closed ? path->getSegmentList()->GetTailPosition()
                                                           : path->getSegmentList()->GetHeadPosition());
        const int kind = c.index >= 0 ? CKOpDivideNote::HIT_END_NODE : CKOpDivideNote::HIT_START_NODE;
        CKOpDivideNote op(&d, &view, path, position, kind);
        op.execute();
        EXPECT_EQ(nodes(path), c.path);
        EXPECT_EQ(op.getState(), c.changed ? CKOperation::STATE_DONE : CKOperation::STATE_NEW);
        // Holds for the closed cases only because of the moved end: 0.1,0.1 no longer coincides
        // with the start 0,0.
        EXPECT_EQ(path->isClosed(), false);
        if (c.splitOff[0] != 0)
            EXPECT_EQ(nodes(rootPath(r, 1)), c.splitOff);
        else
            EXPECT_EQ(r->getChildElementList()->GetCount(), 1);
        // Also run for the operations that stayed in STATE_NEW, where undo and redo must both
        // leave the path as it was.
        op.undo();
        op.redo();
        EXPECT_EQ(nodes(path), c.path);
    }
}

TEST_F(PathOperations, NudgeRefitsArcsAndGivesUpOnImpossibleOnes)
{
    // A quarter arc keeps its start and middle and ends 0.1 further on.
    CKArcTo* arc = quarterArc();
    // Read before the nudge, because the arc is refitted in place and its old middle would be
    // lost.
    const CKPoint middle = arcMiddle(*arc);
    CKSegment* nudged = nudgeSegmentEnd(arc);
    ASSERT_EQ(nudged, arc);
    EXPECT_NEAR(arc->getEndPt().x, 0.1, 1e-9);
    EXPECT_NEAR(arc->getEndPt().y, 10.1, 1e-9);
    EXPECT_NEAR(arc->getStartPt().x, 10, 1e-9);
    // The old middle lies as far from the new centre as the radius, so the new circle still passes
    // through it.
    EXPECT_NEAR(arc->getCenter().distance(middle), arc->getRadius(), 1e-6);
    delete nudged;

    // An arc whose points coincide (radius 0): no circle ever passes, and
    // after the bounded tries it becomes a line to the moved end.
    auto* degenerate = new CKArcTo(CKPoint(5, 5), CKPoint(5, 5), CKPoint(5, 5));
    // The result is another object here, and only that one is deleted below. Callers must go on
    // with the returned segment and not touch their argument again.
    CKSegment* line = nudgeSegmentEnd(degenerate);
    ASSERT_TRUE(line->isLine());
    EXPECT_NEAR(line->getEndPt().x, 5.1, 1e-9);
    EXPECT_NEAR(line->getEndPt().y, 5.1, 1e-9);
    delete line;

    // Splines take the moved end as their last point.
    auto* spline = new CKSplineTo(std::vector<CKPoint>{{0, 0}, {1, 1}, {2, 0}});
    // The result can be dropped because a spline is changed in place; its last point 2,0 moves to
    // 2.1,0.1.
    nudgeSegmentEnd(spline);
    EXPECT_NEAR(spline->getLastPoint().x, 2.1, 1e-12);
    delete spline;
}

TEST_F(PathOperations, DivideSegment)
{
    // An open path split inside its middle line.
    CKPath* open = openPath();
    // The first half, ending at 10,4, stays in the path with its end moved to 10.1,4.1. The second
    // half opens the new root path at the exact split point.
    CKOpDivideSegment split(&doc, &view, open, positionAt(open, 1), -1, new CKLineTo(10, 4), new CKLineTo(10, 10));
    split.execute();
    EXPECT_EQ(nodes(open), "0,0 10,0 10.1,4.1");
    EXPECT_EQ(nodes(rootPath(root, 1)), "10,4 10,10 0,10");
    split.undo();
    EXPECT_EQ(count(), 1);

    // A closed path opens at the split point.
    CKPath* closed = square();
    // The split point 4,0 becomes the start, the old start 0,0 turns into an ordinary inner node,
    // and the path comes round to end at 4.1,0.1.
    CKOpDivideSegment open2(&doc, &view, closed, positionAt(closed, 0), -1, new CKLineTo(4, 0), new CKLineTo(10, 0));
    open2.execute();
    EXPECT_EQ(nodes(closed), "4,0 10,0 10,10 0,10 0,0 4.1,0.1");

    // A spline divided in its second piece: the pieces before go in front
    // of the first piece, those after behind the second.
    auto* spline = new CKSplineTo(std::vector<CKPoint>{{0, 0}, {10, 5}, {20, 0}, {30, 5}});
    CKPath* curved = add(new CKPath(0, 0));
    curved->addSegment(spline);
    curved->addSegment(new CKLineTo(40, 0));
    curved->syncParent(root);
    CKCurveTo a;
    CKCurveTo b;
    // Fills a and b with the two halves of piece 1. They live on the stack, so the operation below
    // gets heap copies, while a stays available for the expected split point.
    ASSERT_TRUE(spline->subdivide(1, 0.5, a, b));
    CKOpDivideSegment piece(&doc, &view, curved, positionAt(curved, 0), 1, new CKCurveTo(a), new CKCurveTo(b));
    const std::string before = text();
    piece.execute();
    EXPECT_EQ(curved->getSegmentCount(), 2);  // piece 0 and the nudged first half
    EXPECT_TRUE(segmentAt(curved, 0)->isCurveTo());
    EXPECT_NEAR(segmentAt(curved, 0)->getEndPt().x, 10, 1e-9);
    EXPECT_NEAR(segmentAt(curved, 1)->getEndPt().x, a.getEndPt().x + 0.1, 1e-9);
    // The earlier closed path is still in the root, so the new one is found from the end and not
    // by a fixed index.
    CKPath* rest = rootPath(root, count() - 1);
    EXPECT_EQ(rest->getSegmentCount(), 3);  // second half, piece 2, the line
    EXPECT_NEAR(rest->getStartPt().x, a.getEndPt().x, 1e-9);
    piece.undo();
    EXPECT_EQ(text(), before);
}

TEST_F(PathOperations, DeleteNodes)
{
    // A node followed by an arc: the arc keeps its end and (nearly) its
    // middle and starts where the removed segment started.
    CKPath* path = add(new CKPath(20, 0));
    path->addSegment(new CKLineTo(10, 0));
    CKArcTo* original = quarterArc();
    const CKPoint middle = arcMiddle(*original);
    path->addSegment(original);
    path->syncParent(root);
    CKOpDeleteNote withArc(&doc, &view, path);
    // Removing segment 0 takes away the node 10,0, so the arc has to reach back to 20,0.
    withArc.addRemoval(positionAt(path, 0));
    // Leaves the operation applied, so the checks after it see the changed path.
    checkRoundTrip(&withArc);
    ASSERT_EQ(path->getSegmentCount(), 1);
    auto* arc = static_cast<CKArcTo*>(segmentAt(path, 0));
    EXPECT_NEAR(arc->getStartPt().x, 20, 1e-9);
    EXPECT_NEAR(arc->getEndPt().y, 10, 1e-9);
    EXPECT_NEAR(arc->getCenter().distance(middle), arc->getRadius(), 1e-6);

    // A closed triangle of lines leaves a single line from its start.
    CKPath* triangle = add(polyline({{0, 0}, {10, 0}, {5, 8}, {0, 0}}));
    CKOpDeleteNote corner(&doc, &view, triangle);
    // Without the node 10,0 the path would run 0,0 5,8 0,0, out and back over the same line; the
    // way back is dropped.
    corner.addRemoval(positionAt(triangle, 0));
    checkRoundTrip(&corner);
    EXPECT_EQ(nodes(triangle), "0,0 5,8");

    // An arc no circle fits after the removal (its end where the new start
    // is) becomes a line to its own end.
    CKPath* loop = add(new CKPath(10, 0));
    loop->addSegment(new CKLineTo(3, 3));
    loop->addSegment(new CKArcTo(CKPoint(3, 3), CKPoint(10, 0), CKPoint(6, 0)));
    loop->syncParent(root);
    CKOpDeleteNote impossible(&doc, &view, loop);
    impossible.addRemoval(positionAt(loop, 0));
    checkRoundTrip(&impossible);
    EXPECT_TRUE(segmentAt(loop, 0)->isLine());
    // The resulting line has no length, yet it stays in the path as a segment.
    EXPECT_EQ(nodes(loop), "10,0 10,0");
}

TEST_F(PathOperations, ModifySegmentsTakesAtMostThree)
{
    CKPath* path = openPath();
    // With the flag false the given point is ignored and the path keeps its start 0,0.
    CKOpModifySegments op(&doc, &view, path, false, CKPoint());
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(op.addSegment(i, new CKLineTo(i, -1)));
    // On the stack on purpose: when addSegment returns false the segment still belongs to the
    // caller, and the operation must not delete it.
    CKLineTo fourth(9, 9);
    EXPECT_FALSE(op.addSegment(0, &fourth));
    checkRoundTrip(&op);
    EXPECT_EQ(nodes(path), "0,0 0,-1 1,-1 2,-1");
    // This operation makes no recorded call on the view, neither on execute nor on undo or redo.
    EXPECT_TRUE(view.calls.empty());
}

TEST_F(PathOperations, CloseAndConnect)
{
    CKPath* closed = square();
    Pointers once{closed};
    CKOpClosePath close(&doc, &view, &once.list);
    checkRoundTrip(&close);
    // A path that already ends at its start still gets a closing line, of zero length, so 0,0
    // appears twice at the end.
    EXPECT_EQ(nodes(closed), "0,0 10,0 10,10 0,10 0,0 0,0");

    CKPath* a = add(polyline({{0, 20}, {10, 20}}, 4));
    CKPath* b = add(polyline({{20, 20}, {30, 25}}, 5));
    // Shifts the path by 5 in y, so its nodes count as 20,25 and 30,30 in the joined path.
    b->setTransformer(CKTransformer(1, 0, 0, 0, 1, 5));
    struct Case {
        int kind;
        const char* joined;
    };
    // The first word of each kind names the end of a that is joined, the second the end of b. Path
    // a always comes first and is reversed when joined at its start; b is reversed when joined at
    // its end. END_END thus gives 0,20 10,20 followed by 30,30 20,25.
    const Case cases[] = {
        {CKOpConnectPath::START_START, "10,20 0,20 20,25 30,30"},
        {CKOpConnectPath::START_END, "10,20 0,20 30,30 20,25"},
        {CKOpConnectPath::END_START, "0,20 10,20 20,25 30,30"},
        {CKOpConnectPath::END_END, "0,20 10,20 30,30 20,25"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const std::string before = children();
        CKOpConnectPath op(&doc, &view, a, b, c.kind);
        checkRoundTrip(&op);
        CKPath* joined = rootPath(root, count() - 1);
        EXPECT_EQ(nodes(joined), c.joined);
        // The colour comes from the first path, 4, and not from the second, 5.
        EXPECT_EQ(joined->getColorIndex(), 4);
        EXPECT_EQ(doc.getSelectCount(), 0);
        // Also puts a and b back into the root, where the next case needs them.
        op.undo();
        EXPECT_EQ(children(), before);
        EXPECT_EQ(doc.getSelectCount(), 0);
    }
}

TEST_F(PathOperations, DeletedInEveryStateFreesWhatItOwns)
{
    // The second path is there for the connect operation; the others work on the first.
    auto fill3 = [](CKDoc&, CKRootCompound* r) {
        r->addChildElement(polyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}}));
        r->addChildElement(polyline({{20, 0}, {30, 0}}));
    };
    auto first = [](CKRootCompound* r) { return rootPath(r, 0); };
    using Make = std::function<CKOperation*(CKDoc&, CKRootCompound*, IKOperationView*)>;
    // One factory for each way of building an operation. Paths are looked up through the root
    // passed in, so no factory holds on to an element of another document. A new path operation
    // needs an entry here to have its ownership covered.
    const std::vector<Make> makes = {
        [&](CKDoc& d, CKRootCompound* r, IKOperationView* v) {
            CKObList segments;
            segments.AddTail(new CKLineTo(1, 1));
            auto* op = new CKOpChangePathSegments(&d, v, first(r), &segments, CKPoint());
            segments.RemoveAll();
            return op;
        },
        [&](CKDoc& d, CKRootCompound* r, IKOperationView* v) {
            return new CKOpChangePathSegments(&d, v, first(r), nullptr, CKPoint());
        },
        [&](CKDoc& d, CKRootCompound* r, IKOperationView* v) {
            return new CKOpDeleteSegment(&d, v, first(r), positionAt(first(r), 1));
        },
        [&](CKDoc& d, CKRootCompound* r, IKOperationView* v) {
            return new CKOpDivideNote(&d, v, first(r), positionAt(first(r), 1), CKOpDivideNote::HIT_END_NODE);
        },
        [&](CKDoc& d, CKRootCompound* r, IKOperationView* v) {
            return new CKOpDivideSegment(&d, v, first(r), positionAt(first(r), 1), -1, new CKLineTo(10, 5),
                                         new CKLineTo(10, 10));
        },
        [&](CKDoc& d, CKRootCompound* r, IKOperationView* v) {
            auto* op = new CKOpChangeToCurve(&d, v, first(r), false, CKPoint());
            // Adds one segment and removes another, so which of the two the operation has to free
            // depends on whether it is currently applied.
            op->addChange(positionAt(first(r), 0), new CKLineTo(3, 3), CKOpModifySegmentsInPath::CHANGE_AFTER);
            op->addRemoval(positionAt(first(r), 2));
            return op;
        },
        [&](CKDoc& d, CKRootCompound* r, IKOperationView* v) {
            auto* op = new CKOpDeleteNote(&d, v, first(r));
            op->addRemoval(positionAt(first(r), 0));
            return op;
        },
        [&](CKDoc& d, CKRootCompound* r, IKOperationView* v) {
            auto* op = new CKOpModifySegments(&d, v, first(r), false, CKPoint());
            op->addSegment(1, new CKLineTo(4, 4));
            return op;
        },
        [&](CKDoc& d, CKRootCompound* r, IKOperationView* v) {
            Pointers paths{first(r)};
            return new CKOpClosePath(&d, v, &paths.list);
        },
        [&](CKDoc& d, CKRootCompound* r, IKOperationView* v) {
            return new CKOpConnectPath(&d, v, first(r), rootPath(r, 1), CKOpConnectPath::END_START);
        },
    };
    for (const Make& make : makes)
        deleteInEveryState(fill3, make);
}
