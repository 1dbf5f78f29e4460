/*
 * Unites planar regions by overlaying their contours: meeting points are collected as records in a
 * pool, contours are cut into pieces at those records, the pieces are linked and traced into
 * closed loops, and the loops are nested and selected by winding. Two plain contours take a
 * shorter way, where the loops to keep are picked by signed area. Pairs that do not cross fall
 * back to a containment test and then to a merge of touching contours. While an overlay runs, the
 * input regions carry its state in `link` (their pieces) and `workA`, and some are briefly taken
 * out of their sibling rings, so one region must not take part in two overlays at once. The
 * ring-level functions at the end replace the ring they are given, while the pair functions leave
 * their inputs with the caller.
 */
#include "shapecore/kernel/contour_overlay.h"

#include <cmath>
#include <new>
#include <unordered_map>
#include <vector>

#include "shapecore/kernel/boolean_ops.h"
#include "shapecore/kernel/crossing_records.h"
#include "shapecore/kernel/memory_manager.h"
#include "shapecore/kernel/offset_loops.h"
#include "shapecore/kernel/path_ops.h"
#include "shapecore/kernel/regions.h"

namespace {

// Calls the visitor on a region before its children, and recurses, so stack depth grows with
// nesting depth. Children form a circular ring, which is why the walk ends on coming back to the
// first child and not on null. Siblings of the starting region are not visited.
template <class Visit>
void forTree(GeoRegion* region, Visit visit)
{
    visit(region);
    GeoRegion* c = region->children;
    if (c == nullptr)
        return;
    do {
        // The next sibling is read before the visit, so the step onward does not depend on what
        // the visitor does to the links of `c`.
        GeoRegion* next = c->next;
        forTree(c, visit);
        c = next;
    } while (c != region->children);
}

// The regions of a tree (the region and everything nested in it) that have
// a contour, depth first.
GeoStatus treeRegions(GeoRegion* tree, std::vector<GeoRegion*>& out)
{
    try {
        forTree(tree, [&out](GeoRegion* r) {
            // Contourless wrappers are left out of the list, but their children are still reached
            // by the walk.
            if (r->edges != nullptr && r->edges->path != nullptr)
                out.push_back(r);
        });
    } catch (const std::bad_alloc&) {
        return GEO_NO_MEMORY;
    }
    return GEO_OK;
}

// The meeting points of two contours, ordered along a and with duplicates
// merged, appended to the pool.
GeoStatus pairCrossings(GeoEdge* a, GeoEdge* b, GeoCrossing*& pool)
{
    GeoCrossing* ring = nullptr;
    GeoStatus st = geoEdgeCrossings(a, b, ring);
    // Merging duplicates works on a ring already ordered along a contour, so the sort has to come
    // first.
    if (!geoFailed(st) && ring != nullptr)
        st = geoSortCrossings(GEO_SIDE_A, ring);
    if (!geoFailed(st) && ring != nullptr)
        st = geoMergeDuplicateCrossings(ring, GEO_DUPLICATE_DISTANCE, GEO_DUPLICATE_PARAMETER);
    if (geoFailed(st)) {
        // The new records are still in their own ring here, so a failure leaves the pool as it
        // was.
        geoRingFreeAll(ring);
        return st;
    }
    // An empty ring is no failure: the pool then stays unchanged, and callers read an empty pool
    // as "no contours meet".
    geoRingSplice(pool, ring);
    return GEO_OK;
}

// Cuts the contour of every region in the list at the records of the pool
// that lie on it (on side A or side B), so that every record ends one piece
// on each of its two contours. The records stay in the pool.
GeoStatus cutAlongRecords(const std::vector<GeoRegion*>& regions, GeoCrossing*& pool)
{
    for (GeoRegion* r : regions) {
        GeoEdge* e = r->edges;
        GeoCrossing* mine = nullptr;
        GeoCrossing* rest = nullptr;
        while (pool != nullptr) {
            // The pool is emptied into two rings: records on this contour and the rest. A record
            // belongs to two contours, so it has to return to the pool for the region that holds
            // its other side.
            GeoCrossing* x = nullptr;
            geoRingPop(pool, x);
            // Records are matched by the address of the contour's first edge, the same pointer
            // that was handed to the crossing search. Replacing `r->edges` between the search and
            // the cut would leave its records unmatched.
            if (x->edgeA == e || x->edgeB == e) {
                // The side tells the sort and the cut which of the record's two positions to use.
                // It is set anew for each region, since one record is on side A for one contour
                // and on side B for another.
                x->side = x->edgeA == e ? GEO_SIDE_A : GEO_SIDE_B;
                geoRingAppend(x, mine);
            } else {
                geoRingAppend(x, rest);
            }
        }
        pool = rest;
        GeoStatus st = GEO_OK;
        if (mine != nullptr) {
            st = geoSortCrossingsBySide(mine);
            if (!geoFailed(st))
                st = geoCutRegionPieces(mine, e, r);
            // The callers set `workA` to 1 throughout the trees before the overlay, so 0
            // afterwards marks a contour that had records on it.
            r->workA = 0;
        }
        // The records go back before the status is looked at, so that on failure the caller can
        // still free them all through the pool.
        geoRingSplice(pool, mine);
        if (geoFailed(st))
            return st;
    }
    return GEO_OK;
}

// The regions at the top of a tree: the region itself when it has a
// contour, else (a wrapper) its children.
GeoStatus topRegions(GeoRegion* tree, std::vector<GeoRegion*>& out)
{
    try {
        if (tree->edges != nullptr) {
            out.push_back(tree);
        } else if (tree->children != nullptr) {
            GeoRegion* c = tree->children;
            do {
                // Only direct children are considered: a child without a contour is skipped and
                // not searched further.
                if (c->edges != nullptr)
                    out.push_back(c);
                c = c->next;
            } while (c != tree->children);
        }
    } catch (const std::bad_alloc&) {
        return GEO_NO_MEMORY;
    }
    return GEO_OK;
}

// Drops the regions without a contour from a ring (wrappers copied as
// uncut parts).
void dropContourless(GeoRegion*& ring)
{
    GeoRegion* kept = nullptr;
    while (ring != nullptr) {
        GeoRegion* r = nullptr;
        // Regions are popped one at a time into a second ring, which avoids unlinking from a ring
        // while walking it.
        geoRingPop(ring, r);
        if (r->edges == nullptr)
            geoFreeRegionList(r);
        else
            geoRingAppend(r, kept);
    }
    ring = kept;
}

// The signed area of every region of a ring.
GeoStatus setAreas(GeoRegion* ring)
{
    if (ring == nullptr)
        return GEO_OK;
    GeoRegion* r = ring;
    do {
        int orientation = 0;
        double area = 0.0;
        const GeoStatus st = geoSignedArea(r->edges, orientation, area);
        if (geoFailed(st))
            return st;
        // The sign matters as much as the size: area 0 or below stands for an outline and a
        // positive area for a hole throughout the selection code.
        r->area = area;
        r = r->next;
    } while (r != ring);
    return GEO_OK;
}

// Makes a contourless parent so that a whole ring can be passed where one region tree is expected.
// The children are referred to and not copied; they must be detached before the wrapper is freed,
// which freeWrapper does.
GeoRegion* newWrapper(GeoRegion* children)
{
    GeoRegion* w = nullptr;
    if (geoFailed(geoCreateRegion(nullptr, children, 0, &w)))
        return nullptr;
    // The box has the same reach on all four sides of the origin and is not computed from the
    // children. The first box test on a wrapper therefore says little, and the real filtering
    // happens later on the boxes of the regions inside.
    w->boxMax = GeoPathPoint{GEO_WRAPPER_BOX, GEO_WRAPPER_BOX};
    w->boxMin = GeoPathPoint{-GEO_WRAPPER_BOX, -GEO_WRAPPER_BOX};
    return w;
}

// Frees a wrapper node without its children.
void freeWrapper(GeoRegion* w)
{
    if (w == nullptr)
        return;
    // Without this the children would be freed along with the node, although they still belong to
    // the caller or have moved elsewhere.
    w->children = nullptr;
    // Linked to itself, the node is a ring of one, so freeing the list cannot run on into
    // neighbours.
    w->next = w;
    w->prev = w;
    geoFreeRegionList(w);
}

// The overlay of two region trees that are known to meet: records,
// pieces, links, loops over p's tree and q's, and copies of the uncut
// contours, each with its area.
// Holes that the union leaves as they are: uncut holes (without islands) of
// a region whose contour was cut, lying apart from every region of the other
// tree. They stay holes of the outline loop that the region's contour became
// (`outline`, marked through its spare word), so they need not go through
// the nesting; the merge hangs copies of them under that loop afterwards.
struct FarHoles {
    // The two arrays run in parallel: `holes[i]` belongs under `outline[i]`. Several holes may
    // name the same outline loop.
    std::vector<GeoRegion*> holes;
    std::vector<GeoRegion*> outline; // per hole
};

// Only the address is used; it is not a piece of any contour. It has to be taken out of `link`
// again before the piece rings are freed, since freeTreePieces hands whatever is in `link` to
// geoFreePieceRing.
GeoPiece g_skipMark; // a link word that makes geoCopyUncutParts pass a region over

// Runs after the loops were traced and given areas, and before uncut contours are copied. It
// relies on `link` being set for cut regions and null for uncut ones.
GeoStatus findFarHoles(const std::vector<GeoRegion*>& ps, const std::vector<GeoRegion*>& qs,
                       const std::vector<GeoRegion*>& pTops, const std::vector<GeoRegion*>& qTops, GeoRegion* loops,
                       FarHoles& far)
{
    try {
        // Maps a path to the loop that took it, so that a piece of a region can be followed to its
        // loop by pointer instead of by geometry.
        std::unordered_map<const GeoPath*, GeoRegion*> loopOfPath;
        GeoRegion* l = loops;
        for (int32_t i = 0, n = geoRingCount(loops); i < n; ++i, l = l->next) {
            GeoEdge* e = l->edges;
            for (int32_t k = 0, m = geoRingCount(e); k < m; ++k, e = e->next)
                loopOfPath[e->path] = l;
        }
        for (const std::vector<GeoRegion*>* side : {&ps, &qs}) {
            // The holes of one tree are tested against the top regions of the other tree,
            // whichever side is being processed.
            const std::vector<GeoRegion*>& others = side == &ps ? qTops : pTops;
            for (GeoRegion* r : *side) {
                // Without pieces the contour was not cut and became no loop, and without children
                // there are no holes to find.
                if (r->link == nullptr || r->children == nullptr)
                    continue;
                // The outline loop of the region: the most negative loop that
                // took a piece of its contour.
                GeoRegion* outline = nullptr;
                GeoPiece* piece = r->link;
                do {
                    // Unused pieces went into no loop, so only used ones are looked up. If the
                    // pieces lead to loops of area -50, 3 and -80, the first is taken, the second
                    // is passed over as positive, and the third replaces the first because -80 is
                    // lower.
                    auto it = piece->used ? loopOfPath.find(piece->path) : loopOfPath.end();
                    if (it != loopOfPath.end() && it->second->area <= 0.0 &&
                        (outline == nullptr || it->second->area < outline->area))
                        outline = it->second;
                    piece = piece->next;
                } while (piece != r->link);
                // With no outline loop there is nothing to hang the holes under, so they go the
                // ordinary way through the nesting.
                if (outline == nullptr)
                    continue;
                GeoRegion* h = r->children;
                do {
                    // A null link means that no record lay on the hole's contour. Holes with
                    // islands are refused here, so the later copy concerns a single contour.
                    bool apart = h->link == nullptr && h->children == nullptr && h->edges != nullptr;
                    for (size_t k = 0; apart && k < others.size(); ++k)
                        apart = !geoBoxesMeet(h->boxMin, h->boxMax, others[k]->boxMin, others[k]->boxMax,
                                              GEO_BOX_MARGIN);
                    if (apart) {
                        far.holes.push_back(h);
                        far.outline.push_back(outline);
                    }
                    h = h->next;
                } while (h != r->children);
            }
        }
    } catch (const std::bad_alloc&) {
        // The allocation may have failed between the two push_back calls, leaving arrays of
        // different length, so both are emptied before anyone indexes one by the other.
        far.holes.clear();
        far.outline.clear();
        return GEO_NO_MEMORY;
    }
    return GEO_OK;
}

// Cuts, links and traces, then adds the uncut contours. `q` may be null, when one tree is resolved
// against itself. With `far` given, `ps` and `qs` must be given too, since they are dereferenced.
// The pool and the pieces stay with the caller, which frees them after this returns.
GeoStatus overlayTrees(GeoRegion* p, GeoRegion* q, GeoCrossing*& pool, const std::vector<GeoRegion*>& regions,
                       GeoRegion*& loops, FarHoles* far = nullptr, const std::vector<GeoRegion*>* ps = nullptr,
                       const std::vector<GeoRegion*>* qs = nullptr)
{
    loops = nullptr;
    GeoStatus st = cutAlongRecords(regions, pool);
    if (!geoFailed(st))
        st = geoLinkPieces(pool);
    if (!geoFailed(st))
        st = geoTraceRegionLoops(p, q, loops);
    // Areas are needed already here because findFarHoles picks outline loops by them. They are set
    // again further down, when the copies of uncut contours have joined the ring.
    if (!geoFailed(st) && far != nullptr)
        st = setAreas(loops);
    if (!geoFailed(st) && far != nullptr) {
        std::vector<GeoRegion*> pTops, qTops;
        st = topRegions(p, pTops);
        if (!geoFailed(st))
            st = topRegions(q, qTops);
        if (!geoFailed(st))
            st = findFarHoles(*ps, *qs, pTops, qTops, loops, *far);
    }
    if (far != nullptr) {
        // The mark keeps the far holes out of the copying below, so they do not also enter the
        // nesting as separate loops.
        for (GeoRegion* h : far->holes)
            h->link = &g_skipMark;
    }
    if (!geoFailed(st))
        st = geoCopyUncutParts(p, loops);
    if (!geoFailed(st) && q != nullptr)
        st = geoCopyUncutParts(q, loops);
    if (far != nullptr) {
        // Null is the value these links had before, as findFarHoles accepts only holes without
        // pieces. This runs on failure as well, so no mark is left behind in the input trees.
        for (GeoRegion* h : far->holes)
            h->link = nullptr;
        // Loops are marked only now: the failure paths below free them.
        for (size_t i = 0; i < far->holes.size(); ++i)
            far->outline[i]->spare = far->outline[i];
    }
    if (!geoFailed(st)) {
        // Contourless copies must go first, because setAreas passes the edges of each remaining
        // region to the area computation.
        dropContourless(loops);
        st = setAreas(loops);
    }
    if (geoFailed(st)) {
        geoFreeRegionList(loops);
        if (far != nullptr) {
            // The outline pointers would refer to loops that were just freed.
            far->holes.clear();
            far->outline.clear();
        }
    }
    return st;
}

// Undoes the cutting for a tree by releasing the piece rings held in `link`. It must come after
// tracing and after the copying of uncut parts, which both depend on the pieces.
void freeTreePieces(GeoRegion* tree)
{
    if (tree != nullptr)
        forTree(tree, [](GeoRegion* r) { geoFreePieceRing(r->link); });
}

// Whether some contour of x's tree meets some contour of y's tree.
GeoStatus treesMeet(GeoRegion* x, GeoRegion* y, bool& meet)
{
    std::vector<GeoRegion*> xs, ys;
    GeoStatus st = treeRegions(x, xs);
    if (!geoFailed(st))
        st = treeRegions(y, ys);
    meet = false;
    for (size_t i = 0; i < xs.size() && !meet && !geoFailed(st); ++i) {
        for (size_t j = 0; j < ys.size() && !meet; ++j) {
            // The box test with its margin is a cheap filter; the path test runs only on pairs
            // that pass it.
            if (!geoBoxesMeet(xs[i]->boxMin, xs[i]->boxMax, ys[j]->boxMin, ys[j]->boxMax, GEO_BOX_MARGIN))
                continue;
            int m = 0;
            st = geoPathsMeet(xs[i]->edges->path, ys[j]->edges->path, m);
            // This leaves only the inner loop; the outer one stops through its own check of the
            // status. `meet` is still false then, so callers have to look at the status first.
            if (geoFailed(st))
                break;
            meet = m != 0;
        }
    }
    return st;
}

// Two sets of regions whose contours meet without crossing (regions side by
// side sharing a stretch of contour): their union by the combine machinery,
// which takes shared stretches out; GEO_NOTHING_TO_DO when no contours meet
// or nothing merges.
GeoStatus mergeTouching(const std::vector<GeoRegion*>& ps, const std::vector<GeoRegion*>& qs, GeoRegion*& out)
{
    bool meet = false;
    GeoStatus st = GEO_OK;
    // One meeting pair is enough to go on, so both loops stop at the first hit and the copying
    // below is done only when a union could change something.
    for (size_t i = 0; i < ps.size() && !meet && !geoFailed(st); ++i)
        for (size_t j = 0; j < qs.size() && !meet && !geoFailed(st); ++j)
            if (geoBoxesMeet(ps[i]->boxMin, ps[i]->boxMax, qs[j]->boxMin, qs[j]->boxMax, GEO_BOX_MARGIN))
                st = treesMeet(ps[i], qs[j], meet);
    if (geoFailed(st))
        return st;
    if (!meet)
        return GEO_NOTHING_TO_DO;
    GeoRegion* copies = nullptr;
    for (const std::vector<GeoRegion*>* set : {&ps, &qs}) {
        for (GeoRegion* x : *set) {
            GeoRegion* next = x->next;
            GeoRegion* prev = x->prev;
            // The region is made a ring of one for the copy, so that its siblings are not copied
            // with it.
            x->next = x;
            x->prev = x;
            GeoRegion* copy = nullptr;
            st = geoCopyRegionList(1, x, &copy);
            // The links are put back before the status is checked, so the caller's ring is whole
            // again on failure too.
            x->next = next;
            x->prev = prev;
            if (geoFailed(st))
                break;
            // The union works on copies gathered in one ring, so the regions of both trees stay
            // unchanged whatever happens to it.
            geoRingSplice(copies, copy);
        }
        if (geoFailed(st))
            break;
    }
    const int32_t before = geoRingCount(copies);
    if (!geoFailed(st))
        st = geoUnionRegions(copies);
    // An unchanged count is read as "nothing merged": 3 copies in and 3 out gives
    // GEO_NOTHING_TO_DO and the copies are dropped, while 3 in and 2 out is returned as the
    // result.
    if (!geoFailed(st) && geoRingCount(copies) == before) {
        geoFreeRegionList(copies);
        return GEO_NOTHING_TO_DO;
    }
    if (geoFailed(st)) {
        geoFreeRegionList(copies);
        return st;
    }
    out = copies;
    return GEO_OK;
}

// Two trees whose contours do not cross: when a top region of one lies
// inside (or on) a top region of the other, the union is the selection of
// the nested copies of all their contours (a region inside another's
// material is absorbed, one inside a hole stays as an island); otherwise
// there is nothing to do.
GeoStatus mergeNested(GeoRegion* p, GeoRegion* q, GeoRegion*& out)
{
    std::vector<GeoRegion*> ps, qs;
    GeoStatus st = topRegions(p, ps);
    if (!geoFailed(st))
        st = topRegions(q, qs);
    if (geoFailed(st))
        return st;
    // A single nested pair sends both whole trees through the nesting; the remaining pairs need no
    // test, as the selection sorts them out.
    bool nested = false;
    for (GeoRegion* x : ps) {
        for (GeoRegion* y : qs) {
            if (!geoBoxesMeet(x->boxMin, x->boxMax, y->boxMin, y->boxMax, GEO_BOX_MARGIN))
                continue;
            int16_t code = GEO_APART;
            st = geoRegionContainment(x, y, code);
            if (geoFailed(st))
                return st;
            if (code == GEO_FIRST_INSIDE || code == GEO_SECOND_INSIDE || code == GEO_COINCIDENT) {
                nested = true;
                break;
            }
        }
        if (nested)
            break;
    }
    // Neither contains the other, but the contours may still share a stretch, which is left to
    // mergeTouching.
    if (!nested)
        return mergeTouching(ps, qs, out);
    GeoRegion* copies = nullptr;
    st = geoCopyUncutParts(p, copies);
    if (!geoFailed(st))
        st = geoCopyUncutParts(q, copies);
    if (!geoFailed(st)) {
        // The trees may be wrappers, whose copies have no contour to compute an area from. The
        // areas in turn have to be set before geoNestAndSelect, which drops regions by them.
        dropContourless(copies);
        st = setAreas(copies);
    }
    if (!geoFailed(st))
        st = geoNestAndSelect(copies);
    if (geoFailed(st)) {
        geoFreeRegionList(copies);
        return st;
    }
    out = copies;
    return GEO_OK;
}

} // namespace

