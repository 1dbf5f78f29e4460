/*
 * Turns an outline already divided into spans into a path of lines and Béziers. geoBuildFittedPath
 * checks the input and lets build walk the spans: each gets a join code, which decides whether its
 * ends stay on the outline points or are pulled back to leave room for a fillet, then its own
 * geometry, then the join to the next span. Curve spans go through fitCurveSpan, which solves a
 * spline, limits its handles and merges pieces. Points gather in a Builder and are copied into one
 * path block at the end. All work arrays belong to the thread's Scratch, so one build must finish
 * before another starts on that thread.
 */
#include "shapecore/vectorize/curve_assembly.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "shapecore/kernel/bezier_merge.h"
#include "shapecore/kernel/math.h"
#include "shapecore/kernel/movable_memory.h"
#include "shapecore/vectorize/fit_records.h"
#include "shapecore/vectorize/kept_arrays.h"

namespace {

constexpr double HALF_PI = 1.5707963267948966;

inline int32_t wrap(int64_t i, int32_t n) { return geoWrapRing(i, n); }

inline GeoXY lerp(GeoXY a, GeoXY b, double t) { return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)}; }
inline double dist(GeoXY a, GeoXY b) { return std::hypot(b.x - a.x, b.y - a.y); }
// GeoPathPoint is initialised with y before x; the points built by hand in appendFillet follow the
// same order.
inline GeoPathPoint pp(GeoXY a) { return {a.y, a.x}; }

// Handle factor of a rounded corner from its interior angle.
double cornerFactor(double angle)
{
    // Angles up to a right angle keep 0.1. Beyond it the factor rises linearly and reaches its cap
    // of 0.5 at 0.959931045 rad more, so half that excess gives 0.3. A larger factor moves the
    // control points away from the corner and flattens the curve.
    if (angle <= HALF_PI)
        return 0.1;
    return std::min(0.5, 0.1 + 0.4 * (angle - HALF_PI) / 0.959931045);
}

// Work arrays of the assembly, kept from one path to the next: a traced
// image has hundreds of thousands of outlines, most of a few spans, and
// fresh arrays for every span made the allocator a large part of the fit.
// Each user sets every entry it reads before reading it (assign, clear), so
// the values are those of fresh arrays. Arrays grown by a very long outline
// are given back when its path is finished.
struct Scratch {
    std::vector<GeoXY> pts, chain;
    std::vector<int32_t> idx;
    // Both are in use at once: appendCurve passes records in while fitCurveSpan copies it into
    // rec, so they cannot be one array.
    std::vector<GeoChordRecord> records, rec;
    std::vector<double> knots, rx, ry, dx, dy, bx, by;
    std::vector<GeoXY> builderPoints;
    std::vector<GeoCode> builderCodes;

    // An array added to this struct has to be listed here as well, or its growth would outlast the
    // path that caused it.
    void trimAll()
    {
        geoTrimKept(kGeoKeptPoints, pts, chain, idx, records, rec, knots, rx, ry, dx, dy, bx, by, builderPoints,
                    builderCodes);
    }
};

// Not inlined, so that the callers hold the reference it gives instead of
// looking the thread's own object up again at every use.
[[gnu::noinline]] Scratch& scratch()
{
    thread_local Scratch s;
    return s;
}

// The path under construction.
struct Builder {
    std::vector<GeoXY>& points;
    std::vector<GeoCode>& codes;
    // Counts lines and Béziers, not points: a Bézier adds three points but one segment. The path
    // block is sized from this and the point count.
    int32_t segments = 0;
    Builder(std::vector<GeoXY>& p, std::vector<GeoCode>& c) : points(p), codes(c)
    {
        points.clear();
        codes.clear();
    }
    void start(GeoXY p)
    {
        points.push_back(p);
        codes.push_back(GEO_CODE_START);
    }
    void line(GeoXY p)
    {
        points.push_back(p);
        codes.push_back(GEO_CODE_LINE_END);
        ++segments;
    }
    void bezier(GeoXY c1, GeoXY c2, GeoXY e)
    {
        // Points and codes grow by the same number, so entry i of one always describes entry i of
        // the other.
        points.insert(points.end(), {c1, c2, e});
        codes.insert(codes.end(), {GEO_CODE_BEZIER_CONTROL, GEO_CODE_BEZIER_CONTROL, GEO_CODE_BEZIER_END});
        ++segments;
    }
    // Needs start to have been called, since there is no last point before that.
    GeoXY last() const { return points.back(); }
};

