// CKJobRunner: the base of every job compiler. It owns the byte sink the
// job is written through and keeps what all compilers share: a running byte
// sum and count over everything written, the machine's pulses per mm, the
// progress and cancel listeners, a time and distance estimate of the job's
// moves, preview drawing into a device context, and debug traces.
//
// Failures are thrown as CKException: a refused write or seek as
// "Transporting error.", a cancel (a listener answering 1) with an empty
// message and type 1.
#pragma once

#include "orvex/jobs/cut_path.h"
#include "platform/cstring.h"
#include "platform/object.h"
#include "platform/types.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/point.h"

#include <functional>

class CDC;
class CPen;
class CStdioFile;
class CKBitmap;
class CKCutSetting;
class CKDevice;
class CKDoc;
class CKElement;
class CKEngraveSetting;
class CKJobExporter;
class CKProgress;
class CKSetting;
class CKTransformer;

class CKJobRunner : public CObject {
public:
    static constexpr int POWER_PEN_COUNT = 16;
    static constexpr int COLOR_PEN_COUNT = 3;
    // The job command kinds that carry a move (the move statistics take them
    // as the kind of a move).
    static constexpr BYTE MOVE_ACCEL_DECEL = 0x81;
    static constexpr BYTE MOVE_ACCEL = 0x83;
    static constexpr BYTE MOVE_DECEL = 0x85;
    static constexpr BYTE MOVE_CONSTANT = 0x87;

    // Takes ownership of the sink; the settings and the listener are not
    // owned. The device is the settings' current device.
    CKJobRunner(const CString& jobName, CKJobExporter* sink, CKSetting* settings, CKProgress* progress);
    CKJobRunner(const CKJobRunner&) = delete;
    CKJobRunner& operator=(const CKJobRunner&) = delete;
    // Deletes the sink, the preview device context and the pens.
    ~CKJobRunner() override;

    // Compiles the job from the first to the last percentage of the
    // progress, into the offline file when one is given.
    virtual void run(double firstPercent, double lastPercent, const wchar_t* offlinePath) = 0;
    virtual void compileElements(CKObList* elements, void* extra) = 0;
    // False stops the run.
    virtual bool prepare(CKObList* elements);
    // Whether the last run finished its job (written, downloaded, started
    // or drawn); false before any run and after a refusal, failure or
    // cancel.
    virtual bool isJobDone() const { return false; }
    virtual int getCommandFlags(bool laserOn) = 0;
    // Copies min(width, length) characters, each as its low 8 bits, and
    // fills the rest of the width with zero bytes.
    virtual void putString(BYTE* buffer, const CString& text, int width);
    // Stores the low n bytes of value, least significant first; answers the
    // position behind the last byte.
    virtual BYTE* putInt(BYTE* buffer, int value, int n);
    // Draws one straight move into the preview (only while a preview mode
    // is on). powerIndex -1 is a move without a power level.
    virtual void drawPreviewMove(const CKPoint& from, const CKPoint& to, bool laserOn, int powerIndex);
    virtual void beginLayer(CKEngraveSetting* layer, CKDevice* device) = 0;

    // Stores the device; with one, the pulses per mm of its motors.
    void setDevice(CKDevice* device);
    CKDevice* getDevice() const { return m_pDevice; }

    // Adds the bytes to the byte sum (unless the sum is switched off) and the
    // length to the byte count, and passes them to the sink.
    void write(const void* bytes, int length);
    void seek(int offset, int origin);
    void seekToEnd();

    // The percentage, truncated, to the progress listener; 1 throws the cancel.
    void reportProgress(double percent);
    // Asks the cancel listener (with 1); 1 throws the cancel.
    void checkCancel();

    // Adds a move to the light-on or light-off totals (only while the
    // statistics are switched on): its length, and its time by the kind of
    // the command that carries it (speeds in mm/s, acceleration in mm/s^2).
    void addMoveStatistics(const CKPoint& from, const CKPoint& to, bool laserOn, BYTE kind, double vs, double vc,
                           double ve, double acceleration);
    // "Length of Light_on: %dmm; Length of Light_off: %dmm; Estimated:
    // %d'%d." from the totals: lengths to the nearest mm, the total time
    // times the factor in whole minutes and seconds.
    CString getStatisticsText(double timeFactor) const;

