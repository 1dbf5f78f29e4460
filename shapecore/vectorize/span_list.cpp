/*
 * Turns the points of a thinned run into spans, working from the chain's segment lengths, interior
 * angles, direction codes and turns. geoClassifyChain locks those arrays, gives each point a class
 * that depends on its neighbourhood and on the class just given to the point before it, cleans the
 * class sequence, picks a start on a ring and cuts the sequence. geoSplitCurvesAtSharpPoints and
 * geoReviseSpanBounds then edit the finished list; they read the chain again, so the span indexes
 * must refer to the chain passed in. The chain is only read, and both later passes build a
 * replacement vector and swap it in at the end.
 */
#include "shapecore/vectorize/span_list.h"

#include <algorithm>
#include <cmath>

#include "shapecore/kernel/movable_memory.h"
#include "shapecore/kernel/records.h"
#include "shapecore/vectorize/fit_records.h"
#include "shapecore/vectorize/point_chain.h"

namespace {

// Angles of the class rules (radians).
constexpr double DEG45 = 0.785398163;
constexpr double DEG50 = 0.872664626;
constexpr double DEG90 = 1.570796327;
constexpr double DEG95 = 1.658062789;
constexpr double DEG100 = 1.745329252;
constexpr double DEG105 = 1.832595715;
constexpr double DEG112 = 1.954768729;
constexpr double DEG120 = 2.094395102;
constexpr double DEG130 = 2.268928028;
constexpr double DEG135 = 2.35619449;
constexpr double DEG140 = 2.443460953;
constexpr double DEG150 = 2.617993878;
constexpr double DEG160 = 2.792526803;
constexpr double DEG165 = 2.879793217;
constexpr double DEG170 = 2.967059728;

inline int32_t wrap(int64_t i, int32_t n) { return geoWrapRing(i, n); }

// Direction codes count eight directions round the circle; the even ones are the axis-parallel
// directions, the odd ones the diagonals between them.
inline bool even(int16_t code) { return (code & 1) == 0; }

// The locked arrays of a chain for the length of a routine.
struct LockedChain {
    GeoLocked<double> lengths;
    GeoLocked<double> angles;
    GeoLocked<int16_t> codes;
    GeoLocked<int16_t> turns;
    // Holds plain pointers borrowed from the four locks above, so the view must not outlive this
    // object.
    GeoChainView view;
    explicit LockedChain(const GeoPointChain& c)
        : lengths(c.lengths), angles(c.angles), codes(c.codes), turns(c.turns)
    {
        view.n = c.count;
        view.lengths = lengths.get();
        view.angles = angles.get();
        view.codes = codes.get();
        view.turns = turns.get();
        view.meanLength = c.meanLength;
    }
    // The classification reads all four arrays without further checks and wraps indexes by n, so
    // callers test this before using the view.
    bool complete() const
    {
        return view.lengths != nullptr && view.angles != nullptr && view.codes != nullptr && view.turns != nullptr &&
               view.n > 0;
    }
};

// A memory refusal of a span vector shows as std::bad_alloc.
template <class F>
GeoStatus guarded(F&& f)
{
    // Only a failed allocation becomes a status; other exceptions pass through. geoClassifyChain
    // relies on this: an exception leaving geoCutSpans would skip the freeing of its class block.
    try {
        return f();
    } catch (const std::bad_alloc&) {
        return GEO_NO_MEMORY;
    }
}

// Needs first and last already brought into the ring, because last indexes the angles directly.
// Lines get fixed values, as the factor is only worked out for curves and rounded corners.
void finishSpan(GeoFitSpan& span, const GeoChainView& c, int roughnessClass, double tolerance, int closed)
{
    span.endAngle = c.angles[span.last];
    if (span.kind == GEO_SPAN_LINE) {
        span.curveFactor = 1.0;
        span.meanLength = 0.0;
    } else {
        geoSpanFactor(c.n, c.lengths, c.codes, span.first, span.last, roughnessClass, tolerance, closed,
                      span.curveFactor, span.meanLength);
    }
}

} // namespace

// Codes lie on a circle of eight, so the shorter way round counts: a difference of 7 gives 1, -6
// gives 2, and 4 means opposite directions.
int geoDirectionDistance(int difference)
{
    int d = difference < 0 ? -difference : difference;
    d %= 8;
    return d > 4 ? 8 - d : d;
}

