/*
 * Turns laser work into the byte commands of a job file: file start, device and laser parameters,
 * block parameters, dwells and engraving rows. Fixed commands are built in small little-endian
 * buffers and pass through writeCommand, which adds the checksum. A row runs from startEngraveRow
 * through spans queued in m_EngraveLines to flushEngraveLines, which packs and frees the runs and
 * closes the row with its byte sum. Placeholders are written first, and finishFile must come last,
 * because it needs the final counts and checksum to overwrite them. The position, the flag word
 * and the counters are shared by these steps.
 */
#include "orvex/armctl/arm_runner_base.h"

#include "orvex/armctl/arm_job_commands.h"
#include "orvex/armctl/arm_packet.h"
#include "orvex/document/bitmap.h"
#include "orvex/jobs/job_exporter.h"
#include "orvex/jobs/planner_records.h"
#include "orvex/jobs/speed_ramps.h"
#include "orvex/settings/device_ranges.h"
#include "orvex/settings/setting.h"
#include "platform/codepage.h"
#include "shapecore/model/exception.h"
#include "shapecore/model/math_util.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Low byte first, whatever the host's byte order. Bits above 16 are dropped silently, so 70000
// would be stored as 4464; callers have to check ranges beforehand.
void put16(BYTE* p, uint32_t v)
{
    p[0] = static_cast<BYTE>(v & 0xFF);
    p[1] = static_cast<BYTE>((v >> 8) & 0xFF);
}

void put32(BYTE* p, uint32_t v)
{
    p[0] = static_cast<BYTE>(v & 0xFF);
    p[1] = static_cast<BYTE>((v >> 8) & 0xFF);
    p[2] = static_cast<BYTE>((v >> 16) & 0xFF);
    p[3] = static_cast<BYTE>((v >> 24) & 0xFF);
}

// Stores the bit pattern of the float, not its numeric value. The copy through memcpy avoids
// reading a float through an integer pointer, which the language leaves undefined.
void putFloat(BYTE* p, float f)
{
    uint32_t v;
    std::memcpy(&v, &f, sizeof v);
    put32(p, v);
}

// The inverse of putFloat, used to read the powers back out of a finished file start block.
float getFloat(const BYTE* p)
{
    const uint32_t v = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                       (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
    float f;
    std::memcpy(&f, &v, sizeof f);
    return f;
}

// Truncation toward zero into 32 bits (the two's complement of a negative).
uint32_t trunc32(double v)
{
    // Only NaN differs from itself. It becomes 0 here because converting NaN to an integer is
    // undefined.
    if (!(v == v))
        return 0;
    // The detour through a signed 64-bit integer keeps negative input defined: -3.7 becomes -3 and
    // then 0xFFFFFFFD. The magnitude must stay below 2^63.
    return static_cast<uint32_t>(static_cast<int64_t>(std::trunc(v)));
}

// The motor value of the device parameters: the speed in mm/min of one pulse
// per 3.2768 ms (refused beforehand when beyond 16 bits).
uint32_t axisPara(double rl, double rp)
{
    return trunc32(armAxisFieldValue(rl, rp));
}

} // namespace

CKArmRunnerBase::CKArmRunnerBase(const CString& jobName, CKJobExporter* sink, CKSetting* settings,
                                 CKProgress* progress)
    : CKJobRunner(jobName, sink, settings, progress)
{
    if (settings != nullptr) {
        m_iSystemClock = settings->m_iArmSystemClock;
        m_iAccelTimerRange = settings->m_iArmAccelTimerRange;
        m_iAccelRepeat = settings->m_iArmAccelTimerRepeatTime;
        m_units = CKArmUnitFactors::fromClock(settings->m_iArmSystemClock, settings->m_iArmSpeedCounterRange,
                                              settings->m_iArmAccelTimerRange,
                                              settings->m_iArmAccelTimerRepeatTime);
    } else {
        // Without settings the clock, timer range and repeat count keep the values the members
        // were initialised with, and the standard unit factors are used.
        m_units = CKArmUnitFactors::standard();
    }
    setDeviceValues(armDeviceValues(getDevice()));
    initJobMembers();
}

// The runner owns these three objects; deleting a null pointer has no effect, so none of them
// needs to have been created.
CKArmRunnerBase::~CKArmRunnerBase()
{
    delete m_pSegments;
    delete m_pRecord;
    delete m_pLastRecord;
}

// Copies the device's limits into the members used for planning. It also rebuilds the whole flag
// word, so output and laser states set earlier are lost; call it before such switching starts.
void CKArmRunnerBase::setDeviceValues(const CKArmDeviceValues& values)
{
    m_device = values;
    m_dXAccel = values.xAccel;
    m_dYAccel = values.yAccel;
    m_dYDecel = values.yDecel;
    m_dXDecel = values.xDecel;
    // The device gives this speed per minute while the runner works per second: 300 becomes 5.
    m_dLowestSpeed = values.lowSpeed / 60.0;
    initFlagWord(m_uFlagWord);
}

void CKArmRunnerBase::setPulsesPerMm(double x, double y)
{
    m_dPulsesPerMmX = x;
    m_dPulsesPerMmY = y;
    m_dLargestPulsesPerMm = x > y ? x : y;
}

// ---- Unit conversions ----

uint32_t CKArmRunnerBase::toSpeedValue(double x) const
{
    // Values beyond 32 bits (and anything not a number) keep the top value.
    const double v = std::fabs(x) * m_units.fv + 0.5;
    if (!(v < 4294967296.0))
        return 0xFFFFFFFFu;
    return static_cast<uint32_t>(v);
}

double CKArmRunnerBase::speedFromValue(uint32_t v) const { return v / m_units.fv; }

// Rounds to the nearest step and never returns 0: an acceleration too small for one step becomes
// 1. Values beyond 32 bits, and NaN, end at the top value.
uint32_t CKArmRunnerBase::toAccelValue(double a) const
{
    const double v = std::fabs(a) * m_units.fa + 0.5;
    const uint32_t r = v < 4294967296.0 ? static_cast<uint32_t>(v) : 0xFFFFFFFFu;
    return r == 0 ? 1u : r;
}

double CKArmRunnerBase::accelFromValue(uint32_t a) const { return a / m_units.fa; }

