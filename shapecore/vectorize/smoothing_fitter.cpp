#include "shapecore/vectorize/smoothing_fitter.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "shapecore/kernel/movable_memory.h"
#include "shapecore/vectorize/curve_assembly.h"
#include "shapecore/vectorize/point_chain.h"
#include "shapecore/vectorize/span_list.h"
#include "shapecore/vectorize/staircase.h"
#include "shapecore/vectorize/thinning.h"

namespace {

// The thinnings of the smoothing fitter use roughness class 1, as its
// sharp-corner pass uses roughness code 1.
constexpr int THIN_ROUGHNESS = 1;
constexpr int SHARP_ROUGHNESS = 1;

// Frees the chain and the chord block on every way out.
struct FitWork {
    GeoPointChain chain;
    HGLOBAL chords = nullptr;
    ~FitWork()
    {
        geoPointChainFree(chain);
        geoMovableFree(chords);
    }
};

// The chain of the current points with all fields used by the later stages.
GeoStatus rebuildChain(GeoPointChain& chain, HGLOBAL block, int32_t n)
{
    geoPointChainFree(chain);
    geoPointChainReset(chain, n);
    GeoLocked<GeoXY> p(block);
    if (!p)
        return GEO_NO_MEMORY;
    const int fields = GEO_CHAIN_LENGTHS | GEO_CHAIN_ANGLES | GEO_CHAIN_CODES | GEO_CHAIN_TURNS;
    return geoComputePointChain(fields, chain, p.get(), 0) == 1 ? GEO_OK : GEO_NO_MEMORY;
}

GeoStatus sharpen(int level, GeoPointChain& chain, HGLOBAL block, int32_t& n, double tolerance, int flags)
{
    int moved = 0;
    GeoStatus st;
    {
        GeoLocked<GeoXY> p(block);
        st = geoSharpenCorners(level, chain, SHARP_ROUGHNESS, 0, p.get(), n, moved, tolerance, flags);
    }
    if (geoFailed(st))
        return st;
    return moved != 0 ? rebuildChain(chain, block, n) : GEO_OK;
}

} // namespace

int geoRoughnessClass(double tolerance, const GeoPointChain& chain)
{
    const double m = chain.meanLength;
    const int32_t n = chain.count;
    double hi = 10.0, mid = 5.3;
    if (n > 50) {
        hi = 14.6;
        mid = 8.0;
    } else if (n <= 20) {
        hi = 6.6;
        mid = 3.3;
    }
    if (m > hi * tolerance)
        return 3;
    if (m > mid * tolerance)
        return 2;
    return 1;
}

