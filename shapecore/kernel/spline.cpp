/*
 * Lays a cubic spline through a row of points and delivers it as the control points of joined
 * cubic Beziers. geoSplineThroughPoints runs the chain: geoSplineKnots spaces the knots, the given
 * tangents fix the two end controls, geoSolveSplineSystem finds the de Boor points, and
 * geoKnotDerivatives converts these to Bezier controls. For n points there are L = n - 1
 * intervals, and right sides and de Boor points both have L + 3 entries with the curve's end
 * points in the outermost slots. geoBezierControlsFromSpline and geoChordLengthsAndAngles stand
 * outside this chain and offer other end controls and another knot spacing.
 */
#include "shapecore/kernel/spline.h"

#include <algorithm>
#include <cmath>

#include "shapecore/kernel/math.h"
#include "shapecore/kernel/memory_manager.h"
#include "shapecore/kernel/movable_memory.h"

namespace {

// Lets one formula serve the ends as well: at i = 1 the interval i - 2 is -1 and enters with
// length 0.
inline double interval(const double* knots, int32_t i, int32_t intervals)
{
    // Intervals outside 0..L-1 count as empty.
    if (i < 0 || i >= intervals)
        return 0.0;
    return knots[i + 1] - knots[i];
}

inline double chordLength(double dx, double dy) { return std::sqrt(dx * dx + dy * dy); }

// The end control of a tangent: from `p` along the tangent (normalised when
// it is long enough) by `share` of the chord length.
void endControl(double px, double py, double chord, GeoVector tangent, double sign, double& ex, double& ey)
{
    // A tangent shorter than 0.0001 is used as it is, so the control stays next to p; a zero
    // tangent puts it on p.
    const double length = std::sqrt(tangent.x * tangent.x + tangent.y * tangent.y);
    if (length >= 0.0001) {
        tangent.x /= length;
        tangent.y /= length;
    }
    ex = px + sign * GEO_SPLINE_HANDLE_SHARE * chord * tangent.x;
    ey = py + sign * GEO_SPLINE_HANDLE_SHARE * chord * tangent.y;
}

// Frees the kernel arrays of the model's spline when it returns.
struct KernelArrays {
    // Starts as nulls, so a return after a failed allocation leaves no entry undefined for the
    // destructor.
    double* a[5] = {};
    ~KernelArrays()
    {
        for (double*& p : a)
            geoFreeAndNull(p);
    }
};

// Frees movable blocks when a routine returns.
template <int N>
struct MovableArrays {
    HGLOBAL h[N] = {};
    ~MovableArrays()
    {
        for (HGLOBAL& b : h)
            geoMovableFree(b);
    }
    bool alloc(int64_t count)
    {
        for (HGLOBAL& b : h) {
            // When one allocation fails, the blocks obtained before it remain in h and are freed
            // by the destructor.
            b = geoMovableAllocArray(count, sizeof(double));
            if (b == nullptr)
                return false;
        }
        return true;
    }
};

} // namespace

GeoStatus geoSplineThroughPoints(const double* xs, const double* ys, int32_t n, int32_t& count, double* bx,
                                 double* by, GeoVector startTangent, GeoVector endTangent)
{
    if (xs == nullptr || ys == nullptr || bx == nullptr || by == nullptr || n < 2)
        return GEO_BAD_ARG;
    // Neighbouring Beziers share a point: 4 points make 3 Beziers with 3 x 4 - 2 = 10 controls.
    // The 64-bit product cannot overflow. count holds the capacity on entry and this number on
    // success.
    const int64_t needed = 3 * static_cast<int64_t>(n) - 2;
    if (count < needed)
        return GEO_BAD_ARG;

    KernelArrays arrays;
    for (double*& p : arrays.a) {
        p = geoAllocArray<double>(static_cast<int64_t>(n) + 4);
        if (p == nullptr)
            return GEO_NO_MEMORY;
    }
    double* knots = arrays.a[0];
    double* rhsX = arrays.a[1];
    double* rhsY = arrays.a[2];
    double* deBoorX = arrays.a[3];
    double* deBoorY = arrays.a[4];

    geoSplineKnots(knots, xs, ys, n);

    const int32_t last = n - 1;
    rhsX[0] = xs[0];
    rhsY[0] = ys[0];
    // The shift by one leaves slots 1 and n for the end controls. With n = 4 the order is x0,
    // control, x1, x2, control, x3.
    for (int32_t i = 1; i < last; ++i) {
        rhsX[i + 1] = xs[i];
        rhsY[i + 1] = ys[i];
    }
    rhsX[n + 1] = xs[last];
    rhsY[n + 1] = ys[last];

    const double startChord = std::hypot(xs[1] - xs[0], ys[1] - ys[0]);
    const double endChord = std::hypot(xs[last] - xs[last - 1], ys[last] - ys[last - 1]);
    // Both tangents point along the direction of travel; the sign -1 at the end places that
    // control before the last point.
    endControl(xs[0], ys[0], startChord, startTangent, 1.0, rhsX[1], rhsY[1]);
    endControl(xs[last], ys[last], endChord, endTangent, -1.0, rhsX[n], rhsY[n]);

    // bx, by and count are not written until the system has been solved, so they keep their
    // contents on failure.
    const GeoStatus status = geoSolveSplineSystem(n, rhsX, rhsY, knots, deBoorX, deBoorY);
    if (geoFailed(status))
        return status;
    geoKnotDerivatives(knots, deBoorX, last, bx);
    geoKnotDerivatives(knots, deBoorY, last, by);
    count = static_cast<int32_t>(needed);
    return status;
}

