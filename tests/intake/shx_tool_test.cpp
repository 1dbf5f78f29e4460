// The shape-font commands of the developers' tool run as a program: the
// shipped fonts regenerated from the Hershey package byte for byte, the
// exact strokes of hand-written shapes in every file format, the laid-out
// text, and the failures.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "intake/shx_writer.h"
#include "shx_test_support.h"

extern char** environ;

namespace {

const std::string kTool = std::string(ORVEX_BIN_DIR) + "/shapetool";
const std::string kSource = std::string(ORVEX_TEST_DATA) + "/../../Font/";
const std::string kHershey = "/usr/share/hershey-fonts/";

std::string home() { return std::string(std::getenv("ORVEX_HOME")) + "/"; }

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct ToolResult {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs shapetool with the arguments (no shell); output kept in files.
ToolResult shapetool(const std::vector<std::string>& args)
{
    const std::string outPath = home() + "shx.out";
    const std::string errPath = home() + "shx.err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv{const_cast<char*>(kTool.c_str())};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ToolResult run;
    pid_t pid = 0;
    if (posix_spawn(&pid, kTool.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        if (waitpid(pid, &status, 0) == pid && WIFEXITED(status))
            run.status = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    run.out = readFile(outPath);
    run.err = readFile(errPath);
    return run;
}

TEST(ShxTool, ShippedFontsAreRegeneratedByteForByte)
{
    if (!std::filesystem::exists(kHershey + "rowmans.jhf"))
        GTEST_SKIP() << "Debian hershey-fonts-data is not installed";
    const struct {
        const char* mode;
        const char* jhf;
        const char* font;
    } fonts[] = {{"roman", "rowmans.jhf", "EN/romans.shx"}, {"greek-bigfont", "greeks.jhf", "CH/Chin2.shx"}};
    for (const auto& f : fonts) {
        const std::string out = home() + "regenerated.shx";
        const ToolResult run = shapetool({"hershey-shx", f.mode, kHershey + f.jhf, out});
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string made = readFile(out);
        EXPECT_FALSE(made.empty());
        EXPECT_TRUE(made == readFile(kSource + f.font)) << f.font;
        EXPECT_TRUE(made == readFile(std::string(ORVEX_BIN_DIR) + "/Font/" + f.font)) << f.font;
    }
}

TEST(ShxTool, RawDrawGivesTheExactStrokesInEveryFormat)
{
    const char* expected =
        "CKRootCompound(clr=-1,ft=0,name=\"\",cl=CKObList("
        "e=CKPath(clr=0,sx=0.000000,sy=0.000000,sl=CKObList(e=CKLineTo(x=4.000000,y=0.000000),"
        "e=CKLineTo(x=4.000000,y=-8.000000),e=CKLineTo(x=0.000000,y=-8.000000),e=CKLineTo(x=0.000000,y=0.000000))),"
        "e=CKPath(clr=0,sx=6.000000,sy=-4.000000,sl=CKObList(e=CKLineTo(x=10.000000,y=-4.000000)))))\n";
    const std::pair<ShxFormat, const char*> formats[] = {{ShxFormat::Unifont, "uni"},
                                                         {ShxFormat::Bigfont, "big"},
                                                         {ShxFormat::Shapes10, "s10"},
                                                         {ShxFormat::Shapes11, "s11"}};
    for (const auto& [format, name] : formats) {
        const std::string path = home() + name + ".shx";
        std::ofstream(path, std::ios::binary) << writeShxFont(format, shx_test::fixtureInfo(), shx_test::fixtureShapes());
        const ToolResult run = shapetool({"shx", "--raw", path, "A-"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, expected) << name;
    }
}

TEST(ShxTool, LaidOutTextIsTheRootsOnlyChild)
{
    const std::string en = std::string(ORVEX_BIN_DIR) + "/Font/EN/romans.shx";
    const std::string ch = std::string(ORVEX_BIN_DIR) + "/Font/CH/Chin2.shx";
    const ToolResult run = shapetool({"shx", "--bigfont", ch, "--height", "20", en, "Hi \xCE\xB1", "-o", home() + "hi.txt"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string text = readFile(home() + "hi.txt");
    // Root, the laid-out compound, then one compound per drawn character.
    EXPECT_EQ(text.rfind("CKRootCompound(clr=-1,ft=0,name=\"\",cl=CKObList(e=CKCompound(clr=-1,cl=CKObList(e=CKCompound(", 0), 0u)
        << text.substr(0, 120);
    const ToolResult rendered = shapetool({"render", home() + "hi.txt", "-o", home() + "hi.png"});
    EXPECT_EQ(rendered.status, 0) << rendered.err;
}

TEST(ShxTool, FailuresGoToStandardError)
{
    const struct {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{"shx", home() + "missing.shx", "A"}, 1},
        {{"shx", "--raw", home() + "missing.shx", "A"}, 1},
        {{"shx", "--face", "DejaVu Sans"}, 2},
        {{"shx", "--height", "x", "f.shx", "A"}, 2},
        {{"shx", "--bogus", "f.shx", "A"}, 2},
        {{"hershey-shx", "roman", home() + "missing.jhf", home() + "out.shx"}, 1},
    };
    for (const auto& c : cases) {
        const ToolResult run = shapetool(c.args);
        EXPECT_EQ(run.status, c.status) << c.args[1];
        EXPECT_FALSE(run.err.empty()) << c.args[1];
        EXPECT_TRUE(run.out.empty()) << c.args[1];
    }
}

} // namespace
