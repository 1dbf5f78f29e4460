// Node dragging: the reshaping rules per segment kind, the change each hit
// kind makes of a drag (one CKOpModifySegments at the release) and the XOR
// feedback drawn while the button is down.
//
// A segment changes in one of three ways, always on a copy: its start node
// moves, its end node moves, or the whole segment moves by an offset. A
// line stores only its end, so a moved start leaves it as it is; a Bezier's
// control point next to a moved node moves with it, so the handle at the
// node keeps its direction and length; an arc is refitted through its
// middle point and its (moved) ends; a spline's first or last pass point
// moves.
#include <memory>
#include <vector>

#include "orvex/document/document.h"
#include "orvex/document/spline_to.h"
#include "orvex/editing/path_editor.h"
#include "orvex/editing/path_editor_draw.h"
#include "orvex/editing/path_operations.h"
#include "platform/dc.h"
#include "platform/pen.h"
#include "shapecore/model/arc_to.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"

using namespace path_editor_draw;

struct CKPathEditor::DragPlan {
    enum Role { BEFORE, MAIN, AFTER };
    struct Item {
        POSITION at;
        int index;
        std::unique_ptr<CKSegment> segment;
        // False when an arc's refit found no circle (the copy is unchanged).
        bool fitted;
        Role role;
    };
    bool changeStart = false;
    CKPoint start;
    std::vector<Item> items;
    // Where the hit point goes after the commit, when it moves.
    bool moveHit = false;
    CKPoint hit;
};

namespace {

CKPoint movedBy(const CKPoint& p, const CKVector& d)
{
    return CKPoint(p.x + d.x, p.y + d.y);
}

// The segment's start node moves to s (by d).
bool moveStartNode(CKSegment* copy, const CKPoint& s, const CKVector& d)
{
    if (auto* curve = dynamic_cast<CKCurveTo*>(copy)) {
        curve->setControlPt1(movedBy(curve->getControlPt1(), d));
    } else if (auto* arc = dynamic_cast<CKArcTo*>(copy)) {
        return arc->createBy3PointOnArc(s, CKPathEditor::getArcMidPoint(*arc), arc->getEndPt());
    } else if (auto* spline = dynamic_cast<CKSplineTo*>(copy)) {
        spline->setFirstPoint(s);
    }
    return true;
}

// The segment's end node moves to e (by d).
bool moveEndNode(CKSegment* copy, const CKPoint& e, const CKVector& d)
{
    if (auto* line = dynamic_cast<CKLineTo*>(copy)) {
        line->setEndPt(e);
    } else if (auto* curve = dynamic_cast<CKCurveTo*>(copy)) {
        curve->setEndPt(e);
        curve->setControlPt2(movedBy(curve->getControlPt2(), d));
    } else if (auto* arc = dynamic_cast<CKArcTo*>(copy)) {
        return arc->createBy3PointOnArc(arc->getStartPt(), CKPathEditor::getArcMidPoint(*arc), e);
    } else if (auto* spline = dynamic_cast<CKSplineTo*>(copy)) {
        spline->setLastPoint(e);
    }
    return true;
}

// The whole segment moves by d.
bool moveWhole(CKSegment* copy, const CKVector& d)
{
    if (auto* line = dynamic_cast<CKLineTo*>(copy)) {
        line->setEndPt(movedBy(line->getEndPt(), d));
    } else if (auto* curve = dynamic_cast<CKCurveTo*>(copy)) {
        curve->setControlPt1(movedBy(curve->getControlPt1(), d));
        curve->setControlPt2(movedBy(curve->getControlPt2(), d));
        curve->setEndPt(movedBy(curve->getEndPt(), d));
    } else if (auto* arc = dynamic_cast<CKArcTo*>(copy)) {
        return arc->createBy3PointOnArc(movedBy(arc->getStartPt(), d), movedBy(CKPathEditor::getArcMidPoint(*arc), d),
                                        movedBy(arc->getEndPt(), d));
    } else if (auto* spline = dynamic_cast<CKSplineTo*>(copy)) {
        spline->offset(d.x, d.y);
    }
    return true;
}

bool isArc(const CKSegment* segment)
{
    return dynamic_cast<const CKArcTo*>(segment) != nullptr;
}

} // namespace

// ----------------------------------------------------------------- changes

bool CKPathEditor::isClosedPair() const
{
    return m_pPath->isClosed() && m_pPath->getSegmentCount() == 2;
}

