// "Calibrate Workbench": see zcalibration.h.
#include "orvex/machine/zcalibration.h"

#include "orvex/armctl/calibration_runner.h"
#include "orvex/settings/device.h"
#include "orvex/settings/motor_setting.h"
#include "orvex/settings/output_switch.h"
#include "orvex/settings/setting.h"
#include "shapecore/model/exception.h"

#include <cmath>

namespace {

// The holder is constructed on its first use, so a finder can be installed while other static
// objects are still being initialised.
std::function<CKZCalibration::Drawing()>& finder()
{
    static std::function<CKZCalibration::Drawing()> f;
    return f;
}

} // namespace

void CKZCalibration::setDrawingFinder(std::function<Drawing()> f)
{
    finder() = std::move(f);
}

// The ratio field starts with the device's stored ratio to three decimals, or with 1.0 when there
// is no current device.
CKZCalibration::CKZCalibration(CKSetting* setting) : platform::CDialogModel(IDD_Z_CALIBRATION), m_pSetting(setting)
{
    CKDevice* d = m_pSetting != nullptr ? m_pSetting->getCurrentDevice() : nullptr;
    if (d != nullptr)
        m_sRatio.Format(L"%.3f", d->m_dZRlRatio);
    else
        m_sRatio = L"1.0";
}

void CKZCalibration::doDataExchange(platform::CModelExchange& dx)
{
    dx.text(ID_TEST_LENGTH, m_dTestLength);
    dx.check(ID_LIGHT_OUT, m_iLightOut);
    dx.text(ID_FACT_LENGTH, m_dFactLength);
    dx.text(ID_RATIO, m_sRatio);
}

void CKZCalibration::onInitDialog()
{
    updateData(false);
}

bool CKZCalibration::onClick(int id)
{
    if (id == ID_TEST) {
        test();
        return true;
    }
    if (id == ID_CALCULATE) {
        calculate();
        return true;
    }
    return false;
}

// Reads the fields, then builds and runs one job with the test length and light-out choice. The
// preparer is called last before the run, so it can override what was set here.
void CKZCalibration::test()
{
    if (!updateData(true))
        return;
    // A length nearer to 0 than 0.01 starts no job; a negative length passes, as only its size is
    // tested.
    if (std::fabs(m_dTestLength) < 0.01)
        return;
    const Drawing drawing = finder() ? finder()() : Drawing{};
    CKCalibrationRunner runner(drawing.doc, CString(L"MovePlat"), nullptr, m_pSetting, nullptr);
    runner.setLightOut(m_iLightOut != 0);
    runner.setTestLength(m_dTestLength);
    if (m_prepare)
        m_prepare(runner);
    // The output-to-file switch of the Debug menu sends the job to the dump
    // folder's job file instead of the controller.
    const std::wstring dump = CKCalibrationRunner::debugJobPath();
    // A cancelled job ends without a message. A job ended by a CKException still counts in
    // m_iRuns.
    try {
        runner.run(0.0, 100.0, isOutputToFile() ? dump.c_str() : nullptr);
    } catch (CKException& e) {
        if (e.getType() != CKException::TYPE_CANCELLED && !e.getMessage().IsEmpty())
            messageBox(e.getMessage());
    }
    ++m_iRuns;
}

void CKZCalibration::calculate()
{
    if (!updateData(true))
        return;
    CKDevice* d = m_pSetting != nullptr ? m_pSetting->getCurrentDevice() : nullptr;
    if (d == nullptr)
        return;
    // Both lengths must be nonzero, which also rules out a division by zero; otherwise the device
    // keeps its values. Signs are dropped: a test of 200 measured as 198 gives 0.99. The device
    // gets the unrounded quotient, the field three decimals. With a Z motor whose m_dRl is 5,
    // m_dRealZRl becomes 4.95.
    if (m_dFactLength != 0.0 && m_dTestLength != 0.0) {
        const double ratio = std::fabs(m_dFactLength) / std::fabs(m_dTestLength);
        m_sRatio.Format(L"%.3f", ratio);
        d->m_dZRlRatio = ratio;
        // The real Z travel per revolution follows the Z motor; a device
        // without one keeps its value.
        if (const CKMotorSetting* z = d->getMotor(CKDevice::AXIS_Z))
            d->m_dRealZRl = ratio * z->m_dRl;
    }
    updateData(false);
}