// ---------------------------------------------------------------------------
// Two contours

GeoStatus geoTraceContourLoops(GeoPiece* a, GeoPiece* b, GeoRegion*& loops)
{
    loops = nullptr;
    // Only the first ring is required; a null `b` just offers no starting pieces.
    if (a == nullptr)
        return GEO_BAD_ARG;
    bool crossed = false;
    GeoStatus st = GEO_OK;
    // Scans from the head of the ring each time. The outer loop ends because a loop without
    // failure marks at least its first piece as used, so the number of unused pieces keeps
    // falling.
    auto firstUnused = [](GeoPiece* ring) -> GeoPiece* {
        GeoPiece* x = ring;
        if (x == nullptr)
            return nullptr;
        do {
            if (!x->used)
                return x;
            x = x->next;
        } while (x != ring);
        return nullptr;
    };
    for (;;) {
        GeoPiece* first = firstUnused(a);
        if (first == nullptr)
            first = firstUnused(b);
        if (first == nullptr)
            break;
        // The state is handed by reference to the classification at successive junctions, so it
        // can carry over from one to the next. It is reset for each loop so that nothing leaks in
        // from the one before.
        int16_t state = GEO_NO_OVERLAP;
        const GeoPathPoint start = first->path->points[0];
        GeoEdge* edges = nullptr;
        // The box starts from the empty-box constants and is widened piece by piece along the
        // loop.
        GeoPathPoint boxMin{GEO_BOX_EMPTY_MIN, GEO_BOX_EMPTY_MIN};
        GeoPathPoint boxMax{GEO_BOX_EMPTY_MAX, GEO_BOX_EMPTY_MAX};
        GeoPiece* l = first;
        bool closed = false;
        while (!closed) {
            if (l->next == nullptr || l->otherLeaving == nullptr) {
                st = GEO_NO_NEIGHBOUR;
                break;
            }
            // Where a piece ends there are two ways on: `m` follows the same contour, `s` leaves
            // along the other one.
            GeoPiece* m = l->next;
            GeoPiece* s = l->otherLeaving;
            GeoPiece* chosen = nullptr;
            const GeoPath* lp = l->path;
            // A loop closes only if one of the ways on is the first piece and the end point also
            // lies at the start point; the limit applies to the squared distance. This test has to
            // precede the `used` tests, because the first piece is marked used after the first
            // step and would otherwise be ruled out as a way on.
            if ((m == first || s == first) && lp != nullptr && lp->pointCount > 0 &&
                geoDistanceSqr(lp->points[lp->pointCount - 1], start) < GEO_OVERLAY_CLOSE) {
                closed = true;
            } else if (m->used && s->used) {
                // Both ways are taken and the loop is not closed, so there is no way to complete
                // it.
                st = GEO_NOT_FOUND;
                break;
            } else if (s->used) {
                // With one way already used the choice is forced. It does not count as a crossing,
                // since no classification was made.
                chosen = m;
            } else if (m->used) {
                chosen = s;
            } else {
                GeoPiece* o = m->otherArriving;
                if (o == nullptr) {
                    st = GEO_NO_NEIGHBOUR;
                    break;
                }
                int16_t verdict = 0;
                int16_t overlap = 0;
                // Both ways are free, so the geometry of the four pieces at the junction decides
                // whether the contours cross there or merely touch. On a crossing the trace
                // changes to the other contour; otherwise it stays on its own.
                st = geoClassifyPieceCrossing(l, o, s, m, verdict, state, overlap, GEO_CLASSIFY_TOLERANCE);
                if (geoFailed(st))
                    break;
                if (verdict == GEO_CROSS) {
                    chosen = s;
                    crossed = true;
                } else if (verdict == GEO_STAY) {
                    chosen = m;
                } else {
                    st = GEO_BAD_CODE;
                    break;
                }
            }
            GeoEdge* edge = new (std::nothrow) GeoEdge;
            if (edge == nullptr) {
                st = GEO_NO_MEMORY;
                break;
            }
            edge->path = l->path;
            l->used = 1;
            geoRingAppend(edge, edges);
            if (l->path != nullptr)
                geoExtendBox(l->path->boxMin, l->path->boxMax, boxMin, boxMax);
            if (!closed)
                l = chosen;
        }
        GeoRegion* loop = nullptr;
        if (!geoFailed(st))
            st = geoCreateRegion(edges, nullptr, 0, &loop);
        if (geoFailed(st)) {
            // The unfinished loop is not yet in a region, so its edges are freed separately; the
            // finished loops are freed after the outer loop.
            geoFreeEdgeRing(edges);
            break;
        }
        loop->boxMin = boxMin;
        loop->boxMax = boxMax;
        geoRingAppend(loop, loops);
    }
    // If no junction was a true crossing, the contours only touch and the loops just repeat them.
    // They are discarded and the caller is told that there is nothing to do.
    if (geoFailed(st) || !crossed) {
        geoFreeRegionList(loops);
        return geoFailed(st) ? st : GEO_NOTHING_TO_DO;
    }
    return GEO_OK;
}

