// Builders of the offset tests: contours in separated form made of lines and
// arcs, the raw offset of a polygon (every edge moved by r to one side, a
// straight joint line from each moved edge to the next), and the polygons of
// the exact area oracle that such an offset must bound once its loops are
// removed.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "shapecore/kernel/evaluate.h"
#include "shapecore/kernel/offset.h"
#include "shapecore/kernel/records.h"
#include "shapecore/kernel/regions.h"
#include "tests/kernel/region_builders.h"

namespace ob {

using rb::Polygon;
using rb::XY;

// One segment of a contour: a line a->b, or an arc of the circle (centre,
// radius) from angle `from` over the signed `sweep`.
struct Seg {
    bool arc = false;
    XY a{0, 0}, b{0, 0};
    XY centre{0, 0};
    double radius = 0.0, from = 0.0, sweep = 0.0;
};

inline Seg line(XY a, XY b)
{
    Seg s;
    s.a = a;
    s.b = b;
    return s;
}

inline Seg arc(XY centre, double radius, double from, double sweep)
{
    Seg s;
    s.arc = true;
    s.centre = centre;
    s.radius = radius;
    s.from = from;
    s.sweep = sweep;
    return s;
}

inline GeoPathPoint at(const XY& p) { return GeoPathPoint{p.y, p.x}; }

inline GeoPathPoint onCircle(const Seg& s, double angle)
{
    return GeoPathPoint{s.centre.y + s.radius * std::sin(angle), s.centre.x + s.radius * std::cos(angle)};
}

// The segments as one path in separated form (codes 8 1 and 10 4 5 6 7).
inline GeoPath* separatedPath(const std::vector<Seg>& segs)
{
    int32_t points = 0;
    for (const Seg& s : segs)
        points += s.arc ? 5 : 2;
    GeoPath* p = nullptr;
    if (geoFailed(geoCreatePath(static_cast<int32_t>(segs.size()), &p, points)))
        return nullptr;
    int32_t i = 0;
    for (const Seg& s : segs) {
        if (!s.arc) {
            p->points[i] = at(s.a);
            p->codes[i++] = GEO_CODE_LINE_START;
            p->points[i] = at(s.b);
            p->codes[i++] = GEO_CODE_LINE_END;
            continue;
        }
        p->points[i] = onCircle(s, s.from);
        p->codes[i++] = GEO_CODE_ARC_START;
        p->points[i] = onCircle(s, s.from + s.sweep / 2);
        p->codes[i++] = GEO_CODE_ARC_MID;
        p->points[i] = at(s.centre);
        p->codes[i++] = GEO_CODE_ARC_CENTRE;
        p->points[i] = GeoPathPoint{s.sweep, s.from};
        p->codes[i++] = GEO_CODE_ARC_ANGLES;
        p->points[i] = onCircle(s, s.from + s.sweep);
        p->codes[i++] = GEO_CODE_ARC_END;
    }
    geoUpdateSegmentBoxes(p);
    return p;
}

// The unit normal of the edge a->b on the side: 1 right, 0 left.
inline XY normal(const XY& a, const XY& b, int side)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len = std::hypot(dx, dy);
    return side == 1 ? XY{dy / len, -dx / len} : XY{-dy / len, dx / len};
}

inline XY moved(const XY& p, const XY& n, double r) { return XY{p.x + r * n.x, p.y + r * n.y}; }

// The raw offset of a closed polygon with straight joint lines.
inline std::vector<Seg> rawOffset(const Polygon& poly, double r, int side)
{
    std::vector<Seg> segs;
    const size_t n = poly.size();
    for (size_t i = 0; i < n; ++i) {
        const XY& a = poly[i];
        const XY& b = poly[(i + 1) % n];
        const XY& c = poly[(i + 2) % n];
        const XY n1 = normal(a, b, side), n2 = normal(b, c, side);
        segs.push_back(line(moved(a, n1, r), moved(b, n1, r)));
        const XY e = moved(b, n1, r), s = moved(b, n2, r);
        if (std::hypot(e.x - s.x, e.y - s.y) > 1e-9)
            segs.push_back(line(e, s));
    }
    return segs;
}

