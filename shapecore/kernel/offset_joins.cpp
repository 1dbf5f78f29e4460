#include "shapecore/kernel/offset_joins.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "shapecore/kernel/arc_convert.h"
#include "shapecore/kernel/evaluate.h"
#include "shapecore/kernel/math.h"
#include "shapecore/kernel/memory_manager.h"
#include "shapecore/kernel/records.h"
#include "shapecore/kernel/regions.h"

namespace {

// A mitre point farther than this (in parameters of the lines) is refused
// when the two directions lie within 20 degrees of one line.
constexpr double kFarRefusal = 0.34906585;

GeoPathPoint plus(const GeoPathPoint& p, const GeoVector& v, double s)
{
    return GeoPathPoint{p.y + s * v.y, p.x + s * v.x};
}

// Whether the directions u and v lie within 20 degrees of 0 or of pi.
bool nearlyAligned(const GeoVector& u, const GeoVector& v)
{
    double angle = 0.0;
    if (geoFailed(geoVectorAngle(u, v, angle)))
        return true;
    return angle < kFarRefusal || angle > GEO_PI - kFarRefusal;
}

double arcLength(const GeoPathPoint* arc)
{
    return geoDistance(arc[0], arc[2]) * std::fabs(arc[3].y);
}

// Unit tangent of a segment (line or arc, by its start code) at t.
GeoStatus tangentOf(const GeoPathPoint* seg, GeoCode kind, double t, GeoVector& out)
{
    const GeoCode nextCode = kind == GEO_CODE_ARC_START ? GEO_CODE_ARC_MID : GEO_CODE_LINE_END;
    return geoSegmentEval(seg, nextCode, t, GEO_EVAL_TANGENT, out.x, out.y);
}

// The unit direction of a line for a round joint: GEO_DEGENERATE when the
// line is shorter than 1e-8 in both coordinates.
GeoStatus lineDirection(const GeoPathPoint& a, const GeoPathPoint& b, GeoVector& out)
{
    out = GeoVector{b.x - a.x, b.y - a.y};
    if (std::fabs(out.x) < 1e-8 && std::fabs(out.y) < 1e-8)
        return GEO_DEGENERATE;
    return geoNormalize(out);
}

// A joint chosen at one corner.
struct Joint {
    int kind = 0; // 0 none, 1 line a->b, 2 arc, 3 two lines a->x->b
    bool large = false;    // the gap exceeded 5 tol
    bool fallback = false; // a line where the round joint or the bevel failed
    // A fallback line that runs on round the corner (ahead along the
    // direction arriving), as a joint on the outer side of a corner does;
    // at a corner turning the other way the line only closes the small
    // loop that the loop removal cuts away.
    bool aroundCorner = false;
    GeoPathPoint a, b, x;
    GeoPathPoint arc[5];
};

// The output under construction, with the capacities of its arrays.
struct Output {
    GeoPath* path = nullptr;
    int32_t capacity = 0;
    int32_t boxCapacity = 0;
    int32_t segmentsDone = 0;  // input segments handled so far
    int32_t segmentsTotal = 0; // input segments in all

