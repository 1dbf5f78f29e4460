/*
 * Checks the geometric value types CKPoint, CKVector and CKRect: comparison, conversion to integer
 * types, arithmetic, measurement and text form. Several tests send a table of inputs and expected
 * results through one method and stream the input into the failure message, so the failing row can
 * be found. The text tests share two helpers: textOf collects what a value writes, and readInto
 * feeds text back, starting at the bracket after the class name. Coordinates compared with
 * EXPECT_EQ must match exactly, while operator== on points and rectangles allows a small
 * tolerance, so swapping one for the other changes what a test proves.
 */
#include "shapecore/model/point.h"
#include "shapecore/model/text_feeder.h"

#include <gtest/gtest.h>

#include "model/tree_text.h"
#include <climits>
#include <cmath>
#include <limits>
#include <string>

namespace {

constexpr double kPi = 3.141592653589793;

using tree_text::StringFeeder;

// A temporary does not bind to T&, so callers name the value first, as WritersAreByteExact does
// with p, q, v and r.
template <class T>
std::string textOf(T& value)
{
    StringFeeder f;
    value.writeText(&f);
    return f.text();
}

// Runs a reader on the text after the class name.
template <class T>
int readInto(T& value, const std::string& text, std::string* error = nullptr)
{
    StringFeeder f(text);
    // Zero-filled, so a reader that writes no message leaves an empty string; ReaderShape expects
    // exactly that for the texts it accepts.
    char err[IKTextable::ERROR_SIZE] = {};
    const int rc = value.fromText(&f, err, nullptr);
    // The string is replaced on each call, so a caller that reuses one sees only the message of
    // the latest read.
    if (error != nullptr)
        *error = err;
    return rc;
}

// ------------------------------------------------------------------ CKPoint

TEST(CKPointTest, EqualityToleranceIsInclusiveInXAndExclusiveInY)
{
    // One operand is zero, so the difference is exactly the literal 0.00005 and the limit itself
    // is tested without rounding: at that distance x still counts as equal and y no longer does.
    EXPECT_TRUE(CKPoint(0.0, 0.0) == CKPoint(0.00005, 0.0));
    EXPECT_FALSE(CKPoint(0.0, 0.0) == CKPoint(0.0, 0.00005));
    EXPECT_TRUE(CKPoint(0.0, 0.0) == CKPoint(0.0, 0.00004));
    EXPECT_FALSE(CKPoint(0.0, 0.0) == CKPoint(0.00006, 0.0));
    EXPECT_TRUE(CKPoint(0.0, 0.0) != CKPoint(0.0, 0.00005));
}

TEST(CKPointTest, ConstructionKeepsXAndYApartFromTheirStorageOrder)
{
    // The two values differ, so a constructor that swapped them would be caught.
    const CKPoint p(3.0, 4.0);
    EXPECT_EQ(p.x, 3.0);
    EXPECT_EQ(p.y, 4.0);
    const CKPoint q(POINT{-7, 9});
    EXPECT_EQ(q.x, -7.0);
    EXPECT_EQ(q.y, 9.0);
}

TEST(CKPointTest, ConversionToIntegerPointAddsHalfAndTruncates)
{
    struct Case {
        double x, y;
        int ex, ey;
    };
    // Adding 0.5 and truncating differs from rounding down for negatives: -2.7 + 0.5 = -2.2, which
    // truncates to -2 where floor would give -3. Values beyond the range of int stop at INT_MAX or
    // INT_MIN, and NaN becomes 0.
    const Case cases[] = {
        {-2.7, 2.5, -2, 3},
        {0.49, -0.49, 0, 0},
        {1.5, -1.5, 2, -1},  // truncation toward zero after adding 0.5
        {1e300, -1e300, INT_MAX, INT_MIN},
        {std::numeric_limits<double>::quiet_NaN(), 7.2, 0, 7},
    };
    for (const Case& c : cases) {
        const CPoint p = CKPoint(c.x, c.y);
        EXPECT_EQ(p.x, c.ex) << c.x;
        EXPECT_EQ(p.y, c.ey) << c.y;
    }
}

TEST(CKPointTest, VectorArithmetic)
{
    CKPoint p(1.0, 2.0);
    const CKVector v(0.5, -1.0);
    EXPECT_TRUE(p + v == CKPoint(1.5, 1.0));
    EXPECT_TRUE(p - v == CKPoint(0.5, 3.0));
    p += v;
    EXPECT_TRUE(p == CKPoint(1.5, 1.0));
    // Subtracting twice passes back through the start (1, 2) to (0.5, 3), so the second step shows
    // that -= works on the updated point.
    p -= v;
    p -= v;
    EXPECT_TRUE(p == CKPoint(0.5, 3.0));
}

TEST(CKPointTest, GetAngleCoversEveryDirection)
{
    struct Case {
        double x, y, angle;
    };
    // Angles run from 0 to just under a full turn, where atan2 would go negative for y below 0:
    // (0, -1) gives 3/2 pi = 4.712..., not -pi/2. Coincident points have no direction and give 0.
    const Case cases[] = {
        {1, 0, 0.0},
        {1, 1, kPi / 4},
        {0, 1, kPi / 2},
        {-1, 1, 3 * kPi / 4},
        {-1, 0, kPi},
        {-1, -1, 5 * kPi / 4},
        {0, -1, 4.71238898038469},
        {1, -1, 7 * kPi / 4},
        {0, 0, 0.0},
    };
    const CKPoint origin(0.0, 0.0);
    for (const Case& c : cases)
        EXPECT_NEAR(origin.getAngle(CKPoint(c.x, c.y)), c.angle, 1e-12) << c.x << "," << c.y;
    // Measured from the point itself, not the origin.
    EXPECT_NEAR(CKPoint(5, 5).getAngle(CKPoint(5, 2)), 4.71238898038469, 1e-12);
}

TEST(CKPointTest, PointsByDistanceAndProportion)
{
    const CKPoint a(0.0, 0.0);
    const CKPoint b(3.0, 4.0);
    // The points are 5 apart, so a distance of 10 means twice the vector (3, 4), past the target.
    // A negative distance goes the other way from the start.
    EXPECT_TRUE(a.getPointByDistance(b, 10.0) == CKPoint(6.0, 8.0));
    EXPECT_TRUE(a.getPointByDistance(b, -5.0) == CKPoint(-3.0, -4.0));
    // Coincident points: a copy of the start.
    EXPECT_TRUE(CKPoint(1, 1).getPointByDistance(CKPoint(1.00001, 1), 5.0) == CKPoint(1, 1));
    // A coordinate equal to the target's stays exactly as it was.
    const CKPoint v = CKPoint(1.0, 0.0).getPointByDistance(CKPoint(1.0, 10.0), 2.0);
    EXPECT_EQ(v.x, 1.0);
    EXPECT_DOUBLE_EQ(v.y, 2.0);

    EXPECT_TRUE(a.getPointByProportion(b, 0.5) == CKPoint(1.5, 2.0));
    EXPECT_TRUE(a.getPointByProportion(b, 2.0) == CKPoint(6.0, 8.0));

    CKPoint out;
    // The last argument acts as a least length between the two points: they are 5 apart, so 5.0 is
    // accepted and 5.0001 makes the call return false.
    EXPECT_TRUE(a.calculateByDistance(b, 2.5, out, 5.0));
    EXPECT_TRUE(out == CKPoint(1.5, 2.0));
    EXPECT_FALSE(a.calculateByDistance(b, 2.5, out, 5.0001));

    CKPoint mid;
    mid.setAsMidPt(CKPoint(-2, 4), CKPoint(6, 0));
    EXPECT_TRUE(mid == CKPoint(2, 2));
    EXPECT_DOUBLE_EQ(a.distance(b), 5.0);
    EXPECT_DOUBLE_EQ(a.distanceSqr(b), 25.0);
}

// ----------------------------------------------------------------- CKVector

TEST(CKVectorTest, NormalisationAndDegeneracy)
{
    // A vector this short counts as having no direction. Normalizing it gives an exact zero vector
    // instead of dividing by a length near zero.
    CKVector tiny(1e-14, 0.0);
    EXPECT_TRUE(tiny.isDegenerated());
    const CKVector n = tiny.getNormalizedVector();
    EXPECT_EQ(n.x, 0.0);
    EXPECT_EQ(n.y, 0.0);

    CKVector v(3.0, -4.0);
    EXPECT_FALSE(v.isDegenerated());
    EXPECT_DOUBLE_EQ(v.getMagnitude(), 5.0);
    EXPECT_DOUBLE_EQ(v.getMagnitudeSquare(), 25.0);
    v.normalize();
    EXPECT_DOUBLE_EQ(v.x, 0.6);
    EXPECT_DOUBLE_EQ(v.y, -0.8);

    const CKVector u = CKVector::getNormalizedVector(CKPoint(1, 1), CKPoint(1, 5));
    EXPECT_DOUBLE_EQ(u.x, 0.0);
    EXPECT_DOUBLE_EQ(u.y, 1.0);
    // Identical end points, given here as four numbers, also give the zero vector, so callers must
    // be ready for a result whose length is not 1.
    const CKVector w = CKVector::getNormalizedVector(2, 2, 2, 2);
    EXPECT_EQ(w.x, 0.0);
    EXPECT_EQ(w.y, 0.0);
}

TEST(CKVectorTest, ProductsRotationAndSums)
{
    const CKVector a(1.0, 2.0);
    const CKVector b(3.0, -1.0);
    EXPECT_DOUBLE_EQ(a.getCrossProduct(b), 1.0 * -1.0 - 2.0 * 3.0);
    EXPECT_DOUBLE_EQ(a.getDotProduct(b), 1.0);

    CKVector r(1.0, 0.0);
    // The cosine of the double nearest pi/2 is about 6e-17 rather than 0, so the rotated values
    // are compared within 1e-15 and not exactly.
    r.rotate(kPi / 2);
    EXPECT_NEAR(r.x, 0.0, 1e-15);
    EXPECT_NEAR(r.y, 1.0, 1e-15);
    r.scale(-2.0);
    EXPECT_NEAR(r.y, -2.0, 1e-15);

    const CKVector s = CKVector::getSumVector(a, b);
    EXPECT_EQ(s.x, 4.0);
    EXPECT_EQ(s.y, 1.0);
    EXPECT_TRUE(CKVector::getSumPoint(CKPoint(1, 1), a) == CKPoint(2, 3));
    // The vector runs from the first point to the second: (4 - 1, -1 - 1) = (3, -2). The overload
    // with four numbers must agree.
    const CKVector d = CKVector::getVector(CKPoint(1, 1), CKPoint(4, -1));
    EXPECT_EQ(d.x, 3.0);
    EXPECT_EQ(d.y, -2.0);
    const CKVector e = CKVector::getVector(1, 1, 4, -1);
    EXPECT_EQ(e.x, 3.0);
    EXPECT_EQ(e.y, -2.0);
}

TEST(CKVectorTest, DirectionTests)
{
    struct Case {
        CKVector a, b;
        bool same, opposite;
    };
    // The limit for "same direction" lies between the two slanted rows: a cosine 5e-7 short of 1
    // still passes, one 2e-4 short does not. Lengths play no part, as (3, 0) and (-2, 0) show.
    const Case cases[] = {
        {{1, 0}, {3, 0}, true, false},
        {{1, 0}, {-2, 0}, false, true},
        {{1, 0}, {0, 1}, false, false},
        {{1, 0}, {1, 0.001}, true, false},   // 1 - cos(0.001) = 5e-7
        {{1, 0}, {1, 0.02}, false, false},   // 1 - cos(0.02) = 2e-4
        {{0, 0}, {1, 0}, false, false},      // a degenerate vector has no direction
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a.isSameDirection(c.b), c.same) << c.b.x << "," << c.b.y;
        EXPECT_EQ(c.a.isOppositeDirection(c.b), c.opposite) << c.b.x << "," << c.b.y;
        EXPECT_EQ(c.a.isSameOrOppositeDirection(c.b), c.same || c.opposite);
    }
}

