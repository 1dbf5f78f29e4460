// The line segment: text and archive forms against bytes worked out by hand,
// the tolerance edges of its tests, and the nearest-end search shared by all
// segment kinds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "model/tree_text.h"
#include "platform/archive.h"
#include "platform/file.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/reporter.h"
#include "shapecore/model/text_feeder.h"
#include "shapecore/model/transformer.h"
#include "shapecore/model/visitor.h"

namespace {

using tree_text::StringFeeder;

// Keeps the points passed to lineTo and ignores other path calls, so a test sees exactly what a
// segment sends once its transformer has been applied.
struct RecordingVisitor : CKElementVisitor {
    std::vector<CKPoint> lines;
    void moveTo(const CKPoint&) override {}
    void lineTo(const CKPoint& p) override { lines.push_back(p); }
    void curveTo(const CKPoint&, const CKPoint&, const CKPoint&) override {}
    void arcTo(const CKPoint&, const CKPoint&, const CKPoint&, double, bool) override {}
    int beginElement(CKElement*, CKTransformer*) override { return 1; }
    void endElement(CKElement*) override {}
};

using Bytes = std::vector<BYTE>;

// Calls Serialize directly rather than the archive's object operator, so the bytes hold only the
// segment's own data and no class tag.
Bytes storeSegment(CKSegment& s)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        s.Serialize(ar);
        // The archive buffers its output; closing it flushes everything to the file before the
        // bytes are taken.
        ar.Close();
    }
    return file.GetBytes();
}

// Copies the four bytes as they lie in memory, so expected data built this way follows the byte
// order of the machine running the test.
void appendInt(Bytes& b, int32_t v)
{
    const auto* p = reinterpret_cast<const BYTE*>(&v);
    b.insert(b.end(), p, p + 4);
}

void appendDouble(Bytes& b, double v)
{
    const auto* p = reinterpret_cast<const BYTE*>(&v);
    b.insert(b.end(), p, p + 8);
}

}  // namespace

TEST(LineTo, TextFormIsByteExactAndReadsBack)
{
    CKLineTo line(1.5, -2.0);
    StringFeeder out;
    line.writeText(&out);
    EXPECT_EQ(out.text(), "CKLineTo(x=1.500000,y=-2.000000)");

    // The caller has read the class name; the reader starts at "(".
    StringFeeder in(out.text().substr(std::strlen("CKLineTo")));
    CKLineTo read;
    char err[IKTextable::ERROR_SIZE] = "";
    ASSERT_EQ(read.fromText(&in, err, nullptr), 1) << err;
    EXPECT_DOUBLE_EQ(read.getEndPt().x, 1.5);
    EXPECT_DOUBLE_EQ(read.getEndPt().y, -2.0);
}

TEST(LineTo, TextReaderCases)
{
    struct Case {
        const char* text;
        int rc;
        double x, y;
        const char* err;
    };
    // The second row hides a quoted ")" and a nested pair of parentheses in the unknown value; a
    // reader that stopped at the first ")" would never reach y=4. That row also ends in a comma,
    // which is accepted, while a comma straight after "(" is an error.
    const Case cases[] = {
        {"(y=-2 x=1.5)", 1, 1.5, -2.0, ""},                       // no comma, any order
        {"(x=3,z=Foo(\")\",(1)),y=4,)", 1, 3.0, 4.0, ""},         // unknown property skipped
        {"()", 1, 7.0, 8.0, ""},                                   // absent properties keep values
        {"x=1)", -10, 7.0, 8.0, "CKLineTo: Missing (. (x)"},
        {"(x=1e5)", -10, 7.0, 8.0, "CKLineTo: Wrong value. (1e5)"},
        {"(,x=1)", -10, 7.0, 8.0, "CKLineTo: Wrong property name. (,)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starting from (7, 8) makes an untouched coordinate distinguishable from one that was
        // read, both for absent properties and for the failing rows.
        CKLineTo line(7.0, 8.0);
        StringFeeder in(c.text);
        char err[IKTextable::ERROR_SIZE] = "";
        EXPECT_EQ(line.fromText(&in, err, nullptr), c.rc);
        EXPECT_STREQ(err, c.err);
        EXPECT_DOUBLE_EQ(line.getEndPt().x, c.x);
        EXPECT_DOUBLE_EQ(line.getEndPt().y, c.y);
    }
}

TEST(LineTo, ArchiveFormByHandAndRoundTrip)
{
    CKLineTo line(3.25, -1.0);
    line.setSegmentStyle(CKSegment::STYLE_DOT);
    Bytes expected;
    // The low byte 1 is the line's type and 0x100 comes from the dotted style. With two doubles
    // after this integer the record is 20 bytes long.
    appendInt(expected, 0x101);
    appendDouble(expected, 3.25);
    appendDouble(expected, -1.0);
    const Bytes bytes = storeSegment(line);
    EXPECT_EQ(bytes, expected);

    // Through the object form: the class tag creates a line, the style survives.
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        // The object operator writes class information ahead of the segment's data, which lets
        // ReadObject below create the right class without being told it is a line.
        ar << static_cast<const CObject*>(&line);
        ar.Close();
    }
    Bytes all = file.GetBytes();
    CMemFile in(all.data(), static_cast<UINT>(all.size()));
    CArchive ar(&in, CArchive::load);
    CObject* obj = ar.ReadObject(RUNTIME_CLASS(CKSegment));
    auto* read = dynamic_cast<CKLineTo*>(obj);
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->isLine());
    EXPECT_TRUE(read->isStyleDot());
    EXPECT_DOUBLE_EQ(read->getEndPt().x, 3.25);
    EXPECT_DOUBLE_EQ(read->getEndPt().y, -1.0);
    delete obj;
}

