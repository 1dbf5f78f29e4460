/*
 * Shortens the closed ring of axis-parallel runs that bounds an outline by folding small bumps,
 * notches and stair steps into the longer runs beside them. geoCleanRuns picks a roughness class
 * from the mean run length, repeats geoCleanRunsPass on its own output and classifies the result
 * again. A pass turns the directions into one turn bit per run, slides an 8-bit window over them,
 * looks up a pattern code and lets geoRunShape test the run lengths before it rewrites the runs.
 * Where runs meet at right angles, each rewrite keeps the net displacement, so the ring stays
 * closed.
 */
#include "shapecore/vectorize/run_cleanup.h"
#include "shapecore/vectorize/fit_records.h"
#include "shapecore/vectorize/kept_arrays.h"

#include <new>

namespace {

inline int32_t wrap(int64_t i, int32_t n) { return geoWrapRing(i, n); }

// True when the side named by `kind` is the one the pattern first turns to: the codes whose first
// turn bit is 1 go with kind 2, those starting with 0 with kind 1. Codes 14 and up give false;
// their rules don't use the result.
bool matchesKind(int code, uint32_t kind)
{
    switch (code) {
    case 1: case 3: case 6: case 8: case 10: case 13: return kind == 2;
    case 2: case 4: case 7: case 9: case 11: case 12: return kind == 1;
    default: return false;
    }
}

} // namespace

// Here 2 lowers y and 6 raises it, the reverse of geoDirectionCode. Any value other than 0, 2 or 4
// also raises y.
void geoMoveAlongDirection(double distance, GeoXY* point, uint8_t direction)
{
    switch (direction) {
    case 0: point->x += distance; break;
    case 2: point->y -= distance; break;
    case 4: point->x -= distance; break;
    default: point->y += distance; break;
    }
}

// Walks runs 0 to k - 1 from the point. k may exceed n: the index wraps, and a full lap of a
// closed ring adds nothing to the position.
void geoAdvanceAlongRuns(int32_t n, int32_t k, GeoXY* point, const int32_t* lengths, const uint8_t* directions)
{
    for (int32_t i = 0; i < k; ++i) {
        int32_t j = wrap(i, n);
        geoMoveAlongDirection(lengths[j], point, directions[j]);
    }
}

void geoTurnBits(const uint8_t* directions, int32_t n, std::vector<uint8_t>& bits)
{
    bits.assign(static_cast<size_t>(n) + 1, 0);
    // Written through a plain pointer: byte stores may alias the vector
    // itself, so each store through it would reload its address (and the
    // address of a thread's own vector is looked up by a call).
    uint8_t* out = bits.data();
    for (int32_t i = 0; i < n; ++i) {
        // The mask makes a negative difference usable: from direction 6 to 0 it is -6, and -6 & 7
        // = 2, the same turn as from 0 to 2. A difference of 6, the opposite turn, gives bit 0.
        int d = (directions[i] - directions[wrap(i - 1, n)]) & 7;
        out[i] = d == 2 || d == 4;
    }
    // The extra entry repeats the first bit, so reading one past the last run needs no wrap.
    out[n] = out[0];
}

namespace {

// geoPushTurnBits for the cleanup pass's inner loop, inlined there.
inline void pushTurnBits(int32_t k, int32_t n, int32_t& position, const uint8_t* bits, uint32_t& window)
{
    // The newest bit enters at the bottom, so after eight pushes bit 7 is the turn into the oldest
    // run. `position` is the next bit to read; a ring shorter than 8 simply repeats, so 4 runs
    // fill the window twice.
    for (int32_t i = 0; i < k; ++i) {
        window = 2 * window + bits[position];
        position = position + 1 >= n ? 0 : position + 1;
    }
}

} // namespace

void geoPushTurnBits(int32_t k, int32_t n, int32_t* position, const uint8_t* bits, uint32_t* window)
{
    pushTurnBits(k, n, *position, bits, *window);
}

