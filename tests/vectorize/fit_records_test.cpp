// Handing fitted outlines over to the result ring, progress, index wrapping
// and the point utilities of the fitter.
#include <gtest/gtest.h>

#include "kernel/kernel_fixture.h"
#include "shapecore/vectorize/fit_records.h"

namespace {

using FitRecords = KernelTest;

// A path of lines through the points (codes 0, 1, 1, ...).
GeoPath* linePath(std::initializer_list<GeoPathPoint> pts)
{
    GeoPath* path = nullptr;
    const int32_t n = static_cast<int32_t>(pts.size());
    EXPECT_EQ(geoCreatePath(n - 1, &path, n), GEO_OK);
    int32_t i = 0;
    for (const GeoPathPoint& p : pts) {
        path->points[i] = p;
        path->codes[i] = i == 0 ? GEO_CODE_START : GEO_CODE_LINE_END;
        ++i;
    }
    path->pointCount = n;
    path->segmentCount = n - 1;
    EXPECT_EQ(geoUpdateSegmentBoxes(path), GEO_OK);
    return path;
}

void freeRing(GeoEdge*& ring)
{
    while (ring != nullptr) {
        GeoEdge* e = nullptr;
        geoRingPop(ring, e);
        geoFreePath(&e->path);
        delete e;
    }
}

} // namespace

TEST_F(FitRecords, EmitOutline)
{
    GeoEdge* ring = nullptr;
    GeoFitOutput out;
    out.results = &ring;
    // Nothing to hand over.
    EXPECT_EQ(geoEmitOutline(out, ring, 0), GEO_OK);
    EXPECT_EQ(ring, nullptr);
    // Only zero-length lines: no edge, the record emptied, the path freed.
    out.path = linePath({{1, 1}, {1, 1}, {1, 1}});
    EXPECT_FALSE(geoFailed(geoEmitOutline(out, ring, 0)));
    EXPECT_EQ(out.path, nullptr);
    EXPECT_EQ(ring, nullptr);
    // A triangle with one zero-length line: appended at the tail without it.
    out.path = linePath({{0, 0}, {0, 5}, {0, 5}, {5, 5}, {0, 0}});
    EXPECT_EQ(geoEmitOutline(out, ring, 2.5), GEO_OK);
    out.path = linePath({{0, 0}, {0, 1}});
    EXPECT_EQ(geoEmitOutline(out, ring, 7), GEO_OK);
    ASSERT_EQ(geoRingCount(ring), 2);
    EXPECT_EQ(out.path, nullptr);
    EXPECT_EQ(ring->path->segmentCount, 3);
    EXPECT_EQ(ring->value, 2.5);
    EXPECT_EQ(ring->mark, 0);
    EXPECT_EQ(ring->prev->value, 7);
    freeRing(ring);
    // A bad code: the error comes back and the path stays in the record.
    out.path = linePath({{0, 0}, {0, 1}});
    out.path->codes[1] = 9;
    EXPECT_TRUE(geoFailed(geoEmitOutline(out, ring, 0)));
    EXPECT_NE(out.path, nullptr);
    geoFreePath(&out.path);
}

TEST_F(FitRecords, NewEdge)
{
    GeoEdge* e = nullptr;
    ASSERT_EQ(geoNewEdge(3.0, nullptr, &e), GEO_OK);
    EXPECT_EQ(e->next, e);
    EXPECT_EQ(e->prev, e);
    EXPECT_EQ(e->link, nullptr);
    EXPECT_EQ(e->value, 3.0);
    delete e;
    EXPECT_EQ(geoNewEdge(3.0, nullptr, nullptr), GEO_BAD_ARG);
}

TEST_F(FitRecords, ProgressWrapAndPoints)
{
    // Steps of 3 move the reported value every second call, never past 100.
    int32_t current = 0, reported = 0;
    for (int call = 1; call <= 4; ++call) {
        geoAddProgress(1, 3, current, reported);
        EXPECT_EQ(reported, call % 2 == 0 ? 3 * call : 3 * (call - 1)) << call;
    }
    for (int call = 0; call < 40; ++call)
        geoAddProgress(1, 3, current, reported);
    EXPECT_EQ(current, 100);
    EXPECT_EQ(reported, 96); // 99 and 100 lag by less than 5
    geoAddProgress(0, 50, current = 10, reported = 0);
    EXPECT_EQ(current, 10);

    const struct {
        int32_t index, n, want;
    } wraps[] = {{-1, 7, 6}, {14, 7, 0}, {3, 7, 3}, {-15, 7, 6}, {7, 7, 0}, {5, 0, 5},
                 {-7, 7, 0}, {-8, 7, 6}, {13, 7, 6}, {21, 7, 0}, {-1, 1, 0}, {1, 1, 0}};
    for (const auto& w : wraps)
        EXPECT_EQ(geoWrapIndex(w.index, w.n), w.want) << w.index << " " << w.n;
    // The division-free ranges agree with whole turns everywhere, also far
    // outside one turn.
    for (int32_t n : {1, 2, 7})
        for (int64_t i = -5 * n - 3; i <= 5 * n + 3; ++i)
            EXPECT_EQ(geoWrapRing(i, n), static_cast<int32_t>(((i % n) + n) % n)) << i << " " << n;

    GeoXY p;
    EXPECT_EQ(geoLerpPoint(1, 2, 3, 6, 1.5, p), GEO_OK);
    EXPECT_EQ(p.x, 4);
    EXPECT_EQ(p.y, 8);
    GeoXY src[3] = {{1, 2}, {3, 4}, {5, 6}}, dst[3] = {};
    geoCopyPoints(dst, src, 0);
    EXPECT_EQ(dst[0].x, 0);
    geoCopyPoints(dst, src, 3);
    EXPECT_EQ(dst[2].y, 6);
}
