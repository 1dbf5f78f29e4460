/*
 * Copies a contour into absolute coordinates as lines and Bezier curves, gives it a straight
 * lead-in and hands both to a visitor. The constructor does the copying, so the crossing tests
 * deal with just those two segment kinds. Lead generation takes a spot on the head segment, picks
 * the side by counting how often a long ray meets the contour, and for most cases re-cuts the path
 * so that it starts where the lead lands. The placement checks read the lead's own segment, which
 * visiting moves into the path, so they belong between generating and visiting.
 */
#include "orvex/jobs/meta_path.h"

#include "orvex/settings/cut_setting.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"
#include "shapecore/model/transformer.h"
#include "shapecore/model/visitor.h"

#include <cmath>
#include <numbers>

namespace {

// Coordinate tolerance, applied to x and y separately by samePoint; kTol below is for intersection
// parameters, which run from 0 to 1 whatever the segment's length.
constexpr double kSame = 1e-6;
constexpr double kTol = 1e-8;
// Flattening stops after this many halvings even when the chord is still
// far from the curve (a degenerate piece never gets flatter).
constexpr int kMaxDepth = 40;

bool samePoint(const CKPoint& a, const CKPoint& b) { return std::fabs(a.x - b.x) <= kSame && std::fabs(a.y - b.y) <= kSame; }

// Accepts parameters a rounding error outside the segment, so that a crossing right at a corner is
// not lost: -5e-9 passes, -1e-7 does not.
bool inUnit(double t) { return (t >= 0.0 && t <= 1.0) || std::fabs(t) <= kTol || std::fabs(t - 1.0) <= kTol; }

CKVector unitOf(const CKVector& v)
{
    CKVector u = v;
    u.normalize();
    return u;
}

// With all set, repeated points stay, so a ray through a corner shared by two sides counts it
// twice. Otherwise a point already held is dropped, by CKPoint's own == when exact and by
// samePoint for the approximate hits on flattened curves.
struct CrossingSink {
    std::vector<CKPoint> points;
    bool all;
    void add(const CKPoint& p, bool exact)
    {
        if (all || points.empty()) {
            points.push_back(p);
            return;
        }
        for (const CKPoint& q : points)
            if (exact ? q == p : samePoint(q, p))
                return;
        points.push_back(p);
    }
};

bool chordCrossing(const CKPoint& p, const CKPoint& q, const CKPoint& a, const CKPoint& b, CKPoint& at)
{
    int kind = 0;
    double t1 = 0, t2 = 0;
    CKLineTo::lineLineIntersect(p, q, a, b, &kind, &t1, &t2, &at);
    // No tolerance on the parameters here, unlike the straight sides in countLeadCrossings.
    return kind == 1 && t1 >= 0.0 && t1 <= 1.0 && t2 >= 0.0 && t2 <= 1.0;
}

void curveCrossings(const CKPoint& p, const CKPoint& q, const CKPoint& p0, const CKPoint& p1, const CKPoint& p2,
                    const CKPoint& p3, int depth, CrossingSink& sink)
{
    CKPoint m01, m23, m012, mid, m123;
    CKCurveTo::SubDivideBezier(p0, p1, p2, p3, 0.5, m01, m23, m012, mid, m123);
    // Flatness is the squared distance between the middle of the chord and the middle of the
    // curve; 0.002 allows about 0.045. A piece that passes is tested as two chords through mid,
    // not as one.
    const double cx = (p0.x + p3.x) / 2 - mid.x, cy = (p0.y + p3.y) / 2 - mid.y;
    if (cx * cx + cy * cy <= 0.002 || depth >= kMaxDepth) {
        CKPoint a, b;
        const bool hitA = chordCrossing(p, q, p0, mid, a);
        const bool hitB = chordCrossing(p, q, mid, p3, b);
        if (hitA)
            sink.add(a, false);
        // A ray through mid hits both chords there. The second hit is dropped here because a sink
        // with all set would count it twice.
        if (hitB && !(hitA && samePoint(a, b)))
            sink.add(b, false);
        return;
    }
    curveCrossings(p, q, p0, m01, m012, mid, depth + 1, sink);
    curveCrossings(p, q, mid, m123, m23, p3, depth + 1, sink);
}

} // namespace