void geoSplineKnots(double* knots, const double* xs, const double* ys, int32_t n)
{
    if (knots == nullptr || n < 1)
        return;
    knots[0] = 0.0;
    if (n < 2)
        return;
    // The length of the first interval is free to choose, because the matrix and the Bezier
    // formulas depend on ratios of intervals.
    knots[1] = 1.0;
    for (int32_t i = 1; i <= n - 2; ++i) {
        const double b = chordLength(xs[i] - xs[i - 1], ys[i] - ys[i - 1]);
        double c = chordLength(xs[i + 1] - xs[i], ys[i + 1] - ys[i]);
        // Coincident points would make the chord a zero divisor; length 1 is used in its place.
        if (c < 0.0001)
            c = 1.0;
        double r = std::sqrt(b / c);
        // A vanishing ratio, from a previous chord near zero, would blow up the next knot; with 1
        // the next interval equals the previous one.
        if (r < 0.0001)
            r = 1.0;
        // This is the previous interval divided by r, so intervals grow with the square root of
        // the chords. Chords 4 and 16 give r = 0.5 and the knots 0, 1, 3.
        knots[i + 1] = ((r + 1.0) * knots[i] - knots[i - 1]) / r;
    }
}

GeoStatus geoChordLengthsAndAngles(const GeoXY* points, GeoChordRecord* records, double* knots, int32_t n, double w)
{
    if (points == nullptr || records == nullptr || knots == nullptr || n < 2)
        return GEO_BAD_ARG;
    HGLOBAL block = geoMovableAllocArray(n, sizeof(double));
    if (block == nullptr)
        return GEO_NO_MEMORY;
    {
        // The inner block ends the life of this lock before geoMovableFree releases the memory.
        GeoLocked<double> a(block);
        auto chordOf = [&](int32_t i) {
            return geoDistanceXY(points[i].x, points[i].y, points[i + 1].x, points[i + 1].y);
        };
        // Just the first and last chord are computed here; the chords between them and the angles
        // at the inner points must already be in the records.
        records[0].chord = chordOf(0);
        records[n - 2].chord = chordOf(n - 2);
        a[0] = 0.0;
        a[n - 1] = 0.0;
        // The stored angle is pi at a straight joint, which gives 0; sharp joints are capped at a
        // quarter turn.
        for (int32_t i = 1; i <= n - 2; ++i)
            a[i] = std::min(GEO_PI - records[i].angle, GEO_HALF_PI);

        // A term whose angle is zero adds nothing (it would also reach past
        // the ends); an empty pair of chords adds nothing either.
        knots[0] = 0.0;
        for (int32_t i = 1; i < n; ++i) {
            const double c = records[i - 1].chord;
            double bend = 0.0;
            if (a[i - 1] != 0.0) {
                const double sum = records[i - 2].chord + c;
                if (sum > 0.0)
                    bend += a[i - 1] * records[i - 2].chord / sum;
            }
            if (a[i] != 0.0) {
                const double sum = c + records[i].chord;
                if (sum > 0.0)
                    bend += a[i] * records[i].chord / sum;
            }
            // Bends at either end lengthen the interval, weighted by the neighbouring chord's
            // share. Two chords of 10 meeting at a right angle give bend = 1.571 x 10 / 20 =
            // 0.785, and with w = 0.1 the interval is about 10.79.
            knots[i] = knots[i - 1] + c * (1.0 + w * bend);
        }
    }
    geoMovableFree(block);
    return GEO_OK;
}

