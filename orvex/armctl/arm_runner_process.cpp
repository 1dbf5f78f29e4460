// The process-control steps of the device (motor moves, output bits and
// composites) written at fixed points of a job, and the lists run around
// every light-off move to a contour and after every element.
#include "orvex/armctl/arm_runner_base.h"

#include "orvex/jobs/speed_ramps.h"
#include "orvex/settings/device.h"
#include "orvex/settings/motion_ctrl.h"
#include "orvex/settings/process_control.h"

#include <cmath>
#include <cstdlib>

// A null step is ignored; runProcessList relies on this, since its cast gives null for a list
// entry of another class.
void CKArmRunnerBase::runProcessStep(CKMotionCtrl* step)
{
    if (step == nullptr)
        return;
    switch (step->getMotionType()) {
    case CKMotionCtrl::TYPE_MOTOR:
        runMotorStep(step);
        break;
    case CKMotionCtrl::TYPE_IO: {
        auto* io = static_cast<CKMotionCtrlIO*>(step);
        applyOutputStep(io->m_iBits, io->m_bHighValue, io->m_bDelay, io->m_dwTimeMS);
        break;
    }
    case CKMotionCtrl::TYPE_COMP:
        runCompositeStep(step);
        break;
    default:
        break;
    }
}

void CKArmRunnerBase::runMotorStep(CKMotionCtrl* step)
{
    auto* motor = dynamic_cast<CKMotionCtrlMotor*>(step);
    if (motor == nullptr)
        return;
    // Two slots share one move: the first drives X or Z, the second Y or U, each with the scale of
    // the axis chosen. A slot not in use counts as distance 0.
    const bool first = motor->m_bChooseXZ;
    const bool second = motor->m_bChooseYU;
    const double firstPpm = motor->m_bChooseX ? m_dPulsesPerMmX : m_dPulsesPerMmZ;
    const double secondPpm = motor->m_bChooseY ? m_dPulsesPerMmY : m_dPulsesPerMmU;
    const double d1 = first ? motor->m_dDistanceXZ : 0.0;
    const double d2 = second ? motor->m_dDistanceYU : 0.0;
    const int p1 = static_cast<int>(roundHalfAwayFromZero(d1 * firstPpm));
    const int p2 = static_cast<int>(roundHalfAwayFromZero(d2 * secondPpm));
    if (p1 == 0 && p2 == 0)
        return;
    const bool firstMajor = std::abs(p1) >= std::abs(p2);
    const double majorPpm = firstMajor ? firstPpm : secondPpm;
    const double length = std::hypot(d1, d2);
    // The share matters when both axes move: 30 and 40 mm at equal scales make the second axis
    // major with 40 / 50 = 0.8. With one axis moving it is 1.
    const double share = p1 != 0 && p2 != 0 && length > 0.0 ? std::fabs(firstMajor ? d1 : d2) / length : 1.0;
    const double scale = majorPpm * share;

    // The axis choice holds for this one move; without restoring the word, the following cuts
    // would be written with these axes.
    const uint32_t saved = m_uFlagWord;
    setAxisFlags(first && motor->m_bChooseX, second && motor->m_bChooseY, first && !motor->m_bChooseX,
                 second && !motor->m_bChooseY, m_uFlagWord);
    const uint32_t ends = toSpeedValue(m_dLowestSpeed * scale);
    const uint32_t acc = toAccelValue(motor->m_uiAccel * scale);
    // A speed of 1200 per minute becomes 20 per second before scaling; the ends run at the lowest
    // speed, and the same value serves for speeding up and slowing down.
    writeMove(p1, p2, ends, ends, toSpeedValue(motor->m_uiSpeed / 60.0 * scale), acc, acc, motor->m_bLight);
    m_uFlagWord = saved;
}

void CKArmRunnerBase::runCompositeStep(CKMotionCtrl* step)
{
    auto* comp = dynamic_cast<CKMotionCtrlComp*>(step);
    if (comp == nullptr)
        return;
    // The inner list comes back through runProcessStep, so composites may be nested; one that
    // contained itself would never end.
    runProcessList(comp->m_CtrlList);
}

void CKArmRunnerBase::runProcessList(CKObList& steps)
{
    for (POSITION pos = steps.GetHeadPosition(); pos != nullptr;)
        runProcessStep(dynamic_cast<CKMotionCtrl*>(steps.GetNext(pos)));
}

void CKArmRunnerBase::runDeviceList(int which)
{
    // Neither a preview section nor a missing device runs any list.
    if (m_bPreviewSection || m_pDevice == nullptr)
        return;
    CKProcessControl* control = m_pDevice->getProcessControl();
    runProcessList(which == 0 ? control->m_FileNoloadBeforeList
                   : which == 1 ? control->m_FileNoloadAfterList
                                : control->m_FileEndList);
}

void CKArmRunnerBase::runNoloadBefore() { runDeviceList(0); }
void CKArmRunnerBase::runNoloadAfter() { runDeviceList(1); }
void CKArmRunnerBase::runElementEnd() { runDeviceList(2); }
