// Point bridges: the few questions of pure point geometry that the segment
// classes of the object model answer through the kernel (where two lines
// meet, the nearest point of a line or a cubic, a cubic's point and
// direction at a parameter, where two cubics cross, the cubics of an arc,
// the circle through three points).
//
// Each bridge copies CKPoint coordinates into the kernel's arguments, calls
// one kernel routine and copies the results back. CKPoint has a virtual
// table, so points are always copied field by field, never reinterpreted.
// The bridges keep no state, create no kernel records and never throw; a
// kernel status is passed back as it is, GEO_BAD_ARG for a missing argument.
// Routines that need kernel memory (the curve-curve intersection, the
// flattening fallback of the nearest-point search) answer GEO_NO_MEMORY
// outside CKKelmBase::initialize ... cleanUp.
#pragma once

#include <cstdint>

#include "shapecore/kernel/intersect_line_arc.h"
#include "shapecore/kernel/records.h"
#include "shapecore/kernel/status.h"

class CKPoint;

// Fills out[0..n-1] from n (x, y) pairs; nothing for a null array or n < 1.
void geoXYToPoints(int32_t n, const GeoXY* xy, CKPoint* out);

// Reverses n points in place; nothing for a null array or n < 2.
void geoReversePoints(int32_t n, CKPoint* points);

// The lines p1p2 and p3p4 (geoLineLineIntersect): kind 1 crossing (with t1
// on p1p2, t2 on p3p4 and the point), 6 parallel and apart, 7 one line. Any
// out pointer may be null; the parameters are not limited to 0..1.
GeoStatus geoLineLineIntersectPoints(int16_t* kind, double* t1, double* t2, CKPoint* point, const CKPoint& p1,
                                     const CKPoint& p2, const CKPoint& p3, const CKPoint& p4);

// The foot of p on the infinite line ab (geoNearestOnLine), its distance to
// p and its parameter along a to b (not limited to 0..1); a line with a
// squared length below 1e-13 gives b and parameter 1. Any out may be null.
GeoStatus geoPointLineNearest(const CKPoint& p, const CKPoint& a, CKPoint* foot, double* distance, const CKPoint& b,
                              double* t);

// The point of the cubic p0..p3 nearest to q (geoNearestOnBezier) with the
// caller's tolerance: the point, its curve parameter and its distance to q.
// Any out may be null.
GeoStatus geoPointCurveNearest(const CKPoint& p0, const CKPoint& p1, const CKPoint& p2, const CKPoint& p3,
                               const CKPoint& q, double tolerance, CKPoint* point, double* t, double* distance);

// The cubic p0..p3 at t (geoBezierEval): mode 0 the point, 1 the unit
// tangent, 2 the second derivative. GEO_BAD_ARG for another mode or a null
// out.
GeoStatus geoCurveEval(int mode, double* x, double* y, double t, const CKPoint& p0, const CKPoint& p1,
                       const CKPoint& p2, const CKPoint& p3);

// Room each output array of geoCurveCurveIntersect must have: the most hits
// the kernel's curve-curve search reports.
inline constexpr int32_t GEO_CURVE_CURVE_MAX_HITS = 14;

// The cubics a[0..3] and b[0..3] (geoBezierBezierIntersect) within tol: the
// hit count, the kind (1 points, 3 coincident, 4 overlapping), the
// parameters on a (t1) and on b (t2) and the points, each array with room
// for GEO_CURVE_CURVE_MAX_HITS entries. Count and kind are 0 on failure.
GeoStatus geoCurveCurveIntersect(const CKPoint* a, const CKPoint* b, double tol, int32_t& count, GeoHitKind& kind,
                                 double* t1, double* t2, CKPoint* points);

// The Bezier form of the counter-clockwise arc of the circle (cx, cy,
// radius) from startAngle over the non-negative sweep (geoArcToBeziers):
// count points, triples (incoming handle, node, outgoing handle) per node
// from the start to the end, into out, which holds `capacity` points (18
// always suffice). count 0 when the arc has no piece; GEO_BAD_ARG (count 0)
// for a null out, too small a capacity, a negative sweep or values that are
// not finite.
GeoStatus geoArcToCurves(int32_t& count, double radius, double cx, double cy, double startAngle, double sweep,
                         CKPoint* out, int32_t capacity);

// The centre of the circle through start, middle and end
// (geoCircleBy3Points); true when such a circle exists (the points are
// distinct and not on one line), with the centre written to `centre`;
// false leaves `centre` as it was.
bool geoArcBy3Points(const CKPoint& start, const CKPoint& middle, const CKPoint& end, CKPoint& centre);
