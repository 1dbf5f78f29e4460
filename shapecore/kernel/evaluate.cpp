/*
 * Computes points, directions and second derivatives on line, cubic and arc segments, splits
 * cubics, and turns them into polylines. The split and point helpers are templates because two
 * point types share them. Flattening keeps unfinished pieces on a fixed-size stack: a piece is
 * popped, tested, and either written out by its start point or halved and pushed back. Output
 * arrays grow as needed, pass to the caller on success and are released on failure.
 */
#include "shapecore/kernel/evaluate.h"

#include <algorithm>
#include <cmath>

namespace {

// Members are set by name, so the result is right for both point types whatever order they store x
// and y in.
template <class P>
inline P lerp(const P& a, const P& b, double t)
{
    P r;
    r.x = a.x + (b.x - a.x) * t;
    r.y = a.y + (b.y - a.y) * t;
    return r;
}

// Repeated interpolation gives both halves at once: c[0], l1, l2, point and point, r1, r2, c[3].
// For x values 0, 0, 4, 4 at t = 0.5 this gives l1 = 0, l2 = 1, point = 2, r1 = 3 and r2 = 4. The
// outputs must not overlap c, because l1 is written before the later control points are read.
template <class P>
void splitAt(const P* c, double t, P& point, P& l1, P& l2, P& r1, P& r2)
{
    l1 = lerp(c[0], c[1], t);
    const P m = lerp(c[1], c[2], t);
    r2 = lerp(c[2], c[3], t);
    l2 = lerp(l1, m, t);
    r1 = lerp(m, r2, t);
    point = lerp(l2, r1, t);
}

template <class P>
void pointAt(double t, const P* c, P& point)
{
    // Close to either end the control point itself is returned, so the ends come out exact and
    // without rounding.
    if (std::fabs(t) <= 1e-8) {
        point = c[0];
        return;
    }
    if (std::fabs(t - 1.0) <= 1e-8) {
        point = c[3];
        return;
    }
    P l1, l2, r1, r2;
    splitAt(c, t, point, l1, l2, r1, r2);
}

} // namespace

GeoStatus geoSegmentEval(const GeoPathPoint* seg, GeoCode nextCode, double t, int mode, double& x, double& y)
{
    switch (nextCode) {
    case GEO_CODE_LINE_END: {
        GeoVector v;
        const GeoStatus st = geoLineEval(mode, seg[0], seg[1], t, v);
        x = v.x;
        y = v.y;
        return st;
    }
    case GEO_CODE_BEZIER_CONTROL: return geoBezierEval(x, y, seg, nullptr, t, mode);
    case GEO_CODE_ARC_MID:
        // An arc segment keeps its centre in seg[2], and seg[3] is not a position: its x is the
        // start angle and its y the sweep. The radius is measured from the start point to the
        // centre.
        return geoArcEval(mode, x, y, seg[2], geoDistance(seg[0], seg[2]), seg[3].x, seg[3].y, t);
    default: return GEO_BAD_CODE;
    }
}

GeoStatus geoLineEval(int mode, const GeoPathPoint& start, const GeoPathPoint& end, double t, GeoVector& out)
{
    switch (mode) {
    case GEO_EVAL_POINT:
        out.x = start.x + t * (end.x - start.x);
        out.y = start.y + t * (end.y - start.y);
        return GEO_OK;
    case GEO_EVAL_TANGENT:
        out = GeoVector{end.x - start.x, end.y - start.y};
        // A line this short has no dependable direction, so the caller gets a zero vector and
        // GEO_DEGENERATE instead of magnified rounding noise.
        if (std::fabs(out.x) <= 1e-8 && std::fabs(out.y) <= 1e-8) {
            out = GeoVector{};
            return GEO_DEGENERATE;
        }
        return geoNormalize(out);
    case GEO_EVAL_SECOND: out = GeoVector{}; return GEO_OK;
    default: return GEO_BAD_ARG;
    }
}

