// Corner joins of an offset contour. The raw offset moves every segment of a
// contour on its own, so consecutive offset segments no longer meet: a gap
// opens at a convex corner and the segments overlap at a concave one. The
// walk here closes every gap with a joint of the caller's style (a straight
// bevel, a round corner or a mitre); where no joint of that style can be
// built it falls back to a straight joint line from one end to the next
// start, which at a concave corner runs backwards and forms a small loop
// that the loop removal cuts away afterwards.
//
// Contours are in separated form and made only of lines (codes 8 1) and
// arcs (codes 10 4 5 6 7).
#pragma once

#include <cstdint>
#include <vector>

#include "shapecore/kernel/records.h"
#include "shapecore/kernel/status.h"

// Joint styles.
inline constexpr int GEO_JOIN_BEVEL = 0; // a straight bevel ("Line")
inline constexpr int GEO_JOIN_ROUND = 1; // a round corner ("Round Corner")
inline constexpr int GEO_JOIN_MITRE = 2; // a mitre ("Extend")

// A corner needs no joint when its squared gap is below this.
inline constexpr double GEO_JOIN_NO_GAP = 1e-13;

// Joins the corners of the raw offset *path (distance r, effective tolerance
// tol, open or closed contour) with joints of the given connection. On
// success *path receives the new joined path and the raw offset is freed; on
// failure *path stays as it was. GEO_BAD_ARG for a connection other than 0,
// 1 or 2 (checked before anything is built), a null or empty path, or a
// segment start code other than 8 or 10; GEO_NO_MEMORY; GEO_DEGENERATE when
// a direction needed for a round joint is degenerate; the statuses of the
// tangent evaluations.
GeoStatus geoJoinOffsetSegments(int open, int connection, double tol, double r, GeoPath** path);

// Short segments removed from a raw offset before its corners are joined.
// Each seam is a run of consecutive removed segments that followed segment
// `after` of the path being joined (for a closed contour a run at the start
// belongs after the last segment, after the run at the end). The removed
// segments are kept in separated form, seam by seam, in `points` and
// `codes`: a seam's segments are [begin, end) of them. Seams are in
// ascending order of `after`, at most one per segment.
struct GeoJoinSeams {
    struct Seam {
        int32_t after = 0;
        int32_t begin = 0;
        int32_t end = 0;
    };
    std::vector<Seam> seams;
    std::vector<GeoPathPoint> points;
    std::vector<GeoCode> codes;
};

// The same walk, told which short segments were removed from the path. A
// corner with removed segments between its two ends no longer has one
// vertex: its round joint or bevel can fail and fall back to a straight
// line across ground within the distance of the source points the removed
// segments came from. Where that happens across a large gap, the corner is
// joined as if the removed segments were still there (a joint at each of
// their corners, with the configured style), each removed segment standing
// as a joint line from its start to its end. Every other corner is joined
// exactly as by the walk without seams.
// `chords`, when given, receives how many corners were joined round their
// outer side by a straight line across a gap wider than 5 tol because their
// round joint or bevel could not be made: such a line cuts into the ground
// within the distance of the corner, and a result may run along it.
GeoStatus geoJoinOffsetSegments(int open, int connection, double tol, double r, GeoPath** path,
                                const GeoJoinSeams* seams, int32_t* chords = nullptr);

// ---------------------------------------------------------------------------
// Steps of the walk (points are y, x).

// The kind of the separated segment at `position` (GEO_CODE_LINE_START or
// GEO_CODE_ARC_START) and the position of the next one, round the path.
// GEO_BAD_ARG when a start code is neither 8 nor 10 or the segment does not
// fit the path.
GeoStatus geoNextSeparatedSegment(const GeoPath* path, int32_t position, GeoCode& kind, int32_t& next);

// Mitre of two lines p0->p1 and q0->q1: 1 with the meeting point x when the
// infinite lines meet ahead of p1 and behind q0 within 5 r of the nearer
// end, else 0 (also when they already meet).
int geoMitreLines(const GeoPathPoint& p0, const GeoPathPoint& p1, const GeoPathPoint& q0, const GeoPathPoint& q1,
                  double r, GeoPathPoint& x);

// Bevel of two lines: 1 with the new end a of the first and the new start b
// of the second (the bevel runs from a to b, touching the circle of radius r
// round the corner's vertex), else 0.
int geoBevelLines(const GeoPathPoint& p0, const GeoPathPoint& p1, const GeoPathPoint& q0, const GeoPathPoint& q1,
                  double tol, double r, GeoPathPoint& a, GeoPathPoint& b);

// The joint arc from a (unit direction d1 there) to b (d2): its five points
// (a, midpoint, centre, angle pair, b) in arc[]; answers 1, or 0 when the
// two radii differ by more than 1e-8 (the caller then uses a joint line).
int geoJointArcThrough(const GeoPathPoint& a, const GeoVector& d1, const GeoPathPoint& b, const GeoVector& d2,
                       GeoPathPoint arc[5]);

// Mitre of a line and an arc's tangent line. The tangent line starts at
// `arcPoint` and runs along the unit `tangent` scaled by the arc's length.
// lineFirst: the line (p0->p1) comes first and x replaces its end; else the
// arc comes first and x replaces the start p0 of the line p0->p1. 1 with x
// on success, else 0.
int geoMitreLineArc(int lineFirst, const GeoPathPoint& p0, const GeoPathPoint& p1, const GeoPathPoint& arcPoint,
                    const GeoVector& tangent, double arcLength, GeoPathPoint& x);

// Mitre of two arcs by their tangent lines at the joint (the first ending at
// e with tangent te, the second starting at s with tangent ts): 1 with the
// mitre point x, else 0.
int geoMitreArcs(const GeoPathPoint& e, const GeoVector& te, double lengthE, const GeoPathPoint& s,
                 const GeoVector& ts, double lengthS, GeoPathPoint& x);
