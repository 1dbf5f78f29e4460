// The values of a device that the ARM job writers put into a job: laser
// set-up, identification and run mode, motors and motion limits. The
// writers take them from this record, filled from the device once per
// runner, so the commands they build depend on nothing else.
#pragma once

#include "platform/afx.h"

#include <cstdint>

class CKDevice;

struct CKArmDeviceValues {
    int laserType = 0;          // 1: a PWM laser
    int laserControl = 0;
    double laserFrequency = 20000.0; // Hz
    double preEnergy = 1.0;     // percent
    int energyTable[21] = {};   // the current energy table
    int typeCode = 0;
    int startup = 0;            // 0 manual, 1 auto, 2 series
    int machineMode = 0;        // 0 plane, 1 rotate, 2 camera
    int repeatTime = 0;
    // Motors: pulses per revolution and travel per revolution (mm); Z and U
    // only when the device has them.
    double xRp = 6400.0, xRl = 72.0;
    double yRp = 6400.0, yRl = 72.0;
    bool hasZ = false;
    double zRp = 0.0;
    double realZRl = 72.0;      // the Z axis's real travel per revolution
    bool hasU = false;
    double uRp = 0.0, uRl = 0.0;
    // Motion limits (mm/s^2) and speeds.
    double xAccel = 3000.0, yAccel = 1000.0, xDecel = 3000.0, yDecel = 1000.0;
    double lowSpeed = 100.0;    // mm/min
    double idleSpeed = 333.333; // mm/s
    double jumpIdleSpeedX = 20000.0; // mm/min
    double jumpIdleSpeedY = 20000.0; // mm/min

    CString deviceName;         // for the messages that refuse a value

    // The PWM period: 1e9 / frequency / 500, 0 when negative or without a
    // frequency.
    double pwmPeriod() const;
};

// What an ARM job's fields hold of a device's values. A value that would
// not fit its field is refused, where the job writes it and where a page
// takes it, with one text: the record and its key with the value, what the
// job makes of it, the range of the field, and the range the record takes.

// The job's value of a motor axis: its speed in mm/min of one pulse per
// 3.2768 ms, truncated (0 without pulses).
double armAxisFieldValue(double rl, double rp);
// A value for these texts: whole numbers in full, others as short as they
// read back.
CString armNumberText(double v);
// The text that refuses a value a field cannot hold; `takes` (may be empty)
// says what the record accepts instead.
CString armJobFieldText(const CString& what, const CString& makes, double fieldLow, double fieldHigh,
                        const CString& takes);
// Such a text as the cause of a failure, one sentence to follow "because
// of": "the laser parameters' ... of 20 Hz, which an ARM job cannot hold: it
// makes ..., and the job's field holds 0 to 65535 (the laser frequency takes
// ...)." Another text is given back as it is.
CString armJobFieldCause(const CString& refusal);
// The laser frequency (Hz), the repeat count and a motor axis (its name,
// travel and pulses per revolution): empty when the job's field holds them.
CString armFrequencyRefusal(double frequency);
CString armRepeatRefusal(int count);
CString armAxisRefusal(const wchar_t* axis, double rl, double rp);

// The record of the device; the defaults without one.
CKArmDeviceValues armDeviceValues(const CKDevice* device);
