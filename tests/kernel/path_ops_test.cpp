/*
 * Exercises the kernel's path operations: intersecting, indexing, evaluating, splitting,
 * extracting, joining and restarting paths. A small builder writes points and codes into kernel
 * paths, the tests pass these to the geo functions, and helpers written here (segment evaluation,
 * flattening, a polyline crosser) supply answers to compare with. A place on a path is given by a
 * position, the index of the point where a segment starts, and a parameter t from 0 to 1 along
 * that segment. Paths come in joint form, where a segment starts at the end point of the one
 * before, or in separated form, where each segment stores its own start.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "kernel/kernel_fixture.h"
#include "shapecore/kernel/crossing_records.h"
#include "shapecore/kernel/intersect_line_arc.h"
#include "shapecore/kernel/math.h"
#include "shapecore/kernel/path_ops.h"
#include "shapecore/kernel/records.h"

namespace {

// GeoPathPoint has y as its first member, so a brace list reads {y, x}. P(3, 1) builds {1, 3},
// which has x = 3 and y = 1; going through P keeps the usual x, y order in the tests.
GeoPathPoint P(double x, double y) { return GeoPathPoint{y, x}; }

// Lets unique_ptr own kernel paths, so a test that leaves early through an ASSERT still frees
// them.
struct PathDeleter {
    // geoFreePath takes the address of the pointer; p is the deleter's own parameter, so the
    // pointer inside the unique_ptr is not touched.
    void operator()(GeoPath* p) const { geoFreePath(&p); }
};
using PathPtr = std::unique_ptr<GeoPath, PathDeleter>;

// Builds kernel paths segment by segment (joint form, boxes computed).
class PathMaker {
public:
    // Has to come first: arc and arcTo read the last stored point, and a start adds a point but no
    // segment.
    PathMaker& start(double x, double y)
    {
        add(P(x, y), GEO_CODE_START);
        return *this;
    }
    // A line adds one point, so in joint form the next segment's position is one higher.
    PathMaker& line(double x, double y)
    {
        add(P(x, y), GEO_CODE_LINE_END);
        ++segments;
        return *this;
    }
    // A Bezier adds three points, two controls and the end, and takes the last stored point as its
    // start.
    PathMaker& curve(double x1, double y1, double x2, double y2, double x3, double y3)
    {
        add(P(x1, y1), GEO_CODE_BEZIER_CONTROL);
        add(P(x2, y2), GEO_CODE_BEZIER_CONTROL);
        add(P(x3, y3), GEO_CODE_BEZIER_END);
        ++segments;
        return *this;
    }
    // An arc about (cx, cy) from the current point over the signed sweep.
    PathMaker& arc(double cx, double cy, double sweep)
    {
        // The last point fixes both the radius and the start angle. From (1, 0) about (0, 0), r is
        // 1 and a is 0, so a sweep of pi/2 ends at (0, 1).
        const GeoPathPoint s = pts.back();
        const double r = std::hypot(s.x - cx, s.y - cy);
        const double a = std::atan2(s.y - cy, s.x - cx);
        add(P(cx + r * std::cos(a + sweep / 2), cy + r * std::sin(a + sweep / 2)), GEO_CODE_ARC_MID);
        add(P(cx, cy), GEO_CODE_ARC_CENTRE);
        // This slot holds angles and not a location: y is the signed sweep and x the start angle.
        // The list is written sweep first because y is the first member.
        add(GeoPathPoint{sweep, a}, GEO_CODE_ARC_ANGLES);
        add(P(cx + r * std::cos(a + sweep), cy + r * std::sin(a + sweep)), GEO_CODE_ARC_END);
        ++segments;
        return *this;
    }
    // An arc from the current point to (x, y) over the signed sweep (|sweep| < 2 pi).
    PathMaker& arcTo(double x, double y, double sweep)
    {
        // The chord and the sweep fix the circle. From (1, 0) to (0, 1) over pi/2 the chord c is
        // sqrt(2), so r = c / (2 sin(pi/4)) = 1. The sweep must not be 0 and the two ends must
        // differ, as both are divided by.
        const GeoPathPoint s = pts.back();
        const double dx = x - s.x, dy = y - s.y;
        const double c = std::hypot(dx, dy);
        const double r = c / (2 * std::sin(std::fabs(sweep) / 2));
        // The signed distance from the chord's middle to the centre, counted toward the left of
        // the chord for a positive sweep. When |sweep| exceeds pi the cosine turns negative and
        // the centre moves to the other side. In the example h = sqrt(0.5), which gives the centre
        // (0, 0).
        const double h = r * std::cos(std::fabs(sweep) / 2) * (sweep > 0 ? 1 : -1);
        const double cx = (s.x + x) / 2 - dy / c * h, cy = (s.y + y) / 2 + dx / c * h;
        const double a = std::atan2(s.y - cy, s.x - cx);
        add(P(cx + r * std::cos(a + sweep / 2), cy + r * std::sin(a + sweep / 2)), GEO_CODE_ARC_MID);
        add(P(cx, cy), GEO_CODE_ARC_CENTRE);
        add(GeoPathPoint{sweep, a}, GEO_CODE_ARC_ANGLES);
        // The end is stored as given and not recomputed from the angle, so a path that returns to
        // its start closes exactly, without rounding.
        add(P(x, y), GEO_CODE_ARC_END);
        ++segments;
        return *this;
    }
    // Copies the collected points into a new kernel path and hands over its ownership. The maker
    // is left unchanged. The checks are EXPECT because an ASSERT returns without a value, which
    // does not compile in a function that returns a PathPtr.
    PathPtr build(bool separated = false) const
    {
        GeoPath* path = nullptr;
        EXPECT_EQ(geoCreatePath(segments, &path, static_cast<int32_t>(pts.size())), GEO_OK);
        for (size_t i = 0; i < pts.size(); ++i) {
            path->points[i] = pts[i];
            path->codes[i] = codes[i];
        }
        // Points and codes must be in place first, because the segment boxes are computed from
        // them. The path is separated after this, and only if asked.
        EXPECT_EQ(geoUpdateSegmentBoxes(path), GEO_OK);
        if (separated) {
            EXPECT_EQ(geoSeparateSegments(&path), GEO_OK);
        }
        // Ownership is taken last, since geoSeparateSegments receives the address of the raw
        // pointer and may put another path there.
        return PathPtr(path);
    }

private:
    // Points and codes are pushed together, which keeps the two vectors the same length; build
    // indexes both with one counter.
    void add(const GeoPathPoint& p, GeoCode c)
    {
        pts.push_back(p);
        codes.push_back(c);
    }
    std::vector<GeoPathPoint> pts;
    std::vector<GeoCode> codes;
    int32_t segments = 0;
};

// Runs counter-clockwise from (x0, y0) and repeats that corner at the end, giving 5 points and 4
// sides. The positions the tests expect follow from this: 0 is the bottom, 1 the right, 2 the top
// and 3 the left side.
PathPtr square(double x0, double y0, double x1, double y1)
{
    return PathMaker().start(x0, y0).line(x1, y0).line(x1, y1).line(x0, y1).line(x0, y0).build();
}

// Frees a hit list's arrays on leaving the scope, also after a failed ASSERT. Tests that reuse the
// list free it themselves between calls, so the guard may free a list that has already been freed.
struct HitListGuard {
    GeoHitList list;
    ~HitListGuard() { geoFreeHitList(list); }
};

// Copies of the raw arrays, so that they can be compared with vectors and outlive the path.
std::vector<GeoPathPoint> pointsOf(const GeoPath* p) { return std::vector<GeoPathPoint>(p->points, p->points + p->pointCount); }
std::vector<int> codesOf(const GeoPath* p) { return std::vector<int>(p->codes, p->codes + p->pointCount); }

// Works on anything with x and y members and evaluates pt twice, so pt should have no side
// effects. A tolerance of 0 asks for exact equality. The do-while makes the two checks one
// statement, which lets the macro stand alone as a loop body.
#define EXPECT_POINT(pt, ex, ey, tol)                                                                                \
    do {                                                                                                           \
        EXPECT_NEAR((pt).x, (ex), (tol));                                                                          \
        EXPECT_NEAR((pt).y, (ey), (tol));                                                                          \
    } while (0)

// An independent evaluation of a segment at t (point only).
GeoPathPoint evalSegment(const GeoPath* path, int32_t pos, double t)
{
    // pos is the segment's start point, and the code after it tells the kind: a line end, a first
    // Bezier control, or otherwise an arc. t is not clamped, and pos must be a real segment start
    // with all its points present.
    const GeoPathPoint* s = path->points + pos;
    switch (path->codes[pos + 1]) {
    case GEO_CODE_LINE_END: return P(s[0].x + t * (s[1].x - s[0].x), s[0].y + t * (s[1].y - s[0].y));
    case GEO_CODE_BEZIER_CONTROL: {
        const double u = 1 - t;
        const double b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
        return P(b0 * s[0].x + b1 * s[1].x + b2 * s[2].x + b3 * s[3].x,
                 b0 * s[0].y + b1 * s[1].y + b2 * s[2].y + b3 * s[3].y);
    }
    default: {
        // s[2] is the centre and s[3] holds the angles, x the start and y the sweep. For a start
        // angle of 0 and a sweep of pi/2, t = 0.5 gives the angle pi/4. The stored middle and end
        // points are not used.
        const double r = std::hypot(s[0].x - s[2].x, s[0].y - s[2].y);
        const double a = s[3].x + t * s[3].y;
        return P(s[2].x + r * std::cos(a), s[2].y + r * std::sin(a));
    }
    }
}

// Adds nothing to KernelTest; it gives the tests below their suite name.
class PathOps : public KernelTest {};

// ---------------------------------------------------------------------------
// Path-path intersections

TEST_F(PathOps, TwoSquaresCrossOnTheirSides)
{
    // A's right side runs up x = 2 and meets B's bottom side at (2, 1); A's top side runs back
    // along y = 2 and meets B's left side at (1, 2). Both crossings are halfway along both sides,
    // so all four parameters are 0.5. The hits are ordered by A's segment.
    PathPtr a = square(0, 0, 2, 2), b = square(1, 1, 3, 3);
    HitListGuard h;
    ASSERT_EQ(geoPathPathIntersect(a.get(), b.get(), h.list), GEO_OK);
    ASSERT_EQ(h.list.count, 2);
    // The arrays are allocated for 200 entries at once, not for the number of hits.
    EXPECT_EQ(h.list.capacity, 200);
    EXPECT_POINT(h.list.points[0], 2, 1, 1e-12);
    EXPECT_EQ(h.list.positionsA[0], 1);
    EXPECT_EQ(h.list.positionsB[0], 0);
    EXPECT_DOUBLE_EQ(h.list.paramsA[0], 0.5);
    EXPECT_DOUBLE_EQ(h.list.paramsB[0], 0.5);
    EXPECT_POINT(h.list.points[1], 1, 2, 1e-12);
    EXPECT_EQ(h.list.positionsA[1], 2);
    EXPECT_EQ(h.list.positionsB[1], 3);
    EXPECT_DOUBLE_EQ(h.list.paramsA[1], 0.5);
    EXPECT_DOUBLE_EQ(h.list.paramsB[1], 0.5);
}

// Two line segments whose one end lies about the hit tolerance (1e-6) off
// the other's line: the path scan must report exactly what the segment test
// reports, as hits or as no hit, also for ends just beyond the distance at
// which the segment test stops answering (2 tol) and for long, slanted or
// very short segments.
TEST_F(PathOps, LinePairsNearTheToleranceAgreeWithTheSegmentTest)
{
    // The offsets lie close together around 1, 2 and 4 times 1e-6, on both sides of each value and
    // with both signs, because a box test or early exit in the path scan would most likely differ
    // from the segment test there.
    const double offsets[] = {0.0,    5e-7,  -5e-7,  1e-6,   1.5e-6, -1.5e-6, 1.9e-6, 1.99e-6, 2e-6, 2.01e-6,
                              2.5e-6, 3e-6,  -3e-6,  3.9e-6, 4e-6,   4.1e-6,  -4.1e-6, 6e-6,  1e-5, 1e-3};
    struct Shape {
        double length; // of A
        double angle;  // of A, radians
        double reach;  // of B, away from A's line
    };
    // The last two shapes are on the scale of the tolerance itself: an A of length 2e-6, and a B
    // that reaches only 5e-7.
    const Shape shapes[] = {{1000.0, 0.0, 10.0}, {3.0, 0.7, 2.0}, {50.0, 2.2, 1e-3}, {2e-6, 0.3, 1.0},
                            {1.0, 0.0, 5e-7}};
    for (const Shape& sh : shapes) {
        const double cx = std::cos(sh.angle), cy = std::sin(sh.angle);
        for (const double off : offsets) {
            // B starts beside the middle, the start or the end of A, or a millionth of A's length
            // past the end. That last step is 1e-3 for the segment of length 1000 but 1e-6 for the
            // one of length 1.
            for (const double along : {0.5, 0.0, 1.0, 1.0 + 1e-6}) {
                SCOPED_TRACE(testing::Message() << "length " << sh.length << " angle " << sh.angle << " offset "
                                                << off << " along " << along);
                // A from (0.25, 0.5) along the angle; B leaves A's line at
                // `along` of A, starting `off` away from it on the normal.
                const GeoXY a0{0.25, 0.5}, a1{0.25 + sh.length * cx, 0.5 + sh.length * cy};
                const double px = a0.x + along * sh.length * cx, py = a0.y + along * sh.length * cy;
                const double nx = -cy, ny = cx;
                // B leads away from A's line on the side where it starts, so for a non-zero offset
                // it does not cross the line and its distance stays the offset. An offset of 0
                // counts as positive.
                const double sign = off < 0.0 ? -1.0 : 1.0;
                const GeoXY b0{px + off * nx, py + off * ny};
                const GeoXY b1{b0.x + sign * sh.reach * nx, b0.y + sign * sh.reach * ny};
                GeoHitKind kind = GEO_HIT_NONE;
                int32_t count = 0;
                GeoXY points[2];
                double tA[2], tB[2];
                // The reference answer: the segment test on the same four ends, with both
                // parameters limited to 0..1 and the tolerance used for paths.
                ASSERT_EQ(geoSegmentSegmentIntersect(a0, a1, b0, b1, 0.0, 1.0, 0.0, 1.0, GEO_PATH_HIT_TOLERANCE, kind,
                                                     count, points, tA, tB),
                          GEO_OK);
                PathPtr a = PathMaker().start(a0.x, a0.y).line(a1.x, a1.y).build();
                PathPtr b = PathMaker().start(b0.x, b0.y).line(b1.x, b1.y).build();
                HitListGuard h;
                ASSERT_EQ(geoPathPathIntersect(a.get(), b.get(), h.list), GEO_OK);
                ASSERT_EQ(h.list.count, count);
                for (int32_t i = 0; i < count; ++i) {
                    // Compared for exact equality, not nearness: the path scan has to hand through
                    // the segment test's own parameters, down to the last bit.
                    EXPECT_EQ(h.list.paramsA[i], tA[i]);
                    EXPECT_EQ(h.list.paramsB[i], tB[i]);
                }
            }
        }
    }
}

// Square A (0,0)-(2,2) and the rectangle B (1,0)-(3,1) share the stretch of
// y = 0 from x = 1 to 2: the overlap gives its two ends, the touching sides
// their own hits, in the order of A's and then B's segments.
TEST_F(PathOps, SharedStretchGivesItsEndsInScanOrder)
{
    PathPtr a = square(0, 0, 2, 2), b = square(1, 0, 3, 1);
    HitListGuard h;
    ASSERT_EQ(geoPathPathIntersect(a.get(), b.get(), h.list), GEO_OK);
    struct Expected {
        double x, y;
        int32_t pa, pb;
        double ta, tb;
    };
    // In the order x, y, position on A, position on B, parameter on A, parameter on B. The first
    // two rows are the overlap of the bottom sides: A runs 0 to 2 and B 1 to 3, so x = 1 is ta =
    // 0.5, tb = 0 and x = 2 is ta = 1, tb = 0.5. (1, 0) and (2, 0) come again from neighbouring
    // sides, as equal points of different pairs are not merged.
    const Expected ex[] = {{1, 0, 0, 0, 0.5, 0.0}, {2, 0, 0, 0, 1.0, 0.5}, {1, 0, 0, 3, 0.5, 1.0},
                           {2, 0, 1, 0, 0.0, 0.5}, {2, 1, 1, 2, 0.5, 0.5}};
    ASSERT_EQ(h.list.count, 5);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_POINT(h.list.points[i], ex[i].x, ex[i].y, 1e-12);
        EXPECT_EQ(h.list.positionsA[i], ex[i].pa);
        EXPECT_EQ(h.list.positionsB[i], ex[i].pb);
        EXPECT_NEAR(h.list.paramsA[i], ex[i].ta, 1e-12);
        EXPECT_NEAR(h.list.paramsB[i], ex[i].tb, 1e-12);
    }
}

TEST_F(PathOps, ArraysOnlyWhenTheBoxesMeet)
{
    // far lies outside a's box. inner lies wholly inside it, so the boxes meet although no sides
    // cross.
    PathPtr a = square(0, 0, 2, 2), far = square(5, 5, 6, 6), inner = square(0.5, 0.5, 1.5, 1.5);
    HitListGuard h;
    ASSERT_EQ(geoPathPathIntersect(a.get(), far.get(), h.list), GEO_OK);
    EXPECT_EQ(h.list.count, 0);
    // Null arrays with a status of GEO_OK: a caller has to go by the count and not expect arrays
    // after success.
    EXPECT_EQ(h.list.points, nullptr);
    ASSERT_EQ(geoPathPathIntersect(a.get(), inner.get(), h.list), GEO_OK);
    EXPECT_EQ(h.list.count, 0);
    EXPECT_NE(h.list.points, nullptr); // handed out, to be freed by the caller
    geoFreeHitList(h.list);
    // A null path is an error here, whereas geoPathsMeet answers GEO_OK and 0 for it.
    EXPECT_EQ(geoPathPathIntersect(nullptr, a.get(), h.list), GEO_BAD_ARG);
}

TEST_F(PathOps, BezierAgainstArcIsRefusedWhereTheirBoxesMeet)
{
    // The line covers x from 0 to 1 and the Bezier x from 1 to 4. That lets an arc be placed to
    // reach the box of one, the other or both.
    PathPtr curve = PathMaker().start(0, 0).line(1, 0).curve(2, 1, 3, 1, 4, 0).build();
    PathPtr arcNear = PathMaker().start(3, -1).arc(3, 0, GEO_PI).build(); // half circle crossing the curve's box
    // Radius 0.4 about (0.3, 0), turning from -90 to 30 degrees. It crosses y = 0 at x = 0.7,
    // which is also its largest x, so it stays clear of the Bezier's box starting at x = 1.
    PathPtr arcFar = PathMaker().start(0.3, -0.4).arc(0.3, 0, 2 * GEO_PI / 3).build(); // meets the line only
    HitListGuard h;
    EXPECT_EQ(geoPathPathIntersect(curve.get(), arcNear.get(), h.list), GEO_BAD_CODE);
    EXPECT_EQ(h.list.count, 0);
    EXPECT_EQ(h.list.points, nullptr);
    // Starts at a value that is neither answer, so the 0 checked below must have been written by
    // the refused call.
    int meet = 7;
    EXPECT_EQ(geoPathsMeet(curve.get(), arcNear.get(), meet), GEO_BAD_CODE);
    EXPECT_EQ(meet, 0);
    // The refusal does not depend on which argument holds the arc.
    EXPECT_EQ(geoPathPathIntersect(arcNear.get(), curve.get(), h.list), GEO_BAD_CODE);
    EXPECT_EQ(h.list.points, nullptr);
    // Hits found before the refused pair are dropped with the list.
    PathPtr arcBoth = PathMaker().start(1, -0.5).arc(1, 0, -1.5 * GEO_PI).build();
    // The arc turns clockwise from below (1, 0), crosses the line at (0.5, 0) and goes on to (1.5,
    // 0) inside the Bezier's box. The line is the path's first segment, so its hit comes before
    // the refused pair.
    EXPECT_EQ(geoPathPathIntersect(curve.get(), arcBoth.get(), h.list), GEO_BAD_CODE);
    EXPECT_EQ(h.list.points, nullptr);
    // The arc meets only the line's box: no Bezier-arc pair is looked at.
    ASSERT_EQ(geoPathPathIntersect(curve.get(), arcFar.get(), h.list), GEO_OK);
    ASSERT_EQ(h.list.count, 1);
    EXPECT_POINT(h.list.points[0], 0.7, 0.0, 1e-12);
}

// A line crossed by a zigzag of 250 segments: the list grows from 200 to 400
// entries and keeps every hit, in the scan order.
TEST_F(PathOps, HitListGrowsInStepsOf200)
{
    PathMaker zig;
    // The zigzag is at y = -1 for even i and 1 for odd i, so segment i crosses y = 0 halfway, at x
    // = i + 0.5.
    zig.start(0, -1);
    for (int i = 1; i <= 250; ++i)
        zig.line(i, (i % 2 != 0) ? 1 : -1);
    PathPtr z = zig.build();
    PathPtr l = PathMaker().start(-1, 0).line(251, 0).build();
    HitListGuard h;
    ASSERT_EQ(geoPathPathIntersect(l.get(), z.get(), h.list), GEO_OK);
    ASSERT_EQ(h.list.count, 250);
    // 250 hits do not fit into 200 entries; one more step of 200 gives 400.
    EXPECT_EQ(h.list.capacity, 400);
    for (int i = 0; i < 250; ++i) {
        EXPECT_NEAR(h.list.points[i].x, i + 0.5, 1e-12);
        // In joint form a line takes one point, so here the position equals the segment's number.
        EXPECT_EQ(h.list.positionsB[i], i);
        EXPECT_NEAR(h.list.paramsB[i], 0.5, 1e-12);
    }
    // Freed before the list is used again, since it still holds the arrays of the first call.
    geoFreeHitList(h.list);
    ASSERT_EQ(geoPathPathIntersect(z.get(), l.get(), h.list), GEO_OK);
    ASSERT_EQ(h.list.count, 250);
    // With the arguments swapped, the zigzag's positions move to the A side and stay in ascending
    // order.
    for (int i = 0; i < 250; ++i)
        EXPECT_EQ(h.list.positionsA[i], i);
}

TEST_F(PathOps, IdenticalArcsMeetButAddNoHits)
{
    // Curves that coincide have no separate crossing points to list. A hit count of 0 therefore
    // does not prove that paths are apart; geoPathsMeet has to be asked for that.
    PathPtr a = PathMaker().start(1, 0).arc(0, 0, GEO_PI / 2).build();
    PathPtr b = PathMaker().start(1, 0).arc(0, 0, GEO_PI / 2).build();
    HitListGuard h;
    ASSERT_EQ(geoPathPathIntersect(a.get(), b.get(), h.list), GEO_OK);
    EXPECT_EQ(h.list.count, 0);
    geoFreeHitList(h.list);
    int meet = 0;
    ASSERT_EQ(geoPathsMeet(a.get(), b.get(), meet), GEO_OK);
    EXPECT_EQ(meet, 1);
    // The same for one Bezier given twice.
    PathPtr c = PathMaker().start(0, 0).curve(1, 2, 2, 2, 3, 0).build();
    PathPtr d = PathMaker().start(0, 0).curve(1, 2, 2, 2, 3, 0).build();
    ASSERT_EQ(geoPathPathIntersect(c.get(), d.get(), h.list), GEO_OK);
    EXPECT_EQ(h.list.count, 0);
    ASSERT_EQ(geoPathsMeet(c.get(), d.get(), meet), GEO_OK);
    EXPECT_EQ(meet, 1);
}

TEST_F(PathOps, MeetingTest)
{
    PathPtr a = square(0, 0, 2, 2);
    struct Case {
        PathPtr other;
        // The cases in turn: touching at the corner (2, 2) counts as meeting; lying inside without
        // touching does not, since outlines are compared and not areas; a gap of 1e-5 is too wide;
        // and crossing sides meet.
        int meet;
    } cases[] = {{square(2, 2, 3, 3), 1}, {square(0.5, 0.5, 1, 1), 0}, {square(2.00001, 0, 3, 1), 0},
                 {square(1, 1, 3, 3), 1}};
    for (auto& c : cases) {
        int meet = -1;
        ASSERT_EQ(geoPathsMeet(a.get(), c.other.get(), meet), GEO_OK);
        EXPECT_EQ(meet, c.meet);
    }
    int meet = -1;
    // A null path meets nothing, which is an answer and not an error. The -1 it starts from shows
    // that the 0 was written.
    EXPECT_EQ(geoPathsMeet(nullptr, a.get(), meet), GEO_OK);
    EXPECT_EQ(meet, 0);
}

// ---------------------------------------------------------------------------
// The segment box index

TEST_F(PathOps, SegmentIndexFindsWhatAFullScanFinds)
{
    // The seed is fixed, so a run can be repeated. The expected lists are worked out from the same
    // path and not stored, so nothing has to be updated when the path is changed.
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(-50, 50), step(-2, 2);
    PathMaker m;
    double x = 0, y = 0;
    m.start(x, y);
    for (int i = 0; i < 700; ++i) {
        x += step(rng);
        y += step(rng);
        // About a third of the segments are Beziers, so positions and segment numbers drift apart.
        // x and y do not follow a curve's end; the next segment still joins on, because the maker
        // starts it at the last stored point.
        if (i % 3 == 1)
            m.curve(x - 1, y + 1, x + 1, y - 1, x + step(rng), y + step(rng));
        else
            m.line(x, y);
    }
    PathPtr path = m.build();
    GeoSegmentIndex index;
    ASSERT_EQ(geoBuildSegmentIndex(path.get(), index), GEO_OK);
    EXPECT_EQ(index.segmentCount, 700);
    GeoIndexList found;
    for (int q = 0; q < 300; ++q) {
        // The centres lie within 15 of the origin and the half width w goes from 0 to 10, as step
        // gives up to 2 and the factor runs from 1 to 5. The queries thus range from tiny boxes to
        // ones covering much of the path.
        const double cx = u(rng) * 0.3, cy = u(rng) * 0.3, w = std::fabs(step(rng)) * (q % 5 + 1);
        const GeoPathPoint lo = P(cx - w, cy - w), hi = P(cx + w, cy + w);
        // One list serves all 300 queries, so each query has to replace the earlier contents and
        // not add to them.
        ASSERT_EQ(geoQuerySegmentIndex(index, path.get(), lo, hi, GEO_BOX_MARGIN, found), GEO_OK);
        std::vector<int32_t> expected;
        for (int32_t s = 0; s < path->segmentCount; ++s) {
            const GeoPathPoint& a = path->segmentMins[s];
            const GeoPathPoint& b = path->segmentMaxes[s];
            // Two boxes count as apart only if a gap on one axis is wider than the margin; a gap
            // exactly as wide still counts as meeting. The index has to draw the line in the same
            // place.
            if (!(lo.x > b.x + GEO_BOX_MARGIN || a.x > hi.x + GEO_BOX_MARGIN || lo.y > b.y + GEO_BOX_MARGIN ||
                  a.y > hi.y + GEO_BOX_MARGIN))
                expected.push_back(s);
        }
        // Comparing vectors also checks the order: the index must return segment numbers ascending
        // and without duplicates.
        ASSERT_EQ(std::vector<int32_t>(found.items, found.items + found.count), expected) << "query " << q;
    }
    int32_t pos = 0;
    for (int32_t s = 0; s < index.segmentCount; ++s) {
        EXPECT_EQ(index.positions[s], pos);
        // The index keeps the position of each segment's start. In joint form the next start is 1
        // point on after a line and 3 after a Bezier; the path here has no arcs.
        pos += path->codes[pos + 1] == GEO_CODE_LINE_END ? 1 : 3;
    }
    geoFreeIndexList(found);
    geoFreeSegmentIndex(index);
}

// ---------------------------------------------------------------------------
// Evaluation at places

TEST_F(PathOps, EvaluationAndItsArguments)
{
    // The line is at position 0, the Bezier at 1 and the arc at 4, in 9 points. The arc has radius
    // 1 about (3, 2) and runs from (4, 2) to (3, 3).
    PathPtr p = PathMaker().start(0, 0).line(2, 0).curve(3, 0, 4, 1, 4, 2).arc(3, 2, GEO_PI / 2).build();
    GeoVector v;
    ASSERT_EQ(geoPathEval(p.get(), 0, 0.25, GEO_EVAL_POINT, v), GEO_OK);
    EXPECT_POINT(v, 0.5, 0.0, 1e-15);
    ASSERT_EQ(geoPathEval(p.get(), 1, 1.00005, GEO_EVAL_POINT, v), GEO_OK); // clamped to 1
    EXPECT_POINT(v, 4.0, 2.0, 1e-12);
    // Halfway through the quarter circle the angle is 45 degrees, and the direction of travel is
    // at right angles to the radius: (-sqrt(0.5), sqrt(0.5)).
    ASSERT_EQ(geoPathEval(p.get(), 4, 0.5, GEO_EVAL_TANGENT, v), GEO_OK);
    EXPECT_POINT(v, -std::sqrt(0.5), std::sqrt(0.5), 1e-12);
    ASSERT_EQ(geoPathEval(p.get(), 4, 0.0, GEO_EVAL_SECOND, v), GEO_OK); // toward the centre
    EXPECT_POINT(v, -1.0, 0.0, 1e-12);
    // Near its ends an arc is evaluated where the parameter says, not at the end.
    const double t = 0.00005, a = GEO_HALF_PI * t;
    ASSERT_EQ(geoPathEval(p.get(), 4, t, GEO_EVAL_TANGENT, v), GEO_OK);
    EXPECT_POINT(v, -std::sin(a), std::cos(a), 1e-15);
    ASSERT_EQ(geoPathEval(p.get(), 4, 1 - t, GEO_EVAL_POINT, v), GEO_OK);
    EXPECT_POINT(v, 3 + std::cos(GEO_HALF_PI - a), 2 + std::sin(GEO_HALF_PI - a), 1e-15);
    const struct {
        int32_t pos;
        double t;
        int mode;
    } bad[] = {{0, 1.001, 0}, {0, -0.001, 0}, {-1, 0.5, 0}, {9, 0.5, 0}, {8, 0.0, 0}, {2, 0.5, 0}, {0, 0.5, 3}};
    for (const auto& b : bad)
        EXPECT_EQ(geoPathEval(p.get(), b.pos, b.t, b.mode, v), GEO_BAD_ARG) << b.pos << " " << b.t;
    EXPECT_EQ(geoPathEval(nullptr, 0, 0.5, 0, v), GEO_BAD_ARG);
}

// A zero-length line between two lines: its tangent comes from the segment
// after it (t < 0.5) or before it (t >= 0.5); an open path has nothing past
// its ends, a closed one wraps round.
TEST_F(PathOps, ZeroTangentsAreLookedForAlongThePath)
{
    PathPtr open = PathMaker().start(0, 0).line(1, 0).line(1, 0).line(1, 1).build();
    GeoVector v;
    // The middle line runs from (1, 0) to (1, 0). At t = 0.2 the next line's direction (0, 1) is
    // taken, at 0.7 the previous line's (1, 0).
    ASSERT_EQ(geoPathEval(open.get(), 1, 0.2, GEO_EVAL_TANGENT, v), GEO_OK);
    EXPECT_POINT(v, 0.0, 1.0, 1e-15);
    ASSERT_EQ(geoPathEval(open.get(), 1, 0.7, GEO_EVAL_TANGENT, v), GEO_OK);
    EXPECT_POINT(v, 1.0, 0.0, 1e-15);
    PathPtr tail = PathMaker().start(0, 0).line(1, 0).line(1, 0).build();
    // The zero-length line is the last one here, so looking ahead finds nothing. The result is
    // then set to zero as well as reported, and does not keep the values of the call before.
    EXPECT_EQ(geoPathEval(tail.get(), 1, 0.2, GEO_EVAL_TANGENT, v), GEO_DEGENERATE);
    EXPECT_POINT(v, 0.0, 0.0, 0.0);
    PathPtr closed = PathMaker().start(0, 0).line(1, 0).line(0, 1).line(0, 0).line(0, 0).build();
    // The zero-length line closes the triangle. Looking ahead from it goes past the path's end to
    // the first side, whose direction is (1, 0).
    ASSERT_EQ(geoPathEval(closed.get(), 3, 0.2, GEO_EVAL_TANGENT, v), GEO_OK);
    EXPECT_POINT(v, 1.0, 0.0, 1e-15);
    PathPtr allZero = PathMaker().start(0, 0).line(0, 0).line(0, 0).build();
    // The search has to end even when no segment has a direction.
    EXPECT_EQ(geoPathEval(allZero.get(), 0, 0.2, GEO_EVAL_TANGENT, v), GEO_DEGENERATE);
}

TEST_F(PathOps, TangentsAtMeetingPoints)
{
    PathPtr poly = PathMaker().start(0, 0).line(1, 0).line(1, 1).build();
    GeoVector v;
    // One joint, two answers: arriving gives the direction of the segment that ends there, leaving
    // that of the segment that starts there, even though the place names the second segment in
    // both calls.
    ASSERT_EQ(geoPathTangent(poly.get(), 1, 0.0, P(1, 0), GEO_ARRIVING, v), GEO_OK);
    EXPECT_POINT(v, 1.0, 0.0, 1e-15);
    ASSERT_EQ(geoPathTangent(poly.get(), 1, 0.0, P(1, 0), GEO_LEAVING, v), GEO_OK);
    EXPECT_POINT(v, 0.0, 1.0, 1e-15);
    // Not at the joint: the segment's own tangent.
    ASSERT_EQ(geoPathTangent(poly.get(), 1, 0.00005, P(1, 0.5), GEO_ARRIVING, v), GEO_OK);
    EXPECT_POINT(v, 0.0, 1.0, 1e-15);
    // At the start of an open path there is nothing before.
    ASSERT_EQ(geoPathTangent(poly.get(), 0, 0.0, P(0, 0), GEO_ARRIVING, v), GEO_OK);
    EXPECT_POINT(v, 1.0, 0.0, 1e-15);

    PathPtr sq = square(0, 0, 2, 2);
    // (0, 0) is both the end of the left side and the start of the bottom side. Leaving it wraps
    // forward to the bottom side, direction (1, 0); arriving at it wraps back to the left side,
    // direction (0, -1).
    ASSERT_EQ(geoPathTangent(sq.get(), 3, 1.0, P(0, 0), GEO_LEAVING, v), GEO_OK);
    EXPECT_POINT(v, 1.0, 0.0, 1e-15);
    ASSERT_EQ(geoPathTangent(sq.get(), 0, 0.0, P(0, 0), GEO_ARRIVING, v), GEO_OK);
    EXPECT_POINT(v, 0.0, -1.0, 1e-15);
    ASSERT_EQ(geoPathTangent(sq.get(), 3, 1.0, P(0, 0), GEO_ARRIVING, v), GEO_OK);
    EXPECT_POINT(v, 0.0, -1.0, 1e-15);
    // Separated form: the next segment's own start is the joint.
    PathPtr sep = PathMaker().start(0, 0).line(1, 0).line(1, 1).build(true);
    ASSERT_EQ(geoPathTangent(sep.get(), 0, 1.0, P(1, 0), GEO_LEAVING, v), GEO_OK);
    EXPECT_POINT(v, 0.0, 1.0, 1e-15);
    ASSERT_EQ(geoPathTangent(sep.get(), 2, 0.0, P(1, 0), GEO_ARRIVING, v), GEO_OK);
    EXPECT_POINT(v, 1.0, 0.0, 1e-15);
    // A default-made path has no segments to take a direction from and is refused.
    GeoPath empty;
    EXPECT_EQ(geoPathTangent(&empty, 0, 0.0, P(0, 0), GEO_ARRIVING, v), GEO_BAD_ARG);
}

TEST_F(PathOps, OpenOrClosed)
{
    EXPECT_EQ(geoPathIsOpen(square(0, 0, 1, 1).get()), 0);
    // The limit is 1e-5 between first and last point and is itself outside: a gap of 9e-6 is
    // closed, one of 1e-5 open. A null path counts as open.
    EXPECT_EQ(geoPathIsOpen(PathMaker().start(0, 0).line(1, 0).line(0, 0.000009).build().get()), 0);
    EXPECT_EQ(geoPathIsOpen(PathMaker().start(0, 0).line(1, 0).line(0, 0.00001).build().get()), 1);
    EXPECT_EQ(geoPathIsOpen(nullptr), 1);
}

// ---------------------------------------------------------------------------
// Splitting segments

TEST_F(PathOps, SplittingAnArc)
{
    // The five points of an arc: start, middle, centre, angles, end. Here it is the quarter circle
    // from (1, 0) to (0, 1), with a start angle of 0 and a sweep of pi/2.
    const GeoPathPoint quarter[5] = {P(1, 0), P(std::sqrt(0.5), std::sqrt(0.5)), P(0, 0), GeoPathPoint{GEO_HALF_PI, 0},
                                     P(0, 1)};
    GeoPathPoint a[5], b[5];
    ASSERT_EQ(geoSplitArcAt(quarter, 0.5, nullptr, GEO_WANT_BOTH, a, b), GEO_OK);
    EXPECT_POINT(a[0], 1, 0, 0);
    // Each half needs a middle point and angles of its own. Cut at 0.5, the first runs from 0 to
    // 45 degrees with its middle at 22.5, the second from 45 to 90 with its middle at 67.5.
    EXPECT_POINT(a[1], std::cos(GEO_PI / 8), std::sin(GEO_PI / 8), 1e-15);
    EXPECT_DOUBLE_EQ(a[3].x, 0.0);
    EXPECT_DOUBLE_EQ(a[3].y, GEO_PI / 4);
    EXPECT_POINT(a[4], std::sqrt(0.5), std::sqrt(0.5), 1e-15);
    EXPECT_POINT(b[0], std::sqrt(0.5), std::sqrt(0.5), 1e-15);
    EXPECT_POINT(b[1], std::cos(3 * GEO_PI / 8), std::sin(3 * GEO_PI / 8), 1e-15);
    EXPECT_DOUBLE_EQ(b[3].x, GEO_PI / 4);
    EXPECT_DOUBLE_EQ(b[3].y, GEO_PI / 4);
    EXPECT_POINT(b[4], 0, 1, 0);
    // A caller's cut point is used as it is, even slightly off the circle: the true point is about
    // (0.7071, 0.7071), but (0.7, 0.7) is stored. The half that is not asked for may be null.
    const GeoPathPoint cut = P(0.7, 0.7);
    ASSERT_EQ(geoSplitArcAt(quarter, 0.5, &cut, GEO_WANT_SECOND, nullptr, b), GEO_OK);
    EXPECT_POINT(b[0], 0.7, 0.7, 0);
    EXPECT_EQ(geoSplitArcAt(quarter, 1.5, nullptr, GEO_WANT_BOTH, a, b), GEO_BAD_ARG);
}

TEST_F(PathOps, SplittingOneSegment)
{
    PathPtr p = PathMaker().start(0, 0).curve(0, 2, 4, 2, 4, 0).build();
    GeoSegmentHalf h1, h2;
    // The curve's own point at 0.5. Halving the control lines gives (0, 1), (2, 2), (4, 1), then
    // (1, 1.5), (3, 1.5), and then (2, 1.5). The first half is made of the leading points, the
    // second of the trailing ones.
    const GeoPathPoint cut = P(2.0, 1.5);
    ASSERT_EQ(geoSplitSegmentAt(p->points, p->codes, 0.5, cut, GEO_WANT_BOTH, &h1, &h2), GEO_OK);
    ASSERT_EQ(h1.pointCount, 4);
    EXPECT_POINT(h1.points[1], 0, 1, 1e-15);
    EXPECT_POINT(h1.points[2], 1, 1.5, 1e-15);
    EXPECT_POINT(h1.points[3], 2, 1.5, 0);
    EXPECT_POINT(h2.points[0], 2, 1.5, 0);
    EXPECT_POINT(h2.points[1], 3, 1.5, 1e-15);
    // The second half gets a start code of its own, followed by two controls and an end, so it is
    // a complete segment in joint form.
    EXPECT_EQ(std::vector<int>(h2.codes, h2.codes + 4), (std::vector<int>{0, 3, 3, 2}));
    EXPECT_POINT(h1.boxMin, 0, 0, 1e-15);
    // The box is that of the half and not of the whole curve, which reaches x = 4.
    EXPECT_POINT(h1.boxMax, 2, 1.5, 1e-12);
    // The second code decides the kind of segment. 6 belongs to the inside of an arc and cannot
    // follow a start.
    const GeoCode bad[] = {0, 6};
    EXPECT_EQ(geoSplitSegmentAt(p->points, bad, 0.5, cut, GEO_WANT_BOTH, &h1, &h2), GEO_BAD_CODE);
}

// ---------------------------------------------------------------------------
// Stretches between places

TEST_F(PathOps, ExtractingAStretchThatWrapsOverTheEnd)
{
    PathPtr sq = square(0, 0, 2, 2);
    // From the middle of the top side to the middle of the bottom side. Going forward, this passes
    // the closing point (0, 0), so the piece is half the top, the whole left side and half the
    // bottom.
    const GeoPlace from{2, 0.5, P(1, 2)}, to{0, 0.5, P(1, 0)};
    GeoPath* piece = nullptr;
    ASSERT_EQ(geoExtractPiece(sq.get(), from, to, 0, &piece), GEO_OK);
    PathPtr owned(piece);
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(piece->segmentCount, 3);
    const std::vector<GeoPathPoint> pts = pointsOf(piece);
    const double expected[][2] = {{1, 2}, {0, 2}, {0, 0}, {1, 0}};
    ASSERT_EQ(pts.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_POINT(pts[i], expected[i][0], expected[i][1], 0);
    EXPECT_EQ(codesOf(piece), (std::vector<int>{0, 1, 1, 1}));
    EXPECT_POINT(piece->boxMin, 0, 0, 0);
    EXPECT_POINT(piece->boxMax, 1, 2, 0);
    GeoPath* none = nullptr;
    // The flag 1 forbids going over the path's end, so the same two places are refused and the
    // output stays null.
    EXPECT_EQ(geoExtractPiece(sq.get(), from, to, 1, &none), GEO_BAD_ARG);
    EXPECT_EQ(none, nullptr);
}

TEST_F(PathOps, ExtractingBetweenPlacesOfOnePoint)
{
    PathPtr sq = square(0, 0, 2, 2);
    struct Case {
        GeoPlace from, to;
        // A piece that is only a point still has 2 points and 1 segment of zero length. The order
        // of the two places matters at the closing point: from the end of side 3 to the start of
        // side 0 is a point, the other way round is the whole path.
        int32_t points;
        int32_t segments;
    } cases[] = {
        {{1, 1.0, P(2, 2)}, {2, 0.0, P(2, 2)}, 2, 1},      // end of one side, start of the next: a point
        {{3, 1.0, P(0, 0)}, {0, 0.0, P(0, 0)}, 2, 1},      // over the closing point: a point
        {{1, 0.3, P(2, 0.6)}, {1, 0.3, P(2, 0.6)}, 2, 1},  // one place twice: a point
        {{0, 0.0, P(0, 0)}, {3, 1.0, P(0, 0)}, 5, 4},      // the whole closed path
        {{0, 0.0, P(0, 0)}, {1, 1.0, P(2, 2)}, 3, 2},      // two whole sides
        {{0, 0.99995, P(2, 0)}, {2, 0.00005, P(2, 2)}, 2, 1}, // snapped to the joints: the second side
    };
    for (const Case& c : cases) {
        GeoPath* piece = nullptr;
        ASSERT_EQ(geoExtractPiece(sq.get(), c.from, c.to, 0, &piece), GEO_OK);
        PathPtr owned(piece);
        ASSERT_NE(piece, nullptr);
        EXPECT_EQ(piece->pointCount, c.points) << c.from.position << " " << c.from.t;
        EXPECT_EQ(piece->segmentCount, c.segments) << c.from.position << " " << c.from.t;
        // The ends are the points given in the places, bit for bit, and not points evaluated again
        // from t.
        EXPECT_POINT(piece->points[0], c.from.point.x, c.from.point.y, 0);
        EXPECT_POINT(piece->points[piece->pointCount - 1], c.to.point.x, c.to.point.y, 0);
    }
}

TEST_F(PathOps, ExtractingInsideOneSegment)
{
    // A line at position 0, a Bezier at 1 and an arc at 4, so the loop takes each kind once.
    PathPtr p = PathMaker().start(0, 0).line(4, 0).curve(5, 0, 6, 1, 6, 2).arc(5, 2, GEO_PI).build();
    for (int32_t pos : {0, 1, 4}) {
        const double t0 = 0.2, t1 = 0.7;
        const GeoPlace from{pos, t0, evalSegment(p.get(), pos, t0)}, to{pos, t1, evalSegment(p.get(), pos, t1)};
        GeoPath* piece = nullptr;
        ASSERT_EQ(geoExtractPiece(p.get(), from, to, 1, &piece), GEO_OK);
        PathPtr owned(piece);
        ASSERT_EQ(piece->segmentCount, 1);
        EXPECT_EQ(piece->codes[1], p->codes[pos + 1]);
        EXPECT_POINT(piece->points[0], from.point.x, from.point.y, 0);
        EXPECT_POINT(piece->points[piece->pointCount - 1], to.point.x, to.point.y, 0);
        // The piece at u is the source at t0 + u (t1 - t0).
        for (double u : {0.25, 0.5, 0.9}) {
            // A part of a segment must keep the speed along it and not just the shape. For u = 0.5
            // the source parameter is 0.2 + 0.5 * 0.5 = 0.45.
            const GeoPathPoint a = evalSegment(piece, 0, u), b = evalSegment(p.get(), pos, t0 + u * (t1 - t0));
            EXPECT_POINT(a, b.x, b.y, 1e-12);
        }
    }
}

TEST_F(PathOps, ExtractingKeepsTheSeparatedForm)
{
    PathPtr p = PathMaker().start(0, 0).line(2, 0).curve(3, 0, 4, 1, 4, 2).line(0, 2).build(true);
    const GeoPlace from{0, 0.5, P(1, 0)}, to{6, 0.5, P(2, 2)};
    GeoPath* piece = nullptr;
    ASSERT_EQ(geoExtractPiece(p.get(), from, to, 1, &piece), GEO_OK);
    PathPtr owned(piece);
    EXPECT_EQ(piece->segmentCount, 3);
    // 8 starts a line and 9 a Bezier in separated form, where joint form has a single 0 at the
    // front.
    EXPECT_EQ(codesOf(piece), (std::vector<int>{8, 1, 9, 3, 3, 2, 8, 1}));
    EXPECT_POINT(piece->points[7], 2, 2, 0);
    // From the very end of the first segment to the start of the second:
    // nothing but a point.
    const GeoPlace end0{0, 1.0, P(2, 0)}, start1{2, 0.0, P(2, 0)};
    // piece can be overwritten here, since owned already holds the first piece.
    ASSERT_EQ(geoExtractPiece(p.get(), end0, start1, 1, &piece), GEO_OK);
    PathPtr point(piece);
    EXPECT_EQ(codesOf(piece), (std::vector<int>{8, 1}));
}

TEST_F(PathOps, ExtractingRefusesBadPlaces)
{
    PathPtr sq = square(0, 0, 2, 2);
    GeoPath* piece = nullptr;
    EXPECT_EQ(geoExtractPiece(sq.get(), {0, 1.1, P(0, 0)}, {1, 0.5, P(2, 1)}, 0, &piece), GEO_BAD_ARG);
    // Position 4 is the square's closing point. It starts no segment, so it is not a valid place
    // for extracting, even with t = 0.
    EXPECT_EQ(geoExtractPiece(sq.get(), {4, 0.0, P(0, 0)}, {1, 0.5, P(2, 1)}, 0, &piece), GEO_BAD_ARG);
    EXPECT_EQ(geoExtractPiece(nullptr, {0, 0.0, P(0, 0)}, {1, 0.5, P(2, 1)}, 0, &piece), GEO_BAD_ARG);
    EXPECT_EQ(piece, nullptr);
}

// A buffer filled piece by piece holds exactly the pieces' own points, codes
// and segment boxes one after another (a point piece as it is), and the
// path made from it has their box.
TEST_F(PathOps, AppendedPiecesAreThePiecesOneAfterAnother)
{
    PathPtr p = PathMaker()
                    .start(0, 0)
                    .line(4, 0)
                    .arc(4, 2, GEO_PI)
                    .curve(3, 4, 1, 4, 0, 4)
                    .line(0, 0)
                    .build(true);
    std::vector<int32_t> starts;
    // The table gives the number of points of a segment with its own start: 2 for a line, 4 for a
    // Bezier, 5 for an arc. It works as a step because the path is separated; the starts here are
    // 0, 2, 7 and 11.
    for (int32_t pos = 0; pos < p->pointCount; pos += geoSegmentPointsTable[p->codes[pos + 1]])
        starts.push_back(pos);
    ASSERT_EQ(starts.size(), 4u);
    // Names a place by segment number and t and computes its point, so position, parameter and
    // point agree.
    auto at = [&](int seg, double t) { return GeoPlace{starts[seg], t, evalSegment(p.get(), starts[seg], t)}; };
    const struct {
        GeoPlace from, to;
    } pieces[] = {
        {at(0, 0.25), at(0, 0.75)}, // within one segment
        {at(0, 0.75), at(2, 0.5)},  // a partial start, a whole arc, a partial curve
        {at(2, 0.5), at(3, 1.0)},   // up to the very end
        {at(1, 0.5), at(1, 0.5)},   // one place: a point piece
        {at(3, 0.5), at(0, 0.5)},   // over the end of the closed path
        {at(1, 0.0), at(3, 0.0)},   // whole segments only
        {at(0, 1.0), at(1, 0.0)},   // a segment's end to the next start: a point
    };
    struct BufferGuard {
        GeoPathBuffer b;
        ~BufferGuard() { geoFreePathBuffer(b); }
    } guard;
    GeoPathBuffer& buffer = guard.b;
    std::vector<GeoPathPoint> points, mins, maxes;
    std::vector<int> codes;
    // Starts as the empty box, which the first piece's box replaces; after the loop it covers the
    // pieces together.
    GeoPathPoint lo{GEO_BOX_EMPTY_MIN, GEO_BOX_EMPTY_MIN}, hi{GEO_BOX_EMPTY_MAX, GEO_BOX_EMPTY_MAX};
    for (const auto& c : pieces) {
        GeoPath* piece = nullptr;
        // The piece is made twice, once as a path and once into the buffer. The separate paths are
        // the reference the buffer must match.
        ASSERT_EQ(geoExtractPiece(p.get(), c.from, c.to, 0, &piece), GEO_OK);
        ASSERT_NE(piece, nullptr);
        PathPtr owned(piece);
        points.insert(points.end(), piece->points, piece->points + piece->pointCount);
        codes.insert(codes.end(), piece->codes, piece->codes + piece->pointCount);
        mins.insert(mins.end(), piece->segmentMins, piece->segmentMins + piece->segmentCount);
        maxes.insert(maxes.end(), piece->segmentMaxes, piece->segmentMaxes + piece->segmentCount);
        geoExtendBox(piece->boxMin, piece->boxMax, lo, hi);
        ASSERT_EQ(geoAppendPiece(p.get(), c.from, c.to, 0, buffer), GEO_OK);
    }
    // The counts checked next also show that a refused append leaves nothing behind in the buffer.
    EXPECT_EQ(geoAppendPiece(p.get(), at(2, 0.5), at(1, 0.5), 1, buffer), GEO_BAD_ARG); // wraps, refused
    ASSERT_EQ(buffer.pointCount, static_cast<int32_t>(points.size()));
    ASSERT_EQ(buffer.segmentCount, static_cast<int32_t>(mins.size()));
    // Exact equality: appending has to do the same arithmetic as extracting, not merely come
    // close.
    auto same = [](const GeoPathPoint& a, const GeoPathPoint& b) { return a.x == b.x && a.y == b.y; };
    for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_TRUE(same(buffer.points[i], points[i])) << i;
        EXPECT_EQ(buffer.codes[i], codes[i]) << i;
    }
    for (size_t i = 0; i < mins.size(); ++i) {
        EXPECT_TRUE(same(buffer.segmentMins[i], mins[i])) << i;
        EXPECT_TRUE(same(buffer.segmentMaxes[i], maxes[i])) << i;
    }
    GeoPath* whole = nullptr;
    ASSERT_EQ(geoPathFromBuffer(buffer, &whole), GEO_OK);
    PathPtr w(whole);
    EXPECT_EQ(whole->pointCount, buffer.pointCount);
    EXPECT_EQ(whole->segmentCount, buffer.segmentCount);
    EXPECT_TRUE(same(whole->boxMin, lo) && same(whole->boxMax, hi));
    geoFreePathBuffer(buffer);
    EXPECT_EQ(buffer.points, nullptr);
    GeoPath* none = nullptr;
    // An emptied buffer gives GEO_OK and no path, so callers must check the pointer as well as the
    // status.
    ASSERT_EQ(geoPathFromBuffer(buffer, &none), GEO_OK);
    EXPECT_EQ(none, nullptr);
}

// ---------------------------------------------------------------------------
// Splitting, re-starting and joining paths

TEST_F(PathOps, SplittingAPath)
{
    // Positions 0 and 1 are lines and 2 is the Bezier, whose end is point 5, the last one.
    PathPtr p = PathMaker().start(0, 0).line(2, 0).line(2, 2).curve(1, 3, 0, 3, 0, 2).build();
    struct Case {
        GeoPlace place;
        std::vector<int> beforeCodes, afterCodes;
        GeoPathPoint cut;
    } cases[] = {
        {{0, 0.5, P(1, 0)}, {0, 1}, {0, 1, 1, 3, 3, 2}, P(1, 0)},
        {{1, 0.00005, P(2, 0)}, {0, 1}, {0, 1, 3, 3, 2}, P(2, 0)}, // at the joint: no zero-length piece
        {{0, 0.99995, P(2, 0)}, {0, 1}, {0, 1, 3, 3, 2}, P(2, 0)},
        {{2, 0.5, evalSegment(p.get(), 2, 0.5)}, {0, 1, 1, 3, 3, 2}, {0, 3, 3, 2}, evalSegment(p.get(), 2, 0.5)},
        {{0, 0.0, P(0, 0)}, {0, 1}, {0, 1, 1, 3, 3, 2}, P(0, 0)},   // the very start: a point before
        {{2, 1.0, P(0, 2)}, {0, 1, 1, 3, 3, 2}, {0, 3, 3, 2}, P(0, 2)}, // the very end: a point after
        {{5, 0.0, P(0, 2)}, {0, 1, 1, 3, 3, 2}, {0, 3, 3, 2}, P(0, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.place.position);
        GeoPath* before = nullptr;
        GeoPath* after = nullptr;
        ASSERT_EQ(geoSplitPathAt(p.get(), c.place, &before, &after), GEO_OK);
        PathPtr b(before), a(after);
        EXPECT_EQ(codesOf(before), c.beforeCodes);
        EXPECT_EQ(codesOf(after), c.afterCodes);
        EXPECT_POINT(before->points[before->pointCount - 1], c.cut.x, c.cut.y, 0);
        EXPECT_POINT(after->points[0], c.cut.x, c.cut.y, 0);
        // A cut inside a segment makes one segment more: 1 + 3 for the first case, against 3 in
        // the path. A cut at an end also gives one more, as the point piece counts as a segment.
        EXPECT_EQ(before->segmentCount + after->segmentCount >= p->segmentCount, true);
        // Joined again, the halves give the path back (a point path joins as nothing).
        GeoPath* joined = nullptr;
        ASSERT_EQ(geoJoinPaths(before, after, &joined), GEO_OK);
        PathPtr j(joined);
        // The joined path has the source's segment count when the cut fell on a joint or an end. A
        // cut inside a segment leaves two parts there, so then just the boxes are compared.
        if (joined->segmentCount == p->segmentCount) {
            EXPECT_EQ(codesOf(joined), codesOf(p.get()));
            for (int32_t i = 0; i < p->pointCount; ++i)
                EXPECT_POINT(joined->points[i], p->points[i].x, p->points[i].y, 1e-12);
        }
        EXPECT_POINT(joined->boxMin, p->boxMin.x, p->boxMin.y, 1e-12);
        EXPECT_POINT(joined->boxMax, p->boxMax.x, p->boxMax.y, 1e-12);
    }
}

TEST_F(PathOps, SplittingSeparatedAndDegeneratePaths)
{
    PathPtr sep = PathMaker().start(0, 0).line(2, 0).arc(2, 1, GEO_PI).line(0, 2).build(true);
    GeoPath* before = nullptr;
    GeoPath* after = nullptr;
    // The arc is at position 2 and takes 5 points. Each half becomes a complete arc with its own
    // start code 10, and the lines on either side stay as they were.
    ASSERT_EQ(geoSplitPathAt(sep.get(), {2, 0.5, evalSegment(sep.get(), 2, 0.5)}, &before, &after), GEO_OK);
    {
        PathPtr b(before), a(after);
        EXPECT_EQ(codesOf(before), (std::vector<int>{8, 1, 10, 4, 5, 6, 7}));
        EXPECT_EQ(codesOf(after), (std::vector<int>{10, 4, 5, 6, 7, 8, 1}));
        // Index 5 is the angles slot of the half arc: 2 points of the line, then start, middle and
        // centre. The source's sweep is pi, so half of it is pi/2.
        EXPECT_NEAR(before->points[5].y, GEO_PI / 2, 1e-15); // the sweep of the first half
    }
    // A cut at the start of the arc falls between two segments: the line goes before, the whole
    // arc after, and no piece of zero length appears.
    ASSERT_EQ(geoSplitPathAt(sep.get(), {2, 0.0, P(2, 0)}, &before, &after), GEO_OK);
    {
        PathPtr b(before), a(after);
        EXPECT_EQ(codesOf(before), (std::vector<int>{8, 1}));
        EXPECT_EQ(codesOf(after), (std::vector<int>{10, 4, 5, 6, 7, 8, 1}));
    }
    // The whole path is only 1e-7 long. Its second half ends exactly at the cut (1, 1) and not at
    // the path's own end, so it has become a point.
    PathPtr tiny = PathMaker().start(1, 1).line(1, 1.0000001).build();
    ASSERT_EQ(geoSplitPathAt(tiny.get(), {0, 0.5, P(1, 1)}, &before, &after), GEO_OK);
    {
        PathPtr b(before), a(after);
        EXPECT_EQ(before->pointCount, 2);
        EXPECT_POINT(after->points[1], 1, 1, 0);
    }
    EXPECT_EQ(geoSplitPathAt(sep.get(), {3, 0.5, P(0, 0)}, &before, &after), GEO_BAD_ARG);
    EXPECT_EQ(geoSplitPathAt(sep.get(), {0, 1.01, P(0, 0)}, &before, &after), GEO_BAD_ARG);
    // before still held the address of a half that has been freed, so the null shows that a
    // refused call clears its output.
    EXPECT_EQ(before, nullptr);
}

TEST_F(PathOps, RestartingAClosedPath)
{
    PathPtr sq = square(0, 0, 2, 2);
    GeoPath* r = nullptr;
    ASSERT_EQ(geoOpenClosedPathAt(sq.get(), {1, 0.5, P(2, 1)}, &r), GEO_OK);
    PathPtr owned(r);
    // The cut side appears twice, as the first and the last half, which makes 5 segments from 4.
    // Start and end are the same given point, so the new path is closed as well.
    const double expected[][2] = {{2, 1}, {2, 2}, {0, 2}, {0, 0}, {2, 0}, {2, 1}};
    ASSERT_EQ(r->pointCount, 6);
    EXPECT_EQ(r->segmentCount, 5);
    for (int i = 0; i < 6; ++i)
        EXPECT_POINT(r->points[i], expected[i][0], expected[i][1], 0);
    // At a corner the path starts there without a zero-length piece.
    ASSERT_EQ(geoOpenClosedPathAt(sq.get(), {2, 0.0, P(2, 2)}, &r), GEO_OK);
    PathPtr corner(r);
    EXPECT_EQ(r->segmentCount, 4);
    EXPECT_POINT(r->points[0], 2, 2, 0);
    // A closing gap of 1e-6 (inside the closedness tolerance) is closed.
    PathPtr gap = PathMaker().start(0, 0).line(2, 0).line(2, 2).line(0, 2).line(0, 0.000001).build();
    ASSERT_EQ(geoOpenClosedPathAt(gap.get(), {1, 0.5, P(2, 1)}, &r), GEO_OK);
    PathPtr closedGap(r);
    // The same count as for the exact square: 4 sides and one more for the cut. The gap does not
    // add a segment of its own.
    EXPECT_EQ(r->segmentCount, 5);
    PathPtr open = PathMaker().start(0, 0).line(2, 0).line(2, 2).build();
    EXPECT_EQ(geoOpenClosedPathAt(open.get(), {0, 0.5, P(1, 0)}, &r), GEO_BAD_ARG);
    EXPECT_EQ(r, nullptr);
}

TEST_F(PathOps, JoiningPaths)
{
    PathPtr a = PathMaker().start(0, 0).line(1, 0).build();
    PathPtr b = PathMaker().start(1, 0).arc(1, 1, GEO_PI / 2).build();
    // Starts 1e-6 from a's end. Joining refuses this, although a gap of that size still counts as
    // closed when a path is tested or restarted; the ends must fit more tightly here.
    PathPtr far = PathMaker().start(1, 0.000001).line(2, 0).build();
    PathPtr dot = PathMaker().start(1, 0).line(1, 0).build();
    GeoPath* r = nullptr;
    EXPECT_EQ(geoJoinPaths(a.get(), far.get(), &r), GEO_BAD_ARG);
    EXPECT_EQ(geoJoinPaths(nullptr, nullptr, &r), GEO_BAD_ARG);
    ASSERT_EQ(geoJoinPaths(a.get(), b.get(), &r), GEO_OK);
    {
        PathPtr j(r);
        // In joint form b's start point is dropped, because a's end takes its place. That leaves
        // one start code 0 for the whole path.
        EXPECT_EQ(codesOf(r), (std::vector<int>{0, 1, 4, 5, 6, 7}));
        EXPECT_EQ(r->segmentCount, 2);
        EXPECT_POINT(r->boxMax, 2, 1, 1e-12);
        // b's segment boxes are carried over unchanged, one place further on because of a's
        // segment.
        EXPECT_POINT(r->segmentMaxes[1], b->segmentMaxes[0].x, b->segmentMaxes[0].y, 0);
    }
    ASSERT_EQ(geoJoinPaths(nullptr, b.get(), &r), GEO_OK); // a copy of b
    PathPtr copy(r);
    EXPECT_EQ(codesOf(r), codesOf(b.get()));
    ASSERT_EQ(geoJoinPaths(a.get(), dot.get(), &r), GEO_OK); // a degenerate b adds nothing
    PathPtr noDot(r);
    EXPECT_EQ(r->pointCount, 2);
    ASSERT_EQ(geoJoinPaths(dot.get(), b.get(), &r), GEO_OK);
    PathPtr noDot2(r);
    EXPECT_EQ(codesOf(r), codesOf(b.get()));

    // Separated with separated keeps every own start; a path of the other
    // form is brought into the first path's form.
    PathPtr sa = PathMaker().start(0, 0).line(1, 0).build(true);
    PathPtr sb = PathMaker().start(1, 0).line(1, 1).line(0, 1).build(true);
    ASSERT_EQ(geoJoinPaths(sa.get(), sb.get(), &r), GEO_OK);
    PathPtr ss(r);
    EXPECT_EQ(codesOf(r), (std::vector<int>{8, 1, 8, 1, 8, 1}));
    PathPtr jb = PathMaker().start(1, 0).line(1, 1).line(0, 1).build();
    ASSERT_EQ(geoJoinPaths(sa.get(), jb.get(), &r), GEO_OK);
    PathPtr sj(r);
    EXPECT_EQ(codesOf(r), (std::vector<int>{8, 1, 8, 1, 8, 1}));
    ASSERT_EQ(geoJoinPaths(a.get(), sb.get(), &r), GEO_OK);
    PathPtr js(r);
    EXPECT_EQ(codesOf(r), (std::vector<int>{0, 1, 1, 1}));
}

// ---------------------------------------------------------------------------
// Random closed paths against dense flattening

struct FlatHit {
    // Where two flattened pieces cross.
    GeoPathPoint point;
    double sine; // |sin| of the angle between the two flattened pieces
};

// The flattened segment at pos: a polyline through its points.
std::vector<GeoPathPoint> flatten(const GeoPath* p, int32_t pos, int n)
{
    std::vector<GeoPathPoint> out;
    // A line is exact with a single piece. Other kinds get n pieces evenly spaced in t, which
    // makes n + 1 points.
    const int steps = p->codes[pos + 1] == GEO_CODE_LINE_END ? 1 : n;
    for (int i = 0; i <= steps; ++i)
        out.push_back(evalSegment(p, pos, static_cast<double>(i) / steps));
    return out;
}

// Proper crossings of two polylines, each sub-segment taken half-open.
void crossPolylines(const std::vector<GeoPathPoint>& a, const std::vector<GeoPathPoint>& b, std::vector<FlatHit>& out)
{
    // Pieces are grouped in blocks of 16, and blocks with separate boxes are skipped, which saves
    // most of the work of comparing 160 by 160 pieces for a pair of curves.
    constexpr size_t kBlock = 16;
    auto blockBox = [](const std::vector<GeoPathPoint>& v, size_t i0, size_t i1, double box[4]) {
        box[0] = box[2] = 1e300;
        box[1] = box[3] = -1e300;
        // i1 is included: the last piece of a block ends at the first point of the next block, and
        // the box has to cover it. The order is lowest x, highest x, lowest y, highest y.
        for (size_t i = i0; i <= i1; ++i) {
            box[0] = std::min(box[0], v[i].x);
            box[1] = std::max(box[1], v[i].x);
            box[2] = std::min(box[2], v[i].y);
            box[3] = std::max(box[3], v[i].y);
        }
    };
    for (size_t ia = 0; ia + 1 < a.size(); ia += kBlock) {
        const size_t ea = std::min(ia + kBlock, a.size() - 1);
        double ba[4];
        blockBox(a, ia, ea, ba);
        for (size_t ib = 0; ib + 1 < b.size(); ib += kBlock) {
            const size_t eb = std::min(ib + kBlock, b.size() - 1);
            double bb[4];
            blockBox(b, ib, eb, bb);
            if (ba[0] > bb[1] || bb[0] > ba[1] || ba[2] > bb[3] || bb[2] > ba[3])
                continue;
            for (size_t i = ia; i < ea; ++i) {
                for (size_t j = ib; j < eb; ++j) {
                    const double rx = a[i + 1].x - a[i].x, ry = a[i + 1].y - a[i].y;
                    const double sx = b[j + 1].x - b[j].x, sy = b[j + 1].y - b[j].y;
                    // The cross product of the two directions. It is 0 for parallel pieces and for
                    // pieces without length, which have no single crossing and could not be
                    // divided by.
                    const double den = rx * sy - ry * sx;
                    if (den == 0)
                        continue;
                    const double qx = b[j].x - a[i].x, qy = b[j].y - a[i].y;
                    // Solves a + t r = b + u s. For (0, 0)-(2, 0) and (1, -1)-(1, 1), den is 4 and
                    // t and u are both 0.5, which gives the crossing (1, 0) with a sine of 1.
                    const double t = (qx * sy - qy * sx) / den, u = (qx * ry - qy * rx) / den;
                    // The end of a piece is left out, so a crossing exactly at a shared corner is
                    // counted for the piece that starts there and not twice.
                    if (t < 0 || t >= 1 || u < 0 || u >= 1)
                        continue;
                    const double sine = std::fabs(den) / (std::hypot(rx, ry) * std::hypot(sx, sy));
                    out.push_back(FlatHit{P(a[i].x + t * rx, a[i].y + t * ry), sine});
                }
            }
        }
    }
}

std::vector<int32_t> segmentStarts(const GeoPath* p)
{
    std::vector<int32_t> starts;
    // Stops before the last point, as the step needs the code after pos. In joint form the steps
    // are 1, 3 and 4 for a line, a Bezier and an arc; in separated form they are one more.
    for (int32_t pos = 0; pos < p->pointCount - 1;) {
        starts.push_back(pos);
        const int16_t step = geoStep(p->codes[pos], p->codes[pos + 1]); // joint or separated form
        // A pair of codes that gives no step ends the walk; adding 0 would loop for ever.
        if (step <= 0)
            break;
        pos += step;
    }
    return starts;
}

// A closed, roughly star-shaped path about (cx, cy) whose sides are lines,
// arcs and Beziers as allowed.
PathPtr randomClosedPath(std::mt19937& rng, double cx, double cy, double size, bool arcs, bool curves)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // unit stays below 1, so n is between 3 and 10 corners.
    const int n = 3 + static_cast<int>(unit(rng) * 8);
    std::vector<double> angles;
    for (int i = 0; i < n; ++i)
        angles.push_back(unit(rng) * GEO_2PI);
    // Sorted angles make the corners go round the centre once, at distances between 0.5 and 1.5
    // times size. Bulging sides may still cross one another.
    std::sort(angles.begin(), angles.end());
    std::vector<GeoPathPoint> v;
    for (double a : angles) {
        const double r = size * (0.5 + unit(rng));
        v.push_back(P(cx + r * std::cos(a), cy + r * std::sin(a)));
    }
    PathMaker m;
    m.start(v[0].x, v[0].y);
    for (int i = 0; i < n; ++i) {
        // The modulo makes the last side end at v[0], the very values the path started with, so
        // the path is closed exactly.
        const GeoPathPoint s = v[i], e = v[(i + 1) % n];
        const double kind = unit(rng);
        const double dx = e.x - s.x, dy = e.y - s.y;
        // With both kinds allowed, about 35 percent of the sides are arcs, 40 percent Beziers and
        // the rest lines. A kind that is not allowed becomes a line.
        if (arcs && kind < 0.35) {
            // Between 0.2 and 1.8 radians either way, which keeps clear of the sweep of 0 that
            // arcTo cannot take.
            const double sweep = (0.2 + 1.6 * unit(rng)) * (unit(rng) < 0.5 ? -1 : 1);
            m.arcTo(e.x, e.y, sweep);
        } else if (curves && kind > 0.6) {
            // The controls sit at the thirds of the side, moved sideways by up to 0.6 of its
            // length, each independently, so S-shaped sides occur too.
            const double o1 = (unit(rng) - 0.5) * 1.2, o2 = (unit(rng) - 0.5) * 1.2;
            m.curve(s.x + dx / 3 - dy * o1, s.y + dy / 3 + dx * o1, s.x + 2 * dx / 3 - dy * o2,
                    s.y + 2 * dy / 3 + dx * o2, e.x, e.y);
        } else {
            m.line(e.x, e.y);
        }
    }
    return m.build();
}

TEST_F(PathOps, RandomClosedPathsAgreeWithDenseFlattening)
{
    std::mt19937 rng(20240917);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int transversal = 0, refused = 0, hitsChecked = 0, verdicts = 0;
    for (int pair = 0; pair < 2500; ++pair) {
        // Kinds: lines and arcs on both, lines and curves on both, or any mix.
        const int mode = pair % 3;
        const bool arcsA = mode != 1, curvesA = mode != 0;
        const bool arcsB = mode != 1, curvesB = mode != 0;
        PathPtr a = randomClosedPath(rng, 0, 0, 2.0, arcsA, curvesA);
        PathPtr b = randomClosedPath(rng, unit(rng) * 3 - 1.5, unit(rng) * 3 - 1.5, 0.5 + 2 * unit(rng), arcsB,
                                     curvesB);
        const std::vector<int32_t> sa = segmentStarts(a.get()), sb = segmentStarts(b.get());
        // A Bezier against an arc is refused exactly when their boxes meet.
        bool mixedPairMeets = false;
        for (size_t i = 0; i < sa.size(); ++i) {
            for (size_t j = 0; j < sb.size(); ++j) {
                const GeoCode ca = a->codes[sa[i] + 1], cb = b->codes[sb[j] + 1];
                const bool mixed = (ca == GEO_CODE_BEZIER_CONTROL && cb == GEO_CODE_ARC_MID) ||
                                   (ca == GEO_CODE_ARC_MID && cb == GEO_CODE_BEZIER_CONTROL);
                const GeoPathPoint &amin = a->segmentMins[i], &amax = a->segmentMaxes[i];
                const GeoPathPoint &bmin = b->segmentMins[j], &bmax = b->segmentMaxes[j];
                // The 1e-4 has to agree with the margin of the library's own box test: a refusal
                // is demanded when this says the boxes meet, and success when it says they do not.
                if (mixed && !(amin.x > bmax.x + 1e-4 || bmin.x > amax.x + 1e-4 || amin.y > bmax.y + 1e-4 ||
                               bmin.y > amax.y + 1e-4))
                    mixedPairMeets = true;
            }
        }
        HitListGuard h;
        const GeoStatus st = geoPathPathIntersect(a.get(), b.get(), h.list);
        if (mixedPairMeets) {
            EXPECT_EQ(st, GEO_BAD_CODE) << "pair " << pair;
            ++refused;
            continue;
        }
        ASSERT_EQ(st, GEO_OK) << "pair " << pair;
        // Every hit lies on both paths at the places it names.
        for (int32_t k = 0; k < h.list.count; ++k) {
            // Evaluated by the helper here and not by the library, so a wrong position or
            // parameter cannot be hidden by the same error in geoPathEval.
            const GeoPathPoint pa = evalSegment(a.get(), h.list.positionsA[k], h.list.paramsA[k]);
            const GeoPathPoint pb = evalSegment(b.get(), h.list.positionsB[k], h.list.paramsB[k]);
            const GeoPathPoint& x = h.list.points[k];
            EXPECT_LT(std::hypot(pa.x - x.x, pa.y - x.y), 1e-5) << "pair " << pair << " hit " << k;
            EXPECT_LT(std::hypot(pb.x - x.x, pb.y - x.y), 1e-5) << "pair " << pair << " hit " << k;
            ++hitsChecked;
        }
        // Every clear crossing of the flattened paths has a hit beside it.
        std::vector<std::vector<GeoPathPoint>> fa, fb;
        for (int32_t pos : sa)
            fa.push_back(flatten(a.get(), pos, 160));
        for (int32_t pos : sb)
            fb.push_back(flatten(b.get(), pos, 160));
        std::vector<FlatHit> flat;
        for (const auto& pa : fa)
            for (const auto& pb : fb)
                crossPolylines(pa, pb, flat);
        int clear = 0;
        for (const FlatHit& f : flat) {
            if (f.sine < 0.25)
                continue; // near a tangency the flattening may cross where the curves do not
            ++transversal;
            ++clear;
            // Checked in one direction only: a clear crossing needs a hit within 0.005, which
            // leaves room for the flattening error. A hit without a flattened crossing is allowed,
            // since curves may touch where the polylines miss; the check above has already placed
            // it on both paths.
            double best = 1e300;
            for (int32_t k = 0; k < h.list.count; ++k)
                best = std::min(best, std::hypot(h.list.points[k].x - f.point.x, h.list.points[k].y - f.point.y));
            EXPECT_LT(best, 0.005) << "pair " << pair << " missed a crossing at " << f.point.x << ", " << f.point.y;
        }
        int meet = 0;
        ASSERT_EQ(geoPathsMeet(a.get(), b.get(), meet), GEO_OK);
        // The quick test and the full list must agree. Coinciding arcs or Beziers, where they
        // differ, are not to be expected among random paths.
        EXPECT_EQ(meet, h.list.count > 0 ? 1 : 0) << "pair " << pair;
        // Contours that pass through each other are found to cross; contours
        // that do not meet, not to.
        if (clear >= 2 || meet == 0) {
            GeoEdge ea, eb;
            ea.path = a.get();
            eb.path = b.get();
            // A ring of a single edge is its own neighbour on both sides.
            ea.next = ea.prev = &ea;
            eb.next = eb.prev = &eb;
            int16_t code = 0;
            ASSERT_EQ(geoEdgeRingsCross(&ea, &eb, code), GEO_OK) << "pair " << pair;
            // Contours that do not meet include one lying inside the other, and they get the same
            // code as contours lying side by side.
            EXPECT_EQ(code, meet == 0 ? GEO_RINGS_APART_OR_TOUCHING : GEO_RINGS_CROSS) << "pair " << pair;
            ++verdicts;
        }
    }
    // Guards against a test that passes because it checked next to nothing, for example if almost
    // all pairs were refused or lay apart.
    EXPECT_GT(transversal, 3000);
    EXPECT_GT(refused, 50);
    EXPECT_GT(hitsChecked, 3000);
    EXPECT_GT(verdicts, 1000);
}

// A long path (second argument) goes through a box index; cut into parts of
// at most 10 segments it goes through the plain scan. Both give the same hits,
// pair for pair: for a wave of lines and curves, for a star of long spikes
// (its index groups runs of its segments, whose boxes overlap a lot), and
// for the wave in separated form (split at medians).
TEST_F(PathOps, IndexedScanGivesThePlainScansHits)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    PathMaker wave, ring, star;
    wave.start(0, 0);
    for (int i = 1; i <= 400; ++i) {
        if (i % 4 == 0)
            wave.curve(i * 0.05 - 0.04, 1.5 * unit(rng) - 0.75, i * 0.05 - 0.02, 1.5 * unit(rng) - 0.75, i * 0.05,
                       std::sin(i * 0.3));
        else
            wave.line(i * 0.05, std::sin(i * 0.3) + 0.1 * unit(rng));
    }
    // Forty lines round a flat ellipse that sinks by 0.1 with each step, so the turn does not
    // close and passes over the long paths at varying heights.
    ring.start(10, -1.5);
    for (int i = 0; i < 40; ++i)
        ring.line(10 + 9 * std::sin(GEO_2PI * (i + 1) / 40), -1.5 + 1.4 * std::cos(GEO_2PI * (i + 1) / 40) - 0.1 * i);
    star.start(10 + 6, -1.5);
    for (int i = 1; i <= 300; ++i) {
        // The corners alternate between 6 to 10 and 0.5 to 1.5 from the centre, so almost all of
        // the 300 lines are long spikes through the middle.
        const double radius = i % 2 == 0 ? 6 + 4 * unit(rng) : 0.5 + unit(rng);
        star.line(10 + radius * std::cos(GEO_2PI * i / 300), -1.5 + radius * std::sin(GEO_2PI * i / 300));
    }
    PathPtr r = ring.build(), waved = wave.build(), starred = star.build();
    // Each part is cut from the joint path and brought into the long path's form.
    auto separatedCopy = [](const GeoPath* p) {
        GeoPath* copy = nullptr;
        EXPECT_EQ(geoCopyPath(p, &copy), GEO_OK);
        EXPECT_EQ(geoSeparateSegments(&copy), GEO_OK);
        return PathPtr(copy);
    };
    PathPtr separatedWave = separatedCopy(waved.get());
    struct LongPath {
        const GeoPath* whole;
        const GeoPath* joint;
        bool separated;
    };
    const LongPath longPaths[] = {{waved.get(), waved.get(), false},
                                  {starred.get(), starred.get(), false},
                                  {separatedWave.get(), waved.get(), true}};
    for (const LongPath& lp : longPaths) {
        const GeoPath* w = lp.whole;
        const GeoPath* j = lp.joint;
        SCOPED_TRACE(testing::Message() << "long path of " << w->segmentCount << " segments, first code "
                                        << int(w->codes[0]));
        HitListGuard whole;
        ASSERT_EQ(geoPathPathIntersect(r.get(), w, whole.list), GEO_OK);
        // Makes sure there is something to compare; two empty lists would agree as well.
        ASSERT_GT(whole.list.count, 10);
        struct Hit {
            int32_t pa, pb;
            double ta, tb, x, y;
            bool operator==(const Hit&) const = default;
        };
        std::vector<Hit> parts;
        // Both lists have one entry per segment, so the same number finds a segment in either form
        // although the positions differ.
        const std::vector<int32_t> starts = segmentStarts(w), jointStarts = segmentStarts(j);
        ASSERT_EQ(starts.size(), jointStarts.size());
        for (size_t first = 0; first < starts.size(); first += 10) {
            const size_t last = std::min(first + 10, starts.size());
            // In joint form a segment ends where the next one starts. The last segment has no
            // successor and ends at the path's last point.
            const int32_t endPos = last < jointStarts.size() ? jointStarts[last] : j->pointCount - 1;
            GeoPath* part = nullptr;
            // Cut from the start of one segment to the end of another, so no segment is divided
            // and parameters on the part mean the same as on the long path.
            ASSERT_EQ(geoExtractPiece(j, {jointStarts[first], 0.0, j->points[jointStarts[first]]},
                                      {jointStarts[last - 1], 1.0, j->points[endPos]}, 1, &part),
                      GEO_OK);
            PathPtr owned(part);
            if (lp.separated) {
                // The copy is finished before the assignment frees the old part, and part must
                // then be pointed at the new one.
                owned = separatedCopy(part);
                part = owned.get();
            }
            ASSERT_EQ(part->segmentCount, static_cast<int32_t>(last - first));
            // The part's positions, back to the long path's.
            const std::vector<int32_t> partStarts = segmentStarts(part);
            HitListGuard h;
            ASSERT_EQ(geoPathPathIntersect(r.get(), part, h.list), GEO_OK);
            for (int32_t i = 0; i < h.list.count; ++i) {
                // Positions on the part count from 0 again. The hit's place in partStarts gives
                // the segment's number within the part, and first added to it the number in the
                // long path.
                const auto k = std::find(partStarts.begin(), partStarts.end(), h.list.positionsB[i]) - partStarts.begin();
                parts.push_back(Hit{h.list.positionsA[i], starts[first + static_cast<size_t>(k)], h.list.paramsA[i],
                                    h.list.paramsB[i], h.list.points[i].x, h.list.points[i].y});
            }
        }
        // The parts were scanned one after another, so the hits of one ring segment are spread
        // over the list. Sorting by the two positions restores the scan order; it has to be
        // stable, because several hits of one pair must keep their order.
        std::stable_sort(parts.begin(), parts.end(),
                         [](const Hit& l, const Hit& r) { return l.pa != r.pa ? l.pa < r.pa : l.pb < r.pb; });
        std::vector<Hit> all;
        for (int32_t i = 0; i < whole.list.count; ++i)
            all.push_back(Hit{whole.list.positionsA[i], whole.list.positionsB[i], whole.list.paramsA[i],
                              whole.list.paramsB[i], whole.list.points[i].x, whole.list.points[i].y});
        // Equality covers positions, parameters and coordinates without a tolerance, so the index
        // may change which pairs are looked at but not a single computed value.
        EXPECT_TRUE(all == parts);
    }
}

// The hits of a and b as plain values, in the list's order.
struct PlainHit {
    // Positions on a and b, then the parameters and the point. The defaulted comparison is exact,
    // which suits lists that should come from the same arithmetic.
    int32_t pa, pb;
    double ta, tb, x, y;
    bool operator==(const PlainHit&) const = default;
};

// Copies the values, so they stay usable after the list has been freed.
std::vector<PlainHit> plainHits(const GeoHitList& list)
{
    std::vector<PlainHit> out;
    for (int32_t i = 0; i < list.count; ++i)
        out.push_back(PlainHit{list.positionsA[i], list.positionsB[i], list.paramsA[i], list.paramsB[i],
                               list.points[i].x, list.points[i].y});
    return out;
}

// A long path's kept index gives every path the hits a fresh scan gives, in
// the same order: small paths compared with the segments near their box (also
// with more of them near than that comparison takes), paths large enough to
// go through an index, and paths far away. The index is kept only inside a
// scope, only for paths long enough to be searched through one, and is the
// same index for the life of the outermost scope.
TEST_F(PathOps, KeptIndexGivesAFreshScansHits)
{
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    PathMaker wave;
    wave.start(0, 0);
    for (int i = 1; i <= 400; ++i) {
        if (i % 5 == 0)
            wave.curve(i * 0.05 - 0.04, 1.5 * unit(rng) - 0.75, i * 0.05 - 0.02, 1.5 * unit(rng) - 0.75, i * 0.05,
                       std::sin(i * 0.3));
        else
            wave.line(i * 0.05, std::sin(i * 0.3) + 0.1 * unit(rng));
    }
    PathPtr w = wave.build();
    // n lines evenly spaced from x0 to x1, alternating between y0 and y1; an even n ends at y0.
    auto zigzag = [](double x0, double x1, int n, double y0, double y1) {
        PathMaker m;
        m.start(x0, y0);
        for (int i = 1; i <= n; ++i)
            m.line(x0 + (x1 - x0) * i / n, i % 2 != 0 ? y1 : y0);
        return m.build();
    };
    struct Case {
        const char* what;
        PathPtr a;
        // Whether hits are expected, so that two empty lists cannot pass for agreement where the
        // paths are meant to cross.
        bool hits;
    } cases[] = {
        {"small square on the wave", square(4.9, -0.3, 5.3, 0.3), true},
        {"diagonal over the whole wave", PathMaker().start(-0.5, -1.2).line(20.5, 1.2).build(), true},
        {"short zigzag (few near segments)", zigzag(7, 9, 30, -1.2, 1.2), true},
        {"long zigzag (searched through the index)", zigzag(0, 20, 120, -1.2, 1.2), true},
        {"square beside the wave", square(25, 0, 26, 1), false},
    };
    // The reference results, taken before a scope exists and kept in the order of the cases, as
    // they are looked up by the same index later.
    std::vector<std::vector<PlainHit>> fresh;
    for (const Case& c : cases) {
        HitListGuard h;
        ASSERT_EQ(geoPathPathIntersect(c.a.get(), w.get(), h.list), GEO_OK) << c.what;
        fresh.push_back(plainHits(h.list));
        EXPECT_EQ(!fresh.back().empty(), c.hits) << c.what;
    }
    PathPtr small = zigzag(0, 1, 16, 0, 1);
    EXPECT_EQ(geoCachedSegmentIndex(w.get()), nullptr); // no scope
    {
        // From here until the scope ends, the index for w is built once and kept. The pointer in
        // kept must not be used after that.
        GeoSegmentIndexScope scope;
        const GeoSegmentIndex* kept = geoCachedSegmentIndex(w.get());
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(kept->segmentCount, 400);
        // 16 segments are too few to be worth an index, so null is returned even inside a scope.
        // Callers must be ready for null at any time.
        EXPECT_EQ(geoCachedSegmentIndex(small.get()), nullptr);
        EXPECT_EQ(geoCachedSegmentIndex(nullptr), nullptr);
        {
            GeoSegmentIndexScope inner;
            EXPECT_EQ(geoCachedSegmentIndex(w.get()), kept);
        }
        // The end of the inner scope must not drop the index, which belongs to the outermost one;
        // kept is still used below.
        EXPECT_EQ(geoCachedSegmentIndex(w.get()), kept);
        for (size_t i = 0; i < std::size(cases); ++i) {
            HitListGuard h;
            ASSERT_EQ(geoPathPathIntersectIndexed(cases[i].a.get(), w.get(), kept, h.list), GEO_OK);
            EXPECT_TRUE(plainHits(h.list) == fresh[i]) << cases[i].what;
        }
    }
    // The outermost scope has ended and no index is kept any more. The path itself is unchanged
    // and still owned by w.
    EXPECT_EQ(geoCachedSegmentIndex(w.get()), nullptr);
}

} // namespace