// What the helpers need to know about the outline. Points, chords and angles are all looked up
// through wrap, so callers can pass indices such as s.first - 1 or l + 1 without minding the ends
// of the ring.
struct Context {
    const GeoAssembly& in;
    int32_t n;
    double p;     // pixel step of the handle factor
    double pixel; // one pixel in output units
    Scratch* w;   // the work arrays
    const GeoXY& P(int32_t k) const { return in.points[wrap(k, n)]; }
    double len(int32_t k) const { return in.pairs[wrap(k, n)].chord; }
    double angle(int32_t k) const { return in.pairs[wrap(k, n)].angle; }
    // Lifts the last index above the first so that a plain loop can walk a span across the ring's
    // seam. With n = 10, a span from 8 to 2 ends at 12; one whose first and last are equal covers
    // the whole ring.
    int32_t unwrappedLast(const GeoFitSpan& s) const
    {
        int32_t l = s.last;
        while (l <= s.first)
            l += n;
        return l;
    }
};

bool smoothCode(int code) { return code == GEO_JOIN_CURVE_SMOOTH || code == GEO_JOIN_LINE_SMOOTH; }

// Where span s starts after a join of the given code, with the control
// point after it for a smooth curve start.
GeoXY spanStart(const Context& c, const GeoFitSpan& s, int prevCode, GeoXY* control)
{
    const GeoXY P = c.P(s.first);
    if (!smoothCode(prevCode))
        return P;
    const GeoXY Q = c.P(s.first + 1);
    const double L = dist(P, Q);
    const double f = geoShortHandleFactor(c.p, L);
    // The join code belongs to the span before, so it cannot tell whether this one is a curve; the
    // kind has to be asked. In spanEnd the code is the span's own and is enough.
    if (s.kind == GEO_SPAN_CURVE) {
        GeoXY join, ctl;
        geoSmoothJoinPoint(P, Q, c.P(s.first + 2), f, c.pixel, join, ctl);
        if (control != nullptr)
            *control = ctl;
        return join;
    }
    // A line start slides along its own first side, so the side keeps its direction.
    return lerp(P, Q, f);
}

// Where span s ends under its own join code, with the control point before
// it for a smooth curve end.
GeoXY spanEnd(const Context& c, const GeoFitSpan& s, int code, GeoXY* control)
{
    const int32_t l = c.unwrappedLast(s);
    const GeoXY P = c.P(l);
    if (!smoothCode(code))
        return P;
    // Mirror image of spanStart, walking backwards from the last point. The control point is
    // written only for a smooth curve end, so callers must not use it otherwise.
    const GeoXY Q = c.P(l - 1);
    const double f = geoShortHandleFactor(c.p, dist(P, Q));
    if (code == GEO_JOIN_CURVE_SMOOTH) {
        GeoXY join, ctl;
        geoSmoothJoinPoint(P, Q, c.P(l - 2), f, c.pixel, join, ctl);
        if (control != nullptr)
            *control = ctl;
        return join;
    }
    return lerp(P, Q, f);
}

// Appends the line span's points (the first is already the path's current
// point), rounding inner corners when asked.
void appendLineSpan(const Context& c, Builder& b, const std::vector<GeoXY>& pts, const std::vector<int32_t>& idx,
                    bool round)
{
    const int32_t m = static_cast<int32_t>(pts.size());
    for (int32_t j = 1; j < m; ++j) {
        // The end point is never rounded here, because the join to the next span deals with it.
        if (!round || j == m - 1) {
            b.line(pts[j]);
            continue;
        }
        // The caps keep the two cuts on a shared side from crossing: together they take at most
        // 1/3 + 1/3 of it. With c.p = 3, a side of 30 is cut at 0.1 of its length, and a side of 6
        // between inner corners at 0.25 rather than 0.5.
        const double r = (j == 1 || j == m - 2) ? 1.0 / 3.0 : 0.25;
        const double lin = c.len(idx[j] - 1), lout = c.len(idx[j]);
        const double h = lin > 0 ? std::min(c.p / lin, r) : r;
        const double h2 = lout > 0 ? std::min(c.p / lout, r) : r;
        const GeoXY Pj = pts[j];
        const GeoXY in = lerp(Pj, pts[j - 1], h), out = lerp(Pj, pts[j + 1], h2);
        const double e = cornerFactor(c.angle(idx[j]));
        // The line stops short of the corner and the curve ends at out, from where the next
        // round's line goes on.
        b.line(in);
        b.bezier(lerp(Pj, in, e), lerp(Pj, out, e), out);
    }
}

