// Properties of offsets on shapes made at random and on large ones: every
// point of a round offset lies at the distance from the source (within 2.5
// times the tolerance), no point of a bevel or mitre offset lies nearer;
// offsets wider than a frame or an annulus leave nothing; a polygon of
// 100,000 segments offsets; memory running out at any request frees
// everything.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "shapecore/kernel/memory_manager.h"
#include "shapecore/kernel/offset.h"
#include "shapecore/kernel/offset_bridges.h"
#include "shapecore/kernel/regions.h"
#include "tests/kernel/kernel_fixture.h"
#include "tests/kernel/offset_builders.h"
#include "tests/kernel/region_builders.h"

using rb::Polygon;

namespace {

class OffsetProperty : public KernelTest {
protected:
    void TearDown() override
    {
        geoMemFailAfter(-1);
        KernelTest::TearDown();
    }
};

// A simple polygon of n vertices: sorted random angles, random radii
// between 4 and 10 around the origin.
Polygon randomStar(std::mt19937& rng, int n)
{
    std::uniform_real_distribution<double> angle(0.0, 2.0 * M_PI), radius(4.0, 10.0);
    std::vector<double> angles(n);
    for (double& a : angles)
        a = angle(rng);
    std::sort(angles.begin(), angles.end());
    Polygon p;
    for (double a : angles) {
        const double r = radius(rng);
        p.push_back({r * std::cos(a), r * std::sin(a)});
    }
    return p;
}

// A smooth wavy outline of n vertices (radius 100 with waves of 7 and 23
// periods), coordinates rounded to thousandths.
Polygon wavyBlob(int n)
{
    Polygon p;
    for (int i = 0; i < n; ++i) {
        const double a = 2.0 * M_PI * i / n;
        const double r = 100.0 + 12.0 * std::sin(7.0 * a) + 5.0 * std::cos(23.0 * a);
        p.push_back({std::round(r * std::cos(a) * 1000.0) / 1000.0, std::round(r * std::sin(a) * 1000.0) / 1000.0});
    }
    return p;
}

// A closed outline of cubic Beziers: curve i runs from pts[i] to
// pts[i + 1] (the last back to the first) with the control points
// controls[2 i] and controls[2 i + 1].
GeoRegion* bezierOutline(const Polygon& pts, const Polygon& controls)
{
    const int n = static_cast<int>(pts.size());
    GeoPath* path = nullptr;
    if (geoFailed(geoCreatePath(n, &path, 3 * n + 1)))
        return nullptr;
    for (int i = 0; i <= 3 * n; ++i) {
        const rb::XY& q = i % 3 == 0 ? pts[static_cast<size_t>((i / 3) % n)]
                                     : controls[static_cast<size_t>(2 * (i / 3) + (i % 3) - 1)];
        path->points[i] = GeoPathPoint{q.y, q.x};
        path->codes[i] = i == 0 ? GEO_CODE_START : (i % 3 == 0 ? GEO_CODE_BEZIER_END : GEO_CODE_BEZIER_CONTROL);
    }
    geoUpdateSegmentBoxes(path);
    return rb::outlineRegion(path);
}

// The outline as a polygon of 64 points a curve, for measuring distances.
Polygon flattened(const Polygon& pts, const Polygon& controls)
{
    Polygon flat;
    const size_t n = pts.size();
    for (size_t i = 0; i < n; ++i) {
        const rb::XY q[4] = {pts[i], controls[2 * i], controls[2 * i + 1], pts[(i + 1) % n]};
        for (int k = 0; k < 64; ++k) {
            const double t = k / 64.0, u = 1 - t;
            flat.push_back({u * u * u * q[0].x + 3 * u * u * t * q[1].x + 3 * u * t * t * q[2].x + t * t * t * q[3].x,
                            u * u * u * q[0].y + 3 * u * u * t * q[1].y + 3 * u * t * t * q[2].y + t * t * t * q[3].y});
        }
    }
    return flat;
}

GeoRegion* regionOf(const Polygon& p)
{
    GeoRegion* region = rb::outlineRegion(rb::polygonPath(p));
    EXPECT_EQ(geoNormaliseOrientation(region), GEO_OK);
    return region;
}

} // namespace

