// orvextool machine-settings page motor|setip|machine-type|calculator and the
// dialogs a page step opens, run as a program.
#include "platform/process.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string kTool = std::string(ORVEX_BIN_DIR) + "/orvextool";

// Gives each test an emptied program folder of its own and runs the tool inside it. ORVEX_HOME
// must be set for the test process, since SetUp builds a path from it without a check.
class MachineDialogsTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_home = fs::path(std::getenv("ORVEX_HOME")) / "machine-dialogs-tool";
        // Tests name devices by number, such as ini/Device/0, so devices left from an earlier run
        // would shift those numbers.
        fs::remove_all(m_home);
        fs::create_directories(m_home);
    }
    // Standard output and error of one run (PATH led by `pathFirst`).
    std::string run(const std::vector<std::string>& args, const std::string& pathFirst = "")
    {
        // After the script, the tool becomes $0, the home $1 and pathFirst $2. "shift 2" drops the
        // last two but leaves $0, so exec starts the tool with just the caller's arguments. An
        // empty pathFirst must still be passed, or the shift would swallow the first real
        // argument.
        std::vector<std::string> argv = {
            "/bin/sh", "-c",
            "ORVEX_HOME=\"$1\"; export ORVEX_HOME; mkdir -p \"$1\" && cd \"$1\" || exit 99; if [ -n \"$2\" ]; then PATH=\"$2:$PATH\"; export PATH; fi; "
            "shift 2; exec \"$0\" \"$@\" 2>&1",
            kTool, m_home.string(), pathFirst};
        argv.insert(argv.end(), args.begin(), args.end());
        std::string out;
        const platform::ProcessResult r = platform::runProcess(argv, 300000, &out);
        // This only tells that the shell was started. The tool's exit code is not handed on, so
        // the tests judge a run by its text.
        EXPECT_TRUE(r.started);
        return out;
    }
    static void writeText(const fs::path& file, const std::string& text)
    {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }
    fs::path m_home;
};

} // namespace

TEST_F(MachineDialogsTool, CalculatorAndMachineType)
{
    // The expected numbers fit together as a ratio: 100.5 / 100 = 1.005.
    EXPECT_EQ(run({"machine-settings", "page", "calculator", "--mode", "0", "--values", "1,0,0", "set", "1905=100.5",
                   "click", "1", "result"}),
              "closed=OK\ncompute=1.005\nfirst=100\nsecond=100.5\n");
    run({"device", "create", "--type", "54220000", "--name", "R"});
    EXPECT_EQ(run({"machine-settings", "page", "machine-type", "choose", "2147=0", "click", "1", "result"}),
              "closed=OK\nxrl=36\nyrl=24\nxrange=610\nyrange=410\n");
}

TEST_F(MachineDialogsTool, NestedAngleDialogAndRdTrace)
{
    run({"device", "create", "--type", "90140000", "--name", "A"});
    // "SpeedLimit" opens the angle dialog, which takes the next steps.
    const std::string out = run({"machine-settings", "page", "motion", "click", "1864", "set", "1197=45", "set",
                                 "1842=3000", "click", "1100", "click", "1", "show"});
    EXPECT_EQ(out.rfind("closed=OK\n", 0), 0u) << out;
    // The angle dialog takes steps only until click 1 closes it, so the final show lists motion
    // page controls such as 1209.
    EXPECT_NE(out.find("1209\t"), std::string::npos) << "show went to the motion page again";
    std::ifstream table(m_home / "ini/Device/0/LimitAngle.txt");
    std::string line;
    ASSERT_TRUE(std::getline(table, line));
    // Cuts a trailing CR, since getline removes only the LF. On an empty line find_last_not_of
    // gives npos, and npos + 1 is 0, so the result is empty rather than out of range.
    EXPECT_EQ(line.substr(0, line.find_last_not_of("\r") + 1), "45.000000\t3000.000000");

    // This is the second device in the folder, hence --device 1 below. The three trace lines are
    // looked for separately, so their order is not checked.
    run({"device", "create", "--type", "52220000", "--name", "rd"});
    const std::string traced =
        run({"machine-settings", "page", "motor", "--device", "1", "--rd-trace", "--answer", "OK", "click", "1281"});
    EXPECT_NE(traced.find("rd RD_UploadVendorPara\n"), std::string::npos) << traced;
    EXPECT_NE(traced.find("rd RD_GetMachinePara 3\n"), std::string::npos) << traced;
    EXPECT_NE(traced.find("rd RD_GetMachinePara 782\n"), std::string::npos) << traced;
}

TEST_F(MachineDialogsTool, SetIpOnAFakeAdapterTree)
{
    // Mirrors the parts of /sys and /proc that describe adapters. Together with --net-root and
    // --host-addresses it keeps the result independent of the machine running the test.
    const fs::path net = m_home / "fake/sys/class/net";
    writeText(net / "eth0/ifindex", "2\n");
    writeText(net / "eth0/type", "1\n");
    writeText(net / "eth0/operstate", "up\n");
    writeText(m_home / "fake/proc/net/route", "Iface\tDestination\tGateway \tFlags\n");
    const fs::path bin = m_home / "bin";
    // This script only echoes its arguments. With its folder leading PATH, an nmcli looked up
    // there does not reach the host's network settings. A plain stream sets no execute permission,
    // hence the chmod that follows.
    writeText(bin / "nmcli", "#!/bin/sh\necho \"nmcli $*\"\n");
    ::chmod((bin / "nmcli").c_str(), 0755);
    const std::string out =
        run({"machine-settings", "page", "setip", "--net-root", (m_home / "fake").string(), "--host-addresses",
             "127.0.0.1,10.0.0.7", "show", "check", "1906=1", "set", "1910=10.0.0.9", "click", "1"},
            bin.string());
    EXPECT_NE(out.find("1911#0\teth0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("1908#0\t10.0.0.7\n"), std::string::npos) << out;
    // The loopback address was passed among the host addresses, yet it must not be offered in the
    // output.
    EXPECT_EQ(out.find("127.0.0.1"), std::string::npos) << out;
    EXPECT_NE(out.find("closed=OK\n"), std::string::npos) << out;
}
