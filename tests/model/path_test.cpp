/*
 * Pins down the behaviour of CKPath, and briefly CKMark, with GoogleTest: contours are built from
 * a start point plus a list of segments and then measured, visited, picked, copied, archived,
 * written as text and read back. Small helpers supply a standard square, flatten the segment list
 * into end points, compare boxes and parse text, while RecordingVisitor turns visitor calls into
 * strings that can be compared. Two rules run through the cases: a path's own transformer is
 * applied before one handed in by the caller, and a path with no segment list behaves differently
 * from one whose list is empty.
 */
#include "shapecore/model/path.h"

#include "model/tree_text.h"
#include "platform/file.h"
#include "shapecore/model/arc_to.h"
#include "shapecore/model/class_factory.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/reporter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using tree_text::RecordingVisitor;
using tree_text::toText;

namespace {

constexpr double kPi = 3.141592653589793;

// The unit square (0,0) (1,0) (1,1) (0,1) back to (0,0).
std::unique_ptr<CKPath> square(bool counterClockwiseYUp = true)
{
    // Segments are handed over as raw pointers and no test deletes one after adding it. Each
    // segment stores only where it ends; its beginning is the end of the one before, or the path's
    // start for the first.
    auto path = std::make_unique<CKPath>(0.0, 0.0);
    if (counterClockwiseYUp) {
        path->addSegment(new CKLineTo(1, 0));
        path->addSegment(new CKLineTo(1, 1));
        path->addSegment(new CKLineTo(0, 1));
    } else {
        path->addSegment(new CKLineTo(0, 1));
        path->addSegment(new CKLineTo(1, 1));
        path->addSegment(new CKLineTo(1, 0));
    }
    path->addSegment(new CKLineTo(0, 0));
    return path;
}

// Collects end points in list order, leaving out the start point, so the square yields four points
// and not five.
std::vector<CKPoint> segmentEnds(CKPath& path)
{
    std::vector<CKPoint> ends;
    CKObList* list = path.getSegmentList();
    // A path that never received a segment has a null list, hence the check before asking for the
    // head. GetNext returns the element at pos and moves pos on, which is why the loop header has
    // no step. The cast relies on the list holding nothing but segments.
    for (POSITION pos = list ? list->GetHeadPosition() : nullptr; pos != nullptr;)
        ends.push_back(static_cast<CKSegment*>(list->GetNext(pos))->getEndPt());
    return ends;
}

// Expected values come in the order left, top, right, bottom. The tolerance absorbs rounding from
// transformers and arc angles, which an exact comparison would not.
void expectRect(const CKRect& r, double l, double t, double rt, double b)
{
    EXPECT_NEAR(r.left, l, 1e-9);
    EXPECT_NEAR(r.top, t, 1e-9);
    EXPECT_NEAR(r.right, rt, 1e-9);
    EXPECT_NEAR(r.bottom, b, 1e-9);
}

// The text must begin at the opening parenthesis, without the class name that toText puts in
// front. The tests expect 1 for success and -10 for an error; err starts out empty, so a read that
// reports nothing gives an empty message.
int readPath(CKPath& path, const std::string& text, std::string* message = nullptr)
{
    char err[IKTextable::ERROR_SIZE] = "";
    CKBaseClassFactory factory;
    const int rc = tree_text::fromText(path, text, err, &factory);
    if (message != nullptr)
        *message = err;
    return rc;
}

}  // namespace

// ---------------------------------------------------------------- building

TEST(CKPathTest, RectangleConstructorMakesAClosedContourOfFourLines)
{
    // The contour starts at (right, bottom) = (4,6) and runs through (1,6), (1,2) and (4,2) back
    // to (4,6). The order matters to code that depends on direction. The point count is 5 because
    // the start is counted along with the four ends.
    CKPath path(CKRect(1, 2, 4, 6));
    EXPECT_EQ(path.getElementType(), CKElement::TYPE_PATH);
    EXPECT_TRUE(path.getStartPt() == CKPoint(4, 6));
    const std::vector<CKPoint> ends = segmentEnds(path);
    ASSERT_EQ(ends.size(), 4u);
    EXPECT_TRUE(ends[0] == CKPoint(1, 6));
    EXPECT_TRUE(ends[1] == CKPoint(1, 2));
    EXPECT_TRUE(ends[2] == CKPoint(4, 2));
    EXPECT_TRUE(ends[3] == CKPoint(4, 6));
    EXPECT_TRUE(path.isClosed());
    expectRect(path.getBBox(), 1, 2, 4, 6);
    EXPECT_EQ(path.getPointCount(), 5);
    EXPECT_FALSE(path.hasSpecialSegments());
}

