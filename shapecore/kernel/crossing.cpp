#include "shapecore/kernel/crossing.h"

#include <cmath>
#include <cstddef>
#include <type_traits>
#include <utility>

#include "shapecore/kernel/evaluate.h"
#include "shapecore/kernel/math.h"

// The pooled base adds nothing to a record: the link word stays first.
static_assert(std::is_standard_layout_v<GeoPiece> && offsetof(GeoPiece, link) == 0);
static_assert(std::is_standard_layout_v<GeoCrossing> && offsetof(GeoCrossing, link) == 0);
static_assert(sizeof(GeoPiece) <= GEO_POOLED_MAX_BYTES && sizeof(GeoCrossing) <= GEO_POOLED_MAX_BYTES);

namespace {

// Parallel relations of two directions.
constexpr int kSame = 1;
constexpr int kOpposite = 2;

inline bool hasArrays(const GeoPath* p)
{
    return p != nullptr && p->pointCount > 0 && p->segmentCount > 0 && p->points != nullptr && p->codes != nullptr;
}

// An angle brought into [0, 2pi): a negative value gains 2pi, then the
// kernel's reduction takes off whole turns (values within 1e-13 of 2pi go
// to about 0). Angles far outside one turn are first folded by fmod, which
// leaves angles inside (-2pi, 2pi) exactly as they are.
double intoTurn(double a)
{
    if (a <= -GEO_2PI || a >= 2.0 * GEO_2PI)
        a = std::fmod(a, GEO_2PI);
    if (a < 0.0)
        a += GEO_2PI;
    return geoReduceAngle(a);
}

inline double angleOf(const GeoVector& v) { return geoAtan2Or(v.y, v.x, 0.0); }
// The angle of an arriving direction turned round, so that it points back
// along its curve.
inline double backAngleOf(const GeoVector& v) { return angleOf(v) + GEO_PI; }

// ---------------------------------------------------------------------------
// Chord directions

// One segment: samples from t0 toward the segment's far end; the first
// sample far enough from x gives the direction. GEO_DEGENERATE when the far
// end is reached without one.
GeoStatus chordOnSegment(const GeoPath* path, int32_t position, double t0, const GeoPathPoint& x, int selector,
                         GeoVector& out)
{
    static const double kSteps[] = {1.0, 10.0, 30.0, 75.0, 90.0, 100.0};
    const bool leaving = selector == GEO_LEAVING;
    const double step = leaving ? 0.01 : -0.01;
    for (double k : kSteps) {
        double t = t0 + step * k;
        t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
        GeoVector p;
        const GeoStatus st = geoPathEval(path, position, t, GEO_EVAL_POINT, p);
        if (geoFailed(st))
            return st;
        GeoVector d = leaving ? GeoVector{p.x - x.x, p.y - x.y} : GeoVector{x.x - p.x, x.y - p.y};
        if (d.x * d.x + d.y * d.y > 2e-8) {
            geoNormalize(d);
            out = d;
            return GEO_OK;
        }
        if (leaving ? std::fabs(t - 1.0) <= 0.0001 : std::fabs(t) <= 0.0001)
            break;
    }
    return GEO_DEGENERATE;
}

// From the place (position, t0) on along the path (forward when leaving,
// backward when arriving), at most as many segments as the path has, round
// the path when it is closed.
GeoStatus chordAlongPath(const GeoPath* path, int32_t position, double t0, const GeoPathPoint& x, int selector,
                         GeoVector& out)
{
    GeoStatus st = chordOnSegment(path, position, t0, x, selector, out);
    if (st != GEO_DEGENERATE)
        return st;
    const bool closed = geoPathIsOpen(path) == 0;
    int32_t pos = position;
    for (int32_t i = 1; i < path->segmentCount; ++i) {
        if (selector == GEO_LEAVING) {
            int32_t next;
            GeoCode nc;
            st = geoNextSegmentStart(path, pos, next, nc);
            if (geoFailed(st))
                return st;
            if (next >= path->pointCount - 1) {
                if (!closed)
                    break;
                next = 0;
            }
            pos = next;
        } else {
            int32_t prev;
            if (pos == 0) {
                if (!closed)
                    break;
                st = geoLastSegmentStart(path, prev);
            } else {
                st = geoPreviousSegmentStart(path, pos, prev);
            }
            if (geoFailed(st))
                return st;
            pos = prev;
        }
        st = chordOnSegment(path, pos, selector == GEO_LEAVING ? 0.0 : 1.0, x, selector, out);
        if (st != GEO_DEGENERATE)
            return st;
    }
    return GEO_DEGENERATE;
}

} // namespace

