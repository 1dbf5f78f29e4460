/*
 * Creates, copies, resizes, walks and measures path records, and hands out small fixed-size
 * records from pools. A path is an array of points with a parallel array of codes, plus one box
 * per segment and one for the whole. The walking routines start at position 0 and go from segment
 * start to segment start through geoStepFrom, which lets the same loops serve the joint form,
 * where neighbours share a point, and the separated form, where each segment has its own start.
 * Arrays may be separate allocations or parts of one block; blockLayout records which, and code
 * that replaces an array must call geoUnsharePathArrays first.
 */
#include "shapecore/kernel/records.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <type_traits>

#include "platform/debug_output.h"
#include "shapecore/kernel/math.h"

// The row is the code at a position, the column the code of the point after it, and the entry the
// number of points to the next start; -1 marks a pair with no step. A joint Bezier reads [0][3] =
// 3, as its end is also the next start. With an own start it reads [9][3] = 4, one past its end.
const int16_t geoStepTable[GEO_CODE_COUNT][GEO_CODE_COUNT] = {
    {-1, 1, -1, 3, 4, -1, -1, -1, -1, -1, -1},   // 0 start of the path
    {1, 1, 1, 3, 4, -1, -1, 1, -1, -1, -1},      // 1 end of a line
    {-1, 1, -1, 3, 4, -1, -1, -1, -1, -1, -1},   // 2 end of a Bezier
    {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}, // 3 control point
    {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}, // 4 arc midpoint
    {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}, // 5 arc centre
    {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}, // 6 arc angle pair
    {-1, 1, -1, 3, 4, -1, 4, -1, -1, -1, -1},    // 7 end of an arc
    {-1, 2, 4, -1, -1, -1, -1, 5, -1, -1, -1},   // 8 own start of a line
    {-1, 2, 4, 4, -1, -1, -1, 5, -1, -1, -1},    // 9 own start of a Bezier
    {-1, 2, 4, -1, 5, -1, -1, 5, -1, -1, -1},    // 10 own start of an arc
};

// Points of one segment, both ends included, looked up by a code found in it: 2 for a line, 4 for
// a Bezier, 5 for an arc (start, midpoint, centre, angle pair, end). Code 0 gives 0, since a path
// start does not tell the kind.
const int16_t geoSegmentPointsTable[GEO_CODE_COUNT] = {0, 2, 4, 4, 5, 5, 5, 5, 2, 4, 5};

// Maps a code within a segment to the own start code of that kind, so the code after a start is
// enough to choose it: a control point, 3, gives 9.
const GeoCode geoStartCodeTable[GEO_CODE_COUNT] = {0, 8, 9, 9, 10, 10, 10, 10, 8, 9, 10};

namespace {

// Rounds an odd count up, 5 to 6, and leaves an even one. Allocation, resizing and unsharing must
// all size code arrays through this, or they would disagree on the room.
inline int32_t evenCount(int32_t n) { return n + (n & 1); }

// Compares only the first and last points. The limit applies to the squared distance, so ends less
// than 1e-5 apart count as meeting.
bool pathClosed(const GeoPath* path)
{
    if (path->pointCount < 2)
        return false;
    const GeoPathPoint& a = path->points[0];
    const GeoPathPoint& b = path->points[path->pointCount - 1];
    const double dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy < 1e-10;
}

// Serves both as the box of an entry without a segment and as the starting value that
// geoUpdatePathBox extends.
void setEmptyBox(GeoPathPoint& minCorner, GeoPathPoint& maxCorner)
{
    minCorner = GeoPathPoint{GEO_BOX_EMPTY_MIN, GEO_BOX_EMPTY_MIN};
    maxCorner = GeoPathPoint{GEO_BOX_EMPTY_MAX, GEO_BOX_EMPTY_MAX};
}

} // namespace

// ---------------------------------------------------------------------------
// Creation and copies

GeoStatus geoCreatePath(int32_t segmentCount, GeoPath** path, int32_t pointCount)
{
    if (path == nullptr || segmentCount < 0 || pointCount < 0)
        return GEO_BAD_ARG;
    // Nothing is created here and *path is not written, so a caller that wants an empty record has
    // to make it itself, as geoCopyPath does.
    if (segmentCount == 0 && pointCount == 0)
        return GEO_OK;
    GeoPath* p = new (std::nothrow) GeoPath;
    if (p == nullptr)
        return GEO_NO_MEMORY;
    bool ok = true;
    if (segmentCount > 0) {
        p->segmentMins = geoAllocArray<GeoPathPoint>(segmentCount);
        p->segmentMaxes = geoAllocArray<GeoPathPoint>(segmentCount);
        ok = p->segmentMins != nullptr && p->segmentMaxes != nullptr;
    }
    if (ok && pointCount > 0) {
        p->codes = geoAllocArray<GeoCode>(evenCount(pointCount));
        p->points = geoAllocArray<GeoPathPoint>(pointCount);
        ok = p->codes != nullptr && p->points != nullptr;
    }
    // geoFreePath releases whichever arrays were obtained before the failure, together with the
    // record.
    if (!ok) {
        geoFreePath(&p);
        return GEO_NO_MEMORY;
    }
    p->segmentCount = segmentCount;
    p->pointCount = pointCount;
    *path = p;
    return GEO_OK;
}

namespace {

// Bytes of the record at the head of a one-block path, rounded up so that
// the point array after it keeps the alignment of the block.
constexpr size_t kRecordBytes = (sizeof(GeoPath) + 15) / 16 * 16;

// Frees the arrays of a path, in whatever layout they are, and leaves it
// without arrays (the record stays where it is).
void releaseArrays(GeoPath* p)
{
    // The record's own place decides what may be freed: with the record in the block, the array
    // memory stays in use until geoFreePath frees the block. Without it, points is the start of
    // the shared block, so freeing points frees all four arrays.
    if ((p->blockLayout & GEO_PATH_ARRAYS_SHARED) != 0) {
        // The arrays share a block: it is freed with them unless the record
        // lives in it too.
        if ((p->blockLayout & GEO_PATH_RECORD_IN_BLOCK) == 0)
            geoFree(p->points);
    } else {
        geoFree(p->points);
        geoFree(p->codes);
        geoFree(p->segmentMins);
        geoFree(p->segmentMaxes);
    }
    p->points = p->segmentMins = p->segmentMaxes = nullptr;
    p->codes = nullptr;
    // Only the array flag is cleared. GEO_PATH_RECORD_IN_BLOCK must survive, because geoFreePath
    // reads it afterwards to choose how the record itself is freed.
    p->blockLayout &= ~GEO_PATH_ARRAYS_SHARED;
}

} // namespace

