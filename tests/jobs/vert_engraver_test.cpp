// The vertical engraver: squares and diamonds along edges and through
// corners, limit paths with and without border cut, the failures (shown
// once, counted), the pairing rules and a path folded onto the line.
#include <gtest/gtest.h>

#include "orvex/jobs/vert_engraver.h"
#include "orvex/settings/engrave_setting.h"
#include "platform/message_box.h"
#include "scan_shapes.h"
#include "shapecore/model/exception.h"
#include "shapecore/model/kelm_base.h"
#include "shapecore/model/transformer.h"

#include <memory>
#include <utility>
#include <vector>

namespace {

using scanshapes::area;
using scanshapes::polygon;
using scanshapes::square;
using Spans = std::vector<std::pair<double, double>>;
using Interval = CKVertEngraver::Interval;

// Reads the engraver's span list into start/end pairs that gtest can compare and print. A null
// list becomes an empty Spans, so this helper cannot tell null from empty; tests that care compare
// the returned pointer with nullptr instead.
Spans spansOf(const CPtrList* list)
{
    Spans out;
    if (list == nullptr)
        return out;
    for (POSITION pos = list->GetHeadPosition(); pos != nullptr;) {
        // GetNext returns the entry at pos and moves pos on, so it may be called only once per
        // pass. CPtrList stores untyped pointers, so the cast relies on the entries being CKSpan.
        const auto* s = static_cast<const CKSpan*>(list->GetNext(pos));
        out.emplace_back(s->start, s->end);
    }
    return out;
}

class VertEngraverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CKKelmBase::initialize();
        // Shown boxes are kept outside the fixture, so without this a box from an earlier test
        // would upset the counts checked below.
        platform::clearShownMessageBoxes();
    }
    // gtest calls this after the test body has returned, so the elements and engravers local to a
    // test are destroyed before the kernel is cleaned up.
    void TearDown() override { CKKelmBase::cleanUp(); }
};

TEST_F(VertEngraverTest, SquaresAndDiamonds)
{
    std::unique_ptr<CKElement> sq(area({square(0, 0, 10, 10)}));
    // The engraver gets a raw pointer and the unique_ptr stays the owner. Declared first, the
    // element is destroyed after the engraver.
    CKVertEngraver e(sq.get(), nullptr, nullptr, 0.001);
    EXPECT_TRUE(e.isFillInside());
    EXPECT_EQ(spansOf(e.generateScanLines(5)), (Spans{{0, 10}}));
    // The argument is an x and the spans are y ranges. Here the scan line lies on the square's
    // left edge, which still yields the full height.
    EXPECT_EQ(spansOf(e.generateScanLines(0)), (Spans{{0, 10}}));
    EXPECT_EQ(spansOf(e.generateScanLines(10)), (Spans{{0, 10}}));
    EXPECT_EQ(e.generateScanLines(10.5), nullptr);

    std::unique_ptr<CKElement> diamond(area({polygon({{5, 0}, {10, 5}, {5, 10}, {0, 5}})}));
    CKVertEngraver d(diamond.get(), nullptr, nullptr, 0.001);
    // x = 0 only touches the corner (0, 5), which gives no list rather than a span of zero length.
    EXPECT_EQ(d.generateScanLines(0), nullptr);
    EXPECT_EQ(spansOf(d.generateScanLines(5)), (Spans{{0, 10}}));
    // The edges (5, 0)-(0, 5) and (0, 5)-(5, 10) meet x = 2.5 at y = 2.5 and y = 7.5.
    EXPECT_EQ(spansOf(d.generateScanLines(2.5)), (Spans{{2.5, 7.5}}));

    // A step: the middle edge lies on x = 5 and the path passes from one
    // side to the other along it, so it is one overlap.
    std::unique_ptr<CKElement> step(area({polygon({{0, 0}, {5, 0}, {5, 4}, {10, 4}, {10, 10}, {0, 10}})}));
    CKVertEngraver s(step.get(), nullptr, nullptr, 0.001);
    // The overlap 0..4 on x = 5 opens the fill and the top edge closes it at 10, so one span comes
    // out.
    EXPECT_EQ(spansOf(s.generateScanLines(5)), (Spans{{0, 10}}));
    EXPECT_EQ(spansOf(s.generateScanLines(7)), (Spans{{4, 10}}));

    // Nested squares: the hole is outside; the transformer is baked in.
    CKTransformer shift;
    shift.move(0, 100);
    std::unique_ptr<CKElement> ring(area({square(0, 0, 10, 10), square(3, 3, 7, 7)}));
    CKVertEngraver r(ring.get(), nullptr, &shift, 0.001);
    // The line crosses at y = 0, 3, 7 and 10; moved by 100 and paired in order, these leave the
    // hole 103..107 unfilled.
    EXPECT_EQ(spansOf(r.generateScanLines(5)), (Spans{{100, 103}, {107, 110}}));
    EXPECT_EQ(platform::shownMessageBoxes().size(), 0u);
}

