// The records every stage of the curve fitter reads or fills: the parameter
// record and the output record of one fitted outline, and the small
// operations the fitting drivers share (handing an outline over to the
// result ring, progress, index wrapping, point utilities).
//
// Points here are (x, y) pairs of doubles (GeoXY).
#pragma once

#include <cstdint>

#include "shapecore/kernel/records.h"
#include "shapecore/kernel/status.h"

// Flag bits of GeoFitParams::flags.
inline constexpr int16_t GEO_FIT_OUTLINE_A = 0x01;
inline constexpr int16_t GEO_FIT_ALT_PROGRESS = 0x02;
inline constexpr int16_t GEO_FIT_CLIP = 0x04;
inline constexpr int16_t GEO_FIT_DIRECT_BITMAP = 0x08;
inline constexpr int16_t GEO_FIT_CONVERTED = 0x10;
inline constexpr int16_t GEO_FIT_OUTLINE_B = 0x20; // also widens the sharp-corner distance by 1.2
inline constexpr int16_t GEO_FIT_OUTLINE_C = 0x40;

// The fitter's and the vectoriser's parameters, filled by the smoothing and
// vectorising bridges.
struct GeoFitParams {
    int16_t words[2] = {};          // not read by the fitter
    double tolerance = 0.0;         // in the units of the points
    int16_t approxType = 0;         // carried, not read by the fitting stages
    int16_t sharpCorner = 0;        // sharp-corner level 0..4 (0: no sharp-corner pass)
    int16_t roundCorner = 0;        // round-corner switch (0 or 1)
    int16_t splitWord = 0;          // handed to the curve splitting (the bridges set 0)
    int16_t spareWord = 0;          // the bridges set 8; not read
    uint32_t rangeWord = 0;         // with GEO_FIT_ALT_PROGRESS: 30..55 (non-zero) or 40..70 (zero)
    int16_t flags = 0;              // GEO_FIT_* bits
    uint16_t outlineSelection = 0;  // outline mode of the tracer
    double spare = 0.0;             // not read
    uint8_t splitDirection = 0;     // clip mode: 1 = the box runs along the outline's side in y
    double boxWidths[2] = {};       // clip mode: width sources
    int16_t progressSwitch = 0;     // non-zero: the drivers advance the progress values
    int16_t secondSelection = 0;    // outline mode of the tracer
};

// The output of one fitted outline: the path fitted (owned until it is
// handed over) and the address of the head of the ring collecting results.
// Takes each finished path in place of the ring, in the order the ring
// would hold them, and owns it from then on. Answers GEO_OK or a failure.
struct GeoPathSink {
    GeoStatus (*take)(void* context, GeoPath* path) = nullptr;
    void* context = nullptr;
};

struct GeoFitOutput {
    GeoPath* path = nullptr;
    GeoEdge** results = nullptr;
    const GeoPathSink* sink = nullptr; // when set, paths go here, not to the ring
};

// Hands the record's path over to the ring: lines shorter than 1e-8 are
// removed first; a path left without segments is freed; otherwise it is
// wrapped in a new edge with the value and appended at the tail (or given
// to the record's sink, when it has one). The
// record's path is cleared whenever it was freed or handed over. GEO_OK
// when the record holds no path; the negative status of a step otherwise
// (the path then stays in the record).
GeoStatus geoEmitOutline(GeoFitOutput& output, GeoEdge*& ring, double value);

// A new edge with link 0, next and prev pointing to itself, the path, mark 0
// and the value; GEO_NO_MEMORY when the heap gives nothing, GEO_BAD_ARG for a
// null out pointer.
GeoStatus geoNewEdge(double value, GeoPath* path, GeoEdge** out);

// With a non-zero switch: current = min(100, current + step), and the
// reported value catches up with it once it lags by 5 or more.
void geoAddProgress(int16_t progressSwitch, int32_t step, int32_t& current, int32_t& reported);

// The fitting drivers' progress values (percentages) and the same rule on
// fractional steps.
struct GeoProgress {
    double current = 0.0;
    double reported = 0.0;
};
void geoAddProgress(int16_t progressSwitch, double step, GeoProgress& progress);

// The index brought into 0..n-1 by whole turns of n (unchanged for n <= 0).
int32_t geoWrapIndex(int32_t index, int32_t n);

// The same for n > 0, inline for the stages' inner loops: indices within
// one turn of the range (nearly all) are brought in without a division.
inline int32_t geoWrapRing(int64_t index, int32_t n)
{
    if (index >= 0) {
        if (index < n)
            return static_cast<int32_t>(index);
        if (index < 2 * static_cast<int64_t>(n))
            return static_cast<int32_t>(index - n);
    } else if (index >= -static_cast<int64_t>(n)) {
        return static_cast<int32_t>(index + n);
    }
    const int64_t m = index % n;
    return static_cast<int32_t>(m < 0 ? m + n : m);
}

// Copies n points (nothing for n <= 0 or null arrays).
void geoCopyPoints(GeoXY* destination, const GeoXY* source, int32_t n);

// The point at t on the way from (x1, y1) to (x2, y2); t may lie outside
// 0..1. Always GEO_OK.
GeoStatus geoLerpPoint(double x1, double y1, double x2, double y2, double t, GeoXY& out);
