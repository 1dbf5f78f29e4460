/*
 * Finds where a horizontal line crosses the paths of an element tree and turns the crossings into
 * filled spans. For each path, the segments' crossings are filtered by vertex and overlap rules,
 * merged and ordered, and then added to the caller's list, which stays ascending by x. buildSpans
 * later pairs the points of that list, so their number has to be even. Points and the spans built
 * from them come from the intersector's own pools and go back through its release methods.
 * clipSpans works on finished span lists, as their intersection or difference.
 */
#include "orvex/document/scanline_intersector.h"

#include "orvex/document/element_types.h"
#include "orvex/document/path_geometry.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/exception.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/math_util.h"
#include "shapecore/model/path.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kTol = 1e-8;
constexpr const char* kOddCrossings = "Wrong number of intersection points.";

bool near(double a, double b) { return CKMathUtil::isEqual(a, b, kTol); }
bool atZero(double t) { return near(t, 0.0); }
bool atOne(double t) { return near(t, 1.0); }
bool isCurve(const CKSegment* s) { return s != nullptr && s->getSegmentType() == CKSegment::SEG_CURVE; }
bool isLine(const CKSegment* s) { return s != nullptr && s->getSegmentType() == CKSegment::SEG_LINE; }

// Adding n keeps the remainder from going negative: index 0 of 4 gives 3.
int prevIndex(int i, int n) { return (i - 1 + n) % n; }
int nextIndex(int i, int n) { return (i + 1) % n; }

// The directions are taken without a transformer, so a record's start must be in the same space as
// its segment's own points.
CKVector endDirection(const CKSegmentCrossings& r) { return segmentTangent(r.start, r.segment, nullptr, false); }
CKVector startDirection(const CKSegmentCrossings& r) { return segmentTangent(r.start, r.segment, nullptr, true); }

// 2 when v lies above (smaller y than) the point, else 1.
int sideOf(double vy, const CKPoint& p) { return vy < p.y ? 2 : 1; }

// The side of the departing segment (from V) for the touch test; 0 when it
// is a line along the line y.
int departSide(const CKPoint& v, CKSegment* departing, const CKVector& depart)
{
    if (!isCurve(departing)) {
        if (near(depart.y, 0.0))
            return 0;
        return sideOf(v.y, departing->getEndPt());
    }
    // With two y extrema the end point may lie on another side than the one the curve leaves to,
    // so the earliest extremum decides: up to there y runs one way. The roots come in no fixed
    // order, hence the search for the smallest, and one within the tolerance of 0 is the vertex
    // itself. For the roots 0.724 and 0.276 the point at 0.276 is used.
    auto* curve = static_cast<CKCurveTo*>(departing);
    double params[2];
    CKPoint points[2];
    const int count = curveYExtrema(v, curve->getControlPt1(), curve->getControlPt2(), curve->getEndPt(), params,
                                    points);
    CKPoint far = curve->getEndPt();
    if (count > 1) {
        int best = -1;
        for (int k = 0; k < count; ++k)
            if (!atZero(params[k]) && (best < 0 || params[k] < params[best]))
                best = k;
        if (best >= 0)
            far = points[best];
    }
    return sideOf(v.y, far);
}

// The direction's y at the run's end of the nearest segment before (after)
// a run along the line that does not run along it; 0 when the walk comes
// round to the run. A curve leaving the line tangentially counts by its far
// end's side of the line.
double walkDirection(const CKSegmentCrossings* records, int n, int run, bool backwards)
{
    // The run lies on the line, so its start gives the line's y.
    const double lineY = records[run].start.y;
    for (int j = backwards ? prevIndex(run, n) : nextIndex(run, n); j != run;
         j = backwards ? prevIndex(j, n) : nextIndex(j, n)) {
        const CKSegmentCrossings& r = records[j];
        const double y = (backwards ? endDirection(r) : startDirection(r)).y;
        if (!near(y, 0.0))
            return y;
        if (isCurve(r.segment)) {
            // Both differences follow the direction of travel, so their signs can be compared with
            // those of the tangents. On a line at y = 10, a curve arriving from y = 4 gives 6 and
            // one leaving for y = 15 gives 5: both go down, so the path crosses.
            const double far = backwards ? lineY - r.start.y : r.segment->getEndPt().y - lineY;
            if (!near(far, 0.0))
                return far;
        }
    }
    return 0.0;
}

