// The cutting-order dialogs for `orvextool dialog`: "order-para" (Ordering
// Method over the settings' ordering parameters) and "color-order" (the
// document's cut layers; Apply runs the colour order on the document
// through its history and prints "view: color order I,J,..." with the
// layers' palette indexes; the line "drag FROM TO" drags a row).
#include "orvex/document/document.h"
#include "orvex/document/palettes.h"
#include "orvex/editing/operation_view.h"
#include "orvex/layers/color_order.h"
#include "orvex/layers/order_dialogs.h"
#include "orvex/settings/setting.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/root_compound.h"
#include "tools/orvextool/dialog_registry.h"

#include <cstdio>
#include <cstdlib>

namespace orvextool {

namespace {

class ScriptColourView : public IKColorOrderView {
public:
    ScriptColourView(CKDoc* doc, CKSetting* setting) : m_pDoc(doc), m_pSetting(setting) {}

    void applyColorOrder(CKObList* colours) override
    {
        std::string indexes;
        CKObList* palette = m_pDoc->getColorPalette()->getIndexColorList();
        for (POSITION pos = colours->GetHeadPosition(); pos != nullptr;) {
            CObject* layer = colours->GetNext(pos);
            int index = 0;
            for (POSITION p = palette->GetHeadPosition(); p != nullptr; ++index) {
                if (palette->GetNext(p) == layer)
                    break;
            }
            indexes += (indexes.empty() ? "" : ",") + std::to_string(index);
        }
        std::printf("view: color order %s\n", indexes.c_str());
        m_pDoc->executeOperation(
            new CKOPOrderColor(m_pDoc, &m_View, m_pDoc->getRootCompound(), colours, m_pSetting));
        colours->RemoveAll();
        delete colours;
    }

private:
    CKDoc* m_pDoc;
    CKSetting* m_pSetting;
    CKNullOperationView m_View;
};

DrivenDialog makeOrderPara(DialogContext& c)
{
    DrivenDialog d;
    d.model = std::make_unique<CKOrderParaModel>(c.setting);
    return d;
}

DrivenDialog makeColorOrder(DialogContext& c)
{
    DrivenDialog d;
    auto view = std::make_shared<ScriptColourView>(c.doc, c.setting);
    auto model = std::make_unique<CKOrderColorModel>(view.get(), c.doc, c.setting);
    CKOrderColorModel* raw = model.get();
    d.command = [raw](const std::vector<std::string>& w) {
        if (w.size() != 3 || w[0] != "drag")
            return false;
        raw->dragRow(std::atoi(w[1].c_str()), std::atoi(w[2].c_str()));
        return true;
    };
    d.model = std::move(model);
    d.keep.push_back(view);
    return d;
}

} // namespace

TOOL_DIALOG("order-para", makeOrderPara);
TOOL_DIALOG("color-order", makeColorOrder);

} // namespace orvextool