    // When the arrays are full: room for what the rest of the walk will
    // likely need, at the rate the segments handled so far took (and a
    // quarter more), so that a contour with many joints is not copied
    // over and over as it grows. The append then takes it from there.
    GeoStatus growForTheRest(int32_t n)
    {
        GeoPath* p = path;
        if (p->points == nullptr || p->codes == nullptr || p->segmentMins == nullptr || p->segmentMaxes == nullptr)
            return GEO_OK;
        const double rest = 1.25 * (std::max<int32_t>(0, segmentsTotal - segmentsDone) + 1) /
                            std::max<int32_t>(1, segmentsDone);
        const double points = p->pointCount + n + rest * p->pointCount + 64.0;
        const double boxes = p->segmentCount + 1 + rest * p->segmentCount + 32.0;
        if (points > INT32_MAX - 64 || boxes > INT32_MAX - 64)
            return GEO_OK; // the append grows by its own steps and reports what does not fit
        const int64_t wantPoints = static_cast<int64_t>(points);
        const int64_t wantBoxes = static_cast<int64_t>(boxes);
        if (geoFailed(geoUnsharePathArrays(p)))
            return GEO_NO_MEMORY;
        if (wantPoints > capacity) {
            const int64_t points = wantPoints + (wantPoints & 1);
            GeoPathPoint* grown = geoReallocArray(p->points, points);
            if (grown == nullptr)
                return GEO_NO_MEMORY;
            p->points = grown;
            GeoCode* codes = geoReallocArray(p->codes, points);
            if (codes == nullptr)
                return GEO_NO_MEMORY;
            p->codes = codes;
            capacity = static_cast<int32_t>(points);
        }
        if (wantBoxes > boxCapacity) {
            GeoPathPoint* mins = geoReallocArray(p->segmentMins, wantBoxes);
            if (mins == nullptr)
                return GEO_NO_MEMORY;
            p->segmentMins = mins;
            GeoPathPoint* maxes = geoReallocArray(p->segmentMaxes, wantBoxes);
            if (maxes == nullptr)
                return GEO_NO_MEMORY;
            p->segmentMaxes = maxes;
            boxCapacity = static_cast<int32_t>(wantBoxes);
        }
        return GEO_OK;
    }

