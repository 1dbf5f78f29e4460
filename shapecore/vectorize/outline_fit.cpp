/*
 * Turns a rectangle of a bitmap into kernel paths in drawing units. geoTraceBitmap traces the
 * chain codes, on a working copy unless the bitmap is one-bit, and the tolerance then decides
 * between plain pixel-edge polygons and fitted curves. Both routes decode one outline at a time
 * from the tracer's store into reused work arrays, clip the path when the flag asks for it, and
 * pass it to geoEmitOutline. The fitting functions read that shared store, so they must run after
 * geoTraceChainCodes and before geoTraceFreeChains.
 */
#include "shapecore/vectorize/outline_fit.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "shapecore/kernel/contour_overlay.h"
#include "shapecore/kernel/movable_memory.h"
#include "shapecore/kernel/regions.h"
#include "shapecore/vectorize/bitmap.h"
#include "shapecore/vectorize/fit_records.h"
#include "shapecore/vectorize/run_cleanup.h"
#include "shapecore/vectorize/smoothing_fitter.h"
#include "shapecore/vectorize/stair_polygon.h"
#include "shapecore/vectorize/tracer.h"
#include "shapecore/vectorize/working_copy.h"

// The outputs come y first, then x, while the inputs come x first. With resolution 300, scale 2
// and origin x 1, pixel 150 maps to 1 + 150 / 300 * 2 = 2. Nothing is flipped: with a positive
// scale a greater row gives a greater y.
void geoPixelToDrawing(uint32_t resolution, double* yOut, double* xOut, double scale, double originX,
                       double originY, double x, double y)
{
    const double res = static_cast<double>(resolution);
    *xOut = originX + x / res * scale;
    *yOut = originY + scale * y / res;
}

// Tells outlines too small to fit. A rectangle of 2 by 1 pixels has four runs with a sum of 6 and
// is tiny; 2 by 2 has a sum of 8 and is kept, as is a chain of more than four runs whatever its
// length.
bool geoIsTinyChain(const int32_t* counts, int32_t n)
{
    if (n <= 0)
        return true;
    if (n > 4)
        return false;
    int64_t sum = 0;
    for (int32_t i = 0; i < n; ++i)
        sum += counts[i];
    return sum <= 6;
}

