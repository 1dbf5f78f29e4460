/*
 * Writes the job of a machine that needs a pause whenever its laser is switched. The element loop
 * writes bodies at once and engraves bitmaps and, if so set, areas afterwards. Idle moves go
 * through idleMoveTo, which turns the laser off first, and a path's laser comes back on only after
 * the travel to its start. The laser bits of the shared flag word serve both as the state written
 * out and as the record of whether the laser is on.
 */
#include "orvex/armctl/xab_runner.h"

#include "orvex/armctl/model_runner_support.h"
#include "orvex/document/element_types.h"
#include "orvex/settings/advanced_setting.h"
#include "orvex/settings/cut_setting.h"
#include "orvex/settings/device.h"
#include "orvex/settings/setting.h"
#include "shapecore/model/path.h"

namespace {

using namespace element_types;
constexpr uint32_t LASER_BITS = (1u << 22) | (1u << 23);

} // namespace

CKArmXABJobRunner::CKArmXABJobRunner(CKDoc* doc, const CString& jobName, CKJobExporter* sink,
                                     CKSetting* settings, CKProgress* progress)
    : CKArmRunnerBase(doc, jobName, sink, settings, progress)
{
}

int CKArmXABJobRunner::delayTime() const
{
    return armjob::modelRecord<CKXABAdvancedSetting>(getDevice()).m_iDelayTime;
}

uint32_t CKArmXABJobRunner::flagWordFor(bool laserOn)
{
    // Only the two laser bits change here; the axis bits in the same word keep their values.
    if (!laserOn) {
        m_uFlagWord &= ~LASER_BITS;
        return m_uFlagWord;
    }
    // The axis bits are inverted: a set bit 16 or 18 means the axis is not in use.
    const bool xInUse = (m_uFlagWord & (1u << 16)) == 0;
    const bool zInUse = (m_uFlagWord & (1u << 18)) == 0;
    setLaserFlags(xInUse, zInUse, m_uFlagWord);
    return m_uFlagWord;
}

void CKArmXABJobRunner::switchLaser(bool on)
{
    const bool isOn = (m_uFlagWord & LASER_BITS) != 0;
    if (isOn == on)
        return;
    // The dwell comes before the flag word changes, because the test above compares the request
    // with the old state.
    writeDwell(delayTime(), on ? 1 : 0, m_device.idleSpeed);
    // The state follows the request even when no dwell was written.
    flagWordFor(on);
}

void CKArmXABJobRunner::idleMoveTo(const CKPoint& p)
{
    switchLaser(false);
    blowerAroundMove(true);
    travelTo(p, idleSpeed(), m_dLowestSpeed);
    blowerAroundMove(false);
    if (m_bLaserOnAfterTravel) {
        // Cleared before switching, so only the first idle move of a path lights the laser; a
        // later one leaves it off.
        m_bLaserOnAfterTravel = false;
        switchLaser(true);
    }
}

void CKArmXABJobRunner::endElement(CKElement* e)
{
    // The laser goes on before the cut, once the head is at its start.
    m_bLaserOnAfterTravel = dynamic_cast<CKPath*>(e) != nullptr && m_pCutSetting != nullptr;
    CKArmRunnerBase::endElement(e);
    // Drops a request that no travel used up, so it cannot light the laser after a later element's
    // move.
    m_bLaserOnAfterTravel = false;
}

void CKArmXABJobRunner::writeElements(CKObList* elements, bool flag)
{
    (void)flag;
    resetJobCounters();
    if (elements == nullptr || elements->IsEmpty())
        return;
    startBox(elements, nullptr);
    const bool areasTogether = m_pSettings != nullptr && m_pSettings->m_bEngraveCompound;
    CObList bitmaps, areas;
    for (POSITION pos = elements->GetHeadPosition(); pos != nullptr;) {
        auto* e = static_cast<CKElement*>(elements->GetNext(pos));
        if (e == nullptr || e->isElementType(TYPE_GRID_DOT))
            continue;
        if (e->isElementType(TYPE_BITMAP))
            visitBitmap(e, nullptr, bitmaps);
        else if (areasTogether && e->isElementType(TYPE_ENGRAVE_AREA))
            areas.AddTail(e);
        else
            writeBodyElement(e, nullptr);
    }
    engraveBitmapGroups(bitmaps, nullptr, nullptr);
    engraveAreaGroups(areas, nullptr);

    // The closing travel calls travelTo directly, which skips the switch-off in idleMoveTo, so it
    // is done here.
    switchLaser(false);
    fanOffAtEnd();
    travelTo(m_ptStart, m_device.idleSpeed, m_dLowestSpeed);
    CKDevice* device = getDevice();
    if (device != nullptr && device->m_iStartup == 2 && device->m_iRepeatDelayTime != 0)
        writeDwell(device->m_iRepeatDelayTime * 1000.0, 0, m_device.idleSpeed);
}