TEST(CKPathTest, ClosedWhenTheLastEndIsWithinTheTolerance)
{
    struct Case {
        double dx;
        bool closed;
    };
    // Squared distances 4e-10 (open) and 2.5e-11 (closed).
    for (const Case c : {Case{0.00002, false}, Case{0.000005, true}, Case{0.0, true}}) {
        CKPath path(0, 0);
        path.addSegment(new CKLineTo(5, 0));
        path.addSegment(new CKLineTo(c.dx, 0));
        EXPECT_EQ(path.isClosed(), c.closed) << c.dx;
    }
    // Without segments the end point falls back to the start, so the path counts as closed, yet
    // its box is invalid. Callers have to test the box before using it.
    CKPath bare(3, 4);
    EXPECT_TRUE(bare.isClosed());
    EXPECT_FALSE(CKElement::isBBoxValid(bare.getBBox()));
    EXPECT_TRUE(bare.getEndPt() == CKPoint(3, 4));
}

// Reading an empty CKObList creates a list with no elements, which is not the same as having no
// list: the box is then the valid single point (3,4), and a visit delivers a move in each pass. A
// path without a list has an invalid box and is not visited at all.
TEST(CKPathTest, PathWithAnEmptyListIsAPointVisitedAsOneMovePerPass)
{
    CKPath path;
    ASSERT_EQ(readPath(path, "(sx=3,sy=4,sl=CKObList())"), 1);
    ASSERT_NE(path.getSegmentList(), nullptr);
    EXPECT_EQ(path.getSegmentCount(), 0);
    EXPECT_TRUE(path.isClosed());
    expectRect(path.getBBox(), 3, 4, 3, 4);
    RecordingVisitor v;
    v.passes = 2;
    path.visit(&v, nullptr);
    EXPECT_EQ(v.calls, (std::vector<std::string>{"B1", "M(3.0000,4.0000)", "M(3.0000,4.0000)", "E1"}));
}

TEST(CKPathTest, BoxAppliesTheOwnTransformerAndUpdateBBoxTheHandedDownOneAfterIt)
{
    // Transformer arguments run xx, xy, x0, yx, yy, y0, so a point becomes (xx*x + xy*y + x0, yx*x
    // + yy*y + y0). With (0,-1,0,1,0,0) the corner (2,1) lands on (-1,2), which gives the box
    // (-1,0,0,2).
    CKPath path(CKRect(0, 0, 2, 1));
    // Quarter turn: (x, y) -> (-y, x).
    path.setTransformer(CKTransformer(0, -1, 0, 1, 0, 0));
    expectRect(path.getBBox(), -1, 0, 0, 2);

    // The quarter turn comes first and the move second: (-1,0,0,2) shifted by (10,20) is
    // (9,20,10,22). In the opposite order the box would be (-21,10,-20,12), so the numbers tell
    // the two orders apart.
    CKTransformer move(1, 0, 10, 0, 1, 20);
    CKRect box;
    path.updateBBox(box, &move);
    expectRect(box, 9, 20, 10, 22);

    // An arc's box is the box of the arc, not of its end points.
    CKPath arcPath(1, 0);
    // Arc arguments are centre, radius, start angle, end angle and the counter-clockwise flag.
    // This half circle runs from (1,0) to (-1,0), both at y = 0; only its highest point (0,1)
    // gives the box a height of 1.
    arcPath.addSegment(new CKArcTo(0, 0, 1, 0, kPi, true));
    expectRect(arcPath.getBBox(), -1, 0, 1, 1);
}

TEST(CKPathTest, AddSegmentGrowsAValidBoxInTheTransformedCoordinates)
{
    CKPath path(0, 0);
    path.setTransformer(CKTransformer(1, 0, 10, 0, 1, 0));
    path.addSegment(new CKLineTo(1, 0));
    // This call is more than a check: it leaves a valid cached box behind, so the next addSegment
    // has to grow that box instead of leaving it to be built later.
    expectRect(path.getBBox(), 10, 0, 11, 0);
    path.addSegment(new CKLineTo(1, 5));
    // The cached box was valid and is grown by the segment after the own
    // transformer, so it agrees with a box built afresh.
    expectRect(path.getBBox(), 10, 0, 11, 5);
    // Dropping the cache forces a full rebuild, which must agree with the box that was grown step
    // by step.
    path.invalidateBBox();
    expectRect(path.getBBox(), 10, 0, 11, 5);
}

TEST(CKPathTest, TransformMovesEverythingAndApplyTransformerBakesOwnThenGiven)
{
    CKPath path(1, 0);
    path.addSegment(new CKLineTo(2, 0));
    path.addSegment(new CKArcTo(0, 0, 2, 0, kPi / 2, true));
    path.addSegment(new CKCurveTo(CKPoint(0, 3), CKPoint(-1, 3), CKPoint(-1, 2)));
    path.setTransformer(CKTransformer(2, 0, 0, 0, 2, 0));
    CKTransformer move(1, 0, 5, 0, 1, 0);

    // The visit with the move handed down has to be recorded before applyTransformer, which
    // rewrites the coordinates. Afterwards a visit with no transformer must give the same calls,
    // for the flattened arc as well.
    RecordingVisitor before;
    path.visit(&before, &move);
    path.applyTransformer(&move);
    EXPECT_EQ(path.getTransformer(), nullptr);
    RecordingVisitor after;
    path.visit(&after, nullptr);
    EXPECT_EQ(before.calls, after.calls);
    // Own scale first, then the move: 1 * 2 + 5 = 7. The other order would give (1 + 5) * 2 = 12.
    EXPECT_TRUE(path.getStartPt() == CKPoint(7, 0));
}

