#include "shapecore/kernel/boolean_ops.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>
#include <vector>

#include "shapecore/kernel/crossing_records.h"
#include "shapecore/kernel/memory_manager.h"
#include "shapecore/kernel/path_ops.h"
#include "shapecore/kernel/regions.h"

namespace {

GeoPlace placeOf(const GeoCrossing* x, int side)
{
    GeoPlace p;
    if (side == GEO_SIDE_B) {
        p.position = x->segmentB;
        p.t = x->tB;
    } else {
        p.position = x->segmentA;
        p.t = x->tA;
    }
    p.point = x->point;
    return p;
}

// The unit tangent of the path at a place; a contour without any usable
// direction there gives the zero vector, which the classification reads as
// "no direction".
GeoStatus tangentAt(const GeoPath* path, const GeoPlace& place, int selector, GeoVector& out, int& sidesAgree)
{
    out = GeoVector{};
    const GeoStatus st = geoPathTangent(path, place.position, place.t, place.point, selector, out, sidesAgree);
    if (st == GEO_DEGENERATE) {
        out = GeoVector{};
        return GEO_OK;
    }
    return st;
}

// Cuts the pieces of the edge's contour at the records of the ring, which
// is sorted along the contour; sideOf gives the side each record is walked
// on.
template <class SideOf>
GeoStatus cutPieces(GeoCrossing* ring, SideOf sideOf, GeoEdge* edge, GeoRegion* region)
{
    if (edge == nullptr || edge->path == nullptr || region == nullptr)
        return GEO_BAD_ARG;
    if (ring == nullptr)
        return GEO_OK;
    const GeoPath* path = edge->path;
    // The ring is walked once round (it is not counted first: rings of a
    // hundred thousand records scattered in memory cost a cache miss per
    // record and walk).
    const bool single = ring->next == ring;
    // Several records that all lie at one point (the contour meets others
    // only there) cut the whole contour as the piece from the last record
    // back to the first and pieces without length between the others: cut
    // from place to place, records at one place would leave no piece with
    // the contour. The walk stops at the first record elsewhere.
    const double limit2 = GEO_DUPLICATE_DISTANCE * GEO_DUPLICATE_DISTANCE;
    bool oneSpot = !single;
    for (const GeoCrossing* x = ring->next; oneSpot && x != ring; x = x->next)
        oneSpot = geoDistanceSqr(x->point, ring->point) < limit2;
    GeoPiece* pieces = nullptr;
    GeoStatus st = GEO_OK;
    GeoCrossing* x = ring;
    // A piece starts where the one before it ended: inside a segment the
    // leaving tangent there is the arriving one, already worked out.
    GeoVector carried;
    bool haveCarried = false;
    do {
        GeoCrossing* y = x->next;
        const int side = sideOf(x);
        const GeoPlace from = placeOf(x, side);
        const GeoPlace to = placeOf(y, sideOf(y));
        GeoPath* stretch = nullptr;
        if (single || (oneSpot && y == ring))
            st = geoOpenClosedPathAt(path, from, &stretch);
        else if (!oneSpot)
            st = geoExtractPiece(path, from, to, 0, &stretch);
        if (!geoFailed(st) && stretch == nullptr)
            st = geoCreatePointPath(&stretch, x->point, GEO_CODE_LINE_END, 0);
        if (geoFailed(st))
            break;
        GeoPiece* piece = new (std::nothrow) GeoPiece;
        if (piece == nullptr) {
            geoFreePath(&stretch);
            st = GEO_NO_MEMORY;
            break;
        }
        piece->path = stretch;
        int sidesAgree = 0;
        if (haveCarried)
            piece->startDirection = carried;
        else
            st = tangentAt(path, from, GEO_LEAVING, piece->startDirection, sidesAgree);
        if (!geoFailed(st))
            st = tangentAt(path, to, GEO_ARRIVING, piece->endDirection, sidesAgree);
        haveCarried = !geoFailed(st) && sidesAgree != 0;
        carried = piece->endDirection;
        geoRingAppend(piece, pieces);
        if (geoFailed(st))
            break;
        if (sideOf(y) == GEO_SIDE_B)
            y->pieceB = piece;
        else
            y->pieceA = piece;
        x = y;
    } while (x != ring);
    if (geoFailed(st)) {
        // The records must not keep pointers to freed pieces.
        x = ring;
        do {
            for (GeoPiece** slot : {&x->pieceA, &x->pieceB}) {
                GeoPiece* p = pieces;
                if (p != nullptr && *slot != nullptr) {
                    do {
                        if (p == *slot) {
                            *slot = nullptr;
                            break;
                        }
                        p = p->next;
                    } while (p != pieces);
                }
            }
            x = x->next;
        } while (x != ring);
        geoFreePieceRing(pieces);
        return st;
    }
    geoFreePieceRing(region->link);
    region->link = pieces;
    return GEO_OK;
}

// Moves the records of `pool` for which `take` holds to a ring of their own,
// in their order.
template <class Take>
GeoCrossing* takeRecords(GeoCrossing*& pool, Take take)
{
    GeoCrossing* taken = nullptr;
    GeoCrossing* rest = nullptr;
    while (pool != nullptr) {
        GeoCrossing* x = nullptr;
        geoRingPop(pool, x);
        geoRingAppend(x, take(x) ? taken : rest);
    }
    pool = rest;
    return taken;
}

// Every region of a tree, the region first, then its children's trees.
template <class Visit>
void forTree(GeoRegion* region, Visit visit)
{
    visit(region);
    GeoRegion* c = region->children;
    if (c == nullptr)
        return;
    do {
        forTree(c, visit);
        c = c->next;
    } while (c != region->children);
}

template <class Visit>
void forRing(GeoRegion* ring, Visit visit)
{
    if (ring == nullptr)
        return;
    GeoRegion* r = ring;
    do {
        GeoRegion* next = r->next;
        visit(r);
        r = next;
    } while (r != ring);
}

// Whether piece p runs back exactly along piece q: the same points in the
// opposite order. Two contours that share a stretch in opposite directions
// hold their regions on opposite sides of it (two outlines side by side, or
// an outline and a subtracted region inside it), so the stretch bounds
// neither the union nor the difference.
bool runsBackAlong(const GeoPiece* p, const GeoPiece* q)
{
    const GeoPath* a = p->path;
    const GeoPath* b = q->path;
    if (a == nullptr || b == nullptr || a->pointCount < 2 || a->pointCount != b->pointCount || a->points == nullptr ||
        b->points == nullptr)
        return false;
    const int32_t n = a->pointCount;
    const double size = std::fabs(a->boxMax.x - a->boxMin.x) + std::fabs(a->boxMax.y - a->boxMin.y);
    const double scale = 1.0 + std::fabs(a->boxMax.x) + std::fabs(a->boxMax.y) + std::fabs(a->boxMin.x) +
                         std::fabs(a->boxMin.y);
    const double tolerance = 1e-9 * scale;
    // A piece that closes on itself or has no extent is left to the
    // classification.
    if (size <= tolerance || geoDistanceSqr(a->points[0], a->points[n - 1]) <= tolerance * tolerance)
        return false;
    for (int32_t i = 0; i < n; ++i) {
        if (geoDistanceSqr(a->points[i], b->points[n - 1 - i]) > tolerance * tolerance)
            return false;
    }
    return true;
}

// Merges the duplicate records of a ring sorted along one contour, until
// no pair is left (the merge itself repeats its passes until one drops
// nothing, so a further call would change nothing).
GeoStatus mergeDuplicates(GeoCrossing*& ring)
{
    return geoMergeDuplicateCrossings(ring, GEO_DUPLICATE_DISTANCE, GEO_DUPLICATE_PARAMETER);
}

// Removes segments without length (shorter than the loops' own limit) from
// the contours of the ring's trees, so that no meeting point falls on one; a
// contour left without segments goes with its region. Boxes follow.
GeoStatus dropDegenerateSegments(GeoRegion*& ring)
{
    GeoStatus st = geoDropShortLinesInRegions(ring, GEO_LOOP_MIN_SEGMENT);
    if (!geoFailed(st)) {
        forRing(ring, [](GeoRegion* r) { forTree(r, [](GeoRegion* x) { geoUpdateRegionBox(x); }); });
    }
    return st;
}

void deleteRegionNode(GeoRegion* r)
{
    r->next = r;
    r->prev = r;
    geoFreeRegionList(r);
}

} // namespace

// ---------------------------------------------------------------------------
// Pieces

GeoStatus geoFreePieceRing(GeoPiece*& head)
{
    if (head == nullptr)
        return GEO_OK;
    head->prev->next = nullptr;
    GeoPiece* p = head;
    while (p != nullptr) {
        GeoPiece* next = p->next;
        if (!p->used)
            geoFreePath(&p->path);
        delete p;
        p = next;
    }
    head = nullptr;
    return GEO_OK;
}

GeoStatus geoFreeRegionPieces(GeoRegion* ring)
{
    forRing(ring, [](GeoRegion* r) { forTree(r, [](GeoRegion* x) { geoFreePieceRing(x->link); }); });
    return GEO_OK;
}

GeoStatus geoCutPieces(GeoCrossing* ring, int side, GeoEdge* edge, GeoRegion* region)
{
    if (side != GEO_SIDE_A && side != GEO_SIDE_B)
        return GEO_BAD_ARG;
    return cutPieces(ring, [side](const GeoCrossing*) { return side; }, edge, region);
}

GeoStatus geoCutRegionPieces(GeoCrossing* ring, GeoEdge* edge, GeoRegion* region)
{
    return cutPieces(ring, [](const GeoCrossing* x) { return static_cast<int>(x->side); }, edge, region);
}

