// CKCalibrationRunner: the test move of the workbench calibration. It
// compiles a tiny job on the GU-TORQ compiler that only moves the Z axis by
// the test length, and downloads it as the document "MovePlat" (or writes
// it to an offline file, or compiles it into a plain sink in fast preview).
#pragma once

#include "orvex/armctl/gutorq_runner.h"

class CKCalibrationRunner : public CKArmGUTORQJobRunner {
public:
    // The power level (0-255) and percentage of the test move.
    static constexpr int TEST_POWER_LEVEL = 230;
    static constexpr float TEST_POWER_PERCENT = 90.0f;
    // The dwell of output bit 2 around a light-out move (ms).
    static constexpr DWORD LIGHT_OUT_DWELL_MS = 500;

    CKCalibrationRunner(CKDoc* doc, CWnd* owner, const CString& jobName, CKJobExporter* sink, CKSetting* settings,
                        CKProgress* progress);
    ~CKCalibrationRunner() override;

    void run(double firstPercent, double lastPercent, const wchar_t* path) override;
    // The GU-TORQ start of a job, then the calibration moves.
    void writeElements(CKObList* elements, bool flag) override;

    void writeCalibrationMoves();
    // One Z move of length mm: n = round(length x pulsesPerMm) pulses
    // (nothing when 0), constant at the start speed when that exceeds the
    // run speed, else ramped with the peak the length allows.
    void writeZMove(double length, double pulsesPerMm, double runSpeed, double startSpeed, double accel);

    void setLightOut(bool on) { m_bLightOut = on; }
    bool isLightOut() const { return m_bLightOut; }
    void setTestLength(double mm) { m_dTestLength = mm; }
    double getTestLength() const { return m_dTestLength; }

protected:
    // The drawing of the calibration only drives the preparation: its
    // border is never traced (that would cut a line into the material).
    bool tracesBorder() const override { return false; }

private:
    bool m_bLightOut = false;
    double m_dTestLength = 0.0;
};
