// Loop removal of offset contours: the main method against an exact area
// oracle on raw offsets of simple polygons, the kinds of the passes through
// a crossing, duplicates, open contours, the fallback pair, the boxes of
// traced loops, and every kernel block freed on each failure path.
#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shapecore/kernel/crossing_records.h"
#include "shapecore/kernel/intersect_line_arc.h"
#include "shapecore/kernel/offset.h"
#include "shapecore/kernel/offset_joins.h"
#include "shapecore/kernel/offset_loops.h"
#include "shapecore/kernel/regions.h"
#include "tests/kernel/clipper_cases.h"
#include "tests/kernel/kernel_fixture.h"
#include "tests/kernel/offset_builders.h"

using rb::Polygon;
using rb::XY;

namespace {

class OffsetLoops : public KernelTest {
protected:
    void TearDown() override
    {
        geoMemFailAfter(-1);
        KernelTest::TearDown();
    }
};

// An edge holding a new path (freed with the edge by freeEdge).
GeoEdge* edgeOf(GeoPath* path)
{
    GeoEdge* e = new GeoEdge;
    e->next = e;
    e->prev = e;
    e->path = path;
    return e;
}

void freeEdge(GeoEdge*& e) { geoFreeEdgeRing(e); }

// ---------------------------------------------------------------------------
// Polygons, all counter-clockwise with y up.

Polygon star(int spikes, double outer, double inner, double turn)
{
    Polygon p;
    for (int i = 0; i < 2 * spikes; ++i) {
        const double a = turn + M_PI * i / spikes;
        const double r = i % 2 == 0 ? outer : inner;
        p.push_back({r * std::cos(a), r * std::sin(a)});
    }
    return p;
}

Polygon comb(int teeth, double toothW, double gapW, double toothH, double baseH)
{
    const double width = teeth * toothW + (teeth - 1) * gapW;
    Polygon p{{0, 0}, {width, 0}};
    for (int i = teeth - 1; i >= 0; --i) {
        const double x0 = i * (toothW + gapW);
        p.push_back({x0 + toothW, baseH});
        p.push_back({x0 + toothW, baseH + toothH});
        p.push_back({x0, baseH + toothH});
        p.push_back({x0, baseH});
    }
    // The first tooth's left side runs on down the base's left side.
    p.pop_back();
    return p;
}

Polygon dumbbell(double box, double neckW, double neckL)
{
    const double y0 = (box - neckW) / 2, y1 = (box + neckW) / 2;
    const double x1 = box, x2 = box + neckL, x3 = 2 * box + neckL;
    return {{0, 0}, {x1, 0}, {x1, y0}, {x2, y0}, {x2, 0}, {x3, 0}, {x3, box}, {x2, box},
            {x2, y1}, {x1, y1}, {x1, box}, {0, box}};
}

Polygon lShape(double w, double h, double t) { return {{0, 0}, {w, 0}, {w, t}, {t, t}, {t, h}, {0, h}}; }

struct Shape {
    std::string name;
    Polygon poly;
    double r;
    int side;    // 1 outward (right of a counter-clockwise contour), 0 inward
    int regions; // expected count of result regions
};

std::vector<Shape> randomShapes()
{
    std::mt19937 rng(20261214);
    auto uni = [&rng](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    std::vector<Shape> out;
    for (int k = 0; k < 6; ++k) {
        const int spikes = 5 + k;
        out.push_back({"star" + std::to_string(k), star(spikes, uni(10, 20), uni(4, 8), uni(0, 1)), uni(0.3, 1.5), 1, 1});
        out.push_back({"star-in" + std::to_string(k), star(spikes, uni(10, 20), uni(5, 8), uni(0, 1)), uni(0.2, 0.6), 0, 1});
        const double toothW = uni(1, 3), gapW = uni(0.5, 3);
        out.push_back({"comb" + std::to_string(k), comb(3 + k % 3, toothW, gapW, uni(3, 6), uni(3, 5)), uni(0.2, 1.2), 1, 1});
        out.push_back({"comb-in" + std::to_string(k), comb(3 + k % 3, toothW, gapW, uni(3, 6), uni(3, 5)), uni(0.2, 1.2), 0, 1});
        double neck = uni(1, 4), r = uni(0.5, 1.5);
        while (std::fabs(neck - 2 * r) < 0.3)
            neck = uni(1, 4);
        out.push_back({"dumbbell-in" + std::to_string(k), dumbbell(6, neck, uni(2, 5)), r, 0, neck < 2 * r ? 2 : 1});
        out.push_back({"dumbbell" + std::to_string(k), dumbbell(6, neck, uni(2, 5)), r, 1, 1});
        const double t = uni(2, 4);
        out.push_back({"L" + std::to_string(k), lShape(uni(5, 10), uni(5, 10), t), uni(0.2, 0.9), k % 2, 1});
    }
    return out;
}

// Net area (outlines positive) and count of a ring of result regions.
void measure(GeoRegion* ring, double& area, int& count)
{
    area = rb::netArea(ring);
    count = rb::contourCount(ring);
}

} // namespace

TEST_F(OffsetLoops, RawOffsetsOfSimplePolygonsMatchTheOracle)
{
    for (const Shape& s : randomShapes()) {
        SCOPED_TRACE(s.name);
        ASSERT_TRUE(rb::isSimple(s.poly));
        GeoEdge* edge = edgeOf(ob::separatedPath(ob::rawOffset(s.poly, s.r, s.side)));
        std::vector<Polygon> parts = ob::stripsAndTriangles(s.poly, s.r, s.side);
        parts.insert(parts.begin(), s.poly);
        const size_t n = parts.size();
        const double expected =
            s.side == 1 ? rb::oracleArea(parts, [n](const std::vector<int>& w) { return rb::anyInside(w, 0, n); })
                        : rb::oracleArea(parts, [n](const std::vector<int>& w) {
                              return w[0] != 0 && !rb::anyInside(w, 1, n);
                          });
        double polygonArea = 0.0;
        for (size_t i = 0; i < s.poly.size(); ++i)
            polygonArea += rb::cross({0, 0}, s.poly[i], s.poly[(i + 1) % s.poly.size()]) / 2;
        GeoRegion* out = nullptr;
        ASSERT_EQ(geoOffsetLoopsToRegions(edge, s.side, 0, out, -polygonArea, 0.01), GEO_OK);
        double area = 0.0;
        int count = 0;
        measure(out, area, count);
        EXPECT_NEAR(area, expected, 1e-7 * expected);
        EXPECT_EQ(count, s.regions);
        // Every region is a closed outline.
        GeoRegion* r = out;
        for (int i = 0; i < count; ++i, r = r->next) {
            EXPECT_LT(r->area, 0.0);
            EXPECT_EQ(r->flags & GEO_REGION_OPEN, 0);
            EXPECT_EQ(r->edges->next, r->edges);
        }
        geoFreeRegionList(out);
        freeEdge(edge);
    }
}

// A square of side 10 with one corner cut by a chamfer of 0.621 a side,
// shrunk by 1 (straight joint lines), the polygon starting with the
// chamfer: the chamfer's offset keeps a stretch of about 0.05 between the
// crossings with its neighbours' offsets, shorter than the tolerance, so
// the tracing passes over it. That stretch is the first of the loop along
// the contour, so the loop's end is left that far from its start; the loop
// must still be made, closed across the stretch, with the oracle's area.
// (Loops of the other orientation, which the result filter drops, are not
// counted.)
TEST_F(OffsetLoops, LoopWhoseFirstStretchIsShortStillCloses)
{
    const double c = 0.621, r = 1.0, tol = 0.1;
    const Polygon poly = {{10 - c, 0}, {10, c}, {10, 10}, {0, 10}, {0, 0}};
    std::vector<Polygon> parts = ob::stripsAndTriangles(poly, r, 0);
    parts.insert(parts.begin(), poly);
    const size_t n = parts.size();
    const double expected =
        rb::oracleArea(parts, [n](const std::vector<int>& w) { return w[0] != 0 && !rb::anyInside(w, 1, n); });
    GeoEdge* edge = edgeOf(ob::separatedPath(ob::rawOffset(poly, r, 0)));
    GeoRegion* out = nullptr;
    ASSERT_EQ(geoOffsetLoopsToRegions(edge, 0, 0, out, -(100 - c * c / 2), tol), GEO_OK);
    int outlines = 0;
    double area = 0.0;
    GeoRegion* g = out;
    for (int i = 0; i < geoRingCount(out); ++i, g = g->next) {
        if (g->area < 0.0) {
            ++outlines;
            area -= g->area;
        }
    }
    EXPECT_EQ(outlines, 1);
    EXPECT_NEAR(area, expected, 1e-9 * expected);
    geoFreeRegionList(out);
    freeEdge(edge);
}

TEST_F(OffsetLoops, ConcaveCornerPassesGetKindTwoThenOne)
{
    // Outward offset of the L's concave corner (a right turn of a contour
    // offset to its right), and the inward offset of a square's convex
    // corners: the first pass through each crossing has kind 2.
    struct Case {
        const char* name;
        Polygon poly;
        int side;
        int crossings;
    } cases[] = {
        {"L outward", lShape(8, 8, 3), 1, 1},
        {"square inward", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeoEdge* edge = edgeOf(ob::separatedPath(ob::rawOffset(c.poly, 1.0, c.side)));
        GeoCrossing* ring = nullptr;
        ASSERT_EQ(geoSelfCrossings(edge, ring), GEO_OK);
        ASSERT_EQ(geoSortCrossings(GEO_SIDE_A, ring), GEO_OK);
        ASSERT_EQ(geoKeepRealCrossings(ring), GEO_OK);
        EXPECT_EQ(geoRingCount(ring), c.crossings);
        ASSERT_EQ(geoAddPartnerCrossings(ring), GEO_OK);
        ASSERT_EQ(geoMarkCrossingKinds(ring, c.side), GEO_OK);
        GeoCrossing* x = ring;
        for (int i = 0; i < 2 * c.crossings; ++i, x = x->next) {
            const GeoCrossing* partner = geoPartnerOf(x);
            EXPECT_EQ(geoPartnerOf(partner), x);
            EXPECT_EQ(partner->segmentA, x->segmentB);
            // Each small loop runs from a pass straight to its partner (round
            // the contour's end for the last corner); that pass has kind 2.
            const int32_t points = edge->path->pointCount;
            const int32_t ahead = (partner->segmentA - x->segmentA + points) % points;
            EXPECT_EQ(x->side, ahead < points / 2 ? 2 : 1);
        }
        geoRingFreeAll(ring);
        freeEdge(edge);
    }
}

TEST_F(OffsetLoops, ContoursWithoutCrossingsAndDuplicateCrossings)
{
    struct Case {
        const char* name;
        Polygon contour;
        bool open;
        int side;
        double area; // net area of the result (outlines positive)
        int regions;
    } cases[] = {
        {"square", {{0, 0}, {4, 0}, {4, 4}, {0, 4}}, false, 1, 16.0, 1},
        {"open polyline", {{0, 0}, {4, 0}, {4, 4}}, true, 1, 0.0, 1},
        // A bowtie: one lobe runs each way; one of them is kept.
        {"bowtie", {{0, 0}, {2, 2}, {2, 0}, {0, 2}}, false, 1, -1.0, 1},
        // The same with a vertex exactly at the crossing: the two records
        // found there (the end of one segment, the start of the next) are one.
        {"bowtie with vertex", {{0, 0}, {1, 1}, {2, 2}, {2, 0}, {0, 2}}, false, 1, -1.0, 1},
        {"bowtie other side", {{0, 0}, {2, 2}, {2, 0}, {0, 2}}, false, 0, 1.0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ob::Seg> segs;
        const size_t n = c.contour.size();
        for (size_t i = 0; i + (c.open ? 1 : 0) < n; ++i)
            segs.push_back(ob::line(c.contour[i], c.contour[(i + 1) % n]));
        GeoEdge* edge = edgeOf(ob::separatedPath(segs));
        GeoRegion* out = nullptr;
        ASSERT_EQ(geoOffsetLoopsToRegions(edge, c.side, c.open ? 1 : 0, out, -16.0, 0.01), GEO_OK);
        EXPECT_EQ(geoRingCount(out), c.regions);
        ASSERT_NE(out, nullptr);
        EXPECT_NEAR(-out->area, c.area, 1e-9);
        EXPECT_EQ(out->flags & GEO_REGION_OPEN, c.open ? GEO_REGION_OPEN : 0);
        geoFreeRegionList(out);
        freeEdge(edge);
    }
}

TEST_F(OffsetLoops, OpenContoursAndTinyLoops)
{
    // An open polyline turning left, offset with a backward joint line at
    // its corner: a small triangle loop of area 0.5 at (9, 1).
    const std::vector<ob::Seg> raw = {ob::line({0, 1}, {10, 1}), ob::line({10, 1}, {9, 0}), ob::line({9, 0}, {9, 10})};
    struct Case {
        const char* name;
        int side;
        double a0;
        double tol;
        int regions;
        bool chain;      // the first region is the open main chain
        double area;     // |area| of the first closed region, when any
    } cases[] = {
        {"inside: the main chain only", 0, -1e-13, 0.1, 1, true, 0.0},
        {"outside: first crossing of kind 1, the loop only", 1, -1e-13, 0.1, 1, false, 0.5},
        {"loop at most 0.1 tol^2", 1, -1e-13, 3.0, 0, false, 0.0},
        {"loop at most 2e-7 |A0|", 1, -3e6, 0.1, 0, false, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeoEdge* edge = edgeOf(ob::separatedPath(raw));
        GeoRegion* out = nullptr;
        ASSERT_EQ(geoOffsetLoopsToRegions(edge, c.side, 1, out, c.a0, c.tol), GEO_OK);
        ASSERT_EQ(geoRingCount(out), c.regions);
        if (c.regions > 0 && c.chain) {
            EXPECT_EQ(out->flags & GEO_REGION_OPEN, GEO_REGION_OPEN);
            const GeoPath* p = out->edges->path;
            EXPECT_EQ(p->points[0].x, 0.0);
            EXPECT_EQ(p->points[p->pointCount - 1].y, 10.0);
            EXPECT_NEAR(p->boxMax.x, 9.0, 1e-12); // the corner loop is cut away
        } else if (c.regions > 0) {
            EXPECT_EQ(out->flags & GEO_REGION_OPEN, 0);
            EXPECT_NEAR(std::fabs(out->area), c.area, 1e-12);
        }
        geoFreeRegionList(out);
        freeEdge(edge);
    }
}

TEST_F(OffsetLoops, FallbackPair)
{
    // Step 1 cuts the small reversed loop out of the L's outward offset in
    // place: what is left crosses itself no more and bounds the oracle's area.
    const Polygon l = lShape(8, 8, 3);
    GeoEdge* edge = edgeOf(ob::separatedPath(ob::rawOffset(l, 1.0, 1)));
    ASSERT_EQ(geoRemoveReversedLoops(edge, 1, 0), GEO_OK);
    GeoCrossing* left = nullptr;
    ASSERT_EQ(geoSelfCrossings(edge, left), GEO_OK);
    EXPECT_EQ(left, nullptr);
    int orientation = 0;
    double area = 0.0;
    ASSERT_EQ(geoSignedArea(edge, orientation, area), GEO_OK);
    std::vector<Polygon> parts = ob::stripsAndTriangles(l, 1.0, 1);
    parts.push_back(l);
    const size_t n = parts.size();
    EXPECT_NEAR(-area, rb::oracleArea(parts, [n](const std::vector<int>& w) { return rb::anyInside(w, 0, n); }), 1e-9);
    EXPECT_EQ(geoRemoveReversedLoops(edge, 1, 0), GEO_NOTHING_TO_DO);
    freeEdge(edge);

    // Step 2 cuts a contour at all its crossings: the bowtie's two lobes.
    GeoRegion* region = nullptr;
    ASSERT_EQ(geoRegionFromPath(ob::separatedPath({ob::line({0, 0}, {2, 2}), ob::line({2, 2}, {2, 0}),
                                                    ob::line({2, 0}, {0, 2}), ob::line({0, 2}, {0, 0})}),
                                &region),
              GEO_OK);
    GeoRegion* loops = nullptr;
    ASSERT_EQ(geoRegionsFromSelfCrossings(region, loops), GEO_OK);
    ASSERT_EQ(geoRingCount(loops), 2);
    EXPECT_NEAR(loops->area + loops->next->area, 0.0, 1e-12);
    EXPECT_NEAR(std::fabs(loops->area), 1.0, 1e-12);
    geoFreeRegionList(loops);
    geoFreeRegionList(region);
    // A square has no crossing.
    ASSERT_EQ(geoRegionFromPath(ob::separatedPath({ob::line({0, 0}, {2, 0}), ob::line({2, 0}, {2, 2}),
                                                    ob::line({2, 2}, {0, 0})}),
                                &region),
              GEO_OK);
    EXPECT_EQ(geoRegionsFromSelfCrossings(region, loops), GEO_NOTHING_TO_DO);
    EXPECT_EQ(loops, nullptr);
    geoFreeRegionList(region);
}

namespace {

// The fallback pair on the edge's contour; hits given or not.
GeoStatus runFallbackPair(GeoEdge* edge, int side, GeoContourHits* hits, GeoRegion*& out)
{
    out = nullptr;
    const GeoStatus st = geoRemoveReversedLoops(edge, side, 0, hits);
    if (geoFailed(st))
        return st;
    GeoRegion holder;
    holder.edges = edge;
    return geoRegionsFromSelfCrossings(&holder, out, hits);
}

// Every point and code of the two region rings, as bytes.
void expectSameRegions(GeoRegion* a, GeoRegion* b)
{
    ASSERT_EQ(geoRingCount(a), geoRingCount(b));
    for (int32_t i = 0, n = geoRingCount(a); i < n; ++i, a = a->next, b = b->next) {
        EXPECT_EQ(a->area, b->area);
        const GeoPath* pa = a->edges->path;
        const GeoPath* pb = b->edges->path;
        ASSERT_EQ(pa->pointCount, pb->pointCount);
        for (int32_t k = 0; k < pa->pointCount; ++k) {
            EXPECT_EQ(pa->points[k].x, pb->points[k].x);
            EXPECT_EQ(pa->points[k].y, pb->points[k].y);
            EXPECT_EQ(pa->codes[k], pb->codes[k]);
        }
    }
}

} // namespace

TEST_F(OffsetLoops, FallbackPairGivesTheSameLoopsWithKeptHits)
{
    // The hits the main method keeps spare the fallback pair its searches
    // and must not change what it cuts, whether step 1 rebuilds the contour
    // (then they are dropped) or leaves it. Hits of another contour are not
    // used.
    std::vector<Shape> shapes = randomShapes();
    shapes.push_back({"dumbbell", dumbbell(6, 1.5, 3), 1.0, 0, 0});
    shapes.push_back({"L trimmed in place", lShape(8, 8, 3), 1.0, 1, 0});
    GeoContourHits other;
    GeoEdge* otherEdge = edgeOf(ob::separatedPath(ob::rawOffset(lShape(8, 8, 3), 1.0, 1)));
    GeoRegion* otherLoops = nullptr;
    ASSERT_EQ(geoOffsetLoopsToRegions(otherEdge, 1, 0, otherLoops, 1.0, 0.01, nullptr, &other), GEO_OK);
    geoFreeRegionList(otherLoops);
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        const std::vector<ob::Seg> raw = ob::rawOffset(shape.poly, shape.r, shape.side);
        GeoEdge* plain = edgeOf(ob::separatedPath(raw));
        GeoRegion* expected = nullptr;
        const GeoStatus want = runFallbackPair(plain, shape.side, nullptr, expected);

        GeoEdge* kept = edgeOf(ob::separatedPath(raw));
        GeoContourHits hits;
        GeoRegion* traced = nullptr;
        ASSERT_EQ(geoOffsetLoopsToRegions(kept, shape.side, 0, traced, 1.0, 0.01, nullptr, &hits), GEO_OK);
        geoFreeRegionList(traced);
        GeoRegion* got = nullptr;
        EXPECT_EQ(runFallbackPair(kept, shape.side, &hits, got), want);
        expectSameRegions(got, expected);
        geoFreeRegionList(got);

        GeoEdge* stale = edgeOf(ob::separatedPath(raw));
        EXPECT_EQ(runFallbackPair(stale, shape.side, &other, got), want);
        expectSameRegions(got, expected);
        geoFreeRegionList(got);
        geoFreeRegionList(expected);
        freeEdge(plain);
        freeEdge(kept);
        freeEdge(stale);
    }
    freeEdge(otherEdge);
}

// A sawtooth of `teeth` segments between y = +1 and -1 whose every segment
// the baseline y = 0 crosses in its middle, at x = i + 0.5. The baseline is
// the contour's first segment or comes after the teeth, behind a detour of
// `detour` segments along y = 10 that crosses nothing.
std::vector<ob::Seg> sawtoothOverBaseline(int teeth, bool baselineFirst, int detour)
{
    std::vector<XY> teethPts;
    for (int i = 0; i <= teeth; ++i)
        teethPts.push_back({double(i), i % 2 == 0 ? 1.0 : -1.0});
    const double far = teeth + 2 + detour;
    std::vector<XY> pts;
    if (baselineFirst) {
        pts = {{-1, 0}, {far, 0}, {far, 10}, {double(teeth) + 1, 10}};
        pts.insert(pts.end(), teethPts.rbegin(), teethPts.rend());
    } else {
        pts = teethPts;
        pts.push_back({double(teeth) + 1, 10});
        for (int k = 1; k <= detour; ++k)
            pts.push_back({teeth + 1.0 + k, 10});
        pts.push_back({far, 0});
        pts.push_back({-1, 0});
    }
    std::vector<ob::Seg> segs;
    for (size_t i = 0; i < pts.size(); ++i)
        segs.push_back(ob::line(pts[i], pts[(i + 1) % pts.size()]));
    return segs;
}

TEST_F(OffsetLoops, SelfCrossingsComeInPairOrder)
{
    // Few crossings far along a long contour as well as many on a short
    // one, each crossing segment once or all of them on one segment: the
    // records come by their first segment, then the second, and each keeps
    // its own places and point.
    struct Case {
        const char* name;
        int teeth;
        bool baselineFirst;
        int detour;
    } cases[] = {
        {"many crossings, baseline last", 120, false, 0},
        {"many crossings, baseline first", 120, true, 0},
        {"two crossings far along", 2, false, 3000},
        {"two crossings, baseline first", 2, true, 3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeoEdge* edge = edgeOf(ob::separatedPath(sawtoothOverBaseline(c.teeth, c.baselineFirst, c.detour)));
        const GeoPath* path = edge->path;
        GeoCrossing* ring = nullptr;
        ASSERT_EQ(geoSelfCrossings(edge, ring), GEO_OK);
        ASSERT_EQ(geoRingCount(ring), c.teeth);
        const GeoCrossing* r = ring;
        for (int k = 0; k < c.teeth; ++k, r = r->next) {
            // By the first segment, then the second: along the teeth when
            // the baseline comes last, against them when it comes first.
            const int tooth = c.baselineFirst ? c.teeth - 1 - k : k;
            EXPECT_NEAR(r->point.x, tooth + 0.5, 1e-12) << "record " << k;
            EXPECT_NEAR(r->point.y, 0.0, 1e-12) << "record " << k;
            EXPECT_LT(r->segmentA, r->segmentB);
            if (k > 0) {
                const GeoCrossing* q = r->prev;
                EXPECT_TRUE(q->segmentA < r->segmentA ||
                            (q->segmentA == r->segmentA && q->segmentB < r->segmentB))
                    << "record " << k;
            }
            for (const auto& [segment, t] : {std::pair{r->segmentA, r->tA}, std::pair{r->segmentB, r->tB}}) {
                GeoVector at;
                ASSERT_EQ(geoPathEval(path, segment, t, GEO_EVAL_POINT, at), GEO_OK);
                EXPECT_NEAR(at.x, r->point.x, 1e-9) << "record " << k;
                EXPECT_NEAR(at.y, r->point.y, 1e-9) << "record " << k;
            }
        }
        geoRingFreeAll(ring);
        freeEdge(edge);
    }
}

// Arcs of every sweep (a sliver, about half a turn, more, nearly a whole
// turn), turning both ways, of radii from 0.05 to 30, crossed with one
// another, with random lines and with lines across them just inside their
// ends, near the origin and far from it: every crossing that the arc
// intersections find on a pair of segments that are not neighbours is
// among the self-crossings, at its place. The search rules candidate
// points out of an arc by its directions (a cone a little wider than its
// sweep) before their angles are worked out; a cone too narrow, or turned,
// loses crossings near the arcs' ends or on wide arcs. So does a box that
// misses part of an arc (clockwise arcs starting more than a turn below
// zero).
TEST_F(OffsetLoops, SelfCrossingsOfArcsAreTheirPairsCrossings)
{
    std::mt19937 rng(2024);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double sweeps[] = {0.02, 1.0, 3.1, 3.2, 5.5, 6.28};
    for (const double origin : {0.0, 1e5}) {
        SCOPED_TRACE("origin " + std::to_string(origin));
        std::vector<ob::Seg> segs, across;
        for (int k = 0; k < 60; ++k) {
            const XY c{origin + 20.0 * unit(rng), origin + 20.0 * unit(rng)};
            if (k % 4 == 3) {
                segs.push_back(ob::line(c, XY{origin + 20.0 * unit(rng), origin + 20.0 * unit(rng)}));
                continue;
            }
            const double radius = k % 5 == 0 ? 0.05 + 0.2 * unit(rng) : 1.0 + 29.0 * unit(rng) * unit(rng);
            const double sweep = sweeps[k % 6] * (k % 2 == 0 ? 1.0 : -1.0);
            const double from = 6.28 * unit(rng) - 3.14;
            segs.push_back(ob::arc(c, radius, from, sweep));
            // A line across the arc a millionth of a radian inside its
            // start or its end.
            const double near = k % 3 == 0 ? from + std::copysign(1e-6, sweep) : from + sweep - std::copysign(1e-6, sweep);
            const XY u{std::cos(near), std::sin(near)};
            across.push_back(ob::line(XY{c.x + 0.5 * radius * u.x, c.y + 0.5 * radius * u.y},
                                      XY{c.x + 1.5 * radius * u.x, c.y + 1.5 * radius * u.y}));
        }
        // Not next to their arcs: neighbours are tried only where their
        // boxes overlap properly.
        segs.insert(segs.end(), across.begin(), across.end());
        GeoPath* path = ob::separatedPath(segs);
        ASSERT_NE(path, nullptr);
        std::vector<int32_t> position;
        for (int32_t pos = 0, k = 0; k < static_cast<int32_t>(segs.size()); ++k) {
            position.push_back(pos);
            pos += segs[k].arc ? 5 : 2;
        }
        GeoEdge* edge = edgeOf(path);
        GeoCrossing* ring = nullptr;
        ASSERT_EQ(geoSelfCrossings(edge, ring), GEO_OK);
        std::vector<const GeoCrossing*> found;
        if (ring != nullptr) {
            const GeoCrossing* r = ring;
            do {
                found.push_back(r);
                r = r->next;
            } while (r != ring);
        }
        int expected = 0, arcPairs = 0;
        const int n = static_cast<int>(segs.size());
        for (int i = 0; i < n; ++i) {
            for (int j = i + 2; j < n; ++j) {
                if (!segs[i].arc && !segs[j].arc)
                    continue;
                const GeoPathPoint* a = path->points + position[i];
                const GeoPathPoint* b = path->points + position[j];
                GeoPathPoint points[8];
                double ta[8], tb[8];
                int32_t count = 0;
                if (segs[i].arc && segs[j].arc) {
                    GeoHitKind kind = GEO_HIT_NONE;
                    ASSERT_EQ(geoArcArcIntersect(a, b, count, kind, points, ta, tb), GEO_OK);
                    ++arcPairs;
                } else if (segs[j].arc) {
                    int flag = 0;
                    ASSERT_EQ(geoLineArcIntersect(a[0], a[1], b, count, flag, points, ta, tb), GEO_OK);
                } else {
                    int flag = 0;
                    ASSERT_EQ(geoLineArcIntersect(b[0], b[1], a, count, flag, points, tb, ta), GEO_OK);
                }
                for (int32_t h = 0; h < count; ++h) {
                    ++expected;
                    const bool there = std::any_of(found.begin(), found.end(), [&](const GeoCrossing* x) {
                        return x->segmentA == position[i] && x->segmentB == position[j] &&
                               std::fabs(x->point.x - points[h].x) <= 1e-9 * (1 + origin) &&
                               std::fabs(x->point.y - points[h].y) <= 1e-9 * (1 + origin) &&
                               std::fabs(x->tA - ta[h]) <= 1e-12 && std::fabs(x->tB - tb[h]) <= 1e-12;
                    });
                    EXPECT_TRUE(there) << "segments " << i << " and " << j << " at t " << ta[h] << ", " << tb[h];
                }
            }
        }
        // The shapes do cross, arcs with arcs and with lines.
        EXPECT_GT(expected, 100);
        EXPECT_GT(arcPairs, 100);
        geoRingFreeAll(ring);
        freeEdge(edge);
    }
}

// Lines only (so the search takes each line's values prepared once): random
// lines near the origin and far from it, with lines along one another, lines
// meeting end to end or end on line within the tolerance, lines crossing at
// a tiny angle, lines shorter than the tolerance and lines of no length.
// Every crossing of two lines that are not neighbours is the one the chord
// intersection finds for that pair, at the same place, and no other is.
TEST_F(OffsetLoops, SelfCrossingsOfLinesAreTheirPairsCrossings)
{
    std::mt19937 rng(81);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (const double origin : {0.0, 1e5}) {
        SCOPED_TRACE("origin " + std::to_string(origin));
        auto at = [origin](double x, double y) { return XY{origin + x, origin + y}; };
        std::vector<ob::Seg> segs;
        // Pairs (the first line of each comes first along the path).
        const double e = 5e-7; // within the tolerance of 1e-6
        const std::vector<ob::Seg> tricky = {
            // along each other
            ob::line(at(0, 0), at(10, 0)), ob::line(at(3, 0), at(14, 0)),
            // meeting end to end or end on line across a gap within the
            // tolerance, the gap to either side along either axis
            ob::line(at(0, 20), at(10, 20)), ob::line(at(10 + e, 19), at(10 + e, 21)),
            ob::line(at(60 + e, 20), at(70, 20)), ob::line(at(60, 19), at(60, 21)),
            ob::line(at(80, 0), at(80, 10)), ob::line(at(79, 10 + e), at(81, 10 + e)),
            ob::line(at(90, 10 + e), at(90, 20)), ob::line(at(89, 10), at(91, 10)),
            // a short line ending within the tolerance of a long one, each
            // way round
            ob::line(at(5, 30 + e), at(5, 31)), ob::line(at(0, 30), at(20, 30)),
            ob::line(at(0, 40), at(20, 40)), ob::line(at(5, 40 + e), at(5, 41)),
            // crossing at a tiny angle
            ob::line(at(0, 50), at(30, 50.0001)), ob::line(at(0, 50.00005), at(30, 50)),
            // shorter than the tolerance (each way round), and of no length,
            // on a line
            ob::line(at(7, 59), at(7, 61)), ob::line(at(7 - 2e-7, 60), at(7 + 2e-7, 60)),
            ob::line(at(9 - 2e-7, 60), at(9 + 2e-7, 60)), ob::line(at(9, 59), at(9, 61)),
            ob::line(at(12, 70), at(12, 70)), ob::line(at(11, 70), at(13, 70)),
        };
        // Each pair kept apart by a line elsewhere, so that its two lines
        // are not neighbours.
        const size_t pairs = tricky.size() / 2;
        for (size_t k = 0; k < pairs; ++k) {
            segs.push_back(tricky[2 * k]);
            segs.push_back(ob::line(at(-50 - double(k), -50), at(-49 - double(k), -49)));
            segs.push_back(tricky[2 * k + 1]);
        }
        for (int k = 0; k < 150; ++k)
            segs.push_back(ob::line(at(30 * unit(rng), 30 * unit(rng)), at(30 * unit(rng), 30 * unit(rng))));
        GeoPath* path = ob::separatedPath(segs);
        ASSERT_NE(path, nullptr);
        GeoEdge* edge = edgeOf(path);
        GeoCrossing* ring = nullptr;
        ASSERT_EQ(geoSelfCrossings(edge, ring), GEO_OK);
        // The records of pairs that are not neighbours (those go by their
        // own rule), at positions 2 i and 2 j.
        std::vector<const GeoCrossing*> found;
        for (const GeoCrossing* r = ring; r != nullptr;) {
            if (r->segmentB - r->segmentA > 2)
                found.push_back(r);
            r = r->next;
            if (r == ring)
                break;
        }
        size_t expected = 0;
        int overlaps = 0;
        const int n = static_cast<int>(segs.size());
        for (int i = 0; i < n; ++i) {
            for (int j = i + 2; j < n; ++j) {
                const GeoPathPoint* a = path->points + 2 * i;
                const GeoPathPoint* b = path->points + 2 * j;
                GeoXY xy[8];
                double ta[8], tb[8];
                int32_t count = 0;
                GeoHitKind kind = GEO_HIT_NONE;
                geoSegmentSegmentIntersect(GeoXY{a[0].x, a[0].y}, GeoXY{a[1].x, a[1].y}, GeoXY{b[0].x, b[0].y},
                                           GeoXY{b[1].x, b[1].y}, 0.0, 1.0, 0.0, 1.0, GEO_PATH_HIT_TOLERANCE, kind,
                                           count, xy, ta, tb);
                overlaps += kind == GEO_HIT_OVERLAP || kind == GEO_HIT_COINCIDENT ? 1 : 0;
                for (int32_t h = 0; h < count; ++h) {
                    ++expected;
                    const bool there = std::any_of(found.begin(), found.end(), [&](const GeoCrossing* x) {
                        return x->segmentA == 2 * i && x->segmentB == 2 * j && x->point.x == xy[h].x &&
                               x->point.y == xy[h].y && x->tA == ta[h] && x->tB == tb[h];
                    });
                    EXPECT_TRUE(there) << "lines " << i << " and " << j << " at t " << ta[h] << ", " << tb[h];
                }
            }
        }
        EXPECT_EQ(found.size(), expected);
        EXPECT_GT(expected, 300u);
        EXPECT_GE(overlaps, 1);
        geoRingFreeAll(ring);
        freeEdge(edge);
    }
}

// An open path woven as a grid: `rows` horizontal lines at y = r + 0.5
// across x = -1 .. cols + 1 (linked at alternate ends), then `cols` vertical
// lines at x = c + 0.5 across y = -1 .. rows + 1 (alike), every line cut into unit
// pieces except every `longEvery`-th (0: none) left whole, all turned by
// `angle` about the origin. Each horizontal line crosses each vertical one
// once, inside a piece, and nothing else crosses.
std::vector<ob::Seg> wovenGrid(int rows, int cols, int longEvery, double angle)
{
    std::vector<XY> pts;
    auto run = [&pts](XY from, XY to, bool whole) {
        const int steps = whole ? 1 : static_cast<int>(std::lround(std::fabs(to.x - from.x) + std::fabs(to.y - from.y)));
        // A line starting where the path stands goes on from there; else a
        // link along the grid's edge leads to its start.
        const bool joined = !pts.empty() && pts.back().x == from.x && pts.back().y == from.y;
        for (int k = joined ? 1 : 0; k <= steps; ++k)
            pts.push_back({from.x + (to.x - from.x) * k / steps, from.y + (to.y - from.y) * k / steps});
    };
    const double right = cols + 1.0, top = rows + 1.0;
    for (int r = 0; r < rows; ++r) {
        const double y = r + 0.5;
        const bool whole = longEvery > 0 && r % longEvery == 0;
        if (r % 2 == 0)
            run({-1, y}, {right, y}, whole);
        else
            run({right, y}, {-1, y}, whole);
    }
    const double xEnd = pts.back().x;
    pts.push_back({xEnd, top + 1});
    pts.push_back({0.5, top + 1});
    for (int c = 0; c < cols; ++c) {
        const double x = c + 0.5;
        const bool whole = longEvery > 0 && c % longEvery == 0;
        if (c % 2 == 0)
            run({x, top}, {x, -1}, whole);
        else
            run({x, -1}, {x, top}, whole);
    }
    const double cs = std::cos(angle), sn = std::sin(angle);
    for (XY& q : pts)
        q = {cs * q.x - sn * q.y, sn * q.x + cs * q.y};
    std::vector<ob::Seg> segs;
    for (size_t i = 0; i + 1 < pts.size(); ++i)
        segs.push_back(ob::line(pts[i], pts[i + 1]));
    return segs;
}

TEST_F(OffsetLoops, SelfCrossingsOfAWovenGridAreFoundOnce)
{
    // Thousands of short pieces crowded together, lines left whole across
    // the crowd, tall and turned layouts and a path too short to be cut up:
    // every crossing comes exactly once, between two different pieces.
    struct Case {
        const char* name;
        int rows, cols, longEvery;
        double angle;
    } cases[] = {
        {"unit pieces, square on", 30, 40, 0, 0.0},
        {"some lines whole, turned", 30, 40, 7, 0.3},
        {"tall and narrow, nearly upright", 60, 3, 5, M_PI / 2 - 0.2},
        {"every line whole", 5, 6, 1, 0.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeoEdge* edge = edgeOf(ob::separatedPath(wovenGrid(c.rows, c.cols, c.longEvery, c.angle)));
        GeoCrossing* ring = nullptr;
        ASSERT_EQ(geoSelfCrossings(edge, ring), GEO_OK);
        EXPECT_EQ(geoRingCount(ring), c.rows * c.cols);
        std::vector<int> seen(static_cast<size_t>(c.rows * c.cols), 0);
        const double cs = std::cos(c.angle), sn = std::sin(c.angle);
        const GeoCrossing* r = ring;
        for (int k = 0; r != nullptr && k < geoRingCount(ring); ++k, r = r->next) {
            EXPECT_LT(r->segmentA, r->segmentB);
            // Back into the grid's own frame: (col + 0.5, row + 0.5).
            const double x = cs * r->point.x + sn * r->point.y, y = -sn * r->point.x + cs * r->point.y;
            const int col = static_cast<int>(std::floor(x)), row = static_cast<int>(std::floor(y));
            ASSERT_TRUE(col >= 0 && col < c.cols && row >= 0 && row < c.rows) << x << " " << y;
            EXPECT_NEAR(x, col + 0.5, 1e-9);
            EXPECT_NEAR(y, row + 0.5, 1e-9);
            ++seen[static_cast<size_t>(row * c.cols + col)];
        }
        EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), c.rows * c.cols);
        geoRingFreeAll(ring);
        freeEdge(edge);
    }
}

TEST_F(OffsetLoops, SelfCrossingsRefuseBadInput)
{
    GeoCrossing* ring = nullptr;
    EXPECT_EQ(geoSelfCrossings(nullptr, ring), GEO_EMPTY_RING);
    GeoEdge empty;
    EXPECT_EQ(geoSelfCrossings(&empty, ring), GEO_EMPTY_RING);
    GeoRegion* out = nullptr;
    EXPECT_EQ(geoOffsetLoopsToRegions(nullptr, 1, 0, out, 0.0, 0.1), GEO_EMPTY_RING);
    // A Bezier among the segments is no offset contour.
    GeoPath* p = nullptr;
    ASSERT_EQ(geoCreatePath(3, &p, 8), GEO_OK);
    const XY pts[8] = {{0, 1}, {4, 1}, {4, 1}, {4, 3}, {4, 3}, {2, 3}, {2, -1}, {2, -1}};
    const GeoCode codes[8] = {8, 1, 8, 1, 9, 3, 3, 2};
    for (int i = 0; i < 8; ++i) {
        p->points[i] = ob::at(pts[i]);
        p->codes[i] = codes[i];
    }
    ASSERT_EQ(geoUpdateSegmentBoxes(p), GEO_OK);
    GeoEdge* edge = edgeOf(p);
    EXPECT_LT(geoSelfCrossings(edge, ring), 0);
    EXPECT_EQ(ring, nullptr);
    freeEdge(edge);
}

TEST_F(OffsetLoops, MemoryFailuresFreeEverything)
{
    const Polygon shape = dumbbell(6, 1.5, 3);
    using Run = std::function<GeoStatus(GeoEdge*, GeoRegion*&)>;
    const std::vector<std::pair<const char*, Run>> runs = {
        {"main", [](GeoEdge* e, GeoRegion*& out) { return geoOffsetLoopsToRegions(e, 0, 0, out, -80.0, 0.01); }},
        {"remove reversed loops", [](GeoEdge* e, GeoRegion*&) { return geoRemoveReversedLoops(e, 0, 0); }},
        {"regions from crossings",
         [](GeoEdge* e, GeoRegion*& out) {
             GeoRegion holder;
             holder.edges = e;
             return geoRegionsFromSelfCrossings(&holder, out);
         }},
        {"fallback pair with kept hits",
         [](GeoEdge* e, GeoRegion*& out) {
             GeoContourHits hits;
             GeoStatus st = geoOffsetLoopsToRegions(e, 0, 0, out, -80.0, 0.01, nullptr, &hits);
             geoFreeRegionList(out);
             return geoFailed(st) ? st : runFallbackPair(e, 0, &hits, out);
         }},
    };
    for (const auto& [name, run] : runs) {
        SCOPED_TRACE(name);
        for (int64_t grants = 0;; ++grants) {
            ASSERT_LT(grants, 5000);
            GeoEdge* edge = edgeOf(ob::separatedPath(ob::rawOffset(shape, 1.0, 0)));
            GeoRegion* out = nullptr;
            geoMemFailAfter(grants);
            const GeoStatus st = run(edge, out);
            geoMemFailAfter(-1);
            geoFreeRegionList(out);
            freeEdge(edge);
            ASSERT_EQ(geoMemBlocksInUse(), 0) << "after " << grants << " grants";
            if (!geoFailed(st))
                break;
            ASSERT_EQ(st, GEO_NO_MEMORY) << "after " << grants << " grants";
        }
    }
}

namespace {

// Where the loop's segment boxes fail to hold its segments once its
// segments are joined into one chain (as the offset joins every loop it
// keeps): the largest distance by which a segment's end or an arc's extent
// lies outside the segment's stored box (0 when every box holds).
double boxOverrunWhenJoined(const GeoPath* loop)
{
    GeoPath* joined = nullptr;
    EXPECT_EQ(geoCopyPath(loop, &joined), GEO_OK);
    EXPECT_EQ(geoJoinSegments(&joined), GEO_OK);
    double worst = 0.0;
    auto overrun = [&](const GeoPathPoint& p, int32_t k) {
        const GeoPathPoint& lo = joined->segmentMins[k];
        const GeoPathPoint& hi = joined->segmentMaxes[k];
        worst = std::max({worst, lo.x - p.x, p.x - hi.x, lo.y - p.y, p.y - hi.y});
    };
    for (int32_t pos = 0, k = 0; pos + 1 < joined->pointCount; ++k) {
        const GeoPathPoint* seg = joined->points + pos;
        const bool arc = joined->codes[pos + 1] == GEO_CODE_ARC_MID;
        const int32_t last = arc ? 4 : 1;
        overrun(seg[0], k);
        overrun(seg[last], k);
        if (arc) {
            GeoPathPoint lo, hi;
            geoArcBox(seg[0], seg[2], seg[3], lo, hi);
            overrun(lo, k);
            overrun(hi, k);
        }
        pos += last;
    }
    geoFreePath(&joined);
    return worst;
}

} // namespace

TEST_F(OffsetLoops, LoopBoxesHoldTheirSegmentsOnceJoined)
{
    // Spiky stars offset with straight joint lines cross themselves in many
    // places close together, so the tracing passes over short stretches and
    // its pieces meet with gaps of up to the tolerance; the join bridges
    // them by moving segment starts, which the boxes must follow (a point
    // test passes over segments whose boxes miss its ray).
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> angle(0.0, 2.0 * M_PI), radius(0.6, 1.0);
    for (int k = 0; k < 4; ++k) {
        std::vector<double> angles(300);
        for (double& a : angles)
            a = angle(rng);
        std::sort(angles.begin(), angles.end());
        Polygon poly;
        for (double a : angles) {
            const double r = 100.0 * radius(rng);
            poly.push_back({r * std::cos(a), r * std::sin(a)});
        }
        for (int side : {0, 1}) {
            SCOPED_TRACE(std::to_string(k) + " side " + std::to_string(side));
            GeoEdge* edge = edgeOf(ob::separatedPath(ob::rawOffset(poly, 1.5, side)));
            GeoRegion* out = nullptr;
            ASSERT_EQ(geoOffsetLoopsToRegions(edge, side, 0, out, -30000.0, 0.1), GEO_OK);
            GeoRegion* r = out;
            for (int i = 0, n = geoRingCount(out); i < n; ++i, r = r->next) {
                EXPECT_LE(boxOverrunWhenJoined(r->edges->path), 0.0) << "region " << i;
            }
            geoFreeRegionList(out);
            freeEdge(edge);
        }
    }
}

namespace {

// How far the ends of the arcs of a closed path lie from where the arc's
// centre, radius (the distance of its start from the centre) and angles put
// them, and how far any segment starts from the end before it (the last
// segment's end from the first start): the largest miss. Counts the arcs.
double loopMiss(const GeoPath* path, int& arcs)
{
    double worst = geoDistance(path->points[0], path->points[path->pointCount - 1]);
    for (int32_t pos = 0; pos + 1 < path->pointCount;) {
        int32_t next = 0;
        GeoCode nc = 0;
        if (geoFailed(geoStepFrom(path, pos, next, nc)))
            return INFINITY;
        const GeoPathPoint* a = path->points + pos;
        if (pos > 0)
            worst = std::max(worst, geoDistance(a[-1], a[0]));
        if (nc == GEO_CODE_ARC_MID) {
            const double radius = geoDistance(a[0], a[2]);
            for (int end = 0; end < 2; ++end) {
                const double angle = a[3].x + (end == 0 ? 0.0 : a[3].y);
                const GeoPathPoint on{a[2].y + radius * std::sin(angle), a[2].x + radius * std::cos(angle)};
                worst = std::max(worst, geoDistance(on, a[end == 0 ? 0 : 4]));
            }
            ++arcs;
        }
        pos = next;
    }
    return worst;
}

} // namespace

// The public polygon data offset with round joints (the contour as the
// offset makes it: separated, short lines dropped, joined), at 1 and at 1 %
// of the box diagonal, both ways: loop pieces meet with gaps (the tracing
// passes over short stretches), and every arc of every traced loop must
// keep its start and end on its circle where its angles put them, each
// segment beginning where the one before ends.
TEST_F(OffsetLoops, TracedArcsKeepTheirEndsOnTheirCircles)
{
    const std::vector<clipper_cases::BoolCase> cases =
        clipper_cases::readCases(std::string(ORVEX_TEST_DATA) + "/clipper2/Offsets.txt");
    ASSERT_EQ(cases.size(), 2u);
    const double tol = 0.1;
    int arcs = 0;
    for (const clipper_cases::BoolCase& c : cases) {
        double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
        for (const Polygon& p : c.subjects)
            for (const XY& q : p) {
                x0 = std::min(x0, q.x);
                y0 = std::min(y0, q.y);
                x1 = std::max(x1, q.x);
                y1 = std::max(y1, q.y);
            }
        const double scale = std::max({std::fabs(x0), std::fabs(y0), std::fabs(x1), std::fabs(y1)});
        const double diagonal = std::hypot(x1 - x0, y1 - y0);
        for (double d : {1.0, -1.0, 0.01 * diagonal, -0.01 * diagonal}) {
            for (const Polygon& p : c.subjects) {
                SCOPED_TRACE(testing::Message() << c.caption << " d " << d << " polygon of " << p.size());
                GeoRegion* region = rb::outlineRegion(rb::polygonPath(p));
                ASSERT_EQ(geoNormaliseOrientation(region), GEO_OK);
                const int side = d > 0 ? 1 : 0;
                const double r = std::fabs(d);
                GeoPath* sep = nullptr;
                ASSERT_EQ(geoCopyPath(region->edges->path, &sep), GEO_OK);
                ASSERT_EQ(geoSeparateSegments(&sep), GEO_OK);
                GeoPath* raw = nullptr;
                ASSERT_EQ(geoOffsetSegmentsRaw(side, r, sep, &raw), GEO_OK);
                geoFreePath(&sep);
                int dropped = 0;
                ASSERT_EQ(geoDropShortLines(dropped, 0.3 * tol, raw), GEO_OK);
                ASSERT_EQ(geoJoinOffsetSegments(0, GEO_JOIN_ROUND, tol, r, &raw), GEO_OK);
                GeoEdge* edge = edgeOf(raw);
                GeoRegion* out = nullptr;
                ASSERT_EQ(geoOffsetLoopsToRegions(edge, side, 0, out, region->area, tol), GEO_OK);
                GeoRegion* g = out;
                for (int i = 0; i < geoRingCount(out); ++i, g = g->next)
                    EXPECT_LE(loopMiss(g->edges->path, arcs), 1e-9 * scale);
                geoFreeRegionList(out);
                freeEdge(edge);
                geoFreeRegionList(region);
            }
        }
    }
    EXPECT_GT(arcs, 1000); // the round joints of the data
}

// A contour whose passes coincide (a square run round twice) is reported as
// such; a caller that will offset it again can have the work end there,
// with no loops traced.
TEST_F(OffsetLoops, CoincidingPassesCanEndTheWorkEarly)
{
    const Polygon twice = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}, {10, 0}, {10, 10}, {0, 10}};
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop);
        GeoEdge* edge = edgeOf(rb::polygonPath(twice));
        GeoRegion* out = nullptr;
        int coincident = -1;
        ASSERT_EQ(geoOffsetLoopsToRegions(edge, 0, 0, out, -200.0, 0.01, &coincident, nullptr, stop), GEO_OK);
        EXPECT_EQ(coincident, 1);
        if (stop) {
            EXPECT_EQ(out, nullptr);
        }
        geoFreeRegionList(out);
        freeEdge(edge);
    }
}

