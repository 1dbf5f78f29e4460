/*
 * Carries out changes to the segments of paths as operations that can be undone and redone. One
 * family installs a newly built segment list and keeps the path's original, so undo and redo are
 * the same swap of list and start point; another lets the path work on duplicates while the
 * originals wait in a saved list; a third swaps single segments by index. Changes that split, join
 * or remove whole paths run add or delete operations inside, which the outer operation owns and
 * takes through undo and redo with it. Segments pass between operation and path at these steps,
 * and m_iState tells several destructors which side owns them. So execute() has to come first,
 * with undo() and redo() alternating after it.
 */
#include "orvex/editing/path_operations.h"

#include <cmath>
#include <unordered_map>

#include "orvex/document/document.h"
#include "orvex/document/spline_to.h"
#include "orvex/editing/operation_view.h"
#include "shapecore/model/arc_to.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/math_util.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"
#include "shapecore/model/transformer.h"

// The second argument names the direct base class, as in MFC, so a runtime type test for the base
// also accepts the derived operations. It has to follow the class declaration when a base changes.
IMPLEMENT_DYNAMIC(CKOpExchangeSegList, CKOperation)
IMPLEMENT_DYNAMIC(CKOpChangePathSegments, CKOpExchangeSegList)
IMPLEMENT_DYNAMIC(CKOpDeleteSegment, CKOpExchangeSegList)
IMPLEMENT_DYNAMIC(CKOpDivideNote, CKOpExchangeSegList)
IMPLEMENT_DYNAMIC(CKOpDivideSegment, CKOpExchangeSegList)
IMPLEMENT_DYNAMIC(CKOpModifySegmentsInPath, CKOperation)
IMPLEMENT_DYNAMIC(CKOpChangeToCurve, CKOpModifySegmentsInPath)
IMPLEMENT_DYNAMIC(CKOpDeleteNote, CKOpModifySegmentsInPath)
IMPLEMENT_DYNAMIC(CKOpModifySegments, CKOperation)
IMPLEMENT_DYNAMIC(CKOpClosePath, CKOperation)
IMPLEMENT_DYNAMIC(CKOpConnectPath, CKOperation)

namespace {

// How often an arc refit is tried before the arc gives way to a line.
constexpr int kMaxArcFits = 100;
// Added to x and to y of the end point, so that two ends made from one node do not lie on the same
// spot.
constexpr double kNudge = 0.1;
// Added to the x of an arc's middle point after each try at refitting it.
constexpr double kMiddleShift = 1.0;

// The path's segment list, made when the path has none.
CKObList* segmentsOf(CKPath* path)
{
    // addSegment() makes the list as a side effect. RemoveAll() only unlinks the placeholder,
    // which is why it is deleted by hand afterwards.
    if (path->getSegmentList() == nullptr) {
        auto* placeholder = new CKLineTo;
        path->addSegment(placeholder);
        path->getSegmentList()->RemoveAll();
        delete placeholder;
    }
    return path->getSegmentList();
}

// Has to run after segments reach a path's list from elsewhere, because swapping lists moves the
// pointers but leaves each segment's parent as it was.
void adoptSegments(CKPath* path)
{
    if (CKObList* list = path->getSegmentList()) {
        for (POSITION pos = list->GetHeadPosition(); pos != nullptr;) {
            if (auto* segment = dynamic_cast<CKSegment*>(list->GetNext(pos)))
                segment->setParent(path);
        }
    }
}

// Appends duplicates of the segments from `from` up to, not including,
// `stop` (null: the end).
void appendDuplicates(CKObList& out, const CKObList* list, POSITION from, POSITION stop)
{
    for (POSITION pos = from; pos != nullptr && pos != stop;) {
        auto* segment = static_cast<CKSegment*>(list->GetNext(pos));
        out.AddTail(segment->duplicate());
    }
}

// Hands the objects over in order and leaves `from` empty, so each has one owning list throughout.
void moveAll(CKObList& from, CKObList& to)
{
    while (!from.IsEmpty())
        to.AddTail(from.RemoveHead());
}

// GetNext() advances only the local copy of the position, so the caller's own position still names
// the same node. The result is null after the tail.
POSITION nextOf(const CKObList* list, POSITION pos)
{
    list->GetNext(pos);
    return pos;
}

// Where the segment at the position starts: the end of the one before, or
// the path's start point.
CKPoint segmentStart(CKPath* path, POSITION position)
{
    const CKObList* list = path->getSegmentList();
    POSITION prev = position;
    list->GetPrev(prev);
    if (prev == nullptr)
        return path->getStartPt();
    return static_cast<CKSegment*>(const_cast<CObject*>(list->GetAt(prev)))->getEndPt();
}

// The point on the arc halfway along its sweep, which together with the two ends fixes the arc for
// a refit. For centre (0, 0), radius 10 and a counterclockwise sweep from 0 to pi/2 the middle
// angle is pi/4, giving about (7.07, 7.07).
CKPoint arcMiddle(const CKArcTo& arc)
{
    const double mid = CKMathUtil::getMidAngle(arc.getStartAngle(), arc.getEndAngle(), arc.getCounterClockwise());
    const CKPoint centre = arc.getCenter();
    return CKPoint(centre.x + arc.getRadius() * std::cos(mid), centre.y + arc.getRadius() * std::sin(mid));
}

} // namespace

