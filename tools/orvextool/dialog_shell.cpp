// The shell's dialogs for `orvextool dialog`: "motion-library" (the library
// editor "Control model" over the settings' motion-control library),
// "process-run" and "process-file" (the current device's process lists),
// "options" (the Options sheet; after OK it prints "bus 1131", the message
// the program then publishes) and "password" (the settings password; prints
// "passed 0|1" at the end; a missing password file shows its box and fails).
// --save writes the library, the devices' process lists and the options.
#include "orvex/settings/device.h"
#include "orvex/settings/motion_ctrl_dlg.h"
#include "orvex/settings/option_dlg.h"
#include "orvex/settings/password.h"
#include "orvex/settings/setting.h"
#include "tools/orvextool/dialog_registry.h"

#include <cstdio>

namespace orvextool {

namespace {

DrivenDialog makeMotionLibrary(DialogContext& c)
{
    DrivenDialog d;
    d.model = std::make_unique<CKMotionCtrlModelEditDlg>(c.setting->getMotionCtrlManager());
    return d;
}

CKProcessControl* currentProcess(DialogContext& c, DrivenDialog& d)
{
    CKDevice* device = c.setting->getCurrentDevice();
    if (device == nullptr)
        d.error = "no current device";
    return device != nullptr ? device->getProcessControl() : nullptr;
}

DrivenDialog makeProcessRun(DialogContext& c)
{
    DrivenDialog d;
    if (CKProcessControl* process = currentProcess(c, d))
        d.model = std::make_unique<CKMotionCtrlDeviceProcessDlg>(process, c.setting->getMotionCtrlManager());
    return d;
}

DrivenDialog makeProcessFile(DialogContext& c)
{
    DrivenDialog d;
    if (CKProcessControl* process = currentProcess(c, d))
        d.model = std::make_unique<CKMotionCtrlFileProcessDlg>(process, c.setting->getMotionCtrlManager());
    return d;
}

DrivenDialog makeOptions(DialogContext& c)
{
    DrivenDialog d;
    d.model = std::make_unique<CKOptionDlg>(c.setting);
    d.done = [](int result) {
        // The program tells its views that the options changed.
        if (result == IDOK)
            std::printf("bus 1131\n");
    };
    return d;
}

DrivenDialog makePassword(DialogContext& /*c*/)
{
    DrivenDialog d;
    auto dialog = std::make_unique<CKPassWord>();
    // A missing password file: its box, and the guarded command stops.
    if (!dialog->preparePasswordFile()) {
        d.error = "password: no password file";
        return d;
    }
    CKPassWord* raw = dialog.get();
    // A dialog the script left open grants nothing.
    d.done = [raw](int result) {
        std::printf("passed %d\n", raw->isPassed() && result != platform::CDialogModel::RESULT_OPEN ? 1 : 0);
    };
    d.model = std::move(dialog);
    return d;
}

} // namespace

TOOL_DIALOG("motion-library", makeMotionLibrary);
TOOL_DIALOG("process-run", makeProcessRun);
TOOL_DIALOG("process-file", makeProcessFile);
TOOL_DIALOG("options", makeOptions);
TOOL_DIALOG("password", makePassword);

} // namespace orvextool