GeoStatus geoCutTreePieces(GeoRegion* tree, GeoCrossing*& pool, GeoCrossing*& used)
{
    if (pool == nullptr)
        return GEO_BAD_ARG;
    if (tree == nullptr)
        return GEO_OK;
    // Depth first over the tree while records remain.
    struct Walker {
        GeoCrossing*& pool;
        GeoCrossing*& used;
        GeoStatus cutOne(GeoRegion* r)
        {
            if (r->edges == nullptr)
                return GEO_OK;
            GeoEdge* e = r->edges;
            GeoCrossing* mine = takeRecords(pool, [e](GeoCrossing* x) { return x->edgeA == e || x->edgeB == e; });
            if (mine == nullptr)
                return GEO_OK;
            GeoCrossing* x = mine;
            do {
                x->side = x->edgeA == e ? GEO_SIDE_A : GEO_SIDE_B;
                x = x->next;
            } while (x != mine);
            GeoStatus s = geoSortCrossingsBySide(mine);
            if (!geoFailed(s))
                s = mergeDuplicates(mine);
            if (!geoFailed(s))
                s = geoCutRegionPieces(mine, e, r);
            r->workA = 0;
            geoRingSplice(used, mine);
            return s;
        }
        GeoStatus walk(GeoRegion* r)
        {
            if (pool == nullptr)
                return GEO_OK;
            GeoStatus s = cutOne(r);
            GeoRegion* c = r->children;
            if (geoFailed(s) || c == nullptr)
                return s;
            do {
                s = walk(c);
                c = c->next;
            } while (!geoFailed(s) && pool != nullptr && c != r->children);
            return s;
        }
    };
    Walker w{pool, used};
    return w.walk(tree);
}

namespace {

// Links the two pieces leaving the record's place to each other's
// neighbours; false when a piece or its neighbour is missing.
bool linkPiecesAt(const GeoCrossing* x)
{
    GeoPiece* a = x->pieceA;
    GeoPiece* b = x->pieceB;
    if (a == nullptr || b == nullptr || a->next == nullptr || b->next == nullptr)
        return false;
    a->otherLeaving = b->next;
    b->otherLeaving = a->next;
    a->next->otherArriving = b;
    b->next->otherArriving = a;
    return true;
}

} // namespace

GeoStatus geoLinkPieces(GeoCrossing* ring)
{
    if (ring == nullptr)
        return GEO_OK;
    GeoCrossing* x = ring;
    do {
        if (!linkPiecesAt(x))
            return GEO_NO_NEIGHBOUR;
        x = x->next;
    } while (x != ring);
    return GEO_OK;
}

GeoStatus geoFindUnusedPiece(GeoRegion* tree, GeoPiece*& piece)
{
    piece = nullptr;
    if (tree == nullptr)
        return GEO_OK;
    // Depth first, stopping at the first unused piece.
    struct Finder {
        static GeoPiece* find(GeoRegion* r)
        {
            if (r->workA != 1) {
                GeoPiece* p = r->link;
                if (p != nullptr) {
                    do {
                        if (!p->used)
                            return p;
                        p = p->next;
                    } while (p != r->link);
                }
            }
            GeoRegion* c = r->children;
            if (c != nullptr) {
                do {
                    GeoPiece* found = find(c);
                    if (found != nullptr)
                        return found;
                    c = c->next;
                } while (c != r->children);
            }
            r->workA = 1;
            return nullptr;
        }
    };
    piece = Finder::find(tree);
    return GEO_OK;
}

GeoStatus geoTraceRegionLoops(GeoRegion* p, GeoRegion* q, GeoRegion*& loops)
{
    loops = nullptr;
    if (p == nullptr)
        return GEO_BAD_ARG;
    // Every piece of p's tree, then of q's trees, in the order the loops
    // take their starts from. Pieces only ever become used, so two cursors
    // that never move back find the next start in linear time overall.
    std::vector<GeoPiece*> all;
    size_t fromP = 0;
    try {
        auto collect = [&all](GeoRegion* r) {
            GeoPiece* x = r->link;
            if (x == nullptr)
                return;
            do {
                all.push_back(x);
                x = x->next;
            } while (x != r->link);
        };
        forTree(p, collect);
        fromP = all.size();
        forRing(q, [&](GeoRegion* r) { forTree(r, collect); });
    } catch (const std::bad_alloc&) {
        return GEO_NO_MEMORY;
    }
    const int64_t pieceCount = static_cast<int64_t>(all.size());
    // A loop is not begun on a stretch that the other contour runs back
    // along (the trace would close it with its own contour); such stretches
    // are taken last, where they pair into loops without area.
    auto sharedBackwards = [](const GeoPiece* x) {
        return (x->otherLeaving != nullptr && runsBackAlong(x->otherLeaving, x)) ||
               (x->otherArriving != nullptr && runsBackAlong(x->otherArriving, x));
    };
    size_t cursorClear = 0, cursorAny = 0;
    bool firstLoop = true;
    GeoStatus st = GEO_OK;
    for (;;) {
        // The first loop starts on p's pieces only.
        const size_t end = firstLoop ? fromP : all.size();
        while (cursorClear < end && (all[cursorClear]->used || sharedBackwards(all[cursorClear])))
            ++cursorClear;
        while (cursorAny < end && all[cursorAny]->used)
            ++cursorAny;
        GeoPiece* first = nullptr;
        if (cursorClear < end)
            first = all[cursorClear];
        else if (cursorAny < end)
            first = all[cursorAny];
        if (first == nullptr)
            break;
        firstLoop = false;

        int16_t state = GEO_NO_OVERLAP;
        GeoPiece* l = first;
        GeoPathPoint start = first->path->points[0];
        GeoEdge* edges = nullptr;
        GeoPathPoint boxMin{GEO_BOX_EMPTY_MIN, GEO_BOX_EMPTY_MIN};
        GeoPathPoint boxMax{GEO_BOX_EMPTY_MAX, GEO_BOX_EMPTY_MAX};
        bool atFirst = true;
        int64_t moves = 0;
        bool closed = false;
        while (!closed) {
            if (l->next == nullptr || l->otherLeaving == nullptr) {
                st = GEO_NO_NEIGHBOUR;
                break;
            }
            GeoPiece* m = l->next;
            GeoPiece* s = l->otherLeaving;
            GeoPiece* chosen = nullptr;
            const GeoPath* lp = l->path;
            if ((m == first || s == first) && lp != nullptr && lp->pointCount > 0 &&
                geoDistanceSqr(lp->points[lp->pointCount - 1], start) < 1e-9) {
                closed = true;
            } else if (m->used && s->used) {
                st = GEO_NOT_FOUND;
                break;
            } else if (s->used) {
                chosen = m;
            } else if (m->used) {
                chosen = s;
            } else {
                GeoPiece* o = m->otherArriving;
                if (o == nullptr) {
                    st = GEO_NO_NEIGHBOUR;
                    break;
                }
                // A stretch that the other contour runs back along is left
                // out: the trace takes the other way at its ends.
                const bool mBack = runsBackAlong(m, o);
                const bool sBack = runsBackAlong(s, l);
                if (mBack != sBack) {
                    chosen = mBack ? s : m;
                } else {
                    int16_t verdict = 0;
                    int16_t overlap = 0;
                    st = geoClassifyPieceCrossing(l, o, s, m, verdict, state, overlap, GEO_CLASSIFY_TOLERANCE);
                    if (geoFailed(st))
                        break;
                    if (atFirst && overlap != 0 && moves < pieceCount) {
                        // Do not begin a loop inside an overlap: move the start
                        // on along the contour and decide again there.
                        ++moves;
                        first = m;
                        l = first;
                        start = first->path->points[0];
                        state = GEO_NO_OVERLAP;
                        continue;
                    }
                    if (verdict == GEO_CROSS)
                        chosen = s;
                    else if (verdict == GEO_STAY)
                        chosen = m;
                    else {
                        st = GEO_BAD_CODE;
                        break;
                    }
                }
            }
            // l joins the loop.
            GeoEdge* edge = new (std::nothrow) GeoEdge;
            if (edge == nullptr) {
                st = GEO_NO_MEMORY;
                break;
            }
            edge->next = edge;
            edge->prev = edge;
            edge->path = l->path;
            l->used = 1;
            geoRingAppend(edge, edges);
            if (l->path != nullptr)
                geoExtendBox(l->path->boxMin, l->path->boxMax, boxMin, boxMax);
            atFirst = false;
            if (!closed)
                l = chosen;
        }
        if (geoFailed(st)) {
            geoFreeEdgeRing(edges);
            break;
        }
        GeoRegion* loop = nullptr;
        st = geoCreateRegion(edges, nullptr, 0, &loop);
        if (geoFailed(st)) {
            geoFreeEdgeRing(edges);
            break;
        }
        loop->boxMin = boxMin;
        loop->boxMax = boxMax;
        geoRingAppend(loop, loops);
    }
    if (geoFailed(st))
        geoFreeRegionList(loops);
    return st;
}

// ---------------------------------------------------------------------------
// Steps of a combine