namespace {

// Carves the record and its four arrays out of a single allocation. With zeroed false only the
// record is initialised, so the caller must fill points, codes and boxes before reading them.
GeoStatus createOneBlock(int32_t segmentCount, GeoPath** path, int32_t pointCount, bool zeroed)
{
    if (path == nullptr || segmentCount < 0 || pointCount < 0)
        return GEO_BAD_ARG;
    // Without both kinds of array there is no block to share, so the path gets the separate layout
    // and blockLayout does not carry the shared flags.
    if (segmentCount == 0 || pointCount == 0)
        return geoCreatePath(segmentCount, path, pointCount);
    // The record first, then points and both box arrays (16-byte entries),
    // the codes last, so that every array keeps the alignment of the block.
    const uint64_t entries = static_cast<uint64_t>(pointCount) + 2 * static_cast<uint64_t>(segmentCount);
    // Summed in 64 bits so that large counts cannot wrap a 32-bit size_t before the check below.
    // For 3 points and 2 segments this is 7 entries of 16 bytes plus 4 code bytes, 116 bytes after
    // the record.
    const uint64_t bytes = kRecordBytes + entries * sizeof(GeoPathPoint) + static_cast<uint64_t>(evenCount(pointCount));
    if (bytes > SIZE_MAX)
        return GEO_NO_MEMORY;
    const size_t n = static_cast<size_t>(bytes);
    auto* block = static_cast<unsigned char*>(zeroed ? geoAlloc(n) : geoAllocUnzeroed(n));
    if (block == nullptr)
        return GEO_NO_MEMORY;
    GeoPath* p = new (block) GeoPath;
    p->points = reinterpret_cast<GeoPathPoint*>(block + kRecordBytes);
    // geoUnsharePathArrays recovers the capacities from the distances between these pointers, so
    // points, mins and maxes must stay adjacent and in this order.
    p->segmentMins = p->points + pointCount;
    p->segmentMaxes = p->segmentMins + segmentCount;
    p->codes = reinterpret_cast<GeoCode*>(p->segmentMaxes + segmentCount);
    p->blockLayout = GEO_PATH_ARRAYS_SHARED | GEO_PATH_RECORD_IN_BLOCK;
    p->segmentCount = segmentCount;
    p->pointCount = pointCount;
    *path = p;
    return GEO_OK;
}

} // namespace

GeoStatus geoCreatePathOneBlock(int32_t segmentCount, GeoPath** path, int32_t pointCount)
{
    return createOneBlock(segmentCount, path, pointCount, true);
}

GeoStatus geoCreatePathOneBlockUnzeroed(int32_t segmentCount, GeoPath** path, int32_t pointCount)
{
    return createOneBlock(segmentCount, path, pointCount, false);
}

// Gives each array its own allocation so that it can be freed or reallocated alone. A path that is
// null or already separate needs nothing and succeeds. Pointers taken into the old arrays are no
// longer valid for this path afterwards.
GeoStatus geoUnsharePathArrays(GeoPath* path)
{
    if (path == nullptr || (path->blockLayout & GEO_PATH_ARRAYS_SHARED) == 0)
        return GEO_OK;
    // The capacities are those the block was carved for, whatever the counts
    // say now.
    const int64_t pointCapacity = path->segmentMins - path->points;
    const int64_t segmentCapacity = path->segmentMaxes - path->segmentMins;
    const int64_t codeCapacity = evenCount(static_cast<int32_t>(pointCapacity));
    auto* points = geoAllocArray<GeoPathPoint>(pointCapacity);
    auto* mins = geoAllocArray<GeoPathPoint>(segmentCapacity);
    auto* maxes = geoAllocArray<GeoPathPoint>(segmentCapacity);
    auto* codes = geoAllocArray<GeoCode>(codeCapacity);
    // All four arrays must exist before the path is touched; if one is missing the others are
    // freed and the path keeps its shared block.
    if (points == nullptr || mins == nullptr || maxes == nullptr || codes == nullptr) {
        geoFree(points);
        geoFree(mins);
        geoFree(maxes);
        geoFree(codes);
        return GEO_NO_MEMORY;
    }
    std::copy(path->points, path->points + pointCapacity, points);
    std::copy(path->segmentMins, path->segmentMins + segmentCapacity, mins);
    std::copy(path->segmentMaxes, path->segmentMaxes + segmentCapacity, maxes);
    std::copy(path->codes, path->codes + codeCapacity, codes);
    // Must follow the copies and precede the assignments: it may free the block being copied from,
    // and it finds that block through path->points and then nulls the pointers.
    releaseArrays(path);
    path->points = points;
    path->segmentMins = mins;
    path->segmentMaxes = maxes;
    path->codes = codes;
    return GEO_OK;
}

// Empties the path but keeps the record for reuse. The counts go to 0 with the arrays, so that
// loops over points or segments do not run on null pointers; the path box keeps its last value.
void geoReleasePathArrays(GeoPath* path)
{
    if (path == nullptr)
        return;
    releaseArrays(path);
    path->pointCount = 0;
    path->segmentCount = 0;
}

// Takes the address of the pointer in order to null it, which makes a second call through the same
// variable do nothing.
GeoStatus geoFreePath(GeoPath** path)
{
    if (path == nullptr || *path == nullptr)
        return GEO_OK;
    GeoPath* p = *path;
    // The arrays go first, while the record that points to them still exists.
    releaseArrays(p);
    if ((p->blockLayout & GEO_PATH_RECORD_IN_BLOCK) != 0) {
        // A record placed in a block was built by placement new, so it is destroyed by hand and
        // the block, arrays included, goes back through geoFree. A record from plain new needs
        // delete.
        p->~GeoPath();
        geoFree(p);
    } else {
        delete p;
    }
    *path = nullptr;
    return GEO_OK;
}

