#include "shapecore/kernel/crossing_records.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>

#include "shapecore/kernel/memory_manager.h"
#include "shapecore/kernel/path_ops.h"

namespace {

inline double dist2(const GeoPathPoint& a, const GeoPathPoint& b)
{
    const double dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

inline bool boxesApart(const GeoPathPoint& minA, const GeoPathPoint& maxA, const GeoPathPoint& minB,
                       const GeoPathPoint& maxB)
{
    return minA.x > maxB.x + GEO_BOX_MARGIN || minB.x > maxA.x + GEO_BOX_MARGIN || minA.y > maxB.y + GEO_BOX_MARGIN ||
           minB.y > maxA.y + GEO_BOX_MARGIN;
}

inline double clampUnit(double t) { return t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t); }
inline bool inParamWindow(double t) { return t >= -0.0001 && t <= 1.0001; }

// Sort key of a parameter: NaN sorts first, so that the order stays strict.
inline double paramKey(double t) { return std::isnan(t) ? -std::numeric_limits<double>::infinity() : t; }

// Sort key of one record on the side it is ordered by.
struct SortKey {
    int32_t segment;
    double t;
    GeoCrossing* record;
};

// Orders keys by (segment, parameter), keeping equal keys in their order:
// a counting pass over the segment numbers, then each segment's keys by
// parameter (insertion for the few a segment usually holds). `out` receives
// the result; `counts` has room for span + 1 entries.
void orderByCounting(const SortKey* in, SortKey* out, int32_t count, int32_t lowest, int32_t span, int32_t* counts)
{
    std::fill(counts, counts + span + 1, 0);
    for (int32_t i = 0; i < count; ++i)
        ++counts[in[i].segment - lowest + 1];
    for (int32_t k = 1; k <= span; ++k)
        counts[k] += counts[k - 1];
    for (int32_t i = 0; i < count; ++i)
        out[counts[in[i].segment - lowest]++] = in[i];
    // counts[k] is now the end of segment k's run.
    int32_t begin = 0;
    for (int32_t k = 0; k < span; ++k) {
        const int32_t end = counts[k];
        if (end - begin > 32) {
            std::stable_sort(out + begin, out + end, [](const SortKey& l, const SortKey& r) { return l.t < r.t; });
        } else {
            for (int32_t i = begin + 1; i < end; ++i) {
                const SortKey key = out[i];
                int32_t j = i;
                for (; j > begin && key.t < out[j - 1].t; --j)
                    out[j] = out[j - 1];
                out[j] = key;
            }
        }
        begin = end;
    }
}

GeoStatus sortBy(GeoCrossing*& ring, int fixedSide)
{
    if (ring == nullptr || ring->next == ring)
        return GEO_OK;
    // The keys are read in one walk round the ring into an array of their
    // own, so that the ordering does not chase record pointers (the ring is
    // not counted first: each walk of a ring scattered in memory costs a
    // cache miss per record). A ring already in order (the usual case on the
    // side the records were collected along) is left as it is. The array
    // grows by doubling; once the count is known, one block holds the keys
    // and the ordered keys.
    int64_t room = 64;
    SortKey* keys = geoAllocArrayUnzeroed<SortKey>(room);
    if (keys == nullptr)
        return GEO_NO_MEMORY;
    bool sorted = true;
    int32_t lowest = INT32_MAX, highest = INT32_MIN;
    int32_t count = 0;
    GeoCrossing* x = ring;
    for (int32_t i = 0;; ++i, x = x->next) {
        if (i > 0 && x == ring) {
            count = i;
            break;
        }
        if (i == room) {
            SortKey* grown = i < INT32_MAX / 2 ? geoReallocArrayUnzeroed(keys, room * 2) : nullptr;
            if (grown == nullptr) {
                geoFree(keys);
                return GEO_NO_MEMORY;
            }
            keys = grown;
            room *= 2;
        }
        const int side = fixedSide < 0 ? x->side : fixedSide;
        if (side != GEO_SIDE_A && side != GEO_SIDE_B) {
            geoFree(keys);
            return GEO_BAD_ARG;
        }
        const bool onB = side == GEO_SIDE_B;
        keys[i] = SortKey{onB ? x->segmentB : x->segmentA, paramKey(onB ? x->tB : x->tA), x};
        lowest = std::min(lowest, keys[i].segment);
        highest = std::max(highest, keys[i].segment);
        if (i > 0 && sorted) {
            const SortKey& p = keys[i - 1];
            sorted = p.segment < keys[i].segment || (p.segment == keys[i].segment && !(keys[i].t < p.t));
        }
    }
    if (sorted) {
        geoFree(keys);
        return GEO_OK;
    }
    if (room < 2 * static_cast<int64_t>(count)) {
        SortKey* grown = geoReallocArrayUnzeroed(keys, 2 * static_cast<int64_t>(count));
        if (grown == nullptr) {
            geoFree(keys);
            return GEO_NO_MEMORY;
        }
        keys = grown;
    }
    SortKey* ordered = keys + count;
    const int64_t span = static_cast<int64_t>(highest) - lowest + 1;
    int32_t* counts = nullptr;
    if (span <= 4 * static_cast<int64_t>(count) + 1024)
        counts = geoAllocArrayUnzeroed<int32_t>(span + 1);
    if (counts != nullptr) {
        orderByCounting(keys, ordered, count, lowest, static_cast<int32_t>(span), counts);
        geoFree(counts);
    } else {
        // Segment numbers spread too far for counting (or no room for the
        // counts): a stable comparison sort.
        std::copy(keys, keys + count, ordered);
        std::stable_sort(ordered, ordered + count, [](const SortKey& l, const SortKey& r) {
            return l.segment < r.segment || (l.segment == r.segment && l.t < r.t);
        });
    }
    for (int32_t i = 0; i < count; ++i) {
        ordered[i].record->next = ordered[(i + 1) % count].record;
        ordered[i].record->prev = ordered[(i + count - 1) % count].record;
    }
    ring = ordered[0].record;
    geoFree(keys);
    return GEO_OK;
}

// A growable stack of regions from the kernel allocator.
struct RegionStack {
    GeoRegion** items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;

