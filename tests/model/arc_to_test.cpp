// The arc segment: construction rules, transformation (mirrors included),
// exact boxes against dense sampling, the flattening behind visiting, picking
// and drawing (also for arcs whose end lies off their circle), native drawing
// and its fallback, and the text and archive forms by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "model/tree_text.h"
#include "platform/archive.h"
#include "platform/dc.h"
#include "platform/file.h"
#include "shapecore/model/arc_to.h"
#include "shapecore/model/reporter.h"
#include "shapecore/model/text_feeder.h"
#include "shapecore/model/transformer.h"
#include "shapecore/model/visitor.h"

namespace {

constexpr double kPi = 3.141592653589793;

using tree_text::StringFeeder;

// Keeps only the targets of lineTo and drops everything else. The start of an arc, which is no
// line target, is therefore missing from lines, and a caller that walks the chords has to supply
// it. An arc handed on whole through arcTo would leave lines empty, so the counts in the tests
// below also show that the arc was flattened.
struct LineVisitor : CKElementVisitor {
    std::vector<CKPoint> lines;
    void moveTo(const CKPoint&) override {}
    void lineTo(const CKPoint& p) override { lines.push_back(p); }
    void curveTo(const CKPoint&, const CKPoint&, const CKPoint&) override {}
    void arcTo(const CKPoint&, const CKPoint&, const CKPoint&, double, bool) override {}
    int beginElement(CKElement*, CKTransformer*) override { return 1; }
    void endElement(CKElement*) override {}
};

// Takes the point by value because transform changes its argument in place. A null transformer
// leaves the point as it is, the same meaning null has for the arc methods tested here.
CKPoint mapped(CKPoint p, const CKTransformer* t)
{
    if (t != nullptr)
        t->transform(p);
    return p;
}

// The transformed arc sampled densely: its end points and n + 1 points of
// the circle along the sweep.
CKRect sampledBox(CKArcTo& arc, const CKTransformer* t, int n)
{
    CKRect box;
    box.unionPoint(mapped(arc.getStartPt(), t));
    box.unionPoint(mapped(arc.getEndPt(), t));
    // The sweeping angle is never negative, so dir carries the direction. A clockwise arc from 0.3
    // to 1.8 is sampled by going down from 0.3.
    const double sweep = arc.getSweepingAngle();
    const double dir = arc.getCounterClockwise() ? 1.0 : -1.0;
    const CKPoint c = arc.getCenter();
    for (int i = 0; i <= n; ++i) {
        const double a = arc.getStartAngle() + dir * sweep * i / n;
        box.unionPoint(mapped(CKPoint(c.x + arc.getRadius() * std::cos(a), c.y + arc.getRadius() * std::sin(a)), t));
    }
    return box;
}

using Bytes = std::vector<BYTE>;

// Appends the value's bytes as they lie in memory, so T must be a plain number type and the caller
// must pick its width. The explicit int32_t in the archive test makes a literal four bytes wide.
template <class T>
void append(Bytes& b, T v)
{
    const auto* p = reinterpret_cast<const BYTE*>(&v);
    b.insert(b.end(), p, p + sizeof v);
}

// The line targets in drawing order, in rounded device coordinates. Like LineVisitor it leaves out
// moves, so front() is the end of the first line drawn.
std::vector<CPoint> lineTargets(const CDC& dc)
{
    std::vector<CPoint> out;
    for (const CDC::DrawCall& c : dc.getCalls())
        if (c.kind == CDC::CALL_LINETO)
            out.push_back(c.points.at(0));
    return out;
}

int countCalls(const CDC& dc, CDC::CallKind kind)
{
    int n = 0;
    for (const CDC::DrawCall& c : dc.getCalls())
        n += c.kind == kind ? 1 : 0;
    return n;
}

}  // namespace

