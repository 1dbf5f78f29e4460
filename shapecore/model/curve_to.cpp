/*
 * Implements a cubic curve segment that stores its two control points and its end but not its
 * start. The caller passes the start to the methods that need it, already in the target coordinate
 * system, and with a transformer only the three stored points are mapped before the geometry is
 * worked out. Boxes come from the roots of each coordinate's derivative, while splitting and
 * drawing both rest on repeated interpolation between neighbouring points. Drawing halves the
 * curve on a fixed stack until its pieces are flat and sends them to the device context in order
 * of travel, so the pen must already stand at the start.
 */
#include "shapecore/model/curve_to.h"

#include <cmath>

#include "platform/archive.h"
#include "platform/dc.h"
#include "platform/numbers.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/reporter.h"
#include "shapecore/model/text_feeder.h"
#include "shapecore/model/text_line.h"
#include "shapecore/model/transformer.h"
#include "shapecore/model/visitor.h"

IMPLEMENT_SERIAL(CKCurveTo, CKSegment, 1)

namespace {

// Works on a copy, so the segment's own points stay as they are; without a transformer the point
// comes back unchanged.
CKPoint mapped(const CKPoint& p, CKTransformer* t)
{
    CKPoint out(p);
    if (t != nullptr)
        t->transform(out);
    return out;
}

CKPoint midPoint(const CKPoint& a, const CKPoint& b)
{
    return CKPoint((a.x + b.x) / 2.0, (a.y + b.y) / 2.0);
}

double bernstein(double a, double b, double c, double d, double t)
{
    const double s = 1.0 - t;
    return s * s * s * a + 3.0 * s * s * t * b + 3.0 * s * t * t * c + t * t * t * d;
}

CKPoint pointAt(const CKPoint& p0, const CKPoint& p1, const CKPoint& p2, const CKPoint& p3, double t)
{
    return CKPoint(bernstein(p0.x, p1.x, p2.x, p3.x, t), bernstein(p0.y, p1.y, p2.y, p3.y, t));
}

// Range of one coordinate of a cubic Bezier: the end values and the values at
// the roots of the derivative inside (0, 1). The derivative over 3 is
// d0 (1-t)^2 + 2 d1 t (1-t) + d2 t^2 = A t^2 + 2 H t + C; its roots are taken
// in the cancellation-free form q = -(H + sign(H) sqrt(H^2 - A C)),
// t = q / A and t = C / q, so no tolerance is needed: a root that does not
// exist comes out infinite or NaN and falls outside (0, 1).
void coordinateRange(double a, double b, double c, double d, double& lo, double& hi)
{
    lo = a < d ? a : d;
    hi = a < d ? d : a;
    // Worked example: the values 0, 3, -2, 1 give d0 = 3, d1 = -5, d2 = 3, hence A = 16, H = -8, C
    // = 3 and w = 25 - 9 = 16. Then q = -(-8 - 4) = 12, and the roots are 12 / 16 = 0.75 and 3 /
    // 12 = 0.25.
    const double d0 = b - a;
    const double d1 = c - b;
    const double d2 = d - c;
    const double A = d0 - 2.0 * d1 + d2;
    const double H = d1 - d0;
    const double C = d0;
    // H^2 - A C, written as d1^2 - d0 d2 (the same value, fewer roundings).
    const double w = d1 * d1 - d0 * d2;
    // Without a real root the coordinate runs one way from a to d, so the two end values are
    // already its range. Leaving here also keeps a negative value out of the square root.
    if (w < 0.0)
        return;
    double roots[2];
    int n = 0;
    // The derivative is linear here and has one root at most. For 0, 1, 1, 0 the values are A = 0,
    // H = -1, C = 1, which gives t = 0.5 and the extreme 0.75. With H zero as well the derivative
    // is constant and there is no turning point to add.
    if (A == 0.0) {
        if (H != 0.0)
            roots[n++] = -C / (2.0 * H);
    } else {
        const double q = -(H + std::copysign(std::sqrt(w), H));
        roots[n++] = q / A;
        // q is zero only when H and w both are; C is then zero too, and the double root lies at t
        // = 0, which the end values cover.
        if (q != 0.0)
            roots[n++] = C / q;
    }
    for (int i = 0; i < n; ++i) {
        const double t = roots[i];
        // Written as a negated test so that NaN is rejected as well; a plain test for t outside
        // the range would let it through.
        if (!(t > 0.0 && t < 1.0))
            continue;
        const double v = bernstein(a, b, c, d, t);
        if (v > hi)
            hi = v;
        else if (v < lo)
            lo = v;
    }
}

// Sides of the clip rectangle a device point lies beyond (right and bottom
// exclusive, as PtInRect counts): 1 left, 2 right, 4 top, 8 bottom.
int outsideSides(const POINT& p, const CRect& r)
{
    int sides = 0;
    if (p.x < r.left)
        sides |= 1;
    if (p.x >= r.right)
        sides |= 2;
    if (p.y < r.top)
        sides |= 4;
    if (p.y >= r.bottom)
        sides |= 8;
    return sides;
}

// Device coordinates beyond this are far outside any surface; a curve that
// reaches them is drawn as its chord rather than subdivided.
constexpr double kMaxDeviceCoordinate = 1e12;

}  // namespace

