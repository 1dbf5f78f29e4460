// Regions: signed area and orientation, reversal, point in region,
// containment and relation codes, nesting, edge merging and the removal of
// short segments.
#include <algorithm>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "shapecore/kernel/math.h"
#include "shapecore/kernel/regions.h"
#include "tests/kernel/kernel_fixture.h"
#include "tests/kernel/region_builders.h"

using rb::XY;

namespace {

class Regions : public KernelTest {};

double areaOf(const GeoPath* path)
{
    GeoEdge e;
    e.next = &e;
    e.prev = &e;
    e.path = const_cast<GeoPath*>(path);
    int orientation = 0;
    double area = 0.0;
    EXPECT_EQ(geoSignedArea(&e, orientation, area), GEO_OK);
    return area;
}

int16_t containment(GeoRegion* a, GeoRegion* b)
{
    int16_t code = 0;
    EXPECT_EQ(geoRegionContainment(a, b, code), GEO_OK);
    return code;
}

int16_t relation(GeoRegion* a, GeoRegion* b)
{
    int16_t code = 0;
    EXPECT_EQ(geoRegionRelation(code, a, b), GEO_OK);
    return code;
}

int pointIn(const GeoRegion* r, double x, double y)
{
    int result = 7;
    EXPECT_EQ(geoPointInRegion(r->edges, result, r->boxMin, r->boxMax, GeoPathPoint{y, x}), GEO_OK);
    return result;
}

// A spiky outline of 240 vertices (radii 10 and 7 alternating, with a slow
// wave), whose rays cross it many times. With `along`, vertices 100 and 170
// are each followed by an edge of length 0.5 in that direction.
rb::Polygon spikyOutline(const XY* along = nullptr)
{
    rb::Polygon spiky;
    const int n = 240;
    for (int i = 0; i < n; ++i) {
        const double a = 2.0 * M_PI * i / n;
        const double r = (i % 2 == 0 ? 10.0 : 7.0) + 0.5 * std::sin(5.0 * a);
        spiky.push_back({r * std::cos(a), r * std::sin(a)});
        if (along != nullptr && (i == 100 || i == 170))
            spiky.push_back({spiky.back().x + 0.5 * along->x, spiky.back().y + 0.5 * along->y});
    }
    return spiky;
}

// A closed circle about the origin of n cubic pieces, counter-clockwise.
GeoPath* bezierCircle(double r, int n)
{
    GeoPath* p = nullptr;
    if (geoFailed(geoCreatePath(n, &p, 3 * n + 1)))
        return nullptr;
    const double step = 2.0 * M_PI / n;
    const double k = 4.0 / 3.0 * std::tan(step / 4.0) * r;
    auto at = [r](double a) { return GeoPathPoint{r * std::sin(a), r * std::cos(a)}; };
    p->points[0] = at(0.0);
    p->codes[0] = GEO_CODE_START;
    for (int i = 0; i < n; ++i) {
        const double a0 = i * step, a1 = (i + 1) * step;
        const GeoPathPoint s = at(a0), e = i + 1 == n ? at(0.0) : at(a1);
        p->points[3 * i + 1] = GeoPathPoint{s.y + k * std::cos(a0), s.x - k * std::sin(a0)};
        p->points[3 * i + 2] = GeoPathPoint{e.y - k * std::cos(a1), e.x + k * std::sin(a1)};
        p->points[3 * i + 3] = e;
        p->codes[3 * i + 1] = GEO_CODE_BEZIER_CONTROL;
        p->codes[3 * i + 2] = GEO_CODE_BEZIER_CONTROL;
        p->codes[3 * i + 3] = GEO_CODE_BEZIER_END;
    }
    geoUpdateSegmentBoxes(p);
    return p;
}

} // namespace

TEST_F(Regions, SignedAreaOfLinesArcsAndBeziers)
{
    // A unit square counter-clockwise (y up): -1 and orientation 1.
    GeoRegion* sq = nullptr;
    ASSERT_EQ(geoRegionFromPath(rb::polygonPath({{0, 0}, {1, 0}, {1, 1}, {0, 1}}), &sq), GEO_OK);
    int orientation = 0;
    double area = 0.0;
    EXPECT_EQ(geoSignedArea(sq->edges, orientation, area), GEO_OK);
    EXPECT_DOUBLE_EQ(area, -1.0);
    EXPECT_EQ(orientation, 1);
    EXPECT_DOUBLE_EQ(sq->area, -1.0);
    EXPECT_EQ(sq->flags, GEO_REGION_CREATED);
    EXPECT_EQ(sq->id, -1);
    geoFreeRegionList(sq);

    // A circle of radius 1 as one arc of sweep 2 pi: -pi; clockwise: +pi.
    GeoPath* ccw = rb::arcCirclePath(3, 4, 1, true);
    EXPECT_NEAR(areaOf(ccw), -M_PI, 1e-12);
    geoFreePath(&ccw);
    GeoPath* cw = rb::arcCirclePath(3, 4, 2, false, 1.0);
    EXPECT_NEAR(areaOf(cw), 4.0 * M_PI, 1e-12);
    geoFreePath(&cw);

    // The Bezier circle: the exact integral of its cubics, against a fine
    // flattening of the same cubics.
    GeoPath* bc = rb::bezierCirclePath(1, 2, 3);
    double flat = 0.0;
    for (int q = 0; q < 4; ++q) {
        const GeoPathPoint* c = bc->points + 3 * q;
        GeoPathPoint prev = c[0];
        for (int i = 1; i <= 4000; ++i) {
            const double t = i / 4000.0, u = 1 - t;
            const GeoPathPoint p{u * u * u * c[0].y + 3 * u * u * t * c[1].y + 3 * u * t * t * c[2].y + t * t * t * c[3].y,
                                 u * u * u * c[0].x + 3 * u * u * t * c[1].x + 3 * u * t * t * c[2].x + t * t * t * c[3].x};
            flat += (prev.y + p.y) * (p.x - prev.x) / 2.0;
            prev = p;
        }
    }
    EXPECT_NEAR(areaOf(bc), flat, 1e-6);
    EXPECT_NEAR(areaOf(bc), -9.0 * M_PI, 0.01);
    geoFreePath(&bc);
}

