// The quick column-wise inside test of closed contours: wherever it answers,
// it must give the general point-in-region test's answer, and it must leave
// to the general test the contours whose stored data that test reads
// differently from the geometry.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shapecore/kernel/offset_inside.h"
#include "shapecore/kernel/records.h"
#include "shapecore/kernel/regions.h"
#include "tests/kernel/kernel_fixture.h"
#include "tests/kernel/offset_builders.h"

namespace {

using ob::arc;
using ob::line;
using ob::Seg;
using XY = ob::XY;

class OffsetInside : public KernelTest {};

// The contour in joined form, as the result filter meets it, closed
// exactly (the arcs' ends are worked out by sine and cosine).
GeoPath* joined(const std::vector<Seg>& segs)
{
    GeoPath* p = ob::separatedPath(segs);
    if (p != nullptr && geoFailed(geoJoinSegments(&p)))
        geoFreePath(&p);
    if (p != nullptr)
        p->points[p->pointCount - 1] = p->points[0];
    return p;
}

GeoPathPoint pt(double x, double y)
{
    GeoPathPoint p;
    p.x = x;
    p.y = y;
    return p;
}

// The quick answer at p (the column of p.x first), or the ask-general mark.
int quick(GeoContourInside& in, const GeoPathPoint& p)
{
    return in.column(p.x) ? in.inside(p) : GEO_INSIDE_ASK_GENERAL;
}

const double kR3 = std::sqrt(3.0);

// A regular n-gon of circumradius 1 with every corner rounded by an arc of
// radius rho round it: n arcs and n lines (the outward offset of the n-gon).
std::vector<Seg> roundedPolygon(int n, double rho)
{
    std::vector<Seg> arcs;
    for (int k = 0; k < n; ++k) {
        const double t = 2 * M_PI * k / n;
        arcs.push_back(arc({std::cos(t), std::sin(t)}, rho, t - M_PI / n, 2 * M_PI / n));
    }
    std::vector<Seg> segs;
    for (int k = 0; k < n; ++k) {
        const Seg& a = arcs[k];
        const Seg& b = arcs[(k + 1) % n];
        const GeoPathPoint from = ob::onCircle(a, a.from + a.sweep), to = ob::onCircle(b, b.from);
        segs.push_back(a);
        segs.push_back(line({from.x, from.y}, {to.x, to.y}));
    }
    return segs;
}

// A star of n spikes, vertices alternating between radius 1 and `inner`.
std::vector<Seg> star(int n, double inner)
{
    std::vector<Seg> segs;
    for (int k = 0; k < 2 * n; ++k) {
        const double a = M_PI * k / n, b = M_PI * (k + 1) / n;
        const double ra = k % 2 == 0 ? 1.0 : inner, rb = k % 2 == 0 ? inner : 1.0;
        segs.push_back(line({ra * std::cos(a), ra * std::sin(a)}, {rb * std::cos(b), rb * std::sin(b)}));
    }
    return segs;
}

} // namespace

