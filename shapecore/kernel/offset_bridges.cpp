// Outline bridges between the object model and the offsetter.
#include "shapecore/kernel/offset_bridges.h"

#include <new>

#include "shapecore/kernel/boolean_ops.h"
#include "shapecore/kernel/contour_overlay.h"
#include "shapecore/kernel/element_bridges.h"
#include "shapecore/kernel/offset.h"
#include "shapecore/kernel/regions.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/path.h"

namespace {

// The compound of the result ring; an empty one for an empty ring.
GeoStatus toCompound(GeoRegion* ring, int colour, CKCompound*& out)
{
    out = ring != nullptr ? geoRegionsToCompound(ring, colour) : new (std::nothrow) CKCompound();
    if (out == nullptr)
        return GEO_NO_MEMORY;
    out->setColorIndex(colour);
    return GEO_OK;
}

GeoStatus finish(GeoStatus st, GeoRegion*& source, GeoRegion*& result, int colour, CKCompound*& out)
{
    if (!geoFailed(st))
        st = toCompound(result, colour, out);
    geoFreeRegionList(source);
    geoFreeRegionList(result);
    return st;
}

// Frees the child rings of every top-level region.
void dropChildren(GeoRegion* ring)
{
    if (ring == nullptr)
        return;
    GeoRegion* g = ring;
    do {
        geoFreeRegionList(g->children);
        g = g->next;
    } while (g != ring);
}

// Whether the nesting alternates: outlines (area 0 or below) at even
// depths, holes at odd ones. Open results (one-sided offsets of open paths)
// have no inside and are passed over.
bool properNesting(const GeoRegion* ring, bool outlines)
{
    if (ring == nullptr)
        return true;
    const GeoRegion* g = ring;
    do {
        const bool open = (g->flags & GEO_REGION_OPEN) != 0;
        if ((!open && (g->area <= 0.0) != outlines) || !properNesting(g->children, !outlines))
            return false;
        g = g->next;
    } while (g != ring);
    return true;
}

// The flat ring selected by winding over the arrangement of all its
// contours.
GeoStatus selectByWinding(GeoRegion*& ring)
{
    GeoStatus st = geoFlattenRegions(ring);
    GeoRegion* wrapper = nullptr;
    if (!geoFailed(st))
        st = geoCreateRegion(nullptr, nullptr, 0, &wrapper);
    if (geoFailed(st)) {
        geoFreeRegionList(ring);
        return st;
    }
    wrapper->children = ring;
    ring = nullptr;
    GeoRegion* parts = nullptr;
    st = geoResolveRegionSelfOverlap(wrapper, parts);
    if (st == GEO_NOTHING_TO_DO) {
        // No contour crosses another: the contours themselves are the loops.
        parts = wrapper->children;
        wrapper->children = nullptr;
        st = GEO_OK;
    }
    geoFreeRegionList(wrapper);
    if (geoFailed(st)) {
        geoFreeRegionList(parts);
        return st;
    }
    st = geoNestAndSelect(parts);
    ring = parts;
    return st;
}

} // namespace

GeoStatus geoSettleOutlineResults(GeoRegion*& ring)
{
    if (ring == nullptr)
        return GEO_OK;
    GeoStatus st = geoBuildNesting(0, ring);
    if (geoFailed(st))
        return st;
    if (!properNesting(ring, true))
        return selectByWinding(ring);
    st = geoResolveSelfOverlaps(ring);
    if (!geoFailed(st) && ring != nullptr)
        st = geoUnionForOutlines(ring);
    return st;
}

GeoStatus geoGenWrapupLine(CKObList* list, CKTransformer* t, double d, int connection, int colour,
                           const GeoOffsetOptions& options, CKCompound*& out)
{
    out = nullptr;
    GeoRegion* ring = geoRegionsFromList(list, t);
    GeoRegion* result = nullptr;
    if (ring == nullptr)
        return GEO_EMPTY_RING;
    GeoStatus st = geoNormaliseOrientation(ring);
    if (!geoFailed(st))
        st = geoBuildNesting(0, ring);
    if (!geoFailed(st)) {
        dropChildren(ring); // only the outer contours count
        st = geoOffsetWrapup(ring, connection, &result, d, options.tolerance);
    }
    if (!geoFailed(st) && result != nullptr) {
        st = geoUnionRegions(result);
        if (!geoFailed(st)) {
            dropChildren(result);
            st = geoFlattenRegions(result);
        }
    }
    return finish(st, ring, result, colour, out);
}

