// Adding and deleting nodes and deleting segments in the node editor.
// Add Node replaces the path by an edited copy (appended at the end of the
// root's children); Delete Node and Delete Segment change the path through
// the segment-list operations.
#include <memory>

#include "orvex/document/document.h"
#include "orvex/document/spline_to.h"
#include "orvex/editing/operation.h"
#include "orvex/editing/operation_view.h"
#include "orvex/editing/path_editor.h"
#include "orvex/editing/path_operations.h"
#include "shapecore/model/arc_to.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"

// Projects the hit point onto the segment and makes the two halves that meet there as new objects,
// which the caller owns. The segment itself is left in place, and m_ptHit moves to the projected
// point only when both halves are made. The result is the index of the hit Bezier piece for a
// spline and -1 for everything else, failures included, so a caller has to recognise a failure by
// the null halves.
int CKPathEditor::splitSegmentAt(const CKPoint& start, CKSegment* segment, CKSegment*& first, CKSegment*& second)
{
    first = nullptr;
    second = nullptr;
    if (auto* line = dynamic_cast<CKLineTo*>(segment)) {
        double d = 0, t = 0;
        CKPoint m;
        line->minDistPt2Ln(start, m_ptHit, &d, &t, &m);
        auto* head = new CKLineTo;
        // Only the first half needs the start point: a line is built from its end alone, and the
        // second half begins wherever the first one stops in the list.
        line->subDivide(start, t, *head);
        first = head;
        second = new CKLineTo(line->getEndPt());
        m_ptHit = m;
        return -1;
    }
    if (auto* curve = dynamic_cast<CKCurveTo*>(segment)) {
        double d = 0, t = 0;
        CKPoint m;
        if (!curve->minDistPt2Cv(start, m_ptHit, &d, &t, &m))
            return -1;
        auto left = std::make_unique<CKCurveTo>();
        auto right = std::make_unique<CKCurveTo>();
        curve->subDivide(start, t, *left, *right);
        first = left.release();
        second = right.release();
        m_ptHit = m;
        return -1;
    }
    if (auto* arc = dynamic_cast<CKArcTo*>(segment)) {
        const CKPoint m = projectOntoArc(*arc, m_ptHit);
        auto* head = new CKArcTo(start, m, arc->getCenter());
        auto* tail = new CKArcTo(m, arc->getEndPt(), arc->getCenter());
        // Both halves keep the arc's direction as well as its centre; with the wrong direction a
        // half would sweep the other way round between its two points.
        head->setCounterClockwise(arc->getCounterClockwise());
        tail->setCounterClockwise(arc->getCounterClockwise());
        first = head;
        second = tail;
        m_ptHit = m;
        return -1;
    }
    if (auto* spline = dynamic_cast<CKSplineTo*>(segment)) {
        double d = 0, t = 0;
        int piece = 0;
        CKPoint m;
        if (!spline->minDistPt2Spline(m_ptHit, d, piece, t, m))
            return -1;
        // The smart pointers hold the halves until subdivide() has succeeded, so a failed split
        // frees them and leaves first and second null.
        auto left = std::make_unique<CKCurveTo>();
        auto right = std::make_unique<CKCurveTo>();
        if (!spline->subdivide(piece, t, *left, *right))
            return -1;
        first = left.release();
        second = right.release();
        m_ptHit = m;
        return piece;
    }
    return -1;
}

