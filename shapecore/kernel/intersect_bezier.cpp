#include "shapecore/kernel/intersect_bezier.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "shapecore/kernel/evaluate.h"
#include "shapecore/kernel/math.h"
#include "shapecore/kernel/memory_manager.h"
#include "shapecore/kernel/nearest.h"

namespace {

inline double cross(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

inline double dist(const GeoXY& a, const GeoXY& b)
{
    const double dx = a.x - b.x, dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

inline bool finiteTolerance(double tol) { return std::isfinite(tol) && tol > 0.0; }

bool finiteCurve(const double* c)
{
    for (int i = 0; i < 8; ++i)
        if (!std::isfinite(c[i]))
            return false;
    return true;
}

void loadCurve(const double* c, GeoXY out[4])
{
    for (int i = 0; i < 4; ++i)
        out[i] = GeoXY{c[2 * i], c[2 * i + 1]};
}

void toPathPoints(const GeoXY* c, GeoPathPoint out[4])
{
    for (int i = 0; i < 4; ++i)
        out[i] = GeoPathPoint{c[i].y, c[i].x};
}

// A line as a cubic: its ends with the control points at its thirds.
void lineAsCubic(double x0, double y0, double x1, double y1, double out[8])
{
    const double dx = (x1 - x0) / 3.0, dy = (y1 - y0) / 3.0;
    out[0] = x0;
    out[1] = y0;
    out[2] = x0 + dx;
    out[3] = y0 + dy;
    out[4] = x1 - dx;
    out[5] = y1 - dy;
    out[6] = x1;
    out[7] = y1;
}

// Below this parameter length a piece counts as flat whatever its width, so
// that a tolerance far below the rounding noise of the coordinates cannot
// make the subdivision run on without end.
constexpr double kMinPieceInterval = 1e-12;

// ---------------------------------------------------------------------------
// Hits of the curve-curve search

// One hit held in the arrays before the ring is in use.
struct StoredHit {
    double t1 = 0.0;
    double t2 = 0.0;
    GeoXY point;
    GeoHitKind kind = GEO_HIT_NONE;
};

// A node of the hit ring: a point (start equals end) or an overlap interval,
// kept in ascending order of the start parameter on the first curve.
struct GeoHitNode {
    GeoHitNode* next = nullptr;
    GeoHitNode* prev = nullptr;
    double start1 = 0.0, end1 = 0.0; // on the first curve
    double start2 = 0.0, end2 = 0.0; // on the second curve
    GeoXY startPoint, endPoint;
    int16_t interval = 0; // 0 a single point, 1 an overlap interval
};

GeoHitNode* geoHitNodeInit(const StoredHit& first, const StoredHit* second)
{
    GeoHitNode* node = new (std::nothrow) GeoHitNode;
    if (node == nullptr)
        return nullptr;
    node->next = node->prev = node;
    const StoredHit& last = second != nullptr ? *second : first;
    node->start1 = first.t1;
    node->start2 = first.t2;
    node->startPoint = first.point;
    node->end1 = last.t1;
    node->end2 = last.t2;
    node->endPoint = last.point;
    node->interval = second != nullptr ? 1 : 0;
    return node;
}

void takeStart(GeoHitNode* into, const GeoHitNode* from)
{
    into->start1 = from->start1;
    into->start2 = from->start2;
    into->startPoint = from->startPoint;
}

void takeEnd(GeoHitNode* into, const GeoHitNode* from)
{
    into->end1 = from->end1;
    into->end2 = from->end2;
    into->endPoint = from->endPoint;
}

void linkBefore(GeoHitNode* node, GeoHitNode* at)
{
    GeoHitNode* before = at->prev;
    node->next = at;
    node->prev = before;
    before->next = node;
    at->prev = node;
}

// Inserts n into the ring in order of the first curve's parameter, merging
// it with a neighbour that lies within m (first-curve parameters only).
void geoHitRingInsert(GeoHitNode*& head, GeoHitNode* n, double m)
{
    if (head == nullptr) {
        n->next = n->prev = n;
        head = n;
        return;
    }
    GeoHitNode* s = head;
    bool found = false;
    do {
        if (s->start1 >= n->end1) {
            found = true;
            break;
        }
        s = s->next;
    } while (s != head);

    if (found && s == head) {
        if (std::fabs(n->end1 - head->start1) <= m) {
            if (n->start1 < head->start1)
                takeStart(head, n);
            head->interval |= n->interval;
            delete n;
        } else {
            linkBefore(n, head);
            head = n;
        }
        return;
    }
    // The place is before s (at the end of the ring when nothing qualified).
    GeoHitNode* r = s->prev;
    if (std::fabs(n->start1 - r->end1) <= m) {
        if (n->end1 > r->end1)
            takeEnd(r, n);
        r->interval |= n->interval;
        delete n;
        if (s != r && std::fabs(s->start1 - r->end1) <= m) {
            if (s->end1 > r->end1)
                takeEnd(r, s);
            r->interval |= s->interval;
            geoRingUnlink(s, head);
            delete s;
        }
        return;
    }
    if (std::fabs(n->end1 - s->start1) <= m) {
        if (n->start1 < s->start1)
            takeStart(s, n);
        s->interval |= n->interval;
        delete n;
        return;
    }
    linkBefore(n, s);
}

// Every node re-inserted in ring order with merge tolerance m.
void geoHitRingRemerge(GeoHitNode*& head, double m)
{
    GeoHitNode* old = head;
    head = nullptr;
    if (old == nullptr)
        return;
    old->prev->next = nullptr; // break the old ring so the walk ends
    while (old != nullptr) {
        GeoHitNode* next = old->next;
        old->next = old->prev = old;
        geoHitRingInsert(head, old, m);
        old = next;
    }
}

// Which ends of an interval node are reported: 1 start, 2 end, 3 both.
int geoOverlapEndsToReport(const GeoHitNode* node)
{
    auto curveEnd = [](double a, double b) { return a < 0.0001 || a > 0.9999 || b < 0.0001 || b > 0.9999; };
    const bool startIsEnd = curveEnd(node->start1, node->start2);
    const bool endIsEnd = curveEnd(node->end1, node->end2);
    // An interval that has shrunk to a point (curves touching tangentially
    // give one) would report the same hit twice: its ends lie within the
    // tolerance by which point hits are de-duplicated.
    if (std::fabs(node->end1 - node->start1) <= 0.0001 && std::fabs(node->end2 - node->start2) <= 0.0001)
        return endIsEnd && !startIsEnd ? 2 : 1;
    if (startIsEnd == endIsEnd)
        return 3;
    const bool wide =
        std::fabs(node->end1 - node->start1) > 0.02 || std::fabs(node->end2 - node->start2) > 0.02;
    if (wide)
        return 3;
    return startIsEnd ? 1 : 2;
}

// Writes the ring out (at most seven nodes, two hits each), merging it
// first with growing tolerances when it holds more than seven nodes.
GeoStatus geoHitRingOutput(GeoHitNode*& head, int32_t& count, double* t1, double* t2, GeoXY* points)
{
    count = 0;
    int32_t nodes = geoRingCount(head);
    double m = 0.01;
    while (nodes > 7) {
        if (m > 0.15 && nodes > 8)
            return GEO_NOT_FOUND;
        geoHitRingRemerge(head, m);
        nodes = geoRingCount(head);
        m *= 4.0;
    }
    if (head == nullptr)
        return GEO_OK;
    const GeoHitNode* node = head;
    do {
        int ends = 1;
        if (node->interval != 0)
            ends = geoOverlapEndsToReport(node);
        if (ends & 1) {
            t1[count] = node->start1;
            t2[count] = node->start2;
            points[count] = node->startPoint;
            ++count;
        }
        if (ends & 2) {
            t1[count] = node->end1;
            t2[count] = node->end2;
            points[count] = node->endPoint;
            ++count;
        }
        node = node->next;
    } while (node != head);
    return GEO_OK;
}

} // namespace

// ---------------------------------------------------------------------------
// Fat lines, quarters, sub-curves

void geoFatLine(const GeoXY* piece, GeoFatLine& fat)
{
    fat.origin = piece[0];
    const double cx = piece[3].x - piece[0].x, cy = piece[3].y - piece[0].y;
    const double len2 = cx * cx + cy * cy;
    const double len = len2 > 0.0 ? std::sqrt(len2) : 0.0;
    if (len2 < 1e-16 || len < 1e-8)
        fat.u = GeoXY{1.0, 0.0};
    else
        fat.u = GeoXY{cx / len, cy / len};
    auto distOf = [&](const GeoXY& p) { return fat.u.y * (p.x - fat.origin.x) - fat.u.x * (p.y - fat.origin.y); };
    const double d1 = distOf(piece[1]);
    const double d2 = distOf(piece[2]);
    if (d1 >= 0.0 && d2 >= 0.0) {
        fat.lo = 0.0;
        fat.hi = 0.75 * std::max(d1, d2);
    } else if (d1 <= 0.0 && d2 <= 0.0) {
        fat.lo = 0.75 * std::min(d1, d2);
        fat.hi = 0.0;
    } else {
        fat.lo = 0.444444444 * std::min(d1, d2);
        fat.hi = 0.444444444 * std::max(d1, d2);
    }
    // The extent along the chord covers every control point, so that a piece
    // whose polygon runs back behind its start or beyond its end (a loop, a
    // cusp) still holds all of its curve inside the extent.
    auto alongOf = [&](const GeoXY& p) { return (p.x - fat.origin.x) * fat.u.x + (p.y - fat.origin.y) * fat.u.y; };
    const double s1 = alongOf(piece[1]), s2 = alongOf(piece[2]), s3 = alongOf(piece[3]);
    fat.along0 = std::min(std::min(0.0, s1), std::min(s2, s3));
    fat.along1 = std::max(std::max(0.0, s1), std::max(s2, s3));
}

int geoFatLineClip(const GeoXY* q, const GeoFatLine& fat, double slack)
{
    auto classOf = [slack](double v, double lo, double hi) { return v < lo - slack ? -1 : (v > hi + slack ? 1 : 0); };
    int across[4], along[4];
    for (int i = 0; i < 4; ++i) {
        const double dx = q[i].x - fat.origin.x, dy = q[i].y - fat.origin.y;
        across[i] = classOf(fat.u.y * dx - fat.u.x * dy, fat.lo, fat.hi);
        along[i] = classOf(dx * fat.u.x + dy * fat.u.y, fat.along0, fat.along1);
    }
    auto allEqual = [](const int* c) { return c[0] == c[1] && c[1] == c[2] && c[2] == c[3]; };
    if (across[0] != 0 && allEqual(across))
        return 0;
    if (along[0] == 0 || !allEqual(along))
        return 1;
    return 0;
}

void geoBezierQuarters(const GeoXY* piece, double a, double b, GeoXY quarters[16], double intervals[8])
{
    const GeoXY& p0 = piece[0];
    const GeoXY& p1 = piece[1];
    const GeoXY& p2 = piece[2];
    const GeoXY& p3 = piece[3];
    GeoXY* q = quarters;
    q[0] = p0;
    q[1] = GeoXY{0.75 * p0.x + 0.25 * p1.x, 0.75 * p0.y + 0.25 * p1.y};
    q[2] = GeoXY{0.5625 * p0.x + 0.375 * p1.x + 0.0625 * p2.x, 0.5625 * p0.y + 0.375 * p1.y + 0.0625 * p2.y};
    q[3] = GeoXY{0.421875 * (p0.x + p1.x) + 0.140625 * p2.x + 0.015625 * p3.x,
                 0.421875 * (p0.y + p1.y) + 0.140625 * p2.y + 0.015625 * p3.y};
    // Each next quarter continues the same cubic over the same parameter length.
    for (int k = 1; k < 4; ++k) {
        const GeoXY* s = quarters + 4 * (k - 1);
        GeoXY* n = quarters + 4 * k;
        n[0] = s[3];
        n[1] = GeoXY{2.0 * s[3].x - s[2].x, 2.0 * s[3].y - s[2].y};
        n[2] = GeoXY{4.0 * s[3].x - 4.0 * s[2].x + s[1].x, 4.0 * s[3].y - 4.0 * s[2].y + s[1].y};
        n[3] = GeoXY{8.0 * s[3].x - 12.0 * s[2].x + 6.0 * s[1].x - s[0].x,
                     8.0 * s[3].y - 12.0 * s[2].y + 6.0 * s[1].y - s[0].y};
    }
    const double c = (b - a) / 4.0;
    intervals[0] = a;
    intervals[1] = a + c;
    intervals[2] = a + c;
    intervals[3] = a + 2.0 * c;
    intervals[4] = a + 2.0 * c;
    intervals[5] = a + 3.0 * c;
    intervals[6] = a + 3.0 * c;
    intervals[7] = b;
}

void geoBezierSubCurve(const GeoXY* curve, double a, double b, GeoXY out[4])
{
    GeoXY right[4];
    GeoXY l1, l2;
    right[3] = curve[3];
    geoBezierSplit(curve, a, right[0], l1, l2, right[1], right[2]);
    GeoXY r1, r2;
    out[0] = right[0];
    geoBezierSplit(right, (b - a) / (1.0 - a), out[3], out[1], out[2], r1, r2);
}

// ---------------------------------------------------------------------------
// The work stack

GeoStatus geoPairStackCreate(GeoPairStack& stack)
{
    stack.used = 0;
    stack.entries = geoAllocArray<GeoXY>(GEO_PAIR_STACK_STEP);
    stack.capacity = stack.entries != nullptr ? GEO_PAIR_STACK_STEP : 0;
    return stack.entries != nullptr ? GEO_OK : GEO_NO_MEMORY;
}

GeoStatus geoPairStackPush(GeoPairStack& stack, const GeoXY* a, double a0, double a1, const GeoXY* b, double b0,
                           double b1)
{
    if (stack.entries == nullptr)
        return GEO_NO_MEMORY;
    if (stack.capacity - stack.used < 20) {
        GeoXY* grown = geoReallocArray<GeoXY>(stack.entries, int64_t(stack.capacity) + GEO_PAIR_STACK_STEP);
        if (grown == nullptr)
            return GEO_NO_MEMORY;
        stack.entries = grown;
        stack.capacity += GEO_PAIR_STACK_STEP;
    }
    GeoXY* e = stack.entries + stack.used;
    for (int i = 0; i < 4; ++i)
        e[i] = a[i];
    e[4] = GeoXY{a0, a1};
    for (int i = 0; i < 4; ++i)
        e[5 + i] = b[i];
    e[9] = GeoXY{b0, b1};
    stack.used += GEO_PAIR_ENTRIES;
    return GEO_OK;
}

GeoStatus geoPairStackPop(GeoPairStack& stack, GeoXY* a, double& a0, double& a1, GeoXY* b, double& b0, double& b1)
{
    if (stack.entries == nullptr || stack.used < GEO_PAIR_ENTRIES)
        return GEO_BAD_ARG;
    stack.used -= GEO_PAIR_ENTRIES;
    const GeoXY* e = stack.entries + stack.used;
    for (int i = 0; i < 4; ++i)
        a[i] = e[i];
    a0 = e[4].x;
    a1 = e[4].y;
    for (int i = 0; i < 4; ++i)
        b[i] = e[5 + i];
    b0 = e[9].x;
    b1 = e[9].y;
    return GEO_OK;
}

void geoPairStackFree(GeoPairStack& stack)
{
    geoFree(stack.entries);
    stack.entries = nullptr;
    stack.used = 0;
    stack.capacity = 0;
}

// ---------------------------------------------------------------------------
// Point on a curve, coincidence of pieces

namespace {

// The implicit form of the cubic relative to the point (the Bezout
// resultant of x(t) - px and y(t) - py) and its gradient in (px, py). Its
// value over the gradient's length approximates the distance of the point
// from the curve. Answers false when the curve is too close to a curve of
// lower degree for the cubic form to mean anything (the form then vanishes
// identically, and what is left is rounding noise).
bool implicitValue(const GeoXY* c, const GeoXY& p, double& value, double& gx, double& gy)
{
    double k[8];
    const double xy[8] = {c[0].x, c[0].y, c[1].x, c[1].y, c[2].x, c[2].y, c[3].x, c[3].y};
    geoBezierCoefficientsXY(xy, k);
    const double a[4] = {k[6] - p.x, k[4], k[2], k[0]}; // x(t) - px by powers of t
    const double b[4] = {k[7] - p.y, k[5], k[3], k[1]}; // y(t) - py
    const double cubic = std::hypot(a[3], b[3]);
    const double lower = std::hypot(a[2], b[2]) + std::hypot(a[1], b[1]);
    if (!(cubic > 1e-9 * lower))
        return false;
    auto br = [&](int i, int j) { return a[i] * b[j] - a[j] * b[i]; };
    // Bezout matrix of the two cubics (symmetric).
    const double m00 = br(3, 2), m01 = br(3, 1), m02 = br(3, 0);
    const double m11 = br(3, 0) + br(2, 1), m12 = br(2, 0), m22 = br(1, 0);
    // Cofactors.
    const double c00 = m11 * m22 - m12 * m12;
    const double c01 = -(m01 * m22 - m12 * m02);
    const double c02 = m01 * m12 - m11 * m02;
    const double c11 = m00 * m22 - m02 * m02;
    const double c12 = -(m00 * m12 - m01 * m02);
    value = m00 * c00 + m01 * c01 + m02 * c02;
    // Only the entries with index 0 depend on the point: d[i0]/dpx = b_i,
    // d[i0]/dpy = -a_i.
    auto grad = [&](double d10, double d20, double d30) {
        // dm02 = dm20 = d30, dm11 = d30, dm12 = dm21 = d20, dm22 = d10.
        return 2.0 * c02 * d30 + c11 * d30 + 2.0 * c12 * d20 + (m00 * m11 - m01 * m01) * d10;
    };
    gx = grad(b[1], b[2], b[3]);
    gy = grad(-a[1], -a[2], -a[3]);
    return true;
}

int pointOnCurve(const GeoXY* c, const GeoXY& p, double tol, double& t, double& distance, GeoXY& foot)
{
    double value = 0.0, gx = 0.0, gy = 0.0;
    if (implicitValue(c, p, value, gx, gy)) {
        const double g2 = gx * gx + gy * gy;
        if (g2 > 1e-16 && std::fabs(value) / std::sqrt(g2) > 0.39999999999999997)
            return 0;
    }
    const double d0 = dist(p, c[0]);
    if (d0 < tol) {
        t = 0.0;
        distance = d0;
        foot = c[0];
        return 1;
    }
    const double d3 = dist(c[3], p);
    if (d3 < tol) {
        t = 1.0;
        distance = d3;
        foot = c[3];
        return 1;
    }
    // The kernel's nearest-point search (Newton's method on the squared
    // distance from samples at eighths and thirty-seconds) decides first.
    // Near a cusp or a loop the curve comes back close to the point and that
    // search can settle in the wrong valley or give up; a point that lies on
    // the curve is then found by a second look: the local minima of the
    // squared distance among 256 samples (fine enough to tell apart the two
    // branches that pass near a loop's crossing), each polished by Newton's
    // method.
    double k[8];
    const double xy[8] = {c[0].x, c[0].y, c[1].x, c[1].y, c[2].x, c[2].y, c[3].x, c[3].y};
    geoBezierCoefficientsXY(xy, k);
    auto pointAt = [&](double v) {
        return GeoXY{((k[0] * v + k[2]) * v + k[4]) * v + k[6], ((k[1] * v + k[3]) * v + k[5]) * v + k[7]};
    };
    // Newton's method on (B(t) - P).B'(t) = 0 from u, kept within [lo, hi].
    auto polish = [&](double u, double lo, double hi) {
        for (int step = 0; step < 12; ++step) {
            const GeoXY b = pointAt(u);
            const double dx = 3.0 * k[0] * u * u + 2.0 * k[2] * u + k[4];
            const double dy = 3.0 * k[1] * u * u + 2.0 * k[3] * u + k[5];
            const double ddx = 6.0 * k[0] * u + 2.0 * k[2], ddy = 6.0 * k[1] * u + 2.0 * k[3];
            const double f = (b.x - p.x) * dx + (b.y - p.y) * dy;
            const double fp = dx * dx + dy * dy + (b.x - p.x) * ddx + (b.y - p.y) * ddy;
            if (!(fp > 0.0))
                break;
            const double next = std::min(hi, std::max(lo, u - f / fp));
            const bool settled = std::fabs(next - u) <= 1e-15;
            u = next;
            if (settled)
                break;
        }
        return u;
    };
    auto accept = [&](double u) {
        const GeoXY b = pointAt(u);
        const double d = dist(p, b);
        if (!(u >= -tol && u <= 1.0 + tol && d <= tol))
            return false;
        t = u;
        distance = d;
        foot = b;
        return true;
    };

    GeoPathPoint ctrl[4];
    toPathPoints(c, ctrl);
    GeoPathPoint q{p.y, p.x}, at;
    double u = 0.0, d = 0.0;
    if (!geoFailed(geoNearestByNewton(ctrl, q, tol, d, u, at)) && d <= tol)
        return accept(polish(u, -tol, 1.0 + tol)) ? 1 : 0;

    constexpr int kSamples = 256;
    double s2[kSamples + 1];
    for (int i = 0; i <= kSamples; ++i) {
        const GeoXY b = pointAt(static_cast<double>(i) / kSamples);
        s2[i] = (b.x - p.x) * (b.x - p.x) + (b.y - p.y) * (b.y - p.y);
    }
    double bestD = 0.0, bestU = -1.0;
    for (int i = 0; i <= kSamples; ++i) {
        if ((i > 0 && s2[i - 1] < s2[i]) || (i < kSamples && s2[i + 1] < s2[i]))
            continue; // not a local minimum of the samples
        const double lo = std::max(-tol, static_cast<double>(i - 1) / kSamples);
        const double hi = std::min(1.0 + tol, static_cast<double>(i + 1) / kSamples);
        const double v = polish(static_cast<double>(i) / kSamples, lo, hi);
        const double dv = dist(p, pointAt(v));
        if (bestU < 0.0 || dv < bestD) {
            bestD = dv;
            bestU = v;
        }
    }
    return bestU >= 0.0 && accept(bestU) ? 1 : 0;
}

void piecesCoincide(const GeoXY* x, double a, double b, const GeoXY* y, double c, double d, double tol,
                    GeoHitKind& kind, int& direction)
{
    kind = GEO_HIT_NONE;
    direction = 1;
    if (b - a <= 1e-8 || 1.0 - a <= 1e-8 || d - c <= 1e-8 || 1.0 - c <= 1e-8)
        return;
    GeoXY px[4], py[4];
    geoBezierSubCurve(x, a, b, px);
    geoBezierSubCurve(y, c, d, py);
    double e0, e1, e2, e3;
    if (dist(px[0], py[0]) <= tol && dist(px[3], py[3]) <= tol) {
        direction = 1;
        e0 = dist(px[0], py[0]);
        e3 = dist(px[3], py[3]);
        e1 = dist(px[1], py[1]);
        e2 = dist(px[2], py[2]);
    } else if (dist(px[0], py[3]) <= tol && dist(px[3], py[0]) <= tol) {
        direction = 0;
        e0 = dist(px[0], py[3]);
        e3 = dist(px[3], py[0]);
        e1 = dist(px[1], py[2]);
        e2 = dist(px[2], py[1]);
    } else {
        return;
    }
    if ((e1 <= tol && e2 <= tol) || 9.0 * (tol - e0 - e3) >= e1 + e2)
        kind = GEO_HIT_COINCIDENT;
}

// ---------------------------------------------------------------------------
// The curve-curve search

struct Search {
    GeoXY c1[4];
    GeoXY c2[4];
    double tol = 0.0;
    double slack = 0.0; // rounding allowance of the clip test
    GeoPairStack stack;
    bool guardFired = false;
    bool ringMode = false;
    bool done = false; // a coincidence or overlap result ends the search
    GeoHitNode* ring = nullptr;
    StoredHit stored[4];
    int32_t storedCount = 0;
    GeoHitKind kind = GEO_HIT_NONE;
};

// Whole-curve coincidence: c1's ends with their places on c2.
bool geoWholeCurvesCoincide(Search& s)
{
    GeoHitKind k = GEO_HIT_NONE;
    int direction = 1;
    piecesCoincide(s.c1, 0.0, 1.0, s.c2, 0.0, 1.0, s.tol, k, direction);
    if (k != GEO_HIT_COINCIDENT)
        return false;
    s.stored[0] = StoredHit{0.0, direction ? 0.0 : 1.0, s.c1[0], GEO_HIT_COINCIDENT};
    s.stored[1] = StoredHit{1.0, direction ? 1.0 : 0.0, s.c1[3], GEO_HIT_COINCIDENT};
    s.storedCount = 2;
    s.kind = GEO_HIT_COINCIDENT;
    s.done = true;
    return true;
}

// Partial overlap: two curve ends that lie on the other curve bound a piece
// common to both. An end that meets the other curve where an end found
// before does (the two curves share that end point) bounds nothing and is
// passed over, so that the next end can bound the common piece.
bool geoPartialOverlap(Search& s)
{
    StoredHit found[2];
    int n = 0;
    struct Trial {
        const GeoXY* point;
        const GeoXY* other;
        double own;
        bool onFirst; // the end belongs to the first curve
    };
    const Trial trials[4] = {{&s.c1[0], s.c2, 0.0, true},
                             {&s.c1[3], s.c2, 1.0, true},
                             {&s.c2[0], s.c1, 0.0, false},
                             {&s.c2[3], s.c1, 1.0, false}};
    for (const Trial& trial : trials) {
        if (n == 2)
            break;
        double t = 0.0, d = 0.0;
        GeoXY foot;
        if (!pointOnCurve(trial.other, *trial.point, s.tol, t, d, foot))
            continue;
        StoredHit h;
        h.point = *trial.point;
        h.kind = GEO_HIT_OVERLAP;
        h.t1 = trial.onFirst ? trial.own : t;
        h.t2 = trial.onFirst ? t : trial.own;
        if (n == 1 && std::fabs(h.t1 - found[0].t1) <= 0.0001 && std::fabs(h.t2 - found[0].t2) <= 0.0001)
            continue;
        found[n++] = h;
    }
    if (n < 2)
        return false;
    if (found[0].t1 > found[1].t1)
        std::swap(found[0], found[1]);
    const double c = std::min(found[0].t2, found[1].t2);
    const double d = std::max(found[0].t2, found[1].t2);
    GeoHitKind k = GEO_HIT_NONE;
    int direction = 1;
    piecesCoincide(s.c1, found[0].t1, found[1].t1, s.c2, c, d, s.tol, k, direction);
    if (k != GEO_HIT_COINCIDENT)
        return false;
    found[0].t2 = direction ? c : d;
    found[1].t2 = direction ? d : c;
    s.stored[0] = found[0];
    s.stored[1] = found[1];
    s.storedCount = 2;
    s.kind = GEO_HIT_OVERLAP;
    s.done = true;
    return true;
}

bool geoHitIsDuplicate(const Search& s, double t1, double t2)
{
    for (int32_t i = 0; i < s.storedCount; ++i)
        if (std::fabs(s.stored[i].t1 - t1) <= 0.0001 && std::fabs(s.stored[i].t2 - t2) <= 0.0001)
            return true;
    return false;
}

// The stored hits become ring nodes: a point hit a point node, an overlap
// hit with the hit after it one interval node.
GeoStatus geoHitsToRing(Search& s)
{
    for (int32_t i = 0; i < s.storedCount;) {
        const bool pair = s.stored[i].kind == GEO_HIT_OVERLAP && i + 1 < s.storedCount;
        GeoHitNode* node = geoHitNodeInit(s.stored[i], pair ? &s.stored[i + 1] : nullptr);
        if (node == nullptr)
            return GEO_NO_MEMORY;
        geoHitRingInsert(s.ring, node, 0.001);
        i += pair ? 2 : 1;
    }
    s.storedCount = 0;
    s.ringMode = true;
    return GEO_OK;
}

// Hits of one flat pair: into the arrays until two are stored, then (unless
// the curves coincide or overlap) into the ring.
GeoStatus geoAppendHits(Search& s, GeoHitKind k, int32_t n, const GeoXY* points, const double* tA, const double* tB)
{
    if (s.ringMode) {
        StoredHit first{tA[0], tB[0], points[0], k};
        StoredHit second{};
        const bool pair = k == GEO_HIT_OVERLAP && n >= 2;
        if (pair)
            second = StoredHit{tA[1], tB[1], points[1], k};
        GeoHitNode* node = geoHitNodeInit(first, pair ? &second : nullptr);
        if (node == nullptr)
            return GEO_NO_MEMORY;
        geoHitRingInsert(s.ring, node, 0.001);
        return GEO_OK;
    }
    for (int32_t i = 0; i < n; ++i) {
        if (k != GEO_HIT_OVERLAP && geoHitIsDuplicate(s, tA[i], tB[i]))
            continue;
        s.stored[s.storedCount++] = StoredHit{tA[i], tB[i], points[i], k};
    }
    if (s.storedCount < 2)
        return GEO_OK;
    if (geoWholeCurvesCoincide(s) || geoPartialOverlap(s))
        return GEO_OK;
    return geoHitsToRing(s);
}

GeoStatus geoFlatPairIntersect(Search& s, const GeoXY* a, double a0, double a1, const GeoXY* b, double b0, double b1)
{
    GeoHitKind k = GEO_HIT_NONE;
    int32_t n = 0;
    GeoXY points[GEO_LINE_ARC_HIT_ROOM];
    double tA[GEO_LINE_ARC_HIT_ROOM], tB[GEO_LINE_ARC_HIT_ROOM];
    const GeoStatus status =
        geoSegmentSegmentIntersect(a[0], a[3], b[0], b[3], a0, a1, b0, b1, s.tol, k, n, points, tA, tB);
    if (geoFailed(status))
        return status;
    if (s.kind == GEO_HIT_NONE)
        s.kind = k;
    if (n == 0)
        return GEO_OK;
    return geoAppendHits(s, k, n, points, tA, tB);
}

// A push preceded by the guard: once, when many pairs are pending, the
// whole curves are tested for coincidence, which ends the search. Many
// pending pairs are as much the sign of curves that share only a piece: the
// chords of two flat pieces of one curve are rarely parallel enough to be
// taken for an overlap, so such curves may give no hits, or a single one,
// before the stack has run through every piece of the common stretch. The
// guard therefore tries the partial overlap too.
GeoStatus pushPair(Search& s, const GeoXY* a, double a0, double a1, const GeoXY* b, double b0, double b1)
{
    if (s.done)
        return GEO_OK;
    if (!s.guardFired && s.stack.used > 190) {
        s.guardFired = true;
        if (geoWholeCurvesCoincide(s) || geoPartialOverlap(s))
            return GEO_OK;
    }
    return geoPairStackPush(s.stack, a, a0, a1, b, b0, b1);
}

// One popped pair: flat pairs are intersected as chords, the others split
// into quarters of which the pairs that may still meet are pushed.
GeoStatus geoSplitFirstPiece(Search& s, const GeoXY* a, double a0, double a1, const GeoXY* b, double b0, double b1)
{
    GeoFatLine fatA, fatB;
    geoFatLine(a, fatA);
    geoFatLine(b, fatB);
    const bool flatA = fatA.hi - fatA.lo <= s.tol || a1 - a0 < kMinPieceInterval;
    const bool flatB = fatB.hi - fatB.lo <= s.tol || b1 - b0 < kMinPieceInterval;
    if (flatA && flatB)
        return geoFlatPairIntersect(s, a, a0, a1, b, b0, b1);

    GeoXY qa[16], qb[16];
    double ia[8], ib[8];
    if (!flatA) {
        geoBezierQuarters(a, a0, a1, qa, ia);
        bool kept[4];
        bool any = false;
        for (int k = 0; k < 4; ++k) {
            kept[k] = geoFatLineClip(qa + 4 * k, fatB, s.slack) != 0;
            any = any || kept[k];
        }
        if (!any)
            return GEO_OK;
        if (!flatB)
            geoBezierQuarters(b, b0, b1, qb, ib);
        for (int k = 0; k < 4 && !s.done; ++k) {
            if (!kept[k])
                continue;
            GeoFatLine fatAk;
            geoFatLine(qa + 4 * k, fatAk);
            if (!flatB) {
                for (int j = 0; j < 4 && !s.done; ++j) {
                    if (!geoFatLineClip(qb + 4 * j, fatAk, s.slack))
                        continue;
                    const GeoStatus st =
                        pushPair(s, qa + 4 * k, ia[2 * k], ia[2 * k + 1], qb + 4 * j, ib[2 * j], ib[2 * j + 1]);
                    if (geoFailed(st))
                        return st;
                }
            } else if (geoFatLineClip(b, fatAk, s.slack)) {
                const GeoStatus st = pushPair(s, qa + 4 * k, ia[2 * k], ia[2 * k + 1], b, b0, b1);
                if (geoFailed(st))
                    return st;
            }
        }
        return GEO_OK;
    }
    geoBezierQuarters(b, b0, b1, qb, ib);
    for (int j = 0; j < 4 && !s.done; ++j) {
        if (!geoFatLineClip(qb + 4 * j, fatA, s.slack))
            continue;
        GeoFatLine fatBj;
        geoFatLine(qb + 4 * j, fatBj);
        if (!geoFatLineClip(a, fatBj, s.slack))
            continue;
        const GeoStatus st = pushPair(s, a, a0, a1, qb + 4 * j, ib[2 * j], ib[2 * j + 1]);
        if (geoFailed(st))
            return st;
    }
    return GEO_OK;
}

GeoStatus runSearch(Search& s, int32_t& count, GeoHitKind& kind, double* t1, double* t2, GeoXY* points)
{
    GeoStatus status = geoPairStackCreate(s.stack);
    if (!geoFailed(status))
        status = geoPairStackPush(s.stack, s.c1, 0.0, 1.0, s.c2, 0.0, 1.0);
    GeoXY a[4], b[4];
    double a0, a1, b0, b1;
    while (!geoFailed(status) && !s.done && s.stack.used > 0) {
        geoPairStackPop(s.stack, a, a0, a1, b, b0, b1);
        status = geoSplitFirstPiece(s, a, a0, a1, b, b0, b1);
    }
    if (!geoFailed(status)) {
        if (s.ringMode && !s.done) {
            status = geoHitRingOutput(s.ring, count, t1, t2, points);
            kind = geoFailed(status) ? GEO_HIT_NONE : s.kind;
            if (geoFailed(status))
                count = 0;
        } else {
            for (int32_t i = 0; i < s.storedCount; ++i) {
                t1[i] = s.stored[i].t1;
                t2[i] = s.stored[i].t2;
                points[i] = s.stored[i].point;
            }
            count = s.storedCount;
            kind = s.kind;
        }
    }
    geoPairStackFree(s.stack);
    geoRingFreeAll(s.ring);
    return status;
}

} // namespace

int geoPointOnBezier(const double* curve, const GeoXY& p, double tol, double& t, double& distance, GeoXY& foot)
{
    if (curve == nullptr || !finiteCurve(curve) || !std::isfinite(p.x) || !std::isfinite(p.y) ||
        !finiteTolerance(tol))
        return 0;
    GeoXY c[4];
    loadCurve(curve, c);
    return pointOnCurve(c, p, tol, t, distance, foot);
}

GeoStatus geoBezierPiecesCoincide(const double* x, double a, double b, const double* y, double c, double d,
                                  double tol, GeoHitKind& kind, int& direction)
{
    kind = GEO_HIT_NONE;
    direction = 1;
    if (x == nullptr || y == nullptr)
        return GEO_BAD_ARG;
    GeoXY cx[4], cy[4];
    loadCurve(x, cx);
    loadCurve(y, cy);
    piecesCoincide(cx, a, b, cy, c, d, tol, kind, direction);
    return GEO_OK;
}

GeoStatus geoBezierBezierIntersect(const double* c1, const double* c2, double tol, int32_t& count, GeoHitKind& kind,
                                   double* t1, double* t2, GeoXY* points)
{
    count = 0;
    kind = GEO_HIT_NONE;
    if (c1 == nullptr || c2 == nullptr || t1 == nullptr || t2 == nullptr || points == nullptr)
        return GEO_BAD_ARG;
    if (!finiteCurve(c1) || !finiteCurve(c2) || !finiteTolerance(tol))
        return GEO_BAD_ARG;
    Search s;
    loadCurve(c1, s.c1);
    loadCurve(c2, s.c2);
    s.tol = tol;
    // Curves that touch (at a shared end point, or tangentially) meet on the
    // very edge of each other's fat lines, where rounding decides on which
    // side a control point falls; the clip test allows for that rounding.
    double largest = 1.0;
    for (int i = 0; i < 8; ++i)
        largest = std::max(largest, std::max(std::fabs(c1[i]), std::fabs(c2[i])));
    s.slack = std::min(tol, 1e-10 * largest);
    return runSearch(s, count, kind, t1, t2, points);
}

GeoStatus geoBezierBezierIntersectBoxed(const double* c1, const double* c2, double tol, int32_t& count,
                                        GeoHitKind& kind, double* t1, double* t2, GeoXY* points)
{
    count = 0;
    kind = GEO_HIT_NONE;
    if (c1 == nullptr || c2 == nullptr)
        return GEO_BAD_ARG;
    auto minMax4 = [](const double* c, int offset, double& lo, double& hi) {
        lo = std::min(std::min(c[offset], c[offset + 2]), std::min(c[offset + 4], c[offset + 6]));
        hi = std::max(std::max(c[offset], c[offset + 2]), std::max(c[offset + 4], c[offset + 6]));
    };
    double x1lo, x1hi, y1lo, y1hi, x2lo, x2hi, y2lo, y2hi;
    minMax4(c1, 0, x1lo, x1hi);
    minMax4(c1, 1, y1lo, y1hi);
    minMax4(c2, 0, x2lo, x2hi);
    minMax4(c2, 1, y2lo, y2hi);
    const bool apart = x1lo > x2hi + 0.0001 || x2lo > x1hi + 0.0001 || y1lo > y2hi + 0.0001 || y2lo > y1hi + 0.0001;
    if (apart) {
        const bool point1 = x1hi - x1lo <= tol && y1hi - y1lo <= tol;
        const bool point2 = x2hi - x2lo <= tol && y2hi - y2lo <= tol;
        if (point1 || point2) {
            kind = GEO_HIT_DEGENERATE;
            return GEO_NOT_FOUND;
        }
        return GEO_OK;
    }
    return geoBezierBezierIntersect(c1, c2, tol, count, kind, t1, t2, points);
}

GeoStatus geoLineBezierIntersectAsCurves(const double* line, const double* curve, double tol, int32_t& count,
                                         GeoHitKind& kind, double* t1, double* t2, GeoXY* points)
{
    count = 0;
    kind = GEO_HIT_NONE;
    if (line == nullptr || curve == nullptr)
        return GEO_BAD_ARG;
    double cubic[8];
    lineAsCubic(line[0], line[1], line[2], line[3], cubic);
    return geoBezierBezierIntersectBoxed(cubic, curve, tol, count, kind, t1, t2, points);
}

// ---------------------------------------------------------------------------
// Line by curve

void geoLineCubicCoefficients(const GeoPathPoint* curve, const GeoPathPoint& l0, const GeoPathPoint& l1,
                              double coeffs[4])
{
    GeoBezierCoeffs k;
    geoBezierCoefficients(curve, k);
    const double dx = l1.x - l0.x, dy = l1.y - l0.y;
    coeffs[0] = dy * k.a.x - dx * k.a.y;
    coeffs[1] = dy * k.b.x - dx * k.b.y;
    coeffs[2] = dy * k.c.x - dx * k.c.y;
    coeffs[3] = dy * (k.d.x - l0.x) - dx * (k.d.y - l0.y);
}

int geoCubicDegree(double a, double b, double c, double d)
{
    const double big = 100000.0;
    if (!(std::fabs(b) > big * std::fabs(a)) && !(std::fabs(c) > big * std::fabs(a)) &&
        !(std::fabs(d) > big * std::fabs(a)))
        return 3;
    if (!(std::fabs(c) > big * std::fabs(b)) && !(std::fabs(d) > big * std::fabs(b)))
        return 2;
    if (std::fabs(d) > big * std::fabs(c))
        return -7;
    return 1;
}

namespace {

inline bool inWindow(double t, double w) { return t >= -w && t <= 1.0 + w; }
inline double signOrPlus(double v) { return v < 0.0 ? -1.0 : 1.0; }

} // namespace

int32_t geoQuadraticRootsInRange(double a, double b, double c, double w, double e, double roots[2])
{
    int32_t n = 0;
    if (a == 0.0)
        return 0;
    const double disc = b * b - 4.0 * a * c;
    if (disc < -0.001 * e)
        return 0;
    const double m = std::sqrt(std::fabs(disc));
    if (m < e) {
        const double r = -b / (2.0 * a);
        if (inWindow(r, w))
            roots[n++] = r;
        return n;
    }
    const double r1 = (m - b) / (2.0 * a);
    const double r2 = (-b - m) / (2.0 * a);
    if (inWindow(r1, w))
        roots[n++] = r1;
    if (inWindow(r2, w))
        roots[n++] = r2;
    return n;
}

int32_t geoCubicRootsInRange(double a, double b, double c, double d, double tol, double roots[3])
{
    const double w = 0.01 * tol;
    const double e = 0.01 * w;
    if (std::fabs(a) < 1000.0 * tol) {
        a *= 1000.0;
        b *= 1000.0;
        c *= 1000.0;
        d *= 1000.0;
    }
    if (a == 0.0)
        return 0;
    const double bp = b / a, cp = c / a, dp = d / a;
    const double p = cp - bp * bp / 3.0;
    const double q = 0.07407407407407407 * bp * bp * bp - bp * cp / 3.0 + dp;
    const double disc = p * p * p / 27.0 + q * q / 4.0;
    const double shift = -b / (3.0 * a);
    double candidates[3];
    int32_t nc = 0;
    if (disc > e) {
        // U = v - q/2 and V = -q/2 - v with U V = -p^3/27. The one of the two
        // whose terms share a sign is formed directly and the other from the
        // product, since forming it directly cancels catastrophically when p
        // is small beside q (a nearly perfect cube) and loses the root.
        const double v = std::sqrt(disc);
        double u, vv;
        if (-q / 2.0 >= 0.0) {
            u = v - q / 2.0;
            vv = -(p * p * p / 27.0) / u;
        } else {
            vv = -q / 2.0 - v;
            u = -(p * p * p / 27.0) / vv;
        }
        candidates[nc++] = signOrPlus(u) * std::pow(std::fabs(u), 0.33333333) +
                           signOrPlus(vv) * std::pow(std::fabs(vv), 0.33333333) + shift;
    } else if (disc > -e) {
        // A double root: only the simple root beside it is reported.
        candidates[nc++] = 2.0 * signOrPlus(-q / 2.0) * std::pow(std::fabs(q / 2.0), 0.33333333) + shift;
    } else {
        const double g = std::sqrt(std::fabs(p / 3.0));
        const double y = std::sqrt(std::fabs(disc));
        const double x = -q / 2.0;
        const double phi = y * y + x * x < 2e-13 ? 0.0 : std::atan2(y, x);
        const double m = g * std::cos(phi / 3.0);
        const double o = g * std::sin(phi / 3.0) * 1.732050808;
        candidates[nc++] = 2.0 * m + shift;
        candidates[nc++] = shift - (o + m);
        candidates[nc++] = shift + (o - m);
    }
    int32_t n = 0;
    for (int32_t i = 0; i < nc; ++i)
        if (inWindow(candidates[i], w))
            roots[n++] = candidates[i];
    return n;
}

namespace {

// Reduces the hits (in ascending line parameter) to `room` entries: the
// first and last stay, and the hit nearest to its predecessor goes first.
void mergeToRoom(int32_t& n, int32_t room, GeoPathPoint* points, double* tCurve, double* tLine)
{
    while (n > room) {
        int32_t drop = 1;
        double best = std::fabs(tLine[1] - tLine[0]);
        for (int32_t i = 2; i + 1 < n; ++i) {
            const double gap = std::fabs(tLine[i] - tLine[i - 1]);
            if (gap < best) {
                best = gap;
                drop = i;
            }
        }
        for (int32_t i = drop; i + 1 < n; ++i) {
            points[i] = points[i + 1];
            tCurve[i] = tCurve[i + 1];
            tLine[i] = tLine[i + 1];
        }
        --n;
    }
}

} // namespace

GeoStatus geoBezierLineIntersect(const GeoPathPoint* curve, const GeoPathPoint& l0, const GeoPathPoint& l1,
                                 double tol, int32_t& count, GeoHitKind& kind, GeoPathPoint* points, double* tCurve,
                                 double* tLine, int32_t room, int* merged)
{
    count = 0;
    kind = GEO_HIT_NONE;
    if (merged != nullptr)
        *merged = 0;
    if (curve == nullptr || points == nullptr || tCurve == nullptr || tLine == nullptr ||
        room < GEO_BEZIER_LINE_MIN_ROOM || !finiteTolerance(tol))
        return GEO_BAD_ARG;
    for (int i = 0; i < 4; ++i)
        if (!std::isfinite(curve[i].x) || !std::isfinite(curve[i].y))
            return GEO_BAD_ARG;
    if (!std::isfinite(l0.x) || !std::isfinite(l0.y) || !std::isfinite(l1.x) || !std::isfinite(l1.y))
        return GEO_BAD_ARG;

    // 1. Degenerate input.
    auto d2 = [](const GeoPathPoint& a, const GeoPathPoint& b) {
        const double dx = a.x - b.x, dy = a.y - b.y;
        return dx * dx + dy * dy;
    };
    const double dx = l1.x - l0.x, dy = l1.y - l0.y;
    const double lineLength2 = dx * dx + dy * dy;
    if ((d2(curve[1], curve[0]) <= 1e-13 && d2(curve[2], curve[0]) <= 1e-13 && d2(curve[3], curve[0]) <= 1e-13) ||
        lineLength2 < 1e-13) {
        kind = GEO_HIT_DEGENERATE;
        return GEO_OK;
    }

    // 2. A nearly straight curve goes to the curve-curve search.
    GeoVector u01, u32, u03;
    geoUnitVectorBetween(curve[0], curve[1], u01);
    geoUnitVectorBetween(curve[3], curve[2], u32);
    geoUnitVectorBetween(curve[0], curve[3], u03);
    if (std::fabs(cross(u01.x, u01.y, u03.x, u03.y)) < 0.05 && std::fabs(cross(u32.x, u32.y, u03.x, u03.y)) < 0.05) {
        double lineCubic[8], bezier[8];
        lineAsCubic(l0.x, l0.y, l1.x, l1.y, lineCubic);
        geoBezierToXY(curve, bezier);
        int32_t n = 0;
        GeoHitKind k = GEO_HIT_NONE;
        double onLine[GEO_BEZIER_MAX_HITS], onCurve[GEO_BEZIER_MAX_HITS];
        GeoXY xy[GEO_BEZIER_MAX_HITS];
        const GeoStatus status = geoBezierBezierIntersect(lineCubic, bezier, tol, n, k, onLine, onCurve, xy);
        if (geoFailed(status))
            return status;
        GeoPathPoint hits[GEO_BEZIER_MAX_HITS];
        for (int32_t i = 0; i < n; ++i)
            hits[i] = GeoPathPoint{xy[i].y, xy[i].x};
        if (n > room) {
            mergeToRoom(n, room, hits, onCurve, onLine);
            if (merged != nullptr)
                *merged = 1;
        }
        for (int32_t i = 0; i < n; ++i) {
            points[i] = hits[i];
            tCurve[i] = onCurve[i];
            tLine[i] = onLine[i];
        }
        count = n;
        kind = k;
        return status;
    }

    // 3. The cubic of the curve's distance from the line.
    double k[4];
    geoLineCubicCoefficients(curve, l0, l1, k);
    const double w = 0.01 * tol;
    const double e = 0.01 * w;
    double roots[3];
    int32_t n = 0;
    switch (geoCubicDegree(k[0], k[1], k[2], k[3])) {
    case 3:
        n = geoCubicRootsInRange(k[0], k[1], k[2], k[3], tol, roots);
        break;
    case 2:
        n = geoQuadraticRootsInRange(k[1], k[2], k[3], w, e, roots);
        break;
    case 1: {
        const double r = -k[3] / k[2];
        if (inWindow(r, w))
            roots[n++] = r;
        break;
    }
    default:
        break;
    }

    // 5. Roots whose curve point lies on the line segment become hits.
    const bool shortLine = lineLength2 < 400.0 * tol * tol;
    for (int32_t i = 0; i < n; ++i) {
        GeoPathPoint p;
        geoBezierPointAt(roots[i], curve, p);
        double s = 0.0;
        if (shortLine) {
            if (!(d2(l0, p) < 1e-13))
                continue;
        } else {
            s = std::fabs(dx) > std::fabs(dy) ? (p.x - l0.x) / dx : (p.y - l0.y) / dy;
            const GeoPathPoint onLine{l0.y + s * dy, l0.x + s * dx};
            if (!inWindow(s, w) || !(d2(onLine, p) < 400.0 * tol * tol))
                continue;
        }
        points[count] = p;
        tCurve[count] = roots[i];
        tLine[count] = s;
        ++count;
    }
    kind = count > 0 ? GEO_HIT_POINTS : GEO_HIT_NONE;
    return GEO_OK;
}