// Overlays two contours without changing them. A result other than GEO_OK leaves `loops` null;
// GEO_NOTHING_TO_DO means that the contours do not properly cross.
GeoStatus geoOverlayContours(GeoEdge* a, GeoEdge* b, GeoRegion*& loops)
{
    loops = nullptr;
    if (a == nullptr || b == nullptr)
        return GEO_EMPTY_RING;
    GeoCrossing* ring = nullptr;
    GeoStatus st = geoEdgeCrossings(a, b, ring);
    if (geoFailed(st))
        return st;
    // Closed contours that cross do so at two points or more, so a lone record can only be a
    // touch.
    if (!geoRingHasSeveral(ring)) {
        geoRingFreeAll(ring);
        return GEO_NOTHING_TO_DO;
    }
    st = geoSortCrossings(GEO_SIDE_A, ring);
    if (!geoFailed(st))
        st = geoMergeDuplicateCrossings(ring, GEO_DUPLICATE_DISTANCE, GEO_DUPLICATE_PARAMETER);
    // Asked again because merging may have reduced the ring: two records at the same corner become
    // one, and a single point cannot divide the contours.
    if (!geoFailed(st) && !geoRingHasSeveral(ring)) {
        geoRingFreeAll(ring);
        return GEO_NOTHING_TO_DO;
    }
    // The piece rings are held by two temporary regions.
    GeoRegion holderA, holderB;
    if (!geoFailed(st))
        st = geoCutPieces(ring, GEO_SIDE_A, a, &holderA);
    // The ring is still ordered along the first contour; the second has to be cut in its own
    // order.
    if (!geoFailed(st))
        st = geoSortCrossings(GEO_SIDE_B, ring);
    if (!geoFailed(st))
        st = geoCutPieces(ring, GEO_SIDE_B, b, &holderB);
    if (!geoFailed(st))
        st = geoLinkPieces(ring);
    GeoRegion* traced = nullptr;
    if (!geoFailed(st))
        st = geoTraceContourLoops(holderA.link, holderB.link, traced);
    geoRingFreeAll(ring);
    geoFreePieceRing(holderA.link);
    geoFreePieceRing(holderB.link);
    // GEO_NOTHING_TO_DO is not a failure but also carries no loops, hence the test for GEO_OK
    // exactly.
    if (st == GEO_OK)
        loops = traced;
    else
        geoFreeRegionList(traced);
    return st;
}

