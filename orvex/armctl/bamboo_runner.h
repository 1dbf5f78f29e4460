// CKArmBambRunner: the job compiler of ARM machines with a focusing head
// that engrave uneven surfaces. It measures the focus sensor (a short job
// downloaded as "FocusTest" that samples the sensor for two seconds; the
// controller answers with the samples, evaluated into one value) and sends
// the head-lift test job. Its jobs engrave bitmaps and engraving areas with
// focus following: Z follows the element's height map along every row (Z
// steps inside the engraving lines, Z moves between rows and elements).
// Its settings are the device's CKScanParaSetting (a device without one
// uses a record of its own with the defaults).
#pragma once

#include "orvex/armctl/arm_runner_base.h"
#include "orvex/settings/scan_para_setting.h"

#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class CKFileCachedJobExporter;
class CStdioFile;
class CKSocketIOJobExporter;

// One focus step of an engraving line: the X pulses it spans and the Z
// pulses it moves. Owned by the focus list of its line.
class CKFocusSendData : public CObject {
public:
    CKFocusSendData(uint32_t x, int16_t z) : m_uXDistance(x), m_iZStep(z) {}
    uint32_t m_uXDistance;
    int16_t m_iZStep;
};

class CKArmBambRunner : public CKArmRunnerBase {
public:
    ~CKArmBambRunner() override;
    static constexpr int SAMPLE_BYTES = 212;   // 210 bytes of samples and their sum
    static constexpr int ANSWER_WAIT_S = 30;
    static constexpr int16_t CODE_REFUSED = -1041;

    // How the last sample data turned out.
    enum class Samples { None, Good, BadSum };

    // The file exporter (owned) carries the jobs; the socket link (not
    // owned) downloads them and brings the answer.
    CKArmBambRunner(CKDoc* doc, const CString& jobName, CKFileCachedJobExporter* file,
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
    // The scan setting the runner reads (the device's, else its own with
    // the defaults); callers register height maps in it.
    CKScanParaSetting& scanSetting() { return *m_pScan; }
    const CKScanParaSetting& scanSetting() const { return *m_pScan; }
    double zPulsesPerMm() const { return m_dZPulsesPerMm; }
    int zCarry() const { return m_iZCarry; }
    int32_t zPulseTotal() const { return m_iZPulseTotal; }
    double currentHeight() const { return m_dCurrentHeight; }
    double lowestHeight() const { return m_dLowestHeight; }
    bool isFollowing() const { return m_bFollowing; }

    // ---- Layout with focus following ----
    void writeElements(CKObList* elements, bool flag) override;
    void engraveVectorArea(CKEngraveArea* area, CKTransformer* t, double start, double end) override;
    void engraveBitmap(CKBitmap* bitmap, CKEngraveSetting* layer, CKTransformer* t, double start,
                       double end) override;
    void engraveRows(IKEngraver* source, double start, double end, CKEngraveSetting* layer) override;
    void engraveGreyRows(CKRasterizer* source, double start, double end, CKEngraveSetting* layer) override;
    // The line data as the base writes it, then each line's focus steps.
    void writeEngraveLineBytes(CKArmEngraveLine* const* runs, int count) override;
    void writeEngraveLineHalfwords(CKArmEngraveLine* const* runs, int count) override;
    void writeEngraveLineWords(CKArmEngraveLine* const* runs, int count) override;

    // A following step to the height: nothing when following is off, the
    // direction is 0 or the height is within 0.5 mm of the current one.
    void followZ(double height, int direction);
    // +1 when the element's map is higher at p than the head, -1 when not,
    // 0 without following or a map.
    int heightChangeAt(const CKPoint& p) const;
    // A light-off travel combined with following: up after travelling,
    // down before it.
    void approach(const CKPoint& p, double speed);
    // The focus steps of a line (the head stands at its end): every row
    // sample up to the head, each relative to the one before it.
    void takeSamples(CKArmEngraveLine* line);
    // The clock of the answer wait (seconds); tests replace it and the sleep
    // function to run the wait without waiting.
    void setClock(std::function<std::time_t()> clock) { m_clock = std::move(clock); }

protected:
    // Whether the device carries a focusing head (the device's own answer;
    // tests stand in a head).
    virtual bool hasFocusHead(const CKDevice& device) const;

    void beginRowArea(const CKEngraveRowPlan& plan) override;
    void endRowArea() override;
    void travelToRowArea(const CKPoint& p, double speed) override;
    void travelBetweenRows(const CKPoint& p, double speed) override;
    void beginRow(const CKPoint& from, const CKPoint& to) override;
    void finishRowRuns(const CKPoint& farEnd, int axis, double speed) override;
    void endRow(const CKPoint& farEnd) override;
    void runQueued(CKArmEngraveLine* run) override;

private:
    // A height sample of the current row (position after the element's
    // transform).
    struct CKFocusTestPara {
        CKPoint point;
        double height;
    };
    // The diagnostic files of a raster area (in the dump folder).
    enum DiagnosticFile { OUTPUT_Z, OUTPUT_Z_POS, REAL_OUTPUT_Z, REAL_OUTPUT_Z_POS, Z_PULSE_OUT, DIAGNOSTIC_COUNT };
    void openDiagnostics();
    void closeDiagnostics();
    void diagnostic(int file, const CString& text);
    // Whether the row hooks follow the surface: inside this runner's rows
    // with following on and a map.
    bool followsRows() const { return m_bInRows && m_bFollowing && m_pHeightMap != nullptr; }
    // The focus steps of the lines written as one group, then the lines'
    // own lists emptied.
    std::vector<std::unique_ptr<CKObList>> takeFocusLists(CKArmEngraveLine* const* runs, int count);
    void writeFocusSteps(std::vector<std::unique_ptr<CKObList>>& lists);
    // The measurement job into the file exporter; its byte count.
    uint32_t writeMeasurementJob(unsigned offsetMm);
    // The running sum after the header's bytes, then the header over the
    // placeholder at the start; the job's byte count.
    uint32_t finishFocusFile(const BYTE header[FILE_START_SIZE]);
    bool downloadJob(CKSocketIOJobExporter* socket, uint32_t length);
    // Reads the answer packet within the wait; false on a bad one.
    bool readAnswer(CKSocketIOJobExporter* socket, int16_t& code, int32_t& length);

    CString m_sRunnerName = L"FocusTest";
    CKSocketIOJobExporter* m_pSocket;      // not owned
    double m_dZPulsesPerMm = 0.0;
    CKScanParaSetting* m_pScan = nullptr;  // the device's record or m_ownScan
    CKScanParaSetting m_ownScan;
    const CKZHeightMap* m_pHeightMap = nullptr;  // of the element being engraved
    std::deque<CKFocusTestPara> m_rowSamples;
    bool m_bForwardRow = true;
    bool m_bFollowing = true;
    bool m_bFirstElement = false;
    bool m_bStepTaken = false;
    bool m_bFollowMoved = false;
    bool m_bInRows = false;
    bool m_bEngraverRows = false;
    double m_dCurrentHeight = 0.0;
    double m_dReferenceHeight = 0.0;
    double m_dLowestHeight = 1000.0;
    int16_t m_iZCarry = 0;
    int32_t m_iZPulseTotal = 0;
    std::unique_ptr<CStdioFile> m_diagnostics[DIAGNOSTIC_COUNT];
    Samples m_samples = Samples::None;
    std::function<std::time_t()> m_clock;
};
