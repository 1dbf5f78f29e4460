// The geometry kernel's records: points, boxes, paths as parallel arrays of
// points and one-byte segment codes, the segment-code tables, the ring nodes
// that group paths into regions, places on a path, and the bookkeeping
// routines on paths (creation, boxes, separated and joint forms, lengths).
//
// Point and segment counts are 32-bit throughout. The records are ordinary
// heap objects; their arrays come from the kernel's memory manager.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "shapecore/kernel/memory_manager.h"
#include "shapecore/kernel/status.h"

// ---------------------------------------------------------------------------
// Points, vectors, boxes

// One entry of a point array: y first, then x (the order of CKPoint), so
// single points copy between the two without reordering.
struct GeoPathPoint {
    double y = 0.0;
    double x = 0.0;
};

// A displacement or a plain (x, y) pair: x first, then y (the order of
// CKVector, of the spline and of the curve fitter).
struct GeoVector {
    double x = 0.0;
    double y = 0.0;
};
using GeoXY = GeoVector;

// The limits of the empty box: any point extends it.
inline constexpr double GEO_BOX_EMPTY_MIN = 4e8;
inline constexpr double GEO_BOX_EMPTY_MAX = -4e8;

// A box held as min x, max x, min y, max y; empty at construction.
struct GeoBox {
    double minX = GEO_BOX_EMPTY_MIN;
    double maxX = GEO_BOX_EMPTY_MAX;
    double minY = GEO_BOX_EMPTY_MIN;
    double maxY = GEO_BOX_EMPTY_MAX;
};

// ---------------------------------------------------------------------------
// Segment codes: one signed byte per point of a path.

using GeoCode = int8_t;

inline constexpr GeoCode GEO_CODE_START = 0;          // first point of a (sub)path
inline constexpr GeoCode GEO_CODE_LINE_END = 1;       // end of a line segment
inline constexpr GeoCode GEO_CODE_BEZIER_END = 2;     // end of a cubic Bezier segment
inline constexpr GeoCode GEO_CODE_BEZIER_CONTROL = 3; // control point of a cubic Bezier
inline constexpr GeoCode GEO_CODE_ARC_MID = 4;        // point halfway through an arc's sweep
inline constexpr GeoCode GEO_CODE_ARC_CENTRE = 5;     // centre of an arc
inline constexpr GeoCode GEO_CODE_ARC_ANGLES = 6;     // x slot: start angle, y slot: signed sweep
inline constexpr GeoCode GEO_CODE_ARC_END = 7;        // end of an arc
inline constexpr GeoCode GEO_CODE_LINE_START = 8;     // own start of a line (separated form)
inline constexpr GeoCode GEO_CODE_BEZIER_START = 9;   // own start of a Bezier (separated form)
inline constexpr GeoCode GEO_CODE_ARC_START = 10;     // own start of an arc (separated form)
inline constexpr int GEO_CODE_COUNT = 11;

// Points advanced from a segment start, by the code at the start (row) and
// the code after it (column); -1 marks a pair no valid path contains.
extern const int16_t geoStepTable[GEO_CODE_COUNT][GEO_CODE_COUNT];
// Points of a segment including its start, by the code after the start.
extern const int16_t geoSegmentPointsTable[GEO_CODE_COUNT];
// Separated-form start code of a segment, by the code after the start.
extern const GeoCode geoStartCodeTable[GEO_CODE_COUNT];

// The step table with a range check: -1 for any code outside 0..10.
inline int16_t geoStep(int code, int nextCode)
{
    if (code < 0 || code >= GEO_CODE_COUNT || nextCode < 0 || nextCode >= GEO_CODE_COUNT)
        return -1;
    return geoStepTable[code][nextCode];
}

// The largest count that fits a 16-bit field; counts that must be stored in
// 16 bits are checked against it (GEO_BAD_ARG) before any array is sized.
inline constexpr int32_t GEO_MAX_COUNT16 = 32767;

// ---------------------------------------------------------------------------
// Paths

