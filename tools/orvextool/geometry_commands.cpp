// orvextool crossings, inside, roundrect: the scan-line crossings of a
// drawing's paths, the point-in-path test, and the rounded-rectangle
// outline, on drawings in the geometry library's text form.
#include "orvex/document/path_geometry.h"
#include "orvex/document/segment_crossings.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/exception.h"
#include "shapecore/model/kelm_base.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"
#include "tools/common/command_table.h"
#include "tools/orvextool/tool_args.h"
#include "tools/shapetool/stdio_feeder.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Keeps the kernel's memory manager for the length of a command, as the
// program does from start to end.
struct KernelSession {
    // The kernel has to be up before a drawing is read or a path built, and cleaned up after they
    // are gone. Commands therefore declare the session before the pointer that owns the drawing:
    // locals are destroyed in reverse order.
    KernelSession() { CKKelmBase::initialize(); }
    ~KernelSession() { CKKelmBase::cleanUp(); }
    // A copy would run cleanUp a second time when it is destroyed.
    KernelSession(const KernelSession&) = delete;
    KernelSession& operator=(const KernelSession&) = delete;
};

// Accepts only text that is a finite number as a whole: "1.5x" fails because parsing stops at the
// x. The value may be overwritten even when the result is false, so callers use it only on
// success.
bool parseNumber(const char* text, double& value)
{
    // Without this test empty text would pass as 0, because strtod stops at once on the
    // terminating zero.
    if (text == nullptr || *text == 0)
        return false;
    char* end = nullptr;
    // strtod sets errno on overflow but does not clear it on success, so an old error would reject
    // a good number.
    errno = 0;
    value = std::strtod(text, &end);
    // "1e999" is caught by errno, while "inf" and "nan" parse without an error and are caught by
    // isfinite.
    return *end == 0 && errno == 0 && std::isfinite(value);
}

// Returns the exit code, so a caller can print the usage and leave in one statement.
int usage(const char* line)
{
    std::fprintf(stderr, "usage: orvextool %s\n", line);
    return 2;
}

// The drawing at path, its transformers baked into the geometry and every
// path turned into curves; null after a message.
std::unique_ptr<CKRootCompound> readFlattened(const char* command, const char* path)
{
    CKTextFileParser parser(false);
    std::unique_ptr<CKRootCompound> root;
    try {
        root.reset(parser.parse(nullptr, CString::FromUtf8(path)));
    } catch (CKException* e) {
        std::fprintf(stderr, "orvextool %s: %s: %s\n", command, path, e->getMessage().ToUtf8().c_str());
        // The exception is thrown as a pointer and belongs to this handler; its message has to be
        // read before the delete.
        delete e;
        return nullptr;
    }
    // The parser can also fail by returning null without throwing, and then the reason comes from
    // the parser itself.
    if (root == nullptr) {
        std::fprintf(stderr, "orvextool %s: %s: %s\n", command, path, parser.getLastError());
        return nullptr;
    }
    root->applyTransformer(nullptr);
    pathsToCurves(root.get());
    return root;
}

// The paths of the tree in document order.
void collectPaths(CKElement* element, std::vector<CKPath*>& out)
{
    // A path is a leaf of this walk. The collected pointers still belong to the tree, so they are
    // valid only while the root lives.
    if (auto* path = dynamic_cast<CKPath*>(element)) {
        out.push_back(path);
        return;
    }
    // The cast also gives null for a null element, so a child that is not a CKElement is passed
    // down as null and skipped here.
    auto* compound = dynamic_cast<CKCompound*>(element);
    if (compound == nullptr || compound->getChildElementList() == nullptr)
        return;
    CKObList* children = compound->getChildElementList();
    // GetNext returns the current child and moves pos to the one after it, so the loop needs no
    // step of its own.
    for (POSITION pos = children->GetHeadPosition(); pos != nullptr;)
        collectPaths(dynamic_cast<CKElement*>(children->GetNext(pos)), out);
}

// One record per segment of the path, in order, with its start.
std::vector<CKSegmentCrossings> recordsOf(CKPath& path)
{
    std::vector<CKSegmentCrossings> records;
    // A path without a segment list gives an empty vector, which callers skip. Otherwise the
    // vector is cut to the number of records loadPathRecords reports.
    if (path.getSegmentList() != nullptr)
        records.resize(static_cast<size_t>(loadPathRecords(path, records)));
    return records;
}

CKRect boxOf(CKPath& path)
{
    CKRect box;
    path.updateBBox(box, nullptr);
    return box;
}