// The copy gets separate arrays whatever layout the source has, sized by the source's counts
// rather than by any spare capacity. *copy is written only on success.
GeoStatus geoCopyPath(const GeoPath* source, GeoPath** copy)
{
    if (source == nullptr || copy == nullptr)
        return GEO_BAD_ARG;
    GeoPath* p = nullptr;
    if (source->pointCount == 0 && source->segmentCount == 0) {
        // An empty path copies to an empty record.
        p = new (std::nothrow) GeoPath;
        if (p == nullptr)
            return GEO_NO_MEMORY;
    } else {
        const GeoStatus st = geoCreatePath(source->segmentCount, &p, source->pointCount);
        if (geoFailed(st))
            return st;
        geoCopyBytes(p->points, sizeof(GeoPathPoint) * static_cast<size_t>(source->pointCount), source->points);
        // Codes take one byte each, so the point count is also the byte count.
        geoCopyBytes(p->codes, static_cast<size_t>(source->pointCount), source->codes);
        geoCopyBytes(p->segmentMins, sizeof(GeoPathPoint) * static_cast<size_t>(source->segmentCount),
                     source->segmentMins);
        geoCopyBytes(p->segmentMaxes, sizeof(GeoPathPoint) * static_cast<size_t>(source->segmentCount),
                     source->segmentMaxes);
    }
    p->boxMin = source->boxMin;
    p->boxMax = source->boxMax;
    *copy = p;
    return GEO_OK;
}

GeoStatus geoCreateLinePath(const GeoPathPoint& a, const GeoPathPoint& b, GeoPath** path)
{
    if (path == nullptr)
        return GEO_BAD_ARG;
    GeoPath* p = nullptr;
    const GeoStatus st = geoCreatePath(1, &p, 2);
    if (geoFailed(st))
        return st;
    p->points[0] = a;
    p->points[1] = b;
    p->codes[0] = GEO_CODE_START;
    p->codes[1] = GEO_CODE_LINE_END;
    // geoBoxOfTwoPoints takes the maximum corner before the minimum, the reverse of geoBezierBox
    // and geoArcBox.
    geoBoxOfTwoPoints(a, b, p->segmentMaxes[0], p->segmentMins[0]);
    p->boxMin = p->segmentMins[0];
    p->boxMax = p->segmentMaxes[0];
    *path = p;
    return GEO_OK;
}

// Builds a one-segment path with its places all at p: kind 1 gives a line, 2 and 3 a Bezier, 4 and
// 7 an arc. Another kind is refused before anything is allocated.
GeoStatus geoCreatePointPath(GeoPath** path, const GeoPathPoint& p, int kind, int separated)
{
    if (path == nullptr)
        return GEO_BAD_ARG;
    static const GeoCode lineCodes[] = {0, 1};
    static const GeoCode bezierCodes[] = {0, 3, 3, 2};
    static const GeoCode arcCodes[] = {0, 4, 5, 6, 7};
    const GeoCode* codes;
    int32_t n;
    switch (kind) {
    case 1: codes = lineCodes; n = 2; break;
    case 2:
    case 3: codes = bezierCodes; n = 4; break;
    case 4:
    case 7: codes = arcCodes; n = 5; break;
    default: return GEO_UNKNOWN_KIND;
    }
    GeoPath* out = nullptr;
    const GeoStatus st = geoCreatePath(1, &out, n);
    if (geoFailed(st))
        return st;
    for (int32_t i = 0; i < n; ++i) {
        out->points[i] = p;
        out->codes[i] = codes[i];
    }
    if (n == 5)
        out->points[3] = GeoPathPoint{0.0, 0.0}; // the angle pair: start 0, sweep 0
    // The second code tells the segment's kind: for a Bezier codes[1] is 3, so the path start 0
    // becomes 9.
    if (separated != 0)
        out->codes[0] = geoStartCodeTable[codes[1]];
    // A segment shrunk to one point has that point as both corners, so the boxes need no
    // computing.
    out->segmentMins[0] = out->segmentMaxes[0] = p;
    out->boxMin = out->boxMax = p;
    *path = out;
    return GEO_OK;
}

// Resizes the point and segment arrays independently: a negative count leaves that group alone, 0
// frees it, and a positive one allocates or reallocates. pointCount and segmentCount are not
// changed here, so they remain the caller's to set.
GeoStatus geoResizePath(int32_t newPointCount, GeoPath* path, int32_t newSegmentCount)
{
    if (path == nullptr)
        return GEO_BAD_ARG;
    // Reallocation works on a whole allocation, so arrays that lie inside a shared block must be
    // moved out first.
    if (newPointCount >= 0 || newSegmentCount >= 0) {
        const GeoStatus st = geoUnsharePathArrays(path);
        if (geoFailed(st))
            return st;
    }
    if (newPointCount >= 0) {
        if (newPointCount == 0) {
            geoFreeAndNull(path->points);
            geoFreeAndNull(path->codes);
        } else {
            GeoPathPoint* pts = path->points == nullptr ? geoAllocArray<GeoPathPoint>(newPointCount)
                                                        : geoReallocArray(path->points, newPointCount);
            if (pts == nullptr)
                return GEO_NO_MEMORY;
            // Stored at once, because reallocation may already have given up the old array. Should
            // the codes fail next, the path still points to live memory, though its two arrays may
            // then differ in room.
            path->points = pts;
            GeoCode* codes = path->codes == nullptr ? geoAllocArray<GeoCode>(evenCount(newPointCount))
                                                    : geoReallocArray(path->codes, evenCount(newPointCount));
            if (codes == nullptr)
                return GEO_NO_MEMORY;
            path->codes = codes;
        }
    }
    if (newSegmentCount >= 0) {
        if (newSegmentCount == 0) {
            geoFreeAndNull(path->segmentMins);
            geoFreeAndNull(path->segmentMaxes);
        } else {
            GeoPathPoint* mins = path->segmentMins == nullptr ? geoAllocArray<GeoPathPoint>(newSegmentCount)
                                                              : geoReallocArray(path->segmentMins, newSegmentCount);
            if (mins == nullptr)
                return GEO_NO_MEMORY;
            path->segmentMins = mins;
            GeoPathPoint* maxes = path->segmentMaxes == nullptr
                                      ? geoAllocArray<GeoPathPoint>(newSegmentCount)
                                      : geoReallocArray(path->segmentMaxes, newSegmentCount);
            if (maxes == nullptr)
                return GEO_NO_MEMORY;
            path->segmentMaxes = maxes;
        }
    }
    return GEO_OK;
}