// The vertex rule for a crossing at parameter t of record i: kept when the
// path passes from one side of the line to the other there.
bool keepVertexCrossing(const CKSegmentCrossings* records, int n, int i, double t)
{
    const CKSegmentCrossings& r = records[i];
    if (!atZero(t) && !atOne(t))
        return true;
    // A crossing at 0 is the vertex shared with the previous segment, one at 1 the vertex shared
    // with the next. Both segments can report the same vertex; insertOrdered later reduces the two
    // to one.
    const CKSegmentCrossings& arriving = atZero(t) ? records[prevIndex(i, n)] : r;
    const CKSegmentCrossings& departing = atZero(t) ? r : records[nextIndex(i, n)];
    const CKVector a = endDirection(arriving);
    const CKVector d = startDirection(departing);
    const double product = a.y * d.y;
    // Directions with the same y sign go through the line; opposite signs make a peak that only
    // touches it. Near zero at least one of them is almost level, and the product cannot decide.
    if (!near(product, 0.0))
        return product > 0.0;
    // Between two segments that are not curves, a level direction means a run along the line, and
    // the crossing is left to the overlap item of that run.
    if (!isCurve(arriving.segment) && !isCurve(departing.segment))
        return false;
    return !isCurveVertexTouch(a, d, arriving.start, arriving.segment, departing.segment);
}

// A segment can cross the line more than once, while the merging and ordering work on single
// crossings, so each one gets its own copy of the record.
CKSegmentCrossings oneCrossing(const CKSegmentCrossings& r, int j)
{
    CKSegmentCrossings c = r;
    c.kind = CKSegmentCrossings::CROSS;
    c.count = 1;
    c.params[0] = r.params[j];
    c.points[0] = r.points[j];
    return c;
}

// An overlap made a crossing at its middle.
void convertOverlap(CKSegmentCrossings& o)
{
    // The parameter 0.5 keeps the result from being taken for a vertex in insertOrdered. Only x is
    // averaged, as both ends lie on the line: an overlap from 4 to 10 becomes a crossing at 7.
    o.count -= 1;
    o.params[0] = 0.5;
    o.kind = CKSegmentCrossings::CROSS;
    o.points[0].x = (o.points[0].x + o.points[1].x) / 2.0;
}

} // namespace

bool isCurveVertexTouch(const CKVector& arrive, const CKVector& depart, const CKPoint& arrivingStart,
                        CKSegment* arriving, CKSegment* departing)
{
    // Opposite y directions mean that the path turns back at the vertex.
    if (arrive.y * depart.y < 0.0)
        return true;
    if (arriving == nullptr || departing == nullptr)
        return true;
    const CKPoint v = arriving->getEndPt();
    // The mirror image of departSide: with two y extrema, the latest one before the vertex tells
    // from which side the curve arrives. A root within the tolerance of 1 is the vertex itself and
    // is left out.
    if (isCurve(arriving)) {
        auto* curve = static_cast<CKCurveTo*>(arriving);
        double params[2];
        CKPoint points[2];
        const int count =
            curveYExtrema(arrivingStart, curve->getControlPt1(), curve->getControlPt2(), v, params, points);
        CKPoint from = arrivingStart;
        if (count > 1) {
            int best = -1;
            for (int k = 0; k < count; ++k)
                if (!atOne(params[k]) && (best < 0 || params[k] > params[best]))
                    best = k;
            if (best >= 0)
                from = points[best];
        }
        const int side1 = sideOf(v.y, from);
        const int side2 = departSide(v, departing, depart);
        // A departing line along y has no side. Answering touch drops the vertex here and leaves
        // the decision to the overlap.
        if (side2 == 0)
            return true;
        // The same side before and after is a touch. With the vertex at y = 10, arriving from y =
        // 4 gives side 1 and leaving for y = 15 gives side 2, so the path crosses.
        return side1 == side2;
    }
    if (!isCurve(departing))
        return true;
    const int side2 = departSide(v, departing, depart);
    // Here only the departing segment is a curve. Arriving segments other than sloping lines count
    // as touching.
    if (!isLine(arriving) || near(arrive.y, 0.0))
        return true;
    return side2 == sideOf(v.y, arrivingStart);
}

