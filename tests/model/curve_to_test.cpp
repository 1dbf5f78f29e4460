// The Bezier segment: exact boxes against dense sampling, subdivision, the
// length estimate, text and archive forms by hand, and the device renderer
// (also where a curve leaves the clip box and comes back).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "model/tree_text.h"
#include "platform/archive.h"
#include "platform/dc.h"
#include "platform/file.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/reporter.h"
#include "shapecore/model/text_feeder.h"
#include "shapecore/model/transformer.h"
#include "shapecore/model/visitor.h"

namespace {

using tree_text::StringFeeder;

// Collects just the curve calls. Lines, moves and arcs are dropped, so a test can index curves
// directly without filtering other output.
struct CurveVisitor : CKElementVisitor {
    std::vector<std::vector<CKPoint>> curves;
    void moveTo(const CKPoint&) override {}
    void lineTo(const CKPoint&) override {}
    void curveTo(const CKPoint& a, const CKPoint& b, const CKPoint& c) override { curves.push_back({a, b, c}); }
    void arcTo(const CKPoint&, const CKPoint&, const CKPoint&, double, bool) override {}
    // The returned number is how many passes over the geometry the visitor wants; 1 asks for a
    // single run.
    int beginElement(CKElement*, CKTransformer*) override { return 1; }
    void endElement(CKElement*) override {}
};

// Evaluates the cubic in Bernstein form. It is the independent reference for the tests below,
// sharing no code with the tested class. At t = 0 and t = 1 three of the four terms vanish, so the
// ends come out exactly.
CKPoint bezier(const CKPoint& p0, const CKPoint& p1, const CKPoint& p2, const CKPoint& p3, double t)
{
    const double s = 1 - t;
    return CKPoint(s * s * s * p0.x + 3 * s * s * t * p1.x + 3 * s * t * t * p2.x + t * t * t * p3.x,
                   s * s * s * p0.y + 3 * s * s * t * p1.y + 3 * s * t * t * p2.y + t * t * t * p3.y);
}

CKRect sampledBox(const CKPoint& p0, const CKPoint& p1, const CKPoint& p2, const CKPoint& p3, int n)
{
    // The default rectangle has to count as empty rather than as the point (0,0). Otherwise the
    // "one point" curve at (2,3) would give a box stretched to the origin.
    CKRect box;
    // The loop includes i = n, so both ends of the curve are sampled exactly. An extremum that
    // lies on an end is therefore met without error.
    for (int i = 0; i <= n; ++i)
        box.unionPoint(bezier(p0, p1, p2, p3, static_cast<double>(i) / n));
    return box;
}

// Works on its own copy of the point, so the caller's table entry stays as it was. A null
// transformer means no mapping.
CKPoint mapped(CKPoint p, CKTransformer* t)
{
    if (t != nullptr)
        t->transform(p);
    return p;
}

using Bytes = std::vector<BYTE>;

void appendDouble(Bytes& b, double v)
{
    // Takes the eight bytes as they lie in memory. Next to the hand-written type word {4, 0, 0, 0}
    // this gives the expected archive on a little-endian machine.
    const auto* p = reinterpret_cast<const BYTE*>(&v);
    b.insert(b.end(), p, p + 8);
}

// The device points a recording device context was drawn to, in order.
std::vector<CPoint> linePoints(const CDC& dc)
{
    std::vector<CPoint> out;
    for (const CDC::DrawCall& c : dc.getCalls()) {
        // EXPECT rather than ASSERT, because gtest's fatal assertions return without a value and
        // cannot be used in a function that returns one.
        EXPECT_EQ(c.kind, CDC::CALL_LINETO);
        out.push_back(c.points.at(0));
    }
    return out;
}

}  // namespace

