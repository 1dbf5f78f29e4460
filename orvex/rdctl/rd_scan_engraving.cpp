// CKRDLCrunnerbase, scan engraving: bitmaps and engraving areas as scan
// blocks. A block is a header (layer, extent, work mode, powers, tubes)
// and one scan line after another; each line's spans become laser-off
// moves and laser-on lines in the engrave-line buffer, which the flush
// writes through the output transformer. The travel beyond each line end
// (the overscan) is the controller's own: it is only traced for the
// preview and the statistics.
#include "orvex/rdctl/rd_runner_base.h"

#include "orvex/document/bitmap.h"
#include "orvex/document/block_pools.h"
#include "orvex/document/document.h"
#include "orvex/document/engrave_area.h"
#include "orvex/document/palettes.h"
#include "orvex/jobs/bmp_engraver.h"
#include "orvex/jobs/engraver.h"
#include "orvex/jobs/job_measures.h"
#include "orvex/jobs/rasterizer.h"
#include "orvex/jobs/vert_engraver.h"
#include "orvex/settings/device.h"
#include "orvex/settings/engrave_setting.h"
#include "orvex/settings/rd_motion_para.h"
#include "orvex/settings/rd_others_setting.h"
#include "orvex/settings/setting.h"
#include "platform/pen.h"
#include "rdcam/rdcam.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/exception.h"
#include "shapecore/model/path.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

CKSpan* spanAt(CPtrList& list, POSITION pos) { return static_cast<CKSpan*>(list.GetAt(pos)); }

} // namespace

// ---- The engrave-line buffer ----

void CKRDLCrunnerbase::appendEngravePoint(const CKPoint& point, int laser, double speed, int unused, int powerIndex,
                                          double shift)
{
    (void)unused;
    CKPoint p = point;
    // The shift moves the point along x only and is applied first, so the preview, the statistics,
    // m_ptCurrent and the buffered record all hold the same shifted position.
    p.x += shift;
    drawPreviewMove(m_ptCurrent, p, laser != 0, powerIndex < 0 ? 15 : powerIndex);
    addMoveStatistics(m_ptCurrent, p, true, MOVE_CONSTANT, speed, speed, speed, 0.0);
    m_ptCurrent = p;
    // -1 tells flushEngraveLine to send no power command for this record. In sloped mode an index
    // above 15 uses entry 15, the last one buildSlopePowerTable fills.
    const int power = m_bSlopedPower && powerIndex >= 0 ? m_iPowerTable[std::min(powerIndex, 15)] : -1;
    // The list holds a raw pointer, and the record belongs to the buffer until flushEngraveLine
    // takes it out and deletes it.
    m_EngraveLines.AddTail(new CKRDEngraveLine(p, laser, power));
}

void CKRDLCrunnerbase::appendEngravePointY(const CKPoint& point, int laser, double speed, int powerIndex,
                                           double shift)
{
    const double d = std::fabs(point.y - m_ptCurrent.y);
    const double tolerance = m_pSettings != nullptr ? m_pSettings->m_dMergToLerance : 0.00005;
    const double ppm = getPulsesPerMmY();
    // A move below the merge tolerance or below one motor pulse is dropped: at 100 pulses per mm,
    // 0.009 mm is 0.9 pulses. m_ptCurrent then stays put, so the next distance is measured from
    // the older point.
    if (d < tolerance || d * ppm < 1.0)
        return;
    if (std::fabs(shift) > 1e-8) {
        const double left = d * ppm - shift * ppm;
        if (left < 0.0 || std::trunc(left) == 0.0)
            return;
    }
    CKPoint p = point;
    p.y += shift * (point.y > m_ptCurrent.y ? 1.0 : -1.0);
    // The y shift is already in p, so 0.0 is passed on; appendEngravePoint would apply a shift to
    // x.
    appendEngravePoint(p, laser, speed, 0, powerIndex, 0.0);
}

