// orvextool panel and console scroll run as programs on the test's program
// folder: the panel's script against the in-process controller simulator
// and the RD library's virtual controller.
#include "armctl/armsim_fixture.h"
#include "platform/path_map.h"
#include "platform/process.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Runs the built tool as a child process and checks its exit code and printed lines. A panel test
// first calls freshDevice, which clears the stored settings and creates one device, and then
// runPanel, which writes the script to a file, passes its path as the last argument and returns
// the output split into lines. Where a simulator is used, it lives in the test process and the
// tool reaches it through the port given on the command line, so it must exist before runPanel.
// The RD test has no simulator and looks at the library calls that the tool prints.
const std::string kTool = std::string(ORVEX_BIN_DIR) + "/orvextool";

// A newline at the end of the text adds no empty entry, so back() is the last line printed. Empty
// text gives an empty list.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

// Compares whole lines, so a line that merely begins with the wanted text does not count. Neither
// position nor number of matches is checked.
bool has(const std::vector<std::string>& lines, const std::string& line)
{
    for (const auto& l : lines)
        if (l == line)
            return true;
    return false;
}

// Runs the panel on a script; the output lines.
std::vector<std::string> runPanel(const std::vector<std::string>& options, const std::string& script, int& rc)
{
    // Every run overwrites this one file, so runs must not overlap.
    const std::string path = platform::programFolder() + "panel_script.txt";
    std::ofstream(path) << script;
    std::vector<std::string> args = {kTool, "panel"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(path);
    std::string out;
    rc = platform::runProcess(args, 120000, &out).exitCode;
    return linesOf(out);
}

void freshDevice(const std::string& type, const std::string& ip)
{
    // Devices left by an earlier test would otherwise stay beside the new one, while the tests
    // expect theirs as device 0.
    std::filesystem::remove_all(platform::programFolder() + "ini");
    std::filesystem::remove_all(platform::programFolder() + "rdcam");
    // A failed ASSERT leaves only this helper; the calling test carries on and fails later as
    // well.
    ASSERT_EQ(platform::runProcess({kTool, "device", "create", "--type", type, "--name", "M", "--ip", ip}, 30000)
                  .exitCode,
              0);
}

} // namespace

TEST(OrvextoolConsole, ScrollExamples)
{
    std::string out;
    ASSERT_EQ(platform::runProcess({kTool, "console", "scroll", "--panel", "500", "--height", "250", "layout", "thumb",
                                    "40", "up", "pagedown", "pagedown"},
                                   30000, &out)
                  .exitCode,
              0);
    // The hidden part is 500 - 250 = 250 over 50 thumb positions, so one position is worth 5:
    // thumb 40 gives offset 200, and up takes off 5 positions, or 25.
    EXPECT_EQ(out, "offset=1 y=-1 page=50 pos=0 bar=shown\n"
                   "offset=200 y=-200 page=50 pos=40 bar=shown\n"
                   "offset=175 y=-175 page=50 pos=35 bar=shown\n"
                   // Page down stops where the panel's bottom meets the
                   // bar's (500 - 250), the thumb at the end of its range.
                   "offset=250 y=-250 page=50 pos=50 bar=shown\n"
                   "offset=250 y=-250 page=50 pos=50 bar=shown\n");
    ASSERT_EQ(platform::runProcess({kTool, "console", "scroll", "--panel", "600", "--height", "300", "layout", "down"},
                                   30000, &out)
                  .exitCode,
              0);
    // Here a position is worth (600 - 300) / 50 = 6. Down moves 5 positions, or 30, on top of the
    // 1 that the layout step leaves, which gives 31.
    EXPECT_EQ(linesOf(out).back(), "offset=31 y=-31 page=50 pos=5 bar=shown");
    EXPECT_EQ(platform::runProcess({kTool, "console", "scroll", "--panel", "600", "layout"}, 30000).exitCode, 2);
}

