// The node editor's structural commands: To Curve, To Line, Separate and
// Connect, each one operation executed through the document's history, and
// the Connect rubber band.
#include <memory>

#include "orvex/document/document.h"
#include "orvex/editing/operation_view.h"
#include "orvex/editing/path_editor.h"
#include "orvex/editing/path_editor_draw.h"
#include "orvex/editing/path_operations.h"
#include "platform/dc.h"
#include "platform/pen.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"

using namespace path_editor_draw;

namespace {

// A null position gives a null segment, so a caller that dereferences the result must have ruled
// that out first.
CKSegment* segmentOf(CKPath* path, POSITION position)
{
    return position != nullptr ? static_cast<CKSegment*>(path->getSegmentList()->GetAt(position)) : nullptr;
}

} // namespace

// Merges the two segments that meet at the selected node into one Bezier with both control points
// on that node. The curve is pulled towards the node without reaching it: from (0,0) over node
// (10,10) to (20,0) its middle is (10,7.5).
void CKPathEditor::convertToCurve()
{
    if (!canConvertToCurve())
        return;
    CKObList* list = m_pPath->getSegmentList();
    const CKPoint node = segmentOf(m_pPath, m_posSeg1)->getEndPt();
    // Both end points are read before the operation runs, because the second segment is then
    // removed.
    const CKPoint end = segmentOf(m_pPath, m_posSeg2)->getEndPt();
    // At the start node of a closed path the path then starts at E.
    const bool changeStart = m_posSeg2 == list->GetHeadPosition();
    auto* op = new CKOpChangeToCurve(m_pDoc, m_pView, m_pPath, changeStart, end);
    op->addChange(m_posSeg1, new CKCurveTo(node, node, end), CKOpModifySegmentsInPath::CHANGE_REPLACE);
    op->addRemoval(m_posSeg2);
    m_pDoc->executeOperation(op);
    // The second segment has left the path, so its position must not be used again; the selection
    // becomes the merged segment.
    m_posSeg2 = nullptr;
    m_nHitKind = HIT_SEGMENT;
}

// The line takes over the old segment's end point, so the segment after it still starts where it
// did.
void CKPathEditor::convertToLine()
{
    if (!canConvertToLine())
        return;
    const CKPoint end = segmentOf(m_pPath, m_posSeg1)->getEndPt();
    auto* op = new CKOpModifySegments(m_pDoc, m_pView, m_pPath, false, end);
    op->addSegment(segmentIndex(m_pPath, m_posSeg1), new CKLineTo(end));
    m_pDoc->executeOperation(op);
}

// With nothing selected a press only selects; a press on the path already selected separates it at
// the place hit.
void CKPathEditor::onSeparateLButtonDown(UINT /*flags*/, const POINT& point)
{
    if (m_bSelected) {
        hitTest(point);
        if (isSamePath() && m_bSelected)
            separateAtSelection();
    } else {
        m_pPath = nullptr;
        hitTest(point);
    }
    // Recorded last, because a separation moves m_posSeg1 to the tail segment.
    m_posLastSeg1 = m_posSeg1;
}

void CKPathEditor::separateAtSelection()
{
    if (m_pPath == nullptr || m_posSeg1 == nullptr)
        return;
    // Either end of an open path has a segment on one side only, so there is nothing to part.
    if ((m_nHitKind == HIT_START_NODE && !m_pPath->isClosed()) || (m_nHitKind == HIT_END_NODE && m_posSeg2 == nullptr))
        return;
    if (m_nHitKind == HIT_SEGMENT || m_nHitKind == HIT_ARC_MIDDLE) {
        CKSegment* segment = segmentOf(m_pPath, m_posSeg1);
        CKSegment* first = nullptr;
        CKSegment* second = nullptr;
        // The two halves belong to this method until the operation takes them; if either is
        // missing, whichever was made is deleted and the path stays whole.
        const int piece = splitSegmentAt(getSegmentStartPoint(m_pPath, m_posSeg1), segment, first, second);
        if (first != nullptr && second != nullptr) {
            m_pDoc->executeOperation(
                new CKOpDivideSegment(m_pDoc, m_pView, m_pPath, m_posSeg1, piece, first, second));
        } else {
            delete first;
            delete second;
        }
    } else if (m_nHitKind == HIT_START_NODE || m_nHitKind == HIT_END_NODE) {
        m_pDoc->executeOperation(new CKOpDivideNote(m_pDoc, m_pView, m_pPath, m_posSeg1, m_nHitKind));
    }
    // The selection moves to the end of the path under edit, so that the
    // next click on it separates again.
    CKObList* list = m_pPath->getSegmentList();
    m_ptHit = m_pPath->getEndPt();
    m_posSeg1 = list != nullptr ? list->GetTailPosition() : nullptr;
    m_posSeg2 = nullptr;
    m_nHitKind = HIT_END_NODE;
}

