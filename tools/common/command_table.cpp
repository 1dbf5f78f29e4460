#include "tools/common/command_table.h"

#include "platform/atomic_file.h"
#include "platform/standard_output.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>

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

int runToolCommand(const char* tool, int argc, char** argv)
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
