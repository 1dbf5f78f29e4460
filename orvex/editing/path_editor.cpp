// The node editor's state, hit test, mouse handlers, command tests and the
// drawing of its overlay.
#include "orvex/editing/path_editor.h"

#include <cmath>
#include <memory>

#include "orvex/document/document.h"
#include "orvex/document/palettes.h"
#include "orvex/document/spline_to.h"
#include "orvex/editing/operation.h"
#include "orvex/editing/operation_view.h"
#include "orvex/editing/path_editor_draw.h"
#include "platform/dc.h"
#include "platform/pen.h"
#include "shapecore/model/arc_to.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/math_util.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"

using namespace path_editor_draw;

namespace {

// One function object shared by every editor and empty until it is set. It is built at the first
// call, so it is ready even for code that runs while other static objects are being initialised.
CKPathEditor::PathStartOperation& pathStartOperation()
{
    static CKPathEditor::PathStartOperation make;
    return make;
}

// The position has to come from this path's own list; null answers null, which the dynamic casts
// of the callers let through as no match.
CKSegment* segmentAt(CKPath* path, POSITION position)
{
    return position != nullptr ? static_cast<CKSegment*>(path->getSegmentList()->GetAt(position)) : nullptr;
}

} // namespace

namespace path_editor_draw {

// Null gives a default transformer. With an inner chain the terms are read off the images of three
// points: the origin gives the offset, and the unit points minus the origin give the columns. A
// scale of 2 with offset (5, 3) sends them to (5, 3), (7, 3) and (5, 5), which yields 2, 0, 5 and
// 0, 2, 3.
CKTransformer flatten(const CKTransformer* t)
{
    if (t == nullptr)
        return CKTransformer();
    if (t->getInnerTransformer() == nullptr)
        return CKTransformer(t->xx, t->xy, t->x0, t->yx, t->yy, t->y0);
    // The inner chain and the own terms as one set of terms.
    CKPoint o(0, 0), ex(1, 0), ey(0, 1);
    t->transform(o);
    t->transform(ex);
    t->transform(ey);
    return CKTransformer(ex.x - o.x, ey.x - o.x, o.x, ex.y - o.y, ey.y - o.y, o.y);
}

// Answers false and leaves out untouched when the determinant is too small. A uniform scale of
// 0.01 has 0.0001 and passes; 0.005 has 0.000025 and is refused.
bool invert(const CKTransformer& t, CKTransformer& out)
{
    // The same limit as the transformer's own inverse, which throws below it.
    if (std::fabs(t.xx * t.yy - t.xy * t.yx) <= 0.00005)
        return false;
    out = t.getCounterTransformer();
    return true;
}

// The point comes by value because transform changes it in place; the caller's point stays as it
// was.
CKPoint apply(const CKTransformer& t, CKPoint p)
{
    t.transform(p);
    return p;
}

// One shared pen that lives until the program ends, so callers must not delete it. Width 0 makes
// GDI draw it one pixel wide at any scale.
CPen& defaultPen()
{
    static CPen pen(PS_SOLID, 0, 0);
    return pen;
}

} // namespace path_editor_draw

// ------------------------------------------------------------------ life

void CKPathEditor::setPathStartOperation(PathStartOperation make)
{
    pathStartOperation() = std::move(make);
}

bool CKPathEditor::hasPathStartOperation()
{
    return static_cast<bool>(pathStartOperation());
}

// Only the pointers are stored and the destructor frees none of the three, so the document, the
// view and the transformer must outlive the editor.
CKPathEditor::CKPathEditor(CKDoc* doc, IKOperationView* view, CKTransformer* transformer)
    : m_pDoc(doc), m_pView(view), m_pTransformer(transformer)
{
}

CKPathEditor::~CKPathEditor()
{
    delete m_pHandlePen;
}

// Forgets the path as well as the node. Nothing is deleted, since the paths belong to the
// document; what matters is that no pointer or list position survives here after its path is gone.
void CKPathEditor::reset()
{
    m_bConnectPicked = false;
    m_pPath = nullptr;
    m_pLastPath = nullptr;
    m_posSeg1 = nullptr;
    m_posSeg2 = nullptr;
    m_posLastSeg1 = nullptr;
    m_bSelected = false;
    m_ptHit = CKPoint(-1, -1);
    m_nHitKind = 0;
}

// Unlike reset, this keeps the path under edit, the last path and m_bSelected; only the hit and
// its positions go.
void CKPathEditor::clearNodeSelection()
{
    m_bConnectPicked = false;
    m_posSeg1 = nullptr;
    m_posSeg2 = nullptr;
    m_ptHit = CKPoint(-1, -1);
    m_nHitKind = 0;
}

// Undo and redo can change a segment list, so positions into it may no longer be used. m_pPath
// stays, but with m_bSelected off the next hit test skips the handles and searches all plain paths
// again.
void CKPathEditor::onHistoryChanged()
{
    m_bSelected = false;
    m_pLastPath = nullptr;
    m_posSeg1 = nullptr;
    m_posSeg2 = nullptr;
    m_ptHit = CKPoint(-1, -1);
    m_nHitKind = 0;
}

// -------------------------------------------------------------- transforms

