// Runs orvextool as a program on a program folder of its own (under the
// test's $ORVEX_HOME), capturing its exit code, output and errors.
#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tooltest {

inline const std::string kTool = std::string(ORVEX_BIN_DIR) + "/orvextool";

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeFile(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the tool on the program folder `home`, which is also its working
// folder (relative paths name its files).
inline ToolRun runTool(const std::string& home, const std::vector<std::string>& args)
{
    const std::string outPath = home + "/.tool.out";
    const std::string errPath = home + "/.tool.err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, home.c_str());
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(kTool.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const std::string homeVar = "ORVEX_HOME=" + home;
    std::vector<char*> env = {const_cast<char*>(homeVar.c_str()), nullptr};
    ToolRun r;
    pid_t pid = 0;
    if (posix_spawn(&pid, kTool.c_str(), &actions, nullptr, argv.data(), env.data()) == 0) {
        int status = 0;
        if (waitpid(pid, &status, 0) == pid && WIFEXITED(status))
            r.status = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    r.out = readFile(outPath);
    r.err = readFile(errPath);
    std::filesystem::remove(outPath);
    std::filesystem::remove(errPath);
    return r;
}

// The first line of a command's output that starts with `prefix` ("<none>"
// when none does).
inline std::string line(const std::string& out, const std::string& prefix)
{
    std::istringstream in(out);
    std::string l;
    while (std::getline(in, l)) {
        if (l.rfind(prefix, 0) == 0)
            return l;
    }
    return "<none>";
}

// A program folder of its own under the test's $ORVEX_HOME, which is also
// the working folder of the tool's runs.
class OrvextoolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* base = std::getenv("ORVEX_HOME");
        home = std::string(base != nullptr ? base : "/tmp") + "/tool-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(home);
        std::filesystem::create_directories(home);
    }

    ToolRun run(const std::vector<std::string>& args) { return runTool(home, args); }

    std::string home;
};

} // namespace tooltest
