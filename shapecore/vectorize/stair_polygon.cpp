/*
 * Walks once round a closed ring of pixel runs and turns it into a polygon with few vertices.
 * geoRunsToPolygon prepares turn bits, eight-bit windows and a shape cache that the recognisers
 * share, then classifies the ring one element ahead of what it draws, since a stair's last vertex
 * depends on what follows it. The stair and corner recognisers call each other to look further
 * ahead. Vertices are offsets from the last point, so elements must be drawn in ring order and
 * each must leave that point where the next one expects it.
 */
#include "shapecore/vectorize/stair_polygon.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "shapecore/vectorize/fit_records.h"
#include "shapecore/vectorize/kept_arrays.h"
#include "shapecore/vectorize/run_cleanup.h"

namespace {

// geoStairElement and geoCornerElement call each other with depth + 1; at this depth both answer
// with a plain run, which bounds the look-ahead.
constexpr int kMaxNesting = 4;

inline int32_t wrap(int64_t i, int32_t n) { return geoWrapRing(i, n); }

// Takes unwrapped positions, negative or past n. Lengths are widened to 64 bits so that products
// such as 10 * r(-1) cannot overflow.
struct Access {
    const GeoPolygonRuns& runs;
    int64_t L(int64_t i) const { return runs.lengths[wrap(i, runs.n)]; }
    uint8_t D(int64_t i) const { return runs.directions[wrap(i, runs.n)]; }
};

bool isStair(int shape) { return shape == 1 || shape == 2; }

// The shape cascade in polygon mode at c, always as for an outer outline.
int cascadeShape(const GeoPolygonRuns& runs, int64_t c)
{
    // The shape depends on the ring and the position alone, so c and c + n share one entry.
    // Without the array the cascade runs anew on each call.
    int8_t* known = runs.shapes != nullptr ? &runs.shapes[wrap(c, runs.n)] : nullptr;
    if (known != nullptr && *known >= 0)
        return *known;
    GeoRunShapeIn in;
    in.sharpCorner = runs.sharpCorner;
    in.tolerance = runs.tolerance;
    in.code = geoNextPatternCode(runs, 0, c);
    in.nextCode = geoNextPatternCode(runs, 1, c + 1);
    in.lengths = runs.lengths;
    in.n = runs.n;
    in.c = wrap(c, runs.n);
    in.mode = GEO_SHAPE_POLYGON;
    in.roughness = runs.roughness;
    in.kind = 2;
    int shape = 0;
    int32_t used = 1;
    geoRunShape(in, &shape, &used);
    if (known != nullptr)
        *known = static_cast<int8_t>(shape);
    return shape;
}

GeoPolygonElement plainRun()
{
    return GeoPolygonElement{};
}

// Moves along run direction d; a negative distance moves back.
GeoXY moved(GeoXY p, double distance, uint8_t d)
{
    geoMoveAlongDirection(distance, &p, d);
    return p;
}

void append(std::vector<GeoXY>& points, double d1, uint8_t dir1, double d2, uint8_t dir2)
{
    GeoXY p = moved(moved(points.back(), d1, dir1), d2, dir2);
    points.push_back(p);
}

void moveLast(std::vector<GeoXY>& points, double d1, uint8_t dir1, double d2, uint8_t dir2)
{
    points.back() = moved(moved(points.back(), d1, dir1), d2, dir2);
}

} // namespace

int geoNextPatternCode(const GeoPolygonRuns& runs, int mode, int64_t c)
{
    if (runs.windows != nullptr)
        return geoTurnPatternCode(mode, runs.windows[wrap(c, runs.n)]);
    uint32_t window = 0;
    if (c >= 0 && c + 8 <= runs.n) {
        // The eight runs lie within the ring without wrapping round.
        const uint8_t* b = runs.bits + c;
        for (int j = 0; j < 8; ++j)
            window = 2 * window + b[j];
    } else {
        for (int j = 0; j < 8; ++j)
            window = 2 * window + runs.bits[wrap(c + j, runs.n)];
    }
    return geoTurnPatternCode(mode, window);
}

