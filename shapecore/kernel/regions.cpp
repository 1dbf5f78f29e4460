#include "shapecore/kernel/regions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

#include "shapecore/kernel/boolean_ops.h"
#include "shapecore/kernel/crossing_records.h"
#include "shapecore/kernel/evaluate.h"
#include "shapecore/kernel/intersect_bezier.h"
#include "shapecore/kernel/intersect_line_arc.h"
#include "shapecore/kernel/math.h"
#include "shapecore/kernel/memory_manager.h"
#include "shapecore/kernel/path_ops.h"

namespace {

// The points of a segment and the code after its start, for walking a path
// from segment start to segment start.
struct SegmentWalk {
    const GeoPath* path;
    int32_t position = 0;
    int32_t index = 0;

    explicit SegmentWalk(const GeoPath* p) : path(p) {}

    bool more() const { return path != nullptr && path->codes != nullptr && position < path->pointCount - 1; }
    GeoCode nextCode() const { return path->codes[position + 1]; }
    const GeoPathPoint* points() const { return path->points + position; }
    // Steps to the next segment start; GEO_BAD_CODE for a forbidden pair or a
    // segment that runs past the last point.
    GeoStatus advance()
    {
        const GeoCode c = nextCode();
        const int16_t step = geoStep(path->codes[position], c);
        if (step <= 0 || c < 0 || c >= GEO_CODE_COUNT)
            return GEO_BAD_CODE;
        const int16_t points = geoSegmentPointsTable[c];
        if (points <= 0 || position + points > path->pointCount)
            return GEO_BAD_CODE;
        position += step;
        ++index;
        return GEO_OK;
    }
    // The segment's points fit in the array (checked before reading them).
    bool fits() const
    {
        const GeoCode c = nextCode();
        if (c < 0 || c >= GEO_CODE_COUNT)
            return false;
        const int16_t points = geoSegmentPointsTable[c];
        return points > 0 && position + points <= path->pointCount;
    }
};

bool isSeparatedStart(GeoCode c) { return c >= GEO_CODE_LINE_START && c <= GEO_CODE_ARC_START; }

const GeoPathPoint* firstPoint(const GeoPath* p) { return p->points; }
const GeoPathPoint* lastPoint(const GeoPath* p) { return p->points + (p->pointCount - 1); }

bool usablePath(const GeoPath* p) { return p != nullptr && p->pointCount > 0 && p->points != nullptr; }

// Integral of y dx over a cubic Bezier, exact, from its power form.
double bezierAreaTerm(const GeoPathPoint* c)
{
    GeoBezierCoeffs k;
    geoBezierCoefficients(c, k);
    const double y[4] = {k.d.y, k.c.y, k.b.y, k.a.y};
    const double dx[3] = {k.c.x, 2.0 * k.b.x, 3.0 * k.a.x};
    double sum = 0.0;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            sum += y[i] * dx[j] / static_cast<double>(i + j + 1);
    return sum;
}

double arcAreaTerm(const GeoPathPoint* a)
{
    const GeoPathPoint& s = a[0];
    const GeoPathPoint& mid = a[1];
    const GeoPathPoint& c = a[2];
    const double sweep = a[3].y;
    const GeoPathPoint& e = a[4];
    const double r2 = geoDistanceSqr(c, mid);
    return ((s.y + e.y) * (e.x - s.x) - r2 * sweep - ((e.x - c.x) * (s.y - c.y) - (e.y - c.y) * (s.x - c.x))) / 2.0;
}

// A region list walked without recursion: each region is handed to `visit`
// and its children are visited after it (depth first).
template <class Visit>
GeoStatus forEachRegion(GeoRegion* ring, Visit visit)
{
    if (ring == nullptr)
        return GEO_OK;
    // An explicit stack of ring positions keeps deep nestings off the call stack.
    struct Frame {
        GeoRegion* head;
        GeoRegion* current;
    };
    Frame* stack = nullptr;
    int32_t depth = 0, capacity = 0;
    auto push = [&](GeoRegion* head) -> bool {
        if (depth == capacity) {
            const int32_t grown = capacity == 0 ? 16 : capacity * 2;
            Frame* bigger = new (std::nothrow) Frame[grown];
            if (bigger == nullptr)
                return false;
            for (int32_t i = 0; i < depth; ++i)
                bigger[i] = stack[i];
            delete[] stack;
            stack = bigger;
            capacity = grown;
        }
        stack[depth++] = Frame{head, head};
        return true;
    };
    if (!push(ring))
        return GEO_NO_MEMORY;
    GeoStatus st = GEO_OK;
    while (depth > 0) {
        Frame& f = stack[depth - 1];
        if (f.current == nullptr) {
            --depth;
            continue;
        }
        GeoRegion* r = f.current;
        f.current = r->next == f.head ? nullptr : r->next;
        st = visit(r);
        if (geoFailed(st))
            break;
        if (r->children != nullptr && !push(r->children)) {
            st = GEO_NO_MEMORY;
            break;
        }
    }
    delete[] stack;
    return st;
}

void deleteEdgeNode(GeoEdge* e)
{
    geoFreePath(&e->path);
    delete e;
}

} // namespace

// ---------------------------------------------------------------------------
// Region records

GeoStatus geoCreateRegion(GeoEdge* edges, GeoRegion* children, int open, GeoRegion** region)
{
    if (region == nullptr)
        return GEO_BAD_ARG;
    GeoRegion* r = new (std::nothrow) GeoRegion;
    if (r == nullptr)
        return GEO_NO_MEMORY;
    r->next = r;
    r->prev = r;
    r->edges = edges;
    r->children = children;
    r->flags = GEO_REGION_CREATED | (open ? GEO_REGION_OPEN : 0);
    *region = r;
    return GEO_OK;
}

void geoUpdateRegionBox(GeoRegion* region)
{
    if (region == nullptr)
        return;
    region->boxMin = GeoPathPoint{GEO_BOX_EMPTY_MIN, GEO_BOX_EMPTY_MIN};
    region->boxMax = GeoPathPoint{GEO_BOX_EMPTY_MAX, GEO_BOX_EMPTY_MAX};
    const GeoEdge* e = region->edges;
    if (e == nullptr)
        return;
    do {
        if (e->path != nullptr)
            geoExtendBox(e->path->boxMin, e->path->boxMax, region->boxMin, region->boxMax);
        e = e->next;
    } while (e != region->edges);
}

GeoStatus geoRegionFromPath(GeoPath* path, GeoRegion** region)
{
    if (path == nullptr || region == nullptr)
        return GEO_BAD_ARG;
    GeoEdge* edge = new (std::nothrow) GeoEdge;
    if (edge == nullptr)
        return GEO_NO_MEMORY;
    edge->next = edge;
    edge->prev = edge;
    edge->path = path;
    const int open = geoEdgeRingOpen(edge);
    GeoRegion* r = nullptr;
    GeoStatus st = geoCreateRegion(edge, nullptr, open, &r);
    if (geoFailed(st)) {
        delete edge;
        return st;
    }
    r->boxMin = path->boxMin;
    r->boxMax = path->boxMax;
    if (!open) {
        int orientation = 0;
        double area = 0.0;
        st = geoSignedArea(edge, orientation, area);
        if (geoFailed(st)) {
            delete edge;
            delete r;
            return st;
        }
        if (st == GEO_NOT_CLOSED)
            r->flags |= GEO_REGION_OPEN;
        else
            r->area = area;
    }
    *region = r;
    return GEO_OK;
}

GeoStatus geoFreeEdgeRing(GeoEdge*& head)
{
    if (head == nullptr)
        return GEO_OK;
    head->prev->next = nullptr;
    GeoEdge* e = head;
    while (e != nullptr) {
        GeoEdge* next = e->next;
        deleteEdgeNode(e);
        e = next;
    }
    head = nullptr;
    return GEO_OK;
}

GeoStatus geoFreeRegionList(GeoRegion*& head)
{
    // Children are spliced into the ring being freed, so that any depth of
    // nesting is freed without recursion.
    GeoRegion* ring = head;
    head = nullptr;
    while (ring != nullptr) {
        GeoRegion* r = nullptr;
        geoRingPop(ring, r);
        if (r->children != nullptr) {
            geoRingSplice(ring, r->children);
            r->children = nullptr;
        }
        geoFreeEdgeRing(r->edges);
        geoFreePieceRing(r->link);
        delete r;
    }
    return GEO_OK;
}

GeoStatus geoFreeRegionNodes(GeoRegion*& head)
{
    GeoRegion* ring = head;
    head = nullptr;
    while (ring != nullptr) {
        GeoRegion* r = nullptr;
        geoRingPop(ring, r);
        if (r->children != nullptr) {
            geoRingSplice(ring, r->children);
            r->children = nullptr;
        }
        delete r;
    }
    return GEO_OK;
}

GeoStatus geoCopyEdgeRing(const GeoEdge* ring, GeoEdge** copy)
{
    if (copy == nullptr)
        return GEO_BAD_ARG;
    GeoEdge* made = nullptr;
    const GeoEdge* e = ring;
    if (e != nullptr) {
        do {
            GeoEdge* c = new (std::nothrow) GeoEdge;
            if (c == nullptr) {
                geoFreeEdgeRing(made);
                return GEO_NO_MEMORY;
            }
            c->mark = e->mark;
            c->value = e->value;
            if (e->path != nullptr) {
                const GeoStatus st = geoCopyPath(e->path, &c->path);
                if (geoFailed(st)) {
                    delete c;
                    geoFreeEdgeRing(made);
                    return st;
                }
            }
            geoRingAppend(c, made);
            e = e->next;
        } while (e != ring);
    }
    *copy = made;
    return GEO_OK;
}

void geoCopyRegionFields(GeoRegion* destination, const GeoRegion* source)
{
    if (destination == nullptr || source == nullptr)
        return;
    destination->link = source->link;
    destination->edges = source->edges;
    destination->children = source->children;
    destination->boxMax = source->boxMax;
    destination->boxMin = source->boxMin;
    destination->area = source->area;
    destination->workA = source->workA;
    destination->workB = source->workB;
    destination->flags = source->flags;
    destination->id = source->id;
}

namespace {

// A copy of one region (link null), with its child ring when `deep`.
GeoStatus copyRegion(int deep, const GeoRegion* source, GeoRegion** copy)
{
    GeoRegion* r = new (std::nothrow) GeoRegion;
    if (r == nullptr)
        return GEO_NO_MEMORY;
    geoCopyRegionFields(r, source);
    r->link = nullptr;
    r->edges = nullptr;
    r->children = nullptr;
    r->next = r;
    r->prev = r;
    GeoStatus st = geoCopyEdgeRing(source->edges, &r->edges);
    if (!geoFailed(st) && deep && source->children != nullptr)
        st = geoCopyRegionList(deep, source->children, &r->children);
    if (geoFailed(st)) {
        geoFreeRegionList(r);
        return st;
    }
    *copy = r;
    return GEO_OK;
}

} // namespace

GeoStatus geoCopyRegionList(int deep, const GeoRegion* ring, GeoRegion** copy)
{
    if (copy == nullptr)
        return GEO_BAD_ARG;
    GeoRegion* made = nullptr;
    const GeoRegion* r = ring;
    if (r != nullptr) {
        do {
            GeoRegion* c = nullptr;
            const GeoStatus st = copyRegion(deep, r, &c);
            if (geoFailed(st)) {
                geoFreeRegionList(made);
                return st;
            }
            geoRingAppend(c, made);
            r = r->next;
        } while (r != ring);
    }
    *copy = made;
    return GEO_OK;
}

GeoStatus geoMergeEdgeRing(GeoEdge*& head)
{
    if (head == nullptr || head->next == head)
        return GEO_OK;
    const GeoPath* first = head->path;
    const bool joint = first != nullptr && first->pointCount > 0 && first->codes != nullptr &&
                       first->codes[0] == GEO_CODE_START;
    int64_t points = 0, segments = 0;
    bool takenFirst = false;
    GeoEdge* e = head;
    do {
        const GeoPath* p = e->path;
        if (usablePath(p) && p->codes != nullptr) {
            if (joint && takenFirst)
                points += p->pointCount - 1;
            else
                points += p->pointCount;
            takenFirst = true;
            segments += p->segmentCount;
        }
        e = e->next;
    } while (e != head);
    if (points > INT32_MAX || segments > INT32_MAX)
        return GEO_NO_MEMORY;
    // The record and its arrays in one block, every entry written below:
    // one request instead of five, and nothing cleared that is copied over.
    GeoPath* merged = nullptr;
    GeoStatus st = geoCreatePathOneBlockUnzeroed(static_cast<int32_t>(segments), &merged, static_cast<int32_t>(points));
    if (geoFailed(st))
        return st;
    if (merged == nullptr) {
        // Nothing at all to merge: the ring becomes one empty edge.
        st = geoCreatePath(0, &merged, 0);
    }
    if (merged != nullptr) {
        int32_t at = 0, segAt = 0;
        takenFirst = false;
        e = head;
        do {
            const GeoPath* p = e->path;
            if (usablePath(p) && p->codes != nullptr) {
                const int32_t from = (joint && takenFirst) ? 1 : 0;
                const size_t n = static_cast<size_t>(p->pointCount - from);
                std::memcpy(merged->points + at, p->points + from, n * sizeof(GeoPathPoint));
                std::memcpy(merged->codes + at, p->codes + from, n);
                at += static_cast<int32_t>(n);
                if (p->segmentCount > 0) {
                    const size_t boxBytes = static_cast<size_t>(p->segmentCount) * sizeof(GeoPathPoint);
                    if (p->segmentMins != nullptr && p->segmentMaxes != nullptr) {
                        std::memcpy(merged->segmentMins + segAt, p->segmentMins, boxBytes);
                        std::memcpy(merged->segmentMaxes + segAt, p->segmentMaxes, boxBytes);
                    } else {
                        // A path without its boxes gives zero boxes, as before.
                        std::memset(static_cast<void*>(merged->segmentMins + segAt), 0, boxBytes);
                        std::memset(static_cast<void*>(merged->segmentMaxes + segAt), 0, boxBytes);
                    }
                }
                segAt += p->segmentCount;
                geoExtendBox(p->boxMin, p->boxMax, merged->boxMin, merged->boxMax);
                takenFirst = true;
            }
            e = e->next;
        } while (e != head);
        if (merged->codes != nullptr && (at & 1) != 0)
            merged->codes[at] = 0; // the rounding byte of the code array
    }
    GeoEdge* edge = new (std::nothrow) GeoEdge;
    if (edge == nullptr) {
        geoFreePath(&merged);
        return GEO_NO_MEMORY;
    }
    edge->next = edge;
    edge->prev = edge;
    edge->path = merged;
    geoFreeEdgeRing(head);
    head = edge;
    return GEO_OK;
}

GeoStatus geoMergeRegionEdges(GeoRegion* ring)
{
    return forEachRegion(ring, [](GeoRegion* r) { return geoMergeEdgeRing(r->edges); });
}

