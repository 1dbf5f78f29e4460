// CKArcTo: the circular-arc segment of a path. Unlike the other segments it
// keeps its start point itself, together with the centre, the radius, both
// angles (radians, from +x toward +y) and the direction: counter-clockwise
// runs from the start angle with increasing angle. The curvature (bulge:
// 2 x sagitta / chord, positive counter-clockwise, 1 for a half circle) is
// informative only: kept, transformed, written and reported, never used for
// the geometry.
//
// Consumers that cannot take arcs (visitors, rectangle picking, line
// drawing) receive them as straight pieces from one adaptive bisection on the
// transformed arc, so that an arc under a non-uniform scale or a mirror is
// flattened correctly in output coordinates.
#pragma once

#include "shapecore/model/element.h"
#include "shapecore/model/point.h"

class CDC;

class CKArcTo : public CKSegment {
    DECLARE_SERIAL(CKArcTo)
public:
    // Points (0, 0), radius and angles 0, clockwise, curvature 1.
    CKArcTo();
    // On the circle around (cx, cy): start and end at the two angles;
    // curvature 1 whatever the sweep.
    CKArcTo(double cx, double cy, double radius, double startAngle, double endAngle, bool counterClockwise);
    // From the bulge (see createByCurvature); curvature stored as given.
    CKArcTo(const CKPoint& start, const CKPoint& end, double curvature);
    // Around a centre (see createBy3Point); curvature 1.
    CKArcTo(const CKPoint& start, const CKPoint& end, const CKPoint& centre);
    // All fields copied but the parent.
    CKArcTo(const CKArcTo& other);
    CKArcTo& operator=(const CKArcTo&) = delete;
    ~CKArcTo() override = default;

    // Archive form: the type word, start x, y, end x, y, centre x, y, radius,
    // start angle, end angle (doubles), direction (int32), curvature (double).
    // Read back as stored, nothing recomputed.
    void Serialize(CArchive& ar) override;

    // Moves start, end and centre by t; the radius is measured to the new
    // start, the angles are recomputed, and a mirroring t (negative
    // determinant) inverts the direction and the curvature's sign. Under a
    // non-uniform scale the end keeps its transformed position even off the
    // new circle.
    void transform(CKTransformer* t) override;
    // Unites box with the exact box of the transformed arc (the start
    // argument is not used: the arc has its own).
    void updateBBox(const CKPoint& start, CKRect& box, CKTransformer* t) override;
    CKArcTo* duplicate() override;
    // A new arc from this end back to this start (direction inverted,
    // curvature kept); the argument is not used.
    CKArcTo* getReverseSegment(const CKPoint& start) override;
    // Sweep x radius; -1 with a transformer (not supported).
    double calculateLength(const CKPoint& start, CKTransformer* t) override;
    // lineTo calls along the flattened arc (limit 0.002), ending at t(end).
    void visit(CKElementVisitor* v, CKTransformer* t, const CKPoint& start) override;
    void report(CKReporter* r) override;
    // Own start and end within sqrt(tolerance) and a sweep below 0.1 radians.
    bool isDenegerated(const CKPoint& start, double tolerance) override;
    // Rectangle test on the flattened arc (limit 1.0); the start argument is
    // not used.
    int InteractRect(const CKRect& r, const CKPoint& start, CKTransformer* t, bool crossOnly) override;
    CKPoint getEndPt() override;
    CKPoint* findNearestEndPoint(const CKPoint& p, CKTransformer* t, CKPoint* best, double* bestDistance) override;
    // Kernel-backed (arc_to_kernel.cpp). Appends the arc as cubic Beziers of
    // at most a quarter turn each, from the arc's start to its end, each
    // transformed by t when given (equal angles count as the full circle).
    // False, nothing added, when the arc gives no piece (radius 0, values
    // that are not numbers). The start argument is not used.
    bool toCurve(CKObList& out, CKPoint* start, CKTransformer* t) override;

