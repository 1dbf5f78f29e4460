// Spans of scan lines: the vector engraver (with clip paths, border cut
// and the failure count) and the scan-line intersector (vertices, overlap
// runs, adjacent squares), and clipSpans.
#include <gtest/gtest.h>

#include "orvex/document/scanline_intersector.h"
#include "orvex/jobs/engraver.h"
#include "orvex/settings/engrave_setting.h"
#include "scan_shapes.h"
#include "shapecore/model/exception.h"
#include "shapecore/model/kelm_base.h"
#include "shapecore/model/root_compound.h"
#include "shapecore/model/transformer.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using scanshapes::area;
using scanshapes::circle;
using scanshapes::polygon;
using scanshapes::square;

// Spans are checked as text: the helpers run one scan line through a class and print its spans as
// "start..end" pairs, so a table row can state the expected line in a string. The engraver hands
// back a list that may be null, while the intersector works in two steps, gathering crossing
// points and then pairing them into spans, and its lists go back to it afterwards. The two treat a
// line along an edge differently, so their tables disagree on purpose at such heights. The fixture
// brackets each test with the library's initialize and cleanUp, and the shapes are created and
// destroyed between the two.
class ScanSpansTest : public ::testing::Test {
protected:
    void SetUp() override { CKKelmBase::initialize(); }
    void TearDown() override { CKKelmBase::cleanUp(); }
};

// Null and an empty list give different texts, "null" and "", so a test can tell which of the two
// came back.
std::string show(const CPtrList* spans)
{
    if (spans == nullptr)
        return "null";
    std::string s;
    char buf[64];
    for (POSITION pos = spans->GetHeadPosition(); pos != nullptr;) {
        const auto* span = static_cast<const CKSpan*>(spans->GetNext(pos));
        // %g keeps six significant digits, so rounding noise from the curve arithmetic doesn't
        // show: 9.9999999 prints as 10. The flip side is that differences that small go unnoticed
        // here.
        std::snprintf(buf, sizeof buf, "%s%g..%g", s.empty() ? "" : " ", span->start, span->end);
        s += buf;
    }
    return s;
}

// A new engraver for each call keeps failure counts and cached state from leaking between rows.
// The text is complete before the engraver is destroyed, so nothing returned points into it.
std::string engrave(CKElement* element, CKEngraveSetting* layer, double y)
{
    CKEngraver engraver(element, layer, nullptr, 0.001);
    return show(engraver.generateScanLines(y));
}

