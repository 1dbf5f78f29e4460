// The operation parameter dialogs for `orvextool dialog`: "batchrep",
// "edge-clear", "wrapup", "interval", "marker", "precision" (x=, y=), "split"
// and "profile". Requests the dialogs make of the view or of operations
// that this tool does not run are printed as "view: ..." and "op: ..."
// lines.
#include "orvex/document/document.h"
#include "orvex/editing/operation_dialogs.h"
#include "orvex/settings/setting.h"
#include "platform/app_profile.h"
#include "shapecore/model/root_compound.h"
#include "tools/orvextool/dialog_registry.h"
#include "tools/orvextool/tool_args.h"

#include <cstdio>
#include <cstdlib>

namespace orvextool {

namespace {

// The program's own framework profile.
constexpr const wchar_t* kProfileKey = L"Local AppWizard-Generated Applications";

// "sel I...|none": the document's selection by root child index.
std::function<bool(const std::vector<std::string>&)> selectionLines(CKDoc* doc)
{
    // The closure keeps only the document pointer, so the document must outlive the dialog. It
    // answers false for a line that does not start with "sel", which leaves that line to be
    // reported as unknown, and true for one that does, even when an index in it was bad.
    return [doc](const std::vector<std::string>& w) {
        if (w.empty() || w[0] != "sel")
            return false;
        // The line replaces the selection instead of adding to it, so a bare "sel" or "sel none"
        // leaves nothing selected, while "sel none 2" still selects child 2.
        doc->clearSelection();
        CKObList* children = doc->getRootCompound()->getChildElementList();
        for (size_t i = 1; i < w.size(); ++i) {
            if (w[i] == "none")
                continue;
            char* end = nullptr;
            const long index = std::strtol(w[i].c_str(), &end, 10);
            // The whole word must be a number: "3x" stops the conversion at the x and is refused.
            // With three root children the accepted indexes are 0 to 2. A bad word is reported and
            // skipped, and the words after it still count.
            if (*end != 0 || children == nullptr || index < 0 || index >= static_cast<long>(children->GetCount())) {
                std::printf("sel: no root child %s\n", w[i].c_str());
                continue;
            }
            doc->addToSelection(static_cast<CKElement*>(children->GetAt(children->FindIndex(index))));
        }
        return true;
    };
}

DrivenDialog makeBatch(DialogContext&)
{
    // The profile is made here and shared with d.keep, so it survives the end of this function
    // while the model works with it. Its registry key is set before the model is built.
    auto profile = std::make_shared<CAppProfile>(L"Orvex");
    profile->SetRegistryKey(kProfileKey);
    DrivenDialog d;
    d.model = std::make_unique<CKBatchReplicateModel>(*profile);
    d.keep.push_back(profile);
    return d;
}

// Nothing is taken from the context: the model needs no settings, document or --arg values.
DrivenDialog makeEdgeClear(DialogContext&)
{
    DrivenDialog d;
    d.model = std::make_unique<CKEdgeClearModel>();
    return d;
}

DrivenDialog makeWrapup(DialogContext&)
{
    DrivenDialog d;
    d.model = std::make_unique<CKWrapupLineModel>();
    return d;
}

// The inner-outline operation is not part of this tool: the request is
// printed and every source counts as offset.
class PrintedInnerOutline : public IKInnerOutlineRunner {
public:
    // The list of sources is left as it came, so the model carries on with each path it passed in.
    void run(std::vector<CKElement*>& sources, double compensation, int cornerOption) override
    {
        std::printf("op: inner outline of %zu paths, compensation %g, corner %d (not run by orvextool)\n",
                    sources.size(), compensation, cornerOption);
    }
};

DrivenDialog makeInterval(DialogContext& c)
{
    auto runner = std::make_shared<PrintedInnerOutline>();
    auto model = std::make_unique<CKInnerOutlineModel>(c.setting, c.doc, runner.get());
    DrivenDialog d;
    // The raw pointer is taken before the model moves into d.model. Moving the unique_ptr does not
    // move the object, so the histories closure stays valid as long as the dialog holds its model.
    CKInnerOutlineModel* m = model.get();
    d.histories = [m] { return m->getHistories(); };
    d.command = selectionLines(c.doc);
    d.model = std::move(model);
    d.keep.push_back(runner);
    return d;
}

// The view seeds the diameters from the settings and stores them back
// after OK.
class MarkerDialog : public CKMarkerConvertModel {
public:
    explicit MarkerDialog(CKSetting* setting) : m_pSetting(setting)
    {
        // The two diameters are members of the base model, so they are filled before the dialog is
        // initialised from them.
        m_dOldDiameter = setting->m_dSrcMarkerDiameterLimit;
        m_dNewDiameter = setting->m_dNewMarkerDiameter;
    }

protected:
    void onOK() override
    {
        // The base class goes first because it decides whether OK is accepted. With any result but
        // IDOK the settings keep their old diameters.
        CKMarkerConvertModel::onOK();
        if (getResult() != IDOK)
            return;
        m_pSetting->m_dSrcMarkerDiameterLimit = m_dOldDiameter;
        m_pSetting->m_dNewMarkerDiameter = m_dNewDiameter;
    }

private:
    CKSetting* m_pSetting;
};

DrivenDialog makeMarker(DialogContext& c)
{
    DrivenDialog d;
    d.model = std::make_unique<MarkerDialog>(c.setting);
    return d;
}

DrivenDialog makePrecision(DialogContext& c)
{
    // An absent x or y counts as 100. Zero and negative values are refused before a model exists,
    // so "x=0" ends in a DialogArgError.
    const int x = c.integer("x", 100);
    const int y = c.integer("y", 100);
    if (x <= 0 || y <= 0)
        throw DialogArgError("--arg x= and y= must be positive");
    DrivenDialog d;
    d.model = std::make_unique<CKEngraveToBmpModel>(x, y);
    return d;
}

class PrintedSplitView : public IKSplitView {
public:
    void previewSplitBorder() override { std::printf("view: preview split border\n"); }
    void previewSplitMarkers() override { std::printf("view: preview location markers\n"); }
    void addSplitMarkers() override { std::printf("view: add location markers\n"); }
};

DrivenDialog makeSplit(DialogContext& c)
{
    // The model gets only a bare pointer to the view, so d.keep must hold the shared one.
    auto view = std::make_shared<PrintedSplitView>();
    DrivenDialog d;
    d.model = std::make_unique<CKDivideModel>(view.get(), c.setting);
    d.keep.push_back(view);
    return d;
}

class PrintedLayerDisplay : public IKLayerDisplay {
public:
    void refreshLayerDisplay() override { std::printf("view: refresh layer display\n"); }
};

DrivenDialog makeProfile(DialogContext& c)
{
    auto display = std::make_shared<PrintedLayerDisplay>();
    auto model = std::make_unique<CKGenerateFigureModel>(c.setting, c.doc, display.get());
    // As in makeInterval, the pointer for the histories closure is taken before the model is moved
    // away.
    CKGenerateFigureModel* m = model.get();
    DrivenDialog d;
    d.histories = [m] { return m->getHistories(); };
    d.model = std::move(model);
    d.keep.push_back(display);
    return d;
}

} // namespace

// Each line defines a static registrar whose constructor enters the name when the program starts.
// The variable's name is built from the line number, so two registrations cannot share one source
// line.
TOOL_DIALOG("batchrep", makeBatch);
TOOL_DIALOG("edge-clear", makeEdgeClear);
TOOL_DIALOG("wrapup", makeWrapup);
TOOL_DIALOG("interval", makeInterval);
TOOL_DIALOG("marker", makeMarker);
TOOL_DIALOG("precision", makePrecision);
TOOL_DIALOG("split", makeSplit);
TOOL_DIALOG("profile", makeProfile);

} // namespace orvextool