void geoFindPolygonStart(int32_t n, const uint8_t* bits, int32_t* position)
{
    *position = 0;
    // Bits 0, 1, 0, 0 give position 2. The last run is compared with run 0; when the bits
    // alternate all the way round, the position stays 0.
    for (int32_t k = 0; k < n; ++k) {
        // Mode-0 codes 20 and 21: the turns into runs k and k+1 agree.
        if (bits[k] == bits[k + 1 < n ? k + 1 : 0]) {
            *position = k;
            return;
        }
    }
}

// Two one-pixel risers around a top of at most 5, each neighbour at least 0.4 times the top. A top
// of 5 with neighbours 2 and 9 passes, since 10 < 11; with 2 and 8 it passes only right after
// another bump.
bool geoIsSmallBump(const GeoPolygonRuns& runs, int64_t c, const GeoPolygonElement& before)
{
    Access a{runs};
    auto r = [&](int k) { return a.L(c + k); };
    const int code = geoNextPatternCode(runs, 2, c);
    if (code != 6 && code != 7)
        return false;
    return r(0) == 1 && r(2) == 1 && r(1) <= 5 && 10 * r(-1) >= 4 * r(1) && 10 * r(3) >= 4 * r(1)
        && (2 * r(1) < r(-1) + r(3) || before.shape == 21);
}

// Confirms that the run at c is the cap between two stairs: a stair must come before it, and
// geoStairElement must really find one of the matching shape at c + 1. Otherwise the run is plain.
GeoPolygonElement geoCornerElement(const GeoPolygonRuns& runs, int64_t c, int shape,
                                   const GeoPolygonElement& before, int depth)
{
    if (depth >= kMaxNesting || !isStair(before.shape))
        return plainRun();
    Access a{runs};
    const int side = shape == 14 ? 18 : 19;
    const int stairShape = shape == 14 ? 1 : 2;
    if (geoNextPatternCode(runs, 0, c - 2) != side)
        return plainRun();
    if (cascadeShape(runs, c + 1) != stairShape)
        return plainRun();
    GeoPolygonElement corner;
    corner.shape = shape; // provisional, as the element before the stair at c + 1
    GeoPolygonElement next = geoStairElement(runs, c + 1, stairShape, corner, depth + 1);
    if (next.shape != stairShape)
        return plainRun();
    // A cap longer than one and a half times either neighbouring tread gets kind 18 or 19: 7
    // beside 4 does (12 < 14), 6 beside 4 does not (12 < 12 fails).
    const bool cap = 3 * a.L(c - 2) < 2 * a.L(c) || 3 * a.L(c + 2) < 2 * a.L(c);
    corner.shape = shape == 14 ? (cap ? 18 : 16) : (cap ? 19 : 17);
    corner.consumed = 1;
    return corner;
}

