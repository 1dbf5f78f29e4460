// Path-path intersection of whole kernel paths from 100 to 100,000 segments
// where the crossings are few: two wavy rings that cross in two places, made
// of lines, of lines and arcs, and of lines and Bezier curves; and the
// crossing test of two such rings (collection, ordering, merging and
// classification). The segment pairs are pruned by a box index, so the time
// grows about as n log n, far below the n^2 of a plain pair scan (shown for
// the smaller sizes by the pair-scan reference).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "shapecore/kernel/crossing_records.h"
#include "shapecore/kernel/math.h"
#include "shapecore/kernel/memory_manager.h"
#include "shapecore/kernel/path_ops.h"

namespace {

// The kernel's memory manager lives for the whole run.
struct KernelMemory {
    KernelMemory() { geoMemInit(); }
    ~KernelMemory() { geoMemCleanUp(); }
} g_memory;

enum class Kind { Lines, Arcs, Curves };

// A closed ring of n segments about (cx, cy) with a small wave on it, so that
// neighbouring segments are not all alike. Arcs: every other segment is an
// arc through the wave point; curves: every other segment is a cubic.
GeoPath* ring(int n, double cx, double cy, Kind kind)
{
    const double r = 100.0;
    auto at = [&](double k) {
        const double a = GEO_2PI * k / n;
        const double rr = r + 0.3 * std::sin(7.0 * a);
        return GeoPathPoint{cy + rr * std::sin(a), cx + rr * std::cos(a)};
    };
    std::vector<GeoPathPoint> pts;
    std::vector<GeoCode> codes;
    pts.push_back(at(0));
    codes.push_back(GEO_CODE_START);
    for (int k = 0; k < n; ++k) {
        const GeoPathPoint end = k + 1 == n ? pts[0] : at(k + 1);
        if (kind == Kind::Arcs && k % 2 == 1) {
            // The arc about the ring's centre from the segment's start.
            const GeoPathPoint s = pts.back();
            const double a0 = std::atan2(s.y - cy, s.x - cx);
            const double rr = std::hypot(s.x - cx, s.y - cy);
            const double w = GEO_2PI / n;
            pts.push_back(GeoPathPoint{cy + rr * std::sin(a0 + w / 2), cx + rr * std::cos(a0 + w / 2)});
            pts.push_back(GeoPathPoint{cy, cx});
            pts.push_back(GeoPathPoint{w, a0});
            pts.push_back(GeoPathPoint{cy + rr * std::sin(a0 + w), cx + rr * std::cos(a0 + w)});
            codes.insert(codes.end(), {GEO_CODE_ARC_MID, GEO_CODE_ARC_CENTRE, GEO_CODE_ARC_ANGLES, GEO_CODE_ARC_END});
            if (k + 1 < n)
                continue; // the next segment starts where the arc ends
            pts.push_back(end);
            codes.push_back(GEO_CODE_LINE_END);
            continue;
        }
        if (kind == Kind::Curves && k % 2 == 1) {
            const GeoPathPoint a = at(k + 1.0 / 3), b = at(k + 2.0 / 3);
            const double bend = 0.2 * GEO_2PI * r / n; // a fifth of the segment's length
            pts.insert(pts.end(), {GeoPathPoint{a.y + bend, a.x}, GeoPathPoint{b.y - bend, b.x}, end});
            codes.insert(codes.end(), {GEO_CODE_BEZIER_CONTROL, GEO_CODE_BEZIER_CONTROL, GEO_CODE_BEZIER_END});
            continue;
        }
        pts.push_back(end);
        codes.push_back(GEO_CODE_LINE_END);
    }
    int32_t segments = 0;
    for (size_t i = 1; i < codes.size(); ++i)
        segments += codes[i] == GEO_CODE_LINE_END || codes[i] == GEO_CODE_BEZIER_END || codes[i] == GEO_CODE_ARC_END;
    GeoPath* path = nullptr;
    geoCreatePath(segments, &path, static_cast<int32_t>(pts.size()));
    for (size_t i = 0; i < pts.size(); ++i) {
        path->points[i] = pts[i];
        path->codes[i] = codes[i];
    }
    geoUpdateSegmentBoxes(path);
    return path;
}

void pathIntersect(benchmark::State& state, Kind kind)
{
    const int n = static_cast<int>(state.range(0));
    GeoPath* a = ring(n, 0.0, 0.0, kind);
    GeoPath* b = ring(n, 150.0, 10.0, kind);
    int32_t hits = 0;
    for (auto _ : state) {
        GeoHitList list;
        if (geoFailed(geoPathPathIntersect(a, b, list)))
            state.SkipWithError("intersection failed");
        hits = list.count;
        geoFreeHitList(list);
    }
    state.counters["hits"] = hits;
    state.SetComplexityN(n);
    geoFreePath(&a);
    geoFreePath(&b);
}

void BM_PathIntersectLines(benchmark::State& state) { pathIntersect(state, Kind::Lines); }
void BM_PathIntersectLinesAndArcs(benchmark::State& state) { pathIntersect(state, Kind::Arcs); }
void BM_PathIntersectLinesAndCurves(benchmark::State& state) { pathIntersect(state, Kind::Curves); }

BENCHMARK(BM_PathIntersectLines)->RangeMultiplier(10)->Range(100, 100000)->Complexity(benchmark::oNLogN);
BENCHMARK(BM_PathIntersectLinesAndArcs)->RangeMultiplier(10)->Range(100, 100000)->Complexity(benchmark::oNLogN);
BENCHMARK(BM_PathIntersectLinesAndCurves)->RangeMultiplier(10)->Range(100, 100000)->Complexity(benchmark::oNLogN);

// The reference: every segment pair's boxes compared, as a plain scan does.
void BM_PairScanReference(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    GeoPath* a = ring(n, 0.0, 0.0, Kind::Lines);
    GeoPath* b = ring(n, 150.0, 10.0, Kind::Lines);
    for (auto _ : state) {
        int64_t meeting = 0;
        for (int32_t i = 0; i < a->segmentCount; ++i) {
            for (int32_t j = 0; j < b->segmentCount; ++j) {
                const GeoPathPoint &amin = a->segmentMins[i], &amax = a->segmentMaxes[i];
                const GeoPathPoint &bmin = b->segmentMins[j], &bmax = b->segmentMaxes[j];
                meeting += !(amin.x > bmax.x + GEO_BOX_MARGIN || bmin.x > amax.x + GEO_BOX_MARGIN ||
                             amin.y > bmax.y + GEO_BOX_MARGIN || bmin.y > amax.y + GEO_BOX_MARGIN);
            }
        }
        benchmark::DoNotOptimize(meeting);
    }
    state.SetComplexityN(n);
    geoFreePath(&a);
    geoFreePath(&b);
}
BENCHMARK(BM_PairScanReference)->RangeMultiplier(10)->Range(100, 10000)->Complexity(benchmark::oNSquared);

// The crossing test of two rings: collect, sort, merge and classify.
void BM_EdgeRingsCross(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    GeoEdge a, b;
    a.path = ring(n, 0.0, 0.0, Kind::Arcs);
    b.path = ring(n, 150.0, 10.0, Kind::Arcs);
    a.next = a.prev = &a;
    b.next = b.prev = &b;
    int16_t code = 0;
    for (auto _ : state) {
        if (geoFailed(geoEdgeRingsCross(&a, &b, code)))
            state.SkipWithError("crossing test failed");
    }
    state.counters["crosses"] = code == GEO_RINGS_CROSS ? 1 : 0;
    state.SetComplexityN(n);
    geoFreePath(&a.path);
    geoFreePath(&b.path);
}
BENCHMARK(BM_EdgeRingsCross)->RangeMultiplier(10)->Range(100, 100000)->Complexity(benchmark::oNLogN);

} // namespace