// Moves the segment's end by kNudge in both axes. The caller must go on with the returned pointer,
// since an arc that cannot be refitted is deleted and a line comes back in its place. Null gives
// null, and a segment of another type comes back unchanged.
CKSegment* nudgeSegmentEnd(CKSegment* segment)
{
    if (segment == nullptr)
        return nullptr;
    const CKPoint end = segment->getEndPt();
    const CKPoint moved(end.x + kNudge, end.y + kNudge);
    if (auto* line = dynamic_cast<CKLineTo*>(segment)) {
        line->setEndPt(moved);
    } else if (auto* curve = dynamic_cast<CKCurveTo*>(segment)) {
        curve->setEndPt(moved);
    } else if (auto* spline = dynamic_cast<CKSplineTo*>(segment)) {
        spline->setLastPoint(moved);
    } else if (auto* arc = dynamic_cast<CKArcTo*>(segment)) {
        // Middle and start are read before the loop, so that every try works from the original arc
        // even if an earlier try has altered it.
        const CKPoint middle = arcMiddle(*arc);
        const CKPoint start = arc->getStartPt();
        // Each try moves the end further out while start and middle stay. For an end at (20, 5)
        // the candidates are (20.1, 5.1), (20.2, 5.2) and so on up to (30, 15) at the hundredth.
        for (int attempt = 1; attempt <= kMaxArcFits; ++attempt) {
            const CKPoint candidate(end.x + kNudge * attempt, end.y + kNudge * attempt);
            if (arc->createBy3PointOnArc(start, middle, candidate))
                return arc;
        }
        // No circle passes (its points coincide): a line to the moved end.
        auto* replacement = new CKLineTo(moved);
        replacement->setParent(arc->getParent());
        delete arc;
        return replacement;
    }
    return segment;
}

// ------------------------------------------------------ CKOpExchangeSegList

CKOpExchangeSegList::CKOpExchangeSegList(CKDoc* doc, IKOperationView* view, CKPath* path)
    : CKOperation(doc, view), m_Segments(10), m_pPath(path), m_ptStart(path->getStartPt())
{
    // These are the path's own segments, only borrowed until execute() installs another list.
    if (CKObList* list = path->getSegmentList()) {
        for (POSITION pos = list->GetHeadPosition(); pos != nullptr;)
            m_Segments.AddTail(list->GetNext(pos));
    }
}

// An operation that has not run holds borrowed pointers, so they are dropped without deleting the
// segments the path still uses.
CKOpExchangeSegList::~CKOpExchangeSegList()
{
    if (m_iState == STATE_NEW)
        m_Segments.RemoveAll();
}

// Swaps start point and segment list between path and operation. A second call restores the first
// state, so undo() and redo() can both use it. The parents are set again because the incoming
// segments may have been adopted by nothing since they were made.
void CKOpExchangeSegList::exchange()
{
    const CKPoint start = m_pPath->getStartPt();
    m_pPath->setStartPt(m_ptStart);
    m_ptStart = start;
    segmentsOf(m_pPath)->SwapContents(m_Segments);
    adoptSegments(m_pPath);
    m_pPath->invalidateBBox();
}

// Puts the new segments into the path and keeps the path's previous list for undo; the list passed
// in ends up empty. The start point is not touched here, so callers must already have set the new
// one and left the old one in m_ptStart.
void CKOpExchangeSegList::installSegments(CKObList& segments)
{
    CKObList* list = segmentsOf(m_pPath);
    // The borrowed pointers have to go before the swap; otherwise they would land in the path's
    // list and be passed on from there.
    m_Segments.RemoveAll();
    m_Segments.SwapContents(*list);
    list->SwapContents(segments);
    adoptSegments(m_pPath);
    m_pPath->invalidateBBox();
}

CKPoint CKOpExchangeSegList::startOfSegment(POSITION position) const
{
    return segmentStart(m_pPath, position);
}

