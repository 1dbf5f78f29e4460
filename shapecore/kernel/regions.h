// Regions: the kernel's closed shapes. A GeoRegion holds a ring of contour
// edges and a ring of the regions nested inside it (holes, and islands in
// holes). This file gives regions their geometry and housekeeping (signed
// area and orientation, reversing, merging a region's edges into one path,
// copying and freeing, dropping tiny segments) and decides the relations
// between two regions that the enclosure tests and the boolean operations
// need: box relation, point in region, containment, crossing, and the
// nesting of a flat set of regions into a tree of outlines and holes.
//
// Orientation: the signed area of a contour is the integral of y dx; it is
// negative for a contour running counter-clockwise with the y axis up. The
// normal form keeps outlines (even depth) negative and holes positive.
//
// Every routine returns a kernel status (negative on failure) unless told
// otherwise, frees what it created on failure and leaves the rings it was
// given valid.
#pragma once

#include <cstdint>

#include "shapecore/kernel/records.h"
#include "shapecore/kernel/status.h"

// Box relations (geoBoxRelation).
inline constexpr int16_t GEO_BOXES_APART = 60;   // '<'
inline constexpr int16_t GEO_BOXES_OVERLAP = 61; // '=': neither inside the other
inline constexpr int16_t GEO_BOX_INSIDE = 62;    // '>': one inside the other

// Point in region (geoPointInRegion).
inline constexpr int GEO_POINT_INSIDE = 1;
inline constexpr int GEO_POINT_OUTSIDE = 0;
inline constexpr int GEO_POINT_ON_CONTOUR = -1; // or undecidable

// Relation of a first region to a second.
inline constexpr int16_t GEO_FIRST_INSIDE = 51;   // the first lies inside the second
inline constexpr int16_t GEO_SECOND_INSIDE = 52;  // the second lies inside the first
inline constexpr int16_t GEO_COINCIDENT = 53;     // the contours coincide
inline constexpr int16_t GEO_APART = 54;          // neither inside the other, or an open region
inline constexpr int16_t GEO_CROSSING = 55;       // the contours cross
inline constexpr int16_t GEO_BOXES_OVERLAPPING = 56; // boxes overlap, not examined further

// Nesting modes (geoInsertIntoNesting, geoBuildNesting).
inline constexpr int GEO_NEST_BY_RELATION = 0;    // geoRegionRelation
inline constexpr int GEO_NEST_BY_CONTAINMENT = 1; // geoRegionContainment

// Edge ring reversal modes.
inline constexpr int GEO_REVERSE_OPEN = 0;   // the old last edge becomes first
inline constexpr int GEO_REVERSE_CLOSED = 1; // the first edge stays first

// Results of geoDropShortLines.
inline constexpr int GEO_DROP_UNCHANGED = 0;
inline constexpr int GEO_DROP_CHANGED = 1;
inline constexpr int GEO_DROP_NOTHING_LEFT = 2;

// ---------------------------------------------------------------------------
// Region records

// A new region: link null, the rings given, empty box, area 0, workA and
// workB 0, flags 2 (3 when open), id -1. GEO_NO_MEMORY; GEO_BAD_ARG for a
// null out pointer.
GeoStatus geoCreateRegion(GeoEdge* edges, GeoRegion* children, int open, GeoRegion** region);

// A region of one edge (mark 0, value 0) that takes over the path: the
// path's box, the open bit of geoEdgeRingOpen and, when closed, its signed
// area. On failure the path stays the caller's. GEO_BAD_ARG for a null path.
GeoStatus geoRegionFromPath(GeoPath* path, GeoRegion** region);

// Frees every region of the ring with its edges (and their paths), its child
// ring (recursively), its piece ring, and the nodes; the head becomes null.
GeoStatus geoFreeRegionList(GeoRegion*& head);
// Frees each edge's path and the nodes; the head becomes null.
GeoStatus geoFreeEdgeRing(GeoEdge*& head);
// Frees the region nodes and, recursively, their child rings' nodes, without
// touching edges; the head becomes null.
GeoStatus geoFreeRegionNodes(GeoRegion*& head);