void CKPathEditor::insertNode()
{
    if (m_nHitKind != HIT_SEGMENT || m_pPath == nullptr || m_pPath->getSegmentList() == nullptr ||
        m_posSeg1 == nullptr)
        return;
    // The hit position belongs to the original path's list, so the segment is found again in the
    // duplicate by its index.
    const int b = segmentIndex(m_pPath, m_posSeg1);
    const CKPoint s = getSegmentStartPoint(m_pPath, m_posSeg1);
    CKSegment* first = nullptr;
    CKSegment* second = nullptr;
    const int piece =
        splitSegmentAt(s, static_cast<CKSegment*>(m_pPath->getSegmentList()->GetAt(m_posSeg1)), first, second);
    // A half that is not released into the copy's list is freed here, on the early return as well
    // as when the index finds no segment.
    std::unique_ptr<CKSegment> firstOwned(first);
    std::unique_ptr<CKSegment> secondOwned(second);
    if (first == nullptr || second == nullptr) {
        m_nHitKind = HIT_END_NODE;
        return;
    }

    CKPath* copy = m_pPath->duplicate();
    CKObList* list = copy->getSegmentList();
    const POSITION c = list != nullptr ? list->FindIndex(b) : nullptr;
    if (c != nullptr) {
        if (piece < 0) {
            // Both inserts go before the same node, so the list reads first half, second half, old
            // segment until the old one is removed below.
            list->InsertBefore(c, firstOwned.release());
            list->InsertBefore(c, secondOwned.release());
        } else {
            // The spline becomes its Bezier pieces, the hit one split in two.
            CKObList pieces;
            auto* spline = static_cast<CKSegment*>(list->GetAt(c));
            spline->toCurve(pieces, nullptr, nullptr);
            int index = 0;
            // The index counts the pieces as they come off the list. With four pieces and piece 2
            // hit, pieces 0 and 1 go in, then the two halves, then piece 3: five segments stand
            // where the spline was.
            while (!pieces.IsEmpty()) {
                auto* bezier = static_cast<CKSegment*>(pieces.RemoveHead());
                if (index++ == piece) {
                    delete bezier;
                    list->InsertBefore(c, firstOwned.release());
                    list->InsertBefore(c, secondOwned.release());
                } else {
                    list->InsertBefore(c, bezier);
                }
            }
        }
        delete static_cast<CKSegment*>(list->GetAt(c));
        list->RemoveAt(c);
        copy->syncParent(copy->getParent());
        copy->invalidateBBox();
    }

    auto* toAdd = new CKObList;
    toAdd->AddTail(copy);
    auto* toDelete = new CKObList;
    toDelete->AddTail(m_pPath);
    m_pDoc->executeOperation(
        new CKOpAddAndDelElement(m_pDoc, m_pView, m_pDoc->getRootCompound(), nullptr, toAdd, toDelete));

    m_pDoc->clearSelection();
    m_pView->setMode(MODE_NODE_EDIT);
    if (list != nullptr) {
        m_posSeg1 = list->FindIndex(b);
        m_posLastSeg1 = m_posSeg1;
        m_posSeg2 = list->FindIndex(b + 1);
    }
    m_nHitKind = HIT_END_NODE;
}

void CKPathEditor::deleteNode()
{
    if (m_nHitKind != HIT_END_NODE || m_pPath == nullptr || m_pPath->getSegmentList() == nullptr ||
        m_posSeg1 == nullptr)
        return;
    const int count = m_pPath->getSegmentCount();
    if (count < 2 || (count == 2 && m_pPath->isClosed())) {
        m_nHitKind = 0;
        return;
    }
    const int b = segmentIndex(m_pPath, m_posSeg1);
    auto* op = new CKOpDeleteNote(m_pDoc, m_pView, m_pPath);
    op->addRemoval(m_posSeg1);
    m_pDoc->executeOperation(op);

    CKObList* list = m_pPath->getSegmentList();
    // Removing the last segment leaves index b past the end, so the one before it is tried. In an
    // open path of 4 segments with b = 3, three remain, FindIndex(3) gives null and index 2 is
    // taken.
    m_posSeg1 = list->FindIndex(b);
    if (m_posSeg1 == nullptr)
        m_posSeg1 = list->FindIndex(b - 1);
    // The operation gives the path new list nodes: the second position no
    // longer names a segment, and a selected segment has none.
    m_posSeg2 = nullptr;
    m_nHitKind = HIT_SEGMENT;
}

void CKPathEditor::deleteSelectedSegment()
{
    if (!m_bSelected || m_nHitKind != HIT_SEGMENT || m_pPath == nullptr || m_posSeg1 == nullptr)
        return;
    // An only segment takes the whole path with it, since the segment operation would leave a path
    // with an empty list in the document.
    if (m_pPath->getSegmentCount() > 1) {
        m_pDoc->executeOperation(new CKOpDeleteSegment(m_pDoc, m_pView, m_pPath, m_posSeg1));
    } else {
        auto* list = new CKObList;
        list->AddTail(m_pPath);
        m_pDoc->executeOperation(new CKOpDeleteElements(m_pDoc, m_pView, list));
    }
    // The position held here named a node of a list that has been replaced, or of a path that is
    // gone from the document, so the hit must not be used again.
    reset();
}