// Makes a second path from the given segments and adds it to the document at once. The segments
// move into the new path and leave the list empty. The add operation is handed back through sub,
// and the caller has to keep it for undo, redo and deletion.
void CKOpExchangeSegList::splitOff(const CKPoint& start, CKObList& segments, CKOpAddElements*& sub)
{
    // The mode is read before the add and set again after clearSelection(), so that splitting a
    // path leaves the view in the mode it had.
    const DWORD mode = m_pView != nullptr ? m_pView->getMode() : 0;
    CKPath* part = m_pPath->duplicate();
    CKObList* list = segmentsOf(part);
    // The duplicate brings copies of all the path's segments, which are deleted to make room for
    // the split-off ones; only the rest of the path's properties are wanted.
    list->DeleteAll();
    list->SwapContents(segments);
    adoptSegments(part);
    part->setStartPt(start);
    part->invalidateBBox();
    auto* added = new CKObList;
    added->AddTail(part);
    sub = new CKOpAddElements(m_pDoc, m_pView, m_pDoc != nullptr ? m_pDoc->getRootCompound() : nullptr, nullptr,
                              added);
    sub->execute();
    if (m_pDoc != nullptr)
        m_pDoc->clearSelection();
    if (m_pView != nullptr)
        m_pView->setMode(mode);
}

void CKOpExchangeSegList::undo()
{
    exchange();
    m_iState = STATE_UNDONE;
}

void CKOpExchangeSegList::redo()
{
    exchange();
    m_iState = STATE_REDONE;
}

// Undoes the inner operation before the list swap. It is null when the change needed no second
// path or deletion.
void CKOpExchangeSegList::undoWith(CKOperation* sub)
{
    if (sub != nullptr)
        sub->undo();
    // The qualified call matters: the derived undo() calls this method, so a virtual call here
    // would recurse without end. The same holds for redo() below.
    CKOpExchangeSegList::undo();
}

void CKOpExchangeSegList::redoWith(CKOperation* sub)
{
    if (sub != nullptr)
        sub->redo();
    CKOpExchangeSegList::redo();
}

// --------------------------------------------------- CKOpChangePathSegments

CKOpChangePathSegments::CKOpChangePathSegments(CKDoc* doc, IKOperationView* view, CKPath* path,
                                               const CObList* segments, const CKPoint& start)
    : CKOpExchangeSegList(doc, view, path), m_NewSegments(10)
{
    // Replaces the old start point stored by the base constructor with the new one; execute()
    // swaps it with the path's.
    m_ptStart = start;
    if (segments != nullptr) {
        for (POSITION pos = segments->GetHeadPosition(); pos != nullptr;)
            m_NewSegments.AddTail(const_cast<CObject*>(segments->GetNext(pos)));
    }
}

// Before execute() the new segments belong to this operation and are deleted with it. Afterwards
// they have gone to the path or, after an undo, to m_Segments, so here only the pointers are
// dropped.
CKOpChangePathSegments::~CKOpChangePathSegments()
{
    if (m_iState == STATE_NEW)
        m_NewSegments.DeleteAll();
    else
        m_NewSegments.RemoveAll();
    delete m_pDelete;
}

void CKOpChangePathSegments::execute()
{
    const CKPoint start = m_pPath->getStartPt();
    m_pPath->setStartPt(m_ptStart);
    m_ptStart = start;
    // installSegments() empties the list it is given. Passing m_NewSegments itself would make the
    // test below succeed for every change and delete the path.
    CKObList fresh(m_NewSegments);
    installSegments(fresh);
    // A path left without segments is taken out of the document as well, and undo brings it back
    // through m_pDelete.
    if (m_NewSegments.IsEmpty()) {
        auto* gone = new CKObList;
        gone->AddTail(m_pPath);
        m_pDelete = new CKOpDeleteElements(m_pDoc, m_pView, gone);
        m_pDelete->execute();
    }
    m_iState = STATE_DONE;
}

void CKOpChangePathSegments::undo()
{
    undoWith(m_pDelete);
}

void CKOpChangePathSegments::redo()
{
    redoWith(m_pDelete);
}

// -------------------------------------------------------- CKOpDeleteSegment

CKOpDeleteSegment::CKOpDeleteSegment(CKDoc* doc, IKOperationView* view, CKPath* path, POSITION position)
    : CKOpExchangeSegList(doc, view, path), m_Position(position)
{
}

CKOpDeleteSegment::~CKOpDeleteSegment()
{
    delete m_pAdd;
}

