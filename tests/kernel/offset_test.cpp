// Offsetting of regions against closed forms worked out by hand.
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "shapecore/kernel/offset.h"
#include "shapecore/kernel/offset_bridges.h"
#include "shapecore/kernel/regions.h"
#include "tests/kernel/kernel_fixture.h"
#include "tests/kernel/offset_builders.h"
#include "tests/kernel/region_builders.h"

namespace {

class Offset : public KernelTest {
protected:
    void TearDown() override
    {
        geoMemFailAfter(-1);
        KernelTest::TearDown();
    }
};

// Areas of the result regions from their contours (outlines positive).
std::vector<double> areas(GeoRegion* ring)
{
    std::vector<double> v;
    if (ring == nullptr)
        return v;
    GeoRegion* g = ring;
    do {
        int orientation = 0;
        double area = 0.0;
        EXPECT_EQ(geoSignedArea(g->edges, orientation, area), GEO_OK);
        v.push_back(-area);
        g = g->next;
    } while (g != ring);
    return v;
}

// Codes of every result contour are lines and Beziers only.
bool linesAndBeziers(GeoRegion* ring)
{
    GeoRegion* g = ring;
    do {
        const GeoPath* p = g->edges->path;
        for (int32_t i = 1; i < p->pointCount; ++i)
            if (p->codes[i] != GEO_CODE_LINE_END && p->codes[i] != GEO_CODE_BEZIER_CONTROL &&
                p->codes[i] != GEO_CODE_BEZIER_END)
                return false;
        g = g->next;
    } while (g != ring);
    return true;
}

// The square 0..100 with every corner cut by a chamfer of legs 0.01 and
// 0.02, whose offsets are shorter than 0.3 tol and so removed before the
// corners are joined; the contour begins just after a chamfer or with one.
constexpr double kChamfer = 0.01;

GeoRegion* chamferedSquare(bool startWithChamfer)
{
    const double e = kChamfer;
    rb::Polygon p = {{2 * e, 0},   {100 - e, 0}, {100, 2 * e}, {100, 100 - e},
                     {100 - 2 * e, 100}, {e, 100}, {0, 100 - 2 * e}, {0, e}};
    if (startWithChamfer)
        std::rotate(p.begin(), p.end() - 1, p.end());
    return rb::outlineRegion(rb::polygonPath(p));
}

} // namespace

TEST_F(Offset, ClosedFormsOfSquaresAndCircles)
{
    const double a = 100, d = 10;
    struct Case {
        const char* name;
        GeoRegion* (*make)();
        double d;
        int connection;
        double area; // of the single result region
        double slack;
    };
    const double pi = M_PI;
    // The chamfered square: area and perimeter, and the two turns at each
    // corner (atan 2 and atan 1/2). Grown, its corners are the joints of a
    // polygon of eight vertices, as if the chamfers' offsets were there.
    const double e = kChamfer;
    const double ca = a * a - 4 * e * e, cp = 4 * (a - 3 * e) + 4 * std::sqrt(5.0) * e;
    const double bevels = 8 * d * d * (std::tan(std::atan(2.0) / 4) + std::tan(std::atan(0.5) / 4));
    const std::vector<Case> cases = {
        {"square round", [] { return rb::square(0, 0, 100, 100); }, d, 1, a * a + 4 * a * d + pi * d * d, 0.5},
        {"square mitre", [] { return rb::square(0, 0, 100, 100); }, d, 2, (a + 2 * d) * (a + 2 * d), 1e-6},
        {"square bevel", [] { return rb::square(0, 0, 100, 100); }, d, 0,
         (a + 2 * d) * (a + 2 * d) - (12 - 8 * std::sqrt(2.0)) * d * d, 1e-6},
        {"chamfered square round", [] { return chamferedSquare(false); }, d, 1, ca + cp * d + pi * d * d, 0.5},
        {"chamfered square bevel", [] { return chamferedSquare(true); }, d, 0, ca + cp * d + bevels, 1e-6},
        {"square shrunk", [] { return rb::square(0, 0, 100, 100); }, -d, 1, (a - 2 * d) * (a - 2 * d), 1e-6},
        {"square shrunk mitre", [] { return rb::square(0, 0, 100, 100); }, -d, 2, (a - 2 * d) * (a - 2 * d), 1e-6},
        {"arc circle grown", [] { return rb::outlineRegion(rb::arcCirclePath(0, 0, 20, true)); }, 5, 1, pi * 625, 1.0},
        {"arc circle shrunk", [] { return rb::outlineRegion(rb::arcCirclePath(0, 0, 20, true)); }, -5, 1, pi * 225,
         0.5},
        {"Bezier circle grown", [] { return rb::outlineRegion(rb::bezierCirclePath(0, 0, 20)); }, 5, 1, pi * 625, 2.0},
        {"Bezier circle shrunk", [] { return rb::outlineRegion(rb::bezierCirclePath(0, 0, 20)); }, -5, 2, pi * 225,
         2.0},
    };
    for (const Case& c : cases) {
        for (int listForm = 0; listForm < 2; ++listForm) {
            GeoRegion* region = c.make();
            ASSERT_NE(region, nullptr) << c.name;
            GeoRegion* out = nullptr;
            const GeoStatus st = listForm ? geoOffsetListRegion(region, c.connection, 0, 0, &out, c.d, 0.1, 1)
                                          : geoOffsetRegion(c.connection, c.connection, 0, 0, &out, c.d, 0.1, region, 1);
            ASSERT_EQ(st, GEO_OK) << c.name;
            const std::vector<double> got = areas(out);
            ASSERT_EQ(got.size(), 1u) << c.name << " list " << listForm;
            EXPECT_NEAR(got[0], c.area, c.slack) << c.name << " list " << listForm;
            EXPECT_TRUE(linesAndBeziers(out)) << c.name;
            geoFreeRegionList(out);
            geoFreeRegionList(region);
        }
    }
}

