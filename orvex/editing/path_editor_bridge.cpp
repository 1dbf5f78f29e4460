// Bridges: a short gap cut into a path where the operator clicks, so that
// the part it outlines stays held by uncut material. The part of the path
// inside a circle of the bridge's width about the clicked place goes; the
// path is replaced by the pieces that remain through one operation.
//
// The cut walks a duplicate of the path (arcs and splines turned into
// Beziers) segment by segment and meets each with the cutter, a circle of
// four Beziers in the path's own coordinates. A gap needs exactly two
// crossings: two on one segment, one on each of two segments, or, for a
// closed path that starts inside the circle, the way out and the way back
// in. Anything else (no crossing, one, more than two) cuts nothing, and the
// path stays as it was.
#include <cmath>
#include <memory>
#include <vector>

#include "orvex/document/document.h"
#include "orvex/document/spline_to.h"
#include "orvex/editing/operation.h"
#include "orvex/editing/operation_view.h"
#include "orvex/editing/path_editor.h"
#include "orvex/editing/path_editor_draw.h"
#include "shapecore/model/arc_to.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"

namespace {

// The Bezier circle constant.
constexpr double kCircle = 0.5522847498308;
// A cutter quarter is split until its chord's midpoint lies this close
// (squared) to the curve's middle.
constexpr double kFlatness = 0.002;
// Splitting stops here whatever the flatness (a degenerate quarter).
constexpr int kMaxDepth = 30;

CKVector scaled(const CKVector& v, double f)
{
    return CKVector(v.x * f, v.y * f);
}

CKPoint plus(const CKPoint& p, const CKVector& v)
{
    return CKPoint(p.x + v.x, p.y + v.y);
}

CKPoint minus(const CKPoint& p, const CKVector& v)
{
    return CKPoint(p.x - v.x, p.y - v.y);
}

bool isLine(CKSegment* segment)
{
    return dynamic_cast<CKLineTo*>(segment) != nullptr;
}

} // namespace

struct CKPathEditor::Crossings {
    std::vector<CKPoint> points;
    std::vector<double> params;
    int count() const { return static_cast<int>(points.size()); }
    void add(const CKPoint& p, double t)
    {
        for (const CKPoint& known : points) {
            if (known == p)
                return;
        }
        points.push_back(p);
        params.push_back(t);
    }
    void clear()
    {
        points.clear();
        params.clear();
    }
};

// ------------------------------------------------------------- the cutter

void CKPathEditor::makeEllipseCurves(const CKPoint& centre, const CKPoint& axisPoint, double ratio, bool direction,
                                     CKCurveTo* curves[4])
{
    const CKVector u(axisPoint.x - centre.x, axisPoint.y - centre.y);
    const CKVector v(-u.y * ratio, u.x * ratio);
    const CKPoint a = axisPoint;
    const CKPoint pv = plus(centre, v), mu = minus(centre, u), mv = minus(centre, v);
    const CKVector ku = scaled(u, kCircle), kv = scaled(v, kCircle);
    if (direction) {
        curves[0] = new CKCurveTo(plus(a, kv), plus(pv, ku), pv);
        curves[1] = new CKCurveTo(minus(pv, ku), plus(mu, kv), mu);
        curves[2] = new CKCurveTo(minus(mu, kv), minus(mv, ku), mv);
        curves[3] = new CKCurveTo(plus(mv, ku), minus(a, kv), a);
    } else {
        curves[0] = new CKCurveTo(minus(a, kv), plus(mv, ku), mv);
        curves[1] = new CKCurveTo(minus(mv, ku), minus(mu, kv), mu);
        curves[2] = new CKCurveTo(plus(mu, kv), minus(pv, ku), pv);
        curves[3] = new CKCurveTo(plus(pv, ku), plus(a, kv), a);
    }
}

