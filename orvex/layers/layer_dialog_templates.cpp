// The control lists of the cut layer dialogs and their pages, registered
// when the core library loads so that their models and windows find them.
#include "orvex/layers/cut_layer_dialogs.h"
#include "orvex/layers/engrave_layer_dialogs.h"
#include "platform/resources.h"

namespace {

using platform::ControlKind;
using platform::DialogTemplate;

// Lays out two independent list boxes with their own button pairs: 1100 and 1088 stand beside list
// 1807, 1101 and 1089 beside list 1808. The captions repeat, so only the ids tell which list an
// "Add" or "Delete" belongs to.
DialogTemplate indexColor()
{
    DialogTemplate t;
    t.id = IDD_INDEX_COLOR;
    t.caption = L"Cut Setting";
    t.cx = 409;
    t.cy = 238;
    // Each entry is kind, id, text, x, y, width, height, style. Labels share the id -1, so none
    // can be looked up by id. Id 1422 means "Apply To All" here but "Apply" in engraveSetting()
    // and bmpSetting(), whose own apply-to-all buttons are 1709 and 1716, so code that reacts to
    // 1422 cannot be carried from one dialog to another unchanged.
    t.controls = {
        {ControlKind::ListCtrl, 1544, L"", 6, 6, 250, 100, 0},
        {ControlKind::Static, -1, L"Preset value", 262, 6, 70, 10, 0},
        {ControlKind::ListBox, 1807, L"", 262, 18, 80, 70, 0},
        {ControlKind::Button, 1100, L"Add", 346, 18, 56, 14, 0},
        {ControlKind::Button, 1088, L"Delete", 346, 36, 56, 14, 0},
        {ControlKind::Static, -1, L"Layer", 262, 94, 70, 10, 0},
        {ControlKind::ListBox, 1808, L"", 262, 106, 80, 90, 0},
        {ControlKind::Button, 1101, L"Add", 346, 106, 56, 14, 0},
        {ControlKind::Button, 1089, L"Delete", 346, 124, 56, 14, 0},
        {ControlKind::Tab, 1515, L"", 6, 110, 250, 104, 0},
        {ControlKind::Button, 1422, L"Apply To All", 6, 218, 70, 14, 0},
        {ControlKind::DefButton, 1543, L"Apply", 240, 218, 50, 14, 0},
        {ControlKind::Button, 1, L"OK", 296, 218, 50, 14, 0},
        {ControlKind::Button, 2, L"Cancel", 352, 218, 50, 14, 0},
    };
    return t;
}

// A page that is shown inside a tab control rather than on its own. The same template has to fit
// both hosts: the tab in indexColor() is 250 by 104 and the one in defaultCut() is 248 by 100, so
// 244 by 88 leaves at least 4 units across and 12 down for the border and tab labels. Check both
// hosts before enlarging it.
DialogTemplate cutBasic()
{
    DialogTemplate t;
    t.id = IDD_CUT_BASIC;
    t.caption_bar = false;
    t.cx = 244;
    t.cy = 88;
    // The powers form a grid: row "1" holds edits 1079 and 1208, row "2" holds 1080 and 1209, with
    // the maximum-side column at x 66 and "Min Power(%)" at x 118. The ids do not run along a row,
    // so swapping two of them would silently exchange values.
    t.controls = {
        {ControlKind::Static, -1, L"Cutting Speed", 4, 4, 60, 10, 0},
        {ControlKind::Edit, 1076, L"", 66, 2, 50, 12, 0},
        {ControlKind::Static, -1, L"mm/min", 118, 4, 30, 10, 0},
        {ControlKind::Static, -1, L"Cut Reserve", 4, 18, 60, 10, 0},
        {ControlKind::Edit, 1078, L"", 66, 16, 50, 12, 0},
        {ControlKind::Static, -1, L"mm", 118, 18, 30, 10, 0},
        {ControlKind::Static, -1, L"Power(%)", 66, 30, 50, 10, 0},
        {ControlKind::Static, -1, L"Min Power(%)", 118, 30, 50, 10, 0},
        {ControlKind::Static, -1, L"1", 56, 44, 8, 10, 0},
        {ControlKind::Edit, 1079, L"", 66, 42, 50, 12, 0},
        {ControlKind::Edit, 1208, L"", 118, 42, 50, 12, 0},
        {ControlKind::Static, -1, L"2", 56, 58, 8, 10, 0},
        {ControlKind::Edit, 1080, L"", 66, 56, 50, 12, 0},
        {ControlKind::Edit, 1209, L"", 118, 56, 50, 12, 0},
        {ControlKind::CheckBox, 1324, L"Fixed Power", 174, 2, 66, 10, 0},
        {ControlKind::CheckBox, 1153, L"Constant Speed", 174, 16, 66, 10, 0},
        {ControlKind::CheckBox, 1325, L"Huff", 174, 30, 66, 10, 0},
        {ControlKind::Radio, 1619, L"Always", 174, 44, 40, 10, platform::CONTROL_GROUP_START},
        {ControlKind::Radio, 1620, L"Light", 214, 44, 30, 10, 0},
        {ControlKind::Static, -1, L"Delay Time", 174, 58, 40, 10, 0},
        {ControlKind::Edit, 1326, L"", 174, 70, 40, 12, 0x2000},
        {ControlKind::Static, -1, L"ms", 216, 72, 20, 10, 0},
    };
    return t;
}

DialogTemplate cutAdvanced()
{
    DialogTemplate t;
    t.id = IDD_CUT_ADVANCED;
    t.caption_bar = false;
    t.cx = 244;
    t.cy = 88;
    // CONTROL_GROUP_START on 1370 and again on 1838 splits the six radios into two groups of
    // three; without the second flag, picking a "Select" radio would compete with the head radios.
    // Within the first group the listed order is 1370, 1371, 1369, so "Both Head" comes last
    // although its id is the lowest. Code that works from the position must follow the list, not
    // the ids.
    t.controls = {
        {ControlKind::GroupBox, -1, L"Laser Head Setting", 2, 0, 80, 46, 0},
        {ControlKind::Radio, 1370, L"Head 1", 6, 10, 70, 10, platform::CONTROL_GROUP_START},
        {ControlKind::Radio, 1371, L"Head 2", 6, 22, 70, 10, 0},
        {ControlKind::Radio, 1369, L"Both Head", 6, 34, 70, 10, 0},
        {ControlKind::GroupBox, -1, L"Select", 84, 0, 70, 46, 0},
        {ControlKind::Radio, 1838, L"Left", 88, 10, 60, 10, platform::CONTROL_GROUP_START},
        {ControlKind::Radio, 1839, L"Right", 88, 22, 60, 10, 0},
        {ControlKind::Radio, 1840, L"Both", 88, 34, 60, 10, 0},
        {ControlKind::Static, -1, L"Interval", 158, 4, 34, 10, 0},
        {ControlKind::Edit, 1869, L"", 192, 2, 36, 12, 0},
        {ControlKind::Static, -1, L"mm", 230, 4, 14, 10, 0},
        {ControlKind::CheckBox, 1287, L"Pen", 158, 18, 28, 10, 0},
        {ControlKind::Static, -1, L"Y", 186, 18, 6, 10, 0},
        {ControlKind::Edit, 1871, L"", 192, 16, 36, 12, 0},
        {ControlKind::CheckBox, 1439, L"Dot Line", 2, 50, 44, 10, 0},
        {ControlKind::Static, -1, L"Line", 48, 50, 18, 10, 0},
        {ControlKind::Edit, 1441, L"", 66, 48, 30, 12, 0},
        {ControlKind::Static, -1, L"Dashed", 98, 50, 26, 10, 0},
        {ControlKind::Edit, 1443, L"", 124, 48, 30, 12, 0},
        {ControlKind::CheckBox, 1460, L"Lead Cutting", 2, 64, 56, 10, 0},
        {ControlKind::Static, -1, L"Length", 60, 64, 24, 10, 0},
        {ControlKind::Edit, 1461, L"", 86, 62, 30, 12, 0},
        {ControlKind::CheckBox, 1286, L"Do Pen Width", 124, 64, 56, 10, 0},
        {ControlKind::Static, -1, L"Width", 182, 64, 22, 10, 0},
        {ControlKind::Edit, 1219, L"", 204, 62, 30, 12, 0},
    };
    return t;
}

// A bare frame around tab 1773 with OK and Cancel. The edit controls come from the pages placed in
// the tab, so the ids used here must not clash with the meaning of those in cutBasic() and
// cutAdvanced().
DialogTemplate defaultCut()
{
    DialogTemplate t;
    t.id = IDD_DEFAULT_CUT;
    t.caption = L"Default cut setting";
    t.cx = 260;
    t.cy = 130;
    t.controls = {
        {ControlKind::Tab, 1773, L"", 6, 6, 248, 100, 0},
        {ControlKind::DefButton, 1, L"OK", 148, 110, 50, 14, 0},
        {ControlKind::Button, 2, L"Cancel", 204, 110, 50, 14, 0},
    };
    return t;
}


// Shares the ids 1544, 1807, 1100, 1088 and 1515 with indexColor(). The tab id 1515 has to agree
// with the one CKEngravingSettingModel gives its m_Tabs. Enter goes to the default button, which
// is "Apply" (1422) here, while bmpSetting() makes OK the default.
DialogTemplate engraveSetting()
{
    DialogTemplate t;
    t.id = IDD_ENGRAVE_SETTING;
    t.caption = L"Engrave Setting";
    t.cx = 364;
    t.cy = 235;
    t.controls = {
        {ControlKind::ListCtrl, 1544, L"", 6, 6, 260, 100, 0},
        {ControlKind::Static, -1, L"Preset value", 272, 6, 70, 10, 0},
        {ControlKind::ListBox, 1807, L"", 272, 18, 86, 150, 0},
        {ControlKind::Button, 1100, L"Add", 272, 172, 40, 14, 0},
        {ControlKind::Button, 1088, L"Delete", 318, 172, 40, 14, 0},
        {ControlKind::Tab, 1515, L"", 6, 110, 260, 100, 0},
        {ControlKind::Button, 1709, L"Apply To All", 6, 215, 70, 14, 0},
        {ControlKind::DefButton, 1422, L"Apply", 196, 215, 50, 14, 0},
        {ControlKind::Button, 1, L"OK", 252, 215, 50, 14, 0},
        {ControlKind::Button, 2, L"Cancel", 308, 215, 50, 14, 0},
    };
    return t;
}

DialogTemplate engraveBasic()
{
    DialogTemplate t;
    t.id = IDD_ENGRAVE_BASIC;
    t.caption_bar = false;
    t.cx = 254;
    t.cy = 84;
    // Adds one label, edit and unit row to t, which it captures by reference, so it is usable only
    // while this function runs. The label sits 2 units lower to line its text up with the taller
    // edit. With x = 2 the label covers 2 to 46, the edit 48 to 84 and the unit 86 to 116, which
    // stays clear of the second column at 122.
    auto edit = [&t](const wchar_t* label, int id, int x, int y, const wchar_t* unit, DWORD style = 0) {
        // The unit gets the room for "mm/min" in full.
        t.controls.push_back({ControlKind::Static, -1, label, x, y + 2, 44, 10, 0});
        t.controls.push_back({ControlKind::Edit, id, L"", x + 46, y, 36, 12, style});
        t.controls.push_back({ControlKind::Static, -1, unit, x + 84, y + 2, 30, 10, 0});
    };
    // The rows step by 14 units, the edit height of 12 plus a gap of 2, so the last one ends at 70
    // inside the page height of 84.
    edit(L"Speed", 1043, 2, 2, L"mm/min");
    edit(L"Power", 1044, 2, 16, L"%");
    edit(L"Precision", 1045, 2, 30, L"DPI");
    edit(L"Min Power", 1058, 2, 44, L"%");
    edit(L"Return Speed", 1046, 2, 58, L"mm/min");
    t.controls.push_back({ControlKind::CheckBox, 1049, L"Uni-Directional", 122, 2, 70, 10, 0});
    t.controls.push_back({ControlKind::CheckBox, 1056, L"Optimized", 122, 14, 70, 10, 0});
    // bitmapBasic() finds this check box by its id 1280 to leave it out. The caption belongs to
    // the control itself, so no separate label stays behind.
    t.controls.push_back({ControlKind::CheckBox, 1280, L"Vertical Engraving", 122, 26, 80, 10, 0});
    t.controls.push_back({ControlKind::CheckBox, 1054, L"Stamp Mode", 122, 38, 60, 10, 0});
    t.controls.push_back({ControlKind::Static, -1, L"Pitch", 184, 38, 20, 10, 0});
    t.controls.push_back({ControlKind::Edit, 1055, L"", 206, 36, 30, 12, 0});
    t.controls.push_back({ControlKind::Static, -1, L"mm", 238, 38, 14, 10, 0});
    t.controls.push_back({ControlKind::CheckBox, 1325, L"Huff", 122, 52, 40, 10, 0});
    // Written out instead of using the helper because this row has a narrower label, offsets of
    // its own and a style value on the edit, the same one cutBasic() gives its delay edit 1326.
    t.controls.push_back({ControlKind::Static, -1, L"Delay Time", 122, 66, 40, 10, 0});
    t.controls.push_back({ControlKind::Edit, 1326, L"", 164, 64, 36, 12, 0x2000});
    t.controls.push_back({ControlKind::Static, -1, L"ms", 202, 66, 14, 10, 0});
    return t;
}

// The head, "Select" and "Interval" controls carry the same ids as in cutAdvanced(). The edits
// 1048, 1051 and 1057 in the border-cut box exist only on the engraving and bitmap pages.
// bitmapAdvanced() copies this whole layout, so a control added or moved here changes the bitmap
// page too.
DialogTemplate engraveAdvanced()
{
    DialogTemplate t;
    t.id = IDD_ENGRAVE_ADVANCED;
    t.caption_bar = false;
    t.cx = 254;
    t.cy = 84;
    t.controls = {
        {ControlKind::GroupBox, -1, L"Laser Head Setting", 2, 0, 80, 46, 0},
        {ControlKind::Radio, 1370, L"Left Head", 6, 10, 70, 10, platform::CONTROL_GROUP_START},
        {ControlKind::Radio, 1371, L"Right Head", 6, 22, 70, 10, 0},
        {ControlKind::Radio, 1369, L"Both Head", 6, 34, 70, 10, 0},
        {ControlKind::GroupBox, -1, L"Select", 84, 0, 60, 46, 0},
        {ControlKind::Radio, 1838, L"Left", 88, 10, 50, 10, platform::CONTROL_GROUP_START},
        {ControlKind::Radio, 1839, L"Right", 88, 22, 50, 10, 0},
        {ControlKind::Radio, 1840, L"Both", 88, 34, 50, 10, 0},
        {ControlKind::Static, -1, L"Interval", 2, 52, 34, 10, 0},
        {ControlKind::Edit, 1869, L"", 38, 50, 40, 12, 0},
        {ControlKind::Static, -1, L"mm", 80, 52, 14, 10, 0},
        {ControlKind::GroupBox, -1, L"Border Cut Setting", 148, 0, 104, 60, 0},
        {ControlKind::Static, -1, L"Cutting Speed", 152, 10, 50, 10, 0},
        {ControlKind::Edit, 1048, L"", 204, 8, 40, 12, 0},
        {ControlKind::Static, -1, L"Power", 152, 26, 50, 10, 0},
        {ControlKind::Edit, 1051, L"", 204, 24, 40, 12, 0},
        {ControlKind::Static, -1, L"Retraction", 152, 42, 50, 10, 0},
        {ControlKind::Edit, 1057, L"", 204, 40, 40, 12, 0},
    };
    return t;
}

// Tab id 1773 must match the m_Tabs of CKDefaultEngraveSettingModel. The 258 by 100 tab is
// slightly narrower than the 260 of engraveSetting(), and the 254-wide engraving pages must fit
// both.
DialogTemplate defaultEngrave()
{
    DialogTemplate t;
    t.id = IDD_DEFAULT_ENGRAVE;
    t.caption = L"Preset Engrave Setting.";
    t.cx = 270;
    t.cy = 130;
    t.controls = {
        {ControlKind::Tab, 1773, L"", 6, 6, 258, 100, 0},
        {ControlKind::DefButton, 1, L"OK", 158, 110, 50, 14, 0},
        {ControlKind::Button, 2, L"Cancel", 214, 110, 50, 14, 0},
    };
    return t;
}

// Has no preset list, so the layer list and the tab take the full width: 6 to 298 of 304. Its
// list, tab and apply-to-all ids (1712, 1710, 1716) differ from those of the engraving dialog, and
// 1710 must match the m_Tabs of CKBmpSettingModel.
DialogTemplate bmpSetting()
{
    DialogTemplate t;
    t.id = IDD_BMP_SETTING;
    t.caption = L"Bitmap setting";
    t.cx = 304;
    t.cy = 252;
    t.controls = {
        {ControlKind::ListCtrl, 1712, L"", 6, 6, 292, 100, 0},
        {ControlKind::Tab, 1710, L"", 6, 110, 292, 116, 0},
        {ControlKind::Button, 1716, L"Apply To All", 6, 232, 70, 14, 0},
        {ControlKind::Button, 1422, L"Apply", 136, 232, 50, 14, 0},
        {ControlKind::DefButton, 1, L"OK", 192, 232, 50, 14, 0},
        {ControlKind::Button, 2, L"Cancel", 248, 232, 50, 14, 0},
    };
    return t;
}

// The bitmap pages: the engraving pages without "Vertical Engraving".
DialogTemplate bitmapBasic()
{
    DialogTemplate t = engraveBasic();
    t.id = IDD_BITMAP_BASIC;
    // Matches by id, so renumbering the check box in engraveBasic() without changing 1280 here
    // would remove nothing and raise no error. The other controls keep their places, which leaves
    // the row at y 26 empty between "Optimized" at 14 and "Stamp Mode" at 38.
    std::erase_if(t.controls, [](const platform::ControlTemplate& c) { return c.id == 1280; });
    return t;
}

DialogTemplate bitmapAdvanced()
{
    DialogTemplate t = engraveAdvanced();
    // The new id is what keeps the copy apart from the engraving page; the controls and their ids
    // stay identical.
    t.id = IDD_BITMAP_ADVANCED;
    return t;
}

// Initialising this constant runs the lambda once, during static initialisation and before any
// dialog can ask for a template; its value is never read. Every builder above needs a call here,
// or its template stays unregistered. The builders rely only on literals and constants, so they do
// not depend on the initialisation order of other sources. Everything here has internal linkage,
// so in a static library nothing could refer to this object file by symbol and the linker might
// leave it out.
[[maybe_unused]] const bool registered = [] {
    platform::registerDialogTemplate(bmpSetting());
    platform::registerDialogTemplate(bitmapBasic());
    platform::registerDialogTemplate(bitmapAdvanced());
    platform::registerDialogTemplate(engraveSetting());
    platform::registerDialogTemplate(engraveBasic());
    platform::registerDialogTemplate(engraveAdvanced());
    platform::registerDialogTemplate(defaultEngrave());
    platform::registerDialogTemplate(indexColor());
    platform::registerDialogTemplate(cutBasic());
    platform::registerDialogTemplate(cutAdvanced());
    platform::registerDialogTemplate(defaultCut());
    return true;
}();

} // namespace
