// CKRDLCrunnerbase, vector output: the visitor side of the runner. Each path
// of an output cut layer is collected segment by segment into a pending run,
// cut into runs at sharp corners, split into dashes when its layer asks for
// it, shortened or extended at its closing point, flattened into power
// points and written as one cut block (header with delays, blower, powers
// and tubes, the travel to its start, one move or cut line per piece).
#include "orvex/rdctl/rd_runner_base.h"

#include "orvex/document/document.h"
#include "orvex/document/element_types.h"
#include "orvex/document/palettes.h"
#include "orvex/document/path_geometry.h"
#include "orvex/jobs/dash_limit.h"
#include "orvex/jobs/job_measures.h"
#include "orvex/jobs/planner_records.h"
#include "orvex/jobs/speed_ramps.h"
#include "orvex/settings/arm_device_values.h"
#include "orvex/settings/cut_setting.h"
#include "orvex/settings/device.h"
#include "orvex/settings/energy.h"
#include "orvex/settings/index_color.h"
#include "orvex/settings/rd_motion_para.h"
#include "orvex/settings/rd_others_setting.h"
#include "orvex/settings/setting.h"
#include "rdcam/rdcam.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/element.h"
#include "shapecore/model/exception.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/path.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

using namespace element_types;
// The deepest halving of one curve by splitCurveToTolerance.
constexpr int kMaxCurveDepth = 24;

CKVector unitOf(double dx, double dy)
{
    const double l = std::sqrt(dx * dx + dy * dy);
    return l > 0.0 ? CKVector(dx / l, dy / l) : CKVector(0.0, 0.0);
}

bool isZero(const CKVector& v) { return v.x == 0.0 && v.y == 0.0; }

CKPoint lerp(const CKPoint& a, const CKPoint& b, double f)
{
    return CKPoint(a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f);
}

} // namespace

// ---- Numeric operations ----

float percentToPowerLevel(float percent) { return std::min(static_cast<float>(percent * 2.5), 250.0f); }

double laserPwmPeriod(const CKDevice* device) { return armDeviceValues(device).pwmPeriod(); }

// ---- Layer ----

void CKRDLCrunnerbase::beginCutLayer(CKCutSetting* setting, CKDevice* device)
{
    // Points left from an earlier path go first, even when setting is null. In that case the layer
    // speed and power level keep their previous values.
    m_PowerPoints.DeleteAll();
    const float m = device != nullptr ? device->getMaxEnergyRatio() : 100.0f;
    if (setting == nullptr)
        return;
    m_dLayerSpeed = capCutSpeed(setting->m_dCuttingSpeedS);
    const float e = setting->getEnergyLightOut(m, 1);
    // For laser type 1 the level is a share of the PWM period: at 50 percent percentToPowerLevel
    // gives 125, 125 / 250 is 0.5, so a period of 200 yields 100. A negative period counts as 0.
    // The other types use a scale of 255 plus 0.5, so 50 percent gives 128. The value stays a
    // float and is not truncated here.
    if (device != nullptr && device->getLaserType() == 1)
        m_fLayerPowerLevel = static_cast<float>(std::max(laserPwmPeriod(device), 0.0) / 250.0 * percentToPowerLevel(e));
    else
        m_fLayerPowerLevel = static_cast<float>(e * 255.0 / 100.0 + 0.5);
}

// ---- Visitor ----