CKMetaPath::CKMetaPath(CKPath* source, int index, CKCutSetting* setting, CKTransformer* t)
    : m_iIndex(index), m_pEnclosed(new CKObList)
{
    // An explicit t replaces the source's own transformer; the two are not combined.
    CKTransformer* use = t != nullptr ? t : (source != nullptr ? source->getTransformer() : nullptr);
    CKPoint start = source != nullptr ? source->getStartPt() : CKPoint();
    CKPoint mapped = start;
    if (use != nullptr)
        use->transform(mapped);
    m_pPath = new CKPath(mapped);
    if (source != nullptr) {
        m_pPath->setColorIndex(source->getColorIndex());
        CKObList* segments = source->getSegmentList();
        CKSegment* last = nullptr;
        for (POSITION pos = segments != nullptr ? segments->GetHeadPosition() : nullptr; pos != nullptr;) {
            auto* segment = static_cast<CKSegment*>(segments->GetNext(pos));
            if (segment == nullptr)
                continue;
            last = segment;
            if (segment->isLine() || segment->isCurveTo()) {
                CKSegment* copy = segment->duplicate();
                if (use != nullptr)
                    copy->transform(use);
                m_pPath->addSegment(copy);
            } else if (segment->isArc() || segment->isSpline() || segment->isEllipseTo()) {
                // Arcs, and splines as well, become Bezier curves under the
                // transformer.
                CKObList curves;
                // toCurve gets the start in source coordinates along with the transformer, which
                // is why start stays unmapped while m_pPath begins at the mapped point.
                CKPoint from = start;
                if (segment->toCurve(curves, &from, use)) {
                    while (!curves.IsEmpty())
                        m_pPath->addSegment(static_cast<CKSegment*>(curves.RemoveHead()));
                }
                while (!curves.IsEmpty())
                    delete curves.RemoveHead();
            }
            // Advances for skipped kinds too, since the next arc needs the true end of the segment
            // before it.
            start = segment->getEndPt();
        }
        // A final arc turned into curves may end slightly off the start, leaving an open copy of a
        // closed source; the last end is then pulled onto the start.
        if (last != nullptr && last->isArc() && source->isClosed() && !m_pPath->isClosed()) {
            CKObList* copied = m_pPath->getSegmentList();
            if (!copied->IsEmpty()) {
                auto* tail = static_cast<CKSegment*>(copied->GetTail());
                if (tail->isLine())
                    static_cast<CKLineTo*>(tail)->setEndPt(m_pPath->getStartPt());
                else if (tail->isCurveTo())
                    static_cast<CKCurveTo*>(tail)->setEndPt(m_pPath->getStartPt());
                m_pPath->invalidateBBox();
            }
        }
    }
    if (setting != nullptr) {
        m_bLeadCutting = setting->m_bLeadCutting;
        m_dLeadLength = setting->m_dLeadLength;
    }
}

CKMetaPath::~CKMetaPath()
{
    delete m_pLead;
    // Emptied first, because deleting a CKObList deletes what it still holds, and the enclosed
    // nodes are not owned here.
    m_pEnclosed->RemoveAll();
    delete m_pEnclosed;
    delete m_pPath;
}

int CKMetaPath::checkEnclosed(CKMetaPath* other)
{
    return other != nullptr ? m_pPath->checkEnclosed(other->m_pPath) : -1;
}

// The shape survives this just for a closed path, where the tail ends at the old start: a square
// from (0, 0) whose first side ends at (10, 0) then starts at (10, 0). The count feeds the retry
// limit in generateLeads.
void CKMetaPath::rotateStart()
{
    CKObList* segments = m_pPath->getSegmentList();
    if (segments == nullptr || segments->IsEmpty())
        return;
    auto* first = static_cast<CKSegment*>(segments->RemoveHead());
    segments->AddTail(first);
    m_pPath->setStartPt(first->getEndPt());
    m_pPath->invalidateBBox();
    ++m_iRotations;
}

void CKMetaPath::prepareStart()
{
    // Zero-length segments at the start move to the end; one turn at most,
    // so a path of nothing but zero-length segments ends the walk.
    CKObList* segments = m_pPath->getSegmentList();
    const INT_PTR n = segments != nullptr ? segments->GetCount() : 0;
    for (INT_PTR k = 0; k < n; ++k) {
        auto* first = static_cast<CKSegment*>(segments->GetHead());
        if (!samePoint(first->getEndPt(), m_pPath->getStartPt()))
            return;
        rotateStart();
    }
}

// A line does not know its own start, so p supplies it. With p (0, 0), a line to (10, 0) and
// length 3, the reversed direction is (-10, 0); 90 degrees gives (0, -3) and 270 gives (0, 3), the
// two sides of the contour.
CKVector CKMetaPath::leadVector(const CKPoint& p, CKSegment* z, double angle, double length)
{
    CKVector d(0, 0);
    if (z != nullptr && z->isLine()) {
        const CKPoint e = z->getEndPt();
        d = CKVector(p.x - e.x, p.y - e.y);
    } else if (z != nullptr && z->isCurveTo()) {
        const CKVector t = static_cast<CKCurveTo*>(z)->getStartTangentVector(p, nullptr);
        d = CKVector(-t.x, -t.y);
    }
    const double a = angle * std::numbers::pi / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    CKVector r(d.x * c - d.y * s, d.x * s + d.y * c);
    r.normalize();
    return CKVector(r.x * length, r.y * length);
}