// ---------------------------------------------------------------- visiting

TEST(CKPathTest, VisitDeliversEachPassWithOwnThenHandedDownTransformer)
{
    CKPath path(0, 0);
    path.addSegment(new CKLineTo(1, 0));
    CKLineTo* dotted = new CKLineTo(1, 1);
    // The style is set to show that it does not alter the geometry calls: the dotted line is still
    // recorded as a plain L.
    dotted->setSegmentStyle(CKSegment::STYLE_DOT);
    path.addSegment(dotted);
    path.addSegment(new CKCurveTo(CKPoint(1, 2), CKPoint(0, 2), CKPoint(0, 1)));
    path.setTransformer(CKTransformer(1, 0, 1, 0, 1, 0));  // move by (1, 0)
    CKTransformer scale(2, 0, 0, 0, 2, 0);

    RecordingVisitor v;
    v.passes = 2;
    path.visit(&v, &scale);
    // Each point is moved by (1,0) and then doubled: (0,0) becomes (1,0) and then (2,0), and the
    // curve's end (0,1) becomes (1,1) and then (2,2). Scaling first would have put the start at
    // (1,0).
    const std::vector<std::string> pass = {"M(2.0000,0.0000)", "L(4.0000,0.0000)", "L(4.0000,2.0000)",
                                           "C(4.0000,4.0000)(2.0000,4.0000)(2.0000,2.0000)"};
    std::vector<std::string> expected = {"B1"};
    expected.insert(expected.end(), pass.begin(), pass.end());
    expected.insert(expected.end(), pass.begin(), pass.end());
    expected.push_back("E1");
    EXPECT_EQ(v.calls, expected);
}

TEST(CKPathTest, VisitPassCountsZeroSkipsNegativeOnlyEnds)
{
    // The pass count decides what follows the begin call. Zero abandons the path, so even the end
    // call is missing; a negative count skips the geometry but still ends properly. A visitor must
    // therefore not expect an end call after asking for zero passes.
    auto path = square();
    RecordingVisitor skip;
    skip.passes = 0;
    path->visit(&skip, nullptr);
    EXPECT_EQ(skip.calls, (std::vector<std::string>{"B1"}));

    RecordingVisitor negative;
    negative.passes = -1;
    path->visit(&negative, nullptr);
    EXPECT_EQ(negative.calls, (std::vector<std::string>{"B1", "E1"}));

    // With no segment list the visitor is not even asked to begin.
    CKPath bare(1, 1);
    RecordingVisitor none;
    bare.visit(&none, nullptr);
    EXPECT_TRUE(none.calls.empty());
}

TEST(CKPathTest, ArcsReachTheVisitorAsLinesEndingAtTheTransformedEnd)
{
    CKPath path(1, 0);
    path.addSegment(new CKArcTo(0, 0, 1, 0, kPi / 2, true));
    CKTransformer stretch(3, 0, 0, 0, 1, 0);
    RecordingVisitor v;
    path.visit(&v, &stretch);
    // The recording is begin, move, lines, end, so index 1 is the move and size - 2 is the last
    // line. More than four calls means at least two lines, which shows that the arc was split up.
    // The loop covers just the lines between the move and the end call.
    ASSERT_GT(v.calls.size(), 4u);
    EXPECT_EQ(v.calls[1], "M(3.0000,0.0000)");
    EXPECT_EQ(v.calls[v.calls.size() - 2], "L(0.0000,1.0000)");
    for (size_t i = 2; i + 1 < v.calls.size(); ++i)
        EXPECT_EQ(v.calls[i][0], 'L');
}

// ---------------------------------------------------------------- picking

TEST(CKPathTest, InteractRectTestsTheSegmentsUnderOwnThenGiven)
{
    CKPath path(0, 0);
    path.addSegment(new CKLineTo(10, 0));
    // The line along y = 0 crosses this rectangle. The own transformer lifts it to y = 5, outside
    // the rectangle, and the handed-down one brings it back to y = 0, so the last hit depends on
    // both being applied.
    const CKRect r(4, -1, 6, 1);
    EXPECT_TRUE(path.InteractRect(r, nullptr, true));
    path.setTransformer(CKTransformer(1, 0, 0, 0, 1, 5));
    EXPECT_FALSE(path.InteractRect(r, nullptr, false));
    CKTransformer back(1, 0, 0, 0, 1, -5);
    EXPECT_TRUE(path.InteractRect(r, &back, true));

    // crossOnly: a line wholly inside is not picked.
    CKPath inner(4.5, 0);
    inner.addSegment(new CKLineTo(5.5, 0));
    EXPECT_FALSE(inner.InteractRect(r, nullptr, true));
    EXPECT_TRUE(inner.InteractRect(r, nullptr, false));
    // The start point (5,0) lies inside the rectangle, but with no segments there is nothing to
    // pick.
    CKPath bare(5, 0);
    EXPECT_FALSE(bare.InteractRect(r, nullptr, false));
}

