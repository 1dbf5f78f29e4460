// Contour overlay, region-pair merging, outline union and self-overlap
// resolution: hand-worked figures, the public boolean cases through the
// outline union against the slab-sweep oracle, and every kernel block freed
// on each failure path.
#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shapecore/kernel/contour_overlay.h"
#include "shapecore/kernel/regions.h"
#include "tests/kernel/clipper_cases.h"
#include "tests/kernel/kernel_fixture.h"
#include "tests/kernel/region_builders.h"

using rb::Polygon;

namespace {

class ContourOverlay : public KernelTest {
protected:
    void TearDown() override
    {
        geoMemFailAfter(-1);
        KernelTest::TearDown();
    }
};

// A hole: the square turned clockwise (positive area).
GeoRegion* hole(double x0, double y0, double x1, double y1)
{
    GeoRegion* r = rb::square(x0, y0, x1, y1);
    geoReverseRegion(r);
    return r;
}

// An outline with the holes as its children.
GeoRegion* withHoles(GeoRegion* outline, std::initializer_list<GeoRegion*> holes)
{
    for (GeoRegion* h : holes)
        geoRingAppend(h, outline->children);
    return outline;
}

GeoRegion* circle(double cx, double cy, double r)
{
    return rb::outlineRegion(rb::arcCirclePath(cx, cy, r, true));
}

} // namespace

