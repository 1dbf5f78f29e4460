/*
 * Runs the speed curve dialog by turning button clicks into reads, file operations and chart
 * commands. Samples from the controller, the dump file or a chosen file all pass through
 * showCurve, which feeds the chart and keeps the copy that saving writes. The check boxes decide
 * which curves are visible and where a read takes its data from. Failed reads and writes are
 * reported in message boxes, while a refused zoom only beeps.
 */
#include "orvex/machine/speed_view_dialog.h"

#include "orvex/armctl/arm_cmd_io.h"
#include "orvex/armctl/socket_io_job_exporter.h"
#include "orvex/settings/device.h"
#include "platform/file_dialog.h"
#include "platform/path_map.h"

#include <cstdio>

namespace {

const wchar_t* const CURVE_FILTER = L"TextFiles(*.txt)|*.txt||";

} // namespace

CKSpeedViewDlg::CKSpeedViewDlg(CKDevice* device) : CDialogModel(IDD), m_pDevice(device)
{
    setCaption(L"Speed Curve");
    addControl(ID_READIN, platform::ControlKind::Button, L"Readin");
    addControl(ID_X, platform::ControlKind::CheckBox, L"X").check = 1;
    addControl(ID_Y, platform::ControlKind::CheckBox, L"Y").check = 1;
    addControl(ID_XY, platform::ControlKind::CheckBox, L"XY").check = 0;
    addControl(ID_SAVE_TO_FILE, platform::ControlKind::CheckBox, L"Save to File").check = 0;
    addControl(ID_READ_FROM_FILE, platform::ControlKind::CheckBox, L"Read from file").check = 0;
    addControl(ID_STATUS, platform::ControlKind::Static, L"");
    addControl(IDOK, platform::ControlKind::Button, L"Cancel");
    // The tool bar's buttons.
    addControl(ID_OPEN_CURVE, platform::ControlKind::Button, L"Open");
    addControl(ID_SAVE_CURVE, platform::ControlKind::Button, L"Save");
    addControl(ID_FIT, platform::ControlKind::Button, L"Fit");
    addControl(ID_ZOOM_OUT, platform::ControlKind::Button, L"Zoom out");
    addControl(ID_ZOOM_TOOL, platform::ControlKind::CheckBox, L"Zoom").check = 0;
}

// The chart takes its first visibility from the check boxes' initial states. Channels 3 and 4 have
// no check box, so they are hidden once here; showCurve still passes their samples on.
void CKSpeedViewDlg::onInitDialog()
{
    takeChecks();
    m_view.setChannelVisible(3, false);
    m_view.setChannelVisible(4, false);
}

void CKSpeedViewDlg::takeChecks()
{
    // Only a state of exactly 1 counts as checked.
    m_view.setChannelVisible(1, getCheck(ID_X) == 1);
    m_view.setChannelVisible(2, getCheck(ID_Y) == 1);
    m_view.setMagnitudeVisible(getCheck(ID_XY) == 1);
}

void CKSpeedViewDlg::beep()
{
    ++m_iBeeps;
    // The beeper is optional, and calling an empty std::function would throw. The count goes up
    // either way.
    if (m_beeper)
        m_beeper();
}

bool CKSpeedViewDlg::onClick(int id)
{
    switch (id) {
    case ID_READIN:
        readin();
        return true;
    case ID_X:
    case ID_Y:
    case ID_XY:
        takeChecks();
        return true;
    case ID_OPEN_CURVE:
        openCurveFile();
        return true;
    case ID_SAVE_CURVE:
        saveCurveFile();
        return true;
    case ID_FIT:
        m_view.fitData();
        return true;
    case ID_ZOOM_OUT:
        if (!m_view.zoomOut())
            beep();
        return true;
    case ID_ZOOM_TOOL:
        m_view.toggleZoomTool();
        // The check mark is set from the view's mode after the toggle, so the button shows what
        // the chart really does rather than its own click state.
        setCheck(ID_ZOOM_TOOL, m_view.mouseMode());
        return true;
    default:
        return false;
    }
}