TEST(CKPathTest, NearestEndPointReportsPointElementAndTransformer)
{
    CKPath path(0, 0);
    path.addSegment(new CKLineTo(10, 0));
    path.addSegment(new CKLineTo(10, 10));
    path.setTransformer(CKTransformer(1, 0, 1, 0, 1, 1));

    // The out values begin with recognisable wrong contents, so that a missing write shows up.
    double distance = -1;
    CKElement* element = nullptr;
    CKTransformer found(5, 5, 5, 5, 5, 5);
    // With no best point passed in, the result is a new point that the caller has to delete, hence
    // the unique_ptr.
    std::unique_ptr<CKPoint> best(
        path.findNearestEndPoint(CKPoint(11, 0.5), nullptr, nullptr, &distance, &element, &found));
    ASSERT_NE(best, nullptr);
    // Under the own transformer the candidates are (1,1), (11,1) and (11,11). The nearest to
    // (11,0.5) is (11,1), at a distance of 0.5. The reported value is the square, 0.25, and the
    // reported element is the path, not the segment.
    EXPECT_TRUE(*best == CKPoint(11, 1));
    EXPECT_DOUBLE_EQ(distance, 0.25);
    EXPECT_EQ(element, &path);
    EXPECT_TRUE(found == CKTransformer(1, 0, 1, 0, 1, 1));

    // With a better point already found nothing changes.
    CKPoint other(0, 0);
    // This limit is a squared distance as well. The path can offer 0.25 at best, which does not
    // beat 0.1, so the caller's own point comes back and must not be put into a unique_ptr.
    double closer = 0.1;
    CKElement* untouched = nullptr;
    EXPECT_EQ(path.findNearestEndPoint(CKPoint(11, 0.5), nullptr, &other, &closer, &untouched, nullptr), &other);
    EXPECT_TRUE(other == CKPoint(0, 0));
    EXPECT_EQ(untouched, nullptr);

    // Without any transformer the out transformer becomes the identity.
    CKPath plain(0, 0);
    plain.addSegment(new CKLineTo(1, 0));
    double d = 0;
    CKTransformer identity(5, 5, 5, 5, 5, 5);
    std::unique_ptr<CKPoint> p(plain.findNearestEndPoint(CKPoint(1, 0), nullptr, nullptr, &d, nullptr, &identity));
    EXPECT_TRUE(*p == CKPoint(1, 0));
    // isNull is true for the identity, so the fives put in above have been overwritten.
    EXPECT_TRUE(identity.isNull());
}

// ---------------------------------------------------------------- degenerate segments

TEST(CKPathTest, RemoveDegeneratedSegmentsMeasuresFromTheLastKeptPoint)
{
    CKPath path(0, 0);
    path.addSegment(new CKLineTo(0, 0.1));
    path.addSegment(new CKLineTo(1, 0));
    path.addSegment(new CKLineTo(1, 0.4));
    path.addSegment(new CKLineTo(1, 0.8));
    // The limit is a squared length. The line to (0,0.1) goes with 0.01, and the one to (1,0.4)
    // goes with 0.16 although it is 0.4 long. The next is measured from the last kept point (1,0):
    // 0.8 squared is 0.64, so it stays. Measured from the dropped point it would be 0.16 and
    // vanish too.
    path.removeDegeneratedSegments(0.25);
    const std::vector<CKPoint> ends = segmentEnds(path);
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_TRUE(ends[0] == CKPoint(1, 0));
    EXPECT_TRUE(ends[1] == CKPoint(1, 0.8));
}

TEST(CKPathTest, IsDegeneratedForNoSegmentsOrOneToThreeDegenerateOnes)
{
    CKPath bare(0, 0);
    EXPECT_TRUE(bare.isDegenerated(0.01));
    // Each line is 0.01 long, 0.0001 when squared, and so under the limit of 0.001. The fourth
    // line is just as short; it is the number of segments that changes the answer.
    CKPath tiny(0, 0);
    for (int i = 0; i < 3; ++i)
        tiny.addSegment(new CKLineTo(0.01 * (i + 1), 0));
    EXPECT_TRUE(tiny.isDegenerated(0.001));
    tiny.addSegment(new CKLineTo(0.04, 0));
    EXPECT_FALSE(tiny.isDegenerated(0.001));  // four segments never are
    CKPath real(0, 0);
    real.addSegment(new CKLineTo(0.01, 0));
    real.addSegment(new CKLineTo(5, 0));
    EXPECT_FALSE(real.isDegenerated(0.001));
}

// ---------------------------------------------------------------- copies