// ---------------------------------------------------------------- construction

CKCurveTo::CKCurveTo()
{
    m_iTypeWord = SEG_CURVE;
}

CKCurveTo::CKCurveTo(const CKPoint& control1, const CKPoint& control2, const CKPoint& end)
    : m_ptEnd(end), m_ptControl1(control1), m_ptControl2(control2)
{
    m_iTypeWord = SEG_CURVE;
}

// The base is default constructed instead of copied, so the parent does not come along, unlike in
// the assignment below.
CKCurveTo::CKCurveTo(const CKCurveTo& other)
    : CKSegment(), m_ptEnd(other.m_ptEnd), m_ptControl1(other.m_ptControl1), m_ptControl2(other.m_ptControl2)
{
    m_iTypeWord = SEG_CURVE;
}

CKCurveTo& CKCurveTo::operator=(const CKCurveTo& other)
{
    m_ptEnd = other.m_ptEnd;
    m_ptControl1 = other.m_ptControl1;
    m_ptControl2 = other.m_ptControl2;
    m_pParent = other.m_pParent;
    return *this;
}

// Reading must follow the writing order exactly, base part first, since the values carry no names.
// The end point comes last here but first in the text form.
void CKCurveTo::Serialize(CArchive& ar)
{
    CKSegment::Serialize(ar);
    if (ar.IsStoring()) {
        ar << m_ptControl1.x << m_ptControl1.y << m_ptControl2.x << m_ptControl2.y << m_ptEnd.x << m_ptEnd.y;
    } else {
        ar >> m_ptControl1.x >> m_ptControl1.y >> m_ptControl2.x >> m_ptControl2.y >> m_ptEnd.x >> m_ptEnd.y;
    }
}

// ---------------------------------------------------------------- segment operations

void CKCurveTo::transform(CKTransformer* t)
{
    if (t == nullptr)
        return;
    // The start is not touched: it belongs to the previous segment, and whoever transforms a path
    // has to move that one too.
    t->transform(m_ptEnd);
    t->transform(m_ptControl1);
    t->transform(m_ptControl2);
}

// The points are mapped before the box is taken, because under a rotation the mapped box of a
// curve is in general larger than the box of the mapped curve. Two opposite corners are enough to
// unite the whole box.
void CKCurveTo::updateBBox(const CKPoint& start, CKRect& box, CKTransformer* t)
{
    const CKRect curveBox = getExactBBox(start, mapped(m_ptControl1, t), mapped(m_ptControl2, t), mapped(m_ptEnd, t));
    box.unionPoint(curveBox.left, curveBox.top);
    box.unionPoint(curveBox.right, curveBox.bottom);
}

CKCurveTo* CKCurveTo::duplicate()
{
    return new CKCurveTo(m_ptControl1, m_ptControl2, m_ptEnd);
}

// The new segment does not store its start either: to retrace this curve, this segment's end must
// be passed to it as the start.
CKCurveTo* CKCurveTo::getReverseSegment(const CKPoint& start)
{
    return new CKCurveTo(m_ptControl2, m_ptControl1, start);
}

// Blends the chord, which is never longer than the curve, with the control polygon, which is never
// shorter. For (0,0), (0,3), (4,3), (4,0) the chord is 4, the polygon 10 and k 0.42, so the result
// is 2.32 + 4.2 = 6.52.
double CKCurveTo::calculateLength(const CKPoint& start, CKTransformer* t)
{
    const CKPoint c1 = mapped(m_ptControl1, t);
    const CKPoint c2 = mapped(m_ptControl2, t);
    const CKPoint e = mapped(m_ptEnd, t);
    const double chord = start.distance(e);
    const double polygon = start.distance(c1) + c1.distance(c2) + c2.distance(e);
    const double k = isConvex(start, c1, c2, e) ? 0.42 : 0.21;
    return chord * (1.0 - k) + polygon * k;
}

