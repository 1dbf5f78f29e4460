// orvextool leads: the lead-ins of a metal-cutting job as its runner makes
// and checks them: every path a node, nested into the smallest node that
// encloses it, outer leads for the top nodes, inner ones below, the work
// area and placement checks, then the order the paths are visited in.
#include "orvex/document/document.h"
#include "orvex/document/palettes.h"
#include "orvex/jobs/meta_path.h"
#include "orvex/settings/app_setting.h"
#include "orvex/settings/cut_setting.h"
#include "orvex/settings/default_work_area.h"
#include "orvex/settings/index_color.h"
#include "orvex/settings/setting.h"
#include "platform/message_box.h"
#include "shapecore/model/compound.h"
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

void collectPaths(CKElement* e, std::vector<CKPath*>& out)
{
    if (auto* path = dynamic_cast<CKPath*>(e)) {
        out.push_back(path);
        return;
    }
    if (auto* compound = dynamic_cast<CKCompound*>(e))
        if (CKObList* children = compound->getChildElementList())
            for (POSITION pos = children->GetHeadPosition(); pos != nullptr;)
                collectPaths(static_cast<CKElement*>(children->GetNext(pos)), out);
}

double boxArea(CKPath* p)
{
    const CKRect r = p->getBBox();
    return r.width() * r.height();
}

// The start points of the paths as they are visited.
struct StartRecorder : CKElementVisitor {
    std::vector<CKPoint> starts;
    void moveTo(const CKPoint& p) override { starts.push_back(p); }
    void lineTo(const CKPoint&) override {}
    void curveTo(const CKPoint&, const CKPoint&, const CKPoint&) override {}
    void arcTo(const CKPoint&, const CKPoint&, const CKPoint&, double, bool) override {}
    int beginElement(CKElement*, CKTransformer*) override { return 1; }
    void endElement(CKElement*) override {}
};

void visitOrder(CKMetaPath* node, std::vector<int>& order)
{
    CKObList* enclosed = node->getEnclosed();
    for (POSITION pos = enclosed->GetHeadPosition(); pos != nullptr;)
        visitOrder(static_cast<CKMetaPath*>(enclosed->GetNext(pos)), order);
    order.push_back(node->getIndex());
}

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

    std::vector<CKPath*> paths;
    collectPaths(drawing.root, paths);
    CKColorPalette* palette = drawing.document != nullptr ? drawing.document->getColorPalette() : nullptr;
    std::vector<std::unique_ptr<CKMetaPath>> nodes;
    for (size_t i = 0; i < paths.size(); ++i) {
        CKIndexColor* layer = palette != nullptr ? palette->getIndexColor(paths[i]->getColorIndex()) : nullptr;
        nodes.push_back(std::make_unique<CKMetaPath>(paths[i], static_cast<int>(i),
                                                     layer != nullptr ? &layer->m_CutSetting : nullptr, nullptr));
        if (all)
            nodes.back()->setLeadCutting(true, length);
    }
    // Each node goes into the smallest node that encloses it.
    std::vector<CKMetaPath*> top;
    for (size_t i = 0; i < nodes.size(); ++i) {
        CKMetaPath* parent = nullptr;
        double parentArea = 0;
        for (size_t j = 0; j < nodes.size(); ++j) {
            if (i == j || nodes[i]->checkEnclosed(nodes[j].get()) != CKMetaPath::INSIDE_OTHER)
                continue;
            const double area = boxArea(nodes[j]->getPath());
            if (parent == nullptr || area < parentArea) {
                parent = nodes[j].get();
                parentArea = area;
            }
        }
        if (parent != nullptr)
            parent->getEnclosed()->AddTail(nodes[i].get());
        else
            top.push_back(nodes[i].get());
    }
    for (CKMetaPath* n : top)
        if (n->isLeadCutting())
            n->generateLeads(false);
    for (CKMetaPath* n : top)
        n->generateLeadsRecursive();

    for (const auto& n : nodes) {
        if (!n->hasLead()) {
            std::printf("node %d no lead\n", n->getIndex());
            continue;
        }
        const CKPoint q = n->getLead()->getStartPt();
        const CKPoint m = static_cast<CKSegment*>(n->getLead()->getSegmentList()->GetHead())->getEndPt();
        std::printf("node %d lead %.6f,%.6f %.6f,%.6f rotations %d\n", n->getIndex(), q.x, q.y, m.x, m.y,
                    n->getRotations());
    }
    for (const auto& n : nodes) {
        if (!n->hasLead())
            continue;
        if (n->isLeadOutsideWorkArea(workArea)) {
            std::printf("outside %d\n", n->getIndex());
            AfxMessageBox(kLeadOutside, MB_OK);
            return 0;
        }
        bool tooLong = n->checkLeadPlacement(true, nullptr);
        for (const auto& other : nodes)
            if (!tooLong && other.get() != n.get())
                tooLong = n->checkLeadPlacement(false, other.get());
        if (tooLong) {
            std::printf("too long %d\n", n->getIndex());
            AfxMessageBox(kLeadTooLong, MB_OK);
            return 0;
        }
    }
    std::printf("ok\n");
    std::vector<int> order;
    StartRecorder recorder;
    for (CKMetaPath* n : top) {
        visitOrder(n, order);
        n->visit(&recorder, nullptr);
    }
    for (size_t k = 0; k < order.size() && k < recorder.starts.size(); ++k)
        std::printf("visit %d start %.6f,%.6f\n", order[k], recorder.starts[k].x, recorder.starts[k].y);
    return 0;
}

} // namespace

TOOL_COMMAND("leads",
             "leads DOC [--all] [--length L] [--work-area W,H]\n"
             "                         the lead-ins of a metal job: 'node I lead QX,QY MX,MY rotations K' or\n"
             "                         'node I no lead', then 'ok', 'outside I' or 'too long I', then for\n"
             "                         each path visited 'visit I start X,Y' (--all: leads of length L everywhere)",
             runLeads);