TEST(ArcTo, ConstructionRules)
{
    // Around a centre: the centre lies to the left, so the arc runs the long way.
    CKArcTo byCentre(CKPoint(1, 0), CKPoint(0, 1), CKPoint(0, 0));
    EXPECT_FALSE(byCentre.getCounterClockwise());
    EXPECT_NEAR(byCentre.getSweepingAngle(), 3 * kPi / 2, 1e-12);
    EXPECT_TRUE(byCentre.verify());

    // A bulge too small to build an arc keeps the initial values.
    CKArcTo flat(CKPoint(3, 4), CKPoint(5, 4), 0.00005);
    // No centre is worked out here: it stays on the start point and the radius stays 0. The
    // curvature is still kept as given, so it alone does not tell whether a circle exists.
    EXPECT_EQ(flat.getCenter(), CKPoint(3, 4));
    EXPECT_EQ(flat.getRadius(), 0.0);
    EXPECT_EQ(flat.getStartAngle(), 0.0);
    EXPECT_EQ(flat.getEndAngle(), 0.0);
    EXPECT_EQ(flat.getCurvature(), 0.00005);

    // Half circles around the chord's midpoint, either way round.
    for (double cv : {1.0, -1.0}) {
        CKArcTo half(CKPoint(0, 0), CKPoint(2, 0), cv);
        EXPECT_EQ(half.getCenter(), CKPoint(1, 0));
        EXPECT_DOUBLE_EQ(half.getRadius(), 1.0);
        EXPECT_EQ(half.getCounterClockwise(), cv > 0);
        EXPECT_NEAR(half.getSweepingAngle(), kPi, 1e-12);
        EXPECT_TRUE(half.verify());
    }
    // Beyond a half circle the centre moves to the other side.
    CKArcTo shallow(CKPoint(0, 0), CKPoint(2, 0), 0.5);
    CKArcTo deep(CKPoint(0, 0), CKPoint(2, 0), 2.0);
    EXPECT_EQ(shallow.getCenter(), CKPoint(1, 0.75));
    EXPECT_EQ(deep.getCenter(), CKPoint(1, -0.75));
    EXPECT_DOUBLE_EQ(shallow.getRadius(), 1.25);
    EXPECT_TRUE(shallow.verify());
    EXPECT_TRUE(deep.verify());
    EXPECT_LT(shallow.getSweepingAngle(), kPi);
    EXPECT_GT(deep.getSweepingAngle(), kPi);

    CKArcTo onCircle(2, 3, 5, 0.5, 2.0, true);
    EXPECT_TRUE(onCircle.verify());
    // This constructor sets the curvature to 1 whatever the sweep, here 1.5 radians, so it is no
    // measure of the bulge for arcs built from angles.
    EXPECT_EQ(onCircle.getCurvature(), 1.0);
    EXPECT_NEAR(onCircle.getSweepingAngle(), 1.5, 1e-12);
    // Radius times sweep, 5 * 1.5. The -1 below is no length: it is the answer as soon as a
    // transformer is passed, even a default one.
    EXPECT_NEAR(onCircle.calculateLength(CKPoint(), nullptr), 7.5, 1e-12);
    CKTransformer identity;
    EXPECT_EQ(onCircle.calculateLength(CKPoint(), &identity), -1.0);
}

TEST(ArcTo, CalcAngle)
{
    struct Case {
        double dx, dy, r, angle;
    };
    // Angles run from 0 up to a full turn, so (0, -1) gives 3/2 pi and not -1/2 pi. The result
    // depends on the radius handed in, not only on the direction: (10, 10) with radius 20 gives
    // arccos(10 / 20), a third of pi, where the direction alone would give a quarter.
    const Case cases[] = {
        {1, 0, 1, 0},           {0, 1, 1, kPi / 2},    {-1, 0, 1, kPi},
        {0, -1, 1, 3 * kPi / 2}, {0, 0, 0, 0},          // a zero vector is no NaN
        {10, 10, 20, kPi / 3},  // inside the radius: arccos(dx / r)
        {30, 0, 20, 0},         // beyond it: the vector's own length
    };
    for (const Case& c : cases)
        EXPECT_NEAR(CKArcTo::calcAngle(c.dx, c.dy, c.r), c.angle, 1e-12) << c.dx << "," << c.dy << "," << c.r;
}

TEST(ArcTo, ReversalKeepsTheBulge)
{
    CKArcTo arc(CKPoint(0, 0), CKPoint(2, 0), -0.5);
    arc.setSegmentStyle(CKSegment::STYLE_DOT);
    // The point passed in has no effect on the result: the new segment runs between the arc's own
    // two ends. The caller owns it and deletes it.
    CKArcTo* back = arc.getReverseSegment(CKPoint(99, 99));
    EXPECT_EQ(back->getStartPt(), CKPoint(2, 0));
    EXPECT_EQ(back->getEndPt(), CKPoint(0, 0));
    EXPECT_EQ(back->getCounterClockwise(), !arc.getCounterClockwise());
    // The curvature keeps its sign while the direction flips, so on a reversed arc the sign no
    // longer tells which way it runs. Ask getCounterClockwise for that.
    EXPECT_EQ(back->getCurvature(), -0.5);
    EXPECT_EQ(back->getStartAngle(), arc.getEndAngle());
    EXPECT_EQ(back->getTypeWord(), 2);
    EXPECT_NEAR(back->getSweepingAngle(), arc.getSweepingAngle(), 1e-12);
    delete back;
}