// Uses each region's `area` to tell outlines from holes, so both must have it set. Children are
// not looked at. `out` is written only on success.
GeoStatus geoClipRegions(GeoRegion* a, GeoRegion* b, GeoRegion*& out)
{
    // Both contours have to be closed and their edges have to join up, since the loop tracing
    // follows them end to end.
    if (a == nullptr || b == nullptr || a->edges == nullptr || b->edges == nullptr ||
        geoEdgeRingOpen(a->edges) || geoEdgeRingOpen(b->edges) || !geoEdgesChain(a->edges) ||
        !geoEdgesChain(b->edges))
        return GEO_BAD_ARG;
    GeoRegion* loops = nullptr;
    GeoStatus st = geoOverlayContours(a->edges, b->edges, loops);
    if (st != GEO_OK)
        return st;
    st = geoDropShortLinesInRegions(loops, GEO_LOOP_MIN_SEGMENT);
    if (!geoFailed(st))
        st = setAreas(loops);
    if (geoFailed(st)) {
        geoFreeRegionList(loops);
        return st;
    }
    // The most negative loop of orientation 1 and the most positive other.
    const GeoRegion* mostNegative = nullptr;
    const GeoRegion* mostPositive = nullptr;
    GeoRegion* l = loops;
    for (int32_t i = 0, n = geoRingCount(loops); i < n; ++i, l = l->next) {
        // Loops between -1e-6 and 0 are treated as non-negative, so a sliver cannot become the
        // outline. With areas -20, -3, 5 and 0, the negative pick is -20 and the positive pick is
        // 5.
        if (l->area <= -1e-6) {
            if (mostNegative == nullptr || l->area < mostNegative->area)
                mostNegative = l;
        } else if (mostPositive == nullptr || l->area > mostPositive->area) {
            mostPositive = l;
        }
    }
    const double areaA = a->area, areaB = b->area;
    GeoRegion* kept = nullptr;
    while (loops != nullptr) {
        GeoRegion* x = nullptr;
        geoRingPop(loops, x);
        bool keep = false;
        // Two outlines keep the lowest negative loop and all positive ones: from -90, -4 and 6,
        // the loops -90 and 6 stay. Two holes keep the positive loops except the largest. An
        // outline with a hole keeps just the positive loops.
        if (areaA <= 0.0 && areaB <= 0.0)
            keep = x->area > 0.0 || x == mostNegative;
        else if (areaA > 0.0 && areaB > 0.0)
            keep = x->area > 0.0 && x != mostPositive;
        else
            keep = x->area > 0.0;
        if (!keep) {
            geoFreeRegionList(x);
            continue;
        }
        geoRingAppend(x, kept);
        // A contour of one edge is already in the merged form.
        if (x->edges != nullptr && x->edges->next != x->edges) {
            st = geoMergeEdgeRing(x->edges);
            // The loop was appended to `kept` before the merge, so the two rings freed below still
            // hold all remaining loops.
            if (geoFailed(st))
                break;
        }
    }
    if (geoFailed(st)) {
        geoFreeRegionList(loops);
        geoFreeRegionList(kept);
        return st;
    }
    out = kept;
    return GEO_OK;
}

