/*
 * Compiles a job for a machine whose head has to be lowered and whose laser needs waiting times
 * around each switch. writeElements frames the job and visits the elements, and endElement writes
 * the contour of a path once its visit is over. Idle moves and planned segments keep one order:
 * laser off, head up if the device asks for it, move, head down, blower, laser on. The flag word
 * records the head and laser states, and the switching methods compare against it to leave out
 * needless dwells. The current layer decides power and blower, and is forgotten when its path
 * ends.
 */
#include "orvex/armctl/fyn_runner.h"

#include "orvex/armctl/arm_job_commands.h"
#include "orvex/armctl/model_runner_support.h"
#include "orvex/document/document.h"
#include "orvex/document/element_types.h"
#include "orvex/jobs/planner_records.h"
#include "orvex/settings/advanced_setting.h"
#include "orvex/settings/cut_setting.h"
#include "orvex/settings/device.h"
#include "orvex/settings/energy.h"
#include "orvex/settings/setting.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"

#include <cmath>

namespace {

using namespace element_types;
// The laser counts as on when either of the two bits is set.
constexpr uint32_t LASER_BITS = (1u << 22) | (1u << 23);

} // namespace

CKArmFYNJobRunner::CKArmFYNJobRunner(CKDoc* doc, const CString& jobName, CKJobExporter* sink,
                                     CKSetting* settings, CKProgress* progress)
    : CKArmRunnerBase(doc, jobName, sink, settings, progress)
{
    setBit(m_uFlagWord, 0, false);
}

void CKArmFYNJobRunner::useDevice(CKDevice* device)
{
    CKArmRunnerBase::useDevice(device);
    // The device's flag word starts with the head up as well.
    setBit(m_uFlagWord, 0, false);
}

const CKFYNSetting& CKArmFYNJobRunner::fynSetting() const
{
    return armjob::modelRecord<CKFYNSetting>(getDevice());
}

void CKArmFYNJobRunner::switchLaserDelays(bool on)
{
    const CKFYNSetting& s = fynSetting();
    const double idle = m_device.idleSpeed;
    // Switching on has no check for a laser that is already on, so each such call writes both
    // dwells again. The moves below therefore switch it off first.
    if (on) {
        writeDwell(s.m_iLightDelayTime, 1, idle);
        writeDwell(s.m_iLightOpenDelay, 1, idle);
        // The laser counts as on even when both dwells were 0 ms.
        flagWordFor(true);
        return;
    }
    if ((m_uFlagWord & LASER_BITS) == 0)
        return;
    writeDwell(s.m_iLightCloseDelay, 1, idle);
    writeDwell(s.m_iLightDelayTime, 0, idle);
    flagWordFor(false);
}

void CKArmFYNJobRunner::switchHead(bool down)
{
    if (((m_uFlagWord & 1u) != 0) == down)
        return;
    // The bit changes before the dwell is written, so the wait follows the order to the head and
    // gives it time to arrive.
    setBit(m_uFlagWord, 0, down);
    writeDwell(fynSetting().m_iHeadDelayTime, 0, m_device.idleSpeed);
}

bool CKArmFYNJobRunner::layerLaserOn() const
{
    if (m_pCutSetting == nullptr)
        return false;
    // A layer of zero power keeps the laser off, which also spares the switching dwells; a missing
    // layer counts the same.
    return std::fabs(clampEnergy(m_pCutSetting->m_fEnergy, 100.0f, 0)) > 1e-8;
}