// Distances equal to features of the shape make passes of the offset meet
// exactly (joints through joints, walls that touch): the result still lies
// at the distance. A pocket whose mouth is exactly 2 wide, grown by 1, keeps
// a hole of 4 - pi between the round corners of its 2 x 2 inner square; a
// staircase of unit steps grown by 1 covers A + P + 6 pi / 4 - 2 (six convex
// and two concave right angles).
TEST_F(Offset, DistanceEqualToFeaturesStaysAtTheDistance)
{
    const double pi = M_PI;
    struct Case {
        const char* name;
        rb::Polygon polygon;
        std::vector<double> areas; // outlines positive, sorted
    };
    const std::vector<Case> cases = {
        {"pocket",
         {{555, 344}, {556, 344}, {556, 345}, {558, 345}, {558, 344}, {560, 344}, {560, 345}, {561, 345}, {561, 347},
          {560, 347}, {560, 348}, {558, 348}, {558, 347}, {557, 347}, {557, 352}, {565, 352}, {565, 340}, {555, 340}},
         {-(4 - pi)}},
        {"staircase",
         {{582, 395}, {583, 395}, {583, 398}, {584, 398}, {584, 404}, {570, 404}, {570, 390}, {582, 390}},
         {183 + 56 + 6 * pi / 4 - 2}},
    };
    for (const Case& c : cases) {
        for (int listForm = 0; listForm < 2; ++listForm) {
            GeoRegion* region = rb::outlineRegion(rb::polygonPath(c.polygon));
            ASSERT_EQ(geoNormaliseOrientation(region), GEO_OK);
            GeoRegion* out = nullptr;
            const GeoStatus st = listForm ? geoOffsetListRegion(region, 1, 0, 0, &out, 1.0, 0.1, 1)
                                          : geoOffsetRegion(1, 1, 0, 0, &out, 1.0, 0.1, region, 1);
            ASSERT_EQ(st, GEO_OK) << c.name;
            std::vector<double> got = areas(out);
            std::sort(got.begin(), got.end());
            ASSERT_GE(got.size(), c.areas.size()) << c.name;
            // The largest outline is not always worked out: compare the first.
            EXPECT_NEAR(got[0], c.areas[0], 2e-3) << c.name << " list " << listForm;
            const ob::DistanceRange range = ob::sampledDistances(out, {c.polygon});
            EXPECT_TRUE(range.linesAndBeziers) << c.name;
            EXPECT_GE(range.nearest, 1.0 - 0.25) << c.name << " list " << listForm;
            EXPECT_LE(range.farthest, 1.0 + 0.25) << c.name << " list " << listForm;
            geoFreeRegionList(out);
            geoFreeRegionList(region);
        }
    }
}

// Collinear source edges whose offsets mitres extend over one another (a
// staircase with a small step down, all edges axis-parallel): shrunk by 2
// with mitres the region is the erosion by a 4 x 4 square, 425 (counted on
// the half-unit grid).
TEST_F(Offset, CollinearEdgesExtendedByMitres)
{
    const rb::Polygon stairs = {{572, 135}, {573, 135}, {573, 134}, {575, 134}, {575, 135}, {577, 135},
                                {577, 136}, {581, 136}, {581, 137}, {584, 137}, {584, 138}, {587, 138},
                                {587, 139}, {588, 139}, {588, 138}, {589, 138}, {589, 139}, {592, 139},
                                {592, 140}, {600, 140}, {600, 160}, {572, 160}};
    for (int listForm = 0; listForm < 2; ++listForm) {
        GeoRegion* region = rb::outlineRegion(rb::polygonPath(stairs));
        ASSERT_EQ(geoNormaliseOrientation(region), GEO_OK);
        GeoRegion* out = nullptr;
        const GeoStatus st = listForm ? geoOffsetListRegion(region, 2, 0, 0, &out, -2.0, 0.1, 1)
                                      : geoOffsetRegion(2, 2, 0, 0, &out, -2.0, 0.1, region, 1);
        ASSERT_EQ(st, GEO_OK);
        EXPECT_NEAR(rb::netArea(out), 425.0, 0.01) << "list " << listForm;
        geoFreeRegionList(out);
        geoFreeRegionList(region);
    }
}