// Counts equal steps from c, then looks at what follows to settle how many runs are covered. The
// result may be another shape or a plain run, so callers must check it.
GeoPolygonElement geoStairElement(const GeoPolygonRuns& runs, int64_t c, int shape,
                                  const GeoPolygonElement& before, int depth)
{
    if (depth >= kMaxNesting)
        return plainRun();
    Access a{runs};
    auto r = [&](int64_t k) { return a.L(c + k); };
    const int64_t J = 2 + std::clamp(runs.roughness, 1, 3);
    const int opposite = 3 - shape;
    const int64_t R = r(0), T = r(1);
    int32_t p = 1;
    int64_t e = c + 2;
    // Repeats must match riser and tread exactly. The first test keeps the stair from running
    // round into itself: with n = 8 it stops at p = 3, six runs.
    while (2 * static_cast<int64_t>(p) + 2 < runs.n && cascadeShape(runs, e) == shape && a.L(e) == R
           && a.L(e + 1) == T) {
        ++p;
        e += 2;
    }
    // A stair that took one run more ends on the other kind of run, so its continuation from there
    // counts as the opposite shape.
    const int beforeShape = before.flag && isStair(before.shape) ? 3 - before.shape : before.shape;
    const bool beforeSame = beforeShape == shape;

    // The element that follows the repeats.
    GeoPolygonElement stair;
    stair.shape = shape;
    stair.repeats = p;
    int found = cascadeShape(runs, e);
    int successor = found;
    if (found == opposite) {
        // The opposite stair begins on the last tread: look at that tread as a U-turn.
        const int code = geoNextPatternCode(runs, 0, e - 1);
        successor = code == 20 || code == 21
            ? geoCornerElement(runs, e - 1, code == 20 ? 14 : 15, stair, depth + 1).shape
            : 0;
    } else if (found == 14 || found == 15) {
        successor = geoCornerElement(runs, e, found, stair, depth + 1).shape;
    } else if (found == shape) {
        auto differs = [&](int64_t r1, int64_t t1, int64_t r2, int64_t t2) {
            return std::llabs(r1 - r2) > J || std::llabs(t1 - t2) > J;
        };
        // A step unlike ours still counts as stair when it resembles the step after it. With J =
        // 3, equal risers and treads 10, 5, 6, the 5 is far from 10 but near 6, so the successor
        // is a stair.
        bool plain = differs(a.L(e), a.L(e + 1), R, T);
        if (plain && cascadeShape(runs, e + 2) == shape
            && (a.L(e + 2) != a.L(e) || a.L(e + 3) != a.L(e + 1)))
            plain = differs(a.L(e), a.L(e + 1), a.L(e + 2), a.L(e + 3));
        successor = plain ? 0 : shape;
    }

    // The flag: the stair takes one more riser when what follows is plain.
    if (successor == 0 && a.L(e) == R) {
        const int code = geoNextPatternCode(runs, 0, e);
        const int step = shape == 1 ? 18 : 19;
        const int turn = shape == 1 ? 20 : 21;
        // A lone step is held to stricter terms: a one-pixel riser with a tread over 4 is left to
        // the single-step tests below.
        if (p > 1 || beforeSame)
            stair.flag = code == step || code == turn;
        else
            stair.flag = code == step && !(R == 1 && T > 4);
    }

    if (p == 1 && !stair.flag) {
        const bool nearBefore = beforeSame && std::llabs(R - r(-2)) <= J && std::llabs(T - r(-1)) <= J;
        const bool nearAfter = successor == shape && std::llabs(a.L(e) - R) <= J && std::llabs(a.L(e + 1) - T) <= J;
        if (!nearBefore && !nearAfter) {
            GeoPolygonElement single;
            // Neither neighbour may exceed 9/5 of the other: lengths 6 and 10 pass (54 >= 50), 5
            // and 11 do not (45 < 55).
            if (!beforeSame && R == 1 && r(-1) > 4 && r(1) > 4 && r(-1) + r(1) > 15 && 9 * r(1) >= 5 * r(-1)
                && 9 * r(-1) >= 5 * r(1)) {
                single.shape = geoNextPatternCode(runs, 0, c) == 18 ? 11 : 12;
                single.consumed = 2;
            } else if (geoIsSmallBump(runs, c, before)) {
                // Tested before the single step, because a bump's first riser can pass that test
                // too and would then cover two runs, not four.
                single.shape = 21;
                single.consumed = 4;
            } else if (R == 1 && r(-1) > 2 && r(1) > 2 && r(-1) + r(1) > 6) {
                single.shape = 20;
                single.consumed = 2;
            }
            return single;
        }
    }
    const bool otherSideTurn = shape == 2 ? (successor == 16 || successor == 18)
                                          : (successor == 17 || successor == 19);
    // Three repeats cover 6 runs, 5 when the last tread becomes the cap, 7 with the flag. The
    // corrections never meet, as the flag needs successor 0.
    stair.consumed = 2 * p - (otherSideTurn ? 1 : 0) + (stair.flag ? 1 : 0);
    return stair;
}

