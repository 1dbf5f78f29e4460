/*
 * Works out the chords between a contour's planned points, then caps the speeds at the joints.
 * computePointGeometry must run before setCornerSpeeds, which reads the marks and directions it
 * stores in the points.
 */
#include "orvex/armctl/contour_points.h"

#include <algorithm>
#include <cmath>

#include "orvex/jobs/cut_path.h"
#include "orvex/jobs/planner_records.h"
#include "shapecore/model/lists.h"

namespace {

CKVector unit(double dx, double dy, double length)
{
    // Coincident points would otherwise divide by zero, so such a chord gets the default vector.
    if (length <= 1e-8)
        return CKVector();
    return CKVector(dx / length, dy / length);
}

} // namespace

void computePointGeometry(CKObList& points, const CKPoint& contourStart)
{
    CKPoint previous = contourStart;
    CKArmPowerPoint* before = nullptr;
    for (POSITION pos = points.GetHeadPosition(); pos != nullptr;) {
        auto* point = static_cast<CKArmPowerPoint*>(points.GetNext(pos));
        const CKPoint end = point->getEndPoint();
        const double dx = end.x - previous.x, dy = end.y - previous.y;
        const double length = std::hypot(dx, dy);
        point->m_dStartDx = dx;
        point->m_dStartDy = dy;
        point->m_dStartLength = length;
        point->m_startDirection = unit(dx, dy, length);
        point->m_bytes[kPowerPointFirst] = before == nullptr ? 1 : 0;
        // Cleared on every pass, so a list that has grown since an earlier pass keeps no stale
        // last mark.
        point->m_bytes[kPowerPointLast] = 0;
        // A point's outgoing chord is known only once its successor is read. From (0,0) through
        // (3,4) to (3,10), the first point gets length 5 in and, one pass later, 6 out.
        if (before != nullptr) {
            before->m_dEndDx = dx;
            before->m_dEndDy = dy;
            before->m_dEndLength = length;
            before->m_endDirection = point->m_startDirection;
        }
        before = point;
        previous = end;
    }
    // Null only for an empty list; a single point ends up marked both first and last.
    if (before != nullptr) {
        before->m_dEndDx = 0.0;
        before->m_dEndDy = 0.0;
        before->m_dEndLength = 1.0;
        before->m_endDirection = CKVector();
        before->m_bytes[kPowerPointLast] = 1;
    }
}

void setCornerSpeeds(CKObList& points, double working, double lowest,
                     const std::function<double(double, double)>& angleLimit)
{
    for (POSITION pos = points.GetHeadPosition(); pos != nullptr;) {
        auto* point = static_cast<CKArmPowerPoint*>(points.GetNext(pos));
        point->setStartSpeed(working);
        point->setEndSpeed(working);
        double limit = lowest;
        // With lowest 10, an angle limit of 4 gives 10 and one of 40 stays 40.
        if (!point->m_bytes[kPowerPointFirst] && !point->m_bytes[kPowerPointLast])
            limit = std::max(angleLimit(turnAngleDegrees(point->m_startDirection, point->m_endDirection), working),
                             lowest);
        point->limitStartSpeed(limit);
        point->limitEndSpeed(limit);
    }
}
