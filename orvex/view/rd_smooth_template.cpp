// The control list of the RD smoothing dialog, registered when the core
// library loads.
#include "orvex/view/rd_smooth_dialog.h"
#include "platform/resources.h"

namespace {

using platform::ControlKind;
using platform::DialogTemplate;
using K = ControlKind;

// Builds the control list for the smoothing dialog and hands it to the platform's template
// registry during static initialisation. The ids come from CKRdlcSmoothDlg's enum, which ties each
// active row to the model that handles it; captions and group boxes use -1 because nothing
// addresses them.
DialogTemplate smooth()
{
    using P = CKRdlcSmoothDlg;
    DialogTemplate t;
    t.id = IDD_RD_SMOOTH;
    t.caption = L"Smooth setting";
    t.cx = 420;
    t.cy = 250;
    // The ID_PREVIEW static only reserves space: the dialog's window creates the preview control
    // over its rectangle, so changing this row moves or resizes the preview.
    t.controls = {
        {K::Static, P::ID_PREVIEW, L"", 6, 6, 280, 238, 0},
        {K::GroupBox, -1, L"Smoothness ", 292, 4, 122, 40, 0},
        {K::Slider, P::ID_SLIDER, L"", 298, 16, 80, 14, 0},
        {K::Static, P::ID_VALUE, L"", 380, 18, 20, 10, 0},
        {K::Static, -1, L"%", 402, 18, 10, 10, 0},
        {K::GroupBox, -1, L"Sharp Corner", 292, 48, 122, 46, 0},
        {K::ComboDropList, P::ID_SHARP, L"", 298, 60, 110, 80, 0},
        {K::CheckBox, P::ID_ROUND, L"Round Corner", 298, 78, 110, 10, 0},
        {K::GroupBox, -1, L"Approximation Type", 292, 98, 122, 30, 0},
        {K::ComboDropList, P::ID_APPROX, L"", 298, 110, 110, 80, 0},
        {K::Button, P::ID_FULL_FRAME, L"FullFrame", 292, 160, 60, 14, 0},
        {K::Button, P::ID_APPLY, L"Apply", 354, 160, 60, 14, 0},
        {K::DefButton, IDOK, L"OK", 292, 228, 60, 14, 0},
        {K::Button, IDCANCEL, L"Cancel", 354, 228, 60, 14, 0},
    };
    return t;
}

// Initialising this constant is what runs the registration; its value is never read.
[[maybe_unused]] const bool registered = [] {
    platform::registerDialogTemplate(smooth());
    return true;
}();

} // namespace