// The corner curve of a rounded-corner span from A to B.
void appendCorner(const Context& c, Builder& b, const GeoFitSpan& s)
{
    const int32_t l = c.unwrappedLast(s);
    const GeoXY A0 = c.P(s.first - 1), A = c.P(s.first), B = c.P(l), B1 = c.P(l + 1);
    GeoPathPoint X;
    double sp = 0.0, up = 0.0;
    // X may be used only when the call returns 0; the last branch below covers sides without a
    // crossing.
    const bool parallel = geoLineLineParams(pp(A0), pp(A), pp(B), pp(B1), X, sp, up) != 0;
    const bool nearEnough = sp >= -8 || up <= 8;
    if (!parallel && sp <= 1 && up >= 0 && nearEnough) {
        b.line(B);
        return;
    }
    if (!parallel && nearEnough) {
        const GeoXY Xp{X.x, X.y};
        double e = 0.0;
        geoPointLineDistance(X, pp(A), pp(B), e);
        // Limits how far the controls stand off the chord from A to B. Moving by j towards X gives
        // them a height of j * e, which is 1.25 pixels for any e above 2.5 pixels: at e = 5
        // pixels, j is 0.25. Both formulas give 0.5 at the threshold, so the shape does not jump.
        const double j = e > 2.5 * c.pixel ? 1.25 * c.pixel / e : 0.5;
        b.bezier(lerp(A, Xp, j), lerp(B, Xp, j), B);
        return;
    }
    // Without a usable crossing the handles simply carry the neighbouring sides on past A and B,
    // by at most one pixel and at most 0.3 of the span's first chord.
    const double H = std::min(0.3 * c.len(s.first), c.pixel);
    auto along = [](GeoXY from, GeoXY to, double d) {
        const double L = dist(from, to);
        // A side of no length has no direction, so its handle falls on the end point.
        if (L <= 1e-12)
            return to;
        return GeoXY{to.x + d * (to.x - from.x) / L, to.y + d * (to.y - from.y) / L};
    };
    b.bezier(along(A0, A, H), along(B1, B, H), B);
}

// The fillet from the end E of a span to the start S of the next one.
void appendFillet(Builder& b, GeoXY E, GeoXY dirE, GeoXY S, GeoXY dirS, GeoXY corner)
{
    constexpr double m = 0.1; // also for an end angle of 0
    GeoPathPoint K;
    double t = 0.0, s = 0.0;
    // The outline corner stands in when the two directions do not cross.
    GeoXY Kp = corner;
    if (geoLineLineParams(pp(E), GeoPathPoint{E.y + dirE.y, E.x + dirE.x}, pp(S),
                          GeoPathPoint{S.y + dirS.y, S.x + dirS.x}, K, t, s) == 0)
        Kp = {K.x, K.y};
    // Both controls lie a tenth of the way out from the crossing, which keeps the fillet close to
    // the corner. For a crossing at (10, 0), E at (0, 0) and S at (10, 10) they are (9, 0) and
    // (10, 1).
    b.bezier(lerp(Kp, E, m), lerp(Kp, S, m), S);
}

GeoXY direction(GeoXY from, GeoXY to) { return {to.x - from.x, to.y - from.y}; }

GeoStatus fitCurveSpan(Scratch& w, const GeoXY* points, const GeoChordRecord* records, int32_t n, double curveFactor,
                       double tolerance, const GeoXY* startHandle, const GeoXY* endHandle, GeoXY* chain,
                       int32_t& count);