int geoEdgesChain(const GeoEdge* ring)
{
    if (ring == nullptr)
        return 0;
    const GeoEdge* e = ring;
    do {
        if (!usablePath(e->path) || !usablePath(e->next->path))
            return 0;
        if (!(geoDistanceSqr(*lastPoint(e->path), *firstPoint(e->next->path)) <= 1e-13))
            return 0;
        e = e->next;
    } while (e != ring);
    return 1;
}

int geoEdgeRingOpen(const GeoEdge* ring)
{
    if (ring == nullptr || !usablePath(ring->path) || !usablePath(ring->prev->path))
        return 1;
    return geoDistanceSqr(*lastPoint(ring->prev->path), *firstPoint(ring->path)) >= 1e-10 ? 1 : 0;
}

GeoStatus geoSignedArea(const GeoEdge* ring, int& orientation, double& area)
{
    orientation = 0;
    area = 0.0;
    if (ring == nullptr)
        return GEO_EMPTY_RING;
    if (!usablePath(ring->path) || !usablePath(ring->prev->path))
        return GEO_EMPTY_RING;
    if (!(geoDistanceSqr(*lastPoint(ring->prev->path), *firstPoint(ring->path)) <= 1e-9))
        return GEO_NOT_CLOSED;
    double sum = 0.0;
    const GeoEdge* e = ring;
    do {
        SegmentWalk w(e->path);
        while (w.more()) {
            if (!w.fits())
                return GEO_BAD_CODE;
            const GeoPathPoint* s = w.points();
            switch (w.nextCode()) {
            case GEO_CODE_LINE_END: sum += (s[0].y + s[1].y) * (s[1].x - s[0].x) / 2.0; break;
            case GEO_CODE_BEZIER_CONTROL: sum += bezierAreaTerm(s); break;
            case GEO_CODE_ARC_MID: sum += arcAreaTerm(s); break;
            default: return GEO_BAD_CODE;
            }
            const GeoStatus st = w.advance();
            if (geoFailed(st))
                return st;
        }
        e = e->next;
    } while (e != ring);
    area = sum;
    if (sum <= -1e-6)
        orientation = 1;
    else if (sum >= 1e-6)
        orientation = -1;
    return GEO_OK;
}

// ---------------------------------------------------------------------------
// Reversing

GeoStatus geoReversePath(GeoPath* path)
{
    if (path == nullptr)
        return GEO_BAD_ARG;
    const int32_t n = path->pointCount;
    if (n <= 1 || path->points == nullptr || path->codes == nullptr)
        return GEO_OK;
    const bool separated = isSeparatedStart(path->codes[0]);
    // Segment starts, in order.
    const int32_t segs = path->segmentCount > 0 ? path->segmentCount : 1;
    int32_t* starts = geoAllocArray<int32_t>(static_cast<int64_t>(segs) + n);
    if (starts == nullptr)
        return GEO_NO_MEMORY;
    int32_t count = 0;
    SegmentWalk w(path);
    GeoStatus st = GEO_OK;
    while (w.more()) {
        const GeoCode c = w.nextCode();
        if (!w.fits() || (c != GEO_CODE_LINE_END && c != GEO_CODE_BEZIER_CONTROL && c != GEO_CODE_ARC_MID)) {
            st = GEO_BAD_CODE;
            break;
        }
        if (count >= segs + n) {
            st = GEO_BAD_CODE;
            break;
        }
        starts[count++] = w.position;
        st = w.advance();
        if (geoFailed(st))
            break;
    }
    if (geoFailed(st) || w.position != n - 1) {
        geoFree(starts);
        return geoFailed(st) ? st : GEO_BAD_CODE;
    }
    GeoPathPoint* pts = geoAllocArray<GeoPathPoint>(n);
    GeoCode* codes = geoAllocArray<GeoCode>(n);
    if (pts == nullptr || codes == nullptr) {
        geoFree(pts);
        geoFree(codes);
        geoFree(starts);
        return GEO_NO_MEMORY;
    }
    int32_t at = 0;
    if (!separated) {
        pts[at] = path->points[n - 1];
        codes[at++] = GEO_CODE_START;
    }
    for (int32_t k = count - 1; k >= 0; --k) {
        const GeoPathPoint* s = path->points + starts[k];
        const GeoCode c = path->codes[starts[k] + 1];
        const int16_t segPoints = geoSegmentPointsTable[c];
        if (separated) {
            pts[at] = s[segPoints - 1];
            codes[at++] = geoStartCodeTable[c];
        }
        if (c == GEO_CODE_LINE_END) {
            pts[at] = s[0];
            codes[at++] = GEO_CODE_LINE_END;
        } else if (c == GEO_CODE_BEZIER_CONTROL) {
            pts[at] = s[2];
            codes[at++] = GEO_CODE_BEZIER_CONTROL;
            pts[at] = s[1];
            codes[at++] = GEO_CODE_BEZIER_CONTROL;
            pts[at] = s[0];
            codes[at++] = GEO_CODE_BEZIER_END;
        } else {
            const double start = s[3].x;
            const double sweep = s[3].y;
            double newStart = start + sweep;
            if (newStart < 0.0)
                newStart += GEO_2PI;
            newStart = geoReduceAngle(newStart);
            pts[at] = s[1];
            codes[at++] = GEO_CODE_ARC_MID;
            pts[at] = s[2];
            codes[at++] = GEO_CODE_ARC_CENTRE;
            pts[at] = GeoPathPoint{-sweep, newStart};
            codes[at++] = GEO_CODE_ARC_ANGLES;
            pts[at] = s[0];
            codes[at++] = GEO_CODE_ARC_END;
        }
    }
    // The segment boxes in reverse order.
    if (path->segmentMins != nullptr && path->segmentMaxes != nullptr) {
        for (int32_t i = 0, j = path->segmentCount - 1; i < j; ++i, --j) {
            GeoPathPoint t = path->segmentMins[i];
            path->segmentMins[i] = path->segmentMins[j];
            path->segmentMins[j] = t;
            t = path->segmentMaxes[i];
            path->segmentMaxes[i] = path->segmentMaxes[j];
            path->segmentMaxes[j] = t;
        }
    }
    geoCopyBytes(path->points, static_cast<size_t>(at) * sizeof(GeoPathPoint), pts);
    geoCopyBytes(path->codes, static_cast<size_t>(at), codes);
    geoFree(pts);
    geoFree(codes);
    geoFree(starts);
    return GEO_OK;
}

GeoStatus geoReverseEdgeRing(int mode, GeoEdge*& ring)
{
    if (ring == nullptr)
        return GEO_OK;
    GeoEdge* e = ring;
    do {
        if (e->path != nullptr) {
            const GeoStatus st = geoReversePath(e->path);
            if (geoFailed(st))
                return st;
        }
        e = e->next;
    } while (e != ring);
    // Reverse the ring's order: swap next and prev of every node.
    GeoEdge* oldHead = ring;
    e = ring;
    do {
        GeoEdge* next = e->next;
        e->next = e->prev;
        e->prev = next;
        e = next;
    } while (e != oldHead);
    // The ring now runs head, old last, ...; closed contours keep their first
    // edge first, open chains start with the old last edge.
    if (mode == GEO_REVERSE_OPEN)
        ring = oldHead->next;
    return GEO_OK;
}

namespace {

GeoStatus reverseOwnContour(GeoRegion* r, int mode)
{
    const GeoStatus st = geoReverseEdgeRing(mode, r->edges);
    if (geoFailed(st))
        return st;
    r->area = -r->area;
    return GEO_OK;
}

int contourMode(const GeoRegion* r) { return (r->flags & GEO_REGION_OPEN) ? GEO_REVERSE_OPEN : GEO_REVERSE_CLOSED; }

} // namespace

GeoStatus geoReverseRegion(GeoRegion* region)
{
    if (region == nullptr)
        return GEO_BAD_ARG;
    // The children's trees first; every contour is reversed on its own.
    const GeoStatus st = forEachRegion(region->children, [](GeoRegion* r) {
        return reverseOwnContour(r, GEO_REVERSE_CLOSED);
    });
    if (geoFailed(st))
        return st;
    return reverseOwnContour(region, GEO_REVERSE_CLOSED);
}

GeoStatus geoReverseRegionList(GeoRegion* ring)
{
    if (ring == nullptr)
        return GEO_OK;
    GeoRegion* r = ring;
    do {
        const GeoStatus st = geoReverseRegion(r);
        if (geoFailed(st))
            return st;
        r = r->next;
    } while (r != ring);
    return GEO_OK;
}

GeoStatus geoNormaliseOrientation(GeoRegion* ring)
{
    if (ring == nullptr)
        return GEO_OK;
    GeoRegion* r = ring;
    do {
        if (r->area > 0.0) {
            GeoStatus st = reverseOwnContour(r, contourMode(r));
            if (!geoFailed(st))
                st = geoNormaliseOrientation(r->children);
            if (geoFailed(st))
                return st;
        }
        r = r->next;
    } while (r != ring);
    return GEO_OK;
}

GeoStatus geoOrientByNesting(GeoRegion* ring, int outline)
{
    if (ring == nullptr)
        return GEO_OK;
    GeoRegion* r = ring;
    do {
        const bool reverse = outline ? r->area > 0.0 : r->area <= 0.0;
        if (reverse) {
            const GeoStatus st = reverseOwnContour(r, contourMode(r));
            if (geoFailed(st))
                return st;
        }
        const GeoStatus st = geoOrientByNesting(r->children, !outline);
        if (geoFailed(st))
            return st;
        r = r->next;
    } while (r != ring);
    return GEO_OK;
}

GeoStatus geoSetRegionId(int32_t value, GeoRegion* ring)
{
    return forEachRegion(ring, [value](GeoRegion* r) {
        r->id = value;
        return GEO_OK;
    });
}

GeoStatus geoSetRegionTag(int32_t value, GeoRegion* ring)
{
    return forEachRegion(ring, [value](GeoRegion* r) {
        r->workB = value;
        return GEO_OK;
    });
}

int32_t geoMaxRegionId(const GeoRegion* ring)
{
    if (ring == nullptr)
        return 0;
    uint32_t best = 0;
    const GeoRegion* r = ring;
    do {
        const uint32_t id = static_cast<uint32_t>(r->id);
        if (id > best)
            best = id;
        r = r->next;
    } while (r != ring);
    return static_cast<int32_t>(best);
}

GeoStatus geoClearPieceLinks(GeoRegion* ring)
{
    return forEachRegion(ring, [](GeoRegion* r) {
        r->link = nullptr;
        return GEO_OK;
    });
}

// ---------------------------------------------------------------------------
// Segment clean-up

namespace {

bool segmentIsShort(GeoCode c, const GeoPathPoint* s, double minimum, bool& known)
{
    known = true;
    const double m2 = minimum * minimum;
    switch (c) {
    case GEO_CODE_LINE_END: return geoDistanceSqr(s[0], s[1]) < m2;
    case GEO_CODE_BEZIER_CONTROL:
        return geoDistanceSqr(s[0], s[1]) < m2 && geoDistanceSqr(s[0], s[2]) < m2 && geoDistanceSqr(s[0], s[3]) < m2;
    case GEO_CODE_ARC_MID: return 2.0 * std::sqrt(geoDistanceSqr(s[0], s[1])) < minimum;
    default: known = false; return false;
    }
}

template <class T>
void removeRange(T* array, int32_t count, int32_t from, int32_t n)
{
    for (int32_t i = from; i + n < count; ++i)
        array[i] = array[i + n];
}

} // namespace

GeoStatus geoDropShortLines(int& result, double minimum, GeoPath* path)
{
    result = GEO_DROP_UNCHANGED;
    if (path == nullptr)
        return GEO_BAD_ARG;
    if (path->pointCount < 2 || path->segmentCount <= 0 || path->points == nullptr || path->codes == nullptr) {
        result = GEO_DROP_NOTHING_LEFT;
        return GEO_OK;
    }
    const int32_t oldPoints = path->pointCount;
    const int32_t oldSegments = path->segmentCount;
    const bool closed = geoDistanceSqr(*firstPoint(path), *lastPoint(path)) <= 1e-13;
    const bool separated = isSeparatedStart(path->codes[0]);
    const bool boxes = path->segmentMins != nullptr && path->segmentMaxes != nullptr;
    int32_t pos = 0, index = 0;
    // The lines from the path's start up to the first short segment or the
    // first segment of another kind are passed over by a plain walk: each
    // of them is one step long and kept, as the walk below would find.
    if (path->codes[0] == GEO_CODE_START) {
        const double m2 = minimum * minimum;
        const int32_t last = path->pointCount - 1;
        while (pos < last && path->codes[pos + 1] == GEO_CODE_LINE_END &&
               !(geoDistanceSqr(path->points[pos], path->points[pos + 1]) < m2)) {
            ++pos;
            ++index;
        }
    }
    while (pos < path->pointCount - 1) {
        const GeoCode c = path->codes[pos + 1];
        const int16_t step = geoStep(path->codes[pos], c);
        if (step <= 0 || c < 0 || c >= GEO_CODE_COUNT)
            return GEO_BAD_CODE;
        const int16_t segPoints = geoSegmentPointsTable[c];
        if (segPoints <= 0 || pos + segPoints > path->pointCount)
            return GEO_BAD_CODE;
        bool known = true;
        const bool isShort = segmentIsShort(c, path->points + pos, minimum, known);
        if (!known)
            return GEO_BAD_CODE;
        if (!isShort) {
            pos += step;
            ++index;
            continue;
        }
        if (path->segmentCount <= 1) {
            // Nothing would remain: the caller discards the path.
            path->segmentCount = 1;
            path->pointCount = oldPoints;
            result = GEO_DROP_NOTHING_LEFT;
            return GEO_OK;
        }
        const int32_t n = path->pointCount;
        int32_t removed;
        if (separated) {
            removed = segPoints;
            removeRange(path->points, n, pos, removed);
            removeRange(path->codes, n, pos, removed);
        } else if (closed && pos + segPoints - 1 == n - 1) {
            // The last segment of a closed path gives up its start, so that
            // the closing point stays; the previous end code stays in place.
            removed = segPoints - 1;
            removeRange(path->points, n, pos, removed);
            removeRange(path->codes, n, pos + 1, removed);
        } else {
            removed = segPoints - 1;
            removeRange(path->points, n, pos + 1, removed);
            removeRange(path->codes, n, pos + 1, removed);
        }
        path->pointCount -= removed;
        if (boxes) {
            removeRange(path->segmentMins, path->segmentCount, index, 1);
            removeRange(path->segmentMaxes, path->segmentCount, index, 1);
        }
        --path->segmentCount;
    }
    if (path->pointCount != oldPoints || path->segmentCount != oldSegments) {
        result = GEO_DROP_CHANGED;
        const GeoStatus st = geoUpdateSegmentBoxes(path);
        if (geoFailed(st))
            return st;
    }
    return GEO_OK;
}