namespace {

// The pattern code of a window under one mode, by the table's rows.
constexpr int patternCodeOf(int mode, uint32_t w)
{
    // Longest patterns are tried first, and a window that matches none falls through to shorter
    // prefixes, down to the top two bits, which always give a code. Window 0x66 (01100110) is 2 in
    // mode 6, but in mode 3 only its first four bits 0110 match, giving 7.
    if (mode >= 6) {
        if (w == 0x66)
            return 2;
        if (w == 0x99)
            return 1;
    }
    if (mode >= 3) {
        if ((w >> 3) == 0x0A)
            return 4;
        if ((w >> 3) == 0x15)
            return 3;
    }
    if (mode >= 2) {
        switch (w >> 4) {
        case 0x2: return 11;
        case 0x4: return 9;
        case 0x6: return 7;
        case 0x9: return 6;
        case 0xB: return 8;
        case 0xD: return 10;
        default: break;
        }
    }
    if (mode >= 1) {
        switch (w >> 5) {
        case 1: return 16;
        case 2: return 12;
        case 3: return 15;
        case 4: return 14;
        case 5: return 13;
        case 6: return 17;
        default: break;
        }
    }
    constexpr int top2[4] = {21, 19, 18, 20};
    return top2[w >> 6];
}

// The codes of all 256 windows for the modes 0, 1, 2, 3 and 6 (the modes
// 4 and 5 read as 3, any higher one as 6): the cleanup and the polygon
// builder ask for one code per run of every outline.
struct PatternTable {
    uint8_t code[5][256] = {};
    constexpr PatternTable()
    {
        constexpr int modes[5] = {0, 1, 2, 3, 6};
        for (int m = 0; m < 5; ++m)
            for (uint32_t w = 0; w < 256; ++w)
                code[m][w] = static_cast<uint8_t>(patternCodeOf(modes[m], w));
    }
};

constexpr PatternTable kPatterns;

} // namespace

int geoTurnPatternCode(int mode, uint32_t window)
{
    // Negative modes read as 0, which keeps the row index inside the table.
    const int row = mode >= 6 ? 4 : mode >= 3 ? 3 : mode < 0 ? 0 : mode;
    // Callers keep shifting bits into a 32-bit window; only the latest eight count.
    return kPatterns.code[row][window & 0xFF];
}

