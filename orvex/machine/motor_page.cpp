// The motor page (see motor_page.h).
#include "orvex/machine/motor_page.h"

#include "orvex/armctl/arm_cmd_io.h"
#include "orvex/armctl/arm_packet.h"
#include "orvex/document/path_geometry.h"
#include "orvex/machine/op_usp.h"
#include "orvex/machine/zcalibration.h"
#include "orvex/res/string_ids.h"
#include "orvex/res/string_table.h"
#include "orvex/settings/arm_device_values.h"
#include "orvex/settings/device.h"
#include "orvex/settings/device_ranges.h"
#include "orvex/settings/motor_setting.h"
#include "orvex/settings/setting.h"
#include "rdcam/rdcam.h"
#include "shapecore/model/exception.h"

#include <cmath>
#include <cstring>
#include <functional>

namespace {

// Translates a page column into the device's axis. The order X, Y, Z, U is shared with RD_BASE,
// the ARM command tables and the names in takeValues, so a column means the same axis in all of
// them.
constexpr CKDevice::Axis DEVICE_AXIS[CKMotorsettingdlg::COLUMN_COUNT] = {CKDevice::AXIS_X, CKDevice::AXIS_Y,
                                                                          CKDevice::AXIS_Z, CKDevice::AXIS_U};
// The start of each column's group of RD parameter ids. The id of a value is this base plus the
// value's own offset, so the Z range is at 512 + RD_RANGE.
constexpr int RD_BASE[CKMotorsettingdlg::COLUMN_COUNT] = {0, 256, 512, 768};
// The write commands are indexed by column, so there must be exactly one for each.
static_assert(std::size(ARM_LINK_WRITE_MOTOR) == CKMotorsettingdlg::COLUMN_COUNT);

// A value as an unsigned 32-bit count truncated toward zero: below 0 (or
// not a number) 0, beyond the range its largest value (not wrapped).
uint32_t truncatedU32(double x)
{
    const double t = std::trunc(x);
    // Written as a negated comparison so that NaN, for which t > 0.0 is false, also ends as 0. The
    // limits are tested before the cast because an out-of-range conversion is undefined.
    if (!(t > 0.0))
        return 0;
    if (t >= 4294967295.0)
        return 0xFFFFFFFFu;
    return static_cast<uint32_t>(t);
}

// x + 0.5 truncated toward zero, held to the same range.
uint32_t roundedU32(double x)
{
    // Halves go up: 2.5 gives 3. A small negative value such as -0.4 gives 0.
    return truncatedU32(x + 0.5);
}

uint16_t roundedU16(double x)
{
    // The limit is applied before narrowing. 70000 becomes 65535, where a bare cast would leave
    // 4464.
    const uint32_t v = roundedU32(x);
    return static_cast<uint16_t>(v > 0xFFFFu ? 0xFFFFu : v);
}

// Keeps a count from going out as 0. buildPacket uses it for the speed, acceleration and range
// words, but not for the origin, which may be 0.
uint32_t atLeastOne(uint32_t v)
{
    return v == 0 ? 1 : v;
}

// Writes a value as the 32 bits of a float, rounded to thousandths first. memcpy moves the bits
// without changing them; a cast would convert the number instead.
void putFloat(std::span<BYTE> p, size_t at, double v)
{
    const float f = static_cast<float>(roundToThousandth(v));
    uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    armPutU32(p, at, bits);
}

// The counterpart of putFloat. Rounding after widening removes the float's error: 0.1 comes back
// as about 0.1000000015 and is made 0.1 again, so a value survives the trip unchanged on the page.
double getFloat(std::span<const BYTE> p, size_t at)
{
    const uint32_t bits = armU32(p, at);
    float f = 0.0f;
    std::memcpy(&f, &bits, sizeof f);
    return roundToThousandth(static_cast<double>(f));
}

// A value outside the limits gets the fallback, not the nearer limit. Values equal to a limit are
// kept.
template <class T>
void holdIn(T& value, T low, T high, T fallback)
{
    if (value < low || value > high)
        value = fallback;
}

bool hasZAxis(const CKDevice& d)
{
    return d.getMotor(CKDevice::AXIS_Z) != nullptr;
}

} // namespace

