// Intersections and nearest points of straight segments and circular arcs:
// the side and parameter of a direction on an arc, line by circle and line
// by arc, circle by circle and arc by arc (arcs of one circle included), the
// chord-by-chord intersection within a tolerance that the path and Bezier
// routines build on, and the nearest point of an arc and of a path made of
// lines and arcs.
//
// Every routine is a pure function: it allocates nothing, keeps no state,
// writes its hits into arrays the caller provides and returns a kernel
// status. The hit routines here write at most GEO_LINE_ARC_HIT_ROOM (2)
// entries into each of their output arrays.
//
// An arc is given by its five path entries in path order: start point,
// midpoint, centre, angle pair (x slot start angle, y slot signed sweep, in
// radians), end point. Its radius is the distance from its start point to
// its centre.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "shapecore/kernel/records.h"
#include "shapecore/kernel/status.h"

// Kind of an intersection result, shared by the path and Bezier routines.
using GeoHitKind = int16_t;
inline constexpr GeoHitKind GEO_HIT_NONE = 0;         // no intersection
inline constexpr GeoHitKind GEO_HIT_POINTS = 1;       // crossing or touching points
inline constexpr GeoHitKind GEO_HIT_DEGENERATE = 2;   // a curve shrunk to a point or a zero-length line; no hits
inline constexpr GeoHitKind GEO_HIT_COINCIDENT = 3;   // the segments coincide; hits are the ends of the common piece
inline constexpr GeoHitKind GEO_HIT_OVERLAP = 4;      // the segments overlap along a piece; hits are its ends
inline constexpr GeoHitKind GEO_HIT_SAME_CIRCLE = 8;  // two arcs of one circle that do not overlap; no hits

// Room every caller gives each output array of the routines in this file.
inline constexpr int32_t GEO_LINE_ARC_HIT_ROOM = 2;

// Sides of a direction relative to an arc.
inline constexpr int GEO_ARC_BEFORE_START = 3; // between the opposite of the midpoint and the start
inline constexpr int GEO_ARC_ON = 4;           // between start and end
inline constexpr int GEO_ARC_AFTER_END = 5;    // between the end and the opposite of the midpoint

// Where the direction lies relative to the arc from `start` through `mid` to
// `end` (all angles in radians). Always GEO_OK.
GeoStatus geoArcSideOfAngle(double start, double mid, double end, double direction, int& side);

// Parameter of a direction on the arc from `start` over the signed `sweep`:
// 0 at the start, 1 at the end, linear in the angle swept; negative before
// the start, above 1 after the end. A zero sweep answers 0 for the start
// direction, -1 for directions before it and 2 for the others. On a whole
// turn every direction lies on the arc: the angle turned from the start
// over the sweep, in 0..1, the start direction itself 0.
GeoStatus geoArcParamOfAngle(double start, double sweep, double direction, double& t);

// The infinite line through p0 and p1 against the full circle of the arc.
// flag 1 and count 2 when they meet (a tangent gives two equal hits), in
// ascending line parameter; the parameters are those of the infinite line
// and of the arc's direction, unfiltered. A line or radius shorter than
// sqrt(1e-13) meets nothing.
GeoStatus geoLineCircleIntersect(const GeoPathPoint& p0, const GeoPathPoint& p1, const GeoPathPoint* arc, int& flag,
                                 int32_t& count, GeoPathPoint* points, double* tLine, double* tArc);

// The line segment p0-p1 against the arc segment: up to two hits with line
// parameters in [0, 1] and arc parameters in [0, 1] (hits near an arc end
// must really lie on the arc). A hit within 1e-9 of an end of the line or
// of the arc that rounding put just outside it is kept at that end. flag 1
// when count > 0.
GeoStatus geoLineArcIntersect(const GeoPathPoint& p0, const GeoPathPoint& p1, const GeoPathPoint* arc,
                              int32_t& count, int& flag, GeoPathPoint* points, double* tLine, double* tArc);