bool CKPathEditor::planDrag(const CKPoint& p, const CKVector& d, DragPlan& plan)
{
    if (m_pPath == nullptr || m_pPath->getSegmentList() == nullptr)
        return false;
    switch (m_nHitKind) {
    case HIT_START_NODE:
        dragStartNode(p, d, plan);
        return true;
    case HIT_END_NODE:
        dragEndNode(p, d, plan);
        return true;
    case HIT_CONTROL1:
        dragControl1(p, plan);
        return true;
    case HIT_CONTROL2:
        dragControl2(p, plan);
        return true;
    case HIT_SEGMENT:
        if (isClosedPair())
            dragClosedPair(d, plan);
        else
            dragSegmentBody(d, plan);
        return true;
    case HIT_ARC_MIDDLE:
        return dragArcMiddle(p, plan);
    case HIT_SPLINE_POINT:
        return dragSplinePoint(d, plan);
    default:
        return false;
    }
}

namespace {

CKSegment* segmentOf(CKPath* path, POSITION at)
{
    return static_cast<CKSegment*>(path->getSegmentList()->GetAt(at));
}

} // namespace

void CKPathEditor::dragStartNode(const CKPoint& p, const CKVector& d, DragPlan& plan)
{
    CKObList* list = m_pPath->getSegmentList();
    plan.changeStart = true;
    plan.start = p;
    plan.moveHit = true;
    plan.hit = p;
    const POSITION head = list->GetHeadPosition();
    if (head == nullptr)
        return;
    std::unique_ptr<CKSegment> first(segmentOf(m_pPath, head)->duplicate());
    bool fitted = moveStartNode(first.get(), p, d);
    if (m_pPath->isClosed()) {
        const POSITION tail = list->GetTailPosition();
        if (tail == head) {
            // One segment both leaves and reaches the start node: one copy
            // takes both changes (two copies for one index would leave the
            // path with the second only).
            fitted = moveEndNode(first.get(), p, d) && fitted;
        } else {
            std::unique_ptr<CKSegment> last(segmentOf(m_pPath, tail)->duplicate());
            const bool lastFitted = moveEndNode(last.get(), p, d);
            plan.items.push_back({head, 0, std::move(first), fitted, DragPlan::MAIN});
            plan.items.push_back(
                {tail, static_cast<int>(list->GetCount()) - 1, std::move(last), lastFitted, DragPlan::AFTER});
            return;
        }
    }
    plan.items.push_back({head, 0, std::move(first), fitted, DragPlan::MAIN});
}

void CKPathEditor::dragEndNode(const CKPoint& p, const CKVector& d, DragPlan& plan)
{
    plan.moveHit = true;
    plan.hit = p;
    if (m_posSeg1 == nullptr)
        return;
    CKSegment* segment = segmentOf(m_pPath, m_posSeg1);
    std::unique_ptr<CKSegment> ending(segment->duplicate());
    const bool fitted = moveEndNode(ending.get(), isArc(segment) ? movedBy(segment->getEndPt(), d) : p, d);
    plan.items.push_back({m_posSeg1, segmentIndex(m_pPath, m_posSeg1), std::move(ending), fitted, DragPlan::MAIN});
    if (m_posSeg2 != nullptr) {
        CKSegment* next = segmentOf(m_pPath, m_posSeg2);
        std::unique_ptr<CKSegment> starting(next->duplicate());
        const CKPoint s = isArc(next) ? movedBy(static_cast<CKArcTo*>(next)->getStartPt(), d) : p;
        const bool nextFitted = moveStartNode(starting.get(), s, d);
        plan.items.push_back(
            {m_posSeg2, segmentIndex(m_pPath, m_posSeg2), std::move(starting), nextFitted, DragPlan::AFTER});
    }
}

void CKPathEditor::dragControl1(const CKPoint& p, DragPlan& plan)
{
    plan.moveHit = true;
    plan.hit = p;
    if (m_posSeg1 == nullptr)
        return;
    std::unique_ptr<CKSegment> copy(segmentOf(m_pPath, m_posSeg1)->duplicate());
    if (auto* curve = dynamic_cast<CKCurveTo*>(copy.get()))
        curve->setControlPt1(p);
    plan.items.push_back({m_posSeg1, segmentIndex(m_pPath, m_posSeg1), std::move(copy), true, DragPlan::MAIN});
}

void CKPathEditor::dragControl2(const CKPoint& p, DragPlan& plan)
{
    plan.moveHit = true;
    plan.hit = p;
    if (m_posSeg1 == nullptr)
        return;
    std::unique_ptr<CKSegment> copy(segmentOf(m_pPath, m_posSeg1)->duplicate());
    if (auto* curve = dynamic_cast<CKCurveTo*>(copy.get()))
        curve->setControlPt2(p);
    plan.items.push_back({m_posSeg1, segmentIndex(m_pPath, m_posSeg1), std::move(copy), true, DragPlan::MAIN});
}