// Contours the quick test takes, small and large: every point it answers on
// a grid over the box (and a little around it) agrees with the general test,
// most points are answered, and hand-worked points get their answer. One
// object serves every contour in turn.
TEST_F(OffsetInside, AgreesWithTheGeneralTestWhereItAnswers)
{
    struct Case {
        std::string name;
        std::vector<Seg> segs;
        std::vector<std::pair<XY, int>> known;
    };
    const std::vector<Case> cases = {
        {"triangle", {line({0, 0}, {4, 0}), line({4, 0}, {0, 4}), line({0, 4}, {0, 0})},
         {{{1, 1}, GEO_POINT_INSIDE}, {{3, 3}, GEO_POINT_OUTSIDE}, {{-1, 1}, GEO_POINT_OUTSIDE}}},
        // A line and an arc of radius 2 round (0, -sqrt 3) bulging up to
        // y = 2 - sqrt 3 = 0.268.
        {"lens of a line and an arc", {line({-1, 0}, {1, 0}), arc({0, -kR3}, 2, M_PI / 3, M_PI / 3)},
         {{{0, 0.1}, GEO_POINT_INSIDE}, {{0, 0.3}, GEO_POINT_OUTSIDE}, {{0, -0.1}, GEO_POINT_OUTSIDE},
          {{0.9, 0.02}, GEO_POINT_INSIDE}}},
        // Two arcs of radius 2 through (+-1, 0): a lens from y = -0.268 to
        // 0.268.
        {"lens of two arcs", {arc({0, -kR3}, 2, M_PI / 3, M_PI / 3), arc({0, kR3}, 2, 4 * M_PI / 3, M_PI / 3)},
         {{{0, 0.2}, GEO_POINT_INSIDE}, {{0, -0.2}, GEO_POINT_INSIDE}, {{0, 0.3}, GEO_POINT_OUTSIDE},
          {{0.95, 0.05}, GEO_POINT_OUTSIDE}}},
        // A semicircle closed by its diameter, the arc over more than the
        // box's middle column.
        {"half disc", {arc({0, 0}, 1, 0, M_PI), line({-1, 0}, {1, 0})},
         {{{0, 0.9}, GEO_POINT_INSIDE}, {{0.75, 0.75}, GEO_POINT_OUTSIDE}, {{0.7, 0.7}, GEO_POINT_INSIDE}, {{0, -0.1}, GEO_POINT_OUTSIDE}}},
        // Out along a line and back along the same line: no inside at all.
        {"out and back", {line({0, 0}, {3, 1}), line({3, 1}, {0, 0})}, {{{1.5, 0.6}, GEO_POINT_OUTSIDE}}},
        // An arc of more than half a turn closed by a chord.
        {"major segment", {arc({0, 0}, 1, -M_PI / 4, 1.5 * M_PI), line({std::cos(1.25 * M_PI), std::sin(1.25 * M_PI)},
                                                                      {std::cos(-M_PI / 4), std::sin(-M_PI / 4)})},
         {{{0, -0.6}, GEO_POINT_INSIDE}, {{0, -0.9}, GEO_POINT_OUTSIDE}, {{-0.9, 0}, GEO_POINT_INSIDE}}},
        // 200 segments: the corners' arcs bulge 0.03 beyond the unit circle.
        {"rounded 100-gon", roundedPolygon(100, 0.03),
         {{{0, 0}, GEO_POINT_INSIDE}, {{1.02, 0}, GEO_POINT_INSIDE}, {{1.04, 0}, GEO_POINT_OUTSIDE}}},
        // 240 lines, many cuts to a column: a spike every 3 degrees (the tip
        // of the first at (1, 0)), the contour dipping to radius 0.4 between
        // them; 0.9 out at 1.5 degrees lies between two spikes.
        {"star of 120 spikes", star(120, 0.4),
         {{{0.1, 0.05}, GEO_POINT_INSIDE}, {{0.98, 0}, GEO_POINT_INSIDE}, {{0.8997, 0.0236}, GEO_POINT_OUTSIDE}}},
    };
    GeoContourInside in;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeoPath* path = joined(c.segs);
        ASSERT_NE(path, nullptr);
        GeoRegion* region = nullptr;
        ASSERT_EQ(geoRegionFromPath(path, &region), GEO_OK);
        geoUpdateRegionBox(region);
        in.reset(path);
        ASSERT_TRUE(in.usable());
        for (const auto& [p, want] : c.known) {
            SCOPED_TRACE(std::to_string(p.x) + ", " + std::to_string(p.y));
            EXPECT_EQ(quick(in, pt(p.x, p.y)), want);
        }
        const double w = region->boxMax.x - region->boxMin.x, h = region->boxMax.y - region->boxMin.y;
        int answered = 0, asked = 0;
        constexpr int n = 41;
        const double y0 = region->boxMin.y - 0.1 * h, step = 1.2 * h / n;
        int column[n];
        for (int i = 0; i < n; ++i) {
            const double x = region->boxMin.x - 0.1 * w + 1.2 * w * (i + 0.37) / n;
            const bool byColumn = in.column(x);
            // The whole column at once gives the answers point by point.
            ASSERT_EQ(in.rows(y0, step, 0.41, n, column), byColumn);
            for (int j = 0; j < n; ++j) {
                const GeoPathPoint q = pt(x, y0 + (j + 0.41) * step);
                ++asked;
                const int fast = byColumn ? in.inside(q) : GEO_INSIDE_ASK_GENERAL;
                if (byColumn) {
                    ASSERT_EQ(column[j], fast) << "at " << q.x << ", " << q.y;
                }
                if (fast == GEO_INSIDE_ASK_GENERAL)
                    continue;
                ++answered;
                int general = 0;
                ASSERT_EQ(geoPointInRegion(region->edges, general, region->boxMin, region->boxMax, q), GEO_OK);
                ASSERT_EQ(fast, general) << "at " << q.x << ", " << q.y;
            }
        }
        EXPECT_GT(answered, asked * 9 / 10);
        geoFreeRegionList(region);
    }
}

