// Staircase smoothing: the moves toward the chord and the runs it works on.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernel/kernel_fixture.h"
#include "shapecore/vectorize/point_chain.h"
#include "shapecore/vectorize/staircase.h"

namespace {

using Staircase = KernelTest;

// Checks how far a single point moves for each mode, two small helpers over points and codes, and
// the smoothing of a whole chain. The first two tests use hand-worked numbers. The last builds a
// zigzag, computes its chain data once from the points, then smooths the points in place, first as
// a line span and then as a curve span.
TEST_F(Staircase, MovesTowardTheChord)
{
    struct Case {
        int mode;
        GeoXY a, p, b;
        double before, after, tol;
        double expected; // distance moved
    } cases[] = {
        // notch: 0.15 x max(b, c), capped at 1.2 x min(b, c)
        {4, {-10, 0}, {0, 1}, {12, 0}, 10, 12, 1.0, 1.8},
        {4, {-1, 0}, {0, 1}, {12, 0}, 1, 12, 1.0, 1.2},
        // far from the chord: never more than 0.4 tol
        {1, {-10, 0}, {0, 10}, {10, 0}, 14, 14, 1.0, 0.4},
        {3, {-10, 0}, {0, 10}, {10, 0}, 14, 14, 0.5, 0.2},
        // close to it: a share of the distance (1/3, 0.45, 0.55)
        {1, {-10, 0}, {0, 0.3}, {10, 0}, 10, 10, 1.0, 0.3 * 0.3333333},
        {2, {-10, 0}, {0, 0.3}, {10, 0}, 10, 10, 1.0, 0.3 * 0.45},
        {3, {-10, 0}, {0, 0.3}, {10, 0}, 10, 10, 1.0, 0.3 * 0.55},
    };
    for (const Case& c : cases) {
        GeoXY out{};
        geoMoveTowardChord(c.mode, c.a, out, c.tol, c.before, c.after, c.b, c.p);
        // Only the length of the move is checked, not its direction. The first case gives 0.15 x
        // 12 = 1.8, more than the point's own distance of 1 from the chord.
        EXPECT_NEAR(std::hypot(out.x - c.p.x, out.y - c.p.y), c.expected, 1e-6) << "mode " << c.mode;
    }
}

TEST_F(Staircase, BendLengthAndAxisCodes)
{
    const GeoXY p[3] = {{-1, 0}, {0, 1}, {1, 0}};
    EXPECT_DOUBLE_EQ(geoBendLength(3, 1, p), 2.0);
    // Same end points as above with the middle one on the chord, so the result cannot be the
    // end-to-end distance alone.
    const GeoXY flat[3] = {{-1, 0}, {0, 0}, {1, 0}};
    EXPECT_EQ(geoBendLength(3, 1, flat), 0.0);
    const int16_t codes[5] = {0, 2, 4, 1, 6};
    // From index 1 the codes 2 and 4 pass; one step further takes in the odd code 1 at index 3 and
    // the answer turns to 0.
    EXPECT_EQ(geoAllAxisCodes(5, 1, codes, 2), 1);
    EXPECT_EQ(geoAllAxisCodes(5, 1, codes, 3), 0);
}

// A zigzag along the x axis: alternating turns, short segments.
struct Zigzag {
    std::vector<GeoXY> points;
    GeoPointChain chain;
    explicit Zigzag(int n)
    {
        for (int i = 0; i < n; ++i)
            points.push_back({i * 1.0, (i % 2) * 0.3});
        geoPointChainReset(chain, n);
        geoComputePointChain(GEO_CHAIN_LENGTHS | GEO_CHAIN_ANGLES | GEO_CHAIN_CODES | GEO_CHAIN_TURNS, chain,
                             points.data(), 0);
    }
    ~Zigzag() { geoPointChainFree(chain); }
};

TEST_F(Staircase, OnlyInnerPointsOfCurveRunsMove)
{
    Zigzag z(12);
    const std::vector<GeoXY> before = z.points;
    GeoFitSpan spans[1];
    spans[0].kind = GEO_SPAN_LINE;
    spans[0].first = 0;
    spans[0].last = 11;
    // Starts at 1 so that the 0 expected below must have been written by the call.
    int moved = 1;
    ASSERT_EQ(geoSmoothStaircases(0, z.chain, z.points.data(), spans, 1, moved, 0.5), GEO_OK);
    EXPECT_EQ(moved, 0);
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(z.points[i].y, before[i].y);

    spans[0].kind = GEO_SPAN_CURVE;
    ASSERT_EQ(geoSmoothStaircases(0, z.chain, z.points.data(), spans, 1, moved, 0.5), GEO_OK);
    EXPECT_EQ(moved, 1);
    EXPECT_EQ(z.points[0].y, before[0].y);
    EXPECT_EQ(z.points[11].y, before[11].y);
    int changed = 0;
    for (size_t i = 1; i + 1 < before.size(); ++i) {
        const double d = std::hypot(z.points[i].x - before[i].x, z.points[i].y - before[i].y);
        EXPECT_LE(d, 0.4 * 0.5 + 1e-12);
        changed += d > 0 ? 1 : 0;
    }
    // At least five of the ten inner points have to move.
    EXPECT_GT(changed, 4);
}

} // namespace
