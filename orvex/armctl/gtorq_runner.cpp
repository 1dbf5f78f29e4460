// The G-TORQ job compiler: the hold outputs, the feed and the cut-off job.
#include "orvex/armctl/gtorq_runner.h"

#include "orvex/armctl/arm_job_commands.h"
#include "orvex/jobs/speed_ramps.h"
#include "orvex/settings/advanced_setting.h"
#include "orvex/settings/control_para.h"
#include "orvex/settings/cut_material_para.h"
#include "orvex/settings/device.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"

#include <cmath>
#include <cstdlib>

namespace {

const CKTWYAdvancedSetting& defaults()
{
    // Built on the first call and shared afterwards; every method here falls back to it when the
    // device has no advanced setting of this type.
    static const CKTWYAdvancedSetting record;
    return record;
}

} // namespace

CKArmGTORQJobRunner::CKArmGTORQJobRunner(CKDoc* doc, const CString& jobName, CKJobExporter* sink,
                                         CKSetting* settings, CKProgress* progress)
    : CKArmGUTORQJobRunner(doc, jobName, sink, settings, progress)
{
    // The base constructor also calls initModelOutputs, but a virtual call made there reaches the
    // base version, which sets bit 1 by polarity. This second call puts both bits to 0.
    initModelOutputs();
}

void CKArmGTORQJobRunner::initModelOutputs()
{
    m_uFlagWord &= ~(ARM_FLAG_OUTPUT0 | ARM_FLAG_OUTPUT1);
}

void CKArmGTORQJobRunner::switchHoldOutputs(double speed, DWORD ms, int bit0, int bit1)
{
    const bool want0 = bit0 != 0;
    const bool want1 = bit1 != 0;
    const bool has0 = (m_uFlagWord & ARM_FLAG_OUTPUT0) != 0;
    const bool has1 = (m_uFlagWord & ARM_FLAG_OUTPUT1) != 0;
    // Compares both bits before touching either, so one dwell covers a change of both. A delay of
    // 0 changes the bits without writing anything.
    if (has0 == want0 && has1 == want1)
        return;
    setBit(m_uFlagWord, 0, want0);
    setBit(m_uFlagWord, 1, want1);
    if (ms != 0)
        writeDwell(ms, 0, speed);
}

void CKArmGTORQJobRunner::switchHold(bool on)
{
    const CKTWYAdvancedSetting& a = m_pAdvanced != nullptr ? *m_pAdvanced : defaults();
    // Only bit 0 follows the asked state; bit 1 keeps the value of m_iBackDownHigh for on and off
    // alike. A negative delay is raised to 0 first, since the cast to DWORD would turn -1 into
    // about 4.3 billion.
    switchHoldOutputs(idleSpeed(), static_cast<DWORD>(std::max(a.m_iPumpDelayTime, 0)), on ? 1 : 0,
                      a.m_iBackDownHigh != 0 ? 1 : 0);
}

void CKArmGTORQJobRunner::feedMaterial(double d)
{
    const CKTWYAdvancedSetting& a = m_pAdvanced != nullptr ? *m_pAdvanced : defaults();
    // The hold is released before the material moves and taken again at the very end. Output bit 0
    // is set for the feed move alone.
    switchHold(false);
    if (a.m_iLightOutSend != 0) {
        switchOutputBit2(false, 500);
        flagWordFor(true);
    }
    setOutputBit0(1);
    feedMove(d);
    setOutputBit0(0);
    // This switch and its 500 ms are asked for even when m_iLightOutSend is 0 and the opposite
    // switch above was skipped.
    switchOutputBit2(true, 500);
    switchHold(true);
}

// ---- The run ----

void CKArmGTORQJobRunner::run(double firstPercent, double lastPercent, const wchar_t* path)
{
    const CKTWYAdvancedSetting& a = m_pAdvanced != nullptr ? *m_pAdvanced : defaults();
    if (a.m_iCutModel == 0) {
        CKArmGUTORQJobRunner::run(firstPercent, lastPercent, path);
        return;
    }
    // The cut-off job holds nothing of the drawing.
    m_numbered.clear();
    // runElements is given an empty list; in this mode writeElements goes straight to cutOffLayout
    // and does not look at it.
    CKObList none;
    runElements(firstPercent, lastPercent, path, &none, true);
}

bool CKArmGTORQJobRunner::generateModelJob(double firstPercent, double lastPercent, CKObList* elements, bool flag)
{
    return generateJob(firstPercent, lastPercent, elements, flag);
}

void CKArmGTORQJobRunner::writeJobThumbnail(CKObList* elements)
{
    const CKTWYAdvancedSetting& a = m_pAdvanced != nullptr ? *m_pAdvanced : defaults();
    if (a.m_iCutModel == 0) {
        writeThumbnail(elements);
        return;
    }
    // The thumbnail shows the cut-off line from the laser start position.
    const CKControlPara* control = getDevice() != nullptr ? getDevice()->getControlPara() : nullptr;
    // Without control parameters the line starts at 0, 0.
    const double x = control != nullptr ? control->m_iLaserstartposx : 0.0;
    const double y = control != nullptr ? control->m_iLaserstartposy : 0.0;
    auto* path = new CKPath(CKPoint(x, y));
    // From start 10, 20 with a cut distance of 300 the line runs to 10, 320, parallel to the Y
    // axis.
    path->addSegment(new CKLineTo(CKPoint(x, y + a.m_dCutDist)));
    path->setColorIndex(0);
    auto* compound = new CKCompound();
    compound->addChildElement(path);
    CKObList line;
    // The list owns the compound and the compound owns the path, so both are freed when the list
    // goes out of scope.
    line.AddTail(compound);
    writeThumbnail(&line);
}