CKMotorsettingdlg::CKMotorsettingdlg(CKSetting* setting, CKDevice* device)
    : platform::CDialogModel(IDD_MOTOR_SETTING), m_pSetting(setting), m_pDevice(device)
{
    // The controller's clock settings are fixed at 50 ns, a 32-bit speed
    // counter and a 16-bit acceleration timer; the repeat time is the
    // settings' own.
    const double clock = 50.0;
    // Without settings the repeat time counts as 1. It is read once, here, so a later change in
    // the settings does not reach this page's factors.
    const double repeat = setting != nullptr ? setting->m_iArmAccelTimerRepeatTime : 1;
    // The factors turn pulses per second, and per second squared, into the controller's counts.
    // The first is 4294967295 * 50 / 1e9, about 214.75; the second, with a repeat of 1, is about
    // 214.75 * 50 * 65535 / 1e9, or 0.7037. buildPacket multiplies by them.
    m_dSpeedFactor = (std::ldexp(1.0, 32) - 1.0) * clock / 1e9;
    m_dAccelFactor = m_dSpeedFactor * clock * (std::ldexp(1.0, 16) - 1.0) * repeat / 1e9;
    // Gives every column a usable value before any device is loaded. It needs m_pDevice already
    // set, since the real Z travel depends on the device's ratio.
    resetDefaults();
}

CKMotorsettingdlg::~CKMotorsettingdlg() = default;

// The test for whether the device has this axis; false for all columns without a device. The
// column indexes the table directly and must be below COLUMN_COUNT.
bool CKMotorsettingdlg::hasColumn(int column) const
{
    return m_pDevice != nullptr && m_pDevice->getMotor(DEVICE_AXIS[column]) != nullptr;
}

void CKMotorsettingdlg::onInitDialog()
{
    loadFromDevice();
    updateControls();
    updateData(false);
}

// The same device again changes nothing, so open edits are kept. For another one the page is
// reloaded, but a column whose axis the new device lacks keeps its former numbers, because
// loadFromDevice skips it.
void CKMotorsettingdlg::setDevice(CKDevice* device)
{
    if (device == m_pDevice)
        return;
    m_pDevice = device;
    loadFromDevice();
    updateControls();
    updateData(false);
}

void CKMotorsettingdlg::doDataExchange(platform::CModelExchange& dx)
{
    for (int c = 0; c < COLUMN_COUNT; ++c) {
        // An axis the device lacks is neither shown nor checked, so its leftover numbers cannot
        // make the exchange fail.
        if (!hasColumn(c))
            continue;
        Axis& a = m_Axes[static_cast<size_t>(c)];
        using namespace deviceRange;
        exchangeInRange(dx, ID_RL.of(c), a.rl, MOTOR_RL);
        exchangeInRange(dx, ID_RP.of(c), a.rp, MOTOR_RP);
        exchangeInRange(dx, ID_SHIFT_UNIT.of(c), a.shiftUnit, MOTOR_SHIFT_UNIT);
        exchangeInRange(dx, ID_SPEED.of(c), a.speed, MOTOR_HAND_SPEED);
        exchangeInRange(dx, ID_RUN_SPEED.of(c), a.runSpeed, MOTOR_RUN_SPEED);
        exchangeInRange(dx, ID_ACCEL.of(c), a.accel, MOTOR_ACCEL);
        // X and Y have their own limits for the working range; Z and U share the general one.
        exchangeInRange(dx, ID_RANGE.of(c), a.range, c == COL_X || c == COL_Y ? MOTOR_XY_RANGE : MOTOR_RANGE);
        exchangeInRange(dx, ID_ORIGIN.of(c), a.origin, MOTOR_ORIGIN);
        dx.check(ID_SPULSE.of(c), a.sPulse);
    }
    dx.text(ID_DEVICE_NO, m_sDeviceNo);
    dx.text(ID_DEVICE_TYPE, m_sDeviceType);
    dx.text(ID_SPEED_CAPTION, m_sSpeedCaption);
    dx.text(ID_REAL_ZRL, m_dRealZRl);
}

