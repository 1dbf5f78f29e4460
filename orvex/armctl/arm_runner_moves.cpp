// The move commands of the ARM job compiler: the ramped move with its plain
// accelerate, decelerate and constant forms, travels, the light-off move to
// a contour with the blower switched around it, the constant-speed line and
// the move of a planned pulse point. Every move converts distances to pulses
// from the head position and advances the head by the rounded pulses, so
// rounding never accumulates along a path.
#include "orvex/armctl/arm_runner_base.h"

#include "orvex/armctl/arm_job_commands.h"
#include "orvex/armctl/pulse_point_plan.h"
#include "orvex/jobs/planner_records.h"
#include "orvex/jobs/speed_ramps.h"
#include "orvex/settings/cut_setting.h"
#include "platform/debug_output.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Writes the low byte first, whatever the byte order of the host. Bits above the sixteenth are
// dropped, so callers must bring values that fit.
void put16(BYTE* p, uint32_t v)
{
    p[0] = static_cast<BYTE>(v & 0xFF);
    p[1] = static_cast<BYTE>((v >> 8) & 0xFF);
}

void put32(BYTE* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<BYTE>((v >> (8 * i)) & 0xFF);
}

// Subtracts from zero in unsigned arithmetic because negating the lowest int would overflow;
// INT_MIN gives 2147483648.
uint32_t magnitude(int v) { return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v); }

// Drops the fraction of the power level. On the 255 scale, setPowerPercent has already added 0.5,
// so this rounds to nearest: 33 percent becomes 84.65 and is sent as 84.
uint32_t truncLevel(float level)
{
    // Written as a negated comparison so that NaN also ends up as level 0, along with zero and
    // negative levels.
    if (!(level > 0.0f))
        return 0;
    return static_cast<uint32_t>(static_cast<int64_t>(std::trunc(static_cast<double>(level))));
}

} // namespace

namespace {

// What every move command shares: X the major axis on a tie, the major
// pulses, the path length over the major distance.
struct MoveShape {
    bool xMajor;
    uint32_t P;
    double ratio;
    // Pulses per mm of the major axis; finishMove divides by it to get from pulses back to mm.
    double majorPpm;
};

// The major axis is chosen by pulse count, while the ratio is taken in mm, so axes with different
// resolutions still give a true path length. With 800 and 600 pulses at 100 pulses per mm, the
// path is 10 mm over 8 mm and the ratio is 1.25.
MoveShape shapeOf(int x, int y, double xPpm, double yPpm)
{
    MoveShape s;
    s.xMajor = magnitude(x) >= magnitude(y);
    s.P = s.xMajor ? magnitude(x) : magnitude(y);
    s.majorPpm = s.xMajor ? xPpm : yPpm;
    // An axis without a resolution counts as no distance, which avoids dividing by zero. If the
    // major axis has no distance, the ratio falls back to 1.
    const double dx = xPpm != 0.0 ? x / xPpm : 0.0;
    const double dy = yPpm != 0.0 ? y / yPpm : 0.0;
    const double major = std::fabs(s.xMajor ? dx : dy);
    s.ratio = major > 0.0 ? std::hypot(dx, dy) / major : 1.0;
    return s;
}

// The command's head: opcode, laser mode byte, trunc(ratio x 4096), flag
// word and the two pulse counts.
void putMoveHead(BYTE* b, BYTE opcode, BYTE laserMode, double ratio, uint32_t flags, int x, int y)
{
    b[0] = opcode;
    b[1] = laserMode;
    // Fixed point with 12 fractional bits: a ratio of 1.25 is stored as 5120. The field holds
    // ratios below 16.
    put16(b + 2, static_cast<uint32_t>(std::trunc(ratio * 4096.0)));
    put32(b + 4, flags);
    // The counts stay signed through the cast: -1 is stored as four FF bytes, so the direction of
    // the move survives.
    put32(b + 8, static_cast<uint32_t>(x));
    put32(b + 12, static_cast<uint32_t>(y));
}

} // namespace

