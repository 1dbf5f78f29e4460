#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "shapecore/kernel/intersect_line_arc.h"
#include "shapecore/kernel/math.h"

namespace {

GeoPathPoint P(double x, double y) { return GeoPathPoint{y, x}; }

// An arc's five path entries: start, midpoint, centre, angle pair, end.
struct Arc {
    GeoPathPoint e[5];
};

Arc makeArc(double cx, double cy, double r, double start, double sweep)
{
    Arc a;
    const double mid = start + sweep / 2.0, end = start + sweep;
    a.e[0] = P(cx + r * std::cos(start), cy + r * std::sin(start));
    a.e[1] = P(cx + r * std::cos(mid), cy + r * std::sin(mid));
    a.e[2] = P(cx, cy);
    a.e[3] = GeoPathPoint{sweep, start}; // y slot sweep, x slot start angle
    a.e[4] = P(cx + r * std::cos(end), cy + r * std::sin(end));
    return a;
}

constexpr double kPi = GEO_PI;

TEST(KernelArcAngles, SideAndParameterOfADirection)
{
    struct Case {
        double start, sweep, direction;
        int side;
        double t;
    };
    const Case cases[] = {
        {0, kPi / 2, kPi / 6, GEO_ARC_ON, 1.0 / 3.0},
        {0, kPi / 2, 5 * kPi / 6, GEO_ARC_AFTER_END, 5.0 / 3.0},
        {0, kPi / 2, -kPi / 4, GEO_ARC_BEFORE_START, -0.5},
        {0, kPi / 2, 7 * kPi / 4, GEO_ARC_BEFORE_START, -0.5}, // same direction written the other way
        {0, -kPi / 2, -kPi / 6, GEO_ARC_ON, 1.0 / 3.0},       // clockwise arc
        {0, -kPi / 2, kPi / 4, GEO_ARC_BEFORE_START, -0.5},
        {0, -kPi / 2, -3 * kPi / 4, GEO_ARC_AFTER_END, 1.5},
        {3 * kPi / 2, kPi, 0.25, GEO_ARC_ON, (kPi / 2 + 0.25) / kPi}, // across the zero direction
        {1.0, 5.0, 1.0 + 4.0, GEO_ARC_ON, 0.8},                      // a wide arc
        {0, kPi / 2, 0.0, GEO_ARC_BEFORE_START, 0.0}, // the start direction itself counts as before it
        {0, kPi / 2, kPi / 2, GEO_ARC_ON, 1.0},
    };
    for (const Case& c : cases) {
        int side = 0;
        EXPECT_EQ(geoArcSideOfAngle(c.start, c.start + c.sweep / 2, c.start + c.sweep, c.direction, side), GEO_OK);
        EXPECT_EQ(side, c.side) << c.start << " " << c.sweep << " " << c.direction;
        double t = 99;
        EXPECT_EQ(geoArcParamOfAngle(c.start, c.sweep, c.direction, t), GEO_OK);
        EXPECT_NEAR(t, c.t, 1e-12) << c.start << " " << c.sweep << " " << c.direction;
    }
    // A zero sweep never divides by zero.
    double t = 0;
    geoArcParamOfAngle(1.0, 0.0, 1.0, t);
    EXPECT_EQ(t, 0.0);
    geoArcParamOfAngle(1.0, 0.0, 2.0, t);
    EXPECT_TRUE(t < 0.0 || t > 1.0);
}

// Arcs wider than a half circle have a gap between their start and end
// marks wider than pi; a direction inside that gap sees all three marks on
// one side and must still be classed as on the arc with its true parameter.
TEST(KernelArcAngles, EveryArcWidthClassesItsDirections)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> startDist(-7.0, 7.0), sweepDist(0.05, 2 * kPi - 0.05), unit(0.0, 1.0);
    for (int i = 0; i < 5000; ++i) {
        const double s = startDist(rng);
        const double w = (i % 2 ? -1.0 : 1.0) * sweepDist(rng);
        const double gap = (2 * kPi - std::fabs(w)) / 2; // outside the arc on each side
        const double tOn = 0.001 + 0.998 * unit(rng);
        int side = 0;
        double t = 0;
        geoArcSideOfAngle(s, s + w / 2, s + w, s + tOn * w, side);
        geoArcParamOfAngle(s, w, s + tOn * w, t);
        ASSERT_EQ(side, GEO_ARC_ON) << s << " " << w << " " << tOn;
        ASSERT_NEAR(t, tOn, 1e-9) << s << " " << w << " " << tOn;

        // Beyond the end and before the start, short of the opposite of the middle.
        const double delta = (0.02 + 0.96 * unit(rng)) * gap;
        const double sign = w > 0 ? 1.0 : -1.0;
        geoArcSideOfAngle(s, s + w / 2, s + w, s + w + sign * delta, side);
        geoArcParamOfAngle(s, w, s + w + sign * delta, t);
        ASSERT_EQ(side, GEO_ARC_AFTER_END) << s << " " << w << " " << delta;
        ASSERT_NEAR(t, 1.0 + delta / std::fabs(w), 1e-9);
        geoArcSideOfAngle(s, s + w / 2, s + w, s - sign * delta, side);
        geoArcParamOfAngle(s, w, s - sign * delta, t);
        ASSERT_EQ(side, GEO_ARC_BEFORE_START) << s << " " << w << " " << delta;
        ASSERT_NEAR(t, -delta / std::fabs(w), 1e-9);
    }
}

