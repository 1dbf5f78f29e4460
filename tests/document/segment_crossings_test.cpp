// Crossings of segments with scan lines, the point-in-path test (against
// Boost.Geometry on random polygons), the crossing set and the ordered
// crossing-item list.
#include <gtest/gtest.h>

#include "orvex/document/path_geometry.h"
#include "orvex/document/segment_crossings.h"
#include "platform/collections.h"
#include "shapecore/model/arc_to.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/kelm_base.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"

// Boost.Geometry still includes a few of its own deprecated headers.
#define BOOST_ALLOW_DEPRECATED_HEADERS
#include <boost/geometry.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

class SegmentCrossingsTest : public ::testing::Test {
protected:
    void SetUp() override { CKKelmBase::initialize(); }
    void TearDown() override { CKKelmBase::cleanUp(); }
};

std::unique_ptr<CKPath> polygon(const std::vector<CKPoint>& pts)
{
    auto path = std::make_unique<CKPath>(pts[0]);
    for (size_t i = 1; i < pts.size(); ++i)
        path->addSegment(new CKLineTo(pts[i]));
    path->addSegment(new CKLineTo(pts[0]));
    return path;
}

// The path's records, one a segment.
std::vector<CKSegmentCrossings> recordsOf(CKPath& path)
{
    std::vector<CKSegmentCrossings> records;
    const int n = loadPathRecords(path, records);
    records.resize(static_cast<size_t>(n));
    return records;
}

CKRect boxOf(CKPath& path)
{
    CKRect box;
    path.updateBBox(box, nullptr);
    return box;
}

bool inside(CKPath& path, const CKPoint& p)
{
    auto h = recordsOf(path);
    auto v = recordsOf(path);
    const CKRect box = boxOf(path);
    intersectHorizontalLine(h.data(), static_cast<int>(h.size()), box, p.y);
    intersectVerticalLine(v.data(), static_cast<int>(v.size()), box, p.x);
    return isPointInsideSegments(h.data(), v.data(), static_cast<int>(h.size()), p);
}

int totalCrossings(const std::vector<CKSegmentCrossings>& records)
{
    int n = 0;
    for (const auto& r : records)
        n += r.count;
    return n;
}

TEST_F(SegmentCrossingsTest, OneCrossingPerVertexOnAHorizontalLine)
{
    // A square's corners on the line: one crossing each, held by the record
    // that ends there, or at the closing vertex by the first record.
    auto square = polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    auto h = recordsOf(*square);
    intersectHorizontalLine(h.data(), 4, boxOf(*square), 10);
    // Edge 2 (10,10)-(0,10) lies on the line: the crossing of edge 1 at
    // (10, 10) goes, the overlap stays; edge 3 keeps its start at (0, 10)
    // because its previous record is an overlap? No: a line at 0 after an
    // overlap is dropped, since the overlap ends at parameter 1.
    EXPECT_EQ(h[1].count, 0);
    EXPECT_EQ(h[2].kind, CKSegmentCrossings::OVERLAP);
    EXPECT_EQ(h[3].count, 0);

    // A diamond whose left and right vertices lie on the line y = 0; the
    // path starts at the right vertex (the closing vertex of two lines).
    auto diamond = polygon({{1, 0}, {0, 1}, {-1, 0}, {0, -1}});
    auto d = recordsOf(*diamond);
    intersectHorizontalLine(d.data(), 4, boxOf(*diamond), 0);
    EXPECT_EQ(totalCrossings(d), 2);
    EXPECT_EQ(d[0].count, 1); // the closing vertex, at parameter 0 of the first record
    EXPECT_NEAR(d[0].params[0], 0, 1e-12);
    EXPECT_EQ(d[1].count, 1); // (-1, 0), at parameter 1 of the record ending there
    EXPECT_NEAR(d[1].params[0], 1, 1e-12);
    EXPECT_EQ(d[3].count, 0);

    // The vertical intersector keeps a vertex on both of its segments.
    auto v = recordsOf(*diamond);
    intersectVerticalLine(v.data(), 4, boxOf(*diamond), 0);
    EXPECT_EQ(totalCrossings(v), 4);
}