GeoStatus geoPathChordDirection(GeoVector& out, const GeoPath* path, int32_t position, double t,
                                const GeoPathPoint& x, int selector)
{
    out = GeoVector{};
    if (!hasArrays(path) || position < 0 || position >= path->pointCount - 1)
        return GEO_BAD_ARG;
    const GeoStatus st = chordAlongPath(path, position, t, x, selector, out);
    if (st != GEO_DEGENERATE)
        return st;
    out = GeoVector{};
    if (geoPathIsOpen(path) == 0)
        return geoUnitVectorBetween(path->points[position], x, out);
    return GEO_DEGENERATE;
}

GeoStatus geoPieceChordDirection(GeoVector& out, const GeoPiece* piece, int selector)
{
    out = GeoVector{};
    if (piece == nullptr || !hasArrays(piece->path))
        return GEO_BAD_ARG;
    const bool leaving = selector == GEO_LEAVING;
    const GeoPath* own = piece->path;
    const GeoPathPoint x = leaving ? own->points[0] : own->points[own->pointCount - 1];
    const GeoPiece* current = piece;
    do {
        const GeoPath* path = current->path;
        if (!hasArrays(path))
            return GEO_BAD_ARG;
        int32_t position = 0;
        if (!leaving) {
            const GeoStatus st = geoLastSegmentStart(path, position);
            if (geoFailed(st))
                return st;
        }
        const GeoStatus st = chordAlongPath(path, position, leaving ? 0.0 : 1.0, x, selector, out);
        if (st != GEO_DEGENERATE)
            return st;
        current = leaving ? current->next : current->prev;
    } while (current != nullptr && current != piece);
    out = GeoVector{};
    return GEO_DEGENERATE;
}

// ---------------------------------------------------------------------------
// Alternation and side tests

namespace {

inline double crossOf(const GeoVector& u, const GeoVector& v) { return u.x * v.y - u.y * v.x; }

// Whether v lies strictly inside the counter-clockwise sweep from u to w.
bool insideSweep(const GeoVector& u, const GeoVector& w, const GeoVector& v)
{
    const double uw = crossOf(u, w);
    if (uw > 0.0)
        return crossOf(u, v) > 0.0 && crossOf(v, w) > 0.0;
    if (uw < 0.0)
        return crossOf(u, v) > 0.0 || crossOf(v, w) > 0.0;
    return crossOf(u, v) > 0.0; // u and w opposite: half a turn
}

// The alternation of four directions pointing away from the meeting point
// (A's two, then B's two), read from cross products when every two of them
// are further apart than the tolerance: then every gap between neighbouring
// angles is wider than the tolerance, and the answer is whether exactly one
// of B's directions lies in the sweep from A's first to A's second. -1 when
// some pair is not clearly apart (or a direction is too short to have an
// angle); the angles decide then.
int alternationByCrossProducts(const GeoVector (&d)[4], double tolerance)
{
    if (!(tolerance >= 0.0 && tolerance < 0.5))
        return -1;
    double len2[4];
    for (int i = 0; i < 4; ++i) {
        if (!std::isfinite(d[i].x) || !std::isfinite(d[i].y))
            return -1;
        len2[i] = d[i].x * d[i].x + d[i].y * d[i].y;
        if (!(len2[i] >= 1e-12))
            return -1;
    }
    // Apart by more than `limit`: the sine of the angle between them exceeds
    // it, or they point into different half-planes (a quarter turn or more).
    const double limit = tolerance + 1e-9;
    for (int i = 0; i < 4; ++i) {
        for (int j = i + 1; j < 4; ++j) {
            const double c = crossOf(d[i], d[j]);
            const double dot = d[i].x * d[j].x + d[i].y * d[j].y;
            if (dot > 0.0 && !(c * c > limit * limit * len2[i] * len2[j]))
                return -1;
        }
    }
    return insideSweep(d[0], d[1], d[2]) != insideSweep(d[0], d[1], d[3]) ? 1 : 2;
}

} // namespace