void CKMotorsettingdlg::loadFromDevice()
{
    // Without a device only the texts are reset. The axis values stay, and updateControls disables
    // their edits.
    if (m_pDevice == nullptr) {
        m_sDeviceNo.Empty();
        m_sDeviceType.Empty();
        m_sSpeedCaption = LoadString(162);
        return;
    }
    for (int c = 0; c < COLUMN_COUNT; ++c) {
        const CKMotorSetting* m = m_pDevice->getMotor(DEVICE_AXIS[c]);
        if (m == nullptr)
            continue;
        Axis& a = m_Axes[static_cast<size_t>(c)];
        a.rl = roundToThousandth(m->m_dRl);
        a.rp = m->m_uiRp;
        a.shiftUnit = roundToThousandth(m->m_dShiftUnit);
        // Negative values become 0 before the cast to unsigned; -1 would otherwise show as
        // 4294967295.
        a.speed = static_cast<UINT>(std::max(m->m_iHandShiftSpeed, 0));
        // The record holds mm/s and the page whole mm/min. Rounding makes up for the record's
        // three decimals: 133.333 * 60 is 7999.98 and shows as 8000.
        a.runSpeed = roundedU32(m->m_dRunSpeed * 60.0);
        a.accel = static_cast<UINT>(std::max(m->m_iShiftAccel, 0));
        a.range = m->m_uiWorkArea;
        a.origin = roundToThousandth(m->m_dOrig);
        a.sPulse = m->m_iMotorType == 1 ? 1 : 0;
    }
    // For X and Y the range and origin come from the device's work area. This has to follow the
    // loop, which has just filled them from the motor records. A fraction of the size is dropped,
    // so 1300.9 gives 1300, and a negative size gives 0.
    const CKPoint size = m_pDevice->getWorkAreaSize();
    const CKPoint origin = m_pDevice->getOriginPoint();
    m_Axes[COL_X].range = static_cast<UINT>(std::max(0.0, std::trunc(size.x)));
    m_Axes[COL_Y].range = static_cast<UINT>(std::max(0.0, std::trunc(size.y)));
    m_Axes[COL_X].origin = roundToThousandth(origin.x);
    m_Axes[COL_Y].origin = roundToThousandth(origin.y);
    // The real Z travel is the nominal one times the calibration ratio, so it can be worked out
    // only after the loop has loaded the Z column.
    m_dRealZRl = m_pDevice->m_dZRlRatio * m_Axes[COL_Z].rl;
    m_sDeviceNo.Format(L"%d", m_pDevice->getTypeCode());
    m_sDeviceType = m_pDevice->getModelName();
    m_sSpeedCaption = LoadString(m_pDevice->isRdController() ? 161 : 162);
}

// Stores the members in the records of the axes the device has. The real Z travel is not among
// them: parseValues and onLeave write it to the device themselves.
void CKMotorsettingdlg::saveToDevice()
{
    if (m_pDevice == nullptr)
        return;
    for (int c = 0; c < COLUMN_COUNT; ++c) {
        CKMotorSetting* m = m_pDevice->getMotor(DEVICE_AXIS[c]);
        if (m == nullptr)
            continue;
        const Axis& a = m_Axes[static_cast<size_t>(c)];
        m->m_dRl = roundToThousandth(a.rl);
        m->m_uiRp = a.rp;
        m->m_dShiftUnit = roundToThousandth(a.shiftUnit);
        // The page's value is unsigned and the record's signed, so anything above INT32_MAX is
        // held there instead of turning negative.
        m->m_iHandShiftSpeed = static_cast<int>(std::min<UINT>(a.speed, INT32_MAX));
        // 8000 mm/min is stored as 133.333 mm/s. The error is at most 0.0005 * 60 = 0.03 mm/min,
        // so loadFromDevice rounds back to the same whole number.
        m->m_dRunSpeed = roundToThousandth(a.runSpeed / 60.0);
        m->m_iShiftAccel = static_cast<int>(std::min<UINT>(a.accel, INT32_MAX));
        m->m_uiWorkArea = a.range;
        m->m_dOrig = roundToThousandth(a.origin);
        m->m_iMotorType = a.sPulse != 0 ? 1 : 0;
    }
}