TEST(CKPathTest, DuplicateCopiesSegmentsTransformerAndColour)
{
    CKPath path(1, 2);
    path.setColorIndex(4);
    path.addSegment(new CKLineTo(3, 4));
    path.addSegment(new CKArcTo(0, 0, 1, 0, 1, false));
    path.setTransformer(CKTransformer(1, 0, 7, 0, 1, 8));
    std::unique_ptr<CKPath> copy(path.duplicate());
    EXPECT_EQ(toText(*copy), toText(path));
    // Equal text with different pointers shows a deep copy: changing or deleting one path leaves
    // the transformer and segments of the other alone.
    EXPECT_NE(copy->getTransformer(), path.getTransformer());
    EXPECT_NE(copy->getSegmentList()->GetHead(), path.getSegmentList()->GetHead());

    CKPath bare(1, 2);
    bare.setTransformer(CKTransformer(1, 0, 7, 0, 1, 8));
    std::unique_ptr<CKPath> bareCopy(bare.duplicate());
    // A path without segments is duplicated without its transformer, unlike the path above. A
    // caller that sets the transformer before adding segments cannot count on finding it in a
    // copy.
    EXPECT_EQ(bareCopy->getTransformer(), nullptr);
}

TEST(CKPathTest, ArchiveRoundTripKeepsEverySegmentKind)
{
    CKPath path(1, 2);
    path.setColorIndex(3);
    path.addSegment(new CKLineTo(3, 4));
    // This constructor takes two points instead of a centre and angles; the first is the end of
    // the preceding line, so the contour has no gap.
    path.addSegment(new CKArcTo(CKPoint(3, 4), CKPoint(5, 4), 0.5));
    path.addSegment(new CKCurveTo(CKPoint(6, 5), CKPoint(7, 5), CKPoint(8, 4)));
    path.setTransformer(CKTransformer(1, 0, 7, 0, 1, 8));
    std::unique_ptr<CKPath> copy(tree_text::archiveRoundTrip(path));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(toText(*copy), toText(path));

    CKPath bare(5, 6);
    std::unique_ptr<CKPath> bareCopy(tree_text::archiveRoundTrip(bare));
    // The missing list must come back as null and not as an empty list, since the two differ in
    // box and visiting.
    EXPECT_EQ(bareCopy->getSegmentList(), nullptr);
    EXPECT_TRUE(bareCopy->getStartPt() == CKPoint(5, 6));
}

// ---------------------------------------------------------------- text form

TEST(CKPathTest, WriterFormat)
{
    CKPath path(1, 2);
    // Start and colour are written even when left at their defaults, -1 being the colour of a path
    // that was given none. The transformer and the segment list appear only when present, in that
    // order, and coordinates carry six decimals.
    EXPECT_EQ(toText(path), "CKPath(clr=-1,sx=1.000000,sy=2.000000)");
    path.setColorIndex(5);
    path.addSegment(new CKLineTo(3, 4));
    path.setTransformer(CKTransformer(2, 0, 1, 0, 2, -1));
    EXPECT_EQ(toText(path),
              "CKPath(clr=5,sx=1.000000,sy=2.000000,trf=CKTransformer(xx=2.000000,xy=0.000000,x0=1.000000,"
              "yx=0.000000,yy=2.000000,y0=-1.000000),sl=CKObList(e=CKLineTo(x=3.000000,y=4.000000)))");
}

TEST(CKPathTest, ReaderTakesEveryPropertyAndDropsLinesEndingOnThePointBefore)
{
    CKPath path;
    // The text packs in what the reader has to tolerate: blanks or commas between properties, a
    // trailing comma, and an unknown property whose value holds nested parentheses and a quoted
    // one. The CKPoint and CKMark entries in the list are passed over without an error.
    const std::string text =
        "( clr=2 sx=1,sy=2,zz=Foo(1,\")\",(2)),trf=CKTransformer(x0=5),"
        "sl=CKObList(e=CKLineTo(x=1,y=2),e=CKLineTo(x=1.00003,y=2),e=CKLineTo(x=5,y=2),"
        "e=CKPoint(x=1,y=1),e=CKMark(x=1),e=CKLineTo(x=5,y=2),e=CKCurveTo(ex=5,ey=2,c1x=3,c1y=3,c2x=4,c2y=4)),)";
    ASSERT_EQ(readPath(path, text), 1);
    EXPECT_EQ(path.getColorIndex(), 2);
    EXPECT_TRUE(path.getStartPt() == CKPoint(1, 2));
    ASSERT_NE(path.getTransformer(), nullptr);
    EXPECT_DOUBLE_EQ(path.getTransformer()->x0, 5);
    const std::vector<CKPoint> ends = segmentEnds(path);
    // The lines to (1,2), (1.00003,2) and the second (5,2) are dropped; the
    // curve ending where the line before it ends is not a line and stays.
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_TRUE(ends[0] == CKPoint(5, 2));
    EXPECT_TRUE(ends[1] == CKPoint(5, 2));
}