TEST_F(Regions, OpenContoursAndBadInput)
{
    // The last point misses the first by 1e-4: not closed.
    GeoPath* p = rb::openPath({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 1e-4}});
    int orientation = 5;
    double area = 5.0;
    GeoEdge e;
    e.next = e.prev = &e;
    e.path = p;
    EXPECT_EQ(geoSignedArea(&e, orientation, area), GEO_NOT_CLOSED);
    EXPECT_EQ(orientation, 0);
    EXPECT_EQ(area, 0.0);
    EXPECT_EQ(geoEdgeRingOpen(&e), 1);
    e.path = nullptr;
    GeoRegion* r = nullptr;
    ASSERT_EQ(geoRegionFromPath(p, &r), GEO_OK);
    EXPECT_EQ(r->flags & GEO_REGION_OPEN, GEO_REGION_OPEN);
    EXPECT_EQ(r->area, 0.0);
    geoFreeRegionList(r);

    EXPECT_EQ(geoSignedArea(nullptr, orientation, area), GEO_EMPTY_RING);
    EXPECT_EQ(geoRegionFromPath(nullptr, &r), GEO_BAD_ARG);
    int16_t code = 0;
    EXPECT_EQ(geoRegionContainment(nullptr, nullptr, code), GEO_BAD_ARG);

    // A code the area does not know.
    GeoPath* bad = rb::polygonPath({{0, 0}, {1, 0}, {1, 1}});
    bad->codes[2] = 9;
    e.path = bad;
    EXPECT_EQ(geoSignedArea(&e, orientation, area), GEO_BAD_CODE);
    geoFreePath(&bad);
}

TEST_F(Regions, ReversingKeepsEverySegmentKind)
{
    // A counter-clockwise quarter arc from angle 0.3: reversed it runs
    // clockwise from 0.3 + pi/2.
    GeoPath* arc = nullptr;
    ASSERT_EQ(geoCreatePath(1, &arc, 5), GEO_OK);
    const double a0 = 0.3, w = M_PI / 2;
    arc->points[0] = GeoPathPoint{std::sin(a0), std::cos(a0)};
    arc->points[1] = GeoPathPoint{std::sin(a0 + w / 2), std::cos(a0 + w / 2)};
    arc->points[2] = GeoPathPoint{0, 0};
    arc->points[3] = GeoPathPoint{w, a0};
    arc->points[4] = GeoPathPoint{std::sin(a0 + w), std::cos(a0 + w)};
    const GeoCode arcCodes[5] = {0, 4, 5, 6, 7};
    for (int i = 0; i < 5; ++i)
        arc->codes[i] = arcCodes[i];
    ASSERT_EQ(geoReversePath(arc), GEO_OK);
    EXPECT_NEAR(arc->points[3].x, a0 + w, 1e-12);
    EXPECT_NEAR(arc->points[3].y, -w, 1e-12);
    EXPECT_NEAR(arc->points[0].x, std::cos(a0 + w), 1e-12);
    EXPECT_NEAR(arc->points[1].y, std::sin(a0 + w / 2), 1e-12);
    EXPECT_NEAR(arc->points[4].x, std::cos(a0), 1e-12);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(arc->codes[i], arcCodes[i]);
    geoFreePath(&arc);

    // A path of a line, a Bezier and an arc: reversed twice it is the same,
    // reversed once its area changes sign.
    GeoPath* mixed = nullptr;
    ASSERT_EQ(geoCreatePath(4, &mixed, 10), GEO_OK);
    const XY pts[10] = {{0, 0}, {4, 0}, {5, 1}, {5, 3}, {4, 4}, {2, 6}, {2, 4}, {M_PI / 2, 0}, {0, 4}, {0, 0}};
    const GeoCode codes[10] = {0, 1, 3, 3, 2, 4, 5, 6, 7, 1};
    for (int i = 0; i < 10; ++i) {
        mixed->points[i] = GeoPathPoint{pts[i].y, pts[i].x};
        mixed->codes[i] = codes[i];
    }
    // Arc from (4, 4) around (2, 4) through (2, 6) to (0, 4): start 0, sweep pi.
    mixed->points[7] = GeoPathPoint{M_PI, 0.0};
    ASSERT_EQ(geoUpdateSegmentBoxes(mixed), GEO_OK);
    GeoPath* copy = nullptr;
    ASSERT_EQ(geoCopyPath(mixed, &copy), GEO_OK);
    const double before = areaOf(mixed);
    ASSERT_EQ(geoReversePath(mixed), GEO_OK);
    const GeoCode reversed[10] = {0, 1, 4, 5, 6, 7, 3, 3, 2, 1};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(mixed->codes[i], reversed[i]) << i;
    EXPECT_NEAR(areaOf(mixed), -before, 1e-12);
    ASSERT_EQ(geoReversePath(mixed), GEO_OK);
    for (int i = 0; i < 10; ++i) {
        EXPECT_NEAR(mixed->points[i].x, copy->points[i].x, 1e-12) << i;
        EXPECT_NEAR(mixed->points[i].y, copy->points[i].y, 1e-12) << i;
        EXPECT_EQ(mixed->codes[i], copy->codes[i]);
    }
    geoFreePath(&copy);
    geoFreePath(&mixed);
}

