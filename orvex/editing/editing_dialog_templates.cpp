// The control lists of the frame, grid and input dialogs, registered when
// the core library loads so that their models and windows find them.
#include "orvex/editing/input_dialogs.h"
#include "orvex/editing/operation_dialogs.h"
#include "platform/resources.h"

namespace {

using platform::ControlKind;
using platform::ControlTemplate;
using platform::DialogTemplate;

// The caption and the texts of label and edit stay empty here. inputInteger copies this layout and
// reaches the edit by its position in the list, so the label has to stay first and the edit
// second.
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

// Takes over the whole string layout, buttons and size included, and changes just the id and the
// edit's style, so a later change to inputString shows up here as well.
DialogTemplate inputInteger()
{
    DialogTemplate t = inputString();
    t.id = IDD_INPUT_INTEGER;
    // Index 1 is the edit because inputString lists the label, at 0, before it; a control inserted
    // ahead of the edit would shift this style to the wrong one.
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
    // Ids 1 and 2 are OK and Cancel in every template here. The unit label gets -1, which other
    // templates give to several controls at once, so that id cannot single one out.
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
    // Two independent choices share this dialog: the group mark on 1158 opens the style set of
    // three radios, the one on 1163 the corner set of four. Without the second mark all seven
    // would form one group, and picking a corner would clear the style. If the radios are
    // reordered, the mark has to stay on the first of each set.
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

// Builds the label, edit and unit rows from a table and places the remaining controls relative to
// where the rows end, so another row needs just a table entry as long as the fixed height still
// holds everything.
DialogTemplate diePosition()
{
    DialogTemplate t;
    t.id = IDD_DIE_POSITION;
    t.caption = L"Localization Frame Setting";
    t.cx = 300;
    t.cy = 210;
    struct Field {
        int label;
        const wchar_t* text;
        int edit;
    };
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
    int y = 8;
    // Each row takes 16 units, so the nine rows leave y at 8 + 9 * 16 = 152.
    for (const Field& f : fields) {
        t.controls.push_back({ControlKind::Static, f.label, f.text, 8, y + 2, 190, 10, 0});
        t.controls.push_back({ControlKind::Edit, f.edit, L"", 200, y, 60, 12, 0});
        t.controls.push_back({ControlKind::Static, -1, L"mm", 264, y + 2, 20, 10, 0});
        y += 16;
    }
    // The list and the More Color button stand at 152, OK and Cancel at 174, ending at 188 inside
    // the height of 210. A tenth row would move that end to 204, an eleventh to 220, past the
    // border, so cy would have to grow.
    t.controls.push_back({ControlKind::ComboDropList, 1383, L"", 8, y, 80, 100, 0});
    t.controls.push_back({ControlKind::Button, 1384, L"More Color", 94, y, 60, 14, 0});
    t.controls.push_back({ControlKind::DefButton, 1, L"OK", 184, y + 22, 50, 14, 0});
    t.controls.push_back({ControlKind::Button, 2, L"Cancel", 240, y + 22, 50, 14, 0});
    return t;
}


// A row of label, edit and unit.
void field(DialogTemplate& t, const wchar_t* label, int id, int x, int y, const wchar_t* unit = nullptr)
{
    // y is the top of the edit; the label sits 2 units lower. For x = 8 the label ends at 64, the
    // edit spans 66 to 116 and the unit 118 to 138. The id belongs to the edit, since label and
    // unit both get -1.
    t.controls.push_back({ControlKind::Static, -1, label, x, y + 2, 56, 10, 0});
    t.controls.push_back({ControlKind::Edit, id, L"", x + 58, y, 50, 12, 0});
    // Without a unit the edit stays the last entry in the list, which batchReplicate needs for its
    // spin buttons.
    if (unit != nullptr)
        t.controls.push_back({ControlKind::Static, -1, unit, x + 110, y + 2, 20, 10, 0});
}

// Measures from the right border, so t.cx has to be set before the call. For a width of 160 OK
// spans 48 to 98 and Cancel 104 to 154, leaving a margin of 6.
void okCancel(DialogTemplate& t, int y)
{
    t.controls.push_back({ControlKind::DefButton, 1, L"OK", t.cx - 112, y, 50, 14, 0});
    t.controls.push_back({ControlKind::Button, 2, L"Cancel", t.cx - 56, y, 50, 14, 0});
}

DialogTemplate batchReplicate()
{
    DialogTemplate t;
    t.id = IDD_BATCH_REPLICATE;
    t.caption = L"Batch Replicate";
    t.cx = 340;
    t.cy = 158;
    // Each quantity's spin buttons sit right of its edit with room for the
    // toolkit's two buttons (some 36 by 16 units), the interval below them;
    // their arrows step the quantity in the edit.
    const DWORD stepsEdit = platform::UDS_AUTOBUDDY | platform::UDS_SETBUDDYINT;
    // The two halves have the same layout 168 units apart: boxes at 4 and 172, rows at 8 and 176,
    // spins at 120 and 288. A shift in one half needs the same shift in the other.
    t.controls.push_back({ControlKind::GroupBox, -1, L"Horizontal", 4, 2, 164, 50, 0});
    field(t, L"Quantity", 1035, 8, 14);
    // UDS_AUTOBUDDY ties the spin to the control created just before it, so it has to follow its
    // quantity field directly, and that field must have no unit, or the unit label would become
    // the buddy. UDS_SETBUDDYINT then writes the number into the edit.
    t.controls.push_back({ControlKind::Spin, 1036, L"", 120, 12, 10, 12, stepsEdit});
    field(t, L"Interval", 1037, 8, 32, L"mm");
    t.controls.push_back({ControlKind::GroupBox, -1, L"Vertical", 172, 2, 164, 50, 0});
    field(t, L"Quantity", 1038, 176, 14);
    t.controls.push_back({ControlKind::Spin, 1039, L"", 288, 12, 10, 12, stepsEdit});
    field(t, L"Interval", 1040, 176, 32, L"mm");
    // The mark on the first radio makes 1764 to 1766 one choice of three.
    t.controls.push_back({ControlKind::Radio, 1764, L"None", 8, 58, 80, 10, platform::CONTROL_GROUP_START});
    t.controls.push_back({ControlKind::Radio, 1765, L"Full in work area", 8, 70, 80, 10, 0});
    t.controls.push_back({ControlKind::Radio, 1766, L"Fill Area", 8, 82, 80, 10, 0});
    t.controls.push_back({ControlKind::GroupBox, -1, L"Area", 172, 56, 164, 44, 0});
    field(t, L"Width", 1029, 176, 66);
    field(t, L"Height", 1030, 176, 82);
    t.controls.push_back({ControlKind::CheckBox, 1906, L"Compound Draw", 8, 106, 80, 10, 0});
    okCancel(t, 136);
    return t;
}

DialogTemplate edgeClear()
{
    DialogTemplate t;
    t.id = IDD_EDGE_CLEAR;
    t.caption = L"Setting";
    t.cx = 160;
    t.cy = 70;
    // These are check boxes without a group, so both, one or neither can be ticked.
    t.controls.push_back({ControlKind::CheckBox, 1792, L"white border", 8, 8, 80, 10, 0});
    t.controls.push_back({ControlKind::CheckBox, 1793, L"Both border", 8, 22, 80, 10, 0});
    okCancel(t, 48);
    return t;
}

DialogTemplate wrapupLine()
{
    DialogTemplate t;
    t.id = IDD_WRAPUP_LINE;
    t.caption = L"EngraveWrapupline";
    t.cx = 180;
    t.cy = 70;
    t.controls.push_back({ControlKind::Static, -1, L"Connection", 8, 10, 56, 10, 0});
    t.controls.push_back({ControlKind::ComboDropList, 1349, L"", 66, 8, 80, 60, 0});
    field(t, L"Thickness", 1711, 8, 26, L"mm");
    // The places, 68 and 124, are those okCancel gives for a width of 180, but OK is a plain
    // button here; calling okCancel instead would make it the default button.
    t.controls.push_back({ControlKind::Button, 1, L"OK", 68, 50, 50, 14, 0});
    t.controls.push_back({ControlKind::Button, 2, L"Cancel", 124, 50, 50, 14, 0});
    return t;
}

DialogTemplate innerOutline()
{
    DialogTemplate t;
    t.id = IDD_INNER_OUTLINE;
    t.caption = L"Interval Compensation";
    t.cx = 200;
    t.cy = 80;
    field(t, L"Compensation", 1874, 8, 8, L"mm");
    t.controls.push_back({ControlKind::GroupBox, -1, L"Mode", 4, 24, 120, 34, 0});
    t.controls.push_back({ControlKind::Radio, 1872, L"Selected", 8, 34, 60, 10, platform::CONTROL_GROUP_START});
    t.controls.push_back({ControlKind::Radio, 1873, L"Same Color", 8, 46, 60, 10, 0});
    // Apply has its own id, so it can be told apart from OK. The other two stand where okCancel
    // would put them for a width of 200, at 88 and 144, but with the caption Ok.
    t.controls.push_back({ControlKind::Button, 1422, L"Apply", 8, 62, 50, 14, 0});
    t.controls.push_back({ControlKind::DefButton, 1, L"Ok", 88, 62, 50, 14, 0});
    t.controls.push_back({ControlKind::Button, 2, L"Cancel", 144, 62, 50, 14, 0});
    return t;
}

DialogTemplate markerConvert()
{
    DialogTemplate t;
    t.id = IDD_MARKER_CONVERT;
    t.caption = L"Marker convert";
    t.cx = 180;
    t.cy = 70;
    field(t, L"Old Diameter", 1249, 8, 8, L"mm");
    field(t, L"New Diameter", 1250, 8, 24, L"mm");
    okCancel(t, 50);
    return t;
}

DialogTemplate engraveToBmp()
{
    DialogTemplate t;
    t.id = IDD_ENGRAVE_TO_BMP;
    t.caption = L"Setting";
    t.cx = 180;
    t.cy = 70;
    t.controls.push_back({ControlKind::GroupBox, -1, L"Precision(pixel)", 4, 2, 172, 42, 0});
    // No unit is passed, because the caption of the group box already names pixels for both rows.
    field(t, L"X", 1866, 8, 12);
    field(t, L"Y", 1867, 8, 28);
    okCancel(t, 50);
    return t;
}

DialogTemplate divide()
{
    DialogTemplate t;
    t.id = IDD_DIVIDE;
    t.caption = L"Split graph";
    t.cx = 260;
    t.cy = 130;
    t.controls.push_back({ControlKind::GroupBox, -1, L"Rectangle", 4, 2, 124, 44, 0});
    field(t, L"Height", 1823, 8, 12);
    field(t, L"Width", 1824, 8, 28);
    t.controls.push_back({ControlKind::GroupBox, -1, L"Direction of diviced", 132, 2, 124, 44, 0});
    t.controls.push_back({ControlKind::Radio, 1825, L"Down", 136, 14, 60, 10, platform::CONTROL_GROUP_START});
    t.controls.push_back({ControlKind::Radio, 1826, L"Up", 136, 28, 60, 10, 0});
    t.controls.push_back({ControlKind::GroupBox, -1, L"Location Marker", 4, 48, 252, 52, 0});
    field(t, L"Size", 1829, 8, 58);
    field(t, L"H-Margin", 1830, 8, 74);
    // Starts a second column: without a unit the row ends at 132 + 108 = 240, inside the box that
    // ends at 256.
    field(t, L"V-Margin", 1831, 132, 58);
    // These three share a line with OK and Cancel. Add ends at 142 and okCancel puts OK at 260 -
    // 112 = 148, so a dialog narrower than 254 would have OK overlap Add.
    t.controls.push_back({ControlKind::Button, 1827, L"Preview border", 4, 108, 60, 14, 0});
    t.controls.push_back({ControlKind::Button, 1832, L"Preview", 68, 108, 40, 14, 0});
    t.controls.push_back({ControlKind::Button, 1833, L"Add", 112, 108, 30, 14, 0});
    okCancel(t, 108);
    return t;
}

DialogTemplate generateFigure()
{
    DialogTemplate t;
    t.id = IDD_GENERATE_FIGURE;
    t.caption = L"Creat Profile";
    t.cx = 220;
    t.cy = 120;
    // Id 1293 is also the width edit of diePosition, and 1349 below the list of wrapupLine, so an
    // id identifies a control only together with its dialog.
    field(t, L"Distance", 1293, 8, 8, L"mm");
    t.controls.push_back({ControlKind::Static, -1, L"Connection", 8, 26, 56, 10, 0});
    t.controls.push_back({ControlKind::ComboDropList, 1349, L"", 66, 24, 80, 60, 0});
    t.controls.push_back({ControlKind::Static, -1, L"Color", 8, 42, 56, 10, 0});
    t.controls.push_back({ControlKind::ComboDropList, 1350, L"", 66, 40, 80, 100, 0});
    t.controls.push_back({ControlKind::Button, 1352, L"More Color", 150, 40, 60, 14, 0});
    t.controls.push_back({ControlKind::CheckBox, 1324, L"Keep Original", 8, 60, 80, 10, 0});
    t.controls.push_back({ControlKind::CheckBox, 1565, L"Enveloping Line", 8, 72, 80, 10, 0});
    t.controls.push_back({ControlKind::CheckBox, 1325, L"Only Out", 8, 84, 80, 10, 0});
    okCancel(t, 100);
    return t;
}

// The lambda runs once, during static initialization; the variable exists just to trigger it. The
// order between source files is not fixed at that time, so registerDialogTemplate has to work
// before the globals of other files are set up. A new template function has to be called in here,
// or its dialog is not registered.
[[maybe_unused]] const bool registered = [] {
    // The braced list builds all eight templates before the first one is registered and keeps them
    // alive only until the loop ends.
    for (const DialogTemplate& t : {batchReplicate(), edgeClear(), wrapupLine(), innerOutline(), markerConvert(),
                                    engraveToBmp(), divide(), generateFigure()})
        platform::registerDialogTemplate(t);
    platform::registerDialogTemplate(inputString());
    platform::registerDialogTemplate(inputInteger());
    platform::registerDialogTemplate(bridgeInput());
    platform::registerDialogTemplate(grid());
    platform::registerDialogTemplate(diePosition());
    return true;
}();

} // namespace