TEST_F(OffsetProperty, RandomPolygonsLieAtTheDistance)
{
    std::mt19937 rng(20261214);
    const double tol = 0.1;
    for (int shape = 0; shape < 12; ++shape) {
        const Polygon p = randomStar(rng, 8 + 4 * shape);
        for (double d : {0.4, 1.5, -0.4, -1.0}) {
            double area[3] = {0.0, 0.0, 0.0};
            for (int connection : {0, 1, 2}) {
                GeoRegion* region = regionOf(p);
                GeoRegion* out = nullptr;
                ASSERT_EQ(geoOffsetListRegion(region, connection, 0, 0, &out, d, tol, 1), GEO_OK);
                const ob::DistanceRange range = ob::sampledDistances(out, {p});
                SCOPED_TRACE(testing::Message() << "shape " << shape << " d " << d << " connection " << connection);
                EXPECT_TRUE(range.linesAndBeziers);
                if (out != nullptr) {
                    EXPECT_GE(range.nearest, std::fabs(d) - 2.5 * tol);
                    if (connection == 1) {
                        EXPECT_LE(range.farthest, std::fabs(d) + 2.5 * tol);
                    }
                }
                if (d > 0) {
                    EXPECT_NE(out, nullptr); // growing always leaves a region
                }
                area[connection] = rb::netArea(out);
                geoFreeRegionList(out);
                geoFreeRegionList(region);
            }
            // A bevel lies between the round corner and the mitre: growing,
            // round <= bevel <= mitre; shrinking, the other way round.
            const double slack = 0.01 * area[1] + 0.05;
            const double low = d > 0 ? area[1] : area[2], high = d > 0 ? area[2] : area[1];
            EXPECT_LE(low, area[0] + slack) << "shape " << shape << " d " << d;
            EXPECT_LE(area[0], high + slack) << "shape " << shape << " d " << d;
        }
    }
}

// The same polygons far from the origin (coordinates about 1e8, where the
// steps' arithmetic would keep too few digits of the shape): every offset
// keeps its distance, and one is left wherever one is left at the origin.
TEST_F(OffsetProperty, PolygonsFarFromTheOriginLieAtTheDistance)
{
    std::mt19937 rng(20261214);
    const double tol = 0.1;
    for (int shape = 0; shape < 16; ++shape) {
        const Polygon p = randomStar(rng, 8 + 3 * shape);
        const double shift = shape % 2 == 0 ? 1e8 : -3e8;
        Polygon far = p;
        for (rb::XY& v : far) {
            v.x += shift;
            v.y -= shift / 2;
        }
        for (double d : {0.4, 1.5, -0.4, -1.0}) {
            for (int connection : {0, 1, 2}) {
                SCOPED_TRACE(testing::Message() << "shape " << shape << " d " << d << " connection " << connection);
                GeoRegion* nearRegion = regionOf(p);
                GeoRegion* farRegion = regionOf(far);
                GeoRegion* nearOut = nullptr;
                GeoRegion* farOut = nullptr;
                ASSERT_EQ(geoOffsetListRegion(nearRegion, connection, 0, 0, &nearOut, d, tol, 1), GEO_OK);
                ASSERT_EQ(geoOffsetListRegion(farRegion, connection, 0, 0, &farOut, d, tol, 1), GEO_OK);
                EXPECT_EQ(farOut == nullptr, nearOut == nullptr);
                if (farOut != nullptr) {
                    const ob::DistanceRange range = ob::sampledDistances(farOut, {far});
                    EXPECT_GE(range.nearest, std::fabs(d) - 2.5 * tol);
                    if (connection == 1) {
                        EXPECT_LE(range.farthest, std::fabs(d) + 2.5 * tol);
                    }
                    EXPECT_GT(farOut->boxMin.x, shift - 20.0) << "moved back where the polygon lies";
                }
                geoFreeRegionList(nearOut);
                geoFreeRegionList(farOut);
                geoFreeRegionList(nearRegion);
                geoFreeRegionList(farRegion);
            }
        }
    }
}

// Circles of arcs and of Beziers: every point at the radius plus or minus
// the distance, whatever the corner style (a circle has no corner).
// Pen outlines of open paths through random points (crossing themselves
// many times) and of random chains of Beziers: one outline, and every point
// of every contour the pen's half width from the path or more; exactly that
// with round joints and caps. (Straight and round joints once failed here
// on about one path in a hundred: slivers of holes, sharp turns of
// curves.)
TEST_F(OffsetProperty, RandomPathPenOutlinesLieAtTheDistance)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const double tol = 0.1;
    for (int iter = 0; iter < 300; ++iter) {
        const bool curves = iter % 3 == 2;
        std::vector<rb::XY> points;
        const int count = curves ? 1 + 3 * (1 + iter % 4) : 3 + iter % 12;
        for (int i = 0; i < count; ++i)
            points.push_back({20.0 * u(rng), 20.0 * u(rng)});
        const Polygon line = curves ? ob::bezierPolyline(points) : points;
        const double d = 0.3 + 2.5 * u(rng);
        for (const int connection : {0, 1, 2}) {
            for (const int cap : {0, 1}) {
                SCOPED_TRACE(testing::Message() << "path " << iter << " d " << d << " connection " << connection
                                                << " cap " << cap);
                ob::expectPenOutline(curves ? ob::bezierPath(points) : rb::openPath(points), line, connection, cap,
                                     d, tol);
            }
        }
    }
}