void CKMotorsettingdlg::updateControls()
{
    const bool rd = m_pDevice != nullptr && m_pDevice->isRdController();
    for (int c = 0; c < COLUMN_COUNT; ++c) {
        const bool on = hasColumn(c);
        for (const RowIds* row : {&ID_RL, &ID_RP, &ID_SHIFT_UNIT, &ID_SPEED, &ID_RUN_SPEED, &ID_ACCEL, &ID_RANGE,
                                  &ID_ORIGIN, &ID_SPULSE})
            enable(row->of(c), on);
        // For an RD controller these two edits are switched off again after the loop enabled them:
        // readFromRd and writeToRd do not exchange the shift unit or the run speed.
        if (rd && on) {
            enable(ID_SHIFT_UNIT.of(c), false);
            enable(ID_RUN_SPEED.of(c), false);
        }
    }
    const bool device = m_pDevice != nullptr;
    for (int id : {ID_DEFAULT, ID_READIN, ID_OUTPUT})
        enable(id, device);
    // The calibration is offered for a device with a Z axis that is not an RD controller. `device`
    // stands first so that a null pointer is never followed.
    enable(ID_CALIBRATE, device && !rd && hasZAxis(*m_pDevice));
}

// ------------------------------------------------------------------ packets

std::array<BYTE, ARM_LINK_WRITE_MOTOR[0].length> CKMotorsettingdlg::buildPacket(int column) const
{
    const Axis& a = m_Axes[static_cast<size_t>(column)];
    // The Z axis is calculated with its calibrated travel, the others with the travel entered on
    // the page.
    const double travel = column == COL_Z ? m_dRealZRl : a.rl;
    // Pulses per unit of travel: 2000 pulses over a travel of 100 give 20. With no travel it is 0,
    // which avoids the division and lets the derived counts fall to 0 or to their minimum of 1.
    const double p = travel > 0.0 ? a.rp / travel : 0.0;
    std::array<BYTE, ARM_LINK_WRITE_MOTOR[0].length> b{};
    initArmLinkRequest(b, ARM_LINK_WRITE_MOTOR[column]);
    const uint32_t polarity = a.sPulse != 0 ? 1 : 0;
    // From here to byte 43 the packet carries the values converted for the controller, apart from
    // the header; the page's own values follow from byte 48.
    armPutU32(b, 8, polarity);
    armPutU16(b, 12, static_cast<uint16_t>(a.rp & 0xFFFF));
    armPutU16(b, 14, roundedU16(travel));
    armPutU16(b, 16, roundedU16(a.shiftUnit * p));
    // The speed is per minute, hence the 60. With 20 pulses per unit, 6000 gives 2000 pulses per
    // second, and 2000 times 214.748 is sent as 429497. A product beyond 32 bits is held at the
    // largest count.
    armPutU32(b, 20, atLeastOne(roundedU32(m_dSpeedFactor * (p * a.speed / 60.0))));
    // The acceleration is already per second squared and needs no 60. With 20 pulses per unit and
    // a repeat of 1, 1000 gives 20000 * 0.70368, sent as 14074.
    armPutU32(b, 24, atLeastOne(roundedU32(m_dAccelFactor * (p * a.accel))));
    armPutU32(b, 28, 0x10000);
    armPutU32(b, 32, 0x10000);
    armPutU32(b, 36, atLeastOne(roundedU32(a.range * p)));
    armPutU32(b, 40, roundedU32(a.origin * p));
    // The second half repeats the page's values unconverted, so that reading back needs no
    // division by rounded counts. The offsets from 48 on are those parseValues expects; move them
    // together.
    armPutU32(b, 48, polarity);
    armPutU16(b, 52, static_cast<uint16_t>(a.rp & 0xFFFF));
    putFloat(b, 56, travel);
    putFloat(b, 60, a.shiftUnit);
    armPutU32(b, 64, a.speed);
    armPutU32(b, 68, a.accel);
    armPutU32(b, 72, a.range);
    putFloat(b, 76, a.origin);
    return b;
}

