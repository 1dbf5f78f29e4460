// orvextool run as a program, step by step: each step's arguments, the exit
// code it must give and its exact standard output.
#pragma once

#include "platform/process.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace toolsteps {

inline const std::string kTool = std::string(ORVEX_BIN_DIR) + "/orvextool";

struct Step {
    std::vector<std::string> args;
    int exitCode;
    std::string out;
};

inline void runSteps(const std::vector<Step>& steps)
{
    for (const Step& step : steps) {
        std::vector<std::string> argv = {kTool};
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