TEST(CurveTo, ExactBoxMatchesDenseSampling)
{
    struct Curve {
        const char* name;
        CKPoint s, c1, c2, e;
    };
    // The shapes are chosen for their derivatives. With controls at 0, 1, 2, 3 the quadratic and
    // linear terms of the derivative vanish and a constant 3 remains; in "nearly flat" y loses its
    // quadratic term, so its one extremum comes from a linear equation. Code that divides by the
    // leading coefficient without looking fails here.
    const Curve curves[] = {
        {"s-curve", {0, 0}, {1, 2}, {3, -1}, {4, 0}},
        {"controls on the chord", {0, 0}, {1, 1}, {2, 2}, {3, 3}},
        {"controls beyond the ends", {0, 0}, {-2, 1}, {5, 1}, {3, 0}},
        {"nearly flat", {0, 0}, {0.3, 1e-5}, {0.7, 1e-5}, {1, 0}},
        {"loop", {0, 0}, {3, 3}, {-2, 3}, {1, 0}},
        {"cusp", {0, 0}, {2, 2}, {0, 2}, {2, 0}},
        {"closed", {0, 0}, {1, 1}, {-1, 1}, {0, 0}},
        {"far from the origin", {1e6, -1e6}, {1e6 + 1, -1e6 + 2}, {1e6 + 3, -1e6 - 1}, {1e6 + 4, -1e6}},
        {"tiny", {0, 0}, {1e-4, 3e-4}, {3e-4, -2e-4}, {4e-4, 0}},
        {"one point", {2, 3}, {2, 3}, {2, 3}, {2, 3}},
    };
    // A turn by 0.5 radians followed by a move by (3, -2). The extrema of the turned curve lie at
    // other parameters than those of the plain one, so a box computed first and mapped afterwards
    // would not pass.
    CKTransformer rotate(std::cos(0.5), -std::sin(0.5), 3, std::sin(0.5), std::cos(0.5), -2);
    CKTransformer squash(2, 0.7, 0, 0, 0.5, 1);
    CKTransformer* transformers[] = {nullptr, &rotate, &squash};
    for (const Curve& c : curves) {
        for (CKTransformer* t : transformers) {
            SCOPED_TRACE(std::string(c.name) + (t == nullptr ? "" : t == &rotate ? " rotated" : " squashed"));
            // The start is handed over already mapped, while the curve maps its own three points
            // with t. Passing the raw start would mix two coordinate systems.
            const CKPoint s = mapped(c.s, t);
            CKCurveTo curve(c.c1, c.c2, c.e);
            CKRect box;
            curve.updateBBox(s, box, t);
            // At an extremum the sampling error shrinks with the square of the step. With 200000
            // steps the nearest sample is at most 2.5e-6 away in t, whose square is about 6e-12,
            // well inside the 1e-9 allowed.
            const CKRect sampled = sampledBox(s, mapped(c.c1, t), mapped(c.c2, t), mapped(c.e, t), 200000);
            const double size = std::max(sampled.width(), sampled.height());
            // Within 1e-9 of the size, or of the rounding of the coordinates.
            const double reach = std::max({std::fabs(sampled.left), std::fabs(sampled.right), std::fabs(sampled.top),
                                           std::fabs(sampled.bottom)});
            // For the curve far from the origin, untransformed, the size is 4 and the reach about
            // 1e6, so 1e-8 from the rounding term beats 4e-9. For the single point the size is 0
            // and the second term alone keeps the tolerance above zero.
            const double tol = std::max(1e-9 * size, 1e-14 * reach);
            EXPECT_NEAR(box.left, sampled.left, tol);
            EXPECT_NEAR(box.top, sampled.top, tol);
            EXPECT_NEAR(box.right, sampled.right, tol);
            EXPECT_NEAR(box.bottom, sampled.bottom, tol);
        }
    }
}

TEST(CurveTo, BoxOfControlsOnTheChordIsTheChordsBox)
{
    const CKRect box = CKCurveTo::getExactBBox(CKPoint(0, 0), CKPoint(1, 0.5), CKPoint(2, 1), CKPoint(4, 2));
    EXPECT_DOUBLE_EQ(box.left, 0);
    EXPECT_DOUBLE_EQ(box.top, 0);
    EXPECT_DOUBLE_EQ(box.right, 4);
    EXPECT_DOUBLE_EQ(box.bottom, 2);
    // Controls outside the span of the ends: beyond the ends, inside the
    // control polygon's box.
    const CKRect wide = CKCurveTo::getExactBBox(CKPoint(0, 0), CKPoint(-3, 0), CKPoint(7, 0), CKPoint(4, 0));
    // Along x the derivative is zero near t = 0.133 and t = 0.867, where the curve reaches about
    // -0.57 and 4.57. The box must hold these turning points without growing to the controls at -3
    // and 7.
    EXPECT_LT(wide.left, 0);
    EXPECT_GT(wide.left, -3);
    EXPECT_GT(wide.right, 4);
    EXPECT_LT(wide.right, 7);
}