CKTransformer CKPathEditor::combinedTransformer(CKPath* path)
{
    // The path's own terms come first and the root's are applied to the result; the other order
    // would turn or scale about the wrong place. Only a root compound as direct parent counts,
    // which fits hitTest, where just the root's own children are tried.
    CKTransformer combined = flatten(path->getTransformer());
    CKElement* parent = path->getParent();
    if (auto* root = dynamic_cast<CKRootCompound*>(parent); root != nullptr && root->getTransformer() != nullptr) {
        const CKTransformer rootTerms = flatten(root->getTransformer());
        combined.transformedBy(&rootTerms);
    }
    return combined;
}

// Path to document, then document to client: the view's terms have to come last.
CKTransformer CKPathEditor::pathToClient(CKPath* path) const
{
    CKTransformer t = combinedTransformer(path);
    const CKTransformer view = flatten(m_pTransformer);
    t.transformedBy(&view);
    return t;
}

bool CKPathEditor::clientToDocument(const POINT& point, CKPoint& q) const
{
    CKTransformer back;
    if (!invert(flatten(m_pTransformer), back))
        return false;
    q = apply(back, CKPoint(point.x, point.y));
    return true;
}

// Undoes pathToClient in reverse, the view first and then the path. p is set only when both
// inverses exist.
bool CKPathEditor::clientToPath(const POINT& point, CKPoint& p) const
{
    CKPoint q;
    CKTransformer back;
    if (m_pPath == nullptr || !clientToDocument(point, q) || !invert(combinedTransformer(m_pPath), back))
        return false;
    p = apply(back, q);
    return true;
}

// ------------------------------------------------------------ hit testing

void CKPathEditor::hitTest(const POINT& point)
{
    CKRootCompound* root = m_pDoc->findRootCompound();
    CKObList* children = root != nullptr ? root->getChildElementList() : nullptr;
    if (children == nullptr)
        return;
    // Has to happen before the search below gives m_pPath another value.
    if (m_pPath != nullptr && m_bSelected)
        m_pLastPath = m_pPath;
    // The handles of the selected path go first, because they can lie away from its outline or on
    // top of another path, which would otherwise take the click.
    if (m_bSelected && m_pPath != nullptr) {
        CKTransformer t = combinedTransformer(m_pPath);
        m_bSelected = hitTestHandles(m_pPath, point, &t);
        if (m_bSelected)
            return;
    }
    m_bSelected = false;
    // Most paths lie away from the click: their cached boxes, grown by the
    // tolerance, reject them before anything else is worked out.
    CKTransformer viewBack;
    if (!invert(flatten(m_pTransformer), viewBack))
        return;
    const CKPoint q = apply(viewBack, CKPoint(point.x, point.y));
    // The pixel tolerance as a length in the document, so that the catch range on the screen
    // doesn't change with the zoom.
    const double tol = viewBack.transform(HIT_PIXELS);
    const CKTransformer* rootTransformer = root->getTransformer();
    CKElement* lastTried = nullptr;
    POSITION lastPosition = nullptr;
    for (POSITION pos = children->GetHeadPosition(); pos != nullptr;) {
        // GetNext moves pos on to the following child, so the position of this one is kept first.
        const POSITION at = pos;
        auto* element = static_cast<CKElement*>(children->GetNext(pos));
        // Plain paths only: the paths inside compounds, texts and areas
        // are not reached here.
        if (element == nullptr || element->getElementType() != CKElement::TYPE_PATH)
            continue;
        // Noted before the box test, so the path that remains when nothing is hit can be one whose
        // outline was never examined.
        lastTried = element;
        lastPosition = at;
        CKRect box = element->getBBox();
        // The box already includes the element's own transformer; the root's brings it to document
        // coordinates, where q lies.
        if (rootTransformer != nullptr)
            rootTransformer->transform(box);
        if (q.x < box.left - tol || q.x > box.right + tol || q.y < box.top - tol || q.y > box.bottom + tol)
            continue;
        auto* path = dynamic_cast<CKPath*>(element);
        if (path == nullptr)
            continue;
        // Set before the outline test and overwritten by the next candidate. The first path hit in
        // list order ends the search.
        m_pPath = path;
        m_posPath = at;
        CKTransformer t = combinedTransformer(path);
        m_bSelected = hitTestPath(path, point, &t);
        if (m_bSelected)
            return;
    }
    // Nothing hit: the path under edit is the last one tried.
    if (auto* path = dynamic_cast<CKPath*>(lastTried)) {
        m_pPath = path;
        m_posPath = lastPosition;
    }
}

namespace {

// The client point in document coordinates, the path transformer, its
// inverse and the tolerance; false when a transformer is singular.
struct HitFrame {
    CKPoint q;
    CKTransformer t;
    CKTransformer back;
    double tolerance = 0;
};

} // namespace

// All hit distances are measured in document coordinates: the click goes back through the view
// once, and the path's points come forward through t. If one document unit covers 4 pixels, the
// tolerance is HIT_PIXELS divided by 4.
static bool makeHitFrame(CKTransformer* view, const POINT& point, CKTransformer* t, HitFrame& frame)
{
    CKTransformer viewBack;
    if (!invert(flatten(view), viewBack))
        return false;
    frame.q = apply(viewBack, CKPoint(point.x, point.y));
    frame.t = flatten(t);
    // The inverse exists for every invertible transformer, quarter turns
    // included; a singular one gives no hit.
    if (!invert(frame.t, frame.back))
        return false;
    frame.tolerance = viewBack.transform(CKPathEditor::HIT_PIXELS);
    return true;
}