GeoStatus geoBezierEval(double& x, double& y, const GeoPathPoint* ctrl, const GeoBezierCoeffs* coeffs, double t,
                        int mode)
{
    if (mode < GEO_EVAL_POINT || mode > GEO_EVAL_SECOND)
        return GEO_BAD_ARG;
    GeoBezierCoeffs own;
    // Passing coefficients saves working them out again for each t. The tangent mode may still
    // read ctrl in its fallback, so ctrl must be valid there even when coeffs is given.
    if (coeffs == nullptr) {
        geoBezierCoefficients(ctrl, own);
        coeffs = &own;
    }
    const GeoBezierCoeffs& k = *coeffs;
    if (mode == GEO_EVAL_POINT) {
        x = ((k.a.x * t + k.b.x) * t + k.c.x) * t + k.d.x;
        y = ((k.a.y * t + k.b.y) * t + k.c.y) * t + k.d.y;
        return GEO_OK;
    }
    if (mode == GEO_EVAL_SECOND) {
        // The plain second derivative 6at + 2b, with its length kept; the tangent below is scaled
        // to unit length instead.
        x = 2.0 * (3.0 * k.a.x * t + k.b.x);
        y = 2.0 * (3.0 * k.a.y * t + k.b.y);
        return GEO_OK;
    }
    GeoVector d{(3.0 * k.a.x * t + 2.0 * k.b.x) * t + k.c.x, (3.0 * k.a.y * t + 2.0 * k.b.y) * t + k.c.y};
    // The limit applies to the squared length, so a derivative of length 0.0001 or less goes to
    // the fallback.
    if (d.x * d.x + d.y * d.y > 1e-8) {
        geoNormalize(d);
        x = d.x;
        y = d.y;
        return GEO_OK;
    }
    // The derivative vanishes (a control point on top of an end): take the
    // direction from chords through the curve point instead.
    GeoPathPoint pt;
    pt.x = ((k.a.x * t + k.b.x) * t + k.c.x) * t + k.d.x;
    pt.y = ((k.a.y * t + k.b.y) * t + k.c.y) * t + k.d.y;
    GeoVector v;
    GeoStatus st = GEO_DEGENERATE;
    // In the first half the chords run from the curve point to later control points, in the second
    // from earlier ones to the curve point, so both follow the direction of travel. The nearest
    // inner control point is tried only close to an end, and each chord that fails gives way to a
    // longer reach.
    if (t < 0.5) {
        if (t < 0.0001)
            st = geoUnitVectorBetween(pt, ctrl[1], v);
        if (st != GEO_OK)
            st = geoUnitVectorBetween(pt, ctrl[2], v);
        if (st != GEO_OK)
            st = geoUnitVectorBetween(pt, ctrl[3], v);
    } else {
        if (t > 0.9999)
            st = geoUnitVectorBetween(ctrl[2], pt, v);
        if (st != GEO_OK)
            st = geoUnitVectorBetween(ctrl[1], pt, v);
        if (st != GEO_OK)
            st = geoUnitVectorBetween(ctrl[0], pt, v);
    }
    x = v.x;
    y = v.y;
    return st;
}

GeoStatus geoArcEval(int mode, double& x, double& y, const GeoPathPoint& centre, double radius, double start,
                     double sweep, double t)
{
    // NaN passes both range comparisons, hence the separate test.
    if (t < -0.0001 || t > 1.0001 || mode < GEO_EVAL_POINT || mode > GEO_EVAL_SECOND || std::isnan(t))
        return GEO_BAD_ARG;
    // Values just outside 0..1 were let through above and are pulled to the end here, so the end
    // angles are exactly start and start + sweep.
    if (std::fabs(t) <= 0.0001)
        t = 0.0;
    else if (std::fabs(t - 1.0) <= 0.0001)
        t = 1.0;
    double c, s;
    geoSinCos(start + sweep * t, c, s);
    const double px = centre.x + radius * c;
    const double py = centre.y + radius * s;
    if (mode == GEO_EVAL_POINT) {
        x = px;
        y = py;
        return GEO_OK;
    }
    // Points from the curve to the centre. It has no direction when the radius vanishes, and the
    // failed status is then returned with zeros.
    GeoVector w{centre.x - px, centre.y - py};
    const GeoStatus st = geoNormalize(w);
    if (st != GEO_OK) {
        x = 0.0;
        y = 0.0;
        return st;
    }
    // The second-derivative mode yields only the unit direction towards the centre, not a
    // magnitude.
    if (mode == GEO_EVAL_SECOND) {
        x = w.x;
        y = w.y;
        return GEO_OK;
    }
    // w = -(cos, sin): the tangent is (-sin, cos) for a counter-clockwise
    // sweep and (sin, -cos) for a clockwise one.
    if (sweep > 0.0) {
        x = w.y;
        y = -w.x;
    } else {
        x = -w.y;
        y = w.x;
    }
    return GEO_OK;
}

void geoBezierSplit(const GeoXY* ctrl, double t, GeoXY& point, GeoXY& l1, GeoXY& l2, GeoXY& r1, GeoXY& r2)
{
    splitAt(ctrl, t, point, l1, l2, r1, r2);
}

