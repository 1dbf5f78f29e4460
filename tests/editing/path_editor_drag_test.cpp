// Node dragging: the reshaping table (hit kind by segment kind), refused
// arc refits, the XOR feedback, and undo of every drag.
#include <cmath>
#include <cstdio>
#include <functional>

#include "editing/path_editor_fixture.h"

using namespace edittest;

namespace {

// Builds a path from segments made in place. They are appended in list order, and a line or Bezier
// is given just its end and handles, so its start is the end of the segment before it. Arcs and
// splines are also given their own start, which a row must write so that it matches that end.
CKPath* withSegments(CKPoint start, std::initializer_list<CKSegment*> segments)
{
    auto* path = new CKPath(start);
    for (CKSegment* s : segments)
        path->addSegment(s);
    path->setColorIndex(0);
    return path;
}

// The index counts from 0 and must lie within the path. The caller casts the result on to the
// concrete type that it put at that place.
CKSegment* nth(CKPath* path, int index)
{
    return static_cast<CKSegment*>(path->getSegmentList()->GetAt(path->getSegmentList()->FindIndex(index)));
}

// Answers a moved copy and leaves the given path as it was. The transformer's numbers are two
// rows, 1 0 dx and 0 1 dy, so each point (x, y) becomes (x + dx, y + dy).
CKPath* shifted(CKPath* path, double dx, double dy)
{
    CKPath* copy = path->duplicate();
    CKTransformer shift(1, 0, dx, 0, 1, dy);
    copy->transform(&shift);
    return copy;
}

// The path's points, with each arc's centre, radius and direction, to
// four places (an arc's angles may read 0 or 2 pi for the same point).
std::string geometry(CKPath* path)
{
    // The lambda below and the arc text share this buffer, so each result is copied into a
    // std::string before the next one overwrites it.
    char buffer[160];
    const auto point = [&](const CKPoint& p) {
        // Adding 0.0 turns a negative zero into plain zero. It would otherwise print as -0.0000
        // and make two equal points differ as text.
        std::snprintf(buffer, sizeof buffer, "(%.4f,%.4f)", p.x + 0.0, p.y + 0.0);
        return std::string(buffer);
    };
    std::string text = point(path->getStartPt());
    for (POSITION pos = path->getSegmentList()->GetHeadPosition(); pos != nullptr;) {
        auto* segment = static_cast<CKSegment*>(path->getSegmentList()->GetNext(pos));
        // The class name keeps a line and a curve with the same end apart in the comparison.
        text += " " + std::string(segment->GetRuntimeClass()->m_lpszClassName) + point(segment->getEndPt());
        if (auto* curve = dynamic_cast<CKCurveTo*>(segment))
            text += point(curve->getControlPt1()) + point(curve->getControlPt2());
        // An arc holds its own start, so printing it shows whether it followed the node before it.
        // The end points alone would not tell a refitted arc from the old one.
        if (auto* arc = dynamic_cast<CKArcTo*>(segment)) {
            text += point(arc->getStartPt()) + point(arc->getCenter());
            std::snprintf(buffer, sizeof buffer, "r=%.4f,ccw=%d", arc->getRadius(), arc->getCounterClockwise() ? 1 : 0);
            text += buffer;
        }
        if (auto* spline = dynamic_cast<CKSplineTo*>(segment)) {
            for (const CKPoint& p : spline->getPoints())
                text += point(p);
        }
    }
    return text;
}

// One drag: the path, the clicks that select what is dragged (the last one
// is the press), the cursor, and the path expected afterwards.
struct DragRow {
    const char* name;
    std::function<CKPath*()> make;
    // Needs at least one click, as the last is read with back(). The clicks before it are pressed
    // and released, and the last one is held for the drag.
    std::vector<POINT> clicks;
    // Used both as a window pixel and as a drawing point, so a row relies on one pixel being one
    // drawing unit.
    POINT to;
    // From the path before and the offset d: the cursor less the hit point
    // (a body's hit point is the point of the segment nearest the press).
    std::function<CKPath*(CKPath* before, const CKVector& d)> expected;
};

} // namespace

