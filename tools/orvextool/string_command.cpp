// orvextool string ID [ARG...]: a text of the program's string table with
// its %1..%9 placeholders filled.
#include "orvex/res/string_table.h"
#include "tools/common/command_table.h"
#include "tools/orvextool/tool_args.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace orvextool;

namespace {

int runString(int argc, char** argv)
{
    // The count covers ID itself plus at most nine arguments, one for each of %1 to %9, so 10 is
    // the ceiling.
    if (argc < 1 || argc > 10) {
        std::fprintf(stderr, "usage: orvextool string ID [ARG...]\n");
        return 2;
    }
    char* end = nullptr;
    unsigned long id = std::strtoul(argv[0], &end, 10);
    // strtoul takes a minus sign and wraps the value, so a leading '-' is refused by hand. The
    // range test matters where unsigned long has 64 bits: 4294967296 would otherwise shrink to 0
    // in the cast to UINT.
    if (end == argv[0] || *end != 0 || id > 0xFFFFFFFFul || argv[0][0] == '-') {
        std::fprintf(stderr, "usage: orvextool string ID [ARG...]\n");
        return 2;
    }
    CString text;
    if (!LoadString(static_cast<UINT>(id), text))
        return fail(1, "no string " + std::to_string(id) + " in the table");
    std::vector<std::wstring> args;
    for (int i = 1; i < argc; ++i)
        args.push_back(wide(argv[i]));
    // These pointers borrow the buffers of args, so args must be complete before the first c_str()
    // and stay unchanged until the text is formatted.
    std::vector<LPCTSTR> pointers;
    for (const std::wstring& a : args)
        pointers.push_back(a.c_str());
    CString out = formatPlaceholders(text, pointers.data(), static_cast<int>(pointers.size()));
    std::printf("%s\n", utf8(out.GetString()).c_str());
    return 0;
}

} // namespace

TOOL_COMMAND("string", "string ID [ARG...]   a text of the string table, %1.. filled", runString);
