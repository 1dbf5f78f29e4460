// Writing of cut contours: the constant-speed form, and the planned form in
// which every corner is slowed to the device's corner speed, the speeds are
// made reachable within the axes' accelerations by forward and backward
// passes, the contour is cut into runs that rise to one peak, and every
// segment becomes one move. The planning itself works on plan points
// (speed_plan); the contour keeps pulse points, copied to and from them.
#include "orvex/armctl/arm_runner_base.h"

#include "orvex/armctl/contour_points.h"
#include "orvex/armctl/pulse_point_plan.h"
#include "orvex/armctl/speed_plan.h"
#include "orvex/jobs/planner_records.h"
#include "orvex/jobs/speed_ramps.h"
#include "orvex/settings/cut_setting.h"
#include "orvex/settings/device.h"
#include "orvex/settings/energy.h"
#include "orvex/settings/motion_para.h"
#include "orvex/settings/setting.h"
#include "platform/debug_output.h"
#include "shapecore/model/line_to.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>


// ---- Pulse points ----

void CKArmRunnerBase::setPulseStartSpeed(CKPulsePoint* point, double v)
{
    // The path speed in mm/s becomes a pulse rate of the arriving segment's major axis. With 100
    // pulses per mm and a share of 0.8, 50 mm/s gives 50 * 100 * 0.8 = 4000 pulses per second for
    // toSpeedValue. Both forms are set together so that they describe the same speed.
    const double ppm = point->m_bStartMajorX ? m_dPulsesPerMmX : m_dPulsesPerMmY;
    point->setStartSpeed(v, toSpeedValue(v * ppm * pulsePointShare(point, true)));
}

void CKArmRunnerBase::setPulseEndSpeed(CKPulsePoint* point, double v)
{
    const double ppm = point->m_bEndMajorX ? m_dPulsesPerMmX : m_dPulsesPerMmY;
    point->setEndSpeed(v, toSpeedValue(v * ppm * pulsePointShare(point, false)));
}

bool CKArmRunnerBase::limitPulseStartSpeed(CKPulsePoint* point, double v)
{
    const double ppm = point->m_bStartMajorX ? m_dPulsesPerMmX : m_dPulsesPerMmY;
    return point->limitStartSpeed(v, toSpeedValue(v * ppm * pulsePointShare(point, true)));
}

bool CKArmRunnerBase::limitPulseEndSpeed(CKPulsePoint* point, double v)
{
    const double ppm = point->m_bEndMajorX ? m_dPulsesPerMmX : m_dPulsesPerMmY;
    return point->limitEndSpeed(v, toSpeedValue(v * ppm * pulsePointShare(point, false)));
}

bool CKArmRunnerBase::isStartFree(const CKPulsePoint* point) { return point->m_bytes[kPulseForwardDone] == 0; }

bool CKArmRunnerBase::isEndFree(const CKPulsePoint* point) { return point->m_bytes[kPulseBackwardDone] == 0; }

void CKArmRunnerBase::addPowerPass(bool forward, CObject* point)
{
    if (point == nullptr)
        OutputDebugStringA("oops");
    m_Passes.AddHead(new CKArmPowerPass(forward, point));
}

namespace {

// The plan point of a pulse point (scales: major pulses per mm times the
// major share of each segment).
CKPlanPoint toPlan(const CKPulsePoint* p, double xPpm, double yPpm)
{
    CKPlanPoint q;
    q.startMajor = pulseMajor(p, true);
    q.startScale = (p->m_bStartMajorX ? xPpm : yPpm) * pulsePointShare(p, true);
    q.startAcc = pulsePointAccel(p, true);
    q.startDec = pulsePointDecel(p, true);
    q.startLength = pulsePointLength(p, true);
    q.startDirection = p->m_startDirection;
    q.endMajor = pulseMajor(p, false);
    q.endScale = (p->m_bEndMajorX ? xPpm : yPpm) * pulsePointShare(p, false);
    q.endAcc = pulsePointAccel(p, false);
    q.endDec = pulsePointDecel(p, false);
    q.endLength = pulsePointLength(p, false);
    q.endDirection = p->m_endDirection;
    q.startSpeed = p->m_dStartSpeed;
    q.startValue = p->m_uStartRate;
    q.endSpeed = p->m_dEndSpeed;
    q.endValue = p->m_uEndRate;
    q.forwardDone = p->m_bytes[kPulseForwardDone] != 0;
    q.backwardDone = p->m_bytes[kPulseBackwardDone] != 0;
    q.first = p->m_bytes[kPulseFirst] != 0;
    q.last = p->m_bytes[kPulseLast] != 0;
    return q;
}

// Takes back the two speeds with their rates and the two done marks. Scales, accelerations,
// lengths, directions and the first and last marks stay as the pulse point has them, so a planning
// step that changed one of those would have no effect on the contour.
void fromPlan(const CKPlanPoint& q, CKPulsePoint* p)
{
    p->setStartSpeed(q.startSpeed, q.startValue);
    p->setEndSpeed(q.endSpeed, q.endValue);
    p->m_bytes[kPulseForwardDone] = q.forwardDone ? 1 : 0;
    p->m_bytes[kPulseBackwardDone] = q.backwardDone ? 1 : 0;
}

} // namespace

