// shapetool weld, diff and enclosed: the kernel's welding, difference and
// enclosure tests on drawings in the text form.
//
//   weld [--scrambled] [--color N] FILE... [-o OUT]
//       the union of the closed paths of all the drawings (open paths are
//       closed by a line), written as a drawing holding one compound of
//       outlines and holes;
//   diff [--scrambled] [--color N] A B [-o OUT]
//       the closed paths of A minus those of B, written the same way;
//   enclosed [--scrambled] A B [-o OUT]
//       the elements at the top of B that lie inside a closed path at the
//       top of A, written as a drawing of copies of them; each path of A
//       whose contour crosses or touches along an element of B is named on
//       standard error.
//
// The paths of a drawing are taken under its root's transformer. The exit
// code is 1 when a file cannot be read or written, or when there is nothing
// to weld or subtract (no closed path with an area, or a kernel failure).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/cstring.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/kelm_base.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"
#include "tools/common/command_table.h"
#include "tools/shapetool/commands.h"
#include "tools/shapetool/stdio_feeder.h"

namespace {

struct Options {
    bool scrambled = false;
    int colour = -1;
    const char* output = nullptr;
    std::vector<const char*> files;
};

// 0 when the command line is sound, else 2 after a message.
int parseOptions(const char* command, const char* usage, int argc, char** argv, Options& o, bool colourAllowed)
{
    auto bad = [&]() {
        std::fprintf(stderr, "usage: shapetool %s\n", usage);
        return 2;
    };
    for (int i = 0; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strcmp(a, "--scrambled") == 0) {
            o.scrambled = true;
        } else if (colourAllowed && std::strcmp(a, "--color") == 0) {
            if (i + 1 >= argc)
                return bad();
            char* end = nullptr;
            const long v = std::strtol(argv[++i], &end, 10);
            if (end == argv[i] || *end != 0 || v < -1 || v > 100000)
                return bad();
            o.colour = static_cast<int>(v);
        } else if (std::strcmp(a, "-o") == 0) {
            if (i + 1 >= argc || o.output != nullptr)
                return bad();
            o.output = argv[++i];
        } else if (a[0] == '-' && a[1] != 0) {
            std::fprintf(stderr, "shapetool %s: unknown option '%s'\n", command, a);
            return 2;
        } else {
            o.files.push_back(a);
        }
    }
    return 0;
}

// The drawings of the files; false after a message when one cannot be read.
bool readAll(const char* command, const Options& o, std::vector<std::unique_ptr<CKRootCompound>>& roots)
{
    for (const char* file : o.files) {
        std::unique_ptr<CKRootCompound> root = readDrawing(command, file, o.scrambled);
        if (root == nullptr)
            return false;
        roots.push_back(std::move(root));
    }
    return true;
}

// A list of the top-level elements of a drawing (not owned: the list is
// emptied without deleting them).
struct Borrowed {
    CKObList list;
    ~Borrowed() { list.RemoveAll(); }
    void addChildren(CKRootCompound* root)
    {
        CKObList* children = root->getChildElementList();
        if (children == nullptr)
            return;
        for (POSITION pos = children->GetHeadPosition(); pos != nullptr;)
            list.AddTail(children->GetNext(pos));
    }
};

} // namespace

int runWeld(int argc, char** argv)
{
    const char* usage = "weld [--scrambled] [--color N] FILE... [-o OUT]";
    Options o;
    if (int rc = parseOptions("weld", usage, argc, argv, o, true))
        return rc;
    if (o.files.empty()) {
        std::fprintf(stderr, "usage: shapetool %s\n", usage);
        return 2;
    }
    std::vector<std::unique_ptr<CKRootCompound>> roots;
    if (!readAll("weld", o, roots))
        return 1;
    KernelSession kernel;
    // The paths of every drawing in one list; a drawing with a transformer
    // of its own contributes a copy with the transformer baked in.
    Borrowed all;
    std::vector<std::unique_ptr<CKRootCompound>> baked;
    for (auto& root : roots) {
        if (root->getTransformer() == nullptr) {
            all.addChildren(root.get());
            continue;
        }
        std::unique_ptr<CKRootCompound> copy(root->duplicate());
        copy->applyTransformer(nullptr);
        all.addChildren(copy.get());
        baked.push_back(std::move(copy));
    }
    std::unique_ptr<CKCompound> result(CKCompound::doWelding(all.list, nullptr, o.colour));
    if (result == nullptr) {
        std::fprintf(stderr, "shapetool weld: nothing to weld (no closed path with an area)\n");
        return 1;
    }
    return writeElements("weld", o.output, {result.release()});
}