int CKRDLCrunnerbase::beginElement(CKElement* e, CKTransformer* t)
{
    // Returning 0 means there is nothing to visit inside the element. endElement repeats this same
    // test, so a skipped element has no effect at either end.
    if (e == nullptr || e->isElementType(TYPE_SKIPPED))
        return 0;
    // The dash state lives across the lines of one element, so it has to be cleared here or a path
    // would start in the middle of its predecessor's pattern.
    m_dash.reset();
    if (!m_bBoxCutInProgress && e->isElementType(TYPE_BITMAP_OR_AREA))
        return beginEngraved(e, t);
    // Dot grids (0x800) and line grids (0x8000).
    if (!m_bBoxCutInProgress && e->isElementType(TYPE_GRID_DOT | TYPE_LGP_GRID))
        return beginGrid(e, t);
    if (m_bBoxCutInProgress) {
        // A cut on the cut-box layer: the cut setting and heads are the
        // caller's.
        if (dynamic_cast<CKPath*>(e) != nullptr && !m_bMeasuring) {
            m_Overcut.DeleteAll();
            m_rcElementBox = e->getBBox();
            if (t != nullptr)
                t->transform(m_rcElementBox);
            // A count of 0 turns off the progress reports in lineTo and curveTo, which divide by
            // this number.
            m_iElementSegments = 0;
        }
        return m_bMeasuring ? 0 : 1;
    }
    auto* path = dynamic_cast<CKPath*>(e);
    if (path == nullptr) {
        // Compounds pass their children on; kinds without a writer here
        // were refused by prepare.
        return hasElementWriter(e) || e->isElementType(TYPE_ANY_COMPOUND) ? 1 : 0;
    }
    CKColorPalette* palette = m_pDoc != nullptr ? m_pDoc->getColorPalette() : nullptr;
    CKIndexColor* layer = palette != nullptr ? palette->getIndexColor(path->getColorIndex()) : nullptr;
    // Excluded layers leave before the measuring branch, so their paths count neither towards
    // m_dWorkTotal nor towards m_dWorkDone.
    if (layer == nullptr || layer->m_bDisplayIncluded == 0)
        return 0;
    // The measuring pass only adds up work. It must use the same bboxPerimeter(path, t) as the
    // output pass below, otherwise the done/total ratio would not reach 1 at the last path.
    if (m_bMeasuring) {
        m_dWorkTotal += bboxPerimeter(path, t);
        return 0;
    }
    // Points into the palette's layer, not at a copy, and stays set until endElement clears it.
    // The flush, dash and block methods read the layer's options through it.
    m_pCutSetting = &layer->m_CutSetting;
    if (!m_bHeadsFixed) {
        m_iHeadType = m_pCutSetting->m_iHeadType;
        m_iSubHeadType = m_pCutSetting->m_iSubHeadType;
    }
    beginCutLayer(m_pCutSetting, getDevice());
    CKTransformer scratch;
    CKTransformer* combined = CKTransformer::getCombinedTransformer(path->getTransformer(), t, scratch);
    m_Overcut.DeleteAll();
    // A negative reserve means overcut: with -0.5 on a closed path, the first 0.5 of the path is
    // collected now and endElement appends it behind the closing point. Open paths get none.
    if (m_pCutSetting->m_dCuttingReserve < 0.0 && path->isClosed())
        collectPathStart(path, combined, -m_pCutSetting->m_dCuttingReserve, m_Overcut);
    if (m_pSettings != nullptr)
        *m_pSettings->getCurrentCutSetting() = *m_pCutSetting;
    m_rcElementBox = path->getBBox();
    if (t != nullptr)
        t->transform(m_rcElementBox);
    // With no measured work the divisor becomes 1.0, which avoids a division by zero.
    const double total = m_dWorkTotal > 0.0 ? m_dWorkTotal : 1.0;
    // Each path gets a slice of the progress range in proportion to its perimeter. With a range
    // from 0 spanning 100, a total of 400, 100 already done and a path of 100, the slice runs from
    // 25 to 50. The min keeps the slice inside the range if more work is done than was measured.
    m_dElementFrom = m_dProgressFrom + m_dProgressSpan * std::min(m_dWorkDone / total, 1.0);
    m_dWorkDone += bboxPerimeter(path, t);
    m_dElementTo = m_dProgressFrom + m_dProgressSpan * std::min(m_dWorkDone / total, 1.0);
    m_iElementSegments = path->getSegmentCount();
    m_iSegmentCounter = 0;
    // The pen-width outlines replace the path's own line, so they are written completely here and
    // 0 is returned. With m_pCutSetting cleared, an endElement for this path would neither flush
    // nor cut.
    if (m_pCutSetting->m_bDoPenWidth != 0) {
        outputPenWidthLines(path, t, m_pCutSetting->m_dPenWidth);
        m_Overcut.DeleteAll();
        m_pCutSetting = nullptr;
        return 0;
    }
    return 1;
}

