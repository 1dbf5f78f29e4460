#include "orvex/armctl/bamboo_runner.h"

#include "orvex/app/device.h"
#include "orvex/app/motor_setting.h"
#include "orvex/app/output_switch.h"
#include "orvex/armctl/arm_cmd_io.h"
#include "orvex/armctl/arm_job_commands.h"
#include "orvex/armctl/model_runner_support.h"
#include "orvex/armctl/arm_output_data.h"
#include "orvex/armctl/arm_packet.h"
#include "orvex/armctl/arm_ramps.h"
#include "orvex/armctl/socket_io_job_exporter.h"
#include "orvex/jobs/file_job_exporter.h"
#include "shapecore/model/exception.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using armjob::put16;
using armjob::put32;

namespace {

constexpr int FOCUS_TEST_BIT = 24;
constexpr double FOCUS_STEP_MM = 5.0;
constexpr double Z_SPEED = 20.0;  // mm/s of every Z move
constexpr int EXPECTED_SAMPLES = 210;
constexpr int ANSWER_SIZE = 13;
constexpr DWORD ANSWER_POLL_MS = 10;


int32_t rounded(double v) { return static_cast<int32_t>(roundHalfAwayFromZero(v)); }

} // namespace

// ---- Height map ----

bool CKZHeightMap::heightAt(const CKPoint& p, double& height) const
{
    if (rows < 2 || columns < 2 || static_cast<int>(heights.size()) < rows)
        return true;
    const double cstep = std::fabs(maximum.x - minimum.x) / (columns - 1);
    const double rstep = std::fabs(maximum.y - minimum.y) / (rows - 1);
    auto z = [&](int r, int c, double& out) {
        const std::vector<double>& row = heights[static_cast<size_t>(r)];
        if (static_cast<int>(row.size()) < columns)
            return false;
        out = row[static_cast<size_t>(c)];
        return true;
    };
    // Linear between the two grid lines around a coordinate.
    auto along = [](double t, double start, double step, int count, int& index, double& u) {
        index = step > 0.0 ? static_cast<int>((t - start) / step) : 0;
        index = std::clamp(index, 0, count - 2);
        u = step > 0.0 ? (t - start - index * step) / step : 0.0;
    };
    const bool xInside = p.x >= minimum.x && p.x <= maximum.x;
    const bool yInside = p.y >= minimum.y && p.y <= maximum.y;
    int col = 0, row = 0;
    double u = 0.0, v = 0.0, a = 0.0, b = 0.0, c = 0.0, d = 0.0;
    if (xInside && yInside) {
        along(p.x, minimum.x, cstep, columns, col, u);
        along(p.y, minimum.y, rstep, rows, row, v);
        if (!z(row, col, a) || !z(row, col + 1, b) || !z(row + 1, col, c) || !z(row + 1, col + 1, d))
            return true;
        const double low = a + (b - a) * u;
        const double high = c + (d - c) * u;
        height = low + (high - low) * v;
        return true;
    }
    if (!xInside) {
        // Left or right of the rectangle: along the first or last column.
        const int edge = p.x <= minimum.x ? 0 : columns - 1;
        if (p.y <= minimum.y) {
            z(0, edge, height);
        } else if (p.y >= maximum.y) {
            z(rows - 1, edge, height);
        } else {
            along(p.y, minimum.y, rstep, rows, row, v);
            if (z(row, edge, a) && z(row + 1, edge, b))
                height = a + (b - a) * v;
        }
        return true;
    }
    // Above or below with x inside: along the first or last row.
    const int edge = p.y <= minimum.y ? 0 : rows - 1;
    along(p.x, minimum.x, cstep, columns, col, u);
    if (z(edge, col, a) && z(edge, col + 1, b))
        height = a + (b - a) * u;
    return true;
}

// ---- Runner ----

CKArmBambRunner::CKArmBambRunner(CKDoc* doc, CWnd* owner, const CString& jobName, CKFileCachedJobExporter* file,
                                 CKSocketIOJobExporter* socket, CKSetting* settings, CKProgress* progress)
    : CKArmRunnerBase(doc, owner, jobName, file, settings, progress), m_pFile(file), m_pSocket(socket),
      m_clock([] { return std::time(nullptr); })
{
    useDevice(getDevice());
}

const CKScanParaSetting& CKArmBambRunner::scanSetting() const
{
    return armjob::modelRecord<CKScanParaSetting>(getDevice());
}

void CKArmBambRunner::useDevice(CKDevice* device)
{
    if (device == nullptr)
        return;
    CKArmRunnerBase::useDevice(device);
    const CKMotorSetting* z = device->getMotor(CKDevice::AXIS_Z);
    m_dZPulsesPerMm = z != nullptr && device->m_dRealZRl > 0.0 ? z->m_uiRp / device->m_dRealZRl : 0.0;
}

uint32_t CKArmBambRunner::flagWordFor(bool laserOn)
{
    setLaserFlags(laserOn, false, m_uFlagWord);
    return m_uFlagWord;
}

