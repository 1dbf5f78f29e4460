// orvextool log: the communication log "log.tmp" of the program folder and
// the adapter facts that go into it.
//   log append KIND TEXT   appends an entry of the kind (0 open file,
//                          1 connect, 2 send file, others the text alone)
//   log show               prints the log as UTF-8 (without byte-order mark)
//   log adapters           prints the adapter text and the host address text
//   log report FILE        appends the adapter report to FILE
#include "orvex/settings/comm_log.h"
#include "orvex/settings/setting.h"
#include "platform/codepage.h"
#include "platform/path_map.h"
#include "tools/common/command_table.h"
#include "tools/orvextool/record_use.h"
#include "tools/orvextool/tool_args.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

using namespace orvextool;

namespace {

int usage()
{
    std::fprintf(stderr, "usage: orvextool log append KIND TEXT | show | adapters | report FILE\n");
    return 2;
}

int runAppend(int argc, char** argv)
{
    if (argc != 2)
        return usage();
    errno = 0;
    char* end = nullptr;
    const long kind = std::strtol(argv[0], &end, 10);
    if (errno != 0 || end == argv[0] || *end != 0 || kind < INT32_MIN || kind > INT32_MAX)
        return fail(2, std::string("not a kind: ") + argv[0]);
    // The program's start-up: the settings store with its device list, whose
    // current device tells the connect entry's form.
    CKSetting setting;
    setting.loadDevices();
    orvextool::resultUses(nullptr);
    writeCommLog(static_cast<int>(kind), CString::FromUtf8(argv[1]));
    return 0;
}

int runShow()
{
    const std::string path = platform::mapPath(getCommLogPath().GetString());
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return fail(1, "no log: " + path);
    std::stringstream bytes;
    bytes << in.rdbuf();
    std::string text = bytes.str();
    if (text.rfind("\xFF\xFE", 0) == 0)
        text.erase(0, 2);
    const std::string utf8 = platform::toUtf8(platform::fromUtf16le(text));
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    return 0;
}

int runLog(int argc, char** argv)
{
    if (argc < 1)
        return usage();
    if (std::strcmp(argv[0], "append") == 0)
        return runAppend(argc - 1, argv + 1);
    if (std::strcmp(argv[0], "show") == 0 && argc == 1)
        return runShow();
    if (std::strcmp(argv[0], "adapters") == 0 && argc == 1) {
        std::printf("%s\n%s\n", adapterListText().ToUtf8().c_str(), hostAddressText().ToUtf8().c_str());
        return 0;
    }
    if (std::strcmp(argv[0], "report") == 0 && argc == 2) {
        const std::wstring file = filePath(argv[1]);
        if (!writeAdapterReport(CString(file.c_str())))
            return fail(1, cannotWrite(argv[1], errno));
        return 0;
    }
    return usage();
}

} // namespace

TOOL_COMMAND("log",
             "log append KIND TEXT | show | adapters | report FILE\n"
             "the communication log log.tmp: append an entry, print it, print the adapter and host\n"
             "address texts, append the adapter report to FILE",
             runLog);