// Fits one curve span between start and end (the span's points with the
// first and last replaced) and appends it.
GeoStatus appendCurve(const Context& c, Builder& b, std::vector<GeoXY>& pts, const std::vector<int32_t>& idx,
                      double factor, const GeoXY* startHandle, const GeoXY* endHandle)
{
    const int32_t m = static_cast<int32_t>(pts.size());
    Scratch& w = *c.w;
    std::vector<GeoChordRecord>& records = w.records;
    records.clear();
    records.resize(m);
    // The fit wants one contiguous run, while the span's records may wrap round the end of the
    // ring.
    for (int32_t j = 0; j < m; ++j)
        records[j] = c.in.pairs[wrap(idx[j], c.n)];
    std::vector<GeoXY>& chain = w.chain;
    chain.clear();
    // The fit writes 3 * (m - 1) + 1 points, so this always has room: 10 of 12 for m = 4.
    chain.resize(3 * static_cast<size_t>(m));
    int32_t count = 0;
    const GeoStatus st = fitCurveSpan(w, pts.data(), records.data(), m, factor, c.in.tolerance, startHandle, endHandle,
                                      chain.data(), count);
    if (geoFailed(st))
        return st;
    // chain[0] is skipped because it is the path's current point. After that each step takes two
    // controls and an end: k = 1 and 4 when count is 7.
    for (int32_t k = 1; k + 2 < count; k += 3)
        b.bezier(chain[k], chain[k + 1], chain[k + 2]);
    return GEO_OK;
}

