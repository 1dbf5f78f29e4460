// Loop removal on raw offsets of star polygons of 1,000 to 100,000 segments
// (every edge moved outward, a straight joint line from each moved edge to
// the next, so that every concave corner leaves a small loop), and the union
// for outlines of rings of 10 to 1,000 overlapping square frames (outlines
// with a hole each) laid round a circle. Reports the time per call; the
// hash counter fingerprints the loop removal's result (every point of
// every region's contour, exact bits, in order), to check that a change
// kept it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "shapecore/kernel/contour_overlay.h"
#include "shapecore/kernel/memory_manager.h"
#include "shapecore/kernel/offset_loops.h"
#include "shapecore/kernel/regions.h"

namespace {

struct XY {
    double x, y;
};

// The raw offset (distance r, to the right of the counter-clockwise star)
// of a star of `spikes` spikes, in separated form: about 4 segments a spike.
// A 32-bit hash of a region ring's contours: the exact bits of every point
// and every code of every edge's path, region by region.
uint32_t regionsHash(GeoRegion* ring)
{
    uint32_t h = 2166136261u;
    auto mix = [&h](const void* data, size_t size) {
        const unsigned char* bytes = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i) {
            h ^= bytes[i];
            h *= 16777619u;
        }
    };
    GeoRegion* r = ring;
    do {
        if (r == nullptr)
            break;
        GeoEdge* e = r->edges;
        do {
            if (e == nullptr)
                break;
            if (e->path != nullptr)
                for (int32_t i = 0; i < e->path->pointCount; ++i) {
                    mix(&e->path->points[i], sizeof(GeoPathPoint));
                    mix(&e->path->codes[i], sizeof(GeoCode));
                }
            e = e->next;
        } while (e != r->edges);
        r = r->next;
    } while (r != ring);
    return h;
}

GeoPath* starRawOffset(int32_t spikes, double r)
{
    const double outer = spikes * 1.0, inner = outer - 2.0; // spikes about 6 wide and 2 deep
    std::vector<XY> v;
    for (int32_t i = 0; i < 2 * spikes; ++i) {
        const double a = M_PI * i / spikes;
        const double rad = i % 2 == 0 ? outer : inner;
        v.push_back({rad * std::cos(a), rad * std::sin(a)});
    }
    const size_t n = v.size();
    std::vector<XY> pts; // pairs: start, end of each segment
    auto normal = [](const XY& a, const XY& b) {
        const double dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
        return XY{dy / len, -dx / len};
    };
    for (size_t i = 0; i < n; ++i) {
        const XY& a = v[i];
        const XY& b = v[(i + 1) % n];
        const XY& c = v[(i + 2) % n];
        const XY n1 = normal(a, b), n2 = normal(b, c);
        pts.push_back({a.x + r * n1.x, a.y + r * n1.y});
        pts.push_back({b.x + r * n1.x, b.y + r * n1.y});
        pts.push_back({b.x + r * n1.x, b.y + r * n1.y});
        pts.push_back({b.x + r * n2.x, b.y + r * n2.y});
    }
    const int32_t count = static_cast<int32_t>(pts.size());
    GeoPath* path = nullptr;
    if (geoFailed(geoCreatePath(count / 2, &path, count)))
        return nullptr;
    for (int32_t i = 0; i < count; ++i) {
        path->points[i] = GeoPathPoint{pts[static_cast<size_t>(i)].y, pts[static_cast<size_t>(i)].x};
        path->codes[i] = i % 2 == 0 ? GEO_CODE_LINE_START : GEO_CODE_LINE_END;
    }
    geoUpdateSegmentBoxes(path);
    return path;
}

void loopRemovalOfStarOffsets(benchmark::State& state)
{
    geoMemInit();
    const int32_t segments = static_cast<int32_t>(state.range(0));
    GeoEdge edge;
    edge.next = &edge;
    edge.prev = &edge;
    edge.path = starRawOffset(segments / 4, 0.2);
    int64_t regions = 0;
    uint32_t hash = 0;
    for (auto _ : state) {
        GeoRegion* out = nullptr;
        const GeoStatus st = geoOffsetLoopsToRegions(&edge, 1, 0, out, -1.0, 0.01);
        if (geoFailed(st)) {
            state.SkipWithError("loop removal failed");
            break;
        }
        state.PauseTiming();
        regions = geoRingCount(out);
        hash = regionsHash(out);
        geoFreeRegionList(out);
        state.ResumeTiming();
    }
    state.counters["regions"] = static_cast<double>(regions);
    state.counters["hash"] = static_cast<double>(hash);
    state.counters["segments"] = static_cast<double>(edge.path->segmentCount);
    geoFreePath(&edge.path);
    geoMemCleanUp();
}

GeoRegion* squareRegion(double x0, double y0, double x1, double y1, bool hole)
{
    GeoPath* p = nullptr;
    if (geoFailed(geoCreatePath(4, &p, 5)))
        return nullptr;
    const XY pts[5] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
    for (int i = 0; i < 5; ++i) {
        const XY& q = pts[hole ? 4 - i : i];
        p->points[i] = GeoPathPoint{q.y, q.x};
        p->codes[i] = i == 0 ? GEO_CODE_START : GEO_CODE_LINE_END;
    }
    geoUpdateSegmentBoxes(p);
    GeoRegion* r = nullptr;
    if (geoFailed(geoRegionFromPath(p, &r))) {
        geoFreePath(&p);
        return nullptr;
    }
    return r;
}

// n frames of side 10 with a hole of side 6, 7 apart round a circle.
GeoRegion* ringOfFrames(int32_t n)
{
    const double radius = 7.0 * n / (2.0 * M_PI);
    GeoRegion* ring = nullptr;
    for (int32_t k = 0; k < n; ++k) {
        const double a = 2.0 * M_PI * k / n;
        const double cx = radius * std::cos(a), cy = radius * std::sin(a);
        GeoRegion* frame = squareRegion(cx - 5, cy - 5, cx + 5, cy + 5, false);
        geoRingAppend(squareRegion(cx - 3, cy - 3, cx + 3, cy + 3, true), frame->children);
        geoRingAppend(frame, ring);
    }
    return ring;
}

void unionForOutlinesOfFrameRings(benchmark::State& state)
{
    geoMemInit();
    const int32_t n = static_cast<int32_t>(state.range(0));
    GeoRegion* frames = ringOfFrames(n);
    int64_t contours = 0;
    uint32_t hash = 0;
    for (auto _ : state) {
        GeoRegion* ring = nullptr;
        state.PauseTiming();
        geoCopyRegionList(1, frames, &ring);
        state.ResumeTiming();
        const GeoStatus st = geoUnionForOutlines(ring);
        if (geoFailed(st)) {
            state.SkipWithError("union failed");
            break;
        }
        state.PauseTiming();
        geoFlattenRegions(ring);
        contours = geoRingCount(ring);
        hash = regionsHash(ring);
        geoFreeRegionList(ring);
        state.ResumeTiming();
    }
    state.counters["contours"] = static_cast<double>(contours);
    state.counters["hash"] = static_cast<double>(hash);
    geoFreeRegionList(frames);
    geoMemCleanUp();
}

} // namespace

BENCHMARK(loopRemovalOfStarOffsets)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(unionForOutlinesOfFrameRings)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