void geoBezierSplit(const GeoPathPoint* ctrl, double t, GeoPathPoint& point, GeoPathPoint& l1, GeoPathPoint& l2,
                    GeoPathPoint& r1, GeoPathPoint& r2)
{
    splitAt(ctrl, t, point, l1, l2, r1, r2);
}

GeoStatus geoBezierPointAt(double t, const GeoXY* ctrl, GeoXY& point)
{
    pointAt(t, ctrl, point);
    return GEO_OK;
}

GeoStatus geoBezierPointAt(double t, const GeoPathPoint* ctrl, GeoPathPoint& point)
{
    pointAt(t, ctrl, point);
    return GEO_OK;
}

// ---------------------------------------------------------------------------
// Flatness

int geoBezierIsFlat(const GeoPathPoint* ctrl, double tolerance)
{
    double length, ux, uy;
    // When both ends coincide there is no chord, and distances are measured from a fixed vertical
    // direction.
    if (geoUnitVector(length, ctrl[3], ctrl[0], ux, uy) == 0) {
        ux = 0.0;
        uy = 1.0;
    }
    const double d1 = (ctrl[1].x - ctrl[0].x) * uy - (ctrl[1].y - ctrl[0].y) * ux;
    const double d2 = (ctrl[2].x - ctrl[3].x) * uy - (ctrl[2].y - ctrl[3].y) * ux;
    const double m = std::fmax(std::fabs(d1), std::fabs(d2));
    // With both control points on one side the curve strays at most 3/4 of the larger distance; on
    // opposite sides they partly cancel and 4/9 is enough. Distances 4 and 4 need a tolerance of
    // 3, while 4 and -4 need about 1.78.
    if (d1 * d2 > -0.0001)
        return tolerance >= 0.75 * m ? 1 : 0;
    return tolerance >= 4.0 / 9.0 * m ? 1 : 0;
}

int geoBezierIsSmall(const GeoPathPoint* ctrl, double tolerance)
{
    GeoPathPoint mid;
    pointAt(0.5, ctrl, mid);
    auto d2 = [](const GeoPathPoint& a, const GeoPathPoint& b) {
        const double dx = a.x - b.x, dy = a.y - b.y;
        return dx * dx + dy * dy;
    };
    const double tol2 = tolerance * tolerance;
    // The two ends and the curve's midpoint must lie within the tolerance of one another; squares
    // are compared to avoid roots.
    return (d2(ctrl[0], mid) <= tol2 && d2(ctrl[3], mid) <= tol2 && d2(ctrl[0], ctrl[3]) <= tol2) ? 1 : 0;
}

int geoBezierFlatTest(int smallTest, const GeoPathPoint* ctrl, double tolerance)
{
    return smallTest != 0 ? geoBezierIsSmall(ctrl, tolerance) : geoBezierIsFlat(ctrl, tolerance);
}

// ---------------------------------------------------------------------------
// Flattening

GeoStatus geoPushBezier(GeoBezierStack& stack, const GeoPathPoint* ctrl, double ta, double tb)
{
    if (stack.count + 4 > GEO_BEZIER_STACK_POINTS)
        return GEO_STACK_FULL;
    for (int i = 0; i < 4; ++i)
        stack.points[stack.count + i] = ctrl[i];
    // Each entry takes four points but two parameters, so half the point count is the index: at
    // count 8 the range goes to slots 4 and 5.
    stack.ranges[stack.count / 2] = ta;
    stack.ranges[stack.count / 2 + 1] = tb;
    stack.count += 4;
    return GEO_OK;
}

GeoStatus geoPopBezier(GeoBezierStack& stack, GeoPathPoint* ctrl, double& ta, double& tb)
{
    if (stack.count < 4)
        return GEO_BAD_ARG;
    stack.count -= 4;
    for (int i = 0; i < 4; ++i)
        ctrl[i] = stack.points[stack.count + i];
    ta = stack.ranges[stack.count / 2];
    tb = stack.ranges[stack.count / 2 + 1];
    return GEO_OK;
}

namespace {

// Output arrays of one flattening, grown in blocks of 25 entries.
struct FlatOutput {
    GeoPathPoint* vertices = nullptr;
    double* params = nullptr;
    bool wantParams = false;
    int32_t count = 0;
    int32_t capacity = 0;

