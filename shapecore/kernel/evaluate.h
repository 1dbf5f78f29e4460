// Evaluation of kernel segments at a parameter (point, unit tangent,
// second-order direction), the de Casteljau split of a cubic Bezier, and
// the adaptive flattening of a cubic into a polyline with parameters.
#pragma once

#include <cstdint>

#include "shapecore/kernel/math.h"
#include "shapecore/kernel/records.h"
#include "shapecore/kernel/status.h"

// Evaluation modes.
inline constexpr int GEO_EVAL_POINT = 0;   // the point
inline constexpr int GEO_EVAL_TANGENT = 1; // unit tangent toward increasing parameter
inline constexpr int GEO_EVAL_SECOND = 2;  // Bezier: second derivative; line: zero; arc: unit vector to the centre

// A segment given by its points from its start (a line 2, a Bezier 4, an arc
// 5 points) and the code after its start: 1 line, 3 Bezier, 4 arc; any other
// code GEO_BAD_CODE.
GeoStatus geoSegmentEval(const GeoPathPoint* seg, GeoCode nextCode, double t, int mode, double& x, double& y);
// Mode 0: start + t (end - start), t not limited; mode 1: unit direction
// (GEO_DEGENERATE and zero for a degenerate line); mode 2: zero; else GEO_BAD_ARG.
GeoStatus geoLineEval(int mode, const GeoPathPoint& start, const GeoPathPoint& end, double t, GeoVector& out);
// ctrl: four control points; coeffs may be null (computed from ctrl).
GeoStatus geoBezierEval(double& x, double& y, const GeoPathPoint* ctrl, const GeoBezierCoeffs* coeffs, double t,
                        int mode);
// t within 0.0001 of 0 or 1 snaps to it; outside -0.0001..1.0001 GEO_BAD_ARG.
GeoStatus geoArcEval(int mode, double& x, double& y, const GeoPathPoint& centre, double radius, double start,
                     double sweep, double t);

// de Casteljau at t: the halves are (P0, l1, l2, point) and (point, r1, r2, P3).
void geoBezierSplit(const GeoXY* ctrl, double t, GeoXY& point, GeoXY& l1, GeoXY& l2, GeoXY& r1, GeoXY& r2);
void geoBezierSplit(const GeoPathPoint* ctrl, double t, GeoPathPoint& point, GeoPathPoint& l1, GeoPathPoint& l2,
                    GeoPathPoint& r1, GeoPathPoint& r2);
// P0 exactly when |t| <= 1e-8, P3 exactly when |t - 1| <= 1e-8, else de Casteljau.
GeoStatus geoBezierPointAt(double t, const GeoXY* ctrl, GeoXY& point);
GeoStatus geoBezierPointAt(double t, const GeoPathPoint* ctrl, GeoPathPoint& point);

// Flatness tests of a cubic against a tolerance.
int geoBezierIsFlat(const GeoPathPoint* ctrl, double tolerance);
int geoBezierIsSmall(const GeoPathPoint* ctrl, double tolerance);
int geoBezierFlatTest(int smallTest, const GeoPathPoint* ctrl, double tolerance);

// The subdivision stack of one flattening: 256 control points (64 curves)
// and their parameter ranges.
inline constexpr int32_t GEO_BEZIER_STACK_POINTS = 256;
struct GeoBezierStack {
    GeoPathPoint points[GEO_BEZIER_STACK_POINTS];
    double ranges[GEO_BEZIER_STACK_POINTS / 2];
    int32_t count = 0; // points in use
};
// Push or pop one curve (four points); push answers GEO_STACK_FULL when the
// stack has no room, pop GEO_BAD_ARG when it is empty.
GeoStatus geoPushBezier(GeoBezierStack& stack, const GeoPathPoint* ctrl, double ta, double tb);
GeoStatus geoPopBezier(GeoBezierStack& stack, GeoPathPoint* ctrl, double& ta, double& tb);

// Flattens the cubic into vertices (y, x) from the kernel allocator, and,
// when params is not null, their curve parameters (also from the kernel
// allocator); arrays grow in blocks of 25 entries. The caller frees both
// with geoFree. Tolerances finer than 1e-11 of the curve's size count as
// that, and pieces whose control points lie within 1e-8 of their start
// count as flat. GEO_NO_MEMORY, GEO_STACK_FULL (subdivision deeper than
// the 64-curve stack, e.g. for coordinates that are not numbers),
// GEO_BAD_ARG for a negative or NaN tolerance; on failure nothing is
// handed out.
GeoStatus geoFlattenBezier(const GeoPathPoint* ctrl, double tolerance, GeoPathPoint*& vertices, int32_t& count,
                           double** params);
