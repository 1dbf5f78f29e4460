/*
 * Keeps the bar's position for a recorded load, and chooses which progress driver a load gets and
 * how large its steps are.
 */
#include "orvex/document/load_progress.h"

#include "orvex/document/control_progress.h"

#include <utility>

void CKLoadProgressRecorder::begin()
{
    m_bActive = true;
    m_iPos = m_iLower;
}

void CKLoadProgressRecorder::stepIt()
{
    // Tested before adding, so the last step may pass the bound: step 14 advances eight times,
    // from 0 to 112.
    if (!m_bActive || m_iPos >= m_iUpper)
        return;
    m_iPos += m_iStep;
    ++m_iSteps;
}

void CKLoadProgressRecorder::end()
{
    m_bActive = false;
    m_iPos = m_iLower;  // hidden bars go back to the lower bound
}

namespace {

LoadProgressMaker& installedMaker()
{
    // Built on first use, so start-up order does not matter.
    static LoadProgressMaker maker;
    return maker;
}

} // namespace

LoadProgressMaker setLoadProgressMaker(LoadProgressMaker maker)
{
    std::swap(installedMaker(), maker);
    return maker;
}

IKLoadProgress* createLoadProgress()
{
    const LoadProgressMaker& maker = installedMaker();
    if (maker) {
        // A maker that answers null falls back to the default driver.
        if (IKLoadProgress* progress = maker())
            return progress;
    }
    return new CKControlProgress;
}

int loadProgressStep(unsigned long long fileSize)
{
    if (fileSize < 10240)
        return 20;
    if (fileSize < 102400)
        return 10;
    if (fileSize < 512000)
        return 14;
    return 16;
}