void geoBezierControlsFromSpline(int startKind, int32_t intervals, const double* knots, int endKind, double* rhs)
{
    if (knots == nullptr || rhs == nullptr || intervals < 1)
        return;
    const int32_t L = intervals;
    // rhs[0] = x0, rhs[i + 1] = x_i for 1 <= i <= L - 1, rhs[L + 2] = xL.
    auto x = [&](int32_t i) { return i == 0 ? rhs[0] : (i == L ? rhs[L + 2] : rhs[i + 1]); };
    if (L == 1) {
        // A single interval ignores both end kinds and becomes a straight Bezier: ends 0 and 9
        // give the controls 3 and 6.
        rhs[1] = (2.0 * x(0) + x(1)) / 3.0;
        rhs[2] = (x(0) + 2.0 * x(1)) / 3.0;
        return;
    }
    const double x0 = x(0);
    const double xL = x(L);
    // Both ends are computed before either slot is written: with L = 2 the
    // middle point is read by both.
    double e1 = rhs[1];
    double e2 = rhs[L + 1];
    if (startKind == GEO_SPLINE_END_BESSEL) {
        const double d0 = knots[1] - knots[0];
        const double d1 = knots[2] - knots[1];
        double c = std::fabs(knots[2] - knots[0]) <= 1e-8 ? 1.0 : d1 / (d0 + d1);
        const double d = 1.0 - c;
        const double x1 = x(1), x2 = x(2);
        // m is the middle control of the parabola through the first three points at their knots.
        // With knots 0, 1, 2 and values 0, 3, 4, c = d = 0.5 and m = (3 - 1) / 0.5 = 4, so e1 =
        // 4/3, a third of the parabola's starting slope. If one interval is practically empty the
        // division is avoided and the middle point itself is used.
        const double m = std::fabs(c * d) <= 1e-8 ? x1 : (x1 - c * c * x0 - d * d * x2) / (2.0 * c * d);
        e1 = (x0 + 2.0 * (c * x0 + d * m)) / 3.0;
    } else if (startKind == GEO_SPLINE_END_POINT) {
        e1 = x0;
    }
    if (endKind == GEO_SPLINE_END_BESSEL) {
        const double da = knots[L - 1] - knots[L - 2];
        const double db = knots[L] - knots[L - 1];
        const double b = std::fabs(da + db) <= 1e-8 ? 1.0 : db / (da + db);
        const double c = 1.0 - b;
        const double xa = x(L - 2), xb = x(L - 1);
        // The mirror image of the start, with b and c as the shares of the last and last but one
        // interval.
        const double m = std::fabs(b * c) <= 1e-8 ? xb : (xb - b * b * xa - c * c * xL) / (2.0 * b * c);
        e2 = (xL + 2.0 * (xL + b * (m - xL))) / 3.0;
    } else if (endKind == GEO_SPLINE_END_POINT) {
        e2 = xL;
    }
    rhs[1] = e1;
    rhs[L + 1] = e2;
}

GeoStatus geoSolveSplineSystem(int32_t n, const double* rhsX, const double* rhsY, const double* knots,
                               double* deBoorX, double* deBoorY)
{
    if (n < 2 || rhsX == nullptr || rhsY == nullptr || knots == nullptr || deBoorX == nullptr || deBoorY == nullptr)
        return GEO_BAD_ARG;
    const int32_t L = n - 1;
    // The pivots overwrite the diagonal and the multipliers the
    // sub-diagonal as the factorisation goes (each entry is read before it is
    // replaced): three arrays serve five, which matters on long runs.
    MovableArrays<3> work; // sub-diagonal / multipliers, super-diagonal, diagonal / pivots
    // The matrix has L + 1 = n rows, so n entries per diagonal are enough.
    if (!work.alloc(n))
        return GEO_NO_MEMORY;
    GeoLocked<double> sub(work.h[0]), super(work.h[1]), diag(work.h[2]);
    GeoStatus status = geoSplineMatrix(knots, sub.get(), super.get(), diag.get(), L);
    if (geoFailed(status))
        return status;
    double* pivots = diag.get();
    double* mult = sub.get();
    status = geoTridiagonalFactor(diag.get(), pivots, L, sub.get(), super.get(), mult);
    if (geoFailed(status))
        return status;
    // One factorisation serves both coordinates, as the matrix depends on the knots alone.
    status = geoTridiagonalSolve(L, pivots, mult, super.get(), rhsX, deBoorX);
    if (geoFailed(status))
        return status;
    return geoTridiagonalSolve(L, pivots, mult, super.get(), rhsY, deBoorY);
}

GeoStatus geoSplineMatrix(const double* knots, double* sub, double* super, double* diag, int32_t intervals)
{
    const int32_t L = intervals;
    if (knots == nullptr || sub == nullptr || super == nullptr || diag == nullptr || L < 1)
        return GEO_BAD_ARG;
    // The first and last rows are identity rows, which pass the end controls through unchanged.
    sub[0] = 0.0;
    super[0] = 0.0;
    diag[0] = 1.0;
    for (int32_t i = 1; i <= L - 1; ++i) {
        const double dm2 = interval(knots, i - 2, L);
        const double dm1 = interval(knots, i - 1, L);
        const double d0 = interval(knots, i, L);
        const double dp1 = interval(knots, i + 1, L);
        const double scale = dm1 + d0;
        // Fails when the two intervals around a knot are both empty; a single empty one is
        // accepted.
        if (scale <= 1e-13)
            return GEO_BAD_ARG;
        const double left = 1.0 / ((dm2 + dm1 + d0) * scale);
        const double right = 1.0 / ((dm1 + d0 + dp1) * scale);
        // The three entries add up to 1. With equal intervals away from the ends they are 1/6, 4/6
        // and 1/6.
        sub[i] = d0 * d0 * left;
        diag[i] = d0 * (dm2 + dm1) * left + dm1 * (d0 + dp1) * right;
        super[i] = dm1 * dm1 * right;
    }
    sub[L] = 0.0;
    super[L] = 0.0;
    diag[L] = 1.0;
    return GEO_OK;
}