TEST_F(PathEditorTest, ReshapingTable)
{
    // The clicks follow from the shapes. The Bezier (10,10) (10,60) (60,60) (60,10) is at
    // (35,47.5) halfway along, so a click at (35,47) selects it and the next click can take a
    // handle. Where the offset is known exactly a row spells out the new points; otherwise it
    // builds them from d.
    const DragRow rows[] = {
        {"open start node: only the first segment follows",
         [] { return layer0Polyline({{10, 10}, {100, 10}, {100, 100}}); }, {{10, 10}, {10, 10}}, {20, 30},
         [](CKPath*, const CKVector&) { return layer0Polyline({{20, 30}, {100, 10}, {100, 100}}); }},
        {"closed start node: the last segment's end follows",
         [] { return layer0Polyline({{10, 10}, {60, 10}, {60, 60}, {10, 60}, {10, 10}}); }, {{10, 10}, {10, 10}}, {15, 5},
         [](CKPath*, const CKVector&) { return layer0Polyline({{15, 5}, {60, 10}, {60, 60}, {10, 60}, {15, 5}}); }},
        {"end node between a line and a Bezier: the handle moves along",
         [] { return withSegments({10, 10}, {new CKLineTo(60, 10), new CKCurveTo({70, 10}, {90, 30}, {90, 60})}); },
         {{60, 10}, {60, 10}}, {65, 20},
         [](CKPath*, const CKVector&) {
             // The node moves by (5,10), and so does the handle next to it, from (70,10) to
             // (75,20). The far handle (90,30) stays.
             return withSegments({10, 10}, {new CKLineTo(65, 20), new CKCurveTo({75, 20}, {90, 30}, {90, 60})});
         }},
        {"end node between two Beziers: both handles at the node move",
         [] {
             return withSegments({0, 0}, {new CKCurveTo({10, 40}, {40, 40}, {50, 0}),
                                          new CKCurveTo({60, -40}, {90, -40}, {100, 0})});
         },
         {{50, 0}, {50, 0}}, {50, 10},
         [](CKPath*, const CKVector&) {
             // The offset is (0,10): (40,40) becomes (40,50) and (60,-40) becomes (60,-30), while
             // the outer handles keep their places.
             return withSegments({0, 0}, {new CKCurveTo({10, 40}, {40, 50}, {50, 10}),
                                          new CKCurveTo({60, -30}, {90, -40}, {100, 0})});
         }},
        {"first control point",
         [] { return withSegments({10, 10}, {new CKCurveTo({10, 60}, {60, 60}, {60, 10})}); },
         {{35, 47}, {10, 60}}, {0, 70},
         [](CKPath*, const CKVector&) { return withSegments({10, 10}, {new CKCurveTo({0, 70}, {60, 60}, {60, 10})}); }},
        {"second control point",
         [] { return withSegments({10, 10}, {new CKCurveTo({10, 60}, {60, 60}, {60, 10})}); },
         {{35, 47}, {60, 60}}, {70, 80},
         [](CKPath*, const CKVector&) { return withSegments({10, 10}, {new CKCurveTo({10, 60}, {70, 80}, {60, 10})}); }},
        {"body of an open path's first segment moves the start",
         [] { return layer0Polyline({{10, 10}, {100, 10}, {100, 100}}); }, {{55, 10}, {55, 10}}, {55, 20},
         [](CKPath*, const CKVector&) { return layer0Polyline({{10, 20}, {100, 20}, {100, 100}}); }},
        {"body between Beziers: their handles at the moved nodes follow",
         [] {
             return withSegments({0, 0}, {new CKCurveTo({0, 20}, {10, 30}, {20, 30}), new CKLineTo(80, 30),
                                          new CKCurveTo({90, 30}, {100, 20}, {100, 0})});
         },
         {{50, 30}, {50, 30}}, {50, 40},
         [](CKPath*, const CKVector&) {
             // Both ends of the line go down by 10, and with them the handles on its nodes,
             // (10,30) to (10,40) and (90,30) to (90,40). The outer ends and handles stay.
             return withSegments({0, 0}, {new CKCurveTo({0, 20}, {10, 40}, {20, 40}), new CKLineTo(80, 40),
                                          new CKCurveTo({90, 40}, {100, 20}, {100, 0})});
         }},
        {"body of the last segment of a closed path moves the start",
         [] { return layer0Polyline({{0, 0}, {100, 0}, {100, 100}, {0, 0}}); }, {{50, 50}, {50, 50}}, {45, 55},
         [](CKPath*, const CKVector&) { return layer0Polyline({{-5, 5}, {100, 0}, {95, 105}, {-5, 5}}); }},
        {"spline pass point",
         [] { return withSegments({0, 0}, {new CKSplineTo(std::vector<CKPoint>{{0, 0}, {50, 50}, {100, 0}})}); },
         {{100, 0}, {50, 50}}, {50, 70},
         [](CKPath*, const CKVector&) {
             return withSegments({0, 0}, {new CKSplineTo(std::vector<CKPoint>{{0, 0}, {50, 70}, {100, 0}})});
         }},
        {"end node before a spline: its first pass point follows",
         [] {
             return withSegments({0, 0}, {new CKLineTo(50, 0),
                                          new CKSplineTo(std::vector<CKPoint>{{50, 0}, {80, 40}, {120, 0}})});
         },
         {{50, 0}, {50, 0}}, {50, 10},
         [](CKPath*, const CKVector&) {
             // The joint is stored twice, as the line's end and as the spline's first point, and
             // both must reach (50,10) or the path would break there.
             return withSegments({0, 0}, {new CKLineTo(50, 10),
                                          new CKSplineTo(std::vector<CKPoint>{{50, 10}, {80, 40}, {120, 0}})});
         }},
        {"refused refit: the arc stays, the line's end moves",
         [] {
             // The arc's third point is its centre, so this is a half circle of radius 50.
             // Dragging its start onto its end at (100,100) leaves no arc to fit.
             return withSegments({0, 0}, {new CKLineTo(100, 0), new CKArcTo(CKPoint(100, 0), CKPoint(100, 100),
                                                                            CKPoint(100, 50))});
         },
         {{100, 0}, {100, 0}}, {100, 100},
         [](CKPath* before, const CKVector&) {
             // The expected arc still starts at (100,0) although the line now ends at (100,100).
             // The start printed by geometry() makes that visible.
             CKPath* after = before->duplicate();
             static_cast<CKLineTo*>(nth(after, 0))->setEndPt(CKPoint(100, 100));
             return after;
         }},
        {"closed pair: the circle of two half arcs shifts whole",
         [] {
             // The press at (85,85) is 49.5 from the centre, just inside the circle of radius 50.
             // The hit point is therefore about (85.36,85.36), and the shift to (95,90) is about
             // (9.64,4.64), not (10,5).
             return withSegments({100, 50}, {new CKArcTo(50, 50, 50, 0, M_PI, true),
                                             new CKArcTo(50, 50, 50, M_PI, 2 * M_PI, true)});
         },
         {{85, 85}, {85, 85}}, {95, 90}, [](CKPath* before, const CKVector& d) { return shifted(before, d.x, d.y); }},
        {"start node of a closed path of one segment: both its ends move",
         [] { return withSegments({0, 0}, {new CKCurveTo({100, 0}, {100, 100}, {0, 0})}); }, {{0, 0}, {0, 0}},
         {10, 5}, [](CKPath*, const CKVector&) {
             // The node and both handles move by (10,5), which for this single curve amounts to
             // shifting the loop.
             return withSegments({10, 5}, {new CKCurveTo({110, 5}, {110, 105}, {10, 5})});
         }},
        {"closed path of one segment: the whole loop shifts",
         [] { return withSegments({0, 0}, {new CKCurveTo({100, 0}, {100, 100}, {0, 0})}); }, {{75, 37}, {75, 37}},
         {80, 47}, [](CKPath* before, const CKVector& d) { return shifted(before, d.x, d.y); }},
    };
    for (const DragRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row expects exactly one history entry, so the entries of the row before must go.
        clearHistory();
        if (CKObList* children = root->getChildElementList())
            children->DeleteAll();
        // The editor must forget the deleted path, and a row's first click has to start with
        // nothing selected.
        editor.reset();
        CKPath* path = add(row.make());
        // The drag changes the added path itself, so the expected result has to start from a copy
        // taken now.
        std::unique_ptr<CKPath> before(path->duplicate());
        const std::string textBefore = text();
        // Written as i + 1 < size() because size() - 1 would wrap round for an empty list.
        for (size_t i = 0; i + 1 < row.clicks.size(); ++i) {
            press(row.clicks[i]);
            release();
        }
        press(row.clicks.back());
        ASSERT_TRUE(editor.isSelected());
        // A press that merely selects would start no drag, and the comparison below would then
        // blame the reshaping.
        ASSERT_FALSE(editor.isSelectOnly());
        // Must be read before the move, since a drag may change the hit point. The vector runs
        // from the hit point to the cursor.
        const CKVector d(editor.getHitPoint(), CKPoint(row.to.x, row.to.y));
        editor.onEditNodeMouseMove(row.to, &window);
        release();
        std::unique_ptr<CKPath> expected(row.expected(before.get(), d));
        EXPECT_EQ(geometry(path), geometry(expected.get()));
        EXPECT_EQ(doc.getUndoList().GetCount(), 1);
        doc.undo();
        EXPECT_EQ(text(), textBefore);
    }
}