int geoCrossingAlternates(const GeoVector& aArriving, const GeoVector& aLeaving, const GeoVector& bArriving,
                          const GeoVector& bLeaving, double tolerance)
{
    // Arriving directions turned round, as the angles below are.
    const GeoVector away[4] = {GeoVector{-aArriving.x, -aArriving.y}, aLeaving, GeoVector{-bArriving.x, -bArriving.y},
                               bLeaving};
    const int quick = alternationByCrossProducts(away, tolerance);
    if (quick > 0)
        return quick;
    GeoTaggedKey keys[4] = {
        {intoTurn(backAngleOf(aArriving)), 1},
        {intoTurn(angleOf(aLeaving)), 1},
        {intoTurn(backAngleOf(bArriving)), 2},
        {intoTurn(angleOf(bLeaving)), 2},
    };
    geoSortTagged(4, keys);
    const bool alternate = keys[1].tag != keys[0].tag && keys[1].tag != keys[2].tag;
    const bool gaps = keys[1].key - keys[0].key > tolerance && keys[2].key - keys[1].key > tolerance &&
                      keys[3].key - keys[2].key > tolerance;
    return alternate && gaps ? 1 : 2;
}

GeoStatus geoSideOfDirections(double reference, double b, double c, double tolerance, int16_t& side)
{
    const double r = intoTurn(reference);
    const double h = intoTurn(b - r);
    const double k = intoTurn(c - r);
    const double d = tolerance;
    if (std::fabs(h) < d || std::fabs(k) < d || std::fabs(h - k) < d || std::fabs(h - GEO_2PI) < d ||
        std::fabs(k - GEO_2PI) < d || std::fabs(geoReduceAngle(h - k + GEO_2PI)) < d ||
        std::fabs(geoReduceAngle(h - k - GEO_2PI)) < d) {
        side = GEO_NO_OVERLAP;
        return GEO_OK;
    }
    side = h <= k ? 1 : 0;
    return GEO_OK;
}

// ---------------------------------------------------------------------------
// Classification

namespace {

// One of the four directions at the meeting point, with what is needed to
// refine it: the segment at the meeting point (its path, start position,
// parameter and the code after its start) and, in the piece form, its piece.
struct Side {
    GeoVector dir;
    int selector = GEO_LEAVING;
    const GeoPiece* piece = nullptr; // piece form
    const GeoPath* path = nullptr;
    int32_t position = 0;
    double t = 0.0;
    GeoCode code = 0;
    GeoPathPoint x; // the meeting point (record form)

    bool isLine() const { return code == GEO_CODE_LINE_END; }
    bool isBezier() const { return code == GEO_CODE_BEZIER_CONTROL; }
    bool isArc() const { return code == GEO_CODE_ARC_MID; }

    GeoStatus replaceByChord()
    {
        if (piece != nullptr)
            return geoPieceChordDirection(dir, piece, selector);
        return geoPathChordDirection(dir, path, position, t, x, selector);
    }
    GeoStatus secondDerivative(GeoVector& v) const { return geoPathEval(path, position, t, GEO_EVAL_SECOND, v); }

