#include "orvex/jobs/job_measures.h"

#include "shapecore/model/curve_to.h"
#include "shapecore/model/element.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"

#include <cmath>
#include <deque>
#include <memory>

namespace {

// The box under t, or false when there is no geometry.
bool boxUnder(CKElement* element, CKTransformer* t, CKRect& box)
{
    box = CKRect();
    if (element == nullptr)
        return false;
    element->updateBBox(box, t);
    return box.left <= box.right && box.top <= box.bottom;
}

double scanLength(CKElement* element, CKTransformer* t, int dpi)
{
    CKRect box;
    if (!boxUnder(element, t, box))
        return 0.0;
    return (box.bottom - box.top) * (box.right - box.left) * dpi / 25.4;
}

} // namespace

double bboxPerimeter(CKPath* path, CKTransformer* t)
{
    CKRect box;
    if (!boxUnder(path, t, box))
        return 0.0;
    return 2.0 * ((box.right - box.left) + (box.bottom - box.top));
}

double elementScanLength(CKElement* element, CKTransformer* t, int dpi) { return scanLength(element, t, dpi); }

double pathScanLength(CKPath* path, CKTransformer* t, int dpi) { return scanLength(path, t, dpi); }

double elementRowLength(CKElement* grid, CKTransformer* t)
{
    const auto* rows = dynamic_cast<const IKDotRows*>(grid);
    CKRect box;
    if (rows == nullptr || rows->getDotRowCount() <= 0 || !boxUnder(grid, t, box))
        return 0.0;
    return (box.right - box.left) * rows->getDotRowCount();
}

int signWithDeadBand(double x)
{
    if (std::fabs(x) <= 0.01)
        return 0;
    return x < 0.0 ? -1 : 1;
}

namespace {

// One half of a flat piece: a whole line to its end while the length lasts,
// else the part of it that uses the rest up.
void takePiece(CKPoint& point, const CKPoint& end, double len, double& remaining, bool& done, CKObList& out)
{
    if (len <= remaining) {
        out.AddTail(new CKLineTo(end));
        remaining -= len;
        point = end;
    } else if (remaining > 0.0) {
        CKLineTo whole(end);
        auto* part = new CKLineTo();
        whole.subDivide(point, remaining / len, *part);
        remaining -= point.distance(part->getEndPt());
        out.AddTail(part);
        done = true;
    }
}

} // namespace

bool splitSegmentAtLength(CKPoint& point, const CKCurveTo& curve, double& remaining, CKObList& out)
{
    std::deque<std::unique_ptr<CKCurveTo>> stack;
    stack.push_back(std::make_unique<CKCurveTo>(curve));
    bool done = false;
    while (!stack.empty() && !done) {
        std::unique_ptr<CKCurveTo> k = std::move(stack.front());
        stack.pop_front();
        auto a = std::make_unique<CKCurveTo>();
        auto b = std::make_unique<CKCurveTo>();
        // Every curve taken from the stack starts at the running point.
        k->subDivide(point, 0.5, *a, *b);
        const CKPoint kEnd = k->getEndPt();
        const CKPoint aEnd = a->getEndPt();
        const CKPoint mid((point.x + kEnd.x) / 2.0, (point.y + kEnd.y) / 2.0);
        if (mid.distanceSqr(aEnd) > 0.002) {
            stack.push_front(std::move(b));
            stack.push_front(std::move(a));
            continue;
        }
        const double len = point.distance(aEnd);
        takePiece(point, aEnd, len, remaining, done, out);
        if (!done)
            takePiece(point, b->getEndPt(), len, remaining, done, out);
        point = kEnd;
    }
    return done;
}