TEST(CurveTo, Degeneracy)
{
    const CKPoint s(0, 0);
    // Box 0.5 wide: its square 0.25 is at most the tolerance.
    EXPECT_TRUE(CKCurveTo(CKPoint(0.1, 0), CKPoint(0.4, 0), CKPoint(0.5, 0)).isDenegerated(s, 0.25));
    // The limit is compared with a squared extent: 0.6 squared is 0.36, above 0.25. A caller must
    // pass the square of the length it has in mind.
    EXPECT_FALSE(CKCurveTo(CKPoint(0.1, 0), CKPoint(0.4, 0), CKPoint(0.6, 0)).isDenegerated(s, 0.25));
    // The bulge counts: the ends meet, the box does not vanish.
    EXPECT_FALSE(CKCurveTo(CKPoint(0, 2), CKPoint(1, 2), CKPoint(0, 0)).isDenegerated(s, 0.25));
}

TEST(CurveTo, LengthEstimate)
{
    // The estimate mixes chord and control polygon with weights 1 - k and k. On the straight curve
    // both measure 3, so the result is 3 whatever the weight.
    const CKPoint s(0, 0);
    // A straight curve with its controls at the thirds measures its chord.
    EXPECT_NEAR(CKCurveTo(CKPoint(1, 0), CKPoint(2, 0), CKPoint(3, 0)).calculateLength(s, nullptr), 3.0, 1e-12);
    // Convex: chord 2, polygon 1 + 2 + 1 = 4 -> 2 * 0.58 + 4 * 0.42.
    EXPECT_NEAR(CKCurveTo(CKPoint(0, 1), CKPoint(2, 1), CKPoint(2, 0)).calculateLength(s, nullptr), 2.84, 1e-12);
    // An S: not convex, k = 0.21.
    const double poly = 1 + std::sqrt(8.0) + 1;
    // The controls lie on opposite sides of the chord, so the middle leg runs from (0,1) to (2,-1)
    // and measures the root of 8. The polygon is about 4.83 long and the estimate about 2.59.
    EXPECT_NEAR(CKCurveTo(CKPoint(0, 1), CKPoint(2, -1), CKPoint(2, 0)).calculateLength(s, nullptr),
                2 * 0.79 + poly * 0.21, 1e-12);
    // The transformer moves the own points only.
    CKTransformer scale(2, 0, 0, 0, 2, 0);
    // The start is the origin, which this scaling leaves in place, so it already fits the mapped
    // points. Chord and polygon are then both 6.
    EXPECT_NEAR(CKCurveTo(CKPoint(1, 0), CKPoint(2, 0), CKPoint(3, 0)).calculateLength(s, &scale), 6.0, 1e-12);
}