TEST_F(Regions, PointInRegionTurnsAwayFromVertices)
{
    GeoRegion* sq = rb::square(0, 0, 10, 10);
    EXPECT_EQ(pointIn(sq, 5, 5), GEO_POINT_INSIDE);
    EXPECT_EQ(pointIn(sq, 11, 5), GEO_POINT_OUTSIDE);
    EXPECT_EQ(pointIn(sq, 10, 5), GEO_POINT_ON_CONTOUR);
    EXPECT_EQ(pointIn(sq, 3, 0), GEO_POINT_ON_CONTOUR);
    // The first ray (angle pi/4 + 0.01) runs exactly through the corner
    // (10, 10): the ray turns and still decides.
    const double a = M_PI / 4 + 0.01;
    EXPECT_EQ(pointIn(sq, 10 - 6 * std::cos(a), 10 - 6 * std::sin(a)), GEO_POINT_INSIDE);
    geoFreeRegionList(sq);

    // Through the vertex of a triangle from outside (the box contains the
    // point, the triangle does not).
    GeoRegion* tri = rb::outlineRegion(rb::polygonPath({{0, 0}, {10, 0}, {0, 10}}));
    EXPECT_EQ(pointIn(tri, 8, 8), GEO_POINT_OUTSIDE);
    EXPECT_EQ(pointIn(tri, 2, 2), GEO_POINT_INSIDE);
    geoFreeRegionList(tri);

    // Curves: a Bezier circle and an arc circle.
    GeoRegion* bc = rb::outlineRegion(rb::bezierCirclePath(0, 0, 5));
    EXPECT_EQ(pointIn(bc, 3.5, 3.4), GEO_POINT_INSIDE);
    EXPECT_EQ(pointIn(bc, 3.6, 3.6), GEO_POINT_OUTSIDE);
    geoFreeRegionList(bc);
    GeoRegion* ac = rb::outlineRegion(rb::arcCirclePath(0, 0, 5, false));
    EXPECT_EQ(pointIn(ac, 3.5, 3.5), GEO_POINT_INSIDE);
    EXPECT_EQ(pointIn(ac, -3.6, -3.6), GEO_POINT_OUTSIDE);
    EXPECT_EQ(pointIn(ac, 0, -5), GEO_POINT_ON_CONTOUR);
    geoFreeRegionList(ac);
}

// The point test passes over Beziers that lie well to one side of its ray's
// line. Near the contour and with rays that graze it, the answers must stay
// those of the circle: points around it at small and large gaps, and points
// on lines of the first ray's direction that pass the circle just outside
// (no crossing), cut a thin chord (two crossings from outside) or run along
// that chord (inside).
TEST_F(Regions, PointInBezierCircleNearItsContourAndAlongGrazingRays)
{
    const double r = 5.0;
    // Four quarters, and 64 short pieces whose control points near a grazing
    // ray all lie within a few hundredths of its line.
    for (int pieces : {4, 64}) {
        SCOPED_TRACE(pieces);
        GeoRegion* bc = rb::outlineRegion(bezierCircle(r, pieces));
        ASSERT_NE(bc, nullptr);
        for (int k = 0; k < 24; ++k) {
            const double a = 2.0 * M_PI * (k + 0.3) / 24.0;
            for (double gap : {-3.0, -0.07, -0.03, -0.01, 0.01, 0.03, 0.07, 3.0}) {
                const int expected = gap < 0.0 ? GEO_POINT_INSIDE : GEO_POINT_OUTSIDE;
                EXPECT_EQ(pointIn(bc, (r + gap) * std::cos(a), (r + gap) * std::sin(a)), expected)
                    << "angle " << a << " gap " << gap;
            }
        }
        // The first ray's direction u and its normal n; the line at distance
        // r + g from the centre along n meets the circle where g < 0.
        const double ray = M_PI / 4 + 0.01;
        const XY u{std::cos(ray), std::sin(ray)};
        for (const XY n : {XY{-u.y, u.x}, XY{u.y, -u.x}}) {
            for (double g : {-0.06, -0.04, -0.02, 0.02, 0.04, 0.06}) {
                const double half = g < 0.0 ? std::sqrt(r * r - (r + g) * (r + g)) : 0.0;
                struct Case {
                    double along; // from the foot of the centre on the line
                    int expected;
                };
                std::vector<Case> cases = {{-4.0, GEO_POINT_OUTSIDE}, {-2.0, GEO_POINT_OUTSIDE}};
                if (g < 0.0)
                    cases.push_back({0.0, GEO_POINT_INSIDE});
                cases.push_back({half + 0.5, GEO_POINT_OUTSIDE});
                for (const Case& c : cases) {
                    const double x = (r + g) * n.x + c.along * u.x, y = (r + g) * n.y + c.along * u.y;
                    EXPECT_EQ(pointIn(bc, x, y), c.expected) << "gap " << g << " along " << c.along;
                }
            }
        }
        geoFreeRegionList(bc);
    }
}

TEST_F(Regions, ContainmentAndRelationCodes)
{
    GeoRegion* big = rb::square(0, 0, 10, 10);
    GeoRegion* same = rb::square(0, 0, 10, 10);
    GeoRegion* small = rb::square(2, 2, 4, 4);
    GeoRegion* beside = rb::square(12, 0, 14, 2);
    GeoRegion* overlap = rb::square(5, 5, 15, 15);
    GeoRegion* tri = rb::outlineRegion(rb::polygonPath({{0, 0}, {10, 0}, {0, 10}}));
    GeoRegion* across = rb::square(4, 4, 6.5, 6.5); // box inside the triangle's, contour crosses

    EXPECT_EQ(containment(big, same), GEO_COINCIDENT);
    EXPECT_EQ(containment(small, big), GEO_FIRST_INSIDE);
    EXPECT_EQ(containment(big, small), GEO_SECOND_INSIDE);
    EXPECT_EQ(containment(big, beside), GEO_APART);
    EXPECT_EQ(relation(small, big), GEO_FIRST_INSIDE);
    EXPECT_EQ(relation(big, beside), GEO_APART);
    EXPECT_EQ(relation(big, overlap), GEO_BOXES_OVERLAPPING);
    EXPECT_EQ(relation(tri, across), GEO_CROSSING);
    EXPECT_EQ(relation(big, same), GEO_COINCIDENT);

    EXPECT_EQ(geoBoxRelation(big->boxMin, big->boxMax, beside->boxMin, beside->boxMax), GEO_BOXES_APART);
    EXPECT_EQ(geoBoxRelation(big->boxMin, big->boxMax, overlap->boxMin, overlap->boxMax), GEO_BOXES_OVERLAP);
    EXPECT_EQ(geoBoxRelation(small->boxMin, small->boxMax, big->boxMin, big->boxMax), GEO_BOX_INSIDE);

    // An open region against a closed one: the open one's area counts as 0.
    GeoRegion* open = nullptr;
    ASSERT_EQ(geoRegionFromPath(rb::openPath({{3, 3}, {5, 3}, {5, 5}, {3, 5.5}, {3, 3.5}}), &open), GEO_OK);
    ASSERT_NE(open->flags & GEO_REGION_OPEN, 0);
    EXPECT_EQ(containment(open, big), GEO_FIRST_INSIDE);
    EXPECT_EQ(relation(open, big), GEO_APART);

    for (GeoRegion* r : {big, same, small, beside, overlap, tri, across, open})
        geoFreeRegionList(r);
}