GeoPolygonElement geoPolygonElement(const GeoPolygonRuns& runs, int64_t c, const GeoPolygonElement& before,
                                    int depth)
{
    const int shape = cascadeShape(runs, c);
    if (isStair(shape))
        return geoStairElement(runs, c, shape, before, depth);
    if (shape == 14 || shape == 15)
        return geoCornerElement(runs, c, shape, before, depth);
    return plainRun();
}

// Gives the drawn extent, which can differ from `consumed`: a last tread that is also a cap of
// kind 16 or 17 is still counted here. Three repeats end at c + 6; the flag makes it c + 7 with 4
// risers, a long cap on the other side c + 5 with 2 treads.
void geoStairPositions(int64_t c, const GeoPolygonElement& stair, const GeoPolygonElement* after, int64_t* end,
                       int32_t* a, int32_t* b)
{
    *end = c + 2 * static_cast<int64_t>(stair.repeats);
    *a = *b = stair.repeats;
    const int next = after != nullptr ? after->shape : 0;
    const bool oppositeTurn = stair.shape == 2 ? next == 18 : next == 19;
    if (oppositeTurn) {
        if (stair.flag) {
            ++*end;
            ++*a;
        } else {
            --*end;
            --*b;
        }
    } else if (next != 18 && next != 19 && stair.flag) {
        ++*end;
        ++*a;
    }
}

void geoStairEndKinds(const GeoPolygonRuns& runs, int64_t c, int64_t end, const GeoPolygonElement& stair,
                      const GeoPolygonElement& before, const GeoPolygonElement* after, int* entry, int* exit)
{
    Access acc{runs};
    // Kind 2 places the joining vertices at thirds, kind 3 at halves. Lengths 2 and 3 give kind 2,
    // 1 and 9 kind 3, and 2 and 2 kind 2 only at roughness 1.
    auto joinKind = [&](int64_t x, int64_t y) {
        const bool longer = (x > 1 && y > 1 && (x > 2 || y > 2)) || (runs.roughness == 1 && x == 2 && y == 2);
        return longer ? 2 : 3;
    };
    if (before.shape == stair.shape && !before.flag)
        *entry = joinKind(acc.L(c - 1), acc.L(c));
    else if (before.shape == 16 || before.shape == 17)
        *entry = 5;
    else if (before.shape == 18 || before.shape == 19)
        *entry = 6;
    else
        *entry = acc.L(c - 1) == 1 ? 9 : 10;

    // With no element after, -1 matches none of the tests and the exit is 4, as it is before a
    // long step, single step or bump.
    const int next = after != nullptr ? after->shape : -1;
    if (next == stair.shape && !stair.flag)
        *exit = joinKind(acc.L(end - 1), acc.L(end));
    else if (next == 16 || next == 17)
        *exit = 5;
    else if (next == 18 || next == 19)
        *exit = (next == 18) == (stair.shape == 1) ? 7 : 8;
    else if (next == 0 && (acc.D(end) == acc.D(c) || acc.D(end) == acc.D(c + 1)))
        *exit = acc.L(end) == 1 ? 9 : 10;
    else if (next == 0)
        *exit = acc.L(end - 1) == 1 ? 11 : 12;
    else
        *exit = 4;
}

void geoStairEntryVertex(const GeoPolygonRuns& runs, int64_t c, int entry, std::vector<GeoXY>& points)
{
    Access a{runs};
    const double before = static_cast<double>(a.L(c - 1)), riser = static_cast<double>(a.L(c));
    const double tread = static_cast<double>(a.L(c + 1));
    switch (entry) {
    case 2: append(points, before / 3, a.D(c - 1), riser / 3, a.D(c)); break;
    case 3:
    case 5: append(points, before / 2, a.D(c - 1), riser / 2, a.D(c)); break;
    // geoEmitElement has already cut this same minimum from the long cap before, so the move makes
    // up for it and goes on to the middle of the first tread.
    case 6: append(points, std::min(0.2 * before, 0.66 * tread) + tread / 2, a.D(c - 1), riser, a.D(c)); break;
    case 9: moveLast(points, riser / 2, a.D(c), 0, a.D(c)); break;
    case 10: {
        // A run of 20 before a tread of 3 gives e = 1.98: the run's end is pulled back by that
        // much, and the next vertex lies 3.48 on and one riser across, at the middle of the first
        // tread.
        const double e = std::min(0.2 * before, 0.66 * tread);
        moveLast(points, -e, a.D(c - 1), 0, a.D(c));
        append(points, e + tread / 2, a.D(c - 1), riser, a.D(c));
        break;
    }
    default: break;
    }
}

