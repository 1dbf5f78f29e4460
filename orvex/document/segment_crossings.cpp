/*
 * Finds where a path's segments meet a horizontal or vertical line and uses the hits for even-odd
 * inside tests. loadPathRecords fills one record per segment, and the two line passes then
 * overwrite each record's kind, count, params and points, so loading must come first. The ray
 * collectors read filled records, treat the path as closed by wrapping the index, and sort the
 * hits to either side of a point into CKCrossingSets, whose parity isPointInsideSegments judges.
 * Vertices on the line are the hard part: touch tests compare how the path arrives and departs
 * there. insertIntersectionSorted separately keeps an owned list of crossings and overlaps ordered
 * by x.
 */
#include "orvex/document/segment_crossings.h"

#include "orvex/document/path_geometry.h"
#include "platform/collections.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/element.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/math_util.h"
#include "shapecore/model/path.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// One tolerance serves curve parameters, coordinates and products of direction components alike,
// so changing it shifts the vertex tests and the merging of list items together.
constexpr double kTol = 1e-8;

bool near(double a, double b) { return CKMathUtil::isEqual(a, b, kTol); }
bool atZero(double t) { return near(t, 0.0); }
bool atOne(double t) { return near(t, 1.0); }

bool isCurve(const CKSegment* s) { return s != nullptr && s->getSegmentType() == CKSegment::SEG_CURVE; }

// Shifts the remaining hits down so that params and points stay parallel and ordered along the
// segment. An emptied record also goes back to NONE, keeping kind and count in agreement.
void dropFirst(CKSegmentCrossings& r)
{
    if (r.count <= 0)
        return;
    for (int k = 1; k < r.count; ++k) {
        r.params[k - 1] = r.params[k];
        r.points[k - 1] = r.points[k];
    }
    if (--r.count == 0)
        r.kind = CKSegmentCrossings::NONE;
}

void dropLast(CKSegmentCrossings& r)
{
    if (r.count <= 0)
        return;
    if (--r.count == 0)
        r.kind = CKSegmentCrossings::NONE;
}

// Needs count > 0; callers check hasCrossings first. For an overlap filled below this is 1, the
// parameter of its end.
double lastParam(const CKSegmentCrossings& r) { return r.params[r.count - 1]; }

// The box grows from the start point, because a segment stores its end but takes its start from
// the record.
CKRect segmentBox(const CKSegmentCrossings& r)
{
    CKRect box(r.start, r.start);
    r.segment->updateBBox(r.start, box, nullptr);
    return box;
}

// Intersects one record's segment with the line from l1 to l2. lineFirst
// tells the order the line-line routine gets its arguments in.
void intersectRecord(CKSegmentCrossings& r, const CKPoint& l1, const CKPoint& l2, bool lineFirst)
{
    CKSegment* segment = r.segment;
    if (segment->getSegmentType() == CKSegment::SEG_LINE) {
        const CKPoint end = segment->getEndPt();
        int kind = 0;
        double tSegment = 0, tLine = 0;
        CKPoint point;
        if (lineFirst)
            CKLineTo::lineLineIntersect(l1, l2, r.start, end, &kind, &tLine, &tSegment, &point);
        else
            CKLineTo::lineLineIntersect(r.start, end, l1, l2, &kind, &tSegment, &tLine, &point);
        if (kind == CKSegmentCrossings::CROSS) {
            r.kind = kind;
            r.count = 1;
            r.params[0] = tSegment;
            r.points[0] = point;
        } else if (kind == CKSegmentCrossings::OVERLAP) {
            r.kind = kind;
            r.count = 2;
            // A run along the line is stored as the whole segment in path direction, so points[0]
            // may have the larger x or y.
            r.params[0] = 0.0;
            r.params[1] = 1.0;
            r.points[0] = r.start;
            r.points[1] = end;
        }
        return;
    }
    if (segment->getSegmentType() == CKSegment::SEG_CURVE) {
        // The curve search reports up to MAX_INTERSECTIONS hits; a record
        // keeps the first five along the curve.
        double tCurve[CKCurveTo::MAX_INTERSECTIONS];
        double tLine[CKCurveTo::MAX_INTERSECTIONS];
        CKPoint points[CKCurveTo::MAX_INTERSECTIONS];
        int count = 0;
        int flag = 0;
        static_cast<CKCurveTo*>(segment)->intersectLine(r.start, l1, l2, tCurve, tLine, points, count, kTol, flag);
        count = std::clamp(count, 0, CKCurveTo::MAX_INTERSECTIONS);
        // The hits lie in parallel arrays, so indices are sorted instead of the values. With
        // tCurve 0.7, 0.2 the order becomes 1, 0, and params reads 0.2, 0.7. The vertex tests rely
        // on this: parameter 0 can then be sought in the first entry and 1 in the last.
        int order[CKCurveTo::MAX_INTERSECTIONS];
        for (int k = 0; k < count; ++k)
            order[k] = k;
        std::stable_sort(order, order + count, [&](int a, int b) { return tCurve[a] < tCurve[b]; });
        r.count = std::min(count, CKSegmentCrossings::MAX_CROSSINGS);
        for (int k = 0; k < r.count; ++k) {
            r.params[k] = tCurve[order[k]];
            r.points[k] = points[order[k]];
        }
        r.kind = r.count > 0 ? flag : CKSegmentCrossings::NONE;
    }
}

