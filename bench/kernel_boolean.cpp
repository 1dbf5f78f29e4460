// Union and difference of two random simple polygons of 1,000 to 28,000
// edges each, coordinates rounded to 3 decimals:
//  - star: sorted random angles with random radii around two nearby
//    centres, so that the contours cross at very many points;
//  - smooth: evenly spaced angles on a wavy outline, the two copies shifted
//    and phased, so that they cross at a few dozen points only.
// Each case reports our time per operation and the number of contours in the
// result; when the polyclipping library is present (found by pkg-config at
// configure time), the same polygons are clipped by it in the same run and
// the counters carry its time and the ratio ours / its (processor time of
// one operation, the best of three for the library).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <vector>

#include "bench/bench_polygons.h"
#include "shapecore/kernel/boolean_ops.h"
#include "shapecore/kernel/memory_manager.h"
#include "shapecore/kernel/regions.h"

#ifdef ORVEX_HAVE_POLYCLIPPING
#include <polyclipping/clipper.hpp>
#endif

namespace {

// A wavy closed outline of n edges around (cx, cy).
Polygon smoothPolygon(int32_t n, double cx, double cy, double phase)
{
    Polygon p;
    for (int32_t i = 0; i < n; ++i) {
        const double a = 2.0 * M_PI * i / n;
        const double r = 80.0 + 12.0 * std::sin(7.0 * a + phase) + 4.0 * std::cos(19.0 * a);
        p.push_back(Point{round3(cx + r * std::cos(a)), round3(cy + r * std::sin(a))});
    }
    return p;
}

// The polygon as a region in the normal form of an outline.
GeoRegion* toRegion(const Polygon& poly)
{
    const int32_t n = static_cast<int32_t>(poly.size());
    GeoPath* path = nullptr;
    if (geoFailed(geoCreatePath(n, &path, n + 1)))
        return nullptr;
    for (int32_t i = 0; i < n; ++i) {
        path->points[i] = GeoPathPoint{poly[static_cast<size_t>(i)].y, poly[static_cast<size_t>(i)].x};
        path->codes[i] = i == 0 ? GEO_CODE_START : GEO_CODE_LINE_END;
    }
    path->points[n] = path->points[0];
    path->codes[n] = GEO_CODE_LINE_END;
    geoUpdateSegmentBoxes(path);
    GeoRegion* region = nullptr;
    if (geoFailed(geoRegionFromPath(path, &region))) {
        geoFreePath(&path);
        return nullptr;
    }
    if (region->area > 0.0)
        geoReverseRegion(region);
    return region;
}

struct Pair {
    Polygon a;
    Polygon b;
};

Pair makePair(bool star, int32_t edges)
{
    std::mt19937 rng(12345u + static_cast<unsigned>(edges));
    if (star) {
        Polygon a = starPolygon(edges, 0.0, 0.0, 1.0, 60.0, 100.0, rng);
        Polygon b = starPolygon(edges, 30.0, 10.0, 1.0, 60.0, 100.0, rng);
        return Pair{a, b};
    }
    return Pair{smoothPolygon(edges, 0.0, 0.0, 0.0), smoothPolygon(edges, 9.0, 4.0, 1.3)};
}

int64_t contourCount(GeoRegion* ring)
{
    int64_t n = 0;
    for (GeoRegion* r = ring; r != nullptr;) {
        n += 1 + geoRingCount(r->children);
        r = r->next == ring ? nullptr : r->next;
    }
    return n;
}

// A hash of every contour of the result tree (points, codes, areas, in
// order), set ORVEX_BENCH_FINGERPRINT to print it: a change of the kernel
// that only makes it faster must leave it as it is.
void mix(uint64_t& h, const void* data, size_t bytes)
{
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < bytes; ++i)
        h = (h ^ p[i]) * 1099511628211ull;
}

void fingerprintRing(const GeoRegion* ring, uint64_t& h)
{
    for (const GeoRegion* r = ring; r != nullptr;) {
        mix(h, &r->area, sizeof r->area);
        for (const GeoEdge* e = r->edges; e != nullptr;) {
            mix(h, e->path->points, sizeof(GeoPathPoint) * static_cast<size_t>(e->path->pointCount));
            mix(h, e->path->codes, sizeof(GeoCode) * static_cast<size_t>(e->path->pointCount));
            e = e->next == r->edges ? nullptr : e->next;
        }
        fingerprintRing(r->children, h);
        r = r->next == ring ? nullptr : r->next;
    }
}

uint64_t fingerprint(const GeoRegion* ring)
{
    uint64_t h = 14695981039346656037ull;
    fingerprintRing(ring, h);
    return h;
}

