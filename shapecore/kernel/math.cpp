/*
 * Computes plane geometry on points, vectors, angles and cubics and keeps no state between calls.
 * Lengths and determinants are tested before they serve as divisors, and degenerate input gets a
 * fixed fallback. The limits differ between routines that look alike, so swapping one for another
 * moves the point at which input counts as degenerate. An arc's box is built from the quadrants of
 * its two ends and the circle's extremes passed between them. A cubic's box is found axis by axis:
 * the end values are put in order, then the curve is evaluated where the signs of its control
 * differences allow a turn.
 */
#include "shapecore/kernel/math.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

inline double cross(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

// Classification of a difference in the cubic extent: +1 at least 1e-8,
// -1 at most -1e-8, 0 in between.
inline int signOf(double d)
{
    if (d >= 1e-8)
        return 1;
    if (d <= -1e-8)
        return -1;
    return 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Distances, vectors, feet

GeoStatus geoUnitVectorBetween(const GeoPathPoint& p, const GeoPathPoint& q, GeoVector& out)
{
    out = GeoVector{q.x - p.x, q.y - p.y};
    return geoNormalize(out);
}

// The limit here is on the length itself, while geoUnitVectorBetween limits the square to 1e-13, a
// length of about 3.2e-7. Points 1e-7 apart therefore get a direction here but GEO_DEGENERATE
// there.
int geoUnitVector(double& length, const GeoPathPoint& p, const GeoPathPoint& q, double& dx, double& dy)
{
    length = geoDistanceXY(p.x, p.y, q.x, q.y);
    if (!(length > 1e-8)) {
        dx = 0.0;
        dy = 0.0;
        return 0;
    }
    dx = (q.x - p.x) / length;
    dy = (q.y - p.y) / length;
    return 1;
}

GeoStatus geoVectorAngle(GeoVector u, GeoVector v, double& angle)
{
    const double lu = geoVectorLength(u.x, u.y);
    const double lv = geoVectorLength(v.x, v.y);
    if (!(lu > 1e-8) || !(lv > 1e-8)) {
        angle = 0.0;
        return GEO_NOT_FOUND;
    }
    const double dot = (u.x / lu) * (v.x / lv) + (u.y / lu) * (v.y / lv);
    // Rounding can carry the dot product of two unit vectors slightly past 1 or -1, where
    // std::acos would return NaN, so both ends are answered directly.
    if (dot >= 1.0)
        angle = 0.0;
    else if (dot <= -1.0)
        angle = GEO_PI;
    else
        angle = std::acos(dot);
    return GEO_OK;
}

int geoPointLineFoot(const GeoPathPoint& p, const GeoPathPoint& a, const GeoPathPoint& b, GeoPathPoint& foot)
{
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    // The limit is on the squared length, so lines shorter than 0.0001 have no foot. Written as a
    // negation, the test also sends a NaN length down this path.
    if (!(len2 >= 1e-8)) {
        foot = p;
        return 0;
    }
    const double u = ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2;
    foot.x = a.x + u * dx;
    foot.y = a.y + u * dy;
    return 1;
}

// A line too short to have a foot gives distance 0, because the foot is then p itself. With p =
// (3, 4) and a = b = (0, 0) the result is 0, where geoNearestOnLine reports 5, the distance to b.
void geoPointLineDistance(const GeoPathPoint& p, const GeoPathPoint& a, const GeoPathPoint& b, double& distance)
{
    GeoPathPoint foot;
    geoPointLineFoot(p, a, b, foot);
    distance = geoDistanceXY(p.x, p.y, foot.x, foot.y);
}

GeoStatus geoNearestOnLine(const GeoPathPoint& p, const GeoPathPoint& a, const GeoPathPoint& b, GeoPathPoint* foot,
                           double* distance, double* t)
{
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    GeoPathPoint f;
    double u;
    if (len2 >= 1e-13) {
        u = ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2;
        f.x = a.x + u * dx;
        f.y = a.y + u * dy;
    } else {
        f = b;
        u = 1.0;
    }
    if (foot != nullptr)
        *foot = f;
    if (t != nullptr)
        *t = u;
    if (distance != nullptr)
        *distance = geoDistance(p, f);
    return GEO_OK;
}

int geoLineLineParams(const GeoPathPoint& p1, const GeoPathPoint& p2, const GeoPathPoint& p3, const GeoPathPoint& p4,
                      GeoPathPoint& point, double& t, double& s)
{
    const double d1x = p2.x - p1.x, d1y = p2.y - p1.y;
    const double d2x = p4.x - p3.x, d2y = p4.y - p3.y;
    // The determinant is not divided by the lengths, so it shrinks with them: two perpendicular
    // segments of length 0.00001 give 1e-10 and count as parallel.
    const double det = cross(d1x, d1y, d2x, d2y);
    if (!(std::fabs(det) > 1e-8))
        return 1;
    const double cx = p3.x - p1.x, cy = p3.y - p1.y;
    // From p1 + t d1 = p3 + s d2, crossing both sides with d2 removes s and crossing with d1
    // removes t. For (0,0)-(4,0) and (1,-1)-(1,1), det is 8, t = 2/8 = 0.25 and s = 4/8 = 0.5,
    // which gives the point (1, 0).
    t = cross(cx, cy, d2x, d2y) / det;
    s = cross(cx, cy, d1x, d1y) / det;
    point.x = p1.x + t * d1x;
    point.y = p1.y + t * d1y;
    return 0;
}

GeoStatus geoLineLineIntersect(const GeoPathPoint& p1, const GeoPathPoint& p2, const GeoPathPoint& p3,
                               const GeoPathPoint& p4, int16_t* kind, double* t, double* s, GeoPathPoint* point)
{
    if (t != nullptr)
        *t = 0.0;
    if (s != nullptr)
        *s = 0.0;
    if (point != nullptr)
        *point = GeoPathPoint{};
    // Locals receive the results because geoLineLineParams takes references, while the caller's
    // pointers may be null.
    GeoPathPoint pt;
    double tt = 0.0, ss = 0.0;
    if (geoLineLineParams(p1, p2, p3, p4, pt, tt, ss) == 0) {
        if (kind != nullptr)
            *kind = GEO_LINES_CROSS;
        if (t != nullptr)
            *t = tt;
        if (s != nullptr)
            *s = ss;
        if (point != nullptr)
            *point = pt;
        return GEO_OK;
    }
    double distance = 0.0;
    // For parallel lines the distance of one point of the second line from the first decides
    // between coincident and apart. If p1p2 has no length, this is the distance from p3 to p2.
    geoNearestOnLine(p3, p1, p2, nullptr, &distance, nullptr);
    if (kind != nullptr)
        *kind = distance < 1e-8 ? GEO_LINES_COINCIDE : GEO_LINES_PARALLEL;
    return GEO_OK;
}

// ---------------------------------------------------------------------------
// Directions and angles

int geoSameDirection(int oppositeAllowed, GeoStatus& status, GeoVector u, GeoVector v)
{
    if (geoNormalize(u) != GEO_OK || geoNormalize(v) != GEO_OK) {
        status = GEO_DEGENERATE;
        return 0;
    }
    status = GEO_OK;
    const double dot = u.x * v.x + u.y * v.y;
    // A cosine within 0.0001 of 1 allows an angle of about 0.014 radians, or 0.8 degrees.
    if (std::fabs(1.0 - dot) < 0.0001)
        return 1;
    if (oppositeAllowed != 0 && std::fabs(-1.0 - dot) < 0.0001)
        return 2;
    return 0;
}

// The vectors are not normalised, so the tolerance applies to the product of their lengths and the
// sine of the angle. A zero vector gives 1 for any tolerance not below 0.
int geoParallelRelation(GeoVector u, GeoVector v, double tolerance)
{
    const double c = cross(u.x, u.y, v.x, v.y);
    if (std::fabs(c) <= tolerance)
        return (u.x * v.x + u.y * v.y) >= 0.0 ? 1 : 2;
    return 3;
}

double geoAngleBetween(GeoVector u, GeoVector v)
{
    // A vector too short to have a direction is taken to point along the positive x axis.
    const double au = (u.x * u.x + u.y * u.y < 2e-13) ? 0.0 : std::atan2(u.y, u.x);
    const double av = (v.x * v.x + v.y * v.y < 2e-13) ? 0.0 : std::atan2(v.y, v.x);
    double d = geoReduceAngle(av - au);
    // The difference of two atan2 values can span almost a full turn, so it is folded to the
    // shorter way round: from 170 to -170 degrees gives -340, which becomes 20.
    if (std::fabs(d) > GEO_PI)
        d += d > 0.0 ? -GEO_2PI : GEO_2PI;
    return d;
}

double geoAtan2Or(double y, double x, double fallback)
{
    if (x * x + y * y < 2e-13)
        return fallback;
    return std::atan2(y, x);
}

// Adds or removes a single turn, so the result lies within -pi..pi only for input within
// -3pi..3pi: 3pi gives pi, but 4pi gives 2pi.
double geoWrapAngleToPi(double a)
{
    if (std::fabs(a) > GEO_PI)
        return a > 0.0 ? a - GEO_2PI : a + GEO_2PI;
    return a;
}

double geoAngleTo2Pi(double a) { return a < 0.0 ? a + GEO_2PI : a; }

double geoAngleToMinus2Pi(double a) { return a > 0.0 ? a - GEO_2PI : a; }

// Gives the same direction reached by turning the other way: pi/2 becomes -3pi/2, and 0 becomes
// -2pi.
double geoAlternateAngle(double a) { return a < 0.0 ? a + GEO_2PI : a - GEO_2PI; }

// Keeps the sign of the turn: pi/4 gives 3pi/4 and -pi/4 gives -3pi/4.
double geoSupplementAngle(double a) { return a >= 0.0 ? GEO_PI - a : -GEO_PI - a; }

// An angle on a boundary belongs to the quadrant it closes: pi/2 is in 1 and pi in 2. Zero is in
// 1, yet 2pi is left as it stands and falls in 4.
int geoAngleQuadrant(double a)
{
    if (a > GEO_2PI)
        a -= GEO_2PI;
    if (a < 0.0)
        a += GEO_2PI;
    if (a <= GEO_HALF_PI)
        return 1;
    if (a <= GEO_PI)
        return 2;
    if (a <= GEO_3HALF_PI)
        return 3;
    return 4;
}

void geoSinCos(double a, double& cosine, double& sine)
{
    if (std::fabs(a) <= 1e-8) {
        cosine = 1.0;
        sine = 0.0;
        return;
    }
    cosine = std::cos(a);
    sine = std::sin(a);
}

// ---------------------------------------------------------------------------
// Comparisons, sorting, Bezier coefficients, boxes

double geoAbs(double a) { return std::fabs(a); }

int geoNearlyEqual(double a, double b, double tolerance) { return std::fabs(a - b) <= tolerance ? 1 : 0; }

int geoBoxOverlapRest(double q1, double p1, double q2, double p2, double q3, double p3)
{
    return (q1 <= p1 + 0.0001 && q2 <= p2 + 0.0001 && q3 <= p3 + 0.0001) ? 1 : 0;
}

void geoSortTagged(int32_t count, GeoTaggedKey* records)
{
    if (records == nullptr)
        return;
    for (int32_t i = 0; i + 1 < count; ++i) {
        int32_t best = i;
        for (int32_t j = i + 1; j < count; ++j) {
            // The strict comparison picks the first of equal keys, but the swap can still reorder
            // equals: keys 2 (tag A), 2 (tag B), 1 end as 1, 2 (tag B), 2 (tag A).
            if (records[j].key < records[best].key)
                best = j;
        }
        if (best != i)
            std::swap(records[i], records[best]);
    }
}

// Expands the Bernstein form by powers of t. Evenly spaced values 0, 1, 2, 3 give a = 0, b = 0, c
// = 3 and d = 0, that is 3t; in general a + b + c + d is P3.
GeoStatus geoBezierCoefficients(const GeoPathPoint* ctrl, GeoBezierCoeffs& out)
{
    const GeoPathPoint& p0 = ctrl[0];
    const GeoPathPoint& p1 = ctrl[1];
    const GeoPathPoint& p2 = ctrl[2];
    const GeoPathPoint& p3 = ctrl[3];
    out.a.x = p3.x - p0.x + 3.0 * (p1.x - p2.x);
    out.a.y = p3.y - p0.y + 3.0 * (p1.y - p2.y);
    out.b.x = 3.0 * (p0.x - 2.0 * p1.x + p2.x);
    out.b.y = 3.0 * (p0.y - 2.0 * p1.y + p2.y);
    out.c.x = 3.0 * (p1.x - p0.x);
    out.c.y = 3.0 * (p1.y - p0.y);
    out.d = p0;
    return GEO_OK;
}

void geoBezierCoefficientsXY(const double xy[8], double out[8])
{
    for (int k = 0; k < 2; ++k) {
        // All four values of an axis are read before any is written, and the two axes use separate
        // slots, so xy and out may be the same array.
        const double c0 = xy[k], c1 = xy[2 + k], c2 = xy[4 + k], c3 = xy[6 + k];
        out[k] = c3 - c0 + 3.0 * (c1 - c2);
        out[2 + k] = 3.0 * (c0 - 2.0 * c1 + c2);
        out[4 + k] = 3.0 * (c1 - c0);
        out[6 + k] = c0;
    }
}

void geoExtendBoxByTwoPoints(double x1, double y1, double x2, double y2, GeoBox& box)
{
    box.minX = std::min(box.minX, std::min(x1, x2));
    box.maxX = std::max(box.maxX, std::max(x1, x2));
    box.minY = std::min(box.minY, std::min(y1, y2));
    box.maxY = std::max(box.maxY, std::max(y1, y2));
}

void geoArcExtent(GeoBox& box, double penWidth, double cx, double cy, double radius, double start, double sweep)
{
    if (penWidth > -1e-8)
        radius += penWidth / 2.0;
    const double end = start + sweep;
    // geoAngleQuadrant takes one step into range, which reaches angles from
    // a turn below zero to two turns above; a clockwise arc's start moved
    // back by its sweep can lie further out, and is brought within a turn
    // first (angles in reach are taken as they are).
    auto inReach = [](double a) {
        if (a >= -GEO_2PI && a <= 2.0 * GEO_2PI)
            return a;
        // For example -5pi leaves a remainder of -pi, which becomes pi.
        const double r = std::fmod(a, GEO_2PI);
        return r < 0.0 ? r + GEO_2PI : r;
    };
    const int qs = geoAngleQuadrant(inReach(start));
    const int qe = geoAngleQuadrant(inReach(end));
    double cs, ss, ce, se;
    geoSinCos(start, cs, ss);
    geoSinCos(end, ce, se);
    box = GeoBox{};
    if (qs != qe || sweep >= GEO_HALF_PI) {
        // Leaving quadrant q passes the extreme at the quadrant's end.
        auto addLeaving = [&](int q) {
            switch (q) {
            case 1: box.maxY = std::max(box.maxY, cy + radius); break;
            case 2: box.minX = std::min(box.minX, cx - radius); break;
            case 3: box.minY = std::min(box.minY, cy - radius); break;
            default: box.maxX = std::max(box.maxX, cx + radius); break;
            }
        };
        int q = qs;
        do {
            addLeaving(q);
            // Steps counterclockwise, with 4 followed by 1. An arc from 5.5 over 3.0 goes from
            // quadrant 4 to quadrant 2 and adds the right extreme, then the top one.
            q = q % 4 + 1;
        } while (q != qe);
    }
    geoExtendBoxByTwoPoints(cx + radius * cs, cy + radius * ss, cx + radius * ce, cy + radius * se, box);
}

double geoCubicExtentCandidate(double u, double c0, double c1, double c2, double c3)
{
    // Since t = 1 / (1 + u), u = 1 is the middle of the curve and gives (c0 + 3 c1 + 3 c2 + c3) /
    // 8, while u = 0 gives c3.
    const double t = 1.0 / (1.0 + u);
    return (((u * c0 + 3.0 * c1) * u + 3.0 * c2) * u + c3) * t * t * t;
}

void geoCubicExtent(double c0, double c1, double c2, double c3, double& minimum, double& maximum)
{
    // Correct as a starting range only because c0 <= c3; geoCubicExtentOrdered sees to that.
    minimum = c0;
    maximum = c3;
    auto take = [&](double value) {
        if (value < minimum)
            minimum = value;
        if (value > maximum)
            maximum = value;
    };
    // u = (1 - t) / t runs over 0..infinity for t in 0..1.
    auto candidateU = [&](double u) {
        if (std::isfinite(u) && u >= 0.0)
            take(geoCubicExtentCandidate(u, c0, c1, c2, c3));
    };
    // v = t / (1 - t), evaluated from the far end.
    auto candidateV = [&](double v) {
        if (std::isfinite(v) && v >= 0.0)
            take(geoCubicExtentCandidate(v, c3, c2, c1, c0));
    };
    const double d0 = c1 - c0;
    const double d1 = c2 - c1;
    const double d2 = c3 - c2;
    // A third of the derivative, divided by t^2, is d0 u^2 + 2 d1 u + d2. This is its
    // discriminant, and the positive roots are the turns inside the curve.
    const double disc = d1 * d1 - d0 * d2;
    // The branches below divide by d0 or d2 only where its sign is not 0, which keeps near-zero
    // differences out of the divisors.
    const int s0 = signOf(d0), s1 = signOf(d1), s2 = signOf(d2);
    auto bothRoots = [&]() {
        if (!(disc > 1e-8))
            return;
        const double u1 = (std::sqrt(disc) - d1) / d0;
        candidateU(u1);
        // The product of the two roots is d2 / d0, which gives the second from the first.
        candidateU(d2 / (d0 * u1));
    };
    if (s0 > 0) {
        if (s2 > 0) {
            if (s1 < 0)
                bothRoots();
        } else if (s2 == 0) {
            if (s1 < 0)
                candidateU(-2.0 * d1 / d0);
        } else if (disc > 1e-8) {
            // With d0 and d2 of opposite sign the roots have opposite signs too, so just one lies
            // inside the curve. Values 0, 1, 1, 0 give d0 = 1, d1 = 0, d2 = -1, hence u = 1 and a
            // maximum of 6/8 = 0.75.
            candidateU((std::sqrt(disc) - d1) / d0);
        }
    } else if (s0 == 0) {
        // With d0 taken as 0 one turn falls on the start, which is already counted. The other is
        // found in v, so that the division is by d2 and not by d0.
        if ((s2 > 0 && s1 < 0) || (s2 < 0 && s1 > 0))
            candidateV(-2.0 * d1 / d2);
    } else {
        if (s2 < 0) {
            if (s1 > 0)
                bothRoots();
        } else if (s2 == 0) {
            if (s1 > 0)
                candidateU(-2.0 * d1 / d0);
        } else if (disc > 1e-8) {
            // Here d0 is negative, so the root with the minus sign is the positive one.
            candidateU((-std::sqrt(disc) - d1) / d0);
        }
    }
}

void geoCubicExtentOrdered(double c0, double c1, double c2, double c3, double& minimum, double& maximum)
{
    // Reversing the four values runs the same curve backwards, which leaves its extent unchanged.
    if (c0 > c3)
        geoCubicExtent(c3, c2, c1, c0, minimum, maximum);
    else
        geoCubicExtent(c0, c1, c2, c3, minimum, maximum);
}

GeoStatus geoBezierExtentXY(const GeoPathPoint* ctrl, GeoPathPoint& minCorner, GeoPathPoint& maxCorner)
{
    // Each axis is ordered on its own, so x may be run backwards while y is not. The corners bound
    // the curve but need not lie on it.
    geoCubicExtentOrdered(ctrl[0].x, ctrl[1].x, ctrl[2].x, ctrl[3].x, minCorner.x, maxCorner.x);
    geoCubicExtentOrdered(ctrl[0].y, ctrl[1].y, ctrl[2].y, ctrl[3].y, minCorner.y, maxCorner.y);
    return GEO_OK;
}
