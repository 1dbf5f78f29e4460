// Corner joins of raw offsets, against figures worked out by hand.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "shapecore/kernel/offset_joins.h"
#include "shapecore/kernel/regions.h"
#include "tests/kernel/kernel_fixture.h"
#include "tests/kernel/offset_builders.h"

using ob::XY;

namespace {

class OffsetJoins : public KernelTest {
protected:
    void TearDown() override
    {
        geoMemFailAfter(-1);
        KernelTest::TearDown();
    }
};

double areaOf(GeoPath* path)
{
    GeoEdge edge;
    edge.next = &edge;
    edge.prev = &edge;
    edge.path = path;
    int orientation = 0;
    double area = 0.0;
    EXPECT_EQ(geoSignedArea(&edge, orientation, area), GEO_OK);
    return area;
}

// The 10 x 10 square (counter-clockwise) moved outward by 1: each side on
// its own, the corners open.
std::vector<ob::Seg> squareRawOffset()
{
    return {ob::line({0, -1}, {10, -1}), ob::line({11, 0}, {11, 10}), ob::line({10, 11}, {0, 11}),
            ob::line({-1, 10}, {-1, 0})};
}

// Codes of the segment starts of a separated path, in order.
std::vector<int> startCodes(const GeoPath* p)
{
    std::vector<int> out;
    for (int32_t i = 0; i < p->pointCount; ++i)
        if (p->codes[i] >= GEO_CODE_LINE_START)
            out.push_back(p->codes[i]);
    return out;
}

void expectPoint(const GeoPathPoint& p, double x, double y, double tolerance = 1e-9)
{
    EXPECT_NEAR(p.x, x, tolerance);
    EXPECT_NEAR(p.y, y, tolerance);
}

} // namespace

TEST_F(OffsetJoins, SquareWithEachConnection)
{
    const double s2 = std::sqrt(2.0) - 1.0; // the bevel's reach beyond a side's end
    struct Case {
        int connection;
        int segments;
        std::vector<int> starts;
        double area; // counter-clockwise: negative
    } cases[] = {
        {GEO_JOIN_MITRE, 4, {8, 8, 8, 8}, -144.0},
        {GEO_JOIN_BEVEL, 8, {8, 8, 8, 8, 8, 8, 8, 8}, -(140.0 + 4.0 * (1.0 - 0.5 * (1 - s2) * (1 - s2)))},
        {GEO_JOIN_ROUND, 8, {8, 10, 8, 10, 8, 10, 8, 10}, -(140.0 + M_PI)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.connection);
        GeoPath* p = ob::separatedPath(squareRawOffset());
        ASSERT_EQ(geoJoinOffsetSegments(0, c.connection, 0.1, 1.0, &p), GEO_OK);
        EXPECT_EQ(p->segmentCount, c.segments);
        EXPECT_EQ(startCodes(p), c.starts);
        EXPECT_NEAR(areaOf(p), c.area, 1e-9);
        if (c.connection == GEO_JOIN_MITRE) {
            // The first start is corrected after the last corner: a 12 x 12 square.
            expectPoint(p->points[0], -1, -1);
            expectPoint(p->points[1], 11, -1);
            expectPoint(p->points[7], -1, -1);
            EXPECT_EQ(p->segmentMins[0].x, -1.0);
        } else if (c.connection == GEO_JOIN_BEVEL) {
            // The sides are extended to the bevel, which touches the unit
            // circle round (10, 0) at 45 degrees.
            expectPoint(p->points[1], 10 + s2, -1);
            expectPoint(p->points[3], 11, -s2);
            const GeoPathPoint& a = p->points[2];
            const GeoPathPoint& b = p->points[3];
            EXPECT_NEAR(0.5 * (a.x + b.x), 10 + std::sqrt(0.5), 1e-9);
            EXPECT_NEAR(0.5 * (a.y + b.y), -std::sqrt(0.5), 1e-9);
            expectPoint(p->points[0], -s2, -1); // corrected by the last corner
        } else {
            // A quarter circle of radius 1 round the source corner.
            expectPoint(p->points[4], 10, 0);                 // centre
            EXPECT_NEAR(p->points[5].y, M_PI / 2, 1e-12);      // sweep
            expectPoint(p->points[3], 10 + std::sqrt(0.5), -std::sqrt(0.5)); // midpoint
        }
        EXPECT_LE(p->boxMin.x, -1.0);
        EXPECT_GE(p->boxMax.y, 11.0 - 1e-9);
        geoFreePath(&p);
    }
}

