// The control lists of the System Setting dialog's motor and mode pages,
// registered when the core library loads.
#include "orvex/machine/limit_dialogs.h"
#include "orvex/machine/mode_page.h"
#include "orvex/machine/model_pages.h"
#include "orvex/machine/motor_page.h"
#include "orvex/machine/network_page.h"
#include "orvex/machine/small_dialogs.h"
#include "platform/resources.h"

namespace {

using platform::ControlKind;
using platform::ControlTemplate;
using platform::DialogTemplate;

// The edit style of a read-only edit (as the window layer reads it).
constexpr DWORD READ_ONLY = 0x0800;

// Builds a grid of one row per motor parameter and one column per axis from a small table, then
// places the single Z field and the buttons below. The running y carries the position from one
// part to the next, so adding a row to the table pushes everything under it down.
DialogTemplate motor()
{
    using M = CKMotorsettingdlg;
    DialogTemplate t;
    t.id = IDD_MOTOR_SETTING;
    t.caption_bar = false;
    t.cx = 300;
    t.cy = 300;
    // The axis headings stand at x 100, 146, 192 and 238, the same positions the grid loop
    // computes as 100 + 46 * c. Change the two together, or the headings leave their columns.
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
    // This Row is local to the function and unrelated to the Row that stacked() takes. It holds
    // the ids of a whole grid row, one for each axis.
    struct Row {
        const wchar_t* caption;
        // Above 0, the caption becomes a control that can be found by id; -1 makes it a plain
        // static.
        int captionId;
        M::RowIds ids;
        ControlKind kind;
    };
    // The order here is the order on the page. The last row has no caption because each of its
    // boxes carries the text "S_Pulse" itself.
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
    int y = 34;
    for (const Row& r : rows) {
        // "Shift speed" is the one row with a caption id, so its caption is drawn as a read-only
        // edit under ID_SPEED_CAPTION, which lets its text be replaced by id. The other captions
        // are statics.
        t.controls.push_back({r.captionId > 0 ? ControlKind::Edit : ControlKind::Static, r.captionId, r.caption, 6, y,
                              90, 12, r.captionId > 0 ? READ_ONLY : 0});
        // Each axis takes 46 units, a 42-wide control and a gap of 4. Column 2 lands at x 192,
        // under the Z heading.
        for (int c = 0; c < M::COLUMN_COUNT; ++c)
            t.controls.push_back({r.kind, r.ids.of(c), r.kind == ControlKind::CheckBox ? L"S_Pulse" : L"",
                                  100 + 46 * c, y, 42, 12, 0});
        y += 16;
    }
    // After nine rows of 16 starting at 34, y is 178 here. The edit's x of 192 is written out and
    // keeps it in the Z column, so it must follow any change of the column spacing.
    t.controls.push_back({ControlKind::Static, -1, L"Real Z Cycle Length (mm)", 6, y + 2, 90, 10, 0});
    t.controls.push_back({ControlKind::Edit, M::ID_REAL_ZRL, L"", 192, y, 42, 12, READ_ONLY});
    // Leaves more room than a grid step, which puts the buttons at y 200, apart from the fields.
    y += 22;
    t.controls.push_back({ControlKind::Button, M::ID_DEFAULT, L"Default", 6, y, 56, 14, 0});
    t.controls.push_back({ControlKind::Button, M::ID_CALIBRATE, L"Calibrate Work bench", 68, y, 90, 14, 0});
    t.controls.push_back({ControlKind::Button, M::ID_READIN, L"Readin", 166, y, 56, 14, 0});
    t.controls.push_back({ControlKind::Button, M::ID_OUTPUT, L"Output", 228, y, 56, 14, 0});
    return t;
}

// Splits the page into two boxes: the upper one for settings of the device, the lower one for
// settings of the software. Readin and Output stand inside the upper box, unlike the motion and
// laser pages, where they sit at the bottom of the page.
DialogTemplate mode()
{
    using M = CKModeSettingDlg;
    DialogTemplate t;
    t.id = IDD_MODE_SETTING;
    t.caption_bar = false;
    t.cx = 300;
    t.cy = 300;
    // The two sets of corner buttons run in different orders: the origin direction goes top-left,
    // bottom-left, top-right, bottom-right, while the software position goes top-left, top-right,
    // bottom-left, bottom-right and then "Other". A corner must therefore be matched by its id,
    // not by its place in the row. The X and Y edits stand on the row of "Other".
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

// A page of rows: an edit behind its caption, or a box, radio or button of
// its own. A picture (a static of style SS_ICON) has the next row beside it.
struct Row {
    ControlKind kind;
    // Use -1 for a heading that is never looked up, as network() does.
    int id;
    // For an edit or a list this becomes a separate static in front of the control, which itself
    // gets empty text. For other rows it is the control's own text, and for a picture it is
    // ignored.
    const wchar_t* text;
    // Takes effect for a static picture only; stacked() gives the controls of other rows style 0
    // whatever is set here.
    DWORD style = 0;
};

// Walks the rows from top to bottom with a running y and derives the page height from where it
// ends. A row takes 16 units, and a picture with the row beside it takes 24 together. The single
// row of xab() starts at 6, moves y to 22 and gives a height of 28. Callers that append more
// controls can use the returned cy as the next free position.
DialogTemplate stacked(UINT id, std::initializer_list<Row> rows)
{
    DialogTemplate t;
    t.id = id;
    t.caption_bar = false;
    t.cx = 300;
    int y = 6;
    bool beside = false;  // the row after a picture
    for (const Row& r : rows) {
        // The caption ends at x 136 and the edit starts at 140, so captions have 130 units at
        // most. Its y is 2 lower, which centres the 10-high text on the 12-high edit up to one
        // unit.
        if (r.kind == ControlKind::Edit) {
            t.controls.push_back({ControlKind::Static, -1, r.text, 6, y + 2, 130, 10, 0});
            t.controls.push_back({ControlKind::Edit, r.id, L"", 140, y, 60, 12, 0});
        } else if (r.kind == ControlKind::ComboDropList) {
            // A list behind its caption, as an edit.
            t.controls.push_back({ControlKind::Static, -1, r.text, 6, y + 2, 130, 10, 0});
            // The height of 80 covers the opened list, so it may pass the bottom of a short dialog
            // without needing room in the layout.
            t.controls.push_back({ControlKind::ComboDropList, r.id, L"", 140, y, 80, 80, 0});
        } else if (r.kind == ControlKind::Static && (r.style & 0x1F) == platform::SS_ICON) {
            // The low five bits of a static's style hold its type in Windows, so the mask lets
            // other style bits be added without hiding the picture.
            t.controls.push_back({r.kind, r.id, L"", 6, y, 20, 20, r.style});
            beside = true;
            // Skips the step of y, so the next row starts at the same height as the picture. The
            // following row should be a static, box, radio or button, because only the last branch
            // moves its control aside. A picture at the end of the list would not be counted in
            // the page height.
            continue;
        } else {
            // Beside a picture the control starts at x 30, clear of the 20-wide picture at 6, and
            // 5 lower, which centres a 10-high text on it. A static is 280 wide normally and 256
            // beside a picture, so both end at 286.
            const int x = beside ? 30 : 6;
            t.controls.push_back({r.kind, r.id, r.text, x, beside ? y + 5 : y,
                                  r.kind == ControlKind::Static ? 286 - x : 200, r.kind == ControlKind::Button ? 14 : 10,
                                  0});
        }
        // A picture is 20 high, so its row needs 24 to keep the same gap of 4 that a 12-high edit
        // has in 16.
        y += beside ? 24 : 16;
        beside = false;
    }
    t.cy = y + 6;
    return t;
}

// Twenty rows of 16 with a margin of 6 at both ends give a height of 332, more than the 300 of the
// motor and mode pages. Output and Readin take their ids from CKModelPage, as on the other model
// pages, so these two ids mean the same on each of them.
DialogTemplate gtorq()
{
    using P = CKGTORQAdvancedeSettingdlg;
    using K = ControlKind;
    return stacked(344, {{K::Edit, P::ID_SEND_DIST, L"Push distance (mm)"}, {K::Edit, P::ID_REPAIR_H, L"Repair height (mm)"},
                         {K::Edit, P::ID_PUMP_DELAY, L"Roller delay time (ms)"}, {K::CheckBox, P::ID_LIGHT_OUT, L"Send Light-out"},
                         {K::CheckBox, P::ID_BACK_DOWN, L"Back roller Working"}, {K::Radio, P::ID_NORMAL, L"Normal"},
                         {K::Radio, P::ID_SPLIT, L"Split"}, {K::CheckBox, P::ID_MULTI_FILE, L"Multi-file off-line mode"},
                         {K::CheckBox, P::ID_CUT_MODEL, L"Cut Material"}, {K::CheckBox, P::ID_LARGER, L"Running Larger File"},
                         {K::Edit, P::ID_HEAD_DISTANCE, L"Interval of two heads"}, {K::Edit, P::ID_MIN_DISTANCE, L"Min Interval"},
                         {K::Radio, P::ID_BOTH_HEAD, L"Both Head"}, {K::Radio, P::ID_SINGLE_HEAD, L"Single laser head"},
                         {K::CheckBox, P::ID_AUTO_SEND_Z, L"Back Roller Work"}, {K::CheckBox, P::ID_DOWN_Y, L"Front roller work"},
                         {K::Radio, P::ID_FEED_PLATFORM, L"Feed by platform"}, {K::Radio, P::ID_FEED_ROLLER, L"Feed by roller"},
                         {K::Button, CKModelPage::ID_OUTPUT, L"Output"}, {K::Button, CKModelPage::ID_READIN, L"Readin"}});
}

// The picture row must directly precede the warning text, since stacked() sets the next row beside
// it. Fifteen rows come first, so the picture lands at y 246, the text at x 30, y 251, and Output
// follows at 270. The page ends up 308 high.
DialogTemplate twy()
{
    using P = CKTWYAdvancedSettingDlg;
    using K = ControlKind;
    return stacked(336, {{K::Edit, P::ID_SEND_DIST, L"Push-Distance (mm)"}, {K::Edit, P::ID_REPAIR_H, L"Feeding repay (mm)"},
                         {K::Edit, P::ID_PUMP_DELAY, L"Roller-DelayTime (ms)"}, {K::CheckBox, P::ID_LIGHT_OUT, L"Push Light"},
                         {K::CheckBox, P::ID_BACK_DOWN, L"Back roller work hight"}, {K::Radio, P::ID_NORMAL, L"Normal"},
                         {K::Radio, P::ID_SPLIT, L"Split"}, {K::Radio, P::ID_PATCHWORK, L"Patchwork"},
                         {K::CheckBox, P::ID_MULTI_FILE, L"Multi-Files Offline Mode"}, {K::Edit, P::ID_COUNT, L"Count"},
                         {K::Edit, P::ID_FILE_DELAY, L"Interval delay (ms)"}, {K::Edit, P::ID_MIN_DISTANCE, L"Min Interval (mm)"},
                         {K::CheckBox, P::ID_AUTO_CAL, L"Aptitude Cut"}, {K::CheckBox, P::ID_RIGHT_BACK, L"Reset Right head befor Running"},
                         {K::Edit, P::ID_DEGREE, L"Match Accuracy"},
                         {K::Static, P::ID_WARNING_ICON, L"", platform::SS_ICON}, {K::Static, P::ID_WARNING_TEXT, L""}, {K::Button, CKModelPage::ID_OUTPUT, L"Output"},
                         {K::Button, CKModelPage::ID_READIN, L"Read"}});
}

// Shares the warning pair with twy(), under ids of its own class. The picture comes after seven
// rows, at y 118, and the finished page is 180 high.
DialogTemplate utorq()
{
    using P = CKUTORQSettingDlg;
    using K = ControlKind;
    return stacked(303, {{K::Edit, P::ID_HEAD_DISTANCE, L"Interval of two heads (mm)"}, {K::Edit, P::ID_MIN_DISTANCE, L"Min Interval (mm)"},
                         {K::Radio, P::ID_BOTH_HEAD, L"Both Head"}, {K::Radio, P::ID_RIGHT_HEAD, L"Right Head"},
                         {K::CheckBox, P::ID_AUTO_CAL, L"Aptitude Cut"}, {K::Edit, P::ID_DEGREE, L"Same Draw Accuracy (mm)"},
                         {K::CheckBox, P::ID_RIGHT_BACK, L"Reset Righthead befor running"},
                         {K::Static, P::ID_WARNING_ICON, L"", platform::SS_ICON}, {K::Static, P::ID_WARNING_TEXT, L""}, {K::Button, CKModelPage::ID_OUTPUT, L"Output"},
                         {K::Button, CKModelPage::ID_READIN, L"Readin"}});
}

// Offers both heads, left and right as three radios, where utorq() has only both and right. Its
// eleven rows make the page 188 high.
DialogTemplate rgx()
{
    using P = CKRGXAdvancedSettingDlg;
    using K = ControlKind;
    return stacked(298, {{K::Edit, P::ID_SHIFT, L"Shift Interval (mm)"}, {K::Edit, P::ID_RETURN, L"Return Distance (mm)"},
                         {K::Edit, P::ID_HEAD_DISTANCE, L"Interval of two heads (mm)"}, {K::Edit, P::ID_MIN_DISTANCE, L"Min Interval (mm)"},
                         {K::Edit, P::ID_RUN_SPEED, L"Run Speed (mm/min)"}, {K::Edit, P::ID_ACCEL, L"acceleration (mm/sqr. s.)"},
                         {K::Radio, P::ID_BOTH_HEAD, L"Both Head"}, {K::Radio, P::ID_LEFT_HEAD, L"Left Head"},
                         {K::Radio, P::ID_RIGHT_HEAD, L"Right Head"}, {K::Button, CKModelPage::ID_OUTPUT, L"Output"},
                         {K::Button, CKModelPage::ID_READIN, L"Readin"}});
}

// The drive ratio takes two edits on two rows, and the second has just a colon as its caption, so
// the pair reads as first : second. The button shown as "Emendation" is the shared ID_OUTPUT under
// another text, and there is no Readin row.
DialogTemplate jov()
{
    using P = CKJOVAdvancedSettingdlg;
    using K = ControlKind;
    return stacked(297, {{K::Edit, P::ID_RATIO1, L"Drive Ratio"}, {K::Edit, P::ID_RATIO2, L":"},
                         {K::Edit, P::ID_ANGLE, L"Adjust Angle (Degree)"}, {K::Edit, P::ID_X_INTERVAL, L"X Interval (mm)"},
                         {K::Edit, P::ID_Y_INTERVAL, L"Y Interval (mm)"}, {K::Radio, P::ID_LEFT_HEAD, L"Left Head"},
                         {K::Radio, P::ID_RIGHT_HEAD, L"Right Head"}, {K::Button, CKModelPage::ID_OUTPUT, L"Emendation"}});
}

// Holds four times in milliseconds and one box, without Output or Readin rows, so this template
// offers no transfer of its own.
DialogTemplate fyn()
{
    using P = CKFYNSettingDlg;
    using K = ControlKind;
    return stacked(338, {{K::Edit, P::ID_LIGHT_DELAY, L"Laser switch time (ms)"},
                         {K::Edit, P::ID_HEAD_DELAY, L"Delay of laser head moving (ms)"},
                         {K::Edit, P::ID_OPEN_DELAY, L"Delay after laser on (ms)"},
                         {K::Edit, P::ID_CLOSE_DELAY, L"Delay before laser off (ms)"},
                         {K::CheckBox, P::ID_IDLE_HEAD_UP, L"Idle head up"}});
}

// The smallest page: one edit, 28 high.
DialogTemplate xab()
{
    return stacked(270, {{ControlKind::Edit, CKXABAdvancedSettingDlg::ID_SWITCH, L"Switch (ms)"}});
}

// Has no transfer buttons either. Its speed is in turns per minute, not in mm/min as on the rgx()
// page.
DialogTemplate focusHead()
{
    using P = CKFocusHeadDlg;
    using K = ControlKind;
    return stacked(255, {{K::CheckBox, P::ID_ADJUST, L"Adjust Focus Head"}, {K::Edit, P::ID_MOTOR_SPEED, L"Motor Speed (loop/min)"},
                         {K::Edit, P::ID_CYCLE_LENGTH, L"Cycle Length (mm)"}, {K::Edit, P::ID_LIFT, L"Lift Distance (mm)"}});
}

// Uses stacked() for the plain rows and then appends what does not fit one edit per row: the
// six-part physical address and a line of buttons. "IP" and "Port" occur twice as captions, first
// for the current values and then for the new ones, so only the ids tell them apart.
DialogTemplate network()
{
    using P = CKNetworkSettingDlg;
    using K = ControlKind;
    DialogTemplate t = stacked(IDD_NETWORK_SETTING,
                               {{K::Static, -1, L"Currently Network Parameters"}, {K::Edit, P::ID_CURRENT_IP, L"IP"},
                                {K::Edit, P::ID_CURRENT_PORT, L"Port"}, {K::Edit, P::ID_TIMEOUT, L"TimerOut (ms)"},
                                {K::Static, -1, L"Network Setting"}, {K::Edit, P::ID_NEW_IP, L"IP"},
                                {K::Edit, P::ID_MASK, L"Subnet Mask"}, {K::Edit, P::ID_GATEWAY, L"Default Gateway"},
                                {K::Edit, P::ID_NEW_PORT, L"Port"}});
    // The returned height already includes the bottom margin, so it serves as the next free y:
    // nine rows give 6 + 144 + 6 = 156.
    int y = t.cy;
    t.controls.push_back({K::Static, -1, L"Physical Address", 6, y + 2, 130, 10, 0});
    // One edit for each of the six bytes of a physical address, with its id taken from MAC_IDS in
    // order, so that array needs at least six entries. They step by 24 from x 140, and the last
    // one ends at 280, inside the page width of 300.
    for (int i = 0; i < 6; ++i)
        t.controls.push_back({K::Edit, P::MAC_IDS[i], L"", 140 + 24 * i, y, 20, 12, 0});
    y += 20;
    t.controls.push_back({K::Button, P::ID_READIN, L"Readin", 6, y, 56, 14, 0});
    t.controls.push_back({K::Button, P::ID_OUTPUT, L"Output", 68, y, 56, 14, 0});
    t.controls.push_back({K::Button, P::ID_RESET, L"Reset", 130, y, 56, 14, 0});
    t.controls.push_back({K::Button, P::ID_LOCAL_NET, L"Local net", 192, y, 56, 14, 0});
    // The height must be set again because stacked() computed it before these controls were added.
    // The buttons start at 176 and the page now ends at 198.
    t.cy = y + 22;
    return t;
}

// Laid out by hand because its lists and edit are 140 wide, which stacked() does not offer.
// "Modify" stands on the row of the new address and doubles as its caption.
DialogTemplate setIp()
{
    using P = CKSETIPDLG;
    DialogTemplate t;
    t.id = IDD_SET_IP;
    t.caption = L"Tcp/IP";
    t.cx = 220;
    t.cy = 110;
    t.controls = {
        {ControlKind::Static, -1, L"Adapter", 6, 8, 60, 10, 0},
        {ControlKind::ComboDropList, P::ID_ADAPTER, L"", 70, 6, 140, 60, 0},
        {ControlKind::Static, -1, L"Local address", 6, 26, 60, 10, 0},
        {ControlKind::ComboDropList, P::ID_LOCAL_ADDRESS, L"", 70, 24, 140, 60, 0},
        {ControlKind::CheckBox, P::ID_MODIFY, L"Modify", 6, 44, 60, 10, 0},
        {ControlKind::Edit, P::ID_NEW_ADDRESS, L"", 70, 42, 140, 12, 0},
        {ControlKind::DefButton, IDOK, L"OK", 90, 88, 56, 14, 0},
        {ControlKind::Button, IDCANCEL, L"Cancel", 154, 88, 56, 14, 0},
    };
    return t;
}

// A dialog of rows with OK (or the given caption) and Cancel below.
DialogTemplate dialogOf(UINT id, const wchar_t* caption, std::initializer_list<Row> rows, const wchar_t* ok = L"OK",
                        bool cancel = true)
{
    // The rows come first because their height decides where the buttons go.
    DialogTemplate t = stacked(id, rows);
    // Undoes the setting of stacked(), which builds pages without a title bar.
    t.caption_bar = true;
    t.caption = caption;
    // The button answers with IDOK whatever caption is passed in, so code that handles OK works
    // unchanged for a dialog whose button reads "Next".
    t.controls.push_back({ControlKind::DefButton, IDOK, ok, 150, t.cy, 56, 14, 0});
    if (cancel)
        t.controls.push_back({ControlKind::Button, IDCANCEL, L"Cancel", 212, t.cy, 56, 14, 0});
    // Adds the 14 of the button and a margin of 8. A dialog with a single row thus grows from 28
    // to 50.
    t.cy += 22;
    return t;
}

// Passes false for the cancel argument, so "Next" is the only button, and it ends the dialog as
// IDOK.
DialogTemplate machineType()
{
    return dialogOf(IDD_DEFAULT_PARAMETER, L"Machine type",
                    {{ControlKind::ComboDropList, CKDefaultParameterDlg::ID_SIZES, L"Worktable size"}}, L"Next", false);
}

// The unit is part of the caption: the edit takes the ratio in percent, not as a fraction.
DialogTemplate autoClip()
{
    return dialogOf(IDD_BOTH_HEAD_HALF, L"Auto Clip Setting",
                    {{ControlKind::Edit, CKBothHeadHalfSettingDlg::ID_RATIO, L"Clip Ratio ( %)"}});
}

// The delay is in milliseconds. Three rows put the buttons at y 60 and make the dialog 82 high.
DialogTemplate fan()
{
    using P = CKFanCtrlSettingDlg;
    return dialogOf(IDD_FAN_SETTING, L"Fan Setting",
                    {{ControlKind::Radio, P::ID_ALWAYS_OPEN, L"Always Open"},
                     {ControlKind::Radio, P::ID_RUNNING_OPEN, L"Running Open"},
                     {ControlKind::Edit, P::ID_DELAY, L"Delay Time (ms)"}});
}

// Calls stacked() and sets the title itself instead of using dialogOf(), because dialogOf() would
// always add an OK button. This template therefore has neither OK nor Cancel.
DialogTemplate smoothing()
{
    using P = CKSmoothingDlg;
    DialogTemplate t = stacked(IDD_SMOOTHING, {{ControlKind::Edit, P::ID_TOLERANCE, L"Tolerance"},
                                               {ControlKind::ComboDropList, P::ID_APPROX, L"Approximation Type"},
                                               {ControlKind::ComboDropList, P::ID_SHARP, L"Sharp Corner"},
                                               {ControlKind::CheckBox, P::ID_ROUND, L"Round Corner"}});
    t.caption_bar = true;
    t.caption = L"Smoothing Setting";
    return t;
}

// One template serves the three modes of CKToolCalculateDlg, so the labels and units are empty
// statics with ids, to be filled for the mode in use. Only two values have edits; the third
// constructor argument has no control here.
DialogTemplate calculator()
{
    using P = CKToolCalculateDlg;
    DialogTemplate t;
    t.id = IDD_TOOL_CALCULATE;
    t.caption = L"Calculate";
    t.cx = 220;
    t.cy = 70;
    t.controls = {
        {ControlKind::Static, P::ID_LABEL1, L"", 6, 8, 70, 10, 0},
        {ControlKind::Edit, P::ID_FIRST, L"", 80, 6, 70, 12, 0},
        {ControlKind::Static, P::ID_UNIT1, L"", 156, 8, 50, 10, 0},
        {ControlKind::Static, P::ID_LABEL2, L"", 6, 26, 70, 10, 0},
        {ControlKind::Edit, P::ID_SECOND, L"", 80, 24, 70, 12, 0},
        {ControlKind::Static, P::ID_UNIT2, L"", 156, 26, 50, 10, 0},
        {ControlKind::DefButton, IDOK, L"Ok", 90, 48, 56, 14, 0},
        {ControlKind::Button, IDCANCEL, L"Cancel", 154, 48, 56, 14, 0},
    };
    return t;
}

// The table fills the dialog and there are no edits for a diameter or a speed, so a row's values
// have to be entered outside this template. The two table dialogs below keep their edits beside
// the list instead.
DialogTemplate circleLimit()
{
    using P = CKCirclelimitDlg;
    DialogTemplate t;
    t.id = IDD_CIRCLE_LIMIT;
    t.caption = L"Small circle speed limit";
    t.cx = 280;
    t.cy = 200;
    t.controls = {
        {ControlKind::ListCtrl, P::ID_LIST, L"", 6, 6, 268, 150, 0},
        {ControlKind::Button, P::ID_ADD, L"Add", 6, 162, 50, 14, 0},
        {ControlKind::Button, P::ID_DELETE, L"Delete", 62, 162, 50, 14, 0},
        {ControlKind::Button, P::ID_RESET, L"Reset", 118, 162, 50, 14, 0},
        {ControlKind::DefButton, IDOK, L"OK", 6, 182, 50, 14, 0},
        {ControlKind::Button, IDCANCEL, L"Cancel", 62, 182, 50, 14, 0},
    };
    return t;
}

// One button both adds and changes a row, taking its values from the two edits. The only closing
// button is IDOK under the text "Close", so the template offers no button for leaving without
// keeping changes. The ids of Add and Delete equal those in CKCirclelimitDlg, which is fine
// because ids need to be unique only within a dialog.
DialogTemplate angleLimit()
{
    using P = CKLimitSpDlg;
    DialogTemplate t;
    t.id = IDD_LIMIT_SPEED;
    t.caption = L"Speed Limit";
    t.cx = 260;
    t.cy = 190;
    t.controls = {
        {ControlKind::ListCtrl, P::ID_LIST, L"", 6, 6, 140, 176, 0},
        {ControlKind::Static, -1, L"Supp-Angle", 152, 8, 50, 10, 0},
        {ControlKind::Edit, P::ID_ANGLE, L"", 204, 6, 50, 12, 0},
        {ControlKind::Static, -1, L"LimiedSpeed", 152, 26, 50, 10, 0},
        {ControlKind::Edit, P::ID_SPEED, L"", 204, 24, 50, 12, 0},
        {ControlKind::Button, P::ID_ADD, L"Add/Change", 152, 44, 102, 14, 0},
        {ControlKind::Button, P::ID_DELETE, L"Delete", 152, 62, 102, 14, 0},
        {ControlKind::Button, P::ID_SAVE_AS, L"Save As", 152, 80, 102, 14, 0},
        {ControlKind::Button, P::ID_READIN, L"ReadIn", 152, 98, 102, 14, 0},
        {ControlKind::DefButton, IDOK, L"Close", 152, 168, 102, 14, 0},
    };
    return t;
}

// The same layout serves the horizontal and the vertical table. In Windows button text a single
// ampersand marks the shortcut letter, so it is doubled to show "Save&Exit". That button is IDOK,
// and there is no Cancel button beside it.
DialogTemplate twoAdjust()
{
    using P = CKTwoAdjustDlg;
    DialogTemplate t;
    t.id = IDD_TWO_ADJUST;
    t.caption = L"Bi-Directional Correcting";
    t.cx = 300;
    t.cy = 190;
    t.controls = {
        {ControlKind::ListCtrl, P::ID_LIST, L"", 6, 6, 200, 176, 0},
        {ControlKind::Static, -1, L"Speed", 212, 8, 30, 10, 0},
        {ControlKind::Edit, P::ID_SPEED, L"", 244, 6, 50, 12, 0},
        {ControlKind::Static, -1, L"Lenth", 212, 26, 30, 10, 0},
        {ControlKind::Edit, P::ID_LENGTH, L"", 244, 24, 50, 12, 0},
        {ControlKind::Button, P::ID_ADD, L"Add/Modify", 212, 44, 82, 14, 0},
        {ControlKind::Button, P::ID_DELETE, L"Del", 212, 62, 82, 14, 0},
        {ControlKind::DefButton, IDOK, L"Save&&Exit", 212, 168, 82, 14, 0},
    };
    return t;
}

// Runs during static initialization, like its namesake in the other template source; the unnamed
// namespace keeps the two apart.
[[maybe_unused]] const bool registered = [] {
    // The braces hold finished templates that live only until the loop ends, so registration has
    // to copy whatever it keeps. Put a new template function into one of these lists or calls, or
    // it stays unregistered here.
    for (const DialogTemplate& t : {calculator(), circleLimit(), angleLimit(), twoAdjust()})
        platform::registerDialogTemplate(t);
    for (const DialogTemplate& t : {machineType(), autoClip(), fan(), smoothing()})
        platform::registerDialogTemplate(t);
    platform::registerDialogTemplate(network());
    platform::registerDialogTemplate(setIp());
    for (const DialogTemplate& t : {gtorq(), twy(), utorq(), rgx(), jov(), fyn(), xab(), focusHead()})
        platform::registerDialogTemplate(t);
    platform::registerDialogTemplate(motor());
    platform::registerDialogTemplate(mode());
    return true;
}();

} // namespace
