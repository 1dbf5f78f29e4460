#include "shapecore/vectorize/thinning.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "shapecore/kernel/movable_memory.h"
#include "shapecore/vectorize/kept_arrays.h"

namespace {

// Deviation curves of the chord test.
enum class Curve { Plain, Converted, Span };

Curve curveOf(int flags) { return (flags & GEO_THIN_CONVERTED) ? Curve::Converted : Curve::Plain; }

// Inlined into the chord test, the inner loop of the fit.
template <Curve C>
[[gnu::always_inline]] inline double allowedDeviation(double length, double tol)
{
    if constexpr (C == Curve::Plain) {
        if (length <= 2.0 * tol)
            return std::min(0.35 * tol, 0.2 * length);
        if (length < 35.0 * tol)
            return tol * (0.35 + 0.65 * (length - 2.0 * tol) / (33.0 * tol));
        return tol;
    } else if constexpr (C == Curve::Converted) {
        if (length <= 2.0 * tol)
            return std::min(0.33 * tol, 0.2 * length);
        if (length < 60.0 * tol)
            return tol * (0.3 + 0.7 * (length - 2.0 * tol) / (57.0 * tol));
        return tol;
    } else {
        if (length <= 2.0 * tol)
            return std::min(0.35 * tol, 0.2 * length);
        if (length < 50.0 * tol)
            return tol * (0.35 + 0.65 * (length - 2.0 * tol) / (48.0 * tol));
        return tol;
    }
}

// The chord test with its deviation curve fixed at compile time and inlined
// into each caller (the walk calls it tens of millions of times on a noisy
// image, mostly over a dozen points or fewer). The running values live in
// locals so that the loop does not write through the out-parameters.
template <Curve C>
[[gnu::always_inline]] inline int chordTestOf(const GeoXY* p, int32_t s, int32_t e, double tol, double div,
                                              int32_t& splitOut, double& chord, double& margin, int& nearEnd)
{
    const double dx = p[e].x - p[s].x, dy = p[e].y - p[s].y;
    const double length = std::sqrt(dx * dx + dy * dy);
    chord = length;
    nearEnd = 0;
    if (e < s + 2) {
        splitOut = s;
        margin = allowedDeviation<C>(length, tol) / div;
        return 1;
    }
    if (std::fabs(dx) <= 1e-8 && std::fabs(dy) <= 1e-8) {
        splitOut = s;
        margin = 0.0;
        for (int32_t i = s + 1; i < e; ++i)
            if (std::fabs(p[i].x - p[s].x) > 1e-8 || std::fabs(p[i].y - p[s].y) > 1e-8) {
                splitOut = s + (e - s) / 2;
                nearEnd = splitOut == e - 1 ? 1 : 0;
                return 0;
            }
        return 1;
    }
    const double D = allowedDeviation<C>(length, tol);
    const double inv = 1.0 / length;
    const double sx = p[s].x, sy = p[s].y;
    double largest = 0.0, second = 0.0, previous = 0.0;
    int32_t changes = 0, split = s;
    for (int32_t i = s + 1; i < e; ++i) {
        const double d = ((p[i].x - sx) * dy - (p[i].y - sy) * dx) * inv;
        const double a = std::fabs(d);
        if (a >= largest) {
            second = largest;
            largest = a;
            split = i;
        } else if (a > second) {
            second = a;
        }
        changes += d * previous < 0.0 ? 1 : 0;
        previous = d;
    }
    const double q = e == s + 2 ? 0.0 : static_cast<double>(changes) / (e - s - 2);
    const double allowed = D / div + q * (D - D / div);
    margin = allowed - largest;
    const bool loneSpike = e - s - 1 >= 2 && second <= 0.15 * largest && largest > 0.7 * allowed;
    if (margin >= 0.0 && !loneSpike) {
        splitOut = split;
        return 1;
    }
    if (e - s > 4 && std::fabs(margin) / allowed < 1.2)
        split = e - 1;
    splitOut = split;
    nearEnd = split == e - 1 ? 1 : 0;
    return 0;
}

// The chord test over three points (the merge of two kept chords): one
// point between the ends, so no sign changes and no lone spike.
template <Curve C>
[[gnu::always_inline]] inline int chordTestThree(const GeoXY* three, double tol, double div, double& chord,
                                                 double& margin)
{
    const double dx = three[2].x - three[0].x, dy = three[2].y - three[0].y;
    const double length = std::sqrt(dx * dx + dy * dy);
    chord = length;
    if (std::fabs(dx) <= 1e-8 && std::fabs(dy) <= 1e-8) {
        margin = 0.0;
        return std::fabs(three[1].x - three[0].x) > 1e-8 || std::fabs(three[1].y - three[0].y) > 1e-8 ? 0 : 1;
    }
    const double D = allowedDeviation<C>(length, tol);
    const double inv = 1.0 / length;
    const double d = ((three[1].x - three[0].x) * dy - (three[1].y - three[0].y) * dx) * inv;
    const double a = std::fabs(d);
    const double allowed = D / div + 0.0 * (D - D / div);
    margin = allowed - (a >= 0.0 ? a : 0.0);
    return margin >= 0.0 ? 1 : 0;
}

int chordTest(const GeoXY* p, int32_t s, int32_t e, Curve curve, double tol, double div, int32_t& split,
              double& chord, double& margin, int& nearEnd)
{
    switch (curve) {
    case Curve::Plain:
        return chordTestOf<Curve::Plain>(p, s, e, tol, div, split, chord, margin, nearEnd);
    case Curve::Converted:
        return chordTestOf<Curve::Converted>(p, s, e, tol, div, split, chord, margin, nearEnd);
    case Curve::Span:
        break;
    }
    return chordTestOf<Curve::Span>(p, s, e, tol, div, split, chord, margin, nearEnd);
}

// Spans up to this many steps are checked point by point; longer merges use
// the sleeve (their merge tolerance has reached its constant top value).
constexpr int32_t kDirectCheck = 64;
constexpr double kMergeTopFactor = 1.1;

// The directions from an anchor along which a line passes within T of every
// point added so far: a cone held by its two boundary directions. Valid
// while every cone lies in the open half-plane around the first constrained
// direction; otherwise the check falls back to visiting the points.
struct Sleeve {
    int32_t anchor = -1;
    int32_t upTo = -1;
    bool any = false;
    bool valid = true;
    GeoVector base, lo, hi;

