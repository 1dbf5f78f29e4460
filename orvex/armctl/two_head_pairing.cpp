// Shape comparison on horizontal test lines and the two pairing rules.
#include "orvex/armctl/two_head_pairing.h"

#include "orvex/document/path_geometry.h"
#include "orvex/jobs/strip_partition.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/element.h"
#include "shapecore/model/exception.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"
#include "shapecore/model/transformer.h"

#include <algorithm>
#include <cmath>

namespace {

// Serves both as the margin for curve parameters near 0 or 1 and as the slack when x positions of
// spans are compared.
constexpr double kParamTol = 1e-8;

CKRect boxUnder(CKElement* e, CKTransformer* t)
{
    CKRect box;
    e->updateBBox(box, t);
    CKStripPartition::zeroTinyRectValues(box);
    return box;
}

bool near(double a, double b, double tol) { return std::fabs(a - b) <= tol; }

void insertSortedByX(std::vector<CKPoint>& points, const CKPoint& p)
{
    // upper_bound puts a point after those of equal x, so duplicates are kept and points from
    // several paths can share one sorted list.
    auto it = std::upper_bound(points.begin(), points.end(), p.x,
                               [](double x, const CKPoint& q) { return x < q.x; });
    points.insert(it, p);
}

// The side (+1 below, -1 above the horizontal through the vertex, 0 along
// it) on which the segment of the record continues away from the vertex at
// its start (atStart) or its end.
int sideAway(const CKSegmentCrossings& r, bool atStart, double y)
{
    CKSegment* s = r.segment;
    const CKPoint end = s->getEndPt();
    auto sign = [&](double v) { return v > 1e-9 ? 1 : (v < -1e-9 ? -1 : 0); };
    // A line leaves the vertex towards its other end, so that end alone gives the side.
    if (!s->isCurveTo())
        return sign((atStart ? end.y : r.start.y) - y);
    auto* c = static_cast<CKCurveTo*>(s);
    const CKPoint c1 = c->getControlPt1();
    const CKPoint c2 = c->getControlPt2();
    // Walk away from the vertex until the curve leaves the horizontal.
    for (double step : {1e-6, 1e-4, 1e-3, 1e-2, 0.05, 0.1, 0.25, 0.5, 0.75, 1.0}) {
        // The steps start very near the vertex, so the side found is the one the curve takes
        // first, even if it swings back later; from the end of a segment the parameter runs down
        // from 1.
        const double t = atStart ? step : 1.0 - step;
        const int side = sign(bezierPointAt(t, r.start, c1, c2, end).y - y);
        if (side != 0)
            return side;
    }
    return 0;
}

// Vertical component of the direction at the start or the end of a record's
// segment.
double verticalDirection(const CKSegmentCrossings& r, bool atStart)
{
    return segmentTangent(r.start, r.segment, nullptr, atStart).y;
}

// Whether a crossing at the vertex between records a (ending there) and b
// (starting there) passes through the line.
bool passesThrough(const CKSegmentCrossings& a, const CKSegmentCrossings& b, double y)
{
    // Both directions follow the path, so equal signs mean it carries on through the line: 0.6 and
    // 0.8 give 0.48 and pass, while 0.6 and -0.8 describe a peak that only touches.
    const double product = verticalDirection(a, false) * verticalDirection(b, true);
    // With a direction close to horizontal the sign of the product says nothing. Two lines then
    // count as not crossing; when a curve takes part, the sides it comes from and goes to are
    // compared instead, and an undecided side counts as no crossing.
    if (std::fabs(product) <= kParamTol) {
        if (!a.segment->isCurveTo() && !b.segment->isCurveTo())
            return false;
        const int before = sideAway(a, false, y);
        const int after = sideAway(b, true, y);
        return before != 0 && after != 0 && before != after;
    }
    return product > 0.0;
}

// A stretch of the test line taken by the path: an overlap from x0 to x1, or a plain crossing,
// where both are equal.
struct Span {
    bool overlap;
    double x0, x1;
};

} // namespace

// ---- Records ----