// ---------------------------------------------------------------------------
// Walking

GeoStatus geoLastSegmentStart(const GeoPath* path, int32_t& position)
{
    // The code of the last point tells the last segment's length, so no walk from the front is
    // needed. Counting back 2, 4 or 5 points lands on its start in the joint and the separated
    // form alike.
    if (path == nullptr)
        return GEO_EMPTY_RING;
    if (path->pointCount <= 1 || path->codes == nullptr)
        return GEO_BAD_CODE;
    int32_t back;
    switch (path->codes[path->pointCount - 1]) {
    case GEO_CODE_LINE_END: back = 2; break;
    case GEO_CODE_BEZIER_END: back = 4; break;
    case GEO_CODE_ARC_END: back = 5; break;
    default: return GEO_BAD_CODE;
    }
    // An end code with too few points before it, such as an arc end in a path of 3 points, is a
    // broken path and leaves position unwritten.
    if (path->pointCount - back < 0)
        return GEO_BAD_CODE;
    position = path->pointCount - back;
    return GEO_OK;
}

// Finds which segment starts at position by walking from the front. Only segment starts match: a
// control point, an arc's inner point or the last point of the path gives GEO_NOT_FOUND.
GeoStatus geoSegmentIndexAt(const GeoPath* path, int32_t position, int32_t& index, GeoCode& nextCode)
{
    if (path == nullptr || path->codes == nullptr || position < 0)
        return GEO_NOT_FOUND;
    int32_t pos = 0;
    for (int32_t k = 0; k < path->segmentCount && pos < path->pointCount - 1; ++k) {
        int32_t next;
        GeoCode nc;
        const GeoStatus st = geoStepFrom(path, pos, next, nc);
        if (geoFailed(st))
            return st;
        if (pos == position) {
            index = k;
            nextCode = nc;
            return GEO_OK;
        }
        // Positions only grow along the walk, so once it has passed the wanted one no later start
        // can match.
        if (pos > position)
            break;
        pos = next;
    }
    return GEO_NOT_FOUND;
}

// The inverse of geoSegmentIndexAt: from segment number k to the position of its first point. Its
// cost grows with k, because segments differ in length and have to be stepped over one by one.
GeoStatus geoSegmentStart(const GeoPath* path, int32_t k, int32_t& position, GeoCode& nextCode)
{
    if (path == nullptr || path->codes == nullptr || path->segmentCount <= 0 || k < 0 || k >= path->segmentCount)
        return GEO_BAD_ARG;
    int32_t pos = 0;
    // The loop has no end condition of its own; it stops at i == k, which the range check has made
    // reachable, or at the first step that fails.
    for (int32_t i = 0;; ++i) {
        int32_t next;
        GeoCode nc;
        const GeoStatus st = geoStepFrom(path, pos, next, nc);
        if (geoFailed(st))
            return st;
        if (i == k) {
            position = pos;
            nextCode = nc;
            return GEO_OK;
        }
        pos = next;
    }
}

// Counts segments from the one starting at from to the one starting at to, both included. When
// from lies behind to, the count runs to the path's end and on from 0, unless noWrap forbids it.
// With three joint lines (starts 0, 1, 2), going from 2 to 0 counts one before the end and one
// after it, giving 2.
GeoStatus geoCountSegmentsBetween(int32_t from, int32_t to, const GeoPath* path, int noWrap, int32_t& count)
{
    count = 0;
    if (path == nullptr || path->codes == nullptr)
        return GEO_BAD_ARG;
    if (from == to) {
        count = 1;
        return GEO_OK;
    }
    const int32_t last = path->pointCount - 1;
    // Counts the starts from `pos` while the position is not beyond `limit`
    // and not at the path's end.
    auto countFrom = [&](int32_t pos, int32_t limit) -> GeoStatus {
        while (pos <= limit && pos < last) {
            ++count;
            int32_t next;
            GeoCode nc;
            const GeoStatus st = geoStepFrom(path, pos, next, nc);
            if (geoFailed(st))
                return st;
            pos = next;
        }
        return GEO_OK;
    };
    if (from < to)
        return countFrom(from, to);
    if (noWrap != 0)
        return GEO_BAD_ARG;
    // The first run adds into the same count as the second, so its failure must end the call
    // before the wrap.
    const GeoStatus st = countFrom(from, last);
    if (geoFailed(st))
        return st;
    return countFrom(0, to);
}

// ---------------------------------------------------------------------------
// Boxes

GeoStatus geoUpdateSegmentBoxes(GeoPath* path)
{
    if (path == nullptr)
        return GEO_EMPTY_RING;
    if (path->pointCount > 0 && path->codes == nullptr)
        return GEO_BAD_ARG;
    // k numbers the box entries while pos runs over points; they advance together, one entry per
    // segment.
    int32_t k = 0;
    int32_t pos = 0;
    while (pos < path->pointCount - 1) {
        int32_t next;
        GeoCode nc;
        GeoStatus st = geoStepFrom(path, pos, next, nc);
        if (geoFailed(st))
            return st;
        if (k >= path->segmentCount || path->segmentMins == nullptr || path->segmentMaxes == nullptr)
            return GEO_BAD_CODE; // more segments than the record has room for
        // Offsets from the segment's start: a Bezier uses p[0] to p[3], an arc p[0] as start, p[2]
        // as centre and p[3] as the angle pair, which is not a place and must not enter a box as
        // one.
        const GeoPathPoint* p = path->points + pos;
        switch (nc) {
        case GEO_CODE_LINE_END: geoBoxOfTwoPoints(p[0], p[1], path->segmentMaxes[k], path->segmentMins[k]); break;
        case GEO_CODE_BEZIER_CONTROL: geoBezierBox(p, path->segmentMins[k], path->segmentMaxes[k]); break;
        case GEO_CODE_ARC_MID: geoArcBox(p[0], p[2], p[3], path->segmentMins[k], path->segmentMaxes[k]); break;
        default: return GEO_BAD_CODE;
        }
        ++k;
        pos = next;
    }
    // Entries the walk did not reach hold no segment: they get the empty box.
    for (; k < path->segmentCount && path->segmentMins != nullptr && path->segmentMaxes != nullptr; ++k)
        setEmptyBox(path->segmentMins[k], path->segmentMaxes[k]);
    // The path box is built from the segment boxes, so it can be refreshed only once all of them
    // are current.
    return geoUpdatePathBox(path);
}

