// The span list of a classified point run: lines, curves and rounded
// corners, each from one point of the run to another. Consecutive spans
// share their boundary point; the spans of a closed run cover the whole
// ring (the last may run past the end: last < first; a curve over the
// whole ring has last = first).
#pragma once

#include <cstdint>

inline constexpr int16_t GEO_SPAN_CURVE = 10;
inline constexpr int16_t GEO_SPAN_LINE = 20;
inline constexpr int16_t GEO_SPAN_ROUND_CORNER = 30;

struct GeoFitSpan {
    int16_t kind = 0;         // GEO_SPAN_CURVE, GEO_SPAN_LINE or GEO_SPAN_ROUND_CORNER
    int32_t first = 0;        // index of the first point (32-bit: runs may be long)
    int32_t last = 0;         // index of the last point
    double endAngle = 0.0;    // interior angle at the last point
    double curveFactor = 0.0; // curves and corners: 0.2..2.5; lines: 1
    double meanLength = 0.0;  // curves and corners: mean segment length over the span; lines: 0
};
