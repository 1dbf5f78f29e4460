// G-code files: the records the writer makes, byte for byte, the reader's
// words and records, and drawings written and read back.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "intake/dxf_test_support.h"
#include "intake/exports.h"
#include "intake/tap_file.h"
#include "platform/file.h"
#include "platform/library_loader.h"
#include "shapecore/model/transformer.h"

using namespace dxf_test;

namespace {

// Checks the G-code writer by the exact bytes it leaves in a temporary file, and the reader by the
// paths, arcs and message boxes it produces from text. Coordinates in the records are offsets from
// the point reached before, so an expected value depends on the records ahead of it, and the
// reader sums them from the origin. writeTap() and readTap() wrap the two directions, and several
// tests chain them to measure what a round trip loses. The last test repeats the trip through the
// functions exported by the loaded library.
std::string readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string writeTap(CKCompound* root)
{
    // The file starts out with other text, so a writer that appended, or left the file alone for
    // an empty drawing, would show it in the result.
    const std::string path = writeTemp("out.tap", "old content");
    writeTapFile(CString::FromUtf8(path), root);
    return readBytes(path);
}

// Builds a path from its start and segments and hangs it under parent, which must not be null. The
// returned pointer lets a test change or inspect the path afterwards.
CKPath* path(double x, double y, std::initializer_list<CKSegment*> segments, CKCompound* parent)
{
    auto* p = new CKPath(x, y);
    for (CKSegment* s : segments)
        p->addSegment(s);
    parent->addChildElement(p);
    return p;
}

// The reader's result for the bytes, with the message boxes it showed.
struct Read {
    // Null when the text yields no segment.
    std::unique_ptr<CKRootCompound> root;
    std::vector<std::string> messages;
};
// The list of shown message boxes is shared state. It is cleared before the read so that earlier
// boxes are not counted, and again after it so that these do not reach a later test; the texts are
// copied out in between.
Read readTap(const std::string& bytes)
{
    platform::clearShownMessageBoxes();
    Read r;
    r.root.reset(readTapBytes(bytes));
    for (const auto& box : platform::shownMessageBoxes())
        r.messages.push_back(box.text.ToUtf8());
    platform::clearShownMessageBoxes();
    return r;
}

TEST(TapWriter, DeltaWords)
{
    struct Case {
        CKPoint point, reference;
        bool centre;
        const char* expected;
    };
    // The result is round(point) - round(reference) with a sign in front, zero included. For
    // 12345.6789 against 0 that is +12345.679; for 0 against 0.5 it is -0.500.
    const Case cases[] = {
        {{10, 20}, {0, 0}, false, " X+10.000 Y+20.000"},
        {{15, 20}, {10, 20}, false, " X+5.000 Y+0.000"},
        {{0, 10}, {10, 0}, false, " X-10.000 Y+10.000"},
        {{-10, 0}, {0, 0}, true, " I-10.000 J+0.000"},
        // Both ends are rounded first: a difference below half a thousandth
        // is zero, written with "+".
        {{-0.0004, 0.0004}, {0, 0}, false, " X+0.000 Y+0.000"},
        {{1.2346, -7.0}, {0.0001, 0.0}, false, " X+1.235 Y-7.000"},
        {{12345.6789, 0}, {0, 0.5}, false, " X+12345.679 Y-0.500"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatTapDelta(c.point, c.reference, c.centre), c.expected) << c.expected;
}

TEST(TapWriter, RecordsByteForByte)
{
    struct Case {
        const char* name;
        // Fills an empty root, so that a case can hold anything from one path to a nested group.
        std::function<void(CKCompound*)> build;
        const char* expected;
    };
    const Case cases[] = {
        {"line", [](CKCompound* r) { path(10, 20, {new CKLineTo(15, 20)}, r); },
         "\r\nN10 G00 X+10.000 Y+20.000\r\nN20 G01 X+5.000 Y+0.000"},
        {"counter-clockwise arc: G03, I and J the centre less the start",
         [](CKCompound* r) { path(10, 0, {new CKArcTo(0, 0, 10, 0, M_PI / 2, true)}, r); },
         "\r\nN10 G00 X+10.000 Y+0.000\r\nN20 G03 X-10.000 Y+10.000 I-10.000 J+0.000"},
        {"clockwise arc: G02",
         [](CKCompound* r) { path(0, 10, {new CKArcTo(0, 0, 10, M_PI / 2, 0, false)}, r); },
         "\r\nN10 G00 X+0.000 Y+10.000\r\nN20 G02 X+10.000 Y-10.000 I+0.000 J-10.000"},
        {"two paths: the rapid move runs from the end of the first",
         [](CKCompound* r) {
             path(1, 1, {new CKLineTo(2, 1)}, r);
             // The first path ends at (2,1), so the rapid move to (5,5) is X+3 Y+4.
             path(5, 5, {new CKLineTo(5, 6)}, r);
         },
         "\r\nN10 G00 X+1.000 Y+1.000\r\nN20 G01 X+1.000 Y+0.000\r\nN30 G00 X+3.000 Y+4.000\r\nN40 G01 X+0.000 Y+1.000"},
        {"a text's outline under the text's placement, like a group's",
         [](CKCompound* r) {
             auto* text = new KindCompound(0x80);
             // The third number shifts x and the sixth y, so the letter's start (0,0) is written
             // at (5,0).
             text->setTransformer(CKTransformer(1, 0, 5, 0, 1, 0));
             auto* letter = new CKCompound();
             path(0, 0, {new CKLineTo(0, 10)}, letter);
             text->addChildElement(letter);
             r->addChildElement(text);
         },
         "\r\nN10 G00 X+5.000 Y+0.000\r\nN20 G01 X+0.000 Y+10.000"},
        {"marks and empty compounds write nothing",
         [](CKCompound* r) {
             r->addChildElement(new CKMark(3, 3, 1));
             r->addChildElement(new CKCompound());
         },
         ""},
        {"an arc ending where it starts that is not a full circle is a zero line",
         [](CKCompound* r) { path(0, 0, {new CKArcTo(CKPoint(0, 0), CKPoint(0.0002, 0), 0.5)}, r); },
         "\r\nN10 G00 X+0.000 Y+0.000\r\nN20 G01 X+0.000 Y+0.000"},
        {"a full circle stays an arc",
         [](CKCompound* r) { path(5, 0, {new CKArcTo(0, 0, 5, 0, 0, true)}, r); },
         "\r\nN10 G00 X+5.000 Y+0.000\r\nN20 G03 X+0.000 Y+0.000 I-5.000 J+0.000"},
    };
    for (const Case& c : cases) {
        // A new root per case keeps the paths of one case out of the next one's file.
        CKRootCompound root;
        c.build(&root);
        EXPECT_EQ(writeTap(&root), c.expected) << c.name;
    }
}

TEST(TapWriter, NullRootWritesAnEmptyFile)
{
    EXPECT_EQ(writeTap(nullptr), "");
}

TEST(TapWriter, CurveBecomesNumberedLines)
{
    CKRootCompound root;
    // An arch from (0,0) to (10,0) that leaves and arrives vertically; its top is at (5,7.5).
    path(0, 0, {new CKCurveTo(CKPoint(0, 10), CKPoint(10, 10), CKPoint(10, 0))}, &root);
    const std::string text = writeTap(&root);
    // The curve takes number 20; its lines follow from 30 in steps of 10.
    std::istringstream lines(text);
    std::string line;
    // getline splits at the line feed, so the carriage return stays at the end of a line, as the
    // next comparison expects.
    std::getline(lines, line); // the empty line before the first record
    std::getline(lines, line);
    EXPECT_EQ(line, "N10 G00 X+0.000 Y+0.000\r");
    int expected = 30;
    int count = 0;
    while (std::getline(lines, line)) {
        // Checks number and function together: a gap in the numbering or a record other than G01
        // fails.
        EXPECT_EQ(line.rfind("N" + std::to_string(expected) + " G01 ", 0), 0u) << line;
        expected += 10;
        ++count;
    }
    EXPECT_GT(count, 4);

    // Read back, every line end lies on the curve within the tolerance.
    Read r = readTap(text);
    ASSERT_EQ(childCount(r.root.get()), 1);
    auto* p = static_cast<CKPath*>(r.root->getChildElementList()->GetHead());
    CKCurveTo curve(CKPoint(0, 10), CKPoint(10, 10), CKPoint(10, 0));
    POSITION pos = p->getSegmentList()->GetHeadPosition();
    while (pos != nullptr) {
        auto* s = static_cast<CKSegment*>(p->getSegmentList()->GetNext(pos));
        double d = 0.0;
        // A CKCurveTo is built from two control points and an end, so the start (0,0) has to be
        // passed separately.
        ASSERT_TRUE(curve.minDistPt2Cv(CKPoint(0, 0), s->getEndPt(), &d, nullptr, nullptr));
        // Rounding both coordinates to thousandths can by itself move a point 0.0007 (0.0005 times
        // the square root of 2), so the limit cannot be much tighter.
        EXPECT_LT(d, 0.0011);
    }
    EXPECT_NEAR(p->getEndPt().x, 10.0, 1e-9);
}

TEST(TapWriter, SShapedCurveIsNotOneLine)
{
    // The midpoint of this curve lies on its chord; it still bends by 1.4
    // either side of it.
    CKRootCompound root;
    // At t = 1/2 the curve is at (5,0), on the chord, while at t = 1/4 it is 2.81 above and at t =
    // 3/4 as far below. A flatness test that looked at the midpoint alone would write a single
    // line.
    path(0, 0, {new CKCurveTo(CKPoint(3, 10), CKPoint(7, -10), CKPoint(10, 0))}, &root);
    Read r = readTap(writeTap(&root));
    ASSERT_EQ(childCount(r.root.get()), 1);
    auto* p = static_cast<CKPath*>(r.root->getChildElementList()->GetHead());
    EXPECT_GT(p->getSegmentCount(), 8);
}

TEST(TapWriter, PathsAreWrittenWhereTheirTransformersPutThem)
{
    CKRootCompound root;
    auto* group = new CKCompound();
    // Applied last. The inner shift of 10 is therefore doubled to 20; applied outside the group it
    // would stay 10 and the path would start at Y 12 instead of 22.
    group->setTransformer(CKTransformer(2, 0, 100, 0, 2, 0)); // scale 2, then move right 100
    auto* inner = new CKCompound();
    inner->setTransformer(CKTransformer(1, 0, 0, 0, 1, 10)); // down 10, inside the group
    CKPath* p = path(1, 1, {new CKLineTo(2, 1)}, inner);
    p->setTransformer(CKTransformer(1, 0, 1, 0, 1, 0)); // right 1, innermost
    group->addChildElement(inner);
    root.addChildElement(group);
    // (1,1) -> (2,1) -> (2,11) -> (104,22); (2,1) -> (106,22).
    EXPECT_EQ(writeTap(&root), "\r\nN10 G00 X+104.000 Y+22.000\r\nN20 G01 X+2.000 Y+0.000");
    // The caller's drawing is untouched.
    EXPECT_EQ(p->getStartPt().x, 1.0);
}

TEST(TapWriter, OffsetsDoNotDriftOverThousandsOfRecords)
{
    // 5000 steps of 0.0004: each rounds to nothing on its own.
    CKRootCompound root;
    auto* p = new CKPath(0.3333, 0.0);
    // Rounding the steps themselves would lose the whole 2.0 in x and add 0.0003 a step in y, 1.5
    // by the end. Rounding positions first avoids both: x goes 0.333, 0.334, 0.334, so the first
    // step is written as 0.001 and the second as 0.
    for (int i = 1; i <= 5000; ++i)
        p->addSegment(new CKLineTo(0.3333 + 0.0004 * i, 0.0007 * i));
    root.addChildElement(p);
    Read r = readTap(writeTap(&root));
    ASSERT_EQ(childCount(r.root.get()), 1);
    auto* back = static_cast<CKPath*>(r.root->getChildElementList()->GetHead());
    // Some steps are zero in both axes, the second for one (0.334,0.001 to 0.334,0.001), and they
    // must still be written and read as segments, or the index below would no longer match.
    ASSERT_EQ(back->getSegmentCount(), 5000);
    int i = 0;
    POSITION pos = back->getSegmentList()->GetHeadPosition();
    while (pos != nullptr) {
        ++i;
        const CKPoint end = static_cast<CKSegment*>(back->getSegmentList()->GetNext(pos))->getEndPt();
        // The allowance is the rounding of one position, the same at step 5000 as at step 1; the
        // 1e-9 covers the reader's summing of doubles.
        ASSERT_NEAR(end.x, 0.3333 + 0.0004 * i, 0.0005 + 1e-9) << i;
        ASSERT_NEAR(end.y, 0.0007 * i, 0.0005 + 1e-9) << i;
    }
}

TEST(TapReader, Words)
{
    struct Case {
        const char* text;
        char letter;
        // Empty when the letter is absent or its number is malformed, which has to stay distinct
        // from a word whose value is 0.
        std::optional<double> expected;
    };
    // The sign and the digits before the point may be left out, but a number needs at least one
    // digit and one point at most: "1.2.3" is refused whole rather than read as 1.2.
    const Case cases[] = {
        {" X+12.5 Y-2", 'X', 12.5}, {" X+12.5 Y-2", 'Y', -2.0}, {" X12.5", 'X', 12.5},
        {" X-.5", 'X', -0.5},      {" X+0.000", 'X', 0.0},     {" I+3.25 J-1", 'J', -1.0},
        {" X+1 Y+2", 'I', std::nullopt}, {" X Y+2", 'X', std::nullopt}, {" X+abc", 'X', std::nullopt},
        {" X+1.2.3", 'X', std::nullopt}, {" X+.", 'X', std::nullopt},
    };
    // Exact comparison works because the expected values are exact in binary.
    for (const Case& c : cases)
        EXPECT_EQ(readTapWord(c.text, c.letter), c.expected) << c.text << " " << c.letter;
}

TEST(TapReader, Records)
{
    struct Case {
        const char* name;
        std::string text;
        // For each path its start in brackets, then the segments with their absolute end points.
        std::vector<std::string> paths;
    };
    // The first case adds up (1,1) and (2,0) to start at (3,1), and the line ends at (3,4). With
    // no rapid move first, a path starts at the origin. The X+5 in the comment line must not move
    // anything. The zero-byte text is built with its length, 17, since a plain literal would end
    // at the zero byte and lose the " X+7" that has to be ignored.
    const Case cases[] = {
        {"two rapid moves in a row only move the start",
         "N10 G00 X+1.000 Y+1.000\nN20 G00 X+2.000 Y+0.000\nN30 G01 X+0.000 Y+3.000\n",
         {"c0 (3,1) L(3,4)"}},
        {"a rapid move after segments starts a new path",
         "\r\nN10 G01 X+1 Y+0\r\nN20 G00 X+0 Y+5\r\nN30 G01 X-1 Y+0",
         {"c0 (0,0) L(1,0)", "c0 (1,5) L(0,5)"}},
        {"lines without G and other functions are passed over",
         "%\n(comment X+5)\nG90\nN5 G21\nN10 G01 X+1 Y+1\nM30\n",
         {"c0 (0,0) L(1,1)"}},
        {"unsigned words are positive", "G01 X2.5 Y1\n", {"c0 (0,0) L(2.5,1)"}},
        {"a counter-clockwise arc", "G00 X+10 Y+0\nG03 X-10.000 Y+10.000 I-10.000 J+0.000\n",
         {"c0 (10,0) A(0,10)"}},
        {"a file ending with a line break does not repeat its last record", "G01 X+1 Y+0\r\n\r\n",
         {"c0 (0,0) L(1,0)"}},
        {"a zero byte ends a line", std::string("G01 X+1 Y+0\0 X+7\n", 17), {"c0 (0,0) L(1,0)"}},
    };
    for (const Case& c : cases) {
        Read r = readTap(c.text);
        EXPECT_EQ(describeAll(r.root.get()), c.paths) << c.name;
        // Lines passed over are not errors, so they must not raise a message box.
        EXPECT_TRUE(r.messages.empty()) << c.name;
    }
}

TEST(TapReader, ArcAngles)
{
    // Clockwise quarter from (0,10) to (10,0) around the origin.
    Read r = readTap("G00 X+0 Y+10\nG02 X+10.000 Y-10.000 I+0.000 J-10.000\n");
    ASSERT_EQ(childCount(r.root.get()), 1);
    auto* p = static_cast<CKPath*>(r.root->getChildElementList()->GetHead());
    auto* arc = static_cast<CKArcTo*>(p->getSegmentList()->GetHead());
    ASSERT_TRUE(arc->isArc());
    EXPECT_FALSE(arc->getCounterClockwise());
    EXPECT_NEAR(arc->getStartAngle(), M_PI / 2, 1e-12);
    EXPECT_NEAR(arc->getEndAngle(), 0.0, 1e-12);
    EXPECT_NEAR(arc->getRadius(), 10.0, 1e-12);
    EXPECT_NEAR(arc->getSweepingAngle(), M_PI / 2, 1e-12);

    // The start off the circle by rounding: angles stay numbers.
    r = readTap("G00 X+0 Y+10.001\nG02 X+10.000 Y-10.001 I+0.000 J-10.001\n");
    // Fetched again because the assignment above destroyed the first drawing, and the old pointers
    // with it.
    arc = static_cast<CKArcTo*>(static_cast<CKPath*>(r.root->getChildElementList()->GetHead())->getSegmentList()->GetHead());
    EXPECT_TRUE(std::isfinite(arc->getStartAngle()));
    EXPECT_NEAR(arc->getStartAngle(), M_PI / 2, 1e-9);
}

TEST(TapReader, NothingReadGivesNull)
{
    // The third text has rapid moves alone; without a segment there is no path to return.
    for (const char* text : {"", "\r\n", "N10 G00 X+1 Y+1\nN20 G00 X+1 Y+1\n", "M30\n"})
        EXPECT_EQ(readTap(text).root, nullptr) << text;
    // A file that cannot be opened gives null here, whereas the writer throws for a bad path.
    EXPECT_EQ(readTapFile(nullptr, CString(L"/no/such/folder/file.tap")), nullptr);
}

TEST(TapReader, RecordLackingAWordStopsAndKeepsThePathInProgress)
{
    // N30 has no J. Reading stops there: had it gone on, N40 would have added a line from (2,1) to
    // (7,6).
    Read r = readTap("N10 G00 X+1 Y+1\nN20 G01 X+1 Y+0\nN30 G03 X+1 Y+1 I+1\nN40 G01 X+5 Y+5\n");
    EXPECT_EQ(describeAll(r.root.get()), std::vector<std::string>{"c0 (1,1) L(2,1)"});
    ASSERT_EQ(r.messages.size(), 1u);
    // The message quotes the whole record, so the user can find it in the file.
    EXPECT_NE(r.messages[0].find("N30 G03 X+1 Y+1 I+1"), std::string::npos) << r.messages[0];

    // Stopping before any segment gives no drawing, the message all the same.
    r = readTap("N10 G01 X+1\n");
    // The missing Y is not taken as zero, which would have given a line to (1,0).
    EXPECT_EQ(r.root, nullptr);
    EXPECT_EQ(r.messages.size(), 1u);
}

TEST(TapFile, WrittenAndReadBackThroughTheLibrary)
{
    CKRootCompound root;
    // An arc's centre, radius and start angle have to give the end of the segment before it:
    // centre (30.25,30.5), radius 10 and -90 degrees give (30.25,20.5). The start x 10.12345 is
    // there to be rounded to 10.123.
    path(10.12345, 20.5, {new CKLineTo(30.25, 20.5), new CKArcTo(30.25, 30.5, 10, -M_PI / 2, 0, true),
                          new CKLineTo(40.25, 60)},
         &root);
    path(-5, -5, {new CKLineTo(-5, 5), new CKLineTo(5, 5), new CKArcTo(5, 0, 5, M_PI / 2, 3 * M_PI / 2, false)},
         &root);

    // Declared before the drawing read back, so it is destroyed after it and the library outlasts
    // the object it created.
    platform::ScopedLibrary library(INTAKE_LIBRARY_NAME);
    auto write = library.function<IntakeWriteTapFileFunc>("intake_writeTapFile");
    auto parse = library.function<IntakeParseFunc>("intake_parse");
    ASSERT_NE(write, nullptr);
    ASSERT_NE(parse, nullptr);
    const CString file = CString::FromUtf8(writeTemp("round.tap", ""));
    write(file, &root);
    // The parser hands over ownership of the root; the extension is passed apart from the file
    // name.
    std::unique_ptr<CKRootCompound> back(parse(nullptr, file, CString(L".tap")));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(describeAll(back.get()), (std::vector<std::string>{"c0 (10.123,20.5) L(30.25,20.5) A(40.25,30.5) L(40.25,60)",
                                                                 "c0 (-5,-5) L(-5,5) L(5,5) A(5,-5)"}));
    // The arcs keep their centres and directions.
    auto* second = static_cast<CKPath*>(back->getChildElementList()->GetTail());
    auto* arc = static_cast<CKArcTo*>(second->getSegmentList()->GetTail());
    // The ends of a half circle fit both directions, so the path text above cannot show whether
    // the arc still runs clockwise through (10,0).
    EXPECT_FALSE(arc->getCounterClockwise());
    EXPECT_NEAR(arc->getCenter().x, 5.0, 1e-9);
    EXPECT_NEAR(arc->getCenter().y, 0.0, 1e-9);

    // A file that cannot be created raises the file exception.
    bool thrown = false;
    try {
        write(CString(L"/no/such/folder/out.tap"), &root);
    } catch (CFileException* e) {
        thrown = true;
        e->Delete();
    }
    EXPECT_TRUE(thrown);
}

} // namespace
