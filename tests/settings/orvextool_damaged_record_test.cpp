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

namespace {

// The registry store's file with a line that does not read put before the
// current device's value.
void damageRegistryLine(const std::string& path)
{
    std::string text = readFile(path);
    const size_t at = text.find("\"current\"=");
    ASSERT_NE(at, std::string::npos) << text;
    text.insert(at, "\"cur\"rent\"=dwor:zz\r\n");
    writeFile(path, text);
}

std::vector<std::string> copiesBeside(const std::string& path)
{
    std::vector<std::string> copies;
    const fs::path p(path);
    for (const auto& e : fs::directory_iterator(p.parent_path()))
        if (e.path().filename().string().rfind(p.filename().string() + ".damaged-", 0) == 0)
            copies.push_back(e.path().string());
    return copies;
}

} // namespace

// One line of the registry store that does not read costs only itself: the
// commands that read the store tell it (file, line, what the program does),
// every change after it is stored with every other value, and the line
// lives on in a copy of the file as it was.
TEST_F(OrvextoolTest, ADamagedRegistryLineCostsOnlyItselfAndEveryChangeIsStored)
{
    const std::string key = "HKCU\\Software\\Kelm\\Orvex";
    const std::string registry = home + "/registry.reg";
    ASSERT_EQ(run({"device", "create", "--type", "56140000", "--name", "first"}).status, 0);
    ASSERT_EQ(run({"reg", "set", key, "ArmAAccelX", "dword", "900"}).status, 0);
    damageRegistryLine(registry);
    const std::string damaged = readFile(registry);

    // Told where it is read, saying what the program does; the values after
    // the line are read.
    ToolRun r = run({"settings", "show"});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(line(r.out, "REGISTRY/ArmAAccelX"), "REGISTRY/ArmAAccelX=900");
    for (const std::string& said :
         std::vector<std::string>{registry + " are damaged (the line \"\"cur\"rent\"=dwor:zz\" does not read)",
                                  "every change is stored", "A copy of the file as it was is kept as " + registry + ".damaged-"})
        EXPECT_NE(r.err.find(said), std::string::npos) << said << "\n" << r.err;
    EXPECT_EQ(readFile(registry), damaged);

    // A change: stored, with every other value; the damage told once more.
    r = run({"reg", "set", key, "ArmAAccelX", "dword", "1300"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(registry + " are damaged"), std::string::npos) << r.err;
    EXPECT_EQ(run({"reg", "get", key, "ArmAAccelX"}).out, "REG_DWORD 4 14050000\n");
    EXPECT_EQ(run({"reg", "get", key, "current"}).out, "REG_DWORD 4 00000000\n");

    // The store is whole now: later commands store and read without a word.
    r = run({"device", "create", "--type", "56140000", "--name", "newcur2"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1\n");
    r = run({"reg", "get", key, "current"});
    EXPECT_EQ(r.out, "REG_DWORD 4 01000000\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(run({"profile", "recent", "add", "/tmp/a.dru"}).status, 0);
    r = run({"profile", "recent"});
    EXPECT_EQ(r.out, "/tmp/a.dru\n");
    r = run({"device", "list"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("newcur2\t*"), std::string::npos) << r.out;

    // What the line held is in the copy.
    const std::vector<std::string> copies = copiesBeside(registry);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(readFile(copies[0]), damaged);
    EXPECT_EQ(readFile(registry).find("dwor:zz"), std::string::npos);
}

// A change of a damaged registry store that cannot be written (here a
// read-only file) is never done: the command fails naming the file, and the
// file keeps what it held.
TEST_F(OrvextoolTest, ADamagedRegistryThatCannotBeWrittenFailsTheChange)
{
    const std::string key = "HKCU\\Software\\Kelm\\Orvex";
    const std::string registry = home + "/registry.reg";
    ASSERT_EQ(run({"device", "create", "--type", "56140000", "--name", "first"}).status, 0);
    damageRegistryLine(registry);
    const std::string damaged = readFile(registry);
    fs::permissions(registry, fs::perms::owner_read | fs::perms::group_read);
    for (const std::vector<std::string>& change :
         {std::vector<std::string>{"reg", "set", key, "ArmAAccelX", "dword", "1300"},
          std::vector<std::string>{"device", "create", "--type", "56140000", "--name", "second"},
          std::vector<std::string>{"profile", "recent", "add", "/tmp/a.dru"}}) {
        SCOPED_TRACE(change[0] + " " + change[1]);
        const ToolRun r = run(change);
        EXPECT_NE(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("\n" + registry + " (read-only"), std::string::npos) << r.err;
        EXPECT_EQ(readFile(registry), damaged);
        // Nothing is printed as if it had been stored (the recent files).
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(run({"reg", "get", key, "ArmAAccelX"}).status, 3);
}

// The program key's own line of the registry store garbled by hand (its
// closing bracket lost, a byte that is no text put in): the values under it
// are read as the program key's, told with the line and the key used, and
// the next change stores them there with every other value.
TEST_F(OrvextoolTest, ADamagedRegistryKeyLineKeepsTheValuesUnderIt)
{
    const std::string key = "HKCU\\Software\\Kelm\\Orvex";
    const std::string registry = home + "/registry.reg";
    ASSERT_EQ(run({"device", "create", "--type", "56140000", "--name", "first"}).status, 0);
    ASSERT_EQ(run({"device", "create", "--type", "56140000", "--name", "second"}).status, 0);
    ASSERT_EQ(run({"reg", "set", key, "ArmAAccelX", "dword", "900"}).status, 0);
    const std::string whole = readFile(registry);
    const std::string keyLine = "[HKEY_CURRENT_USER\\Software\\Kelm\\Orvex]";
    ASSERT_NE(whole.find(keyLine + "\r\n"), std::string::npos) << whole;
    for (const std::string& garbled :
         {keyLine.substr(0, keyLine.size() - 1), keyLine.substr(0, 20) + std::string(1, '\x01') + keyLine.substr(20)}) {
        SCOPED_TRACE(garbled);
        std::string text = whole;
        text.replace(text.find(keyLine), keyLine.size(), garbled);
        writeFile(registry, text);
        ToolRun r = run({"settings", "show"});
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_EQ(line(r.out, "REGISTRY/ArmAAccelX"), "REGISTRY/ArmAAccelX=900");
        EXPECT_NE(r.err.find("\" does not read: the values under it are used as those of " + keyLine),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(run({"reg", "get", key, "current"}).out, "REG_DWORD 4 01000000\n");
        r = run({"reg", "set", key, "ArmAAccelY", "dword", "300"});
        EXPECT_EQ(r.status, 0) << r.err;
        const std::string stored = readFile(registry);
        EXPECT_NE(stored.find(keyLine + "\r\n"), std::string::npos) << stored;
        EXPECT_NE(stored.find("\"ArmAAccelX\"=dword:00000384\r\n"), std::string::npos) << stored;
        EXPECT_NE(stored.find("\"current\"=dword:00000001\r\n"), std::string::npos) << stored;
        EXPECT_EQ(stored.find(garbled + "\r\n"), std::string::npos) << stored;
        for (const std::string& copy : copiesBeside(registry))
            fs::remove(copy);
    }
}

// The edit boxes' histories and the scan record are judged where the tool
// reads them, as every other record: a file cut inside its last line is
// told with its file, its whole lines are used and the cut value is not
// (no part of it written back); the histories, written anew, leave the cut
// line out and keep a copy; the scan record is left as it is until the page
// changes it.
TEST_F(OrvextoolTest, CutHistoriesAndScanRecordAreToldAndTheirCutValuesNotWrittenBack)
{
    ASSERT_EQ(run({"device", "create", "--type", "56140000", "--name", "first"}).status, 0);
    const std::string histories = home + "/ini/Setting/KEditSetting.ini";
    ASSERT_EQ(run({"edithistory", "900", "1", "--add", "kept"}).status, 0);
    const std::string cutHistory = readFile(histories) + "[1005]\r\n1076=5+9+12";
    writeFile(histories, cutHistory);
    ToolRun r = run({"edithistory", "1005", "1076", "--add", "7"});
    EXPECT_NE(r.err.find(histories + " are damaged (the last line, \"1076=5+9+12\", has no line end)"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out, "history 1076 \"7\"\n");
    EXPECT_EQ(readFile(histories).find("5+9+"), std::string::npos) << readFile(histories);
    EXPECT_NE(readFile(histories).find("1076=7+\r\n"), std::string::npos) << readFile(histories);
    EXPECT_EQ(run({"edithistory", "900", "1"}).out, "history 1 \"kept\"\n");
    ASSERT_EQ(copiesBeside(histories).size(), 1u);
    EXPECT_EQ(readFile(copiesBeside(histories)[0]), cutHistory);

    const std::string folder = home + "/ini/Device/0";
    const std::string scan = folder + "/ScanPara.ini";
    ASSERT_EQ(run({"record", "defaults", "scan", folder}).status, 0);
    std::string cutScan = readFile(scan);
    cutScan.erase(cutScan.find_last_not_of("\r\n") - 1);  // inside "HeadUpDis=1000"
    writeFile(scan, cutScan);
    for (const std::vector<std::string>& reading :
         {std::vector<std::string>{"record", "dump", "scan", folder}, std::vector<std::string>{"record", "resave", "scan", folder},
          std::vector<std::string>{"machine-settings", "page", "scan", "save"}}) {
        SCOPED_TRACE(reading[0] + " " + reading[1]);
        r = run(reading);
        EXPECT_NE(r.err.find(scan + " are damaged (the last line, \"HeadUpDis=10\", has no line end)"), std::string::npos)
            << r.err;
        EXPECT_EQ(readFile(scan), cutScan);
    }
}
