/*
 * Works out the geometry of paths and their segments with free functions that keep no state
 * between calls. Extrema of cubic curves come from one quadratic root finder, which the x and y
 * searches share, and the points at those roots from the Bernstein form. End directions are taken
 * from radii, control points or end points, with an optional transformer applied. The other
 * functions walk element trees to convert or draw paths, and build rounded rectangles, mirror
 * transformers and a parabola fit.
 */
#include "orvex/document/path_geometry.h"

#include "orvex/document/spline_to.h"
#include "platform/dc.h"
#include "platform/object.h"
#include "shapecore/model/arc_to.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/math_util.h"
#include "shapecore/model/path.h"
#include "shapecore/model/transformer.h"

#include <cmath>

namespace {

constexpr double kTol = 1e-8;

bool isZero(double v) { return CKMathUtil::isEqual(v, 0.0, kTol); }

// Works on a copy, since transform changes its argument; a null transformer leaves the point as it
// is.
CKPoint transformed(const CKPoint& p, CKTransformer* t)
{
    CKPoint q = p;
    if (t != nullptr)
        t->transform(q);
    return q;
}

CKVector unit(const CKVector& v)
{
    CKVector u = v;
    u.normalize();
    return u;
}

CKVector between(const CKPoint& from, const CKPoint& to) { return CKVector(from.x, from.y, to.x, to.y); }

// The roots of the derivative of one coordinate of a cubic curve (divided by
// 3: A t^2 + B t + C) that lie strictly inside (0, 1), in the order found.
int derivativeRoots(double s, double c1, double c2, double e, double roots[2])
{
    // With s, c1, c2, e = 0, 2, -1, 1 these are 10, -10 and 2, and the discriminant 20 gives the
    // roots 0.724 and 0.276. The root with +r comes first, so a positive a gives descending order
    // and callers must not rely on ascending roots.
    const double a = 3 * c1 - s - 3 * c2 + e;
    const double b = 2 * s - 4 * c1 + 2 * c2;
    const double c = c1 - s;
    int n = 0;
    auto keep = [&](double t) {
        if (t > 0.0 && t < 1.0)
            roots[n++] = t;
    };
    // A vanishing a leaves the linear equation B t + C = 0, for which the formula below would
    // divide by zero. For 0, 1, 1, 0 the coefficients are 0, -2 and 1, so the single root is 0.5.
    // With b zero too the derivative is constant and has no isolated root.
    if (isZero(a)) {
        if (isZero(b))
            return 0;
        keep(-c / b);
        return n;
    }
    const double d = b * b - 4 * a * c;
    if (d < 0)
        return 0;
    const double r = std::sqrt(d);
    keep((-b + r) / (2 * a));
    keep((-b - r) / (2 * a));
    return n;
}

// t is written only when a root exists; when both are equally near, the first one found stays.
bool extremumNear(double near, double s, double c1, double c2, double e, double& t)
{
    double roots[2];
    const int n = derivativeRoots(s, c1, c2, e, roots);
    if (n == 0)
        return false;
    t = roots[0];
    if (n == 2 && std::fabs(roots[1] - near) < std::fabs(roots[0] - near))
        t = roots[1];
    return true;
}

} // namespace

void arcTangents(const CKArcTo& arc, CKTransformer* t, CKVector& atStart, CKVector& atEnd)
{
    const CKPoint s = arc.getStartPt();
    // The segment accessors are not const; nothing is changed here.
    const CKPoint e = const_cast<CKArcTo&>(arc).getEndPt();
    const CKPoint c = arc.getCenter();
    const CKVector rs = between(c, s);
    const CKVector re = between(c, e);
    CKVector ds, de;
    // The tangent is the radius turned by a right angle, so no angles are needed: a radius of (0,
    // -5) gives (5, 0) counter-clockwise and (-5, 0) otherwise.
    if (arc.getCounterClockwise()) {
        ds = CKVector(-rs.y, rs.x);
        de = CKVector(-re.y, re.x);
    } else {
        ds = CKVector(rs.y, -rs.x);
        de = CKVector(re.y, -re.x);
    }
    // The turn is done in the arc's own space, and the finished direction is carried over as the
    // difference of two points. That drops the translation and stays right under a mirror or an
    // uneven scale, where turning the transformed radius would not give the tangent.
    if (t != nullptr) {
        ds = between(transformed(s, t), transformed(s + ds, t));
        de = between(transformed(e, t), transformed(e + de, t));
    }
    atStart = unit(ds);
    atEnd = unit(de);
}