// Works in two presses: the first stores an end of an open path, the second joins another end to
// it. Inner nodes are ignored; an end node counts as the path's last only when no second segment
// follows it.
void CKPathEditor::onConnectLButtonDown(UINT /*flags*/, const POINT& point)
{
    hitTest(point);
    if (!m_bSelected || m_pPath == nullptr || m_pPath->isClosed())
        return;
    const bool startNode = m_nHitKind == HIT_START_NODE;
    const bool endNode = m_nHitKind == HIT_END_NODE && m_posSeg2 == nullptr;
    if (!startNode && !endNode)
        return;
    if (!m_bConnectPicked) {
        m_bConnectPicked = true;
        m_nConnectFirstKind = m_nHitKind;
        // Both ends of the rubber band start at the pick, so the band has no length yet.
        m_ptConnectFirst = m_ptConnectLast = m_ptHit;
        m_pConnectFirstPath = m_pPath;
        return;
    }
    m_pConnectSecondPath = m_pPath;
    m_ptConnectLast = m_ptHit;
    // The same end picked twice (equal on the screen) keeps the first pick.
    const CKPoint first = apply(pathToClient(m_pConnectFirstPath), m_ptConnectFirst);
    // Each point is in its own path's coordinates, so the two can be compared only after each goes
    // through its own path's mapping.
    const CKPoint second = apply(pathToClient(m_pConnectSecondPath), m_ptConnectLast);
    if (first == second)
        return;
    m_bConnectPicked = false;
    // Two different ends of the same path close it; ends of two paths join them.
    if (m_pConnectFirstPath == m_pConnectSecondPath) {
        CObList paths;
        paths.AddTail(m_pConnectFirstPath);
        m_pDoc->executeOperation(new CKOpClosePath(m_pDoc, m_pView, &paths));
    } else {
        const bool secondAtStart = m_nHitKind == HIT_START_NODE;
        const bool firstAtStart = m_nConnectFirstKind == HIT_START_NODE;
        // The kind names the second pick's end before the first's, matching the order of the paths
        // passed below. A first pick at an end node and a second at a start node give START_END.
        const int kind = secondAtStart ? (firstAtStart ? CKOpConnectPath::START_START : CKOpConnectPath::START_END)
                                       : (firstAtStart ? CKOpConnectPath::END_START : CKOpConnectPath::END_END);
        m_pDoc->executeOperation(
            new CKOpConnectPath(m_pDoc, m_pView, m_pConnectSecondPath, m_pConnectFirstPath, kind));
    }
    m_pDoc->clearSelection();
    reset();
}

// Erases the previous band by drawing it again, then draws one from the first pick to the cursor.
// The caller passes first as true when no band is on the screen yet, or the erasing stroke would
// leave a line behind.
void CKPathEditor::onConnectMouseMove(CDC* dc, CKTransformer* view, const POINT& point, bool first)
{
    if (!m_bConnectPicked || dc == nullptr || m_pConnectFirstPath == nullptr)
        return;
    // XOR with white inverts the pixels, so a second identical stroke restores them. The
    // transparent background keeps the gaps between the dots untouched.
    const int mix = dc->SetROP2(R2_XORPEN);
    const int background = dc->SetBkMode(TRANSPARENT);
    auto pen = std::make_unique<CPen>(PS_DOT, 0, RGB(255, 255, 255));
    CPen* previous = dc->SelectObject(pen.get());
    // The first pick's path's own transformer followed by the view's.
    CKTransformer t = flatten(m_pConnectFirstPath->getTransformer());
    if (view != nullptr) {
        const CKTransformer terms = flatten(view);
        t.transformedBy(&terms);
    } else {
        // Without a view the path's own transformer is dropped too, and the points are drawn as
        // they are.
        t = CKTransformer();
    }
    const CKPoint from = apply(t, m_ptConnectFirst);
    if (!first)
        drawLine(dc, from, apply(t, m_ptConnectLast));
    const CKPoint cursor(point.x, point.y);
    drawLine(dc, from, cursor);
    // The cursor is stored in the path's coordinates, so that the next call maps it forward again
    // to find the line to erase. If the mapping has no inverse, the old point stays.
    CKTransformer back;
    if (invert(t, back))
        m_ptConnectLast = apply(back, cursor);
    // The pen must leave the device context before it is destroyed at the end of this method.
    dc->SelectObject(previous != nullptr ? previous : &defaultPen());
    dc->SetROP2(mix);
    dc->SetBkMode(background);
}