namespace {

// The rules of geoClassifyPoint, reading from i - 3 to i + 3 through `at`,
// which brings an index into the ring.
template <class At>
[[gnu::always_inline]] inline int16_t classifyPoint(const GeoClassSettings& s, const GeoChainView& c, int16_t prev,
                                                    int32_t i, At at)
{
    // The rules run in order and the first that returns decides, so moving one changes the class
    // of points that satisfy several. The limits i >= 2, i >= 3, i + 2 < n and i + 3 < n keep some
    // rules from comparing across the ends of an open run.
    const int32_t n = c.n;
    const bool open = s.closed == 0;
    auto L = [&](int32_t k) { return c.lengths[at(k)]; };
    auto Ang = [&](int32_t k) { return c.angles[at(k)]; };
    auto code = [&](int32_t k) { return c.codes[at(k)]; };
    auto turn = [&](int32_t k) { return c.turns[at(k)]; };
    auto D = [&](int32_t a, int32_t b) { return geoDirectionDistance(code(a) - code(b)); };

    // lengths[k] is the segment from point k to point k + 1, so Lp arrives at point i and Ln
    // leaves it.
    const double Lp = L(i - 1), Ln = L(i), Lpp = L(i - 2), Lppp = L(i - 3), Lnn = L(i + 1), Lnnn = L(i + 2);
    // These are interior angles: a value near pi is an almost straight run, and the smaller the
    // angle the sharper the corner.
    const double A = Ang(i), Ap = Ang(i - 1), An = Ang(i + 1);
    const double S = Lp + Ln;
    const double M = c.meanLength;
    const double tol = s.tolerance;
    const bool prevC = prev == GEO_CLASS_C;
    // Rules 2 and 3 may change this to B or back to C without returning. It is then a leaning that
    // counts only when no later rule decides.
    int16_t result = GEO_CLASS_C;

    // 1
    if ((s.flags & GEO_SPAN_FLAG_CLIP) != 0 && (Ln < 1.2 || Lp < 1.2) && A < DEG100)
        return GEO_CLASS_C;
    // 2: short leaving segment
    if (Ln < 0.4 * M && 6 * Ln <= Lp && 6 * Ln <= Lnn && !prevC) {
        // Compares the directions on either side of the short segment. Equal directions make it a
        // mere jog on a straight course, so C; one step apart is left to the later rules; anything
        // more may be a cut corner.
        const int d = D(i - 1, i + 1);
        if (d == 0)
            return GEO_CLASS_C;
        if (d != 1) {
            // With rounded corners on, the point that starts the short segment becomes T after a
            // B, and rule 3 makes the point that ends it T after that T. The two together bound
            // the short segment, which geoCutSpans later turns into a rounded corner span.
            if (prev == GEO_CLASS_B && s.roundCorner == 1)
                return GEO_CLASS_T;
            if (A < DEG90 && An > DEG140)
                result = GEO_CLASS_B;
            else if (An < DEG90 && A > DEG140)
                result = GEO_CLASS_C;
        }
    }
    // 3: short arriving segment
    if ((!open || i >= 2) && Lp < 0.4 * M && 6 * Lp <= Ln && 6 * Lp <= Lpp) {
        const int d = D(i, i - 2);
        if (d == 0)
            return GEO_CLASS_C;
        if (d != 1) {
            if (prev == GEO_CLASS_T && s.roundCorner == 1)
                return GEO_CLASS_T;
            if (A < DEG90 && Ap > DEG140)
                result = GEO_CLASS_B;
            else if (Ap < DEG90 && A > DEG140)
                result = GEO_CLASS_C;
        }
    }
    // 4..6: small steps between parallel segments
    if ((!open || i + 2 < n) && 1.2 * Ln < Lp && 1.2 * Lnn < Lnnn && D(i - 1, i + 2) == 0 && Ln < 2.5 * tol &&
        Lnn < 2.5 * tol)
        return GEO_CLASS_C;
    // The same jog as in the rule above, seen from its middle point; the next rule sees it from
    // its end. With a tolerance of 1 and lengths 8, 2, 2, 8 whose outer segments are parallel, 2
    // is below 2.5 and 2.4 is below 8, so the three inner points all become C.
    if ((!open || i >= 2) && 1.2 * Lp < Lpp && 1.2 * Ln < Lnn && D(i - 2, i + 1) == 0 && Lp < 2.5 * tol &&
        Ln < 2.5 * tol)
        return GEO_CLASS_C;
    if ((!open || i >= 3) && 1.2 * Lpp < Lppp && 1.2 * Lp < Ln && D(i - 3, i) == 0 && Lp < 2.5 * tol &&
        Lpp < 2.5 * tol)
        return GEO_CLASS_C;
    // 7, 8
    if ((!open || i >= 2) && ((!prevC && 2 * M < S) || 2.8 * M <= S) && D(i - 2, i + 1) != 0 && A < DEG100)
        return GEO_CLASS_B;
    // Much longer segments settle the matter even at blunt angles: with a mean of 10, one
    // neighbour of 50 is enough for B at any angle below 160 degrees.
    if ((5 * M <= Lp || 5 * M <= Ln) && A < DEG160)
        return GEO_CLASS_B;
    // 9, 10: a long segment after or before a curve
    if (prevC) {
        if (even(code(i)) && A > DEG95 && turn(i) == turn(i - 1) && Lp <= Ln && Ln > 0.8 * M &&
            (A < DEG170 || 2 * Lp <= Ln)) {
            if (even(code(i + 1)) && Lnn > tol && code(i + 1) != code(i) && D(i, i + 1) != 4)
                return GEO_CLASS_B;
            if (!open || i + 3 < n) {
                // When the turns after the segment agree, the curve seems to carry on, so the
                // segment must stand out by factors of 4 or 6 to end it. Otherwise 2.5 or 3 is
                // enough.
                if (turn(i + 1) == turn(i + 2) || (turn(i + 1) == turn(i + 3) && 2 * Lnnn < Ln)) {
                    if ((Ln > 4 * M && Ln > 4 * Lp && Ln > 4 * Lnn) || (Ln > 6 * Lp && Ln > 6 * Lnn))
                        return GEO_CLASS_B;
                } else if ((Ln > 2.5 * M && Ln > 2.5 * Lp && Ln > 2.5 * Lnn) || (Ln > 3 * Lp && Ln > 3 * Lnn)) {
                    return GEO_CLASS_B;
                }
            }
        }
        if (DEG95 < A && A < DEG170 && An < DEG170 && Ln > 6 * Lp && Ln > 2 * M)
            return GEO_CLASS_B;
    } else {
        if (even(code(i - 1)) && turn(i) == turn(i + 1) && Ln <= Lp && A < DEG170 && Lp > 0.8 * M)
            return GEO_CLASS_B;
        if (DEG95 < A && A < DEG170 && An < DEG170 && Lp > 6 * Ln && Lp >= 2 * M)
            return GEO_CLASS_B;
    }
    // 11
    if (Lp <= 1 || Ln <= 1 || S <= 3.5)
        return GEO_CLASS_C;
    // 12
    const double k = s.roughnessClass == 2 ? 1.6 : (s.roughnessClass == 3 ? 1.4 : 1.8);
    // Beside an axis-parallel segment the sharp-corner level decides, with a limit that falls as
    // the roughness class rises. Between two diagonals only a strong imbalance of the two lengths
    // makes a corner, and not after a C.
    if (even(code(i - 1)) || even(code(i))) {
        if (s.sharpCorner >= 2 && (Lp > k * M || Ln > k * M) && A < DEG135)
            return GEO_CLASS_B;
    } else if ((Lp > 6 * Ln || Ln > 6 * Lp) && !prevC) {
        return GEO_CLASS_B;
    }
    // 13, 14: axis-parallel segments
    const bool bothEven = even(code(i - 1)) && even(code(i));
    // The length limit in multiples of the mean, lowered for high corner levels, after a B and for
    // rougher chains. At corner level 4, after a B and in roughness class 3 it is 1.3 - 0.3 - 0.4
    // = 0.6, so with a mean of 10 a segment longer than 6 makes a corner.
    double k2 = 2.0;
    if (s.sharpCorner >= 2) {
        if (!(open && i < 2) && bothEven && !prevC && (Lpp > 2.5 * M || Lnn > 2.5 * M))
            return GEO_CLASS_B;
        k2 = 1.3;
    }
    if (prev == GEO_CLASS_B)
        k2 -= 0.3;
    if (s.roughnessClass == 3)
        k2 -= 0.4;
    else if (s.roughnessClass == 2)
        k2 -= 0.1;
    if (bothEven && A < DEG170 &&
        (Ln > k2 * M || Lp > k2 * M || (Ln > M && Ln > 3 * Lp) || (Lp > M && Lp > 3 * Ln)))
        return GEO_CLASS_B;
    // 15
    if (A > DEG170)
        return GEO_CLASS_C;
    // 16..20: corners by angle and size
    if (!prevC || s.sharpCorner >= 2) {
        // After a C these two tests apply only from corner level 2 on, which makes it harder to
        // leave a curve at low levels.
        if (A < DEG95 && (S >= 2 * M || (Lp >= 2.5 * tol && Ln >= 2.5 * tol)))
            return GEO_CLASS_B;
        if (A < DEG105 && (S >= 2.5 * M || (S >= 5 * tol && (An > DEG160 || An < DEG105))))
            return GEO_CLASS_B;
    }
    // From here on, the blunter the angle, the longer the two segments must be. At 115 degrees
    // with a mean of 10 this test fails on the angle, and the next one asks for a sum of 38, or
    // for one of its tolerance or neighbour conditions.
    if (A < DEG112 && (S >= 3 * M || S > 18 * tol || (S >= 8 * tol && (Ap > DEG160 || Ap < DEG105) && An > DEG160) ||
                       An < DEG105))
        return GEO_CLASS_B;
    if (A < DEG120 && (S >= 3.8 * M || S > 22 * tol ||
                       (S >= 11 * tol && (Ap > DEG165 || Ap < DEG105) && An > DEG165) || An < DEG105))
        return GEO_CLASS_B;
    if (A < DEG130 && (S >= 5 * M || S > 30 * tol ||
                       (Lp > 6 * tol && Ln > 6 * tol && (Ap > DEG165 || Ap < DEG105) && (An > DEG165 || An < DEG105))))
        return GEO_CLASS_B;
    // Exactly one of these bands applies to a point. A sum too short for its own band is not tried
    // against the blunter ones, whose limits are higher still.
    if (A < DEG140) {
        if (S >= 6 * M || S > 40 * tol)
            return GEO_CLASS_B;
    } else if (A < DEG150) {
        if (S >= 7 * M || S > 50 * tol)
            return GEO_CLASS_B;
    } else if (A < DEG160) {
        if (S >= 8 * M || S > 65 * tol)
            return GEO_CLASS_B;
    }
    if (A < DEG50 && Ln > 0.4 * M && Lp > 0.4 * M && S > 12 * tol)
        return GEO_CLASS_B;
    return result;
}

} // namespace