TEST_F(ScanSpansTest, EngraverSpans)
{
    CKEngraveSetting plain, female, border, femaleBorder;
    female.m_femaleEngraving = 1;
    border.m_bCutBBox = 1;
    femaleBorder.m_femaleEngraving = 1;
    femaleBorder.m_bCutBBox = 1;
    std::unique_ptr<CKEngraveArea> sq(area({square(0, 0, 10, 10)}));
    std::unique_ptr<CKEngraveArea> clipped(area({square(0, 0, 10, 10)}, square(-5, -5, 15, 15)));
    std::unique_ptr<CKEngraveArea> diamond(area({polygon({{5, 0}, {10, 5}, {5, 10}, {0, 5}})}));
    std::unique_ptr<CKEngraveArea> nested(area({square(0, 0, 30, 30), square(10, 10, 20, 20)}));
    std::unique_ptr<CKEngraveArea> withOpen(
        area({square(0, 0, 10, 10), polygon({{20, 5}, {20.0004, 5}}, false), polygon({{40, 0}, {40, 10}}, false)}));
    // The pointers are borrowed: the areas and settings above must outlive the table.
    struct Case {
        const char* name;
        CKElement* element;
        CKEngraveSetting* layer;
        double y;
        const char* spans;
    };
    // At y = 5 the clip row has crossings -5, 0, 10, 15, paired as -5..0 and 10..15. The border
    // setting moves just the clip's outer ends by 0.5, giving -5.5 and 15.5. With female engraving
    // the clip's crossings drop out, leaving 0..10, and the border then has nothing to move.
    const Case cases[] = {
        {"square", sq.get(), &plain, 5, "0..10"},
        {"clip", clipped.get(), &plain, 5, "-5..0 10..15"},
        {"clip border", clipped.get(), &border, 5, "-5.5..0 10..15.5"},
        {"clip female", clipped.get(), &female, 5, "0..10"},
        {"clip female border", clipped.get(), &femaleBorder, 5, "0..10"},
        {"clip only", clipped.get(), &plain, 12, "-5..15"},
        {"diamond touch", diamond.get(), &plain, 0, "null"},
        {"diamond corners", diamond.get(), &plain, 5, "0..10"},
        {"diamond low", diamond.get(), &plain, 2.5, "2.5..7.5"},
        {"nested", nested.get(), &plain, 15, "0..10 20..30"},
        {"nested edge", nested.get(), &plain, 5, "0..30"},
        {"outside", sq.get(), &plain, 11, "null"},
        // Along an edge the engraver keeps the run as an overlap interval.
        {"top edge", sq.get(), &plain, 0, "0..10"},
        {"nested inner edge", nested.get(), &plain, 10, "0..10 20..30"},
        // The tiny open path is ignored; the open line adds a lone crossing.
        {"open", withOpen.get(), &plain, 5, "0..10"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(engrave(c.element, c.layer, c.y), c.spans) << c.name;

    // Bezier circles: the top only touches the line; through the middle a
    // ring gives two spans.
    std::unique_ptr<CKEngraveArea> ring(area({circle(0, 0, 10), circle(0, 0, 5)}));
    EXPECT_EQ(engrave(ring.get(), &plain, -10), "null");
    // y = 0 runs exactly through the points where the quarters of each circle join. Each join must
    // count as one crossing, giving -10, -5, 5, 10; counting it once per quarter would spoil the
    // pairing.
    EXPECT_EQ(engrave(ring.get(), &plain, 0), "-10..-5 5..10");
    // The transformer is baked into the engraver's copy.
    CKTransformer t(2, 0, 100, 0, 1, 0);
    // This matrix maps x to 2x + 100 and leaves y alone, so 0..10 becomes 100..120 on the same
    // scan line.
    CKEngraver moved(sq.get(), &plain, &t, 0.001);
    EXPECT_EQ(show(moved.generateScanLines(5)), "100..120");
}

TEST_F(ScanSpansTest, EngraverCountsFailedLines)
{
    // An open zigzag crosses the line three times: the line fails.
    std::unique_ptr<CKEngraveArea> a(
        area({square(100, 0, 110, 10), polygon({{0, -5}, {1, 5}, {2, -5}, {3, 5}}, false)}));
    CKEngraver engraver(a.get(), nullptr, nullptr, 0.001);
    // Null also stands for a line that simply hits nothing, so the counter below is what
    // identifies a failure.
    EXPECT_EQ(show(engraver.generateScanLines(0)), "null");
    EXPECT_EQ(engraver.getFailedLineCount(), 1);
    EXPECT_EQ(engraver.getFirstFailure(), CString(L"Wrong number of intersection points."));
    // The zigzag ends at y = 5, so y = 8 meets only the square. A good line after a failed one
    // must work normally and leave the count alone.
    EXPECT_EQ(show(engraver.generateScanLines(8)), "100..110");
    EXPECT_EQ(engraver.getFailedLineCount(), 1);
    // Called for its effect on the count: at y = 1 the zigzag again crosses three times, at 0.6,
    // 1.4 and 2.6.
    engraver.generateScanLines(1);
    EXPECT_EQ(engraver.getFailedLineCount(), 2);
    CKRect box;
    EXPECT_DOUBLE_EQ(engraver.getBBox(box).right, 110);
    EXPECT_DOUBLE_EQ(engraver.getScanStart(), -10);
}

TEST_F(ScanSpansTest, ComposeSpans)
{
    using Item = CKEngraver::Item;
    struct Case {
        std::vector<double> points;
        std::vector<Item> overlaps;
        const char* spans;
    };
    // Points pair up in order, and overlaps are merged in. Where two intervals partly cover each
    // other the shared part drops out: 0..10 with 5..15 leaves 0..5 and 10..15. In the last row
    // 2..4 lies wholly inside 0..10 and leaves it whole, while 20..22 stands as its own span.
    const Case cases[] = {
        {{0, 10}, {}, "0..10"},
        {{0, 10, 20, 30}, {}, "0..10 20..30"},
        {{}, {{true, 2, 4}}, "2..4"},
        {{}, {{true, 2, 6}, {true, 4, 8}}, "2..4 6..8"},
        {{0, 10}, {{true, 20, 25}}, "0..10 20..25"},
        {{20, 30}, {{true, 2, 5}}, "2..5 20..30"},
        {{0, 10}, {{true, 5, 15}}, "0..5 10..15"},
        {{0, 10}, {{true, 2, 4}, {true, 20, 22}}, "0..10 20..22"},
    };
    for (const Case& c : cases) {
        std::vector<Item> out;
        CKEngraver::composeSpans(c.points, c.overlaps, out);
        std::string s;
        char buf[64];
        for (const Item& i : out) {
            std::snprintf(buf, sizeof buf, "%s%g..%g", s.empty() ? "" : " ", i.s, i.e);
            s += buf;
        }
        EXPECT_EQ(s, c.spans);
    }
    std::vector<Item> out;
    // Three points can't be paired, so the call must throw rather than drop one.
    EXPECT_THROW(CKEngraver::composeSpans({0, 10, 20}, {}, out), CKException);
    try {
        // The crossing at 10 lies inside 5..12. A single overlap like that is resolved in the
        // table above, but here, with a second overlap present, it is refused. A plain try lets
        // the message be compared.
        CKEngraver::composeSpans({0, 10}, {{true, 1, 3}, {true, 5, 12}}, out);
        ADD_FAILURE() << "no failure";
    } catch (const CKException& e) {
        EXPECT_EQ(e.getMessage(), CString(L"Overlap line contains an intersection point."));
    }
}

// On success buildSpans has emptied the point list, so only the spans need returning. A throw can
// come from either step with both lists partly filled, so the handler gives back both.
std::string intersect(CKElement* element, double y)
{
    CKScanlineIntersector intersector(0.001);
    CPtrList points, spans;
    try {
        intersector.intersectCompound(element, y, points);
        intersector.buildSpans(points, spans);
    } catch (const CKException& e) {
        intersector.releasePoints(points);
        intersector.releaseSpans(spans);
        return "failed " + e.getMessage().ToUtf8();
    }
    // The text must be made before the spans are released.
    const std::string s = show(&spans);
    intersector.releaseSpans(spans);
    return s;
}

TEST_F(ScanSpansTest, IntersectorSpans)
{
    std::unique_ptr<CKEngraveArea> sq(area({square(0, 0, 10, 10)}));
    std::unique_ptr<CKEngraveArea> nested(area({square(0, 0, 30, 30), square(10, 10, 20, 20)}));
    std::unique_ptr<CKEngraveArea> triangle(area({polygon({{0, 0}, {10, 5}, {0, 10}})}));
    std::unique_ptr<CKEngraveArea> diamond(area({polygon({{5, 0}, {10, 5}, {5, 10}, {0, 5}})}));
    // Comes from above, runs along y = 5 from x = 10 to 20, leaves below.
    std::unique_ptr<CKEngraveArea> step(area({polygon({{0, 0}, {10, 0}, {10, 5}, {20, 5}, {20, 10}, {0, 10}})}));
    // A notch whose bottom edge only touches y = 5.
    std::unique_ptr<CKEngraveArea> notch(
        area({polygon({{0, 0}, {10, 0}, {10, 5}, {20, 5}, {20, 0}, {30, 0}, {30, 10}, {0, 10}})}));
    // Two collinear edges along y = 5, crossed as a whole.
    std::unique_ptr<CKEngraveArea> collinear(
        area({polygon({{0, 0}, {10, 0}, {10, 5}, {15, 5}, {20, 5}, {20, 10}, {0, 10}})}));
    std::unique_ptr<CKEngraveArea> adjacent(area({square(0, 0, 10, 10), square(10, 0, 20, 10)}));
    std::unique_ptr<CKEngraveArea> ring(area({circle(0, 0, 10), circle(0, 0, 5)}));
    std::unique_ptr<CKEngraveArea> zigzag(area({polygon({{0, -5}, {1, 5}, {2, -5}, {3, 5}}, false)}));
    struct Case {
        const char* name;
        CKElement* element;
        double y;
        const char* spans;
    };
    // An edge lying on the line, with the path going on to the other side, counts as one crossing
    // at its middle: the step's run from 10 to 20 gives 15, hence 0..15. The collinear case must
    // join its two edges first, or they would count as two crossings. If the path returns to the
    // same side, as at the notch, the run adds nothing. Adjacent squares keep both crossings at x
    // = 10, so their spans stay separate.
    const Case cases[] = {
        {"square top edge", sq.get(), 0, ""},
        {"square bottom edge", sq.get(), 10, ""},
        {"square middle", sq.get(), 5, "0..10"},
        {"nested", nested.get(), 15, "0..10 20..30"},
        {"passing vertex", triangle.get(), 5, "0..10"},
        {"touching vertex", diamond.get(), 0, ""},
        {"side vertices", diamond.get(), 5, "0..10"},
        {"edge crossed as a whole", step.get(), 5, "0..15"},
        {"edge touched", notch.get(), 5, "0..30"},
        {"collinear run", collinear.get(), 5, "0..15"},
        {"adjacent squares", adjacent.get(), 5, "0..10 10..20"},
        {"ring", ring.get(), 0, "-10..-5 5..10"},
        {"ring top", ring.get(), -10, ""},
        {"odd crossings", zigzag.get(), 0, "failed Wrong number of intersection points."},
        {"outside", sq.get(), 10.5, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(intersect(c.element, c.y), c.spans) << c.name;
}

TEST_F(ScanSpansTest, IntersectorKeepsItsRecordsAndPools)
{
    std::unique_ptr<CKEngraveArea> a(area({circle(0, 0, 10), square(20, -5, 30, 5)}));
    CKScanlineIntersector intersector(0.001);
    // The rows go from y = -9.95 to 9.95 in steps of 0.1, which stays within the circle and misses
    // the square's edges at -5 and 5. A row therefore yields one span for the circle and at most
    // one for the square.
    for (int row = 0; row < 200; ++row) {
        CPtrList points, spans;
        intersector.intersectCompound(a.get(), -9.95 + row * 0.1, points);
        intersector.buildSpans(points, spans);
        EXPECT_TRUE(points.IsEmpty());
        EXPECT_LE(spans.GetCount(), 2);
        intersector.releaseSpans(spans);
        EXPECT_TRUE(spans.IsEmpty());
    }
    // Read after 200 rows and some 300 spans: if rows failed to reuse records or return spans,
    // these figures would climb.
    EXPECT_EQ(intersector.getRecordCapacity(), 54);
    EXPECT_EQ(intersector.getSpanPool().getBlockCount(), 1u);
}

TEST_F(ScanSpansTest, ClipSpans)
{
    struct Case {
        std::vector<std::pair<double, double>> a, b;
        bool intersect;
        const char* out;
    };
    // With the flag true the result is the part of a covered by b; with false it is a with b cut
    // out. For 0..10 and 20..30 against 5..25 that gives 5..10 20..25, or 0..5 25..30. Spans that
    // merely touch, such as 0..10 and -2..0, have no common part.
    const Case cases[] = {
        {{{0, 10}}, {{2, 4}}, true, "2..4"},
        {{{0, 10}}, {{2, 4}}, false, "0..2 4..10"},
        {{{0, 10}}, {{-5, 3}, {6, 20}}, true, "0..3 6..10"},
        {{{0, 10}}, {{-5, 3}, {6, 20}}, false, "3..6"},
        {{{0, 10}}, {{0, 5}}, false, "0..0 5..10"},  // a zero-length piece where both start
        {{{0, 10}}, {{-1, 11}}, true, "0..10"},
        {{{0, 10}}, {{-1, 11}}, false, ""},
        {{{0, 10}, {20, 30}}, {{12, 18}}, true, ""},
        {{{0, 10}, {20, 30}}, {{12, 18}}, false, "0..10 20..30"},
        {{{0, 10}, {20, 30}}, {{5, 25}}, true, "5..10 20..25"},
        {{{0, 10}, {20, 30}}, {{5, 25}}, false, "0..5 25..30"},
        {{{0, 10}}, {{1, 2}, {3, 4}, {5, 6}}, false, "0..1 2..3 4..5 6..10"},
        {{{0, 10}}, {{10, 12}}, false, "0..10"},
        {{{0, 10}}, {{-2, 0}}, true, ""},
    };
    for (const Case& c : cases) {
        // The pool is declared before the lists and outlives them, and it serves the inputs as
        // well as the result.
        CKSpanPool pool(100);
        CPtrList a, b, out;
        for (const auto& s : c.a)
            a.AddTail(makeSpan(s.first, s.second, &pool, 0));
        for (const auto& s : c.b)
            b.AddTail(makeSpan(s.first, s.second, &pool, 0));
        clipSpans(a, b, &pool, out, c.intersect);
        EXPECT_EQ(show(&out), c.out);
        // The three lists are released separately to one pool, so the result must hold spans of
        // its own; one shared with a or b would be returned twice.
        releaseSpans(a, &pool);
        releaseSpans(b, &pool);
        releaseSpans(out, &pool);
    }
}

} // namespace