TEST_F(PathEditorTest, ArcsBendThroughTheirMiddle)
{
    // A line, then a half arc around (100, 50) bulging to the right.
    CKPath* path = add(withSegments({0, 0}, {new CKLineTo(100, 0), new CKArcTo(100, 50, 50, 1.5 * M_PI, M_PI / 2, true)}));
    auto* arc = static_cast<CKArcTo*>(nth(path, 1));
    const CKPoint middle = CKPathEditor::getArcMidPoint(*arc);
    EXPECT_NEAR(middle.x, 150, 1e-9);
    drag(px(100, 0), px(90, 10));
    // Fetched again by index, so the test does not depend on the drag keeping the same arc object.
    auto* moved = static_cast<CKArcTo*>(nth(path, 1));
    EXPECT_EQ(moved->getStartPt(), CKPoint(90, 10));
    // The old middle is still one radius from the new centre, so the refitted circle passes
    // through it.
    EXPECT_NEAR(moved->getCenter().distance(middle), moved->getRadius(), 1e-6);

    // The middle handle: the arc passes through the cursor and the frame
    // goes to the new arc's true middle.
    editor.hitTest(px(100, 100));  // the arc's end node selects the arc
    ASSERT_EQ(editor.getHitKind(), CKPathEditor::HIT_END_NODE);
    // A refitted arc's middle seldom falls on whole pixels, so it is rounded to the nearest one
    // rather than cut off.
    const auto pixelOf = [](const CKPoint& p) { return px(static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y))); };
    press(pixelOf(CKPathEditor::getArcMidPoint(*moved)));
    ASSERT_EQ(editor.getHitKind(), CKPathEditor::HIT_ARC_MIDDLE);
    editor.onEditNodeMouseMove(px(170, 60), &window);
    release();
    auto* bent = static_cast<CKArcTo*>(nth(path, 1));
    EXPECT_NEAR(bent->getCenter().distance(CKPoint(170, 60)), bent->getRadius(), 1e-6);
    // The frame sits on the arc's own middle, which need not be the cursor's (170,60).
    EXPECT_EQ(editor.getHitPoint(), CKPathEditor::getArcMidPoint(*bent));

    // A middle on an end has no circle: nothing is recorded.
    const INT_PTR entries = doc.getUndoList().GetCount();
    press(pixelOf(editor.getHitPoint()));
    ASSERT_EQ(editor.getHitKind(), CKPathEditor::HIT_ARC_MIDDLE);
    // (90,10) is where the first drag left the arc's start.
    editor.onEditNodeMouseMove(px(90, 10), &window);
    release();
    EXPECT_EQ(doc.getUndoList().GetCount(), entries);
}

