// Union and difference of regions: overlapping, touching, nested and
// ring-shaped arrangements of polygons, and curved outlines measured against
// the exact area of fine flattenings.
#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/multi_polygon.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>

#include "shapecore/kernel/boolean_ops.h"
#include "shapecore/kernel/memory_manager.h"
#include "shapecore/kernel/regions.h"
#include "tests/kernel/kernel_fixture.h"
#include "tests/kernel/region_builders.h"

using rb::Polygon;

namespace {

class Boolean : public KernelTest {};

// The outlines (area 0 or below) and holes at every depth of a result.
void countKinds(const GeoRegion* ring, int& outlines, int& holes)
{
    const GeoRegion* r = ring;
    if (r == nullptr)
        return;
    do {
        (r->area <= 0.0 ? outlines : holes) += 1;
        countKinds(r->children, outlines, holes);
        r = r->next;
    } while (r != ring);
}

struct UnionCase {
    const char* name;
    std::vector<Polygon> polygons;
    int outlines;
    int holes;
    double area;
};

GeoRegion* regionsOf(const std::vector<Polygon>& polygons)
{
    GeoRegion* ring = nullptr;
    for (const Polygon& p : polygons)
        geoRingAppend(rb::outlineRegion(rb::polygonPath(p)), ring);
    return ring;
}

Polygon box(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

} // namespace

TEST_F(Boolean, UnionOfPolygonArrangements)
{
    // The eight unit squares round the middle of a 3 x 3 grid share whole
    // edges and corners.
    std::vector<Polygon> frame;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (i != 1 || j != 1)
                frame.push_back(box(i, j, i + 1, j + 1));
    const UnionCase cases[] = {
        {"two overlapping squares", {box(0, 0, 2, 2), box(1, 1, 3, 3)}, 1, 0, 7.0},
        {"square inside a square", {box(0, 0, 10, 10), box(2, 2, 4, 4)}, 1, 0, 100.0},
        {"small square first", {box(2, 2, 4, 4), box(0, 0, 10, 10)}, 1, 0, 100.0},
        {"touching at a corner", {box(0, 0, 1, 1), box(1, 1, 2, 2)}, 2, 0, 2.0},
        {"overlapping bars round a hole",
         {box(0, 0, 4, 1), box(0, 3, 4, 4), box(0.5, -0.5, 1.5, 4.5), box(2.5, -0.5, 3.5, 4.5)},
         1,
         1,
         0.0},
        {"a ring of squares sharing edges", frame, 1, 1, 8.0},
        {"sharing part of an edge", {box(0, 0, 2, 2), box(2, 1, 4, 3)}, 1, 0, 8.0},
        {"three apart", {box(0, 0, 1, 1), box(5, 0, 6, 1), box(10, 0, 11, 1)}, 3, 0, 3.0},
        {"same square twice", {box(0, 0, 3, 3), box(0, 0, 3, 3)}, 1, 0, 9.0},
    };
    for (const UnionCase& c : cases) {
        SCOPED_TRACE(c.name);
        GeoRegion* ring = regionsOf(c.polygons);
        ASSERT_EQ(geoUnionRegions(ring), GEO_OK);
        int outlines = 0, holes = 0;
        countKinds(ring, outlines, holes);
        EXPECT_EQ(outlines, c.outlines);
        EXPECT_EQ(holes, c.holes);
        const double expected =
            c.area > 0.0 ? c.area
                         : rb::oracleArea(c.polygons, [&](const std::vector<int>& w) { return rb::anyInside(w, 0, w.size()); });
        EXPECT_NEAR(rb::netArea(ring), expected, 1e-9);
        geoFreeRegionList(ring);
    }
}

TEST_F(Boolean, CombineOutcomes)
{
    // A region touching the set at one corner only: 31, nothing merged.
    GeoRegion* set = rb::square(0, 0, 1, 1);
    GeoRegion* corner = rb::square(1, 1, 2, 2);
    EXPECT_EQ(geoCombineRegion(GEO_COMBINE_UNION, corner, set), GEO_TOUCHING);
    EXPECT_EQ(geoRingCount(set), 1);
    EXPECT_EQ(set->link, nullptr);
    // Apart: 30; another mode: -4.
    GeoRegion* far = rb::square(5, 5, 6, 6);
    EXPECT_EQ(geoCombineRegion(GEO_COMBINE_UNION, far, set), GEO_NOTHING_TO_DO);
    EXPECT_EQ(geoRingCount(set), 1);
    EXPECT_EQ(geoCombineRegion(3, far, set), GEO_BAD_ARG);
    // Overlapping: merged, the region stays the caller's.
    GeoRegion* over = rb::square(0.5, 0.5, 1.5, 0.8);
    EXPECT_EQ(geoCombineRegion(GEO_COMBINE_UNION, over, set), GEO_OK);
    EXPECT_EQ(geoRingCount(set), 1);
    EXPECT_NEAR(rb::netArea(set), 1.0 + 0.5 * 0.3, 1e-12);
    EXPECT_EQ(over->link, nullptr);
    for (GeoRegion* r : {set, corner, far, over})
        geoFreeRegionList(r);

    GeoRegion* empty = nullptr;
    EXPECT_EQ(geoUnionRegions(empty), GEO_EMPTY_RING);
}

TEST_F(Boolean, Difference)
{
    struct DiffCase {
        const char* name;
        std::vector<Polygon> a;
        std::vector<Polygon> b;
        int outlines;
        int holes;
        double area;
    };
    const DiffCase cases[] = {
        {"a hole", {box(0, 0, 4, 4)}, {box(1, 1, 2, 2)}, 1, 1, 15.0},
        {"the right half", {box(0, 0, 4, 4)}, {box(2, -1, 6, 5)}, 1, 0, 8.0},
        {"apart", {box(0, 0, 4, 4)}, {box(6, 6, 7, 7)}, 1, 0, 16.0},
        {"cut in two", {box(0, 0, 6, 2)}, {box(2, -1, 3, 3)}, 2, 0, 10.0},
        {"everything", {box(1, 1, 2, 2)}, {box(0, 0, 4, 4)}, 0, 0, 0.0},
        {"sharing an edge", {box(0, 0, 4, 4)}, {box(2, 0, 4, 4)}, 1, 0, 8.0},
        {"a notch from the edge", {box(0, 0, 4, 4)}, {box(1, 3, 2, 4)}, 1, 0, 15.0},
        {"two holes and a cut", {box(0, 0, 10, 4)}, {box(1, 1, 2, 2), box(4, 1, 5, 2), box(8, -1, 11, 5)}, 1, 2, 30.0},
    };
    for (const DiffCase& c : cases) {
        SCOPED_TRACE(c.name);
        GeoRegion* a = regionsOf(c.a);
        GeoRegion* b = regionsOf(c.b);
        a->id = 4;
        a->workB = 9;
        const double inputArea = rb::netArea(a);
        GeoRegion* result = nullptr;
        ASSERT_EQ(geoDifferenceRegions(a, b, &result), GEO_OK);
        int outlines = 0, holes = 0;
        countKinds(result, outlines, holes);
        EXPECT_EQ(outlines, c.outlines);
        EXPECT_EQ(holes, c.holes);
        EXPECT_NEAR(rb::netArea(result), c.area, 1e-9);
        if (result != nullptr) {
            EXPECT_EQ(result->id, 4);
            EXPECT_EQ(result->workB, 9);
        }
        // The inputs stay as they were.
        EXPECT_NEAR(rb::netArea(a), inputArea, 1e-12);
        EXPECT_LT(a->area, 0.0);
        EXPECT_EQ(a->link, nullptr);
        geoFreeRegionList(result);
        geoFreeRegionList(a);
        geoFreeRegionList(b);
    }

    // An empty b gives a copy of a; an empty a nothing.
    GeoRegion* a = rb::square(0, 0, 1, 1);
    GeoRegion* result = nullptr;
    ASSERT_EQ(geoDifferenceRegions(a, nullptr, &result), GEO_OK);
    ASSERT_NE(result, nullptr);
    EXPECT_NE(result, a);
    EXPECT_NEAR(rb::netArea(result), 1.0, 1e-12);
    geoFreeRegionList(result);
    ASSERT_EQ(geoDifferenceRegions(nullptr, a, &result), GEO_OK);
    EXPECT_EQ(result, nullptr);
    geoFreeRegionList(a);
}

TEST_F(Boolean, OuterRegionWithHoleCombined)
{
    // A frame (outline with a hole) united with a bar across the hole, then
    // a square inside the hole: the bar splits the hole in two.
    GeoRegion* frame = rb::square(0, 0, 10, 10);
    GeoRegion* hole = rb::square(2, 2, 8, 8);
    geoReverseRegion(hole);
    geoRingAppend(hole, frame->children);
    GeoRegion* set = frame;
    GeoRegion* bar = rb::square(1, 4, 9, 6);
    ASSERT_EQ(geoCombineRegion(GEO_COMBINE_UNION, bar, set), GEO_OK);
    int outlines = 0, holes = 0;
    countKinds(set, outlines, holes);
    EXPECT_EQ(outlines, 1);
    EXPECT_EQ(holes, 2);
    EXPECT_NEAR(rb::netArea(set), 100.0 - 36.0 + 12.0, 1e-9);
    // An island inside one of the holes stays an island.
    GeoRegion* island = rb::square(3, 2.5, 4, 3.5);
    ASSERT_EQ(geoCombineRegion(GEO_COMBINE_UNION, island, set), GEO_OK);
    EXPECT_NEAR(rb::netArea(set), 100.0 - 36.0 + 12.0 + 1.0, 1e-9);
    geoFreeRegionList(set);
    geoFreeRegionList(bar);
    geoFreeRegionList(island);
}

namespace {

// Unites the polygons stage by stage: each stage's polygons join the ring
// left by the stages before, and the ring is united again.
GeoRegion* unitedInStages(const std::vector<std::vector<Polygon>>& stages)
{
    GeoRegion* ring = nullptr;
    for (const std::vector<Polygon>& stage : stages) {
        geoRingSplice(ring, regionsOf(stage));
        EXPECT_EQ(geoUnionRegions(ring), GEO_OK);
    }
    return ring;
}

double unionAreaOf(const std::vector<std::vector<Polygon>>& stages)
{
    std::vector<Polygon> all;
    for (const std::vector<Polygon>& stage : stages)
        all.insert(all.end(), stage.begin(), stage.end());
    return rb::oracleArea(all, [](const std::vector<int>& w) { return rb::anyInside(w, 0, w.size()); });
}

// Whether a contour of the result passes one of its corners twice or has a
// corner on one of its own edges (a result contour must be simple).
bool contourTouchesItself(const GeoPath* path)
{
    std::vector<rb::XY> corners;
    for (int i = 0; i < path->pointCount; ++i)
        corners.push_back({path->points[i].x, path->points[i].y});
    if (corners.size() > 1 && std::hypot(corners.front().x - corners.back().x, corners.front().y - corners.back().y) < 1e-9)
        corners.pop_back();
    const size_t n = corners.size();
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = i + 1; j < n; ++j)
            if (std::hypot(corners[i].x - corners[j].x, corners[i].y - corners[j].y) < 1e-9)
                return true;
        for (size_t k = 0; k < n; ++k) {
            const rb::XY& a = corners[k];
            const rb::XY& b = corners[(k + 1) % n];
            if (k == i || (k + 1) % n == i)
                continue;
            const rb::XY& c = corners[i];
            const double len = std::hypot(b.x - a.x, b.y - a.y);
            const double t = ((c.x - a.x) * (b.x - a.x) + (c.y - a.y) * (b.y - a.y)) / (len * len);
            if (t > 0 && t < 1 && std::fabs(rb::cross(a, b, c)) / len < 1e-9)
                return true;
        }
    }
    return false;
}

