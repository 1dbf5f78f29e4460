// The ramp arithmetic on 32-bit speed values: hand-worked steps, the
// wrapping near 2^32, and the fitting loops.
#include <gtest/gtest.h>

#include "orvex/jobs/speed_ramps.h"

namespace {

constexpr uint32_t U = 65536;  // one pulse per step

} // namespace

TEST(SpeedRamps, RampPulses)
{
    const struct {
        uint32_t a, b, n, pulses;
    } cases[] = {
        {U, U, 0, 1},                     // one step at one pulse per step
        {U, 3 * U, 2, 6},                 // 1 + 2 + 3
        {0xFFFFFFFFu, 1, 5, 0},           // the sum wraps to 0
        {0xFFFFFF00u, 0, 0, 32767},       // 0xFFFFFF >> 9
        {0xFFFFFF00u, 0, 512, 32766},     // 0xFFFFFF * 513 wraps to 16776703
        {0xFFFFFF00u, 0, 0xFFFFFFFFu, 0}, // n + 1 wraps to 0
    };
    for (const auto& c : cases)
        EXPECT_EQ(rampPulses(c.a, c.b, c.n), c.pulses) << c.a << " " << c.b << " " << c.n;
}

TEST(SpeedRamps, AccelAndDecelPulses)
{
    const struct {
        uint32_t from, to, step, accel, decel;
    } cases[] = {
        // 1 -> 3 pulses per step: k = 2 lands on the peak: 6 + 1 - 3.
        {U, 3 * U, U, 4, 0},
        // The peak 100 above the last step: 6 + 1.
        {U, 3 * U + 100, U, 7, 0},
        {3 * U, 3 * U, U, 0, 0},
        {3 * U, U, U, 0, 6},          // 3 -> 1: 6 pulses, landing on ve
        {3 * U, U + 100, U, 0, 6},    // k = 1: 5 and ve's 1
        {U, 3 * U, 0, 0, 0},          // no step: no ramp
    };
    for (const auto& c : cases) {
        EXPECT_EQ(accelPulses(c.from, c.to, c.step), c.accel) << c.from << " -> " << c.to;
        EXPECT_EQ(decelPulses(c.from, c.to, c.step), c.decel) << c.from << " -> " << c.to;
    }
    // Near 2^32: k = 1, top 0xC0000000; vs + top wraps to 0x40000000, so
    // (0x400000 * 2) >> 9 = 16384, and one more for the top below the peak.
    EXPECT_EQ(accelPulses(0x80000000u, 0xFFFFFFFFu, 0x40000000u), 16385u);
}

TEST(SpeedRamps, PeakForPulses)
{
    const struct {
        uint32_t vs, acc, P, peak;
    } cases[] = {
        {U, U, 6, 2 * U},  // 1, 2, 3 reaches 6: the step before the last
        {U, U, 1, U},      // nothing to climb
        {U, U, 3, U},      // 1 + 2 = 3 reached at once, back one step
        {0, 0, 5, 0},      // no rise at all
    };
    for (const auto& c : cases)
        EXPECT_EQ(peakForPulses(c.vs, c.acc, c.P), c.peak) << c.vs << " " << c.acc << " " << c.P;
}

TEST(SpeedRamps, LimitPeakSpeed)
{
    // Enough pulses: the peak stays, the answer is the deceleration.
    uint32_t peak = 3 * U;
    EXPECT_EQ(limitPeakSpeed(peak, U, U, 100, U), 6u);
    EXPECT_EQ(peak, 3 * U);
    // Too few: 4 + 6 > 5, shares 2 and 3; the peak falls to vs.
    EXPECT_EQ(limitPeakSpeed(peak, U, U, 5, U), 0u);
    EXPECT_EQ(peak, U);
    // Fine steps: the peak comes down in steps of 256 until the
    // deceleration fits its share, and one step less would not.
    const uint32_t vs = 0, ve = 0, acc = 1000, P = 50;
    uint32_t fine = 100 * U;
    const uint32_t a = accelPulses(vs, fine, acc), d = decelPulses(fine, ve, acc);
    ASSERT_GT(a + d, P);
    const uint32_t dShare = d * P / (a + d);
    const uint32_t r = limitPeakSpeed(fine, vs, ve, P, acc);
    EXPECT_LE(r, dShare);
    EXPECT_EQ(r, decelPulses(fine, ve, acc));
    EXPECT_LT(fine, 100 * U);
    const uint32_t g = peakForPulses(vs, acc, a * P / (a + d));
    EXPECT_EQ((g - fine) % 256, 0u);
    if (fine != g) {
        EXPECT_GT(decelPulses(fine + 256, ve, acc), dShare);
    }
}

TEST(SpeedRamps, FitAccelRamp)
{
    // 1, 2 below 3 pulses per step: 1 + 2 less the last term = 1.
    uint32_t acc = U;
    EXPECT_EQ(fitAccelRamp(U, 3 * U, 10, acc), 1u);
    EXPECT_EQ(acc, U);
    EXPECT_EQ(fitAccelRamp(3 * U, 3 * U, 0, acc), 0u);
    // 1, 2, ... 9 below 10: 45 less 9; by 2: 1 + 3 + 5 + 7 + 9 less 9 = 16,
    // still above 10; by 3: 1 + 4 + 7 less 7 = 5.
    acc = U;
    EXPECT_EQ(fitAccelRamp(U, 10 * U, 10, acc), 5u);
    EXPECT_EQ(acc, 3 * U);
    // A walk that would pass 2^32 stops there instead of wrapping round.
    acc = 0x40000000u;
    EXPECT_EQ(fitAccelRamp(0xC0000000u, 0xFFFFFFFFu, 0xFFFFFFFFu, acc), 0u);
}

TEST(SpeedRamps, FitDecelRamp)
{
    uint32_t dec = U;
    // One step already fills P.
    EXPECT_EQ(fitDecelRamp(U, 5 * U, 2, dec), 2u);
    // Nothing to slow down.
    EXPECT_EQ(fitDecelRamp(5 * U, 5 * U, 100, dec), 0u);
    // 5, 4, 3, 2 above 1: 14 pulses.
    EXPECT_EQ(fitDecelRamp(U, 5 * U, 100, dec), 14u);
    EXPECT_EQ(dec, U);
    // Too many: the whole of P.
    EXPECT_EQ(fitDecelRamp(U, 5 * U, 10, dec), 10u);
}

TEST(SpeedRamps, PeakForTriangle)
{
    const struct {
        uint32_t vs, ve, P, acc, dec, vmax, peak;
    } cases[] = {
        // Climb from both ends alternately: up 2, down 2, up 3 lands on 9.
        {U, U, 9, U, U, 100 * U, 2 * U},
        // The cap wins.
        {U, U, 1000, U, U, 5 * U, 5 * U},
        // No step runs (1 + 2 >= 2): the smaller end, raised to the larger.
        {U, 2 * U, 2, U, U, 100 * U, 2 * U},
        // A cap below both ends is raised to them.
        {4 * U, 3 * U, 1, U, U, U, 4 * U},
    };
    for (const auto& c : cases)
        EXPECT_EQ(peakForTriangle(c.vs, c.ve, c.P, c.acc, c.dec, c.vmax), c.peak)
            << c.vs << " " << c.ve << " " << c.P;
}

TEST(SpeedRamps, RoundHalfAwayFromZero)
{
    const struct {
        double x, r;
    } cases[] = {{2.5, 3}, {-2.5, -3}, {2.4999, 2}, {-0.4, 0}, {0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(roundHalfAwayFromZero(c.x), c.r) << c.x;
}
