// Shared pieces of the offset benchmarks: the polygons of the public offset
// cases, their size, and paths made from polygons.
#pragma once

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_polygons.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"

namespace {

// The polygons of the public offset cases (all of both cases).
std::vector<Polygon> dataPolygons(int which)
{
    std::ifstream in(std::string(ORVEX_SOURCE_DIR) + "/tests/data/clipper2/Offsets.txt");
    std::vector<Polygon> polys;
    std::string line;
    int caseNo = 0;
    while (std::getline(in, line)) {
        // Cases count from 1: the first caption makes caseNo 1, so which = 1 selects the polygons
        // up to the second caption.
        if (line.rfind("CAPTION:", 0) == 0)
            ++caseNo;
        // A point line has a comma and no colon, which drops the captions and other labelled
        // lines.
        if (caseNo != which || line.find(',') == std::string::npos || line.find(':') != std::string::npos)
            continue;
        // "10,20 30,40" becomes "10 20 30 40" and is read as the two points (10, 20) and (30, 40).
        std::replace(line.begin(), line.end(), ',', ' ');
        std::istringstream ls(line);
        Polygon p;
        double x = 0.0, y = 0.0;
        while (ls >> x >> y)
            p.push_back({x, y});
        polys.push_back(p);
    }
    return polys;
}

// Measures across the common bounding box of all the polygons, so boxes spanning 3 by 4 together
// give 5. Needs at least one point.
double diagonal(const std::vector<Polygon>& polys)
{
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (const Polygon& p : polys)
        for (const Point& q : p) {
            x0 = std::min(x0, q.x);
            y0 = std::min(y0, q.y);
            x1 = std::max(x1, q.x);
            y1 = std::max(y1, q.y);
        }
    return std::hypot(x1 - x0, y1 - y0);
}

// The polygon must not be empty, since its first point starts the path. Closing adds a segment
// back to that point: a square gets four segments, or three when left open. The caller owns the
// result.
CKPath* toPath(const Polygon& poly, bool closed = true)
{
    CKPath* p = new CKPath(CKPoint(poly[0].x, poly[0].y));
    for (size_t i = 1; i < poly.size(); ++i)
        p->addSegment(new CKLineTo(CKPoint(poly[i].x, poly[i].y)));
    if (closed)
        p->addSegment(new CKLineTo(CKPoint(poly[0].x, poly[0].y)));
    return p;
}

void freeList(CKObList& list)
{
    // GetNext moves pos on before the element is deleted. The list then still holds the old
    // pointers, hence the RemoveAll.
    for (POSITION pos = list.GetHeadPosition(); pos != nullptr;)
        delete static_cast<CKElement*>(list.GetNext(pos));
    list.RemoveAll();
}

} // namespace
