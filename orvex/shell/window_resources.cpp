// The program's menus, toolbars, accelerators and shell dialogs as data.
#include "orvex/shell/window_resources.h"

#include "orvex/res/command_ids.h"
#include "orvex/res/toolbar_pictures.h"
#include "orvex/shell/machine_menu.h"
#include "orvex/shell/main_menu.h"

#include "platform/resources.h"

namespace {

using platform::ControlKind;
using platform::ControlTemplate;
using platform::DialogTemplate;

// Each template is filed under the toolbar's resource id, not its control id: kDrawToolbar is
// {108, 201}, so its buttons go under 201. The lists hold command ids in button order, and a 0
// makes a separator.
void registerToolbars()
{
    platform::registerToolbarTemplate({kMainToolbar.resource, mainToolbarButtons()});
    // The other toolbars by role.
    platform::registerToolbarTemplate(
        {kDrawToolbar.resource,
         {ID_DRAW_LINE, ID_DRAW_ELLIPSE, ID_DRAW_RECTANGLE, ID_DRAW_CIRCLE, ID_DRAW_CURVE_LINE, ID_DRAW_ARC,
          ID_DRAW_SPLINE, ID_DRAW_POLYGON, ID_INSERT_TEXT, ID_LOCATION_FRAME, ID_FILE_NUMBER}});
    // Text faces come from registerButtonFaces by command id, so a button added here has none
    // until it is entered in that table too.
    platform::registerToolbarTemplate(
        {kNodeToolbar.resource,
         {ID_EDIT_NODE, ID_ADD_NODE, ID_DELETE_NODE, ID_TO_CURVE, ID_TO_LINE, ID_DELETE_SEGMENT, ID_SEPARATE,
          ID_CONNECT, ID_MAKE_CLOSED, ID_MODIFY_START, ID_OPPOSITE, ID_SPLIT_GRAPH, ID_MERGE_LINES,
          ID_DELETE_SUPERPOSITION, ID_INTERVAL_COMPENSATION, ID_FILL_GRAPHICS, ID_SMOOTH_POLYLINE}});
    platform::registerToolbarTemplate({kAlignToolbar.resource,
                                       {ID_ALIGN_LEFT, ID_ALIGN_VCENTER, ID_ALIGN_RIGHT, ID_ALIGN_TOP, ID_ALIGN_HCENTER,
                                        ID_ALIGN_BOTTOM, ID_ALIGN_CENTER}});
    // The two zeros split the entries into groups of two, three and two buttons.
    platform::registerToolbarTemplate({kLgpToolbar.resource,
                                       {ID_LGP_NEW_DOT_GRID, ID_LGP_NEW_LINE_GRID, 0, ID_LGP_FILL, ID_LGP_GRID_FILL,
                                        ID_LGP_TABLE, 0, ID_LGP_MEASURE, ID_LGP_INFO}});
    platform::registerToolbarTemplate({kRunToolbar.resource, {ID_BUILD_MODEL, ID_AUTO_RUN, ID_MANUAL_RUN}});
    platform::registerToolbarTemplate({kEngraveToolbar.resource,
                                       {ID_DEFINE_AREA, ID_BATCH_DEFINE_AREA, ID_RECT_AREA, ID_POLY_AREA,
                                        ID_ENVELOPING_AREA, ID_AREA_TO_BMP, ID_RELEASE_AREA}});
    platform::registerToolbarTemplate(
        {kBridgeToolbar.resource, {ID_BRIDGE_1_2, ID_BRIDGE_3_0, ID_BRIDGE_5_0, ID_BRIDGE_OTHER}});
    platform::registerToolbarTemplate({kVisionToolbar.resource, {ID_EMENDATION, ID_MODEL_BUILDING, ID_RUN_SETTING_W}});
    // Eight of these ten buttons get a colour fill in registerButtonFaces; ID_COLOR_NONE and
    // ID_CHOOSE_COLOUR have no fixed colour and get a text instead.
    platform::registerToolbarTemplate(
        {kColorToolbar.resource,
         {ID_COLOR_WHITE, ID_COLOR_RED, ID_COLOR_NONE, ID_CHOOSE_COLOUR, ID_COLOR_SILVER, ID_COLOR_GREEN, ID_COLOR_CYAN,
          ID_COLOR_MAGENTA, ID_COLOR_BLUE, ID_COLOR_OLIVE}});
    platform::registerToolbarTemplate({kBitmapToolbar.resource,
                                       {ID_ROTATE_ANTI, ID_ROTATE_CLOCK, ID_ANTI_COLOR, ID_VECTOR_BITMAP,
                                        ID_EXTERNAL_FILTER, ID_INTERNAL_FILTER, ID_UN_FILTER}});
}

// The faces of the toolbar buttons: a symbol or a short text per command,
// the colour buttons filled with their colour (0x00BBGGRR).
void registerButtonFaces()
{
    // A face belongs to a command id, so two commands may share a symbol, as ID_DRAW_CIRCLE and
    // ID_MAKE_CLOSED share the circle.
    struct Face {
        UINT id;
        const wchar_t* text;
    };
    // ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, ID_APP_ABOUT and ID_PREVIEW_SLIDER are on the main
    // toolbar but have no entry here. The escapes keep the symbols independent of the source
    // file's encoding.
    static const Face faces[] = {
        // Main toolbar.
        {ID_IMPORT, L"\u21E9"}, {ID_SAVE_OFFLINE, L"Of"}, {ID_EDIT_UNDO, L"\u21B6"}, {ID_EDIT_REDO, L"\u21B7"},
        {ID_COPY, L"Cp"}, {ID_PASTE, L"Pa"}, {ID_VIEW_ALL, L"VA"}, {ID_VIEW_REGION, L"VR"}, {ID_VIEW_ZOOM, L"Z"},
        {ID_GROUP, L"G"}, {ID_UNGROUP, L"UG"}, {ID_AUTO_GROUP, L"AG"}, {ID_SORT, L"\u21C5"}, {ID_TO_FRONT, L"\u25B2"},
        {ID_TO_BACK, L"\u25BC"}, {ID_BATCH_REPLICATE, L"\u25A6"}, {ID_CONVERT_TO_VECTOR, L"Tv"},
        {ID_SMOOTHING, L"\u223F"}, {ID_CUT_SETTING, L"C"}, {ID_ENGRAVE_SETTING, L"E"}, {ID_BITMAP_SETTING, L"B"},
        {ID_JOB_DOWNLOAD, L"\u2193"}, {ID_JOB_START, L"\u25B6"}, {ID_CUT_MATERIAL, L"M"}, {ID_JOB_PREVIEW, L"Pv"},
        // Drawing.
        {ID_DRAW_LINE, L"\u2571"}, {ID_DRAW_ELLIPSE, L"El"}, {ID_DRAW_RECTANGLE, L"\u25AD"},
        {ID_DRAW_CIRCLE, L"\u25CB"}, {ID_DRAW_CURVE_LINE, L"CL"}, {ID_DRAW_ARC, L"\u25E0"}, {ID_DRAW_SPLINE, L"\u223F"},
        {ID_DRAW_POLYGON, L"\u25B3"}, {ID_INSERT_TEXT, L"T"}, {ID_LOCATION_FRAME, L"\u22A1"}, {ID_FILE_NUMBER, L"#"},
        // Node editing.
        {ID_EDIT_NODE, L"\u25C7"}, {ID_ADD_NODE, L"+"}, {ID_DELETE_NODE, L"\u2212"}, {ID_TO_CURVE, L"\u2312"},
        {ID_TO_LINE, L"/"}, {ID_DELETE_SEGMENT, L"\u00D7"}, {ID_SEPARATE, L"\u00F7"}, {ID_CONNECT, L"\u22C8"},
        {ID_MAKE_CLOSED, L"\u25CB"}, {ID_MODIFY_START, L"S"}, {ID_OPPOSITE, L"\u21C4"}, {ID_SPLIT_GRAPH, L"\u25A5"},
        {ID_MERGE_LINES, L"\u22EF"}, {ID_DELETE_SUPERPOSITION, L"\u2261"}, {ID_INTERVAL_COMPENSATION, L"\u229A"},
        {ID_FILL_GRAPHICS, L"\u25A9"}, {ID_SMOOTH_POLYLINE, L"\u2248"},
        // Alignment.
        {ID_ALIGN_LEFT, L"\u21E4"}, {ID_ALIGN_VCENTER, L"VC"}, {ID_ALIGN_RIGHT, L"\u21E5"}, {ID_ALIGN_TOP, L"\u22A4"},
        {ID_ALIGN_HCENTER, L"HC"}, {ID_ALIGN_BOTTOM, L"\u22A5"}, {ID_ALIGN_CENTER, L"\u2295"},
        // Light-guide plates.
        {ID_LGP_NEW_DOT_GRID, L"\u2237"}, {ID_LGP_NEW_LINE_GRID, L"\u2263"}, {ID_LGP_FILL, L"\u25A3"},
        {ID_LGP_GRID_FILL, L"\u25A4"}, {ID_LGP_TABLE, L"\u229E"}, {ID_LGP_MEASURE, L"\u2194"}, {ID_LGP_INFO, L"i"},
        // Vision run and settings.
        {ID_BUILD_MODEL, L"BM"}, {ID_AUTO_RUN, L"AR"}, {ID_MANUAL_RUN, L"MR"}, {ID_EMENDATION, L"EM"},
        {ID_MODEL_BUILDING, L"MB"}, {ID_RUN_SETTING_W, L"RS"},
        // Engraving areas.
        {ID_DEFINE_AREA, L"EA"}, {ID_BATCH_DEFINE_AREA, L"E*"}, {ID_RECT_AREA, L"E\u25AD"}, {ID_POLY_AREA, L"E\u25B3"},
        {ID_ENVELOPING_AREA, L"E\u25CB"}, {ID_AREA_TO_BMP, L"E\u25A6"}, {ID_RELEASE_AREA, L"E\u00D7"},
        // Bridges.
        {ID_BRIDGE_1_2, L"1.2"}, {ID_BRIDGE_3_0, L"3.0"}, {ID_BRIDGE_5_0, L"5.0"}, {ID_BRIDGE_OTHER, L"B\u2026"},
        // Bitmaps.
        {ID_ROTATE_ANTI, L"\u21BA"}, {ID_ROTATE_CLOCK, L"\u21BB"}, {ID_ANTI_COLOR, L"\u25D0"}, {ID_VECTOR_BITMAP, L"V"},
        {ID_EXTERNAL_FILTER, L"Fo"}, {ID_INTERNAL_FILTER, L"Fi"}, {ID_UN_FILTER, L"F\u00D7"},
        // Colour buttons without a fixed colour.
        {ID_COLOR_NONE, L"\u00B7"}, {ID_CHOOSE_COLOUR, L"\u2026"},
    };
    for (const Face& face : faces)
        platform::registerButtonFace(face.id, platform::ButtonFace{face.text, false, 0});
    struct Colour {
        UINT id;
        COLORREF colour;
    };
    // Blue is the high byte and red the low one, the reverse of the usual RRGGBB: 0x0000FF is red,
    // 0xFFFF00 is blue plus green, so cyan, and 0x008080 is green and red at half strength, so
    // olive.
    static const Colour colours[] = {{ID_COLOR_WHITE, 0xFFFFFF}, {ID_COLOR_RED, 0x0000FF},
                                     {ID_COLOR_SILVER, 0xC0C0C0}, {ID_COLOR_GREEN, 0x00FF00},
                                     {ID_COLOR_CYAN, 0xFFFF00},   {ID_COLOR_MAGENTA, 0xFF00FF},
                                     {ID_COLOR_BLUE, 0xFF0000},   {ID_COLOR_OLIVE, 0x008080}};
    // No id of this table occurs in the text table above, so neither loop replaces a face set by
    // the other.
    for (const Colour& c : colours)
        platform::registerButtonFace(c.id, platform::ButtonFace{L"", true, c.colour});
}

// Control entries read kind, id, text, x, y, width, height, flags. The id -1 marks labels and
// frames that need no id of their own, so it may repeat; other ids let code reach the control and
// must change together with that code.
void registerDialogs()
{
    DialogTemplate about;
    about.id = IDD_ABOUTBOX;
    about.caption = L"About Orvex";
    about.cx = 230;
    about.cy = 110;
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
    // Adds one row: label, edit and, unless it is null, the unit. The texts are 10 high and start
    // 2 below the 12 high edit, so they end level with it: for y 8 both end at 20. The lambda
    // holds the template by reference and appends in call order.
    auto field = [&setting](const wchar_t* label, int id, int y, const wchar_t* unit) {
        setting.controls.push_back({ControlKind::Static, -1, label, 14, y + 2, 110, 10, 0});
        setting.controls.push_back({ControlKind::Edit, id, L"", 126, y, 60, 12, 0});
        if (unit != nullptr)
            setting.controls.push_back({ControlKind::Static, -1, unit, 190, y + 2, 55, 10, 0});
    };
    field(L"Low Accel", 1199, 8, L"mm/sqr. s.");
    field(L"Low Accel Length", 1218, 24, L"mm");
    // The frame runs from 42 to 172 and holds the six rows that follow, the first at 56 and the
    // last ending at 148. One more row, 16 further down at 152, would still fit.
    setting.controls.push_back({ControlKind::GroupBox, -1, L"Arm", 6, 42, 238, 130, 0});
    field(L"Accel Timer Range", 1254, 56, nullptr);
    field(L"Accel Timer Times", 1255, 72, nullptr);
    field(L"Speed Accumulate Range", 1252, 88, nullptr);
    field(L"System Clock", 1253, 104, L"ns");
    field(L"Accel.rate of axis X", 1296, 120, L"mm/club. s.");
    field(L"Accel.rate of axis Y", 1298, 136, L"mm/club. s.");
    // The button reads Close but has id 1, IDOK, so it ends the dialog through the OK path and not
    // as a cancel.
    setting.controls.push_back({ControlKind::DefButton, 1, L"Close", 100, 180, 50, 14, 0});
    platform::registerDialogTemplate(setting);

    DialogTemplate wait;
    wait.id = IDD_WAIT;
    // Without a title bar there is no close box either, in keeping with a box that closes only
    // through its flag.
    wait.caption_bar = false;
    wait.cx = 200;
    wait.cy = 50;
    // CKWaitDlg::DoDataExchange finds these by number: 1448 receives the message, so its text is
    // empty here, and 1219 becomes the progress bar. An id changed here must change there too.
    wait.controls = {
        {ControlKind::Static, 1448, L"", 10, 8, 180, 12, 0},
        {ControlKind::Progress, 1219, L"", 10, 26, 180, 12, 0},
    };
    platform::registerDialogTemplate(wait);

    // The element attribute bar: position, size and zoom edits in two rows,
    // keep ratio, the 3 x 3 alignment radios, rotation, mirrors, the polygon
    // tool's sides, the layer colour and the selection's kind. The kind's
    // text is as wide as its longest value ("Engraving Area") in the
    // toolkit's font, with room to spare for larger fonts: at 40 units the
    // bar's edge cut it short.
    DialogTemplate attribute;
    attribute.id = IDD_ELE_ATTRIBUTE;
    attribute.caption = L"Pan/Zoom";
    // The kind's text starts at 388 and is 72 wide, ending at 460, so 462 leaves 2 at the edge.
    // Widening that text means widening the bar by as much.
    attribute.cx = 462;
    // Just high enough for the third row of radios, which starts at 23 and is 11 high, ending at
    // 34.
    attribute.cy = 34;
    // The nine radios form one group, started by the flag on 1521. Their ids do not follow the
    // grid: the rows read 1521, 1524, 1525, then 1522, 1528, 1527, then 1523, 1526, 1508, so code
    // must map each id to its place and not compute it.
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
        {ControlKind::Static, 1777, L"Type", 388, 10, 72, 12, 0},
    };
    platform::registerDialogTemplate(attribute);
}

} // namespace

