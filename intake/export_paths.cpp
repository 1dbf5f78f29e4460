/*
 * Walks a drawing's element tree and hands each path to a callback with the transformers that
 * place it, and turns curves into line end points. forEachPlacedPath seeds a stack with the root's
 * transformer, walk pushes and pops an entry for each transformed compound, and the chain is
 * rebuilt from that stack for each path. One placement object serves the whole walk, so a callback
 * that keeps it must copy it. Flattening measures its tolerance in the coordinates of the points
 * it is given.
 */
#include "intake/export_paths.h"
#include "intake/export_kinds.h"

#include <algorithm>
#include <cmath>

#include "shapecore/model/arc_to.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"
#include "shapecore/model/transformer.h"
#include "shapecore/model/visitor.h"

namespace {

// Squared distance within which a control point counts as lying on the
// chord of its piece.
constexpr double kFlatnessSqr = 0.002;
// Each halving makes a piece about four times flatter: at this depth a curve
// whose control points stand a few metres off its chord is flat, and no curve
// gives more than 2^20 lines.
constexpr int kMaxDepth = 20;

// The nearest point is held between a and b, so a control point beyond an end counts its distance
// to that end. With a (0,0), b (10,0) and p (13,4), t is cut from 1.3 to 1 and the result is 25,
// not 16.
double distanceSqrToChord(const CKPoint& p, const CKPoint& a, const CKPoint& b)
{
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double length = dx * dx + dy * dy;
    double t = 0.0;
    // When a and b coincide, t stays 0 and the distance is taken to a, so a closed loop is still
    // halved.
    if (length > 0.0)
        t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length, 0.0, 1.0);
    const double ex = a.x + t * dx - p.x;
    const double ey = a.y + t * dy - p.y;
    return ex * ex + ey * ey;
}

// The stack runs from the outermost transformer to the innermost and is left as it was found on
// return.
void walk(CKCompound* compound, std::vector<CKTransformer*>& outer,
          const std::function<void(CKPath*, const CKPlacement&)>& visit, CKPlacement& placement)
{
    CKObList* children = compound->getChildElementList();
    if (children == nullptr)
        return;
    for (POSITION pos = children->GetHeadPosition(); pos != nullptr;) {
        auto* element = dynamic_cast<CKElement*>(children->GetNext(pos));
        if (element == nullptr)
            continue;
        if (CKCompound* child = export_kinds::heldPaths(element)) {
            if (child->getTransformer() != nullptr)
                outer.push_back(child->getTransformer());
            walk(child, outer, visit, placement);
            if (child->getTransformer() != nullptr)
                outer.pop_back();
        } else if (element->getElementType() == CKElement::TYPE_PATH) {
            // For a path P in group G under root R, outer holds R, G and the chain becomes P, G,
            // R.
            placement.m_chain.clear();
            if (element->getTransformer() != nullptr)
                placement.m_chain.push_back(element->getTransformer());
            // The innermost compound's transformer comes first.
            placement.m_chain.insert(placement.m_chain.end(), outer.rbegin(), outer.rend());
            visit(static_cast<CKPath*>(element), placement);
        }
    }
}

// Collects what a segment hands to a visitor, curves flattened.
class PointCollector : public CKElementVisitor {
public:
    explicit PointCollector(const CKPoint& start) : m_last(start) {}
    void moveTo(const CKPoint& p) override { m_last = p; }
    void lineTo(const CKPoint& p) override
    {
        points.push_back(p);
        m_last = p;
    }
    void curveTo(const CKPoint& c1, const CKPoint& c2, const CKPoint& end) override
    {
        // The callback carries no start point, so m_last must still be the previous end here and
        // moves on only afterwards.
        flattenCurve(m_last, c1, c2, end, points);
        m_last = end;
    }
    void arcTo(const CKPoint&, const CKPoint&, const CKPoint&, double, bool) override {}
    int beginElement(CKElement*, CKTransformer*) override { return 1; }
    void endElement(CKElement*) override {}

    std::vector<CKPoint> points;

private:
    CKPoint m_last;
};

} // namespace

CKPoint CKPlacement::map(const CKPoint& p) const
{
    CKPoint out(p);
    for (CKTransformer* t : m_chain)
        t->transform(out);
    return out;
}

// Lines and curves store no start point, so the caller has to map the start itself.
std::unique_ptr<CKSegment> CKPlacement::place(CKSegment* segment) const
{
    if (segment->isLine())
        return std::make_unique<CKLineTo>(map(segment->getEndPt()));
    if (segment->isCurveTo()) {
        auto* curve = static_cast<CKCurveTo*>(segment);
        return std::make_unique<CKCurveTo>(map(curve->getControlPt1()), map(curve->getControlPt2()),
                                           map(curve->getEndPt()));
    }
    // The transforms go to the duplicate, which keeps the drawing's segment unchanged; the result
    // is null when there is no duplicate.
    std::unique_ptr<CKSegment> copy(segment->duplicate());
    if (copy != nullptr) {
        for (CKTransformer* t : m_chain)
            copy->transform(t);
    }
    return copy;
}

void forEachPlacedPath(CKCompound* root, const std::function<void(CKPath*, const CKPlacement&)>& visit)
{
    if (root == nullptr)
        return;
    std::vector<CKTransformer*> outer;
    if (root->getTransformer() != nullptr)
        outer.push_back(root->getTransformer());
    CKPlacement placement;
    walk(root, outer, visit, placement);
}

std::vector<CKPoint> flattenOtherSegment(CKSegment* segment, const CKPoint& start)
{
    PointCollector collector(start);
    segment->visit(&collector, nullptr, start);
    return std::move(collector.points);
}

// Appends to out without clearing it and never adds start. Control points 0.04 off a chord from
// (0,0) to (3,0) give 0.0016 and a single line; at 0.08, (1,0.08) and (2,0.08) give 0.0064, and
// one halving yields (1.5,0.06) and (3,0).
void flattenCurve(const CKPoint& start, const CKPoint& control1, const CKPoint& control2, const CKPoint& end,
                  std::vector<CKPoint>& out)
{
    // Pieces still to look at, the next one on top; each halving puts the
    // second half under the first, so the pieces come out in order.
    struct Piece {
        CKPoint p[4];
        int depth;
    };
    const auto finite = [](const CKPoint& q) { return std::isfinite(q.x) && std::isfinite(q.y); };
    // A NaN fails the flatness comparison at every level, so without this test such a curve would
    // run to kMaxDepth and give about a million points.
    if (!finite(start) || !finite(control1) || !finite(control2) || !finite(end)) {
        out.push_back(end);
        return;
    }
    std::vector<Piece> pending;
    pending.push_back(Piece{{start, control1, control2, end}, 0});
    while (!pending.empty()) {
        // Taken as a copy because p points into it while the pushes below may reallocate pending.
        const Piece piece = pending.back();
        pending.pop_back();
        const CKPoint* p = piece.p;
        if (piece.depth >= kMaxDepth || (distanceSqrToChord(p[1], p[0], p[3]) <= kFlatnessSqr &&
                                         distanceSqrToChord(p[2], p[0], p[3]) <= kFlatnessSqr)) {
            out.push_back(p[3]);
            continue;
        }
        CKPoint m01, m23, m012, mid, m123;
        CKCurveTo::SubDivideBezier(p[0], p[1], p[2], p[3], 0.5, m01, m23, m012, mid, m123);
        pending.push_back(Piece{{mid, m123, m23, p[3]}, piece.depth + 1});
        pending.push_back(Piece{{p[0], m01, m012, mid}, piece.depth + 1});
    }
}