TEST(CKVectorTest, SweepAngleIsUnsigned)
{
    // A quarter turn to either side gives the same pi/2, so the result cannot tell which way to
    // turn.
    EXPECT_NEAR(CKVector(1, 0).getSweepAngle(CKVector(0, -1)), kPi / 2, 1e-15);
    EXPECT_NEAR(CKVector(1, 0).getSweepAngle(CKVector(0, 1)), kPi / 2, 1e-15);
    EXPECT_EQ(CKVector(1, 0).getSweepAngle(CKVector(-5, 0)), kPi);
    // The tolerance is much wider than for the right angles, since an arc cosine near 1 turns a
    // rounding error of 1e-16 into an angle of about 1e-8.
    EXPECT_NEAR(CKVector(2, 2).getSweepAngle(CKVector(1, 1)), 0.0, 1e-7);
    // The vectors point opposite ways, which would give pi, but one of length 1e-9 is treated as
    // having no direction and the answer is 0.
    EXPECT_EQ(CKVector(1e-9, 0).getSweepAngle(CKVector(-1, 0)), 0.0);
}

// ------------------------------------------------------------------- CKRect

TEST(CKRectTest, EmptyRectangle)
{
    // The empty rectangle is stored inside out, left above right and top above bottom, so the
    // first point united with it sets all four sides.
    CKRect r;
    EXPECT_EQ(r.left, 1e8);
    EXPECT_EQ(r.top, 1e8);
    EXPECT_EQ(r.right, -1e8);
    EXPECT_EQ(r.bottom, -1e8);
    EXPECT_FALSE(r.isValid());
    // Both sides are -2e8 long, and their plain product would be a positive 4e16; an invalid
    // rectangle must report 0 instead.
    EXPECT_EQ(r.getArea(), 0.0);
    EXPECT_LT(r.width(), 0.0);

    CKRect u;
    u.unionRect(CKRect());
    EXPECT_FALSE(u.isValid());
    // After one point the box has no width or height and yet is valid, so isValid does not mean
    // that there is any area.
    u.unionPoint(CKPoint(3, 4));
    EXPECT_TRUE(u == CKRect(3, 4, 3, 4));
    EXPECT_TRUE(u.isValid());

    CKRect box(0, 0, 10, 5);
    box.unionRect(CKRect());
    EXPECT_TRUE(box == CKRect(0, 0, 10, 5));
}