void CKArmGTORQJobRunner::writeElements(CKObList* elements, bool flag)
{
    const CKTWYAdvancedSetting& a = m_pAdvanced != nullptr ? *m_pAdvanced : defaults();
    if (a.m_iCutModel == 0) {
        CKArmGUTORQJobRunner::writeElements(elements, flag);
        return;
    }
    cutOffLayout();
}

// ---- Cut-off ----

void CKArmGTORQJobRunner::cutOffLayout()
{
    resetJobCounters();
    CKDevice* device = getDevice();
    const CKTWYAdvancedSetting& a = m_pAdvanced != nullptr ? *m_pAdvanced : defaults();
    // Fetched anew for each job. Without a device it is null, and cutOff then writes nothing
    // between the start and end steps.
    m_pCutMaterial = device != nullptr ? device->getCutMaterialPara() : nullptr;
    writeStartCut();
    switchHoldOutputs(idleSpeed(), static_cast<DWORD>(std::max(a.m_iPumpDelayTime, 0)), 1,
                      a.m_iBackDownHigh != 0 ? 1 : 0);
    CKObList none;
    // The empty list stands in for the drawing. The border trace is skipped in this mode, so it
    // needs no elements.
    writeStartSteps(nullptr, &none);
    switchOutputBit2(true, 0);
    cutOff(m_pCutMaterial);
    fanOffAtEnd();
    const CKControlPara* control = device != nullptr ? device->getControlPara() : nullptr;
    // A device without control parameters also returns to the start; only a set m_iFinishNOBackOrg
    // leaves the head at the end of the cut.
    if (control == nullptr || control->m_iFinishNOBackOrg == 0)
        travelTo(m_ptStart, idleSpeed(), m_dLowestSpeed);
    if (device != nullptr && device->m_iStartup == 2 && device->m_iRepeatDelayTime != 0)
        writeDwell(device->m_iRepeatDelayTime * 1000.0, 0, idleSpeed());
}

void CKArmGTORQJobRunner::cutOff(const CKCutMaterialPara* m)
{
    if (m == nullptr)
        return;
    // The added 0.5 makes a later cut to an integer round: 50 percent gives 127.5 + 0.5 = 128, and
    // 100 percent gives 255.5, cut to 255.
    const float level = static_cast<float>(m->m_dEnergy * 255.0 / 100.0 + 0.5);
    setPowerLevel(level);
    m_maxima.cutPower = static_cast<float>(m->m_dEnergy);
    const DWORD ms = static_cast<DWORD>(std::max(m->m_iPumpDelayTime, 0));
    // Bit 1 stays at 1 through the whole cut, here and in the closing call, whatever
    // m_iBackDownHigh says; bit 0 is what changes.
    switchHoldOutputs(idleSpeed(), ms, 0, 1);
    switchOutputBit2(false, ms);
    setHeadMode(m->m_iLightHead, 4);
    if (m->m_bLightOut)
        flagWordFor(true);
    setOutputBit0(1);
    cutMove(m);
    // Bit 0 is cleared right after the move, so the closing hold call finds it at 0 and sets it
    // again with its dwell.
    setOutputBit0(0);
    switchOutputBit2(true, ms);
    flagWordFor(false);
    switchHoldOutputs(idleSpeed(), ms, 1, 1);
}

void CKArmGTORQJobRunner::cutMove(const CKCutMaterialPara* m)
{
    if (m == nullptr)
        return;
    // The first pulse field carries X or else Z, the second Y or else U. Both get the same
    // distance, each scaled by its own axis: 100 mm at 80 and 50 pulses per mm gives 8000 and
    // 5000.
    const double firstPpm = m->m_bUseX ? m_dPulsesPerMmX : zPulsesPerMm();
    const double secondPpm = m->m_bUseY ? m_dPulsesPerMmY : m_dPulsesPerMmU;
    const int first = static_cast<int>(roundHalfAwayFromZero(m->m_dCutDist * firstPpm));
    const int second = static_cast<int>(roundHalfAwayFromZero(m->m_dCutDist * secondPpm));
    if (first == 0 && second == 0)
        return;
    uint32_t axes = 0;
    setAxisFlags(m->m_bUseX, m->m_bUseY, m->m_bUseZ, m->m_bUseU, axes);
    // The axis with more pulses sets the scale handed to the move, and on a tie the first one
    // does.
    const bool firstDominant = std::abs(first) >= std::abs(second);
    const double ppm = firstDominant ? firstPpm : secondPpm;
    // The record's speeds are mm/min.
    const double run = m->m_dRunSpeed / 60.0;
    const double low = m->m_dLowSpeed / 60.0;
    const uint32_t level = m_fPowerLevel > 0.0f ? static_cast<uint32_t>(m_fPowerLevel) : 0u;
    // A low speed above the run speed sends the move with level 0 instead of the cutting power.
    writeAxisMove(first, second, axes, m->m_dCutDist, ppm, run, low, m->m_dAccel, DA_FEED_MOVE, false,
                  low > run ? 0u : level);
}
