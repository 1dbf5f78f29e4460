// Curve output assembly: the last stage of the fitting drivers. The spans
// of a classified, thinned run become one kernel path of lines and cubic
// Beziers: line spans become lines (with rounded inner corners when asked),
// curve spans Bezier chains through a fitted spline, and rounded-corner
// spans one Bezier each. At every span boundary a join code decides whether
// the path keeps a sharp corner or rounds it with a short fillet curve.
#pragma once

#include <cstdint>

#include "shapecore/kernel/records.h"
#include "shapecore/kernel/spline.h"
#include "shapecore/kernel/status.h"
#include "shapecore/vectorize/span_list.h"

// Join codes at the end of a span.
inline constexpr int GEO_JOIN_CURVE_SHARP = 200;
inline constexpr int GEO_JOIN_CURVE_SMOOTH = 201;
inline constexpr int GEO_JOIN_LINE_SHARP = 203;
inline constexpr int GEO_JOIN_LINE_SMOOTH = 204;
inline constexpr int GEO_JOIN_CORNER = 205;

struct GeoAssembly {
    int mode = 2;              // 2: lengths scale with the resolution; 1: no scaling
    double resolution = 1.0;   // 1 for smoothing
    const GeoFitSpan* spans = nullptr;
    int32_t spanCount = 0;
    const GeoChordRecord* pairs = nullptr; // per point: interior angle, length of the segment leaving it
    const GeoXY* points = nullptr;
    int32_t pointCount = 0;
    int closed = 0;            // 1: the points form a ring
    int roundCorner = 0;
    int sharpCorner = 4;       // levels above 4 act as 4, below 0 as 0
    double tolerance = 0.0;
    const GeoVector* startTangent = nullptr; // used when longer than 1e-4
    const GeoVector* endTangent = nullptr;
    // Whether the path's segment boxes are worked out; a path that is only
    // turned into an element right away has no use for them.
    bool segmentBoxes = true;
};

// Builds the path into *result (which the caller owns then), its record and
// arrays in one zero-filled block, with its segment boxes when asked for
// (otherwise they stay zero). GEO_BAD_ARG for
// a mode other than 1 or 2, a span kind outside line, curve and corner, or
// inconsistent input; GEO_NO_MEMORY.
GeoStatus geoBuildFittedPath(const GeoAssembly& in, GeoPath** result);

// The join code at the end of span k (GEO_BAD_ARG for an unknown kind).
int geoSpanJoinCode(const GeoAssembly& in, int32_t k);

// Pixel step p of the assembly and the short handle factor f(L).
double geoAssemblyPixelStep(int mode, double resolution);
double geoShortHandleFactor(double p, double length);

// The smooth join point of a curve end P toward Q (N the point after Q) and
// the control point next to it, both pushed to the side of PQ away from N.
void geoSmoothJoinPoint(GeoXY P, GeoXY Q, GeoXY N, double f, double pixel, GeoXY& join, GeoXY& control);

// Pulls the inner control points of each piece of the chain (3m + 1
// points) toward their end points so that they lie at most the allowed
// offset from the piece's chord (h = half the tolerance).
void geoLimitHandles(GeoXY* chain, int32_t count, double tolerance);

// The Bezier chain of a curve span through n points with their (angle,
// length) records: fitter knots weighted by the curve factor, spline end
// handles at the given positions (or zero handles), handles limited and
// pieces merged. chain needs 3n - 2 entries; count is the number written.
GeoStatus geoFitCurveSpan(const GeoXY* points, const GeoChordRecord* records, int32_t n, double curveFactor,
                          double tolerance, const GeoXY* startHandle, const GeoXY* endHandle, GeoXY* chain,
                          int32_t& count);