int16_t geoClassifyPoint(const GeoClassSettings& s, const GeoChainView& c, int16_t prev, int32_t i)
{
    const int32_t n = c.n;
    // The rules read at most three places to either side, so well inside the run the index needs
    // no wrapping. Both branches apply the same rules; a rule that reads further must widen this
    // test too.
    if (i >= 3 && i + 3 < n)
        return classifyPoint(s, c, prev, i, [](int32_t k) { return k; });
    return classifyPoint(s, c, prev, i, [n](int32_t k) { return wrap(k, n); });
}

namespace {

// One rewrite at position i of a scan; `full` when the whole window (four
// classes) is compared, which only happens at a scan's first position.
// Returns the lowest index rewritten (unwrapped) or INT32_MIN when nothing
// matched; wrapped is set when a rewrite reached past the end of the array.
bool fixClassWindow(int32_t i, int16_t* cls, int32_t n, bool full, bool& wrapped)
{
    auto at = [&](int32_t k) -> int16_t& { return cls[wrap(k, n)]; };
    const int16_t a = at(i - 2), b = at(i - 1), c = at(i), d = at(i + 1);
    // Packs the classes one per hex digit, so the patterns below read directly: 0x131 is B, T, B
    // around position i, and win puts the class at i - 2 in front.
    const int low = (b << 8) | (c << 4) | d;
    const int win = (a << 12) | low;
    auto mark = [&](int32_t k) {
        if (k < 0 || k >= n)
            wrapped = true;
    };
    // Four T in a row form no corner pair. The whole stretch becomes C, and the bound on end stops
    // the walk after n points, so a ring made only of T is covered once.
    if (full && win == 0x3333) {
        int32_t end = i + 1;
        while (end + 1 < i + 1 + n - 3 && at(end + 1) == GEO_CLASS_T)
            ++end;
        for (int32_t k = i - 2; k <= end; ++k) {
            at(k) = GEO_CLASS_C;
            mark(k);
        }
        geoDebugPrint(">>> MISTAKE-5 TTTT happens");
        return true;
    }
    // Three T in a row become B, C, B, a short curve between two corners. With fewer than four
    // points the window spans the whole run, so everything becomes C.
    if (low == 0x333) {
        if (n < 4) {
            at(i - 1) = at(i) = at(i + 1) = GEO_CLASS_C;
        } else {
            at(i - 1) = GEO_CLASS_B;
            at(i) = GEO_CLASS_C;
            at(i + 1) = GEO_CLASS_B;
        }
        mark(i - 1);
        mark(i + 1);
        return true;
    }
    // A T pair with a C right after it cannot be cut, since geoCutSpans refuses a T followed by a
    // C. The pair becomes B, C, so that the curve starts at the first of its points.
    if (full && win == 0x1332) {
        at(i - 1) = GEO_CLASS_B;
        at(i) = GEO_CLASS_C;
        mark(i - 1);
        return true;
    }
    if (full && win == 0x2332) {
        at(i - 1) = GEO_CLASS_C;
        at(i) = GEO_CLASS_C;
        mark(i - 1);
        geoDebugPrint(">>> MISTAKE-6 CTTC happens");
        return true;
    }
    // The mirror case: the pair lies between a curve and a corner, so its first point joins the
    // curve and its second becomes the corner.
    if (full && win == 0x2331) {
        at(i - 1) = GEO_CLASS_C;
        at(i) = GEO_CLASS_B;
        mark(i - 1);
        geoDebugPrint(">>> MISTAKE-7 CTTB happens");
        return true;
    }
    // A single T has no partner to make a rounded corner with. Between two C it joins the curve;
    // in the next rule, with a B on at least one side, it becomes B.
    if (low == 0x232) {
        at(i) = GEO_CLASS_C;
        return true;
    }
    if (low == 0x131 || low == 0x231 || low == 0x132) {
        at(i) = GEO_CLASS_B;
        return true;
    }
    return false;
}

} // namespace