GeoStatus geoDropShortLinesInEdges(GeoEdge*& ring, double minimum)
{
    if (ring == nullptr)
        return GEO_OK;
    const int32_t count = geoRingCount(ring);
    GeoEdge* e = ring;
    for (int32_t i = 0; i < count; ++i) {
        GeoEdge* next = e->next;
        if (e->path != nullptr) {
            int result = GEO_DROP_UNCHANGED;
            const GeoStatus st = geoDropShortLines(result, minimum, e->path);
            if (geoFailed(st))
                return st;
            if (result == GEO_DROP_NOTHING_LEFT) {
                geoRingUnlink(e, ring);
                deleteEdgeNode(e);
            }
        }
        e = next;
    }
    return GEO_OK;
}

GeoStatus geoDropShortLinesInRegions(GeoRegion*& ring, double minimum)
{
    if (ring == nullptr)
        return GEO_OK;
    const int32_t count = geoRingCount(ring);
    GeoRegion* r = ring;
    for (int32_t i = 0; i < count; ++i) {
        GeoRegion* next = r->next;
        GeoStatus st = geoDropShortLinesInEdges(r->edges, minimum);
        if (geoFailed(st))
            return st;
        if (r->edges == nullptr) {
            geoRingUnlink(r, ring);
            geoFreeRegionList(r);
        } else {
            st = geoDropShortLinesInRegions(r->children, minimum);
            if (geoFailed(st))
                return st;
        }
        r = next;
    }
    return GEO_OK;
}

// ---------------------------------------------------------------------------
// Relations

namespace {

// The box relation, inline for the nesting's many box tests.
inline int16_t boxRelation(const GeoPathPoint& minA, const GeoPathPoint& maxA, const GeoPathPoint& minB,
                           const GeoPathPoint& maxB)
{
    const double e = 1e-8;
    if (maxB.x + e < minA.x || maxB.y + e < minA.y || minB.x > maxA.x + e || minB.y > maxA.y + e)
        return GEO_BOXES_APART;
    const bool aInB = maxB.x + e >= maxA.x && minA.x >= minB.x - e && maxB.y + e >= maxA.y && minA.y >= minB.y - e;
    const bool bInA = maxA.x + e >= maxB.x && minB.x >= minA.x - e && maxA.y + e >= maxB.y && minB.y >= minA.y - e;
    return (aInB || bInA) ? GEO_BOX_INSIDE : GEO_BOXES_OVERLAP;
}

} // namespace

int16_t geoBoxRelation(const GeoPathPoint& minA, const GeoPathPoint& maxA, const GeoPathPoint& minB,
                       const GeoPathPoint& maxB)
{
    return boxRelation(minA, maxA, minB, maxB);
}

