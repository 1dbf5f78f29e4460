/*
 * Holds the table of ranges that numeric keys in the device settings files must keep to, and the
 * functions that apply them. deviceKeyRanges picks the rows for one file and one kind of device,
 * insideRange tests a value read from that file, and rangeText words the allowed range for a
 * message. A range's ends are in the units shown on the settings page, while the files may keep
 * another unit; the range's scale turns a file value into a page value. The table is constant and
 * the functions keep no state, so they can be called in any order.
 */
#include "orvex/settings/device_ranges.h"

#include <cmath>

namespace {

using namespace deviceRange;
// ARM and RD are bit masks, since deviceKeyRanges tests them with &. The same key may therefore
// have one row for each kind with a different range, as Laserfrequency does.
constexpr uint8_t ARM = ARM_DEVICES;
constexpr uint8_t RD = RD_DEVICES;
constexpr uint8_t ALL = ALL_DEVICES;

// LaserPara.ini serves both kinds of device, and most of its keys other than the slopes appear
// twice. A change to the ARM row of such a key leaves the RD row as it was.
constexpr const wchar_t* LASER = L"LaserPara.ini";
// All rows of this file are for ARM devices; the RD motion keys are under RDMotionPara.ini. A key
// such as Xaccel stands in both files with its own range in each.
constexpr const wchar_t* MOTION = L"MotionPara.ini";
// For ARM devices m_uiWorkArea has a row for each motor section, because X and Y share one range
// and U and Z another. The RD row names no section and has a single range.
constexpr const wchar_t* MOTOR = L"MotorSetting.ini";
constexpr const wchar_t* NET = L"NetSetting.ini";
// Laserstartpostype is listed for this file and again for RDOtherSetting.ini, with the same range
// in both places.
constexpr const wchar_t* CONTROL = L"ControlPara.ini";
// Repeattime has two rows here, because the ARM and RD limits on the repeat count are separate
// ranges.
constexpr const wchar_t* DEVICE = L"Device.ini";
// The key RihgtBack in this file and RightBack in UTORQSetting.ini are spelled differently, and
// each row matches only its own spelling.
constexpr const wchar_t* TWY = L"TWYSetting.ini";
constexpr const wchar_t* UTORQ = L"UTORQSetting.ini";
constexpr const wchar_t* RGX = L"RGXSetting.ini";
constexpr const wchar_t* FYN = L"FYNSetting.ini";
constexpr const wchar_t* QIZ = L"QIZSetting.ini";
constexpr const wchar_t* SCAN = L"ScanPara.ini";
constexpr const wchar_t* MATERIAL = L"CutMaterialSetting.ini";
// This file and RDOtherSetting.ini have RD rows only, so asking for either with an ARM device
// gives an empty list.
constexpr const wchar_t* RD_MOTION = L"RDMotionPara.ini";
constexpr const wchar_t* RD_OTHERS = L"RDOtherSetting.ini";

// Every ranged key, by file; the pages and what they show are named in the
// header. Keys the reader turns into a flag of its own (true for 1 only, or
// for any value but 0) take any number and are not listed.
const CKKeyRange RANGES[] = {
    // The ARM laser page.
    {LASER, nullptr, L"Lasertype", &FLAG, ARM},
    {LASER, nullptr, L"Lasercontrol", &FLAG, ARM},
    {LASER, nullptr, L"Laserfrequency", &LASER_FREQUENCY, ARM},
    {LASER, nullptr, L"Laserpreeergy", &PRE_ENERGY, ARM},
    {LASER, nullptr, L"LaserOnDelay", &LASER_DELAY, ARM},
    {LASER, nullptr, L"LaserOffDelay", &LASER_DELAY, ARM},
    {LASER, nullptr, L"Maxenergyratio", &ENERGY_LIMIT, ARM},
    {LASER, nullptr, L"Slopesteps", &SLOPE_STEPS, ARM},
    {LASER, nullptr, L"Energylevellow", &MIN_POWER, ARM},
    {LASER, nullptr, L"Energylevelhigh", &MAX_POWER, ARM},
    // The RD laser page.
    {LASER, nullptr, L"WaterProtect1", &FLAG, RD},
    {LASER, nullptr, L"WaterProtect2", &FLAG, RD},
    {LASER, nullptr, L"EnableBlow", &FLAG, RD},
    {LASER, nullptr, L"GateProtect", &FLAG, RD},
    {LASER, nullptr, L"LaserEnable", &FLAG, RD},
    {LASER, nullptr, L"EnableLaserInfo", &FLAG, RD},
    {LASER, nullptr, L"Lasercontrol", &CHOICE3, RD},
    {LASER, nullptr, L"Laserfrequency", &RD_LASER_FREQUENCY, RD},
    {LASER, nullptr, L"Laserpreeergy", &RD_PRE_FREQUENCY, RD},
    {LASER, nullptr, L"LaserOnDelay", &RD_LASER_DELAY, RD},
    {LASER, nullptr, L"LaserOffDelay", &RD_LASER_DELAY, RD},
    {LASER, nullptr, L"Maxenergyratio", &RD_LIMIT_POWER, RD},
    {LASER, nullptr, L"Slopesteps", &RD_SLOPE_STEPS, RD},
    {LASER, nullptr, L"Energylevellow", &RD_POWER, RD},
    {LASER, nullptr, L"Energylevelhigh", &RD_POWER, RD},
    {LASER, nullptr, L"m_fLaserPulse", &RD_PRE_PULSE, RD},
    // Both laser pages refuse a slope value beyond 0 to 100.
    {LASER, nullptr, L"slope1", &SLOPE_VALUE},
    {LASER, nullptr, L"slope2", &SLOPE_VALUE},
    {LASER, nullptr, L"slope3", &SLOPE_VALUE},
    {LASER, nullptr, L"slope4", &SLOPE_VALUE},
    {LASER, nullptr, L"slope5", &SLOPE_VALUE},
    {LASER, nullptr, L"slope6", &SLOPE_VALUE},
    {LASER, nullptr, L"slope7", &SLOPE_VALUE},
    {LASER, nullptr, L"slope8", &SLOPE_VALUE},
    {LASER, nullptr, L"slope9", &SLOPE_VALUE},
    {LASER, nullptr, L"slope10", &SLOPE_VALUE},
    {LASER, nullptr, L"slope11", &SLOPE_VALUE},
    {LASER, nullptr, L"slope12", &SLOPE_VALUE},
    {LASER, nullptr, L"slope13", &SLOPE_VALUE},
    {LASER, nullptr, L"slope14", &SLOPE_VALUE},
    {LASER, nullptr, L"slope15", &SLOPE_VALUE},

    // The ARM motion page.
    {MOTION, nullptr, L"Noloadspeeds", &IDLE_SPEED, ARM},
    {MOTION, nullptr, L"JumpNoloadspeedX", &JUMP_SPEED, ARM},
    {MOTION, nullptr, L"JumpNoloadspeedY", &JUMP_SPEED, ARM},
    {MOTION, nullptr, L"Lowspeed", &CUT_LOWEST_SPEED, ARM},
    {MOTION, nullptr, L"Xaccel", &CUT_ACCEL, ARM},
    {MOTION, nullptr, L"XDecel", &CUT_ACCEL, ARM},
    {MOTION, nullptr, L"Yaccel", &CUT_ACCEL, ARM},
    {MOTION, nullptr, L"YDecel", &CUT_ACCEL, ARM},
    {MOTION, nullptr, L"Engravepresetfls", &ENGRAVE_START_SPEED, ARM},
    {MOTION, nullptr, L"Engraveacceleration", &ENGRAVE_ACCEL, ARM},
    {MOTION, nullptr, L"Engraveaccelerateextension", &ENGRAVE_OVERSHOOT, ARM},
    {MOTION, nullptr, L"Accelerateextensionauto", &FLAG, ARM},
    {MOTION, nullptr, L"Engravepresetflsy", &ENGRAVE_START_SPEED, ARM},
    {MOTION, nullptr, L"Engraveaccelerationy", &ENGRAVE_ACCEL, ARM},
    {MOTION, nullptr, L"Engraveaccelerateextensiony", &ENGRAVE_OVERSHOOT, ARM},
    {MOTION, nullptr, L"Accelerateextensionyauto", &FLAG, ARM},
    {MOTION, nullptr, L"Compensate", &FLAG, ARM},
    {MOTION, nullptr, L"Xlimitlenth", &LIMIT_LENGTH, ARM},
    {MOTION, nullptr, L"Ylimitlenth", &LIMIT_LENGTH, ARM},

    // The ARM motor page, every axis.
    {MOTOR, nullptr, L"Motortype", &FLAG, ARM},
    {MOTOR, nullptr, L"Rl", &MOTOR_RL, ARM},
    {MOTOR, nullptr, L"Runspeed", &MOTOR_RUN_SPEED, ARM},
    {MOTOR, nullptr, L"Shiftaccel", &MOTOR_ACCEL, ARM},
    {MOTOR, nullptr, L"Shiftunit", &MOTOR_SHIFT_UNIT, ARM},
    {MOTOR, nullptr, L"Handshiftspeed", &MOTOR_HAND_SPEED, ARM},
    {MOTOR, nullptr, L"Rp", &MOTOR_RP, ARM},
    {MOTOR, nullptr, L"m_dOrig", &MOTOR_ORIGIN, ARM},
    {MOTOR, L"MotorX", L"m_uiWorkArea", &MOTOR_XY_RANGE, ARM},
    {MOTOR, L"MotorY", L"m_uiWorkArea", &MOTOR_XY_RANGE, ARM},
    {MOTOR, L"MotorU", L"m_uiWorkArea", &MOTOR_RANGE, ARM},
    {MOTOR, L"MotorZ", L"m_uiWorkArea", &MOTOR_RANGE, ARM},
    // The RD motor page.
    {MOTOR, nullptr, L"Motortype", &FLAG, RD},
    {MOTOR, nullptr, L"Rl", &RD_MOTOR_RL, RD},
    {MOTOR, nullptr, L"Rp", &RD_MOTOR_RP, RD},
    {MOTOR, nullptr, L"m_uiWorkArea", &RD_MOTOR_RANGE, RD},
    {MOTOR, nullptr, L"m_iLimitPolar", &FLAG, RD},
    {MOTOR, nullptr, L"m_iAxiDirect", &FLAG, RD},
    {MOTOR, nullptr, L"m_bOpenReset", &FLAG, RD},
    {MOTOR, nullptr, L"m_bPWMEdge", &FLAG, RD},
    {MOTOR, nullptr, L"m_bKeyReverse", &FLAG, RD},
    {MOTOR, nullptr, L"m_bHardwarelimit", &FLAG, RD},
    {MOTOR, nullptr, L"m_bEnableReset", &FLAG, RD},

    // The network page.
    {NET, nullptr, L"Port", &NET_PORT},
    {NET, nullptr, L"Timeout", &NET_TIMEOUT},
    {NET, nullptr, L"PA1", &NET_MAC_BYTE},
    {NET, nullptr, L"PA2", &NET_MAC_BYTE},
    {NET, nullptr, L"PA3", &NET_MAC_BYTE},
    {NET, nullptr, L"PA4", &NET_MAC_BYTE},
    {NET, nullptr, L"PA5", &NET_MAC_BYTE},
    {NET, nullptr, L"PA6", &NET_MAC_BYTE},

    // The ARM mode page; the start position type decides every device's
    // start point.
    {CONTROL, nullptr, L"Laserstartpostype", &START_POSITION_TYPE},
    {CONTROL, nullptr, L"Backtoorigin", &FLAG, ARM},
    {CONTROL, nullptr, L"Backtooriginrunning", &FLAG, ARM},
    {CONTROL, nullptr, L"Selfcheck", &FLAG, ARM},
    {CONTROL, nullptr, L"Alarmlamp", &FLAG, ARM},
    {CONTROL, nullptr, L"Softlimit", &FLAG, ARM},
    {CONTROL, nullptr, L"Ampopen", &FLAG, ARM},
    {CONTROL, nullptr, L"Buzzeropen", &FLAG, ARM},
    {CONTROL, nullptr, L"Watercheck", &FLAG, ARM},
    {CONTROL, nullptr, L"Originpostype", &ORIGIN_DIRECTION, ARM},
    {CONTROL, nullptr, L"ControlType", &FLAG, ARM},
    {CONTROL, nullptr, L"Control", &FLAG, ARM},
    {CONTROL, nullptr, L"ControlTime", &CONTROL_TIME, ARM},
    {CONTROL, nullptr, L"Laserstartposx", &START_POSITION, ARM},
    {CONTROL, nullptr, L"Laserstartposy", &START_POSITION, ARM},
    {CONTROL, nullptr, L"m_bFinishNOBackOrg", &FLAG, ARM},

    // The run dialog.
    {DEVICE, nullptr, L"Startup", &STARTUP_MODE},
    {DEVICE, nullptr, L"Repeattime", &ARM_REPEAT_COUNT, ARM},
    {DEVICE, nullptr, L"Repeattime", &REPEAT_COUNT_EDIT, RD},
    {DEVICE, nullptr, L"Repeatdelaytime", &REPEAT_INTERVAL},
    {DEVICE, nullptr, L"Machinemode", &MACHINE_MODE},

    // The model pages.
    {TWY, nullptr, L"HeadDistance", &HEAD_DISTANCE, ARM},
    {TWY, nullptr, L"MinDistance", &HEAD_DISTANCE, ARM},
    {TWY, nullptr, L"MultiFileMode", &FLAG, ARM, IniConv::NoPoint},
    {TWY, nullptr, L"LightOutSend", &FLAG, ARM},
    {TWY, nullptr, L"BackDownHigh", &FLAG, ARM},
    {TWY, nullptr, L"CutModel", &FLAG, ARM},
    {TWY, nullptr, L"LargerPIC", &FLAG, ARM},
    {TWY, nullptr, L"AutoSendZ", &FLAG, ARM},
    {TWY, nullptr, L"DownY", &FLAG, ARM},
    {TWY, nullptr, L"AutoCal", &FLAG, ARM},
    {TWY, nullptr, L"RihgtBack", &FLAG, ARM, IniConv::Integer},
    {UTORQ, nullptr, L"AutoCal", &FLAG, ARM, IniConv::Integer},
    {UTORQ, nullptr, L"RightBack", &FLAG, ARM, IniConv::Integer},
    {RGX, nullptr, L"ZShiftDistance", &Z_SHIFT, ARM},
    {RGX, nullptr, L"ReturnDistance", &RETURN_DISTANCE, ARM},
    {FYN, nullptr, L"LightDelayTime", &FYN_DELAY, ARM},
    {FYN, nullptr, L"HeadDelayTime", &FYN_DELAY, ARM},
    {FYN, nullptr, L"LightOpenDelay", &FYN_DELAY, ARM},
    {FYN, nullptr, L"LightCloseDelay", &FYN_DELAY, ARM},
    {FYN, nullptr, L"m_bNoloadHeadUp", &FLAG, ARM},
    {QIZ, nullptr, L"MotionRpm", &FOCUS_MOTOR_SPEED, ARM},
    {QIZ, nullptr, L"RL", &FOCUS_CYCLE_LENGTH, ARM},
    {SCAN, nullptr, L"ScanSpeed", &SCAN_SPEED, ARM},
    {SCAN, nullptr, L"HeadFocusDis", &SCAN_FOCUS, ARM},
    {SCAN, nullptr, L"YHeadFocusDis", &SCAN_FOCUS, ARM},
    {SCAN, nullptr, L"HeadUpDis", &SCAN_HEAD_UP, ARM},
    {SCAN, nullptr, L"Scan", &FLAG, ARM},
    {MATERIAL, nullptr, L"RunSpeed", &CUT_MATERIAL_SPEED, ARM},

    // The RD motion page.
    {RD_MOTION, nullptr, L"BackOrgSpeed", &RD_HOME_SPEED, RD},
    {RD_MOTION, nullptr, L"Noloadspeeds", &RD_IDLE_SPEED, RD},
    {RD_MOTION, nullptr, L"NoLoadAccel", &RD_ACCEL, RD},
    {RD_MOTION, nullptr, L"NoloadAccelRatio", &RD_FACTOR, RD},
    {RD_MOTION, nullptr, L"NoLoadDelayTime", &RD_IDLE_DELAY, RD},
    {RD_MOTION, nullptr, L"RoundSpeed", &RD_CUT_START, RD},
    {RD_MOTION, nullptr, L"RoundAccel", &RD_MIN_ACCEL, RD},
    {RD_MOTION, nullptr, L"RoundAccelRatio", &RD_FACTOR, RD},
    {RD_MOTION, nullptr, L"EnableLimitCircleSpeed", &FLAG, RD},
    {RD_MOTION, nullptr, L"Xaccel", &RD_ACCEL, RD},
    {RD_MOTION, nullptr, L"CutAccelRatio", &RD_FACTOR, RD},
    {RD_MOTION, nullptr, L"JumpNoloadspeedY", &RD_LINE_SHIFT, RD},
    {RD_MOTION, nullptr, L"Engravepresetfls", &RD_ENGRAVE_START, RD},
    {RD_MOTION, nullptr, L"Engraveacceleration", &RD_ENGRAVE_ACCEL, RD},
    {RD_MOTION, nullptr, L"Engravepresetflsy", &RD_ENGRAVE_START, RD},
    {RD_MOTION, nullptr, L"Engraveaccelerationy", &RD_ENGRAVE_ACCEL, RD},

    // The RD other settings page (and the RD motion page's acceleration
    // mode).
    {RD_OTHERS, nullptr, L"StopDelayTime", &RD_BROKEN_DELAY, RD, IniConv::Integer},
    {RD_OTHERS, nullptr, L"AccelMode", &FLAG, RD, IniConv::Integer},
    {RD_OTHERS, nullptr, L"BerforDelayTime", &RD_DELAY_BEFORE, RD, IniConv::Decimal},
    {RD_OTHERS, nullptr, L"AfterDelayTime", &RD_DELAY_AFTER, RD, IniConv::Decimal},
    {RD_OTHERS, nullptr, L"SendLength", &RD_FEED_LENGTH, RD, IniConv::Decimal},
    {RD_OTHERS, nullptr, L"SendAdjust", &RD_OFFSET, RD, IniConv::Decimal},
    {RD_OTHERS, nullptr, L"SendCount", &RD_FEED_TIMES, RD, IniConv::Integer},
    {RD_OTHERS, nullptr, L"HeadSpace", &RD_HEAD_SPACE, RD, IniConv::Decimal},
    {RD_OTHERS, nullptr, L"m_dDegree", &RD_MATCH_PRECISION, RD, IniConv::Decimal},
    {RD_OTHERS, nullptr, L"m_dReverseY", &RD_REVERSE, RD, IniConv::Decimal},
    {RD_OTHERS, nullptr, L"m_dReverseX", &RD_REVERSE, RD, IniConv::Decimal},
    {RD_OTHERS, nullptr, L"m_iBackPosition", &CHOICE3, RD, IniConv::Integer},
    {RD_OTHERS, nullptr, L"Laserstartpostype", &START_POSITION_TYPE, RD, IniConv::Integer},
    {RD_OTHERS, nullptr, L"LaserStartPosCor", &FLAG, RD, IniConv::Integer},
    {RD_OTHERS, nullptr, L"LaserStartPosOffset", &FLAG, RD, IniConv::Integer},
    {RD_OTHERS, nullptr, L"LaserStartPosOffsetX", &RD_OFFSET, RD, IniConv::Decimal},
    {RD_OTHERS, nullptr, L"LaserStartPosOffsetY", &RD_OFFSET, RD, IniConv::Decimal},
    {RD_OTHERS, nullptr, L"AbsProcess", &FLAG, RD, IniConv::Integer},
};

} // namespace

