// Layer set-up of the ARM job compiler: the working speed and power level of
// a layer, the power level of a percentage, the run-in of engraving rows,
// the speed limits of the job and the corner speeds of the device.
#include "orvex/armctl/arm_runner_base.h"

#include "orvex/settings/cut_setting.h"
#include "orvex/settings/device.h"
#include "orvex/settings/engrave_setting.h"
#include "orvex/settings/motion_para.h"

#include <algorithm>
#include <cmath>

namespace {

float maxEnergyRatio(const CKDevice* device) { return device != nullptr ? device->getMaxEnergyRatio() : 100.0f; }

// The device's motion parameters, or the defaults without a device.
const CKMotionPara& motionOf(const CKDevice* device)
{
    static const CKMotionPara defaults;
    return device != nullptr && device->getMotionPara() != nullptr ? *device->getMotionPara() : defaults;
}

// The run-in of an engraving row: the fixed length, or the braking distance
// of the speed (at least the bidirectional offset plus 1 mm) within 0 and
// 1000 mm.
double extension(bool automatic, double fixed, double v, double accel, double adjust)
{
    if (!automatic)
        return fixed;
    const double braking = accel > 0.0 ? v * v / (2.0 * accel) : (v != 0.0 ? 1000.0 : 0.0);
    return std::clamp(std::max(braking, std::fabs(adjust) + 1.0), 0.0, 1000.0);
}

} // namespace

void CKArmRunnerBase::beginLayer(CKCutSetting* layer, CKDevice* device)
{
    m_Contour.DeleteAll();
    if (layer == nullptr)
        return;
    m_dWorkSpeed = std::max(std::min(layer->m_dCuttingSpeedS, m_maxima.cutSpeed), m_dLowestSpeed);
    setPowerPercent(false, layer->getEnergyLightOut(maxEnergyRatio(device != nullptr ? device : m_pDevice), 0));
}

void CKArmRunnerBase::beginLayer(CKEngraveSetting* layer, CKDevice* device)
{
    m_Contour.DeleteAll();
    if (layer == nullptr)
        return;
    m_dWorkSpeed = std::max(limitSpeedToEngrave(layer), m_dLowestSpeed);
    setPowerPercent(false, layer->getEnergy(maxEnergyRatio(device != nullptr ? device : m_pDevice), 0));
}

void CKArmRunnerBase::setPowerPercent(bool lowEnergy, float percent)
{
    if (lowEnergy) {
        const float low = m_pDevice != nullptr ? m_pDevice->getSlopeEnergy(1, m_pDevice->getEnergyLevelLow()) : percent;
        percent = std::min(low, 100.0f);
    }
    if (m_device.laserType == 1) {
        const double p = m_device.pwmPeriod();
        m_fPowerLevel = static_cast<float>(std::min(2.5 * percent, 250.0) * (p / 250.0));
    } else {
        m_fPowerLevel = static_cast<float>(percent * 255.0 / 100.0 + 0.5);
    }
}

double CKArmRunnerBase::engraveExtensionX(const CKEngraveSetting* layer) const
{
    const CKMotionPara& m = motionOf(m_pDevice);
    const double v = layer != nullptr ? layer->m_dWorkSpeedS : 0.0;
    return extension(m.m_iAutoOvershootX != 0, m.m_dEngraveOvershootX, v, m.m_dEngraveAccelX, m.getHorAdjust(v));
}

double CKArmRunnerBase::engraveExtensionY(const CKEngraveSetting* layer) const
{
    const CKMotionPara& m = motionOf(m_pDevice);
    const double v = layer != nullptr ? layer->m_dWorkSpeedS : 0.0;
    return extension(m.m_iAutoOvershootY != 0, m.m_dEngraveOvershootY, v, m.m_dEngraveAccelY, m.getVerAdjust(v));
}

double CKArmRunnerBase::limitSpeedToJob(const CKCutSetting* layer) const
{
    return layer != nullptr ? limitToCutMax(layer->m_dCuttingSpeedS) : 0.0;
}

double CKArmRunnerBase::limitToCutMax(double v) const { return std::min(v, m_maxima.cutSpeed); }

double CKArmRunnerBase::limitSpeedToEngrave(const CKEngraveSetting* layer) const
{
    return layer != nullptr ? std::min(layer->m_dWorkSpeedS, m_maxima.engraveSpeed) : 0.0;
}

double CKArmRunnerBase::limitSpeedToIdle(double layerIdleSpeed) const
{
    return std::min(layerIdleSpeed, m_maxima.idleSpeed);
}

double CKArmRunnerBase::angleLimitSpeed(double angleDegrees, double speed) const
{
    if (m_pDevice != nullptr)
        return m_pDevice->getAngleLimitSpeed(angleDegrees, speed);
    return speed * (1.0 - angleDegrees / 90.0);
}
