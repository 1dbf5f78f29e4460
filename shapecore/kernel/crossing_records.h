// Crossing records: the meeting points of two contours as rings of
// GeoCrossing records, ordered along either contour, with records that
// denote the same meeting point merged, and the test whether two edge rings
// really cross rather than touch. The region algorithms (containment,
// union and difference, overlay) start from these rings.
//
// A record's edgeA, segmentA and tA always refer to the first edge given to
// the collecting operation, edgeB, segmentB and tB to the second. Records
// own nothing: a ring is freed with geoRingFreeAll.
#pragma once

#include <cstdint>

#include "shapecore/kernel/crossing.h"
#include "shapecore/kernel/records.h"
#include "shapecore/kernel/status.h"

// Codes of the crossing test of two edge rings.
inline constexpr int16_t GEO_RINGS_APART_OR_TOUCHING = GEO_NOTHING_TO_DO; // 30
inline constexpr int16_t GEO_RINGS_CROSS = 61;

// Sides a ring can be ordered by.
inline constexpr int16_t GEO_SIDE_A = 0;
inline constexpr int16_t GEO_SIDE_B = 1;

// Appends to `ring` one record per intersection of a's and b's paths, in
// the order the path finder reports them (marks and sides 0, pieces null,
// parameters clamped into 0..1). Nothing (GEO_OK) when a and b are the same
// edge or their path boxes lie more than 0.0001 apart. GEO_EMPTY_RING for a
// null edge or path; GEO_BAD_ARG for a parameter outside [-0.0001, 1.0001];
// GEO_NO_MEMORY; the path finder's status. On failure the ring is left as
// it was.
GeoStatus geoEdgeCrossings(GeoEdge* a, GeoEdge* b, GeoCrossing*& ring);

// Reorders the ring by (segment, parameter) of side A (GEO_SIDE_A) or B
// (GEO_SIDE_B), ascending; records with equal keys keep their order.
// GEO_BAD_ARG for another side; GEO_NO_MEMORY.
GeoStatus geoSortCrossings(int side, GeoCrossing*& ring);
// The same, each record keyed by the side in its own side field.
GeoStatus geoSortCrossingsBySide(GeoCrossing*& ring);

// Which of two places on one path lies nearer to an exact segment end, for
// places p (kept so far) and g (the next) that may denote one point:
// 1 p, 2 g, 0 neither.
int geoBetterPlace(int32_t segmentP, double tP, int32_t segmentG, double tG, double tolerance);

// Merges records that duplicate their neighbour (round the ring): points
// closer than `distance`, and either on other paths or at the same places
// on both paths (parameter tolerance `paramTolerance`). Of two duplicates
// the one nearer to exact segment ends is kept; the others are freed.
GeoStatus geoMergeDuplicateCrossings(GeoCrossing*& ring, double distance, double paramTolerance);

// 1 when every record's point lies within squared distance `tolerance2` of
// the next record's point round the ring (an empty ring: 1), else 0.
int geoCrossingsCoincideAll(double tolerance2, const GeoCrossing* ring);

// Appends the crossings of `edge` (side A) with the first edge of `region`
// and with the first edge of each region in its child ring (one level).
// Regions without edges are passed over. GEO_BAD_ARG for a null argument;
// otherwise as geoEdgeCrossings (on failure the ring is left as it was).
GeoStatus geoEdgeRingCrossings(GeoEdge* edge, GeoRegion* region, GeoCrossing*& ring);

// Appends the crossings of the first edge of every region of p's tree (p and
// everything nested in it; side A) with the first edge of every region of
// q's tree. A region of p whose box does not come within 0.0001 of q's box
// is passed over together with everything nested in it. GEO_BAD_ARG for a
// null argument; otherwise as geoEdgeCrossings.
GeoStatus geoRegionTreeCrossings(GeoRegion* p, GeoRegion* q, GeoCrossing*& ring);

// Whether the contours of two edge rings (their first edges) cross:
// GEO_RINGS_CROSS (61) when a meeting point classifies as a crossing, else
// GEO_RINGS_APART_OR_TOUCHING (30). The records' side A is ring b.
// GEO_EMPTY_RING for a null ring; the statuses of collection and
// classification.
GeoStatus geoEdgeRingsCross(GeoEdge* a, GeoEdge* b, int16_t& code);