// Continues from the vertex geoStairEntryVertex left: a third along the first riser for entry 2,
// the middle of the first tread for 6 and 10, the middle of the first riser for the others. The
// branches differ by that starting point; each exit has to end where the next element begins.
void geoStairVertices(const GeoPolygonRuns& runs, int64_t c, int64_t end, int entry, int exit, int32_t a,
                      int32_t b, std::vector<GeoXY>& points)
{
    Access acc{runs};
    const double o = static_cast<double>(acc.L(c)), l = static_cast<double>(acc.L(c + 1));
    const uint8_t dr = acc.D(c), dt = acc.D(c + 1);
    // Shifts the target by half a step when the stair ends on a riser. In the default exit, from
    // the first riser's middle, a = b = 3 goes 2.5 o and 2.5 l to the last tread's middle; a = 3,
    // b = 2 goes 2 o and 2 l to the last riser's middle.
    const double h = a != b ? 0.5 : 0.0;
    const bool small = a < 2 && b < 2;
    // How far exits 7, 8 and 10 reach into the next run. geoEmitElement cuts the same amount from
    // that run's start, so the two formulas must change together.
    const double u = std::min(0.66 * static_cast<double>(acc.L(end - 2)), 0.2 * static_cast<double>(acc.L(end)));
    auto add = [&](double x, double y) { append(points, x, dr, y, dt); };
    auto shift = [&](double x, double y) { moveLast(points, x, dr, y, dt); };
    const bool fromJoin = entry == 2, fromCorner = entry == 6 || entry == 10;
    switch (exit) {
    case 2:
        if (fromJoin) {
            if (small) {
                shift(o / 6, 0);
            } else {
                add(2 * o / 3, l / 2);
                add((a - 1.5) * o, (b - 1.5) * l);
            }
        } else if (fromCorner) {
            if (small) {
                shift(0, l / 6);
                return;
            }
            add((a - 1.5) * o, (b - 1.5) * l);
        } else if (!small) {
            add((a - 1) * o, (b - 1) * l);
        }
        // Ends two thirds along the last tread; the next stair's entry of kind 2 covers the
        // remaining third.
        add(o / 2, 2 * l / 3);
        return;
    case 4:
    case 11: {
        // Both forms land on the stair's last corner, from the last tread's middle when a and b
        // differ, from the last riser's middle when they agree.
        auto exitVertex = [&] {
            if (a != b)
                add(o, l / 2);
            else
                add(o / 2, l);
        };
        if (fromJoin) {
            if (small) {
                add(2 * o / 3, l);
                return;
            }
            add(2 * o / 3, l / 2);
            if (b >= 2)
                add((a - 1.5 - h) * o, (b - 1.5 + h) * l);
        } else if (fromCorner) {
            if (a >= 2 && b >= 2)
                add((a - 1.5 - h) * o, (b - 1.5 + h) * l);
        } else if (!small) {
            add((a - 1 - h) * o, (b - 1 + h) * l);
        }
        exitVertex();
        return;
    }
    case 6: return;
    case 7:
    case 8:
    case 10: {
        auto exitVertex = [&] {
            if (a != b)
                add(o, u + l / 2);
            else
                add(u + o / 2, l);
        };
        if (fromJoin) {
            if (a == 1 && b == 1) {
                add(2 * o / 3 + u, l);
                return;
            }
            if (a == 1 && b == 0) {
                // b is 0 when a stair of one repeat gave its only tread to the long cap; the point
                // already there is shifted instead.
                shift(2 * o / 3, u);
                return;
            }
            add(2 * o / 3, l / 2);
            if (a >= 2 && b >= 2)
                add((a - 1.5 - h) * o, (b - 1.5 + h) * l);
        } else if (fromCorner) {
            if (a == 1 && b == 1) {
                add(u, l / 2);
                return;
            }
            if (a >= 2 && b >= 2)
                add((a - 1.5 - h) * o, (b - 1.5 + h) * l);
        } else {
            if (b == 0) {
                shift(o / 2, u);
                return;
            }
            if (a >= 2 || b >= 2)
                add((a - 1 - h) * o, (b - 1 + h) * l);
        }
        exitVertex();
        return;
    }
    default: { // 3, 5, 9, 12
        if (fromJoin) {
            add(2 * o / 3, l / 2);
            if (!small)
                add((a - 1 - h) * o, (b - 1 + h) * l);
        } else if (fromCorner) {
            if (!small)
                add((a - 1 - h) * o, (b - 1 + h) * l);
        } else {
            add((a - 0.5 - h) * o, (b - 0.5 + h) * l);
        }
        // Exit 9 also draws the one-pixel run that follows, which geoEmitElement then leaves out.
        // Exit 12 finishes the last run up to its corner, because the next run turns away.
        const double last = static_cast<double>(acc.L(end - 1)), endRun = static_cast<double>(acc.L(end));
        if (exit == 5 && b < a)
            append(points, last / 2, acc.D(end - 1), endRun / 2, acc.D(end));
        else if (exit == 9)
            append(points, last / 2, acc.D(end - 1), 1, acc.D(end));
        else if (exit == 12)
            append(points, last / 2, acc.D(end - 1), 0, acc.D(end));
        return;
    }
    }
}

