/*
 * Hands finished outline paths to a sink or a result ring, and holds small helpers for progress,
 * ring indices and points. A path has one owner at a time: the GeoFitOutput until geoEmitOutline
 * clears its pointer, then the sink or the new edge. Callers can therefore free the record's path
 * after a failure without freeing it twice.
 */
#include "shapecore/vectorize/fit_records.h"

#include <algorithm>
#include <new>

#include "shapecore/kernel/regions.h"

namespace {

// Lines shorter than this are removed from an outline before it is handed over.
constexpr double kShortestLine = 1e-8;

} // namespace

GeoStatus geoEmitOutline(GeoFitOutput& output, GeoEdge*& ring, double value)
{
    if (output.path == nullptr)
        return GEO_OK;
    int result = GEO_DROP_UNCHANGED;
    const GeoStatus status = geoDropShortLines(result, kShortestLine, output.path);
    if (geoFailed(status))
        return status;
    if (result == GEO_DROP_NOTHING_LEFT || output.path->segmentCount <= 0) {
        geoFreePath(&output.path);
        return status;
    }
    // The record lets go of the path before the call, because the sink owns it even when it
    // answers with a failure.
    if (output.sink != nullptr) {
        GeoPath* path = output.path;
        output.path = nullptr;
        return output.sink->take(output.sink->context, path);
    }
    GeoEdge* edge = nullptr;
    const GeoStatus made = geoNewEdge(value, output.path, &edge);
    if (geoFailed(made))
        return made;
    output.path = nullptr;
    return geoRingAppend(edge, ring);
}

GeoStatus geoNewEdge(double value, GeoPath* path, GeoEdge** out)
{
    if (out == nullptr)
        return GEO_BAD_ARG;
    GeoEdge* edge = new (std::nothrow) GeoEdge;
    *out = edge;
    if (edge == nullptr)
        return GEO_NO_MEMORY;
    edge->link = nullptr;
    edge->next = edge;
    edge->prev = edge;
    edge->path = path;
    edge->mark = 0;
    edge->value = value;
    return GEO_OK;
}

void geoAddProgress(int16_t progressSwitch, int32_t step, int32_t& current, int32_t& reported)
{
    if (progressSwitch == 0)
        return;
    // The sum is made in 64 bits so that a large step cannot overflow before the cap. With both
    // values at 10, a step of 3 leaves the reported value at 10; another 3 makes the lag 6 and it
    // jumps to 16.
    current = static_cast<int32_t>(std::min<int64_t>(100, static_cast<int64_t>(current) + step));
    if (current - reported >= 5)
        reported = current;
}

void geoAddProgress(int16_t progressSwitch, double step, GeoProgress& progress)
{
    if (progressSwitch == 0)
        return;
    progress.current = std::min(100.0, progress.current + step);
    if (progress.current - progress.reported >= 5.0)
        progress.reported = progress.current;
}

int32_t geoWrapIndex(int32_t index, int32_t n)
{
    if (n <= 0)
        return index;
    // The same as adding or subtracting n until the index is in range.
    return geoWrapRing(index, n);
}

void geoCopyPoints(GeoXY* destination, const GeoXY* source, int32_t n)
{
    if (n <= 0 || destination == nullptr || source == nullptr)
        return;
    // Copies front to back, so the destination must not start inside the source range.
    std::copy(source, source + n, destination);
}

GeoStatus geoLerpPoint(double x1, double y1, double x2, double y2, double t, GeoXY& out)
{
    out.x = x1 + t * (x2 - x1);
    out.y = y1 + t * (y2 - y1);
    return GEO_OK;
}