int32_t geoCleanClassPatterns(int16_t* cls, int32_t n, int closed)
{
    if (cls == nullptr || n <= 0)
        return 0;
    // On an open run the end points are never the centre of a window; they are set to B after the
    // scans.
    const int32_t from = closed != 0 ? 0 : 1;
    const int32_t to = closed != 0 ? n - 1 : n - 2;
    // A scan restarts after each rewrite. Positions before the rewrite whose
    // windows it did not touch found nothing in the scan before, so the next
    // scan checks its first position (the only one with the whole window)
    // and resumes three positions before the rewrite.
    int32_t resume = from + 1;
    bool changed = true;
    // Terminates because each rewrite turns at least one T into B or C and none creates a T, so
    // there are at most as many rewrites as T points.
    while (changed) {
        changed = false;
        for (int32_t i = from; i <= to; ++i) {
            if (i > from && i < resume)
                i = resume;
            if (i > to)
                break;
            bool wrapped = false;
            if (fixClassWindow(i, cls, n, i == from, wrapped)) {
                changed = true;
                // A window at j reads up to j + 1, so a rewrite whose lowest changed point is i -
                // 1 can affect positions from i - 2 on; i - 3 leaves one to spare. After a rewrite
                // at 20 the next scan tests its first position and goes on at 17. A rewrite that
                // wrapped may have changed the other end, so nothing is skipped then.
                resume = wrapped ? from + 1 : std::max(from + 1, i - 3);
                break;
            }
        }
    }
    if (closed == 0) {
        // geoCutSpans starts its walk at point 0 and cannot start on a C, so an open run needs a B
        // here whatever the caller passed.
        cls[0] = GEO_CLASS_B;
        cls[n - 1] = GEO_CLASS_B;
    }
    return 0;
}