int CKTwoHeadPairing::fillRecords(CKPath* path, CKTransformer* t)
{
    releaseRecords();
    CKObList* segments = path->getSegmentList();
    const int count = segments != nullptr ? static_cast<int>(segments->GetCount()) : 0;
    if (static_cast<int>(m_records.size()) < count) {
        // The 50 spare entries leave room for arcs and splines, which can become several pieces
        // each; `add` still grows the arrays when that is not enough.
        m_records.assign(static_cast<size_t>(count) + 50, CKSegmentCrossings());
        m_sources.assign(static_cast<size_t>(count) + 50, CKSegmentCrossings());
    }
    if (count == 0)
        return 0;
    CKTransformer scratch;
    CKTransformer* full = CKTransformer::getCombinedTransformer(path->getTransformer(), t, scratch);
    CKPoint start = path->getStartPt();
    if (full != nullptr)
        full->transform(start);
    // Two running start points are kept: `start` in transformed coordinates for the twins and
    // rawStart in the path's own coordinates for the sources and for toCurve.
    CKPoint rawStart = path->getStartPt();
    int n = 0;
    auto add = [&](CKSegment* twin, CKSegment* source) {
        if (n >= static_cast<int>(m_records.size())) {
            m_records.resize(static_cast<size_t>(n) + 50);
            m_sources.resize(static_cast<size_t>(n) + 50);
        }
        // Starting from a default record leaves the crossing data of a previous line behind.
        CKSegmentCrossings r;
        r.start = start;
        r.segment = twin;
        m_records[static_cast<size_t>(n)] = r;
        CKSegmentCrossings s;
        s.start = rawStart;
        s.segment = source;
        m_sources[static_cast<size_t>(n)] = s;
        ++n;
        start = twin->getEndPt();
    };
    for (POSITION pos = segments->GetHeadPosition(); pos != nullptr;) {
        auto* segment = static_cast<CKSegment*>(segments->GetNext(pos));
        if (segment == nullptr)
            continue;
        if (segment->isLine() || segment->isCurveTo()) {
            // The transformation is applied to a copy, so the document's own segment stays as it
            // is.
            CKSegment* twin = segment->duplicate();
            if (full != nullptr)
                twin->transform(full);
            m_owned.push_back(twin);
            add(twin, segment);
        } else {
            // Arcs and splines are compared as the curves they become.
            CKObList pieces(8);
            CKPoint from = rawStart;
            if (segment->toCurve(pieces, &from, full)) {
                while (!pieces.IsEmpty()) {
                    auto* piece = static_cast<CKSegment*>(pieces.RemoveHead());
                    m_owned.push_back(piece);
                    // Each piece gets its own record, but all of them name the same source
                    // segment.
                    add(piece, segment);
                }
            }
        }
        rawStart = segment->getEndPt();
    }
    return n;
}

void CKTwoHeadPairing::releaseRecords()
{
    // The records still point to the deleted twins afterwards, so they must be filled again before
    // they are next used.
    for (void* s : m_owned)
        delete static_cast<CKSegment*>(s);
    m_owned.clear();
}

// ---- Crossings with a horizontal line ----

int CKTwoHeadPairing::collectLineCrossings(CKElement* e, double y, std::vector<CKPoint>& points, CKTransformer* t)
{
    if (auto* path = dynamic_cast<CKPath*>(e))
        return collectPathCrossings(path, y, points, t);
    auto* compound = dynamic_cast<CKCompound*>(e);
    if (compound == nullptr || compound->getChildElementList() == nullptr)
        return 0;
    CKTransformer scratch;
    CKTransformer* full = CKTransformer::getCombinedTransformer(compound->getTransformer(), t, scratch);
    CKTransformer frame;
    if (full != nullptr)
        frame = *full;
    int plain = 0;
    CObList& children = *compound->getChildElementList();
    for (POSITION pos = children.GetHeadPosition(); pos != nullptr;) {
        if (auto* child = static_cast<CKElement*>(children.GetNext(pos)))
            plain += collectLineCrossings(child, y, points, full != nullptr ? &frame : nullptr);
    }
    return plain;
}