// Builds the remaining list from duplicates, because the originals move to m_Segments as the state
// to return to. Which segments stay, and in what order, depends on where the deleted one lies and
// whether the path is closed.
void CKOpDeleteSegment::execute()
{
    m_ptStart = m_pPath->getStartPt();
    const CKObList* list = m_pPath->getSegmentList();
    auto* deleted = static_cast<CKSegment*>(const_cast<CObject*>(list->GetAt(m_Position)));
    const POSITION after = nextOf(list, m_Position);
    CKObList fresh;
    // An only segment is head and tail at once and is handled here: nothing follows it, so the new
    // list is empty.
    if (m_Position == list->GetHeadPosition()) {
        m_pPath->setStartPt(deleted->getEndPt());
        appendDuplicates(fresh, list, after, nullptr);
    } else if (m_Position == list->GetTailPosition()) {
        appendDuplicates(fresh, list, list->GetHeadPosition(), m_Position);
    } else if (m_pPath->isClosed()) {
        // Opened at the deleted segment, running on from right after it.
        m_pPath->setStartPt(deleted->getEndPt());
        // With segments A B C D and B deleted, the path starts at B's end and runs C D A. D ends
        // at the old start point, where A begins, so the order stays connected.
        appendDuplicates(fresh, list, after, nullptr);
        appendDuplicates(fresh, list, list->GetHeadPosition(), m_Position);
    } else {
        CKObList rest;
        // With an open path A B C D and C deleted, D becomes a path of its own starting at C's
        // end, and this path keeps A B.
        appendDuplicates(rest, list, after, nullptr);
        splitOff(deleted->getEndPt(), rest, m_pAdd);
        appendDuplicates(fresh, list, list->GetHeadPosition(), m_Position);
    }
    installSegments(fresh);
    m_iState = STATE_DONE;
}

void CKOpDeleteSegment::undo()
{
    undoWith(m_pAdd);
}

void CKOpDeleteSegment::redo()
{
    redoWith(m_pAdd);
}

// ----------------------------------------------------------- CKOpDivideNote

CKOpDivideNote::CKOpDivideNote(CKDoc* doc, IKOperationView* view, CKPath* path, POSITION position, int kind)
    : CKOpExchangeSegList(doc, view, path), m_Position(position), m_iKind(kind)
{
}

CKOpDivideNote::~CKOpDivideNote()
{
    delete m_pAdd;
}

// Separates the path at the end of the given segment. A closed path A B C D divided at the end
// node of B starts there and runs C D A B; an open one keeps A B and gives C D to a new path. The
// end of B is nudged in both cases, as otherwise it would lie exactly on the start of what
// follows.
void CKOpDivideNote::execute()
{
    m_ptStart = m_pPath->getStartPt();
    const CKObList* list = m_pPath->getSegmentList();
    auto* divided = static_cast<CKSegment*>(const_cast<CObject*>(list->GetAt(m_Position)));
    const POSITION after = nextOf(list, m_Position);
    CKObList fresh;
    if (m_pPath->isClosed()) {
        if (m_iKind == HIT_END_NODE)
            m_pPath->setStartPt(divided->getEndPt());
        appendDuplicates(fresh, list, after, nullptr);
    } else {
        // An open path's own ends divide nothing.
        if (m_iKind == HIT_START_NODE || m_Position == list->GetTailPosition())
            return;
        CKObList rest;
        appendDuplicates(rest, list, after, nullptr);
        splitOff(divided->getEndPt(), rest, m_pAdd);
    }
    appendDuplicates(fresh, list, list->GetHeadPosition(), m_Position);
    // The duplicate is nudged and not the original, which undo puts back with its end unmoved.
    fresh.AddTail(nudgeSegmentEnd(divided->duplicate()));
    installSegments(fresh);
    m_iState = STATE_DONE;
}

void CKOpDivideNote::undo()
{
    // execute() may have returned without a change, with the state still new and m_Segments still
    // borrowing the path's segments. A swap would then mark those shared segments as the
    // operation's own.
    if (m_iState == STATE_NEW)
        return;
    undoWith(m_pAdd);
}

void CKOpDivideNote::redo()
{
    if (m_iState == STATE_NEW)
        return;
    redoWith(m_pAdd);
}

// -------------------------------------------------------- CKOpDivideSegment

CKOpDivideSegment::CKOpDivideSegment(CKDoc* doc, IKOperationView* view, CKPath* path, POSITION position,
                                     int pieceIndex, CKSegment* first, CKSegment* second)
    : CKOpExchangeSegList(doc, view, path), m_Position(position), m_iPieceIndex(pieceIndex), m_pFirst(first),
      m_pSecond(second)
{
}

// Null once execute() has handed the halves to a path, so only halves that were never used are
// deleted here.
CKOpDivideSegment::~CKOpDivideSegment()
{
    delete m_pFirst;
    delete m_pSecond;
    delete m_pAdd;
}