// Pen outlines with square caps (both styles) of random chains of 1 to 4
// Beziers, from a few seeds. Seed 2's third path (d 0.9468, straight
// joints) once kept a sliver hole whose short lines, dropped last,
// collapsed it to a line there and back 0.594 from the path.
TEST_F(OffsetProperty, SquareCapsOnCurvesLieAtTheDistance)
{
    const double tol = 0.1;
    for (const unsigned seed : {1u, 2u, 3u, 4u}) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> u(0.0, 1.0);
        for (int iter = 0; iter < 40; ++iter) {
            std::vector<rb::XY> points;
            const int count = 1 + 3 * (1 + iter % 4);
            for (int i = 0; i < count; ++i)
                points.push_back({20.0 * u(rng), 20.0 * u(rng)});
            const double d = 0.3 + 2.5 * u(rng);
            const Polygon line = ob::bezierPolyline(points);
            for (const int connection : {0, 1, 2}) {
                for (const int cap : {GEO_CAP_SQUARE, GEO_CAP_SQUARE_TOO}) {
                    SCOPED_TRACE(testing::Message() << "seed " << seed << " path " << iter << " d " << d
                                                    << " connection " << connection << " cap " << cap);
                    ob::expectPenOutline(ob::bezierPath(points), line, connection, cap, d, tol);
                }
            }
        }
    }
}

TEST_F(OffsetProperty, CirclesLieAtTheDistance)
{
    for (bool bezier : {false, true}) {
        for (double d : {2.0, -3.0}) {
            for (int connection : {0, 1, 2}) {
                GeoRegion* region =
                    rb::outlineRegion(bezier ? rb::bezierCirclePath(1, 2, 10) : rb::arcCirclePath(1, 2, 10, true));
                GeoRegion* out = nullptr;
                ASSERT_EQ(geoOffsetListRegion(region, connection, 0, 0, &out, d, 0.1, 1), GEO_OK);
                ASSERT_NE(out, nullptr);
                // The distance to the circle's centre is sampled through a
                // polygon of one point: the centre itself.
                const ob::DistanceRange range = ob::sampledDistances(out, {{{1, 2}}});
                SCOPED_TRACE(testing::Message() << bezier << " d " << d << " connection " << connection);
                EXPECT_GE(range.nearest, 10 + d - 0.25);
                EXPECT_LE(range.farthest, 10 + d + 0.25);
                geoFreeRegionList(out);
                geoFreeRegionList(region);
            }
        }
    }
}

// Random closed outlines of cubic Beziers through 6 to 17 points at sorted
// random angles (radii 6 to 10): smooth ones (tangents through the
// neighbours) and ones with a corner at every point (each curve bulged to a
// random side by up to a fifth of its chord); outlines whose curves cross
// are left out. Points close together make tight bends: shrunk, their arcs
// turn inside out. The source is measured as a
// polygon of 64 points a curve. Round corners: every sampled point at d +-
// 2.5 tol. Mitres and bevels reach farther at corners but never nearer (a
// straight joint line is drawn only across a gap of at most 5 tol, whose
// chord lies within 25 tol^2 / 8 r, at most 0.625 tol, of the round
// corner); a smooth outline has no corner, so every point lies at d +- 2.5
// tol with them too.
TEST_F(OffsetProperty, RandomBezierOutlinesLieAtTheDistance)
{
    std::mt19937 rng(41214);
    std::uniform_real_distribution<double> angle(0.0, 2.0 * M_PI), radius(6.0, 10.0), bulge(-0.2, 0.2);
    const double tol = 0.1;
    int simple = 0;
    for (int shape = 0; shape < 12; ++shape) {
        const bool smooth = shape % 2 == 0;
        const int n = 6 + shape;
        std::vector<double> angles(static_cast<size_t>(n));
        for (double& a : angles)
            a = angle(rng);
        std::sort(angles.begin(), angles.end());
        Polygon pts;
        for (double a : angles) {
            const double r = radius(rng);
            pts.push_back({r * std::cos(a), r * std::sin(a)});
        }
        // Control points of curve i from pts[i] to pts[i + 1].
        Polygon controls;
        for (int i = 0; i < n; ++i) {
            const rb::XY& p0 = pts[i];
            const rb::XY& p1 = pts[(i + 1) % n];
            if (smooth) {
                const rb::XY& before = pts[(i + n - 1) % n];
                const rb::XY& after = pts[(i + 2) % n];
                controls.push_back({p0.x + (p1.x - before.x) / 6, p0.y + (p1.y - before.y) / 6});
                controls.push_back({p1.x - (after.x - p0.x) / 6, p1.y - (after.y - p0.y) / 6});
            } else {
                const double b = bulge(rng);
                const rb::XY side{-(p1.y - p0.y) * b, (p1.x - p0.x) * b};
                controls.push_back({p0.x + (p1.x - p0.x) / 3 + side.x, p0.y + (p1.y - p0.y) / 3 + side.y});
                controls.push_back({p0.x + 2 * (p1.x - p0.x) / 3 + side.x, p0.y + 2 * (p1.y - p0.y) / 3 + side.y});
            }
        }
        const Polygon flat = flattened(pts, controls);
        // Points close together can make curves that cross: such outlines
        // are left out.
        if (!rb::isSimple(flat))
            continue;
        ++simple;
        for (double d : {0.5, 1.5, -0.5, -1.0}) {
            for (int connection : {0, 1, 2}) {
                GeoRegion* region = bezierOutline(pts, controls);
                ASSERT_NE(region, nullptr);
                GeoRegion* out = nullptr;
                ASSERT_EQ(geoOffsetListRegion(region, connection, 0, 0, &out, d, tol, 1), GEO_OK);
                SCOPED_TRACE(testing::Message() << "shape " << shape << (smooth ? " smooth" : " cornered") << " d "
                                                << d << " connection " << connection);
                EXPECT_NE(out, nullptr);
                const ob::DistanceRange range = ob::sampledDistances(out, {flat});
                EXPECT_TRUE(range.linesAndBeziers);
                EXPECT_GE(range.nearest, std::fabs(d) - 2.5 * tol);
                if (connection == 1 || smooth) {
                    EXPECT_LE(range.farthest, std::fabs(d) + 2.5 * tol);
                }
                geoFreeRegionList(out);
                geoFreeRegionList(region);
            }
        }
    }
    EXPECT_GE(simple, 6);
}