TEST(CurveTo, SubdivisionAndReversal)
{
    const CKPoint s(0, 0);
    CKCurveTo curve(CKPoint(1, 3), CKPoint(4, -2), CKPoint(5, 1));
    CKCurveTo left, right;
    // A segment does not store its start. The left half begins at s, and the right half begins
    // where the left one ends, which the caller has to keep track of.
    curve.subDivide(s, 0.3, left, right);
    const CKPoint at = bezier(s, CKPoint(1, 3), CKPoint(4, -2), CKPoint(5, 1), 0.3);
    EXPECT_EQ(left.getEndPt(), at);
    EXPECT_EQ(right.getEndPt(), CKPoint(5, 1));
    // Both halves trace the original curve.
    for (double u : {0.25, 0.5, 0.75}) {
        // The parameter u of the left half corresponds to 0.3 * u on the whole curve, and u of the
        // right half to 0.3 + 0.7 * u. For u = 0.5 these are 0.15 and 0.65.
        EXPECT_EQ(bezier(s, left.getControlPt1(), left.getControlPt2(), left.getEndPt(), u),
                  bezier(s, CKPoint(1, 3), CKPoint(4, -2), CKPoint(5, 1), 0.3 * u));
        EXPECT_EQ(bezier(at, right.getControlPt1(), right.getControlPt2(), right.getEndPt(), u),
                  bezier(s, CKPoint(1, 3), CKPoint(4, -2), CKPoint(5, 1), 0.3 + 0.7 * u));
    }

    // The double form fills only the outputs asked for.
    double px = 0, py = 0, m123x = 0;
    // Seven of the ten output pointers are null and must be skipped. The split point is (1.332,
    // 0.972); m123x is the first control of the right half, 1.9 + 0.3 * (4.3 - 1.9) = 2.62.
    CKCurveTo::SubDivideBezier(0, 0, 1, 3, 4, -2, 5, 1, 0.3, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               &px, &py, &m123x, nullptr);
    EXPECT_DOUBLE_EQ(px, at.x);
    EXPECT_DOUBLE_EQ(py, at.y);
    EXPECT_DOUBLE_EQ(m123x, right.getControlPt1().x);

    // The former start has to be passed in, since it becomes the end of the reversed segment. The
    // controls trade places, and reversing again from (5,1) must restore the first curve.
    CKCurveTo* back = curve.getReverseSegment(s);
    EXPECT_EQ(back->getEndPt(), s);
    EXPECT_EQ(back->getControlPt1(), CKPoint(4, -2));
    CKCurveTo* again = back->getReverseSegment(CKPoint(5, 1));
    EXPECT_EQ(again->getControlPt1(), CKPoint(1, 3));
    EXPECT_EQ(again->getControlPt2(), CKPoint(4, -2));
    EXPECT_EQ(again->getEndPt(), CKPoint(5, 1));
    EXPECT_EQ(again->getTypeWord(), 4);
    // The caller owns the segments that getReverseSegment returns.
    delete back;
    delete again;
}

TEST(CurveTo, ConvexityAndTangents)
{
    // Convex here means that the controls do not lie on opposite sides of the line through the
    // ends.
    EXPECT_TRUE(CKCurveTo::isConvex(CKPoint(0, 0), CKPoint(0, 1), CKPoint(2, 1), CKPoint(2, 0)));
    EXPECT_FALSE(CKCurveTo::isConvex(CKPoint(0, 0), CKPoint(0, 1), CKPoint(2, -1), CKPoint(2, 0)));
    EXPECT_TRUE(CKCurveTo::isConvex(CKPoint(0, 0), CKPoint(1, 0), CKPoint(2, 5), CKPoint(3, 0)));  // one on the chord

    CKCurveTo curve(CKPoint(0, 1), CKPoint(2, 1), CKPoint(2, 0));
    const CKVector start = curve.getStartTangentVector(CKPoint(0, 0), nullptr);
    const CKVector end = curve.getEndTangentVector(CKPoint(0, 0), nullptr);
    EXPECT_GT(start.y, 0);  // leaves upward, toward control 1
    // The ratio alone would also accept a vector pointing the opposite way, which is why the sign
    // of y is checked as well. The slack of 0.02 leaves room for a direction taken slightly inside
    // the curve, and the length of the vector is left open.
    EXPECT_NEAR(start.x / start.y, 0.0, 0.02);
    EXPECT_LT(end.y, 0);  // arrives downward
    EXPECT_NEAR(end.x / end.y, 0.0, 0.02);
}