    // "CKArcTo(ccw=%d,sx=%f,sy=%f,ex=%f,ey=%f,cx=%f,cy=%f,r=%f,sa=%f,ea=%f,cv=%f)".
    void writeText(IKTextFeeder* f) override;
    // Properties "ccw" (int), "sx", "sy", "ex", "ey", "cx", "cy", "r", "sa",
    // "ea", "cv"; each stored as read, nothing recomputed.
    int fromText(IKTextFeeder* f, char* errorBuffer, IKClassFactory* factory) override;

    // Start and end lie on the circle at their angles, each coordinate within
    // 0.00005.
    bool verify() const;
    double getCurvature() const { return m_dCurvature; }
    // From the start angle to the end angle in the arc's direction, in
    // [0, 2 pi]; equal angles give 0.
    double getSweepingAngle() const;
    CKPoint getStartPt() const { return m_ptStart; }
    CKPoint getCenter() const { return m_ptCenter; }
    double getRadius() const { return m_dRadius; }
    double getStartAngle() const { return m_dStartAngle; }
    double getEndAngle() const { return m_dEndAngle; }
    bool getCounterClockwise() const { return m_bCounterClockwise != 0; }
    // Only the flag changes; points and angles stay.
    void setCounterClockwise(bool ccw) { m_bCounterClockwise = ccw ? 1 : 0; }
    // Only the end point changes; nothing is recomputed.
    void setEndPt(const CKPoint& p) { m_ptEnd = p; }

    // Angle of (dx, dy) in [0, 2 pi] from its cosine: arccos(dx / d) with
    // d = r, or the vector's length when r is smaller than abs(dx) or
    // abs(dy); mirrored for dy < 0. A zero vector gives 0.
    static double calcAngle(double dx, double dy, double r);
    // The arc from start to end with the given bulge (the curvature itself is
    // not stored here). A bulge below 0.0001 in size or a chord below 0.0001
    // leaves centre, radius, angles and direction as they were.
    void createByCurvature(const CKPoint& start, const CKPoint& end, double curvature);
    // The arc from start to end around centre; counter-clockwise exactly when
    // the centre lies to the right of the direction start to end, which gives
    // the arc of at least a half circle.
    void createBy3Point(const CKPoint& start, const CKPoint& end, const CKPoint& centre);
    // Kernel-backed (arc_to_kernel.cpp). The arc from start through middle to
    // end; false, the arc unchanged, when no circle passes through the three
    // points (two of them coincide, or they lie on one line).
    bool createBy3PointOnArc(const CKPoint& start, const CKPoint& middle, const CKPoint& end);

    // Draws the arc onto the device context from the pen's position (a line
    // joins it to the arc's start, as the native arc call does). Under a
    // transformer that keeps circles round and upright (no transformer, or a
    // uniform scale, possibly mirrored, with a translation) the native arc
    // call draws it; otherwise, and when the arc's ends fall on one device
    // point, the transformed arc is drawn flattened into lines.
    void draw(CDC* dc, CKTransformer* t) const;
    // Draws the arc as LineTo calls from the pen's position (the arc's
    // start), flattened with limit 2.0; pieces wholly outside the clip
    // rectangle (when given) are drawn as one line.
    void draw98(CDC* dc, CKTransformer* t, const CKRect* clip) const;

protected:
    // One piece of the flattening: from p through m to q (transformed),
    // with its squared sagitta; `fine` when the piece is so small that it is
    // taken as it is.
    struct Piece {
        const CKPoint& p;
        const CKPoint& m;
        const CKPoint& q;
        double sagittaSqr;
        bool fine;
    };
    enum class PieceAction { Accept, Split, Stop };
    // The adaptive bisection shared by visit, InteractRect and the drawing;
    // calls handle(piece) for every piece below a half turn. Answers false
    // when it had to give up (coordinates that are not numbers, or a
    // subdivision that does not converge); the output then ends early.
    template <class Handler>
    bool flatten(CKTransformer* t, Handler&& handle) const;
    double sweepBetween(double from, double to) const;

    CKPoint m_ptStart;
    CKPoint m_ptEnd;
    CKPoint m_ptCenter;
    double m_dRadius = 0.0;
    double m_dStartAngle = 0.0;
    double m_dEndAngle = 0.0;
    int m_bCounterClockwise = 0;
    double m_dCurvature = 1.0;
};
