#include "shapecore/kernel/offset_loops.h"

#include <cmath>
#include <new>

#include "shapecore/kernel/boolean_ops.h"
#include "shapecore/kernel/crossing_records.h"
#include "shapecore/kernel/intersect_line_arc.h"
#include "shapecore/kernel/memory_manager.h"
#include "shapecore/kernel/path_ops.h"
#include "shapecore/kernel/regions.h"

namespace {

constexpr double kSamePlace = 0.0001; // parameter tolerance of one place
constexpr double kNeighbourShrink = 1e-8;
constexpr int32_t kPairRoom = 8;

inline double clampUnit(double t) { return t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t); }
inline bool inParamWindow(double t) { return t >= -0.0001 && t <= 1.0001; }

GeoPlace placeA(const GeoCrossing* x) { return GeoPlace{x->segmentA, x->tA, x->point}; }
GeoPlace placeB(const GeoCrossing* x) { return GeoPlace{x->segmentB, x->tB, x->point}; }

// Whether place a lies before place b along the path.
bool before(int32_t sa, double ta, int32_t sb, double tb) { return sa < sb || (sa == sb && ta < tb); }

int16_t kindOf(const GeoCrossing* x) { return static_cast<int16_t>(x->side & GEO_LOOP_KIND_MASK); }

// The intersections of one pair of segments (lines and arcs) of one path.
GeoStatus pairHits(const GeoPathPoint* a, GeoCode ca, const GeoPathPoint* b, GeoCode cb, int32_t& count,
                   GeoPathPoint* points, double* ta, double* tb)
{
    count = 0;
    const bool lineA = ca == GEO_CODE_LINE_END, lineB = cb == GEO_CODE_LINE_END;
    const bool arcA = ca == GEO_CODE_ARC_MID, arcB = cb == GEO_CODE_ARC_MID;
    if ((!lineA && !arcA) || (!lineB && !arcB))
        return GEO_BAD_CODE;
    if (lineA && lineB) {
        GeoXY xy[kPairRoom];
        GeoHitKind kind = GEO_HIT_NONE;
        const GeoStatus st =
            geoSegmentSegmentIntersect(GeoXY{a[0].x, a[0].y}, GeoXY{a[1].x, a[1].y}, GeoXY{b[0].x, b[0].y},
                                       GeoXY{b[1].x, b[1].y}, 0.0, 1.0, 0.0, 1.0, GEO_PATH_HIT_TOLERANCE, kind, count,
                                       xy, ta, tb);
        for (int32_t i = 0; i < count; ++i)
            points[i] = GeoPathPoint{xy[i].y, xy[i].x};
        return st;
    }
    int flag = 0;
    if (lineA && arcB)
        return geoLineArcIntersect(a[0], a[1], b, count, flag, points, ta, tb);
    if (arcA && lineB)
        return geoLineArcIntersect(b[0], b[1], a, count, flag, points, tb, ta);
    GeoHitKind kind = GEO_HIT_NONE;
    const GeoStatus st = geoArcArcIntersect(a, b, count, kind, points, ta, tb);
    if (kind == GEO_HIT_COINCIDENT || kind == GEO_HIT_DEGENERATE) {
        count = 0;
        return GEO_OK;
    }
    return st;
}

// Sorted by B, duplicates merged, sorted by A, merged again, then only the
// records whose passes really cross are kept.
GeoStatus orderAndClean(GeoCrossing*& ring, double distance, int* coincident = nullptr)
{
    const int32_t found = geoRingCount(ring);
    GeoStatus st = geoSortCrossings(GEO_SIDE_B, ring);
    if (!geoFailed(st))
        st = geoMergeDuplicateCrossings(ring, distance, kSamePlace);
    if (!geoFailed(st))
        st = geoSortCrossings(GEO_SIDE_A, ring);
    if (!geoFailed(st))
        st = geoMergeDuplicateCrossings(ring, distance, kSamePlace);
    if (!geoFailed(st) && ring != nullptr)
        st = geoKeepRealCrossings(ring);
    if (coincident != nullptr)
        *coincident = !geoFailed(st) && geoRingCount(ring) != found ? 1 : 0;
    return st;
}

// The self-crossings of the edge, cleaned, doubled into partners and
// ordered along the contour; null when there are none.
GeoStatus crossingPasses(GeoEdge* edge, double distance, GeoCrossing*& ring, int* coincident = nullptr)
{
    ring = nullptr;
    GeoStatus st = geoSelfCrossings(edge, ring);
    if (!geoFailed(st) && ring != nullptr)
        st = orderAndClean(ring, distance, coincident);
    if (!geoFailed(st) && ring != nullptr)
        st = geoAddPartnerCrossings(ring);
    if (geoFailed(st))
        geoRingFreeAll(ring);
    return st;
}