// Replaces the divided segment by its two halves and separates the path between them. The second
// half starts the part after the cut and the first half ends the part before it; in a closed path
// both parts form one open run from the cut round to the cut.
void CKOpDivideSegment::execute()
{
    m_ptStart = m_pPath->getStartPt();
    const CKObList* list = m_pPath->getSegmentList();
    auto* divided = static_cast<CKSegment*>(const_cast<CObject*>(list->GetAt(m_Position)));
    const POSITION after = nextOf(list, m_Position);
    // Read before the first half is nudged, since the second half has to start at the true cut.
    const CKPoint split = m_pFirst->getEndPt();
    CKObList before;
    CKObList afterPieces;
    if (m_iPieceIndex >= 0) {
        CKObList pieces;
        // Looked up before the path's start point changes below, because for the first segment of
        // the list it is that very point.
        CKPoint start = startOfSegment(m_Position);
        divided->toCurve(pieces, &start, nullptr);
        // The hit piece is dropped because the two halves stand in for it. With four pieces and
        // index 1, piece 0 goes to `before`, piece 1 is deleted, and pieces 2 and 3 go to
        // `afterPieces`.
        for (int i = 0; !pieces.IsEmpty(); ++i) {
            CObject* piece = pieces.RemoveHead();
            if (i < m_iPieceIndex)
                before.AddTail(piece);
            else if (i == m_iPieceIndex)
                delete piece;
            else
                afterPieces.AddTail(piece);
        }
    }
    CKSegment* second = m_pSecond;
    // Ownership passes to the list built below, so the destructor must not find the pointer any
    // more.
    m_pSecond = nullptr;
    CKObList fresh;
    if (m_pPath->isClosed()) {
        m_pPath->setStartPt(split);
        fresh.AddTail(second);
        moveAll(afterPieces, fresh);
        appendDuplicates(fresh, list, after, nullptr);
    } else {
        CKObList rest;
        rest.AddTail(second);
        moveAll(afterPieces, rest);
        appendDuplicates(rest, list, after, nullptr);
        splitOff(split, rest, m_pAdd);
    }
    // What precedes the cut comes last in both cases: the segments ahead of the divided one, then
    // its earlier pieces, then the nudged first half.
    appendDuplicates(fresh, list, list->GetHeadPosition(), m_Position);
    if (m_pFirst->isCurveTo() && m_iPieceIndex >= 0)
        moveAll(before, fresh);
    fresh.AddTail(nudgeSegmentEnd(m_pFirst));
    // Nudging may have deleted the first half and returned a line, and the result belongs to the
    // path either way.
    m_pFirst = nullptr;
    installSegments(fresh);
    m_iState = STATE_DONE;
}

void CKOpDivideSegment::undo()
{
    undoWith(m_pAdd);
}

void CKOpDivideSegment::redo()
{
    redoWith(m_pAdd);
}

// ------------------------------------------------- CKOpModifySegmentsInPath

CKOpModifySegmentsInPath::CKOpModifySegmentsInPath(CKDoc* doc, IKOperationView* view, CKPath* path,
                                                   bool changeStart, const CKPoint& start)
    : CKOperation(doc, view), m_Prototypes(10), m_ptStart(start), m_bChangeStart(changeStart), m_pPath(path),
      m_SavedSegments(10)
{
}

CKOpModifySegmentsInPath::~CKOpModifySegmentsInPath() = default;

// Fills three lists in parallel, so entry i of each describes the same change. Positions must name
// nodes the path has before execute(), which translates them to the working copies.
void CKOpModifySegmentsInPath::addChange(POSITION position, CKSegment* prototype, int kind)
{
    m_ChangePositions.push_back(position);
    m_Prototypes.AddTail(prototype);
    m_ChangeKinds.push_back(kind);
}

void CKOpModifySegmentsInPath::addRemoval(POSITION position)
{
    m_RemovalPositions.push_back(position);
}

std::unordered_map<POSITION, POSITION> CKOpModifySegmentsInPath::saveSegments()
{
    // The path's own nodes go to the saved segments and the path works on
    // duplicates, so that undo gives the path back its very segments and
    // nodes (positions taken before stay valid).
    std::unordered_map<POSITION, POSITION> moved;
    CKObList* list = segmentsOf(m_pPath);
    CKObList copies;
    for (POSITION pos = list->GetHeadPosition(); pos != nullptr;) {
        const POSITION original = pos;
        // Maps each original node to the node of its duplicate. Swapping lists carries the nodes
        // along, so the mapped positions remain good once the copies are in the path.
        moved.emplace(original, copies.AddTail(static_cast<CKSegment*>(list->GetNext(pos))->duplicate()));
    }
    // The saved list has to be empty before the swap, as its contents become the path's list for a
    // moment and are then exchanged for the copies.
    m_SavedSegments.DeleteAll();
    m_SavedSegments.SwapContents(*list);
    list->SwapContents(copies);
    adoptSegments(m_pPath);
    return moved;
}

void CKOpModifySegmentsInPath::exchange()
{
    if (m_bChangeStart) {
        const CKPoint start = m_pPath->getStartPt();
        m_pPath->setStartPt(m_ptStart);
        m_ptStart = start;
    }
    segmentsOf(m_pPath)->SwapContents(m_SavedSegments);
    adoptSegments(m_pPath);
    m_pPath->invalidateBBox();
}

void CKOpModifySegmentsInPath::undo()
{
    exchange();
    refreshView();
    m_iState = STATE_UNDONE;
}