void collectCrossingItems(const CKSegmentCrossings* records, int n, bool everyOverlap,
                          std::vector<CKCrossingItem>& out)
{
    out.clear();
    for (int i = 0; i < n; ++i) {
        const CKSegmentCrossings& r = records[i];
        if (!r.hasCrossings())
            continue;
        // Each segment of a longer run gets its own item: the walks step over level neighbours, so
        // they all reach the same two directions and are kept or dropped together. The negated
        // test also drops a run whose walk came back to it with 0. With everyOverlap set, no
        // overlap is tested.
        if (isLine(r.segment) && r.isOverlap()) {
            if (!everyOverlap) {
                const double arrive = walkDirection(records, n, i, true);
                const double depart = walkDirection(records, n, i, false);
                if (!(arrive * depart > 0.0))
                    continue;
            }
            CKCrossingItem item{r, i};
            // The merging in intersectPath relies on point 0 being the left one, whichever way the
            // segment runs.
            if (item.item.points[1].x < item.item.points[0].x)
                std::swap(item.item.points[0], item.item.points[1]);
            out.push_back(item);
            continue;
        }
        // Curves are let through whatever their record's kind; other segments need a real
        // crossing.
        if (r.kind != CKSegmentCrossings::CROSS && !isCurve(r.segment))
            continue;
        for (int j = 0; j < r.count; ++j)
            if (keepVertexCrossing(records, n, i, r.params[j]))
                out.push_back(CKCrossingItem{oneCrossing(r, j), i});
    }
}

CKScanlineIntersector::CKScanlineIntersector(double tolerance)
    : m_pointPool(sizeof(CKScanPoint), PER_BLOCK), m_spanPool(PER_BLOCK), m_dTolerance(tolerance)
{
}

void CKScanlineIntersector::intersectCompound(CKElement* element, double y, CPtrList& points)
{
    if (element == nullptr)
        return;
    if (element->isElementType(element_types::TYPE_COMPOUND_OR_AREA | element_types::TYPE_TEXT)) {
        auto* compound = dynamic_cast<CKCompound*>(element);
        CKObList* children = compound != nullptr ? compound->getChildElementList() : nullptr;
        if (children == nullptr)
            return;
        for (POSITION pos = children->GetHeadPosition(); pos != nullptr;)
            intersectCompound(static_cast<CKElement*>(children->GetNext(pos)), y, points);
        return;
    }
    if (element->isElementType(CKElement::TYPE_PATH)) {
        auto* path = static_cast<CKPath*>(element);
        // The box first: most paths miss the line, and the closed test
        // walks the segments.
        const CKRect box = path->getBBox();
        if (y < box.top || y > box.bottom)
            return;
        // The tolerance matters for open paths alone; a closed path is intersected however small
        // it is.
        if (path->isClosed() || !path->isDegenerated(m_dTolerance))
            intersectPath(path, y, points);
    }
}

