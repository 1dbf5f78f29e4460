// The true region of an offset of polygons, built from simple pieces with
// no boolean operation: every edge swept by the distance r along its normal
// on the offset side (a rectangle), and every corner's own figure as the
// corner joins build it from the two moved ends P1 (end of the first moved
// edge) and Q0 (start of the second):
//  - round: across a gap wider than 5 tol the disc of radius r round the
//    vertex; across a smaller gap a straight joint line, so the triangle of
//    the vertex, P1 and Q0;
//  - mitre: the quadrilateral of the vertex, P1, the mitre point and Q0,
//    when the two moved edges meet ahead of P1 and behind Q0 within 5 r of
//    the nearer end; otherwise as bevel;
//  - bevel: the pentagon of the vertex, P1, the bevel's two ends and Q0, the
//    bevel touching the circle of radius r round the vertex at the middle of
//    the corner;
//  - where no mitre and no bevel can be made at a corner that opens a gap,
//    the straight joint line P1 Q0: the triangle of the vertex, P1 and Q0.
// A corner where the moved edges overlap (the path turning towards the
// offset side) adds nothing: its rectangles already cover it. A grown region
// is the material (even-odd over the contours) with these pieces, a shrunk
// one the material without them. The tests use it to tell whether a point
// of an offset's result lies on the true offset's boundary.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "shapecore/kernel/records.h"
#include "tests/kernel/region_builders.h"

namespace oref {

using rb::Polygon;
using rb::XY;

enum class Corner { None, Round, Mitre, Bevel, Chord };

struct Piece {
    bool disc = false;
    Polygon poly; // convex, either orientation
    XY centre{0, 0};
    double radius = 0.0;
    double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0; // box
};

inline XY add(const XY& a, const XY& b, double s = 1.0) { return XY{a.x + s * b.x, a.y + s * b.y}; }
inline XY sub(const XY& a, const XY& b) { return XY{a.x - b.x, a.y - b.y}; }
inline double dot(const XY& a, const XY& b) { return a.x * b.x + a.y * b.y; }
inline double crossV(const XY& a, const XY& b) { return a.x * b.y - a.y * b.x; }
inline double len(const XY& a) { return std::hypot(a.x, a.y); }

// Where the lines a + u (b - a) and c + v (d - c) meet; false when parallel.
inline bool meetLines(const XY& a, const XY& b, const XY& c, const XY& d, double& u, double& v, XY& at)
{
    const XY e = sub(b, a), f = sub(d, c);
    const double den = crossV(e, f);
    if (std::fabs(den) <= 1e-15 * std::max(1.0, len(e) * len(f)))
        return false;
    const XY g = sub(c, a);
    u = crossV(g, f) / den;
    v = crossV(g, e) / den;
    at = add(a, e, u);
    return true;
}

inline double segmentDistance(const XY& p, const XY& a, const XY& b)
{
    const XY e = sub(b, a);
    const double l2 = dot(e, e);
    const double t = l2 > 0.0 ? std::clamp(dot(sub(p, a), e) / l2, 0.0, 1.0) : 0.0;
    return len(sub(p, add(a, e, t)));
}

class Reference {
public:
    // The contours as the offset walks them (orientation as handed to the
    // offset), offset on side 1 (right of the direction of travel) or 0.
    Reference(const std::vector<Polygon>& contours, int side, double r, int connection, double tol, bool grown)
        : source_(contours), r_(r), grown_(grown)
    {
        for (const Polygon& c : contours)
            addContour(c, side, connection, tol);
        buildIndex();
    }

    // How many corners got each figure.
    int corners(Corner k) const { return counts_[static_cast<int>(k)]; }

    bool inMaterial(const XY& p) const
    {
        bool inside = false;
        const Row& row = rows_[rowOf(p.y)];
        for (const Edge& e : row) {
            if ((e.a.y > p.y) == (e.b.y > p.y))
                continue;
            const double x = e.a.x + (p.y - e.a.y) * (e.b.x - e.a.x) / (e.b.y - e.a.y);
            if (x > p.x)
                inside = !inside;
        }
        return inside;
    }