void CKCurveTo::visit(CKElementVisitor* v, CKTransformer* t, const CKPoint&)
{
    if (v == nullptr)
        return;
    v->curveTo(mapped(m_ptControl1, t), mapped(m_ptControl2, t), mapped(m_ptEnd, t));
}

void CKCurveTo::report(CKReporter* r)
{
    if (r == nullptr)
        return;
    r->report(platform::format("      CKCurveTo: --> (%.2f, %.2f) --> (%.2f, %.2f) --> (%.2f, %.2f)\n",
                               m_ptControl1.x, m_ptControl1.y, m_ptControl2.x, m_ptControl2.y, m_ptEnd.x, m_ptEnd.y)
                  .c_str());
}

// The tolerance is compared with a squared length: 0.01 accepts a box side of up to 0.1. Since the
// box covers the whole curve, a loop whose ends meet is judged by its bulge, not by its zero
// chord.
bool CKCurveTo::isDenegerated(const CKPoint& start, double tolerance)
{
    const CKRect box = getExactBBox(start, m_ptControl1, m_ptControl2, m_ptEnd);
    const double side = box.width() > box.height() ? box.width() : box.height();
    return side * side <= tolerance;
}

CKPoint CKCurveTo::getEndPt()
{
    return m_ptEnd;
}

CKPoint* CKCurveTo::findNearestEndPoint(const CKPoint& p, CKTransformer* t, CKPoint* best, double* bestDistance)
{
    return CKLineTo::nearestEndPoint(m_ptEnd, p, t, best, bestDistance);
}

CKPoint CKCurveTo::getControlPt1()
{
    return m_ptControl1;
}

CKPoint CKCurveTo::getControlPt2()
{
    return m_ptControl2;
}

// ---------------------------------------------------------------- text form

void CKCurveTo::writeText(IKTextFeeder* f)
{
    if (f == nullptr)
        return;
    CKTextLine line;
    line.text("CKCurveTo(ex=").fixed(m_ptEnd.x).text(",ey=").fixed(m_ptEnd.y);
    line.text(",c1x=").fixed(m_ptControl1.x).text(",c1y=").fixed(m_ptControl1.y);
    line.text(",c2x=").fixed(m_ptControl2.x).text(",c2y=").fixed(m_ptControl2.y).text(")").writeTo(f);
}

int CKCurveTo::fromText(IKTextFeeder* f, char* errorBuffer, IKClassFactory*)
{
    // The slots stand in the same order as the names in the list below, and the 6 is their count;
    // a new property has to change all three together.
    const CKNumberPropertyReader::Slot slots[] = {
        {&m_ptEnd.x, nullptr},      {&m_ptEnd.y, nullptr},      {&m_ptControl1.x, nullptr},
        {&m_ptControl1.y, nullptr}, {&m_ptControl2.x, nullptr}, {&m_ptControl2.y, nullptr},
    };
    return CKNumberPropertyReader::read("CKCurveTo", "ex,ey,c1x,c1y,c2x,c2y", slots, 6, f, errorBuffer);
}

// ---------------------------------------------------------------- subdivision

void CKCurveTo::subDivide(const CKPoint& start, double t, CKCurveTo& left, CKCurveTo& right) const
{
    // The split results are gathered in locals before either output is written. left must be a
    // different object from this one, because m_ptEnd is read for right after left's end has been
    // set.
    CKPoint m01, m23, m012, point, m123;
    SubDivideBezier(start, m_ptControl1, m_ptControl2, m_ptEnd, t, m01, m23, m012, point, m123);
    left.m_ptControl1 = m01;
    left.m_ptControl2 = m012;
    left.m_ptEnd = point;
    right.m_ptControl1 = m123;
    right.m_ptControl2 = m23;
    right.m_ptEnd = m_ptEnd;
}

void CKCurveTo::SubDivideBezier(const CKPoint& p0, const CKPoint& p1, const CKPoint& p2, const CKPoint& p3, double t,
                                CKPoint& m01, CKPoint& m23, CKPoint& m012, CKPoint& point, CKPoint& m123)
{
    SubDivideBezier(p0.x, p0.y, p1.x, p1.y, p2.x, p2.y, p3.x, p3.y, t, &m01.x, &m01.y, &m23.x, &m23.y, &m012.x,
                    &m012.y, &point.x, &point.y, &m123.x, &m123.y);
}