void CKScanlineIntersector::intersectPath(CKPath* path, double y, CPtrList& points)
{
    CKObList* segments = path != nullptr ? path->getSegmentList() : nullptr;
    if (segments == nullptr || segments->IsEmpty())
        return;
    const CKRect box = path->getBBox();
    if (y < box.top || y > box.bottom)
        return;
    // The records, items and ordered crossings are members reused from path to path, so each call
    // overwrites the results of the one before.
    const int n = loadPathRecords(*path, m_records);
    intersectHorizontalLine(m_records.data(), n, box, y);

    std::vector<CKCrossingItem>& items = m_items;
    collectCrossingItems(m_records.data(), n, false, items);
    const int count = static_cast<int>(items.size());
    // Merge the runs of overlaps along consecutive segments, then order.
    m_ordered.clear();
    if (count > 0) {
        // The segments form a ring but the items a list, so one run may be split between its two
        // ends. Starting at item 1 and wrapping round brings them together: of three items, the
        // order 1, 2, 0 puts the last next to the first.
        int first = 0;
        if (count >= 3 && items[0].item.isOverlap() && items[count - 1].item.isOverlap() &&
            items[0].record == nextIndex(items[count - 1].record, n))
            first = 1;
        // w holds the item still open for merging; it is inserted only once the next item cannot
        // extend it.
        CKCrossingItem w = items[static_cast<size_t>(first)];
        const auto insert = [&](CKCrossingItem& item) {
            if (item.item.isOverlap())
                convertOverlap(item.item);
            insertOrdered(item.item);
        };
        for (int k = 1; k < count; ++k) {
            CKCrossingItem& next = items[static_cast<size_t>((first + k) % count)];
            if (w.item.isOverlap() && next.item.isOverlap() && next.record == nextIndex(w.record, n)) {
                // The run may go left or right, so either end can be the shared one. Runs from 4
                // to 6 and from 6 to 10 become one from 4 to 10, which counts as a single crossing
                // at 7. Without the merge it would count as two.
                if (near(w.item.points[0].x, next.item.points[1].x)) {
                    w.item.points[0] = next.item.points[0];
                    w.record = next.record;
                    continue;
                }
                if (near(w.item.points[1].x, next.item.points[0].x)) {
                    w.item.points[1] = next.item.points[1];
                    w.record = next.record;
                    continue;
                }
            }
            insert(w);
            w = next;
        }
        insert(w);
    }
    // Hand the points out, keeping the caller's list ascending by x.
    int added = 0;
    // A single crossing encloses nothing and is dropped without an error.
    if (m_ordered.size() != 1) {
        // One pass over the caller's list is enough. With 2, 8, 12 in it and crossings at 5 and 9,
        // 5 goes before 8, then the search moves on and 9 goes before 12.
        POSITION at = points.GetHeadPosition();
        for (const Crossing& c : m_ordered) {
            auto* point = static_cast<CKScanPoint*>(m_pointPool.allocate());
            point->x = c.x;
            point->y = c.y;
            // The crossings come ascending, so the search goes on from the
            // last place.
            while (at != nullptr && static_cast<CKScanPoint*>(points.GetAt(at))->x < point->x)
                points.GetNext(at);
            if (at != nullptr)
                points.InsertBefore(at, point);
            else
                points.AddTail(point);
            ++added;
        }
    }
    // The points are already in the caller's list when this is thrown, so the caller still has to
    // hand them to releasePoints.
    if (added % 2 != 0)
        throw CKException(kOddCrossings);
}

void CKScanlineIntersector::insertOrdered(const CKSegmentCrossings& item)
{
    const double x = item.points[0].x;
    const double t = item.params[0];
    for (size_t k = 0; k < m_ordered.size(); ++k) {
        const Crossing& node = m_ordered[k];
        // Parameters 1 and 0 are one vertex seen from both sides and leave the existing entry. Any
        // other pair removes the entry and drops the new one, which keeps the count even. The sum
        // alone would not do, as 0.4 and 0.6 also make 1 without being a vertex.
        if (near(node.x, x)) {
            // The same vertex seen from both of its segments stays once; a
            // double crossing cancels.
            if (!((atOne(node.param) || atOne(t)) && near(node.param + t, 1.0)))
                m_ordered.erase(m_ordered.begin() + static_cast<std::ptrdiff_t>(k));
            return;
        }
        if (node.x > x) {
            m_ordered.insert(m_ordered.begin() + static_cast<std::ptrdiff_t>(k), Crossing{x, item.points[0].y, t});
            return;
        }
    }
    m_ordered.push_back(Crossing{x, item.points[0].y, t});
}

