// CKArmRunnerBase: the collection of cut contours. The visitor gathers the
// segments of a path; every sharp corner (and the path's end) moves them into
// the contour as line records (nearly collinear lines merged, curves
// flattened, dashes cut), with the overcut and reserve of closed paths, and
// the finished contour goes to the speed planning and the move writers.
#include "orvex/armctl/arm_runner_base.h"
#include "orvex/jobs/dash_limit.h"

#include "orvex/document/document.h"
#include "orvex/document/palettes.h"
#include "orvex/document/path_geometry.h"
#include "orvex/document/spline_to.h"
#include "orvex/jobs/job_measures.h"
#include "orvex/jobs/planner_records.h"
#include "orvex/settings/cut_setting.h"
#include "orvex/settings/device.h"
#include "orvex/settings/index_color.h"
#include "orvex/settings/setting.h"
#include "shapecore/model/arc_to.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/path.h"
#include "shapecore/model/transformer.h"

#include <cmath>
#include <memory>

namespace {

// Limit on the joints kept in m_mergedChain. flushContour hands the whole chain to the fit test
// for a new line, so the limit bounds that work; with 40 joints held, the next line becomes a
// record of its own.
constexpr int MAX_MERGED_POINTS = 40;

// An exact comparison without a tolerance: a line that is merely very short still counts as a
// segment.
bool samePoint(const CKPoint& a, const CKPoint& b) { return a.x == b.x && a.y == b.y; }

// A zero length, or one that is not a number, gives (0, 0), which lineTo and curveTo read as "no
// direction". Otherwise (3, 4) becomes (0.6, 0.8).
CKVector unit(double dx, double dy)
{
    const double n = std::sqrt(dx * dx + dy * dy);
    if (!(n > 0.0))
        return CKVector(0.0, 0.0);
    return CKVector(dx / n, dy / n);
}

CKPoint segmentEnd(CObject* o) { return static_cast<CKSegment*>(o)->getEndPt(); }

} // namespace

double CKArmRunnerBase::curveTolerance() const
{
    return m_pSettings != nullptr ? m_pSettings->m_dCurve2LineTolerance : 0.002;
}

// ---- Visitor ----

void CKArmRunnerBase::moveTo(const CKPoint& p)
{
    // The start point becomes a record of its own. While it is the contour's only record,
    // flushContour finds no earlier end point and does not merge the first line into it.
    m_ptContour = p;
    m_direction = CKVector(0.0, 0.0);
    m_iElementSegmentCounter = 0;
    m_mergedChain.clear();
    m_Contour.AddTail(new CKArmPowerPoint(new CKLineTo(p), 1));
}

CKPoint CKArmRunnerBase::collectedEnd() const
{
    // After a flush the list is empty and m_ptContour holds the end of the flushed run, so both
    // cases give the point where the next segment starts.
    return m_pSegments->IsEmpty() ? m_ptContour : segmentEnd(m_pSegments->GetTail());
}

void CKArmRunnerBase::segmentCollected()
{
    ++m_iElementSegmentCounter;
    // With a start of 10, a span of 20 and 4 segments, the second one reports 10 + 2 * 20 / 4 =
    // 20. A path without segments reports nothing, which avoids the division by zero.
    if (m_iElementSegmentCount > 0)
        reportProgress(m_dElementStart + m_iElementSegmentCounter * m_dElementSpan / m_iElementSegmentCount);
}

void CKArmRunnerBase::lineTo(const CKPoint& p)
{
    const CKPoint a = collectedEnd();
    if (samePoint(p, a))
        return;
    // The corner is judged before the new line is added: on a sharp turn the pending run is
    // flushed up to the corner and the line starts the next run. The point returned by
    // flushContour must be stored, because collectedEnd falls back to it once the list is empty.
    const CKVector d = lastSegmentDirection(m_ptContour, *m_pSegments);
    if (d.x == 0.0 && d.y == 0.0) {
        m_ptContour = flushContour(m_ptContour);
    } else if (isSharpCorner(d, unit(p.x - a.x, p.y - a.y), m_dCornerCosine)) {
        m_ptContour = flushContour(m_ptContour);
    }
    m_pSegments->AddTail(new CKLineTo(p));
    m_direction = unit(p.x - a.x, p.y - a.y);
    segmentCollected();
}