double CKArmRunnerBase::valueToAxisSpeed(double v, double f) const { return v / m_units.fv * f; }

// Peak speed of a move that speeds up from a and slows down to b at the same rate acc over dist.
// The two ramps need (v²-a²)/(2·acc) and (v²-b²)/(2·acc), and solving their sum for v gives the
// root. From rest to rest with acc 100 and dist 4 the peak is sqrt(400) = 20, unless limit is
// lower.
double CKArmRunnerBase::reachableSpeed(double a, double b, double acc, double dist, double limit)
{
    return std::min(limit, std::sqrt((a * a + b * b) / 2.0 + acc * dist));
}

namespace {

// The largest major-axis rate that keeps the minor axis within its limit.
// A minor component of 0 (or, as jobs have always had it, within 1e-8 of
// 0.001 mm) gives the major axis's own limit.
double majorAxisLimit(double major, double minor, double majorLimit, double minorLimit)
{
    if (minor == 0.0 || CKMathUtil::isEqual(minor, 0.001, 1e-8))
        return majorLimit;
    // The minor axis runs at minor/major of the major rate. With major 10, minor 5, a major limit
    // of 3000 and a minor limit of 1000, q is 2000, so the minor axis decides.
    const double q = std::fabs(major * minorLimit / minor);
    return q < majorLimit ? q : majorLimit;
}

} // namespace

// The major axis goes first in each call, with its own limit first as well; swapping only one of
// the pairs would scale by the wrong axis. The result is the rate along the major axis, not along
// the path.
double CKArmRunnerBase::axisAcceleration(double dx, double dy, bool xMajor) const
{
    return xMajor ? majorAxisLimit(dx, dy, m_dXAccel, m_dYAccel) : majorAxisLimit(dy, dx, m_dYAccel, m_dXAccel);
}

double CKArmRunnerBase::axisDeceleration(double dx, double dy, bool xMajor) const
{
    return xMajor ? majorAxisLimit(dx, dy, m_dXDecel, m_dYDecel) : majorAxisLimit(dy, dx, m_dYDecel, m_dXDecel);
}

void CKArmRunnerBase::addRowSum(const BYTE* buffer, int length)
{
    for (int i = 0; i < length; ++i)
        m_uRowSum += buffer[i];
}

// High byte first, the opposite of put16 and put32: 0x1234 in two bytes gives 12 34. Returns the
// position after the last byte so that calls can be chained.
BYTE* CKArmRunnerBase::putInt(BYTE* buffer, int value, int n)
{
    const uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < n; ++i) {
        // A shift of 32 or more is undefined for a 32-bit value, so for n above 4 the leading
        // bytes become 0. A negative value is therefore not sign-extended.
        const int shift = 8 * (n - 1 - i);
        buffer[i] = static_cast<BYTE>(shift < 32 ? (v >> shift) & 0xFF : 0);
    }
    return buffer + n;
}

// Fill in the fields before calling this: the checksum is formed from the bytes as they stand, and
// a later change would leave it stale.
void CKArmRunnerBase::writeCommand(BYTE* bytes, int length)
{
    fillChecksum(bytes, length);
    write(bytes, length);
}

// ---- Header, file start and the file's end ----

void CKArmRunnerBase::writeHeaderPlaceholder()
{
    BYTE zeros[ARM_JOB_HEADER_SIZE] = {};
    const bool off = isChecksumOff();
    // The placeholder must not enter the job checksum, since buildHeaderBlock adds the final
    // header bytes instead. The previous switch state is restored afterwards, so a caller that had
    // the checksum off keeps it off.
    setChecksumOff(true);
    write(zeros, ARM_JOB_HEADER_SIZE);
    setChecksumOff(off);
}

void CKArmRunnerBase::writeFileStartPlaceholder()
{
    BYTE b[FILE_START_SIZE] = {};
    b[0] = KMCMD_FILE_START;
    // The block carries a valid checksum of its own even as a placeholder. Its bytes stay out of
    // the job checksum because finishFile adds those of the final block.
    fillChecksum(b, FILE_START_SIZE);
    const bool off = isChecksumOff();
    setChecksumOff(true);
    write(b, FILE_START_SIZE);
    setChecksumOff(off);
}

// Fills the whole block, including its own checksum, without writing it. A repeat time that
// doesn't fit is refused by an exception before the buffer is touched.
void CKArmRunnerBase::buildFileStart(const CKArmFileStartValues& v, BYTE b[FILE_START_SIZE]) const
{
    if (const CString refused = armRepeatRefusal(m_device.repeatTime); !refused.IsEmpty())
        refuseUnfitValue(refused);
    std::memset(b, 0, FILE_START_SIZE);
    b[0] = KMCMD_FILE_START;
    put32(b + 4, v.fileSize);
    put32(b + 8, v.lineCount);
    put32(b + 12, v.elementCount);
    // The job name in the narrow code page: at most 19 bytes (never half a
    // character) and a zero byte.
    const std::string name = platform::toNarrow(std::wstring_view(m_sJobName.GetString(), m_sJobName.GetLength()));
    // The block was zeroed, so stopping at 19 of the 20 bytes leaves the terminating zero at
    // offset 35, just before the cut power at 36.
    const size_t n = platform::narrowPrefixBytes(name, 19);
    std::memcpy(b + 16, name.data(), n);
    // With laser type 1 the powers are stored on a scale of 250 instead of 100, so 40 % is stored
    // as 100.0.
    const float scale = m_device.laserType == 1 ? 2.5f : 1.0f;
    putFloat(b + 36, v.cutPower * scale);
    putFloat(b + 40, v.engravePower * scale);
    // Speeds are held per second and stored per minute as whole numbers: 20 becomes 1200.
    put32(b + 44, trunc32(roundHalfAwayFromZero(v.cutSpeed * 60.0)));
    put32(b + 48, trunc32(roundHalfAwayFromZero(v.engraveSpeed * 60.0)));
    // The decimal type code is split into four pairs of digits, highest pair first: 12345678 gives
    // the bytes 12, 34, 56 and 78. Digits above the eighth are lost.
    const uint32_t code = static_cast<uint32_t>(m_device.typeCode);
    b[52] = static_cast<BYTE>((code / 1000000) % 100);
    b[53] = static_cast<BYTE>((code / 10000) % 100);
    b[54] = static_cast<BYTE>((code / 100) % 100);
    b[55] = static_cast<BYTE>(code % 100);
    uint32_t mode = 0;
    switch (m_device.startup) {
    case 0: mode = 1; break;
    case 2: mode = 2; break;
    default: mode = 0; break;
    }
    // The machine mode adds its own bit to the startup value: startup 0 with machine mode 1 gives
    // 1 | 4 = 5.
    if (m_device.machineMode == 1)
        mode |= 4;
    if (m_device.machineMode == 2)
        mode |= 8;
    put32(b + 56, mode);
    put16(b + 60, static_cast<uint32_t>(m_device.repeatTime));
    if (v.year > 0) {
        put16(b + 64, static_cast<uint32_t>(v.year));
        b[66] = static_cast<BYTE>(v.month);
        b[67] = static_cast<BYTE>(v.day);
        b[68] = static_cast<BYTE>(v.hour);
        b[69] = static_cast<BYTE>(v.minute);
        b[70] = static_cast<BYTE>(v.second);
    } else {
        // A year of 0 or less means no date is known; all seven date and time bytes are then 0xFF
        // rather than zeros.
        std::memset(b + 64, 0xFF, 7);
    }
    b[71] = 1;
    fillChecksum(b, FILE_START_SIZE);
}

