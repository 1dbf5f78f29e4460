/*
 * Writes jobs for a machine whose head can follow the height of the work with its Z axis, and
 * takes focus measurements. For a measurement, a sampling job is written and sent, and its answer
 * is reduced to one value. For engraving, the element's height map is chosen first; the base class
 * then writes the rows, and the hooks sample the map along each row, attach Z steps to the queued
 * lines and write them after the row's data. Current height, pulse total and pulse carry are
 * shared by Z moves and Z steps and must stay in agreement.
 */
#include "orvex/armctl/bamboo_runner.h"

#include "orvex/armctl/arm_cmd_io.h"
#include "orvex/armctl/arm_job_commands.h"
#include "orvex/armctl/arm_output_data.h"
#include "orvex/armctl/arm_packet.h"
#include "orvex/armctl/engrave_rows.h"
#include "orvex/armctl/model_runner_support.h"
#include "orvex/armctl/socket_io_job_exporter.h"
#include "orvex/document/bitmap.h"
#include "orvex/document/element_types.h"
#include "orvex/document/engrave_area.h"
#include "orvex/jobs/file_job_exporter.h"
#include "orvex/jobs/planner_records.h"
#include "orvex/jobs/speed_ramps.h"
#include "orvex/settings/device.h"
#include "orvex/settings/motor_setting.h"
#include "orvex/settings/output_switch.h"
#include "platform/file.h"
#include "platform/message_box.h"
#include "shapecore/model/element.h"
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
// Counted in bytes: 210 bytes hold 105 samples of two bytes, and two checksum bytes follow them.
constexpr int EXPECTED_SAMPLES = 210;
constexpr int ANSWER_SIZE = 13;
constexpr DWORD ANSWER_POLL_MS = 10;
constexpr double FOLLOW_THRESHOLD_MM = 0.5;
using namespace element_types;
// The diagnostic files of a raster area; "C:\" is the dump folder.
const wchar_t* const DIAGNOSTIC_NAMES[] = {L"C:\\outputZ.txt", L"C:\\outputZwithPos.txt", L"C:\\realOutputZ.txt",
                                           L"C:\\realOutputZPos.txt", L"C:\\zPulseOut.txt"};


int32_t rounded(double v) { return static_cast<int32_t>(roundHalfAwayFromZero(v)); }

} // namespace

// ---- Runner ----

CKArmBambRunner::CKArmBambRunner(CKDoc* doc, const CString& jobName, CKFileCachedJobExporter* file,
                                 CKSocketIOJobExporter* socket, CKSetting* settings, CKProgress* progress)
    : CKArmRunnerBase(doc, jobName, file, settings, progress), m_pSocket(socket),
      m_pScan(&m_ownScan), m_clock([] { return std::time(nullptr); })
{
    useDevice(getDevice());
}

CKArmBambRunner::~CKArmBambRunner() { closeDiagnostics(); }

void CKArmBambRunner::useDevice(CKDevice* device)
{
    if (device == nullptr)
        return;
    CKArmRunnerBase::useDevice(device);
    const CKMotorSetting* z = device->getMotor(CKDevice::AXIS_Z);
    // Without a Z motor or a positive travel per revolution the factor is 0, and moveZ then writes
    // nothing. 4000 pulses per revolution over 5 mm give 800 pulses per mm.
    m_dZPulsesPerMm = z != nullptr && device->m_dRealZRl > 0.0 ? z->m_uiRp / device->m_dRealZRl : 0.0;
    auto* own = dynamic_cast<CKScanParaSetting*>(device->getAdvancedSetting());
    // The scan settings are the device's if it has them, otherwise the runner's own, so m_pScan
    // has to be set again whenever the device changes.
    m_pScan = own != nullptr ? own : &m_ownScan;
    // A focusing head on a machine in the rotary mode: the U axis turns the
    // work in place of Y (Y not in use, U in use), so Y distances are counted
    // in the U motor's pulses (its pulses per revolution over its travel per
    // revolution) and the larger axis factor takes them into account.
    if (hasFocusHead(*device) && device->m_iMachineMode == 1) {
        setBit(m_uFlagWord, 17, true);
        setBit(m_uFlagWord, 19, false);
        setPulsesPerMm(getPulsesPerMmX(), getPulsesPerMmU());
    }
}

bool CKArmBambRunner::hasFocusHead(const CKDevice& device) const { return device.hasFocusHead(); }