TEST(ArcTo, TransformFollowsMirrors)
{
    struct Case {
        const char* name;
        CKTransformer t;
        bool mirrors;
    };
    // The six numbers are two rows, x' = a x + b y + c and y' = d x + e y + f. The transformer
    // mirrors when a e - b d is negative: the quarter turn has 0 - (-1 * 1) = 1, the mirror across
    // the diagonal 0 - 1 * 1 = -1. The signs of single entries do not decide it, as the half turn
    // shows with two negative ones.
    const Case cases[] = {
        {"mirror in x", CKTransformer(-1, 0, 0, 0, 1, 0), true},
        {"half turn", CKTransformer(-1, 0, 0, 0, -1, 0), false},
        {"quarter turn", CKTransformer(0, -1, 5, 1, 0, 2), false},
        {"mirror across the diagonal", CKTransformer(0, 1, 0, 1, 0, 0), true},
        {"rotated mirror", CKTransformer(std::cos(1.0), std::sin(1.0), 0, std::sin(1.0), -std::cos(1.0), 0), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CKArcTo arc(0, 0, 1, 0, kPi / 2, true);
        // Taken before the transformation, as the arc is changed in place. The ends alone could
        // not tell the quarter circle from the remaining three quarters between the same points.
        const CKPoint mid(std::cos(kPi / 4), std::sin(kPi / 4));
        arc.transform(const_cast<CKTransformer*>(&c.t));
        EXPECT_EQ(arc.getCounterClockwise(), !c.mirrors);
        EXPECT_EQ(arc.getCurvature(), c.mirrors ? -1.0 : 1.0);
        EXPECT_TRUE(arc.verify());
        // Still the quarter circle, through the image of its middle.
        EXPECT_NEAR(arc.getSweepingAngle(), kPi / 2, 1e-9);
        LineVisitor v;
        arc.visit(&v, nullptr, CKPoint());
        bool throughMiddle = false;
        for (const CKPoint& p : v.lines)
            throughMiddle = throughMiddle || p.distance(mapped(mid, &c.t)) < 0.05;
        // The corners of the flattened arc need not hit the middle exactly, hence the distance of
        // 0.05. On the wrong way round no corner would come near it.
        EXPECT_TRUE(throughMiddle);
    }
    // A mirror inside the chain counts too.
    CKTransformer inner(1, 0, 0, 0, -1, 0);
    CKTransformer outer(1, 0, 3, 0, 1, 4);
    // The inner transformer is applied first: the start (1, 0) stays under the mirror and moves to
    // (4, 4), the end (0, 1) becomes (0, -1) and then (3, 3). The outer one alone does not mirror,
    // so looking only at its own numbers would give the wrong direction.
    outer.setInnerTransformer(&inner);
    CKArcTo arc(0, 0, 1, 0, kPi / 2, true);
    arc.transform(&outer);
    EXPECT_FALSE(arc.getCounterClockwise());
    EXPECT_EQ(arc.getStartPt(), CKPoint(4, 4));
    EXPECT_EQ(arc.getEndPt(), CKPoint(3, 3));
}

TEST(ArcTo, ExactBoxMatchesDenseSampling)
{
    struct Arc {
        double cx, cy, r, sa, ea;
        bool ccw;
    };
    // Beside plain arcs these hold one that passes angle 0 (5.5 to 0.7), a very short one, one
    // just short of a full turn (0.1 to 0.0999), one without sweep, and a small circle far from
    // the origin, where rounding weighs more.
    const Arc arcs[] = {
        {0, 0, 10, 0.3, 1.8, true},    {0, 0, 10, 0.3, 1.8, false},   {5, -2, 3, 5.5, 0.7, true},
        {1, 1, 100, 1.0, 1.0001, true}, {0, 0, 1, 0.1, 0.0999, true},  {-4, 7, 2.5, 2.0, 2.0, false},
        {1e5, 1e5, 0.5, 4.0, 1.0, false},
    };
    CKTransformer rotate(std::cos(0.4), -std::sin(0.4), 1, std::sin(0.4), std::cos(0.4), 2);
    CKTransformer squash(3, 0.8, 0, -0.2, 0.5, 7);
    CKTransformer mirror(-2, 0, 0, 0, 2, 0);
    CKTransformer chained(1, 0.5, 0, 0, 1, 0);
    chained.setInnerTransformer(&rotate);
    const CKTransformer* transformers[] = {nullptr, &rotate, &squash, &mirror, &chained};
    for (const Arc& a : arcs) {
        for (size_t k = 0; k < std::size(transformers); ++k) {
            const CKTransformer* t = transformers[k];
            CKArcTo arc(a.cx, a.cy, a.r, a.sa, a.ea, a.ccw);
            SCOPED_TRACE(testing::Message() << a.cx << "," << a.cy << " r " << a.r << " " << a.sa << "->" << a.ea
                                            << (a.ccw ? " ccw" : " cw") << " transformer " << k);
            CKRect box;
            // The far away point stands in for the current position. An arc knows its own start,
            // and a box that took in this point would be off by about 1e9.
            arc.updateBBox(CKPoint(-1e9, -1e9), box, const_cast<CKTransformer*>(t));
            // With 200000 steps even an almost full turn has steps of about 3.1e-5 radians. An
            // extreme missed by half a step is then short by some 1.2e-10 of the radius, well
            // below the tolerance.
            const CKRect sampled = sampledBox(arc, t, 200000);
            // Relative to the larger side of the box, as the radii go from 0.5 to 100. The tiny
            // last value keeps the tolerance above zero for the arc without sweep, whose box has
            // no size.
            const double tol = 1e-9 * std::max({sampled.width(), sampled.height(), 1e-300});
            EXPECT_NEAR(box.left, sampled.left, tol);
            EXPECT_NEAR(box.top, sampled.top, tol);
            EXPECT_NEAR(box.right, sampled.right, tol);
            EXPECT_NEAR(box.bottom, sampled.bottom, tol);
        }
    }
}

TEST(ArcTo, VisitFlattensTheTransformedArc)
{
    CKTransformer squash(3, 0.8, 10, -0.2, 0.5, 7);
    CKTransformer inverse = squash.getCounterTransformer();
    CKArcTo arc(2, 1, 20, 0.2, 4.0, true);
    LineVisitor v;
    arc.visit(&v, &squash, CKPoint());
    ASSERT_GT(v.lines.size(), 20u);
    // Compared exactly: the last point is the transformed end itself, so that a following segment
    // joins without a gap.
    EXPECT_EQ(v.lines.back(), mapped(arc.getEndPt(), &squash));
    std::vector<CKPoint> dense;
    for (int i = 0; i <= 40000; ++i) {
        const double a = 0.2 + 3.8 * i / 40000.0;
        dense.push_back(mapped(CKPoint(2 + 20 * std::cos(a), 1 + 20 * std::sin(a)), &squash));
    }
    // Every point lies on the transformed circle, every line within the
    // sagitta limit (0.002 squared) of the transformed arc.
    CKPoint prev = mapped(arc.getStartPt(), &squash);
    for (const CKPoint& p : v.lines) {
        // The transformed arc lies on an ellipse, so the points are taken back through the inverse
        // and measured on the original circle of radius 20.
        EXPECT_NEAR(mapped(p, &inverse).distance(arc.getCenter()), 20.0, 1e-9);
        const CKPoint mid((prev.x + p.x) / 2, (prev.y + p.y) / 2);
        double best = 1e300;
        for (const CKPoint& q : dense)
            best = std::min(best, mid.distance(q));
        // A squared distance of 0.002 is a distance of about 0.0447. The rest up to 0.05 leaves
        // room for the gaps between the dense samples, which are less than 0.007 apart.
        EXPECT_LT(best, 0.05);
        prev = p;
    }
}

TEST(ArcTo, HalfTurnsAreSplitAtOnce)
{
    // A tiny arc is within the limit as one piece: one mid point, one end.
    LineVisitor below;
    CKArcTo(0, 0, 0.01, 0, kPi - 1e-6, true).visit(&below, nullptr, CKPoint());
    EXPECT_EQ(below.lines.size(), 2u);
    LineVisitor half;
    CKArcTo(0, 0, 0.01, 0, kPi, true).visit(&half, nullptr, CKPoint());
    // From half a turn on the arc is cut in two before the limit is looked at. Each half gives its
    // middle and its end, so 2 * 2 = 4 lines although the circle is tiny.
    EXPECT_EQ(half.lines.size(), 4u);
}

// Equal angles mean no sweep at all, not a full circle. The visit still yields the middle and the
// end of its one piece, both on the start point, and the box shrinks to that point.
TEST(ArcTo, ArcWithoutSweep)
{
    CKArcTo arc(1, 2, 5, 1.0, 1.0, true);
    LineVisitor v;
    arc.visit(&v, nullptr, CKPoint());
    ASSERT_EQ(v.lines.size(), 2u);
    EXPECT_EQ(v.lines[0], arc.getStartPt());
    EXPECT_EQ(v.lines[1], arc.getStartPt());
    CKRect box;
    arc.updateBBox(CKPoint(), box, nullptr);
    EXPECT_EQ(box, CKRect(arc.getStartPt(), arc.getStartPt()));
    EXPECT_EQ(arc.calculateLength(CKPoint(), nullptr), 0.0);
    EXPECT_TRUE(arc.isDenegerated(CKPoint(), 0.0));
}

TEST(ArcTo, EndOffItsCircleStillEnds)
{
    // A non-uniform scale leaves the end 10 units off the new circle; the
    // flattening must still end, and at the end point.
    CKArcTo arc(0, 0, 10, 0, kPi / 2, true);
    CKTransformer stretch(2, 0, 0, 0, 1, 0);
    // The start moves from (10, 0) to (20, 0) while the end stays at (0, 10). The radius follows
    // the start and becomes 20, and verify reports that the end no longer fits.
    arc.transform(&stretch);
    EXPECT_EQ(arc.getEndPt(), CKPoint(0, 10));
    EXPECT_FALSE(arc.verify());

    LineVisitor v;
    arc.visit(&v, nullptr, CKPoint());
    ASSERT_FALSE(v.lines.empty());
    // Only a bound against runaway splitting, not an expected count.
    EXPECT_LT(v.lines.size(), 100000u);
    EXPECT_EQ(v.lines.back(), CKPoint(0, 10));

    CDC dc;
    arc.draw98(&dc, nullptr, nullptr);
    ASSERT_FALSE(dc.getCalls().empty());
    EXPECT_EQ(lineTargets(dc).back(), CPoint(0, 10));
    // The rectangle surrounds the end point, which is off the circle. Picking finds it because it
    // works on the same flattened lines that lead there.
    EXPECT_EQ(arc.InteractRect(CKRect(-1, 9, 1, 11), CKPoint(), nullptr, false), 1);
    EXPECT_EQ(arc.InteractRect(CKRect(100, 100, 101, 101), CKPoint(), nullptr, true), 0);
}

TEST(ArcTo, DamagedValuesEndQuietly)
{
    // A start angle near 1e240. Neighbouring doubles of that size lie much further apart than a
    // full turn, so adding or taking off one turn at a time would change nothing and never end.
    StringFeeder in("(ccw=1,sx=1,sy=0,ex=0,ey=1,cx=0,cy=0,r=1,sa=" + std::string(240, '9') + ",ea=1)");
    CKArcTo huge;
    char err[IKTextable::ERROR_SIZE] = "";
    ASSERT_EQ(huge.fromText(&in, err, nullptr), 1) << err;
    const double sweep = huge.getSweepingAngle();
    EXPECT_TRUE(sweep >= 0 && sweep <= 2 * kPi);
    LineVisitor v;
    // Nothing is asserted about the lines; what counts is that the visit returns.
    huge.visit(&v, nullptr, CKPoint());

    // A centre that is not a number spreads to every point computed from it, and comparisons with
    // such values are false. Visiting, picking and drawing answer with nothing, not even an end
    // point.
    CKArcTo broken(std::nan(""), 0, 1, 0, 1, true);
    LineVisitor w;
    broken.visit(&w, nullptr, CKPoint());
    EXPECT_TRUE(w.lines.empty());
    EXPECT_EQ(broken.InteractRect(CKRect(-10, -10, 10, 10), CKPoint(), nullptr, false), 0);
    CDC dc;
    broken.draw98(&dc, nullptr, nullptr);
    EXPECT_TRUE(dc.getCalls().empty());
}

TEST(ArcTo, HugeRadiiFlattenInABoundedNumberOfPieces)
{
    // A quarter of a circle of radius 3e11 would need some 10^7 chords at
    // the visiting limit; the flattening cuts no piece below 1/65536 of the
    // sweep (two chords a piece, through its middle) and still ends on the
    // arc's end point.
    for (double radius : {3e11, 1e15}) {
        SCOPED_TRACE(radius);
        CKArcTo arc(0, 0, radius, 0, kPi / 2, true);
        LineVisitor v;
        arc.visit(&v, nullptr, CKPoint());
        ASSERT_FALSE(v.lines.empty());
        EXPECT_LE(v.lines.size(), 2u * 65536u);
        // The tolerance is 1e-12 of the radius, which is 0.3 for 3e11 and 1000 for 1e15, since
        // coordinates of this size carry rounding errors in proportion.
        EXPECT_NEAR(v.lines.back().x, arc.getEndPt().x, 1e-3 * radius * 1e-9);
        EXPECT_NEAR(v.lines.back().y, arc.getEndPt().y, 1e-3 * radius * 1e-9);
    }
}

TEST(ArcTo, RectangleTest)
{
    CKArcTo arc(0, 0, 10, 0, kPi, true);  // the upper half, through (0, 10)
    CKTransformer squash(1, 0, 0, 0, 0.5, 0);
    struct Case {
        CKRect r;
        CKTransformer* t;
        int plain, crossOnly;
    };
    // With crossOnly an arc wholly inside the rectangle does not count, which only the third case
    // separates. The second rectangle covers the middle of the chord from (10, 0) to (-10, 0) and
    // is still missed: the arc is not closed. Under squash y is halved, so the top is at (0, 5),
    // and the rectangle that hit at 9 to 11 now misses.
    const Case cases[] = {
        {CKRect(-1, 9, 1, 11), nullptr, 1, 1},      // across the top of the arc
        {CKRect(-2, -2, 2, 2), nullptr, 0, 0},      // inside the circle, off the arc
        {CKRect(-20, -20, 20, 20), nullptr, 1, 0},  // around the whole arc
        {CKRect(-1, -11, 1, -9), nullptr, 0, 0},    // where the other half would be
        {CKRect(-1, 4, 1, 6), &squash, 1, 1},       // the squashed top
        {CKRect(-1, 9, 1, 11), &squash, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(arc.InteractRect(c.r, CKPoint(), c.t, false), c.plain) << c.r.left << "," << c.r.top;
        EXPECT_EQ(arc.InteractRect(c.r, CKPoint(), c.t, true), c.crossOnly) << c.r.left << "," << c.r.top;
    }
}

TEST(ArcTo, TextForm)
{
    CKArcTo arc(0, 0, 2, 0, kPi / 2, true);
    StringFeeder out;
    arc.writeText(&out);
    EXPECT_EQ(out.text(),
              "CKArcTo(ccw=1,sx=2.000000,sy=0.000000,ex=0.000000,ey=2.000000,cx=0.000000,cy=0.000000,r=2.000000,"
              "sa=0.000000,ea=1.570796,cv=1.000000)");

    // fromText starts at the opening parenthesis, so the class name is cut off first.
    StringFeeder in(out.text().substr(std::strlen("CKArcTo")));
    CKArcTo read;
    char err[IKTextable::ERROR_SIZE] = "";
    ASSERT_EQ(read.fromText(&in, err, nullptr), 1) << err;
    EXPECT_TRUE(read.getCounterClockwise());
    EXPECT_EQ(read.getStartPt(), CKPoint(2, 0));
    EXPECT_DOUBLE_EQ(read.getRadius(), 2.0);
    // The text has six decimals, so the angle comes back as 1.570796 and not as half of pi. A
    // round trip through text is not exact.
    EXPECT_DOUBLE_EQ(read.getEndAngle(), 1.570796);

    // Only what is named is set; nothing is recomputed; ccw keeps any
    // non-zero value as counter-clockwise and is written back as 1.
    CKArcTo partial(5, 6, 7, 0.5, 1.5, false);
    StringFeeder some("(ccw=3,sx=1,sy=2,ex=3,ey=4)");
    ASSERT_EQ(partial.fromText(&some, err, nullptr), 1) << err;
    EXPECT_TRUE(partial.getCounterClockwise());
    EXPECT_EQ(partial.getStartPt(), CKPoint(1, 2));
    EXPECT_EQ(partial.getEndPt(), CKPoint(3, 4));
    EXPECT_EQ(partial.getCenter(), CKPoint(5, 6));
    EXPECT_EQ(partial.getRadius(), 7.0);
    EXPECT_EQ(partial.getStartAngle(), 0.5);
    // Still the constructor's 1, although the arc was built clockwise and has been turned around
    // by the text: ccw does not touch the curvature.
    EXPECT_EQ(partial.getCurvature(), 1.0);
    StringFeeder again;
    partial.writeText(&again);
    EXPECT_EQ(again.text().substr(0, 14), "CKArcTo(ccw=1,");

    StringFeeder bad("(ccw=1.5)");
    // ccw takes whole numbers only. The message names the class and the offending value.
    EXPECT_EQ(partial.fromText(&bad, err, nullptr), -10);
    EXPECT_STREQ(err, "CKArcTo: Wrong value. (1.5)");
}

TEST(ArcTo, ArchiveFormByHand)
{
    CKArcTo arc(CKPoint(1, 0), CKPoint(0, 1), 0.5);
    // The fields in stored order: a 32-bit 2, start, end, centre, radius, both angles, the
    // direction as 32 bits, the curvature. That is 4 + 32 + 40 + 4 + 8 = 88 bytes. Computed values
    // are taken from the arc itself, so this checks the layout and not the geometry.
    Bytes expected;
    append<int32_t>(expected, 2);
    for (double v : {1.0, 0.0, 0.0, 1.0})
        append(expected, v);
    append(expected, arc.getCenter().x);
    append(expected, arc.getCenter().y);
    append(expected, arc.getRadius());
    append(expected, arc.getStartAngle());
    append(expected, arc.getEndAngle());
    append<int32_t>(expected, 1);
    append(expected, 0.5);
    ASSERT_EQ(expected.size(), 88u);

    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        // Written as an object pointer, so that the class tag goes ahead of the fields. ReadObject
        // below needs the tag to know which class to make.
        ar << static_cast<const CObject*>(&arc);
        ar.Close();
    }
    Bytes bytes = file.GetBytes();
    // After the new-class tag (0xFFFF, schema 1, the name "CKArcTo").
    const Bytes tag = {0xFF, 0xFF, 0x01, 0x00, 0x07, 0x00, 'C', 'K', 'A', 'r', 'c', 'T', 'o'};
    ASSERT_EQ(bytes.size(), tag.size() + expected.size());
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + static_cast<long>(tag.size())), tag);
    EXPECT_EQ(Bytes(bytes.begin() + static_cast<long>(tag.size()), bytes.end()), expected);

    CMemFile in(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&in, CArchive::load);
    // Asked for as the base class CKSegment; the tag decides that a CKArcTo comes back. The caller
    // owns the object.
    CObject* obj = ar.ReadObject(RUNTIME_CLASS(CKSegment));
    auto* read = dynamic_cast<CKArcTo*>(obj);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->getCenter(), arc.getCenter());
    EXPECT_EQ(read->getEndAngle(), arc.getEndAngle());
    EXPECT_EQ(read->getCounterClockwise(), arc.getCounterClockwise());
    EXPECT_EQ(read->getCurvature(), 0.5);
    delete obj;
}

