// The control list of the "Fill Graphics" dialog, registered when the core
// library loads so that its model and window find it.
#include "orvex/editing/graphics_fill.h"
#include "platform/resources.h"

namespace {

using platform::ControlKind;
using platform::DialogTemplate;

// Builds a fresh template on each call. Control ids come from CKGraphicsFillModel, so the model's
// data exchange, radio checks and click handling address these very controls; an id the model
// exchanges must keep its control here.
DialogTemplate graphicsFill()
{
    using M = CKGraphicsFillModel;
    DialogTemplate t;
    t.id = IDD_GRAPHICS_FILL;
    t.caption = L"Fill Graphics";
    t.cx = 300;
    t.cy = 190;
    // Labels and plain frames carry -1 because the model does not address them. The group-start
    // flag sits on the first radio, where the group of three begins. Ids 1 and 2 are the standard
    // OK and Cancel ids.
    t.controls = {
        {ControlKind::GroupBox, -1, L"Filled Graphics", 6, 4, 288, 156, 0},
        {ControlKind::GroupBox, -1, L"Type", 12, 14, 80, 60, 0},
        {ControlKind::Radio, M::ID_ELLIPSE, L"Ellipse", 18, 26, 66, 10, platform::CONTROL_GROUP_START},
        {ControlKind::Radio, M::ID_RECTANGLE, L"Rectangle", 18, 40, 66, 10, 0},
        {ControlKind::Radio, M::ID_TRIANGLE, L"Triangle", 18, 54, 66, 10, 0},
        {ControlKind::GroupBox, -1, L"Setting", 12, 78, 80, 76, 0},
        {ControlKind::Static, -1, L"Col-Distance", 16, 90, 46, 10, 0},
        {ControlKind::Edit, M::ID_COLUMN_DIS, L"", 16, 100, 50, 12, 0},
        {ControlKind::Static, -1, L"mm", 70, 102, 16, 10, 0},
        {ControlKind::Static, -1, L"Row-Distance", 16, 114, 46, 10, 0},
        {ControlKind::Edit, M::ID_ROW_DIS, L"", 16, 124, 50, 12, 0},
        {ControlKind::Static, -1, L"mm", 70, 126, 16, 10, 0},
        {ControlKind::Static, -1, L"Rotate-Angle", 16, 138, 46, 10, 0},
        {ControlKind::Edit, M::ID_ANGLE, L"", 62, 138, 22, 12, 0},
        {ControlKind::Static, -1, L"o", 86, 140, 6, 10, 0},
        {ControlKind::GroupBox, M::ID_PREVIEW, L"Preview(mm)", 100, 14, 188, 140, 0},
        {ControlKind::Edit, M::ID_X_LENGTH, L"", 150, 136, 50, 12, 0},
        {ControlKind::Edit, M::ID_Y_LENGTH, L"", 234, 70, 50, 12, 0},
        {ControlKind::DefButton, 1, L"Ok", 188, 168, 50, 14, 0},
        {ControlKind::Button, 2, L"Cancel", 244, 168, 50, 14, 0},
    };
    return t;
}

// The initialiser runs for its side effect while static objects are constructed. The bool only
// gives the lambda a place to run and is not read, hence maybe_unused.
[[maybe_unused]] const bool registered = [] {
    platform::registerDialogTemplate(graphicsFill());
    return true;
}();

} // namespace