void CKOpModifySegmentsInPath::redo()
{
    exchange();
    refreshView();
    m_iState = STATE_REDONE;
}

CKOpChangeToCurve::CKOpChangeToCurve(CKDoc* doc, IKOperationView* view, CKPath* path, bool changeStart,
                                     const CKPoint& start)
    : CKOpModifySegmentsInPath(doc, view, path, changeStart, start)
{
}

// Applies the recorded changes to duplicates of the path's segments. The changes run in the order
// they were added and the removals last; redo() does not repeat this but swaps the finished list
// back in.
void CKOpChangeToCurve::execute()
{
    const std::unordered_map<POSITION, POSITION> moved = saveSegments();
    CKObList* list = segmentsOf(m_pPath);
    POSITION prototype = m_Prototypes.GetHeadPosition();
    for (size_t i = 0; i < m_ChangePositions.size() && prototype != nullptr; ++i) {
        // The path gets its own copy, so the prototype stays in this operation's list.
        CKSegment* copy = static_cast<CKSegment*>(m_Prototypes.GetNext(prototype))->duplicate();
        copy->setParent(m_pPath);
        // at() throws for a position that was not in the path's list when the segments were saved.
        const POSITION at = moved.at(m_ChangePositions[i]);
        switch (m_ChangeKinds[i]) {
        case CHANGE_BEFORE:
            list->InsertBefore(at, copy);
            break;
        case CHANGE_REPLACE: {
            CObject* replaced = list->GetAt(at);
            // Setting the object in place keeps the node, so later changes and removals that name
            // the same original position still find it.
            list->SetAt(at, copy);
            delete replaced;
            break;
        }
        default:
            // Several inserts after the same segment S end up in reverse: adding P and then Q
            // gives S Q P, as each goes directly behind S. Inserts before a segment keep their
            // order.
            list->InsertAfter(at, copy);
            break;
        }
    }
    // Removals wait until now because a removed node could no longer serve as the anchor of a
    // change.
    for (POSITION original : m_RemovalPositions) {
        const POSITION at = moved.at(original);
        CObject* removed = list->GetAt(at);
        list->RemoveAt(at);
        delete removed;
    }
    if (m_bChangeStart) {
        const CKPoint start = m_pPath->getStartPt();
        m_pPath->setStartPt(m_ptStart);
        m_ptStart = start;
    }
    m_pPath->invalidateBBox();
    m_iState = STATE_DONE;
}

CKOpDeleteNote::CKOpDeleteNote(CKDoc* doc, IKOperationView* view, CKPath* path)
    : CKOpModifySegmentsInPath(doc, view, path, false, CKPoint())
{
}

// Removes a node by removing the segment that ends in it, so the following segment then starts
// where the removed one did. A line or curve takes that over from its place in the list, while an
// arc or spline holds its own start and has to be adapted. The path's start point stays.
void CKOpDeleteNote::execute()
{
    const std::unordered_map<POSITION, POSITION> moved = saveSegments();
    CKObList* list = segmentsOf(m_pPath);
    for (POSITION original : m_RemovalPositions) {
        const POSITION at = moved.at(original);
        auto* removed = static_cast<CKSegment*>(list->GetAt(at));
        // Both the start and the following segment are found while the removed segment is still in
        // the list; its position is of no use after RemoveAt().
        const CKPoint start = segmentStart(m_pPath, at);
        const POSITION nextPos = nextOf(list, at);
        if (nextPos != nullptr) {
            CObject* next = list->GetAt(nextPos);
            if (auto* arc = dynamic_cast<CKArcTo*>(next)) {
                // The arc keeps its end and, at the first try, its old middle, so its bulge stays
                // close to what it was. Later tries move the middle 1, 2, 3 and so on to the
                // right.
                CKPoint middle = arcMiddle(*arc);
                const CKPoint end = arc->getEndPt();
                bool fitted = false;
                for (int attempt = 0; attempt < kMaxArcFits && !fitted; ++attempt) {
                    fitted = arc->createBy3PointOnArc(start, middle, end);
                    middle.x += kMiddleShift;
                }
                if (!fitted) {
                    // No circle passes (its points coincide): a line to the
                    // arc's own end.
                    auto* line = new CKLineTo(end);
                    line->setParent(m_pPath);
                    list->SetAt(nextPos, line);
                    delete arc;
                }
            } else if (auto* spline = dynamic_cast<CKSplineTo*>(next)) {
                spline->setFirstPoint(start);
            }
        }
        list->RemoveAt(at);
        delete removed;
    }
    // A closed path of two lines would run there and back: the second goes.
    if (m_pPath->isClosed() && list->GetCount() == 2 && static_cast<CKSegment*>(list->GetHead())->isLine() &&
        static_cast<CKSegment*>(list->GetTail())->isLine())
        delete list->RemoveTail();
    m_pPath->invalidateBBox();
    m_iState = STATE_DONE;
}