// Circles drawn as arcs that touch another contour at their extremes. The
// box of arcs is worked out with rounding, so a point of the contour where
// it reaches the box may lie a hair outside the box: it is still on the
// contour. A circle of one arc offers one midpoint to sample; where that
// point touches the other contour, other points of the arc decide.
TEST_F(Regions, CirclesOfArcsTouchingAtTheirExtremes)
{
    GeoRegion* ring = rb::outlineRegion(rb::arcCirclePath(3, 1, 2, true, 0.75 * M_PI, 4));
    for (XY q : {XY{3, -1}, XY{1, 1}, XY{5, 1}, XY{3, 3}})
        EXPECT_EQ(pointIn(ring, q.x, q.y), GEO_POINT_ON_CONTOUR) << q.x << " " << q.y;

    struct Case {
        const char* name;
        GeoRegion* holder;
        GeoRegion* disc;
        int16_t code;
    } cases[] = {
        {"touching a square's edge at the arc's middle", rb::square(0, 0, 4, 4),
         rb::outlineRegion(rb::arcCirclePath(2, 3, 1, true, 1.5 * M_PI)), GEO_FIRST_INSIDE},
        {"touching it elsewhere on the arc", rb::square(0, 0, 4, 4), rb::outlineRegion(rb::arcCirclePath(2, 3, 1, false, 0.0)),
         GEO_FIRST_INSIDE},
        {"touching it from outside", rb::square(0, 0, 4, 4), rb::outlineRegion(rb::arcCirclePath(2, 5, 1, true, 0.5 * M_PI)),
         GEO_APART},
        {"touching a circle of arcs from inside", rb::outlineRegion(rb::arcCirclePath(3, 1, 2, true, 0.75 * M_PI, 4)),
         rb::outlineRegion(rb::arcCirclePath(3, 0, 1, false, 0.5 * M_PI)), GEO_FIRST_INSIDE},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(containment(c.disc, c.holder), c.code);
        geoFreeRegionList(c.holder);
        geoFreeRegionList(c.disc);
    }
    geoFreeRegionList(ring);
}

TEST_F(Regions, NestingOrientationAndFlattening)
{
    // Three concentric squares, inserted inner first: one chain of depth 3.
    GeoRegion* ring = rb::ringOf({rb::square(4, 4, 6, 6), rb::square(0, 0, 10, 10), rb::square(2, 2, 8, 8)});
    ASSERT_EQ(geoBuildNesting(GEO_NEST_BY_CONTAINMENT, ring), GEO_OK);
    ASSERT_EQ(geoRingCount(ring), 1);
    EXPECT_DOUBLE_EQ(ring->area, -100.0);
    ASSERT_EQ(geoRingCount(ring->children), 1);
    EXPECT_DOUBLE_EQ(ring->children->area, -36.0);
    ASSERT_EQ(geoRingCount(ring->children->children), 1);
    EXPECT_DOUBLE_EQ(ring->children->children->area, -4.0);

    ASSERT_EQ(geoOrientByNesting(ring, 1), GEO_OK);
    EXPECT_LT(ring->area, 0.0);
    EXPECT_GT(ring->children->area, 0.0);
    EXPECT_LT(ring->children->children->area, 0.0);
    // The stored area follows the contour.
    int orientation = 0;
    double area = 0.0;
    geoSignedArea(ring->children->edges, orientation, area);
    EXPECT_DOUBLE_EQ(area, 36.0);
    EXPECT_EQ(geoNormaliseOrientation(ring), GEO_OK);
    EXPECT_LT(ring->area, 0.0); // left with its children: the top is negative already
    EXPECT_GT(ring->children->area, 0.0);

    GeoRegion* copy = nullptr;
    ASSERT_EQ(geoCopyRegionList(1, ring, &copy), GEO_OK);
    EXPECT_EQ(rb::contourCount(copy), 3);

    ASSERT_EQ(geoLiftDescendants(ring), GEO_OK);
    EXPECT_EQ(geoRingCount(ring->children), 2);
    ASSERT_EQ(geoFlattenRegions(copy), GEO_OK);
    ASSERT_EQ(geoRingCount(copy), 3);
    EXPECT_DOUBLE_EQ(std::fabs(copy->area), 100.0);
    EXPECT_DOUBLE_EQ(std::fabs(copy->next->area), 36.0);
    EXPECT_DOUBLE_EQ(std::fabs(copy->next->next->area), 4.0);
    geoFreeRegionList(copy);
    geoFreeRegionList(ring);

    // Placing into a two-level ring: inside an outline, and around one.
    GeoRegion* placed = rb::ringOf({rb::square(0, 0, 4, 4), rb::square(10, 10, 12, 12)});
    ASSERT_EQ(geoPlaceRegion(rb::square(1, 1, 2, 2), placed), GEO_OK);
    EXPECT_EQ(geoRingCount(placed->children), 1);
    ASSERT_EQ(geoPlaceRegion(rb::square(9, 9, 13, 13), placed), GEO_OK);
    ASSERT_EQ(geoRingCount(placed), 2);
    EXPECT_DOUBLE_EQ(placed->next->area, -16.0);
    EXPECT_EQ(geoRingCount(placed->next->children), 1);
    geoFreeRegionList(placed);

    // Ids and tags reach every depth; the largest id compares unsigned.
    GeoRegion* tagged = rb::ringOf({rb::square(0, 0, 1, 1), rb::square(3, 3, 4, 4)});
    EXPECT_EQ(geoMaxRegionId(tagged), -1);
    geoSetRegionId(7, tagged);
    tagged->next->id = 9;
    EXPECT_EQ(geoMaxRegionId(tagged), 9);
    EXPECT_EQ(geoMaxRegionId(nullptr), 0);
    geoFreeRegionList(tagged);
}

