// The control list of the scan and focus-test page, registered when the
// core library loads. The page's OK and Cancel are not shown; the second
// "Test" (the head-lift job) is hidden by the page.
#include "orvex/machine/scan_para_setting_dlg.h"
#include "platform/resources.h"

namespace {

using platform::ControlKind;
using platform::DialogTemplate;
using P = CKScanParaSettingDlg;

// A read-only edit still shows the text the page puts into it; only typing is blocked.
constexpr DWORD READ_ONLY = 0x0800;

// Builds the page from a fixed list and then adds the two rows of test edits in a loop, so that
// their number follows POINTS.
DialogTemplate scanPage()
{
    DialogTemplate t;
    t.id = P::IDD;
    // Without a caption bar the page can sit inside another window.
    t.caption_bar = false;
    t.cx = 300;
    t.cy = 196;
    using K = ControlKind;
    t.controls = {
        {K::CheckBox, P::ID_SCAN, L"Turn On Scan", 6, 6, 100, 10, 0},
        {K::Static, -1, L"X Scan Precision", 6, 22, 80, 10, 0},
        {K::Edit, P::ID_X_PRECISION, L"", 90, 20, 50, 12, 0},
        {K::Static, -1, L"mm", 144, 22, 20, 10, 0},
        {K::Static, -1, L"Y Scan Precision", 6, 38, 80, 10, 0},
        {K::Edit, P::ID_Y_PRECISION, L"", 90, 36, 50, 12, 0},
        {K::Static, -1, L"mm", 144, 38, 20, 10, 0},
        {K::Static, -1, L"Scan Speed", 6, 54, 80, 10, 0},
        {K::Edit, P::ID_SCAN_SPEED, L"", 90, 52, 50, 12, 0},
        {K::Static, -1, L"mm/min", 144, 54, 30, 10, 0},
        {K::GroupBox, -1, L"Focus Height", 176, 4, 118, 64, 0},
        {K::Static, -1, L"X", 184, 18, 40, 10, 0},
        {K::Edit, P::ID_X_FOCUS, L"", 226, 16, 40, 12, 0},
        {K::Static, -1, L"mm", 270, 18, 20, 10, 0},
        {K::Static, -1, L"Y", 184, 34, 40, 10, 0},
        {K::Edit, P::ID_Y_FOCUS, L"", 226, 32, 40, 12, 0},
        {K::Static, -1, L"mm", 270, 34, 20, 10, 0},
        {K::Static, -1, L"Head Height", 184, 50, 41, 10, 0},
        {K::Edit, P::ID_HEAD_UP, L"", 226, 48, 40, 12, 0},
        {K::Static, -1, L"mm", 270, 50, 20, 10, 0},
        {K::GroupBox, -1, L"Focus Test Data", 6, 74, 288, 118, 0},
        {K::Static, -1, L"Interval", 14, 88, 60, 10, 0},
        {K::Edit, P::ID_INTERVAL, L"", 78, 86, 50, 12, 0},
        {K::Static, -1, L"mm", 132, 88, 20, 10, 0},
        {K::Static, -1, L"Focus Test Data", 14, 106, 60, 10, 0},
        {K::Static, -1, L"Real Test Data", 14, 124, 60, 10, 0},
        {K::Static, -1, L"mm", 270, 124, 20, 10, 0},
        {K::Static, -1, L"Test Point", 14, 146, 60, 10, 0},
        {K::Edit, P::ID_POINTS, L"", 78, 144, 30, 12, 0},
        {K::Button, P::ID_TEST, L"Test", 14, 170, 56, 14, 0},
        {K::Button, P::ID_RESET, L"Reset", 76, 170, 56, 14, 0},
        {K::Button, P::ID_SEND_TEST, L"Test", 138, 170, 56, 14, 0},
    };
    // Each point gets a column 48 further right: with four points the edits start at 78, 126, 174
    // and 222, and the last ends at 266, just short of the "mm" at 270. A fifth would cover that
    // label. The ids are counted up from the first, so each row's ids must be consecutive.
    for (int i = 0; i < P::POINTS; ++i) {
        // The focus readings are read only because they come from the measurement; the real values
        // below them are typed in.
        t.controls.push_back({K::Edit, P::ID_FOCUS_1 + i, L"", 78 + 48 * i, 104, 44, 12, READ_ONLY});
        t.controls.push_back({K::Edit, P::ID_REAL_1 + i, L"", 78 + 48 * i, 122, 44, 12, 0});
    }
    return t;
}

// Runs the registration during static initialization; the flag itself is not read.
[[maybe_unused]] const bool registered = [] {
    platform::registerDialogTemplate(scanPage());
    return true;
}();

} // namespace
