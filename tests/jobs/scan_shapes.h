// Shapes for the scan-line tests: polygons and Bezier circles as paths, and
// engraving areas holding them.
#pragma once

#include "orvex/document/engrave_area.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/path.h"

#include <initializer_list>
#include <utility>
#include <vector>

namespace scanshapes {

// A path through the points; closed back to the first when closed.
inline CKPath* polygon(const std::vector<CKPoint>& points, bool closed = true)
{
    auto* path = new CKPath(points.front());
    for (size_t i = 1; i < points.size(); ++i)
        path->addSegment(new CKLineTo(points[i].x, points[i].y));
    if (closed)
        path->addSegment(new CKLineTo(points.front().x, points.front().y));
    return path;
}

inline CKPath* square(double l, double t, double r, double b)
{
    return polygon({{l, t}, {r, t}, {r, b}, {l, b}});
}

// Four Bezier quarters around (cx, cy), counter-clockwise from the right.
inline CKPath* circle(double cx, double cy, double radius)
{
    const double k = 0.5522847498 * radius;
    auto* path = new CKPath(CKPoint(cx + radius, cy));
    path->addSegment(new CKCurveTo({cx + radius, cy + k}, {cx + k, cy + radius}, {cx, cy + radius}));
    path->addSegment(new CKCurveTo({cx - k, cy + radius}, {cx - radius, cy + k}, {cx - radius, cy}));
    path->addSegment(new CKCurveTo({cx - radius, cy - k}, {cx - k, cy - radius}, {cx, cy - radius}));
    path->addSegment(new CKCurveTo({cx + k, cy - radius}, {cx + radius, cy - k}, {cx + radius, cy}));
    return path;
}

// An engraving area of the paths (owned by it), with an optional clip path.
inline CKEngraveArea* area(std::initializer_list<CKElement*> children, CKPath* clip = nullptr)
{
    auto* a = new CKEngraveArea(clip, 0);
    for (CKElement* child : children)
        a->addChildElement(child);
    return a;
}

} // namespace scanshapes