// The same, testing only the meeting points of the line with the circle
// whose bits are set in `candidates` (bit 0 the one of lower, bit 1 the one
// of higher line parameter). For callers that have ruled out the others.
// An arc's start angle and signed sweep with the reduced start, end and
// opposite of the midpoint that the test of a direction against the arc
// needs: worked out once per arc (geoArcFrameOf) by callers that intersect
// one arc many times, and handed to the intersections below.
struct GeoArcFrame {
    double start = 0.0, sweep = 0.0;
    double s = 0.0, e = 0.0, o = 0.0;
};
GeoArcFrame geoArcFrameOf(const GeoPathPoint* arc);

// With `frame` the arc's frame (null: worked out here); the same hits.
GeoStatus geoLineArcIntersectAt(const GeoPathPoint& p0, const GeoPathPoint& p1, const GeoPathPoint* arc,
                                unsigned candidates, int32_t& count, int& flag, GeoPathPoint* points, double* tLine,
                                double* tArc, const GeoArcFrame* frame = nullptr);

// The two meeting points of the circles about cf (radius r1) and cg
// (radius r2), d apart (d > 0, the circles meeting): the first on the left
// of the line from cf to cg, the second on the right (equal when the
// circles touch).
inline void geoCircleMeetingPoints(const GeoPathPoint& cf, double r1, const GeoPathPoint& cg, double r2, double d,
                                   GeoPathPoint (&points)[2])
{
    const double a = 0.5 - (r2 * r2 - r1 * r1) * 0.5 / (d * d);
    const double h = std::sqrt(std::max(0.0, r1 * r1 - a * a * d * d));
    const double mx = cf.x + a * (cg.x - cf.x);
    const double my = cf.y + a * (cg.y - cf.y);
    const double nx = -(cg.y - cf.y) / d;
    const double ny = (cg.x - cf.x) / d;
    points[0] = GeoPathPoint{my + h * ny, mx + h * nx};
    points[1] = GeoPathPoint{my - h * ny, mx - h * nx};
}

// The full circles of arcs f and g: kind 1 with two hits (equal when they
// touch), or the result of geoSameCircleArcs when both lie on one circle,
// or nothing. Parameters are those of each arc's direction, unfiltered.
GeoStatus geoCircleCircleIntersect(const GeoPathPoint* f, const GeoPathPoint* g, GeoHitKind& kind, int32_t& count,
                                   GeoPathPoint* points, double* tF, double* tG);

// Two arcs on one circle: kind 3 (coincident, the ends of f), 4 (overlap,
// the ends of the common piece) or 8 (apart, no hits).
GeoStatus geoSameCircleArcs(const GeoPathPoint* f, const GeoPathPoint* g, GeoHitKind& kind, int32_t& count,
                            GeoPathPoint* points, double* tF, double* tG);

// The arc segments a and b: the hits of their circles whose parameters on
// both arcs lie in [0, 1] (or that lie within 1e-9 of an arc's end, kept at
// that end); kind as the circle routine found it, 0 when no hit passes.
GeoStatus geoArcArcIntersect(const GeoPathPoint* a, const GeoPathPoint* b, int32_t& count, GeoHitKind& kind,
                             GeoPathPoint* points, double* tA, double* tB);

// The same, testing only the meeting points of the two circles whose bits
// are set in `candidates` (bit 0 the first, bit 1 the second point of
// geoCircleMeetingPoints with b's circle first); arcs of one circle are
// tested whole. For callers that have ruled out the others.
GeoStatus geoArcArcIntersectAt(const GeoPathPoint* a, const GeoPathPoint* b, unsigned candidates, int32_t& count,
                               GeoHitKind& kind, GeoPathPoint* points, double* tA, double* tB);

// The same for arcs whose circles cross (two meeting points, equal when
// they touch; neither one circle nor apart), given the meeting points as
// geoCircleMeetingPoints works them out with b's circle first: the hits
// geoArcArcIntersectAt gives, without working the circles out again.
// frameA, frameB: the arcs' frames (null: worked out here).
GeoStatus geoArcArcIntersectMeeting(const GeoPathPoint* a, const GeoPathPoint* b, const GeoPathPoint (&meeting)[2],
                                    unsigned candidates, int32_t& count, GeoHitKind& kind, GeoPathPoint* points,
                                    double* tA, double* tB, const GeoArcFrame* frameA = nullptr,
                                    const GeoArcFrame* frameB = nullptr);

