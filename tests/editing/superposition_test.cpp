// Removal of superposed segments: the box-touch and duplicate rules as
// tables, whole duplicates between and within paths, the partial overlaps
// of collinear lines in each direction, pieces keeping their layer, other
// elements of a selected compound kept as copies, exact undo and redo of the
// document text, and deletion in every state.
#include <gtest/gtest.h>

#include "editing/edit_fixture.h"
#include "orvex/document/bitmap.h"
#include "orvex/editing/superposition.h"
#include "shapecore/model/arc_to.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/transformer.h"

using namespace edittest;

namespace {

// Builds small drawings by hand, runs CKOpDeletSuperPosition on them and compares the paths left
// in the root with expected strings. Two tables first check the static rules boxesTouch and
// isSuperposed without a document. The fixture tests then add elements, link parents, select, and
// run the operation, after which rootPaths turns the document into text. In the overlap cases the
// path added first keeps its geometry and the later one loses or shortens segments, so the order
// of the addChildElement calls decides the expected strings.
CKPath* square(double l, double t, double size, int colour)
{
    return polyline({{l, t}, {l + size, t}, {l + size, t + size}, {l, t + size}, {l, t}}, colour);
}

// "colour: x,y x,y ..." of each root child that is a path.
std::vector<std::string> rootPaths(CKRootCompound* root)
{
    std::vector<std::string> out;
    CKObList* children = root->getChildElementList();
    for (POSITION pos = children->GetHeadPosition(); pos != nullptr;) {
        auto* path = dynamic_cast<CKPath*>(children->GetNext(pos));
        if (path == nullptr)
            continue;
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%d: %g,%g", path->getColorIndex(), path->getStartPt().x,
                      path->getStartPt().y);
        std::string text = buffer;
        if (CKObList* list = path->getSegmentList()) {
            for (POSITION s = list->GetHeadPosition(); s != nullptr;) {
                // Only end points are printed after the start, so two segments of different kinds
                // with the same end give the same text.
                const CKPoint p = static_cast<CKSegment*>(list->GetNext(s))->getEndPt();
                std::snprintf(buffer, sizeof buffer, " %g,%g", p.x, p.y);
                text += buffer;
            }
        }
        out.push_back(text);
    }
    return out;
}

} // namespace

