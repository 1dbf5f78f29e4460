// The control lists of the System Setting dialog's motor and mode pages,
// registered when the core library loads.
#include "orvex/machine/mode_page.h"
#include "orvex/machine/motor_page.h"
#include "platform/resources.h"

namespace {

using platform::ControlKind;
using platform::ControlTemplate;
using platform::DialogTemplate;

// The edit style of a read-only edit (as the window layer reads it).
constexpr DWORD READ_ONLY = 0x0800;

// Builds the motor page as a grid with one column per axis. The header texts are placed by hand,
// while the rows below come from a table and a loop, so a setting is added by adding a Row and not
// by computing positions.
DialogTemplate motor()
{
    using M = CKMotorsettingdlg;
    DialogTemplate t;
    t.id = IDD_MOTOR_SETTING;
    // The page has no title bar and sets no caption either.
    t.caption_bar = false;
    t.cx = 300;
    t.cy = 300;
    // The axis headings stand at x = 100, 146, 192 and 238, the same 46 unit step that the loop
    // below uses for its columns. Change the two together, or the headings drift away from their
    // columns.
    t.controls = {
        {ControlKind::Static, -1, L"Device No.", 6, 6, 44, 10, 0},
        {ControlKind::Edit, M::ID_DEVICE_NO, L"", 52, 4, 60, 12, READ_ONLY},
        {ControlKind::Static, -1, L"Device Type", 122, 6, 44, 10, 0},
        {ControlKind::Edit, M::ID_DEVICE_TYPE, L"", 168, 4, 120, 12, READ_ONLY},
        {ControlKind::Static, -1, L"X", 100, 22, 40, 10, 0},
        {ControlKind::Static, -1, L"Y", 146, 22, 40, 10, 0},
        {ControlKind::Static, -1, L"Z", 192, 22, 40, 10, 0},
        {ControlKind::Static, -1, L"U", 238, 22, 40, 10, 0},
    };
    // One line of the grid: its caption, the caption's control id or -1, the ids of its cells by
    // column, and the kind of control the cells are.
    struct Row {
        const wchar_t* caption;
        int captionId;
        M::RowIds ids;
        ControlKind kind;
    };
    // The order here is the order on the page, from top to bottom. Only the "Shift speed" caption
    // has an id, so only that caption can be rewritten while the page is open. The last row has no
    // caption, because its check boxes carry their own text.
    const Row rows[] = {
        {L"Cycle Length (mm)", -1, M::ID_RL, ControlKind::Edit},
        {L"Cycle Pulse (Pulse)", -1, M::ID_RP, ControlKind::Edit},
        {L"Shift Unit (mm)", -1, M::ID_SHIFT_UNIT, ControlKind::Edit},
        {L"Shift speed", M::ID_SPEED_CAPTION, M::ID_SPEED, ControlKind::Edit},
        {L"Run Speed (mm/min)", -1, M::ID_RUN_SPEED, ControlKind::Edit},
        {L"Shift Accel. (mm/sqr. s.)", -1, M::ID_ACCEL, ControlKind::Edit},
        {L"Max. Range (mm)", -1, M::ID_RANGE, ControlKind::Edit},
        {L"Origin Setting (mm)", -1, M::ID_ORIGIN, ControlKind::Edit},
        {L"", -1, M::ID_SPULSE, ControlKind::CheckBox},
    };
    // Top of the first row, just below the headings at 22 with their height of 10.
    int y = 34;
    for (const Row& r : rows) {
        // A caption with an id becomes a read-only edit instead of a static. The id -1 fails the
        // test, so such rows get an ordinary label without a style.
        t.controls.push_back({r.captionId > 0 ? ControlKind::Edit : ControlKind::Static, r.captionId, r.caption, 6, y,
                              90, 12, r.captionId > 0 ? READ_ONLY : 0});
        // One cell per axis column: column 2 starts at 100 + 46 * 2 = 192, under the Z heading.
        // Check boxes show "S_Pulse", while edits start empty and wait for the model to fill them.
        for (int c = 0; c < M::COLUMN_COUNT; ++c)
            t.controls.push_back({r.kind, r.ids.of(c), r.kind == ControlKind::CheckBox ? L"S_Pulse" : L"",
                                  100 + 46 * c, y, 42, 12, 0});
        y += 16;
    }
    // Nine rows of 16 units bring y to 34 + 144 = 178 here.
    t.controls.push_back({ControlKind::Static, -1, L"Real Z Cycle Length (mm)", 6, y + 2, 90, 10, 0});
    // There is a single cell in this row, so its x is written out: 192 is the Z column of the grid
    // above. It is read-only and only displays a value.
    t.controls.push_back({ControlKind::Edit, M::ID_REAL_ZRL, L"", 192, y, 42, 12, READ_ONLY});
    // Puts the buttons at y = 200, clear of the row above; they move along if rows are added to
    // the table.
    y += 22;
    t.controls.push_back({ControlKind::Button, M::ID_DEFAULT, L"Default", 6, y, 56, 14, 0});
    t.controls.push_back({ControlKind::Button, M::ID_CALIBRATE, L"Calibrate Work bench", 68, y, 90, 14, 0});
    t.controls.push_back({ControlKind::Button, M::ID_READIN, L"Readin", 166, y, 56, 14, 0});
    t.controls.push_back({ControlKind::Button, M::ID_OUTPUT, L"Output", 228, y, 56, 14, 0});
    return t;
}

// Builds the mode page in two stacked boxes: settings of the device above, settings of the
// software below. The positions are fixed numbers, so an added row means shifting everything under
// it by hand.
DialogTemplate mode()
{
    using M = CKModeSettingDlg;
    DialogTemplate t;
    t.id = IDD_MODE_SETTING;
    t.caption_bar = false;
    t.cx = 300;
    t.cy = 300;
    // The two sets of corner buttons are in different orders: the origin direction goes top-left,
    // bottom-left, top-right, bottom-right, while the software set goes top-left, top-right,
    // bottom-left, bottom-right. Address them by id and never by a shared index. The X and Y edits
    // stand in the row of "Other", the fifth choice of the software set. The upper box ends at 2 +
    // 138 = 140 and the lower one starts at 144.
    t.controls = {
        {ControlKind::GroupBox, -1, L"Device Setting", 4, 2, 292, 138, 0},
        {ControlKind::CheckBox, M::ID_BACK_AT_BOOT, L"Back to origin when boot", 10, 14, 130, 10, 0},
        {ControlKind::CheckBox, M::ID_BACK_EVERY_TIME, L"Back to origin every times", 150, 14, 130, 10, 0},
        {ControlKind::CheckBox, M::ID_SELFCHECK_AT_BOOT, L"Self-check when boot", 10, 28, 130, 10, 0},
        {ControlKind::CheckBox, M::ID_ALARM, L"Alarm Enable", 150, 28, 130, 10, 0},
        {ControlKind::CheckBox, M::ID_SOFT_LIMIT, L"Soft-limit Enable", 10, 42, 130, 10, 0},
        {ControlKind::CheckBox, M::ID_CURRENT_SHOW, L"Current-Show Enable", 150, 42, 130, 10, 0},
        {ControlKind::CheckBox, M::ID_BUZZER, L"Buzzer Enable", 10, 56, 130, 10, 0},
        {ControlKind::CheckBox, M::ID_COOLING, L"Cooling-Alarm Enable", 150, 56, 130, 10, 0},
        {ControlKind::GroupBox, -1, L"Origin direction", 10, 70, 280, 40, 0},
        {ControlKind::Radio, M::ID_DIR_TOP_LEFT, L"Top-left", 16, 82, 60, 10, 0},
        {ControlKind::Radio, M::ID_DIR_BOTTOM_LEFT, L"Bottom-left", 80, 82, 60, 10, 0},
        {ControlKind::Radio, M::ID_DIR_TOP_RIGHT, L"Top-right", 144, 82, 60, 10, 0},
        {ControlKind::Radio, M::ID_DIR_BOTTOM_RIGHT, L"Bottom-right", 208, 82, 70, 10, 0},
        {ControlKind::Button, M::ID_SELF_CHECK, L"System Self-check", 10, 116, 90, 14, 0},
        {ControlKind::Button, M::ID_READIN, L"Readin", 170, 116, 56, 14, 0},
        {ControlKind::Button, M::ID_OUTPUT, L"Output", 232, 116, 56, 14, 0},
        {ControlKind::GroupBox, -1, L"Software Setting", 4, 144, 292, 150, 0},
        {ControlKind::Radio, M::ID_POS_TOP_LEFT, L"Top-left", 10, 158, 60, 10, 0},
        {ControlKind::Radio, M::ID_POS_TOP_RIGHT, L"Top-right", 74, 158, 60, 10, 0},
        {ControlKind::Radio, M::ID_POS_BOTTOM_LEFT, L"Bottom-left", 138, 158, 60, 10, 0},
        {ControlKind::Radio, M::ID_POS_BOTTOM_RIGHT, L"Bottom-right", 202, 158, 70, 10, 0},
        {ControlKind::Radio, M::ID_POS_OTHER, L"Other", 10, 174, 40, 10, 0},
        {ControlKind::Static, -1, L"X", 56, 174, 10, 10, 0},
        {ControlKind::Edit, M::ID_START_X, L"", 68, 172, 40, 12, 0},
        {ControlKind::Static, -1, L"Y", 114, 174, 10, 10, 0},
        {ControlKind::Edit, M::ID_START_Y, L"", 126, 172, 40, 12, 0},
        {ControlKind::Radio, M::ID_PLATFORM_CONTROL, L"Platform Control", 10, 192, 90, 10, 0},
        {ControlKind::Radio, M::ID_COORDINATED_CONTROL, L"Coordinated Control", 110, 192, 100, 10, 0},
        {ControlKind::CheckBox, M::ID_CONTROL, L"Control Enable", 10, 208, 90, 10, 0},
        {ControlKind::Edit, M::ID_CONTROL_TIME, L"", 110, 206, 40, 12, 0},
        {ControlKind::Static, -1, L"s", 154, 208, 10, 10, 0},
        {ControlKind::CheckBox, M::ID_FINISH_NO_BACK, L"File finish no return origin", 10, 224, 150, 10, 0},
    };
    return t;
}

// Both pages are registered while the library's statics are initialized. Other files use the same
// constant name; the unnamed namespace keeps each one private to its file.
[[maybe_unused]] const bool registered = [] {
    platform::registerDialogTemplate(motor());
    platform::registerDialogTemplate(mode());
    return true;
}();

} // namespace