GeoStatus build(const GeoAssembly& in, Builder& b, Scratch& w)
{
    const int32_t n = in.pointCount;
    Context c{in, n, geoAssemblyPixelStep(in.mode, in.resolution), 0.0, &w};
    // The step c.p stands for three pixels, in the same units as the points.
    c.pixel = c.p / 3.0;
    const bool round = in.roundCorner != 0;
    const int32_t count = in.spanCount;

    // Every code is tested before anything is drawn, so the later calls can use the result as a
    // join code without checking again.
    for (int32_t k = 0; k < count; ++k)
        if (geoFailed(static_cast<GeoStatus>(geoSpanJoinCode(in, k))))
            return GEO_BAD_ARG;

    // A single span over a closed ring.
    if (in.closed != 0 && count == 1) {
        const GeoFitSpan& s = in.spans[0];
        std::vector<GeoXY>& pts = w.pts;
        std::vector<int32_t>& idx = w.idx;
        pts.clear();
        idx.clear();
        // Runs to n inclusive, so the starting point appears at both ends and the ring closes.
        for (int32_t j = 0; j <= n; ++j) {
            pts.push_back(c.P(s.first + j));
            idx.push_back(s.first + j);
        }
        const GeoXY P0 = pts[0];
        if (s.kind == GEO_SPAN_CURVE) {
            const GeoXY before = c.P(s.first - 1), after = c.P(s.first + 1);
            // The tangent at the seam comes from the two neighbours of P0. Both handles lie on
            // this one line, on opposite sides of P0, so the curve passes the seam without a kink.
            GeoVector t{after.x - before.x, after.y - before.y};
            const double tl = std::hypot(t.x, t.y);
            if (tl > 1e-12) {
                t.x /= tl;
                t.y /= tl;
            }
            const double a = 0.25 * c.len(s.first), e = 0.25 * c.len(s.first - 1);
            const GeoXY h1{P0.x + a * t.x, P0.y + a * t.y}, h2{P0.x - e * t.x, P0.y - e * t.y};
            b.start(P0);
            return appendCurve(c, b, pts, idx, s.curveFactor, &h1, &h2);
        }
        if (!round) {
            b.start(P0);
            appendLineSpan(c, b, pts, idx, false);
            return GEO_OK;
        }
        // appendLineSpan leaves its end points alone, so the corner at the seam is rounded here.
        // The path starts at cutIn, curves to cutOut, and the line span then leads round the ring
        // back to cutIn.
        const GeoXY last = c.P(s.first - 1), next = c.P(s.first + 1);
        const double ll = c.len(s.first - 1), l0 = c.len(s.first);
        const GeoXY cutIn = lerp(P0, last, ll > 0 ? std::min(c.p / ll, 0.25) : 0.25);
        const GeoXY cutOut = lerp(P0, next, l0 > 0 ? std::min(c.p / l0, 0.25) : 0.25);
        const double e = cornerFactor(c.angle(s.first));
        b.start(cutIn);
        b.bezier(lerp(P0, cutIn, e), lerp(P0, cutOut, e), cutOut);
        pts.front() = cutOut;
        pts.back() = cutIn;
        appendLineSpan(c, b, pts, idx, true);
        return GEO_OK;
    }

    // The start of the first span depends on the join leading into it: the last span's on a ring,
    // a sharp one on an open path, which therefore begins exactly on its first point.
    const int firstCode = in.closed != 0 ? geoSpanJoinCode(in, count - 1)
                                         : (in.spans[0].kind == GEO_SPAN_CURVE ? GEO_JOIN_CURVE_SHARP
                                                                               : GEO_JOIN_LINE_SHARP);
    int prevCode = firstCode;
    GeoXY startControl{};
    GeoXY pathStart = spanStart(c, in.spans[0], prevCode, &startControl);
    // The closing join of a ring leads into the first span again, through
    // the control point the path started with.
    const GeoXY pathStartControl = startControl;
    b.start(pathStart);
    GeoXY current = pathStart;
    for (int32_t k = 0; k < count; ++k) {
        const GeoFitSpan& s = in.spans[k];
        const int32_t l = c.unwrappedLast(s);
        const int code = geoSpanJoinCode(in, k);
        const bool lastSpan = k == count - 1;

        std::vector<GeoXY>& pts = w.pts;
        std::vector<int32_t>& idx = w.idx;
        pts.clear();
        idx.clear();
        for (int32_t j = s.first; j <= l; ++j) {
            pts.push_back(c.P(j));
            idx.push_back(j);
        }
        GeoXY endControl{};
        const GeoXY end = spanEnd(c, s, code, &endControl);
        // Only the end positions are replaced; idx keeps the original indices, so chord and angle
        // lookups still refer to the outline.
        pts.front() = current;
        pts.back() = end;

        if (s.kind == GEO_SPAN_CURVE) {
            GeoXY sh{}, eh{};
            const GeoXY* startHandle = nullptr;
            const GeoXY* endHandle = nullptr;
            // A tangent given by the caller wins over the control point of a smooth join. The test
            // on its squared length keeps the division by tl below away from zero.
            if (k == 0 && in.startTangent != nullptr &&
                in.startTangent->x * in.startTangent->x + in.startTangent->y * in.startTangent->y > 1e-8) {
                const double L = pts.size() > 1 ? dist(pts[0], pts[1]) : 0.0;
                const double tl = std::hypot(in.startTangent->x, in.startTangent->y);
                sh = {current.x + 0.3 * L * in.startTangent->x / tl, current.y + 0.3 * L * in.startTangent->y / tl};
                startHandle = &sh;
            } else if (smoothCode(prevCode)) {
                sh = startControl;
                startHandle = &sh;
            }
            if (lastSpan && in.endTangent != nullptr &&
                in.endTangent->x * in.endTangent->x + in.endTangent->y * in.endTangent->y > 1e-8) {
                const size_t m = pts.size();
                const double L = m > 1 ? dist(pts[m - 2], pts[m - 1]) : 0.0;
                const double tl = std::hypot(in.endTangent->x, in.endTangent->y);
                // Subtracted, because the tangent points in the direction of travel and this
                // handle lies before the end.
                eh = {end.x - 0.3 * L * in.endTangent->x / tl, end.y - 0.3 * L * in.endTangent->y / tl};
                endHandle = &eh;
            } else if (code == GEO_JOIN_CURVE_SMOOTH) {
                eh = endControl;
                endHandle = &eh;
            }
            const GeoStatus st = appendCurve(c, b, pts, idx, s.curveFactor, startHandle, endHandle);
            if (geoFailed(st))
                return st;
        } else if (s.kind == GEO_SPAN_LINE) {
            appendLineSpan(c, b, pts, idx, round);
        } else {
            appendCorner(c, b, s);
        }

        if (lastSpan && in.closed == 0)
            break;
        // Join to the next span (the first one again on a closed ring).
        const GeoFitSpan& next = in.spans[lastSpan ? 0 : k + 1];
        GeoXY nextControl{};
        // The closing join aims at the stored start rather than computing it anew, so the ring
        // ends exactly where it began.
        const GeoXY S = lastSpan ? pathStart : spanStart(c, next, code, &nextControl);
        if (lastSpan)
            nextControl = pathStartControl;
        if (smoothCode(code)) {
            const size_t np = b.points.size();
            const GeoXY E = b.last();
            // The last two points drawn give the arriving direction: control and end after a
            // Bézier, both ends after a line.
            const GeoXY dirE = direction(b.points[np - 2], E);
            // Taken from inside the next span back to its start. For a curve that is the line of
            // its first handle, so the fillet meets it without a kink.
            GeoXY dirS;
            if (next.kind == GEO_SPAN_CURVE)
                dirS = direction(nextControl, S);
            else
                dirS = direction(c.P(next.first + 1), S);
            appendFillet(b, E, dirE, S, dirS, c.P(l));
        } else if (lastSpan && dist(b.last(), S) > 0.0) {
            b.line(S);
        }
        current = S;
        startControl = nextControl;
        prevCode = code;
    }
    return GEO_OK;
}

} // namespace

