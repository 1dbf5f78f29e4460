// orvextool run as a program, step by step: each step's arguments, the exit
// code it must give and its exact standard output.
#pragma once

#include "platform/process.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace toolsteps {

inline const std::string kTool = std::string(ORVEX_BIN_DIR) + "/orvextool";

// Runs orvextool with the arguments; its standard output, the exit code in
// exitCode.
inline std::string runTool(const std::vector<std::string>& args, int& exitCode)
{
    std::vector<std::string> argv = {kTool};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out;
    const platform::ProcessResult r = platform::runProcess(argv, 300000, &out);
    EXPECT_TRUE(r.started);
    exitCode = r.exitCode;
    return out;
}

struct Step {
    std::vector<std::string> args;
    int exitCode;
    std::string out;
};

// With a home folder, each step runs with ORVEX_HOME set to it (the shell
// only sets the variable; the arguments reach the tool as they are).
inline void runSteps(const std::vector<Step>& steps, const std::string& home = std::string())
{
    for (const Step& step : steps) {
        std::vector<std::string> argv = {kTool};
        if (!home.empty())
            argv = {"/bin/sh", "-c", "ORVEX_HOME=\"$1\"; export ORVEX_HOME; shift; exec \"$0\" \"$@\"", kTool,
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