// ---------------------------------------------------------------------------
// Regions with holes

namespace {

// Collects the records of all contour pairs between the two trees, then runs the overlay. With
// `far` given, holes that qualify are reported there instead of being copied into `loops`.
GeoStatus overlayRegionTrees(GeoRegion* p, GeoRegion* q, GeoRegion*& loops, FarHoles* far)
{
    loops = nullptr;
    if (p == nullptr || q == nullptr)
        return GEO_BAD_ARG;
    std::vector<GeoRegion*> ps, qs, all;
    GeoStatus st = treeRegions(p, ps);
    if (!geoFailed(st))
        st = treeRegions(q, qs);
    if (geoFailed(st))
        return st;
    GeoCrossing* pool = nullptr;
    for (GeoRegion* x : ps) {
        for (GeoRegion* y : qs) {
            if (!geoBoxesMeet(x->boxMin, x->boxMax, y->boxMin, y->boxMax, GEO_BOX_MARGIN))
                continue;
            st = pairCrossings(x->edges, y->edges, pool);
            if (geoFailed(st))
                break;
        }
        if (geoFailed(st))
            break;
    }
    // No record at all means that no contours meet; nothing has been changed in the trees yet, so
    // it can return without restoring anything.
    if (geoFailed(st) || pool == nullptr) {
        geoRingFreeAll(pool);
        return geoFailed(st) ? st : GEO_NOTHING_TO_DO;
    }
    try {
        // Contours of both trees are cut in one pass, because each record has to end up on both of
        // its contours before the pieces can be linked.
        all = ps;
        all.insert(all.end(), qs.begin(), qs.end());
    } catch (const std::bad_alloc&) {
        geoRingFreeAll(pool);
        return GEO_NO_MEMORY;
    }
    // All regions start as uncut; cutAlongRecords sets 0 where it finds records.
    forTree(p, [](GeoRegion* r) { r->workA = 1; });
    forTree(q, [](GeoRegion* r) { r->workA = 1; });
    // q must be traced as a ring of its own.
    GeoRegion* qNext = q->next;
    GeoRegion* qPrev = q->prev;
    q->next = q;
    q->prev = q;
    st = overlayTrees(p, q, pool, all, loops, far, &ps, &qs);
    // The sibling links are restored and the pieces freed on success and failure alike, so the
    // trees come back in their former shape.
    q->next = qNext;
    q->prev = qPrev;
    geoRingFreeAll(pool);
    freeTreePieces(p);
    freeTreePieces(q);
    return st;
}

// Hangs copies of the far holes under their outline loops, found in the
// selected tree by their marks; false when a loop is missing (the caller
// then merges without the shortcut). The marks are cleared.
GeoStatus attachFarHoles(GeoRegion* tree, FarHoles& far, bool& complete)
{
    GeoStatus st = GEO_OK;
    // Counts the holes that really found their loop; comparing it with the total is how a lost
    // loop is noticed.
    size_t attached = 0;
    auto visit = [&](GeoRegion* r) {
        if (r->spare == nullptr)
            return;
        for (size_t i = 0; i < far.holes.size() && !geoFailed(st); ++i) {
            // The whole list is searched because one loop can own several holes. Loops are
            // compared by address, so this works only on the regions that the overlay itself made
            // and not on copies of them.
            if (far.outline[i] != r)
                continue;
            GeoRegion* h = far.holes[i];
            GeoRegion* next = h->next;
            GeoRegion* prev = h->prev;
            // Isolated for the copy so that only this hole is copied and not its siblings; the
            // links are restored right after.
            h->next = h;
            h->prev = h;
            GeoRegion* copy = nullptr;
            st = geoCopyRegionList(0, h, &copy);
            h->next = next;
            h->prev = prev;
            if (!geoFailed(st)) {
                geoRingAppend(copy, r->children);
                ++attached;
            }
        }
        r->spare = nullptr;
    };
    GeoRegion* t = tree;
    for (int32_t i = 0, n = geoRingCount(tree); i < n; ++i, t = t->next) {
        GeoRegion* next = t->next;
        forTree(t, visit);
        t = next->prev;
    }
    // A loop dropped by the selection is not visited, so its holes are not counted. With 3 holes
    // of which 1 belonged to a dropped loop, 2 are attached and `complete` is false.
    complete = attached == far.holes.size();
    return st;
}

} // namespace