// A square 0..20 with a cavity 5..15 open through a mouth 1 wide, its
// bottom edge dented by six small notches (more segments than the result
// filter tests by a plain scan, so it tests the results against its index
// of the source; grown by 1 the notches fill), grown by 1: the mouth closes
// and the cavity leaves a hole outside the source: [6, 14] squared with
// mitres. A bevel cuts a right corner 1 from its vertex, so below the mouth
// the two bevels leave a tent of height 1.5 - sqrt 2 and area
// (1.5 - sqrt 2)^2 in the hole. The outline is 22 x 22 (bevels: less the
// four corners, 12 - 8 sqrt 2, and the same tent as a notch at the top of
// the mouth).
TEST_F(Offset, MouthClosedByGrowingLeavesTheCavityAsAHole)
{
    rb::Polygon shape = {{0, 0}};
    for (int k = 1; k <= 6; ++k)
        shape.insert(shape.end(), {{3.0 * k - 0.02, 0}, {3.0 * k - 0.01, 0.01}, {3.0 * k, 0}});
    shape.insert(shape.end(), {{20, 0}, {20, 20}, {10.5, 20}, {10.5, 15}, {15, 15}, {15, 5}, {5, 5}, {5, 15},
                               {9.5, 15}, {9.5, 20}, {0, 20}});
    struct Case {
        int connection;
        double hole, outline;
    };
    const double bevels = 12.0 - 8.0 * std::sqrt(2.0);
    const double tent = (1.5 - std::sqrt(2.0)) * (1.5 - std::sqrt(2.0));
    for (const Case& c : {Case{2, 64.0, 484.0}, Case{0, 64.0 + tent, 484.0 - bevels - tent}}) {
        GeoRegion* region = rb::outlineRegion(rb::polygonPath(shape));
        ASSERT_EQ(geoNormaliseOrientation(region), GEO_OK);
        GeoRegion* out = nullptr;
        ASSERT_EQ(geoOffsetRegion(c.connection, c.connection, 0, 0, &out, 1.0, 0.1, region, 1), GEO_OK);
        std::vector<double> got = areas(out);
        std::sort(got.begin(), got.end());
        ASSERT_EQ(got.size(), 2u) << c.connection;
        EXPECT_NEAR(got[0], -c.hole, 1e-3) << c.connection;
        EXPECT_NEAR(got[1], c.outline, 1e-3) << c.connection;
        geoFreeRegionList(out);
        geoFreeRegionList(region);
    }
}

// Closed paths drawn out and back over themselves enclose nothing and have
// no area. They count as outlines: grown, they become the outline round the
// path (one region, every point at the distance from it, the bars' areas
// worked out by hand: a bar 10 long, grown by 1 with straight corners, is a
// 12 x 2 rectangle, the turn back squared off; with round ones 20 + pi);
// shrunk, nothing is left. Side 1 traced the outline as a hole, so growing
// left nothing and shrinking gave the outline.
TEST_F(Offset, ClosedPathsEnclosingNothingGrowIntoTheirOutline)
{
    const double root58 = std::sqrt(58.0);
    struct Case {
        const char* name;
        rb::Polygon path;
        double straight, round; // areas grown by 1 (0: not worked out)
    };
    const Case cases[] = {
        {"bar out and back", {{0, 0}, {10, 0}}, 24.0, 20.0 + M_PI},
        {"slanted bar", {{0, 0}, {3, 7}}, 2.0 * root58 + 4.0, 2.0 * root58 + M_PI},
        {"bar back in two pieces", {{0, 0}, {10, 0}, {5, 0}}, 24.0, 20.0 + M_PI},
        {"branch", {{0, 0}, {10, 0}, {10, 5}, {10, 0}}, 0.0, 0.0},
        {"three sides of a square", {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {10, 10}, {10, 0}}, 0.0, 0.0},
    };
    const double tol = 0.1;
    for (const Case& c : cases) {
        for (int listForm = 0; listForm < 2; ++listForm) {
            for (int connection = 0; connection < 3; ++connection) {
                for (double d : {1.0, -1.0}) {
                    SCOPED_TRACE(testing::Message() << c.name << " list " << listForm << " connection " << connection
                                                    << " d " << d);
                    GeoRegion* region = rb::outlineRegion(rb::polygonPath(c.path));
                    ASSERT_NE(region, nullptr);
                    ASSERT_EQ(region->area, 0.0);
                    GeoRegion* out = nullptr;
                    const GeoStatus st = listForm ? geoOffsetListRegion(region, connection, 0, 0, &out, d, tol, 1)
                                                  : geoOffsetRegion(connection, 1, 0, 0, &out, d, tol, region, 1);
                    ASSERT_EQ(st, GEO_OK);
                    if (d < 0.0) {
                        EXPECT_EQ(out, nullptr);
                    } else {
                        ASSERT_EQ(rb::contourCount(out), 1);
                        EXPECT_LT(out->area, 0.0); // an outline
                        const double area = connection == 1 ? c.round : c.straight;
                        if (area > 0.0)
                            EXPECT_NEAR(-out->area, area, 0.05);
                        const ob::DistanceRange range = ob::sampledDistances(out, {c.path});
                        EXPECT_GE(range.nearest, d - 2.5 * tol);
                        if (connection == 1)
                            EXPECT_LE(range.farthest, d + 2.5 * tol);
                    }
                    geoFreeRegionList(out);
                    geoFreeRegionList(region);
                }
            }
        }
    }
}

// A closed contour crosses itself where two of its segments cross or touch
// away from the points where neighbours meet (the closing point too).
TEST_F(Offset, ContourCrossesItself)
{
    struct Case {
        const char* name;
        GeoRegion* (*make)();
        int crosses;
    };
    const Case cases[] = {
        {"square", [] { return rb::square(0, 0, 10, 10); }, 0},
        {"circle of Beziers", [] { return rb::outlineRegion(rb::bezierCirclePath(0, 0, 5)); }, 0},
        {"bow tie", [] { return rb::outlineRegion(rb::polygonPath({{0, 0}, {20, 20}, {20, 0}, {0, 20}})); }, 1},
        {"through one point twice",
         [] { return rb::outlineRegion(rb::polygonPath({{0, 0}, {10, 0}, {5, 5}, {10, 10}, {0, 10}, {5, 5}})); }, 1},
    };
    for (const Case& c : cases) {
        GeoRegion* region = c.make();
        int crosses = -1;
        EXPECT_EQ(geoContourCrossesItself(region, 0.1, crosses), GEO_OK) << c.name;
        EXPECT_EQ(crosses, c.crosses) << c.name;
        geoFreeRegionList(region);
    }
}