TEST(LineTo, ArchiveRefusesAnotherSegmentType)
{
    Bytes bytes;
    appendInt(bytes, 2);  // an arc's type byte
    appendDouble(bytes, 0.0);
    appendDouble(bytes, 0.0);
    CMemFile in(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&in, CArchive::load);
    CKLineTo line;
    // Stays -1 if Serialize throws nothing, so silently accepting the arc's record would fail the
    // check.
    int cause = -1;
    try {
        line.Serialize(ar);
    } catch (CArchiveException* e) {
        cause = e->m_cause;
        // Archive exceptions are thrown as pointers, and the catcher has to release them through
        // Delete.
        e->Delete();
    }
    EXPECT_EQ(cause, CArchiveException::badClass);
}

TEST(LineTo, DegeneracyComparesSquaredLength)
{
    // The tolerance is compared with the square of the length: 0.5 gives 0.25, which equals the
    // limit and still counts as degenerate, while 0.6 gives 0.36 and does not. Comparing the plain
    // length would reject the first line too.
    const CKPoint start(0.0, 0.0);
    EXPECT_TRUE(CKLineTo(0.5, 0.0).isDenegerated(start, 0.25));
    EXPECT_FALSE(CKLineTo(0.6, 0.0).isDenegerated(start, 0.25));
}

TEST(LineTo, MeasuresFromTheStartAsPassed)
{
    CKLineTo line(3.0, 4.0);
    // The six numbers are two rows of x factor, y factor and offset, so this doubles both
    // coordinates and takes the end (3, 4) to (6, 8).
    CKTransformer scale(2, 0, 0, 0, 2, 0);
    EXPECT_DOUBLE_EQ(line.calculateLength(CKPoint(0, 0), nullptr), 5.0);
    // The start is not transformed: the path passes it already transformed.
    EXPECT_DOUBLE_EQ(line.calculateLength(CKPoint(0, 0), &scale), 10.0);

    CKRect box;
    line.updateBBox(CKPoint(-100, -100), box, &scale);
    EXPECT_EQ(box, CKRect(6, 8, 6, 8));  // the start is the path's to add

    RecordingVisitor v;
    line.visit(&v, &scale, CKPoint(0, 0));
    ASSERT_EQ(v.lines.size(), 1u);
    EXPECT_EQ(v.lines[0], CKPoint(6, 8));
}

