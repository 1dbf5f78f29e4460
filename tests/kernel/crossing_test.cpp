#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "kernel/kernel_fixture.h"
#include "shapecore/kernel/crossing.h"
#include "shapecore/kernel/math.h"
#include "shapecore/kernel/path_ops.h"

namespace {

GeoPathPoint P(double x, double y) { return GeoPathPoint{y, x}; }
GeoVector V(double x, double y) { return GeoVector{x, y}; }
GeoVector unitAt(double angle) { return GeoVector{std::cos(angle), std::sin(angle)}; }

struct PathDeleter {
    void operator()(GeoPath* p) const { geoFreePath(&p); }
};
using PathPtr = std::unique_ptr<GeoPath, PathDeleter>;

// Builds kernel paths segment by segment (joint form, boxes computed).
class PathMaker {
public:
    PathMaker& start(double x, double y) { return add(P(x, y), GEO_CODE_START, false); }
    PathMaker& line(double x, double y) { return add(P(x, y), GEO_CODE_LINE_END, true); }
    PathMaker& curve(double x1, double y1, double x2, double y2, double x3, double y3)
    {
        add(P(x1, y1), GEO_CODE_BEZIER_CONTROL, false);
        add(P(x2, y2), GEO_CODE_BEZIER_CONTROL, false);
        return add(P(x3, y3), GEO_CODE_BEZIER_END, true);
    }
    // An arc about (cx, cy) from the current point over the signed sweep.
    PathMaker& arc(double cx, double cy, double sweep)
    {
        const GeoPathPoint s = pts.back();
        const double r = std::hypot(s.x - cx, s.y - cy);
        const double a = std::atan2(s.y - cy, s.x - cx);
        add(P(cx + r * std::cos(a + sweep / 2), cy + r * std::sin(a + sweep / 2)), GEO_CODE_ARC_MID, false);
        add(P(cx, cy), GEO_CODE_ARC_CENTRE, false);
        add(GeoPathPoint{sweep, a}, GEO_CODE_ARC_ANGLES, false);
        return add(P(cx + r * std::cos(a + sweep), cy + r * std::sin(a + sweep)), GEO_CODE_ARC_END, true);
    }
    PathPtr build() const
    {
        GeoPath* path = nullptr;
        EXPECT_EQ(geoCreatePath(segments, &path, static_cast<int32_t>(pts.size())), GEO_OK);
        for (size_t i = 0; i < pts.size(); ++i) {
            path->points[i] = pts[i];
            path->codes[i] = codes[i];
        }
        EXPECT_EQ(geoUpdateSegmentBoxes(path), GEO_OK);
        return PathPtr(path);
    }

private:
    PathMaker& add(const GeoPathPoint& p, GeoCode c, bool ends)
    {
        pts.push_back(p);
        codes.push_back(c);
        segments += ends ? 1 : 0;
        return *this;
    }
    std::vector<GeoPathPoint> pts;
    std::vector<GeoCode> codes;
    int32_t segments = 0;
};

PathPtr polyline(std::initializer_list<std::pair<double, double>> pts)
{
    PathMaker m;
    bool first = true;
    for (const auto& [x, y] : pts) {
        if (first)
            m.start(x, y);
        else
            m.line(x, y);
        first = false;
    }
    return m.build();
}

// A piece with its end directions taken from its path, as the cutter sets them.
struct TestPiece {
    PathPtr path;
    GeoPiece piece;
};

void setDirections(GeoPiece& p)
{
    const GeoPath* path = p.path;
    int32_t last = 0;
    ASSERT_EQ(geoLastSegmentStart(path, last), GEO_OK);
    ASSERT_EQ(geoPathTangent(path, 0, 0.0, path->points[0], GEO_LEAVING, p.startDirection), GEO_OK);
    ASSERT_EQ(geoPathTangent(path, last, 1.0, path->points[path->pointCount - 1], GEO_ARRIVING, p.endDirection),
              GEO_OK);
}

// The four pieces meeting at one point, linked as the tracer links them: A's
// contour is the ring L -> M, B's the ring O -> S.
struct Meeting {
    GeoPiece l, m, o, s;
    std::vector<PathPtr> paths;