// Two cornered Bezier outlines from the random table above, whose tight
// bends (curves bulged near short chords) turn inside out when shrunk.
// Shrunk by 1.3 to 1.7 with straight corners, the first gave no region at
// all: its inverted arcs were removed, their neighbours joined by a line
// across the ground within the distance of the bend, and that contour ran
// out of the source, so the shrunk outline met the source and was dropped.
// Kept (as with the other corner styles), the loop removal cuts that ground
// away: one region at the distance, the same as with round corners.
TEST_F(OffsetProperty, TightBendsShrunkWithStraightCornersKeepTheCore)
{
    const Polygon pts = {{7.966, 1.092},   {6.473, 3.696},  {6.729, 4.932},   {5.414, 4.866},
                         {-2.530, 6.059},  {-9.022, 1.011}, {-9.041, -2.537}, {-5.841, -4.592},
                         {-0.187, -9.059}, {1.970, -8.720}, {5.530, -5.311}};
    const Polygon controls = {{7.7051, 2.0953},   {7.2074, 2.9634},   {6.6231, 4.0946},   {6.7083, 4.5067},
                              {6.2779, 5.1653},   {5.8395, 5.1432},   {2.9373, 6.4042},   {0.2894, 6.8021},
                              {-5.6019, 5.5443},  {-7.7658, 3.8615},  {-8.4646, -0.1747}, {-8.4709, -1.3576},
                              {-7.9057, -3.1157}, {-6.8393, -3.8004}, {-3.6769, -5.7266}, {-1.7923, -7.2156},
                              {0.5189, -8.8630},  {1.2382, -8.7502},  {2.4936, -6.8911},  {3.6800, -5.7547},
                              {5.6201, -2.9019},  {6.4322, -0.7676}};
    const Polygon flat = flattened(pts, controls);
    ASSERT_TRUE(rb::isSimple(flat));
    const double tol = 0.1;
    for (double d : {-1.3, -1.5, -1.7}) {
        double area[2] = {0.0, 0.0};
        for (int connection : {0, 1}) {
            GeoRegion* region = bezierOutline(pts, controls);
            GeoRegion* out = nullptr;
            ASSERT_EQ(geoOffsetListRegion(region, connection, 0, 0, &out, d, tol, 1), GEO_OK);
            SCOPED_TRACE(testing::Message() << "d " << d << " connection " << connection);
            EXPECT_EQ(rb::contourCount(out), 1);
            const ob::DistanceRange range = ob::sampledDistances(out, {flat});
            EXPECT_GE(range.nearest, -d - 2.5 * tol);
            EXPECT_LE(range.farthest, -d + 2.5 * tol);
            area[connection] = rb::netArea(out);
            geoFreeRegionList(out);
            geoFreeRegionList(region);
        }
        EXPECT_NEAR(area[0], area[1], 0.05) << d;
    }
}