// Many siblings: a frame holding a 20 x 20 block of small squares, some
// with a tiny square inside, larger squares around 2 x 2 groups of them
// (inserted after the small ones, so that these move under them), and long
// slivers between the columns whose boxes cross many squares but hold none.
// The parent of every square must be the smallest square holding it, for
// every insertion order, at several scales and far from the origin.
TEST_F(Regions, NestingManySiblingsFindsTheSmallestHolder)
{
    struct Box {
        double x0, y0, x1, y1;
        int parent; // index of the expected parent; -1 at the top
    };
    std::vector<Box> boxes;
    boxes.push_back({0, 0, 100, 100, -1});
    std::vector<int> groupOf(400, 0);
    for (int gy = 0; gy < 10; gy += 2)
        for (int gx = 0; gx < 10; gx += 2) {
            if ((gx + gy) % 4 != 0)
                continue;
            // Covers the small squares of cells gx..gx+1, gy..gy+1 (of 5 units).
            boxes.push_back({5.0 * gx + 0.5, 5.0 * gy + 0.5, 5.0 * (gx + 2) - 0.5, 5.0 * (gy + 2) - 0.5, 0});
            for (int y = gy; y < gy + 2; ++y)
                for (int x = gx; x < gx + 2; ++x)
                    groupOf[static_cast<size_t>(y * 20 + x)] = static_cast<int>(boxes.size()) - 1;
        }
    const size_t groups = boxes.size();
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            const int holder = groupOf[static_cast<size_t>(y * 20 + x)];
            boxes.push_back({5.0 * x + 1, 5.0 * y + 1, 5.0 * x + 4, 5.0 * y + 4, holder});
            if ((x * 7 + y * 3) % 5 == 0) {
                const int small = static_cast<int>(boxes.size()) - 1;
                // Off the small square's centre.
                boxes.push_back({5.0 * x + 1.2, 5.0 * y + 2.1, 5.0 * x + 1.9, 5.0 * y + 3.8, small});
            }
        }
    for (int x = 1; x < 20; x += 3)
        boxes.push_back({5.0 * x - 0.8, 0.7, 5.0 * x - 0.2, 99.3, 0});

    struct Case {
        double scale;
        double dx, dy;
        unsigned seed;
    };
    const Case cases[] = {{1.0, 0.0, 0.0, 1u}, {1.0, 0.0, 0.0, 2u}, {1e-3, 0.0, 0.0, 3u},
                          {1.0, 3e5, -2e5, 4u}, {0.01, 1e7, -1e7, 5u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << " at " << c.dx << ", " << c.dy);
        // Small squares first (in a shuffled order), then the groups and the
        // frame, then the slivers.
        std::vector<size_t> order;
        for (size_t i = groups; i < boxes.size(); ++i)
            if (boxes[i].x1 - boxes[i].x0 < 5.0)
                order.push_back(i);
        std::mt19937 rng(c.seed);
        std::shuffle(order.begin(), order.end(), rng);
        for (size_t i = groups; i-- > 0;)
            order.push_back(i);
        for (size_t i = groups; i < boxes.size(); ++i)
            if (boxes[i].x1 - boxes[i].x0 >= 5.0)
                order.push_back(i);
        ASSERT_EQ(order.size(), boxes.size());

        GeoRegion* ring = nullptr;
        for (size_t i : order) {
            const Box& b = boxes[i];
            GeoRegion* r = rb::square(c.dx + c.scale * b.x0, c.dy + c.scale * b.y0, c.dx + c.scale * b.x1,
                                      c.dy + c.scale * b.y1);
            ASSERT_NE(r, nullptr);
            r->id = static_cast<int32_t>(i);
            geoRingAppend(r, ring);
        }
        ASSERT_EQ(geoBuildNesting(GEO_NEST_BY_CONTAINMENT, ring), GEO_OK);
        // Every ring of children keeps the order the squares were added in
        // (a group or the frame added after its squares takes them in that
        // order).
        std::vector<size_t> position(boxes.size());
        for (size_t k = 0; k < order.size(); ++k)
            position[order[k]] = k;
        int misordered = 0;
        std::vector<int> parent(boxes.size(), -2);
        std::vector<std::pair<const GeoRegion*, int>> pending{{ring, -1}};
        while (!pending.empty()) {
            const auto [head, up] = pending.back();
            pending.pop_back();
            const GeoRegion* r = head;
            do {
                parent[static_cast<size_t>(r->id)] = up;
                if (r->children != nullptr)
                    pending.push_back({r->children, r->id});
                if (r != head && position[static_cast<size_t>(r->id)] < position[static_cast<size_t>(r->prev->id)])
                    ++misordered;
                r = r->next;
            } while (r != head);
        }
        EXPECT_EQ(misordered, 0);
        int wrong = 0;
        for (size_t i = 0; i < boxes.size(); ++i)
            if (parent[i] != boxes[i].parent && ++wrong <= 5)
                ADD_FAILURE() << "square " << i << " under " << parent[i] << ", expected " << boxes[i].parent;
        EXPECT_EQ(wrong, 0);
        geoFreeRegionList(ring);
    }
}