// The pen outline as the union of the swept pieces, against areas worked
// out by hand (half width 1): a bar 10 long with no caps is 20, with square
// caps 24, with round ones 20 + pi; an L of two such bars with a mitre and
// square caps is the 12 x 2 and 2 x 10 rectangles, 44; with round joints
// and caps, 39 (the bars less their overlap) + pi (the caps) + pi/4 (the
// joint's outer quarter). A cap style outside 0 to 3 is refused.
TEST_F(Offset, PenOutlineByUnionClosedForms)
{
    struct Case {
        rb::Polygon path;
        int connection, cap;
        double area;
    };
    const rb::Polygon bar = {{0, 0}, {10, 0}}, ell = {{0, 0}, {10, 0}, {10, 10}};
    const Case cases[] = {
        {bar, 1, GEO_CAP_NONE, 20.0},          {bar, 1, GEO_CAP_SQUARE, 24.0},
        {bar, 1, GEO_CAP_ROUND, 20.0 + M_PI},  {ell, 2, GEO_CAP_SQUARE, 44.0},
        {ell, 1, GEO_CAP_ROUND, 39.0 + 1.25 * M_PI},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.path.size() << " points, connection " << c.connection << " cap "
                                        << c.cap);
        GeoRegion* region = nullptr;
        ASSERT_EQ(geoRegionFromPath(rb::openPath(c.path), &region), GEO_OK);
        GeoRegion* out = nullptr;
        ASSERT_EQ(geoPenOutlineByUnion(region, c.connection, c.cap, 0, &out, 1.0, 0.1), GEO_OK);
        ASSERT_EQ(rb::contourCount(out), 1);
        EXPECT_NEAR(-out->area, c.area, 0.02);
        geoFreeRegionList(out);
        geoFreeRegionList(region);
    }
    GeoRegion* region = nullptr;
    ASSERT_EQ(geoRegionFromPath(rb::openPath(bar), &region), GEO_OK);
    GeoRegion* out = nullptr;
    EXPECT_EQ(geoPenOutlineByUnion(region, 1, 4, 0, &out, 1.0, 0.1), GEO_BAD_ARG);
    EXPECT_EQ(out, nullptr);
    geoFreeRegionList(region);
}

TEST_F(Offset, TooWideOrTooSmallLeavesNothing)
{
    struct Case {
        const char* name;
        GeoRegion* (*make)();
        double d;
    };
    const std::vector<Case> cases = {
        {"circle 5 by 6", [] { return rb::outlineRegion(rb::arcCirclePath(0, 0, 5, true)); }, -6},
        {"rectangle 10x4 by 2.5", [] { return rb::square(0, 0, 10, 4); }, -2.5},
        {"thin L by 1.5",
         [] { return rb::outlineRegion(rb::polygonPath({{0, 0}, {20, 0}, {20, 2}, {2, 2}, {2, 20}, {0, 20}})); }, -1.5},
    };
    for (const Case& c : cases) {
        for (int connection = 0; connection < 3; ++connection) {
            GeoRegion* region = c.make();
            GeoRegion* out = nullptr;
            EXPECT_EQ(geoOffsetRegion(connection, connection, 0, 0, &out, c.d, 0.1, region, 1), GEO_OK) << c.name;
            EXPECT_EQ(out, nullptr) << c.name << " connection " << connection;
            geoFreeRegionList(out);
            geoFreeRegionList(region);
        }
    }
}

TEST_F(Offset, OpenPathCapsAndSides)
{
    struct Case {
        int connection;
        int cap;
        double area;
    };
    // Round joints without caps close the ends with half circles ahead of
    // the path's ends, like round caps.
    const std::vector<Case> cases = {{0, 0, 24.0}, {2, 2, 24.0}, {1, 1, 20.0 + M_PI}, {0, 3, 20.0},
                                     {2, 3, 20.0}, {1, 0, 24.0},  {1, 3, 20.0 + M_PI}};
    for (const Case& c : cases) {
        GeoRegion* region = nullptr;
        ASSERT_EQ(geoRegionFromPath(rb::openPath({{0, 0}, {10, 0}}), &region), GEO_OK);
        GeoRegion* out = nullptr;
        ASSERT_EQ(geoOffsetRegion(c.connection, c.cap, 0, 0, &out, 1.0, 0.1, region, 1), GEO_OK) << c.cap;
        const std::vector<double> got = areas(out);
        ASSERT_EQ(got.size(), 1u) << c.cap;
        // Straight outlines are exact: a square cap's lines run on along the
        // sides without making coinciding passes, so the contour is not
        // offset again at a nudged distance.
        const bool straight = c.area == std::floor(c.area);
        EXPECT_NEAR(std::fabs(got[0]), c.area, straight ? 1e-9 * c.area : 0.01) << c.cap;
        geoFreeRegionList(out);
        geoFreeRegionList(region);
    }
    // An unknown cap style fails; the list form keeps the path open, one side.
    GeoRegion* region = nullptr;
    ASSERT_EQ(geoRegionFromPath(rb::openPath({{0, 0}, {10, 0}}), &region), GEO_OK);
    GeoRegion* out = nullptr;
    EXPECT_EQ(geoOffsetRegion(1, 7, 0, 0, &out, 1.0, 0.1, region, 1), GEO_BAD_ARG);
    EXPECT_EQ(out, nullptr);
    ASSERT_EQ(geoOffsetListRegion(region, 1, 0, 0, &out, 1.0, 0.1, 1), GEO_OK);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->next, out);
    EXPECT_NE(out->flags & GEO_REGION_OPEN, 0);
    EXPECT_NEAR(out->edges->path->points[0].y, -1.0, 1e-12);
    geoFreeRegionList(out);
    // Negative distance on side 1 of an open path: nothing, successfully.
    EXPECT_EQ(geoOffsetRegion(1, 1, 0, 0, &out, -1.0, 0.1, region, 1), GEO_OK);
    EXPECT_EQ(out, nullptr);
    geoFreeRegionList(region);
}

