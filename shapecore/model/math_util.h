// Numeric helpers of the geometry library: tolerant comparison, rounding,
// angle arithmetic on [0, 2*pi), the crossing of two infinite lines and
// integer rectangles. All operations are static; angles are radians,
// counter-clockwise positive.
#pragma once

#include "platform/int_geometry.h"
#include "platform/types.h"

class CKPoint;

class CKMathUtil {
public:
    static constexpr double PI = 3.141592653589793;
    static constexpr double TWO_PI = 6.283185307179586;
    static constexpr double HALF_PI = 1.5707963267948966;

    virtual ~CKMathUtil() = default;

    // abs(a - b) <= tolerance.
    static bool isEqual(double a, double b, double tolerance);
    // Halves go away from zero (2.5 -> 3, -2.5 -> -3). Values beyond the int
    // range are clamped to it and NaN gives 0.
    static int round(double x);
    // The angle brought into [0, 2*pi) by whole turns. A value that is not
    // finite gives NaN.
    static double normalizeAngle(double a);
    // Normalised difference a - b; above pi/2 its complement to 2*pi.
    static double diffAngleSmall(double a, double b);
    // Sweep from a to b: clockwise (a - b, wrapped) when flag is true,
    // counter-clockwise (b - a, wrapped) when false.
    static double diffAngle(double a, double b, bool flag);
    // The middle of the sweep from a to b in the given direction.
    static double getMidAngle(double a, double b, bool ccw);
    // Whether angle lies on the sweep from start to end (ends included).
    static bool isWithinRangle(double angle, double start, double end, bool ccw);
    // Crossing of the infinite lines p1p2 and p3p4. False (outputs untouched)
    // when they are parallel within 1e-8; otherwise writes the crossing and
    // the parameters t on p1p2 and u on p3p4 through the pointers that are
    // not null, and returns true.
    static bool isLineLineIntersect(const CKPoint& p1, const CKPoint& p2, const CKPoint& p3, const CKPoint& p4,
                                    CKPoint* point, double* t, double* u);
    static void swapPoints(CKPoint& a, CKPoint& b);
    // r becomes the normalised rectangle spanned by a and b.
    static void setRect(const CPoint& a, const CPoint& b, CRect& r);
    // r = (x, y, x + size.cx, y + size.cy).
    static void setRectBySize(int x, int y, const SIZE& size, CRect& r);
};