// The second outline shrunk by 1.5 (tolerance 0.1 or 0.05; 0.01 is fine):
// the offset of one tight bend is shorter than 0.3 tol and is removed, so
// the corner between its neighbours has no single vertex. It must still be
// joined round the two source corners the bend lay between, not by a
// straight line across the ground within the distance of the bend (which
// came to 1.16 from the source), with round and straight corners.
TEST_F(OffsetProperty, ShortOffsetOfATightBendLeavesNoChord)
{
    const Polygon pts = {{7.3221, 0.6607},   {6.3177, 1.8776},   {4.9183, 7.1379},   {0.8224, 7.3661},
                         {-4.2594, 8.8049},  {-5.8867, 7.3540},  {-9.0854, 3.8037},  {-6.5125, 2.2545},
                         {-6.4646, -4.8710}, {-6.4287, -7.3656}, {-4.4595, -7.4893}, {6.7817, -4.1541},
                         {9.6377, -0.1263}};
    const Polygon controls = {{7.2162, 1.2553},   {6.8814, 1.6609},   {6.4094, 3.7795},   {5.9429, 5.5329},
                              {3.5629, 7.3911},   {2.1976, 7.4672},   {-0.6203, 8.7332},  {-2.3142, 9.2128},
                              {-4.6505, 8.1515},  {-5.1929, 7.6679},  {-7.3124, 6.4945},  {-8.3787, 5.3110},
                              {-8.4261, 2.9580},  {-7.5684, 2.4416},  {-5.2149, -0.1121}, {-5.1989, -2.4872},
                              {-6.1289, -5.6978}, {-6.1169, -6.5294}, {-5.7954, -7.7744}, {-5.1390, -7.8156},
                              {-1.1367, -4.9476}, {2.6104, -3.8359},  {7.4768, -2.6293},  {8.4288, -1.2867},
                              {8.8633, 0.1286},   {8.0915, 0.3910}};
    const Polygon flat = flattened(pts, controls);
    ASSERT_TRUE(rb::isSimple(flat));
    for (double tol : {0.1, 0.05}) {
        for (int connection : {0, 1}) {
            GeoRegion* region = bezierOutline(pts, controls);
            GeoRegion* out = nullptr;
            ASSERT_EQ(geoOffsetListRegion(region, connection, 0, 0, &out, -1.5, tol, 1), GEO_OK);
            const ob::DistanceRange range = ob::sampledDistances(out, {flat});
            EXPECT_GE(range.nearest, 1.5 - 2.5 * tol) << "tolerance " << tol << " connection " << connection;
            geoFreeRegionList(out);
            geoFreeRegionList(region);
        }
    }
}

// Offsets wider than the shape leave no region, through the outlines of a
// region tree: a frame 0..20 with the hole 5..15 shrunk by 3 (walls of 5),
// an annulus 6..10 shrunk by 2.5, an L of arms 3 wide shrunk by 2.
TEST_F(OffsetProperty, WiderThanTheShapeLeavesNothing)
{
    struct Case {
        const char* name;
        std::vector<GeoRegion*> (*make)();
        double d;
    };
    const std::vector<Case> cases = {
        {"frame", [] { return std::vector<GeoRegion*>{rb::square(0, 0, 20, 20), rb::square(5, 5, 15, 15)}; }, -3},
        {"annulus",
         [] {
             return std::vector<GeoRegion*>{rb::outlineRegion(rb::arcCirclePath(0, 0, 10, true)),
                                            rb::outlineRegion(rb::arcCirclePath(0, 0, 6, true))};
         },
         -2.5},
        {"L",
         [] {
             return std::vector<GeoRegion*>{
                 rb::outlineRegion(rb::polygonPath({{0, 0}, {20, 0}, {20, 3}, {3, 3}, {3, 20}, {0, 20}}))};
         },
         -2},
    };
    for (const Case& c : cases) {
        for (int connection : {0, 1, 2}) {
            GeoRegion* ring = nullptr;
            for (GeoRegion* g : c.make())
                geoRingAppend(g, ring);
            ASSERT_EQ(geoNormaliseOrientation(ring), GEO_OK);
            ASSERT_EQ(geoBuildNesting(0, ring), GEO_OK);
            ASSERT_EQ(geoOrientByNesting(ring, 1), GEO_OK);
            GeoRegion* result = nullptr;
            ASSERT_EQ(geoOffsetRegionTree(0, ring, 1, connection, connection, 0, 0, &result, c.d, 0.1), GEO_OK);
            ASSERT_EQ(geoSettleOutlineResults(result), GEO_OK) << c.name;
            EXPECT_EQ(rb::contourCount(result), 0) << c.name << " connection " << connection;
            geoFreeRegionList(result);
            geoFreeRegionList(ring);
        }
    }
}

