// Merging the edge ring of a region into one path: the points, codes and
// segment boxes of the edges in ring order (joint paths share each start
// with the end before it), the box of them all, and a merged path that the
// routines resizing a path's arrays one by one can still grow and free.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "kernel_fixture.h"
#include "shapecore/kernel/records.h"
#include "shapecore/kernel/regions.h"

namespace {

class EdgeMerge : public KernelTest {};

struct Pt {
    double x;
    double y;
};

// A path of lines through the points; the first code is `startCode` (0 for
// the joint form, 8 for the separated one). Without `boxes` the path has a
// segment count but no box arrays.
GeoPath* linePath(const std::vector<Pt>& pts, GeoCode startCode, bool boxes = true)
{
    const auto n = static_cast<int32_t>(pts.size());
    GeoPath* p = nullptr;
    EXPECT_EQ(geoCreatePath(n - 1, &p, n), GEO_OK);
    for (int32_t i = 0; i < n; ++i) {
        p->points[i] = GeoPathPoint{pts[static_cast<size_t>(i)].y, pts[static_cast<size_t>(i)].x};
        p->codes[i] = i == 0 ? startCode : GEO_CODE_LINE_END;
    }
    EXPECT_EQ(geoUpdateSegmentBoxes(p), GEO_OK);
    if (!boxes) {
        geoFreeAndNull(p->segmentMins);
        geoFreeAndNull(p->segmentMaxes);
    }
    return p;
}

GeoEdge* ringOf(const std::vector<GeoPath*>& paths)
{
    GeoEdge* ring = nullptr;
    for (GeoPath* p : paths) {
        auto* e = new GeoEdge;
        e->path = p;
        geoRingAppend(e, ring);
    }
    return ring;
}

struct Box {
    double minX, minY, maxX, maxY;
};

struct MergeCase {
    const char* name;
    std::vector<std::vector<Pt>> edges;
    GeoCode startCode;
    int withoutBoxes; // index of the edge made without box arrays, -1 for none
    std::vector<Pt> points;
    std::vector<GeoCode> codes;
    std::vector<Box> boxes; // per segment
};

TEST_F(EdgeMerge, RingsMergeIntoOnePathInRingOrder)
{
    const MergeCase cases[] = {
        {"joint, even point count",
         {{{0, 0}, {2, 0}, {2, 2}}, {{2, 2}, {1, 2}, {0, 2}}, {{0, 2}, {0, 0}}},
         GEO_CODE_START,
         -1,
         {{0, 0}, {2, 0}, {2, 2}, {1, 2}, {0, 2}, {0, 0}},
         {0, 1, 1, 1, 1, 1},
         {{0, 0, 2, 0}, {2, 0, 2, 2}, {1, 2, 2, 2}, {0, 2, 1, 2}, {0, 0, 0, 2}}},
        {"joint, odd point count: the codes' rounding byte reads 0",
         {{{0, 0}, {3, 0}}, {{3, 0}, {3, 1}}, {{3, 1}, {0, 1}}, {{0, 1}, {0, 0}}},
         GEO_CODE_START,
         -1,
         {{0, 0}, {3, 0}, {3, 1}, {0, 1}, {0, 0}},
         {0, 1, 1, 1, 1},
         {{0, 0, 3, 0}, {3, 0, 3, 1}, {0, 1, 3, 1}, {0, 0, 0, 1}}},
        {"separated form keeps every start",
         {{{0, 0}, {1, 0}}, {{1, 0}, {1, 1}}, {{1, 1}, {0, 0}}},
         GEO_CODE_LINE_START,
         -1,
         {{0, 0}, {1, 0}, {1, 0}, {1, 1}, {1, 1}, {0, 0}},
         {8, 1, 8, 1, 8, 1},
         {{0, 0, 1, 0}, {1, 0, 1, 1}, {0, 0, 1, 1}}},
        {"an edge without box arrays gives zero boxes",
         {{{0, 0}, {4, 0}}, {{4, 0}, {4, 4}, {0, 4}}, {{0, 4}, {0, 0}}},
         GEO_CODE_START,
         1,
         {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}},
         {0, 1, 1, 1, 1},
         {{0, 0, 4, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 4}}},
    };
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<GeoPath*> paths;
        for (size_t i = 0; i < c.edges.size(); ++i)
            paths.push_back(linePath(c.edges[i], c.startCode, static_cast<int>(i) != c.withoutBoxes));
        GeoEdge* ring = ringOf(paths);
        ASSERT_EQ(geoMergeEdgeRing(ring), GEO_OK);
        ASSERT_NE(ring, nullptr);
        ASSERT_EQ(ring->next, ring);
        const GeoPath* m = ring->path;
        ASSERT_NE(m, nullptr);
        ASSERT_EQ(m->pointCount, static_cast<int32_t>(c.points.size()));
        ASSERT_EQ(m->segmentCount, static_cast<int32_t>(c.boxes.size()));
        for (size_t i = 0; i < c.points.size(); ++i) {
            EXPECT_EQ(m->points[i].x, c.points[i].x) << i;
            EXPECT_EQ(m->points[i].y, c.points[i].y) << i;
            EXPECT_EQ(m->codes[i], c.codes[i]) << i;
        }
        if (c.points.size() % 2 != 0) {
            EXPECT_EQ(m->codes[c.points.size()], 0) << "rounding byte of the codes";
        }
        for (size_t i = 0; i < c.boxes.size(); ++i) {
            EXPECT_EQ(m->segmentMins[i].x, c.boxes[i].minX) << i;
            EXPECT_EQ(m->segmentMins[i].y, c.boxes[i].minY) << i;
            EXPECT_EQ(m->segmentMaxes[i].x, c.boxes[i].maxX) << i;
            EXPECT_EQ(m->segmentMaxes[i].y, c.boxes[i].maxY) << i;
        }
        // The path box covers every edge's box.
        double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
        for (const Pt& p : c.points) {
            minX = std::min(minX, p.x);
            minY = std::min(minY, p.y);
            maxX = std::max(maxX, p.x);
            maxY = std::max(maxY, p.y);
        }
        EXPECT_EQ(m->boxMin.x, minX);
        EXPECT_EQ(m->boxMin.y, minY);
        EXPECT_EQ(m->boxMax.x, maxX);
        EXPECT_EQ(m->boxMax.y, maxY);
        geoFreeEdgeRing(ring);
    }
}

