// Intersection routines of the geometry kernel, per pair of segments: cubic
// Bezier curves with each other (random pairs, crossing pairs, overlapping
// pairs), curves with lines, and the line and arc routines.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "shapecore/kernel/evaluate.h"
#include "shapecore/kernel/intersect_bezier.h"
#include "shapecore/kernel/intersect_line_arc.h"
#include "shapecore/kernel/math.h"
#include "shapecore/kernel/memory_manager.h"

namespace {

using Curve = std::array<double, 8>;
constexpr double kTol = 1e-6; // the path-path finder's tolerance
// Each benchmark here cycles through this many prepared cases, so its time is an average over
// varied geometry and not the cost of one lucky or unlucky pair.
constexpr size_t kPairs = 1024;

// The kernel's memory manager lives for the whole run.
struct KernelMemory {
    // The global object is built before main runs and destroyed after it, so the benchmarks below
    // call the kernel without setting up its memory themselves.
    KernelMemory() { geoMemInit(); }
    ~KernelMemory() { geoMemCleanUp(); }
} g_memory;

// Fills the eight numbers as x, y of the four control points in turn, each in [0, size). The
// generator is passed by reference, so successive calls carry on its sequence and give different
// curves.
Curve randomCurve(std::mt19937& rng, double size)
{
    std::uniform_real_distribution<double> u(0.0, size);
    Curve c;
    for (double& v : c)
        v = u(rng);
    return c;
}

// Regroups the flat x, y array into the control points that the evaluator takes; t = 0 gives the
// first control point and t = 1 the last.
GeoXY pointAt(const Curve& c, double t)
{
    const GeoXY ctrl[4] = {{c[0], c[1]}, {c[2], c[3]}, {c[4], c[5]}, {c[6], c[7]}};
    GeoXY p;
    geoBezierPointAt(t, ctrl, p);
    return p;
}

// The seed is fixed, so repeated runs of one build time the same pairs and can be compared.
std::vector<std::pair<Curve, Curve>> randomPairs()
{
    std::mt19937 rng(1);
    std::vector<std::pair<Curve, Curve>> pairs;
    for (size_t i = 0; i < kPairs; ++i)
        pairs.emplace_back(randomCurve(rng, 100.0), randomCurve(rng, 100.0));
    return pairs;
}

// Second curves that pass through two points of the first, so every pair
// crosses at least once.
std::vector<std::pair<Curve, Curve>> crossingPairs()
{
    std::mt19937 rng(2);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<std::pair<Curve, Curve>> pairs;
    for (size_t i = 0; i < kPairs; ++i) {
        const Curve a = randomCurve(rng, 100.0);
        // The parameters lie in [0.1, 0.4) and [0.6, 0.9). The ranges do not meet and keep clear
        // of 0 and 1, so p always comes before q along the curve and neither is one of its ends.
        const GeoXY p = pointAt(a, 0.1 + 0.3 * u(rng)), q = pointAt(a, 0.6 + 0.3 * u(rng));
        const double dx = q.x - p.x, dy = q.y - p.y;
        // From beyond p, bulging across, to beyond q.
        const Curve b = {p.x - 0.5 * dx - 0.5 * dy, p.y - 0.5 * dy + 0.5 * dx, p.x + 0.8 * dy, p.y - 0.8 * dx,
                         q.x - 0.8 * dy,            q.y + 0.8 * dx,            q.x + 0.5 * dx + 0.5 * dy,
                         q.y + 0.5 * dy - 0.5 * dx};
        pairs.emplace_back(a, b);
    }
    return pairs;
}

// A curve and one of its own pieces: the overlap is recognised.
std::vector<std::pair<Curve, Curve>> overlappingPairs()
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<std::pair<Curve, Curve>> pairs;
    for (size_t i = 0; i < kPairs; ++i) {
        const Curve a = randomCurve(rng, 100.0);
        const GeoXY ctrl[4] = {{a[0], a[1]}, {a[2], a[3]}, {a[4], a[5]}, {a[6], a[7]}};
        GeoXY p[4];
        const double lo = 0.1 + 0.3 * u(rng);
        // The piece starts in [0.1, 0.4) and is 0.2 to 0.5 long in the parameter, so it ends
        // before 0.9 and lies strictly inside the first curve, sharing neither of its ends.
        geoBezierSubCurve(ctrl, lo, lo + 0.2 + 0.3 * u(rng), p);
        pairs.emplace_back(a, Curve{p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y, p[3].x, p[3].y});
    }
    return pairs;
}