// A whole turn has no side to lie before or after: every direction lies on
// it, at the angle turned from the start in the sweep's sense, with the
// start direction itself (to the last bit either way) at 0 or 1. A line
// through the start point meets the circle there, whatever the start angle
// and the sense.
TEST(KernelArcAngles, WholeTurnsHoldEveryDirection)
{
    for (double start : {0.0, kPi / 4, kPi / 2, kPi, 1.5 * kPi, 1.0, -kPi / 2}) {
        for (double sweep : {2 * kPi, -2 * kPi}) {
            SCOPED_TRACE(std::to_string(start) + " " + std::to_string(sweep));
            double t = 9;
            geoArcParamOfAngle(start, sweep, start, t);
            EXPECT_EQ(t, 0.0);
            geoArcParamOfAngle(start, sweep, start + sweep / 4, t);
            EXPECT_NEAR(t, 0.25, 1e-12);
            geoArcParamOfAngle(start, sweep, start - sweep / 4, t);
            EXPECT_NEAR(t, 0.75, 1e-12);
            for (double beside : {std::nextafter(start, 10.0), std::nextafter(start, -10.0)}) {
                geoArcParamOfAngle(start, sweep, beside, t);
                EXPECT_TRUE(t <= 1e-12 || t >= 1.0 - 1e-12) << t;
                EXPECT_TRUE(t >= 0.0 && t <= 1.0) << t;
            }

            const Arc circle = makeArc(0, 0, 1, start, sweep);
            const GeoPathPoint s = circle.e[0];
            int flag = 0;
            int32_t count = 0;
            GeoPathPoint pts[2];
            double tl[2], ta[2];
            // Through the centre, and along the tangent at the start.
            const GeoPathPoint lines[2][2] = {{P(2 * s.x, 2 * s.y), P(-2 * s.x, -2 * s.y)},
                                              {P(s.x + 2 * s.y, s.y - 2 * s.x), P(s.x - 2 * s.y, s.y + 2 * s.x)}};
            for (const auto& line : lines) {
                ASSERT_EQ(geoLineArcIntersect(line[0], line[1], circle.e, count, flag, pts, tl, ta), GEO_OK);
                ASSERT_EQ(count, 2);
                EXPECT_NEAR(std::hypot(pts[0].x - s.x, pts[0].y - s.y), 0.0, 1e-7);
                EXPECT_TRUE(ta[0] <= 1e-7 || ta[0] >= 1.0 - 1e-7) << ta[0];
            }
        }
    }
}

// Meeting points at an arc's end: a line through the end point, and an arc
// of another circle starting or ending there. Rounding puts the computed
// meeting point a hair before or beyond the end of either segment; it is
// still a meeting point, at the end's parameter.
TEST(KernelLineArc, MeetingPointsAtAnArcsEndsOutlastRounding)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int lineMisses = 0, arcMisses = 0, checked = 0;
    for (int i = 0; i < 3000; ++i) {
        const double cx = std::round(unit(rng) * 20 - 10), cy = std::round(unit(rng) * 20 - 10);
        const double r = 0.5 + std::round(unit(rng) * 10) / 2;
        const double start = i % 3 == 0 ? std::round(unit(rng) * 8) * kPi / 4 : unit(rng) * 7;
        const double sweep = (i % 2 ? -1.0 : 1.0) * (0.2 + unit(rng) * 5.8);
        const Arc arc = makeArc(cx, cy, r, start, sweep);
        for (int end = 0; end < 2; ++end) {
            const GeoPathPoint p = arc.e[end == 0 ? 0 : 4];
            const double endT = end;
            auto near = [&](const GeoPathPoint& q) { return std::hypot(q.x - p.x, q.y - p.y) < 1e-9; };
            ++checked;
            // A line across the end point, or from it.
            const double a = unit(rng) * kPi;
            const GeoPathPoint from = i % 4 == 0 ? p : P(p.x - 3 * std::cos(a), p.y - 3 * std::sin(a));
            const GeoPathPoint to = P(p.x + 3 * std::cos(a), p.y + 3 * std::sin(a));
            int flag = 0;
            int32_t count = 0;
            GeoPathPoint pts[2];
            double tl[2], ta[2];
            ASSERT_EQ(geoLineArcIntersect(from, to, arc.e, count, flag, pts, tl, ta), GEO_OK);
            bool found = false;
            for (int32_t k = 0; k < count; ++k) {
                if (near(pts[k])) {
                    found = true;
                    EXPECT_NEAR(ta[k], endT, 1e-9);
                    EXPECT_TRUE(tl[k] >= 0.0 && tl[k] <= 1.0);
                }
            }
            lineMisses += found ? 0 : 1;
            // An arc of another circle (not tangent to this one) from or to
            // the end point.
            const double towardsCentre = std::atan2(cy - p.y, cx - p.x);
            const double turn = (0.3 + unit(rng) * (kPi - 0.6)) * (unit(rng) < 0.5 ? 1.0 : -1.0);
            const double r2 = 0.5 + std::round(unit(rng) * 10) / 2;
            const double c2x = p.x + r2 * std::cos(towardsCentre + turn), c2y = p.y + r2 * std::sin(towardsCentre + turn);
            const double at = std::atan2(p.y - c2y, p.x - c2x);
            const double sweep2 = (unit(rng) < 0.5 ? 1.0 : -1.0) * (0.2 + unit(rng) * 2.5);
            const bool startsThere = i % 2 == 0;
            const Arc other = makeArc(c2x, c2y, r2, startsThere ? at : at - sweep2, sweep2);
            GeoHitKind kind = GEO_HIT_NONE;
            double tb[2];
            ASSERT_EQ(geoArcArcIntersect(arc.e, other.e, count, kind, pts, ta, tb), GEO_OK);
            found = false;
            for (int32_t k = 0; k < count; ++k) {
                if (near(pts[k])) {
                    found = true;
                    EXPECT_NEAR(ta[k], endT, 1e-9);
                    EXPECT_NEAR(tb[k], startsThere ? 0.0 : 1.0, 1e-9);
                }
            }
            arcMisses += found ? 0 : 1;
        }
    }
    EXPECT_EQ(lineMisses, 0) << "of " << checked;
    EXPECT_EQ(arcMisses, 0) << "of " << checked;
}