    // Appends one segment of n points with its box: straight into the
    // arrays while they have room, else through the growing append.
    GeoStatus append(const GeoPathPoint* points, const GeoCode* codes, int32_t n, const GeoPathPoint& boxMin,
                     const GeoPathPoint& boxMax)
    {
        GeoPath* p = path;
        const int32_t at = p->pointCount;
        const int32_t box = p->segmentCount;
        if (at + n > capacity || box >= boxCapacity || p->points == nullptr || p->codes == nullptr ||
            p->segmentMins == nullptr || p->segmentMaxes == nullptr) {
            const GeoStatus st = growForTheRest(n);
            if (geoFailed(st))
                return st;
            return geoAppendSegments(p, capacity, n, 1, points, codes, &boxMin, &boxMax, boxCapacity);
        }
        for (int32_t i = 0; i < n; ++i) {
            p->points[at + i] = points[i];
            p->codes[at + i] = codes[i];
        }
        p->segmentMins[box] = boxMin;
        p->segmentMaxes[box] = boxMax;
        p->pointCount = at + n;
        p->segmentCount = box + 1;
        return GEO_OK;
    }
    GeoStatus appendLine(const GeoPathPoint& a, const GeoPathPoint& b)
    {
        const GeoPathPoint pts[2] = {a, b};
        const GeoCode codes[2] = {GEO_CODE_LINE_START, GEO_CODE_LINE_END};
        GeoPathPoint mx, mn;
        geoBoxOfTwoPoints(a, b, mx, mn);
        return append(pts, codes, 2, mn, mx);
    }
    GeoStatus appendArc(const GeoPathPoint* arc)
    {
        const GeoCode codes[5] = {GEO_CODE_ARC_START, GEO_CODE_ARC_MID, GEO_CODE_ARC_CENTRE, GEO_CODE_ARC_ANGLES,
                                  GEO_CODE_ARC_END};
        GeoPathPoint mn, mx;
        geoArcBox(arc[0], arc[2], arc[3], mn, mx);
        return append(arc, codes, 5, mn, mx);
    }
    GeoStatus appendJoint(const Joint& joint)
    {
        switch (joint.kind) {
        case 1: return appendLine(joint.a, joint.b);
        case 2: return appendArc(joint.arc);
        case 3: {
            const GeoStatus st = appendLine(joint.a, joint.x);
            return geoFailed(st) ? st : appendLine(joint.x, joint.b);
        }
        default: return GEO_OK;
        }
    }
};

void roundOrLine(const GeoPathPoint& a, const GeoVector& d1, const GeoPathPoint& b, const GeoVector& d2, Joint& j)
{
    if (geoJointArcThrough(a, d1, b, d2, j.arc)) {
        j.kind = 2;
    } else {
        j.kind = 1;
        j.fallback = true;
        j.aroundCorner = d1.x * (b.x - a.x) + d1.y * (b.y - a.y) >= 0.0;
        j.a = a;
        j.b = b;
    }
}

// The joint at the corner from the separated segment `cur` (start code
// `kind`) to `nxt`, by the connection. A mitre or a bevel moves the end of
// cur or the start of nxt in place (only ever a line's). No joint when the
// ends already meet.
GeoStatus cornerJoint(int connection, double tol, double r, GeoCode kind, GeoPathPoint* cur, GeoCode nextKind,
                      GeoPathPoint* nxt, Joint& joint)
{
    const bool curLine = kind == GEO_CODE_LINE_START;
    const bool nextLine = nextKind == GEO_CODE_LINE_START;
    GeoPathPoint& curEnd = curLine ? cur[1] : cur[4];
    GeoPathPoint& nextStart = nxt[0];
    const double gap2 = geoDistanceSqr(curEnd, nextStart);
    if (gap2 < GEO_JOIN_NO_GAP)
        return GEO_OK;
    GeoStatus st = GEO_OK;
    const bool large = gap2 > 25.0 * tol * tol;
    joint.large = large;
    if (curLine && nextLine) {
        GeoPathPoint x, a, b;
        if (connection == GEO_JOIN_MITRE && geoMitreLines(cur[0], cur[1], nxt[0], nxt[1], r, x)) {
            cur[1] = x;
            nxt[0] = x;
        } else if (connection != GEO_JOIN_ROUND) {
            if (geoBevelLines(cur[0], cur[1], nxt[0], nxt[1], tol, r, a, b)) {
                cur[1] = a;
                nxt[0] = b;
            } else {
                joint.fallback = true;
                joint.aroundCorner = (cur[1].x - cur[0].x) * (nxt[0].x - cur[1].x) +
                                         (cur[1].y - cur[0].y) * (nxt[0].y - cur[1].y) >=
                                     0.0;
            }
            joint.kind = 1;
            joint.a = cur[1];
            joint.b = nxt[0];
        } else if (large) {
            GeoVector d1, d2;
            st = lineDirection(cur[0], cur[1], d1);
            if (!geoFailed(st))
                st = tangentOf(nxt, nextKind, 0.0, d2);
            if (geoFailed(st))
                return st;
            roundOrLine(cur[1], d1, nxt[0], d2, joint);
        } else {
            joint.kind = 1;
            joint.a = cur[1];
            joint.b = nxt[0];
        }
    } else if (curLine != nextLine) {
        // A line and an arc: a mitre along the arc's tangent line, else a
        // round joint across a large gap, else a joint line.
        GeoVector tangent;
        st = curLine ? tangentOf(nxt, nextKind, 0.0, tangent) : tangentOf(cur, kind, 1.0, tangent);
        if (geoFailed(st))
            return st;
        GeoPathPoint x;
        bool mitred = false;
        if (connection == GEO_JOIN_MITRE) {
            if (curLine && geoMitreLineArc(1, cur[0], cur[1], nxt[0], tangent, arcLength(nxt), x)) {
                cur[1] = x;
                mitred = true;
            } else if (!curLine && geoMitreLineArc(0, nxt[0], nxt[1], curEnd, tangent, arcLength(cur), x)) {
                nxt[0] = x;
                mitred = true;
            }
        }
        if (mitred || !large) {
            joint.kind = 1;
            joint.a = curEnd;
            joint.b = nxt[0];
        } else {
            GeoVector d1, d2;
            if (curLine) {
                st = lineDirection(cur[0], cur[1], d1);
                d2 = tangent;
            } else {
                d1 = tangent;
                st = lineDirection(nxt[0], nxt[1], d2);
            }
            if (geoFailed(st))
                return st;
            roundOrLine(curEnd, d1, nxt[0], d2, joint);
        }
    } else {
        GeoVector te, ts;
        st = tangentOf(cur, kind, 1.0, te);
        if (!geoFailed(st))
            st = tangentOf(nxt, nextKind, 0.0, ts);
        if (geoFailed(st))
            return st;
        GeoPathPoint x;
        if (connection == GEO_JOIN_MITRE && geoMitreArcs(curEnd, te, arcLength(cur), nextStart, ts, arcLength(nxt), x)) {
            joint.kind = 3;
            joint.a = curEnd;
            joint.x = x;
            joint.b = nextStart;
        } else if (large) {
            roundOrLine(curEnd, te, nextStart, ts, joint);
        } else {
            joint.kind = 1;
            joint.a = curEnd;
            joint.b = nextStart;
        }
    }
    return GEO_OK;
}

// The corner from cur to nxt joined across the removed segments of a seam,
// as if they were still there: `items` receives the joint to the first
// removed segment, that segment as a joint line, the joint to the next, and
// so on up to the joint to nxt. Answers false, with cur and nxt as they
// were, when a removed segment is not a line or an arc or a step fails (a
// direction too short, say); the caller then keeps its own joint.
bool joinAcross(int connection, double tol, double r, GeoCode kind, GeoPathPoint* cur, GeoCode nextKind,
                GeoPathPoint* nxt, const GeoJoinSeams& seams, const GeoJoinSeams::Seam& seam,
                std::vector<GeoPathPoint>& pieces, std::vector<Joint>& items)
{
    pieces.assign(seams.points.begin() + seam.begin, seams.points.begin() + seam.end);
    const GeoCode* codes = seams.codes.data() + seam.begin;
    const int32_t count = seam.end - seam.begin;
    GeoPathPoint& curEnd = kind == GEO_CODE_LINE_START ? cur[1] : cur[4];
    const GeoPathPoint savedEnd = curEnd;
    const GeoPathPoint savedStart = nxt[0];
    items.clear();
    GeoCode prevKind = kind;
    GeoPathPoint* prev = cur;
    int32_t pos = 0;
    bool ok = true;
    while (ok) {
        const bool toNext = pos >= count;
        GeoCode pieceKind = toNext ? nextKind : codes[pos];
        GeoPathPoint* piece = toNext ? nxt : pieces.data() + pos;
        const int32_t length = pieceKind == GEO_CODE_LINE_START ? 2 : pieceKind == GEO_CODE_ARC_START ? 5 : 0;
        if (length == 0 || pos + (toNext ? 0 : length) > count) {
            ok = false;
            break;
        }
        Joint j;
        if (geoFailed(cornerJoint(connection, tol, r, prevKind, prev, pieceKind, piece, j))) {
            ok = false;
            break;
        }
        items.push_back(j);
        if (toNext)
            break;
        items.push_back(Joint{}); // the removed segment, filled in below
        prevKind = pieceKind;
        prev = piece;
        pos += length;
    }
    if (!ok) {
        curEnd = savedEnd;
        nxt[0] = savedStart;
        items.clear();
        return false;
    }
    // The removed segments as joint lines, now that the joints on both
    // sides have moved their ends.
    size_t item = 1;
    for (pos = 0; pos < count; item += 2) {
        const bool line = codes[pos] == GEO_CODE_LINE_START;
        const GeoPathPoint& a = pieces[pos];
        const GeoPathPoint& b = pieces[pos + (line ? 1 : 4)];
        Joint& j = items[item];
        if (geoDistanceSqr(a, b) >= GEO_JOIN_NO_GAP) {
            j.kind = 1;
            j.a = a;
            j.b = b;
        }
        pos += line ? 2 : 5;
    }
    return true;
}

} // namespace