// Sets the start of the first run and puts the point into the list of power points. When it is the
// head of that list, writeCutPathBlock travels to it rather than cutting to it.
void CKRDLCrunnerbase::moveTo(const CKPoint& p)
{
    if (m_bMeasuring)
        return;
    m_ptVector = p;
    m_iSegmentCounter = 0;
    m_PowerPoints.AddTail(new CKArmPowerPoint(new CKLineTo(p), 1));
}

void CKRDLCrunnerbase::lineTo(const CKPoint& p)
{
    if (m_bMeasuring)
        return;
    // The current position is the end of the last pending segment or, with nothing pending, the
    // start of the run in m_ptVector.
    const CKPoint last =
        m_Pending.IsEmpty() ? m_ptVector : static_cast<CKSegment*>(m_Pending.GetTail())->getEndPt();
    // A segment of no length has no direction for the corner test, so it is dropped. The
    // comparison is exact; very short segments still pass.
    if (last.x == p.x && last.y == p.y)
        return;
    const CKVector d1 = endDirection(m_Pending);
    // The flush comes before the new segment is added, so the old run ends at the corner and
    // m_ptVector becomes the start of the next one. With an empty run the flush changes nothing.
    if (isZero(d1) || isSharpCorner(d1, unitOf(p.x - last.x, p.y - last.y), m_dCornerLimit))
        m_ptVector = flushPending(m_ptVector);
    m_Pending.AddTail(new CKLineTo(p));
    ++m_iSegmentCounter;
    // Interpolates inside the path's slice: segment 5 of 10 in a slice from 25 to 50 reports 37.5.
    if (m_iElementSegments > 0)
        reportProgress(m_dElementFrom + m_iSegmentCounter * (m_dElementTo - m_dElementFrom) / m_iElementSegments);
}

void CKRDLCrunnerbase::curveTo(const CKPoint& c1, const CKPoint& c2, const CKPoint& end)
{
    if (m_bMeasuring)
        return;
    auto curve = std::make_unique<CKCurveTo>(c1, c2, end);
    const CKPoint last =
        m_Pending.IsEmpty() ? m_ptVector : static_cast<CKSegment*>(m_Pending.GetTail())->getEndPt();
    const CKVector d1 = endDirection(m_Pending);
    // The start tangent: towards the first control point that differs.
    const CKPoint& s1 = (c1.x != last.x || c1.y != last.y) ? c1 : ((c2.x != last.x || c2.y != last.y) ? c2 : end);
    // A control point lying on the start point gives no tangent, hence the choice above. If all
    // three points equal the start, t1 is the zero vector.
    const CKVector t1 = unitOf(s1.x - last.x, s1.y - last.y);
    if (isZero(d1) || isSharpCorner(d1, t1, m_dCornerLimit)) {
        m_ptVector = flushPending(m_ptVector);
    } else {
        // The end tangent mirrors the start: it comes from the last control point that differs
        // from the end, or from the start point if both coincide with the end.
        const CKPoint& e1 = (c2.x != end.x || c2.y != end.y) ? c2 : ((c1.x != end.x || c1.y != end.y) ? c1 : last);
        const CKVector t2 = unitOf(end.x - e1.x, end.y - e1.y);
        if (isSharpCorner(t1, t2, 0.0)) {
            // A turn of 90 degrees or more inside the curve: its halves are
            // separate runs.
            auto left = std::make_unique<CKCurveTo>();
            auto right = std::make_unique<CKCurveTo>();
            curve->subDivide(last, 0.5, *left, *right);
            // The first half still belongs to the current run and is flushed with it; the second
            // half then opens a new run at the split point. The lists take over both halves, while
            // the undivided curve is freed on return.
            m_Pending.AddTail(left.release());
            m_ptVector = flushPending(m_ptVector);
            m_Pending.AddTail(right.release());
            return;
        }
    }
    m_Pending.AddTail(curve.release());
    ++m_iSegmentCounter;
    if (m_iElementSegments > 0)
        reportProgress(m_dElementFrom + m_iSegmentCounter * (m_dElementTo - m_dElementFrom) / m_iElementSegments);
}

