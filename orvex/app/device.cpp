/*
 * Manages the ownership of a machine's parameter records: the constructor makes the motion and
 * control records, the setters take over motor and advanced records, and the destructor deletes
 * them all.
 */
#include "orvex/app/device.h"

#include "orvex/machine/limit_diameter.h"

IMPLEMENT_DYNAMIC(CKDevice, CObject)

CKDevice::CKDevice() : m_pMotionPara(new CKMotionPara), m_pControlPara(new CKControlPara)
{
}

CKDevice::~CKDevice()
{
    for (CKMotorSetting*& motor : m_pMotors) {
        delete motor;
        motor = nullptr;
    }
    delete m_pAdvancedSetting;
    if (m_pMotionPara != nullptr)
        m_pMotionPara->freeTables();
    delete m_pMotionPara;
    delete m_pControlPara;
    delete m_pCircleLimits;  // deletes its rows
}

void CKDevice::setMotor(Axis axis, CKMotorSetting* motor)
{
    // Setting the record already held must not delete it, or the device would keep a dangling
    // pointer.
    if (m_pMotors[axis] != motor)
        delete m_pMotors[axis];
    m_pMotors[axis] = motor;
}

void CKDevice::setAdvancedSetting(CKAdvancedSetting* setting)
{
    if (m_pAdvancedSetting != setting)
        delete m_pAdvancedSetting;
    m_pAdvancedSetting = setting;
}