// Works in four steps: fill the records, intersect them with the line, sort the real crossings and
// overlaps by x, then merge neighbouring spans and emit their points. A vertex that merely touches
// the line is left out on the way.
int CKTwoHeadPairing::collectPathCrossings(CKPath* path, double y, std::vector<CKPoint>& points, CKTransformer* t)
{
    const bool closed = path->isClosed();
    if (!closed && path->isDegenerated(0.005))
        return 0;
    CKRect box;
    path->updateBBox(box, t);
    // The line is tested against the box first, which spares copying the segments of a path it
    // cannot meet; a line exactly on the top or bottom edge still goes on.
    if (!CKElement::isBBoxValid(box) || y < box.top || y > box.bottom)
        return 0;
    const int n = fillRecords(path, t);
    if (n == 0)
        return 0;
    // The pointer is taken after the fill, since growing the array there may move it.
    CKSegmentCrossings* records = m_records.data();
    intersectHorizontalLine(records, n, box, y);

    // The real crossings, sorted by x.
    CPtrList items;
    // A record can hold several crossings, which need not be neighbours in x, so each one becomes
    // a list item of its own before sorting.
    auto take = [&](const CKSegmentCrossings& r, int k) {
        auto* item = new CKSegmentCrossings;
        item->kind = CKSegmentCrossings::CROSS;
        item->count = 1;
        item->params[0] = r.params[k];
        item->points[0] = r.points[k];
        item->start = r.start;
        item->segment = r.segment;
        insertIntersectionSorted(items, item);
    };
    for (int i = 0; i < n; ++i) {
        const CKSegmentCrossings& r = records[i];
        if (r.isOverlap()) {
            auto* item = new CKSegmentCrossings;
            copyIntersectionRecord(*item, r);
            // A segment drawn from right to left gives its overlap in that order; the spans below
            // rely on points[0] being the left end.
            if (item->points[1].x < item->points[0].x)
                std::swap(item->points[0], item->points[1]);
            insertIntersectionSorted(items, item);
            continue;
        }
        for (int k = 0; k < r.count && k < CKSegmentCrossings::MAX_CROSSINGS; ++k) {
            const double p = r.params[k];
            // Away from both ends of the segment no neighbour has to be asked.
            if (p > kParamTol && p < 1.0 - kParamTol) {
                take(r, k);
                continue;
            }
            const bool atStart = p <= kParamTol;
            const bool endOfOpen = !closed && ((atStart && i == 0) || (!atStart && i == n - 1));
            if (endOfOpen) {
                // An open path ending on the line meets it there.
                take(r, k);
                continue;
            }
            // The modulo joins the ends of a closed path: with four records, the one before record
            // 0 is record 3. Open paths never wrap, as their free ends were handled above.
            const CKSegmentCrossings& before = atStart ? records[(i + n - 1) % n] : r;
            const CKSegmentCrossings& after = atStart ? r : records[(i + 1) % n];
            if (passesThrough(before, after, y))
                take(r, k);
        }
    }

    // The points: overlaps next to crossings or overlaps merge when they
    // overlap or when the gap between them lies inside the path.
    std::vector<Span> spans;
    for (POSITION pos = items.GetHeadPosition(); pos != nullptr;) {
        auto* item = static_cast<CKSegmentCrossings*>(items.GetNext(pos));
        if (item->isOverlap())
            spans.push_back({true, item->points[0].x, item->points[1].x});
        else
            spans.push_back({false, item->points[0].x, item->points[0].x});
        // The items were allocated above and the list holds bare pointers, so each is deleted once
        // its span is stored.
        delete item;
    }
    items.RemoveAll();

    int plain = 0;
    auto emit = [&](const Span& s) {
        if (s.overlap) {
            insertSortedByX(points, CKPoint(s.x0, y));
            insertSortedByX(points, CKPoint(s.x1, y));
        } else {
            insertSortedByX(points, CKPoint(s.x0, y));
            ++plain;
        }
    };
    std::vector<CKSegmentCrossings> vertical;
    // Tells whether the point of the test line at x lies inside the path, from the horizontal
    // crossings already found and those with a vertical line through x. The vertical records are
    // created at the first call and reused for later gaps.
    auto gapInside = [&](double x) {
        if (vertical.empty()) {
            vertical.assign(m_records.begin(), m_records.begin() + n);
            for (CKSegmentCrossings& v : vertical) {
                // Only the geometry is carried over; crossings from the horizontal line or from a
                // former x would otherwise mix with those of this vertical.
                CKSegmentCrossings fresh;
                fresh.start = v.start;
                fresh.segment = v.segment;
                v = fresh;
            }
        } else {
            for (CKSegmentCrossings& v : vertical) {
                CKSegmentCrossings fresh;
                fresh.start = v.start;
                fresh.segment = v.segment;
                v = fresh;
            }
        }
        intersectVerticalLine(vertical.data(), n, box, x);
        return isPointInsideSegments(records, vertical.data(), n, CKPoint(x, y));
    };
    // A single plain crossing yields no point and is not counted, while a single overlap gives
    // both its ends.
    if (spans.size() == 1) {
        if (spans.front().overlap)
            emit(spans.front());
    } else if (!spans.empty()) {
        Span P = spans.front();
        for (size_t k = 1; k < spans.size(); ++k) {
            const Span& C = spans[k];
            // Two plain crossings stay separate even when the path is filled between them; merging
            // needs an overlap on at least one side.
            if (!P.overlap && !C.overlap) {
                emit(P);
                P = C;
                continue;
            }
            // A crossing inside an overlap's range goes.
            if (!C.overlap && C.x0 >= P.x0 - kParamTol && C.x0 <= P.x1 + kParamTol)
                continue;
            // The middle of the gap stands for the whole gap. An overlap from 2 to 5 followed by a
            // crossing at 8 is tested at 6.5; if that is inside, the span becomes an overlap from
            // 2 to 8 and the crossing is no longer counted.
            if (C.x0 <= P.x1 + kParamTol || gapInside((P.x1 + C.x0) / 2.0)) {
                P = {true, std::min(P.x0, C.x0), std::max(P.x1, C.x1)};
                continue;
            }
            emit(P);
            P = C;
        }
        emit(P);
    }
    // Releasing comes before the parity test, so the exception leaves no twins behind. Under the
    // other rules an odd count is simply returned.
    releaseRecords();
    if (m_rule == RULE_U_TORQ && plain % 2 != 0)
        throw CKException("Wrong number of intersection points.");
    return plain;
}