// Tries the start node, then for each segment its end node before its body, so a click close to a
// node picks the node and not the segment that ends there. A hit sets the kind, the positions and
// m_ptHit in path coordinates. A miss clears the positions but leaves the kind and the point, so
// callers have to look at the answer first.
bool CKPathEditor::hitTestPath(CKPath* path, const POINT& point, CKTransformer* t)
{
    CKObList* list = path != nullptr ? path->getSegmentList() : nullptr;
    if (list == nullptr)
        return false;
    HitFrame f;
    if (!makeHitFrame(m_pTransformer, point, t, f))
        return false;
    const double tol = f.tolerance;

    // The cached box (own transformer applied) in document coordinates,
    // grown by the tolerance.
    CKRect box = path->getBBox();
    CKTransformer parentTerms;
    // A null answer means that there are no parent terms and the box already fits.
    if (CKTransformer* parent = path->getCombinedParentTransformer(parentTerms))
        parent->transform(box);
    // Written as the negation of being inside, so a box with an undefined number is rejected as
    // well.
    if (!(f.q.x >= box.left - tol && f.q.x <= box.right + tol && f.q.y >= box.top - tol && f.q.y <= box.bottom + tol))
        return false;

    const CKPoint s = apply(f.t, path->getStartPt());
    if (s.distance(f.q) < tol) {
        m_nHitKind = HIT_START_NODE;
        // On a closed path the start node joins the last segment to the first, so both are
        // selected. On an open path only the first segment touches it.
        if (path->isClosed()) {
            m_posSeg1 = list->GetTailPosition();
            m_posSeg2 = list->GetHeadPosition();
        } else {
            m_posSeg1 = list->GetHeadPosition();
            m_posSeg2 = nullptr;
        }
        // The node itself is stored, not the click, so a drag is measured from the exact node.
        m_ptHit = apply(f.back, s);
        return true;
    }

    // p is the start of the segment being tested, already in document coordinates.
    CKPoint p = s;
    for (POSITION pos = list->GetHeadPosition(); pos != nullptr;) {
        const POSITION at = pos;
        auto* segment = static_cast<CKSegment*>(list->GetNext(pos));
        if (segment == nullptr)
            continue;
        const CKPoint e = apply(f.t, segment->getEndPt());
        if (e.distance(f.q) < tol) {
            m_nHitKind = HIT_END_NODE;
            m_posSeg1 = at;
            // pos has already moved on, so this is the segment that leaves the node, or null
            // behind the last one.
            m_posSeg2 = pos;
            m_ptHit = apply(f.back, e);
            return true;
        }
        double d = 0, param = 0;
        CKPoint n;
        bool hit = false;
        if (dynamic_cast<CKLineTo*>(segment) != nullptr) {
            const CKLineTo line(e);
            line.minDistPt2Ln(p, f.q, &d, &param, &n);
            // The parameter must lie strictly inside 0 to 1: a foot point beyond either end
            // belongs to the line's extension, and the ends themselves are nodes.
            hit = d < tol && param > 0 && param < 1;
        } else if (auto* curve = dynamic_cast<CKCurveTo*>(segment)) {
            // Moving the control points moves the whole Bezier, so the distance can be taken on a
            // temporary one without touching the document.
            const CKCurveTo moved(apply(f.t, curve->getControlPt1()), apply(f.t, curve->getControlPt2()), e);
            hit = moved.minDistPt2Cv(p, f.q, &d, &param, &n) && d < tol && param > 0 && param < 1;
        } else if (auto* arc = dynamic_cast<CKArcTo*>(segment)) {
            CKObList pieces;
            // Under a transformer with unequal scales a circle becomes an ellipse, so the arc is
            // tested as Bezier pieces that are already transformed. If they can't be made, the
            // whole test ends without a hit, later segments included.
            if (!arc->toCurve(pieces, nullptr, &f.t)) {
                m_posSeg1 = nullptr;
                m_posSeg2 = nullptr;
                return false;
            }
            CKPoint from = apply(f.t, arc->getStartPt());
            for (POSITION piece = pieces.GetHeadPosition(); piece != nullptr && !hit;) {
                auto* bezier = static_cast<CKCurveTo*>(pieces.GetNext(piece));
                hit = bezier->minDistPt2Cv(from, f.q, &d, &param, &n) && d < tol && param > 0 && param < 1;
                // A piece holds no start of its own; it begins where the one before it ended.
                from = bezier->getEndPt();
            }
        } else if (auto* spline = dynamic_cast<CKSplineTo*>(segment)) {
            // The transform changes the spline itself, so it works on a copy and the document's
            // spline stays as it is.
            std::unique_ptr<CKSplineTo> moved(spline->duplicate());
            moved->transform(&f.t);
            int piece = 0;
            hit = moved->minDistPt2Spline(f.q, d, piece, param, n) && d < tol;
        }
        if (hit) {
            m_nHitKind = HIT_SEGMENT;
            m_posSeg1 = at;
            // A hit on the body involves this segment alone. canConvertToCurve, which needs two
            // neighbours, therefore answers false.
            m_posSeg2 = nullptr;
            m_ptHit = apply(f.back, n);
            return true;
        }
        p = e;
    }
    m_posSeg1 = nullptr;
    m_posSeg2 = nullptr;
    return false;
}