GeoStatus tangentAt(const GeoPath* path, int32_t position, double t, GeoVector& out)
{
    GeoStatus st = geoPathEval(path, position, t, GEO_EVAL_TANGENT, out);
    if (geoFailed(st))
        return st;
    if (out.x * out.x + out.y * out.y <= 1e-13)
        return GEO_DEGENERATE;
    return GEO_OK;
}

// U . N, with U the tangent at the record's place A and N the tangent at its
// place B turned to the offset side.
GeoStatus crossingTurn(const GeoPath* path, const GeoCrossing* q, int side, double& dot)
{
    GeoVector u, v;
    GeoStatus st = tangentAt(path, q->segmentA, q->tA, u);
    if (!geoFailed(st))
        st = tangentAt(path, q->segmentB, q->tB, v);
    if (geoFailed(st))
        return st;
    const GeoVector n = side == 1 ? GeoVector{v.y, -v.x} : GeoVector{-v.y, v.x};
    dot = u.x * n.x + u.y * n.y;
    return GEO_OK;
}

// A region of one edge (the path taken over) with its box and area.
GeoStatus regionOfPath(GeoPath*& path, int open, GeoRegion*& region)
{
    region = nullptr;
    GeoEdge* edges = nullptr;
    GeoStatus st = geoAppendPathEdge(path, edges);
    if (geoFailed(st))
        return st;
    path = nullptr;
    st = geoCreateRegion(edges, nullptr, open, &region);
    if (geoFailed(st)) {
        geoFreeEdgeRing(edges);
        return st;
    }
    geoRegionBoxFromEdges(region);
    return GEO_OK;
}

// The contour itself as the only result.
GeoStatus wholeContour(const GeoEdge* edge, int open, GeoRegion*& out)
{
    GeoPath* copy = nullptr;
    GeoStatus st = geoCopyPath(edge->path, &copy);
    if (geoFailed(st))
        return st;
    GeoRegion* region = nullptr;
    st = regionOfPath(copy, open, region);
    if (geoFailed(st)) {
        geoFreePath(&copy);
        return st;
    }
    int orientation = 0;
    double area = 0.0;
    st = geoSignedArea(region->edges, orientation, area);
    if (geoFailed(st)) {
        geoFreeRegionList(region);
        return st;
    }
    region->area = area;
    out = region;
    return GEO_OK;
}

// Length of the piece from p's place A to c's place A when both lie on one
// segment with c not before p; -1 otherwise.
double pieceLengthOnOneSegment(const GeoPath* path, const GeoCrossing* p, const GeoCrossing* c)
{
    if (p->segmentA != c->segmentA || c->tA < p->tA)
        return -1.0;
    const int32_t pos = p->segmentA;
    if (pos < 0 || pos + 1 >= path->pointCount)
        return -1.0;
    double length = 0.0;
    if (geoFailed(geoSegmentLength(path->codes[pos + 1], path->points + pos, length)))
        return -1.0;
    return (c->tA - p->tA) * length;
}

// Appends the stretch of the contour from p's place A to c's place A to the
// loop. A stretch within one segment no longer than tol is left out (the
// loop passes over it). GEO_NOT_FOUND when the stretch would run over the
// end of an open contour.
GeoStatus addPiece(const GeoPath* path, int open, const GeoCrossing* p, const GeoCrossing* c, double tol,
                   GeoEdge*& loop)
{
    const double length = pieceLengthOnOneSegment(path, p, c);
    if (length >= 0.0 && length <= tol)
        return GEO_OK;
    const bool wraps = before(c->segmentA, c->tA, p->segmentA, p->tA);
    if (open && wraps)
        return GEO_NOT_FOUND;
    GeoPath* piece = nullptr;
    GeoStatus st = geoExtractPiece(path, placeA(p), placeA(c), 0, &piece);
    if (geoFailed(st))
        return st;
    st = geoAppendPathEdge(piece, loop);
    if (geoFailed(st))
        geoFreePath(&piece);
    return st;
}

GeoStatus addPlacePiece(const GeoPath* path, const GeoPlace& from, const GeoPlace& to, GeoEdge*& chain)
{
    GeoPath* piece = nullptr;
    GeoStatus st = geoExtractPiece(path, from, to, 1, &piece);
    if (geoFailed(st))
        return st;
    st = geoAppendPathEdge(piece, chain);
    if (geoFailed(st))
        geoFreePath(&piece);
    return st;
}