// Three pixels in output units. Only mode 2 divides by the resolution, e.g. 3 / 300 = 0.01; a
// resolution of zero falls back to 3.
double geoAssemblyPixelStep(int mode, double resolution)
{
    if (mode == 2 && resolution != 0.0)
        return 3.0 / resolution;
    return 3.0;
}

double geoShortHandleFactor(double p, double length)
{
    // The distance p as a fraction of the side, capped near a third: p = 3 gives 0.1 on a side of
    // 30 and 0.333 on one of 6. A length of zero takes the second branch, so nothing is divided by
    // it.
    return p < length / 3.0 ? p / length : 0.333;
}

int geoSpanJoinCode(const GeoAssembly& in, int32_t k)
{
    const GeoFitSpan& s = in.spans[k];
    const bool lastSpan = k == in.spanCount - 1;
    // The result is an int because it carries either a join code or this error status; build tells
    // them apart with geoFailed.
    if (s.kind != GEO_SPAN_CURVE && s.kind != GEO_SPAN_LINE && s.kind != GEO_SPAN_ROUND_CORNER)
        return GEO_BAD_ARG;
    if (in.closed == 0 && lastSpan)
        return s.kind == GEO_SPAN_CURVE ? GEO_JOIN_CURVE_SHARP : GEO_JOIN_LINE_SHARP;
    if (s.kind == GEO_SPAN_ROUND_CORNER)
        return GEO_JOIN_CORNER;
    // The clamp keeps the level inside the five-entry tables below.
    const int level = std::clamp(in.sharpCorner, 0, 4);
    static constexpr double a1s[5] = {1.658062789, 1.658062789, 1.745329252, 1.832595715, 1.832595715};
    static constexpr double a2s[5] = {1.919862177, 1.919862177, 2.181661528, 2.268928028, 2.35619449};
    static constexpr double shorts[5] = {10, 10, 8, 7, 6};
    double shortLimit = 6.0;
    // Mode 2 turns the table value into output units: level 2 at a resolution of 2 gives 8 / 2 =
    // 4. In mode 1 the limit is 6 at any level.
    if (in.mode == 2)
        shortLimit = shorts[level] * (in.resolution != 0.0 ? 1.0 / in.resolution : 1.0);
    const int32_t n = in.pointCount;
    const double before = in.pairs[wrap(s.last - 1, n)].chord, after = in.pairs[wrap(s.last, n)].chord;
    const bool longSides = before > shortLimit && after > shortLimit;
    // Below the first angle an end is sharp whatever its sides; between the two angles it is sharp
    // only if both adjoining chords are long. At level 2, an angle of 2.0 lies between 1.745 and
    // 2.182, so the chords decide.
    const bool sharp = s.endAngle < a1s[level] || (s.endAngle < a2s[level] && longSides);
    if (s.kind == GEO_SPAN_CURVE) {
        if (in.roundCorner != 0)
            return GEO_JOIN_CURVE_SMOOTH;
        return sharp ? GEO_JOIN_CURVE_SHARP : GEO_JOIN_CURVE_SMOOTH;
    }
    const GeoFitSpan* next = lastSpan ? (in.closed != 0 ? &in.spans[0] : nullptr) : &in.spans[k + 1];
    // The corner span draws its curve from the outline point itself, so the line before it must
    // run all the way there.
    if (next != nullptr && next->kind == GEO_SPAN_ROUND_CORNER)
        return GEO_JOIN_LINE_SHARP;
    if (in.roundCorner != 0)
        return GEO_JOIN_LINE_SMOOTH;
    return sharp ? GEO_JOIN_LINE_SHARP : GEO_JOIN_LINE_SMOOTH;
}

