/*
 * Measures elements and paths: scan, row and perimeter lengths from bounding boxes, the first
 * stretch of a path cut to a given length, and the outline a pen of some width draws. The box
 * measures of elements share boxUnder, so an element without geometry counts as 0. For the path
 * start, a segment is first brought into transformed coordinates as lines and curves, curves are
 * halved until flat, and pieces are taken until the length is used up.
 */
#include "orvex/jobs/job_measures.h"

#include "orvex/document/spline_to.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/element.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"
#include "shapecore/model/transformer.h"
#include "shapecore/model/visitor.h"

#include <algorithm>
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
    // Equal edges pass, so a horizontal or vertical line still has a box, with zero height or
    // width.
    return box.left <= box.right && box.top <= box.bottom;
}

double scanLength(CKElement* element, CKTransformer* t, int dpi)
{
    CKRect box;
    if (!boxUnder(element, t, box))
        return 0.0;
    // Height * dpi / 25.4 is the number of scan lines, not rounded, each as long as the box is
    // wide. For 50 mm by 25.4 mm at 500 dpi that is 500 lines of 50 mm, or 25000 mm.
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
    // The cast also sorts out null and elements without dot rows, which measure 0. A box 80 wide
    // with 12 rows gives 960.
    const auto* rows = dynamic_cast<const IKDotRows*>(grid);
    CKRect box;
    if (rows == nullptr || rows->getDotRowCount() <= 0 || !boxUnder(grid, t, box))
        return 0.0;
    return (box.right - box.left) * rows->getDotRowCount();
}

double rasterPathLength(const CKRect& r, int dpi)
{
    // The rectangle is taken as it is, so its edges must be in order: with one pair swapped the
    // length comes out negative.
    return (r.bottom - r.top) * (r.right - r.left) * dpi / 25.4;
}

double clampMagnitude(double v, double m)
{
    // m must not be negative. With m = 5, a v of -8 becomes -5 and 3 stays 3.
    if (std::fabs(v) <= m)
        return v;
    return v < 0 ? -m : m;
}

int signWithDeadBand(double x)
{
    // The limit itself still counts as zero: 0.01 gives 0, while -0.02 gives -1.
    if (std::fabs(x) <= 0.01)
        return 0;
    return x < 0.0 ? -1 : 1;
}