// Chord a0-a1, standing for the parameter interval [tA0, tA1] of whatever it
// approximates, against chord b0-b1 on [tB0, tB1], within the distance tol.
// Kind 0, 1 (one hit) or 4 (overlap, two hits in a's direction). Points are
// (x, y) pairs; the parameters reported are mapped into the intervals.
// GEO_DEGENERATE when a chord's direction cannot be formed.
GeoStatus geoSegmentSegmentIntersect(const GeoXY& a0, const GeoXY& a1, const GeoXY& b0, const GeoXY& b1, double tA0,
                                     double tA1, double tB0, double tB1, double tol, GeoHitKind& kind,
                                     int32_t& count, GeoXY* points, double* tA, double* tB);

// The crossing step of geoSegmentSegmentIntersect for two chords that are
// each longer than tol with directions that can be formed and do not
// overlap: c0 and c1 are the cross products of a's direction with the
// vectors from a0 to b0 and to b1, m1 = 2·tol·la (la a's length as the sum
// of its absolute coordinate differences), lb b's length alike. true with
// the point and the unmapped parameters sA, sB on each chord (0..1; a point
// just beyond an end within tol is moved onto that end) when they cross
// within tol.
inline bool geoChordsCross(const GeoXY& a0, const GeoXY& a1, const GeoXY& b0, const GeoXY& b1, double tol, double lb,
                           double c0, double c1, double m1, GeoXY& p, double& sA, double& sB)
{
    if ((c0 >= m1 && c1 >= m1) || (c0 <= -m1 && c1 <= -m1))
        return false;
    const double ax = a1.x - a0.x, ay = a1.y - a0.y;
    const double bx = b1.x - b0.x, by = b1.y - b0.y;
    const double m2 = 2.0 * tol * lb;
    const double d0 = bx * (a0.y - b0.y) - by * (a0.x - b0.x);
    const double d1 = bx * (a1.y - b0.y) - by * (a1.x - b0.x);
    if ((d0 >= m2 && d1 >= m2) || (d0 < -m2 && d1 < -m2))
        return false;
    if (d0 == d1 || c0 == c1)
        return false; // exactly parallel: no single crossing point
    sA = d0 / (d0 - d1);
    sB = c0 / (c0 - c1);
    if (!(sA >= -0.0001 && sA <= 1.0001 && sB >= -0.0001 && sB <= 1.0001))
        return false;
    p = GeoXY{a0.x + sA * ax, a0.y + sA * ay};
    // Snap a point just beyond an end onto that end, when within tol.
    auto snap = [&](double& s, const GeoXY& end0, const GeoXY& end1) {
        if (s < 0.0 || s > 1.0) {
            const GeoXY& end = s < 0.0 ? end0 : end1;
            const double dx = p.x - end.x, dy = p.y - end.y;
            if (!(dx * dx + dy * dy <= tol * tol))
                return false;
            p = end;
            s = s < 0.0 ? 0.0 : 1.0;
        }
        return true;
    };
    return snap(sA, a0, a1) && snap(sB, b0, b1);
}

// Nearest point of an arc (centre, radius, start angle, signed sweep, its
// stored start and end points) to p: parameter 0..1, distance and point.
// The centre itself answers the start point at the radius' distance.
GeoStatus geoNearestOnArc(const GeoPathPoint& p, const GeoPathPoint& centre, double radius, double start,
                          double sweep, const GeoPathPoint& startPoint, const GeoPathPoint& endPoint, double& t,
                          double& distance, GeoPathPoint& point);

// Nearest point of a path of lines and arcs to p among the segments whose
// starts lie from `first` to `last` (point positions of segment starts).
// Without a hint every segment is evaluated and the first nearest wins.
// With a hint (a segment start position, in and out) the walk starts at the
// hinted segment and moves to the neighbouring segments while the nearest
// point stays at a segment end; the last segment evaluated answers and its
// start is written back through the hint.
// GEO_BAD_ARG for a null path, an empty path or positions out of range;
// GEO_BAD_CODE for a segment that is neither a line nor an arc, or a code
// pair the step table forbids.
GeoStatus geoNearestOnPath(const GeoPathPoint& p, const GeoPath* path, int32_t first, int32_t last, int32_t* hint,
                           int32_t& position, double& t, GeoPathPoint& point, double& distance);