bool anyContourPassesAPointTwice(const GeoRegion* ring)
{
    const GeoRegion* r = ring;
    if (r == nullptr)
        return false;
    do {
        const GeoEdge* e = r->edges;
        if (e != nullptr) {
            do {
                if (e->path != nullptr && contourTouchesItself(e->path))
                    return true;
                e = e->next;
            } while (e != r->edges);
        }
        if (anyContourPassesAPointTwice(r->children))
            return true;
        r = r->next;
    } while (r != ring);
    return false;
}

Polygon diamond(double cx, double cy, double r) { return {{cx + r, cy}, {cx, cy + r}, {cx - r, cy}, {cx, cy - r}}; }

// A box whose right side is a saw of `teeth` teeth a quarter unit deep, so
// that contours through it have many corners.
Polygon sawBox(double x0, double y0, double x1, double y1, int teeth)
{
    Polygon p{{x0, y0}, {x1, y0}};
    for (int j = 1; j < 2 * teeth; ++j)
        p.push_back({j % 2 == 1 ? x1 + 0.25 : x1, y0 + (y1 - y0) * j / (2.0 * teeth)});
    p.push_back({x1, y1});
    p.push_back({x0, y1});
    return p;
}

// The polygon turned a quarter turn (x, y) -> (-y, x).
Polygon turned(const Polygon& p)
{
    Polygon q;
    for (const rb::XY& v : p)
        q.push_back({-v.y, v.x});
    return q;
}

} // namespace