TEST(CurveTo, TextAndArchiveForms)
{
    CKCurveTo curve(CKPoint(1, 2), CKPoint(3, 4), CKPoint(5.5, -6));
    StringFeeder out;
    curve.writeText(&out);
    // The text names the end first and then the controls, with six decimals for each number.
    EXPECT_EQ(out.text(), "CKCurveTo(ex=5.500000,ey=-6.000000,c1x=1.000000,c1y=2.000000,c2x=3.000000,c2y=4.000000)");

    // fromText expects the input to stand behind the class name, at the opening parenthesis, so
    // the name is cut off first.
    StringFeeder in(out.text().substr(std::strlen("CKCurveTo")));
    CKCurveTo read;
    char err[IKTextable::ERROR_SIZE] = "";
    ASSERT_EQ(read.fromText(&in, err, nullptr), 1) << err;
    EXPECT_EQ(read.getEndPt(), CKPoint(5.5, -6));
    EXPECT_EQ(read.getControlPt1(), CKPoint(1, 2));
    EXPECT_EQ(read.getControlPt2(), CKPoint(3, 4));

    // Absent properties keep their values; errors carry the class name.
    StringFeeder partial("(c2y=9 zz=\"x\")");
    // read still holds (3,4) from the parse above, so only y of the second control changes. The
    // unknown property zz is passed over, and a space separates properties as well as a comma
    // does.
    ASSERT_EQ(read.fromText(&partial, err, nullptr), 1) << err;
    EXPECT_EQ(read.getControlPt2(), CKPoint(3, 9));
    StringFeeder bad("(ex=)");
    // The value after "ex=" is empty; the message shows the closing parenthesis met in its place,
    // inside parentheses of its own.
    EXPECT_EQ(read.fromText(&bad, err, nullptr), -10);
    EXPECT_STREQ(err, "CKCurveTo: Wrong value. ())");

    // Archive: type word, then control 1, control 2, end (unlike the text).
    Bytes expected = {4, 0, 0, 0};
    // Six doubles after the four-byte type word make 52 bytes.
    for (double v : {1.0, 2.0, 3.0, 4.0, 5.5, -6.0})
        appendDouble(expected, v);
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        curve.Serialize(ar);
        // Close writes out what the archive still buffers; the file's bytes are complete only
        // after that.
        ar.Close();
    }
    Bytes bytes = file.GetBytes();
    EXPECT_EQ(bytes, expected);
    CMemFile back(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&back, CArchive::load);
    CKCurveTo loaded;
    loaded.Serialize(ar);
    EXPECT_EQ(loaded.getControlPt1(), CKPoint(1, 2));
    EXPECT_EQ(loaded.getControlPt2(), CKPoint(3, 4));
    EXPECT_EQ(loaded.getEndPt(), CKPoint(5.5, -6));
}

TEST(CurveTo, VisitTransformAndReport)
{
    CKCurveTo curve(CKPoint(1, 2), CKPoint(3, 4), CKPoint(5, 6));
    CKTransformer shift(1, 0, 10, 0, 1, 20);
    CurveVisitor v;
    curve.visit(&v, &shift, CKPoint(0, 0));
    ASSERT_EQ(v.curves.size(), 1u);
    EXPECT_EQ(v.curves[0][0], CKPoint(11, 22));
    EXPECT_EQ(v.curves[0][1], CKPoint(13, 24));
    EXPECT_EQ(v.curves[0][2], CKPoint(15, 26));

    // Visiting must leave the segment itself alone. Had the visit above moved the stored points,
    // the end would now be at (25, 46) instead of (15, 26).
    curve.transform(&shift);
    EXPECT_EQ(curve.getEndPt(), CKPoint(15, 26));
    EXPECT_EQ(curve.getControlPt1(), CKPoint(11, 22));

    CMemFile file;
    CKReporter reporter(&file);
    curve.report(&reporter);
    const Bytes bytes = file.GetBytes();
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
              "      CKCurveTo: --> (11.00, 22.00) --> (13.00, 24.00) --> (15.00, 26.00)\n");
}

TEST(CurveTo, RendererSplitsOnlyLongChords)
{
    // Squared chord 18: one line.
    CDC dc;
    CKCurveTo(CKPoint(1, 0), CKPoint(3, 2), CKPoint(3, 3)).draw(&dc, CKPoint(0, 0), nullptr);
    std::vector<CPoint> pts = linePoints(dc);
    ASSERT_EQ(pts.size(), 1u);
    EXPECT_EQ(pts[0], CPoint(3, 3));

    // Squared chord exactly 25: subdivided, ending at the end.
    CDC dc2;
    // 3 * 3 + 4 * 4 = 25 lies exactly on the limit and already counts as long, so a comparison
    // that let 25 through as short would show up here.
    CKCurveTo(CKPoint(1, 0), CKPoint(3, 2), CKPoint(3, 4)).draw(&dc2, CKPoint(0, 0), nullptr);
    pts = linePoints(dc2);
    ASSERT_GE(pts.size(), 2u);
    EXPECT_EQ(pts.back(), CPoint(3, 4));
}