TEST(CKRectTest, ConstructionAndConversion)
{
    // Corners may come in any order: x values 5 and -2 become left -2 and right 5. The constructor
    // taking four numbers does no such sorting.
    const CKRect fromPoints(CKPoint(5, -1), CKPoint(-2, 3));
    EXPECT_TRUE(fromPoints == CKRect(-2, -1, 5, 3));
    const CKRect raw(5, 3, -2, -1);  // kept as given
    EXPECT_EQ(raw.left, 5.0);
    EXPECT_FALSE(raw.isValid());
    const CKRect fromInt(RECT{1, 2, 3, 4});
    EXPECT_TRUE(fromInt == CKRect(1, 2, 3, 4));
    // Each side is rounded like a point's coordinate: 9.49 + 0.5 = 9.99 gives 9, and -0.5 + 0.5
    // gives 0. The sides are not sorted, so top 1 stays above bottom 0.
    const CRect grid = CKRect(-2.7, 0.5, 9.49, -0.5);
    EXPECT_EQ(grid.left, -2);
    EXPECT_EQ(grid.top, 1);
    EXPECT_EQ(grid.right, 9);
    EXPECT_EQ(grid.bottom, 0);
    // Equality: left/right inclusive, top/bottom exclusive at 0.00005.
    EXPECT_TRUE(CKRect(0, 0, 1, 1) == CKRect(0.00005, 0, 1, 1));
    EXPECT_FALSE(CKRect(0, 0, 1, 1) == CKRect(0, 0.00005, 1, 1));
}