void CKMotorsettingdlg::parseValues(int column, std::span<const BYTE> bytes, size_t at, bool realZ)
{
    // `at` is where the unconverted values start: 0 in a controller's block, 48 in a write packet
    // kept in a file. The run speed is not among them and keeps the page's value.
    Axis& a = m_Axes[static_cast<size_t>(column)];
    a.sPulse = armU32(bytes, at) == 1 ? 1 : 0;
    a.rp = armU16(bytes, at + 4);
    const double travel = getFloat(bytes, at + 8);
    // The controller reports the calibrated Z travel, so it goes to the real travel and at once to
    // the device, and the nominal rl stays. In the other cases the value becomes the column's rl.
    if (column == COL_Z && realZ) {
        m_dRealZRl = travel;
        if (m_pDevice != nullptr)
            m_pDevice->m_dRealZRl = travel;
    } else {
        a.rl = travel;
    }
    a.shiftUnit = getFloat(bytes, at + 12);
    a.speed = armU32(bytes, at + 16);
    a.accel = armU32(bytes, at + 20);
    a.range = armU32(bytes, at + 24);
    a.origin = getFloat(bytes, at + 28);
}

void CKMotorsettingdlg::validateValues()
{
    // All four columns are checked, also those the device lacks. The run speed is left out, as it
    // does not come from the data just read.
    for (int c = 0; c < COLUMN_COUNT; ++c) {
        Axis& a = m_Axes[static_cast<size_t>(c)];
        using namespace deviceRange;
        holdInRange(a.rl, MOTOR_RL);
        holdInRange(a.rp, MOTOR_RP);
        holdInRange(a.shiftUnit, MOTOR_SHIFT_UNIT);
        holdInRange(a.speed, MOTOR_HAND_SPEED);
        holdInRange(a.accel, MOTOR_ACCEL);
        // Only a range beyond what the axis accepts on entry is replaced.
        const double bound = (c == COL_X || c == COL_Y ? MOTOR_XY_RANGE : MOTOR_RANGE).high;
        if (a.range > bound)
            a.range = 600;
        // An origin outside the limits becomes 1.0, not the nearer limit.
        holdIn(a.origin, MOTOR_ORIGIN.low, MOTOR_ORIGIN.high, 1.0);
    }
}

void CKMotorsettingdlg::resetDefaults()
{
    // A newly made motor record supplies most of the defaults, so changing them there changes them
    // here. The origin and range are this page's own values.
    const CKMotorSetting fresh;
    for (int c = 0; c < COLUMN_COUNT; ++c) {
        Axis& a = m_Axes[static_cast<size_t>(c)];
        a.rl = fresh.m_dRl;
        a.rp = fresh.m_uiRp;
        a.shiftUnit = fresh.m_dShiftUnit;
        a.speed = static_cast<UINT>(fresh.m_iHandShiftSpeed);
        a.runSpeed = roundedU32(fresh.m_dRunSpeed * 60.0);
        a.accel = static_cast<UINT>(fresh.m_iShiftAccel);
        a.sPulse = fresh.m_iMotorType == 1 ? 1 : 0;
        a.origin = 10.0;
        a.range = 1200;
    }
    // The U column gets its own speeds and acceleration, which must come after the loop to replace
    // the common ones.
    m_Axes[COL_U].speed = 8000;
    m_Axes[COL_U].runSpeed = 8000;
    m_Axes[COL_U].accel = 500;
    // Comes last because it uses the Z travel just reset. Without a device the ratio counts as 1.
    m_dRealZRl = m_Axes[COL_Z].rl * (m_pDevice != nullptr ? m_pDevice->m_dZRlRatio : 1.0);
}