TEST(KernelLineArc, WideArcsKeepTheHitsOnTheirLongSide)
{
    // Three quarters of the unit circle from 0 counter-clockwise to 3pi/2.
    const Arc arc = makeArc(0, 0, 1, 0, 1.5 * kPi);
    int flag = 0;
    int32_t count = 0;
    GeoPathPoint pts[2];
    double tl[2], ta[2];
    // The horizontal line y = 0.5 meets it at directions pi/6 and 5pi/6.
    ASSERT_EQ(geoLineArcIntersect(P(-2, 0.5), P(2, 0.5), arc.e, count, flag, pts, tl, ta), GEO_OK);
    ASSERT_EQ(count, 2);
    EXPECT_NEAR(ta[0], (5 * kPi / 6) / (1.5 * kPi), 1e-12);
    EXPECT_NEAR(ta[1], (kPi / 6) / (1.5 * kPi), 1e-12);
    double t = 0, d = 0;
    GeoPathPoint q;
    ASSERT_EQ(geoNearestOnArc(P(0.3, 2), arc.e[2], 1, 0, 1.5 * kPi, arc.e[0], arc.e[4], t, d, q), GEO_OK);
    EXPECT_NEAR(d, std::hypot(0.3, 2) - 1, 1e-12);
    EXPECT_GT(t, 0.0);
    EXPECT_LT(t, 1.0);
}