TEST_F(Boolean, StagedUnionsWhereSeveralContoursMeetAtOnePoint)
{
    // Regions added to a union whose contours touch one another at a point
    // (a hole touching its outline at a corner, two regions touching at a
    // corner) through that very point. A contour passing the point meets
    // each of the others there, and the loops traced through the point must
    // not cross: the result is the oracle's area.
    struct StagedCase {
        const char* name;
        std::vector<std::vector<Polygon>> stages;
        int outlines; // -1: not checked
        int holes;
    };
    // The first stage leaves an outline whose triangular hole touches it at
    // (5, 3); the box added covers the hole, running along two of its edges.
    const std::vector<std::vector<Polygon>> holeAtCorner = {
        {box(5, 1, 6, 6), box(3, 1, 5, 2), diamond(3, 3, 2)}, {box(2, 1, 5, 5)}};
    std::vector<std::vector<Polygon>> holeAtCornerTurned;
    for (const std::vector<Polygon>& stage : holeAtCorner) {
        holeAtCornerTurned.emplace_back();
        for (const Polygon& p : stage)
            holeAtCornerTurned.back().push_back(turned(p));
    }
    const StagedCase cases[] = {
        {"a box covering a hole that touches its outline at a corner", holeAtCorner, 1, 0},
        {"the same turned a quarter turn", holeAtCornerTurned, 1, 0},
        {"the same, the regions of the first stage added one by one",
         {{box(5, 1, 6, 6)}, {box(3, 1, 5, 2)}, {diamond(3, 3, 2)}, {box(2, 1, 5, 5)}},
         1,
         0},
        {"two regions touching at a corner, and a box across it",
         {{box(0, 3, 3, 4), {{1, 3}, {0, 2}, {1, 1}, {2, 2}}}, {box(-1, 2, 1, 4)}},
         1,
         0},
        // Added one at a time: an outline with a sliver of a hole touching
        // it at (3, 2) gets a box whose corner is that point.
        {"a box with its corner where a hole touches its outline",
         {{{{4, 3}, {5, 3}, {4, 5}}},
          {diamond(1, 3, 2)},
          {diamond(3, 3, 1)},
          {{{1, 2}, {3, 2}, {1, 3}}},
          {box(1, 1, 3, 2)},
          {diamond(4, 3, 1)}},
         -1,
         -1},
        // The outline and its hole touching at (3, 4) belong to the region
        // added last; the box of the set runs through the point.
        {"the outline and the hole touching on a contour of the set",
         {{{{2, 3}, {4, 3}, {2, 4}}, box(0, 0, 2, 2)},
          {diamond(1, 4, 2)},
          {box(1, 1, 3, 2)},
          {box(3, 3, 4, 4)},
          {box(1, 3, 3, 5)}},
         -1,
         -1},
        {"a triangle's corner where two regions touch and a diamond's edge passes",
         {{{{2, 4}, {4, 4}, {2, 5}}, {{3, 4}, {4, 4}, {3, 5}}},
          {{{4, 2}, {5, 2}, {4, 4}}},
          {diamond(2, 3, 2)},
          {box(3, 3, 5, 4)}},
         -1,
         -1},
        // The set's triangle touches only the outline and its hole, at the
        // one point where they touch; the region added last meets the
        // outline elsewhere.
        {"a triangle touching an outline and its hole where they touch",
         {{{{3, 1}, {5, 1}, {3, 2}}},
          {{{2, 4}, {3, 4}, {2, 5}}},
          {{{1, 2}, {3, 2}, {1, 3}}},
          {box(3, 2, 4, 4)},
          {diamond(2, 4, 2)},
          {{{0, 2}, {2, 2}, {0, 3}}}},
         -1,
         -1},
        // Two regions of the set touch at a point (a corner of one on an
        // edge of the other); the region joining both leaves an outline
        // that passes the point twice, pinching off a hole there. The next
        // region runs through that point.
        {"a corner of the set on its own edge, then a box through it",
         {{box(3, 2, 5, 4), diamond(2, 3, 1), {{2, 0}, {4, 0}, {2, 2}}, {{2, 2}, {4, 2}, {2, 3}}}, {box(1, 1, 3, 3)}},
         1,
         0},
        // The union of the second stage leaves a contour with a corner on
        // one of its own edges, once with few corners and once
        // with a sawn box among them, so that the contour has many corners
        // (found on its edges by another way), and both turned.
        {"a contour with a corner on its own edge",
         {{{{3, 3}, {5, 3}, {3, 5}}, diamond(2, 2, 2), {{0, 3}, {1, 3}, {0, 4}}},
          {{{0, 2}, {1, 2}, {0, 3}}, box(1, 3, 3, 5), box(4, 1, 6, 3)}},
         -1,
         -1},
        {"a contour of many corners with a corner on its own edge",
         {{{{3, 3}, {5, 3}, {3, 5}}, diamond(2, 2, 2), {{0, 3}, {1, 3}, {0, 4}}},
          {{{0, 2}, {1, 2}, {0, 3}}, box(1, 3, 3, 5), sawBox(4, 1, 6, 3, 40)}},
         -1,
         -1},
        {"the same turned a quarter turn",
         {{turned({{3, 3}, {5, 3}, {3, 5}}), turned(diamond(2, 2, 2)), turned({{0, 3}, {1, 3}, {0, 4}})},
          {turned({{0, 2}, {1, 2}, {0, 3}}), turned(box(1, 3, 3, 5)), turned(sawBox(4, 1, 6, 3, 40))}},
         -1,
         -1},
        // A triangle's corner touches the long slanting edge of another
        // halfway; a sawn box joins the two, so that the contour of many
        // corners has that corner on its slanting edge, which runs across
        // many rows and columns of corners (both slants).
        {"a corner on a long slanting edge of a contour of many corners",
         {{{{0, 0}, {20, 0}, {0, 20}}, {{10, 10}, {14, 10}, {10, 14}}}, {sawBox(13, 5, 16, 12, 40)}},
         1,
         1},
        {"the same turned a quarter turn, the edge slanting the other way",
         {{turned({{0, 0}, {20, 0}, {0, 20}}), turned({{10, 10}, {14, 10}, {10, 14}})},
          {turned(sawBox(13, 5, 16, 12, 40))}},
         1,
         1},
        {"a diamond, a triangle and a box, then two diamonds and a box",
         {{{{4, 3}, {2, 5}, {0, 3}, {2, 1}}, {{6, 2}, {8, 2}, {6, 5}}, box(5, 4, 8, 7)},
          {{{5, 0}, {2, 3}, {-1, 0}, {2, -3}}, {{4, 4}, {1, 7}, {-2, 4}, {1, 1}}, box(3, 2, 5, 4)}},
         -1,
         -1},
        {"boxes and triangles pinching a hole, then two more",
         {{box(3, 1, 5, 3), box(1, 3, 3, 4), diamond(3, 1, 2), box(1, 2, 2, 4)},
          {box(3, 3, 5, 5), {{1, 0}, {3, 0}, {1, 2}}},
          {diamond(3, 3, 2)}},
         -1,
         -1},
        {"a diamond and triangles meeting a box's corner",
         {{diamond(1, 0, 2), {{0, 1}, {2, 1}, {0, 2}}, {{0, 2}, {1, 2}, {0, 4}}},
          {diamond(2, 3, 2), diamond(1, 2, 1)}},
         -1,
         -1},
        {"five regions added to the first one by one",
         {{diamond(5, 2, 2)}, {box(1, 1, 3, 3)}, {diamond(0, 5, 3)}, {box(4, 1, 7, 3)}, {diamond(3, 4, 3)}},
         -1,
         -1},
    };
    for (const StagedCase& c : cases) {
        SCOPED_TRACE(c.name);
        GeoRegion* ring = unitedInStages(c.stages);
        EXPECT_NEAR(rb::netArea(ring), unionAreaOf(c.stages), 1e-9);
        EXPECT_FALSE(anyContourPassesAPointTwice(ring));
        if (c.outlines >= 0) {
            int outlines = 0, holes = 0;
            countKinds(ring, outlines, holes);
            EXPECT_EQ(outlines, c.outlines);
            EXPECT_EQ(holes, c.holes);
        }
        geoFreeRegionList(ring);
    }
}