TEST(CKPathTest, SegmentListBeforeTheStartMeasuresFromTheStartAsItWas)
{
    CKPath path;
    // Properties take effect in the order they are read. While the list is read the start is still
    // (0,0), so the line to (0,0) is dropped and the one to (1,1) kept, even though sx and sy then
    // move the start onto that very point. With the start given first, the outcome would be the
    // reverse.
    ASSERT_EQ(readPath(path, "(sl=CKObList(e=CKLineTo(x=0,y=0),e=CKLineTo(x=1,y=1)),sx=1,sy=1)"), 1);
    const std::vector<CKPoint> ends = segmentEnds(path);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_TRUE(ends[0] == CKPoint(1, 1));
    EXPECT_TRUE(path.getStartPt() == CKPoint(1, 1));
}

TEST(CKPathTest, ReadingAndWritingIsIdempotentAtTheDegenerateLineLimit)
{
    // 0.0000504 lies beyond the limit of 0.00005 but is written as 0.000050,
    // which lies on it: the line is dropped at once, so the text written
    // back reads the same way again.
    for (const char* x : {"0.0000504", "0.0000496", "0.00005", "0.0000505", "-0.0000504"}) {
        CKPath first;
        ASSERT_EQ(readPath(first, std::string("(sx=0,sy=0,sl=CKObList(e=CKLineTo(x=") + x +
                                      ",y=0),e=CKLineTo(x=1,y=0)))"),
                  1);
        const std::string once = toText(first);
        CKPath second;
        // toText puts the class name in front, and readPath wants the text from the parenthesis
        // on, so the name is cut off.
        ASSERT_EQ(readPath(second, once.substr(std::string("CKPath").size())), 1);
        // Only the stability of the text is compared, not which lines survived, so the same check
        // serves values on either side of the limit.
        EXPECT_EQ(toText(second), once) << x;
    }
}

TEST(CKPathTest, ReaderErrors)
{
    struct Case {
        const char* text;
        const char* message;
    };
    // A message names the class whose reader failed, the reason and the offending token, so an
    // error inside a nested value is reported by the inner class. The cases also fix some limits
    // of the syntax: the colour takes no fraction, numbers take no exponent, a carriage return is
    // not a blank, and a path or list inside a segment list is an error, not something to skip.
    const Case cases[] = {
        {"sx=1)", "CKPath: Missing (. (sx)"},
        {"(sx=1", "CKPath: Wrong property name. (1)"},
        {"(clr=1.5)", "CKPath: Wrong value. (1.5)"},
        {"(sx=abc)", "CKPath: Wrong value. (abc)"},
        {"(trf CKTransformer())", "CKPath: Missing =. (CKTransformer)"},
        {"(trf=CKObList())", "CKPath: Wrong value. (CKObList)"},
        {"(sl=CKTransformer())", "CKPath: Wrong value. (CKTransformer)"},
        {"(sl=\"x\")", "CKPath: Wrong value. (\"x\")"},
        {"(sl=CKObList(e=CKPath(sx=1)))", "CKPath: Wrong value. (CKPath)"},
        {"(sl=CKObList(e=CKObList()))", "CKPath: Wrong value. (CKObList)"},
        {"(sl=CKObList(e=CKLineTo(x=a)))", "CKLineTo: Wrong value. (a)"},
        {"(trf=CKTransformer(xx=1e5))", "CKTransformer: Wrong value. (1e5)"},
        {"(sl=CKObList(e=CKLineTo(x=1)", "CKObList: Wrong property name. (CKLineTo)"},
        {"(sx=1\r)", "CKPath: Wrong property name. (\r)"},
    };
    for (const Case& c : cases) {
        // A fresh path and message for each case keep the results of one failed read out of the
        // next.
        CKPath path;
        std::string message;
        EXPECT_EQ(readPath(path, c.text, &message), -10) << c.text;
        EXPECT_EQ(message, c.message) << c.text;
    }
}

TEST(CKPathTest, ReportWritesThePathAndItsSegments)
{
    CMemFile file;
    CKReporter reporter(&file);
    CKPath path(1, 2);
    path.addSegment(new CKLineTo(3, 4));
    path.report(&reporter);
    // The text has to be in the file as soon as report returns, since nothing is flushed or closed
    // here. The bytes are turned into a string by their range, without needing a terminator.
    const std::vector<BYTE> bytes = file.GetBytes();
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "    CKPath: (1.00, 2.00)\n      CKLineTo: (3.00, 4.00)\n");
}

// ---------------------------------------------------------------- whole-contour operations

