// Builders and measures shared by the region and boolean tests: kernel paths
// and regions made of polygons, arc circles and Bezier circles, the net area
// and the contour count of a region ring, and an exact area oracle for
// boolean combinations of polygons (a slab sweep) that the tests compare the
// kernel's results with.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "shapecore/kernel/records.h"
#include "shapecore/kernel/regions.h"

namespace rb {

struct XY {
    double x;
    double y;
};
using Polygon = std::vector<XY>;

// A closed kernel path of lines through the points (a closing line is added
// when the last point is not the first).
inline GeoPath* polygonPath(const Polygon& pts)
{
    const bool closed = pts.size() > 1 && pts.front().x == pts.back().x && pts.front().y == pts.back().y;
    const int32_t n = static_cast<int32_t>(pts.size()) + (closed ? 0 : 1);
    GeoPath* p = nullptr;
    if (geoFailed(geoCreatePath(n - 1, &p, n)))
        return nullptr;
    for (int32_t i = 0; i < n; ++i) {
        const XY& q = pts[static_cast<size_t>(i) % pts.size()];
        p->points[i] = GeoPathPoint{q.y, q.x};
        p->codes[i] = i == 0 ? GEO_CODE_START : GEO_CODE_LINE_END;
    }
    geoUpdateSegmentBoxes(p);
    return p;
}

// An open kernel path of lines through the points.
inline GeoPath* openPath(const Polygon& pts)
{
    const int32_t n = static_cast<int32_t>(pts.size());
    GeoPath* p = nullptr;
    if (geoFailed(geoCreatePath(n - 1, &p, n)))
        return nullptr;
    for (int32_t i = 0; i < n; ++i) {
        p->points[i] = GeoPathPoint{pts[static_cast<size_t>(i)].y, pts[static_cast<size_t>(i)].x};
        p->codes[i] = i == 0 ? GEO_CODE_START : GEO_CODE_LINE_END;
    }
    geoUpdateSegmentBoxes(p);
    return p;
}

// A closed circle as one arc of sweep 2 pi (counter-clockwise with y up when
// ccw, else clockwise), starting at angle `from`; with `parts` above 1, as
// that many equal arcs.
inline GeoPath* arcCirclePath(double cx, double cy, double r, bool ccw, double from = 0.0, int parts = 1)
{
    GeoPath* p = nullptr;
    if (geoFailed(geoCreatePath(parts, &p, 4 * parts + 1)))
        return nullptr;
    const double sweep = (ccw ? 2.0 * M_PI : -2.0 * M_PI) / parts;
    auto at = [&](double a) { return GeoPathPoint{cy + r * std::sin(a), cx + r * std::cos(a)}; };
    const GeoPathPoint s = at(from);
    p->points[0] = s;
    p->codes[0] = GEO_CODE_START;
    for (int i = 0; i < parts; ++i) {
        const double a = from + i * sweep;
        GeoPathPoint* q = p->points + 4 * i;
        GeoCode* c = p->codes + 4 * i;
        q[1] = at(a + sweep / 2.0);
        q[2] = GeoPathPoint{cy, cx};
        q[3] = GeoPathPoint{sweep, a};
        q[4] = i + 1 == parts ? s : at(a + sweep);
        c[1] = GEO_CODE_ARC_MID;
        c[2] = GEO_CODE_ARC_CENTRE;
        c[3] = GEO_CODE_ARC_ANGLES;
        c[4] = GEO_CODE_ARC_END;
    }
    geoUpdateSegmentBoxes(p);
    return p;
}

// A closed circle of four cubic quarters, counter-clockwise with y up.
inline GeoPath* bezierCirclePath(double cx, double cy, double r)
{
    const double k = 0.5522847498307936 * r;
    GeoPath* p = nullptr;
    if (geoFailed(geoCreatePath(4, &p, 13)))
        return nullptr;
    const XY pts[13] = {{cx + r, cy},     {cx + r, cy + k}, {cx + k, cy + r}, {cx, cy + r},     {cx - k, cy + r},
                        {cx - r, cy + k}, {cx - r, cy},     {cx - r, cy - k}, {cx - k, cy - r}, {cx, cy - r},
                        {cx + k, cy - r}, {cx + r, cy - k}, {cx + r, cy}};
    for (int i = 0; i < 13; ++i) {
        p->points[i] = GeoPathPoint{pts[i].y, pts[i].x};
        p->codes[i] = i == 0 ? GEO_CODE_START : (i % 3 == 0 ? GEO_CODE_BEZIER_END : GEO_CODE_BEZIER_CONTROL);
    }
    geoUpdateSegmentBoxes(p);
    return p;
}

// A region holding the path, in the normal form of an outline (negative).
inline GeoRegion* outlineRegion(GeoPath* path)
{
    GeoRegion* r = nullptr;
    if (path == nullptr || geoFailed(geoRegionFromPath(path, &r))) {
        geoFreePath(&path);
        return nullptr;
    }
    if (r->area > 0.0)
        geoReverseRegion(r);
    return r;
}

inline GeoRegion* square(double x0, double y0, double x1, double y1)
{
    return outlineRegion(polygonPath({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}));
}

inline GeoRegion* ringOf(std::initializer_list<GeoRegion*> regions)
{
    GeoRegion* ring = nullptr;
    for (GeoRegion* r : regions)
        geoRingAppend(r, ring);
    return ring;
}

// Net area of a ring of regions at every depth: outlines count positive
// (their signed area is negative), holes negative.
inline double netArea(const GeoRegion* ring)
{
    double sum = 0.0;
    const GeoRegion* r = ring;
    if (r == nullptr)
        return 0.0;
    do {
        int orientation = 0;
        double area = 0.0;
        geoSignedArea(r->edges, orientation, area);
        sum -= area;
        sum += netArea(r->children);
        r = r->next;
    } while (r != ring);
    return sum;
}

// Regions at every depth.
inline int contourCount(const GeoRegion* ring)
{
    int n = 0;
    const GeoRegion* r = ring;
    if (r == nullptr)
        return 0;
    do {
        n += 1 + contourCount(r->children);
        r = r->next;
    } while (r != ring);
    return n;
}

// ---------------------------------------------------------------------------
// Exact area of a point set defined by polygons: `covered` receives the
// winding number of every polygon at a point (counter-clockwise positive)
// and says whether the point belongs to the set. Between two consecutive
// event heights (vertices and edge crossings) the covered length is linear
// in y, so its value at the slab's middle times the slab's height is exact.
using Coverage = std::function<bool(const std::vector<int>& winding)>;

inline double oracleArea(const std::vector<Polygon>& polygons, const Coverage& covered)
{
    struct Edge {
        double x0, y0, x1, y1;
        int poly;
        int dir;
    };
    std::vector<Edge> edges;
    std::vector<double> ys;
    for (size_t k = 0; k < polygons.size(); ++k) {
        const Polygon& p = polygons[k];
        for (size_t i = 0; i < p.size(); ++i) {
            const XY& a = p[i];
            const XY& b = p[(i + 1) % p.size()];
            ys.push_back(a.y);
            if (a.y == b.y)
                continue;
            edges.push_back(Edge{a.x, a.y, b.x, b.y, static_cast<int>(k), b.y > a.y ? 1 : -1});
        }
    }
    // Heights where two edges cross.
    for (size_t i = 0; i < edges.size(); ++i) {
        for (size_t j = i + 1; j < edges.size(); ++j) {
            const Edge& e = edges[i];
            const Edge& f = edges[j];
            if (std::max(e.y0, e.y1) < std::min(f.y0, f.y1) || std::max(f.y0, f.y1) < std::min(e.y0, e.y1))
                continue;
            const double dx1 = e.x1 - e.x0, dy1 = e.y1 - e.y0, dx2 = f.x1 - f.x0, dy2 = f.y1 - f.y0;
            const double den = dx1 * dy2 - dy1 * dx2;
            if (den == 0.0)
                continue;
            const double t = ((f.x0 - e.x0) * dy2 - (f.y0 - e.y0) * dx2) / den;
            const double u = ((f.x0 - e.x0) * dy1 - (f.y0 - e.y0) * dx1) / den;
            if (t > 0.0 && t < 1.0 && u > 0.0 && u < 1.0)
                ys.push_back(e.y0 + t * dy1);
        }
    }
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    double area = 0.0;
    std::vector<std::pair<double, const Edge*>> xs;
    std::vector<int> winding(polygons.size());
    for (size_t s = 0; s + 1 < ys.size(); ++s) {
        const double y0 = ys[s], y1 = ys[s + 1];
        const double ym = 0.5 * (y0 + y1);
        xs.clear();
        for (const Edge& e : edges) {
            if ((e.y0 < ym) != (e.y1 < ym))
                xs.emplace_back(e.x0 + (ym - e.y0) / (e.y1 - e.y0) * (e.x1 - e.x0), &e);
        }
        std::sort(xs.begin(), xs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::fill(winding.begin(), winding.end(), 0);
        double length = 0.0;
        for (size_t i = 0; i + 1 < xs.size(); ++i) {
            winding[static_cast<size_t>(xs[i].second->poly)] += xs[i].second->dir;
            if (covered(winding))
                length += xs[i + 1].first - xs[i].first;
        }
        area += length * (y1 - y0);
    }
    return area;
}

// Rules of the oracle for polygons [0, split) as one set and [split, n) as
// the other.
inline bool anyInside(const std::vector<int>& w, size_t from, size_t to)
{
    for (size_t i = from; i < to; ++i)
        if (w[i] != 0)
            return true;
    return false;
}

// The polygon without repeated consecutive points.
inline Polygon cleaned(const Polygon& p)
{
    Polygon out;
    for (const XY& q : p)
        if (out.empty() || q.x != out.back().x || q.y != out.back().y)
            out.push_back(q);
    while (out.size() > 1 && out.front().x == out.back().x && out.front().y == out.back().y)
        out.pop_back();
    return out;
}

inline double cross(const XY& o, const XY& a, const XY& b)
{
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

inline bool onSegment(const XY& p, const XY& a, const XY& b)
{
    return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
           p.y <= std::max(a.y, b.y);
}

// Whether the closed segments ab and cd share a point (exact on integers).
inline bool segmentsMeet(const XY& a, const XY& b, const XY& c, const XY& d)
{
    const double d1 = cross(c, d, a), d2 = cross(c, d, b), d3 = cross(a, b, c), d4 = cross(a, b, d);
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
        return true;
    return (d1 == 0 && onSegment(a, c, d)) || (d2 == 0 && onSegment(b, c, d)) || (d3 == 0 && onSegment(c, a, b)) ||
           (d4 == 0 && onSegment(d, a, b));
}

// A simple polygon: at least three points, some area, no edge touching a
// non-neighbouring edge, neighbouring edges not folding back on each other.
inline bool isSimple(const Polygon& raw)
{
    const Polygon p = cleaned(raw);
    const size_t n = p.size();
    if (n < 3)
        return false;
    double area = 0.0;
    for (size_t i = 0; i < n; ++i)
        area += cross(p[0], p[i], p[(i + 1) % n]);
    if (area == 0.0)
        return false;
    for (size_t i = 0; i < n; ++i) {
        const XY& a = p[i];
        const XY& b = p[(i + 1) % n];
        const XY& c = p[(i + 2) % n];
        // Folding back: b's neighbours on one line on the same side of b.
        if (cross(a, b, c) == 0 && (b.x - a.x) * (c.x - b.x) + (b.y - a.y) * (c.y - b.y) < 0)
            return false;
        for (size_t j = i + 2; j < n; ++j) {
            if (i == 0 && j == n - 1)
                continue;
            if (segmentsMeet(a, b, p[j], p[(j + 1) % n]))
                return false;
        }
    }
    return true;
}

// The flattened polygon of a circle.
inline Polygon circlePolygon(double cx, double cy, double r, int n)
{
    Polygon p;
    for (int i = 0; i < n; ++i) {
        const double a = 2.0 * M_PI * i / n;
        p.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return p;
}

} // namespace rb