void geoEmitElement(const GeoPolygonRuns& runs, int64_t c, const GeoPolygonElement& element,
                    const GeoPolygonElement& before, const GeoPolygonElement* after, std::vector<GeoXY>& points)
{
    Access a{runs};
    auto L = [&](int64_t k) { return static_cast<double>(a.L(c + k)); };
    auto D = [&](int64_t k) { return a.D(c + k); };
    switch (element.shape) {
    case 11:
    case 12: {
        const int opposite = element.shape == 11 ? 12 : 11;
        const bool oppositeAfter = after != nullptr && after->shape == opposite;
        if (before.shape != opposite) {
            moveLast(points, L(0), D(0), oppositeAfter ? L(1) / 2 : L(1), D(1));
        } else {
            append(points, L(0), D(0), 0, D(1));
            // The opposite step before left the point at the middle of the shared run. With L(-1)
            // = 8, L(1) = 10 and another opposite step after, it moves 9 on, to the middle of the
            // next shared run.
            moveLast(points, 0, D(0), oppositeAfter ? (L(-1) + L(1)) / 2 : L(1) + L(-1) / 2, D(1));
        }
        return;
    }
    case 16:
    case 17:
        // After a stair of its own side the cap is drawn from the middle of
        // the run before it to its own middle. After a stair of the other
        // side the cap is that stair's last tread: the stair draws its first
        // half and the stair after the cap its second half, so the cap adds
        // no vertex (drawing it again would shift the rest of the outline
        // by the cap's length).
        if (before.shape == element.shape - 15)
            append(points, L(-1) / 2, D(-1), L(0) / 2, D(0));
        return;
    case 18:
    case 19:
        // Both ends are cut to fit the neighbouring stairs' vertices: a cap of 10 between treads
        // of 4 loses 2 at each end, so the vertex lies 6 on.
        append(points, L(0) - std::min(0.2 * L(0), 0.66 * L(-2)) - std::min(0.2 * L(0), 0.66 * L(2)), D(0), 0, D(0));
        return;
    case 20: {
        // Lengths 8 and 12 give t = 2: the corner is pulled back 2, the slant runs 4 along while
        // crossing the riser, and 10 more reach the run's true end.
        const double t = 0.25 * std::min(L(-1), L(1));
        moveLast(points, -t, D(1), 0, D(1));
        append(points, L(0), D(0), 2 * t, D(1));
        append(points, L(1) - t, D(1), 0, D(1));
        return;
    }
    case 21: {
        const double t1 = 0.25 * std::min(L(-1), L(1)), t2 = 0.25 * std::min(L(1), L(3));
        moveLast(points, -t1, D(1), 0, D(1));
        append(points, 2.0 / 3, D(0), 2 * t1, D(1));
        append(points, L(1) - t1 - t2, D(1), 0, D(1));
        append(points, 2.0 / 3, D(2), 2 * t2, D(1));
        append(points, L(3) - t2, D(1), 0, D(1));
        return;
    }
    case 1:
    case 2: {
        int64_t end = 0;
        int32_t ra = 0, rb = 0;
        geoStairPositions(c, element, after, &end, &ra, &rb);
        int entry = 0, exit = 0;
        geoStairEndKinds(runs, c, end, element, before, after, &entry, &exit);
        geoStairEntryVertex(runs, c, entry, points);
        geoStairVertices(runs, c, end, entry, exit, ra, rb, points);
        return;
    }
    default: break;
    }
    // A plain run; after a stair running the same way it is shortened.
    double length = L(0);
    if (isStair(before.shape) && D(-2) == D(0)) {
        // The stair's exit of kind 9 has already drawn this pixel.
        if (L(0) == 1)
            return;
        length -= std::min(0.2 * L(0), 0.66 * L(-2));
    }
    append(points, length, D(0), 0, D(0));
}

