// Save As run by an ordinary user (the tool under setpriv as "nobody" when
// the tests run as root): a read-only file is refused with a message and
// stays as it was, read-only; a symbolic link is written through to the
// file it leads to, and stays a link.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/path_map.h"
#include "platform/process.h"

namespace {

namespace fs = std::filesystem;

const std::string kTool = std::string(ORVEX_BIN_DIR) + "/orvextool";
const std::string kSetpriv = "/usr/bin/setpriv";
constexpr const char* kNobody = "65534";

std::string readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class SaveAsPermissions : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() == 0 && !fs::exists(kSetpriv))
            GTEST_SKIP() << "running as root without setpriv: no ordinary user to save as";
        // The user reaches the test's folders: the program folder is made
        // traversable, the two folders below it open to every user.
        const std::string base = platform::programFolder();
        ::chmod(base.c_str(), 0755);
        home = base + "saveas-home";
        dir = base + "saveas-" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
        for (const std::string& d : {home, dir}) {
            fs::remove_all(d);
            fs::create_directories(d);
            ::chmod(d.c_str(), 0777);
        }
    }

    // "orvextool doc edit --new SCRIPT" as the ordinary user; the output and
    // errors together. The save must end with `exitCode` (a save refused
    // fails the script).
    std::string saveAs(const std::string& target, int exitCode = 0)
    {
        const std::string script = dir + "save.txt";
        std::ofstream(script) << "answer file " << target << "\nfilesaveas\n";
        ::chmod(script.c_str(), 0644);
        std::vector<std::string> argv;
        if (::geteuid() == 0)
            argv = {kSetpriv, std::string("--reuid=") + kNobody, std::string("--regid=") + kNobody, "--clear-groups",
                    "--"};
        for (const std::string& a : {std::string("/bin/sh"), std::string("-c"),
                                     std::string("ORVEX_HOME=\"$1\"; export ORVEX_HOME; shift; exec \"$0\" \"$@\" 2>&1"),
                                     kTool, home, std::string("doc"), std::string("edit"), std::string("--new"), script})
            argv.push_back(a);
        std::string out;
        const platform::ProcessResult r = platform::runProcess(argv, 300000, &out);
        EXPECT_TRUE(r.started);
        EXPECT_EQ(r.exitCode, exitCode) << out;
        return out;
    }

    // A file of the ordinary user (made by the tool's own user when not root).
    void userFile(const std::string& path, const std::string& bytes, mode_t mode)
    {
        std::ofstream(path, std::ios::binary) << bytes;
        if (::geteuid() == 0)
            ::chown(path.c_str(), 65534, 65534);
        ::chmod(path.c_str(), mode);
    }

    std::string home, dir;
};

} // namespace

TEST_F(SaveAsPermissions, ReadOnlyFileIsRefusedAndKept)
{
    const std::string target = dir + "locked.dru";
    userFile(target, "kept as it is", 0444);
    const std::string out = saveAs(target, 1);
    EXPECT_NE(out.find("box: The file " + target + " is read-only."), std::string::npos) << out;
    EXPECT_NE(out.find("save.txt:2: the drawing was not saved: The file " + target + " is read-only."),
              std::string::npos)
        << out;
    EXPECT_EQ(readBytes(target), "kept as it is");
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    // Nothing was left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);  // the file and the script
}

TEST_F(SaveAsPermissions, LinkIsWrittenThroughAndKept)
{
    fs::create_directories(dir + "real");
    ::chmod((dir + "real").c_str(), 0777);
    const std::string real = dir + "real/drawing.dru";
    userFile(real, "old drawing", 0640);
    const std::string link = dir + "link.dru";
    fs::create_symlink("real/drawing.dru", link);
    const std::string out = saveAs(link);
    EXPECT_EQ(out.find("box:"), std::string::npos) << out;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), fs::path("real/drawing.dru"));
    EXPECT_NE(readBytes(real), "old drawing");
    EXPECT_FALSE(readBytes(real).empty());
    struct stat st {};
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);  // the file keeps its permissions
    // The document reads back through the link.
    std::string cat;
    platform::runProcess({"/bin/sh", "-c", "ORVEX_HOME=\"$1\" exec \"$0\" doc cat \"$2\" 2>&1", kTool, home, link},
                         300000, &cat);
    EXPECT_NE(cat.find("verMajor=1"), std::string::npos) << cat;
}
