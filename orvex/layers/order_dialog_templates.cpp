// The control lists of the cutting-order dialogs, registered when the core
// library loads so that their models and windows find them.
#include "orvex/layers/order_dialogs.h"
#include "platform/resources.h"

namespace {

using platform::ControlKind;
using platform::DialogTemplate;

// Laid out in rows 16 units apart (y 10, 26, 42), so that each radio stands beside the label, edit
// and unit of its own parameter. CKOrderParaModel::enableFor opens the edit on the chosen radio's
// row, so a moved edit should move with its radio.
DialogTemplate orderPara()
{
    DialogTemplate t;
    t.id = IDD_ORDER_PARA;
    t.caption = L"Ordering Method";
    t.cx = 200;
    t.cy = 110;
    // The first radio carries the group start flag, and the other two follow it directly to join
    // its group. In each row the edit ends at 128 + 40 = 168, just before its unit at 172. The
    // edit texts are empty here because the model fills them on opening.
    t.controls = {
        {ControlKind::Radio, CKOrderParaModel::ID_BY_ROW, L"By Row", 10, 10, 60, 10, platform::CONTROL_GROUP_START},
        {ControlKind::Radio, CKOrderParaModel::ID_BY_COLUMN, L"By Column", 10, 26, 60, 10, 0},
        {ControlKind::Radio, CKOrderParaModel::ID_CLOSEST, L"Closest First", 10, 42, 60, 10, 0},
        {ControlKind::Static, -1, L"Row Height", 76, 10, 50, 10, 0},
        {ControlKind::Edit, CKOrderParaModel::ID_ROW_HEIGHT, L"", 128, 8, 40, 12, 0},
        {ControlKind::Static, -1, L"mm", 172, 10, 20, 10, 0},
        {ControlKind::Static, -1, L"Column Width", 76, 26, 50, 10, 0},
        {ControlKind::Edit, CKOrderParaModel::ID_COL_WIDTH, L"", 128, 24, 40, 12, 0},
        {ControlKind::Static, -1, L"mm", 172, 26, 20, 10, 0},
        {ControlKind::Static, -1, L"Radius", 76, 42, 50, 10, 0},
        {ControlKind::Edit, CKOrderParaModel::ID_RADIUS, L"", 128, 40, 40, 12, 0},
        {ControlKind::Static, -1, L"mm", 172, 42, 20, 10, 0},
        {ControlKind::CheckBox, CKOrderParaModel::ID_OPTIMIZE, L"Optimize Path Start", 10, 62, 90, 10, 0},
        {ControlKind::CheckBox, CKOrderParaModel::ID_ALL, L"ALL", 110, 62, 40, 10, 0},
        {ControlKind::DefButton, 1, L"OK", 84, 88, 50, 14, 0},
        {ControlKind::Button, 2, L"Cancel", 140, 88, 50, 14, 0},
    };
    return t;
}

DialogTemplate orderColor()
{
    DialogTemplate t;
    t.id = IDD_ORDER_COLOR;
    t.caption = L"Color order";
    t.cx = 250;
    t.cy = 170;
    // The four move buttons act on the selected row of the list. Ids 1 and 2 are the standard OK
    // and Cancel ids, while -1 marks captions and frames that the model does not address.
    t.controls = {
        {ControlKind::GroupBox, -1, L"Color", 4, 4, 160, 160, 0},
        {ControlKind::ListCtrl, CKOrderColorModel::ID_LIST, L"", 10, 16, 148, 142, 0},
        {ControlKind::GroupBox, -1, L"Order control", 170, 4, 76, 100, 0},
        {ControlKind::Button, CKOrderColorModel::ID_TOP, L"Top", 178, 16, 60, 14, 0},
        {ControlKind::Button, CKOrderColorModel::ID_UP, L"Up", 178, 34, 60, 14, 0},
        {ControlKind::Button, CKOrderColorModel::ID_DOWN, L"Down", 178, 52, 60, 14, 0},
        {ControlKind::Button, CKOrderColorModel::ID_BOTTOM, L"Bottom", 178, 70, 60, 14, 0},
        {ControlKind::CheckBox, CKOrderColorModel::ID_AUTO_SORT, L"Auto Sort", 172, 110, 50, 10, 0},
        {ControlKind::Button, CKOrderColorModel::ID_PARAMETERS, L"...", 224, 108, 18, 14, 0},
        {ControlKind::Button, CKOrderColorModel::ID_APPLY, L"Apply", 178, 128, 60, 14, 0},
        {ControlKind::DefButton, 1, L"OK", 170, 148, 36, 14, 0},
        {ControlKind::Button, 2, L"Cancel", 210, 148, 36, 14, 0},
    };
    return t;
}

// The variable exists for the side effect of its initializer, which runs during static
// initialization. The templates are built inside functions, so they do not depend on the order in
// which namespace objects are constructed.
[[maybe_unused]] const bool registered = [] {
    platform::registerDialogTemplate(orderPara());
    platform::registerDialogTemplate(orderColor());
    return true;
}();

} // namespace