CKPath* CKPathEditor::makeEllipsePath(const CKPoint& centre, const CKPoint& axisPoint, double ratio, bool direction)
{
    CKCurveTo* curves[4];
    makeEllipseCurves(centre, axisPoint, ratio, direction, curves);
    auto* path = new CKPath(axisPoint);
    for (CKCurveTo* curve : curves)
        path->addSegment(curve);
    return path;
}

// ------------------------------------------------------------- crossings

void CKPathEditor::nearestPointOnSegment(CKPoint& out, CKSegment* segment, const CKPoint& start, const CKPoint& p)
{
    double d = 0, t = 0;
    if (auto* line = dynamic_cast<CKLineTo*>(segment)) {
        line->minDistPt2Ln(start, p, &d, &t, &out);
        // The foot on the line's extension is not on the segment.
        if (t < 0)
            out = start;
        else if (t > 1)
            out = line->getEndPt();
    } else if (auto* curve = dynamic_cast<CKCurveTo*>(segment)) {
        if (!curve->minDistPt2Cv(start, p, &d, &t, &out))
            out = p;
    } else if (auto* arc = dynamic_cast<CKArcTo*>(segment)) {
        out = projectOntoArc(*arc, p);
    } else if (auto* spline = dynamic_cast<CKSplineTo*>(segment)) {
        int piece = 0;
        if (!spline->minDistPt2Spline(p, d, piece, t, out))
            out = p;
    } else {
        out = p;
    }
}

namespace {

void collectLineCrossings(std::map<double, CKPoint>& out, const CKPoint& a, const CKPoint& b, const CKPoint& p0,
                          const CKPoint& p1, const CKPoint& p2, const CKPoint& p3, int depth)
{
    CKCurveTo piece(p1, p2, p3);
    CKCurveTo left, right;
    piece.subDivide(p0, 0.5, left, right);
    const CKPoint middle = left.getEndPt();
    const CKPoint chordMiddle((p0.x + p3.x) / 2, (p0.y + p3.y) / 2);
    if (chordMiddle.distanceSqr(middle) > kFlatness && depth < kMaxDepth) {
        collectLineCrossings(out, a, b, p0, left.getControlPt1(), left.getControlPt2(), middle, depth + 1);
        collectLineCrossings(out, a, b, middle, right.getControlPt1(), right.getControlPt2(), p3, depth + 1);
        return;
    }
    // A flat piece: its two half chords.
    const CKPoint halves[2][2] = {{p0, middle}, {middle, p3}};
    for (const auto& half : halves) {
        int kind = 0;
        double t1 = 0, t2 = 0;
        CKPoint at;
        CKLineTo::lineLineIntersect(a, b, half[0], half[1], &kind, &t1, &t2, &at);
        if (kind == 1 && t1 >= 0 && t1 <= 1 && t2 >= 0 && t2 <= 1)
            out.emplace(t1, at);
    }
}

} // namespace

void CKPathEditor::findLineBezierCrossings(std::map<double, CKPoint>& out, const CKPoint& lineStart,
                                           const CKPoint& lineEnd, const CKCurveTo& bezier, const CKPoint& bezierStart)
{
    auto& curve = const_cast<CKCurveTo&>(bezier);
    collectLineCrossings(out, lineStart, lineEnd, bezierStart, curve.getControlPt1(), curve.getControlPt2(),
                         curve.getEndPt(), 0);
}

void CKPathEditor::findCutterCrossings(Crossings& out, const CKPoint& start, CKSegment* segment, CKPath* cutter)
{
    out.clear();
    CKPoint from = cutter->getStartPt();
    CKObList* quarters = cutter->getSegmentList();
    for (POSITION pos = quarters->GetHeadPosition(); pos != nullptr;) {
        auto* quarter = static_cast<CKCurveTo*>(quarters->GetNext(pos));
        if (isLine(segment)) {
            std::map<double, CKPoint> found;
            findLineBezierCrossings(found, start, segment->getEndPt(), *quarter, from);
            for (const auto& [t, p] : found)
                out.add(p, t);
        } else if (auto* curve = dynamic_cast<CKCurveTo*>(segment)) {
            double tQuarter[16], tSegment[16];
            CKPoint points[16];
            int count = 0, flag = 0;
            if (quarter->intersectCurveTo(from, *curve, start, tQuarter, tSegment, points, count, 1e-8, flag) &&
                count > 0)
                out.add(points[0], tSegment[0]);
        }
        from = quarter->getEndPt();
    }
    if (out.count() == 2 && out.params[0] > out.params[1]) {
        std::swap(out.points[0], out.points[1]);
        std::swap(out.params[0], out.params[1]);
    }
}