void CKArmRunnerBase::curveTo(const CKPoint& c1, const CKPoint& c2, const CKPoint& end)
{
    const CKPoint a = collectedEnd();
    // The curve is owned here until it is added to m_pSegments or, once its halves exist, deleted.
    auto* curve = new CKCurveTo(c1, c2, end);
    const CKVector d = lastSegmentDirection(m_ptContour, *m_pSegments);
    const CKVector s = curve->getStartTangentVector(a, nullptr);
    const CKVector su = unit(s.x, s.y);
    if (d.x == 0.0 && d.y == 0.0) {
        m_ptContour = flushContour(m_ptContour);
        m_pSegments->AddTail(curve);
    } else if (isSharpCorner(d, su, m_dCornerCosine)) {
        m_ptContour = flushContour(m_ptContour);
        m_pSegments->AddTail(curve);
    } else {
        const CKVector e = curve->getEndTangentVector(a, nullptr);
        const CKVector eu = unit(e.x, e.y);
        // The dot product of two unit vectors is zero or less from 90 degrees on: (1, 0) against
        // (0, 1) gives 0 and splits. A tangent of length zero also gives 0 and takes this way.
        if (su.x * eu.x + su.y * eu.y <= 0.0) {
            // The curve itself turns by 90 degrees or more: its halves are
            // planned apart.
            CKCurveTo left;
            CKCurveTo right;
            curve->subDivide(a, 0.5, left, right);
            delete curve;
            m_pSegments->AddTail(new CKCurveTo(left));
            m_ptContour = flushContour(m_ptContour);
            m_pSegments->AddTail(new CKCurveTo(right));
        } else {
            m_pSegments->AddTail(curve);
        }
    }
    // Read from the list, not from the curve, because after a split the curve is gone and the
    // right half is the last segment.
    m_direction = lastSegmentDirection(m_ptContour, *m_pSegments);
    segmentCollected();
}

void CKArmRunnerBase::arcTo(const CKPoint& a, const CKPoint& b, const CKPoint& c, double value, bool flag)
{
    // An arc adds neither a segment nor a contour record; it is handed to previewArc. The layer's
    // speed is held to the machine's cut speed, where a maximum of 0 means no cap.
    double speed = m_pCutSetting != nullptr ? m_pCutSetting->m_dCuttingSpeedS : m_dWorkSpeed;
    if (m_maxima.cutSpeed > 0.0 && speed > m_maxima.cutSpeed)
        speed = m_maxima.cutSpeed;
    previewArc(speed, a, b, c, value, flag);
}

void CKArmRunnerBase::previewArc(double speed, const CKPoint& centre, const CKPoint& start, const CKPoint& end,
                                 double angle, bool counterClockwise)
{
    (void)speed;
    (void)angle;
    // The radius is the distance from centre to start; the end point has no influence on it.
    drawPreviewArc(start, end, centre, centre.distance(start), counterClockwise, true, 15);
}

// ---- Contour records ----

void CKArmRunnerBase::splitDashes(CKObList& out, const CKPoint& start, const CKPoint& end)
{
    std::vector<CKDashPiece> pieces;
    const double dash = m_pCutSetting != nullptr ? m_pCutSetting->m_dLineLength : 0.0;
    const double gap = m_pCutSetting != nullptr ? m_pCutSetting->m_dDashedLength : 0.0;
    // Called before the pieces are made, with the number of records the list already holds.
    // Without a layer both lengths are 0.
    checkDashPieces(start.distance(end), dash, gap, static_cast<size_t>(out.GetCount()));
    ::splitDashes(m_dash, dash, gap, start, end, pieces);
    // Gaps become records too, with power flag 0, so the contour stays connected from start to
    // end.
    for (const CKDashPiece& piece : pieces)
        out.AddTail(new CKArmPowerPoint(new CKLineTo(piece.end), piece.laserOn ? 1 : 0));
}

bool CKArmRunnerBase::isDashLayer() const { return m_pCutSetting != nullptr && m_pCutSetting->m_bDashed != 0; }

