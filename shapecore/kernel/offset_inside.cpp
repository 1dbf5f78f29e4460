// Quick inside test of closed contours, one grid column at a time, and
// winding numbers of a contour round many points.
#include "shapecore/kernel/offset_inside.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "shapecore/kernel/math.h"
#include "shapecore/kernel/regions.h"

namespace {

GeoPathPoint at(double x, double y)
{
    GeoPathPoint p;
    p.x = x;
    p.y = y;
    return p;
}

// Signed crossings of the ray from p towards +x with the piece a -> b of a
// contour that rises or falls monotonically in y, crossing at x (upward +1,
// downward -1; an end on the ray counts when the other lies above it).
// False when the crossing lies within 1e-9 of p.
bool crossRay(const GeoPathPoint& a, const GeoPathPoint& b, const GeoPathPoint& p, double x, int& winding)
{
    if ((a.y <= p.y) == (b.y <= p.y) || x < p.x - 1e-9)
        return true;
    if (x <= p.x + 1e-9)
        return false;
    winding += b.y > a.y ? 1 : -1;
    return true;
}

bool lineCrossesRay(const GeoPathPoint& a, const GeoPathPoint& b, const GeoPathPoint& p, int& winding)
{
    if ((a.y <= p.y) == (b.y <= p.y) || std::max(a.x, b.x) < p.x - 1e-9)
        return true;
    return crossRay(a, b, p, a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y), winding);
}

// The arc (points start, middle, centre, angles, end) cut at its highest and
// lowest points into pieces monotonic in y, each crossing the ray at most
// once, on the side of the centre its angles lie on.
bool arcCrossesRay(const GeoPathPoint* arc, const GeoPathPoint& p, int& winding)
{
    const GeoPathPoint& c = arc[2];
    const double radius = geoDistance(arc[0], c);
    if (c.y + radius < p.y || c.y - radius > p.y || c.x + radius < p.x - 1e-9)
        return true;
    const double start = arc[3].x, sweep = arc[3].y;
    const double step = sweep >= 0.0 ? 1.0 : -1.0;
    double from = start;
    GeoPathPoint a = arc[0];
    // Turning points at pi/2 + k pi strictly inside the sweep.
    double k = sweep >= 0.0 ? std::floor((start - GEO_PI / 2) / GEO_PI) + 1 : std::ceil((start - GEO_PI / 2) / GEO_PI) - 1;
    for (;;) {
        const double turn = GEO_PI / 2 + k * GEO_PI;
        const bool last = step * (turn - (start + sweep)) >= 0.0;
        const double to = last ? start + sweep : turn;
        const GeoPathPoint b = last ? arc[4] : GeoPathPoint{c.y + radius * std::sin(to), c.x + radius * std::cos(to)};
        const double dy = p.y - c.y;
        const double half = std::cos(0.5 * (from + to)) >= 0.0 ? 1.0 : -1.0;
        if (!crossRay(a, b, p, c.x + half * std::sqrt(std::max(0.0, radius * radius - dy * dy)), winding))
            return false;
        if (last)
            return true;
        a = b;
        from = to;
        k += step;
    }
}

} // namespace

void GeoContourInside::reset(const GeoPath* path)
{
    m_segments.clear();
    m_columnReady = false;
    m_usable = take(path);
    if (!m_usable)
        m_segments.clear();
}