TEST(ArcTo, Report)
{
    CMemFile file;
    CKReporter reporter(&file);
    CKArcTo(CKPoint(0, 0), CKPoint(2, 0), -1.0).report(&reporter);
    const Bytes bytes = file.GetBytes();
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "      CKArcTo: (0.00, 0.00) --> (2.00, 0.00), curvature=-1.000\n");
}

TEST(ArcTo, NativeDrawingWhereCirclesStayRound)
{
    CKArcTo arc(100, 100, 50, 0, kPi / 2, true);
    // Device coordinates as they are: angles increase in device numbers,
    // which the device calls clockwise.
    CDC plain;
    arc.draw(&plain, nullptr);
    ASSERT_EQ(plain.getCalls().size(), 2u);
    EXPECT_EQ(plain.getCalls()[0].kind, CDC::CALL_SETARCDIRECTION);
    EXPECT_EQ(plain.getCalls()[0].value, AD_CLOCKWISE);
    // The two corners of the box around the whole circle, then start and end of the arc: centre
    // 100 and radius 50 give 50 to 150.
    const std::vector<CPoint> expected = {{50, 50}, {150, 150}, {150, 100}, {100, 150}};
    EXPECT_EQ(plain.getCalls()[1].points, expected);
    // The current position must end up on the arc's end, where the next segment goes on.
    EXPECT_EQ(plain.GetCurrentPosition(), CPoint(100, 150));

    // A view that turns y upside down: counter-clockwise on the device.
    CKTransformer view(2, 0, 0, 0, -2, 400);
    CDC flipped;
    arc.draw(&flipped, &view);
    ASSERT_EQ(flipped.getCalls().size(), 2u);
    EXPECT_EQ(flipped.getCalls()[0].value, AD_COUNTERCLOCKWISE);
    // y becomes 400 - 2y: the centre goes to (200, 200), the radius to 100, and the end (100, 150)
    // to (200, 100).
    const std::vector<CPoint> expectedFlipped = {{100, 100}, {300, 300}, {300, 200}, {200, 100}};
    EXPECT_EQ(flipped.getCalls()[1].points, expectedFlipped);
}