void CKRDLCrunnerbase::arcTo(const CKPoint& a, const CKPoint& b, const CKPoint& c, double value, bool flag)
{
    // The geometry library flattens arcs into lineTo calls: there is no RD
    // output of an arc.
    (void)a;
    (void)b;
    (void)c;
    (void)value;
    (void)flag;
}

void CKRDLCrunnerbase::endElement(CKElement* e)
{
    // Nothing was collected in the measuring pass, so there is nothing to finish.
    if (e == nullptr || e->isElementType(TYPE_SKIPPED) || m_bMeasuring)
        return;
    auto* path = dynamic_cast<CKPath*>(e);
    // A positive reserve shortens a closed path at its end. Only the pending run can be trimmed
    // here, since segments before the last sharp corner are already power points.
    if (m_pCutSetting != nullptr && path != nullptr && m_pCutSetting->m_dCuttingReserve > 0.0 && path->isClosed()) {
        CKObList removed;
        trimPathEnd(m_ptVector, m_Pending, removed, m_pCutSetting->m_dCuttingReserve);
        removed.DeleteAll();
    }
    if (m_pCutSetting != nullptr) {
        // The overcut must follow the closing segment and precede the flush, or it would miss the
        // block. It never meets the trim above: overcut is collected for a negative reserve,
        // trimming needs a positive one.
        while (!m_Overcut.IsEmpty())
            m_Pending.AddTail(m_Overcut.RemoveHead());
        m_ptVector = flushPending(m_ptVector);
    }
    if (path != nullptr && m_pCutSetting != nullptr)
        cutPath(e);
    // In a box cut the setting belongs to the caller and has to survive for the next path.
    if (!m_bBoxCutInProgress)
        m_pCutSetting = nullptr;
}

// ---- Runs ----

CKVector CKRDLCrunnerbase::endDirection(const CKObList& pending) const
{
    return lastSegmentDirection(m_ptVector, const_cast<CKObList&>(pending));
}

// Turns the pending run into power points and returns the point where the next run starts. Callers
// must store the result in m_ptVector; an empty run returns the point unchanged.
CKPoint CKRDLCrunnerbase::flushPending(const CKPoint& point)
{
    if (m_Pending.IsEmpty())
        return point;
    return buildPowerPoints(point, m_Pending);
}

// Empties the list from its head, tracking in p where each segment starts, because a segment
// itself knows only its end.
CKPoint CKRDLCrunnerbase::buildPowerPoints(const CKPoint& point, CKObList& pending)
{
    CKPoint p = point;
    const double tolerance = m_pSettings != nullptr ? m_pSettings->m_dCurve2LineTolerance : 0.002;
    const bool dashed = m_pCutSetting != nullptr && m_pCutSetting->m_bDashed != 0;
    while (!pending.IsEmpty()) {
        auto* s = static_cast<CKSegment*>(pending.RemoveHead());
        // Copied now, since s is deleted or handed over before the end is needed as the next
        // start.
        const CKPoint e = s->getEndPt();
        if (s->isCurveTo()) {
            splitCurveToTolerance(m_PowerPoints, p, *static_cast<CKCurveTo*>(s), tolerance, true);
            delete s;
        } else {
            // A line segment is passed on as it is. Any other kind that is not a curve is replaced
            // by a straight line to its end and deleted.
            auto* line = s->isLine() ? static_cast<CKLineTo*>(s) : new CKLineTo(e);
            if (line != s)
                delete s;
            if (dashed)
                splitIntoDashes(p, line);
            else
                m_PowerPoints.AddTail(new CKArmPowerPoint(line, 1));
        }
        p = e;
    }
    return p;
}

