/*
 * Checks how the kernel finds, orders, thins and classifies the points where two contours meet.
 * Small builders make paths by hand, the Edge wrapper turns each path into a one-edge ring, and
 * the kernel's calls fill or rearrange a circular ring of crossing records that the tests read
 * back through a snapshot vector. The sorting and merging tests skip the finder and build their
 * records directly, so places and points can be set to exact figures that need not lie on the
 * squares they name. Records hold raw pointers to the edges, so the edges are declared ahead of
 * the guard that frees the ring. The random tests use fixed seeds and compare with an answer
 * worked out independently of the kernel.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "kernel/kernel_fixture.h"
#include "shapecore/kernel/crossing_records.h"
#include "shapecore/kernel/math.h"

namespace {

// GeoPathPoint stores y before x, so the swap belongs here; writing GeoPathPoint{x, y} by hand
// elsewhere would mirror the shape.
GeoPathPoint P(double x, double y) { return GeoPathPoint{y, x}; }

// geoFreePath takes the address of a pointer; here that is the deleter's own copy, so the
// unique_ptr's stored pointer is not touched by the call.
struct PathDeleter {
    void operator()(GeoPath* p) const { geoFreePath(&p); }
};
using PathPtr = std::unique_ptr<GeoPath, PathDeleter>;

// The segment count is passed apart from the points because it cannot be read off their number: a
// square has 5 points for 4 segments, a circle of four arcs has 17 points for 4 segments. There
// must be at least as many codes as points, since the loop indexes both by the point number.
PathPtr makePath(const std::vector<GeoPathPoint>& pts, const std::vector<GeoCode>& codes, int32_t segments)
{
    GeoPath* path = nullptr;
    EXPECT_EQ(geoCreatePath(segments, &path, static_cast<int32_t>(pts.size())), GEO_OK);
    for (size_t i = 0; i < pts.size(); ++i) {
        path->points[i] = pts[i];
        path->codes[i] = codes[i];
    }
    // The boxes are worked out from the points and codes, so this has to follow the copy loop. The
    // region test later reads boxMin and boxMax from the path.
    EXPECT_EQ(geoUpdateSegmentBoxes(path), GEO_OK);
    return PathPtr(path);
}

// A closed polygon through the corners (closing side added).
PathPtr polygon(const std::vector<GeoPathPoint>& corners)
{
    std::vector<GeoPathPoint> pts = corners;
    pts.push_back(corners[0]);
    std::vector<GeoCode> codes(pts.size(), GEO_CODE_LINE_END);
    codes[0] = GEO_CODE_START;
    return makePath(pts, codes, static_cast<int32_t>(corners.size()));
}

// Sides are numbered from the bottom one, counter-clockwise: 0 bottom, 1 right, 2 top, 3 left. The
// segment numbers and parameters expected in the tests depend on this order, so changing the
// starting corner would break them.
PathPtr square(double x0, double y0, double x1, double y1)
{
    return polygon({P(x0, y0), P(x1, y0), P(x1, y1), P(x0, y1)});
}

// A circle of four quarter arcs from angle a0, counter-clockwise unless cw.
PathPtr circle(double cx, double cy, double r, double a0 = 0.0, bool cw = false)
{
    std::vector<GeoPathPoint> pts;
    std::vector<GeoCode> codes;
    const double w = (cw ? -1 : 1) * GEO_HALF_PI;
    auto at = [&](double a) { return P(cx + r * std::cos(a), cy + r * std::sin(a)); };
    pts.push_back(at(a0));
    codes.push_back(GEO_CODE_START);
    for (int k = 0; k < 4; ++k) {
        const double a = a0 + k * w;
        // Each arc adds four entries: a point halfway along, the centre, an angle pair and the
        // end. The pair borrows a point's fields, with the signed sweep in y and the start angle
        // in x. The last arc ends on a copy of the first point instead of a computed one, so
        // rounding in cos and sin cannot leave the path open by a tiny gap.
        pts.insert(pts.end(), {at(a + w / 2), P(cx, cy), GeoPathPoint{w, a}, k == 3 ? pts[0] : at(a + w)});
        codes.insert(codes.end(), {GEO_CODE_ARC_MID, GEO_CODE_ARC_CENTRE, GEO_CODE_ARC_ANGLES, GEO_CODE_ARC_END});
    }
    return makePath(pts, codes, 4);
}

// Owns a path and presents it as a ring of one edge. The edge's next and prev point into this very
// object, so an Edge must stay where it was built: moving it would leave the links aimed at the
// old place. Records made from it also keep the address of the inner edge.
struct Edge {
    PathPtr path;
    GeoEdge edge;
    explicit Edge(PathPtr p) : path(std::move(p))
    {
        edge.path = path.get();
        edge.next = edge.prev = &edge;
    }
};

// Frees whatever records the ring still holds when the scope ends, including when a failed ASSERT
// returns from the test early.
struct RingGuard {
    GeoCrossing* ring = nullptr;
    ~RingGuard() { geoRingFreeAll(ring); }
};

// Copies the ring's record pointers in ring order, starting at the head. The ring has no null end,
// so the walk stops on meeting the head again. The vector is only a snapshot: a sort or merge
// makes its order stale, and a merge may free records it points to, so the tests take a new one
// after each change.
std::vector<GeoCrossing*> records(GeoCrossing* ring)
{
    std::vector<GeoCrossing*> out;
    if (ring == nullptr)
        return out;
    GeoCrossing* r = ring;
    do {
        out.push_back(r);
        r = r->next;
    } while (r != ring);
    return out;
}

// Builds a record linked to itself, the form in which the tests hand it to geoRingAppend. From
// then on the ring's guard is responsible for freeing it. The arguments run segment and parameter
// on A, then segment and parameter on B.
GeoCrossing* newRecord(GeoEdge* a, GeoEdge* b, int32_t segA, double tA, int32_t segB, double tB, GeoPathPoint p,
                       int16_t side = 0)
{
    GeoCrossing* r = new GeoCrossing;
    r->next = r->prev = r;
    r->edgeA = a;
    r->edgeB = b;
    r->segmentA = segA;
    r->tA = tA;
    r->segmentB = segB;
    r->tB = tB;
    r->point = p;
    r->side = side;
    return r;
}

class CrossingRecords : public KernelTest {};

// ---------------------------------------------------------------------------
// Collecting

TEST_F(CrossingRecords, OneRecordPerHitInTheFindersOrder)
{
    // The right side of a (x = 2, side 1) meets the bottom of b (y = 1, side 0) at (2, 1), halfway
    // along both. The top of a (side 2) meets the left side of b (side 3) at (1, 2), which gives
    // the second record.
    Edge a(square(0, 0, 2, 2)), b(square(1, 1, 3, 3)), far(square(5, 5, 6, 6));
    RingGuard g;
    ASSERT_EQ(geoEdgeCrossings(&a.edge, &b.edge, g.ring), GEO_OK);
    const std::vector<GeoCrossing*> rs = records(g.ring);
    ASSERT_EQ(rs.size(), 2u);
    EXPECT_EQ(rs[0]->segmentA, 1);
    EXPECT_EQ(rs[0]->segmentB, 0);
    EXPECT_EQ(rs[0]->tA, 0.5);
    EXPECT_EQ(rs[0]->tB, 0.5);
    EXPECT_EQ(rs[0]->point.x, 2.0);
    EXPECT_EQ(rs[0]->point.y, 1.0);
    EXPECT_EQ(rs[0]->edgeA, &a.edge);
    EXPECT_EQ(rs[0]->edgeB, &b.edge);
    EXPECT_EQ(rs[0]->pieceA, nullptr);
    EXPECT_EQ(rs[1]->segmentA, 2);
    EXPECT_EQ(rs[1]->segmentB, 3);
    // More records append to the ring; nothing comes from one edge with
    // itself or from edges apart.
    ASSERT_EQ(geoEdgeCrossings(&b.edge, &a.edge, g.ring), GEO_OK);
    EXPECT_EQ(records(g.ring).size(), 4u);
    EXPECT_EQ(records(g.ring)[2]->edgeA, &b.edge);
    ASSERT_EQ(geoEdgeCrossings(&a.edge, &a.edge, g.ring), GEO_OK);
    ASSERT_EQ(geoEdgeCrossings(&a.edge, &far.edge, g.ring), GEO_OK);
    EXPECT_EQ(records(g.ring).size(), 4u);
    EXPECT_EQ(geoEdgeCrossings(nullptr, &a.edge, g.ring), GEO_EMPTY_RING);
    // A failure leaves the ring as it was.
    Edge curve(makePath({P(0, 1), P(1, 3), P(2, -1), P(3, 1)}, {0, 3, 3, 2}, 1));
    Edge arc(circle(1.5, 1, 1));
    // The circle is centred on a point of the curve, so the two do overlap and the error comes
    // from the pair itself, not from the ring. The unchanged count of four then shows that no
    // partial result was left behind.
    EXPECT_EQ(geoEdgeCrossings(&curve.edge, &arc.edge, g.ring), GEO_BAD_CODE);
    EXPECT_EQ(records(g.ring).size(), 4u);
}

TEST_F(CrossingRecords, RegionRingsAndTrees)
{
    // P: an outline with a hole; Q: an outline with an island inside a hole.
    Edge pOuter(square(0, 0, 10, 10)), pHole(square(2, 2, 8, 8));
    Edge qOuter(square(5, -1, 15, 3)), qHole(square(6, 0, 14, 2.5)), qIsland(square(7, 1, 9, 9));
    GeoRegion p, ph, q, qh, qi;
    // Makes a region that is alone in its ring and takes its box from the path. The box matters:
    // the tree walk uses it to pass over regions, as the last part of this test relies on.
    auto setup = [](GeoRegion& r, Edge& e) {
        r.edges = &e.edge;
        r.next = r.prev = &r;
        r.boxMin = e.path->boxMin;
        r.boxMax = e.path->boxMax;
    };
    setup(p, pOuter);
    setup(ph, pHole);
    setup(q, qOuter);
    setup(qh, qHole);
    setup(qi, qIsland);
    p.children = &ph;
    q.children = &qh;
    qh.children = &qi;

    RingGuard one;
    // One level: Q's outline and its hole, not the island.
    ASSERT_EQ(geoEdgeRingCrossings(&pHole.edge, &q, one.ring), GEO_OK);
    for (GeoCrossing* r : records(one.ring)) {
        EXPECT_EQ(r->edgeA, &pHole.edge);
        EXPECT_NE(r->edgeB, &qIsland.edge);
    }
    // The hole of P spans 2 to 8 both ways. Q's outline crosses it at (5, 2) and (8, 3), and Q's
    // hole crosses it at (6, 2) and (8, 2.5).
    EXPECT_EQ(records(one.ring).size(), 4u); // two on Q's outline side, two on its hole's
    EXPECT_EQ(geoEdgeRingCrossings(nullptr, &q, one.ring), GEO_BAD_ARG);

    RingGuard all;
    ASSERT_EQ(geoRegionTreeCrossings(&p, &q, all.ring), GEO_OK);
    // P's outline against Q's three contours, then P's hole against them.
    std::vector<std::pair<GeoEdge*, GeoEdge*>> order;
    // Runs of records with the same pair of edges are folded into one entry, so the comparison
    // fixes the order in which contours are paired without depending on the number of hits per
    // pair.
    for (GeoCrossing* r : records(all.ring)) {
        if (order.empty() || order.back() != std::make_pair(r->edgeA, r->edgeB))
            order.emplace_back(r->edgeA, r->edgeB);
    }
    // (Q's island lies wholly inside P's outline.)
    const std::vector<std::pair<GeoEdge*, GeoEdge*>> expected = {{&pOuter.edge, &qOuter.edge},
                                                                 {&pOuter.edge, &qHole.edge},
                                                                 {&pHole.edge, &qOuter.edge},
                                                                 {&pHole.edge, &qHole.edge},
                                                                 {&pHole.edge, &qIsland.edge}};
    EXPECT_EQ(order, expected);
    // A region of P away from Q's box is passed over with its children.
    Edge away(square(20, 20, 30, 30)), awayChild(square(5, -2, 6, 12));
    // The child would cross Q's outline, for instance at (6, 3), if it were tested. Its parent's
    // box starts at x = 20 while Q's ends at x = 15, so an empty ring shows that the children were
    // skipped too. Real regions keep children inside their parent; this layout exists only to make
    // the skip visible.
    GeoRegion a, ac;
    setup(a, away);
    setup(ac, awayChild);
    a.children = &ac;
    RingGuard none;
    ASSERT_EQ(geoRegionTreeCrossings(&a, &q, none.ring), GEO_OK);
    EXPECT_EQ(none.ring, nullptr);
    EXPECT_EQ(geoRegionTreeCrossings(&a, nullptr, none.ring), GEO_BAD_ARG);
}

// ---------------------------------------------------------------------------
// Ordering

TEST_F(CrossingRecords, SortingBySideKeepsEqualKeysInOrder)
{
    Edge a(square(0, 0, 4, 4)), b(square(1, 1, 2, 2));
    RingGuard g;
    const struct {
        int32_t sa;
        double ta;
        int32_t sb;
        double tb;
        int16_t side;
    } in[] = {{2, 0.5, 0, 0.9, 1}, {0, 0.7, 3, 0.1, 0}, {2, 0.5, 1, 0.2, 0}, {0, 0.2, 0, 0.9, 1}, {1, 0.0, 2, 0.0, 0}};
    // The point's x carries the record's index, which the sort does not use as a key, so the
    // records can be told apart afterwards even when their keys are equal.
    for (int i = 0; i < 5; ++i)
        geoRingAppend(newRecord(&a.edge, &b.edge, in[i].sa, in[i].ta, in[i].sb, in[i].tb, P(i, 0), in[i].side),
                      g.ring);
    auto order = [&] {
        std::vector<int> o;
        for (GeoCrossing* r : records(g.ring))
            o.push_back(static_cast<int>(r->point.x));
        return o;
    };
    ASSERT_EQ(geoSortCrossings(GEO_SIDE_A, g.ring), GEO_OK);
    // Keys on A are 3 (0, 0.2), 1 (0, 0.7), 4 (1, 0), then 0 and 2, both (2, 0.5), which stay in
    // the order they were appended.
    EXPECT_EQ(order(), (std::vector<int>{3, 1, 4, 0, 2}));
    ASSERT_EQ(geoSortCrossings(GEO_SIDE_B, g.ring), GEO_OK);
    // Each sort starts from the order the previous one left. Records 0 and 3 share the key (0,
    // 0.9) on B, and 3 comes first because the sort on A had put it there.
    EXPECT_EQ(order(), (std::vector<int>{3, 0, 2, 4, 1})); // 3 and 0 tie: their order stays
    ASSERT_EQ(geoSortCrossingsBySide(g.ring), GEO_OK);
    // Keys: 0 -> B (0, 0.9), 1 -> A (0, 0.7), 2 -> A (2, 0.5), 3 -> B (0, 0.9), 4 -> A (1, 0).
    EXPECT_EQ(order(), (std::vector<int>{1, 3, 0, 4, 2}));
    EXPECT_EQ(geoSortCrossings(2, g.ring), GEO_BAD_ARG);
    // One record with a side that is neither A nor B is enough for the whole call to be refused.
    g.ring->side = 5;
    EXPECT_EQ(geoSortCrossingsBySide(g.ring), GEO_BAD_ARG);
    GeoCrossing* empty = nullptr;
    EXPECT_EQ(geoSortCrossings(GEO_SIDE_A, empty), GEO_OK);
}

// Larger rings against a stable sort of their keys (NaN first): segments
// from a few (long runs of one segment, many equal keys) to widely spread
// ones, rings already in order and in reverse, on either side.
TEST_F(CrossingRecords, SortingLargeRingsMatchesAStableSortOfTheKeys)
{
    Edge a(square(0, 0, 4, 4)), b(square(1, 1, 2, 2));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        int count;
        int32_t segments; // segment numbers drawn from 0 .. segments - 1, times `stride`
        int32_t stride;
        bool fewParameters; // parameters from a short list with ties and NaN
        int arrangement;    // 0 random, 1 already in order, 2 reversed
    } cases[] = {
        {500, 40, 1, true, 0},   {300, 2000, 1, false, 0}, {200, 50, 20000000, false, 0},
        {120, 1, 1, true, 0},    {120, 1, 1, false, 0},    {150, 30, 2, true, 1},
        {150, 30, 2, false, 2},  {2, 2, 1, false, 2},      {64, 8, 3, true, 2},
    };
    std::mt19937 rng(77u);
    // 0.5 is listed twice to make ties more frequent, and NaN is there because the sort has to
    // place it somewhere definite.
    const double few[] = {0.0, 0.25, 0.5, 0.5, 1.0, nan};
    for (const auto& c : cases) {
        for (int side = GEO_SIDE_A; side <= GEO_SIDE_B; ++side) {
            struct Key {
                int32_t segment;
                double t;
                int id;
            };
            std::vector<Key> keys;
            for (int i = 0; i < c.count; ++i) {
                // The widest case reaches 49 * 20000000 = 980000000, which still fits in an
                // int32_t. A larger stride or segment count has to be checked against that limit.
                const int32_t seg = static_cast<int32_t>(rng() % static_cast<uint32_t>(c.segments)) * c.stride;
                const double t = c.fewParameters ? few[rng() % 6] : std::uniform_real_distribution<double>(0, 1)(rng);
                keys.push_back(Key{seg, t, i});
            }
            auto before = [](const Key& l, const Key& r) {
                // A plain < with NaN is false both ways, which would make NaN seem equal to every
                // parameter and break the strict ordering std::stable_sort needs. Mapping it to
                // minus infinity puts NaN first within its segment and makes NaNs tie with one
                // another.
                const double lt = std::isnan(l.t) ? -INFINITY : l.t, rt = std::isnan(r.t) ? -INFINITY : r.t;
                return l.segment < r.segment || (l.segment == r.segment && lt < rt);
            };
            if (c.arrangement != 0)
                std::stable_sort(keys.begin(), keys.end(), before);
            // Reversing also turns round the equal keys. The expected order is therefore sorted
            // afresh from this input below, not taken from the earlier sort.
            if (c.arrangement == 2)
                std::reverse(keys.begin(), keys.end());
            RingGuard g;
            for (const Key& k : keys) {
                // The varying key goes to the side under test and the other side gets the constant
                // 7, 0.5. A sort that read the wrong side would see only ties and leave the input
                // order standing.
                GeoCrossing* r = side == GEO_SIDE_A ? newRecord(&a.edge, &b.edge, k.segment, k.t, 7, 0.5, P(k.id, 0))
                                                    : newRecord(&a.edge, &b.edge, 7, 0.5, k.segment, k.t, P(k.id, 0));
                geoRingAppend(r, g.ring);
            }
            std::vector<Key> expected = keys;
            std::stable_sort(expected.begin(), expected.end(), before);
            ASSERT_EQ(geoSortCrossings(side, g.ring), GEO_OK);
            const std::vector<GeoCrossing*> got = records(g.ring);
            ASSERT_EQ(got.size(), expected.size());
            for (size_t i = 0; i < got.size(); ++i) {
                // Comparing ids, not keys, is what tests stability: two equal keys in swapped
                // order would otherwise pass.
                ASSERT_EQ(static_cast<int>(got[i]->point.x), expected[i].id)
                    << "count " << c.count << " side " << side << " at " << i;
                ASSERT_EQ(got[i]->next->prev, got[i]);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Duplicates

TEST_F(CrossingRecords, BetterOfTwoPlaces)
{
    // The answer is 1 or 2 for the place nearer an exact end of its segment and 0 when neither
    // wins. At parameters 0.9999 on segment 1 and 0.00005 on segment 2 the distances are 0.0001
    // and 0.00005, so the second wins. A place at 0.5 is farther than e from both ends, so it is
    // not weighed against the start of the next segment and the result is 0.
    const double e = 0.001;
    struct Case {
        int32_t sp;
        double tp;
        int32_t sg;
        double tg;
        int expected;
    } cases[] = {
        {3, 0.0004, 3, 0.0002, 2}, {3, 0.0002, 3, 0.0004, 1}, {3, 0.9996, 3, 0.9998, 2}, {3, 0.9998, 3, 0.9996, 1},
        {3, 0.5, 3, 0.5, 0},       {1, 0.9999, 2, 0.00005, 2}, {1, 0.99995, 2, 0.0002, 1}, {2, 0.0001, 1, 0.9995, 1},
        {2, 0.0008, 1, 0.9999, 2}, {1, 0.5, 2, 0.0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(geoBetterPlace(c.sp, c.tp, c.sg, c.tg, e), c.expected) << c.sp << " " << c.tp << " " << c.tg;
}

TEST_F(CrossingRecords, MergingDuplicates)
{
    // b and c have the same shape but are separate paths, which lets the blocks below tell records
    // of one path apart from records of different paths at the same point.
    Edge a(square(0, 0, 2, 2)), b(square(1, -1, 3, 1)), c(square(1, -1, 3, 1));
    // A meeting point on A's joint (2, 0), found at the end of side 0 and at
    // the start of side 1: the place nearer an exact end stays.
    {
        RingGuard g;
        // The points are 1e-6 apart, within the merge distance of 5e-6. The parameters lie 0.00001
        // and 0.00002 from the joint, so the record on side 0 is the one to stay.
        geoRingAppend(newRecord(&a.edge, &b.edge, 0, 0.99999, 0, 0.5, P(2, 0)), g.ring);
        geoRingAppend(newRecord(&a.edge, &b.edge, 1, 0.00002, 0, 0.5, P(2.000001, 0)), g.ring);
        ASSERT_EQ(geoMergeDuplicateCrossings(g.ring, 5e-6, 0.001), GEO_OK);
        ASSERT_EQ(records(g.ring).size(), 1u);
        EXPECT_EQ(g.ring->segmentA, 0);
        EXPECT_EQ(g.ring->next, g.ring);
    }
    // The closing point of a closed path is one place; 1e-5 apart are two.
    {
        RingGuard g;
        geoRingAppend(newRecord(&a.edge, &b.edge, 0, 0.0, 3, 0.5, P(0, 0)), g.ring);
        geoRingAppend(newRecord(&a.edge, &b.edge, 1, 0.5, 0, 0.5, P(2, 1)), g.ring);
        geoRingAppend(newRecord(&a.edge, &b.edge, 1, 0.500005, 0, 0.500005, P(2, 1.00001)), g.ring);
        geoRingAppend(newRecord(&a.edge, &b.edge, 3, 1.0, 3, 0.5, P(0, 0)), g.ring); // compared with the first
        // Side 3 of the square ends where side 0 starts, so the first and last records name one
        // place and four records become three. The middle two are 1e-5 apart, twice the merge
        // distance, and both stay.
        ASSERT_EQ(geoMergeDuplicateCrossings(g.ring, 5e-6, 0.001), GEO_OK);
        const std::vector<GeoCrossing*> rs = records(g.ring);
        ASSERT_EQ(rs.size(), 3u);
        EXPECT_EQ(rs[0]->segmentA, 0); // t = 0 is as near its end as t = 1: the later one is dropped
        EXPECT_EQ(rs[2]->tA, 0.500005);
        EXPECT_EQ(rs[0]->link, 0);
    }
    // Records of other paths at one point are duplicates whatever their
    // places: a run of them collapses into one.
    {
        RingGuard g;
        geoRingAppend(newRecord(&a.edge, &b.edge, 0, 0.5, 0, 0.5, P(1, 0)), g.ring);
        geoRingAppend(newRecord(&a.edge, &c.edge, 0, 0.5, 2, 0.2, P(1, 0.000001)), g.ring);
        geoRingAppend(newRecord(&a.edge, &c.edge, 0, 0.5, 3, 0.7, P(1, 0.000002)), g.ring);
        ASSERT_EQ(geoMergeDuplicateCrossings(g.ring, 5e-6, 0.0001), GEO_OK);
        EXPECT_EQ(records(g.ring).size(), 1u);
    }
    // A duplicate across the ring's wrap is merged even when the first
    // record was dropped earlier in the pass: the last record meets the
    // first one kept.
    {
        RingGuard g;
        geoRingAppend(newRecord(&a.edge, &b.edge, 0, 0.00005, 0, 0.5, P(1, 0)), g.ring);
        geoRingAppend(newRecord(&a.edge, &c.edge, 0, 0.00001, 2, 0.2, P(1, 0.000001)), g.ring); // better: the first goes
        geoRingAppend(newRecord(&a.edge, &b.edge, 2, 0.5, 1, 0.5, P(5, 5)), g.ring);
        geoRingAppend(newRecord(&a.edge, &b.edge, 1, 0.5, 0, 0.5, P(1, 0.000002)), g.ring);
        ASSERT_EQ(geoMergeDuplicateCrossings(g.ring, 5e-6, 0.0001), GEO_OK);
        const std::vector<GeoCrossing*> rs = records(g.ring);
        ASSERT_EQ(rs.size(), 2u);
        // Checks each pair of kept records, not just neighbours, so a duplicate left on the far
        // side of the wrap would show up here.
        for (size_t i = 0; i < rs.size(); ++i)
            for (size_t j = i + 1; j < rs.size(); ++j)
                EXPECT_GE(std::hypot(rs[i]->point.x - rs[j]->point.x, rs[i]->point.y - rs[j]->point.y), 5e-6);
    }
    // The same path, the same point, other places: not duplicates.
    {
        RingGuard g;
        geoRingAppend(newRecord(&a.edge, &b.edge, 0, 0.5, 0, 0.5, P(1, 0)), g.ring);
        geoRingAppend(newRecord(&a.edge, &b.edge, 2, 0.5, 0, 0.5, P(1, 0)), g.ring);
        ASSERT_EQ(geoMergeDuplicateCrossings(g.ring, 5e-6, 0.0001), GEO_OK);
        EXPECT_EQ(records(g.ring).size(), 2u);
    }
    // Link words left set by an earlier user (partner addresses, marks) are
    // not taken for marks of this merge: the duplicates still merge, the
    // first record included, and the kept records come back unmarked.
    {
        RingGuard g;
        geoRingAppend(newRecord(&a.edge, &b.edge, 0, 0.5, 0, 0.5, P(1, 0)), g.ring);
        geoRingAppend(newRecord(&a.edge, &c.edge, 0, 0.5, 2, 0.2, P(1, 0.000001)), g.ring);
        geoRingAppend(newRecord(&a.edge, &b.edge, 2, 0.5, 1, 0.5, P(5, 5)), g.ring);
        geoRingAppend(newRecord(&a.edge, &c.edge, 2, 0.5, 1, 0.5, P(5, 5.000001)), g.ring);
        // Fills every link with a nonzero address, so a merge that trusted the old contents would
        // take all four records as already marked.
        for (GeoCrossing* r : records(g.ring))
            r->link = reinterpret_cast<intptr_t>(r->next);
        ASSERT_EQ(geoMergeDuplicateCrossings(g.ring, 5e-6, 0.0001), GEO_OK);
        const std::vector<GeoCrossing*> rs = records(g.ring);
        ASSERT_EQ(rs.size(), 2u);
        EXPECT_EQ(rs[0]->point.x, 1.0);
        EXPECT_EQ(rs[1]->point.x, 5.0);
        for (const GeoCrossing* r : rs)
            EXPECT_EQ(r->link, 0);
    }
    GeoCrossing* empty = nullptr;
    EXPECT_EQ(geoMergeDuplicateCrossings(empty, 5e-6, 0.0001), GEO_OK);
}

// The tolerance is compared with a squared distance: 5e-7 squared is 2.5e-13, under 1e-12, while
// 2e-6 squared is 4e-12, over it. An empty ring and a single record both count as coinciding.
TEST_F(CrossingRecords, AllRecordsAtOnePoint)
{
    Edge a(square(0, 0, 2, 2));
    RingGuard g;
    EXPECT_EQ(geoCrossingsCoincideAll(1e-12, g.ring), 1);
    geoRingAppend(newRecord(&a.edge, &a.edge, 0, 0.5, 0, 0.5, P(1, 0)), g.ring);
    EXPECT_EQ(geoCrossingsCoincideAll(1e-12, g.ring), 1);
    geoRingAppend(newRecord(&a.edge, &a.edge, 0, 0.5, 0, 0.5, P(1, 0.0000005)), g.ring);
    EXPECT_EQ(geoCrossingsCoincideAll(1e-12, g.ring), 1);
    geoRingAppend(newRecord(&a.edge, &a.edge, 0, 0.5, 0, 0.5, P(1, 0.000002)), g.ring);
    EXPECT_EQ(geoCrossingsCoincideAll(1e-12, g.ring), 0); // the last is 2e-6 from the first
}

// ---------------------------------------------------------------------------
// The crossing test of two edge rings

TEST_F(CrossingRecords, EdgeRingsCrossOrTouch)
{
    struct Case {
        const char* name;
        PathPtr a, b;
        int16_t code;
    };
    Case cases[] = {
        {"corner overlap", square(0, 0, 2, 2), square(1, 1, 3, 3), GEO_RINGS_CROSS},
        {"touching along part of an edge", square(0, 0, 2, 2), square(2, 1, 4, 3), GEO_RINGS_APART_OR_TOUCHING},
        {"touching at a corner", square(0, 0, 2, 2), square(2, 2, 4, 4), GEO_RINGS_APART_OR_TOUCHING},
        {"overlap entered inside, left outside", square(0, 0, 2, 2), square(1, 0, 3, 1), GEO_RINGS_CROSS},
        {"inside touching an edge", square(0, 0, 4, 4), square(1, 0, 2, 1), GEO_RINGS_APART_OR_TOUCHING},
        {"apart", square(0, 0, 1, 1), square(3, 3, 4, 4), GEO_RINGS_APART_OR_TOUCHING},
        {"nested", square(0, 0, 4, 4), square(1, 1, 2, 2), GEO_RINGS_APART_OR_TOUCHING},
        {"identical", square(0, 0, 2, 2), square(0, 0, 2, 2), GEO_RINGS_APART_OR_TOUCHING},
        {"circles touching outside", circle(0, 0, 1), circle(2, 0, 1), GEO_RINGS_APART_OR_TOUCHING},
        {"circles touching inside", circle(0, 0, 2), circle(1, 0, 1, GEO_PI), GEO_RINGS_APART_OR_TOUCHING},
        {"circles crossing", circle(0, 0, 1), circle(1.5, 0, 1), GEO_RINGS_CROSS},
        {"circle and square crossing", circle(0, 0, 1), square(0, 0, 2, 2), GEO_RINGS_CROSS},
        {"square touching a circle", circle(0, 0, 1), square(1, -1, 2, 1), GEO_RINGS_APART_OR_TOUCHING},
    };
    for (Case& c : cases) {
        // The paths are moved out of the table, so each case can be run only once; both argument
        // orders therefore share the same two edges.
        Edge a(std::move(c.a)), b(std::move(c.b));
        // Crossing is a symmetric relation, so exchanging the rings must give the same code.
        for (bool swap : {false, true}) {
            int16_t code = 0;
            ASSERT_EQ(geoEdgeRingsCross(swap ? &b.edge : &a.edge, swap ? &a.edge : &b.edge, code), GEO_OK)
                << c.name;
            EXPECT_EQ(code, c.code) << c.name << (swap ? " (swapped)" : "");
        }
    }
    int16_t code = 0;
    Edge a(square(0, 0, 1, 1));
    EXPECT_EQ(geoEdgeRingsCross(nullptr, &a.edge, code), GEO_EMPTY_RING);
    EXPECT_EQ(code, GEO_RINGS_APART_OR_TOUCHING);
}

// Rectangles on a coarse grid meet in every way: apart, at corners, along
// shared stretches running either way, nested, identical, crossing. Their
// contours cross exactly when the insides overlap and neither holds the
// other, whatever the orientation and the starting corner.
TEST_F(CrossingRecords, RandomRectanglesOnAGrid)
{
    std::mt19937 rng(77);
    std::uniform_int_distribution<int> coord(0, 4), corner(0, 3), coin(0, 1);
    // Direction and starting corner are drawn at random because the answer must depend only on the
    // shape, not on where or which way its contour is drawn.
    auto rectangle = [&](int x0, int y0, int x1, int y1) {
        std::vector<GeoPathPoint> c = {P(x0, y0), P(x1, y0), P(x1, y1), P(x0, y1)};
        if (coin(rng) != 0)
            std::reverse(c.begin(), c.end());
        std::rotate(c.begin(), c.begin() + corner(rng), c.end());
        return polygon(c);
    };
    int crossing = 0, touching = 0;
    for (int i = 0; i < 2000; ++i) {
        int ax0 = coord(rng), ax1 = coord(rng), ay0 = coord(rng), ay1 = coord(rng);
        int bx0 = coord(rng), bx1 = coord(rng), by0 = coord(rng), by1 = coord(rng);
        // Equal coordinates give a rectangle without area and are dropped. Each of the four pairs
        // differs with chance 4/5, so about 0.41 of the 2000 draws, some 800, are tested.
        if (ax0 == ax1 || ay0 == ay1 || bx0 == bx1 || by0 == by1)
            continue;
        if (ax0 > ax1)
            std::swap(ax0, ax1);
        if (ay0 > ay1)
            std::swap(ay0, ay1);
        if (bx0 > bx1)
            std::swap(bx0, bx1);
        if (by0 > by1)
            std::swap(by0, by1);
        // The comparison is strict, so sharing only an edge or a corner is no overlap: x ranges
        // 0..2 and 2..4 give 2 > 2, which is false. Identical rectangles do overlap but hold each
        // other, and so also count as not crossing.
        const bool insidesMeet = std::min(ax1, bx1) > std::max(ax0, bx0) && std::min(ay1, by1) > std::max(ay0, by0);
        const bool aHoldsB = ax0 <= bx0 && bx1 <= ax1 && ay0 <= by0 && by1 <= ay1;
        const bool bHoldsA = bx0 <= ax0 && ax1 <= bx1 && by0 <= ay0 && ay1 <= by1;
        const int16_t expected = insidesMeet && !aHoldsB && !bHoldsA ? GEO_RINGS_CROSS : GEO_RINGS_APART_OR_TOUCHING;
        Edge a(rectangle(ax0, ay0, ax1, ay1)), b(rectangle(bx0, by0, bx1, by1));
        int16_t code = 0;
        ASSERT_EQ(geoEdgeRingsCross(&a.edge, &b.edge, code), GEO_OK);
        EXPECT_EQ(code, expected) << "A " << ax0 << "," << ay0 << "-" << ax1 << "," << ay1 << " B " << bx0 << ","
                                  << by0 << "-" << bx1 << "," << by1 << " A codes start " << a.path->points[0].x
                                  << "," << a.path->points[0].y << " B start " << b.path->points[0].x << ","
                                  << b.path->points[0].y << " second " << b.path->points[1].x << ","
                                  << b.path->points[1].y;
        (expected == GEO_RINGS_CROSS ? crossing : touching)++;
    }
    // Guards the sample itself: if the draws hardly ever produced one of the two outcomes, the
    // loop would pass while proving little.
    EXPECT_GT(crossing, 200);
    EXPECT_GT(touching, 200);
}

// Circles of random size and place touching from outside or inside stay
// apart; moved a little closer they cross.
TEST_F(CrossingRecords, RandomTouchingCircles)
{
    std::mt19937 rng(31);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int i = 0; i < 400; ++i) {
        const double r1 = 0.5 + 3 * unit(rng), r2 = 0.5 + 3 * unit(rng), dir = unit(rng) * GEO_2PI;
        const double cx = unit(rng) * 10 - 5, cy = unit(rng) * 10 - 5;
        // Inside contact is tried on odd rounds, and only when the radii differ by more than 0.1,
        // which keeps the centres clearly apart; otherwise the round falls back to contact from
        // outside.
        const bool inside = i % 2 == 1 && std::fabs(r1 - r2) > 0.1;
        const double d = inside ? std::fabs(r1 - r2) : r1 + r2;
        for (double shrink : {0.0, 0.01}) {
            // Circles cross when the distance of their centres lies between the difference and the
            // sum of the radii. With radii 3 and 1, outside contact is at 4 and 3.99 crosses,
            // while inside contact is at 2 and 2.01 crosses. Hence the shift is added inside and
            // subtracted outside.
            const double dd = inside ? d + shrink : d - shrink;
            // The start angles put the joints between arcs anywhere relative to the contact point.
            // Each draw is its own statement, which fixes the sequence taken from the generator;
            // as arguments of one call their order would be unspecified and the cases could differ
            // between compilers.
            const double a0 = unit(rng) * GEO_2PI;
            const bool cwA = unit(rng) < 0.5;
            const double b0 = unit(rng) * GEO_2PI;
            const bool cwB = unit(rng) < 0.5;
            Edge a(circle(cx, cy, r1, a0, cwA));
            Edge b(circle(cx + dd * std::cos(dir), cy + dd * std::sin(dir), r2, b0, cwB));
            int16_t code = 0;
            ASSERT_EQ(geoEdgeRingsCross(&a.edge, &b.edge, code), GEO_OK);
            EXPECT_EQ(code, shrink == 0.0 ? GEO_RINGS_APART_OR_TOUCHING : GEO_RINGS_CROSS)
                << "case " << i << (inside ? " inside" : " outside") << " shrink " << shrink;
        }
    }
}

} // namespace