GeoStatus geoGenInOutlineList(CKObList* list, CKTransformer* t, double d, int connection, int cap, int colour,
                              const GeoOffsetOptions& options, CKCompound*& out)
{
    out = nullptr;
    GeoRegion* ring = geoRegionsFromList(list, t);
    GeoRegion* result = nullptr;
    if (ring == nullptr)
        return GEO_EMPTY_RING;
    GeoStatus st = geoNormaliseOrientation(ring);
    if (!geoFailed(st))
        st = geoBuildNesting(0, ring);
    if (!geoFailed(st))
        st = geoOrientByNesting(ring, 1);
    if (!geoFailed(st))
        st = geoOffsetRegionTree(0, ring, 1, connection, cap, options.keepBeziers, options.simplify, &result, d,
                                 options.tolerance);
    // An offset that leaves no region is a success: nothing more to resolve.
    if (!geoFailed(st) && result != nullptr) {
        st = geoSettleOutlineResults(result);
        if (!geoFailed(st) && result != nullptr)
            st = geoFlattenRegions(result);
    }
    return finish(st, ring, result, colour, out);
}

GeoStatus geoGenInOutlinePath(CKPath* path, CKTransformer* t, double d, int connection, int cap, int colour,
                              const GeoOffsetOptions& options, CKCompound*& out)
{
    out = nullptr;
    if (path == nullptr)
        return GEO_BAD_ARG;
    GeoRegion* region = geoRegionFromElement(path, t, 0);
    GeoRegion* result = nullptr;
    if (region == nullptr)
        return GEO_EMPTY_RING;
    GeoStatus st = GEO_OK;
    if (d < 0.0 && (region->flags & GEO_REGION_OPEN) != 0)
        return finish(st, region, result, colour, out); // nothing inside an open path
    st = geoNormaliseOrientation(region);
    if (!geoFailed(st))
        st = geoOffsetRegion(connection, cap, options.keepBeziers, options.simplify, &result, d, options.tolerance,
                             region, 1);
    return finish(st, region, result, colour, out);
}

GeoStatus geoGenPenWidthLine(CKPath* path, CKTransformer* t, double width, int connection, int cap, int colour,
                             const GeoOffsetOptions& options, CKCompound*& out)
{
    out = nullptr;
    if (path == nullptr)
        return GEO_BAD_ARG;
    GeoRegion* region = geoRegionFromElement(path, t, 0);
    GeoRegion* result = nullptr;
    if (region == nullptr)
        return GEO_EMPTY_RING;
    GeoStatus st = geoNormaliseOrientation(region);
    const bool closed = (region->flags & GEO_REGION_OPEN) == 0;
    int crosses = 0;
    if (!geoFailed(st) && closed && width > 0.0)
        st = geoContourCrossesItself(region, geoOffsetTolerance(options.tolerance, width / 2), crosses);
    if (!geoFailed(st) && crosses) {
        // A closed path crossing itself (a figure eight) turns one way in
        // some loops and the other way in others, so its offsets to either
        // side go out of some loops and into others. The pen sweeps the
        // same band along all of it: that area's outline and holes, all
        // turned the one way as a closed path's two contours are.
        st = geoPenOutlineByUnion(region, connection, cap, options.simplify, &result, width / 2, options.tolerance);
        for (GeoRegion* g = result; !geoFailed(st) && g != nullptr; g = g->next == result ? nullptr : g->next)
            if (g->area > 0.0)
                st = geoReverseRegion(g);
        return finish(st, region, result, colour, out);
    }
    if (!geoFailed(st))
        st = geoOffsetRegion(connection, cap, options.keepBeziers, options.simplify, &result, width / 2,
                             options.tolerance, region, 1);
    if (!geoFailed(st) && closed) {
        GeoRegion* inner = nullptr;
        st = geoOffsetRegion(connection, cap, options.keepBeziers, options.simplify, &inner, width / 2,
                             options.tolerance, region, 0);
        if (!geoFailed(st))
            geoRingSplice(result, inner);
    }
    return finish(st, region, result, colour, out);
}