    bool inPieces(const XY& p) const
    {
        const int c = cellOf(p);
        if (c < 0)
            return false;
        for (int k : cells_[static_cast<size_t>(c)])
            if (contains(pieces_[static_cast<size_t>(k)], p))
                return true;
        return false;
    }

    bool inRegion(const XY& p) const { return grown_ ? inMaterial(p) || inPieces(p) : inMaterial(p) && !inPieces(p); }

    // Whether p and rings of points round it up to eps away all lie in the
    // region (inside = true) or all outside it. A coarse ring first; when it
    // finds no point on the other side, rings of 720 points at eps, eps / 2,
    // ... eps / 32 look for a thin wedge of the other side ending at p (the
    // tip of a sliver).
    bool deep(const XY& p, double eps, bool inside) const
    {
        if (inRegion(p) != inside)
            return false;
        auto ring = [&](int count, double radius) {
            for (int k = 0; k < count; ++k) {
                const double a = 2.0 * M_PI * k / count;
                if (inRegion(XY{p.x + radius * std::cos(a), p.y + radius * std::sin(a)}) != inside)
                    return false;
            }
            return true;
        };
        if (!ring(16, eps) || !ring(16, 0.5 * eps))
            return false;
        for (double radius = eps; radius > eps / 40.0; radius *= 0.5)
            if (!ring(720, radius))
                return false;
        return true;
    }

    // Whether p lies on the region's boundary within eps.
    bool onBoundary(const XY& p, double eps) const { return !deep(p, eps, true) && !deep(p, eps, false); }

    // Distance from p to the source's contours.
    double sourceDistance(const XY& p) const
    {
        double best = 1e300;
        for (const Polygon& c : source_)
            for (size_t i = 0; i < c.size(); ++i)
                best = std::min(best, segmentDistance(p, c[i], c[(i + 1) % c.size()]));
        return best;
    }

private:
    struct Edge {
        XY a, b;
    };
    using Row = std::vector<Edge>;

    void addPolygon(Polygon poly)
    {
        Piece piece;
        piece.x0 = piece.y0 = 1e300;
        piece.x1 = piece.y1 = -1e300;
        for (const XY& q : poly) {
            piece.x0 = std::min(piece.x0, q.x);
            piece.y0 = std::min(piece.y0, q.y);
            piece.x1 = std::max(piece.x1, q.x);
            piece.y1 = std::max(piece.y1, q.y);
        }
        piece.poly = std::move(poly);
        pieces_.push_back(std::move(piece));
    }

    void addDisc(const XY& c, double radius)
    {
        Piece piece;
        piece.disc = true;
        piece.centre = c;
        piece.radius = radius;
        piece.x0 = c.x - radius;
        piece.y0 = c.y - radius;
        piece.x1 = c.x + radius;
        piece.y1 = c.y + radius;
        pieces_.push_back(std::move(piece));
    }

    XY normal(const XY& d, int side) const { return side == 1 ? XY{d.y, -d.x} : XY{-d.y, d.x}; }

    void addContour(const Polygon& c, int side, int connection, double tol)
    {
        std::vector<XY> pts;
        for (const XY& q : c)
            if (pts.empty() || len(sub(q, pts.back())) > 0.0)
                pts.push_back(q);
        while (pts.size() > 1 && len(sub(pts.front(), pts.back())) == 0.0)
            pts.pop_back();
        const size_t n = pts.size();
        if (n < 3)
            return;
        for (size_t i = 0; i < n; ++i) {
            const XY& a = pts[i];
            const XY& b = pts[(i + 1) % n];
            const XY& c2 = pts[(i + 2) % n];
            const XY d1 = add(XY{0, 0}, sub(b, a), 1.0 / len(sub(b, a)));
            const XY d2 = add(XY{0, 0}, sub(c2, b), 1.0 / len(sub(c2, b)));
            const XY n1 = normal(d1, side), n2 = normal(d2, side);
            addPolygon({a, b, add(b, n1, r_), add(a, n1, r_)});
            const Corner k = corner(a, b, c2, n1, n2, d2, connection, tol);
            ++counts_[static_cast<int>(k)];
        }
    }

