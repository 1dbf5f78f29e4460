// CKArmBambRunner: the job compiler of ARM machines with a focusing head
// that engrave uneven surfaces. It measures the focus sensor (a short job
// downloaded as "FocusTest" that samples the sensor for two seconds; the
// controller answers with the samples, evaluated into one value) and sends
// the head-lift test job. Its settings are the device's CKScanParaSetting
// (a device without one uses the record's defaults).
#pragma once

#include "orvex/app/scan_para_setting.h"
#include "orvex/armctl/arm_runner_base.h"

#include <ctime>
#include <functional>
#include <vector>

class CKFileCachedJobExporter;
class CKSocketIOJobExporter;

// A grid of surface heights (mm) over an axis-parallel rectangle: `rows`
// along Y, `columns` along X (both at least 2), one vector of column heights
// per row (an empty vector is a missing row).
struct CKZHeightMap {
    int rows = 0;
    int columns = 0;
    std::vector<std::vector<double>> heights;
    CKPoint minimum;
    CKPoint maximum;

    // The bilinear height at the point, clamped to the grid's edges; a
    // missing row leaves `height` as it is. Always true.
    bool heightAt(const CKPoint& p, double& height) const;
};

class CKArmBambRunner : public CKArmRunnerBase {
public:
    static constexpr int SAMPLE_BYTES = 212;   // 210 bytes of samples and their sum
    static constexpr int ANSWER_WAIT_S = 30;
    static constexpr int16_t CODE_REFUSED = -1041;

    // How the last sample data turned out.
    enum class Samples { None, Good, BadSum };

    // The file exporter (owned) carries the jobs; the socket link (not
    // owned) downloads them and brings the answer.
    CKArmBambRunner(CKDoc* doc, CWnd* owner, const CString& jobName, CKFileCachedJobExporter* file,
                    CKSocketIOJobExporter* socket, CKSetting* settings, CKProgress* progress);

    void useDevice(CKDevice* device) override;
    // Left-head laser bit = laser on, right-head bit clear.
    uint32_t flagWordFor(bool laserOn) override;

    // Writes and downloads the measurement job over the connected link,
    // waits for the answer and evaluates it; true when the samples came with
    // a good sum (the value is also set when only the sum is wrong).
    bool runFocusMeasurement(CKSocketIOJobExporter* socket, unsigned offsetMm, uint16_t& value);
    // Writes and downloads the head-lift test job.
    bool runFocusTestJob(CKSocketIOJobExporter* socket);
    // A Z move of the distance at the speed (mm/s); false when it rounds to
    // no pulse.
    bool moveZ(double speed, double distance);

    // The five-cluster evaluation of the sample bytes: false (value left)
    // for any length but 212; else the value is set and the answer is
    // whether the trailing sum is right.
    static bool evaluateSamples(const BYTE* data, int length, uint16_t& value);

    Samples lastSamples() const { return m_samples; }
    const CKScanParaSetting& scanSetting() const;
    double zPulsesPerMm() const { return m_dZPulsesPerMm; }
    int zCarry() const { return m_iZCarry; }
    int32_t zPulseTotal() const { return m_iZPulseTotal; }
    // The clock of the answer wait (seconds); tests replace it and the sleep
    // function to run the wait without waiting.
    void setClock(std::function<std::time_t()> clock) { m_clock = std::move(clock); }

private:
    // The measurement job into the file exporter; its byte count.
    uint32_t writeMeasurementJob(unsigned offsetMm);
    // The running sum after the header's bytes, then the header over the
    // placeholder at the start; the job's byte count.
    uint32_t finishFocusFile(const BYTE header[FILE_START_SIZE]);
    bool downloadJob(CKSocketIOJobExporter* socket, uint32_t length);
    // Reads the answer packet within the wait; false on a bad one.
    bool readAnswer(CKSocketIOJobExporter* socket, int16_t& code, int32_t& length);

    CString m_sRunnerName = L"FocusTest";
    CKFileCachedJobExporter* m_pFile;      // the sink, owned by the base
    CKSocketIOJobExporter* m_pSocket;      // not owned
    double m_dZPulsesPerMm = 0.0;
    int16_t m_iZCarry = 0;
    int32_t m_iZPulseTotal = 0;
    Samples m_samples = Samples::None;
    std::function<std::time_t()> m_clock;
};
