// Small numeric routines shared by the whole kernel and the curve fitter:
// distances and unit vectors with their degeneracy thresholds, line-line
// intersection, feet of points on lines, angle normalisations, direction
// comparisons, cubic Bezier coefficients, guarded trigonometry and the boxes
// of arcs and cubics. The thresholds are part of the kernel's behaviour:
// other routines rely on exactly these values to decide what counts as
// degenerate, parallel or equal. All routines are allocation-free.
//
// Points are GeoPathPoint (y, x); vectors are GeoVector (x, y).
#pragma once

#include <cmath>
#include <cstdint>

#include "shapecore/kernel/records.h"
#include "shapecore/kernel/status.h"

inline constexpr double GEO_2PI = 6.283185307179586;
inline constexpr double GEO_PI = 3.141592653589793;
inline constexpr double GEO_HALF_PI = 1.5707963267948966;
inline constexpr double GEO_3HALF_PI = 4.71238898038469;

// ---------------------------------------------------------------------------
// Distances, vectors, feet

// The small measures below are inline: the intersections and the offset's
// crossing search call them for every pair of segments they try.

// Euclidean distance; 0 when the squared distance is not positive.
inline double geoDistance(const GeoPathPoint& a, const GeoPathPoint& b)
{
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double d2 = dx * dx + dy * dy;
    return d2 > 0.0 ? std::sqrt(d2) : 0.0;
}
// Distance; 0 when the squared distance is at most 1e-16.
inline double geoDistanceXY(double x1, double y1, double x2, double y2)
{
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    const double d2 = dx * dx + dy * dy;
    return d2 > 1e-16 ? std::sqrt(d2) : 0.0;
}
// Length; 0 when the squared length is not positive.
inline double geoVectorLength(double x, double y)
{
    const double d2 = x * x + y * y;
    return d2 > 0.0 ? std::sqrt(d2) : 0.0;
}
// Square root; 0 for a value not above 0.
inline double geoSafeSqrt(double value) { return value > 0.0 ? std::sqrt(value) : 0.0; }
// Divides by the length; squared length at most 1e-13: zero vector, GEO_DEGENERATE.
inline GeoStatus geoNormalize(GeoVector& v)
{
    const double d2 = v.x * v.x + v.y * v.y;
    if (!(d2 > 1e-13)) {
        v = GeoVector{};
        return GEO_DEGENERATE;
    }
    const double len = std::sqrt(d2);
    v.x /= len;
    v.y /= len;
    return GEO_OK;
}
// Unit vector from p to q; squared distance at most 1e-13: zero vector, GEO_DEGENERATE.
GeoStatus geoUnitVectorBetween(const GeoPathPoint& p, const GeoPathPoint& q, GeoVector& out);
// length = |q - p| (0 when its square is at most 1e-16); length at most 1e-8:
// both outs 0 and result 0; else dx = (q.x - p.x) / length,
// dy = (q.y - p.y) / length and result 1.
int geoUnitVector(double& length, const GeoPathPoint& p, const GeoPathPoint& q, double& dx, double& dy);
// Angle between u and v in 0..pi; GEO_NOT_FOUND (angle 0) when either
// vector is at most 1e-8 long.
GeoStatus geoVectorAngle(GeoVector u, GeoVector v, double& angle);
// Foot of p on the infinite line ab; line shorter than sqrt(1e-8): foot = p, result 0.
int geoPointLineFoot(const GeoPathPoint& p, const GeoPathPoint& a, const GeoPathPoint& b, GeoPathPoint& foot);
// Distance from p to its foot on ab; 0 when the squared distance is at most 1e-16.
void geoPointLineDistance(const GeoPathPoint& p, const GeoPathPoint& a, const GeoPathPoint& b, double& distance);
// Squared distance from p to the segment ab, ends included (a segment of
// no length: the distance to a).
inline double geoSegmentDistanceSqr(const GeoPathPoint& p, const GeoPathPoint& a, const GeoPathPoint& b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length2 = dx * dx + dy * dy;
    double t = length2 > 0.0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2 : 0.0;
    t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
    const double ex = p.x - (a.x + t * dx), ey = p.y - (a.y + t * dy);
    return ex * ex + ey * ey;
}
// Foot of p on the infinite line ab with its (unclamped) parameter; a line
// with squared length below 1e-13 gives b and parameter 1. Any out may be
// null. Always GEO_OK.
GeoStatus geoNearestOnLine(const GeoPathPoint& p, const GeoPathPoint& a, const GeoPathPoint& b, GeoPathPoint* foot,
                           double* distance, double* t);
// Lines p1p2 and p3p4: 1 when |d1 x d2| <= 1e-8 (parallel, nothing written),
// else 0 with the point and the parameters t (on p1p2) and s (on p3p4).
int geoLineLineParams(const GeoPathPoint& p1, const GeoPathPoint& p2, const GeoPathPoint& p3, const GeoPathPoint& p4,
                      GeoPathPoint& point, double& t, double& s);