// The loops of the marked passes (the tracing of the main method).
GeoStatus traceOffsetLoops(const GeoPath* path, int open, GeoCrossing* ring, double a0, double tol,
                           GeoRegion*& loops)
{
    loops = nullptr;
    const int32_t count = geoRingCount(ring);
    GeoCrossing* p = ring;
    GeoStatus st = GEO_OK;
    for (int32_t i = 0; i < count; ++i, p = p->next) {
        GeoCrossing* c = p->next;
        if ((p->side & GEO_LOOP_USED_START) || kindOf(p) != 1 || kindOf(c) != 2 || (c->side & GEO_LOOP_USED_END))
            continue;
        GeoEdge* loop = nullptr;
        st = addPiece(path, open, p, c, tol, loop);
        if (st == GEO_NOT_FOUND) {
            st = GEO_OK;
            continue;
        }
        if (geoFailed(st))
            break;
        p->side |= GEO_LOOP_USED_START;
        c->side |= GEO_LOOP_USED_END;
        GeoCrossing* l = geoPartnerOf(c);
        bool repaired = false;
        bool abandoned = false;
        while (l != p) {
            GeoCrossing* o = l->next;
            const bool lFree = !(l->side & GEO_LOOP_USED_START) && kindOf(l) == 1;
            const bool oFree = !(o->side & GEO_LOOP_USED_END);
            if (lFree && oFree && kindOf(o) == 2) {
                st = addPiece(path, open, l, o, tol, loop);
                if (st == GEO_NOT_FOUND) {
                    st = GEO_OK;
                    abandoned = true;
                    break;
                }
                if (geoFailed(st))
                    break;
                l->side |= GEO_LOOP_USED_START;
                o->side |= GEO_LOOP_USED_END;
                l = geoPartnerOf(o);
                repaired = false;
                continue;
            }
            if (lFree && oFree && kindOf(o) == 1 && !repaired) {
                // A little loop between o and its partner is folded in when it
                // is short along the contour.
                const GeoCrossing* q = geoPartnerOf(o);
                const bool oFirst = before(o->segmentA, o->tA, q->segmentA, q->tA);
                const GeoCrossing* from = oFirst ? o : q;
                const GeoCrossing* to = oFirst ? q : o;
                double length = 0.0;
                st = geoPathLengthBetween(from->segmentA, to->segmentA, length, from->tA, to->tA, path);
                if (geoFailed(st))
                    break;
                if (length < 20.0 * tol) {
                    o->side = 2;
                    GeoCrossing* partner = geoPartnerOf(o);
                    partner->side = static_cast<int16_t>((partner->side & ~GEO_LOOP_KIND_MASK) | 1);
                    repaired = true;
                    continue;
                }
            }
            abandoned = true;
            break;
        }
        if (geoFailed(st)) {
            geoFreeEdgeRing(loop);
            break;
        }
        if (abandoned || loop == nullptr) {
            geoFreeEdgeRing(loop);
            continue;
        }
        GeoPath* firstPath = loop->path;
        GeoPath* lastPath = loop->prev->path;
        const GeoPathPoint& start = firstPath->points[0];
        GeoPathPoint& end = lastPath->points[lastPath->pointCount - 1];
        if (loop->next != loop && geoDistanceSqr(start, end) > 1e-8) {
            geoFreeEdgeRing(loop);
            continue;
        }
        end = start;
        st = geoUpdateSegmentBoxes(lastPath);
        int orientation = 0;
        double area = 0.0;
        if (!geoFailed(st))
            st = geoSignedArea(loop, orientation, area);
        if (geoFailed(st)) {
            geoFreeEdgeRing(loop);
            break;
        }
        if (std::fabs(area) <= 2e-7 * std::fabs(a0) || std::fabs(area) <= 0.1 * tol * tol) {
            geoFreeEdgeRing(loop);
            continue;
        }
        st = geoMergeEdgeRing(loop);
        GeoRegion* region = nullptr;
        if (!geoFailed(st))
            st = geoCreateRegion(loop, nullptr, 0, &region);
        if (geoFailed(st)) {
            geoFreeEdgeRing(loop);
            break;
        }
        region->area = area;
        geoRegionBoxFromEdges(region);
        geoRingAppend(region, loops);
    }
    if (geoFailed(st))
        geoFreeRegionList(loops);
    return st;
}

