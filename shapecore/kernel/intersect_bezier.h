// Intersections of cubic Bezier curves with line segments and with each
// other.
//
// The line case is solved algebraically: the curve's distance from the
// line is a cubic in the curve parameter. Nearly straight curves go to the
// curve-curve routine instead. The curve-curve case is a subdivision search
// over pairs of curve pieces kept on a work stack from the kernel allocator;
// pairs that cannot meet are discarded with fat lines, pairs that are flat
// within the tolerance are intersected as chords, and the hits are
// de-duplicated and clustered in a ring sorted by the first curve's
// parameter. Coincident and overlapping curves are recognised and reported by
// the ends of the common piece.
//
// Curves of the curve-curve routines are eight doubles x0, y0, x1, y1, x2,
// y2, x3, y3 (the order of geoBezierToXY); the routines leave them unchanged.
// Results go into parallel arrays the caller provides.
#pragma once

#include <cstdint>

#include "shapecore/kernel/intersect_line_arc.h"
#include "shapecore/kernel/records.h"
#include "shapecore/kernel/status.h"

// Room every caller gives each output array of the curve-curve routines
// (geoBezierBezierIntersect, geoBezierBezierIntersectBoxed,
// geoLineBezierIntersectAsCurves): seven clusters of at most two hits each.
inline constexpr int32_t GEO_BEZIER_MAX_HITS = 14;

// Room that always suffices for geoBezierLineIntersect: its algebraic route
// gives at most 3 hits, but a nearly straight curve goes through the
// curve-curve routine, which can give up to GEO_BEZIER_MAX_HITS.
inline constexpr int32_t GEO_BEZIER_LINE_MAX_HITS = GEO_BEZIER_MAX_HITS;
// The least room geoBezierLineIntersect accepts.
inline constexpr int32_t GEO_BEZIER_LINE_MIN_ROOM = 3;

// ---------------------------------------------------------------------------
// Line by curve

// The cubic with control points curve[0..3] against the line segment l0-l1
// (all points y, then x) within the distance tol. The caller's arrays
// points, tCurve and tLine each hold `room` entries (at least
// GEO_BEZIER_LINE_MIN_ROOM). With room >= GEO_BEZIER_LINE_MAX_HITS no hit is
// ever dropped. With less room, a result of more hits than room is merged:
// the first and the last hit along the line are kept and the inner hit
// closest to its predecessor along the line is dropped, again and again,
// until the rest fits; *merged (when given) is set to 1 then, else to 0.
// Kind 0 or 1 from the algebraic route, which reports the simple roots of
// the curve's cubic only (a line touching the curve at a double root of a
// true cubic meets nothing there); whatever the curve-curve route gave for a
// nearly straight curve (3 and 4 included); 2 with no hits for a curve
// shrunk to a point or a line shorter than sqrt(1e-13).
// GEO_BAD_ARG for null arrays, room below the minimum, or a tolerance that is
// not positive and finite; otherwise GEO_OK or the negative status of a step.
GeoStatus geoBezierLineIntersect(const GeoPathPoint* curve, const GeoPathPoint& l0, const GeoPathPoint& l1,
                                 double tol, int32_t& count, GeoHitKind& kind, GeoPathPoint* points, double* tCurve,
                                 double* tLine, int32_t room, int* merged = nullptr);

// The coefficients of the cubic A t^3 + B t^2 + C t + D whose roots are the
// curve parameters where the curve meets the infinite line l0-l1.
void geoLineCubicCoefficients(const GeoPathPoint* curve, const GeoPathPoint& l0, const GeoPathPoint& l1,
                              double coeffs[4]);
// Effective degree of A t^3 + B t^2 + C t + D: 3, 2, 1, or -7 (no root).
int geoCubicDegree(double a, double b, double c, double d);
// Real roots of a t^2 + b t + c inside [-w, 1 + w], packed to the front;
// e is the small number of the discriminant tests. Answers the count (0..2).
int32_t geoQuadraticRootsInRange(double a, double b, double c, double w, double e, double roots[2]);
// Real roots of a t^3 + b t^2 + c t + d inside [-w, 1 + w] with e = 0.01 w
// and the scaling rule for small a against tol. A double root is not
// reported, only the simple root beside it. Answers the count (0..3).
int32_t geoCubicRootsInRange(double a, double b, double c, double d, double tol, double roots[3]);

// ---------------------------------------------------------------------------
// Curve by curve