TEST_F(Boolean, ARegionRunningAlongAContourThroughAPointWhereOthersTouch)
{
    // An outline and its hole touch at (2, 3); a diamond has a corner there,
    // and the region added last runs along both of the diamond's edges
    // through that corner (the two share the point and the edges on either
    // side of it). The region is merged into the diamond: in every turn and
    // mirror image, and whichever of the last two regions comes first.
    const Polygon outline = {{2, 2}, {4, 2}, {4, 4}, {3, 4}, {3, 5}, {2, 5}};
    const Polygon hole = {{2, 3}, {3, 2.5}, {3, 3}};
    const Polygon diamondAt = diamond(0, 3, 2);
    const Polygon alongDiamond = {{2, 3}, {1, 4}, {1, 5}, {0, 5}, {0, 3}, {1, 2}};
    const auto mirrored = [](const Polygon& p) {
        Polygon q;
        for (auto v = p.rbegin(); v != p.rend(); ++v)
            q.push_back({-v->x, v->y});
        return q;
    };
    for (int mirror = 0; mirror < 2; ++mirror) {
        for (int turns = 0; turns < 4; ++turns) {
            for (int lastFirst = 0; lastFirst < 2; ++lastFirst) {
                auto place = [&](Polygon p) {
                    if (mirror)
                        p = mirrored(p);
                    for (int t = 0; t < turns; ++t)
                        p = turned(p);
                    return p;
                };
                // The outline with its hole, as a difference of the two.
                GeoRegion* holed = nullptr;
                GeoRegion* outer = regionsOf({place(outline)});
                GeoRegion* inner = regionsOf({place(hole)});
                ASSERT_EQ(geoDifferenceRegions(outer, inner, &holed), GEO_OK);
                geoFreeRegionList(outer);
                geoFreeRegionList(inner);
                GeoRegion* ring = holed;
                std::vector<Polygon> last = {place(diamondAt), place(alongDiamond)};
                if (lastFirst)
                    std::swap(last[0], last[1]);
                for (const Polygon& p : last) {
                    geoRingSplice(ring, regionsOf({p}));
                    ASSERT_EQ(geoUnionRegions(ring), GEO_OK);
                }
                SCOPED_TRACE("mirror " + std::to_string(mirror) + " turns " + std::to_string(turns) + " order " +
                             std::to_string(lastFirst));
                // 4.75 for the outline less its hole, 8.5 for the diamond
                // and the corner of the region that lies outside it.
                EXPECT_NEAR(rb::netArea(ring), 13.25, 1e-9);
                int outlines = 0, holes = 0;
                countKinds(ring, outlines, holes);
                EXPECT_EQ(outlines, 2);
                EXPECT_EQ(holes, 1);
                geoFreeRegionList(ring);
            }
        }
    }
}

