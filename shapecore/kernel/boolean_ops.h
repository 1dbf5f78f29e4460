// Union and difference of closed contours. Both rest on one step,
// geoCombineRegion, which merges one region into a set of regions that do
// not overlap one another: every contour involved is cut at all meeting
// points into pieces, the pieces are re-joined into loops by switching to
// the other contour at every real crossing, all loops and uncut contours are
// nested by containment, and the nesting depth (a winding counter) decides
// which contours bound the result. Difference is union with the subtracted
// regions reversed, so that their outlines become holes.
//
// Regions are expected in the normal form (outlines negative, holes
// positive) with a single edge per contour; the element bridges bring them
// into it.
#pragma once

#include <cstdint>

#include "shapecore/kernel/crossing.h"
#include "shapecore/kernel/records.h"
#include "shapecore/kernel/status.h"

// Modes of geoCombineRegion and geoSelectLoops.
inline constexpr int GEO_COMBINE_UNION = 1;
inline constexpr int GEO_COMBINE_DIFFERENCE = 2;

// Tolerances of the combine step.
inline constexpr double GEO_DUPLICATE_DISTANCE = 5e-6;   // crossings closer than this are one
inline constexpr double GEO_DUPLICATE_PARAMETER = 0.0001; // same place on a path
inline constexpr double GEO_CLASSIFY_TOLERANCE = 0.0001; // crossing classification
inline constexpr double GEO_LOOP_MIN_AREA = 1e-6;        // smaller traced loops are dropped
inline constexpr double GEO_LOOP_MIN_SEGMENT = 1e-8;     // shorter segments of loops are dropped

// ---------------------------------------------------------------------------
// The two operations

// Replaces the ring by the union of its regions (outlines with their holes
// as children). A single region is left as it is. GEO_EMPTY_RING for an
// empty ring. On failure every region is freed and the ring left empty.
GeoStatus geoUnionRegions(GeoRegion*& ring);

// The regions of a minus all regions of b, as a new ring (a and b are not
// changed). a empty: an empty result and GEO_OK; b empty: a deep copy of a.
// Every result region gets the id and workB of a's first region.
GeoStatus geoDifferenceRegions(const GeoRegion* a, const GeoRegion* b, GeoRegion** result);

// Merges region r into the set s (mode 1 union, 2 difference):
// GEO_OK (s replaced by the merged set, which covers r), GEO_NOTHING_TO_DO
// (r meets no member: s unchanged, r not added), GEO_TOUCHING (r touches the
// set at a single point: s returned whole, r not added). r stays the
// caller's. GEO_BAD_ARG for another mode. On an error every member of s is
// freed and s left empty.
GeoStatus geoCombineRegion(int mode, GeoRegion* r, GeoRegion*& s);

// ---------------------------------------------------------------------------
// Pieces

// Cuts the contour of `edge` at the records of a ring sorted along `side`
// (0 A, 1 B) into pieces, one from each record to the next (a single record
// opens the closed contour there), stores each piece in its end record's
// pieceA or pieceB, and hands the piece ring to the region's link word.
GeoStatus geoCutPieces(GeoCrossing* ring, int side, GeoEdge* edge, GeoRegion* region);
// The same, each record cut on the side stored in its side field.
GeoStatus geoCutRegionPieces(GeoCrossing* ring, GeoEdge* edge, GeoRegion* region);
// For each region of the tree, takes from the pool the records whose edgeA or
// edgeB is the region's first edge, orders them along it, merges duplicates,
// cuts the region's pieces and moves the records to `used`. GEO_BAD_ARG for
// an empty pool.
GeoStatus geoCutTreePieces(GeoRegion* tree, GeoCrossing*& pool, GeoCrossing*& used);
// Links the pieces that meet at each record (otherLeaving, otherArriving).
GeoStatus geoLinkPieces(GeoCrossing* ring);
// The first unused piece of the region's piece ring, else of its children's
// (recursively); regions found exhausted get workA 1. piece null when none.
GeoStatus geoFindUnusedPiece(GeoRegion* tree, GeoPiece*& piece);
// Traces the loops over the pieces of p's tree and of q's regions (q may be
// null) into a ring of new closed regions.
GeoStatus geoTraceRegionLoops(GeoRegion* p, GeoRegion* q, GeoRegion*& loops);
// Frees the pieces, and the paths of the unused ones; the head becomes null.
GeoStatus geoFreePieceRing(GeoPiece*& head);
// geoFreePieceRing on the link word of every region of the ring's trees.
GeoStatus geoFreeRegionPieces(GeoRegion* ring);

// ---------------------------------------------------------------------------
// Steps of a combine

// Sorts the candidates against r: those that meet r go to `cut` (their
// pieces and those of r cut), those apart to `untouched`, those nested with
// r without a meeting point to `nested` (holes as separate entries); the
// records of all meeting points come back in `crossings`.
GeoStatus geoCollectCombineCrossings(GeoRegion* r, GeoRegion*& candidates, GeoRegion*& untouched,
                                     GeoRegion*& nested, GeoCrossing*& crossings);
// Takes every region off the cut list: uncut holes inside r (and uncut
// outlines whose holes were cut) go to `nested`, uncut holes apart from r to
// `keptApart`; cut regions are freed with their pieces.
GeoStatus geoClassifyUncut(GeoRegion*& nested, GeoRegion* r, GeoRegion*& cut, GeoRegion*& keptApart);
// Appends a copy (edges copied, no children) of every region of the tree
// whose contour was not cut.
GeoStatus geoCopyUncutParts(const GeoRegion* tree, GeoRegion*& out);
// Winding counters (workA) from `start` at the top level: a child's counter
// is its parent's plus 1 under an outline (area 0 or below), minus 1 under a
// hole.
GeoStatus geoSetWindingCounters(int32_t start, GeoRegion* ring);
// Keeps the children (at all depths) of root that are outlines with counter
// outlineKey or holes with counter holeKey; a dropped region is freed and its
// children take its place.
GeoStatus geoSelectByWinding(int32_t outlineKey, int32_t holeKey, GeoRegion* root);
// The selection of a combine (keys 0 and 1, counters from 0) on a ring.
GeoStatus geoSelectLoops(int mode, GeoRegion*& ring);
// geoPlaceRegion for each region of the list (the list becomes empty).
GeoStatus geoPlaceRegions(GeoRegion*& list, GeoRegion*& result);
// Moves every region whose box (widened by 0.0001) meets no other region's
// box to `isolated`; workA is 1 for the touching ones.
GeoStatus geoSplitIsolated(GeoRegion*& ring, GeoRegion*& isolated);
// Reorders a ring: from the first region, always the remaining region whose
// box meets the current one's with the largest box difference; when none
// meets, the first remaining region.
GeoStatus geoOrderByFarthestBox(GeoRegion*& ring);
// 0 when some region of the ring contains r or lies inside it, else 1.
int geoNoneNested(GeoRegion* ring, GeoRegion* r);