// Contours the quick test must leave to the general test whole.
TEST_F(OffsetInside, LeavesContoursItCannotReadAlikeToTheGeneralTest)
{
    const std::vector<Seg> triangle = {line({0, 0}, {4, 0}), line({4, 0}, {0, 4}), line({0, 4}, {0, 0})};
    const std::vector<Seg> lens = {line({-1, 0}, {1, 0}), arc({0, -kR3}, 2, M_PI / 3, M_PI / 3)};
    struct Case {
        std::string name;
        std::vector<Seg> segs;
        void (*spoil)(GeoPath*);
    };
    const std::vector<Case> cases = {
        // The stored box of the second edge misses the edge's far end.
        {"stale segment box", triangle, [](GeoPath* p) { p->segmentMaxes[1].x = 2.0; }},
        // The arc's start point moved off its circle (the angles still say
        // where the arc begins).
        {"arc start off its circle", lens,
         [](GeoPath* p) {
             p->points[1].y += 0.01; // the line's end and the arc's start
         }},
        {"arc centre moved", lens, [](GeoPath* p) { p->points[3].x += 0.001; }},
        {"not closed", triangle, [](GeoPath* p) { p->points[p->pointCount - 1].x += 1e-9; }},
        // A stale box on the last of many segments.
        {"stale box far along", star(40, 0.5), [](GeoPath* p) { p->segmentMins[p->segmentCount - 1].y += 0.05; }},
    };
    // Each time after a contour it took: nothing of that one may remain.
    GeoPath* good = joined(triangle);
    ASSERT_NE(good, nullptr);
    GeoContourInside in;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeoPath* path = joined(c.segs);
        ASSERT_NE(path, nullptr);
        c.spoil(path);
        in.reset(good);
        ASSERT_TRUE(in.usable());
        ASSERT_TRUE(in.column(0.5));
        in.reset(path);
        EXPECT_FALSE(in.usable());
        EXPECT_FALSE(in.column(0.5));
        EXPECT_EQ(in.inside(pt(0.5, 0.5)), GEO_INSIDE_ASK_GENERAL);
        geoFreePath(&path);
    }
    geoFreePath(&good);
}

