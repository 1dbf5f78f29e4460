/*
 * Turns a vertical line x into engraved y spans. For each line, generateScanLines gathers the
 * crossings and on-line edges of the paths into lists sorted by y, then either pairs them directly
 * or subtracts them from the spans of the limit path. The path records, point lists and result
 * list are members reused from line to line, so a returned list holds only until the next call.
 * The pairing steps throw CKException; generateScanLines catches it and keeps the spans already
 * made.
 */
#include "orvex/jobs/vert_engraver.h"

#include "orvex/document/element_types.h"
#include "orvex/document/engrave_area.h"
#include "orvex/document/path_geometry.h"
#include "orvex/settings/engrave_setting.h"
#include "platform/message_box.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/exception.h"
#include "shapecore/model/math_util.h"
#include "shapecore/model/path.h"

#include <algorithm>

namespace {

constexpr const char* kOddCrossings = "Wrong number of intersection points.";
constexpr const char* kOddOverlaps = "Wrong number of overlapping lines.";
constexpr const char* kOverlapCrossing = "Overlap line contains an intersection point.";
constexpr const char* kLimitCrossed = "Graphics intersect with limit path.";

// The parameter t runs from 0 at a segment's start to 1 at its end; within 1e-8 of either, a
// crossing counts as lying on the vertex and falls under the vertex rules of collectPath.
bool atZero(double t) { return CKMathUtil::isEqual(t, 0.0, 1e-8); }
bool atOne(double t) { return CKMathUtil::isEqual(t, 1.0, 1e-8); }
bool isCurve(const CKSegment* s) { return s != nullptr && s->getSegmentType() == CKSegment::SEG_CURVE; }
bool isLine(const CKSegment* s) { return s != nullptr && s->getSegmentType() == CKSegment::SEG_LINE; }

bool hasCrossingAt(const CKSegmentCrossings& r, bool one)
{
    for (int j = 0; j < r.count; ++j)
        if (one ? atOne(r.params[j]) : atZero(r.params[j]))
            return true;
    return false;
}

} // namespace

CKVertEngraver::CKVertEngraver(CKElement* area, CKEngraveSetting* setting, CKTransformer* t, double tolerance)
    : m_pSetting(setting), m_spanPool(PER_BLOCK), m_dTolerance(tolerance)
{
    m_pElement = makeEngravedCopy(area, t, tolerance);
    CKPath* clip = clipPathOf(m_pElement);
    m_bBorderCut = setting != nullptr && setting->m_bCutBBox != 0;
    // Without a limit path there is nothing to subtract the drawing from, so the inside is filled
    // whatever the setting says.
    m_bFillInside = (setting != nullptr && setting->m_femaleEngraving != 0) || clip == nullptr;
    const CKRect box = m_pElement->getBBox();
    // The range reaches 10 past the copy's box: a box from 0 to 100 gives -10 to 110. collectPath
    // takes 2 off at each end, so its line runs from -8 to 108 and still begins and ends outside
    // the drawing.
    m_dScanTop = box.top - 10.0;
    m_dScanBottom = box.bottom + 10.0;
}

CKVertEngraver::~CKVertEngraver()
{
    clearResult();
    delete m_pElement;
}

CKRect& CKVertEngraver::getBBox(CKRect& box)
{
    box = m_pElement->getBBox();
    return box;
}

void CKVertEngraver::freeEngraveLine(CKSpan* span) { m_spanPool.release(span); }

void CKVertEngraver::clearResult() { releaseSpans(m_result, &m_spanPool); }