    void reset(int32_t a)
    {
        anchor = a;
        upTo = a;
        any = false;
        valid = true;
    }

    static double cross(GeoVector u, GeoVector v) { return u.x * v.y - u.y * v.x; }
    static double dot(GeoVector u, GeoVector v) { return u.x * v.x + u.y * v.y; }

    void add(const GeoXY& a, const GeoXY& q, double T)
    {
        const GeoVector v{q.x - a.x, q.y - a.y};
        const double r = std::sqrt(v.x * v.x + v.y * v.y);
        if (r <= T)
            return; // every line through the anchor passes within T
        const GeoVector u{v.x / r, v.y / r};
        const double sn = T / r, cs = std::sqrt(std::max(0.0, 1.0 - sn * sn));
        const GeoVector lower{u.x * cs + u.y * sn, u.y * cs - u.x * sn};
        const GeoVector upper{u.x * cs - u.y * sn, u.y * cs + u.x * sn};
        if (!any) {
            base = u;
            lo = lower;
            hi = upper;
            any = true;
            return;
        }
        if (dot(lower, base) <= 0.0 || dot(upper, base) <= 0.0) {
            valid = false;
            return;
        }
        if (cross(lo, lower) > 0.0)
            lo = lower;
        if (cross(upper, hi) > 0.0)
            hi = upper;
    }
};

// Whether every point strictly between a and e lies within T of the line
// through them.
bool directCheck(const GeoXY* p, int32_t a, int32_t e, double T)
{
    const double dx = p[e].x - p[a].x, dy = p[e].y - p[a].y;
    const double length = std::sqrt(dx * dx + dy * dy);
    for (int32_t i = a + 1; i < e; ++i) {
        const double vx = p[i].x - p[a].x, vy = p[i].y - p[a].y;
        const double d = length > 1e-8 ? std::fabs(vx * dy - vy * dx) / length : std::sqrt(vx * vx + vy * vy);
        if (d > T)
            return false;
    }
    return true;
}

struct EngineSetup {
    Curve curve;      // chord tests of the walk
    Curve mergeCurve; // the three-point merge test
    double divisor;
    double mergeDenominator; // 150 for runs, 100 for spans
    bool spanSteps;
    bool closed;
};

int32_t stepFor(int32_t n, bool spanSteps)
{
    int32_t k;
    if (spanSteps && n < 5)
        k = n - 1;
    else if (n < 10)
        k = n / 2;
    else if (n < 200)
        k = 5 + static_cast<int32_t>(std::floor(0.04 * n));
    else
        k = 12;
    return std::max<int32_t>(k, 1);
}

// The greedy walk over n points (point n being the copy behind the last):
// kept indexes and the chord from each to the next. Returns the count.
template <Curve Walk, Curve Merge>
int32_t thinWalkOf(const GeoXY* p, int32_t n, double tol, const EngineSetup& setup, int32_t* kept, double* chords)
{
    const int32_t k = stepFor(n, setup.spanSteps);
    int32_t c = 0;
    kept[c++] = 0;
    int32_t s = 0, e = std::min(k, n);
    Sleeve sleeve;
    int32_t split = 0, nearEnd = 0;
    double chord = 0.0, margin = 0.0;
    const double topTolerance = tol * kMergeTopFactor;
    while (s < n) {
        int remembered = 0;
        while (chordTestOf<Walk>(p, s, e, tol, setup.divisor, split, chord, margin, nearEnd) == 0) {
            e = split;
            remembered = nearEnd;
        }
        if (e != n && remembered == 0) {
            int32_t split2 = 0, near2 = 0;
            double chord2 = 0.0, margin2 = 0.0;
            if (chordTestOf<Walk>(p, s, e + 1, tol, setup.divisor, split2, chord2, margin2, near2) == 1 &&
                margin2 >= margin) {
                ++e;
                chord = chord2;
            }
        }
        if (c >= 2) {
            const int32_t a = kept[c - 2], m = kept[c - 1];
            const double scaled =
                tol * (1.0 + std::min(0.1, static_cast<double>(e - a - 2) / setup.mergeDenominator));
            const GeoXY three[3] = {p[a], p[m], p[e]};
            double merged = 0.0, m3 = 0.0;
            bool ok = chordTestThree<Merge>(three, scaled, setup.divisor, merged, m3) == 1;
            if (ok) {
                if (e - a <= kDirectCheck) {
                    ok = directCheck(p, a, e, scaled);
                } else {
                    if (sleeve.anchor != a)
                        sleeve.reset(a);
                    for (int32_t i = sleeve.upTo + 1; i < e && sleeve.valid; ++i)
                        sleeve.add(p[a], p[i], topTolerance);
                    sleeve.upTo = std::max(sleeve.upTo, e - 1);
                    const GeoVector v{p[e].x - p[a].x, p[e].y - p[a].y};
                    if (!sleeve.any)
                        ok = true;
                    else if (sleeve.valid && Sleeve::dot(v, sleeve.base) > 0.0)
                        ok = Sleeve::cross(sleeve.lo, v) >= 0.0 && Sleeve::cross(v, sleeve.hi) >= 0.0;
                    else
                        ok = directCheck(p, a, e, scaled);
                }
            }
            if (ok) {
                kept[c - 1] = e;
                chords[c - 2] = merged;
            } else {
                chords[c - 1] = chord;
                kept[c++] = e;
            }
        } else {
            chords[c - 1] = chord;
            kept[c++] = e;
        }
        s = e;
        e = std::min(e + k, n);
    }
    return c;
}

template <Curve Walk>
int32_t thinWalkMerge(const GeoXY* p, int32_t n, double tol, const EngineSetup& setup, int32_t* kept, double* chords)
{
    switch (setup.mergeCurve) {
    case Curve::Plain:
        return thinWalkOf<Walk, Curve::Plain>(p, n, tol, setup, kept, chords);
    case Curve::Converted:
        return thinWalkOf<Walk, Curve::Converted>(p, n, tol, setup, kept, chords);
    case Curve::Span:
        break;
    }
    return thinWalkOf<Walk, Curve::Span>(p, n, tol, setup, kept, chords);
}

int32_t thinWalk(const GeoXY* p, int32_t n, double tol, const EngineSetup& setup, int32_t* kept, double* chords)
{
    switch (setup.curve) {
    case Curve::Plain:
        return thinWalkMerge<Curve::Plain>(p, n, tol, setup, kept, chords);
    case Curve::Converted:
        return thinWalkMerge<Curve::Converted>(p, n, tol, setup, kept, chords);
    case Curve::Span:
        break;
    }
    return thinWalkMerge<Curve::Span>(p, n, tol, setup, kept, chords);
}

// A closed ring's corner at point 0: dropped when kept[c-2], 0, kept[1] pass
// as one chord (and every point they replace lies within the tolerance).
int32_t closeRing(const GeoXY* p, int32_t n, double tol, const EngineSetup& setup, int32_t* kept, double* chords,
                  int32_t c)
{
    // c counts the copy of point 0 at the end; it is dropped here.
    --c;
    if (c < 3)
        return c;
    const int32_t a = kept[c - 1], b = kept[1];
    const GeoXY three[3] = {p[a], p[0], p[b]};
    int32_t split = 0, nearEnd = 0;
    double merged = 0.0, margin = 0.0;
    if (chordTest(three, 0, 2, setup.mergeCurve, tol, setup.divisor, split, merged, margin, nearEnd) == 0)
        return c;
    // The points replaced: a+1 .. n-1, 0 .. b-1.
    const double dx = p[b].x - p[a].x, dy = p[b].y - p[a].y;
    const double length = std::sqrt(dx * dx + dy * dy);
    auto within = [&](int32_t i) {
        const double vx = p[i].x - p[a].x, vy = p[i].y - p[a].y;
        const double d = length > 1e-8 ? std::fabs(vx * dy - vy * dx) / length : std::sqrt(vx * vx + vy * vy);
        return d <= tol;
    };
    for (int32_t i = a + 1; i < n; ++i)
        if (!within(i))
            return c;
    for (int32_t i = 0; i < b; ++i)
        if (!within(i))
            return c;
    // The ring now starts at kept[c-1] and runs on to kept[1].
    kept[0] = a;
    chords[0] = merged;
    return c - 1;
}

double classTolerance(int roughnessClass, double tol)
{
    if (roughnessClass == 2)
        return tol * 0.93;
    if (roughnessClass == 1)
        return tol * 0.85;
    return tol;
}

// Work arrays of the thinnings, kept from one call to the next: a traced
// image has hundreds of thousands of outlines, each thinned three times.
// Every use clears its arrays to zeros first, as fresh blocks would be, and
// arrays grown by a very long outline are given back afterwards.
struct ThinScratch {
    std::vector<int32_t> kept, list;
    std::vector<double> chords;
    std::vector<GeoXY> local;