void CKRDLCrunnerbase::flushEngraveLine()
{
    while (!m_EngraveLines.IsEmpty()) {
        // The record leaves the list before it is used, and the unique_ptr deletes it however this
        // pass of the loop ends.
        std::unique_ptr<CKRDEngraveLine> r(static_cast<CKRDEngraveLine*>(m_EngraveLines.RemoveHead()));
        CKPoint q = r->m_pt;
        // Only the copy is transformed. m_ptCurrent stays in untransformed coordinates, which the
        // preview and statistics work in.
        m_OutputTransformer.transform(q);
        if (r->m_iLaser != 0) {
            // Power has to go out before the line it applies to. A laser-off record may carry a
            // power too, but it is not sent.
            if (r->m_iPower != -1) {
                const double p = r->m_iPower;
                check(RD_ExwSetImdPower(p, p, 1), "RD_ExwSetImdPower");
                check(RD_ExwSetEndPower(p, p, 1), "RD_ExwSetEndPower");
            }
            check(RD_wLineTo(q.x, q.y), "RD_wLineTo");
        } else {
            check(RD_wMoveTo(q.x, q.y), "RD_wMoveTo");
        }
    }
}

void CKRDLCrunnerbase::traceMove(const CKPoint& p, double s1, double s2)
{
    const double acc = idleAcceleration(p);
    drawPreviewMove(m_ptCurrent, p, false, -1);
    addMoveStatistics(m_ptCurrent, p, false, MOVE_CONSTANT, s1, s2, s2, acc);
    // The next scan line's first move is measured from here, so it starts at the overscan position
    // and not at the last span.
    m_ptCurrent = p;
}

double CKRDLCrunnerbase::idleSpeed() const
{
    const CKRDMotionPara* rd = getDevice() != nullptr ? getDevice()->getRDMotionPara() : nullptr;
    return rd != nullptr ? rd->m_dNoloadSpeeds : 0.0;
}

// Only the upper end is limited. Without a device the percentage comes back unchanged.
double CKRDLCrunnerbase::limitToDevice(double percent) const
{
    const CKDevice* device = getDevice();
    return device != nullptr ? std::min(percent, static_cast<double>(device->getMaxEnergyRatio())) : percent;
}

// ---- Overscan and lengths ----

namespace {

double overscan(double v, double a, double adjust)
{
    // The distance needed to stop from speed v at deceleration a: v = 500 and a = 10000 give
    // 250000 / 20000 = 12.5. Without a usable acceleration the upper limit of 1000 is taken.
    double d = a > 0.0 ? v * v / (2.0 * a) : 1000.0;
    // The travel must exceed the direction adjustment by at least 1, so an adjustment of -3 gives
    // no less than 4, however slow the engraving.
    if (d < std::fabs(adjust) + 1.0)
        d = std::fabs(adjust) + 1.0;
    return std::clamp(d, 1.0, 1000.0);
}

} // namespace

double CKRDLCrunnerbase::getOverscanX(CKEngraveSetting* s) const
{
    const CKRDMotionPara* rd = getDevice() != nullptr ? getDevice()->getRDMotionPara() : nullptr;
    // With no setting or motion parameters the result is 1.0, the same as the lower limit in
    // overscan().
    if (s == nullptr || rd == nullptr)
        return 1.0;
    return overscan(s->m_dWorkSpeedS, rd->m_dEngraveAcceleration, rd->lookupHorAdjust(s->m_dWorkSpeedS));
}

double CKRDLCrunnerbase::getOverscanY(CKEngraveSetting* s) const
{
    const CKRDMotionPara* rd = getDevice() != nullptr ? getDevice()->getRDMotionPara() : nullptr;
    if (s == nullptr || rd == nullptr)
        return 1.0;
    return overscan(s->m_dWorkSpeedS, rd->m_dEngraveAccelerationY, rd->lookupVerAdjust(s->m_dWorkSpeedS));
}

// Converts the skip setting from pulses to a length on the chosen axis: 5 pulses at 200 per mm
// give 0.025 mm. An axis without a pulse rate gives 0.0, which makes mergeShortSpans leave its
// list alone.
double CKRDLCrunnerbase::skipLength(bool alongY, bool atLeastOne) const
{
    double pulses = m_pSettings != nullptr ? m_pSettings->m_iEngraveSkipPulses : 0;
    if (atLeastOne)
        pulses = std::max(1.0, pulses);
    const double ppm = alongY ? getPulsesPerMmY() : getPulsesPerMmX();
    return ppm > 0.0 ? pulses / ppm : 0.0;
}