namespace {

// Where a contour meets several contours of the other side at one point (a
// contour of r meeting a hole of the set and its outline where the two touch,
// or two regions of the set touching at a corner; a contour of the set
// meeting r's outline and a hole of r that touch), it is cut there once per
// record, and the records are walked in turn as a row of two-way switches
// joined by pieces without length: as if the point were drawn out into a
// short stretch of the contour and each of the other contours met that
// stretch at a point of its own. The traced loops then stay apart only when
// the records lie along the stretch in the order in which the other contours
// leave the point round it: on either side of the contour, one nearer in
// angle to the way the contour arrives meets the stretch earlier. The sort
// by place leaves records at one place in no particular order, so each such
// group is put into that order here. The other contours (those of one
// region, or of regions that do not overlap) only touch one another, so the
// order on each side is one order; a group whose sides disagree (or that no
// side orders) keeps its order.
constexpr double kRayTolerance = 1e-9; // angles closer than this are one direction

double angleOfVector(const GeoVector& v) { return std::atan2(v.y, v.x); }

// The angle from a to b counter-clockwise, in [0, 2 pi).
double turnFrom(double a, double b)
{
    double d = std::fmod(b - a, 2.0 * M_PI);
    if (d < 0.0)
        d += 2.0 * M_PI;
    if (d >= 2.0 * M_PI)
        d = 0.0;
    return d;
}

// Where one of the other contours leaves a meeting point on the contour: the
// mean position along the drawn-out point, 0 at the contour's arriving end
// and 1 at its leaving end, of its directions inside each side (side 0
// counter-clockwise from the direction the contour arrives from up to the
// one it leaves in, side 1 the rest); count 0 where it has no direction
// inside a side. A direction along the contour (the two run together there)
// lies on no side; it ties the other contour to that end of the drawn-out
// point, where the run begins.
struct SidePlaces {
    double sum[2] = {0.0, 0.0};
    int count[2] = {0, 0};
    bool alongBack = false;  // runs along the contour before the point
    bool alongAhead = false; // runs along the contour after the point
};

GeoStatus placeAround(const GeoCrossing* x, int other, const GeoVector& in, const GeoVector& out, SidePlaces& places)
{
    const double back = angleOfVector(GeoVector{-in.x, -in.y}); // the contour arrives from here
    const double ahead = angleOfVector(out);
    const double span0 = turnFrom(back, ahead); // side 0: from back to ahead
    const double span1 = 2.0 * M_PI - span0;    // side 1: from ahead to back
    const GeoEdge* edge = other == GEO_SIDE_A ? x->edgeA : x->edgeB;
    const GeoPath* path = edge != nullptr ? edge->path : nullptr;
    if (path == nullptr)
        return GEO_OK;
    for (int selector : {GEO_ARRIVING, GEO_LEAVING}) {
        GeoVector d;
        int sidesAgree = 0;
        GeoStatus st = tangentAt(path, placeOf(x, other), selector, d, sidesAgree);
        if (geoFailed(st))
            return st;
        if (d.x == 0.0 && d.y == 0.0)
            continue;
        if (selector == GEO_ARRIVING)
            d = GeoVector{-d.x, -d.y}; // pointing away from the point
        const double a = turnFrom(back, angleOfVector(d));
        if (a < kRayTolerance || 2.0 * M_PI - a < kRayTolerance) {
            places.alongBack = true;
        } else if (std::fabs(a - span0) < kRayTolerance) {
            places.alongAhead = true;
        } else if (a < span0) {
            places.sum[0] += a / span0;
            places.count[0] += 1;
        } else {
            // Measured from the back direction clockwise.
            places.sum[1] += (2.0 * M_PI - a) / span1;
            places.count[1] += 1;
        }
    }
    return GEO_OK;
}

// Puts the records [first, first + n) of `row`, which share one point on
// the contour `path` of side `side`, into the order along the drawn-out
// point.
GeoStatus orderOnePoint(std::vector<GeoCrossing*>& row, size_t first, size_t n, const GeoPath* path, int side)
{
    GeoVector in, out;
    int sidesAgree = 0;
    const GeoPlace place = placeOf(row[first], side);
    GeoStatus st = tangentAt(path, place, GEO_ARRIVING, in, sidesAgree);
    if (!geoFailed(st))
        st = tangentAt(path, place, GEO_LEAVING, out, sidesAgree);
    if (geoFailed(st))
        return st;
    if ((in.x == 0.0 && in.y == 0.0) || (out.x == 0.0 && out.y == 0.0))
        return GEO_OK;
    const double turn = turnFrom(angleOfVector(GeoVector{-in.x, -in.y}), angleOfVector(out));
    if (turn < kRayTolerance || 2.0 * M_PI - turn < kRayTolerance)
        return GEO_OK; // the contour turns straight back: no sides
    std::vector<SidePlaces> places(n);
    for (size_t i = 0; i < n; ++i) {
        st = placeAround(row[first + i], side == GEO_SIDE_A ? GEO_SIDE_B : GEO_SIDE_A, in, out, places[i]);
        if (geoFailed(st))
            return st;
    }
    // before[i][j]: i must come before j. A contour running along the
    // contour on one side of the point only comes first (before the point)
    // or last (after it); two contours on a common side are otherwise
    // ordered by their mean positions there.
    std::vector<int> before(n * n, 0);
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = 0; j < n; ++j) {
            if (i == j)
                continue;
            const int endI = places[i].alongBack == places[i].alongAhead ? 0 : (places[i].alongBack ? -1 : 1);
            const int endJ = places[j].alongBack == places[j].alongAhead ? 0 : (places[j].alongBack ? -1 : 1);
            if (endI != endJ) {
                before[i * n + j] = endI < endJ ? 1 : 0;
                continue;
            }
            for (int side = 0; side < 2; ++side) {
                if (places[i].count[side] == 0 || places[j].count[side] == 0)
                    continue;
                const double pi = places[i].sum[side] / places[i].count[side];
                const double pj = places[j].sum[side] / places[j].count[side];
                if (pi + kRayTolerance < pj)
                    before[i * n + j] = 1;
            }
        }
    }
    // A contour running along this one on both sides of the point goes
    // through the whole drawn-out point with it: it meets the stretch where
    // the shared run arrives, before any contour that only touches the
    // point (put later, the switch to it comes after those contours' and the
    // traced loops keep the region that runs along it apart from it).
    for (size_t i = 0; i < n; ++i) {
        if (!(places[i].alongBack && places[i].alongAhead))
            continue;
        for (size_t j = 0; j < n; ++j) {
            if (j != i && !(places[j].alongBack && places[j].alongAhead)) {
                before[i * n + j] = 1;
                before[j * n + i] = 0;
            }
        }
    }
    // The first record free of constraints each time, ties in the old order.
    std::vector<GeoCrossing*> ordered;
    std::vector<int> taken(n, 0);
    for (size_t k = 0; k < n; ++k) {
        size_t pick = n;
        for (size_t j = 0; j < n && pick == n; ++j) {
            if (taken[j])
                continue;
            bool free = true;
            for (size_t i = 0; i < n && free; ++i)
                free = taken[i] || !before[i * n + j];
            if (free)
                pick = j;
        }
        if (pick == n)
            return GEO_OK; // the sides disagree: the old order stays
        taken[pick] = 1;
        ordered.push_back(row[first + pick]);
    }
    std::copy(ordered.begin(), ordered.end(), row.begin() + static_cast<std::ptrdiff_t>(first));
    return GEO_OK;
}

// Orders the groups of records at one point of a ring sorted along `side`
// (the contour `path`) as described above.
GeoStatus orderRecordsAtSharedPoints(GeoCrossing*& ring, const GeoPath* path, int side)
{
    if (ring == nullptr || ring->next == ring)
        return GEO_OK;
    const double limit2 = GEO_DUPLICATE_DISTANCE * GEO_DUPLICATE_DISTANCE;
    auto together = [limit2](const GeoCrossing* a, const GeoCrossing* b) {
        return geoDistanceSqr(a->point, b->point) < limit2;
    };
    bool any = false;
    const GeoCrossing* x = ring;
    do {
        any = together(x, x->next);
        x = x->next;
    } while (!any && x != ring);
    if (!any)
        return GEO_OK;
    std::vector<GeoCrossing*> row;
    try {
        // Start the row where a group begins, so that no group wraps (all
        // at one point: one group, from the ring's head, as the pieces are
        // cut).
        GeoCrossing* start = ring;
        for (GeoCrossing* y = ring; together(y->prev, y);) {
            y = y->prev;
            if (y == ring) {
                start = ring;
                break;
            }
            start = y;
        }
        GeoCrossing* y = start;
        do {
            row.push_back(y);
            y = y->next;
        } while (y != start);
    } catch (const std::bad_alloc&) {
        return GEO_NO_MEMORY;
    }
    GeoStatus st = GEO_OK;
    try {
        for (size_t i = 0; i < row.size() && !geoFailed(st);) {
            size_t j = i + 1;
            while (j < row.size() && together(row[j - 1], row[j]))
                ++j;
            if (j - i > 1)
                st = orderOnePoint(row, i, j - i, path, side);
            i = j;
        }
    } catch (const std::bad_alloc&) {
        return GEO_NO_MEMORY;
    }
    if (geoFailed(st))
        return st;
    for (size_t i = 0; i < row.size(); ++i) {
        row[i]->next = row[(i + 1) % row.size()];
        row[(i + 1) % row.size()]->prev = row[i];
    }
    ring = row[0];
    return GEO_OK;
}

// Merges the duplicate records of a ring sorted along side A among the
// records of each edge of side B apart: records of two contours of r at one
// point (r's outline and a hole touching it there) both stay, to be ordered
// round the point.
GeoStatus mergeDuplicatesOfEachEdgeB(GeoCrossing*& ring)
{
    bool several = false;
    const GeoCrossing* x = ring;
    do {
        several = x->edgeB != ring->edgeB;
        x = x->next;
    } while (!several && x != ring);
    if (!several)
        return mergeDuplicates(ring);
    std::vector<GeoCrossing*> parts; // one ring per edge, in the order met
    while (ring != nullptr) {
        GeoCrossing* y = nullptr;
        geoRingPop(ring, y);
        size_t k = 0;
        while (k < parts.size() && parts[k]->edgeB != y->edgeB)
            ++k;
        if (k == parts.size()) {
            try {
                parts.push_back(nullptr);
            } catch (const std::bad_alloc&) {
                geoRingAppend(y, ring);
                for (GeoCrossing* part : parts)
                    geoRingSplice(ring, part);
                return GEO_NO_MEMORY;
            }
        }
        geoRingAppend(y, parts[k]);
    }
    GeoStatus st = GEO_OK;
    for (GeoCrossing*& part : parts) {
        if (!geoFailed(st))
            st = mergeDuplicates(part);
        geoRingSplice(ring, part);
    }
    if (!geoFailed(st))
        st = geoSortCrossings(GEO_SIDE_A, ring);
    return st;
}