// Derives the job header from a finished file start block, so the name, counts, speeds and date
// agree in both places. It also adds the header to the job checksum, so it must run exactly once
// per file.
void CKArmRunnerBase::buildHeaderBlock(const BYTE fs[FILE_START_SIZE], BYTE out[512])
{
    std::memset(out, 0, ARM_JOB_HEADER_SIZE);
    std::memcpy(out, fs + 16, 20);
    std::memcpy(out + 20, fs + 4, 12); // file size, line count, element count
    const float cut = getFloat(fs + 36);
    const float engrave = getFloat(fs + 40);
    const double p = m_device.pwmPeriod();
    const bool pwm = m_device.laserControl == 1;
    // Under PWM control the power is turned into a share of the period on a scale of 250: a stored
    // 100 with a period of 500 gives 200. Otherwise a percentage is mapped to 0 to 255, so 100
    // gives 255.
    put32(out + 44, pwm ? trunc32(cut * p / 250.0) : trunc32(cut * 255.0 / 100.0));
    put32(out + 48, pwm ? trunc32(engrave * p / 250.0) : trunc32(engrave * 255.0 / 100.0));
    putFloat(out + 52, pwm ? cut * 100.0f / 250.0f : cut);
    putFloat(out + 56, pwm ? engrave * 100.0f / 250.0f : engrave);
    std::memcpy(out + 64, fs + 44, 8); // cut and engraving speed
    std::memcpy(out + 72, fs + 56, 4); // mode flags
    std::memcpy(out + 76, fs + 60, 2); // repeat count
    std::memcpy(out + 84, fs + 64, 7); // date and time
    std::memcpy(out + 92, fs + 64, 7);
    for (int i = 0; i < ARM_JOB_HEADER_SIZE; ++i)
        m_uChecksum += out[i];
}

// Call it after the last command: the byte, motion and row counts are taken as final here. The
// values come in as a copy, so filling in the size and line count leaves the caller's object
// unchanged.
void CKArmRunnerBase::finishFile(CKArmFileStartValues values)
{
    // The two extra bytes are the job checksum, which is written below and not yet counted.
    values.fileSize = static_cast<uint32_t>(m_iByteCount) + 2u;
    values.lineCount = static_cast<uint32_t>(m_iMotionCount + m_iRowCount);
    BYTE fileStart[FILE_START_SIZE];
    buildFileStart(values, fileStart);
    for (BYTE b : fileStart)
        m_uChecksum += b;
    BYTE header[ARM_JOB_HEADER_SIZE];
    buildHeaderBlock(fileStart, header);

    const bool off = isChecksumOff();
    // The sum must not be added to itself, and the header and file start were already added by
    // hand above. Everything written from here on therefore stays out of the checksum.
    setChecksumOff(true);
    BYTE sum[2];
    // Only the low 16 bits of the running sum are stored, high byte first, unlike the
    // little-endian fields of the commands.
    putInt(sum, static_cast<int>(m_uChecksum & 0xFFFF), 2);
    write(sum, 2);
    // Over the placeholders; the counts keep the bytes once.
    const int count = m_iByteCount;
    const int sinkCount = m_pSink->getByteCount();
    // Header and file start must go out in the order and sizes of their placeholders, otherwise
    // they would overwrite the commands that follow. The seek to the end leaves the sink
    // positioned behind the job again.
    seek(0, 0);
    write(header, ARM_JOB_HEADER_SIZE);
    write(fileStart, FILE_START_SIZE);
    seekToEnd();
    m_iByteCount = count;
    m_pSink->setByteCount(sinkCount);
    setChecksumOff(off);
}

// ---- Fixed commands ----

void CKArmRunnerBase::refuseUnfitValue(const CString& text) const
{
    CString message;
    message.Format(L"a value of the device \"%s\": %s", m_device.deviceName.GetString(), text.GetString());
    throw CKException(message);
}

void CKArmRunnerBase::refuseUnfitHeadDistance(double mm) const
{
    // The rounded value is tested, because that is what the field would hold: -0.4 rounds to zero
    // and passes. NaN fails both comparisons and is refused.
    const double field = roundHalfAwayFromZero(mm);
    if (field >= 0.0 && field <= JOB_FIELD16_MAX)
        return;
    CString what;
    what.Format(L"the model settings' smallest distance of the two heads, %s mm", armNumberText(mm).GetString());
    refuseUnfitValue(armJobFieldText(what, L"a head distance of " + armNumberText(field), 0, JOB_FIELD16_MAX,
                                     L"The heads' smallest distance takes " + rangeText(deviceRange::HEAD_DISTANCE) +
                                         L" mm."));
}

