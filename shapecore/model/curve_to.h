// CKCurveTo: the cubic Bezier segment of a path,
//   B(t) = (1-t)^3 S + 3(1-t)^2 t C1 + 3(1-t) t^2 C2 + t^3 E,  t in [0, 1],
// S being the start point passed in by the path (the end of the previous
// segment). With a transformer the start comes already transformed and only
// the segment's own points (C1, C2, E) are transformed here.
#pragma once

#include "shapecore/model/element.h"
#include "shapecore/model/point.h"

class CDC;

class CKCurveTo : public CKSegment {
    DECLARE_SERIAL(CKCurveTo)
public:
    // All points (0, 0).
    CKCurveTo();
    CKCurveTo(const CKPoint& control1, const CKPoint& control2, const CKPoint& end);
    // The points are copied; the copy has type word 4 and no parent.
    CKCurveTo(const CKCurveTo& other);
    // Copies the three points and the parent; the type word stays.
    CKCurveTo& operator=(const CKCurveTo& other);
    ~CKCurveTo() override = default;

    // Archive form: the type word, then control1 x, y, control2 x, y, end x, y.
    void Serialize(CArchive& ar) override;

    // The three points become t(point); nothing without t.
    void transform(CKTransformer* t) override;
    // Unites box with the exact box of the curve from start (as passed)
    // through t(control1), t(control2), t(end).
    void updateBBox(const CKPoint& start, CKRect& box, CKTransformer* t) override;
    // A copy (type word 4, no parent).
    CKCurveTo* duplicate() override;
    // A new curve from this end back to start, the control points swapped.
    CKCurveTo* getReverseSegment(const CKPoint& start) override;
    // The length estimate chord (1 - k) + polygon k, k = 0.42 for a convex
    // control polygon, 0.21 otherwise.
    double calculateLength(const CKPoint& start, CKTransformer* t) override;
    // One curveTo with t(control1), t(control2), t(end).
    void visit(CKElementVisitor* v, CKTransformer* t, const CKPoint& start) override;
    void report(CKReporter* r) override;
    // The square of the larger side of the exact box (untransformed, from
    // start) at most tolerance.
    bool isDenegerated(const CKPoint& start, double tolerance) override;
    CKPoint getEndPt() override;
    // The nearest-end search on the end point (CKLineTo::nearestEndPoint).
    CKPoint* findNearestEndPoint(const CKPoint& p, CKTransformer* t, CKPoint* best, double* bestDistance) override;
    virtual CKPoint getControlPt1();
    virtual CKPoint getControlPt2();

    // "CKCurveTo(ex=%f,ey=%f,c1x=%f,c1y=%f,c2x=%f,c2y=%f)".
    void writeText(IKTextFeeder* f) override;
    // Properties "ex", "ey", "c1x", "c1y", "c2x", "c2y".
    int fromText(IKTextFeeder* f, char* errorBuffer, IKClassFactory* factory) override;

    void setEndPt(const CKPoint& p) { m_ptEnd = p; }
    void setControlPt1(const CKPoint& p) { m_ptControl1 = p; }
    void setControlPt2(const CKPoint& p) { m_ptControl2 = p; }

    // De Casteljau split at t of the curve from start: left runs from start
    // to the point at t, right from there to this end.
    void subDivide(const CKPoint& start, double t, CKCurveTo& left, CKCurveTo& right) const;
    // The same step on loose control points: m01, m23, m012, the point at t
    // and m123.
    static void SubDivideBezier(const CKPoint& p0, const CKPoint& p1, const CKPoint& p2, const CKPoint& p3, double t,
                                CKPoint& m01, CKPoint& m23, CKPoint& m012, CKPoint& point, CKPoint& m123);
    // The same on doubles; each output pointer may be null.
    static void SubDivideBezier(double x0, double y0, double x1, double y1, double x2, double y2, double x3,
                                double y3, double t, double* m01x, double* m01y, double* m23x, double* m23y,
                                double* m012x, double* m012y, double* px, double* py, double* m123x,
                                double* m123y);
    // a + t (b - a).
    static CKPoint SubDivideLine(const CKPoint& a, const CKPoint& b, double t);
    static void SubDivideLine(double xa, double ya, double xb, double yb, double t, double* x, double* y);

    // True when p1 and p2 lie on the same side of the chord p0-p3, or on it.
    static bool isConvex(const CKPoint& p0, const CKPoint& p1, const CKPoint& p2, const CKPoint& p3);
    bool isConvex(const CKPoint& start) const;

    // The exact bounding box of the curve with control points p0..p3: its end
    // points and the extremes of each coordinate inside (0, 1).
    static CKRect getExactBBox(const CKPoint& p0, const CKPoint& p1, const CKPoint& p2, const CKPoint& p3);

    // Not normalised, in the direction of travel: from start (as passed) to
    // the point at t = 0.005 of the transformed curve, and from the point at
    // t = 0.995 to t(end).
    CKVector getStartTangentVector(const CKPoint& start, CKTransformer* t) const;
    CKVector getEndTangentVector(const CKPoint& start, CKTransformer* t) const;

    // Draws the curve from start (as passed, in device coordinates; the pen
    // stands there) through t(control1), t(control2), t(end) with
    // renderBezierCurve, clipped to the device context's clip box.
    void draw(CDC* dc, const CKPoint& start, CKTransformer* t) const;

protected:
    // Adaptive subdivision into LineTo calls (no MoveTo: the pen stands at
    // p0). Pieces whose end lies outside the clip rectangle are left out as
    // long as the pen could join over them without crossing the clip.
    static void renderBezierCurve(CDC* dc, const CKPoint& p0, const CKPoint& p1, const CKPoint& p2,
                                  const CKPoint& p3, const CRect* clip);

    CKPoint m_ptEnd;
    CKPoint m_ptControl1;
    CKPoint m_ptControl2;
};
