/*
 * Smooths zigzags in the curve spans of a closed point chain by moving their points toward the
 * chord between their neighbours. geoSmoothStaircases joins adjacent curve spans and slides a
 * window along each stretch; smoothAt tries a three-turn pattern, then a two-turn one, and
 * geoMoveTowardChord computes each new place. Positions are read from a copy taken beforehand and
 * written to the caller's array, so a move does not influence later tests or moves.
 */
#include "shapecore/vectorize/staircase.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "shapecore/kernel/math.h"
#include "shapecore/kernel/movable_memory.h"
#include "shapecore/vectorize/kept_arrays.h"
#include "shapecore/vectorize/point_chain.h"

namespace {

constexpr double ANGLE_LIMIT = 3.054236139; // just under 175 degrees

inline int32_t wrap(int32_t i, int32_t n)
{
    i %= n;
    return i < 0 ? i + n : i;
}

bool zig(int16_t a, int16_t b)
{
    return (a == GEO_TURN_LEFT && b == GEO_TURN_RIGHT) || (a == GEO_TURN_RIGHT && b == GEO_TURN_LEFT);
}

struct Window {
    int flags;
    const double* L;
    const double* A;
    const int16_t* codes;
    const int16_t* T;
    double M;
    int32_t n;
    const GeoXY* unmoved;
    GeoXY* points;
    double tol;
};

// One window at i of the run first..last (unwrapped); returns the step.
int smoothAt(const Window& w, int32_t i, int32_t first, int32_t last, int& moved)
{
    const int32_t n = w.n;
    auto L = [&](int32_t k) { return w.L[wrap(k, n)]; };
    auto A = [&](int32_t k) { return w.A[wrap(k, n)]; };
    auto T = [&](int32_t k) { return w.T[wrap(k, n)]; };
    auto P = [&](int32_t k) { return w.unmoved[wrap(k, n)]; };
    // A span that comes back to its own start has no real end, so its last point may move, but
    // only as the closing point of a window. Otherwise both end points stay fixed.
    const bool wholeRing = last - first == n;
    auto allowed = [&](int32_t k, bool lastOfWindow) {
        return (first < k && k < last) || (lastOfWindow && wholeRing && k == last);
    };
    auto move = [&](int32_t k, int mode, bool lastOfWindow) {
        if (!allowed(k, lastOfWindow))
            return;
        // Next to a fixed end the point takes the larger fraction of mode 3, 0.55 of the way
        // instead of 0.33 or 0.45.
        if ((mode == 1 || mode == 2) && (k == first + 1 || k == last - 1))
            mode = 3;
        geoMoveTowardChord(mode, P(k - 1), w.points[wrap(k, n)], w.tol, L(k - 1), L(k), P(k + 1), P(k));
    };
    const double tol = w.tol;
    if (((T(i) == GEO_TURN_LEFT && T(i + 1) == GEO_TURN_RIGHT && T(i + 2) == GEO_TURN_LEFT) ||
         (T(i) == GEO_TURN_RIGHT && T(i + 1) == GEO_TURN_LEFT && T(i + 2) == GEO_TURN_RIGHT)) &&
        (L(i) < 4 * tol || L(i + 1) < 4 * tol) && A(i) < ANGLE_LIMIT && A(i + 1) < ANGLE_LIMIT &&
        A(i + 2) < ANGLE_LIMIT) {
        const double lim = 2.5 * w.M;
        // One of three reasons is enough: all three bends are short against the mean length, some
        // code around the window is odd, or both outer segments are over four times their inner
        // neighbours.
        if ((geoBendLength(n, wrap(i, n), w.unmoved) < lim && geoBendLength(n, wrap(i + 1, n), w.unmoved) < lim &&
             geoBendLength(n, wrap(i + 2, n), w.unmoved) < lim) ||
            geoAllAxisCodes(n, wrap(i, n), w.codes, 3) == 0 || (L(i - 1) > 4 * L(i) && L(i + 2) > 4 * L(i + 1))) {
            move(i, 1, false);
            move(i + 1, 3, false);
            move(i + 2, 1, true);
            // Set once a pattern matches, even if `allowed` held some of its points back.
            moved = 1;
            return 3;
        }
    }
    const bool clip = (w.flags & GEO_SPAN_FLAG_CLIP) != 0;
    if (zig(T(i), T(i + 1)) && (clip || L(i) < 4 * tol) && A(i) < ANGLE_LIMIT && A(i + 1) < ANGLE_LIMIT) {
        const double lim = 2.5 * w.M;
        if ((geoBendLength(n, wrap(i, n), w.unmoved) < lim && geoBendLength(n, wrap(i + 1, n), w.unmoved) < lim) ||
            geoAllAxisCodes(n, wrap(i, n), w.codes, 2) == 0 || (L(i - 1) > 5 * L(i) && L(i + 1) > 5 * L(i)) ||
            (clip && L(i) < 1.8 * tol)) {
            // A short segment between two sides over 4.5 times its length takes mode 4, which may
            // move points further than the 0.4 * tol limit of the other modes.
            const bool notch = T(i - 1) == T(i + 1) && L(i - 1) > 4.5 * L(i) && L(i + 1) > 4.5 * L(i) && L(i) < 3 * tol;
            const int mode = notch ? 4 : 2;
            move(i, mode, false);
            move(i + 1, mode, true);
            moved = 1;
            return 2;
        }
    }
    return 1;
}

} // namespace

