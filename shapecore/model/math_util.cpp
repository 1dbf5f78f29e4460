/*
 * Works on plain doubles and integer rectangles without keeping state: each function computes from
 * its arguments alone. The angle functions bring their inputs through normalizeAngle first, so the
 * comparisons after it can assume values in [0, 2*pi) and need to handle only one wrap past zero.
 * The remaining functions solve for a line crossing, swap points and order rectangle corners.
 */
#include "shapecore/model/math_util.h"

#include "shapecore/model/point.h"

#include <climits>
#include <cmath>
#include <limits>

bool CKMathUtil::isEqual(double a, double b, double tolerance)
{
    return std::fabs(a - b) <= tolerance;
}

int CKMathUtil::round(double x)
{
    if (std::isnan(x))
        return 0;
    // The cast below truncates towards zero, so the half is added away from zero: -2.5 becomes
    // -3.0 and then -3.
    const double r = x >= 0 ? x + 0.5 : x - 0.5;
    // Converting a double outside the int range is undefined; clamp first.
    if (r >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (r <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(r);
}

double CKMathUtil::normalizeAngle(double a)
{
    if (!std::isfinite(a))
        return std::numeric_limits<double>::quiet_NaN();
    // Callers pass angles within a few turns, which whole-turn steps bring
    // into range exactly as before; far-off values are first reduced with
    // fmod so that the loops below always end.
    if (std::fabs(a) > 1024 * TWO_PI)
        a = std::fmod(a, TWO_PI);
    // This loop must run before the next one: a tiny negative such as -1e-20 plus TWO_PI rounds to
    // TWO_PI itself, which the second loop then brings to 0.
    while (a < 0)
        a += TWO_PI;
    while (a >= TWO_PI)
        a -= TWO_PI;
    return a;
}

double CKMathUtil::diffAngleSmall(double a, double b)
{
    const double d = normalizeAngle(normalizeAngle(a) - normalizeAngle(b));
    return d <= HALF_PI ? d : TWO_PI - d;
}

double CKMathUtil::diffAngle(double a, double b, bool flag)
{
    const double s = normalizeAngle(a);
    const double e = normalizeAngle(b);
    if (flag)
        return e <= s ? s - e : s + TWO_PI - e;
    return e >= s ? e - s : e + TWO_PI - s;
}

double CKMathUtil::getMidAngle(double a, double b, bool ccw)
{
    const double s = normalizeAngle(a);
    const double e = normalizeAngle(b);
    // The plain mean lies on the wanted sweep only when that sweep does not pass zero. From 350 to
    // 10 degrees counter-clockwise the mean is 180, and half a turn more gives 0.
    const double m = (s + e) / 2;
    if ((ccw && e >= s) || (!ccw && e <= s))
        return m;
    return normalizeAngle(m + PI);
}

bool CKMathUtil::isWithinRangle(double angle, double start, double end, bool ccw)
{
    const double a = normalizeAngle(angle);
    const double s = normalizeAngle(start);
    const double e = normalizeAngle(end);
    if (ccw) {
        if (e >= s)
            return s <= a && a <= e;
        // The sweep passes zero here, so the angle need satisfy only one of the two bounds.
        return a >= s || a <= e;
    }
    if (e <= s)
        return e <= a && a <= s;
    return a >= e || a <= s;
}

bool CKMathUtil::isLineLineIntersect(const CKPoint& p1, const CKPoint& p2, const CKPoint& p3, const CKPoint& p4,
                                     CKPoint* point, double* t, double* u)
{
    const double dx1 = p2.x - p1.x;
    const double dy1 = p2.y - p1.y;
    const double dx2 = p4.x - p3.x;
    const double dy2 = p4.y - p3.y;
    const double cx = p3.x - p1.x;
    const double cy = p3.y - p1.y;
    // Points (0,0), (2,0) and (1,-1), (1,1) give d = -4, t = u = 0.5 and the crossing (1,0).
    const double d = dy1 * dx2 - dx1 * dy2;
    if (std::fabs(d) <= 1e-8)
        return false;
    const double tt = (dx2 * cy - dy2 * cx) / d;
    const double uu = (dx1 * cy - dy1 * cx) / d;
    if (t != nullptr)
        *t = tt;
    if (u != nullptr)
        *u = uu;
    if (point != nullptr) {
        point->x = p1.x + tt * dx1;
        point->y = p1.y + tt * dy1;
    }
    return true;
}

void CKMathUtil::swapPoints(CKPoint& a, CKPoint& b)
{
    const CKPoint tmp(a);
    a = b;
    b = tmp;
}

void CKMathUtil::setRect(const CPoint& a, const CPoint& b, CRect& r)
{
    r.left = a.x < b.x ? a.x : b.x;
    r.right = a.x < b.x ? b.x : a.x;
    r.top = a.y < b.y ? a.y : b.y;
    r.bottom = a.y < b.y ? b.y : a.y;
}

void CKMathUtil::setRectBySize(int x, int y, const SIZE& size, CRect& r)
{
    r.SetRect(x, y, x + size.cx, y + size.cy);
}