    // Switches the preview on: fast (no animation delay) or with the delay
    // after each arc. The device context is owned from now on (a different
    // one replaces and deletes the old); the transformer is not.
    void setPreview(CDC* dc, CKTransformer* transformer, bool fast, int delayMs);
    // Draws an arc move into the preview, only in the delay mode, then
    // waits the simulation delay.
    void drawPreviewArc(const CKPoint& from, const CKPoint& to, const CKPoint& centre, double radius,
                        bool counterClockwise, bool laserOn, int powerIndex);

    // Debug traces of the scan-line compilers: one line with the pulses
    // since the last trace line, the kept minimum and the line count, which
    // then start again.
    void traceRow(CStdioFile* file, int row, double x);
    void traceColumn(CStdioFile* file, int column, double y);

    // Where the preview's waits go: the platform's Sleep unless replaced
    // (tests count the waits instead of waiting).
    void setSleepFunction(std::function<void(DWORD)> sleep) { m_sleep = std::move(sleep); }

    CKJobExporter* getSink() const { return m_pSink; }
    // The document the job is compiled from (none for the writers alone).
    CKDoc* getDocument() const { return m_pDoc; }
    CKSetting* getSettings() const { return m_pSettings; }
    const CString& getJobName() const { return m_sJobName; }
    // The bytes of the job written so far; once a job is built, its size
    // (0 for an RD job written straight into the controller, which has no
    // file to measure).
    int getByteCount() const { return m_iByteCount; }
    uint32_t getChecksum() const { return m_uChecksum; }
    void setChecksumOff(bool off) { m_bChecksumOff = off; }
    bool isChecksumOff() const { return m_bChecksumOff; }
    void setSelectedOnly(bool on) { m_bSelectedOnly = on; }
    void setStatistics(bool on) { m_bStatistics = on; }
    void setCancelListener(CKProgress* listener) { m_pCancelListener = listener; }
    bool isPreviewOn() const { return m_bPreviewWithDelay || m_bFastPreview; }
    void setFastPreview(bool on) { m_bFastPreview = on; }
    // The head position, mm.
    const CKPoint& getCurrentPosition() const { return m_ptCurrent; }
    void setCurrentPosition(const CKPoint& p) { m_ptCurrent = p; }
    // The work of the measuring pass and the share of it done so far.
    double getWorkTotal() const { return m_dWorkTotal; }
    double getWorkDone() const { return m_dWorkDone; }
    bool isMeasuring() const { return m_bMeasuring; }
    double getLightOnLength() const { return m_dLightOnLength; }
    double getLightOffLength() const { return m_dLightOffLength; }
    double getLightOnTime() const { return m_dLightOnTime; }
    double getLightOffTime() const { return m_dLightOffTime; }
    double getPulsesPerMmX() const { return m_dPulsesPerMmX; }
    double getPulsesPerMmY() const { return m_dPulsesPerMmY; }
    double getPulsesPerMmZ() const { return m_dPulsesPerMmZ; }
    double getPulsesPerMmU() const { return m_dPulsesPerMmU; }
    double getLargestPulsesPerMm() const { return m_dLargestPulsesPerMm; }
    // Run statistics of the engraving compilers (runs, pulse total, shortest).
    void countRun(uint32_t pulses);
    uint32_t getRunCount() const { return m_uRunCount; }
    double getRunPulseTotal() const { return m_dRunPulseTotal; }
    uint32_t getShortestRun() const { return m_uShortestRun; }

    // How an engraving area that goes out as a bitmap is rasterised: a
    // bitmap of at most width x height pixels, owned by the caller, or null.
    // Whoever runs the job hands in the view's rasterising; unset, a back end
    // does without.
    using ElementRasterizer = std::function<CKBitmap*(CKElement*, int, int)>;
    void setElementRasterizer(ElementRasterizer rasterizer) { m_rasterizeElement = std::move(rasterizer); }
    bool hasElementRasterizer() const { return static_cast<bool>(m_rasterizeElement); }

protected:
    void sleepMs(DWORD ms);
    // The pen of a laser-on move of the power index in the preview.
    CPen* powerPenFor(int powerIndex) const;

