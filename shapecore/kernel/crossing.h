// Classification of the meeting points of two closed contours: whether the
// contours pass through each other at a point (a crossing: a tracer switches
// to the other contour) or only touch there (it stays on its own), and,
// where the contours run along each other for a while (an overlap), on which
// side the other contour leaves the overlap compared with where it entered.
//
// The decision looks at the four directions that meet at the point: the
// direction in which contour A arrives and leaves, and the same for B. It
// sorts them by angle and checks whether A and B alternate; parallel
// directions are refined by looking a little way along the curves; inside an
// overlap the side of entry is kept in an overlap state that the caller
// carries from one meeting point to the next along the contour it traces.
//
// Two forms: the piece form takes the directions stored in the four pieces
// that meet (contours already cut at every meeting point); the record form
// computes them on the whole paths at the places a crossing record names.
#pragma once

#include <cstdint>

#include "shapecore/kernel/path_ops.h"
#include "shapecore/kernel/records.h"
#include "shapecore/kernel/status.h"

// Verdicts.
inline constexpr int16_t GEO_CROSS = 1; // the contours cross: switch to the other contour
inline constexpr int16_t GEO_STAY = 2;  // they only touch: stay on the own contour

// The overlap state when no overlap is open; also the undecided side.
inline constexpr int16_t GEO_NO_OVERLAP = -100;

// A stretch of a contour between two consecutive meeting points.
struct GeoPiece : GeoPooledRecord {
    void* link = nullptr;
    GeoPiece* next = nullptr; // the following piece of the same contour (it starts where this one ends)
    GeoPiece* prev = nullptr; // the preceding piece of the same contour
    GeoPath* path = nullptr;  // the stretch, in the direction of its contour
    GeoPiece* otherLeaving = nullptr;  // the other contour's piece leaving the point where this one ends
    GeoPiece* otherArriving = nullptr; // the other contour's piece arriving at the point where this one starts
    int16_t used = 0;                  // 1 once a traced loop has taken the piece
    GeoVector startDirection;          // unit tangent at the start, leaving
    GeoVector endDirection;            // unit tangent at the end, arriving
};

struct GeoCrossing;

// One meeting point of two edges.
struct GeoCrossing : GeoPooledRecord {
    // Link word: the merge mark while duplicates are merged (1 = record to
    // be dropped); other users keep a partner record's address here.
    intptr_t link = 0;
    GeoCrossing* next = nullptr;
    GeoCrossing* prev = nullptr;
    int32_t segmentA = 0; // start position of the segment of A's path that holds the point
    int32_t segmentB = 0; // the same on B's path
    GeoEdge* edgeA = nullptr;
    GeoEdge* edgeB = nullptr;
    double tA = 0.0; // parameter of the point on A's segment, 0..1
    double tB = 0.0;
    GeoPathPoint point; // the meeting point
    GeoPiece* pieceA = nullptr; // the piece of A that ends at this point
    GeoPiece* pieceB = nullptr;
    int16_t side = 0; // the path the record is walked on: 0 A, 1 B
};

// 1 when the four directions alternate A B A B round the point with gaps
// wider than `tolerance` between neighbouring angles (the gap across 2 pi is
// not checked), else 2. Arriving directions are reversed first, so that all
// four point away from the meeting point.
int geoCrossingAlternates(const GeoVector& aArriving, const GeoVector& aLeaving, const GeoVector& bArriving,
                          const GeoVector& bLeaving, double tolerance);

// Whether angle b comes before angle c counter-clockwise from the reference
// r: side 1 when it does, 0 when it does not, GEO_NO_OVERLAP when any two of
// r, b and c lie within `tolerance` of each other. Always GEO_OK.
GeoStatus geoSideOfDirections(double reference, double b, double c, double tolerance, int16_t& side);

// The unit chord from the piece's start to a nearby point of its contour
// (GEO_LEAVING) or from a nearby point to its end (GEO_ARRIVING), looking on
// along the following (or preceding) pieces while the curve stays on the
// point. GEO_BAD_ARG for a piece without a path; GEO_DEGENERATE when the
// whole ring stays on the point.
GeoStatus geoPieceChordDirection(GeoVector& out, const GeoPiece* piece, int selector);

// The same on a whole path from the place (position, t) at the meeting point
// x, round a closed path; when every sample coincides with x on a closed
// path, the unit vector from the segment's start point to x.
GeoStatus geoPathChordDirection(GeoVector& out, const GeoPath* path, int32_t position, double t,
                                const GeoPathPoint& x, int selector);

// Classifies the meeting point where L ends: L (A arriving), M = L.next (A
// leaving), S = L.otherLeaving (B leaving), O = M.otherArriving (B
// arriving). verdict receives GEO_CROSS or GEO_STAY; `state` is the caller's
// overlap state (GEO_NO_OVERLAP at the start of each trace); overlapFlag is
// set to 1 when the point lies inside an overlap or ends one, and left
// unchanged otherwise. The callers pass tolerance 0.0001. A negative status
// of a routine called is returned with the verdict unset.
GeoStatus geoClassifyPieceCrossing(const GeoPiece* l, const GeoPiece* o, const GeoPiece* s, const GeoPiece* m,
                                   int16_t& verdict, int16_t& state, int16_t& overlapFlag, double tolerance);

// The same for a crossing record on whole paths: A's directions on edgeA's
// path at (segmentA, tA), B's on edgeB's path at (segmentB, tB). Also tells
// apart the ends of overlaps that run in opposite directions.
// GEO_EMPTY_RING for a record without edges or paths.
GeoStatus geoClassifyRecordCrossing(const GeoCrossing* record, int16_t& verdict, int16_t& state, double tolerance);
