#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "kernel/kernel_fixture.h"
#include "shapecore/kernel/regions.h"
#include "shapecore/vectorize/fit_records.h"
#include "shapecore/vectorize/outline_fit.h"
#include "shapecore/vectorize/point_chain.h"
#include "shapecore/vectorize/smoothing_fitter.h"
#include "shapecore/vectorize/tracer.h"
#include "tests/vectorize/test_bitmaps.h"

namespace {

using OutlineFit = KernelTest;

struct Polygons {
    int paths = 0;
    double area = 0;     // signed sum over all paths (x right, y as mapped)
    double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
    bool closed = true;
};

Polygons collect(GeoEdge*& ring)
{
    Polygons p;
    if (ring == nullptr)
        return p;
    GeoEdge* e = ring;
    do {
        ++p.paths;
        const GeoPath* path = e->path;
        const GeoPathPoint* pt = path->points;
        for (int32_t i = 0; i + 1 < path->pointCount; ++i) {
            p.area += pt[i].x * pt[i + 1].y - pt[i + 1].x * pt[i].y;
            p.minX = std::min(p.minX, pt[i].x);
            p.maxX = std::max(p.maxX, pt[i].x);
            p.minY = std::min(p.minY, pt[i].y);
            p.maxY = std::max(p.maxY, pt[i].y);
        }
        const GeoPathPoint& a = pt[0];
        const GeoPathPoint& b = pt[path->pointCount - 1];
        p.closed = p.closed && a.x == b.x && a.y == b.y;
        e = e->next;
    } while (e != ring);
    p.area /= 2;
    geoFreeEdgeRing(ring);
    return p;
}

} // namespace

TEST_F(OutlineFit, PolygonModeFollowsPixelEdges)
{
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        double x1, y1, x2, y2; // target rectangle (any corner order)
        int paths;
        double inkArea;
    } cases[] = {
        {"single pixel", {"...", ".#.", "..."}, 0, 0, 3, 3, 1, 1},
        {"ring with hole", {"###", "#.#", "###"}, 3, 3, 0, 0, 2, 8},
        {"two blobs", {"##..#", "##..#", "....."}, 0, 0, 5, 3, 2, 6},
        // Clip to columns 1..3 and the rows of the upper two: area counted inside.
        {"clipped", {"####", "####", "####"}, 1, 1, 3, 3, 1, 4},
        {"missed", {"#"}, 5, 5, 6, 6, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeoBitmap* b = makeInkBitmap(c.rows);
        b->resolution = 1;
        b->originY = b->bottom;
        GeoFitParams params;
        params.flags = GEO_FIT_OUTLINE_A;
        GeoEdge* ring = nullptr;
        EXPECT_EQ(geoTraceBitmap(b, c.x1, c.y1, c.x2, c.y2, &params, &ring), GEO_OK);
        Polygons p = collect(ring);
        EXPECT_EQ(p.paths, c.paths);
        // Rows are not mirrored: ink on the left on screen is clockwise in (x, y-up).
        EXPECT_DOUBLE_EQ(-p.area, c.inkArea);
        EXPECT_TRUE(p.closed);
        if (c.paths > 0) {
            EXPECT_EQ(params.flags & GEO_FIT_DIRECT_BITMAP, GEO_FIT_DIRECT_BITMAP);
        }
        geoBitmapFree(b);
    }
}

TEST_F(OutlineFit, ScaledImageAndConvertedCopy)
{
    // Ten pixels per unit: a 2x2 block at columns 1-2 becomes a 0.2 square.
    GeoBitmap* b = makeInkBitmap({"....", ".##.", ".##.", "...."});
    b->resolution = 10;
    b->originY = 0.4;
    GeoFitParams params;
    GeoEdge* ring = nullptr;
    ASSERT_EQ(geoTraceBitmap(b, 0, 0, 0.4, 0.4, &params, &ring), GEO_OK);
    Polygons p = collect(ring);
    EXPECT_EQ(p.paths, 1);
    EXPECT_NEAR(-p.area, 0.04, 1e-12);
    EXPECT_NEAR(p.minX, 0.1, 1e-12);
    EXPECT_NEAR(p.maxX, 0.3, 1e-12);
    geoBitmapFree(b);

    // The same block in 8-bit grey goes through the working copy at twice the
    // resolution: same outline, same area.
    std::vector<std::vector<uint8_t>> grey = {{255, 255, 255, 255}, {255, 0, 0, 255}, {255, 0, 0, 255},
                                              {255, 255, 255, 255}};
    GeoBitmap* g = makeHolder(4, 4, 8, {}, grey, 2);
    g->resolution = 10;
    g->originY = 0.4;
    GeoFitParams gp;
    ring = nullptr;
    ASSERT_EQ(geoTraceBitmap(g, 0, 0, 0.4, 0.4, &gp, &ring), GEO_OK);
    EXPECT_EQ(gp.flags & GEO_FIT_CONVERTED, GEO_FIT_CONVERTED);
    Polygons q = collect(ring);
    EXPECT_EQ(q.paths, 1);
    EXPECT_NEAR(-q.area, 0.04, 1e-12);
    EXPECT_NEAR(q.minX, 0.1, 1e-12);
    EXPECT_NEAR(q.maxX, 0.3, 1e-12);
    geoBitmapFree(g);
}