void geoSmoothJoinPoint(GeoXY P, GeoXY Q, GeoXY N, double f, double pixel, GeoXY& join, GeoXY& control)
{
    const double L = dist(P, Q);
    double d = L / pixel < 7.0 ? L / 17.78 : 0.45 * pixel;
    d *= 2.0 * f;
    // The control lies a third of the way from the join to Q: f = 0.1 gives g = 0.4.
    const double g = f + (1.0 - f) / 3.0;
    join = lerp(P, Q, f);
    control = lerp(P, Q, g);
    // Coincident points have no perpendicular, so the join and control stay without an offset.
    if (L <= 1e-12)
        return;
    const GeoVector u{(Q.x - P.x) / L, (Q.y - P.y) / L};
    // Perpendicular, pointing away from N.
    GeoVector side{-u.y, u.x};
    if ((N.x - P.x) * side.x + (N.y - P.y) * side.y > 0.0)
        side = {-side.x, -side.y};
    // Scaling the offset by g / f keeps P, join and control on one straight line. With pixel = 1,
    // L = 30 and f = 0.1, the join is 3 along and 0.09 out, the control 12 along and 0.36 out. A
    // tiny f skips the division.
    const double dc = f <= 1e-8 ? d : g * d / f;
    join = {join.x + d * side.x, join.y + d * side.y};
    control = {control.x + dc * side.x, control.y + dc * side.y};
}

void geoLimitHandles(GeoXY* chain, int32_t count, double tolerance)
{
    const double h = 0.5 * tolerance;
    for (int32_t k = 0; k + 3 < count; k += 3) {
        const GeoXY p0 = chain[k], p3 = chain[k + 3];
        const double c = dist(p0, p3);
        // Two controls at height o bulge a cubic by 3/4 of o, so this allows half the tolerance.
        // Short chords get less: 0.3 * c up to a chord of 2 * o, then a factor rising from 0.6 to
        // 1 at 50 * o, so a chord of 26 * o gives 0.8. The pieces agree where they meet.
        double o = 4.0 / 3.0 * h;
        if (c <= 2 * o)
            o = std::min(0.6 * o, 0.3 * c);
        else if (50 * o > c)
            o *= 0.6 + 0.4 * (c - 2 * o) / (48 * o);
        auto limit = [&](GeoXY& q, GeoXY end) {
            double d = 0.0;
            // A chord of almost no length defines no line, so the distance to the handle's own end
            // is used.
            if (c > 1e-12)
                geoPointLineDistance(pp(q), pp(p0), pp(p3), d);
            else
                d = dist(q, end);
            if (d > o && d > 0.0)
                q = lerp(end, q, o / d);
        };
        limit(chain[k + 1], p0);
        limit(chain[k + 2], p3);
    }
}