// Looks only at the segments beside the last hit, since those are the ones whose handles the
// overlay shows. A hit narrows the selection to the segment that owns the handle; a miss changes
// neither the positions nor the hit kind, and hitTest goes on to the outlines.
bool CKPathEditor::hitTestHandles(CKPath* path, const POINT& point, CKTransformer* t)
{
    CKObList* list = path != nullptr ? path->getSegmentList() : nullptr;
    if (list == nullptr)
        return false;
    HitFrame f;
    if (!makeHitFrame(m_pTransformer, point, t, f))
        return false;
    const POSITION tried[2] = {m_posSeg1, m_posSeg2};
    for (const POSITION at : tried) {
        CKSegment* segment = at != nullptr ? static_cast<CKSegment*>(list->GetAt(at)) : nullptr;
        if (segment == nullptr)
            continue;
        int kind = 0;
        CKPoint handle;
        // The first handle within reach wins: once kind is set, later calls return at once. When
        // both control points of a Bezier lie under the cursor, the first one is taken.
        const auto near = [&](const CKPoint& h, int k) {
            if (kind != 0)
                return;
            const CKPoint moved = apply(f.t, h);
            if (moved.distance(f.q) < f.tolerance) {
                kind = k;
                handle = moved;
            }
        };
        if (auto* curve = dynamic_cast<CKCurveTo*>(segment)) {
            near(curve->getControlPt1(), HIT_CONTROL1);
            near(curve->getControlPt2(), HIT_CONTROL2);
        } else if (auto* arc = dynamic_cast<CKArcTo*>(segment)) {
            near(getArcMidPoint(*arc), HIT_ARC_MIDDLE);
        } else if (auto* spline = dynamic_cast<CKSplineTo*>(segment)) {
            const std::vector<CKPoint>& points = spline->getPoints();
            // The first and last pass points are nodes and are left out, so five points give the
            // indices 1 to 3. The index is stored before the test and the loop stops at a hit, so
            // m_nSplinePoint then names the point hit. After a miss it holds the last one tried.
            for (int i = 1; i + 1 < static_cast<int>(points.size()) && kind == 0; ++i) {
                m_nSplinePoint = i;
                near(points[static_cast<size_t>(i)], HIT_SPLINE_POINT);
            }
        }
        if (kind != 0) {
            m_nHitKind = kind;
            m_posSeg1 = at;
            m_posSeg2 = nullptr;
            m_ptHit = apply(f.back, handle);
            return true;
        }
    }
    return false;
}

// ------------------------------------------------------------------ mouse

void CKPathEditor::onEditNodeLButtonDown(const POINT& point)
{
    hitTest(point);
    // hitTest leaves the last path tried in m_pPath even when nothing was hit; clearing it makes a
    // press on empty ground deselect.
    if (!m_bSelected) {
        m_pPath = nullptr;
        m_pLastPath = nullptr;
    }
    // A press on the path selected before may drag; one that picks another
    // path, or nothing, only selects.
    m_bSelectOnly = !isSamePath();
    // The drag begins at the hit point and not at the click, so a release without a move gives a
    // zero offset.
    m_ptDrag = m_ptHit;
    // Set even when nothing was hit; the move and the release look at m_bSelected as well.
    m_bDragging = true;
    m_bFirstMove = true;
    // Kept for the next press of onAddNodeLButtonDown, which compares its hit with the segment
    // picked before.
    m_posLastSeg1 = m_posSeg1;
}

void CKPathEditor::onEditNodeMouseMove(const POINT& point, CDC* dc)
{
    if (!m_bDragging || !m_bSelected || m_bSelectOnly || m_pPath == nullptr)
        return;
    CKPoint cursor;
    if (!clientToPath(point, cursor))
        return;
    if (dc != nullptr) {
        CKTransformer t = pathToClient(m_pPath);
        // The two offsets from the hit point are the one of the last move and the new one. Both
        // are needed because the old feedback has to leave the screen before the new one is drawn.
        showDrag(dc, t, CKVector(m_ptHit, m_ptDrag), CKVector(m_ptHit, cursor));
    }
    // Updated even without a dc, because the release commits this position.
    m_ptDrag = cursor;
}

// The pixel of the release isn't used; the last move decides. With a hit at (10, 10) and a last
// move to (14, 12) the offset is (4, 2).
void CKPathEditor::onEditNodeLButtonUp(const POINT& /*point*/)
{
    m_bDragging = false;
    if (!m_bSelected)
        return;
    if (m_bSelectOnly) {
        // Cleared here so that the next press starts afresh. This press only picked a path, and
        // nothing is committed.
        m_bSelectOnly = false;
        return;
    }
    // The release commits even without a move: a zero offset.
    commitDrag(m_ptDrag, CKVector(m_ptHit, m_ptDrag));
}