    bool push(GeoRegion* r)
    {
        if (count == capacity) {
            const int64_t c = capacity == 0 ? 32 : static_cast<int64_t>(capacity) * 2;
            if (c > INT32_MAX)
                return false;
            GeoRegion** grown = items == nullptr ? geoAllocArray<GeoRegion*>(c) : geoReallocArray(items, c);
            if (grown == nullptr)
                return false;
            items = grown;
            capacity = static_cast<int32_t>(c);
        }
        items[count++] = r;
        return true;
    }
    GeoRegion* pop() { return items[--count]; }
    ~RegionStack() { geoFree(items); }
};

// Pushes a region's children so that the first child is taken first.
bool pushChildren(RegionStack& stack, GeoRegion* region)
{
    GeoRegion* head = region->children;
    if (head == nullptr)
        return true;
    GeoRegion* c = head->prev;
    while (true) {
        if (!stack.push(c))
            return false;
        if (c == head)
            return true;
        c = c->prev;
    }
}

// Every region of a tree in preorder (the region, then each child's tree in
// ring order).
GeoStatus flattenTree(GeoRegion* root, RegionStack& out)
{
    RegionStack work;
    if (!work.push(root))
        return GEO_NO_MEMORY;
    while (work.count > 0) {
        GeoRegion* r = work.pop();
        if (!out.push(r) || !pushChildren(work, r))
            return GEO_NO_MEMORY;
    }
    return GEO_OK;
}

} // namespace

// ---------------------------------------------------------------------------
// Collecting

GeoStatus geoEdgeCrossings(GeoEdge* a, GeoEdge* b, GeoCrossing*& ring)
{
    if (a == nullptr || b == nullptr || a->path == nullptr || b->path == nullptr)
        return GEO_EMPTY_RING;
    if (a == b)
        return GEO_OK;
    const GeoPath* pa = a->path;
    const GeoPath* pb = b->path;
    if (boxesApart(pa->boxMin, pa->boxMax, pb->boxMin, pb->boxMax))
        return GEO_OK;
    GeoHitList hits;
    // Within a segment index scope the second path's index is kept, so a
    // large contour met by many small ones is searched, not walked, each time.
    GeoStatus st = geoPathPathIntersectIndexed(pa, pb, geoCachedSegmentIndex(pb), hits);
    if (geoFailed(st))
        return st;
    GeoCrossing* made = nullptr;
    for (int32_t i = 0; i < hits.count; ++i) {
        const double tA = hits.paramsA[i], tB = hits.paramsB[i];
        if (!inParamWindow(tA) || !inParamWindow(tB)) {
            st = GEO_BAD_ARG;
            break;
        }
        GeoCrossing* r = new (std::nothrow) GeoCrossing;
        if (r == nullptr) {
            st = GEO_NO_MEMORY;
            break;
        }
        r->segmentA = hits.positionsA[i];
        r->segmentB = hits.positionsB[i];
        r->edgeA = a;
        r->edgeB = b;
        r->tA = clampUnit(tA);
        r->tB = clampUnit(tB);
        r->point = hits.points[i];
        geoRingAppend(r, made);
    }
    geoFreeHitList(hits);
    if (geoFailed(st)) {
        geoRingFreeAll(made);
        return st;
    }
    geoRingSplice(ring, made);
    return GEO_OK;
}