// Trusts the stored segment boxes and looks at no points: after points have moved,
// geoUpdateSegmentBoxes is the one to call. Without box arrays the path keeps the empty box and
// the call succeeds.
GeoStatus geoUpdatePathBox(GeoPath* path)
{
    if (path == nullptr)
        return GEO_EMPTY_RING;
    setEmptyBox(path->boxMin, path->boxMax);
    if (path->segmentMins == nullptr || path->segmentMaxes == nullptr)
        return GEO_OK;
    for (int32_t k = 0; k < path->segmentCount; ++k)
        geoExtendBox(path->segmentMins[k], path->segmentMaxes[k], path->boxMin, path->boxMax);
    return GEO_OK;
}

GeoStatus geoBezierBox(const GeoPathPoint* ctrl, GeoPathPoint& minCorner, GeoPathPoint& maxCorner)
{
    return geoBezierExtentXY(ctrl, minCorner, maxCorner);
}

// Takes the radius from the distance of start to centre, and angles as the start angle in x and
// the signed sweep in y.
GeoStatus geoArcBox(const GeoPathPoint& start, const GeoPathPoint& centre, const GeoPathPoint& angles,
                    GeoPathPoint& minCorner, GeoPathPoint& maxCorner)
{
    const double radius = geoDistance(start, centre);
    double a0 = angles.x;
    double sweep = angles.y;
    // A clockwise arc covers the same points as the counter-clockwise one from its other end:
    // start 1.0 with sweep -0.5 becomes start 0.5 with sweep 0.5.
    if (sweep < 0.0) {
        a0 += sweep;
        sweep = -sweep;
    }
    GeoBox box;
    geoArcExtent(box, 0.0, centre.x, centre.y, radius, a0, sweep);
    // The braces fill a point's y first, hence minY before minX.
    minCorner = GeoPathPoint{box.minY, box.minX};
    maxCorner = GeoPathPoint{box.maxY, box.maxX};
    return GEO_OK;
}

// ---------------------------------------------------------------------------
// Joint and separated forms

GeoStatus geoIsSeparated(const GeoPath* path, int& flag)
{
    flag = 0;
    if (path == nullptr)
        return GEO_EMPTY_RING;
    if (path->pointCount > 0 && path->codes == nullptr)
        return GEO_BAD_ARG;
    // A separated path begins with an own start code, so its front already shows the form. Codes
    // beyond the sixth are neither read nor checked here; the converting routines check the rest
    // themselves.
    const int32_t n = std::min<int32_t>(6, path->pointCount);
    for (int32_t i = 0; i < n; ++i) {
        const GeoCode c = path->codes[i];
        if (c < 0 || c > GEO_CODE_ARC_START)
            return GEO_BAD_CODE;
        if (c >= GEO_CODE_LINE_START)
            flag = 1;
    }
    return GEO_OK;
}

// Turns the joint form into the separated one by repeating each shared point with an own start
// code. A line followed by a Bezier, codes 0 1 3 3 2, becomes 8 1 9 3 3 2. Positions after the
// first segment shift, so those held by callers must be looked up again.
GeoStatus geoSeparateSegments(GeoPath** pathRef)
{
    if (pathRef == nullptr || *pathRef == nullptr)
        return GEO_EMPTY_RING;
    GeoPath* path = *pathRef;
    const int32_t n = path->pointCount;
    if (n < 2 || path->segmentCount < 1 || path->points == nullptr || path->codes == nullptr)
        return GEO_BAD_ARG;
    // Each of the segmentCount - 1 inner joints gains one point. The sum is taken in 64 bits
    // because it can exceed the 32-bit point count.
    const int64_t newCount64 = static_cast<int64_t>(n) + path->segmentCount - 1;
    if (newCount64 > INT32_MAX)
        return GEO_BAD_ARG;
    // Check the codes first, so that a refused path stays as it was.
    const GeoCode second = path->codes[1];
    if (second != GEO_CODE_LINE_END && second != GEO_CODE_BEZIER_CONTROL && second != GEO_CODE_ARC_MID)
        return GEO_BAD_CODE;
    int64_t inserted = 0;
    for (int32_t i = 0; i < n; ++i) {
        const GeoCode c = path->codes[i];
        // Own start codes lie above GEO_CODE_ARC_END, so a path that is already separated is
        // refused rather than split twice.
        if (c < 0 || c > GEO_CODE_ARC_END)
            return GEO_BAD_CODE;
        // An end code followed by another point is an inner joint; the last point of the path is
        // an end without a successor and is not repeated.
        if (i + 1 < n && (c == GEO_CODE_LINE_END || c == GEO_CODE_BEZIER_END || c == GEO_CODE_ARC_END)) {
            const GeoCode next = path->codes[i + 1];
            if (next != GEO_CODE_LINE_END && next != GEO_CODE_BEZIER_CONTROL && next != GEO_CODE_ARC_MID)
                return GEO_BAD_CODE;
            ++inserted;
        }
    }
    if (n + inserted != newCount64)
        return GEO_BAD_CODE; // the segment count disagrees with the codes
    const int32_t newCount = static_cast<int32_t>(newCount64);
    // The point and code arrays are replaced below; the box arrays stay.
    const GeoStatus st = geoUnsharePathArrays(path);
    if (geoFailed(st))
        return st;
    GeoPathPoint* pts = geoAllocArray<GeoPathPoint>(newCount);
    GeoCode* codes = geoAllocArray<GeoCode>(evenCount(newCount));
    if (pts == nullptr || codes == nullptr) {
        geoFree(pts);
        geoFree(codes);
        return GEO_NO_MEMORY;
    }
    int32_t j = 0;
    for (int32_t i = 0; i < n; ++i) {
        const GeoCode c = path->codes[i];
        pts[j] = path->points[i];
        codes[j++] = c;
        if (i + 1 < n && (c == GEO_CODE_LINE_END || c == GEO_CODE_BEZIER_END || c == GEO_CODE_ARC_END)) {
            pts[j] = path->points[i];
            // The repeated point takes its code from the point after the joint, because it belongs
            // to the following segment, not to the one that just ended.
            codes[j++] = geoStartCodeTable[path->codes[i + 1]];
        }
    }
    // The loop copied the plain path start here; the first segment needs an own start code like
    // the others.
    codes[0] = geoStartCodeTable[second];
    geoFree(path->points);
    geoFree(path->codes);
    path->points = pts;
    path->codes = codes;
    path->pointCount = newCount;
    return GEO_OK;
}