int runDiff(int argc, char** argv)
{
    const char* usage = "diff [--scrambled] [--color N] A B [-o OUT]";
    Options o;
    if (int rc = parseOptions("diff", usage, argc, argv, o, true))
        return rc;
    if (o.files.size() != 2) {
        std::fprintf(stderr, "usage: shapetool %s\n", usage);
        return 2;
    }
    std::vector<std::unique_ptr<CKRootCompound>> roots;
    if (!readAll("diff", o, roots))
        return 1;
    KernelSession kernel;
    Borrowed a, b;
    a.addChildren(roots[0].get());
    b.addChildren(roots[1].get());
    std::unique_ptr<CKCompound> result(
        CKCompound::doDiff(a.list, roots[0]->getTransformer(), b.list, roots[1]->getTransformer(), o.colour));
    if (result == nullptr) {
        std::fprintf(stderr, "shapetool diff: nothing to subtract (a drawing has no closed path with an area)\n");
        return 1;
    }
    return writeElements("diff", o.output, {result.release()});
}

int runEnclosed(int argc, char** argv)
{
    const char* usage = "enclosed [--scrambled] A B [-o OUT]";
    Options o;
    if (int rc = parseOptions("enclosed", usage, argc, argv, o, false))
        return rc;
    if (o.files.size() != 2) {
        std::fprintf(stderr, "usage: shapetool %s\n", usage);
        return 2;
    }
    std::vector<std::unique_ptr<CKRootCompound>> roots;
    if (!readAll("enclosed", o, roots))
        return 1;
    KernelSession kernel;
    CKRootCompound* a = roots[0].get();
    CKRootCompound* b = roots[1].get();
    std::vector<CKElement*> found; // elements of b, in b's order, each once
    CKObList* selections = a->getChildElementList();
    int number = 0;
    for (POSITION pos = selections != nullptr ? selections->GetHeadPosition() : nullptr; pos != nullptr;) {
        CKPath* path = dynamic_cast<CKPath*>(selections->GetNext(pos));
        if (path == nullptr || !path->isClosed())
            continue;
        ++number;
        CKObList out;
        if (!b->findEnclosedElements(path, out, nullptr, CKElement::GRAPHIC_MASK)) {
            std::fprintf(stderr, "shapetool enclosed: path %d of %s crosses or runs along an element of %s\n", number,
                         o.files[0], o.files[1]);
            out.RemoveAll();
            continue;
        }
        for (POSITION p = out.GetHeadPosition(); p != nullptr;) {
            CKElement* e = static_cast<CKElement*>(out.GetNext(p));
            bool seen = false;
            for (CKElement* f : found)
                seen = seen || f == e;
            if (!seen)
                found.push_back(e);
        }
        out.RemoveAll();
    }
    // Copies in b's order.
    std::vector<CKElement*> copies;
    CKObList* children = b->getChildElementList();
    for (POSITION pos = children != nullptr ? children->GetHeadPosition() : nullptr; pos != nullptr;) {
        CKElement* e = static_cast<CKElement*>(children->GetNext(pos));
        for (CKElement* f : found) {
            if (f == e) {
                if (CKElement* copy = e->duplicate())
                    copies.push_back(copy);
                break;
            }
        }
    }
    return writeElements("enclosed", o.output, copies);
}

TOOL_COMMAND("weld",
            "weld [--scrambled] [--color N] FILE... [-o OUT]\n"
            "                         the union of the closed paths of the drawings, as a\n"
            "                         drawing of outlines and holes",
             runWeld);
TOOL_COMMAND("diff",
            "diff [--scrambled] [--color N] A B [-o OUT]\n"
            "                         the closed paths of A minus those of B",
             runDiff);
TOOL_COMMAND("enclosed",
            "enclosed [--scrambled] A B [-o OUT]\n"
            "                         copies of the elements of B that lie inside a closed\n"
            "                         path of A",
             runEnclosed);