// Checks the values first, since put16 would otherwise cut off high bits unnoticed, and then
// settles m_uLaserMode before building the command.
void CKArmRunnerBase::writeLaserPara(bool pwmJob)
{
    if (const CString refused = armFrequencyRefusal(m_device.laserFrequency); !refused.IsEmpty())
        refuseUnfitValue(refused);
    // Percent on a scale of 250, rounded: 30 % gives 75. The same expression fills the field
    // below, so the check and the stored value can't differ.
    const double preEnergy = std::trunc(m_device.preEnergy * 250.0 / 100.0 + 0.5);
    if (!(preEnergy >= 0.0 && preEnergy <= JOB_FIELD16_MAX)) {
        CString what;
        what.Format(L"the laser parameters' \"Laserpreeergy\" of %s %%", armNumberText(m_device.preEnergy).GetString());
        refuseUnfitValue(armJobFieldText(what, L"a pre-burning level of " + armNumberText(preEnergy), 0,
                                         JOB_FIELD16_MAX, L"The pre-burning energy takes " +
                                                              rangeText(deviceRange::PRE_ENERGY) + L" %."));
    }
    // Laser type 1 wins over the control setting. The control setting matters only for type 0,
    // where 1 selects mode 1; other combinations give mode 0.
    if (m_device.laserType == 1)
        m_uLaserMode = 2;
    else if (m_device.laserType == 0 && m_device.laserControl == 1)
        m_uLaserMode = 1;
    else
        m_uLaserMode = 0;
    const double p = m_device.pwmPeriod();
    BYTE b[13] = {KMCMD_LASER_PARA};
    b[1] = m_device.laserControl != 0 ? 1 : 0;
    put16(b + 2, trunc32(p + 0.5));
    put16(b + 4, trunc32(m_device.preEnergy * 250.0 / 100.0 + 0.5));
    put16(b + 6, pwmJob ? 1 : 0);
    // The length of one step of the 250-step power scale: a period of 500 gives 2.0.
    putFloat(b + 8, static_cast<float>(p / 250.0));
    writeCommand(b, sizeof b);
}

void CKArmRunnerBase::writeLaserEnergy(double percent)
{
    BYTE b[3] = {KMCMD_LASER_ENERGY};
    // On the 250 scale the value is capped, so 100 % and anything above give 250, and fractions
    // are cut off. The 255 scale rounds instead: 50 % gives 127.5 + 0.5 = 128.
    if (m_device.laserType == 1 || m_device.laserControl == 1)
        b[1] = static_cast<BYTE>(trunc32(std::min(2.5 * percent, 250.0)));
    else
        b[1] = static_cast<BYTE>(trunc32(percent * 255.0 / 100.0 + 0.5));
    writeCommand(b, sizeof b);
}

void CKArmRunnerBase::writeEnergyTable()
{
    // The first 20 levels go into a byte each.
    for (int i = 0; i < 20; ++i) {
        // Checked before the cast below, which would turn a level of 256 into 0. Entry i belongs
        // to 5·i percent, so these twenty cover 0 to 95 %.
        const int level = m_device.energyTable[i];
        if (level < 0 || level > 255) {
            CString what;
            what.Format(L"the power table's level of %d%% of %d", 5 * i, level);
            refuseUnfitValue(armJobFieldText(what, L"a power level of " + armNumberText(level), 0, 255,
                                             L"The power table takes " +
                                                 rangeText(deviceRange::POWER_TABLE_VALUE) + L"."));
        }
    }
    BYTE b[29] = {KMCMD_ENERGY_TABLE};
    b[1] = getLaserMode();
    for (int i = 0; i < 20; ++i)
        b[4 + i] = static_cast<BYTE>(m_device.energyTable[i]);
    // The twenty-first level takes a 32-bit field and is therefore not held to the byte range
    // checked above.
    put32(b + 24, static_cast<uint32_t>(m_device.energyTable[20]));
    writeCommand(b, sizeof b);
}

void CKArmRunnerBase::writeTimeBase()
{
    // Either value 0 makes every acceleration of the job 0 (the factor holds
    // 2^range - 1 and the repeat count), so the job's range starts at 1.
    const CKRange& r = deviceRange::ARM_TIME_BASE;
    // Both values are checked before any byte is written, and the message names the setting that
    // has to be changed.
    for (const auto& [name, value] : {std::pair{L"ArmAccelTimerRange", m_iAccelTimerRange},
                                      std::pair{L"ArmAccelTimerRepeatTime", m_iAccelRepeat}}) {
        if (value < r.low || value > r.high) {
            CString what;
            what.Format(L"the setting \"%s\" of %d", name, value);
            throw CKException(armJobFieldText(what, L"a time base of " + armNumberText(value), r.low, r.high,
                                              L"The setting takes " + rangeText(r) + L"."));
        }
    }
    BYTE b[7] = {KMCMD_AD_TIME_BASE};
    b[1] = getLaserMode();
    put16(b + 2, static_cast<uint32_t>(m_iAccelTimerRange));
    put16(b + 4, static_cast<uint32_t>(m_iAccelRepeat));
    writeCommand(b, sizeof b);
}

void CKArmRunnerBase::writeDeviceParams()
{
    // Axes the device doesn't have are skipped in the check and stored as 0 below, so leftover
    // values for a missing Z or U axis can't stop a job.
    const struct {
        const wchar_t* axis;
        bool used;
        double rl, rp;
    } axes[] = {{L"X", true, m_device.xRl, m_device.xRp},
                {L"Z", m_device.hasZ, m_device.realZRl, m_device.zRp},
                {L"Y", true, m_device.yRl, m_device.yRp},
                {L"U", m_device.hasU, m_device.uRl, m_device.uRp}};
    for (const auto& a : axes) {
        if (!a.used)
            continue;
        if (const CString refused = armAxisRefusal(a.axis, a.rl, a.rp); !refused.IsEmpty())
            refuseUnfitValue(refused);
    }
    BYTE b[13] = {KMCMD_DEVICE_PARA};
    b[1] = getLaserMode();
    put16(b + 4, axisPara(m_device.xRl, m_device.xRp));
    put16(b + 6, m_device.hasZ ? axisPara(m_device.realZRl, m_device.zRp) : 0);
    put16(b + 8, axisPara(m_device.yRl, m_device.yRp));
    put16(b + 10, m_device.hasU ? axisPara(m_device.uRl, m_device.uRp) : 0);
    writeCommand(b, sizeof b);
}