// The main chain of an open contour from its start to its end; null when
// it is abandoned.
GeoStatus traceOpenChain(const GeoPath* path, GeoCrossing* ring, GeoRegion*& chain)
{
    chain = nullptr;
    GeoCrossing* first = ring;
    if (first->side == 1)
        return GEO_OK;
    GeoCrossing* last = ring->prev;
    GeoEdge* edges = nullptr;
    const GeoPlace start{0, 0.0, path->points[0]};
    GeoStatus st = addPlacePiece(path, start, placeA(first), edges);
    first->side |= GEO_LOOP_USED_END;
    GeoCrossing* l = geoPartnerOf(first);
    bool abandoned = false;
    const int32_t count = geoRingCount(ring);
    for (int32_t steps = 0; !geoFailed(st) && l != last; ++steps) {
        GeoCrossing* o = l->next;
        if (steps > count || (o->side & (GEO_LOOP_USED_END | GEO_LOOP_USED_START)) ||
            (l->side & GEO_LOOP_USED_START) || l->side == 2 || o->side == 1) {
            abandoned = true;
            break;
        }
        st = addPlacePiece(path, placeA(l), placeA(o), edges);
        l->side |= GEO_LOOP_USED_START;
        o->side |= GEO_LOOP_USED_END;
        l = geoPartnerOf(o);
    }
    if (!geoFailed(st) && !abandoned && l->side == 2)
        abandoned = true;
    if (!geoFailed(st) && !abandoned) {
        int32_t lastStart = 0;
        st = geoLastSegmentStart(path, lastStart);
        if (!geoFailed(st)) {
            const GeoPlace end{lastStart, 1.0, path->points[path->pointCount - 1]};
            st = addPlacePiece(path, placeA(l), end, edges);
            l->side |= GEO_LOOP_USED_START;
        }
    }
    if (geoFailed(st) || abandoned || edges == nullptr) {
        geoFreeEdgeRing(edges);
        return st;
    }
    st = geoMergeEdgeRing(edges);
    if (!geoFailed(st))
        st = geoCreateRegion(edges, nullptr, 1, &chain);
    if (geoFailed(st)) {
        geoFreeEdgeRing(edges);
        return st;
    }
    geoRegionBoxFromEdges(chain);
    return GEO_OK;
}

} // namespace

// ---------------------------------------------------------------------------

GeoStatus geoRegionBoxFromEdges(GeoRegion* region)
{
    if (region == nullptr)
        return GEO_OK;
    region->boxMin = GeoPathPoint{GEO_BOX_EMPTY_MIN, GEO_BOX_EMPTY_MIN};
    region->boxMax = GeoPathPoint{GEO_BOX_EMPTY_MAX, GEO_BOX_EMPTY_MAX};
    const GeoEdge* e = region->edges;
    if (e == nullptr)
        return GEO_OK;
    do {
        if (e->path != nullptr)
            geoExtendBox(e->path->boxMin, e->path->boxMax, region->boxMin, region->boxMax);
        e = e->next;
    } while (e != region->edges);
    return GEO_OK;
}

GeoStatus geoAppendPathEdge(GeoPath* path, GeoEdge*& ring)
{
    if (path == nullptr)
        return GEO_OK;
    GeoEdge* edge = new (std::nothrow) GeoEdge;
    if (edge == nullptr)
        return GEO_NO_MEMORY;
    edge->path = path;
    geoRingAppend(edge, ring);
    return GEO_OK;
}