// A path as parallel arrays: points[i] with codes[i]. The box and the
// segment boxes are caches that geoUpdateSegmentBoxes refreshes.
struct GeoPath {
    GeoPathPoint* points = nullptr;     // pointCount entries (null when 0)
    GeoCode* codes = nullptr;           // pointCount codes, allocation rounded up to even
    int32_t pointCount = 0;
    GeoPathPoint boxMax{GEO_BOX_EMPTY_MAX, GEO_BOX_EMPTY_MAX};
    GeoPathPoint boxMin{GEO_BOX_EMPTY_MIN, GEO_BOX_EMPTY_MIN};
    int32_t segmentCount = 0;
    GeoPathPoint* segmentMins = nullptr;  // one per segment
    GeoPathPoint* segmentMaxes = nullptr; // one per segment
    // Where the arrays and the record live (GEO_PATH_ARRAYS_SHARED,
    // GEO_PATH_RECORD_IN_BLOCK); 0 for a record of its own with four blocks.
    int32_t blockLayout = 0;
};

// The four arrays lie in one kernel block, in the order points, segment
// minima, segment maxima, codes; the routines that free or resize the arrays
// one by one give them blocks of their own first (geoUnsharePathArrays).
inline constexpr int32_t GEO_PATH_ARRAYS_SHARED = 1;
// The record itself heads that block: only geoFreePath may release it.
inline constexpr int32_t GEO_PATH_RECORD_IN_BLOCK = 2;

// A place on a path: the point position of a segment start, the parameter
// 0..1 on that segment, and the point itself.
struct GeoPlace {
    int32_t position = 0;
    double t = 0.0;
    GeoPathPoint point;
};

// Both counts 0: answers GEO_OK and creates nothing (*path keeps its value).
// Otherwise a new record with an empty box; segment boxes when segmentCount
// > 0, points and codes when pointCount > 0. GEO_BAD_ARG for a null out
// pointer or a negative count; GEO_NO_MEMORY with everything freed.
GeoStatus geoCreatePath(int32_t segmentCount, GeoPath** path, int32_t pointCount);
// The same path as geoCreatePath, record and arrays carved from one kernel
// block sized at once (one request instead of five, for the many short
// paths of cut contours). Counts of 0 fall back to geoCreatePath.
GeoStatus geoCreatePathOneBlock(int32_t segmentCount, GeoPath** path, int32_t pointCount);
// geoCreatePathOneBlock without zero-filling the arrays (the record is set
// as usual), for callers that write every entry, the codes' rounding byte
// included, before anything reads them. Counts of 0 fall back to
// geoCreatePath.
GeoStatus geoCreatePathOneBlockUnzeroed(int32_t segmentCount, GeoPath** path, int32_t pointCount);
// Gives each array of a path made by geoCreatePathOneBlock a block of its
// own, with the same capacity and contents; nothing for other paths.
// GEO_NO_MEMORY leaves the path as it was. Every routine that frees,
// replaces or resizes one array of a path it did not create calls it first.
GeoStatus geoUnsharePathArrays(GeoPath* path);
// Frees the arrays of a path in whatever layout, leaving it without arrays
// and with counts 0; the record stays valid.
void geoReleasePathArrays(GeoPath* path);
// Frees the four arrays and the record; sets *path to null. Null is fine.
GeoStatus geoFreePath(GeoPath** path);
// A deep copy; GEO_BAD_ARG on a null argument.
GeoStatus geoCopyPath(const GeoPath* source, GeoPath** copy);
// One line segment (codes 0 1) with its boxes.
GeoStatus geoCreateLinePath(const GeoPathPoint& a, const GeoPathPoint& b, GeoPath** path);
// One segment with every point at p: kind 1 line, 2 or 3 Bezier, 4 or 7 arc;
// with `separated` the first code is 8, 9 or 10. GEO_UNKNOWN_KIND otherwise.
GeoStatus geoCreatePointPath(GeoPath** path, const GeoPathPoint& p, int kind, int separated);
// Resizes the point and code arrays (newPointCount >= 0) and/or the segment
// box arrays (newSegmentCount >= 0); GEO_KEEP_COUNT leaves them. The counts
// themselves are set by the caller. GEO_NO_MEMORY leaves the path valid
// (the caller frees it).
inline constexpr int32_t GEO_KEEP_COUNT = -1;
GeoStatus geoResizePath(int32_t newPointCount, GeoPath* path, int32_t newSegmentCount);