// ---- Geometry ----

void CKArmRunnerBase::resetBacklash()
{
    m_backlashX = CKBacklashAxis();
    m_backlashY = CKBacklashAxis();
}

void CKArmRunnerBase::compensateBacklash(CKObList& contour)
{
    const CKMotionPara* motion = m_pDevice != nullptr ? m_pDevice->getMotionPara() : nullptr;
    if (motion == nullptr || contour.IsEmpty())
        return;
    std::vector<CKPoint> ends;
    ends.reserve(static_cast<size_t>(contour.GetCount()));
    for (POSITION pos = contour.GetHeadPosition(); pos != nullptr;)
        ends.push_back(static_cast<CKArmPowerPoint*>(contour.GetNext(pos))->getEndPoint());
    compensateBacklashAxis(m_backlashX, motion->m_dXCompensation, motion->m_dXLimitLength, false, m_ptCurrent, ends);
    compensateBacklashAxis(m_backlashY, motion->m_dYCompensation, motion->m_dYLimitLength, true, m_ptCurrent, ends);
    size_t k = 0;
    for (POSITION pos = contour.GetHeadPosition(); pos != nullptr; ++k) {
        auto* point = static_cast<CKArmPowerPoint*>(contour.GetNext(pos));
        // The point owns its segment, so the old one is freed before the pointer is replaced.
        // Whatever kind of segment it was, a straight line to the corrected end takes its place.
        delete point->m_pSegment;
        point->m_pSegment = new CKLineTo(ends[k]);
    }
    computePointGeometry(contour, m_ptCurrent);
}

void CKArmRunnerBase::prepareConstantContour(CKObList& contour, bool compensate)
{
    computePointGeometry(contour, m_ptCurrent);
    if (compensate)
        compensateBacklash(contour);
}