CKVector segmentTangent(const CKPoint& start, CKSegment* segment, CKTransformer* t, bool atStart)
{
    if (segment == nullptr)
        return CKVector(0, 0);
    switch (segment->getSegmentType()) {
    case CKSegment::SEG_LINE:
        return unit(between(start, transformed(segment->getEndPt(), t)));
    // An arc brings its own start point, so `start` is not used here.
    case CKSegment::SEG_ARC: {
        CKVector s, e;
        arcTangents(*static_cast<CKArcTo*>(segment), t, s, e);
        return atStart ? s : e;
    }
    case CKSegment::SEG_CURVE: {
        // A cubic curve leaves its start towards the first control point and reaches its end from
        // the second.
        auto* curve = static_cast<CKCurveTo*>(segment);
        if (atStart)
            return unit(between(start, transformed(curve->getControlPt1(), t)));
        return unit(between(transformed(curve->getControlPt2(), t), transformed(curve->getEndPt(), t)));
    }
    case CKSegment::SEG_SPLINE: {
        // The spline's own conversion into Bezier pieces, untransformed.
        CKObList pieces(10);
        CKCurveTo* first = nullptr;
        CKCurveTo* last = nullptr;
        // Only the first and last curve pieces are kept, since their outer control points give the
        // directions at the spline's two ends; entries of another kind are passed over.
        if (segment->toCurve(pieces, nullptr, nullptr)) {
            for (POSITION pos = pieces.GetHeadPosition(); pos != nullptr;) {
                auto* piece = dynamic_cast<CKCurveTo*>(pieces.GetNext(pos));
                if (piece == nullptr)
                    continue;
                if (first == nullptr)
                    first = piece;
                last = piece;
            }
        }
        CKVector v;
        if (first == nullptr)
            v = between(start, segment->getEndPt());
        else if (atStart)
            v = between(start, transformed(first->getControlPt1(), t));
        else
            v = between(transformed(last->getControlPt2(), t), transformed(last->getEndPt(), t));
        return unit(v);
    }
    default:
        return CKVector(0, 0);
    }
}

CKPoint bezierPointAt(double t, const CKPoint& s, const CKPoint& c1, const CKPoint& c2, const CKPoint& e)
{
    // The negated range test refuses NaN as well. (-1, -1) can also be a real point of a curve, so
    // a caller that must tell the two apart has to check t itself.
    if (!(t >= 0.0 && t <= 1.0))
        return CKPoint(-1, -1);
    const double u = 1.0 - t;
    // The four weights sum to 1; at t = 0.5 they are 0.125, 0.375, 0.375 and 0.125.
    const double b0 = u * u * u;
    const double b1 = 3 * u * u * t;
    const double b2 = 3 * u * t * t;
    const double b3 = t * t * t;
    return CKPoint(b0 * s.x + b1 * c1.x + b2 * c2.x + b3 * e.x, b0 * s.y + b1 * c1.y + b2 * c2.y + b3 * e.y);
}

// The roots are those of x alone, but the point is evaluated in both coordinates. On false neither
// t nor point has been touched.
bool curveXExtremumNear(double near, const CKPoint& s, const CKPoint& c1, const CKPoint& c2, const CKPoint& e,
                        double& t, CKPoint& point)
{
    if (!extremumNear(near, s.x, c1.x, c2.x, e.x, t))
        return false;
    point = bezierPointAt(t, s, c1, c2, e);
    return true;
}

bool curveYExtremumNear(double near, const CKPoint& s, const CKPoint& c1, const CKPoint& c2, const CKPoint& e,
                        double& t, CKPoint& point)
{
    if (!extremumNear(near, s.y, c1.y, c2.y, e.y, t))
        return false;
    point = bezierPointAt(t, s, c1, c2, e);
    return true;
}