bool CKPathEditor::dragSplinePoint(const CKVector& d, DragPlan& plan)
{
    if (m_posSeg1 == nullptr)
        return false;
    auto* spline = dynamic_cast<CKSplineTo*>(segmentOf(m_pPath, m_posSeg1));
    if (spline == nullptr)
        return false;
    std::unique_ptr<CKSplineTo> copy(spline->duplicate());
    copy->movePoint(d.x, d.y, m_nSplinePoint);
    plan.items.push_back({m_posSeg1, segmentIndex(m_pPath, m_posSeg1), std::move(copy), true, DragPlan::MAIN});
    return true;
}

bool CKPathEditor::dragArcMiddle(const CKPoint& p, DragPlan& plan)
{
    if (m_posSeg1 == nullptr)
        return false;
    std::unique_ptr<CKSegment> copy(segmentOf(m_pPath, m_posSeg1)->duplicate());
    if (auto* arc = dynamic_cast<CKArcTo*>(copy.get())) {
        // P is a point the new arc passes through; the hit point goes to
        // the new arc's true middle.
        if (!arc->createBy3PointOnArc(arc->getStartPt(), p, arc->getEndPt()))
            return false;
        plan.moveHit = true;
        plan.hit = getArcMidPoint(*arc);
    }
    plan.items.push_back({m_posSeg1, segmentIndex(m_pPath, m_posSeg1), std::move(copy), true, DragPlan::MAIN});
    return true;
}

void CKPathEditor::dragSegmentBody(const CKVector& d, DragPlan& plan)
{
    if (m_posSeg1 == nullptr)
        return;
    CKObList* list = m_pPath->getSegmentList();
    const bool closed = m_pPath->isClosed();
    const POSITION at = m_posSeg1;
    const bool first = at == list->GetHeadPosition();
    const bool last = at == list->GetTailPosition();
    std::unique_ptr<CKSegment> moved(segmentOf(m_pPath, at)->duplicate());
    const bool fitted = moveWhole(moved.get(), d);
    if (first || (last && closed)) {
        plan.changeStart = true;
        plan.start = movedBy(m_pPath->getStartPt(), d);
    }
    if (closed && first && last) {
        // A closed path of one segment: both ends are the start node, so
        // the segment moves whole with the start and the path shifts.
        plan.items.push_back({at, 0, std::move(moved), fitted, DragPlan::MAIN});
        return;
    }
    POSITION before = at;
    list->GetPrev(before);
    if (before == nullptr && closed)
        before = list->GetTailPosition();
    POSITION after = at;
    list->GetNext(after);
    if (after == nullptr && closed)
        after = list->GetHeadPosition();

    if (before != nullptr) {
        CKSegment* segment = segmentOf(m_pPath, before);
        std::unique_ptr<CKSegment> copy(segment->duplicate());
        const bool ok = moveEndNode(copy.get(), movedBy(segment->getEndPt(), d), d);
        plan.items.push_back({before, segmentIndex(m_pPath, before), std::move(copy), ok, DragPlan::BEFORE});
    }
    plan.items.push_back({at, segmentIndex(m_pPath, at), std::move(moved), fitted, DragPlan::MAIN});
    if (after != nullptr) {
        CKSegment* segment = segmentOf(m_pPath, after);
        std::unique_ptr<CKSegment> copy(segment->duplicate());
        const CKPoint start = isArc(segment) ? static_cast<CKArcTo*>(segment)->getStartPt()
                                             : getSegmentStartPoint(m_pPath, after);
        const bool ok = moveStartNode(copy.get(), movedBy(start, d), d);
        plan.items.push_back({after, segmentIndex(m_pPath, after), std::move(copy), ok, DragPlan::AFTER});
    }
}

void CKPathEditor::dragClosedPair(const CKVector& d, DragPlan& plan)
{
    if (m_posSeg1 == nullptr)
        return;
    CKObList* list = m_pPath->getSegmentList();
    const POSITION at = m_posSeg1;
    const POSITION other = at == list->GetHeadPosition() ? list->GetTailPosition() : list->GetHeadPosition();
    plan.changeStart = true;
    plan.start = movedBy(m_pPath->getStartPt(), d);
    std::unique_ptr<CKSegment> otherCopy(segmentOf(m_pPath, other)->duplicate());
    const bool otherFitted = moveWhole(otherCopy.get(), d);
    std::unique_ptr<CKSegment> moved(segmentOf(m_pPath, at)->duplicate());
    const bool fitted = moveWhole(moved.get(), d);
    plan.items.push_back({other, segmentIndex(m_pPath, other), std::move(otherCopy), otherFitted, DragPlan::BEFORE});
    plan.items.push_back({at, segmentIndex(m_pPath, at), std::move(moved), fitted, DragPlan::MAIN});
}

