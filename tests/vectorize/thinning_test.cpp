// Chord tests and thinning of runs and spans: hand-worked chords, small
// runs, and long runs whose dropped points must stay within the tolerance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "kernel/kernel_fixture.h"
#include "shapecore/kernel/movable_memory.h"
#include "shapecore/vectorize/point_chain.h"
#include "shapecore/vectorize/thinning.h"

namespace {

class Thinning : public KernelTest {
protected:
    void TearDown() override
    {
        geoMovableRefuseAfter(-1);
        KernelTest::TearDown();
    }
};

struct Thinned {
    std::vector<int32_t> kept;
    std::vector<double> chords;
};

Thinned thin(std::vector<GeoXY> pts, bool closed, double tol, int flags = 9, double divisor = 2.5)
{
    const int32_t n = static_cast<int32_t>(pts.size());
    pts.push_back({});
    Thinned t;
    t.kept.assign(n + 2, -1);
    t.chords.assign(n + 2, -1);
    int32_t c = 0;
    EXPECT_EQ(geoThinPoints(flags, pts.data(), n, closed ? 1 : 0, t.kept.data(), t.chords.data(), tol, divisor, c),
              GEO_OK);
    t.kept.resize(c);
    t.chords.resize(c);
    return t;
}

double lineDistance(const GeoXY& p, const GeoXY& a, const GeoXY& b)
{
    const double dx = b.x - a.x, dy = b.y - a.y, l = std::hypot(dx, dy);
    return l > 1e-12 ? std::fabs((p.x - a.x) * dy - (p.y - a.y) * dx) / l : std::hypot(p.x - a.x, p.y - a.y);
}

// The largest distance of a dropped point from the chord that replaced it.
double worstDrop(const std::vector<GeoXY>& pts, const std::vector<int32_t>& kept, bool closed)
{
    const int32_t n = static_cast<int32_t>(pts.size());
    double worst = 0;
    const size_t chords = closed ? kept.size() : kept.size() - 1;
    for (size_t j = 0; j < chords; ++j) {
        const int32_t a = kept[j], b = kept[(j + 1) % kept.size()];
        for (int32_t i = (a + 1) % n; i != b; i = (i + 1) % n)
            worst = std::max(worst, lineDistance(pts[i], pts[a], pts[b]));
    }
    return worst;
}

std::vector<GeoXY> arc(double r, int n, double step, bool noisy = false)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> jitter(-0.2, 0.2);
    std::vector<GeoXY> pts;
    for (int i = 0; i < n; ++i) {
        const double a = i * step / r;
        const double rr = r + (noisy ? jitter(rng) : 0.0);
        pts.push_back({rr * std::cos(a), rr * std::sin(a)});
    }
    return pts;
}

} // namespace

TEST_F(Thinning, ChordTests)
{
    int32_t split = -1;
    int nearEnd = -1;
    double chord = 0, margin = 0;
    // 35 tol or longer, inner points alternating 0.3 tol above and below:
    // every pair changes sign, so the whole tolerance is allowed.
    std::vector<GeoXY> alt;
    for (int i = 0; i <= 40; ++i)
        alt.push_back({double(i), i == 0 || i == 40 ? 0.0 : (i % 2 ? 0.3 : -0.3)});
    EXPECT_EQ(geoChordTest(0, 9, alt.data(), 40, split, chord, margin, nearEnd, 1.0, 2.5), 1);
    EXPECT_EQ(chord, 40);
    EXPECT_NEAR(margin, 0.7, 1e-12);
    // The same deviations all on one side: only D / 2.5 = 0.4 allowed.
    std::vector<GeoXY> one = alt;
    for (int i = 1; i < 40; ++i)
        one[i].y = 0.5;
    EXPECT_EQ(geoChordTest(0, 9, one.data(), 40, split, chord, margin, nearEnd, 1.0, 2.5), 0);
    EXPECT_EQ(split, 39); // within 1.2 A of passing, over more than four steps
    EXPECT_EQ(nearEnd, 1);

    // A lone spike of 0.35 tol among points on the chord is kept.
    const std::vector<GeoXY> spike5 = {{0, 0}, {10, 0}, {20, 0.35}, {30, 0}, {40, 0}};
    EXPECT_EQ(geoChordTest(0, 9, spike5.data(), 4, split, chord, margin, nearEnd, 1.0, 2.5), 0);
    EXPECT_EQ(split, 2);
    EXPECT_EQ(nearEnd, 0);
    EXPECT_NEAR(margin, 0.05, 1e-12);
    std::vector<GeoXY> spike11;
    for (int i = 0; i <= 10; ++i)
        spike11.push_back({4.0 * i, i == 5 ? 0.35 : 0.0});
    EXPECT_EQ(geoChordTest(0, 9, spike11.data(), 10, split, chord, margin, nearEnd, 1.0, 2.5), 0);
    EXPECT_EQ(split, 9);
    EXPECT_EQ(nearEnd, 1);

    // Degenerate chords: accepted only when every inner point coincides.
    const std::vector<GeoXY> loop = {{0, 0}, {1, 1}, {2, 2}, {0, 0}};
    EXPECT_EQ(geoChordTest(0, 9, loop.data(), 3, split, chord, margin, nearEnd, 1.0, 2.5), 0);
    EXPECT_EQ(split, 1);
    const std::vector<GeoXY> same = {{5, 5}, {5, 5}, {5, 5}};
    EXPECT_EQ(geoChordTest(0, 9, same.data(), 2, split, chord, margin, nearEnd, 1.0, 2.5), 1);

    // Deviation curves: a 10-unit chord allows 0.35 + 0.65 x 8 / 33 plain,
    // 0.3 + 0.7 x 8 / 57 for a converted image, 0.35 + 0.65 x 8 / 48 in spans.
    const std::vector<GeoXY> ten = {{0, 0}, {5, 0}, {10, 0}};
    EXPECT_EQ(geoChordTest(0, 9, ten.data(), 2, split, chord, margin, nearEnd, 1.0, 1.0), 1);
    EXPECT_NEAR(margin, 0.35 + 0.65 * 8 / 33, 1e-12);
    EXPECT_EQ(geoChordTest(0, 0x19, ten.data(), 2, split, chord, margin, nearEnd, 1.0, 1.0), 1);
    EXPECT_NEAR(margin, 0.3 + 0.7 * 8 / 57, 1e-12);
    EXPECT_EQ(geoSpanChordTest(0, ten.data(), 2, split, chord, margin, nearEnd, 1.0, 1.0), 1);
    EXPECT_NEAR(margin, 0.35 + 0.65 * 8 / 48, 1e-12);
}

