// shapetool offset, wrapup and penwidth: the offset generators of compounds
// on drawings in the text form.
//
//   offset [--distance D] [--join J] [--cap C] [--path] [--tolerance T]
//          [--simplify] [--keep-beziers] [--scrambled] [--color N] FILE [-o OUT]
//       inner (D < 0) or outer (D > 0) outlines of the top-level elements
//       under the root's transformer, one compound; with --path the outline
//       of every path (tree order, effective transformer), one compound each.
//   wrapup [--distance D] [--join J] [--tolerance T] [--scrambled]
//          [--color N] FILE [-o OUT]
//       the united outward offsets of the top-level elements.
//   penwidth [--width W] [--join J] [--cap C] [--tolerance T] [--scrambled]
//          [--color N] FILE [-o OUT]
//       the outline of every path drawn with a pen of width W, one compound each.
//
// J: bevel, round or mitre (or 0, 1, 2; default round); C: square, round or
// none (or 0 to 3; by default the number that goes with the join: 0, 1, 3).
// An empty result writes empty compounds, says "empty result" on standard
// error and exits 0; no region or a kernel failure exits 1 with the status; a
// wrong command line exits 2.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "shapecore/kernel/offset_bridges.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"
#include "shapecore/model/transformer.h"
#include "tools/common/command_table.h"
#include "tools/shapetool/commands.h"

namespace {

enum class Kind { Offset, Wrapup, PenWidth };

struct Options {
    double distance = 1.0;
    int join = 1;
    int cap = -1;
    bool path = false;
    GeoOffsetOptions kernel;
    bool scrambled = false;
    int colour = -1;
    const char* file = nullptr;
    const char* output = nullptr;
};

const char* name(Kind k) { return k == Kind::Offset ? "offset" : k == Kind::Wrapup ? "wrapup" : "penwidth"; }

int bad(Kind k, const char* what, const char* arg)
{
    std::fprintf(stderr, "shapetool %s: %s '%s'\n", name(k), what, arg);
    return 2;
}

bool number(const char* s, double& v)
{
    char* end = nullptr;
    v = std::strtod(s, &end);
    return end != s && *end == 0 && std::isfinite(v);
}

bool word(const char* s, const std::vector<std::string>& names, int maxNumber, int& v)
{
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == s) {
            v = static_cast<int>(i);
            return true;
        }
    char* end = nullptr;
    const long n = std::strtol(s, &end, 10);
    if (end == s || *end != 0 || n < 0 || n > maxNumber)
        return false;
    v = static_cast<int>(n);
    return true;
}

int parse(Kind k, int argc, char** argv, Options& o)
{
    for (int i = 0; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if ((a == "--distance" && k != Kind::PenWidth) || (a == "--width" && k == Kind::PenWidth)) {
            if (!hasValue || !number(argv[++i], o.distance))
                return bad(k, "bad distance", hasValue ? argv[i] : "");
        } else if (a == "--join") {
            if (!hasValue || !word(argv[++i], {"bevel", "round", "mitre"}, 2, o.join))
                return bad(k, "bad join", hasValue ? argv[i] : "");
        } else if (a == "--cap" && k != Kind::Wrapup) {
            int c = 0;
            if (!hasValue || !word(argv[++i], {"square", "round", "", "none"}, 3, c))
                return bad(k, "bad cap", hasValue ? argv[i] : "");
            o.cap = c;
        } else if (a == "--path" && k == Kind::Offset) {
            o.path = true;
        } else if (a == "--tolerance") {
            if (!hasValue || !number(argv[++i], o.kernel.tolerance) || o.kernel.tolerance <= 0.0)
                return bad(k, "bad tolerance", hasValue ? argv[i] : "");
        } else if (a == "--simplify" && k == Kind::Offset) {
            o.kernel.simplify = 1;
        } else if (a == "--keep-beziers" && k == Kind::Offset) {
            o.kernel.keepBeziers = 1;
        } else if (a == "--scrambled") {
            o.scrambled = true;
        } else if (a == "--color") {
            double c = 0;
            if (!hasValue || !number(argv[++i], c) || c != std::floor(c) || c < -1 || c > 100000)
                return bad(k, "bad colour", hasValue ? argv[i] : "");
            o.colour = static_cast<int>(c);
        } else if (a == "-o") {
            if (!hasValue || o.output != nullptr)
                return bad(k, "bad output", hasValue ? argv[i] : "");
            o.output = argv[++i];
        } else if (a.size() > 1 && a[0] == '-' && !(a.size() > 1 && (std::isdigit(a[1]) || a[1] == '.'))) {
            return bad(k, "unknown option", argv[i]);
        } else {
            if (o.file != nullptr)
                return bad(k, "more than one file", argv[i]);
            o.file = argv[i];
        }
    }
    if (o.file == nullptr) {
        std::fprintf(stderr, "shapetool %s: no file\n", name(k));
        return 2;
    }
    if (o.cap < 0) // the cap that goes with the join
        o.cap = o.join == 2 ? 3 : o.join;
    return 0;
}