int32_t geoSpanStartIndex(const int16_t* cls, int32_t n)
{
    // First index found for each fallback pattern, in order of preference. A B with another B on
    // one side and a C on the other ends the search at once, since a line and a curve meet there.
    int32_t pref[4] = {-1, -1, -1, -1};
    for (int32_t i = 0; i < n; ++i) {
        const int16_t a = cls[wrap(i - 1, n)], b = cls[i], c = cls[wrap(i + 1, n)];
        const int w = (a << 8) | (b << 4) | c;
        switch (w) {
        case 0x112: // B-B-C
        case 0x211: // C-B-B
            return i;
        case 0x213:
        case 0x312:
            if (pref[0] < 0)
                pref[0] = i;
            break;
        case 0x133:
        case 0x331:
            if (pref[1] < 0)
                pref[1] = i;
            break;
        case 0x111:
        case 0x113:
        case 0x311:
        case 0x313:
            if (pref[2] < 0)
                pref[2] = i;
            break;
        // The last choice is a B between two C. A ring with such a B and nothing but C elsewhere
        // is cut into one curve that starts and ends at it.
        case 0x212:
            if (pref[3] < 0)
                pref[3] = i;
            break;
        default:
            break;
        }
    }
    for (int32_t p : pref)
        if (p >= 0)
            return p;
    // Every combination around a B is listed above, so this is reached only when the ring has no B
    // at all, for example when all its points are C.
    return 0;
}

void geoSpanFactor(int32_t n, const double* lengths, const int16_t* codes, int32_t first, int32_t last,
                   int roughnessClass, double tolerance, int closed, double& curveFactor, double& meanLength)
{
    // Makes last larger than first, so a span across the ring's end counts on and a span with last
    // equal to first covers the whole ring. n must be positive or the loop would not end.
    while (last <= first)
        last += n;
    double sum = 0.0;
    int64_t turns = 0;
    // Starts one segment before the span and runs to the one after it, so the turns at both
    // boundary points are included.
    for (int32_t h = first - 1; h <= last; ++h) {
        // An open run has no segment before its first point or after its
        // last one (the closing entry would join its two ends).
        if (closed == 0 && (h < 0 || h > n - 2))
            continue;
        const int32_t a = wrap(h, n), b = wrap(h + 1, n);
        sum += lengths[a];
        // The last segment of an open run still adds its length, but no segment follows it that it
        // could turn into.
        if (closed == 0 && h + 1 > n - 2)
            continue;
        const int d = geoDirectionDistance(codes[a] - codes[b]);
        // A right-angle turn between two axis-parallel segments counts double: codes 0 and 2 add
        // 4, while the diagonals 1 and 3 add only 2. Stair steps thus raise the factor.
        turns += (d == 2 && even(codes[a]) && even(codes[b])) ? 4 : d;
    }
    const int32_t m = last - first + 1;
    meanLength = sum / m;
    const double t = std::round(static_cast<double>(turns) / m);
    // Example: 12 turn units over 6 points give t = 2 and F = 0.85. A mean length of 5 tolerances
    // adds 0.4, and roughness class 3 adds 0.2, which makes 1.45.
    double F = 0.425 * t;
    if (meanLength < 3.5 * tolerance)
        F += 0.2;
    else if (meanLength < 7 * tolerance)
        F += 0.4;
    else
        F += 0.6;
    if (roughnessClass == 3)
        F += 0.2;
    else if (roughnessClass == 1)
        F -= 0.2;
    curveFactor = std::clamp(F, 0.2, 2.5);
}