// Replaces the CKArmPowerPoint records by CKPulsePoint objects in the same list, so afterwards its
// entries must be cast to the new type. A pulse point's start side describes the segment arriving
// at it, its end side the segment leaving it; a segment between two points is therefore stored
// twice, in the point before it and in the point after it.
void CKArmRunnerBase::planContour(CKObList& contour, bool compensate)
{
    if (contour.IsEmpty())
        return;
    computePointGeometry(contour, m_ptCurrent);
    if (compensate)
        compensateBacklash(contour);
    // Runs after the compensation, since the corner angles must be those of the corrected path.
    // The limits are read from the records' m_dStartSpeed and m_dEndSpeed in the loop below.
    setCornerSpeeds(contour, m_dWorkSpeed, m_dLowestSpeed,
                    [this](double angle, double speed) { return angleLimitSpeed(angle, speed); });

    // Pulse points: pulses from a running position that carries the
    // rounding, speeds limited to the corner limits.
    // Each pulse point takes its record's place in the list.
    CKPoint at = m_ptCurrent;
    CKPulsePoint* previous = nullptr;
    CKArmPowerPoint* previousRecord = nullptr;
    for (POSITION pos = contour.GetHeadPosition(); pos != nullptr; contour.GetNext(pos)) {
        auto* record = static_cast<CKArmPowerPoint*>(contour.GetAt(pos));
        const CKPoint end = record->getEndPoint();
        // Measured from the position reached in whole pulses, not from the previous end, so
        // rounding errors do not add up. At 100 pulses per mm, ends at 0.004 and 0.008 mm give
        // 0.4, rounded to 0 pulses, then 0.8, rounded to 1, and the position becomes 0.01.
        const double dx = end.x - at.x;
        const double dy = end.y - at.y;
        const int x = static_cast<int>(roundHalfAwayFromZero(dx * m_dPulsesPerMmX));
        const int y = static_cast<int>(roundHalfAwayFromZero(dy * m_dPulsesPerMmY));
        if (m_dPulsesPerMmX != 0.0)
            at.x += x / m_dPulsesPerMmX;
        if (m_dPulsesPerMmY != 0.0)
            at.y += y / m_dPulsesPerMmY;
        const bool xMajor = std::abs(x) >= std::abs(y);
        const double majorPpm = xMajor ? m_dPulsesPerMmX : m_dPulsesPerMmY;
        const double length = std::hypot(dx, dy);
        // Part of the path length that falls on the major axis. With equal scales, dx 3 and dy 4
        // make Y the major axis and the share 4 / 5 = 0.8. A segment of practically no length
        // takes 1, which avoids a division by zero.
        const double share = length <= 1e-8 ? 1.0 : std::fabs(xMajor ? dx : dy) / length;
        const uint32_t acc = toAccelValue(axisAcceleration(dx, dy, xMajor) * majorPpm);
        const uint32_t dec = toAccelValue(axisDeceleration(dx, dy, xMajor) * majorPpm);

        auto* point = new CKPulsePoint(record->m_pSegment, record->m_bytes[kPowerPointLaser]);
        // The pulse point was built on this segment; clearing the record's pointer keeps the later
        // deletion of the record from touching it.
        record->m_pSegment = nullptr;
        point->m_startDirection = record->m_startDirection;
        point->m_endDirection = record->m_endDirection;
        setPulseSegment(point, true, x, y, acc, dec, share, length);
        // Until the next point is known the departure runs along a segment of
        // length 1 with no pulses (the last point keeps it).
        setPulseSegment(point, false, 0, 0, acc, dec, 1.0, 1.0);
        if (previous == nullptr) {
            point->m_bytes[kPulseFirst] = 1;
            setPulseStartSpeed(point, m_dLowestSpeed);
            setPulseEndSpeed(point, m_dLowestSpeed);
        } else {
            // The cut speed is set first and then lowered to the corner limit. The speed setters
            // convert with the major axis and share of the segment, so setPulseSegment has to fill
            // a side before its speed is set, here and for the previous point below.
            setPulseStartSpeed(point, m_dWorkSpeed);
            limitPulseStartSpeed(point, record->m_dStartSpeed);
            setPulseSegment(previous, false, x, y, acc, dec, share, length);
            setPulseEndSpeed(previous, m_dWorkSpeed);
            limitPulseEndSpeed(previous, previousRecord->m_dEndSpeed);
        }
        delete previousRecord;
        previousRecord = record;
        previous = point;
        contour.SetAt(pos, point);
    }
    delete previousRecord;
    // An empty contour has returned above, so previous is set. The last point has no departure:
    // its direction is cleared, and it is reached and left at the lowest speed. In a contour of
    // one point, that point is first and last at once.
    previous->m_bytes[kPulseLast] = 1;
    previous->m_endDirection = CKVector();
    limitPulseStartSpeed(previous, m_dLowestSpeed);
    setPulseEndSpeed(previous, m_dLowestSpeed);
}

// ---- Passes and runs ----

void CKArmRunnerBase::loadPlan(CKObList& contour)
{
    // m_planPoints[k] and m_plan[k] belong together: the first points to the contour's pulse
    // point, the second is its copy for the planner. The pointers are borrowed, so they hold only
    // as long as the contour keeps its points.
    m_planPoints.clear();
    m_plan.clear();
    for (POSITION pos = contour.GetHeadPosition(); pos != nullptr;) {
        auto* p = static_cast<CKPulsePoint*>(contour.GetNext(pos));
        m_planPoints.push_back(p);
        m_plan.push_back(toPlan(p, m_dPulsesPerMmX, m_dPulsesPerMmY));
    }
}

void CKArmRunnerBase::storePlan()
{
    for (size_t k = 0; k < m_planPoints.size(); ++k)
        fromPlan(m_plan[k], m_planPoints[k]);
}

void CKArmRunnerBase::runPasses(CKObList& contour)
{
    loadPlan(contour);
    ::runPasses(m_plan, CKSpeedUnits{m_units.fv});
    storePlan();
}

void CKArmRunnerBase::splitIntoRuns(CKObList& contour, CKObList& runs)
{
    loadPlan(contour);
    const double limitAngle = m_pSettings != nullptr ? m_pSettings->m_dLimitAngle : 7.0;
    const double limitLength = m_pSettings != nullptr ? m_pSettings->m_dLimitLength : 5.0;
    const std::vector<CKRun> split = ::splitIntoRuns(m_plan, limitAngle, limitLength, CKSpeedUnits{m_units.fv});
    storePlan();
    for (const CKRun& r : split) {
        auto* run = new CKPulseRun;
        run->points.reserve(r.size());
        for (size_t i = 0; i < r.size(); ++i) {
            run->points.push_back(m_planPoints[r[i]]);
            // The first point's arriving segment lies before the run and is not counted: arriving
            // lengths of 8, 2 and 3 mm give a run length of 5.
            if (i > 0)
                run->length += m_plan[r[i]].startLength;
        }
        runs.AddTail(run);
    }
}