// All hits of curves c1 and c2 within tol. Output arrays: room for
// GEO_BEZIER_MAX_HITS each; points are (x, y) pairs. Kind 0 none, 1 points,
// 3 coincident (hits: c1's ends), 4 overlap (hits: the ends of the common
// piece, or the ends of overlap clusters). Status GEO_OK; GEO_NO_MEMORY when
// the work stack cannot be created or grown; GEO_NOT_FOUND (count 0) when
// the hits cannot be clustered into seven groups; GEO_DEGENERATE from the
// chord routine; GEO_BAD_ARG for null arrays, coordinates that are not
// finite or a tolerance that is not positive and finite.
GeoStatus geoBezierBezierIntersect(const double* c1, const double* c2, double tol, int32_t& count, GeoHitKind& kind,
                                   double* t1, double* t2, GeoXY* points);

// As geoBezierBezierIntersect, after a test of the control boxes: boxes more
// than 0.0001 apart give nothing (GEO_OK), or kind 2 with GEO_NOT_FOUND when
// either curve's box is within tol in both x and y.
GeoStatus geoBezierBezierIntersectBoxed(const double* c1, const double* c2, double tol, int32_t& count,
                                        GeoHitKind& kind, double* t1, double* t2, GeoXY* points);

// The line (x0, y0, x1, y1) as a cubic is the first curve of
// geoBezierBezierIntersectBoxed.
GeoStatus geoLineBezierIntersectAsCurves(const double* line, const double* curve, double tol, int32_t& count,
                                         GeoHitKind& kind, double* t1, double* t2, GeoXY* points);

// 1 when p lies on the curve within tol, with its parameter t, the distance
// and the foot point; else 0.
int geoPointOnBezier(const double* curve, const GeoXY& p, double tol, double& t, double& distance, GeoXY& foot);

// Whether the piece [a, b] of curve x and the piece [c, d] of curve y
// coincide within tol: kind 3 or 0, and direction 1 (same) or 0 (reversed).
// Always GEO_OK (GEO_BAD_ARG for null curves).
GeoStatus geoBezierPiecesCoincide(const double* x, double a, double b, const double* y, double c, double d,
                                  double tol, GeoHitKind& kind, int& direction);

// ---------------------------------------------------------------------------
// Steps of the curve-curve search, for callers and tests that need one.

// The band around a piece's chord that contains the piece: signed distances
// [lo, hi] from the chord line through origin with unit direction u, and
// the extent [along0, along1] along the chord from origin.
struct GeoFatLine {
    GeoXY origin;
    GeoXY u;
    double lo = 0.0;
    double hi = 0.0;
    double along0 = 0.0;
    double along1 = 0.0;
};
void geoFatLine(const GeoXY* piece, GeoFatLine& fat);
// 1 when the piece q may meet the piece whose fat line is given, 0 when its
// control polygon lies wholly on one side of the band or of the extent, by
// more than `slack` (an allowance for rounding).
int geoFatLineClip(const GeoXY* q, const GeoFatLine& fat, double slack = 0.0);
// The four quarters of a piece on [a, b]: quarters[4 k .. 4 k + 3] are the
// control points of quarter k, intervals[2 k], intervals[2 k + 1] its range.
void geoBezierQuarters(const GeoXY* piece, double a, double b, GeoXY quarters[16], double intervals[8]);
// The piece of the curve on [a, b] (0 <= a < b <= 1, a < 1).
void geoBezierSubCurve(const GeoXY* curve, double a, double b, GeoXY out[4]);

// The work stack of the curve-curve search: point-sized entries from the
// kernel allocator, ten per pending pair (the first piece's four control
// points and interval, the second piece's likewise). It starts with 200
// entries and grows by 200 whenever fewer than 20 are free before a push.
struct GeoPairStack {
    GeoXY* entries = nullptr;
    int32_t used = 0;
    int32_t capacity = 0;
};
inline constexpr int32_t GEO_PAIR_STACK_STEP = 200;
inline constexpr int32_t GEO_PAIR_ENTRIES = 10;
// GEO_NO_MEMORY when the first block cannot be had.
GeoStatus geoPairStackCreate(GeoPairStack& stack);
// GEO_NO_MEMORY when the stack cannot grow (its contents stay valid).
GeoStatus geoPairStackPush(GeoPairStack& stack, const GeoXY* a, double a0, double a1, const GeoXY* b, double b0,
                           double b1);
// GEO_BAD_ARG when the stack is empty.
GeoStatus geoPairStackPop(GeoPairStack& stack, GeoXY* a, double& a0, double& a1, GeoXY* b, double& b0, double& b1);
void geoPairStackFree(GeoPairStack& stack);
