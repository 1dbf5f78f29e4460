/*
 * Runs the system log and speed curve windows modally and returns their result codes.
 */
#include "orvex/machine/ui/machine_windows.h"

#include "orvex/machine/ui/controller_windows.h"
#include "orvex/machine/ui/speed_view_window.h"
#include "orvex/settings/device.h"

int runSystemLogWindow(CWnd* parent, CKDevice* device)
{
    // An RD controller opens no window and reads as cancelled; a null device still opens one.
    if (device != nullptr && device->isRdController())
        return IDCANCEL;
    CKTabSyslogWnd window(parent, device);
    return static_cast<int>(window.DoModal());
}

int runSpeedCurveWindow(CWnd* parent, CKDevice* device)
{
    CKSpeedViewDlg model(device);
    CKSpeedViewWnd window(model, parent);
    return static_cast<int>(window.DoModal());
}
