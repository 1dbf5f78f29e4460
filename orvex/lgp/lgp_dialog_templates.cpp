// The control lists of the light-guide-plate windows: the "Engrave Setting"
// page, the measuring window and the "Info of LGP" box, registered when the
// core library loads so that their models and windows find them.
#include "orvex/lgp/lgp_dot_grid_page.h"
#include "orvex/lgp/lgp_engrave_page.h"
#include "orvex/lgp/lgp_grid_dialogs.h"
#include "orvex/lgp/lgp_info_dialogs.h"
#include "orvex/lgp/lgp_line_engrave_page.h"
#include "orvex/lgp/lgp_line_grid_page.h"
#include "orvex/lgp/lgp_table.h"
#include "orvex/lgp/lgp_table_dlg.h"
#include "platform/resources.h"

namespace {

using platform::ControlKind;
using platform::DialogTemplate;

// The read-only style of edits (the window layer's ES_READONLY).
constexpr DWORD kReadOnly = 0x0800;

// Lays the page out as two halves, engraving at x 4 to 164 and the border cut at x 168 to 326,
// which leaves a margin of 4 on both sides of the 330 wide page. A control moved across the gap of
// 4 between them would sit under the wrong group box.
DialogTemplate engravePage()
{
    using M = CKLGPEngravePageModel;
    DialogTemplate t;
    t.id = IDD_LGP_ENGRAVE_PAGE;
    t.caption = L"Engrave Setting";
    t.cx = 330;
    t.cy = 250;
    // The page carries no caption bar of its own. At 330 by 250 it fits inside the tab sheets of
    // gridDialog (340 by 264) and tableEngrave (338 by 264), with the remainder left for the tabs
    // and the border. Enlarging the page means enlarging those sheets too.
    t.caption_bar = false;
    // Put on the first radio of a set; the radios after it carry 0 and belong to the set opened
    // before them. Here Both opens the border mode and Normal opens the chamfer type. Without the
    // second mark, the two choices would run together into one set of six.
    constexpr DWORD G = platform::CONTROL_GROUP_START;
    // A row reads kind, id, text, x, y, width, height, extra style. Captions and frames that no
    // code has to find use id -1, while the two sketch lines are statics with ids of their own.
    // Those lines meet at (230, 160) as a corner, and the upright one passes between the chamfer
    // edits, which end at x 216 and start at x 240. The engraving speed's edit is 44 wide instead
    // of 50 because its longer unit text must fit: 84 + 44 = 128, then the text runs from 130 to
    // 158, inside the box that ends at 160.
    t.controls = {
        {ControlKind::GroupBox, -1, L"Engrave", 4, 2, 160, 244, 0},
        {ControlKind::GroupBox, -1, L"Basic Setting", 8, 12, 152, 86, 0},
        {ControlKind::Static, -1, L"Engraving Speed", 12, 24, 70, 10, 0},
        {ControlKind::Edit, M::ID_SPEED, L"", 84, 22, 44, 12, 0},
        {ControlKind::Static, -1, L"mm/min", 130, 24, 28, 10, 0},
        {ControlKind::Static, -1, L"Power", 12, 40, 70, 10, 0},
        {ControlKind::Edit, M::ID_POWER, L"", 84, 38, 50, 12, 0},
        {ControlKind::Static, -1, L"%", 136, 40, 10, 10, 0},
        {ControlKind::Static, -1, L"Min.Power", 12, 56, 70, 10, 0},
        {ControlKind::Edit, M::ID_MIN_POWER, L"", 84, 54, 50, 12, 0},
        {ControlKind::Static, -1, L"%", 136, 56, 10, 10, 0},
        {ControlKind::CheckBox, M::ID_HOR_ENERGY_ADJUST, L"Hor-EnergyAdjust", 12, 72, 100, 10, 0},
        {ControlKind::CheckBox, M::ID_DEFOCUS, L"Defocus", 12, 86, 50, 10, 0},
        {ControlKind::Edit, M::ID_DEFOCUS_VALUE, L"", 84, 84, 50, 12, 0},
        {ControlKind::GroupBox, -1, L"Other", 8, 102, 152, 140, 0},
        {ControlKind::CheckBox, M::ID_OPTIMIZE, L"Optimize", 12, 114, 80, 10, 0},
        {ControlKind::CheckBox, M::ID_ONE_DIRECTION, L"Uni-Directional", 12, 128, 80, 10, 0},
        {ControlKind::Static, -1, L"Return Speed", 12, 144, 70, 10, 0},
        {ControlKind::Edit, M::ID_RETURN_SPEED, L"", 84, 142, 50, 12, 0},
        {ControlKind::Static, -1, L"mm", 136, 144, 16, 10, 0},
        {ControlKind::CheckBox, M::ID_REVERSE, L"Reverse", 12, 160, 80, 10, 0},
        {ControlKind::CheckBox, M::ID_HUFF, L"Huff", 12, 176, 80, 10, 0},
        {ControlKind::Static, -1, L"Delay-Time", 12, 192, 70, 10, 0},
        {ControlKind::Edit, M::ID_HUFF_DELAY, L"", 84, 190, 50, 12, 0},
        {ControlKind::Static, -1, L"ms", 136, 192, 16, 10, 0},
        {ControlKind::GroupBox, -1, L"Cut-Border", 168, 2, 158, 244, 0},
        {ControlKind::CheckBox, M::ID_CUT_ENABLE, L"Enable", 172, 12, 60, 10, 0},
        {ControlKind::GroupBox, -1, L"Basic Setting", 172, 24, 150, 96, 0},
        {ControlKind::Static, -1, L"Speed", 176, 36, 50, 10, 0},
        {ControlKind::Edit, M::ID_CUT_SPEED, L"", 228, 34, 50, 12, 0},
        {ControlKind::Static, -1, L"mm/min", 280, 36, 30, 10, 0},
        {ControlKind::Static, -1, L"Power", 176, 52, 50, 10, 0},
        {ControlKind::Edit, M::ID_CUT_POWER, L"", 228, 50, 50, 12, 0},
        {ControlKind::Static, -1, L"%", 280, 52, 10, 10, 0},
        {ControlKind::Static, -1, L"Retraction", 176, 68, 50, 10, 0},
        {ControlKind::Edit, M::ID_RETRACTION, L"", 228, 66, 50, 12, 0},
        {ControlKind::Static, -1, L"mm", 280, 68, 16, 10, 0},
        {ControlKind::Static, -1, L"Offset", 176, 84, 50, 10, 0},
        {ControlKind::Edit, M::ID_OFFSET, L"", 228, 82, 50, 12, 0},
        {ControlKind::Static, -1, L"mm", 280, 84, 16, 10, 0},
        {ControlKind::Radio, M::ID_MODE_BOTH, L"Both", 176, 102, 40, 10, G},
        {ControlKind::Radio, M::ID_MODE_UD, L"U-D", 218, 102, 40, 10, 0},
        {ControlKind::Radio, M::ID_MODE_LR, L"L-R", 260, 102, 40, 10, 0},
        {ControlKind::GroupBox, -1, L"Chamfer(%) Type", 172, 122, 150, 24, 0},
        {ControlKind::Radio, M::ID_ROUND_NORMAL, L"Normal", 176, 132, 44, 10, G},
        {ControlKind::Radio, M::ID_ROUND_LINE, L"Line", 222, 132, 40, 10, 0},
        {ControlKind::Radio, M::ID_ROUND_ARC, L"Arc", 264, 132, 40, 10, 0},
        {ControlKind::GroupBox, -1, L"Chamfer(%)", 172, 148, 150, 50, 0},
        {ControlKind::Static, M::ID_SKETCH_H, L"", 190, 160, 40, 1, 0},
        {ControlKind::Static, M::ID_SKETCH_V, L"", 230, 160, 1, 30, 0},
        {ControlKind::Edit, M::ID_ROUND_X, L"", 176, 176, 40, 12, 0},
        {ControlKind::Edit, M::ID_ROUND_Y, L"", 240, 176, 40, 12, 0},
        {ControlKind::GroupBox, -1, L"Other", 172, 200, 150, 42, 0},
        {ControlKind::CheckBox, M::ID_CUT_AFTER, L"CutAfterEngrave", 176, 210, 80, 10, 0},
        {ControlKind::Static, -1, L"Delay", 258, 210, 24, 10, 0},
        {ControlKind::Edit, M::ID_CUT_DELAY, L"", 282, 208, 24, 12, 0},
        {ControlKind::Static, -1, L"s", 308, 210, 8, 10, 0},
        {ControlKind::CheckBox, M::ID_OUTLINE, L"Outline", 176, 226, 60, 10, 0},
        {ControlKind::CheckBox, M::ID_DISPLAY, L"Display", 240, 226, 60, 10, 0},
    };
    return t;
}

// Builds a window that only displays: its edits are all read-only, so values reach them from code
// and not from typing. The list has no button, so the window cannot be confirmed or cancelled
// through a control of this template.
DialogTemplate measureWindow()
{
    using M = CKLGPMeasureModel;
    DialogTemplate t;
    t.id = IDD_LGP_MEASURE;
    t.caption = L"Measure Tool(mm)";
    t.cx = 170;
    t.cy = 130;
    // The four interval edits stand where the sides they report are: top at y 34, left and right
    // at y 66, bottom at y 98, in equal steps of 32. The one-letter captions are the only text
    // telling them apart, so a caption and its edit have to be moved together.
    t.controls = {
        {ControlKind::Static, -1, L"Length:", 8, 8, 30, 10, 0},
        {ControlKind::Edit, M::ID_LENGTH, L"", 40, 6, 60, 12, kReadOnly},
        {ControlKind::Edit, M::ID_POINT, L"", 104, 6, 60, 12, kReadOnly},
        {ControlKind::GroupBox, -1, L"Interval", 6, 24, 158, 100, 0},
        {ControlKind::Static, -1, L"T", 70, 36, 8, 10, 0},
        {ControlKind::Edit, M::ID_TOP, L"", 80, 34, 50, 12, kReadOnly},
        {ControlKind::Static, -1, L"L", 12, 68, 8, 10, 0},
        {ControlKind::Edit, M::ID_LEFT, L"", 20, 66, 44, 12, kReadOnly},
        {ControlKind::Static, -1, L"R", 106, 68, 8, 10, 0},
        {ControlKind::Edit, M::ID_RIGHT, L"", 114, 66, 44, 12, kReadOnly},
        {ControlKind::Static, -1, L"B", 70, 100, 8, 10, 0},
        {ControlKind::Edit, M::ID_BOTTOM, L"", 80, 98, 50, 12, kReadOnly},
    };
    return t;
}

// Shows the figures of a grid in two boxes side by side, the board's on the left and the dots' on
// the right. As in the measuring window, the edits are read-only; the sole control to act on is
// the Close button.
DialogTemplate statBox()
{
    using M = CKLGPStatModel;
    DialogTemplate t;
    t.id = IDD_LGP_STAT;
    t.caption = L"Info of LGP";
    t.cx = 230;
    t.cy = 150;
    // The two Min and Max lines are packed to fit the right box, which ends at x 224: caption 120
    // to 140, edit 140 to 176, caption 178 to 195, edit 196 to 220. That is why the Max edits are
    // 24 wide and the Min edits 36. Close has the literal id 1, the value of IDOK in the Windows
    // headers, so it ends the box the way an OK button does.
    t.controls = {
        {ControlKind::GroupBox, -1, L"Basic Info", 6, 4, 104, 120, 0},
        {ControlKind::Static, -1, L"Row Account:", 10, 18, 50, 10, 0},
        {ControlKind::Edit, M::ID_ROWS, L"", 62, 16, 44, 12, kReadOnly},
        {ControlKind::Static, -1, L"Col Account:", 10, 40, 50, 10, 0},
        {ControlKind::Edit, M::ID_COLS, L"", 62, 38, 44, 12, kReadOnly},
        {ControlKind::Static, -1, L"Width:", 10, 62, 50, 10, 0},
        {ControlKind::Edit, M::ID_WIDTH, L"", 62, 60, 44, 12, kReadOnly},
        {ControlKind::Static, -1, L"Height:", 10, 84, 50, 10, 0},
        {ControlKind::Edit, M::ID_HEIGHT, L"", 62, 82, 44, 12, kReadOnly},
        {ControlKind::GroupBox, -1, L"Dot", 116, 4, 108, 120, 0},
        {ControlKind::Static, -1, L"ACount:", 120, 18, 40, 10, 0},
        {ControlKind::Edit, M::ID_COUNT, L"", 162, 16, 56, 12, kReadOnly},
        {ControlKind::Static, -1, L"Dot-Length", 120, 34, 60, 10, 0},
        {ControlKind::Static, -1, L"Min:", 120, 46, 20, 10, 0},
        {ControlKind::Edit, M::ID_MIN_LENGTH, L"", 140, 44, 36, 12, kReadOnly},
        {ControlKind::Static, -1, L"Max:", 178, 46, 17, 10, 0},
        {ControlKind::Edit, M::ID_MAX_LENGTH, L"", 196, 44, 24, 12, kReadOnly},
        {ControlKind::Static, -1, L"Dot-Distance", 120, 64, 60, 10, 0},
        {ControlKind::Static, -1, L"Min:", 120, 76, 20, 10, 0},
        {ControlKind::Edit, M::ID_MIN_GAP, L"", 140, 74, 36, 12, kReadOnly},
        {ControlKind::Static, -1, L"Max:", 178, 76, 17, 10, 0},
        {ControlKind::Edit, M::ID_MAX_GAP, L"", 196, 74, 24, 12, kReadOnly},
        {ControlKind::DefButton, 1, L"Close", 174, 130, 50, 14, 0},
    };
    return t;
}

// Sets the horizontal lines' controls on the left and the vertical lines' on the right. From the
// interval boxes down, the right column repeats the left one shifted by 148, for example the base
// edit at x 52 and x 200. Keep that shift when adding a row, so that the halves stay comparable.
DialogTemplate lineGridPage()
{
    using M = CKLGPLineGridPageModel;
    DialogTemplate t;
    t.id = IDD_LGP_LINE_GRID_PAGE;
    t.caption = L"Grid Setting";
    t.cx = 300;
    t.cy = 220;
    t.caption_bar = false;
    // Opens four separate sets here: the illuminant side and the power gradient, once for each
    // line direction. Each left set is listed in full before the right one starts; mixing their
    // rows would put a radio into the wrong set, whatever its position on the page.
    constexpr DWORD G = platform::CONTROL_GROUP_START;
    // The paired boxes have the same titles on both sides, Interval, Illuminant and Power-Grads,
    // so nothing in the text says which direction a box belongs to. Only the position and the HOR
    // or VER id do, and swapping two ids would show no visible difference.
    t.controls = {
        {ControlKind::GroupBox, -1, L"Board-Size", 4, 2, 292, 28, 0},
        {ControlKind::Static, -1, L"X", 10, 14, 10, 10, 0},
        {ControlKind::Edit, M::ID_WIDTH, L"", 22, 12, 50, 12, 0},
        {ControlKind::Static, -1, L"Y", 90, 14, 10, 10, 0},
        {ControlKind::Edit, M::ID_HEIGHT, L"", 102, 12, 50, 12, 0},
        {ControlKind::GroupBox, -1, L"Enable", 4, 32, 292, 24, 0},
        {ControlKind::CheckBox, M::ID_HOR_LINE, L"Hor-Line", 10, 42, 70, 10, 0},
        {ControlKind::CheckBox, M::ID_VER_LINE, L"Ver-Line", 150, 42, 70, 10, 0},
        {ControlKind::GroupBox, -1, L"Interval", 4, 58, 144, 44, 0},
        {ControlKind::Static, -1, L"Base", 10, 70, 40, 10, 0},
        {ControlKind::Edit, M::ID_HOR_BASE, L"", 52, 68, 50, 12, 0},
        {ControlKind::Static, -1, L"Increment", 10, 86, 40, 10, 0},
        {ControlKind::Edit, M::ID_HOR_INCREMENT, L"", 52, 84, 50, 12, 0},
        {ControlKind::GroupBox, -1, L"Interval", 152, 58, 144, 44, 0},
        {ControlKind::Static, -1, L"Base", 158, 70, 40, 10, 0},
        {ControlKind::Edit, M::ID_VER_BASE, L"", 200, 68, 50, 12, 0},
        {ControlKind::Static, -1, L"Increment", 158, 86, 40, 10, 0},
        {ControlKind::Edit, M::ID_VER_INCREMENT, L"", 200, 84, 50, 12, 0},
        {ControlKind::GroupBox, -1, L"Offset", 4, 104, 292, 26, 0},
        {ControlKind::Static, -1, L"Hor", 10, 116, 20, 10, 0},
        {ControlKind::Edit, M::ID_HOR_OFFSET, L"", 32, 114, 50, 12, 0},
        {ControlKind::Static, -1, L"Ver", 158, 116, 20, 10, 0},
        {ControlKind::Edit, M::ID_VER_OFFSET, L"", 180, 114, 50, 12, 0},
        {ControlKind::GroupBox, -1, L"Illuminant", 4, 132, 144, 24, 0},
        {ControlKind::Radio, M::ID_HOR_S_SIDE, L"S-side", 10, 142, 50, 10, G},
        {ControlKind::Radio, M::ID_HOR_D_SIDE, L"D-side", 70, 142, 50, 10, 0},
        {ControlKind::GroupBox, -1, L"Illuminant", 152, 132, 144, 24, 0},
        {ControlKind::Radio, M::ID_VER_S_SIDE, L"S-side", 158, 142, 50, 10, G},
        {ControlKind::Radio, M::ID_VER_D_SIDE, L"D-side", 218, 142, 50, 10, 0},
        {ControlKind::GroupBox, -1, L"Power-Grads", 4, 158, 144, 24, 0},
        {ControlKind::Radio, M::ID_HOR_CONSTANT, L"Constant", 10, 168, 44, 10, G},
        {ControlKind::Radio, M::ID_HOR_INCREASE, L"Increase", 56, 168, 44, 10, 0},
        {ControlKind::Radio, M::ID_HOR_DECREASE, L"Decrease", 100, 168, 44, 10, 0},
        {ControlKind::GroupBox, -1, L"Power-Grads", 152, 158, 144, 24, 0},
        {ControlKind::Radio, M::ID_VER_CONSTANT, L"Constant", 158, 168, 44, 10, G},
        {ControlKind::Radio, M::ID_VER_INCREASE, L"Increase", 204, 168, 44, 10, 0},
        {ControlKind::Radio, M::ID_VER_DECREASE, L"Decrease", 248, 168, 44, 10, 0},
    };
    return t;
}

// Divides the page like the engraving page: the board with its illumination and repetition on the
// left, the sizes and pitches of the dots on the right. Both pages are 330 by 250, so they fill
// the same area of a tab sheet.
DialogTemplate dotGridPage()
{
    using M = CKLGPDotGridPageModel;
    DialogTemplate t;
    t.id = IDD_LGP_DOT_GRID_PAGE;
    t.caption = L"Grid Setting";
    t.cx = 330;
    t.cy = 250;
    t.caption_bar = false;
    // Five sets start with this mark: illuminant side, illuminant direction, dot direction,
    // interlace and mode. Increase and Decrease are check boxes here, unlike the radios of the
    // line grid page, so the controls themselves allow both or neither to be ticked.
    constexpr DWORD G = platform::CONTROL_GROUP_START;
    // Base values are labelled in mm but the increments in um, so an increment of 5 stands for
    // 0.005 mm; code that adds the two has to convert first. The Size and Pitch blocks share one
    // layout, the second 54 lower. In the Duplicate box, Horizontal goes with the column count and
    // the X gap, Vertical with the row count and the Y gap. The two Cut-Line boxes share a
    // caption, columns left and rows right, and are 8 high so that they end at 240, inside the
    // frame's 242.
    t.controls = {
        {ControlKind::GroupBox, -1, L"Board", 4, 2, 160, 244, 0},
        {ControlKind::Static, -1, L"Size", 8, 14, 30, 10, 0},
        {ControlKind::Static, -1, L"X", 40, 14, 8, 10, 0},
        {ControlKind::Edit, M::ID_WIDTH, L"", 50, 12, 40, 12, 0},
        {ControlKind::Static, -1, L"Y", 96, 14, 8, 10, 0},
        {ControlKind::Edit, M::ID_HEIGHT, L"", 106, 12, 40, 12, 0},
        {ControlKind::Static, -1, L"mm", 148, 14, 14, 10, 0},
        {ControlKind::Static, -1, L"Offset", 8, 30, 30, 10, 0},
        {ControlKind::Static, -1, L"X", 40, 30, 8, 10, 0},
        {ControlKind::Edit, M::ID_SHIFT_X, L"", 50, 28, 40, 12, 0},
        {ControlKind::Static, -1, L"Y", 96, 30, 8, 10, 0},
        {ControlKind::Edit, M::ID_SHIFT_Y, L"", 106, 28, 40, 12, 0},
        {ControlKind::Static, -1, L"mm", 148, 30, 14, 10, 0},
        {ControlKind::GroupBox, -1, L"Illuminant", 8, 44, 152, 24, 0},
        {ControlKind::Radio, M::ID_S_SIDE, L"S-side", 12, 54, 60, 10, G},
        {ControlKind::Radio, M::ID_D_SIDE, L"D-side", 80, 54, 60, 10, 0},
        {ControlKind::GroupBox, -1, L"Illuminant-Direction", 8, 70, 152, 24, 0},
        {ControlKind::Radio, M::ID_ILLUM_HOR, L"Hor", 12, 80, 60, 10, G},
        {ControlKind::Radio, M::ID_ILLUM_VER, L"Ver", 80, 80, 60, 10, 0},
        {ControlKind::GroupBox, -1, L"Dot-Direction", 8, 96, 152, 24, 0},
        {ControlKind::Radio, M::ID_DOT_HOR, L"Hor", 12, 106, 60, 10, G},
        {ControlKind::Radio, M::ID_DOT_VER, L"Ver", 80, 106, 60, 10, 0},
        {ControlKind::GroupBox, -1, L"Power", 8, 122, 152, 24, 0},
        {ControlKind::CheckBox, M::ID_INCREASE, L"Increase", 12, 132, 60, 10, 0},
        {ControlKind::CheckBox, M::ID_DECREASE, L"Decrease", 80, 132, 60, 10, 0},
        {ControlKind::GroupBox, -1, L"Interlace", 8, 148, 152, 40, 0},
        {ControlKind::Radio, M::ID_INTERLACE, L"Interlace", 12, 158, 60, 10, G},
        {ControlKind::Radio, M::ID_AUTO_INTERLACE, L"Auto-Interlace", 80, 158, 70, 10, 0},
        {ControlKind::Edit, M::ID_INTERLACE_GAP, L"", 12, 172, 40, 12, 0},
        {ControlKind::Static, -1, L"mm", 54, 174, 14, 10, 0},
        {ControlKind::GroupBox, -1, L"Duplicate", 8, 190, 152, 52, 0},
        {ControlKind::Static, -1, L"Horizontal", 12, 202, 40, 10, 0},
        {ControlKind::Static, -1, L"Quantity", 54, 202, 30, 10, 0},
        {ControlKind::Edit, M::ID_COL_NUM, L"", 84, 200, 24, 12, 0},
        {ControlKind::Static, -1, L"Interval", 110, 202, 26, 10, 0},
        {ControlKind::Edit, M::ID_GAP_X, L"", 136, 200, 22, 12, 0},
        {ControlKind::Static, -1, L"Vertical", 12, 220, 40, 10, 0},
        {ControlKind::Static, -1, L"Quantity", 54, 220, 30, 10, 0},
        {ControlKind::Edit, M::ID_ROW_NUM, L"", 84, 218, 24, 12, 0},
        {ControlKind::Static, -1, L"Interval", 110, 220, 26, 10, 0},
        {ControlKind::Edit, M::ID_GAP_Y, L"", 136, 218, 22, 12, 0},
        {ControlKind::CheckBox, M::ID_COL_CUT, L"Cut-Line", 12, 232, 40, 8, 0},
        {ControlKind::CheckBox, M::ID_ROW_CUT, L"Cut-Line", 60, 232, 40, 8, 0},
        {ControlKind::GroupBox, -1, L"Dot", 168, 2, 158, 244, 0},
        {ControlKind::GroupBox, -1, L"Size", 172, 12, 150, 52, 0},
        {ControlKind::Static, -1, L"Base", 176, 24, 80, 10, 0},
        {ControlKind::Edit, M::ID_SIZE, L"", 258, 22, 40, 12, 0},
        {ControlKind::Static, -1, L"mm", 300, 24, 16, 10, 0},
        {ControlKind::Static, -1, L"Increment of lines", 176, 38, 80, 10, 0},
        {ControlKind::Edit, M::ID_SIZE_LINES, L"", 258, 36, 40, 12, 0},
        {ControlKind::Static, -1, L"um", 300, 38, 16, 10, 0},
        {ControlKind::Static, -1, L"Increment of dots", 176, 52, 80, 10, 0},
        {ControlKind::Edit, M::ID_SIZE_DOTS, L"", 258, 50, 40, 12, 0},
        {ControlKind::Static, -1, L"um", 300, 52, 16, 10, 0},
        {ControlKind::GroupBox, -1, L"Pitch of dots", 172, 66, 150, 52, 0},
        {ControlKind::Static, -1, L"Base", 176, 78, 80, 10, 0},
        {ControlKind::Edit, M::ID_PITCH, L"", 258, 76, 40, 12, 0},
        {ControlKind::Static, -1, L"mm", 300, 78, 16, 10, 0},
        {ControlKind::Static, -1, L"Increment of lines", 176, 92, 80, 10, 0},
        {ControlKind::Edit, M::ID_PITCH_LINES, L"", 258, 90, 40, 12, 0},
        {ControlKind::Static, -1, L"um", 300, 92, 16, 10, 0},
        {ControlKind::Static, -1, L"Increment of dots", 176, 106, 80, 10, 0},
        {ControlKind::Edit, M::ID_PITCH_DOTS, L"", 258, 104, 40, 12, 0},
        {ControlKind::Static, -1, L"um", 300, 106, 16, 10, 0},
        {ControlKind::GroupBox, -1, L"Mode", 172, 120, 150, 24, 0},
        {ControlKind::Radio, M::ID_MODE_END, L"End", 176, 130, 60, 10, G},
        {ControlKind::Radio, M::ID_MODE_CENTER, L"Center", 240, 130, 60, 10, 0},
        {ControlKind::GroupBox, -1, L"Pitch of lines", 172, 146, 150, 38, 0},
        {ControlKind::Static, -1, L"Base", 176, 158, 80, 10, 0},
        {ControlKind::Edit, M::ID_LINE_PITCH, L"", 258, 156, 40, 12, 0},
        {ControlKind::Static, -1, L"mm", 300, 158, 16, 10, 0},
        {ControlKind::Static, -1, L"Increment of lines", 176, 172, 80, 10, 0},
        {ControlKind::Edit, M::ID_LINE_PITCH_LINES, L"", 258, 170, 40, 12, 0},
        {ControlKind::Static, -1, L"um", 300, 172, 16, 10, 0},
        {ControlKind::CheckBox, M::ID_JUMP, L"Increaments jump", 176, 190, 100, 10, 0},
    };
    return t;
}

// Builds the engraving page for line grids, where speed, power and scan options exist twice, once
// for each direction. The doubled part comes from a local helper and the rest from a plain list
// appended after it. The page keeps the 330 by 250 size of the dot grid's pages, so both kinds fit
// the same dialog.
DialogTemplate lineEngravePage()
{
    using M = CKLGPLineEngravePageModel;
    using E = CKLGPEngravePageModel;
    DialogTemplate t;
    t.id = IDD_LGP_LINE_ENGRAVE_PAGE;
    t.caption = L"Engrave Setting";
    t.cx = 330;
    t.cy = 250;
    t.caption_bar = false;
    // Marks the first radio of three sets: the direction engraved first, the border mode and the
    // chamfer type.
    constexpr DWORD G = platform::CONTROL_GROUP_START;
    // Appends one direction's box to the list. All x positions are offsets from the given left
    // edge and all ids come from the given set, so both boxes keep the same layout by
    // construction. The edits end at x + 74, which leaves 4 before the right edge at x + 78.
    auto group = [](std::vector<platform::ControlTemplate>& out, const wchar_t* title, int x,
                    const M::GroupIds& ids) {
        const std::vector<platform::ControlTemplate> c = {
            {ControlKind::GroupBox, -1, title, x, 2, 78, 120, 0},
            {ControlKind::Static, -1, L"Speed", x + 4, 14, 35, 10, 0},
            {ControlKind::Edit, ids.speed, L"", x + 40, 12, 34, 12, 0},
            {ControlKind::Static, -1, L"Power", x + 4, 30, 35, 10, 0},
            {ControlKind::Edit, ids.power, L"", x + 40, 28, 34, 12, 0},
            {ControlKind::Static, -1, L"Min.Power", x + 4, 46, 35, 10, 0},
            {ControlKind::Edit, ids.minPower, L"", x + 40, 44, 34, 12, 0},
            {ControlKind::CheckBox, ids.optimize, L"Optimized", x + 4, 60, 70, 10, 0},
            {ControlKind::CheckBox, ids.reverse, L"Reverse", x + 4, 72, 70, 10, 0},
            {ControlKind::CheckBox, ids.oneDirection, L"Uni-Dir", x + 4, 84, 70, 10, 0},
            // The return speed's caption above its edit: the group is too
            // narrow for both side by side.
            {ControlKind::Static, -1, L"Return Speed", x + 4, 96, 70, 10, 0},
            {ControlKind::Edit, ids.returnSpeed, L"", x + 4, 106, 50, 12, 0},
            {ControlKind::Static, -1, L"mm", x + 56, 108, 16, 10, 0},
        };
        // Adds to the end instead of assigning, so the second call keeps the controls of the
        // first.
        out.insert(out.end(), c.begin(), c.end());
    };
    // A box is 78 wide, so left edges of 4 and 84 give 4 to 82 and 84 to 162. The right end
    // matches the Other box below, which also spans 4 to 162. The two boxes end at y 122 and that
    // box starts at y 124, so a further line in the helper would need room made there.
    group(t.controls, L"Hor", 4, M::HOR);
    group(t.controls, L"Ver", 84, M::VER);
    // The delay and border controls take their ids from the other engraving page's model, so one
    // id names the same setting on both pages. Defocus takes its ids from this page's own model,
    // because the two must not be assumed equal. The border box is laid out afresh, not shared:
    // the sketch corner is at (230, 148) here and at (230, 160) there, so a change to one page
    // does not reach the other.
    const std::vector<platform::ControlTemplate> rest = {
        {ControlKind::GroupBox, -1, L"Other", 4, 124, 158, 120, 0},
        {ControlKind::CheckBox, E::ID_HUFF, L"Huff", 8, 136, 40, 10, 0},
        {ControlKind::Static, -1, L"Delay", 52, 136, 24, 10, 0},
        {ControlKind::Edit, E::ID_HUFF_DELAY, L"", 78, 134, 40, 12, 0},
        {ControlKind::Static, -1, L"ms", 120, 136, 12, 10, 0},
        {ControlKind::Static, -1, L"EngraveFirst", 8, 154, 50, 10, 0},
        {ControlKind::Radio, M::ID_ENGRAVE_FIRST_HOR, L"Hor", 60, 154, 30, 10, G},
        {ControlKind::Radio, M::ID_ENGRAVE_FIRST_VER, L"Ver", 92, 154, 30, 10, 0},
        {ControlKind::CheckBox, M::ID_DEFOCUS, L"Defocus", 8, 170, 50, 10, 0},
        {ControlKind::Edit, M::ID_DEFOCUS_VALUE, L"", 60, 168, 40, 12, 0},
        {ControlKind::GroupBox, -1, L"Cut-Border", 168, 2, 158, 244, 0},
        {ControlKind::CheckBox, E::ID_CUT_ENABLE, L"Enable", 172, 12, 60, 10, 0},
        {ControlKind::Static, -1, L"Speed", 176, 28, 50, 10, 0},
        {ControlKind::Edit, E::ID_CUT_SPEED, L"", 228, 26, 50, 12, 0},
        {ControlKind::Static, -1, L"mm/min", 280, 28, 30, 10, 0},
        {ControlKind::Static, -1, L"Power", 176, 44, 50, 10, 0},
        {ControlKind::Edit, E::ID_CUT_POWER, L"", 228, 42, 50, 12, 0},
        {ControlKind::Static, -1, L"Retraction", 176, 60, 50, 10, 0},
        {ControlKind::Edit, E::ID_RETRACTION, L"", 228, 58, 50, 12, 0},
        {ControlKind::Static, -1, L"Offset", 176, 76, 50, 10, 0},
        {ControlKind::Edit, E::ID_OFFSET, L"", 228, 74, 50, 12, 0},
        {ControlKind::Radio, E::ID_MODE_BOTH, L"Both", 176, 94, 40, 10, G},
        {ControlKind::Radio, E::ID_MODE_UD, L"U-D", 218, 94, 40, 10, 0},
        {ControlKind::Radio, E::ID_MODE_LR, L"L-R", 260, 94, 40, 10, 0},
        {ControlKind::GroupBox, -1, L"Chamfer(%) Type", 172, 110, 150, 24, 0},
        {ControlKind::Radio, E::ID_ROUND_NORMAL, L"Normal", 176, 120, 44, 10, G},
        {ControlKind::Radio, E::ID_ROUND_LINE, L"Line", 222, 120, 40, 10, 0},
        {ControlKind::Radio, E::ID_ROUND_ARC, L"Arc", 264, 120, 40, 10, 0},
        {ControlKind::GroupBox, -1, L"Chamfer(%)", 172, 136, 150, 56, 0},
        {ControlKind::Static, E::ID_SKETCH_H, L"", 190, 148, 40, 1, 0},
        {ControlKind::Static, E::ID_SKETCH_V, L"", 230, 148, 1, 30, 0},
        {ControlKind::Edit, E::ID_ROUND_X, L"", 176, 176, 40, 12, 0},
        {ControlKind::Edit, E::ID_ROUND_Y, L"", 240, 176, 40, 12, 0},
        {ControlKind::GroupBox, -1, L"Other", 172, 196, 150, 46, 0},
        {ControlKind::CheckBox, E::ID_CUT_AFTER, L"CutAfterEngrave", 176, 206, 80, 10, 0},
        {ControlKind::Static, -1, L"Delay", 258, 206, 24, 10, 0},
        {ControlKind::Edit, E::ID_CUT_DELAY, L"", 282, 204, 24, 12, 0},
        {ControlKind::Static, -1, L"s", 308, 206, 8, 10, 0},
        {ControlKind::CheckBox, E::ID_OUTLINE, L"Outline", 176, 224, 60, 10, 0},
        {ControlKind::CheckBox, E::ID_DISPLAY, L"Display", 240, 224, 60, 10, 0},
    };
    // The remaining rows are inserted behind the two direction boxes. Assigning the list, as the
    // other builders do, would discard what the helper has already added.
    t.controls.insert(t.controls.end(), rest.begin(), rest.end());
    return t;
}

// The dialog around the two pages: tab sheet, project panel, buttons.
DialogTemplate gridDialog(UINT id, const wchar_t* caption)
{
    using D = CKLGPGridDlgBase;
    DialogTemplate t;
    // Only the id and the caption differ between the dot grid's dialog and the line grid's; size
    // and controls are common, so a change here shows in both.
    t.id = id;
    t.caption = caption;
    t.cx = 450;
    t.cy = 290;
    // The tab sheet and the bottom row of buttons stay left of x 344, and the project panel starts
    // at x 348, so neither overlaps the other. The panel's frame has a real id, where the pages'
    // frames have -1, which lets code address it together with the list and the three buttons
    // inside it. The sheet is empty in this template: the pages are templates of their own,
    // registered separately.
    t.controls = {
        {ControlKind::Tab, D::ID_TABS, L"", 4, 4, 340, 264, 0},
        {ControlKind::DefButton, IDOK, L"OK", 120, 272, 50, 14, 0},
        {ControlKind::Button, IDCANCEL, L"Cancel", 176, 272, 50, 14, 0},
        {ControlKind::Button, D::ID_APPLY, L"Apply", 232, 272, 50, 14, 0},
        {ControlKind::Button, D::ID_TOGGLE, L"<<", 294, 272, 40, 14, 0},
        {ControlKind::Button, D::ID_OPTION, L"Option", 4, 272, 50, 14, 0},
        {ControlKind::GroupBox, D::ID_PROJECT_GROUP, L"Project", 348, 4, 98, 282, 0},
        {ControlKind::ListBox, D::ID_PRESETS, L"", 352, 16, 90, 210, 0},
        {ControlKind::Button, D::ID_SAVE, L"Save", 352, 230, 44, 14, 0},
        {ControlKind::Button, D::ID_SAVE_AS, L"Save as", 398, 230, 44, 14, 0},
        {ControlKind::Button, D::ID_DELETE, L"Delete", 352, 248, 44, 14, 0},
    };
    return t;
}

// Builds the table editor: a strip of choices on top, the list at full width below it, and the
// buttons at the bottom. The list ends at y 174 and the buttons start at y 180, so a taller list
// needs a taller dialog.
DialogTemplate tableControl()
{
    using M = CKLGPTableControlModel;
    DialogTemplate t;
    t.id = IDD_LGP_TABLE_CONTROL;
    t.caption = L"Table Control";
    t.cx = 260;
    t.cy = 200;
    constexpr DWORD G = platform::CONTROL_GROUP_START;
    // Row and Col form one set, with the mark on Row. The combo's height of 60 covers its
    // dropped-down list, as is usual for Windows dialog templates; closed, it takes a single line
    // and stays clear of the list control at y 20. Cutting the height down to that of an edit
    // would leave no room to show the choices.
    t.controls = {
        {ControlKind::Radio, M::ID_ROW, L"Row", 6, 4, 40, 10, G},
        {ControlKind::Radio, M::ID_COL, L"Col", 50, 4, 40, 10, 0},
        {ControlKind::Button, M::ID_TOOL, L"Tool", 94, 2, 40, 14, 0},
        {ControlKind::ComboDropList, M::ID_COUNT, L"", 200, 2, 54, 60, 0},
        {ControlKind::ListCtrl, M::ID_LIST, L"", 6, 20, 248, 154, 0},
        {ControlKind::Button, M::ID_APPLY, L"Apply", 90, 180, 50, 14, 0},
        {ControlKind::DefButton, IDOK, L"OK", 146, 180, 50, 14, 0},
        {ControlKind::Button, IDCANCEL, L"Cancel", 202, 180, 50, 14, 0},
    };
    return t;
}

// Provides just a frame for engraving pages: a tab sheet with OK and Cancel. Unlike the grid
// dialogs it has no Apply button and no project panel, so its buttons sit at the right, under the
// sheet's edge.
DialogTemplate tableEngrave()
{
    DialogTemplate t;
    t.id = IDD_LGP_TABLE_ENGRAVE;
    t.caption = L"Engrave Setting";
    t.cx = 346;
    t.cy = 290;
    // The sheet spans x 4 to 342 and y 4 to 268, and the buttons begin at y 272. Cancel ends at x
    // 338, within the sheet's right edge.
    t.controls = {
        {ControlKind::Tab, CKLGPTableEngraveModel::ID_TABS, L"", 4, 4, 338, 264, 0},
        {ControlKind::DefButton, IDOK, L"OK", 232, 272, 50, 14, 0},
        {ControlKind::Button, IDCANCEL, L"Cancel", 288, 272, 50, 14, 0},
    };
    return t;
}

// Puts the drawing areas on the left and the settings in a column from x 412 to 516. The areas are
// plain statics with ids, so their rectangles can be looked up by code; their texts are empty.
DialogTemplate tableDialog()
{
    using D = CKLGPTableDlg;
    DialogTemplate t;
    t.id = IDD_LGP_TABLE;
    t.caption = L"Table Distribution";
    t.cx = 520;
    t.cy = 330;
    // Used for a single radio here, GridDot, which forms a set by itself. The Cross and Curve
    // options are check boxes, so they switch independently of each other.
    constexpr DWORD G = platform::CONTROL_GROUP_START;
    // The outer frame holds the two strips of the columns above the
    // preview and the two strips of the rows left of it.
    t.controls = {
        {ControlKind::Static, D::ID_FRAME, L"", 4, 4, 402, 322, 0},
        {ControlKind::Static, D::ID_STRIP_X_DIST, L"", 46, 6, 358, 22, 0},
        {ControlKind::Static, D::ID_STRIP_X_SIZE, L"", 46, 29, 358, 22, 0},
        {ControlKind::Static, D::ID_STRIP_Y_DIST, L"", 6, 52, 19, 272, 0},
        {ControlKind::Static, D::ID_STRIP_Y_SIZE, L"", 26, 52, 19, 272, 0},
        {ControlKind::Static, D::ID_PREVIEW, L"", 46, 52, 358, 272, 0},
        {ControlKind::GroupBox, -1, L"Mode", 412, 4, 104, 26, 0},
        {ControlKind::Radio, D::ID_MODE_DOT, L"GridDot", 418, 15, 90, 10, G},
        {ControlKind::GroupBox, -1, L"Cross", 412, 34, 104, 26, 0},
        {ControlKind::CheckBox, D::ID_CROSS_ROW, L"Row", 418, 45, 40, 10, 0},
        {ControlKind::CheckBox, D::ID_CROSS_COL, L"Col", 464, 45, 40, 10, 0},
        {ControlKind::GroupBox, -1, L"Curve", 412, 64, 104, 26, 0},
        {ControlKind::CheckBox, D::ID_CURVE_DIST, L"Interval", 418, 75, 44, 10, 0},
        {ControlKind::CheckBox, D::ID_CURVE_SIZE, L"Size", 464, 75, 40, 10, 0},
        {ControlKind::CheckBox, D::ID_MARK_DOT, L"Mark-Dot", 418, 96, 90, 10, 0},
        {ControlKind::Static, D::ID_COUNT, L"0", 412, 114, 104, 24, 0},
        {ControlKind::Button, D::ID_ROW_SETTING, L"Row Setting", 418, 150, 92, 16, 0},
        {ControlKind::Button, D::ID_COL_SETTING, L"Col Setting", 418, 170, 92, 16, 0},
        {ControlKind::Button, D::ID_ADJUST, L"Table Adjust", 418, 190, 92, 16, 0},
        {ControlKind::Button, D::ID_ENGRAVE, L"EngraveSetting", 418, 210, 92, 16, 0},
        {ControlKind::DefButton, IDOK, L"OK", 418, 290, 92, 16, 0},
        {ControlKind::Button, IDCANCEL, L"Cancel", 418, 310, 92, 16, 0},
    };
    return t;
}

// Holds one picture area and a button to leave. The dialog's width follows from the picture: 4 +
// 333 + 4 = 341, so another picture size changes both.
DialogTemplate helpBox()
{
    DialogTemplate t;
    t.id = IDD_PARAM_HELP;
    t.caption = L"Help";
    t.cx = 341;
    t.cy = 285;
    // The button ends at x 337, flush with the picture's right edge, and starts 5 below its bottom
    // at y 261. It reads Close but has the id IDOK, so it ends the dialog as a confirmation.
    t.controls = {
        {ControlKind::Static, CKParamHelpModel::ID_PICTURE, L"", 4, 4, 333, 257, 0},
        {ControlKind::DefButton, IDOK, L"Close", 287, 266, 50, 14, 0},
    };
    return t;
}

// The lambda is called on the spot, so the registration runs as part of initialising this
// constant; its value carries no information, and the attribute silences the warning about a name
// nobody reads. The order of such initialisation between source files is not fixed by the
// language, so the registry must be usable that early, and code running in other files'
// initialisers cannot count on these templates being there yet.
[[maybe_unused]] const bool registered = [] {
    // The builders are local to this file, so a template becomes known only through a call in this
    // list; a new builder needs its own line here. None of them uses another's result, so the
    // calls do not depend on their order.
    platform::registerDialogTemplate(dotGridPage());
    platform::registerDialogTemplate(lineEngravePage());
    // One builder serves two dialogs, registered under two ids. The captions are the only text
    // that differs between them.
    platform::registerDialogTemplate(gridDialog(IDD_LGP_DOT_GRID_DLG, L"Linear Distribution"));
    platform::registerDialogTemplate(gridDialog(IDD_LGP_LINE_GRID_DLG, L"GridSetting"));
    platform::registerDialogTemplate(helpBox());
    platform::registerDialogTemplate(tableControl());
    platform::registerDialogTemplate(tableEngrave());
    platform::registerDialogTemplate(tableDialog());
    platform::registerDialogTemplate(lineGridPage());
    platform::registerDialogTemplate(engravePage());
    platform::registerDialogTemplate(measureWindow());
    platform::registerDialogTemplate(statBox());
    return true;
}();

} // namespace