int CKMetaPath::countLeadCrossings(const CKPoint& p, const CKPoint& q, CKPath* contour, bool all)
{
    CKObList* segments = contour != nullptr ? contour->getSegmentList() : nullptr;
    if (segments == nullptr)
        return 0;
    CrossingSink sink{{}, all};
    CKPoint from = contour->getStartPt();
    for (POSITION pos = segments->GetHeadPosition(); pos != nullptr;) {
        auto* segment = static_cast<CKSegment*>(segments->GetNext(pos));
        if (segment == nullptr)
            continue;
        const CKPoint to = segment->getEndPt();
        if (segment->isLine()) {
            int kind = 0;
            double t1 = 0, t2 = 0;
            CKPoint at;
            CKLineTo::lineLineIntersect(p, q, from, to, &kind, &t1, &t2, &at);
            if (kind == 1 && inUnit(t1) && inUnit(t2))
                sink.add(at, true);
        } else if (segment->isCurveTo()) {
            auto* curve = static_cast<CKCurveTo*>(segment);
            curveCrossings(p, q, from, curve->getControlPt1(), curve->getControlPt2(), to, 0, sink);
        }
        // Moves on for every segment kind, so the next one starts at the right point even after
        // one that is not tested.
        from = to;
    }
    return static_cast<int>(sink.points.size());
}

// q is the free end where the lead starts, m the point on the contour where it lands. An earlier
// lead is deleted, so pointers got from getLead end here.
void CKMetaPath::makeLead(const CKPoint& q, const CKPoint& m)
{
    delete m_pLead;
    m_pLead = new CKPath(q);
    m_pLead->setColorIndex(m_pPath->getColorIndex());
    m_pLead->addSegment(new CKLineTo(m.x, m.y));
    m_bHasLead = 1;
}

// Takes ownership of both halves and frees the old head, so callers must copy what they need from
// it first. A side from (0, 0) to (10, 0) cut at (5, 0) leaves the half to (10, 0) at the head and
// the half to (5, 0) at the tail.
void CKMetaPath::recut(CKSegment* first, CKSegment* second, const CKPoint& m)
{
    CKObList* segments = m_pPath->getSegmentList();
    delete static_cast<CKSegment*>(segments->RemoveHead());
    segments->AddHead(second);
    segments->AddTail(first);
    m_pPath->setStartPt(m);
    m_pPath->invalidateBBox();
}

void CKMetaPath::generateLeads(bool inner)
{
    CKObList* segments = m_pPath->getSegmentList();
    if (segments == nullptr || segments->IsEmpty())
        return;
    const int n = static_cast<int>(segments->GetCount());
    // Repeats just for an inner lead on a straight head that runs into the contour; the other
    // branches return on the first pass.
    for (;;) {
        prepareStart();
        auto* s = static_cast<CKSegment*>(segments->GetHead());
        const CKPoint start = m_pPath->getStartPt();
        const auto ray = [&](const CKPoint& from, const CKPoint& m, const CKVector& dir, bool all) {
            const CKVector u = unitOf(dir);
            return countLeadCrossings(from, CKPoint(m.x + 1e6 * u.x, m.y + 1e6 * u.y), m_pPath, all);
        };
        if (s->isLine()) {
            const CKPoint end = s->getEndPt();
            const CKPoint m((start.x + end.x) / 2.0, (start.y + end.y) / 2.0);
            CKLineTo second(end.x, end.y);
            CKVector dir = leadVector(m, &second, 90, m_dLeadLength);
            if (!inner) {
                // The ray starts on the contour, so m itself is one crossing. Leaving a square
                // outward gives 1 and keeps the side; inward gives 2, m and the far side, and the
                // lead flips.
                if (ray(m, m, dir, false) % 2 == 0)
                    dir = leadVector(m, &second, 270, m_dLeadLength);
                makeLead(CKPoint(m.x + dir.x, m.y + dir.y), m);
                recut(new CKLineTo(m.x, m.y), new CKLineTo(end.x, end.y), m);
                return;
            }
            // The inner rule is the reverse: an even, non-zero count means the ray set off into
            // the contour.
            const int c = ray(m, m, dir, true);
            if (!(c % 2 == 0 && c != 0))
                dir = leadVector(m, &second, 270, m_dLeadLength);
            const CKPoint q(m.x + dir.x, m.y + dir.y);
            // Landing at m counts once, so more than 1 means the lead also hits another part of
            // the contour. The next segment is tried until n rotations are used up, those of
            // prepareStart included; after that the lead is accepted as it is.
            const int c2 = countLeadCrossings(m, q, m_pPath, false);
            if (c2 > 1 && m_iRotations < n) {
                rotateStart();
                continue;
            }
            makeLead(q, m);
            recut(new CKLineTo(m.x, m.y), new CKLineTo(end.x, end.y), m);
            return;
        }
        if (!s->isCurveTo())
            return;
        auto* curve = static_cast<CKCurveTo*>(s);
        // An outer lead on a curve lands at the curve's start, so nothing is re-cut.
        if (!inner) {
            CKVector dir = leadVector(start, curve, 90, m_dLeadLength);
            if (ray(start, start, dir, false) % 2 == 0)
                dir = leadVector(start, curve, 270, m_dLeadLength);
            makeLead(CKPoint(start.x + dir.x, start.y + dir.y), start);
            return;
        }
        auto* left = new CKCurveTo(CKPoint(), CKPoint(), CKPoint());
        auto* right = new CKCurveTo(CKPoint(), CKPoint(), CKPoint());
        curve->subDivide(start, 0.5, *left, *right);
        const CKPoint m = left->getEndPt();
        CKVector dir = leadVector(m, right, 90, m_dLeadLength);
        const CKVector u = unitOf(dir);
        // Starts 0.05 behind m because the flattened curve may pass slightly beside it; this way
        // the crossing near m is still counted.
        const int c = ray(CKPoint(m.x - 0.05 * u.x, m.y - 0.05 * u.y), m, dir, true);
        if (!(c % 2 == 0 && c != 0))
            dir = leadVector(m, right, 270, m_dLeadLength);
        makeLead(CKPoint(m.x + dir.x, m.y + dir.y), m);
        recut(left, right, m);
        return;
    }
}