// The pen outline of a tight serpentine (runs about 50 long and 1 apart,
// the pen 4 wide) folds over the path's sides many times. The neighbourhood
// of one path is one region: one outline, every point of it at the
// distance from the path. Round joints once left a second outline inside,
// through the path's end; on runs of uneven lengths straight joints left
// holes within the distance of the path.
TEST_F(Offset, TightSerpentinePenOutlineIsOneRegion)
{
    const double d = 2.0, tol = 0.1;
    struct Serpentine {
        int runs;
        bool uneven;
    };
    for (const Serpentine s : {Serpentine{3, false}, Serpentine{4, false}, Serpentine{6, false},
                               Serpentine{10, false}, Serpentine{10, true}, Serpentine{20, true}}) {
        // Uneven: run lengths and steps from a fixed table.
        static const double kLength[] = {47.2, 55.9, 41.3, 58.8, 50.6, 44.1, 53.7, 40.9, 57.5, 49.0};
        static const double kStep[] = {1.21, 0.83, 1.07, 0.74, 1.26, 0.95, 1.12, 0.79, 1.02, 1.18};
        rb::Polygon path;
        double x = 0.0, y = 0.0;
        for (int i = 0; i <= s.runs; ++i) {
            path.push_back({s.uneven ? x : (i % 2 ? 50.0 : 0.0), s.uneven ? y : 1.0 * i});
            x += (i % 2 ? -1.0 : 1.0) * kLength[i % 10];
            y += kStep[(3 * i) % 10];
        }
        auto distance = [&](double x, double y) { return ob::distanceToPolyline(path, x, y); };
        for (const int connection : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << s.runs << (s.uneven ? " uneven" : "") << " runs, connection "
                                            << connection);
            GeoRegion* region = nullptr;
            ASSERT_EQ(geoRegionFromPath(rb::openPath(path), &region), GEO_OK);
            GeoRegion* out = nullptr;
            ASSERT_EQ(geoOffsetRegion(connection, 1, 0, 0, &out, d, tol, region, 1), GEO_OK);
            ASSERT_EQ(areas(out).size(), 1u);
            ob::forEachSample(out->edges->path, 4, [&](double x, double y) {
                EXPECT_GE(distance(x, y), d - 2.5 * tol) << x << " " << y;
                if (connection == 1) {
                    EXPECT_LE(distance(x, y), d + 2.5 * tol) << x << " " << y;
                }
            });
            geoFreeRegionList(out);
            geoFreeRegionList(region);
        }
    }
}

// An open path that ends on the line of one of its own segments, the width
// of the pen away from one of its corners: two squares side by side drawn
// in one stroke, the right one left open by 1 at its top left. The cap at
// the end lies along (square) or touches (round) the offset of the top of
// the left square, so the passes coincide at every distance; the pen
// outline is still one outline round both squares with the two squares'
// insides as holes, for every joint and cap.
TEST_F(Offset, PathEndingOnTheLineOfItsOwnSegmentKeepsItsOutline)
{
    const rb::Polygon path = {{20, 0}, {20, 20}, {0, 20}, {0, 0}, {40, 0}, {40, 20}, {21, 20}};
    const double tol = 0.1;
    for (const double d : {1.0, 1.5, 3.0}) {
        for (const int connection : {0, 1, 2}) {
            for (const int cap : {0, 1, 3}) {
                SCOPED_TRACE(testing::Message() << "d " << d << " connection " << connection << " cap " << cap);
                GeoRegion* region = nullptr;
                ASSERT_EQ(geoRegionFromPath(rb::openPath(path), &region), GEO_OK);
                GeoRegion* out = nullptr;
                ASSERT_EQ(geoOffsetRegion(connection, cap, 0, 0, &out, d, tol, region, 1), GEO_OK);
                std::vector<double> a = areas(out);
                std::sort(a.begin(), a.end());
                ASSERT_EQ(a.size(), 3u);
                // The holes are the squares' insides; the outline the box
                // grown by d, less its four corners at most.
                EXPECT_NEAR(a[0], -(20 - 2 * d) * (20 - 2 * d), 0.01);
                EXPECT_NEAR(a[1], -(20 - 2 * d) * (20 - 2 * d), 0.01);
                const double box = (40 + 2 * d) * (20 + 2 * d);
                EXPECT_LE(a[2], box + 0.01);
                EXPECT_GE(a[2], box - 4 * (1 - M_PI / 4) * d * d - 2.5 * tol * 20);
                geoFreeRegionList(out);
                geoFreeRegionList(region);
            }
        }
    }
}

