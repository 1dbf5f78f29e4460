// The fitting stages shared by the smoothing fitter and the vectoriser's
// curve mode: a run of points (open, or a closed ring) becomes one kernel
// path of lines and cubic Beziers. The run is thinned, its sharp corners are
// restored, its points classified into line, curve and corner spans,
// staircases on curves smoothed, each span thinned again, and the spans
// assembled into the path.
#pragma once

#include <cstdint>

#include "platform/global_memory.h"
#include "shapecore/kernel/records.h"
#include "shapecore/kernel/status.h"
#include "shapecore/vectorize/fit_records.h"

struct GeoPointChain;

// Roughness class 1..3 of a chain from its mean segment length against the
// tolerance (limits by the chain's size).
int geoRoughnessClass(double tolerance, const GeoPointChain& chain);

// How one run is fitted and where its points land.
struct GeoRunFitSetup {
    int closed = 0;            // 1: the n points form a ring
    int roughness = 1;         // class of the thinnings and code of the sharp-corner passes
    double resolution = 1.0;   // point units per drawing unit (at least 1)
    double originX = 0.0;      // output point = origin + scale * point / resolution
    double originY = 0.0;
    double scale = 1.0;
    GeoProgress* progress = nullptr; // advanced when the parameters' progress switch is set
    double share = 0.0;        // progress weight of this run
    const GeoBox* bounds = nullptr; // when set, sharp corners are restored only inside (point units)
    // Progress steps (times share) after the first thinning, the second
    // thinning, the classification, the span revision and the assembly.
    double steps[5] = {};
    // Whether the path gets its segment boxes (see GeoAssembly).
    bool segmentBoxes = true;
};

// Runs every stage on the n points held in the movable block (room for
// n + 7 entries) and stores the path in *out (owned by the caller then).
// The stages may replace the block; the caller frees whatever block it
// holds afterwards. GEO_BAD_ARG when fewer than two points (three on a ring)
// are left; GEO_NO_MEMORY; GEO_BAD_CODE when the classes cannot be cut into
// spans.
GeoStatus geoFitPointRun(int32_t n, const GeoFitParams& params, const GeoRunFitSetup& setup, HGLOBAL& pointBlock,
                         GeoPath** out);

// Fits the n points held in the movable block (room for n + 7 entries) and
// stores the path in *out (owned by the caller then). The fitter may
// replace the block; the caller frees whatever block it holds afterwards.
// GEO_BAD_ARG for fewer than two points; GEO_NO_MEMORY; GEO_BAD_CODE when
// the classes of the run cannot be cut into spans.
// Progress, when given, advances by weight times 14, 14, 22, 25 and 29.
GeoStatus geoFitSmoothCurve(int32_t n, const GeoFitParams& params, HGLOBAL& pointBlock, GeoPath** out,
                            GeoProgress* progress = nullptr, double weight = 1.0);