TEST_F(OffsetJoins, SharpSpikeFallsBackToABevel)
{
    // Two sides meeting at 5 degrees, moved by 1 to the outside of the tip:
    // the mitre point lies about 23 from the ends, beyond 5 r.
    const double a = 175.0 * M_PI / 180.0;
    const XY d2{std::cos(a), std::sin(a)};
    const XY n2{d2.y, -d2.x};
    const XY q0{100 + n2.x, n2.y};
    const XY q1{100 + 100 * d2.x + n2.x, 100 * d2.y + n2.y};
    GeoPath* p = ob::separatedPath({ob::line({0, -1}, {100, -1}), ob::line(q0, q1)});
    GeoPathPoint x;
    EXPECT_EQ(geoMitreLines(p->points[0], p->points[1], p->points[2], p->points[3], 1.0, x), 0);
    ASSERT_EQ(geoJoinOffsetSegments(1, GEO_JOIN_MITRE, 0.1, 1.0, &p), GEO_OK);
    ASSERT_EQ(p->segmentCount, 3); // side, bevel, side; nothing after the last
    const GeoPathPoint& b0 = p->points[2];
    const GeoPathPoint& b1 = p->points[3];
    EXPECT_GT(b0.x, 100.0);
    // The bevel lies at distance 1 from the tip.
    const double dx = b1.x - b0.x, dy = b1.y - b0.y;
    EXPECT_NEAR(std::fabs((100 - b0.x) * dy - (0 - b0.y) * dx) / std::hypot(dx, dy), 1.0, 1e-9);
    expectPoint(p->points[1], b0.x, b0.y);
    expectPoint(p->points[4], b1.x, b1.y);
    geoFreePath(&p);
}

// A corner turning back a whole half turn, or within rounding of it (a
// path drawn out and back over itself): the normals of the two sides run
// along each other and meet nowhere, yet the bevel still touches the circle
// r round the vertex, straight ahead of it, squaring the end off; it once
// fell back to a line straight across through the vertex.
TEST_F(OffsetJoins, BevelOfACornerTurningBackSquaresTheEndOff)
{
    for (const double back : {0.0, 1e-9, 1e-6}) {
        for (const double heading : {0.0, 0.7, 2.5}) {
            SCOPED_TRACE(testing::Message() << "back " << back << " heading " << heading);
            const XY d1{std::cos(heading), std::sin(heading)};
            const double out = heading + M_PI - back;
            const XY d2{std::cos(out), std::sin(out)};
            const XY v{5, -3};
            const double r = 2.0;
            // Both sides moved to their right: round the outside of the end.
            const XY p1{v.x + r * d1.y, v.y - r * d1.x};
            const XY p0{p1.x - 10 * d1.x, p1.y - 10 * d1.y};
            const XY q0{v.x + r * d2.y, v.y - r * d2.x};
            const XY q1{q0.x + 10 * d2.x, q0.y + 10 * d2.y};
            GeoPathPoint a, b;
            ASSERT_EQ(geoBevelLines(ob::at(p0), ob::at(p1), ob::at(q0), ob::at(q1), 0.1, r, a, b), 1);
            expectPoint(a, p1.x + r * d1.x, p1.y + r * d1.y, 1e-5);
            expectPoint(b, q0.x + r * d1.x, q0.y + r * d1.y, 1e-5);
        }
    }
}