namespace {

// The rules with run k after c read through r(k).
template <class Run>
[[gnu::always_inline]] inline void runShapeWith(const GeoRunShapeIn& in, int* shape, int32_t* consumed, Run r)
{
    // r(-1) is the run before the pattern and r(0) its first run. With S below 3 the corner rules
    // ask for longer neighbours, and S = 0 turns off shapes 4 to 7.
    const int S = in.sharpCorner, K = in.roughness;
    const bool lenient = S < 3;
    const double tol = in.tolerance;
    *shape = 0;
    *consumed = 1;
    int code = in.code;
    // A rule that fails hands over to the code of a shorter prefix of the same window, as
    // patternCodeOf would give it: 1 (10011001) goes to 6 (1001), then 14 (100), then 18 (10).
    // Every path ends at 18 to 21, so the guard is never reached. Changing a code in the table
    // means changing these steps too.
    for (int guard = 0; guard < 16; ++guard) {
        const bool m = matchesKind(code, in.kind);
        // Ties are accepted only when the pattern's side matches `kind`. A bump and its mirror
        // image with equal lengths can therefore be treated differently.
        auto ge = [m](int64_t a, int64_t b) { return m ? a >= b : a > b; };
        auto le = [m](int64_t a, int64_t b) { return m ? a <= b : a < b; };
        auto lim = [m](int64_t x, int64_t y) { return m ? x : y; };
        switch (code) {
        case 1:
        case 2:
            // Two one-pixel bumps in a row: r(0) cancels r(2) and r(4) cancels r(6), so all eight
            // runs fold into the run before them.
            if (r(0) == 1 && r(2) == 1 && r(4) == 1 && r(6) == 1 && ge(r(7), r(5)) && ge(r(-1), r(1))
                && (ge(2 * (r(-1) + r(7)), 7 * (r(1) + r(3) + r(5)))
                    || ge(2 * (r(-1) + r(7) + r(3)), 9 * (r(1) + r(5))))) {
                *shape = 13;
                *consumed = 8;
                return;
            }
            code = code == 1 ? 6 : 7;
            continue;
        case 3:
        case 4: {
            const int64_t P = lenient ? 6 : 4;
            // A corner cut by single-pixel steps. With S below 3, neighbours of 8 and 9 sum to 17
            // and pass only on the matching side; the other side needs 18.
            if (S != 0 && r(0) == 1 && r(1) == 1 && r(2) == 1 && r(3) == 1 && ge(r(-1), P) && ge(r(4), P)
                && ge(r(-1) + r(4), lenient ? 17 : 15)) {
                *shape = 5;
                *consumed = 5;
                return;
            }
            code = code == 3 ? 13 : 12;
            continue;
        }
        case 6:
        case 7: {
            const int64_t a = K == 1 ? 5 : 11, b = K == 1 ? 1 : 3;
            // A bump or notch whose two sides are equal, so removing it leaves the line where it
            // was. The sides may be 1 or 2 long; `side` then compares the top r(1) with the runs
            // around it, and K = 1 uses its own ratio.
            bool base = r(0) == r(2)
                && ((r(0) == 1 && (r(4) >= 5 || r(-2) >= 5))
                    || (r(2) == 2 && r(1) <= lim(3, 2) && ge(r(-1), 8 * r(1)) && ge(r(3), 8 * r(1))));
            bool side = (le(a * r(1), b * (r(-1) + r(3))) && ge(2 * r(3), r(1)) && ge(2 * r(-1), r(1)))
                || (ge(r(-2), 2 * r(1)) && ge(r(3), 2 * r(1)) && ge(2 * r(3) + 2 * r(-2), 9 * r(1)))
                || (ge(r(4), 2 * r(1)) && ge(r(-1), 2 * r(1)) && ge(2 * r(-1) + 2 * r(4), 9 * r(1)));
            if (base && side) {
                *shape = 8;
                *consumed = 4;
                return;
            }
            // Sides of 1 and 2 can't cancel; the bump is reduced to a single one-pixel step.
            if (r(2) + r(0) == 3 && 3 * r(1) < r(3) && 3 * r(1) < r(-1) && 7 * r(1) < r(-1) + r(3)) {
                *shape = 22;
                *consumed = 4;
                return;
            }
            // A spike one pixel wide may be deeper, up to twice the tolerance: at tolerance 2 a
            // depth of 3 passes if both neighbours are at least 6 and together exceed 18.
            if (r(0) == r(2) && r(0) < 2 * tol && r(1) == 1 && r(3) >= 2 * r(2) && r(-1) >= 2 * r(0)
                && 6 * r(0) < r(-1) + r(3)) {
                *shape = 23;
                *consumed = 4;
                return;
            }
            code = code == 6 ? 14 : 15;
            continue;
        }
        case 8:
        case 9: {
            const int64_t v = K == 3 ? 2 : 5, B = K == 3 ? 1 : 2, k = K == 3 ? 4 : 10;
            // A two-run step before a corner whose far run r(3) turns back. v / B is the required
            // length ratio, 2 for K = 3 and 2.5 otherwise, kept in integers.
            bool first = (r(0) == 1 || r(1) == 1 || (r(0) == 2 && r(1) == 2 && ge(B * r(3), k)))
                && ge(B * r(-1), v * r(1)) && ge(B * r(2), v * r(0)) && ge(r(-1) + r(2), 4 * r(0) + 4 * r(1))
                && (lenient ? v * r(1) < B * r(3) : 3 * r(1) < 2 * r(3));
            bool second = r(0) == 1 && r(1) == 1 && r(-1) >= lim(2, 3) && r(2) >= lim(2, 3)
                && r(-1) + r(2) >= lim(8, 9) && (lenient ? r(3) > 2 : r(3) > 1);
            if (S != 0 && (first || second)) {
                *shape = 6;
                *consumed = 3;
                return;
            }
            code = code == 8 ? 13 : 12;
            continue;
        }
        case 10:
        case 11: {
            const int64_t v = K == 3 ? 2 : 5, B = K == 3 ? 1 : 2, k = K == 3 ? 4 : 10;
            // The test of codes 8 and 9 read backwards: r(3), r(2), r(1), r(0), r(-1) take the
            // places of r(-1), r(0), r(1), r(2), r(3). The step lies after r(0), so the pass
            // leaves the previous run alone.
            bool first = (r(2) == 1 || r(1) == 1 || (r(2) == 2 && r(1) == 2 && ge(B * r(-1), k)))
                && ge(B * r(3), v * r(1)) && ge(B * r(0), v * r(2)) && ge(r(0) + r(3), 4 * r(1) + 4 * r(2))
                && (lenient ? v * r(1) < B * r(-1) : 3 * r(1) < 2 * r(-1));
            bool second = r(2) == 1 && r(1) == 1 && r(3) >= lim(2, 3) && r(0) >= lim(2, 3)
                && r(0) + r(3) >= lim(8, 9) && (lenient ? r(-1) > 2 : r(-1) >= 2);
            if (S != 0 && (first || second)) {
                *shape = 7;
                *consumed = 4;
                return;
            }
            code = code == 10 ? 17 : 16;
            continue;
        }
        case 12:
        case 13: {
            const int64_t a = lenient ? 7 : 3, b = lenient ? 1 : 0;
            // With S below 3 each neighbour must be 3.5 times the step run parallel to it and both
            // together 4 times the step; otherwise 3 and 3.5. Neighbours of 5 and 4 around a 1, 1
            // step pass: 10 >= 7, 8 >= 7 and 9 >= 8.
            if (S != 0 && (r(0) == 1 || r(1) == 1) && ge((b + 1) * r(-1), a * r(1)) && ge((b + 1) * r(2), a * r(0))
                && ge((2 - b) * (r(-1) + r(2)), (lenient ? 4 : 7) * (r(1) + r(0)))) {
                *shape = 4;
                *consumed = 3;
                return;
            }
            code = code == 12 ? 19 : 18;
            continue;
        }
        case 14:
        case 15:
        case 16:
        case 17:
            // A one-pixel overshoot at a corner. The lower bounds on r(-1) and r(2) matter because
            // the pass subtracts a pixel from one of them, and the run must stay positive.
            if (K != 1 && r(0) == 1 && r(1) == 1 && r(-1) > 2 && r(2) >= 3 && r(-1) + r(2) >= 8) {
                *shape = code <= 15 ? 9 : 10;
                *consumed = 3;
                return;
            }
            code = code == 14 ? 18 : code == 15 ? 19 : code == 16 ? 21 : 20;
            continue;
        case 18:
        case 19:
            // The remaining codes report a shape in polygon mode only. In cleanup mode they leave
            // shape 0 with one run consumed, so the pass copies the run.
            if (in.mode == GEO_SHAPE_POLYGON
                && (r(0) == 1 || r(1) == 1 || (r(0) == 2 && r(1) == 2 && K != 1)
                    || ((in.nextCode == 16 || in.nextCode == 17) && r(-1) == 1 && r(1) <= 2))) {
                *shape = code == 18 ? 1 : 2;
                *consumed = 1;
            }
            return;
        case 20:
        case 21:
            if (in.mode == GEO_SHAPE_POLYGON) {
                *shape = code == 20 ? 14 : 15;
                *consumed = 1;
            }
            return;
        default:
            return;
        }
    }
}

} // namespace