TEST(OrvextoolPanel, ArmListInformationRunAndStop)
{
    armsim::Options o;
    // Long enough that the job cannot finish by itself before the script's wait and stop.
    o.jobMs = 100000000;
    // The zero fill also ends the name, of which only five letters are copied in.
    armsim::Bytes rec(72, 0);
    std::memcpy(rec.data(), "plate", 5);
    rec[20] = 4;                      // index
    rec[24] = 0x00, rec[25] = 0x06;   // 1536 bytes
    rec[28] = 2;                      // runs
    const float power = 55.5f;
    std::memcpy(&rec[32], &power, 4);
    rec[40] = 0xE8, rec[41] = 0x03;   // 1000 mm/min
    rec[48] = 2 | 4;                  // series, rotate
    rec[52] = 3;
    o.records = {rec};
    Sim sim(o);
    freshDevice("90140000", "127.0.0.1");
    int rc = 0;
    // The first run comes before any row is chosen and so meets the box; the second, after rows 0,
    // starts the job.
    auto lines = runPanel({"--port", std::to_string(sim.port()), "--no-ping"},
                          "run\nrefresh\nshow\nrows 0\ninfo\nrun\nwait 1000\nstop\nbus 1129\n", rc);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(lines.front(), "> run");
    EXPECT_TRUE(has(lines, "box: Please choose a file"));
    EXPECT_TRUE(has(lines, "row 0 4 \"plate\""));
    EXPECT_TRUE(has(lines, "control 1737 on hidden"));
    // The size is stored low byte first: 0x06 x 256 = 1536 bytes, shown as 1536 / 1024 = 1.50 K.
    EXPECT_TRUE(has(lines, "field File Size=1.50"));
    EXPECT_TRUE(has(lines, "field Size Unit=K"));
    EXPECT_TRUE(has(lines, "field Startup Mode=Series"));
    EXPECT_TRUE(has(lines, "field Process Mode=Rotate"));
    EXPECT_TRUE(has(lines, "field Times Enabled=1"));
    EXPECT_TRUE(has(lines, "field Cutting Power=55.5"));
    const std::string prefix = "panel device=0 ip=127.0.0.1 port=" + std::to_string(sim.port());
    EXPECT_TRUE(has(lines, prefix + " polling=1 interval=1000 run=pause stop=1 border=0 laser=1 door=0 fan=0 "
                                    "state=2 alarm=0"));
    // This must be the last line of all: polling has ended, and run, stop and border are back to
    // how they stand without a running job.
    EXPECT_EQ(lines.back(), prefix + " polling=0 interval=0 run=run stop=0 border=1 laser=1 door=0 fan=0 state=2 "
                                     "alarm=0");
    EXPECT_TRUE(sim.saw("rx 11/2 13 ok"));
    EXPECT_TRUE(sim.saw("rx 14/4 9 ok"));
}

TEST(OrvextoolPanel, FirmwareInforRunsTheDialogsRead)
{
    armsim::Options o;
    // Each word differs from the next, so a lost or swapped one shows. The twentieth is 0xC0DE0000
    // + 19, which ends in 13 in hex.
    for (uint32_t i = 0; i < 20; ++i)
        o.firmwareWords.push_back(0xC0DE0000u + i);
    Sim sim(o);
    freshDevice("90140000", "127.0.0.1");
    int rc = 0;
    auto lines = runPanel({"--port", std::to_string(sim.port()), "--no-ping"}, "firmware\n", rc);
    ASSERT_EQ(rc, 0);
    // The echoed command, the dialog line and 20 words make 22, and at least one more line has to
    // follow. The check also keeps the indexing below within bounds.
    ASSERT_GE(lines.size(), 23u);
    EXPECT_EQ(lines[0], "> firmware");
    EXPECT_EQ(lines[1], "dialog FirmwareInfo");
    EXPECT_EQ(lines[2], "I 0xC0DE0000");
    EXPECT_EQ(lines[21], "I 0xC0DE0013");
    EXPECT_TRUE(sim.saw("rx 14/9 11 ok"));
}

TEST(OrvextoolPanel, RdRowsJogAndVirtualControllerEvents)
{
    freshDevice("53220000", "192.168.10.100");
    int rc = 0;
    auto lines = runPanel({}, "rd-doc A 1000\nrd-doc B 61001\nrefresh\nshow\nrows 0\ninfo\nrd-para 268 1\n"
                              "jog up\nrelease\nrd-fail RD_GetTotalDocNum\nrefresh\nbogus\n",
                          rc);
    EXPECT_EQ(rc, 2) << "the unknown event ends the run";
    EXPECT_TRUE(has(lines, "row 0 2 \"B\""));
    EXPECT_TRUE(has(lines, "row 1 1 \"A\""));
    // 61001 ms is 60000 + 1000 + 1, so each unit of the text gets its own 1.
    EXPECT_TRUE(has(lines, "box: File:B,Time:( 1 min 1 s 1 ms)"));
    EXPECT_TRUE(has(lines, "rd RD_KeyDown 19"));
    EXPECT_TRUE(has(lines, "rd RD_SetEngVel 100.000"));
    EXPECT_TRUE(has(lines, "rd RD_KeyUp 2"));
    // rd-fail only arranges the failure; the refresh after it makes the call that returns it.
    EXPECT_TRUE(has(lines, "rd RD_GetTotalDocNum -> 9"));
    EXPECT_TRUE(has(lines, "control 1422 off shown"));
    EXPECT_TRUE(has(lines, "control 2064 off shown"));
}