GeoStatus crossingsOfContour(GeoRegion* c, GeoRegion* r, GeoCrossing*& ring)
{
    ring = nullptr;
    if (c->edges == nullptr)
        return GEO_OK;
    GeoStatus st = geoEdgeRingCrossings(c->edges, r, ring);
    if (geoFailed(st) || ring == nullptr)
        return st;
    st = geoSortCrossings(GEO_SIDE_A, ring);
    // Without holes r has one contour: no records of two of its contours.
    if (!geoFailed(st))
        st = r->children == nullptr ? mergeDuplicates(ring) : mergeDuplicatesOfEachEdgeB(ring);
    if (!geoFailed(st))
        st = orderRecordsAtSharedPoints(ring, c->edges->path, GEO_SIDE_A);
    if (!geoFailed(st))
        st = geoCutPieces(ring, GEO_SIDE_A, c->edges, c);
    if (geoFailed(st)) {
        geoRingFreeAll(ring);
        return st;
    }
    c->workA = 0;
    return GEO_OK;
}

// Cuts the pieces of r's tree (its contour and its holes) on side B from the
// records of the pool whose edgeB is the contour's edge.
GeoStatus cutSideB(GeoRegion* r, GeoCrossing*& pool)
{
    GeoCrossing* done = nullptr;
    GeoStatus st = GEO_OK;
    auto cutOne = [&](GeoRegion* x) {
        if (geoFailed(st))
            return;
        x->workA = 1;
        if (x->edges == nullptr)
            return;
        GeoEdge* e = x->edges;
        GeoCrossing* mine = takeRecords(pool, [e](GeoCrossing* c) { return c->edgeB == e; });
        if (mine == nullptr)
            return;
        st = geoSortCrossings(GEO_SIDE_B, mine);
        if (!geoFailed(st))
            st = orderRecordsAtSharedPoints(mine, e->path, GEO_SIDE_B);
        if (!geoFailed(st))
            st = geoCutPieces(mine, GEO_SIDE_B, e, x);
        if (!geoFailed(st))
            x->workA = 0;
        geoRingSplice(done, mine);
    };
    cutOne(r);
    forRing(r->children, cutOne);
    geoRingSplice(pool, done);
    return st;
}

} // namespace

GeoStatus geoCollectCombineCrossings(GeoRegion* r, GeoRegion*& candidates, GeoRegion*& untouched,
                                     GeoRegion*& nested, GeoCrossing*& crossings)
{
    if (r == nullptr)
        return GEO_BAD_ARG;
    GeoRegion* cut = nullptr;
    GeoCrossing* pool = nullptr;
    GeoStatus st = GEO_OK;
    while (candidates != nullptr) {
        GeoRegion* c = nullptr;
        geoRingPop(candidates, c);
        GeoCrossing* own = nullptr;
        st = crossingsOfContour(c, r, own);
        if (geoFailed(st)) {
            geoRingAppend(c, cut);
            break;
        }
        if (own == nullptr) {
            int16_t code = GEO_APART;
            st = geoRegionContainment(c, r, code);
            if (geoFailed(st)) {
                geoRingAppend(c, cut);
                break;
            }
            if (code == GEO_APART) {
                geoRingAppend(c, untouched);
                continue;
            }
        }
        GeoCrossing* holes = nullptr;
        GeoRegion* h = c->children;
        if (h != nullptr) {
            do {
                h->workA = 1;
                if (geoBoxesMeet(h->boxMin, h->boxMax, r->boxMin, r->boxMax, GEO_BOX_MARGIN)) {
                    GeoCrossing* ring = nullptr;
                    st = crossingsOfContour(h, r, ring);
                    if (geoFailed(st))
                        break;
                    geoRingSplice(holes, ring);
                }
                h = h->next;
            } while (h != c->children);
        }
        if (geoFailed(st)) {
            geoRingSplice(pool, own);
            geoRingSplice(pool, holes);
            geoRingAppend(c, cut);
            break;
        }
        if (own != nullptr || holes != nullptr) {
            geoRingAppend(c, cut);
            geoRingSplice(pool, own);
            geoRingSplice(pool, holes);
        } else {
            GeoRegion* kids = c->children;
            c->children = nullptr;
            geoRingAppend(c, nested);
            geoRingSplice(nested, kids);
        }
    }
    geoRingSplice(candidates, cut);
    if (!geoFailed(st) && pool != nullptr)
        st = cutSideB(r, pool);
    crossings = pool;
    return st;
}

GeoStatus geoClassifyUncut(GeoRegion*& nested, GeoRegion* r, GeoRegion*& cut, GeoRegion*& keptApart)
{
    if (r == nullptr)
        return GEO_BAD_ARG;
    GeoStatus st = GEO_OK;
    auto insideR = [&](GeoRegion* x, bool aroundCounts, bool& inside) -> GeoStatus {
        int16_t code = GEO_APART;
        const GeoStatus s = geoRegionContainment(x, r, code);
        inside = code == GEO_FIRST_INSIDE || (aroundCounts && code == GEO_SECOND_INSIDE) ||
                 (code == GEO_COINCIDENT && x->area > 0.0 && r->area < 0.0);
        return s;
    };
    while (cut != nullptr) {
        GeoRegion* c = nullptr;
        geoRingPop(cut, c);
        GeoRegion* holes = c->children;
        c->children = nullptr;
        const bool ownCut = c->link != nullptr;
        bool holesNested = false;
        bool aroundCounts = false;
        if (ownCut) {
            deleteRegionNode(c);
            c = nullptr;
        } else {
            bool inside = false;
            st = insideR(c, false, inside);
            if (geoFailed(st)) {
                c->children = holes;
                geoRingAppend(c, nested);
                break;
            }
            holesNested = inside;
            aroundCounts = true;
            geoRingAppend(c, nested);
        }
        while (holes != nullptr) {
            GeoRegion* h = nullptr;
            geoRingPop(holes, h);
            if (h->link != nullptr) {
                deleteRegionNode(h);
                continue;
            }
            bool inside = holesNested;
            if (!holesNested) {
                st = insideR(h, aroundCounts, inside);
                if (geoFailed(st)) {
                    geoRingAppend(h, nested);
                    geoRingSplice(nested, holes);
                    holes = nullptr;
                    break;
                }
            }
            geoRingAppend(h, inside ? nested : keptApart);
        }
        if (geoFailed(st))
            break;
    }
    return st;
}

GeoStatus geoCopyUncutParts(const GeoRegion* tree, GeoRegion*& out)
{
    if (tree == nullptr)
        return GEO_OK;
    GeoStatus st = GEO_OK;
    forTree(const_cast<GeoRegion*>(tree), [&](GeoRegion* x) {
        if (geoFailed(st) || x->link != nullptr)
            return;
        GeoRegion* copy = nullptr;
        st = geoCreateRegion(nullptr, nullptr, 0, &copy);
        if (geoFailed(st))
            return;
        geoCopyRegionFields(copy, x);
        copy->link = nullptr;
        copy->edges = nullptr;
        copy->children = nullptr;
        st = geoCopyEdgeRing(x->edges, &copy->edges);
        if (geoFailed(st)) {
            delete copy;
            return;
        }
        geoRingAppend(copy, out);
    });
    return st;
}

GeoStatus geoSetWindingCounters(int32_t start, GeoRegion* ring)
{
    forRing(ring, [start](GeoRegion* r) {
        r->workA = start;
        geoSetWindingCounters(r->area <= 0.0 ? start + 1 : start - 1, r->children);
    });
    return GEO_OK;
}

namespace {

GeoRegion* selectRing(int32_t outlineKey, int32_t holeKey, GeoRegion* ring)
{
    GeoRegion* out = nullptr;
    GeoRegion* pending = ring;
    while (pending != nullptr) {
        GeoRegion* r = nullptr;
        geoRingPop(pending, r);
        const bool keep = (r->area <= 0.0 && r->workA == outlineKey) || (r->area > 0.0 && r->workA == holeKey);
        if (keep) {
            r->children = selectRing(outlineKey, holeKey, r->children);
            geoRingAppend(r, out);
        } else {
            GeoRegion* kids = r->children;
            r->children = nullptr;
            deleteRegionNode(r);
            if (kids != nullptr) {
                geoRingSplice(kids, pending);
                pending = kids;
            }
        }
    }
    return out;
}

} // namespace

GeoStatus geoSelectByWinding(int32_t outlineKey, int32_t holeKey, GeoRegion* root)
{
    if (root == nullptr)
        return GEO_BAD_ARG;
    root->children = selectRing(outlineKey, holeKey, root->children);
    return GEO_OK;
}

GeoStatus geoSelectLoops(int mode, GeoRegion*& ring)
{
    if (mode != GEO_COMBINE_UNION && mode != GEO_COMBINE_DIFFERENCE)
        return GEO_BAD_ARG;
    GeoRegion* root = nullptr;
    const GeoStatus st = geoCreateRegion(nullptr, ring, 0, &root);
    if (geoFailed(st))
        return st;
    geoSetWindingCounters(0, root->children);
    geoSelectByWinding(0, 1, root);
    ring = root->children;
    delete root;
    return GEO_OK;
}

GeoStatus geoPlaceRegions(GeoRegion*& list, GeoRegion*& result)
{
    // Placing only relinks regions: every edge ring stays as it is, so the
    // rings asked about many times (a large outline and its many holes)
    // keep their indexes for the whole list.
    GeoPointTestScope indexes;
    GeoStatus st = GEO_OK;
    while (list != nullptr) {
        GeoRegion* r = nullptr;
        geoRingPop(list, r);
        st = geoPlaceRegion(r, result);
        if (geoFailed(st))
            break;
    }
    return st;
}