namespace {

// The path of outline k along its pixel edges (decoded into the work
// arrays), mapped to drawing units.
GeoStatus outlinePolygonPath(const GeoOutline& o, int32_t n, const uint8_t* codes, const int32_t* counts,
                             uint32_t resolution, double originX, double originY, double scale, GeoPath** path)
{
    // n runs give n lines and so n + 1 points, the start point included.
    GeoStatus st = geoCreatePath(n, path, n + 1);
    if (geoFailed(st) || *path == nullptr)
        return st;
    // The position is kept in whole pixels and each point is converted from it afresh, so rounding
    // does not build up along a long outline.
    int64_t x = o.startX, row = o.startRow;
    auto put = [&](int32_t i, GeoCode code) {
        GeoPathPoint& p = (*path)->points[i];
        geoPixelToDrawing(resolution, &p.y, &p.x, scale, originX, originY, static_cast<double>(x),
                          static_cast<double>(row));
        (*path)->codes[i] = code;
    };
    put(0, GEO_CODE_START);
    for (int32_t i = 0; i < n; ++i) {
        switch (codes[i]) {
        case GEO_CHAIN_RIGHT: x += counts[i]; break;
        case GEO_CHAIN_UP: row -= counts[i]; break;
        case GEO_CHAIN_LEFT: x -= counts[i]; break;
        default: row += counts[i]; break;
        }
        put(i + 1, GEO_CODE_LINE_END);
    }
    return GEO_OK;
}

// Decodes outline o into the work arrays; the element count.
int32_t decodeOutline(const GeoOutline& o, GeoOutlineWork& work)
{
    // Growing the arrays can throw std::bad_alloc. It is not caught here; the callers turn it into
    // GEO_NO_MEMORY.
    work.codes.resize(static_cast<size_t>(o.chainLength) + 5);
    work.counts.resize(static_cast<size_t>(o.chainLength) + 5);
    return geoChainDecode(o.chainLength, work.codes.data(), o.chainOffset, work.counts.data());
}

// The signed area (integral of y dx) of the path's polygon of points.
double pathArea(const GeoPath* path)
{
    // Trapezoid sum over consecutive points; the path must end on its start point for this to be
    // an area. The box (0,0), (2,0), (2,1), (0,1), (0,0) gives -2, so the sign tells the
    // direction. Bezier control points count as corners, which makes the value approximate for
    // curved paths.
    double area = 0;
    for (int32_t i = 1; i < path->pointCount; ++i)
        area += (path->points[i].x - path->points[i - 1].x) * (path->points[i].y + path->points[i - 1].y) / 2;
    return area;
}

// A closed box path (four lines) over x0..x1, y0..y1.
GeoPath* boxPath(double x0, double y0, double x1, double y1)
{
    GeoPath* p = nullptr;
    if (geoFailed(geoCreatePath(4, &p, 5)) || p == nullptr)
        return nullptr;
    const double xs[5] = {x0, x1, x1, x0, x0}, ys[5] = {y0, y0, y1, y1, y0};
    for (int i = 0; i < 5; ++i) {
        // A path point holds y before x, hence the swapped order.
        p->points[i] = {ys[i], xs[i]};
        p->codes[i] = i == 0 ? GEO_CODE_START : GEO_CODE_LINE_END;
    }
    // geoFreePath clears the pointer, so a failure here also returns null.
    if (geoFailed(geoUpdateSegmentBoxes(p)))
        geoFreePath(&p);
    return p;
}

// The union of the outline with the box as one new path (oriented as the
// outline), null when the two do not cross. GEO_NO_MEMORY.
GeoStatus joinWithBox(const GeoPath* outline, double outlineArea, GeoPath* box, GeoPath** joined)
{
    *joined = nullptr;
    // The region made from a path takes the path over, so the outline goes in as a copy and the
    // caller's path survives. The box is consumed on every way out, and the caller must not touch
    // it after the call.
    GeoPath* copy = nullptr;
    if (geoFailed(geoCopyPath(outline, &copy)) || copy == nullptr) {
        geoFreePath(&box);
        return GEO_NO_MEMORY;
    }
    GeoRegion *a = nullptr, *b = nullptr, *out = nullptr;
    if (geoFailed(geoRegionFromPath(copy, &a))) {
        geoFreePath(&copy);
        geoFreePath(&box);
        return GEO_NO_MEMORY;
    }
    if (geoFailed(geoRegionFromPath(box, &b))) {
        geoFreePath(&box);
        geoFreeRegionList(a);
        return GEO_NO_MEMORY;
    }
    // Both as outlines (negative area) so that the overlay keeps their union.
    if (a->area > 0)
        geoReverseRegion(a);
    if (b->area > 0)
        geoReverseRegion(b);
    GeoStatus st = geoClipRegions(a, b, out);
    if (st == GEO_NO_MEMORY) {
        geoFreeRegionList(a);
        geoFreeRegionList(b);
        return st;
    }
    // Any other failure, or an overlay with nothing to do, leaves the joined path null and still
    // answers GEO_OK, which the caller reads as no join.
    if (!geoFailed(st) && st != GEO_NOTHING_TO_DO && out != nullptr) {
        // The loop of the largest area is the joined outline.
        GeoRegion* best = nullptr;
        GeoRegion* r = out;
        do {
            if (r->edges != nullptr && r->edges->path != nullptr
                && (best == nullptr || std::fabs(r->area) > std::fabs(best->area)))
                best = r;
            r = r->next;
        } while (r != out);
        if (best != nullptr) {
            // Both inputs were turned to negative area for the overlay, so the result is turned
            // back when the outline had a positive one.
            if ((best->area > 0) != (outlineArea > 0))
                geoReverseRegion(best);
            *joined = best->edges->path;
            // The path now belongs to the caller; without this the region list would free it
            // below.
            best->edges->path = nullptr;
        }
    }
    geoFreeRegionList(out);
    geoFreeRegionList(a);
    geoFreeRegionList(b);
    return GEO_OK;
}

// Frees a movable block on every way out.
struct BlockGuard {
    HGLOBAL block = nullptr;
    ~BlockGuard() { geoMovableFree(block); }
};

} // namespace