void CKArmRunnerBase::writeFileEnd()
{
    BYTE b[9] = {KMCMD_FILE_END};
    b[1] = getLaserMode();
    // Asking for the word with the laser off also clears the laser bits in m_uFlagWord itself, not
    // just in this command.
    put32(b + 4, flagWordFor(false));
    writeCommand(b, sizeof b);
}

void CKArmRunnerBase::writeStartCut()
{
    BYTE b[9] = {KMCMD_START_CUT};
    // The block starts with the travel to its first point: the laser bits
    // the last laser-on move left in the flag word are no request for the
    // laser here.
    uint32_t word = m_uFlagWord & ~(ARM_FLAG_LEFT_LASER | ARM_FLAG_RIGHT_LASER);
    // All four axis bits are set in the local copy; m_uFlagWord keeps its axis selection for later
    // commands.
    setAxisFlags(false, false, false, false, word);
    put32(b + 4, word);
    writeCommand(b, sizeof b);
    m_iBlockByteCount += 9;
}

void CKArmRunnerBase::writeStartEngrave()
{
    BYTE b[9] = {KMCMD_START_ENGRAVE};
    // As for the start of a cut: the rows switch the laser themselves.
    uint32_t word = m_uFlagWord & ~(ARM_FLAG_LEFT_LASER | ARM_FLAG_RIGHT_LASER);
    setAxisFlags(false, false, false, false, word);
    put32(b + 4, word);
    writeCommand(b, sizeof b);
}

// Waits by sending a constant-speed command with no axis selected, long enough in pulses to fill
// the time. Returns false with nothing written and the flag word untouched when the wait can't be
// expressed or is shorter than one pulse.
bool CKArmRunnerBase::writeDwell(double ms, int laserArg, double speed)
{
    const uint32_t v = toSpeedValue(speed * m_dPulsesPerMmX);
    // Below one pulse per step the pulse time has no meaning.
    if (v < 65536u)
        return false;
    // The speed value has 16 fractional bits, so v >> 16 is the whole pulses per step, at least 1
    // after the check above. With a range of 15, a clock of 10 and 4 pulses per step, a pulse
    // lasts 32768·10/4 = 81920 ns.
    const uint64_t timeNs = (static_cast<uint64_t>(1) << m_iAccelTimerRange) * static_cast<uint64_t>(m_iSystemClock) /
                            (v >> 16);
    if (timeNs == 0)
        return false;
    // The pulse count is rounded down: 100 ms at 81920 ns per pulse gives 1220. The zero test
    // above protects this division.
    const uint32_t count = trunc32(ms * 1e6 / static_cast<double>(timeNs));
    if (count == 0)
        return false;
    BYTE b[23] = {KMCMD_CONSTANT};
    b[1] = getLaserMode();
    put16(b + 2, 1000);
    // This stores the laser state in m_uFlagWord for later commands, while the axis bits on the
    // next line change only the copy.
    uint32_t word = flagWordFor(laserArg != 0);
    setAxisFlags(false, false, false, false, word);
    put32(b + 4, word);
    put32(b + 8, count);
    put32(b + 12, 0);
    put32(b + 16, v);
    put16(b + 20, trunc32(m_fPowerLevel));
    writeCommand(b, sizeof b);
    m_iBlockByteCount += 23;
    ++m_iMotionCount;
    return true;
}

namespace {

// Shared by the direct and the rewriting path, so both give the same layout and length. Power goes
// onto the 250 scale, 40 % becoming 100, and the two speeds are converted from per second to per
// minute and rounded.
void buildBlockPara(BYTE b[21], bool engraving, float percent, int speed, double vmax, double vmin)
{
    std::memset(b, 0, 21);
    b[0] = KMCMD_BLOCK_PARA;
    b[1] = engraving ? 1 : 0;
    put16(b + 2, 1);
    putFloat(b + 4, percent * 250.0f / 100.0f);
    put32(b + 8, static_cast<uint32_t>(speed));
    put32(b + 12, trunc32(vmax * 60.0 + 0.5));
    put32(b + 16, trunc32(vmin * 60.0 + 0.5));
    fillChecksum(b, 21);
}

} // namespace

void CKArmRunnerBase::writeBlockPara(bool engraving, float percent, int speed, double vmax, double vmin)
{
    BYTE b[21];
    buildBlockPara(b, engraving, percent, speed, vmax, vmin);
    write(b, sizeof b);
    m_iBlockByteCount += 21;
}

// Reserves the space of a block parameter command whose values are known only after the block is
// done. Its bytes count towards the file and block sizes but not the job checksum;
// rewriteBlockPara supplies the final bytes.
void CKArmRunnerBase::writeBlockParaPlaceholder()
{
    BYTE b[21] = {KMCMD_BLOCK_PARA};
    fillChecksum(b, sizeof b);
    const bool off = isChecksumOff();
    setChecksumOff(true);
    write(b, sizeof b);
    setChecksumOff(off);
    m_iBlockByteCount += 21;
}

// Writes at the sink's current position and doesn't seek, so the caller must first move to the
// placeholder and afterwards back to the end.
void CKArmRunnerBase::rewriteBlockPara(bool engraving, float percent, int speed, double vmax, double vmin)
{
    BYTE b[21];
    buildBlockPara(b, engraving, percent, speed, vmax, vmin);
    const int count = m_iByteCount;
    const int sinkCount = m_pSink->getByteCount();
    write(b, sizeof b);
    // The placeholder was already counted, so both byte counts return to their earlier values;
    // otherwise the file size in the file start would be 21 too large.
    m_iByteCount = count;
    m_pSink->setByteCount(sinkCount);
}

void CKArmRunnerBase::writeCloseCurveNo(int index)
{
    BYTE b[9] = {KMCMD_CLOSE_CURVE_NO};
    b[1] = getLaserMode();
    put32(b + 4, static_cast<uint32_t>(index));
    writeCommand(b, sizeof b);
}

void CKArmRunnerBase::writePreviewStart()
{
    BYTE b[3] = {KMCMD_PREVIEW_START};
    writeCommand(b, sizeof b);
    m_bPreviewSection = true;
}

