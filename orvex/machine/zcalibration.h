// "Calibrate Workbench" without its window: runs a short "MovePlat" job that
// moves the workbench (Z axis) by a test length, takes the length the
// operator measured and stores the ratio in the current device ("ZRlRatio",
// and "RealZRl" when the device has a Z motor).
#pragma once

#include "platform/dialog_model.h"

#include <functional>

class CKDoc;
class CKJobRunner;
class CKSetting;

inline constexpr UINT IDD_Z_CALIBRATION = 358;

class CKZCalibration : public platform::CDialogModel {
public:
    enum : int {
        ID_TEST_LENGTH = 1954,
        ID_LIGHT_OUT = 1311,
        ID_TEST = 1955,
        ID_FACT_LENGTH = 1905,
        ID_CALCULATE = 1959,
        ID_RATIO = 1958,
    };

    // The open drawing the test job is made for: its document (none without
    // one). The program installs the finder of its first document; without
    // one there is no drawing.
    struct Drawing {
        CKDoc* doc = nullptr;
    };
    static void setDrawingFinder(std::function<Drawing()> finder);

    explicit CKZCalibration(CKSetting* setting);

    // Prepares the test job's compiler before it runs (tools: the download
    // target).
    void setRunnerPreparer(std::function<void(CKJobRunner&)> prepare) { m_prepare = std::move(prepare); }
    // How many test jobs ran.
    int testRuns() const { return m_iRuns; }

    double m_dTestLength = 200.0;
    double m_dFactLength = 0.0;
    int m_iLightOut = 1;
    CString m_sRatio;

    void test();
    void calculate();
    void doDataExchange(platform::CModelExchange& dx) override;

protected:
    void onInitDialog() override;
    bool onClick(int id) override;

private:
    CKSetting* m_pSetting;
    int m_iRuns = 0;
    std::function<void(CKJobRunner&)> m_prepare;
};