// The polygons whose union the raw offset bounds: every edge's strip and
// every corner's triangle.
inline std::vector<Polygon> stripsAndTriangles(const Polygon& poly, double r, int side)
{
    std::vector<Polygon> out;
    const size_t n = poly.size();
    for (size_t i = 0; i < n; ++i) {
        const XY& a = poly[i];
        const XY& b = poly[(i + 1) % n];
        const XY& c = poly[(i + 2) % n];
        const XY n1 = normal(a, b, side), n2 = normal(b, c, side);
        out.push_back({a, b, moved(b, n1, r), moved(a, n1, r)});
        const XY e = moved(b, n1, r), s = moved(b, n2, r);
        if (std::fabs(rb::cross(b, e, s)) > 1e-12)
            out.push_back({b, e, s});
    }
    return out;
}

// An open path of cubic Beziers: the start, then two controls and an end
// for each curve.
inline GeoPath* bezierPath(const std::vector<XY>& pts)
{
    const int32_t n = static_cast<int32_t>(pts.size());
    GeoPath* p = nullptr;
    if (geoFailed(geoCreatePath((n - 1) / 3, &p, n)))
        return nullptr;
    for (int32_t i = 0; i < n; ++i) {
        p->points[i] = GeoPathPoint{pts[static_cast<size_t>(i)].y, pts[static_cast<size_t>(i)].x};
        p->codes[i] = i == 0 ? GEO_CODE_START : i % 3 == 0 ? GEO_CODE_BEZIER_END : GEO_CODE_BEZIER_CONTROL;
    }
    geoUpdateSegmentBoxes(p);
    return p;
}

// The same curves as a polyline of `steps` lines each.
inline Polygon bezierPolyline(const std::vector<XY>& pts, int steps = 1000)
{
    Polygon out{pts.front()};
    for (size_t k = 0; k + 3 < pts.size(); k += 3) {
        const XY &p0 = pts[k], &p1 = pts[k + 1], &p2 = pts[k + 2], &p3 = pts[k + 3];
        for (int j = 1; j <= steps; ++j) {
            const double t = static_cast<double>(j) / steps, m = 1.0 - t;
            out.push_back({m * m * m * p0.x + 3 * m * m * t * p1.x + 3 * m * t * t * p2.x + t * t * t * p3.x,
                           m * m * m * p0.y + 3 * m * m * t * p1.y + 3 * m * t * t * p2.y + t * t * t * p3.y});
        }
    }
    return out;
}

// Distance from (x, y) to the segment a-b.
inline double distanceToSegment(const XY& a, const XY& b, double x, double y)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((x - a.x) * dx + (y - a.y) * dy) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(x - (a.x + t * dx), y - (a.y + t * dy));
}

// Distance from (x, y) to the nearest edge of any closed polygon.
inline double distanceToPolygons(const std::vector<Polygon>& polys, double x, double y)
{
    double best = 1e300;
    for (const Polygon& poly : polys)
        for (size_t i = 0; i < poly.size(); ++i)
            best = std::min(best, distanceToSegment(poly[i], poly[(i + 1) % poly.size()], x, y));
    return best;
}

// Distance from (x, y) to an open polyline.
inline double distanceToPolyline(const Polygon& line, double x, double y)
{
    double best = 1e300;
    for (size_t i = 0; i + 1 < line.size(); ++i)
        best = std::min(best, distanceToSegment(line[i], line[i + 1], x, y));
    return best;
}

// Distances to the polygons of points sampled on every contour of a ring
// of lines and Beziers (nine points a segment): the smallest and largest.
struct DistanceRange {
    double nearest = 1e300;
    double farthest = 0.0;
    bool linesAndBeziers = true;
};

