// The control lists of the run control dialogs: "Run", "Cut Material",
// "Calibrate Workbench", "System Test", "Additional Control" and
// "Additional Operation", and the Additional Control lists' context menu,
// registered when the core library loads.
#include "orvex/machine/cut_material_dlg.h"
#include "orvex/machine/extend_dialogs.h"
#include "orvex/machine/run_dialog.h"
#include "orvex/machine/sys_test_dlg.h"
#include "orvex/machine/zcalibration.h"
#include "platform/resources.h"

namespace {

using platform::CONTROL_GROUP_START;
using platform::ControlKind;
using platform::DialogTemplate;

// The read-only style of an edit.
constexpr DWORD READ_ONLY = 0x0800;

// Builds the Run dialog's list. A row gives the kind, id, text, left, top, width, height and style
// of a control. Labels with id -1 stay as written, while the statics with an id of their own
// (types, IP, port, state, progress text) start empty so that the dialog can fill them while it is
// open.
DialogTemplate run()
{
    using R = CKRunDlg;
    DialogTemplate t;
    // registerDialogTemplate is handed nothing but the template, so this id is what tells it apart
    // from the others; two templates must not share one.
    t.id = IDD_RUN;
    t.caption = L"Run";
    // The boxes keep a margin of 6 on both sides: Device runs from 6 to 6 + 318 = 324, and Process
    // Mode ends there too, at 162 + 162. A change of this width has to be carried into those rows.
    t.cx = 330;
    t.cy = 286;
    // CONTROL_GROUP_START opens a radio group that runs on to the next flagged row, so the order
    // of the rows matters. Series (1368) and Camera Process (1295) have ids away from their
    // neighbours' and belong to their groups by place alone. The flag on Fan Control closes the
    // Process Mode group. The offline path is read only: it shows the chosen file and cannot be
    // typed into.
    t.controls = {
        {ControlKind::GroupBox, -1, L"Device", 6, 4, 318, 62, 0},
        {ControlKind::ComboDropList, R::ID_DEVICE, L"", 12, 16, 150, 80, 0},
        {ControlKind::Button, R::ID_ATTRIBUTE, L"Attribute", 170, 15, 60, 14, 0},
        {ControlKind::Static, -1, L"Types:", 12, 34, 30, 10, 0},
        {ControlKind::Static, R::ID_TYPES, L"", 44, 34, 110, 10, 0},
        {ControlKind::Static, -1, L"IP", 170, 34, 14, 10, 0},
        {ControlKind::Static, R::ID_IP, L"", 186, 34, 80, 10, 0},
        {ControlKind::Static, -1, L"Port", 268, 34, 20, 10, 0},
        {ControlKind::Static, R::ID_PORT, L"", 290, 34, 30, 10, 0},
        {ControlKind::Static, -1, L"State:", 12, 48, 30, 10, 0},
        {ControlKind::Static, R::ID_STATE, L"", 44, 48, 276, 10, 0},
        {ControlKind::GroupBox, -1, L"Output", 6, 70, 100, 40, 0},
        {ControlKind::Radio, R::ID_ALL, L"All", 12, 82, 40, 10, CONTROL_GROUP_START},
        {ControlKind::Radio, R::ID_SELECTED, L"Selected", 12, 94, 60, 10, 0},
        {ControlKind::GroupBox, -1, L"Border", 112, 70, 212, 40, 0},
        {ControlKind::Static, -1, L"Speed (mm/min)", 118, 82, 60, 10, 0},
        {ControlKind::Edit, R::ID_SPEED, L"", 180, 80, 40, 12, 0},
        {ControlKind::CheckBox, R::ID_LIGHT_ON, L"Light On", 228, 82, 50, 10, 0},
        {ControlKind::Static, -1, L"Power (%)", 118, 96, 60, 10, 0},
        {ControlKind::Edit, R::ID_POWER, L"", 180, 94, 40, 12, 0},
        {ControlKind::CheckBox, R::ID_CENTER, L"Center Position", 228, 96, 90, 10, 0},
        {ControlKind::GroupBox, -1, L"Startup", 6, 114, 150, 70, 0},
        {ControlKind::Radio, R::ID_AUTO, L"Auto", 12, 126, 40, 10, CONTROL_GROUP_START},
        {ControlKind::Radio, R::ID_MANUAL, L"Manual", 56, 126, 44, 10, 0},
        {ControlKind::Radio, R::ID_SERIES, L"Series", 104, 126, 44, 10, 0},
        {ControlKind::Static, -1, L"Running Time", 12, 142, 54, 10, 0},
        {ControlKind::Edit, R::ID_REPEAT, L"", 68, 140, 44, 12, 0},
        {ControlKind::Static, -1, L"Times", 116, 142, 30, 10, 0},
        {ControlKind::Static, -1, L"Interval time", 12, 160, 54, 10, 0},
        {ControlKind::Edit, R::ID_INTERVAL, L"", 68, 158, 44, 12, 0},
        {ControlKind::Static, -1, L"s", 116, 160, 10, 10, 0},
        {ControlKind::GroupBox, -1, L"Process Mode", 162, 114, 162, 70, 0},
        {ControlKind::Radio, R::ID_PLANE, L"Plane", 168, 126, 40, 10, CONTROL_GROUP_START},
        {ControlKind::Radio, R::ID_ROTATE, L"Rotate", 212, 126, 40, 10, 0},
        {ControlKind::Radio, R::ID_CAMERA, L"Camera Process", 256, 126, 66, 10, 0},
        {ControlKind::CheckBox, R::ID_FAN_CONTROL, L"Fan Control", 168, 144, 60, 10, CONTROL_GROUP_START},
        {ControlKind::Button, R::ID_FAN_SETTING, L"Fan Setting", 236, 142, 60, 14, 0},
        {ControlKind::CheckBox, R::ID_SAVE_OFFLINE, L"Save As Offline File", 6, 190, 110, 10, 0},
        {ControlKind::CheckBox, R::ID_OUTPUT_OFFLINE, L"Output Offline File", 6, 206, 100, 10, 0},
        {ControlKind::Edit, R::ID_OFFLINE_PATH, L"", 110, 204, 214, 12, READ_ONLY},
        {ControlKind::Static, R::ID_PROGRESS_TEXT, L"", 6, 224, 318, 10, 0},
        {ControlKind::Progress, R::ID_PROGRESS, L"", 6, 238, 318, 12, 0},
        {ControlKind::DefButton, R::ID_START, L"Start", 200, 262, 56, 16, 0},
        {ControlKind::Button, IDCANCEL, L"Cancel", 264, 262, 56, 16, 0},
    };
    return t;
}


// Builds the Cut Material list: two axis pairs at the top, a column of numeric edits on the left
// and the light-out choice on the right. The two Linkage groups are separate radio groups, so one
// of X or Z and one of Y or U can be chosen at the same time.
DialogTemplate cutMaterial()
{
    using C = CKCutMaterialDlg;
    DialogTemplate t;
    t.id = IDD_CUT_MATERIAL;
    t.caption = L"Cut Material";
    t.cx = 300;
    t.cy = 210;
    // The flag on the Speed edit ends the Linkage2 group and the one on OK ends the light-out
    // group; without them the last radio group would have no end mark. The edits stand 16 apart,
    // from 40 to 136, each label 2 lower than its edit. One more row would go at 152 and end at
    // 164, still above the buttons at 188.
    t.controls = {
        {ControlKind::GroupBox, -1, L"Linkage1", 6, 4, 140, 30, 0},
        {ControlKind::Radio, C::ID_USE_X, L"X Axis", 12, 16, 60, 10, CONTROL_GROUP_START},
        {ControlKind::Radio, C::ID_USE_Z, L"Z Axis", 76, 16, 60, 10, 0},
        {ControlKind::GroupBox, -1, L"Linkage2", 154, 4, 140, 30, 0},
        {ControlKind::Radio, C::ID_USE_Y, L"Y Axis", 160, 16, 60, 10, CONTROL_GROUP_START},
        {ControlKind::Radio, C::ID_USE_U, L"U Axis", 224, 16, 60, 10, 0},
        {ControlKind::Static, -1, L"Speed (mm/min)", 6, 42, 90, 10, 0},
        {ControlKind::Edit, C::ID_SPEED, L"", 100, 40, 50, 12, CONTROL_GROUP_START},
        {ControlKind::Static, -1, L"Low-Speed (mm/min)", 6, 58, 90, 10, 0},
        {ControlKind::Edit, C::ID_LOW_SPEED, L"", 100, 56, 50, 12, 0},
        {ControlKind::Static, -1, L"Accel (mm/sqr.s.)", 6, 74, 90, 10, 0},
        {ControlKind::Edit, C::ID_ACCEL, L"", 100, 72, 50, 12, 0},
        {ControlKind::Static, -1, L"Energy (%)", 6, 90, 90, 10, 0},
        {ControlKind::Edit, C::ID_ENERGY, L"", 100, 88, 50, 12, 0},
        {ControlKind::Static, -1, L"Roller Delay-time (ms)", 6, 106, 90, 10, 0},
        {ControlKind::Edit, C::ID_DELAY, L"", 100, 104, 50, 12, 0},
        {ControlKind::Static, -1, L"Material Length (mm)", 6, 122, 90, 10, 0},
        {ControlKind::Edit, C::ID_LENGTH, L"", 100, 120, 50, 12, 0},
        {ControlKind::Static, -1, L"Heads Distance (mm)", 6, 138, 90, 10, 0},
        {ControlKind::Edit, C::ID_HEADS, L"", 100, 136, 50, 12, 0},
        {ControlKind::CheckBox, C::ID_LIGHT_OUT, L"Sending Light-out", 160, 42, 100, 10, 0},
        {ControlKind::Radio, C::ID_BOTH, L"Both Light-out", 160, 58, 100, 10, CONTROL_GROUP_START},
        {ControlKind::Radio, C::ID_LEFT, L"Left Light-out", 160, 72, 100, 10, 0},
        {ControlKind::Radio, C::ID_RIGHT, L"Right Light-out", 160, 86, 100, 10, 0},
        {ControlKind::DefButton, IDOK, L"OK", 170, 188, 56, 14, CONTROL_GROUP_START},
        {ControlKind::Button, IDCANCEL, L"Cancel", 234, 188, 56, 14, 0},
    };
    return t;
}

// Builds the Calibrate Workbench list, laid out from top to bottom in working order: the test
// length and its Test button, the measured length with Calculate beside it, then the ratio.
DialogTemplate zCalibration()
{
    using Z = CKZCalibration;
    DialogTemplate t;
    t.id = IDD_Z_CALIBRATION;
    t.caption = L"Calibrate Workbench";
    t.cx = 220;
    t.cy = 110;
    // Ratio is read only, so its value can only come from the dialog and not from typing. The list
    // has no radio buttons and therefore needs no group flags.
    t.controls = {
        {ControlKind::Static, -1, L"Test Length (mm)", 6, 8, 70, 10, 0},
        {ControlKind::Edit, Z::ID_TEST_LENGTH, L"", 80, 6, 60, 12, 0},
        {ControlKind::CheckBox, Z::ID_LIGHT_OUT, L"Light-Out", 146, 8, 60, 10, 0},
        {ControlKind::Button, Z::ID_TEST, L"Test", 80, 22, 60, 14, 0},
        {ControlKind::Static, -1, L"Fact Length (mm)", 6, 44, 70, 10, 0},
        {ControlKind::Edit, Z::ID_FACT_LENGTH, L"", 80, 42, 60, 12, 0},
        {ControlKind::Button, Z::ID_CALCULATE, L"Calculate", 146, 41, 60, 14, 0},
        {ControlKind::Static, -1, L"Ratio", 6, 64, 70, 10, 0},
        {ControlKind::Edit, Z::ID_RATIO, L"", 80, 62, 60, 12, READ_ONLY},
        {ControlKind::DefButton, IDOK, L"Ok", 90, 88, 56, 14, 0},
        {ControlKind::Button, IDCANCEL, L"Cancel", 154, 88, 56, 14, 0},
    };
    return t;
}

// Builds the System Test list: the position line, the move settings, a pair of buttons for each of
// the four axes, the Home buttons and Pulse. It has no OK or default button; the one way out it
// offers is Exit, which carries IDCANCEL.
DialogTemplate sysTest()
{
    using S = CSysTestDlg;
    DialogTemplate t;
    t.id = IDD_SYS_TEST;
    t.caption = L"System Test";
    t.cx = 280;
    t.cy = 200;
    // The three Home buttons have the same caption and differ only by id: XY at 6, Z at 50 and U
    // at 94. When moving them, go by the id, since the column does not name the axis: Home for Z
    // stands below Z-. Pulse is 34 high so that it spans both axis rows, from 96 to 130, where the
    // lower row ends (116 + 14).
    t.controls = {
        {ControlKind::GroupBox, -1, L"Curr Pos", 6, 4, 268, 30, 0},
        {ControlKind::Edit, S::ID_POSITION, L"", 12, 16, 190, 12, READ_ONLY},
        {ControlKind::Button, S::ID_READIN, L"Readin", 210, 15, 56, 14, 0},
        {ControlKind::Static, -1, L"Move Distance (mm)", 6, 42, 80, 10, 0},
        {ControlKind::Edit, S::ID_DISTANCE, L"", 90, 40, 50, 12, 0},
        {ControlKind::Static, -1, L"Move Speed (mm/min)", 6, 58, 80, 10, 0},
        {ControlKind::Edit, S::ID_SPEED, L"", 90, 56, 50, 12, 0},
        {ControlKind::Static, -1, L"Power (%)", 6, 74, 80, 10, 0},
        {ControlKind::Edit, S::ID_POWER, L"", 90, 72, 50, 12, 0},
        {ControlKind::CheckBox, S::ID_LIGHT_MOVE, L"Light Move", 150, 42, 60, 10, 0},
        {ControlKind::Button, S::ID_X_PLUS, L"X+", 6, 96, 40, 14, 0},
        {ControlKind::Button, S::ID_X_MINUS, L"X-", 50, 96, 40, 14, 0},
        {ControlKind::Button, S::ID_Y_PLUS, L"Y+", 94, 96, 40, 14, 0},
        {ControlKind::Button, S::ID_Y_MINUS, L"Y-", 138, 96, 40, 14, 0},
        {ControlKind::Button, S::ID_Z_PLUS, L"Z+", 6, 116, 40, 14, 0},
        {ControlKind::Button, S::ID_Z_MINUS, L"Z-", 50, 116, 40, 14, 0},
        {ControlKind::Button, S::ID_U_PLUS, L"U+", 94, 116, 40, 14, 0},
        {ControlKind::Button, S::ID_U_MINUS, L"U-", 138, 116, 40, 14, 0},
        {ControlKind::Button, S::ID_HOME_XY, L"Home", 6, 140, 40, 14, 0},
        {ControlKind::Button, S::ID_HOME_Z, L"Home", 50, 140, 40, 14, 0},
        {ControlKind::Button, S::ID_HOME_U, L"Home", 94, 140, 40, 14, 0},
        {ControlKind::Button, S::ID_PULSE, L"Pulse", 190, 96, 76, 34, 0},
        {ControlKind::Button, IDCANCEL, L"Exit", 210, 176, 56, 16, 0},
    };
    return t;
}

// Builds the Additional Operation list, in which one set of controls serves all three kinds of
// operation. The captions and units beside the value, the radios and the speed have ids so that
// the dialog can change them with the kind; the Name label has -1 and stays.
DialogTemplate extendOperation()
{
    using E = CKExtendOperationDlg;
    DialogTemplate t;
    t.id = IDD_EXTEND_OPERATION;
    t.caption = L"Additional Operation";
    t.cx = 260;
    t.cy = 150;
    // The captions given here are the starting ones and suit an output: Port with (1-2), and
    // Output with L and H. Three flags part the radios: Output opens the kind group, Name ends it,
    // L opens the group of four and Speed ends that one. Dropping the flag on Name or L would run
    // the two groups together.
    t.controls = {
        {ControlKind::Radio, E::ID_OUTPUT, L"Output", 6, 6, 50, 10, CONTROL_GROUP_START},
        {ControlKind::Radio, E::ID_DELAY, L"Delay", 60, 6, 50, 10, 0},
        {ControlKind::Radio, E::ID_AXIS_MOVE, L"AxisMove", 114, 6, 60, 10, 0},
        {ControlKind::Static, -1, L"Name", 6, 24, 40, 10, 0},
        {ControlKind::Edit, E::ID_NAME, L"", 60, 22, 120, 12, CONTROL_GROUP_START},
        {ControlKind::Static, E::ID_VALUE_CAPTION, L"Port", 6, 42, 50, 10, 0},
        {ControlKind::Edit, E::ID_VALUE, L"", 60, 40, 60, 12, 0},
        {ControlKind::Static, E::ID_UNIT, L"(1-2)", 124, 42, 40, 10, 0},
        {ControlKind::Static, E::ID_RADIO_CAPTION, L"Output", 6, 60, 50, 10, 0},
        {ControlKind::Radio, E::ID_RADIO_1, L"L", 60, 60, 30, 10, CONTROL_GROUP_START},
        {ControlKind::Radio, E::ID_RADIO_2, L"H", 94, 60, 30, 10, 0},
        {ControlKind::Radio, E::ID_RADIO_3, L"Z", 128, 60, 30, 10, 0},
        {ControlKind::Radio, E::ID_RADIO_4, L"U", 162, 60, 30, 10, 0},
        {ControlKind::Static, E::ID_SPEED_CAPTION, L"Speed", 6, 78, 50, 10, 0},
        {ControlKind::Edit, E::ID_SPEED, L"", 60, 76, 60, 12, CONTROL_GROUP_START},
        {ControlKind::Static, E::ID_SPEED_UNIT, L"mm/min", 124, 78, 40, 10, 0},
        {ControlKind::CheckBox, E::ID_AUTO_FEED, L"Auto Feed", 6, 96, 60, 10, 0},
        {ControlKind::CheckBox, E::ID_REVERSE, L"Reverse", 70, 96, 60, 10, 0},
        {ControlKind::DefButton, IDOK, L"OK", 130, 128, 56, 14, 0},
        {ControlKind::Button, IDCANCEL, L"Cancel", 196, 128, 56, 14, 0},
    };
    return t;
}

// Builds the Additional Control list: the operations before and after working side by side, each
// with a list, Add and Clear, and below them the buttons that load a ready setting.
DialogTemplate extendSetting()
{
    using E = CKExtendSettingDlg;
    DialogTemplate t;
    t.id = IDD_EXTEND_SETTING;
    t.caption = L"Additional Control";
    t.cx = 420;
    t.cy = 230;
    // The right half repeats the left one moved by 208: the box from 6 to 214, the list and Add
    // from 12 to 220, Clear from 74 to 282. Change both halves together to keep them even.
    t.controls = {
        {ControlKind::GroupBox, -1, L"Before Working", 6, 4, 200, 180, 0},
        {ControlKind::ListCtrl, E::ID_PRE_LIST, L"", 12, 16, 188, 140, 0},
        {ControlKind::Button, E::ID_ADD_PRE, L"Add", 12, 162, 56, 14, 0},
        {ControlKind::Button, E::ID_CLEAR_PRE, L"Clear", 74, 162, 56, 14, 0},
        {ControlKind::GroupBox, -1, L"After Working", 214, 4, 200, 180, 0},
        {ControlKind::ListCtrl, E::ID_NEXT_LIST, L"", 220, 16, 188, 140, 0},
        {ControlKind::Button, E::ID_ADD_NEXT, L"Add", 220, 162, 56, 14, 0},
        {ControlKind::Button, E::ID_CLEAR_NEXT, L"Clear", 282, 162, 56, 14, 0},
        {ControlKind::GroupBox, -1, L"LoadSetting", 6, 188, 260, 30, 0},
        {ControlKind::Button, E::ID_LOAD_RGD, L"RGD", 12, 200, 56, 14, 0},
        {ControlKind::Button, E::ID_LOAD_BUZZER, L"Buzzer", 74, 200, 56, 14, 0},
        {ControlKind::Button, E::ID_LOAD_COAXIAL, L"Coaxial Movement", 136, 200, 80, 14, 0},
        {ControlKind::DefButton, IDOK, L"OK", 290, 206, 56, 14, 0},
        {ControlKind::Button, IDCANCEL, L"Cancel", 354, 206, 56, 14, 0},
    };
    return t;
}

// The Additional Control lists' context menu: one pop-up with the commands
// on the row under the cursor.
platform::MenuTemplate extendListMenu()
{
    using E = CKExtendSettingDlg;
    // The pop-up has the id 0 because it only opens; the commands carry the ids that the dialog
    // acts on.
    platform::MenuTemplate popup{L"Extend", 0, false, {}};
    popup.items = {{L"Edit", E::CMD_EDIT, false, {}},
                   {L"Delete", E::CMD_DELETE, false, {}},
                   {L"Move to top", E::CMD_TOP, false, {}},
                   {L"Move to bottom", E::CMD_BOTTOM, false, {}}};
    // The nameless outer entry holds the pop-up as its first child. A Win32 menu resource has the
    // same shape: the context menu is its first submenu, not the menu itself.
    return platform::MenuTemplate{L"", 0, false, {popup}};
}

// The flag exists only for its initializer, which runs the registration during static
// initialization, before any dialog is opened. The order of such initializers between source files
// is not fixed, so the registry has to work when called this early.
[[maybe_unused]] const bool registered = [] {
    // A new dialog of this file must be added to this list, or its template is never registered.
    // The templates are temporaries that last until the loop ends, so no pointer into one may be
    // kept after that.
    for (const DialogTemplate& t : {run(), cutMaterial(), zCalibration(), sysTest(), extendOperation(), extendSetting()})
        platform::registerDialogTemplate(t);
    platform::registerMenuTemplate(CKExtendSettingDlg::ID_MENU, extendListMenu());
    return true;
}();

} // namespace