void CKArmRunnerBase::writePreviewEnd(uint16_t count)
{
    BYTE b[5] = {KMCMD_PREVIEW_END};
    put16(b + 2, count);
    writeCommand(b, sizeof b);
    m_bPreviewSection = false;
}

void CKArmRunnerBase::writeCenterPoint()
{
    BYTE b[3] = {KMCMD_CENTER_POINT};
    writeCommand(b, sizeof b);
}

void CKArmRunnerBase::writeGraphCharacter()
{
    BYTE b[4] = {KMCMD_GRAPH_CHARACTER, X_GRAPH_POINT, Y_GRAPH_POINT};
    writeCommand(b, sizeof b);
}

// Sends one bit per pixel with no padding between rows. The stride is used only for stepping
// through the source, so a negative one works too if bits points at the row to be sent first.
void CKArmRunnerBase::writeThumbnailBits(const BYTE* bits, int stride)
{
    for (int row = 0; row < Y_GRAPH_POINT; ++row)
        write(bits + static_cast<ptrdiff_t>(row) * stride, X_GRAPH_POINT / 8);
}

// ---- Engraving rows ----

bool CKArmRunnerBase::startEngraveRowX(double speed, double startSpeed, const CKPoint& target, double accel)
{
    return startEngraveRow(0, speed, startSpeed, target, accel);
}

bool CKArmRunnerBase::startEngraveRowY(double speed, double startSpeed, const CKPoint& target, double accel)
{
    return startEngraveRow(1, speed, startSpeed, target, accel);
}

// Opens a row along one axis: 0 is X, anything else Y. Returns false and writes no command when
// the target is less than half a pulse away; the position then stays unchanged.
bool CKArmRunnerBase::startEngraveRow(int axis, double speed, double startSpeed, const CKPoint& target, double accel)
{
    // The row sum starts afresh here and gathers only the run commands and the row end. The row
    // start command goes through writeCommand and isn't part of it.
    m_uRowSum = 0;
    const double ppm = axis == 0 ? m_dPulsesPerMmX : m_dPulsesPerMmY;
    double& current = axis == 0 ? m_ptCurrent.x : m_ptCurrent.y;
    const double to = axis == 0 ? target.x : target.y;
    const int64_t p = static_cast<int64_t>(roundHalfAwayFromZero((to - current) * ppm));
    if (p == 0)
        return false;
    const uint32_t magnitude = static_cast<uint32_t>(p < 0 ? -p : p);
    BYTE b[39] = {KMCMD_ENGRAVE_ROW_START};
    b[1] = getLaserMode();
    put32(b + 4, flagWordFor(!m_bRowStartLaserOff));
    // The signed distance goes into the field of the moving axis, negative as two's complement;
    // the other axis's field stays 0.
    put32(b + (axis == 0 ? 8 : 12), static_cast<uint32_t>(p));
    const uint32_t vs = toSpeedValue(startSpeed * ppm);
    uint32_t v = toSpeedValue(speed * ppm);
    const uint32_t a = toAccelValue(accel * ppm);
    const uint32_t d = limitPeakSpeed(v, vs, vs, magnitude, a);
    put32(b + 16, vs);
    put32(b + 20, v);
    put32(b + 24, vs);
    // The slowing distance d is held to half the row, rounded up. For 1001 pulses the cap is 501:
    // d = 200 stores 801, and d = 600 stores 500.
    put32(b + 28, magnitude - std::min((magnitude + 1u) / 2u, d));
    put32(b + 32, a);
    put16(b + 36, trunc32(m_fPowerLevel));
    writeCommand(b, sizeof b);
    ++m_iRowCount;
    // The position advances by the whole pulses sent, not to the target, so rounding doesn't build
    // up. At 100 pulses per mm, a move from 0 to 10.004 ends at 10.00.
    current += static_cast<double>(p) / ppm;
    return true;
}

void CKArmRunnerBase::addEngraveSpan(const CKPoint& target, bool laserOn, double speed, int powerIndex,
                                     double shorten)
{
    addSpan(0, target, laserOn, speed, powerIndex, shorten);
}

void CKArmRunnerBase::addEngraveSpanY(const CKPoint& target, bool laserOn, double speed, int powerIndex,
                                      double shorten)
{
    addSpan(1, target, laserOn, speed, powerIndex, shorten);
}

void CKArmRunnerBase::addSpan(int axis, const CKPoint& target, bool laserOn, double speed, int powerIndex,
                              double shorten)
{
    const double ppm = axis == 0 ? m_dPulsesPerMmX : m_dPulsesPerMmY;
    double& current = axis == 0 ? m_ptCurrent.x : m_ptCurrent.y;
    const double to = axis == 0 ? target.x : target.y;
    double d = std::fabs(to - current);
    const double merge = m_pSettings != nullptr ? m_pSettings->m_dMergToLerance : 0.00005;
    // A span this short is dropped without moving the position, so its length falls to the next
    // span instead of being lost. The same holds for the test below one pulse.
    if (d < merge)
        return;
    d *= ppm;
    if (d < 1.0)
        return;
    if (m_pSettings != nullptr && m_pSettings->m_bEngraveCountPulses)
        countRun(trunc32(d));
    const double n = std::trunc(d);
    const CKPoint from = m_ptCurrent;
    // Only whole pulses are taken: at 100 pulses per mm, 0.257 mm gives 25 pulses and the position
    // 0.25. The remaining 0.007 mm is included in the distance of the next span.
    current += (to > current ? 1.0 : -1.0) * n / ppm;
    drawPreviewMove(from, m_ptCurrent, laserOn, powerIndex < 0 ? 15 : powerIndex);
    addMoveStatistics(from, m_ptCurrent, true, MOVE_CONSTANT, 0.0, speed, 0.0, 0.0);
    // Shortening affects only the run that is sent; position, preview and statistics already cover
    // the full span. With 25.7 pulses at 100 per mm, a shortening of 0.05 mm leaves 20.
    const double queued = shorten != 0.0 ? std::trunc(d - shorten * ppm) : n;
    if (queued <= 0.0)
        return;
    // The power stays at -1 outside grey-level engraving, where the run commands carry no energy
    // byte.
    int power = -1;
    if (m_bGreyLevel)
        power = static_cast<int>(m_uGreyLevels[std::clamp(powerIndex, 0, 15)]);
    queueEngraveRun(queued > 2147483647.0 ? 2147483647 : static_cast<int>(queued), laserOn, power);
}