TEST(CKPathTest, LengthUnderATransformerMeasuresTheTransformedArc)
{
    CKPath line(0, 0);
    line.addSegment(new CKLineTo(3, 4));
    EXPECT_DOUBLE_EQ(line.calculateLength(nullptr), 5);
    line.setTransformer(CKTransformer(2, 0, 0, 0, 2, 0));
    EXPECT_DOUBLE_EQ(line.calculateLength(nullptr), 10);

    // A quarter of the unit circle, then a line back to the centre.
    CKPath arc(1, 0);
    arc.addSegment(new CKArcTo(0, 0, 1, 0, kPi / 2, true));
    arc.addSegment(new CKLineTo(0, 0));
    // The arc covers a quarter of 2 * pi, the line from (0,1) to the centre adds 1.
    EXPECT_NEAR(arc.calculateLength(nullptr), kPi / 2 + 1, 1e-12);

    struct Case {
        CKTransformer t;
        double expected;
    };
    // The angle of 0.5 radians is arbitrary. Multiplying sine and cosine by 3 gives a rotation
    // with uniform scale, and the offsets (4,-2) must have no influence on the length.
    const double c = std::cos(0.5), s = std::sin(0.5);
    const Case cases[] = {
        // Rotation with a uniform scale of 3, and a mirror: circles stay round.
        {CKTransformer(3 * c, -3 * s, 4, 3 * s, 3 * c, -2), 3 * (kPi / 2 + 1)},
        {CKTransformer(-1, 0, 0, 0, 1, 0), kPi / 2 + 1},
        // x stretched by 2: a quarter of the ellipse with half axes 2 and 1
        // (perimeter 9.688448220547675), then a line of length 1.
        {CKTransformer(2, 0, 0, 0, 1, 0), 9.688448220547675 / 4 + 1},
    };
    for (const Case& k : cases) {
        // The case is const, so a local copy provides the non-const pointer that is passed on.
        CKTransformer t = k.t;
        EXPECT_NEAR(arc.calculateLength(&t), k.expected, 1e-9);
    }
    // The path's own transformer alone counts as well.
    arc.setTransformer(CKTransformer(2, 0, 0, 0, 1, 0));
    EXPECT_NEAR(arc.calculateLength(nullptr), 9.688448220547675 / 4 + 1, 1e-9);

    // A clockwise half circle under a strong stretch (100:1): half of the
    // ellipse with half axes 100 and 1 (perimeter 400.1098...).
    CKPath flat(1, 0);
    flat.addSegment(new CKArcTo(0, 0, 1, 0, kPi, false));
    CKTransformer squash(100, 0, 0, 0, 1, 0);
    EXPECT_NEAR(flat.calculateLength(&squash), 400.10983297225147 / 2, 1e-6);
    CKPath bare(0, 0);
    EXPECT_EQ(bare.calculateLength(&squash), 0.0);
}

TEST(CKPathTest, AreaAndDirection)
{
    // The value 7 is neither of the two directions, so it shows whether dir was written. The signs
    // run opposite to each other: a contour that is counter-clockwise with y up gives a negative
    // area and direction 1.
    int dir = 7;
    EXPECT_DOUBLE_EQ(square(true)->getAreaDir(&dir), -1);
    EXPECT_EQ(dir, 1);
    EXPECT_DOUBLE_EQ(square(false)->getAreaDir(&dir), 1);
    EXPECT_EQ(dir, -1);

    // A curve whose control points lie on the thirds of its chord encloses
    // what the line would.
    CKPath mixed(0, 0);
    mixed.addSegment(new CKLineTo(1, 0));
    mixed.addSegment(new CKLineTo(1, 1));
    mixed.addSegment(new CKCurveTo(CKPoint(2.0 / 3, 1), CKPoint(1.0 / 3, 1), CKPoint(0, 1)));
    mixed.addSegment(new CKLineTo(0, 0));
    EXPECT_NEAR(mixed.getAreaDir(&dir), -1, 1e-12);

    // A circle of two arcs, counter-clockwise with the y axis up.
    CKPath circle(1, 0);
    circle.addSegment(new CKArcTo(0, 0, 1, 0, kPi, true));
    // The end angle 0 is smaller than the start angle pi; going counter-clockwise the arc passes
    // through the lower half and closes the circle, for an area of pi in total.
    circle.addSegment(new CKArcTo(0, 0, 1, kPi, 0, true));
    EXPECT_NEAR(circle.getAreaDir(&dir), -kPi, 1e-9);
    EXPECT_EQ(dir, 1);

    CKPath bare(0, 0);
    dir = 7;
    EXPECT_EQ(bare.getAreaDir(&dir), 0.0);
    // Without segments dir is left untouched, so callers need to initialise it themselves.
    EXPECT_EQ(dir, 7);
}

