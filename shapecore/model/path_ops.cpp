// Operations of CKPath on the whole contour that go beyond its data:
// replacing arcs and splines by Bezier curves, and ticks across the path at
// the positions of marks. The area terms of the segments that are neither
// lines nor curves are here too.
#include <cmath>
#include <vector>

#include "shapecore/kernel/point_bridges.h"
#include "shapecore/kernel/status.h"
#include "shapecore/model/arc_to.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"

namespace {

constexpr double kHalfPi = 1.5707963267948966;
// A mark makes a tick on a segment that passes closer than this.
constexpr double kMarkReach = 0.1;
// Tolerance of the nearest-point search on a curve.
constexpr double kCurveSearchTolerance = 0.001;
// Evaluation mode of a curve's unit tangent.
constexpr int kTangentMode = 1;

}  // namespace

bool CKPath::toCurve()
{
    if (m_pSegments == nullptr)
        return true;
    const bool wasClosed = isClosed();
    std::vector<CKSegment*> work;
    work.reserve(static_cast<size_t>(m_pSegments->GetCount()));
    for (POSITION pos = m_pSegments->GetHeadPosition(); pos != nullptr;) {
        if (CKSegment* segment = static_cast<CKSegment*>(m_pSegments->GetNext(pos)))
            work.push_back(segment);
    }
    m_pSegments->RemoveAll();
    invalidateBBox();

    CKPoint current = m_ptStart;
    bool converted = true;
    for (CKSegment* segment : work) {
        const int type = segment->getSegmentType();
        if (converted && (type == CKSegment::SEG_ARC || type == CKSegment::SEG_SPLINE)) {
            CKObList curves(10);
            CKPoint start = current;
            if (segment->toCurve(curves, &start, nullptr)) {
                while (!curves.IsEmpty())
                    m_pSegments->AddTail(curves.RemoveHead());
                current = segment->getEndPt();
                delete segment;
                continue;
            }
            // This segment and the ones after it stay as they are.
            converted = false;
        }
        m_pSegments->AddTail(segment);
        current = segment->getEndPt();
    }
    if (!converted)
        return false;
    if (wasClosed && !isClosed())
        m_pSegments->AddTail(new CKLineTo(m_ptStart));
    return true;
}

CKPath* CKPath::applyMark(CKMark* mark)
{
    if (mark == nullptr || m_pSegments == nullptr)
        return nullptr;
    const CKRect markBox = mark->getBBox();
    if (!markBox.Intersects(getBBox()))
        return nullptr;
    const CKPoint m = mark->getPosition();

    CKPoint current = m_ptStart;
    for (POSITION pos = m_pSegments->GetHeadPosition(); pos != nullptr;) {
        CKSegment* segment = static_cast<CKSegment*>(m_pSegments->GetNext(pos));
        if (segment == nullptr)
            continue;
        const CKPoint end = segment->getEndPt();
        CKVector direction;
        bool found = false;
        if (segment->InteractRect(markBox, current, nullptr, false) != 0) {
            if (segment->getSegmentType() == CKSegment::SEG_LINE) {
                double distance = 0.0;
                double t = 0.0;
                if (!geoFailed(geoPointLineNearest(m, current, nullptr, &distance, end, &t)) && t >= 0.0 &&
                    t <= 1.0 && distance < kMarkReach) {
                    direction = CKVector::getNormalizedVector(current, end);
                    found = true;
                }
            } else if (CKCurveTo* curve = segment->getSegmentType() == CKSegment::SEG_CURVE
                                              ? dynamic_cast<CKCurveTo*>(segment)
                                              : nullptr) {
                double distance = 0.0;
                double t = 0.0;
                if (!geoFailed(geoPointCurveNearest(current, curve->getControlPt1(), curve->getControlPt2(), end, m,
                                                    kCurveSearchTolerance, nullptr, &t, &distance)) &&
                    t >= 0.0 && t <= 1.0 && distance < kMarkReach)
                    found = curve->eval(current, t, kTangentMode, direction);
            }
        }
        // A segment without a direction (shrunk to a point) gives no tick.
        if (found && !direction.isDegenerated()) {
            CKVector v = direction;
            v.rotate(kHalfPi);
            v.scale(mark->getThickness());
            CKPath* tick = new CKPath(m - v);
            tick->addSegment(new CKLineTo(m + v));
            return tick;
        }
        current = end;
    }
    return nullptr;
}

void CKPath::getArcArea(const CKArcTo& arc, const CKPoint& from, const CKPoint& to, double& sum)
{
    // The arc runs on its circle from its start angle over its sweep; lines
    // join it to the point before it and to its own end, so that the
    // contour stays closed when these lie a little off the circle.
    const CKPoint c = arc.getCenter();
    const double r = arc.getRadius();
    const double sweep = arc.getSweepingAngle();
    const double a0 = arc.getStartAngle();
    const double a1 = arc.getCounterClockwise() ? a0 + sweep : a0 - sweep;
    const CKPoint s(c.x + r * std::cos(a0), c.y + r * std::sin(a0));
    const CKPoint e(c.x + r * std::cos(a1), c.y + r * std::sin(a1));
    getLineSegArea(from, s, sum);
    // With x = cx + r cos a, y = cy + r sin a: twice the integral of y dx
    // from a0 to a1, as the line terms are twice theirs.
    sum += 2.0 * c.y * (e.x - s.x) - r * r * (a1 - a0) + 0.5 * r * r * (std::sin(2.0 * a1) - std::sin(2.0 * a0));
    getLineSegArea(e, to, sum);
}

void CKPath::getSpecialSegmentArea(CKSegment* segment, const CKPoint& from, double& lines, double& s1, double& s2,
                                   double& s3, double& s4, double& s5)
{
    const CKPoint to = segment->getEndPt();
    if (segment->getSegmentType() == CKSegment::SEG_ARC) {
        if (const CKArcTo* arc = dynamic_cast<const CKArcTo*>(segment)) {
            getArcArea(*arc, from, to, lines);
            return;
        }
    }
    // Other kinds (the program's splines) count by their Bezier form; one
    // that has none counts as its chord.
    CKObList curves(10);
    CKPoint start = from;
    if (!segment->toCurve(curves, &start, nullptr) || curves.IsEmpty()) {
        curves.DeleteAll();
        getLineSegArea(from, to, lines);
        return;
    }
    CKPoint previous = from;
    for (POSITION pos = curves.GetHeadPosition(); pos != nullptr;) {
        CKSegment* piece = static_cast<CKSegment*>(curves.GetNext(pos));
        if (piece == nullptr)
            continue;
        const CKPoint end = piece->getEndPt();
        CKCurveTo* curve = piece->getSegmentType() == CKSegment::SEG_CURVE ? dynamic_cast<CKCurveTo*>(piece) : nullptr;
        if (curve != nullptr)
            getBezierArea(previous, curve->getControlPt1(), curve->getControlPt2(), end, s1, s2, s3, s4, s5);
        else
            getLineSegArea(previous, end, lines);
        previous = end;
    }
    getLineSegArea(previous, to, lines);
    curves.DeleteAll();
}
