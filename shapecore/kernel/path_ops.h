// Operations on whole kernel paths: every intersection of two paths, the
// meeting test, evaluation at a place (point, tangent, second derivative and
// the arriving or leaving tangent at a meeting point), the stretch of a path
// between two places, splitting a path or a single segment at a place,
// re-starting a closed path at a place, and joining two paths end to start.
//
// A place on a path is the point position of a segment start, a parameter
// t in 0..1 on that segment (the sweep fraction for arcs) and the point
// itself, so that pieces cut at a meeting point end exactly at the point the
// intersection routine reported.
//
// Every result is new and belongs to the caller: hit lists (geoFreeHitList)
// and paths (geoFreePath). Inputs are never changed.
#pragma once

#include <cstdint>

#include "shapecore/kernel/evaluate.h"
#include "shapecore/kernel/intersect_line_arc.h"
#include "shapecore/kernel/math.h"
#include "shapecore/kernel/records.h"
#include "shapecore/kernel/status.h"

// Tolerance handed to every segment intersection routine by the path finder.
inline constexpr double GEO_PATH_HIT_TOLERANCE = 1e-6;
// Two boxes farther apart than this in x or in y cannot meet.
inline constexpr double GEO_BOX_MARGIN = 0.0001;

// Selectors of the tangent at a meeting point.
inline constexpr int GEO_ARRIVING = 120; // the direction in which the path runs into the point
inline constexpr int GEO_LEAVING = 130;  // the direction in which the path runs out of the point

// ---------------------------------------------------------------------------
// Path-path intersections

// The hits of two paths: five parallel arrays from the kernel allocator with
// room for `capacity` entries, of which `count` are used. The capacity
// starts at 200 and grows by 200.
struct GeoHitList {
    GeoPathPoint* points = nullptr; // the hit points (y, x)
    int32_t* positionsA = nullptr;  // segment start positions on path A
    int32_t* positionsB = nullptr;  // segment start positions on path B
    double* paramsA = nullptr;      // parameters on A's segments, 0..1
    double* paramsB = nullptr;      // parameters on B's segments, 0..1
    int32_t count = 0;
    int32_t capacity = 0;
};
inline constexpr int32_t GEO_HIT_LIST_STEP = 200;

// Frees the five arrays and empties the record.
void geoFreeHitList(GeoHitList& list);
// Appends n hits, growing the arrays by 200 entries (as often as needed)
// first when they would overflow. GEO_NO_MEMORY leaves the list as it was.
GeoStatus geoHitListAppend(GeoHitList& list, int32_t n, const GeoPathPoint* points, int32_t positionA,
                           int32_t positionB, const double* paramsA, const double* paramsB);

// Every intersection of the paths a and b, in the order of a's segments,
// then b's segments, then each routine's own order. `hits` must be empty on
// entry. When the path boxes lie more than 0.0001 apart (or a path has no
// segments) there are no hits and no arrays; otherwise the arrays are
// handed out even when no hit was found. Coincident and degenerate results
// of the curve-curve and arc-arc routines contribute nothing; overlaps
// contribute their two ends.
// GEO_BAD_ARG for a null path, a path whose arrays disagree with its
// counts, or a hit parameter outside [-0.0001, 1.0001] (parameters inside
// that window are clamped into 0..1); GEO_BAD_CODE for a Bezier against an
// arc, or an unknown code, in boxes that meet; GEO_NO_MEMORY; or the
// negative status of an intersection routine. On failure `hits` is empty.
GeoStatus geoPathPathIntersect(const GeoPath* a, const GeoPath* b, GeoHitList& hits);

// meet = 1 when any segment pair of the two paths has a hit of any kind
// (coincident pieces included). A path without points, segments or arrays,
// or boxes apart, leave meet 0 with GEO_OK. GEO_BAD_CODE and the negative
// status of a routine as for geoPathPathIntersect.
GeoStatus geoPathsMeet(const GeoPath* a, const GeoPath* b, int& meet);

