// The members of CKCurveTo that the geometry kernel answers through the point
// bridges: evaluation, the nearest point, and the intersections with lines,
// with other curves and with a rectangle's sides.
#include <algorithm>
#include <cmath>

#include "shapecore/kernel/math.h"
#include "shapecore/kernel/point_bridges.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/transformer.h"

namespace {

CKPoint mapped(const CKPoint& p, CKTransformer* t)
{
    CKPoint out(p);
    if (t != nullptr)
        t->transform(out);
    return out;
}

bool insideInclusive(const CKRect& r, const CKPoint& p)
{
    return r.left <= p.x && p.x <= r.right && r.top <= p.y && p.y <= r.bottom;
}

// The boxes overlap, borders included.
bool boxesOverlap(const CKRect& a, const CKRect& b)
{
    return !(a.right < b.left || a.left > b.right || a.bottom < b.top || a.top > b.bottom);
}

// The parameter of the straight curve start, c1, c2, end (chord along y
// when alongY) at the point `hit` of its chord line: the first t in [0, 1]
// whose point lies as far along the chord as hit, found by bracketing and
// bisection on the position along the chord (a cubic in t); where the curve
// only touches that position (it turns there) the nearest sample is
// refined instead. False when the curve's point there lies farther than
// `reach` from hit (the curve does not get that far).
bool straightCurveParameter(const CKPoint& start, const CKPoint& c1, const CKPoint& c2, const CKPoint& end,
                            bool alongY, const CKPoint& hit, double reach, double& t)
{
    const double span = alongY ? end.y - start.y : end.x - start.x;
    const auto pointAt = [&](double v) {
        const double u = 1.0 - v;
        const double a = u * u * u, b = 3.0 * u * u * v, c = 3.0 * u * v * v, d = v * v * v;
        return CKPoint(a * start.x + b * c1.x + c * c2.x + d * end.x, a * start.y + b * c1.y + c * c2.y + d * end.y);
    };
    if (span == 0.0 || !std::isfinite(span)) {
        t = 0.0;
        return start.distance(hit) <= reach;
    }
    const auto along = [&](const CKPoint& p) { return ((alongY ? p.y : p.x) - (alongY ? start.y : start.x)) / span; };
    const double target = along(hit);
    const auto g = [&](double v) { return along(pointAt(v)) - target; };
    constexpr int kSamples = 256;
    double prev = g(0.0);
    double found = -1.0;
    if (prev == 0.0)
        found = 0.0;
    for (int i = 1; i <= kSamples && found < 0.0; ++i) {
        const double v = static_cast<double>(i) / kSamples;
        const double cur = g(v);
        if (cur == 0.0) {
            found = v;
        } else if ((prev < 0.0) != (cur < 0.0)) {
            double lo = static_cast<double>(i - 1) / kSamples;
            double hi = v;
            const bool rising = prev < 0.0;
            for (int k = 0; k < 100 && hi - lo > 1e-16; ++k) {
                const double mid = (lo + hi) / 2.0;
                if ((g(mid) < 0.0) == rising)
                    lo = mid;
                else
                    hi = mid;
            }
            found = (lo + hi) / 2.0;
        }
        prev = cur;
    }
    if (found < 0.0) {
        // No crossing of the position: the closest approach, refined.
        int best = 0;
        for (int i = 1; i <= kSamples; ++i)
            if (std::fabs(g(static_cast<double>(i) / kSamples)) < std::fabs(g(static_cast<double>(best) / kSamples)))
                best = i;
        double lo = std::max(0, best - 1) / static_cast<double>(kSamples);
        double hi = std::min(kSamples, best + 1) / static_cast<double>(kSamples);
        for (int k = 0; k < 200 && hi - lo > 1e-16; ++k) {
            const double m1 = lo + (hi - lo) / 3.0;
            const double m2 = hi - (hi - lo) / 3.0;
            if (std::fabs(g(m1)) < std::fabs(g(m2)))
                hi = m2;
            else
                lo = m1;
        }
        found = (lo + hi) / 2.0;
    }
    t = found;
    return pointAt(found).distance(hit) <= reach;
}

// The curve start, c1, c2, end that is straight within tol (its chord
// taken along y when alongY) against the line l1-l2; see intersectLine.
bool intersectStraightCurve(const CKPoint& start, const CKPoint& c1, const CKPoint& c2, const CKPoint& end,
                            const CKPoint& l1, const CKPoint& l2, bool alongY, double* tCurve, double* tLine,
                            CKPoint* points, int& count, double tol, int& flag)
{
    // Positions of the controls along the chord, as fractions of it. The
    // segment reaches back to a control that lies before the start and on
    // to one that lies beyond the end, since the curve runs out toward them.
    const auto position = [&](const CKPoint& p) {
        return alongY ? (p.y - start.y) / (end.y - start.y) : (p.x - start.x) / (end.x - start.x);
    };
    const double l = position(c1);
    const double m = position(c2);
    const bool firstLower = l <= m;
    CKPoint from = start;
    CKPoint to = end;
    if (l < 0.0 || m < 0.0)
        from = firstLower ? c1 : c2;
    if (l > 1.0 || m > 1.0)
        to = firstLower ? c2 : c1;

    int kind = 0;
    double s = 0.0;
    double u = 0.0;
    CKPoint hit;
    CKLineTo::lineLineIntersect(from, to, l1, l2, &kind, &s, &u, &hit);
    flag = kind;
    if (kind != GEO_LINES_CROSS && kind != GEO_LINES_COINCIDE)
        return false;
    count = 1;
    if (kind == GEO_LINES_COINCIDE) {
        // The curve lies along the line: report where the two begin to
        // share a piece, the first common point along the curve.
        double u1 = 0.0;
        double u2 = 0.0;
        geoPointLineNearest(l1, from, nullptr, nullptr, to, &u1);
        geoPointLineNearest(l2, from, nullptr, nullptr, to, &u2);
        // ... within what the curve itself reaches of the segment.
        const CKRect box = CKCurveTo::getExactBBox(start, c1, c2, end);
        const double a = alongY ? from.y : from.x;
        const double b = alongY ? to.y : to.x;
        const double r1 = ((alongY ? box.top : box.left) - a) / (b - a);
        const double r2 = ((alongY ? box.bottom : box.right) - a) / (b - a);
        const double lo = std::max({0.0, std::min(u1, u2), std::min(r1, r2)});
        const double hi = std::min({1.0, std::max(u1, u2), std::max(r1, r2)});
        if (!(lo <= hi))
            return false;
        s = lo;
        hit = CKPoint(from.x + s * (to.x - from.x), from.y + s * (to.y - from.y));
        geoPointLineNearest(hit, l1, nullptr, nullptr, l2, &u);
        u = std::clamp(u, 0.0, 1.0);
    }
    tCurve[0] = s;
    tLine[0] = u;
    points[0] = hit;
    if (!(s >= 0.0 && s <= 1.0 && u >= 0.0 && u <= 1.0))
        return false;

    // The parameter along the segment is the curve's own only when its
    // controls sit at the thirds of the chord; report the curve's parameter
    // of the hit, and no hit where the segment runs beyond what the curve
    // reaches.
    double t = 0.0;
    if (!straightCurveParameter(start, c1, c2, end, alongY, hit, tol + 1e-9 * (1.0 + from.distance(to)), t))
        return false;
    tCurve[0] = std::clamp(t, 0.0, 1.0);
    return true;
}

}  // namespace