GeoStatus geoSelfCrossings(GeoEdge* edge, GeoCrossing*& ring)
{
    ring = nullptr;
    if (edge == nullptr || edge->path == nullptr)
        return GEO_EMPTY_RING;
    const GeoPath* path = edge->path;
    if (path->pointCount < 2 || path->segmentCount < 2 || path->points == nullptr || path->codes == nullptr)
        return GEO_OK;
    if (path->segmentMins == nullptr || path->segmentMaxes == nullptr)
        return GEO_BAD_ARG;
    GeoSegmentIndex index;
    GeoStatus st = geoBuildSegmentIndex(path, index);
    if (geoFailed(st))
        return st;
    GeoIndexList found;
    GeoCrossing* made = nullptr;
    GeoPathPoint points[kPairRoom];
    double ta[kPairRoom], tb[kPairRoom];
    for (int32_t i = 0; i < index.segmentCount && !geoFailed(st); ++i) {
        const GeoPathPoint& minI = path->segmentMins[i];
        const GeoPathPoint& maxI = path->segmentMaxes[i];
        st = geoQuerySegmentIndex(index, path, minI, maxI, GEO_BOX_MARGIN, found);
        if (geoFailed(st))
            break;
        const int32_t posI = index.positions[i];
        for (int32_t f = 0; f < found.count; ++f) {
            const int32_t j = found.items[f];
            if (j <= i)
                continue;
            if (j == i + 1) {
                // Neighbours share a point: only boxes that overlap properly.
                const GeoPathPoint& minJ = path->segmentMins[j];
                const GeoPathPoint& maxJ = path->segmentMaxes[j];
                const double e = kNeighbourShrink;
                if (minI.x + e > maxJ.x - e || minJ.x + e > maxI.x - e || minI.y + e > maxJ.y - e ||
                    minJ.y + e > maxI.y - e)
                    continue;
            }
            const int32_t posJ = index.positions[j];
            int32_t count = 0;
            st = pairHits(path->points + posI, path->codes[posI + 1], path->points + posJ, path->codes[posJ + 1], count,
                          points, ta, tb);
            if (geoFailed(st))
                break;
            if (count > GEO_SELF_HITS_MAX) {
                st = GEO_NOT_FOUND;
                break;
            }
            for (int32_t h = 0; h < count; ++h) {
                if (!inParamWindow(ta[h]) || !inParamWindow(tb[h])) {
                    st = GEO_BAD_ARG;
                    break;
                }
                const double tI = clampUnit(ta[h]), tJ = clampUnit(tb[h]);
                if (geoSamePathPlace(posI, tI, posJ, tJ, kSamePlace, path))
                    continue;
                GeoCrossing* r = new (std::nothrow) GeoCrossing;
                if (r == nullptr) {
                    st = GEO_NO_MEMORY;
                    break;
                }
                r->segmentA = posI;
                r->segmentB = posJ;
                r->edgeA = edge;
                r->edgeB = edge;
                r->tA = tI;
                r->tB = tJ;
                r->point = points[h];
                geoRingAppend(r, made);
            }
            if (geoFailed(st))
                break;
        }
    }
    geoFreeIndexList(found);
    geoFreeSegmentIndex(index);
    if (geoFailed(st)) {
        geoRingFreeAll(made);
        return st;
    }
    ring = made;
    return GEO_OK;
}

GeoStatus geoKeepRealCrossings(GeoCrossing*& ring)
{
    int16_t state = GEO_NO_OVERLAP;
    GeoCrossing* kept = nullptr;
    GeoStatus st = GEO_OK;
    while (ring != nullptr) {
        GeoCrossing* x = nullptr;
        geoRingPop(ring, x);
        int16_t verdict = 0;
        st = geoClassifyRecordCrossing(x, verdict, state, GEO_CLASSIFY_TOLERANCE);
        if (geoFailed(st)) {
            geoRingAppend(x, kept);
            break;
        }
        if (verdict == GEO_CROSS)
            geoRingAppend(x, kept);
        else
            delete x;
    }
    geoRingSplice(kept, ring);
    ring = kept;
    return st;
}

GeoStatus geoAddPartnerCrossings(GeoCrossing*& ring)
{
    GeoCrossing* partners = nullptr;
    const int32_t count = geoRingCount(ring);
    GeoCrossing* x = ring;
    for (int32_t i = 0; i < count; ++i, x = x->next) {
        GeoCrossing* p = new (std::nothrow) GeoCrossing;
        if (p == nullptr) {
            geoRingFreeAll(partners);
            GeoCrossing* y = ring;
            for (int32_t k = 0; k < count; ++k, y = y->next)
                y->link = 0;
            return GEO_NO_MEMORY;
        }
        p->segmentA = x->segmentB;
        p->segmentB = x->segmentA;
        p->edgeA = x->edgeB;
        p->edgeB = x->edgeA;
        p->tA = x->tB;
        p->tB = x->tA;
        p->point = x->point;
        p->link = reinterpret_cast<intptr_t>(x);
        x->link = reinterpret_cast<intptr_t>(p);
        geoRingAppend(p, partners);
    }
    geoRingSplice(ring, partners);
    return geoSortCrossings(GEO_SIDE_A, ring);
}

GeoStatus geoMarkCrossingKinds(GeoCrossing* ring, int side)
{
    if (ring == nullptr)
        return GEO_OK;
    GeoCrossing* q = ring;
    do {
        q->side = 0;
        q = q->next;
    } while (q != ring);
    do {
        if (q->side == 0) {
            double dot = 0.0;
            const GeoStatus st = crossingTurn(q->edgeA->path, q, side, dot);
            if (geoFailed(st))
                return st;
            GeoCrossing* partner = geoPartnerOf(q);
            q->side = dot <= -1e-8 ? 2 : 1;
            partner->side = q->side == 2 ? 1 : 2;
        }
        q = q->next;
    } while (q != ring);
    return GEO_OK;
}

