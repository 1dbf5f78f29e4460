// The light-guide-plate windows for `orvextool dialog`: "lgp-measure" (the
// measuring window; `measure LEN T B L R X Y V` hands it a measurement),
// "lgp-stat" (the "Info of LGP" box of the dot grid at --arg element=PATH
// of --doc) and "lgp-engrave" (the engraving page on that grid's engraving
// setting; OK stores it, -o writes the document).
#include "orvex/document/document.h"
#include "orvex/lgp/grid_dot.h"
#include "orvex/lgp/lgp_engrave_page.h"
#include "orvex/lgp/lgp_info_dialogs.h"
#include "orvex/lgp/lgp_stats.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/root_compound.h"
#include "tools/orvextool/dialog_registry.h"
#include "tools/orvextool/lgp_dialog_support.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace orvextool {

// The element at PATH ("i" or "i/j/..." of child indexes from the root).
CKElement* lgpElementAt(CKDoc* doc, const std::string& path)
{
    CKElement* e = doc != nullptr ? doc->getRootCompound() : nullptr;
    size_t start = 0;
    while (e != nullptr && start <= path.size()) {
        const size_t slash = path.find('/', start);
        const std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        char* end = nullptr;
        const long index = std::strtol(part.c_str(), &end, 10);
        auto* c = dynamic_cast<CKCompound*>(e);
        if (part.empty() || *end != 0 || c == nullptr || c->getChildElementList() == nullptr || index < 0 ||
            index >= c->getChildElementList()->GetCount())
            return nullptr;
        e = static_cast<CKElement*>(c->getChildElementList()->GetAt(c->getChildElementList()->FindIndex(index)));
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return e;
}

namespace {

CKGridDot* gridOf(DialogContext& c)
{
    auto* g = dynamic_cast<CKGridDot*>(lgpElementAt(c.doc, c.text("element", "0")));
    if (g == nullptr)
        throw DialogArgError("--arg element=PATH names no dot grid of --doc");
    return g;
}

DrivenDialog makeMeasure(DialogContext&)
{
    auto model = std::make_unique<CKLGPMeasureModel>([] { std::printf("view select mode\n"); });
    CKLGPMeasureModel* m = model.get();
    DrivenDialog d;
    d.model = std::move(model);
    d.command = [m](const std::vector<std::string>& w) {
        if (w.empty() || w[0] != "measure")
            return false;
        if (w.size() != 9) {
            std::printf("measure: expected LEN T B L R X Y V\n");
            return true;
        }
        double v[8];
        for (int i = 0; i < 8; ++i) {
            char* end = nullptr;
            v[i] = std::strtod(w[static_cast<size_t>(i) + 1].c_str(), &end);
            if (*end != 0 || !std::isfinite(v[i])) {
                std::printf("measure: '%s' is no number\n", w[static_cast<size_t>(i) + 1].c_str());
                return true;
            }
        }
        m->setMeasurement(v[0], v[1], v[2], v[3], v[4], CKPoint(v[5], v[6]), v[7] != 0.0);
        return true;
    };
    return d;
}

DrivenDialog makeStat(DialogContext& c)
{
    auto model = std::make_unique<CKLGPStatModel>();
    model->setStats(computeLgpStats(*gridOf(c)));
    DrivenDialog d;
    d.model = std::move(model);
    return d;
}

// The page on a grid's setting: OK checks the page and stores it.
class EngravePageOnGrid : public CKLGPEngravePageModel {
public:
    explicit EngravePageOnGrid(CKEngraveSetting* s) : m_pSetting(s) { loadFrom(*s); }

protected:
    void onOK() override
    {
        if (!validate(true))
            return;
        saveTo(*m_pSetting);
        endDialog(IDOK);
    }

private:
    CKEngraveSetting* m_pSetting;
};

DrivenDialog makeEngrave(DialogContext& c)
{
    auto model = std::make_unique<EngravePageOnGrid>(&gridOf(c)->getEngraveSetting());
    CKLGPEngravePageModel* m = model.get();
    DrivenDialog d;
    d.model = std::move(model);
    d.histories = [m] { return m->getHistories(); };
    return d;
}

} // namespace

} // namespace orvextool

TOOL_DIALOG("lgp-measure", orvextool::makeMeasure);
TOOL_DIALOG("lgp-stat", orvextool::makeStat);
TOOL_DIALOG("lgp-engrave", orvextool::makeEngrave);