GeoStatus geoSplitIsolated(GeoRegion*& ring, GeoRegion*& isolated)
{
    const int32_t n = geoRingCount(ring);
    if (n == 0)
        return GEO_OK;
    GeoRegion** items = geoAllocArray<GeoRegion*>(n);
    if (items == nullptr)
        return GEO_NO_MEMORY;
    GeoRegion* r = ring;
    for (int32_t i = 0; i < n; ++i, r = r->next) {
        items[i] = r;
        r->workA = 0;
    }
    // Sweep along x: only regions whose x ranges meet are compared.
    int32_t* order = geoAllocArray<int32_t>(n);
    if (order == nullptr) {
        geoFree(items);
        return GEO_NO_MEMORY;
    }
    for (int32_t i = 0; i < n; ++i)
        order[i] = i;
    std::sort(order, order + n, [items](int32_t a, int32_t b) { return items[a]->boxMin.x < items[b]->boxMin.x; });
    for (int32_t i = 0; i < n; ++i) {
        GeoRegion* a = items[order[i]];
        for (int32_t j = i + 1; j < n; ++j) {
            GeoRegion* b = items[order[j]];
            if (b->boxMin.x > a->boxMax.x + GEO_BOX_MARGIN)
                break;
            if (geoBoxesMeet(a->boxMin, a->boxMax, b->boxMin, b->boxMax, GEO_BOX_MARGIN)) {
                a->workA = 1;
                b->workA = 1;
            }
        }
    }
    GeoRegion* touching = nullptr;
    for (int32_t i = 0; i < n; ++i) {
        items[i]->next = items[i];
        items[i]->prev = items[i];
        geoRingAppend(items[i], items[i]->workA ? touching : isolated);
    }
    ring = touching;
    geoFree(order);
    geoFree(items);
    return GEO_OK;
}

GeoStatus geoOrderByFarthestBox(GeoRegion*& ring)
{
    const int32_t n = geoRingCount(ring);
    if (n < 3)
        return GEO_OK;
    GeoRegion** items = geoAllocArray<GeoRegion*>(n);
    if (items == nullptr)
        return GEO_NO_MEMORY;
    GeoRegion* r = ring;
    for (int32_t i = 0; i < n; ++i, r = r->next)
        items[i] = r;
    // items[0 .. done) are placed; the rest keep their relative order.
    for (int32_t done = 1; done < n; ++done) {
        const GeoRegion* cur = items[done - 1];
        int32_t best = -1;
        double bestScore = -1.0;
        for (int32_t j = done; j < n; ++j) {
            const GeoRegion* c = items[j];
            if (!geoBoxesMeet(cur->boxMin, cur->boxMax, c->boxMin, c->boxMax, GEO_BOX_MARGIN))
                continue;
            const double d1 = cur->boxMin.x - c->boxMin.x, d2 = cur->boxMin.y - c->boxMin.y;
            const double d3 = cur->boxMax.x - c->boxMax.x, d4 = cur->boxMax.y - c->boxMax.y;
            const double score = d1 * d1 + d2 * d2 + d3 * d3 + d4 * d4;
            if (score > bestScore) {
                bestScore = score;
                best = j;
            }
        }
        if (best < 0)
            best = done;
        GeoRegion* chosen = items[best];
        for (int32_t j = best; j > done; --j)
            items[j] = items[j - 1];
        items[done] = chosen;
    }
    GeoRegion* ordered = nullptr;
    for (int32_t i = 0; i < n; ++i) {
        items[i]->next = items[i];
        items[i]->prev = items[i];
        geoRingAppend(items[i], ordered);
    }
    ring = ordered;
    geoFree(items);
    return GEO_OK;
}

int geoNoneNested(GeoRegion* ring, GeoRegion* r)
{
    int result = 1;
    forRing(ring, [&](GeoRegion* x) {
        if (result == 0)
            return;
        int16_t code = GEO_APART;
        if (!geoFailed(geoRegionContainment(x, r, code)) && (code == GEO_FIRST_INSIDE || code == GEO_SECOND_INSIDE))
            result = 0;
    });
    return result;
}

// ---------------------------------------------------------------------------
// Combine, union, difference

namespace {

// The region among r's tree and the trees of the ring whose first edge is e.
GeoRegion* regionOfEdge(GeoRegion* r, GeoRegion* ring, const GeoEdge* e)
{
    GeoRegion* found = nullptr;
    auto look = [&](GeoRegion* x) {
        if (found == nullptr && x->edges == e)
            found = x;
    };
    if (r != nullptr)
        forTree(r, look);
    forRing(ring, [&](GeoRegion* x) { forTree(x, look); });
    return found;
}

// All meeting points lie at one point: only the first record stays, and the
// pieces are cut afresh from it alone, so that every piece has neighbours.
GeoStatus keepFirstCrossing(GeoRegion* r, GeoRegion* cut, GeoCrossing*& crossings)
{
    GeoCrossing* first = nullptr;
    geoRingPop(crossings, first);
    geoRingFreeAll(crossings);
    crossings = first;
    first->pieceA = nullptr;
    first->pieceB = nullptr;
    auto reset = [](GeoRegion* x) {
        geoFreePieceRing(x->link);
        x->workA = 1;
    };
    forTree(r, reset);
    forRing(cut, [&](GeoRegion* x) { forTree(x, reset); });
    GeoRegion* a = regionOfEdge(nullptr, cut, first->edgeA);
    GeoRegion* b = regionOfEdge(r, nullptr, first->edgeB);
    if (a == nullptr || b == nullptr)
        return GEO_CROSSING_FAILED;
    GeoStatus st = geoCutPieces(first, GEO_SIDE_A, first->edgeA, a);
    if (!geoFailed(st))
        st = geoCutPieces(first, GEO_SIDE_B, first->edgeB, b);
    a->workA = 0;
    b->workA = 0;
    return st;
}

// Where a contour of a result touches itself away from the starts of its
// edges: two contours of the set that touch each other at a point (a corner
// of one on an edge or a corner of the other) are not cut there, since they
// do not cross the region added, so a loop running along both passes the
// point twice without an edge starting there. Each such point becomes an
// edge start on both passes (a line segment through it is cut there), so
// that the splitting below sees it. Curved segments passing a corner are
// not cut. Traced loops are not cut so: before the selection a loop may run
// along a stretch twice, and only its meeting points part it.
constexpr double kTouch2 = 1e-13;

bool isSeparatedStart(GeoCode c)
{
    return c == GEO_CODE_LINE_START || c == GEO_CODE_BEZIER_START || c == GEO_CODE_ARC_START;
}

bool isSegmentEnd(GeoCode c)
{
    return c == GEO_CODE_LINE_END || c == GEO_CODE_BEZIER_END || c == GEO_CODE_ARC_END;
}

struct LoopVertex {
    GeoPathPoint point;
    size_t edge;
    int32_t position;
};

struct LoopCut {
    size_t edge;
    GeoPlace place;
};

GeoStatus cutEdgeAt(GeoEdge* e, std::vector<GeoPlace>& places, GeoEdge*& pieces)
{
    // From the last place back, so that the positions before a cut keep
    // their meaning in the part before it.
    std::sort(places.begin(), places.end(), [](const GeoPlace& a, const GeoPlace& b) {
        return a.position > b.position || (a.position == b.position && a.t > b.t);
    });
    GeoPath* rest = nullptr;
    GeoStatus st = geoCopyPath(e->path, &rest);
    if (geoFailed(st))
        return st;
    pieces = nullptr;
    const GeoPlace* last = nullptr;
    for (const GeoPlace& place : places) {
        if (last != nullptr && last->position == place.position && std::fabs(last->t - place.t) < 1e-9)
            continue;
        last = &place;
        GeoPath* before = nullptr;
        GeoPath* after = nullptr;
        st = geoSplitPathAt(rest, place, &before, &after);
        if (geoFailed(st))
            break;
        auto* piece = new (std::nothrow) GeoEdge;
        if (piece == nullptr) {
            geoFreePath(&before);
            geoFreePath(&after);
            st = GEO_NO_MEMORY;
            break;
        }
        piece->mark = e->mark;
        piece->value = e->value;
        piece->path = after;
        // Prepended: the pieces come out in the path's order.
        geoRingAppend(piece, pieces);
        pieces = piece;
        geoFreePath(&rest);
        rest = before;
    }
    if (!geoFailed(st)) {
        auto* first = new (std::nothrow) GeoEdge;
        if (first == nullptr) {
            st = GEO_NO_MEMORY;
        } else {
            first->mark = e->mark;
            first->value = e->value;
            first->path = rest;
            rest = nullptr;
            geoRingAppend(first, pieces);
            pieces = first;
        }
    }
    geoFreePath(&rest);
    if (geoFailed(st))
        geoFreeEdgeRing(pieces);
    return st;
}

// Loops with at least this many corners find the corners near a segment
// through a grid.
constexpr size_t CORNER_GRID_MIN = 64;

// A corner cut into a line segment lies within sqrt(kTouch2) (about 3.2e-7)
// of it; the grid reads the cells within this distance of the segment,
// times one plus the largest coordinate, which leaves room for the rounding
// of the cell bounds and of the test itself.
constexpr double kNearLine = 1e-6;

// The corners of a loop (sorted by x, then y) in a grid of cells, each cell
// listing its corners by their place in the sorted order. The cells are
// small beside the line segments, so that a segment read cell row by cell
// row (visitAlong) meets few corners far from it.
constexpr double CELLS_PER_CORNER = 4.0;
struct CornerGrid {
    double x0 = 0, y0 = 0;  // the corners' lowest coordinates
    double toX = 0, toY = 0; // cells per unit
    int32_t nx = 0, ny = 0;
    std::vector<int32_t> start; // cell c holds members[start[c] .. start[c+1])
    std::vector<int32_t> members;
    std::vector<GeoPathPoint> points; // each member's corner, beside it

    // The column (or row) of a coordinate: never decreasing as it grows, so
    // that a corner within a stretch lies in the columns of its two ends.
    static int32_t cellOf(double v, double origin, double per, int32_t cells)
    {
        const double t = (v - origin) * per;
        if (!(t >= 1.0))
            return 0;
        if (!(t < static_cast<double>(cells - 1)))
            return cells - 1;
        return static_cast<int32_t>(t);
    }