TEST_F(ContourOverlay, ClipKeepsLoopsByTheSignsOfTheAreas)
{
    struct Case {
        const char* name;
        std::function<GeoRegion*()> a, b;
        GeoStatus status;
        std::vector<double> areas; // of the kept loops, in order
    } cases[] = {
        {"two outlines: their union", [] { return rb::square(0, 0, 2, 2); }, [] { return rb::square(1, 1, 3, 3); },
         GEO_OK, {-7.0}},
        {"two holes: their intersection", [] { return hole(0, 0, 2, 2); }, [] { return hole(1, 1, 3, 3); }, GEO_OK,
         {1.0}},
        {"outline and hole: the positive loop", [] { return rb::square(0, 0, 2, 2); }, [] { return hole(1, 1, 3, 3); },
         GEO_OK, {3.0}},
        {"circles touching at one point", [] { return circle(0, 0, 1); }, [] { return circle(2, 0, 1); },
         GEO_NOTHING_TO_DO, {}},
        {"apart", [] { return rb::square(0, 0, 1, 1); }, [] { return rb::square(5, 5, 6, 6); }, GEO_NOTHING_TO_DO, {}},
        {"open contour", [] { return rb::square(0, 0, 2, 2); },
         [] { return rb::outlineRegion(rb::openPath({{1, 1}, {3, 1}, {3, 3}})); }, GEO_BAD_ARG, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeoRegion* a = c.a();
        GeoRegion* b = c.b();
        GeoRegion* out = nullptr;
        ASSERT_EQ(geoClipRegions(a, b, out), c.status);
        ASSERT_EQ(geoRingCount(out), static_cast<int32_t>(c.areas.size()));
        GeoRegion* l = out;
        for (double area : c.areas) {
            EXPECT_NEAR(l->area, area, 1e-9);
            EXPECT_EQ(l->edges->next, l->edges); // one merged edge
            l = l->next;
        }
        geoFreeRegionList(out);
        geoFreeRegionList(a);
        geoFreeRegionList(b);
    }
}

TEST_F(ContourOverlay, MergingPairsAndRings)
{
    struct Case {
        const char* name;
        std::function<GeoRegion*()> ring;
        double net;     // outlines positive, holes negative
        int contours;   // at every depth
        int top;        // top-level regions
    } cases[] = {
        // The union outline of two squares, then the third, isolated, unchanged.
        {"two overlapping squares and one apart",
         [] { return rb::ringOf({rb::square(0, 0, 2, 2), rb::square(1, 1, 3, 3), rb::square(10, 10, 11, 11)}); },
         8.0, 2, 2},
        // Four bars round an empty middle: one outline with one hole.
        {"ring of bars",
         [] {
             return rb::ringOf({rb::square(0, 0, 10, 2), rb::square(8, 0, 10, 10), rb::square(0, 8, 10, 10),
                                rb::square(0, 0, 2, 10)});
         },
         64.0, 2, 1},
        // A frame (outline with a hole) and a bar reaching from its hole out
        // through its right side.
        {"frame and bar", [] { return rb::ringOf({withHoles(rb::square(0, 0, 10, 10), {hole(2, 2, 8, 8)}),
                                                  rb::square(6, 4, 14, 6)}); },
         76.0, 2, 1},
        // Without crossings: a square inside another is absorbed, one inside
        // a frame's hole stays as an island, squares side by side sharing an
        // edge become one outline.
        {"square inside square", [] { return rb::ringOf({rb::square(0, 0, 10, 10), rb::square(2, 2, 4, 4)}); },
         100.0, 1, 1},
        {"island in a hole", [] { return rb::ringOf({withHoles(rb::square(0, 0, 10, 10), {hole(2, 2, 8, 8)}),
                                                     rb::square(4, 4, 6, 6)}); },
         68.0, 3, 1},
        {"side by side", [] { return rb::ringOf({rb::square(0, 0, 2, 2), rb::square(2, 0, 4, 2)}); }, 8.0, 1, 1},
        // Two frames side by side, overlapping.
        {"two frames", [] { return rb::ringOf({withHoles(rb::square(0, 0, 10, 10), {hole(2, 2, 8, 8)}),
                                               withHoles(rb::square(6, 0, 16, 10), {hole(8, 2, 14, 8)})}); },
         160.0 - 2 * 24.0, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeoRegion* ring = c.ring();
        ASSERT_EQ(geoUnionForOutlines(ring), GEO_OK);
        EXPECT_NEAR(rb::netArea(ring), c.net, 1e-9);
        EXPECT_EQ(rb::contourCount(ring), c.contours);
        EXPECT_EQ(geoRingCount(ring), c.top);
        geoFreeRegionList(ring);
    }
    GeoRegion* empty = nullptr;
    EXPECT_EQ(geoUnionForOutlines(empty), GEO_EMPTY_RING);
}

TEST_F(ContourOverlay, MergePairLeavesItsInputs)
{
    GeoRegion* p = withHoles(rb::square(0, 0, 10, 10), {hole(2, 2, 8, 8)});
    GeoRegion* q = rb::square(6, 4, 14, 6);
    GeoRegion* out = nullptr;
    ASSERT_EQ(geoMergeRegionPair(p, q, out), GEO_OK);
    EXPECT_NEAR(rb::netArea(out), 76.0, 1e-9);
    EXPECT_NEAR(rb::netArea(p), 64.0, 1e-9);
    EXPECT_NEAR(rb::netArea(q), 16.0, 1e-9);
    EXPECT_EQ(p->link, nullptr);
    EXPECT_EQ(q->link, nullptr);
    geoFreeRegionList(out);
    GeoRegion* far = rb::square(50, 50, 51, 51);
    EXPECT_EQ(geoMergeRegionPair(p, far, out), GEO_NOTHING_TO_DO);
    geoFreeRegionList(far);
    geoFreeRegionList(p);
    geoFreeRegionList(q);
}

TEST_F(ContourOverlay, NearestBoxOrder)
{
    GeoRegion* a = rb::square(0, 0, 2, 2);
    GeoRegion* b = rb::square(0, 0, 4, 4);
    GeoRegion* c = rb::square(1, 0, 3, 2);
    GeoRegion* ring = rb::ringOf({a, b, c});
    ASSERT_EQ(geoOrderByNearestBox(ring), GEO_OK);
    EXPECT_EQ(ring, a);
    EXPECT_EQ(ring->next, c);
    EXPECT_EQ(ring->next->next, b);
    geoFreeRegionList(ring);
}

TEST_F(ContourOverlay, SelfOverlapsOfOutlinesAndHoles)
{
    struct Case {
        const char* name;
        std::function<GeoRegion*()> region;
        double net;
        int contours;
    } cases[] = {
        // The hole pokes out through the right side: the outline runs round
        // the part of the hole inside; the part outside is dropped.
        {"hole poking out", [] { return withHoles(rb::square(0, 0, 10, 10), {hole(5, 3, 15, 7)}); }, 80.0, 1},
        {"two overlapping holes",
         [] { return withHoles(rb::square(0, 0, 10, 10), {hole(2, 2, 5, 5), hole(4, 4, 7, 7)}); }, 83.0, 2},
        {"nothing crosses", [] { return withHoles(rb::square(0, 0, 10, 10), {hole(2, 2, 5, 5)}); }, 91.0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeoRegion* ring = c.region();
        ASSERT_EQ(geoResolveSelfOverlaps(ring), GEO_OK);
        EXPECT_EQ(geoRingCount(ring), 1);
        EXPECT_NEAR(rb::netArea(ring), c.net, 1e-9);
        EXPECT_EQ(rb::contourCount(ring), c.contours);
        geoFreeRegionList(ring);
    }
    GeoRegion* empty = nullptr;
    EXPECT_EQ(geoResolveSelfOverlaps(empty), GEO_EMPTY_RING);
    GeoRegion* plain = rb::square(0, 0, 1, 1);
    GeoRegion* out = nullptr;
    EXPECT_EQ(geoResolveRegionSelfOverlap(plain, out), GEO_NOTHING_TO_DO);
    geoFreeRegionList(plain);
}

TEST_F(ContourOverlay, SelfCrossingContoursBecomeTheAreaTheyDrawByTheNonzeroRule)
{
    // Each contour is taken as drawn, in either direction: both lobes of a
    // bow-tie, the whole of a star drawn in one stroke (its middle counted
    // twice), and a contour whose inner loop runs back against the outer one
    // leaves that loop as a hole.
    struct Case {
        const char* name;
        Polygon contour;
        int outlines;
        int holes;
    };
    const double pi = std::acos(-1.0);
    Polygon star;
    for (int k = 0; k < 5; ++k)
        star.push_back({10 * std::cos(pi / 2 + k * 4 * pi / 5), 10 * std::sin(pi / 2 + k * 4 * pi / 5)});
    const Case cases[] = {
        {"bow-tie", {{0, 0}, {2, 2}, {2, 0}, {0, 2}}, 2, 0},
        {"star", star, 1, 0},
        // Round the square (0..10) anticlockwise, then in along y = 6 and
        // clockwise round (2..6) x (2..6), crossing the way in at (2, 6) and
        // the left side at (0, 8), and back to the start from (-1, 8): the
        // curl's inside is wound once each way.
        {"curl running back inside",
         {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 6}, {6, 6}, {6, 2}, {2, 2}, {2, 8}, {-1, 8}},
         1,
         1},
    };
    for (const Case& c : cases) {
        for (int reversed = 0; reversed < 2; ++reversed) {
            SCOPED_TRACE(std::string(c.name) + (reversed ? " reversed" : ""));
            Polygon contour = c.contour;
            if (reversed)
                std::reverse(contour.begin(), contour.end());
            GeoRegion* ring = nullptr;
            ASSERT_EQ(geoRegionFromPath(rb::polygonPath(contour), &ring), GEO_OK);
            ASSERT_EQ(geoResolveSelfCrossings(ring), GEO_OK);
            int outlines = 0, holes = 0;
            std::function<void(const GeoRegion*)> count = [&](const GeoRegion* head) {
                const GeoRegion* r = head;
                if (r == nullptr)
                    return;
                do {
                    (r->area <= 0.0 ? outlines : holes) += 1;
                    count(r->children);
                    r = r->next;
                } while (r != head);
            };
            count(ring);
            EXPECT_EQ(outlines, c.outlines);
            EXPECT_EQ(holes, c.holes);
            EXPECT_NEAR(rb::netArea(ring),
                        rb::oracleArea({contour}, [](const std::vector<int>& w) { return w[0] != 0; }), 1e-9);
            geoFreeRegionList(ring);
        }
    }
    // A simple contour and a region with a hole are left as they are.
    GeoRegion* plain = rb::square(0, 0, 1, 1);
    GeoRegion* before = plain;
    ASSERT_EQ(geoResolveSelfCrossings(plain), GEO_OK);
    EXPECT_EQ(plain, before);
    geoFreeRegionList(plain);
    GeoRegion* none = nullptr;
    EXPECT_EQ(geoResolveSelfCrossings(none), GEO_EMPTY_RING);
}

TEST_F(ContourOverlay, RandomSelfCrossingContoursAgreeWithTheWindingOracle)
{
    // Random polygons of 5 to 9 corners cross themselves all over; the
    // resolved regions cover the points of nonzero winding.
    std::mt19937 rng(4242u);
    std::uniform_real_distribution<double> coordinate(0.0, 10.0);
    std::uniform_int_distribution<int> corners(5, 9);
    for (int trial = 0; trial < 300; ++trial) {
        Polygon contour;
        const int n = corners(rng);
        for (int i = 0; i < n; ++i)
            contour.push_back({coordinate(rng), coordinate(rng)});
        SCOPED_TRACE("trial " + std::to_string(trial));
        GeoRegion* ring = nullptr;
        ASSERT_EQ(geoRegionFromPath(rb::polygonPath(contour), &ring), GEO_OK);
        ASSERT_EQ(geoResolveSelfCrossings(ring), GEO_OK);
        ASSERT_EQ(geoNormaliseOrientation(ring), GEO_OK); // a simple contour stays as drawn
        const double expected = rb::oracleArea({contour}, [](const std::vector<int>& w) { return w[0] != 0; });
        EXPECT_NEAR(rb::netArea(ring), expected, 1e-6 * std::max(1.0, expected));
        geoFreeRegionList(ring);
    }
}

TEST_F(ContourOverlay, UnionCasesOfPublicDataMatchTheOracle)
{
    using namespace clipper_cases;
    const std::vector<BoolCase> cases = readCases(std::string(ORVEX_TEST_DATA) + "/clipper2/Polygons.txt");
    int run = 0;
    for (const BoolCase& c : cases) {
        if (c.clipType != "UNION" || c.openSubjects || c.subjects.empty())
            continue;
        bool simple = true;
        for (const auto* set : {&c.subjects, &c.clips})
            for (const Polygon& p : *set)
                simple = simple && rb::isSimple(p);
        if (!simple)
            continue;
        SCOPED_TRACE("case " + c.caption);
        ++run;
        GeoRegion* ring = nullptr;
        for (const auto* set : {&c.subjects, &c.clips})
            for (const Polygon& p : *set)
                geoRingAppend(rb::outlineRegion(rb::polygonPath(rb::cleaned(p))), ring);
        ASSERT_EQ(geoUnionForOutlines(ring), GEO_OK);
        const double area = rb::netArea(ring);
        ASSERT_EQ(geoFlattenRegions(ring), GEO_OK);
        const int count = geoRingCount(ring);
        geoFreeRegionList(ring);
        const double ours = ruleArea(c, true);
        EXPECT_NEAR(area, ours, 1e-7 * std::max(1.0, ours));
        if (RULES_DIFFER.count(c.number) != 0)
            continue;
        if (EXPECTED_AREA_INEXACT.count(c.number) == 0) {
            EXPECT_NEAR(area, c.area, 0.001 * std::max(1.0, std::fabs(c.area)));
        }
        if (COUNT_DIFFERS.count(c.number) == 0) {
            EXPECT_EQ(count, c.count);
        }
    }
    EXPECT_GE(run, 10);
}

TEST_F(ContourOverlay, MemoryFailuresFreeEverything)
{
    // Each case builds its input ring, then runs on it; only the run is
    // limited. The run leaves its result (or what is left) in the ring.
    struct Run {
        const char* name;
        std::function<GeoRegion*()> build;
        std::function<GeoStatus(GeoRegion*&)> run;
    };
    const std::vector<Run> runs = {
        {"clip", [] { return rb::ringOf({rb::square(0, 0, 2, 2), rb::square(1, 1, 3, 3)}); },
         [](GeoRegion*& ring) {
             GeoRegion* out = nullptr;
             const GeoStatus st = geoClipRegions(ring, ring->next, out);
             geoRingSplice(ring, out);
             return st;
         }},
        {"merge pair", [] { return rb::ringOf({withHoles(rb::square(0, 0, 10, 10), {hole(2, 2, 8, 8)}),
                                               rb::square(6, 4, 14, 6)}); },
         [](GeoRegion*& ring) {
             GeoRegion* out = nullptr;
             const GeoStatus st = geoMergeRegionPair(ring, ring->next, out);
             geoRingSplice(ring, out);
             return st;
         }},
        {"union",
         [] {
             return rb::ringOf({withHoles(rb::square(0, 0, 10, 10), {hole(2, 2, 8, 8)}), rb::square(6, 4, 14, 6),
                                rb::square(13, 0, 16, 5), rb::square(30, 30, 31, 31)});
         },
         [](GeoRegion*& ring) { return geoUnionForOutlines(ring); }},
        {"self overlaps",
         [] {
             return rb::ringOf({withHoles(rb::square(0, 0, 10, 10), {hole(5, 3, 15, 7), hole(1, 1, 6, 6)}),
                                withHoles(rb::square(20, 0, 30, 10), {hole(22, 2, 25, 5), hole(24, 4, 27, 7)})});
         },
         [](GeoRegion*& ring) { return geoResolveSelfOverlaps(ring); }},
    };
    for (const Run& r : runs) {
        SCOPED_TRACE(r.name);
        for (int64_t grants = 0;; ++grants) {
            ASSERT_LT(grants, 20000);
            GeoRegion* ring = r.build();
            geoMemFailAfter(grants);
            const GeoStatus st = r.run(ring);
            geoMemFailAfter(-1);
            geoFreeRegionList(ring);
            ASSERT_EQ(geoMemBlocksInUse(), 0) << "after " << grants << " grants";
            if (st == GEO_OK)
                break;
            ASSERT_EQ(st, GEO_NO_MEMORY) << "after " << grants << " grants";
        }
    }
}

TEST_F(ContourOverlay, RingsOfOverlappingFramesMatchTheOracle)
{
    // Frames (outlines with a hole) round a circle, each overlapping its
    // neighbours: one outline; its area is that of the union of the frames.
    for (int n : {4, 6, 10}) {
        SCOPED_TRACE(n);
        const double radius = 7.0 * n / (2.0 * M_PI);
        GeoRegion* ring = nullptr;
        std::vector<Polygon> polys;
        for (int k = 0; k < n; ++k) {
            const double a = 2.0 * M_PI * k / n;
            const double cx = radius * std::cos(a), cy = radius * std::sin(a);
            geoRingAppend(withHoles(rb::square(cx - 5, cy - 5, cx + 5, cy + 5), {hole(cx - 3, cy - 3, cx + 3, cy + 3)}),
                          ring);
            polys.push_back({{cx - 5, cy - 5}, {cx + 5, cy - 5}, {cx + 5, cy + 5}, {cx - 5, cy + 5}});
            polys.push_back({{cx - 3, cy - 3}, {cx + 3, cy - 3}, {cx + 3, cy + 3}, {cx - 3, cy + 3}});
        }
        const double expected = rb::oracleArea(polys, [](const std::vector<int>& w) {
            for (size_t i = 0; i < w.size(); i += 2)
                if (w[i] != 0 && w[i + 1] == 0)
                    return true;
            return false;
        });
        ASSERT_EQ(geoUnionForOutlines(ring), GEO_OK);
        EXPECT_NEAR(rb::netArea(ring), expected, 1e-9 * expected);
        EXPECT_EQ(geoRingCount(ring), 1);
        geoFreeRegionList(ring);
    }
}
