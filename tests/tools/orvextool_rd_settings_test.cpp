// orvextool machine-settings page rd-... and the console on an RD device, run
// as a program against the virtual RD controller.
#include "platform/process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Drives the settings pages with short command lists and searches the printed transcript for
// device calls, message boxes and control rows. The fixture gives each test a fresh home folder
// with one RD device, and its run helper starts the tool there and returns the output. Most checks
// look for a piece of text, so the order of calls is tested only where one pattern spans several
// lines or a search starts from an earlier hit.
const std::string kTool = std::string(ORVEX_BIN_DIR) + "/orvextool";

class RdSettingsTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A subfolder of its own keeps the wipe below away from the rest of ORVEX_HOME.
        m_home = fs::path(std::getenv("ORVEX_HOME")) / "rd-settings-tool";
        fs::remove_all(m_home);
        fs::create_directories(m_home);
        run({"device", "create", "--type", "52220000", "--name", "rd", "--ip", "192.168.10.100"});
        std::ofstream(m_home / "code.txt") << "pw\n";
    }
    std::string run(const std::vector<std::string>& args, int* code = nullptr)
    {
        // The shell takes the tool as $0 and the home folder as $1, and shift drops the folder so
        // that "$@" is just the tool's arguments. ORVEX_HOME changes for the child alone. Because
        // of exec the exit code is the tool's own; 99 means the folder could not be entered.
        std::vector<std::string> argv = {"/bin/sh", "-c",
                                         "ORVEX_HOME=\"$1\"; export ORVEX_HOME; mkdir -p \"$1\" && cd \"$1\" || exit 99; shift; exec \"$0\" \"$@\" 2>&1",
                                         kTool, m_home.string()};
        argv.insert(argv.end(), args.begin(), args.end());
        std::string out;
        const platform::ProcessResult r = platform::runProcess(argv, 300000, &out);
        EXPECT_TRUE(r.started);
        if (code != nullptr)
            *code = r.exitCode;
        return out;
    }
    // Matches anywhere in the text, so a pattern needs its own newlines and tabs to pin a whole
    // row.
    static bool has(const std::string& out, const std::string& part) { return out.find(part) != std::string::npos; }
    fs::path m_home;
};

} // namespace

TEST_F(RdSettingsTool, MotionOutputAndRecord)
{
    const std::string out = run({"machine-settings", "page", "rd-motion", "--rd-trace", "--password", "pw", "set",
                                 "1209=20000", "set", "1907=5000", "click", "1132", "record"});
    // As one pattern, this requires both uploads directly before the first write. The numbers sent
    // are the entered ones divided by 60: 20000 gives 333.333 and 5000 gives 83.333.
    EXPECT_TRUE(has(out, "rd RD_UploadUserPara\nrd RD_UploadVendorPara\nrd RD_SetMachinePara 4096 333.333\n")) << out;
    EXPECT_TRUE(has(out, "rd RD_SetMachinePara 4864 83.33333333333333"));
    EXPECT_TRUE(has(out, "box: Output Success\n"));
    EXPECT_TRUE(has(out, "MotionPara/Noloadspeeds="));
    // Without the password nothing is sent.
    const std::string refused = run({"machine-settings", "page", "rd-motion", "--rd-trace", "click", "1132"});
    EXPECT_FALSE(has(refused, "rd RD_Open")) << refused;
}

TEST_F(RdSettingsTool, PlannedFailuresAndEnableRules)
{
    const std::string out = run({"machine-settings", "page", "rd-laser", "--rd-trace", "--password", "pw",
                                 "--fail", "RD_DownloadVendorPara", "click", "1281", "click", "1132"});
    EXPECT_TRUE(has(out, "box: Error when sending data.\n")) << out;
    // The search for RD_Close starts at the failed call, which proves that the connection is
    // closed after the failure and not just somewhere in the run.
    const size_t failed = out.find("rd RD_DownloadVendorPara -> 9\n");
    ASSERT_NE(failed, std::string::npos) << out;
    EXPECT_NE(out.find("rd RD_Close\n", failed), std::string::npos) << out;
    // Enable feed, then Multi- block: Feed length off, Feed adjust on.
    const std::string other = run({"machine-settings", "page", "rd-other", "click", "2027", "click", "2059", "show"});
    EXPECT_TRUE(has(other, "\n2031\t0\t")) << other;
    EXPECT_TRUE(has(other, "\n2032\t1\t")) << other;
    EXPECT_TRUE(has(other, "2104#2\tNo return\n"));
    int code = 0;
    run({"machine-settings", "page", "rd-link", "--fail", "RD_Nothing", "show"}, &code);
    EXPECT_EQ(code, 2);
}

TEST_F(RdSettingsTool, FirmwareCountersAndUpdateCancelled)
{
    // The file choice is answered with cancel, so the update button must still be enabled with its
    // old caption, and no box may appear.
    const std::string out = run({"machine-settings", "page", "rd-firmware", "--password", "pw", "--file", "cancel",
                                 "click", "1281", "click", "1983", "show"});
    EXPECT_TRUE(has(out, "1991\t1\tRDV-6442 virtual 1.0\n")) << out;
    EXPECT_TRUE(has(out, "1986\t1\t0 ms\n")) << out;
    EXPECT_TRUE(has(out, "1983\t1\tUpdate\n")) << out;
    EXPECT_FALSE(has(out, "box:"));
}

TEST_F(RdSettingsTool, SmoothingDialogPreviewAndRecord)
{
    const std::string doc = std::string(ORVEX_TEST_DATA) + "/../../samples/panel.dxf";
    // The clicks between the two previews print nothing, so their element lines follow each other
    // directly. The slider's 40 is recorded as tolerance 0.4, even though the dialog closed with
    // Cancel.
    const std::string out = run({"machine-settings", "page", "rd-smooth", "--doc", doc, "--select", "0", "preview",
                                 "slider", "40", "click", "2064", "preview", "click", "2", "record"});
    EXPECT_TRUE(has(out, "element 0 colour=0\nelement 0 colour=0\nelement 1 colour=1\n")) << out;
    EXPECT_TRUE(has(out, "closed=Cancel\nSmoothing/tolerance=0.4\n")) << out;
}

TEST_F(RdSettingsTool, ConsoleShowsTheRdTabs)
{
    // Tabs count from 0, so 5 is User parameters, and the page: prefix passes show on to that
    // page.
    const std::string out = run({"machine-settings", "console", "tabs", "tab", "5", "page:show"});
    EXPECT_TRUE(has(out, "Basic *\nMotion\nCommunication\nLaser\nFirmware\nUser parameters\n")) << out;
    EXPECT_TRUE(has(out, "2024\t1\t750\n")) << out;
    EXPECT_TRUE(has(out, "1213\t1\t1\n")) << out;
}