TEST_F(SegmentCrossingsTest, PointInsideTable)
{
    auto diamond = polygon({{1, 0}, {0, 1}, {-1, 0}, {0, -1}});
    // A W with a touching middle vertex at (2, 2) level with its top corners.
    auto w = polygon({{0, 0}, {4, 0}, {4, 2}, {3, 1}, {2, 2}, {1, 1}, {0, 2}});
    // A staircase with horizontal runs on the test lines.
    auto stairs = polygon({{0, 0}, {6, 0}, {6, 2}, {4, 2}, {4, 4}, {2, 4}, {2, 6}, {0, 6}});
    struct Case {
        CKPath* path;
        CKPoint p;
        bool in;
    } cases[] = {
        {diamond.get(), {0, 0}, true},
        {diamond.get(), {0.5, 0}, true},
        // Level with the closing vertex (1, 0), outside on the right: its
        // crossing held at parameter 0 must still count on the left ray.
        {diamond.get(), {2, 0}, false},
        {diamond.get(), {-2, 0}, false},
        {diamond.get(), {0, 2}, false},
        {diamond.get(), {0.6, 0.6}, false},
        {w.get(), {2, 1}, true},
        {w.get(), {2, 2.5}, false},
        {w.get(), {5, 2}, false},
        {w.get(), {-1, 2}, false},
        {w.get(), {3, 0.5}, true},
        {stairs.get(), {1, 2}, true},
        {stairs.get(), {5, 4}, false},
        {stairs.get(), {1, 4}, true},
        {stairs.get(), {-1, 2}, false},
        {stairs.get(), {1, 5}, true},
        {stairs.get(), {3, 3}, true},
        {stairs.get(), {7, 2}, false},
        {stairs.get(), {-1, 4}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(inside(*c.path, c.p), c.in) << c.p.x << "," << c.p.y;
}

TEST_F(SegmentCrossingsTest, CurvedPathsThroughTheirCurves)
{
    // A circle of radius 5 made of arcs, turned into curves, and a point
    // level with its leftmost and rightmost points (horizontal tangents on
    // the vertical rays, vertical ones on the horizontal rays).
    auto circle = std::make_unique<CKPath>(CKPoint(5, 0));
    circle->addSegment(new CKArcTo(0, 0, 5, 0, M_PI, true));
    circle->addSegment(new CKArcTo(0, 0, 5, M_PI, 2 * M_PI, true));
    pathsToCurves(circle.get());
    for (auto [x, y, in] : {std::tuple{0.0, 0.0, true}, {4.9, 0.0, true}, {5.1, 0.0, false}, {-6.0, 0.0, false},
                            {0.0, 5.5, false}, {0.0, 4.5, true}, {3.6, 3.6, false}, {3.4, 3.4, true}})
        EXPECT_EQ(inside(*circle, CKPoint(x, y)), in) << x << "," << y;
}

// Boost.Geometry as the reference: random star-shaped polygons on an integer
// grid (so many vertices are level with each other and with the test
// points), test points off the boundary.
TEST_F(SegmentCrossingsTest, AgreesWithBoostOnRandomPolygons)
{
    namespace bg = boost::geometry;
    using BPoint = bg::model::d2::point_xy<double>;
    using BPolygon = bg::model::polygon<BPoint, false, true>;
    std::mt19937 rng(12345);
    int checked = 0;
    for (int round = 0; round < 300; ++round) {
        const int n = 3 + static_cast<int>(rng() % 12);
        std::vector<double> angles(n);
        for (double& a : angles)
            a = std::uniform_real_distribution<double>(0, 2 * M_PI)(rng);
        std::sort(angles.begin(), angles.end());
        std::vector<CKPoint> pts;
        for (double a : angles) {
            const double r = 2 + static_cast<double>(rng() % 9);
            CKPoint p(std::round(r * std::cos(a)), std::round(r * std::sin(a)));
            if (pts.empty() || !(pts.back() == p))
                pts.push_back(p);
        }
        if (pts.size() < 3 || pts.front() == pts.back())
            continue;
        BPolygon bpoly;
        for (const CKPoint& p : pts)
            bg::append(bpoly.outer(), BPoint(p.x, p.y));
        bg::append(bpoly.outer(), BPoint(pts[0].x, pts[0].y));
        if (!bg::is_valid(bpoly) || std::fabs(bg::area(bpoly)) < 1e-9)
            continue;
        auto path = polygon(pts);
        for (int k = 0; k < 40; ++k) {
            // Half of the points level with a vertex.
            double y = (k % 2 == 0) ? pts[rng() % pts.size()].y
                                    : std::uniform_real_distribution<double>(-11, 11)(rng);
            double x = std::round(std::uniform_real_distribution<double>(-11, 11)(rng) * 4) / 4 + 0.125;
            BPoint bp(x, y);
            if (bg::distance(bp, bpoly.outer()) < 1e-6)
                continue;
            ++checked;
            ASSERT_EQ(inside(*path, CKPoint(x, y)), bg::within(bp, bpoly))
                << "round " << round << " point " << x << "," << y;
        }
    }
    EXPECT_GT(checked, 3000);
}

TEST_F(SegmentCrossingsTest, CrossingSetKeepsEqualKeysOnce)
{
    CKCrossingSet set(CKCrossingSet::KEY_X);
    EXPECT_EQ(set.insertUnique(3, 0, 1), 0);
    EXPECT_EQ(set.insertUnique(1, 5, 1), 0);
    EXPECT_EQ(set.insertUnique(3, 9, 1), -1); // same x
    EXPECT_EQ(set.insertUnique(2, 0, 0), 1);
    EXPECT_EQ(set.getTotalCount(), 3);
    EXPECT_EQ(set.getFlaggedCount(), 2);
    ASSERT_EQ(set.entries().size(), 3u);
    EXPECT_EQ(set.entries()[2].x, 3);
    EXPECT_EQ(set.entries()[2].y, 0);
}

TEST_F(SegmentCrossingsTest, RecordsKeepAtMostFiveCrossingsAscending)
{
    // A wave crossing y = 0 three times, reported in curve order.
    CKCurveTo wave(CKPoint(1, 10), CKPoint(2, -10), CKPoint(3, 0.5));
    CKSegmentCrossings r;
    r.start = CKPoint(0, -0.5);
    r.segment = &wave;
    intersectHorizontalLine(&r, 1, CKRect(0, -10, 3, 10), 0);
    ASSERT_EQ(r.count, 3);
    EXPECT_LT(r.params[0], r.params[1]);
    EXPECT_LT(r.params[1], r.params[2]);
    for (int k = 0; k < r.count; ++k)
        EXPECT_NEAR(r.points[k].y, 0, 1e-7);
}

CKSegmentCrossings* crossingAt(double x, double t)
{
    auto* r = new CKSegmentCrossings;
    r->kind = CKSegmentCrossings::CROSS;
    r->count = 1;
    r->params[0] = t;
    r->points[0] = CKPoint(x, 0);
    return r;
}

CKSegmentCrossings* overlapFrom(double x0, double x1)
{
    auto* r = new CKSegmentCrossings;
    r->kind = CKSegmentCrossings::OVERLAP;
    r->count = 2;
    r->params[0] = 0;
    r->params[1] = 1;
    r->points[0] = CKPoint(x0, 0);
    r->points[1] = CKPoint(x1, 0);
    return r;
}

std::string describe(CPtrList& items)
{
    std::string out;
    for (POSITION pos = items.GetHeadPosition(); pos != nullptr;) {
        auto* r = static_cast<CKSegmentCrossings*>(items.GetNext(pos));
        char buf[64];
        if (r->isOverlap())
            std::snprintf(buf, sizeof buf, "[%g,%g]", r->points[0].x, r->points[1].x);
        else
            std::snprintf(buf, sizeof buf, "%g", r->points[0].x);
        out += out.empty() ? buf : std::string(" ") + buf;
    }
    return out;
}

void clear(CPtrList& items)
{
    for (POSITION pos = items.GetHeadPosition(); pos != nullptr;)
        delete static_cast<CKSegmentCrossings*>(items.GetNext(pos));
    items.RemoveAll();
}

TEST_F(SegmentCrossingsTest, OrderedCrossingItems)
{
    struct Step {
        CKSegmentCrossings* item;
        bool inserted;
        const char* after;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"sorted by x",
         {{crossingAt(5, 0.5), true, "5"}, {crossingAt(1, 0.5), true, "1 5"}, {crossingAt(3, 0.2), true, "1 3 5"}}},
        {"a double crossing cancels",
         {{crossingAt(2, 0.3), true, "2"}, {crossingAt(2 + 1e-9, 0.6), false, ""}}},
        {"one vertex seen from both segments stays once",
         {{crossingAt(2, 1.0), true, "2"}, {crossingAt(2, 0.0), false, "2"}}},
        {"crossings inside an overlap are dropped, ends included",
         {{overlapFrom(2, 4), true, "[2,4]"},
          {crossingAt(3, 0.5), false, "[2,4]"},
          {crossingAt(4 + 5e-9, 0.5), false, "[2,4]"},
          {crossingAt(5, 0.5), true, "[2,4] 5"}}},
        {"an overlap swallows the crossings it covers",
         {{crossingAt(1, 0.5), true, "1"}, {crossingAt(3, 0.5), true, "1 3"}, {overlapFrom(2, 4), true, "1 [2,4]"}}},
        {"touching and overlapping overlaps merge",
         {{overlapFrom(0, 1), true, "[0,1]"},
          {overlapFrom(5, 6), true, "[0,1] [5,6]"},
          {crossingAt(3, 0.5), true, "[0,1] 3 [5,6]"},
          {overlapFrom(1, 5.5), true, "[0,6]"}}},
    };
    for (const Case& c : cases) {
        CPtrList items;
        for (const Step& s : c.steps) {
            EXPECT_EQ(insertIntersectionSorted(items, s.item), s.inserted) << c.name;
            EXPECT_EQ(describe(items), s.after) << c.name;
        }
        clear(items);
    }
}

} // namespace