// The route for small tolerances: each outline keeps the corners of its pixel edges. params may be
// null here, which means no clipping. On a failure the outlines already handed over stay with the
// ring or the sink.
GeoStatus geoFitOutlinePolygons(const GeoTargetRect& target, uint32_t resolution, GeoFitParams* params,
                                GeoEdge** results, double originX, double originY, double scale,
                                const GeoPathSink* sink)
{
    if (results == nullptr || resolution == 0)
        return GEO_BAD_ARG;
    GeoOutlineWork work;
    const int32_t outlines = geoTraceOutlineCount();
    for (int32_t k = 0; k < outlines; ++k) {
        const GeoOutline& o = geoTraceOutlines()[k];
        int32_t n = 0;
        try {
            n = decodeOutline(o, work);
        } catch (const std::bad_alloc&) {
            return GEO_NO_MEMORY;
        }
        GeoFitOutput out;
        out.results = results;
        out.sink = sink;
        GeoStatus st = outlinePolygonPath(o, n, work.codes.data(), work.counts.data(), resolution, originX, originY,
                                          scale, &out.path);
        if (geoFailed(st))
            return st;
        if (out.path == nullptr)
            continue;
        if (params != nullptr && (params->flags & GEO_FIT_CLIP) != 0) {
            st = geoClipOutline(resolution, *params, target, out);
            if (geoFailed(st)) {
                geoFreePath(&out.path);
                return st;
            }
        }
        // A failed step may leave the path in the record, so it is freed here; after a successful
        // hand-over the record holds none.
        st = geoEmitOutline(out, *results, 0.0);
        if (geoFailed(st)) {
            geoFreePath(&out.path);
            return st;
        }
    }
    return GEO_OK;
}

// Fits one outline in stages: decode, clean the runs, build a polygon from them, fit the polygon
// as a closed ring. A tiny chain answers GEO_OK and leaves the output's path as it was. The
// output's path is replaced only once the whole fit has succeeded.
GeoStatus geoFitOutline(int32_t index, const GeoFitParams& params, GeoOutlineWork& work, GeoFitOutput& output,
                        uint32_t resolution, double originX, double originY, double scale)
{
    if (index < 0 || index >= geoTraceOutlineCount() || resolution == 0)
        return GEO_BAD_ARG;
    const GeoOutline& o = geoTraceOutlines()[index];
    const double tol = params.tolerance;
    const int S = params.sharpCorner;
    GeoProgress* progress = work.progress;
    // Progress is shared out by chain length. With 1000 chain codes in all, a span of 0.89 and an
    // outline of 50 codes, the share is 50 * 0.89 / 1000 = 0.0445, so the step of 14 below adds
    // about 0.62.
    const double share = work.totalChain > 0
        ? std::min(1.0, static_cast<double>(o.chainLength) * work.progressSpan / static_cast<double>(work.totalChain))
        : 1.0;
    auto advance = [&](double step) {
        if (progress != nullptr)
            geoAddProgress(params.progressSwitch, share * step, *progress);
    };

    int32_t n = 0;
    try {
        n = decodeOutline(o, work);
    } catch (const std::bad_alloc&) {
        return GEO_NO_MEMORY;
    }
    if (geoIsTinyChain(work.counts.data(), n)) {
        advance(1);
        return GEO_OK;
    }

    // Run clean-up, then the polygon of the cleaned runs.
    int roughness = 1;
    // Passed by address to the clean-up; the polygon then begins at whatever point the clean-up
    // leaves here, not at the traced start.
    GeoXY start{static_cast<double>(o.startX), static_cast<double>(o.startRow)};
    GeoStatus st;
    try {
        st = geoCleanRuns(work.counts.data(), S, params.flags, work.codes.data(), n, o.kind, work.runDirections,
                          work.runLengths, &roughness, &start, tol);
    } catch (const std::bad_alloc&) {
        return GEO_NO_MEMORY;
    }
    if (geoFailed(st))
        return st;
    advance(14);
    int32_t count = 0;
    st = geoRunsToPolygon(S, work.runDirections.data(), work.runLengths.data(),
                          static_cast<int32_t>(work.runLengths.size()), start, std::clamp(roughness, 1, 3),
                          work.polygon, &count, tol);
    if (geoFailed(st))
        return st;
    advance(17);

    // The fitting stages on the polygon as a closed ring of count points.
    BlockGuard block;
    block.block = geoMovableAllocArray(static_cast<int64_t>(count) + 7, sizeof(GeoXY));
    if (block.block == nullptr)
        return GEO_NO_MEMORY;
    {
        // The inner braces end the life of the locked pointer before the handle goes to
        // geoFitPointRun.
        GeoLocked<GeoXY> p(block.block);
        if (!p)
            return GEO_NO_MEMORY;
        geoCopyPoints(p.get(), work.polygon.data(), count);
    }
    GeoRunFitSetup setup;
    setup.closed = 1;
    setup.roughness = std::clamp(roughness, 1, 3);
    setup.resolution = static_cast<double>(resolution);
    setup.originX = originX;
    setup.originY = originY;
    setup.scale = scale;
    setup.progress = progress;
    setup.share = share;
    // Progress steps for the stages inside geoFitPointRun, on the same scale as the steps of 14
    // and 17 above and weighted by the same share.
    const double steps[5] = {8, 8, 15, 16, 30};
    std::copy(std::begin(steps), std::end(steps), setup.steps);
    // A path handed straight to the sink becomes an element there, which
    // works its box out itself: the kernel path's segment boxes would go
    // unread. The clip pass and the result ring read them.
    setup.segmentBoxes = output.sink == nullptr || (params.flags & GEO_FIT_CLIP) != 0;
    // The traced rectangle in pixels: no restored corner goes beyond it.
    GeoBox bounds;
    // Without a real rectangle or with a zero scale there is nothing to convert, and the setup
    // gets no bounds.
    if (work.clip.x1 > work.clip.x0 && work.clip.y1 > work.clip.y0 && scale != 0) {
        // The reverse of geoPixelToDrawing: with resolution 300, scale 2 and origin 1, the drawing
        // value 2 becomes (2 - 1) * 150 = pixel 150. A negative scale swaps the ends, hence the
        // min and max below; the slack absorbs rounding.
        const double k = static_cast<double>(resolution) / scale, slack = 1e-6;
        const double ax = (work.clip.x0 - originX) * k, bx = (work.clip.x1 - originX) * k;
        const double ay = (work.clip.y0 - originY) * k, by = (work.clip.y1 - originY) * k;
        bounds = {std::min(ax, bx) - slack, std::max(ax, bx) + slack, std::min(ay, by) - slack,
                  std::max(ay, by) + slack};
        // The setup keeps only the address, so the box has to be declared outside this block to
        // outlive the fit.
        setup.bounds = &bounds;
    }
    GeoPath* path = nullptr;
    st = geoFitPointRun(count, params, setup, block.block, &path);
    if (geoFailed(st)) {
        geoFreePath(&path);
        return st;
    }
    geoFreePath(&output.path);
    output.path = path;
    return GEO_OK;
}