// Nesting many small loops into one large outline tests their points
// through a segment index of the outline; the answers must be those of the
// plain point test. The outline is spiky, so that rays cross it many times;
// one loop sits where its first ray runs through a vertex of the outline,
// so that the indexed test has to turn the ray as the plain one does.
TEST_F(Regions, NestingThroughTheIndexAgreesWithThePlainPointTest)
{
    const rb::Polygon spiky = spikyOutline();
    // The loop at the vertex: its first sample (the midpoint of its first
    // segment) lies 3 units before vertex 30 along the first ray direction.
    GeoRegion* probe = rb::square(0, 0, 0.2, 0.2);
    const GeoPathPoint* p = probe->edges->path->points;
    const double midX = (p[0].x + p[1].x) / 2, midY = (p[0].y + p[1].y) / 2;
    geoFreeRegionList(probe);
    const double ray = M_PI / 4 + 0.01;
    const rb::XY vertex = spiky[30];
    const double sx = vertex.x - 3 * std::cos(ray) - midX, sy = vertex.y - 3 * std::sin(ray) - midY;

    struct Loop {
        GeoRegion* region;
        bool inside;
    };
    std::vector<Loop> loops;
    auto add = [&](double x, double y) {
        GeoRegion* sq = rb::square(x, y, x + 0.2, y + 0.2);
        GeoRegion* outline = rb::outlineRegion(rb::polygonPath(spiky));
        loops.push_back({sq, containment(sq, outline) == GEO_FIRST_INSIDE});
        geoFreeRegionList(outline);
    };
    for (double y = -10.9; y < 10.9; y += 0.9)
        for (double x = -10.9; x < 10.9; x += 0.9)
            add(x + 0.05 * std::sin(7 * y), y);
    add(sx, sy); // last, when the outline has been asked many times
    ASSERT_TRUE(loops.back().inside);

    GeoRegion* ring = rb::outlineRegion(rb::polygonPath(spiky));
    size_t expectedInside = 0;
    for (const Loop& l : loops) {
        geoRingAppend(l.region, ring);
        expectedInside += l.inside ? 1 : 0;
    }
    ASSERT_GT(expectedInside, 50u);
    ASSERT_LT(expectedInside, loops.size() - 50);
    ASSERT_EQ(geoBuildNesting(GEO_NEST_BY_CONTAINMENT, ring), GEO_OK);
    GeoRegion* outline = nullptr;
    for (GeoRegion* r = ring;;) {
        if (std::fabs(r->area) > 10.0)
            outline = r;
        r = r->next;
        if (r == ring)
            break;
    }
    ASSERT_NE(outline, nullptr);
    EXPECT_EQ(static_cast<size_t>(geoRingCount(outline->children)), expectedInside);
    for (const Loop& l : loops) {
        bool nestedInOutline = false;
        for (GeoRegion* c = outline->children; c != nullptr;) {
            nestedInOutline = nestedInOutline || c == l.region;
            c = c->next == outline->children ? nullptr : c->next;
        }
        EXPECT_EQ(nestedInOutline, l.inside) << "loop at " << l.region->boxMin.x << ", " << l.region->boxMin.y;
    }
    geoFreeRegionList(ring);
}