// One coordinate of 0, 0, 4, 4 at t = 0.5 gives m01 = 0, m12 = 2, m23 = 4, then m012 = 1, m123 = 3
// and the point 2. The halves are thus 0, 0, 1, 2 and 2, 3, 4, 4; m12 is only an intermediate and
// is not handed out.
void CKCurveTo::SubDivideBezier(double x0, double y0, double x1, double y1, double x2, double y2, double x3,
                                double y3, double t, double* m01x, double* m01y, double* m23x, double* m23y,
                                double* m012x, double* m012y, double* px, double* py, double* m123x, double* m123y)
{
    double ax, ay, bx, by, cx, cy, dx, dy, ex, ey, fx, fy;
    SubDivideLine(x0, y0, x1, y1, t, &ax, &ay);  // m01
    SubDivideLine(x1, y1, x2, y2, t, &bx, &by);  // m12
    SubDivideLine(x2, y2, x3, y3, t, &cx, &cy);  // m23
    SubDivideLine(ax, ay, bx, by, t, &dx, &dy);  // m012
    SubDivideLine(bx, by, cx, cy, t, &ex, &ey);  // m123
    SubDivideLine(dx, dy, ex, ey, t, &fx, &fy);  // the point at t
    const struct {
        double* out;
        double value;
    } results[] = {{m01x, ax},  {m01y, ay}, {m23x, cx}, {m23y, cy},  {m012x, dx},
                   {m012y, dy}, {px, fx},   {py, fy},   {m123x, ex}, {m123y, ey}};
    for (const auto& r : results)
        if (r.out != nullptr)
            *r.out = r.value;
}

CKPoint CKCurveTo::SubDivideLine(const CKPoint& a, const CKPoint& b, double t)
{
    return CKPoint(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y));
}

void CKCurveTo::SubDivideLine(double xa, double ya, double xb, double yb, double t, double* x, double* y)
{
    if (x != nullptr)
        *x = xa + t * (xb - xa);
    if (y != nullptr)
        *y = ya + t * (yb - ya);
}

bool CKCurveTo::isConvex(const CKPoint& p0, const CKPoint& p1, const CKPoint& p2, const CKPoint& p3)
{
    const auto side = [&](const CKPoint& p) {
        return (p.y - p0.y) * (p3.x - p0.x) - (p.x - p0.x) * (p3.y - p0.y);
    };
    // Each side value is a cross product whose sign tells the side of the chord, so only opposite
    // signs give a negative product. When p0 and p3 coincide both values are zero and the curve
    // counts as convex.
    return side(p2) * side(p1) >= 0.0;
}

bool CKCurveTo::isConvex(const CKPoint& start) const
{
    return isConvex(start, m_ptControl1, m_ptControl2, m_ptEnd);
}

CKRect CKCurveTo::getExactBBox(const CKPoint& p0, const CKPoint& p1, const CKPoint& p2, const CKPoint& p3)
{
    CKRect box;
    coordinateRange(p0.x, p1.x, p2.x, p3.x, box.left, box.right);
    coordinateRange(p0.y, p1.y, p2.y, p3.y, box.top, box.bottom);
    return box;
}

// Takes a short step along the curve instead of the derivative at 0, which vanishes when the first
// control point coincides with the start. The result is zero when all four points coincide.
CKVector CKCurveTo::getStartTangentVector(const CKPoint& start, CKTransformer* t) const
{
    const CKPoint p = pointAt(start, mapped(m_ptControl1, t), mapped(m_ptControl2, t), mapped(m_ptEnd, t), 0.005);
    return CKVector(start, p);
}

CKVector CKCurveTo::getEndTangentVector(const CKPoint& start, CKTransformer* t) const
{
    const CKPoint e = mapped(m_ptEnd, t);
    const CKPoint p = pointAt(start, mapped(m_ptControl1, t), mapped(m_ptControl2, t), e, 0.995);
    return CKVector(p, e);
}

// ---------------------------------------------------------------- drawing

void CKCurveTo::draw(CDC* dc, const CKPoint& start, CKTransformer* t) const
{
    if (dc == nullptr)
        return;
    CRect clip;
    const int region = dc->GetClipBox(&clip);
    // For an empty region or a failed query the rectangle is not used, and no piece is left out.
    const bool clipped = region == SIMPLEREGION || region == COMPLEXREGION;
    renderBezierCurve(dc, start, mapped(m_ptControl1, t), mapped(m_ptControl2, t), mapped(m_ptEnd, t),
                      clipped ? &clip : nullptr);
}

