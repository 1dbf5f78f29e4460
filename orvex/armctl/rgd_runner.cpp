/*
 * Compiles a drawing into controller commands for a two-head machine by cutting it in up to three
 * passes, one per head choice. writeElements runs the job: it sorts the elements into passes by
 * their layers' head type, moves the U axis, then has switchHead set up the heads before the base
 * class walks the pass. The current head type is shared state: flagWordFor turns it into laser and
 * axis bits, so it must be set before moves or dwells are written. Shifts of the X position
 * between heads are summed in m_dTotalShift and taken out before the travel back to the start.
 */
#include "orvex/armctl/rgd_runner.h"

#include "orvex/armctl/arm_job_commands.h"
#include "orvex/armctl/element_wrappers.h"
#include "orvex/armctl/model_runner_support.h"
#include "orvex/document/document.h"
#include "orvex/document/element_types.h"
#include "orvex/document/palettes.h"
#include "orvex/jobs/speed_ramps.h"
#include "orvex/settings/cut_setting.h"
#include "orvex/settings/device.h"
#include "orvex/settings/engrave_setting.h"
#include "orvex/settings/index_color.h"
#include "orvex/settings/model_advanced_settings.h"
#include "orvex/settings/motor_setting.h"
#include "orvex/settings/setting.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/path.h"
#include "shapecore/model/transformer.h"

#include <algorithm>
#include <cmath>

using armjob::put16;
using armjob::put32;

namespace {

using namespace element_types;
// Paths, compounds and texts: visited with their layers' head data.
constexpr uint32_t AXIS_BITS = 0xF0000u;


} // namespace

CKArmRGDJobRunner::CKArmRGDJobRunner(CKDoc* doc, const CString& jobName, CKJobExporter* sink,
                                     CKSetting* settings, CKProgress* progress)
    : CKArmRunnerBase(doc, jobName, sink, settings, progress)
{
}

const CKRGXAdvancedSetting& CKArmRGDJobRunner::rgxSetting() const
{
    return armjob::modelRecord<CKRGXAdvancedSetting>(getDevice());
}

uint32_t CKArmRGDJobRunner::flagWordFor(bool laserOn)
{
    // Edits the shared flag word in place. The axis bits are cleared before the unused axes are
    // marked, so a change of head leaves no stale axis bit behind.
    uint32_t& w = m_uFlagWord;
    switch (m_iHeadType) {
    case 2:
        setLaserFlags(false, laserOn, w);
        w = (w & ~AXIS_BITS) | ARM_FLAG_X_UNUSED | ARM_FLAG_U_UNUSED;
        break;
    case 4:
        setLaserFlags(laserOn, laserOn, w);
        w = (w & ~AXIS_BITS) | ARM_FLAG_U_UNUSED;
        break;
    default:
        setLaserFlags(laserOn, false, w);
        w = (w & ~AXIS_BITS) | ARM_FLAG_Z_UNUSED | ARM_FLAG_U_UNUSED;
        break;
    }
    return w;
}

void CKArmRGDJobRunner::drawPreviewMove(const CKPoint& from, const CKPoint& to, bool laserOn, int powerIndex)
{
    // Both heads: the base draws the second head's copy at the offset.
    const int subMode = m_iSubHeadType;
    const double offset = m_dHeadDistance;
    if (m_iHeadType == 4) {
        m_iSubHeadType = 4;
        m_dHeadDistance = rgxSetting().m_dTwoHeadDistance;
    }
    CKArmRunnerBase::drawPreviewMove(from, to, laserOn, powerIndex);
    // The base reads both members, so they are put back for the moves that follow.
    m_iSubHeadType = subMode;
    m_dHeadDistance = offset;
}

bool CKArmRGDJobRunner::writeLaserDwell(double ms, bool laserOn, double speed)
{
    // The base's dwell takes its laser bits from flagWordFor, which here
    // goes by the current head type.
    return writeDwell(ms, laserOn ? 1 : 0, speed);
}

void CKArmRGDJobRunner::writeAdjustHead(int headType)
{
    const CKRGXAdvancedSetting& s = rgxSetting();
    refuseUnfitHeadDistance(s.m_dTwoHeadMinDistance);
    BYTE c[9] = {KMCMD_ADJUST_HEAD};
    // 16 selects head 1 and 1 selects head 2; both heads take 17, the sum of the two.
    c[1] = headType == 2 ? 1 : (headType == 4 ? 17 : 16);
    // The distance goes out in two parts: the minimum as a whole number in 16 bits, the rest as X
    // pulses. With a minimum of 100, a distance of 150.5 and 80 pulses per mm, the parts are 100
    // and 4040.
    put16(c + 2, static_cast<uint32_t>(static_cast<int>(roundHalfAwayFromZero(s.m_dTwoHeadMinDistance))));
    put32(c + 4, static_cast<uint32_t>(static_cast<int>(
                     roundHalfAwayFromZero(m_dPulsesPerMmX * (s.m_dTwoHeadDistance - s.m_dTwoHeadMinDistance)))));
    writeCommand(c, sizeof c);
}