    void trimAll() { geoTrimKept(kGeoKeptPoints, kept, list, chords, local); }
};

// Not inlined, so that the callers hold the reference it gives instead of
// looking the thread's own object up again at every use.
[[gnu::noinline]] ThinScratch& thinScratch()
{
    thread_local ThinScratch s;
    return s;
}

// Gives the grown work arrays back on every way out.
struct ThinScratchUse {
    ThinScratch& w = thinScratch();
    ~ThinScratchUse() { w.trimAll(); }
};

template <class T>
struct MovableBlock {
    HGLOBAL h = nullptr;
    explicit MovableBlock(int64_t count) : h(geoMovableAllocArray(count, sizeof(T))) {}
    ~MovableBlock() { geoMovableFree(h); }
    MovableBlock(const MovableBlock&) = delete;
    MovableBlock& operator=(const MovableBlock&) = delete;
    HGLOBAL release()
    {
        HGLOBAL r = h;
        h = nullptr;
        return r;
    }
};

// Thins the points of a run (open or closed) into kept and chords.
int32_t thinRun(GeoXY* p, int32_t n, bool closed, double tol, const EngineSetup& setup, int32_t* kept,
                double* chords)
{
    if (n <= 0)
        return 0;
    p[n] = closed ? p[0] : p[n - 1];
    int32_t c = thinWalk(p, n, tol, setup, kept, chords);
    if (closed)
        return closeRing(p, n, tol, setup, kept, chords, c);
    kept[c - 1] = n - 1;
    if (c >= 2 && kept[c - 2] == n - 1)
        --c; // the last point was kept before its copy
    chords[c - 1] = std::hypot(p[n - 1].x - p[0].x, p[n - 1].y - p[0].y);
    return c;
}

} // namespace