void CKPathEditor::ignoreOpenEndCrossings(CKPath* cutter, CKPath* path, POSITION segment, Crossings& crossings)
{
    if (path->isClosed())
        return;
    const CKRect box = cutter->getBBox();
    const auto inBox = [&](const CKPoint& p) {
        return p.x >= box.left && p.x <= box.right && p.y >= box.top && p.y <= box.bottom;
    };
    const bool startIn = inBox(path->getStartPt());
    const bool endIn = inBox(path->getEndPt());
    if (startIn == endIn)
        return;
    // The segments between that end and the crossed one: when one of them
    // leaves the cutter's box, the crossings are not the end's.
    CKObList* list = path->getSegmentList();
    CKPoint from = path->getStartPt();
    bool between = startIn;
    for (POSITION pos = list->GetHeadPosition(); pos != nullptr;) {
        const POSITION at = pos;
        auto* s = static_cast<CKSegment*>(list->GetNext(pos));
        if (at == segment) {
            if (startIn)
                break;
            between = true;
            from = s->getEndPt();
            continue;
        }
        if (between) {
            CKRect sbox;
            s->updateBBox(from, sbox, nullptr);
            if (!sbox.Intersects(box))
                return;
        }
        from = s->getEndPt();
    }
    crossings.clear();
}

// ---------------------------------------------------------- flattening

void CKPathEditor::flattenSpecialSegments(CKPath* path)
{
    CKObList* list = path->getSegmentList();
    if (list == nullptr || list->IsEmpty() || !path->hasSpecialSegments())
        return;
    CKObList rebuilt;
    CKPoint current = path->getStartPt();
    while (!list->IsEmpty()) {
        auto* segment = static_cast<CKSegment*>(list->RemoveHead());
        if (auto* arc = dynamic_cast<CKArcTo*>(segment)) {
            CKObList pieces;
            arc->toCurve(pieces, nullptr, nullptr);
            // An arc that gives no piece still ends where it ends.
            if (pieces.IsEmpty() && !(arc->getEndPt() == current))
                pieces.AddTail(new CKLineTo(arc->getEndPt()));
            while (!pieces.IsEmpty()) {
                auto* piece = static_cast<CKSegment*>(pieces.RemoveHead());
                if (piece->getEndPt() == current) {
                    delete piece;
                    continue;
                }
                current = piece->getEndPt();
                rebuilt.AddTail(piece);
            }
            delete segment;
        } else if (auto* spline = dynamic_cast<CKSplineTo*>(segment)) {
            std::unique_ptr<CKPath> curves(spline->interpolatePath(nullptr));
            CKObList* pieces = curves != nullptr ? curves->getSegmentList() : nullptr;
            current = spline->getEndPt();
            if (pieces == nullptr || pieces->IsEmpty()) {
                // No interpolation: the spline stays rather than vanish.
                rebuilt.AddTail(segment);
                continue;
            }
            while (!pieces->IsEmpty())
                rebuilt.AddTail(pieces->RemoveHead());
            delete segment;
        } else {
            current = segment->getEndPt();
            rebuilt.AddTail(segment);
        }
    }
    while (!rebuilt.IsEmpty())
        path->addSegment(static_cast<CKSegment*>(rebuilt.RemoveHead()));
}

// -------------------------------------------------------------- the walk

