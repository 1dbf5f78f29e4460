// Speed planning of contours in controller units: passes worked through by
// hand, a kinematic check of planned random contours, run splitting, single
// peaks and the choice of moves.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "orvex/armctl/speed_plan.h"
#include "orvex/jobs/cut_path.h"

namespace {

// One mm/s is one speed value step of 65536 along every segment here, so
// that a value's step count (value >> 16) is the speed in mm/s.
constexpr double kScale = 65536.0;
const CKSpeedUnits kUnits{1.0};

// A straight contour along X with the given segment pulses; arrival and
// departure at `speeds` (pairs), the first and last marked.
std::vector<CKPlanPoint> contour(const std::vector<int>& pulses, const std::vector<std::pair<double, double>>& speeds,
                                 uint32_t acc)
{
    std::vector<CKPlanPoint> pts(speeds.size());
    for (size_t k = 0; k < pts.size(); ++k) {
        CKPlanPoint& p = pts[k];
        p.startScale = p.endScale = kScale;
        p.startAcc = p.startDec = p.endAcc = p.endDec = acc;
        p.startMajor = pulses[k];
        p.startLength = pulses[k];
        p.startDirection = CKVector(1, 0);
        if (k + 1 < pts.size()) {
            p.endMajor = pulses[k + 1];
            p.endLength = pulses[k + 1];
            p.endDirection = CKVector(1, 0);
        } else {
            p.endScale = 0.0;
        }
        setPlanStartSpeed(p, speeds[k].first, kUnits);
        setPlanEndSpeed(p, speeds[k].second, kUnits);
    }
    pts.front().first = true;
    pts.back().last = true;
    return pts;
}

TEST(SpeedPlanPasses, ThreePointContourWorkedByHand)
{
    // Low speed 1, cut speed 10, acceleration one step of 65536 per step.
    // Forward over 4 pulses from 65536: 65536 (1 pulse), 131072 (2), then
    // 196608 would make 6: 196608 + 1/3 * 65536 = 218453. Backward over 3
    // pulses from 65536 (end form: first step from 131072 = 2 pulses):
    // 1 + 2 = 3 pulses, so 196608. The middle point is evened out to it.
    std::vector<CKPlanPoint> pts = contour({0, 4, 3}, {{1, 1}, {10, 10}, {1, 1}}, 65536);
    runPasses(pts, kUnits);
    EXPECT_EQ(pts[0].endValue, 65536u);
    EXPECT_EQ(pts[1].startValue, 196608u);
    EXPECT_EQ(pts[1].endValue, 196608u);
    EXPECT_NEAR(pts[1].startSpeed, 3.0, 1e-9);
    EXPECT_NEAR(pts[1].endSpeed, 3.0, 1e-9);
    EXPECT_EQ(pts[2].startValue, 65536u);
    for (const CKPlanPoint& p : pts) {
        EXPECT_TRUE(p.forwardDone);
        EXPECT_TRUE(p.backwardDone);
    }
}

TEST(SpeedPlanPasses, EveryChangeOfSpeedFitsTheRamps)
{
    // Random contours with random corner limits: afterwards every arrival
    // is reachable from the departure before it, every departure can come
    // down to the arrival after it, and inner points do not jump.
    std::mt19937 random(35);
    for (int round = 0; round < 200; ++round) {
        const size_t n = 2 + random() % 30;
        std::vector<int> pulses(n);
        std::vector<std::pair<double, double>> speeds(n);
        for (size_t k = 0; k < n; ++k) {
            pulses[k] = k == 0 ? 0 : 1 + static_cast<int>(random() % 400);
            const double v = 1.0 + random() % 200;
            speeds[k] = {v, v};
        }
        speeds.front() = speeds.back() = {1.0, 1.0};
        const uint32_t acc = 1000 + random() % 200000;
        std::vector<CKPlanPoint> pts = contour(pulses, speeds, acc);
        runPasses(pts, kUnits);
        for (size_t k = 0; k + 1 < n; ++k) {
            const CKPlanPoint& p = pts[k];
            const CKPlanPoint& q = pts[k + 1];
            if (p.endValue < q.startValue) {
                ASSERT_GE(reachableSpeedValue(p.endMajor, p.endValue, p.endAcc, false), q.startValue)
                    << round << " at " << k;
            }
            if (q.startValue < p.endValue) {
                ASSERT_GE(reachableSpeedValue(q.startMajor, q.startValue, q.startDec, true), p.endValue)
                    << round << " at " << k;
            }
            if (k > 0) {
                ASSERT_NEAR(p.startSpeed, p.endSpeed, 1e-4) << round << " at " << k;
            }
            ASSERT_LE(p.endSpeed, speeds[k].second + 1e-9);
        }
    }
}

std::vector<CKPlanPoint> withSpeeds(const std::vector<std::pair<double, double>>& speeds)
{
    std::vector<int> pulses(speeds.size(), 1);
    pulses[0] = 0;
    return contour(pulses, speeds, 65536);
}

TEST(SpeedPlanRuns, PropagateMakesASinglePeak)
{
    std::vector<CKPlanPoint> pts = withSpeeds({{5, 5}, {4, 4}, {6, 6}, {7, 7}, {3, 3}});
    propagateLimits(pts, {0, 1, 2, 3, 4}, 2, kUnits);
    const double want[] = {4, 4, 6, 6, 3};
    for (size_t k = 0; k < 5; ++k) {
        EXPECT_EQ(pts[k].startSpeed, want[k]) << k;
        EXPECT_EQ(pts[k].startValue, static_cast<uint32_t>(want[k] * kScale)) << k;
    }
    EXPECT_EQ(pts[0].endSpeed, 4.0);
}

TEST(SpeedPlanRuns, DipsSplitARun)
{
    // Lengths 1 each, L = 4: point 1 arrives below point 0 before half way
    // -> [0,1] and [1..4]; in [1..4] (L = 3) point 3 leaves below point 4's
    // arrival after half way -> [1,2,3] and [3,4].
    std::vector<CKPlanPoint> pts = withSpeeds({{3, 3}, {2, 2}, {4, 4}, {1, 1}, {2, 2}});
    std::vector<CKRun> out;
    splitRun(pts, {0, 1, 2, 3, 4}, 4.0, out, kUnits);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0], (CKRun{0, 1}));
    EXPECT_EQ(out[1], (CKRun{1, 2, 3}));
    EXPECT_EQ(out[2], (CKRun{3, 4}));
}