// The route for larger tolerances: fits the outlines in tracer order through one reused output
// record, whose path is empty again after each hand-over. Running out of memory ends the trace,
// while an outline that fails to fit for another reason falls back to its pixel-edge polygon.
GeoStatus geoFitOutlineCurves(const GeoTargetRect& target, uint32_t resolution, GeoFitParams* params,
                              GeoEdge** results, double originX, double originY, double scale,
                              const GeoPathSink* sink)
{
    if (params == nullptr || results == nullptr || resolution == 0)
        return GEO_BAD_ARG;
    // Progress range of the whole trace.
    double from = 10, to = 99;
    // The alternative range wins when both progress flags are set.
    if ((params->flags & GEO_FIT_ALT_PROGRESS) != 0) {
        from = params->rangeWord != 0 ? 30 : 40;
        to = params->rangeWord != 0 ? 55 : 70;
    } else if ((params->flags & GEO_FIT_CONVERTED) != 0) {
        from = 29;
    }
    // Both values begin at the start of the range, so the first report comes after five more
    // percent.
    GeoProgress progress{from, from};
    GeoOutlineWork work;
    work.progress = &progress;
    work.progressSpan = (to - from) / 100.0;
    work.clip = target;
    // The total has to be complete before the first fit, since every share is divided by it.
    const int32_t outlines = geoTraceOutlineCount();
    for (int32_t k = 0; k < outlines; ++k)
        work.totalChain += geoTraceOutlines()[k].chainLength;

    GeoFitOutput out;
    out.results = results;
    out.sink = sink;
    GeoStatus st = GEO_OK;
    for (int32_t k = 0; k < outlines; ++k) {
        st = geoFitOutline(k, *params, work, out, resolution, originX, originY, scale);
        if (st == GEO_NO_MEMORY || st == 0)
            break;
        if (geoFailed(st)) {
            // This outline could not be fitted: it keeps its path along the
            // pixel edges and the others go on.
            geoDebugPrint("outline %d: fit failed (%d), kept as a polygon", static_cast<int>(k), static_cast<int>(st));
            geoFreePath(&out.path);
            const GeoOutline& o = geoTraceOutlines()[k];
            int32_t n = 0;
            try {
                // Decoded again because the run clean-up was given these same arrays to work on,
                // and they may no longer hold the traced chain.
                n = decodeOutline(o, work);
            } catch (const std::bad_alloc&) {
                st = GEO_NO_MEMORY;
                break;
            }
            st = outlinePolygonPath(o, n, work.codes.data(), work.counts.data(), resolution, originX, originY,
                                    scale, &out.path);
            if (geoFailed(st))
                break;
        }
        if ((params->flags & GEO_FIT_CLIP) != 0 && out.path != nullptr) {
            st = geoClipOutline(resolution, *params, work.clip, out);
            if (geoFailed(st))
                break;
        }
        st = geoEmitOutline(out, *results, 0.0);
        if (geoFailed(st))
            break;
        st = GEO_OK;
    }
    // Frees a path left behind when the loop stopped early; after a full run the record holds
    // none.
    geoFreePath(&out.path);
    return st;
}