// ---- Block header and line content ----

void CKRDLCrunnerbase::writeScanHeader(int layer, const CKRect& extent, int mode, CKEngraveSetting* s, double low,
                                       bool blowerLine)
{
    // s must not be null. Both powers are capped by the device maximum, but low is not compared
    // with e.
    const double e = limitToDevice(s->getEnergy(100.0f, 1));
    low = limitToDevice(low);
    check(RD_wArrayStrt(layer), "RD_wArrayStrt");
    // The extent goes out as given; the output transform that flushEngraveLine applies to points
    // is not applied to it.
    check(RD_wArrayMinPoint(extent.left, extent.top), "RD_wArrayMinPoint");
    check(RD_wArrayMaxPoint(extent.right, extent.bottom), "RD_wArrayMaxPoint");
    check(RD_wSetWorkMode(mode), "RD_wSetWorkMode");
    check(RD_wSetLayerNum(layer), "RD_wSetLayerNum");
    check(RD_wSetLayerDevice(0), "RD_wSetLayerDevice");
    check(RD_wLaserOn(0.0), "RD_wLaserOn");
    check(RD_wLaserOff(0.0), "RD_wLaserOff");
    check(RD_wLaserOn2(0.0), "RD_wLaserOn2");
    check(RD_wLaserOff2(0.0), "RD_wLaserOff2");
    // A group block switches its blower after the header instead.
    if (blowerLine)
        check(RD_wSetLayerBlower(s->m_bHuff != 0 ? 1 : 0), "RD_wSetLayerBlower");
    check(RD_ExwSetMinPower(low, low, 1), "RD_ExwSetMinPower");
    check(RD_ExwSetMaxPower(e, e, 1), "RD_ExwSetMaxPower");
    writeLaserTubes();
}

void CKRDLCrunnerbase::writeLaserTubes()
{
    // Types 1 and 2 enable one tube each; type 4 lets the sub-type pick one, and any other
    // sub-type enables both. For other head types no command is written.
    switch (m_iHeadType) {
    case 1: check(RD_wEnLaserTube(1, 0), "RD_wEnLaserTube"); break;
    case 2: check(RD_wEnLaserTube(0, 1), "RD_wEnLaserTube"); break;
    case 4:
        check(m_iSubHeadType == 1   ? RD_wEnLaserTube(1, 0)
              : m_iSubHeadType == 2 ? RD_wEnLaserTube(0, 1)
                                    : RD_wEnLaserTube(1, 1),
              "RD_wEnLaserTube");
        break;
    default: break;
    }
}