bool GeoContourInside::take(const GeoPath* path)
{
    if (path == nullptr || path->points == nullptr || path->codes == nullptr)
        return false;
    const int32_t last = path->pointCount - 1;
    if (last < 1 || path->points[0].x != path->points[last].x || path->points[0].y != path->points[last].y)
        return false;
    double extent = 0.0;
    for (int32_t pos = 0; pos < last;) {
        Segment& g = m_segments.emplace_back();
        const GeoPathPoint* q = path->points + pos;
        const GeoCode next = path->codes[pos + 1];
        g.a = q[0];
        if (next == GEO_CODE_LINE_END) {
            g.b = q[1];
            g.arc = false;
            g.boxMin = at(std::min(g.a.x, g.b.x), std::min(g.a.y, g.b.y));
            g.boxMax = at(std::max(g.a.x, g.b.x), std::max(g.a.y, g.b.y));
            pos += 1;
        } else if (next == GEO_CODE_ARC_MID && pos + 4 <= last && path->codes[pos + 2] == GEO_CODE_ARC_CENTRE &&
                   path->codes[pos + 3] == GEO_CODE_ARC_ANGLES && path->codes[pos + 4] == GEO_CODE_ARC_END) {
            g.arc = true;
            g.mid = q[1];
            g.centre = q[2];
            g.b = q[4];
            g.radius = std::hypot(g.a.x - g.centre.x, g.a.y - g.centre.y);
            g.boxMin = at(g.centre.x - g.radius, g.centre.y - g.radius);
            g.boxMax = at(g.centre.x + g.radius, g.centre.y + g.radius);
            g.chordX = g.b.x - g.a.x;
            g.chordY = g.b.y - g.a.y;
            g.midSide = g.chordX * (g.mid.y - g.a.y) - g.chordY * (g.mid.x - g.a.x);
            // A (nearly) closed arc has no chord to tell its side by; an arc
            // whose points stray from where its centre and angles put them
            // is left to the general test, which goes by the centre and
            // angles.
            if (!(std::fabs(g.midSide) > 1e-9 * (1.0 + g.radius * g.radius)) ||
                !(std::hypot(g.chordX, g.chordY) > 1e-6) || !onArcAt(g, q[3].x, g.a) ||
                !onArcAt(g, q[3].x + 0.5 * q[3].y, g.mid) || !onArcAt(g, q[3].x + q[3].y, g.b))
                return false;
            pos += 4;
        } else {
            return false;
        }
        if (!storedBoxHolds(path, static_cast<int32_t>(m_segments.size()) - 1, g))
            return false;
        for (const GeoPathPoint& v : {g.boxMin, g.boxMax})
            extent = std::max({extent, std::fabs(v.x), std::fabs(v.y)});
    }
    if (!std::isfinite(extent))
        return false;
    m_margin = 1e-4 + 1e-9 * extent;
    return true;
}

bool GeoContourInside::storedBoxHolds(const GeoPath* path, int32_t index, const Segment& g)
{
    if (path->segmentMins == nullptr || path->segmentMaxes == nullptr || index >= path->segmentCount)
        return false;
    const GeoPathPoint& lo = path->segmentMins[index];
    const GeoPathPoint& hi = path->segmentMaxes[index];
    constexpr double e = 5e-5; // half the margin the general test widens boxes by
    auto holds = [&](double x, double y) { return x >= lo.x - e && x <= hi.x + e && y >= lo.y - e && y <= hi.y + e; };
    if (!holds(g.a.x, g.a.y) || !holds(g.b.x, g.b.y))
        return false;
    if (!g.arc)
        return true;
    // The circle's extreme points that lie on the arc (on the mid-point's
    // side of the chord).
    const double extremes[4][2] = {{g.centre.x + g.radius, g.centre.y},
                                   {g.centre.x - g.radius, g.centre.y},
                                   {g.centre.x, g.centre.y + g.radius},
                                   {g.centre.x, g.centre.y - g.radius}};
    for (const auto& q : extremes) {
        const double side = g.chordX * (q[1] - g.a.y) - g.chordY * (q[0] - g.a.x);
        if ((side > 0.0) == (g.midSide > 0.0) && !holds(q[0], q[1]))
            return false;
    }
    return true;
}

bool GeoContourInside::onArcAt(const Segment& g, double angle, const GeoPathPoint& p)
{
    const double tol = 1e-8 * (1.0 + g.radius);
    return std::fabs(g.centre.x + g.radius * std::cos(angle) - p.x) <= tol &&
           std::fabs(g.centre.y + g.radius * std::sin(angle) - p.y) <= tol;
}