GeoStatus geoNextSeparatedSegment(const GeoPath* path, int32_t position, GeoCode& kind, int32_t& next)
{
    if (path == nullptr || path->codes == nullptr || position < 0 || position >= path->pointCount)
        return GEO_BAD_ARG;
    kind = path->codes[position];
    int32_t length = 0;
    if (kind == GEO_CODE_LINE_START)
        length = 2;
    else if (kind == GEO_CODE_ARC_START)
        length = 5;
    else
        return GEO_BAD_ARG;
    if (position + length > path->pointCount)
        return GEO_BAD_ARG;
    next = (position + length) % path->pointCount;
    const GeoCode following = path->codes[next];
    if (following != GEO_CODE_LINE_START && following != GEO_CODE_ARC_START)
        return GEO_BAD_ARG;
    return GEO_OK;
}

int geoMitreLines(const GeoPathPoint& p0, const GeoPathPoint& p1, const GeoPathPoint& q0, const GeoPathPoint& q1,
                  double r, GeoPathPoint& x)
{
    int16_t kind = 0;
    double u = 0.0, v = 0.0;
    GeoPathPoint meet;
    geoLineLineIntersect(p0, p1, q0, q1, &kind, &u, &v, &meet);
    if (kind != GEO_LINES_CROSS || !(u > 0.0) || !(v <= 0.0))
        return 0;
    if (std::fabs(u - 1.0) < 1e-8 && std::fabs(v) < 1e-8)
        return 0; // they already meet
    const double m = std::fmin(geoDistanceSqr(meet, p1), geoDistanceSqr(meet, q0));
    if (!(m < 25.0 * r * r))
        return 0;
    x = meet;
    return 1;
}

