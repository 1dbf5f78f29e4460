// The members of CKLineTo that the geometry kernel answers through the point
// bridges: where two lines meet and the nearest point of a line.
#include <cmath>

#include "shapecore/kernel/math.h"
#include "shapecore/kernel/point_bridges.h"
#include "shapecore/model/line_to.h"

bool CKLineTo::lineLineIntersect(const CKPoint& p1, const CKPoint& p2, const CKPoint& p3, const CKPoint& p4, int* kind,
                                 double* t1, double* t2, CKPoint* point)
{
    int16_t k = 0;
    double a = 0.0;
    double b = 0.0;
    CKPoint hit;
    geoLineLineIntersectPoints(&k, &a, &b, &hit, p1, p2, p3, p4);
    if (k == GEO_LINES_COINCIDE) {
        // One line: every point is common. Report p1, so that callers that
        // read the outputs get a point that lies on both lines.
        hit = p1;
        a = 0.0;
        geoPointLineNearest(p1, p3, nullptr, nullptr, p4, &b);
    }
    if (kind != nullptr)
        *kind = k;
    if (k == GEO_LINES_CROSS || k == GEO_LINES_COINCIDE) {
        if (t1 != nullptr)
            *t1 = a;
        if (t2 != nullptr)
            *t2 = b;
        if (point != nullptr)
            *point = hit;
        return true;
    }
    return false;
}

void CKLineTo::minDistPt2Ln(const CKPoint& start, const CKPoint& p, double* dist, double* t, CKPoint* nearest) const
{
    CKPoint foot;
    double d = 0.0;
    double param = 0.0;
    if (start.distanceSqr(m_ptEnd) <= 1e-13) {
        // No direction to project on: the end stands for the whole segment.
        foot = m_ptEnd;
        param = 1.0;
        d = p.distance(m_ptEnd);
    } else {
        geoPointLineNearest(p, start, &foot, &d, m_ptEnd, &param);
    }
    if (dist != nullptr)
        *dist = d;
    if (t != nullptr)
        *t = param;
    if (nearest != nullptr)
        *nearest = foot;
}