// Runs the whole trace for a rectangle whose corners may come in any order. A rectangle that
// covers no pixels gives GEO_OK and no paths. The flags, and for a converted bitmap the tolerance,
// are changed in the caller's own params.
GeoStatus geoTraceBitmap(GeoBitmap* bmp, double x1, double y1, double x2, double y2, GeoFitParams* params,
                         GeoEdge** results, const GeoPathSink* sink)
{
    if (bmp == nullptr || params == nullptr || results == nullptr)
        return GEO_BAD_ARG;
    int32_t px0 = 0, px1 = 0, py0 = 0, py1 = 0;
    if (!geoRectToPixels(bmp, std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2), &px0, &px1,
                         &py0, &py1))
        return GEO_OK;
    if (px1 <= px0 || py1 <= py0)
        return GEO_OK;
    GeoBitmap* traced = bmp;
    GeoBitmap* copy = nullptr;
    int32_t tx0 = px0, tx1 = px1, ty0 = py0, ty1 = py1;
    if (bmp->pixelKind == 1) {
        params->flags = static_cast<int16_t>(params->flags | GEO_FIT_DIRECT_BITMAP);
    } else {
        GeoStatus st = geoMakeWorkingCopy(px0, px1, py0, py1, bmp, &copy);
        if (geoFailed(st))
            return st;
        // Done before the tolerance is compared with GEO_POLYGON_TOLERANCE below, so the widened
        // value chooses between polygons and curves.
        params->tolerance *= 1.2;
        params->flags = static_cast<int16_t>(params->flags | GEO_FIT_CONVERTED);
        traced = copy;
        // The working copy has its own pixel grid, starting at 0 and twice as fine: a stretch of
        // 100 source pixels becomes 0 to 200. From here on the resolution, scale and origin are
        // taken from the copy too.
        tx0 = 0;
        ty0 = 0;
        tx1 = 2 * (px1 - px0);
        ty1 = 2 * (py1 - py0);
    }
    // The traced rectangle in the units of the paths.
    GeoTargetRect target;
    {
        const uint32_t res = traced->resolution == 0 ? 1u : traced->resolution;
        double ax = 0, ay = 0, bx = 0, by = 0;
        geoPixelToDrawing(res, &ay, &ax, traced->scale, traced->originX, traced->originY, tx0, ty0);
        geoPixelToDrawing(res, &by, &bx, traced->scale, traced->originX, traced->originY, tx1, ty1);
        // Sorted because a negative scale would swap the corners; the clip code needs the low side
        // first.
        target = {std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)};
    }
    GeoStatus st = geoTraceChainCodes(ty1, traced, params, tx0, tx1, ty0);
    if (!geoFailed(st)) {
        if (params->tolerance < GEO_POLYGON_TOLERANCE)
            st = geoFitOutlinePolygons(target, traced->resolution, params, results, traced->originX,
                                       traced->originY, traced->scale, sink);
        else
            st = geoFitOutlineCurves(target, traced->resolution, params, results, traced->originX,
                                     traced->originY, traced->scale, sink);
    }
    // Reached after a failed trace or fit as well, so the tracer's store does not outlive this
    // call.
    geoTraceFreeChains();
    geoBitmapFree(copy);
    return st;
}