// No far holes are split off here, so `loops` holds all the uncut contours too and can go straight
// to geoNestAndSelect.
GeoStatus geoOverlayRegionTrees(GeoRegion* p, GeoRegion* q, GeoRegion*& loops)
{
    return overlayRegionTrees(p, q, loops, nullptr);
}

// Needs the area of each region in the ring to be set. It takes the ring over: on success `ring`
// is the selected result, which may be empty, and on failure the remaining regions are freed.
GeoStatus geoNestAndSelect(GeoRegion*& ring)
{
    GeoRegion* root = nullptr;
    // A contourless root gives the insertion a common parent, so that top regions need no special
    // treatment.
    GeoStatus st = geoCreateRegion(nullptr, nullptr, 0, &root);
    if (geoFailed(st)) {
        geoFreeRegionList(ring);
        return st;
    }
    while (ring != nullptr) {
        GeoRegion* r = nullptr;
        geoRingPop(ring, r);
        // Written as a negated comparison so that an area that is not a number is dropped too,
        // along with loops too small to matter.
        if (!(std::fabs(r->area) > GEO_NEST_MIN_AREA)) {
            geoFreeRegionList(r);
            continue;
        }
        st = geoMergeEdgeRing(r->edges);
        if (!geoFailed(st))
            st = geoInsertIntoNesting(GEO_NEST_BY_CONTAINMENT, r, root);
        else
            geoFreeRegionList(r);
        if (geoFailed(st))
            break;
    }
    if (geoFailed(st)) {
        geoFreeRegionList(ring);
        geoFreeRegionList(root);
        return st;
    }
    // Counters can only be computed once all loops are in place, and the selection then reads
    // them, so this order is fixed.
    geoSetWindingCounters(0, root->children);
    geoSelectByWinding(0, 1, root);
    ring = root->children;
    // Detached first, so that freeing the root does not free the result.
    root->children = nullptr;
    geoFreeRegionList(root);
    return GEO_OK;
}

// Returns the union of two region trees as new regions and leaves `p` and `q` with the caller.
// GEO_NOTHING_TO_DO means they stay separate, and `out` is then not written.
GeoStatus geoMergeRegionPair(GeoRegion* p, GeoRegion* q, GeoRegion*& out)
{
    if (p == nullptr || q == nullptr)
        return GEO_BAD_ARG;
    if (!geoBoxesMeet(p->boxMin, p->boxMax, q->boxMin, q->boxMax, GEO_BOX_MARGIN))
        return GEO_NOTHING_TO_DO;
    // Trees with holes, and wrappers, need the full overlay with nesting. Two plain contours can
    // take the cheaper path through geoClipRegions.
    if (p->children != nullptr || q->children != nullptr || p->edges == nullptr || q->edges == nullptr) {
        GeoRegion* loops = nullptr;
        FarHoles far;
        GeoStatus st = overlayRegionTrees(p, q, loops, &far);
        if (st == GEO_NOTHING_TO_DO)
            return mergeNested(p, q, out);
        if (st != GEO_OK)
            return st;
        st = geoNestAndSelect(loops);
        bool complete = true;
        // Attaching must follow the selection, because the far holes were kept out of the nesting
        // and their loops have only now reached their final place.
        if (!geoFailed(st) && !far.holes.empty())
            st = attachFarHoles(loops, far, complete);
        // An outline loop may have been removed by the selection, and its holes would then be
        // lost. The overlay is therefore repeated with all contours included.
        if (geoFailed(st) || !complete) {
            // Without the shortcut: every contour through the nesting.
            geoFreeRegionList(loops);
            if (geoFailed(st))
                return st;
            st = geoOverlayRegionTrees(p, q, loops);
            if (st != GEO_OK)
                return st;
            st = geoNestAndSelect(loops);
            if (geoFailed(st))
                return st;
        }
        out = loops;
        return GEO_OK;
    }
    GeoRegion* kept = nullptr;
    GeoStatus st = geoClipRegions(p, q, kept);
    if (st == GEO_NOTHING_TO_DO)
        return mergeNested(p, q, out);
    if (st != GEO_OK)
        return st;
    // Unless both regions are outlines, the kept loops are returned as a plain ring, with no
    // outline to nest them under.
    if (!(p->area <= 0.0 && q->area <= 0.0)) {
        out = kept;
        return GEO_OK;
    }
    // A single loop is the outline alone; there are no holes to hang under it.
    if (kept != nullptr && kept->next == kept) {
        out = kept;
        return GEO_OK;
    }
    // Two outlines: the first loop of area 0 or below is the outline and the
    // others are its holes.
    GeoRegion* outline = nullptr;
    GeoRegion* l = kept;
    for (int32_t i = 0, n = geoRingCount(kept); i < n && outline == nullptr; ++i, l = l->next) {
        if (l->area <= 0.0)
            outline = l;
    }
    if (outline == nullptr) {
        geoFreeRegionList(kept);
        return GEO_NOT_FOUND;
    }
    // Once the outline is unlinked, what is left in the ring becomes its children. Kept areas 6,
    // -90 and 2 give the outline -90 with the holes 6 and 2.
    geoRingUnlink(outline, kept);
    outline->children = kept;
    out = outline;
    return GEO_OK;
}

// Lets two rings of several regions be merged as if each were one tree. Both rings remain with the
// caller; the wrappers exist only during the call.
GeoStatus geoMergeWrappedPair(GeoRegion* ring1, GeoRegion* ring2, GeoRegion*& out)
{
    if (ring1 == nullptr || ring2 == nullptr)
        return GEO_BAD_ARG;
    GeoRegion* p = ring1;
    GeoRegion* q = ring2;
    // A single region is passed as it is, which also leaves the shorter path for plain contours
    // open to it.
    if (ring1->next != ring1 && (p = newWrapper(ring1)) == nullptr)
        return GEO_NO_MEMORY;
    if (ring2->next != ring2 && (q = newWrapper(ring2)) == nullptr) {
        // Only a wrapper made here may be freed; otherwise `p` is the caller's own region.
        if (p != ring1)
            freeWrapper(p);
        return GEO_NO_MEMORY;
    }
    const GeoStatus st = geoMergeRegionPair(p, q, out);
    if (p != ring1)
        freeWrapper(p);
    if (q != ring2)
        freeWrapper(q);
    return st;
}