namespace {

GeoStatus fitCurveSpan(Scratch& w, const GeoXY* points, const GeoChordRecord* records, int32_t n, double curveFactor,
                       double tolerance, const GeoXY* startHandle, const GeoXY* endHandle, GeoXY* chain,
                       int32_t& count)
{
    if (points == nullptr || records == nullptr || chain == nullptr || n < 2)
        return GEO_BAD_ARG;
    try {
        std::vector<GeoChordRecord>& rec = w.rec;
        // Works on a copy, since the caller's records are const and geoChordLengthsAndAngles takes
        // a writable array.
        rec.assign(records, records + n);
        std::vector<double>&knots = w.knots, &rx = w.rx, &ry = w.ry, &dx = w.dx, &dy = w.dy;
        knots.assign(n, 0.0);
        // Layout of the n + 2 entries: the end points at 0 and n + 1, the end conditions at 1 and
        // n, the inner points between. For n = 4 the points are at 0, 2, 3 and 5.
        rx.assign(n + 2, 0.0);
        ry.assign(n + 2, 0.0);
        dx.assign(n + 2, 0.0);
        dy.assign(n + 2, 0.0);
        GeoStatus st = geoChordLengthsAndAngles(points, rec.data(), knots.data(), n, curveFactor);
        if (geoFailed(st))
            return st;
        // Coincident points give empty knot intervals: spread them so the
        // system stays solvable.
        for (int32_t i = 1; i < n; ++i)
            if (knots[i] - knots[i - 1] < 1e-9)
                knots[i] = knots[i - 1] + 1e-9;
        const int32_t L = n - 1;
        rx[0] = points[0].x;
        ry[0] = points[0].y;
        for (int32_t i = 1; i < L; ++i) {
            rx[i + 1] = points[i].x;
            ry[i + 1] = points[i].y;
        }
        rx[n + 1] = points[L].x;
        ry[n + 1] = points[L].y;
        int startKind = GEO_SPLINE_END_POINT, endKind = GEO_SPLINE_END_POINT;
        if (startHandle != nullptr) {
            // A given handle changes the end kind and fills the slot beside the end point; the two
            // have to go together.
            startKind = 1;
            rx[1] = startHandle->x;
            ry[1] = startHandle->y;
        }
        if (endHandle != nullptr) {
            endKind = 1;
            rx[n] = endHandle->x;
            ry[n] = endHandle->y;
        }
        // x and y are prepared separately over the same knots, and both must be ready before the
        // joint solve.
        geoBezierControlsFromSpline(startKind, L, knots.data(), endKind, rx.data());
        geoBezierControlsFromSpline(startKind, L, knots.data(), endKind, ry.data());
        st = geoSolveSplineSystem(n, rx.data(), ry.data(), knots.data(), dx.data(), dy.data());
        if (geoFailed(st))
            return st;
        std::vector<double>&bx = w.bx, &by = w.by;
        // Each of the L intervals has a start and two controls, and the last end point makes one
        // more.
        bx.assign(3 * static_cast<size_t>(L) + 1, 0.0);
        by.assign(bx.size(), 0.0);
        geoKnotDerivatives(knots.data(), dx.data(), L, bx.data());
        geoKnotDerivatives(knots.data(), dy.data(), L, by.data());
        count = 3 * L + 1;
        for (int32_t i = 0; i < count; ++i)
            chain[i] = {bx[i], by[i]};
        // Handles are limited before merging, so the merge works on the final shape of the pieces.
        geoLimitHandles(chain, count, tolerance);
        return geoMergeBezierChain(chain, knots.data(), count, 0.45 * tolerance);
    } catch (const std::bad_alloc&) {
        return GEO_NO_MEMORY;
    }
}

} // namespace

// The caller's chain must hold at least 3 * (n - 1) + 1 points, because the fit writes them all
// before it merges any.
GeoStatus geoFitCurveSpan(const GeoXY* points, const GeoChordRecord* records, int32_t n, double curveFactor,
                          double tolerance, const GeoXY* startHandle, const GeoXY* endHandle, GeoXY* chain,
                          int32_t& count)
{
    return fitCurveSpan(scratch(), points, records, n, curveFactor, tolerance, startHandle, endHandle, chain, count);
}

GeoStatus geoBuildFittedPath(const GeoAssembly& in, GeoPath** result)
{
    if (result == nullptr || (in.mode != 1 && in.mode != 2) || in.spans == nullptr || in.spanCount <= 0 ||
        in.pairs == nullptr || in.points == nullptr || in.pointCount < 2)
        return GEO_BAD_ARG;
    Scratch& w = scratch();
    // The destructor runs on every way out, errors and exceptions included, so arrays grown by a
    // long outline are trimmed even when the build fails.
    struct Trim {
        Scratch& w;
        ~Trim() { w.trimAll(); }
    } trim{w};
    try {
        Builder b(w.builderPoints, w.builderCodes);
        GeoStatus st = build(in, b, w);
        if (geoFailed(st))
            return st;
        // The caller's result is assigned only after the path is filled, so it keeps its old value
        // on failure.
        GeoPath* path = nullptr;
        const int32_t np = static_cast<int32_t>(b.points.size());
        // One block for the record and its arrays: a traced image makes
        // hundreds of thousands of these paths.
        st = geoCreatePathOneBlock(b.segments, &path, np);
        if (geoFailed(st))
            return st;
        for (int32_t i = 0; i < np; ++i) {
            path->points[i] = pp(b.points[i]);
            path->codes[i] = b.codes[i];
        }
        if (in.segmentBoxes)
            geoUpdateSegmentBoxes(path);
        *result = path;
        return GEO_OK;
    } catch (const std::bad_alloc&) {
        return GEO_NO_MEMORY;
    }
}