int geoAllAxisCodes(int32_t n, int32_t i, const int16_t* codes, int mode)
{
    auto even = [&](int32_t k) { return (codes[wrap(k, n)] & 1) == 0; };
    if (!even(i - 1) || !even(i) || !even(i + 1))
        return 0;
    if (mode == 3 && !even(i + 2))
        return 0;
    return 1;
}

double geoBendLength(int32_t n, int32_t i, const GeoXY* p)
{
    const GeoXY a = p[wrap(i - 1, n)], c = p[wrap(i, n)], b = p[wrap(i + 1, n)];
    const double x = (a.x - c.x) + (b.x - c.x), y = (a.y - c.y) + (b.y - c.y);
    const double sq = x * x + y * y;
    return sq <= 1e-16 ? 0.0 : std::sqrt(sq);
}

void geoMoveTowardChord(int mode, GeoXY a, GeoXY& out, double tol, double before, double after, GeoXY b, GeoXY p)
{
    GeoVector u{a.x - p.x, a.y - p.y}, v{b.x - p.x, b.y - p.y};
    out = p;
    if (mode == 4) {
        GeoVector q{u.x + v.x, u.y + v.y};
        geoUnitize(q);
        // With tol = 1 and sides 1 and 10, 0.15 * 10 = 1.5 lies between 0.6 and 2.2, but the cap
        // of 1.2 times the shorter side brings it to 1.2.
        double e = std::max(0.6 * tol, std::min(2.2 * tol, 0.15 * std::max(before, after)));
        const double cap = 1.2 * std::min(before, after);
        if (e >= cap)
            e = cap;
        out = {p.x + e * q.x, p.y + e * q.y};
        return;
    }
    geoUnitize(u);
    geoUnitize(v);
    GeoVector q{u.x + v.x, u.y + v.y};
    geoUnitize(q);
    GeoPathPoint X;
    double t = 0.0, s = 0.0;
    // GeoPathPoint takes y first, unlike GeoXY.
    const GeoPathPoint P{p.y, p.x}, Pq{p.y + q.y, p.x + q.x}, Ap{a.y, a.x}, Bp{b.y, b.x};
    if (geoLineLineParams(P, Pq, Ap, Bp, X, t, s) != 0)
        return;
    const double dx = X.x - p.x, dy = X.y - p.y;
    const double sq = dx * dx + dy * dy;
    double h = sq <= 1e-16 ? 0.0 : std::sqrt(sq);
    // The bisector meets the chord at distance h. With tol = 1, h = 2 in mode 1 gives 0.67, held
    // to 0.4.
    h *= mode == 1 ? 0.3333333 : (mode == 2 ? 0.45 : 0.55);
    const double e = std::min(0.4 * tol, h);
    out = {p.x + e * q.x, p.y + e * q.y};
}

namespace {

// Not inlined, so that a call looks the thread's own array up once.
[[gnu::noinline]] std::vector<GeoXY>& unmovedCopy()
{
    thread_local std::vector<GeoXY> copy;
    return copy;
}

} // namespace

GeoStatus geoSmoothStaircases(int flags, const GeoPointChain& chain, GeoXY* points, const GeoFitSpan* spans,
                              int32_t spanCount, int& moved, double tolerance)
{
    moved = 0;
    bool anyCurve = false;
    for (int32_t k = 0; k < spanCount; ++k)
        anyCurve = anyCurve || spans[k].kind == GEO_SPAN_CURVE;
    const int32_t n = chain.count;
    if (!anyCurve || points == nullptr || n <= 0)
        return GEO_OK;
    // The private copy of the points as they were, kept from one call to
    // the next (a traced image smooths hundreds of thousands of runs; every
    // entry read is copied first) and given back after a very long run.
    std::vector<GeoXY>& copy = unmovedCopy();
    struct Trim {
        std::vector<GeoXY>& v;
        ~Trim() { geoTrimKept(kGeoKeptPoints, v); }
    } trim{copy};
    try {
        copy.assign(points, points + n);
    } catch (const std::bad_alloc&) {
        return GEO_NO_MEMORY;
    }
    {
        const GeoXY* unmoved = copy.data();
        GeoLocked<double> L(chain.lengths), A(chain.angles);
        GeoLocked<int16_t> codes(chain.codes), turns(chain.turns);
        if (L && A && codes && turns) {
            const Window w{flags, L.get(), A.get(), codes.get(), turns.get(), chain.meanLength, n,
                          unmoved, points, tolerance};
            for (int32_t k = 0; k < spanCount;) {
                if (spans[k].kind != GEO_SPAN_CURVE) {
                    ++k;
                    continue;
                }
                const int32_t f = spans[k].first;
                int32_t end = k;
                // Neighbouring curve spans form one stretch, so the points where they meet can
                // move too.
                while (end + 1 < spanCount && spans[end + 1].kind == GEO_SPAN_CURVE)
                    ++end;
                int32_t l = spans[end].last;
                // Unwraps the end: with n = 100, a stretch from 90 to 10 becomes 90 to 110, and
                // equal ends become a whole ring.
                while (l <= f)
                    l += n;
                // Starting one point early lets a pattern that begins before the stretch still
                // move its inner points. A three-turn match also advances by two, so its last
                // point opens the next window; a second move starts from the copy and replaces the
                // first.
                for (int32_t i = f - 1; i < l;)
                    i += smoothAt(w, i, f, l, moved) == 1 ? 1 : 2;
                k = end + 1;
            }
        }
    }
    return GEO_OK;
}
