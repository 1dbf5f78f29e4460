// The "Fill Graphics" dialog for `orvextool dialog`: "fill", on the
// settings' fill record (OK stores it; --save writes it with the settings).
#include "orvex/editing/graphics_fill.h"
#include "orvex/settings/setting.h"
#include "tools/orvextool/dialog_registry.h"

namespace orvextool {

namespace {

DrivenDialog makeFill(DialogContext& c)
{
    DrivenDialog d;
    d.model = std::make_unique<CKGraphicsFillModel>(c.setting->getGraphicsFillPara());
    return d;
}

} // namespace

} // namespace orvextool

TOOL_DIALOG("fill", orvextool::makeFill);