// Picks the command form from the speeds that the distance allows. Returns false for a move
// without pulses, leaving the head and the counters alone.
bool CKArmRunnerBase::writeMove(int xPulses, int yPulses, uint32_t vs, uint32_t ve, uint32_t peak, uint32_t acc,
                                uint32_t dec, bool laserOn)
{
    if (xPulses == 0 && yPulses == 0)
        return false;
    const MoveShape s = shapeOf(xPulses, yPulses, m_dPulsesPerMmX, m_dPulsesPerMmY);
    const uint32_t top = peakForTriangle(vs, ve, s.P, acc, dec, peak);
    // With either end speed at or above the reachable top, there is no room for both ramps, so a
    // single form is sent. For example, vs 500, ve 300 and top 500 become a deceleration, while
    // equal ends become a constant move.
    if (vs >= top || ve >= top) {
        if (vs == ve)
            return writeConstantMove(xPulses, yPulses, vs, laserOn);
        if (vs > ve)
            return writeDecelMove(xPulses, yPulses, vs, ve, dec, laserOn);
        return writeAccelMove(xPulses, yPulses, vs, ve, acc, laserOn);
    }
    // Length of the closing ramp in pulses. With 1000 major pulses and a ramp of 300, braking
    // begins at pulse 700; a ramp of 1200 must not be subtracted, as the unsigned result would
    // wrap.
    const uint32_t down = decelPulses(top, ve, dec);
    const uint32_t flags = flagWordFor(laserOn);
    BYTE b[43] = {};
    putMoveHead(b, KMCMD_SHIFT_AD, getLaserMode(), s.ratio, flags, xPulses, yPulses);
    put32(b + 16, vs);
    put32(b + 20, top);
    put32(b + 24, ve);
    put32(b + 28, acc);
    put32(b + 32, dec);
    // Where deceleration begins; a ramp longer than the move starts at once.
    put32(b + 36, down >= s.P ? 0u : s.P - down);
    put16(b + 40, truncLevel(m_fPowerLevel));
    writeCommand(b, sizeof b);
    finishMove(KMCMD_SHIFT_AD, xPulses, yPulses, vs, top, ve, acc, laserOn, flags, sizeof b);
    return true;
}

namespace {

void traceFittedRamp(const CKArmUnitFactors& units, uint32_t planned, uint32_t actual, uint32_t P, uint32_t ramp)
{
    char line[200];
    // The difference is taken unsigned and then cast, so a lower actual value prints as a negative
    // number.
    std::snprintf(line, sizeof line,
                  "PlannedAccel=%.3f(%d), ActualAccel=%.3f(%d), AccelDiff=%d, TotalPulses=%d, RDP=%d\n",
                  planned / units.fa, static_cast<int>(planned), actual / units.fa, static_cast<int>(actual),
                  static_cast<int>(actual - planned), static_cast<int>(P), static_cast<int>(ramp));
    OutputDebugStringA(line);
}

} // namespace

bool CKArmRunnerBase::writeAccelMove(int xPulses, int yPulses, uint32_t vs, uint32_t ve, uint32_t acc, bool laserOn)
{
    if (xPulses == 0 && yPulses == 0)
        return false;
    const MoveShape s = shapeOf(xPulses, yPulses, m_dPulsesPerMmX, m_dPulsesPerMmY);
    uint32_t fitted = acc;
    // The call may replace the acceleration in fitted. The fitted value goes into both the command
    // and finishMove, so the statistics describe the move that was sent.
    const uint32_t ramp = fitAccelRamp(vs, ve, s.P, fitted);
    if (fitted != acc)
        traceFittedRamp(m_units, acc, fitted, s.P, ramp);
    const uint32_t flags = flagWordFor(laserOn);
    BYTE b[31] = {};
    putMoveHead(b, KMCMD_SHIFT_A, getLaserMode(), s.ratio, flags, xPulses, yPulses);
    put32(b + 16, vs);
    put32(b + 20, ve);
    put32(b + 24, fitted);
    put16(b + 28, truncLevel(m_fPowerLevel));
    writeCommand(b, sizeof b);
    finishMove(KMCMD_SHIFT_A, xPulses, yPulses, vs, ve, ve, fitted, laserOn, flags, sizeof b);
    return true;
}

bool CKArmRunnerBase::writeDecelMove(int xPulses, int yPulses, uint32_t vs, uint32_t ve, uint32_t dec, bool laserOn)
{
    if (xPulses == 0 && yPulses == 0)
        return false;
    const MoveShape s = shapeOf(xPulses, yPulses, m_dPulsesPerMmX, m_dPulsesPerMmY);
    uint32_t fitted = dec;
    // The speeds go in swapped, slower one first, so the braking ramp is fitted like an
    // acceleration run backwards.
    const uint32_t ramp = fitDecelRamp(ve, vs, s.P, fitted);
    if (fitted != dec)
        traceFittedRamp(m_units, dec, fitted, s.P, ramp);
    const uint32_t flags = flagWordFor(laserOn);
    BYTE b[35] = {};
    putMoveHead(b, KMCMD_SHIFT_D, getLaserMode(), s.ratio, flags, xPulses, yPulses);
    put32(b + 16, vs);
    put32(b + 20, ve);
    put32(b + 24, fitted);
    put32(b + 28, ramp >= s.P ? 0u : s.P - ramp);
    put16(b + 32, truncLevel(m_fPowerLevel));
    writeCommand(b, sizeof b);
    finishMove(KMCMD_SHIFT_D, xPulses, yPulses, vs, vs, ve, fitted, laserOn, flags, sizeof b);
    return true;
}