// Works in two presses: the first selects, and a second one on the body of the same selection
// inserts the node.
void CKPathEditor::onAddNodeLButtonDown(const POINT& point)
{
    m_bNodeAdded = false;
    if (m_bSelected) {
        // Both positions have to be saved before hitTest, which overwrites the editor's own.
        const POSITION a = m_posLastSeg1;
        const POSITION b = m_posSeg2;
        hitTest(point);
        if (m_bSelected && isSamePath() && touchesLastSelection(a, b) && m_nHitKind == HIT_SEGMENT) {
            insertNode();
            m_bNodeAdded = true;
            // The insertion changes the segment list, so the hit is taken again and the selection
            // points to segments that exist now.
            hitTest(point);
        }
    } else {
        m_pPath = nullptr;
        hitTest(point);
    }
    m_posLastSeg1 = m_posSeg1;
}

// The first press selects; a later one deletes, but only when it hits an end node of the path that
// was already selected. A start node, which on a closed path also stands for the last end, is left
// alone.
void CKPathEditor::onDeleteNodeLButtonDown(const POINT& point)
{
    if (m_bSelected) {
        hitTest(point);
        if (isSamePath() && m_bSelected && m_nHitKind == HIT_END_NODE)
            deleteNode();
    } else {
        m_pPath = nullptr;
        hitTest(point);
    }
}

void CKPathEditor::onModifyStartLButtonDown(const POINT& point)
{
    CKPoint q;
    CKRootCompound* root = m_pDoc->findRootCompound();
    if (root == nullptr || !clientToDocument(point, q))
        return;
    CKElement* element = nullptr;
    CKTransformer found;
    // The found point belongs to the caller, hence the owning pointer. It is in document
    // coordinates, and found receives the terms that lead there from the path.
    std::unique_ptr<CKPoint> node(root->findNearestEndPoint(q, nullptr, nullptr, &element, &found));
    if (node == nullptr || element == nullptr || !element->isElementType(CKElement::TYPE_PATH))
        return;
    auto* path = dynamic_cast<CKPath*>(element);
    // Compared in pixels, so the node must look close on the screen whatever the zoom. A distance
    // of exactly START_PIXELS is already too far.
    const CKPoint onScreen = apply(flatten(m_pTransformer), *node);
    if (path == nullptr || onScreen.distance(CKPoint(point.x, point.y)) >= START_PIXELS)
        return;
    CKTransformer back;
    // The operation takes the node in the path's own coordinates, so the terms must have an
    // inverse. Without a registered maker the press does nothing.
    if (!invert(flatten(&found), back) || !pathStartOperation())
        return;
    CKOperation* op = pathStartOperation()(m_pDoc, m_pView, path, apply(back, *node));
    if (op == nullptr)
        return;
    m_pDoc->executeOperation(op);
    m_pView->updateAndRedraw();
}

// ---------------------------------------------------------- command tests

bool CKPathEditor::canConvertToCurve() const
{
    // A node with two neighbours is needed. The start of an open path and its last end have only
    // one, so one position is null and the answer is false.
    if (!m_bSelected || (m_nHitKind != HIT_START_NODE && m_nHitKind != HIT_END_NODE) || m_pPath == nullptr ||
        m_posSeg1 == nullptr || m_posSeg2 == nullptr)
        return false;
    return dynamic_cast<CKLineTo*>(segmentAt(m_pPath, m_posSeg1)) != nullptr &&
           dynamic_cast<CKLineTo*>(segmentAt(m_pPath, m_posSeg2)) != nullptr;
}

// The test for a picked body: any segment kind that isn't a line already can become one.
bool CKPathEditor::canConvertToLine() const
{
    if (!m_bSelected || m_nHitKind != HIT_SEGMENT || m_pPath == nullptr || m_posSeg1 == nullptr)
        return false;
    CKSegment* segment = segmentAt(m_pPath, m_posSeg1);
    return dynamic_cast<CKArcTo*>(segment) != nullptr || dynamic_cast<CKCurveTo*>(segment) != nullptr ||
           dynamic_cast<CKSplineTo*>(segment) != nullptr;
}

// ------------------------------------------------------- shared routines

int CKPathEditor::segmentIndex(CKPath* path, POSITION position)
{
    CKObList* list = path->getSegmentList();
    if (list == nullptr)
        return 0;
    // Counts the segments before the position. With three segments the head gives 0 and the tail
    // 2; null or a position that isn't in the list gives 3.
    int index = 0;
    for (POSITION pos = list->GetHeadPosition(); pos != nullptr && pos != position; list->GetNext(pos))
        ++index;
    return index;
}

// Segments don't store where they begin: the start is the end of the segment before, or the path's
// start for the first one and for a null position.
CKPoint CKPathEditor::getSegmentStartPoint(CKPath* path, POSITION position)
{
    CKObList* list = path->getSegmentList();
    POSITION previous = position;
    if (list == nullptr || position == nullptr)
        return path->getStartPt();
    list->GetPrev(previous);
    if (previous == nullptr)
        return path->getStartPt();
    return static_cast<CKSegment*>(list->GetAt(previous))->getEndPt();
}

// The mid angle depends on the direction, because the same two end angles bound two different
// arcs. An angle of pi/2 about (0, 0) with radius 10 gives (0, 10).
CKPoint CKPathEditor::getArcMidPoint(const CKArcTo& arc)
{
    const double angle = CKMathUtil::getMidAngle(arc.getStartAngle(), arc.getEndAngle(), arc.getCounterClockwise());
    const CKPoint c = arc.getCenter();
    return CKPoint(c.x + arc.getRadius() * std::cos(angle), c.y + arc.getRadius() * std::sin(angle));
}