GeoStatus geoTridiagonalFactor(const double* diag, double* pivots, int32_t intervals, const double* sub,
                               const double* super, double* multipliers)
{
    if (diag == nullptr || pivots == nullptr || sub == nullptr || super == nullptr || multipliers == nullptr ||
        intervals < 0)
        return GEO_BAD_ARG;
    pivots[0] = diag[0];
    multipliers[0] = 0.0;
    for (int32_t i = 1; i <= intervals; ++i) {
        // Rows are never exchanged, so a pivot near zero cannot be worked around and ends the
        // factorisation before the division.
        if (std::fabs(pivots[i - 1]) <= 1e-13)
            return GEO_BAD_ARG;
        multipliers[i] = sub[i] / pivots[i - 1];
        pivots[i] = diag[i] - multipliers[i] * super[i - 1];
    }
    // The loop tests only the preceding pivot; the last one is a divisor in geoTridiagonalSolve
    // and needs its own test.
    if (std::fabs(pivots[intervals]) <= 1e-13)
        return GEO_BAD_ARG;
    return GEO_OK;
}

GeoStatus geoTridiagonalSolve(int32_t intervals, const double* pivots, const double* multipliers, const double* super,
                              const double* rhs, double* out)
{
    const int32_t L = intervals;
    if (pivots == nullptr || multipliers == nullptr || super == nullptr || rhs == nullptr || out == nullptr || L < 1)
        return GEO_BAD_ARG;
    // The forward substitution y[i] is kept in out[i + 1], where the back
    // substitution then replaces it by the solution.
    double* y = out + 1;
    y[0] = rhs[1];
    for (int32_t i = 1; i <= L; ++i)
        y[i] = rhs[i + 1] - multipliers[i] * y[i - 1];
    out[0] = rhs[0];
    out[L + 1] = y[L] / pivots[L];
    // Runs downwards because each row needs the finished solution of the row after it, while y[i]
    // still occupies the slot about to be overwritten.
    for (int32_t i = L - 1; i >= 1; --i)
        out[i + 1] = (y[i] - out[i + 2] * super[i]) / pivots[i];
    out[1] = rhs[1]; // row 0 is the identity
    out[L + 2] = rhs[L + 2];
    return GEO_OK;
}

void geoKnotDerivatives(const double* knots, const double* deBoor, int32_t intervals, double* bezier)
{
    const int32_t L = intervals;
    if (knots == nullptr || deBoor == nullptr || bezier == nullptr || L < 1)
        return;
    const double* d = deBoor;
    double* b = bezier;
    b[0] = d[0];
    b[1] = d[1];
    {
        const double d0 = interval(knots, 0, L), d1 = interval(knots, 1, L);
        // For L > 1 the loop computes this control again with the same result.
        b[2] = d0 + d1 > 0.0 ? (d1 * d[1] + d0 * d[2]) / (d0 + d1) : d[1];
    }
    for (int32_t i = 1; i <= L - 1; ++i) {
        const double dm2 = interval(knots, i - 2, L);
        const double dm1 = interval(knots, i - 1, L);
        const double d0 = interval(knots, i, L);
        const double dp1 = interval(knots, i + 1, L);
        // The divisors here and below need dm1 + d0 above zero; in geoSplineThroughPoints,
        // geoSplineMatrix has already rejected knots that break this.
        b[3 * i - 1] = (d0 * d[i] + (dm2 + dm1) * d[i + 1]) / (dm2 + dm1 + d0);
        b[3 * i + 1] = ((d0 + dp1) * d[i + 1] + dm1 * d[i + 2]) / (dm1 + d0 + dp1);
        // The joint divides the line between its two neighbouring controls in the ratio of the
        // intervals, which makes the Beziers meet smoothly. For equal intervals it is (d[i] + 4
        // d[i + 1] + d[i + 2]) / 6, the matrix row again, so the curve passes through the given
        // point.
        b[3 * i] = (d0 * b[3 * i - 1] + dm1 * b[3 * i + 1]) / (dm1 + d0);
    }
    b[3 * L - 1] = d[L + 1];
    b[3 * L] = d[L + 2];
}