TEST(SuperpositionRules, BoxesTouchTable)
{
    struct Row {
        CKRect a, b;
        bool touch;
        const char* why;
    };
    // Two edges at the same coordinate are not enough. The corner row has right = left = 10, yet
    // the y ranges 0..10 and 10..20 meet in one point, so the answer is false. A shared top counts
    // only with a shared left, while a shared bottom counts alone, as (3, 2, 6, 10) shows.
    const Row rows[] = {
        {CKRect(0, 0, 10, 10), CKRect(5, 10, 15, 20), true, "bottom on top, x ranges overlap"},
        {CKRect(0, 0, 10, 10), CKRect(10, 10, 20, 20), false, "corner only"},
        {CKRect(0, 0, 10, 10), CKRect(20, 10, 30, 20), false, "edge line shared, x ranges apart"},
        {CKRect(0, 0, 10, 10), CKRect(10.005, 3, 20, 8), true, "right on left within 0.01"},
        {CKRect(0, 0, 10, 10), CKRect(10, 20, 20, 30), false, "right on left, y ranges apart"},
        {CKRect(0, 0, 10, 10), CKRect(0, 0, 4, 4), true, "same top, same left"},
        {CKRect(0, 0, 10, 10), CKRect(3, 0, 6, 4), false, "same top only"},
        {CKRect(0, 0, 10, 10), CKRect(3, 2, 6, 10), true, "same bottom"},
        {CKRect(0, 0, 10, 10), CKRect(3, 3, 6, 6), false, "inside, no edge shared"},
        {CKRect(0, 0, 10, 10), CKRect(30, 30, 40, 40), false, "far apart"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(CKOpDeletSuperPosition::boxesTouch(row.a, row.b), row.touch) << row.why;
}

TEST(SuperpositionRules, SuperposedSegmentsByKind)
{
    struct LineRow {
        CKPoint s1, e1, s2, e2;
        bool superposed, removeSecond;
        const char* why;
    };
    // One line must lie wholly on the other, with a small tolerance. (4, 4.05) is 0.05 / sqrt(2) =
    // 0.035 off the diagonal and passes; (2, 2.5) is 0.35 off and fails. The last row repeats a
    // line of length 0.005, too short to match even its equal.
    const LineRow lines[] = {
        {{0, 0}, {10, 0}, {2, 0.05}, {6, 0}, true, true, "shorter second on the first"},
        {{2, 0}, {6, 0}, {10, 0}, {0, 0}, true, false, "longer second, reversed"},
        {{0, 0}, {10, 0}, {5, 0}, {15, 0}, false, false, "overlap in part only"},
        {{0, 0}, {0, 10}, {0.05, 2}, {0.05, 8}, true, true, "vertical within 0.1"},
        {{0, 0}, {10, 10}, {2, 2}, {4, 4.05}, true, true, "sloped on the line"},
        {{0, 0}, {10, 10}, {2, 2.5}, {4, 4.5}, false, false, "sloped, parallel"},
        {{0, 0}, {0.005, 0}, {0, 0}, {0.005, 0}, false, false, "degenerate"},
    };
    for (const LineRow& row : lines) {
        CKLineTo a(row.e1);
        CKLineTo b(row.e2);
        // Starts as the opposite of the expected answer, so a call that does not set the flag
        // fails the check.
        bool removeSecond = !row.removeSecond;
        EXPECT_EQ(CKOpDeletSuperPosition::isSuperposed(row.s1, &a, row.s2, &b, removeSecond), row.superposed)
            << row.why;
        if (row.superposed) {
            EXPECT_EQ(removeSecond, row.removeSecond) << row.why;
        }
    }
    // Arcs with the same centre, radius and ends in opposite directions.
    CKArcTo ccw(CKPoint(10, 0), CKPoint(0, 10), CKPoint(0, 0));
    // The reversed copy runs from (0, 10) back to (10, 0), hence the other start point in the call
    // below; the caller owns the new segment.
    std::unique_ptr<CKSegment> cw(ccw.getReverseSegment(CKPoint(10, 0)));
    bool flag = false;
    EXPECT_TRUE(CKOpDeletSuperPosition::isSuperposed(CKPoint(10, 0), &ccw, CKPoint(0, 10), cw.get(), flag));
    EXPECT_TRUE(flag);
    // Beziers: equal ends and controls, whatever their starts.
    CKCurveTo c1(CKPoint(1, 1), CKPoint(2, 1), CKPoint(3, 0));
    CKCurveTo c2(CKPoint(1, 1), CKPoint(2, 1.005), CKPoint(3, 0));
    CKCurveTo c3(CKPoint(1, 2), CKPoint(2, 1), CKPoint(3, 0));
    EXPECT_TRUE(CKOpDeletSuperPosition::isSuperposed(CKPoint(0, 0), &c1, CKPoint(7, 7), &c2, flag));
    EXPECT_FALSE(CKOpDeletSuperPosition::isSuperposed(CKPoint(0, 0), &c1, CKPoint(0, 0), &c3, flag));
    CKLineTo line(3, 0);
    EXPECT_FALSE(CKOpDeletSuperPosition::isSuperposed(CKPoint(0, 0), &c1, CKPoint(0, 0), &line, flag));
}

class Superposition : public EditTest {
protected:
    void selectAll()
    {
        CKObList* children = root->getChildElementList();
        for (POSITION pos = children->GetHeadPosition(); pos != nullptr;)
            doc.addToSelection(static_cast<CKElement*>(children->GetNext(pos)));
    }
    // Parents are linked before the elements are selected and the operation is built. The strings
    // are read after the round trip, so they describe the executed state that checkRoundTrip
    // leaves behind, not the undone one.
    std::vector<std::string> run()
    {
        root->syncParent(nullptr);
        selectAll();
        op = std::make_unique<CKOpDeletSuperPosition>(&view, &doc);
        checkRoundTrip(op.get());
        return rootPaths(root);
    }
    // Kept after run() returns so that a test can still ask the operation what it removed.
    std::unique_ptr<CKOpDeletSuperPosition> op;
};

TEST_F(Superposition, TwoCopiesOfASquareLeaveOne)
{
    root->addChildElement(square(0, 0, 10, 1));
    root->addChildElement(square(0, 0, 10, 2));
    EXPECT_EQ(run(), (std::vector<std::string>{"1: 0,0 10,0 10,10 0,10 0,0"}));
    EXPECT_EQ(doc.getSelectCount(), 1);
    EXPECT_EQ(op->getRemovedSegments()->GetCount(), 4);
}

TEST_F(Superposition, ALineWithinALongerCollinearLineGoes)
{
    root->addChildElement(polyline({{0, 0}, {20, 0}}, 1));
    root->addChildElement(polyline({{5, 0}, {8, 0}, {8, 5}}, 2));
    // (5, 0) to (8, 0) lies inside 0..20 and goes. It was the first segment, so the path's start
    // moves up to (8, 0) and no cut is needed.
    EXPECT_EQ(run(), (std::vector<std::string>{"1: 0,0 20,0", "2: 8,0 8,5"}));
}

TEST_F(Superposition, ARetracedSegmentCutsThePathAndEveryPieceKeepsItsLayer)
{
    // The way back from (10, 5) to (10, 0) covers the segment before it in reverse. Dropping it
    // from the middle leaves a gap, so the rest becomes a second path starting at (10, 0).
    root->addChildElement(polyline({{0, 0}, {10, 0}, {10, 5}, {10, 0}, {20, 0}}, 3));
    EXPECT_EQ(run(), (std::vector<std::string>{"3: 0,0 10,0 10,5", "3: 10,0 20,0"}));
}

TEST_F(Superposition, PartialOverlapsKeepTheOuterPartInTheLinesDirection)
{
    struct Case {
        const char* name;
        std::vector<CKPoint> later;
        const char* kept;
    };
    // The square's left side spans y 0..10. A line rising from -5 to 15 keeps only 10..15, the
    // part past the side in its own direction; the falling one keeps 0 to -5. Either way the kept
    // part ends where the next segment starts, so the path stays in one piece.
    const Case cases[] = {
        {"vertical rising", {{0, -5}, {0, 15}, {5, 20}}, "2: 0,10 0,15 5,20"},
        {"vertical falling", {{0, 15}, {0, -5}, {5, -10}}, "2: 0,0 0,-5 5,-10"},
        {"horizontal rising", {{-5, 0}, {15, 0}, {20, 5}}, "2: 10,0 15,0 20,5"},
        {"horizontal falling", {{15, 0}, {-5, 0}, {-10, 5}}, "2: 0,0 -5,0 -10,5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own document because execute() changes it and nothing is undone here.
        // The operation is declared after the document and so is destroyed before it.
        CKDoc fresh;
        CKRootCompound* r = fresh.getRootCompound();
        r->addChildElement(square(0, 0, 10, 1));
        auto* later = new CKPath(c.later[0]);
        for (size_t i = 1; i < c.later.size(); ++i)
            later->addSegment(new CKLineTo(c.later[i]));
        later->setColorIndex(2);
        r->addChildElement(later);
        r->syncParent(nullptr);
        fresh.addToSelection(childAt(r, 0));
        fresh.addToSelection(childAt(r, 1));
        CKOpDeletSuperPosition cut(&view, &fresh);
        cut.execute();
        const std::vector<std::string> paths = rootPaths(r);
        ASSERT_EQ(paths.size(), 2u);
        EXPECT_EQ(paths[0], "1: 0,0 10,0 10,10 0,10 0,0");
        EXPECT_EQ(paths[1], c.kept);
    }
}

TEST_F(Superposition, SlopedLinesOverlappingInPartAreShortenedOnTheirOwnLine)
{
    root->addChildElement(polyline({{0, 0}, {10, 10}}, 1));
    root->addChildElement(polyline({{5, 5}, {15, 15}}, 2));
    // The overlap runs from (5, 5) to (10, 10). Neither line covers the other, so the first stays
    // whole and the second gets a new start at (10, 10).
    EXPECT_EQ(run(), (std::vector<std::string>{"1: 0,0 10,10", "2: 10,10 15,15"}));
}

TEST_F(Superposition, ACompoundIsDissolvedTransformersBakedAndOtherElementsKept)
{
    auto* group = new CKCompound;
    group->addChildElement(square(0, 0, 10, 4));
    group->addChildElement(square(0, 0, 10, 5));
    auto* bitmap = new CKBitmap;
    bitmap->setColorIndex(6);
    group->addChildElement(bitmap);
    CKTransformer shift(1, 0, 100, 0, 1, 50);
    group->setTransformer(shift);
    root->addChildElement(group);
    // A top-level element of another kind stays untouched.
    auto* mark = new CKMark(1, 1, 1);
    root->addChildElement(mark);
    root->syncParent(nullptr);
    // The steps of run() are repeated with a local operation, which hides the fixture's op and is
    // undone further down.
    selectAll();
    CKOpDeletSuperPosition op(&view, &doc);
    checkRoundTrip(&op);
    EXPECT_EQ(rootPaths(root), (std::vector<std::string>{"4: 100,50 110,50 110,60 100,60 100,50"}));
    ASSERT_EQ(root->getChildElementList()->GetCount(), 3);
    // The mark moves from index 1 to 0 because the group is gone and the results are added behind
    // it.
    EXPECT_EQ(childAt(root, 0), mark);
    auto* copy = dynamic_cast<CKBitmap*>(childAt(root, 2));
    ASSERT_NE(copy, nullptr);
    // Undo puts the same group object back, so the document must hold a copy of the bitmap and not
    // the original.
    EXPECT_NE(copy, bitmap);
    ASSERT_NE(copy->getTransformer(), nullptr);
    EXPECT_EQ(*copy->getTransformer(), shift);
    op.undo();
    EXPECT_EQ(childAt(root, 0), group);
    EXPECT_EQ(doc.getSelectCount(), 1);
}

TEST_F(Superposition, NothingSelectedDoesNothing)
{
    fill(2);
    const std::string before = text();
    CKOpDeletSuperPosition op(&view, &doc);
    op.execute();
    // With no selection execute() leaves the state at STATE_NEW, and undo and redo from there must
    // not change the text either.
    EXPECT_EQ(op.getState(), CKOperation::STATE_NEW);
    op.undo();
    op.redo();
    EXPECT_EQ(text(), before);
}

TEST_F(Superposition, DeletedInEveryStateFreesWhatItOwns)
{
    deleteInEveryState(
        [](CKDoc& doc, CKRootCompound* root) {
            // The drawing combines a group to dissolve, a bitmap to copy, a duplicate square and a
            // line to cut short, so that deletion is tried with each of these in play.
            auto* group = new CKCompound;
            group->addChildElement(square(0, 0, 10, 1));
            group->addChildElement(new CKBitmap);
            root->addChildElement(group);
            root->addChildElement(square(0, 0, 10, 2));
            root->addChildElement(polyline({{0, -5}, {0, 15}, {5, 20}}, 3));
            root->syncParent(nullptr);
            CKObList* children = root->getChildElementList();
            for (POSITION pos = children->GetHeadPosition(); pos != nullptr;)
                doc.addToSelection(static_cast<CKElement*>(children->GetNext(pos)));
        },
        [](CKDoc& doc, CKRootCompound*, IKOperationView* view) -> CKOperation* {
            return new CKOpDeletSuperPosition(view, &doc);
        });
}