// Deep copy of an edge ring (paths copied, mark and value kept).
GeoStatus geoCopyEdgeRing(const GeoEdge* ring, GeoEdge** copy);
// Copies each region (edges, box, area, workA, workB, flags, id; link null);
// with `deep` also the child rings, recursively. A null ring copies to null.
GeoStatus geoCopyRegionList(int deep, const GeoRegion* ring, GeoRegion** copy);
// Copies link, rings, box, area, workA, workB, flags and id (no ring links).
void geoCopyRegionFields(GeoRegion* destination, const GeoRegion* source);

// Joins the edges of a ring of two or more edges into one path (one new edge,
// mark 0, value 0). The ring is kept as it was on GEO_NO_MEMORY.
GeoStatus geoMergeEdgeRing(GeoEdge*& head);
// geoMergeEdgeRing for every region at every depth.
GeoStatus geoMergeRegionEdges(GeoRegion* ring);

// 1 when each edge's last point lies within squared distance 1e-13 of the
// next edge's first point, all round the ring; else 0 (also for an empty ring).
int geoEdgesChain(const GeoEdge* ring);
// 1 when the last point of the last edge and the first point of the first
// edge are at squared distance 1e-10 or more (a null ring counts as open).
int geoEdgeRingOpen(const GeoEdge* ring);

// Signed area of a closed edge ring, exact over lines, cubic Beziers and
// arcs. orientation 1 for an area of -1e-6 or below, -1 for 1e-6 or above,
// else 0. GEO_NOT_CLOSED (orientation and area 0) when the ring does not
// close within squared distance 1e-9; GEO_EMPTY_RING; GEO_BAD_CODE.
GeoStatus geoSignedArea(const GeoEdge* ring, int& orientation, double& area);

// Reverses a path in place, every segment keeping its kind (arcs get their
// angle pair re-expressed from the other end). GEO_BAD_ARG for a null path;
// GEO_NO_MEMORY; GEO_BAD_CODE.
GeoStatus geoReversePath(GeoPath* path);
// Reverses every path and the order of the ring (see the modes above).
GeoStatus geoReverseEdgeRing(int mode, GeoEdge*& ring);
// Children first (recursively), then the region's edges (closed mode); the
// area changes sign.
GeoStatus geoReverseRegion(GeoRegion* region);
GeoStatus geoReverseRegionList(GeoRegion* ring);
// Each region with positive area is reversed (edges, area and its child ring
// treated the same way); regions with area 0 or below are left with their
// children.
GeoStatus geoNormaliseOrientation(GeoRegion* ring);
// With `outline` set every region of the ring with positive area is
// reversed, with it clear every region with area 0 or below; then the child
// rings with the flag inverted, recursively.
GeoStatus geoOrientByNesting(GeoRegion* ring, int outline);

// id or workB of every region at every depth.
GeoStatus geoSetRegionId(int32_t value, GeoRegion* ring);
GeoStatus geoSetRegionTag(int32_t value, GeoRegion* ring);
// The largest id of the ring's top-level regions compared as unsigned
// 32-bit values (so -1 is the largest); 0 for an empty ring.
int32_t geoMaxRegionId(const GeoRegion* ring);
// Sets the link word of every region at every depth to null.
GeoStatus geoClearPieceLinks(GeoRegion* ring);

// ---------------------------------------------------------------------------
// Segment clean-up

// Removes segments shorter than `minimum` from a path in joint form (in
// separated form a short segment is removed with its own start). result:
// GEO_DROP_CHANGED, GEO_DROP_UNCHANGED, or GEO_DROP_NOTHING_LEFT (the path
// is then to be discarded). The last segment of a closed path gives up its
// start, so the closing point stays.
GeoStatus geoDropShortLines(int& result, double minimum, GeoPath* path);
// Per edge; edges with nothing left are removed and freed.
GeoStatus geoDropShortLinesInEdges(GeoEdge*& ring, double minimum);
// Per region; a region left without edges is removed with its children; then
// the child rings, recursively.
GeoStatus geoDropShortLinesInRegions(GeoRegion*& ring, double minimum);

