// The control lists of the machine panel (dialog 234) and the stored-file
// information dialog (dialog 102), registered when the core library loads.
#include "orvex/machine/face_plate.h"
#include "orvex/machine/file_inform.h"
#include "platform/resources.h"

namespace {

using platform::ControlKind;
using platform::DialogTemplate;

// Each row gives kind, id, text, left, top, width, height and style. The id -1 marks labels that
// no code needs to find; the speed label, its unit and the head group have ids of their own so
// that they can be addressed. A control added here must keep within the width of 200, which the
// speed unit (171 + 29) and the fan box (156 + 44) already reach.
DialogTemplate facePlate()
{
    using F = CKTabFacePlateModel;
    DialogTemplate t;
    t.id = IDD_FACE_PLATE;
    t.caption_bar = false;
    t.cx = 200;
    t.cy = 420;
    t.controls = {
        {ControlKind::Static, -1, L"Device", 4, 6, 40, 10, 0},
        {ControlKind::ComboDropList, F::ID_DEVICE, L"", 46, 4, 110, 60, 0},
        {ControlKind::Static, -1, L"IP", 4, 22, 40, 10, 0},
        {ControlKind::Edit, F::ID_IP, L"", 46, 20, 80, 12, 0},
        {ControlKind::Button, F::ID_TEST, L"Connection Test", 130, 20, 66, 14, 0},
        {ControlKind::Button, F::ID_RUN, L"Run", 4, 40, 44, 20, 0},
        {ControlKind::Button, F::ID_STOP, L"Stop", 52, 40, 44, 20, 0},
        {ControlKind::ListBox, F::ID_FILES, L"", 4, 64, 130, 80, platform::LBS_EXTENDEDSEL},
        {ControlKind::Button, F::ID_REFRESH, L"Refresh", 138, 64, 58, 14, 0},
        {ControlKind::Button, F::ID_BORDER, L"Preview Border", 138, 80, 58, 14, 0},
        {ControlKind::Button, F::ID_DELETE, L"Delete", 138, 96, 58, 14, 0},
        {ControlKind::Button, F::ID_FILE_INFO, L"File Information", 138, 112, 58, 14, 0},
        {ControlKind::Button, F::ID_FORMAT, L"Delet all files", 138, 128, 58, 14, 0},
        {ControlKind::CheckBox, F::ID_KEYBOARD, L"Keyboard Control", 60, 190, 76, 12, 0},
        {ControlKind::CheckBox, F::ID_RELATIVE, L"RelativeMove", 4, 246, 70, 12, 0},
        {ControlKind::Static, -1, L"X", 4, 262, 10, 10, 0},
        {ControlKind::Edit, F::ID_X_DIST, L"", 16, 260, 40, 12, 0},
        {ControlKind::Static, -1, L"Y", 62, 262, 10, 10, 0},
        {ControlKind::Edit, F::ID_Y_DIST, L"", 74, 260, 40, 12, 0},
        {ControlKind::Static, F::ID_SPEED_LABEL, L"Speed", 117, 262, 24, 10, 0},
        {ControlKind::Edit, F::ID_SPEED, L"", 141, 260, 28, 12, 0},
        {ControlKind::Static, F::ID_SPEED_UNIT, L"mm/min", 171, 262, 29, 10, 0},
        {ControlKind::Button, F::ID_ORIGIN, L"Back to Origin", 4, 280, 64, 14, 0},
        {ControlKind::Button, F::ID_SET_ORIGIN, L"Set Origin", 72, 280, 60, 14, 0},
        {ControlKind::Button, F::ID_FIRMWARE, L"FirmwareInfor", 136, 280, 60, 14, 0},
        {ControlKind::CheckBox, F::ID_LASER, L"Laser Enabled", 4, 300, 64, 12, 0},
        {ControlKind::CheckBox, F::ID_DOOR, L"Door-Alarm Enable", 72, 300, 80, 12, 0},
        {ControlKind::CheckBox, F::ID_FAN, L"Fan Enable", 156, 300, 44, 12, 0},
        {ControlKind::Button, F::ID_REBOOT, L"System Reboot", 4, 316, 64, 14, 0},
        {ControlKind::Button, F::ID_RECOVER, L"Recover to Default Setting", 72, 316, 124, 14, 0},
        {ControlKind::CheckBox, F::ID_ADDITIONAL, L"Additional Control", 4, 336, 80, 12, 0},
        {ControlKind::Button, F::ID_SETTING, L"Setting", 88, 334, 50, 14, 0},
        {ControlKind::GroupBox, F::ID_HEAD_GROUP, L"Righthead Setting", 4, 354, 192, 36, 0},
        {ControlKind::Edit, F::ID_HEAD_POS, L"", 10, 368, 60, 12, 0},
        {ControlKind::Button, F::ID_OUTPUT, L"Output", 76, 366, 50, 14, 0},
    };
    return t;
}

// Lays the fields out in two columns, starting at 4 and 134, with rows 16 apart. The pairs are
// built by a helper first and then joined into one list, so that the size row can be adjusted
// before the dialog's last two controls are added.
DialogTemplate fileInform()
{
    using I = CKFileInformModel;
    DialogTemplate t;
    t.id = IDD_FILE_INFORM;
    t.caption = L"File Information";
    t.cx = 260;
    t.cy = 200;
    // Makes a label and its read-only edit as a pair. The label sits 2 lower so that its text
    // lines up with the edit's. The edit starts 62 to the right of the label and is 60 wide, so a
    // pair at 4 ends at 126 and one at 134 ends at 256, inside the width of 260.
    auto row = [](int labelId, const wchar_t* label, int id, int x, int y) {
        return std::vector<platform::ControlTemplate>{
            {ControlKind::Static, labelId, label, x, y + 2, 60, 10, 0},
            {ControlKind::Edit, id, L"", x + 62, y, 60, 12, 0x0800 /* read-only */}};
    };
    std::vector<std::vector<platform::ControlTemplate>> rows = {
        row(-1, L"File Name", I::ID_NAME, 4, 6),          row(-1, L"File Index", I::ID_INDEX, 134, 6),
        row(-1, L"File Size", I::ID_SIZE, 4, 22),         row(-1, L"Times of Running", I::ID_RUNS, 134, 22),
        row(-1, L"Cutting Power", I::ID_CUT_POWER, 4, 38), row(-1, L"Engraving Power", I::ID_ENGRAVE_POWER, 134, 38),
        row(-1, L"Cutting Speed", I::ID_CUT_SPEED, 4, 54), row(-1, L"Engraving Speed", I::ID_ENGRAVE_SPEED, 134, 54),
        row(-1, L"Startup Mode", I::ID_STARTUP, 4, 70),    row(-1, L"Process Mode", I::ID_PROCESS, 134, 70),
        row(-1, L"Times", I::ID_TIMES, 4, 86),
        row(-1, L"Last time visited", I::ID_VISITED, 4, 102), row(-1, L"Time Created", I::ID_CREATED, 4, 118),
    };
    for (auto& r : rows)
        t.controls.insert(t.controls.end(), r.begin(), r.end());
    // The size's unit right behind its edit, clear of the second column.
    for (platform::ControlTemplate& c : t.controls)
        if (c.id == I::ID_SIZE)
            c.cx = 40;
    // The shortened size edit runs from 66 to 106, so the unit fits from 108 to 132, just before
    // the second column at 134. With the full width of 60 the edit would reach 126 and lie under
    // the unit.
    t.controls.push_back({ControlKind::Static, I::ID_SIZE_UNIT, L"", 108, 24, 24, 10, 0});
    // Id 1 is the standard IDOK.
    t.controls.push_back({ControlKind::DefButton, 1, L"OK", 100, 176, 56, 14, 0});
    return t;
}

// The flag exists only so that its initializer runs the two registrations during static
// initialization, without a call from elsewhere. The registry therefore has to be usable at that
// time, whichever source file is initialized first.
[[maybe_unused]] const bool registered = [] {
    platform::registerDialogTemplate(facePlate());
    platform::registerDialogTemplate(fileInform());
    return true;
}();

} // namespace
