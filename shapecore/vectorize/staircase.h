// Staircase smoothing of curve runs: points traced along a gentle curve
// zigzag left, right, left; inside every run of consecutive curve spans the
// zigzag points move part of the way toward the chord of their neighbours.
// Lines and corners are not touched. Every test reads the positions as they
// were before the call, so a move never influences a later test.
#pragma once

#include <cstdint>

#include "shapecore/kernel/records.h"
#include "shapecore/kernel/status.h"
#include "shapecore/vectorize/span_list.h"

// Moves the zigzag points of the curve runs of the span list (points has
// the chain's count of entries). moved becomes 1 when any point moved.
// GEO_NO_MEMORY when the private copy cannot be had (nothing moved).
GeoStatus geoSmoothStaircases(int flags, const GeoPointChain& chain, GeoXY* points, const GeoFitSpan* spans,
                              int32_t spanCount, int& moved, double tolerance);

// 1 when codes[i-1], codes[i], codes[i+1] (and in mode 3 codes[i+2]) are
// even (indices wrap).
int geoAllAxisCodes(int32_t n, int32_t i, const int16_t* codes, int mode);

// Moves p toward the chord of its neighbours a and b (mode 1..3 along the
// bisector by a share of the distance to the chord, at most 0.4 tol;
// mode 4 a notch, by 0.6..2.2 tol). before and after are the lengths of the
// segments from a and to b.
void geoMoveTowardChord(int mode, GeoXY a, GeoXY& out, double tolerance, double before, double after, GeoXY b,
                        GeoXY p);

// Length of (P[i-1] - P[i]) + (P[i+1] - P[i]); 0 when its square is at
// most 1e-16 (indices wrap).
double geoBendLength(int32_t n, int32_t i, const GeoXY* points);