namespace {

// One half of a flat piece: a whole line to its end while the length lasts,
// else the part of it that uses the rest up.
void takePiece(CKPoint& point, const CKPoint& end, double len, double& remaining, bool& done, CKObList& out)
{
    // With 10 left and pieces of 4, two go out whole, leaving 2, and the third is cut at 2 / 4 =
    // 0.5 and sets done. When exactly nothing is left, no piece is added and done stays false, so
    // callers must watch remaining as well.
    if (len <= remaining) {
        out.AddTail(new CKLineTo(end));
        remaining -= len;
        point = end;
    } else if (remaining > 0.0) {
        CKLineTo whole(end);
        auto* part = new CKLineTo();
        whole.subDivide(point, remaining / len, *part);
        // Subtracting the measured length can leave a tiny rest through rounding, so it is done,
        // not remaining, that tells of the cut.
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
        // The curve counts as flat when its halfway point lies near the middle of its chord. The
        // limit is a squared distance, so 0.002 allows about 0.045.
        if (mid.distanceSqr(aEnd) > 0.002) {
            // The second half goes in first, so that the first half is taken next and the pieces
            // come out in path order.
            stack.push_front(std::move(b));
            stack.push_front(std::move(a));
            continue;
        }
        // One length serves both halves: aEnd is close to the chord's middle, so they are nearly
        // equally long.
        const double len = point.distance(aEnd);
        takePiece(point, aEnd, len, remaining, done, out);
        if (!done)
            takePiece(point, b->getEndPt(), len, remaining, done, out);
        // This holds after a cut too: point is then the end of the flat piece, not the place of
        // the cut, which is the end of the last segment in out.
        point = kEnd;
    }
    return done;
}

void collectPathStart(CKPath* path, CKTransformer* t, double length, CKObList& out)
{
    out.DeleteAll();
    CKObList* segments = path->getSegmentList();
    // Written as a negated comparison so that a NaN length also stops here, with out already
    // emptied.
    if (segments == nullptr || segments->IsEmpty() || !(length > 0.0))
        return;
    // Only the first segment is measured, so the result is shorter than length when that segment
    // is.
    auto* first = static_cast<CKSegment*>(segments->GetHead());
    CKPoint start = path->getStartPt();
    if (t != nullptr)
        t->transform(start);
    double remaining = length;
    // Line pieces cut from `start` along a chain of curves.
    auto fromCurves = [&](CKObList& curves) {
        // The position and the remaining length carry over from segment to segment, so the length
        // is measured along the whole chain.
        CKPoint at = start;
        for (POSITION pos = curves.GetHeadPosition(); pos != nullptr && remaining > 0.0;) {
            auto* c = static_cast<CKSegment*>(curves.GetNext(pos));
            if (c->isCurveTo()) {
                if (splitSegmentAtLength(at, *static_cast<CKCurveTo*>(c), remaining, out))
                    break;
            } else {
                const CKPoint e = c->getEndPt();
                const double d = at.distance(e);
                if (d >= remaining) {
                    // From (0, 0) to (10, 0) with 4 left, f is 0.4 and the line ends at (4, 0).
                    const double f = d > 0.0 ? remaining / d : 0.0;
                    out.AddTail(new CKLineTo(CKPoint(at.x + (e.x - at.x) * f, at.y + (e.y - at.y) * f)));
                    remaining = 0.0;
                    break;
                }
                out.AddTail(new CKLineTo(e));
                remaining -= d;
                at = e;
            }
        }
    };
    if (first->isLine()) {
        CKPoint e = first->getEndPt();
        if (t != nullptr)
            t->transform(e);
        const double d = start.distance(e);
        // A line without length has no direction and would divide by zero, so out stays empty.
        if (d > 0.0) {
            // With d = 4, a length of 1 gives f = 0.25, and a length of 10 is held to d, giving
            // the whole line.
            const double f = std::min(length, d) / d;
            out.AddTail(new CKLineTo(CKPoint(start.x + (e.x - start.x) * f, start.y + (e.y - start.y) * f)));
        }
    } else if (first->isCurveTo()) {
        CKObList curves;
        // A copy is transformed, because the path's own segment must keep its coordinates.
        CKCurveTo* c = static_cast<CKCurveTo*>(first)->duplicate();
        if (t != nullptr)
            c->transform(t);
        curves.AddTail(c);
        fromCurves(curves);
    } else if (first->isSpline()) {
        // t is handed to the interpolation, so the pieces are not transformed again. The
        // interpolated path can be deleted afterwards because fromCurves puts only new lines into
        // out.
        if (CKPath* interpolated = static_cast<CKSplineTo*>(first)->interpolatePath(t)) {
            if (CKObList* list = interpolated->getSegmentList())
                fromCurves(*list);
            delete interpolated;
        }
    } else {
        // Arcs (and anything else) as the lines they are drawn with.
        struct Lines : CKElementVisitor {
            // fromCurves already knows the start, so moveTo is ignored; what the segment reports
            // through lineTo and curveTo is all that reaches the list.
            CKObList list;
            void moveTo(const CKPoint&) override {}
            void lineTo(const CKPoint& p) override { list.AddTail(new CKLineTo(p)); }
            void curveTo(const CKPoint& a, const CKPoint& b, const CKPoint& c) override
            {
                list.AddTail(new CKCurveTo(a, b, c));
            }
            void arcTo(const CKPoint&, const CKPoint&, const CKPoint&, double, bool) override {}
            int beginElement(CKElement*, CKTransformer*) override { return 1; }
            void endElement(CKElement*) override {}
        } lines;
        // The segment takes its start already transformed.
        first->visit(&lines, t, start);
        fromCurves(lines.list);
    }
}

void visitPenWidthOutline(CKPath* path, CKTransformer* t, double width, CKElementVisitor& v,
                          const std::function<void()>& endContour)
{
    // Round joins and caps: the outline a round pen draws.
    std::unique_ptr<CKCompound> outline(CKCompound::genPenWidthLine(path, t, width, 1, 1, path->getColorIndex()));
    if (!outline)
        return;
    // A lambda cannot call itself by name, so it is passed along as self to walk nested compounds.
    auto writeTree = [&](auto&& self, CKElement* e) -> void {
        if (auto* compound = dynamic_cast<CKCompound*>(e)) {
            if (CKObList* children = compound->getChildElementList()) {
                for (POSITION pos = children->GetHeadPosition(); pos != nullptr;)
                    self(self, static_cast<CKElement*>(children->GetNext(pos)));
            }
            return;
        }
        auto* p = dynamic_cast<CKPath*>(e);
        if (p == nullptr || p->getSegmentList() == nullptr || p->getSegmentList()->IsEmpty())
            return;
        // t already went into genPenWidthLine, so only the outline path's own transformer is
        // applied here; without one the points are used as they are.
        CKTransformer scratch;
        CKTransformer* own = CKTransformer::getCombinedTransformer(p->getTransformer(), nullptr, scratch);
        CKPoint previous = p->getStartPt();
        if (own != nullptr)
            own->transform(previous);
        v.moveTo(previous);
        for (POSITION pos = p->getSegmentList()->GetHeadPosition(); pos != nullptr;) {
            auto* segment = static_cast<CKSegment*>(p->getSegmentList()->GetNext(pos));
            if (segment == nullptr)
                continue;
            CKPoint end = segment->getEndPt();
            if (own != nullptr)
                own->transform(end);
            // visit gets the untransformed segment with own, but a start that is already
            // transformed, which is why previous is kept in transformed coordinates.
            if (segment->isLine())
                v.lineTo(end);
            else
                segment->visit(&v, own, previous);
            previous = end;
        }
        // Empty paths returned before moveTo, so each contour begun is ended exactly once.
        // endContour must hold a function, as calling an empty std::function throws.
        endContour();
    };
    writeTree(writeTree, outline.get());
}