GeoContourInside::Near GeoContourInside::nearRows(const Segment& g, int32_t k, double x, double m)
{
    // The rows of the box, widened by the margin, hold every point of the
    // column within the margin of the segment.
    Near n{k, g.boxMin.y - m, g.boxMax.y + m};
    const double run = g.b.x - g.a.x;
    if (g.arc || !(std::fabs(run) > 4.0 * m))
        return n;
    // A line that crosses the column: a point of the column within m of it
    // is within m of one of its points less than m beside the column, so
    // its row lies within m of the rows of those points. Taken with twice
    // the margin either way, far beyond the rounding of these few steps.
    const double t0 = std::clamp((x - 2.0 * m - g.a.x) / run, 0.0, 1.0);
    const double t1 = std::clamp((x + 2.0 * m - g.a.x) / run, 0.0, 1.0);
    const double y0 = g.a.y + t0 * (g.b.y - g.a.y), y1 = g.a.y + t1 * (g.b.y - g.a.y);
    n.lo = std::max(n.lo, std::min(y0, y1) - 2.0 * m);
    n.hi = std::min(n.hi, std::max(y0, y1) + 2.0 * m);
    return n;
}

bool GeoContourInside::column(double x)
{
    m_y.clear();
    m_near.clear();
    m_columnReady = false;
    if (!m_usable)
        return false;
    const double m = m_margin;
    for (size_t k = 0; k < m_segments.size(); ++k) {
        const Segment& g = m_segments[k];
        if (x < g.boxMin.x - m || x > g.boxMax.x + m)
            continue; // neither cut nor near any point of the column
        m_near.push_back(nearRows(g, static_cast<int32_t>(k), x, m));
        if (std::fabs(g.a.x - x) < m || std::fabs(g.b.x - x) < m)
            return false;
        if (!g.arc) {
            if ((g.a.x < x) != (g.b.x < x))
                m_y.push_back(g.a.y + (x - g.a.x) * (g.b.y - g.a.y) / (g.b.x - g.a.x));
            continue;
        }
        const double dx = std::fabs(x - g.centre.x);
        if (std::fabs(g.radius - dx) < m)
            return false;
        if (dx > g.radius)
            continue;
        const double h = std::sqrt(g.radius * g.radius - dx * dx);
        for (double y : {g.centre.y - h, g.centre.y + h}) {
            const double side = g.chordX * (y - g.a.y) - g.chordY * (x - g.a.x);
            if (!(std::fabs(side) > 1e-12 * (1.0 + g.radius * g.radius)))
                return false;
            if ((side > 0.0) == (g.midSide > 0.0))
                m_y.push_back(y);
        }
    }
    m_x = x;
    m_columnReady = true;
    return true;
}

// Whether p lies within the margin of the segment (for a point in its
// widened box).
bool GeoContourInside::nearPoint(const Segment& g, const GeoPathPoint& p) const
{
    const double m = m_margin;
    if (g.arc) {
        // Nearer than the margin to the circle: perhaps to the arc.
        return std::fabs(std::hypot(p.x - g.centre.x, p.y - g.centre.y) - g.radius) < m;
    }
    const double ux = g.b.x - g.a.x, uy = g.b.y - g.a.y;
    const double len2 = ux * ux + uy * uy;
    const double t = std::clamp(len2 > 0.0 ? ((p.x - g.a.x) * ux + (p.y - g.a.y) * uy) / len2 : 0.0, 0.0, 1.0);
    return std::hypot(p.x - (g.a.x + t * ux), p.y - (g.a.y + t * uy)) < m;
}

int GeoContourInside::inside(const GeoPathPoint& p) const
{
    if (!m_usable || !m_columnReady || p.x != m_x)
        return GEO_INSIDE_ASK_GENERAL;
    // Only segments whose widened box spans the column can lie within the
    // margin of a point on it.
    for (const Near& n : m_near) {
        if (p.y < n.lo || p.y > n.hi)
            continue;
        if (nearPoint(m_segments[static_cast<size_t>(n.segment)], p))
            return GEO_INSIDE_ASK_GENERAL;
    }
    bool odd = false;
    for (const double y : m_y)
        if (y > p.y)
            odd = !odd;
    return odd ? GEO_POINT_INSIDE : GEO_POINT_OUTSIDE;
}