// A staircase of unit steps (counter-clockwise, y up): a square whose upper
// right corner is cut into `steps` stairs.
Polygon staircase(int steps)
{
    Polygon p{{0, 0}, {double(steps), 0}};
    for (int i = 0; i < steps; ++i) {
        p.push_back({double(steps - i), double(i + 1)});
        p.push_back({double(steps - i - 1), double(i + 1)});
    }
    p.pop_back();
    p.push_back({0, double(steps)});
    return p;
}

// The regions of a ring, in order.
std::vector<const GeoRegion*> ringOf(const GeoRegion* ring)
{
    std::vector<const GeoRegion*> out;
    if (ring == nullptr)
        return out;
    const GeoRegion* g = ring;
    do {
        out.push_back(g);
        g = g->next;
    } while (g != ring);
    return out;
}

// The smallest distance to the polygon of points sampled along every
// segment of the region's contour (nine a segment, lines and arcs).
double nearestSample(const GeoRegion* g, const Polygon& poly)
{
    const GeoPath* p = g->edges->path;
    double best = 1e300;
    for (int32_t pos = 0; pos + 1 < p->pointCount;) {
        int32_t next = 0;
        GeoCode code = 0;
        if (geoFailed(geoNextSegmentStart(p, pos, next, code)))
            break;
        for (int k = 0; k <= 8; ++k) {
            double x = 0.0, y = 0.0;
            if (geoFailed(geoSegmentEval(p->points + pos, code, k / 8.0, GEO_EVAL_POINT, x, y)))
                continue;
            best = std::min(best, ob::distanceToPolygons({poly}, x, y));
        }
        if (next <= pos)
            break;
        pos = next;
    }
    return best;
}