// Moves p along the ray from the centre onto the full circle; whether the result lies within the
// arc's sweep isn't tested.
CKPoint CKPathEditor::projectOntoArc(const CKArcTo& arc, const CKPoint& p)
{
    const CKPoint c = arc.getCenter();
    double angle;
    if (c.x != p.x) {
        // atan covers only the right half plane, so points on the left get pi more and negative
        // angles on the right 2 pi more. About (0, 0) the point (-3, 3) gives -pi/4 + pi = 3 pi/4,
        // and (3, -3) gives 7 pi/4.
        angle = std::atan((p.y - c.y) / (p.x - c.x));
        if (c.x > p.x)
            angle += M_PI;
        else if (angle < 0)
            angle += 2 * M_PI;
    } else {
        // Straight above or below the centre the quotient would divide by zero. A point on the
        // centre itself gets pi/2.
        angle = c.y > p.y ? 3 * M_PI / 2 : M_PI / 2;
    }
    return CKPoint(c.x + arc.getRadius() * std::cos(angle), c.y + arc.getRadius() * std::sin(angle));
}

// The colour comes from the pen selected in the dc at this moment, so select the wanted pen first.
// The old handle pen is deleted here and must not be selected in a dc any more.
void CKPathEditor::makeHandlePen(CDC* dc)
{
    delete m_pHandlePen;
    m_pHandlePen = new CPen(PS_DOT, 1, dc->GetCurrentLogPen().lopnColor);
}

// A square of 4 by 4 around the truncated point: (10, 10) gives corners at 8 and 12. LineTo leaves
// out its last pixel, so each corner is touched once, which matters when the mix is XOR.
void CKPathEditor::drawSmallSquare(const CKPoint& p, CDC* dc)
{
    const int x = static_cast<int>(p.x);
    const int y = static_cast<int>(p.y);
    dc->MoveTo(x - 2, y - 2);
    dc->LineTo(x + 2, y - 2);
    dc->LineTo(x + 2, y + 2);
    dc->LineTo(x - 2, y + 2);
    dc->LineTo(x - 2, y - 2);
}

// The larger mark of the picked node or handle, with corners at 6 and 14 for (10, 10).
void CKPathEditor::drawFrame(const CKPoint& p, CDC* dc)
{
    const int x = static_cast<int>(p.x);
    const int y = static_cast<int>(p.y);
    dc->MoveTo(x - 4, y - 4);
    dc->LineTo(x + 4, y - 4);
    dc->LineTo(x + 4, y + 4);
    dc->LineTo(x - 4, y + 4);
    dc->LineTo(x - 4, y - 4);
}

// The pen belongs to the palette and must not be deleted here.
CPen* CKPathEditor::layerPen(CKPath* path) const
{
    return m_pDoc->getColorPalette()->getPen(path->getColorIndex(), false);
}

COLORREF CKPathEditor::layerColor(CKPath* path) const
{
    return m_pDoc->getColorPalette()->getColor(path->getColorIndex());
}

// ------------------------------------------------- segment drawing routines

void CKPathEditor::drawLineFeedback(CDC* dc, CKTransformer& t, const CKPoint& start, CKLineTo& line, CPen* pen)
{
    {
        // The inner block ends the pen's scope, so the square below is drawn with the caller's
        // pen.
        PenScope scope(dc, pen);
        dc->MoveTo(static_cast<CPoint>(apply(t, start)));
        dc->LineTo(static_cast<CPoint>(apply(t, line.getEndPt())));
    }
    if (m_nHitKind == HIT_SEGMENT)
        drawSmallSquare(apply(t, line.getEndPt()), dc);
}

void CKPathEditor::drawCurveFeedback(CDC* dc, CKTransformer& t, const CKPoint& start, CKCurveTo& curve, CPen* pen)
{
    PenScope scope(dc, pen);
    const CKPoint s = apply(t, start);
    const CKPoint c1 = apply(t, curve.getControlPt1());
    const CKPoint c2 = apply(t, curve.getControlPt2());
    const CKPoint e = apply(t, curve.getEndPt());
    dc->MoveTo(static_cast<CPoint>(s));
    curve.draw(dc, s, &t);
    // A picked handle or body shows the end node; a picked node shows both handles of the curve
    // instead.
    if (m_nHitKind == HIT_CONTROL1 || m_nHitKind == HIT_CONTROL2 || m_nHitKind == HIT_SEGMENT) {
        drawSmallSquare(e, dc);
    } else {
        drawSmallSquare(c1, dc);
        drawSmallSquare(c2, dc);
        makeHandlePen(dc);
        PenScope handles(dc, m_pHandlePen);
        drawLine(dc, s, c1);
        drawLine(dc, e, c2);
    }
    // The handle scope above has closed by now, so the old pen is out of the dc before
    // makeHandlePen deletes it.
    makeHandlePen(dc);
    PenScope handles(dc, m_pHandlePen);
    if (m_nHitKind == HIT_CONTROL1 || m_nHitKind == HIT_CONTROL2) {
        // Only the handle being moved gets its line and frame: the first hangs on the curve's
        // start, the second on its end.
        const bool first = m_nHitKind == HIT_CONTROL1;
        drawLine(dc, first ? s : e, first ? c1 : c2);
        PenScope layer(dc, layerPen(m_pPath));
        drawFrame(first ? c1 : c2, dc);
    }
}