TEST_F(VertEngraverTest, LimitPathAndBorderCut)
{
    for (bool border : {false, true}) {
        std::unique_ptr<CKElement> a(area({square(0, 0, 10, 10)}, square(-5, -5, 15, 15)));
        CKEngraveSetting setting;
        setting.m_femaleEngraving = 0;
        setting.m_bCutBBox = border ? 1 : 0;
        CKVertEngraver e(a.get(), &setting, nullptr, 0.001);
        EXPECT_FALSE(e.isFillInside());
        // The border cut moves only the outer ends, by 0.5 each: -5 becomes -5.5 and 15 becomes
        // 15.5. The ends at the drawing, 0 and 10, stay.
        const Spans expected = border ? Spans{{-5.5, 0}, {10, 15.5}} : Spans{{-5, 0}, {10, 15}};
        EXPECT_EQ(spansOf(e.generateScanLines(5)), expected);
        // Outside the drawing the whole limit span.
        EXPECT_EQ(spansOf(e.generateScanLines(12)), border ? (Spans{{-5.5, 15.5}}) : (Spans{{-5, 15}}));
    }
    // Female engraving fills the drawing regardless of the limit.
    std::unique_ptr<CKElement> a(area({square(0, 0, 10, 10)}, square(-5, -5, 15, 15)));
    CKEngraveSetting female;
    female.m_femaleEngraving = 1;
    CKVertEngraver f(a.get(), &female, nullptr, 0.001);
    EXPECT_EQ(spansOf(f.generateScanLines(5)), (Spans{{0, 10}}));
}

TEST_F(VertEngraverTest, FailuresAreShownOnceAndCounted)
{
    // The drawing reaches above its limit path.
    std::unique_ptr<CKElement> a(area({square(0, -10, 10, 10)}, square(-5, -5, 15, 15)));
    CKEngraveSetting setting;
    CKVertEngraver e(a.get(), &setting, nullptr, 0.001);
    // At these x values the drawing starts at y = -10, below the limit's start at -5, so all three
    // lines fail.
    for (double x : {2.0, 5.0, 8.0})
        e.generateScanLines(x);
    EXPECT_EQ(e.getFailedLineCount(), 3);
    EXPECT_EQ(e.getFirstFailure(), CString(L"Graphics intersect with limit path."));
    const auto shown = platform::shownMessageBoxes();
    // Must be an ASSERT: with no box shown, the index below would read past the end.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text,
              CString(L"Exception caught in CKVertEngraver::generateScanLines: Graphics intersect with limit path."));
}

TEST_F(VertEngraverTest, PairingRules)
{
    struct Case {
        std::vector<double> points;
        std::vector<Interval> overlaps;
        Spans expected;
        const char* failure;
    } cases[] = {
        {{0, 10}, {}, {{0, 10}}, nullptr},
        {{0, 4}, {{6, 8}}, {{0, 4}}, "Wrong number of overlapping lines."},
        {{0}, {{4, 6}}, {{0, 6}}, nullptr},
        {{8}, {{4, 6}}, {{4, 8}}, nullptr},
        {{0, 5}, {{4, 6}}, {}, "Overlap line contains an intersection point."},
        {{0, 4, 7}, {}, {{0, 4}}, "Wrong number of intersection points."},
        {{}, {{0, 2}, {5, 9}}, {{0, 9}}, nullptr},
    };
    for (const Case& c : cases) {
        std::vector<Interval> out;
        CString failure;
        try {
            // A point and an overlap pair up to the overlap's far end: point 0 with 4..6 gives
            // 0..6, and point 8 gives 4..8.
            CKVertEngraver::pairCrossings(c.points, c.overlaps, out);
        } catch (const CKException& e) {
            failure = e.getMessage();
        }
        Spans got;
        for (const Interval& i : out)
            got.emplace_back(i.s, i.e);
        // Compared after a throw as well, because spans written before the failure remain: points
        // 0, 4, 7 leave 0..4 and then fail on the unpaired 7.
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(failure, CString(c.failure != nullptr ? c.failure : ""));
    }
}

TEST_F(VertEngraverTest, CombinationWithTheLimit)
{
    struct Case {
        std::vector<double> points;
        std::vector<Interval> overlaps;
        std::vector<Interval> limit;
        Spans expected;
        bool fails;
    } cases[] = {
        {{0, 10}, {}, {{-5, 15}}, {{-5, 0}, {10, 15}}, false},
        {{}, {}, {{-5, 15}, {20, 30}}, {{-5, 15}, {20, 30}}, false},
        {{0, 10}, {}, {{-5, 15}, {20, 30}}, {{-5, 0}, {10, 15}, {20, 30}}, false},
        {{0, 4, 6, 10}, {}, {{-5, 15}}, {{-5, 0}, {4, 6}, {10, 15}}, false},
        // An overlap entering: from the limit's start to the overlap's start.
        {{10}, {{0, 2}}, {{-5, 15}}, {{-5, 0}, {10, 15}}, false},
        {{-5, 10}, {}, {{-5, 15}}, {}, true},
        {{0, 20}, {}, {{-5, 15}}, {{-5, 0}}, true},
    };
    for (const Case& c : cases) {
        std::vector<Interval> out;
        bool failed = false;
        try {
            // The result is the limit minus the drawing: points 0, 4, 6, 10 within -5..15 give
            // -5..0, 4..6 and 10..15. A limit interval the drawing does not reach passes through
            // whole.
            CKVertEngraver::combineWithLimit(c.points, c.overlaps, c.limit, out);
        } catch (const CKException&) {
            failed = true;
        }
        Spans got;
        for (const Interval& i : out)
            got.emplace_back(i.s, i.e);
        // A crossing on the limit's own start, -5, fails before anything is written, while one
        // past its end, 20, fails after -5..0 is already out.
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(failed, c.fails);
    }
}

TEST_F(VertEngraverTest, PathFoldedOntoTheLineEnds)
{
    // Every point on x = 3: the side walks stop after one turn and the
    // runs add nothing.
    std::unique_ptr<CKElement> a(area({polygon({{3, 0}, {3, 5}, {3, 10}})}));
    CKVertEngraver e(a.get(), nullptr, nullptr, 0.0);
    EXPECT_EQ(e.generateScanLines(3), nullptr);
    // A null result alone could also mean a failed line; the zero count shows that this one was
    // merely empty.
    EXPECT_EQ(e.getFailedLineCount(), 0);
}

} // namespace