// Loops whose samples lie where the indexed point test has to be careful:
// on or next to the first ray's line through a vertex of the outline, just
// ahead of or behind an outline segment along the ray, and around a segment
// that runs along the ray. Nesting them must give the plain test's answer
// for every one.
TEST_F(Regions, NestingNearTheOutlineAgreesWithThePlainPointTest)
{
    const double ray = M_PI / 4 + 0.01;
    const XY u{std::cos(ray), std::sin(ray)};
    const XY across{u.y, -u.x};
    const rb::Polygon spiky = spikyOutline(&u);
    GeoRegion* probe = rb::square(0, 0, 0.2, 0.2);
    const GeoPathPoint* p = probe->edges->path->points;
    const double midX = (p[0].x + p[1].x) / 2, midY = (p[0].y + p[1].y) / 2;
    geoFreeRegionList(probe);

    // Nests the given loops (no two of them nesting), after many plain loops
    // (so that the outline is asked often enough to be indexed), and checks
    // each against the plain test. A square's first sample is the midpoint
    // of its first side.
    auto squareAt = [&](const XY& sample) {
        const double x = sample.x - midX, y = sample.y - midY;
        return rb::Polygon{{x, y}, {x + 0.2, y}, {x + 0.2, y + 0.2}, {x, y + 0.2}};
    };
    auto nestAndCheck = [&](const std::vector<rb::Polygon>& probes, bool warm = true) {
        struct Loop {
            GeoRegion* region;
            bool inside;
        };
        std::vector<Loop> loops;
        auto add = [&](const rb::Polygon& shape) {
            GeoRegion* loop = rb::outlineRegion(rb::polygonPath(shape));
            GeoRegion* outline = rb::outlineRegion(rb::polygonPath(spiky));
            loops.push_back({loop, containment(loop, outline) == GEO_FIRST_INSIDE});
            geoFreeRegionList(outline);
        };
        for (double y = -4.5; warm && y < 3.5; y += 1.5) // well inside, away from the probes
            for (double x = -4.5; x < 3.5; x += 1.5)
                add(rb::Polygon{{x, y}, {x + 0.2, y}, {x + 0.2, y + 0.2}, {x, y + 0.2}});
        for (const rb::Polygon& shape : probes)
            add(shape);
        GeoRegion* ring = rb::outlineRegion(rb::polygonPath(spiky));
        GeoRegion* outline = ring;
        for (const Loop& l : loops)
            geoRingAppend(l.region, ring);
        ASSERT_EQ(geoBuildNesting(GEO_NEST_BY_CONTAINMENT, ring), GEO_OK);
        for (const Loop& l : loops) {
            bool child = false;
            for (GeoRegion* c = outline->children; c != nullptr && !child;) {
                child = c == l.region;
                c = c->next == outline->children ? nullptr : c->next;
            }
            const GeoPathPoint& first = l.region->edges->path->points[0];
            EXPECT_EQ(child, l.inside) << "loop from " << first.x << ", " << first.y;
        }
        geoFreeRegionList(ring);
    };
    auto at = [&](const XY& from, double along, double side) {
        return XY{from.x + along * u.x + side * across.x, from.y + along * u.y + side * across.y};
    };
    // Across the ray line through a vertex (one nesting per offset), at
    // points before the vertex, just before it (within the distance the
    // test takes as on the contour) and just after it.
    for (double side : {0.0, 1e-12, -1e-9, 1e-7, -3e-5, 1e-4, -4e-4, 1e-3, 4e-3, -2e-2}) {
        std::vector<rb::Polygon> probes;
        for (size_t v = 0; v < spiky.size(); v += 9)
            for (double along : {-2.0, -6e-6, 4e-6, 0.3})
                probes.push_back(squareAt(at(spiky[v], along, side)));
        nestAndCheck(probes);
    }
    // Across the ray line just beyond the end of one of a vertex's segments
    // (away from the segment), at fractions of 0.0001 of the segment's
    // extent across the ray: the ray meets the segment's line just past its
    // end (and is turned there when it also meets its widened box) or
    // misses it; with the vertex ahead of the point, behind it and next to
    // it along the ray.
    for (double fraction : {0.3, 0.97, 1.03}) {
        std::vector<rb::Polygon> probes;
        for (size_t v = 4; v < spiky.size(); v += 9)
            for (size_t other : {v - 1, v + 1}) {
                const XY& end = spiky[v];
                const XY& far = spiky[other % spiky.size()];
                const double extent = (far.x - end.x) * across.x + (far.y - end.y) * across.y;
                const double side = (extent > 0 ? -1.0 : 1.0) * fraction * 1e-4 * std::fabs(extent);
                for (double along : {-2.0, -6e-6, 0.3})
                    probes.push_back(squareAt(at(end, along, side)));
            }
        nestAndCheck(probes);
    }
    // The same places asked of an outline that has not been asked often
    // enough to get its trees (a few probes per nesting, nothing before
    // them), where the rays run through its segments one by one.
    for (double side : {0.0, 1e-7, -3e-5, 1e-3}) {
        std::vector<rb::Polygon> probes;
        for (size_t v = 0; v < spiky.size(); v += 9)
            for (double along : {-2.0, -6e-6, 4e-6, 0.3}) {
                probes.push_back(squareAt(at(spiky[v], along, side)));
                if (probes.size() == 12) {
                    nestAndCheck(probes, false);
                    probes.clear();
                }
            }
        if (!probes.empty())
            nestAndCheck(probes, false);
    }
    // Behind, on and ahead of the middle of a segment, along the ray.
    std::vector<rb::Polygon> band;
    for (size_t v = 3; v < spiky.size(); v += 11) {
        const XY mid{(spiky[v].x + spiky[(v + 1) % spiky.size()].x) / 2,
                     (spiky[v].y + spiky[(v + 1) % spiky.size()].y) / 2};
        for (double along : {-3e-5, -1.2e-5, -9e-6, 0.0, 9e-6, 1.2e-5, 3e-5})
            band.push_back(squareAt(at(mid, along, 0.0)));
    }
    nestAndCheck(band);
    // Just past a segment's end along its own line (within the segment
    // boxes' margin), where the ray takes the point as on the contour
    // although the segment itself lies behind it: thin triangles whose first
    // sample lies there (their first side runs along the segment) and whose
    // second one lies just inside the outline beside the segment (the
    // outline is star-shaped around the origin).
    for (double past : {2.5e-5, 4e-5, 5.5e-5})
        for (size_t before : {spiky.size() - 1, size_t{1}}) {
            std::vector<rb::Polygon> probes;
            for (size_t v = 0; v < spiky.size(); v += 3) {
                const size_t from = v + before;
                const XY& end = spiky[v];
                const XY& start = spiky[from % spiky.size()];
                const double len = std::hypot(end.x - start.x, end.y - start.y);
                const XY dir{(end.x - start.x) / len, (end.y - start.y) / len};
                XY in{-dir.y, dir.x};
                if (in.x * end.x + in.y * end.y > 0) // toward the origin
                    in = XY{-in.x, -in.y};
                const XY q{end.x + past * dir.x, end.y + past * dir.y};
                probes.push_back({{q.x - 0.006 * dir.x, q.y - 0.006 * dir.y},
                                  {q.x + 0.006 * dir.x, q.y + 0.006 * dir.y},
                                  {q.x - 0.014 * dir.x + 0.0002 * in.x, q.y - 0.014 * dir.y + 0.0002 * in.y}});
            }
            nestAndCheck(probes);
        }
    // Around the edges along the ray.
    for (double side : {0.0, 1e-9, -2e-4, 3e-4, 1e-2}) {
        std::vector<rb::Polygon> probes;
        for (size_t v : {101u, 172u})
            for (double along : {-0.5, 0.0, 0.125, 0.25, 0.375, 0.5})
                probes.push_back(squareAt(at(spiky[v - 1], along, side)));
        nestAndCheck(probes);
    }
}

