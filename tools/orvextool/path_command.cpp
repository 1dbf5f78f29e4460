// orvextool path PATH: the file name the program's file calls use for PATH.
#include "platform/codepage.h"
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
    // PATH names one of the program's own files: relative to its folder.
    std::wstring path = wide(argv[0]);
    const bool absolute = !path.empty() && (path[0] == L'/' || path[0] == L'\\');
    const bool drive = path.size() >= 2 && path[1] == L':';
    if (!absolute && !drive)
        path = platform::fromUtf8(platform::programFolder()) + path;
    std::printf("%s\n", platform::mapPath(path).c_str());
    return 0;
}

} // namespace

TOOL_COMMAND("path", "path PATH   the mapped file name (relative paths start at the program folder)", runPath);