// Start position of the last segment from the last code.
GeoStatus geoLastSegmentStart(const GeoPath* path, int32_t& position);
// Index of the segment starting at `position` and the code after it;
// GEO_NOT_FOUND when the position is none of the first segmentCount starts.
GeoStatus geoSegmentIndexAt(const GeoPath* path, int32_t position, int32_t& index, GeoCode& nextCode);
// Position of the k-th segment start and the code after it.
GeoStatus geoSegmentStart(const GeoPath* path, int32_t k, int32_t& position, GeoCode& nextCode);
// The same step without the null checks, inline for walks over many
// segments: checks that the pair of codes is allowed and that the segment's
// points lie inside the path.
inline GeoStatus geoStepFrom(const GeoPath* path, int32_t position, int32_t& next, GeoCode& nextCode)
{
    if (position < 0 || position + 1 >= path->pointCount)
        return GEO_BAD_CODE;
    const GeoCode code = path->codes[position];
    nextCode = path->codes[position + 1];
    const int16_t step = geoStep(code, nextCode);
    if (step <= 0)
        return GEO_BAD_CODE;
    const int16_t points = geoSegmentPointsTable[nextCode];
    if (points > 0 && static_cast<int64_t>(position) + points - 1 > path->pointCount - 1)
        return GEO_BAD_CODE;
    next = position + step;
    return GEO_OK;
}
// The segment start after the one at `position` (no wrap) and the code
// after `position`; GEO_BAD_CODE for a forbidden pair or a step past the end,
// GEO_BAD_ARG for a path without codes. Inline: walks call it per segment.
inline GeoStatus geoNextSegmentStart(const GeoPath* path, int32_t position, int32_t& next, GeoCode& nextCode)
{
    if (path == nullptr || path->codes == nullptr)
        return GEO_BAD_ARG;
    return geoStepFrom(path, position, next, nextCode);
}
// Number of segment starts from `from` to `to` (see the kernel's rules for
// from > to with and without wrapping).
GeoStatus geoCountSegmentsBetween(int32_t from, int32_t to, const GeoPath* path, int noWrap, int32_t& count);

// Recomputes every segment box and then the path box.
GeoStatus geoUpdateSegmentBoxes(GeoPath* path);
// Path box from the segment boxes.
GeoStatus geoUpdatePathBox(GeoPath* path);
// The box of two points (inline: boxes of lines are made by the thousand).
inline GeoStatus geoBoxOfTwoPoints(const GeoPathPoint& a, const GeoPathPoint& b, GeoPathPoint& maxCorner,
                                   GeoPathPoint& minCorner)
{
    maxCorner = GeoPathPoint{a.y < b.y ? b.y : a.y, a.x < b.x ? b.x : a.x}; // as std::max(a, b) picks
    minCorner = GeoPathPoint{b.y < a.y ? b.y : a.y, b.x < a.x ? b.x : a.x}; // as std::min(a, b) picks
    return GEO_OK;
}
// Lowers minCorner to a where a is smaller, raises maxCorner to b where b
// is larger (inline: every path box is grown so, segment by segment).
inline GeoStatus geoExtendBox(const GeoPathPoint& a, const GeoPathPoint& b, GeoPathPoint& minCorner,
                              GeoPathPoint& maxCorner)
{
    if (a.x < minCorner.x)
        minCorner.x = a.x;
    if (a.y < minCorner.y)
        minCorner.y = a.y;
    if (b.x > maxCorner.x)
        maxCorner.x = b.x;
    if (b.y > maxCorner.y)
        maxCorner.y = b.y;
    return GEO_OK;
}
// Exact extent of the cubic with the four control points ctrl[0..3].
GeoStatus geoBezierBox(const GeoPathPoint* ctrl, GeoPathPoint& minCorner, GeoPathPoint& maxCorner);
// Box of an arc: start point, centre, angle pair (x start angle, y sweep).
GeoStatus geoArcBox(const GeoPathPoint& start, const GeoPathPoint& centre, const GeoPathPoint& angles,
                    GeoPathPoint& minCorner, GeoPathPoint& maxCorner);

// Joint form to separated form and back, in place (the arrays are replaced).
GeoStatus geoSeparateSegments(GeoPath** path);
GeoStatus geoJoinSegments(GeoPath** path);
// flag = 1 when one of the first six codes is a separated start code.
GeoStatus geoIsSeparated(const GeoPath* path, int& flag);
// 1 when every segment is shorter than the degeneracy limit; status out.
int geoIsPathDegenerate(const GeoPath* path, GeoStatus& status);