// ---------------------------------------------------------------------------
// Relations

// Box relation of A to B (tolerance 1e-8): GEO_BOXES_APART, GEO_BOX_INSIDE
// (either inside the other) or GEO_BOXES_OVERLAP.
int16_t geoBoxRelation(const GeoPathPoint& minA, const GeoPathPoint& maxA, const GeoPathPoint& minB,
                       const GeoPathPoint& maxB);

// Whether p lies inside the contour of the edge ring with the given box:
// result 1 inside, 0 outside, -1 on the contour or undecidable, by rays
// turned until one meets no vertex and no tangent.
GeoStatus geoPointInRegion(const GeoEdge* ring, int& result, const GeoPathPoint& boxMin, const GeoPathPoint& boxMax,
                           const GeoPathPoint& p);

// While one lives, the point tests keep the segment indexes they build for
// the rings they are asked about (a ring asked many points is answered in
// about log n per point), and the crossing tests of edge rings keep the
// segment index of every large contour they search; nested scopes share the
// outermost one's indexes. No edge ring of a region asked about may change
// meanwhile.
class GeoPointTestScope {
public:
    GeoPointTestScope();
    ~GeoPointTestScope();
    GeoPointTestScope(const GeoPointTestScope&) = delete;
    GeoPointTestScope& operator=(const GeoPointTestScope&) = delete;

private:
    void* m_scope;
};

// Containment of region a and region b: 51 to 54. An open region's area is
// taken (and stored) as 0. GEO_BAD_ARG for a null region.
GeoStatus geoRegionContainment(GeoRegion* a, GeoRegion* b, int16_t& code);
// Relation of a to b: 51 to 56 (boxes first, then the crossing test, then
// containment).
GeoStatus geoRegionRelation(int16_t& code, GeoRegion* a, GeoRegion* b);

// Inserts the region into the parent's child tree (see the modes above).
// On failure everything stays in the parent's tree (the region included),
// so freeing the parent frees each region once.
GeoStatus geoInsertIntoNesting(int mode, GeoRegion* region, GeoRegion* parent);
// Turns a flat ring into a tree; the head becomes the top level. On failure
// the ring holds every region still (partly nested).
GeoStatus geoBuildNesting(int mode, GeoRegion*& ring);
// Every region of the ring gets all its descendants as direct children.
GeoStatus geoLiftDescendants(GeoRegion* ring);
// All regions of the tree into one ring, each followed by its descendants
// (depth first), child rings cleared.
GeoStatus geoFlattenRegions(GeoRegion*& ring);
// Places one region into a two-level ring of outlines with holes: inside an
// outline it joins the outline's children; around one it takes the
// outline's place and adopts it and its children; else it is appended.
GeoStatus geoPlaceRegion(GeoRegion* region, GeoRegion*& ring);

// ---------------------------------------------------------------------------
// Helpers shared with the boolean operations

// Squared distance of two kernel points.
inline double geoDistanceSqr(const GeoPathPoint& a, const GeoPathPoint& b)
{
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// Whether two boxes come within `margin` of each other in x and in y.
inline bool geoBoxesMeet(const GeoPathPoint& minA, const GeoPathPoint& maxA, const GeoPathPoint& minB,
                         const GeoPathPoint& maxB, double margin)
{
    return !(minA.x > maxB.x + margin || minB.x > maxA.x + margin || minA.y > maxB.y + margin ||
             minB.y > maxA.y + margin);
}

// Recomputes a region's box from its edges' path boxes (empty without edges).
void geoUpdateRegionBox(GeoRegion* region);