GeoStatus geoEdgeRingCrossings(GeoEdge* edge, GeoRegion* region, GeoCrossing*& ring)
{
    if (edge == nullptr || region == nullptr)
        return GEO_BAD_ARG;
    GeoCrossing* made = nullptr;
    GeoStatus st = GEO_OK;
    if (region->edges != nullptr)
        st = geoEdgeCrossings(edge, region->edges, made);
    if (!geoFailed(st) && region->children != nullptr) {
        GeoRegion* c = region->children;
        do {
            if (c->edges != nullptr) {
                st = geoEdgeCrossings(edge, c->edges, made);
                if (geoFailed(st))
                    break;
            }
            c = c->next;
        } while (c != region->children);
    }
    if (geoFailed(st)) {
        geoRingFreeAll(made);
        return st;
    }
    geoRingSplice(ring, made);
    return GEO_OK;
}

GeoStatus geoRegionTreeCrossings(GeoRegion* p, GeoRegion* q, GeoCrossing*& ring)
{
    if (p == nullptr || q == nullptr)
        return GEO_BAD_ARG;
    RegionStack others;
    GeoStatus st = flattenTree(q, others);
    if (geoFailed(st))
        return st;
    GeoCrossing* made = nullptr;
    RegionStack work;
    if (!work.push(p))
        return GEO_NO_MEMORY;
    while (work.count > 0) {
        GeoRegion* r = work.pop();
        if (boxesApart(r->boxMin, r->boxMax, q->boxMin, q->boxMax))
            continue; // with everything nested in it
        if (r->edges != nullptr) {
            for (int32_t i = 0; i < others.count; ++i) {
                if (others.items[i]->edges == nullptr)
                    continue;
                st = geoEdgeCrossings(r->edges, others.items[i]->edges, made);
                if (geoFailed(st)) {
                    geoRingFreeAll(made);
                    return st;
                }
            }
        }
        if (!pushChildren(work, r)) {
            geoRingFreeAll(made);
            return GEO_NO_MEMORY;
        }
    }
    geoRingSplice(ring, made);
    return GEO_OK;
}

// ---------------------------------------------------------------------------
// Ordering

GeoStatus geoSortCrossings(int side, GeoCrossing*& ring)
{
    if (side != GEO_SIDE_A && side != GEO_SIDE_B)
        return GEO_BAD_ARG;
    return sortBy(ring, side);
}

GeoStatus geoSortCrossingsBySide(GeoCrossing*& ring) { return sortBy(ring, -1); }

// ---------------------------------------------------------------------------
// Duplicates

int geoBetterPlace(int32_t segmentP, double tP, int32_t segmentG, double tG, double e)
{
    if (segmentP == segmentG) {
        if (std::fabs(tP - tG) < e) {
            if (tP < e && tG < e)
                return tG <= tP ? 2 : 1;
            if (tP > 1.0 - e && tG > 1.0 - e)
                return tG <= tP ? 1 : 2;
        }
        return 0;
    }
    if (std::fabs(tP - 1.0) < e && std::fabs(tG) < e)
        return std::fabs(tG) <= std::fabs(tP - 1.0) ? 2 : 1;
    if (std::fabs(tG - 1.0) < e && std::fabs(tP) < e)
        return std::fabs(tP) <= std::fabs(tG - 1.0) ? 1 : 2;
    return 0;
}