bool CKCurveTo::eval(const CKPoint& start, double t, int mode, CKVector& out) const
{
    if (mode < 0 || mode > 2)
        return false;
    double x = 0.0;
    double y = 0.0;
    if (geoFailed(geoCurveEval(mode, &x, &y, t, start, m_ptControl1, m_ptControl2, m_ptEnd)))
        return false;
    out.x = x;
    out.y = y;
    return true;
}

bool CKCurveTo::minDistPt2Cv(const CKPoint& start, const CKPoint& p, double* dist, double* t, CKPoint* nearest) const
{
    return !geoFailed(geoPointCurveNearest(start, m_ptControl1, m_ptControl2, m_ptEnd, p, 0.001, nearest, t, dist));
}

bool CKCurveTo::intersectCurveTo(const CKPoint& start, const CKCurveTo& other, const CKPoint& otherStart,
                                 double* tThis, double* tOther, CKPoint* points, int& count, double tol,
                                 int& flag) const
{
    count = 0;
    flag = 0;
    if (tThis == nullptr || tOther == nullptr || points == nullptr)
        return false;
    const CKRect a = getExactBBox(start, m_ptControl1, m_ptControl2, m_ptEnd);
    const CKRect b = getExactBBox(otherStart, other.m_ptControl1, other.m_ptControl2, other.m_ptEnd);
    if (!boxesOverlap(a, b)) {
        const auto pointSized = [tol](const CKRect& r) { return r.width() <= tol && r.height() <= tol; };
        if (pointSized(a) || pointSized(b))
            flag = 2;
        return false;
    }
    const CKPoint mine[4] = {start, m_ptControl1, m_ptControl2, m_ptEnd};
    const CKPoint theirs[4] = {otherStart, other.m_ptControl1, other.m_ptControl2, other.m_ptEnd};
    int32_t n = 0;
    GeoHitKind kind = GEO_HIT_NONE;
    const GeoStatus st = geoCurveCurveIntersect(mine, theirs, tol, n, kind, tThis, tOther, points);
    count = n;
    flag = kind;
    return !geoFailed(st) && count > 0 && flag != 0;
}

