#include "orvex/settings/arm_device_values.h"

#include "orvex/settings/device.h"

double CKArmDeviceValues::pwmPeriod() const
{
    if (!(laserFrequency > 0.0))
        return 0.0;
    const double p = 1e9 / laserFrequency / 500.0;
    return p < 0.0 ? 0.0 : p;
}

CKArmDeviceValues armDeviceValues(const CKDevice* device)
{
    CKArmDeviceValues v;
    if (device == nullptr)
        return v;
    v.laserType = device->getLaserType();
    v.laserControl = device->getLaserControl();
    v.laserFrequency = device->getLaserFrequency();
    v.preEnergy = device->getPreEnergy();
    if (const int* table = device->getCurrentEnergyTable()) {
        for (int i = 0; i < 21; ++i)
            v.energyTable[i] = table[i];
    }
    v.typeCode = device->getTypeCode();
    v.startup = device->m_iStartup;
    v.machineMode = device->m_iMachineMode;
    v.repeatTime = device->m_iRepeatTime;
    v.realZRl = device->m_dRealZRl;
    if (const CKMotorSetting* x = device->getMotor(CKDevice::AXIS_X)) {
        v.xRp = x->m_uiRp;
        v.xRl = x->m_dRl;
    }
    if (const CKMotorSetting* y = device->getMotor(CKDevice::AXIS_Y)) {
        v.yRp = y->m_uiRp;
        v.yRl = y->m_dRl;
    }
    if (const CKMotorSetting* z = device->getMotor(CKDevice::AXIS_Z)) {
        v.hasZ = true;
        v.zRp = z->m_uiRp;
    }
    if (const CKMotorSetting* u = device->getMotor(CKDevice::AXIS_U)) {
        v.hasU = true;
        v.uRp = u->m_uiRp;
        v.uRl = u->m_dRl;
    }
    if (const CKMotionPara* m = device->getMotionPara()) {
        v.xAccel = m->m_dXAccel;
        v.yAccel = m->m_dYAccel;
        v.xDecel = m->m_dXDecel;
        v.yDecel = m->m_dYDecel;
        v.lowSpeed = m->m_dLowSpeed;
        v.idleSpeed = m->m_dNoloadSpeed;
        v.jumpIdleSpeedX = m->m_dJumpNoloadSpeedX;
        v.jumpIdleSpeedY = m->m_dJumpNoloadSpeedY;
    }
    return v;
}