// alongY selects the component across the scan line, which tells the sides apart: y for a
// horizontal line, x for a vertical one.
double component(const CKVector& v, bool alongY) { return alongY ? v.y : v.x; }
double component(const CKPoint& p, bool alongY) { return alongY ? p.y : p.x; }

CKVector endDirection(const CKSegmentCrossings& r) { return segmentTangent(r.start, r.segment, nullptr, false); }
CKVector startDirection(const CKSegmentCrossings& r) { return segmentTangent(r.start, r.segment, nullptr, true); }

bool extremumNear(bool alongY, double nearT, const CKPoint& s, CKCurveTo& c, double& t, CKPoint& point)
{
    return alongY ? curveYExtremumNear(nearT, s, c.getControlPt1(), c.getControlPt2(), c.getEndPt(), t, point)
                  : curveXExtremumNear(nearT, s, c.getControlPt1(), c.getControlPt2(), c.getEndPt(), t, point);
}

bool vertexAtSmallest(bool alongY, const CKPoint& s, CKCurveTo& c, double vertex)
{
    const CKRect box = CKCurveTo::getExactBBox(s, c.getControlPt1(), c.getControlPt2(), c.getEndPt());
    return near(vertex, alongY ? box.top : box.left);
}

// The side from which a curve arrives at its end vertex when its direction
// there runs along the line: from its extremum nearest the end.
double arriveByExtremum(const CKSegmentCrossings& r, bool alongY)
{
    auto& curve = *static_cast<CKCurveTo*>(r.segment);
    const double vertex = component(curve.getEndPt(), alongY);
    double t = 0;
    CKPoint point;
    // Without an extremum apart from the end itself, the box decides: a vertex at the smallest
    // coordinate can only be reached from larger values, hence -1.
    if (!extremumNear(alongY, 1.0, r.start, curve, t, point) || atOne(t))
        return vertexAtSmallest(alongY, r.start, curve, vertex) ? -1.0 : 1.0;
    return vertex - component(point, alongY);
}

// The side to which a curve departs from its start vertex.
double departByExtremum(const CKSegmentCrossings& r, bool alongY)
{
    auto& curve = *static_cast<CKCurveTo*>(r.segment);
    const double vertex = component(r.start, alongY);
    double t = 0;
    CKPoint point;
    if (!extremumNear(alongY, 0.0, r.start, curve, t, point) || atZero(t))
        return vertexAtSmallest(alongY, r.start, curve, vertex) ? 1.0 : -1.0;
    return component(point, alongY) - vertex;
}