namespace {

// The pieces of one cut, in the making.
struct BridgeWalk {
    const CKTransformer* transformer;
    int colour;
    CKObList* pieces;
    std::unique_ptr<CKPath> piece;
    bool received = false;

    CKPath* newPiece(const CKPoint& start)
    {
        auto* path = new CKPath(start);
        if (transformer != nullptr)
            path->setTransformer(*transformer);
        path->setColorIndex(colour);
        return path;
    }
    void add(CKSegment* segment)
    {
        piece->addSegment(segment);
        received = true;
    }
    void finishPiece()
    {
        pieces->AddTail(piece.release());
        received = false;
    }
};

// The part of a segment from its start c up to the crossing x at t.
CKSegment* firstPart(CKSegment* segment, const CKPoint& c, const CKPoint& x, double t)
{
    if (auto* curve = dynamic_cast<CKCurveTo*>(segment)) {
        CKCurveTo left, right;
        curve->subDivide(c, t, left, right);
        return new CKCurveTo(left);
    }
    return new CKLineTo(x);
}

// The part of a segment from the crossing at t to its end.
CKSegment* secondPart(CKSegment* segment, const CKPoint& c, double t)
{
    if (auto* curve = dynamic_cast<CKCurveTo*>(segment)) {
        CKCurveTo left, right;
        curve->subDivide(c, t, left, right);
        return new CKCurveTo(right);
    }
    return new CKLineTo(segment->getEndPt());
}

struct Remembered {
    CKSegment* segment;
    CKPoint start;
    POSITION position;
    CKPoint point;
    double param;
};

// Open path, or closed path starting outside the cutter: from its start to
// the first crossing, and from the second crossing to its end.
void cutAtCrossingPair(BridgeWalk& walk, const Remembered& k1, const Remembered& k2)
{
    walk.add(firstPart(k1.segment, k1.start, k1.point, k1.param));
    walk.finishPiece();
    walk.piece.reset(walk.newPiece(k2.point));
    walk.add(secondPart(k2.segment, k2.start, k2.param));
}

// Closed path starting inside the cutter: the one open piece outside it,
// from the first crossing to the second.
void keepBetweenCrossings(BridgeWalk& walk, CKObList* segments, const Remembered& k1, const Remembered& k2)
{
    walk.piece->setStartPt(k1.point);
    walk.add(secondPart(k1.segment, k1.start, k1.param));
    POSITION pos = k1.position;
    segments->GetNext(pos);
    while (pos != nullptr && pos != k2.position)
        walk.add(static_cast<CKSegment*>(segments->GetNext(pos))->duplicate());
    walk.add(firstPart(k2.segment, k2.start, k2.point, k2.param));
}

} // namespace