// Takes ownership of line. The pattern state in m_dash goes into each call, so dashes continue
// across corners and across the short lines of a flattened curve instead of starting afresh.
void CKRDLCrunnerbase::splitIntoDashes(const CKPoint& start, CKLineTo* line)
{
    std::unique_ptr<CKLineTo> owned(line);
    const double solid = m_pCutSetting != nullptr ? m_pCutSetting->m_dLineLength : 0.0;
    const double gap = m_pCutSetting != nullptr ? m_pCutSetting->m_dDashedLength : 0.0;
    // A dash or gap of 0 (or below) cannot advance: such a layer is cut
    // solid.
    if (!(solid > 0.0) || !(gap > 0.0)) {
        // The negated comparisons also bring a NaN length here. A line of no length is not
        // released and is freed with owned.
        if (start.x != line->getEndPt().x || start.y != line->getEndPt().y)
            m_PowerPoints.AddTail(new CKArmPowerPoint(owned.release(), 1));
        return;
    }
    // Has to run before the split, while the number of pieces is still only a matter of arithmetic
    // and no memory has been filled with them.
    checkDashPieces(start.distance(line->getEndPt()), solid, gap, static_cast<size_t>(m_PowerPoints.GetCount()));
    std::vector<CKDashPiece> pieces;
    splitDashes(m_dash, solid, gap, start, line->getEndPt(), pieces);
    for (const CKDashPiece& piece : pieces)
        m_PowerPoints.AddTail(new CKArmPowerPoint(new CKLineTo(piece.end), piece.laserOn ? 1 : 0));
}

void CKRDLCrunnerbase::trimPathEnd(const CKPoint& point, CKObList& pending, CKObList& removed, double length)
{
    const double tolerance = m_pSettings != nullptr ? m_pSettings->m_dCurve2LineTolerance : 0.002;
    splitPathTail(point, pending, removed, length, tolerance);
}

// Flattens by repeated halving with an explicit stack instead of recursion. The variable s is the
// start of the piece on top, so pieces must be finished strictly in path order. Dashed lines reach
// m_PowerPoints through splitIntoDashes, which is the list buildPowerPoints passes as out.
void CKRDLCrunnerbase::splitCurveToTolerance(CKObList& out, const CKPoint& start, const CKCurveTo& curve,
                                             double tolerance, bool asLines)
{
    struct Piece {
        CKPoint c1, c2, end;
        int depth;
    };
    std::vector<Piece> work; // a stack: the back is the head
    CKCurveTo first(curve);
    work.push_back({first.getControlPt1(), first.getControlPt2(), first.getEndPt(), 0});
    CKPoint s = start;
    const bool dashed = m_pCutSetting != nullptr && m_pCutSetting->m_bDashed != 0;
    auto emitLine = [&](const CKPoint& from, const CKPoint& to) {
        if (dashed)
            splitIntoDashes(from, new CKLineTo(to));
        else
            out.AddTail(new CKArmPowerPoint(new CKLineTo(to), 1));
    };
    while (!work.empty()) {
        const Piece h = work.back();
        work.pop_back();
        CKCurveTo whole(h.c1, h.c2, h.end);
        CKCurveTo h1;
        CKCurveTo h2;
        whole.subDivide(s, 0.5, h1, h2);
        const CKPoint m = lerp(s, h.end, 0.5);
        const CKPoint mid = h1.getEndPt();
        const double d2 = (m.x - mid.x) * (m.x - mid.x) + (m.y - mid.y) * (m.y - mid.y);
        // The tolerance is compared with a squared distance, so 0.002 allows the curve's midpoint
        // to lie about 0.045 from the chord's. From (0,0) to (10,0) with control points (0,4) and
        // (10,4) the midpoint is (5,3), d2 is 9 and the curve is split. The finite test stops NaN
        // or infinite coordinates at once; otherwise they would halve down to the depth limit,
        // doubling the pieces each time.
        if (d2 <= tolerance || h.depth >= kMaxCurveDepth || !std::isfinite(d2)) {
            if (asLines) {
                // An accepted piece still goes through its midpoint, so even a straight curve
                // yields two lines.
                emitLine(s, mid);
                emitLine(mid, h.end);
            } else {
                out.AddTail(new CKArmPowerPoint(h1.duplicate(), 1));
                out.AddTail(new CKArmPowerPoint(h2.duplicate(), 1));
            }
            s = h.end;
        } else {
            // The second half is pushed first so that the first half is popped next, keeping s
            // valid as its start.
            work.push_back({h2.getControlPt1(), h2.getControlPt2(), h2.getEndPt(), h.depth + 1});
            work.push_back({h1.getControlPt1(), h1.getControlPt2(), h1.getEndPt(), h.depth + 1});
        }
    }
}