TEST(ArcTo, RotatedOrStretchedArcsAreDrawnFlattened)
{
    CKArcTo arc(100, 100, 50, 0.3, 2.5, true);
    CKTransformer rotate(std::cos(0.7), -std::sin(0.7), 300, std::sin(0.7), std::cos(0.7), 50);
    CKTransformer stretch(2, 0, 0, 0, 0.5, 0);
    for (CKTransformer* t : {&rotate, &stretch}) {
        CDC dc;
        arc.draw(&dc, t);
        EXPECT_EQ(countCalls(dc, CDC::CALL_ARCTO), 0);
        const std::vector<CPoint> pts = lineTargets(dc);
        ASSERT_GT(pts.size(), 4u);
        EXPECT_EQ(pts.front(), CPoint(mapped(arc.getStartPt(), t)));
        EXPECT_EQ(pts.back(), CPoint(mapped(arc.getEndPt(), t)));
        // Every point lies on the transformed circle (within the rounding).
        const CKTransformer inverse = t->getCounterTransformer();
        for (const CPoint& p : pts) {
            const double r = mapped(CKPoint(p), &inverse).distance(arc.getCenter());
            // Rounding moves a point by up to half a unit each way, 0.71 in all, which a rotation
            // keeps. The inverse of stretch doubles the error in y to 1 and halves the one in x,
            // about 1.03 in all.
            EXPECT_NEAR(r, 50.0, t == &stretch ? 1.5 : 0.75);
        }
    }
    // Both ends on one device point: the native call would draw a whole circle.
    CKArcTo sliver(0, 0, 100, 0, 0.001, true);
    CDC dc;
    sliver.draw(&dc, nullptr);
    EXPECT_EQ(countCalls(dc, CDC::CALL_ARCTO), 0);
    EXPECT_EQ(lineTargets(dc).back(), CPoint(100, 0));
}

TEST(ArcTo, LineDrawingWithClip)
{
    CKArcTo arc(0, 0, 1000, 0, kPi, true);
    CDC full;
    arc.draw98(&full, nullptr, nullptr);
    // Reaches up to y = 300 on a radius of 1000, an angle of about 0.3 from the start, so roughly
    // a tenth of the half circle lies inside.
    const CKRect clip(900, -50, 1100, 300);
    CDC clipped;
    arc.draw98(&clipped, nullptr, &clip);
    const std::vector<CPoint> all = lineTargets(full);
    const std::vector<CPoint> some = lineTargets(clipped);
    EXPECT_LT(some.size(), all.size() / 2);
    // The end at (-1000, 0) is far outside the clip and is drawn to all the same, so the current
    // position stays right for what follows.
    EXPECT_EQ(some.back(), CPoint(arc.getEndPt()));
    // Inside the clip the drawing stays on the circle.
    for (const CPoint& p : some) {
        // Points outside the clip are not held to the circle, since the drawing may be coarser
        // there.
        if (clip.Contains(CKPoint(p))) {
            EXPECT_NEAR(CKPoint(p).distance(CKPoint(0, 0)), 1000.0, 1.0);
        }
    }
}