TEST_F(OutlineFit, CurveModeSkipsOnePixel)
{
    // One pixel is a tiny chain: no path in curve mode (the smallest
    // tolerance that selects it), a square in polygon mode.
    for (double tol : {1e-8, 0.0}) {
        GeoBitmap* b = makeInkBitmap({"#"});
        b->resolution = 1;
        b->originY = 1;
        GeoFitParams params;
        params.tolerance = tol;
        GeoEdge* ring = nullptr;
        EXPECT_EQ(geoTraceBitmap(b, 0, 0, 1, 1, &params, &ring), GEO_OK);
        if (tol > 0) {
            EXPECT_EQ(ring, nullptr);
        } else {
            ASSERT_NE(ring, nullptr);
            EXPECT_EQ(ring->path->pointCount, 5);
        }
        geoFreeEdgeRing(ring);
        geoBitmapFree(b);
    }
}

TEST_F(OutlineFit, TinyChains)
{
    struct Case {
        std::vector<int32_t> counts;
        bool tiny;
    } cases[] = {
        {{}, true}, {{1, 1, 1, 1}, true}, {{2, 1, 2, 1}, true}, {{2, 2, 2, 1}, false}, {{1, 1, 1, 1, 1}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(geoIsTinyChain(c.counts.data(), static_cast<int32_t>(c.counts.size())), c.tiny);
    double x = 0, y = 0;
    geoPixelToDrawing(4, &y, &x, 2.0, 1.0, 3.0, 2.0, 6.0);
    EXPECT_DOUBLE_EQ(x, 2.0);
    EXPECT_DOUBLE_EQ(y, 6.0);
}

TEST_F(OutlineFit, RoughnessClasses)
{
    // Limits by size: more than 50 points 14.6 / 8, 20 or fewer 6.6 / 3.3,
    // between 10 / 5.3 (times the tolerance, which is 0.5 here).
    struct Case {
        int32_t points;
        double meanOverTol;
        int cls;
    } cases[] = {
        {60, 9, 2}, {60, 15, 3}, {60, 7.9, 1}, {51, 14.7, 3}, {50, 14.7, 3}, {50, 9, 2}, {50, 5.2, 1},
        {21, 10.1, 3}, {21, 5.4, 2}, {20, 6.7, 3}, {20, 3.4, 2}, {20, 3.2, 1}, {3, 0, 1},
    };
    for (const Case& c : cases) {
        GeoPointChain chain;
        chain.count = c.points;
        chain.meanLength = c.meanOverTol * 0.5;
        EXPECT_EQ(geoRoughnessClass(0.5, chain), c.cls) << c.points << " " << c.meanOverTol;
    }
}

TEST_F(OutlineFit, CurveFitAdvancesProgressByItsShare)
{
    // A disc (one outline) and a single pixel (tiny). The disc's share is
    // its chain length times the span over the total chain length given:
    // 0.5 / 2 = 0.25. Its stages add 14 + 17 + 8 + 15 + 16 + 30 = 100
    // shares, and 8 more when the second thinning runs (level 3 or more);
    // the reported value catches up whenever it lags by 5 or more.
    std::vector<std::string> g(24, std::string(24, '.'));
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x)
            if (std::hypot(x + 0.5 - 12, y + 0.5 - 12) <= 9)
                g[static_cast<size_t>(y)][static_cast<size_t>(x)] = '#';
    g[0][0] = '#';
    GeoBitmap* b = makeInkBitmap(g);
    b->resolution = 1;
    b->originY = 24;
    struct Case {
        int level;
        int16_t progressSwitch;
        double current, reported;
    } cases[] = {{4, 1, 27.0, 27.0}, {2, 1, 25.0, 25.0}, {4, 0, 0.0, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        GeoFitParams params;
        params.flags = GEO_FIT_OUTLINE_A;
        params.tolerance = 0.15;
        params.sharpCorner = static_cast<int16_t>(c.level);
        params.progressSwitch = c.progressSwitch;
        ASSERT_EQ(geoTraceChainCodes(24, b, &params, 0, 24, 0), GEO_OK);
        ASSERT_EQ(geoTraceOutlineCount(), 2);
        const int disc = geoTraceOutlines()[0].chainLength > geoTraceOutlines()[1].chainLength ? 0 : 1;
        GeoProgress progress;
        GeoOutlineWork work;
        work.progress = &progress;
        work.progressSpan = 0.5;
        work.totalChain = 2 * geoTraceOutlines()[disc].chainLength;
        GeoFitOutput out;
        ASSERT_EQ(geoFitOutline(disc, params, work, out, 1, 0, 24, 1), GEO_OK);
        ASSERT_NE(out.path, nullptr);
        EXPECT_NEAR(progress.current, c.current, 1e-9);
        EXPECT_NEAR(progress.reported, c.reported, 1e-9);
        // The pixel is skipped: no path, one share of progress.
        GeoFitOutput tiny;
        const double share = std::min(1.0, geoTraceOutlines()[1 - disc].chainLength * 0.5 / work.totalChain);
        EXPECT_EQ(geoFitOutline(1 - disc, params, work, tiny, 1, 0, 24, 1), GEO_OK);
        EXPECT_EQ(tiny.path, nullptr);
        EXPECT_NEAR(progress.current, c.current + (c.progressSwitch ? share : 0), 1e-9);
        geoFreePath(&out.path);
        geoTraceFreeChains();
    }
    geoBitmapFree(b);
}

TEST_F(OutlineFit, ClipPassSquaresOutlinesOnTheTargetSides)
{
    // A disc cut by the left side of the target and a whole disc inside.
    std::vector<std::string> g(30, std::string(40, '.'));
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            if (std::hypot(x + 4.5, y + 0.5 - 15) <= 10 || std::hypot(x + 0.5 - 28, y + 0.5 - 15) <= 7)
                g[static_cast<size_t>(y)][static_cast<size_t>(x)] = '#';
    GeoBitmap* b = makeInkBitmap(g);
    const GeoTargetRect target{0, 0, 40, 30};
    struct Case {
        uint8_t splitDirection;
        bool halfDiscChanges;
    } cases[] = {{1, true}, {0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.splitDirection));
        GeoFitParams params;
        params.flags = GEO_FIT_OUTLINE_A | GEO_FIT_CLIP;
        params.tolerance = 0.5;
        params.sharpCorner = 4;
        params.splitDirection = c.splitDirection;
        params.roundCorner = 1; // corners get fillets, also where the outline meets the side
        ASSERT_EQ(geoTraceChainCodes(30, b, &params, 0, 40, 0), GEO_OK);
        ASSERT_EQ(geoTraceOutlineCount(), 2);
        GeoOutlineWork work;
        for (int k = 0; k < 2; ++k) {
            GeoFitOutput out;
            ASSERT_EQ(geoFitOutline(k, params, work, out, 1, 0, 0, 1), GEO_OK);
            ASSERT_NE(out.path, nullptr);
            GeoPath* before = nullptr;
            ASSERT_EQ(geoCopyPath(out.path, &before), GEO_OK);
            ASSERT_EQ(geoUpdateSegmentBoxes(before), GEO_OK);
            const bool half = before->boxMin.x < 1;
            ASSERT_EQ(geoClipOutline(1, params, target, out), GEO_OK);
            double areaBefore = 0, areaAfter = 0, flushFrom = 1e300, flushTo = -1e300, minX = 1e300;
            double wasFrom = 1e300, wasTo = -1e300;
            for (int32_t i = 1; i < before->pointCount; ++i) {
                const GeoPathPoint &p = before->points[i], &q = before->points[i - 1];
                areaBefore += (p.x - q.x) * (p.y + q.y) / 2;
                if (p.x == 0 && q.x == 0) {
                    wasFrom = std::min({wasFrom, p.y, q.y});
                    wasTo = std::max({wasTo, p.y, q.y});
                }
            }
            for (int32_t i = 1; i < out.path->pointCount; ++i) {
                const GeoPathPoint &p = out.path->points[i], &q = out.path->points[i - 1];
                areaAfter += (p.x - q.x) * (p.y + q.y) / 2;
                if (p.x == 0 && q.x == 0) {
                    flushFrom = std::min({flushFrom, p.y, q.y});
                    flushTo = std::max({flushTo, p.y, q.y});
                }
                minX = std::min(minX, p.x);
            }
            if (half && c.halfDiscChanges) {
                // The fillets where the outline meets the side are squared:
                // it now runs along the side over about the rows of its
                // pixels there (6 to 24), never beyond it, and has only grown.
                EXPECT_GT(wasFrom, 7.0);
                EXPECT_LT(wasTo, 23.9);
                EXPECT_GE(minX, -1e-9);
                EXPECT_NEAR(flushFrom, 6.0, 0.25);
                EXPECT_NEAR(flushTo, 24.0, 0.25);
                EXPECT_GT(std::fabs(areaAfter), std::fabs(areaBefore));
                EXPECT_LT(std::fabs(areaAfter) - std::fabs(areaBefore), 2.0);
            } else {
                EXPECT_EQ(out.path->pointCount, before->pointCount);
                EXPECT_DOUBLE_EQ(areaAfter, areaBefore);
            }
            geoFreePath(&before);
            geoFreePath(&out.path);
        }
        geoTraceFreeChains();
    }
    geoBitmapFree(b);
}