// The ground of a closed offset leaves out the contour's segments and
// crossings that lie deep inside the offset (nearer than inner to the
// source), and the loops that run through them. On contours made as the
// offset makes them (raw offset, corners joined round, mitred and
// bevelled), forced onto every contour (also those not crowded), the loops
// traced with it must be exactly the loops traced without it that keep the
// distance: each has its twin (area and segments) among those, and each of
// those not kept comes nearer to the source than the distance allows. The
// shapes are the random ones and crowded ones (a staircase grown by several
// steps, a dense star), where most crossings lie in the ground. The ground
// is tested from the start, and from part of the way through the crossing
// search (after a few pairs per segment), where pairs of segments in the
// ground have already been tried; and with the meeting points of arcs
// tested as they are found (mode 2: from the start, mode 3: part of the
// way through), whose places in the ground are noted before their angles
// are worked out.
TEST_F(OffsetLoops, GroundKeepsEveryLoopThatKeepsTheDistance)
{
    std::vector<Shape> shapes = randomShapes();
    shapes.push_back({"staircase", staircase(30), 4.5, 1, 1});
    shapes.push_back({"staircase-in", staircase(30), 2.5, 0, 1});
    shapes.push_back({"dense-star", star(60, 20, 14, 0.1), 2.0, 1, 1});
    shapes.push_back({"dense-star-in", star(60, 20, 14, 0.1), 2.0, 0, 1});
    const double tol = 0.01;
    int dropped = 0;
    for (const Shape& s : shapes) {
        for (const int connection : {GEO_JOIN_BEVEL, GEO_JOIN_ROUND, GEO_JOIN_MITRE})
        for (const int mode : {0, 1, 2, 3}) {
            SCOPED_TRACE(s.name + " joint " + std::to_string(connection) + " mode " + std::to_string(mode));
            const int from = mode == 1 || mode == 3 ? 3 : 0;
            double polygonArea = 0.0;
            for (size_t i = 0; i < s.poly.size(); ++i)
                polygonArea += rb::cross({0, 0}, s.poly[i], s.poly[(i + 1) % s.poly.size()]) / 2;
            GeoPath* source = rb::polygonPath(s.poly);
            GeoPath* sep = nullptr;
            ASSERT_EQ(geoCopyPath(source, &sep), GEO_OK);
            ASSERT_EQ(geoSeparateSegments(&sep), GEO_OK);
            GeoPath* raw = nullptr;
            ASSERT_EQ(geoOffsetSegmentsRaw(s.side, s.r, sep, &raw), GEO_OK);
            geoFreePath(&sep);
            int32_t chords = -1;
            ASSERT_EQ(geoJoinOffsetSegments(0, connection, tol, s.r, &raw, nullptr, &chords), GEO_OK);
            EXPECT_EQ(chords, 0);
            GeoEdge* edge = edgeOf(raw);
            GeoOffsetGround ground;
            ground.source = source;
            ground.inner = s.r - 5 * tol;
            ground.crowdedPairs = from;
            ground.deepPairs = from;
            ground.testAsFound = mode >= 2;
            ground.asFoundPairs = mode == 3 ? 1 : 0;
            GeoRegion* with = nullptr;
            GeoRegion* without = nullptr;
            ASSERT_EQ(geoOffsetLoopsToRegions(edge, s.side, 0, with, -polygonArea, tol, nullptr, nullptr, false,
                                              &ground),
                      GEO_OK);
            ASSERT_EQ(geoOffsetLoopsToRegions(edge, s.side, 0, without, -polygonArea, tol), GEO_OK);
            std::vector<const GeoRegion*> kept;
            for (const GeoRegion* g : ringOf(with))
                kept.push_back(g);
            std::vector<bool> matched(kept.size(), false);
            for (const GeoRegion* g : ringOf(without)) {
                bool twin = false;
                for (size_t k = 0; k < kept.size() && !twin; ++k) {
                    if (!matched[k] && std::fabs(kept[k]->area - g->area) <= 1e-9 * std::fabs(g->area) &&
                        kept[k]->edges->path->segmentCount == g->edges->path->segmentCount) {
                        matched[k] = true;
                        twin = true;
                    }
                }
                const double nearest = nearestSample(g, s.poly);
                if (twin) {
                    EXPECT_GT(nearest, s.r - 3 * tol) << "area " << g->area;
                } else {
                    EXPECT_LT(nearest, s.r - 3 * tol) << "area " << g->area;
                    ++dropped;
                }
            }
            EXPECT_EQ(std::count(matched.begin(), matched.end(), true), static_cast<long>(kept.size()));
            geoFreeRegionList(with);
            geoFreeRegionList(without);
            freeEdge(edge);
            geoFreePath(&source);
        }
    }
    // The crowded shapes do make loops in the ground.
    EXPECT_GT(dropped, 0);
}
