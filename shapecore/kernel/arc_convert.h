// Arc conversions of the geometry kernel: cubic Beziers into chains of lines
// and circular arcs within a tolerance, circular arcs into cubic Beziers,
// the circle through three points, and the routines that append converted
// segments to a GeoPath.
//
// Arc segments follow the path layout: start, midpoint (code 4), centre (5),
// angle pair (6: start angle in the x slot, signed sweep in the y slot),
// end (7). Points are GeoPathPoint (y, x); the Bezier output of an arc is a
// flat array of (x, y) pairs.
#pragma once

#include <cstdint>

#include "shapecore/kernel/records.h"
#include "shapecore/kernel/status.h"

// ---------------------------------------------------------------------------
// Circle through three points

// The circle through a (start), b (a point on the arc) and c (end). Every
// out argument may be null. The outcome goes to *status: GEO_OK, GEO_DEGENERATE
// (coincident points or a radius below 1e-8) or GEO_COLLINEAR (the three
// points on one line). The start angle lies in 0..2pi; the sweep is signed
// (negative: clockwise) so that the arc from a over the sweep passes b. The
// function itself always answers GEO_OK.
GeoStatus geoCircleBy3Points(GeoPathPoint* centre, double* radius, double* startAngle, double* sweep,
                             double* arcLength, GeoStatus* status, const GeoPathPoint& a, const GeoPathPoint& b,
                             const GeoPathPoint& c);

// ---------------------------------------------------------------------------
// Arc to Beziers

// Quarter-circle handle factor of the arc-to-Bezier conversion; a shorter
// piece of sweep v gets the exact circular handles radius x 4/3 x tan(v/4).
inline constexpr double GEO_ARC_HANDLE_FACTOR = 0.552276388;
// The most (x, y) pairs one conversion writes: a sweep is first brought to at
// most 2pi + 1e-8, which needs at most five pieces (six joints).
inline constexpr int32_t GEO_ARC_BEZIER_MAX_PAIRS = 18;

// Converts the counter-clockwise arc of the circle (cx, cy, radius) from
// startAngle over the non-negative sweep into cubic Beziers of at most a
// quarter turn each. out receives triples (incoming handle, joint, outgoing
// handle) per joint, from the start to the end: count = 3 x (pieces + 1), so
// Bezier k runs from pair 3k + 1 with controls 3k + 2 and 3k + 3 to pair
// 3k + 4. An arc shorter than 1e-8 in length has no piece and gives count 0.
// capacity is the number of pairs out can hold (GEO_ARC_BEZIER_MAX_PAIRS is
// always enough). GEO_BAD_ARG (count 0, nothing written) for a null out, a
// negative or non-finite sweep, a non-finite radius, centre or start angle,
// or too small a capacity. A clockwise arc is converted as the
// counter-clockwise arc from its end and the result reversed (geoReverseXY).
GeoStatus geoArcToBeziers(int32_t& count, double radius, double cx, double cy, double startAngle, double sweep,
                          GeoXY* out, int32_t capacity);

// Reverses count (x, y) pairs in place; nothing for a null array or a count
// below 2.
void geoReverseXY(int32_t count, GeoXY* pairs);

// ---------------------------------------------------------------------------
// Bezier to lines and arcs

// Work arrays of a conversion: points and codes (capacity entries each, the
// code allocation rounded up to even), and one segment box per output
// segment (boxCapacity entries each). Arrays that the conversion grows must
// come from the kernel allocator.
struct GeoArcWork {
    GeoPathPoint* points = nullptr;
    GeoCode* codes = nullptr;
    int32_t capacity = 0;
    GeoPathPoint* segmentMins = nullptr;
    GeoPathPoint* segmentMaxes = nullptr;
    int32_t boxCapacity = 0;
};

// Initial sizes and growth of the work arrays.
inline constexpr int32_t GEO_ARC_WORK_POINTS = 100;
inline constexpr int32_t GEO_ARC_WORK_BOXES = 20;
inline constexpr int32_t GEO_ARC_WORK_GROWTH = 100;

// Allocates 100 points, 100 codes and 20 boxes of each corner; GEO_NO_MEMORY
// with nothing left allocated.
GeoStatus geoAllocArcWork(GeoArcWork& work);
// Frees every array and empties the record.
void geoFreeArcWork(GeoArcWork& work);
// Grows points and codes by 100 entries (kept even). GEO_NO_MEMORY when the
// kernel allocator cannot serve it (or the arrays are not its blocks); the
// record then still describes valid arrays.
GeoStatus geoGrowArcOutput(GeoArcWork& work);

// The piece stack of one conversion: 100 control points (25 pieces of four).
inline constexpr int32_t GEO_PIECE_STACK_POINTS = 100;
struct GeoPieceStack {
    GeoPathPoint points[GEO_PIECE_STACK_POINTS];
    int32_t count = 0; // points in use
};
// Push fails with GEO_PIECE_STACK_FULL when more than 96 points are on the
// stack; pop answers GEO_BAD_ARG when it is empty.
GeoStatus geoPushPiece(GeoPieceStack& stack, const GeoPathPoint* ctrl);
GeoStatus geoPopPiece(GeoPieceStack& stack, GeoPathPoint* ctrl);

