/*
 * Strips geometry that is drawn twice from the selected paths and compounds: segments lying on
 * other segments go, and straight lines that overlap in part are shortened. execute works on
 * copies whose transformers are baked into their points, so that segments of different paths
 * compare in one coordinate system. Each copy is first compared with itself, then the passes
 * compare the copies pair by pair in one shared vector, which grows when a path is split and
 * shrinks when one is emptied. What remains replaces the sources through a delete and an add
 * operation, which undo and redo run again in opposite orders.
 */
#include "orvex/editing/superposition.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>

#include "orvex/document/document.h"
#include "orvex/document/spline_to.h"
#include "shapecore/model/arc_to.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"
#include "shapecore/model/transformer.h"

IMPLEMENT_DYNAMIC(CKOpDeletSuperPosition, CKOperation)

namespace {

// Inclusive: a difference equal to the tolerance still counts as near.
bool near(double a, double b, double tolerance)
{
    return std::fabs(a - b) <= tolerance;
}

bool hasSegments(CKPath* path)
{
    return path->getSegmentList() != nullptr && !path->getSegmentList()->IsEmpty();
}

// Takes the path at the index out of the results and deletes it when it has
// no segments left; answers whether it did.
bool dropIfEmpty(std::vector<CKPath*>& results, size_t index)
{
    // After a drop the index names the path that followed, so callers go on without advancing it.
    // A pointer read from that slot beforehand is dangling once this answers true.
    CKPath* path = results[index];
    if (hasSegments(path))
        return false;
    results.erase(results.begin() + static_cast<std::ptrdiff_t>(index));
    delete path;
    return true;
}

// The segments of a path with the point each starts from.
struct Walk {
    // Raw pointers in path order, with one start for each segment. The path must outlive the walk,
    // and the walk is stale as soon as a segment is removed, replaced or rotated.
    std::vector<CKSegment*> segments;
    std::vector<CKPoint> starts;