// ---- Shape comparison ----

bool CKTwoHeadPairing::isSameShape(CKElement* a, CKElement* b, CKTransformer* ta, CKTransformer* tb)
{
    if (a == nullptr || b == nullptr || a->getElementType() != b->getElementType())
        return false;
    const CKRect ra = boxUnder(a, ta);
    const CKRect rb = boxUnder(b, tb);
    if (!near(ra.width(), rb.width(), 0.1) || !near(ra.height(), rb.height(), 0.1))
        return false;
    if (!near(ra.top, rb.top, tolerance))
        return false;
    auto* ca = dynamic_cast<CKCompound*>(a);
    auto* cb = dynamic_cast<CKCompound*>(b);
    if (ca != nullptr && cb != nullptr)
        return isSameCompound(ca, cb, ta, tb);
    auto* pa = dynamic_cast<CKPath*>(a);
    auto* pb = dynamic_cast<CKPath*>(b);
    if (pa != nullptr && pb != nullptr)
        return isSamePath(pa, pb, ta, tb);
    // Elements of equal type that are neither compounds nor paths never match.
    return false;
}

// Compares the children pairwise in list order, so the same children in a different order do not
// match.
bool CKTwoHeadPairing::isSameCompound(CKCompound* a, CKCompound* b, CKTransformer* ta, CKTransformer* tb)
{
    CKObList* la = a->getChildElementList();
    CKObList* lb = b->getChildElementList();
    const INT_PTR na = la != nullptr ? la->GetCount() : 0;
    const INT_PTR nb = lb != nullptr ? lb->GetCount() : 0;
    if (na != nb)
        return false;
    // Beyond this point both lists exist, because a missing list counts as empty.
    if (na == 0)
        return true;
    const CKRect ra = boxUnder(a, ta);
    const CKRect rb = boxUnder(b, tb);
    CKTransformer sa;
    CKTransformer sb;
    CKTransformer* fa = CKTransformer::getCombinedTransformer(a->getTransformer(), ta, sa);
    CKTransformer* fb = CKTransformer::getCombinedTransformer(b->getTransformer(), tb, sb);
    CKTransformer frameA;
    CKTransformer frameB;
    if (fa != nullptr)
        frameA = *fa;
    if (fb != nullptr)
        frameB = *fb;
    CKTransformer* pa = fa != nullptr ? &frameA : nullptr;
    CKTransformer* pb = fb != nullptr ? &frameB : nullptr;
    POSITION ia = la->GetHeadPosition();
    POSITION ib = lb->GetHeadPosition();
    while (ia != nullptr && ib != nullptr) {
        auto* ea = static_cast<CKElement*>(la->GetNext(ia));
        auto* eb = static_cast<CKElement*>(lb->GetNext(ib));
        if (ea == nullptr || eb == nullptr)
            return false;
        const CKRect ca = boxUnder(ea, pa);
        const CKRect cb = boxUnder(eb, pb);
        // Offsets are taken from each compound's own left edge: a child at 12 in a compound at 10
        // matches one at 112 in a compound at 110.
        if (!near(ca.left - ra.left, cb.left - rb.left, tolerance))
            return false;
        if (!isSameShape(ea, eb, pa, pb))
            return false;
    }
    return true;
}

