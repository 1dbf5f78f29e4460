/*
 * Carries shapes between the element model and the kernel's own records, and wraps union,
 * difference, spline and smoothing calls in that exchange. Elements are turned into parallel point
 * and code arrays, those into a kernel path, and the path into a region on a circular list. Union
 * and difference filter the regions, normalise their orientation, run the operation, flatten the
 * result and only then build new paths. Smoothing needs no regions: it sends runs of line end
 * points to the fitter and splices the fitted segments into a copy. Kernel records are released by
 * hand, so an early return must first free what it holds.
 */
#include "shapecore/kernel/element_bridges.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "platform/collections.h"
#include "shapecore/kernel/boolean_ops.h"
#include "shapecore/kernel/contour_overlay.h"
#include "shapecore/kernel/crossing_records.h"
#include "shapecore/kernel/memory_manager.h"
#include "shapecore/kernel/movable_memory.h"
#include "shapecore/kernel/regions.h"
#include "shapecore/kernel/spline.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"
#include "shapecore/model/transformer.h"
#include "shapecore/vectorize/fit_records.h"
#include "shapecore/vectorize/smoothing_fitter.h"

namespace {

// Regions whose contour encloses less than this add nothing to a union or a
// difference (a lone line closed back on itself, a path without segments).
inline constexpr double AREA_FLOOR = 1e-6;

// The point comes in by value, so transforming it leaves the caller's copy in element coordinates.
// The braces fill GeoPathPoint by position with y first, so this order has to match the order of
// its members.
GeoPathPoint toGeo(CKPoint p, const CKTransformer* t)
{
    if (t != nullptr)
        t->transform(p);
    return GeoPathPoint{p.y, p.x};
}

// Appends the points of the cubic segments of `curves` (CKCurveTo only);
// false when the list holds anything else.
bool appendCurves(CKObList& curves, const CKTransformer* t, std::vector<GeoPathPoint>& points,
                  std::vector<GeoCode>& codes, int32_t& segments, CKPoint& current)
{
    // Each cubic adds three points and three codes, because its start is the end point already
    // stored before it. A false return can leave part of the list appended, so the caller has to
    // discard the arrays.
    for (POSITION pos = curves.GetHeadPosition(); pos != nullptr;) {
        CKCurveTo* c = dynamic_cast<CKCurveTo*>(curves.GetNext(pos));
        if (c == nullptr)
            return false;
        points.push_back(toGeo(c->getControlPt1(), t));
        points.push_back(toGeo(c->getControlPt2(), t));
        points.push_back(toGeo(c->getEndPt(), t));
        codes.push_back(GEO_CODE_BEZIER_CONTROL);
        codes.push_back(GEO_CODE_BEZIER_CONTROL);
        codes.push_back(GEO_CODE_BEZIER_END);
        ++segments;
        // Kept in element coordinates, unlike the stored points: the next segment's toCurve needs
        // its start before any transformer is applied.
        current = c->getEndPt();
    }
    return true;
}

template <class Visit>
void forEachElement(CKObList* list, Visit visit)
{
    if (list == nullptr)
        return;
    for (POSITION pos = list->GetHeadPosition(); pos != nullptr;) {
        // The cast yields null for entries that are not elements, and these are passed over rather
        // than ending the walk.
        CKElement* e = dynamic_cast<CKElement*>(list->GetNext(pos));
        if (e != nullptr)
            visit(e);
    }
}

// Regions of the elements of a list: paths, and compounds recursed into.
void regionsFromElements(CKObList* list, CKTransformer* t, int close, GeoRegion*& ring)
{
    // Compounds lead back here through geoRegionsFromCompound with the same ring, so paths from
    // every nesting depth end up side by side in one flat ring.
    forEachElement(list, [&](CKElement* e) {
        if (e->isElementType(CKElement::TYPE_PATH)) {
            if (CKPath* p = dynamic_cast<CKPath*>(e)) {
                if (GeoRegion* r = geoRegionFromElement(p, t, close))
                    geoRingAppend(r, ring);
            }
        } else if (e->isElementType(CKElement::TYPE_COMPOUND)) {
            if (CKCompound* c = dynamic_cast<CKCompound*>(e))
                geoRegionsFromCompound(c, t, close, ring);
        }
    });
}

// The regions of a list that can bound an area: the others are freed.
// A contour that crosses itself is taken as the area it draws by the
// nonzero rule (both lobes of a bow-tie, the whole of a star drawn in one
// stroke) before the floor on the area: a bow-tie's net area is 0.
GeoRegion* areaRegions(CKObList* list, CKTransformer* t)
{
    GeoRegion* ring = geoRegionsFromList(list, t);
    if (ring != nullptr && geoFailed(geoResolveSelfCrossings(ring)))
        geoFreeRegionList(ring);
    GeoRegion* kept = nullptr;
    // Each region is popped before it is judged, then either handed to the kept ring or freed, so
    // it never belongs to two rings at once.
    while (ring != nullptr) {
        GeoRegion* r = nullptr;
        geoRingPop(ring, r);
        // The sign of the area only tells the direction of the contour, so the size is compared:
        // -4 is kept, while 0.0000005 is freed. Open regions are dropped whatever their area.
        if (std::fabs(r->area) >= AREA_FLOOR && (r->flags & GEO_REGION_OPEN) == 0)
            geoRingAppend(r, kept);
        else
            geoFreeRegionList(r);
    }
    return kept;
}

} // namespace