bool CKArmBambRunner::moveZ(double speed, double distance)
{
    int pulses = rounded(distance * m_dZPulsesPerMm);
    if (pulses == 0)
        return false;
    pulses += m_iZCarry;
    m_iZCarry = 0;
    m_iZPulseTotal += pulses;
    uint32_t word = flagWordFor(false) | ARM_FLAG_X_UNUSED | ARM_FLAG_Y_UNUSED | ARM_FLAG_U_UNUSED;
    word &= ~ARM_FLAG_Z_UNUSED;
    BYTE b[23] = {KMCMD_CONSTANT};
    b[1] = getLaserMode();
    put32(b + 4, word);
    put32(b + 8, static_cast<uint32_t>(pulses));
    put32(b + 12, 0);
    put32(b + 16, toSpeedValue(speed * m_dZPulsesPerMm));
    put16(b + 20, 0);
    writeCommand(b, sizeof b);
    ++m_iMotionCount;
    return true;
}

bool CKArmBambRunner::evaluateSamples(const BYTE* data, int length, uint16_t& value)
{
    if (data == nullptr || length != EXPECTED_SAMPLES + 2 || (length - 2) % 10 != 0)
        return false;
    uint16_t first[5] = {};
    uint32_t sum[5] = {};
    uint32_t count[5] = {};
    for (int k = 0; k < EXPECTED_SAMPLES / 2; ++k) {
        const uint16_t v = static_cast<uint16_t>(((data[2 * k] << 8) | data[2 * k + 1]) >> 4);
        for (int c = 0; c < 5; ++c) {
            // A cluster whose sum is 0 is empty: it takes the value as its first.
            if (sum[c] == 0)
                first[c] = v;
            if (sum[c] == 0 || std::abs(static_cast<int>(first[c]) - static_cast<int>(v)) < 10) {
                sum[c] += v;
                ++count[c];
                break;
            }
        }
    }
    // Each cluster is compared with its neighbour, not with the best so far.
    int choice = 0;
    for (int i = 1; i < 5; ++i) {
        if (count[i - 1] < count[i])
            choice = i;
    }
    value = count[choice] != 0 ? static_cast<uint16_t>(sum[choice] / count[choice]) : 0;
    uint32_t bytes = 0;
    for (int k = 0; k < EXPECTED_SAMPLES; ++k)
        bytes += data[k];
    const uint16_t stored = static_cast<uint16_t>(data[EXPECTED_SAMPLES] | (data[EXPECTED_SAMPLES + 1] << 8));
    return static_cast<uint16_t>(bytes & 0xFFFF) == stored;
}

uint32_t CKArmBambRunner::writeMeasurementJob(unsigned offsetMm)
{
    setBit(m_uFlagWord, 1, false);
    setBit(m_uFlagWord, 2, false);
    m_iByteCount = 0;
    m_iMotionCount = 0;
    m_iRowCount = 0;
    m_uChecksum = 0;
    m_dWorkSpeed = std::max(scanSetting().m_dScanSpeed / 60.0, idleSpeed());

    writeFileStartPlaceholder();
    writeTimeBase();
    if (offsetMm != 0)
        travelTo(CKPoint(m_ptCurrent.x + offsetMm, m_ptCurrent.y), idleSpeed(), m_dLowestSpeed);
    writeStartCut();

    setBit(m_uFlagWord, FOCUS_TEST_BIT, true);
    const int32_t step = rounded(FOCUS_STEP_MM * m_dPulsesPerMmX);
    BYTE focus[9] = {KMCMD_BAMBOO_TEST_FOCUS};
    focus[1] = 1;
    put32(focus + 4, static_cast<uint32_t>(step));
    writeCommand(focus, sizeof focus);

    // Two seconds of sampling: 100 mm of X pulses counted at 50 mm/s with no
    // axis in use.
    uint32_t word = m_uFlagWord;
    setLaserFlags(false, false, word);
    setAxisFlags(false, false, false, false, word);
    BYTE dwell[23] = {KMCMD_CONSTANT};
    dwell[1] = getLaserMode();
    put16(dwell + 2, 1000);
    put32(dwell + 4, word);
    put32(dwell + 8, static_cast<uint32_t>(20 * step));
    put32(dwell + 12, 0);
    put32(dwell + 16, toSpeedValue(50.0 * m_dPulsesPerMmX));
    put16(dwell + 20, static_cast<uint32_t>(static_cast<int>(m_fPowerLevel)));
    writeCommand(dwell, sizeof dwell);
    ++m_iMotionCount;

    setBit(m_uFlagWord, FOCUS_TEST_BIT, false);
    BYTE end[9] = {KMCMD_BAMBOO_TEST_END};
    end[1] = getLaserMode();
    put32(end + 4, flagWordFor(false));
    writeCommand(end, sizeof end);

    // The focus-test header over the placeholder.
    BYTE header[FILE_START_SIZE];
    CKArmFileStartValues values = fileStartValues();
    values.cutPower = 0.0f;
    values.engravePower = 0.0f;
    buildFileStart(values, header);
    header[0] = KMCMD_BAMBOO_TEST_START;
    header[1] = 0xEE;
    header[2] = header[3] = 0;
    std::memset(header + 16, 0, 20);
    for (int i = 0; i < m_sRunnerName.GetLength() && i < 20; ++i)
        header[16 + i] = static_cast<BYTE>(m_sRunnerName[i] & 0xFF);
    if (values.year == 0) {
        put16(header + 64, 0xFFFF);
        std::memset(header + 66, 0xFF, 5);
    }
    header[71] = 1;
    fillChecksum(header, FILE_START_SIZE);
    return finishFocusFile(header);
}