void CKRDLCrunnerbase::outputPenWidthLines(CKPath* path, CKTransformer* t, double width)
{
    // The outline is fed back into this object's own visitor methods. The callback flushes before
    // cutPath, which would otherwise discard the pending segments, and so writes a block of its
    // own each time it is called.
    visitPenWidthOutline(path, t, width, *this, [this, path] {
        m_ptVector = flushPending(m_ptVector);
        cutPath(path);
    });
}

// ---- The cut block ----

void CKRDLCrunnerbase::cutPath(CKElement* e)
{
    // Whatever was not flushed is dropped, so callers flush first. The emptiness test is needed
    // because writeCutPathBlock throws on an empty list.
    m_Pending.DeleteAll();
    if (!m_PowerPoints.IsEmpty())
        writeCutPathBlock(m_PowerPoints, e);
    m_PowerPoints.DeleteAll();
}

void CKRDLCrunnerbase::computePowerPoints(CKObList& points, int unused)
{
    (void)unused;
    fillPowerPointGeometry(points);
}

// One pass links neighbours: the vector between two points is the end side of the first and the
// start side of the second. With m_ptPathStart (0,0) and points (3,4) and (3,10), the first gets
// start length 5, direction (0.6, 0.8) and end length 6; the second gets start length 6.
void CKRDLCrunnerbase::fillPowerPointGeometry(CKObList& points)
{
    if (points.IsEmpty())
        return;
    CKArmPowerPoint* previous = nullptr;
    auto set = [](double& l, double& x, double& y, CKVector& u, const CKPoint& a, const CKPoint& b) {
        x = b.x - a.x;
        y = b.y - a.y;
        l = std::sqrt(x * x + y * y);
        u = l > 0.0 ? CKVector(x / l, y / l) : CKVector(0.0, 0.0);
    };
    for (POSITION pos = points.GetHeadPosition(); pos != nullptr;) {
        auto* q = static_cast<CKArmPowerPoint*>(points.GetNext(pos));
        if (previous == nullptr) {
            set(q->m_dStartLength, q->m_dStartDx, q->m_dStartDy, q->m_startDirection, m_ptPathStart, q->getEndPoint());
            q->m_flags[0] = 1;
        } else {
            set(previous->m_dEndLength, previous->m_dEndDx, previous->m_dEndDy, previous->m_endDirection,
                previous->getEndPoint(), q->getEndPoint());
            set(q->m_dStartLength, q->m_dStartDx, q->m_dStartDy, q->m_startDirection, previous->getEndPoint(),
                q->getEndPoint());
        }
        previous = q;
    }
    // The last point has no successor: its end offset is 0 but its length is 1, so dividing by
    // that length stays defined. A single point carries both the first and the last flag.
    previous->m_dEndLength = 1.0;
    previous->m_dEndDx = previous->m_dEndDy = 0.0;
    previous->m_flags[1] = 1;
}

