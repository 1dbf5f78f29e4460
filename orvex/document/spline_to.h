// CKSplineTo: the program's smooth path segment through a list of pass
// points. Its shape is never stored: whenever geometry is needed the pass
// points are interpolated into cubic Bezier pieces by the library's cubic
// spline, with the start tangent P1 - P0 and the end tangent Pn-1 - Pn-2.
// Its first pass point is the segment's start, its last one its end; a
// spline of exactly two pass points is the straight line between them.
// Operations on fewer than two pass points do nothing harmful.
#pragma once

#include <vector>

#include "shapecore/model/element.h"
#include "shapecore/model/point.h"

class CDC;
class CKCurveTo;
class CKPath;

class CKSplineTo : public CKSegment {
    DECLARE_SERIAL(CKSplineTo)
public:
    // Squared distance between a piece's chord midpoint and its curve
    // midpoint below which the piece is visited as two lines.
    static constexpr double FLATNESS = 0.002;

    CKSplineTo();
    CKSplineTo(const CKPoint* points, int count);
    explicit CKSplineTo(const std::vector<CKPoint>& points);
    CKSplineTo(const CKSplineTo& other);
    ~CKSplineTo() override = default;

    // Pass points.
    const std::vector<CKPoint>& getPoints() const { return m_pointList; }
    int getPointCount() const { return static_cast<int>(m_pointList.size()); }
    void addPoint(const CKPoint& p) { m_pointList.push_back(p); }
    void offset(double dx, double dy);
    // Moves pass point `index`; nothing for an index that does not exist.
    void movePoint(double dx, double dy, int index);
    CKPoint getFirstPoint() const;
    void setFirstPoint(const CKPoint& p);
    CKPoint getLastPoint() const;
    void setLastPoint(const CKPoint& p);
    void removeAllPoints() { m_pointList.clear(); }

    // The pieces as a new path of CKCurveTo segments from P0 (owned by the
    // caller), the points transformed first; null for fewer than 2 points.
    static CKPath* interpolatePath(const std::vector<CKPoint>& points, CKTransformer* t);
    CKPath* interpolatePath(CKTransformer* t) const { return interpolatePath(m_pointList, t); }
    // The point of the spline nearest to p: distance, piece index, curve
    // parameter and point. False for fewer than 2 points.
    bool minDistPt2Spline(const CKPoint& p, double& distance, int& piece, double& t, CKPoint& nearest) const;
    // Splits piece `piece` at t. False when there is no such piece.
    bool subdivide(int piece, double t, CKCurveTo& first, CKCurveTo& second) const;
    void draw(CDC* dc, CKTransformer* t) const;

    void transform(CKTransformer* t) override;
    void updateBBox(const CKPoint& start, CKRect& box, CKTransformer* t) override;
    CKSplineTo* duplicate() override;
    CKSplineTo* getReverseSegment(const CKPoint& start) override;
    double calculateLength(const CKPoint& start, CKTransformer* t) override;
    // Two points: one lineTo. Otherwise the pieces flattened into lineTo
    // calls until each accepted half is flat within FLATNESS.
    void visit(CKElementVisitor* v, CKTransformer* t, const CKPoint& start) override;
    bool toCurve(CKObList& out, CKPoint* start, CKTransformer* t) override;
    void report(CKReporter* r) override;
    // True when every two consecutive pass points are closer than tolerance.
    bool isDenegerated(const CKPoint& start, double tolerance) override;
    int InteractRect(const CKRect& r, const CKPoint& start, CKTransformer* t, bool exact) override;
    CKPoint getEndPt() override;
    CKPoint* findNearestEndPoint(const CKPoint& p, CKTransformer* t, CKPoint* best, double* bestDistance) override;

    // "CKSplineTo(m_pointList=CPtrList(e=CKPoint(x=%f,y=%f),e=...))".
    void writeText(IKTextFeeder* f) override;
    int fromText(IKTextFeeder* f, char* errorBuffer, IKClassFactory* factory) override;

private:
    std::vector<CKPoint> transformedPoints(CKTransformer* t) const;
    int readPointList(IKTextFeeder* f, char* tok, char* err);

    std::vector<CKPoint> m_pointList;
};