// The first press and release select the path and record nothing. The second press takes the node,
// and its release makes the one entry, though the path's text is unchanged.
TEST_F(PathEditorTest, ReleaseWithoutMoveRecordsAZeroMove)
{
    CKPath* path = add(layer0Polyline({{0, 0}, {50, 0}, {50, 50}}));
    const std::string before = textOf(path);
    press(px(50, 0));
    release();
    press(px(50, 0));
    release();
    EXPECT_EQ(doc.getUndoList().GetCount(), 1);
    EXPECT_EQ(textOf(path), before);
}

namespace {

// Has no target, because the test moves every row by the same offsets from its last click.
struct FeedbackRow {
    const char* name;
    std::function<CKPath*()> make;
    std::vector<POINT> clicks;
};

} // namespace

TEST_F(PathEditorTest, FeedbackDrawnTwiceLeavesThePicture)
{
    const FeedbackRow rows[] = {
        {"start node", [] { return layer0Polyline({{20, 20}, {120, 20}, {120, 120}, {20, 20}}); }, {{20, 20}, {20, 20}}},
        {"end node", [] { return withSegments({20, 20}, {new CKLineTo(80, 20), new CKCurveTo({90, 20}, {120, 60}, {120, 120})}); },
         {{80, 20}, {80, 20}}},
        {"control point", [] { return withSegments({20, 20}, {new CKCurveTo({20, 120}, {120, 120}, {120, 20})}); },
         {{70, 95}, {20, 120}}},
        {"segment body", [] { return withSegments({20, 20}, {new CKLineTo(80, 20), new CKCurveTo({90, 20}, {120, 60}, {120, 120}), new CKLineTo(20, 120)}); },
         {{50, 20}, {50, 20}}},
        {"arc middle", [] { return withSegments({150, 100}, {new CKArcTo(100, 100, 50, 0, M_PI, true)}); },
         {{135, 135}, {100, 150}}},
        {"spline point", [] { return withSegments({20, 200}, {new CKSplineTo(std::vector<CKPoint>{{20, 200}, {80, 260}, {140, 200}})}); },
         {{140, 200}, {80, 260}}},
        {"closed pair", [] { return withSegments({150, 100}, {new CKArcTo(100, 100, 50, 0, M_PI, true), new CKArcTo(100, 100, 50, M_PI, 2 * M_PI, true)}); },
         {{135, 135}, {135, 135}}},
    };
    for (const FeedbackRow& row : rows) {
        SCOPED_TRACE(row.name);
        clearHistory();
        if (CKObList* children = root->getChildElementList())
            children->DeleteAll();
        editor.reset();
        // Clears what the row before painted, so that the pictures compared belong to this row
        // alone.
        window.FillSolidRect(0, 0, kSize, kSize, 0xFFFFFF);
        add(row.make());
        for (size_t i = 0; i + 1 < row.clicks.size(); ++i) {
            press(row.clicks[i]);
            release();
        }
        press(row.clicks.back());
        ASSERT_TRUE(editor.isSelected());
        // Paints the path at rest first, so the next check proves that the move itself drew
        // something.
        editor.drawEditedPath(&window);
        const std::vector<uint32_t> painted = pixels();
        editor.onEditNodeMouseMove(px(row.clicks.back().x + 13, row.clicks.back().y + 7), &window);
        const std::vector<uint32_t> first = pixels();
        EXPECT_NE(first, painted);
        editor.onEditNodeMouseMove(px(row.clicks.back().x - 9, row.clicks.back().y + 21), &window);
        // Back at the offset (13,7) after a detour to (-9,21). The picture can match the first one
        // only if the feedback of each earlier position was fully removed; any remnant would show
        // as a differing pixel.
        editor.onEditNodeMouseMove(px(row.clicks.back().x + 13, row.clicks.back().y + 7), &window);
        EXPECT_EQ(pixels(), first);
        // Ends the held drag before the next row deletes the path.
        release();
    }
}