    // The figure of the corner at b between the edges a b and b c.
    Corner corner(const XY& a, const XY& b, const XY& c, const XY& n1, const XY& n2, const XY& d2, int connection,
                  double tol)
    {
        const XY p0 = add(a, n1, r_), p1 = add(b, n1, r_), q0 = add(b, n2, r_), q1 = add(c, n2, r_);
        const double gap2 = dot(sub(p1, q0), sub(p1, q0));
        if (gap2 < 1e-13)
            return Corner::None;
        const bool opens = dot(d2, n1) < 0.0;
        if (connection == 1) {
            if (gap2 > 25.0 * tol * tol) {
                addDisc(b, r_);
                return Corner::Round;
            }
        } else {
            double u = 0.0, v = 0.0;
            XY x{0, 0};
            if (connection == 2 && meetLines(p0, p1, q0, q1, u, v, x) && u > 0.0 && v <= 0.0 &&
                !(std::fabs(u - 1.0) < 1e-8 && std::fabs(v) < 1e-8) &&
                std::min(dot(sub(x, p1), sub(x, p1)), dot(sub(x, q0), sub(x, q0))) < 25.0 * r_ * r_) {
                addPolygon({b, p1, x, q0});
                return Corner::Mitre;
            }
            XY ea{0, 0}, eb{0, 0};
            if (bevel(p0, p1, q0, q1, tol, ea, eb)) {
                addPolygon({b, p1, ea, eb, q0});
                return Corner::Bevel;
            }
        }
        if (!opens)
            return Corner::None;
        addPolygon({b, p1, q0});
        return Corner::Chord;
    }

    // The bevel across the corner of the moved edges p0 p1 and q0 q1: the
    // line touching the circle of radius r round the corner's vertex at the
    // middle of the corner, cutting the first edge at or beyond p1 and the
    // second at or before q0.
    bool bevel(const XY& p0, const XY& p1, const XY& q0, const XY& q1, double tol, XY& ea, XY& eb) const
    {
        const XY u1 = sub(p1, p0), u2 = sub(q1, q0);
        if (len(u1) <= 0.0 || len(u2) <= 0.0)
            return false;
        double s = 0.0, t = 0.0;
        XY v{0, 0};
        if (!meetLines(p1, add(p1, XY{-u1.y, u1.x}), q0, add(q0, XY{-u2.y, u2.x}), s, t, v))
            return false;
        const double r2 = r_ * r_;
        if (std::fabs(dot(sub(v, p1), sub(v, p1)) - r2) > tol * tol ||
            std::fabs(dot(sub(v, q0), sub(v, q0)) - r2) > tol * tol)
            return false;
        const XY m{0.5 * (p1.x + q0.x), 0.5 * (p1.y + q0.y)};
        const XY bis = sub(m, v);
        if (len(bis) <= 0.0)
            return false;
        const XY touch = add(v, bis, r_ / len(bis));
        const XY far = add(touch, sub(p1, q0));
        if (!meetLines(p0, p1, touch, far, s, t, ea) || !(s >= 1.0))
            return false;
        return meetLines(q0, q1, touch, far, s, t, eb) && s <= 0.0;
    }