// Compares the places where horizontal lines meet both paths, measured from each path's left edge.
// An exception from collectLineCrossings passes through to the caller.
bool CKTwoHeadPairing::isSamePath(CKPath* a, CKPath* b, CKTransformer* ta, CKTransformer* tb)
{
    const CKRect ra = boxUnder(a, ta);
    const CKRect rb = boxUnder(b, tb);
    if (!near(ra.top, rb.top, tolerance))
        return false;
    // Below a height of 2 no test line would be drawn, so the lengths decide.
    if (ra.height() < 2.0)
        return near(a->calculateLength(ta), b->calculateLength(tb), tolerance);
    std::vector<CKPoint> pa;
    std::vector<CKPoint> pb;
    // Each line halves the distance to the top until it falls below 2: a path from 0 to 20 is
    // tested at 10, 5 and 2.5. The same y serves both paths, which works because their tops agree
    // within `tolerance`.
    for (double y = (ra.top + ra.bottom) / 2.0; y - ra.top >= 2.0; y = (y + ra.top) / 2.0) {
        pa.clear();
        pb.clear();
        // Each line starts with fresh record arrays.
        m_records.clear();
        m_sources.clear();
        collectLineCrossings(a, y, pa, ta);
        collectLineCrossings(b, y, pb, tb);
        if (pa.size() != pb.size())
            return false;
        // Both lists are sorted by x, so equal positions in them belong together.
        for (size_t i = 0; i < pa.size(); ++i) {
            if (!near(pa[i].x - ra.left, pb[i].x - rb.left, tolerance))
                return false;
        }
    }
    return true;
}

// ---- Pairing ----

namespace {

double leftOf(CKElement* e) { return CKStripPartition::boxOf(e).left; }

std::vector<CKElement*> elementsOf(CObList& list)
{
    std::vector<CKElement*> out;
    for (POSITION pos = list.GetHeadPosition(); pos != nullptr;) {
        if (auto* e = static_cast<CKElement*>(list.GetNext(pos)))
            out.push_back(e);
    }
    return out;
}

} // namespace