void CKArmRunnerBase::addContourLine(const CKPoint& start, const CKPoint& end)
{
    if (isDashLayer())
        splitDashes(m_Contour, start, end);
    else
        m_Contour.AddTail(new CKArmPowerPoint(new CKLineTo(end), 1));
}

void CKArmRunnerBase::flattenCurve(CKObList& out, const CKPoint& start, CKCurveTo& curve, double tolerance,
                                   bool dashed)
{
    // Each chord starts where the previous one ended. On a dash layer the chords are cut into
    // dashes only if the caller passes dashed; otherwise they stay solid lines.
    std::vector<CKPoint> ends;
    flattenBezier(start, curve.getControlPt1(), curve.getControlPt2(), curve.getEndPt(), tolerance, ends);
    CKPoint previous = start;
    for (const CKPoint& e : ends) {
        if (dashed && isDashLayer())
            splitDashes(out, previous, e);
        else
            out.AddTail(new CKArmPowerPoint(new CKLineTo(e), 1));
        previous = e;
    }
}

CKPoint CKArmRunnerBase::flushContour(const CKPoint& point)
{
    // Takes the pending segments from the head, turns them into records, deletes them and returns
    // the end of the last one. An empty list returns the given point unchanged.
    CKPoint p = point;
    const double tolerance = curveTolerance();
    while (!m_pSegments->IsEmpty()) {
        auto* s = static_cast<CKSegment*>(m_pSegments->RemoveHead());
        const CKPoint e = s->getEndPt();
        if (s->isLine()) {
            CKPoint start = p;
            // Dash pieces keep their lengths: a dash layer merges nothing.
            auto* last = m_Contour.IsEmpty() ? nullptr : static_cast<CKArmPowerPoint*>(m_Contour.GetTail());
            if (!isDashLayer() && last != nullptr && last->m_pSegment != nullptr && last->m_pSegment->isLine()) {
                // The last record starts where the record before it ends. With a single record a
                // stays equal to p, and the test below rules out a merge.
                CKPoint a = p;
                if (m_Contour.GetCount() > 1) {
                    POSITION pos = m_Contour.GetTailPosition();
                    m_Contour.GetPrev(pos);
                    a = static_cast<CKArmPowerPoint*>(m_Contour.GetAt(pos))->getEndPoint();
                }
                if (!samePoint(a, p) && static_cast<int>(m_mergedChain.size()) < MAX_MERGED_POINTS) {
                    // With records ending at (0, 0) and (10, 0) and a new line to (20, 0), a is
                    // (0, 0) and the joint p is (10, 0). If the fit holds, the last record is
                    // dropped and one line from (0, 0) to (20, 0) replaces both. The joints
                    // dropped before are passed along too, so that many slight bends are not
                    // judged one by one.
                    if (fitsCollinearChain(a, e, m_mergedChain, p, tolerance)) {
                        m_mergedChain.push_back(p);
                        delete static_cast<CKArmPowerPoint*>(m_Contour.RemoveTail());
                        start = a;
                    } else {
                        // The new line starts a fresh run, so the joints of the old one no longer
                        // count.
                        m_mergedChain.clear();
                    }
                }
            } else {
                m_mergedChain.clear();
            }
            addContourLine(start, e);
            delete s;
        } else if (s->isCurveTo()) {
            m_mergedChain.clear();
            flattenCurve(m_Contour, p, *static_cast<CKCurveTo*>(s), tolerance, true);
            delete s;
        } else {
            // Only lines and curves are collected; anything else is passed
            // as a straight piece to its end.
            m_mergedChain.clear();
            addContourLine(p, e);
            delete s;
        }
        p = e;
    }
    return p;
}

// ---- Paths ----

void CKArmRunnerBase::collectOvercut(CKPath* path, CKTransformer* t, double length)
{
    collectPathStart(path, t, length, m_Overcut);
}