// A wavy outline of 100,000 segments grows and shrinks into one outline of
// about the expected area (A + P d for a smooth outline, to first order).
TEST_F(OffsetProperty, HundredThousandSegmentsOffset)
{
    const int n = 100000;
    Polygon p;
    for (int i = 0; i < n; ++i) {
        const double a = 2.0 * M_PI * i / n;
        const double r = 1000.0 + 30.0 * std::sin(40.0 * a);
        p.push_back({r * std::cos(a), r * std::sin(a)});
    }
    double area = 0.0, perimeter = 0.0;
    for (int i = 0; i < n; ++i) {
        const rb::XY& a = p[i];
        const rb::XY& b = p[(i + 1) % n];
        area += 0.5 * (a.x * b.y - b.x * a.y);
        perimeter += std::hypot(b.x - a.x, b.y - a.y);
    }
    for (double d : {2.0, -2.0}) {
        GeoRegion* region = regionOf(p);
        GeoRegion* out = nullptr;
        const auto t0 = std::chrono::steady_clock::now();
        ASSERT_EQ(geoOffsetListRegion(region, 1, 0, 0, &out, d, 0.1, 1), GEO_OK);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        RecordProperty(d > 0 ? "grow_seconds" : "shrink_seconds", std::to_string(seconds));
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->next, out);
        EXPECT_NEAR(-out->area, area + perimeter * d, 0.002 * area) << d;
        geoFreeRegionList(out);
        geoFreeRegionList(region);
    }
}

// Memory running out at any request of the offset gives GEO_NO_MEMORY and
// leaves no block behind; with enough memory the offset succeeds. The open
// path is offset in the path form, both sides closed with end caps.
TEST_F(OffsetProperty, MemoryFailuresFreeEverything)
{
    // A pocket, a corner, a path running back and forth (its pen outline
    // is made by uniting the swept pieces) and a closed path enclosing
    // nothing (always made so).
    struct Shape {
        Polygon points;
        bool open;
    };
    const Shape shapes[] = {
        {{{0, 0}, {10, 0}, {10, 10}, {6, 10}, {6, 3}, {4, 3}, {4, 10}, {0, 10}}, false},
        {{{0, 0}, {10, 0}, {10, 6}}, true},
        {{{20, 0}, {16, 0}, {24, 0}, {8, 0}, {16, 0}}, true},
        {{{0, 0}, {10, 0}, {10, 5}, {10, 0}}, false},
    };
    for (const Shape& shape : shapes) {
        const bool open = shape.open;
        for (int connection : {0, 1, 2}) {
            for (int64_t grants = 0;; ++grants) {
                ASSERT_LT(grants, 20000);
                GeoRegion* region = nullptr;
                if (open)
                    ASSERT_EQ(geoRegionFromPath(rb::openPath(shape.points), &region), GEO_OK);
                else
                    region = regionOf(shape.points);
                GeoRegion* out = nullptr;
                geoMemFailAfter(grants);
                const GeoStatus st = geoOffsetRegion(connection, connection, 0, 0, &out, 1.5, 0.1, region, 1);
                geoMemFailAfter(-1);
                const bool made = out != nullptr;
                geoFreeRegionList(out);
                geoFreeRegionList(region);
                ASSERT_EQ(geoMemBlocksInUse(), 0) << open << " after " << grants << " grants";
                if (!geoFailed(st)) {
                    EXPECT_TRUE(made) << open << " " << connection;
                    break;
                }
                ASSERT_EQ(st, GEO_NO_MEMORY) << open << " after " << grants << " grants";
            }
        }
    }
}

// Every result region's stored area is the signed area of its own final
// contour: the traced loops are joined across the gaps of left-out pieces,
// then resegmented or simplified and cleared of short lines, and each step
// moves the contour. A wavy 1,000-vertex outline (coordinates rounded to
// thousandths) grown and shrunk by 1 % of its diagonal, round joints, leaves
// such gap-closed loops.
TEST_F(OffsetProperty, StoredAreasMatchTheFinalContours)
{
    const Polygon p = wavyBlob(1000);
    for (double d : {3.27, -3.27}) {
        for (int simplify : {0, 1}) {
            for (int listForm : {0, 1}) {
                GeoRegion* region = regionOf(p);
                GeoRegion* out = nullptr;
                const GeoStatus st = listForm ? geoOffsetListRegion(region, 1, 0, simplify, &out, d, 0.1, 1)
                                              : geoOffsetRegion(1, 1, 0, simplify, &out, d, 0.1, region, 1);
                ASSERT_EQ(st, GEO_OK);
                ASSERT_NE(out, nullptr);
                GeoRegion* g = out;
                do {
                    int orientation = 0;
                    double area = 0.0;
                    ASSERT_EQ(geoSignedArea(g->edges, orientation, area), GEO_OK);
                    EXPECT_NEAR(g->area, area, 1e-9 * std::max(1.0, std::fabs(area)))
                        << "d " << d << " simplify " << simplify << " list " << listForm;
                    g = g->next;
                } while (g != out);
                geoFreeRegionList(out);
                geoFreeRegionList(region);
            }
        }
    }
}