int geoBevelLines(const GeoPathPoint& p0, const GeoPathPoint& p1, const GeoPathPoint& q0, const GeoPathPoint& q1,
                  double tol, double r, GeoPathPoint& a, GeoPathPoint& b)
{
    GeoVector u1{p1.x - p0.x, p1.y - p0.y};
    GeoVector u2{q1.x - q0.x, q1.y - q0.y};
    if (geoFailed(geoNormalize(u1)) || geoFailed(geoNormalize(u2)))
        return 0;
    // The corner's vertex: where the normals through p1 and q0 meet.
    int16_t kind = 0;
    GeoPathPoint v;
    geoLineLineIntersect(p1, plus(p1, GeoVector{-u1.y, u1.x}, 1.0), q0, plus(q0, GeoVector{-u2.y, u2.x}, 1.0), &kind,
                         nullptr, nullptr, &v);
    const double tol2 = tol * tol;
    const GeoPathPoint mid{0.5 * (p1.y + q0.y), 0.5 * (p1.x + q0.x)};
    GeoVector bis;
    if (kind == GEO_LINES_CROSS && std::fabs(geoDistanceSqr(v, p1) - r * r) <= tol2 &&
        std::fabs(geoDistanceSqr(v, q0) - r * r) <= tol2) {
        if (geoFailed(geoUnitVectorBetween(v, mid, bis)))
            return 0;
    } else {
        // A corner turning back (almost) half a turn: its normals run along
        // each other, so they cross nowhere or where rounding puts them. The
        // vertex lies midway between the two ends, r from each, and the
        // bevel touches the circle straight ahead of it: across the end,
        // r beyond the vertex, as a square cap would.
        if (!(u1.x * u2.x + u1.y * u2.y < -0.99) ||
            std::fabs(std::sqrt(geoDistanceSqr(p1, q0)) - 2.0 * r) > tol)
            return 0;
        v = mid;
        bis = GeoVector{u1.x - u2.x, u1.y - u2.y};
        if (geoFailed(geoNormalize(bis)))
            return 0;
    }
    const GeoPathPoint touch = plus(v, bis, r);
    const GeoPathPoint far = plus(touch, GeoVector{p1.x - q0.x, p1.y - q0.y}, 1.0);
    double t = 0.0;
    GeoPathPoint onFirst, onSecond;
    geoLineLineIntersect(p0, p1, touch, far, &kind, &t, nullptr, &onFirst);
    if (kind != GEO_LINES_CROSS || !(t >= 1.0))
        return 0;
    geoLineLineIntersect(q0, q1, touch, far, &kind, &t, nullptr, &onSecond);
    if (kind != GEO_LINES_CROSS || !(t <= 0.0))
        return 0;
    a = onFirst;
    b = onSecond;
    return 1;
}

