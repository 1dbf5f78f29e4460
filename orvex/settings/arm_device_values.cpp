/*
 * Copies a device's settings into a plain record and checks whether the numbers made from them fit
 * the fields of an ARM job. The refusal functions work out the job's number first, answer an empty
 * string when it fits, and otherwise have armJobFieldText word the reason. They take bare numbers,
 * so a value can be checked without a device.
 */
#include "orvex/settings/arm_device_values.h"

#include "orvex/settings/device.h"
#include "orvex/settings/device_ranges.h"
#include "orvex/settings/ini_values.h"

#include <cmath>

double CKArmDeviceValues::pwmPeriod() const
{
    // Written as a negation so that NaN gives 0 too, along with zero and negative frequencies.
    if (!(laserFrequency > 0.0))
        return 0.0;
    // The period in nanoseconds, counted in steps of 500: 20000 Hz gives 50000 ns and so 100.
    const double p = 1e9 / laserFrequency / 500.0;
    return p < 0.0 ? 0.0 : p;
}

// Takes a snapshot: later changes to the device do not reach the record. Whatever the device
// lacks, be it a motor, the energy table or the motion parameters, keeps the record's own default,
// and a null device leaves all of it at defaults.
CKArmDeviceValues armDeviceValues(const CKDevice* device)
{
    CKArmDeviceValues v;
    if (device == nullptr)
        return v;
    v.laserType = device->getLaserType();
    v.laserControl = device->getLaserControl();
    v.laserFrequency = device->getLaserFrequency();
    v.preEnergy = device->getPreEnergy();
    // The table comes as a bare pointer without a length, so it has to hold at least 21 entries.
    if (const int* table = device->getCurrentEnergyTable()) {
        for (int i = 0; i < 21; ++i)
            v.energyTable[i] = table[i];
    }
    v.typeCode = device->getTypeCode();
    v.deviceName = device->getName();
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
    // Z and U also set a flag, so that a missing axis can be told from one whose values equal the
    // defaults.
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

CString armNumberText(double v)
{
    // Whole numbers below 1e15 in size print without decimals, 20000.0 as "20000". Fractions,
    // larger numbers, infinity and NaN go to iniNumberText.
    if (v == std::trunc(v) && std::fabs(v) < 1e15) {
        CString text;
        text.Format(L"%.0f", v);
        return text;
    }
    return iniNumberText(v);
}

double armAxisFieldValue(double rl, double rp)
{
    // Guards the division; the 0 it answers lies within the field, so armAxisRefusal does not
    // refuse such an axis.
    if (!(rp > 0.0))
        return 0.0;
    // The fraction is cut off, not rounded: 10 over 10000 gives 18.31 and so 18.
    return std::trunc(rl / rp * 60.0 * 305.17578125);
}

CString armJobFieldText(const CString& what, const CString& makes, double fieldLow, double fieldHigh,
                        const CString& takes)
{
    CString text;
    text.Format(L"An ARM job cannot hold %s: it makes %s, and the job's field holds %s to %s.", what.GetString(),
                makes.GetString(), armNumberText(fieldLow).GetString(), armNumberText(fieldHigh).GetString());
    if (!takes.IsEmpty())
        text += L" " + takes;
    return text;
}

CString armFrequencyRefusal(double frequency)
{
    // A temporary record with only the frequency set, so that the check uses the same pwmPeriod
    // formula as a device's record.
    CKArmDeviceValues v;
    v.laserFrequency = frequency;
    // Rounds to the nearest whole step: 30000 Hz gives 66.67 and so 67.
    const double period = std::trunc(v.pwmPeriod() + 0.5);
    // A period of 0 (a frequency above 4 MHz, or none) switches nothing.
    if (period >= 1.0 && period <= JOB_FIELD16_MAX)
        return CString();
    CString what;
    CString makes;
    CString takes;
    what.Format(L"the laser parameters' \"Laserfrequency\" of %s Hz", armNumberText(frequency).GetString());
    makes.Format(L"a PWM period of %s", armNumberText(period).GetString());
    takes.Format(L"The laser frequency takes %s Hz.", rangeText(deviceRange::LASER_FREQUENCY).GetString());
    return armJobFieldText(what, makes, 1, JOB_FIELD16_MAX, takes);
}

CString armRepeatRefusal(int count)
{
    if (count >= 0 && count <= JOB_FIELD16_MAX)
        return CString();
    CString what;
    CString takes;
    what.Format(L"the device record's \"Repeattime\" of %d", count);
    takes.Format(L"The repeat count takes %s.", rangeText(deviceRange::ARM_REPEAT_COUNT).GetString());
    return armJobFieldText(what, L"a repeat count of " + armNumberText(count), 0, JOB_FIELD16_MAX, takes);
}

CString armAxisRefusal(const wchar_t* axis, double rl, double rp)
{
    const double value = armAxisFieldValue(rl, rp);
    // NaN fails both comparisons and is therefore refused.
    if (value >= 0.0 && value <= JOB_FIELD16_MAX)
        return CString();
    CString what;
    CString makes;
    what.Format(L"the motor settings' %s axis of %s mm over %s pulses a revolution (\"Rl\" and \"Rp\")", axis,
                armNumberText(rl).GetString(), armNumberText(rp).GetString());
    makes.Format(L"a pulse speed of %s", armNumberText(value).GetString());
    CString takes;
    // The highest ratio is rounded down to four decimals, because rounding up could name a ratio
    // that this function refuses.
    takes.Format(L"The travel per revolution may be at most %s times the pulses per revolution.",
                 armNumberText(std::floor(JOB_FIELD16_MAX / (60.0 * 305.17578125) * 10000.0) / 10000.0).GetString());
    return armJobFieldText(what, makes, 0, JOB_FIELD16_MAX, takes);
}