TEST_F(Thinning, RunsKeepTheirShape)
{
    // An open run keeps its first and last points; a straight one nothing else.
    std::vector<GeoXY> line;
    for (int i = 0; i < 30; ++i)
        line.push_back({double(i), 0});
    Thinned t = thin(line, false, 1.0);
    EXPECT_EQ(t.kept, (std::vector<int32_t>{0, 29}));
    EXPECT_EQ(t.chords, (std::vector<double>{29, 29})); // the last: back to the first

    // A closed ring loses point 0 when it lies on a straight stretch and
    // then starts at the last corner.
    const std::vector<GeoXY> ring = {{0, 0}, {5, 0}, {10, 0}, {10, 10}, {-10, 10}, {-10, 0}, {-5, 0}};
    t = thin(ring, true, 0.5);
    EXPECT_EQ(t.kept, (std::vector<int32_t>{5, 2, 3, 4}));
    EXPECT_NEAR(t.chords[0], 20, 1e-12);
    EXPECT_NEAR(t.chords[3], 10, 1e-12);

    // Tiny runs.
    EXPECT_EQ(thin({{0, 0}}, false, 1.0).kept, (std::vector<int32_t>{0}));
    EXPECT_EQ(thin({{0, 0}, {3, 4}}, false, 1.0).kept, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(thin({{0, 0}, {3, 4}, {6, 0}}, true, 1.0).kept.size(), 3u);
}

TEST_F(Thinning, GentleArcsStayWithinTheTolerance)
{
    // Long gentle arcs (radius 5,000 and 20,000 tol, points one tol apart):
    // merging kept points must not carry the chords away from the points.
    for (double r : {5000.0, 20000.0}) {
        const std::vector<GeoXY> pts = arc(r, 3000, 1.0);
        const Thinned t = thin(pts, false, 1.0);
        EXPECT_LE(worstDrop(pts, t.kept, false), 1.1) << r;
        EXPECT_LT(t.kept.size(), 300u) << r; // still thinned hard
    }
}

TEST_F(Thinning, HundredThousandPointRuns)
{
    // A noisy closed ring and an open noisy arc of 100,000 points each.
    for (bool closed : {true, false}) {
        const std::vector<GeoXY> pts = closed ? arc(10000, 100000, 2 * M_PI * 10000 / 100000, true)
                                              : arc(30000, 100000, 0.5, true);
        const Thinned t = thin(pts, closed, 1.0);
        ASSERT_GT(t.kept.size(), 10u);
        for (size_t j = 2; j < t.kept.size(); ++j)
            ASSERT_LT(t.kept[j - 1], t.kept[j]) << j;
        if (!closed) {
            EXPECT_EQ(t.kept.front(), 0);
            EXPECT_EQ(t.kept.back(), 99999);
        }
        EXPECT_LE(worstDrop(pts, t.kept, closed), 1.1) << closed;
        EXPECT_LT(t.kept.size(), 20000u);
    }
}

TEST_F(Thinning, LongStraightRunsThinToTheirEnds)
{
    // Merges over far more than 64 points go through the sleeve check; a
    // straight run (exact, or zigzagging well within the tolerance) still
    // thins to its two ends.
    for (double wobble : {0.0, 0.05}) {
        std::vector<GeoXY> pts;
        for (int i = 0; i < 100000; ++i)
            pts.push_back({0.5 * i, 0.25 * i + (i % 2 ? wobble : -wobble)});
        pts.back().y = 0.25 * 99999;
        EXPECT_EQ(thin(pts, false, 1.0).kept, (std::vector<int32_t>{0, 99999})) << wobble;
    }
}

TEST_F(Thinning, ChainBlocks)
{
    const int32_t n = 50;
    HGLOBAL block = geoMovableAllocArray(n + 3, sizeof(GeoXY));
    {
        GeoLocked<GeoXY> p(block);
        for (int i = 0; i < n; ++i)
            p[i] = {double(i), i < 25 ? 0.0 : double(i - 24)};
    }
    HGLOBAL chords = nullptr;
    int32_t count = n;
    // Refused memory: -5, the block and the count as they were.
    geoMovableRefuseAfter(1);
    HGLOBAL before = block;
    EXPECT_EQ(geoThinChain(count, 9, 3, 0, block, chords, 1.0), GEO_NO_MEMORY);
    EXPECT_EQ(block, before);
    EXPECT_EQ(count, n);
    geoMovableRefuseAfter(-1);
    // A block without room for the copy behind the last point is refused.
    int32_t tooMany = n + 3;
    EXPECT_EQ(geoThinChain(tooMany, 9, 3, 0, block, chords, 1.0), GEO_BAD_ARG);

    ASSERT_EQ(geoThinChain(count, 9, 1, 0, block, chords, 1.0), GEO_OK);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(GlobalSize(block), 6 * sizeof(GeoXY));
    {
        GeoLocked<GeoXY> p(block);
        GeoLocked<double> c(chords);
        EXPECT_EQ(p[1].x, 24);
        EXPECT_EQ(p[2].x, 49);
        EXPECT_EQ(c[0], 24);
        EXPECT_NEAR(c[1], std::hypot(25, 25), 1e-12);
    }
    geoMovableFree(block);
    geoMovableFree(chords);

    // Without the chord lengths: the same kept points, open and closed, and
    // one allocation only (a second refused one would not matter).
    std::mt19937 rng(3);
    std::vector<GeoXY> ring;
    for (int i = 0; i < 200; ++i) {
        const double a = 2 * M_PI * i / 200, r = 40 + std::uniform_real_distribution<double>(-0.2, 0.2)(rng);
        ring.push_back({r * std::cos(a), r * std::sin(a)});
    }
    for (int closed : {0, 1}) {
        HGLOBAL a = geoMovableAllocArray(201, sizeof(GeoXY)), b = geoMovableAllocArray(201, sizeof(GeoXY));
        {
            GeoLocked<GeoXY> pa(a), pb(b);
            std::copy(ring.begin(), ring.end(), pa.get());
            std::copy(ring.begin(), ring.end(), pb.get());
        }
        HGLOBAL lengths = nullptr;
        int32_t ca = 200, cb = 200;
        ASSERT_EQ(geoThinChain(ca, 9, 2, closed, a, lengths, 0.5), GEO_OK);
        geoMovableRefuseAfter(1);
        ASSERT_EQ(geoThinChainPoints(cb, 9, 2, closed, b, 0.5), GEO_OK);
        geoMovableRefuseAfter(-1);
        ASSERT_EQ(ca, cb) << closed;
        EXPECT_LT(ca, 150) << closed;
        EXPECT_EQ(GlobalSize(a), GlobalSize(b));
        {
            GeoLocked<GeoXY> pa(a), pb(b);
            for (int32_t i = 0; i < ca; ++i) {
                EXPECT_EQ(pa[i].x, pb[i].x) << closed << " " << i;
                EXPECT_EQ(pa[i].y, pb[i].y) << closed << " " << i;
            }
        }
        geoMovableFree(a);
        geoMovableFree(b);
        geoMovableFree(lengths);
    }
}

TEST_F(Thinning, SpanTurnDivisor)
{
    const int16_t turns[] = {1, 1, 2, 1, 2, 3, 3, 3, 1, 1};
    const struct {
        int32_t first, last;
        double want;
    } cases[] = {
        {0, 2, 2.2},                    // three points
        {0, 4, 1.8 + 1.7 * (2.0 / 2)},  // points 1..3: turns 1, 2, 1: two changes over m - 3 = 2
        {2, 8, 1.5 + 2.0 * (2.0 / 4)},  // points 3..7: 1, 2, 3, 3, 3
        {8, 1, 1.8},                    // wraps: 8, 9, 0, 1; turns 1, 1 inside
    };
    for (const auto& c : cases)
        EXPECT_NEAR(geoSpanTurnDivisor(turns, c.first, c.last, 10, false), c.want, 1e-12) << c.first;
    // The whole ring: m = n + 1, five changes among the pairs of points 1..9.
    EXPECT_NEAR(geoSpanTurnDivisor(turns, 0, 0, 10, true), 1.3 + 2.4 * (5.0 / 8), 1e-12);
}

TEST_F(Thinning, Spans)
{
    // Open L shape: a line span along x, a curve span up y that thins to one
    // step and so becomes a line; the corner survives.
    std::vector<GeoXY> pts;
    for (int i = 0; i <= 20; ++i)
        pts.push_back(i <= 10 ? GeoXY{double(i), 0} : GeoXY{10, double(i - 10)});
    pts.push_back({});
    std::vector<int16_t> turns(21, GEO_TURN_STRAIGHT);
    turns[10] = GEO_TURN_LEFT;
    GeoFitSpan open[2] = {{GEO_SPAN_LINE, 0, 10}, {GEO_SPAN_CURVE, 10, 20}};
    int32_t n = 21;
    ASSERT_EQ(geoThinSpans(3, turns.data(), 2, open, 0, pts.data(), n, 0.8), GEO_OK);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(pts[1].x, 10);
    EXPECT_EQ(pts[1].y, 0);
    EXPECT_EQ(open[0].first, 0);
    EXPECT_EQ(open[0].last, 1);
    EXPECT_EQ(open[1].first, 1);
    EXPECT_EQ(open[1].last, 2);
    EXPECT_EQ(open[1].kind, GEO_SPAN_LINE);

    // Closed square of 40 points starting mid-side, four line spans from
    // corner to corner (the last wrapping to the first); a span of two
    // points is kept as it is.
    pts.clear();
    for (int i = 0; i < 40; ++i) {
        const int side = i / 10, k = i % 10;
        const GeoXY p[4] = {{double(k), 0}, {10, double(k)}, {10.0 - k, 10}, {0, 10.0 - k}};
        pts.push_back(p[side]);
    }
    pts.push_back({});
    turns.assign(40, GEO_TURN_STRAIGHT);
    GeoFitSpan ring[5] = {{GEO_SPAN_LINE, 10, 11},
                          {GEO_SPAN_LINE, 11, 20},
                          {GEO_SPAN_CURVE, 20, 30},
                          {GEO_SPAN_LINE, 30, 0},
                          {GEO_SPAN_LINE, 0, 10}};
    n = 40;
    ASSERT_EQ(geoThinSpans(3, turns.data(), 5, ring, 1, pts.data(), n, 0.8), GEO_OK);
    ASSERT_EQ(n, 5);
    const GeoXY want[5] = {{10, 0}, {10, 1}, {10, 10}, {0, 10}, {0, 0}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(pts[i].x, want[i].x) << i;
        EXPECT_EQ(pts[i].y, want[i].y) << i;
    }
    const int32_t bounds[5][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 0}};
    for (int j = 0; j < 5; ++j) {
        EXPECT_EQ(ring[j].first, bounds[j][0]) << j;
        EXPECT_EQ(ring[j].last, bounds[j][1]) << j;
    }
    EXPECT_EQ(ring[2].kind, GEO_SPAN_LINE);

    // One span over a whole closed ring: first = last = 0.
    std::vector<GeoXY> circle = arc(100, 200, 2 * M_PI * 100 / 200);
    circle.push_back({});
    turns.assign(200, GEO_TURN_LEFT);
    GeoFitSpan whole[1] = {{GEO_SPAN_CURVE, 0, 0}};
    n = 200;
    ASSERT_EQ(geoThinSpans(3, turns.data(), 1, whole, 1, circle.data(), n, 0.8), GEO_OK);
    EXPECT_LT(n, 200);
    EXPECT_GT(n, 10);
    EXPECT_EQ(whole[0].first, 0);
    EXPECT_EQ(whole[0].last, 0);

    // Spans that do not meet are refused.
    GeoFitSpan broken[2] = {{GEO_SPAN_LINE, 0, 5}, {GEO_SPAN_LINE, 6, 20}};
    n = 21;
    EXPECT_EQ(geoThinSpans(3, turns.data(), 2, broken, 0, circle.data(), n, 0.8), GEO_BAD_ARG);
}