// ---------------------------------------------------------------------------
// Conversions

GeoPath* geoPathFromElement(CKPath* path, CKTransformer* t, int close)
{
    if (path == nullptr)
        return nullptr;
    // The combined transformer may live in scratch, so scratch has to stay in scope for as long as
    // effective is used.
    CKTransformer scratch;
    const CKTransformer* effective = CKTransformer::getCombinedTransformer(path->getTransformer(), t, scratch);
    std::vector<GeoPathPoint> points;
    std::vector<GeoCode> codes;
    int32_t segments = 0;
    const bool wasClosed = path->isClosed();
    bool converted = false;
    try {
        // Only a first guess at the size, with one more for the start point; converted arcs and
        // splines can need more, and the vectors then grow.
        points.reserve(static_cast<size_t>(path->getPointCount()) + 1);
        codes.reserve(static_cast<size_t>(path->getPointCount()) + 1);
        CKPoint current = path->getStartPt();
        points.push_back(toGeo(current, effective));
        codes.push_back(GEO_CODE_START);
        CKObList* list = path->getSegmentList();
        if (list != nullptr) {
            for (POSITION pos = list->GetHeadPosition(); pos != nullptr;) {
                CKSegment* s = dynamic_cast<CKSegment*>(list->GetNext(pos));
                if (s == nullptr)
                    continue;
                if (s->isLine()) {
                    current = s->getEndPt();
                    points.push_back(toGeo(current, effective));
                    codes.push_back(GEO_CODE_LINE_END);
                    ++segments;
                } else if (s->isCurveTo()) {
                    CKCurveTo* c = static_cast<CKCurveTo*>(s);
                    points.push_back(toGeo(c->getControlPt1(), effective));
                    points.push_back(toGeo(c->getControlPt2(), effective));
                    current = c->getEndPt();
                    points.push_back(toGeo(current, effective));
                    codes.push_back(GEO_CODE_BEZIER_CONTROL);
                    codes.push_back(GEO_CODE_BEZIER_CONTROL);
                    codes.push_back(GEO_CODE_BEZIER_END);
                    ++segments;
                } else {
                    // Arcs and splines arrive as cubic Beziers; the element
                    // itself is not changed.
                    CKObList curves;
                    // toCurve gets the address of a copy, so nothing it does to that point can
                    // disturb current, which appendCurves moves on afterwards.
                    CKPoint from = current;
                    const bool made = s->toCurve(curves, &from, nullptr);
                    const bool appended =
                        made && appendCurves(curves, effective, points, codes, segments, current);
                    // Done before the result is tested, so the temporary curves are released both
                    // when they were usable and when the path is given up.
                    curves.DeleteAll();
                    if (!appended)
                        return nullptr;
                    converted = true;
                }
            }
        }
        // A closing line when asked for an open path; a closed path whose
        // converted arcs end a little beside its start is closed again, as
        // the conversion of arcs into curves does.
        const GeoPathPoint first = points.front();
        const GeoPathPoint last = points.back();
        const double dx = last.x - first.x, dy = last.y - first.y;
        // An open path gets its line whatever the gap, but a closed one only after a conversion
        // and a gap of at least 1e-5, compared as a square. A gap of 0.001 gives 1e-6 and is
        // closed; one of 0.000001 gives 1e-12 and is left. A path with only a start point gets no
        // line.
        if (segments > 0 && ((close && !wasClosed) || (wasClosed && converted && dx * dx + dy * dy >= 1e-10))) {
            points.push_back(first);
            codes.push_back(GEO_CODE_LINE_END);
            ++segments;
        }
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    // The kernel path counts its points in 32 bits, so a larger total is refused before the cast
    // below could cut it short.
    if (points.size() > static_cast<size_t>(INT32_MAX))
        return nullptr;
    GeoPath* gp = nullptr;
    // A start, one line and one cubic make 1 + 1 + 3 = 5 points but only 2 segments, which is why
    // both numbers are passed.
    if (geoFailed(geoCreatePath(segments, &gp, static_cast<int32_t>(points.size()))) || gp == nullptr)
        return nullptr;
    for (size_t i = 0; i < points.size(); ++i) {
        gp->points[i] = points[i];
        gp->codes[i] = codes[i];
    }
    if (geoFailed(geoUpdateSegmentBoxes(gp))) {
        geoFreePath(&gp);
        return nullptr;
    }
    // Without segments there are no segment boxes to build the path's box from, so both corners
    // are set to the single point.
    if (segments == 0)
        gp->boxMin = gp->boxMax = gp->points[0];
    return gp;
}

namespace {

// The CKPath of a kernel path with every point given by `place` (a kernel
// point to a CKPoint) as its segment is made.
template <class Place>
CKPath* pathToElement(const GeoPath* path, Place place)
{
    if (path == nullptr || path->pointCount < 1 || path->points == nullptr || path->codes == nullptr)
        return nullptr;
    CKPath* out = new (std::nothrow) CKPath(place(path->points[0]));
    if (out == nullptr)
        return nullptr;
    try {
        int32_t pos = 0;
        // pos stands on the start point of a segment, and the code of the point after it tells the
        // kind. The end point of one segment serves as the start of the next, so the walk stops at
        // the last point.
        while (pos < path->pointCount - 1) {
            const GeoCode next = path->codes[pos + 1];
            const int16_t step = geoStep(path->codes[pos], next);
            // A step of zero or less would keep the loop on the same point or send it backwards.
            // Breaking off returns the segments made so far, not null.
            if (step <= 0)
                break;
            const int16_t count = geoSegmentPointsTable[next];
            // The count takes in the start point, so the test keeps the reads below inside the
            // array. A cubic uses s[0] to s[3]: with 5 points it may start at index 1, as 1 + 4 =
            // 5, but not at index 2.
            if (count <= 0 || pos + count > path->pointCount)
                break;
            const GeoPathPoint* s = path->points + pos;
            if (next == GEO_CODE_LINE_END)
                out->addSegment(new CKLineTo(place(s[1])));
            else if (next == GEO_CODE_BEZIER_CONTROL)
                out->addSegment(new CKCurveTo(place(s[1]), place(s[2]), place(s[3])));
            pos += step;
        }
    } catch (const std::bad_alloc&) {
        delete out;
        return nullptr;
    }
    return out;
}

} // namespace

CKPath* geoPathToCKPath(const GeoPath* path)
{
    return pathToElement(path, [](const GeoPathPoint& q) { return CKPoint(q.x, q.y); });
}

CKPath* geoPathToPlacedCKPath(const GeoPath* path, const CKTransformer& t)
{
    // What CKTransformer::transform gives for a transformer without an
    // inner one: the same operations in the same order.
    return pathToElement(path, [&t](const GeoPathPoint& q) {
        return CKPoint(t.xx * q.x + t.xy * q.y + t.x0, t.yx * q.x + t.yy * q.y + t.y0);
    });
}

GeoRegion* geoRegionFromElement(CKPath* path, CKTransformer* t, int close)
{
    GeoPath* gp = geoPathFromElement(path, t, close);
    if (gp == nullptr)
        return nullptr;
    GeoRegion* r = nullptr;
    // On success the region owns the kernel path, so later failures free only the region; on
    // failure the path is still held here and is freed directly.
    if (geoFailed(geoRegionFromPath(gp, &r))) {
        geoFreePath(&gp);
        return nullptr;
    }
    // A positive area means the contour runs against the outline direction. A square that comes in
    // with area 4 is reversed to -4, while one already at -4 is left as drawn.
    if (r->area >= 1e-6 && geoFailed(geoReverseRegion(r))) {
        geoFreeRegionList(r);
        return nullptr;
    }
    return r;
}

void geoRegionsFromCompound(CKCompound* compound, CKTransformer* t, int close, GeoRegion*& ring)
{
    if (compound == nullptr)
        return;
    CKTransformer scratch;
    // The combination is handed down as the children's outer transformer, so a nested path is
    // mapped by its own, then by each enclosing compound from the inside out. Each level of the
    // recursion has its own scratch.
    CKTransformer* effective = CKTransformer::getCombinedTransformer(compound->getTransformer(), t, scratch);
    regionsFromElements(compound->getChildElementList(), effective, close, ring);
}

GeoRegion* geoRegionsFromList(CKObList* list, CKTransformer* t)
{
    GeoRegion* ring = nullptr;
    regionsFromElements(list, t, 1, ring);
    return ring;
}

CKCompound* geoRegionsToCompound(GeoRegion* ring, int colour)
{
    if (ring == nullptr)
        return nullptr;
    CKCompound* out = new (std::nothrow) CKCompound();
    if (out == nullptr)
        return nullptr;
    out->setColorIndex(colour);
    GeoRegion* r = ring;
    // The list is circular and not empty at this point, so the body runs before the test, and the
    // walk ends on returning to the head. A lone region is visited once.
    do {
        // The merge works on the caller's ring and may change r->edges, so the pointer is tested
        // again afterwards. A region whose edges do not merge is left out and the others still go
        // in.
        if (r->edges != nullptr && !geoFailed(geoMergeEdgeRing(r->edges)) && r->edges != nullptr) {
            CKPath* p = geoPathToCKPath(r->edges->path);
            if (p != nullptr) {
                p->setColorIndex(colour);
                try {
                    out->addChildElement(p);
                } catch (const std::bad_alloc&) {
                    // The compound did not take the path, so it is still owned here. Only this
                    // path is lost and the loop goes on.
                    delete p;
                }
            }
        }
        r = r->next;
    } while (r != ring);
    return out;
}

// ---------------------------------------------------------------------------
// Bridges

CKCompound* geoDoWelding(CKObList* list, CKTransformer* t, int colour)
{
    GeoRegion* ring = areaRegions(list, t);
    if (ring == nullptr)
        return nullptr;
    // st holds the first failure and the later steps are then skipped, so regions left half
    // processed are never turned into elements. Orientation comes first, so that the union starts
    // from contours in the kernel's normal form.
    GeoStatus st = geoNormaliseOrientation(ring);
    if (!geoFailed(st))
        st = geoUnionRegions(ring);
    if (!geoFailed(st))
        st = geoFlattenRegions(ring);
    CKCompound* out = geoFailed(st) ? nullptr : geoRegionsToCompound(ring, colour);
    // The compound holds paths of its own by now, so the ring is freed on success and failure
    // alike.
    geoFreeRegionList(ring);
    return out;
}

CKCompound* geoDoDiff(CKObList* a, CKTransformer* ta, CKObList* b, CKTransformer* tb, int colour)
{
    GeoRegion* ringA = areaRegions(a, ta);
    GeoRegion* ringB = areaRegions(b, tb);
    CKCompound* out = nullptr;
    // Both rings are built before either is tested, and the frees at the end stand outside this
    // block, so one missing operand still releases the other.
    if (ringA != nullptr && ringB != nullptr) {
        GeoRegion* result = nullptr;
        GeoStatus st = geoNormaliseOrientation(ringA);
        if (!geoFailed(st))
            st = geoNormaliseOrientation(ringB);
        if (!geoFailed(st))
            st = geoDifferenceRegions(ringA, ringB, &result);
        if (!geoFailed(st))
            st = geoFlattenRegions(result);
        if (!geoFailed(st)) {
            // A null return can mean an empty ring or a compound that could not be allocated; the
            // test of result below tells the two apart.
            out = geoRegionsToCompound(result, colour);
            // An empty difference is an empty compound, not a failure.
            if (out == nullptr && result == nullptr) {
                out = new (std::nothrow) CKCompound();
                if (out != nullptr)
                    out->setColorIndex(colour);
            }
        }
        geoFreeRegionList(result);
    }
    geoFreeRegionList(ringA);
    geoFreeRegionList(ringB);
    return out;
}

GeoStatus geoClassifyRegionPair(GeoRegion* a, GeoRegion* b, int16_t& relation)
{
    // Set before any test, so the early GEO_OK returns below report regions that lie apart.
    relation = GEO_APART;
    if (a == nullptr || b == nullptr)
        return GEO_BAD_ARG;
    if ((a->flags & GEO_REGION_OPEN) || (b->flags & GEO_REGION_OPEN))
        return GEO_OK;
    // Boxes are compared first because that needs only four corners, while the crossing test has
    // to go through the edges.
    const int16_t box = geoBoxRelation(a->boxMin, a->boxMax, b->boxMin, b->boxMax);
    if (box == GEO_BOXES_APART)
        return GEO_OK;
    if (box != GEO_BOXES_OVERLAP && box != GEO_BOX_INSIDE)
        return GEO_UNKNOWN_KIND;
    int16_t cross = GEO_RINGS_APART_OR_TOUCHING;
    GeoStatus st = geoEdgeRingsCross(b->edges, a->edges, cross);
    if (geoFailed(st))
        return st;
    if (cross == GEO_RINGS_CROSS) {
        relation = GEO_CROSSING;
        return GEO_OK;
    }
    // Without a crossing, one region could lie in the other only if its box did too. Boxes
    // spanning 0..10 and 5..15 in x are not nested, so the regions are apart and the containment
    // test is not needed.
    if (box == GEO_BOXES_OVERLAP)
        return GEO_OK;
    return geoRegionContainment(a, b, relation);
}

// ---------------------------------------------------------------------------
// Spline interpolation

GeoStatus geoSplineInterpolate(int32_t n, const CKPoint* points, const CKVector& startTangent,
                               const CKVector& endTangent, CKPath*& out)
{
    out = nullptr;
    // The upper limit keeps 3n + 4 within 32 bits: the largest n allowed, 715827881, gives exactly
    // 2147483647. The cast of capacity to count below depends on it.
    if (points == nullptr || n < 2 || n > (INT32_MAX - 4) / 3)
        return GEO_BAD_ARG;
    const int64_t capacity = 3 * static_cast<int64_t>(n) + 4;
    double* xs = geoAllocArray<double>(n);
    double* ys = geoAllocArray<double>(n);
    double* bx = geoAllocArray<double>(capacity);
    double* by = geoAllocArray<double>(capacity);
    // Assumed until the kernel call replaces it, so if any of the four arrays is missing, control
    // falls through to the shared frees with the right status.
    GeoStatus status = GEO_NO_MEMORY;
    if (xs != nullptr && ys != nullptr && bx != nullptr && by != nullptr) {
        for (int32_t i = 0; i < n; ++i) {
            xs[i] = points[i].x;
            ys[i] = points[i].y;
        }
        // Goes in as the room in bx and by and is read afterwards as the number of points they
        // hold.
        int32_t count = static_cast<int32_t>(capacity);
        status = geoSplineThroughPoints(xs, ys, n, count, bx, by, GeoVector{startTangent.x, startTangent.y},
                                        GeoVector{endTangent.x, endTangent.y});
        if (!geoFailed(status)) {
            CKPath* path = new (std::nothrow) CKPath(bx[0], by[0]);
            if (path == nullptr) {
                status = GEO_NO_MEMORY;
            } else {
                try {
                    // Point 0 is the start of the path and each further three make one cubic. With
                    // count 7, i takes 1 and 4, giving two segments; an incomplete triple at the
                    // end would be ignored.
                    for (int32_t i = 1; i + 2 < count; i += 3)
                        path->addSegment(new CKCurveTo(CKPoint(bx[i], by[i]), CKPoint(bx[i + 1], by[i + 1]),
                                                       CKPoint(bx[i + 2], by[i + 2])));
                    // Handed out only once all segments are in, so an allocation failure halfway
                    // leaves out null.
                    out = path;
                } catch (const std::bad_alloc&) {
                    delete path;
                    status = GEO_NO_MEMORY;
                }
            }
        }
    }
    geoFree(xs);
    geoFree(ys);
    geoFree(bx);
    geoFree(by);
    return status;
}

// ---------------------------------------------------------------------------
// Smoothing

GeoFitParams geoSmoothingParams(double tolerance, int approxType, int sharpCorner, bool roundCorner)
{
    GeoFitParams p;
    p.tolerance = tolerance;
    p.approxType = static_cast<int16_t>(approxType);
    // Limited before narrowing, since 40000 cast straight to 16 bits would wrap to -25536; here it
    // becomes 32767.
    p.sharpCorner = static_cast<int16_t>(std::clamp(sharpCorner, -32768, 32767));
    p.roundCorner = roundCorner ? 1 : 0;
    p.splitWord = 0;
    p.spareWord = 8;
    p.rangeWord = 0;
    p.flags = GEO_FIT_OUTLINE_A;
    return p;
}

GeoStatus geoSmoothPointRun(int32_t n, const GeoFitParams& params, const GeoXY* points, CKPath*& out)
{
    out = nullptr;
    if (points == nullptr || n < 2)
        return GEO_BAD_ARG;
    // Seven entries more than n are allocated and only the first n are filled. The sum is formed
    // in 64 bits, so n near the 32-bit limit cannot overflow it.
    HGLOBAL block = geoMovableAllocArray(static_cast<int64_t>(n) + 7, sizeof(GeoXY));
    if (block == nullptr)
        return GEO_NO_MEMORY;
    {
        // The inner scope ends the lock right after the copy, before the fitter is given the
        // handle.
        GeoLocked<GeoXY> p(block);
        std::copy(points, points + n, p.get());
    }
    GeoPath* fitted = nullptr;
    GeoStatus status = geoFitSmoothCurve(n, params, block, &fitted);
    geoMovableFree(block);
    if (!geoFailed(status)) {
        out = geoPathToCKPath(fitted);
        if (out == nullptr)
            status = GEO_NO_MEMORY;
    }
    geoFreePath(&fitted);
    return status;
}

bool geoSmoothPath(CKPath* path, const GeoFitParams& params, CMapPtrToPtr* map, CKTransformer* t)
{
    if (path == nullptr || path->getSegmentList() == nullptr || path->getSegmentCount() == 0)
        return false;
    // A singular transformer has no counter transformer: nothing is fitted.
    CKTransformer counter;
    if (t != nullptr) {
        // The limit is on the determinant, so it depends on scale: a uniform scale of 0.01 gives
        // 0.0001 and passes, while 0.005 gives 0.000025 and is refused.
        const double det = t->xx * t->yy - t->xy * t->yx;
        if (std::fabs(det) <= 0.00005)
            return false;
        try {
            counter = t->getCounterTransformer();
        } catch (...) {
            return false;
        }
    }
    CKPath* result = new (std::nothrow) CKPath(path->getStartPt());
    if (result == nullptr)
        return false;
    try {
        result->setColorIndex(path->getColorIndex());
        result->setParent(path->getParent());
        if (path->getTransformer() != nullptr)
            result->setTransformer(*path->getTransformer());

        std::vector<CKSegment*> segments;
        CKObList* list = path->getSegmentList();
        // Copied into a vector so that a run can be measured ahead by index. Null entries are kept
        // here and dealt with where the segments are used.
        for (POSITION pos = list->GetHeadPosition(); pos != nullptr;)
            segments.push_back(static_cast<CKSegment*>(list->GetNext(pos)));

        int runs = 0, fitted = 0;
        std::vector<GeoXY> points;
        CKPoint current = path->getStartPt();
        size_t i = 0;
        while (i < segments.size()) {
            size_t end = i;
            while (end < segments.size() && segments[end] != nullptr && segments[end]->isLine())
                ++end;
            // For three lines, a curve and two lines, the first three are fitted as one run, and
            // the curve and the last two lines are duplicated.
            if (end - i >= 3) {
                ++runs;
                points.clear();
                points.reserve(end - i + 6);
                auto add = [&](CKPoint p) {
                    if (t != nullptr)
                        t->transform(p);
                    points.push_back({p.x, p.y});
                };
                // The point where the run begins is not the end of any of its lines, so it is
                // added first: three lines give four points.
                add(current);
                for (size_t k = i; k < end; ++k)
                    add(segments[k]->getEndPt());
                CKPath* smooth = nullptr;
                const GeoStatus st =
                    geoSmoothPointRun(static_cast<int32_t>(points.size()), params, points.data(), smooth);
                if (!geoFailed(st) && smooth != nullptr && smooth->getSegmentList() != nullptr) {
                    ++fitted;
                    CKObList* fl = smooth->getSegmentList();
                    while (!fl->IsEmpty()) {
                        // Taking the segment off the list moves its ownership to result; deleting
                        // smooth afterwards no longer reaches it.
                        CKSegment* seg = static_cast<CKSegment*>(fl->RemoveHead());
                        // The fitter worked in the coordinates of t, so the counter transformer
                        // brings the segment back to those of the path.
                        if (t != nullptr)
                            seg->transform(&counter);
                        result->addSegment(seg);
                    }
                } else {
                    // A run that could not be fitted keeps its lines.
                    for (size_t k = i; k < end; ++k)
                        result->addSegment(segments[k]->duplicate());
                }
                delete smooth;
                // Taken from the source path, not from the fit, so the next run starts at an
                // original point.
                current = segments[end - 1]->getEndPt();
                i = end;
                continue;
            }
            // One or two lines, or any other segment: copied unchanged.
            const size_t stop = end > i ? end : i + 1;
            for (size_t k = i; k < stop; ++k) {
                if (segments[k] == nullptr)
                    continue;
                CKSegment* copy = segments[k]->duplicate();
                if (copy != nullptr)
                    result->addSegment(copy);
                current = segments[k]->getEndPt();
            }
            i = stop;
        }
        // A path without any run of three lines is still a success and gives a plain copy. Only
        // runs that were tried and all failed count as a failure.
        if ((runs > 0 && fitted == 0) || result->isDegenerated(0.00005)) {
            delete result;
            return false;
        }
        // The map receives the only pointer to the new path. Without a map the copy is deleted,
        // and the call merely tells whether smoothing would work.
        if (map != nullptr)
            map->SetAt(path, result);
        else
            delete result;
        return true;
    } catch (...) {
        delete result;
        return false;
    }
}
