// Union of two random simple polygons of 1,000 to 7,000 edges each: star
// shapes around two nearby centres with random radii, so that their
// contours cross at many points. Reports the time per union.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "shapecore/kernel/boolean_ops.h"
#include "shapecore/kernel/memory_manager.h"
#include "shapecore/kernel/regions.h"

namespace {

// A star-shaped polygon of n edges around (cx, cy): sorted random angles,
// radii between 60 and 100; in the normal form of an outline.
GeoRegion* randomStar(int32_t n, double cx, double cy, std::mt19937& rng)
{
    std::uniform_real_distribution<double> angle(0.0, 2.0 * M_PI);
    std::uniform_real_distribution<double> radius(60.0, 100.0);
    std::vector<double> angles(static_cast<size_t>(n));
    for (double& a : angles)
        a = angle(rng);
    std::sort(angles.begin(), angles.end());
    GeoPath* path = nullptr;
    if (geoFailed(geoCreatePath(n, &path, n + 1)))
        return nullptr;
    for (int32_t i = 0; i < n; ++i) {
        const double r = radius(rng);
        path->points[i] = GeoPathPoint{cy + r * std::sin(angles[static_cast<size_t>(i)]),
                                       cx + r * std::cos(angles[static_cast<size_t>(i)])};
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

void unionOfTwoRandomPolygons(benchmark::State& state)
{
    geoMemInit();
    const int32_t edges = static_cast<int32_t>(state.range(0));
    std::mt19937 rng(12345u + static_cast<unsigned>(edges));
    GeoRegion* pair = nullptr;
    geoRingAppend(randomStar(edges, 0.0, 0.0, rng), pair);
    geoRingAppend(randomStar(edges, 30.0, 10.0, rng), pair);
    int64_t contours = 0;
    for (auto _ : state) {
        GeoRegion* ring = nullptr;
        state.PauseTiming();
        geoCopyRegionList(1, pair, &ring);
        state.ResumeTiming();
        const GeoStatus st = geoUnionRegions(ring);
        if (geoFailed(st)) {
            state.SkipWithError("union failed");
            break;
        }
        state.PauseTiming();
        contours = 0;
        for (GeoRegion* r = ring; r != nullptr;) {
            contours += 1 + geoRingCount(r->children);
            r = r->next == ring ? nullptr : r->next;
        }
        geoFreeRegionList(ring);
        state.ResumeTiming();
    }
    state.counters["contours"] = static_cast<double>(contours);
    geoFreeRegionList(pair);
    geoMemCleanUp();
}

} // namespace

BENCHMARK(unionOfTwoRandomPolygons)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(7000)->Unit(benchmark::kMillisecond);