int geoChordTest(int32_t s, int flags, const GeoXY* points, int32_t e, int32_t& split, double& chord, double& margin,
                 int& nearEnd, double tolerance, double divisor)
{
    return chordTest(points, s, e, curveOf(flags), tolerance, divisor, split, chord, margin, nearEnd);
}

int geoSpanChordTest(int32_t s, const GeoXY* points, int32_t e, int32_t& split, double& chord, double& margin,
                     int& nearEnd, double tolerance, double divisor)
{
    return chordTest(points, s, e, Curve::Span, tolerance, divisor, split, chord, margin, nearEnd);
}

GeoStatus geoThinPoints(int flags, GeoXY* points, int32_t n, int closed, int32_t* kept, double* chords,
                        double tolerance, double divisor, int32_t& keptCount)
{
    keptCount = 0;
    if (points == nullptr || kept == nullptr || n < 0)
        return GEO_BAD_ARG;
    const EngineSetup setup{curveOf(flags), curveOf(flags), divisor, 150.0, false, closed != 0};
    if (chords != nullptr) {
        keptCount = thinRun(points, n, closed != 0, tolerance, setup, kept, chords);
        return GEO_OK;
    }
    HGLOBAL scratch = geoMovableAllocArray(static_cast<int64_t>(n) + 2, sizeof(double));
    if (scratch == nullptr)
        return GEO_NO_MEMORY;
    {
        GeoLocked<double> c(scratch);
        keptCount = thinRun(points, n, closed != 0, tolerance, setup, kept, c.get());
    }
    geoMovableFree(scratch);
    return GEO_OK;
}

