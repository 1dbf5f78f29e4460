// What the settings pages accept for the numeric keys of a device's records:
// one range per key, which the page's edit is bound with and which the
// record's reader holds the file's value to (a value outside it, or an empty
// one, is told with file, key and range and takes its default alone; see
// readIniRecordWhole). Ranges are in the page's units: the page shows the
// file's value times `scale` (speeds kept in mm/s and shown in mm/min, a
// frequency kept in Hz and shown in kHz, a length kept in thousandths).
//
// An ARM device's records are edited by the ARM pages and an RD device's by
// the RD pages, which bound some keys of the same files otherwise (the laser
// record above all), so each range names the kind of device it holds for.
#pragma once

#include "orvex/settings/ini_values.h"

#include <cstdint>
#include <vector>

struct CKRange {
    double low;
    double high;
    double scale = 1.0;  // the page's value is the file's times this
    bool whole = false;  // the page edits a whole number
};

// The largest value of an unsigned 16-bit field of a job.
inline constexpr double JOB_FIELD16_MAX = 65535.0;

// An ARM job carries the laser's PWM period, 1e9 / frequency / 500 rounded
// half up, in a 16-bit field; a period of 0 is none.
constexpr long long armJobPwmPeriodField(double frequency)
{
    return static_cast<long long>(2000000.0 / frequency + 0.5);
}
// Frequencies under this one would wrap the field.
constexpr int armJobLowestLaserFrequency()
{
    int f = 1;
    while (armJobPwmPeriodField(f) > static_cast<long long>(JOB_FIELD16_MAX))
        ++f;
    return f;
}
// Frequencies above this one make a period of 0: 2000000 / f rounds to 1
// while it is at least 0.5.
constexpr int armJobHighestLaserFrequency()
{
    return 4000000;
}
static_assert(armJobPwmPeriodField(armJobHighestLaserFrequency()) == 1 &&
              armJobPwmPeriodField(armJobHighestLaserFrequency() + 1.0) == 0);