GeoStatus geoCutSpans(const int16_t* cls, int32_t s, const GeoChainView& c, int roughnessClass, double tolerance,
                      int closed, std::vector<GeoFitSpan>& spans)
{
    return guarded([&]() -> GeoStatus {
        const int32_t n = c.n;
        auto K = [&](int32_t k) { return cls[wrap(k, n)]; };
        auto append = [&](int16_t kind, int32_t first, int32_t last) {
            GeoFitSpan span;
            span.kind = kind;
            span.first = wrap(first, n);
            span.last = wrap(last, n);
            finishSpan(span, c, roughnessClass, tolerance, closed);
            spans.push_back(span);
        };
        // With a start from geoSpanStartIndex this means that the ring has no B. There is no
        // corner to cut at, so one curve runs from s round to s.
        if (closed != 0 && K(s) == GEO_CLASS_C) {
            GeoFitSpan span;
            span.kind = GEO_SPAN_CURVE;
            span.first = span.last = s;
            span.endAngle = c.angles[s];
            geoSpanFactor(n, c.lengths, c.codes, s, s, roughnessClass, tolerance, closed, span.curveFactor,
                          span.meanLength);
            spans.push_back(span);
            return GEO_OK;
        }
        // On a ring t runs on without wrapping up to s + n, which is s again; append wraps the
        // indexes. On an open run the inner scans stop one point early, and when they find nothing
        // the span ends at the last point.
        const int32_t stop = closed != 0 ? s + n : n - 1;
        const int32_t scanEnd = closed != 0 ? s + n : n - 2;
        int32_t t = s;
        while (t < stop) {
            const int16_t ct = K(t);
            // The last point of the ring has only the start left to connect to, so its span is
            // chosen from these two classes and closes the walk.
            if (closed != 0 && t == s + n - 1) {
                const int16_t cs = K(s);
                if (ct == GEO_CLASS_B) {
                    append(cs == GEO_CLASS_C ? GEO_SPAN_CURVE : GEO_SPAN_LINE, t, s);
                } else if (ct == GEO_CLASS_T) {
                    if (cs == GEO_CLASS_C) {
                        geoDebugPrint("!!!!! MISTAKE1 T-C error !!!!!");
                        return GEO_BAD_CODE;
                    }
                    append(cs == GEO_CLASS_T ? GEO_SPAN_ROUND_CORNER : GEO_SPAN_LINE, t, s);
                } else {
                    geoDebugPrint("!!!!! MISTAKE2 Should NOT end with C !!!!!");
                    return GEO_BAD_CODE;
                }
                break;
            }
            if (ct == GEO_CLASS_C) {
                geoDebugPrint("!!!!! MISTAKE4 Should NOT start with C !!!!!");
                return GEO_BAD_CODE;
            }
            const int16_t cn = K(t + 1);
            int16_t kind = GEO_SPAN_LINE;
            int32_t end = -1;
            if (cn == GEO_CLASS_T) {
                kind = ct == GEO_CLASS_T ? GEO_SPAN_ROUND_CORNER : GEO_SPAN_LINE;
                end = t + 1;
            } else if (cn == GEO_CLASS_C) {
                if (ct == GEO_CLASS_T) {
                    geoDebugPrint("!!!!! MISTAKE3 T-C error !!!!!");
                    return GEO_BAD_CODE;
                }
                kind = GEO_SPAN_CURVE;
                for (int32_t i = t + 2; i <= scanEnd; ++i)
                    if (K(i) != GEO_CLASS_C) {
                        end = i;
                        break;
                    }
            } else {
                // A line takes in consecutive B points. It ends on a T itself but one point before
                // a C, because the last B is also the first point of the curve.
                for (int32_t i = t + 2; i <= scanEnd; ++i) {
                    if (K(i) == GEO_CLASS_T) {
                        end = i;
                        break;
                    }
                    if (K(i) == GEO_CLASS_C) {
                        end = i - 1;
                        break;
                    }
                }
            }
            if (end < 0)
                end = stop;
            end = std::min(end, stop);
            append(kind, t, end);
            t = end;
        }
        return GEO_OK;
    });
}