CPtrList* CKVertEngraver::generateScanLines(double x)
{
    // The previous line's spans are released first, so a caller must be done with them before
    // asking for the next x.
    clearResult();
    m_points.clear();
    m_overlaps.clear();
    m_limitPoints.clear();
    m_limitOverlaps.clear();
    m_limit.clear();
    m_spans.clear();
    try {
        collect(m_pElement, x, m_points, m_overlaps);
        if (m_bFillInside) {
            pairCrossings(m_points, m_overlaps, m_spans);
        } else {
            collectPath(clipPathOf(m_pElement), x, m_limitPoints, m_limitOverlaps);
            pairCrossings(m_limitPoints, m_limitOverlaps, m_limit);
            combineWithLimit(m_points, m_overlaps, m_limit, m_spans);
            // Only the outermost ends grow: spans 10..30 and 50..80 become 9.5..30 and 50..80.5. A
            // line whose pairing threw does not get here.
            if (m_bBorderCut && !m_spans.empty()) {
                m_spans.front().s -= 0.5;
                m_spans.back().e += 0.5;
            }
        }
    } catch (const CKException& e) {
        // The line keeps the spans made before the failure. The operator is
        // told once; the job learns the count of failed lines.
        if (m_iFailedLines++ == 0) {
            m_sFirstFailure = e.getMessage();
            CString text = L"Exception caught in CKVertEngraver::generateScanLines: ";
            text += m_sFirstFailure;
            AfxMessageBox(text, MB_OK);
        }
    }
    for (const Interval& span : m_spans)
        m_result.AddTail(makeSpan(span.s, span.e, &m_spanPool, 0));
    return m_result.IsEmpty() ? nullptr : &m_result;
}

void CKVertEngraver::collect(CKElement* element, double x, std::vector<double>& points,
                             std::vector<Interval>& overlaps)
{
    if (element == nullptr)
        return;
    if (element->isElementType(element_types::TYPE_COMPOUND_OR_AREA)) {
        auto* compound = dynamic_cast<CKCompound*>(element);
        CKObList* children = compound != nullptr ? compound->getChildElementList() : nullptr;
        if (children == nullptr)
            return;
        for (POSITION pos = children->GetHeadPosition(); pos != nullptr;)
            collect(static_cast<CKElement*>(children->GetNext(pos)), x, points, overlaps);
        return;
    }
    if (element->isElementType(CKElement::TYPE_PATH)) {
        auto* path = static_cast<CKPath*>(element);
        const CKRect box = path->getBBox();
        if (x < box.left || x > box.right)
            return;
        // A closed path is scanned even when it is degenerate within the tolerance; an open one is
        // then dropped.
        if (path->isClosed() || !path->isDegenerated(m_dTolerance))
            collectPath(path, x, points, overlaps);
    }
}

// For a curve, the control point next to the vertex is asked before the far end, since it gives
// the direction in which the curve arrives. The comparison is exact: a point at precisely x gives
// no side and the walk goes on. With x = 10, a line from (20, 0) to (10, 5) returns true.
std::optional<bool> CKVertEngraver::sideBefore(int i, int n, double x) const
{
    // Walks back over the segments ending in the vertex; one turn at most.
    for (int k = 0, j = i; k < n; ++k, j = (j - 1 + n) % n) {
        const CKSegmentCrossings& r = m_records[static_cast<size_t>(j)];
        if (isCurve(r.segment)) {
            const double c2 = static_cast<CKCurveTo*>(r.segment)->getControlPt2().x;
            if (c2 != x)
                return c2 > x;
        }
        if (r.start.x != x)
            return r.start.x > x;
    }
    return std::nullopt;
}

std::optional<bool> CKVertEngraver::sideAfter(int i, int n, double x) const
{
    for (int k = 0, j = i; k < n; ++k, j = (j + 1) % n) {
        const CKSegmentCrossings& r = m_records[static_cast<size_t>(j)];
        if (r.segment == nullptr)
            continue;
        if (isCurve(r.segment)) {
            const double c1 = static_cast<CKCurveTo*>(r.segment)->getControlPt1().x;
            if (c1 != x)
                return c1 > x;
        }
        const double e = r.segment->getEndPt().x;
        if (e != x)
            return e > x;
    }
    return std::nullopt;
}