bool CKSpeedViewDlg::readin()
{
    CKSpeedCurve curve;
    CString error;
    // The dump file is read without a device, so this branch also works when m_pDevice is null.
    if (getCheck(ID_READ_FROM_FILE) == 1) {
        if (!readSpeedCurveFile(SPEED_CURVE_DUMP_FILE, curve, error)) {
            messageBox(error);
            return false;
        }
    } else {
        if (m_pDevice == nullptr)
            return false;
        CKSocketIOJobExporter sink(m_pDevice->getIpAddressText(), m_pDevice->getPort(),
                                   m_pDevice->getNetSetting()->m_iTimeout);
        if (!sink.connectWithWait()) {
            messageBox(L"Connections is failed,please check the communication setting is all right.");
            return false;
        }
        CKArmCmdIO io(static_cast<UINT>(sink.getTimeout()));
        std::vector<BYTE> data;
        // The result is kept instead of returning at once, because the connection must be closed
        // after a failed read too.
        const bool ok = readArmSpeedData(io, &sink, data, error);
        if (!ok)
            messageBox(error);
        // A failed close is only reported; samples that were read completely are still split and
        // shown.
        if (!sink.closeConnection())
            messageBox(L"Fail to close connection");
        if (!ok)
            return false;
        // An announced total below 4 bytes changes nothing.
        if (data.empty())
            return true;
        curve = splitSpeedData(data);
        // The dump is written only when its box is checked. If writing fails the user is told, but
        // the curve still goes to the chart.
        if (getCheck(ID_SAVE_TO_FILE) == 1 && !writeSpeedCurveFile(SPEED_CURVE_DUMP_FILE, curve, error))
            messageBox(error);
    }
    showCurve(curve);
    return true;
}

void CKSpeedViewDlg::showCurve(const CKSpeedCurve& curve)
{
    CKChartRect rect = m_view.getDataRect();
    // Only the right edge follows the data: 500 samples put it at 1000. The other three edges keep
    // their values.
    rect.right = 2.0 * static_cast<double>(curve.samples());
    m_view.setDataRect(rect);
    for (int k = 0; k < 4; ++k)
        m_view.setChannel(k + 1, curve.channel[k]);
    m_kept = curve;
    // The fit comes last because it has to use the rectangle set above.
    m_view.fitData();
}

void CKSpeedViewDlg::chartMouseMoved()
{
    wchar_t text[96];
    std::swprintf(text, 96, L"X:%.3f, Y:%0.3f", m_view.worldX(), m_view.worldY());
    setText(ID_STATUS, text);
}

bool CKSpeedViewDlg::openCurveFile()
{
    CFileDialog dlg(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, CURVE_FILTER);
    dlg.m_strTitle = speedCurveOpenTitle();
    // Cancelling returns before anything is touched, so the kept curve and the chart stay as they
    // are.
    if (dlg.DoModal() != IDOK)
        return false;
    m_kept = CKSpeedCurve();
    CKSpeedCurve curve;
    CString error;
    if (!readSpeedCurveFile(dlg.GetPathName().GetString(), curve, error)) {
        messageBox(error);
        return false;
    }
    // From here the opened file is treated like a fresh reading, and it becomes the curve that the
    // next save writes.
    showCurve(curve);
    return true;
}

bool CKSpeedViewDlg::saveCurveFile()
{
    CFileDialog dlg(FALSE, L"txt", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, CURVE_FILTER);
    dlg.m_strTitle = speedCurveSaveTitle();
    if (dlg.DoModal() != IDOK)
        return false;
    CString error;
    // Writes the kept curve, not the chart's view, so zooming, scrolling and hidden channels make
    // no difference. Before any curve has been shown this gives a 4-byte file with count 0, which
    // the reader accepts as an empty curve.
    if (!writeSpeedCurveFile(dlg.GetPathName().GetString(), m_kept, error)) {
        messageBox(error);
        return false;
    }
    return true;
}