GeoStatus geoOffsetLoopsToRegions(GeoEdge* edge, int side, int open, GeoRegion*& out, double a0, double tol,
                                  int* coincident)
{
    out = nullptr;
    if (coincident != nullptr)
        *coincident = 0;
    if (edge == nullptr || edge->path == nullptr)
        return GEO_EMPTY_RING;
    GeoCrossing* ring = nullptr;
    GeoStatus st = crossingPasses(edge, 1e-7, ring, coincident);
    if (geoFailed(st))
        return st;
    if (ring == nullptr)
        return wholeContour(edge, open, out);
    st = geoMarkCrossingKinds(ring, side);
    GeoRegion* chain = nullptr;
    GeoRegion* loops = nullptr;
    if (!geoFailed(st) && open)
        st = traceOpenChain(edge->path, ring, chain);
    if (!geoFailed(st))
        st = traceOffsetLoops(edge->path, open, ring, a0, tol, loops);
    geoRingFreeAll(ring);
    if (geoFailed(st)) {
        geoFreeRegionList(chain);
        geoFreeRegionList(loops);
        return st;
    }
    geoRingSplice(loops, chain);
    out = loops;
    return GEO_OK;
}

// ---------------------------------------------------------------------------
// Fallback

namespace {

// Replaces the segment at `position` by the part before (keepFirst) or
// after the cut at t through x.
GeoStatus trimSegment(GeoPath* path, int32_t position, double t, const GeoPathPoint& x, bool keepFirst)
{
    if (position < 0 || position + 1 >= path->pointCount)
        return GEO_BAD_ARG;
    const GeoCode nc = path->codes[position + 1];
    if (nc == GEO_CODE_LINE_END) {
        path->points[keepFirst ? position + 1 : position] = x;
        return GEO_OK;
    }
    if (nc != GEO_CODE_ARC_MID || position + 4 >= path->pointCount)
        return GEO_BAD_CODE;
    GeoPathPoint half[5];
    const GeoStatus st = geoSplitArcAt(path->points + position, clampUnit(t), &x,
                                       keepFirst ? GEO_WANT_FIRST : GEO_WANT_SECOND, keepFirst ? half : nullptr,
                                       keepFirst ? nullptr : half);
    if (geoFailed(st))
        return st;
    for (int i = 0; i < 5; ++i)
        path->points[position + i] = half[i];
    return GEO_OK;
}

GeoStatus joinOnto(GeoPath*& whole, GeoPath* piece)
{
    if (piece == nullptr)
        return GEO_OK;
    if (whole == nullptr) {
        whole = piece;
        return GEO_OK;
    }
    GeoPath* joined = nullptr;
    const GeoStatus st = geoJoinPaths(whole, piece, &joined);
    geoFreePath(&piece);
    if (geoFailed(st))
        return st;
    geoFreePath(&whole);
    whole = joined;
    return GEO_OK;
}

GeoStatus appendStretch(const GeoPath* path, const GeoPlace& from, const GeoPlace& to, GeoPath*& whole)
{
    GeoPath* piece = nullptr;
    GeoStatus st = geoExtractPiece(path, from, to, 0, &piece);
    if (geoFailed(st))
        return st;
    return joinOnto(whole, piece);
}

} // namespace