void CKVertEngraver::collectPath(CKPath* path, double x, std::vector<double>& points,
                                 std::vector<Interval>& overlaps)
{
    CKObList* segments = path != nullptr ? path->getSegmentList() : nullptr;
    if (segments == nullptr || segments->IsEmpty())
        return;
    // The box test of collect is repeated because the limit path comes here directly from
    // generateScanLines.
    const CKRect box = path->getBBox();
    if (x < box.left || x > box.right)
        return;
    // sideBefore and sideAfter read these records too, so they are valid only with this path's n
    // and until the next path is loaded.
    const int n = loadPathRecords(*path, m_records);
    // The line runs from the scan top to the scan bottom, beyond the path.
    CKRect line = box;
    line.top = std::min(box.top, m_dScanTop + 2.0);
    line.bottom = std::max(box.bottom, m_dScanBottom - 2.0);
    intersectVerticalLine(m_records.data(), n, line, x);

    // Sorted insertion keeps the lists ascending across all paths of the drawing, which the
    // pairing relies on. Equal values are kept, not merged.
    const auto addPoint = [&](double y) { points.insert(std::upper_bound(points.begin(), points.end(), y), y); };
    const auto addOverlap = [&](double s, double e) {
        const auto at = std::upper_bound(overlaps.begin(), overlaps.end(), s,
                                         [](double v, const Interval& o) { return v < o.s; });
        overlaps.insert(at, Interval{s, e});
    };
    // Sides around the vertex between records a (ending there) and b
    // (starting there): a crossing when they differ; none when the path
    // lies wholly on the line.
    const auto sidesDiffer = [&](int a, int b) {
        const std::optional<bool> before = sideBefore(a, n, x);
        const std::optional<bool> after = sideAfter(b, n, x);
        return before.has_value() && after.has_value() && *before != *after;
    };
    for (int k = 0; k < n; ++k) {
        const CKSegmentCrossings& r = m_records[static_cast<size_t>(k)];
        if (r.kind == CKSegmentCrossings::NONE || r.count == 0)
            continue;
        // Neighbours wrap around, so the records are treated as a ring even when the path is open.
        const int prev = (k - 1 + n) % n;
        const int next = (k + 1) % n;
        if (isLine(r.segment) && r.kind == CKSegmentCrossings::OVERLAP) {
            const std::optional<bool> before = sideBefore(prev, n, x);
            const std::optional<bool> after = sideAfter(next, n, x);
            if (!before.has_value() || !after.has_value())
                continue;
            const double y0 = r.points[0].y, y1 = r.points[1].y;
            // An edge on the line where the path changes sides counts as one crossing: arriving
            // from the left, running from y 20 to 40 and leaving to the right gives the overlap
            // 20..40. With both neighbours on the same side its ends are two crossings: the left
            // edge of a square from 0 to 100 gives the points 0 and 100.
            if (*before != *after) {
                addOverlap(std::min(y0, y1), std::max(y0, y1));
            } else {
                addPoint(y0);
                addPoint(y1);
            }
            continue;
        }
        if (isLine(r.segment) && r.kind != CKSegmentCrossings::CROSS)
            continue;
        if (!isLine(r.segment) && !isCurve(r.segment))
            continue;
        for (int j = 0; j < r.count; ++j) {
            const double t = r.params[j];
            bool keep = true;
            // Both segments that meet in a vertex can report the same crossing. The one ending
            // there takes precedence, so the one starting there gives way when the previous record
            // has a crossing at t = 1. A tip that touches the line and turns back adds no point,
            // because both sides agree.
            if (atZero(t)) {
                keep = !hasCrossingAt(m_records[static_cast<size_t>(prev)], true) && sidesDiffer(prev, k);
            } else if (atOne(t)) {
                const CKSegmentCrossings& nr = m_records[static_cast<size_t>(next)];
                // When the next edge lies on the line, its own branch deals with this vertex; a
                // point added here would count it twice.
                keep = !(nr.kind == CKSegmentCrossings::OVERLAP && hasCrossingAt(nr, false)) && sidesDiffer(k, next);
            }
            if (keep)
                addPoint(r.points[j].y);
        }
    }
}

