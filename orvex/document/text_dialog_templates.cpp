// The control lists of the text, font and numbering-label dialogs,
// registered when the core library loads so that their models and windows
// find them.
#include "orvex/document/font_dialog.h"
#include "orvex/document/label_dialog.h"
#include "orvex/document/text_dialog.h"
#include "platform/resources.h"

namespace {

using platform::ControlKind;
using platform::DialogTemplate;

// Same value as the Windows edit style ES_MULTILINE. The text field needs it because a CKText may
// hold several lines, parted by CR LF.
constexpr DWORD kMultiLine = 0x0004;
// Same value as ES_READONLY. It keeps the operator from typing into the added font's path box,
// which sits beside the Add button.
constexpr DWORD kReadOnly = 0x0800;

// Builds the template by value on each call and keeps nothing between calls. The ids come from
// CKTextModel, so renumbering one there changes the control here as well.
DialogTemplate text()
{
    DialogTemplate t;
    t.id = IDD_TEXT;
    t.caption = L"Text";
    t.cx = 330;
    t.cy = 262;
    // Each row gives kind, id, caption, x, y, width, height and style. Captions and frames share
    // id -1, so they cannot be told apart by id; 1 and 2 are the standard IDOK and IDCANCEL. The
    // three radio rows must stay together in FontKind order (0, 1, 2), with CONTROL_GROUP_START on
    // the first alone, to form one group. A drop list's height includes its opened list: the face
    // list starts at y 66 and is 120 high, so it reaches 186, across the rows below it.
    t.controls = {
        {ControlKind::Edit, CKTextModel::ID_TEXT, L"", 8, 8, 314, 44, kMultiLine},
        {ControlKind::GroupBox, -1, L"Font", 8, 56, 196, 92, 0},
        {ControlKind::Radio, CKTextModel::ID_WINDOWS, L"Windows", 14, 68, 60, 10, platform::CONTROL_GROUP_START},
        {ControlKind::Radio, CKTextModel::ID_SINGLE_LINE, L"Single Line", 14, 84, 60, 10, 0},
        {ControlKind::Radio, CKTextModel::ID_NEW_FONT, L"New Font", 14, 130, 60, 10, 0},
        {ControlKind::ComboDropList, CKTextModel::ID_FACES, L"", 78, 66, 120, 120, 0},
        {ControlKind::Static, -1, L"Char", 78, 86, 30, 10, 0},
        {ControlKind::ComboDropList, CKTextModel::ID_EN_FONTS, L"", 110, 84, 88, 80, 0},
        {ControlKind::Static, -1, L"Chinese", 78, 104, 30, 10, 0},
        {ControlKind::ComboDropList, CKTextModel::ID_CH_FONTS, L"", 110, 102, 88, 80, 0},
        {ControlKind::Button, CKTextModel::ID_ADD, L"Add", 78, 128, 30, 14, 0},
        {ControlKind::Edit, CKTextModel::ID_ADDED_PATH, L"", 110, 128, 88, 12, kReadOnly},
        {ControlKind::Static, -1, L"Size", 212, 60, 50, 10, 0},
        {ControlKind::Edit, CKTextModel::ID_SIZE, L"", 264, 58, 40, 12, 0},
        {ControlKind::Static, -1, L"mm", 306, 60, 16, 10, 0},
        {ControlKind::Static, -1, L"Space", 212, 76, 50, 10, 0},
        {ControlKind::Edit, CKTextModel::ID_SPACE, L"", 264, 74, 40, 12, 0},
        {ControlKind::Static, -1, L"mm", 306, 76, 16, 10, 0},
        {ControlKind::Static, -1, L"Row Space", 212, 92, 50, 10, 0},
        {ControlKind::Edit, CKTextModel::ID_ROW_SPACE, L"", 264, 90, 40, 12, 0},
        {ControlKind::Static, -1, L"mm", 306, 92, 16, 10, 0},
        {ControlKind::CheckBox, CKTextModel::ID_BOLD, L"Bold", 212, 108, 50, 10, 0},
        {ControlKind::CheckBox, CKTextModel::ID_ITALIC, L"Italic", 264, 108, 50, 10, 0},
        {ControlKind::ComboDropList, CKTextModel::ID_COLOUR, L"", 212, 124, 50, 100, 0},
        {ControlKind::Button, CKTextModel::ID_MORE_COLOUR, L"More Color", 266, 124, 56, 14, 0},
        {ControlKind::GroupBox, -1, L"Preview", 8, 152, 314, 82, 0},
        {ControlKind::Static, CKTextModel::ID_PREVIEW, L"", 14, 162, 302, 66, 0},
        {ControlKind::DefButton, 1, L"OK", 206, 242, 54, 14, 0},
        {ControlKind::Button, 2, L"Cancel", 268, 242, 54, 14, 0},
    };
    return t;
}

// The smaller dialog with one font list and a Single Line check box, where text() has radio
// buttons and separate Char and Chinese lists.
DialogTemplate font()
{
    DialogTemplate t;
    t.id = IDD_FONT;
    t.caption = L"Font";
    t.cx = 230;
    t.cy = 130;
    // Rows must stay inside the 230 by 130 frame set above: Cancel ends at 170 + 54 = 224 across
    // and 108 + 14 = 122 down.
    t.controls = {
        {ControlKind::Static, -1, L"Type", 8, 10, 40, 10, 0},
        {ControlKind::ComboDropList, CKFontModel::ID_TYPE, L"", 50, 8, 120, 120, 0},
        {ControlKind::CheckBox, CKFontModel::ID_SINGLE_LINE, L"Single Line", 176, 10, 50, 10, 0},
        {ControlKind::Static, -1, L"Size", 8, 30, 40, 10, 0},
        {ControlKind::Edit, CKFontModel::ID_SIZE, L"", 50, 28, 50, 12, 0},
        {ControlKind::Static, -1, L"mm", 104, 30, 16, 10, 0},
        {ControlKind::Static, -1, L"Space", 8, 48, 40, 10, 0},
        {ControlKind::Edit, CKFontModel::ID_SPACE, L"", 50, 46, 50, 12, 0},
        {ControlKind::Static, -1, L"mm", 104, 48, 16, 10, 0},
        {ControlKind::CheckBox, CKFontModel::ID_BOLD, L"Bold", 130, 30, 50, 10, 0},
        {ControlKind::CheckBox, CKFontModel::ID_ITALIC, L"Italic", 130, 48, 50, 10, 0},
        {ControlKind::ComboDropList, CKFontModel::ID_COLOUR, L"", 8, 68, 60, 100, 0},
        {ControlKind::Button, CKFontModel::ID_MORE_COLOUR, L"More Color", 74, 66, 60, 14, 0},
        {ControlKind::DefButton, 1, L"OK", 110, 108, 54, 14, 0},
        {ControlKind::Button, 2, L"Cancel", 170, 108, 54, 14, 0},
    };
    return t;
}

// Unlike the other two dialogs it holds no font controls of its own, just a button captioned
// "Font...".
DialogTemplate label()
{
    DialogTemplate t;
    t.id = IDD_JUMP_FILE_LABEL;
    t.caption = L"Insert Number";
    t.cx = 220;
    t.cy = 130;
    // The right edge is shared at 210: the fields end at 60 + 150, the font button at 150 + 60 and
    // Cancel at 156 + 54. Widening one of them alone breaks that line.
    t.controls = {
        {ControlKind::Static, -1, L"Company", 8, 10, 50, 10, 0},
        {ControlKind::Edit, CKJumpFileLabelModel::ID_COMPANY, L"", 60, 8, 150, 12, 0},
        {ControlKind::Static, -1, L"Date", 8, 28, 50, 10, 0},
        {ControlKind::Edit, CKJumpFileLabelModel::ID_DATE, L"", 60, 26, 150, 12, 0},
        {ControlKind::Static, -1, L"Number", 8, 46, 50, 10, 0},
        {ControlKind::Edit, CKJumpFileLabelModel::ID_NUMBER, L"", 60, 44, 150, 12, 0},
        {ControlKind::CheckBox, CKJumpFileLabelModel::ID_USE_SEPARATOR, L"Use Separator", 8, 64, 70, 10, 0},
        {ControlKind::Edit, CKJumpFileLabelModel::ID_SEPARATOR, L"", 80, 62, 40, 12, 0},
        {ControlKind::Button, CKJumpFileLabelModel::ID_FONT, L"Font...", 150, 62, 60, 14, 0},
        {ControlKind::DefButton, 1, L"OK", 96, 108, 54, 14, 0},
        {ControlKind::Button, 2, L"Cancel", 156, 108, 54, 14, 0},
    };
    return t;
}

// Initialising this constant runs the lambda at load time, so nobody has to call it, and the
// returned true merely gives it a value. Nothing outside this unit refers to it, so a linker
// taking objects from a static archive may drop it, and the dialogs with it. The order against
// other units' initialisers is not fixed, so templates should not be looked up from one of those.
[[maybe_unused]] const bool registered = [] {
    platform::registerDialogTemplate(text());
    platform::registerDialogTemplate(font());
    platform::registerDialogTemplate(label());
    return true;
}();

} // namespace
