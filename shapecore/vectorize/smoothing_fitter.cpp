#include "shapecore/vectorize/smoothing_fitter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "shapecore/kernel/movable_memory.h"
#include "shapecore/vectorize/curve_assembly.h"
#include "shapecore/vectorize/kept_arrays.h"
#include "shapecore/vectorize/point_chain.h"
#include "shapecore/vectorize/span_list.h"
#include "shapecore/vectorize/staircase.h"
#include "shapecore/vectorize/thinning.h"

namespace {

// The points the chain was last computed from, kept from one run to the
// next (a FitWork says whether they belong to its chain).
[[gnu::noinline]] std::vector<GeoXY>& chainBasis()
{
    thread_local std::vector<GeoXY> basis;
    return basis;
}

// The point chain's arrays kept from one run to the next: a traced image has
// hundreds of thousands of outlines, each of which needed four fresh blocks.
// Unlocked while kept; a chain of more than a few thousand points is freed
// instead.
[[gnu::noinline]] GeoPointChain& spareChain()
{
    thread_local struct Spare {
        GeoPointChain chain;
        ~Spare() { geoPointChainFree(chain); }
    } spare;
    return spare.chain;
}

// The kept arrays for a new run: the chain's count is the room they have
// (the entries hold values of earlier runs; every stage reads only those
// the point chain computation set for the current points).
void takeSpareChain(GeoPointChain& chain)
{
    GeoPointChain& spare = spareChain();
    if (spare.lengths == nullptr || spare.angles == nullptr || spare.codes == nullptr || spare.turns == nullptr) {
        geoPointChainFree(spare);
        spare = GeoPointChain{};
        return;
    }
    const size_t room = std::min({GlobalSize(spare.lengths) / sizeof(double), GlobalSize(spare.angles) / sizeof(double),
                                  GlobalSize(spare.codes) / sizeof(int16_t), GlobalSize(spare.turns) / sizeof(int16_t)});
    chain = spare;
    chain.count = static_cast<int32_t>(std::min<size_t>(room, INT32_MAX));
    chain.meanLength = 0.0;
    spare = GeoPointChain{};
}

// Gives the chain's arrays back to be kept (or frees them); the chain is
// left without arrays.
void keepChain(GeoPointChain& chain)
{
    GeoPointChain& spare = spareChain();
    if (spare.lengths == nullptr && chain.directions == nullptr && chain.lengths != nullptr &&
        GlobalSize(chain.lengths) / sizeof(double) <= kGeoKeptPoints) {
        geoPointChainUnlock(chain);
        spare = chain;
    } else {
        geoPointChainFree(chain);
    }
    chain = GeoPointChain{};
}

// The span list and the output arrays of a run, kept from one run to the
// next (the list starts empty and every output entry is set); given back
// after a run of more than a few thousand points.
struct RunArrays {
    std::vector<GeoFitSpan> spans;
    std::vector<GeoChordRecord> pairs;
    std::vector<GeoXY> points;
};

[[gnu::noinline]] RunArrays& runArrays()
{
    thread_local RunArrays arrays;
    return arrays;
}

struct RunArraysUse {
    RunArrays& a = runArrays();
    RunArraysUse() { a.spans.clear(); }
    ~RunArraysUse() { geoTrimKept(kGeoKeptPoints, a.spans, a.pairs, a.points); }
};

// Keeps the chain's arrays on every way out.
struct FitWork {
    GeoPointChain chain;
    // The chain holds all fields of exactly the points in chainBasis().
    bool basisValid = false;
    FitWork() { takeSpareChain(chain); }
    ~FitWork()
    {
        keepChain(chain);
        geoTrimKept(kGeoKeptPoints, chainBasis());
    }
};

// The chain of the current points with all fields used by the later stages.
// Its arrays are kept when they are large enough (the reset frees them when
// the run grew): every entry of the fields asked for is computed anew. A
// stage that left every point as it was (a thinning that kept them all)
// leaves the chain as it is, since it would be computed to the same values.
GeoStatus rebuildChain(FitWork& w, HGLOBAL block, int32_t n, int closed)
{
    GeoLocked<GeoXY> p(block);
    if (!p)
        return GEO_NO_MEMORY;
    std::vector<GeoXY>& basis = chainBasis();
    if (w.basisValid && w.chain.count == n && basis.size() == static_cast<size_t>(n) &&
        std::memcmp(basis.data(), p.get(), static_cast<size_t>(n) * sizeof(GeoXY)) == 0)
        return GEO_OK;
    w.basisValid = false;
    geoPointChainReset(w.chain, n);
    const int fields = GEO_CHAIN_LENGTHS | GEO_CHAIN_ANGLES | GEO_CHAIN_CODES | GEO_CHAIN_TURNS;
    if (geoComputePointChain(fields, w.chain, p.get(), closed) != 1)
        return GEO_NO_MEMORY;
    try {
        basis.assign(p.get(), p.get() + n);
        w.basisValid = true;
    } catch (const std::bad_alloc&) {
        // Without the copy the next rebuild computes the chain again.
    }
    return GEO_OK;
}

GeoStatus sharpen(int level, FitWork& w, HGLOBAL block, int32_t& n, double tolerance, int flags,
                  const GeoRunFitSetup& setup)
{
    int moved = 0;
    GeoStatus st;
    {
        GeoLocked<GeoXY> p(block);
        st = geoSharpenCorners(level, w.chain, setup.roughness, setup.closed, p.get(), n, moved, tolerance, flags,
                               setup.bounds);
    }
    if (geoFailed(st))
        return st;
    return moved != 0 ? rebuildChain(w, block, n, setup.closed) : GEO_OK;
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

GeoStatus geoFitPointRun(int32_t n, const GeoFitParams& params, const GeoRunFitSetup& setup, HGLOBAL& block,
                         GeoPath** out)
{
    const int closed = setup.closed != 0 ? 1 : 0;
    const int32_t least = closed != 0 ? 3 : 2;
    if (out == nullptr || block == nullptr || n < least || !(setup.resolution > 0))
        return GEO_BAD_ARG;
    const double tol = params.tolerance;
    const int flags = params.flags;
    const int level = params.sharpCorner;
    const bool clip = (flags & GEO_FIT_CLIP) != 0;
    auto progress = [&](int k) {
        if (setup.progress != nullptr)
            geoAddProgress(params.progressSwitch, setup.share * setup.steps[k], *setup.progress);
    };
    FitWork w;

    // Thinning and the point chain.
    GeoStatus st = geoThinChainPoints(n, 9, setup.roughness, closed, block, tol);
    if (geoFailed(st))
        return st;
    if (n < least)
        return GEO_BAD_ARG;
    progress(0);
    if (geoFailed(st = rebuildChain(w, block, n, closed)))
        return st;

    // Sharp corners and the second thinning.
    if (level != 0 && !clip && geoFailed(st = sharpen(level, w, block, n, tol, flags, setup)))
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
        if (geoFailed(st = geoThinChainPoints(n, flags, setup.roughness, closed, block, t)))
            return st;
        if (n < least)
            return GEO_BAD_ARG;
        progress(1);
        if (geoFailed(st = rebuildChain(w, block, n, closed)))
            return st;
        if (level != 0 && geoFailed(st = sharpen(level, w, block, n, cornerTol, flags, setup)))
            return st;
    }

    // Classes and spans, staircases, per-span thinning, revision.
    RunArraysUse arrays;
    std::vector<GeoFitSpan>& spans = arrays.a.spans;
    GeoClassSettings settings;
    settings.flags = flags & GEO_SPAN_FLAG_CLIP;
    settings.sharpCorner = level;
    settings.roundCorner = params.roundCorner != 0 ? 1 : 0;
    settings.roughnessClass = geoRoughnessClass(tol, w.chain);
    settings.closed = closed;
    settings.tolerance = tol;
    if (geoFailed(st = geoClassifyChain(settings, w.chain, spans)))
        return st;
    progress(2);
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
        if (moved != 0 && geoFailed(st = rebuildChain(w, block, n, closed)))
            return st;
    }
    {
        GeoLocked<GeoXY> p(block);
        GeoLocked<int16_t> turns(w.chain.turns);
        st = geoThinSpans(settings.roughnessClass, turns.get(), static_cast<int32_t>(spans.size()), spans.data(),
                          closed, p.get(), n, 0.8 * tol);
    }
    if (geoFailed(st))
        return st;
    if (n < least)
        return GEO_BAD_ARG;
    if (geoFailed(st = rebuildChain(w, block, n, closed)))
        return st;
    if (!clip) {
        if (geoFailed(st = geoSplitCurvesAtSharpPoints(w.chain, settings.roughnessClass, tol, closed, spans)))
            return st;
        if (geoFailed(st = geoReviseSpanBounds(settings, w.chain, spans)))
            return st;
    }
    if (spans.empty())
        return GEO_BAD_CODE;
    progress(3);