namespace deviceRange {

// The laser page of an ARM device (LaserPara.ini). Its frequency edit takes
// 10 Hz and up, and its OK refuses what the job's period field cannot hold:
// the record accepts what both let through.
inline constexpr CKRange LASER_FREQUENCY_EDIT{10, 1000000000, 1, true};
inline constexpr CKRange LASER_FREQUENCY{armJobLowestLaserFrequency(), armJobHighestLaserFrequency(), 1, true};
inline constexpr CKRange SLOPE_STEPS{6, 16, 1, true};
inline constexpr CKRange PRE_ENERGY{0, 100};
inline constexpr CKRange MAX_POWER{0.1, 100};
inline constexpr CKRange MIN_POWER{0.1, 100};
inline constexpr CKRange ENERGY_LIMIT{0, 100};
inline constexpr CKRange LASER_DELAY{0, 2000000, 1, true};
inline constexpr CKRange SLOPE_VALUE{0, 100};
// The power table dialog: each of the 21 levels.
inline constexpr CKRange POWER_TABLE_VALUE{0, 100, 1, true};

// The laser page of an RD device (the same file): the frequency in kHz, the
// delays in ms.
inline constexpr CKRange RD_LIMIT_POWER{1, 100};
inline constexpr CKRange RD_LASER_FREQUENCY{0, 10000, 0.001};
inline constexpr CKRange RD_PRE_FREQUENCY{0, 10000000, 1, true};
inline constexpr CKRange RD_PRE_PULSE{0, 100};
inline constexpr CKRange RD_LASER_DELAY{-100000, 100000, 0.001, true};
inline constexpr CKRange RD_SLOPE_STEPS{0, 16, 1, true};
inline constexpr CKRange RD_POWER{0, 100};

// The motion page of an ARM device (MotionPara.ini); speeds in mm/min.
inline constexpr CKRange ENGRAVE_START_SPEED{10, 2000, 60, true};
inline constexpr CKRange IDLE_SPEED{300, 50000, 60, true};
inline constexpr CKRange JUMP_SPEED{300, 50000};
inline constexpr CKRange ENGRAVE_ACCEL{10, 100000};
inline constexpr CKRange ENGRAVE_OVERSHOOT{0, 1000};
inline constexpr CKRange CUT_ACCEL{100, 20000};
inline constexpr CKRange CUT_LOWEST_SPEED{100, 10000};
inline constexpr CKRange LIMIT_LENGTH{0, 100};

// The motor page of an ARM device (MotorSetting.ini): travel and pulses per
// revolution, speeds (the run speed kept in mm/s), range and origin.
inline constexpr CKRange MOTOR_RL{1, 1000};
inline constexpr CKRange MOTOR_RP{200, 25600, 1, true};
inline constexpr CKRange MOTOR_SHIFT_UNIT{0.1, 50};
inline constexpr CKRange MOTOR_HAND_SPEED{500, 100000, 1, true};
inline constexpr CKRange MOTOR_RUN_SPEED{100, 100000, 60, true};
inline constexpr CKRange MOTOR_ACCEL{200, 10000, 1, true};
inline constexpr CKRange MOTOR_XY_RANGE{1, 80000, 1, true};
inline constexpr CKRange MOTOR_RANGE{1, 5000000, 1, true};
inline constexpr CKRange MOTOR_ORIGIN{0, 20000};
// The motor page of an RD device: an axis needs a travel, pulses and a
// range to be driven at all.
inline constexpr CKRange RD_MOTOR_RL{0.001, 1000000};
inline constexpr CKRange RD_MOTOR_RP{1, 10000000, 1, true};
inline constexpr CKRange RD_MOTOR_RANGE{1, 5000000};

// The network page (NetSetting.ini): the port and the MAC bytes as the
// controller packets carry them.
inline constexpr CKRange NET_PORT{0, 65535, 1, true};
inline constexpr CKRange NET_TIMEOUT{0, 1000000, 1, true};
inline constexpr CKRange NET_MAC_BYTE{0, 255, 1, true};

// The mode page of an ARM device (ControlPara.ini).
inline constexpr CKRange START_POSITION{-50, 3000, 1, true};
inline constexpr CKRange CONTROL_TIME{0, 1000};
inline constexpr CKRange START_POSITION_TYPE{0, 4, 1, true};
inline constexpr CKRange ORIGIN_DIRECTION{0, 3, 1, true};

// The run dialog (Device.ini). An ARM job carries the repeat count in a
// 16-bit field: the dialog's OK refuses 65536 for an ARM device.
inline constexpr CKRange REPEAT_COUNT_EDIT{1, 65536, 1, true};
inline constexpr CKRange ARM_REPEAT_COUNT{1, JOB_FIELD16_MAX, 1, true};
inline constexpr CKRange REPEAT_INTERVAL{0, 200000, 1, true};
inline constexpr CKRange STARTUP_MODE{0, 2, 1, true};
inline constexpr CKRange MACHINE_MODE{0, 2, 1, true};

// The hidden tuning dialog's time base of the ARM jobs ("ArmAccelTimerRange"
// and "ArmAccelTimerRepeatTime"): a 16-bit field each, and 0 would make
// every acceleration 0.
inline constexpr CKRange ARM_TIME_BASE{1, JOB_FIELD16_MAX, 1, true};

// The model pages.
inline constexpr CKRange HEAD_DISTANCE{0, 10000};
inline constexpr CKRange Z_SHIFT{0, 5000};
inline constexpr CKRange RETURN_DISTANCE{0, 100, 1, true};
inline constexpr CKRange FYN_DELAY{0, 5000, 1, true};
inline constexpr CKRange FOCUS_MOTOR_SPEED{0, 10000, 1, true};
inline constexpr CKRange FOCUS_CYCLE_LENGTH{0, 1000, 0.001};  // kept in thousandths
inline constexpr CKRange SCAN_SPEED{0, 30000, 0.6, true};       // kept in hundredths of mm/s
inline constexpr CKRange SCAN_FOCUS{0, 1000, 0.01};              // kept in hundredths
inline constexpr CKRange SCAN_HEAD_UP{0, 100, 0.01, true};
inline constexpr CKRange CUT_MATERIAL_SPEED{300, 50000};

// The RD motion page (RDMotionPara.ini); speeds in mm/min.
inline constexpr CKRange RD_HOME_SPEED{300, 20000, 1, true};
inline constexpr CKRange RD_FACTOR{1, 200, 1, true};
inline constexpr CKRange RD_IDLE_SPEED{100, 100000, 60, true};
inline constexpr CKRange RD_ACCEL{100, 150000};
inline constexpr CKRange RD_IDLE_DELAY{0, 300000, 1, true};
inline constexpr CKRange RD_CUT_START{6, 4800};
inline constexpr CKRange RD_MIN_ACCEL{10, 10000};
inline constexpr CKRange RD_LINE_SHIFT{600, 50000};
inline constexpr CKRange RD_ENGRAVE_START{100, 3000, 60, true};
inline constexpr CKRange RD_ENGRAVE_ACCEL{10, 150000};

// The RD other settings page (RDOtherSetting.ini).
inline constexpr CKRange RD_OFFSET{-100, 100};
inline constexpr CKRange RD_FEED_LENGTH{0, 20000};
inline constexpr CKRange RD_FEED_TIMES{1, 10000, 1, true};
inline constexpr CKRange RD_DELAY_BEFORE{0, 30000};
inline constexpr CKRange RD_DELAY_AFTER{0, 300000};
inline constexpr CKRange RD_HEAD_SPACE{0, 999};
inline constexpr CKRange RD_MATCH_PRECISION{0, 1};
inline constexpr CKRange RD_BROKEN_DELAY{0, 3000, 1, true};
inline constexpr CKRange RD_REVERSE{-5, 5};

// The tables' row dialogs: a bi-directional correction (speed and length,
// mm), a corner speed limit (the angle, degrees) and a circle speed limit
// (diameter, mm, and speed: the tool calculator's bounds, which adds the
// rows).
inline constexpr CKRange CORRECTION_SPEED{1, 50000};
inline constexpr CKRange CORRECTION_LENGTH{-100, 100};
inline constexpr CKRange CORNER_ANGLE{0, 180};
inline constexpr CKRange CIRCLE_DIAMETER{0.001, 120000};
inline constexpr CKRange CIRCLE_SPEED{0, 10000};

// A check box (0 or 1) and a choice of two or three.
inline constexpr CKRange FLAG{0, 1, 1, true};
inline constexpr CKRange CHOICE3{0, 2, 1, true};

} // namespace deviceRange