bool CKArmRunnerBase::writeConstantMove(int xPulses, int yPulses, uint32_t v, bool laserOn)
{
    if (xPulses == 0 && yPulses == 0)
        return false;
    const MoveShape s = shapeOf(xPulses, yPulses, m_dPulsesPerMmX, m_dPulsesPerMmY);
    // Read once and used for both the command and finishMove, so the bookkeeping follows the same
    // flags that were sent.
    const uint32_t flags = flagWordFor(laserOn);
    BYTE b[23] = {};
    putMoveHead(b, KMCMD_CONSTANT, getLaserMode(), s.ratio, flags, xPulses, yPulses);
    put32(b + 16, v);
    put16(b + 20, truncLevel(m_fPowerLevel));
    writeCommand(b, sizeof b);
    finishMove(KMCMD_CONSTANT, xPulses, yPulses, v, v, v, 0, laserOn, flags, sizeof b);
    return true;
}

// Must follow each move command: it moves the head that the next distance is measured from, and
// updates speed extremes, preview, statistics and block size.
void CKArmRunnerBase::finishMove(BYTE kind, int xPulses, int yPulses, uint32_t vs, uint32_t vc, uint32_t ve,
                                 uint32_t acc, bool laserOn, uint32_t flags, int length)
{
    const MoveShape s = shapeOf(xPulses, yPulses, m_dPulsesPerMmX, m_dPulsesPerMmY);
    // Values along the major axis to mm/s along the path.
    const double scale = s.majorPpm > 0.0 ? s.ratio / s.majorPpm : 0.0;
    // At 100 pulses per mm and a ratio of 1.25 the scale is 0.0125, so 8000 pulses/s on the major
    // axis is 100 mm/s along the path.
    const double start = speedFromValue(vs) * scale;
    const double cruise = speedFromValue(vc) * scale;
    const double end = speedFromValue(ve) * scale;
    const double acceleration = kind == KMCMD_CONSTANT ? 0.0 : accelFromValue(acc) * scale;
    double highest = cruise;
    double lowest = start;
    if (kind == KMCMD_SHIFT_A)
        highest = end;
    else if (kind == KMCMD_SHIFT_D)
        lowest = end;
    m_dMaxSpeedSeen = std::max(m_dMaxSpeedSeen, highest);
    m_dMinSpeedSeen = std::min(m_dMinSpeedSeen, lowest);
    // With both axes flagged unused the head stays put and nothing is drawn or added to the
    // statistics, but the command still counts towards the block.
    if ((flags & (ARM_FLAG_X_UNUSED | ARM_FLAG_Y_UNUSED)) != (ARM_FLAG_X_UNUSED | ARM_FLAG_Y_UNUSED)) {
        const CKPoint from = m_ptCurrent;
        if (m_dPulsesPerMmX != 0.0)
            m_ptCurrent.x += xPulses / m_dPulsesPerMmX;
        if (m_dPulsesPerMmY != 0.0)
            m_ptCurrent.y += yPulses / m_dPulsesPerMmY;
        drawPreviewMove(from, m_ptCurrent, laserOn, -1);
        addMoveStatistics(from, m_ptCurrent, laserOn, kind, start, cruise, end, acceleration);
    }
    ++m_iMotionCount;
    m_iBlockByteCount += length;
}