    // Output arrays in drawing units.
    std::vector<GeoChordRecord>& pairs = arrays.a.pairs;
    std::vector<GeoXY>& points = arrays.a.points;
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
        const double unit = setup.scale / setup.resolution;
        for (int32_t i = 0; i < n; ++i) {
            pairs[i] = {A[i], L[i] * unit};
            points[i] = {setup.originX + p[i].x / setup.resolution * setup.scale,
                         setup.originY + setup.scale * p[i].y / setup.resolution};
        }
        for (GeoFitSpan& s : spans)
            s.endAngle = A[geoWrapIndex(s.last, n)];
    }
    keepChain(w.chain);
    w.basisValid = false;

    // Assembly.
    GeoAssembly in;
    in.mode = 2;
    in.resolution = setup.resolution;
    in.spans = spans.data();
    in.spanCount = static_cast<int32_t>(spans.size());
    in.pairs = pairs.data();
    in.points = points.data();
    in.pointCount = n;
    in.closed = closed;
    in.roundCorner = settings.roundCorner;
    in.sharpCorner = level;
    in.tolerance = tol / setup.resolution;
    in.segmentBoxes = setup.segmentBoxes;
    st = geoBuildFittedPath(in, out);
    if (!geoFailed(st))
        progress(4);
    return st;
}

GeoStatus geoFitSmoothCurve(int32_t n, const GeoFitParams& params, HGLOBAL& block, GeoPath** out,
                            GeoProgress* progress, double weight)
{
    // The thinnings use roughness class 1, as the sharp-corner pass of an
    // open run uses roughness code 1.
    GeoRunFitSetup setup;
    setup.closed = 0;
    setup.roughness = 1;
    setup.progress = progress;
    setup.share = weight;
    const double steps[5] = {14, 14, 22, 25, 29};
    std::copy(std::begin(steps), std::end(steps), setup.steps);
    return geoFitPointRun(n, params, setup, block, out);
}