    Meeting(PathPtr pl, PathPtr pm, PathPtr po, PathPtr ps)
    {
        l.path = pl.get();
        m.path = pm.get();
        o.path = po.get();
        s.path = ps.get();
        paths.push_back(std::move(pl));
        paths.push_back(std::move(pm));
        paths.push_back(std::move(po));
        paths.push_back(std::move(ps));
        for (GeoPiece* p : {&l, &m, &o, &s})
            setDirections(*p);
        l.next = l.prev = &m;
        m.next = m.prev = &l;
        o.next = o.prev = &s;
        s.next = s.prev = &o;
        l.otherLeaving = &s;
        m.otherArriving = &o;
    }
    GeoStatus classify(int16_t& verdict, int16_t& state, int16_t& flag)
    {
        return geoClassifyPieceCrossing(&l, &o, &s, &m, verdict, state, flag, 0.0001);
    }
};

class Crossing : public KernelTest {};

// ---------------------------------------------------------------------------
// Angle tests

TEST_F(Crossing, AlternationOfFourDirections)
{
    struct Case {
        GeoVector aIn, aOut, bIn, bOut;
        double tol;
        int expected;
    } cases[] = {
        {V(1, 0), V(1, 0), V(0, 1), V(0, 1), 1e-4, 1},        // straight through each other
        {V(1, 0), V(0, 1), V(0, -1), V(-1, 0), 1e-4, 2},      // B turns back on the same side
        {V(1, 0), V(1, 0), V(0, 1), V(1, 0.00001), 1e-4, 2},  // leaving directions 1e-5 apart: no clear gap
        {V(1, 0), V(1, 0), V(0, 1), V(1, 0.001), 1e-4, 1},    // a clear gap
        {V(0, 1), V(0, 1), V(0, -1), V(0, -1), 1e-4, 2},      // all on one line
        {V(0, 0), V(1, 0), V(0, 1), V(0, 1), 1e-4, 1},        // a zero arriving direction points to pi
        {V(0, 0), V(-1, 0), V(0, 1), V(0, 1), 1e-4, 2},       // ... where A leaves
        {unitAt(0.3), unitAt(2.0), unitAt(5.8), unitAt(4.5), 1e-4, 1},
        {unitAt(0.3), unitAt(2.0), unitAt(1.0), unitAt(4.0), 1e-4, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(geoCrossingAlternates(c.aIn, c.aOut, c.bIn, c.bOut, c.tol), c.expected)
            << c.aIn.x << "," << c.aIn.y << " " << c.bOut.x << "," << c.bOut.y;
}

// Directions built from known angles (each pointing away from the meeting
// point), so that the answer follows from the angles themselves: sorted
// from 0, the sides must alternate and every gap between neighbours
// (not the one across 2 pi) must exceed the tolerance. The sets put
// directions exactly and nearly opposite (a contour passing straight
// through), and pairs just inside and just outside the tolerance, where the
// answer changes.
TEST_F(Crossing, AlternationAgreesWithTheAngleRule)
{
    std::mt19937 rng(20261215u);
    std::uniform_real_distribution<double> anyAngle(0.0, GEO_2PI);
    const double tolerances[] = {1e-4, 1e-5};
    const double nearOffsets[] = {0.0, 1e-12, -1e-12, 1e-6, -1e-6, 0.3e-4, -0.3e-4, 3e-4, -3e-4, 0.02, -0.02};
    int checked = 0;
    for (int k = 0; k < 20000; ++k) {
        const double tol = tolerances[k % 2];
        double angle[4];
        for (double& a : angle)
            a = anyAngle(rng);
        // Tie some directions to others: half a turn on (straight through)
        // or close beside, by offsets around the tolerance.
        const int tie = k % 5;
        const double off = nearOffsets[(k / 5) % (sizeof nearOffsets / sizeof nearOffsets[0])];
        if (tie == 1 || tie == 3)
            angle[1] = angle[0] + GEO_PI + off; // A straight through
        if (tie == 2 || tie == 3)
            angle[3] = angle[2] + GEO_PI + off; // B straight through
        if (tie == 4)
            angle[(k / 7) % 2 + 2] = angle[(k / 3) % 2] + off; // a B direction beside an A direction
        bool usable = true;
        for (double& a : angle) {
            a = std::fmod(a, GEO_2PI);
            if (a < 0.0)
                a += GEO_2PI;
            usable = usable && a > 1e-6 && a < GEO_2PI - 1e-6;
        }
        struct Keyed {
            double angle;
            int side;
        } sorted[4] = {{angle[0], 1}, {angle[1], 1}, {angle[2], 2}, {angle[3], 2}};
        std::sort(sorted, sorted + 4, [](const Keyed& l, const Keyed& r) { return l.angle < r.angle; });
        bool gaps = true;
        for (int i = 0; i + 1 < 4; ++i) {
            const double gap = sorted[i + 1].angle - sorted[i].angle;
            usable = usable && (gap == 0.0 || std::fabs(gap - tol) > 1e-8) && (gap == 0.0 || gap > 1e-9);
            gaps = gaps && gap > tol;
        }
        if (!usable)
            continue;
        const bool alternate = sorted[1].side != sorted[0].side && sorted[1].side != sorted[2].side;
        const int expected = alternate && gaps ? 1 : 2;
        // Arriving directions point towards the meeting point.
        const GeoVector aIn{-std::cos(angle[0]), -std::sin(angle[0])};
        const GeoVector bIn{-std::cos(angle[2]), -std::sin(angle[2])};
        ASSERT_EQ(geoCrossingAlternates(aIn, unitAt(angle[1]), bIn, unitAt(angle[3]), tol), expected)
            << "angles " << angle[0] << " " << angle[1] << " " << angle[2] << " " << angle[3] << " tol " << tol;
        ++checked;
    }
    EXPECT_GT(checked, 15000);
}

TEST_F(Crossing, SideOfDirections)
{
    struct Case {
        double r, b, c, tol;
        int16_t side;
    } cases[] = {
        {GEO_PI, 0.0, GEO_HALF_PI, 1e-4, 1}, // from pi: 0 comes half a turn on, pi/2 three quarters
        {GEO_PI, GEO_HALF_PI, 0.0, 1e-4, 0},
        {0.0, 1.0, 2.0, 1e-4, 1},
        {0.0, 2.0, 1.0, 1e-4, 0},
        {0.0, -1.0, 1.0, 1e-4, 0},                 // -1 is 2pi - 1, after 1
        {0.0, 1.0, 1.00001, 1e-4, GEO_NO_OVERLAP}, // b and c too close
        {1.0, 1.00001, 2.0, 1e-4, GEO_NO_OVERLAP}, // b on the reference
        {1.0, 0.99999 + GEO_2PI, 2.0, 1e-4, GEO_NO_OVERLAP},
        {0.0, 1.0, 1.00001, 1e-13, 1},
    };
    for (const Case& c : cases) {
        int16_t side = 99;
        ASSERT_EQ(geoSideOfDirections(c.r, c.b, c.c, c.tol, side), GEO_OK);
        EXPECT_EQ(side, c.side) << c.r << " " << c.b << " " << c.c;
    }
}

TEST_F(Crossing, ChordDirections)
{
    // A curve leaving (0,0) along +x: the chord to its point at t = 0.01.
    PathPtr curve = PathMaker().start(0, 0).curve(1, 0, 1, 1, 2, 1).build();
    GeoVector v;
    ASSERT_EQ(geoPathChordDirection(v, curve.get(), 0, 0.0, P(0, 0), GEO_LEAVING), GEO_OK);
    GeoVector p;
    ASSERT_EQ(geoPathEval(curve.get(), 0, 0.01, GEO_EVAL_POINT, p), GEO_OK);
    const double len = std::hypot(p.x, p.y);
    EXPECT_NEAR(v.x, p.x / len, 1e-15);
    EXPECT_NEAR(v.y, p.y / len, 1e-15);
    EXPECT_GT(v.y, 0.0);
    // Arriving at the end: from the point at t = 0.99 to the end.
    ASSERT_EQ(geoPathChordDirection(v, curve.get(), 0, 1.0, P(2, 1), GEO_ARRIVING), GEO_OK);
    ASSERT_EQ(geoPathEval(curve.get(), 0, 0.99, GEO_EVAL_POINT, p), GEO_OK);
    EXPECT_NEAR(v.x, (2 - p.x) / std::hypot(2 - p.x, 1 - p.y), 1e-15);

    // A first segment that stays on the point: the search goes on to the next.
    PathPtr stub = PathMaker().start(0, 0).line(0, 0).line(0, 3).build();
    ASSERT_EQ(geoPathChordDirection(v, stub.get(), 0, 0.0, P(0, 0), GEO_LEAVING), GEO_OK);
    EXPECT_NEAR(v.y, 1.0, 1e-15);
    // Nothing but the point on an open path: no direction.
    PathPtr dot = PathMaker().start(1, 1).line(1, 1).build();
    EXPECT_EQ(geoPathChordDirection(v, dot.get(), 0, 0.0, P(1, 1), GEO_LEAVING), GEO_DEGENERATE);
    // A closed path whose samples all lie on the meeting point falls back to
    // the direction from the segment's start to the point.
    PathPtr loop = PathMaker().start(0, 0).line(5e-5, 0).line(0, 5e-5).line(0, 0).build();
    ASSERT_EQ(geoPathChordDirection(v, loop.get(), 0, 0.5, P(2e-5, 2e-5), GEO_LEAVING), GEO_OK);
    EXPECT_NEAR(v.x, std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(v.y, std::sqrt(0.5), 1e-12);
    EXPECT_EQ(geoPathChordDirection(v, nullptr, 0, 0.0, P(0, 0), GEO_LEAVING), GEO_BAD_ARG);

    // The piece form walks on over the following pieces.
    PathPtr zero = PathMaker().start(2, 2).line(2, 2).build();
    PathPtr next = PathMaker().start(2, 2).line(5, 2).build();
    GeoPiece a, b;
    a.path = zero.get();
    b.path = next.get();
    a.next = a.prev = &b;
    b.next = b.prev = &a;
    ASSERT_EQ(geoPieceChordDirection(v, &a, GEO_LEAVING), GEO_OK);
    EXPECT_NEAR(v.x, 1.0, 1e-15);
    ASSERT_EQ(geoPieceChordDirection(v, &a, GEO_ARRIVING), GEO_OK); // from the end of the piece before
    EXPECT_NEAR(v.x, -1.0, 1e-15);
    a.next = a.prev = nullptr;
    EXPECT_EQ(geoPieceChordDirection(v, &a, GEO_LEAVING), GEO_DEGENERATE);
    GeoPiece empty;
    EXPECT_EQ(geoPieceChordDirection(v, &empty, GEO_LEAVING), GEO_BAD_ARG);
}

// ---------------------------------------------------------------------------
// The piece form

TEST_F(Crossing, SquaresCrossingAtRightAngles)
{
    // A runs up x = 2 through (2, 1); B runs left along y = 1 through it.
    Meeting mt(polyline({{2, 0}, {2, 1}}), polyline({{2, 1}, {2, 2}}), polyline({{3, 1}, {2, 1}}),
               polyline({{2, 1}, {1, 1}}));
    int16_t verdict = 0, state = GEO_NO_OVERLAP, flag = 0;
    ASSERT_EQ(mt.classify(verdict, state, flag), GEO_OK);
    EXPECT_EQ(verdict, GEO_CROSS);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(state, GEO_NO_OVERLAP);
}

// Circles of one orientation touching from outside at (1, 0): every
// direction lies on one line and B runs against A on both sides, but the
// arcs bend apart at once, so the point is a touch and no overlap.
TEST_F(Crossing, CirclesTouchingFromOutside)
{
    Meeting mt(PathMaker().start(0, -1).arc(0, 0, GEO_HALF_PI).build(),
               PathMaker().start(1, 0).arc(0, 0, GEO_HALF_PI).build(),
               PathMaker().start(2, 1).arc(2, 0, GEO_HALF_PI).build(),
               PathMaker().start(1, 0).arc(2, 0, GEO_HALF_PI).build());
    EXPECT_EQ(geoCrossingAlternates(mt.l.endDirection, mt.m.startDirection, mt.o.endDirection, mt.s.startDirection,
                                    0.0001),
              2);
    int16_t verdict = 0, state = GEO_NO_OVERLAP, flag = 0;
    ASSERT_EQ(mt.classify(verdict, state, flag), GEO_OK);
    EXPECT_EQ(verdict, GEO_STAY);
    EXPECT_EQ(flag, 0);
}

// Arcs that share a tangent with a line or with an arc of another circle
// where the contours meet: each arc bends off the tangent by its curvature,
// which decides the crossing, whatever the arcs' own sweeps.
TEST_F(Crossing, ArcsLeavingASharedTangent)
{
    struct Case {
        const char* name;
        PathPtr l, m, o, s;
        int16_t verdict;
    };
    const double q = GEO_HALF_PI;
    Case cases[] = {
        // A unit circle (A) meets the corner (0, -1) of the bar from (0, -1)
        // to (20, 1) (B): the bar's bottom edge is tangent there, its left
        // edge runs into the circle, and the circle passes into the bar.
        {"a circle through a bar's corner on its tangent", PathMaker().start(-1, 0).arc(0, 0, q).build(),
         PathMaker().start(0, -1).arc(0, 0, q).build(), polyline({{0, 1}, {0, -1}}), polyline({{0, -1}, {20, -1}}),
         GEO_CROSS},
        // The same corner on a circle of the other orientation.
        {"the same, the circle turned round", PathMaker().start(1, 0).arc(0, 0, -q).build(),
         PathMaker().start(0, -1).arc(0, 0, -q).build(), polyline({{0, 1}, {0, -1}}), polyline({{0, -1}, {20, -1}}),
         GEO_CROSS},
        // A circle of radius 2 (A, long arcs) and one of radius 1 inside it
        // touching at (2, 0) (B, a short arc): B arrives along the inner
        // circle and leaves along a line outside A. The short arc turns
        // less over its own sweep than the long ones, but bends more.
        {"an inner circle's arc turning out along a line", PathMaker().start(-2, 0).arc(0, 0, 2 * q).build(),
         PathMaker().start(2, 0).arc(0, 0, 2 * q).build(),
         PathMaker().start(1 + std::cos(q / 8), std::sin(q / 8)).arc(1, 0, -q / 8).build(), polyline({{2, 0}, {3, 0}}),
         GEO_CROSS},
        // B going on along the inner circle only touches A.
        {"an inner circle touching", PathMaker().start(-2, 0).arc(0, 0, 2 * q).build(),
         PathMaker().start(2, 0).arc(0, 0, 2 * q).build(),
         PathMaker().start(1 + std::cos(q / 8), std::sin(q / 8)).arc(1, 0, -q / 8).build(),
         PathMaker().start(2, 0).arc(1, 0, -q / 8).build(), GEO_STAY},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        Meeting mt(std::move(c.l), std::move(c.m), std::move(c.o), std::move(c.s));
        int16_t verdict = 0, state = GEO_NO_OVERLAP, flag = 0;
        ASSERT_EQ(mt.classify(verdict, state, flag), GEO_OK);
        EXPECT_EQ(verdict, c.verdict);
        EXPECT_EQ(flag, 0);
    }
}

// Arcs of one circle running the same way through the point are an overlap
// however differently they are cut into arcs.
TEST_F(Crossing, ArcsOfOneCircleOfDifferentSweepsRunTogether)
{
    const double q = GEO_HALF_PI;
    Meeting mt(PathMaker().start(0, -1).arc(0, 0, q).build(), PathMaker().start(1, 0).arc(0, 0, q / 4).build(),
               PathMaker().start(std::cos(-q / 8), std::sin(-q / 8)).arc(0, 0, q / 8).build(),
               PathMaker().start(1, 0).arc(0, 0, 2 * q).build());
    int16_t verdict = 0, state = GEO_NO_OVERLAP, flag = 0;
    ASSERT_EQ(mt.classify(verdict, state, flag), GEO_OK);
    EXPECT_EQ(verdict, GEO_STAY);
    EXPECT_EQ(flag, 1);
}

// Square A (0,0)-(2,2) and rectangle B (1,0)-(3,1), one orientation, share
// y = 0 from x = 1 to 2 running the same way: B enters the overlap from
// inside A and leaves it outside, so it crosses there.
TEST_F(Crossing, LikeOverlapEnteredOnOneSideAndLeftOnTheOther)
{
    Meeting start(polyline({{0, 0}, {1, 0}}), polyline({{1, 0}, {2, 0}}), polyline({{2, 1}, {1, 1}, {1, 0}}),
                  polyline({{1, 0}, {2, 0}}));
    int16_t verdict = 0, state = GEO_NO_OVERLAP, flag = 0;
    ASSERT_EQ(start.classify(verdict, state, flag), GEO_OK);
    EXPECT_EQ(verdict, GEO_STAY);
    EXPECT_EQ(state, 1); // B came from A's left
    EXPECT_EQ(flag, 0);
    Meeting end(polyline({{1, 0}, {2, 0}}), polyline({{2, 0}, {2, 1}}), polyline({{1, 0}, {2, 0}}),
                polyline({{2, 0}, {3, 0}, {3, 1}, {2, 1}}));
    ASSERT_EQ(end.classify(verdict, state, flag), GEO_OK);
    EXPECT_EQ(verdict, GEO_CROSS);
    EXPECT_EQ(state, GEO_NO_OVERLAP);
    EXPECT_EQ(flag, 1);
    // Without an open overlap the end is judged by the angles: B leaves
    // straight on beside A's turn, two directions coincide: stay.
    flag = 0;
    ASSERT_EQ(end.classify(verdict, state, flag), GEO_OK);
    EXPECT_EQ(verdict, GEO_STAY);
    EXPECT_EQ(flag, 1);
    // B leaving on the side it came from only touches along the overlap.
    Meeting back(polyline({{1, 0}, {2, 0}}), polyline({{2, 0}, {2, 1}}), polyline({{1, 0}, {2, 0}}),
                 polyline({{2, 0}, {1.5, 0.5}}));
    state = 1;
    ASSERT_EQ(back.classify(verdict, state, flag), GEO_OK);
    EXPECT_EQ(verdict, GEO_STAY);
    EXPECT_EQ(state, GEO_NO_OVERLAP);
}

// Squares side by side sharing part of an edge that they run in opposite
// directions: each end of the common stretch is a stay.
TEST_F(Crossing, OppositeOverlapEndsStayInThePieceForm)
{
    Meeting low(polyline({{2, 0}, {2, 1}}), polyline({{2, 1}, {2, 2}}), polyline({{2, 2}, {2, 1}}),
                polyline({{2, 1}, {4, 1}}));
    Meeting high(polyline({{2, 1}, {2, 2}}), polyline({{2, 2}, {0, 2}}), polyline({{2, 3}, {2, 2}}),
                 polyline({{2, 2}, {2, 1}}));
    for (Meeting* mt : {&low, &high}) {
        int16_t verdict = 0, state = GEO_NO_OVERLAP, flag = 0;
        ASSERT_EQ(mt->classify(verdict, state, flag), GEO_OK);
        EXPECT_EQ(verdict, GEO_STAY);
        EXPECT_EQ(state, GEO_NO_OVERLAP);
    }
}

// B arrives from below and leaves as a curve tangent to A's leaving line:
// only the chord directions show that B passes to the other side.
TEST_F(Crossing, CurveLeavingALineTangentially)
{
    Meeting up(polyline({{-1, 0}, {0, 0}}), polyline({{0, 0}, {1, 0}}), polyline({{0, -1}, {0, 0}}),
               PathMaker().start(0, 0).curve(1, 0, 1, 1, 2, 1).build());
    EXPECT_EQ(geoCrossingAlternates(up.l.endDirection, up.m.startDirection, up.o.endDirection, up.s.startDirection,
                                    0.0001),
              2);
    int16_t verdict = 0, state = GEO_NO_OVERLAP, flag = 0;
    ASSERT_EQ(up.classify(verdict, state, flag), GEO_OK);
    EXPECT_EQ(verdict, GEO_CROSS);
    // Bending back down it stays below A: a touch.
    Meeting down(polyline({{-1, 0}, {0, 0}}), polyline({{0, 0}, {1, 0}}), polyline({{0, -1}, {0, 0}}),
                 PathMaker().start(0, 0).curve(1, 0, 1, -1, 2, -1).build());
    ASSERT_EQ(down.classify(verdict, state, flag), GEO_OK);
    EXPECT_EQ(verdict, GEO_STAY);
}

// Two curves leaving with the same tangent: when they also bend alike they
// run together (an overlap starts); when they bend apart the chords decide.
TEST_F(Crossing, CurvesLeavingTogether)
{
    Meeting alike(polyline({{-1, 0}, {0, 0}}), PathMaker().start(0, 0).curve(1, 0, 2, 1, 3, 1).build(),
                  polyline({{0, -1}, {0, 0}}), PathMaker().start(0, 0).curve(1, 0, 2, 1, 3, 1).build());
    int16_t verdict = 0, state = GEO_NO_OVERLAP, flag = 0;
    ASSERT_EQ(alike.classify(verdict, state, flag), GEO_OK);
    EXPECT_EQ(verdict, GEO_STAY);
    EXPECT_EQ(state, 0); // the start of an overlap; B came from A's right
    Meeting apart(polyline({{-1, 0}, {0, 0}}), PathMaker().start(0, 0).curve(1, 0, 2, -1, 3, -1).build(),
                  polyline({{0, -1}, {0, 0}}), PathMaker().start(0, 0).curve(1, 0, 2, 1, 3, 1).build());
    state = GEO_NO_OVERLAP;
    ASSERT_EQ(apart.classify(verdict, state, flag), GEO_OK);
    EXPECT_EQ(verdict, GEO_CROSS); // B below A before, above A after
    EXPECT_EQ(state, GEO_NO_OVERLAP);
}

TEST_F(Crossing, PiecesOfNoLength)
{
    auto dot = [] { return polyline({{1, 1}, {1, 1}}); };
    auto some = [](double x) { return polyline({{x, 0}, {1, 1}}); };
    struct Case {
        bool l, o, s, m;
        int16_t verdict;
    } cases[] = {{false, false, true, true, GEO_STAY}, {false, true, false, true, GEO_CROSS},
                 {true, false, true, false, GEO_CROSS}};
    for (const Case& c : cases) {
        GeoPiece l, o, s, m;
        PathPtr pl = c.l ? dot() : some(0), po = c.o ? dot() : some(2), ps = c.s ? dot() : polyline({{1, 1}, {3, 0}}),
                pm = c.m ? dot() : polyline({{1, 1}, {4, 4}});
        l.path = pl.get();
        o.path = po.get();
        s.path = ps.get();
        m.path = pm.get();
        int16_t verdict = 0, state = GEO_NO_OVERLAP, flag = 0;
        ASSERT_EQ(geoClassifyPieceCrossing(&l, &o, &s, &m, verdict, state, flag, 0.0001), GEO_OK);
        EXPECT_EQ(verdict, c.verdict);
    }
    GeoPiece l, o, s, m;
    int16_t verdict = 0, state = GEO_NO_OVERLAP, flag = 0;
    EXPECT_EQ(geoClassifyPieceCrossing(&l, &o, &s, &m, verdict, state, flag, 0.0001), GEO_BAD_ARG);
    EXPECT_EQ(geoClassifyPieceCrossing(nullptr, &o, &s, &m, verdict, state, flag, 0.0001), GEO_NO_NEIGHBOUR);
    EXPECT_EQ(verdict, 0);
}

// ---------------------------------------------------------------------------
// The record form

struct Contours {
    PathPtr a, b;
    GeoEdge ea, eb;
    Contours(PathPtr pa, PathPtr pb) : a(std::move(pa)), b(std::move(pb))
    {
        ea.path = a.get();
        eb.path = b.get();
    }
    GeoCrossing record(int32_t segA, double tA, int32_t segB, double tB, double x, double y)
    {
        GeoCrossing r;
        r.segmentA = segA;
        r.segmentB = segB;
        r.tA = tA;
        r.tB = tB;
        r.edgeA = &ea;
        r.edgeB = &eb;
        r.point = P(x, y);
        return r;
    }
};

PathPtr rect(double x0, double y0, double x1, double y1)
{
    return polyline({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}});
}

TEST_F(Crossing, RecordsOfCrossingSquares)
{
    Contours c(rect(0, 0, 2, 2), rect(1, 1, 3, 3));
    for (GeoCrossing r : {c.record(1, 0.5, 0, 0.5, 2, 1), c.record(2, 0.5, 3, 0.5, 1, 2)}) {
        int16_t verdict = 0, state = GEO_NO_OVERLAP;
        ASSERT_EQ(geoClassifyRecordCrossing(&r, verdict, state, 0.0001), GEO_OK);
        EXPECT_EQ(verdict, GEO_CROSS);
    }
}

TEST_F(Crossing, RecordsAlongALikeOverlap)
{
    Contours c(rect(0, 0, 2, 2), rect(1, 0, 3, 1));
    GeoCrossing start = c.record(0, 0.5, 0, 0.0, 1, 0), end = c.record(0, 1.0, 0, 0.5, 2, 0);
    int16_t verdict = 0, state = GEO_NO_OVERLAP;
    ASSERT_EQ(geoClassifyRecordCrossing(&start, verdict, state, 0.0001), GEO_OK);
    EXPECT_EQ(verdict, GEO_STAY);
    EXPECT_EQ(state, 1);
    ASSERT_EQ(geoClassifyRecordCrossing(&end, verdict, state, 0.0001), GEO_OK);
    EXPECT_EQ(verdict, GEO_CROSS);
    EXPECT_EQ(state, GEO_NO_OVERLAP);
}

// Side by side, the common stretch run in opposite directions: its start
// (as A runs) opens the state, its end closes it with a stay.
TEST_F(Crossing, RecordsAlongAnOppositeOverlap)
{
    Contours c(rect(0, 0, 2, 2), rect(2, 1, 4, 3));
    GeoCrossing start = c.record(1, 0.5, 3, 1.0, 2, 1), end = c.record(1, 1.0, 3, 0.5, 2, 2);
    int16_t verdict = 0, state = GEO_NO_OVERLAP;
    ASSERT_EQ(geoClassifyRecordCrossing(&start, verdict, state, 0.0001), GEO_OK);
    EXPECT_EQ(verdict, GEO_STAY);
    EXPECT_EQ(state, 0);
    ASSERT_EQ(geoClassifyRecordCrossing(&end, verdict, state, 0.0001), GEO_OK);
    EXPECT_EQ(verdict, GEO_STAY);
    EXPECT_EQ(state, GEO_NO_OVERLAP);
}

TEST_F(Crossing, RecordsOfTouchingCircles)
{
    Contours c(PathMaker().start(1, 0).arc(0, 0, GEO_PI).arc(0, 0, GEO_PI).build(),
               PathMaker().start(3, 0).arc(2, 0, GEO_PI).arc(2, 0, GEO_PI).build());
    GeoCrossing r = c.record(0, 0.0, 4, 0.0, 1, 0);
    int16_t verdict = 0, state = GEO_NO_OVERLAP;
    ASSERT_EQ(geoClassifyRecordCrossing(&r, verdict, state, 0.0001), GEO_OK);
    EXPECT_EQ(verdict, GEO_STAY);
}

TEST_F(Crossing, RecordErrors)
{
    Contours c(rect(0, 0, 2, 2), PathMaker().start(1, 1).line(1, 1).line(1, 1).build());
    GeoCrossing r = c.record(0, 0.5, 0, 0.5, 1, 0);
    int16_t verdict = 0, state = GEO_NO_OVERLAP;
    EXPECT_EQ(geoClassifyRecordCrossing(&r, verdict, state, 0.0001), GEO_DEGENERATE);
    EXPECT_EQ(verdict, 0);
    r.edgeB = nullptr;
    EXPECT_EQ(geoClassifyRecordCrossing(&r, verdict, state, 0.0001), GEO_EMPTY_RING);
    EXPECT_EQ(geoClassifyRecordCrossing(nullptr, verdict, state, 0.0001), GEO_EMPTY_RING);
}

} // namespace