// Open paths drawn out and back over themselves: their pen outline is one
// outline, every point of it the pen's half width from the path or more
// (exactly that with round joints and caps). The two sides' passes of the
// doubled stretch lie on one another; straight joints once ended such a
// path flat through its turning point, round ones lost the outline, as they
// did where the path ran over a stretch twice the same way or through one
// corner twice.
TEST_F(Offset, PenOutlineOfAPathDoublingBackOnItself)
{
    const std::vector<rb::Polygon> paths = {
        {{0, 0}, {10, 0}, {5, 0}},
        {{0, 0}, {10, 0}, {-5, 0}},
        {{0, 0}, {10, 0}, {4, 0}, {4, 6}},
        {{0, 0}, {0, 10}, {10, 10}, {3, 10}, {3, -4}},
        {{0, 0}, {10, 0}, {10, 10}, {10, 3}, {20, 3}},
        {{0, 0}, {-16, 0}, {8, 0}, {-8, 0}},
        // Over a stretch twice the same way; through a corner twice.
        {{0, 0}, {0, 4}, {0, 12}, {0, 4}, {0, 24}},
        {{0, 0}, {0, 24}, {0, 20}, {0, 16}, {0, 32}, {24, 32}},
        {{0, 0}, {10, 0}, {10, 10}, {10, 0}, {20, 0}},
    };
    const double tol = 0.1;
    for (const rb::Polygon& path : paths) {
        for (const double d : {0.7, 1.0, 2.0}) {
            for (const int connection : {0, 1, 2}) {
                for (const int cap : {0, 1}) {
                    SCOPED_TRACE(testing::Message() << "path from " << path[1].x << " " << path[1].y << " d " << d
                                                    << " connection " << connection << " cap " << cap);
                    ob::expectPenOutline(rb::openPath(path), path, connection, cap, d, tol, 1);
                }
            }
        }
    }
}

// Paths running back and forth over one stretch three times or more: the
// joined offset's passes lie on one another there, and so do joints of one
// vertex (round joints of one centre and radius, bevels squaring the turns
// off alike), which the tracing could not tell apart: it lost the outline,
// or kept a piece of it cutting into the swept area. The first path ends
// where it starts: a closed path enclosing nothing, whose outline is the
// same. Every joint, square and round caps, three distances.
TEST_F(Offset, PenOutlineOfAPathRunningBackAndForth)
{
    const std::vector<rb::Polygon> paths = {
        {{12, 0}, {4, 0}, {8, 0}, {4, 0}, {16, 0}, {12, 0}},
        {{20, 0}, {16, 0}, {24, 0}, {8, 0}, {16, 0}},
        {{0, 0}, {16, 0}, {8, 0}, {16, 0}, {4, 0}, {20, 0}},
        {{24, 0}, {8, 0}, {24, 0}, {4, 0}, {20, 0}, {8, 0}, {8, 8}},
        {{0, 0}, {0, 16}, {8, 16}, {8, 4}, {-8, 4}, {-4, 4}, {-12, 4}, {-24, 4}},
        {{0, 0}, {12, 0}, {-4, 0}, {-4, -16}, {4, -16}, {4, -32}, {4, -16}, {4, -32}},
        {{0, 0}, {-16, 0}, {-16, -16}, {-16, -12}, {-16, -24}, {-24, -24}, {-24, -36}},
        {{0, 0}, {12, 0}, {12, -16}, {12, -32}, {12, -16}, {12, -24}, {12, -8}},
        // Pieces of one line overlapping: united as they came, their edges
        // along one another once left a second outline through the path.
        {{0, 0}, {-16, 0}, {-4, 0}, {-12, 0}, {-4, 0}, {-12, 0}},
    };
    const double tol = 0.1;
    for (size_t k = 0; k < paths.size(); ++k) {
        for (const double d : {0.7, 2.0, 3.0}) {
            for (const int connection : {0, 1, 2}) {
                for (const int cap : {0, 1}) {
                    SCOPED_TRACE(testing::Message() << "path " << k << " d " << d << " connection " << connection
                                                    << " cap " << cap);
                    ob::expectPenOutline(rb::openPath(paths[k]), paths[k], connection, cap, d, tol);
                }
            }
        }
    }
}

// A zigzag far narrower than the pen (600 teeth 0.05 apart, 1 to 4 high,
// pen 1.6 wide): its bands cover their box many times over, so the outline
// is the union of the swept pieces (the joined offset would cross itself
// some tens of times a segment). One outline, every point of it the
// distance from the path or farther, exactly that with round joints.
TEST_F(Offset, PenOutlineOfAZigzagNarrowerThanThePen)
{
    std::mt19937 rng(4);
    std::uniform_real_distribution<double> height(1.0, 4.0);
    rb::Polygon zigzag;
    for (int i = 0; i < 600; ++i)
        zigzag.push_back({i * 0.05, i % 2 == 0 ? 0.0 : height(rng)});
    for (const int connection : {0, 1, 2}) {
        SCOPED_TRACE(connection);
        ob::expectPenOutline(rb::openPath(zigzag), zigzag, connection, 1, 0.8, 0.1, 1);
    }
}