namespace {

// geoThinChain; without chordBlock (null) the chord lengths are not handed
// out, which saves their block.
GeoStatus thinChain(int32_t& count, int flags, int roughnessClass, int closed, HGLOBAL& pointBlock,
                    HGLOBAL* chordBlock, double tolerance)
{
    const int32_t n = count;
    if (pointBlock == nullptr || n < 0 || GlobalSize(pointBlock) < (static_cast<size_t>(n) + 1) * sizeof(GeoXY))
        return GEO_BAD_ARG;
    const double tol = classTolerance(roughnessClass, tolerance);
    const double divisor = (flags & GEO_THIN_CONVERTED) ? 3.2 : 2.5;
    ThinScratchUse use;
    std::vector<int32_t>& k = use.w.kept;
    std::vector<double>& ch = use.w.chords;
    try {
        k.assign(static_cast<size_t>(n) + 2, 0);
        ch.assign(static_cast<size_t>(n) + 3, 0.0);
    } catch (const std::bad_alloc&) {
        return GEO_NO_MEMORY;
    }
    int32_t c = 0;
    {
        GeoLocked<GeoXY> p(pointBlock);
        geoThinPoints(flags, p.get(), n, closed, k.data(), ch.data(), tol, divisor, c);
    }
    MovableBlock<GeoXY> result(static_cast<int64_t>(c) + 3);
    if (result.h == nullptr)
        return GEO_NO_MEMORY;
    // (A count of -1 allocates nothing.)
    MovableBlock<double> lengths(chordBlock != nullptr ? static_cast<int64_t>(c) + 3 : -1);
    if (chordBlock != nullptr && lengths.h == nullptr)
        return GEO_NO_MEMORY;
    {
        GeoLocked<GeoXY> p(pointBlock), out(result.h);
        for (int32_t i = 0; i < c; ++i)
            out[i] = p[k[i]];
        if (chordBlock != nullptr) {
            GeoLocked<double> outChords(lengths.h);
            for (int32_t i = 0; i < c; ++i)
                outChords[i] = ch[i];
        }
    }
    geoMovableFree(pointBlock);
    pointBlock = result.release();
    if (chordBlock != nullptr) {
        geoMovableFree(*chordBlock);
        *chordBlock = lengths.release();
    }
    count = c;
    return GEO_OK;
}

} // namespace

GeoStatus geoThinChain(int32_t& count, int flags, int roughnessClass, int closed, HGLOBAL& pointBlock,
                       HGLOBAL& chordBlock, double tolerance)
{
    return thinChain(count, flags, roughnessClass, closed, pointBlock, &chordBlock, tolerance);
}

GeoStatus geoThinChainPoints(int32_t& count, int flags, int roughnessClass, int closed, HGLOBAL& pointBlock,
                             double tolerance)
{
    return thinChain(count, flags, roughnessClass, closed, pointBlock, nullptr, tolerance);
}

double geoSpanTurnDivisor(const int16_t* turns, int32_t first, int32_t last, int32_t n, bool wholeRing)
{
    if (turns == nullptr || n <= 0)
        return 2.2;
    const int32_t m = wholeRing ? n + 1 : ((last - first) % n + n) % n + 1;
    double q = 0.0;
    if (m > 3) {
        int32_t changes = 0;
        // Consecutive pairs among the points first+1 .. last-1, the index
        // brought round the ring by a comparison rather than a division per
        // point.
        int32_t i = (first + 1) % n;
        for (int32_t j = 1; j + 1 <= m - 2; ++j) {
            const int32_t next = i + 1 == n ? 0 : i + 1;
            if (turns[i] != turns[next])
                ++changes;
            i = next;
        }
        q = static_cast<double>(changes) / (m - 3);
    }
    if (m <= 3)
        return 2.2;
    if (m <= 5)
        return 1.8 + 1.7 * q;
    if (m <= 9)
        return 1.5 + 2.0 * q;
    if (m <= 24)
        return 1.3 + 2.4 * q;
    if (m < 50)
        return 1.2 + 2.6 * q;
    return 1.1 + 2.8 * q;
}