bool CKCurveTo::intersectLine(const CKPoint& start, const CKPoint& l1, const CKPoint& l2, double* tCurve,
                              double* tLine, CKPoint* points, int& count, double tol, int& flag) const
{
    count = 0;
    flag = 0;
    if (tCurve == nullptr || tLine == nullptr || points == nullptr)
        return false;

    // 1. A curve that is straight within tol is met as a straight segment.
    const CKPoint& c1 = m_ptControl1;
    const CKPoint& c2 = m_ptControl2;
    const CKPoint& e = m_ptEnd;
    const double dx = e.x - start.x;
    const double dy = e.y - start.y;
    bool straight = false;
    bool alongY = false;
    if (std::fabs(dx) > tol) {
        const double slope = dy / dx;
        const auto off = [&](const CKPoint& c) { return std::fabs(c.y - (start.y + (c.x - start.x) * slope)); };
        straight = off(c1) <= tol && off(c2) <= tol;
    } else {
        straight = std::fabs(c1.x - start.x) <= 1e-8 && std::fabs(c2.x - start.x) <= 1e-8;
        alongY = true;
    }
    if (straight)
        return intersectStraightCurve(start, c1, c2, e, l1, l2, alongY, tCurve, tLine, points, count, tol, flag);

    // 2. The ends of the curve on an axis-parallel line are candidates of
    //    their own: the subdivision search can miss a hit exactly at an end.
    double candCurve[2];
    double candLine[2];
    CKPoint candPoint[2];
    int candidates = 0;
    const auto tryEnd = [&](const CKPoint& p, double tc, double across, double lineAcross, double along,
                            double lineFrom, double lineTo) {
        if (std::fabs(across - lineAcross) > tol)
            return;
        const double s = (along - lineFrom) / (lineTo - lineFrom);
        if (!(s >= 0.0 && s <= 1.0))
            return;
        candCurve[candidates] = tc;
        candLine[candidates] = s;
        candPoint[candidates] = p;
        ++candidates;
    };
    if (std::fabs(l2.x - l1.x) <= tol) {
        tryEnd(start, 0.0, start.x, l1.x, start.y, l1.y, l2.y);
        tryEnd(e, 1.0, e.x, l1.x, e.y, l1.y, l2.y);
    } else if (std::fabs(l2.y - l1.y) <= tol) {
        tryEnd(start, 0.0, start.y, l1.y, start.x, l1.x, l2.x);
        tryEnd(e, 1.0, e.y, l1.y, e.x, l1.x, l2.x);
    }

    // 3. The line as a straight curve (controls at its thirds, so that its
    //    curve parameter is its line parameter).
    const CKVector third((l2.x - l1.x) / 3.0, (l2.y - l1.y) / 3.0);
    const CKCurveTo line(l1 + third, l2 - third, l2);
    if (intersectCurveTo(start, line, l1, tCurve, tLine, points, count, tol, flag))
        return true;

    // 4. Nothing found by the search: the end candidates are the answer.
    if (candidates == 0)
        return false;
    for (int i = 0; i < candidates; ++i) {
        tCurve[i] = candCurve[i];
        tLine[i] = candLine[i];
        points[i] = candPoint[i];
    }
    count = candidates;
    flag = 1;
    return true;
}

int CKCurveTo::InteractRect(const CKRect& r, const CKPoint& start, CKTransformer* t, bool crossOnly)
{
    CKCurveTo copy(mapped(m_ptControl1, t), mapped(m_ptControl2, t), mapped(m_ptEnd, t));
    const bool startIn = insideInclusive(r, start);
    const bool endIn = r.Contains(copy.m_ptEnd);
    if (!crossOnly && (startIn || endIn))
        return 1;
    const CKRect box = getExactBBox(start, copy.m_ptControl1, copy.m_ptControl2, copy.m_ptEnd);
    if (box.right < r.left || box.left > r.right || box.bottom < r.top || box.top > r.bottom)
        return 0;
    const CKPoint corners[5] = {CKPoint(r.left, r.top), CKPoint(r.right, r.top), CKPoint(r.right, r.bottom),
                                CKPoint(r.left, r.bottom), CKPoint(r.left, r.top)};
    double tCurve[MAX_INTERSECTIONS];
    double tLine[MAX_INTERSECTIONS];
    CKPoint points[MAX_INTERSECTIONS];
    for (int side = 0; side < 4; ++side) {
        int count = 0;
        int flag = 0;
        if (copy.intersectLine(start, corners[side], corners[side + 1], tCurve, tLine, points, count, 0.01, flag))
            return 1;
    }
    return 0;
}