// ------------------------------------------------------------ exchanges

void CKMotorsettingdlg::writeParameters(CKSocketIOJobExporter* link, CKOpUsp* file, CKArmCmdIO& io)
{
    for (int c = 0; c < COLUMN_COUNT; ++c) {
        // X and Y are sent in every case; Z and U only if the device has them. Both reading
        // functions skip by the same test, so they ask for the same axes that were written.
        if (c >= COL_Z && !hasColumn(c))
            continue;
        auto packet = buildPacket(c);
        // File mode counts only together with an actual file. Saving to the device is left to
        // onOutput, which does it after this function has returned.
        writeParameterPacket(link, file, io, m_iToFile != 0 && file != nullptr, ARM_LINK_WRITE_MOTOR[c], replyGeneral,
                             packet);
    }
}

void CKMotorsettingdlg::readFromController(CKSocketIOJobExporter* link, CKArmCmdIO& io)
{
    // The connection is checked once before the first axis is asked for.
    requireConnected(link);
    for (int c = 0; c < COLUMN_COUNT; ++c) {
        if (c >= COL_Z && !hasColumn(c))
            continue;
        std::array<BYTE, armParameterBlockSize(ARM_LINK_READ_MOTOR[0])> block{};
        readControllerBlock(link, io, ARM_LINK_READ_MOTOR[c], replyGeneral, block);
        parseValues(c, block, 0, true);
    }
    // Checking comes before saving so that the device's records receive the values after
    // validation and not the raw ones. Unlike a read from a file, this one stores its result
    // immediately.
    validateValues();
    saveToDevice();
    updateData(false);
}

bool CKMotorsettingdlg::readFromParameterFile(CKOpUsp& file)
{
    for (int c = 0; c < COLUMN_COUNT; ++c) {
        if (c >= COL_Z && !hasColumn(c))
            continue;
        std::array<BYTE, ARM_LINK_WRITE_MOTOR[0].length> record{};
        // A missing record ends the read with false. Columns parsed before it have already changed
        // in the members, but they are then neither checked nor shown by this function.
        if (!file.findRecord(record, ARM_LINK_WRITE_MOTOR[c].group, ARM_LINK_WRITE_MOTOR[c].sub))
            return false;
        parseValues(c, record, 48, false);
    }
    validateValues();
    // Worked out after validateValues, because that may have replaced the Z travel it is based on.
    if (m_pDevice != nullptr)
        m_dRealZRl = m_pDevice->m_dZRlRatio * m_Axes[COL_Z].rl;
    updateData(false);
    return true;
}

void CKMotorsettingdlg::readFromRd()
{
    // A result other than 0 means failure and ends the read before any member is changed. The
    // caller, withRdConnection, shows the message.
    if (RD_UploadVendorPara() != 0)
        throw CKException(LoadString(IDS_LOAD_PARAMETER_FAILED));
    auto get = [](int id) {
        double v = 0.0;
        RD_GetMachinePara(id, &v);
        return v;
    };
    for (int c = 0; c < COLUMN_COUNT; ++c) {
        Axis& a = m_Axes[static_cast<size_t>(c)];
        const int n = RD_BASE[c];
        // The RD controller keeps the length of one pulse in thousandths, not the travel. With the
        // page's 2000 pulses, a length of 50 gives 2000 * 50 / 1000 = 100. The pulse count itself
        // is not read.
        a.rl = roundToThousandth(a.rp * get(n + RD_PULSE_LENGTH) / 1000.0);
        a.range = truncatedU32(get(n + RD_RANGE));
        a.origin = roundToThousandth(get(n + RD_ORIGIN));
        a.accel = truncatedU32(get(n + RD_ACCEL));
        a.speed = roundedU32(get(n + RD_SPEED) * 60.0);
        // The polarity is reversed against the page: 0 ticks the box. It arrives as a double, so
        // it is compared with a small tolerance.
        a.sPulse = std::fabs(get(n + RD_POLARITY)) < 1e-8 ? 1 : 0;
    }
    updateData(false);
}