// Lengths: of one segment (nextCode is the code after its start, seg its
// points from the start), of a Bezier by estimate, and along a path between
// two places.
GeoStatus geoSegmentLength(GeoCode nextCode, const GeoPathPoint* seg, double& length);
GeoStatus geoBezierLengthEstimate(const GeoPathPoint* ctrl, double& length);
GeoStatus geoPathLengthBetween(int32_t from, int32_t to, double& length, double t0, double t1, const GeoPath* path);
// Whether the places (s1, t1) and (s2, t2) denote the same point of the path.
int geoSamePathPlace(int32_t s1, double t1, int32_t s2, double t2, double tolerance, const GeoPath* path);
inline int geoSamePathPlace(const GeoPlace& a, const GeoPlace& b, double tolerance, const GeoPath* path)
{
    return geoSamePathPlace(a.position, a.t, b.position, b.t, tolerance, path);
}
// 1 when p and q lie on the same side of the line ab or on it.
int geoSameSide(const GeoPathPoint& a, const GeoPathPoint& b, const GeoPathPoint& p, const GeoPathPoint& q);
// x0, y0, x1, y1, x2, y2, x3, y3 of the four control points.
GeoStatus geoBezierToXY(const GeoPathPoint* ctrl, double out[8]);

// ---------------------------------------------------------------------------
// Record pools. Union, difference and overlay make and free ring nodes by
// the hundred thousand; the heap's general allocator spends far more on each
// than the work done with it. A pool hands out records of one size class
// (16-byte steps up to 128 bytes) from chunks of 64 KiB through a free list.
// When the last live record of a class is freed, its chunks go back to the
// heap except the newest, so that memory is held only while records live.
// Like the memory manager, the pools serve one thread at a time.

class GeoRecordPool {
public:
    // bytes: the record size this pool serves (1..GEO_POOLED_MAX_BYTES).
    explicit GeoRecordPool(size_t bytes);
    ~GeoRecordPool();
    GeoRecordPool(const GeoRecordPool&) = delete;
    GeoRecordPool& operator=(const GeoRecordPool&) = delete;

    // A record of the pool's size (contents unspecified), null when memory
    // runs out.
    void* take() noexcept;
    // Gives back a record this pool handed out.
    void give(void* record) noexcept;

    int64_t liveRecords() const { return live_; }
    int32_t chunkCount() const { return chunks_; }

private:
    struct Node {
        Node* next;
    };
    struct Chunk {
        Chunk* next;
    };
    void* takeFromNewChunk() noexcept;
    void releaseOlderChunks() noexcept;

    size_t slot_;
    Node* free_ = nullptr;
    Chunk* newest_ = nullptr;
    unsigned char* bump_ = nullptr;
    unsigned char* bumpEnd_ = nullptr;
    int64_t live_ = 0;
    int32_t chunks_ = 0;
};

inline constexpr size_t GEO_POOLED_MAX_BYTES = 128;

// The pooled allocation behind the ring node types below: records of up to
// GEO_POOLED_MAX_BYTES come from the pool of their size class, larger ones
// from the heap. Under the address sanitizer every record comes from the
// heap, so that stale pointers to freed records are still reported.
void* geoRecordTake(size_t bytes) noexcept;
void geoRecordGive(void* record, size_t bytes) noexcept;

// Base of the record types made by the hundred thousand: their new and
// delete go through the pools (delete must be given the record's own type).
struct GeoPooledRecord {
    static void* operator new(size_t bytes)
    {
        void* p = geoRecordTake(bytes);
        if (p == nullptr)
            throw std::bad_alloc();
        return p;
    }
    static void* operator new(size_t bytes, const std::nothrow_t&) noexcept { return geoRecordTake(bytes); }
    static void operator delete(void* p, size_t bytes) noexcept { geoRecordGive(p, bytes); }
};

// ---------------------------------------------------------------------------
// Ring nodes: every node type begins with a link word, next and prev. A ring
// is circular and doubly linked, held by a head pointer (null when empty).

// A contour of a region; frees its path when the edge ring is freed by the
// region code.
struct GeoEdge : GeoPooledRecord {
    void* link = nullptr; // always null
    GeoEdge* next = nullptr;
    GeoEdge* prev = nullptr;
    GeoPath* path = nullptr; // owned
    int16_t mark = 0;
    double value = 0.0;
};

struct GeoPiece; // a stretch of a contour between two meeting points

inline constexpr int32_t GEO_REGION_OPEN = 1;    // flags bit 0: open contour, no area
inline constexpr int32_t GEO_REGION_CREATED = 2; // flags bit 1: set at creation