uint32_t CKArmBambRunner::finishFocusFile(const BYTE header[FILE_START_SIZE])
{
    for (int i = 0; i < FILE_START_SIZE; ++i)
        m_uChecksum += header[i];
    const bool off = isChecksumOff();
    setChecksumOff(true);
    BYTE sum[2];
    putInt(sum, static_cast<int>(m_uChecksum & 0xFFFF), 2);
    write(sum, 2);
    const uint32_t length = static_cast<uint32_t>(m_iByteCount);
    // Over the placeholder; the byte count keeps the bytes once.
    if (m_pSink->getLength() > 0) {
        const int count = m_iByteCount;
        seek(0, 0);
        write(header, FILE_START_SIZE);
        seekToEnd();
        m_iByteCount = count;
    }
    setChecksumOff(off);
    return length;
}

bool CKArmBambRunner::downloadJob(CKSocketIOJobExporter* socket, uint32_t length)
{
    if (socket == nullptr || m_pFile == nullptr)
        return false;
    CKArmOutputData download;
    return download.transferWithRetries(socket, m_pFile, getDevice(), m_sRunnerName, length);
}

bool CKArmBambRunner::readAnswer(CKSocketIOJobExporter* socket, int16_t& code, int32_t& length)
{
    BYTE packet[ANSWER_SIZE] = {};
    int received = 0;
    const std::time_t start = m_clock();
    for (;;) {
        const int status = socket->receiveShortPacket(packet, ANSWER_SIZE, received);
        if (status == 1)
            break;
        if (status != 0 || m_clock() - start > ANSWER_WAIT_S)
            return false;
        // A short pause on the runner's sleep (tests count it and move
        // their clock instead).
        sleepMs(ANSWER_POLL_MS);
    }
    if (received < ANSWER_SIZE)
        return false;
    code = static_cast<int16_t>(packet[6] | (packet[7] << 8));
    length = static_cast<int32_t>(static_cast<uint32_t>(packet[8]) | (static_cast<uint32_t>(packet[9]) << 8) |
                                  (static_cast<uint32_t>(packet[10]) << 16) |
                                  (static_cast<uint32_t>(packet[11]) << 24));
    return true;
}

bool CKArmBambRunner::runFocusMeasurement(CKSocketIOJobExporter* socket, unsigned offsetMm, uint16_t& value)
{
    m_samples = Samples::None;
    if (m_pSink == nullptr || !m_pSink->open())
        return false;
    const uint32_t length = writeMeasurementJob(offsetMm);
    if (!m_pSink->close())
        throw CKException("Failed to end.");
    if (!isOutputToFile() && !downloadJob(socket, length))
        return false;
    if (socket == nullptr)
        return false;
    int16_t code = 0;
    int32_t dataLength = 0;
    if (!readAnswer(socket, code, dataLength))
        return false;
    if (code == CODE_REFUSED || code == 1 || dataLength <= 0)
        return false;
    // Only the sample data is received: any other length fails before a
    // byte of it is read.
    if (dataLength != SAMPLE_BYTES)
        return false;
    BYTE data[SAMPLE_BYTES];
    CKArmCmdIO io(static_cast<UINT>(getDevice() != nullptr ? getDevice()->getNetSetting()->m_iTimeout : 2000));
    if (!io.receiveBytes(socket, data, SAMPLE_BYTES))
        return false;
    const bool good = evaluateSamples(data, SAMPLE_BYTES, value);
    m_samples = good ? Samples::Good : Samples::BadSum;
    return good;
}

bool CKArmBambRunner::runFocusTestJob(CKSocketIOJobExporter* socket)
{
    if (m_pSink == nullptr || !m_pSink->open())
        return false;
    m_maxima.cutSpeed = 500.0;
    m_maxima.engraveSpeed = 0.0;
    m_maxima.cutPower = 0.0f;
    m_maxima.engravePower = 0.0f;
    m_iByteCount = 0;
    m_iMotionCount = 0;
    m_iRowCount = 0;
    m_uChecksum = 0;
    writeFileStartPlaceholder();
    writeTimeBase();
    writeStartCut();
    moveZ(Z_SPEED, -static_cast<double>(scanSetting().m_iHeadUpDis));
    writeFileEnd();
    BYTE fileStart[FILE_START_SIZE];
    CKArmFileStartValues values = fileStartValues();
    buildFileStart(values, fileStart);
    const uint32_t length = finishFocusFile(fileStart);
    if (!m_pSink->close())
        return false;
    return downloadJob(socket, length);
}