TEST_F(OffsetJoins, SmallGapsTangentsAndLineArcMitres)
{
    struct Case {
        const char* name;
        std::vector<ob::Seg> segs;
        int open;
        int connection;
        std::vector<int> starts;
        std::vector<std::pair<int, XY>> points; // expected points by position
    } cases[] = {
        // A gap of 0.3 with tol 0.1 is not large: a joint line, not an arc.
        {"small gap", {ob::line({-10, 0}, {0, 0}), ob::line({0.3, 0}, {0.3, 10})}, 1, GEO_JOIN_ROUND, {8, 8, 8},
         {{2, {0, 0}}, {3, {0.3, 0}}}},
        // Two half circles meeting tangentially need no joint in any style.
        {"tangent arcs round", {ob::arc({0, 0}, 1, 0, M_PI), ob::arc({0, 0}, 1, M_PI, M_PI)}, 0, GEO_JOIN_ROUND,
         {10, 10}, {}},
        {"tangent arcs mitre", {ob::arc({0, 0}, 1, 0, M_PI), ob::arc({0, 0}, 1, M_PI, M_PI)}, 0, GEO_JOIN_MITRE,
         {10, 10}, {}},
        // A line into an arc: the line is extended to the arc's tangent line.
        {"line to arc", {ob::line({0, -1}, {10, -1}), ob::arc({10, 0}, 1, 0, M_PI / 2)}, 1, GEO_JOIN_MITRE,
         {8, 8, 10}, {{1, {11, -1}}, {2, {11, -1}}, {3, {11, 0}}}},
        // An arc into a line: the line's start moves back to the tangent line.
        {"arc to line", {ob::arc({0, 0}, 1, -M_PI / 2, M_PI / 2), ob::line({0, 2}, {-10, 2})}, 1, GEO_JOIN_MITRE,
         {10, 8, 8}, {{5, {1, 0}}, {6, {1, 2}}, {7, {1, 2}}, {8, {-10, 2}}}},
        // The same corner, round: a joint arc across the large gap.
        {"line to arc round", {ob::line({0, -1}, {10, -1}), ob::arc({10, 0}, 1, 0, M_PI / 2)}, 1, GEO_JOIN_ROUND,
         {8, 10, 10}, {{4, {10, 0}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeoPath* p = ob::separatedPath(c.segs);
        ASSERT_EQ(geoJoinOffsetSegments(c.open, c.connection, 0.1, 1.0, &p), GEO_OK);
        EXPECT_EQ(startCodes(p), c.starts);
        for (const auto& [pos, xy] : c.points) {
            ASSERT_LT(pos, p->pointCount);
            expectPoint(p->points[pos], xy.x, xy.y);
        }
        geoFreePath(&p);
    }
}

TEST_F(OffsetJoins, RefusedInputLeavesThePath)
{
    GeoPath* p = ob::separatedPath(squareRawOffset());
    GeoPath* const before = p;
    EXPECT_EQ(geoJoinOffsetSegments(0, 3, 0.1, 1.0, &p), GEO_BAD_ARG);
    EXPECT_EQ(geoJoinOffsetSegments(0, -1, 0.1, 1.0, &p), GEO_BAD_ARG);
    p->codes[2] = GEO_CODE_BEZIER_START;
    EXPECT_EQ(geoJoinOffsetSegments(0, GEO_JOIN_BEVEL, 0.1, 1.0, &p), GEO_BAD_ARG);
    EXPECT_EQ(p, before);
    geoFreePath(&p);
    // A round joint needs the direction of a line that has none.
    p = ob::separatedPath({ob::line({0, 0}, {0, 0}), ob::line({5, 5}, {5, 10})});
    EXPECT_EQ(geoJoinOffsetSegments(1, GEO_JOIN_ROUND, 0.1, 1.0, &p), GEO_DEGENERATE);
    geoFreePath(&p);
}

TEST_F(OffsetJoins, MemoryFailuresFreeEverything)
{
    for (int connection = 0; connection <= 2; ++connection) {
        for (int64_t grants = 0;; ++grants) {
            ASSERT_LT(grants, 200);
            GeoPath* p = ob::separatedPath(squareRawOffset());
            geoMemFailAfter(grants);
            const GeoStatus st = geoJoinOffsetSegments(0, connection, 0.1, 1.0, &p);
            geoMemFailAfter(-1);
            geoFreePath(&p);
            ASSERT_EQ(geoMemBlocksInUse(), 0) << "after " << grants << " grants";
            if (st == GEO_OK)
                break;
            ASSERT_EQ(st, GEO_NO_MEMORY);
        }
    }
}

// A joint of half a turn goes on ahead of the corner along the incoming
// direction, whichever side the next start lies on.
TEST_F(OffsetJoins, HalfTurnJointGoesAhead)
{
    struct Case {
        XY a, d1, b, d2;
        XY middle;
        double sweep;
    };
    const std::vector<Case> cases = {
        {{10, -1}, {1, 0}, {10, 1}, {-1, 0}, {11, 0}, M_PI},   // next start on the left
        {{10, 1}, {1, 0}, {10, -1}, {-1, 0}, {11, 0}, -M_PI},  // on the right
        {{0, 1}, {-1, 0}, {0, -1}, {1, 0}, {-1, 0}, M_PI},     // going left
        {{3, 5}, {0, 1}, {1, 5}, {0, -1}, {2, 6}, M_PI},       // going up
    };
    for (const Case& c : cases) {
        GeoPathPoint arc[5];
        ASSERT_EQ(geoJointArcThrough(ob::at(c.a), GeoVector{c.d1.x, c.d1.y}, ob::at(c.b), GeoVector{c.d2.x, c.d2.y},
                                     arc),
                  1);
        expectPoint(arc[1], c.middle.x, c.middle.y);
        EXPECT_NEAR(arc[3].y, c.sweep, 1e-9);
    }
}

// A corner turning back almost half a turn: the joint sweeps as the corner
// turns, round the outer side ahead of the corner and round the inner side
// back behind it (within the distance of the source). A U-turn's inner
// joint that went on ahead lay on the outer one, as on the way back of a
// tight serpentine's pen outline.
TEST_F(OffsetJoins, NearHalfTurnSweepsAsTheCornerTurns)
{
    const XY v{10, 0};
    for (const double shortOfHalf : {0.04, 0.01, 1e-4, 1e-7}) {
        for (const double turnSign : {-1.0, 1.0}) {
            for (const bool inner : {true, false}) {
                // In along +x, out turned by turnSign * (pi - shortOfHalf).
                const XY d1{1, 0};
                const double out = turnSign * (M_PI - shortOfHalf);
                const XY d2{std::cos(out), std::sin(out)};
                // The inner side of a right turn is its right side.
                const double side = (turnSign < 0) == inner ? 1.0 : -1.0; // 1: right
                const XY a{v.x + side * d1.y, v.y - side * d1.x};
                const XY b{v.x + side * d2.y, v.y - side * d2.x};
                SCOPED_TRACE(testing::Message() << "short of half " << shortOfHalf << " turn " << turnSign
                                                << (inner ? " inner" : " outer"));
                GeoPathPoint arc[5];
                ASSERT_EQ(geoJointArcThrough(ob::at(a), GeoVector{d1.x, d1.y}, ob::at(b), GeoVector{d2.x, d2.y}, arc),
                          1);
                expectPoint(arc[2], v.x, v.y, 1e-9);
                EXPECT_NEAR(arc[3].y, out, 1e-9);
                EXPECT_NEAR(arc[1].x, inner ? v.x - 1.0 : v.x + 1.0, 1e-3);
            }
        }
    }
}

// The round joint at the tip of a long thin spike: the corner turns back
// almost half a turn, so the two normals run almost along each other and
// their crossing is lost to rounding. The joint is still the arc round the
// tip at the distance (not a line across the tip), wherever the tip lies
// and however it points.
TEST_F(OffsetJoins, TipOfAThinSpikeIsJoinedRound)
{
    for (const double turnBack : {1e-3, 1e-4, 1e-5}) {
        for (const double heading : {0.1, 0.3141592653589793, 1.2, 2.9, -2.2}) {
            for (const XY tip : {XY{3090.1699, 9510.5652}, XY{-9177.5, -3971.5}, XY{0.25, 0.5}}) {
                const double r = 4.0;
                // In along `heading`, out along heading - pi + turnBack (a
                // right turn); the offset to the left of both sides, round
                // the outside of the tip.
                const XY d1{std::cos(heading), std::sin(heading)};
                const double out = heading - M_PI + turnBack;
                const XY d2{std::cos(out), std::sin(out)};
                const XY a{tip.x - r * d1.y, tip.y + r * d1.x};
                const XY b{tip.x - r * d2.y, tip.y + r * d2.x};
                SCOPED_TRACE(testing::Message() << "turn back " << turnBack << " heading " << heading << " tip "
                                                << tip.x << " " << tip.y);
                GeoPathPoint arc[5];
                ASSERT_EQ(geoJointArcThrough(ob::at(a), GeoVector{d1.x, d1.y}, ob::at(b), GeoVector{d2.x, d2.y}, arc),
                          1);
                expectPoint(arc[2], tip.x, tip.y, 1e-6);
                // The middle lies ahead of the tip, at the distance.
                EXPECT_NEAR(std::hypot(arc[1].x - tip.x, arc[1].y - tip.y), r, 1e-6);
                EXPECT_GT((arc[1].x - tip.x) * d1.x + (arc[1].y - tip.y) * d1.y, 0.99 * r);
                EXPECT_NEAR(arc[3].y, -(M_PI - turnBack), 1e-6);
            }
        }
    }
}

// A corner cut by two tiny chamfers, each side moved outward by 1, with the
// chamfers' offsets removed as short segments. Told of them, the walk joins
// the corner as it would with them present (a bevel or a round joint at
// each of the three vertices, the removed segments as lines between) where
// the plain joint would be a straight line across the corner; the mitre of
// the two long sides stands, as without them.
TEST_F(OffsetJoins, SeamsJoinAcrossRemovedSegments)
{
    const double e = 0.01;
    const rb::Polygon poly = {{0, 0}, {10 - e, 0}, {10 - e / 2, e / 3}, {10, 2 * e}, {10, 10}, {0, 10}};
    std::vector<ob::Seg> all, kept;
    for (size_t i = 0; i < poly.size(); ++i) {
        const XY& a = poly[i];
        const XY& b = poly[(i + 1) % poly.size()];
        const XY n = ob::normal(a, b, 1);
        all.push_back(ob::line(ob::moved(a, n, 1.0), ob::moved(b, n, 1.0)));
        if (i != 1 && i != 2)
            kept.push_back(all.back());
    }
    GeoJoinSeams seams;
    seams.seams.push_back({0, 0, 4});
    for (size_t i : {1, 2}) {
        seams.points.push_back(ob::at(all[i].a));
        seams.points.push_back(ob::at(all[i].b));
        seams.codes.insert(seams.codes.end(), {GEO_CODE_LINE_START, GEO_CODE_LINE_END});
    }
    for (int connection : {GEO_JOIN_BEVEL, GEO_JOIN_ROUND, GEO_JOIN_MITRE}) {
        SCOPED_TRACE(connection);
        GeoPath* expected = ob::separatedPath(connection == GEO_JOIN_MITRE ? kept : all);
        GeoPath* got = ob::separatedPath(kept);
        GeoPath* plain = ob::separatedPath(kept);
        ASSERT_EQ(geoJoinOffsetSegments(0, connection, 0.1, 1.0, &expected), GEO_OK);
        ASSERT_EQ(geoJoinOffsetSegments(0, connection, 0.1, 1.0, &got, &seams), GEO_OK);
        ASSERT_EQ(geoJoinOffsetSegments(0, connection, 0.1, 1.0, &plain), GEO_OK);
        ASSERT_EQ(got->pointCount, expected->pointCount);
        EXPECT_EQ(std::vector<GeoCode>(got->codes, got->codes + got->pointCount),
                  std::vector<GeoCode>(expected->codes, expected->codes + expected->pointCount));
        for (int32_t i = 0; i < got->pointCount; ++i) {
            EXPECT_NEAR(got->points[i].x, expected->points[i].x, 1e-12) << i;
            EXPECT_NEAR(got->points[i].y, expected->points[i].y, 1e-12) << i;
        }
        // Without the seams the corner is one straight line (mitres aside).
        EXPECT_EQ(plain->segmentCount, connection == GEO_JOIN_MITRE ? 4 : 8);
        geoFreePath(&expected);
        geoFreePath(&got);
        geoFreePath(&plain);
    }
}

// The joints that are straight lines because a bevel or round joint could
// not be made are counted where they run round the outer side of a corner
// across a gap wider than 5 tol (such a line comes nearer to the source than
// the distance), not where the corner turns the other way (the line closes a
// small loop that the loop removal cuts away) nor across a small gap. The
// ends here do not lie at the distance from one vertex, so the bevel and the
// round joint both fail.
TEST_F(OffsetJoins, StraightFallbacksRoundOuterCornersAreCounted)
{
    struct Case {
        const char* name;
        XY nextStart, nextEnd;
        int connection;
        int32_t chords;
    };
    const Case cases[] = {
        {"outer bevel", {12, 2}, {12, 10}, GEO_JOIN_BEVEL, 1},
        {"outer mitre: the lines are carried to their meeting point", {12, 2}, {12, 10}, GEO_JOIN_MITRE, 0},
        {"turning the other way", {8, -2}, {8, -10}, GEO_JOIN_BEVEL, 0},
        {"small gap", {10.2, 0.2}, {10.2, 10}, GEO_JOIN_BEVEL, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeoPath* p = ob::separatedPath({ob::line({0, 0}, {10, 0}), ob::line(c.nextStart, c.nextEnd)});
        int32_t chords = -1;
        ASSERT_EQ(geoJoinOffsetSegments(1, c.connection, 0.1, 1.0, &p, nullptr, &chords), GEO_OK);
        EXPECT_EQ(chords, c.chords);
        geoFreePath(&p);
    }
}
