// orvextool run as a program, step by step: each step's arguments, the exit
// code it must give and its exact standard output.
#pragma once

#include "platform/path_map.h"
#include "platform/process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace toolsteps {

inline const std::string kTool = std::string(ORVEX_BIN_DIR) + "/orvextool";

// Runs the command line (the program first, then the arguments); its
// standard output, the exit code in exitCode.
inline std::string runCommand(std::vector<std::string> argv, const std::vector<std::string>& args, int& exitCode)
{
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out;
    const platform::ProcessResult r = platform::runProcess(argv, 300000, &out);
    EXPECT_TRUE(r.started);
    exitCode = r.exitCode;
    return out;
}

// The tests of one executable share one program folder: a test whose
// results follow the settings (the current device, its work area, its
// records) starts from a settings folder and registry store of none.
inline void freshSettingsFolder()
{
    const std::string home = platform::programFolder();
    std::filesystem::remove_all(home + "ini");
    std::filesystem::remove(home + "registry.reg");
}

// Runs orvextool with the arguments; its standard output, the exit code in
// exitCode.
inline std::string runTool(const std::vector<std::string>& args, int& exitCode)
{
    return runCommand({kTool}, args, exitCode);
}

// The same in the working folder given (the shell only changes to it).
inline std::string runToolIn(const std::string& folder, const std::vector<std::string>& args, int& exitCode)
{
    return runCommand({"/bin/sh", "-c", "cd \"$1\" || exit 99; shift; exec \"$0\" \"$@\"", kTool, folder}, args,
                      exitCode);
}

// A file's bytes, empty when it cannot be read.
inline std::string fileBytes(const std::string& path)
{
    std::string bytes;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char block[65536];
        for (size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;)
            bytes.append(block, n);
        std::fclose(f);
    }
    return bytes;
}

// Runs the shell script, written into `folder`, with the arguments in a
// mount namespace of its own, where it may mount a small tmpfs (a full
// disk). False where the system allows no such namespace or the script
// exits 77 (it could not mount one): `output` then says why. Otherwise the
// script's exit code is in exitCode.
inline bool runInMountNamespace(const std::string& folder, const std::string& script,
                                const std::vector<std::string>& args, std::string& output, int& exitCode)
{
    const std::string file = folder + "run.sh";
    if (std::FILE* f = std::fopen(file.c_str(), "wb")) {
        std::fwrite(script.data(), 1, script.size(), f);
        std::fclose(f);
    }
    std::vector<std::string> argv = {"unshare", "-rm", "/bin/sh", file};
    argv.insert(argv.end(), args.begin(), args.end());
    const platform::ProcessResult r = platform::runProcess(argv, 300000, &output);
    exitCode = r.exitCode;
    return r.started && r.exitCode != 77 && (r.exitCode == 0 || output.find("unshare") == std::string::npos);
}

struct Step {
    std::vector<std::string> args;
    int exitCode;
    std::string out;
};

// With a home folder, each step runs with ORVEX_HOME set to it and in it as
// the working folder (the shell only sets these; the arguments reach the
// tool as they are).
inline void runSteps(const std::vector<Step>& steps, const std::string& home = std::string())
{
    for (const Step& step : steps) {
        std::vector<std::string> argv = {kTool};
        if (!home.empty())
            argv = {"/bin/sh", "-c", "ORVEX_HOME=\"$1\"; export ORVEX_HOME; mkdir -p \"$1\" && cd \"$1\" || exit 99; shift; exec \"$0\" \"$@\"", kTool,
                    home};
        argv.insert(argv.end(), step.args.begin(), step.args.end());
        std::string out;
        platform::ProcessResult r = platform::runProcess(argv, 300000, &out);
        std::string line;
        for (const std::string& a : step.args)
            line += a + " ";
        SCOPED_TRACE(line);
        ASSERT_TRUE(r.started);
        EXPECT_EQ(r.exitCode, step.exitCode);
        EXPECT_EQ(out, step.out);
    }
}

} // namespace toolsteps