TEST(SpeedPlanRuns, CornersAndLongSegmentsEndRuns)
{
    // Five points, segments of 1 mm along X except where said; the third
    // point turns by 90 degrees.
    struct Case {
        const char* name;
        double limitAngle, limitLength;
        double longSegment; // length of the segment into point 3
        std::vector<CKRun> runs;
    };
    const Case cases[] = {
        {"corner over 5 degrees", 5, 100, 1, {{0, 1, 2}, {2, 3, 4}}},
        {"corner within 95 degrees", 95, 100, 1, {{0, 1, 2, 3, 4}}},
        {"long segment: both its ends", 95, 10, 20, {{0, 1, 2}, {2, 3}, {3, 4}}},
    };
    for (const Case& c : cases) {
        std::vector<CKPlanPoint> pts = withSpeeds({{1, 1}, {5, 5}, {5, 5}, {5, 5}, {1, 1}});
        pts[2].endDirection = CKVector(0, 1);
        for (size_t k = 3; k < 5; ++k)
            pts[k].startDirection = pts[k].endDirection = CKVector(0, 1);
        pts[4].endDirection = CKVector();
        pts[3].startLength = pts[2].endLength = c.longSegment;
        pts[2].forwardDone = pts[3].backwardDone = true;
        const std::vector<CKRun> runs = splitIntoRuns(pts, c.limitAngle, c.limitLength, kUnits);
        EXPECT_EQ(runs, c.runs) << c.name;
        for (const CKPlanPoint& p : pts)
            EXPECT_FALSE(p.forwardDone || p.backwardDone) << c.name;
    }
}

TEST(SpeedPlanRuns, PeakGoesToTheSegmentBeforeTheFirstFall)
{
    const struct {
        std::vector<std::pair<double, double>> speeds;
        std::vector<bool> allow;
    } cases[] = {
        {{{1, 1}, {3, 3}}, {true}},
        {{{1, 1}, {3, 3}, {1, 1}}, {true, false}},
        {{{1, 1}, {3, 3}, {5, 5}, {4, 4}, {1, 1}}, {false, true, false, false}},
        {{{1, 1}, {2, 2}, {3, 3}, {1, 1}}, {false, true, false}},
        {{{1, 1}, {2, 2}, {3, 3}, {3, 3}}, {false, false, false}},
        // Within one step of 65536 the speed does not count as falling.
        {{{1, 1}, {3.9, 3.9}, {3.2, 3.2}, {1, 1}}, {false, true, false}},
    };
    for (const auto& c : cases) {
        std::vector<CKPlanPoint> pts = withSpeeds(c.speeds);
        CKRun run(pts.size());
        for (size_t k = 0; k < run.size(); ++k)
            run[k] = k;
        EXPECT_EQ(runPeakAllowances(pts, run), c.allow) << pts.size();
    }
}

TEST(SpeedPlanRuns, SegmentMoveChoice)
{
    const struct {
        uint32_t from, to;
        bool peak;
        CKSegmentMove move;
    } cases[] = {
        {65536, 65536 * 3, true, CKSegmentMove::Peak},
        {65536 * 2, 65536 * 2 + 65535, false, CKSegmentMove::Constant},
        {65536 * 2, 65536 * 3, false, CKSegmentMove::Accel},
        {65536 * 3, 65536 * 2, false, CKSegmentMove::Decel},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chooseSegmentMove(c.from, c.to, c.peak), c.move) << c.from << " " << c.to;
}

} // namespace