// ------------------------------------------------------- CKOpModifySegments

CKOpModifySegments::CKOpModifySegments(CKDoc* doc, IKOperationView* view, CKPath* path, bool changeStart,
                                       const CKPoint& start)
    : CKOperation(doc, view), m_pPath(path), m_bChangeStart(changeStart), m_ptStart(start)
{
}

// Deletes what the operation holds at the end: the new segments if it never ran or was undone, the
// replaced ones if the change is in force.
CKOpModifySegments::~CKOpModifySegments()
{
    for (int i = 0; i < m_iCount; ++i)
        delete m_Segments[i];
}

// Takes ownership of the segment only when it returns true; at false the array is full and the
// caller still has to delete it. An index should be given once, because exchange() goes through
// the entries in the same order both ways and two entries for one index would not swap back.
bool CKOpModifySegments::addSegment(int index, CKSegment* segment)
{
    if (m_iCount >= MAX_SEGMENTS)
        return false;
    m_Indexes[m_iCount] = index;
    m_Segments[m_iCount] = segment;
    ++m_iCount;
    return true;
}

// Swaps each held segment with the one at its index. The list's length does not change, so the
// indexes hold for undo and redo alike. An entry whose index is out of range or whose segment is
// null is passed over.
void CKOpModifySegments::exchange()
{
    CKObList* list = segmentsOf(m_pPath);
    for (int i = 0; i < m_iCount; ++i) {
        const POSITION at = list->FindIndex(m_Indexes[i]);
        if (at == nullptr || m_Segments[i] == nullptr)
            continue;
        auto* current = static_cast<CKSegment*>(list->GetAt(at));
        list->SetAt(at, m_Segments[i]);
        m_Segments[i]->setParent(m_pPath);
        m_Segments[i] = current;
    }
    if (m_bChangeStart) {
        const CKPoint start = m_pPath->getStartPt();
        m_pPath->setStartPt(m_ptStart);
        m_ptStart = start;
    }
    m_pPath->invalidateBBox();
}

void CKOpModifySegments::execute()
{
    exchange();
    m_iState = STATE_DONE;
}

void CKOpModifySegments::undo()
{
    exchange();
    m_iState = STATE_UNDONE;
}

void CKOpModifySegments::redo()
{
    exchange();
    m_iState = STATE_REDONE;
}

// ------------------------------------------------------------ CKOpClosePath

CKOpClosePath::CKOpClosePath(CKDoc* doc, IKOperationView* view, const CObList* paths)
    : CKOperation(doc, view), m_ClosingLines(10)
{
    if (paths != nullptr) {
        for (POSITION pos = paths->GetHeadPosition(); pos != nullptr;) {
            // Objects that are not paths are left out, so the other methods can use the entries
            // without a test.
            if (auto* path = dynamic_cast<CKPath*>(const_cast<CObject*>(paths->GetNext(pos))))
                m_Paths.push_back(path);
        }
    }
}

// While the paths are closed the lines belong to them, and the list here only refers to them.
CKOpClosePath::~CKOpClosePath()
{
    if (m_iState == STATE_UNDONE)
        m_ClosingLines.DeleteAll();
    else
        m_ClosingLines.RemoveAll();
}

// Adds a line back to the start point to each path and remembers it. The list must hold no line
// that is still in a path, since its contents are deleted first; undo() leaves it empty for
// redo().
void CKOpClosePath::close()
{
    m_ClosingLines.DeleteAll();
    for (CKPath* path : m_Paths) {
        auto* line = new CKLineTo(path->getStartPt());
        path->addSegment(line);
        line->setParent(path);
        m_ClosingLines.AddTail(line);
    }
}

void CKOpClosePath::execute()
{
    close();
    m_iState = STATE_DONE;
}

// Relies on the closing line still being each path's last segment, so later changes have to be
// undone first. The lines are unlinked from the paths before they are deleted.
void CKOpClosePath::undo()
{
    for (CKPath* path : m_Paths) {
        if (CKObList* list = path->getSegmentList(); list != nullptr && !list->IsEmpty())
            list->RemoveTail();
        path->invalidateBBox();
    }
    m_ClosingLines.DeleteAll();
    m_iState = STATE_UNDONE;
}

// Makes new lines, so pointers to the earlier ones are not valid after an undo and redo.
void CKOpClosePath::redo()
{
    close();
    m_iState = STATE_REDONE;
}

// ---------------------------------------------------------- CKOpConnectPath

CKOpConnectPath::CKOpConnectPath(CKDoc* doc, IKOperationView* view, CKPath* path1, CKPath* path2, int kind)
    : CKOperation(doc, view), m_iKind(kind), m_pPath2(path2), m_pPath1(path1)
{
}