TEST(CKPathTest, ReverseRestartAndClose)
{
    auto sq = square();
    sq->setColorIndex(3);
    std::unique_ptr<CKPath> reverse(sq->getReversePath());
    ASSERT_NE(reverse, nullptr);
    EXPECT_EQ(reverse->getColorIndex(), 3);
    std::vector<CKPoint> ends = segmentEnds(*reverse);
    ASSERT_EQ(ends.size(), 4u);
    // Backwards from (0,0) the square runs through (0,1), (1,1) and (1,0), then home to (0,0).
    EXPECT_TRUE(ends[0] == CKPoint(0, 1));
    EXPECT_TRUE(ends[2] == CKPoint(1, 0));

    // The end point nearest to (0.1,0) is (0,0), where the path starts already, so there is
    // nothing to build and the result is null.
    EXPECT_EQ(sq->getPathWithNewStart(CKPoint(0.1, 0)), nullptr);
    // The nearest end point (1,1) becomes the start. The direction is kept, and the segments that
    // came before it move to the end of the new contour.
    std::unique_ptr<CKPath> restarted(sq->getPathWithNewStart(CKPoint(1.1, 1)));
    ASSERT_NE(restarted, nullptr);
    EXPECT_TRUE(restarted->getStartPt() == CKPoint(1, 1));
    ends = segmentEnds(*restarted);
    ASSERT_EQ(ends.size(), 4u);
    EXPECT_TRUE(ends[0] == CKPoint(0, 1));
    EXPECT_TRUE(ends[1] == CKPoint(0, 0));
    EXPECT_TRUE(ends[2] == CKPoint(1, 0));
    EXPECT_TRUE(ends[3] == CKPoint(1, 1));

    CKPath open(0, 0);
    open.addSegment(new CKLineTo(1, 0));
    open.addSegment(new CKLineTo(2, 0));
    // An open path cannot begin at an inner point, as that would tear it in two; only its far end
    // (2,0) is accepted as a new start.
    EXPECT_EQ(open.getPathWithNewStart(CKPoint(1, 0)), nullptr);
    std::unique_ptr<CKPath> other(open.getPathWithNewStart(CKPoint(2, 0.1)));
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(other->getStartPt() == CKPoint(2, 0));

    // The return value tells whether a closing segment was added, so the second call, on a path
    // now closed, gives false.
    EXPECT_TRUE(open.makeClose());
    EXPECT_TRUE(open.isClosed());
    EXPECT_FALSE(open.makeClose());
    CKPath nearly(0, 0);
    nearly.addSegment(new CKLineTo(1, 0));
    // The gap of 0.000005 is within the closing tolerance, so no tiny extra segment is added and
    // the count stays at 2.
    nearly.addSegment(new CKLineTo(0.000005, 0));
    EXPECT_FALSE(nearly.makeClose());
    EXPECT_EQ(nearly.getSegmentCount(), 2);
    CKPath bare(0, 0);
    EXPECT_EQ(bare.getReversePath(), nullptr);
}

TEST(CKPathTest, MergeOpenPathAppendsCopiesOnceEvenFromItself)
{
    CKPath a(0, 0);
    a.addSegment(new CKLineTo(1, 0));
    CKPath b(1, 0);
    b.addSegment(new CKLineTo(2, 0));
    a.mergeOpenPath(&b);
    EXPECT_EQ(a.getSegmentCount(), 2);
    EXPECT_EQ(b.getSegmentCount(), 1);
    // Source and target are the same list here. Only the two segments present at the start may be
    // copied, giving 4; a loop that also followed the copies it appends would never finish.
    a.mergeOpenPath(&a);
    EXPECT_EQ(a.getSegmentCount(), 4);
}

// ---------------------------------------------------------------- marks

TEST(CKMarkTest, BoxCopiesAndNoTextForm)
{
    CKMark mark(1, 1, 0.5);
    EXPECT_EQ(mark.getElementType(), CKElement::TYPE_MARK);
    // The thickness extends to each side of the position: 1 - 0.5 to 1 + 0.5. Under the
    // transformer set next, (1,1) moves to (3,2) and the box still reaches 0.5 each way.
    expectRect(mark.getBBox(), 0.5, 0.5, 1.5, 1.5);
    mark.setTransformer(CKTransformer(2, 0, 1, 0, 2, 0));
    // The position is transformed, the thickness is not.
    expectRect(mark.getBBox(), 2.5, 1.5, 3.5, 2.5);
    mark.setColorIndex(6);
    std::unique_ptr<CKMark> copy(mark.duplicate());
    EXPECT_TRUE(copy->getPosition() == CKPoint(1, 1));
    EXPECT_EQ(copy->getThickness(), 0.5);
    EXPECT_EQ(copy->getColorIndex(), 6);
    ASSERT_NE(copy->getTransformer(), nullptr);
    EXPECT_NE(copy->getTransformer(), mark.getTransformer());

    CKTransformer move(1, 0, 1, 0, 1, 1);
    // transform changes the stored position itself, (1,1) to (2,2), without the mark's own
    // transformer taking part.
    copy->transform(&move);
    EXPECT_TRUE(copy->getPosition() == CKPoint(2, 2));

    // A mark writes no text, sends nothing to a visitor and is not picked even by a rectangle that
    // surrounds it. The archive does keep it, with position, thickness and colour.
    EXPECT_EQ(toText(mark), "");
    RecordingVisitor v;
    mark.visit(&v, nullptr);
    EXPECT_TRUE(v.calls.empty());
    EXPECT_FALSE(mark.InteractRect(CKRect(0, 0, 10, 10), nullptr, false));

    std::unique_ptr<CKMark> stored(tree_text::archiveRoundTrip(mark));
    EXPECT_TRUE(stored->getPosition() == CKPoint(1, 1));
    EXPECT_EQ(stored->getThickness(), 0.5);
    EXPECT_EQ(stored->getColorIndex(), 6);
}