void CKArmRunnerBase::travelTo(const CKPoint& p, double peak, double startEnd)
{
    const double dx = p.x - m_ptCurrent.x;
    const double dy = p.y - m_ptCurrent.y;
    const int x = static_cast<int>(roundHalfAwayFromZero(dx * m_dPulsesPerMmX));
    const int y = static_cast<int>(roundHalfAwayFromZero(dy * m_dPulsesPerMmY));
    // The head is not moved here, so a distance too small for a pulse is kept: 0.004 mm at 100
    // pulses per mm rounds to 0 and is part of the next move's distance.
    if (x == 0 && y == 0)
        return;
    const bool xMajor = magnitude(x) >= magnitude(y);
    const double majorPpm = xMajor ? m_dPulsesPerMmX : m_dPulsesPerMmY;
    const double length = std::hypot(dx, dy);
    // Share of the path speed that falls on the major axis, the inverse of what finishMove
    // applies. For 8 by 6 mm it is 0.8, so 100 mm/s at 100 pulses per mm gives 8000 pulses/s.
    const double c = length > 0.0 ? std::fabs(xMajor ? dx : dy) / length : 1.0;
    const double acc = axisAcceleration(dx, dy, xMajor);
    const double dec = axisDeceleration(dx, dy, xMajor);
    const uint32_t ends = toSpeedValue(std::fabs(startEnd * c) * majorPpm);
    writeMove(x, y, ends, ends, toSpeedValue(std::fabs(peak * c) * majorPpm), toAccelValue(acc * majorPpm),
              toAccelValue(dec * majorPpm), false);
}

void CKArmRunnerBase::blowerAroundMove(bool before)
{
    const CKCutSetting* layer = m_pCutSetting;
    const bool huff = layer != nullptr && layer->m_bHuff != 0;
    const DWORD ms = layer != nullptr ? layer->m_uiHuffDelaytime : 0;
    // Without a layer huff is false, so the test stops before layer is read. The output gets false
    // only for a layer with m_bHuff set and type 1; after the move it is touched only if m_bHuff
    // is set.
    if (before)
        switchOutputBit2(!huff || layer->m_iHuffType != 1, ms);
    else if (huff)
        switchOutputBit2(false, ms);
}

void CKArmRunnerBase::idleMoveTo(const CKPoint& p)
{
    const int x = static_cast<int>(roundHalfAwayFromZero((p.x - m_ptCurrent.x) * m_dPulsesPerMmX));
    const int y = static_cast<int>(roundHalfAwayFromZero((p.y - m_ptCurrent.y) * m_dPulsesPerMmY));
    // Repeats travelTo's rounding test so that the switch before a move is not made when no move
    // follows; only the closing switch is done.
    if (x == 0 && y == 0) {
        blowerAroundMove(false);
        return;
    }
    blowerAroundMove(true);
    travelTo(p, idleSpeed(), m_dLowestSpeed);
    blowerAroundMove(false);
}

void CKArmRunnerBase::writeConstantLine(const CKPoint& p, double speed, bool laserOn)
{
    const double dx = p.x - m_ptCurrent.x;
    const double dy = p.y - m_ptCurrent.y;
    const int x = static_cast<int>(roundHalfAwayFromZero(dx * m_dPulsesPerMmX));
    const int y = static_cast<int>(roundHalfAwayFromZero(dy * m_dPulsesPerMmY));
    if (x == 0 && y == 0)
        return;
    const double length = std::hypot(dx, dy);
    // Speed share of the major axis in pulses per mm of path. For 30 by 40 mm at 100 pulses per mm
    // it is 80, so 20 mm/s gives 1600 pulses/s. The length cannot be zero here, as at least one
    // pulse count is not.
    const double along = magnitude(y) < magnitude(x) ? dx / length * m_dPulsesPerMmX : dy / length * m_dPulsesPerMmY;
    writeConstantMove(x, y, toSpeedValue(std::fabs(along * speed)), laserOn);
}

void CKArmRunnerBase::writePlannedSegment(CKPulsePoint* point)
{
    // Tested before the blower is switched, since writeMove would refuse an empty move only after
    // the first switch.
    if (point == nullptr || (point->m_iStartDx == 0 && point->m_iStartDy == 0))
        return;
    blowerAroundMove(true);
    writePlannedMove(point);
    blowerAroundMove(false);
}

// Takes the planned pulse counts as they are instead of measuring from the head. The move starts
// and ends at the point's start rate, with the idle speed, scaled by the point's share, as the
// peak asked for.
void CKArmRunnerBase::writePlannedMove(CKPulsePoint* point)
{
    if (point == nullptr)
        return;
    const double majorPpm = point->m_bStartMajorX ? m_dPulsesPerMmX : m_dPulsesPerMmY;
    const uint32_t peak = toSpeedValue(majorPpm * idleSpeed() * pulsePointShare(point, true));
    writeMove(point->m_iStartDx, point->m_iStartDy, point->m_uStartRate, point->m_uStartRate, peak,
              pulsePointAccel(point, true), pulsePointDecel(point, true), false);
}
