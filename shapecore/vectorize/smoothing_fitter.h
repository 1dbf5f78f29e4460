// The smoothing fitter: an open run of points in drawing units becomes one
// kernel path of lines and cubic Beziers. The run is thinned, its sharp
// corners are restored, its points classified into line, curve and corner
// spans, staircases on curves smoothed, each span thinned again, and the
// spans assembled into the path.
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

// Fits the n points held in the movable block (room for n + 7 entries) and
// stores the path in *out (owned by the caller then). The fitter may
// replace the block; the caller frees whatever block it holds afterwards.
// GEO_BAD_ARG for fewer than two points; GEO_NO_MEMORY; GEO_BAD_CODE when
// the classes of the run cannot be cut into spans.
GeoStatus geoFitSmoothCurve(int32_t n, const GeoFitParams& params, HGLOBAL& pointBlock, GeoPath** out);