// Tells whether the path stays on one side of the line at the vertex where a ends and b starts.
// Equal signs mean it passes through: 3 and 2 give 6, so false. Opposite signs mean it turns back:
// 3 and -2 give -6, so true. A zero product also counts as a touch.
bool isVertexTouch(const CKSegmentCrossings& a, const CKSegmentCrossings& b, bool alongY)
{
    double arrive = component(endDirection(a), alongY);
    double depart = component(startDirection(b), alongY);
    if (std::fabs(arrive * depart) > kTol)
        return !(arrive * depart > 0);
    // A product near zero says nothing reliable about the sides, so a flat direction is replaced
    // by the side its curve comes from or goes to.
    if (near(arrive, 0.0)) {
        // A straight segment along the line has no side to offer, so the vertex is reported as a
        // touch and not counted as a crossing.
        if (!isCurve(a.segment))
            return true;
        arrive = arriveByExtremum(a, alongY);
    }
    if (near(depart, 0.0)) {
        if (!isCurve(b.segment))
            return true;
        depart = departByExtremum(b, alongY);
    }
    return !(arrive * depart > 0);
}

int prevIndex(int i, int n) { return (i - 1 + n) % n; }
int nextIndex(int i, int n) { return (i + 1) % n; }

// Judges a run along the line by the segments around it. It walks back from record i and then
// forward past straight segments that also lie along the line, until one leaves it or a curve
// supplies a side. Unlike isVertexTouch, a zero product is no touch here.
bool isOverlapTouch(const CKSegmentCrossings* records, int i, int n, bool alongY)
{
    int prev = prevIndex(i, n);
    int next = nextIndex(i, n);
    double arrive = component(endDirection(records[prev]), alongY);
    // Stopping at i ends the walk when the whole path is straight and lies along the line.
    while (near(arrive, 0.0) && prev != i) {
        if (isCurve(records[prev].segment)) {
            arrive = arriveByExtremum(records[prev], alongY);
            break;
        }
        prev = prevIndex(prev, n);
        arrive = component(endDirection(records[prev]), alongY);
    }
    // When both walks meet on the same record there are no two separate neighbours to compare, and
    // the run is not called a touch.
    if (next == prev)
        return false;
    double depart = component(startDirection(records[next]), alongY);
    while (near(depart, 0.0) && next != prev) {
        if (isCurve(records[next].segment)) {
            depart = departByExtremum(records[next], alongY);
            break;
        }
        next = nextIndex(next, n);
        depart = component(startDirection(records[next]), alongY);
    }
    if (next == prev)
        return false;
    return arrive * depart < 0;
}

// Ray collection along one line. alongY: the records were filled on a
// horizontal line (the rays run along x, keyed by x, the vertex tests look
// at y); otherwise on a vertical one.
void collectRayCrossings(const CKSegmentCrossings* records, int n, const CKPoint& p, CKCrossingSet& lower,
                         CKCrossingSet& upper, bool horizontalLine)
{
    const bool testY = horizontalLine; // the component the touch tests look at
    auto key = [&](const CKPoint& q) { return horizontalLine ? q.x : q.y; };
    const double pKey = key(p);
    // Entries carry flag 1 because the inside test reads the flagged count. A point whose key is
    // already in the set adds nothing.
    auto add = [&](const CKPoint& q, bool toLower) {
        (toLower ? lower : upper).insertUnique(q.x, q.y, 1);
    };
    for (int i = 0; i < n; ++i) {
        const CKSegmentCrossings& r = records[i];
        if (!r.hasCrossings())
            continue;
        const int prev = prevIndex(i, n);
        const int next = nextIndex(i, n);
        if (!r.isOverlap()) {
            for (int j = 0; j < r.count; ++j) {
                const double t = r.params[j];
                if (atZero(t)) {
                    // A vertical line keeps a vertex's crossing on both of
                    // its segments: the one ending there counts it. On a
                    // horizontal line only one record holds it; held at
                    // parameter 0 it is counted here, with the vertex test
                    // against the previous segment.
                    if (!horizontalLine || records[prev].isOverlap() || isVertexTouch(records[prev], r, testY))
                        continue;
                } else if (atOne(t)) {
                    // A vertex followed by an overlap is left to the overlap's own branch;
                    // counting it here as well could change the parity.
                    if (records[next].isOverlap() || isVertexTouch(r, records[next], testY))
                        continue;
                }
                add(r.points[j], key(r.points[j]) < pKey);
            }
            continue;
        }
        // In a row of consecutive overlaps, those after another overlap are skipped, so the row is
        // entered through its first record and not once per segment.
        if (records[prev].isOverlap() || isOverlapTouch(records, i, n, testY))
            continue;
        const CKPoint s = r.start;
        const CKPoint e = r.segment->getEndPt();
        // With s at 2 and e at 6, a point at 8 adds e to lower, a point at 1 adds s to upper, and
        // a point at 4 adds one entry to each side.
        if (pKey > key(e)) {
            add(e, true);
        } else {
            add(s, false);
            if (pKey >= key(s))
                add(e, true);
        }
    }
}

} // namespace