GeoStatus geoClassifyChain(const GeoClassSettings& s, const GeoPointChain& chain, std::vector<GeoFitSpan>& spans)
{
    LockedChain lc(chain);
    if (!lc.complete())
        return GEO_NOT_FOUND;
    const GeoChainView& c = lc.view;
    const int32_t n = c.n;
    if (s.closed == 0 && n < 2)
        return GEO_BAD_ARG;
    HGLOBAL block = geoMovableAllocArray(n, sizeof(int16_t));
    if (block == nullptr)
        return GEO_NO_MEMORY;
    GeoStatus status = GEO_OK;
    {
        // The inner scope destroys the lock on the class array before the block is freed below.
        GeoLocked<int16_t> cls(block);
        int32_t start = 0;
        if (s.closed == 0) {
            // The class of a point depends on the one before it, so the scan runs forward and
            // treats the first end as a corner.
            int16_t prev = GEO_CLASS_B;
            for (int32_t i = 1; i <= n - 2; ++i)
                prev = cls[i] = geoClassifyPoint(s, c, prev, i);
            cls[0] = GEO_CLASS_B;
            cls[n - 1] = GEO_CLASS_B;
            geoCleanClassPatterns(cls.get(), n, 0);
        } else {
            int32_t first = 0;
            // The class of the first point after a B, found by the search
            // (the scan below starts there after a B).
            int16_t firstAfterB = 0;
            bool found = false;
            // A ring has no natural first point, yet each class depends on the previous one. The
            // search looks for a point that gets the same class after a C and after a B, so that
            // the scan can begin there without knowing what precedes it. If none exists, the scan
            // begins at point 0 as if after a B.
            for (int32_t i = 0; i < n; ++i) {
                const int16_t afterC = geoClassifyPoint(s, c, GEO_CLASS_C, i);
                if (afterC == GEO_CLASS_T)
                    continue;
                const int16_t afterB = geoClassifyPoint(s, c, GEO_CLASS_B, i);
                if (afterC == afterB) {
                    first = i;
                    firstAfterB = afterB;
                    found = true;
                    break;
                }
            }
            int16_t prev = GEO_CLASS_B;
            for (int32_t k = 0; k < n; ++k) {
                const int32_t i = wrap(first + k, n);
                prev = cls[i] = k == 0 && found ? firstAfterB : geoClassifyPoint(s, c, prev, i);
            }
            geoCleanClassPatterns(cls.get(), n, 1);
            start = geoSpanStartIndex(cls.get(), n);
        }
        status = geoCutSpans(cls.get(), start, c, s.roughnessClass, s.tolerance, s.closed, spans);
    }
    geoMovableFree(block);
    return status;
}

GeoStatus geoSplitCurvesAtSharpPoints(const GeoPointChain& chain, int roughnessClass, double tolerance, int closed,
                                      std::vector<GeoFitSpan>& spans)
{
    LockedChain lc(chain);
    const GeoChainView& c = lc.view;
    // The turns are not read in this pass, so a chain without them is accepted.
    if (c.lengths == nullptr || c.angles == nullptr || c.codes == nullptr || c.n <= 0)
        return GEO_NOT_FOUND;
    const int32_t n = c.n;
    return guarded([&]() -> GeoStatus {
        std::vector<GeoFitSpan> out;
        bool split = false;
        for (const GeoFitSpan& span : spans) {
            if (span.kind != GEO_SPAN_CURVE) {
                out.push_back(span);
                continue;
            }
            int32_t last = span.last;
            while (last <= span.first)
                last += n;
            int32_t pieceStart = span.first;
            // The limit comes from the mean of the uncut curve and stays the same for all its
            // pieces.
            const double limit = 0.6 * span.meanLength;
            // Only points strictly inside are tested; the boundaries already separate spans.
            for (int32_t j = span.first + 1; j < last; ++j) {
                const int32_t w = wrap(j, n);
                if (c.angles[w] < DEG45 && (c.lengths[w] > limit || c.lengths[wrap(j - 1, n)] > limit)) {
                    GeoFitSpan piece;
                    piece.kind = j - pieceStart == 1 ? GEO_SPAN_LINE : GEO_SPAN_CURVE;
                    piece.first = wrap(pieceStart, n);
                    piece.last = w;
                    piece.endAngle = c.angles[w];
                    out.push_back(piece);
                    pieceStart = j;
                    split = true;
                }
            }
            if (pieceStart == span.first) {
                out.push_back(span);
            } else {
                GeoFitSpan piece;
                piece.kind = last - pieceStart == 1 ? GEO_SPAN_LINE : GEO_SPAN_CURVE;
                piece.first = wrap(pieceStart, n);
                piece.last = wrap(last, n);
                piece.endAngle = c.angles[piece.last];
                out.push_back(piece);
            }
        }
        // Without a split the list keeps its factors untouched; the copy is simply dropped.
        if (!split)
            return GEO_OK;
        for (GeoFitSpan& span : out)
            if (span.kind == GEO_SPAN_CURVE)
                geoSpanFactor(n, c.lengths, c.codes, span.first, span.last, roughnessClass, tolerance, closed,
                              span.curveFactor, span.meanLength);
        spans.swap(out);
        return GEO_OK;
    });
}

