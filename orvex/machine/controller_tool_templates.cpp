// The control lists of the Firmware page and the Speed Curve dialog,
// registered when the core library loads. The speed dialog's tool bar is a
// row of buttons along the top; control 1729 is the chart's place.
#include "orvex/machine/controller_dialogs.h"
#include "orvex/machine/firmware_page.h"
#include "orvex/machine/speed_view_dialog.h"
#include "platform/resources.h"

namespace {

using platform::ControlKind;
using platform::DialogTemplate;

// Builds four dialog templates, each in its own function that returns a filled DialogTemplate by
// value. The initializer at the end hands all four to the platform's registry, so no other code
// has to call these builders. Each control row holds kind, id, text, left, top, width, height and
// style flags. The ids come from the dialog classes' own constants, so the layout here and the
// handlers there must use the same ones. Captions that no code needs to reach share the id -1.
DialogTemplate firmwarePage()
{
    using F = CKFirmwareUpgraderDlg;
    DialogTemplate t;
    t.id = F::IDD;
    t.caption_bar = false;
    t.cx = 300;
    t.cy = 300;
    // Captions stand at x 10 and their values at x 104, in rows 14 units apart. The value fields
    // start empty and are addressed by id. The list ends at 96 + 90 = 186, which leaves room for
    // the caption at 196.
    t.controls = {
        {ControlKind::Static, -1, L"Device No.", 10, 10, 90, 10, 0},
        {ControlKind::Static, F::ID_DEVICE_NO, L"", 104, 10, 120, 10, 0},
        {ControlKind::Static, -1, L"Firmware Version", 10, 24, 90, 10, 0},
        {ControlKind::Static, F::ID_FIRMWARE, L"", 104, 24, 120, 10, 0},
        {ControlKind::Static, -1, L"FPGA Version", 10, 38, 90, 10, 0},
        {ControlKind::Static, F::ID_FPGA, L"", 104, 38, 120, 10, 0},
        {ControlKind::Static, F::ID_THIRD, L"", 104, 52, 120, 10, 0},
        {ControlKind::Static, -1, L"Firmware Programme Time", 10, 66, 90, 10, 0},
        {ControlKind::Static, F::ID_TIME, L"", 104, 66, 120, 10, 0},
        {ControlKind::Static, F::ID_PANEL, L"", 230, 66, 60, 10, 0},
        {ControlKind::Button, F::ID_READ_INFO, L"Read Info", 230, 10, 60, 14, 0},
        {ControlKind::Static, -1, L"Matching Firmware", 10, 84, 120, 10, 0},
        {ControlKind::ListBox, F::ID_MATCHING, L"", 10, 96, 280, 90, 0},
        {ControlKind::Static, -1, L"Upgrade File", 10, 196, 60, 10, 0},
        {ControlKind::Edit, F::ID_PATH, L"", 10, 208, 214, 12, 0},
        {ControlKind::Button, F::ID_BROWSE, L"Browse...", 230, 207, 60, 14, 0},
        {ControlKind::Button, F::ID_UPGRADE, L"Upgrade", 230, 226, 60, 14, 0},
        {ControlKind::Static, F::ID_WARNING, L"", 10, 250, 280, 24, 0},
    };
    return t;
}

DialogTemplate speedView()
{
    using S = CKSpeedViewDlg;
    DialogTemplate t;
    t.id = S::IDD;
    t.caption = L"Speed Curve";
    t.cx = 420;
    t.cy = 300;
    // The chart ends at x 4 + 340 = 344 and the right-hand column starts at 350, ending at 414
    // inside the width of 420. The status line at 276 clears the chart's lower edge at 270.
    t.controls = {
        {ControlKind::Button, S::ID_OPEN_CURVE, L"Open", 4, 2, 36, 14, 0},
        {ControlKind::Button, S::ID_SAVE_CURVE, L"Save", 42, 2, 36, 14, 0},
        {ControlKind::Button, S::ID_FIT, L"Fit", 80, 2, 36, 14, 0},
        {ControlKind::Button, S::ID_ZOOM_OUT, L"Zoom out", 118, 2, 44, 14, 0},
        {ControlKind::CheckBox, S::ID_ZOOM_TOOL, L"Zoom", 166, 4, 40, 10, 0},
        {ControlKind::Static, S::ID_CHART, L"", 4, 20, 340, 250, 0},
        {ControlKind::Button, S::ID_READIN, L"Readin", 350, 20, 64, 14, 0},
        {ControlKind::CheckBox, S::ID_SAVE_TO_FILE, L"Save to File", 350, 40, 64, 10, 0},
        {ControlKind::CheckBox, S::ID_READ_FROM_FILE, L"Read from file", 350, 54, 64, 10, 0},
        {ControlKind::CheckBox, S::ID_X, L"X", 350, 74, 64, 10, 0},
        {ControlKind::CheckBox, S::ID_Y, L"Y", 350, 88, 64, 10, 0},
        {ControlKind::CheckBox, S::ID_XY, L"XY", 350, 102, 64, 10, 0},
        {ControlKind::Button, 1, L"Cancel", 350, 256, 64, 14, 0},
        {ControlKind::Static, S::ID_STATUS, L"", 4, 276, 340, 10, 0},
    };
    return t;
}

DialogTemplate systemLog()
{
    using L = CKTabSyslogDlg;
    DialogTemplate t;
    t.id = L::IDD;
    t.caption = L"System Log";
    t.cx = 320;
    t.cy = 240;
    // Ids 1 and 2 are the standard IDOK and IDCANCEL. The multi-line flag is what lets the log
    // show as separate lines.
    t.controls = {
        {ControlKind::Edit, L::ID_LOG, L"", 6, 6, 308, 200, 0x0004 /* multi-line */},
        {ControlKind::Button, L::ID_READ_LOG, L"Read Log", 6, 216, 60, 14, 0},
        {ControlKind::Button, L::ID_READ_ERROR, L"Read Error File", 72, 216, 70, 14, 0},
        {ControlKind::Button, L::ID_SAVE_LOG, L"Save Log", 148, 216, 60, 14, 0},
        {ControlKind::DefButton, 1, L"OK", 214, 216, 46, 14, 0},
        {ControlKind::Button, 2, L"Cancel", 266, 216, 46, 14, 0},
    };
    return t;
}

DialogTemplate firmwareInfo()
{
    using I = CKFirmwareInfoDlg;
    DialogTemplate t;
    t.id = I::IDD;
    t.caption = L"FirmwareInfo";
    t.cx = 200;
    t.cy = 240;
    t.controls = {
        {ControlKind::ListCtrl, I::ID_LIST, L"", 6, 6, 188, 200, 0},
        {ControlKind::Button, I::ID_READ, L"Read", 6, 216, 56, 14, 0},
        {ControlKind::DefButton, 1, L"Ok", 72, 216, 56, 14, 0},
        {ControlKind::Button, 2, L"Cancel", 138, 216, 56, 14, 0},
    };
    return t;
}

// The lambda runs once during static initialization; the constant exists only to trigger it, hence
// maybe_unused. The order between source files is not fixed at that stage, so nothing called here
// may rely on another file's globals being constructed already.
[[maybe_unused]] const bool registered = [] {
    platform::registerDialogTemplate(systemLog());
    platform::registerDialogTemplate(firmwareInfo());
    platform::registerDialogTemplate(firmwarePage());
    platform::registerDialogTemplate(speedView());
    return true;
}();

} // namespace
