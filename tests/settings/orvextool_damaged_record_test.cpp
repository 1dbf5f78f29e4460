// orvextool on a program folder with one damaged settings file: every
// command tells the damage on standard error, and only a command whose
// result used the damaged record says so and ends with status 2; the others
// run as usual.
#include "orvextool_run.h"

#include <filesystem>
#include <string>
#include <vector>

using namespace tooltest;
namespace fs = std::filesystem;

namespace {

// Cuts a file's last line end: its last value stays whole, but a file the
// program wrote always ends its lines, so it reads as damaged.
void cutLastLineEnd(const std::string& path)
{
    std::string bytes = readFile(path);
    while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r'))
        bytes.pop_back();
    writeFile(path, bytes);
}

class DamagedRecordTest : public OrvextoolTest {
protected:
    void SetUp() override
    {
        OrvextoolTest::SetUp();
        // Device 0 "metal", device 1 "wood" (current, as made last), the
        // program settings as the end writes them and a drawing to compile.
        ASSERT_EQ(run({"device", "create", "--type", "65140000", "--name", "metal"}).status, 0);
        ASSERT_EQ(run({"device", "create", "--type", "65140000", "--name", "wood"}).status, 0);
        ASSERT_EQ(run({"settings", "resave"}).status, 0);
        const ToolRun imported =
            run({"import", std::string(ORVEX_TEST_DATA) + "/dxf/shapes.dxf", "-o", home + "/shapes.dru"});
        ASSERT_EQ(imported.status, 0) << imported.err;
        template_ = home + ".template";
        fs::remove_all(template_);
        fs::copy(home, template_, fs::copy_options::recursive);
    }
    void TearDown() override { fs::remove_all(template_); }

    // The program folder as SetUp left it.
    void restore()
    {
        for (const auto& e : fs::directory_iterator(home))
            fs::remove_all(e.path());
        fs::copy(template_, home, fs::copy_options::recursive);
    }

    std::string template_;
};

} // namespace

TEST_F(DamagedRecordTest, OnlyACommandWhoseResultUsedTheDamagedRecordEndsWithStatusTwo)
{
    const std::string motor0 = home + "/ini/Device/0/MotorSetting.ini";
    const std::string device0 = home + "/ini/Device/0/Device.ini";
    const std::string settings = home + "/ini/Setting/Setting.ini";
    // A command that never reads the file: status 0, nothing told.
    constexpr int unread = -1;
    struct Command {
        std::vector<std::string> args;
        // The status with device 0's motor record, its Device.ini and the
        // program settings damaged, in that order.
        int status[3];
    };
    const Command commands[] = {
        {{"device", "list"}, {0, 2, unread}},
        {{"device", "show", "1"}, {0, 0, unread}},
        {{"device", "show", "0"}, {2, 2, unread}},
        {{"device", "create", "--type", "65140000", "--name", "birch"}, {0, 0, unread}},
        {{"device", "remove", "1"}, {0, 0, unread}},
        {{"settings", "show"}, {0, 0, 2}},
        {{"job", "compile", "shapes.dru", "-o", "wood.vru", "--device", "1"}, {0, 0, 2}},
        {{"job", "compile", "shapes.dru", "-o", "current.vru"}, {0, 0, 2}},
        {{"job", "compile", "shapes.dru", "-o", "metal.vru", "--device", "0"}, {2, 2, 2}},
        {{"doc", "cat", "shapes.dru"}, {0, 0, 2}},
    };
    const std::string damaged[] = {motor0, device0, settings};
    for (int d = 0; d < 3; ++d) {
        for (const Command& c : commands) {
            std::string name;
            for (const std::string& a : c.args)
                name += a + " ";
            SCOPED_TRACE(name + "with " + damaged[d] + " damaged");
            restore();
            cutLastLineEnd(damaged[d]);
            const ToolRun r = run(c.args);
            if (c.status[d] == unread) {
                EXPECT_EQ(r.status, 0) << r.err;
                EXPECT_EQ(r.err.find("damaged"), std::string::npos) << r.err;
                continue;
            }
            // The damage is told whatever the command made of it.
            EXPECT_NE(r.err.find(damaged[d] + " "), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("damaged"), std::string::npos) << r.err;
            EXPECT_EQ(r.status, c.status[d]) << r.err;
            const std::string used = "the result used the damaged file " + damaged[d];
            EXPECT_EQ(r.err.find(used) != std::string::npos, c.status[d] == 2) << r.err;
        }
    }
}

// A command that does not say what it used (here: a settings resave, which
// writes every record back) still counts every damaged record as used.
TEST_F(DamagedRecordTest, ACommandThatRewritesEveryRecordCountsEveryDamage)
{
    cutLastLineEnd(home + "/ini/Device/0/MotorSetting.ini");
    const ToolRun r = run({"settings", "resave"});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("the result used the damaged file " + home + "/ini/Device/0/MotorSetting.ini"),
              std::string::npos)
        << r.err;
}
