// shapetool measure [--scrambled] FILE: reads a drawing in the text form and
// prints one line per path, in the order of the tree (depth first): its
// number, its length and its signed area with the direction the library
// derives from it, each measured under the path's effective transformer
// (its own, then those of the compounds around it).
//
//   1 length=4.000000 area=-1.000000 dir=1
//
// The area is negative for a contour running counter-clockwise with the y
// axis up (dir 1), positive the other way round (dir -1).
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "shapecore/model/compound.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"
#include "shapecore/model/transformer.h"
#include "tools/common/command_table.h"
#include "tools/shapetool/commands.h"

namespace {

struct Pending {
    CKElement* element;
    CKTransformer outer;  // what the compounds around it apply
    bool hasOuter;
};

void printPath(int number, CKPath* path, CKTransformer* outer)
{
    const double length = path->calculateLength(outer);
    // The area is taken from a copy with the transformers baked in.
    std::unique_ptr<CKPath> baked(path->duplicate());
    if (path->getTransformer() != nullptr && baked->getTransformer() == nullptr)
        baked->setTransformer(*path->getTransformer());
    baked->applyTransformer(outer);
    int dir = 0;
    const double area = baked->getAreaDir(&dir);
    std::printf("%d length=%.6f area=%.6f dir=%d\n", number, length, area, dir);
}

} // namespace

int runMeasure(int argc, char** argv)
{
    bool scrambled = false;
    const char* path = nullptr;
    if (int rc = parseDrawingArgs("measure", argc, argv, scrambled, path); rc != 0)
        return rc;
    std::unique_ptr<CKRootCompound> root = readDrawing("measure", path, scrambled);
    if (root == nullptr)
        return 1;

    // Depth first with a stack of our own: compounds may nest deeply.
    int number = 0;
    std::vector<Pending> stack;
    stack.push_back(Pending{root.get(), CKTransformer(), false});
    while (!stack.empty()) {
        Pending item = stack.back();
        stack.pop_back();
        CKTransformer* outer = item.hasOuter ? &item.outer : nullptr;
        if (CKPath* p = dynamic_cast<CKPath*>(item.element)) {
            printPath(++number, p, outer);
            continue;
        }
        CKCompound* compound = dynamic_cast<CKCompound*>(item.element);
        if (compound == nullptr || compound->getChildElementList() == nullptr)
            continue;
        // The children see the compound's own transformer, then the outer one.
        CKTransformer scratch;
        CKTransformer* inner = CKTransformer::getCombinedTransformer(compound->getTransformer(), outer, scratch);
        Pending child{nullptr, inner != nullptr ? *inner : CKTransformer(), inner != nullptr};
        CKObList* children = compound->getChildElementList();
        std::vector<Pending> reversed;
        for (POSITION pos = children->GetHeadPosition(); pos != nullptr;) {
            if (CKElement* e = static_cast<CKElement*>(children->GetNext(pos))) {
                child.element = e;
                reversed.push_back(child);
            }
        }
        stack.insert(stack.end(), reversed.rbegin(), reversed.rend());
    }
    if (number == 0)
        std::fprintf(stderr, "shapetool measure: %s: no path in the drawing\n", path);
    return 0;
}

TOOL_COMMAND("measure",
            "measure [--scrambled] FILE\n"
            "                         one line per path of a drawing in the text form: its\n"
            "                         length and signed area under its effective transformer",
             runMeasure);