uint32_t CKArmBambRunner::flagWordFor(bool laserOn)
{
    setLaserFlags(laserOn, false, m_uFlagWord);
    return m_uFlagWord;
}

// Gives false when the distance itself rounds to 0 pulses; the carry then waits for a later move.
// At 800 pulses per mm, 0.5 mm is 400 pulses, and a carry of -3 makes it 397. Updating
// m_dCurrentHeight is left to the caller.
bool CKArmBambRunner::moveZ(double speed, double distance)
{
    int pulses = rounded(distance * m_dZPulsesPerMm);
    if (pulses == 0)
        return false;
    pulses += m_iZCarry;
    m_iZCarry = 0;
    m_iZPulseTotal += pulses;
    // The axis bits are changed in a copy, so the next command finds the X, Y and U axes as they
    // were. The Z pulses take the first distance field, and the second stays 0.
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

// The result tells whether the checksum matched; value is filled in either case, except when the
// data is null or of the wrong length.
bool CKArmBambRunner::evaluateSamples(const BYTE* data, int length, uint16_t& value)
{
    if (data == nullptr || length != EXPECTED_SAMPLES + 2 || (length - 2) % 10 != 0)
        return false;
    uint16_t first[5] = {};
    uint32_t sum[5] = {};
    uint32_t count[5] = {};
    for (int k = 0; k < EXPECTED_SAMPLES / 2; ++k) {
        // High byte first, with the lowest four bits dropped: 0x12 0x34 gives 0x123, or 291.
        const uint16_t v = static_cast<uint16_t>(((data[2 * k] << 8) | data[2 * k + 1]) >> 4);
        for (int c = 0; c < 5; ++c) {
            // A cluster whose sum is 0 is empty: it takes the value as its first.
            if (sum[c] == 0)
                first[c] = v;
            // The first cluster that fits takes the value, and its first member stays the
            // yardstick: after 300, 309 joins and 310 goes on to the next cluster. A value that
            // fits none of the five is left out.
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
    // Counters and checksum start from zero before the first byte goes out, because
    // finishFocusFile takes the file's sum and length from them.
    m_iByteCount = 0;
    m_iMotionCount = 0;
    m_iRowCount = 0;
    m_uChecksum = 0;
    // The scan speed is per minute: 1200 gives 20 mm/s, raised to the idle speed if that is
    // higher.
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
    // At most 20 characters, each cut to its low byte; a shorter name leaves zeros behind it.
    for (int i = 0; i < m_sRunnerName.GetLength() && i < 20; ++i)
        header[16 + i] = static_cast<BYTE>(m_sRunnerName[i] & 0xFF);
    if (values.year == 0) {
        put16(header + 64, 0xFFFF);
        std::memset(header + 66, 0xFF, 5);
    }
    header[71] = 1;
    // Has to follow the last change of the header, or its sum would not match its bytes.
    fillChecksum(header, FILE_START_SIZE);
    return finishFocusFile(header);
}

// Appends the two-byte sum and puts the header over the placeholder. The header's bytes are added
// to the sum by hand, and the checksum is switched off meanwhile so that neither the sum itself
// nor the header is counted by the writes. The returned length includes the two sum bytes.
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
    // The sink of the constructor, unless a whole run has replaced it.
    auto* file = dynamic_cast<CKFileCachedJobExporter*>(m_pSink);
    if (socket == nullptr || file == nullptr)
        return false;
    CKArmOutputData download;
    return download.transferWithRetries(socket, file, getDevice(), m_sRunnerName, length);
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
        // Status 0 means that nothing complete has come yet; it is tried again until the time is
        // up. Another status gives up at once.
        if (status != 0 || m_clock() - start > ANSWER_WAIT_S)
            return false;
        // A short pause on the runner's sleep (tests count it and move
        // their clock instead).
        sleepMs(ANSWER_POLL_MS);
    }
    if (received < ANSWER_SIZE)
        return false;
    // The code is in bytes 6 and 7, the length in bytes 8 to 11, low byte first: D4 00 00 00 is
    // 212.
    code = static_cast<int16_t>(packet[6] | (packet[7] << 8));
    length = static_cast<int32_t>(static_cast<uint32_t>(packet[8]) | (static_cast<uint32_t>(packet[9]) << 8) |
                                  (static_cast<uint32_t>(packet[10]) << 16) |
                                  (static_cast<uint32_t>(packet[11]) << 24));
    return true;
}

bool CKArmBambRunner::runFocusMeasurement(CKSocketIOJobExporter* socket, unsigned offsetMm, uint16_t& value)
{
    // m_samples stays at None for a failure before the data is complete, so a caller can tell a
    // missing answer from one with a wrong checksum. A job file that cannot be closed throws
    // instead of returning false.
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

// Writes a job with a single Z move, by minus the head lift, and sends it. Unlike the measurement,
// no sample data is read afterwards.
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

// ---- Focus following ----

void CKArmBambRunner::followZ(double height, int direction)
{
    if (!m_bFollowing || direction == 0)
        return;
    // Small changes leave m_dCurrentHeight as it is, so they add up until the threshold is passed:
    // from 10.0, a height of 10.4 is ignored and 10.6 causes a move of 0.6.
    if (std::fabs(height - m_dCurrentHeight) <= FOLLOW_THRESHOLD_MM)
        return;
    const double previous = m_dCurrentHeight;
    m_dCurrentHeight = height;
    m_dLowestHeight = std::min(m_dLowestHeight, height);
    moveZ(Z_SPEED, height - previous);
    m_bFollowMoved = true;
}

int CKArmBambRunner::heightChangeAt(const CKPoint& p) const
{
    if (!m_bFollowing || m_pHeightMap == nullptr)
        return 0;
    // Starting from the current height keeps that value if the map sets none. An equal height
    // yields -1, and followZ then drops the change as too small.
    double h = m_dCurrentHeight;
    m_pHeightMap->heightAt(p, h);
    return h > m_dCurrentHeight ? 1 : -1;
}

void CKArmBambRunner::approach(const CKPoint& p, double speed)
{
    // The sign decides the order of the two moves. A change of 0, when nothing is followed, takes
    // the second branch, where followZ returns at once and the travel alone remains.
    const int change = heightChangeAt(p);
    double h = m_dCurrentHeight;
    if (m_pHeightMap != nullptr)
        m_pHeightMap->heightAt(p, h);
    // Up after the travel, down before it: the head never travels lower
    // than the surface beneath it.
    if (change > 0) {
        travelTo(p, speed, m_dLowestSpeed);
        followZ(h, change);
    } else {
        followZ(h, change);
        travelTo(p, speed, m_dLowestSpeed);
    }
}

void CKArmBambRunner::writeElements(CKObList* elements, bool /*flag*/)
{
    resetJobCounters();
    if (elements == nullptr || elements->IsEmpty())
        return;
    m_dWorkDone = 0.0;
    // Following needs both the request and the scan setting; once switched off here it stays off
    // until it is set again.
    m_bFollowing = m_bFollowing && m_pScan->m_bScan;
    if (!m_bFollowing && !isPreviewOn())
        traceBorder(elements, nullptr);
    // A machine in the rotary mode turns the work on the U axis instead of
    // moving it along Y: the U axis replaces Y (Y not in use, U in use).
    if (getDeviceValues().machineMode == 1) {
        setBit(m_uFlagWord, 17, true);
        setBit(m_uFlagWord, 19, false);
    }
    m_bFirstElement = true;
    m_bFollowMoved = false;
    int visited = 0;
    for (POSITION pos = elements->GetHeadPosition(); pos != nullptr;) {
        auto* e = dynamic_cast<CKElement*>(elements->GetNext(pos));
        if (e == nullptr || e->isElementType(TYPE_GRID_DOT))
            continue;
        if (m_bFollowing && !e->isElementType(TYPE_BITMAP_OR_AREA))
            continue;
        e->visit(this, nullptr);
        ++visited;
    }
    // Brings Z to the lowest height noted in the job before the head returns to the start; if Z
    // has not followed anything, there is nothing to bring back.
    if (m_bFollowing && visited > 0 && m_bFollowMoved)
        moveZ(Z_SPEED, m_dLowestHeight - m_dCurrentHeight);
    travelTo(m_ptStart, idleSpeed(), m_dLowestSpeed);
}

void CKArmBambRunner::engraveVectorArea(CKEngraveArea* area, CKTransformer* t, double start, double end)
{
    // The map holds for the duration of the base call, which comes back through the row hooks that
    // read it. Clearing it afterwards makes heightChangeAt answer 0 for whatever follows.
    m_pHeightMap = m_pScan->findHeightMap(area);
    setBit(m_uFlagWord, 1, true);
    setBit(m_uFlagWord, 2, true);
    CKArmRunnerBase::engraveVectorArea(area, t, start, end);
    m_pHeightMap = nullptr;
}

void CKArmBambRunner::engraveBitmap(CKBitmap* bitmap, CKEngraveSetting* layer, CKTransformer* t, double start,
                                    double end)
{
    m_pHeightMap = m_pScan->findHeightMap(bitmap);
    setBit(m_uFlagWord, 1, true);
    setBit(m_uFlagWord, 2, true);
    CKArmRunnerBase::engraveBitmap(bitmap, layer, t, start, end);
    m_pHeightMap = nullptr;
}

namespace {

// Marks the runner's own rows while they are written; their row starts
// carry the laser-off word.
struct InRows {
    bool& in;
    bool& laserOff;
    InRows(bool& flag, bool& rowStartLaserOff) : in(flag), laserOff(rowStartLaserOff) { in = laserOff = true; }
    // Runs on every way out of the scope, exceptions included, and sets both flags to false rather
    // than to their earlier values, so these objects must not be nested.
    ~InRows() { in = laserOff = false; }
    InRows(const InRows&) = delete;
    InRows& operator=(const InRows&) = delete;
};

} // namespace

void CKArmBambRunner::engraveRows(IKEngraver* source, double start, double end, CKEngraveSetting* layer)
{
    const InRows rows(m_bInRows, m_bRowStartLaserOff);
    // Decides whether beginRowArea writes the reference height to the pulse file; the grey rows go
    // without it.
    m_bEngraverRows = true;
    CKArmRunnerBase::engraveRows(source, start, end, layer);
}

void CKArmBambRunner::engraveGreyRows(CKRasterizer* source, double start, double end, CKEngraveSetting* layer)
{
    const InRows rows(m_bInRows, m_bRowStartLaserOff);
    m_bEngraverRows = false;
    CKArmRunnerBase::engraveGreyRows(source, start, end, layer);
}

// ---- The rows' hooks ----

void CKArmBambRunner::beginRowArea(const CKEngraveRowPlan& plan)
{
    (void)plan;
    if (!m_bInRows)
        return;
    // Total and reference height start together: endRow works out the pulses wanted since this
    // reference and compares them with the total.
    m_iZCarry = 0;
    m_iZPulseTotal = 0;
    m_dReferenceHeight = m_dCurrentHeight;
    m_rowSamples.clear();
    openDiagnostics();
    if (m_bEngraverRows) {
        CString line;
        line.Format(L"%.4f;\n", m_dReferenceHeight);
        diagnostic(Z_PULSE_OUT, line);
    }
}

void CKArmBambRunner::endRowArea()
{
    if (!m_bInRows)
        return;
    m_rowSamples.clear();
    closeDiagnostics();
}

void CKArmBambRunner::travelToRowArea(const CKPoint& p, double speed)
{
    if (!m_bInRows) {
        CKArmRunnerBase::travelToRowArea(p, speed);
        return;
    }
    if (m_bFirstElement || !m_bFollowing) {
        approach(p, speed);
        m_bFirstElement = false;
        return;
    }
    // Lifted over the way to the next element, then down to its surface.
    const double lift = static_cast<double>(m_pScan->m_iHeadUpDis);
    moveZ(Z_SPEED, -lift);
    travelTo(p, speed, m_dLowestSpeed);
    double h = m_dCurrentHeight;
    if (m_pHeightMap != nullptr)
        m_pHeightMap->heightAt(p, h);
    // Lift and height difference in one move: with a lift of 20, from height 3 to 5, Z goes -20
    // and then +22, a net change of 2. moveZ does not touch m_dCurrentHeight, so it is set here.
    moveZ(Z_SPEED, lift + (h - m_dCurrentHeight));
    m_dCurrentHeight = h;
    m_dLowestHeight = std::min(m_dLowestHeight, h);
    m_bFollowMoved = true;
}

void CKArmBambRunner::travelBetweenRows(const CKPoint& p, double speed)
{
    if (m_bInRows)
        approach(p, speed);
    else
        CKArmRunnerBase::travelBetweenRows(p, speed);
}

void CKArmBambRunner::beginRow(const CKPoint& from, const CKPoint& to)
{
    m_rowSamples.clear();
    m_bStepTaken = false;
    if (!followsRows())
        return;
    m_bForwardRow = to.x >= from.x;
    const double step = m_pScan->m_dXPrecision;
    // Without a positive step the loop below would never reach the row's end.
    if (!(step > 0.0))
        return;
    const double direction = m_bForwardRow ? 1.0 : -1.0;
    const double length = std::fabs(to.x - from.x);
    // Samples one precision apart; the last where x reaches the end.
    for (long k = 0;; ++k) {
        // Multiplying instead of adding up keeps the rounding error from growing. A row of 2.5 mm
        // at a step of 1 mm is sampled at 0, 1, 2 and 2.5; the tolerance of 0.001 prevents a
        // second sample almost on the end.
        const double along = k * step;
        const bool last = along >= length - 0.001;
        const CKPoint at(last ? to.x : from.x + direction * along, from.y);
        double h = m_dCurrentHeight;
        m_pHeightMap->heightAt(at, h);
        m_rowSamples.push_back(CKFocusTestPara{at, h});
        CString text;
        text.Format(L"%.1f;", h);
        diagnostic(OUTPUT_Z, text);
        text.Format(L" Pt(%.1f,%.1f):%.1f;", at.x, at.y, h);
        diagnostic(OUTPUT_Z_POS, text);
        if (last)
            break;
    }
}

void CKArmBambRunner::runQueued(CKArmEngraveLine* run)
{
    if (followsRows() && run != nullptr)
        takeSamples(run);
}

void CKArmBambRunner::takeSamples(CKArmEngraveLine* line)
{
    // The line has been queued, so the current position is its end; samples beyond it wait for the
    // next line.
    const double end = m_ptCurrent.x;
    const int steps = static_cast<int>(roundHalfAwayFromZero(m_pScan->m_dXPrecision * m_dPulsesPerMmX));
    // The head of the list is the previous sample; every later one up to the
    // line's end becomes a step relative to it.
    while (m_rowSamples.size() >= 2) {
        const CKFocusTestPara& previous = m_rowSamples[0];
        const CKFocusTestPara& sample = m_rowSamples[1];
        const bool within = m_bForwardRow ? sample.point.x <= end + 1e-9 : sample.point.x >= end - 1e-9;
        if (!within)
            break;
        int z = rounded((sample.height - previous.height) * m_dZPulsesPerMm) + m_iZCarry;
        m_iZCarry = 0;
        // A Z step has to stay below the X pulses it is spread over. With 100 X pulses and 130
        // wanted, 99 go out and 31 are carried into the next step.
        if (steps >= 1 && std::abs(z) >= steps) {
            const int limited = z > 0 ? steps - 1 : -(steps - 1);
            m_iZCarry = static_cast<int16_t>(z - limited);
            z = limited;
        }
        CString text;
        text.Format(L" %0.4f; %0.4f;", m_dCurrentHeight, sample.height);
        diagnostic(REAL_OUTPUT_Z, text);
        text.Format(L" Pt(%.1f,%.1f):%.4f;", sample.point.x, sample.point.y, sample.height);
        diagnostic(REAL_OUTPUT_Z_POS, text);
        m_dCurrentHeight = sample.height;
        m_dLowestHeight = std::min(m_dLowestHeight, sample.height);
        if (line->m_pList == nullptr)
            line->m_pList = new CKObList;
        line->m_pList->AddTail(new CKFocusSendData(static_cast<uint32_t>(steps), static_cast<int16_t>(z)));
        // Ends the life of the reference previous and makes the sample just used the base of the
        // next step, so it has to come after the last use of previous.
        m_rowSamples.pop_front();
        m_bStepTaken = true;
        m_bFollowMoved = true;
    }
}

// A single sample left is the base of the last step, not a step of its own, hence the test for
// two.
void CKArmBambRunner::finishRowRuns(const CKPoint& farEnd, int axis, double speed)
{
    // Samples left after the last run: a light-off line to the row's end
    // takes them.
    if (followsRows() && m_rowSamples.size() >= 2)
        addSpan(axis, farEnd, false, speed, -1, 0.0);
}

void CKArmBambRunner::endRow(const CKPoint& farEnd)
{
    if (!m_bInRows)
        return;
    for (int f : {OUTPUT_Z, OUTPUT_Z_POS, REAL_OUTPUT_Z, REAL_OUTPUT_Z_POS})
        diagnostic(f, CString(L"\n"));
    CString total;
    total.Format(L"%d;\n", m_iZPulseTotal);
    diagnostic(Z_PULSE_OUT, total);
    m_rowSamples.clear();
    if (!followsRows())
        return;
    // What the Z steps and moves of the area have not brought about yet is
    // carried into the next step or move.
    double h = m_dCurrentHeight;
    m_pHeightMap->heightAt(farEnd, h);
    m_dCurrentHeight = h;
    // With a reference of 10.0, an end height of 10.5 and 800 pulses per mm, 400 pulses are
    // wanted; if 390 have been written, the carry becomes 10. It replaces the old carry, because
    // the total already leaves out what was held back.
    const int wanted = rounded((h - m_dReferenceHeight) * m_dZPulsesPerMm);
    m_iZCarry = static_cast<int16_t>(wanted - static_cast<int16_t>(m_iZPulseTotal & 0xFFFF));
}

// Takes the lists away from the runs, so that they outlast whatever the base class does with the
// runs while writing the row. The order of the runs is kept.
std::vector<std::unique_ptr<CKObList>> CKArmBambRunner::takeFocusLists(CKArmEngraveLine* const* runs, int count)
{
    std::vector<std::unique_ptr<CKObList>> lists;
    for (int i = 0; i < count; ++i) {
        if (runs[i]->m_pList != nullptr) {
            lists.emplace_back(runs[i]->m_pList);
            runs[i]->m_pList = nullptr;
        }
    }
    return lists;
}

void CKArmBambRunner::writeFocusSteps(std::vector<std::unique_ptr<CKObList>>& lists)
{
    for (auto& list : lists) {
        while (!list->IsEmpty()) {
            std::unique_ptr<CKFocusSendData> step(static_cast<CKFocusSendData*>(list->RemoveHead()));
            BYTE b[8] = {KMCMD_ENGRAVE_LINE_ZPARA, 0};
            put16(b + 2, static_cast<uint16_t>(step->m_iZStep));
            put32(b + 4, step->m_uXDistance);
            // Not part of the row sum, and no command sum.
            write(b, sizeof b);
            // Counted when written, as in moveZ, so that endRow compares with what has gone out.
            m_iZPulseTotal += step->m_iZStep;
            if (std::abs(static_cast<int>(step->m_iZStep)) > static_cast<int64_t>(step->m_uXDistance))
                AfxMessageBox(L"Z is more than X", MB_ICONINFORMATION);
        }
    }
    lists.clear();
}

void CKArmBambRunner::writeEngraveLineBytes(CKArmEngraveLine* const* runs, int count)
{
    // The steps have to follow the data of their row, so the lists are taken first and written
    // last; the halfword and word forms keep the same order.
    auto lists = takeFocusLists(runs, count);
    CKArmRunnerBase::writeEngraveLineBytes(runs, count);
    writeFocusSteps(lists);
}

void CKArmBambRunner::writeEngraveLineHalfwords(CKArmEngraveLine* const* runs, int count)
{
    auto lists = takeFocusLists(runs, count);
    CKArmRunnerBase::writeEngraveLineHalfwords(runs, count);
    writeFocusSteps(lists);
}

void CKArmBambRunner::writeEngraveLineWords(CKArmEngraveLine* const* runs, int count)
{
    auto lists = takeFocusLists(runs, count);
    CKArmRunnerBase::writeEngraveLineWords(runs, count);
    writeFocusSteps(lists);
}

// ---- Diagnostics ----

void CKArmBambRunner::openDiagnostics()
{
    closeDiagnostics();
    for (int i = 0; i < DIAGNOSTIC_COUNT; ++i) {
        auto file = std::make_unique<CStdioFile>();
        // A file that cannot be made drops its lines. Each is written whole
        // or not at all: an earlier file stays until this one is complete.
        if (file->Open(DIAGNOSTIC_NAMES[i],
                       CFile::modeCreate | CFile::modeWrite | CFile::typeText | CFile::modeReplace))
            m_diagnostics[i] = std::move(file);
    }
}

// Also runs from the destructor, so a failing Close is caught here; the slot is emptied in either
// case.
void CKArmBambRunner::closeDiagnostics()
{
    for (auto& file : m_diagnostics) {
        if (file) {
            try {
                file->Close();
            } catch (CFileException* e) {
                e->Delete(); // not complete: the earlier file stays
            }
            file.reset();
        }
    }
}

void CKArmBambRunner::diagnostic(int file, const CString& text)
{
    // An empty slot covers both a file that could not be opened and one dropped after a failed
    // write.
    if (file < 0 || file >= DIAGNOSTIC_COUNT || !m_diagnostics[file])
        return;
    // A file that cannot be written drops its lines (the earlier file
    // stays); the job goes on.
    try {
        m_diagnostics[file]->WriteString(text.GetString());
    } catch (CFileException* e) {
        e->Delete();
        m_diagnostics[file].reset();
    }
}
