#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "shapecore/vectorize/run_cleanup.h"
#include "shapecore/vectorize/stair_polygon.h"
#include "shapecore/vectorize/tracer.h"
#include "tests/vectorize/test_bitmaps.h"

namespace {

struct Polygon {
    GeoStatus status = 0;
    int32_t count = -1;
    std::vector<GeoXY> points;
};

Polygon polygonOf(const std::vector<uint8_t>& d, const std::vector<int32_t>& l, GeoXY start = {0, 0},
                  int roughness = 1, int sharp = 2)
{
    Polygon p;
    p.status = geoRunsToPolygon(sharp, d.data(), l.data(), static_cast<int32_t>(d.size()), start, roughness,
                                p.points, &p.count, 1.5);
    return p;
}

double signedArea(const std::vector<GeoXY>& pts)
{
    double a = 0;
    for (size_t i = 0; i + 1 < pts.size(); ++i)
        a += pts[i].x * pts[i + 1].y - pts[i + 1].x * pts[i].y;
    return a / 2;
}

} // namespace

TEST(StairPolygon, HandWorkedOutlines)
{
    // Runs start at (0, 0); direction 0 is +x, 2 is -y, 4 is -x, 6 is +y.
    struct Case {
        const char* name;
        std::vector<uint8_t> d;
        std::vector<int32_t> l;
        std::vector<GeoXY> points; // count + 1 points, the last repeating the first
    } cases[] = {
        // A 3x3 square: its four corners.
        {"square", {0, 6, 4, 2}, {3, 3, 3, 3}, {{0, 0}, {3, 0}, {3, 3}, {0, 3}, {0, 0}}},
        // A one-pixel hole traced the other way round.
        {"hole", {6, 0, 2, 4}, {1, 1, 1, 1}, {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}}},
        // An L of 2-pixel arms: two-by-two steps are no stair in the smoothest class.
        {"L", {0, 6, 0, 6, 4, 2}, {2, 2, 2, 2, 4, 4},
         {{0, 0}, {2, 0}, {2, 2}, {4, 2}, {4, 4}, {0, 4}, {0, 0}}},
        // One step between treads of 6 and 8 (6 + 8 is too short for a long
        // step): chamfered by t = 1.5 on both sides.
        {"single step", {0, 6, 0, 6, 4, 2}, {6, 1, 8, 4, 14, 5},
         {{0, 0}, {4.5, 0}, {7.5, 1}, {14, 1}, {14, 5}, {0, 5}, {0, 0}}},
        // A 1:5 edge of three equal steps and a last tread: one stair. Entry
        // at the middle of the second tread, one vertex on the centre line,
        // the exit lifted by u = min(0.66, 0.6); the next run is shortened
        // by the same 0.6.
        {"stair 1:5", {0, 6, 0, 6, 0, 6, 0, 6, 4, 2}, {5, 1, 5, 1, 5, 1, 5, 3, 20, 6},
         {{0, 0}, {4, 0}, {7.5, 1}, {15, 2.5}, {20, 3.6}, {20, 6}, {0, 6}, {0, 0}}},
        // A 2x1 bump on the bottom edge, drawn 2/3 of a pixel high.
        {"bump", {0, 6, 4, 6, 4, 2, 4, 2}, {12, 4, 5, 1, 2, 1, 5, 4},
         {{0, 0}, {12, 0}, {12, 4}, {7.5, 4}, {6.5, 4 + 2.0 / 3}, {5.5, 4 + 2.0 / 3}, {4.5, 4}, {0, 4}, {0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Polygon p = polygonOf(c.d, c.l);
        ASSERT_EQ(p.status, GEO_OK);
        ASSERT_EQ(p.count + 1, static_cast<int32_t>(c.points.size()));
        ASSERT_EQ(p.points.size(), c.points.size());
        for (size_t i = 0; i < c.points.size(); ++i) {
            EXPECT_NEAR(p.points[i].x, c.points[i].x, 1e-9) << i;
            EXPECT_NEAR(p.points[i].y, c.points[i].y, 1e-9) << i;
        }
    }
}

TEST(StairPolygon, StartPointAndBadInput)
{
    // The ring starts at the first U-turn: here run 2, so the start point
    // moves along runs 0 and 1 first.
    Polygon p = polygonOf({6, 0, 6, 4, 2, 0}, {1, 2, 3, 5, 4, 3}, {10, 20});
    ASSERT_EQ(p.status, GEO_OK);
    int32_t k = -1;
    std::vector<uint8_t> bits;
    const uint8_t d[6] = {6, 0, 6, 4, 2, 0};
    geoTurnBits(d, 6, bits);
    geoFindPolygonStart(6, bits.data(), &k);
    EXPECT_EQ(k, 2);
    EXPECT_EQ(p.points.front().x, p.points.back().x);
    EXPECT_EQ(p.points.front().y, p.points.back().y);

    int32_t count = 7;
    std::vector<GeoXY> pts;
    const int32_t l[3] = {1, 1, 1};
    EXPECT_EQ(geoRunsToPolygon(1, d, l, 3, {0, 0}, 1, pts, &count, 1.5), GEO_BAD_ARG);
    EXPECT_EQ(geoRunsToPolygon(1, nullptr, l, 4, {0, 0}, 1, pts, &count, 1.5), GEO_BAD_ARG);
}

TEST(StairPolygon, TracedRingAndBlobs)
{
    // A 3x3 ring with a one-pixel hole: a square and its hole, exact.
    {
        GeoBitmap* b = makeInkBitmap({".....", ".###.", ".#.#.", ".###.", "....."});
        ASSERT_EQ(geoTraceChainCodes(5, b, nullptr, 0, 5, 0), GEO_OK);
        ASSERT_EQ(geoTraceOutlineCount(), 2);
        std::vector<double> areas;
        for (int i = 0; i < 2; ++i) {
            const GeoOutline& o = geoTraceOutlines()[i];
            std::vector<uint8_t> d(static_cast<size_t>(o.chainLength));
            std::vector<int32_t> l(static_cast<size_t>(o.chainLength));
            int32_t n = geoChainDecode(o.chainLength, d.data(), o.chainOffset, l.data());
            d.resize(static_cast<size_t>(n));
            l.resize(static_cast<size_t>(n));
            Polygon p = polygonOf(d, l, {static_cast<double>(o.startX), static_cast<double>(o.startRow)});
            ASSERT_EQ(p.status, GEO_OK);
            EXPECT_EQ(p.count, 4);
            areas.push_back(std::fabs(signedArea(p.points)));
        }
        std::sort(areas.begin(), areas.end());
        EXPECT_NEAR(areas[0], 1, 1e-9);
        EXPECT_NEAR(areas[1], 9, 1e-9);
        geoTraceFreeChains();
        geoBitmapFree(b);
    }

    // Cleaned runs of random blobs in every class: the polygon closes and
    // its area stays within half a pixel per unit of boundary of the ink.
    std::mt19937 rng(5);
    for (int round = 0; round < 10; ++round) {
        std::vector<std::string> g(30, std::string(48, '.'));
        for (int k = 0; k < 5; ++k) {
            int cx = static_cast<int>(rng() % 48), cy = static_cast<int>(rng() % 30), r = 2 + static_cast<int>(rng() % 10);
            for (int y = 0; y < 30; ++y)
                for (int x = 0; x < 48; ++x)
                    if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r + static_cast<int>(rng() % 5))
                        g[static_cast<size_t>(y)][static_cast<size_t>(x)] = '#';
        }
        GeoBitmap* b = makeInkBitmap(g);
        ASSERT_EQ(geoTraceChainCodes(30, b, nullptr, 0, 48, 0), GEO_OK);
        for (int i = 0; i < geoTraceOutlineCount(); ++i) {
            const GeoOutline& o = geoTraceOutlines()[i];
            std::vector<uint8_t> d(static_cast<size_t>(o.chainLength));
            std::vector<int32_t> l(static_cast<size_t>(o.chainLength));
            int32_t n = geoChainDecode(o.chainLength, d.data(), o.chainOffset, l.data());
            d.resize(static_cast<size_t>(n));
            l.resize(static_cast<size_t>(n));
            for (int S : {1, 3})
                for (double tol : {1.5, 4.0}) {
                    std::vector<uint8_t> cd;
                    std::vector<int32_t> cl;
                    int roughness = 0;
                    GeoXY start{static_cast<double>(o.startX), static_cast<double>(o.startRow)};
                    ASSERT_FALSE(geoFailed(geoCleanRuns(l.data(), S, 0, d.data(), n, o.kind, cd, cl, &roughness,
                                                        &start, tol)));
                    if (cd.size() < 4)
                        continue;
                    double ringArea = 0, perimeter = 0;
                    GeoXY at = start;
                    for (size_t j = 0; j < cd.size(); ++j) {
                        GeoXY next = at;
                        geoMoveAlongDirection(cl[j], &next, cd[j]);
                        ringArea += (at.x * next.y - next.x * at.y) / 2;
                        perimeter += cl[j];
                        at = next;
                    }
                    Polygon p = polygonOf(cd, cl, start, roughness, S);
                    ASSERT_EQ(p.status, GEO_OK);
                    ASSERT_EQ(p.points.size(), static_cast<size_t>(p.count) + 1);
                    EXPECT_EQ(p.points.front().x, p.points.back().x);
                    EXPECT_EQ(p.points.front().y, p.points.back().y);
                    EXPECT_LE(std::fabs(signedArea(p.points) - ringArea), 0.5 * perimeter)
                        << round << " " << i << " " << S << " " << tol;
                }
        }
        geoTraceFreeChains();
        geoBitmapFree(b);
    }
}
