// Point classes, pattern cleaning, span cutting, curve factors, splitting
// at sharp points and the revision of span boundaries.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kernel/kernel_fixture.h"
#include "shapecore/kernel/movable_memory.h"
#include "shapecore/vectorize/point_chain.h"
#include "shapecore/vectorize/span_list.h"

namespace {

using SpanList = KernelTest;

// Reads one letter per point. Any letter other than B or C becomes T, so a mistyped letter is not
// reported but taken as T.
std::vector<int16_t> classesOf(const std::string& s)
{
    std::vector<int16_t> out;
    for (char ch : s)
        out.push_back(ch == 'B' ? GEO_CLASS_B : (ch == 'C' ? GEO_CLASS_C : GEO_CLASS_T));
    return out;
}

// The inverse of classesOf, so expected results can be written as strings. Any value other than
// the B and C classes prints as T.
std::string text(const std::vector<int16_t>& c)
{
    std::string s;
    for (int16_t k : c)
        s += k == GEO_CLASS_B ? 'B' : (k == GEO_CLASS_C ? 'C' : 'T');
    return s;
}

// A chain over the points with every field.
struct Chain {
    // Owned by this struct. The points passed in die with the constructor, so the tests work from
    // the arrays computed here.
    GeoPointChain chain;
    explicit Chain(std::vector<GeoXY> pts, int closed)
    {
        geoPointChainReset(chain, static_cast<int32_t>(pts.size()));
        // EXPECT, because an ASSERT returns from its function and cannot be used in a constructor.
        // A failed computation is therefore reported, but the test body still runs on.
        EXPECT_EQ(geoComputePointChain(GEO_CHAIN_LENGTHS | GEO_CHAIN_ANGLES | GEO_CHAIN_CODES | GEO_CHAIN_TURNS,
                                       chain, pts.data(), closed),
                  1);
    }
    // Frees the arrays even when an ASSERT leaves the test body early, and before the fixture's
    // TearDown runs.
    ~Chain() { geoPointChainFree(chain); }
};

// Uniform chain arrays for the cutting: unit lengths, straight angles, code 1.
struct FlatView {
    std::vector<double> lengths, angles;
    std::vector<int16_t> codes, turns;
    // Points into the vectors above, so it is valid only while this object lives and the vectors
    // keep their size.
    GeoChainView view;
    explicit FlatView(int32_t n) : lengths(n, 1.0), angles(n, 3.0), codes(n, 1), turns(n, GEO_TURN_LEFT)
    {
        view.n = n;
        view.lengths = lengths.data();
        view.angles = angles.data();
        view.codes = codes.data();
        view.turns = turns.data();
        view.meanLength = 1.0;
    }
};

TEST_F(SpanList, DirectionDistanceFolds)
{
    // Differences between two of eight directions, folded to the shorter way round: 5 steps one
    // way are 8 - 5 = 3 the other, and -7 gives 8 - 7 = 1. The largest distance is 4.
    const int cases[][2] = {{0, 0}, {1, 1}, {-3, 3}, {4, 4}, {5, 3}, {-7, 1}, {6, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(geoDirectionDistance(c[0]), c[1]) << c[0];
}

TEST_F(SpanList, CleaningRewritesForbiddenPatterns)
{
    // In a ring the first position looks back across the end. For TCBT the points 2, 3, 0, 1 read
    // B-T-T-C and become B-B-C-C, which in index order is CCBB.
    struct Case {
        const char* in;
        int closed;
        const char* out;
    } cases[] = {
        {"BCTCB", 0, "BCCCB"},     // C-T-C
        {"BBTBB", 0, "BBBBB"},     // B-T-B
        {"BCTBB", 0, "BCBBB"},     // C-T-B
        {"BBTTTBB", 0, "BBBCBBB"}, // T-T-T becomes B-C-B
        {"TTT", 1, "CCC"},         // ring of three
        {"TCBT", 1, "CCBB"},       // B-T-T-C at a ring's first position (3, 0 the T-T)
        {"TBCT", 1, "BBCC"},       // C-T-T-B there
        {"TCCT", 1, "CCCC"},       // C-T-T-C there
        {"BTTCCB", 0, "BTTCCB"},   // B-T-T-C after the first position is left alone
        {"BCCTTCB", 0, "BCCTTCB"},
    };
    for (const Case& c : cases) {
        std::vector<int16_t> k = classesOf(c.in);
        geoCleanClassPatterns(k.data(), static_cast<int32_t>(k.size()), c.closed);
        EXPECT_EQ(text(k), c.out) << c.in;
    }
}

TEST_F(SpanList, FourTangentPointsOnlyAtTheFirstPosition)
{
    // Open scan: position 1's window is (last, 0, 1, 2).
    // A ring whose first position sees T-T-T-T (indices 4, 5, 0, 1).
    std::vector<int16_t> k = classesOf("TTBCTT");
    geoCleanClassPatterns(k.data(), 6, 1);
    // The four T's at 4, 5, 0 and 1 all become C, while the B and C between them stay.
    EXPECT_EQ(text(k), "CCBCCC");
    // Elsewhere the three-class rule applies.
    std::vector<int16_t> m = classesOf("BBCBTTTTB");
    geoCleanClassPatterns(m.data(), 9, 0);
    // The whole string is not pinned, only that no three T's in a row are left.
    EXPECT_EQ(text(m).find("TTT"), std::string::npos) << text(m);
}

TEST_F(SpanList, StartOfTheWalk)
{
    // In these cases the walk starts at the first B that follows another class, looking back from
    // point 0 to the last point, and at 0 if there is none. TBBTBB starts at 1, CCCC at 0.
    struct Case {
        const char* classes;
        int32_t start;
    } cases[] = {{"CCBBC", 2}, {"CBTBC", 1}, {"CBTC", 1}, {"BBBB", 0}, {"CBCC", 1}, {"CCCC", 0}, {"TBBTBB", 1}};
    for (const Case& c : cases) {
        std::vector<int16_t> k = classesOf(c.classes);
        EXPECT_EQ(geoSpanStartIndex(k.data(), static_cast<int32_t>(k.size())), c.start) << c.classes;
    }
}

TEST_F(SpanList, CuttingIntoSpans)
{
    // Neighbouring spans share their boundary point: in BBBCCCBB the curve runs from the last B
    // before the C's to the first B after them, 2 to 6. In a ring a span may wrap, as C1-0 does,
    // and C0-0 is the whole ring.
    struct Case {
        const char* classes;
        int closed;
        GeoStatus status;
        const char* spans; // kind letter and bounds: L0-2 C2-5 ...
    } cases[] = {
        {"BBBCCCBB", 0, GEO_OK, "L0-2 C2-6 L6-7"},
        {"BCCB", 0, GEO_OK, "C0-3"},
        {"BBTTBB", 0, GEO_OK, "L0-2 R2-3 L3-5"},
        {"BBTCB", 0, GEO_BAD_CODE, "L0-2"},
        {"CCCC", 1, GEO_OK, "C0-0"},
        {"BBCC", 1, GEO_OK, "L0-1 C1-0"},
    };
    for (const Case& c : cases) {
        std::vector<int16_t> k = classesOf(c.classes);
        const int32_t n = static_cast<int32_t>(k.size());
        FlatView v(n);
        std::vector<GeoFitSpan> spans;
        const int32_t start = c.closed ? geoSpanStartIndex(k.data(), n) : 0;
        // For BBTCB the call fails at the T followed by C, yet the line cut before it stays in the
        // list, so the spans are compared after a failure too.
        EXPECT_EQ(geoCutSpans(k.data(), start, v.view, 1, 0.1, c.closed, spans), c.status) << c.classes;
        std::string got;
        for (const GeoFitSpan& s : spans) {
            if (!got.empty())
                got += ' ';
            got += s.kind == GEO_SPAN_LINE ? 'L' : (s.kind == GEO_SPAN_CURVE ? 'C' : 'R');
            got += std::to_string(s.first) + "-" + std::to_string(s.last);
            // A line has the fixed factor 1; curves and round corners must stay within 0.2 to 2.5.
            if (s.kind == GEO_SPAN_LINE)
                EXPECT_EQ(s.curveFactor, 1.0);
            else
                EXPECT_TRUE(s.curveFactor >= 0.2 && s.curveFactor <= 2.5);
        }
        EXPECT_EQ(got, c.spans) << c.classes;
    }
}

TEST_F(SpanList, CurveFactorByHand)
{
    // Six unit segments, codes 0 0 2 2 2 2 (one right angle between axis
    // codes counts 4): span 1..3 sums lengths 0..3 and turns 0->0, 0->2 (4),
    // 2->2, 2->2 over m = 3 points: mean 4/3, t = round(4/3) = 1.
    const double lengths[6] = {1, 1, 1, 1, 1, 1};
    const int16_t codes[6] = {0, 0, 2, 2, 2, 2};
    double f = 0, mean = 0;
    geoSpanFactor(6, lengths, codes, 1, 3, 2, 0.1, 1, f, mean);
    EXPECT_DOUBLE_EQ(mean, 4.0 / 3.0);
    EXPECT_DOUBLE_EQ(f, 0.425 + 0.6);
    // The limit is now 3.5 x 1.0, above the mean of 4/3. In the first call it was 0.35, below the
    // mean.
    geoSpanFactor(6, lengths, codes, 1, 3, 1, 1.0, 1, f, mean); // mean < 3.5 tol, class 1
    EXPECT_DOUBLE_EQ(f, 0.425 + 0.2 - 0.2);
    // Differs from the first call only in the class, 3 instead of 2, which accounts for the
    // additional 0.2.
    geoSpanFactor(6, lengths, codes, 1, 3, 3, 0.1, 1, f, mean);
    EXPECT_DOUBLE_EQ(f, 0.425 + 0.6 + 0.2);
}

// Points on a circle arc, open, of radius r.
std::vector<GeoXY> arc(int n, double r, double from, double to)
{
    std::vector<GeoXY> p;
    for (int i = 0; i < n; ++i) {
        // Both ends are included, so n points make n - 1 steps and n must be at least 2.
        const double a = from + (to - from) * i / (n - 1);
        p.push_back({r * std::cos(a), r * std::sin(a)});
    }
    return p;
}

TEST_F(SpanList, OpenChainStartsAndEndsWithABoundary)
{
    for (int round = 0; round <= 1; ++round) {
        Chain c(arc(40, 20, 0, 3), 0);
        GeoClassSettings s;
        s.roundCorner = round;
        s.tolerance = 0.15;
        std::vector<GeoFitSpan> spans;
        ASSERT_EQ(geoClassifyChain(s, c.chain, spans), GEO_OK);
        ASSERT_FALSE(spans.empty());
        EXPECT_EQ(spans.front().first, 0);
        EXPECT_EQ(spans.back().last, 39);
        // No gap and no overlap: each span begins at the point where the one before it ended.
        for (size_t k = 1; k < spans.size(); ++k)
            EXPECT_EQ(spans[k].first, spans[k - 1].last);
        // With the setting off no round corner may appear; with it on, the test leaves the kinds
        // open.
        if (round == 0) {
            for (const GeoFitSpan& sp : spans)
                EXPECT_NE(sp.kind, GEO_SPAN_ROUND_CORNER);
        }
    }
}

TEST_F(SpanList, SmoothRingIsOneCurveAndSquareHasFourCorners)
{
    // Stops one step of 2 pi / 60 short of the full turn, so the closing segment is as long as the
    // others and the first point is not repeated.
    Chain ring(arc(60, 20, 0, 2 * M_PI * 59 / 60), 1);
    GeoClassSettings s;
    s.closed = 1;
    s.tolerance = 0.15;
    std::vector<GeoFitSpan> spans;
    ASSERT_EQ(geoClassifyChain(s, ring.chain, spans), GEO_OK);
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0].kind, GEO_SPAN_CURVE);
    // A ring without any boundary is one span that starts and ends at the same point.
    EXPECT_EQ(spans[0].first, spans[0].last);

    Chain square({{0, 0}, {20, 0}, {20, 20}, {0, 20}}, 1);
    spans.clear();
    ASSERT_EQ(geoClassifyChain(s, square.chain, spans), GEO_OK);
    for (const GeoFitSpan& sp : spans)
        EXPECT_EQ(sp.kind, GEO_SPAN_LINE);
}

TEST_F(SpanList, SplittingAtSharpInnerPoints)
{
    // A zigzag: the inner point 2 has a 40 degree angle.
    struct Case {
        double armLength; // of the segments at point 2
        size_t spans;
    } cases[] = {{10.0, 2}, {0.5, 1}};
    for (const Case& c : cases) {
        // Half the corner angle. One arm lies along the negative x axis and the other leaves the
        // origin 2a = 40 degrees away from it, so the path nearly doubles back at point 2.
        const double a = 20.0 * M_PI / 180.0;
        std::vector<GeoXY> p = {{-2 * c.armLength, 0}, {-c.armLength, 0}, {0, 0}};
        p.push_back({-c.armLength * std::cos(2 * a), c.armLength * std::sin(2 * a)});
        p.push_back({-2 * c.armLength * std::cos(2 * a), 2 * c.armLength * std::sin(2 * a)});
        Chain ch(p, 0);
        // The split works on an existing list, so it gets one curve over the whole chain. With the
        // mean set to 10 the limit is 6: arms of 10 pass it and split the curve, arms of 0.5 do
        // not.
        std::vector<GeoFitSpan> spans(1);
        spans[0].kind = GEO_SPAN_CURVE;
        spans[0].first = 0;
        spans[0].last = 4;
        spans[0].meanLength = c.armLength == 10.0 ? 10.0 : 10.0; // neighbours compared with 0.6 x 10
        ASSERT_EQ(geoSplitCurvesAtSharpPoints(ch.chain, 1, 0.15, 0, spans), GEO_OK);
        EXPECT_EQ(spans.size(), c.spans) << c.armLength;
        if (c.spans == 2) {
            // The sharp point ends the first piece and starts the second.
            EXPECT_EQ(spans[0].last, 2);
            EXPECT_EQ(spans[1].first, 2);
            EXPECT_EQ(spans[1].kind, GEO_SPAN_CURVE);
        }
    }
}

TEST_F(SpanList, RevisionMergesNeighbouringLines)
{
    // All five points are collinear, so the boundary at point 2 marks no corner and the two lines
    // become one from 0 to 4.
    Chain c({{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}}, 0);
    std::vector<GeoFitSpan> spans(2);
    spans[0] = {GEO_SPAN_LINE, 0, 2, 0, 1, 0};
    spans[1] = {GEO_SPAN_LINE, 2, 4, 0, 1, 0};
    GeoClassSettings s;
    s.tolerance = 0.15;
    ASSERT_EQ(geoReviseSpanBounds(s, c.chain, spans), GEO_OK);
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0].first, 0);
    EXPECT_EQ(spans[0].last, 4);
}

TEST_F(SpanList, MissingChainArraysAndMemory)
{
    GeoPointChain empty;
    // A count without arrays must be reported as not found.
    empty.count = 5;
    std::vector<GeoFitSpan> spans;
    GeoClassSettings s;
    EXPECT_EQ(geoClassifyChain(s, empty, spans), GEO_NOT_FOUND);
    Chain c(arc(10, 20, 0, 1), 0);
    // Set only after the chain is built, since building it needs movable memory as well.
    geoMovableRefuseAfter(0);
    EXPECT_EQ(geoClassifyChain(s, c.chain, spans), GEO_NO_MEMORY);
    // The refusal outlasts the call, so it is lifted before anything else allocates.
    geoMovableRefuseAfter(-1);
    // Covers both calls above: neither failure may leave spans in the list.
    EXPECT_TRUE(spans.empty());
}

} // namespace
