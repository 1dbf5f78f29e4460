// Path simplification: neighbouring segments of a path of lines and arcs
// that together lie within a tolerance of one line or one arc are merged,
// in repeated passes with a shrinking tolerance (d, 0.7 d, 0.49 d, ...), and
// the result is written back into the same path.
#pragma once

#include <cstdint>

#include "shapecore/kernel/records.h"
#include "shapecore/kernel/status.h"

// Kinds of a node (the code after a segment's start; 7 counts as an arc too).
inline constexpr int32_t GEO_SIMPLIFY_LINE = 1;
inline constexpr int32_t GEO_SIMPLIFY_ARC = 4;

// One segment during simplification. All nodes of a path live in one block
// from the kernel allocator, linked as a ring in path order.
struct GeoSimplifyNode {
    void* link = nullptr; // not used here
    GeoSimplifyNode* next = nullptr;
    GeoSimplifyNode* prev = nullptr;
    // A line: start, end. An arc: start, midpoint, centre, angle pair
    // (start angle, signed sweep), end.
    GeoPathPoint points[5];
    int32_t kind = 0;
    int16_t dirty = 0; // 1 when new or when it has just absorbed its neighbour
    GeoPathPoint segmentMin;
    GeoPathPoint segmentMax;
};

// Simplifies the path in place. changed = 1 when anything was merged (the
// path is then rewritten and its box recomputed), else 0 and the path is
// untouched. GEO_BAD_ARG for a null or empty path, missing arrays, segment
// boxes fewer than its segments, or a tolerance that is negative or not
// finite; GEO_NO_MEMORY when the node block cannot be had; GEO_BAD_CODE for a
// segment that is neither a line nor an arc (or is incomplete). On failure
// the path is untouched.
GeoStatus geoSimplifyPath(GeoPath* path, double tolerance, int16_t& changed);

// One pass over the ring at head: disjoint neighbouring pairs of which at
// least one node is dirty are tried; the last node is never paired with the
// first. merged = 1 when anything merged.
GeoStatus geoSimplifyPass(GeoSimplifyNode*& head, int16_t& merged, double tolerance);

// Tries to replace q and its successor p by one segment written into q.
// result GEO_OK merged, GEO_NOT_FOUND not. GEO_BAD_CODE for a kind that is
// neither line nor arc; GEO_BAD_ARG when p does not start where q ends.
GeoStatus geoMergeTwoSegments(GeoSimplifyNode* q, GeoSimplifyNode* p, GeoStatus& result, double tolerance);

// Pair merges. Segments are given by their points from the start (a line 2,
// an arc 5); out receives the merged segment (2 or 5 points) and kind its
// kind (GEO_SIMPLIFY_LINE or GEO_SIMPLIFY_ARC); result GEO_OK merged,
// GEO_NOT_FOUND not. GEO_BAD_ARG when the second does not start within
// squared distance 1e-13 of the first's end.
GeoStatus geoMergeLines(const GeoPathPoint* a, const GeoPathPoint* b, GeoPathPoint* out, GeoStatus& result,
                        double tolerance);
// lineFirst = 1: first is the line and second the arc; 0: the other way round.
GeoStatus geoMergeLineArc(const GeoPathPoint* first, const GeoPathPoint* second, int lineFirst, GeoPathPoint* out,
                          int32_t& kind, GeoStatus& result, double tolerance);
GeoStatus geoMergeArcs(const GeoPathPoint* a, const GeoPathPoint* b, GeoPathPoint* out, int32_t& kind,
                       GeoStatus& result, double tolerance);