// Takes `e` out of its row and looks for a partner there, which is taken out too. The element
// leaves the row even when no partner turns up, so each element is handled once; one that is in no
// row any more gets null.
CKElement* CKTwoHeadPairing::findPartner(std::vector<std::vector<CKElement*>>& rows, CKElement* e,
                                          double distance, bool fromEnd)
{
    for (auto& row : rows) {
        auto found = std::find(row.begin(), row.end(), e);
        if (found == row.end())
            continue;
        // The element's place in scan order.
        std::vector<CKElement*> scan(row.begin(), row.end());
        if (fromEnd)
            std::reverse(scan.begin(), scan.end());
        // After the erase below, this index names the element that followed `e` in scan order,
        // where the first search starts.
        const size_t at = static_cast<size_t>(std::find(scan.begin(), scan.end(), e) - scan.begin());
        row.erase(found);
        scan.erase(scan.begin() + static_cast<std::ptrdiff_t>(at));
        const double left = leftOf(e);
        CKElement* partner = nullptr;
        // An element at the wanted distance is preferred, looked for only from here onwards. With
        // lefts 0, 100, 200 and 300 and a distance of 200, the element at 0 gets the one at 200.
        for (size_t i = at; i < scan.size() && partner == nullptr; ++i) {
            if (near(std::fabs(leftOf(scan[i]) - left), distance, tolerance))
                partner = scan[i];
        }
        // The fallback searches the entire row and accepts the first element at least currentU
        // away, on either side.
        for (size_t i = 0; i < scan.size() && partner == nullptr; ++i) {
            if (std::fabs(leftOf(scan[i]) - left) >= currentU)
                partner = scan[i];
        }
        if (partner != nullptr)
            row.erase(std::find(row.begin(), row.end(), partner));
        return partner;
    }
    return nullptr;
}

// Groups matching shapes into rows, gathers rows of similar height into bands that set the order
// of work, then draws pairs from the rows band by band. Bands alternate in direction, so the order
// runs to and fro across the sheet.
void CKTwoHeadPairing::pairIdenticalElements(CObList& elements, std::vector<CKPairItem>& items, bool bottomFirst)
{
    const CKRect B = CKStripPartition::unionBoundingBox(&elements);
    bool leftToRight = B.width() / 2.0 > headX;

    // Rows of matching shapes with bottoms within a quarter of the opener's
    // height, each by ascending left.
    std::vector<CKElement*> remaining = elementsOf(elements);
    std::vector<std::vector<CKElement*>> rows;
    while (!remaining.empty()) {
        CKElement* opener = remaining.front();
        remaining.erase(remaining.begin());
        const CKRect ob = CKStripPartition::boxOf(opener);
        CObList row;
        row.AddTail(opener);
        for (auto it = remaining.begin(); it != remaining.end();) {
            // Each candidate is compared with the opener and not with the last one added, so small
            // differences cannot add up along a row. With an opener 40 high, bottoms may differ by
            // up to 10.
            if (std::fabs(CKStripPartition::boxOf(*it).bottom - ob.bottom) <= ob.height() / 4.0 &&
                isSameShape(opener, *it, nullptr, nullptr)) {
                CKStripPartition::insertByLeft(row, *it);
                it = remaining.erase(it);
            } else {
                ++it;
            }
        }
        std::vector<CKElement*> ordered = elementsOf(row);
        row.RemoveAll();
        if (bottomFirst)
            CKStripPartition::insertRowByBottomDescending(rows, std::move(ordered));
        else
            CKStripPartition::insertRowByTopAscending(rows, std::move(ordered));
    }

    // Bands of rows whose first tops lie within a quarter of a height.
    std::vector<bool> banded(rows.size(), false);
    std::vector<std::vector<CKElement*>> bands;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (banded[i])
            continue;
        banded[i] = true;
        const CKRect ob = CKStripPartition::boxOf(rows[i].front());
        CObList band;
        // Merges a row into the band by position, so shapes of different rows are worked off mixed
        // in the band's direction.
        auto addRow = [&](const std::vector<CKElement*>& row, bool ltr) {
            for (CKElement* e : row) {
                if (ltr)
                    CKStripPartition::insertByLeft(band, e);
                else
                    CKStripPartition::insertByRightDescending(band, e);
            }
        };
        const bool ltr = leftToRight;
        addRow(rows[i], ltr);
        for (size_t j = i + 1; j < rows.size(); ++j) {
            if (!banded[j] && std::fabs(CKStripPartition::boxOf(rows[j].front()).top - ob.top) < ob.height() / 4.0) {
                banded[j] = true;
                addRow(rows[j], ltr);
            }
        }
        bands.push_back(elementsOf(band));
        band.RemoveAll();
        leftToRight = !leftToRight;
    }

    // The direction is set back to its first value so that it alternates in step with the bands
    // just built.
    leftToRight = B.width() / 2.0 > headX;
    for (auto& band : bands) {
        for (size_t i = 0; i < band.size(); ++i) {
            CKElement* e = band[i];
            // An empty slot marks an element already used as the partner of an earlier one.
            if (e == nullptr)
                continue;
            CKElement* partner = findPartner(rows, e, headDistance, !leftToRight);
            const double gap = partner != nullptr ? leftOf(partner) - leftOf(e) : 0.0;
            // When the partner found is nearer than minDistance, `e` becomes a single. The partner
            // has already left its row but keeps its place in the band, so its own turn finds no
            // row and makes it a single as well.
            if (partner != nullptr && std::fabs(gap) >= minDistance) {
                CKPairItem item;
                item.kind = CKPairItem::PAIR;
                // The left one of the two is stored as the element, whichever was met first: with
                // `e` at 300 and the partner at 100 the gap is -200, the roles swap and the
                // distance is 200.
                item.element = gap > 0.0 ? e : partner;
                item.partner = gap > 0.0 ? partner : e;
                item.distance = std::fabs(gap);
                items.push_back(item);
                // Searching the later slots is enough, because elements whose turn has passed are
                // no longer in any row and cannot be found as partners.
                for (size_t j = i + 1; j < band.size(); ++j) {
                    if (band[j] == partner)
                        band[j] = nullptr;
                }
            } else {
                items.push_back({e, CKPairItem::SINGLE, 0.0, nullptr});
            }
        }
        leftToRight = !leftToRight;
    }
}