int geoJointArcThrough(const GeoPathPoint& a, const GeoVector& d1, const GeoPathPoint& b, const GeoVector& d2,
                       GeoPathPoint arc[5])
{
    int16_t kind = 0;
    GeoPathPoint c;
    geoLineLineIntersect(a, plus(a, GeoVector{-d1.y, d1.x}, 1.0), b, plus(b, GeoVector{-d2.y, d2.x}, 1.0), &kind,
                         nullptr, nullptr, &c);
    if (kind != GEO_LINES_CROSS)
        c = GeoPathPoint{0.5 * (a.y + b.y), 0.5 * (a.x + b.x)};
    if (std::fabs(geoDistance(a, c) - geoDistance(b, c)) > 1e-8) {
        // Where the corner turns back almost half a turn the two normals
        // run almost along each other and their crossing is lost to
        // rounding (a long spike's tip). The centre is then found on a's
        // normal alone, as that of the circle tangent to d1 at a through b
        // (well defined there: b lies across the normal from a), and kept
        // if the circle also meets b along d2.
        const GeoVector n1{-d1.y, d1.x};
        const double ex = a.x - b.x, ey = a.y - b.y;
        const double across = 2.0 * (ex * n1.x + ey * n1.y);
        if (std::fabs(across) > 1e-12 * (ex * ex + ey * ey)) {
            const double t = -(ex * ex + ey * ey) / across;
            const GeoPathPoint onNormal{a.y + t * n1.y, a.x + t * n1.x};
            const double alongD2 = (b.x - onNormal.x) * d2.x + (b.y - onNormal.y) * d2.y;
            if (std::fabs(alongD2) <= 1e-6 * std::fabs(t))
                c = onNormal;
        }
    }
    const double a0 = geoAngleTo2Pi(geoAtan2Or(a.y - c.y, a.x - c.x, 0.0));
    const double a1 = geoAngleTo2Pi(geoAtan2Or(b.y - c.y, b.x - c.x, 0.0));
    double w = a1 - a0;
    if (w > GEO_PI)
        w -= GEO_2PI;
    else if (w < -GEO_PI)
        w += GEO_2PI;
    w = geoReduceAngle(w);
    if (std::fabs(std::fabs(w) - GEO_PI) < 0.05) {
        // Almost half a turn either way. The arc sweeps as the corner turns
        // from d1 to d2: round the outer side of a corner that makes it go
        // on ahead, round the inner side back behind the corner, within the
        // distance of the source (a U-turn's inner joint on the way back of
        // a pen outline; going ahead there it would lie on the outer joint).
        // Where the corner turns by half a turn within rounding, it goes on
        // ahead along d1: counter-clockwise when b lies left of d1 (side <
        // 0), clockwise when b lies right of it.
        const double turn = d1.x * d2.y - d1.y * d2.x;
        const double side = std::fabs(turn) > 1e-9 ? -turn : (b.x - a.x) * d1.y - (b.y - a.y) * d1.x;
        if (side > 0.0) {
            if (w > 0.0)
                w -= GEO_2PI;
        } else if (w < 0.0) {
            w += GEO_2PI;
        }
    }
    const double am = geoAngleTo2Pi(geoReduceAngle(a0 + 0.5 * w));
    const double ra = geoDistance(a, c);
    const double rb = geoDistance(b, c);
    if (std::fabs(ra - rb) > 1e-8)
        return 0;
    double cs = 0.0, sn = 0.0;
    geoSinCos(am, cs, sn);
    arc[0] = a;
    arc[1] = GeoPathPoint{c.y + rb * sn, c.x + rb * cs};
    arc[2] = c;
    arc[3] = GeoPathPoint{w, a0}; // y slot: sweep, x slot: start angle
    arc[4] = b;
    return 1;
}