struct GeoSegmentIndex;
// geoPathPathIntersect with b's segment index built by the caller
// (geoBuildSegmentIndex of b; null: built here when needed). The same hits
// in the same order.
GeoStatus geoPathPathIntersectIndexed(const GeoPath* a, const GeoPath* b, const GeoSegmentIndex* bIndex,
                                      GeoHitList& hits);

// The same with b's segment index built by the caller (geoBuildSegmentIndex
// of b; null: built here), for many paths tested against one large path.
GeoStatus geoPathsMeetIndexed(const GeoPath* a, const GeoPath* b, const GeoSegmentIndex* bIndex, int& meet);

// ---------------------------------------------------------------------------
// Evaluation at a place

// 1 when the first and last points are at least sqrt(1e-10) apart (a null
// or empty path counts as open), else 0.
int geoPathIsOpen(const GeoPath* path);

// The segment at `position` evaluated at t (clamped from [-0.0001, 1.0001]
// into 0..1) in the mode of geoSegmentEval: 0 point, 1 unit tangent, 2
// second-order direction. A zero tangent (mode 1) is looked for on the
// following segments (t < 0.5) or the preceding ones (t >= 0.5), round the
// path when it is closed or in separated form. GEO_BAD_ARG for a bad path,
// position or parameter; GEO_DEGENERATE when no usable tangent exists.
GeoStatus geoPathEval(const GeoPath* path, int32_t position, double t, int mode, GeoVector& out);

// The unit tangent of the path at the meeting point x at (position, t): with
// GEO_ARRIVING at the start of a segment (x at its start) the tangent of the
// previous segment at its end, with GEO_LEAVING at the end of a segment (x at
// the next start) the tangent of the next segment at its start; round the
// path when it is closed.
GeoStatus geoPathTangent(const GeoPath* path, int32_t position, double t, const GeoPathPoint& x, int selector,
                         GeoVector& out);
// The same, noting in sidesAgree whether GEO_ARRIVING and GEO_LEAVING
// answer alike there (1: the place lies inside a segment, away from both its
// ends, and both read the tangent on that segment at t; else 0).
GeoStatus geoPathTangent(const GeoPath* path, int32_t position, double t, const GeoPathPoint& x, int selector,
                         GeoVector& out, int& sidesAgree);

// The place at which geoPathTangent evaluates: the previous segment at t = 1
// or the next at t = 0 when the meeting point sits on a joint, else the
// place itself. GEO_BAD_ARG for a path without points, segments or arrays;
// GEO_BAD_CODE when the codes cannot be walked.
GeoStatus geoPathTangentPlace(const GeoPath* path, int32_t position, double t, const GeoPathPoint& x, int selector,
                              int32_t& outPosition, double& outT);

// The segment start before `position` (no wrap): GEO_DEGENERATE at position
// 0, GEO_BAD_CODE when the codes do not lead back to a segment start.
GeoStatus geoPreviousSegmentStart(const GeoPath* path, int32_t position, int32_t& previous);

// ---------------------------------------------------------------------------
// Splitting single segments

// One half of a split segment: its points from its start (2, 4 or 5), the
// codes it keeps from the segment, and its box.
struct GeoSegmentHalf {
    GeoPathPoint points[5];
    GeoCode codes[5] = {0, 0, 0, 0, 0};
    int32_t pointCount = 0;
    GeoPathPoint boxMin;
    GeoPathPoint boxMax;
};

// Which halves a split should produce.
inline constexpr int GEO_WANT_FIRST = 1;
inline constexpr int GEO_WANT_SECOND = 2;
inline constexpr int GEO_WANT_BOTH = 3;