TEST_F(Boolean, StagedUnionsOfGridShapesAgreeWithTheOracle)
{
    // Boxes, diamonds and right triangles with corners on a small integer
    // grid share corners and edges and touch at points all over; after
    // united in stages (random orders, a first stage of several, the rest
    // one by one or together), each union has the oracle's area.
    std::mt19937 rng(777u);
    std::uniform_int_distribution<int> corner(0, 4), size(1, 2), kind(0, 2), count(4, 6);
    for (int trial = 0; trial < 1500; ++trial) {
        std::vector<Polygon> shapes;
        const int n = count(rng);
        for (int i = 0; i < n; ++i) {
            const double x = corner(rng), y = corner(rng), w = size(rng), h = size(rng);
            switch (kind(rng)) {
            case 0:
                shapes.push_back(box(x, y, x + w, y + h));
                break;
            case 1:
                shapes.push_back(diamond(x, y, w));
                break;
            default:
                shapes.push_back({{x, y}, {x + w, y}, {x, y + h}});
                break;
            }
        }
        const double expected =
            rb::oracleArea(shapes, [](const std::vector<int>& w) { return rb::anyInside(w, 0, w.size()); });
        for (int order = 0; order < 3; ++order) {
            std::shuffle(shapes.begin(), shapes.end(), rng);
            const int split = 1 + order % (n - 1);
            std::vector<std::vector<Polygon>> stages{{shapes.begin(), shapes.begin() + split}};
            if (order == 2)
                stages.emplace_back(shapes.begin() + split, shapes.end());
            else
                for (auto p = shapes.begin() + split; p != shapes.end(); ++p)
                    stages.push_back({*p});
            SCOPED_TRACE("trial " + std::to_string(trial) + " order " + std::to_string(order));
            GeoRegion* ring = unitedInStages(stages);
            const double area = rb::netArea(ring);
            geoFreeRegionList(ring);
            ASSERT_NEAR(area, expected, 1e-9);
        }
    }
}