#ifdef ORVEX_HAVE_POLYCLIPPING
ClipperLib::Path toClipperPath(const Polygon& poly)
{
    ClipperLib::Path path;
    path.reserve(poly.size());
    for (const Point& p : poly)
        path.emplace_back(static_cast<ClipperLib::cInt>(std::llround(p.x * 1000.0)),
                          static_cast<ClipperLib::cInt>(std::llround(p.y * 1000.0)));
    return path;
}

// Seconds per clip of the pair by the polyclipping library (best of a few).
double clipperSeconds(const Pair& pair, bool difference)
{
    const ClipperLib::Path a = toClipperPath(pair.a);
    const ClipperLib::Path b = toClipperPath(pair.b);
    double best = 1e30;
    for (int run = 0; run < 3; ++run) {
        const double t0 = threadSeconds();
        ClipperLib::Clipper clipper;
        clipper.AddPath(a, ClipperLib::ptSubject, true);
        clipper.AddPath(b, difference ? ClipperLib::ptClip : ClipperLib::ptSubject, true);
        ClipperLib::Paths out;
        clipper.Execute(difference ? ClipperLib::ctDifference : ClipperLib::ctUnion, out, ClipperLib::pftNonZero,
                        ClipperLib::pftNonZero);
        benchmark::DoNotOptimize(out.data());
        best = std::min(best, threadSeconds() - t0);
    }
    return best;
}
#endif

void booleanOfTwoPolygons(benchmark::State& state, bool star, bool difference)
{
    geoMemInit();
    const int32_t edges = static_cast<int32_t>(state.range(0));
    const Pair pair = makePair(star, edges);
    GeoRegion* a = toRegion(pair.a);
    GeoRegion* b = toRegion(pair.b);
    if (a == nullptr || b == nullptr) {
        state.SkipWithError("polygon not built");
        geoMemCleanUp();
        return;
    }
    int64_t contours = 0;
    double ours = 1e30; // best of the timed iterations, as for the library
    for (auto _ : state) {
        GeoRegion* ring = nullptr;
        GeoStatus st;
        double t0;
        if (difference) {
            t0 = threadSeconds();
            st = geoDifferenceRegions(a, b, &ring);
        } else {
            // The union consumes its operands: copies are made outside the
            // timed part, as the library's polygons are built outside it.
            state.PauseTiming();
            GeoRegion* copyB = nullptr;
            geoCopyRegionList(1, a, &ring);
            geoCopyRegionList(1, b, &copyB);
            geoRingSplice(copyB, ring);
            state.ResumeTiming();
            t0 = threadSeconds();
            st = geoUnionRegions(ring);
        }
        ours = std::min(ours, threadSeconds() - t0);
        if (geoFailed(st)) {
            state.SkipWithError("boolean operation failed");
            break;
        }
        state.PauseTiming();
        contours = contourCount(ring);
        if (std::getenv("ORVEX_BENCH_FINGERPRINT") != nullptr)
            std::fprintf(stderr, "%s %s %d: %016llx\n", star ? "star" : "smooth", difference ? "diff" : "union",
                         edges, static_cast<unsigned long long>(fingerprint(ring)));
        geoFreeRegionList(ring);
        state.ResumeTiming();
    }
    state.counters["contours"] = static_cast<double>(contours);
    state.counters["ours_ms"] = ours * 1000.0;
#ifdef ORVEX_HAVE_POLYCLIPPING
    const double theirs = clipperSeconds(pair, difference);
    state.counters["clipper_ms"] = theirs * 1000.0;
    state.counters["ratio"] = theirs > 0.0 ? ours / theirs : 0.0;
#else
    (void)ours;
#endif
    geoFreeRegionList(a);
    geoFreeRegionList(b);
    geoMemCleanUp();
}

void starUnion(benchmark::State& s) { booleanOfTwoPolygons(s, true, false); }
void starDifference(benchmark::State& s) { booleanOfTwoPolygons(s, true, true); }
void smoothUnion(benchmark::State& s) { booleanOfTwoPolygons(s, false, false); }
void smoothDifference(benchmark::State& s) { booleanOfTwoPolygons(s, false, true); }

} // namespace

// The largest sizes run three times, so that our best time is taken over as
// many runs as the library's.
#define ORVEX_BOOLEAN_SIZES(f)                                                                                  \
    BENCHMARK(f)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(7000)->Unit(benchmark::kMillisecond);                    \
    BENCHMARK(f)->Arg(14000)->Arg(28000)->Unit(benchmark::kMillisecond)->Iterations(3)
ORVEX_BOOLEAN_SIZES(starUnion);
ORVEX_BOOLEAN_SIZES(starDifference);
ORVEX_BOOLEAN_SIZES(smoothUnion);
ORVEX_BOOLEAN_SIZES(smoothDifference);
