// Thinning of point runs by chord tests: a point is dropped when the points
// between its neighbours stay close enough to the chord joining them. The
// allowed deviation grows with the chord length and with how often the
// deviations change sign (pixel noise), while a single outlying point among
// well-aligned ones is kept as a vertex. A run is thinned as a whole, or
// inside each span of a classified run so that span boundaries survive.
//
// When a kept point is merged away (two chords become one), every point the
// merged chord replaces must also lie within the merge tolerance of it, so
// long gentle curves do not drift away from their points.
//
// Points are (x, y) pairs; counts and kept indexes are 32-bit.
#pragma once

#include <cstdint>

#include "platform/global_memory.h"
#include "shapecore/kernel/records.h"
#include "shapecore/kernel/status.h"
#include "shapecore/vectorize/span_list.h"

// Flag bit of the drivers: the run comes from an image converted to one bit
// at double resolution (second deviation curve, divisor 3.2).
inline constexpr int GEO_THIN_CONVERTED = 0x10;

// The chord test of the points s..e: 1 accepted, 0 rejected with the index
// to split at (nearEnd = 1 when that is e - 1). chord receives the chord
// length, margin the allowed deviation less the largest one.
int geoChordTest(int32_t s, int flags, const GeoXY* points, int32_t e, int32_t& split, double& chord, double& margin,
                 int& nearEnd, double tolerance, double divisor);
// The same with the deviation curve of the span thinning (flags not read).
int geoSpanChordTest(int32_t s, const GeoXY* points, int32_t e, int32_t& split, double& chord, double& margin,
                     int& nearEnd, double tolerance, double divisor);

// Thins n points (the array must have room for n + 1: point n receives a
// copy of the first point of a closed run or of the last of an open one).
// kept receives the kept indexes in order and chords (when given) the chord
// from each kept point to the next, the last one back to the first; both
// need room for n + 2 entries. Always GEO_OK (GEO_BAD_ARG for null arrays).
GeoStatus geoThinPoints(int flags, GeoXY* points, int32_t n, int closed, int32_t* kept, double* chords,
                        double tolerance, double divisor, int32_t& keptCount);

// Thins the run held in the movable block (room for count + 1 points at
// least) and replaces the block by a new one of the kept points (count + 3
// entries); chordBlock receives a new block of the chord lengths (count + 3
// entries). The tolerance is scaled by the roughness class (x0.85 class 1,
// x0.93 class 2). GEO_NO_MEMORY or GEO_BAD_ARG with the caller's block
// unchanged.
GeoStatus geoThinChain(int32_t& count, int flags, int roughnessClass, int closed, HGLOBAL& pointBlock,
                       HGLOBAL& chordBlock, double tolerance);
// geoThinChain for a caller that has no use for the chord lengths: the same
// kept points in the same new block, no chord block made.
GeoStatus geoThinChainPoints(int32_t& count, int flags, int roughnessClass, int closed, HGLOBAL& pointBlock,
                             double tolerance);

// Divisor of a span from how often the turn side changes inside it; the
// span runs from first to last (wrapping modulo n), or over the whole ring.
double geoSpanTurnDivisor(const int16_t* turns, int32_t first, int32_t last, int32_t n, bool wholeRing);

// Thins inside each span of a classified run, in place (the array needs room
// for n + 1 points); the spans' first and last become positions among the
// kept points, and a curve span left with fewer than two steps becomes a
// line. GEO_NO_MEMORY when a work array cannot be had (nothing changed);
// GEO_BAD_ARG for inconsistent spans.
GeoStatus geoThinSpans(int roughnessClass, const int16_t* turns, int32_t spanCount, GeoFitSpan* spans, int closed,
                       GeoXY* points, int32_t& n, double tolerance);
