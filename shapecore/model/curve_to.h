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

    // Kernel-backed members (curve_to_kernel.cpp, curve_render.cpp).

    // Room each result array of intersectLine and intersectCurveTo must
    // have: the most hits the kernel's curve search reports.
    static constexpr int MAX_INTERSECTIONS = 14;

    // 1 when the curve from start (already transformed) through t(control1),
    // t(control2), t(end) meets the rectangle; with crossOnly only when it
    // crosses the rectangle's border.
    int InteractRect(const CKRect& r, const CKPoint& start, CKTransformer* t, bool crossOnly) override;
    // The untransformed curve from start at parameter t: mode 0 the point, 1
    // the unit tangent, 2 the second derivative, into out. False for another
    // mode or when the kernel reports a failure (a tangent of a curve whose
    // points all coincide).
    bool eval(const CKPoint& start, double t, int mode, CKVector& out) const;
    // The point of the untransformed curve from start nearest to p (kernel
    // search with tolerance 0.001): its distance, curve parameter and the
    // point. Each output pointer may be null; false, outputs untouched, when
    // the kernel cannot answer (no kernel memory).
    bool minDistPt2Cv(const CKPoint& start, const CKPoint& p, double* dist, double* t, CKPoint* nearest) const;
    // The curve from start against the line segment l1-l2 within tol:
    // parameters on the curve and on the line, points, their count and the
    // kind (1 points, 7 the curve lies along the line, 3 or 4 from the curve
    // search, 2 degenerate). A curve that is straight within tol is met as a
    // straight segment (one hit, at the curve's own parameter). True when a
    // hit was found. Arrays: room for MAX_INTERSECTIONS.
    bool intersectLine(const CKPoint& start, const CKPoint& l1, const CKPoint& l2, double* tCurve, double* tLine,
                       CKPoint* points, int& count, double tol, int& flag) const;
    // The curve from start against the other curve from otherStart within
    // tol (both untransformed): parameters on each, points, count, and the
    // kind as flag (1 points, 3 coincident, 4 overlapping; 2 with no hits
    // when the boxes are apart and one curve is no larger than tol). True
    // when a hit was found. Arrays: room for MAX_INTERSECTIONS.
    bool intersectCurveTo(const CKPoint& start, const CKCurveTo& other, const CKPoint& otherStart, double* tThis,
                          double* tOther, CKPoint* points, int& count, double tol, int& flag) const;
    // Appends the curve from start (as passed) through t(control1),
    // t(control2), t(end) to list as lines and circular arcs within tol
    // (the list takes them over). False, the list unchanged, when the
    // conversion fails.
    bool toArcs(const CKPoint& start, CKTransformer* t, CKObList* list, double tol) const;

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
