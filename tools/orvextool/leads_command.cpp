// orvextool leads: the lead-ins of a metal-cutting job as its runner makes
// and checks them (the runner's own layout: every path a node in the
// containment tree, outer leads for the top nodes, inner ones below, the
// work area and placement checks), then the order the job cuts the paths in.
#include "orvex/armctl/metal_runner.h"
#include "orvex/document/document.h"
#include "orvex/document/palettes.h"
#include "orvex/jobs/meta_path.h"
#include "orvex/settings/app_setting.h"
#include "orvex/settings/default_work_area.h"
#include "orvex/settings/setting.h"
#include "platform/message_box.h"
#include "shapecore/model/kelm_base.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"
#include "shapecore/model/visitor.h"
#include "tools/common/command_table.h"
#include "tools/orvextool/arm_tool.h"
#include "tools/orvextool/drawing_io.h"
#include "tools/orvextool/tool_args.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace orvextool;

namespace {

// The metal runner's refusals.
constexpr const wchar_t* kLeadOutside = L"Origination cutting line breaks bounds, please adjust it's length.";
constexpr const wchar_t* kLeadTooLong = L"Origination cutting line is too long";

bool readValue(const char* text, double& out)
{
    if (text == nullptr || *text == 0)
        return false;
    char* end = nullptr;
    errno = 0;
    out = std::strtod(text, &end);
    return *end == 0 && errno == 0 && std::isfinite(out);
}

// The paths in the order the job visits them, each with its start point
// (after its lead when it has one).
struct VisitRecorder : CKElementVisitor {
    explicit VisitRecorder(std::map<const CKElement*, int> indexes) : indexOf(std::move(indexes)) {}
    std::map<const CKElement*, int> indexOf;
    std::vector<std::pair<int, CKPoint>> visits;
    bool started = true;
    void moveTo(const CKPoint& p) override
    {
        if (!started)
            visits.back().second = p;
        started = true;
    }
    void lineTo(const CKPoint&) override {}
    void curveTo(const CKPoint&, const CKPoint&, const CKPoint&) override {}
    void arcTo(const CKPoint&, const CKPoint&, const CKPoint&, double, bool) override {}
    int beginElement(CKElement* e, CKTransformer*) override
    {
        if (auto it = indexOf.find(e); it != indexOf.end()) {
            visits.push_back({it->second, CKPoint()});
            started = false;
        }
        return 1;
    }
    void endElement(CKElement*) override {}
};

int runLeads(int argc, char** argv)
{
    const char* usage = "usage: leads DOC [--all] [--length L] [--work-area W,H]";
    const char* doc = nullptr;
    bool all = false;
    double length = 1.0, width = -1, height = -1;
    for (int i = 0; i < argc; ++i) {
        const std::string a = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        if (a == "--all") {
            all = true;
        } else if (a == "--length" && readValue(v, length) && length > 0) {
            ++i;
        } else if (a == "--work-area" && v != nullptr) {
            const std::string s = v;
            const size_t comma = s.find(',');
            if (comma == std::string::npos || !readValue(s.substr(0, comma).c_str(), width) ||
                !readValue(s.substr(comma + 1).c_str(), height) || width <= 0 || height <= 0)
                return fail(2, usage);
            ++i;
        } else if (a.rfind("--", 0) != 0 && doc == nullptr) {
            doc = argv[i];
        } else {
            return fail(2, usage);
        }
    }
    if (doc == nullptr)
        return fail(2, usage);
    BoxScript boxes([](const CString&) { return 0; });
    DocumentSession session;
    // The enclosure test runs on the geometry kernel.
    struct Kernel {
        Kernel() { CKKelmBase::initialize(); }
        ~Kernel() { CKKelmBase::cleanUp(); }
    } kernel;
    Drawing drawing;
    if (!readDrawing(localPath(doc), drawing))
        return 1;
    CKPoint workArea(width, height);
    if (width <= 0) {
        CKSetting* setting = getAppSetting();
        workArea = setting != nullptr ? setting->getWorkAreaSize() : noDeviceWorkAreaSize();
    }

    // The job's own layout of the root's elements: without a layer that asks
    // for lead cutting (or --all) the job cuts them in list order, as they
    // are.
    CKObList* elements = drawing.root != nullptr ? drawing.root->getChildElementList() : nullptr;
    CKColorPalette* palette = drawing.document != nullptr ? drawing.document->getColorPalette() : nullptr;
    CKMetalLeadLayout layout(elements, palette);
    const bool leads = all || CKMetalLeadLayout::wantsLeads(palette);
    if (all)
        for (const auto& n : layout.nodes())
            n->setLeadCutting(true, length);
    if (leads)
        layout.arrange();

    for (const auto& n : layout.nodes()) {
        if (!n->hasLead()) {
            std::printf("node %d no lead\n", n->getIndex());
            continue;
        }
        const CKPoint q = n->getLead()->getStartPt();
        const CKPoint m = static_cast<CKSegment*>(n->getLead()->getSegmentList()->GetHead())->getEndPt();
        std::printf("node %d lead %.6f,%.6f %.6f,%.6f rotations %d\n", n->getIndex(), q.x, q.y, m.x, m.y,
                    n->getRotations());
    }
    int failed = -1;
    switch (leads ? layout.checkLeads(workArea, &failed) : CKMetalLeadLayout::LEADS_FIT) {
    case CKMetalLeadLayout::LEAD_OUTSIDE_AREA:
        std::printf("outside %d\n", failed);
        AfxMessageBox(kLeadOutside, MB_OK);
        return 0;
    case CKMetalLeadLayout::LEAD_MISPLACED:
        std::printf("too long %d\n", failed);
        AfxMessageBox(kLeadTooLong, MB_OK);
        return 0;
    case CKMetalLeadLayout::LEADS_FIT:
        break;
    }
    std::printf("ok\n");
    // The visit the job makes: the tree's top nodes (each with its enclosed
    // nodes first), or the elements of the list.
    std::map<const CKElement*, int> indexes;
    for (size_t i = 0; i < layout.nodes().size(); ++i)
        indexes[leads ? static_cast<const CKElement*>(layout.nodes()[i]->getPath()) : layout.sources()[i]] =
            static_cast<int>(i);
    VisitRecorder recorder(std::move(indexes));
    if (leads) {
        for (POSITION pos = layout.top().GetHeadPosition(); pos != nullptr;)
            static_cast<CKMetaPath*>(layout.top().GetNext(pos))->visit(&recorder, nullptr);
    } else if (elements != nullptr) {
        for (POSITION pos = elements->GetHeadPosition(); pos != nullptr;)
            if (auto* e = static_cast<CKElement*>(elements->GetNext(pos)))
                e->visit(&recorder, nullptr);
    }
    for (const auto& [index, start] : recorder.visits)
        std::printf("visit %d start %.6f,%.6f\n", index, start.x, start.y);
    return 0;
}

} // namespace

TOOL_COMMAND("leads",
             "leads DOC [--all] [--length L] [--work-area W,H]\n"
             "                         the lead-ins of a metal job: 'node I lead QX,QY MX,MY rotations K' or\n"
             "                         'node I no lead', then 'ok', 'outside I' or 'too long I', then for\n"
             "                         each path visited 'visit I start X,Y' (--all: leads of length L everywhere)",
             runLeads);