GeoStatus geoRemoveReversedLoops(GeoEdge* ringEdge, int side, int open)
{
    if (ringEdge == nullptr || ringEdge->path == nullptr)
        return GEO_EMPTY_RING;
    GeoPath* path = ringEdge->path;
    GeoCrossing* ring = nullptr;
    GeoStatus st = crossingPasses(ringEdge, 1e-8, ring);
    if (geoFailed(st))
        return st;
    if (ring == nullptr)
        return GEO_NOTHING_TO_DO;

    // Loop classes: a record followed by its own partner encloses a loop
    // without other crossings on it.
    const int32_t p = path->pointCount;
    const int32_t n = static_cast<int32_t>(0.2 * p);
    const int32_t segments = path->segmentCount;
    int32_t lastStart = -1;
    geoLastSegmentStart(path, lastStart);
    const int32_t count = geoRingCount(ring);
    GeoCrossing* q = ring;
    for (int32_t i = 0; i < count; ++i, q = q->next) {
        const GeoCrossing* s = q->next;
        int16_t cls = 0;
        if (s == geoPartnerOf(q) && s != q) {
            const int32_t b = s->segmentA;
            const int32_t pos = q->segmentA;
            if (b < pos) {
                if (n >= b + p - pos)
                    cls = 1;
                else if (segments >= 4 && pos == lastStart && b == 0)
                    cls = 2;
            } else {
                int32_t after = -1;
                GeoCode nc = 0;
                const bool hasNext = !geoFailed(geoNextSegmentStart(path, pos, after, nc));
                if (b - pos <= n)
                    cls = 1;
                else if (segments > 3 && hasNext && after == b)
                    cls = 2;
            }
        }
        q->side = cls;
    }
    // Class 0 records go, and the others against the offset side stay. The
    // partners are not needed any more.
    GeoCrossing* kept = nullptr;
    while (ring != nullptr) {
        GeoCrossing* x = nullptr;
        geoRingPop(ring, x);
        bool keep = x->side != 0;
        if (keep) {
            double dot = 0.0;
            st = crossingTurn(path, x, side, dot);
            if (geoFailed(st)) {
                delete x;
                break;
            }
            keep = dot < 0.0;
        }
        if (keep)
            geoRingAppend(x, kept);
        else
            delete x;
    }
    if (geoFailed(st)) {
        geoRingFreeAll(ring);
        geoRingFreeAll(kept);
        return st;
    }
    q = kept;
    for (int32_t i = 0, c = geoRingCount(kept); i < c; ++i, q = q->next)
        q->link = 0;

    // Loops between two neighbouring segments: both are trimmed at the
    // crossing, unless another record lies on one of them.
    GeoCrossing* rest = nullptr;
    bool trimmed = false;
    const int32_t keptCount = geoRingCount(kept);
    GeoCrossing** items = geoAllocArray<GeoCrossing*>(keptCount > 0 ? keptCount : 1);
    if (items == nullptr) {
        geoRingFreeAll(kept);
        return GEO_NO_MEMORY;
    }
    q = kept;
    for (int32_t i = 0; i < keptCount; ++i, q = q->next)
        items[i] = q;
    for (int32_t i = 0; i < keptCount && !geoFailed(st); ++i) {
        GeoCrossing* x = items[i];
        const GeoCrossing* prev = items[(i + keptCount - 1) % keptCount];
        const GeoCrossing* next = items[(i + 1) % keptCount];
        if (x->side == 2 && !(keptCount > 1 && (prev->segmentB == x->segmentA || next->segmentA == x->segmentB))) {
            st = trimSegment(path, x->segmentA, x->tA, x->point, true);
            if (!geoFailed(st))
                st = trimSegment(path, x->segmentB, x->tB, x->point, false);
            x->link = 1; // trimmed
            trimmed = true;
        }
    }
    if (!geoFailed(st)) {
        for (int32_t i = 0; i < keptCount; ++i) {
            items[i]->next = items[i];
            items[i]->prev = items[i];
            if (items[i]->link == 1)
                delete items[i];
            else
                geoRingAppend(items[i], rest);
        }
        kept = nullptr;
    }
    geoFree(items);
    if (!geoFailed(st) && trimmed)
        st = geoUpdateSegmentBoxes(path);
    if (geoFailed(st)) {
        geoRingFreeAll(kept);
        geoRingFreeAll(rest);
        return st;
    }

    // Loops left: the contour is rebuilt from the stretches between them. A
    // single loop leaves the stretch from its end round to its start.
    if (geoRingCount(rest) == 1) {
        GeoPath* whole = nullptr;
        if (open) {
            int32_t last = 0;
            st = appendStretch(path, GeoPlace{0, 0.0, path->points[0]}, placeA(rest), whole);
            if (!geoFailed(st))
                st = geoLastSegmentStart(path, last);
            if (!geoFailed(st))
                st = appendStretch(path, placeB(rest), GeoPlace{last, 1.0, path->points[path->pointCount - 1]}, whole);
        } else {
            st = appendStretch(path, placeB(rest), placeA(rest), whole);
        }
        if (!geoFailed(st) && whole != nullptr) {
            geoFreePath(&ringEdge->path);
            ringEdge->path = whole;
            whole = nullptr;
        }
        geoFreePath(&whole);
    } else if (geoRingCount(rest) >= 2) {
        GeoPath* whole = nullptr;
        if (open)
            st = appendStretch(path, GeoPlace{0, 0.0, path->points[0]}, placeA(rest), whole);
        GeoCrossing* x = rest;
        const int32_t c = geoRingCount(rest);
        for (int32_t i = 0; i < c && !geoFailed(st); ++i, x = x->next) {
            const GeoCrossing* nx = x->next;
            const bool wrapsA = before(nx->segmentA, nx->tA, x->segmentB, x->tB);
            const bool wrapsB = before(nx->segmentB, nx->tB, x->segmentB, x->tB);
            if (!wrapsA) {
                st = appendStretch(path, placeB(x), placeA(nx), whole);
            } else if (wrapsB) {
                if (open) {
                    int32_t last = 0;
                    st = geoLastSegmentStart(path, last);
                    if (!geoFailed(st))
                        st = appendStretch(path, placeB(x),
                                           GeoPlace{last, 1.0, path->points[path->pointCount - 1]}, whole);
                } else {
                    st = appendStretch(path, placeB(x), placeA(nx), whole);
                }
            } else {
                st = appendStretch(path, placeB(x), placeB(nx), whole);
            }
        }
        if (!geoFailed(st) && whole != nullptr) {
            geoFreePath(&ringEdge->path);
            ringEdge->path = whole;
            whole = nullptr;
        }
        geoFreePath(&whole);
    }
    geoRingFreeAll(rest);
    return st;
}

