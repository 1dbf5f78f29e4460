// CKMathUtil: rounding, angle arithmetic and the crossing of two lines.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "shapecore/model/math_util.h"
#include "shapecore/model/point.h"

namespace {
constexpr double kPi = CKMathUtil::PI;
constexpr double kTwoPi = CKMathUtil::TWO_PI;
}

TEST(MathUtil, RoundingGoesAwayFromZeroAtHalves)
{
    struct Case {
        double x;
        int expected;
    };
    // The halves go to 3 and -3, not to the nearest even number. Values beyond the range of int
    // stop at its limits, and NaN becomes 0.
    const Case cases[] = {
        {2.5, 3}, {-2.5, -3}, {-0.4, 0}, {0.49999, 0}, {2.4999, 2}, {-2.6, -3}, {0.0, 0},
        {1e12, INT_MAX}, {-1e12, INT_MIN}, {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CKMathUtil::round(c.x), c.expected) << c.x;
    EXPECT_TRUE(CKMathUtil::isEqual(1.0, 1.00005, 0.0001));
    // The tolerance itself still counts as equal; 0.5 is exact in binary, so no rounding blurs
    // this edge.
    EXPECT_TRUE(CKMathUtil::isEqual(1.0, 1.5, 0.5));
    EXPECT_FALSE(CKMathUtil::isEqual(1.0, 1.5001, 0.5));
}

TEST(MathUtil, AnglesAreBroughtIntoOneTurn)
{
    EXPECT_DOUBLE_EQ(CKMathUtil::normalizeAngle(-0.5), kTwoPi - 0.5);
    // A full turn maps to 0, so the result range includes 0 but not 2*pi.
    EXPECT_EQ(CKMathUtil::normalizeAngle(kTwoPi), 0.0);
    EXPECT_DOUBLE_EQ(CKMathUtil::normalizeAngle(3 * kTwoPi + 1.0), 1.0);
    EXPECT_DOUBLE_EQ(CKMathUtil::normalizeAngle(1.0), 1.0);
    // Far-off and non-finite values still return.
    const double far = CKMathUtil::normalizeAngle(1e300);
    // Neighbouring doubles near 1e300 lie much further apart than 2*pi, so subtracting single
    // turns would never make progress. Only the range is checked, not a particular angle.
    EXPECT_TRUE(far >= 0 && far < kTwoPi);
    EXPECT_TRUE(std::isnan(CKMathUtil::normalizeAngle(std::numeric_limits<double>::infinity())));
    EXPECT_TRUE(std::isnan(CKMathUtil::normalizeAngle(std::numeric_limits<double>::quiet_NaN())));
}

TEST(MathUtil, AngleDifferencesAndMiddles)
{
    // Above pi/2 the complement to 2*pi is returned.
    EXPECT_DOUBLE_EQ(CKMathUtil::diffAngleSmall(3 * kPi / 4, 0), 5 * kPi / 4);
    EXPECT_DOUBLE_EQ(CKMathUtil::diffAngleSmall(kPi / 4, 0), kPi / 4);
    // The raw difference is -6.1, which normalises to about 0.18. That is below pi/2 and is
    // returned as it is.
    EXPECT_DOUBLE_EQ(CKMathUtil::diffAngleSmall(0.1, 6.2), CKMathUtil::normalizeAngle(0.1 - 6.2));

    // The flag picks the direction: true takes the first angle minus the second, false the second
    // minus the first, each brought into one turn.
    EXPECT_DOUBLE_EQ(CKMathUtil::diffAngle(1.0, 0.5, true), 0.5);
    EXPECT_DOUBLE_EQ(CKMathUtil::diffAngle(0.5, 1.0, true), 0.5 + kTwoPi - 1.0);
    EXPECT_DOUBLE_EQ(CKMathUtil::diffAngle(0.5, 1.0, false), 0.5);
    EXPECT_DOUBLE_EQ(CKMathUtil::diffAngle(1.0, 0.5, false), 0.5 + kTwoPi - 1.0);

    EXPECT_DOUBLE_EQ(CKMathUtil::getMidAngle(0.5, 1.5, true), 1.0);
    EXPECT_DOUBLE_EQ(CKMathUtil::getMidAngle(1.5, 0.5, false), 1.0);
    // Crossing zero: the middle lies opposite the plain mean.
    EXPECT_DOUBLE_EQ(CKMathUtil::getMidAngle(6.0, 0.5, true), CKMathUtil::normalizeAngle(3.25 + kPi));
    // Taken the other way round, the arc from 0.5 to 1.5 spans about 5.28, and its middle is 1 +
    // pi, about 4.14.
    EXPECT_DOUBLE_EQ(CKMathUtil::getMidAngle(0.5, 1.5, false), CKMathUtil::normalizeAngle(1.0 + kPi));
}

TEST(MathUtil, RangeTestsInBothDirections)
{
    // The range from 6.0 up to 0.5 runs through zero and so contains 0.1. With false it runs down
    // from 6.0 to 0.5 and contains 3.0 instead.
    EXPECT_TRUE(CKMathUtil::isWithinRangle(0.1, 6.0, 0.5, true));
    EXPECT_FALSE(CKMathUtil::isWithinRangle(0.1, 6.0, 0.5, false));
    EXPECT_TRUE(CKMathUtil::isWithinRangle(3.0, 6.0, 0.5, false));
    EXPECT_TRUE(CKMathUtil::isWithinRangle(1.0, 0.5, 1.5, true));
    EXPECT_FALSE(CKMathUtil::isWithinRangle(2.0, 0.5, 1.5, true));
    EXPECT_TRUE(CKMathUtil::isWithinRangle(0.5, 0.5, 1.5, true));  // ends included
    EXPECT_TRUE(CKMathUtil::isWithinRangle(1.0, 1.5, 0.5, false));
    // Going down from 0.5 to 1.5 passes zero and covers all but the gap between them, so 2.0 is
    // inside.
    EXPECT_TRUE(CKMathUtil::isWithinRangle(2.0, 0.5, 1.5, false));
    EXPECT_TRUE(CKMathUtil::isWithinRangle(1.0 + kTwoPi, 0.5, 1.5, true));  // normalised first
}

TEST(MathUtil, LineCrossings)
{
    const CKPoint p1(0, 0), p2(2, 0), p3(1, -1), p4(1, 1);
    // The value -9 is none of the expected results, so an output that was not written would show.
    CKPoint hit(-9, -9);
    double t = -9, u = -9;
    ASSERT_TRUE(CKMathUtil::isLineLineIntersect(p1, p2, p3, p4, &hit, &t, &u));
    EXPECT_DOUBLE_EQ(hit.x, 1.0);
    EXPECT_DOUBLE_EQ(hit.y, 0.0);
    // t runs from p1 to p2 and u from p3 to p4: 0 + 0.5 * 2 gives x = 1, and -1 + 0.5 * 2 gives y
    // = 0.
    EXPECT_DOUBLE_EQ(t, 0.5);
    EXPECT_DOUBLE_EQ(u, 0.5);

    // Beyond the given points the parameters leave [0, 1].
    const CKPoint q3(5, 3), q4(5, 4);
    ASSERT_TRUE(CKMathUtil::isLineLineIntersect(p1, p2, q3, q4, &hit, &t, &u));
    EXPECT_DOUBLE_EQ(hit.x, 5.0);
    EXPECT_DOUBLE_EQ(t, 2.5);
    // From (5, 3) one step leads up to (5, 4), so reaching y = 0 takes -3 steps.
    EXPECT_DOUBLE_EQ(u, -3.0);
    // Each output pointer may be null when the caller does not need that value.
    EXPECT_TRUE(CKMathUtil::isLineLineIntersect(p1, p2, q3, q4, nullptr, nullptr, &u));

    // Parallel lines: false, outputs untouched.
    CKPoint untouched(-9, -9);
    double t2 = -9, u2 = -9;
    EXPECT_FALSE(CKMathUtil::isLineLineIntersect(p1, p2, CKPoint(0, 1), CKPoint(5, 1), &untouched, &t2, &u2));
    EXPECT_EQ(untouched.x, -9);
    EXPECT_EQ(untouched.y, -9);
    EXPECT_EQ(t2, -9);
    EXPECT_EQ(u2, -9);

    CKPoint a(1, 2), b(3, 4);
    CKMathUtil::swapPoints(a, b);
    EXPECT_EQ(a.x, 3);
    EXPECT_EQ(b.y, 2);
}

TEST(MathUtil, IntegerRectangles)
{
    CRect r;
    // The corners may come in any order: the smaller x and y become left and top, the larger ones
    // right and bottom.
    CKMathUtil::setRect(CPoint(5, -1), CPoint(-3, 7), r);
    EXPECT_EQ(r, CRect(-3, -1, 5, 7));
    // Right and bottom are position plus size: 2 + 10 and 3 + 20.
    CKMathUtil::setRectBySize(2, 3, CSize(10, 20), r);
    EXPECT_EQ(r, CRect(2, 3, 12, 23));
}