void CKPathEditor::commitDrag(const CKPoint& p, const CKVector& d)
{
    DragPlan plan;
    if (!planDrag(p, d, plan))
        return;
    // A body drag hands a failed arc refit over unchanged; the node drags
    // leave that arc out.
    const bool handUnfitted = m_nHitKind == HIT_SEGMENT;
    auto* op = new CKOpModifySegments(m_pDoc, m_pView, m_pPath, plan.changeStart, plan.start);
    for (DragPlan::Item& item : plan.items) {
        if (!item.fitted && !handUnfitted)
            continue;
        if (op->addSegment(item.index, item.segment.get()))
            item.segment.release();
    }
    m_pDoc->executeOperation(op);
    if (plan.moveHit)
        m_ptHit = plan.hit;
}

// ---------------------------------------------------------------- feedback

void CKPathEditor::showDrag(CDC* dc, CKTransformer& t, const CKVector& o, const CKVector& n)
{
    XorScope mix(dc);
    PenScope layer(dc, layerPen(m_pPath));
    if (m_bFirstMove) {
        showFirstMove(dc, t);
        m_bFirstMove = false;
    }
    // Each pass ends its strokes before and after it (selecting the pen in
    // force again), so that the pass that erases mixes exactly the pixels
    // the pass it erases mixed.
    const auto endStrokes = [dc] {
        if (CPen* pen = dc->GetCurrentPen())
            dc->SelectObject(pen);
    };
    for (const CKVector& offset : {o, n}) {
        DragPlan plan;
        endStrokes();
        if (planDrag(movedBy(m_ptHit, offset), offset, plan))
            showDragPass(dc, t, plan);
        endStrokes();
    }
}

void CKPathEditor::showDragPass(CDC* dc, CKTransformer& t, const DragPlan& plan)
{
    CPen wide(PS_SOLID, 2, layerColor(m_pPath));
    // The start of a replacement in the changed path.
    const auto startOf = [&](const DragPlan::Item& item) {
        if (item.index == 0)
            return plan.changeStart ? plan.start : m_pPath->getStartPt();
        for (const DragPlan::Item& other : plan.items) {
            if (other.index == item.index - 1)
                return other.segment->getEndPt();
        }
        return getSegmentStartPoint(m_pPath, item.at);
    };
    const bool pair = m_nHitKind == HIT_SEGMENT && isClosedPair();
    for (const DragPlan::Item& item : plan.items) {
        if (!item.fitted)
            continue;
        const CKPoint start = startOf(item);
        CKSegment* segment = item.segment.get();
        if (m_nHitKind != HIT_SEGMENT) {
            drawSegmentFeedback(dc, t, start, segment, &wide);
            continue;
        }
        if (item.role != DragPlan::MAIN) {
            drawSegmentFeedback(dc, t, start, segment, nullptr);
            continue;
        }
        drawSegmentFeedback(dc, t, start, segment, &wide);
        if (auto* curve = dynamic_cast<CKCurveTo*>(segment))
            drawCurveHandles(dc, t, start, *curve);
        if (pair)
            continue;
        if (auto* arc = dynamic_cast<CKArcTo*>(segment))
            drawSmallSquare(apply(t, getArcMidPoint(*arc)), dc);
        if (item.index == 0 && !m_pPath->isClosed())
            drawSmallSquare(apply(t, plan.start), dc);
    }
}

void CKPathEditor::showFirstMove(CDC* dc, CKTransformer& t)
{
    CKSegment* segment = m_posSeg1 != nullptr ? segmentOf(m_pPath, m_posSeg1) : nullptr;
    auto* arc = dynamic_cast<CKArcTo*>(segment);
    auto* spline = dynamic_cast<CKSplineTo*>(segment);
    switch (m_nHitKind) {
    case HIT_START_NODE:
    case HIT_END_NODE:
        drawFrame(apply(t, m_ptHit), dc);
        break;
    case HIT_ARC_MIDDLE:
        if (arc != nullptr)
            drawFrame(apply(t, getArcMidPoint(*arc)), dc);
        break;
    case HIT_SPLINE_POINT:
        if (spline != nullptr)
            drawSplinePoints(dc, t, *spline, m_nSplinePoint);
        break;
    case HIT_SEGMENT:
        if (spline != nullptr)
            drawSplinePoints(dc, t, *spline, m_nSplinePoint);
        else if (arc != nullptr && isClosedPair())
            drawSmallSquare(apply(t, getArcMidPoint(*arc)), dc);
        break;
    default:
        break;
    }
}