GeoStatus geoRegionsFromSelfCrossings(GeoRegion* region, GeoRegion*& out)
{
    out = nullptr;
    if (region == nullptr || region->edges == nullptr || region->edges->path == nullptr)
        return GEO_EMPTY_RING;
    GeoEdge* edge = region->edges;
    const GeoPath* path = edge->path;
    GeoCrossing* ring = nullptr;
    GeoStatus st = crossingPasses(edge, 1e-8, ring);
    if (geoFailed(st))
        return st;
    if (ring == nullptr)
        return GEO_NOTHING_TO_DO;

    // Pieces from each pass to the next along the contour; each record keeps
    // the piece that ends at it (pieceA) and its partner's (pieceB).
    GeoPiece* pieces = nullptr;
    const int32_t count = geoRingCount(ring);
    GeoCrossing* x = ring;
    for (int32_t i = 0; i < count && !geoFailed(st); ++i, x = x->next) {
        GeoCrossing* y = x->next;
        GeoPath* stretch = nullptr;
        if (!geoSamePathPlace(placeA(x), placeA(y), kSamePlace, path))
            st = geoExtractPiece(path, placeA(x), placeA(y), 0, &stretch);
        if (geoFailed(st))
            break;
        GeoPiece* piece = new (std::nothrow) GeoPiece;
        if (piece == nullptr) {
            geoFreePath(&stretch);
            st = GEO_NO_MEMORY;
            break;
        }
        piece->path = stretch;
        geoRingAppend(piece, pieces);
        y->pieceA = piece;
    }
    if (!geoFailed(st)) {
        x = ring;
        for (int32_t i = 0; i < count; ++i, x = x->next)
            x->pieceB = geoPartnerOf(x)->pieceA;
        st = geoLinkPieces(ring);
    }
    // Chains: follow the links, switching to the other pass at every
    // crossing, until the chain comes back to its start.
    const int32_t pieceCount = geoRingCount(pieces);
    GeoPiece* startPiece = pieces;
    for (int32_t i = 0; i < pieceCount && !geoFailed(st); ++i, startPiece = startPiece->next) {
        if (startPiece->used || startPiece->path == nullptr)
            continue;
        const GeoPathPoint start = startPiece->path->points[0];
        GeoEdge* edges = nullptr;
        GeoPiece* l = startPiece;
        bool closed = false;
        for (int32_t steps = 0; steps <= pieceCount && l != nullptr && !l->used; ++steps) {
            l->used = 1;
            if (l->path != nullptr) {
                st = geoAppendPathEdge(l->path, edges);
                if (geoFailed(st)) {
                    l->used = 0;
                    break;
                }
                const GeoPath* lp = l->path;
                if (geoDistanceSqr(lp->points[lp->pointCount - 1], start) < 1e-9) {
                    closed = true;
                    break;
                }
            }
            l = l->otherLeaving;
        }
        if (geoFailed(st) || !closed) {
            geoFreeEdgeRing(edges);
            continue;
        }
        GeoPath* lastPath = edges->prev->path;
        lastPath->points[lastPath->pointCount - 1] = start;
        st = geoUpdateSegmentBoxes(lastPath);
        int orientation = 0;
        double area = 0.0;
        if (!geoFailed(st))
            st = geoSignedArea(edges, orientation, area);
        GeoRegion* loop = nullptr;
        if (!geoFailed(st))
            st = geoMergeEdgeRing(edges);
        if (!geoFailed(st))
            st = geoCreateRegion(edges, nullptr, 0, &loop);
        if (geoFailed(st)) {
            geoFreeEdgeRing(edges);
            break;
        }
        loop->area = area;
        geoRegionBoxFromEdges(loop);
        geoRingAppend(loop, out);
    }
    geoFreePieceRing(pieces);
    geoRingFreeAll(ring);
    if (geoFailed(st))
        geoFreeRegionList(out);
    return st;
}