bool GeoContourInside::rows(double y0, double h, double offset, int n, int* answers)
{
    if (!m_usable || !m_columnReady || !(h > 0.0) || !std::isfinite(y0 + h * n) || n <= 0)
        return false;
    auto rowY = [&](int j) { return y0 + (j + offset) * h; };
    // Parity: the rows rise with j, so the cuts at or below a row only grow
    // in number; the cuts above it are the rest.
    m_sorted.assign(m_y.begin(), m_y.end());
    std::sort(m_sorted.begin(), m_sorted.end());
    size_t below = 0;
    for (int j = 0; j < n; ++j) {
        const double y = rowY(j);
        while (below < m_sorted.size() && !(m_sorted[below] > y))
            ++below;
        answers[j] = (m_sorted.size() - below) % 2 == 1 ? GEO_POINT_INSIDE : GEO_POINT_OUTSIDE;
    }
    // The margin: only the rows within a near segment's range are measured,
    // found by arithmetic one row wider either way and each checked by its
    // own y as inside() checks it.
    for (const Near& near : m_near) {
        const double from = std::floor((near.lo - y0) / h - offset) - 1.0;
        const double to = std::ceil((near.hi - y0) / h - offset) + 1.0;
        if (!(to >= 0.0) || !(from < n))
            continue;
        const int first = from < 0.0 ? 0 : static_cast<int>(from);
        const int last = to >= n - 1 ? n - 1 : static_cast<int>(to);
        const Segment& g = m_segments[static_cast<size_t>(near.segment)];
        for (int j = first; j <= last; ++j) {
            GeoPathPoint p{};
            p.x = m_x;
            p.y = rowY(j);
            if (answers[j] != GEO_INSIDE_ASK_GENERAL && !(p.y < near.lo || p.y > near.hi) && nearPoint(g, p))
                answers[j] = GEO_INSIDE_ASK_GENERAL;
        }
    }
    return true;
}

// Winding number of a closed contour in separated form (lines and arcs; a
// line stands in for any gap between a segment's end and the next start)
// round p, by the signed crossings of the ray from p towards +x. False when
// p lies on the contour.
bool geoWindingAround(const GeoPath* path, const GeoPathPoint& p, int& winding)
{
    winding = 0;
    const int32_t n = path->pointCount;
    for (int32_t pos = 0; pos < n;) {
        const bool arc = path->codes[pos] == GEO_CODE_ARC_START;
        const int32_t size = arc ? 5 : 2;
        if (pos + size > n)
            return false;
        const GeoPathPoint* seg = path->points + pos;
        if (!(arc ? arcCrossesRay(seg, p, winding) : lineCrossesRay(seg[0], seg[1], p, winding)))
            return false;
        const GeoPathPoint& end = seg[size - 1];
        const GeoPathPoint& next = path->points[(pos + size) % n];
        if ((end.x != next.x || end.y != next.y) && !lineCrossesRay(end, next, p, winding))
            return false;
        pos += size;
    }
    return true;
}