namespace {

inline constexpr double RAY_FIRST_ANGLE = 0.7953981633974483; // pi/4 + 0.01
inline constexpr double RAY_FIRST_STEP = 0.0872664626;       // 5 degrees
inline constexpr double RAY_SECOND_ANGLE = RAY_FIRST_ANGLE + RAY_FIRST_STEP;
inline constexpr double RAY_STEP_GROWTH = 0.03;
inline constexpr double RAY_LAST_ANGLE = 7.078583470577034; // 2 pi + pi/4 + 0.01
inline constexpr double SEGMENT_BOX_MARGIN = 0.0001;

enum class RayVerdict { Counted, OnContour, Abandon };

// A hit at segment parameter t, ray parameter s, with the curve's unit
// tangent (null for lines, which were filtered before).
RayVerdict judgeHit(double t, double s, double eps2, const GeoVector* tangent, const GeoVector& u)
{
    if (s < eps2)
        return RayVerdict::OnContour;
    if (t > 0.9999 || t < 0.0001)
        return RayVerdict::Abandon;
    if (tangent != nullptr && geoParallelRelation(u, *tangent, 0.0001) != 3)
        return RayVerdict::Abandon;
    return RayVerdict::Counted;
}

// One ray of the point test: from e (just behind the point) to f (beyond
// the region's box), direction u; hits within 2 eps of its start lie on the
// point itself.
struct Ray {
    GeoPathPoint e;
    GeoPathPoint f;
    double dx; // f.x - e.x
    double dy; // f.y - e.y
    GeoVector u;
    double eps2;
    GeoPathPoint boxMin;
    GeoPathPoint boxMax;
};

enum class SegmentOutcome { Go, OnContour, Abandon };

// The direction of the ray at `angle`; the first two directions, which
// nearly every point test takes, without working out the sine and cosine
// (the same values, rounded once).
inline GeoVector rayDirection(double angle)
{
    if (angle == RAY_FIRST_ANGLE)
        return GeoVector{std::cos(RAY_FIRST_ANGLE), std::sin(RAY_FIRST_ANGLE)};
    if (angle == RAY_SECOND_ANGLE)
        return GeoVector{std::cos(RAY_SECOND_ANGLE), std::sin(RAY_SECOND_ANGLE)};
    return GeoVector{std::cos(angle), std::sin(angle)};
}

// The ray of the point test from p at the given angle, reaching `reach`
// beyond p, with the on-point distance eps.
[[gnu::always_inline]] inline Ray makeRay(const GeoPathPoint& p, double angle, double reach, double eps)
{
    Ray ray;
    ray.u = rayDirection(angle);
    ray.e = GeoPathPoint{p.y - 1e-5 * ray.u.y, p.x - 1e-5 * ray.u.x};
    ray.f = GeoPathPoint{p.y + reach * ray.u.y, p.x + reach * ray.u.x};
    ray.dx = ray.f.x - ray.e.x;
    ray.dy = ray.f.y - ray.e.y;
    ray.eps2 = 2.0 * eps;
    ray.boxMin = GeoPathPoint{std::fmin(ray.e.y, ray.f.y), std::fmin(ray.e.x, ray.f.x)};
    ray.boxMax = GeoPathPoint{std::fmax(ray.e.y, ray.f.y), std::fmax(ray.e.x, ray.f.x)};
    return ray;
}

// Whether a cubic Bezier (s: its four control points) lies so far to one
// side of the ray's line that the curve-line intersection of the point test
// cannot report a hit. Every hit it reports lies within 20 times its
// tolerance (0.02 here) of the line, and over the parameter window it allows
// (1e-5 beyond each end) the curve strays from its control points' hull by
// less than 1e-4 of their spread across the line. The margin of 0.05 leaves
// far more room than the rounding of either arithmetic at coordinates below
// 1e6; larger or non-finite coordinates are never passed over.
bool bezierClearOfRay(const Ray& ray, const GeoPathPoint* s)
{
    constexpr double limit = 1e6;
    if (!(std::fabs(ray.e.x) < limit && std::fabs(ray.e.y) < limit))
        return false;
    double w[4];
    for (int i = 0; i < 4; ++i) {
        if (!(std::fabs(s[i].x) < limit && std::fabs(s[i].y) < limit))
            return false;
        w[i] = (s[i].x - ray.e.x) * ray.u.y - (s[i].y - ray.e.y) * ray.u.x;
    }
    // Finite from here on, so plain comparisons order them.
    const double lo = std::min(std::min(w[0], w[1]), std::min(w[2], w[3]));
    const double hi = std::max(std::max(w[0], w[1]), std::max(w[2], w[3]));
    const double margin = 0.05 + 1e-4 * (hi - lo);
    return lo > margin || hi < -margin;
}

// The hits of one segment (seg: its points from the start, c: the code
// after the start) with the ray; counted hits are added to `hits`.
GeoStatus raySegment(const Ray& ray, const GeoPathPoint* s, GeoCode c, int32_t& hits, SegmentOutcome& outcome)
{
    outcome = SegmentOutcome::Go;
    auto take = [&](RayVerdict v) {
        if (v == RayVerdict::OnContour)
            outcome = SegmentOutcome::OnContour;
        else if (v == RayVerdict::Abandon)
            outcome = SegmentOutcome::Abandon;
        else
            ++hits;
    };
    if (c == GEO_CODE_LINE_END) {
        // The arithmetic of geoLineLineIntersect, operation for operation,
        // stopping as soon as the segment parameter rules a hit out; lines
        // without a clear crossing take the full routine.
        const double d1x = s[1].x - s[0].x, d1y = s[1].y - s[0].y;
        const double det = d1x * ray.dy - d1y * ray.dx;
        if (!(std::fabs(det) > 1e-8)) {
            int16_t kind = 0;
            double t = 0.0, sr = 0.0;
            geoLineLineIntersect(s[0], s[1], ray.e, ray.f, &kind, &t, &sr, nullptr);
            if (kind == GEO_LINES_COINCIDE)
                outcome = SegmentOutcome::Abandon;
            else if (kind == GEO_LINES_CROSS && t >= -0.0001 && t <= 1.0001 && sr >= 0.0)
                take(judgeHit(t, sr, ray.eps2, nullptr, ray.u));
            return GEO_OK;
        }
        const double cx = ray.e.x - s[0].x, cy = ray.e.y - s[0].y;
        const double t = (cx * ray.dy - cy * ray.dx) / det;
        if (!(t >= -0.0001 && t <= 1.0001))
            return GEO_OK;
        const double sr = (cx * d1y - cy * d1x) / det;
        if (sr >= 0.0)
            take(judgeHit(t, sr, ray.eps2, nullptr, ray.u));
        return GEO_OK;
    }
    if (c == GEO_CODE_BEZIER_CONTROL) {
        if (bezierClearOfRay(ray, s))
            return GEO_OK;
        int32_t n = 0;
        GeoHitKind kind = GEO_HIT_NONE;
        GeoPathPoint pts[GEO_BEZIER_LINE_MAX_HITS];
        double tc[GEO_BEZIER_LINE_MAX_HITS], tl[GEO_BEZIER_LINE_MAX_HITS];
        const GeoStatus st = geoBezierLineIntersect(s, ray.e, ray.f, 0.001, n, kind, pts, tc, tl, GEO_BEZIER_LINE_MAX_HITS);
        if (st == GEO_NO_MEMORY)
            return st;
        if (geoFailed(st) || n > 3) {
            outcome = SegmentOutcome::Abandon;
            return GEO_OK;
        }
        for (int32_t i = 0; i < n && outcome == SegmentOutcome::Go; ++i) {
            GeoVector tangent;
            geoBezierEval(tangent.x, tangent.y, s, nullptr, tc[i], GEO_EVAL_TANGENT);
            take(judgeHit(tc[i], tl[i], ray.eps2, &tangent, ray.u));
        }
        return GEO_OK;
    }
    if (c == GEO_CODE_ARC_MID) {
        int32_t n = 0;
        int flag = 0;
        GeoPathPoint pts[GEO_LINE_ARC_HIT_ROOM];
        double tl[GEO_LINE_ARC_HIT_ROOM], ta[GEO_LINE_ARC_HIT_ROOM];
        const GeoStatus st = geoLineArcIntersect(ray.e, ray.f, s, n, flag, pts, tl, ta);
        if (geoFailed(st)) {
            outcome = SegmentOutcome::Abandon;
            return GEO_OK;
        }
        const double radius = std::sqrt(geoDistanceSqr(s[0], s[2]));
        for (int32_t i = 0; i < n && outcome == SegmentOutcome::Go; ++i) {
            GeoVector tangent;
            geoArcEval(GEO_EVAL_TANGENT, tangent.x, tangent.y, s[2], radius, s[3].x, s[3].y, ta[i]);
            take(judgeHit(ta[i], tl[i], ray.eps2, &tangent, ray.u));
        }
        return GEO_OK;
    }
    return GEO_BAD_CODE;
}

// Whether the segment a-b meets the box (Liang-Barsky clipping).
bool segmentMeetsBox(const GeoPathPoint& a, const GeoPathPoint& b, double minX, double maxX, double minY, double maxY)
{
    double t0 = 0.0, t1 = 1.0;
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x - minX, maxX - a.x, a.y - minY, maxY - a.y};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0.0) {
            if (q[i] < 0.0)
                return false;
            continue;
        }
        const double r = q[i] / p[i];
        if (p[i] < 0.0) {
            if (r > t1)
                return false;
            if (r > t0)
                t0 = r;
        } else {
            if (r < t0)
                return false;
            if (r < t1)
                t1 = r;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Segment index of an edge ring, for the point test of regions that are
// asked about many points in a row (nesting many loops into one large
// outline). A bounding-volume tree over the segment boxes lets a ray visit
// only the segments near it; the answer is the same as that of the scan over
// every segment, which the test does not depend on the order of.

struct SegmentRef {
    GeoPathPoint boxMin;
    GeoPathPoint boxMax;
    const GeoPathPoint* points; // the segment's points from its start
    GeoCode code;               // the code after its start
};

struct TreeNode {
    GeoPathPoint boxMin;
    GeoPathPoint boxMax;
    int32_t first; // leaf: first ref; inner: index of the right child (the left one follows the node)
    int32_t count; // leaf: number of refs; inner: 0
};

// The same segments seen along the first ray direction of the point test:
// w across the ray, a along it. The first ray of every test has this one
// direction, so in this frame each ray is a stretch of a line w = const,
// and a tree of (w, a) boxes finds the segments a ray can meet with a few
// comparisons per node instead of a clipping test.
struct TurnedBox {
    double w0, w1, a0, a1;
};

struct TurnedRef {
    TurnedBox box;       // the segment's box with its margin, turned, widened by the slack
    GeoPathPoint ends[2]; // a line's two points (copied here to spare a lookup per ray)
    int32_t ref;         // index into the refs
    GeoCode code;        // the code after the segment's start
};

struct TurnedNode {
    TurnedBox box;
    int32_t first; // leaf: first turned ref; inner: index of the right child (the left one follows the node)
    int32_t count; // leaf: number of turned refs; inner: 0
};

struct ChainIndex;

// A turned tree for one ray direction; null when it could not be built
// (memory, coordinates that are not finite), and then the rays of that
// direction take the plain tree.
struct TurnedTree {
    TurnedRef* refs = nullptr;
    TurnedNode* nodes = nullptr;
    GeoVector u;           // the ray direction
    double reachLimit = 0; // rays with a coordinate beyond this take the plain tree
    double slack = 0;
    bool plainScale = false; // coordinates small enough for rounding to stay far below the box margin
    bool tried = false;
    int32_t rays = 0; // rays of this direction asked of the plain tree before it was tried
};

struct RingIndex {
    const GeoEdge* ring = nullptr;
    SegmentRef* refs = nullptr;
    TreeNode* nodes = nullptr;
    int32_t nodeCount = 0;
    int32_t refCount = 0;
    // The tree is built once the ring has been asked often enough; until
    // then refs stay in contour order and rays scan them (see rayThroughRefs).
    bool treeBuilt = false;
    // Every coordinate of the ring is small enough for the box rejection of
    // the scan to stay far above rounding.
    bool refsPlain = false;
    // The turned trees of the first and the second ray direction.
    TurnedTree turned;
    TurnedTree secondTurned;
    int32_t queries = 0;   // point tests asked of the ring so far
    int32_t scanned = 0;   // rays answered by scanning the refs
    int32_t rays = 0;    // point tests the chain trees left to the rays since
    // The chain trees of the ring's lines for the first and the second ray
    // direction; null when not built.
    bool chainTried = false;
    std::unique_ptr<ChainIndex> chain;
    std::unique_ptr<ChainIndex> secondChain;
    bool secondTried = false;
    int32_t turnedFirst = 0; // point tests whose first ray the chain tree found certainly turned
};

// The chain trees are built for a ring once it has been asked this often
// (a union with a few crossings asks its large contours a handful of
// times), and the turned tree once the rays have been asked this often,
// right away for rings without a chain tree.
inline constexpr int32_t TURNED_AFTER_QUERIES = 16;
// A ring's rays are scanned rather than given its plain tree until this
// many were scanned (building the tree costs about as much as forty scans;
// a union asks its large contours a few rays before the chain trees, and
// the chain trees leave only a few rays to the rays), or until the turned
// tree is built, which needs the plain tree; the second direction's turned
// tree is built once the chain trees have left this many rays of the second
// direction to the plain tree.
inline constexpr int32_t SCAN_RAYS = 32;
inline constexpr int32_t SECOND_TURNED_AFTER_RAYS = 64;
// The second direction's chain tree is built once this many first rays
// were found certainly turned (until then their second rays are walked).
inline constexpr int32_t SECOND_CHAIN_AFTER_TURNS = 8;

inline constexpr int32_t INDEX_LEAF_SIZE = 8;
// Coordinates below this keep the rounding of the clipping test (about
// 1e-10 here) far below the segment box margin.
inline constexpr double PLAIN_SCAN_LIMIT = 1e6;
inline constexpr int32_t INDEX_MIN_SEGMENTS = 64;

// The indexes of one nesting, by edge ring; null outside it.
struct IndexCache {
    std::unordered_map<const GeoEdge*, RingIndex> items;
};
IndexCache* g_indexCache = nullptr;

// The first ray's answer worked out without walking the ray, for rings of
// lines that are asked many points.
//
// In the frame of the first ray direction (w across the ray, a along it) a
// ray is the half line w = w_q, a > a_q. When every segment on that line
// crosses it cleanly (far from the segment's ends, far from the point, not
// nearly parallel to the ray), the ray of the point test counts exactly the
// segments that cross the line ahead of the point, with the same outcome
// whichever tree or scan walks it; those crossings can be counted without
// visiting them. A run of consecutive segments of a closed chain crosses the
// line an odd number of times exactly when the run's first and last points
// lie on different sides of it, so a tree over runs of the contour (in
// contour order) answers a run wholly ahead of the point from its two ends,
// skips runs wholly behind it or beside the line, and looks at single
// segments only near the point. Where a condition cannot be shown with a
// wide margin over the rounding of either arithmetic, the answer is left to
// the ray.
struct ChainSegment {
    double w0, a0; // start, turned
    double w1, a1; // end, turned
    bool risky;    // nearly parallel to the ray: the line must stay clear of it
};

struct ChainNode {
    double w0, w1, a0, a1; // the turned box of the run's points
    int32_t lo, hi;        // the run [lo, hi) of segments in contour order
    int32_t right;         // inner node: index of the right child (the left one follows); leaf: -1
};

struct ChainIndex {
    std::vector<ChainSegment> segments;
    std::vector<ChainNode> nodes;
    // Stretches of w where a ray line needs a closer look when it runs
    // ahead of the point (near a segment's end, over a risky segment): a
    // ray on such a stretch whose point lies below `reach` in a.
    struct Forbidden {
        double lo, hi;
        double reach;    // the highest a the ray may meet the segment the stretch belongs to at
        int32_t segment; // that segment
        int32_t end;     // around its start (0) or its end (1); -1 over a risky segment
    };
    // The stretches in equal buckets of w (a stretch in every bucket it
    // overlaps): bucket b holds stretches[bucketStart[b] .. bucketStart[b+1]).
    std::vector<Forbidden> stretches;
    std::vector<int32_t> bucketStart;
    double bucketOrigin = 0.0;
    double bucketWidth = 1.0;
    GeoPathPoint boxMin; // the ring's points
    GeoPathPoint boxMax;
    // Each segment's points and its box as the segment index holds them
    // (contour order, as `segments`); empty when a path has no segment boxes.
    // A segment near a ray line is then put to the ray's own test.
    struct Source {
        const GeoPathPoint* points;
        GeoPathPoint boxMin;
        GeoPathPoint boxMax;
    };
    std::vector<Source> sources;
    double band = 0.0;  // no crossing may lie closer than this to the point along the ray
    double sigma = 0.0; // far above the rounding of either arithmetic at the ring's scale
};

inline constexpr int32_t CHAIN_LEAF_SIZE = 8;

int32_t buildChainTree(ChainIndex& c, int32_t lo, int32_t hi)
{
    const int32_t at = static_cast<int32_t>(c.nodes.size());
    c.nodes.push_back(ChainNode{HUGE_VAL, -HUGE_VAL, HUGE_VAL, -HUGE_VAL, lo, hi, -1});
    ChainNode box = c.nodes.back();
    if (hi - lo > CHAIN_LEAF_SIZE) {
        // An inner node's box is that of its two runs.
        const int32_t mid = lo + (hi - lo) / 2;
        const int32_t left = buildChainTree(c, lo, mid);
        box.right = buildChainTree(c, mid, hi);
        const ChainNode& l = c.nodes[static_cast<size_t>(left)];
        const ChainNode& r = c.nodes[static_cast<size_t>(box.right)];
        box.w0 = std::min(l.w0, r.w0);
        box.w1 = std::max(l.w1, r.w1);
        box.a0 = std::min(l.a0, r.a0);
        box.a1 = std::max(l.a1, r.a1);
    } else {
        for (int32_t i = lo; i < hi; ++i) {
            const ChainSegment& s = c.segments[static_cast<size_t>(i)];
            box.w0 = std::min({box.w0, s.w0, s.w1});
            box.w1 = std::max({box.w1, s.w0, s.w1});
            box.a0 = std::min({box.a0, s.a0, s.a1});
            box.a1 = std::max({box.a1, s.a0, s.a1});
        }
    }
    c.nodes[static_cast<size_t>(at)] = box;
    return at;
}

// Builds the chain tree of a ring made of lines only, whose consecutive
// segments meet (within far less than the margins); null for any other ring
// and for coordinates too large for the margins below.
std::unique_ptr<ChainIndex> buildChain(const GeoEdge* ring, const GeoVector& u)
{
    std::unique_ptr<ChainIndex> c(new (std::nothrow) ChainIndex);
    if (c == nullptr)
        return nullptr;
    try {
        GeoPathPoint mn{GEO_BOX_EMPTY_MIN, GEO_BOX_EMPTY_MIN}, mx{GEO_BOX_EMPTY_MAX, GEO_BOX_EMPTY_MAX};
        std::vector<GeoPathPoint> ends; // each segment's two points
        bool boxed = true;
        const GeoEdge* e = ring;
        size_t expected = 0;
        do {
            if (e->path != nullptr && e->path->segmentCount > 0)
                expected += static_cast<size_t>(e->path->segmentCount);
            e = e->next;
        } while (e != ring);
        ends.reserve(2 * expected);
        c->sources.reserve(expected);
        do {
            const GeoPath* path = e->path;
            SegmentWalk w(path);
            while (w.more()) {
                if (!w.fits() || w.nextCode() != GEO_CODE_LINE_END)
                    return nullptr;
                const GeoPathPoint* pts = w.points();
                boxed = boxed && path->segmentMins != nullptr && path->segmentMaxes != nullptr &&
                        w.index < path->segmentCount;
                if (boxed)
                    c->sources.push_back({pts, path->segmentMins[w.index], path->segmentMaxes[w.index]});
                for (int k = 0; k < 2; ++k) {
                    if (!(std::isfinite(pts[k].x) && std::isfinite(pts[k].y)))
                        return nullptr;
                    ends.push_back(pts[k]);
                    geoExtendBox(pts[k], pts[k], mn, mx);
                }
                if (geoFailed(w.advance()))
                    return nullptr;
            }
            e = e->next;
        } while (e != ring);
        const size_t n = ends.size() / 2;
        if (n < 3)
            return nullptr;
        if (!boxed)
            c->sources.clear();
        const double scale = 1.0 + std::max({std::fabs(mn.x), std::fabs(mn.y), std::fabs(mx.x), std::fabs(mx.y)});
        const double diag = std::sqrt((mx.x - mn.x) * (mx.x - mn.x) + (mx.y - mn.y) * (mx.y - mn.y));
        if (!(scale < 1e5) || !(diag > 1e-3))
            return nullptr;
        // Far above the rounding of the ray's arithmetic and of the turned
        // coordinates at this scale.
        const double sigma = 1e-9 * scale;
        const double m = SEGMENT_BOX_MARGIN;
        c->boxMin = mn;
        c->boxMax = mx;
        c->band = 1e-5 + 1e-6 + 1e-8 * scale;
        c->sigma = sigma;
        c->segments.resize(n);
        std::vector<ChainIndex::Forbidden> forbidden;
        forbidden.reserve(2 * n);
        for (size_t i = 0; i < n; ++i) {
            const GeoPathPoint& p = ends[2 * i];
            const GeoPathPoint& q = ends[2 * i + 1];
            // Consecutive segments must share their point, all but exactly:
            // a run's crossings are then told by its two ends.
            if (i > 0 && geoDistanceSqr(ends[2 * i - 1], p) > sigma * sigma)
                return nullptr;
            ChainSegment& s = c->segments[i];
            s.w0 = p.x * u.y - p.y * u.x;
            s.a0 = p.x * u.x + p.y * u.y;
            s.w1 = q.x * u.y - q.y * u.x;
            s.a1 = q.x * u.x + q.y * u.y;
            const double dw = std::fabs(s.w1 - s.w0);
            const double length = std::sqrt(geoDistanceSqr(p, q));
            // The ray finds the crossing of a segment nearly parallel to it
            // only with large rounding, or by its own routine for parallel
            // lines: no ray line may come near such a segment's box.
            s.risky = dw * 1e4 < length || dw * 1.1 * diag <= 1e-7;
            if (s.risky) {
                double w0 = HUGE_VAL, w1 = -HUGE_VAL;
                for (double cx : {std::fmin(p.x, q.x) - m, std::fmax(p.x, q.x) + m})
                    for (double cy : {std::fmin(p.y, q.y) - m, std::fmax(p.y, q.y) + m}) {
                        const double wc = cx * u.y - cy * u.x;
                        w0 = std::fmin(w0, wc);
                        w1 = std::fmax(w1, wc);
                    }
                forbidden.push_back(
                    {w0 - 2 * sigma, w1 + 2 * sigma, std::fmax(s.a0, s.a1) + 0.0002 * std::fabs(s.a1 - s.a0) + 2 * m + 2 * sigma, int32_t(i), -1});
            } else {
                // The ray's segment parameter must stay far from 0 and 1.
                const double r = 0.0002 * dw + sigma;
                // The ray takes a line's crossing up to 0.0001 past its ends.
                const double reach = (s.a0 < s.a1 ? s.a1 : s.a0) + 0.0002 * std::fabs(s.a1 - s.a0) + sigma;
                forbidden.push_back({s.w0 - r, s.w0 + r, reach, int32_t(i), 0});
                forbidden.push_back({s.w1 - r, s.w1 + r, reach, int32_t(i), 1});
            }
        }
        // About two buckets per stretch, none narrower than the stretches'
        // own slack; a long stretch takes a bucket for every width it spans.
        // (Every bound is finite: the points are, and so are the margins.)
        double lo = HUGE_VAL, hi = -HUGE_VAL;
        for (const auto& f : forbidden) {
            lo = f.lo < lo ? f.lo : lo;
            hi = f.hi > hi ? f.hi : hi;
        }
        const int64_t buckets = std::max<int64_t>(1, static_cast<int64_t>(2 * forbidden.size()));
        c->bucketOrigin = lo;
        c->bucketWidth = std::fmax((hi - lo) / static_cast<double>(buckets), sigma);
        // The bucket of w, clamped to the buckets (truncation is the floor
        // for the quotients from 1 up, and all below 1 go to bucket 0).
        auto bucketOf = [&](double w) -> int64_t {
            const double b = (w - c->bucketOrigin) / c->bucketWidth;
            if (!(b < static_cast<double>(buckets - 1)))
                return buckets - 1;
            return b >= 1.0 ? static_cast<int64_t>(b) : 0;
        };
        std::vector<int32_t>& start = c->bucketStart;
        start.assign(static_cast<size_t>(buckets) + 1, 0);
        // Each stretch's first and last bucket, worked out once for both passes.
        std::vector<std::pair<int64_t, int64_t>> spans(forbidden.size());
        int64_t total = 0;
        for (size_t k = 0; k < forbidden.size(); ++k) {
            const int64_t b0 = bucketOf(forbidden[k].lo), b1 = bucketOf(forbidden[k].hi);
            spans[k] = {b0, b1};
            for (int64_t b = b0; b <= b1; ++b)
                ++start[static_cast<size_t>(b) + 1];
            total += b1 - b0 + 1;
        }
        if (total > INT32_MAX / 2)
            return nullptr;
        for (size_t b = 1; b < start.size(); ++b)
            start[b] += start[b - 1];
        c->stretches.resize(static_cast<size_t>(total));
        std::vector<int32_t> fill(start.begin(), start.end() - 1);
        for (size_t k = 0; k < forbidden.size(); ++k)
            for (int64_t b = spans[k].first; b <= spans[k].second; ++b)
                c->stretches[static_cast<size_t>(fill[static_cast<size_t>(b)]++)] = forbidden[k];
        c->nodes.reserve(n / 2 + 2);
        buildChainTree(*c, 0, static_cast<int32_t>(n));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return c;
}

// What a ray of the point test does, worked out from a chain tree.
enum class RayCheck {
    Clean,    // every crossing on it is clean: the answer is the parity of the crossings ahead
    Abandons, // a segment certainly turns it, and no segment puts the point on the contour
    Unknown,  // left to the ray
};

// The ray of direction u (the chain tree's own, at `angle`) from p, for a
// region box from boxMin to boxMax; reach and eps are those of the point
// test's rays.
RayCheck chainAnswer(const ChainIndex& c, const GeoVector& u, const GeoPathPoint& p, const GeoPathPoint& boxMin,
                     const GeoPathPoint& boxMax, double angle, double reach, double eps, bool& inside)
{
    // The ray must reach past every segment: the region's box holds them.
    if (!(boxMin.x <= c.boxMin.x && boxMin.y <= c.boxMin.y && boxMax.x >= c.boxMax.x && boxMax.y >= c.boxMax.y))
        return RayCheck::Unknown;
    const double wq = p.x * u.y - p.y * u.x;
    const double aq = p.x * u.x + p.y * u.y;
    const double ahead = aq + c.band, behind = aq - c.band;
    // Near a segment's end the ray's parameter on the segment decides: far
    // enough inside (or outside) the segment, the crossing is counted (or
    // left out) as anywhere else; within 0.0001 of its end on the segment,
    // wholly ahead of the point, the segment turns the ray. Anything nearer
    // those limits, or near the point, or over a risky segment, is left to
    // the ray; segments wholly behind the point give it nothing either way.
    bool abandons = false;
    // A segment whose own meeting with the ray the margins cannot tell is
    // put to the ray's test itself, as a walk of the segment index would
    // (the same box test, the same arithmetic). It settles the question
    // when it turns the ray, or when it gives the ray nothing and does not
    // cross the ray line in the turned frame either (so that the count of
    // crossings agrees); anything else is left to the ray.
    Ray ray;
    bool rayMade = false;
    auto settles = [&](int32_t i) {
        if (c.sources.empty())
            return false;
        if (!rayMade) {
            ray = makeRay(p, angle, reach, eps);
            rayMade = true;
        }
        const ChainIndex::Source& src = c.sources[static_cast<size_t>(i)];
        const double m = SEGMENT_BOX_MARGIN;
        int32_t hits = 0;
        SegmentOutcome outcome = SegmentOutcome::Go;
        if (segmentMeetsBox(ray.e, ray.f, src.boxMin.x - m, src.boxMax.x + m, src.boxMin.y - m, src.boxMax.y + m) &&
            geoFailed(raySegment(ray, src.points, GEO_CODE_LINE_END, hits, outcome)))
            return false;
        if (outcome == SegmentOutcome::Abandon) {
            abandons = true;
            return true;
        }
        const ChainSegment& s = c.segments[static_cast<size_t>(i)];
        return outcome == SegmentOutcome::Go && hits == 0 && (s.w0 < wq) == (s.w1 < wq);
    };
    // The bucket of wq (truncating a quotient from 0 up is its floor).
    const double bucket = (wq - c.bucketOrigin) / c.bucketWidth;
    const size_t buckets = c.bucketStart.size() - 1;
    if (bucket >= 0.0) {
        // The last bucket also holds the stretches that end at the far end.
        const size_t b = bucket < static_cast<double>(buckets) ? static_cast<size_t>(bucket) : buckets - 1;
        for (int32_t k = c.bucketStart[b]; k < c.bucketStart[b + 1]; ++k) {
            const ChainIndex::Forbidden* at = &c.stretches[static_cast<size_t>(k)];
            if (!(at->lo <= wq && wq <= at->hi && at->reach >= behind))
                continue;
            if (at->end >= 0) {
                const ChainSegment& s = c.segments[static_cast<size_t>(at->segment)];
                const double wv = at->end == 0 ? s.w0 : s.w1;
                const double av = at->end == 0 ? s.a0 : s.a1;
                const double edge = 0.0001 * std::fabs(s.w1 - s.w0);
                // The ray line's distance from the end, positive toward the
                // segment's other end.
                const double d = ((at->end == 0) == (s.w1 > s.w0)) ? wq - wv : wv - wq;
                if (d >= edge + c.sigma || d <= -edge - c.sigma)
                    continue;
                if (d >= c.sigma && d <= edge - c.sigma) {
                    const double shift = 0.0001 * std::fabs(s.a1 - s.a0) + c.sigma;
                    if (av - shift > ahead) {
                        abandons = true;
                        continue;
                    }
                    if (av + shift < behind)
                        continue;
                }
            }
            // Over a risky segment, just beyond a segment's end (where the
            // ray meets its line within 0.0001 past that end, or misses it),
            // near the point or on the margins' own edges.
            if (settles(at->segment))
                continue;
            return RayCheck::Unknown;
        }
    }
    bool odd = false;
    int32_t stack[128];
    int32_t depth = 0;
    stack[depth++] = 0;
    while (depth > 0) {
        const ChainNode& node = c.nodes[static_cast<size_t>(stack[--depth])];
        if (!(node.w0 < wq && wq < node.w1) || node.a1 < behind)
            continue;
        if (node.a0 > ahead) {
            const ChainSegment& first = c.segments[static_cast<size_t>(node.lo)];
            const ChainSegment& last = c.segments[static_cast<size_t>(node.hi - 1)];
            odd ^= (first.w0 < wq) != (last.w1 < wq);
            continue;
        }
        if (node.right >= 0) {
            if (depth + 2 > 128)
                return RayCheck::Unknown;
            const int32_t self = static_cast<int32_t>(&node - c.nodes.data());
            stack[depth++] = node.right;
            stack[depth++] = self + 1;
            continue;
        }
        for (int32_t i = node.lo; i < node.hi; ++i) {
            const ChainSegment& s = c.segments[static_cast<size_t>(i)];
            if ((s.w0 < wq) == (s.w1 < wq))
                continue;
            if (s.risky)
                return RayCheck::Unknown;
            const double a = s.a0 + (wq - s.w0) * (s.a1 - s.a0) / (s.w1 - s.w0);
            if (!(a > ahead || a < behind))
                return RayCheck::Unknown;
            odd ^= a > aq;
        }
    }
    if (abandons)
        return RayCheck::Abandons;
    inside = odd;
    return RayCheck::Clean;
}

void freeRingIndex(RingIndex& x)
{
    geoFree(x.refs);
    geoFree(x.nodes);
    geoFree(x.turned.refs);
    geoFree(x.turned.nodes);
    geoFree(x.secondTurned.refs);
    geoFree(x.secondTurned.nodes);
    x = RingIndex{};
}

int32_t buildTree(SegmentRef* refs, int32_t lo, int32_t hi, TreeNode* nodes, int32_t& used)
{
    const int32_t at = used++;
    TreeNode& node = nodes[at];
    node.boxMin = GeoPathPoint{GEO_BOX_EMPTY_MIN, GEO_BOX_EMPTY_MIN};
    node.boxMax = GeoPathPoint{GEO_BOX_EMPTY_MAX, GEO_BOX_EMPTY_MAX};
    // The comparisons of geoExtendBox, worked here without a call per box.
    GeoPathPoint lowest = node.boxMin, highest = node.boxMax;
    for (int32_t i = lo; i < hi; ++i) {
        const SegmentRef& r = refs[i];
        if (r.boxMin.x < lowest.x)
            lowest.x = r.boxMin.x;
        if (r.boxMin.y < lowest.y)
            lowest.y = r.boxMin.y;
        if (r.boxMax.x > highest.x)
            highest.x = r.boxMax.x;
        if (r.boxMax.y > highest.y)
            highest.y = r.boxMax.y;
    }
    node.boxMin = lowest;
    node.boxMax = highest;
    if (hi - lo <= INDEX_LEAF_SIZE) {
        node.first = lo;
        node.count = hi - lo;
        return at;
    }
    const bool alongX = node.boxMax.x - node.boxMin.x >= node.boxMax.y - node.boxMin.y;
    const int32_t mid = lo + (hi - lo) / 2;
    std::nth_element(refs + lo, refs + mid, refs + hi, [alongX](const SegmentRef& a, const SegmentRef& b) {
        return alongX ? a.boxMin.x + a.boxMax.x < b.boxMin.x + b.boxMax.x
                      : a.boxMin.y + a.boxMax.y < b.boxMin.y + b.boxMax.y;
    });
    node.count = 0;
    buildTree(refs, lo, mid, nodes, used);
    const int32_t right = buildTree(refs, mid, hi, nodes, used);
    nodes[at].first = right;
    return at;
}

int32_t buildTurnedTree(TurnedRef* refs, int32_t lo, int32_t hi, TurnedNode* nodes, int32_t& used)
{
    const int32_t at = used++;
    TurnedNode& node = nodes[at];
    node.box = refs[lo].box;
    for (int32_t i = lo + 1; i < hi; ++i) {
        const TurnedBox& b = refs[i].box;
        node.box.w0 = std::min(node.box.w0, b.w0);
        node.box.w1 = std::max(node.box.w1, b.w1);
        node.box.a0 = std::min(node.box.a0, b.a0);
        node.box.a1 = std::max(node.box.a1, b.a1);
    }
    if (hi - lo <= INDEX_LEAF_SIZE) {
        node.first = lo;
        node.count = hi - lo;
        return at;
    }
    const bool alongW = node.box.w1 - node.box.w0 >= node.box.a1 - node.box.a0;
    const int32_t mid = lo + (hi - lo) / 2;
    std::nth_element(refs + lo, refs + mid, refs + hi, [alongW](const TurnedRef& a, const TurnedRef& b) {
        return alongW ? a.box.w0 + a.box.w1 < b.box.w0 + b.box.w1 : a.box.a0 + a.box.a1 < b.box.a0 + b.box.a1;
    });
    node.count = 0;
    buildTurnedTree(refs, lo, mid, nodes, used);
    const int32_t right = buildTurnedTree(refs, mid, hi, nodes, used);
    nodes[at].first = right;
    return at;
}

// Builds a turned tree along the direction u for an index whose plain tree
// is ready; leaves it out when memory is short or a box is not finite.
void buildTurned(RingIndex& x, const GeoVector& u, TurnedTree& tree)
{
    const int32_t n = x.refCount;
    const TreeNode& root = x.nodes[0];
    const double scale = 1.0 + std::max({std::fabs(root.boxMin.x), std::fabs(root.boxMin.y), std::fabs(root.boxMax.x),
                                         std::fabs(root.boxMax.y)});
    if (!std::isfinite(scale))
        return;
    TurnedRef* turned = geoAllocArray<TurnedRef>(n);
    TurnedNode* nodes = geoAllocArray<TurnedNode>(static_cast<int64_t>(n) + 1);
    if (turned == nullptr || nodes == nullptr) {
        geoFree(turned);
        geoFree(nodes);
        return;
    }
    // Far above the rounding of the clipping test and of the turned
    // coordinates at this scale, far below any gap that matters.
    const double slack = 1e-9 * scale;
    const double m = SEGMENT_BOX_MARGIN;
    for (int32_t i = 0; i < n; ++i) {
        const SegmentRef& r = x.refs[i];
        const double xs[2] = {r.boxMin.x - m, r.boxMax.x + m};
        const double ys[2] = {r.boxMin.y - m, r.boxMax.y + m};
        TurnedBox b{HUGE_VAL, -HUGE_VAL, HUGE_VAL, -HUGE_VAL};
        for (double cx : xs) {
            for (double cy : ys) {
                const double w = cx * u.y - cy * u.x;
                const double a = cx * u.x + cy * u.y;
                b.w0 = std::min(b.w0, w);
                b.w1 = std::max(b.w1, w);
                b.a0 = std::min(b.a0, a);
                b.a1 = std::max(b.a1, a);
            }
        }
        b.w0 -= slack;
        b.w1 += slack;
        b.a0 -= slack;
        b.a1 += slack;
        if (!(std::isfinite(b.w0) && std::isfinite(b.w1) && std::isfinite(b.a0) && std::isfinite(b.a1))) {
            geoFree(turned);
            geoFree(nodes);
            return;
        }
        turned[i] = TurnedRef{b, {r.points[0], r.code == GEO_CODE_LINE_END ? r.points[1] : r.points[0]}, i, r.code};
    }
    int32_t used = 0;
    buildTurnedTree(turned, 0, n, nodes, used);
    tree.refs = turned;
    tree.nodes = nodes;
    tree.u = u;
    tree.slack = slack;
    tree.reachLimit = 4.0 * scale;
    tree.plainScale = scale < 1e6;
}

// The index of the ring from the active cache, built on first use; null when
// no cache is active, the ring is small, or memory is short (the caller then
// scans every segment).
RingIndex* indexFor(const GeoEdge* ring)
{
    if (g_indexCache == nullptr || ring == nullptr)
        return nullptr;
    auto found = g_indexCache->items.find(ring);
    if (found != g_indexCache->items.end())
        return found->second.refs != nullptr ? &found->second : nullptr;
    int64_t segments = 0;
    const GeoEdge* e = ring;
    do {
        if (e->path != nullptr)
            segments += e->path->segmentCount;
        e = e->next;
    } while (e != ring);
    if (segments < INDEX_MIN_SEGMENTS || segments > INT32_MAX / 2)
        return nullptr;
    RingIndex* slot = nullptr;
    try {
        slot = &g_indexCache->items[ring];
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    RingIndex& x = *slot;
    x.ring = ring;
    // Not cleared: the refs are written below up to refCount, the nodes by
    // the tree's build up to nodeCount, and nothing past those is read.
    SegmentRef* refs = geoAllocArrayUnzeroed<SegmentRef>(segments);
    TreeNode* nodes = geoAllocArrayUnzeroed<TreeNode>(segments + 1);
    if (refs == nullptr || nodes == nullptr) {
        geoFree(refs);
        geoFree(nodes);
        return nullptr;
    }
    int32_t n = 0;
    e = ring;
    do {
        const GeoPath* path = e->path;
        SegmentWalk w(path);
        while (w.more() && n < segments) {
            if (!w.fits() || path->segmentMins == nullptr || path->segmentMaxes == nullptr ||
                w.index >= path->segmentCount) {
                geoFree(refs);
                geoFree(nodes);
                return nullptr;
            }
            refs[n++] = SegmentRef{path->segmentMins[w.index], path->segmentMaxes[w.index], w.points(), w.nextCode()};
            if (geoFailed(w.advance())) {
                geoFree(refs);
                geoFree(nodes);
                return nullptr;
            }
        }
        e = e->next;
    } while (e != ring);
    if (n == 0) {
        geoFree(refs);
        geoFree(nodes);
        return nullptr;
    }
    double largest = 0.0;
    for (int32_t i = 0; i < n; ++i)
        largest = std::max({largest, std::fabs(refs[i].boxMin.x), std::fabs(refs[i].boxMin.y),
                            std::fabs(refs[i].boxMax.x), std::fabs(refs[i].boxMax.y)});
    x.refs = refs;
    x.nodes = nodes;
    x.refCount = n;
    x.refsPlain = largest < PLAIN_SCAN_LIMIT;
    return &x;
}

// Builds the tree of an index whose refs are still in contour order (the
// order they were gathered in, so the tree is the one built at once before).
void ensureTree(RingIndex& x)
{
    if (x.treeBuilt)
        return;
    int32_t used = 0;
    buildTree(x.refs, 0, x.refCount, x.nodes, used);
    x.nodeCount = used;
    x.treeBuilt = true;
}

// One ray against the indexed segments.
GeoStatus rayThroughIndex(const RingIndex& index, const Ray& ray, int32_t& hits, SegmentOutcome& outcome)
{
    outcome = SegmentOutcome::Go;
    int32_t stack[128];
    int32_t depth = 0;
    stack[depth++] = 0;
    const double m = SEGMENT_BOX_MARGIN;
    while (depth > 0) {
        const TreeNode& node = index.nodes[stack[--depth]];
        const double minX = node.boxMin.x - m, maxX = node.boxMax.x + m;
        const double minY = node.boxMin.y - m, maxY = node.boxMax.y + m;
        if (!segmentMeetsBox(ray.e, ray.f, minX, maxX, minY, maxY))
            continue;
        if (node.count == 0) {
            if (depth + 2 > 128)
                return GEO_NO_MEMORY;
            const int32_t self = static_cast<int32_t>(&node - index.nodes);
            stack[depth++] = node.first;
            stack[depth++] = self + 1;
            continue;
        }
        for (int32_t i = node.first; i < node.first + node.count; ++i) {
            const SegmentRef& r = index.refs[i];
            const double rMinX = r.boxMin.x - m, rMaxX = r.boxMax.x + m;
            const double rMinY = r.boxMin.y - m, rMaxY = r.boxMax.y + m;
            if (!segmentMeetsBox(ray.e, ray.f, rMinX, rMaxX, rMinY, rMaxY))
                continue;
            const GeoStatus st = raySegment(ray, r.points, r.code, hits, outcome);
            if (geoFailed(st) || outcome != SegmentOutcome::Go)
                return st;
        }
    }
    return GEO_OK;
}

// One ray against the refs of an index whose tree is not built yet, in
// contour order. The tree's walk meets exactly the refs whose widened box
// the ray clips (a node's box holds its refs' boxes, and the clipping test
// can only pass more for a larger box), and only their order differs. The
// count of hits does not depend on the order; any other outcome does: the
// tree stops at the first ref in its own order that does not simply go on.
// When every such ref gives the same outcome, that is the tree's answer
// whichever it meets first; when they differ (or on any failure) the answer
// is false and the caller asks the tree. Where the scale allows, a ref whose
// box lies more than twice the margin beside the ray's box is left out
// without the clipping test: the test would refuse it with a gap far above
// its rounding.
bool rayThroughRefs(const RingIndex& x, const Ray& ray, int32_t& hits, SegmentOutcome& result)
{
    const double m = SEGMENT_BOX_MARGIN;
    const bool reject = x.refsPlain && std::fabs(ray.e.x) < PLAIN_SCAN_LIMIT && std::fabs(ray.e.y) < PLAIN_SCAN_LIMIT &&
                        std::fabs(ray.f.x) < PLAIN_SCAN_LIMIT && std::fabs(ray.f.y) < PLAIN_SCAN_LIMIT;
    const double loX = ray.boxMin.x - 2.0 * m, hiX = ray.boxMax.x + 2.0 * m;
    const double loY = ray.boxMin.y - 2.0 * m, hiY = ray.boxMax.y + 2.0 * m;
    int32_t count = 0;
    SegmentOutcome stop = SegmentOutcome::Go; // the outcome of the refs that do not go on
    for (int32_t i = 0; i < x.refCount; ++i) {
        const SegmentRef& r = x.refs[i];
        if (reject && (r.boxMin.x > hiX || r.boxMax.x < loX || r.boxMin.y > hiY || r.boxMax.y < loY))
            continue;
        if (!segmentMeetsBox(ray.e, ray.f, r.boxMin.x - m, r.boxMax.x + m, r.boxMin.y - m, r.boxMax.y + m))
            continue;
        SegmentOutcome outcome = SegmentOutcome::Go;
        const GeoStatus st = raySegment(ray, r.points, r.code, count, outcome);
        if (geoFailed(st))
            return false;
        if (outcome != SegmentOutcome::Go) {
            if (stop != SegmentOutcome::Go && stop != outcome)
                return false;
            stop = outcome;
        }
    }
    hits = count;
    result = stop;
    return true;
}

// The meeting of the ray with a line segment s[0]-s[1], worked with the
// arithmetic of raySegment: Nothing when the meeting point lies outside the
// segment or behind the ray's start (the segment then gives the ray nothing,
// whether or not its box meets it), Meets with the two parameters, or Full
// when the lines are (nearly) parallel and raySegment must decide.
enum class LineMeeting { Nothing, Meets, Full };

LineMeeting lineMeeting(const Ray& ray, const GeoPathPoint* s, double& t, double& sr)
{
    const double d1x = s[1].x - s[0].x, d1y = s[1].y - s[0].y;
    const double det = d1x * ray.dy - d1y * ray.dx;
    if (!(std::fabs(det) > 1e-8))
        return LineMeeting::Full;
    const double cx = ray.e.x - s[0].x, cy = ray.e.y - s[0].y;
    t = (cx * ray.dy - cy * ray.dx) / det;
    if (!(t >= -0.0001 && t <= 1.0001))
        return LineMeeting::Nothing;
    sr = (cx * d1y - cy * d1x) / det;
    return sr >= 0.0 ? LineMeeting::Meets : LineMeeting::Nothing;
}

// One ray against a turned tree (of the ray's direction, so that the ray's
// turned box is thin): the segments met
// are those of the plain tree (the same clipping test decides each one, the
// turned boxes only leave out segments far from the ray), in another order.
// The count of hits does not depend on the order; any other outcome does:
// the plain tree stops at the first segment that does not simply go on, and
// it walks its refs in increasing order (left subtrees hold the lower refs),
// so the outcome is that of the lowest ref among those segments. On any
// failure the answer is false and the caller repeats the ray on the plain
// tree.
bool rayThroughTurned(const RingIndex& index, const TurnedTree& tree, const Ray& ray, int32_t& hits,
                      SegmentOutcome& outcome)
{
    const double limit = tree.reachLimit;
    if (!(std::fabs(ray.e.x) < limit && std::fabs(ray.e.y) < limit && std::fabs(ray.f.x) < limit &&
          std::fabs(ray.f.y) < limit))
        return false;
    const GeoVector& u = tree.u;
    const double we = ray.e.x * u.y - ray.e.y * u.x, wf = ray.f.x * u.y - ray.f.y * u.x;
    const double ae = ray.e.x * u.x + ray.e.y * u.y, af = ray.f.x * u.x + ray.f.y * u.y;
    const double w0 = std::min(we, wf), w1 = std::max(we, wf);
    const double a0 = std::min(ae, af), a1 = std::max(ae, af);
    auto meets = [&](const TurnedBox& b) { return b.w0 <= w1 && b.w1 >= w0 && b.a0 <= a1 && b.a1 >= a0; };
    int32_t stack[128];
    int32_t depth = 0;
    stack[depth++] = 0;
    const double m = SEGMENT_BOX_MARGIN;
    int32_t count = 0;
    int32_t firstStop = INT32_MAX; // the lowest ref that does not go on
    SegmentOutcome stop = SegmentOutcome::Go;
    while (depth > 0) {
        const TurnedNode& node = tree.nodes[stack[--depth]];
        if (!meets(node.box))
            continue;
        if (node.count == 0) {
            if (depth + 2 > 128)
                return false;
            const int32_t self = static_cast<int32_t>(&node - tree.nodes);
            stack[depth++] = node.first;
            stack[depth++] = self + 1;
            continue;
        }
        for (int32_t i = node.first; i < node.first + node.count; ++i) {
            const TurnedRef& t = tree.refs[i];
            if (!meets(t.box))
                continue;
            double lt = 0.0, ls = 0.0;
            const LineMeeting meeting =
                t.code == GEO_CODE_LINE_END ? lineMeeting(ray, t.ends, lt, ls) : LineMeeting::Full;
            if (meeting == LineMeeting::Nothing)
                continue;
            const SegmentRef& r = index.refs[t.ref];
            // A meeting point well inside both the line and the ray lies in
            // the line's box, 0.0001 inside its widened box: far beyond the
            // rounding of the clipping test at this scale, which then says
            // "meets" without being asked.
            const bool surelyMeets = meeting == LineMeeting::Meets && tree.plainScale && lt >= 0.0001 &&
                                     lt <= 0.9999 && ls <= 0.999999;
            if (!surelyMeets &&
                !segmentMeetsBox(ray.e, ray.f, r.boxMin.x - m, r.boxMax.x + m, r.boxMin.y - m, r.boxMax.y + m))
                continue;
            if (meeting == LineMeeting::Meets) {
                const RayVerdict verdict = judgeHit(lt, ls, ray.eps2, nullptr, ray.u);
                if (verdict == RayVerdict::Counted) {
                    ++count;
                } else if (t.ref < firstStop) {
                    firstStop = t.ref;
                    stop = verdict == RayVerdict::OnContour ? SegmentOutcome::OnContour : SegmentOutcome::Abandon;
                }
                continue;
            }
            SegmentOutcome own = SegmentOutcome::Go;
            const GeoStatus st = raySegment(ray, r.points, r.code, count, own);
            if (geoFailed(st))
                return false;
            if (own != SegmentOutcome::Go && t.ref < firstStop) {
                firstStop = t.ref;
                stop = own;
            }
        }
    }
    hits = count;
    outcome = stop;
    return true;
}

// One ray against every segment of the ring whose box meets the ray's box.
GeoStatus rayThroughRing(const GeoEdge* ring, const Ray& ray, int32_t& hits, SegmentOutcome& outcome)
{
    outcome = SegmentOutcome::Go;
    const GeoEdge* edge = ring;
    do {
        // The walk of SegmentWalk with the path's fields read once: a
        // segment whose points do not fit, or a forbidden pair of codes, is
        // GEO_BAD_CODE.
        const GeoPath* path = edge->path;
        const GeoCode* codes = path != nullptr ? path->codes : nullptr;
        const int32_t count = codes != nullptr ? path->pointCount : 0;
        const GeoPathPoint* mins = codes != nullptr ? path->segmentMins : nullptr;
        const GeoPathPoint* maxes = codes != nullptr ? path->segmentMaxes : nullptr;
        const int32_t boxes = mins != nullptr && maxes != nullptr ? path->segmentCount : 0;
        int32_t position = 0;
        for (int32_t index = 0; position < count - 1; ++index) {
            const GeoCode c = codes[position + 1];
            if (c < 0 || c >= GEO_CODE_COUNT)
                return GEO_BAD_CODE;
            const int16_t points = geoSegmentPointsTable[c];
            if (points <= 0 || position + points > count)
                return GEO_BAD_CODE;
            if (index >= boxes || geoBoxesMeet(mins[index], maxes[index], ray.boxMin, ray.boxMax, SEGMENT_BOX_MARGIN)) {
                const GeoStatus st = raySegment(ray, path->points + position, c, hits, outcome);
                if (geoFailed(st) || outcome != SegmentOutcome::Go)
                    return st;
            }
            const int16_t step = geoStep(codes[position], c);
            if (step <= 0)
                return GEO_BAD_CODE;
            position += step;
        }
        edge = edge->next;
    } while (edge != ring);
    return GEO_OK;
}

// Keeps segment indexes for the length of one nesting (the regions do not
// change meanwhile); an inner scope leaves the outer one's cache in place.
class IndexScope {
public:
    IndexScope()
    {
        if (g_indexCache == nullptr) {
            g_indexCache = &m_cache;
            m_owner = true;
        }
    }
    ~IndexScope()
    {
        if (!m_owner)
            return;
        for (auto& entry : m_cache.items)
            freeRingIndex(entry.second);
        g_indexCache = nullptr;
    }
    IndexScope(const IndexScope&) = delete;
    IndexScope& operator=(const IndexScope&) = delete;

private:
    IndexCache m_cache;
    bool m_owner = false;
};

} // namespace

namespace {

// The indexes a point test scope keeps: those of the point tests' rings and
// those of the paths the crossing tests search.
struct PointTestIndexes {
    IndexScope rings;
    GeoSegmentIndexScope paths;
};

} // namespace

GeoPointTestScope::GeoPointTestScope() : m_scope(new (std::nothrow) PointTestIndexes()) {}

GeoPointTestScope::~GeoPointTestScope() { delete static_cast<PointTestIndexes*>(m_scope); }

GeoStatus geoPointInRegion(const GeoEdge* ring, int& result, const GeoPathPoint& boxMin, const GeoPathPoint& boxMax,
                           const GeoPathPoint& p)
{
    result = GEO_POINT_OUTSIDE;
    if (ring == nullptr)
        return GEO_EMPTY_RING;
    // A box is worked out from the extremes of arcs and curves with some
    // rounding: a point of the contour where it reaches its box may lie a
    // hair outside it, and is left to the rays (within the box relation's
    // tolerance) rather than answered outside.
    constexpr double boxSlack = 1e-8;
    if (!(p.x >= boxMin.x - boxSlack && p.x <= boxMax.x + boxSlack && p.y >= boxMin.y - boxSlack &&
          p.y <= boxMax.y + boxSlack))
        return GEO_OK;
    const double dx = boxMax.x - boxMin.x, dy = boxMax.y - boxMin.y;
    const double reach = 1.1 * std::sqrt(dx * dx + dy * dy);
    const double eps = 1e-5 / (reach + 1e-5);
    RingIndex* index = indexFor(ring);
    if (index != nullptr && !index->chainTried && ++index->queries >= TURNED_AFTER_QUERIES) {
        index->chainTried = true;
        index->chain = buildChain(ring, GeoVector{std::cos(RAY_FIRST_ANGLE), std::sin(RAY_FIRST_ANGLE)});
    }
    // The rays the chain trees found certainly turned: the rays below
    // begin after them.
    int32_t turned = 0;
    if (index != nullptr && index->chain != nullptr) {
        // The first ray, or the second one when the first is certainly
        // turned; anything else takes the rays below.
        bool inside = false;
        RayCheck check = chainAnswer(*index->chain, GeoVector{std::cos(RAY_FIRST_ANGLE), std::sin(RAY_FIRST_ANGLE)}, p,
                                     boxMin, boxMax, RAY_FIRST_ANGLE, reach, eps, inside);
        if (check == RayCheck::Abandons) {
            turned = 1;
            const GeoVector u2{std::cos(RAY_SECOND_ANGLE), std::sin(RAY_SECOND_ANGLE)};
            if (!index->secondTried && ++index->turnedFirst >= SECOND_CHAIN_AFTER_TURNS) {
                index->secondTried = true;
                index->secondChain = buildChain(ring, u2);
            }
            check = index->secondChain != nullptr
                        ? chainAnswer(*index->secondChain, u2, p, boxMin, boxMax, RAY_SECOND_ANGLE, reach, eps, inside)
                        : RayCheck::Unknown;
            if (check == RayCheck::Abandons)
                turned = 2;
        }
        if (check == RayCheck::Clean) {
            result = inside ? GEO_POINT_INSIDE : GEO_POINT_OUTSIDE;
            return GEO_OK;
        }
    }
    if (index != nullptr && index->chainTried && !index->turned.tried &&
        (index->chain == nullptr || ++index->rays >= TURNED_AFTER_QUERIES)) {
        index->turned.tried = true;
        ensureTree(*index);
        buildTurned(*index, GeoVector{std::cos(RAY_FIRST_ANGLE), std::sin(RAY_FIRST_ANGLE)}, index->turned);
    }
    double angle = RAY_FIRST_ANGLE;
    double step = RAY_FIRST_STEP;
    for (int32_t k = 0; k < turned; ++k) {
        // The steps the turned rays would have taken.
        angle += step;
        step += RAY_STEP_GROWTH;
    }
    for (;;) {
        const Ray ray = makeRay(p, angle, reach, eps);
        int32_t hits = 0;
        SegmentOutcome outcome = SegmentOutcome::Go;
        GeoStatus st = GEO_OK;
        if (index == nullptr) {
            st = rayThroughRing(ring, ray, hits, outcome);
        } else if (!index->treeBuilt && index->scanned < SCAN_RAYS && rayThroughRefs(*index, ray, hits, outcome)) {
            // A ring asked only a few rays is scanned rather than given a tree.
            ++index->scanned;
        } else {
            // The first two directions have turned trees once they are asked
            // often enough; the others, and a turned tree that cannot answer,
            // take the plain tree.
            TurnedTree* tree = nullptr;
            if (angle == RAY_FIRST_ANGLE) {
                tree = &index->turned;
            } else if (angle == RAY_SECOND_ANGLE && index->turned.tried) {
                tree = &index->secondTurned;
                if (!tree->tried && ++tree->rays >= SECOND_TURNED_AFTER_RAYS) {
                    tree->tried = true;
                    ensureTree(*index);
                    buildTurned(*index, GeoVector{std::cos(RAY_SECOND_ANGLE), std::sin(RAY_SECOND_ANGLE)}, *tree);
                }
            }
            if (tree == nullptr || tree->refs == nullptr || !rayThroughTurned(*index, *tree, ray, hits, outcome)) {
                ensureTree(*index);
                st = rayThroughIndex(*index, ray, hits, outcome);
            }
        }
        if (geoFailed(st))
            return st;
        if (outcome == SegmentOutcome::OnContour) {
            result = GEO_POINT_ON_CONTOUR;
            return GEO_OK;
        }
        if (outcome == SegmentOutcome::Go) {
            result = (hits % 2 == 1) ? GEO_POINT_INSIDE : GEO_POINT_OUTSIDE;
            return GEO_OK;
        }
        angle += step;
        step += RAY_STEP_GROWTH;
        if (angle >= RAY_LAST_ANGLE) {
            result = GEO_POINT_ON_CONTOUR;
            return GEO_OK;
        }
    }
}

namespace {

// Tests points of the region r's segments against the contour of q: the
// midpoints first, and when every one lies on q's contour the points a
// quarter of the way from either end. The first answer other than "on the
// contour" decides. A contour of a single segment (a circle drawn as one
// arc) that touches q at its midpoint would otherwise offer no other point,
// and r would be taken as running along q. decided is false when every
// sample lay on q's contour.
GeoStatus sampleAgainst(const GeoRegion* r, const GeoRegion* q, bool& decided, int& answer)
{
    decided = false;
    answer = GEO_POINT_ON_CONTOUR;
    if (r->edges == nullptr)
        return GEO_OK;
    auto samplePass = [&](std::initializer_list<double> params) -> GeoStatus {
        const GeoEdge* e = r->edges;
        do {
            const GeoPath* path = e->path;
            SegmentWalk w(path);
            while (w.more()) {
                if (!w.fits())
                    return GEO_BAD_CODE;
                const int16_t step = geoStep(path->codes[w.position], w.nextCode());
                const bool last = step > 0 && w.position + step >= path->pointCount - 1;
                bool tiny = false;
                if (path->segmentMins != nullptr && path->segmentMaxes != nullptr && w.index < path->segmentCount)
                    tiny = geoDistanceSqr(path->segmentMins[w.index], path->segmentMaxes[w.index]) < 0.0001;
                if (!tiny || last) {
                    for (double t : params) {
                        GeoPathPoint sample;
                        GeoStatus st = geoSegmentEval(w.points(), w.nextCode(), t, GEO_EVAL_POINT, sample.x, sample.y);
                        if (geoFailed(st))
                            return st;
                        int result = 0;
                        st = geoPointInRegion(q->edges, result, q->boxMin, q->boxMax, sample);
                        if (geoFailed(st))
                            return st;
                        if (result != GEO_POINT_ON_CONTOUR) {
                            decided = true;
                            answer = result;
                            return GEO_OK;
                        }
                    }
                }
                const GeoStatus st = w.advance();
                if (geoFailed(st))
                    return st;
            }
            e = e->next;
        } while (e != r->edges);
        return GEO_OK;
    };
    GeoStatus st = samplePass({0.5});
    if (!geoFailed(st) && !decided)
        st = samplePass({0.25, 0.75});
    return st;
}

bool isOpen(const GeoRegion* r) { return (r->flags & GEO_REGION_OPEN) != 0; }

} // namespace

GeoStatus geoRegionContainment(GeoRegion* a, GeoRegion* b, int16_t& code)
{
    code = GEO_APART;
    if (a == nullptr || b == nullptr)
        return GEO_BAD_ARG;
    if (isOpen(a))
        a->area = 0.0;
    if (isOpen(b))
        b->area = 0.0;
    if (isOpen(a) && isOpen(b))
        return GEO_OK;
    if (boxRelation(a->boxMin, a->boxMax, b->boxMin, b->boxMax) != GEO_BOX_INSIDE)
        return GEO_OK;
    GeoRegion* r = std::fabs(a->area) < std::fabs(b->area) ? a : b;
    GeoRegion* q = r == a ? b : a;
    if (isOpen(q))
        return GEO_OK;
    bool decided = false;
    int answer = 0;
    GeoStatus st = sampleAgainst(r, q, decided, answer);
    if (geoFailed(st))
        return st;
    if (decided) {
        if (answer == GEO_POINT_INSIDE)
            code = q == b ? GEO_FIRST_INSIDE : GEO_SECOND_INSIDE;
        return GEO_OK;
    }
    if (std::fabs(a->area - b->area) <= 1e-6) {
        code = GEO_COINCIDENT;
        return GEO_OK;
    }
    if (isOpen(r))
        return GEO_OK;
    st = sampleAgainst(q, r, decided, answer);
    if (geoFailed(st))
        return st;
    code = decided ? GEO_APART : GEO_COINCIDENT;
    return GEO_OK;
}

GeoStatus geoRegionRelation(int16_t& code, GeoRegion* a, GeoRegion* b)
{
    code = GEO_APART;
    if (a == nullptr || b == nullptr)
        return GEO_BAD_ARG;
    if (isOpen(a) || isOpen(b))
        return GEO_OK;
    switch (boxRelation(a->boxMin, a->boxMax, b->boxMin, b->boxMax)) {
    case GEO_BOXES_APART: return GEO_OK;
    case GEO_BOXES_OVERLAP: code = GEO_BOXES_OVERLAPPING; return GEO_OK;
    default: break;
    }
    int16_t cross = GEO_RINGS_APART_OR_TOUCHING;
    const GeoStatus st = geoEdgeRingsCross(b->edges, a->edges, cross);
    if (geoFailed(st))
        return st;
    if (cross == GEO_RINGS_CROSS) {
        code = GEO_CROSSING;
        return GEO_OK;
    }
    return geoRegionContainment(a, b, code);
}

// ---------------------------------------------------------------------------
// Nesting

namespace {

GeoStatus relate(int mode, GeoRegion* first, GeoRegion* second, int16_t& code)
{
    if (mode == GEO_NEST_BY_CONTAINMENT)
        return geoRegionContainment(first, second, code);
    return geoRegionRelation(code, first, second);
}

// Whether two boxes can relate at all: only when one lies inside the other
// (box relation 62) can containment or relation give anything but "stays".
bool boxesNest(const GeoRegion* a, const GeoRegion* b)
{
    return boxRelation(a->boxMin, a->boxMax, b->boxMin, b->boxMax) == GEO_BOX_INSIDE;
}

// While a nesting is built, the children of every parent are also kept in
// hash grids of their boxes, so that inserting a region relates it only to
// the children whose boxes can nest with its box, in their ring order (the
// others would answer "stays" anyway). Without it every insertion would walk
// every sibling, which is quadratic in the number of regions side by side.
// A parent's grid has levels of cells 8 times larger each: a child is kept
// at the first level where its box spans fewer than 8 cells each way, so
// long slivers next to small loops cost no scan of a list of large boxes.
class NestGrid {
public:
    // The children of `parent` whose boxes nest with the region's box, in
    // ring order.
    bool candidates(GeoRegion* parent, const GeoRegion* region, std::vector<GeoRegion*>& out)
    {
        out.clear();
        const auto found = m_grids.find(parent);
        if (found == m_grids.end() && fewChildren(parent)) {
            // A parent with a few children and no grid yet: its ring is
            // walked (the same children in the same order), and its grid
            // waits until the children are many.
            GeoRegion* c = parent->children;
            if (c != nullptr) {
                do {
                    if (boxesNest(c, region))
                        out.push_back(c);
                    c = c->next;
                } while (c != parent->children);
            }
            return true;
        }
        Grid* g = found != m_grids.end() ? &found->second : gridOf(parent);
        if (g == nullptr)
            return false;
        if (g->count > 2 * g->builtWith + 16) {
            // The children have grown: cells sized anew from all of them.
            m_grids.erase(parent);
            g = gridOf(parent);
        }
        m_found.clear();
        auto takeOne = [&](const Member& m) {
            if (boxesNest(m.region, region))
                m_found.push_back(m);
        };
        for (const Level& level : g->levels) {
            if (level.cells.empty())
                continue;
            int64_t x0, x1, y0, y1;
            // The cells under the region's box, or every filled cell when
            // there are fewer of those.
            if (cellRange(level.size, *g, region->boxMin, region->boxMax, INT64_MAX, x0, x1, y0, y1) &&
                static_cast<double>(x1 - x0 + 1) * static_cast<double>(y1 - y0 + 1) <
                    static_cast<double>(level.cells.size())) {
                for (int64_t x = x0; x <= x1; ++x)
                    for (int64_t y = y0; y <= y1; ++y)
                        level.cells.visitCell(key(x, y), takeOne);
            } else {
                level.cells.visitAll(takeOne);
            }
        }
        for (const Member& m : g->large)
            takeOne(m);
        // Ring order is the order of the stamps; a child over several cells
        // is found once per cell.
        std::sort(m_found.begin(), m_found.end(),
                  [](const Member& a, const Member& b) { return a.stamp < b.stamp; });
        for (size_t i = 0; i < m_found.size(); ++i)
            if (i == 0 || m_found[i].stamp != m_found[i - 1].stamp)
                out.push_back(m_found[i].region);
        return true;
    }
    void attach(GeoRegion* child, GeoRegion* parent)
    {
        geoRingAppend(child, parent->children);
        auto found = m_grids.find(parent);
        if (found != m_grids.end())
            add(found->second, Member{m_next++, child});
    }
    void detach(GeoRegion* child, GeoRegion* parent)
    {
        geoRingUnlink(child, parent->children);
        auto found = m_grids.find(parent);
        if (found == m_grids.end())
            return;
        Grid& g = found->second;
        --g.count;
        auto drop = [child](std::vector<Member>& v) {
            v.erase(std::remove_if(v.begin(), v.end(), [child](const Member& m) { return m.region == child; }),
                    v.end());
        };
        int64_t x0, x1, y0, y1;
        const size_t at = levelOf(g, child->boxMin, child->boxMax, x0, x1, y0, y1);
        if (at >= g.levels.size()) {
            drop(g.large);
            return;
        }
        Level& level = g.levels[at];
        for (int64_t x = x0; x <= x1; ++x)
            for (int64_t y = y0; y <= y1; ++y)
                level.cells.remove(key(x, y), child);
    }

private:
    // A child with its stamp: stamps grow in the order children join the
    // parent's ring.
    struct Member {
        uint64_t stamp;
        GeoRegion* region;
    };
    // The filled cells of a level: an open-addressing table (linear
    // probing, at most half full) from a cell's key to the first of its
    // members, which are linked in one pool of nodes (the nodes of removed
    // members are used again), so that filling a cell allocates nothing
    // of its own. The order of a cell's members does not matter: the
    // candidates are ordered by their stamps.
    class CellMap {
    public:
        bool empty() const { return m_count == 0; }
        size_t size() const { return m_count; }
        // Adds a member to the cell; may throw std::bad_alloc.
        void add(uint64_t key, const Member& m)
        {
            if (2 * (m_count + 1) > m_slots.size())
                rehash(m_slots.empty() ? 16 : 2 * m_slots.size());
            size_t i = slotOf(key);
            while (m_slots[i].head >= 0 && m_slots[i].key != key)
                i = (i + 1) & m_mask;
            int32_t node;
            if (m_free >= 0) {
                node = m_free;
                m_free = m_nodes[static_cast<size_t>(node)].next;
            } else {
                m_nodes.push_back(Node{});
                node = static_cast<int32_t>(m_nodes.size() - 1);
            }
            Slot& slot = m_slots[i];
            if (slot.head < 0) {
                slot.key = key;
                ++m_count;
            }
            m_nodes[static_cast<size_t>(node)] = Node{m, slot.head};
            slot.head = node;
        }
        template <class Visit>
        void visitCell(uint64_t key, Visit&& visit) const
        {
            const size_t i = find(key);
            if (i != kNone)
                visitList(m_slots[i].head, visit);
        }
        template <class Visit>
        void visitAll(Visit&& visit) const
        {
            for (const Slot& s : m_slots)
                if (s.head >= 0)
                    visitList(s.head, visit);
        }
        // Drops every member of the cell that is the region; a cell left
        // empty goes.
        void remove(uint64_t key, const GeoRegion* region)
        {
            const size_t i = find(key);
            if (i == kNone)
                return;
            int32_t* link = &m_slots[i].head;
            while (*link >= 0) {
                Node& n = m_nodes[static_cast<size_t>(*link)];
                if (n.member.region == region) {
                    const int32_t gone = *link;
                    *link = n.next;
                    n.next = m_free;
                    m_free = gone;
                } else {
                    link = &n.next;
                }
            }
            if (m_slots[i].head < 0)
                erase(i);
        }

    private:
        struct Slot {
            uint64_t key = 0;
            int32_t head = -1; // -1: the slot is free
        };
        struct Node {
            Member member{};
            int32_t next = -1;
        };
        static constexpr size_t kNone = SIZE_MAX;

        size_t slotOf(uint64_t key) const
        {
            return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & m_mask;
        }
        size_t find(uint64_t key) const
        {
            if (m_count == 0)
                return kNone;
            for (size_t i = slotOf(key);; i = (i + 1) & m_mask) {
                const Slot& s = m_slots[i];
                if (s.head < 0)
                    return kNone;
                if (s.key == key)
                    return i;
            }
        }
        template <class Visit>
        void visitList(int32_t at, Visit& visit) const
        {
            for (; at >= 0; at = m_nodes[static_cast<size_t>(at)].next)
                visit(m_nodes[static_cast<size_t>(at)].member);
        }
        // Frees slot i, shifting back the later slots of its run that may
        // move into the gap.
        void erase(size_t i)
        {
            size_t gap = i;
            for (size_t j = (i + 1) & m_mask; m_slots[j].head >= 0; j = (j + 1) & m_mask) {
                const size_t home = slotOf(m_slots[j].key);
                if (((j - home) & m_mask) >= ((j - gap) & m_mask)) {
                    m_slots[gap] = m_slots[j];
                    gap = j;
                }
            }
            m_slots[gap] = Slot{};
            --m_count;
        }
        void rehash(size_t slots)
        {
            std::vector<Slot> old(slots, Slot{});
            old.swap(m_slots);
            m_mask = slots - 1;
            for (const Slot& s : old) {
                if (s.head < 0)
                    continue;
                size_t i = slotOf(s.key);
                while (m_slots[i].head >= 0)
                    i = (i + 1) & m_mask;
                m_slots[i] = s;
            }
        }

        std::vector<Slot> m_slots;
        std::vector<Node> m_nodes;
        size_t m_mask = 0;
        size_t m_count = 0;
        int32_t m_free = -1; // removed nodes, linked through next
    };
    struct Level {
        double size = 1.0;
        CellMap cells;
    };
    struct Grid {
        double originX = 0.0;
        double originY = 0.0;
        std::vector<Level> levels;     // cells 8 times larger each
        std::vector<Member> large;     // boxes too large for every level, or not finite
        int64_t count = 0;             // children in the grid
        int64_t builtWith = 0;         // children when the cells were sized
    };
    static constexpr int64_t MAX_CELLS_ACROSS = 8;
    static constexpr size_t LEVELS = 12;
    // Parents with at most this many children get no grid.
    static constexpr int32_t FEW_CHILDREN = 16;

    static bool fewChildren(const GeoRegion* parent)
    {
        const GeoRegion* c = parent->children;
        int32_t n = 0;
        if (c != nullptr) {
            do {
                if (++n > FEW_CHILDREN)
                    return false;
                c = c->next;
            } while (c != parent->children);
        }
        return true;
    }

    // floor(v): the truncation, one lower for negative fractions; the
    // library's floor where a 64-bit integer cannot hold v (or v is NaN).
    static double cellFloor(double v)
    {
        if (!(std::fabs(v) < 4e15))
            return std::floor(v);
        const double t = static_cast<double>(static_cast<int64_t>(v));
        return t > v ? t - 1.0 : t;
    }
    static uint64_t key(int64_t x, int64_t y)
    {
        return (static_cast<uint64_t>(x) << 32) ^ (static_cast<uint64_t>(y) & 0xffffffffu);
    }
    // The cells of the given size a box covers; false for a box over
    // `across` cells or more each way, or one not finite.
    static bool cellRange(double size, const Grid& g, const GeoPathPoint& mn, const GeoPathPoint& mx, int64_t across,
                          int64_t& x0, int64_t& x1, int64_t& y0, int64_t& y1)
    {
        const double m = 2e-8; // the box relation's own slack
        const double fx0 = cellFloor((mn.x - m - g.originX) / size), fx1 = cellFloor((mx.x + m - g.originX) / size);
        const double fy0 = cellFloor((mn.y - m - g.originY) / size), fy1 = cellFloor((mx.y + m - g.originY) / size);
        if (!(fx1 - fx0 < static_cast<double>(across) && fy1 - fy0 < static_cast<double>(across)) ||
            !(fx0 > -1e9 && fx1 < 1e9) || !(fy0 > -1e9 && fy1 < 1e9))
            return false;
        x0 = static_cast<int64_t>(fx0);
        x1 = static_cast<int64_t>(fx1);
        y0 = static_cast<int64_t>(fy0);
        y1 = static_cast<int64_t>(fy1);
        return true;
    }
    // The level a box is kept at and its cells there; levels.size() when it
    // fits none.
    static size_t levelOf(const Grid& g, const GeoPathPoint& mn, const GeoPathPoint& mx, int64_t& x0, int64_t& x1,
                          int64_t& y0, int64_t& y1)
    {
        for (size_t i = 0; i < g.levels.size(); ++i)
            if (cellRange(g.levels[i].size, g, mn, mx, MAX_CELLS_ACROSS, x0, x1, y0, y1))
                return i;
        return g.levels.size();
    }
    void add(Grid& g, const Member& child)
    {
        ++g.count;
        int64_t x0, x1, y0, y1;
        const size_t at = levelOf(g, child.region->boxMin, child.region->boxMax, x0, x1, y0, y1);
        if (at >= g.levels.size()) {
            g.large.push_back(child);
            return;
        }
        Level& level = g.levels[at];
        for (int64_t x = x0; x <= x1; ++x)
            for (int64_t y = y0; y <= y1; ++y)
                level.cells.add(key(x, y), child);
    }
    // The grid of a parent, made from its current children on first use;
    // cells are sized from the children's boxes.
    Grid* gridOf(GeoRegion* parent)
    {
        auto found = m_grids.find(parent);
        if (found != m_grids.end())
            return &found->second;
        Grid& g = m_grids[parent];
        GeoRegion* c = parent->children;
        GeoPathPoint mn{GEO_BOX_EMPTY_MIN, GEO_BOX_EMPTY_MIN}, mx{GEO_BOX_EMPTY_MAX, GEO_BOX_EMPTY_MAX};
        double sizes = 0.0;
        int32_t n = 0;
        if (c != nullptr) {
            do {
                geoExtendBox(c->boxMin, c->boxMax, mn, mx);
                sizes += std::fmax(c->boxMax.x - c->boxMin.x, c->boxMax.y - c->boxMin.y);
                ++n;
                c = c->next;
            } while (c != parent->children);
        }
        if (parent->edges != nullptr)
            geoExtendBox(parent->boxMin, parent->boxMax, mn, mx);
        const double extent = std::fmax(mx.x - mn.x, mx.y - mn.y);
        double size = n > 0 ? 2.0 * sizes / n : extent / 16.0;
        if (!(size > 0.0) || !std::isfinite(size))
            size = std::isfinite(extent) && extent > 0.0 ? extent / 16.0 : 1.0;
        // Not finer than a million cells across the whole extent.
        if (std::isfinite(extent) && extent > 0.0 && size < extent * 1e-6)
            size = extent * 1e-6;
        g.originX = std::isfinite(mn.x) ? mn.x : 0.0;
        g.originY = std::isfinite(mn.y) ? mn.y : 0.0;
        g.levels.resize(LEVELS);
        for (Level& level : g.levels) {
            level.size = size;
            size *= MAX_CELLS_ACROSS;
        }
        c = parent->children;
        if (c != nullptr) {
            do {
                add(g, Member{m_next++, c});
                c = c->next;
            } while (c != parent->children);
        }
        g.builtWith = g.count;
        return &g;
    }

    std::unordered_map<GeoRegion*, Grid> m_grids;
    std::vector<Member> m_found; // scratch of candidates
    uint64_t m_next = 0;
    // Candidate lists of the insertions under way, one per level of their
    // recursion, kept with their room for the insertions that follow.
    std::vector<std::unique_ptr<std::vector<GeoRegion*>>> m_lists;
    size_t m_listsUsed = 0;

public:
    // A list for one insertion, handed back with giveList in reverse order
    // of taking; may throw std::bad_alloc.
    std::vector<GeoRegion*>& takeList()
    {
        if (m_listsUsed == m_lists.size())
            m_lists.push_back(std::make_unique<std::vector<GeoRegion*>>());
        std::vector<GeoRegion*>& list = *m_lists[m_listsUsed++];
        list.clear();
        return list;
    }
    void giveList() { --m_listsUsed; }
};

NestGrid* g_nestGrid = nullptr;

void attachChild(GeoRegion* child, GeoRegion* parent)
{
    if (g_nestGrid != nullptr)
        g_nestGrid->attach(child, parent);
    else
        geoRingAppend(child, parent->children);
}

void detachChild(GeoRegion* child, GeoRegion* parent)
{
    if (g_nestGrid != nullptr)
        g_nestGrid->detach(child, parent);
    else
        geoRingUnlink(child, parent->children);
}

} // namespace

GeoStatus geoInsertIntoNesting(int mode, GeoRegion* region, GeoRegion* parent)
{
    if (region == nullptr || parent == nullptr)
        return GEO_BAD_ARG;
    region->next = region;
    region->prev = region;
    if (parent->children == nullptr) {
        attachChild(region, parent);
        return GEO_OK;
    }
    // The children are related in ring order and stay in place unless they
    // move under the new region. Within a nesting the lists come from the
    // grid, so that an insertion allocates none of its own.
    std::vector<GeoRegion*> ownList;
    NestGrid* const grid = g_nestGrid;
    std::vector<GeoRegion*>* list = &ownList;
    if (grid != nullptr) {
        try {
            list = &grid->takeList();
        } catch (const std::bad_alloc&) {
            attachChild(region, parent);
            return GEO_NO_MEMORY;
        }
    }
    struct ListReturn {
        NestGrid* grid;
        ~ListReturn()
        {
            if (grid != nullptr)
                grid->giveList();
        }
    } listReturn{grid};
    std::vector<GeoRegion*>& children = *list;
    try {
        if (grid == nullptr || !grid->candidates(parent, region, children)) {
            GeoRegion* c = parent->children;
            do {
                children.push_back(c);
                c = c->next;
            } while (c != parent->children);
        }
    } catch (const std::bad_alloc&) {
        attachChild(region, parent);
        return GEO_NO_MEMORY;
    }
    // A region that comes without children of its own gets as children only
    // the siblings that move under it here, in ring order. Any two of those
    // were related when the later one joined the parent, and both stayed:
    // the relation answered that neither holds the other. Inserting one
    // into the region would relate it to the earlier ones again, with the
    // same answer, and append it; so it is appended straight away. (A large
    // outline traced last among many thousand small loops takes every one
    // of them this way.)
    const bool bare = region->children == nullptr;
    GeoStatus st = GEO_OK;
    for (GeoRegion* c : children) {
        int16_t code = GEO_APART;
        st = relate(mode, c, region, code);
        if (geoFailed(st))
            break;
        if (code == GEO_FIRST_INSIDE) {
            // c moves into the new region's subtree.
            detachChild(c, parent);
            if (bare || region->children == nullptr) {
                attachChild(c, region);
            } else {
                st = geoInsertIntoNesting(mode, c, region);
                if (geoFailed(st))
                    break;
            }
        } else if (code == GEO_SECOND_INSIDE || (code == GEO_COINCIDENT && !(c->area > 0.0 && region->area < 0.0))) {
            // The new region goes into c's tree (on failure too, so that it
            // stays reachable); the other children stay as they are.
            return geoInsertIntoNesting(mode, region, c);
        } else if (code == GEO_COINCIDENT) {
            // A hole and an outline with the same contour: the hole goes
            // under the outline.
            detachChild(c, parent);
            attachChild(c, region);
        }
    }
    attachChild(region, parent);
    return st;
}

GeoStatus geoBuildNesting(int mode, GeoRegion*& ring)
{
    if (ring == nullptr)
        return GEO_OK;
    GeoRegion* root = nullptr;
    GeoStatus st = geoCreateRegion(nullptr, nullptr, 0, &root);
    if (geoFailed(st))
        return st;
    IndexScope indexes;
    NestGrid grid;
    const bool ownGrid = g_nestGrid == nullptr;
    if (ownGrid)
        g_nestGrid = &grid;
    // The root's box covers everything, so that no box test excludes it.
    root->boxMin = GeoPathPoint{-GEO_BOX_EMPTY_MIN, -GEO_BOX_EMPTY_MIN};
    root->boxMax = GeoPathPoint{GEO_BOX_EMPTY_MIN, GEO_BOX_EMPTY_MIN};
    while (ring != nullptr) {
        GeoRegion* r = nullptr;
        geoRingPop(ring, r);
        st = geoInsertIntoNesting(mode, r, root);
        if (geoFailed(st))
            break;
    }
    if (ownGrid)
        g_nestGrid = nullptr;
    GeoRegion* nested = root->children;
    root->children = nullptr;
    geoRingSplice(nested, ring);
    ring = nested;
    delete root;
    return st;
}

namespace {

// Moves every region of the ring's trees (depth first, each followed by its
// descendants) to the end of `out`, child rings cleared.
void flattenInto(GeoRegion*& ring, GeoRegion*& out)
{
    // Each region is taken off the front of the pending ring; its children
    // are put in front of the rest, so the order stays depth first.
    GeoRegion* pending = ring;
    ring = nullptr;
    while (pending != nullptr) {
        GeoRegion* r = nullptr;
        geoRingPop(pending, r);
        GeoRegion* kids = r->children;
        r->children = nullptr;
        geoRingAppend(r, out);
        if (kids != nullptr) {
            geoRingSplice(kids, pending);
            pending = kids;
        }
    }
}

} // namespace

GeoStatus geoLiftDescendants(GeoRegion* ring)
{
    if (ring == nullptr)
        return GEO_OK;
    GeoRegion* r = ring;
    do {
        GeoRegion* lifted = nullptr;
        flattenInto(r->children, lifted);
        r->children = lifted;
        r = r->next;
    } while (r != ring);
    return GEO_OK;
}

GeoStatus geoFlattenRegions(GeoRegion*& ring)
{
    GeoRegion* out = nullptr;
    flattenInto(ring, out);
    ring = out;
    return GEO_OK;
}

GeoStatus geoPlaceRegion(GeoRegion* region, GeoRegion*& ring)
{
    if (region == nullptr)
        return GEO_BAD_ARG;
    region->next = region;
    region->prev = region;
    if (ring != nullptr) {
        GeoRegion* s = ring;
        do {
            int16_t code = GEO_APART;
            const GeoStatus st = geoRegionRelation(code, region, s);
            if (geoFailed(st)) {
                geoRingAppend(region, ring);
                return st;
            }
            if (code == GEO_FIRST_INSIDE) {
                geoRingAppend(region, s->children);
                return GEO_OK;
            }
            if (code == GEO_SECOND_INSIDE) {
                // The region takes s's place; s and its children go under it.
                GeoRegion* prev = s->prev;
                GeoRegion* next = s->next;
                const bool alone = next == s;
                const bool head = s == ring;
                GeoRegion* kids = s->children;
                s->children = nullptr;
                s->next = s;
                s->prev = s;
                if (alone) {
                    ring = region;
                } else {
                    prev->next = region;
                    region->prev = prev;
                    region->next = next;
                    next->prev = region;
                    if (head)
                        ring = region;
                }
                geoRingAppend(s, region->children);
                geoRingSplice(region->children, kids);
                return GEO_OK;
            }
            s = s->next;
        } while (s != ring);
    }
    geoRingAppend(region, ring);
    return GEO_OK;
}
