// CKCurveTo::toArcs: the curve as a chain of lines and circular arcs within
// a tolerance, fitted by the kernel's Bezier-to-arcs conversion. (The
// device renderer, the curve's other drawing-side member, lives with the
// segment itself.)
#include "shapecore/kernel/arc_convert.h"
#include "shapecore/kernel/memory_manager.h"
#include "shapecore/model/arc_to.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/transformer.h"

namespace {

// Initial size of the conversion's output arrays (points, codes, boxes).
constexpr int32_t kInitialRoom = 128;

CKPoint mapped(const CKPoint& p, CKTransformer* t)
{
    CKPoint out(p);
    if (t != nullptr)
        t->transform(out);
    return out;
}

GeoPathPoint toGeo(const CKPoint& p)
{
    GeoPathPoint g;
    g.y = p.y;
    g.x = p.x;
    return g;
}

// (Re)sizes the work arrays to hold `points` points and `boxes` segment
// boxes; false when the kernel allocator cannot serve it (the arrays that
// were resized stay recorded in work, for geoFreeArcWork).
bool sizeWork(GeoArcWork& work, int32_t points, int32_t boxes)
{
    if (points > work.capacity) {
        GeoPathPoint* p = geoReallocArray(work.points, points);
        if (p == nullptr)
            return false;
        work.points = p;
        // Codes rounded up to even, as the kernel keeps them.
        GeoCode* c = geoReallocArray(work.codes, points + (points & 1));
        if (c == nullptr)
            return false;
        work.codes = c;
        work.capacity = points;
    }
    if (boxes > work.boxCapacity) {
        GeoPathPoint* lo = geoReallocArray(work.segmentMins, boxes);
        if (lo == nullptr)
            return false;
        work.segmentMins = lo;
        GeoPathPoint* hi = geoReallocArray(work.segmentMaxes, boxes);
        if (hi == nullptr)
            return false;
        work.segmentMaxes = hi;
        work.boxCapacity = boxes;
    }
    return true;
}

// The first allocation of the work arrays.
bool allocWork(GeoArcWork& work)
{
    work.points = geoAllocArray<GeoPathPoint>(kInitialRoom);
    work.codes = geoAllocArray<GeoCode>(kInitialRoom);
    work.segmentMins = geoAllocArray<GeoPathPoint>(kInitialRoom);
    work.segmentMaxes = geoAllocArray<GeoPathPoint>(kInitialRoom);
    if (work.points == nullptr || work.codes == nullptr || work.segmentMins == nullptr ||
        work.segmentMaxes == nullptr)
        return false;
    work.capacity = kInitialRoom;
    work.boxCapacity = kInitialRoom;
    return true;
}

}  // namespace

bool CKCurveTo::toArcs(const CKPoint& start, CKTransformer* t, CKObList* list, double tol) const
{
    if (list == nullptr)
        return false;
    const GeoPathPoint ctrl[4] = {toGeo(start), toGeo(mapped(m_ptControl1, t)), toGeo(mapped(m_ptControl2, t)),
                                  toGeo(mapped(m_ptEnd, t))};
    GeoArcWork work;
    if (!allocWork(work)) {
        geoFreeArcWork(work);
        return false;
    }
    int32_t pointCount = 0;
    int32_t segmentCount = 0;
    GeoStatus st = geoCurveToArcs(pointCount, segmentCount, work, tol, 0.0, ctrl);
    // No room: the kernel tells the sizes it needs; grow to them and ask
    // again, for as long as that is more than there is.
    while (st == GEO_NO_MEMORY && (pointCount > work.capacity || segmentCount > work.boxCapacity)) {
        if (!sizeWork(work, pointCount, segmentCount))
            break;
        st = geoCurveToArcs(pointCount, segmentCount, work, tol, 0.0, ctrl);
    }
    if (st != GEO_OK || pointCount < 1 || pointCount > work.capacity) {
        geoFreeArcWork(work);
        return false;
    }

    // The chain starts at the curve's start: lines end at code 1 entries;
    // an arc is four entries from its midpoint (code 4): midpoint, centre,
    // angle pair (its y slot, stored first, is the signed sweep) and end.
    CKPoint current = start;
    for (int32_t i = 1; i < pointCount;) {
        const GeoCode code = work.codes[i];
        if (code == GEO_CODE_LINE_END) {
            const CKPoint end(work.points[i].x, work.points[i].y);
            list->AddTail(new CKLineTo(end));
            current = end;
            ++i;
        } else if (code == GEO_CODE_ARC_MID && i + 3 < pointCount) {
            const CKPoint centre(work.points[i + 1].x, work.points[i + 1].y);
            const double sweep = work.points[i + 2].y;
            const CKPoint end(work.points[i + 3].x, work.points[i + 3].y);
            CKArcTo* arc = new CKArcTo(current, end, centre);
            arc->setCounterClockwise(!(sweep < 0.0));
            list->AddTail(arc);
            current = end;
            i += 4;
        } else {
            ++i;
        }
    }
    geoFreeArcWork(work);
    return true;
}