    // The pieces of a back end's preview move. Its pen: the power pen of a
    // lit move, the light-off pen of a travel.
    CPen* previewPenFor(bool laserOn, int powerIndex) const
    {
        return laserOn ? powerPenFor(powerIndex) : m_pLightOffPen;
    }
    // The preview speed of the settings (mm/s; 1000 without settings).
    double previewSpeed() const;
    // Whether a lit move is drawn step by step at the preview speed: the
    // settings ask for it and the speed is above 0 (a speed of 0 or below
    // has no time, the move is drawn at once).
    bool isPreviewAnimated(bool laserOn) const;
    // One piece from a to b (drawing mm) for each head drawn: the first at
    // the piece itself, the second the head distance to its right, both
    // through the preview transformer.
    void drawPreviewPiece(const CKPoint& a, const CKPoint& b, bool firstHead, bool secondHead);
    // The end of a back end's preview move: the previous pen back (when
    // there was one) and the simulation delay waited.
    void endPreviewMove(CPen* previous);

    double m_dTracePulses = 0.0;
    double m_dTraceMinimum = 65536.0;
    int m_iTraceLines = 0;
    CKJobExporter* m_pSink;                // owned
    CKSetting* m_pSettings;                // not owned
    CKDevice* m_pDevice = nullptr;         // not owned
    CKDoc* m_pDoc = nullptr;               // not owned
    CString m_sJobName;
    bool m_bSelectedOnly = false;
    int m_iByteCount = 0;
    bool m_bChecksumOff = false;
    uint32_t m_uChecksum = 0;              // wraps modulo 2^32
    CKPoint m_ptCurrent;                   // head position, mm
    CKProgress* m_pProgress;               // not owned
    CKProgress* m_pCancelListener = nullptr; // not owned
    double m_dPulsesPerMmX = 0.0;
    double m_dPulsesPerMmY = 0.0;
    double m_dPulsesPerMmZ = 0.0;
    double m_dPulsesPerMmU = 0.0;
    double m_dLargestPulsesPerMm = 0.0;
    bool m_bPreviewWithDelay = false;
    bool m_bFastPreview = false;
    ElementRasterizer m_rasterizeElement;
    int m_iSimulationDelay = 0;            // ms
    CDC* m_pPreviewDC = nullptr;           // owned
    CKTransformer* m_pPreviewTransformer = nullptr; // not owned
    CPen* m_pPowerPens[POWER_PEN_COUNT] = {};
    CPen* m_pLightOffPen = nullptr;
    CPen* m_pColorPens[COLOR_PEN_COUNT] = {};
    int m_iColorIndex = 0;
    bool m_bStatistics = false;
    double m_dLightOnLength = 0.0;         // mm
    double m_dLightOffLength = 0.0;
    double m_dLightOnTime = 0.0;           // s
    double m_dLightOffTime = 0.0;
    uint32_t m_uRunCount = 0;
    double m_dRunPulseTotal = 0.0;
    uint32_t m_uShortestRun = 0xFFFFFFFFu;
    // The measuring pass's work total and the work done of the job.
    double m_dWorkTotal = 0.0;
    double m_dWorkDone = 0.0;
    bool m_bMeasuring = false;
    // The heads a move is cut with, as the back ends set them: the head
    // type and sub-type, and how far right of the first the second head
    // stands (mm).
    int m_iHeadType = 1;
    int m_iSubHeadType = 4;
    double m_dHeadDistance = -1.0;
    // The cut layer of the path being written, not owned.
    CKCutSetting* m_pCutSetting = nullptr;
    // Dash state of the dashed lines and the overcut pieces (owned) of the
    // path being written.
    CKDashState m_dash;
    CKObList m_Overcut{10};

private:
    std::function<void(DWORD)> m_sleep;
};

// The time in seconds of a move of length d (mm) carried by a command of the
// kind (0x81 accelerate-run-decelerate, 0x83 accelerate then run, 0x85 run
// then decelerate, 0x87 constant speed); 0 for any other kind.
double moveTime(BYTE kind, double d, double vs, double vc, double ve, double acceleration);
