// CKCalibrationRunner: the test move of the workbench calibration. It
// compiles a tiny job on the GU-TORQ compiler that only moves the Z axis by
// the test length, and downloads it as the document "MovePlat" (or writes
// it to an offline file, or compiles it into a plain sink in fast preview).
#pragma once

#include "orvex/armctl/gutorq_runner.h"

#include <string>

class CKCalibrationRunner : public CKArmGUTORQJobRunner {
public:
    // The power level (0-255) and percentage of the test move.
    static constexpr int TEST_POWER_LEVEL = 230;
    static constexpr float TEST_POWER_PERCENT = 90.0f;
    // The dwell of output bit 2 around a light-out move (ms).
    static constexpr DWORD LIGHT_OUT_DWELL_MS = 500;

    CKCalibrationRunner(CKDoc* doc, const CString& jobName, CKJobExporter* sink, CKSetting* settings,
                        CKProgress* progress);
    ~CKCalibrationRunner() override;

    void run(double firstPercent, double lastPercent, const wchar_t* path) override;
    // The run of the calibration dialog, from 0 to 100 %: in debug mode
    // (CKSetting::isDebugMode) the job goes to the debug job file and is
    // not downloaded, else it is downloaded.
    void runFromDialog();
    // The debug job file: the program's "C:\job.tmp", which the platform
    // keeps in the program folder's dump folder like the other dump files.
    static std::wstring debugJobPath();
    // The GU-TORQ start of a job, then the calibration moves.
    void writeElements(CKObList* elements, bool flag) override;

    void writeCalibrationMoves();
    // One Z move of length mm: n = round(length x pulsesPerMm) pulses
    // (nothing when 0), constant at the start speed when that exceeds the
    // run speed, else ramped with the peak the length allows.
    void writeZMove(double length, double pulsesPerMm, double runSpeed, double startSpeed, double accel);
    // The preview of a Z move of length mm (only while a preview is on and
    // the model setting's "DownY" is set): a laser-on line from the head
    // position moved down by the length, as wide as the work area.
    void drawZMovePreview(double length);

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
