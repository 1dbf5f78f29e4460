// orvextool runner --type CODE: the job compiler the runner factory gives a
// device of that type code, by class name.
#include "orvex/machine/runner_factory.h"
#include "orvex/settings/device.h"
#include "tools/common/command_table.h"
#include "tools/orvextool/tool_args.h"

#include <cstdio>
#include <string>

namespace {

int runnerCommand(int argc, char** argv)
{
    long code = -1;
    if (argc != 2 || std::string(argv[0]) != "--type" || !orvextool::parseLong(argv[1], 0, 2147483647L, code))
        return orvextool::fail(2, "usage: runner --type CODE");
    const CKDevice device(static_cast<int>(code), CString(L"runner"));
    const CKJobRunnerRow& row = jobRunnerRowFor(&device);
    std::printf("%s%s\n", row.className, row.make == nullptr ? " (not built)" : "");
    return 0;
}

} // namespace

TOOL_COMMAND("runner",
             "runner --type CODE\n"
             "prints the class of the job compiler the runner factory makes for a device of the type code\n"
             "(family = CODE / 1000000, edition = CODE / 10000 % 100), \" (not built)\" after a compiler the\n"
             "program does not have yet",
             runnerCommand);
