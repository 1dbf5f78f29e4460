// The control lists of the light-guide-plate windows: the "Engrave Setting"
// page, the measuring window and the "Info of LGP" box, registered when the
// core library loads so that their models and windows find them.
#include "orvex/lgp/lgp_engrave_page.h"
#include "orvex/lgp/lgp_info_dialogs.h"
#include "orvex/lgp/lgp_line_grid_page.h"
#include "platform/resources.h"

namespace {

using platform::ControlKind;
using platform::DialogTemplate;

// The read-only style of edits (the window layer's ES_READONLY).
constexpr DWORD kReadOnly = 0x0800;

// Returns the engraving page by value, with control ids taken from the page's model class.
// Controls with id -1 are fixed labels and frames that no code can address individually; whatever
// the model reads or writes needs an id from M.
DialogTemplate engravePage()
{
    using M = CKLGPEngravePageModel;
    DialogTemplate t;
    t.id = IDD_LGP_ENGRAVE_PAGE;
    t.caption = L"Engrave Setting";
    // The size leaves a margin of 4 units around the two outer boxes: the right one ends at 168 +
    // 158 = 326 and both end at 2 + 244 = 246. Widening a box means raising these numbers as well.
    t.cx = 330;
    t.cy = 250;
    // The page gets no title bar of its own. The caption text above is still stored in the
    // template and can be read from it.
    t.caption_bar = false;
    // Short name for the flag that opens a radio group, to keep the rows of the table readable.
    constexpr DWORD G = platform::CONTROL_GROUP_START;
    // Positions count from the corner of the page, not from the surrounding group box: the "Delay"
    // label at x = 258 lies in a box that starts at 172 and is 150 wide. Moving a box therefore
    // leaves its contents behind. The flag G on "Both" and on "Normal" makes two separate radio
    // groups, so the cut mode and the chamfer type are chosen independently. The two sketch
    // statics have no text and are 1 unit thick, so they act as lines: the horizontal one ends at
    // 190 + 40 = 230, where the vertical one starts, and together they form a corner.
    t.controls = {
        {ControlKind::GroupBox, -1, L"Engrave", 4, 2, 160, 244, 0},
        {ControlKind::GroupBox, -1, L"Basic Setting", 8, 12, 152, 86, 0},
        {ControlKind::Static, -1, L"Engraving Speed", 12, 24, 70, 10, 0},
        {ControlKind::Edit, M::ID_SPEED, L"", 84, 22, 50, 12, 0},
        {ControlKind::Static, -1, L"mm/min", 136, 24, 22, 10, 0},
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

// Builds the measuring window, which only shows results: every edit carries the read-only style,
// so the values have to be written by code through the model's ids. The list has no push button,
// so there is no OK or Cancel command to handle from it.
DialogTemplate measureWindow()
{
    using M = CKLGPMeasureModel;
    DialogTemplate t;
    t.id = IDD_LGP_MEASURE;
    // The unit stands in the title, which is why the fields below have no unit labels of their
    // own.
    t.caption = L"Measure Tool(mm)";
    t.cx = 170;
    t.cy = 130;
    // The four interval edits are arranged like the sides they stand for: top and bottom share x =
    // 80, left and right share y = 66, and each step down is 32 units (34, 66, 98). The bottom one
    // ends at 98 + 12 = 110, inside the box that ends at 124.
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

// Builds the statistics box, whose edits are all read-only and are filled through the model's ids.
DialogTemplate statBox()
{
    using M = CKLGPStatModel;
    DialogTemplate t;
    t.id = IDD_LGP_STAT;
    t.caption = L"Info of LGP";
    t.cx = 230;
    t.cy = 150;
    // The labels "Min:" and "Max:" occur twice, once for lengths and once for distances, so only
    // the ids of the edits tell the two pairs apart. The Max edits are 24 units wide against 36
    // for Min, because 196 + 24 = 220 has to stay inside the box that ends at 116 + 108 = 224. The
    // single button is labelled "Close" but has id 1, the standard OK id, so a handler receives it
    // as OK.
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
        {ControlKind::Static, -1, L"Max:", 178, 46, 20, 10, 0},
        {ControlKind::Edit, M::ID_MAX_LENGTH, L"", 196, 44, 24, 12, kReadOnly},
        {ControlKind::Static, -1, L"Dot-Distance", 120, 64, 60, 10, 0},
        {ControlKind::Static, -1, L"Min:", 120, 76, 20, 10, 0},
        {ControlKind::Edit, M::ID_MIN_GAP, L"", 140, 74, 36, 12, kReadOnly},
        {ControlKind::Static, -1, L"Max:", 178, 76, 20, 10, 0},
        {ControlKind::Edit, M::ID_MAX_GAP, L"", 196, 74, 24, 12, kReadOnly},
        {ControlKind::DefButton, 1, L"Close", 174, 130, 50, 14, 0},
    };
    return t;
}

// Builds the line grid page, which has one set of settings for horizontal lines on the left and a
// matching set for vertical lines on the right.
DialogTemplate lineGridPage()
{
    using M = CKLGPLineGridPageModel;
    DialogTemplate t;
    t.id = IDD_LGP_LINE_GRID_PAGE;
    t.caption = L"Grid Setting";
    t.cx = 300;
    t.cy = 220;
    // As on the engraving page, the caption is kept as data while no title bar is asked for.
    t.caption_bar = false;
    // Used four times below, once for the first radio button of each group.
    constexpr DWORD G = platform::CONTROL_GROUP_START;
    // From the interval boxes down, the right half repeats the left one shifted by 148 units: the
    // base edit is at 52 and at 200, the offset edit at 32 and at 180. Move both halves together
    // to keep them aligned. Illuminant and Power-Grads exist once per direction, so their four
    // radio groups each need G on the first button; without it on the vertical "S-side", choosing
    // there would clear the horizontal choice. A group runs until the next G, so its buttons must
    // stay next to each other in this list.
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

// Runs once while the library's statics are initialized, before any window can ask for these ids.
// Each call hands over a finished template and no builder uses another's result, so the calls do
// not depend on one another. The constant exists only to trigger the lambda, and the attribute
// keeps the compiler from warning that it is unused.
[[maybe_unused]] const bool registered = [] {
    platform::registerDialogTemplate(lineGridPage());
    platform::registerDialogTemplate(engravePage());
    platform::registerDialogTemplate(measureWindow());
    platform::registerDialogTemplate(statBox());
    return true;
}();

} // namespace
