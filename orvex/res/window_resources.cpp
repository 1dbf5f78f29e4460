// The program's menus, toolbars, accelerators and shell dialogs as data.
#include "orvex/res/window_resources.h"

#include "orvex/res/machine_menu.h"
#include "orvex/res/main_menu.h"

#include "platform/resources.h"

namespace {

using platform::ControlKind;
using platform::ControlTemplate;
using platform::DialogTemplate;

// Hands the platform one ordered list of command ids per toolbar, filed under the resource value
// of that toolbar's constant. An id is the only link to a button's look: registerButtonFaces files
// faces under the same numbers, so a command added here gets a face from this code only with a row
// of its own there. A 0 names no command and stands between groups of buttons.
void registerToolbars()
{
    // The main list comes from mainToolbarButtons, which lies outside the unnamed namespace, so
    // the toolbar and a caller elsewhere read the same list. Change its order there, not here.
    platform::registerToolbarTemplate({kMainToolbar.resource, mainToolbarButtons()});
    // The other toolbars by role.
    platform::registerToolbarTemplate(
        {kDrawToolbar.resource, {33101, 32922, 32924, 32928, 32905, 32933, 32947, 33000, 32954, 32977, 32978}});
    platform::registerToolbarTemplate({kNodeToolbar.resource,
                                       {32911, 32929, 32932, 32935, 32936, 32937, 32940, 32942, 32944, 32896, 33025,
                                        33057, 33062, 33079, 33067, 33073, 33085}});
    platform::registerToolbarTemplate({kAlignToolbar.resource, {32898, 32899, 32900, 32901, 32906, 32903, 32904}});
    // The two zeros part the seven commands into groups of two, three and two.
    platform::registerToolbarTemplate({kLgpToolbar.resource, {33102, 33123, 0, 33105, 33127, 33189, 0, 33084, 33074}});
    platform::registerToolbarTemplate({kRunToolbar.resource, {32915, 32916, 32963}});
    platform::registerToolbarTemplate(
        {kEngraveToolbar.resource, {32971, 33094, 32970, 32890, 32988, 33066, 32794}});
    platform::registerToolbarTemplate({kBridgeToolbar.resource, {32968, 32995, 32967, 33055}});
    platform::registerToolbarTemplate({kVisionToolbar.resource, {32976, 32981, 32984}});
    // The ids run from 33002 to 33011, but their faces come from two tables: 33004 and 33005 have
    // a text, the other eight a fill colour.
    platform::registerToolbarTemplate(
        {kColorToolbar.resource, {33002, 33003, 33004, 33005, 33006, 33007, 33008, 33009, 33010, 33011}});
    platform::registerToolbarTemplate({kBitmapToolbar.resource, {33032, 33034, 33037, 33054, 33070, 33071, 33072}});
}

// The faces of the toolbar buttons: a symbol or a short text per command,
// the colour buttons filled with their colour (0x00BBGGRR).
void registerButtonFaces()
{
    struct Face {
        UINT id;
        const wchar_t* text;
    };
    // Only the id ties a row to its button, so the order of the rows has no effect. A text does
    // not identify a command: 32842 and 32947 share one symbol, and so do 32928 and 32944.
    static const Face faces[] = {
        // Main toolbar.
        {32773, L"\u21E9"}, {32997, L"Of"}, {57643, L"\u21B6"}, {57644, L"\u21B7"}, {32994, L"Cp"},
        {32992, L"Pa"}, {32771, L"VA"}, {32772, L"VR"}, {32788, L"Z"}, {32781, L"G"}, {32782, L"UG"},
        {33080, L"AG"}, {32776, L"\u21C5"}, {32946, L"\u25B2"}, {32945, L"\u25BC"}, {32795, L"\u25A6"},
        {32955, L"Tv"}, {32842, L"\u223F"}, {32813, L"C"}, {32797, L"E"}, {33026, L"B"}, {33125, L"\u2193"},
        {32815, L"\u25B6"}, {33075, L"M"}, {32883, L"Pv"},
        // Drawing.
        {33101, L"\u2571"}, {32922, L"El"}, {32924, L"\u25AD"}, {32928, L"\u25CB"}, {32905, L"CL"},
        {32933, L"\u25E0"}, {32947, L"\u223F"}, {33000, L"\u25B3"}, {32954, L"T"}, {32977, L"\u22A1"},
        {32978, L"#"},
        // Node editing.
        {32911, L"\u25C7"}, {32929, L"+"}, {32932, L"\u2212"}, {32935, L"\u2312"}, {32936, L"/"},
        {32937, L"\u00D7"}, {32940, L"\u00F7"}, {32942, L"\u22C8"}, {32944, L"\u25CB"}, {32896, L"S"},
        {33025, L"\u21C4"}, {33057, L"\u25A5"}, {33062, L"\u22EF"}, {33079, L"\u2261"}, {33067, L"\u229A"},
        {33073, L"\u25A9"}, {33085, L"\u2248"},
        // Alignment.
        {32898, L"\u21E4"}, {32899, L"VC"}, {32900, L"\u21E5"}, {32901, L"\u22A4"}, {32906, L"HC"},
        {32903, L"\u22A5"}, {32904, L"\u2295"},
        // Light-guide plates.
        {33102, L"\u2237"}, {33123, L"\u2263"}, {33105, L"\u25A3"}, {33127, L"\u25A4"}, {33189, L"\u229E"},
        {33084, L"\u2194"}, {33074, L"i"},
        // Vision run and settings.
        {32915, L"BM"}, {32916, L"AR"}, {32963, L"MR"}, {32976, L"EM"}, {32981, L"MB"}, {32984, L"RS"},
        // Engraving areas.
        {32971, L"EA"}, {33094, L"E*"}, {32970, L"E\u25AD"}, {32890, L"E\u25B3"}, {32988, L"E\u25CB"},
        {33066, L"E\u25A6"}, {32794, L"E\u00D7"},
        // Bridges.
        {32968, L"1.2"}, {32995, L"3.0"}, {32967, L"5.0"}, {33055, L"B\u2026"},
        // Bitmaps.
        {33032, L"\u21BA"}, {33034, L"\u21BB"}, {33037, L"\u25D0"}, {33054, L"V"}, {33070, L"Fo"},
        {33071, L"Fi"}, {33072, L"F\u00D7"},
        // Colour buttons without a fixed colour.
        {33004, L"\u00B7"}, {33005, L"\u2026"},
    };
    // False marks a face drawn from its text; the 0 after it only fills the colour's place and
    // does not ask for black.
    for (const Face& face : faces)
        platform::registerButtonFace(face.id, platform::ButtonFace{face.text, false, 0});
    struct Colour {
        UINT id;
        COLORREF colour;
    };
    // A COLORREF holds red in its lowest byte: 0x0000FF is red, 0xFF0000 is blue, and 0xFFFF00,
    // with blue and green full, is cyan. 0x008080 has red and green at half strength, a dark
    // yellow.
    static const Colour colours[] = {{33002, 0xFFFFFF}, {33003, 0x0000FF}, {33006, 0xC0C0C0},
                                     {33007, 0x00FF00}, {33008, 0xFFFF00}, {33009, 0xFF00FF},
                                     {33010, 0xFF0000}, {33011, 0x008080}};
    // No id is in both tables, so neither loop touches a face the other has set.
    for (const Colour& c : colours)
        platform::registerButtonFace(c.id, platform::ButtonFace{L"", true, c.colour});
}

// Builds four dialog templates in memory and registers each one after its controls are complete. A
// control row gives kind, id, text, x, y, width, height and flags. Labels with the id -1 share it
// and cannot be told apart by id; a control that code has to reach needs a number of its own.
void registerDialogs()
{
    DialogTemplate about;
    about.id = IDD_ABOUTBOX;
    about.caption = L"About Orvex";
    about.cx = 230;
    about.cy = 110;
    // The lines stand 15 apart and the last ends at y 80, clear of the button at 88. The button is
    // centred: 90 on the left, 50 wide and 90 on the right make the width of 230.
    about.controls = {
        {ControlKind::Static, 1652, L"Vision", 10, 10, 210, 10, 0},
        {ControlKind::Static, 1653, L"Company", 10, 25, 210, 10, 0},
        {ControlKind::Static, 1654, L"KeepRight", 10, 40, 210, 10, 0},
        {ControlKind::Static, 1655, L"Tel", 10, 55, 210, 10, 0},
        {ControlKind::Static, 1656, L"Web and Email", 10, 70, 210, 10, 0},
        {ControlKind::DefButton, 1, L"OK", 90, 88, 50, 14, 0},
    };
    platform::registerDialogTemplate(about);

    DialogTemplate setting;
    setting.id = IDD_SETTING;
    setting.caption = L"Setting";
    setting.cx = 250;
    setting.cy = 200;
    // Appends one row to the dialog captured by reference, so it has to be called before that
    // dialog is registered. Label and unit lie 2 lower than the edit to bring their text level
    // with the text in the box: for y 24 the edit covers 24 to 36 and the label 26 to 36. A null
    // unit leaves the third control out.
    auto field = [&setting](const wchar_t* label, int id, int y, const wchar_t* unit) {
        setting.controls.push_back({ControlKind::Static, -1, label, 14, y + 2, 110, 10, 0});
        setting.controls.push_back({ControlKind::Edit, id, L"", 126, y, 60, 12, 0});
        if (unit != nullptr)
            setting.controls.push_back({ControlKind::Static, -1, unit, 190, y + 2, 55, 10, 0});
    };
    field(L"Low Accel", 1199, 8, L"mm/sqr. s.");
    field(L"Low Accel Length", 1218, 24, L"mm");
    // The box covers y 42 to 172 and so encloses the six rows added after it, from 56 to the last
    // one's end at 148. The two rows before it stay outside.
    setting.controls.push_back({ControlKind::GroupBox, -1, L"Arm", 6, 42, 238, 130, 0});
    field(L"Accel Timer Range", 1254, 56, nullptr);
    field(L"Accel Timer Times", 1255, 72, nullptr);
    field(L"Speed Accumulate Range", 1252, 88, nullptr);
    field(L"System Clock", 1253, 104, L"ns");
    field(L"Accel.rate of axis X", 1296, 120, L"mm/club. s.");
    field(L"Accel.rate of axis Y", 1298, 136, L"mm/club. s.");
    // The text says Close, but the id is 1, the IDOK of Windows, so code handling this button sees
    // an OK and not a cancel.
    setting.controls.push_back({ControlKind::DefButton, 1, L"Close", 100, 180, 50, 14, 0});
    platform::registerDialogTemplate(setting);

    DialogTemplate wait;
    wait.id = IDD_WAIT;
    // The template has no caption and no button, so nothing in it lets the user end the dialog.
    // The text line starts empty and has an id so that it can be filled while the progress bar
    // runs.
    wait.caption_bar = false;
    wait.cx = 200;
    wait.cy = 50;
    wait.controls = {
        {ControlKind::Static, 1448, L"", 10, 8, 180, 12, 0},
        {ControlKind::Progress, 1219, L"", 10, 26, 180, 12, 0},
    };
    platform::registerDialogTemplate(wait);

    // The element attribute bar: position, size and zoom edits in two rows,
    // keep ratio, the 3 x 3 alignment radios, rotation, mirrors, the polygon
    // tool's sides, the layer colour and the selection's kind.
    DialogTemplate attribute;
    attribute.id = IDD_ELE_ATTRIBUTE;
    attribute.caption = L"Pan/Zoom";
    attribute.cx = 430;
    attribute.cy = 34;
    // Only the first radio starts a group, so the eight after it belong to the same choice; a flag
    // on a later one would split the grid. The ids do not follow the grid: its rows are 1521,
    // 1524, 1525, then 1522, 1528, 1527, then 1523, 1526, 1508, so a position cannot be worked out
    // from an id by arithmetic. The drop list's height of 100 exceeds the bar's 34 because Windows
    // counts the opened list in it.
    attribute.controls = {
        {ControlKind::Static, -1, L"x:", 4, 5, 9, 10, 0},
        {ControlKind::Edit, 1027, L"", 14, 3, 46, 12, 0},
        {ControlKind::Static, -1, L"y:", 4, 20, 9, 10, 0},
        {ControlKind::Edit, 1028, L"", 14, 18, 46, 12, 0},
        {ControlKind::Edit, 1029, L"", 66, 3, 46, 12, 0},
        {ControlKind::Edit, 1030, L"", 66, 18, 46, 12, 0},
        {ControlKind::Edit, 1031, L"", 118, 3, 38, 12, 0},
        {ControlKind::Static, -1, L"%", 158, 5, 8, 10, 0},
        {ControlKind::Edit, 1032, L"", 118, 18, 38, 12, 0},
        {ControlKind::Static, -1, L"%", 158, 20, 8, 10, 0},
        {ControlKind::CheckBox, 1538, L"Keep Ratio", 168, 10, 52, 12, 0},
        {ControlKind::Radio, 1521, L"", 222, 1, 12, 11, platform::CONTROL_GROUP_START},
        {ControlKind::Radio, 1524, L"", 234, 1, 12, 11, 0},
        {ControlKind::Radio, 1525, L"", 246, 1, 12, 11, 0},
        {ControlKind::Radio, 1522, L"", 222, 12, 12, 11, 0},
        {ControlKind::Radio, 1528, L"", 234, 12, 12, 11, 0},
        {ControlKind::Radio, 1527, L"", 246, 12, 12, 11, 0},
        {ControlKind::Radio, 1523, L"", 222, 23, 12, 11, 0},
        {ControlKind::Radio, 1526, L"", 234, 23, 12, 11, 0},
        {ControlKind::Radio, 1508, L"", 246, 23, 12, 11, 0},
        {ControlKind::Button, 187, L"\u21BB", 262, 2, 22, 13, 0},
        {ControlKind::Edit, 1197, L"", 262, 18, 28, 12, 0},
        {ControlKind::Static, -1, L"o", 292, 18, 6, 8, 0},
        {ControlKind::Button, 1422, L"\u2194", 298, 2, 22, 13, 0},
        {ControlKind::Button, 1594, L"\u2195", 298, 17, 22, 13, 0},
        {ControlKind::Static, 1651, L"S", 324, 5, 8, 10, 0},
        {ControlKind::Edit, 1541, L"", 334, 3, 28, 12, 0},
        {ControlKind::ComboDropList, 1090, L"", 324, 18, 60, 100, 0},
        {ControlKind::Static, 1777, L"Type", 388, 10, 40, 12, 0},
    };
    platform::registerDialogTemplate(attribute);
}

} // namespace

// Answers a reference to one list that is built on the first call and lives until the program
// ends, so callers may keep the reference.
const std::vector<UINT>& mainToolbarButtons()
{
    // Nine zeros part the ids into ten groups, the first of five commands and the last of 32883
    // with ID_PREVIEW_SLIDER. Keep single zeros between groups when adding or removing commands.
    static const std::vector<UINT> buttons = {
        57600, 57601, 32773, 57603, 32997, 0,     57643, 57644, 0,     32994, 32992, 0,     32771,
        32772, 32788, 32781, 32782, 33080, 0,     32776, 32946, 32945, 32795, 0,     32955, 0,
        32842, 0,     32813, 32797, 33026, 0,     33125, 32815, 33075, 57664, 0,     32883, ID_PREVIEW_SLIDER};
    return buttons;
}

// The way in to the registration functions of the unnamed namespace, which nothing outside can
// call. Toolbars and faces meet only through their command ids.
void registerWindowResources()
{
    registerMainMenu();
    registerMachineMenu();
    registerToolbars();
    registerButtonFaces();
    registerDialogs();
}
