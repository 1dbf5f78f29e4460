// The subcommand table of the developers' tools. Each subcommand lives in a
// file of its own and registers itself with TOOL_COMMAND, so adding one never
// touches the tool's main(). The table is printed sorted by name for usage.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

struct ToolCommand {
    const char* name;
    // One or more lines: the command line first, then what it does; printed
    // under "usage: TOOL <command> ..." with two spaces of indent.
    const char* usage;
    // Takes the arguments after the command name; returns the exit code.
    int (*run)(int argc, char** argv);
};

// Every command registered so far (static initialisation order, unsorted).
std::vector<ToolCommand>& toolCommands();

struct ToolCommandRegistrar {
    ToolCommandRegistrar(const char* name, const char* usage, int (*run)(int, char**));
};

#define TOOL_COMMAND_CAT2(a, b) a##b
#define TOOL_COMMAND_CAT(a, b) TOOL_COMMAND_CAT2(a, b)
#define TOOL_COMMAND(name, usage, fn) \
    static const ToolCommandRegistrar TOOL_COMMAND_CAT(toolCommandRegistrar_, __LINE__)(name, usage, fn)

// Dispatches argv[1] to its command: 0/1/2 as the command returns, 2 with the
// usage on standard error for a missing or unknown command, 0 for help.
// An output may be the tool's own standard output (-o /dev/stdout): it then
// gets the output's bytes alone, and what the tool prints goes to standard
// error. An argument naming standard output takes it over before the
// command prints anything (platform/standard_output.h).
// SIGPIPE is ignored while it runs (a write into a pipe whose reader has
// gone fails and is told), and a command that succeeded but whose printed
// text did not all reach standard output fails with 1, told on standard
// error.
int runToolCommand(const char* tool, int argc, char** argv);

// The same for the outputs a script names ("paint /dev/stdout"): a command
// that runs a script file calls it before the script's first line, so that
// nothing the earlier lines print lands in such an output.
void claimStandardOutputNamedIn(const std::string& script);

// Prints the sorted usage of every command, then the tool's note.
void printToolUsage(const char* tool, std::FILE* out);
// A paragraph printed after the commands' usage (none by default).
void setToolUsageNote(const char* note);
