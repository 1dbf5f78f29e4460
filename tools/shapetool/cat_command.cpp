// shapetool cat [--scrambled] FILE: reads a drawing in the text form (through
// the scrambling feeder with --scrambled) with the library's reader and class
// factory, and writes it back as plain text on standard output.
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/cstring.h"
#include "shapecore/model/root_compound.h"
#include "tools/common/command_table.h"
#include "tools/shapetool/commands.h"

int runCat(int argc, char** argv)
{
    bool scrambled = false;
    const char* path = nullptr;
    if (int rc = parseDrawingArgs("cat", argc, argv, scrambled, path); rc != 0)
        return rc;

    std::unique_ptr<CKRootCompound> root = readDrawing("cat", path, scrambled);
    if (root == nullptr)
        return 1;
    if (const int rc = writeDrawing("cat", nullptr, *root); rc != 0)
        return rc;
    return 0;
}

TOOL_COMMAND("cat",
            "cat [--scrambled] FILE   read a drawing in the text form (a root compound, or\n"
            "                         one element, which becomes the child of a root) and\n"
            "                         write it back canonically to standard output",
             runCat);
