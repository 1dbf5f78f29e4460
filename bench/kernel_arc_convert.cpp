// Arc conversions of the geometry kernel: cubic Beziers into lines and arcs
// (per curve, and for whole paths including their simplification), and the
// simplification of long paths of lines.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "shapecore/kernel/arc_convert.h"
#include "shapecore/kernel/memory_manager.h"
#include "shapecore/kernel/records.h"
#include "shapecore/kernel/simplify.h"

namespace {

GeoPathPoint P(double x, double y) { return GeoPathPoint{y, x}; }

// Cubics of a drawing of about 100 units: random controls, every fifth with
// its first control on its start (as traced outlines often have).
std::vector<GeoPathPoint> randomCurves(int count)
{
    std::mt19937 rng(12345);
    std::uniform_real_distribution<double> u(-50.0, 50.0);
    std::vector<GeoPathPoint> ctrl;
    for (int i = 0; i < count; ++i) {
        GeoPathPoint c[4];
        for (GeoPathPoint& p : c)
            p = P(u(rng), u(rng));
        if (i % 5 == 0)
            c[1] = c[0];
        ctrl.insert(ctrl.end(), c, c + 4);
    }
    return ctrl;
}

// One Bezier-to-arcs conversion per iteration, cycling through 512 curves;
// the argument is the tolerance in thousandths.
void BM_CurveToArcs(benchmark::State& state)
{
    geoMemInit();
    const double tolerance = static_cast<double>(state.range(0)) / 1000.0;
    const int curves = 512;
    const std::vector<GeoPathPoint> ctrl = randomCurves(curves);
    GeoArcWork work;
    if (geoAllocArcWork(work) != GEO_OK) {
        state.SkipWithError("no kernel memory");
        geoMemCleanUp();
        return;
    }
    int i = 0;
    int64_t points = 0;
    for (auto _ : state) {
        int32_t n = 0, s = 0;
        const GeoStatus st = geoCurveToArcs(n, s, work, tolerance, 0.0, ctrl.data() + 4 * i);
        benchmark::DoNotOptimize(st);
        points += n;
        i = (i + 1) % curves;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["points/curve"] = benchmark::Counter(static_cast<double>(points) / state.iterations());
    geoFreeArcWork(work);
    geoMemCleanUp();
}
BENCHMARK(BM_CurveToArcs)->Arg(1)->Arg(10)->Arg(100);

// A closed outline of n smooth cubics (a wavy circle) converted to lines and
// arcs and simplified, per path.
GeoPath* wavyOutline(int n)
{
    GeoPath* path = nullptr;
    if (geoCreatePath(n, &path, 3 * n + 1) != GEO_OK)
        return nullptr;
    const double r = 1000.0;
    auto at = [&](double a) {
        const double rr = r + 20.0 * std::sin(7.0 * a);
        return P(rr * std::cos(a), rr * std::sin(a));
    };
    const double step = 2.0 * M_PI / n;
    path->points[0] = at(0.0);
    path->codes[0] = GEO_CODE_START;
    for (int k = 0; k < n; ++k) {
        const GeoPathPoint a = at(k * step), b = at((k + 1) * step);
        const GeoPathPoint ta = at(k * step + 1e-4), tb = at((k + 1) * step - 1e-4);
        const double h = step / 3.0 / 1e-4;
        GeoPathPoint c1 = P(a.x + (ta.x - a.x) * h, a.y + (ta.y - a.y) * h);
        GeoPathPoint c2 = P(b.x + (tb.x - b.x) * h, b.y + (tb.y - b.y) * h);
        path->points[3 * k + 1] = c1;
        path->points[3 * k + 2] = c2;
        path->points[3 * k + 3] = k + 1 == n ? path->points[0] : b;
        path->codes[3 * k + 1] = GEO_CODE_BEZIER_CONTROL;
        path->codes[3 * k + 2] = GEO_CODE_BEZIER_CONTROL;
        path->codes[3 * k + 3] = GEO_CODE_BEZIER_END;
    }
    geoUpdateSegmentBoxes(path);
    return path;
}

void BM_PathCurvesToArcs(benchmark::State& state)
{
    geoMemInit();
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        GeoPath* path = wavyOutline(n);
        state.ResumeTiming();
        const GeoStatus st = geoPathCurvesToArcs(&path, 0.01);
        benchmark::DoNotOptimize(st);
        state.PauseTiming();
        geoFreePath(&path);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
    geoMemCleanUp();
}
BENCHMARK(BM_PathCurvesToArcs)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// A path of n short lines along a gentle curve, simplified.
void BM_SimplifyPath(benchmark::State& state)
{
    geoMemInit();
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        GeoPath* path = nullptr;
        geoCreatePath(n, &path, n + 1);
        for (int i = 0; i <= n; ++i) {
            path->points[i] = P(i, 1e-3 * std::sin(i * 1e-3));
            path->codes[i] = i == 0 ? GEO_CODE_START : GEO_CODE_LINE_END;
        }
        geoUpdateSegmentBoxes(path);
        state.ResumeTiming();
        int16_t changed = 0;
        benchmark::DoNotOptimize(geoSimplifyPath(path, 0.01, changed));
        state.PauseTiming();
        geoFreePath(&path);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
    geoMemCleanUp();
}
BENCHMARK(BM_SimplifyPath)->Arg(10000)->Arg(200000)->Unit(benchmark::kMillisecond);

} // namespace