int geoMitreLineArc(int lineFirst, const GeoPathPoint& p0, const GeoPathPoint& p1, const GeoPathPoint& arcPoint,
                    const GeoVector& tangent, double arcLength, GeoPathPoint& x)
{
    const GeoPathPoint farEnd = plus(arcPoint, tangent, arcLength);
    const GeoVector lineDir{p1.x - p0.x, p1.y - p0.y};
    int16_t kind = 0;
    double u = 0.0, v = 0.0;
    GeoPathPoint meet;
    if (lineFirst) {
        geoLineLineIntersect(p0, p1, arcPoint, farEnd, &kind, &u, &v, &meet);
        if (kind != GEO_LINES_CROSS || !(u >= 1.0) || !(v <= 0.0))
            return 0;
        if (std::fabs(u - 1.0) < 1e-8 && std::fabs(v) < 1e-8)
            return 0;
        if ((u > 3.0 || v < -2.0) && nearlyAligned(lineDir, tangent))
            return 0;
    } else {
        geoLineLineIntersect(arcPoint, farEnd, p0, p1, &kind, &u, &v, &meet);
        if (kind != GEO_LINES_CROSS || !(u >= 0.0) || !(v <= 0.0))
            return 0;
        if (std::fabs(u) < 1e-8 && std::fabs(v) < 1e-8)
            return 0;
        if ((u > 2.0 || v < -2.0) && nearlyAligned(lineDir, tangent))
            return 0;
    }
    x = meet;
    return 1;
}

int geoMitreArcs(const GeoPathPoint& e, const GeoVector& te, double lengthE, const GeoPathPoint& s,
                 const GeoVector& ts, double lengthS, GeoPathPoint& x)
{
    const GeoPathPoint eBack = plus(e, te, -lengthE);
    const GeoPathPoint sAhead = plus(s, ts, lengthS);
    int16_t kind = 0;
    double u = 0.0, v = 0.0;
    GeoPathPoint meet;
    geoLineLineIntersect(eBack, e, s, sAhead, &kind, &u, &v, &meet);
    if (kind != GEO_LINES_CROSS || !(u >= 1.0) || !(v <= 0.0))
        return 0;
    if (std::fabs(u - 1.0) < 1e-8 && std::fabs(v) < 1e-8)
        return 0;
    if ((u > 2.0 || v < -2.0) && nearlyAligned(te, ts))
        return 0;
    x = meet;
    return 1;
}

GeoStatus geoJoinOffsetSegments(int open, int connection, double tol, double r, GeoPath** path)
{
    return geoJoinOffsetSegments(open, connection, tol, r, path, nullptr);
}

