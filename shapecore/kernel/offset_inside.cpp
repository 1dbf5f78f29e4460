// Quick inside test of closed contours, one grid column at a time.
#include "shapecore/kernel/offset_inside.h"

#include <algorithm>
#include <cmath>

#include "shapecore/kernel/regions.h"

namespace {

GeoPathPoint at(double x, double y)
{
    GeoPathPoint p;
    p.x = x;
    p.y = y;
    return p;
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
