// Offsets of the public polygon data (tests/data/clipper2/Offsets.txt) grown
// by 1 with round corners, through the steps of the list-form outline
// bridge: one outline of lines and Beziers at the distance. The data's steps
// of one unit, equal to the distance, make passes of the offset coincide.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shapecore/kernel/contour_overlay.h"
#include "shapecore/kernel/offset.h"
#include "shapecore/kernel/regions.h"
#include "tests/kernel/clipper_cases.h"
#include "tests/kernel/kernel_fixture.h"
#include "tests/kernel/offset_builders.h"
#include "tests/kernel/region_builders.h"

using clipper_cases::BoolCase;
using clipper_cases::readCases;
using rb::Polygon;

namespace {

class OffsetData : public KernelTest {};

// The case's subject polygons as one ring of regions, nested and oriented
// as the outline bridges hand them to the offset.
void nestedSubjects(const BoolCase& c, GeoRegion*& ring)
{
    for (const Polygon& p : c.subjects)
        geoRingAppend(rb::outlineRegion(rb::polygonPath(p)), ring);
    ASSERT_EQ(geoNormaliseOrientation(ring), GEO_OK);
    ASSERT_EQ(geoBuildNesting(0, ring), GEO_OK);
    ASSERT_EQ(geoOrientByNesting(ring, 1), GEO_OK);
}

} // namespace

TEST_F(OffsetData, PublicOffsetCasesGiveOneOutlineAtTheDistance)
{
    const std::vector<BoolCase> cases = readCases(std::string(ORVEX_TEST_DATA) + "/clipper2/Offsets.txt");
    ASSERT_EQ(cases.size(), 2u);
    const double d = 1.0, tol = 0.1;
    for (const BoolCase& c : cases) {
        SCOPED_TRACE(c.caption);
        GeoRegion* ring = nullptr;
        ASSERT_NO_FATAL_FAILURE(nestedSubjects(c, ring));
        GeoRegion* result = nullptr;
        ASSERT_EQ(geoOffsetRegionTree(0, ring, 1, 1, 1, 0, 0, &result, d, tol), GEO_OK);
        ASSERT_EQ(geoBuildNesting(0, result), GEO_OK);
        ASSERT_EQ(geoResolveSelfOverlaps(result), GEO_OK);
        ASSERT_EQ(geoUnionForOutlines(result), GEO_OK);
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result->next, result) << "one outline";
        ASSERT_EQ(geoFlattenRegions(result), GEO_OK);
        const ob::DistanceRange range = ob::sampledDistances(result, c.subjects);
        EXPECT_TRUE(range.linesAndBeziers);
        EXPECT_GE(range.nearest, d - 2.5 * tol);
        EXPECT_LE(range.farthest, d + 2.5 * tol);
        geoFreeRegionList(result);
        geoFreeRegionList(ring);
    }
}

// Bevels lie between round corners and mitres on the public cases, shrunk
// and grown: growing, round <= bevel <= mitre; shrinking, the other way
// round. The staircases of the data put collinear straight joints over one
// another (bevels of successive steps, mitred collinear edges).
TEST_F(OffsetData, BevelsLieBetweenRoundCornersAndMitres)
{
    const std::vector<BoolCase> cases = readCases(std::string(ORVEX_TEST_DATA) + "/clipper2/Offsets.txt");
    for (const BoolCase& c : cases) {
        for (double d : {-2.0, 10.0}) {
            double area[3] = {0.0, 0.0, 0.0};
            for (int connection : {0, 1, 2}) {
                GeoRegion* ring = nullptr;
                for (const Polygon& p : c.subjects)
                    geoRingAppend(rb::outlineRegion(rb::polygonPath(p)), ring);
                ASSERT_EQ(geoNormaliseOrientation(ring), GEO_OK);
                GeoRegion* result = nullptr;
                ASSERT_EQ(geoOffsetWrapup(ring, connection, &result, d, 0.1), GEO_OK);
                area[connection] = rb::netArea(result);
                geoFreeRegionList(result);
                geoFreeRegionList(ring);
            }
            SCOPED_TRACE(testing::Message() << c.caption << " d " << d);
            const double low = d > 0 ? area[1] : area[2], high = d > 0 ? area[2] : area[1];
            EXPECT_LE(low, area[0] + 0.5);
            EXPECT_LE(area[0], high + 0.5);
            EXPECT_GT(area[2], 0.9 * area[1]);
        }
    }
}

// Grown by 1 % of the box diagonal (as the benchmark does) the staircases
// tangle: the loop tracing leaves holes of the outline and, from the shrunk
// holes of the data, outlines beside the true one, all within the distance
// of the source. None may stay: every result point lies at the distance.
TEST_F(OffsetData, AtOnePercentOfTheDiagonalEveryResultLiesAtTheDistance)
{
    const std::vector<BoolCase> cases = readCases(std::string(ORVEX_TEST_DATA) + "/clipper2/Offsets.txt");
    ASSERT_EQ(cases.size(), 2u);
    const double tol = 0.1;
    for (const BoolCase& c : cases) {
        SCOPED_TRACE(c.caption);
        double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
        for (const Polygon& p : c.subjects)
            for (const rb::XY& q : p) {
                x0 = std::min(x0, q.x);
                y0 = std::min(y0, q.y);
                x1 = std::max(x1, q.x);
                y1 = std::max(y1, q.y);
            }
        const double d = 0.01 * std::hypot(x1 - x0, y1 - y0);
        GeoRegion* ring = nullptr;
        ASSERT_NO_FATAL_FAILURE(nestedSubjects(c, ring));
        GeoRegion* result = nullptr;
        ASSERT_EQ(geoOffsetRegionTree(0, ring, 1, 1, 1, 0, 0, &result, d, tol), GEO_OK);
        ASSERT_NE(result, nullptr);
        const ob::DistanceRange range = ob::sampledDistances(result, c.subjects);
        EXPECT_GE(range.nearest, d - 2.5 * tol);
        EXPECT_LE(range.farthest, d + 2.5 * tol);
        geoFreeRegionList(result);
        geoFreeRegionList(ring);
    }
}