TEST(CKRectTest, MeasuresAndContainment)
{
    const CKRect r(0, 0, 10, 4);
    EXPECT_EQ(r.width(), 10.0);
    EXPECT_EQ(r.height(), 4.0);
    EXPECT_EQ(r.getArea(), 40.0);
    EXPECT_TRUE(r.Contains(CKPoint(10, 4)));
    EXPECT_TRUE(r.Contains(0.0, 2.0));
    EXPECT_FALSE(r.Contains(10.0001, 2.0));
    EXPECT_TRUE(r.Contains(CKRect(0, 0, 10, 4)));
    EXPECT_FALSE(r.Contains(CKRect(-1, 0, 10, 4)));
    EXPECT_TRUE(r.Intersects(CKRect(10, 4, 20, 20)));  // touching counts
    EXPECT_FALSE(r.Intersects(CKRect(10.1, 0, 20, 4)));
    EXPECT_FALSE(r.Intersects(CKRect(0, -5, 10, -0.1)));

    CKRect g(1, 2, 3, 4);
    // The amounts are added on both sides, so the width grows by twice the first: left 1 - 1 = 0,
    // right 3 + 1 = 4.
    g.inflateRect(1, 0.5);
    EXPECT_TRUE(g == CKRect(0, 1.5, 4, 4.5));
    // Both sides have to be within the limit; one side of 0.2 is enough to make the rectangle
    // count as real.
    EXPECT_TRUE(CKRect(0, 0, 0.1, 0.1).isDegenerated(0.1));
    EXPECT_FALSE(CKRect(0, 0, 0.1, 0.2).isDegenerated(0.1));
}

