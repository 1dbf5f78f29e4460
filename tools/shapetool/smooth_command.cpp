// shapetool smooth: runs the smoothing of a drawing's root compound and
// writes the drawing with every smoothed path in place of its original.
//
//   smooth [--scrambled] [--tolerance T] [--sharp-corner N] [--round-corner]
//          [--approx-type N] FILE [-o OUT]
//
// Standard error gets one line: paths smoothed, segments before and after.
// Exit codes: 0 done, 1 a file cannot be read or written, 2 a wrong
// command line.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/collections.h"
#include "shapecore/kernel/smoothing_para.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/kelm_base.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"
#include "tools/common/command_table.h"
#include "tools/shapetool/commands.h"

namespace {

// Carries the command name but not the program's, because each message that prints it puts "usage:
// shapetool " in front.
const char* const kUsage =
    "smooth [--scrambled] [--tolerance T] [--sharp-corner N] [--round-corner] [--approx-type N] FILE [-o OUT]";

// The command line's values; the defaults are those of a new smoothing
// parameter object.
struct SmoothOptions {
    // Each default is read from a temporary parameter object, so an option left out hands the same
    // value back to the setter in runSmooth.
    double tolerance = CKSmoothingPara().getTolerance();
    int approxType = CKSmoothingPara().getApproxType();
    int sharpCorner = CKSmoothingPara().getSharpCorner();
    bool roundCorner = CKSmoothingPara().getRoundCorner();
};

// Accepts a text only when strtod consumes all of it: "0.5x" stops at the x and is refused. On
// failure value may already have been overwritten.
bool parseNumber(const char* text, double& value)
{
    if (text == nullptr || *text == 0)
        return false;
    char* end = nullptr;
    // strtod sets errno on a range error but never clears it, so an old error would otherwise
    // refuse a good number. "1e999" is caught through errno, "inf" and "nan" by isfinite.
    errno = 0;
    value = std::strtod(text, &end);
    return end != text && *end == 0 && errno == 0 && std::isfinite(value);
}

// Goes through a double, so "1e3" gives 1000 and "2.5" is refused. The bound of 1e9 keeps the cast
// within int, and value stays untouched on failure.
bool parseInt(const char* text, int& value)
{
    double d = 0;
    if (!parseNumber(text, d) || d != std::floor(d) || std::fabs(d) > 1e9)
        return false;
    value = static_cast<int>(d);
    return true;
}

// Totals shared by reference through the whole recursion; they cover replaced paths only, not
// those the map lacks.
struct Counts {
    long paths = 0;
    long before = 0;
    long after = 0;
};

// Puts the smoothed copy of every path found in the map in its original's
// place (the original is deleted), in the order of the children.
void replaceSmoothed(CKCompound* compound, CMapPtrToPtr& map, Counts& counts)
{
    CKObList* list = compound->getChildElementList();
    if (list == nullptr)
        return;
    for (POSITION pos = list->GetHeadPosition(); pos != nullptr;) {
        // GetNext moves pos on to the following child, so this keeps the position that SetAt needs
        // later.
        const POSITION here = pos;
        CKElement* child = static_cast<CKElement*>(list->GetNext(pos));
        if (child == nullptr)
            continue;
        // Compounds are descended into and never looked up themselves.
        if (child->isElementType(CKElement::TYPE_COMPOUND | CKElement::TYPE_ROOT_COMPOUND)) {
            replaceSmoothed(static_cast<CKCompound*>(child), map, counts);
            continue;
        }
        void* found = nullptr;
        // The map is keyed by the original's address, and being found there is what justifies the
        // cast to CKPath below. A child without an entry stays as it is.
        if (!map.Lookup(child, found) || found == nullptr)
            continue;
        CKPath* old = static_cast<CKPath*>(child);
        CKPath* smooth = static_cast<CKPath*>(found);
        ++counts.paths;
        counts.before += old->getSegmentCount();
        counts.after += smooth->getSegmentCount();
        smooth->setParent(compound);
        list->SetAt(here, smooth);
        // The tree now holds the copy, so its entry must go: runSmooth deletes every value still
        // in the map. The original is deleted last, after its segments are counted and its address
        // has served as the key.
        map.RemoveKey(child);
        delete old;
    }
}

int runSmooth(int argc, char** argv)
{
    SmoothOptions o;
    bool scrambled = false;
    const char* file = nullptr;
    const char* output = nullptr;
    for (int i = 0; i < argc; ++i) {
        const char* a = argv[i];
        const char* v = nullptr;
        // Takes the next argument whatever it looks like, so "-o --scrambled" names an output
        // file. It must run before v is used, which the short-circuit tests below ensure.
        auto needValue = [&]() { return (v = i + 1 < argc ? argv[++i] : nullptr) != nullptr; };
        if (std::strcmp(a, "--tolerance") == 0) {
            if (!needValue() || !parseNumber(v, o.tolerance) || o.tolerance <= 0) {
                std::fprintf(stderr, "shapetool smooth: --tolerance needs a number above 0\n");
                return 2;
            }
        } else if (std::strcmp(a, "--sharp-corner") == 0) {
            if (!needValue() || !parseInt(v, o.sharpCorner)) {
                std::fprintf(stderr, "shapetool smooth: --sharp-corner needs a whole number\n");
                return 2;
            }
        } else if (std::strcmp(a, "--approx-type") == 0) {
            if (!needValue() || !parseInt(v, o.approxType)) {
                std::fprintf(stderr, "shapetool smooth: --approx-type needs a whole number\n");
                return 2;
            }
        } else if (std::strcmp(a, "--round-corner") == 0) {
            o.roundCorner = true;
        } else if (std::strcmp(a, "--scrambled") == 0) {
            scrambled = true;
        } else if (std::strcmp(a, "-o") == 0) {
            if (!needValue()) {
                std::fprintf(stderr, "usage: shapetool %s\n", kUsage);
                return 2;
            }
            output = v;
        } else if (a[0] == '-' && a[1] != 0) {
            std::fprintf(stderr, "shapetool smooth: unknown option '%s'\n", a);
            return 2;
        } else if (file == nullptr) {
            // A lone "-" also arrives here, as the option test wants a second character.
            file = a;
        } else {
            std::fprintf(stderr, "usage: shapetool %s\n", kUsage);
            return 2;
        }
    }
    if (file == nullptr) {
        std::fprintf(stderr, "usage: shapetool %s\n", kUsage);
        return 2;
    }
    std::unique_ptr<CKRootCompound> root = readDrawing("smooth", file, scrambled);
    if (root == nullptr)
        return 1;
    Counts counts;
    {
        // Declared first in the block, so it outlives map and para and ends before the drawing is
        // written.
        KernelSession kernel;
        CMapPtrToPtr map;
        CKSmoothingPara para;
        para.setTolerance(o.tolerance);
        para.setApproxType(o.approxType);
        para.setSharpCorner(o.sharpCorner);
        para.setRoundCorner(o.roundCorner);
        // Fills the map that replaceSmoothed then reads, so the two calls must keep this order.
        root->smoothing(&para, &map, nullptr);
        replaceSmoothed(root.get(), map, counts);
        // Anything left in the map has no place in the tree.
        for (POSITION pos = map.GetStartPosition(); pos != nullptr;) {
            void* key = nullptr;
            void* value = nullptr;
            map.GetNextAssoc(pos, key, value);
            // The map holds untyped pointers, so the cast is needed for the destructor to run.
            // Keys are left alone.
            delete static_cast<CKPath*>(value);
        }
    }
    // Printed before the write, so the line appears even when writing then fails.
    std::fprintf(stderr, "smoothed %ld paths: %ld segments before, %ld after\n", counts.paths, counts.before,
                 counts.after);
    return writeDrawing("smooth", output, *root);
}

} // namespace

// The synopsis repeats kUsage by hand, so an option changed in one must be changed in the other.
TOOL_COMMAND("smooth",
             "smooth [--scrambled] [--tolerance T] [--sharp-corner N] [--round-corner] [--approx-type N] FILE [-o OUT]\n"
             "                         fits the runs of lines of every path with lines and curves",
             runSmooth);