// Kind 1 crossing (t, s, point), 6 parallel and apart, 7 coincident lines;
// outs start at 0 and may be null. Always GEO_OK.
inline constexpr int16_t GEO_LINES_CROSS = 1;
inline constexpr int16_t GEO_LINES_PARALLEL = 6;
inline constexpr int16_t GEO_LINES_COINCIDE = 7;
GeoStatus geoLineLineIntersect(const GeoPathPoint& p1, const GeoPathPoint& p2, const GeoPathPoint& p3,
                               const GeoPathPoint& p4, int16_t* kind, double* t, double* s, GeoPathPoint* point);

// ---------------------------------------------------------------------------
// Directions and angles

// 1 same direction (|1 - cos| < 0.0001), 2 opposite (only with the flag),
// else 0; status GEO_OK, or GEO_DEGENERATE (result 0) for a degenerate vector.
int geoSameDirection(int oppositeAllowed, GeoStatus& status, GeoVector u, GeoVector v);
// |u x v| <= tolerance: 1 when u.v >= 0, 2 when negative; else 3.
int geoParallelRelation(GeoVector u, GeoVector v, double tolerance);
// Signed turn from u to v in -pi..pi.
double geoAngleBetween(GeoVector u, GeoVector v);
// atan2(y, x), or the default when x^2 + y^2 < 2e-13.
double geoAtan2Or(double y, double x, double fallback);
// Into (-2pi, 2pi) with a 1e-13 margin (values within 1e-13 of +-2pi go near 0).
// Inline: the intersections' angle tests call it several times per hit.
inline double geoReduceAngle(double a)
{
    // Angles many turns away are first brought near the range, so that the
    // stepping below always ends (a huge value would not change by 2pi).
    if (std::fabs(a) > 64.0 * GEO_2PI)
        a = std::fmod(a, GEO_2PI);
    while (a + 1e-13 >= GEO_2PI)
        a -= GEO_2PI;
    while (a - 1e-13 <= -GEO_2PI)
        a += GEO_2PI;
    return a;
}
double geoWrapAngleToPi(double a);
double geoAngleTo2Pi(double a);
double geoAngleToMinus2Pi(double a);
double geoAlternateAngle(double a);
double geoSupplementAngle(double a);
// Quadrant 1..4 after one step into range.
int geoAngleQuadrant(double a);
// cos exactly 1 and sin exactly 0 when |a| <= 1e-8.
void geoSinCos(double a, double& cosine, double& sine);

// ---------------------------------------------------------------------------
// Comparisons, sorting, Bezier coefficients, boxes

double geoAbs(double a);
int geoNearlyEqual(double a, double b, double tolerance);
// 1 when every q <= p + 0.0001.
int geoBoxOverlapRest(double q1, double p1, double q2, double p2, double q3, double p3);

// A sort record: key and tag.
struct GeoTaggedKey {
    double key = 0.0;
    int32_t tag = 0;
};
// Selection sort ascending by key: at each position the first smallest
// remaining key is swapped in (key and tag together).
void geoSortTagged(int32_t count, GeoTaggedKey* records);

// Power form B(t) = a t^3 + b t^2 + c t + d of a cubic Bezier.
struct GeoBezierCoeffs {
    GeoPathPoint a; // P3 - P0 + 3 (P1 - P2)
    GeoPathPoint b; // 3 (P0 - 2 P1 + P2)
    GeoPathPoint c; // 3 (P1 - P0)
    GeoPathPoint d; // P0
};
// ctrl points to four consecutive control points.
GeoStatus geoBezierCoefficients(const GeoPathPoint* ctrl, GeoBezierCoeffs& out);
// xy holds four (x, y) pairs; out gets A.x, A.y, B.x, B.y, C.x, C.y, D.x, D.y.
void geoBezierCoefficientsXY(const double xy[8], double out[8]);
void geoExtendBoxByTwoPoints(double x1, double y1, double x2, double y2, GeoBox& box);
// Box of the arc of a circle (centre, radius) from `start` over the
// non-negative `sweep`, grown by half the pen width when it is above -1e-8.
void geoArcExtent(GeoBox& box, double penWidth, double cx, double cy, double radius, double start, double sweep);
// Value of the cubic at u = (1 - t) / t, scaled back: (u^3 c0 + 3u^2 c1 + 3u c2 + c3) t^3.
double geoCubicExtentCandidate(double u, double c0, double c1, double c2, double c3);
// Exact extent over 0..1 of the cubic with Bernstein values c0..c3, c0 <= c3.
void geoCubicExtent(double c0, double c1, double c2, double c3, double& minimum, double& maximum);
// The same for any order of the end values.
void geoCubicExtentOrdered(double c0, double c1, double c2, double c3, double& minimum, double& maximum);
// Extent of a cubic Bezier in x and y; always GEO_OK.
GeoStatus geoBezierExtentXY(const GeoPathPoint* ctrl, GeoPathPoint& minCorner, GeoPathPoint& maxCorner);