    // An arc side's radius (0 for any other side).
    double arcRadius() const
    {
        if (!isArc() || path == nullptr || position + 4 >= path->pointCount)
            return 0.0;
        const GeoPathPoint* arc = path->points + position;
        return geoDistanceXY(arc[0].x, arc[0].y, arc[2].x, arc[2].y);
    }
    // Turns an arc side's tangent to its chord over the arc length `reach`:
    // by half the angle the arc sweeps over that length, toward its centre
    // when leaving and away from it when arriving. Done once; other sides
    // are left as they are.
    void bendArc(double reach)
    {
        const double r = arcRadius();
        if (bent || !(r > 0.0) || !(reach > 0.0))
            return;
        bent = true;
        const double turn = path->points[position + 3].y >= 0.0 ? 1.0 : -1.0;
        const double a = 0.5 * reach / r * turn * (selector == GEO_LEAVING ? 1.0 : -1.0);
        const double c = std::cos(a), s = std::sin(a);
        dir = GeoVector{c * dir.x - s * dir.y, s * dir.x + c * dir.y};
    }
    bool bent = false;
};

// Refines a relation that marks the pair as running together. `reach` is
// the arc length over which the arc sides of the meeting are bent.
GeoStatus refinePair(int& relation, Side& u, Side& v, double tolerance, double reach)
{
    if (u.isLine() && v.isLine())
        return GEO_OK;
    if ((u.isArc() || v.isArc()) && !u.isBezier() && !v.isBezier()) {
        // Lines and arcs that share a tangent part at once unless they lie
        // on one circle (or line): each arc turns by the angle it sweeps
        // over the same length, so the one that bends more turns further and
        // arcs of one circle turn alike, whatever their own sweeps.
        u.bendArc(reach);
        v.bendArc(reach);
        relation = geoParallelRelation(u.dir, v.dir, 0.5 * tolerance);
        return GEO_OK;
    }
    if (u.isBezier() && v.isBezier()) {
        GeoVector d1, d2;
        GeoStatus st = u.secondDerivative(d1);
        if (geoFailed(st))
            return st;
        st = v.secondDerivative(d2);
        if (geoFailed(st))
            return st;
        const double l1 = std::sqrt(d1.x * d1.x + d1.y * d1.y);
        const double l2 = std::sqrt(d2.x * d2.x + d2.y * d2.y);
        if (l1 * l1 > 1e-8 && std::fabs(l1 - l2) < 0.0001 && l2 > 0.0) {
            const double cosine = (d1.x * d2.x + d1.y * d2.y) / (l1 * l2);
            if (std::fabs(cosine - 1.0) < 0.0001)
                return GEO_OK; // the curves bend alike
        }
    }
    for (Side* s : {&u, &v}) {
        if (s->isBezier()) {
            const GeoStatus st = s->replaceByChord();
            if (geoFailed(st))
                return st;
        }
    }
    const bool lineAndBezier = (u.isLine() && v.isBezier()) || (u.isBezier() && v.isLine());
    if (lineAndBezier || (u.isBezier() && v.isBezier()))
        relation = geoParallelRelation(u.dir, v.dir, 0.5 * tolerance);
    return GEO_OK;
}

// The four directions and their relations.
struct Meeting {
    Side aIn, aOut, bIn, bOut;
    int r1 = 3, r2 = 3, r3 = 3, r4 = 3;

    GeoStatus relate(double tolerance)
    {
        const double e = 0.3 * tolerance;
        r1 = geoParallelRelation(aIn.dir, bIn.dir, e);
        r2 = geoParallelRelation(aOut.dir, bOut.dir, e);
        r3 = geoParallelRelation(aIn.dir, bOut.dir, e);
        r4 = geoParallelRelation(aOut.dir, bIn.dir, e);
        // Every arc side is bent over one length, a fiftieth of the smallest
        // radius here: the tightest arc turns by a hundredth of a radian.
        double smallest = 0.0;
        for (const Side* s : {&aIn, &aOut, &bIn, &bOut}) {
            const double r = s->arcRadius();
            if (r > 0.0 && (smallest == 0.0 || r < smallest))
                smallest = r;
        }
        const double reach = 0.02 * smallest;
        GeoStatus st = GEO_OK;
        if (r1 == kSame)
            st = refinePair(r1, aIn, bIn, tolerance, reach);
        if (!geoFailed(st) && r2 == kSame)
            st = refinePair(r2, aOut, bOut, tolerance, reach);
        if (!geoFailed(st) && r3 == kOpposite)
            st = refinePair(r3, aIn, bOut, tolerance, reach);
        if (!geoFailed(st) && r4 == kOpposite)
            st = refinePair(r4, aOut, bIn, tolerance, reach);
        return st;
    }
    int alternates(double tolerance) const
    {
        return geoCrossingAlternates(aIn.dir, aOut.dir, bIn.dir, bOut.dir, tolerance);
    }
};

// The side test of an overlap end or start: reference A's way back, b A's
// leaving direction, c B's direction (leaving, or arriving turned round).
// When undecided, the sides that are no lines take chord directions and the
// test runs again with the second tolerance; still undecided gives
// `fallback`.
GeoStatus overlapSide(Side& aIn, Side& aOut, Side& b, bool bArriving, bool refineAIn, bool refineAOut,
                      double firstTolerance, double secondTolerance, int16_t fallback, int16_t& w)
{
    auto test = [&](double tol) {
        const double c = bArriving ? backAngleOf(b.dir) : angleOf(b.dir);
        return geoSideOfDirections(backAngleOf(aIn.dir), angleOf(aOut.dir), c, tol, w);
    };
    test(firstTolerance);
    if (w != GEO_NO_OVERLAP)
        return GEO_OK;
    for (auto [side, wanted] : {std::pair<Side*, bool>{&aIn, refineAIn}, {&aOut, refineAOut}, {&b, true}}) {
        if (wanted && !side->isLine()) {
            const GeoStatus st = side->replaceByChord();
            if (geoFailed(st))
                return st;
        }
    }
    test(secondTolerance);
    if (w == GEO_NO_OVERLAP)
        w = fallback;
    return GEO_OK;
}

// The state comparison at the end of an overlap: GEO_STAY when B leaves on
// the side it came from, GEO_CROSS otherwise; false when no overlap is open.
bool closeOverlap(int16_t w, int16_t& state, int16_t& verdict)
{
    if (state == GEO_NO_OVERLAP)
        return false;
    verdict = w == state ? GEO_STAY : GEO_CROSS;
    state = GEO_NO_OVERLAP;
    return true;
}

// A piece side: the segment at the meeting point is the piece path's last
// segment when arriving, its first when leaving.
GeoStatus pieceSide(const GeoPiece* piece, bool arriving, Side& side)
{
    const GeoPath* path = piece->path;
    side.piece = piece;
    side.path = path;
    side.selector = arriving ? GEO_ARRIVING : GEO_LEAVING;
    side.dir = arriving ? piece->endDirection : piece->startDirection;
    if (!hasArrays(path) || path->pointCount < 2)
        return GEO_BAD_ARG;
    if (arriving) {
        const GeoStatus st = geoLastSegmentStart(path, side.position);
        if (geoFailed(st))
            return st;
        side.t = 1.0;
    } else {
        side.position = 0;
        side.t = 0.0;
    }
    side.x = arriving ? path->points[path->pointCount - 1] : path->points[0];
    side.code = path->codes[side.position + 1];
    return GEO_OK;
}

// A path side of a record: the tangent at the place the meeting point
// selects (the previous or next segment at a joint).
GeoStatus pathSide(const GeoPath* path, int32_t position, double t, const GeoPathPoint& x, bool arriving, Side& side)
{
    side.path = path;
    side.x = x;
    side.selector = arriving ? GEO_ARRIVING : GEO_LEAVING;
    GeoStatus st = geoPathTangentPlace(path, position, t, x, side.selector, side.position, side.t);
    if (geoFailed(st))
        return st;
    st = geoPathEval(path, side.position, side.t, GEO_EVAL_TANGENT, side.dir);
    if (geoFailed(st))
        return st;
    side.code = path->codes[side.position + 1];
    return GEO_OK;
}

} // namespace

