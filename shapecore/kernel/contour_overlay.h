// Contour overlay, region-pair merging and self-overlap resolution, on the
// machinery of the union and difference (pieces, linking, tracing, winding
// selection):
// - the overlay of two single closed contours and the clipping that keeps
//   the loops chosen by the signs of the two contours' areas;
// - the union of two regions with holes, and of a whole ring of regions by
//   pairwise merging (a ring of several regions merges as one temporary
//   wrapper region without contour whose children are the ring);
// - the resolution of crossings between the outline and the holes of one
//   region (holes that poke out of their outline, holes that overlap).
//
// GEO_NOTHING_TO_DO (30) means there is nothing to do: the contours do not
// cross (or only touch), or the boxes lie apart; the inputs are then left as
// they were. Regions are expected with one edge per contour.
#pragma once

#include <cstdint>

#include "shapecore/kernel/crossing.h"
#include "shapecore/kernel/records.h"
#include "shapecore/kernel/status.h"

// Limits of the overlay.
inline constexpr double GEO_OVERLAY_CLOSE = 1e-13;     // squared distance at which a traced loop closes
inline constexpr double GEO_NEST_MIN_AREA = 5e-13;     // smaller regions are dropped before nesting
inline constexpr double GEO_WRAPPER_BOX = 4e8;         // the all-covering box of a wrapper

// The loops of the overlay of the closed contours of edges a and b, as new
// regions (closed, no children, area 0). GEO_NOTHING_TO_DO (loops null) when
// there are fewer than two meeting points or the contours never cross.
GeoStatus geoOverlayContours(GeoEdge* a, GeoEdge* b, GeoRegion*& loops);

// Traces the loops over the linked piece rings of two contours: a loop
// closes within squared distance 1e-13 of its start; the next loop starts on
// the first unused piece of a, else of b. GEO_NOTHING_TO_DO (loops freed)
// when no meeting point was a crossing. GEO_NOT_FOUND when both ways on are
// used, GEO_BAD_CODE for a verdict other than cross or stay,
// GEO_NO_NEIGHBOUR for a piece without links.
GeoStatus geoTraceContourLoops(GeoPiece* a, GeoPiece* b, GeoRegion*& loops);

// The overlay of two single-contour regions, keeping the loops chosen by the
// signs of their areas (two outlines: the union's outline and the holes it
// encloses; two holes: their intersection; otherwise: the positive loops).
// The kept loops come back as regions with their areas (edges merged into
// one). GEO_BAD_ARG unless both contours are closed and chained;
// GEO_NOTHING_TO_DO (out not set) when nothing crosses.
GeoStatus geoClipRegions(GeoRegion* a, GeoRegion* b, GeoRegion*& out);

// The union of regions p and q (with their holes) as a new ring; p and q
// stay valid and unchanged. GEO_NOTHING_TO_DO when their boxes lie apart or
// nothing crosses; GEO_NOT_FOUND when two outlines give no outline loop.
GeoStatus geoMergeRegionPair(GeoRegion* p, GeoRegion* q, GeoRegion*& out);

// Every loop and uncut contour of the arrangement of two region trees, each
// a new region with its signed area. GEO_NOTHING_TO_DO without crossings.
GeoStatus geoOverlayRegionTrees(GeoRegion* p, GeoRegion* q, GeoRegion*& loops);

// Merges each region's edges, nests the regions by containment and keeps the
// outlines at winding 0 and the holes at winding 1; regions with |area| of
// 5e-13 or less are dropped first. The ring becomes the selected tree.
GeoStatus geoNestAndSelect(GeoRegion*& ring);

// The union of two rings of regions: a ring of more than one region is
// wrapped in a temporary wrapper first. As geoMergeRegionPair.
GeoStatus geoMergeWrappedPair(GeoRegion* ring1, GeoRegion* ring2, GeoRegion*& out);

// The union of a ring of regions with holes by pairwise merging.
// GEO_EMPTY_RING for an empty ring; a single region is left as it is. On an
// error every region is freed and the ring left empty.
GeoStatus geoUnionForOutlines(GeoRegion*& ring);

// Reorders a ring: from the first region, always the remaining region whose
// box meets the current one's (margin 0.0001) with the smallest sum of
// squared differences of the box coordinates; when none meets, the first
// remaining one. Always GEO_OK unless memory runs out.
GeoStatus geoOrderByNearestBox(GeoRegion*& ring);

// Replaces every region whose contours (outline and holes) cross one
// another by the selected regions of its arrangement. GEO_EMPTY_RING for an
// empty ring. On an error the regions already processed stay in the ring and
// the others are freed.
GeoStatus geoResolveSelfOverlaps(GeoRegion*& ring);

// The loops and uncut contours of the arrangement of one region's own
// contours, each with its signed area. GEO_NOTHING_TO_DO when they do not
// cross.
GeoStatus geoResolveRegionSelfOverlap(GeoRegion* tree, GeoRegion*& out);

// Replaces every closed single-contour region whose contour crosses itself
// (a bow-tie, a star drawn in one stroke, a loop tied into the contour) by
// the regions it encloses by the nonzero rule: the contour is cut at its
// self-crossings into loops, a point is inside where the loops round it
// (counted with their directions) do not cancel, and the loops that bound
// that area come back as outlines (negative) with their holes (positive) as
// children. Regions with holes, open regions, simple contours and contours
// with Beziers (the self-crossing test takes lines and arcs) stay as they are. GEO_EMPTY_RING for an empty ring; on an error the regions
// already processed stay in the ring and the others are freed.
GeoStatus geoResolveSelfCrossings(GeoRegion*& ring);