TEST(KernelLineArc, LineThroughAQuarterArcKeepsOnlyTheHitOnTheArc)
{
    const Arc arc = makeArc(0, 0, 1, 0, kPi / 2);
    int flag = 0;
    int32_t count = 0;
    GeoPathPoint pts[2];
    double tl[2], ta[2];
    // The circle routine reports both points of the infinite line, unfiltered.
    ASSERT_EQ(geoLineCircleIntersect(P(-2, 0.5), P(2, 0.5), arc.e, flag, count, pts, tl, ta), GEO_OK);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(flag, 1);
    EXPECT_NEAR(pts[0].x, -std::sqrt(0.75), 1e-12);
    EXPECT_NEAR(ta[0], 5.0 / 3.0, 1e-12);
    EXPECT_NEAR(pts[1].x, std::sqrt(0.75), 1e-12);

    ASSERT_EQ(geoLineArcIntersect(P(-2, 0.5), P(2, 0.5), arc.e, count, flag, pts, tl, ta), GEO_OK);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(flag, 1);
    EXPECT_NEAR(pts[0].x, 0.8660254037844386, 1e-12);
    EXPECT_NEAR(pts[0].y, 0.5, 1e-12);
    EXPECT_NEAR(ta[0], 1.0 / 3.0, 1e-12);
    EXPECT_NEAR(tl[0], 0.7165063509461097, 1e-12);

    // Missing the circle, and degenerate lines or circles, give nothing.
    EXPECT_EQ(geoLineArcIntersect(P(-2, 1.5), P(2, 1.5), arc.e, count, flag, pts, tl, ta), GEO_OK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(geoLineCircleIntersect(P(0.5, 0.5), P(0.5, 0.5 + 1e-7), arc.e, flag, count, pts, tl, ta), GEO_OK);
    EXPECT_EQ(count, 0);
    const Arc tiny = makeArc(0, 0, 1e-7, 0, kPi / 2);
    EXPECT_EQ(geoLineCircleIntersect(P(-1, 0), P(1, 0), tiny.e, flag, count, pts, tl, ta), GEO_OK);
    EXPECT_EQ(count, 0);
    // Missing arrays are refused, not written through.
    EXPECT_EQ(geoLineArcIntersect(P(-2, 0.5), P(2, 0.5), nullptr, count, flag, pts, tl, ta), GEO_BAD_ARG);
    EXPECT_EQ(geoLineArcIntersect(P(-2, 0.5), P(2, 0.5), arc.e, count, flag, nullptr, tl, ta), GEO_BAD_ARG);
}

TEST(KernelLineArc, OnlyTheMeetingPointsAskedForAreTested)
{
    // The line y = 0.5 from x = -2 to 2 meets the unit circle at
    // x = -0.866 (lower line parameter, bit 0) and x = +0.866 (bit 1): the
    // right half of the circle holds only the second, a nearly full circle
    // both. Every hit is the one the full test gives.
    const double w = std::sqrt(0.75);
    const Arc right = makeArc(0, 0, 1, -kPi / 2, kPi);
    const Arc full = makeArc(0, 0, 1, 0, 2 * kPi - 0.001);
    struct Case {
        const Arc* arc;
        unsigned candidates;
        int32_t count;
        double x[2];
    } cases[] = {
        {&right, 0, 0, {}}, {&right, 1, 0, {}}, {&right, 2, 1, {w}},  {&right, 3, 1, {w}},
        {&full, 1, 1, {-w}}, {&full, 2, 1, {w}}, {&full, 3, 2, {-w, w}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.candidates);
        int32_t count = 77, all = 77;
        int flag = 77, allFlag = 77;
        GeoPathPoint pts[2], allPts[2];
        double tl[2], ta[2], allL[2], allA[2];
        ASSERT_EQ(geoLineArcIntersectAt(P(-2, 0.5), P(2, 0.5), c.arc->e, c.candidates, count, flag, pts, tl, ta),
                  GEO_OK);
        ASSERT_EQ(count, c.count);
        EXPECT_EQ(flag, count > 0 ? 1 : 0);
        ASSERT_EQ(geoLineArcIntersect(P(-2, 0.5), P(2, 0.5), c.arc->e, all, allFlag, allPts, allL, allA), GEO_OK);
        // The arc's frame worked out beforehand gives the same hits, bit for bit.
        const GeoArcFrame frame = geoArcFrameOf(c.arc->e);
        int32_t framed = 77;
        int framedFlag = 77;
        GeoPathPoint framedPts[2];
        double framedL[2], framedA[2];
        ASSERT_EQ(geoLineArcIntersectAt(P(-2, 0.5), P(2, 0.5), c.arc->e, c.candidates, framed, framedFlag, framedPts,
                                        framedL, framedA, &frame),
                  GEO_OK);
        ASSERT_EQ(framed, count);
        EXPECT_EQ(framedFlag, flag);
        for (int32_t i = 0; i < count; ++i) {
            EXPECT_TRUE(framedPts[i].x == pts[i].x && framedPts[i].y == pts[i].y && framedL[i] == tl[i] &&
                        framedA[i] == ta[i]);
            EXPECT_NEAR(pts[i].x, c.x[i], 1e-12);
            bool found = false;
            for (int32_t j = 0; j < all; ++j)
                found = found || (pts[i].x == allPts[j].x && pts[i].y == allPts[j].y && tl[i] == allL[j] &&
                                  ta[i] == allA[j]);
            EXPECT_TRUE(found) << "hit " << i;
        }
    }
}

TEST(KernelLineArc, TangentLineGivesTwoEqualHits)
{
    const Arc arc = makeArc(0, 0, 1, 0, kPi);
    int flag = 0;
    int32_t count = 0;
    GeoPathPoint pts[2];
    double tl[2], ta[2];
    ASSERT_EQ(geoLineArcIntersect(P(-2, 1), P(2, 1), arc.e, count, flag, pts, tl, ta), GEO_OK);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(pts[0].x, pts[1].x);
    EXPECT_EQ(pts[0].y, pts[1].y);
    EXPECT_NEAR(pts[0].x, 0.0, 1e-12);
    EXPECT_NEAR(ta[0], 0.5, 1e-12);
    EXPECT_NEAR(tl[0], 0.5, 1e-12);
}

TEST(KernelLineArc, HitsNearAnArcEndPassTheEndTestOnlyOnTheArc)
{
    const Arc arc = makeArc(0, 0, 1, 0, kPi / 2);
    int flag = 0;
    int32_t count = 0;
    GeoPathPoint pts[2];
    double tl[2], ta[2];
    // The vertical line through the circle point at parameter 1.005 is dropped.
    const double beyond = std::cos(1.005 * kPi / 2);
    ASSERT_EQ(geoLineArcIntersect(P(beyond, -2), P(beyond, 2), arc.e, count, flag, pts, tl, ta), GEO_OK);
    EXPECT_EQ(count, 0);
    // At 0.995 the point lies between the arc's ends as seen from the chord.
    const double inside = std::cos(0.995 * kPi / 2);
    ASSERT_EQ(geoLineArcIntersect(P(inside, -2), P(inside, 2), arc.e, count, flag, pts, tl, ta), GEO_OK);
    ASSERT_EQ(count, 1);
    EXPECT_NEAR(ta[0], 0.995, 1e-9);
    // An arc whose stored end does not match its angles: a hit at 0.995 of
    // the angles that lies beyond the stored end's chord fails the dot test.
    Arc skewed = arc;
    skewed.e[4] = P(std::cos(0.9 * kPi / 2), std::sin(0.9 * kPi / 2));
    ASSERT_EQ(geoLineArcIntersect(P(inside, -2), P(inside, 2), skewed.e, count, flag, pts, tl, ta), GEO_OK);
    EXPECT_EQ(count, 0);
    // A line segment that stops short of the circle finds nothing.
    ASSERT_EQ(geoLineArcIntersect(P(-0.2, 0.5), P(0.2, 0.5), arc.e, count, flag, pts, tl, ta), GEO_OK);
    EXPECT_EQ(count, 0);
}

TEST(KernelArcArc, CirclesAndArcs)
{
    GeoHitKind kind = 0;
    int32_t count = 0;
    GeoPathPoint pts[2];
    double t1[2], t2[2];

    // Two unit circles one apart cross at (0.5, +-0.866).
    const Arc f = makeArc(0, 0, 1, 0, 2 * kPi - 0.001);
    const Arc g = makeArc(1, 0, 1, kPi / 2, kPi);
    ASSERT_EQ(geoCircleCircleIntersect(f.e, g.e, kind, count, pts, t1, t2), GEO_OK);
    ASSERT_EQ(kind, GEO_HIT_POINTS);
    ASSERT_EQ(count, 2);
    const double h = std::sqrt(0.75);
    EXPECT_NEAR(pts[0].x, 0.5, 1e-12);
    EXPECT_NEAR(pts[0].y, h, 1e-12); // M + h n: left of the line of centres first
    EXPECT_NEAR(pts[1].y, -h, 1e-12);
    EXPECT_NEAR(t1[0], (kPi / 3) / (2 * kPi - 0.001), 1e-12);
    EXPECT_NEAR(t2[0], (2 * kPi / 3 - kPi / 2) / kPi, 1e-12);

    // Arc by arc keeps the hits inside both arcs: g's lower half ends at
    // 3pi/2 and contains (0.5, -0.866) at direction 4pi/3.
    const Arc a = makeArc(0, 0, 1, -kPi / 2, kPi);      // right half of the first circle
    const Arc b = makeArc(1, 0, 1, kPi / 2, kPi);       // left half of the second circle
    ASSERT_EQ(geoArcArcIntersect(a.e, b.e, count, kind, pts, t1, t2), GEO_OK);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(kind, GEO_HIT_POINTS);
    for (int i = 0; i < 2; ++i)
        EXPECT_NEAR(pts[i].x, 0.5, 1e-12);
    // The parameters on A are those of a, on B those of b (the circle
    // routine runs with b first).
    EXPECT_NEAR(t1[0], (kPi / 2 - kPi / 3) / kPi, 1e-12); // point (0.5, -0.866) on a: direction -pi/3
    EXPECT_NEAR(t2[0], (4 * kPi / 3 - kPi / 2) / kPi, 1e-12);
    const Arc upperOnly = makeArc(1, 0, 1, kPi / 2, kPi / 2); // second quadrant of the second circle
    ASSERT_EQ(geoArcArcIntersect(a.e, upperOnly.e, count, kind, pts, t1, t2), GEO_OK);
    ASSERT_EQ(count, 1);
    EXPECT_NEAR(pts[0].y, h, 1e-12);

    // Circles apart, nested, concentric: nothing.
    const Arc far = makeArc(5, 0, 1, 0, kPi);
    ASSERT_EQ(geoArcArcIntersect(a.e, far.e, count, kind, pts, t1, t2), GEO_OK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(kind, GEO_HIT_NONE);
    const Arc r1 = makeArc(0, 0, 1, 0, kPi), r2 = makeArc(0, 0, 2, 0, kPi);
    ASSERT_EQ(geoCircleCircleIntersect(r1.e, r2.e, kind, count, pts, t1, t2), GEO_OK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(kind, GEO_HIT_NONE);
}

TEST(KernelArcArc, OnlyTheMeetingPointsAskedForAreTested)
{
    // The right half of one unit circle and the left half of another one
    // apart meet at both meeting points: (0.5, -h) first (left of the line
    // from b's centre to a's), then (0.5, +h). Arcs of one circle are tested
    // whole whatever is asked. Every hit is the one the full test gives.
    const double h = std::sqrt(0.75);
    const Arc a = makeArc(0, 0, 1, -kPi / 2, kPi);
    const Arc b = makeArc(1, 0, 1, kPi / 2, kPi);
    const Arc f = makeArc(0, 0, 1, 0, kPi / 2), g = makeArc(0, 0, 1, kPi / 4, kPi / 2);
    struct Case {
        const Arc *a, *b;
        unsigned candidates;
        int32_t count;
        double y[2]; // for arcs of two circles
    } cases[] = {
        {&a, &b, 0, 0, {}}, {&a, &b, 1, 1, {-h}}, {&a, &b, 2, 1, {h}},
        {&a, &b, 3, 2, {-h, h}}, {&f, &g, 0, 2, {}}, {&f, &g, 1, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.candidates);
        GeoHitKind kind = 77, allKind = 77;
        int32_t count = 77, all = 77;
        GeoPathPoint pts[2], allPts[2];
        double tA[2], tB[2], allA[2], allB[2];
        ASSERT_EQ(geoArcArcIntersectAt(c.a->e, c.b->e, c.candidates, count, kind, pts, tA, tB), GEO_OK);
        ASSERT_EQ(count, c.count);
        ASSERT_EQ(geoArcArcIntersect(c.a->e, c.b->e, all, allKind, allPts, allA, allB), GEO_OK);
        EXPECT_EQ(kind, count > 0 ? allKind : GEO_HIT_NONE);
        if (c.a == &a) {
            // From the circles' meeting points (b's circle first) with both
            // arcs' frames worked out beforehand: the same hits, bit for bit.
            GeoPathPoint meeting[2];
            geoCircleMeetingPoints(b.e[2], 1.0, a.e[2], 1.0, 1.0, meeting);
            const GeoArcFrame frameA = geoArcFrameOf(a.e), frameB = geoArcFrameOf(b.e);
            GeoHitKind framedKind = 77;
            int32_t framed = 77;
            GeoPathPoint framedPts[2];
            double framedA[2], framedB[2];
            ASSERT_EQ(geoArcArcIntersectMeeting(a.e, b.e, meeting, c.candidates, framed, framedKind, framedPts, framedA,
                                                framedB, &frameA, &frameB),
                      GEO_OK);
            ASSERT_EQ(framed, count);
            EXPECT_EQ(framedKind, kind);
            for (int32_t i = 0; i < count; ++i)
                EXPECT_TRUE(framedPts[i].x == pts[i].x && framedPts[i].y == pts[i].y && framedA[i] == tA[i] &&
                            framedB[i] == tB[i]);
        }
        for (int32_t i = 0; i < count; ++i) {
            if (c.a == &a) {
                EXPECT_NEAR(pts[i].y, c.y[i], 1e-12);
            }
            bool found = false;
            for (int32_t j = 0; j < all; ++j)
                found = found || (pts[i].x == allPts[j].x && pts[i].y == allPts[j].y && tA[i] == allA[j] &&
                                  tB[i] == allB[j]);
            EXPECT_TRUE(found) << "hit " << i;
        }
    }
}

TEST(KernelArcArc, ArcsOfOneCircle)
{
    GeoHitKind kind = 0;
    int32_t count = 0;
    GeoPathPoint pts[2];
    double tf[2], tg[2];

    // The same arc twice: coincident, with the arc's two ends.
    const Arc f = makeArc(0, 0, 1, 0, kPi / 2);
    ASSERT_EQ(geoSameCircleArcs(f.e, f.e, kind, count, pts, tf, tg), GEO_OK);
    EXPECT_EQ(kind, GEO_HIT_COINCIDENT);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(pts[0].x, f.e[0].x);
    EXPECT_EQ(pts[1].y, f.e[4].y);
    EXPECT_EQ(tf[0], 0.0);
    EXPECT_EQ(tg[0], 0.0);
    EXPECT_EQ(tf[1], 1.0);
    EXPECT_EQ(tg[1], 1.0);
    // Reversed: the ends meet the other arc's opposite ends.
    const Arc back = makeArc(0, 0, 1, kPi / 2, -kPi / 2);
    ASSERT_EQ(geoSameCircleArcs(f.e, back.e, kind, count, pts, tf, tg), GEO_OK);
    EXPECT_EQ(kind, GEO_HIT_COINCIDENT);
    EXPECT_EQ(tg[0], 1.0);
    EXPECT_EQ(tg[1], 0.0);

    // Overlap: f from 0 to pi/2, g from pi/4 to 3pi/4.
    const Arc g = makeArc(0, 0, 1, kPi / 4, kPi / 2);
    ASSERT_EQ(geoSameCircleArcs(f.e, g.e, kind, count, pts, tf, tg), GEO_OK);
    EXPECT_EQ(kind, GEO_HIT_OVERLAP);
    ASSERT_EQ(count, 2);
    EXPECT_NEAR(pts[0].x, 0.0, 1e-12); // f's end at pi/2
    EXPECT_NEAR(pts[0].y, 1.0, 1e-12);
    EXPECT_NEAR(tf[0], 1.0, 1e-12);
    EXPECT_NEAR(tg[0], 0.5, 1e-12);
    EXPECT_NEAR(pts[1].x, std::sqrt(0.5), 1e-12); // g's start at pi/4
    EXPECT_NEAR(tf[1], 0.5, 1e-12);
    EXPECT_NEAR(tg[1], 0.0, 1e-12);

    // Apart on one circle.
    const Arc p = makeArc(0, 0, 1, 0, kPi / 4), q = makeArc(0, 0, 1, kPi / 2, kPi / 4);
    ASSERT_EQ(geoSameCircleArcs(p.e, q.e, kind, count, pts, tf, tg), GEO_OK);
    EXPECT_EQ(kind, GEO_HIT_SAME_CIRCLE);
    EXPECT_EQ(count, 0);
    // Through the circle routine the arc-arc result carries no hits for them.
    ASSERT_EQ(geoArcArcIntersect(p.e, q.e, count, kind, pts, tf, tg), GEO_OK);
    EXPECT_EQ(count, 0);
    ASSERT_EQ(geoArcArcIntersect(f.e, g.e, count, kind, pts, tf, tg), GEO_OK);
    EXPECT_EQ(kind, GEO_HIT_OVERLAP);
    EXPECT_EQ(count, 2);
}

TEST(KernelChords, CrossingOverlapAndPointChords)
{
    struct Case {
        const char* name;
        GeoXY a0, a1, b0, b1;
        double tA0, tA1, tB0, tB1, tol;
        GeoHitKind kind;
        int32_t count;
        GeoXY p[2];
        double tA[2], tB[2];
    };
    const Case cases[] = {
        {"cross", {0, 0}, {2, 0}, {1, -1}, {1, 1}, 0, 1, 0, 1, 1e-6, 1, 1, {{1, 0}}, {0.5}, {0.5}},
        {"mapped", {0, 0}, {2, 0}, {1, -1}, {1, 1}, 0.2, 0.4, 0, 1, 1e-6, 1, 1, {{1, 0}}, {0.3}, {0.5}},
        {"collinear", {0, 0}, {2, 0}, {1, 0}, {3, 0}, 0, 1, 0, 1, 1e-6, 4, 2, {{1, 0}, {2, 0}}, {0.5, 1}, {0, 0.5}},
        {"collinear reversed B", {0, 0}, {2, 0}, {3, 0}, {1, 0}, 0, 1, 0, 1, 1e-6, 4, 2, {{1, 0}, {2, 0}}, {0.5, 1},
         {1, 0.5}},
        {"collinear reversed A", {2, 0}, {0, 0}, {1, 0}, {3, 0}, 0, 1, 0, 1, 1e-6, 4, 2, {{2, 0}, {1, 0}}, {0, 0.5},
         {0.5, 0}},
        {"vertical overlap", {0, 0}, {0, 4}, {0, 1}, {0, 2}, 0, 1, 0, 1, 1e-6, 4, 2, {{0, 1}, {0, 2}}, {0.25, 0.5},
         {0, 1}},
        {"parallel apart", {0, 0}, {2, 0}, {0, 1}, {2, 1}, 0, 1, 0, 1, 1e-6, 0, 0, {}, {}, {}},
        {"boxes apart", {0, 0}, {1, 1}, {3, 0}, {4, 1}, 0, 1, 0, 1, 1e-6, 0, 0, {}, {}, {}},
        {"short of B", {0, 0}, {0.9, 0}, {1, -1}, {1, 1}, 0, 1, 0, 1, 1e-6, 0, 0, {}, {}, {}},
        // Crossing 0.00005 beyond A's end, within the window, snaps to that end.
        {"snap", {0, 0}, {1, 0}, {1.00005, -1}, {1.00005, 1}, 0, 1, 0, 1, 1e-4, 1, 1, {{1, 0}}, {1}, {0.5}},
        // The same beyond tol: nothing.
        {"no snap", {0, 0}, {1, 0}, {1.00005, -1}, {1.00005, 1}, 0, 1, 0, 1, 1e-5, 0, 0, {}, {}, {}},
        {"two points", {1, 1}, {1, 1 + 1e-7}, {1 + 1e-7, 1}, {1 + 2e-7, 1}, 0.25, 0.5, 0.6, 0.7, 1e-6, 1, 1, {{1, 1}},
         {0.25}, {0.6}},
        {"point on B", {1, 0}, {1, 1e-8}, {0, 0}, {4, 0}, 0, 1, 0, 1, 1e-6, 1, 1, {{1, 0}}, {0}, {0.25}},
        {"B point on A", {0, 0}, {4, 0}, {3, 0}, {3, 0}, 0, 1, 0, 1, 1e-6, 1, 1, {{3, 0}}, {0.75}, {0}},
        // Both ends of B lie within 2 tol of A's line, but B runs steeply
        // across it: a crossing, not an overlap.
        {"steep short B", {0, 0}, {2, 0}, {1, -1.5e-6}, {1, 1.5e-6}, 0, 1, 0, 1, 1e-6, 1, 1, {{1, 0}}, {0.5}, {0.5}},
    };
    for (const Case& c : cases) {
        GeoHitKind kind = 77;
        int32_t count = 77;
        GeoXY pts[2];
        double tA[2], tB[2];
        ASSERT_EQ(geoSegmentSegmentIntersect(c.a0, c.a1, c.b0, c.b1, c.tA0, c.tA1, c.tB0, c.tB1, c.tol, kind, count,
                                             pts, tA, tB),
                  GEO_OK)
            << c.name;
        EXPECT_EQ(kind, c.kind) << c.name;
        ASSERT_EQ(count, c.count) << c.name;
        for (int32_t i = 0; i < count; ++i) {
            EXPECT_NEAR(pts[i].x, c.p[i].x, 1e-12) << c.name << " hit " << i;
            EXPECT_NEAR(pts[i].y, c.p[i].y, 1e-12) << c.name << " hit " << i;
            EXPECT_NEAR(tA[i], c.tA[i], 1e-12) << c.name << " hit " << i;
            EXPECT_NEAR(tB[i], c.tB[i], 1e-12) << c.name << " hit " << i;
        }
    }
    // A chord longer than tol but too short for a direction: -3.
    GeoHitKind kind;
    int32_t count;
    GeoXY pts[2];
    double tA[2], tB[2];
    EXPECT_EQ(geoSegmentSegmentIntersect({0, 0}, {2e-7, 0}, {0, -1}, {0, 1}, 0, 1, 0, 1, 1e-7, kind, count, pts, tA,
                                         tB),
              GEO_DEGENERATE);
    EXPECT_EQ(count, 0);
}

TEST(KernelNearest, NearestPointOfAnArc)
{
    const Arc arc = makeArc(0, 0, 2, 0, kPi / 2);
    double t = -1, d = -1;
    GeoPathPoint q;
    // The centre answers the start point at the radius' distance.
    ASSERT_EQ(geoNearestOnArc(P(0, 0), arc.e[2], 2, 0, kPi / 2, arc.e[0], arc.e[4], t, d, q), GEO_OK);
    EXPECT_EQ(t, 0.0);
    EXPECT_EQ(d, 2.0);
    EXPECT_EQ(q.x, arc.e[0].x);
    // A point outside the arc's sector goes to the nearer end.
    ASSERT_EQ(geoNearestOnArc(P(3, -1), arc.e[2], 2, 0, kPi / 2, arc.e[0], arc.e[4], t, d, q), GEO_OK);
    EXPECT_EQ(t, 0.0);
    EXPECT_NEAR(d, std::hypot(1, 1), 1e-12);
    ASSERT_EQ(geoNearestOnArc(P(-1, 3), arc.e[2], 2, 0, kPi / 2, arc.e[0], arc.e[4], t, d, q), GEO_OK);
    EXPECT_EQ(t, 1.0);
    EXPECT_NEAR(d, std::hypot(1, 1), 1e-12);
    // Inside the sector: the radial foot.
    ASSERT_EQ(geoNearestOnArc(P(3, 3), arc.e[2], 2, 0, kPi / 2, arc.e[0], arc.e[4], t, d, q), GEO_OK);
    EXPECT_NEAR(t, 0.5, 1e-12);
    EXPECT_NEAR(d, 3 * std::sqrt(2.0) - 2, 1e-12);
    EXPECT_NEAR(q.x, std::sqrt(2.0), 1e-12);
    // Clockwise arc from 0 to -pi/2.
    const Arc cw = makeArc(0, 0, 2, 0, -kPi / 2);
    ASSERT_EQ(geoNearestOnArc(P(1, -1.7320508075688772), cw.e[2], 2, 0, -kPi / 2, cw.e[0], cw.e[4], t, d, q), GEO_OK);
    EXPECT_NEAR(t, 2.0 / 3.0, 1e-12);
    EXPECT_NEAR(d, 0.0, 1e-12);
}

// A joint-form path of lines and arcs.
struct TestPath {
    std::vector<GeoPathPoint> points;
    std::vector<GeoCode> codes;
    GeoPath path;
    void start(GeoPathPoint p)
    {
        points.push_back(p);
        codes.push_back(GEO_CODE_START);
    }
    void line(GeoPathPoint p)
    {
        points.push_back(p);
        codes.push_back(GEO_CODE_LINE_END);
    }
    void arc(const Arc& a)
    {
        for (int i = 1; i < 5; ++i) {
            points.push_back(a.e[i]);
            codes.push_back(static_cast<GeoCode>(GEO_CODE_ARC_MID + i - 1));
        }
    }
    const GeoPath* get()
    {
        path.points = points.data();
        path.codes = codes.data();
        path.pointCount = static_cast<int32_t>(points.size());
        path.segmentCount = 0;
        return &path;
    }
};

TEST(KernelNearest, NearestPointOfAPathOfLinesAndArcs)
{
    // (0,0) -> (4,0) -> (8,0), then a half circle of radius 2 up to (8,4),
    // then back to (4,4) and (0,4). Segment starts: 0, 1, 2, 6, 7.
    TestPath tp;
    tp.start(P(0, 0));
    tp.line(P(4, 0));
    tp.line(P(8, 0));
    tp.arc(makeArc(8, 2, 2, -kPi / 2, kPi));
    tp.line(P(4, 4));
    tp.line(P(0, 4));
    const GeoPath* path = tp.get();
    int32_t pos = -1;
    double t = -1, d = -1;
    GeoPathPoint q;

    // Without a hint: the whole range, nearest wins.
    ASSERT_EQ(geoNearestOnPath(P(11, 2), path, 0, 7, nullptr, pos, t, q, d), GEO_OK);
    EXPECT_EQ(pos, 2);
    EXPECT_NEAR(t, 0.5, 1e-12);
    EXPECT_NEAR(d, 1.0, 1e-12);
    EXPECT_NEAR(q.x, 10.0, 1e-12);
    ASSERT_EQ(geoNearestOnPath(P(2, 3), path, 0, 7, nullptr, pos, t, q, d), GEO_OK);
    EXPECT_EQ(pos, 7);
    EXPECT_NEAR(t, 0.5, 1e-12);
    // Equal distances: the earliest segment stays.
    ASSERT_EQ(geoNearestOnPath(P(4, -1), path, 0, 7, nullptr, pos, t, q, d), GEO_OK);
    EXPECT_EQ(pos, 0);
    EXPECT_NEAR(t, 1.0, 1e-12);
    // The range limits the segments looked at.
    ASSERT_EQ(geoNearestOnPath(P(11, 2), path, 6, 7, nullptr, pos, t, q, d), GEO_OK);
    EXPECT_EQ(pos, 6);

    // With a hint on the first segment, a point near the arc walks forwards
    // through the segments whose nearest point is their end.
    int32_t hint = 0;
    ASSERT_EQ(geoNearestOnPath(P(10.5, 1.0), path, 0, 7, &hint, pos, t, q, d), GEO_OK);
    EXPECT_EQ(pos, 2);
    EXPECT_EQ(hint, 2);
    EXPECT_GT(t, 0.0001);
    EXPECT_LT(t, 0.9999);
    // Inside the hinted segment: no walk.
    hint = 1;
    ASSERT_EQ(geoNearestOnPath(P(6, -1), path, 0, 7, &hint, pos, t, q, d), GEO_OK);
    EXPECT_EQ(pos, 1);
    EXPECT_NEAR(t, 0.5, 1e-12);
    // Backwards from the last segment to the first position, then stop.
    hint = 7;
    ASSERT_EQ(geoNearestOnPath(P(-3, 5), path, 6, 7, &hint, pos, t, q, d), GEO_OK);
    EXPECT_EQ(pos, 7);
    EXPECT_NEAR(t, 1.0, 1e-12); // (-3,5) is beyond the path's end: walks forward to the last position
    hint = 7;
    ASSERT_EQ(geoNearestOnPath(P(5, 5), path, 0, 7, &hint, pos, t, q, d), GEO_OK);
    EXPECT_EQ(pos, 6); // nearest at the start of the last segment, so the walk goes back to the segment before
    EXPECT_NEAR(q.x, 5.0, 1e-12);
    // Forward walk to the last position stops there.
    hint = 0;
    ASSERT_EQ(geoNearestOnPath(P(-1, 6), path, 0, 7, &hint, pos, t, q, d), GEO_OK);
    EXPECT_EQ(pos, 0); // t = 0 on the first segment walks backwards, at the first position already

    // Bad positions and segment kinds are refused.
    EXPECT_EQ(geoNearestOnPath(P(0, 0), path, 0, 8, nullptr, pos, t, q, d), GEO_BAD_ARG);
    EXPECT_EQ(geoNearestOnPath(P(0, 0), nullptr, 0, 1, nullptr, pos, t, q, d), GEO_BAD_ARG);
    hint = 9;
    EXPECT_EQ(geoNearestOnPath(P(0, 0), path, 0, 7, &hint, pos, t, q, d), GEO_BAD_ARG);
    TestPath bez;
    bez.start(P(0, 0));
    bez.points.push_back(P(1, 1));
    bez.codes.push_back(GEO_CODE_BEZIER_CONTROL);
    bez.points.push_back(P(2, 1));
    bez.codes.push_back(GEO_CODE_BEZIER_CONTROL);
    bez.points.push_back(P(3, 0));
    bez.codes.push_back(GEO_CODE_BEZIER_END);
    EXPECT_EQ(geoNearestOnPath(P(0, 0), bez.get(), 0, 0, nullptr, pos, t, q, d), GEO_BAD_CODE);
    // A truncated arc cannot be read past the end of the arrays.
    TestPath cut;
    cut.start(P(0, 0));
    cut.points.push_back(P(1, 1));
    cut.codes.push_back(GEO_CODE_ARC_MID);
    cut.points.push_back(P(1, 0));
    cut.codes.push_back(GEO_CODE_ARC_CENTRE);
    EXPECT_EQ(geoNearestOnPath(P(0, 0), cut.get(), 0, 0, nullptr, pos, t, q, d), GEO_BAD_CODE);
}

} // namespace