void CKMotorsettingdlg::writeToRd()
{
    for (int c = 0; c < COLUMN_COUNT; ++c) {
        const Axis& a = m_Axes[static_cast<size_t>(c)];
        const int n = RD_BASE[c];
        // The inverse of readFromRd: a travel of 100 over 2000 pulses is a length of 50. With no
        // pulses 0 is set, avoiding the division.
        RD_SetMachinePara(n + RD_PULSE_LENGTH, a.rp != 0 ? a.rl * 1000.0 / a.rp : 0.0);
        RD_SetMachinePara(n + RD_RANGE, a.range);
        RD_SetMachinePara(n + RD_ORIGIN, a.origin);
        RD_SetMachinePara(n + RD_ACCEL, a.accel);
        RD_SetMachinePara(n + RD_SPEED, a.speed / 60.0);
        RD_SetMachinePara(n + RD_POLARITY, a.sPulse != 0 ? 0.0 : 1.0);
    }
    for (int c = 0; c < COLUMN_COUNT; ++c)
        RD_SetMachinePara(RD_BASE[c] + RD_ENABLE, 1.0);
    // Comes after all parameters are set. The exception on failure also keeps onOutput from
    // reaching saveToDevice, so the device's records stay as they were.
    if (RD_DownloadVendorPara() != 0)
        throw CKException(LoadString(IDS_SEND_FAILED));
}

// ------------------------------------------------------------- commands

bool CKMotorsettingdlg::onClick(int id)
{
    switch (id) {
    case ID_OUTPUT:
        onOutput();
        return true;
    case ID_READIN:
        onReadin();
        return true;
    case ID_DEFAULT:
        onDefault();
        return true;
    case ID_CALIBRATE:
        onCalibrate();
        return true;
    default:
        return false;
    }
}

void CKMotorsettingdlg::onLeave(int id)
{
    // Of all edits, only the Z travel has a value derived from it. If the entries are refused the
    // real travel stays unchanged.
    if (id != ID_RL.z || !updateData(true))
        return;
    // A ratio of 1.02 and a travel of 5 give 5.1. The device receives the real travel as soon as
    // the edit is left, without waiting for saveToDevice.
    m_dRealZRl = (m_pDevice != nullptr ? m_pDevice->m_dZRlRatio : 1.0) * m_Axes[COL_Z].rl;
    if (m_pDevice != nullptr)
        m_pDevice->m_dRealZRl = m_dRealZRl;
    updateData(false);
}

namespace {

// Runs `op` on the open RD connection of the device and closes it, also
// when `op` throws; a failed connection shows 63517. A CKException is shown.
void withRdConnection(platform::CDialogModel& page, CKDevice& device, const std::function<void()>& op)
{
    if (!device.connectRd()) {
        page.messageBox(connectFailureText(&device, LoadString(IDS_CANNOT_CONNECT)), MB_OK);
        return;
    }
    try {
        op();
    } catch (const CKException& e) {
        // The connection is closed before the message appears, so it is not held open while the
        // user reads.
        device.closeRd();
        page.messageBox(e.getMessage(), MB_OK);
        return;
    }
    device.closeRd();
}

} // namespace