    // False when a corner is not finite or the loop is too large to count
    // with ints (the caller then walks the stretch of x).
    bool build(const std::vector<LoopVertex>& vertices)
    {
        if (vertices.size() > static_cast<size_t>(INT32_MAX / 4))
            return false;
        double x1 = -HUGE_VAL, y1 = -HUGE_VAL;
        x0 = HUGE_VAL;
        y0 = HUGE_VAL;
        for (const LoopVertex& v : vertices) {
            if (!(std::isfinite(v.point.x) && std::isfinite(v.point.y)))
                return false;
            x0 = std::min(x0, v.point.x);
            x1 = std::max(x1, v.point.x);
            y0 = std::min(y0, v.point.y);
            y1 = std::max(y1, v.point.y);
        }
        const double w = x1 - x0, h = y1 - y0;
        if (!(std::isfinite(w) && std::isfinite(h)))
            return false;
        // About CELLS_PER_CORNER cells a corner, the cells as square as the
        // box allows.
        const double n = static_cast<double>(vertices.size()) * CELLS_PER_CORNER;
        const double side = std::sqrt(std::max(w * h, 1e-300) / n);
        nx = static_cast<int32_t>(std::clamp(w / std::max(side, 1e-300), 1.0, n));
        ny = static_cast<int32_t>(std::clamp(h / std::max(side, 1e-300), 1.0, n));
        while (static_cast<double>(nx) * ny > 4.0 * n) {
            nx = std::max(1, nx / 2);
            ny = std::max(1, ny / 2);
        }
        toX = w > 0 ? nx / w : 0.0;
        toY = h > 0 ? ny / h : 0.0;
        start.assign(static_cast<size_t>(nx) * static_cast<size_t>(ny) + 1, 0);
        members.resize(vertices.size());
        points.resize(vertices.size());
        std::vector<int32_t> cell(vertices.size());
        for (size_t i = 0; i < vertices.size(); ++i) {
            cell[i] = cellOf(vertices[i].point.y, y0, toY, ny) * nx + cellOf(vertices[i].point.x, x0, toX, nx);
            ++start[static_cast<size_t>(cell[i]) + 1];
        }
        for (size_t c = 1; c < start.size(); ++c)
            start[c] += start[c - 1];
        std::vector<int32_t> fill(start.begin(), start.end() - 1);
        for (size_t i = 0; i < vertices.size(); ++i) {
            const size_t at = static_cast<size_t>(fill[static_cast<size_t>(cell[i])]++);
            members[at] = static_cast<int32_t>(i);
            points[at] = vertices[i].point;
        }
        return true;
    }