bool CKPathEditor::cutBridgeGap(const CKPoint& s, CKObList* pieces, CKSegment* segment, double width, int colorIndex)
{
    if (m_pPath == nullptr || segment == nullptr || pieces == nullptr)
        return false;
    CKPoint centre;
    nearestPointOnSegment(centre, segment, s, m_ptHit);
    std::unique_ptr<CKPath> f(m_pPath->duplicate());
    const CKTransformer* t = f->getTransformer();
    if (t != nullptr)
        t->transform(centre);
    std::unique_ptr<CKPath> cutter(makeEllipsePath(centre, CKPoint(centre.x + width / 2, centre.y), 1.0, true));
    if (t != nullptr && std::fabs(t->getXZoomFactor()) > 1e-8 && std::fabs(t->getYZoomFactor()) > 1e-8) {
        CKTransformer back;
        if (!path_editor_draw::invert(path_editor_draw::flatten(t), back))
            return false;
        cutter->transform(&back);
    }

    BridgeWalk walk{t, colorIndex, pieces, nullptr};
    walk.piece.reset(walk.newPiece(f->getStartPt()));
    // The circle decides whether a closed path starts inside the cutter.
    CKPoint start = f->getStartPt();
    if (t != nullptr)
        t->transform(start);
    const bool inside = f->isClosed() && start.distance(centre) <= width / 2;
    bool copying = !inside;
    flattenSpecialSegments(f.get());

    CKObList* segments = f->getSegmentList();
    if (segments == nullptr)
        return false;
    std::vector<Remembered> remembered;
    int gaps = 0;
    bool refused = false;
    Crossings crossings;
    CKPoint c = f->getStartPt();
    for (POSITION pos = segments->GetHeadPosition(); pos != nullptr && !refused;) {
        const POSITION at = pos;
        auto* k = static_cast<CKSegment*>(segments->GetNext(pos));
        findCutterCrossings(crossings, c, k, cutter.get());
        if (crossings.count() > 0)
            ignoreOpenEndCrossings(cutter.get(), f.get(), at, crossings);
        const int m = crossings.count();
        if (m == 2 && remembered.empty() && gaps == 0) {
            walk.add(firstPart(k, c, crossings.points[0], crossings.params[0]));
            walk.finishPiece();
            walk.piece.reset(walk.newPiece(crossings.points[1]));
            walk.add(secondPart(k, c, crossings.params[1]));
            copying = true;
            ++gaps;
        } else if (m == 1 && gaps == 0) {
            remembered.push_back(Remembered{k, c, at, crossings.points[0], crossings.params[0]});
            copying = false;
            if (remembered.size() == 2) {
                if (inside)
                    keepBetweenCrossings(walk, segments, remembered[0], remembered[1]);
                else
                    cutAtCrossingPair(walk, remembered[0], remembered[1]);
                copying = !inside;
                ++gaps;
            }
        } else if (m > 0) {
            // More than two crossings: which part to leave out is not clear.
            refused = true;
        } else if (copying) {
            walk.add(k->duplicate());
        }
        c = k->getEndPt();
    }
    if (walk.received && !refused)
        walk.finishPiece();
    if (refused || gaps != 1 || remembered.size() == 1) {
        pieces->DeleteAll();
        return false;
    }
    return true;
}

// ------------------------------------------------------------ the commands

void CKPathEditor::onBridgeLButtonDown(UINT /*flags*/, const POINT& point, double width)
{
    if (m_bSelected) {
        hitTest(point);
        if (isSamePath() && m_bSelected)
            insertBridge(width);
    } else {
        m_pPath = nullptr;
        hitTest(point);
    }
    m_posLastSeg1 = m_posSeg1;
}

void CKPathEditor::insertBridge(double width)
{
    if (m_pPath == nullptr || m_posSeg1 == nullptr)
        return;
    // The first node of an open path and its last have no segment to cut.
    if ((m_nHitKind == HIT_START_NODE && !m_pPath->isClosed()) || (m_nHitKind == HIT_END_NODE && m_posSeg2 == nullptr))
        return;
    const DWORD mode = m_pView->getMode();
    auto* segment = static_cast<CKSegment*>(m_pPath->getSegmentList()->GetAt(m_posSeg1));
    const CKPoint start = getSegmentStartPoint(m_pPath, m_posSeg1);
    auto* pieces = new CKObList;
    if (cutBridgeGap(start, pieces, segment, width, m_pPath->getColorIndex())) {
        CKRootCompound* root = m_pDoc->findRootCompound();
        CKObList* children = root->getChildElementList();
        CKElement* after = nullptr;
        POSITION at = children->Find(m_pPath);
        if (at != nullptr) {
            children->GetPrev(at);
            if (at != nullptr)
                after = static_cast<CKElement*>(children->GetAt(at));
        }
        auto* doomed = new CKObList;
        doomed->AddTail(m_pPath);
        m_pDoc->executeOperation(new CKOpAddAndDelElement(m_pDoc, m_pView, root, after, pieces, doomed));
    } else {
        delete pieces;
    }
    m_pPath = nullptr;
    m_posPath = nullptr;
    m_bSelected = false;
    m_pView->setMode(mode);
}