// Returns copies of the matching rows in table order. An empty result means that no key of that
// file is ranged for this kind of device, not that the file is wrong. The name must be the bare
// file name: with a folder in front it equals no row.
std::vector<CKKeyRange> deviceKeyRanges(const CString& fileName, bool rdDevice)
{
    std::vector<CKKeyRange> out;
    // A device is of exactly one kind, so this holds one mask, while a row may carry both.
    const uint8_t kind = rdDevice ? RD : ARM;
    for (const CKKeyRange& r : RANGES) {
        // A row marked for both kinds passes for either one. Case is ignored, so "laserpara.INI"
        // finds the LaserPara.ini rows.
        if ((r.devices & kind) != 0 && fileName.CompareNoCase(r.file) == 0)
            out.push_back(r);
    }
    return out;
}

// Turns the lower end from page units back into file units, the reverse of the multiplication in
// pageValue. With scale 60, a page limit of 600 is 10 in the file. The scale must be above zero:
// zero cannot divide, and a negative one would swap the two ends.
double fileLow(const CKRange& r)
{
    return r.low / r.scale;
}

// An infinite upper end stays infinite after the division, which is how rangeText recognises a
// range without one.
double fileHigh(const CKRange& r)
{
    return r.high / r.scale;
}

// Gives the number a user would see for a file value. With scale 60, 16.66667 in the file becomes
// 1000.0002 and is shown as 1000, whether the range is whole or not. Halves round away from zero,
// so 2.5 in a whole range becomes 3.
double pageValue(const CKRange& r, double fileValue)
{
    const double v = fileValue * r.scale;
    // The pages show whole numbers rounded and others to thousandths.
    return r.whole ? std::round(v) : std::round(v * 1000.0) / 1000.0;
}