// Widens an outline that ends near a side of the target by joining a thin box to it there. The two
// sides are handled in turn, and the second works on the result of the first. When no join is
// accepted the outline stays as it was; on a failure the path stays in the record for the caller
// to free.
GeoStatus geoClipOutline(uint32_t resolution, const GeoFitParams& params, const GeoTargetRect& target,
                         GeoFitOutput& output)
{
    if (output.path == nullptr || output.path->pointCount < 2 || resolution == 0)
        return GEO_OK;
    const double s = 1.0 / static_cast<double>(resolution);
    // The box width: 0.15 or less, narrowed by the given widths that are set.
    double w = 0.15;
    // Widths of 0.5 and 0.1 give 0.15 * 0.5 = 0.075 and then 0.5 * 0.1 = 0.05, so w ends at 0.05.
    // A width of zero or less has no effect.
    if (params.boxWidths[0] > 0)
        w = std::min(w, 0.15 * params.boxWidths[0]);
    if (params.boxWidths[1] > 0)
        w = std::min(w, 0.5 * params.boxWidths[1]);
    // Split direction 1: the sides are the target's left and right and the
    // box runs along y; otherwise its top and bottom, the box along x.
    const bool alongY = params.splitDirection == 1;
    const double lo = alongY ? target.x0 : target.y0, hi = alongY ? target.x1 : target.y1;

    for (int side = 0; side < 2; ++side) {
        GeoPath* path = output.path;
        // Refreshed for each side, because the first side may have replaced the path and the
        // extremes are read from its box.
        GeoStatus st = geoUpdateSegmentBoxes(path);
        if (geoFailed(st))
            return st;
        const double bLo = alongY ? path->boxMin.x : path->boxMin.y, bHi = alongY ? path->boxMax.x : path->boxMax.y;
        const double edge = side == 0 ? lo : hi;          // the target's side
        const double extreme = side == 0 ? bLo : bHi;     // the outline's extreme toward it
        // Outlines whose extreme lies further from the side than this are left alone; at
        // resolution 100 the limit is 0.04.
        if (std::fabs(extreme - edge) > 4 * s)
            continue;
        const double inward = side == 0 ? 1.0 : -1.0;
        // The box runs along the stretch where the outline comes within a
        // pixel of its extreme.
        double cLo = GEO_BOX_EMPTY_MIN, cHi = GEO_BOX_EMPTY_MAX;
        // This looks at the stored points, Bezier control points included, and not at the curve
        // between them.
        for (int32_t i = 0; i < path->pointCount; ++i) {
            const GeoPathPoint& p = path->points[i];
            if (std::fabs((alongY ? p.x : p.y) - extreme) <= s) {
                cLo = std::min(cLo, alongY ? p.y : p.x);
                cHi = std::max(cHi, alongY ? p.y : p.x);
            }
        }
        // A single point at the extreme gives a stretch of no length, and so no box.
        if (!(cHi > cLo))
            continue;
        const double area = pathArea(path);
        GeoPath* joined = nullptr;
        for (int attempt = 0; attempt < 2 && joined == nullptr; ++attempt) {
            // A thin box on the side; then one reaching 1.5 pixels past the
            // outline's extreme into it. Neither goes beyond the side.
            const double reach = attempt == 0 ? edge + inward * w : extreme + inward * (1.5 * s + w);
            const double a0 = std::min(edge, reach), a1 = std::max(edge, reach);
            GeoPath* box = alongY ? boxPath(a0, cLo, a1, cHi) : boxPath(cLo, a0, cHi, a1);
            if (box == nullptr)
                return GEO_NO_MEMORY;
            if (geoFailed(st = joinWithBox(path, area, box, &joined)))
                return st;
            // A join is taken only when it grew the outline within the
            // target's sides.
            if (joined != nullptr) {
                const double grown = pathArea(joined);
                bool inside = !geoFailed(geoUpdateSegmentBoxes(joined));
                const double jLo = alongY ? joined->boxMin.x : joined->boxMin.y;
                const double jHi = alongY ? joined->boxMax.x : joined->boxMax.y;
                // The joined path may pass a target side only as far as the outline already did
                // before the join.
                inside = inside && jLo >= std::min(lo, bLo) - 1e-9 && jHi <= std::max(hi, bHi) + 1e-9;
                // Areas are compared without their sign, since an outline may run either way
                // round. Freeing the rejected join clears the pointer, which lets the second
                // attempt run.
                if (!inside || std::fabs(grown) < std::fabs(area) - 1e-9)
                    geoFreePath(&joined);
            }
        }
        if (joined != nullptr) {
            geoFreePath(&output.path);
            output.path = joined;
        }
    }
    return GEO_OK;
}

