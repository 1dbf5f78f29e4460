#include "shapecore/kernel/bezier_merge.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "shapecore/kernel/math.h"

namespace {

constexpr double kDegrees = 180.0 / GEO_PI;
constexpr double kMaxLegAngle = 70.0; // degrees between a leg and the chord

inline double cross(GeoVector u, GeoVector v) { return u.x * v.y - u.y * v.x; }
inline GeoVector sub(GeoXY a, GeoXY b) { return GeoVector{a.x - b.x, a.y - b.y}; }

// Unit direction from a to b, zero for a leg of 1e-8 or less.
GeoVector unitLeg(GeoXY a, GeoXY b)
{
    double length = 0.0;
    GeoVector u;
    geoUnitVector(length, GeoPathPoint{a.y, a.x}, GeoPathPoint{b.y, b.x}, u.x, u.y);
    return u;
}

// Unsigned angle between two directions in degrees (0 when either vanishes).
double turnDegrees(GeoVector u, GeoVector v)
{
    double angle = 0.0;
    geoVectorAngle(u, v, angle);
    return angle * kDegrees;
}

void addSample(GeoMergeSamples& samples, const GeoXY* piece, double t, double tolerance)
{
    if (samples.count >= 2 * GEO_MERGE_MAX_PIECES)
        return;
    GeoXY& p = samples.points[samples.count];
    geoBezierPointBernstein(piece, t, p.x, p.y);
    samples.tolerances[samples.count] = tolerance;
    ++samples.count;
}

} // namespace

double geoSampleTolerance(double t, GeoXY a, GeoXY b)
{
    const double d = geoDistanceXY(a.x, a.y, b.x, b.y);
    if (d <= 3.0 * t)
        return std::min(0.35 * t, 0.2 * d);
    if (d < 40.0 * t)
        return t * ((d - 2.0 * t) * 0.65 / (38.0 * t) + 0.35);
    return t;
}

void geoBezierPointBernstein(const GeoXY p[4], double t, double& x, double& y)
{
    if (t <= 0.5) {
        const double s = 1.0 - t;
        const double r = t / s;
        const double f = s * s * s;
        x = f * (p[0].x + r * (3.0 * p[1].x + r * (3.0 * p[2].x + r * p[3].x)));
        y = f * (p[0].y + r * (3.0 * p[1].y + r * (3.0 * p[2].y + r * p[3].y)));
    } else {
        const double r = (1.0 - t) / t;
        const double f = t * t * t;
        x = f * (p[3].x + r * (3.0 * p[2].x + r * (3.0 * p[1].x + r * p[0].x)));
        y = f * (p[3].y + r * (3.0 * p[2].y + r * (3.0 * p[1].y + r * p[0].y)));
    }
}

namespace {

// The least cosine c for which acos(c) in degrees is below kMaxLegAngle,
// found once by bisection over the doubles of [0, 1] with the library's own
// acos, and checked to split the 4096 cosines on either side of it the way
// the angle test does (farther away the angle is off the limit by far more
// than acos can err). NaN when the check fails: the test then takes acos.
double legCosineLimit()
{
    auto within = [](double c) { return std::acos(c) * kDegrees < kMaxLegAngle; };
    auto value = [](uint64_t bits) {
        double c;
        std::memcpy(&c, &bits, sizeof c);
        return c;
    };
    auto bitsOf = [](double c) {
        uint64_t bits;
        std::memcpy(&bits, &c, sizeof bits);
        return bits;
    };
    uint64_t lo = bitsOf(0.0), hi = bitsOf(1.0); // acos: 90 degrees, 0 degrees
    while (hi - lo > 1) {
        const uint64_t mid = lo + (hi - lo) / 2;
        (within(value(mid)) ? hi : lo) = mid;
    }
    constexpr uint64_t kChecked = 4096;
    for (uint64_t b = hi - kChecked; b <= hi + kChecked; ++b)
        if (within(value(b)) != (b >= hi))
            return std::numeric_limits<double>::quiet_NaN();
    return value(hi);
}

} // namespace

int geoLegWithinChordAngle(const GeoXY p[4], int mode)
{
    const GeoVector leg = mode == GEO_LEG_FIRST ? sub(p[1], p[0]) : sub(p[3], p[2]);
    const GeoVector chord = sub(p[3], p[0]);
    const double legLength = std::hypot(leg.x, leg.y);
    const double chordLength = std::hypot(chord.x, chord.y);
    if (legLength <= 1e-8 || chordLength <= 1e-8)
        return 0;
    const double cosine = std::clamp((leg.x * chord.x + leg.y * chord.y) / (legLength * chordLength), -1.0, 1.0);
    // The angle below the limit is the cosine at or above the limit's.
    static const double limit = legCosineLimit();
    if (!std::isnan(limit))
        return cosine >= limit ? 1 : 0;
    return std::acos(cosine) * kDegrees < kMaxLegAngle ? 1 : 0;
}

