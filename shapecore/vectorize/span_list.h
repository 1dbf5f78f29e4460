// The span list of a classified point run: lines, curves and rounded
// corners, each from one point of the run to another. Consecutive spans
// share their boundary point; the spans of a closed run cover the whole
// ring (the last may run past the end: last < first; a curve over the
// whole ring has last = first).
//
// Every point of a thinned run first gets a class: B (a corner or a point
// of a straight stretch), C (a point on a curve) or T (a tangent point of a
// rounded corner). Forbidden class patterns are rewritten, then the run is
// cut into spans. Two later passes split curves at sharp inner points and
// re-test the boundaries after the per-span thinning.
#pragma once

#include <cstdint>
#include <vector>

#include "shapecore/kernel/status.h"

struct GeoPointChain;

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

// Point classes.
inline constexpr int16_t GEO_CLASS_B = 1;
inline constexpr int16_t GEO_CLASS_C = 2;
inline constexpr int16_t GEO_CLASS_T = 3;

// Flag bit of the drivers that relaxes the short-segment rule and skips the
// span splitting and revision (clip mode).
inline constexpr int GEO_SPAN_FLAG_CLIP = 0x04;

// The chain's arrays, locked, as the classification reads them.
struct GeoChainView {
    int32_t n = 0;
    const double* lengths = nullptr;
    const double* angles = nullptr;
    const int16_t* codes = nullptr;
    const int16_t* turns = nullptr;
    double meanLength = 0.0;
};

// The settings of one classification.
struct GeoClassSettings {
    int flags = 0;          // only GEO_SPAN_FLAG_CLIP is read
    int sharpCorner = 4;    // sharp-corner level
    int roundCorner = 0;    // 1: rounded corners (T points) are made
    int roughnessClass = 1; // 1..3
    int closed = 0;         // 1 closed ring, 0 open run
    double tolerance = 0.0;
};

// Difference of two direction codes folded to 0..4.
int geoDirectionDistance(int difference);

// The class of point i after a point of class prev (the chain's lengths,
// angles, codes and turns must be present).
int16_t geoClassifyPoint(const GeoClassSettings& s, const GeoChainView& chain, int16_t prev, int32_t i);

// Rewrites the forbidden class patterns until a scan finds none; for an
// open run both end classes become B. Returns the start index of the walk
// (0 for an open run; the closed start comes from geoSpanStartIndex).
int32_t geoCleanClassPatterns(int16_t* classes, int32_t n, int closed);

// Start of the span walk on a closed ring.
int32_t geoSpanStartIndex(const int16_t* classes, int32_t n);

// Mean segment length and curve factor of the span first..last (last is
// unwrapped here). On an open run only the run's own segments count.
void geoSpanFactor(int32_t n, const double* lengths, const int16_t* codes, int32_t first, int32_t last,
                   int roughnessClass, double tolerance, int closed, double& curveFactor, double& meanLength);

// Cuts the class sequence into spans (appended to spans). GEO_BAD_CODE when
// the sequence cannot be cut (the spans found so far stay).
GeoStatus geoCutSpans(const int16_t* classes, int32_t start, const GeoChainView& chain, int roughnessClass,
                      double tolerance, int closed, std::vector<GeoFitSpan>& spans);

// Classifies, cleans and cuts the chain into spans. GEO_NO_MEMORY,
// GEO_NOT_FOUND for a chain without lengths, angles, codes or turns,
// GEO_BAD_CODE from the cutting.
GeoStatus geoClassifyChain(const GeoClassSettings& s, const GeoPointChain& chain, std::vector<GeoFitSpan>& spans);

// Splits curve spans at sharp inner points (below 45 degrees with a long
// neighbouring segment); factors of every curve are then recomputed.
GeoStatus geoSplitCurvesAtSharpPoints(const GeoPointChain& chain, int roughnessClass, double tolerance, int closed,
                                      std::vector<GeoFitSpan>& spans);

// Re-tests the span boundaries after thinning: merges neighbouring curves
// or lines and moves boundaries by one point where the class changed.
GeoStatus geoReviseSpanBounds(const GeoClassSettings& s, const GeoPointChain& chain, std::vector<GeoFitSpan>& spans);