// Points within the margin of the contour, and columns through a vertex or
// touching an arc's circle, go to the general test.
TEST_F(OffsetInside, AsksTheGeneralTestNearTheContour)
{
    GeoPath* path = joined({line({-1, 0}, {1, 0}), arc({0, -kR3}, 2, M_PI / 3, M_PI / 3)});
    ASSERT_NE(path, nullptr);
    GeoContourInside in(path);
    ASSERT_TRUE(in.usable());
    EXPECT_FALSE(in.column(1.0));         // through a vertex
    EXPECT_FALSE(in.column(-1.0 + 5e-5)); // within the margin of one
    // A column touching the circle of an arc where the arc passes.
    const double c = std::cos(1.25 * M_PI), s = std::sin(1.25 * M_PI);
    GeoPath* major = joined({arc({0, 0}, 1, -M_PI / 4, 1.5 * M_PI), line({c, s}, {-c, s})});
    ASSERT_NE(major, nullptr);
    GeoContourInside round(major);
    ASSERT_TRUE(round.usable());
    EXPECT_FALSE(round.column(-1.0 + 5e-5));
    EXPECT_TRUE(round.column(-0.9));
    geoFreePath(&major);
    ASSERT_TRUE(in.column(0.0));
    EXPECT_EQ(in.inside(pt(0.0, 5e-5)), GEO_INSIDE_ASK_GENERAL);          // on the line
    EXPECT_EQ(in.inside(pt(0.0, 2.0 - kR3 - 5e-5)), GEO_INSIDE_ASK_GENERAL); // on the arc
    EXPECT_EQ(in.inside(pt(0.0, 0.1)), GEO_POINT_INSIDE);
    // Beside a slanted line (the triangle's side x + y = 4), by the
    // distance across the line, not along the column: 1.2e-4 above the
    // line on the column is 0.85e-4 from it.
    GeoPath* triangle = joined({line({0, 0}, {4, 0}), line({4, 0}, {0, 4}), line({0, 4}, {0, 0})});
    ASSERT_NE(triangle, nullptr);
    GeoContourInside slanted(triangle);
    ASSERT_TRUE(slanted.column(1.0));
    const std::vector<std::pair<double, int>> rows = {{3.0 - 5e-5, GEO_INSIDE_ASK_GENERAL},
                                                      {3.0 + 1.2e-4, GEO_INSIDE_ASK_GENERAL},
                                                      {3.0 - 1.6e-4, GEO_POINT_INSIDE},
                                                      {3.0 + 1.6e-4, GEO_POINT_OUTSIDE}};
    for (const auto& [y, want] : rows)
        EXPECT_EQ(slanted.inside(pt(1.0, y)), want) << "at y " << y;
    // The same column a row every 4e-5 from 2e-4 below the line: rows 2 to
    // 8 lie within 1.414e-4 of it on the column (1e-4 across), below them
    // inside, above outside; the whole column at once agrees point by point.
    int answers[11];
    ASSERT_TRUE(slanted.rows(3.0 - 2e-4, 4e-5, 0.0, 11, answers));
    for (int j = 0; j < 11; ++j) {
        const int want = j < 2 ? GEO_POINT_INSIDE : j <= 8 ? GEO_INSIDE_ASK_GENERAL : GEO_POINT_OUTSIDE;
        EXPECT_EQ(answers[j], want) << "row " << j;
        EXPECT_EQ(answers[j], slanted.inside(pt(1.0, 3.0 - 2e-4 + (j + 0.0) * 4e-5))) << "row " << j;
    }
    geoFreePath(&triangle);
    // A point off the line of the last column is not answered from it.
    EXPECT_EQ(in.inside(pt(0.01, 0.1)), GEO_INSIDE_ASK_GENERAL);
    geoFreePath(&path);
}

