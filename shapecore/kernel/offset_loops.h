// Loop removal of an offset contour. After its corners are joined the
// offset of a contour crosses itself wherever it folds over: at concave
// corners, where an inward offset is wider than a neck of the shape, where
// arcs turned inside out. The main method finds every self-crossing, doubles
// it into one record per pass of the contour through the point (partners),
// gives each pass a kind from the direction in which the contour crosses
// itself relative to the offset side, and traces the loops that run from a
// kind-1 pass along the contour to a kind-2 pass, jumping at every kind-2
// pass to the other pass. Each traced loop becomes a result region; tiny
// loops are dropped; an open contour also gets its main chain from its start
// to its end. A fallback pair cuts small reversed loops out of the contour
// in place and then cuts what is left at all its crossings into loops.
//
// Contours are in separated form and made of lines and arcs. In the
// self-crossing records edgeA and edgeB are the same edge; the link word
// holds the partner record and the side word the mark: the kind (1 or 2)
// plus bit 4 (used as the end of a piece) and bit 8 (used as a start). In
// the fallback the mark holds the loop classes 0, 1, 2 instead.
#pragma once

#include <cstdint>

#include "shapecore/kernel/crossing.h"
#include "shapecore/kernel/records.h"
#include "shapecore/kernel/status.h"

struct GeoSegmentIndex;

// Marks of a self-crossing record.
inline constexpr int16_t GEO_LOOP_KIND_MASK = 3;
inline constexpr int16_t GEO_LOOP_USED_END = 4;
inline constexpr int16_t GEO_LOOP_USED_START = 8;

// More intersections than this for one segment pair fail the search.
inline constexpr int32_t GEO_SELF_HITS_MAX = 199;

// The self-crossings of the edge's path as a new ring (null when none):
// every pair of segments whose boxes pass the pre-test (neighbours: both
// boxes shrunk by 1e-8 must overlap; others: within 0.0001), intersected by
// their kinds; hits at one and the same place of the path (the shared end of
// neighbours) are passed over. The records come in the order of the first
// segment, then the second, then along the pair's hits. GEO_EMPTY_RING for
// a null edge or path; GEO_NOT_FOUND when a pair has more than 199 hits;
// GEO_BAD_CODE for a segment that is neither a line nor an arc;
// GEO_BAD_ARG for a hit parameter far outside its segment; GEO_NO_MEMORY.
// With several faulty pairs, which of their failures is reported is not
// fixed (the pairs are not tried in a set order).
GeoStatus geoSelfCrossings(GeoEdge* edge, GeoCrossing*& ring);

// The self-crossings found on one contour, kept for the fallback pair that
// may follow on the same contour, so that its pairs of segments are not
// intersected again: the raw hits, and the cleaned passes of the last search
// while the contour stays unchanged. Owned by the caller. The main method
// refills it; the fallback pair reads it only for the contour it was filled
// from and empties it when it changes that contour.
struct GeoContourHitsStore;
struct GeoContourHits {
    GeoContourHitsStore* store = nullptr;

    GeoContourHits() = default;
    GeoContourHits(const GeoContourHits&) = delete;
    GeoContourHits& operator=(const GeoContourHits&) = delete;
    ~GeoContourHits() { clear(); }
    void clear();
};

// The ground of a closed offset, for the loop removal: the source contour
// the offset was made from and `inner`, a distance below the offset
// distance by more than the contour strays from it (short segments dropped,
// joints, tolerance). Every point nearer than `inner` to the source lies
// inside the offset's ground, away from its boundary, so no result runs
// through it. The main method then leaves out of the crossing search the
// contour's segments that lie wholly that near, drops the crossings found
// that near, and does not trace the loops that run along either: those
// loops are none of the offset, and such crossings (most of them where the
// distance is large against the source's features) would only be cleaned
// and traced to be thrown away. Every loop that runs along neither is
// traced as without the ground. Segments of the source that are not lines
// or arcs are not used. The caller must not give a ground where the
// contour's joints come nearer to the source than `inner` on a result (a
// straight line round the outer side of a corner).
struct GeoOffsetGround {
    const GeoPath* source = nullptr;
    double inner = 0.0;
    // Used only on a crowded contour: the segments are tested once the
    // crossing search has tried `deepPairs` pairs of segments per segment
    // (the pairs after that leave out those in the ground), the crossings
    // found when it tried `crowdedPairs` per segment in all. Elsewhere the
    // tests cost more than the work they spare.
    int32_t crowdedPairs = 8;
    int32_t deepPairs = 16;
    // With `testAsFound` the meeting points of arcs are tested as the search
    // finds them, before their angles along the arcs are worked out: from
    // when the search points to `asFoundPairs` pairs of segments per
    // segment, while most of the first ones tested lie in the ground.
    bool testAsFound = false;
    int32_t asFoundPairs = 6;
    // The source's segment index kept by the caller for other users of the
    // same source (null: the loop removal builds its own). Built here when
    // first needed if it is not yet (positions null).
    GeoSegmentIndex* index = nullptr;
};

