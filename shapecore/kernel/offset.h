// Offsetting of regions: every contour moved by a distance to one side,
// Beziers first turned into arcs, segments offset along their normals,
// inverted arcs removed, open paths closed with end caps, corners joined,
// loops removed, the result checked against the source and filtered, and the
// surviving contours rewritten as lines and Beziers.
//
// Side 0 offsets to the left of the direction of travel, side 1 to the
// right; a negative distance flips the side. With the orientation the
// bridges give (outlines of area 0 or below), side 1 with a positive
// distance grows a shape.
#pragma once

#include <cstdint>

#include "shapecore/kernel/records.h"
#include "shapecore/kernel/status.h"

// End caps of an open path under the path form.
inline constexpr int GEO_CAP_SQUARE = 0;
inline constexpr int GEO_CAP_ROUND = 1;
inline constexpr int GEO_CAP_SQUARE_TOO = 2;
inline constexpr int GEO_CAP_NONE = 3;

// 44 pi: the box-area rule of the result filter for inward offsets.
inline constexpr double GEO_OFFSET_BOX_RULE = 138.23007675795088;

// The effective tolerance: max(0.0001, min(tolerance, 0.2 r)).
double geoOffsetTolerance(double tolerance, double r);

// Path form: one region, open paths closed with caps. The region and its
// ring are not changed; *out receives a new ring (null when nothing is left,
// which is a success).
GeoStatus geoOffsetRegion(int connection, int capStyle, int keepBeziers, int simplify, GeoRegion** out, double d,
                          double tolerance, GeoRegion* region, int side);
// List form: an open path is offset on one side only and stays open.
GeoStatus geoOffsetListRegion(GeoRegion* region, int connection, int keepBeziers, int simplify, GeoRegion** out,
                              double d, double tolerance, int side);
// Every region of the ring, each after its child ring (recursively), by the
// list form (form 0) or the path form (other forms, closed regions or side
// other than 0); all results in one flat ring.
GeoStatus geoOffsetRegionTree(int form, GeoRegion* ring, int side, int connection, int capStyle, int keepBeziers,
                              int simplify, GeoRegion** out, double d, double tolerance);
// Every region of the ring by the list form on side 1; each result takes
// its source region's id.
GeoStatus geoOffsetWrapup(GeoRegion* ring, int connection, GeoRegion** out, double d, double tolerance);

// The outline a pen of half width r draws along the region's path (open,
// or closed: then with a joint where it closes and no caps), made as the
// union of the pieces it sweeps along each segment and at each joint and
// cap: the swept area's outline and its holes, simplified or re-segmented
// into lines and Beziers as the path form's results are. Curves become
// arcs first. The region is not changed. GEO_BAD_ARG for an open path with a
// cap style outside 0 to 3.
GeoStatus geoPenOutlineByUnion(GeoRegion* region, int connection, int capStyle, int simplify, GeoRegion** out,
                               double r, double tolerance);
// Whether the region's closed contour crosses or touches itself anywhere
// but where its segments meet (curves taken as arcs within the tolerance).
GeoStatus geoContourCrossesItself(GeoRegion* region, double tolerance, int& crosses);

// Steps, exposed for the tests.

// The raw offset of a separated-form path of lines and arcs on side s at
// distance r: every segment moved by itself along its normals. GEO_BAD_ARG
// for any other segment.
GeoStatus geoOffsetSegmentsRaw(int side, double r, const GeoPath* source, GeoPath** out);
// 1 when the result looks wrong for the source area a0 (see the rules in the
// implementation).
int geoOffsetLooksWrong(double r, double a0, const GeoRegion* ring, int side);
// Drops regions with |area| <= 0.0001 |a0| and <= tol^2.
GeoStatus geoDropTinyRegions(double a0, double tol, GeoRegion*& ring);