void geoRunShape(const GeoRunShapeIn& in, int* shape, int32_t* consumed)
{
    // The rules read runs c-2 .. c+7; away from the ring's seam they are
    // read in place (a version of the rules of its own, without a test per
    // read), elsewhere each index is brought round the ring.
    if (in.c >= 2 && static_cast<int64_t>(in.c) + 7 < in.n) {
        const int32_t* here = in.lengths + in.c;
        runShapeWith(in, shape, consumed, [here](int k) -> int64_t { return here[k]; });
        return;
    }
    runShapeWith(in, shape, consumed,
                 [&in](int k) -> int64_t { return in.lengths[wrap(static_cast<int64_t>(in.c) + k, in.n)]; });
}

// One pass over the ring, starting at run s. The output begins with run s instead of run 0, so the
// caller has to move the outline's start point by as many runs. The output arrays must not be the
// input ones, since they are cleared before the input is read. Returns 2 when something was merged
// and GEO_FIT_REJECTED when the output is only a rotated copy.
GeoStatus geoCleanRunsPass(int32_t n, int sharpCorner, int roughness, uint32_t kind, int32_t s,
                           const uint8_t* directions, const int32_t* lengths, std::vector<uint8_t>& outDirections,
                           std::vector<int32_t>& outLengths, double tolerance)
{
    // Kept from one pass to the next (every entry is set below); given back
    // when a very long outline grew it.
    thread_local std::vector<uint8_t> bits;
    struct Trim {
        ~Trim() { geoTrimKept(kGeoKeptRuns, bits); }
    } trim;
    // Read through a plain pointer: every use of the thread's own array by
    // name would look its address up again.
    const uint8_t* turnBits = nullptr;
    try {
        geoTurnBits(directions, n, bits);
        // Taken after geoTurnBits, which may reallocate the array.
        turnBits = bits.data();
        outDirections.clear();
        outLengths.clear();
        // No step writes more runs than it consumes, so n entries are enough: the later
        // push_backs, outside the try block, can't allocate, and `prev` below stays valid.
        outDirections.reserve(static_cast<size_t>(n));
        outLengths.reserve(static_cast<size_t>(n));
    } catch (const std::bad_alloc&) {
        return GEO_NO_MEMORY;
    }
    auto L = [&](int64_t i) -> int32_t { return lengths[wrap(i, n)]; };
    auto D = [&](int64_t i) -> uint8_t { return directions[wrap(i, n)]; };
    auto put = [&](uint8_t d, int32_t len) {
        outDirections.push_back(d);
        outLengths.push_back(len);
    };
    // Run s is written unexamined so that the first pattern has a previous run to grow.
    put(D(s), L(s));
    int64_t c = s + 1;
    int32_t position = wrap(c, n);
    uint32_t window = 0;
    // From here on bit 7 of the window is the turn into run c and bit 0 the turn into run c + 7.
    pushTurnBits(8, n, position, turnBits, window);
    int64_t counted = 1;
    bool merged = false;
    GeoRunShapeIn in;
    in.sharpCorner = sharpCorner;
    in.tolerance = tolerance;
    in.lengths = lengths;
    in.n = n;
    in.mode = GEO_SHAPE_CLEANUP;
    in.roughness = roughness;
    in.kind = kind;
    while (counted < n) {
        in.code = kPatterns.code[4][window & 0xFF]; // geoTurnPatternCode(6, window)
        // c itself runs past n; the wrapped index is what geoRunShape needs to choose its in-place
        // reads.
        in.c = wrap(c, n);
        int shape = 0;
        int32_t used = 1;
        geoRunShape(in, &shape, &used);
        // Run s is already in the output and may have changed, so no pattern may reach it. The
        // runs left are copied without merging, which is why small steps just before s survive
        // this pass.
        if (counted + used >= n) {
            // The last element reaches round to the start: copy the rest as it is.
            for (; counted < n; ++counted, ++c)
                put(D(c), L(c));
            break;
        }
        auto r = [&](int k) { return L(c + k); };
        int32_t& prev = outLengths.back();
        switch (shape) {
        // The even runs cancel in pairs and the odd ones all point the way of the previous run.
        case 13: prev += r(1) + r(3) + r(5) + r(7); break;
        case 4:
        // Moves the step's parallel part into the run before it: 5, 1, 1, 4 becomes 6, 5.
        case 6:
            prev += r(1);
            put(D(c), r(0) + r(2));
            break;
        case 5:
            prev += r(1) + r(3);
            put(D(c), r(0) + r(2) + r(4));
            break;
        case 7:
            put(D(c), r(0) + r(2));
            put(D(c + 1), r(1) + r(3));
            break;
        case 8:
        case 23: prev += r(1) + r(3); break;
        case 9:
            prev += r(1);
            put(D(c + 2), r(2) - r(0));
            // The first run goes one way and the third back, so only the difference remains.
            break;
        case 10:
            // r(1) runs against the previous run, so it is taken off that run.
            prev -= r(1);
            put(D(c), r(0) + r(2));
            break;
        case 22:
            // The step keeps the direction of the longer side: with sides 2 and 1 it comes before
            // the joined top, with 1 and 2 after it.
            if (r(2) < r(0)) {
                put(D(c), r(0) - r(2));
                put(D(c + 1), r(1) + r(3));
            } else {
                prev += r(1);
                put(D(c + 2), r(2) - r(0));
                put(D(c + 1), r(3));
            }
            break;
        default: put(directions[in.c], lengths[in.c]); break; // D(c), r(0): c is in.c round the ring
        }
        if (shape != 0)
            merged = true;
        // The count, the index and the window must advance by the same number of runs, or the
        // codes would no longer describe run c.
        counted += used;
        c += used;
        pushTurnBits(used, n, position, turnBits, window);
    }
    return merged ? 2 : GEO_FIT_REJECTED;
}