    // Leaves room for at least three entries. append does not check, so this has to succeed first.
    // Capacity goes from 0 to 25, and from 100 to 150.
    bool reserve()
    {
        if (capacity - count >= 3)
            return true;
        // Blocks of 25 entries; long outputs (very small tolerances) grow by
        // half their size, still a multiple of 25, so that copying stays linear.
        const int64_t step = std::max<int64_t>(25, capacity / 50 * 25);
        if (capacity + step > INT32_MAX)
            return false;
        const int32_t grown = static_cast<int32_t>(capacity + step);
        GeoPathPoint* v =
            vertices == nullptr ? geoAllocArray<GeoPathPoint>(grown) : geoReallocArray(vertices, grown);
        if (v == nullptr)
            return false;
        // Stored at once, because the old block may be gone; if the params allocation then fails,
        // release still frees the right pointer.
        vertices = v;
        if (wantParams) {
            double* p = params == nullptr ? geoAllocArray<double>(grown) : geoReallocArray(params, grown);
            if (p == nullptr)
                return false;
            params = p;
        }
        capacity = grown;
        return true;
    }

    void append(const GeoPathPoint& p, double t)
    {
        vertices[count] = p;
        if (wantParams)
            params[count] = t;
        ++count;
    }

    void release()
    {
        geoFreeAndNull(vertices);
        geoFreeAndNull(params);
        count = capacity = 0;
    }
};

// A piece whose control points all lie within 1e-8 of its start has no
// direction the flatness test can measure (it falls back to a fixed one), so
// it is taken as flat: splitting it further only multiplies vertices.
bool belowDirectionThreshold(const GeoPathPoint* c)
{
    for (int i = 1; i < 4; ++i) {
        const double dx = c[i].x - c[0].x, dy = c[i].y - c[0].y;
        if (!(dx * dx + dy * dy <= 1e-16))
            return false; // also for coordinates that are not numbers

    }
    return true;
}

} // namespace

GeoStatus geoFlattenBezier(const GeoPathPoint* ctrl, double tolerance, GeoPathPoint*& vertices, int32_t& count,
                           double** params)
{
    vertices = nullptr;
    count = 0;
    if (params != nullptr)
        *params = nullptr;
    // Written as a negation so that NaN is refused too. Zero is accepted.
    if (ctrl == nullptr || !(tolerance >= 0.0))
        return GEO_BAD_ARG;
    // A tolerance finer than 1e-11 of the curve's size is below what its
    // coordinates resolve; it is raised to that, which bounds the vertex
    // count (about a million at most) instead of exhausting memory.
    double size = 0.0;
    for (int i = 1; i < 4; ++i)
        size = std::fmax(size, std::fmax(std::fabs(ctrl[i].x - ctrl[0].x), std::fabs(ctrl[i].y - ctrl[0].y)));
    // For a curve of size 1000 and tolerance 0 the floor is 1e-8, so pieces are tested against
    // 9e-9.
    const double work = 0.9 * std::fmax(tolerance, 1e-11 * size);
    FlatOutput out;
    out.wantParams = params != nullptr;
    if (!out.reserve()) {
        out.release();
        return GEO_NO_MEMORY;
    }
    if (geoBezierIsFlat(ctrl, work)) {
        out.append(ctrl[0], 0.0);
        out.append(ctrl[3], 1.0);
    } else {
        GeoBezierStack stack;
        geoPushBezier(stack, ctrl, 0.0, 1.0);
        double lastEnd = 1.0;
        while (stack.count > 0) {
            GeoPathPoint c[4];
            double ta = 0.0, tb = 0.0;
            geoPopBezier(stack, c, ta, tb);
            if (geoBezierIsFlat(c, work) || belowDirectionThreshold(c)) {
                if (!out.reserve()) {
                    out.release();
                    return GEO_NO_MEMORY;
                }
                // Only the start is written, since the end is the start of the next piece. A curve
                // halved once gives parameters 0 and 0.5 here, and 1 is added after the loop.
                out.append(c[0], ta);
                lastEnd = tb;
                continue;
            }
            // Checked for both halves together, so the two pushes below cannot fail and their
            // status need not be read.
            if (stack.count + 8 > GEO_BEZIER_STACK_POINTS) {
                out.release();
                return GEO_STACK_FULL;
            }
            GeoPathPoint left[4], right[4];
            left[0] = c[0];
            right[3] = c[3];
            geoBezierSplit(c, 0.5, left[3], left[1], left[2], right[1], right[2]);
            right[0] = left[3];
            const double tm = (ta + tb) / 2.0;
            // The right half goes in first so that the left is popped first, which keeps the
            // vertices in order of rising parameter.
            geoPushBezier(stack, right, tm, tb);
            geoPushBezier(stack, left, ta, tm);
        }
        if (!out.reserve()) {
            out.release();
            return GEO_NO_MEMORY;
        }
        out.append(ctrl[3], lastEnd);
    }
    vertices = out.vertices;
    count = out.count;
    if (params != nullptr)
        *params = out.params;
    return GEO_OK;
}
