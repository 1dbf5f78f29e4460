#include <gtest/gtest.h>

#include <cmath>

#include "kernel/kernel_fixture.h"
#include "shapecore/kernel/regions.h"
#include "shapecore/vectorize/fit_records.h"
#include "shapecore/vectorize/outline_fit.h"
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