void CKArmRunnerBase::propagateLimits(CKPulseRun& run, size_t middle)
{
    if (run.points.empty())
        return;
    std::vector<CKPlanPoint> plan;
    plan.reserve(run.points.size());
    CKRun positions;
    for (const CKPulsePoint* p : run.points) {
        // The plan holds this run alone, apart from m_plan, so the positions are simply 0, 1, 2
        // and so on. A middle past the end is lowered to the last point: 9 in a run of four
        // becomes 3.
        positions.push_back(plan.size());
        plan.push_back(toPlan(p, m_dPulsesPerMmX, m_dPulsesPerMmY));
    }
    ::propagateLimits(plan, positions, std::min(middle, run.points.size() - 1), CKSpeedUnits{m_units.fv});
    for (size_t k = 0; k < run.points.size(); ++k)
        fromPlan(plan[k], run.points[k]);
}

// ---- Writing ----

namespace {

// The layer's power (percent) limited by the device's highest ratio.
float layerPower(const CKCutSetting* layer, const CKDevice* device)
{
    const float power = layer != nullptr ? layer->m_fEnergy : 0.0f;
    return clampEnergy(power, device != nullptr ? device->getMaxEnergyRatio() : 100.0f, 0, nullptr);
}

int cutSpeedPerMinute(const CKCutSetting* layer)
{
    return layer != nullptr ? static_cast<int>(roundHalfAwayFromZero(layer->m_dCuttingSpeedS * 60.0)) : 0;
}

} // namespace

// Expects CKArmPowerPoint records in m_Contour. The constant form keeps them and writes them
// directly. The planned form has a fixed order: planContour creates the pulse points, runPasses
// adjusts their speeds, splitIntoRuns groups them, and writeRuns writes them and empties the
// contour.
void CKArmRunnerBase::finishContour(bool compensate)
{
    m_Passes.DeleteAll();
    if (m_pCutSetting != nullptr && m_pCutSetting->m_bConstantSpeed != 0) {
        prepareConstantContour(m_Contour, compensate);
        writeConstantContour();
        return;
    }
    planContour(m_Contour, compensate);
    runPasses(m_Contour);
    CKObList runs(16);
    splitIntoRuns(m_Contour, runs);
    writeRuns(runs);
}

void CKArmRunnerBase::writeRuns(CKObList& runs)
{
    if (runs.IsEmpty()) {
        // Nothing to cut (a contour of no length, or one eaten by its
        // reserve): no block at all.
        m_Contour.DeleteAll();
        return;
    }
    writeStartCut();
    runNoloadBefore();
    const CKPulseRun* first = static_cast<const CKPulseRun*>(runs.GetHead());
    const CKPulsePoint* start = first->points.front();
    idleMoveTo(start->m_pSegment != nullptr ? start->m_pSegment->getEndPt() : m_ptCurrent);
    if (m_pCutSetting != nullptr && m_pCutSetting->m_bHuff != 0)
        switchOutputBit2(false, m_pCutSetting->m_uiHuffDelaytime);
    runNoloadAfter();

    const float power = layerPower(m_pCutSetting, m_pDevice);
    writeLaserEnergy(power);
    // Both start at the opposite end of the range, so that speeds noted while the moves are
    // written can raise the one and lower the other.
    m_dMaxSpeedSeen = m_dLowestSpeed;
    m_dMinSpeedSeen = m_dWorkSpeed;
    // Reset before the placeholder, so that the count covers it too. With a placeholder of 40
    // bytes and 200 bytes of moves, seeking 240 back from the end lands on the placeholder's first
    // byte.
    m_iBlockByteCount = 0;
    writeBlockParaPlaceholder();
    for (POSITION pos = runs.GetHeadPosition(); pos != nullptr;)
        writeRun(*static_cast<const CKPulseRun*>(runs.GetNext(pos)));
    seek(-m_iBlockByteCount, 2);
    rewriteBlockPara(false, power, cutSpeedPerMinute(m_pCutSetting), m_dMaxSpeedSeen, m_dMinSpeedSeen);
    seekToEnd();
    // The runs point to the contour's pulse points, so they go first.
    runs.DeleteAll();
    m_Contour.DeleteAll();
    runElementEnd();
}