int geoImplicitDistance(const GeoXY p[4], GeoXY q, double tolerance, double& distance)
{
    // Power form: A t^3 + B t^2 + C t + P0.
    const GeoVector A{p[3].x - p[0].x + 3.0 * (p[1].x - p[2].x), p[3].y - p[0].y + 3.0 * (p[1].y - p[2].y)};
    const GeoVector B{3.0 * (p[0].x - 2.0 * p[1].x + p[2].x), 3.0 * (p[0].y - 2.0 * p[1].y + p[2].y)};
    const GeoVector C{3.0 * (p[1].x - p[0].x), 3.0 * (p[1].y - p[0].y)};
    const GeoVector qv = sub(p[0], q);
    const double k1 = cross(C, A), k2 = cross(B, A);
    const double e = cross(qv, B), c = cross(qv, A), s = cross(qv, C);
    const double f = c + cross(C, B);
    const double g = k1 * e - c * f;
    const double h = k2 * s - c * c;
    const double F = f * k2 - k1 * k1;
    const double a = e * k2 - c * k1;
    const double value = F * s - e * a + c * g;
    const double gx = 2.0 * A.x * g + C.x * F - 2.0 * B.x * a + A.x * h;
    const double gy = 2.0 * A.y * g + C.y * F - 2.0 * B.y * a + A.y * h;
    const double gradient = std::hypot(gx, gy);
    if (gradient <= 1e-13) {
        distance = 9999.9;
        return 0;
    }
    distance = std::fabs(value) / gradient;
    return distance <= tolerance ? 1 : 0;
}

GeoStatus geoHandlesThroughPoint(GeoXY p3, double& alpha, double s, GeoVector t0, GeoVector t1, GeoXY q, double& beta,
                                 GeoXY p0)
{
    const double u = 1.0 - s;
    const double b1 = 3.0 * s * u * u;
    const double b2 = 3.0 * s * s * u;
    const double k0 = u * u * u + b1;
    const double k3 = b2 + s * s * s;
    const GeoVector r{q.x - k0 * p0.x - k3 * p3.x, q.y - k0 * p0.y - k3 * p3.y};
    // alpha (b1 t0) + beta (b2 t1) = r by Cramer's rule.
    const GeoVector c0{b1 * t0.x, b1 * t0.y};
    const GeoVector c1{b2 * t1.x, b2 * t1.y};
    const double det = cross(c0, c1);
    if (std::fabs(det) <= 1e-13) {
        alpha = -1.0;
        beta = -1.0;
        return GEO_FIT_REJECTED;
    }
    alpha = cross(r, c1) / det;
    beta = cross(c0, r) / det;
    return alpha >= 0.0 && beta >= 0.0 ? GEO_OK : GEO_FIT_REJECTED;
}