// A path of 14 random points crossing itself many times: each hole of its
// pen outline keeps the distance all round. Round joints once left a sliver
// between a joint's arc and a pass that reached 0.11 from the path.
TEST_F(Offset, PenOutlineHolesKeepTheDistance)
{
    const rb::Polygon path = {{19.07537500324484, 10.348682716324063}, {4.2566353416664588, 15.296941329468055},
                              {3.4769977946173327, 5.5112181509694125}, {18.303410194468835, 19.216810392332171},
                              {4.5939762189685682, 14.092690598316773}, {3.2069706237721576, 1.6686611177137047},
                              {4.2664425143915778, 13.547677430605145}, {18.617280284672596, 8.200298126948784},
                              {15.203357477158663, 18.146870009992245}, {13.217547175355417, 14.860161315403278},
                              {5.22516886092974, 17.59380507358042},    {18.871809442210314, 13.579515960075286},
                              {9.8828075745903217, 15.712633607306588}, {15.250358854208354, 2.4347439163741469}};
    const double d = 1.4506216944847843, tol = 0.1;
    for (const int connection : {0, 1, 2}) {
        SCOPED_TRACE(connection);
        ob::expectPenOutline(rb::openPath(path), path, connection, 1, d, tol);
    }
}

// Curves turning sharply, widened by a pen: the outline keeps the distance
// with every joint. (1) One cubic Bezier (as arcs: a wide one, one of
// radius 0.16 at the turn, a short line, a wide one), pen 4.8 wide: on the
// way back the arc at the turn is inverted and lies among both the first
// three and the last three segments, so it goes, and the wide arcs stay.
// Removing it for the front and then counting from the back on the
// shortened offset once removed a wide arc in its place, and the outline
// cut straight across the swept area, 1.26 from the curve. (2) Four random
// Beziers, pen 2.5 wide: bevel joints once dropped every inverted arc, and
// the line joining across a sharp turn came within 0.24 of the curve. (3)
// One Bezier ending in a turn tighter than the pen, 5.4 wide: the inverted
// arc at the end goes, so the offset on that side no longer ends on the
// square cap's corner, and the joint from it to the cap cut the corner
// off, 1.94 from the path's end; that side of the cap is drawn now. (4)
// Five random Beziers, pen 5.6 wide, a corner of 161 degrees between two of
// them followed by arcs tighter than the pen: the traced outline came 1.13
// from the curve with bevels. (5) Five random Beziers, pen 3 wide: a
// mitre's line along an arc's tangent cut into the swept area of a bend
// beside it, 1.09 from the curve, between the points other tests measure.
// Both outlines are now the union of what the pen sweeps.
TEST_F(Offset, PenOutlineOfACurveTurningSharplyKeepsTheDistance)
{
    struct Case {
        std::vector<rb::XY> points;
        double d;
    };
    const std::vector<Case> cases = {
        {{{17.620383956622565, 17.572734102372408},
          {14.473909127807609, 8.172916426416176},
          {13.403213201851653, 15.560500690338422},
          {17.192535674403253, 7.8096807441489435}},
         2.4038972336999982},
        {{{15.007566487275476, 12.552342386870086}, {13.663183348859285, 18.931331180255345},
          {14.124709789918715, 10.284320333863153}, {16.311529678747618, 10.450443107327839},
          {1.7484182513994162, 9.1597782210129282}, {4.9880746748484697, 19.694230370912667},
          {8.113995423124285, 7.308336614689539},   {3.0963185735116845, 8.8082705807724206},
          {12.862230357215118, 17.345963542711438}, {2.5458478045628019, 14.697832573104908},
          {8.6232033049087278, 13.599346136181154}, {18.724616362750098, 7.5874503729558302},
          {3.6507188117904366, 18.770313777920947}},
         1.2642999176723086},
        {{{15.832435525808217, 10.690763915333395},
          {16.690141567039984, 7.6928430529083709},
          {0.12683257908266113, 14.514445825900747},
          {1.2963633844140474, 8.7169719381447557}},
         2.7202150402033856},
        {{{8.4780888111194894, 0.20564020571836425}, {18.174244973408765, 10.771747970796046},
          {0.61431990679731707, 8.9272126731264567}, {2.5360287134523896, 5.5925431566943047},
          {12.182683378798151, 5.7107627162711179}, {1.8612418796081542, 8.1870139836722586},
          {0.83088822656984918, 17.842523945987136}, {5.9820753323870974, 5.0844363144432378},
          {5.7254784856503775, 1.7194033809832727}, {0.86898612506810857, 19.568294298767402},
          {13.209439483567053, 19.406270688196809}, {4.5235701547612175, 19.505023210286694},
          {17.691615021094243, 14.292845670739936}, {15.192310929230043, 14.221744709728643},
          {17.511578914248627, 9.0418451096560659}, {7.780146563186686, 5.5182119499187952}},
         2.7847180907878899},
        {{{12.295698405456646, 9.0386411300112233}, {3.5196235899313759, 2.3635441067520238},
          {10.673308534139398, 1.727657497683911}, {3.0574076625665665, 11.493751467924568},
          {5.4203251054101802, 13.397129846599615}, {5.749199191437703, 18.848838140851974},
          {13.627723315923816, 12.406314899937385}, {11.138744800034885, 14.379194589146081},
          {18.199154724236568, 17.901618777902467}, {1.8296065383472504, 16.612663861525078},
          {10.371720434334936, 8.7765863145926097}, {14.431737940829857, 15.491154192739923},
          {1.1895141198829364, 10.023619718236967}, {19.783282147110931, 15.579049692783284},
          {1.4089451097686867, 15.49575303959562}, {8.8220677641309173, 5.6439858516850112}},
         1.4895477516634663},
    };
    const double tol = 0.1;
    for (size_t k = 0; k < cases.size(); ++k) {
        const rb::Polygon curve = ob::bezierPolyline(cases[k].points);
        const double d = cases[k].d;
        for (const int connection : {0, 1, 2}) {
            for (const int cap : {0, 1}) {
                SCOPED_TRACE(testing::Message() << "case " << k << " connection " << connection << " cap " << cap);
                ob::expectPenOutline(ob::bezierPath(cases[k].points), curve, connection, cap, d, tol);
            }
        }
    }
}

