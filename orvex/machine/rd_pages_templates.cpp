// The control lists of the RD settings pages, registered when the core
// library loads.
#include "orvex/machine/rd_settings_pages.h"
#include "platform/resources.h"

namespace {

using platform::ControlKind;
using platform::ControlTemplate;
using platform::DialogTemplate;
using K = ControlKind;

// An edit style bit, the same value as ES_READONLY in the Windows headers. It reaches the control
// through Row::style, so it belongs on K::Edit rows only; on another kind the same bit would mean
// something else.
constexpr DWORD READ_ONLY = 0x0800;

// A row of a page laid out in columns: an edit or list behind its caption,
// or a box, radio, button or label of its own.
struct Row {
    // Decides how many controls the row becomes: an edit or a drop list gives two, a caption and
    // the control itself, while the other kinds give one.
    K kind;
    // Goes to the control itself. The caption that columns() adds has the id -1, as do the heading
    // rows, so code must not look those up by id.
    int id;
    // For an edit or a list this is the caption's text, and the control itself starts empty. For
    // the other kinds it is the control's own text.
    const wchar_t* text;
    // Applied to the control only; a generated caption has style 0. A group start set on an edit
    // or list row would therefore fall on the control after its caption.
    DWORD style = 0;
    // A list's caption width in units (0: 78); a list whose entries are
    // long takes the room its shorter caption leaves.
    int listCaption = 0;
};

// Rows top to bottom in columns of `perColumn` rows, each column 150 units
// wide: an edit's caption `caption` units wide (as wide as the page's longest
// caption needs) and the edit beside it in the rest; a list 62 units wide
// behind a caption of 78 (or of the row's own width, leaving a list of long
// entries the room they need).
DialogTemplate columns(UINT id, int perColumn, std::initializer_list<Row> rows, int caption = 78)
{
    // Rows fill a column downwards before the next one starts, so inserting a row shifts those
    // after it and can push one over into the next column. perColumn is a divisor and must be
    // above 0.
    DialogTemplate t;
    t.id = id;
    t.caption_bar = false;
    // Controls end at x + 142, which leaves a gap of 8 units before the next column.
    const int width = 150;
    int i = 0;
    int maxY = 0;
    for (const Row& r : rows) {
        // With 6 rows to a column, row 7 (counted from 0) is in column 1 at place 1, so x = 6 +
        // 150 = 156 and y = 6 + 15 = 21.
        const int x = 6 + (i / perColumn) * width;
        const int y = 6 + (i % perColumn) * 15;
        if (r.kind == K::Edit) {
            // Two units lower than the edit, so that the caption's text lines up with the text
            // inside the edit's frame.
            t.controls.push_back({K::Static, -1, r.text, x, y + 2, caption, 10, 0});
            // The width takes up what the caption leaves: with a caption of 78 the edit starts at
            // x + 80 and is 62 wide, with 90 it starts at x + 92 and is 50 wide. Both end at x +
            // 142.
            t.controls.push_back({r.kind, r.id, L"", x + caption + 2, y, width - caption - 10, 12, r.style});
        } else if (r.kind == K::ComboDropList) {
            // A list keeps the room its items need, ending where the edits
            // end; its caption is a short one.
            const int listCaption = r.listCaption > 0 ? r.listCaption : 78;
            t.controls.push_back({K::Static, -1, r.text, x, y + 2, listCaption, 10, 0});
            // The `caption` argument has no effect here; only the row's own width counts. With
            // listCaption 40 the list is 100 wide instead of 62. The height of 80 is far more than
            // the row pitch of 15 and is left out of maxY, so a list does not make the page
            // taller.
            t.controls.push_back(
                {r.kind, r.id, L"", x + listCaption + 2, y, width - listCaption - 10, 80, r.style});
        } else {
            // A button is 13 high and still clears the next row, which starts 15 units down.
            t.controls.push_back({r.kind, r.id, r.text, x, y, width - 8, r.kind == K::Button ? 13 : 10, r.style});
        }
        // The maximum is needed because the last column is often shorter than the first; the last
        // row's y alone would cut the page off.
        maxY = std::max(maxY, y + 15);
        ++i;
    }
    // Rounds the number of columns up: 25 rows at 13 to a column give (25 + 12) / 13 = 2 columns,
    // so the page is 306 wide. An exact fit adds no empty column: 6 rows at 6 give 11 / 6 = 1.
    t.cx = 6 + ((i + perColumn - 1) / perColumn) * width;
    t.cy = maxY + 6;
    return t;
}

// Six rows in a single column, which makes a page of 156 by 102 units. The group start on the
// first radio ties it to the one that follows, so that choosing one clears the other.
DialogTemplate link()
{
    using P = CKRDNetSettingDlg;
    return columns(IDD_RD_NET_SETTING, 6,
                   {{K::Radio, P::ID_USB, L"USB", platform::CONTROL_GROUP_START},
                    {K::Radio, P::ID_IP, L"IP"},
                    {K::ComboDropList, P::ID_COM, L"COM port"},
                    {K::Edit, P::ID_ADDRESS, L"IP address"},
                    {K::Button, P::ID_TEST, L"Connection Test"},
                    {K::Button, P::ID_LOCAL_NET, L"Local Net"}});
}

// There are 25 rows, 13 in the first column and 12 in the second, so Acc Mode heads the second
// column. The engraving headings are ordinary rows that take a place in the count.
DialogTemplate motion()
{
    using P = CKRDMotionParaDlg;
    // The caption width of 90 at the end narrows the edits to 50 units. The lists do not follow
    // it: Acc Mode keeps a caption of 78, and Key setting has its own of 40, which gives its list
    // 100 units.
    return columns(IDD_RD_MOTION, 13,
                   {{K::Edit, P::ID_HOME_SPEED, L"Home speed (mm/min)"},
                    {K::ComboDropList, P::ID_KEY_SETTING, L"Key setting", 0, 40},
                    {K::Edit, P::ID_IDLE_SPEED, L"Idle speed (mm/min)"},
                    {K::Edit, P::ID_IDLE_ACC_FACTOR, L"Idle acc factor (%)"},
                    {K::Edit, P::ID_IDLE_ACC, L"Idle acc (mm/s2)"},
                    {K::Edit, P::ID_IDLE_DELAY, L"Idle delay (ms)"},
                    {K::Edit, P::ID_CUT_ACC, L"Cut acc (mm/s2)"},
                    {K::Edit, P::ID_CUT_START, L"Start speed (mm/min)"},
                    {K::Edit, P::ID_CUT_ACC_FACTOR, L"Cut acc factor (%)"},
                    {K::Edit, P::ID_MIN_ACC, L"Min acc (mm/s2)"},
                    {K::Edit, P::ID_SPEED_FACTOR, L"Speed factor (%)"},
                    {K::CheckBox, P::ID_SMALL_CIRCLE, L"Small circle speed limit"},
                    {K::Button, P::ID_CIRCLE_TABLE, L">>"},
                    {K::ComboDropList, P::ID_ACC_MODE, L"Acc Mode"},
                    {K::Edit, P::ID_LINE_SHIFT, L"Line shift speed (mm/min)"},
                    // The engraving pairs under a heading each.
                    {K::Static, -1, L"Horizontal Engrave:"},
                    {K::Edit, P::ID_HOR_START, L"Start speed (mm/min)"},
                    {K::Edit, P::ID_HOR_ACC, L"Acc (mm/s2)"},
                    {K::Button, P::ID_HOR_CORRECT, L"Bi-Directional Correcting"},
                    {K::Static, -1, L"Vertical Engrave:"},
                    {K::Edit, P::ID_VER_START, L"Start speed (mm/min)"},
                    {K::Edit, P::ID_VER_ACC, L"Acc (mm/s2)"},
                    {K::Button, P::ID_VER_CORRECT, L"Bi-Directional Correcting"},
                    {K::Button, P::ID_READIN, L"Readin"},
                    {K::Button, P::ID_OUTPUT, L"Output"}},
                   90);
}

// One set of axis fields serves the four axis radios, matching the four axes for which
// rd_settings_exchange.cpp builds rules. The group start on X makes the four exclusive.
DialogTemplate motor()
{
    using P = CKRDMotorSettingDlg;
    // 27 rows make columns of 14 and 13. The ">>" button has a row of its own and comes directly
    // below the cycle length, so the two should be moved together. Captions of 92 leave the edits
    // 48 units.
    return columns(IDD_RD_MOTOR, 14,
                   {{K::Edit, P::ID_DEVICE_NO, L"Device No.", READ_ONLY},
                    {K::Edit, P::ID_DEVICE_TYPE, L"Device Type", READ_ONLY},
                    {K::Radio, P::ID_AXIS_X, L"X", platform::CONTROL_GROUP_START},
                    {K::Radio, P::ID_AXIS_Y, L"Y"},
                    {K::Radio, P::ID_AXIS_Z, L"Z"},
                    {K::Radio, P::ID_AXIS_U, L"U"},
                    {K::Edit, P::ID_CYCLE_LENGTH, L"Cycle Length (mm)"},
                    {K::Button, P::ID_CALCULATOR, L">>"},
                    {K::Edit, P::ID_CYCLE_PULSE, L"Cycle Pulse"},
                    {K::Edit, P::ID_RANGE, L"Max. Range (mm)"},
                    {K::Edit, P::ID_ORIGIN, L"Origin Setting (mm)"},
                    {K::ComboDropList, P::ID_LIMIT_POLAR, L"Limit polarity"},
                    {K::ComboDropList, P::ID_DIR_POLAR, L"Dir Polarity"},
                    {K::Edit, P::ID_KEY_START, L"Key Start Speed (mm/min)"},
                    {K::Edit, P::ID_KEY_ACCEL, L"Key Accel (mm/s2)"},
                    {K::Edit, P::ID_ESTOP_ACCEL, L"EStop Accel (mm/s2)"},
                    {K::Edit, P::ID_MAX_START, L"Max.Start Speed (mm/min)"},
                    {K::Edit, P::ID_MAX_SPEED, L"Max. Speed (mm/min)"},
                    {K::Edit, P::ID_MAX_ACCEL, L"Max. Accel (mm/s2)"},
                    {K::CheckBox, P::ID_S_PULSE, L"S_Pulse"},
                    {K::CheckBox, P::ID_KEY_REVERSE, L"Key Reverse"},
                    {K::CheckBox, P::ID_OPEN_RESET, L"Open Reset"},
                    {K::CheckBox, P::ID_LIMIT_TRIGGER, L"Enable Limit Triger"},
                    {K::CheckBox, P::ID_ENABLE_RESET, L"Enable Reset"},
                    {K::CheckBox, P::ID_PWM_EDGE, L"PWMEdge"},
                    {K::Button, P::ID_READIN, L"Readin"},
                    {K::Button, P::ID_OUTPUT, L"Output"}},
                   92);
}

// Two layouts in one page: columns() places the ordinary rows, then the slope edits are appended
// by hand in the space under the shorter second column.
DialogTemplate laser()
{
    using P = CKRDLaserSettingDlg;
    // The second column must keep its 10 rows (24 in total, 14 in the first), because `top` below
    // is worked out from that number. A row added or removed here means changing the 10 there, or
    // the slope edits overlap the buttons or leave a gap.
    DialogTemplate t = columns(IDD_RD_LASER, 14,
                               {{K::ComboDropList, P::ID_LASER_TYPE, L"Laser Type", 0, 36},
                                {K::ComboDropList, P::ID_SIGNAL_LEVEL, L"Signal level"},
                                {K::Edit, P::ID_LIMIT_POWER, L"Limit Power (%)"},
                                {K::Edit, P::ID_FREQUENCY, L"Laser freq (kHz)"},
                                {K::Edit, P::ID_PRE_FREQUENCY, L"Preginition freq (Hz)"},
                                {K::Edit, P::ID_PRE_PULSE, L"Preginition pulse (%)"},
                                {K::Edit, P::ID_ON_DELAY, L"LaserOn-Delay (ms)"},
                                {K::Edit, P::ID_OFF_DELAY, L"LaserOff-Delay (ms)"},
                                {K::CheckBox, P::ID_WATER1, L"Water Protected1"},
                                {K::CheckBox, P::ID_WATER2, L"Water Protected2"},
                                {K::CheckBox, P::ID_ENABLE_OUTPUT, L"Enable Output"},
                                {K::CheckBox, P::ID_DOOR_ALARM, L"Enable Door-Alarm"},
                                {K::CheckBox, P::ID_ENABLE_LASER, L"Enable Laser"},
                                {K::CheckBox, P::ID_SUPPLY_INFO, L"Supply Info"},
                                {K::ComboDropList, P::ID_POWER_TABLE, L"Power Table"},
                                {K::Button, P::ID_ADD, L"Add"},
                                {K::Button, P::ID_DELETE, L"Delete"},
                                {K::Button, P::ID_MODIFY, L"Modify"},
                                {K::Edit, P::ID_SLOPE_STEPS, L"Slope Steps"},
                                {K::Edit, P::ID_MIN_POWER, L"Min. Power (%)"},
                                {K::Edit, P::ID_MAX_POWER, L"Max. Power (%)"},
                                {K::Button, P::ID_AUTO_CALC, L"Auto-Calculation"},
                                {K::Button, P::ID_READIN, L"Readin"},
                                {K::Button, P::ID_OUTPUT, L"Output"}});
    // The slope values below the second column, two to a row.
    const int top = 6 + 10 * 15 + 4;
    // The slope edits get consecutive ids from ID_SLOPE_FIRST, so page code can reach slope i as
    // ID_SLOPE_FIRST + i, and that range of ids must stay free of other controls.
    for (int i = 0; i < P::SLOPES; ++i) {
        // 156 is the left edge of the second column. For i = 3 the place is x = 156 + 72 = 228 and
        // y = 160 + 14 = 174. The right-hand edit ends at 228 + 16 + 52 = 296, inside the column's
        // 298.
        const int x = 156 + (i % 2) * 72;
        const int y = top + (i / 2) * 14;
        CString label;
        // Labels count from 1 and ids from 0: the edit labelled 1 is ID_SLOPE_FIRST itself.
        label.Format(L"%d", i + 1);
        t.controls.push_back({K::Static, -1, label, x, y + 2, 14, 10, 0});
        t.controls.push_back({K::Edit, P::ID_SLOPE_FIRST + i, L"", x + 16, y, 52, 12, 0});
    }
    // Makes room for 8 slope rows, that is up to 16 values: 160 + 112 + 6 = 278, against the 222
    // that columns() gave. If SLOPES grows beyond 16, the 8 has to grow with it.
    t.cy = std::max(t.cy, top + 8 * 14 + 6);
    return t;
}

// 29 rows make columns of 15 and 14. The page has two separate radio groups, the start position in
// the first column and layout or clip in the second.
DialogTemplate other()
{
    using P = CKRDOtherdlg;
    // The group start on the Multi-block box is there to end the layout and clip group before it.
    // Captions of 88 leave the edits 52 units, while the Return Position list gets 84 behind its
    // caption of 56.
    return columns(IDD_RD_OTHER, 15,
                   {{K::Radio, P::ID_START_TL, L"Top-left", platform::CONTROL_GROUP_START},
                    {K::Radio, P::ID_START_TR, L"Top-right"},
                    {K::Radio, P::ID_START_BL, L"Bottom-left"},
                    {K::Radio, P::ID_START_BR, L"Bottom-right"},
                    {K::Radio, P::ID_START_CENTRE, L"Centre"},
                    {K::CheckBox, P::ID_AUTO_FRESH, L"Auto fresh coordinate"},
                    {K::CheckBox, P::ID_PROCESS_OFFSET, L"Process offset"},
                    {K::Edit, P::ID_OFFSET_X, L"X (mm)"},
                    {K::Edit, P::ID_OFFSET_Y, L"Y (mm)"},
                    {K::CheckBox, P::ID_ENABLE_FEED, L"Enable feed"},
                    {K::Edit, P::ID_FEED_LENGTH, L"Feed length (mm)"},
                    {K::Edit, P::ID_FEED_ADJUST, L"Feed adjust (mm)"},
                    {K::Edit, P::ID_TIMES, L"Times"},
                    {K::Edit, P::ID_DELAY_BEFORE, L"Delay before feed (ms)"},
                    {K::Edit, P::ID_DELAY_AFTER, L"Delay after feed (ms)"},
                    {K::CheckBox, P::ID_BI_HEAD, L"Smart Bi-Head"},
                    {K::Edit, P::ID_HEAD_DISTANCE, L"Head distance (mm)"},
                    {K::Edit, P::ID_MATCH_PRECISION, L"Match precision (mm)"},
                    {K::Radio, P::ID_AUTO_LAYOUT, L"Auto layout", platform::CONTROL_GROUP_START},
                    {K::Radio, P::ID_AUTO_CLIP, L"Auto clip"},
                    {K::Button, P::ID_CLIP_SETTING, L"Clip Setting"},
                    {K::CheckBox, P::ID_MULTI_BLOCK, L"Multi- block", platform::CONTROL_GROUP_START},
                    {K::ComboDropList, P::ID_RETURN_POSITION, L"Return Position", 0, 56},
                    {K::CheckBox, P::ID_ABSOLUTE, L"Absolute Coordinate"},
                    {K::Edit, P::ID_BROKEN_DELAY, L"Broken Delay ms(0-3000)"},
                    {K::Edit, P::ID_REVERSE_X, L"Reverse Distance X (mm)"},
                    {K::Edit, P::ID_REVERSE_Y, L"Reverse Distance Y (mm)"},
                    {K::Button, P::ID_READIN, L"Readin"},
                    {K::Button, P::ID_OUTPUT, L"Output"}},
                   88);
}

// Eight read-only edits and three buttons in one column of 11. The edits only display what the
// page puts in them; the user cannot type there.
DialogTemplate firmware()
{
    using P = CKRDFirmwaredlg;
    DialogTemplate t = columns(IDD_RD_FIRMWARE, 11,
                               {{K::Edit, P::ID_TOTAL_ON, L"Total on time:", READ_ONLY},
                                {K::Edit, P::ID_TOTAL_WORK, L"Total processing time:", READ_ONLY},
                                {K::Edit, P::ID_PREVIOUS_WORK, L"Previous processing time:", READ_ONLY},
                                {K::Edit, P::ID_LASER_ON, L"Laser on time:", READ_ONLY},
                                {K::Edit, P::ID_WORK_TIMES, L"Total work times:", READ_ONLY},
                                {K::Edit, P::ID_X_TRAVEL, L"X total travel:", READ_ONLY},
                                {K::Edit, P::ID_Y_TRAVEL, L"Y total travel:", READ_ONLY},
                                {K::Edit, P::ID_VERSION, L"Version:", READ_ONLY},
                                {K::Button, P::ID_READIN, L"Readin"},
                                {K::Button, P::ID_CLEAN, L"Clean Info"},
                                {K::Button, P::ID_UPDATE, L"Update"}},
                               88);
    return t;
}

// The initializer does the work: it runs while the program's static objects are being set up, and
// nothing reads the value afterwards, hence maybe_unused. The registry must therefore be usable at
// that early stage, and this object file has to be linked in even though nothing refers to it.
[[maybe_unused]] const bool registered = [] {
    // A new page needs an entry here to be registered. The templates are temporaries that live
    // until the loop ends.
    for (const DialogTemplate& t : {link(), motion(), motor(), laser(), other(), firmware()})
        platform::registerDialogTemplate(t);
    return true;
}();

} // namespace