// Outcomes of the classification of a piece.
inline constexpr int GEO_PIECE_LINE = 1;  // replace the piece by a line to its end
inline constexpr int GEO_PIECE_ARC = 2;   // try an arc fit
inline constexpr int GEO_PIECE_SPLIT = 3; // split the piece

// Classifies the cubic ctrl[0..3] against the tolerance; sameSide = 1 when
// both control points lie on one side of the chord (or on it).
int geoClassifyPiece(const GeoPathPoint* ctrl, double tolerance, int& sameSide);

// An arc fitted to a piece.
struct GeoArcFit {
    GeoPathPoint centre;
    double radius = 0.0;
    double startAngle = 0.0;
    double sweep = 0.0;
    GeoPathPoint mid; // the arc's point halfway through its sweep
};
// Fits the arc through the piece's ends and its point at t = 0.5; GEO_OK when
// it is accepted, GEO_FIT_REJECTED when any of the checks fails (radius,
// sweep of at most 162 degrees, distance at t = 0.25 and 0.75, end tangents
// within 5 degrees, and the whole piece within the tolerance of the circle).
// A radius below minRadius writes "radius too small" to the debug output.
GeoStatus geoFitArcToPiece(const GeoPathPoint* ctrl, double tolerance, double minRadius, GeoArcFit& fit);

// Where to split a piece: between 0.175 and 0.775 for sensible pieces
// (0.1 or 0.9 when the crossing of the chord lies outside the piece).
double geoBezierSplitParameter(const GeoPathPoint* ctrl, int sameSide);

// Boxes of a chain of lines and arcs in joint form (the first point is the
// start): lines by their ends, arcs by geoArcBox. At most boxCapacity boxes
// are written; GEO_BAD_CODE for any other segment code, GEO_BAD_ARG when the
// chain has more segments than boxCapacity.
GeoStatus geoLineArcBoxes(const GeoPathPoint* points, const GeoCode* codes, int32_t pointCount,
                          GeoPathPoint* segmentMins, GeoPathPoint* segmentMaxes, int32_t boxCapacity,
                          int32_t& segmentCount);

// Converts the cubic ctrl[0..3] into a chain of lines and arcs starting at
// P0 (code 0) and ending exactly at P3, within the tolerance, with no arc of
// radius below minRadius. The chain goes into work (points, codes, one box
// per segment); pointCount and segmentCount receive its size. Arrays that
// run short are grown through the kernel allocator; when that is not
// possible the conversion runs to its end without storing and answers
// GEO_NO_MEMORY with pointCount and segmentCount set to the sizes it needs,
// so that a caller with arrays of its own can enlarge them and call again.
// GEO_PIECE_STACK_FULL when the curve needs more than 25 pending pieces,
// GEO_BAD_CODE from the boxes, GEO_BAD_ARG for a null ctrl, non-finite
// coordinates or a tolerance that is negative or not finite.
GeoStatus geoCurveToArcs(int32_t& pointCount, int32_t& segmentCount, GeoArcWork& work, double tolerance,
                         double minRadius, const GeoPathPoint* ctrl);

// Replaces every cubic of the path by lines and arcs (minimum radius 0),
// simplifies the result with the same tolerance and recomputes its box. The
// new path replaces *path, whose record is freed; a path of lines and arcs
// only (one box a segment) is simplified in place and keeps its record. On
// failure *path stays as it was. GEO_BAD_ARG for a null or empty path (or one whose segment boxes
// are missing), GEO_BAD_CODE for a code other than 1, 3, 4 after a start or
// an incomplete segment, and the statuses of geoCurveToArcs and of the
// simplification.
GeoStatus geoPathCurvesToArcs(GeoPath** path, double tolerance);

// ---------------------------------------------------------------------------
// Appending segments to a path under construction

// Appends pointCount points after the path's last point (with their codes,
// or code 1 for each when codes is null) and segmentCount boxes after its
// last box, and raises the counts. capacity and boxCapacity are the sizes of
// the path's arrays, kept by the caller: a point capacity that is too small
// becomes the needed count + 40 (made even), a box capacity the needed count
// + 10, each at least one and a half times its old value, and the arrays are
// reallocated. GEO_NO_MEMORY when that fails: the
// path's arrays are then freed and the path left empty (counts and
// capacities 0), for the caller to free. GEO_BAD_ARG for a null path,
// negative counts, missing arrays or counts beyond 32 bits.
GeoStatus geoAppendSegments(GeoPath* path, int32_t& capacity, int32_t pointCount, int32_t segmentCount,
                            const GeoPathPoint* points, const GeoCode* codes, const GeoPathPoint* segmentMins,
                            const GeoPathPoint* segmentMaxes, int32_t& boxCapacity);

// The same with coordinates and box corners taken from separate arrays; the
// codes are always copied (null codes: GEO_BAD_ARG).
GeoStatus geoAppendSegmentsFromArrays(GeoPath* path, int32_t& capacity, int32_t pointCount, int32_t segmentCount,
                                      const double* xs, const double* ys, const GeoCode* codes, const double* minXs,
                                      const double* minYs, const double* maxXs, const double* maxYs,
                                      int32_t& boxCapacity);