// Which devices' pages a range is of.
enum CKDeviceKinds : uint8_t { ARM_DEVICES = 1, RD_DEVICES = 2, ALL_DEVICES = 3 };

// One key of a device record with the range its page accepts.
struct CKKeyRange {
    const wchar_t* file;     // the record's file in the device folder
    const wchar_t* section;  // null: every section of the file (the motor axes)
    const wchar_t* key;
    const CKRange* range;
    uint8_t devices = ALL_DEVICES;
    IniConv conv = IniConv::Rule;  // how the record reads the key's text
};

// The ranged keys of one record file (its name in the device folder) for a
// device of that kind.
std::vector<CKKeyRange> deviceKeyRanges(const CString& fileName, bool rdDevice);

// The range as the file holds it: the page's bounds divided by the scale.
double fileLow(const CKRange& r);
double fileHigh(const CKRange& r);
// The page's value of a value of the file (rounded as the page shows it).
double pageValue(const CKRange& r, double fileValue);
// Whether a value of the file lies within what the page accepts.
bool insideRange(const CKRange& r, double fileValue);
// "10 to 1000000000" in the file's units.
CString rangeText(const CKRange& r);

// A page's edit bound with a range (`dx` a dialog model's exchange).
template <class Exchange, class T>
void exchangeInRange(Exchange& dx, int id, T& value, const CKRange& r)
{
    dx.text(id, value, static_cast<T>(r.low), static_cast<T>(r.high));
}

// A page's value held to its range: one outside it (a controller's or a
// parameter file's) becomes the range's low end.
template <class T>
void holdInRange(T& value, const CKRange& r)
{
    if (!(value >= static_cast<T>(r.low) && value <= static_cast<T>(r.high)))
        value = static_cast<T>(r.low);
}