void CKArmRGDJobRunner::writeOutputsDwell(bool output0, bool output1, double speed)
{
    // The bits stay in the shared flag word after the dwell, so a following moveU, which copies
    // that word, still carries these outputs.
    setBit(m_uFlagWord, 0, output0);
    setBit(m_uFlagWord, 1, output1);
    writeDwell(1000.0, 0, speed);
}

void CKArmRGDJobRunner::moveU(double d)
{
    const CKDevice* device = getDevice();
    const CKMotorSetting* u = device != nullptr ? device->getMotor(CKDevice::AXIS_U) : nullptr;
    const double ppm = m_dPulsesPerMmU;
    // The sign gives the direction and goes into the command; the ramp arithmetic below uses the
    // absolute count.
    const int pulses = static_cast<int>(roundHalfAwayFromZero(d * ppm));
    if (pulses == 0)
        return;
    const CKRGXAdvancedSetting& s = rgxSetting();
    const double factor = u != nullptr ? u->m_dShiftUnit : 1.0;
    // The target speed grows with the distance: 20 mm with a factor of 2 aims at 40, unless the
    // run speed limit is lower.
    const double target = std::min(std::fabs(d) * factor, s.m_iRunSpeedM / 60.0);
    const uint32_t P = static_cast<uint32_t>(std::abs(pulses));
    const uint32_t vs = toSpeedValue(m_dLowestSpeed * ppm);
    // Keeps a short, slow move from asking for a peak below its own start speed.
    uint32_t peak = std::max(toSpeedValue(target * ppm), vs);
    const uint32_t acc = toAccelValue(s.m_iRunAccel * ppm);
    // Ramps up from and down to the start speed, each at most half the move.
    const uint32_t down = limitPeakSpeed(peak, vs, vs, P, acc);
    // For 1000 pulses, a ramp of 300 leaves 400 at constant speed; a ramp of 600 is cut to 500 and
    // leaves none.
    const uint32_t up = std::min(down, P / 2);
    const uint32_t constant = P > 2 * up ? P - 2 * up : 0;
    // A local copy with both lasers off and U as the one axis in use; the shared flag word stays
    // as it was.
    uint32_t flags = (m_uFlagWord & ~(AXIS_BITS | ARM_FLAG_LEFT_LASER | ARM_FLAG_RIGHT_LASER)) | ARM_FLAG_X_UNUSED |
                     ARM_FLAG_Y_UNUSED | ARM_FLAG_Z_UNUSED;
    BYTE b[43] = {KMCMD_SHIFT_AD};
    b[1] = getLaserMode();
    put16(b + 2, 1000);
    put32(b + 4, flags);
    put32(b + 8, 0);
    put32(b + 12, static_cast<uint32_t>(pulses));
    put32(b + 16, vs);
    put32(b + 20, peak);
    put32(b + 24, vs);
    put32(b + 28, acc);
    put32(b + 32, acc);
    put32(b + 36, constant);
    put16(b + 40, 0);
    writeCommand(b, sizeof b);
    finishMove(KMCMD_SHIFT_AD, 0, pulses, vs, peak, vs, acc, false, flags, sizeof b);
}

int CKArmRGDJobRunner::passOfHeadType(int headType)
{
    // The order of the tests decides mixed values: 5 goes to both heads, 3 to head 1. Zero counts
    // as both heads.
    if ((headType & 4) != 0 || headType == 0)
        return 2;
    if ((headType & 1) != 0)
        return 0;
    return 1;
}

void CKArmRGDJobRunner::passOrder(int headType, int order[3])
{
    // Head types 1 and 2 start with their own pass and end with both heads; other values start
    // with both heads.
    static const int orders[4][3] = {{0, 1, 2}, {1, 0, 2}, {2, 1, 0}, {2, 0, 1}};
    const int* o = headType == 1 ? orders[0] : headType == 2 ? orders[1] : headType == 4 ? orders[2] : orders[3];
    std::copy(o, o + 3, order);
}

int CKArmRGDJobRunner::headTypeOf(CKElement* e)
{
    if (e->isElementType(TYPE_PATH)) {
        CKColorPalette* palette = m_pDoc != nullptr ? m_pDoc->getColorPalette() : nullptr;
        CKIndexColor* layer = palette != nullptr ? palette->getIndexColor(e->getColorIndex()) : nullptr;
        // Without a palette or layer the element falls into the pass for both heads.
        return layer != nullptr ? layer->m_CutSetting.m_iHeadType : 4;
    }
    if (e->isElementType(TYPE_ENGRAVE_AREA)) {
        CKEngraveSetting* layer = engravingLayerOf(e);
        return layer != nullptr ? layer->m_iHeadType : 4;
    }
    return 4;
}

