// Nearest points: on a straight segment, on a polyline, and on a cubic
// Bezier (control hull, then Newton on the squared distance, then
// flattening as fallback).
#pragma once

#include <cstdint>

#include "shapecore/kernel/math.h"
#include "shapecore/kernel/records.h"
#include "shapecore/kernel/status.h"

// Foot of p on the line ab with its parameter; a line with squared length
// below 1e-13 gives b and parameter 1. Always GEO_OK.
GeoStatus geoFootSquared(const GeoPathPoint& a, const GeoPathPoint& b, const GeoPathPoint& p, double& distanceSq,
                         double& t, GeoPathPoint& foot);
// Nearest point of the segment ab to p, clamped to the segment; squared distance.
GeoStatus geoNearestOnSegmentSq(double& distanceSq, const GeoPathPoint& p, const GeoPathPoint& a,
                                const GeoPathPoint& b, GeoPathPoint& point, double& t);
// Nearest point of the segment ab to q: the foot, or an end when the
// parameter is beyond -0.0001 or 1.0001.
GeoStatus geoNearestOnSegment(const GeoPathPoint& a, const GeoPathPoint& b, const GeoPathPoint& q,
                              GeoPathPoint& point, double& distance, double& t);
// Nearest point of the polyline through n vertices; the first strictly
// nearest segment wins; atVertex = 1 when its parameter is within 0.0001 of
// 0 or 1. Fewer than two vertices: distance 4e8, GEO_OK.
GeoStatus geoNearestOnPolyline(int32_t n, const GeoPathPoint* vertices, const GeoPathPoint& q, GeoPathPoint& point,
                               double& distance, int32_t& segment, double& t, int& atVertex);

// Convex hull of the four control points in the order the hull stage walks
// it (duplicates dropped, sorted by angle about the centroid, starting at
// the lowest y, clockwise turns dropped; rebuilt without angles when that
// loses a corner, as rounding can for nearly collinear points far from the
// origin). Answers the number of points.
int32_t geoControlHull(const GeoPathPoint* ctrl, GeoPathPoint hull[4]);

// Nearest point of the cubic ctrl[0..3] to q. `tolerance` is the Newton
// step limit and the flattening tolerance of the fallback. t is the curve
// parameter of the point. Stages: the control hull (walked closed) decides
// when an end of the curve is nearest; otherwise Newton's method on the
// squared distance, whose answer is checked against every stationary point
// of that distance (a nearer one replaces it); when Newton's method does
// not settle, the nearest point of the flattened curve (distance to the
// polyline, parameter interpolated, point on the curve).
GeoStatus geoNearestOnBezier(double& distance, double& t, const GeoPathPoint* ctrl, const GeoPathPoint& q,
                             double tolerance, GeoPathPoint& point);

// The three stages, for callers that want one alone. The hull stage answers
// `decided` = 1 when the point is an end of the curve.
GeoStatus geoNearestOnHull(const GeoPathPoint* ctrl, const GeoPathPoint& q, int& decided, double& distance, double& t,
                           GeoPathPoint& point);
// GEO_NOT_FOUND when Newton's method does not settle within the rules.
GeoStatus geoNearestByNewton(const GeoPathPoint* ctrl, const GeoPathPoint& q, double tolerance, double& distance,
                             double& t, GeoPathPoint& point);
GeoStatus geoNearestByFlattening(const GeoPathPoint* ctrl, const GeoPathPoint& q, double tolerance, double& distance,
                                 double& t, GeoPathPoint& point);