bool CKMotorsettingdlg::takeValues()
{
    if (!updateData(true))
        return false;
    // The pulse check below concerns ARM controllers only; for an RD controller, or without a
    // device, accepted entries are enough.
    if (m_pDevice == nullptr || m_pDevice->isRdController())
        return true;
    // Every ARM job carries each axis's pulse speed in 16 bits (the Z axis
    // with its real travel).
    static const wchar_t* const NAMES[COLUMN_COUNT] = {L"X", L"Y", L"Z", L"U"};
    for (int c = 0; c < COLUMN_COUNT; ++c) {
        if (!hasColumn(c))
            continue;
        const Axis& a = m_Axes[static_cast<size_t>(c)];
        // An empty text means the axis is accepted. The first refusal is shown and ends the check,
        // so the user sees one message at a time.
        const CString refused = armAxisRefusal(NAMES[c], c == COL_Z ? m_dRealZRl : a.rl, a.rp);
        if (!refused.IsEmpty()) {
            messageBox(refused, MB_OK);
            return false;
        }
    }
    return true;
}

void CKMotorsettingdlg::onOutput()
{
    // Unlike on the motion page, a device is needed here even for writing to a file.
    if (m_pDevice == nullptr || !takeValues())
        return;
    enable(ID_OUTPUT, false);
    if (m_iToFile != 0) {
        runFileProcedure(*this, 0, true, [this](CKOpUsp& file, CKArmCmdIO& io) {
            writeParameters(nullptr, &file, io);
            // In all three ways of output the save follows the write inside the same procedure, so
            // an exception from the write skips it.
            saveToDevice();
        });
    } else if (askSettingsPassword(*this)) {
        if (m_pDevice->isRdController()) {
            withRdConnection(*this, *m_pDevice, [this] {
                // The controller's parameters are fetched before writeToRd sets its own; if that
                // fails, nothing is set or sent.
                if (RD_UploadVendorPara() != 0)
                    throw CKException(LoadString(IDS_SEND_FAILED));
                writeToRd();
                saveToDevice();
            });
        } else {
            runDeviceProcedure(*this, 0, *m_pDevice, [this](CKSocketIOJobExporter* link, CKArmCmdIO& io) {
                writeParameters(link, nullptr, io);
                saveToDevice();
            });
        }
    }
    enable(ID_OUTPUT, true);
}

void CKMotorsettingdlg::onReadin()
{
    if (m_pDevice == nullptr)
        return;
    enable(ID_READIN, false);
    // The page's entries are not checked first, since the read is about to replace them. The
    // button is enabled again below whether or not the user agrees.
    if (confirmReadin(*this)) {
        if (m_iToFile != 0) {
            runFileProcedure(*this, 0, false, [this](CKOpUsp& file, CKArmCmdIO&) { readFromParameterFile(file); });
        } else if (m_pDevice->isRdController()) {
            withRdConnection(*this, *m_pDevice, [this] { readFromRd(); });
        } else {
            runDeviceProcedure(*this, 0, *m_pDevice,
                               [this](CKSocketIOJobExporter* link, CKArmCmdIO& io) { readFromController(link, io); });
        }
    }
    enable(ID_READIN, true);
}

void CKMotorsettingdlg::onDefault()
{
    if (messageBox(IDS_RECOVER_DEFAULT, MB_OKCANCEL) != IDOK)
        return;
    // The defaults overwrite the page and the device's records right after the question. A
    // controller does not get them until the user chooses output.
    resetDefaults();
    saveToDevice();
    updateData(false);
}

void CKMotorsettingdlg::onCalibrate()
{
    // The workbench calibration stores its ratio in the current device; the
    // page then shows the real Z travel it left.
    CKZCalibration calibration(m_pSetting);
    runModal(calibration);
    if (m_pDevice == nullptr)
        return;
    // Taken from the device whatever the dialog returned, so the page agrees with the device even
    // after a cancelled calibration.
    m_dRealZRl = m_pDevice->m_dRealZRl;
    updateData(false);
}
