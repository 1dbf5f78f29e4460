// The control lists of the System Setting dialog, its motion and laser pages,
// the controller-specific tab, the power-table dialog and the settings
// password dialog, registered when the core library loads.
#include "orvex/machine/console_dialog.h"
#include "orvex/machine/laser_page.h"
#include "orvex/machine/motion_page.h"
#include "orvex/machine/new_device_dialog.h"
#include "orvex/machine/settings_page.h"
#include "orvex/settings/password.h"
#include "platform/resources.h"

namespace {

using platform::ControlKind;
using platform::DialogTemplate;

// Builds the frame around the setting pages: a list with Add and Delete at the left, a tab area
// beside it and a row of buttons below. The tab measures 306 by 320 and the motion and laser pages
// 300 by 300, so a larger page needs a larger tab, and the bottom row and the dialog height must
// then move with it.
DialogTemplate console()
{
    DialogTemplate t;
    t.id = IDD_CONSOLE;
    t.caption = L"System Setting";
    t.cx = 444;
    t.cy = 360;
    // Each entry reads kind, id, text, x, y, width, height, style. The bottom row advances by 62,
    // a 56-wide button and a gap of 6: x runs 132, 194, 256, 318, 380 and the last button ends at
    // 436, inside the width of 444. OK and Cancel use 1 and 2, the Windows values of IDOK and
    // IDCANCEL.
    t.controls = {
        {ControlKind::ListBox, CKConsoleDlg::ID_TREE, L"", 6, 6, 120, 300, 0},
        {ControlKind::Tab, CKConsoleDlg::ID_TAB, L"", 132, 6, 306, 320, 0},
        {ControlKind::Button, CKConsoleDlg::ID_ADD, L"Add", 6, 312, 56, 14, 0},
        {ControlKind::Button, CKConsoleDlg::ID_DELETE, L"Delete", 70, 312, 56, 14, 0},
        {ControlKind::CheckBox, CKConsoleDlg::ID_LOAD_SAVE_FILE, L"Load/Save File", 6, 336, 70, 12, 0},
        {ControlKind::Button, CKConsoleDlg::ID_READ_ALL, L"Read All", 132, 336, 56, 14, 0},
        {ControlKind::Button, CKConsoleDlg::ID_OUTPUT_ALL, L"Output All", 194, 336, 56, 14, 0},
        {ControlKind::Button, CKConsoleDlg::ID_APPLY, L"Apply", 256, 336, 56, 14, 0},
        {ControlKind::DefButton, 1, L"OK", 318, 336, 56, 14, 0},
        {ControlKind::Button, 2, L"Cancel", 380, 336, 56, 14, 0},
    };
    return t;
}

// Returns the layout with every edit empty; values reach the controls by id, so the M:: ids are
// the link to the page class. Captions and group boxes carry -1 because they need no lookup.
DialogTemplate motion()
{
    using M = CKMotionParaDlg;
    DialogTemplate t;
    t.id = IDD_MOTION_PARA;
    // As a page inside the tab of System Setting it has no title bar of its own.
    t.caption_bar = false;
    t.cx = 300;
    t.cy = 300;
    // The vertical engraving group repeats the horizontal one shifted right by 148: the box moves
    // from 4 to 152, captions from 10 to 158, edits from 62 to 210. A change to one group needs
    // the same change in the other to keep them aligned. Under Cut Compensation, the captions
    // "Limited-length" and "Light-off line" each serve two edits, X at 62 and Y at 210.
    t.controls = {
        {ControlKind::GroupBox, -1, L"Cutting", 4, 2, 292, 78, 0},
        {ControlKind::Static, -1, L"Idle Speed", 10, 14, 60, 10, 0},
        {ControlKind::Edit, M::ID_IDLE_SPEED, L"", 72, 12, 50, 12, 0},
        {ControlKind::Static, -1, L"Min. Speed", 150, 14, 60, 10, 0},
        {ControlKind::Edit, M::ID_CUT_MIN, L"", 212, 12, 50, 12, 0},
        {ControlKind::Static, -1, L"X-Accel", 10, 30, 60, 10, 0},
        {ControlKind::Edit, M::ID_X_ACCEL, L"", 72, 28, 50, 12, 0},
        {ControlKind::Static, -1, L"X-Decel", 150, 30, 60, 10, 0},
        {ControlKind::Edit, M::ID_X_DECEL, L"", 212, 28, 50, 12, 0},
        {ControlKind::Static, -1, L"Y-Accel", 10, 46, 60, 10, 0},
        {ControlKind::Edit, M::ID_Y_ACCEL, L"", 72, 44, 50, 12, 0},
        {ControlKind::Static, -1, L"Y-Decel", 150, 46, 60, 10, 0},
        {ControlKind::Edit, M::ID_Y_DECEL, L"", 212, 44, 50, 12, 0},
        {ControlKind::Button, M::ID_SPEED_LIMIT, L"SpeedLimit", 10, 62, 60, 14, 0},
        {ControlKind::GroupBox, -1, L"Horizontal Engraving", 4, 82, 144, 100, 0},
        {ControlKind::Static, -1, L"Min. Speed", 10, 94, 50, 10, 0},
        {ControlKind::Edit, M::ID_ENGRAVE_MIN_X, L"", 62, 92, 50, 12, 0},
        {ControlKind::Static, -1, L"Accel", 10, 110, 50, 10, 0},
        {ControlKind::Edit, M::ID_ENGRAVE_ACCEL_X, L"", 62, 108, 50, 12, 0},
        {ControlKind::Static, -1, L"Accel. Area", 10, 126, 50, 10, 0},
        {ControlKind::Edit, M::ID_AREA_X, L"", 62, 124, 50, 12, 0},
        {ControlKind::Button, M::ID_CALC_X, L">>", 116, 124, 20, 12, 0},
        {ControlKind::CheckBox, M::ID_AUTO_X, L"Auto-Calculation", 10, 140, 90, 10, 0},
        {ControlKind::Static, -1, L"Jump Speed", 10, 154, 50, 10, 0},
        {ControlKind::Edit, M::ID_JUMP_X, L"", 62, 152, 50, 12, 0},
        {ControlKind::Button, M::ID_BIDIR_X, L"Bi-Directional Correcting", 10, 166, 130, 14, 0},
        {ControlKind::GroupBox, -1, L"Vertical Engraving", 152, 82, 144, 100, 0},
        {ControlKind::Static, -1, L"Min. Speed", 158, 94, 50, 10, 0},
        {ControlKind::Edit, M::ID_ENGRAVE_MIN_Y, L"", 210, 92, 50, 12, 0},
        {ControlKind::Static, -1, L"Accel", 158, 110, 50, 10, 0},
        {ControlKind::Edit, M::ID_ENGRAVE_ACCEL_Y, L"", 210, 108, 50, 12, 0},
        {ControlKind::Static, -1, L"Accel. Area", 158, 126, 50, 10, 0},
        {ControlKind::Edit, M::ID_AREA_Y, L"", 210, 124, 50, 12, 0},
        {ControlKind::Button, M::ID_CALC_Y, L">>", 264, 124, 20, 12, 0},
        {ControlKind::CheckBox, M::ID_AUTO_Y, L"Auto-Calculation", 158, 140, 90, 10, 0},
        {ControlKind::Static, -1, L"Jump Speed", 158, 154, 50, 10, 0},
        {ControlKind::Edit, M::ID_JUMP_Y, L"", 210, 152, 50, 12, 0},
        {ControlKind::Button, M::ID_BIDIR_Y, L"Bi-Directional Correcting", 158, 166, 130, 14, 0},
        {ControlKind::GroupBox, -1, L"Cut Compensation", 4, 186, 292, 76, 0},
        {ControlKind::CheckBox, M::ID_COMPENSATE, L"Enable", 10, 198, 60, 10, 0},
        {ControlKind::Static, -1, L"X", 10, 214, 50, 10, 0},
        {ControlKind::Edit, M::ID_XCOM, L"", 62, 212, 50, 12, 0},
        {ControlKind::Static, -1, L"Y", 150, 214, 50, 10, 0},
        {ControlKind::Edit, M::ID_YCOM, L"", 210, 212, 50, 12, 0},
        {ControlKind::Static, -1, L"Limited-length", 10, 230, 50, 10, 0},
        {ControlKind::Edit, M::ID_X_LIMIT, L"", 62, 228, 50, 12, 0},
        {ControlKind::Edit, M::ID_Y_LIMIT, L"", 210, 228, 50, 12, 0},
        {ControlKind::Static, -1, L"Light-off line", 10, 246, 50, 10, 0},
        {ControlKind::Edit, M::ID_X_HEADLINE, L"", 62, 244, 50, 12, 0},
        {ControlKind::Edit, M::ID_Y_HEADLINE, L"", 210, 244, 50, 12, 0},
        {ControlKind::Button, M::ID_READIN, L"Readin", 176, 276, 56, 14, 0},
        {ControlKind::Button, M::ID_OUTPUT, L"Output", 238, 276, 56, 14, 0},
    };
    return t;
}

// Combines a fixed list with a computed grid: the list draws the empty "Slope" box and the
// controls around it, then the loop appends the numbered slope edits that belong inside that box.
DialogTemplate laser()
{
    using L = CKLaserParaDlg;
    DialogTemplate t;
    t.id = IDD_LASER_PARA;
    t.caption_bar = false;
    t.cx = 300;
    t.cy = 300;
    // CONTROL_GROUP_START on DC opens a radio group and PWM follows without it, so the two belong
    // to one choice. Keep them adjacent and in this order.
    t.controls = {
        {ControlKind::Static, -1, L"Laser Type", 10, 6, 60, 10, 0},
        {ControlKind::ComboDropList, L::ID_LASER_TYPE, L"", 72, 4, 80, 60, 0},
        {ControlKind::Radio, L::ID_DC, L"DC", 160, 6, 40, 10, platform::CONTROL_GROUP_START},
        {ControlKind::Radio, L::ID_PWM, L"PWM", 204, 6, 40, 10, 0},
        {ControlKind::Static, -1, L"Frequency(Hz)", 10, 22, 60, 10, 0},
        {ControlKind::Edit, L::ID_FREQUENCY, L"", 72, 20, 60, 12, 0},
        {ControlKind::Static, -1, L"Pre-burning(%)", 150, 22, 60, 10, 0},
        {ControlKind::Edit, L::ID_PRE_ENERGY, L"", 212, 20, 60, 12, 0},
        {ControlKind::Static, -1, L"On Delay(us)", 10, 38, 60, 10, 0},
        {ControlKind::Edit, L::ID_ON_DELAY, L"", 72, 36, 60, 12, 0},
        {ControlKind::Static, -1, L"Off Delay(us)", 150, 38, 60, 10, 0},
        {ControlKind::Edit, L::ID_OFF_DELAY, L"", 212, 36, 60, 12, 0},
        {ControlKind::Static, -1, L"Min Power(%)", 10, 54, 60, 10, 0},
        {ControlKind::Edit, L::ID_MIN_POWER, L"", 72, 52, 60, 12, 0},
        {ControlKind::Static, -1, L"Max Power(%)", 150, 54, 60, 10, 0},
        {ControlKind::Edit, L::ID_MAX_POWER, L"", 212, 52, 60, 12, 0},
        {ControlKind::Static, -1, L"Energy Limit(%)", 10, 70, 60, 10, 0},
        {ControlKind::Edit, L::ID_ENERGY_LIMIT, L"", 72, 68, 60, 12, 0},
        {ControlKind::Static, -1, L"Slope Steps", 150, 70, 60, 10, 0},
        {ControlKind::Edit, L::ID_STEPS, L"", 212, 68, 60, 12, 0},
        {ControlKind::GroupBox, -1, L"Slope", 4, 84, 292, 108, 0},
        {ControlKind::Button, L::ID_AUTO_CALC, L"Auto-Calculation", 10, 174, 80, 14, 0},
        {ControlKind::Static, -1, L"Power table", 10, 200, 60, 10, 0},
        {ControlKind::ComboDropList, L::ID_POWER_TABLE, L"", 72, 198, 80, 60, 0},
        {ControlKind::Button, L::ID_ADD, L"Add", 160, 198, 40, 14, 0},
        {ControlKind::Button, L::ID_DELETE, L"Delete", 204, 198, 40, 14, 0},
        {ControlKind::Button, L::ID_MODIFY, L"Modify", 248, 198, 40, 14, 0},
        {ControlKind::Button, L::ID_RESET, L"Reset", 114, 276, 56, 14, 0},
        {ControlKind::Button, L::ID_READIN, L"Readin", 176, 276, 56, 14, 0},
        {ControlKind::Button, L::ID_OUTPUT, L"Output", 238, 276, 56, 14, 0},
    };
    // Slopes count from 1 because the number is both the visible label and the offset from
    // ID_STEPS. Offset 0 is taken by the "Slope Steps" edit itself.
    for (int i = 1; i <= CKLaserParaDlg::SLOPES; ++i) {
        // Fills five rows downwards before starting the next column. Slope 7 gives column 1, row
        // 1: its label lands at x 106, y 113 and its edit at x 122, y 111. Three columns fit the
        // page width of 300; a fourth would put its edits at x 314, so the layout has room for 15
        // slopes.
        const int column = (i - 1) / 5;
        const int row = (i - 1) % 5;
        CString label;
        label.Format(L"%d", i);
        t.controls.push_back({ControlKind::Static, -1, label, 10 + 96 * column, 98 + 15 * row, 14, 10, 0});
        // The SLOPES ids directly after ID_STEPS must stay free for these edits, or two controls
        // of the page would share an id.
        t.controls.push_back({ControlKind::Edit, CKLaserParaDlg::ID_STEPS + i, L"", 26 + 96 * column, 96 + 15 * row,
                              50, 12, 0});
    }
    return t;
}

// Builds one edit per table point in a loop, then adds the buttons at a fixed height below the
// grid. The point's index decides its label, its id and its place, so these cannot drift apart.
DialogTemplate energyTable()
{
    DialogTemplate t;
    t.id = IDD_ENERGY_TABLE;
    t.caption = L"Power table";
    t.cx = 260;
    t.cy = 200;
    t.controls = {
        {ControlKind::Static, -1, L"Table name", 8, 8, 50, 10, 0},
        {ControlKind::Edit, CKEnergyTableDlg::ID_NAME, L"", 60, 6, 80, 12, 0},
    };
    // Points are 5 percent apart starting at 0, so index 20 is labelled "100%". The doubled
    // percent sign in the format prints a single one.
    for (int i = 0; i < CKEnergyTableDlg::POINTS; ++i) {
        // Seven rows to a column. Index 20 gives column 2, row 6: label at x 176, y 136 and edit
        // at x 204, y 134. A fourth column would start its edits at x 288, beyond the width of
        // 260, so more than 21 points need a wider dialog.
        const int column = i / 7;
        const int row = i % 7;
        CString label;
        label.Format(L"%d%%", 5 * i);
        t.controls.push_back({ControlKind::Static, -1, label, 8 + 84 * column, 28 + 18 * row, 26, 10, 0});
        // Value ids run upwards from ID_FIRST_VALUE, one for each index, so a point is found by
        // adding its index; that range must hold no other id of this dialog.
        t.controls.push_back({ControlKind::Edit, CKEnergyTableDlg::ID_FIRST_VALUE + i, L"", 36 + 84 * column,
                              26 + 18 * row, 40, 12, 0});
    }
    t.controls.push_back({ControlKind::Button, CKEnergyTableDlg::ID_DEFAULT, L"Default", 8, 180, 56, 14, 0});
    t.controls.push_back({ControlKind::DefButton, 1, L"OK", 136, 180, 56, 14, 0});
    t.controls.push_back({ControlKind::Button, 2, L"Cancel", 198, 180, 56, 14, 0});
    return t;
}

// Sets only the id, the size and the missing title bar. The control list stays empty, so this
// template contributes a bare area of 187 by 94.
DialogTemplate specific()
{
    DialogTemplate t;
    t.id = IDD_SPECIFIC_SETTING;
    t.caption_bar = false;
    t.cx = 187;
    t.cy = 94;
    return t;
}

// Puts the current password first and the new one with its confirmation below.
DialogTemplate password()
{
    DialogTemplate t;
    t.id = IDD_PASSWORD;
    t.caption = L"Password";
    t.cx = 200;
    t.cy = 96;
    // The three edits hold passwords: each shows its text masked.
    const DWORD masked = 0x0020;
    // The "Change" box stands where the caption of the new password edit would be, on the same
    // row, so it acts as that edit's label as well as a switch.
    t.controls = {
        {ControlKind::Static, -1, L"Password", 8, 10, 60, 10, 0},
        {ControlKind::Edit, CKPassWord::ID_PASSWORD, L"", 70, 8, 120, 12, masked},
        {ControlKind::CheckBox, CKPassWord::ID_CHANGE, L"Change", 8, 28, 60, 10, 0},
        {ControlKind::Edit, CKPassWord::ID_NEW, L"", 70, 26, 120, 12, masked},
        {ControlKind::Static, -1, L"Confirmation", 8, 46, 60, 10, 0},
        {ControlKind::Edit, CKPassWord::ID_CONFIRM, L"", 70, 44, 120, 12, masked},
        {ControlKind::DefButton, 1, L"OK", 70, 74, 56, 14, 0},
        {ControlKind::Button, 2, L"Cancel", 134, 74, 56, 14, 0},
    };
    return t;
}

// The name and machine type of a device that System Setting adds.
DialogTemplate newDevice()
{
    DialogTemplate t;
    t.id = IDD_NEW_DEVICE;
    t.cx = 220;
    t.cy = 96;
    // Static 1086 has empty text and an id of its own instead of -1, so its wording can be set by
    // id when the dialog opens; the template gives no title either. The list's height of 120
    // passes the dialog's bottom edge because, as in Windows templates, it covers the opened list
    // and not just the closed box.
    t.controls = {
        {ControlKind::Static, 1086, L"", 10, 8, 200, 10, 0},
        {ControlKind::Edit, 1087, L"", 10, 22, 200, 12, 0},
        {ControlKind::Static, -1, L"Machine type:", 10, 42, 200, 10, 0},
        {ControlKind::ComboDropList, CKNewDeviceDlg::ID_TYPE, L"", 10, 54, 200, 120, 0},
        {ControlKind::DefButton, 1, L"OK", 104, 76, 50, 14, 0},
        {ControlKind::Button, 2, L"Cancel", 160, 76, 50, 14, 0},
    };
    return t;
}

// The initializer runs the lambda while static objects are set up, which registers the templates
// without an explicit call. Nothing reads the bool, hence maybe_unused. The order of such
// initializers between source files is unspecified, so registration must not depend on another
// file having run first. A new template function has to be added here too, or it is never
// registered by this code.
[[maybe_unused]] const bool registered = [] {
    platform::registerDialogTemplate(console());
    platform::registerDialogTemplate(newDevice());
    platform::registerDialogTemplate(motion());
    platform::registerDialogTemplate(laser());
    platform::registerDialogTemplate(energyTable());
    platform::registerDialogTemplate(specific());
    platform::registerDialogTemplate(password());
    return true;
}();

} // namespace
