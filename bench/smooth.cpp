// Smoothing throughput: a drawing of 2,000 noisy polylines of 500 points
// (1,000,000 points) through CKCompound::smoothing, and one noisy polyline
// of 200,000 points (items per second are input points per second).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "platform/collections.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/kelm_base.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/path.h"

namespace {

// A wandering polyline of steps of 0.5 with noise of a third of the
// default tolerance.
CKPath* noisyPolyline(int n, unsigned seed)
{
    // The fixed seed gives the same polyline on each run of a build, which keeps timings
    // comparable.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> noise(-0.05, 0.05);
    double heading = seed * 0.1, x = seed * 3.0, y = 0.0;
    CKPath* path = new CKPath(x, y);
    // The start point counts as the first, so n points need n - 1 segments.
    for (int i = 1; i < n; ++i) {
        // The constant part turns the line slowly one way while the sine makes it sway, so the
        // smoother meets changing curvature.
        heading += 0.03 * std::sin(i * 0.01 + seed) + 0.004;
        x += 0.5 * std::cos(heading);
        y += 0.5 * std::sin(heading);
        // The noise goes only into the stored point, not into x and y, so it never adds up along
        // the line.
        path->addSegment(new CKLineTo(x + noise(rng), y + noise(rng)));
    }
    return path;
}

// Deletes the paths held as the map's values and leaves the keys alone. GetNextAssoc has already
// moved on when a value is deleted.
void clear(CMapPtrToPtr& map)
{
    for (POSITION pos = map.GetStartPosition(); pos != nullptr;) {
        void* k = nullptr;
        void* v = nullptr;
        map.GetNextAssoc(pos, k, v);
        delete static_cast<CKPath*>(v);
    }
    map.RemoveAll();
}

void SmoothDrawing(benchmark::State& state)
{
    CKKelmBase::initialize();
    CKCompound drawing;
    for (unsigned i = 0; i < 2000; ++i)
        drawing.addChildElement(noisyPolyline(500, i + 1));
    for (auto _ : state) {
        // Each iteration collects its results in an empty map, and they are freed with the clock
        // stopped.
        CMapPtrToPtr map;
        benchmark::DoNotOptimize(drawing.smoothingWith(0.15, 0, 4, false, &map, nullptr));
        state.PauseTiming();
        clear(map);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 2000 * 500);
    CKKelmBase::cleanUp();
}
BENCHMARK(SmoothDrawing)->Unit(benchmark::kMillisecond);

void SmoothLongPolyline(benchmark::State& state)
{
    CKKelmBase::initialize();
    CKPath* path = noisyPolyline(200000, 7);
    for (auto _ : state) {
        CMapPtrToPtr map;
        benchmark::DoNotOptimize(path->smoothingWith(0.15, 0, 4, false, &map, nullptr));
        state.PauseTiming();
        clear(map);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 200000);
    // This path belongs to no compound, so it is deleted here, before the library is cleaned up.
    delete path;
    CKKelmBase::cleanUp();
}
BENCHMARK(SmoothLongPolyline)->Unit(benchmark::kMillisecond);

} // namespace