// Every path of the tree with its effective transformer, in tree order.
void collectPaths(CKElement* e, CKTransformer* t, std::vector<std::pair<CKPath*, CKTransformer>>& out)
{
    if (CKPath* p = dynamic_cast<CKPath*>(e)) {
        out.emplace_back(p, t != nullptr ? *t : CKTransformer());
        return;
    }
    CKCompound* c = dynamic_cast<CKCompound*>(e);
    if (c == nullptr)
        return;
    CKTransformer scratch;
    CKTransformer* own = CKTransformer::getCombinedTransformer(c->getTransformer(), t, scratch);
    CKObList* children = c->getChildElementList();
    for (POSITION pos = children != nullptr ? children->GetHeadPosition() : nullptr; pos != nullptr;)
        collectPaths(static_cast<CKElement*>(children->GetNext(pos)), own, out);
}

bool emptyCompound(CKCompound* c) { return c->getChildElementList() == nullptr || c->getChildElementList()->IsEmpty(); }

int run(Kind k, int argc, char** argv)
{
    Options o;
    if (int rc = parse(k, argc, argv, o))
        return rc;
    std::unique_ptr<CKRootCompound> root = readDrawing(name(k), o.file, o.scrambled);
    if (root == nullptr)
        return 1;
    KernelSession kernel;
    std::vector<CKElement*> results;
    auto failed = [&](GeoStatus st) {
        for (CKElement* e : results)
            delete e;
        std::fprintf(stderr, "shapetool %s: %s (kernel status %d)\n", name(k),
                     st == GEO_EMPTY_RING ? "no region in the input" : "offsetting failed", static_cast<int>(st));
        return 1;
    };
    bool empty = true;
    if ((k == Kind::Offset && !o.path) || k == Kind::Wrapup) {
        CKObList* list = root->getChildElementList();
        CKCompound* out = nullptr;
        const GeoStatus st =
            k == Kind::Wrapup
                ? geoGenWrapupLine(list, root->getTransformer(), o.distance, o.join, o.colour, o.kernel, out)
                : geoGenInOutlineList(list, root->getTransformer(), o.distance, o.join, o.cap, o.colour, o.kernel,
                                      out);
        if (geoFailed(st))
            return failed(st);
        empty = emptyCompound(out);
        results.push_back(out);
    } else {
        std::vector<std::pair<CKPath*, CKTransformer>> paths;
        collectPaths(root.get(), nullptr, paths);
        if (paths.empty())
            return failed(GEO_EMPTY_RING);
        for (auto& [path, t] : paths) {
            CKCompound* out = nullptr;
            const GeoStatus st =
                k == Kind::PenWidth
                    ? geoGenPenWidthLine(path, &t, o.distance, o.join, o.cap, o.colour, o.kernel, out)
                    : geoGenInOutlinePath(path, &t, o.distance, o.join, o.cap, o.colour, o.kernel, out);
            if (geoFailed(st))
                return failed(st);
            empty = empty && emptyCompound(out);
            results.push_back(out);
        }
    }
    if (empty)
        std::fprintf(stderr, "empty result\n");
    return writeElements(name(k), o.output, results);
}

int runOffset(int argc, char** argv) { return run(Kind::Offset, argc, argv); }
int runWrapup(int argc, char** argv) { return run(Kind::Wrapup, argc, argv); }
int runPenWidth(int argc, char** argv) { return run(Kind::PenWidth, argc, argv); }

} // namespace

TOOL_COMMAND("offset",
             "offset [--distance D] [--join bevel|round|mitre] [--cap square|round|none] [--path]\n"
             "                         [--tolerance T] [--simplify] [--keep-beziers] [--scrambled]\n"
             "                         [--color N] FILE [-o OUT]\n"
             "                         outlines at distance D (D > 0 grows) of the top-level\n"
             "                         elements, or with --path of every path",
             runOffset);
TOOL_COMMAND("wrapup",
             "wrapup [--distance D] [--join bevel|round|mitre] [--tolerance T] [--scrambled]\n"
             "                         [--color N] FILE [-o OUT]\n"
             "                         the united outward offsets of the top-level elements",
             runWrapup);
TOOL_COMMAND("penwidth",
             "penwidth [--width W] [--join bevel|round|mitre] [--cap square|round|none]\n"
             "                         [--tolerance T] [--scrambled] [--color N] FILE [-o OUT]\n"
             "                         the outline of every path drawn with a pen of width W",
             runPenWidth);
