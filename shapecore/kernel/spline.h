// C2 cubic spline interpolation: knots for a run of points, a tridiagonal
// system for the de Boor points with the two end conditions as its first
// and last unknowns, and the conversion of the de Boor polygon into
// piecewise Bezier form. The model's spline through points and the curve
// fitter share these routines.
//
// Layouts, for n points and L = n - 1 intervals:
// - knots u[0..n-1], intervals D[i] = u[i+1] - u[i];
// - right-hand side of one coordinate, n + 2 values:
//   [x0, e1, x1, ..., x(L-1), e2, xL], e1 and e2 being the second and the
//   second-last de Boor points (the end conditions);
// - de Boor points of one coordinate d[0..L+2], d[0] = x0, d[L+2] = xL;
// - Bezier values of one coordinate b[0..3L]; piece k is b[3k..3k+3] and
//   the joints b[3k] are the interpolated points.
#pragma once

#include <cstdint>

#include "shapecore/kernel/records.h"
#include "shapecore/kernel/status.h"

// End-condition kinds of geoBezierControlsFromSpline; any other kind leaves
// the slot as the caller set it.
inline constexpr int GEO_SPLINE_END_BESSEL = 2;  // from the parabola through the three end points
inline constexpr int GEO_SPLINE_END_POINT = 3;   // the end point itself (zero handle)

// Distance of the end controls from the end points, as a share of the end chord.
inline constexpr double GEO_SPLINE_HANDLE_SHARE = 0.3;

// The spline through n (>= 2) points (xs[i], ys[i]) with the given start and
// end tangents (normalised when at least 0.0001 long, used as given
// otherwise): the end controls lie 0.3 of the end chord from the end points
// along the tangents. `count` carries the capacity of bx and by in and the
// number of Bezier points written out (3n - 2). GEO_BAD_ARG for fewer than
// two points, null arrays or a capacity below 3n - 2; GEO_NO_MEMORY;
// GEO_BAD_ARG from the system for empty knot intervals. The outputs are
// written only on success.
GeoStatus geoSplineThroughPoints(const double* xs, const double* ys, int32_t n, int32_t& count, double* bx,
                                 double* by, GeoVector startTangent, GeoVector endTangent);

// Centripetal knots: u0 = 0, u1 = 1, each further interval the previous one
// times sqrt(next chord / previous chord) (a chord below 0.0001 or a ratio
// below 0.0001 counts as 1).
void geoSplineKnots(double* knots, const double* xs, const double* ys, int32_t n);

// Per-point record of the fitter: interior angle at the point and the length
// of the chord to the next point.
struct GeoChordRecord {
    double angle = 0.0;
    double chord = 0.0;
};

// The fitter's knots: chord lengths lengthened by the turning angles at both
// ends of each chord, weighted by w. The first and last chord lengths are
// computed here from the points and stored in the records; the others are
// read from them. GEO_NO_MEMORY (nothing written) when the temporary angle
// array cannot be had, GEO_BAD_ARG for fewer than two points or null arrays.
GeoStatus geoChordLengthsAndAngles(const GeoXY* points, GeoChordRecord* records, double* knots, int32_t n, double w);

// Fills e1 (rhs[1]) by the start kind and e2 (rhs[L+1]) by the end kind;
// with L = 1 both come from the straight piece whatever the kinds.
void geoBezierControlsFromSpline(int startKind, int32_t intervals, const double* knots, int endKind, double* rhs);

// Builds, factors and solves the system once for both coordinates; the
// outputs receive the n + 2 de Boor points of each. GEO_NO_MEMORY when a
// work array cannot be had; GEO_BAD_ARG from the matrix or the factorisation.
GeoStatus geoSolveSplineSystem(int32_t n, const double* rhsX, const double* rhsY, const double* knots,
                               double* deBoorX, double* deBoorY);

// Rows 0..L of the system (rows 0 and L are identity rows, each interior row
// divided by D[i-1] + D[i]); GEO_BAD_ARG when such a sum is at most 1e-13.
GeoStatus geoSplineMatrix(const double* knots, double* sub, double* super, double* diag, int32_t intervals);

// LU factorisation without pivoting; GEO_BAD_ARG when a pivot is within
// 1e-13 of zero. pivots may be the diagonal and multipliers the
// sub-diagonal (each entry is read before it is replaced).
GeoStatus geoTridiagonalFactor(const double* diag, double* pivots, int32_t intervals, const double* sub,
                               const double* super, double* multipliers);

// Forward and back substitution of one right-hand side (layout above) into
// the de Boor points (out has n + 2 entries and also holds the forward
// substitution); GEO_BAD_ARG for null arrays.
GeoStatus geoTridiagonalSolve(int32_t intervals, const double* pivots, const double* multipliers, const double* super,
                              const double* rhs, double* out);

// De Boor points of one coordinate to its 3L + 1 Bezier values.
void geoKnotDerivatives(const double* knots, const double* deBoor, int32_t intervals, double* bezier);