TEST_F(Boolean, CurvedOutlinesAgainstFlattenedReferences)
{
    // Two arc circles, two Bezier circles and a Bezier circle with a square.
    constexpr int n = 720;
    auto unionArea = [](const std::vector<Polygon>& polys) {
        return rb::oracleArea(polys, [](const std::vector<int>& w) { return rb::anyInside(w, 0, w.size()); });
    };
    {
        GeoRegion* ring = nullptr;
        geoRingAppend(rb::outlineRegion(rb::arcCirclePath(0, 0, 2, true)), ring);
        geoRingAppend(rb::outlineRegion(rb::arcCirclePath(2.5, 0.5, 1.5, false, 2.0)), ring);
        ASSERT_EQ(geoUnionRegions(ring), GEO_OK);
        EXPECT_EQ(rb::contourCount(ring), 1);
        // The lens formula for two circles.
        const double d = std::hypot(2.5, 0.5), r1 = 2, r2 = 1.5;
        const double lens = r1 * r1 * std::acos((d * d + r1 * r1 - r2 * r2) / (2 * d * r1)) +
                            r2 * r2 * std::acos((d * d + r2 * r2 - r1 * r1) / (2 * d * r2)) -
                            0.5 * std::sqrt((-d + r1 + r2) * (d + r1 - r2) * (d - r1 + r2) * (d + r1 + r2));
        EXPECT_NEAR(rb::netArea(ring), M_PI * (r1 * r1 + r2 * r2) - lens, 1e-9);
        geoFreeRegionList(ring);
    }
    {
        // Bezier circles: the reference flattens the same cubics finely.
        GeoRegion* ring = nullptr;
        geoRingAppend(rb::outlineRegion(rb::bezierCirclePath(0, 0, 3)), ring);
        geoRingAppend(rb::outlineRegion(rb::bezierCirclePath(4, 1, 2)), ring);
        geoRingAppend(rb::square(-1, -4, 1, 4), ring);
        ASSERT_EQ(geoUnionRegions(ring), GEO_OK);
        EXPECT_EQ(rb::contourCount(ring), 1);
        auto flatten = [](double cx, double cy, double r) {
            GeoPath* p = rb::bezierCirclePath(cx, cy, r);
            Polygon poly;
            for (int q = 0; q < 4; ++q) {
                const GeoPathPoint* c = p->points + 3 * q;
                for (int i = 0; i < n / 4; ++i) {
                    const double t = i / double(n / 4), u = 1 - t;
                    poly.push_back({u * u * u * c[0].x + 3 * u * u * t * c[1].x + 3 * u * t * t * c[2].x + t * t * t * c[3].x,
                                    u * u * u * c[0].y + 3 * u * u * t * c[1].y + 3 * u * t * t * c[2].y + t * t * t * c[3].y});
                }
            }
            geoFreePath(&p);
            return poly;
        };
        const double reference = unionArea({flatten(0, 0, 3), flatten(4, 1, 2), box(-1, -4, 1, 4)});
        EXPECT_NEAR(rb::netArea(ring), reference, 2e-4 * reference);
        geoFreeRegionList(ring);
    }
}

TEST_F(Boolean, ArcCirclesMeetingOtherContoursAtTangentPointsAndJoints)
{
    // Circles drawn as arcs, one whole-turn arc or equal arcs, whose contour
    // is tangent to another contour where a third passes through the point,
    // touches the other at an arc's middle, or has its joints on the other.
    auto circle = [](double cx, double cy, double r, bool ccw, double from, int parts = 1) {
        return rb::outlineRegion(rb::arcCirclePath(cx, cy, r, ccw, from, parts));
    };
    // A whole turn whose end point is worked out from its angles, as an
    // importer would: a hair off its start.
    auto turnEndingByItsAngles = [](double cx, double cy, double r, bool ccw, double from) {
        GeoPath* p = rb::arcCirclePath(cx, cy, r, ccw, from);
        const double end = from + (ccw ? 2.0 : -2.0) * M_PI;
        p->points[4] = GeoPathPoint{cy + r * std::sin(end), cx + r * std::cos(end)};
        geoUpdateSegmentBoxes(p);
        return rb::outlineRegion(p);
    };
    auto lens = [](double r1, double r2, double d) {
        return r1 * r1 * std::acos((d * d + r1 * r1 - r2 * r2) / (2 * d * r1)) +
               r2 * r2 * std::acos((d * d + r2 * r2 - r1 * r1) / (2 * d * r2)) -
               0.5 * std::sqrt((-d + r1 + r2) * (d + r1 - r2) * (d - r1 + r2) * (d + r1 + r2));
    };
    struct ArcCase {
        std::string name;
        std::vector<GeoRegion*> regions; // united in this order
        std::vector<GeoRegion*> minus;   // when given: regions[0] minus these
        int outlines;
        double area;
    };
    std::vector<ArcCase> cases;
    const double eighth = M_PI / 4;
    for (double from : {0.0, 2 * eighth, 4 * eighth, 6 * eighth, eighth, 1.0}) {
        for (bool ccw : {true, false}) {
            const std::string tag = " from " + std::to_string(from) + (ccw ? " ccw" : " cw");
            // The bars' ends cross the disc along diameters; their long
            // edges are tangent to it where they pass its ends.
            cases.push_back({"a disc at the corner of two bars" + tag,
                             {rb::square(0, -1, 20, 1), rb::square(-1, 0, 1, 20), circle(0, 0, 1, ccw, from)},
                             {},
                             1,
                             79.0 + M_PI / 4});
            cases.push_back({"a disc ending by its angles at the corner of two bars" + tag,
                             {rb::square(0, -1, 20, 1), rb::square(-1, 0, 1, 20), turnEndingByItsAngles(0, 0, 1, ccw, from)},
                             {},
                             1,
                             79.0 + M_PI / 4});
            cases.push_back({"a disc minus the bars" + tag,
                             {circle(0, 0, 1, ccw, from)},
                             {rb::square(0, -1, 20, 1), rb::square(-1, 0, 1, 20)},
                             1,
                             M_PI / 4});
            cases.push_back({"a bar minus a disc at its end" + tag,
                             {rb::square(0, -1, 20, 1)},
                             {circle(0, 0, 1, ccw, from)},
                             1,
                             40.0 - M_PI / 2});
            // Inside a square, touching its top edge (from 3 pi / 2: at the
            // arc's middle).
            cases.push_back({"a disc inside a square touching its edge" + tag,
                             {rb::square(0, 0, 4, 4), circle(2, 3, 1, ccw, from)},
                             {},
                             1,
                             16.0});
        }
    }
    // Two half circles whose joints are the corners of the square below them.
    cases.push_back({"half circles joined on a square's corners",
                     {circle(1, 0, 1, true, 0.0, 2), rb::square(0, -2, 2, 0)},
                     {},
                     1,
                     4.0 + M_PI / 2});
    cases.push_back({"half circles joined on a bar's edge", {circle(1, 0, 1, true, 0.0, 2), rb::square(0, -1, 4, 0)}, {}, 1, 4.0 + M_PI / 2});
    // Circles touching from outside at a bar's corner; the bar is tangent to
    // the second circle at three points.
    cases.push_back({"touching circles and a bar",
                     {circle(0, 0, 1, true, 0.0), circle(2, 0, 1, true, 0.0), rb::square(1, -1, 3, 0)},
                     {},
                     2,
                     1.5 * M_PI + 2.0});
    // Circles touching from outside where the bar's edge crosses both.
    cases.push_back({"touching circles on a bar's edge",
                     {rb::square(2, 0, 4, 6), circle(2, 6, 1, true, 3 * eighth, 4), circle(2, 3, 2, true, 3 * eighth, 4)},
                     {},
                     1,
                     12.0 + 11.0 * M_PI / 4});
    // A joint of each circle and a corner of the square at one point, where
    // the circles cross and the square is tangent to the larger one.
    cases.push_back({"joints of two circles at a square's corner",
                     {circle(0, 2, 1, true, 0.0, 4), rb::square(1, 0, 3, 2), circle(1, 0, 2, true, 6 * eighth, 4)},
                     {},
                     1,
                     4.0 + 4.0 * M_PI - lens(1, 2, std::sqrt(5.0))});
    for (ArcCase& c : cases) {
        SCOPED_TRACE(c.name);
        GeoRegion* result = nullptr;
        if (c.minus.empty()) {
            for (GeoRegion* r : c.regions)
                geoRingAppend(r, result);
            ASSERT_EQ(geoUnionRegions(result), GEO_OK);
        } else {
            GeoRegion* b = nullptr;
            for (GeoRegion* r : c.minus)
                geoRingAppend(r, b);
            ASSERT_EQ(geoDifferenceRegions(c.regions[0], b, &result), GEO_OK);
            geoFreeRegionList(c.regions[0]);
            geoFreeRegionList(b);
        }
        int outlines = 0, holes = 0;
        countKinds(result, outlines, holes);
        EXPECT_EQ(outlines, c.outlines);
        EXPECT_EQ(holes, 0);
        EXPECT_NEAR(rb::netArea(result), c.area, 1e-9);
        geoFreeRegionList(result);
    }
}