TEST_F(EdgeMerge, MergedPathGrowsAndShrinksArrayByArray)
{
    // The merged path is resized the way shape code does it: points and
    // codes first, then the boxes, then points down to nothing; every entry
    // kept reads as before and the path frees without leaving blocks.
    GeoEdge* ring = ringOf({linePath({{0, 0}, {5, 0}, {5, 5}}, GEO_CODE_START),
                            linePath({{5, 5}, {0, 5}, {0, 0}}, GEO_CODE_START)});
    ASSERT_EQ(geoMergeEdgeRing(ring), GEO_OK);
    GeoPath* m = ring->path;
    ASSERT_EQ(m->pointCount, 5);
    const std::vector<GeoPathPoint> before(m->points, m->points + 5);
    const std::vector<GeoPathPoint> mins(m->segmentMins, m->segmentMins + 4);
    ASSERT_EQ(geoResizePath(400, m, GEO_KEEP_COUNT), GEO_OK);
    ASSERT_EQ(geoResizePath(GEO_KEEP_COUNT, m, 300), GEO_OK);
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(m->points[i].x, before[i].x) << i;
        EXPECT_EQ(m->points[i].y, before[i].y) << i;
    }
    for (size_t i = 0; i < mins.size(); ++i)
        EXPECT_EQ(m->segmentMins[i].x, mins[i].x) << i;
    EXPECT_EQ(m->codes[4], GEO_CODE_LINE_END);
    m->points[399] = GeoPathPoint{1.0, 2.0};
    m->segmentMaxes[299] = GeoPathPoint{3.0, 4.0};
    ASSERT_EQ(geoResizePath(0, m, GEO_KEEP_COUNT), GEO_OK);
    EXPECT_EQ(m->points, nullptr);
    EXPECT_EQ(m->segmentMaxes[299].x, 4.0);
    m->pointCount = 0;
    geoFreeEdgeRing(ring);
}

} // namespace