// Writes one line at the fixed coordinate c. The spans must be sorted in ascending order, because
// a backward line simply walks them from the end. An empty list still traces the overscan and
// advances the progress.
void CKRDLCrunnerbase::writeScanLine(const std::vector<CKSpan>& spans, double c, bool forward, bool vertical,
                                     CKEngraveSetting* s, double extentFrom, double extentTo, double over,
                                     double from, double step)
{
    ++m_iScanLines;
    const double speed = capEngraveSpeed(s->m_dWorkSpeedS);
    const CKRDMotionPara* rd = getDevice() != nullptr ? getDevice()->getRDMotionPara() : nullptr;
    const bool sloped = m_bSlopedPower;
    // A vertical line swaps the axes here, so the span loops below can work with a single
    // coordinate for both directions.
    auto point = [&](double v) { return vertical ? CKPoint(c, v) : CKPoint(v, c); };
    auto append = [&](double v, int laser, int index, double shift) {
        if (vertical)
            appendEngravePointY(point(v), laser, speed, index, shift);
        else
            appendEngravePoint(point(v), laser, speed, 0, index, shift);
    };
    if (forward) {
        // Differs from any real span start, so that the first span gets its laser-off move.
        double previousEnd = -10000.0;
        for (const CKSpan& sp : spans) {
            const int index = sloped ? static_cast<int>(sp.data) : -1;
            // Touching sloped runs are drawn without a laser-off move between them. Runs 10–12 at
            // index 3 and 12–15 at index 7 become a move to 10, a line to 12 and a line to 15,
            // each line with its own power. The exact comparison relies on neighbours sharing the
            // same boundary value.
            if (!sloped || sp.start != previousEnd)
                append(sp.start, 0, index, 0.0);
            append(sp.end, 1, index, 0.0);
            previousEnd = sp.end;
        }
    } else {
        // Only backward lines get the adjustment for the capped speed; forward lines are written
        // unshifted, so it displaces one direction against the other.
        const double shift =
            rd == nullptr ? 0.0 : vertical ? rd->lookupVerAdjust(speed) : rd->lookupHorAdjust(speed);
        double previousStart = -10000.0;
        for (auto it = spans.rbegin(); it != spans.rend(); ++it) {
            const int index = sloped ? static_cast<int>(it->data) : -1;
            // Mirror of the forward test: the walk goes from high to low, so a run continues the
            // previous one when its end equals that one's start.
            if (!sloped || it->end != previousStart)
                append(it->end, 0, -1, shift);
            append(it->start, 1, index, shift);
            previousStart = it->start;
        }
    }
    reportProgress(from + 0.3 * step);
    flushEngraveLine();
    // The stored speed is divided by 60 before use, so 12000 becomes 200.
    const double jump = rd != nullptr ? rd->m_dJumpNoloadSpeedY / 60.0 : 0.0;
    // The trace ends beyond the side the line runs towards: for an extent of 10 to 110 and an
    // overscan of 5, at 115 forward and at 5 backward.
    traceMove(point(forward ? extentTo + over : extentFrom - over), jump, jump);
    reportProgress(from + step);
}

// ---- Span filters ----

namespace {

// Walks the spans in order with the last kept span and the next one; the
// step answers whether the span is kept; a span not kept goes back to the
// pool.
template <class Step> void walkSpans(CPtrList& spans, CKSpanPool* pool, Step step)
{
    CKSpan* kept = nullptr;
    for (POSITION pos = spans.GetHeadPosition(); pos != nullptr;) {
        const POSITION here = pos;
        CKSpan* p = static_cast<CKSpan*>(spans.GetNext(pos));
        // GetNext has already advanced pos, so removing the node at here leaves the walk intact.
        // The step may change r in place, and r is then examined with its new bounds as the next
        // p.
        CKSpan* r = pos != nullptr ? spanAt(spans, pos) : nullptr;
        if (step(kept, p, r)) {
            kept = p;
        } else {
            spans.RemoveAt(here);
            pool->release(p);
        }
    }
}

// A dropped span joins the kept span it touches, else the next one.
void joinTouching(CKSpan* kept, const CKSpan* p, CKSpan* r)
{
    // Only an exact shared boundary counts as touching. The neighbour keeps its own data value,
    // and a span that touches neither side is lost.
    if (kept != nullptr && kept->end == p->start)
        kept->end = p->end;
    else if (r != nullptr && r->start == p->end)
        r->start = p->start;
}

} // namespace

void CKRDLCrunnerbase::mergeShortSpans(CPtrList& spans, double length, CKSpanPool* pool)
{
    // A zero length switches the filter off, and the list stays as it is.
    if (length <= 0.0 || spans.IsEmpty())
        return;
    walkSpans(spans, pool, [length](CKSpan* kept, CKSpan* p, CKSpan* r) {
        if (p->end - p->start <= length) {
            joinTouching(kept, p, r);
            return false;
        }
        // The gap is closed by stretching the next span back over p, so chains collapse. With
        // length 0.1, spans 0–2, 2.05–4 and 4.05–6 first give 0–4 and then 0–6. Spans that touch
        // without a gap stay separate.
        if (r != nullptr && r->start > p->end && r->start - p->end <= length) {
            r->start = p->start;
            return false;
        }
        return true;
    });
}