// Pairs each element with one about half a row further on. Rows group matching shapes by their
// tops and keep the order of the list, without sorting, so that order decides who is paired.
void CKTwoHeadPairing::pairByHalves(CObList& elements, std::vector<CKPairItem>& items)
{
    std::vector<CKElement*> remaining = elementsOf(elements);
    std::vector<std::vector<CKElement*>> rows;
    while (!remaining.empty()) {
        CKElement* opener = remaining.front();
        remaining.erase(remaining.begin());
        const CKRect ob = CKStripPartition::boxOf(opener);
        std::vector<CKElement*> row{opener};
        for (auto it = remaining.begin(); it != remaining.end();) {
            if (std::fabs(CKStripPartition::boxOf(*it).top - ob.top) <= ob.height() / 4.0 &&
                isSameShape(opener, *it, nullptr, nullptr)) {
                row.push_back(*it);
                it = remaining.erase(it);
            } else {
                ++it;
            }
        }
        rows.push_back(std::move(row));
    }
    for (auto& row : rows) {
        while (!row.empty()) {
            CKElement* e = row.front();
            row.erase(row.begin());
            const size_t n = row.size();
            // The search runs from the middle of what is left to its end; earlier elements are not
            // tried. In a row of six, the first has five left and starts at index 2, the fourth
            // element; the next rounds pair the second with the fifth and the third with the
            // sixth, provided each is at least minDistance away.
            const size_t from = n < 2 ? 0 : (n - 1) / 2;
            const double left = leftOf(e);
            size_t found = n;
            for (size_t i = from; i < n; ++i) {
                if (std::fabs(leftOf(row[i]) - left) >= minDistance) {
                    found = i;
                    break;
                }
            }
            // Covers an empty remainder as well as one with nothing far enough away.
            if (found == n) {
                items.push_back({e, CKPairItem::SINGLE, 0.0, nullptr});
                continue;
            }
            CKElement* partner = row[found];
            row.erase(row.begin() + static_cast<std::ptrdiff_t>(found));
            const double gap = leftOf(partner) - left;
            CKPairItem item;
            item.kind = CKPairItem::PAIR;
            // As in the other rule, the left element comes first and the distance is stored
            // without a sign.
            item.element = gap >= 0.0 ? e : partner;
            item.partner = gap >= 0.0 ? partner : e;
            item.distance = std::fabs(gap);
            items.push_back(item);
        }
    }
}
