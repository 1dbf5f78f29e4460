// Curve output assembly: join codes, handle factors, line spans with and
// without rounded corners, handle limiting and invalid input.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernel/kernel_fixture.h"
#include "shapecore/vectorize/curve_assembly.h"

namespace {

using CurveAssembly = KernelTest;

constexpr double DEG = M_PI / 180.0;

// A closed square of side 40 with a point on every corner, four line spans.
struct Square {
    std::vector<GeoXY> points = {{0, 0}, {40, 0}, {40, 40}, {0, 40}};
    std::vector<GeoChordRecord> pairs = {{90 * DEG, 40}, {90 * DEG, 40}, {90 * DEG, 40}, {90 * DEG, 40}};
    std::vector<GeoFitSpan> spans;
    GeoAssembly in;
    Square()
    {
        for (int k = 0; k < 4; ++k)
            spans.push_back({GEO_SPAN_LINE, k, (k + 1) % 4, 90 * DEG, 1, 0});
        in.spans = spans.data();
        in.spanCount = 4;
        in.pairs = pairs.data();
        in.points = points.data();
        in.pointCount = 4;
        in.closed = 1;
        in.sharpCorner = 1;
        in.tolerance = 0.15;
    }
};

TEST_F(CurveAssembly, JoinCodes)
{
    struct Case {
        int16_t kind;
        double angleDeg;
        double sides; // both segment lengths at the end point
        int level;
        int round;
        int code;
    } cases[] = {
        {GEO_SPAN_LINE, 90, 40, 1, 0, GEO_JOIN_LINE_SHARP},    // 90 < 95
        {GEO_SPAN_LINE, 90, 40, 1, 1, GEO_JOIN_LINE_SMOOTH},   // round corners
        {GEO_SPAN_LINE, 100, 40, 1, 0, GEO_JOIN_LINE_SHARP},   // < 110 with long sides
        {GEO_SPAN_LINE, 100, 5, 1, 0, GEO_JOIN_LINE_SMOOTH},   // short sides
        {GEO_SPAN_CURVE, 100, 40, 1, 0, GEO_JOIN_CURVE_SHARP},
        {GEO_SPAN_CURVE, 120, 40, 1, 0, GEO_JOIN_CURVE_SMOOTH},
        {GEO_SPAN_CURVE, 120, 40, 4, 0, GEO_JOIN_CURVE_SHARP}, // level 4: < 135
        {GEO_SPAN_CURVE, 120, 40, 9, 0, GEO_JOIN_CURVE_SHARP}, // above 4 acts as 4
        {GEO_SPAN_CURVE, 100, 40, -3, 1, GEO_JOIN_CURVE_SMOOTH},
        {GEO_SPAN_ROUND_CORNER, 100, 40, 1, 0, GEO_JOIN_CORNER},
    };
    for (const Case& c : cases) {
        Square sq;
        for (auto& p : sq.pairs)
            p.chord = c.sides;
        sq.spans[0].kind = c.kind;
        sq.spans[0].endAngle = c.angleDeg * DEG;
        sq.in.sharpCorner = c.level;
        sq.in.roundCorner = c.round;
        EXPECT_EQ(geoSpanJoinCode(sq.in, 0), c.code) << c.kind << " " << c.angleDeg << " level " << c.level;
    }
    // The last span of an open run ends exactly.
    Square open;
    open.in.closed = 0;
    open.in.roundCorner = 1;
    EXPECT_EQ(geoSpanJoinCode(open.in, 3), GEO_JOIN_LINE_SHARP);
}

TEST_F(CurveAssembly, ShortHandleFactor)
{
    const double p = geoAssemblyPixelStep(2, 1.0);
    EXPECT_EQ(p, 3.0);
    EXPECT_EQ(geoAssemblyPixelStep(1, 4.0), 3.0);
    EXPECT_EQ(geoAssemblyPixelStep(2, 0.0), 3.0);
    EXPECT_DOUBLE_EQ(geoShortHandleFactor(p, 9.0), 0.333); // L <= 3p
    EXPECT_DOUBLE_EQ(geoShortHandleFactor(p, 12.0), 0.25); // moved by exactly 3
}

TEST_F(CurveAssembly, SquareKeepsOrRoundsItsCorners)
{
    for (int round : {0, 1}) {
        Square sq;
        sq.in.roundCorner = round;
        GeoPath* path = nullptr;
        ASSERT_EQ(geoBuildFittedPath(sq.in, &path), GEO_OK);
        int lines = 0, curves = 0;
        for (int32_t i = 1; i < path->pointCount; ++i) {
            lines += path->codes[i] == GEO_CODE_LINE_END;
            curves += path->codes[i] == GEO_CODE_BEZIER_END;
        }
        EXPECT_EQ(lines, 4) << round;
        EXPECT_EQ(curves, round ? 4 : 0);
        const GeoPathPoint a = path->points[0], b = path->points[path->pointCount - 1];
        EXPECT_NEAR(a.x, b.x, 1e-12);
        EXPECT_NEAR(a.y, b.y, 1e-12);
        if (round == 0) {
            EXPECT_EQ(a.x, 0.0);
            EXPECT_EQ(path->points[1].x, 40.0);
        } else {
            // A side of 40 is cut 3 units from each corner.
            EXPECT_DOUBLE_EQ(a.x, 3.0);
        }
        geoFreePath(&path);
    }
}

TEST_F(CurveAssembly, ClosingFilletLeadsIntoTheFirstCurve)
{
    // A ring of a curve span (points 0..3) and a line span (3, 4, back to 0)
    // whose end at point 0 is a smooth join: the fillet there runs from the
    // line into the first curve through the curve's own start control
    // point, so every point of the path stays near the ring (far from the
    // origin, which a stale control point would pull it toward).
    std::vector<GeoXY> pts = {{0, 60}, {6.34, 61}, {8.4, 58.49}, {6.34, 53}, {0, 54}};
    std::vector<GeoChordRecord> pairs = {
        {1.727, 6.418}, {2.102, 3.247}, {2.095, 5.864}, {1.773, 6.418}, {1.727, 6.0}};
    std::vector<GeoFitSpan> spans = {{GEO_SPAN_CURVE, 0, 3, 1.773, 1, 5}, {GEO_SPAN_LINE, 3, 0, 1.727, 1, 0}};
    GeoAssembly in;
    in.spans = spans.data();
    in.spanCount = 2;
    in.pairs = pairs.data();
    in.points = pts.data();
    in.pointCount = 5;
    in.closed = 1;
    in.sharpCorner = 0;
    in.tolerance = 1.5;
    ASSERT_EQ(geoSpanJoinCode(in, 1), GEO_JOIN_LINE_SMOOTH);
    GeoPath* path = nullptr;
    ASSERT_EQ(geoBuildFittedPath(in, &path), GEO_OK);
    for (int32_t i = 0; i < path->pointCount; ++i) {
        EXPECT_GT(path->points[i].y, 51.0) << i;
        EXPECT_LT(path->points[i].y, 63.0) << i;
        EXPECT_GT(path->points[i].x, -2.0) << i;
    }
    EXPECT_NEAR(path->points[0].x, path->points[path->pointCount - 1].x, 1e-12);
    EXPECT_NEAR(path->points[0].y, path->points[path->pointCount - 1].y, 1e-12);
    geoFreePath(&path);
}

TEST_F(CurveAssembly, InvalidModeOrKind)
{
    Square sq;
    GeoPath* path = nullptr;
    sq.in.mode = 3;
    EXPECT_EQ(geoBuildFittedPath(sq.in, &path), GEO_BAD_ARG);
    sq.in.mode = 2;
    sq.spans[2].kind = 40;
    EXPECT_EQ(geoBuildFittedPath(sq.in, &path), GEO_BAD_ARG);
    EXPECT_EQ(path, nullptr);
}

TEST_F(CurveAssembly, HandlesPulledTowardTheChord)
{
    // One piece with a chord of 10 and tolerance 0.3: o = 4/3 x 0.15 = 0.2,
    // scaled by 0.6 + 0.4 (10 - 0.4) / 9.6 = 1.0 (50 o = 10 is not above c).
    GeoXY chain[4] = {{0, 0}, {2, 3}, {8, 0.1}, {10, 0}};
    geoLimitHandles(chain, 4, 0.3);
    EXPECT_NEAR(chain[1].y, 0.2, 1e-12);
    EXPECT_NEAR(chain[1].x, 2.0 * 0.2 / 3.0, 1e-12);
    EXPECT_EQ(chain[2].y, 0.1);
}

TEST_F(CurveAssembly, SingleClosedCurveSpanIsOneRing)
{
    const int n = 48;
    std::vector<GeoXY> pts;
    std::vector<GeoChordRecord> pairs;
    const double side = 2 * 30 * std::sin(M_PI / n);
    for (int i = 0; i < n; ++i) {
        pts.push_back({30 * std::cos(2 * M_PI * i / n), 30 * std::sin(2 * M_PI * i / n)});
        pairs.push_back({M_PI - 2 * M_PI / n, side});
    }
    GeoFitSpan span{GEO_SPAN_CURVE, 0, 0, M_PI - 2 * M_PI / n, 0.2, side};
    GeoAssembly in;
    in.spans = &span;
    in.spanCount = 1;
    in.pairs = pairs.data();
    in.points = pts.data();
    in.pointCount = n;
    in.closed = 1;
    in.tolerance = 0.15;
    GeoPath* path = nullptr;
    ASSERT_EQ(geoBuildFittedPath(in, &path), GEO_OK);
    EXPECT_LT(path->segmentCount, n);
    for (int32_t i = 0; i < path->pointCount; ++i) {
        if (path->codes[i] != GEO_CODE_BEZIER_CONTROL) {
            EXPECT_NEAR(std::hypot(path->points[i].x, path->points[i].y), 30.0, 0.05);
        }
    }
    EXPECT_DOUBLE_EQ(path->points[0].x, path->points[path->pointCount - 1].x);
    geoFreePath(&path);
}

TEST_F(CurveAssembly, SegmentBoxesOnlyWhenAsked)
{
    // The same rounded square with and without its segment boxes: the same
    // points and codes; the boxes hold every segment's points when asked
    // for (and the path box all of them), and stay zero otherwise.
    Square with, without;
    with.in.roundCorner = without.in.roundCorner = 1;
    without.in.segmentBoxes = false;
    GeoPath *a = nullptr, *b = nullptr;
    ASSERT_EQ(geoBuildFittedPath(with.in, &a), GEO_OK);
    ASSERT_EQ(geoBuildFittedPath(without.in, &b), GEO_OK);
    ASSERT_EQ(a->pointCount, b->pointCount);
    ASSERT_EQ(a->segmentCount, b->segmentCount);
    for (int32_t i = 0; i < a->pointCount; ++i) {
        EXPECT_EQ(a->codes[i], b->codes[i]) << i;
        EXPECT_EQ(a->points[i].x, b->points[i].x) << i;
        EXPECT_EQ(a->points[i].y, b->points[i].y) << i;
    }
    int32_t k = 0;
    for (int32_t pos = 0; pos + 1 < a->pointCount; ++k) {
        const int32_t step = a->codes[pos + 1] == GEO_CODE_LINE_END ? 1 : 3;
        for (int32_t i = pos; i <= pos + step; ++i) {
            EXPECT_GE(a->points[i].x, a->segmentMins[k].x - 1e-12) << k;
            EXPECT_LE(a->points[i].x, a->segmentMaxes[k].x + 1e-12) << k;
            if (a->codes[i] != GEO_CODE_BEZIER_CONTROL) {
                EXPECT_GE(a->points[i].y, a->boxMin.y - 1e-12) << i;
                EXPECT_LE(a->points[i].y, a->boxMax.y + 1e-12) << i;
            }
        }
        EXPECT_EQ(b->segmentMins[k].x, 0.0) << k;
        EXPECT_EQ(b->segmentMaxes[k].y, 0.0) << k;
        pos += step;
    }
    EXPECT_EQ(k, a->segmentCount);
    geoFreePath(&a);
    geoFreePath(&b);
}

} // namespace