// Draws the handles alone, without the curve. The block ends the dotted pen before the layer's pen
// draws the squares.
void CKPathEditor::drawCurveHandles(CDC* dc, CKTransformer& t, const CKPoint& start, CKCurveTo& curve)
{
    const CKPoint s = apply(t, start);
    const CKPoint c1 = apply(t, curve.getControlPt1());
    const CKPoint c2 = apply(t, curve.getControlPt2());
    const CKPoint e = apply(t, curve.getEndPt());
    makeHandlePen(dc);
    {
        PenScope handles(dc, m_pHandlePen);
        drawLine(dc, s, c1);
        drawLine(dc, e, c2);
    }
    PenScope layer(dc, layerPen(m_pPath));
    drawSmallSquare(c1, dc);
    drawSmallSquare(c2, dc);
}

void CKPathEditor::drawSplinePoints(CDC* dc, CKTransformer& t, const CKSplineTo& spline, int index)
{
    const std::vector<CKPoint>& points = spline.getPoints();
    for (int i = 1; i + 1 < static_cast<int>(points.size()); ++i) {
        const CKPoint p = apply(t, points[static_cast<size_t>(i)]);
        // The index can be left over from an earlier test, so it counts only while a pass point is
        // the hit.
        if (i == index && m_nHitKind == HIT_SPLINE_POINT)
            drawFrame(p, dc);
        else
            drawSmallSquare(p, dc);
    }
}

void CKPathEditor::drawSplineFeedback(CDC* dc, CKTransformer& t, CKSplineTo& spline, CPen* pen)
{
    {
        PenScope scope(dc, pen);
        spline.draw(dc, &t);
    }
    if (m_nHitKind != HIT_END_NODE && spline.getPointCount() > 0)
        drawSmallSquare(apply(t, spline.getLastPoint()), dc);
}

void CKPathEditor::drawArcFeedback(CDC* dc, CKTransformer& t, const CKArcTo& arc, CPen* pen)
{
    {
        PenScope scope(dc, pen);
        RECT box;
        // The arc's drawing wants a clip rectangle, and the dc's own clip box supplies it.
        dc->GetClipBox(&box);
        const CKRect clip(box.left, box.top, box.right, box.bottom);
        dc->MoveTo(static_cast<CPoint>(apply(t, arc.getStartPt())));
        arc.draw98(dc, &t, &clip);
    }
    if (m_nHitKind != HIT_END_NODE)
        drawSmallSquare(apply(t, const_cast<CKArcTo&>(arc).getEndPt()), dc);
}

// Chooses the routine by the segment's real type. Only lines and curves need the start; arcs and
// splines bring their own. Null or another type draws nothing.
void CKPathEditor::drawSegmentFeedback(CDC* dc, CKTransformer& t, const CKPoint& start, CKSegment* segment, CPen* pen)
{
    if (auto* line = dynamic_cast<CKLineTo*>(segment))
        drawLineFeedback(dc, t, start, *line, pen);
    else if (auto* curve = dynamic_cast<CKCurveTo*>(segment))
        drawCurveFeedback(dc, t, start, *curve, pen);
    else if (auto* arc = dynamic_cast<CKArcTo*>(segment))
        drawArcFeedback(dc, t, *arc, pen);
    else if (auto* spline = dynamic_cast<CKSplineTo*>(segment))
        drawSplineFeedback(dc, t, *spline, pen);
}

// ----------------------------------------------------------------- overlay