// A grown outline has a hole only where points lie farther than the distance
// from the source. The wavy blobs' valleys bend tighter than 3.27, so the
// joined offset passes there tangle and the loop tracing leaves small
// reversed loops, all within the distance of the source: no hole. A room
// 10 x 10 behind a slot 1 wide, grown by 1 with round joints, keeps its
// true hole: the room less 1 on every side, and between the slot's two
// rounded corners the piece under them: 64 + 1 - sqrt 3 / 4 - pi / 6
// (within the tolerance: re-segmentation may fold a rounded corner and the
// line beside it into one curve).
TEST_F(OffsetProperty, GrownOutlinesKeepOnlyTrueHoles)
{
    const Polygon room = {{0, 0}, {20, 0}, {20, 20}, {10.5, 20}, {10.5, 15}, {15, 15}, {15, 5},
                          {5, 5}, {5, 15}, {9.5, 15}, {9.5, 20}, {0, 20}};
    struct Case {
        Polygon shape;
        double d, tolerance;
        std::vector<double> holes;
    };
    const Case cases[] = {
        {wavyBlob(1000), 3.27, 0.1, {}},
        {wavyBlob(2000), 3.27, 0.1, {}},
        {room, 1.0, 0.1, {65.0 - std::sqrt(3.0) / 4.0 - M_PI / 6.0}},
        {room, 1.0, 0.001, {65.0 - std::sqrt(3.0) / 4.0 - M_PI / 6.0}},
    };
    for (const Case& c : cases) {
        GeoRegion* region = regionOf(c.shape);
        GeoRegion* out = nullptr;
        ASSERT_EQ(geoOffsetListRegion(region, 1, 0, 0, &out, c.d, c.tolerance, 1), GEO_OK);
        ASSERT_NE(out, nullptr);
        std::vector<double> holes;
        int outlines = 0;
        GeoRegion* g = out;
        do {
            if (g->area > 0.0)
                holes.push_back(g->area);
            else
                ++outlines;
            g = g->next;
        } while (g != out);
        SCOPED_TRACE(testing::Message() << c.shape.size() << " vertices, d " << c.d << ", tolerance " << c.tolerance);
        EXPECT_EQ(outlines, 1);
        EXPECT_EQ(holes.size(), c.holes.size());
        for (size_t i = 0; i < std::min(holes.size(), c.holes.size()); ++i)
            EXPECT_NEAR(holes[i], c.holes[i], c.tolerance);
        geoFreeRegionList(out);
        geoFreeRegionList(region);
    }
}

// The blobs shrunk by 3.27 with round joints: where the passes tangle at the
// bumps, loops of one traced piece remain whose stretches between passes
// were left out as short. Closed by a line they are slivers far below the
// tolerance and go; their end must not be moved onto their start (that took
// a round joint's end off its circle and left loops of about a quarter square
// unit, which simplification kept as outlines).
TEST_F(OffsetProperty, ShrunkBlobsLeaveOneOutline)
{
    for (int n : {1000, 2000}) {
        for (int simplify : {0, 1}) {
            GeoRegion* region = regionOf(wavyBlob(n));
            GeoRegion* out = nullptr;
            ASSERT_EQ(geoOffsetListRegion(region, 1, 0, simplify, &out, -3.27, 0.1, 1), GEO_OK);
            ASSERT_NE(out, nullptr);
            EXPECT_EQ(out->next, out) << n << " vertices, simplify " << simplify;
            EXPECT_LT(out->area, -28000.0) << n << " vertices, simplify " << simplify;
            geoFreeRegionList(out);
            geoFreeRegionList(region);
        }
    }
}

