// ARC and SPLINE entities, and the B-spline evaluation and sampling behind
// SPLINE.
#include <gtest/gtest.h>

#include <cmath>

#include "intake/dxf_spline.h"
#include "intake/dxf_test_support.h"

using namespace dxf_test;

namespace {

using Paths = std::vector<std::string>;
constexpr double kPi = 3.141592653589793;

// The entities read into a compound without the finishing steps.
std::unique_ptr<CKCompound> readEntities(const std::string& entities, const Options& options = Options(),
                                         const std::string& tables = std::string())
{
    // The reader takes the palette before any entity, so what is set up here fixes every colour
    // index the expected strings name.
    SectionReader reader(options.scale, options.keepArcs, options.dropText, options.mergeOpen);
    ListPalette palette;
    // White goes into the empty palette first, which is why an entity without a colour of its own
    // shows as c0 and the first other colour, such as the red layer's, as c1.
    palette.findOrAddColor(RGB(255, 255, 255));
    auto target = std::make_unique<CKCompound>();
    // Tables get their own ENDSEC only when there are some. The entities always get one, so even a
    // lone entity whose last value is still being gathered is ended by a group 0.
    reader.readEntitiesOnly(&palette, tables.empty() ? std::string() : tables + g(0, "ENDSEC"),
                            entities + g(0, "ENDSEC"), target.get());
    return target;
}

Paths readRaw(const std::string& entities, const Options& options = Options(),
              const std::string& tables = std::string())
{
    std::unique_ptr<CKCompound> target = readEntities(entities, options, tables);
    return describeAll(target.get());
}

// extra stands after the radius and before the angles, so a case can add an extrusion or a layer,
// or give group 40 a second time, as the "nan" case does.
std::string arc(double cx, double cy, double r, double start, double end, const std::string& extra = std::string())
{
    return g(0, "ARC") + g(10, cx) + g(20, cy) + g(30, 0.0) + g(40, r) + extra + g(50, start) + g(51, end);
}

TEST(DxfArc, Arcs)
{
    Options arcs;
    arcs.keepArcs = 1;
    const std::string tables = g(0, "TABLE") + g(2, "LAYER") + layer("Red", 1) + g(0, "ENDTAB");
    struct Case {
        const char* what;
        std::string entity;
        Options options;
        Paths paths;
    };
    // Sweeps run counterclockwise, so an end below its start passes 0 degrees: 270 to 90 goes from
    // (0,-1) to (0,1) through (1,0). Bezier output has one curve per quarter turn, two for 180
    // degrees and four for 360. With extrusion -1 the centre (3,0) becomes (-3,0), and with radius
    // 2 the angles 90 and 180 give (-3,2) and (-5,0). Equal angles give no path, while angles 360
    // apart give the whole circle, so the two must not be reduced to the same case.
    const Case cases[] = {
        {"kept as one arc", arc(0, 0, 2, 0, 90), arcs, {"c0 (2,0) A(0,2)"}},
        {"Bezier curves otherwise", arc(0, 0, 2, 0, 180), Options(), {"c0 (2,0) C(0,2) C(-2,0)"}},
        // Seen from below: centre x mirrored, angles 90 to 180.
        {"extrusion -1", arc(3, 0, 2, 0, 90, g(210, 0.0) + g(220, 0.0) + g(230, -1.0)), arcs, {"c0 (-3,2) A(-5,0)"}},
        {"across 0 degrees", arc(0, 0, 1, 270, 90), arcs, {"c0 (0,-1) A(0,1)"}},
        {"colour of the layer", arc(0, 0, 1, 0, 90, g(8, "Red")), arcs, {"c1 (1,0) A(0,1)"}},
        {"zero radius", arc(0, 0, 0, 0, 90), arcs, {}},
        {"equal angles", arc(0, 0, 1, 30, 30), Options(), {}},
        {"angles a turn apart", arc(0, 0, 1, 0, 360), Options(), {"c0 (1,0) C(0,1) C(-1,0) C(0,-1) C(1,0)"}},
        {"not a number", arc(0, 0, 1, 0, 90, g(40, "nan")), arcs, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readRaw(c.entity, c.options, tables), c.paths) << c.what;
}

// ---------------------------------------------------------------------------
// The spline itself

CKDxfSpline makeSpline(int degree, const std::vector<CKPoint>& points, const std::vector<double>& knots,
                       const std::vector<double>& weights = {})
{
    // EXPECT is used because the ASSERT macros need a function that returns void. When set refuses
    // the data, the test is marked failed but goes on with the refused spline.
    CKDxfSpline s;
    EXPECT_TRUE(s.set(degree, points, knots, weights));
    return s;
}

// A spline keeps its knots as runs, a value with a count, and answers questions by index as if the
// list were still written out. These cases pin both views. Five points of degree 3 need 5 + 3 + 1
// = 9 knots.
TEST(DxfSpline, KnotsRunsSpansAndIndexes)
{
    const std::vector<CKPoint> five = {CKPoint(0, 0), CKPoint(1, 1), CKPoint(2, 1), CKPoint(3, 0), CKPoint(4, 0)};
    struct Case {
        std::vector<double> knots;
        std::vector<double> values;
        std::vector<int> counts;
    };
    // The first list falls from 0.00005 back to 0 and is still accepted, because both belong to
    // one run. In the last list 0.00018 is only 0.00009 from its neighbour but 0.00018 from the 0
    // that began the run, so it starts a new one; otherwise slowly creeping knots would all melt
    // into one value.
    const Case cases[] = {
        // Within 0.0001 of the value that began the run: one value.
        {{0, 0.00005, 0, 0, 0.5, 1, 1, 1, 1}, {0, 0.5, 1}, {4, 1, 4}},
        {{0, 0, 0, 0, 0.0002, 1, 1, 1, 1}, {0, 0.0002, 1}, {4, 1, 4}},
        // Measured from the run's first value, not from the previous knot.
        {{0, 0, 0, 0.00009, 0.00018, 1, 1, 1, 1}, {0, 0.00018, 1}, {4, 1, 4}},
    };
    for (const Case& c : cases) {
        // The values are compared exactly: a run keeps the value that began it, not an average of
        // its members.
        const CKDxfSpline s = makeSpline(3, five, c.knots);
        EXPECT_EQ(s.knotValues(), c.values);
        EXPECT_EQ(s.knotCounts(), c.counts);
    }
    // Spans and knots by index of 0,0,0,0,0.5,1,1,1,1.
    const CKDxfSpline s = makeSpline(3, five, {0, 0, 0, 0, 0.5, 1, 1, 1, 1});
    // A span is the index i with knot i <= t < knot i+1, so 0.0 gives 3, the last of the four
    // zeros, and 0.5 gives 4, the span it opens. The end 1.0 has no span after it and counts to
    // the last one, 4; without that the curve's end point could not be evaluated. Values outside
    // the range, and NaN, give -1.
    const struct {
        double t;
        int span;
    } spans[] = {{-0.1, -1}, {0.0, 3}, {0.25, 3}, {0.5, 4}, {0.75, 4}, {1.0, 4}, {1.1, -1}, {NAN, -1}};
    for (const auto& c : spans)
        EXPECT_EQ(s.findKnotSpan(c.t), c.span) << c.t;
    const double knots[] = {0, 0, 0, 0, 0.5, 1, 1, 1, 1};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(s.knotAt(i), knots[i]) << i;
    // An index outside the list gives the nearest end knot instead of failing.
    EXPECT_EQ(s.knotAt(-1), 0.0);
    EXPECT_EQ(s.knotAt(20), 1.0);
}

TEST(DxfSpline, RefusesDataThatMakesNoCurve)
{
    const std::vector<CKPoint> four = {CKPoint(0, 0), CKPoint(1, 1), CKPoint(2, 1), CKPoint(3, 0)};
    const std::vector<double> clamped = {0, 0, 0, 0, 1, 1, 1, 1};
    struct Case {
        const char* what;
        int degree;
        std::vector<CKPoint> points;
        std::vector<double> knots;
        std::vector<double> weights;
    };
    // Apart from the stated fault the sizes are meant to fit: four points of degree 3 need 8
    // knots, and the case of degree 4 has the 9 that 4 + 4 + 1 asks for. The last case has more
    // than the 27 points and 57 knots that degree 26 with 30 points would need, so its refusal
    // does not come from missing data.
    const Case cases[] = {
        {"degree 0", 0, four, clamped, {}},
        {"no more points than the degree", 4, four, {0, 0, 0, 0, 0, 1, 1, 1, 1}, {}},
        {"too few knots", 3, four, {0, 0, 0, 1, 1, 1, 1}, {}},
        {"too few weights", 3, four, clamped, {1, 1, 1}},
        {"weight 0", 3, four, clamped, {1, 0, 1, 1}},
        {"decreasing knots", 3, four, {0, 0, 0, 0.5, 0.2, 1, 1, 1}, {}},
        {"a point that is not a number", 3, {CKPoint(0, 0), CKPoint(NAN, 1), CKPoint(2, 1), CKPoint(3, 0)}, clamped, {}},
        {"a degree past the limit", 26, std::vector<CKPoint>(30, CKPoint(1, 1)), std::vector<double>(60, 0.0), {}},
    };
    for (const Case& c : cases) {
        // A refused set must also leave the spline unusable: evaluate has to report failure rather
        // than work on part of the refused data.
        CKDxfSpline s;
        EXPECT_FALSE(s.set(c.degree, c.points, c.knots, c.weights)) << c.what;
        CKPoint p;
        EXPECT_FALSE(s.evaluate(0.5, p)) << c.what;
    }
}

// With four points and clamped knots a cubic B-spline is exactly the Bezier curve of those points,
// so this closed form is a reference that shares no code with CKDxfSpline.
CKPoint cubicBezier(const CKPoint* p, double t)
{
    const double u = 1.0 - t;
    return CKPoint(u * u * u * p[0].x + 3 * u * u * t * p[1].x + 3 * u * t * t * p[2].x + t * t * t * p[3].x,
                   u * u * u * p[0].y + 3 * u * u * t * p[1].y + 3 * u * t * t * p[2].y + t * t * t * p[3].y);
}

// The distance from p to the polyline of points.
double distanceToPolyline(const CKPoint& p, const std::vector<CKPoint>& line)
{
    // A line of fewer than two points has no segment and leaves this huge value, which fails any
    // tolerance check.
    double best = 1e300;
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        const CKPoint& a = line[i];
        const CKPoint& b = line[i + 1];
        const double dx = b.x - a.x, dy = b.y - a.y;
        const double len2 = dx * dx + dy * dy;
        // The foot of the perpendicular as a fraction of the segment. Two equal neighbouring
        // points would divide by zero, so f stays 0 and the distance to that point is taken.
        double f = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0.0;
        // Beyond the ends of the segment the nearest point is the end itself, not a point on the
        // extended line.
        f = std::clamp(f, 0.0, 1.0);
        best = std::min(best, p.distance(CKPoint(a.x + f * dx, a.y + f * dy)));
    }
    return best;
}

// Checks that the chords of a sampled curve lie on the curve given densely.
void expectChordsOnCurve(const CKPoint& start, const std::vector<CKPoint>& samples, const std::vector<CKPoint>& curve,
                         const char* what)
{
    // sample returns the start apart from the other points, so it is put in front here to get the
    // first chord.
    std::vector<CKPoint> chords{start};
    chords.insert(chords.end(), samples.begin(), samples.end());
    ASSERT_GE(chords.size(), 2u) << what;
    EXPECT_LT(start.distance(curve.front()), 1e-9) << what;
    EXPECT_LT(chords.back().distance(curve.back()), 1e-9) << what;
    // Both directions are needed. Vertices that lie on the curve do not show that a bend was cut
    // off, and a curve close to the chords does not show that each vertex lies on it.
    double vertexOff = 0.0;
    for (const CKPoint& v : chords)
        vertexOff = std::max(vertexOff, distanceToPolyline(v, curve));
    double curveOff = 0.0;
    for (const CKPoint& c : curve)
        curveOff = std::max(curveOff, distanceToPolyline(c, chords));
    // The reference is itself made of 4000 chords, so the vertices cannot be held to zero. For the
    // arch, whose second derivative is 60, those chords stray by about 60 / (8 * 4000 * 4000), or
    // 5e-7, well below this limit.
    EXPECT_LT(vertexOff, 1e-5) << what;
    EXPECT_LT(curveOff, 0.0021) << what;
}

TEST(DxfSpline, ChordsFollowTheCurveWithinTheTolerance)
{
    struct Case {
        const char* what;
        CKPoint bezier[4];
        std::vector<double> knots;
    };
    // The S-shaped curve has its middle at (15,0), on the chord from (0,0) to (30,0), though it
    // swings to both sides of it. Knots from 5 to 7 only rescale the parameter, so the same Bezier
    // reference from 0 to 1 still holds.
    const Case cases[] = {
        {"clamped cubic", {CKPoint(0, 0), CKPoint(10, 10), CKPoint(20, 10), CKPoint(30, 0)}, {0, 0, 0, 0, 1, 1, 1, 1}},
        // Its middle point falls on its chord: a straight chord would be
        // accepted by a test of the middle alone.
        {"S-shaped", {CKPoint(0, 0), CKPoint(10, 10), CKPoint(20, -10), CKPoint(30, 0)}, {0, 0, 0, 0, 1, 1, 1, 1}},
        // Its middle point is the origin.
        {"through the origin", {CKPoint(-30, -5), CKPoint(-10, 5), CKPoint(10, -5), CKPoint(30, 5)},
         {0, 0, 0, 0, 1, 1, 1, 1}},
        // Knots that do not start at 0.
        {"knots from 5 to 7", {CKPoint(0, 0), CKPoint(10, 10), CKPoint(20, 10), CKPoint(30, 0)},
         {5, 5, 5, 5, 7, 7, 7, 7}},
    };
    for (const Case& c : cases) {
        const std::vector<CKPoint> points(c.bezier, c.bezier + 4);
        const CKDxfSpline s = makeSpline(3, points, c.knots);
        std::vector<CKPoint> curve;
        for (int i = 0; i <= 4000; ++i)
            curve.push_back(cubicBezier(c.bezier, i / 4000.0));
        std::vector<CKPoint> samples;
        CKPoint start;
        s.sample(samples, start);
        expectChordsOnCurve(start, samples, curve, c.what);
        EXPECT_GT(samples.size(), 10u) << c.what;
    }
}

TEST(DxfSpline, RationalAndUnclampedSplines)
{
    // A quarter circle as a rational quadratic: every point at radius 1.
    const double w = std::sqrt(0.5);
    // The middle weight is the cosine of half the 90 degree arc. With equal weights the curve
    // would be a parabola with its middle at (0.75,0.75), about 0.06 outside the circle, so
    // ignoring the weights fails the check.
    const CKDxfSpline quarter =
        makeSpline(2, {CKPoint(1, 0), CKPoint(1, 1), CKPoint(0, 1)}, {0, 0, 0, 1, 1, 1}, {1, w, 1});
    std::vector<CKPoint> samples;
    CKPoint start;
    quarter.sample(samples, start);
    std::vector<CKPoint> circle;
    for (int i = 0; i <= 4000; ++i)
        circle.push_back(CKPoint(std::cos(i / 4000.0 * kPi / 2), std::sin(i / 4000.0 * kPi / 2)));
    expectChordsOnCurve(start, samples, circle, "quarter circle");

    // A uniform cubic runs over knots 3 to 4 (of 0 to 7) only: from the
    // average (P0 + 4 P1 + P2) / 6 to (P1 + 4 P2 + P3) / 6.
    const CKDxfSpline uniform =
        makeSpline(3, {CKPoint(0, 0), CKPoint(6, 6), CKPoint(12, 0), CKPoint(18, 6)}, {0, 1, 2, 3, 4, 5, 6, 7});
    // The start is ((0 + 24 + 12) / 6, (0 + 24 + 0) / 6) = (6,4) and the end ((6 + 48 + 18) / 6,
    // (6 + 0 + 6) / 6) = (12,2). Neither is a control point, so a sampler that assumes clamped
    // knots fails here.
    uniform.sample(samples, start);
    EXPECT_EQ(fmt(start), "(6,4)");
    ASSERT_FALSE(samples.empty());
    EXPECT_EQ(fmt(samples.back()), "(12,2)");
    CKPoint outside;
    // Both values lie inside the knot list of 0 to 7 but outside the range 3 to 4 where the curve
    // is defined, so they must be refused and not extrapolated.
    EXPECT_FALSE(uniform.evaluate(2.5, outside));
    EXPECT_FALSE(uniform.evaluate(4.5, outside));
}

TEST(DxfSpline, SamplingIsBounded)
{
    // A curve far too large for the chord tolerance stops at the cap, still
    // from its start to its end; without room, one chord per knot span.
    const CKDxfSpline huge = makeSpline(3, {CKPoint(0, 0), CKPoint(1e12, 1e12), CKPoint(2e12, -1e12), CKPoint(3e12, 0),
                                            CKPoint(4e12, 0)},
                                        {0, 0, 0, 0, 0.5, 1, 1, 1, 1});
    std::vector<CKPoint> samples;
    CKPoint start;
    huge.sample(samples, start);
    EXPECT_LE(samples.size(), CKDxfSpline::MAX_POINTS + 64);  // and the targets still pending
    EXPECT_GT(samples.size(), 1000u);
    EXPECT_EQ(fmt(samples.back()), "(4e+12,0)");
    // The same list is passed again and ends up with two points, so sample replaces what it held.
    // The knots 0, 0.5 and 1 make two spans, whose chords end at the middle knot and at the
    // curve's end.
    huge.sample(samples, start, 0);
    ASSERT_EQ(samples.size(), 2u);
    CKPoint middle;
    ASSERT_TRUE(huge.evaluate(0.5, middle));
    EXPECT_EQ(fmt(samples[0]), fmt(middle));
}

// ---------------------------------------------------------------------------
// The SPLINE reader

std::string spline(int degree, const std::vector<CKPoint>& points, const std::vector<double>& knots,
                   const std::string& extra = std::string(), const std::vector<double>& weights = {})
{
    // The counts in groups 72 and 73 come from the lists themselves, so a wrong list still agrees
    // with its header; a header that disagrees is made with redeclare. extra stands before the
    // first knot, where a colour still belongs to the header.
    std::string text = g(0, "SPLINE") + g(8, "0") + g(210, 0.0) + g(220, 0.0) + g(230, 1.0) + g(70, 8) +
                       g(71, degree) + g(72, static_cast<int>(knots.size())) +
                       g(73, static_cast<int>(points.size())) + g(74, 0) + g(42, 1e-10) + g(43, 1e-10) + extra;
    for (double k : knots)
        text += g(40, k);
    for (size_t i = 0; i < points.size(); ++i) {
        text += g(10, points[i].x) + g(20, points[i].y) + g(30, 0.0);
        // Each weight follows its own point. A shorter list leaves the last points without one,
        // which the case with fewer weights than points relies on.
        if (i < weights.size())
            text += g(41, weights[i]);
    }
    return text;
}

std::string redeclare(std::string text, const std::string& group, const std::string& replacement)
{
    // Only the first match is replaced, and the group must be written exactly as the builder wrote
    // it, so the count passed by a case has to equal the number of points it built.
    const size_t at = text.find(group);
    EXPECT_NE(at, std::string::npos);
    return text.replace(at, group.size(), replacement);
}

// The start and end of the single path the entities give, or "none".
std::string ends(const std::string& entities)
{
    std::unique_ptr<CKCompound> target = readEntities(entities);
    // The count is checked before the head of the list is taken, so an empty result gives "none"
    // and an unexpected second path shows up as "several".
    if (childCount(target.get()) != 1)
        return childCount(target.get()) == 0 ? "none" : "several";
    auto* path = static_cast<CKPath*>(target->getChildElementList()->GetHead());
    return "c" + std::to_string(path->getColorIndex()) + " " + fmt(path->getStartPt()) + " " +
           fmt(path->getEndPt());
}

TEST(DxfSplineReader, ReadsControlPointSplines)
{
    const std::vector<CKPoint> arch = {CKPoint(0, 0), CKPoint(10, 10), CKPoint(20, 10), CKPoint(30, 0)};
    const std::vector<double> clamped = {0, 0, 0, 0, 1, 1, 1, 1};
    struct Case {
        const char* what;
        std::string entity;
        std::string result;
    };
    // Clamped knots make a curve start at its first and end at its last control point, so the ends
    // show which points were read. In the surplus case a reader that took the extra point would
    // end at (7,7). The case with fewer points than declared has 9 knots, right for the 5 points
    // declared but not for the 4 given.
    const Case cases[] = {
        {"clamped cubic", spline(3, arch, clamped), "c0 (0,0) (30,0)"},
        {"colour", spline(3, arch, clamped, g(62, 1)), "c1 (0,0) (30,0)"},
        {"rational", spline(2, {CKPoint(1, 0), CKPoint(1, 1), CKPoint(0, 1)}, {0, 0, 0, 1, 1, 1}, "",
                            {1, std::sqrt(0.5), 1}),
         "c0 (1,0) (0,1)"},
        // Without group 74 the header ends at the first knot.
        {"no group 74",
         g(0, "SPLINE") + g(71, 1) + g(72, 4) + g(73, 2) + g(40, 0.0) + g(40, 0.0) + g(40, 1.0) + g(40, 1.0) +
             g(10, 1.0) + g(20, 2.0) + g(10, 3.0) + g(20, 4.0),
         "c0 (1,2) (3,4)"},
        // Points, knots and weights beyond the declared counts are ignored.
        {"surplus values",
         g(0, "SPLINE") + g(71, 1) + g(72, 4) + g(73, 2) + g(74, 0) + g(40, 0.0) + g(40, 0.0) + g(40, 1.0) +
             g(40, 1.0) + g(40, 9.0) + g(10, 1.0) + g(20, 2.0) + g(41, 1.0) + g(10, 3.0) + g(20, 4.0) + g(41, 1.0) +
             g(41, 5.0) + g(10, 7.0) + g(20, 7.0),
         "c0 (1,2) (3,4)"},
        {"a point given y first", g(0, "SPLINE") + g(71, 1) + g(72, 4) + g(73, 2) + g(74, 0) + g(40, 0.0) +
                                      g(40, 0.0) + g(40, 1.0) + g(40, 1.0) + g(20, 2.0) + g(10, 1.0) + g(10, 3.0) +
                                      g(20, 4.0),
         "c0 (1,2) (3,4)"},
        {"too few knots", spline(3, arch, {0, 0, 0, 0, 1, 1, 1}), "none"},
        {"fewer points than declared", redeclare(spline(3, arch, {0, 0, 0, 0, 0.5, 1, 1, 1, 1}), g(73, 4), g(73, 5)),
         "none"},
        {"fewer weights than points", spline(3, arch, clamped, "", {1, 1}), "none"},
        {"degree 0", spline(0, arch, {0, 0, 0, 0, 1}), "none"},
        {"all points in one place", spline(1, {CKPoint(2, 2), CKPoint(2, 2)}, {0, 0, 1, 1}), "none"},
        {"no counts", g(0, "SPLINE") + g(71, 3), "none"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ends(c.entity), c.result) << c.what;
}

} // namespace

namespace {

std::string fitSpline(const std::vector<CKPoint>& points, const std::string& extra = std::string())
{
    // No knots and no control points are declared; only the count in group 74 and the points in
    // groups 11, 21 and 31 describe the curve. The tangents in extra come before the points.
    std::string text = g(0, "SPLINE") + g(8, "0") + g(70, 8) + g(71, 3) + g(72, 0) + g(73, 0) +
                       g(74, static_cast<int>(points.size())) + g(44, 1e-10) + extra;
    for (const CKPoint& p : points)
        text += g(11, p.x) + g(21, p.y) + g(31, 0.0);
    return text;
}

TEST(DxfSplineReader, FitPointSplinesGoThroughTheInterpolation)
{
    const std::vector<CKPoint> points = {CKPoint(0, 0), CKPoint(10, 5), CKPoint(20, 0), CKPoint(30, 8)};
    struct Case {
        const char* what;
        std::string tangents;
        CKVector start;
        CKVector end;
    };
    const CKVector up(0.0, 1.0);
    const CKVector right(1.0, 0.0);
    const Case cases[] = {
        {"no tangents: (0, 0)", "", CKVector(), CKVector()},
        {"tangents given", g(12, 0.0) + g(22, 1.0) + g(32, 0.0) + g(13, 1.0) + g(23, 0.0) + g(33, 0.0), up, right},
    };
    // The expected path comes from the same interpolation, so this checks what the reader hands to
    // it: the points in order, the tangents, and zero vectors when the file has none. It does not
    // check the shape of the interpolated curve.
    for (const Case& c : cases) {
        // splineInterpolate is given writable points, and the case is const, so it works on
        // copies.
        std::vector<CKPoint> through = points;
        CKVector start = c.start;
        CKVector end = c.end;
        std::unique_ptr<CKPath> expected(CKPath::splineInterpolate(through.data(), 4, start, end));
        ASSERT_NE(expected, nullptr) << c.what;
        // The reader gives an entity without a colour the index of white, 0, and describe prints
        // the index, so the expected path needs it too.
        expected->setColorIndex(0);
        EXPECT_EQ(readRaw(fitSpline(points, c.tangents)), Paths{describe(expected.get())}) << c.what;
    }
    // Fewer fit points than declared, or points that are not numbers: nothing.
    EXPECT_EQ(readRaw(redeclare(fitSpline(points), g(74, 4), g(74, 5))), Paths{});
    // Here the declared count of 2 matches the points, so only the NaN coordinate can be the
    // reason that nothing is read.
    EXPECT_EQ(readRaw(fitSpline({CKPoint(0, 0), CKPoint(NAN, 1)})), Paths{});
}

} // namespace