// One pass of the duplicate merge; true when it dropped any record.
static bool mergeDuplicatePass(GeoCrossing*& ring, double distance, double paramTolerance)
{
    if (ring == nullptr)
        return false;
    // One walk round the ring: each record's mark is cleared when the walk
    // reaches it, before anything reads it (only records already reached
    // are ever marked), and the last step compares with the first record
    // again. Rings of a hundred thousand records scattered in memory cost a
    // cache miss per record and walk, so the ring is not counted first.
    const double limit2 = distance * distance;
    auto pathOf = [](const GeoEdge* e) { return e != nullptr ? e->path : nullptr; };
    bool marked = false;
    ring->link = 0;
    GeoCrossing* p = ring;
    GeoCrossing* walk = ring;
    int32_t count = 0;
    do {
        walk = walk->next;
        ++count;
        GeoCrossing* g = walk;
        if (g != ring)
            g->link = 0;
        if (g->link != 0 || g == p)
            continue;
        bool duplicate = false;
        if (dist2(p->point, g->point) < limit2) {
            const GeoPath* pathA = pathOf(p->edgeA);
            const GeoPath* pathB = pathOf(p->edgeB);
            if (pathOf(g->edgeA) != pathA || pathOf(g->edgeB) != pathB)
                duplicate = true;
            else
                duplicate = geoSamePathPlace(p->segmentA, p->tA, g->segmentA, g->tA, paramTolerance, pathA) != 0 &&
                            geoSamePathPlace(p->segmentB, p->tB, g->segmentB, g->tB, paramTolerance, pathB) != 0;
        }
        if (!duplicate) {
            p = g;
            continue;
        }
        const int cA = geoBetterPlace(p->segmentA, p->tA, g->segmentA, g->tA, paramTolerance);
        const int cB = geoBetterPlace(p->segmentB, p->tB, g->segmentB, g->tB, paramTolerance);
        const bool keepG = cB == 2 || (cA == 2 && cB != 1);
        if (keepG) {
            p->link = 1;
            p = g;
        } else {
            g->link = 1;
        }
        marked = true;
    } while (walk != ring);
    if (!marked)
        return false;
    GeoCrossing* kept = nullptr;
    GeoCrossing* dropped = nullptr;
    GeoCrossing* r = ring;
    for (int32_t i = 0; i < count; ++i) {
        GeoCrossing* next = r->next;
        r->next = r->prev = r;
        geoRingAppend(r, r->link != 0 ? dropped : kept);
        r = next;
    }
    geoRingFreeAll(dropped);
    ring = kept;
    return true;
}

GeoStatus geoMergeDuplicateCrossings(GeoCrossing*& ring, double distance, double paramTolerance)
{
    // When a pass drops the first record, the last record is never compared
    // with the first one kept across the ring's wrap, so two records of one
    // meeting point can survive at a closed path's start. Passes repeat until
    // nothing more is dropped; each pass removes at least one record.
    while (mergeDuplicatePass(ring, distance, paramTolerance)) {
    }
    return GEO_OK;
}

int geoCrossingsCoincideAll(double tolerance2, const GeoCrossing* ring)
{
    if (ring == nullptr)
        return 1;
    const GeoCrossing* r = ring;
    do {
        if (!(dist2(r->point, r->next->point) < tolerance2))
            return 0;
        r = r->next;
    } while (r != ring);
    return 1;
}

// ---------------------------------------------------------------------------
// The crossing test of two edge rings

GeoStatus geoEdgeRingsCross(GeoEdge* a, GeoEdge* b, int16_t& code)
{
    code = GEO_RINGS_APART_OR_TOUCHING;
    if (a == nullptr || b == nullptr)
        return GEO_EMPTY_RING;
    GeoCrossing* ring = nullptr;
    GeoStatus st = geoEdgeCrossings(b, a, ring);
    if (geoFailed(st))
        return st;
    if (!geoRingHasSeveral(ring)) {
        geoRingFreeAll(ring);
        return GEO_OK;
    }
    st = geoSortCrossings(GEO_SIDE_A, ring);
    if (!geoFailed(st))
        st = geoMergeDuplicateCrossings(ring, 5e-6, 0.001);
    if (!geoFailed(st)) {
        int16_t state = GEO_NO_OVERLAP;
        GeoCrossing* r = ring;
        const int32_t count = geoRingCount(ring);
        for (int32_t i = 0; i < count; ++i, r = r->next) {
            int16_t verdict = 0;
            st = geoClassifyRecordCrossing(r, verdict, state, 0.0001);
            if (geoFailed(st))
                break;
            if (verdict == GEO_CROSS) {
                code = GEO_RINGS_CROSS;
                break;
            }
        }
    }
    geoRingFreeAll(ring);
    return geoFailed(st) ? st : GEO_OK;
}
