// Nearest-point search and flattening on chains of cubic Bezier segments
// of 10 to 100,000 segments.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "shapecore/kernel/evaluate.h"
#include "shapecore/kernel/memory_manager.h"
#include "shapecore/kernel/nearest.h"
#include "shapecore/kernel/records.h"

namespace {

// A wavy band of n cubic segments of about one unit each, as a kernel path
// (codes 0 3 3 2 ...) with its segment boxes.
GeoPath* makeCurve(int32_t n)
{
    GeoPath* path = nullptr;
    if (geoCreatePath(n, &path, 3 * n + 1) != GEO_OK)
        return nullptr;
    auto at = [](double s) {
        return GeoPathPoint{5.0 * std::sin(s) + 0.7 * std::sin(7.3 * s), 3.0 * s + 0.7 * std::cos(5.1 * s)};
    };
    path->points[0] = at(0.0);
    path->codes[0] = GEO_CODE_START;
    for (int32_t k = 0; k < n; ++k) {
        const double s0 = 0.3 * k;
        for (int j = 1; j <= 3; ++j) {
            GeoPathPoint p = at(s0 + 0.1 * j);
            if (j < 3) { // pull the controls off the spiral
                p.x += 0.4 * std::cos(2.9 * (s0 + j));
                p.y += 0.4 * std::sin(3.7 * (s0 + j));
            }
            path->points[3 * k + j] = p;
            path->codes[3 * k + j] = j < 3 ? GEO_CODE_BEZIER_CONTROL : GEO_CODE_BEZIER_END;
        }
    }
    geoUpdateSegmentBoxes(path);
    return path;
}

// Nearest point of the whole chain: segments whose box is farther than the
// best distance so far are skipped.
double nearestOnChain(const GeoPath* path, const GeoPathPoint& q)
{
    double best = 1e300;
    for (int32_t k = 0; k < path->segmentCount; ++k) {
        const GeoPathPoint& lo = path->segmentMins[k];
        const GeoPathPoint& hi = path->segmentMaxes[k];
        const double dx = std::fmax(0.0, std::fmax(lo.x - q.x, q.x - hi.x));
        const double dy = std::fmax(0.0, std::fmax(lo.y - q.y, q.y - hi.y));
        if (dx * dx + dy * dy >= best * best)
            continue;
        double d, t;
        GeoPathPoint p;
        if (geoNearestOnBezier(d, t, path->points + 3 * k, q, 0.001, p) == GEO_OK && d < best)
            best = d;
    }
    return best;
}

void BM_NearestOnChain(benchmark::State& state)
{
    geoMemInit();
    GeoPath* path = makeCurve(static_cast<int32_t>(state.range(0)));
    const double spanX = path->boxMax.x - path->boxMin.x;
    const double spanY = path->boxMax.y - path->boxMin.y;
    int i = 0;
    for (auto _ : state) {
        // Queries spread over the band's box (tolerance 0.001, as the
        // geometry library's callers pass).
        const GeoPathPoint q{path->boxMin.y + spanY * 0.37 * (i % 3), path->boxMin.x + spanX * 0.29 * (i % 4)};
        benchmark::DoNotOptimize(nearestOnChain(path, q));
        ++i;
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    geoFreePath(&path);
    geoMemCleanUp();
}

void BM_NearestOnEachSegment(benchmark::State& state)
{
    // The search alone, once per segment, with the query off each segment.
    geoMemInit();
    GeoPath* path = makeCurve(static_cast<int32_t>(state.range(0)));
    for (auto _ : state) {
        for (int32_t k = 0; k < path->segmentCount; ++k) {
            const GeoPathPoint* c = path->points + 3 * k;
            const GeoPathPoint q{0.5 * (c[1].y + c[2].y) + 0.3, 0.5 * (c[1].x + c[2].x) - 0.2};
            double d, t;
            GeoPathPoint p;
            benchmark::DoNotOptimize(geoNearestOnBezier(d, t, c, q, 0.001, p));
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    geoFreePath(&path);
    geoMemCleanUp();
}

void BM_FlattenChain(benchmark::State& state)
{
    geoMemInit();
    GeoPath* path = makeCurve(static_cast<int32_t>(state.range(0)));
    int64_t vertices = 0;
    for (auto _ : state) {
        for (int32_t k = 0; k < path->segmentCount; ++k) {
            GeoPathPoint* v = nullptr;
            double* t = nullptr;
            int32_t n = 0;
            if (geoFlattenBezier(path->points + 3 * k, 0.01, v, n, &t) == GEO_OK)
                vertices += n;
            geoFree(v);
            geoFree(t);
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["vertices/segment"] =
        benchmark::Counter(static_cast<double>(vertices) / static_cast<double>(state.iterations() * state.range(0)));
    geoFreePath(&path);
    geoMemCleanUp();
}

} // namespace

BENCHMARK(BM_NearestOnChain)->RangeMultiplier(10)->Range(10, 100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NearestOnEachSegment)->RangeMultiplier(10)->Range(10, 100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FlattenChain)->RangeMultiplier(10)->Range(10, 100000)->Unit(benchmark::kMicrosecond);