void CKArmRunnerBase::writeRun(const CKPulseRun& run)
{
    const std::vector<CKPulsePoint*>& p = run.points;
    if (p.size() < 2)
        return;
    if (p.size() == 2) {
        writeRunSegment(p[0], p[1], true);
        return;
    }
    if (p.size() == 3) {
        writeRunSegment(p[0], p[1], true);
        writeRunSegment(p[1], p[2], false);
        return;
    }
    // Only the segment after which the speed first falls may rise to the
    // cut speed; the last one never does.
    bool peaked = false;
    for (size_t k = 2; k < p.size(); ++k) {
        bool allow = false;
        // Looks one segment ahead: the rates between p[k - 1] and p[k] decide about the segment
        // before them. With four points a, b, c and d, the turn k = 2 writes a-b after testing
        // b-c, k = 3 writes b-c after testing c-d, and c-d follows after the loop. The upper 16
        // bits are compared, so a difference in the lower half is no fall.
        if (!peaked && (p[k - 1]->m_uEndRate >> 16) > (p[k]->m_uStartRate >> 16)) {
            allow = true;
            peaked = true;
        }
        writeRunSegment(p[k - 2], p[k - 1], allow);
    }
    writeRunSegment(p[p.size() - 2], p.back(), false);
}

void CKArmRunnerBase::writeRunSegment(CKPulsePoint* from, CKPulsePoint* to, bool allowPeak)
{
    // The speeds come from two points, the departure of from and the arrival at to, while
    // distance, axis, accelerations and laser state are those of to, whose start side describes
    // this segment.
    const int x = to->m_iStartDx;
    const int y = to->m_iStartDy;
    const uint32_t vs = from->m_uEndRate;
    const uint32_t ve = to->m_uStartRate;
    const bool laser = to->m_bytes[kPulseLaser] != 0;
    beforeCutSegment(CKVector(x / m_dPulsesPerMmX, y / m_dPulsesPerMmY), laser);
    if (allowPeak) {
        const double ppm = to->m_bStartMajorX ? m_dPulsesPerMmX : m_dPulsesPerMmY;
        const uint32_t peak = toSpeedValue(ppm * m_dWorkSpeed * pulsePointShare(to, true));
        writeMove(x, y, vs, ve, peak, pulsePointAccel(to, true), pulsePointDecel(to, true), laser);
    } else if ((vs >> 16) == (ve >> 16)) {
        // A difference in the lower 16 bits alone is written as constant speed at vs: 0x00050000
        // to 0x00050003 counts as equal.
        writeConstantMove(x, y, vs, laser);
    } else if (ve >= vs) {
        writeAccelMove(x, y, vs, ve, pulsePointAccel(to, true), laser);
    } else {
        writeDecelMove(x, y, vs, ve, pulsePointDecel(to, true), laser);
    }
}

void CKArmRunnerBase::writeConstantContour()
{
    if (m_Contour.IsEmpty())
        return;
    const double speed = m_pCutSetting != nullptr ? m_pCutSetting->m_dCuttingSpeedS : m_dWorkSpeed;
    writeStartCut();
    runNoloadBefore();
    idleMoveTo(static_cast<CKArmPowerPoint*>(m_Contour.GetHead())->getEndPoint());
    runNoloadAfter();
    const float power = layerPower(m_pCutSetting, m_pDevice);
    writeLaserEnergy(power);
    m_dMaxSpeedSeen = m_dLowestSpeed;
    m_dMinSpeedSeen = m_dWorkSpeed;
    // One speed holds for the whole contour, so the block parameters are final at once and need no
    // placeholder, unlike in writeRuns.
    writeBlockPara(false, power, cutSpeedPerMinute(m_pCutSetting), speed, speed);
    POSITION pos = m_Contour.GetHeadPosition();
    m_Contour.GetNext(pos);
    while (pos != nullptr) {
        auto* record = static_cast<CKArmPowerPoint*>(m_Contour.GetNext(pos));
        if (record->m_pSegment != nullptr && record->m_pSegment->isLine()) {
            const CKPoint end = record->getEndPoint();
            const bool laser = record->m_bytes[kPowerPointLaser] != 0;
            beforeCutSegment(CKVector(end.x - m_ptCurrent.x, end.y - m_ptCurrent.y), laser);
            writeConstantLine(end, speed, laser);
        }
    }
    m_Contour.DeleteAll();
    runElementEnd();
}