// Undoes geoSeparateSegments by dropping the own starts after the first, so 8 1 9 3 3 2 becomes 0
// 1 3 3 2. A path without such codes is left alone and succeeds. The dropped points are not
// compared with the ends before them; the preceding end becomes the shared point.
GeoStatus geoJoinSegments(GeoPath** pathRef)
{
    if (pathRef == nullptr || *pathRef == nullptr)
        return GEO_EMPTY_RING;
    GeoPath* path = *pathRef;
    int flag = 0;
    GeoStatus st = geoIsSeparated(path, flag);
    if (geoFailed(st))
        return st;
    if (flag == 0)
        return GEO_OK;
    const int32_t n = path->pointCount;
    int64_t kept = 1;
    for (int32_t i = 1; i < n; ++i) {
        const GeoCode c = path->codes[i];
        if (c < 0 || c > GEO_CODE_ARC_START)
            return GEO_BAD_CODE;
        if (c < GEO_CODE_LINE_START)
            ++kept;
    }
    // Of n points, segmentCount are own starts and only the first of those is kept. In the example
    // of 6 points and 2 segments that leaves 6 + 1 - 2 = 5.
    if (kept != static_cast<int64_t>(n) + 1 - path->segmentCount)
        return GEO_BAD_CODE; // the segment count disagrees with the codes
    const int32_t newCount = static_cast<int32_t>(kept);
    // The point and code arrays are replaced below; the box arrays stay.
    st = geoUnsharePathArrays(path);
    if (geoFailed(st))
        return st;
    GeoPathPoint* pts = geoAllocArray<GeoPathPoint>(newCount);
    GeoCode* codes = geoAllocArray<GeoCode>(evenCount(newCount));
    if (pts == nullptr || codes == nullptr) {
        geoFree(pts);
        geoFree(codes);
        return GEO_NO_MEMORY;
    }
    // The first point stays although it carries an own start code; it becomes the plain start of
    // the path.
    pts[0] = path->points[0];
    codes[0] = GEO_CODE_START;
    int32_t j = 1;
    for (int32_t i = 1; i < n; ++i) {
        if (path->codes[i] >= GEO_CODE_LINE_START)
            continue;
        pts[j] = path->points[i];
        codes[j++] = path->codes[i];
    }
    geoFree(path->points);
    geoFree(path->codes);
    path->points = pts;
    path->codes = codes;
    path->pointCount = newCount;
    return GEO_OK;
}