// The main method: the regions of the offset contour in the edge's path
// (read, not changed) on `side` (0 left, 1 right), open or closed; a0 is the
// area of the source region (its magnitude scales the tiny-loop limit), tol
// the effective tolerance. `out` receives the loops in tracing order and
// then, for an open contour, its main chain (an open region). On failure
// nothing is handed out.
// When `coincident` is given it receives 1 when passes of the contour
// coincide (one place found twice, or passes that touch without crossing,
// as where the distance equals a feature of the source), else 0.
// When `hits` is given it is refilled with the contour's self-crossings.
// With `stopWhenCoincident`, coinciding passes end the work there: no loops
// are traced and `out` stays empty (status GEO_OK). Two lines of the
// contour that run along each other end it as soon as they are found.
// With `ground` (a closed contour only; see GeoOffsetGround) what lies in
// the ground is left out: passes coinciding there are not reported, and
// when anything was left out the hits kept for the fallback are emptied, as
// they would not be the whole set.
GeoStatus geoOffsetLoopsToRegions(GeoEdge* edge, int side, int open, GeoRegion*& out, double a0, double tol,
                                  int* coincident = nullptr, GeoContourHits* hits = nullptr,
                                  bool stopWhenCoincident = false, const GeoOffsetGround* ground = nullptr);

// Fallback step 1: cuts the small loops that run against the offset side
// out of the contour of the ring's first edge, in place. GEO_NOTHING_TO_DO
// when the contour has no crossing.
// `hits`, when given, are the contour's kept self-crossings (see above).
GeoStatus geoRemoveReversedLoops(GeoEdge* ring, int side, int open, GeoContourHits* hits = nullptr);

// Fallback step 2: cuts the contour of the region's first edge at all its
// crossings into closed loops, one region each (the region is not changed).
// GEO_NOTHING_TO_DO (and no ring) when the contour has no crossing.
GeoStatus geoRegionsFromSelfCrossings(GeoRegion* region, GeoRegion*& out, GeoContourHits* hits = nullptr);

// The region's box becomes the union of its edges' path boxes. Always GEO_OK.
GeoStatus geoRegionBoxFromEdges(GeoRegion* region);

// Appends a new edge holding the path (mark 0, value 0); a null path adds
// nothing. GEO_NO_MEMORY (the path stays the caller's).
GeoStatus geoAppendPathEdge(GeoPath* path, GeoEdge*& ring);

// Steps of the main method, on a ring of self-crossing records.

// Classifies every record (record form, tolerance 0.0001, one overlap state
// carried along) and frees those whose passes do not really cross.
GeoStatus geoKeepRealCrossings(GeoCrossing*& ring);
// Adds a partner for every record (places A and B exchanged, the same point)
// and links the two; the ring is then ordered along the contour.
GeoStatus geoAddPartnerCrossings(GeoCrossing*& ring);
// Gives every record its kind (1 or 2) and its partner the other kind from
// the direction of crossing against the offset side. GEO_DEGENERATE for a
// tangent that cannot be formed.
GeoStatus geoMarkCrossingKinds(GeoCrossing* ring, int side);

// The partner of a record.
inline GeoCrossing* geoPartnerOf(const GeoCrossing* record)
{
    return reinterpret_cast<GeoCrossing*>(record->link);
}
