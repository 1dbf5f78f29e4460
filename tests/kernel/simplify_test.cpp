#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernel/kernel_fixture.h"
#include "shapecore/kernel/math.h"
#include "shapecore/kernel/records.h"
#include "shapecore/kernel/simplify.h"

namespace {

GeoPathPoint P(double x, double y) { return GeoPathPoint{y, x}; }

constexpr double kDeg = M_PI / 180;

GeoPathPoint onCircle(const GeoPathPoint& c, double r, double a) { return P(c.x + r * std::cos(a), c.y + r * std::sin(a)); }

// The five points of an arc (start, midpoint, centre, angle pair, end).
std::vector<GeoPathPoint> arc(const GeoPathPoint& c, double r, double start, double sweep)
{
    GeoPathPoint ang;
    ang.x = start;
    ang.y = sweep;
    return {onCircle(c, r, start), onCircle(c, r, start + sweep / 2), c, ang, onCircle(c, r, start + sweep)};
}

// Builds a path from segments given as point lists (2 for a line, 5 for an
// arc), each starting where the previous one ends.
GeoPath* buildPath(const std::vector<std::vector<GeoPathPoint>>& segments)
{
    std::vector<GeoPathPoint> pts{segments.front().front()};
    std::vector<GeoCode> codes{0};
    for (const auto& seg : segments) {
        if (seg.size() == 2) {
            pts.push_back(seg[1]);
            codes.push_back(1);
        } else {
            for (int i = 1; i < 5; ++i) {
                pts.push_back(seg[i]);
                codes.push_back(static_cast<GeoCode>(3 + i));
            }
        }
    }
    GeoPath* path = nullptr;
    EXPECT_EQ(geoCreatePath(static_cast<int32_t>(segments.size()), &path, static_cast<int32_t>(pts.size())), GEO_OK);
    for (size_t i = 0; i < pts.size(); ++i) {
        path->points[i] = pts[i];
        path->codes[i] = codes[i];
    }
    EXPECT_EQ(geoUpdateSegmentBoxes(path), GEO_OK);
    return path;
}

std::vector<GeoPathPoint> line(const GeoPathPoint& a, const GeoPathPoint& b) { return {a, b}; }

std::vector<int> codesOf(const GeoPath* path) { return std::vector<int>(path->codes, path->codes + path->pointCount); }

class Simplify : public KernelTest {};

TEST_F(Simplify, CollinearLinesMergeOverPasses)
{
    GeoPath* path = buildPath({line(P(0, 0), P(1, 0)), line(P(1, 0), P(2, 0)), line(P(2, 0), P(3, 0))});
    int16_t changed = -1;
    ASSERT_EQ(geoSimplifyPath(path, 0.01, changed), GEO_OK);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(codesOf(path), (std::vector<int>{0, 1}));
    EXPECT_EQ(path->segmentCount, 1);
    EXPECT_EQ(path->points[1].x, 3);
    EXPECT_EQ(path->boxMin.x, 0);
    EXPECT_EQ(path->boxMax.x, 3);
    EXPECT_EQ(path->segmentMaxes[0].x, 3);
    geoFreePath(&path);
}

TEST_F(Simplify, TwoLines)
{
    struct Case {
        double turn; // degrees each line deviates from the chord
        double tol;
        bool merged;
    };
    const Case cases[] = {
        {5, 10, false},    // meeting at 170 degrees: never
        {1, 0.03, true},   // 178 degrees, joint 0.0175 off the chord
        {1, 0.01, false},
        {0, 0, true},      // straight
    };
    for (const Case& c : cases) {
        const GeoPathPoint j = onCircle(P(0, 0), 1, c.turn * kDeg);
        const GeoPathPoint q = P(j.x + std::cos(c.turn * kDeg), j.y - std::sin(c.turn * kDeg));
        GeoPath* path = buildPath({line(P(0, 0), j), line(j, q)});
        int16_t changed = -1;
        ASSERT_EQ(geoSimplifyPath(path, c.tol, changed), GEO_OK);
        EXPECT_EQ(changed, c.merged ? 1 : 0) << c.turn << " " << c.tol;
        EXPECT_EQ(path->segmentCount, c.merged ? 1 : 2);
        EXPECT_EQ(path->points[path->pointCount - 1].x, q.x);
        geoFreePath(&path);
    }
    // A line of no length is absorbed whatever the angle.
    GeoPathPoint out[5];
    GeoStatus result = 0;
    const GeoPathPoint a[2] = {P(0, 0), P(1, 0)};
    const GeoPathPoint b[2] = {P(1, 0), P(1, 1e-8)};
    ASSERT_EQ(geoMergeLines(a, b, out, result, 0.0), GEO_OK);
    EXPECT_EQ(result, GEO_OK);
    EXPECT_EQ(out[1].y, 1e-8);
    // Not joined.
    const GeoPathPoint c2[2] = {P(1.1, 0), P(2, 0)};
    EXPECT_EQ(geoMergeLines(a, c2, out, result, 1.0), GEO_BAD_ARG);
    EXPECT_EQ(result, GEO_NOT_FOUND);
}

TEST_F(Simplify, ArcsOfOneCircle)
{
    const GeoPathPoint c = P(1, 2);
    for (const double dir : {1.0, -1.0}) {
        // Two 60-degree arcs continuing each other: one of 120 degrees.
        GeoPath* path = buildPath({arc(c, 5, 10 * kDeg, dir * 60 * kDeg), arc(c, 5, (10 + dir * 60) * kDeg, dir * 60 * kDeg)});
        int16_t changed = 0;
        ASSERT_EQ(geoSimplifyPath(path, 0.001, changed), GEO_OK);
        ASSERT_EQ(changed, 1);
        ASSERT_EQ(codesOf(path), (std::vector<int>{0, 4, 5, 6, 7}));
        const GeoPathPoint* p = path->points;
        EXPECT_NEAR(p[2].x, 1, 1e-9);
        EXPECT_NEAR(p[2].y, 2, 1e-9);
        EXPECT_NEAR(p[3].x, 10 * kDeg, 1e-9);
        EXPECT_NEAR(p[3].y, dir * 120 * kDeg, 1e-9);
        const GeoPathPoint mid = onCircle(c, 5, (10 + dir * 60) * kDeg);
        EXPECT_NEAR(p[1].x, mid.x, 1e-9);
        EXPECT_NEAR(p[1].y, mid.y, 1e-9);
        const GeoPathPoint end = onCircle(c, 5, (10 + dir * 120) * kDeg);
        EXPECT_EQ(p[4].x, end.x);
        // Box of the merged arc.
        GeoPathPoint mn, mx;
        geoArcBox(p[0], p[2], p[3], mn, mx);
        EXPECT_EQ(path->boxMin.x, mn.x);
        EXPECT_EQ(path->boxMax.y, mx.y);
        geoFreePath(&path);
    }
    // Two quarter arcs would make a half circle: not below 162 degrees.
    GeoPath* path = buildPath({arc(c, 5, 0, M_PI / 2), arc(c, 5, M_PI / 2, M_PI / 2)});
    const GeoPathPoint before = path->points[1];
    int16_t changed = -1;
    ASSERT_EQ(geoSimplifyPath(path, 0.1, changed), GEO_OK);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(path->pointCount, 9);
    EXPECT_EQ(path->points[1].x, before.x);
    geoFreePath(&path);
}

TEST_F(Simplify, LineAndArc)
{
    const GeoPathPoint c = P(0, 0);
    const double r = 10;
    // A short chord continuing an arc on its circle becomes part of the arc.
    {
        GeoPath* path = buildPath({arc(c, r, 0, 60 * kDeg), line(onCircle(c, r, 60 * kDeg), onCircle(c, r, 62 * kDeg))});
        int16_t changed = 0;
        ASSERT_EQ(geoSimplifyPath(path, 0.01, changed), GEO_OK);
        ASSERT_EQ(codesOf(path), (std::vector<int>{0, 4, 5, 6, 7}));
        EXPECT_NEAR(path->points[2].x, 0, 1e-6);
        EXPECT_NEAR(path->points[3].y, 62 * kDeg, 1e-6);
        geoFreePath(&path);
    }
    // The same with the line first.
    {
        GeoPath* path = buildPath({line(onCircle(c, r, -2 * kDeg), onCircle(c, r, 0)), arc(c, r, 0, 60 * kDeg)});
        int16_t changed = 0;
        ASSERT_EQ(geoSimplifyPath(path, 0.01, changed), GEO_OK);
        ASSERT_EQ(codesOf(path), (std::vector<int>{0, 4, 5, 6, 7}));
        EXPECT_NEAR(path->points[3].x, 2 * M_PI - 2 * kDeg, 1e-6);
        EXPECT_NEAR(path->points[3].y, 62 * kDeg, 1e-6);
        geoFreePath(&path);
    }
    // A nearly flat arc followed by a line along its chord direction: one line.
    {
        const double big = 50000; // sagitta of a 10-long chord about 0.00025
        const GeoPathPoint bc = P(5, -big);
        const double radius = std::hypot(5, big);
        const double half = std::asin(5 / radius);
        const auto a = arc(bc, radius, M_PI / 2 + half, -2 * half);
        GeoPath* path = buildPath({a, line(a[4], P(20, 0))});
        int16_t changed = 0;
        ASSERT_EQ(geoSimplifyPath(path, 0.01, changed), GEO_OK);
        EXPECT_EQ(codesOf(path), (std::vector<int>{0, 1}));
        geoFreePath(&path);
    }
    // A line at a corner stays.
    {
        GeoPath* path = buildPath({line(P(10, -5), P(10, 0)), arc(c, r, 0, M_PI / 2)});
        int16_t changed = -1;
        ASSERT_EQ(geoSimplifyPath(path, 0.01, changed), GEO_OK);
        EXPECT_EQ(changed, 0);
        geoFreePath(&path);
    }
    // A line of no length is absorbed by the arc, which keeps its geometry.
    {
        const auto a = arc(c, r, 0, 45 * kDeg);
        const GeoPathPoint zero[2] = {a[4], P(a[4].x + 1e-8, a[4].y)};
        GeoPathPoint out[5];
        int32_t kind = 0;
        GeoStatus result = 0;
        ASSERT_EQ(geoMergeLineArc(a.data(), zero, 0, out, kind, result, 0.0), GEO_OK);
        EXPECT_EQ(result, GEO_OK);
        EXPECT_EQ(kind, GEO_SIMPLIFY_ARC);
        EXPECT_EQ(out[4].x, zero[1].x);
        EXPECT_EQ(out[3].y, 45 * kDeg);
        // Not joined.
        const GeoPathPoint apart[2] = {P(100, 100), P(101, 100)};
        EXPECT_EQ(geoMergeLineArc(a.data(), apart, 0, out, kind, result, 1.0), GEO_BAD_ARG);
    }
}

TEST_F(Simplify, LastNodeIsNeverPairedWithTheFirst)
{
    // A closed square whose bottom side was split at the path's start.
    GeoPath* path = buildPath({line(P(0.5, 0), P(1, 0)), line(P(1, 0), P(1, 1)), line(P(1, 1), P(0, 1)),
                               line(P(0, 1), P(0, 0)), line(P(0, 0), P(0.5, 0))});
    int16_t changed = -1;
    ASSERT_EQ(geoSimplifyPath(path, 0.1, changed), GEO_OK);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(path->segmentCount, 5);
    geoFreePath(&path);
}

TEST_F(Simplify, FailuresLeaveThePath)
{
    int16_t changed = -1;
    EXPECT_EQ(geoSimplifyPath(nullptr, 0.1, changed), GEO_BAD_ARG);
    EXPECT_EQ(changed, 0);
    GeoPath empty;
    EXPECT_EQ(geoSimplifyPath(&empty, 0.1, changed), GEO_BAD_ARG);

    // Lines, then a Bezier: -14, nothing changed although the lines would merge.
    GeoPath* path = nullptr;
    ASSERT_EQ(geoCreatePath(3, &path, 6), GEO_OK);
    const GeoPathPoint pts[6] = {P(0, 0), P(1, 0), P(2, 0), P(3, 1), P(4, 1), P(5, 0)};
    const GeoCode codes[6] = {0, 1, 1, 3, 3, 2};
    for (int i = 0; i < 6; ++i) {
        path->points[i] = pts[i];
        path->codes[i] = codes[i];
    }
    ASSERT_EQ(geoUpdateSegmentBoxes(path), GEO_OK);
    EXPECT_EQ(geoSimplifyPath(path, 0.1, changed), GEO_BAD_CODE);
    EXPECT_EQ(path->pointCount, 6);
    EXPECT_EQ(path->segmentCount, 3);
    EXPECT_EQ(path->points[1].x, 1);

    // An arc cut short.
    path->codes[3] = 4;
    path->codes[4] = 5;
    path->codes[5] = 6;
    EXPECT_EQ(geoSimplifyPath(path, 0.1, changed), GEO_BAD_CODE);
    geoFreePath(&path);

    // Bad tolerance.
    path = buildPath({line(P(0, 0), P(1, 0)), line(P(1, 0), P(2, 0))});
    EXPECT_EQ(geoSimplifyPath(path, -1, changed), GEO_BAD_ARG);
    EXPECT_EQ(geoSimplifyPath(path, NAN, changed), GEO_BAD_ARG);
    // Fewer segment boxes than segments.
    path->segmentCount = 1;
    EXPECT_EQ(geoSimplifyPath(path, 0.1, changed), GEO_BAD_ARG);
    geoFreePath(&path);
}

// A long run of collinear segments collapses over a few passes.
TEST_F(Simplify, LongRunsScale)
{
    const int n = 100000;
    std::vector<std::vector<GeoPathPoint>> segs;
    segs.reserve(n);
    for (int i = 0; i < n; ++i)
        segs.push_back(line(P(i, (i % 2) * 1e-9), P(i + 1, ((i + 1) % 2) * 1e-9)));
    GeoPath* path = buildPath(segs);
    int16_t changed = 0;
    ASSERT_EQ(geoSimplifyPath(path, 0.01, changed), GEO_OK);
    EXPECT_EQ(changed, 1);
    ASSERT_EQ(path->segmentCount, 1);
    EXPECT_EQ(path->points[1].x, n);
    geoFreePath(&path);
}

} // namespace