GeoStatus geoThinSpans(int roughnessClass, const int16_t* turns, int32_t spanCount, GeoFitSpan* spans, int closed,
                       GeoXY* points, int32_t& n, double tolerance)
{
    const int32_t total = n;
    if (turns == nullptr || spans == nullptr || points == nullptr || spanCount <= 0 || total < 2)
        return GEO_BAD_ARG;
    for (int32_t j = 0; j < spanCount; ++j)
        if (spans[j].first < 0 || spans[j].first >= total || spans[j].last < 0 || spans[j].last >= total ||
            (!closed && spans[j].last < spans[j].first))
            return GEO_BAD_ARG;
    // Consecutive spans share their boundary point; a closed run's spans end
    // where they began.
    for (int32_t j = 1; j < spanCount; ++j)
        if (spans[j].first != spans[j - 1].last)
            return GEO_BAD_ARG;
    if (closed && spanCount > 1 && spans[spanCount - 1].last != spans[0].first)
        return GEO_BAD_ARG;
    const double tol = classTolerance(roughnessClass, tolerance);
    points[total] = points[0];

    ThinScratchUse use;
    try {
        use.w.list.assign(static_cast<size_t>(total) + 3, 0);
        use.w.kept.assign(static_cast<size_t>(total) + 3, 0);
        use.w.chords.assign(static_cast<size_t>(total) + 3, 0.0);
        use.w.local.assign(static_cast<size_t>(total) + 3, GeoXY{});
    } catch (const std::bad_alloc&) {
        return GEO_NO_MEMORY;
    }
    int32_t* L = use.w.list.data();
    int32_t* K = use.w.kept.data();
    double* C = use.w.chords.data();
    GeoXY* P = use.w.local.data();
    int32_t size = 0;

    if (spanCount == 1 && closed) {
        const double divisor = geoSpanTurnDivisor(turns, 0, 0, total, true);
        const EngineSetup setup{Curve::Plain, Curve::Plain, divisor, 150.0, false, true};
        std::copy(points, points + total, P);
        size = thinRun(P, total, true, tol, setup, L, C);
        spans[0].first = 0;
        spans[0].last = 0;
    } else {
        const EngineSetup base{Curve::Span, Curve::Plain, 0.0, 100.0, true, false};
        L[size++] = spans[0].first;
        for (int32_t j = 0; j < spanCount; ++j) {
            GeoFitSpan& span = spans[j];
            const int32_t m = ((span.last - span.first) % total + total) % total + 1;
            const int32_t firstPosition = size - 1;
            EngineSetup setup = base;
            setup.divisor = geoSpanTurnDivisor(turns, span.first, span.last, total, false);
            int32_t c = 0;
            if (m <= 2) {
                K[0] = 0;
                K[1] = m - 1;
                c = m;
            } else {
                // The span's points from its first round the ring (first
                // lies in 0..total-1 and m is at most total).
                for (int32_t i = 0, k = span.first; i < m; ++i, k = k + 1 == total ? 0 : k + 1)
                    P[i] = points[k];
                c = thinRun(P, m, false, tol, setup, K, C);
            }
            const bool closesRing = closed && j == spanCount - 1;
            for (int32_t i = 1; i < c; ++i) {
                if (closesRing && i == c - 1)
                    break; // the ring's first point is position 0 already
                const int32_t k = span.first + K[i]; // below 2 * total
                L[size++] = k >= total ? k - total : k;
            }
            span.first = firstPosition;
            span.last = closesRing ? 0 : size - 1;
            const int32_t steps = closesRing ? size - firstPosition : span.last - span.first;
            if (span.kind == GEO_SPAN_CURVE && steps < 2)
                span.kind = GEO_SPAN_LINE;
        }
    }
    for (int32_t i = 0; i < size; ++i)
        P[i] = points[L[i]];
    std::copy(P, P + size, points);
    n = size;
    return GEO_OK;
}
