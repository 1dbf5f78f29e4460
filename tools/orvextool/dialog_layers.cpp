// The layer dialogs for `orvextool dialog`: "cut" (the Cut Setting dialog
// over the document's cut layers; layer=N the current one), "default-cut"
// (one cut setting: record=N the preset N, record=layer:N the document's
// cut layer N, none for no record), "engrave" and "default-engrave" (the
// same for engraving layers; record=0 is the default record) and "bitmap".
#include "orvex/document/document.h"
#include "orvex/document/palettes.h"
#include "orvex/layers/cut_layer_dialogs.h"
#include "orvex/layers/engrave_layer_dialogs.h"
#include "orvex/settings/engrave_setting.h"
#include "orvex/settings/index_color.h"
#include "orvex/settings/setting.h"
#include "tools/orvextool/dialog_registry.h"

namespace orvextool {

namespace {

// The view the layer dialogs belong to: it counts its redraws.
class ScriptView : public IKLayerDialogView {
public:
    explicit ScriptView(DialogContext& context) : m_context(context) {}
    void redrawView() override { ++m_context.redraws; }
    void layerDialogHidden(UINT /*templateId*/) override {}

private:
    DialogContext& m_context;
};

template <class Model>
std::function<CKEditHistories*()> historiesOf(Model* model)
{
    return [model] { return model->getHistories(); };
}

DrivenDialog makeCut(DialogContext& c)
{
    DrivenDialog d;
    auto view = std::make_shared<ScriptView>(c);
    auto model = std::make_unique<CKIndexColorModel>(view.get(), c.setting, c.doc);
    model->setCurrentLayer(c.integer("layer", -1));
    d.histories = historiesOf(model.get());
    d.model = std::move(model);
    d.keep.push_back(view);
    return d;
}

CKCutSetting* recordOf(DialogContext& c)
{
    if (!c.has("record"))
        return nullptr;
    const std::string text = c.text("record");
    if (text.rfind("layer:", 0) == 0) {
        DialogContext layer = c;
        layer.args["record"] = text.substr(6);
        CKIndexColor* index = c.doc->getColorPalette()->getIndexColor(layer.integer("record", -1));
        if (index == nullptr)
            throw DialogArgError("--arg record=layer:N: the document has no cut layer " + text.substr(6));
        return &index->m_CutSetting;
    }
    CKCutSetting* preset = c.setting->getCutSettingPreset(c.integer("record", -1));
    if (preset == nullptr)
        throw DialogArgError("--arg record=N: there is no cut preset " + text);
    return preset;
}

DrivenDialog makeDefaultCut(DialogContext& c)
{
    DrivenDialog d;
    auto model = std::make_unique<CKDefaultCutSettingModel>(recordOf(c));
    d.histories = historiesOf(model.get());
    d.model = std::move(model);
    return d;
}

DrivenDialog makeEngrave(DialogContext& c)
{
    DrivenDialog d;
    auto view = std::make_shared<ScriptView>(c);
    auto model = std::make_unique<CKEngravingSettingModel>(view.get(), c.setting, c.doc);
    model->setCurrentLayer(c.integer("layer", 0));
    d.histories = historiesOf(model.get());
    d.model = std::move(model);
    d.keep.push_back(view);
    return d;
}

// record=N: the preset list's entry N (0 the default record, k the preset
// k-1); record=layer:N the document's engraving layer N.
CKEngraveSetting* engraveRecordOf(DialogContext& c)
{
    const std::string text = c.text("record", "0");
    if (text.rfind("layer:", 0) == 0) {
        DialogContext layer = c;
        layer.args["record"] = text.substr(6);
        const int index = layer.integer("record", -1);
        CKEngravingPalette* palette = c.doc->getEngravingPalette();
        if (palette == nullptr || index < 0 || index >= palette->getCount())
            throw DialogArgError("--arg record=layer:N: the document has no engraving layer " + text.substr(6));
        return palette->getEngraveSetting(index);
    }
    const int index = c.integer("record", 0);
    CKEngraveSetting* record =
        index == 0 ? c.setting->getDefaultEngraveSetting() : c.setting->getEngraveSettingPreset(index - 1);
    if (record == nullptr)
        throw DialogArgError("--arg record=N: there is no engraving preset entry " + text);
    return record;
}

DrivenDialog makeDefaultEngrave(DialogContext& c)
{
    DrivenDialog d;
    auto model = std::make_unique<CKDefaultEngraveSettingModel>(engraveRecordOf(c));
    d.histories = historiesOf(model.get());
    d.model = std::move(model);
    return d;
}

DrivenDialog makeBitmap(DialogContext& c)
{
    DrivenDialog d;
    auto view = std::make_shared<ScriptView>(c);
    auto model = std::make_unique<CKBmpSettingModel>(view.get(), c.setting, c.doc);
    d.histories = historiesOf(model.get());
    d.model = std::move(model);
    d.keep.push_back(view);
    return d;
}

} // namespace

TOOL_DIALOG("bitmap", makeBitmap);
TOOL_DIALOG("engrave", makeEngrave);
TOOL_DIALOG("default-engrave", makeDefaultEngrave);
TOOL_DIALOG("cut", makeCut);
TOOL_DIALOG("default-cut", makeDefaultCut);

} // namespace orvextool