void copyIntersectionRecord(CKSegmentCrossings& to, const CKSegmentCrossings& from) { to = from; }

// Returns the number of records in use. The array grows but never shrinks, and the 50 spare ones
// spare later paths a resize, so entries past the returned count may be left from an earlier path
// and must not be read. The segment pointers are borrowed from the path.
int loadPathRecords(CKPath& path, std::vector<CKSegmentCrossings>& records)
{
    CKObList* segments = path.getSegmentList();
    const int n = static_cast<int>(segments->GetCount());
    if (static_cast<int>(records.size()) < n)
        records.resize(static_cast<size_t>(n + 50));
    CKPoint running = path.getStartPt();
    int i = 0;
    for (POSITION pos = segments->GetHeadPosition(); pos != nullptr; ++i) {
        auto* segment = static_cast<CKSegment*>(segments->GetNext(pos));
        CKSegmentCrossings& r = records[static_cast<size_t>(i)];
        r.kind = CKSegmentCrossings::NONE;
        r.count = 0;
        r.start = running;
        r.segment = segment;
        // A null segment still takes a record, with the running point unchanged, so record indices
        // keep matching list positions.
        if (segment != nullptr)
            running = segment->getEndPt();
    }
    return n;
}

// The box must cover the path in y, since the line reaches just 2 units beyond it. Hits at a
// shared vertex stay on both segments, which collectRayCrossings allows for.
void intersectVerticalLine(CKSegmentCrossings* records, int count, const CKRect& box, double x)
{
    const CKPoint l1(x, box.top - 2), l2(x, box.bottom + 2);
    for (int i = 0; i < count; ++i) {
        CKSegmentCrossings& r = records[i];
        r.kind = CKSegmentCrossings::NONE;
        r.count = 0;
        if (r.segment == nullptr)
            continue;
        const CKRect sb = segmentBox(r);
        if (!(near(x, sb.left) || near(x, sb.right) || (x > sb.left && x < sb.right)))
            continue;
        intersectRecord(r, l1, l2, false);
    }
}