GeoStatus geoReviseSpanBounds(const GeoClassSettings& s, const GeoPointChain& chain, std::vector<GeoFitSpan>& spans)
{
    if (spans.size() < 2)
        return GEO_OK;
    LockedChain lc(chain);
    if (!lc.complete())
        return GEO_NOT_FOUND;
    const GeoChainView& c = lc.view;
    const int32_t n = c.n;
    // The retest leaves out the clip rule, and marking the run as closed lifts the index limits
    // that the rules set for open runs.
    GeoClassSettings retest = s;
    retest.flags &= ~GEO_SPAN_FLAG_CLIP;
    retest.closed = 1;
    return guarded([&]() -> GeoStatus {
        const int32_t count = static_cast<int32_t>(spans.size());
        auto removed = [&](int32_t k) { return spans[k].first == -1 && spans[k].last == -1; };
        // A removed span stays in the vector with both indexes at -1, so positions and the
        // references cs and fs remain valid during the walk. The real clearing out follows at the
        // end.
        auto remove = [&](int32_t k) { spans[k].first = spans[k].last = -1; };
        // The span after k that is still in the list (wrapping on a closed
        // list), or -1.
        auto following = [&](int32_t k) {
            for (int32_t step = 1; step < count; ++step) {
                int32_t j = k + step;
                if (j >= count) {
                    if (s.closed == 0)
                        return -1;
                    j -= count;
                }
                if (!removed(j))
                    return j;
            }
            return -1;
        };
        bool changed = false;
        int32_t ci = 0;
        // Each span becomes current at most once after its predecessor moved
        // on; the guard bounds the walk to one lap.
        int32_t visited = 0;
        // Each turn either removes a span or counts as a visit, so the walk ends. After a merge
        // the same span stays current and is tested against its new neighbour.
        while (ci >= 0 && visited < count) {
            if (removed(ci))
                break;
            const int32_t fi = following(ci);
            if (fi < 0 || fi == ci)
                break;
            // Coming round to a span other than 0 means that span 0 was removed, and the lap is
            // over.
            if (s.closed != 0 && fi < ci && fi != 0)
                break;
            GeoFitSpan& cs = spans[ci];
            GeoFitSpan& fs = spans[fi];
            auto advance = [&]() {
                ++visited;
                if (s.closed != 0 && fi <= ci)
                    ci = -1;
                else
                    ci = fi;
            };
            if (cs.kind == GEO_SPAN_CURVE) {
                // The boundary is judged as the next point of the curve. If it now comes out as C
                // it is no corner any more, and the curve continues through it.
                if (geoClassifyPoint(retest, c, GEO_CLASS_C, cs.last) == GEO_CLASS_C) {
                    changed = true;
                    if (fs.kind == GEO_SPAN_CURVE) {
                        cs.last = fs.last;
                        cs.endAngle = fs.endAngle;
                        remove(fi);
                    } else {
                        cs.last = wrap(cs.last + 1, n);
                        cs.endAngle = c.angles[cs.last];
                        fs.first = cs.last;
                        if (fs.first == fs.last)
                            remove(fi);
                        else
                            advance();
                    }
                } else {
                    advance();
                }
            } else if (cs.kind == GEO_SPAN_LINE && fs.kind == GEO_SPAN_CURVE) {
                // Here the boundary is judged as a point after a corner. If it comes out as C it
                // belongs to the curve, so the line gives up its last segment: 2..6 and 6..12
                // become 2..5 and 5..12.
                if (geoClassifyPoint(retest, c, GEO_CLASS_B, cs.last) == GEO_CLASS_C) {
                    changed = true;
                    cs.last = wrap(cs.last - 1, n);
                    cs.endAngle = c.angles[cs.last];
                    fs.first = wrap(fs.first - 1, n);
                    if (cs.first == cs.last)
                        remove(ci);
                }
                advance();
            } else if (cs.kind == GEO_SPAN_LINE && fs.kind == GEO_SPAN_LINE) {
                changed = true;
                cs.last = fs.last;
                cs.endAngle = fs.endAngle;
                remove(fi);
            } else {
                advance();
            }
        }
        if (!changed)
            return GEO_OK;
        std::vector<GeoFitSpan> out;
        // Drops removed spans and those shrunk to a point, which both have first equal to last.
        for (const GeoFitSpan& span : spans)
            if (span.first != span.last)
                out.push_back(span);
        // A curve merged round the whole ring also has first equal to last and was dropped with
        // the others. It is brought back here; first >= 0 tells it from a removed span.
        if (out.empty()) {
            for (const GeoFitSpan& span : spans)
                if (span.kind == GEO_SPAN_CURVE && span.first >= 0) {
                    out.push_back(span);
                    break;
                }
        }
        spans.swap(out);
        return GEO_OK;
    });
}