// A star of 500 dense spikes (sorted random angles, radii 60 to 100,
// coordinates rounded to thousandths) shrunk by 8 with round joints: the
// passes of the joined contour tangle at every spike, and the loop tracing
// leaves one loop larger than the source and pieces within the distance of
// it, none of them the shrunk star. The result must still be the star's
// core. Every vertex lies at least 60 from the centre and the polygon is
// star-shaped from it, so an edge spanning the angle t lies at least
// 60 cos(t / 2) from the centre (the sum of the sines of the two parts of t
// is at most 2 sin(t / 2)): the polygon holds the disc of radius
// rho = 60 cos(tmax / 2), and the shrunk one the disc of rho - 8. The area
// therefore lies between pi (rho - 8)^2 and the source's, and every sampled
// point of the result lies at 8 +- 2.5 tol from the source.
TEST_F(OffsetProperty, ShrunkSpikyStarKeepsItsCore)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> angle(0.0, 2.0 * M_PI), radius(60.0, 100.0);
    std::vector<double> angles(500);
    for (double& a : angles)
        a = angle(rng);
    std::sort(angles.begin(), angles.end());
    Polygon star;
    double widest = 2.0 * M_PI - angles.back() + angles.front();
    for (size_t i = 0; i < angles.size(); ++i) {
        const double r = radius(rng);
        star.push_back({std::round(r * std::cos(angles[i]) * 1000.0) / 1000.0,
                        std::round(r * std::sin(angles[i]) * 1000.0) / 1000.0});
        if (i > 0)
            widest = std::max(widest, angles[i] - angles[i - 1]);
    }
    // Rounding moves a vertex by at most 0.0005 * sqrt 2.
    const double core = 60.0 * std::cos(widest / 2.0) - 0.001 - 8.0;
    const double d = -8.0, tol = 0.1;
    GeoRegion* region = regionOf(star);
    GeoRegion* out = nullptr;
    ASSERT_EQ(geoOffsetListRegion(region, 1, 0, 0, &out, d, tol, 1), GEO_OK);
    ASSERT_NE(out, nullptr);
    const double area = rb::netArea(out);
    EXPECT_GT(area, M_PI * core * core);
    EXPECT_LT(area, std::fabs(region->area));
    const ob::DistanceRange range = ob::sampledDistances(out, {star});
    EXPECT_TRUE(range.linesAndBeziers);
    EXPECT_GE(range.nearest, -d - 2.5 * tol);
    EXPECT_LE(range.farthest, -d + 2.5 * tol);
    geoFreeRegionList(out);
    geoFreeRegionList(region);
}

// Crowded contours far from the origin (a kilometre, in millimetres), and
// long thin spikes crowded by the distance: their tips turn back almost half
// a turn (round joints once crossed them with a line through the tip), and
// their box holds millions of cells of half the distance (the ground goes
// without its grid). Every corner style keeps the distance. A vertex that
// is not a number fails cleanly or is left out, freeing everything.
TEST_F(OffsetProperty, FarAndVastCrowdedContoursKeepTheDistance)
{
    std::mt19937 rng(20261215);
    const double tol = 0.1;
    struct Case {
        const char* name;
        Polygon p;
        double d;
    };
    std::vector<Case> cases;
    Polygon far = randomStar(rng, 80);
    for (rb::XY& q : far) {
        q.x += 1e6;
        q.y -= 5e5;
    }
    cases.push_back({"star at 1e6", far, 3.0});
    cases.push_back({"star at 1e6 shrunk", far, -1.5});
    for (const int n : {100, 200, 400}) {
        Polygon spikes;
        for (int i = 0; i < n; ++i) {
            const double a = 2.0 * M_PI * i / n;
            const double r = i % 2 == 0 ? 10000.0 : 150.0;
            spikes.push_back({r * std::cos(a), r * std::sin(a)});
        }
        cases.push_back({"spikes", spikes, 4.0});
        cases.push_back({"spikes", spikes, 10.0});
        cases.push_back({"spikes shrunk", spikes, -0.8});
    }
    for (const Case& c : cases) {
        for (int connection : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << c.name << " of " << c.p.size() << " at " << c.d << " connection "
                                            << connection);
            GeoRegion* region = regionOf(c.p);
            GeoRegion* out = nullptr;
            ASSERT_EQ(geoOffsetListRegion(region, connection, 0, 0, &out, c.d, tol, 1), GEO_OK);
            ASSERT_NE(out, nullptr);
            const ob::DistanceRange range = ob::sampledDistances(out, {c.p});
            EXPECT_GE(range.nearest, std::fabs(c.d) - 2.5 * tol);
            if (connection == 1) {
                EXPECT_LE(range.farthest, std::fabs(c.d) + 2.5 * tol);
            }
            geoFreeRegionList(out);
            geoFreeRegionList(region);
        }
    }
    Polygon broken = randomStar(rng, 40);
    broken[17].y = std::nan("");
    for (int connection : {0, 1, 2}) {
        GeoRegion* region = rb::outlineRegion(rb::polygonPath(broken));
        GeoRegion* out = nullptr;
        const GeoStatus st = geoOffsetListRegion(region, connection, 0, 0, &out, 2.0, tol, 1);
        if (geoFailed(st)) {
            EXPECT_EQ(out, nullptr);
        }
        geoFreeRegionList(out);
        geoFreeRegionList(region);
    }
}
