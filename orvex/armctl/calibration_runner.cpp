#include "orvex/armctl/calibration_runner.h"

#include "orvex/armctl/arm_cmd_io.h"
#include "orvex/armctl/arm_job_commands.h"
#include "orvex/jobs/speed_ramps.h"
#include "orvex/settings/advanced_setting.h"
#include "orvex/settings/device.h"
#include "orvex/settings/motor_setting.h"
#include "orvex/settings/setting.h"
#include "platform/codepage.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"

#include <cmath>
#include <memory>

CKCalibrationRunner::CKCalibrationRunner(CKDoc* doc, const CString& jobName, CKJobExporter* sink,
                                         CKSetting* settings, CKProgress* progress)
    : CKArmGUTORQJobRunner(doc, jobName, sink, settings, progress)
{
}

CKCalibrationRunner::~CKCalibrationRunner() = default;

void CKCalibrationRunner::run(double firstPercent, double lastPercent, const wchar_t* path)
{
    m_bJobDone = false;
    // One element only drives the compiler's preparation: a compound with
    // a path of colour 0 from the origin along one 100 mm line.
    auto drawing = std::make_unique<CKCompound>();
    auto* line = new CKPath(CKPoint(0, 0));
    line->addSegment(new CKLineTo(CKPoint(100, 0)));
    line->setColorIndex(0);
    drawing->addChildElement(line);
    struct Borrowed : CKObList {
        ~Borrowed() override { RemoveAll(); }
    } list;
    list.AddTail(drawing.get());
    // Sinks, preparation, the job, and the download unless previewed or
    // written to a file.
    runElements(firstPercent, lastPercent, path, &list, true);
}

void CKCalibrationRunner::runFromDialog()
{
    if (m_pSettings != nullptr && m_pSettings->isDebugMode()) {
        const std::wstring path = debugJobPath();
        run(0.0, 100.0, path.c_str());
    } else {
        run(0.0, 100.0, nullptr);
    }
}

std::wstring CKCalibrationRunner::debugJobPath()
{
    // The same file the controller exchange's output-to-file mode writes
    // and the job-file reader of the Debug menu reads.
    return platform::fromUtf8(CKArmCmdIO::debugCommandFilePath());
}

void CKCalibrationRunner::writeElements(CKObList* elements, bool /*flag*/)
{
    resetJobCounters();
    if (elements == nullptr || elements->IsEmpty())
        return;
    writeStartCut();
    switchHold(true);
    writeStartSteps(nullptr, elements);
    writeCalibrationMoves();
}

void CKCalibrationRunner::writeCalibrationMoves()
{
    const CKMotorSetting* z = motorOf(CKDevice::AXIS_Z);
    const double ppm = zPulsesPerMm();
    const double runSpeed = z != nullptr ? z->m_dRunSpeed : 100.0;
    const double accel = z != nullptr ? z->m_iShiftAccel : 3000.0;
    m_uLaserMode = 1;
    setHeadMode(1, m_iSubHeadType);
    setPowerLevel(static_cast<float>(TEST_POWER_LEVEL));
    setPowerPercent(false, TEST_POWER_PERCENT);
    if (m_bLightOut) {
        switchOutputBit2(false, LIGHT_OUT_DWELL_MS);
        flagWordFor(true);
    }
    setOutputBit0(1);
    writeZMove(m_dTestLength, ppm, runSpeed, m_dLowestSpeed, accel);
    setOutputBit0(0);
    switchOutputBit2(true, LIGHT_OUT_DWELL_MS);
    flagWordFor(false);
}

void CKCalibrationRunner::writeZMove(double length, double pulsesPerMm, double runSpeed, double startSpeed,
                                     double accel)
{
    const int n = static_cast<int>(roundHalfAwayFromZero(length * pulsesPerMm));
    if (n == 0)
        return;
    const uint32_t unused = ARM_FLAG_X_UNUSED | ARM_FLAG_Y_UNUSED | ARM_FLAG_U_UNUSED;
    // The constant move ends in a 16-bit 0, the ramped one in the power
    // level.
    const bool constant = startSpeed > runSpeed;
    writeAxisMove(n, 0, unused, length, pulsesPerMm, runSpeed, startSpeed, accel, DA_FEED_MOVE, false,
                  constant ? 0u : static_cast<uint32_t>(TEST_POWER_LEVEL));
    drawZMovePreview(length);
}

void CKCalibrationRunner::drawZMovePreview(double length)
{
    // A Z move has no X or Y part, so the move writer draws nothing. When
    // the model feeds the material down in Y ("DownY"), the preview shows
    // where the travel leaves it: a laser-on line across the work area,
    // the length below the head.
    const CKTWYAdvancedSetting* model = getAdvancedSetting();
    if (model == nullptr || model->m_iDownY == 0 || m_pSettings == nullptr)
        return;
    const double width = m_pSettings->getWorkArea().width();
    const double y = m_ptCurrent.y - length;
    drawPreviewMove(CKPoint(m_ptCurrent.x, y), CKPoint(m_ptCurrent.x + width, y), true, -1);
}