void CKCurveTo::renderBezierCurve(CDC* dc, const CKPoint& p0, const CKPoint& p1, const CKPoint& p2,
                                  const CKPoint& p3, const CRect* clip)
{
    if (dc == nullptr)
        return;
    const CKPoint control[4] = {p0, p1, p2, p3};
    for (const CKPoint& p : control) {
        // Nothing sensible can be drawn through a point that is not a number.
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return;
        if (std::fabs(p.x) > kMaxDeviceCoordinate || std::fabs(p.y) > kMaxDeviceCoordinate) {
            dc->LineTo(CPoint(p3));
            return;
        }
    }
    // Squared distance: a chord shorter than 5 units becomes a single line, whatever the control
    // points do.
    const double chord = p0.distanceSqr(p3);
    if (chord < 25.0) {
        dc->LineTo(CPoint(p3));
        return;
    }
    // Also squared: the middle of a piece may lie about 2.8 units from the middle of its chord, or
    // about 3.5 on curves with a chord of roughly 24.5 units or more.
    const double limit = chord < 600.0 ? 8.0 : 12.0;

    // Clip state: the last point drawn to, and the end of the last piece left
    // out (the pen joins over left-out pieces with one line to that end, which
    // stays beyond the side of the clip that both points lie beyond).
    CPoint lastDrawn(p0);
    bool skipping = false;
    CPoint lastSkipped;
    const auto emit = [&](const CKPoint& mid, const CKPoint& end) {
        const CPoint m(mid);
        const CPoint e(end);
        // Two points beyond the same side are joined by a line that stays beyond it. With a clip
        // of 0 to 100 both ways and the last drawn point (120,50), an end at (130,-10) shares the
        // right side and is left out, while (50,-10) shares none and is drawn. lastDrawn stays put
        // during skipping, so each later end is tested against the point where the pen really
        // stands.
        if (clip != nullptr && !clip->PtInRect(e) &&
            (outsideSides(e, *clip) & outsideSides(lastDrawn, *clip)) != 0) {
            skipping = true;
            lastSkipped = e;
            return;
        }
        if (skipping) {
            dc->LineTo(lastSkipped);
            skipping = false;
        }
        dc->LineTo(m);
        dc->LineTo(e);
        lastDrawn = e;
    };

    // Pending curves, four points each, the curve to draw next on top.
    constexpr int kStackPoints = 100;
    // top runs through 3, 7, 11 and so on. The last split happens at 91 and fills the stack up to
    // index 95, where splitting stops, so writes stay inside the array.
    constexpr int kTopLimit = 95;
    CKPoint stack[kStackPoints];
    for (int i = 0; i < 4; ++i)
        stack[i] = control[i];
    int top = 3;  // index of the last point of the top curve
    // The first curve is split without a flatness test: an S shape such as (0,0), (30,60),
    // (60,-60), (90,0) has its middle exactly on the middle of its chord and would pass as flat.
    bool first = true;
    while (top >= 3) {
        // Copies, not references, because the halves are written over these stack places further
        // down.
        const CKPoint a = stack[top - 3];
        const CKPoint b = stack[top - 2];
        const CKPoint c = stack[top - 1];
        const CKPoint d = stack[top];
        const CKPoint m01 = midPoint(a, b);
        const CKPoint m12 = midPoint(b, c);
        const CKPoint m23 = midPoint(c, d);
        const CKPoint m012 = midPoint(m01, m12);
        const CKPoint m123 = midPoint(m12, m23);
        const CKPoint mid = midPoint(m012, m123);
        const bool flat = !first && mid.distanceSqr(midPoint(a, d)) <= limit;
        first = false;
        if (flat) {
            emit(mid, d);
            top -= 4;
            continue;
        }
        if (top >= kTopLimit) {
            // No room: the piece is dropped and the next line joins over it.
            top -= 4;
            continue;
        }
        // The second half below, the first half on top.
        const CKPoint halves[8] = {mid, m123, m23, d, a, m01, m012, mid};
        // The first half must end up on top, as pieces are drawn when popped and the pen can only
        // move on from where it stands. From top = 3 the second half takes places 0 to 3 and the
        // first half 4 to 7.
        for (int i = 0; i < 8; ++i)
            stack[top - 3 + i] = halves[i];
        top += 4;
    }
    // When the curve finishes outside the clip the pen is still taken to the last end left out,
    // since a following segment draws on from there.
    if (skipping)
        dc->LineTo(lastSkipped);
}
