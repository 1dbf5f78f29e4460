// The control lists of the shell's dialogs: the motion-control step editors,
// the library editor and picker, the process-list dialogs and the Options
// sheet with its pages, registered when the core library loads so that
// their models and windows find them.
#include "orvex/settings/motion_ctrl_dlg.h"
#include "orvex/settings/option_dlg.h"
#include "platform/button_icons.h"
#include "platform/resources.h"

#include <initializer_list>
#include <utility>

namespace {

using platform::ControlKind;
using platform::ControlTemplate;
using platform::DialogTemplate;

// Starts a new run of radio buttons. X and Y carry it in motorStep, Z and U do not, so X/Z and Y/U
// stay two separate choices.
constexpr DWORD kGroup = platform::CONTROL_GROUP_START;
// Style of the AutoSave minutes edit in savePage alone; the edits for distances, speeds and times
// elsewhere pass 0.
constexpr DWORD kNumber = 0x2000;

// Builds the editor of an IO step: a name, the index, the level to set and an optional delay in
// ms. Like the other builders it only fills a DialogTemplate; nothing is registered until the loop
// at the end of the namespace runs.
DialogTemplate ioStep()
{
    DialogTemplate t;
    t.id = IDD_MOTION_CTRL_IO;
    t.caption = L"IO Control";
    t.cx = 180;
    t.cy = 110;
    // Each entry gives kind, control id, text, x, y, width, height and style. Labels that no code
    // looks up take the id -1, so that id may repeat. Ids 1 and 2 are the standard OK and Cancel.
    // Labels start 2 units below the edit of their row: "Index" at 28 and 10 high is centred on
    // 33, its edit at 26 and 12 high on 32.
    t.controls = {
        {ControlKind::Edit, CKMotionCtrlIODlg::ID_NAME, L"", 8, 8, 164, 12, 0},
        {ControlKind::Static, -1, L"Index", 8, 28, 40, 10, 0},
        {ControlKind::Edit, CKMotionCtrlIODlg::ID_BITS, L"", 52, 26, 50, 12, 0},
        {ControlKind::CheckBox, CKMotionCtrlIODlg::ID_HIGH, L"High Value", 8, 44, 80, 10, 0},
        {ControlKind::CheckBox, CKMotionCtrlIODlg::ID_DELAY, L"Delay", 8, 60, 40, 10, 0},
        {ControlKind::Edit, CKMotionCtrlIODlg::ID_TIME, L"", 52, 58, 50, 12, 0},
        {ControlKind::Static, -1, L"ms", 106, 60, 20, 10, 0},
        {ControlKind::DefButton, 1, L"OK", 62, 88, 50, 14, 0},
        {ControlKind::Button, 2, L"Cancel", 122, 88, 50, 14, 0},
    };
    return t;
}

// Builds the editor of a motor step. The motors come in two pairs, X or Z and Y or U, each with
// its own check box, radio pair and distance, so a step can name one motor of each pair; speed,
// acceleration and the light are entered once for the whole step.
DialogTemplate motorStep()
{
    DialogTemplate t;
    t.id = IDD_MOTION_CTRL_MOTOR;
    t.caption = L"Motor";
    t.cx = 220;
    t.cy = 196;
    using D = CKMotionCtrlMotorDlg;
    // The second "Motor" box is the first moved down by 48 units: box 24 to 72, check box and
    // radios 36 to 84, distance edit 50 to 98. Move both alike to keep them matching. The group
    // start on the Y radio must stay, as it ends the run that X began.
    t.controls = {
        {ControlKind::Edit, D::ID_NAME, L"", 8, 8, 204, 12, 0},
        {ControlKind::GroupBox, -1, L"Motor", 8, 24, 204, 44, 0},
        {ControlKind::CheckBox, D::ID_CHOOSE_XZ, L"Choose motor", 14, 36, 60, 10, 0},
        {ControlKind::Radio, D::ID_X, L"X", 80, 36, 24, 10, kGroup},
        {ControlKind::Radio, D::ID_Z, L"Z", 108, 36, 24, 10, 0},
        {ControlKind::Static, -1, L"Distance", 14, 52, 40, 10, 0},
        {ControlKind::Edit, D::ID_DISTANCE_XZ, L"", 80, 50, 60, 12, 0},
        {ControlKind::Static, -1, L"mm", 144, 52, 20, 10, 0},
        {ControlKind::GroupBox, -1, L"Motor", 8, 72, 204, 44, 0},
        {ControlKind::CheckBox, D::ID_CHOOSE_YU, L"Choose motor", 14, 84, 60, 10, 0},
        {ControlKind::Radio, D::ID_Y, L"Y", 80, 84, 24, 10, kGroup},
        {ControlKind::Radio, D::ID_U, L"U", 108, 84, 24, 10, 0},
        {ControlKind::Static, -1, L"Distance", 14, 100, 40, 10, 0},
        {ControlKind::Edit, D::ID_DISTANCE_YU, L"", 80, 98, 60, 12, 0},
        {ControlKind::Static, -1, L"mm", 144, 100, 20, 10, 0},
        {ControlKind::Static, -1, L"Speed", 8, 124, 40, 10, 0},
        {ControlKind::Edit, D::ID_SPEED, L"", 80, 122, 60, 12, 0},
        {ControlKind::Static, -1, L"mm/min", 144, 124, 40, 10, 0},
        {ControlKind::Static, -1, L"Accel", 8, 140, 40, 10, 0},
        {ControlKind::Edit, D::ID_ACCEL, L"", 80, 138, 60, 12, 0},
        {ControlKind::Static, -1, L"mm/sqr.s", 144, 140, 40, 10, 0},
        {ControlKind::CheckBox, D::ID_LIGHT, L"Light", 8, 156, 60, 10, 0},
        {ControlKind::DefButton, 1, L"OK", 102, 176, 50, 14, 0},
        {ControlKind::Button, 2, L"Cancel", 162, 176, 50, 14, 0},
    };
    return t;
}

// Builds the editor of a composite step in three columns: the name and the step's own children at
// the left, the buttons that act on the list in the middle, and the library above its prototypes
// at the right. There is an OK button but no control with id 2, unlike the IO and motor editors.
DialogTemplate compStep()
{
    DialogTemplate t;
    t.id = IDD_MOTION_CTRL_COMP;
    t.caption = L"";
    t.cx = 330;
    t.cy = 200;
    using D = CKMotionCtrlCompDlg;
    // The Up, Down, Add, Delete and OK ids are named again where the icons are registered, so a
    // button added or given another id here needs its entry there too.
    t.controls = {
        {ControlKind::Edit, D::ID_NAME, L"", 8, 8, 110, 12, 0},
        {ControlKind::ListCtrl, D::ID_CHILDREN, L"", 8, 24, 110, 150, 0},
        {ControlKind::Button, D::ID_UP, L"Up", 124, 30, 30, 14, 0},
        {ControlKind::Button, D::ID_DOWN, L"Down", 124, 50, 30, 14, 0},
        {ControlKind::Button, D::ID_ADD, L"Add", 124, 80, 30, 14, 0},
        {ControlKind::Button, D::ID_DELETE, L"Delete", 124, 100, 30, 14, 0},
        {ControlKind::GroupBox, -1, L"Control model", 160, 4, 162, 84, 0},
        {ControlKind::ListCtrl, D::ID_LIBRARY, L"", 166, 16, 150, 66, 0},
        {ControlKind::GroupBox, -1, L"Model", 160, 92, 162, 84, 0},
        {ControlKind::ListCtrl, D::ID_PROTOTYPES, L"", 166, 104, 150, 66, 0},
        {ControlKind::DefButton, 1, L"OK", 272, 180, 50, 14, 0},
    };
    return t;
}

// Builds the library editor: the library list and the prototype list with Add and Del standing
// between them. It closes with OK alone and has no Cancel.
DialogTemplate modelEdit()
{
    DialogTemplate t;
    t.id = IDD_MOTION_CTRL_MODEL_EDIT;
    t.caption = L"Control model";
    t.cx = 300;
    t.cy = 180;
    using D = CKMotionCtrlModelEditDlg;
    // The button column runs from 136 to 166, between the left box, which ends at 8 + 124 = 132,
    // and the right box, which starts at 170. A wider button would overlap one of the boxes.
    t.controls = {
        {ControlKind::GroupBox, -1, L"Control model", 8, 4, 124, 150, 0},
        {ControlKind::ListCtrl, D::ID_LIBRARY, L"", 14, 16, 112, 132, 0},
        {ControlKind::Button, D::ID_ADD, L"Add", 136, 50, 30, 14, 0},
        {ControlKind::Button, D::ID_DELETE, L"Del", 136, 70, 30, 14, 0},
        {ControlKind::GroupBox, -1, L"Model", 170, 4, 124, 150, 0},
        {ControlKind::ListCtrl, D::ID_PROTOTYPES, L"", 176, 16, 112, 132, 0},
        {ControlKind::DefButton, 1, L"OK", 244, 160, 50, 14, 0},
    };
    return t;
}

// Builds the picker: the same two lists as the library editor but without Add and Del, and with
// both OK and Cancel. Without the button column the second box moves from 170 to 138 and the
// dialog is 270 wide instead of 300.
DialogTemplate source()
{
    DialogTemplate t;
    t.id = IDD_MOTION_CTRL_SOURCE;
    t.caption = L"Control source";
    t.cx = 270;
    t.cy = 180;
    using D = CKMotionCtrlSourceDlg;
    t.controls = {
        {ControlKind::GroupBox, -1, L"Control model", 8, 4, 124, 150, 0},
        {ControlKind::ListCtrl, D::ID_LIBRARY, L"", 14, 16, 112, 132, 0},
        {ControlKind::GroupBox, -1, L"Model", 138, 4, 124, 150, 0},
        {ControlKind::ListCtrl, D::ID_PROTOTYPES, L"", 144, 16, 112, 132, 0},
        {ControlKind::DefButton, 1, L"OK", 152, 160, 50, 14, 0},
        {ControlKind::Button, 2, L"Cancel", 212, 160, 50, 14, 0},
    };
    return t;
}

// Icon numbers, not control ids. Each is used twice during registration, once to define the face
// and once to attach it to buttons, and both uses must agree for a button to find its face.
constexpr UINT ICON_UP = 378;
constexpr UINT ICON_DOWN = 379;
constexpr UINT ICON_ADD = 380;
constexpr UINT ICON_DELETE = 381;
constexpr UINT ICON_OK = 382;

// One group of a process dialog: its box, list and four buttons.
void processGroup(std::vector<ControlTemplate>& controls, const wchar_t* title, int x, int list, int up, int down,
                  int add, int del)
{
    // Everything is placed relative to x. The list covers x + 6 to x + 116 and the buttons x + 120
    // to x + 146, which leaves 4 units before the box ends at x + 150. The groups of a dialog are
    // set 156 apart, so 6 units separate neighbouring boxes.
    controls.push_back({ControlKind::GroupBox, -1, title, x, 4, 150, 170, 0});
    controls.push_back({ControlKind::ListCtrl, list, L"", x + 6, 16, 110, 150, 0});
    // The ids come in the order up, down, add, delete. All are plain ints, so two swapped
    // arguments still compile and give the buttons each other's ids.
    controls.push_back({ControlKind::Button, up, L"UP", x + 120, 30, 26, 14, 0});
    controls.push_back({ControlKind::Button, down, L"DOWN", x + 120, 50, 26, 14, 0});
    controls.push_back({ControlKind::Button, add, L"ADD", x + 120, 80, 26, 14, 0});
    controls.push_back({ControlKind::Button, del, L"DEL", x + 120, 100, 26, 14, 0});
}

// Builds the dialog with the process lists for the start and the end of a file. Its second group
// ends at 160 + 150 = 310, within the width of 316.
DialogTemplate deviceProcess()
{
    DialogTemplate t;
    t.id = IDD_MOTION_CTRL_DEVICE_PROCESS;
    t.caption = L"Run Process";
    t.cx = 316;
    t.cy = 200;
    // These numbers are unique only inside this dialog: 2090 is the Up button of "File end" here
    // but the first list in fileProcess. Code that handles them has to know which dialog it
    // serves.
    processGroup(t.controls, L"File start", 4, 2086, 2087, 2088, 2089, 2067);
    processGroup(t.controls, L"File end", 160, 2085, 2090, 2091, 2092, 2068);
    t.controls.push_back({ControlKind::DefButton, 1, L"OK", 258, 180, 50, 14, 0});
    return t;
}

// Builds the dialog with three process lists side by side, one group more than the device dialog
// and therefore 156 units wider, 472 against 316.
DialogTemplate fileProcess()
{
    DialogTemplate t;
    t.id = IDD_MOTION_CTRL_FILE_PROCESS;
    t.caption = L"File Process";
    t.cx = 472;
    t.cy = 200;
    processGroup(t.controls, L"Noload before", 4, 2090, 2087, 2088, 2089, 2067);
    processGroup(t.controls, L"Noload after", 160, 2095, 2091, 2092, 2093, 2094);
    processGroup(t.controls, L"Element end", 316, 2096, 2097, 2098, 2099, 2100);
    t.controls.push_back({ControlKind::DefButton, 1, L"OK", 414, 180, 50, 14, 0});
    return t;
}

// Builds the frame of the Options sheet: the tab control with OK and Cancel below it. The pages
// are templates of their own without such buttons.
DialogTemplate options()
{
    DialogTemplate t;
    t.id = IDD_OPTIONS;
    t.caption = L"Options";
    t.cx = 300;
    t.cy = 220;
    // The tab control is 288 by 186, while the largest page is 280 by 170. That leaves 16 units of
    // height for the tabs, so a taller page needs a taller tab control and lower buttons.
    t.controls = {
        {ControlKind::Tab, CKOptionDlg::ID_TABS, L"", 6, 6, 288, 186, 0},
        {ControlKind::DefButton, 1, L"OK", 184, 200, 50, 14, 0},
        {ControlKind::Button, 2, L"Cancel", 244, 200, 50, 14, 0},
    };
    return t;
}

// A page of check boxes, one a line.
DialogTemplate checkPage(UINT id, std::vector<std::pair<int, const wchar_t*>> boxes)
{
    // The caption is left unset, as on every page built here.
    DialogTemplate t;
    t.id = id;
    t.cx = 280;
    t.cy = 160;
    // Boxes stand at y = 8, 24, 40 and so on. Nine fit into the height of 160, the ninth ending at
    // 146; a tenth would end at 162. An empty list gives an empty page.
    int y = 8;
    for (const auto& [box, text] : boxes) {
        t.controls.push_back({ControlKind::CheckBox, box, text, 10, y, 200, 10, 0});
        y += 16;
    }
    return t;
}

DialogTemplate startupPage()
{
    // The three boxes land at 8, 24 and 40 and end at 50, just above the group at 56. A fourth
    // entry would be placed at 56, on top of the group's frame, so the group has to move down
    // first.
    DialogTemplate t = checkPage(IDD_OPTION_STARTUP, {{1828, L"Auto-open recent files"},
                                                       {1858, L"Splash Screen"},
                                                       {1937, L"Auto-Check Version"}});
    // The group is added by hand because checkPage knows no boxes with frames. Its check boxes
    // keep the step of 16 and end at 110, inside the frame that ends at 116.
    t.controls.push_back({ControlKind::GroupBox, -1, L"DrawSetting", 4, 56, 272, 60, 0});
    t.controls.push_back({ControlKind::CheckBox, 1875, L"Selected-Path StartPt", 10, 68, 200, 10, 0});
    t.controls.push_back({ControlKind::CheckBox, 1876, L"Selected-Path director", 10, 84, 200, 10, 0});
    t.controls.push_back({ControlKind::CheckBox, 2134, L"Accelerate-Extension", 10, 100, 200, 10, 0});
    return t;
}

// The order of the pairs is the order on the page. The eight boxes end at 8 + 7 * 16 + 10 = 130,
// so one more fits.
DialogTemplate fileLoadPage()
{
    return checkPage(IDD_OPTION_FILE_LOAD, {{1324, L"DXF Char Remove"},
                                            {1288, L"DXF Arc Keep"},
                                            {1325, L"DXF Vector Merge"},
                                            {1153, L"Auto Smoothing"},
                                            {1834, L"Auto Order"},
                                            {1835, L"Auto-Mirror Horizontally"},
                                            {1152, L"PLT Vertical Mirror"},
                                            {1151, L"CorelDraw 11 PLT"}});
}

DialogTemplate savePage()
{
    DialogTemplate t;
    t.id = IDD_OPTION_FILE_SAVE;
    t.cx = 280;
    t.cy = 160;
    using P = CKOpFileSavePage;
    // The spin button is given as 10 wide but drawn at about 36, so it reaches from 116 to about
    // 152. The "min" label therefore starts at 156 and not right behind the stated width.
    t.controls = {
        {ControlKind::CheckBox, P::ID_SAVE_DRU, L"Generate Dru File", 10, 8, 120, 10, 0},
        {ControlKind::CheckBox, P::ID_SAVE_VRU, L"Generate Offline File", 140, 8, 120, 10, 0},
        {ControlKind::Static, -1, L"Directory:", 10, 28, 40, 10, 0},
        {ControlKind::Edit, P::ID_FOLDER, L"", 54, 26, 150, 12, 0},
        {ControlKind::Button, P::ID_CHANGE, L"Change...", 208, 26, 40, 14, 0},
        {ControlKind::Button, P::ID_MANAGE, L"Manage", 208, 44, 40, 14, 0},
        {ControlKind::GroupBox, -1, L"Temp", 4, 66, 272, 34, 0},
        {ControlKind::CheckBox, P::ID_AUTO_SAVE, L"AutoSave", 10, 80, 60, 10, 0},
        {ControlKind::Edit, P::ID_MINUTES, L"", 74, 78, 40, 12, kNumber},
        // The toolkit's spin buttons take some 36 by 16 units.
        {ControlKind::Spin, P::ID_SPIN, L"", 116, 76, 10, 12, 0},
        {ControlKind::Static, -1, L"min", 156, 80, 20, 10, 0},
    };
    return t;
}

DialogTemplate dealPage()
{
    DialogTemplate t;
    t.id = IDD_OPTION_FILE_DEAL;
    t.cx = 280;
    // Ten units taller than the other pages, because the last of the four stacked groups ends at
    // 138 + 26 = 164.
    t.cy = 170;
    t.controls = {
        {ControlKind::GroupBox, -1, L"Compound", 4, 2, 272, 48, 0},
        {ControlKind::CheckBox, 1765, L"EngraveArea Combine", 10, 12, 120, 10, 0},
        {ControlKind::CheckBox, 1766, L"EngraveAreaToBmp", 140, 12, 120, 10, 0},
        {ControlKind::CheckBox, 1715, L"Bitmap Combine", 10, 28, 120, 10, 0},
        {ControlKind::GroupBox, -1, L"File Name", 4, 52, 272, 32, 0},
        {ControlKind::CheckBox, 2108, L"Modify Prompt ", 10, 64, 80, 10, 0},
        {ControlKind::CheckBox, 2110, L"Allow Rename", 94, 64, 80, 10, 0},
        {ControlKind::CheckBox, 2109, L"Only Number and Letter", 178, 64, 96, 10, 0},
        {ControlKind::GroupBox, -1, L"Merger Lines", 4, 86, 272, 50, 0},
        {ControlKind::Edit, 1943, L"", 10, 96, 50, 12, 0},
        {ControlKind::Static, -1, L"mm", 64, 98, 20, 10, 0},
        {ControlKind::CheckBox, 1944, L"Color Delay", 10, 116, 60, 10, 0},
        {ControlKind::Static, -1, L"Time-Interval", 74, 116, 50, 10, 0},
        {ControlKind::Edit, 1960, L"", 128, 114, 50, 12, 0},
        {ControlKind::Static, -1, L"ms", 182, 116, 20, 10, 0},
        {ControlKind::GroupBox, -1, L"Slope", 4, 138, 272, 26, 0},
        {ControlKind::CheckBox, 2178, L"Data Compression", 10, 150, 100, 10, 0},
    };
    return t;
}

// Builds the page of three buttons, 20 units apart. The first two bear the captions of the process
// dialogs above.
DialogTemplate devicePage()
{
    DialogTemplate t;
    t.id = IDD_OPTION_DEVICE;
    t.cx = 280;
    t.cy = 160;
    t.controls = {
        {ControlKind::Button, CKOptionDeviceSettingPage::ID_RUN_PROCESS, L"Run Process", 10, 10, 80, 14, 0},
        {ControlKind::Button, CKOptionDeviceSettingPage::ID_FILE_PROCESS, L"File Process", 10, 30, 80, 14, 0},
        {ControlKind::Button, CKOptionDeviceSettingPage::ID_MODEL_SETTING, L"Model Setting", 10, 50, 80, 14, 0},
    };
    return t;
}

// Runs the lambda once while the library's globals are initialised; the value itself is never
// read. At that time globals of other source files may not be constructed yet, so the register
// functions must not depend on one that is.
[[maybe_unused]] const bool registered = [] {
    // The list holds all the finished templates, and a new builder must be added to it, or its
    // dialog is never registered. The list is gone after the loop, so t must not be kept by
    // address.
    for (const DialogTemplate& t : {ioStep(), motorStep(), compStep(), modelEdit(), source(), deviceProcess(),
                                    fileProcess(), options(), startupPage(), fileLoadPage(), savePage(), dealPage(),
                                    devicePage()})
        platform::registerDialogTemplate(t);
    // The program's icons of the list buttons and OK (Up 378, Down 379, Add
    // 380, Delete 381, OK 382), shown by the composite, library and process
    // dialogs in place of the buttons' texts.
    platform::registerButtonFace(ICON_UP, {L"\u2191"});
    platform::registerButtonFace(ICON_DOWN, {L"\u2193"});
    platform::registerButtonFace(ICON_ADD, {L"+"});
    // The minus sign U+2212 rather than the ASCII hyphen, to pair with the plus. The escapes keep
    // these faces independent of the encoding of the source.
    platform::registerButtonFace(ICON_DELETE, {L"\u2212"});
    platform::registerButtonFace(ICON_OK, {L"\u2713"});
    // Attaches icons to the buttons of one dialog. The dialog id is part of each registration
    // because the control ids repeat between dialogs.
    auto icons = [](UINT dialog, std::initializer_list<std::pair<int, UINT>> buttons) {
        for (const auto& [control, icon] : buttons)
            platform::registerButtonIcon(dialog, control, icon);
    };
    using C = CKMotionCtrlCompDlg;
    icons(IDD_MOTION_CTRL_COMP, {{C::ID_UP, ICON_UP}, {C::ID_DOWN, ICON_DOWN}, {C::ID_ADD, ICON_ADD},
                                 {C::ID_DELETE, ICON_DELETE}, {1, ICON_OK}});
    using E = CKMotionCtrlModelEditDlg;
    icons(IDD_MOTION_CTRL_MODEL_EDIT, {{E::ID_ADD, ICON_ADD}, {E::ID_DELETE, ICON_DELETE}, {1, ICON_OK}});
    // The ids repeat the processGroup calls of deviceProcess, in the order up, down, add, delete
    // for each group. The lists 2086 and 2085 are left out, as they are not buttons.
    icons(IDD_MOTION_CTRL_DEVICE_PROCESS, {{2087, ICON_UP}, {2088, ICON_DOWN}, {2089, ICON_ADD}, {2067, ICON_DELETE},
                                           {2090, ICON_UP}, {2091, ICON_DOWN}, {2092, ICON_ADD}, {2068, ICON_DELETE},
                                           {1, ICON_OK}});
    // The same numbers mean other buttons here: 2091 is Down in the device dialog but Up in this
    // one, and 2092 is Add there but Down here. Copying a row from one dialog to the other would
    // show wrong icons.
    icons(IDD_MOTION_CTRL_FILE_PROCESS, {{2087, ICON_UP}, {2088, ICON_DOWN}, {2089, ICON_ADD}, {2067, ICON_DELETE},
                                         {2091, ICON_UP}, {2092, ICON_DOWN}, {2093, ICON_ADD}, {2094, ICON_DELETE},
                                         {2097, ICON_UP}, {2098, ICON_DOWN}, {2099, ICON_ADD}, {2100, ICON_DELETE},
                                         {1, ICON_OK}});
    return true;
}();

} // namespace