    // Calls visit(place in the sorted order) for corners with
    // lowX <= x <= highX and lowY <= y <= highY, cell by cell: for every
    // such corner within `reach` of the segment from a to b, and for some
    // others. Row by row of cells, only the columns where the segment passes
    // within reach of the row are read, not the whole width of the box.
    template <typename Visit>
    void visitAlong(const GeoPathPoint& a, const GeoPathPoint& b, double reach, double lowX, double highX, double lowY, double highY, Visit&& visit) const
    {
        const int32_t cx0 = cellOf(lowX, x0, toX, nx), cx1 = cellOf(highX, x0, toX, nx);
        const int32_t cy0 = cellOf(lowY, y0, toY, ny), cy1 = cellOf(highY, y0, toY, ny);
        const double dx = b.x - a.x, dy = b.y - a.y;
        const double segLowY = std::min(a.y, b.y), segHighY = std::max(a.y, b.y);
        // A single row, or a segment too flat to bound its x by its y,
        // gets the whole box.
        const bool wholeRows = cy0 == cy1 || !(std::fabs(dy) > 0.0) || !std::isfinite(dx) || !(toY > 0.0);
        // The row height and the segment's step in t per unit of y, rounded:
        // the reach covers the rounding many times over.
        const double rowHeight = wholeRows ? 0.0 : 1.0 / toY;
        const double perY = wholeRows ? 0.0 : 1.0 / dy;
        for (int32_t cy = cy0; cy <= cy1; ++cy) {
            int32_t from = cx0, to = cx1;
            if (!wholeRows) {
                // The stretch of y of the row's corners, widened by the
                // reach, within the segment's own stretch of y; the
                // segment's x over it, widened by the reach again.
                double rowLow = cy == 0 ? segLowY : y0 + cy * rowHeight - reach;
                double rowHigh = cy == ny - 1 ? segHighY : y0 + (cy + 1) * rowHeight + reach;
                rowLow = std::max(rowLow, segLowY);
                rowHigh = std::min(rowHigh, segHighY);
                if (rowLow > rowHigh)
                    continue; // no point of the segment is within reach of the row
                const double t0 = std::clamp((rowLow - a.y) * perY, 0.0, 1.0);
                const double t1 = std::clamp((rowHigh - a.y) * perY, 0.0, 1.0);
                const double xa = a.x + t0 * dx, xb = a.x + t1 * dx;
                from = std::max(from, cellOf(std::min(xa, xb) - reach, x0, toX, nx));
                to = std::min(to, cellOf(std::max(xa, xb) + reach, x0, toX, nx));
            }
            // The row's cells from `from` to `to` are one stretch of members.
            const size_t row = static_cast<size_t>(cy) * static_cast<size_t>(nx);
            const int32_t end = start[row + static_cast<size_t>(to) + 1];
            for (int32_t k = start[row + static_cast<size_t>(from)]; k < end; ++k) {
                const GeoPathPoint& p = points[static_cast<size_t>(k)];
                // One test of all four bounds: most corners read fall out.
                if ((p.x >= lowX) & (p.x <= highX) & (p.y >= lowY) & (p.y <= highY))
                    visit(static_cast<size_t>(members[static_cast<size_t>(k)]));
            }
        }
    }
};

// The corners of a loop on its line segments (see cutAtSelfTouches): for
// each line segment the corners in its box widened by 1e-7 that lie on it
// away from its ends, cut in the order of the sorted corners. near(x0, x1,
// y0, y1, places) gives the places (in the sorted order) of the corners in
// a box, in that order; it is also given the segment's ends, and may leave
// out corners of the box farther than kNearLine from the segment.
template <typename Near>
void cutAtCornersOnLines(const std::vector<GeoEdge*>& edges, const std::vector<LoopVertex>& vertices,
                         std::vector<LoopCut>& cuts, std::vector<size_t>& places, Near&& near)
{
    for (size_t k = 0; k < edges.size(); ++k) {
        const GeoPath* path = edges[k]->path;
        if (path == nullptr)
            continue;
        for (int32_t i = 0; i + 1 < path->pointCount; ++i) {
            if (path->codes[i + 1] != GEO_CODE_LINE_END)
                continue;
            const GeoPathPoint& p = path->points[i];
            const GeoPathPoint& q = path->points[i + 1];
            const double dx = q.x - p.x, dy = q.y - p.y;
            const double len2 = dx * dx + dy * dy;
            if (len2 < 4 * kTouch2)
                continue;
            const double x0 = std::min(p.x, q.x) - 1e-7, x1 = std::max(p.x, q.x) + 1e-7;
            const double y0 = std::min(p.y, q.y) - 1e-7, y1 = std::max(p.y, q.y) + 1e-7;
            places.clear();
            near(p, q, x0, x1, y0, y1, places);
            for (const size_t at : places) {
                const LoopVertex& v = vertices[at];
                const GeoPathPoint& c = v.point;
                if (geoDistanceSqr(c, p) < kTouch2 || geoDistanceSqr(c, q) < kTouch2)
                    continue;
                const double t = ((c.x - p.x) * dx + (c.y - p.y) * dy) / len2;
                if (t <= 0.0 || t >= 1.0)
                    continue;
                const GeoPathPoint foot{p.y + t * dy, p.x + t * dx};
                if (geoDistanceSqr(c, foot) >= kTouch2)
                    continue;
                cuts.push_back({k, {i, t, c}});
                if (v.position != 0)
                    cuts.push_back({v.edge, {v.position, 0.0, c}});
            }
        }
    }
}

// The working lists of cutAtSelfTouches, kept with their room from one
// contour to the next.
struct SelfTouchScratch {
    std::vector<LoopVertex> vertices;
    std::vector<LoopCut> cuts;
    std::vector<GeoEdge*> edges;
    std::vector<size_t> near;     // places of the corners near a segment
    std::vector<GeoPlace> places; // the cuts of one edge
};

GeoStatus cutAtSelfTouches(GeoRegion* l, SelfTouchScratch& scratch)
{
    std::vector<LoopVertex>& vertices = scratch.vertices;
    std::vector<LoopCut>& cuts = scratch.cuts;
    std::vector<GeoEdge*>& edges = scratch.edges;
    vertices.clear();
    cuts.clear();
    edges.clear();
    GeoEdge* e = l->edges;
    if (e == nullptr)
        return GEO_OK;
    do {
        edges.push_back(e);
        e = e->next;
    } while (e != l->edges);
    for (size_t k = 0; k < edges.size(); ++k) {
        const GeoPath* path = edges[k]->path;
        if (path == nullptr || path->pointCount < 2)
            continue;
        const bool separated = isSeparatedStart(path->codes[0]);
        for (int32_t i = 0; i + 1 < path->pointCount; ++i) {
            const GeoCode c = path->codes[i];
            if (separated ? isSeparatedStart(c) : (i == 0 || isSegmentEnd(c)))
                vertices.push_back({path->points[i], k, i});
        }
    }
    if (vertices.size() < 3)
        return GEO_OK;
    std::sort(vertices.begin(), vertices.end(), [](const LoopVertex& a, const LoopVertex& b) {
        return a.point.x < b.point.x || (a.point.x == b.point.x && a.point.y < b.point.y);
    });
    // Corners passed twice.
    for (size_t a = 0; a < vertices.size(); ++a) {
        for (size_t b = a + 1; b < vertices.size() && vertices[b].point.x - vertices[a].point.x <= 1e-7; ++b) {
            if (geoDistanceSqr(vertices[a].point, vertices[b].point) >= kTouch2)
                continue;
            for (const LoopVertex* v : {&vertices[a], &vertices[b]})
                if (v->position != 0)
                    cuts.push_back({v->edge, {v->position, 0.0, v->point}});
        }
    }
    // Corners on line segments of the loop: a large loop's found through a
    // grid, a small one's by walking the segment's stretch of x.
    CornerGrid grid;
    auto byGrid = [&](const GeoPathPoint& p, const GeoPathPoint& q, double x0, double x1, double y0, double y1,
                      std::vector<size_t>& places) {
        const double reach =
            kNearLine * (1.0 + std::max({std::fabs(p.x), std::fabs(p.y), std::fabs(q.x), std::fabs(q.y)}));
        grid.visitAlong(p, q, reach, x0, x1, y0, y1, [&](size_t at) { places.push_back(at); });
        std::sort(places.begin(), places.end());
    };
    auto byStretch = [&](const GeoPathPoint&, const GeoPathPoint&, double x0, double x1, double y0, double y1,
                         std::vector<size_t>& places) {
        auto v = std::lower_bound(vertices.begin(), vertices.end(), x0,
                                  [](const LoopVertex& a, double x) { return a.point.x < x; });
        for (; v != vertices.end() && v->point.x <= x1; ++v) {
            if (v->point.y >= y0 && v->point.y <= y1)
                places.push_back(static_cast<size_t>(v - vertices.begin()));
        }
    };
    if (vertices.size() >= CORNER_GRID_MIN && grid.build(vertices))
        cutAtCornersOnLines(edges, vertices, cuts, scratch.near, byGrid);
    else
        cutAtCornersOnLines(edges, vertices, cuts, scratch.near, byStretch);
    if (cuts.empty())
        return GEO_OK;
    std::sort(cuts.begin(), cuts.end(), [](const LoopCut& a, const LoopCut& b) { return a.edge < b.edge; });
    std::vector<GeoPlace>& places = scratch.places;
    for (size_t a = 0; a < cuts.size();) {
        size_t b = a;
        places.clear();
        while (b < cuts.size() && cuts[b].edge == cuts[a].edge)
            places.push_back(cuts[b++].place);
        GeoEdge* old = edges[cuts[a].edge];
        GeoEdge* pieces = nullptr;
        const GeoStatus st = cutEdgeAt(old, places, pieces);
        if (geoFailed(st))
            return st;
        // The pieces take the old edge's place in the ring.
        GeoEdge* firstPiece = pieces;
        GeoEdge* lastPiece = pieces->prev;
        GeoEdge* before = old->prev;
        GeoEdge* after = old->next;
        if (before == old) {
            l->edges = firstPiece;
        } else {
            before->next = firstPiece;
            firstPiece->prev = before;
            lastPiece->next = after;
            after->prev = lastPiece;
            if (l->edges == old)
                l->edges = firstPiece;
        }
        old->next = old;
        old->prev = old;
        geoFreeEdgeRing(old);
        a = b;
    }
    return GEO_OK;
}

// A traced loop that passes the same meeting point twice (two contours
// touching there, or a part pinched off at a point) is split there into two
// closed loops, so that every loop handed on is a simple contour. The edges
// start at the meeting points, so the points to compare are their starts.
// `finish(l, done)` is called for each loop as it joins the ring of loops
// without pinches (in the order of that ring), while its edges are still
// fresh from the search.
template <class Finish>
GeoStatus splitPinchedLoops(GeoRegion*& loops, Finish finish)
{
    GeoRegion* pending = loops;
    GeoRegion* done = nullptr;
    loops = nullptr;
    GeoStatus st = GEO_OK;
    std::vector<std::pair<GeoPathPoint, GeoEdge*>> starts;
    std::vector<size_t> order; // scratch, kept across loops
    while (pending != nullptr) {
        GeoRegion* l = nullptr;
        geoRingPop(pending, l);
        GeoEdge* split = nullptr;
        try {
            starts.clear();
            GeoEdge* e = l->edges;
            if (e != nullptr && e->next != e) {
                do {
                    if (e->path != nullptr && e->path->pointCount > 0)
                        starts.emplace_back(e->path->points[0], e);
                    e = e->next;
                } while (e != l->edges);
            }
        } catch (const std::bad_alloc&) {
            st = GEO_NO_MEMORY;
        }
        GeoEdge* first = nullptr;
        if (!geoFailed(st) && starts.size() > 1) {
            try {
                order.resize(starts.size());
            } catch (const std::bad_alloc&) {
                st = GEO_NO_MEMORY;
                geoRingAppend(l, done);
                break;
            }
            for (size_t i = 0; i < order.size(); ++i)
                order[i] = i;
            std::sort(order.begin(), order.end(), [&starts](size_t a, size_t b) {
                const GeoPathPoint& p = starts[a].first;
                const GeoPathPoint& q = starts[b].first;
                return p.x < q.x || (p.x == q.x && (p.y < q.y || (p.y == q.y && a < b)));
            });
            for (size_t k = 0; k + 1 < order.size() && split == nullptr; ++k) {
                for (size_t m = k + 1; m < order.size(); ++m) {
                    const GeoPathPoint& p = starts[order[k]].first;
                    const GeoPathPoint& q = starts[order[m]].first;
                    if (q.x - p.x > 1e-7)
                        break;
                    if (geoDistanceSqr(p, q) < 1e-13) {
                        const size_t i = std::min(order[k], order[m]), j = std::max(order[k], order[m]);
                        first = starts[i].second;
                        split = starts[j].second;
                        break;
                    }
                }
            }
        }
        if (split == nullptr) {
            geoRingAppend(l, done);
            if (geoFailed(st))
                break;
            finish(l, done);
            continue;
        }
        // The edges from `split` up to the one before `first` form the new
        // loop; `first` up to the one before `split` stay.
        GeoEdge* lastOfNew = first->prev;
        GeoEdge* lastOfOld = split->prev;
        lastOfOld->next = first;
        first->prev = lastOfOld;
        lastOfNew->next = split;
        split->prev = lastOfNew;
        l->edges = first;
        GeoRegion* other = nullptr;
        st = geoCreateRegion(split, nullptr, 0, &other);
        if (geoFailed(st)) {
            // Put the ring back together so that it is freed once.
            lastOfOld->next = split;
            split->prev = lastOfOld;
            lastOfNew->next = first;
            first->prev = lastOfNew;
            geoRingAppend(l, done);
            break;
        }
        other->workB = l->workB;
        geoUpdateRegionBox(l);
        geoUpdateRegionBox(other);
        // Both halves may hold further pinches.
        geoRingAppend(l, pending);
        geoRingAppend(other, pending);
    }
    geoRingSplice(done, pending);
    loops = done;
    return st;
}

// Signed areas of the traced loops; tiny loops and short segments go. Each
// loop is finished as soon as it holds no pinch, in the order of the ring of
// finished loops, which is the order of finishing them all after the
// splitting; the first failure stops the finishing. A failure of the
// splitting is the answer before any failure of the finishing.
GeoStatus finishLoops(GeoRegion*& loops, int32_t tag)
{
    GeoStatus finished = GEO_OK;
    auto finish = [&finished, tag](GeoRegion* l, GeoRegion*& ring) {
        if (geoFailed(finished))
            return;
        int orientation = 0;
        double area = 0.0;
        GeoStatus st = geoSignedArea(l->edges, orientation, area);
        if (geoFailed(st)) {
            finished = st;
            return;
        }
        bool drop = st == GEO_NOT_CLOSED || std::fabs(area) < GEO_LOOP_MIN_AREA;
        if (!drop) {
            st = geoDropShortLinesInEdges(l->edges, GEO_LOOP_MIN_SEGMENT);
            if (geoFailed(st)) {
                finished = st;
                return;
            }
            drop = l->edges == nullptr;
        }
        if (drop) {
            geoRingUnlink(l, ring);
            geoFreeRegionList(l);
        } else {
            l->area = area;
            l->workB = tag;
            geoUpdateRegionBox(l);
        }
    };
    const GeoStatus split = splitPinchedLoops(loops, finish);
    if (geoFailed(split))
        return split;
    return finished;
}

// Splits the contours of the merged regions that touch themselves (see
// cutAtSelfTouches) into simple ones and nests each region's contours
// afresh: a pinched-off part becomes a hole of its outline, or an outline of
// its own that touches the other at the point. A union left with such a
// contour would trace the next region through that point wrongly.
GeoStatus splitSelfTouchingContours(GeoRegion*& merged)
{
    if (merged == nullptr)
        return GEO_OK;
    SelfTouchScratch scratch;
    GeoRegion* pending = merged;
    merged = nullptr;
    GeoRegion* out = nullptr;
    GeoStatus st = GEO_OK;
    while (pending != nullptr) {
        GeoRegion* r = nullptr;
        geoRingPop(pending, r);
        if (geoFailed(st)) {
            geoRingAppend(r, out);
            continue;
        }
        // Cut every contour of the region where it touches itself.
        bool touched = false;
        try {
            auto cutContour = [&](GeoRegion* c) {
                if (geoFailed(st))
                    return;
                st = cutAtSelfTouches(c, scratch);
                touched = touched || !scratch.cuts.empty();
            };
            cutContour(r);
            forRing(r->children, cutContour);
        } catch (const std::bad_alloc&) {
            st = GEO_NO_MEMORY;
        }
        if (geoFailed(st) || !touched) {
            geoRingAppend(r, out);
            continue;
        }
        // The region and its contours as a flat ring of loops, split at the
        // points where they touch themselves, merged into one edge each and
        // nested by containment.
        GeoRegion* loops = r->children;
        r->children = nullptr;
        geoRingAppend(r, loops);
        GeoStatus finished = GEO_OK;
        auto finish = [&finished](GeoRegion* l, GeoRegion*& ring) {
            if (geoFailed(finished))
                return;
            int orientation = 0;
            double area = 0.0;
            const GeoStatus s = geoSignedArea(l->edges, orientation, area);
            if (geoFailed(s)) {
                finished = s;
                return;
            }
            if (s == GEO_NOT_CLOSED || std::fabs(area) < GEO_LOOP_MIN_AREA) {
                geoRingUnlink(l, ring);
                geoFreeRegionList(l);
                return;
            }
            l->area = area;
            geoUpdateRegionBox(l);
        };
        st = splitPinchedLoops(loops, finish);
        if (!geoFailed(st))
            st = finished;
        if (!geoFailed(st))
            st = geoMergeRegionEdges(loops);
        if (!geoFailed(st))
            st = geoBuildNesting(GEO_NEST_BY_CONTAINMENT, loops);
        if (!geoFailed(st))
            st = geoLiftDescendants(loops);
        geoRingSplice(out, loops);
    }
    merged = out;
    return st;
}

uint32_t unsignedId(int32_t id) { return static_cast<uint32_t>(id); }

// Links the pieces at every record of the ring as geoLinkPieces does and
// frees each record once read: linking is the ring's last walk, and a walk
// of its own to free a ring of a hundred thousand records scattered in
// memory costs a cache miss per record again. The ring is freed whatever
// the answer.
GeoStatus linkPiecesFreeingRecords(GeoCrossing*& ring)
{
    if (ring == nullptr)
        return GEO_OK;
    GeoCrossing* x = ring;
    ring->prev->next = nullptr;
    ring = nullptr;
    GeoStatus st = GEO_OK;
    while (x != nullptr) {
        GeoCrossing* next = x->next;
        // Nothing more is linked after a record without neighbours.
        if (st == GEO_OK && !linkPiecesAt(x))
            st = GEO_NO_NEIGHBOUR;
        delete x;
        x = next;
    }
    return st;
}

} // namespace