GeoStatus geoRefitRun(const GeoXY* runStart, GeoMergeSamples& samples, GeoXY out[4], const double* knots, int32_t m,
                      GeoVector t0, GeoVector t1, double tolerance)
{
    if (runStart == nullptr || knots == nullptr || out == nullptr || m < 2 || m > GEO_MERGE_MAX_PIECES)
        return GEO_BAD_ARG;
    const GeoXY p0 = runStart[0];
    const GeoXY p3 = runStart[3 * m];
    const double span = knots[m] - knots[0];
    if (!(span > 0.0))
        return GEO_BAD_ARG;

    // 1-2. Handles through every inner joint, averaged.
    double alphaSum = 0.0, betaSum = 0.0;
    for (int32_t i = 1; i < m; ++i) {
        const double s = (knots[i] - knots[0]) / span;
        if (!(s >= 0.0 && s <= 1.0))
            return GEO_BAD_ARG;
        double alpha = 0.0, beta = 0.0;
        const GeoStatus status = geoHandlesThroughPoint(p3, alpha, s, t0, t1, runStart[3 * i], beta, p0);
        if (status != GEO_OK)
            return status;
        alphaSum += alpha;
        betaSum += beta;
    }
    const double alpha = alphaSum / (m - 1);
    const double beta = betaSum / (m - 1);
    const GeoXY cubic[4] = {p0,
                            {p0.x + alpha * t0.x, p0.y + alpha * t0.y},
                            {p3.x + beta * t1.x, p3.y + beta * t1.y},
                            p3};

    // 3. Handles that overlap along the chord.
    const GeoVector chord = sub(p3, p0);
    const double chordLength = std::hypot(chord.x, chord.y);
    if (chordLength > 0.0) {
        const GeoVector h0 = sub(cubic[1], p0), h1 = sub(p3, cubic[2]);
        const double along = (h0.x * chord.x + h0.y * chord.y + h1.x * chord.x + h1.y * chord.y) / chordLength;
        if (along > chordLength)
            return GEO_FIT_REJECTED;
    }

    auto within = [&](GeoXY q, double tol) {
        double distance = 0.0;
        return geoImplicitDistance(cubic, q, tol, distance) == 1;
    };

    if (m == 2) {
        // 4. Two pieces: both outer legs must follow their chords, and four
        // samples spread over the run must lie close to the cubic.
        if (geoLegWithinChordAngle(runStart, GEO_LEG_FIRST) == 0 ||
            geoLegWithinChordAngle(runStart + 3, GEO_LEG_LAST) == 0)
            return GEO_FIT_REJECTED;
        samples.count = 0;
        for (int j = 1; j <= 4; ++j) {
            const double u = knots[0] + span * j / 5.0;
            const int piece = u <= knots[1] ? 0 : 1;
            const double width = knots[piece + 1] - knots[piece];
            const double local = width > 0.0 ? (u - knots[piece]) / width : 0.0;
            const GeoXY* p = runStart + 3 * piece;
            addSample(samples, p, local, geoSampleTolerance(tolerance, p[0], p[3]));
        }
        for (int32_t j = 0; j < samples.count; ++j)
            if (!within(samples.points[j], samples.tolerances[j]))
                return GEO_FIT_REJECTED;
        std::copy(cubic, cubic + 4, out);
        return GEO_OK;
    }

    // 5. A longer run: the last leg must follow its chord; two samples of the
    // last piece join those of the run so far; every sample and every inner
    // joint must lie close to the cubic.
    const GeoXY* last = runStart + 3 * (m - 1);
    if (geoLegWithinChordAngle(last, GEO_LEG_LAST) == 0)
        return GEO_FIT_REJECTED;
    const double lastTolerance = geoSampleTolerance(tolerance, last[0], last[3]);
    addSample(samples, last, 0.33, lastTolerance);
    addSample(samples, last, 0.66, lastTolerance);
    for (int32_t j = 0; j < samples.count; ++j)
        if (!within(samples.points[j], samples.tolerances[j]))
            return GEO_FIT_REJECTED;
    for (int32_t j = 1; j < m; ++j) {
        const int32_t a = 2 * j - 1, b = 2 * j;
        if (b >= samples.count)
            break;
        if (!within(runStart[3 * j], std::min(samples.tolerances[a], samples.tolerances[b])))
            return GEO_FIT_REJECTED;
    }
    std::copy(cubic, cubic + 4, out);
    return GEO_OK;
}

GeoStatus geoMergeBezierChain(GeoXY* chain, const double* knots, int32_t& count, double tolerance)
{
    if (chain == nullptr || knots == nullptr)
        return GEO_BAD_ARG;
    const int32_t pieces = count >= 1 ? (count - 1) / 3 : 0;
    if (pieces == 0) {
        count = count >= 1 ? 1 : 0;
        return GEO_OK;
    }
    GeoMergeSamples samples;
    int32_t written = 1;
    int32_t s = 0;
    // The end direction of the piece a run stopped before, which is where
    // the next run starts (its points are read before anything is written
    // over them).
    GeoVector nextEnd;
    int32_t nextEndPiece = -1;
    while (s < pieces) {
        const GeoXY* run = chain + 3 * s;
        const GeoVector t0 = unitLeg(run[0], run[1]);
        double turn = turnDegrees(t0, nextEndPiece == s ? nextEnd : unitLeg(run[2], run[3]));
        GeoXY merged[4];
        int32_t taken = 1;
        for (int32_t k = s + 1; k < pieces && k - s + 1 <= GEO_MERGE_MAX_PIECES; ++k) {
            const GeoXY* piece = chain + 3 * k;
            const GeoVector e = unitLeg(piece[2], piece[3]);
            nextEnd = e;
            nextEndPiece = k;
            const double a = turnDegrees(t0, e);
            if (std::fabs(a) > GEO_MERGE_MAX_TURN || a < turn)
                break;
            GeoXY candidate[4];
            if (geoRefitRun(run, samples, candidate, knots + s, k - s + 1, t0, GeoVector{-e.x, -e.y}, tolerance) !=
                GEO_OK)
                break;
            std::copy(candidate, candidate + 4, merged);
            turn = a;
            taken = k - s + 1;
        }
        // Everything the run read lies at or after point 3s, and nothing is
        // written beyond point 3s + 3: the chain can be rewritten in place.
        const GeoXY end = chain[3 * (s + taken)];
        if (taken == 1) {
            const GeoXY c1 = run[1], c2 = run[2];
            chain[written] = c1;
            chain[written + 1] = c2;
        } else {
            chain[written] = merged[1];
            chain[written + 1] = merged[2];
        }
        chain[written + 2] = end;
        written += 3;
        s += taken;
    }
    count = written;
    return GEO_OK;
}