GeoStatus geoClassifyPieceCrossing(const GeoPiece* l, const GeoPiece* o, const GeoPiece* s, const GeoPiece* m,
                                   int16_t& verdict, int16_t& state, int16_t& overlapFlag, double tolerance)
{
    if (l == nullptr || o == nullptr || s == nullptr || m == nullptr)
        return GEO_NO_NEIGHBOUR;
    const double d = tolerance;

    // 1. Pieces of no length.
    GeoStatus st = GEO_OK;
    const int degM = geoIsPathDegenerate(m->path, st);
    if (geoFailed(st))
        return st;
    const int degS = geoIsPathDegenerate(s->path, st);
    if (geoFailed(st))
        return st;
    if (degM != 0) {
        if (degS != 0) {
            verdict = GEO_STAY;
            return GEO_OK;
        }
        const int degO = geoIsPathDegenerate(o->path, st);
        if (geoFailed(st))
            return st;
        if (degO != 0) {
            verdict = GEO_CROSS;
            return GEO_OK;
        }
    } else if (degS != 0) {
        const int degL = geoIsPathDegenerate(l->path, st);
        if (geoFailed(st))
            return st;
        if (degL != 0) {
            verdict = GEO_CROSS;
            return GEO_OK;
        }
    }

    // 2., 3. The four directions.
    Meeting mt;
    if (geoFailed(st = pieceSide(l, true, mt.aIn)) || geoFailed(st = pieceSide(m, false, mt.aOut)) ||
        geoFailed(st = pieceSide(o, true, mt.bIn)) || geoFailed(st = pieceSide(s, false, mt.bOut)))
        return st;
    if (mt.alternates(d) == 1) {
        verdict = GEO_CROSS;
        return GEO_OK;
    }

    // 4. Parallel relations.
    st = mt.relate(d);
    if (geoFailed(st))
        return st;
    const int r1 = mt.r1, r2 = mt.r2, r3 = mt.r3, r4 = mt.r4;

    // 5., 6. Inside an overlap of like or of opposite direction.
    if ((r1 == kSame && r2 == kSame) || (r3 == kOpposite && r4 == kOpposite)) {
        verdict = GEO_STAY;
        overlapFlag = 1;
        return GEO_OK;
    }
    // 7. B runs back along A on one side only: decided by the angles.
    if (r3 != kOpposite && r4 != kOpposite) {
        if (r1 == kSame) {
            // 8. The end of a like overlap.
            overlapFlag = 1;
            int16_t w;
            st = overlapSide(mt.aIn, mt.aOut, mt.bOut, false, true, true, 5.0 * d, 1e-13, 0, w);
            if (geoFailed(st))
                return st;
            if (closeOverlap(w, state, verdict))
                return GEO_OK;
        } else if (r2 == kSame) {
            // 9. The start of a like overlap: remember the side B came from.
            int16_t w;
            st = overlapSide(mt.aIn, mt.aOut, mt.bIn, true, true, true, 5.0 * d, 1e-13, 1, w);
            if (geoFailed(st))
                return st;
            verdict = GEO_STAY;
            state = w;
            return GEO_OK;
        }
    }
    // 10. The directions as they now stand.
    verdict = static_cast<int16_t>(mt.alternates(0.1 * d));
    return GEO_OK;
}

