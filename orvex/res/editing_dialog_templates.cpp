// The control lists of the frame, grid and input dialogs, registered when
// the core library loads so that their models and windows find them.
#include "orvex/editing/input_dialogs.h"
#include "platform/resources.h"

namespace {

using platform::ControlKind;
using platform::ControlTemplate;
using platform::DialogTemplate;

// Builds the text prompt. The static 1086 and the edit 1087 start empty and have ids of their own,
// so their text can be set through those ids. Buttons 1 and 2 use the standard Windows OK and
// Cancel ids.
DialogTemplate inputString()
{
    DialogTemplate t;
    t.id = IDD_INPUT_STRING;
    t.cx = 220;
    t.cy = 70;
    t.controls = {
        {ControlKind::Static, 1086, L"", 10, 8, 200, 10, 0},
        {ControlKind::Edit, 1087, L"", 10, 22, 200, 12, 0},
        {ControlKind::DefButton, 1, L"OK", 104, 48, 50, 14, 0},
        {ControlKind::Button, 2, L"Cancel", 160, 48, 50, 14, 0},
    };
    return t;
}

DialogTemplate inputInteger()
{
    // Starts from a copy of the text prompt, so any layout change made there shows up here too.
    DialogTemplate t = inputString();
    t.id = IDD_INPUT_INTEGER;
    // Index 1 is the edit 1087 in inputString's list. A control inserted before it there would
    // receive this style instead.
    t.controls[1].style = 0x2000;  // digits only
    return t;
}

DialogTemplate bridgeInput()
{
    DialogTemplate t;
    t.id = IDD_BRIDGE_INPUT;
    t.caption = L"Bridge wide";
    t.cx = 180;
    t.cy = 60;
    // The label reuses id 1086 from the text prompts, but the edit is 1802, so code written for
    // 1087 does not reach it.
    t.controls = {
        {ControlKind::Static, 1086, L"Bridge wide", 10, 10, 60, 10, 0},
        {ControlKind::Edit, 1802, L"", 74, 8, 60, 12, 0},
        {ControlKind::Static, -1, L"mm", 138, 10, 30, 10, 0},
        {ControlKind::DefButton, 1, L"OK", 64, 38, 50, 14, 0},
        {ControlKind::Button, 2, L"Cancel", 120, 38, 50, 14, 0},
    };
    return t;
}

DialogTemplate grid()
{
    DialogTemplate t;
    t.id = IDD_GRID;
    t.caption = L"Grid Setting";
    t.cx = 230;
    t.cy = 150;
    // Each group start flag opens a new radio group: 1158 to 1160 choose the style and 1163 to
    // 1166 the corner. Without the flag on 1163 the two choices would exclude each other.
    t.controls = {
        {ControlKind::Static, -1, L"X Gap", 10, 10, 40, 10, 0},
        {ControlKind::Edit, 1156, L"", 54, 8, 50, 12, 0},
        {ControlKind::Static, -1, L"Y Gap", 118, 10, 40, 10, 0},
        {ControlKind::Edit, 1157, L"", 162, 8, 50, 12, 0},
        {ControlKind::GroupBox, -1, L"Style", 8, 28, 100, 60, 0},
        {ControlKind::Radio, 1158, L"Dot", 14, 40, 80, 10, platform::CONTROL_GROUP_START},
        {ControlKind::Radio, 1159, L"Line", 14, 54, 80, 10, 0},
        {ControlKind::Radio, 1160, L"Dot and line", 14, 68, 80, 10, 0},
        {ControlKind::GroupBox, -1, L"Snap To", 116, 28, 106, 74, 0},
        {ControlKind::Radio, 1163, L"Top-left", 122, 40, 90, 10, platform::CONTROL_GROUP_START},
        {ControlKind::Radio, 1164, L"Top-right", 122, 54, 90, 10, 0},
        {ControlKind::Radio, 1165, L"Bottom-left", 122, 68, 90, 10, 0},
        {ControlKind::Radio, 1166, L"Bottom-right", 122, 82, 90, 10, 0},
        {ControlKind::CheckBox, 1161, L"Show", 14, 96, 60, 10, 0},
        {ControlKind::CheckBox, 1162, L"Snap", 14, 110, 60, 10, 0},
        {ControlKind::DefButton, 1, L"OK", 116, 128, 50, 14, 0},
        {ControlKind::Button, 2, L"Cancel", 172, 128, 50, 14, 0},
    };
    return t;
}

DialogTemplate diePosition()
{
    DialogTemplate t;
    t.id = IDD_DIE_POSITION;
    t.caption = L"Localization Frame Setting";
    t.cx = 300;
    t.cy = 210;
    // One row of the form: the id and text of its label, and the id of the edit beside it.
    struct Field {
        int label;
        const wchar_t* text;
        int edit;
    };
    // Label and edit ids rise in step, row i using 1374 + i and 1293 + i; the last row, i = 8, has
    // 1382 and 1301.
    static const Field fields[] = {
        {1374, L"Width", 1293},
        {1375, L"Height", 1294},
        {1376, L"Pinhole Width", 1295},
        {1377, L"Pinhole Height", 1296},
        {1378, L"Distance between side pinhole and side of frame", 1297},
        {1379, L"Distance between side pinhole and bottom of frame", 1298},
        {1380, L"Distance between bottom pinhole and side of frame", 1299},
        {1381, L"Distance between bottom pinhole and bottom of frame", 1300},
        {1382, L"Size of bridge location", 1301},
    };
    // Running top edge of the current row, in template units.
    int y = 8;
    for (const Field& f : fields) {
        // The texts sit 2 units lower than the edit, which centres their height of 10 on its 12.
        t.controls.push_back({ControlKind::Static, f.label, f.text, 8, y + 2, 190, 10, 0});
        t.controls.push_back({ControlKind::Edit, f.edit, L"", 200, y, 60, 12, 0});
        t.controls.push_back({ControlKind::Static, -1, L"mm", 264, y + 2, 20, 10, 0});
        y += 16;
    }
    // After nine rows of 16 units y is 8 + 144 = 152. The controls below hang on y, so a new field
    // moves them down, but cy has to be raised by hand.
    t.controls.push_back({ControlKind::ComboDropList, 1383, L"", 8, y, 80, 100, 0});
    t.controls.push_back({ControlKind::Button, 1384, L"More Color", 94, y, 60, 14, 0});
    // The buttons end at 152 + 22 + 14 = 188, inside the height of 210.
    t.controls.push_back({ControlKind::DefButton, 1, L"OK", 184, y + 22, 50, 14, 0});
    t.controls.push_back({ControlKind::Button, 2, L"Cancel", 240, y + 22, 50, 14, 0});
    return t;
}

// The initializer runs the lambda during static initialization, and the registration is its side
// effect; nothing here reads the value. Globals of other source files may not be constructed yet
// at that point, so the builders must not depend on them. A new builder needs its own call here to
// be registered.
[[maybe_unused]] const bool registered = [] {
    platform::registerDialogTemplate(inputString());
    platform::registerDialogTemplate(inputInteger());
    platform::registerDialogTemplate(bridgeInput());
    platform::registerDialogTemplate(grid());
    platform::registerDialogTemplate(diePosition());
    return true;
}();

} // namespace
