// Stages of the curve fitter on long runs: chord thinning of a noisy
// polyline, the spline through points, and the point chain, each at 100,000
// and 1,000,000 points (items per second are points per second).
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cmath>
#include <random>
#include <vector>

#include "shapecore/kernel/memory_manager.h"
#include "shapecore/kernel/movable_memory.h"
#include "shapecore/kernel/spline.h"
#include "shapecore/vectorize/point_chain.h"
#include "shapecore/vectorize/thinning.h"

namespace {

// A wandering polyline of unit steps with noise of a third of the
// thinning tolerance.
std::vector<GeoXY> noisyPolyline(int64_t n)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> noise(-0.05, 0.05);
    std::vector<GeoXY> pts(static_cast<size_t>(n));
    double heading = 0.0, x = 0.0, y = 0.0;
    for (int64_t i = 0; i < n; ++i) {
        heading += 0.002 * std::sin(i * 0.0007) + 0.001;
        x += std::cos(heading);
        y += std::sin(heading);
        pts[static_cast<size_t>(i)] = {x + noise(rng), y + noise(rng)};
    }
    return pts;
}

void ThinChain(benchmark::State& state)
{
    const int32_t n = static_cast<int32_t>(state.range(0));
    const std::vector<GeoXY> pts = noisyPolyline(n);
    for (auto _ : state) {
        state.PauseTiming();
        HGLOBAL block = geoMovableAllocArray(static_cast<int64_t>(n) + 3, sizeof(GeoXY));
        {
            GeoLocked<GeoXY> p(block);
            std::copy(pts.begin(), pts.end(), p.get());
        }
        HGLOBAL chords = nullptr;
        int32_t count = n;
        state.ResumeTiming();
        geoThinChain(count, 9, 1, 0, block, chords, 0.15);
        benchmark::DoNotOptimize(count);
        state.PauseTiming();
        geoMovableFree(block);
        geoMovableFree(chords);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void splineRuns(benchmark::State& state, bool warmUp)
{
    const int32_t n = static_cast<int32_t>(state.range(0));
    const std::vector<GeoXY> pts = noisyPolyline(n);
    std::vector<double> xs(n), ys(n), bx(3 * static_cast<size_t>(n) + 4), by(bx.size());
    for (int32_t i = 0; i < n; ++i) {
        xs[i] = pts[i].x;
        ys[i] = pts[i].y;
    }
    geoMemInit();
    if (warmUp) {
        int32_t count = static_cast<int32_t>(bx.size());
        geoSplineThroughPoints(xs.data(), ys.data(), n, count, bx.data(), by.data(), {1, 0}, {1, 0});
    }
    for (auto _ : state) {
        int32_t count = static_cast<int32_t>(bx.size());
        geoSplineThroughPoints(xs.data(), ys.data(), n, count, bx.data(), by.data(), {1, 0}, {1, 0});
        benchmark::DoNotOptimize(bx.data());
    }
    geoMemCleanUp();
    state.SetItemsProcessed(state.iterations() * n);
}

void SplineThroughPoints(benchmark::State& state)
{
    splineRuns(state, false);
}

void ComputePointChain(benchmark::State& state)
{
    const int32_t n = static_cast<int32_t>(state.range(0));
    const std::vector<GeoXY> pts = noisyPolyline(n);
    GeoPointChain chain;
    geoPointChainReset(chain, n);
    geoPointChainAlloc(chain, 15);
    for (auto _ : state) {
        geoComputePointChain(15, chain, pts.data(), 1);
        benchmark::DoNotOptimize(chain.meanLength);
    }
    geoPointChainFree(chain);
    state.SetItemsProcessed(state.iterations() * n);
}

// The same once the C allocator keeps freed memory for reuse: large work
// arrays then come back without fresh pages, which shows the work itself
// where page faults are expensive (virtual machines). Registered last: the
// setting stays for the rest of the process.
void SplineThroughPointsRetained(benchmark::State& state)
{
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    splineRuns(state, true);
}

} // namespace

BENCHMARK(ThinChain)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(SplineThroughPoints)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(ComputePointChain)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(SplineThroughPointsRetained)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