void CKArmFYNJobRunner::writeElements(CKObList* elements, bool flag)
{
    (void)flag;
    resetJobCounters();
    if (elements == nullptr || elements->IsEmpty())
        return;
    CKDevice* device = getDevice();
    CKTransformer* rootTransformer = nullptr;
    if (m_pDoc != nullptr && m_pDoc->getRootCompound() != nullptr)
        rootTransformer = m_pDoc->getRootCompound()->getTransformer();
    // The head goes down before the start box, and the laser is brought to off before the first
    // element, so each element begins from a known state.
    writeStartCut();
    switchHead(true);
    startBox(elements, rootTransformer);
    switchLaserDelays(false);

    const bool bitmapsTogether = m_pSettings != nullptr && m_pSettings->m_bBmpCompound;
    const bool areasTogether = m_pSettings != nullptr && m_pSettings->m_bEngraveCompound;
    CObList bitmaps, areas;
    for (POSITION pos = elements->GetHeadPosition(); pos != nullptr;) {
        auto* e = static_cast<CKElement*>(elements->GetNext(pos));
        // Grid dots are left out entirely and do not raise the element counter.
        if (e == nullptr || e->isElementType(TYPE_GRID_DOT))
            continue;
        if (bitmapsTogether && e->isElementType(TYPE_BITMAP)) {
            bitmaps.AddTail(e);
        } else if (areasTogether && e->isElementType(TYPE_ENGRAVE_AREA)) {
            areas.AddTail(e);
        } else {
            ++m_iElementNumber;
            e->visit(this, rootTransformer);
        }
    }
    // Bitmaps and areas that were set aside are engraved after everything visited singly, bitmaps
    // first. Both lists stay empty when their settings are off.
    engraveBitmapGroups(bitmaps, rootTransformer, nullptr);
    engraveAreaGroups(areas, rootTransformer);

    // The laser goes off before the head lifts, and the head lifts before the return travel, so
    // the machine does not drag it over the finished work.
    switchLaserDelays(false);
    switchOutputBit2(true, 0);
    fanOffAtEnd();
    switchHead(false);
    travelTo(m_ptStart, m_device.idleSpeed, m_dLowestSpeed);
    // The repeat delay is in seconds and the dwell in milliseconds: 2 becomes 2000.
    if (device != nullptr && device->m_iStartup == 2 && device->m_iRepeatDelayTime != 0)
        writeDwell(device->m_iRepeatDelayTime * 1000.0, 0, m_device.idleSpeed);
}

void CKArmFYNJobRunner::endElement(CKElement* e)
{
    auto* path = dynamic_cast<CKPath*>(e);
    if (path == nullptr) {
        CKArmRunnerBase::endElement(e);
        return;
    }
    if (m_pCutSetting == nullptr)
        return;
    // The contour needs the layer for its power and blower, so the layer pointer is reset only
    // afterwards. A path that ends without a layer writes nothing.
    writePathContour(path, false);
    switchLaserDelays(false);
    m_pCutSetting = nullptr;
}

void CKArmFYNJobRunner::idleMoveTo(const CKPoint& p)
{
    // The layer's blower values are read up front, before any of the calls that write to the job.
    const CKCutSetting* layer = m_pCutSetting;
    const bool huff = layer != nullptr && layer->m_bHuff != 0;
    const DWORD ms = layer != nullptr ? layer->m_uiHuffDelaytime : 0;
    blowerAroundMove(true);
    switchLaserDelays(false);
    // If the head was not lifted here, the later call to lower it finds the bit already set and
    // writes no dwell.
    if (fynSetting().m_iNoloadHeadUp != 0)
        switchHead(false);
    travelTo(p, idleSpeed(), m_dLowestSpeed);
    switchHead(true);
    if (huff && layer->m_iHuffType == 2)
        switchOutputBit2(false, ms);
    // The laser comes back last, once the head is down and the blower has been switched.
    switchLaserDelays(layerLaserOn());
}

void CKArmFYNJobRunner::writePlannedSegment(CKPulsePoint* point)
{
    if (point == nullptr)
        return;
    const CKCutSetting* layer = m_pCutSetting;
    blowerAroundMove(true);
    switchLaserDelays(false);
    // A segment without an idle part in front of it, both start distances 0, keeps the head down
    // and saves the two head dwells.
    if (fynSetting().m_iNoloadHeadUp != 0 && (point->m_iStartDx != 0 || point->m_iStartDy != 0))
        switchHead(false);
    writePlannedMove(point);
    switchHead(true);
    if (layer != nullptr && layer->m_bHuff != 0)
        switchOutputBit2(false, layer->m_uiHuffDelaytime);
    switchLaserDelays(layerLaserOn());
}