int CKArmRunnerBase::beginPath(CKPath* path, CKTransformer* t, CKCutSetting* setting)
{
    // Needs a setting that is not null. Returns 0 when the pen width outline has already been
    // written here and 1 when the path's own segments are still to be collected.
    m_pCutSetting = setting;
    beginLayer(setting, getDevice());
    if (CKSetting* settings = getSettings())
        settings->getCurrentCutSetting()->copyFrom(*setting);
    CKTransformer scratch;
    CKTransformer* combined = CKTransformer::getCombinedTransformer(path->getTransformer(), t, scratch);
    m_Overcut.DeleteAll();
    // One value carries both meanings: a negative reserve is an overcut, so -0.5 collects 0.5 from
    // the path's start, while a positive one shortens the end in writePathContour. Open paths get
    // neither.
    if (setting->m_dCuttingReserve < 0.0 && path->isClosed())
        collectOvercut(path, combined, -setting->m_dCuttingReserve);
    beginElementRange(bboxPerimeter(path, t));
    m_iElementSegmentCount = path->getSegmentCount();
    if (setting->m_bDoPenWidth != 0) {
        writePenWidthPath(path, t, setting->m_dPenWidth);
        return 0;
    }
    return 1;
}

void CKArmRunnerBase::writePenWidthPath(CKPath* path, CKTransformer* t, double width)
{
    // The outline is collected through this same visitor, then flushed and finished without
    // compensation. Reserve and overcut are applied in writePathContour and do not touch it.
    visitPenWidthOutline(path, t, width, *this, [this] {
        m_ptContour = flushContour(m_ptContour);
        finishContour(false);
    });
}

void CKArmRunnerBase::endPath(CKPath* path)
{
    if (m_pCutSetting == nullptr)
        return;
    writePathContour(path, m_bCompensate);
    if (m_pCutSetting != nullptr && m_pCutSetting->m_bHuff != 0 && m_pCutSetting->m_iHuffType != 1)
        switchOutputBit2(true, m_pCutSetting->m_uiHuffDelaytime);
    // Cleared so that a further endPath without a beginPath returns at once; runWithSetting
    // therefore sets its own setting again before each element.
    m_pCutSetting = nullptr;
}

void CKArmRunnerBase::writePathContour(CKPath* path, bool compensate, bool reserve)
{
    // The reserve has to be split off, and the overcut appended, while the segments are still
    // pending; after the flush they are records. The overcut's segments move over to m_pSegments
    // and leave m_Overcut empty.
    if (reserve && m_pCutSetting->m_dCuttingReserve > 0.0 && path->isClosed()) {
        CKObList tail;
        splitPathTail(m_ptContour, *m_pSegments, tail, m_pCutSetting->m_dCuttingReserve, curveTolerance());
    }
    while (!m_Overcut.IsEmpty())
        m_pSegments->AddTail(m_Overcut.RemoveHead());
    m_ptContour = flushContour(m_ptContour);
    finishContour(compensate);
}

void CKArmRunnerBase::writePathTree(CKElement* e, CKTransformer* t)
{
    if (e == nullptr)
        return;
    // The order of the tests matters: paths first, then bitmaps and areas, and only then
    // compounds, whose children are walked with the combined transformer.
    if (dynamic_cast<CKPath*>(e) != nullptr) {
        visitWithHeadData(e, t);
        const CKDevice* device = getDevice();
        writeDwell(device != nullptr ? device->getLaserOffDelayMs() : 0.0, 1, m_device.idleSpeed);
        return;
    }
    // A bitmap or engraving area inside a group is engraved with its layer's
    // heads; an area's outlines are no cut paths.
    if (e->isElementType(element_types::TYPE_BITMAP_OR_AREA)) {
        visitEngraved(e, t);
        return;
    }
    if (auto* compound = dynamic_cast<CKCompound*>(e)) {
        CKObList* children = compound->getChildElementList();
        if (children == nullptr)
            return;
        // scratch may hold the combined transformer, so it has to live until the children are
        // written.
        CKTransformer scratch;
        CKTransformer* combined = CKTransformer::getCombinedTransformer(compound->getTransformer(), t, scratch);
        for (POSITION pos = children->GetHeadPosition(); pos != nullptr;)
            writePathTree(static_cast<CKElement*>(children->GetNext(pos)), combined);
        return;
    }
    e->visit(this, t);
}