// Compares the rounded page value rather than the raw one, so digits lost when the file was
// written don't push a limit value out of range. With scale 60 and an upper end of 1000, a stored
// 16.66667 is slightly more than 1000 / 60 but still passes.
bool insideRange(const CKRange& r, double fileValue)
{
    const double v = pageValue(r, fileValue);
    // Both ends belong to the range. A value that is not a number fails both comparisons and so
    // counts as outside.
    return v >= r.low && v <= r.high;
}

// Words the range in file units, not page units, so the text can be set beside the value as it
// stands in the file. A page range of 0 to 1000 with scale 60 reads "0 to 16.667".
CString rangeText(const CKRange& r)
{
    // Up to three decimals, as the files keep them.
    const auto text = [](double v) {
        CString t;
        t.Format(L"%.3f", v);
        // Drops trailing zeros and then the point itself: "12.500" becomes "12.5" and "100.000"
        // becomes "100". The test for a point stops the loop there, or "100" would shrink on to
        // "1".
        while (t.Find(L'.') >= 0 && (t.Right(1) == L"0" || t.Right(1) == L"."))
            t.Truncate(t.GetLength() - 1);
        // A tiny negative value such as -0.0004 is formatted as "-0.000" and stripped to "-0", so
        // the sign is dropped here.
        return t == L"-0" ? CString(L"0") : t;
    };
    // A range without an upper end (an edit that takes any larger value).
    if (std::isinf(fileHigh(r)))
        return text(fileLow(r)) + L" or more";
    // The ends are rounded to three decimals for reading only; insideRange works from the exact
    // ones. In a whole range with scale 60, a printed end of 16.667 typed back gives 1000.02,
    // which rounds to 1000 and is accepted.
    return text(fileLow(r)) + L" to " + text(fileHigh(r));
}