GeoStatus geoClassifyRecordCrossing(const GeoCrossing* record, int16_t& verdict, int16_t& state, double tolerance)
{
    if (record == nullptr || record->edgeA == nullptr || record->edgeB == nullptr ||
        record->edgeA->path == nullptr || record->edgeB->path == nullptr)
        return GEO_EMPTY_RING;
    const double d = tolerance;
    const GeoPath* pa = record->edgeA->path;
    const GeoPath* pb = record->edgeB->path;
    const GeoPathPoint& x = record->point;
    Meeting mt;
    GeoStatus st;
    if (geoFailed(st = pathSide(pa, record->segmentA, record->tA, x, true, mt.aIn)) ||
        geoFailed(st = pathSide(pa, record->segmentA, record->tA, x, false, mt.aOut)) ||
        geoFailed(st = pathSide(pb, record->segmentB, record->tB, x, true, mt.bIn)) ||
        geoFailed(st = pathSide(pb, record->segmentB, record->tB, x, false, mt.bOut)))
        return st;
    if (mt.alternates(d) == 1) {
        verdict = GEO_CROSS;
        return GEO_OK;
    }
    st = mt.relate(d);
    if (geoFailed(st))
        return st;
    const int r1 = mt.r1, r2 = mt.r2, r3 = mt.r3, r4 = mt.r4;
    if ((r1 == kSame && r2 == kSame) || (r3 == kOpposite && r4 == kOpposite)) {
        verdict = GEO_STAY;
        return GEO_OK;
    }
    const bool refineAIn = !mt.aIn.isLine();
    const bool refineAOut = !mt.aOut.isLine();
    int16_t w;
    auto overlapEnd = [&](Side& b, bool bArriving) -> GeoStatus {
        const GeoStatus s = overlapSide(mt.aIn, mt.aOut, b, bArriving, refineAIn, refineAOut, 5.0 * d, d, 0, w);
        if (geoFailed(s))
            return s;
        if (!closeOverlap(w, state, verdict))
            verdict = static_cast<int16_t>(mt.alternates(0.1 * d));
        return GEO_OK;
    };
    auto overlapStart = [&](Side& b, bool bArriving) -> GeoStatus {
        const GeoStatus s = overlapSide(mt.aIn, mt.aOut, b, bArriving, refineAIn, refineAOut, 5.0 * d, d, 1, w);
        if (geoFailed(s))
            return s;
        verdict = GEO_STAY;
        state = w;
        return GEO_OK;
    };
    if (r3 == kOpposite) {
        if (r1 == kSame)
            return overlapEnd(mt.bOut, false); // the end of a like overlap, B turning back
        return overlapEnd(mt.bIn, true);       // the end of an opposite overlap
    }
    if (r4 == kOpposite) {
        if (r1 != kSame && r2 != kSame)
            return overlapStart(mt.bOut, false); // the start of an opposite overlap
    } else if (r1 == kSame) {
        return overlapEnd(mt.bOut, false); // the end of a like overlap
    } else if (r2 == kSame) {
        return overlapStart(mt.bIn, true); // the start of a like overlap
    }
    verdict = static_cast<int16_t>(mt.alternates(0.1 * d));
    return GEO_OK;
}
