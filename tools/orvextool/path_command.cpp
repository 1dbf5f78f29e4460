// orvextool path PATH: the file name the program's file calls use for PATH.
#include "platform/path_map.h"
#include "tools/common/command_table.h"
#include "tools/orvextool/tool_args.h"

#include <cstdio>

using namespace orvextool;

namespace {

int runPath(int argc, char** argv)
{
    if (argc != 1) {
        std::fprintf(stderr, "usage: orvextool path PATH\n");
        return 2;
    }
    std::printf("%s\n", platform::mapPath(filePath(argv[0])).c_str());
    return 0;
}

} // namespace

TOOL_COMMAND("path", "path PATH   the mapped file name (relative paths start at the program folder)", runPath);