// Copies the runs to the outputs and cleans them there, moving `start` along when it is given. The
// returned status is that of the last pass, so GEO_FIT_REJECTED can follow passes that did merge.
// On a failed pass `roughness` isn't written, though `start` may have moved.
GeoStatus geoCleanRuns(const int32_t* lengths, int sharpCorner, int16_t fitFlags, const uint8_t* directions,
                       int32_t n, uint32_t kind, std::vector<uint8_t>& outDirections,
                       std::vector<int32_t>& outLengths, int* roughness, GeoXY* start, double tolerance)
{
    const int S = sharpCorner;
    const double tol = tolerance;
    int64_t sum = 0;
    for (int32_t i = 0; i < n; ++i)
        sum += lengths[i];
    int K, passes;
    if (tol > 3 || S > 2) {
        K = 3;
    } else if (tol < 1 || S < 2) {
        K = 1;
    } else {
        // q / n is ten times the mean run length. 40 runs totalling 60 pixels give 600 < 680,
        // class 1; 200 runs totalling 300 give 3000, which lies between 2400 and 3600, class 2.
        const int64_t q = 10 * sum;
        if ((n < 50 && q < 17 * n) || (n < 100 && q < 15 * n) || q < 12 * n)
            K = 1;
        else if ((n < 50 && q < 25 * n) || (n < 100 && q < 20 * n) || q < 18 * n)
            K = 2;
        else
            K = 3;
    }
    passes = K == 3 ? 4 : K;
    // The inputs must not point into the output vectors, because assigning a vector from its own
    // elements is undefined.
    outDirections.assign(directions, directions + n);
    outLengths.assign(lengths, lengths + n);
    // Leaves the runs and the start point as they came.
    if (tol < 0.7 && (fitFlags & 0x04) != 0) {
        *roughness = 1;
        return GEO_OK;
    }
    GeoStatus status = GEO_OK;
    // The passes' output arrays, kept from one outline to the next (each
    // pass clears them first); given back after a very long outline.
    thread_local std::vector<uint8_t> keptD;
    thread_local std::vector<int32_t> keptL;
    std::vector<uint8_t>& nextD = keptD;
    std::vector<int32_t>& nextL = keptL;
    struct Trim {
        std::vector<uint8_t>& d;
        std::vector<int32_t>& l;
        ~Trim() { geoTrimKept(kGeoKeptRuns, d, l); }
    } trim{nextD, nextL};
    for (int pass = 0; pass < passes && n > 0; ++pass) {
        const int32_t cur = static_cast<int32_t>(outLengths.size());
        // Each pass starts some runs further on, so the seam, where nothing is merged, falls
        // elsewhere the next time. Both uses below wrap s for rings shorter than it.
        const int32_t s = pass == 0 ? 3 : (cur >= 15 ? 9 : 3);
        // Has to happen before the swap, while the arrays still hold the runs that the pass skips
        // over.
        if (start != nullptr)
            geoAdvanceAlongRuns(cur, s, start, outLengths.data(), outDirections.data());
        status = geoCleanRunsPass(cur, S, K, kind, wrap(s, cur), outDirections.data(), outLengths.data(), nextD,
                                  nextL, tol);
        if (geoFailed(status))
            return status;
        const int32_t removed = cur - static_cast<int32_t>(nextL.size());
        // Also needed when nothing merged: `start` has already moved, and only the new arrays
        // begin at that run.
        outDirections.swap(nextD);
        outLengths.swap(nextL);
        if (status == GEO_FIT_REJECTED || (cur > 300 && removed < 3))
            break;
        // A fourth pass that still removed more than three runs earns one more, the last.
        if (pass == 3 && passes == 4 && removed > 3)
            passes = 5;
    }
    // Decide the class again on the cleaned runs.
    const int32_t m = static_cast<int32_t>(outLengths.size());
    if (tol > 3 || S > 2) {
        K = 3;
    } else if (tol >= 1 && S >= 2) {
        int64_t q = 0;
        for (int32_t len : outLengths)
            q += len;
        q *= 10;
        // Either flag lowers the limits by 0.2 of mean length. 30 runs totalling 55 pixels give
        // 550 < 600 and class 1 without a flag; with one, the limit is 540 and the class becomes
        // 2.
        const int64_t o = (fitFlags & 0x30) ? 2 : 0;
        if ((m <= 37 && q < (20 - o) * m) || (m <= 94 && q < (18 - o) * m) || (m < 800 && q < (15 - o) * m)
            || (m < 1000 && q < (12 - o) * m))
            K = 1;
        else if ((m > 37 || q >= (35 - o) * m) && (m > 94 || q >= (24 - o) * m) && (m >= 800 || q >= (20 - o) * m)
                 && (m >= 1000 || q >= (15 - o) * m) && q >= 14 * m)
            K = 3;
        else
            K = 2;
    } else {
        K = 1;
    }
    *roughness = K;
    return status;
}