TEST(CKRectTest, SquaredDistanceIsToTheNearestCorner)
{
    struct Case {
        double x, y, expected;
    };
    const CKRect box(0, 0, 10, 10);
    // The gaps are taken to the nearer vertical and the nearer horizontal side, then squared and
    // added: (5, -1) gives 5*5 + 1*1 = 26, though the top edge is only 1 away. Points inside or on
    // the border give 0 instead; by the corner rule (5, 5) would give 50.
    const Case cases[] = {
        {5, -1, 26},     // level with the top edge: still the corner (0, 0) counts
        {-3, 5, 34},     // level with the left edge: x gap 3, y 5 to the nearer of top and bottom
        {12, 13, 13},    // beyond the corner (10, 10)
        {5, 5, 0},       // inside
        {10, 0, 0},      // on a corner
        {0, 7, 0},       // on an edge
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(box.getSqrDistance(CKPoint(c.x, c.y)), c.expected) << c.x << "," << c.y;
}

TEST(CKRectTest, GapsBetweenRectangles)
{
    const CKRect a(0, 0, 10, 10);
    const CKRect right(20, 5, 30, 15);   // 10 apart in x, overlapping in y
    const CKRect below(0, 13, 5, 20);    // 3 apart in y
    EXPECT_EQ(a.getXDistance(right), 10.0);
    EXPECT_EQ(right.getXDistance(a), 10.0);
    EXPECT_EQ(a.getYDistance(right), 0.0);
    EXPECT_EQ(a.getMinDistance(right), 0.0);
    EXPECT_EQ(a.getYDistance(below), 3.0);
    EXPECT_EQ(below.getYDistance(a), 3.0);
    // The smaller of the two gaps is returned, not the diagonal: 4 - 1 = 3 in x and 3 - 1 = 2 in y
    // give 2. Boxes that overlap in one direction therefore give 0 however far apart they are in
    // the other.
    EXPECT_EQ(CKRect(0, 0, 1, 1).getMinDistance(CKRect(4, 3, 5, 4)), 2.0);

    // Neighbours at ratio 0.2: each gap at most a fifth of each size.
    EXPECT_TRUE(a.isNeighbor(CKRect(11.5, 0, 21.5, 10), 0.2));
    // A fifth of the width 10 allows a gap of 2: the box above starts 1.5 away and passes, this
    // one 2.5 away and fails.
    EXPECT_FALSE(a.isNeighbor(CKRect(12.5, 0, 22.5, 10), 0.2));
    EXPECT_FALSE(a.isNeighbor(CKRect(12, 0, 13, 10), 0.2));  // the other box is too narrow
    EXPECT_TRUE(a.isNeighbor(CKRect(5, 5, 6, 6), 0.2));      // overlapping: no gaps
}

TEST(CKRectTest, IntersectLineTestsTheBorder)
{
    struct Case {
        CKPoint a, b;
        bool expected;
        const char* what;
    };
    const CKRect r(0, 0, 10, 10);
    // Y grows downward, so "below" means y over 10. The three falling diagonals differ in x + y: a
    // sum of 0 touches only the corner (0, 0) and counts, 1 crosses at (0, 1) and (1, 0), and -2
    // stays outside. A line that never reaches the border does not count, even inside.
    const Case cases[] = {
        {{2, 2}, {8, 8}, false, "wholly inside"},
        {{5, 5}, {15, 5}, true, "one end inside"},
        {{10, 10}, {20, 20}, true, "one end on the corner"},
        {{-5, 5}, {15, 5}, true, "horizontal through"},
        {{5, -5}, {5, 15}, true, "vertical through"},
        {{-5, -5}, {-1, 20}, false, "both left"},
        {{-5, 12}, {15, 11}, false, "both below"},
        {{-5, 5}, {5, -5}, true, "diagonal cutting a corner"},
        {{5, -10}, {6, 20}, true, "steep through top and bottom"},
        {{-5, 6}, {6, -5}, true, "diagonal clipping the corner"},
        {{-6, 4}, {4, -6}, false, "diagonal passing the corner outside"},
        {{-5, 20}, {20, 15}, false, "outside, slanted below"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(r.IntersectLine(c.a, c.b), c.expected) << c.what;
}

// --------------------------------------------------------------- text forms

TEST(ValueTextTest, WritersAreByteExact)
{
    CKPoint p(1.0, 2.0);
    EXPECT_EQ(textOf(p), "CKPoint(x=1.000000,y=2.000000)");
    // A tiny negative keeps its sign after rounding to six decimals, so "-0.000000" is expected
    // output and must not be tidied to "0.000000".
    CKPoint q(-0.0000004, 1234567.1234567);
    EXPECT_EQ(textOf(q), "CKPoint(x=-0.000000,y=1234567.123457)");
    CKVector v(-3.5, 0.25);
    EXPECT_EQ(textOf(v), "CKVector(x=-3.500000,y=0.250000)");
    CKRect r(1, -2, 3.0000006, 4);
    EXPECT_EQ(textOf(r), "CKRect(l=1.000000,t=-2.000000,r=3.000001,b=4.000000)");
    // Emptiness has no notation of its own; the inside-out bounds are written as ordinary numbers.
    CKRect empty;
    EXPECT_EQ(textOf(empty), "CKRect(l=100000000.000000,t=100000000.000000,r=-100000000.000000,b=-100000000.000000)");
}

TEST(ValueTextTest, TextReadsBackToEqualValues)
{
    CKPoint p(12.5, -7.125);
    // Starting from 99 makes a property that the reader failed to set show up in the comparison.
    CKPoint p2(99, 99);
    const std::string pt = textOf(p);
    ASSERT_EQ(readInto(p2, pt.substr(std::string("CKPoint").size())), 1);
    EXPECT_TRUE(p2 == p);

    CKVector v(-0.5, 3);
    CKVector v2;
    ASSERT_EQ(readInto(v2, textOf(v).substr(std::string("CKVector").size())), 1);
    // Exact comparison works because -0.5 and 3 survive six decimals unchanged; a value such as
    // 1/3 would not.
    EXPECT_EQ(v2.x, -0.5);
    EXPECT_EQ(v2.y, 3.0);

    CKRect r(-1, 2, 30, 40.5);
    CKRect r2;
    ASSERT_EQ(readInto(r2, textOf(r).substr(std::string("CKRect").size())), 1);
    EXPECT_TRUE(r2 == r);
}

TEST(ValueTextTest, ReaderShape)
{
    struct Case {
        const char* text;
        int rc;
        double x, y;
        const char* error;
    };
    // Each row starts from the point (1, 2), so a 1 or 2 in the result columns is the value before
    // reading. The code is 1 for success and -10 for refusal, and the message quotes the token at
    // which reading stopped. A comma may trail but not lead, and exponents are refused.
    const Case cases[] = {
        {"(y=5)", 1, 1, 5, ""},                       // a missing property keeps its value
        {"(y=-2 x=1.5)", 1, 1.5, -2, ""},             // any order, comma optional
        {"(x=1.5,)", 1, 1.5, 2, ""},
        {"()", 1, 1, 2, ""},
        {"(x=3,x=4)", 1, 4, 2, ""},                   // a repeated pair overwrites
        {"(z=CKFoo(a=\")\",b=(1)),y=7)", 1, 1, 7, ""},  // unknown property skipped whole
        {"(,x=1.5)", -10, 1, 2, "CKPoint: Wrong property name. (,)"},
        {"(x=1e5)", -10, 1, 2, "CKPoint: Wrong value. (1e5)"},
        {"x=1", -10, 1, 2, "CKPoint: Missing (. (x)"},
        {"(x 1)", -10, 1, 2, "CKPoint: Missing =. (1)"},
        {"(x=1", -10, 1, 2, "CKPoint: Wrong property name. (1)"},
    };
    for (const Case& c : cases) {
        CKPoint p(1, 2);
        std::string error;
        EXPECT_EQ(readInto(p, c.text, &error), c.rc) << c.text;
        EXPECT_EQ(p.x, c.x) << c.text;
        EXPECT_EQ(p.y, c.y) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
    CKRect r(1, 2, 3, 4);
    std::string error;
    // Properties not named keep their old values: only b and l change, and the unknown q is passed
    // over.
    EXPECT_EQ(readInto(r, "(b=9,q=1,l=-1)", &error), 1);
    EXPECT_TRUE(r == CKRect(-1, 2, 3, 9));
    EXPECT_EQ(readInto(r, "(l=x)", &error), -10);
    EXPECT_EQ(error, "CKRect: Wrong value. (x)");
    CKVector v;
    // Text holding only an unknown property is still a success; the code does not say that
    // anything was set.
    EXPECT_EQ(readInto(v, "(t=1)", &error), 1);
    EXPECT_EQ(readInto(v, "[", &error), -10);
    EXPECT_EQ(error, "CKVector: Missing (. ([)");
}

}  // namespace