void CKPathEditor::drawEditedPath(CDC* dc)
{
    if (!m_bSelected || m_pPath == nullptr || dc == nullptr)
        return;
    CObList* list = m_pPath->getSegmentList();
    if (list == nullptr)
        return;
    XorScope mix(dc);
    PenScope layer(dc, layerPen(m_pPath));
    CKTransformer t = pathToClient(m_pPath);
    // The hit point takes the same way to pixels as the nodes, so mark can compare the two.
    const CKPoint h = apply(t, m_ptHit);

    // Nodes: the frame marks the hit one.
    const auto mark = [&](const CKPoint& node) {
        if (node == h)
            drawFrame(node, dc);
        else
            drawSmallSquare(node, dc);
    };
    for (POSITION pos = list->GetHeadPosition(); pos != nullptr;) {
        auto* segment = static_cast<CKSegment*>(list->GetNext(pos));
        if (segment != nullptr)
            mark(apply(t, segment->getEndPt()));
    }
    // On a closed path the start falls on the last end node, and a second mark there would cancel
    // the first in an XOR mix.
    if (!m_pPath->isClosed())
        mark(apply(t, m_pPath->getStartPt()));

    if (m_nHitKind == 0)
        return;
    const COLORREF color = layerColor(m_pPath);
    // On a body or handle hit the second position is null, which gives no segment and is skipped.
    for (const POSITION at : {m_posSeg1, m_posSeg2}) {
        CKSegment* segment = segmentAt(m_pPath, at);
        if (segment == nullptr)
            continue;
        CPen thin(PS_SOLID, 1, color);
        CPen wide(PS_SOLID, 2, color);
        const CKPoint start = getSegmentStartPoint(m_pPath, at);
        if (auto* line = dynamic_cast<CKLineTo*>(segment)) {
            // When a body is hit, both passes draw the same end square. In an XOR mix the second
            // removes the first, and the node mark from above remains.
            drawLineFeedback(dc, t, start, *line, &thin);
            drawLineFeedback(dc, t, start, *line, &wide);
        } else if (auto* curve = dynamic_cast<CKCurveTo*>(segment)) {
            PenScope scope(dc, &thin);
            const CKPoint s = apply(t, start);
            dc->MoveTo(static_cast<CPoint>(s));
            curve->draw(dc, s, &t);
            dc->SelectObject(&wide);
            dc->MoveTo(static_cast<CPoint>(s));
            curve->draw(dc, s, &t);
            // Back to the thin pen, so the handle marks aren't drawn two pixels wide.
            dc->SelectObject(&thin);
            const CKPoint c1 = apply(t, curve->getControlPt1());
            const CKPoint c2 = apply(t, curve->getControlPt2());
            mark(c1);
            mark(c2);
            CPen dotted(PS_DOT, 1, color);
            dc->SelectObject(&dotted);
            drawLine(dc, s, c1);
            drawLine(dc, apply(t, curve->getEndPt()), c2);
        } else if (auto* arc = dynamic_cast<CKArcTo*>(segment)) {
            drawArcFeedback(dc, t, *arc, &thin);
            drawArcFeedback(dc, t, *arc, &wide);
            mark(apply(t, getArcMidPoint(*arc)));
        } else if (auto* spline = dynamic_cast<CKSplineTo*>(segment)) {
            drawSplineFeedback(dc, t, *spline, &thin);
            drawSplineFeedback(dc, t, *spline, &wide);
            drawSplinePoints(dc, t, *spline, m_nSplinePoint);
        }
    }
}

// Walks down the compounds and marks the nodes of each path it reaches. t carries the terms from
// the element's parent to the screen, and each level puts its own terms in front before passing
// them on. A type of 0 asks the element for its kind.
void CKPathEditor::drawNodes(CKElement* element, CDC* dc, CKColorPalette* filter, CKTransformer* t,
                             const CKRect* clip, int type)
{
    if (element == nullptr || dc == nullptr)
        return;
    if (type == 0)
        type = element->getElementType();
    if (type == CKElement::TYPE_PATH) {
        auto* path = dynamic_cast<CKPath*>(element);
        if (path == nullptr || path->getSegmentList() == nullptr)
            return;
        // Paths on a layer that isn't displayed get no marks; a null filter lets all of them
        // through.
        if (filter != nullptr && !filter->isLayerDisplayed(path->getColorIndex()))
            return;
        // The marks follow every transformer the path is drawn through:
        // its own, then those of the compounds around it and the view's.
        CKTransformer placed = flatten(path->getTransformer());
        const CKTransformer outer = flatten(t);
        placed.transformedBy(&outer);
        drawPathNodes(dc, path, placed);
        return;
    }
    // Other element types end here, so no nodes are drawn for them.
    if (type != CKElement::TYPE_COMPOUND && type != CKElement::TYPE_ROOT_COMPOUND)
        return;
    auto* compound = dynamic_cast<CKCompound*>(element);
    CObList* children = compound != nullptr ? compound->getChildElementList() : nullptr;
    if (children == nullptr)
        return;
    CKTransformer inner = flatten(element->getTransformer());
    const CKTransformer outer = flatten(t);
    inner.transformedBy(&outer);
    for (POSITION pos = children->GetHeadPosition(); pos != nullptr;) {
        auto* child = static_cast<CKElement*>(children->GetNext(pos));
        if (child == nullptr)
            continue;
        if (clip != nullptr) {
            // The child's box is in this compound's coordinates, so inner takes it to those of the
            // clip. A child outside is skipped with everything below it.
            CKRect box = child->getBBox();
            inner.transform(box);
            if (!box.Intersects(*clip))
                continue;
        }
        drawNodes(child, dc, filter, &inner, clip, 0);
    }
}

// The mix, the background mode and the pen stay set on the dc afterwards; a caller that needs its
// own state has to save it. Without a layer pen the current one is used.
void CKPathEditor::drawPathNodes(CDC* dc, CKPath* path, const CKTransformer& t)
{
    dc->SetROP2(R2_XORPEN);
    dc->SetBkMode(TRANSPARENT);
    if (CPen* pen = layerPen(path))
        dc->SelectObject(pen);
    CObList* list = path->getSegmentList();
    for (POSITION pos = list->GetHeadPosition(); pos != nullptr;) {
        auto* segment = static_cast<CKSegment*>(list->GetNext(pos));
        if (segment != nullptr)
            drawSmallSquare(apply(t, segment->getEndPt()), dc);
    }
    const CKPoint s = apply(t, path->getStartPt());
    // A filled square sets the start apart from the other nodes: for (20, 20) it begins at 17 and
    // is 6 pixels wide and high.
    dc->FillSolidRect(static_cast<int>(s.x - 3), static_cast<int>(s.y - 3), 6, 6, 0xFFFFFF);
}
