#include "tools/common/command_table.h"

#include "platform/atomic_file.h"
#include "platform/file.h"
#include "platform/standard_output.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include <poll.h>
#include <unistd.h>

std::vector<ToolCommand>& toolCommands()
{
    static std::vector<ToolCommand> commands;
    return commands;
}

ToolCommandRegistrar::ToolCommandRegistrar(const char* name, const char* usage, int (*run)(int, char**))
{
    toolCommands().push_back(ToolCommand{name, usage, run});
}

namespace {

const char* g_usageNote = nullptr;

} // namespace

void setToolUsageNote(const char* note)
{
    g_usageNote = note;
}

void printToolUsage(const char* tool, std::FILE* out)
{
    std::vector<ToolCommand> sorted = toolCommands();
    std::sort(sorted.begin(), sorted.end(),
              [](const ToolCommand& a, const ToolCommand& b) { return std::strcmp(a.name, b.name) < 0; });
    std::fprintf(out, "usage: %s <command> ...\n", tool);
    for (const ToolCommand& c : sorted) {
        // Indent every line of the command's usage by two spaces.
        std::string text = c.usage;
        std::string::size_type start = 0;
        while (start < text.size()) {
            std::string::size_type end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            std::fprintf(out, "  %.*s\n", static_cast<int>(end - start), text.c_str() + start);
            start = end + 1;
        }
    }
    if (g_usageNote != nullptr)
        std::fprintf(out, "\n%s\n", g_usageNote);
}

namespace {

// What a command printed must have reached standard output: a pipe whose
// reader has gone, a full disk or a closed descriptor fails a command that
// succeeded otherwise, told on standard error.
int checkStandardOutput(const char* tool, int status)
{
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    int error = flushed ? 0 : errno;
    if (flushed && std::ferror(stdout) == 0)
        return status;
    if (error == 0) {
        // An earlier write failed and its errno is gone: a pipe whose reader
        // has gone still says so.
        pollfd out{STDOUT_FILENO, POLLOUT, 0};
        error = ::poll(&out, 1, 0) == 1 && (out.revents & POLLERR) != 0 ? EPIPE : EIO;
    }
    if (status == 0) {
        const CString reason = fileErrorReason(error);
        std::fprintf(stderr, "%s: cannot write standard output: %s\n", tool, reason.ToUtf8().c_str());
        status = 1;
    }
    return status;
}

int dispatch(const char* tool, int argc, char** argv)
{
    if (argc < 2) {
        printToolUsage(tool, stderr);
        return 2;
    }
    const char* command = argv[1];
    if (std::strcmp(command, "--help") == 0 || std::strcmp(command, "-h") == 0 || std::strcmp(command, "help") == 0) {
        printToolUsage(tool, stdout);
        return 0;
    }
    platform::keepOutputApart();
    for (int i = 2; i < argc; ++i)
        platform::claimStandardOutputIf(argv[i]);
    for (const ToolCommand& c : toolCommands())
        if (std::strcmp(c.name, command) == 0)
            return c.run(argc - 2, argv + 2);
    std::fprintf(stderr, "%s: unknown command '%s'\n", tool, command);
    printToolUsage(tool, stderr);
    return 2;
}

} // namespace

int runToolCommand(const char* tool, int argc, char** argv)
{
    // A write into a pipe whose reader has gone fails with EPIPE, which the
    // command tells, instead of ending the tool without a word.
    std::signal(SIGPIPE, SIG_IGN);
    return checkStandardOutput(tool, dispatch(tool, argc, argv));
}

void claimStandardOutputNamedIn(const std::string& script)
{
    // A script is a few lines of words; anything larger is no script.
    struct stat st {};
    std::string text;
    if (::stat(script.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > (1 << 20) ||
        !platform::readWholeFile(script, text))
        return;
    // Words are separated by blanks; a word in double quotes may hold them
    // (up to the line's end).
    std::string word;
    bool quoted = false;
    for (size_t i = 0; i <= text.size(); ++i) {
        const char c = i < text.size() ? text[i] : '\n';
        if (c == '"') {
            quoted = !quoted;
        } else if (c == '\n' || (!quoted && (c == ' ' || c == '\t' || c == '\r'))) {
            if (!word.empty())
                platform::claimStandardOutputIf(word);
            word.clear();
            quoted = quoted && c != '\n';
        } else {
            word.push_back(c);
        }
    }
}