int runCrossings(int argc, char** argv)
{
    static const char* line = "crossings FILE (--y Y | --x X)";
    if (argc != 3)
        return usage(line);
    const bool horizontal = std::strcmp(argv[1], "--y") == 0;
    if (!horizontal && std::strcmp(argv[1], "--x") != 0)
        return usage(line);
    double at = 0;
    if (!parseNumber(argv[2], at)) {
        std::fprintf(stderr, "orvextool crossings: bad number '%s'\n", argv[2]);
        return 2;
    }
    KernelSession session;
    std::unique_ptr<CKRootCompound> root = readFlattened("crossings", argv[0]);
    if (root == nullptr)
        return 1;
    std::vector<CKPath*> paths;
    collectPaths(root.get(), paths);
    // p counts paths without records too, so the printed number is the place in document order,
    // the same numbering that "inside" uses.
    for (size_t p = 0; p < paths.size(); ++p) {
        std::vector<CKSegmentCrossings> records = recordsOf(*paths[p]);
        if (records.empty())
            continue;
        const CKRect box = boxOf(*paths[p]);
        const int n = static_cast<int>(records.size());
        if (horizontal)
            intersectHorizontalLine(records.data(), n, box, at);
        else
            intersectVerticalLine(records.data(), n, box, at);
        for (int s = 0; s < n; ++s) {
            const CKSegmentCrossings& r = records[s];
            // The second bound keeps the loop within the crossing arrays even if count is above
            // MAX_CROSSINGS.
            for (int i = 0; i < r.count && i < CKSegmentCrossings::MAX_CROSSINGS; ++i)
                std::printf("path %zu seg %d kind %d t %.6f x %.6f y %.6f\n", p, s, r.kind, r.params[i],
                            r.points[i].x, r.points[i].y);
        }
    }
    return 0;
}

int runInside(int argc, char** argv)
{
    static const char* line = "inside FILE X Y [X Y ...]";
    // One file plus whole pairs: FILE X Y is 3 arguments and leaves 2, which passes; a fourth
    // leaves 3 and gives the usage.
    if (argc < 3 || (argc - 1) % 2 != 0)
        return usage(line);
    std::vector<CKPoint> points;
    // All points are parsed before the drawing is read, so a bad one fails the command before any
    // result is printed.
    for (int i = 1; i + 1 < argc; i += 2) {
        double x = 0;
        double y = 0;
        if (!parseNumber(argv[i], x) || !parseNumber(argv[i + 1], y)) {
            std::fprintf(stderr, "orvextool inside: bad point '%s %s'\n", argv[i], argv[i + 1]);
            return 2;
        }
        points.emplace_back(x, y);
    }
    KernelSession session;
    std::unique_ptr<CKRootCompound> root = readFlattened("inside", argv[0]);
    if (root == nullptr)
        return 1;
    std::vector<CKPath*> paths;
    collectPaths(root.get(), paths);
    for (const CKPoint& p : points) {
        std::string found;
        for (size_t i = 0; i < paths.size(); ++i) {
            // Open paths are passed over but keep their number, so the printed indexes can have
            // gaps.
            if (!paths[i]->isClosed())
                continue;
            // Loaded anew for each point, because the intersectors write their crossings into the
            // records.
            std::vector<CKSegmentCrossings> h = recordsOf(*paths[i]);
            if (h.empty())
                continue;
            // The copy has to be made before the horizontal pass fills h, so that both passes
            // start from records without crossings.
            std::vector<CKSegmentCrossings> v = h;
            const CKRect box = boxOf(*paths[i]);
            const int n = static_cast<int>(h.size());
            // The inside test needs both sets for the same point: h crossed at its y and v crossed
            // at its x.
            intersectHorizontalLine(h.data(), n, box, p.y);
            intersectVerticalLine(v.data(), n, box, p.x);
            // Numbers are joined with single blanks: a point inside paths 0 and 2 prints "0 2".
            if (isPointInsideSegments(h.data(), v.data(), n, p))
                found += (found.empty() ? "" : " ") + std::to_string(i);
        }
        std::printf("%s\n", found.empty() ? "none" : found.c_str());
    }
    return 0;
}

int runRoundRect(int argc, char** argv)
{
    static const char* line = "roundrect L T R B STYLE PX PY";
    if (argc != 7)
        return usage(line);
    double v[7];
    for (int i = 0; i < 7; ++i) {
        if (!parseNumber(argv[i], v[i])) {
            std::fprintf(stderr, "orvextool roundrect: bad number '%s'\n", argv[i]);
            return 2;
        }
    }
    KernelSession session;
    // The first four numbers are the rectangle. The style is cut to a whole number, so 1.9 counts
    // as 1, and the last two go on as doubles.
    std::unique_ptr<CKPath> path(buildRoundedRectPath(CKRect(v[0], v[1], v[2], v[3]), static_cast<int>(v[4]), v[5], v[6]));
    StdioTextFeeder feeder(stdout);
    feeder.begin(true);
    path->writeText(&feeder);
    feeder.write("\n", 1);
    // The result of end decides the exit code, so output that could not be written gives 1 and not
    // 0.
    return feeder.end() ? 0 : orvextool::fail(1, orvextool::cannotWrite("standard output", errno));
}

} // namespace

TOOL_COMMAND("crossings",
             "crossings FILE (--y Y | --x X)\n"
             "                         the crossings of every path with the line y = Y (x = X),\n"
             "                         as the scan-line intersectors keep them: one line\n"
             "                         'path P seg S kind K t T x X y Y' per crossing",
             runCrossings);
TOOL_COMMAND("inside",
             "inside FILE X Y [X Y ...]\n"
             "                         per point, the numbers of the closed paths it lies in\n"
             "                         (paths counted from 0 in document order), or 'none'",
             runInside);
TOOL_COMMAND("roundrect",
             "roundrect L T R B STYLE PX PY\n"
             "                         the outline of the rectangle with rounded (STYLE 2) or\n"
             "                         chamfered (1) corners of PX / PY percent, in the text form",
             runRoundRect);