// Each turn uses up two points, or one point and one overlap; overlaps left at the end pair with
// each other. A span includes the overlap that bounds it: point 10 with overlap 20..40 gives
// 10..40, overlap 20..40 with point 60 gives 20..60, and overlaps 10..20 and 50..60 give 10..60.
void CKVertEngraver::pairCrossings(const std::vector<double>& points, const std::vector<Interval>& overlaps,
                                   std::vector<Interval>& out)
{
    size_t pi = 0, oi = 0;
    while (pi < points.size()) {
        const double p1 = points[pi];
        const bool hasP2 = pi + 1 < points.size();
        const double p2 = hasP2 ? points[pi + 1] : 0.0;
        const bool hasO = oi < overlaps.size();
        if (!hasO || (hasP2 && overlaps[oi].s > p2)) {
            if (!hasP2)
                throw CKException(kOddCrossings);
            out.push_back(Interval{p1, p2});
            pi += 2;
            continue;
        }
        const Interval o = overlaps[oi];
        if (p1 > o.e)
            out.push_back(Interval{o.s, p1});
        else if (!hasP2 || o.e < p2)
            out.push_back(Interval{p1, o.e});
        else
            throw CKException(kOverlapCrossing);
        ++pi;
        ++oi;
    }
    while (oi < overlaps.size()) {
        if (oi + 1 >= overlaps.size())
            throw CKException(kOddOverlaps);
        out.push_back(Interval{overlaps[oi].s, overlaps[oi + 1].e});
        oi += 2;
    }
}

// Alternates between leaving and entering the engraved part of each limit span: span 0..100 with
// points 20, 40, 60 and 80 gives 0..20, 40..60 and 80..100. Both indexes carry on from one limit
// span to the next, so the limit spans must be ascending too.
void CKVertEngraver::combineWithLimit(const std::vector<double>& points, const std::vector<Interval>& overlaps,
                                      const std::vector<Interval>& limit, std::vector<Interval>& out)
{
    size_t pi = 0, oi = 0;
    for (const Interval& span : limit) {
        const double s = span.s, e = span.e;
        // 0: no crossing left in this span, 1: a point next, 2: an overlap.
        const auto classify = [&]() {
            const bool point = pi < points.size() && points[pi] <= e;
            // A point at or before the span's start was not used up by an earlier span, so it is
            // refused as touching or leaving the limit. A point exactly on the span's end is
            // accepted.
            if (point && points[pi] <= s)
                throw CKException(kLimitCrossed);
            const bool overlap = oi < overlaps.size() && overlaps[oi].s <= e;
            if (overlap && (overlaps[oi].s <= s || overlaps[oi].e > e))
                throw CKException(kLimitCrossed);
            if (!point && !overlap)
                return 0;
            if (point && !(overlap && overlaps[oi].s < points[pi]))
                return 1;
            return 2;
        };
        int c = classify();
        if (c == 0) {
            out.push_back(span);
            continue;
        }
        if (c == 1)
            out.push_back(Interval{s, points[pi++]});
        else
            out.push_back(Interval{s, overlaps[oi++].s});
        for (;;) {
            c = classify();
            // The piece before ended where the drawing begins, so another crossing must follow
            // within this span.
            if (c == 0)
                throw CKException(kOddCrossings);
            if (c == 1) {
                const double r = points[pi++];
                const int d = classify();
                if (d == 1) {
                    out.push_back(Interval{r, points[pi++]});
                } else if (d == 2) {
                    out.push_back(Interval{r, overlaps[oi++].s});
                } else {
                    out.push_back(Interval{r, e});
                    break;
                }
            } else {
                const Interval o = overlaps[oi++];
                const int d = classify();
                if (d == 1) {
                    out.push_back(Interval{o.s, points[pi++]});
                } else if (d == 2) {
                    out.push_back(Interval{o.s, overlaps[oi++].e});
                } else {
                    out.push_back(Interval{o.e, e});
                    break;
                }
            }
        }
    }
    // What is left lies beyond the last limit span; with no limit spans at all, any crossing ends
    // here.
    if (pi < points.size() || oi < overlaps.size())
        throw CKException(kLimitCrossed);
}