void GeoContourWinding::build()
{
    m_built = true;
    const GeoPath* path = m_path;
    if (path == nullptr || path->points == nullptr || path->codes == nullptr) {
        m_broken = true;
        return;
    }
    // The pieces in the order geoWindingAround takes them; the rows each can
    // cross are those its own early test lets through.
    auto line = [&](const GeoPathPoint& a, const GeoPathPoint& b) {
        m_pieces.push_back({&a, &b, std::min(a.y, b.y), std::max(a.y, b.y)});
    };
    const int32_t n = path->pointCount;
    m_pieces.reserve(static_cast<size_t>(std::max(n, 0))); // no more pieces than points
    for (int32_t pos = 0; pos < n;) {
        const bool arc = path->codes[pos] == GEO_CODE_ARC_START;
        const int32_t size = arc ? 5 : 2;
        if (pos + size > n) {
            m_broken = true;
            return;
        }
        const GeoPathPoint* seg = path->points + pos;
        if (arc) {
            const double radius = geoDistance(seg[0], seg[2]);
            m_pieces.push_back({seg, nullptr, seg[2].y - radius, seg[2].y + radius});
        } else {
            line(seg[0], seg[1]);
        }
        const GeoPathPoint& end = seg[size - 1];
        const GeoPathPoint& next = path->points[(pos + size) % n];
        if (end.x != next.x || end.y != next.y)
            line(end, next);
        pos += size;
    }
    constexpr size_t kFewPieces = 32;
    if (m_pieces.size() < kFewPieces)
        return;
    double y0 = m_pieces[0].lo, y1 = m_pieces[0].hi, height = 0.0;
    for (const Piece& piece : m_pieces) {
        if (!std::isfinite(piece.lo) || !std::isfinite(piece.hi))
            return; // a piece of no finite rows: every point scans the whole contour
        y0 = std::min(y0, piece.lo);
        y1 = std::max(y1, piece.hi);
        height += piece.hi - piece.lo;
    }
    // Bands about half as many as the pieces, but no thinner than half the
    // pieces' mean height: a piece then lies in about three bands at most
    // on average, and the lists hold no more than four entries a piece.
    const double pieces = static_cast<double>(m_pieces.size());
    const double step = std::max((y1 - y0) / (0.5 * pieces), height / (2.0 * pieces));
    if (!(step > 0.0) || !std::isfinite(step) || !std::isfinite(height))
        return;
    m_bands = static_cast<int32_t>(std::clamp(std::ceil((y1 - y0) / step), 1.0, 0.5 * pieces));
    m_y0 = y0;
    m_step = step;
    // A piece goes into every band from that of its lowest row to that of
    // its highest: bandOf is monotonic, so a point whose row the piece can
    // cross lies in one of them.
    std::vector<std::pair<int32_t, int32_t>> spans(m_pieces.size());
    m_first.assign(static_cast<size_t>(m_bands) + 1, 0);
    for (size_t k = 0; k < m_pieces.size(); ++k) {
        spans[k] = {bandOf(m_pieces[k].lo), bandOf(m_pieces[k].hi)};
        for (int32_t b = spans[k].first; b <= spans[k].second; ++b)
            ++m_first[static_cast<size_t>(b) + 1];
    }
    for (int32_t b = 0; b < m_bands; ++b)
        m_first[static_cast<size_t>(b) + 1] += m_first[static_cast<size_t>(b)];
    m_members.resize(static_cast<size_t>(m_first.back()));
    std::vector<int32_t> fill(m_first.begin(), m_first.end() - 1);
    for (size_t k = 0; k < m_pieces.size(); ++k)
        for (int32_t b = spans[k].first; b <= spans[k].second; ++b)
            m_members[static_cast<size_t>(fill[static_cast<size_t>(b)]++)] = static_cast<int32_t>(k);
    m_banded = true;
}

bool GeoContourWinding::around(const GeoPathPoint& p, int& winding)
{
    if (!m_built)
        build();
    winding = 0;
    if (m_broken)
        return false;
    if (!m_banded || std::isnan(p.y))
        return geoWindingAround(m_path, p, winding);
    auto ask = [&](int32_t k) {
        const Piece& piece = m_pieces[static_cast<size_t>(k)];
        if (p.y < piece.lo || p.y > piece.hi)
            return true; // the piece's own test would pass it over
        return piece.b == nullptr ? arcCrossesRay(piece.a, p, winding)
                                  : lineCrossesRay(*piece.a, *piece.b, p, winding);
    };
    const size_t band = static_cast<size_t>(bandOf(p.y));
    for (int32_t i = m_first[band]; i < m_first[band + 1]; ++i)
        if (!ask(m_members[static_cast<size_t>(i)]))
            return false;
    return true;
}