void CKMetaPath::generateLeadsRecursive()
{
    for (POSITION pos = m_pEnclosed->GetHeadPosition(); pos != nullptr;)
        static_cast<CKMetaPath*>(m_pEnclosed->GetNext(pos))->generateLeadsRecursive();
    // A node given its lead by the outer rule beforehand keeps it.
    if (m_bLeadCutting && !m_bHasLead)
        generateLeads(true);
}

bool CKMetaPath::isLeadOutsideWorkArea(const CKPoint& w) const
{
    if (m_pLead == nullptr || m_pLead->getSegmentList() == nullptr || m_pLead->getSegmentList()->IsEmpty())
        return false;
    const CKPoint a = m_pLead->getStartPt();
    const CKPoint b = static_cast<CKSegment*>(m_pLead->getSegmentList()->GetHead())->getEndPt();
    // Testing both ends is enough for a straight lead. The margin applies below 0 but not at the
    // far edges: with a width of 600, x = -4 passes and 600.5 does not.
    if (a.x < -5 || b.x < -5 || a.y < -5 || b.y < -5)
        return true;
    return a.x > w.x || b.x > w.x || a.y > w.y || b.y > w.y;
}

bool CKMetaPath::checkLeadPlacement(bool ownPath, CKMetaPath* other) const
{
    if (m_pLead == nullptr || m_pLead->getSegmentList() == nullptr || m_pLead->getSegmentList()->IsEmpty())
        return false;
    const CKPoint a = m_pLead->getStartPt();
    const CKPoint b = static_cast<CKSegment*>(m_pLead->getSegmentList()->GetHead())->getEndPt();
    // One crossing is the landing point itself.
    if (ownPath)
        return countLeadCrossings(a, b, m_pPath, false) > 1;
    return other != nullptr && countLeadCrossings(a, b, other->m_pPath, false) > 0;
}

void CKMetaPath::visit(CKElementVisitor* v, CKTransformer* t)
{
    for (POSITION pos = m_pEnclosed->GetHeadPosition(); pos != nullptr;)
        static_cast<CKMetaPath*>(m_pEnclosed->GetNext(pos))->visit(v, t);
    // The segment changes owner from lead to path. m_bJoined stops a second visit from joining
    // again; m_pLead remains, with an empty list.
    if (m_bHasLead && !m_bJoined && m_pLead != nullptr && !m_pLead->getSegmentList()->IsEmpty()) {
        // One path: the lead's start, its line to the contour, the contour.
        m_pPath->getSegmentList()->AddHead(m_pLead->getSegmentList()->RemoveHead());
        m_pPath->setStartPt(m_pLead->getStartPt());
        m_pPath->invalidateBBox();
        m_pLead->invalidateBBox();
        m_bJoined = true;
    }
    m_pPath->visit(v, t);
}
