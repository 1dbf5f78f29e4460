// Cut-contour arithmetic against figures worked out by hand: curve
// flattening, dash pieces, turning angles, backlash shifts and the speed
// values an axis reaches within a pulse count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "orvex/jobs/cut_path.h"
#include "orvex/jobs/dash_limit.h"
#include "shapecore/model/arc_to.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/exception.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/lists.h"

namespace {

void expectPoint(const CKPoint& got, double x, double y, const char* what)
{
    EXPECT_NEAR(got.x, x, 1e-9) << what;
    EXPECT_NEAR(got.y, y, 1e-9) << what;
}

TEST(CutPathFlatten, HalvesUntilTheMiddleAndBothControlsLieNearTheChord)
{
    // Curve (0,0) (0,4) (4,4) (4,0): its middle is (2,3), 3 from the
    // chord's middle (2,0): squared 9, but its control (0,4) lies 4 from
    // the chord (squared 16), so even a tolerance of 9 halves it twice.
    // The left half (0,0) (0,2) (1,3) (2,3) has its middle at
    // (0.625,2.25), squared 0.703125 from (1,1.5); its controls lie
    // squared 16/13 and 9/13 from its chord (0,0)-(2,3).
    const CKPoint s(0, 0), c1(0, 4), c2(4, 4), e(4, 0);
    std::vector<CKPoint> ends;
    flattenBezier(s, c1, c2, e, 9.0, ends);
    ASSERT_EQ(ends.size(), 4u);
    expectPoint(ends[0], 0.625, 2.25, "two halvings");
    expectPoint(ends[1], 2, 3, "two halvings");
    expectPoint(ends[2], 3.375, 2.25, "two halvings");
    expectPoint(ends[3], 4, 0, "two halvings");

    // 16/13 is above 1: the halves are halved again; the quarters are flat
    // within 1 (their largest distance, squared 0.0716).
    ends.clear();
    flattenBezier(s, c1, c2, e, 1.0, ends);
    ASSERT_EQ(ends.size(), 8u);
    expectPoint(ends[1], 0.625, 2.25, "three halvings");
    expectPoint(ends[3], 2, 3, "three halvings");
    expectPoint(ends[7], 4, 0, "three halvings");
}

TEST(CutPathFlatten, SCurveWithItsMiddleOnTheChordIsNotOneLine)
{
    // (0,0) (1,1) (2,-1) (3,0): the middle is (1.5,0), on the chord, but
    // the curve swings 0.2887 to either side of it (at t = 0.2113 and
    // 0.7887).
    std::vector<CKPoint> ends;
    flattenBezier(CKPoint(0, 0), CKPoint(1, 1), CKPoint(2, -1), CKPoint(3, 0), 0.01, ends);
    ASSERT_GT(ends.size(), 2u);
    double high = 0, low = 0;
    CKPoint from(0, 0);
    for (const CKPoint& p : ends) {
        high = std::max(high, p.y);
        low = std::min(low, p.y);
        // Every line stays within the tolerance of the curve: its middle
        // is near the curve point between its ends (the curve is y = 3t(1-t)(1-2t), x = 3t).
        const double t = (from.x + p.x) / 6.0;
        const double y = 3 * t * (1 - t) * (1 - 2 * t);
        EXPECT_LE(std::fabs((from.y + p.y) / 2 - y), 0.1) << p.x;
        from = p;
    }
    EXPECT_GT(high, 0.25);
    EXPECT_LT(low, -0.25);
    expectPoint(ends.back(), 3, 0, "end");
}

TEST(CutPathFlatten, StraightCurveIsTwoLinesAndZeroToleranceStops)
{
    std::vector<CKPoint> ends{CKPoint(-1, -1)}; // appended to, not replaced
    flattenBezier(CKPoint(0, 0), CKPoint(1, 0), CKPoint(2, 0), CKPoint(3, 0), 0.0, ends);
    ASSERT_EQ(ends.size(), 3u);
    expectPoint(ends[1], 1.5, 0, "straight");
    expectPoint(ends[2], 3, 0, "straight");

    // A real curve is never within 0 of its chord: the halving stops at
    // its deepest level instead of running on.
    ends.clear();
    flattenBezier(CKPoint(0, 0), CKPoint(0, 4), CKPoint(4, 4), CKPoint(4, 0), 0.0, ends);
    EXPECT_EQ(ends.size(), size_t(1) << kMaxFlattenDepth);
    expectPoint(ends.back(), 4, 0, "deepest");
}

TEST(CutPathDashes, PiecesAlternateAndCarryOverBetweenLines)
{
    struct Piece {
        double x, y;
        bool on;
    };
    struct Case {
        const char* name;
        double dash, gap;
        CKDashState state;
        CKPoint from, to;
        std::vector<Piece> pieces;
        bool onAfter;
        double doneAfter;
    };
    const Case cases[] = {
        {"3.5 mm at 1/1", 1, 1, {}, {0, 0}, {3.5, 0}, {{1, 0, true}, {2, 0, false}, {3, 0, true}, {3.5, 0, false}},
         false, 0.5},
        {"continues the off piece", 1, 1, {false, 0.5}, {3.5, 0}, {5.5, 0},
         {{4, 0, false}, {5, 0, true}, {5.5, 0, false}}, false, 0.5},
        {"diagonal 3-4-5 at 2/1, ends on a dash's end", 2, 1, {}, {0, 0}, {3, 4},
         {{1.2, 1.6, true}, {1.8, 2.4, false}, {3, 4, true}}, false, 0.0},
        {"shorter than the dash", 2, 1, {}, {0, 0}, {0, 1.5}, {{0, 1.5, true}}, true, 1.5},
        {"no gap: on pieces only", 2, 0, {}, {0, 0}, {5, 0}, {{2, 0, true}, {4, 0, true}, {5, 0, true}}, true, 1.0},
        {"no pattern: one solid piece", 0, 0, {false, 0.3}, {0, 0}, {5, 0}, {{5, 0, true}}, false, 0.3},
        {"zero length: nothing", 1, 1, {}, {2, 2}, {2, 2}, {}, true, 0.0},
    };
    for (const Case& c : cases) {
        CKDashState state = c.state;
        std::vector<CKDashPiece> out;
        splitDashes(state, c.dash, c.gap, c.from, c.to, out);
        ASSERT_EQ(out.size(), c.pieces.size()) << c.name;
        for (size_t i = 0; i < out.size(); ++i) {
            expectPoint(out[i].end, c.pieces[i].x, c.pieces[i].y, c.name);
            EXPECT_EQ(out[i].laserOn, c.pieces[i].on) << c.name << " piece " << i;
        }
        EXPECT_EQ(state.laserOn, c.onAfter) << c.name;
        EXPECT_NEAR(state.done, c.doneAfter, 1e-9) << c.name;
    }
    CKDashState state{false, 0.7};
    state.reset();
    EXPECT_TRUE(state.laserOn);
    EXPECT_EQ(state.done, 0.0);
}

// A pattern far finer than the path: refused before its pieces are made.
TEST(CutPathDashes, PiecesOfOnePathAreBounded)
{
    struct Case {
        double length, dash, gap;
        size_t already;
        bool refused;
    };
    const Case cases[] = {
        {10, 0.000001, 0.000001, 0, true},  // 10 million pieces
        {10, 0.001, 0.001, 0, false},       // the dialog's floor: 10000
        {10, 0.000001, 0, 0, true},         // the dash alone is that fine
        {10, 0, 0, 0, false},               // no pattern: one piece
        {500, 0.001, 0.002, 0, false},      // 500002 at most
        {500, 0.001, 0.002, 600000, true},  // the path has pieces already
        {10, 1e-300, 1, 0, true},
    };
    for (const Case& c : cases) {
        bool refused = false;
        try {
            checkDashPieces(c.length, c.dash, c.gap, c.already);
        } catch (const CKException& e) {
            refused = true;
            EXPECT_NE(e.getMessage().ToUtf8().find("lengthen the dashes"), std::string::npos);
        }
        EXPECT_EQ(refused, c.refused) << c.length << " " << c.dash << " " << c.gap << " " << c.already;
    }
}

TEST(CutPathCorners, TurnAngles)
{
    const struct {
        CKVector in, out;
        double degrees;
    } cases[] = {
        {{1, 0}, {1, 0}, 0},    {{1, 0}, {0, 1}, 90},  {{1, 0}, {-1, 0}, 180},
        {{1, 0}, {1, 1}, 45},   {{0, 0}, {1, 0}, 0},   {{0.6, 0.8}, {0.6, 0.8}, 0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(turnAngleDegrees(c.in, c.out), c.degrees, 1e-9) << c.in.x << "," << c.in.y;
}

std::vector<double> xs(const std::vector<CKPoint>& points)
{
    std::vector<double> out;
    for (const CKPoint& p : points)
        out.push_back(p.x);
    return out;
}

TEST(CutPathBacklash, FullRampsShiftTheReversedAxisByTheDistance)
{
    // Distance 0.1 over a ramp of 1 mm. Out to 10 (no reversal yet), back
    // to 5: the ramp from 10 is run whole, -0.1; back out to 10: reached
    // -0.1 plus a new full ramp of +0.1.
    CKBacklashAxis state;
    std::vector<CKPoint> ends{{10, 0}, {5, 0}, {4.75, 0}, {0, 0}, {10, 0}};
    compensateBacklashAxis(state, 0.1, 1.0, false, CKPoint(0, 0), ends);
    const std::vector<double> want{10, 4.9, 4.65, -0.1, 10};
    const std::vector<double> got = xs(ends);
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_NEAR(got[i], want[i], 1e-12) << i;
    EXPECT_EQ(state.sign, 1);
    EXPECT_NEAR(state.reached, -0.1, 1e-12);
    EXPECT_NEAR(state.rampLength, 1.0, 1e-12);
    EXPECT_NEAR(state.reversal, 0.0, 1e-12);
    for (const CKPoint& p : ends)
        EXPECT_EQ(p.y, 0.0);
}

TEST(CutPathBacklash, PartialRampIsUndoneOverTheLengthItRan)
{
    // Reversal at 10 run for 0.25 of the 1 mm ramp: -0.1 sqrt(0.25) = -0.05.
    // Reversing again at 9.75: reached -0.05, ramp 0.05^2/0.1^2 = 0.25 mm;
    // 0.1 further on: +0.1 sqrt(0.1); 0.75 further on the ramp is done.
    CKBacklashAxis state;
    std::vector<CKPoint> ends{{0, 10}, {0, 9.75}, {0, 9.85}, {0, 10.5}};
    compensateBacklashAxis(state, 0.1, 1.0, true, CKPoint(0, 0), ends);
    EXPECT_NEAR(ends[0].y, 10, 1e-12);
    EXPECT_NEAR(ends[1].y, 9.70, 1e-12);
    EXPECT_NEAR(ends[2].y, 9.85 - 0.05 + 0.1 * std::sqrt(0.1), 1e-12);
    EXPECT_NEAR(ends[3].y, 10.5, 1e-12);
    EXPECT_NEAR(state.rampLength, 0.25, 1e-12);
    for (const CKPoint& p : ends)
        EXPECT_EQ(p.x, 0.0);
}

TEST(CutPathBacklash, DeadBandZeroDistanceAndCarryOver)
{
    // Moves of 0.01 or less do not count as a direction; a distance of 0
    // leaves every point where it was.
    CKBacklashAxis state;
    std::vector<CKPoint> ends{{1, 0}, {0.995, 0}, {1.5, 0}};
    compensateBacklashAxis(state, 0.2, 1.0, false, CKPoint(0, 0), ends);
    EXPECT_EQ(xs(ends), (std::vector<double>{1, 0.995, 1.5}));
    EXPECT_FALSE(state.running);

    CKBacklashAxis none;
    std::vector<CKPoint> back{{5, 0}, {1, 0}, {4, 0}};
    compensateBacklashAxis(none, 0.0, 1.0, false, CKPoint(0, 0), back);
    EXPECT_EQ(xs(back), (std::vector<double>{5, 1, 4}));

    // The next contour goes on from the state: first move backward from
    // 1.5 reverses with a full ramp.
    std::vector<CKPoint> next{{0, 3}, {-1, 3}};
    compensateBacklashAxis(state, 0.2, 1.0, false, CKPoint(1.5, 3), next);
    EXPECT_NEAR(next[0].x, 0 - 0.2, 1e-12);
    EXPECT_NEAR(next[1].x, -1 - 0.2, 1e-12);
    EXPECT_TRUE(state.running);
    EXPECT_NEAR(state.reversal, 1.5, 1e-12);
}

TEST(CutPathBacklash, RampAndOffsetFormulas)
{
    EXPECT_NEAR(backlashRamp(0.1, 2.0, 0.05), 0.5, 1e-12);
    EXPECT_EQ(backlashRamp(0.1, 0.0, 0.05), 0.0);
    EXPECT_EQ(backlashRamp(0.0, 2.0, 0.05), 0.0);
    EXPECT_NEAR(backlashOffset(-0.5, 2.0, 2.0, 0.1), -0.05, 1e-12);
    EXPECT_NEAR(backlashOffset(3.0, 2.0, 2.0, 0.1), 0.1, 1e-12);
    EXPECT_EQ(backlashOffset(1.0, 0.0, 2.0, 0.1), 0.0);
}

// The ramp walked one step at a time, as the controller runs it.
uint32_t walkedValue(int pulses, uint32_t v, uint32_t acc, bool endForm)
{
    const uint64_t p = static_cast<uint64_t>(pulses);
    const uint64_t first = endForm ? (uint64_t(v) + acc) >> 16 : v >> 16;
    if (p < first)
        return static_cast<uint32_t>(uint64_t(v) + (acc > 65535 ? 65536u : acc));
    uint64_t g = v, s = 0;
    while (s + (g >> 16) <= p) {
        s += g >> 16;
        g += acc;
    }
    return static_cast<uint32_t>(g + static_cast<uint64_t>(std::trunc(double(p - s) / double(g >> 16) * acc)));
}

TEST(CutPathPulses, ReachableValuesWorkedByHand)
{
    const struct {
        int pulses;
        uint32_t v, acc;
        bool endForm;
        uint32_t reached;
    } cases[] = {
        // 65536 for 1 pulse, 131072 for 2, then 196608 would make 6 > 4:
        // 196608 + trunc(1 / 3 * 65536).
        {4, 65536, 65536, false, 218453},
        // Fewer pulses than the first step lasts: one step, at most 65536.
        {2, 196608, 1000, false, 197608},
        {2, 196608, 70000, false, 262144},
        // The end form takes the first step's pulses from v + acc.
        {1, 65536, 65536, true, 131072},
        // Steps of 0 pulses pass freely: 0, 32768 (0 each), 65536 (1).
        {1, 0, 32768, false, 98304},
        {2, 0, 32768, false, 131072},
        {3, 0, 32768, false, 147456},
        // Negative pulse counts count as 0.
        {-5, 131072, 10, false, 131082},
        // No acceleration: the speed stays.
        {100, 70000, 0, false, 70000},
        // At the top of the 32-bit values the ramp stops there.
        {1 << 30, 0xFFFF0000u, 0x10000u, false, 0xFFFFFFFFu},
    };
    for (const auto& c : cases)
        EXPECT_EQ(reachableSpeedValue(c.pulses, c.v, c.acc, c.endForm), c.reached)
            << c.pulses << " " << c.v << " " << c.acc << " " << c.endForm;
}

TEST(CutPathPulses, BandWalkMatchesTheStepWalk)
{
    for (uint32_t v : {0u, 1000u, 65535u, 65536u, 300000u, 2000000u})
        for (uint32_t acc : {1u, 77u, 4096u, 65536u, 250000u})
            for (int pulses : {0, 1, 7, 100, 5000, 200000})
                for (bool endForm : {false, true})
                    ASSERT_EQ(reachableSpeedValue(pulses, v, acc, endForm), walkedValue(pulses, v, acc, endForm))
                        << v << " " << acc << " " << pulses << " " << endForm;
}

TEST(CutPathPulses, LimitsAreLoweredOnlyBelowThemselves)
{
    uint32_t limit = 1000000;
    EXPECT_TRUE(limitStartByPulses(4, 65536, limit, 65536));
    EXPECT_EQ(limit, 218453u);
    EXPECT_FALSE(limitStartByPulses(4, 65536, limit, 65536)); // equal: unchanged
    EXPECT_EQ(limit, 218453u);
    limit = 200000;
    EXPECT_FALSE(limitStartByPulses(4, 65536, limit, 65536));
    EXPECT_EQ(limit, 200000u);
    limit = 50000; // already at or below v
    EXPECT_FALSE(limitEndByPulses(0, 65536, limit, 65536));
    EXPECT_EQ(limit, 50000u);
    limit = 1000000;
    EXPECT_TRUE(limitEndByPulses(1, 65536, limit, 65536));
    EXPECT_EQ(limit, 131072u);
    limit = 0xFFFFFFFFu;
    EXPECT_FALSE(limitStartByPulses(1 << 30, 0xFFFF0000u, limit, 0x10000u));
}

std::vector<CKPoint> endsOf(CKObList& list)
{
    std::vector<CKPoint> out;
    for (POSITION pos = list.GetHeadPosition(); pos != nullptr;)
        out.push_back(static_cast<CKSegment*>(list.GetNext(pos))->getEndPt());
    return out;
}

double polylineLength(CKPoint from, const std::vector<CKPoint>& ends)
{
    double total = 0.0;
    for (const CKPoint& p : ends) {
        total += from.distance(p);
        from = p;
    }
    return total;
}

TEST(CutPathTail, WholeLinesMoveAndTheNextIsCut)
{
    // Square sides of 10 from (0,0): the last 15 mm are the top side and
    // the upper half of the right side.
    struct Case {
        double length;
        std::vector<CKPoint> kept, tail;
    };
    const Case cases[] = {
        {15, {{10, 0}, {10, 5}}, {{10, 10}, {0, 10}}},
        {10, {{10, 0}, {10, 10}}, {{0, 10}}},
        {100, {}, {{10, 0}, {10, 10}, {0, 10}}},
        {0, {{10, 0}, {10, 10}, {0, 10}}, {}},
    };
    for (const Case& c : cases) {
        CKObList segments, tail;
        segments.AddTail(new CKLineTo(10, 0));
        segments.AddTail(new CKLineTo(10, 10));
        segments.AddTail(new CKLineTo(0, 10));
        tail.AddTail(new CKLineTo(-5, -5)); // what was there stays behind
        splitPathTail(CKPoint(0, 0), segments, tail, c.length, 0.002);
        const std::vector<CKPoint> kept = endsOf(segments), moved = endsOf(tail);
        ASSERT_EQ(kept.size(), c.kept.size()) << c.length;
        for (size_t i = 0; i < kept.size(); ++i)
            expectPoint(kept[i], c.kept[i].x, c.kept[i].y, "kept");
        ASSERT_EQ(moved.size(), c.tail.size() + 1) << c.length;
        for (size_t i = 0; i < c.tail.size(); ++i)
            expectPoint(moved[i], c.tail[i].x, c.tail[i].y, "tail");
        expectPoint(moved.back(), -5, -5, "earlier tail");
    }
}

TEST(CutPathTail, CurveThatDoesNotFitIsCutAsLines)
{
    // Flattened at 9 the curve is (0.625,2.25) (2,3) (3.375,2.25) (4,0);
    // 3 mm take the last line whole and cut the one before.
    CKObList segments, tail;
    segments.AddTail(new CKCurveTo(CKPoint(0, 4), CKPoint(4, 4), CKPoint(4, 0)));
    splitPathTail(CKPoint(0, 0), segments, tail, 3.0, 9.0);
    const std::vector<CKPoint> kept = endsOf(segments), moved = endsOf(tail);
    ASSERT_EQ(kept.size(), 3u);
    ASSERT_EQ(moved.size(), 2u);
    expectPoint(kept[0], 0.625, 2.25, "kept");
    expectPoint(kept[1], 2, 3, "kept");
    expectPoint(moved[0], 3.375, 2.25, "tail");
    expectPoint(moved[1], 4, 0, "tail");
    // The cut lies on the line (2,3) -> (3.375,2.25), 3 mm from the end.
    const CKPoint cut = kept[2];
    EXPECT_NEAR((cut.x - 2) * -0.75 - (cut.y - 3) * 1.375, 0.0, 1e-9);
    EXPECT_NEAR(polylineLength(cut, moved), 3.0, 1e-9);

    // A curve that fits moves whole.
    CKObList whole, wholeTail;
    whole.AddTail(new CKCurveTo(CKPoint(0, 1), CKPoint(1, 1), CKPoint(1, 0)));
    splitPathTail(CKPoint(0, 0), whole, wholeTail, 50.0, 0.002);
    EXPECT_TRUE(whole.IsEmpty());
    ASSERT_EQ(wholeTail.GetCount(), 1);
    EXPECT_TRUE(static_cast<CKSegment*>(wholeTail.GetHead())->isCurveTo());
}

TEST(CutPathTail, LastSegmentDirections)
{
    CKObList segments;
    EXPECT_EQ(lastSegmentDirection(CKPoint(0, 0), segments).x, 0.0);
    segments.AddTail(new CKLineTo(3, 4));
    CKVector d = lastSegmentDirection(CKPoint(0, 0), segments);
    EXPECT_NEAR(d.x, 0.6, 1e-12);
    EXPECT_NEAR(d.y, 0.8, 1e-12);
    segments.AddTail(new CKLineTo(3, 0));
    d = lastSegmentDirection(CKPoint(0, 0), segments);
    EXPECT_NEAR(d.x, 0.0, 1e-12);
    EXPECT_NEAR(d.y, -1.0, 1e-12);
    segments.AddTail(new CKLineTo(3, 0)); // length 0
    d = lastSegmentDirection(CKPoint(0, 0), segments);
    EXPECT_EQ(d.x, 0.0);
    EXPECT_EQ(d.y, 0.0);
    // A curve ends along its last control leg, here straight down.
    segments.AddTail(new CKCurveTo(CKPoint(3, 4), CKPoint(7, 4), CKPoint(7, 0)));
    d = lastSegmentDirection(CKPoint(0, 0), segments);
    EXPECT_NEAR(d.x, 0.0, 0.02);
    EXPECT_NEAR(d.y, -1.0, 0.02);
    segments.AddTail(new CKArcTo(0, 0, 5, 0, 90, true));
    d = lastSegmentDirection(CKPoint(0, 0), segments);
    EXPECT_EQ(d.x, 0.0);
    EXPECT_EQ(d.y, 0.0);
}

TEST(CutPathCollinear, ChainPointsMustLieInsideAndNearTheLine)
{
    const CKPoint a(0, 0), e(10, 0);
    const std::vector<CKPoint> chain{{3, 0.001}};
    const struct {
        CKPoint p;
        bool fits;
    } cases[] = {
        {{5, 0.002}, true},   // 100 * 0.002^2 = 0.0004 < 0.002
        {{5, -0.004}, true},  // 0.0016
        {{5, 0.005}, false},  // 0.0025
        {{0, 0}, false},      // at the start: not strictly inside
        {{10.5, 0}, false},   // beyond the end
    };
    for (const auto& c : cases)
        EXPECT_EQ(fitsCollinearChain(a, e, chain, c.p, 0.002), c.fits) << c.p.x << "," << c.p.y;
    EXPECT_FALSE(fitsCollinearChain(a, e, {{3, 0.01}}, CKPoint(5, 0), 0.002)); // a chain point too far
    EXPECT_FALSE(fitsCollinearChain(a, a, {}, CKPoint(0, 0), 0.002));
}

} // namespace