// The list holds the run until flushEngraveLines takes it out, and the write functions delete it
// after sending. The pointer must not be kept beyond the flush.
void CKArmRunnerBase::queueEngraveRun(int pulses, bool laserOn, int power)
{
    auto* run = new CKArmEngraveLine(pulses, laserOn ? 1 : 0, power);
    m_EngraveLines.AddTail(run);
    runQueued(run);
}

// The 16 levels are copied, so the caller's array needn't outlive the call. Spans already queued
// keep the power they were given.
void CKArmRunnerBase::setGreyLevels(const uint32_t levels[16]) { std::copy(levels, levels + 16, m_uGreyLevels); }

// Empties the queue in order, choosing the shortest form that holds the next run, and ends the row
// even if nothing was queued. Groups stop at 256 runs because the command stores the count less
// one in a byte.
void CKArmRunnerBase::flushEngraveLines()
{
    CKArmEngraveLine* group[256];
    auto head = [this] { return static_cast<CKArmEngraveLine*>(m_EngraveLines.GetHead()); };
    auto take = [this] { return static_cast<CKArmEngraveLine*>(m_EngraveLines.RemoveHead()); };
    while (!m_EngraveLines.IsEmpty()) {
        const uint32_t p = static_cast<uint32_t>(head()->m_iPulses);
        int n = 0;
        if (p < 128) {
            while (!m_EngraveLines.IsEmpty() && n < 256 && static_cast<uint32_t>(head()->m_iPulses) < 128)
                group[n++] = take();
            writeEngraveLineBytes(group, n);
        } else if (p > 32767) {
            // Tested before the run is taken from the list, so on an exception it still belongs to
            // the list. A negative count, read as unsigned, also lands in this branch.
            if (p > MAX_ENGRAVE_RUN)
                throw CKException("Engrave line too long.");
            group[n++] = take();
            writeEngraveLineWords(group, n);
        } else {
            group[n++] = take();
            int64_t previous = p;
            while (!m_EngraveLines.IsEmpty() && n < 256) {
                const int64_t next = static_cast<uint32_t>(head()->m_iPulses);
                // Only 6 bits hold a difference, hence the limit of 63. Each run is compared with
                // the one before it, not with the first, so 150, 100, 40 stays one group with
                // differences of 50 and 60, even though two of the runs would fit the byte form.
                if (next - previous > 63 || previous - next > 63)
                    break;
                group[n++] = take();
                previous = next;
            }
            writeEngraveLineHalfwords(group, n);
        }
    }
    writeEngraveRowEnd();
}

namespace {

BYTE laserBit(const CKArmEngraveLine* r, int shift) { return static_cast<BYTE>((r->m_iLaser != 0 ? 1 : 0) << shift); }

BYTE energyOf(const CKArmEngraveLine* r) { return static_cast<BYTE>(r->m_iPower & 0xFF); }

} // namespace

void CKArmRunnerBase::writeEngraveLineBytes(CKArmEngraveLine* const* runs, int count)
{
    BYTE b[4 + 2 * 256];
    int k = 0;
    const BYTE n = static_cast<BYTE>(count - 1);
    if (m_bGreyLevel) {
        b[k++] = KMCMD_ENGRAVE_LINE_ENERGY_BYTE;
        b[k++] = n;
        for (int i = 0; i < count; ++i) {
            b[k++] = energyOf(runs[i]);
            // Bit 7 is the laser and the low seven bits are the pulses: 100 pulses with the laser
            // on give 228. The mask loses nothing, as the flush puts only runs below 128 here.
            b[k++] = static_cast<BYTE>(laserBit(runs[i], 7) + (runs[i]->m_iPulses & 0x7F));
        }
    } else {
        b[k++] = KMCMD_ENGRAVE_LINE_BYTE;
        b[k++] = n;
        for (int i = 0; i < count; ++i)
            b[k++] = static_cast<BYTE>(laserBit(runs[i], 7) + (runs[i]->m_iPulses & 0x7F));
    }
    // The bytes are added to the row sum before they are written, so the row end can store the sum
    // of exactly what was sent.
    addRowSum(b, k);
    write(b, k);
    for (int i = 0; i < count; ++i)
        delete runs[i];
}

void CKArmRunnerBase::writeEngraveLineHalfwords(CKArmEngraveLine* const* runs, int count)
{
    BYTE b[6 + 2 * 256];
    int k = 0;
    // Bit 15 is the laser, leaving 15 bits for the length: 1000 pulses with the laser on give
    // 33768.
    const uint32_t first = static_cast<uint32_t>(runs[0]->m_iLaser != 0 ? 32768 : 0) +
                           static_cast<uint32_t>(runs[0]->m_iPulses & 0x7FFF);
    // A single run has its own command without a count. Its second byte holds the energy in
    // grey-level work and 0 otherwise.
    if (count == 1) {
        b[k++] = m_bGreyLevel ? KMCMD_ENGRAVE_LINE_ENERGY_HALFWORD : KMCMD_ENGRAVE_LINE_HALFWORD;
        b[k++] = m_bGreyLevel ? energyOf(runs[0]) : 0;
        put16(b + k, first);
        k += 2;
    } else {
        const BYTE n = static_cast<BYTE>(count - 1);
        if (m_bGreyLevel) {
            b[k++] = KMCMD_ENGRAVE_LINE_ENERGY_HALFWORD_DELTA;
            b[k++] = n;
            b[k++] = energyOf(runs[0]);
            b[k++] = 0;
        } else {
            b[k++] = KMCMD_ENGRAVE_LINE_HALFWORD_DELTA;
            b[k++] = n;
        }
        put16(b + k, first);
        k += 2;
        for (int i = 1; i < count; ++i) {
            const int delta = runs[i]->m_iPulses - runs[i - 1]->m_iPulses;
            // Bit 7 is the laser, bit 6 marks a shorter run, and the low six bits hold the size of
            // the difference. Going from 200 to 170 pulses with the laser on gives 128 + 64 + 30 =
            // 222.
            const BYTE code = static_cast<BYTE>(laserBit(runs[i], 7) + (delta < 0 ? 64 : 0) + (delta < 0 ? -delta : delta));
            if (m_bGreyLevel)
                b[k++] = energyOf(runs[i]);
            b[k++] = code;
        }
    }
    addRowSum(b, k);
    write(b, k);
    for (int i = 0; i < count; ++i)
        delete runs[i];
}