TEST_F(Offset, SmallDistanceCopiesAndSideFlip)
{
    GeoRegion* region = rb::square(0, 0, 10, 10);
    GeoRegion* out = nullptr;
    ASSERT_EQ(geoOffsetRegion(1, 1, 0, 0, &out, 0.00005, 0.1, region, 1), GEO_OK);
    ASSERT_NE(out, nullptr);
    EXPECT_NEAR(areas(out)[0], 100.0, 1e-9);
    geoFreeRegionList(out);
    // -d on side 1 equals +d on side 0.
    GeoRegion* other = nullptr;
    ASSERT_EQ(geoOffsetRegion(2, 2, 0, 0, &out, -2, 0.1, region, 1), GEO_OK);
    ASSERT_EQ(geoOffsetRegion(2, 2, 0, 0, &other, 2, 0.1, region, 0), GEO_OK);
    EXPECT_NEAR(areas(out)[0], 36.0, 1e-9);
    EXPECT_NEAR(areas(other)[0], 36.0, 1e-9);
    geoFreeRegionList(out);
    geoFreeRegionList(other);
    EXPECT_DOUBLE_EQ(geoOffsetTolerance(0.1, 0.2), 0.04);
    EXPECT_DOUBLE_EQ(geoOffsetTolerance(0.1, 10), 0.1);
    EXPECT_DOUBLE_EQ(geoOffsetTolerance(0.1, 0.0001), 0.0001);
    geoFreeRegionList(region);
}

TEST_F(Offset, WrapupKeepsIdsAndTreeVisitsChildren)
{
    GeoRegion* a = rb::square(0, 0, 10, 10);
    GeoRegion* b = rb::square(5, 5, 15, 15);
    a->id = 7;
    b->id = 9;
    GeoRegion* ring = rb::ringOf({a, b});
    GeoRegion* out = nullptr;
    ASSERT_EQ(geoOffsetWrapup(ring, 2, &out, 1.0, 0.1), GEO_OK);
    const std::vector<double> got = areas(out);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_NEAR(got[0], 144.0, 1e-9);
    EXPECT_EQ(out->id, 7);
    EXPECT_EQ(out->next->id, 9);
    geoFreeRegionList(out);
    geoFreeRegionList(ring);
}

// Outlines of a region tree, each contour offset on its own and the results
// settled into one tree. A hole that grows past its outline leaves only
// where the winding of the results is at least 1: the annulus 5..10 shrunk
// by 3 (circles of 7 and 8) leaves nothing; a hole of radius 3 four from a
// side of a 20 x 20 square, the square shrunk by 1.5, bites a circle of
// radius 4.5 out of the square of 17 whose chord lies 3.5 from its centre.
TEST_F(Offset, HolesGrownPastTheirOutlineLeaveTheWindingRegion)
{
    const double pi = M_PI;
    const double h = 3.5, rr = 4.5;
    const double cap = rr * rr * std::acos(h / rr) - h * std::sqrt(rr * rr - h * h);
    struct Case {
        const char* name;
        GeoRegion* (*outline)();
        GeoRegion* (*hole)();
        double d;
        double area;   // net, outlines positive
        int contours;  // after flattening
    };
    const std::vector<Case> cases = {
        {"annulus shrunk by 3", [] { return rb::outlineRegion(rb::arcCirclePath(0, 0, 10, true)); },
         [] { return rb::outlineRegion(rb::arcCirclePath(0, 0, 5, true)); }, -3, 0.0, 0},
        {"annulus shrunk by 1", [] { return rb::outlineRegion(rb::arcCirclePath(0, 0, 10, true)); },
         [] { return rb::outlineRegion(rb::arcCirclePath(0, 0, 5, true)); }, -1, pi * (81 - 36), 2},
        {"annulus grown by 3", [] { return rb::outlineRegion(rb::arcCirclePath(0, 0, 10, true)); },
         [] { return rb::outlineRegion(rb::arcCirclePath(0, 0, 5, true)); }, 3, pi * (169 - 4), 2},
        {"hole through the side", [] { return rb::square(0, 0, 20, 20); },
         [] { return rb::outlineRegion(rb::arcCirclePath(15, 10, 3, true)); }, -1.5,
         17 * 17 - (pi * rr * rr - cap), 1},
    };
    for (const Case& c : cases) {
        GeoRegion* ring = nullptr;
        geoRingAppend(c.outline(), ring);
        geoRingAppend(c.hole(), ring);
        ASSERT_EQ(geoNormaliseOrientation(ring), GEO_OK);
        ASSERT_EQ(geoBuildNesting(0, ring), GEO_OK);
        ASSERT_EQ(geoOrientByNesting(ring, 1), GEO_OK);
        GeoRegion* result = nullptr;
        ASSERT_EQ(geoOffsetRegionTree(0, ring, 1, 1, 1, 0, 0, &result, c.d, 0.1), GEO_OK) << c.name;
        ASSERT_EQ(geoSettleOutlineResults(result), GEO_OK) << c.name;
        EXPECT_NEAR(rb::netArea(result), c.area, 0.5) << c.name;
        if (result != nullptr) {
            ASSERT_EQ(geoFlattenRegions(result), GEO_OK);
        }
        EXPECT_EQ(rb::contourCount(result), c.contours) << c.name;
        geoFreeRegionList(result);
        geoFreeRegionList(ring);
    }
}