TEST_F(Boolean, RandomPolygonsOnCoarseGridsAgreeWithTheOracle)
{
    // Star-shaped polygons with vertices on a coarse integer grid share
    // vertices, run along each other's edges and touch at corners. Each
    // union (odd trials: the first minus the others) must have the exact
    // area of the oracle and leave no kernel block behind.
    struct Setting {
        int trials;
        int grid;
        int polygons;
        int vertices;
        unsigned seed;
    };
    const Setting settings[] = {{300, 8, 2, 6, 1u}, {60, 20, 4, 8, 3u}, {40, 1000, 3, 12, 21u}};
    for (const Setting& s : settings) {
        std::mt19937 rng(s.seed);
        auto star = [&rng, &s]() {
            std::uniform_int_distribution<int> centre(2, s.grid - 2);
            std::uniform_real_distribution<double> angle(0.0, 2.0 * M_PI);
            std::uniform_real_distribution<double> radius(0.5, s.grid / 2.0);
            const double cx = centre(rng), cy = centre(rng);
            std::vector<double> angles(static_cast<size_t>(s.vertices));
            for (double& a : angles)
                a = angle(rng);
            std::sort(angles.begin(), angles.end());
            Polygon p;
            for (double a : angles) {
                const double r = radius(rng);
                p.push_back({std::round(cx + r * std::cos(a)), std::round(cy + r * std::sin(a))});
            }
            return rb::cleaned(p);
        };
        for (int trial = 0; trial < s.trials; ++trial) {
            std::vector<Polygon> polygons;
            while (static_cast<int>(polygons.size()) < s.polygons) {
                Polygon p = star();
                if (rb::isSimple(p))
                    polygons.push_back(p);
            }
            SCOPED_TRACE("grid " + std::to_string(s.grid) + " trial " + std::to_string(trial));
            const bool difference = trial % 2 == 1;
            double area = 0.0, expected = 0.0;
            if (!difference) {
                GeoRegion* ring = regionsOf(polygons);
                ASSERT_EQ(geoUnionRegions(ring), GEO_OK);
                area = rb::netArea(ring);
                geoFreeRegionList(ring);
                expected = rb::oracleArea(polygons, [](const std::vector<int>& w) { return rb::anyInside(w, 0, w.size()); });
            } else {
                GeoRegion* a = regionsOf({polygons[0]});
                GeoRegion* b = regionsOf(std::vector<Polygon>(polygons.begin() + 1, polygons.end()));
                GeoRegion* result = nullptr;
                ASSERT_EQ(geoDifferenceRegions(a, b, &result), GEO_OK);
                area = rb::netArea(result);
                geoFreeRegionList(result);
                geoFreeRegionList(a);
                geoFreeRegionList(b);
                expected = rb::oracleArea(polygons, [](const std::vector<int>& w) {
                    return w[0] != 0 && !rb::anyInside(w, 1, w.size());
                });
            }
            ASSERT_NEAR(area, expected, 1e-6 * std::max(1.0, expected));
            ASSERT_EQ(geoMemBlocksInUse(), 0);
        }
    }
}