void CKArmRunnerBase::writeEngraveLineWords(CKArmEngraveLine* const* runs, int count)
{
    for (int i = 0; i < count; ++i) {
        const uint32_t p = static_cast<uint32_t>(runs[i]->m_iPulses);
        BYTE b[5];
        // The length takes 27 bits: three go into the command byte beside the laser bit, and 24
        // into the next three bytes. This needs the low four bits of both command codes to be
        // free. 40000 pulses with the laser on add 8 to the code and are followed by 40 9C 00 in
        // hex.
        const BYTE high = static_cast<BYTE>(laserBit(runs[i], 3) + ((p >> 24) & 7));
        b[0] = static_cast<BYTE>((m_bGreyLevel ? KMCMD_ENGRAVE_LINE_ENERGY_WORD : KMCMD_ENGRAVE_LINE_WORD) + high);
        b[1] = static_cast<BYTE>(p & 0xFF);
        b[2] = static_cast<BYTE>((p >> 8) & 0xFF);
        b[3] = static_cast<BYTE>((p >> 16) & 0xFF);
        int k = 4;
        if (m_bGreyLevel)
            b[k++] = energyOf(runs[i]);
        addRowSum(b, k);
        write(b, k);
        delete runs[i];
    }
}

void CKArmRunnerBase::writeEngraveRowEnd()
{
    BYTE b[4] = {KMCMD_ENGRAVE_ROW_END, 0};
    // The row end's first two bytes belong to the sum and must be added before it is stored; the
    // sum's own two bytes don't count.
    addRowSum(b, 2);
    put16(b + 2, m_uRowSum & 0xFFFF);
    write(b, sizeof b);
}

// ---- Command flag word ----

void CKArmRunnerBase::initFlagWord(uint32_t& word) const
{
    word = ARM_FLAG_OUTPUT0 | ARM_FLAG_BLOWER;
    // Machine mode 1 starts with X and U selected, the others with X and Y.
    if (m_device.machineMode == 1)
        setAxisFlags(true, false, false, true, word);
    else
        setAxisFlags(true, true, false, false, word);
    setBit(word, 2, true);
    setBit(word, 4, false);
}

// Switches the laser bits in m_uFlagWord and returns the whole word, so the choice lasts beyond
// the current command. Callers wanting a temporary change work on a copy.
uint32_t CKArmRunnerBase::flagWordFor(bool laserOn)
{
    if (!laserOn) {
        m_uFlagWord &= ~(ARM_FLAG_LEFT_LASER | ARM_FLAG_RIGHT_LASER);
        return m_uFlagWord;
    }
    switch (m_iHeadType) {
    case 2:
        setLaserFlags(false, true, m_uFlagWord);
        break;
    // Head type 4 leaves the choice to the sub head: 1 for left, 2 for right, 4 for both. With
    // another sub head the laser bits stay as they were.
    case 4:
        if (m_iSubHeadType == 1)
            setLaserFlags(true, false, m_uFlagWord);
        else if (m_iSubHeadType == 2)
            setLaserFlags(false, true, m_uFlagWord);
        else if (m_iSubHeadType == 4)
            setLaserFlags(true, true, m_uFlagWord);
        break;
    default:
        setLaserFlags(true, false, m_uFlagWord);
        break;
    }
    return m_uFlagWord;
}

void CKArmRunnerBase::setLaserFlags(bool left, bool right, uint32_t& word)
{
    setBit(word, 23, left);
    setBit(word, 22, right);
}

void CKArmRunnerBase::getLaserFlags(bool& left, bool& right, uint32_t word)
{
    left = (word & ARM_FLAG_LEFT_LASER) != 0;
    right = (word & ARM_FLAG_RIGHT_LASER) != 0;
}

// The bits are inverted: a selected axis has its bit cleared and an unselected one has it set. All
// four are written, so an earlier selection doesn't survive.
void CKArmRunnerBase::setAxisFlags(bool x, bool y, bool z, bool u, uint32_t& word)
{
    setBit(word, 16, !x);
    setBit(word, 17, !y);
    setBit(word, 18, !z);
    setBit(word, 19, !u);
}

// Returns whether the state changed, which lets switchOutputBit2 skip the wait when the output
// already had the wanted state.
bool CKArmRunnerBase::switchBlower(bool on, uint32_t& word)
{
    const bool was = (word & ARM_FLAG_BLOWER) != 0;
    setBit(word, 2, on);
    return was != on;
}

void CKArmRunnerBase::switchOutputBit2(bool on, DWORD ms)
{
    // The switch must come first in the condition: it has to happen even for a wait of 0 ms. The
    // dwell is sent with the laser off, which also clears the laser bits of m_uFlagWord.
    if (switchBlower(on, m_uFlagWord) && ms != 0)
        writeDwell(ms, 0, m_device.idleSpeed);
}

void CKArmRunnerBase::applyOutputStep(int bit, bool high, bool delay, DWORD ms)
{
    setBit(m_uFlagWord, bit, high);
    // The wait keeps the laser on if either laser bit is set, so an output step doesn't interrupt
    // it. A bit number outside 0 to 31 changes nothing, but the wait still happens.
    if (delay)
        writeDwell(ms, (m_uFlagWord & (ARM_FLAG_LEFT_LASER | ARM_FLAG_RIGHT_LASER)) != 0 ? 1 : 0, 1000.0);
}

void CKArmRunnerBase::setBit(uint32_t& word, int bit, bool on)
{
    // Shifting by a negative amount or by 32 and more is undefined, so such bit numbers are
    // ignored; getBit reports them as 0.
    if (bit < 0 || bit > 31)
        return;
    if (on)
        word |= 1u << bit;
    else
        word &= ~(1u << bit);
}

void CKArmRunnerBase::getBit(uint32_t word, int bit, int& out)
{
    out = bit >= 0 && bit <= 31 ? static_cast<int>((word >> bit) & 1u) : 0;
}