GeoStatus geoRunsToPolygon(int sharpCorner, const uint8_t* directions, const int32_t* lengths, int32_t n,
                           GeoXY start, int roughness, std::vector<GeoXY>& points, int32_t* count,
                           double tolerance)
{
    if (directions == nullptr || lengths == nullptr || count == nullptr || n < 4)
        return GEO_BAD_ARG;
    // Kept from one outline to the next (every entry is set below); given
    // back when a very long outline grew them.
    thread_local std::vector<uint8_t> bits, windows;
    thread_local std::vector<int8_t> shapes;
    struct Trim {
        ~Trim() { geoTrimKept(kGeoKeptRuns, bits, windows, shapes); }
    } trim;
    try {
        geoTurnBits(directions, n, bits);
        // The window at i holds the turn bits of runs i .. i+7, oldest highest.
        // (Read through plain pointers: every use of the thread's own arrays
        // by name would look their addresses up again.)
        windows.resize(static_cast<size_t>(n));
        const uint8_t* turn = bits.data();
        uint8_t* window = windows.data();
        uint32_t w = 0;
        for (int32_t j = 0; j < 8; ++j)
            w = 2 * w + turn[wrap(j, n)];
        for (int32_t i = 0; i < n; ++i) {
            window[i] = static_cast<uint8_t>(w);
            w = 2 * w + turn[wrap(static_cast<int64_t>(i) + 8, n)];
        }
        // Must be reset for each outline, as the kept array may still hold shapes of the one
        // before.
        shapes.assign(static_cast<size_t>(n), -1);
        points.clear();
        points.reserve(static_cast<size_t>(n) + 6);
    } catch (const std::bad_alloc&) {
        points.clear();
        return GEO_NO_MEMORY;
    }
    GeoPolygonRuns runs;
    runs.directions = directions;
    runs.lengths = lengths;
    runs.n = n;
    runs.bits = bits.data();
    runs.sharpCorner = sharpCorner;
    runs.roughness = std::clamp(roughness, 1, 3);
    runs.tolerance = tolerance;
    runs.windows = windows.data();
    runs.shapes = shapes.data();
    Access acc{runs};

    try {
        int32_t k = 0;
        geoFindPolygonStart(n, bits.data(), &k);
        // `start` belongs to run 0, so it is carried forward to the start of run k.
        geoAdvanceAlongRuns(n, k, &start, lengths, directions);
        points.push_back(start);

        // The run at k is the first element, a plain run; the lap then
        // runs from k + 1 up to and including k again.
        const GeoPolygonElement first = plainRun();
        geoEmitElement(runs, k, first, plainRun(), nullptr, points);
        const int64_t lapEnd = static_cast<int64_t>(k) + n;
        int64_t c = k + 1;
        GeoPolygonElement before = first;
        GeoPolygonElement cur = geoPolygonElement(runs, c, before, 0);
        // Draws elements that end within the lap; each covers at least one run, so the loop ends.
        // Afterwards c == lapEnd means `cur` is run k met again, now with its real predecessor,
        // and c < lapEnd means `cur` reaches over run k.
        while (c + cur.consumed <= lapEnd) {
            const int64_t nextPos = c + cur.consumed;
            GeoPolygonElement next = geoPolygonElement(runs, nextPos, cur, 0);
            geoEmitElement(runs, c, cur, before, &next, points);
            before = cur;
            cur = next;
            c = nextPos;
        }

        // Close the ring: `cur` (found last) has not been drawn yet.
        const uint8_t dk = acc.D(k);
        const double Lk = static_cast<double>(acc.L(k));
        // `o` is the last point drawn and `w` the slot for the closing copy: w = o overwrites that
        // point, w = o + 1 keeps it.
        int64_t o = static_cast<int64_t>(points.size()) - 1;
        int64_t w = o;
        if (c < lapEnd) {
            if (cur.shape == 11 || cur.shape == 12 || cur.shape == 20) {
                // The step lies across the seam: the first point moves forward and the last one
                // back by a third of the shorter run, and the closing edge becomes the slant.
                const double g = static_cast<double>(std::min(acc.L(k), acc.L(k - 2))) / 3;
                geoMoveAlongDirection(g, &points[0], dk);
                geoMoveAlongDirection(-g, &points[static_cast<size_t>(o)], dk);
                w = o + 1;
            } else if (cur.shape == 21) {
                w = o + 1;
            } else {
                geoEmitElement(runs, c, cur, before, nullptr, points);
                // Only a stair gets here. Drawn without a successor, it ends on its last corner;
                // that vertex is dropped and the one before it starts and closes the ring.
                const int64_t lastIndex = static_cast<int64_t>(points.size()) - 1;
                w = std::max<int64_t>(lastIndex - 1, 1);
                points[0] = points[static_cast<size_t>(w)];
            }
        } else if (cur.shape == 0 && isStair(before.shape) && acc.D(k) == acc.D(k - 2)) {
            // When run k is one pixel long, the stair's exit already reached its end, where
            // points[1] lies, so that vertex is dropped. Otherwise the last vertex lies inside run
            // k, which now starts there.
            w = Lk == 1 ? o - 1 : o;
            points[0] = points[static_cast<size_t>(w)];
        } else if (cur.shape == 18 || cur.shape == 19) {
            points[0] = points[static_cast<size_t>(o)];
        } else if ((cur.shape == 16 || cur.shape == 17) && before.shape == cur.shape - 15) {
            if (Lk == 1) {
                geoMoveAlongDirection(0.5, &points[0], dk);
                w = o + 1;
            } else {
                // Run k was first drawn at full length; as a cap it ends at its own middle.
                points[1] = moved(points[0], Lk / 2, dk);
                points[0] = points[static_cast<size_t>(o)];
            }
        } else if (cur.shape == 16 || cur.shape == 17) {
            if (Lk != 1) {
                // The stair before has drawn up to this cap's middle, so its last vertex replaces
                // the end of run k.
                points[1] = points[static_cast<size_t>(o)];
                points[0] = points[static_cast<size_t>(o - 1)];
                w = o - 1;
            } else {
                points[0] = points[static_cast<size_t>(o)];
            }
        }
        points.resize(static_cast<size_t>(w) + 1);
        points[static_cast<size_t>(w)] = points[0];
        *count = static_cast<int32_t>(w);
    } catch (const std::bad_alloc&) {
        points.clear();
        return GEO_NO_MEMORY;
    }
    return GEO_OK;
}