// Both arrays need room for two entries; those past the returned count are not set to roots or
// points.
int curveYExtrema(const CKPoint& s, const CKPoint& c1, const CKPoint& c2, const CKPoint& e, double params[2],
                  CKPoint points[2])
{
    const int n = derivativeRoots(s.y, c1.y, c2.y, e.y, params);
    for (int i = 0; i < n; ++i)
        points[i] = bezierPointAt(params[i], s, c1, c2, e);
    return n;
}

bool isSharpCorner(const CKVector& a, const CKVector& b, double limit)
{
    const double dot = a.x * b.x + a.y * b.y;
    // The sign is tested separately because squaring loses it: -0.9 would pass as 0.81. With a
    // limit of 0.75, which is 30 degrees, a dot product of 0.8 squares to 0.64 and is sharp, while
    // 0.9 gives 0.81 and is not. A zero direction counts as sharp.
    return dot <= 0.0 || dot * dot <= limit;
}

// Halves go towards positive infinity: 0.0625 gives 0.063, and -0.0625 gives -0.062.
double roundToThousandth(double x) { return std::floor(x * 1000.0 + 0.5) / 1000.0; }

// The sum must fit an int, since converting a larger value is undefined.
int roundToInt(double x) { return static_cast<int>(x + 0.5); }

// A compound only passes the call on to its children, and a null child ends at the first test.
void pathsToCurves(CKElement* element)
{
    if (element == nullptr)
        return;
    if (auto* compound = dynamic_cast<CKCompound*>(element)) {
        if (CKObList* children = compound->getChildElementList()) {
            for (POSITION pos = children->GetHeadPosition(); pos != nullptr;)
                pathsToCurves(static_cast<CKElement*>(children->GetNext(pos)));
        }
        return;
    }
    if (auto* path = dynamic_cast<CKPath*>(element)) {
        path->toCurve();
        path->removeDegeneratedSegments(0.0);
    }
}

void addCornerPiece(CKPath* path, const CKPoint& target, const CKPoint& current, const CKPoint& centre,
                    bool corner, int style)
{
    // A corner arc is added without the distance test that lines get.
    if (corner && style == CORNER_ARC) {
        auto* arc = new CKArcTo(current, target, centre);
        arc->setCounterClockwise(true);
        path->addSegment(arc);
        return;
    }
    if (CKMathUtil::isEqual(target.x, current.x, kTol) && CKMathUtil::isEqual(target.y, current.y, kTol))
        return;
    path->addSegment(new CKLineTo(target));
}

CKPath* buildRoundedRectPath(const CKRect& r, int style, double percentX, double percentY)
{
    // The percentages apply to half a side, so at 100 two corners meet in the middle, and anything
    // above would make them overlap. A 100 by 40 rectangle at 50 percent gets rx = 25 and ry = 10.
    double rx = r.width() * 0.5 * percentX / 100.0;
    double ry = r.height() * 0.5 * percentY / 100.0;
    if (style == CORNER_NORMAL || isZero(rx) || isZero(ry))
        return new CKPath(r);
    // A circular arc needs equal radii, so both take the smaller: 25 and 10 become 10 and 10.
    // Chamfers keep their two sizes.
    if (style == CORNER_ARC) {
        if (rx > ry)
            rx = ry;
        if (rx < ry)
            ry = rx;
    }
    const double l = r.left, t = r.top, rr = r.right, b = r.bottom;
    auto* path = new CKPath(CKPoint(l + rx, t));
    struct Piece {
        bool corner;
        CKPoint current, target, centre;
    };
    // The outline runs along the top, right, bottom and left sides with a corner after each. Each
    // piece starts at the target of the one before, and the last returns to the path's start,
    // which closes the outline; a changed entry must keep that chain. Sides have an empty centre,
    // as only corner arcs use it.
    const Piece pieces[8] = {
        {false, {l + rx, t}, {rr - rx, t}, {}},
        {true, {rr - rx, t}, {rr, t + ry}, {rr - rx, t + ry}},
        {false, {rr, t + ry}, {rr, b - ry}, {}},
        {true, {rr, b - ry}, {rr - rx, b}, {rr - rx, b - ry}},
        {false, {rr - rx, b}, {l + rx, b}, {}},
        {true, {l + rx, b}, {l, b - ry}, {l + rx, b - ry}},
        {false, {l, b - ry}, {l, t + ry}, {}},
        {true, {l, t + ry}, {l + rx, t}, {l + rx, t + ry}},
    };
    // At 100 percent a side has no length, and addCornerPiece leaves its line out.
    for (const Piece& p : pieces)
        addCornerPiece(path, p.target, p.current, p.centre, p.corner, style);
    return path;
}