namespace {

namespace bg = boost::geometry;
using BPoint = bg::model::d2::point_xy<double>;
using BPolygon = bg::model::polygon<BPoint>;
using BMulti = bg::model::multi_polygon<BPolygon>;

// The union of the polygons by an independent polygon library.
double boostUnionArea(const std::vector<Polygon>& polygons)
{
    BMulti all;
    for (const Polygon& p : polygons) {
        BPolygon q;
        for (const rb::XY& v : p)
            bg::append(q.outer(), BPoint(v.x, v.y));
        bg::correct(q);
        BMulti joined;
        bg::union_(all, q, joined);
        all = std::move(joined);
    }
    return bg::area(all);
}

std::vector<Polygon> gridShapes(std::mt19937& rng, int cornerMax, int sizeMax, int most)
{
    std::uniform_int_distribution<int> corner(0, cornerMax), size(1, sizeMax), kind(0, 2), count(4, most);
    std::vector<Polygon> shapes;
    const int n = count(rng);
    for (int i = 0; i < n; ++i) {
        const double x = corner(rng), y = corner(rng), w = size(rng), h = size(rng);
        switch (kind(rng)) {
        case 0:
            shapes.push_back(box(x, y, x + w, y + h));
            break;
        case 1:
            shapes.push_back(diamond(x, y, w));
            break;
        default:
            shapes.push_back({{x, y}, {x + w, y}, {x, y + h}});
            break;
        }
    }
    return shapes;
}

} // namespace

TEST_F(Boolean, CrowdedStagedGridUnionsLeaveSimpleContours)
{
    // Crowded boxes, diamonds and right triangles on small grids, united in
    // stages as the offsetting does (a first stage of several, then one at
    // a time): each union has the exact area, and no contour of a result
    // touches itself, so that the next stage starts from simple contours.
    struct Setting {
        int corner;
        int size;
        int most;
        unsigned seed;
        int trials;
    };
    const Setting settings[] = {{3, 2, 12, 101u, 400}, {6, 3, 10, 737u, 300}, {8, 4, 8, 5u, 200}};
    for (const Setting& s : settings) {
        std::mt19937 rng(s.seed);
        for (int trial = 0; trial < s.trials; ++trial) {
            std::vector<Polygon> shapes = gridShapes(rng, s.corner, s.size, s.most);
            const double expected =
                rb::oracleArea(shapes, [](const std::vector<int>& w) { return rb::anyInside(w, 0, w.size()); });
            std::shuffle(shapes.begin(), shapes.end(), rng);
            const int split = 1 + trial % (static_cast<int>(shapes.size()) - 1);
            std::vector<std::vector<Polygon>> stages{{shapes.begin(), shapes.begin() + split}};
            for (auto p = shapes.begin() + split; p != shapes.end(); ++p)
                stages.push_back({*p});
            SCOPED_TRACE("seed " + std::to_string(s.seed) + " trial " + std::to_string(trial));
            GeoRegion* ring = unitedInStages(stages);
            const double area = rb::netArea(ring);
            const bool touches = anyContourPassesAPointTwice(ring);
            geoFreeRegionList(ring);
            ASSERT_NEAR(area, expected, 1e-9);
            ASSERT_FALSE(touches);
        }
    }
}

TEST_F(Boolean, RandomPolygonUnionsAgreeWithAnIndependentPolygonLibrary)
{
    // Star-shaped polygons at real coordinates, crossing one another all
    // over: the area of each union is the other library's.
    // (On grid data, where contours touch at points and run along each
    // other, that library's own answers stray, so the exact oracle judges
    // those above.)
    std::mt19937 rng(2024u);
    std::uniform_real_distribution<double> centre(10.0, 90.0), angle(0.0, 2.0 * M_PI), radius(5.0, 40.0);
    std::uniform_int_distribution<int> vertices(3, 24), count(2, 6);
    for (int trial = 0; trial < 300; ++trial) {
        std::vector<Polygon> polygons;
        const int n = count(rng);
        while (static_cast<int>(polygons.size()) < n) {
            const double cx = centre(rng), cy = centre(rng);
            std::vector<double> angles(static_cast<size_t>(vertices(rng)));
            for (double& a : angles)
                a = angle(rng);
            std::sort(angles.begin(), angles.end());
            Polygon p;
            for (double a : angles) {
                const double r = radius(rng);
                p.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
            }
            p = rb::cleaned(p);
            if (p.size() >= 3 && rb::isSimple(p))
                polygons.push_back(p);
        }
        SCOPED_TRACE("trial " + std::to_string(trial));
        GeoRegion* ring = regionsOf(polygons);
        ASSERT_EQ(geoUnionRegions(ring), GEO_OK);
        const double area = rb::netArea(ring);
        geoFreeRegionList(ring);
        const double expected = boostUnionArea(polygons);
        ASSERT_NEAR(area, expected, 1e-7 * expected);
    }
}