// Empties points and pairs them in order, which fills by the even-odd rule across all paths: an
// outline from 0 to 20 with an inner one from 5 to 15 gives the points 0, 5, 15, 20 and the spans
// 0 to 5 and 15 to 20.
void CKScanlineIntersector::buildSpans(CPtrList& points, CPtrList& spans)
{
    while (!points.IsEmpty()) {
        auto* p = static_cast<CKScanPoint*>(points.RemoveHead());
        // The leftover point goes back to the pool before the throw; spans made so far stay in the
        // caller's list.
        if (points.IsEmpty()) {
            m_pointPool.release(p);
            throw CKException(kOddCrossings);
        }
        auto* q = static_cast<CKScanPoint*>(points.RemoveHead());
        spans.AddTail(makeSpan(p->x, q->x, &m_spanPool, 0));
        m_pointPool.release(p);
        m_pointPool.release(q);
    }
}

// The leading :: is needed to reach the free function, which this method's own name hides.
void CKScanlineIntersector::releaseSpans(CPtrList& spans)
{
    ::releaseSpans(spans, &m_spanPool);
}

// Also the way to empty a list that was filled but never turned into spans.
void CKScanlineIntersector::releasePoints(CPtrList& points)
{
    while (!points.IsEmpty())
        m_pointPool.release(points.RemoveHead());
}

// Both lists stay unchanged, and out receives new spans from pool. The clip spans must be
// ascending and must not overlap. With a = 0 to 10 and b = 2 to 4, 8 to 12, the intersection is 2
// to 4 and 8 to 10, the difference 0 to 2 and 4 to 8.
void clipSpans(const CPtrList& a, const CPtrList& b, CKSpanPool* pool, CPtrList& out, bool intersect)
{
    const auto emit = [&](double s, double e) { out.AddTail(makeSpan(s, e, pool, 0)); };
    for (POSITION pa = a.GetHeadPosition(); pa != nullptr;) {
        const auto* span = static_cast<const CKSpan*>(a.GetNext(pa));
        // start moves right as clip spans are used up, so start to end is the part not yet
        // decided.
        double start = span->start;
        const double end = span->end;
        bool done = false;
        for (POSITION pb = b.GetHeadPosition(); pb != nullptr && !done;) {
            const auto* clip = static_cast<const CKSpan*>(b.GetNext(pb));
            // As b ascends, no later clip span can reach this span either, and the difference
            // keeps the whole rest.
            if (clip->start >= end) {
                if (!intersect)
                    emit(start, end);
                done = true;
            } else if (clip->end <= start) {
                // Goes on with the next clip span.
            } else if (start >= clip->start && end <= clip->end) {
                if (intersect)
                    emit(start, end);
                done = true;
            } else if (clip->start < start && clip->end < end) {
                // The clip span covers the left part, so the rest begins at its end.
                if (intersect)
                    emit(start, clip->end);
                start = clip->end;
            } else if (start <= clip->start && end <= clip->end) {
                // The clip span covers the right part and nothing remains after it.
                emit(intersect ? clip->start : start, intersect ? end : clip->start);
                done = true;
            } else {
                // The clip span lies within the span.
                emit(intersect ? clip->start : start, intersect ? clip->end : clip->start);
                // The piece right of the clip span may still meet later ones, so the loop goes on
                // with it.
                start = clip->end;
            }
        }
        // The clip spans ran out before the span did; the difference keeps what is left, the
        // intersection nothing.
        if (!done && !intersect)
            emit(start, end);
    }
}