// Fills the records in path order and at once removes double hits at shared vertices, so the
// previous record must already be up to date. The box must cover the path in x.
void intersectHorizontalLine(CKSegmentCrossings* records, int n, const CKRect& box, double y)
{
    const CKPoint l1(box.left - 5, y), l2(box.right + 5, y);
    for (int i = 0; i < n; ++i) {
        CKSegmentCrossings& r = records[i];
        r.kind = CKSegmentCrossings::NONE;
        r.count = 0;
        if (r.segment == nullptr)
            continue;
        const CKRect sb = segmentBox(r);
        // The near tests admit flat segments: with top and bottom both at 5, no y lies strictly
        // between them.
        if (!(near(y, sb.top) || near(y, sb.bottom) || (y > sb.top && y < sb.bottom)))
            continue;
        intersectRecord(r, l1, l2, true);
        if (!r.hasCrossings())
            continue;

        // One crossing per vertex on the line.
        CKSegmentCrossings& prev = records[prevIndex(i, n)];
        CKSegmentCrossings& first = records[0];
        const bool last = i == n - 1;
        const int type = r.segment->getSegmentType();
        if (type == CKSegment::SEG_LINE && r.kind == CKSegmentCrossings::CROSS) {
            // Record 0 skips this test because its previous record, the last one, still holds the
            // hits of an earlier pass. That joint is settled when the last record is reached. An
            // overlap before this line also matches, its last parameter being 1.
            if (atZero(r.params[0]) && i != 0 && prev.hasCrossings() && atOne(lastParam(prev))) {
                r.count = 0;
                r.kind = CKSegmentCrossings::NONE;
            } else if (atOne(r.params[0]) && last && first.hasCrossings() && &first != &r &&
                       (atZero(first.params[0]) || first.isOverlap())) {
                r.count = 0;
                r.kind = CKSegmentCrossings::NONE;
            }
        } else if (type == CKSegment::SEG_LINE && r.isOverlap()) {
            // The run already contains both of its end vertices, so single crossings held there by
            // the neighbours are removed.
            if (i != 0 && prev.hasCrossings() && !prev.isOverlap() && atOne(lastParam(prev)))
                dropLast(prev);
            if (last && &first != &r && first.hasCrossings() && !first.isOverlap() && atZero(first.params[0]))
                dropFirst(first);
        } else if (type == CKSegment::SEG_CURVE) {
            // Against an overlap the curve gives up the vertex; against a plain crossing the curve
            // keeps it and the earlier record loses its last hit.
            if (atZero(r.params[0]) && i != 0 && prev.hasCrossings()) {
                if (prev.isOverlap())
                    dropFirst(r);
                else if (atOne(lastParam(prev)))
                    dropLast(prev);
            }
            // hasCrossings is asked again because dropFirst may just have emptied this record.
            if (r.hasCrossings() && atOne(lastParam(r)) && last && &first != &r && first.hasCrossings() &&
                !first.isOverlap() && atZero(first.params[0]))
                dropFirst(first);
        }
    }
}

// The X forms compare x components and so suit records filled on a vertical line; the Y forms suit
// a horizontal one.
bool isVertexTouchX(const CKSegmentCrossings& a, const CKSegmentCrossings& b) { return isVertexTouch(a, b, false); }
bool isVertexTouchY(const CKSegmentCrossings& a, const CKSegmentCrossings& b) { return isVertexTouch(a, b, true); }

bool isOverlapTouchX(const CKSegmentCrossings* records, int i, int count)
{
    return isOverlapTouch(records, i, count, false);
}
bool isOverlapTouchY(const CKSegmentCrossings* records, int i, int count)
{
    return isOverlapTouch(records, i, count, true);
}

// Keeps the entries ascending by the set's key and returns the new index, or -1 for a key already
// there. With keys 1 and 5, adding 3 returns 1 and adding 5 returns -1. Keys are compared exactly,
// without kTol.
int CKCrossingSet::insertUnique(double x, double y, int flag)
{
    const double k = m_key == KEY_X ? x : y;
    auto keyOf = [&](const Entry& e) { return m_key == KEY_X ? e.x : e.y; };
    auto it = std::lower_bound(m_entries.begin(), m_entries.end(), k,
                               [&](const Entry& e, double v) { return keyOf(e) < v; });
    if (it != m_entries.end() && keyOf(*it) == k)
        return -1;
    it = m_entries.insert(it, Entry{x, y, flag});
    if (flag == 1)
        ++m_nFlagged;
    ++m_nTotal;
    return static_cast<int>(it - m_entries.begin());
}

// below receives the crossings with y smaller than p.y, above the others.
void collectVerticalRayCrossings(const CKSegmentCrossings* records, int count, const CKPoint& p, CKCrossingSet& below,
                                 CKCrossingSet& above)
{
    collectRayCrossings(records, count, p, below, above, false);
}

void collectHorizontalRayCrossings(const CKSegmentCrossings* records, int count, const CKPoint& p,
                                   CKCrossingSet& left, CKCrossingSet& right)
{
    collectRayCrossings(records, count, p, left, right, true);
}

// Both arrays must describe the same path, filled on the horizontal and the vertical line through
// p. One odd side is enough. For a square from 0 to 10, p (4, 5) has one crossing on each side and
// is inside; p (12, 5) has two on the left, none elsewhere, and is outside.
bool isPointInsideSegments(const CKSegmentCrossings* horizontal, const CKSegmentCrossings* vertical, int count,
                           const CKPoint& p)
{
    if (count <= 0)
        return false;
    CKCrossingSet left(CKCrossingSet::KEY_X), right(CKCrossingSet::KEY_X);
    CKCrossingSet below(CKCrossingSet::KEY_Y), above(CKCrossingSet::KEY_Y);
    collectHorizontalRayCrossings(horizontal, count, p, left, right);
    collectVerticalRayCrossings(vertical, count, p, below, above);
    return (left.getFlaggedCount() % 2) != 0 || (right.getFlaggedCount() % 2) != 0 ||
           (below.getFlaggedCount() % 2) != 0 || (above.getFlaggedCount() % 2) != 0;
}