    static bool contains(const Piece& piece, const XY& p)
    {
        if (p.x < piece.x0 || p.x > piece.x1 || p.y < piece.y0 || p.y > piece.y1)
            return false;
        if (piece.disc)
            return len(sub(p, piece.centre)) < piece.radius;
        int sign = 0;
        const Polygon& q = piece.poly;
        for (size_t i = 0; i < q.size(); ++i) {
            const double c = crossV(sub(q[(i + 1) % q.size()], q[i]), sub(p, q[i]));
            const int s = c > 0.0 ? 1 : (c < 0.0 ? -1 : 0);
            if (s == 0)
                continue;
            if (sign == 0)
                sign = s;
            else if (s != sign)
                return false;
        }
        return true;
    }

    // A grid of cells over all pieces, each cell listing the pieces whose
    // boxes reach it; rows of the source's edges for the even-odd test.
    void buildIndex()
    {
        x0_ = y0_ = 1e300;
        double x1 = -1e300, y1 = -1e300;
        for (const Piece& p : pieces_) {
            x0_ = std::min(x0_, p.x0);
            y0_ = std::min(y0_, p.y0);
            x1 = std::max(x1, p.x1);
            y1 = std::max(y1, p.y1);
        }
        for (const Polygon& c : source_)
            for (const XY& q : c) {
                x0_ = std::min(x0_, q.x);
                y0_ = std::min(y0_, q.y);
                x1 = std::max(x1, q.x);
                y1 = std::max(y1, q.y);
            }
        nx_ = ny_ = 128;
        cw_ = std::max(1e-9, (x1 - x0_) / nx_);
        ch_ = std::max(1e-9, (y1 - y0_) / ny_);
        cells_.assign(static_cast<size_t>(nx_ * ny_), {});
        for (size_t k = 0; k < pieces_.size(); ++k) {
            const Piece& p = pieces_[k];
            for (int j = clampY(p.y0); j <= clampY(p.y1); ++j)
                for (int i = clampX(p.x0); i <= clampX(p.x1); ++i)
                    cells_[static_cast<size_t>(j * nx_ + i)].push_back(static_cast<int>(k));
        }
        rows_.assign(static_cast<size_t>(ny_), {});
        for (const Polygon& c : source_)
            for (size_t i = 0; i < c.size(); ++i) {
                const Edge e{c[i], c[(i + 1) % c.size()]};
                for (int j = clampY(std::min(e.a.y, e.b.y)); j <= clampY(std::max(e.a.y, e.b.y)); ++j)
                    rows_[static_cast<size_t>(j)].push_back(e);
            }
    }

    int clampX(double x) const { return std::clamp(static_cast<int>(std::floor((x - x0_) / cw_)), 0, nx_ - 1); }
    int clampY(double y) const { return std::clamp(static_cast<int>(std::floor((y - y0_) / ch_)), 0, ny_ - 1); }
    size_t rowOf(double y) const { return static_cast<size_t>(clampY(y)); }
    int cellOf(const XY& p) const
    {
        if (p.x < x0_ || p.y < y0_ || p.x > x0_ + nx_ * cw_ || p.y > y0_ + ny_ * ch_)
            return -1;
        return clampY(p.y) * nx_ + clampX(p.x);
    }

    std::vector<Polygon> source_;
    double r_;
    bool grown_;
    std::vector<Piece> pieces_;
    int counts_[5] = {0, 0, 0, 0, 0};
    double x0_ = 0.0, y0_ = 0.0, cw_ = 1.0, ch_ = 1.0;
    int nx_ = 1, ny_ = 1;
    std::vector<std::vector<int>> cells_;
    std::vector<Row> rows_;
};

// The contour of a region's edge path of lines, in its own order.
inline Polygon contourOf(const GeoRegion* region)
{
    Polygon out;
    const GeoPath* p = region->edges->path;
    for (int32_t i = 0; i < p->pointCount; ++i)
        out.push_back(XY{p->points[i].x, p->points[i].y});
    if (out.size() > 1 && out.front().x == out.back().x && out.front().y == out.back().y)
        out.pop_back();
    return out;
}

} // namespace oref