TEST(CurveTo, RenderedPointsFollowTheCurve)
{
    const CKPoint s(10, 300), c1(100, -200), c2(500, 600), e(700, 100);
    CDC dc;
    CKCurveTo(c1, c2, e).draw(&dc, s, nullptr);
    const std::vector<CPoint> pts = linePoints(dc);
    // The two loops below would pass trivially for a single line to the end, so a real subdivision
    // is demanded first.
    ASSERT_GT(pts.size(), 8u);
    EXPECT_EQ(pts.back(), CPoint(700, 100));
    for (const CPoint& p : pts) {
        double best = 1e300;
        // Rounding to whole device units moves a point by at most 0.71, and neighbouring samples
        // are less than 0.14 apart. A limit of 1.0 therefore admits rounded points of the curve
        // and little else.
        for (int i = 0; i <= 20000; ++i)
            best = std::min(best, bezier(s, c1, c2, e, i / 20000.0).distance(CKPoint(p)));
        EXPECT_LT(best, 1.0) << p.x << "," << p.y;
    }
}

TEST(CurveTo, ClippedRendererNeverCutsAcrossTheClipBox)
{
    // The curve leaves the clip box through its right side, swings round
    // above it and comes back in through the top. Left-out pieces are
    // joined beyond the clip box; every line that enters it follows the curve.
    const CKPoint s(90, 50), c1(400, 50), c2(50, -300), e(50, 10);
    CDC dc;
    dc.IntersectClipRect(0, 0, 100, 100);
    dc.MoveTo(CPoint(s));
    // Forgets whatever setting the start position recorded, so that pts holds nothing but the
    // output of draw.
    dc.clearCalls();
    CKCurveTo(c1, c2, e).draw(&dc, s, nullptr);
    const std::vector<CPoint> pts = linePoints(dc);
    ASSERT_FALSE(pts.empty());
    EXPECT_EQ(pts.back(), CPoint(50, 10));

    std::vector<CKPoint> dense;
    for (int i = 0; i <= 20000; ++i)
        dense.push_back(bezier(s, c1, c2, e, i / 20000.0));
    const auto distanceToCurve = [&](const CKPoint& p) {
        double best = 1e300;
        for (const CKPoint& q : dense)
            best = std::min(best, p.distance(q));
        return best;
    };
    // The first line starts at the pen position set above, which draw does not report itself.
    CKPoint from(90, 50);
    for (const CPoint& p : pts) {
        const CKPoint to(p);
        // Checks points along each line and not just its ends: a line between two correct points
        // could still cut straight through the clip box.
        for (int k = 0; k <= 50; ++k) {
            const CKPoint q(from.x + (to.x - from.x) * k / 50.0, from.y + (to.y - from.y) * k / 50.0);
            // Points in the outermost half unit are left out, because joins beyond the clip box
            // may touch its edge after rounding.
            if (q.x > 0.5 && q.x < 99.5 && q.y > 0.5 && q.y < 99.5) {
                EXPECT_LT(distanceToCurve(q), 4.0) << "line " << from.x << "," << from.y << " -> " << to.x << ","
                                                     << to.y;
            }
        }
        from = to;
    }
    // Leaving pieces out is what the clip is for.
    CDC unclipped;
    CKCurveTo(c1, c2, e).draw(&unclipped, s, nullptr);
    // Both runs draw the same curve, so fewer calls can come only from pieces that were left out.
    EXPECT_LT(pts.size(), unclipped.getCalls().size());
}

TEST(CurveTo, RendererSurvivesDamagedCoordinates)
{
    CDC dc;
    const double nan = std::nan("");
    // A control that is not a number makes the whole curve undrawable. Even the line to the valid
    // end is dropped.
    CKCurveTo(CKPoint(nan, 0), CKPoint(1, 1), CKPoint(100, 100)).draw(&dc, CKPoint(0, 0), nullptr);
    EXPECT_TRUE(dc.getCalls().empty());
    CKCurveTo(CKPoint(1e200, 0), CKPoint(1, 1), CKPoint(100, 100)).draw(&dc, CKPoint(0, 0), nullptr);
    // The first curve left no call behind, so the single call belongs to this one. The chord is
    // long enough to be split, yet 1e200 squared overflows a double, and the renderer falls back
    // to one line to the end.
    ASSERT_EQ(dc.getCalls().size(), 1u);
    EXPECT_EQ(dc.getCalls()[0].points[0], CPoint(100, 100));
}