void CKRDLCrunnerbase::mergeCloseSpans(CPtrList& spans, double gap, CKSpanPool* pool)
{
    // The bitmap rows' filter is the same walk as the vector spans'.
    mergeShortSpans(spans, gap, pool);
}

void CKRDLCrunnerbase::mergeRasterRuns(CPtrList& runs, double length, CKSpanPool* pool)
{
    // There is no early return for a zero length here: touching runs of equal level are still
    // joined then.
    walkSpans(runs, pool, [length](CKSpan* kept, CKSpan* p, CKSpan* r) {
        if (p->end - p->start <= length) {
            joinTouching(kept, p, r);
            return false;
        }
        if (r != nullptr && r->start >= p->end && r->start - p->end <= length) {
            if (r->data == p->data) {
                r->start = p->start;
                return false;
            }
            // Between different levels, the run with the lower value fills the gap. With length
            // 0.1, a run 0–2 at level 9 followed by 2.05–4 at level 4 turns the second into 2–4;
            // with the levels swapped, the first becomes 0–2.05.
            if (r->data < p->data)
                r->start = p->end;
            else
                p->end = r->start;
        }
        return true;
    });
}

void CKRDLCrunnerbase::mergeRasterRunsByLevel(CPtrList& runs, double length, int level, CKSpanPool* pool)
{
    walkSpans(runs, pool, [length, level](CKSpan* kept, CKSpan* p, CKSpan* r) {
        // Long runs are kept untouched, and gaps between them are not closed.
        if (p->end - p->start > length)
            return true;
        const bool touchesPrevious = kept != nullptr && kept->end == p->start;
        const bool touchesNext = r != nullptr && r->start == p->end;
        // A short run between two touching neighbours goes to the one whose value is nearer to
        // level. With level 8, a previous run at 3 is 5 away and a next run at 10 is 2 away, so
        // the next one takes it. A tie goes to the previous run.
        if (touchesPrevious && touchesNext &&
            std::abs(static_cast<int>(r->data) - level) < std::abs(static_cast<int>(kept->data) - level))
            r->start = p->start;
        else
            joinTouching(kept, p, r);
        return false;
    });
}

// ---- Slope powers ----

void CKRDLCrunnerbase::buildSlopePowerTable(float low, float energy)
{
    (void)low;
    (void)energy;
    CKDevice* device = getDevice();
    const float ratio = device != nullptr ? device->getMaxEnergyRatio() : 100.0f;
    m_iPowerTable[0] = 0;
    // The cast cuts off fractions, so 37.9 becomes 37. Without a device each step is 0.
    for (int i = 1; i < 16; ++i)
        m_iPowerTable[i] = device != nullptr ? static_cast<int>(device->getSlopeEnergy(i, ratio)) : 0;
    for (int i = 0; i < POWER_PEN_COUNT; ++i) {
        // The object owns these pens, and each call replaces them so that their red value follows
        // the new table.
        delete m_pPowerPens[i];
        m_pPowerPens[i] = new CPen(PS_SOLID, 1, RGB(m_iPowerTable[i] & 0xFF, 0, 0));
    }
}

void CKRDLCrunnerbase::setSlopePowerLevel(bool useSlope, float percent)
{
    CKDevice* device = getDevice();
    float p = percent;
    // The lowest of the device's low level, its first slope step and 100 replaces the passed
    // percentage. Without a device the passed value stays.
    if (useSlope && device != nullptr)
        p = std::min(device->getEnergyLevelLow(), std::min(device->getSlopeEnergy(1, device->getMaxEnergyRatio()), 100.0f));
    // Laser type 1 scales its level by the PWM period relative to 250, with a negative period
    // counted as zero. Otherwise the percentage maps to a 255 scale plus a half: 50 gives 127.5 +
    // 0.5 = 128.
    if (device != nullptr && device->getLaserType() == 1)
        m_fLayerPowerLevel = static_cast<float>(percentToPowerLevel(p) * std::max(laserPwmPeriod(device), 0.0) / 250.0);
    else
        m_fLayerPowerLevel = static_cast<float>(p * 255.0 / 100.0 + 0.5);
}