// Calls f(x, y) at steps + 1 evenly spaced parameters of every line and
// Bezier of the path; answers false when the path holds other segments
// (which are passed over).
template <class F>
bool forEachSample(const GeoPath* p, int steps, F f)
{
    bool linesAndBeziers = true;
    for (int32_t i = 0; i + 1 < p->pointCount; ++i) {
        const bool bezier = p->codes[i + 1] == GEO_CODE_BEZIER_CONTROL;
        if (!bezier && p->codes[i + 1] != GEO_CODE_LINE_END) {
            linesAndBeziers = false;
            continue;
        }
        for (int k = 0; k <= steps; ++k) {
            double x, y;
            if (bezier) {
                geoBezierEval(x, y, p->points + i, nullptr, static_cast<double>(k) / steps, GEO_EVAL_POINT);
            } else {
                x = p->points[i].x + (p->points[i + 1].x - p->points[i].x) * k / steps;
                y = p->points[i].y + (p->points[i + 1].y - p->points[i].y) * k / steps;
            }
            f(x, y);
        }
        if (bezier)
            i += 2;
    }
    return linesAndBeziers;
}

inline DistanceRange sampledDistances(const GeoRegion* ring, const std::vector<Polygon>& polys)
{
    DistanceRange range;
    if (ring == nullptr)
        return range;
    const GeoRegion* g = ring;
    do {
        const bool plain = forEachSample(g->edges->path, 8, [&](double x, double y) {
            const double dist = distanceToPolygons(polys, x, y);
            range.nearest = std::min(range.nearest, dist);
            range.farthest = std::max(range.farthest, dist);
        });
        range.linesAndBeziers = range.linesAndBeziers && plain;
        g = g->next;
    } while (g != ring);
    return range;
}

// What a pen outline (the offset of an open path on both sides) shows when
// sampled (four points a segment) against the path as a polyline: its
// outlines (clockwise contours), the nearest and farthest sampled distances
// and where the nearest lies.
struct PenCheck {
    int outlines = 0;
    double nearest = 1e300, farthest = 0.0;
    XY at{0.0, 0.0};
};

inline PenCheck penOutlineCheck(const GeoRegion* ring, const Polygon& line)
{
    PenCheck c;
    if (ring == nullptr)
        return c;
    const GeoRegion* g = ring;
    do {
        c.outlines += g->area < 0.0 ? 1 : 0;
        forEachSample(g->edges->path, 4, [&](double x, double y) {
            const double at = distanceToPolyline(line, x, y);
            if (at < c.nearest) {
                c.nearest = at;
                c.at = XY{x, y};
            }
            c.farthest = std::max(c.farthest, at);
        });
        g = g->next;
    } while (g != ring);
    return c;
}

// The pen outline of an open path (`source`, taken over; `line` the same
// path as a polyline) at half width d: one outline (and `regions` results
// in all when given), every sampled point d or more from the path, and
// within 2.5 tolerances of d with round joints and caps.
inline void expectPenOutline(GeoPath* source, const Polygon& line, int connection, int cap, double d, double tol,
                             int regions = 0)
{
    GeoRegion* region = nullptr;
    ASSERT_EQ(geoRegionFromPath(source, &region), GEO_OK);
    GeoRegion* out = nullptr;
    EXPECT_EQ(geoOffsetRegion(connection, cap, 0, 0, &out, d, tol, region, 1), GEO_OK);
    EXPECT_NE(out, nullptr);
    if (regions != 0) {
        int count = 0;
        for (const GeoRegion* g = out; g != nullptr && (count == 0 || g != out); g = g->next)
            ++count;
        EXPECT_EQ(count, regions);
    }
    const PenCheck c = penOutlineCheck(out, line);
    EXPECT_EQ(c.outlines, 1);
    EXPECT_GE(c.nearest, d - 2.5 * tol) << c.at.x << " " << c.at.y;
    if (connection == 1 && cap == 1) {
        EXPECT_LE(c.farthest, d + 2.5 * tol);
    }
    geoFreeRegionList(out);
    geoFreeRegionList(region);
}

} // namespace ob