void CKRDLCrunnerbase::writeCutPathBlock(CKObList& points, CKElement* e)
{
    if (points.IsEmpty())
        throw CKException("writeCutPathBlock: no power points");
    CKCutSetting* c = m_pCutSetting;
    CKDevice* device = getDevice();
    const CKRDMotionPara* rd = device != nullptr ? device->getRDMotionPara() : nullptr;
    const CKRDOthersSetting* others = device != nullptr ? device->getRDOthersSetting() : nullptr;
    // The element must not be null; its colour index serves as the layer number.
    const int layer = e->getColorIndex();
    const CKRect box = m_rcElementBox;
    check(RD_wArrayStrt(layer), "RD_wArrayStrt");
    check(RD_wArrayMinPoint(box.left, box.top), "RD_wArrayMinPoint");
    check(RD_wArrayMaxPoint(box.right, box.bottom), "RD_wArrayMaxPoint");
    check(RD_wSetWorkMode(0), "RD_wSetWorkMode");
    check(RD_wSetLayerNum(layer), "RD_wSetLayerNum");
    check(RD_wSetLayerDevice(0), "RD_wSetLayerDevice");
    check(RD_wLaserOn2(device != nullptr ? device->getLaserOnDelayMs() : 0.0), "RD_wLaserOn2");
    check(RD_wLaserOff2(device != nullptr ? device->getLaserOffDelayMs() : 0.0), "RD_wLaserOff2");
    // True only when c is set, which is what makes the later read of c->m_iHuffType valid.
    const bool huff = c != nullptr && c->m_bHuff != 0;
    check(RD_wSetLayerBlower(huff ? 1 : 0), "RD_wSetLayerBlower");
    if (c != nullptr) {
        // The powers within the device's limit, as the layer table has them.
        check(RD_ExwSetMinPower(limitToDevice(c->getEnergyLightOut(100.0f, 1)),
                                limitToDevice(c->getEnergyLightOut2(100.0f, 1)), 1),
              "RD_ExwSetMinPower");
        check(RD_ExwSetMaxPower(limitToDevice(clampEnergy(c->m_fEnergy, 100.0f, 1, device)),
                                limitToDevice(clampEnergy(c->m_fEnergy2, 100.0f, 1, device)), 1),
              "RD_ExwSetMaxPower");
    }
    writeLaserTubes();
    POSITION pos = points.GetHeadPosition();
    // The head is only the travel target. The cutting loop goes on from the second point, so a
    // list with one point produces a travel and no cut.
    const CKPoint p0 = static_cast<CKArmPowerPoint*>(points.GetNext(pos))->getEndPoint();
    // Distances are judged in whole pulses: at 100 pulses per mm an offset of 0.004 rounds to 0
    // and is no travel, while 0.006 rounds to 1 and is.
    const bool travels = std::fabs(roundHalfAwayFromZero((p0.x - m_ptCurrent.x) * getPulsesPerMmX())) >= 1.0 ||
                         std::fabs(roundHalfAwayFromZero((p0.y - m_ptCurrent.y) * getPulsesPerMmY())) >= 1.0;
    // Blower type 1 is switched before the travel, the others on arrival. Both places test the
    // flags that switchBlower receives by address.
    if (travels && huff && isBlowerOff(m_uCommandFlags) && c->m_iHuffType == 1)
        switchBlower(false, &m_uCommandFlags);
    const double jump = rd != nullptr ? rd->m_dJumpNoloadSpeedY / 60.0 : 0.0;
    moveToPoint(p0, jump);
    if (huff && isBlowerOff(m_uCommandFlags))
        switchBlower(false, &m_uCommandFlags);
    // Axis 3 moves only if the wanted head distance differs from the one in effect by more than
    // 0.001. The move itself is counted from m_dMachineHeadSpace: 130 against 120 gives 10.
    if (others != nullptr && others->m_iEnableBothHead != 0 &&
        std::fabs(m_dHeadDistance - m_dHeadSpaceInEffect) > 0.001) {
        check(RD_wSetAxisVel(100000), "RD_wSetAxisVel");
        check(RD_wAxisMove(3, m_dHeadDistance - m_dMachineHeadSpace, 0, 0), "RD_wAxisMove");
    }
    const double w = box.width();
    const double h = box.height();
    // A nearly square box is taken for a circle with the mean side as its diameter, so 20 by 22
    // asks for the limit at 21. The test sees only the box, not the shape. A result of 0 or less
    // sets no limit.
    if (std::fabs(w - h) < 3.0 && rd != nullptr && rd->m_iEnableLimitCircleSpeed != 0 && device != nullptr) {
        const double s = device->getCircleLimitSpeed((w + h) / 2.0);
        if (s > 0.0)
            check(RD_wSetForceEngVel(s), "RD_wSetForceEngVel");
    }
    while (pos != nullptr) {
        auto* pp = static_cast<CKArmPowerPoint*>(points.GetNext(pos));
        // This byte decides between a cut at layer speed and a move at jump speed, which is how
        // the gaps of a dashed line are crossed.
        if (pp->m_bytes[2] != 0)
            lineToPoint(pp->getEndPoint(), m_dLayerSpeed, m_dLayerSpeed, m_dLayerSpeed);
        else
            moveToPoint(pp->getEndPoint(), jump);
    }
    // Closes the array opened by RD_wArrayStrt, so it has to come after the last move or cut.
    check(RD_wArrayEnd(), "RD_wArrayEnd");
    m_rcElementBox.left = 100;
    m_rcElementBox.right = -100;
}