// Shared loop of the curve pair benchmarks. The result arrays are reused by every call, with count
// and kind reset before each. The hits are summed over the iterations, so hits/pair is a mean over
// calls: after 1536 iterations the first 512 pairs have counted twice.
void runCurvePairs(benchmark::State& state, const std::vector<std::pair<Curve, Curve>>& pairs)
{
    double t1[GEO_BEZIER_MAX_HITS], t2[GEO_BEZIER_MAX_HITS];
    GeoXY points[GEO_BEZIER_MAX_HITS];
    size_t i = 0;
    int64_t hits = 0;
    for (auto _ : state) {
        const auto& [a, b] = pairs[i++ % pairs.size()];
        int32_t count = 0;
        GeoHitKind kind = 0;
        const GeoStatus status = geoBezierBezierIntersect(a.data(), b.data(), kTol, count, kind, t1, t2, points);
        benchmark::DoNotOptimize(status);
        hits += count;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["hits/pair"] = benchmark::Counter(static_cast<double>(hits) / state.iterations());
}

void BM_BezierBezierRandomPair(benchmark::State& state)
{
    // The library may call this function several times while it settles the number of iterations;
    // being static, the pairs are built only on the first call.
    static const auto pairs = randomPairs();
    runCurvePairs(state, pairs);
}
BENCHMARK(BM_BezierBezierRandomPair);

void BM_BezierBezierCrossingPair(benchmark::State& state)
{
    static const auto pairs = crossingPairs();
    runCurvePairs(state, pairs);
}
BENCHMARK(BM_BezierBezierCrossingPair);

void BM_BezierBezierOverlappingPair(benchmark::State& state)
{
    static const auto pairs = overlappingPairs();
    runCurvePairs(state, pairs);
}
BENCHMARK(BM_BezierBezierOverlappingPair);

void BM_BezierBezierBoxedRandomPair(benchmark::State& state)
{
    // Built from the same seed as the pairs of BM_BezierBezierRandomPair, so the times of the two
    // entry points compare on equal input.
    static const auto pairs = randomPairs();
    double t1[GEO_BEZIER_MAX_HITS], t2[GEO_BEZIER_MAX_HITS];
    GeoXY points[GEO_BEZIER_MAX_HITS];
    size_t i = 0;
    for (auto _ : state) {
        const auto& [a, b] = pairs[i++ % pairs.size()];
        int32_t count = 0;
        GeoHitKind kind = 0;
        benchmark::DoNotOptimize(
            geoBezierBezierIntersectBoxed(a.data(), b.data(), kTol, count, kind, t1, t2, points));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BezierBezierBoxedRandomPair);

void BM_BezierLinePair(benchmark::State& state)
{
    std::mt19937 rng(4);
    std::uniform_real_distribution<double> u(0.0, 100.0);
    struct Case {
        GeoPathPoint ctrl[4];
        GeoPathPoint l0, l1;
    };
    std::vector<Case> cases(kPairs);
    for (Case& c : cases) {
        for (GeoPathPoint& p : c.ctrl)
            p = GeoPathPoint{u(rng), u(rng)};
        c.l0 = GeoPathPoint{u(rng), u(rng)};
        c.l1 = GeoPathPoint{u(rng), u(rng)};
    }
    GeoPathPoint points[GEO_BEZIER_LINE_MAX_HITS];
    double tc[GEO_BEZIER_LINE_MAX_HITS], tl[GEO_BEZIER_LINE_MAX_HITS];
    size_t i = 0;
    for (auto _ : state) {
        const Case& c = cases[i++ % cases.size()];
        int32_t count = 0;
        GeoHitKind kind = 0;
        // The last argument is the length of the three result arrays and must change along with
        // them.
        benchmark::DoNotOptimize(geoBezierLineIntersect(c.ctrl, c.l0, c.l1, kTol, count, kind, points, tc, tl,
                                                        GEO_BEZIER_LINE_MAX_HITS));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BezierLinePair);

void BM_LineArcPair(benchmark::State& state)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    struct Case {
        // The arc record holds the start, the point halfway along, the centre, the angles and the
        // end. GeoPathPoint lists y before x, so the fourth entry keeps the sweep in y and the
        // start angle in x.
        GeoPathPoint arc[5];
        GeoPathPoint l0, l1;
    };
    std::vector<Case> cases(kPairs);
    for (Case& c : cases) {
        const double cx = 50 * u(rng), cy = 50 * u(rng), r = 1 + 20 * u(rng);
        // The start angle lies in [-pi, pi) and the sweep in [-2 pi, 2 pi), its sign giving the
        // direction. With centre (10, 20), radius 5, s = 0 and w = pi, the arc runs from (15, 20)
        // through (10, 25) to (5, 20).
        const double s = 2 * GEO_PI * u(rng) - GEO_PI, w = (4 * u(rng) - 2) * GEO_PI;
        c.arc[0] = GeoPathPoint{cy + r * std::sin(s), cx + r * std::cos(s)};
        c.arc[1] = GeoPathPoint{cy + r * std::sin(s + w / 2), cx + r * std::cos(s + w / 2)};
        c.arc[2] = GeoPathPoint{cy, cx};
        c.arc[3] = GeoPathPoint{w, s};
        c.arc[4] = GeoPathPoint{cy + r * std::sin(s + w), cx + r * std::cos(s + w)};
        c.l0 = GeoPathPoint{60 * u(rng), 60 * u(rng)};
        c.l1 = GeoPathPoint{60 * u(rng), 60 * u(rng)};
    }
    GeoPathPoint points[GEO_LINE_ARC_HIT_ROOM];
    double tl[GEO_LINE_ARC_HIT_ROOM], ta[GEO_LINE_ARC_HIT_ROOM];
    size_t i = 0;
    for (auto _ : state) {
        const Case& c = cases[i++ % cases.size()];
        int32_t count = 0;
        int flag = 0;
        benchmark::DoNotOptimize(geoLineArcIntersect(c.l0, c.l1, c.arc, count, flag, points, tl, ta));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LineArcPair);

void BM_ChordPair(benchmark::State& state)
{
    std::mt19937 rng(6);
    std::uniform_real_distribution<double> u(0.0, 100.0);
    std::vector<std::array<GeoXY, 4>> cases(kPairs);
    for (auto& c : cases)
        for (GeoXY& p : c)
            p = GeoXY{u(rng), u(rng)};
    GeoXY points[GEO_LINE_ARC_HIT_ROOM];
    double tA[GEO_LINE_ARC_HIT_ROOM], tB[GEO_LINE_ARC_HIT_ROOM];
    size_t i = 0;
    for (auto _ : state) {
        const auto& c = cases[i++ % cases.size()];
        int32_t count = 0;
        GeoHitKind kind = 0;
        // Points 0 and 1 form the first segment, 2 and 3 the second. This routine takes kind
        // before count, the reverse of the Bezier routines above.
        benchmark::DoNotOptimize(
            geoSegmentSegmentIntersect(c[0], c[1], c[2], c[3], 0, 1, 0, 1, kTol, kind, count, points, tA, tB));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ChordPair);

} // namespace
