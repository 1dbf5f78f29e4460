// Merging of Bezier chains: consecutive pieces of a chain (typically a
// spline with one piece per point interval) that turn steadily in one
// direction are replaced by one cubic, as long as that cubic stays within
// distance-dependent tolerances of sample points of the pieces it replaces.
//
// A chain is 3m + 1 (x, y) points; piece k is points 3k .. 3k + 3 and the
// joints are the points 3k. Knots: one per joint (the spline knot of the
// interpolated point), placing the joints of a run along the merged cubic.
#pragma once

#include <cstdint>

#include "shapecore/kernel/records.h"
#include "shapecore/kernel/status.h"

// The most pieces one merged cubic replaces.
inline constexpr int32_t GEO_MERGE_MAX_PIECES = 8;
// The largest turn (degrees) between the first and the last leg of a run.
inline constexpr double GEO_MERGE_MAX_TURN = 125.0;

// Sample points of a growing run with one tolerance each, two per piece.
struct GeoMergeSamples {
    GeoXY points[2 * GEO_MERGE_MAX_PIECES];
    double tolerances[2 * GEO_MERGE_MAX_PIECES] = {};
    int32_t count = 0;
};

// Merges runs of pieces of the chain in place; `count` is the point count in
// and out (3 x pieces + 1; a chain without a piece comes back with count 1).
// The first point stays. GEO_BAD_ARG for null arrays.
GeoStatus geoMergeBezierChain(GeoXY* chain, const double* knots, int32_t& count, double tolerance);

// Refits the m pieces (2..8) from runStart (point 3s of the chain) as one
// cubic with the start direction t0 and the backward end direction t1;
// knots[0..m] are those of the run's joints. m = 2 starts the samples
// afresh, every larger m adds two of its last piece. GEO_OK with the cubic
// in out[0..3], GEO_FIT_REJECTED, or GEO_BAD_ARG for a joint parameter
// outside 0..1 or an m outside 2..8.
GeoStatus geoRefitRun(const GeoXY* runStart, GeoMergeSamples& samples, GeoXY out[4], const double* knots, int32_t m,
                      GeoVector t0, GeoVector t1, double tolerance);

// The cubic p0, p0 + alpha t0, p3 + beta t1, p3 through q at parameter s:
// GEO_OK when both handles are not negative, GEO_FIT_REJECTED otherwise
// (alpha = beta = -1 when the system is singular).
GeoStatus geoHandlesThroughPoint(GeoXY p3, double& alpha, double s, GeoVector t0, GeoVector t1, GeoXY q, double& beta,
                                 GeoXY p0);

// The allowed distance of a sample of a piece from a to b under tolerance t:
// tight for short pieces, growing to t for pieces of 40 t or more.
double geoSampleTolerance(double t, GeoXY a, GeoXY b);

// The algebraic distance of q from the cubic p[0..3] (value of the implicit
// equation over the length of its gradient): 1 when at most the tolerance,
// else 0; a vanishing gradient gives 9999.9 and 0.
int geoImplicitDistance(const GeoXY p[4], GeoXY q, double tolerance, double& distance);

// Leg modes of geoLegWithinChordAngle.
inline constexpr int GEO_LEG_FIRST = 110; // p1 - p0
inline constexpr int GEO_LEG_LAST = 111;  // p3 - p2
// 1 when the leg and the chord p3 - p0 are both longer than 1e-8 and meet at
// less than 70 degrees; else 0.
int geoLegWithinChordAngle(const GeoXY p[4], int mode);

// The point of the cubic at t, evaluated from the nearer end.
void geoBezierPointBernstein(const GeoXY p[4], double t, double& x, double& y);