CKOpConnectPath::~CKOpConnectPath()
{
    delete m_pDelete;
    delete m_pAdd;
}

// Works the path's transformer into its coordinates, so that segments of two paths with different
// transformers can share one list. It changes the path itself, which is why execute() passes only
// working copies.
void CKOpConnectPath::bakeTransformer(CKPath* path)
{
    CKTransformer* t = path->getTransformer();
    if (t == nullptr)
        return;
    CKPoint start = path->getStartPt();
    t->transform(start);
    path->setStartPt(start);
    if (CKObList* list = path->getSegmentList()) {
        CKObList baked;
        while (!list->IsEmpty()) {
            auto* segment = static_cast<CKSegment*>(list->RemoveHead());
            // An arc under a transformer is replaced by curves where possible, since a circle may
            // not stay a circle. The pieces come out of toCurve() already transformed and must not
            // pass through transform() again.
            if (segment->isArc()) {
                CKObList pieces;
                if (segment->toCurve(pieces, nullptr, t)) {
                    moveAll(pieces, baked);
                    delete segment;
                    continue;
                }
            }
            segment->transform(t);
            baked.AddTail(segment);
        }
        list->SwapContents(baked);
        adoptSegments(path);
    }
    // The coordinates now include the transformer, which would otherwise be applied to them a
    // second time.
    t->reset();
    path->invalidateBBox();
}

namespace {

// The path running the other way, starting at its end.
CKPath* reversedPath(CKPath* path)
{
    // Tries a new start at the path's end first, then a plain reversal. The last resort is a
    // duplicate that still runs in the original direction.
    CKPath* reversed = path->getPathWithNewStart(path->getEndPt());
    if (reversed == nullptr)
        reversed = path->getReversePath();
    return reversed != nullptr ? reversed : path->duplicate();
}

} // namespace

// Joins copies of the two paths into a new one and replaces the originals by it. The kind names
// the end used of the first path and then of the second. The first copy has to finish at the joint
// and the second to begin there: START_START turns only the first, END_END only the second,
// START_END both, and the remaining case neither.
void CKOpConnectPath::execute()
{
    const bool path1Reversed = m_iKind == START_START || m_iKind == START_END;
    const bool path2Reversed = m_iKind == START_END || m_iKind == END_END;
    CKPath* joined = path1Reversed ? reversedPath(m_pPath1) : m_pPath1->duplicate();
    CKPath* second = path2Reversed ? reversedPath(m_pPath2) : m_pPath2->duplicate();
    bakeTransformer(joined);
    bakeTransformer(second);
    // The connecting line is added in each case. If the first copy ends at (10, 0) and the second
    // starts at (30, 0), it runs to (30, 0) and the second's segments follow from there.
    joined->addSegment(new CKLineTo(second->getStartPt()));
    if (CKObList* list = second->getSegmentList()) {
        // The segments are taken out of the second copy before it is deleted, so they live on in
        // the joined path.
        while (!list->IsEmpty())
            joined->addSegment(static_cast<CKSegment*>(list->RemoveHead()));
    }
    delete second;
    adoptSegments(joined);

    // Deleting, adding and clearing the selection come between here and setMode(), which gives the
    // view its earlier mode back.
    const DWORD mode = m_pView != nullptr ? m_pView->getMode() : 0;
    auto* gone = new CKObList;
    gone->AddTail(m_pPath2);
    gone->AddTail(m_pPath1);
    m_pDelete = new CKOpDeleteElements(m_pDoc, m_pView, gone);
    m_pDelete->execute();
    auto* added = new CKObList;
    added->AddTail(joined);
    m_pAdd = new CKOpAddElements(m_pDoc, m_pView, m_pDoc != nullptr ? m_pDoc->getRootCompound() : nullptr, nullptr,
                                 added);
    m_pAdd->execute();
    if (m_pDoc != nullptr)
        m_pDoc->clearSelection();
    if (m_pView != nullptr)
        m_pView->setMode(mode);
    joined->invalidateBBox();
    m_iState = STATE_DONE;
}

// Brings back the two originals and takes the joined path out again. The originals were never
// altered, so nothing in them needs restoring.
void CKOpConnectPath::undo()
{
    if (m_pDelete != nullptr)
        m_pDelete->undo();
    if (m_pAdd != nullptr)
        m_pAdd->undo();
    if (m_pDoc != nullptr)
        m_pDoc->clearSelection();
    m_iState = STATE_UNDONE;
}

// Repeats the inner operations in the order execute() ran them and reuses the joined path instead
// of building it again.
void CKOpConnectPath::redo()
{
    if (m_pDelete != nullptr)
        m_pDelete->redo();
    if (m_pAdd != nullptr)
        m_pAdd->redo();
    if (m_pDoc != nullptr)
        m_pDoc->clearSelection();
    m_iState = STATE_REDONE;
}