// Winding numbers asked of one contour point after point by bands of y give
// the whole scan's answer for every point: a grid over the box and around it
// with rows through every vertex, the vertices and arc middles themselves
// (on the contour: refused), and a point of no row. Hand-worked windings
// pin a few. Contours: small (scanned whole), large with arcs, wound twice,
// clockwise, with gaps between segments (lines stand in for them), and one
// tall spike among short pieces.
TEST_F(OffsetInside, WindingByBandsGivesTheWholeScansAnswer)
{
    struct Case {
        std::string name;
        std::vector<Seg> segs;
        std::vector<std::pair<XY, int>> known;
    };
    std::vector<Seg> twice = roundedPolygon(40, 0.05);
    const std::vector<Seg> once = twice;
    twice.insert(twice.end(), once.begin(), once.end());
    std::vector<Seg> clockwise;
    for (auto it = once.rbegin(); it != once.rend(); ++it)
        clockwise.push_back(it->arc ? arc(it->centre, it->radius, it->from + it->sweep, -it->sweep)
                                    : line(it->b, it->a));
    std::vector<Seg> gaps = star(60, 0.5);
    for (size_t k = 0; k < gaps.size(); k += 2)
        gaps[k].b = {gaps[k].a.x + 0.9 * (gaps[k].b.x - gaps[k].a.x), gaps[k].a.y + 0.9 * (gaps[k].b.y - gaps[k].a.y)};
    std::vector<Seg> spike = star(50, 0.9);
    spike[10].b = {0.2, 40.0};
    spike[11].a = {0.2, 40.0};
    const std::vector<Case> cases = {
        {"triangle", {line({0, 0}, {4, 0}), line({4, 0}, {0, 4}), line({0, 4}, {0, 0})}, {{{1, 1}, 1}, {{3, 3}, 0}}},
        {"rounded 100-gon", roundedPolygon(100, 0.03), {{{0, 0}, 1}, {{1.02, 0}, 1}, {{1.04, 0}, 0}}},
        {"rounded 40-gon twice", twice, {{{0, 0}, 2}, {{0.5, -0.3}, 2}, {{1.1, 0}, 0}}},
        {"rounded 40-gon clockwise", clockwise, {{{0, 0}, -1}, {{1.1, 0}, 0}}},
        {"star with gaps", gaps, {{{0, 0}, 1}, {{0.3, 0.1}, 1}, {{2, 0}, 0}}},
        // The spike spans x 0.469 .. 0.509 at y = 20.
        {"star with a tall spike", spike, {{{0, 0}, 1}, {{0.49, 20.0}, 1}, {{0.44, 20.0}, 0}, {{0.53, 20.0}, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeoPath* path = ob::separatedPath(c.segs);
        ASSERT_NE(path, nullptr);
        GeoContourWinding banded(path);
        std::vector<GeoPathPoint> points;
        double x0 = path->points[0].x, x1 = x0, y0 = path->points[0].y, y1 = y0;
        for (int32_t i = 0; i < path->pointCount; ++i) {
            if (path->codes[i] == GEO_CODE_ARC_CENTRE || path->codes[i] == GEO_CODE_ARC_ANGLES)
                continue;
            const GeoPathPoint& q = path->points[i];
            points.push_back(q);
            x0 = std::min(x0, q.x), x1 = std::max(x1, q.x), y0 = std::min(y0, q.y), y1 = std::max(y1, q.y);
        }
        const size_t vertices = points.size();
        for (int i = -2; i <= 42; ++i)
            for (int j = -2; j <= 42; ++j)
                points.push_back(pt(x0 + (x1 - x0) * i / 40.0 + 1e-7, y0 + (y1 - y0) * j / 40.0));
        for (size_t k = 0; k < vertices; k += 3)
            points.push_back(pt(0.5 * (x0 + x1) + 0.013 * static_cast<double>(k % 7), points[k].y));
        points.push_back(pt(0.0, std::nan("")));
        int refused = 0;
        for (const GeoPathPoint& p : points) {
            int whole = 0, byBands = 0;
            const bool wholeOk = geoWindingAround(path, p, whole);
            ASSERT_EQ(banded.around(p, byBands), wholeOk) << "at " << p.x << " " << p.y;
            if (wholeOk) {
                ASSERT_EQ(byBands, whole) << "at " << p.x << " " << p.y;
            }
            refused += wholeOk ? 0 : 1;
        }
        EXPECT_GE(refused, static_cast<int>(vertices) / 2); // points on the contour
        for (const auto& [xy, want] : c.known) {
            int w = 0;
            EXPECT_TRUE(banded.around(pt(xy.x, xy.y), w));
            EXPECT_EQ(w, want) << "at " << xy.x << " " << xy.y;
        }
        geoFreePath(&path);
    }
    // Codes that do not make whole segments: refused, as by the whole scan.
    GeoPath* cut = ob::separatedPath(roundedPolygon(20, 0.05));
    ASSERT_NE(cut, nullptr);
    cut->pointCount -= 3;
    int w = 0;
    EXPECT_FALSE(geoWindingAround(cut, pt(0, 0), w));
    GeoContourWinding broken(cut);
    EXPECT_FALSE(broken.around(pt(0, 0), w));
    cut->pointCount += 3;
    geoFreePath(&cut);
}