// Answers 1 when each segment walked has shrunk to its own start point. The result 0 covers both a
// path with extent and a failure, so status has to be read to tell them apart. The limit 5e-13 is
// on squared distances, about 7e-7 in length.
int geoIsPathDegenerate(const GeoPath* path, GeoStatus& status)
{
    if (path == nullptr || path->pointCount <= 0 || path->segmentCount <= 0 || path->points == nullptr ||
        path->codes == nullptr) {
        status = GEO_BAD_ARG;
        return 0;
    }
    status = GEO_OK;
    auto d2 = [](const GeoPathPoint& a, const GeoPathPoint& b) {
        const double dx = a.x - b.x, dy = a.y - b.y;
        return dx * dx + dy * dy;
    };
    int32_t pos = 0;
    for (int32_t k = 0; k < path->segmentCount && pos < path->pointCount - 1; ++k) {
        int32_t next;
        GeoCode nc;
        const GeoStatus st = geoStepFrom(path, pos, next, nc);
        if (geoFailed(st)) {
            status = st;
            return 0;
        }
        const GeoPathPoint* p = path->points + pos;
        switch (nc) {
        case GEO_CODE_LINE_END:
            if (d2(p[0], p[1]) > 5e-13)
                return 0;
            break;
        case GEO_CODE_BEZIER_CONTROL:
            for (int i = 1; i <= 3; ++i) {
                if (d2(p[0], p[i]) > 5e-13)
                    return 0;
            }
            break;
        case GEO_CODE_ARC_MID:
            // The midpoint is tested rather than the end, since a full circle ends where it starts
            // while its midpoint lies across from it.
            if (2.0 * d2(p[0], p[1]) > 5e-13)
                return 0;
            break;
        default: status = GEO_BAD_CODE; return 0;
        }
        pos = next;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Lengths and places

GeoStatus geoSegmentLength(GeoCode nextCode, const GeoPathPoint* seg, double& length)
{
    // For an arc, seg[2] is the centre and seg[3].y the signed sweep in radians, so radius times
    // its magnitude is the length in either direction. Bezier lengths are estimates, lines and
    // arcs are computed directly.
    switch (nextCode) {
    case GEO_CODE_LINE_END: length = geoDistance(seg[0], seg[1]); return GEO_OK;
    case GEO_CODE_BEZIER_CONTROL: return geoBezierLengthEstimate(seg, length);
    case GEO_CODE_ARC_MID:
    case GEO_CODE_ARC_END: length = geoDistance(seg[0], seg[2]) * std::fabs(seg[3].y); return GEO_OK;
    default: return GEO_BAD_CODE;
    }
}

// Blends the control polygon, never shorter than the curve, with the chord, never longer. Handles
// on one side of the chord weigh the polygon more. For (0,0), (0,1), (1,1), (1,0) the polygon is 3
// and the chord 1, giving 3 * 0.42 + 1 * 0.58 = 1.84.
GeoStatus geoBezierLengthEstimate(const GeoPathPoint* ctrl, double& length)
{
    const double polygon = geoDistance(ctrl[0], ctrl[1]) + geoDistance(ctrl[1], ctrl[2]) + geoDistance(ctrl[2], ctrl[3]);
    const double chord = geoDistance(ctrl[0], ctrl[3]);
    const double w = geoSameSide(ctrl[0], ctrl[3], ctrl[1], ctrl[2]) != 0 ? 0.42 : 0.21;
    length = polygon * w + chord * (1.0 - w);
    return GEO_OK;
}

// The sign of a cross product tells the side of the line ab, so a product of two that is not
// negative means one side. A point on the line gives 0 and counts as the same side, as does any
// pair when a equals b.
int geoSameSide(const GeoPathPoint& a, const GeoPathPoint& b, const GeoPathPoint& p, const GeoPathPoint& q)
{
    const double bx = b.x - a.x, by = b.y - a.y;
    const double cp = (p.x - a.x) * by - (p.y - a.y) * bx;
    const double cq = (q.x - a.x) * by - (q.y - a.y) * bx;
    return cp * cq >= 0.0 ? 1 : 0;
}

// A place is a segment's start position and a parameter on it. One place can have two names at a
// joint, parameter 1 on one segment and 0 on the next, and both must compare equal. The tolerance
// applies to parameters, not to distances.
int geoSamePathPlace(int32_t s1, double t1, int32_t s2, double t2, double tolerance, const GeoPath* path)
{
    if (s1 == s2 && std::fabs(t1 - t2) < tolerance)
        return 1;
    if (path == nullptr || path->codes == nullptr)
        return 0;
    // (s1 at its end) equals (s2 at its start) when s2 follows s1, or when s2
    // is the start of a closed path and s1 its last segment.
    auto endMeetsStart = [&](int32_t a, double ta, int32_t b, double tb) {
        if (!(std::fabs(ta - 1.0) < tolerance && std::fabs(tb) < tolerance))
            return false;
        int32_t next;
        GeoCode nc;
        if (!geoFailed(geoStepFrom(path, a, next, nc)) && next == b)
            return true;
        // The wrap needs the path to be closed, as the end of the last segment and the start of
        // the first are otherwise different places.
        if (b == 0 && pathClosed(path)) {
            int32_t last;
            if (!geoFailed(geoLastSegmentStart(path, last)) && last == a)
                return true;
        }
        return false;
    };
    return (endMeetsStart(s1, t1, s2, t2) || endMeetsStart(s2, t2, s1, t1)) ? 1 : 0;
}

// Adds the rest of the first segment, the whole segments between and the leading part of the last,
// treating a parameter as a share of the segment's length. For joint lines of 10, 20 and 30, from
// 0 at 0.25 to 2 at 0.5 gives 7.5 + 20 + 15 = 42.5. On failure length stays 0.
GeoStatus geoPathLengthBetween(int32_t from, int32_t to, double& length, double t0, double t1, const GeoPath* path)
{
    length = 0.0;
    if (path == nullptr)
        return GEO_OK;
    if (path->codes == nullptr || path->points == nullptr || from < 0 || to < 0 || from >= path->pointCount - 1 ||
        to >= path->pointCount - 1)
        return GEO_BAD_ARG;
    // Two names for one place are a length of 0; without this test a walk between them could go
    // around the whole path.
    if (geoSamePathPlace(from, t0, to, t1, 0.0001, path) != 0)
        return GEO_OK;
    auto segmentLength = [&](int32_t pos, double& len) -> GeoStatus {
        int32_t next;
        GeoCode nc;
        const GeoStatus st = geoStepFrom(path, pos, next, nc);
        if (geoFailed(st))
            return st;
        return geoSegmentLength(nc, path->points + pos, len);
    };
    auto advance = [&](int32_t pos, int32_t& next) -> GeoStatus {
        GeoCode nc;
        const GeoStatus st = geoStepFrom(path, pos, next, nc);
        if (geoFailed(st))
            return st;
        // The walk runs as on a ring: past the last segment it goes on from the first, which lets
        // to lie before from.
        if (next >= path->pointCount - 1)
            next = 0;
        return GEO_OK;
    };
    double len = 0.0;
    GeoStatus st = segmentLength(from, len);
    if (geoFailed(st))
        return st;
    double sum = (1.0 - t0) * len;
    int32_t pos;
    st = advance(from, pos);
    if (geoFailed(st))
        return st;
    int32_t full = 0;
    while (pos != to) {
        // If to is not the start of a segment the walk would circle without meeting it, so it
        // gives up after more steps than there are segments.
        if (++full > path->segmentCount)
            return GEO_BAD_ARG;
        st = segmentLength(pos, len);
        if (geoFailed(st))
            return st;
        sum += len;
        st = advance(pos, pos);
        if (geoFailed(st))
            return st;
    }
    st = segmentLength(to, len);
    if (geoFailed(st))
        return st;
    length = sum + t1 * len;
    return GEO_OK;
}

// Writes x before y, the reverse of how a GeoPathPoint stores them, so the points cannot simply be
// copied as a block.
GeoStatus geoBezierToXY(const GeoPathPoint* ctrl, double out[8])
{
    for (int i = 0; i < 4; ++i) {
        out[2 * i] = ctrl[i].x;
        out[2 * i + 1] = ctrl[i].y;
    }
    return GEO_OK;
}

// ---------------------------------------------------------------------------
// Record pools

// The pooled base adds nothing to a record: the link word stays first.
static_assert(std::is_standard_layout_v<GeoEdge> && offsetof(GeoEdge, link) == 0);
static_assert(std::is_standard_layout_v<GeoRegion> && offsetof(GeoRegion, link) == 0);
// Larger records would pass by the pools and come from the heap, so growth beyond the limit has to
// show at compile time.
static_assert(sizeof(GeoEdge) <= GEO_POOLED_MAX_BYTES && sizeof(GeoRegion) <= GEO_POOLED_MAX_BYTES);

namespace {

// Chunk size as asked of the heap; the records follow the chunk's header.
constexpr size_t kPoolChunkBytes = 65536 - 64;
// The step between slot sizes is also the room left for a chunk's header, which keeps records on
// 16-byte boundaries.
constexpr size_t kPoolSlotStep = 16;
constexpr size_t kPoolClasses = GEO_POOLED_MAX_BYTES / kPoolSlotStep;

// Rounds up to a multiple of 16: 40 bytes give 48, and 48 stay 48.
constexpr size_t poolSlot(size_t bytes) { return (bytes + kPoolSlotStep - 1) / kPoolSlotStep * kPoolSlotStep; }

} // namespace

// A returned record holds the free list's link in its own bytes, so a slot is never smaller than a
// Node.
GeoRecordPool::GeoRecordPool(size_t bytes) : slot_(poolSlot(bytes < sizeof(Node) ? sizeof(Node) : bytes)) {}

// Frees the chunks whether or not records in them are still in use, so records must not outlive
// their pool.
GeoRecordPool::~GeoRecordPool()
{
    while (newest_ != nullptr) {
        Chunk* older = newest_->next;
        std::free(newest_);
        newest_ = older;
    }
}

// Prefers a returned slot, then the uncarved rest of the newest chunk, and asks the heap only when
// both are used up. The memory keeps whatever it held before, and null means that no chunk could
// be had.
void* GeoRecordPool::take() noexcept
{
    void* p;
    if (free_ != nullptr) {
        p = free_;
        free_ = free_->next;
    } else if (bump_ + slot_ <= bumpEnd_) {
        p = bump_;
        bump_ += slot_;
    } else {
        p = takeFromNewChunk();
        if (p == nullptr)
            return nullptr;
    }
    ++live_;
    return p;
}

// Overwrites the start of the record with the free list's link, so its contents are gone. The
// record must have come from this pool, since it will be handed out again at this pool's slot
// size.
void GeoRecordPool::give(void* record) noexcept
{
    if (record == nullptr)
        return;
    Node* n = static_cast<Node*>(record);
    n->next = free_;
    free_ = n;
    // Going back to the heap waits until no record lives, because a chunk does not know which of
    // its slots are in use. A single chunk is kept along with its free list.
    if (--live_ == 0 && chunks_ > 1)
        releaseOlderChunks();
}

// Reached only when less than one slot is left in the current chunk, and that rest goes unused.
// With 48-byte slots a chunk holds (65472 - 16) / 48, rounded down, 1363 records.
void* GeoRecordPool::takeFromNewChunk() noexcept
{
    auto* raw = static_cast<unsigned char*>(std::malloc(kPoolChunkBytes));
    if (raw == nullptr)
        return nullptr;
    Chunk* c = reinterpret_cast<Chunk*>(raw);
    c->next = newest_;
    newest_ = c;
    ++chunks_;
    // Records start 16 bytes in, keeping the heap's 16-byte alignment.
    bump_ = raw + kPoolSlotStep;
    bumpEnd_ = raw + kPoolChunkBytes;
    void* p = bump_;
    bump_ += slot_;
    return p;
}

void GeoRecordPool::releaseOlderChunks() noexcept
{
    // No record lives: every chunk but the newest goes back, and the newest
    // is carved afresh from its start.
    Chunk* older = newest_->next;
    newest_->next = nullptr;
    while (older != nullptr) {
        Chunk* next = older->next;
        std::free(older);
        older = next;
    }
    chunks_ = 1;
    // The list may run through slots of the chunks just freed, so it has to be dropped whole.
    // bumpEnd_ needs no change, as it already marks the end of the newest chunk.
    free_ = nullptr;
    bump_ = reinterpret_cast<unsigned char*>(newest_) + kPoolSlotStep;
}

#if defined(__SANITIZE_ADDRESS__)
// Under the address sanitizer each record is its own heap allocation, so that use after release is
// reported; a pool would hide it by keeping the memory.
#define GEO_RECORDS_FROM_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GEO_RECORDS_FROM_HEAP 1
#endif
#endif

#ifdef GEO_RECORDS_FROM_HEAP

void* geoRecordTake(size_t bytes) noexcept { return ::operator new(bytes, std::nothrow); }

void geoRecordGive(void* record, size_t) noexcept { ::operator delete(record); }

#else

namespace {

// One pool per size class, made on first use and never destroyed, so that
// records freed while static objects are torn down still find their pool.
GeoRecordPool* gRecordPools[kPoolClasses] = {};

} // namespace

// Finds the pool by size class: 1 to 16 bytes use entry 0, 17 to 32 entry 1, and 40 bytes entry 2
// with slots of 48. Sizes outside the pooled range come from the heap, and failure gives null.
void* geoRecordTake(size_t bytes) noexcept
{
    if (bytes == 0 || bytes > GEO_POOLED_MAX_BYTES)
        return ::operator new(bytes, std::nothrow);
    GeoRecordPool*& pool = gRecordPools[(bytes - 1) / kPoolSlotStep];
    if (pool == nullptr) {
        pool = new (std::nothrow) GeoRecordPool(poolSlot(bytes));
        if (pool == nullptr)
            return nullptr;
    }
    return pool->take();
}

// The size selects the pool or the heap, so it must be the one given to geoRecordTake; another
// could put the record into the list of a different slot size.
void geoRecordGive(void* record, size_t bytes) noexcept
{
    if (record == nullptr)
        return;
    if (bytes == 0 || bytes > GEO_POOLED_MAX_BYTES) {
        ::operator delete(record);
        return;
    }
    // The pool is there without a test, because taking the record created it and pools are never
    // removed.
    gRecordPools[(bytes - 1) / kPoolSlotStep]->give(record);
}

#endif

// ---------------------------------------------------------------------------
// Diagnostics

void geoDebugPrint(const char* format, ...)
{
    char line[256];
    va_list args;
    va_start(args, format);
    // One byte is held back from vsnprintf so that the newline still fits behind a text that fills
    // the buffer.
    const int n = std::vsnprintf(line, sizeof line - 1, format, args);
    va_end(args);
    // vsnprintf returns the length the full text would have had, or a negative number on error. A
    // text of 300 characters is cut to 254, with the newline at 254 and the terminator at 255; an
    // error prints an empty line.
    size_t len = n < 0 ? 0 : std::min<size_t>(static_cast<size_t>(n), sizeof line - 2);
    line[len] = '\n';
    line[len + 1] = '\0';
    OutputDebugStringA(line);
}