TEST_F(Regions, MergingEdgesAndDroppingShortSegments)
{
    // Two edges that chain into a square: merged into one path of 5 points.
    GeoPath* a = rb::openPath({{0, 0}, {2, 0}, {2, 2}});
    GeoPath* b = rb::openPath({{2, 2}, {0, 2}, {0, 0}});
    GeoEdge* ring = nullptr;
    for (GeoPath* p : {a, b}) {
        GeoEdge* e = new GeoEdge;
        e->path = p;
        geoRingAppend(e, ring);
    }
    EXPECT_EQ(geoEdgesChain(ring), 1);
    int orientation = 0;
    double area = 0.0;
    ASSERT_EQ(geoSignedArea(ring, orientation, area), GEO_OK);
    EXPECT_DOUBLE_EQ(area, -4.0);
    ASSERT_EQ(geoMergeEdgeRing(ring), GEO_OK);
    ASSERT_EQ(geoRingCount(ring), 1);
    EXPECT_EQ(ring->path->pointCount, 5);
    EXPECT_EQ(ring->path->segmentCount, 4);
    ASSERT_EQ(geoSignedArea(ring, orientation, area), GEO_OK);
    EXPECT_DOUBLE_EQ(area, -4.0);
    EXPECT_DOUBLE_EQ(ring->path->boxMax.x, 2.0);
    geoFreeEdgeRing(ring);

    // A closed square whose last edge is 1e-9 long: removed, still closed.
    GeoPath* sq = rb::polygonPath({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 1e-9}});
    ASSERT_EQ(sq->segmentCount, 5);
    int result = -1;
    ASSERT_EQ(geoDropShortLines(result, 1e-8, sq), GEO_OK);
    EXPECT_EQ(result, GEO_DROP_CHANGED);
    EXPECT_EQ(sq->segmentCount, 4);
    EXPECT_EQ(sq->pointCount, 5);
    EXPECT_EQ(sq->points[4].x, 0.0);
    EXPECT_EQ(sq->points[4].y, 0.0);
    EXPECT_EQ(sq->codes[4], GEO_CODE_LINE_END);
    EXPECT_NEAR(areaOf(sq), -1.0, 1e-8);
    // Nothing more to drop.
    ASSERT_EQ(geoDropShortLines(result, 1e-8, sq), GEO_OK);
    EXPECT_EQ(result, GEO_DROP_UNCHANGED);
    geoFreePath(&sq);

    // A tiny edge in the middle collapses into its start.
    GeoPath* mid = rb::polygonPath({{0, 0}, {1, 0}, {1, 1e-9}, {1, 1}, {0, 1}});
    ASSERT_EQ(geoDropShortLines(result, 1e-8, mid), GEO_OK);
    EXPECT_EQ(result, GEO_DROP_CHANGED);
    EXPECT_EQ(mid->segmentCount, 4);
    EXPECT_NEAR(areaOf(mid), -1.0, 1e-8);
    geoFreePath(&mid);

    // Only tiny segments: nothing would remain.
    GeoPath* dust = rb::polygonPath({{0, 0}, {1e-9, 0}, {1e-9, 1e-9}});
    ASSERT_EQ(geoDropShortLines(result, 1e-8, dust), GEO_OK);
    EXPECT_EQ(result, GEO_DROP_NOTHING_LEFT);
    EXPECT_EQ(dust->segmentCount, 1);
    EXPECT_EQ(dust->pointCount, 4);
    geoFreePath(&dust);

    // In rings: the region of dust goes, the square stays.
    GeoRegion* regions = nullptr;
    GeoRegion* r1 = nullptr;
    GeoRegion* r2 = nullptr;
    ASSERT_EQ(geoRegionFromPath(rb::polygonPath({{0, 0}, {1e-9, 0}, {1e-9, 1e-9}}), &r1), GEO_OK);
    ASSERT_EQ(geoRegionFromPath(rb::polygonPath({{0, 0}, {1, 0}, {1, 1}}), &r2), GEO_OK);
    geoRingAppend(r1, regions);
    geoRingAppend(r2, regions);
    ASSERT_EQ(geoDropShortLinesInRegions(regions, 1e-8), GEO_OK);
    ASSERT_EQ(geoRingCount(regions), 1);
    EXPECT_EQ(regions, r2);
    geoFreeRegionList(regions);
}

// A ring asked many points answers its first rays by scanning its segments
// and the later ones through its trees; a scan that meets several segments
// stopping the ray answers only when they agree. Points where rays stop
// (on vertices, on edges, on lines through vertices along the first ray's
// direction) and plain ones are asked in one order and in the reverse
// order within a scope, so that each is answered once early and once late:
// both answers must be the plain test's.
TEST_F(Regions, EarlyAndLateAnswersOfAnIndexedRingAgreeWithThePlainTest)
{
    const XY along{std::cos(M_PI / 4 + 0.01), std::sin(M_PI / 4 + 0.01)};
    GeoRegion* ring = rb::outlineRegion(rb::polygonPath(spikyOutline(&along)));
    ASSERT_NE(ring, nullptr);
    const GeoPath* path = ring->edges->path;
    std::vector<GeoPathPoint> points;
    for (int32_t i = 0; i + 1 < path->pointCount; i += 3) {
        const GeoPathPoint& a = path->points[i];
        const GeoPathPoint& b = path->points[i + 1];
        points.push_back(a);                                          // a vertex
        points.push_back({(a.y + b.y) / 2, (a.x + b.x) / 2});         // an edge's midpoint
        points.push_back({a.y - 2.0 * along.y, a.x - 2.0 * along.x}); // behind a vertex along the ray
        points.push_back({a.y * 0.5, a.x * 0.5});                     // well inside
        points.push_back({a.y * 1.3, a.x * 1.3});                     // outside
    }
    std::vector<int> plain;
    for (const GeoPathPoint& p : points) {
        int result = 7;
        ASSERT_EQ(geoPointInRegion(ring->edges, result, ring->boxMin, ring->boxMax, p), GEO_OK);
        plain.push_back(result);
    }
    EXPECT_NE(std::count(plain.begin(), plain.end(), GEO_POINT_ON_CONTOUR), 0);
    EXPECT_NE(std::count(plain.begin(), plain.end(), GEO_POINT_INSIDE), 0);
    EXPECT_NE(std::count(plain.begin(), plain.end(), GEO_POINT_OUTSIDE), 0);
    for (const bool reversed : {false, true}) {
        GeoPointTestScope scope;
        for (size_t k = 0; k < points.size(); ++k) {
            const size_t i = reversed ? points.size() - 1 - k : k;
            int result = 7;
            ASSERT_EQ(geoPointInRegion(ring->edges, result, ring->boxMin, ring->boxMax, points[i]), GEO_OK);
            EXPECT_EQ(result, plain[i]) << "point " << i << (reversed ? " (reversed)" : "") << " asked as " << k;
        }
    }
    geoFreeRegionList(ring);
}
