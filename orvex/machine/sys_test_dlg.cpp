// "System Test": see sys_test_dlg.h.
#include "orvex/machine/sys_test_dlg.h"

#include "orvex/res/string_ids.h"
#include "orvex/res/string_table.h"
#include "orvex/settings/device.h"
#include "rdcam/rdcam.h"

namespace {

} // namespace

CSysTestDlg::CSysTestDlg(CKDevice* device) : platform::CDialogModel(IDD_SYS_TEST), m_pDevice(device) {}

CSysTestDlg::~CSysTestDlg()
{
    // Last chance to send the key-up if the dialog is destroyed while the pulse is held; it does
    // nothing when no key is down.
    releaseHeldKey();
}

void CSysTestDlg::doDataExchange(platform::CModelExchange& dx)
{
    // Speed and power carry limits, the distance has none. jog depends on this exchange succeeding
    // before it moves an axis.
    dx.text(ID_DISTANCE, m_dDistance);
    dx.text(ID_SPEED, m_dSpeed, 100.0, 20000.0);
    dx.text(ID_POWER, m_dPower, 1.0, 99.0);
    dx.check(ID_LIGHT_MOVE, m_iLightMove);
}

void CSysTestDlg::onInitDialog()
{
    updateData(false);
}

int CSysTestDlg::directionParameter(int axis)
{
    return 12 + 256 * (axis - 1);
}

bool CSysTestDlg::onClick(int id)
{
    switch (id) {
    case ID_READIN: readIn(); return true;
    case ID_HOME_XY: home(0); return true;
    case ID_HOME_Z: home(1); return true;
    case ID_HOME_U: home(2); return true;
    case ID_X_PLUS: jog(1, true); return true;
    case ID_X_MINUS: jog(1, false); return true;
    case ID_Y_PLUS: jog(2, true); return true;
    case ID_Y_MINUS: jog(2, false); return true;
    case ID_Z_PLUS: jog(3, true); return true;
    case ID_Z_MINUS: jog(3, false); return true;
    case ID_U_PLUS: jog(4, true); return true;
    case ID_U_MINUS: jog(4, false); return true;
    // The pulse works on press and release only.
    case ID_PULSE: return true;
    default: return false;
    }
}

void CSysTestDlg::onCancel()
{
    // The key is released before the dialog ends, so closing it during a pulse does not leave the
    // laser key down.
    releaseHeldKey();
    endDialog(IDCANCEL);
}

void CSysTestDlg::readIn()
{
    if (m_pDevice == nullptr || !m_pDevice->connectRd()) {
        messageBox(connectFailureText(m_pDevice, LoadString(IDS_CANNOT_CONNECT)));
        return;
    }
    double x = 0.0, y = 0.0, z = 0.0;
    RD_GetAxisPos(1, &x);
    RD_GetAxisPos(2, &y);
    RD_GetAxisPos(3, &z);
    CString text;
    text.Format(L"X=%.3f, Y=%.3f, Z=%.3f", x, y, z);
    setText(ID_POSITION, text);
    m_pDevice->closeRd();
}

// On true the RD connection is left open and the caller must close it. On false it is already
// closed or was never opened, so the caller just returns.
bool CSysTestDlg::idleCheck()
{
    if (m_pDevice == nullptr || !m_pDevice->connectRd()) {
        messageBox(connectFailureText(m_pDevice, LoadString(IDS_CANNOT_CONNECT)));
        return false;
    }
    unsigned char status[20] = {};
    if (RD_GetMachineStauts(status) != 0) {
        messageBox(L"Oh, no, get it failure! Try again");
        m_pDevice->closeRd();
        return false;
    }
    // A nonzero value in any of the first four status bytes counts as running; the other sixteen
    // are not looked at.
    if ((status[0] | status[1] | status[2] | status[3]) != 0) {
        messageBox(L"Systems is running");
        m_pDevice->closeRd();
        return false;
    }
    return true;
}

void CSysTestDlg::home(int which)
{
    if (!idleCheck())
        return;
    if (which == 0)
        RD_HomeXY();
    else if (which == 1)
        RD_HomeZ();
    else
        RD_HomeU();
    m_pDevice->closeRd();
}

void CSysTestDlg::jog(int axis, bool plus)
{
    if (!idleCheck())
        return;
    // The vendor parameters are fetched before the direction is read from them. From here on, each
    // early return has to close the connection that idleCheck left open.
    if (RD_UploadVendorPara() != 0) {
        m_pDevice->closeRd();
        return;
    }
    double direction = 0.0;
    RD_GetMachinePara(directionParameter(axis), &direction);
    // The button's sign is kept when the parameter is 1 and reversed otherwise: with 0, "+" moves
    // by -m_dDistance and "-" by +m_dDistance.
    const bool positive = (direction == 1.0) == plus;
    if (!updateData(true)) {
        m_pDevice->closeRd();
        return;
    }
    // The entered speed is divided by 60, so the default 3000 is passed on as 50.
    RD_SetEngVel(m_dSpeed / 60.0);
    // Power is set only for a move with light, with the same value for minimum and maximum.
    if (m_iLightMove != 0) {
        RD_ExSetMinPower(m_dPower, m_dPower, 1);
        RD_ExSetMaxPower(m_dPower, m_dPower, 1);
    }
    RD_AxisMove(static_cast<short>(axis), positive ? m_dDistance : -m_dDistance, 0, m_iLightMove != 0 ? 3 : 2);
    m_pDevice->closeRd();
}

void CSysTestDlg::pulseDown()
{
    // A second press without a release is ignored, since it would open another connection and send
    // key-down again.
    if (m_bKeyHeld)
        return;
    if (m_pDevice == nullptr || !m_pDevice->connectRd()) {
        messageBox(connectFailureText(m_pDevice, LoadString(IDS_CANNOT_CONNECT)));
        return;
    }
    // Unlike the other operations, this one keeps the connection open after returning;
    // releaseHeldKey closes it.
    RD_KeyDown(KEY_LASER_DOWN);
    m_bKeyHeld = true;
}

void CSysTestDlg::pulseUp()
{
    releaseHeldKey();
}

void CSysTestDlg::releaseHeldKey()
{
    if (!m_bKeyHeld)
        return;
    // Mouse release, cancel and the destructor can all arrive here for one press. Clearing the
    // flag first makes sure only the first of them sends the key-up and closes the connection.
    m_bKeyHeld = false;
    RD_KeyUp(KEY_LASER_UP);
    RD_Close();
}