void CKArmRGDJobRunner::switchHead(CKCompound* first, bool morePasses)
{
    int headType = 1;
    if (auto* path = dynamic_cast<CKPath*>(CKElementWrappers::elementOf(first))) {
        CKColorPalette* palette = m_pDoc != nullptr ? m_pDoc->getColorPalette() : nullptr;
        if (CKIndexColor* layer = palette != nullptr ? palette->getIndexColor(path->getColorIndex()) : nullptr)
            headType = layer->m_CutSetting.m_iHeadType;
    }
    writeAdjustHead(headType);
    // writeElements compares this with the new head type to decide whether X must shift back from
    // head 2.
    m_iPreviousHeadType = m_iHeadType;
    if (morePasses)
        m_ptSwitch = m_ptCurrent;
    m_iHeadType = headType;
}

void CKArmRGDJobRunner::writeElements(CKObList* elements, bool flag)
{
    (void)flag;
    // Done before the empty check, so an empty job also leaves fresh counters.
    resetJobCounters();
    if (elements == nullptr || elements->IsEmpty())
        return;
    m_dWorkDone = 0.0;
    const CKRGXAdvancedSetting& s = rgxSetting();
    const double idle = m_device.idleSpeed;
    startBox(elements, nullptr);
    // The start commands and first dwells need a head type before any pass has chosen one.
    m_iHeadType = s.m_iHeadType;
    m_dTotalShift = 0.0;
    m_bHead2Shifted = false;

    CKElementWrappers split(3);
    split.split(elements, nullptr, [this](CKElement* e) { return passOfHeadType(headTypeOf(e)); });
    std::vector<CKCompound*>* passes[3] = {&split.list(0), &split.list(1), &split.list(2)};
    const int filled = (passes[0]->empty() ? 0 : 1) + (passes[1]->empty() ? 0 : 1) + (passes[2]->empty() ? 0 : 1);
    // With a single filled pass there is no switch point to return to, so none is recorded.
    const bool morePasses = filled >= 2;

    writeStartCut();
    writeOutputsDwell(false, true, idle);
    moveU(-static_cast<double>(s.m_iReturnDistance));
    writeOutputsDwell(false, false, idle);

    int order[3];
    passOrder(s.m_iHeadType, order);
    bool earlier = false;
    for (int k = 0; k < 3; ++k) {
        std::vector<CKCompound*>& pass = *passes[order[k]];
        if (pass.empty())
            continue;
        // Clears the device's head type, so the first pass never looks like a change away from
        // head 2.
        if (!earlier)
            m_iHeadType = 0;
        switchHead(pass.front(), morePasses);
        if (k > 0) {
            const double d = s.m_dTwoHeadDistance;
            // Only the tracked position moves here; no command is written. With order head 1, head
            // 2, both and a distance of 150, the total goes from 0 to 150 and back to 0.
            if ((m_iHeadType & 2) != 0 && earlier && !isPreviewOn()) {
                m_ptCurrent.x += d;
                m_ptSwitch.x += d;
                m_dTotalShift += d;
                m_bHead2Shifted = true;
            } else if ((m_iHeadType & (1 | 4)) != 0 && (m_iPreviousHeadType & 2) != 0 &&
                       (!isPreviewOn() || m_bHead2Shifted)) {
                // A preview never shifted to head 2, so it does not shift back.
                m_ptCurrent.x -= d;
                m_ptSwitch.x -= d;
                m_dTotalShift -= d;
                m_bHead2Shifted = false;
            }
        }
        walkWrappedElements(pass);
        earlier = true;
    }

    writeOutputsDwell(true, true, idle);
    moveU(s.m_dZShiftDistance);
    // Leaves the machine with both heads selected, after returning to the point where the last
    // switch took place.
    if (morePasses && m_iHeadType != 4) {
        travelTo(m_ptSwitch, idle, m_dLowestSpeed);
        writeAdjustHead(4);
        m_iHeadType = 4;
    }
    writeOutputsDwell(false, false, idle);
    fanOffAtEnd();
    // Brings the position back to unshifted coordinates; otherwise the travel to the start would
    // miss by the remaining shift.
    m_ptCurrent.x -= m_dTotalShift;
    travelTo(m_ptStart, idle, m_dLowestSpeed);
    CKDevice* device = getDevice();
    // The delay is in seconds: 5 becomes a dwell of 5000 ms with the laser off.
    if (device != nullptr && device->m_iStartup == 2 && device->m_iRepeatDelayTime != 0)
        writeLaserDwell(device->m_iRepeatDelayTime * 1000.0, false, idle);
}