void drawElementOutline(CDC* dc, CKElement* element, CKTransformer* t, const CKRect* clip)
{
    if (dc == nullptr || element == nullptr)
        return;
    if (element->isElementType(CKElement::TYPE_COMPOUND)) {
        auto* compound = dynamic_cast<CKCompound*>(element);
        if (compound == nullptr || compound->getChildElementList() == nullptr)
            return;
        CKTransformer combined;
        // The result may refer to `combined`, which lives in this call's frame; that is enough
        // because the children are drawn before the return.
        CKTransformer* passed = CKTransformer::getCombinedTransformer(element->getTransformer(), t, combined);
        CKObList* children = compound->getChildElementList();
        for (POSITION pos = children->GetHeadPosition(); pos != nullptr;)
            drawElementOutline(dc, static_cast<CKElement*>(children->GetNext(pos)), passed, clip);
        return;
    }
    auto* path = dynamic_cast<CKPath*>(element);
    if (path == nullptr || path->getSegmentList() == nullptr)
        return;
    CKTransformer* use = t != nullptr ? t : path->getTransformer();
    CKPoint current = transformed(path->getStartPt(), use);
    dc->MoveTo(static_cast<POINT>(static_cast<CPoint>(current)));
    CKObList* segments = path->getSegmentList();
    for (POSITION pos = segments->GetHeadPosition(); pos != nullptr;) {
        auto* segment = static_cast<CKSegment*>(segments->GetNext(pos));
        if (segment == nullptr)
            continue;
        // Each end is transformed once and then serves as the next segment's start, since a curve
        // is given its start already transformed, next to the transformer for its own points.
        const CKPoint end = transformed(segment->getEndPt(), use);
        switch (segment->getSegmentType()) {
        case CKSegment::SEG_LINE:
            dc->LineTo(static_cast<POINT>(static_cast<CPoint>(end)));
            break;
        case CKSegment::SEG_ARC:
            static_cast<CKArcTo*>(segment)->draw98(dc, use, clip);
            break;
        case CKSegment::SEG_CURVE:
            static_cast<CKCurveTo*>(segment)->draw(dc, current, use);
            break;
        case CKSegment::SEG_SPLINE:
            // The spline draws its own pieces from its first pass point.
            if (auto* spline = dynamic_cast<CKSplineTo*>(segment))
                spline->draw(dc, use);
            break;
        default:
            // Other kinds draw nothing.
            break;
        }
        current = end;
    }
}

CKTransformer& getMirrorTransformer(CKTransformer& out, bool horizontal, double axis)
{
    // The first three numbers give the new x from x, y and 1, the last three the new y. With axis
    // 10 and horizontal false, x = 3 goes to -3 + 20 = 17, and a point on the axis stays where it
    // is.
    if (horizontal)
        out.set(1.0, 0.0, 0.0, 0.0, -1.0, 2.0 * axis);
    else
        out.set(-1.0, 0.0, 2.0 * axis, 0.0, 1.0, 0.0);
    return out;
}

void fitParabola(const double* samples, int n, double& a, double& b, double& c)
{
    // Fewer than three samples leave the divisors below at zero.
    if (samples == nullptr || n < 3)
        AfxThrowInvalidArgException();
    // Only three samples shape the curve: with n = 5 those at 0, 2 and 4, and the others have no
    // influence.
    const double y0 = samples[0];
    const int last = n - 1;
    const int m = last / 2;
    const double ym = samples[m];
    const double yb = samples[last];
    const double bb = static_cast<double>(last);
    const double mm = static_cast<double>(m);
    // c is the sample at 0, so a and b follow from the two differences to it; b comes first
    // because a is computed from it. The samples 1, 2, 5 give b = 2 - 2 = 0, a = 4 / 4 = 1 and c =
    // 1, which is x^2 + 1.
    b = (y0 - ym) * bb / (-(mm * (bb - mm))) - (y0 - yb) * mm / (-bb * (bb - mm));
    a = -((y0 - yb) + b * bb) / (bb * bb);
    c = y0;
}