// Splits the segment whose points start at seg (codes at codes) at t with
// the cut point `cut`: a line gives (start, cut) and (cut, end); a Bezier is
// split by de Casteljau with both halves meeting at `cut`; an arc by
// geoSplitArcAt. Each half keeps the segment's codes and gets its box.
// GEO_BAD_CODE for any code after the start other than 1, 3 or 4;
// GEO_BAD_ARG for null arrays.
GeoStatus geoSplitSegmentAt(const GeoPathPoint* seg, const GeoCode* codes, double t, const GeoPathPoint& cut,
                            int want, GeoSegmentHalf* first, GeoSegmentHalf* second);

// Splits the arc (start, midpoint, centre, angle pair, end) at t in [0, 1]:
// the cut point is `cut` when given, else the circle's point at the cut
// angle. first and second receive five entries each when wanted.
// GEO_BAD_ARG for t outside 0..1 or a null arc.
GeoStatus geoSplitArcAt(const GeoPathPoint* arc, double t, const GeoPathPoint* cut, int want, GeoPathPoint* first,
                        GeoPathPoint* second);

// ---------------------------------------------------------------------------
// Stretches, splits and joins of paths

// The stretch of the path from place `from` to place `to`, as a new path in
// the source's form, or null (GEO_OK) when there is nothing to extract. A
// stretch whose start lies after its end wraps over the path's end (refused
// with GEO_BAD_ARG when noWrap is set); two places that denote the same point
// give a point path. GEO_BAD_ARG for a bad path, position or parameter;
// GEO_NO_MEMORY; GEO_BAD_CODE.
GeoStatus geoExtractPiece(const GeoPath* path, const GeoPlace& from, const GeoPlace& to, int noWrap, GeoPath** piece);

// A path under construction from pieces, in arrays from the kernel
// allocator that grow as pieces are appended: one path made from many
// pieces without a path of its own for each.
struct GeoPathBuffer {
    GeoPathPoint* points = nullptr;
    GeoCode* codes = nullptr;
    GeoPathPoint* segmentMins = nullptr;
    GeoPathPoint* segmentMaxes = nullptr;
    int32_t pointCount = 0;
    int32_t segmentCount = 0;
    int32_t pointCapacity = 0;
    int32_t segmentCapacity = 0;
};
// Frees the arrays and empties the record.
void geoFreePathBuffer(GeoPathBuffer& buffer);
// Room for `points` more points and `segments` more segments; false when
// memory runs out (the contents stay).
bool geoPathBufferReserve(GeoPathBuffer& buffer, int64_t points, int64_t segments);
// Appends the points, codes and segment boxes of a path as they are.
GeoStatus geoPathBufferAppend(GeoPathBuffer& buffer, const GeoPath* path);
// Appends the stretch geoExtractPiece would give (same points, codes and
// segment boxes) to the buffer; a stretch that holds nothing appends
// nothing. The buffer's contents are those of the pieces one after another,
// as when separated-form pieces are merged into one path.
GeoStatus geoAppendPiece(const GeoPath* path, const GeoPlace& from, const GeoPlace& to, int noWrap,
                         GeoPathBuffer& buffer);
// A new path holding the buffer's contents, its box over the segment boxes;
// null (GEO_OK) for an empty buffer.
GeoStatus geoPathFromBuffer(const GeoPathBuffer& buffer, GeoPath** out);

// Splits the path at the place into the path before and the path after it
// (new paths; a cut at an end gives a point path on that side).
// GEO_BAD_ARG unless the place lies on the path; GEO_NO_MEMORY; GEO_BAD_CODE.
GeoStatus geoSplitPathAt(const GeoPath* path, const GeoPlace& place, GeoPath** before, GeoPath** after);

// A new path that starts at the place, runs to the closed path's end,
// continues from its start and ends at the place. GEO_BAD_ARG when the path
// is not closed; otherwise as geoSplitPathAt and geoJoinPaths.
GeoStatus geoOpenClosedPathAt(const GeoPath* path, const GeoPlace& place, GeoPath** result);