namespace {

// Overlaps handed to the list code need the smaller x in points[0]; these helpers do not sort the
// ends.
double firstX(const CKSegmentCrossings* r) { return r->points[0].x; }
// The far end of an item along x: an overlap's second point, a crossing's only one.
double lastX(const CKSegmentCrossings* r) { return r->isOverlap() && r->count > 1 ? r->points[1].x : r->points[0].x; }

bool within(double x, const CKSegmentCrossings* overlap)
{
    return x >= firstX(overlap) - kTol && x <= lastX(overlap) + kTol;
}

} // namespace

// Takes ownership of item, which must come from new. True means the list now holds it; false means
// it was deleted, and a crossing already in the list may have gone with it.
bool insertIntersectionSorted(CPtrList& items, CKSegmentCrossings* item)
{
    if (item == nullptr || item->count <= 0) {
        delete item;
        return false;
    }
    const double x = firstX(item);
    if (item->isOverlap()) {
        // Overlaps touching or overlapping the new one merge into it (its
        // extent grows, so look again until nothing more touches), then the
        // crossings it covers go.
        for (bool merged = true; merged;) {
            merged = false;
            for (POSITION pos = items.GetHeadPosition(); pos != nullptr;) {
                POSITION here = pos;
                auto* node = static_cast<CKSegmentCrossings*>(items.GetNext(pos));
                if (!node->isOverlap() || firstX(node) > lastX(item) + kTol || lastX(node) < firstX(item) - kTol)
                    continue;
                // Just the end points grow: existing 2 to 5 and new 4 to 8 become 2 to 8, while
                // params, start and segment stay those of the new item.
                if (firstX(node) < firstX(item))
                    item->points[0] = node->points[0];
                if (lastX(node) > lastX(item))
                    item->points[1] = node->points[1];
                items.RemoveAt(here);
                delete node;
                merged = true;
            }
        }
        POSITION before = nullptr;
        for (POSITION pos = items.GetHeadPosition(); pos != nullptr;) {
            POSITION here = pos;
            auto* node = static_cast<CKSegmentCrossings*>(items.GetNext(pos));
            // GetNext has already moved pos on, so removing the node at here does not disturb the
            // walk.
            if (within(firstX(node), item)) {
                items.RemoveAt(here);
                delete node;
            } else if (before == nullptr && firstX(node) > firstX(item)) {
                before = here;
            }
        }
        if (before != nullptr)
            items.InsertBefore(before, item);
        else
            items.AddTail(item);
        return true;
    }

    for (POSITION pos = items.GetHeadPosition(); pos != nullptr;) {
        POSITION here = pos;
        auto* node = static_cast<CKSegmentCrossings*>(items.GetNext(pos));
        if (node->isOverlap()) {
            if (within(x, node)) {
                delete item;
                return false;
            }
        } else if (near(firstX(node), x)) {
            // Parameters 1 and 0 mean one vertex seen from two adjoining segments, so one crossing
            // stays. The atOne test is needed because 0.4 and 0.6 also add up to 1.
            const double a = node->params[0], b = item->params[0];
            if ((atOne(a) || atOne(b)) && near(a + b, 1.0)) {
                delete item;
                return false;
            }
            // Two separate crossings at the same x enclose nothing between them, so both go and
            // the even-odd parity of the list is unchanged.
            items.RemoveAt(here);
            delete node;
            delete item;
            return false;
        }
        // Stopping at the first larger x keeps the order; nodes within tolerance of x were already
        // handled above.
        if (firstX(node) > x) {
            items.InsertBefore(here, item);
            return true;
        }
    }
    items.AddTail(item);
    return true;
}
