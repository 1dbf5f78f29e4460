// The members of CKArcTo that the geometry kernel answers through the point
// bridges: the arc through three points and the arc as cubic Bezier curves.
#include <cmath>

#include "shapecore/kernel/point_bridges.h"
#include "shapecore/model/arc_to.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/math_util.h"
#include "shapecore/model/transformer.h"

bool CKArcTo::createBy3PointOnArc(const CKPoint& start, const CKPoint& middle, const CKPoint& end)
{
    CKPoint centre;
    if (!geoArcBy3Points(start, middle, end, centre))
        return false;
    createBy3Point(start, end, centre);
    // createBy3Point picks the direction by the side of the centre; the arc
    // must pass through the middle point, so take the other way round when
    // it does not.
    const double a = calcAngle(middle.x - m_ptCenter.x, middle.y - m_ptCenter.y, m_dRadius);
    if (!CKMathUtil::isWithinRangle(a, m_dStartAngle, m_dEndAngle, getCounterClockwise()))
        setCounterClockwise(!getCounterClockwise());
    verify();
    return true;
}

bool CKArcTo::toCurve(CKObList& out, CKPoint* /*start*/, CKTransformer* t)
{
    double sweep = getSweepingAngle();
    // Equal angles: the arc is taken as the full circle.
    if (std::fabs(sweep) <= 1e-8)
        sweep = CKMathUtil::TWO_PI;
    // The kernel converts counter-clockwise arcs; a clockwise arc is the
    // counter-clockwise one from its end, reversed afterwards.
    const double from = getCounterClockwise() ? m_dStartAngle : m_dEndAngle;
    constexpr int32_t kRoom = 20;
    CKPoint nodes[kRoom];
    int32_t count = 0;
    if (geoFailed(geoArcToCurves(count, m_dRadius, m_ptCenter.x, m_ptCenter.y, from, sweep, nodes, kRoom)) ||
        count < 6)
        return false;
    if (!getCounterClockwise())
        geoReversePoints(count, nodes);
    // Triples (incoming handle, node, outgoing handle): curve k runs from
    // node 3k + 1 through handles 3k + 2 and 3k + 3 to node 3k + 4.
    for (int32_t k = 0; 3 * k + 4 < count; ++k) {
        CKCurveTo* curve = new CKCurveTo(nodes[3 * k + 2], nodes[3 * k + 3], nodes[3 * k + 4]);
        curve->transform(t);
        out.AddTail(curve);
    }
    return true;
}