// A new path: a, then b. A missing or empty path is replaced by the other
// (both missing: GEO_BAD_ARG). a must end within squared distance 1e-13 of
// b's start, else GEO_BAD_ARG. A degenerate a gives a copy of b (a copy of a
// when both are degenerate and a starts with a line); a degenerate b gives
// a copy of a. b is brought into a's form (joint or separated) when the two
// differ. GEO_NO_MEMORY; the status of the degenerate test.
GeoStatus geoJoinPaths(const GeoPath* a, const GeoPath* b, GeoPath** result);

// ---------------------------------------------------------------------------
// Segment box index: finds the segments of a path whose boxes lie within a
// margin of a query box in about log n steps, so that path-path scans stay
// near n log n when few segments meet.

struct GeoBoxNode {
    double minX, maxX, minY, maxY;
    int32_t first; // leaf: first entry in order[]; inner: index of the right child (the left is the next node)
    int32_t count; // leaf: number of entries (> 0); inner: 0
};

struct GeoSegmentIndex {
    GeoBoxNode* nodes = nullptr; // from the kernel allocator
    int32_t nodeCount = 0;
    int32_t* order = nullptr;     // segment indices, grouped by leaf
    int32_t* positions = nullptr; // start position of each segment, by index
    int32_t segmentCount = 0;
};

// The deepest an index's tree goes.
inline constexpr int GEO_INDEX_MAX_DEPTH = 96;

// Visits the segments (indices) of the path whose boxes lie within `margin`
// of the box (minCorner, maxCorner), in the tree's order, until `visit`
// answers false; false when it stopped so. The segments geoQuerySegmentIndex
// lists, without the list: a caller that needs only one of them stops early.
template <class Visit>
bool geoVisitSegmentIndex(const GeoSegmentIndex& index, const GeoPath* path, const GeoPathPoint& minCorner,
                          const GeoPathPoint& maxCorner, double margin, Visit visit)
{
    if (index.nodeCount == 0 || path == nullptr)
        return true;
    int32_t stack[GEO_INDEX_MAX_DEPTH];
    int depth = 0;
    stack[depth++] = 0;
    while (depth > 0) {
        const GeoBoxNode& node = index.nodes[stack[--depth]];
        // The four comparisons are made together (one branch instead of
        // four hard-to-guess ones); the answers are the same.
        if ((minCorner.x > node.maxX + margin) | (node.minX > maxCorner.x + margin) |
            (minCorner.y > node.maxY + margin) | (node.minY > maxCorner.y + margin))
            continue;
        if (node.count > 0) {
            for (int32_t i = node.first; i < node.first + node.count; ++i) {
                const int32_t s = index.order[i];
                const GeoPathPoint& lo = path->segmentMins[s];
                const GeoPathPoint& hi = path->segmentMaxes[s];
                const bool apart = (minCorner.x > hi.x + margin) | (lo.x > maxCorner.x + margin) |
                                   (minCorner.y > hi.y + margin) | (lo.y > maxCorner.y + margin);
                if (!apart && !visit(s))
                    return false;
            }
        } else {
            const int32_t id = static_cast<int32_t>(&node - index.nodes);
            stack[depth++] = node.first; // right
            stack[depth++] = id + 1;     // left
        }
    }
    return true;
}

// Squared distance from p to the box (minX, minY)-(maxX, maxY).
inline double geoPointBoxDistanceSqr(const GeoPathPoint& p, double minX, double minY, double maxX, double maxY)
{
    const double dx = p.x < minX ? minX - p.x : (p.x > maxX ? p.x - maxX : 0.0);
    const double dy = p.y < minY ? minY - p.y : (p.y > maxY ? p.y - maxY : 0.0);
    return dx * dx + dy * dy;
}