TEST(LineTo, CopiesDropTheStyle)
{
    CKLineTo line(1, 2);
    line.setSegmentStyle(CKSegment::STYLE_DOT);
    // The caller owns the new line. Its type word is plain 1, without the 0x100 that the dotted
    // style adds to the source.
    CKLineTo* copy = line.duplicate();
    EXPECT_EQ(copy->getTypeWord(), 1);
    EXPECT_EQ(copy->getEndPt(), CKPoint(1, 2));
    EXPECT_EQ(copy->getParent(), nullptr);
    delete copy;

    // A segment stores only its end, so the start must be passed in; it becomes the end of the
    // reversed line.
    CKLineTo* reverse = line.getReverseSegment(CKPoint(-4, 5));
    EXPECT_EQ(reverse->getEndPt(), CKPoint(-4, 5));
    delete reverse;

    CKLineTo half;
    // Writes the part up to 0.25 into half. From (-1, 0) to (1, 2) that ends at -1 + 0.25 * 2 =
    // -0.5 and 0 + 0.25 * 2 = 0.5.
    line.subDivide(CKPoint(-1, 0), 0.25, half);
    EXPECT_EQ(half.getEndPt(), CKPoint(-0.5, 0.5));
}

TEST(LineTo, RectangleTest)
{
    const CKRect r(0, 0, 10, 10);
    struct Case {
        CKPoint start, end;
        bool crossOnly;
        int expected;
    };
    // The flag changes the answer only for a line wholly inside: 0 when just crossings count, 1
    // otherwise. The sixth row stays left of x = 0 along its whole length and so misses.
    const Case cases[] = {
        {{2, 2}, {8, 8}, true, 0},     // wholly inside: no crossing
        {{2, 2}, {8, 8}, false, 1},
        {{-5, 5}, {15, 5}, true, 1},   // through both sides
        {{-5, 5}, {15, 5}, false, 1},
        {{5, 5}, {15, 5}, true, 1},    // leaves the rectangle
        {{-5, -5}, {-1, 20}, false, 0},
        {{0, 0}, {-3, -3}, false, 1},  // the start on the corner counts as inside
    };
    for (const Case& c : cases) {
        CKLineTo line(c.end);
        EXPECT_EQ(line.InteractRect(r, c.start, nullptr, c.crossOnly), c.expected)
            << c.start.x << "," << c.start.y << " -> " << c.end.x << "," << c.end.y << " crossOnly " << c.crossOnly;
    }
    // The end is transformed, the start is taken as passed.
    CKTransformer shift(1, 0, 100, 0, 1, 0);
    // The shift takes the end to (5, 5), inside the rectangle. Unshifted, the line from (20, 20)
    // to (-95, 5) would pass above y = 10 and miss.
    EXPECT_EQ(CKLineTo(-95, 5).InteractRect(r, CKPoint(20, 20), &shift, false), 1);
}

TEST(LineTo, NearestEndSearch)
{
    CKLineTo line(3, 4);
    CKTransformer shift(1, 0, 1, 0, 1, 0);

    // Without a best point: a new point owned by the caller and the distance.
    double dist = -1;
    // The distance is squared: the end moves to (4, 4), giving 16 + 16 = 32. The incoming -1 is no
    // limit here, since without a best point the end is taken whatever dist holds.
    CKPoint* first = line.findNearestEndPoint(CKPoint(0, 0), &shift, nullptr, &dist);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(*first, CKPoint(4, 4));
    EXPECT_DOUBLE_EQ(dist, 32.0);

    // A tie keeps the old best point; a strictly nearer end replaces it.
    CKPoint best(-4, -4);
    dist = 32.0;
    EXPECT_EQ(line.findNearestEndPoint(CKPoint(0, 0), &shift, &best, &dist), &best);
    EXPECT_EQ(best, CKPoint(-4, -4));
    dist = 32.5;
    // As 32 is below 32.5, the new end is written into the caller's own point and that same
    // pointer comes back, so nothing is allocated and only the first result needs deleting.
    EXPECT_EQ(line.findNearestEndPoint(CKPoint(0, 0), &shift, &best, &dist), &best);
    EXPECT_EQ(best, CKPoint(4, 4));
    EXPECT_DOUBLE_EQ(dist, 32.0);
    delete first;
}

TEST(LineTo, ReportLine)
{
    CMemFile file;
    CKReporter reporter(&file);
    // The coordinates are rounded to two decimals, so 1.234 appears as 1.23, unlike the six
    // decimals of the text form.
    CKLineTo(1.234, -5.0).report(&reporter);
    const Bytes bytes = file.GetBytes();
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "      CKLineTo: (1.23, -5.00)\n");
}
