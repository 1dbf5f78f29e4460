// Offsetting of simple polygons of 1,000 to 10,000 vertices through the
// list-form outline generator of compounds (CKCompound::genInOutline), grown
// and shrunk by 1% of the box diagonal with round and mitre joins:
//  - star: sorted random angles with random radii (sharp spikes);
//  - blob: evenly spaced angles on a wavy outline (smooth);
//  - data: the polygons of the public offset cases (tests/data/clipper2).
// A wrap-up of 100 overlapping stars is timed too. Each case reports our
// time per operation and the number of result segments; when the
// polyclipping library is present (found by pkg-config at configure time),
// the same vertices are offset by its ClipperOffset in the same run (scale
// 1000, arc tolerance 0.1 drawing units, mitre limit 5) and the counters
// carry its time, its vertex count and the ratio ours / its (processor time
// of one operation: the best of the timed iterations for ours, the best of
// three for the library). The hash counter
// fingerprints our result's points, to check that a change kept them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_polygons.h"
#include "bench/offset_bench.h"
#include "shapecore/kernel/memory_manager.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"

#ifdef ORVEX_HAVE_POLYCLIPPING
#include <polyclipping/clipper.hpp>
#endif

namespace {

Polygon blobPolygon(int32_t n)
{
    Polygon p;
    for (int32_t i = 0; i < n; ++i) {
        const double a = 2.0 * M_PI * i / n;
        const double r = 100.0 + 12.0 * std::sin(7.0 * a) + 5.0 * std::cos(23.0 * a);
        p.push_back({round3(r * std::cos(a)), round3(r * std::sin(a))});
    }
    return p;
}

// Segments of all paths of a result compound.
int64_t segmentCount(CKCompound* c)
{
    int64_t n = 0;
    if (c == nullptr || c->getChildElementList() == nullptr)
        return 0;
    CKObList* list = c->getChildElementList();
    for (POSITION pos = list->GetHeadPosition(); pos != nullptr;) {
        CKPath* p = dynamic_cast<CKPath*>(static_cast<CKElement*>(list->GetNext(pos)));
        if (p != nullptr)
            n += p->getSegmentCount();
    }
    return n;
}

// A 32-bit hash of the result: the exact bits of every path's start and of
// every segment's end point, in order. Two runs give the same hash only
// when they give the same points, so a change for speed shows whether it
// left the results as they were.
uint32_t resultHash(CKCompound* c)
{
    uint32_t h = 2166136261u;
    auto mix = [&h](double v) {
        uint64_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        for (int i = 0; i < 8; ++i) {
            h ^= static_cast<uint32_t>((bits >> (8 * i)) & 0xffu);
            h *= 16777619u;
        }
    };
    if (c == nullptr || c->getChildElementList() == nullptr)
        return h;
    CKObList* list = c->getChildElementList();
    for (POSITION pos = list->GetHeadPosition(); pos != nullptr;) {
        CKPath* p = dynamic_cast<CKPath*>(static_cast<CKElement*>(list->GetNext(pos)));
        if (p == nullptr || p->getSegmentList() == nullptr)
            continue;
        mix(p->getStartPt().x);
        mix(p->getStartPt().y);
        CKObList* segments = p->getSegmentList();
        for (POSITION sp = segments->GetHeadPosition(); sp != nullptr;) {
            const CKPoint end = static_cast<CKSegment*>(segments->GetNext(sp))->getEndPt();
            mix(end.x);
            mix(end.y);
        }
    }
    return h;
}

#ifdef ORVEX_HAVE_POLYCLIPPING
ClipperLib::Paths toClipper(const std::vector<Polygon>& polys)
{
    ClipperLib::Paths paths;
    for (const Polygon& poly : polys) {
        ClipperLib::Path path;
        for (const Point& p : poly)
            path.emplace_back(static_cast<ClipperLib::cInt>(std::llround(p.x * 1000.0)),
                              static_cast<ClipperLib::cInt>(std::llround(p.y * 1000.0)));
        paths.push_back(path);
    }
    return paths;
}

// Seconds per offset by the library (best of three) and its vertex count.
double clipperSeconds(const std::vector<Polygon>& polys, double d, bool round, int64_t& vertices)
{
    const ClipperLib::Paths in = toClipper(polys);
    double best = 1e30;
    for (int run = 0; run < 3; ++run) {
        const double t0 = threadSeconds();
        ClipperLib::ClipperOffset offset(5.0, 0.1 * 1000.0);
        offset.AddPaths(in, round ? ClipperLib::jtRound : ClipperLib::jtMiter, ClipperLib::etClosedPolygon);
        ClipperLib::Paths out;
        offset.Execute(out, d * 1000.0);
        best = std::min(best, threadSeconds() - t0);
        vertices = 0;
        for (const ClipperLib::Path& p : out)
            vertices += static_cast<int64_t>(p.size());
    }
    return best;
}
#endif

// One timed offset of the polygons (list form, or wrap-up).
void offsetPolygons(benchmark::State& state, const std::vector<Polygon>& polys, double fraction, bool round,
                    bool wrapup)
{
    geoMemInit();
    const double d = fraction * diagonal(polys);
    const int connection = round ? 1 : 2;
    CKObList list;
    for (const Polygon& p : polys)
        list.AddTail(toPath(p));
    double ours = 1e30;
    int64_t segments = 0;
    uint32_t hash = 0;
    for (auto _ : state) {
        const double t0 = threadSeconds();
        CKCompound* out = wrapup ? CKCompound::genWrapupLine(list, nullptr, d, connection, 0, 1)
                                 : CKCompound::genInOutline(list, nullptr, d, connection, connection, 1);
        ours = std::min(ours, threadSeconds() - t0);
        state.PauseTiming();
        segments = segmentCount(out);
        hash = resultHash(out);
        delete out;
        state.ResumeTiming();
    }
    state.counters["segments"] = static_cast<double>(segments);
    state.counters["hash"] = static_cast<double>(hash);
    state.counters["ours_ms"] = ours * 1000.0;
#ifdef ORVEX_HAVE_POLYCLIPPING
    int64_t vertices = 0;
    const double theirs = clipperSeconds(polys, d, round, vertices);
    state.counters["clipper_ms"] = theirs * 1000.0;
    state.counters["clipper_vertices"] = static_cast<double>(vertices);
    state.counters["ratio"] = theirs > 0.0 ? ours / theirs : 0.0;
#endif
    freeList(list);
    geoMemCleanUp();
}

// range(0): vertices; range(1): 1 grow, 0 shrink; range(2): 1 round, 0 mitre.
void star(benchmark::State& s)
{
    std::mt19937 rng(7);
    const Polygon star = starPolygon(static_cast<int32_t>(s.range(0)), 0, 0, 100, 0.6, 1.0, rng);
    offsetPolygons(s, {star}, s.range(1) ? 0.01 : -0.01, s.range(2) != 0, false);
}

void blob(benchmark::State& s)
{
    offsetPolygons(s, {blobPolygon(static_cast<int32_t>(s.range(0)))}, s.range(1) ? 0.01 : -0.01, s.range(2) != 0,
                   false);
}

// range(0): the case of the data.
void data(benchmark::State& s)
{
    offsetPolygons(s, dataPolygons(static_cast<int>(s.range(0))), s.range(1) ? 0.01 : -0.01, s.range(2) != 0, false);
}

// 100 stars of 200 vertices on a 10 x 10 grid, each overlapping its
// neighbours, grown and united.
void wrapup(benchmark::State& s)
{
    std::mt19937 rng(11);
    std::vector<Polygon> polys;
    for (int i = 0; i < 100; ++i)
        polys.push_back(starPolygon(200, 150.0 * (i % 10), 150.0 * (i / 10), 100, 0.6, 1.0, rng));
    offsetPolygons(s, polys, 0.002, s.range(0) != 0, true);
}

} // namespace

BENCHMARK(star)->ArgsProduct({{1000, 2000, 5000}, {1, 0}, {1, 0}})->Unit(benchmark::kMillisecond);
// The largest stars run three times, so that our best time is taken over as
// many runs as the library's.
BENCHMARK(star)->ArgsProduct({{10000}, {1, 0}, {1, 0}})->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(blob)->ArgsProduct({{1000, 2000, 5000, 10000}, {1, 0}, {1, 0}})->Unit(benchmark::kMillisecond);
BENCHMARK(data)->ArgsProduct({{1, 2}, {1, 0}, {1, 0}})->Unit(benchmark::kMillisecond);
BENCHMARK(wrapup)->ArgsProduct({{1, 0}})->Unit(benchmark::kMillisecond)->Iterations(3);