// Visits the segments (indices) of the path whose boxes lie nearer than
// sqrt(reach2) to p, the nearer branch of the tree first, until `visit`
// answers true; true when it stopped so. At most `maxNodes` nodes of the
// tree are opened, so a caller that needs a near segment soon gives up
// where none is near. A box with a coordinate that is not a number is
// passed over.
template <class Visit>
bool geoVisitSegmentIndexNearestFirst(const GeoSegmentIndex& index, const GeoPath* path, const GeoPathPoint& p,
                                      double reach2, int maxNodes, Visit visit)
{
    if (index.nodeCount == 0 || path == nullptr)
        return false;
    int32_t stack[GEO_INDEX_MAX_DEPTH];
    int depth = 0;
    stack[depth++] = 0;
    for (int opened = 0; depth > 0 && opened < maxNodes; ++opened) {
        const GeoBoxNode& node = index.nodes[stack[--depth]];
        if (node.count > 0) {
            for (int32_t i = node.first; i < node.first + node.count; ++i) {
                const int32_t s = index.order[i];
                const GeoPathPoint& lo = path->segmentMins[s];
                const GeoPathPoint& hi = path->segmentMaxes[s];
                if (geoPointBoxDistanceSqr(p, lo.x, lo.y, hi.x, hi.y) < reach2 && visit(s))
                    return true;
            }
            continue;
        }
        const int32_t left = static_cast<int32_t>(&node - index.nodes) + 1;
        const int32_t right = node.first;
        const GeoBoxNode& l = index.nodes[left];
        const GeoBoxNode& r = index.nodes[right];
        const double dl = geoPointBoxDistanceSqr(p, l.minX, l.minY, l.maxX, l.maxY);
        const double dr = geoPointBoxDistanceSqr(p, r.minX, r.minY, r.maxX, r.maxY);
        // The nearer child goes on top.
        const bool leftFirst = dl <= dr;
        const double farD = leftFirst ? dr : dl, nearD = leftFirst ? dl : dr;
        if (farD < reach2 && depth < GEO_INDEX_MAX_DEPTH)
            stack[depth++] = leftFirst ? right : left;
        if (nearD < reach2 && depth < GEO_INDEX_MAX_DEPTH)
            stack[depth++] = leftFirst ? left : right;
    }
    return false;
}

// Builds the index of the path's segment boxes (and the start position of
// every segment). GEO_BAD_ARG when the path's arrays disagree with its
// counts; GEO_BAD_CODE when its codes cannot be walked; GEO_NO_MEMORY.
GeoStatus geoBuildSegmentIndex(const GeoPath* path, GeoSegmentIndex& index);
void geoFreeSegmentIndex(GeoSegmentIndex& index);

// While one lives, geoCachedSegmentIndex keeps the index it builds for each
// path it is asked about, until the scope ends (an inner scope leaves the
// outer one's indexes in place). No path asked about may change or be freed
// while the scope lives.
class GeoSegmentIndexScope {
public:
    GeoSegmentIndexScope();
    ~GeoSegmentIndexScope();
    GeoSegmentIndexScope(const GeoSegmentIndexScope&) = delete;
    GeoSegmentIndexScope& operator=(const GeoSegmentIndexScope&) = delete;

private:
    void* m_cache = nullptr; // owned by the outermost scope only
};

// The kept index of the path's segments, built on first use. Null when no
// scope lives, when the path has too few segments to be searched through an
// index, or when building the index failed (callers then go without it).
const GeoSegmentIndex* geoCachedSegmentIndex(const GeoPath* path);

// A growable array of segment indices from the kernel allocator.
struct GeoIndexList {
    int32_t* items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
};
void geoFreeIndexList(GeoIndexList& list);

// Replaces the list's contents by the indices, ascending, of the segments
// whose boxes are not more than `margin` apart from the box (minCorner,
// maxCorner) in x or in y. GEO_NO_MEMORY.
GeoStatus geoQuerySegmentIndex(const GeoSegmentIndex& index, const GeoPath* path, const GeoPathPoint& minCorner,
                               const GeoPathPoint& maxCorner, double margin, GeoIndexList& found);