// Built at the first call and kept for the rest of the run, so callers may hold the reference.
// Separators count as entries: ID_EDIT_UNDO is at index 6, after five buttons and a 0.
const std::vector<UINT>& mainToolbarButtons()
{
    static const std::vector<UINT> buttons = {
        ID_FILE_NEW, ID_FILE_OPEN, ID_IMPORT, ID_FILE_SAVE, ID_SAVE_OFFLINE, 0,
        ID_EDIT_UNDO, ID_EDIT_REDO, 0,
        ID_COPY, ID_PASTE, 0,
        ID_VIEW_ALL, ID_VIEW_REGION, ID_VIEW_ZOOM, ID_GROUP, ID_UNGROUP, ID_AUTO_GROUP, 0,
        ID_SORT, ID_TO_FRONT, ID_TO_BACK, ID_BATCH_REPLICATE, 0,
        ID_CONVERT_TO_VECTOR, 0,
        ID_SMOOTHING, 0,
        ID_CUT_SETTING, ID_ENGRAVE_SETTING, ID_BITMAP_SETTING, 0,
        ID_JOB_DOWNLOAD, ID_JOB_START, ID_CUT_MATERIAL, ID_APP_ABOUT, 0,
        ID_JOB_PREVIEW, ID_PREVIEW_SLIDER};
    return buttons;
}

// Fills the platform's tables, from which windows are later built by id; CKWaitDlg, for one,
// passes IDD_WAIT to its base and relies on the template being there.
void registerWindowResources()
{
    registerMainMenu();
    registerMachineMenu();
    registerToolbars();
    registerButtonFaces();
    registerToolbarPictures();
    registerDialogs();
}