GeoStatus geoCombineRegion(int mode, GeoRegion* r, GeoRegion*& s)
{
    if (mode != GEO_COMBINE_UNION && mode != GEO_COMBINE_DIFFERENCE)
        return GEO_BAD_ARG;
    if (r == nullptr)
        return GEO_OK;
    if (s == nullptr)
        return GEO_NOTHING_TO_DO;

    // Candidates: members whose boxes come near r's.
    GeoRegion* candidates = nullptr;
    GeoRegion* untouched = nullptr;
    while (s != nullptr) {
        GeoRegion* x = nullptr;
        geoRingPop(s, x);
        const bool near = geoBoxesMeet(x->boxMin, x->boxMax, r->boxMin, r->boxMax, GEO_BOX_MARGIN);
        geoRingAppend(x, near ? candidates : untouched);
    }
    if (candidates == nullptr) {
        s = untouched;
        return GEO_NOTHING_TO_DO;
    }

    GeoRegion* nested = nullptr;
    GeoRegion* loops = nullptr;
    GeoRegion* keptApart = nullptr;
    GeoCrossing* crossings = nullptr;
    GeoStatus st = geoCollectCombineCrossings(r, candidates, untouched, nested, crossings);
    GeoRegion*& cut = candidates; // the candidates that meet r
    if (!geoFailed(st) && crossings == nullptr && nested == nullptr) {
        geoRingSplice(untouched, cut);
        cut = nullptr;
        s = untouched;
        geoFreeRegionPieces(r);
        return GEO_NOTHING_TO_DO;
    }
    uint32_t id = unsignedId(r->id);
    id = std::max(id, unsignedId(geoMaxRegionId(cut)));
    id = std::max(id, unsignedId(geoMaxRegionId(nested)));

    if (!geoFailed(st) && geoRingHasSeveral(crossings) && geoCrossingsCoincideAll(1e-13, crossings))
        st = keepFirstCrossing(r, cut, crossings);

    // The pieces hold all that tracing needs of the records, so the ring is
    // freed while the pieces are linked.
    bool oneCrossing = false;
    if (!geoFailed(st) && crossings != nullptr) {
        oneCrossing = geoRingHasOne(crossings);
        st = linkPiecesFreeingRecords(crossings);
        if (!geoFailed(st))
            st = geoTraceRegionLoops(r, cut, loops);
        if (!geoFailed(st))
            st = finishLoops(loops, r->workB);
    }

    if (!geoFailed(st) && oneCrossing && nested == nullptr && geoNoneNested(cut, r)) {
        // r touches the set at a single point: nothing is merged.
        geoFreeRegionList(loops);
        geoFreeRegionPieces(cut);
        geoFreeRegionPieces(r);
        geoRingSplice(cut, untouched);
        s = cut;
        return GEO_TOUCHING;
    }

    if (!geoFailed(st))
        st = geoClassifyUncut(nested, r, cut, keptApart);
    if (!geoFailed(st))
        st = geoCopyUncutParts(r, nested);
    GeoRegion* merged = nullptr;
    if (!geoFailed(st)) {
        geoRingSplice(merged, loops);
        loops = nullptr;
        geoRingSplice(merged, nested);
        nested = nullptr;
        st = geoBuildNesting(GEO_NEST_BY_CONTAINMENT, merged);
    }
    if (!geoFailed(st))
        st = geoSelectLoops(mode, merged);
    if (!geoFailed(st))
        st = geoMergeRegionEdges(merged);
    if (!geoFailed(st))
        st = geoLiftDescendants(merged);
    if (!geoFailed(st))
        st = splitSelfTouchingContours(merged);
    if (!geoFailed(st)) {
        if (merged != nullptr) {
            st = geoPlaceRegions(keptApart, merged);
        } else {
            merged = keptApart;
            keptApart = nullptr;
        }
    }
    if (!geoFailed(st)) {
        geoSetRegionId(static_cast<int32_t>(id), merged);
        geoRingSplice(merged, untouched);
        s = merged;
        geoFreeRegionPieces(r);
        geoRingFreeAll(crossings);
        return GEO_OK;
    }

    // Failure: every member of the set is freed; r stays, its pieces freed.
    geoRingFreeAll(crossings);
    geoFreeRegionPieces(r);
    geoFreeRegionList(merged);
    geoFreeRegionList(loops);
    geoFreeRegionList(cut);
    geoFreeRegionList(nested);
    geoFreeRegionList(keptApart);
    geoFreeRegionList(untouched);
    s = nullptr;
    return st;
}

GeoStatus geoUnionRegions(GeoRegion*& ring)
{
    if (ring == nullptr)
        return GEO_EMPTY_RING;
    if (ring->next == ring)
        return GEO_OK;
    geoClearPieceLinks(ring);
    GeoRegion* isolated = nullptr;
    GeoStatus st = dropDegenerateSegments(ring);
    if (!geoFailed(st) && ring == nullptr)
        return GEO_OK;
    if (!geoFailed(st))
        st = geoSplitIsolated(ring, isolated);
    if (!geoFailed(st))
        st = geoOrderByFarthestBox(ring);
    if (geoFailed(st)) {
        geoFreeRegionList(ring);
        geoFreeRegionList(isolated);
        return st;
    }
    GeoRegion* queue = ring;
    ring = nullptr;
    GeoRegion* set = nullptr;
    if (queue != nullptr) {
        GeoRegion* first = nullptr;
        geoRingPop(queue, first);
        set = first;
    }
    GeoRegion* remembered = nullptr;
    while (queue != nullptr) {
        GeoRegion* r = nullptr;
        geoRingPop(queue, r);
        st = geoCombineRegion(GEO_COMBINE_UNION, r, set);
        if (geoFailed(st)) {
            geoFreeRegionList(r);
            break;
        }
        if (st == GEO_NOTHING_TO_DO) {
            geoRingAppend(r, set);
            if (r == remembered)
                remembered = nullptr;
        } else if (st == GEO_TOUCHING) {
            if (r == remembered || queue == nullptr) {
                geoRingAppend(r, set);
                remembered = nullptr;
            } else {
                if (remembered == nullptr)
                    remembered = r;
                geoRingAppend(r, queue);
            }
        } else {
            if (r == remembered)
                remembered = nullptr;
            geoFreeRegionList(r);
        }
    }
    if (geoFailed(st)) {
        geoFreeRegionList(queue);
        geoFreeRegionList(set);
        geoFreeRegionList(isolated);
        return st;
    }
    geoRingSplice(set, isolated);
    ring = set;
    return GEO_OK;
}

GeoStatus geoDifferenceRegions(const GeoRegion* a, const GeoRegion* b, GeoRegion** result)
{
    if (result == nullptr)
        return GEO_BAD_ARG;
    *result = nullptr;
    if (a == nullptr)
        return GEO_OK;
    const int32_t id = a->id;
    const int32_t tag = a->workB;
    GeoRegion* copyA = nullptr;
    GeoStatus st = geoCopyRegionList(1, a, &copyA);
    if (geoFailed(st))
        return st;
    geoClearPieceLinks(copyA);
    GeoRegion* copyB = nullptr;
    st = geoCopyRegionList(1, b, &copyB);
    if (!geoFailed(st))
        st = dropDegenerateSegments(copyA);
    if (!geoFailed(st))
        st = dropDegenerateSegments(copyB);
    if (!geoFailed(st))
        st = geoReverseRegionList(copyB);
    if (geoFailed(st)) {
        geoFreeRegionList(copyA);
        geoFreeRegionList(copyB);
        return st;
    }
    GeoRegion* out = nullptr;
    while (copyA != nullptr) {
        GeoRegion* set = nullptr;
        geoRingPop(copyA, set);
        if (copyB != nullptr) {
            GeoRegion* x = copyB;
            do {
                st = geoCombineRegion(GEO_COMBINE_DIFFERENCE, x, set);
                if (geoFailed(st))
                    break;
                x = x->next;
            } while (set != nullptr && x != copyB);
        }
        if (geoFailed(st))
            break;
        geoRingSplice(out, set);
    }
    geoFreeRegionList(copyB);
    if (geoFailed(st)) {
        geoFreeRegionList(copyA);
        geoFreeRegionList(out);
        return st;
    }
    geoSetRegionId(id, out);
    geoSetRegionTag(tag, out);
    *result = out;
    return GEO_OK;
}