    explicit Walk(CKPath* path)
    {
        // Each start is the end of the segment before: from a path start of (0,0), lines to (5,0)
        // and (5,3) get the starts (0,0) and (5,0).
        CKPoint at = path->getStartPt();
        if (CKObList* list = path->getSegmentList()) {
            segments.reserve(static_cast<size_t>(list->GetCount()));
            starts.reserve(static_cast<size_t>(list->GetCount()));
            for (POSITION pos = list->GetHeadPosition(); pos != nullptr;) {
                auto* segment = static_cast<CKSegment*>(list->GetNext(pos));
                segments.push_back(segment);
                starts.push_back(at);
                at = segment->getEndPt();
            }
        }
    }
};

CKRect lineBox(const CKPoint& a, const CKPoint& b)
{
    return CKRect(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
}

// Bakes the path's own transformer into its geometry: the start and every
// line, Bezier and spline move; each arc becomes the Bezier pieces of its
// conversion to curves (also without a transformer), so that any scaling
// keeps the shape. The path is left without a transformer.
void bake(CKPath* path)
{
    CKTransformer* t = path->getTransformer();
    CKObList* list = path->getSegmentList();
    CKPoint start = path->getStartPt();
    if (list != nullptr) {
        // `at` follows the untransformed points, since toCurve is given the transformer
        // separately. Each end is therefore read before its segment is transformed or deleted.
        CKPoint at = start;
        for (POSITION pos = list->GetHeadPosition(); pos != nullptr;) {
            const POSITION current = pos;
            auto* segment = static_cast<CKSegment*>(list->GetNext(pos));
            const CKPoint end = segment->getEndPt();
            if (segment->isArc()) {
                CKObList pieces;
                if (segment->toCurve(pieces, &at, t)) {
                    // Inserting each piece before the arc keeps the pieces in their order. The
                    // loop's position has already moved past the arc, so removing it does not
                    // disturb the iteration.
                    while (!pieces.IsEmpty())
                        list->InsertBefore(current, pieces.RemoveHead());
                    list->RemoveAt(current);
                    delete segment;
                } else if (t != nullptr) {
                    segment->transform(t);
                }
            } else if (t != nullptr) {
                segment->transform(t);
            }
            at = end;
        }
    }
    if (t != nullptr)
        t->transform(start);
    // The points now carry the transformer's effect, so it has to be removed or it would act
    // twice; the cached box dates from the old points.
    path->setStartPt(start);
    path->removeTransformer();
    path->invalidateBBox();
}

// Moves the head segment of a closed path to its tail; the path then starts
// at that segment's end.
void rotateOnce(CKPath* path)
{
    // Needs a closed path with at least one segment. The loop keeps its shape and the order round
    // it, and just the place where it begins moves.
    CKObList* list = path->getSegmentList();
    auto* head = static_cast<CKSegment*>(list->RemoveHead());
    list->AddTail(head);
    path->setStartPt(head->getEndPt());
}

CKPath* newPiece(const CKPoint& start, int colour)
{
    auto* path = new CKPath(start);
    path->setColorIndex(colour);
    return path;
}

} // namespace

CKOpDeletSuperPosition::CKOpDeletSuperPosition(IKOperationView* view, CKDoc* doc)
    : CKOperation(doc, view), m_pRemoved(new CKObList(10))
{
}

CKOpDeletSuperPosition::~CKOpDeletSuperPosition()
{
    // The sources are the document's own elements, so their list is emptied before it is deleted.
    // After a completed execute the pointer is null, because the list was handed to the delete
    // operation.
    delete m_pAdd;
    delete m_pDelete;
    if (m_pSources != nullptr)
        m_pSources->RemoveAll();
    delete m_pSources;
    delete m_pRemoved;
}

bool CKOpDeletSuperPosition::isSamePoint(const CKPoint& a, const CKPoint& b)
{
    // Compared axis by axis, not by distance: points 0.009 apart in both x and y are the same,
    // though they lie about 0.0127 from each other.
    return near(a.x, b.x, 0.01) && near(a.y, b.y, 0.01);
}

bool CKOpDeletSuperPosition::isSuperposed(const CKPoint& start1, CKSegment* s1, const CKPoint& start2, CKSegment* s2,
                                          bool& removeSecond)
{
    // Segments of different types are not compared, so a line on top of a flat Bezier stays.
    // `removeSecond` is written just when the answer is true, so callers must not read it
    // otherwise.
    if (s1 == nullptr || s2 == nullptr || s1->getSegmentType() != s2->getSegmentType())
        return false;
    const CKPoint end1 = s1->getEndPt();
    const CKPoint end2 = s2->getEndPt();
    if (s1->isLine()) {
        // A line of no length has no direction, and would count as lying on any line that passes
        // through its point.
        if (isSamePoint(start1, end1) || isSamePoint(start2, end2))
            return false;
        bool collinear = false;
        if (near(end1.x, start1.x, 0.1)) {
            collinear = near(end2.x, start2.x, 0.1) && near(start2.x, start1.x, 0.1);
        } else if (near(end1.y, start1.y, 0.1)) {
            collinear = near(end2.y, start2.y, 0.1) && near(start2.y, start1.y, 0.1);
        } else {
            // Both axis tests have failed, so the x values differ by more than 0.1 and the
            // division is sound. Both ends of the second line must then lie within 0.1 in y of the
            // first line's equation.
            const double slope = (end1.y - start1.y) / (end1.x - start1.x);
            const double intercept = start1.y - slope * start1.x;
            collinear = near(start2.y, slope * start2.x + intercept, 0.1) &&
                        near(end2.y, slope * end2.x + intercept, 0.1);
        }
        if (!collinear)
            return false;
        const CKRect b1 = lineBox(start1, end1);
        const CKRect b2 = lineBox(start2, end2);
        auto within = [](const CKRect& inner, const CKRect& outer) {
            return inner.left >= outer.left - 0.1 && inner.right <= outer.right + 0.1 && inner.top >= outer.top - 0.1 &&
                   inner.bottom <= outer.bottom + 0.1;
        };
        // The boxes ignore direction: with (0,0)-(10,0) and (7,0)-(2,0) the second spans 2 to 7,
        // lies inside 0 to 10 and goes. Of two equal lines the second goes as well, because this
        // test comes first.
        if (within(b2, b1)) {
            removeSecond = true;
            return true;
        }
        if (within(b1, b2)) {
            removeSecond = false;
            return true;
        }
        return false;
    }
    if (s1->isArc()) {
        auto* a1 = static_cast<CKArcTo*>(s1);
        auto* a2 = static_cast<CKArcTo*>(s2);
        if (!isSamePoint(a1->getCenter(), a2->getCenter()) || a1->getRadius() != a2->getRadius() ||
            a1->calculateLength(start1, nullptr) != a2->calculateLength(start2, nullptr))
            return false;
        // Arcs running in opposite directions can cover the same curve, so the start of one is
        // then matched with the end of the other, for points and angles alike.
        bool same = false;
        if (a1->getCounterClockwise() == a2->getCounterClockwise())
            same = isSamePoint(a1->getStartPt(), a2->getStartPt()) && isSamePoint(end1, end2) &&
                   a1->getStartAngle() == a2->getStartAngle() && a1->getEndAngle() == a2->getEndAngle();
        else
            same = isSamePoint(a1->getStartPt(), end2) && isSamePoint(end1, a2->getStartPt()) &&
                   a1->getStartAngle() == a2->getEndAngle() && a1->getEndAngle() == a2->getStartAngle();
        if (same)
            removeSecond = true;
        return same;
    }
    if (s1->isCurveTo()) {
        auto* c1 = static_cast<CKCurveTo*>(s1);
        auto* c2 = static_cast<CKCurveTo*>(s2);
        if (isSamePoint(end1, end2) && isSamePoint(c1->getControlPt1(), c2->getControlPt1()) &&
            isSamePoint(c1->getControlPt2(), c2->getControlPt2())) {
            removeSecond = true;
            return true;
        }
        return false;
    }
    if (s1->isSpline()) {
        // Splines are compared through their interpolated paths, segment by segment and in the
        // same order. The two owners must stay alive as long as the walks, which point into them.
        std::unique_ptr<CKPath> p1(static_cast<CKSplineTo*>(s1)->interpolatePath(nullptr));
        std::unique_ptr<CKPath> p2(static_cast<CKSplineTo*>(s2)->interpolatePath(nullptr));
        if (p1 == nullptr || p2 == nullptr)
            return false;
        const Walk w1(p1.get());
        const Walk w2(p2.get());
        if (w1.segments.size() != w2.segments.size())
            return false;
        for (size_t i = 0; i < w1.segments.size(); ++i) {
            // Which piece would be superfluous does not matter here; when every pair matches, the
            // second spline goes as a whole.
            bool unused = false;
            if (!isSuperposed(w1.starts[i], w1.segments[i], w2.starts[i], w2.segments[i], unused))
                return false;
        }
        removeSecond = true;
        return true;
    }
    return false;
}

bool CKOpDeletSuperPosition::boxesTouch(const CKRect& a, const CKRect& b)
{
    auto same = [](double x, double y) { return near(x, y, 0.01); };
    // One box stands on the other, and they touch when they also share some width: left 0, right
    // 10, bottom 5 touches left 4, right 8, top 5. Meeting at a corner is not enough. Horizontal
    // lines at one height come here too, as their boxes have equal top and bottom.
    if (same(a.bottom, b.top) || same(a.top, b.bottom)) {
        if (same(a.right, b.left) || same(a.left, b.right))
            return false;
        return ((same(a.left, b.left) || a.left < b.left) && a.right > b.left) ||
               ((same(a.left, b.left) || b.left < a.left) && b.right > a.left);
    }
    if (same(a.top, b.top) || same(a.bottom, b.bottom)) {
        if (same(a.right, b.left) || same(a.left, b.right) || same(a.left, b.left))
            return true;
        return same(a.bottom, b.bottom);
    }
    // The same test turned by a quarter: side by side, the boxes must share some height. Vertical
    // lines on one x whose ranges overlap in part are caught here, since their left and right are
    // equal.
    if (same(a.right, b.left) || same(a.left, b.right)) {
        if (same(a.bottom, b.top) || same(a.top, b.bottom))
            return false;
        return ((same(a.top, b.top) || a.top < b.top) && a.bottom > b.top) ||
               ((same(a.top, b.top) || b.top < a.top) && b.bottom > a.top);
    }
    return false;
}

// Removes the targets and leaves in `path` what follows the last of them; each earlier run between
// targets becomes a new path at the end of `results`. For an open path s0 to s4 with targets s1
// and s3, s0 and s2 become pieces and s4 stays. `path` may end up empty and is not dropped here,
// so the caller has to check it.
void CKOpDeletSuperPosition::splitPath(std::vector<CKSegment*> targets, CKPath* path, std::vector<CKPath*>& results)
{
    CKObList* list = path->getSegmentList();
    if (list == nullptr || list->IsEmpty())
        return;
    // Along the path, each once (positions found in any order, some twice).
    std::unordered_map<const CKSegment*, size_t> index;
    size_t n = 0;
    for (POSITION pos = list->GetHeadPosition(); pos != nullptr;)
        index.emplace(static_cast<CKSegment*>(list->GetNext(pos)), n++);
    // A target that is not in this path would make the loops below search for a head that never
    // comes up, and would get a false index 0 in the sort.
    targets.erase(std::remove_if(targets.begin(), targets.end(),
                                 [&](const CKSegment* s) { return index.count(s) == 0; }),
                  targets.end());
    std::sort(targets.begin(), targets.end(),
              [&](const CKSegment* a, const CKSegment* b) { return index[a] < index[b]; });
    targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
    if (targets.empty())
        return;
    const int colour = path->getColorIndex();
    size_t k = 0;
    // A closed path has no natural end, so removing one segment merely opens it. Rotation stops at
    // the lowest target, so the other targets still follow in sorted order and the segments before
    // it move to the tail.
    if (path->isClosed()) {
        // Opened at the first segment to remove.
        while (list->GetHead() != targets[0])
            rotateOnce(path);
        auto* head = static_cast<CKSegment*>(list->RemoveHead());
        m_pRemoved->AddTail(head);
        path->setStartPt(head->getEndPt());
        k = 1;
    }
    // `running` is the point where the head segment starts, and so the start of any new piece.
    CKPoint running = path->getStartPt();
    for (; k < targets.size(); ++k) {
        CKSegment* target = targets[k];
        if (list->GetHead() != target) {
            CKPath* piece = newPiece(running, colour);
            while (list->GetHead() != target) {
                auto* segment = static_cast<CKSegment*>(list->RemoveHead());
                const CKPoint end = segment->getEndPt();
                // Segments whose ends coincide are dropped, so that a run made only of them leaves
                // no piece behind.
                if (isSamePoint(running, end))
                    delete segment;
                else
                    piece->addSegment(segment);
                running = end;
            }
            if (hasSegments(piece))
                results.push_back(piece);
            else
                delete piece;
        }
        list->RemoveHead();
        m_pRemoved->AddTail(target);
        // Read after the target has left the path, which works because m_pRemoved keeps the
        // segment alive.
        running = target->getEndPt();
        path->setStartPt(running);
    }
    path->invalidateBBox();
}

void CKOpDeletSuperPosition::removeSegment(CKPath* path, CKSegment* segment)
{
    // Unlike splitPath this frees the segment at once, so no walk or list of records may still
    // point to it.
    CKObList* list = path->getSegmentList();
    if (POSITION pos = list->Find(segment))
        list->RemoveAt(pos);
    delete segment;
}

// Shortens line B of the path to the piece K from `first` to `second`, given in B's direction. The
// path is cut open at the part taken away, so the result depends on where B lies in the path,
// whether the path is closed, and at which end of B K remains. `flag` makes some of the cases keep
// a K of no length.
void CKOpDeletSuperPosition::cutOverlap(CKSegment* b, CKPath* path, size_t pathIndex, std::vector<CKPath*>& results,
                                        const CKPoint& first, const CKPoint& second, bool flag)
{
    CKObList* list = path->getSegmentList();
    const Walk walk(path);
    const auto it = std::find(walk.segments.begin(), walk.segments.end(), b);
    if (it == walk.segments.end())
        return;
    const size_t index = static_cast<size_t>(it - walk.segments.begin());
    const size_t count = walk.segments.size();
    // Start and end of B are saved here because replaceB deletes it.
    const CKPoint bStart = walk.starts[index];
    const CKPoint bEnd = b->getEndPt();
    const bool closed = path->isClosed();
    const bool isFirst = index == 0;
    const bool isLast = index + 1 == count;
    const bool innerOpen = !isFirst && !isLast && !closed;
    const bool degenerate = isSamePoint(first, second);
    // Tells which end of B survives. For B from (0,0) to (10,0), a K from (6,0) to (10,0) touches
    // the end, and one from (0,0) to (4,0) does not.
    const bool touchesEnd = innerOpen ? isSamePoint(second, bEnd) : !isSamePoint(first, bStart);
    const int colour = path->getColorIndex();
    // K in B's place, or B simply gone.
    auto replaceB = [&](bool keepK) {
        POSITION pos = list->Find(b);
        // A line is made from its end alone, so K begins wherever the path stands at that place.
        // Where K is to begin elsewhere, the path's start has to be moved as well.
        if (keepK)
            list->InsertBefore(pos, new CKLineTo(second));
        list->RemoveAt(pos);
        delete b;
    };
    // The segments after B, moved out in order.
    auto takeAfterB = [&](CKPath* into) {
        // Finds B in the list, so it has to run before replaceB.
        POSITION pos = list->Find(b);
        list->GetNext(pos);
        while (pos != nullptr) {
            const POSITION current = pos;
            CObject* segment = list->GetNext(pos);
            list->RemoveAt(current);
            into->addSegment(static_cast<CKSegment*>(segment));
        }
    };

    if (isFirst) {
        if (!touchesEnd) {
            if (!closed) {
                // A piece of no length would only mark a dot.
                if (!degenerate) {
                    CKPath* piece = newPiece(first, colour);
                    piece->addSegment(new CKLineTo(second));
                    results.push_back(piece);
                }
            } else {
                // The loop is opened at the gap: it now begins at B's old end, runs round to B's
                // old start and finishes with K.
                list->AddTail(new CKLineTo(second));
            }
            path->setStartPt(bEnd);
            replaceB(false);
        } else {
            // The gap lies before K, so moving the path's start forward is enough and nothing has
            // to be split.
            path->setStartPt(first);
            replaceB(!degenerate || flag);
        }
    } else if (isLast) {
        if (!touchesEnd) {
            // K keeps B's start and the gap falls at the path's very end, so no second path is
            // needed.
            replaceB(!degenerate);
        } else if (closed) {
            path->setStartPt(first);
            replaceB(false);
            if (flag)
                list->AddHead(new CKLineTo(second));
        } else {
            if (degenerate)
                return;  // nothing changes, B stays
            // The gap separates K from the rest of an open path, so K becomes a path of its own.
            CKPath* piece = newPiece(first, colour);
            piece->addSegment(new CKLineTo(second));
            results.push_back(piece);
            replaceB(false);
        }
    } else if (closed) {
        if (!touchesEnd) {
            // With B at the tail the gap comes after K, at the end of the opened path, which
            // therefore starts at B's old end.
            while (list->GetTail() != b)
                rotateOnce(path);
            replaceB(!degenerate || flag);
            path->setStartPt(bEnd);
        } else {
            // With B at the head the gap comes before K, so the opened path can start at K's first
            // point.
            while (list->GetHead() != b)
                rotateOnce(path);
            path->setStartPt(first);
            replaceB(!degenerate || flag);
        }
    } else {
        if (!touchesEnd) {
            // The path ends with K and the rest begins after the gap. In (0,0), (0,5), (10,5),
            // (10,0) with K from (0,5) to (4,5), the path ends at (4,5) and the rest runs from
            // (10,5) to (10,0). It goes right behind its path, so the pass meets it next and
            // smaller indexes stay valid.
            CKPath* rest = newPiece(bEnd, colour);
            takeAfterB(rest);
            results.insert(results.begin() + static_cast<std::ptrdiff_t>(pathIndex + 1), rest);
            replaceB(true);
        } else {
            // Here the gap comes before K, so the path ends at B's old start and K leads the rest.
            CKPath* rest = newPiece(first, colour);
            rest->addSegment(new CKLineTo(second));
            takeAfterB(rest);
            results.insert(results.begin() + static_cast<std::ptrdiff_t>(pathIndex + 1), rest);
            replaceB(false);
        }
    }
    path->invalidateBBox();
}

void CKOpDeletSuperPosition::fullDuplicatePass(std::vector<CKPath*>& results)
{
    // Compares each path with those after it. splitPath appends its pieces at the end, so p and r
    // stay valid and the pieces are met later in the same pass, because the size is read anew each
    // time.
    for (size_t p = 0; p < results.size();) {
        CKPath* pathP = results[p];
        for (size_t r = p + 1; r < results.size() && hasSegments(pathP);) {
            CKPath* pathR = results[r];
            if (dropIfEmpty(results, r))
                continue;
            const CKRect boxP = pathP->getBBox();
            const CKRect boxR = pathR->getBBox();
            if (boxesTouch(boxP, boxR) || boxP.Contains(boxR) || boxR.Contains(boxP)) {
                // Both walks are taken, and all records gathered, before either path is split,
                // since splitting makes the starts in the walks stale. One segment may be recorded
                // several times; splitPath sorts that out.
                const Walk wp(pathP);
                const Walk wr(pathR);
                std::vector<CKSegment*> recordsP;
                std::vector<CKSegment*> recordsR;
                for (size_t q = 0; q < wp.segments.size(); ++q) {
                    for (size_t s = 0; s < wr.segments.size(); ++s) {
                        bool removeSecond = false;
                        if (isSuperposed(wp.starts[q], wp.segments[q], wr.starts[s], wr.segments[s], removeSecond))
                            (removeSecond ? recordsR : recordsP)
                                .push_back(removeSecond ? wr.segments[s] : wp.segments[q]);
                    }
                }
                if (!recordsP.empty())
                    splitPath(recordsP, pathP, results);
                if (!recordsR.empty())
                    splitPath(recordsR, pathR, results);
                // Both loops advance at their end only when nothing was dropped, as the next path
                // has otherwise slid into the slot.
                if (dropIfEmpty(results, r))
                    continue;
            }
            ++r;
        }
        if (dropIfEmpty(results, p))
            continue;
        ++p;
    }
}

namespace {

// Lines only, and only those of some length.
bool usableLine(CKSegment* segment, const CKPoint& start)
{
    return segment->isLine() && !CKOpDeletSuperPosition::isSamePoint(start, segment->getEndPt());
}

// Whether two boxes lie merely edge to edge (within 0.001).
bool merelyEdgeToEdge(const CKRect& p, const CKRect& r)
{
    auto same = [](double x, double y) { return near(x, y, 0.001); };
    auto anySame = [&](double a1, double a2, double b1, double b2) {
        return same(a1, b1) || same(a1, b2) || same(a2, b1) || same(a2, b2);
    };
    // Boxes with corners (0,0)-(5,5) and (5,0)-(9,5) share the edge x = 5 and have equal tops, so
    // they count as merely edge to edge, and the partial pass skips such a pair.
    if (same(p.left, r.right) || same(p.right, r.left))
        return anySame(p.top, p.bottom, r.top, r.bottom);
    if (same(p.top, r.bottom) || same(p.bottom, r.top))
        return anySame(p.left, p.right, r.left, r.right);
    return false;
}

// The piece of line B (b0 -> b1) that survives its overlap with line A, in
// B's direction, and the flag for cutOverlap; false when B is not cut.
bool overlapPiece(const CKPoint& a0, const CKPoint& a1, const CKPoint& b0, const CKPoint& b1, CKPoint& first,
                  CKPoint& second, bool& flag)
{
    const bool vertical = near(a1.x, a0.x, 0.1);
    const bool horizontal = !vertical && near(a1.y, a0.y, 0.1);
    const CKRect boxA = lineBox(a0, a1);
    const CKRect boxB = lineBox(b0, b1);
    // Positions on the lines are measured by y for a vertical A and by x otherwise; a slanted A
    // spans more than 0.1 in x, so x orders its points.
    auto along = [&](const CKPoint& p) { return vertical ? p.y : p.x; };
    const double lowA = std::min(along(a0), along(a1));
    const double highA = std::max(along(a0), along(a1));
    const double lowB = std::min(along(b0), along(b1));
    const double highB = std::max(along(b0), along(b1));
    const double overlapLow = std::max(lowA, lowB);
    const double overlapHigh = std::min(highA, highB);
    // B may run against the axis. The ranges are sorted low to high, and this puts the result back
    // in B's direction at the end.
    const bool bRises = along(b1) > along(b0);

    // Which part of B remains: the one below the overlap when true, the one above it when false.
    bool lowPart = false;
    // The other coordinate of the new point: 0 A's start, 1 B's start,
    // 2 B's end, 3 B's line.
    int otherFrom = 0;
    double slopeB = 0.0;
    double interceptB = 0.0;
    if (vertical) {
        if (!(near(b1.x, b0.x, 0.1) && near(b0.x, a0.x, 0.1)) || !CKOpDeletSuperPosition::boxesTouch(boxA, boxB))
            return false;
        const bool overlap = (boxA.left >= boxB.left && boxA.left < boxB.right) ||
                             (boxB.left >= boxA.left && boxB.left < boxA.right) ||
                             (boxA.top >= boxB.top && boxA.top < boxB.bottom) ||
                             (boxB.top >= boxA.top && boxB.top < boxA.bottom);
        if (!overlap)
            return false;
        // A reaches further up, so B keeps its low part: with A over 5 to 15 and B over 0 to 10,
        // the cut is at 5 and 0 to 5 remains.
        if (highA > highB) {
            lowPart = true;
            flag = !near(highA, highB, 0.01);
        } else if (bRises) {
            flag = false;
        } else if (lowB < overlapLow - 0.001) {
            lowPart = true;
            otherFrom = 1;
            flag = false;
        } else {
            flag = false;
        }
    } else if (horizontal) {
        if (!(near(b1.y, b0.y, 0.1) && near(b0.y, a0.y, 0.1)) || !CKOpDeletSuperPosition::boxesTouch(boxA, boxB) ||
            !boxA.Intersects(boxB))
            return false;
        const bool lowEndsMeet = near(lowA, lowB, 0.001);
        // A begins lower, so B keeps its high part: with A over 0 to 10 and B over 5 to 15, the
        // cut is at 10 and 10 to 15 remains.
        if (lowA < lowB) {
            flag = true;
        } else if (!bRises) {
            lowPart = true;
            otherFrom = 1;
            flag = !lowEndsMeet;
        } else if (highB > overlapHigh) {
            otherFrom = 2;
            flag = !lowEndsMeet;
        } else {
            lowPart = true;
            otherFrom = 1;
            flag = !lowEndsMeet;
        }
    } else {
        // B's slope is computed by dividing by its x extent, which must not be zero.
        if (near(b1.x, b0.x, 1e-12))
            return false;
        const double slopeA = (a1.y - a0.y) / (a1.x - a0.x);
        const double interceptA = a0.y - slopeA * a0.x;
        slopeB = (b1.y - b0.y) / (b1.x - b0.x);
        interceptB = b0.y - slopeB * b0.x;
        if (!near(slopeA, slopeB, 0.001) || !near(interceptA, interceptB, 0.01))
            return false;
        // Slanted lines take the cut's y from B's own equation, so the shortened line stays on B.
        // For A (0,0)-(10,10) and B (5,5)-(15,15) the cut is at x = 10, y = 10, and (10,10) to
        // (15,15) remains.
        otherFrom = 3;
        flag = true;
        if (lowA <= lowB && highB > highA)
            lowPart = false;
        else if (lowB < lowA && highB <= highA)
            lowPart = true;
        else
            return false;
    }
    const double at = lowPart ? overlapLow : overlapHigh;
    double other = 0.0;
    switch (otherFrom) {
    case 0:
        other = vertical ? a0.x : a0.y;
        break;
    case 1:
        other = vertical ? b0.x : b0.y;
        break;
    case 2:
        other = vertical ? b1.x : b1.y;
        break;
    default:
        other = slopeB * at + interceptB;
        break;
    }
    const CKPoint cut = vertical ? CKPoint(other, at) : CKPoint(at, other);
    // From B's low end to the cut (low part) or from the cut to B's high
    // end (high part), in B's direction.
    if (lowPart) {
        // cutOverlap relies on `first` coming before `second` along B. For a B running from 10
        // down to 0 and cut at 5, the low part is therefore returned as 5 to 0.
        first = bRises ? b0 : cut;
        second = bRises ? cut : b1;
    } else {
        first = bRises ? cut : b0;
        second = bRises ? b1 : cut;
    }
    return true;
}

} // namespace

void CKOpDeletSuperPosition::cutOverlappingLines(CKPath* p, size_t rIndex, std::vector<CKPath*>& results)
{
    CKPath* r = results[rIndex];
    // Just R is changed here, so the walk over P stays valid for the whole loop.
    const Walk wp(p);
    // R is walked again from its start for each line of P; its walk is only
    // rebuilt once a cut changed it.
    std::unique_ptr<Walk> wr;
    for (size_t a = 0; a < wp.segments.size(); ++a) {
        if (!usableLine(wp.segments[a], wp.starts[a]))
            continue;
        const CKPoint a0 = wp.starts[a];
        const CKPoint a1 = wp.segments[a]->getEndPt();
        if (wr == nullptr)
            wr = std::make_unique<Walk>(r);
        for (size_t s = 0; s < wr->segments.size(); ++s) {
            if (!usableLine(wr->segments[s], wr->starts[s]))
                continue;
            CKPoint first;
            CKPoint second;
            bool flag = false;
            if (overlapPiece(a0, a1, wr->starts[s], wr->segments[s]->getEndPt(), first, second, flag)) {
                cutOverlap(wr->segments[s], r, rIndex, results, first, second, flag);
                // The cut may have deleted the line and moved others into new paths, so the walk
                // is thrown away and this line of P is done with R. Parts split off into other
                // paths are met by the caller at later indexes.
                wr.reset();
                break;
            }
        }
    }
}

void CKOpDeletSuperPosition::partialOverlapPass(std::vector<CKPath*>& results)
{
    for (size_t p = 0; p < results.size();) {
        CKPath* pathP = results[p];
        if (dropIfEmpty(results, p))
            continue;
        for (size_t r = p + 1; r < results.size();) {
            CKPath* pathR = results[r];
            if (dropIfEmpty(results, r))
                continue;
            const CKRect boxP = pathP->getBBox();
            // Partly overlapping boxes count here, unlike in the full pass, since lines that
            // overlap in part need not lie in boxes that touch or contain each other.
            const CKRect boxR = pathR->getBBox();
            if ((boxP.Intersects(boxR) || boxesTouch(boxP, boxR)) && !merelyEdgeToEdge(boxP, boxR)) {
                // Very short segments go before the lines are walked; the boxes have to be marked
                // stale because the segments have changed.
                pathP->removeDegeneratedSegments(0.001);
                pathR->removeDegeneratedSegments(0.001);
                pathP->invalidateBBox();
                pathR->invalidateBBox();
                cutOverlappingLines(pathP, r, results);
                // If the cut used up R, a part that cutOverlap put right behind it now sits at r
                // and is looked at next.
                if (dropIfEmpty(results, r))
                    continue;
            }
            ++r;
        }
        if (dropIfEmpty(results, p))
            continue;
        ++p;
    }
}

namespace {

// Copies of the paths below a compound (with the compounds' transformers
// appended after their own) go to `work`; copies of the other elements inside
// it, likewise transformed, to `others`.
void flatten(CKCompound* compound, CKTransformer* outer, std::vector<CKPath*>& work, std::vector<CKElement*>& others)
{
    CKTransformer scratch;
    CKTransformer combined;
    // The compound's own transformer acts first and the outer ones after it, so each level of
    // nesting adds its own. A null result means that nothing has to be applied. `combined` lives
    // in this call, which outlasts the recursion that uses it.
    CKTransformer* chain = CKTransformer::getCombinedTransformer(compound->getTransformer(), outer, scratch);
    if (chain != nullptr)
        combined = *chain;
    CKTransformer* below = chain != nullptr ? &combined : nullptr;
    CKObList* children = compound->getChildElementList();
    if (children == nullptr)
        return;
    for (POSITION pos = children->GetHeadPosition(); pos != nullptr;) {
        auto* child = static_cast<CKElement*>(children->GetNext(pos));
        if (child == nullptr)
            continue;
        if (child->isElementType(CKElement::TYPE_PATH)) {
            auto* copy = static_cast<CKPath*>(child->duplicate());
            // Done before the transformer is extended, and so with the tolerance measured in the
            // path's own coordinates.
            copy->removeDegeneratedSegments(0.002);
            if (below != nullptr)
                copy->transformTransformer(below);
            work.push_back(copy);
        } else if (child->isElementType(CKElement::TYPE_COMPOUND)) {
            // Nested compounds are dissolved: their contents join the same two vectors, already
            // carrying the transformers of all levels above.
            flatten(static_cast<CKCompound*>(child), below, work, others);
        } else if (CKElement* copy = child->duplicate()) {
            if (below != nullptr)
                copy->transformTransformer(below);
            others.push_back(copy);
        }
    }
}

} // namespace

void CKOpDeletSuperPosition::execute()
{
    // Without a document or a selection the operation leaves its state as it was.
    if (m_pDoc == nullptr || m_pDoc->getSelectCount() == 0)
        return;
    delete m_pSources;
    m_pSources = new CKObList(10);
    std::vector<CKPath*> work;
    std::vector<CKElement*> others;
    const CKObList* selected = m_pDoc->getSelectList();
    for (POSITION pos = selected->GetHeadPosition(); pos != nullptr;) {
        auto* element = static_cast<CKElement*>(const_cast<CObject*>(selected->GetNext(pos)));
        if (element->isElementType(CKElement::TYPE_PATH)) {
            m_pSources->AddTail(element);
            auto* copy = static_cast<CKPath*>(element->duplicate());
            copy->removeDegeneratedSegments(0.002);
            work.push_back(copy);
        } else if (element->isElementType(CKElement::TYPE_COMPOUND)) {
            m_pSources->AddTail(element);
            flatten(static_cast<CKCompound*>(element), nullptr, work, others);
        }
    }

    // Each copy against itself.
    std::vector<CKPath*> results;
    for (CKPath* copy : work) {
        // Has to come before the walk, because it replaces arcs and moves points.
        bake(copy);
        const Walk walk(copy);
        std::vector<CKSegment*> records;
        for (size_t q = 0; q < walk.segments.size(); ++q) {
            // Starting at q + 1 takes each pair once and never a segment with itself. Three equal
            // lines record the second once and the third twice, and splitPath removes each once.
            for (size_t s = q + 1; s < walk.segments.size(); ++s) {
                bool removeSecond = false;
                if (isSuperposed(walk.starts[q], walk.segments[q], walk.starts[s], walk.segments[s], removeSecond))
                    records.push_back(removeSecond ? walk.segments[s] : walk.segments[q]);
            }
        }
        if (records.empty()) {
            results.push_back(copy);
            continue;
        }
        splitPath(records, copy, results);
        if (hasSegments(copy))
            results.push_back(copy);
        else
            delete copy;
    }
    // The first pass clears lines lying wholly on others, which leaves mainly partial overlaps to
    // the cutting pass. The full pass runs again because cutting creates new, shorter lines that
    // may coincide with others.
    fullDuplicatePass(results);
    partialOverlapPass(results);
    fullDuplicatePass(results);

    // With no path left the document stays as it was, and the copies that were to be added are
    // freed. The source list remains with the operation until the destructor empties it.
    if (results.empty()) {
        for (CKElement* other : others)
            delete other;
        return;
    }
    auto* added = new CKObList(10);
    for (CKPath* path : results)
        added->AddTail(path);
    for (CKElement* other : others)
        added->AddTail(other);
    // The delete operation takes over the source list, so the pointer is cleared to keep the
    // destructor from deleting it again.
    m_pDelete = new CKOpDeleteElements(m_pDoc, m_pView, m_pSources);
    m_pSources = nullptr;
    m_pDelete->execute();
    // The results become children of the root compound, outside the compounds they came from,
    // which is why the transformers of those had to go into the copies.
    m_pAdd = new CKOpAddElements(m_pDoc, m_pView, m_pDoc->getRootCompound(), nullptr, added);
    m_pAdd->execute();
    m_iState = STATE_DONE;
}

void CKOpDeletSuperPosition::undo()
{
    // The reverse of execute: the results leave before the sources return. Either pointer is null
    // when execute ended early.
    if (m_pAdd != nullptr)
        m_pAdd->undo();
    if (m_pDelete != nullptr)
        m_pDelete->undo();
    m_iState = STATE_UNDONE;
}

void CKOpDeletSuperPosition::redo()
{
    // Same order as execute: the sources go first, then the results come back.
    if (m_pDelete != nullptr)
        m_pDelete->redo();
    if (m_pAdd != nullptr)
        m_pAdd->redo();
    m_iState = STATE_REDONE;
}