// A region: its contours, the regions nested inside it, its box and area.
struct GeoRegion : GeoPooledRecord {
    GeoPiece* link = nullptr; // pieces cut from the edges during union and difference
    GeoRegion* next = nullptr;
    GeoRegion* prev = nullptr;
    GeoEdge* edges = nullptr;      // ring of contours
    GeoRegion* children = nullptr; // ring of nested regions
    void* spare = nullptr;
    GeoPathPoint boxMax{GEO_BOX_EMPTY_MAX, GEO_BOX_EMPTY_MAX};
    GeoPathPoint boxMin{GEO_BOX_EMPTY_MIN, GEO_BOX_EMPTY_MIN};
    double area = 0.0;
    int32_t workA = 0;
    int32_t workB = 0;
    int32_t flags = GEO_REGION_CREATED;
    int32_t id = -1;
};

// Ring primitives, for any node type with next and prev members.

// Inserts the node at the tail (before the head); a null node is ignored.
template <class Node>
GeoStatus geoRingAppend(Node* node, Node*& head)
{
    if (node == nullptr)
        return GEO_OK;
    if (head == nullptr) {
        node->next = node;
        node->prev = node;
        head = node;
        return GEO_OK;
    }
    Node* tail = head->prev;
    node->next = head;
    node->prev = tail;
    tail->next = node;
    head->prev = node;
    return GEO_OK;
}

// Links the whole other ring in at the tail; a null other ring is ignored.
template <class Node>
GeoStatus geoRingSplice(Node*& head, Node* other)
{
    if (other == nullptr)
        return GEO_OK;
    if (head == nullptr) {
        head = other;
        return GEO_OK;
    }
    Node* tail = head->prev;
    Node* otherTail = other->prev;
    tail->next = other;
    other->prev = tail;
    otherTail->next = head;
    head->prev = otherTail;
    return GEO_OK;
}

// Inserts the node before the first node (walking from the head) for which
// compare(node, visited) answers a negative status; at the tail when none
// does. Inserting before the head makes the node the head.
template <class Node, class Compare>
GeoStatus geoRingInsertSorted(Node* node, Compare compare, Node*& head)
{
    if (node == nullptr)
        return GEO_OK;
    if (head == nullptr)
        return geoRingAppend(node, head);
    Node* visited = head;
    do {
        if (compare(node, visited) < 0) {
            Node* before = visited->prev;
            node->next = visited;
            node->prev = before;
            before->next = node;
            visited->prev = node;
            if (visited == head)
                head = node;
            return GEO_OK;
        }
        visited = visited->next;
    } while (visited != head);
    return geoRingAppend(node, head);
}

// Unlinks the node, leaving it a one-node ring; the head moves on when the
// node was the head. GEO_EMPTY_RING for an empty ring or a null node.
template <class Node>
GeoStatus geoRingUnlink(Node* node, Node*& head)
{
    if (head == nullptr || node == nullptr)
        return GEO_EMPTY_RING;
    if (node->next == node) {
        if (head == node)
            head = nullptr;
    } else {
        if (head == node)
            head = node->next;
        node->prev->next = node->next;
        node->next->prev = node->prev;
    }
    node->next = node;
    node->prev = node;
    return GEO_OK;
}

// Yields the head node unlinked; GEO_EMPTY_RING when the ring is empty.
template <class Node>
GeoStatus geoRingPop(Node*& head, Node*& node)
{
    if (head == nullptr) {
        node = nullptr;
        return GEO_EMPTY_RING;
    }
    node = head;
    return geoRingUnlink(node, head);
}

// Deletes every node (not their contents) and sets the head to null.
template <class Node>
GeoStatus geoRingFreeAll(Node*& head)
{
    if (head == nullptr)
        return GEO_OK;
    Node* node = head;
    head->prev->next = nullptr; // break the ring so the walk ends
    while (node != nullptr) {
        Node* next = node->next;
        delete node;
        node = next;
    }
    head = nullptr;
    return GEO_OK;
}

// Number of nodes in a ring (0 for an empty one).
template <class Node>
int32_t geoRingCount(const Node* head)
{
    if (head == nullptr)
        return 0;
    int32_t n = 0;
    const Node* node = head;
    do {
        ++n;
        node = node->next;
    } while (node != head);
    return n;
}

// Whether a ring holds exactly one node, or more than one: answered from the
// head alone, where counting would walk a ring of many thousands of nodes.
template <class Node>
bool geoRingHasOne(const Node* head)
{
    return head != nullptr && head->next == head;
}

template <class Node>
bool geoRingHasSeveral(const Node* head)
{
    return head != nullptr && head->next != head;
}

// ---------------------------------------------------------------------------
// Diagnostics: one printf-style line (at most 255 characters) to the
// debugger output; never shown to the user.
void geoDebugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