GeoStatus geoJoinOffsetSegments(int open, int connection, double tol, double r, GeoPath** path,
                                const GeoJoinSeams* seams, int32_t* chords)
{
    if (chords != nullptr)
        *chords = 0;
    if (connection < GEO_JOIN_BEVEL || connection > GEO_JOIN_MITRE)
        return GEO_BAD_ARG;
    if (path == nullptr || *path == nullptr || (*path)->pointCount < 2 || (*path)->segmentCount < 1 ||
        (*path)->points == nullptr || (*path)->codes == nullptr)
        return GEO_BAD_ARG;
    const GeoPath* in = *path;
    // The walk moves end and start points of lines; it works on a copy of
    // the points so that a start moved at one corner is seen at the next.
    int32_t chordCount = 0;
    auto note = [&chordCount](const Joint& j) {
        if (j.kind == 1 && j.fallback && j.large && j.aroundCorner)
            ++chordCount;
    };
    GeoPathPoint* work = geoAllocArrayUnzeroed<GeoPathPoint>(in->pointCount);
    if (work == nullptr)
        return GEO_NO_MEMORY;
    for (int32_t i = 0; i < in->pointCount; ++i)
        work[i] = in->points[i];

    Output out;
    const int32_t capacity = std::max<int32_t>(2, static_cast<int32_t>(1.2 * in->pointCount));
    const int32_t boxCapacity = std::max<int32_t>(1, static_cast<int32_t>(1.2 * in->segmentCount));
    GeoStatus st = geoCreatePath(boxCapacity, &out.path, capacity);
    if (geoFailed(st)) {
        geoFree(work);
        return st;
    }
    out.path->pointCount = 0;
    out.path->segmentCount = 0;
    out.capacity = capacity;
    out.boxCapacity = boxCapacity;
    out.segmentsTotal = in->segmentCount;

    const GeoPathPoint firstStart = work[0];
    int32_t position = 0;
    size_t seamIndex = 0;
    std::vector<GeoPathPoint> pieces;
    std::vector<Joint> across;
    // The kind and successor of the segment at `position`; each segment is
    // looked up once, as the next one of its predecessor.
    GeoCode kind = 0;
    int32_t next = 0;
    st = geoNextSeparatedSegment(in, position, kind, next);
    for (int32_t k = 0; k < in->segmentCount && !geoFailed(st); ++k) {
        GeoCode nextKind = 0;
        int32_t afterNext = 0;
        st = geoNextSeparatedSegment(in, next, nextKind, afterNext);
        if (geoFailed(st))
            break;
        GeoPathPoint* cur = work + position;
        GeoPathPoint* nxt = work + next;
        const bool curLine = kind == GEO_CODE_LINE_START;
        out.segmentsDone = k;
        Joint joint;
        const bool last = k == in->segmentCount - 1;
        bool joinedAcross = false;
        if (!(open && last)) {
            st = cornerJoint(connection, tol, r, kind, cur, nextKind, nxt, joint);
            if (geoFailed(st))
                break;
            if (seams != nullptr) {
                while (seamIndex < seams->seams.size() && seams->seams[seamIndex].after < k)
                    ++seamIndex;
                if (seamIndex < seams->seams.size() && seams->seams[seamIndex].after == k && joint.fallback &&
                    joint.large)
                    joinedAcross = joinAcross(connection, tol, r, kind, cur, nextKind, nxt, *seams,
                                              seams->seams[seamIndex], pieces, across);
            }
        }
        // The segment, with any end point the joint moved.
        if (curLine) {
            st = out.appendLine(cur[0], cur[1]);
        } else {
            const int32_t index = k < in->segmentCount ? k : 0;
            const GeoCode codes[5] = {GEO_CODE_ARC_START, GEO_CODE_ARC_MID, GEO_CODE_ARC_CENTRE, GEO_CODE_ARC_ANGLES,
                                      GEO_CODE_ARC_END};
            st = in->segmentMins != nullptr && in->segmentMaxes != nullptr
                     ? out.append(cur, codes, 5, in->segmentMins[index], in->segmentMaxes[index])
                     : out.appendArc(cur);
        }
        if (geoFailed(st))
            break;
        if (joinedAcross) {
            for (size_t i = 0; i < across.size() && !geoFailed(st); ++i) {
                note(across[i]);
                st = out.appendJoint(across[i]);
            }
        } else {
            note(joint);
            st = out.appendJoint(joint);
        }
        position = next;
        kind = nextKind;
        next = afterNext;
    }
    if (!geoFailed(st) && !open && out.path->pointCount >= 2 &&
        (work[0].x != firstStart.x || work[0].y != firstStart.y)) {
        // The last corner moved the first segment's start (a line).
        out.path->points[0] = work[0];
        GeoPathPoint mx, mn;
        geoBoxOfTwoPoints(out.path->points[0], out.path->points[1], mx, mn);
        out.path->segmentMins[0] = mn;
        out.path->segmentMaxes[0] = mx;
    }
    geoFree(work);
    if (!geoFailed(st))
        st = geoUpdatePathBox(out.path);
    if (geoFailed(st)) {
        geoFreePath(&out.path);
        return st;
    }
    GeoPath* old = *path;
    geoFreePath(&old);
    *path = out.path;
    if (chords != nullptr)
        *chords = chordCount;
    return GEO_OK;
}