GeoStatus geoFitSmoothCurve(int32_t n, const GeoFitParams& params, HGLOBAL& block, GeoPath** out)
{
    if (out == nullptr || block == nullptr || n < 2)
        return GEO_BAD_ARG;
    const double tol = params.tolerance;
    const int flags = params.flags;
    const int level = params.sharpCorner;
    const bool clip = (flags & GEO_FIT_CLIP) != 0;
    FitWork w;

    // 1. Thinning and the point chain.
    GeoStatus st = geoThinChain(n, 9, THIN_ROUGHNESS, 0, block, w.chords, tol);
    if (geoFailed(st))
        return st;
    if (n < 2)
        return GEO_BAD_ARG;
    if (geoFailed(st = rebuildChain(w.chain, block, n)))
        return st;

    // 2. Sharp corners and the second thinning.
    if (level != 0 && !clip && geoFailed(st = sharpen(level, w.chain, block, n, tol, flags)))
        return st;
    if (!clip && (level > 2 || ((flags & (GEO_FIT_CONVERTED | GEO_FIT_OUTLINE_B)) != 0 && level > 1))) {
        const double perimeter = n * w.chain.meanLength;
        double t;
        double cornerTol;
        if ((flags & (GEO_FIT_CONVERTED | GEO_FIT_OUTLINE_B)) != 0) {
            t = std::max(tol, 0.022 * perimeter);
            t = std::min(t, tol * (level == 3 ? 2.4 : (level == 4 ? 2.7 : 2.2)));
            cornerTol = std::max(0.75 * t, tol);
        } else {
            t = std::max(tol, 0.02 * perimeter);
            t = std::min(t, tol * (level == 3 ? 2.3 : (level == 4 ? 2.5 : 2.0)));
            cornerTol = t;
        }
        if (geoFailed(st = geoThinChain(n, flags, THIN_ROUGHNESS, 0, block, w.chords, t)))
            return st;
        if (n < 2)
            return GEO_BAD_ARG;
        if (geoFailed(st = rebuildChain(w.chain, block, n)))
            return st;
        if (level != 0 && geoFailed(st = sharpen(level, w.chain, block, n, cornerTol, flags)))
            return st;
    }

    // 3. Classes and spans, staircases, per-span thinning, revision.
    std::vector<GeoFitSpan> spans;
    GeoClassSettings settings;
    settings.flags = flags & GEO_SPAN_FLAG_CLIP;
    settings.sharpCorner = level;
    settings.roundCorner = params.roundCorner != 0 ? 1 : 0;
    settings.roughnessClass = geoRoughnessClass(tol, w.chain);
    settings.closed = 0;
    settings.tolerance = tol;
    if (geoFailed(st = geoClassifyChain(settings, w.chain, spans)))
        return st;
    try {
        spans.reserve(spans.size() + 1);
    } catch (const std::bad_alloc&) {
        return GEO_NO_MEMORY;
    }
    {
        int moved = 0;
        const double stairTol = clip ? std::max(tol, std::min(tol + std::pow(tol, 0.25), 1.5)) : tol;
        {
            GeoLocked<GeoXY> p(block);
            st = geoSmoothStaircases(settings.flags, w.chain, p.get(), spans.data(),
                                     static_cast<int32_t>(spans.size()), moved, stairTol);
        }
        if (geoFailed(st))
            return st;
        if (moved != 0 && geoFailed(st = rebuildChain(w.chain, block, n)))
            return st;
    }
    {
        GeoLocked<GeoXY> p(block);
        GeoLocked<int16_t> turns(w.chain.turns);
        st = geoThinSpans(settings.roughnessClass, turns.get(), static_cast<int32_t>(spans.size()), spans.data(), 0,
                          p.get(), n, 0.8 * tol);
    }
    if (geoFailed(st))
        return st;
    if (geoFailed(st = rebuildChain(w.chain, block, n)))
        return st;
    if (!clip) {
        if (geoFailed(st = geoSplitCurvesAtSharpPoints(w.chain, settings.roughnessClass, tol, 0, spans)))
            return st;
        if (geoFailed(st = geoReviseSpanBounds(settings, w.chain, spans)))
            return st;
    }
    if (spans.empty())
        return GEO_BAD_CODE;

    // 4. Output arrays (drawing units: offset 0, scale 1).
    std::vector<GeoChordRecord> pairs;
    std::vector<GeoXY> points;
    try {
        pairs.resize(n);
        points.resize(n);
    } catch (const std::bad_alloc&) {
        return GEO_NO_MEMORY;
    }
    {
        GeoLocked<GeoXY> p(block);
        GeoLocked<double> L(w.chain.lengths), A(w.chain.angles);
        if (!p || !L || !A)
            return GEO_NO_MEMORY;
        for (int32_t i = 0; i < n; ++i) {
            pairs[i] = {A[i], L[i]};
            points[i] = p[i];
        }
        for (GeoFitSpan& s : spans)
            s.endAngle = A[s.last];
    }
    geoPointChainFree(w.chain);

    // 5. Assembly.
    GeoAssembly in;
    in.mode = 2;
    in.resolution = 1.0;
    in.spans = spans.data();
    in.spanCount = static_cast<int32_t>(spans.size());
    in.pairs = pairs.data();
    in.points = points.data();
    in.pointCount = n;
    in.closed = 0;
    in.roundCorner = settings.roundCorner;
    in.sharpCorner = level;
    in.tolerance = tol;
    return geoBuildFittedPath(in, out);
}