// Reorders the ring as a greedy chain: the first region stays, and each place is filled by the
// remaining region whose box meets the previous one and resembles it most. Neighbours thus tend to
// be merged early. The search is quadratic in the number of regions.
GeoStatus geoOrderByNearestBox(GeoRegion*& ring)
{
    const int32_t n = geoRingCount(ring);
    if (n < 3)
        return GEO_OK;
    GeoRegion** items = geoAllocArray<GeoRegion*>(n);
    // Nothing has been relinked yet, so the ring is unchanged on this failure.
    if (items == nullptr)
        return GEO_NO_MEMORY;
    GeoRegion* r = ring;
    for (int32_t i = 0; i < n; ++i, r = r->next)
        items[i] = r;
    for (int32_t done = 1; done < n; ++done) {
        const GeoRegion* cur = items[done - 1];
        int32_t best = -1;
        double bestScore = 0.0;
        for (int32_t j = done; j < n; ++j) {
            const GeoRegion* c = items[j];
            if (!geoBoxesMeet(cur->boxMin, cur->boxMax, c->boxMin, c->boxMax, GEO_BOX_MARGIN))
                continue;
            const double d1 = cur->boxMin.x - c->boxMin.x, d2 = cur->boxMin.y - c->boxMin.y;
            const double d3 = cur->boxMax.x - c->boxMax.x, d4 = cur->boxMax.y - c->boxMax.y;
            // The sum of squared differences of the box corners, 0 for equal boxes. A box from
            // (0,0) to (10,10) against one from (1,0) to (12,10) gives 1 + 0 + 4 + 0 = 5. On a tie
            // the earlier region wins.
            const double score = d1 * d1 + d2 * d2 + d3 * d3 + d4 * d4;
            if (best < 0 || score < bestScore) {
                bestScore = score;
                best = j;
            }
        }
        // When no remaining box meets the current one, the chain starts afresh with the next
        // region in the present order.
        if (best < 0)
            best = done;
        GeoRegion* chosen = items[best];
        // The regions in between are shifted, not swapped, so they keep their relative order: A B
        // C D with D chosen for the second place becomes A D B C.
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

// Replaces a ring of regions by their union. Regions are consumed in the process, and on failure
// all that are still held are freed.
GeoStatus geoUnionForOutlines(GeoRegion*& ring)
{
    if (ring == nullptr)
        return GEO_EMPTY_RING;
    if (ring->next == ring)
        return GEO_OK;
    // The overlay takes a non-null `link` as the sign of a cut contour, so leftovers must be
    // cleared before the first merge.
    geoClearPieceLinks(ring);
    GeoRegion* isolated = nullptr;
    // Regions that geoSplitIsolated sets apart skip the pairwise merging and rejoin the result at
    // the end.
    GeoStatus st = geoSplitIsolated(ring, isolated);
    if (!geoFailed(st))
        st = geoOrderByNearestBox(ring);
    // Every touching region in a wrapper of its own.
    GeoRegion* queue = nullptr;
    while (!geoFailed(st) && ring != nullptr) {
        GeoRegion* r = nullptr;
        geoRingPop(ring, r);
        GeoRegion* w = newWrapper(r);
        if (w == nullptr) {
            geoFreeRegionList(r);
            st = GEO_NO_MEMORY;
            break;
        }
        geoRingAppend(w, queue);
    }
    // Each round takes two wrappers out and puts one back, so the queue shrinks by one: 5 wrappers
    // need 4 rounds. A wrapper may hold several regions, namely the union so far of those it
    // stands for.
    while (!geoFailed(st) && queue != nullptr && queue->next != queue) {
        GeoRegion* w1 = nullptr;
        GeoRegion* w2 = nullptr;
        geoRingPop(queue, w1);
        geoRingPop(queue, w2);
        GeoRegion* merged = nullptr;
        st = geoMergeWrappedPair(w1->children, w2->children, merged);
        if (st == GEO_NOTHING_TO_DO) {
            // Nothing merged, so both rings simply move together into one wrapper, without
            // copying. They can still merge with regions met in later rounds.
            merged = w1->children;
            geoRingSplice(merged, w2->children);
            st = GEO_OK;
        } else if (!geoFailed(st)) {
            // The merge result is made of new regions, so the sources are no longer needed.
            geoFreeRegionList(w1->children);
            geoFreeRegionList(w2->children);
        }
        if (geoFailed(st)) {
            // Back in the queue, the two wrappers and their children are reached by the cleanup
            // below.
            geoRingAppend(w1, queue);
            geoRingAppend(w2, queue);
            break;
        }
        // By now these children have been freed or are part of `merged`, so the pointer must not
        // be followed again.
        w1->children = nullptr;
        freeWrapper(w1);
        w2->children = merged;
        geoRingAppend(w2, queue);
    }
    if (geoFailed(st)) {
        geoFreeRegionList(queue); // wrappers with their children
        geoFreeRegionList(ring);
        geoFreeRegionList(isolated);
        return st;
    }
    GeoRegion* result = nullptr;
    // The queue is empty when every region was isolated.
    if (queue != nullptr) {
        result = queue->children;
        freeWrapper(queue);
    }
    geoRingSplice(result, isolated);
    ring = result;
    return GEO_OK;
}

// ---------------------------------------------------------------------------
// Self-overlaps

GeoStatus geoResolveRegionSelfOverlap(GeoRegion* tree, GeoRegion*& out)
{
    // Overlays the contours of one tree with each other. `tree` stays with the caller and `out`
    // receives unnested loops with their areas set. GEO_NOTHING_TO_DO means that no two of its
    // contours meet.
    out = nullptr;
    if (tree == nullptr)
        return GEO_BAD_ARG;
    std::vector<GeoRegion*> regions;
    GeoStatus st = treeRegions(tree, regions);
    if (geoFailed(st))
        return st;
    // Every pair of the region's contours once (a contour never with itself).
    GeoCrossing* pool = nullptr;
    for (size_t i = 0; i < regions.size() && !geoFailed(st); ++i) {
        // Starting at `i + 1` avoids testing a pair twice: three contours give the pairs 0-1, 0-2
        // and 1-2.
        for (size_t j = i + 1; j < regions.size(); ++j) {
            GeoRegion* x = regions[i];
            GeoRegion* y = regions[j];
            if (!geoBoxesMeet(x->boxMin, x->boxMax, y->boxMin, y->boxMax, GEO_BOX_MARGIN))
                continue;
            st = pairCrossings(x->edges, y->edges, pool);
            if (geoFailed(st))
                break;
        }
    }
    if (geoFailed(st) || pool == nullptr) {
        geoRingFreeAll(pool);
        return geoFailed(st) ? st : GEO_NOTHING_TO_DO;
    }
    forTree(tree, [](GeoRegion* r) { r->workA = 1; });
    GeoRegion* next = tree->next;
    GeoRegion* prev = tree->prev;
    // Taken out of its ring so that the tracing covers this tree alone; the links are restored
    // whatever the overlay returns.
    tree->next = tree;
    tree->prev = tree;
    st = overlayTrees(tree, nullptr, pool, regions, out);
    tree->next = next;
    tree->prev = prev;
    geoRingFreeAll(pool);
    freeTreePieces(tree);
    return st;
}

// Replaces the regions whose own contours meet by the selected loops of their overlay and passes
// the others on unchanged. On failure `ring` still returns the regions finished so far, so the
// caller has to free them.
GeoStatus geoResolveSelfOverlaps(GeoRegion*& ring)
{
    if (ring == nullptr)
        return GEO_EMPTY_RING;
    GeoRegion* done = nullptr;
    GeoStatus st = GEO_OK;
    while (ring != nullptr) {
        GeoRegion* r = nullptr;
        geoRingPop(ring, r);
        GeoRegion* parts = nullptr;
        st = geoResolveRegionSelfOverlap(r, parts);
        if (geoFailed(st)) {
            geoFreeRegionList(r);
            break;
        }
        if (st == GEO_NOTHING_TO_DO) {
            geoRingAppend(r, done);
            st = GEO_OK;
            continue;
        }
        st = geoNestAndSelect(parts);
        // The loops are separate regions, so the source is freed whether or not the selection
        // succeeded.
        geoFreeRegionList(r);
        if (geoFailed(st))
            break;
        geoRingSplice(done, parts);
    }
    if (geoFailed(st))
        geoFreeRegionList(ring);
    ring = done;
    return st;
}

namespace {

// The loops of one self-crossing contour, nested by containment under
// `root`, reduced to those that bound the nonzero area: `winding` is the
// count of the loops round the parent's inside (outline-directed loops, area
// 0 or below, count +1; the others -1). Kept loops move to `kept`, turned
// to an outline where the outside is on their outer side and to a hole
// where it is on their inner side; the rest are freed.
GeoStatus keepNonzeroBoundaries(GeoRegion* ring, int winding, GeoRegion*& kept)
{
    // Recurses through the nesting and consumes it: each region is either moved to `kept` or
    // freed. After a failure the walk goes on only to free what is left.
    GeoStatus st = GEO_OK;
    while (ring != nullptr) {
        GeoRegion* r = nullptr;
        geoRingPop(ring, r);
        GeoRegion* children = r->children;
        // Detached so that the region can be kept or freed without its children, which are handled
        // on their own; `kept` is therefore a flat ring.
        r->children = nullptr;
        const int inside = winding + (r->area <= 0.0 ? 1 : -1);
        if (!geoFailed(st))
            st = keepNonzeroBoundaries(children, inside, kept);
        else
            geoFreeRegionList(children);
        // A loop is a boundary only if the count is zero on exactly one of its sides. A loop of
        // area -100 goes from 0 to 1 and is kept; a loop of -20 inside it goes from 1 to 2 and is
        // dropped; one of +20 inside it goes from 1 to 0 and is kept as a hole.
        if (!geoFailed(st) && (winding == 0) != (inside == 0)) {
            // An outline where the nonzero area begins, a hole where it ends.
            const bool outline = winding == 0;
            // True when the direction does not fit the role: an outline with positive area, or a
            // hole with area 0 or below. A positive loop at the top goes from 0 to -1, so it
            // begins nonzero area and is turned into an outline.
            if ((r->area > 0.0) == outline)
                st = geoReverseRegion(r);
            if (!geoFailed(st)) {
                geoRingAppend(r, kept);
                continue;
            }
        }
        geoFreeRegionList(r);
    }
    return st;
}

// Turns the loops of one self-crossing contour into regions by the nonzero rule. The loops must
// have their areas set, since both the size limit and the winding count use them. On failure
// everything is freed and `loops` is null.
GeoStatus nonzeroRegionsOfLoops(GeoRegion*& loops)
{
    GeoRegion* root = nullptr;
    GeoStatus st = geoCreateRegion(nullptr, nullptr, 0, &root);
    if (geoFailed(st)) {
        geoFreeRegionList(loops);
        return st;
    }
    while (loops != nullptr && !geoFailed(st)) {
        GeoRegion* r = nullptr;
        geoRingPop(loops, r);
        // Loops too small to matter, or with an area that is not a number, are dropped before they
        // can affect the nesting.
        if (!(std::fabs(r->area) > GEO_NEST_MIN_AREA)) {
            geoFreeRegionList(r);
            continue;
        }
        st = geoInsertIntoNesting(GEO_NEST_BY_CONTAINMENT, r, root);
    }
    GeoRegion* tree = root->children;
    // The nested loops are taken off the root before it is freed; from here on they are owned
    // through `tree`.
    root->children = nullptr;
    geoFreeRegionList(root);
    if (geoFailed(st)) {
        geoFreeRegionList(loops);
        geoFreeRegionList(tree);
        return st;
    }
    GeoRegion* kept = nullptr;
    st = keepNonzeroBoundaries(tree, 0, kept);
    // The kept loops come back as a flat ring, so they are nested and selected once more before
    // the descendants are lifted. If none was kept, both steps are skipped and the result is
    // empty.
    if (!geoFailed(st) && kept != nullptr)
        st = geoNestAndSelect(kept);
    if (!geoFailed(st) && kept != nullptr)
        st = geoLiftDescendants(kept);
    if (geoFailed(st))
        geoFreeRegionList(kept);
    loops = geoFailed(st) ? nullptr : kept;
    return st;
}

// The self-crossing test takes lines and arcs: a contour with Beziers is
// left as it is (welded as drawn, as before).
GeoStatus selfCrossingLoops(GeoRegion* r, GeoRegion*& loops)
{
    // Only the first edge is examined, which is enough because the caller passes contours of a
    // single edge.
    const GeoPath* path = r->edges->path;
    for (int32_t i = 0; path != nullptr && i < path->pointCount; ++i)
        if (path->codes[i] == GEO_CODE_BEZIER_CONTROL || path->codes[i] == GEO_CODE_BEZIER_START)
            return GEO_NOTHING_TO_DO;
    return geoRegionsFromSelfCrossings(r, loops);
}

} // namespace

// Handles one region at a time and puts the resulting regions in its place. As in
// geoResolveSelfOverlaps, a failure frees the regions not yet handled and returns the finished
// ones in `ring`.
GeoStatus geoResolveSelfCrossings(GeoRegion*& ring)
{
    if (ring == nullptr)
        return GEO_EMPTY_RING;
    GeoRegion* done = nullptr;
    GeoStatus st = GEO_OK;
    while (ring != nullptr) {
        GeoRegion* r = nullptr;
        geoRingPop(ring, r);
        // Only closed contours of one edge and without children are tested; the others are passed
        // on unchanged.
        const bool single = r->children == nullptr && r->edges != nullptr && r->edges->next == r->edges &&
                            (r->flags & GEO_REGION_OPEN) == 0;
        GeoRegion* loops = nullptr;
        st = single ? selfCrossingLoops(r, loops) : GEO_NOTHING_TO_DO;
        if (st == GEO_NOTHING_TO_DO) {
            geoRingAppend(r, done);
            st = GEO_OK;
            continue;
        }
        // The loops take the place of the region, so it is freed on success and on failure, but
        // only after the unchanged case was dealt with above.
        geoFreeRegionList(r);
        if (!geoFailed(st))
            st = nonzeroRegionsOfLoops(loops);
        if (geoFailed(st)) {
            geoFreeRegionList(loops);
            break;
        }
        geoRingSplice(done, loops);
    }
    if (geoFailed(st))
        geoFreeRegionList(ring);
    ring = done;
    return st;
}
