// orvextool machine-settings and record ... laser run as a program, against
// the controller simulator run in-process.
#include "armctl/armsim_fixture.h"
#include "platform/process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string kTool = std::string(ORVEX_BIN_DIR) + "/orvextool";

// Each test starts with an emptied program folder, so the first device it creates is number 0. The
// folder is separate from the one the dialog tests use.
class MachineSettingsTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_home = fs::path(std::getenv("ORVEX_HOME")) / "machine-settings-tool";
        fs::remove_all(m_home);
        fs::create_directories(m_home);
    }
    // Standard output and error of one run, and the exit code.
    std::string run(const std::vector<std::string>& args, int* code = nullptr)
    {
        // The tool is $0 and the home $1. One shift removes the home and leaves $0 alone, and exec
        // then replaces the shell, so the exit code reported is the tool's own unless the folder
        // could not be entered, which gives 99.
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
    fs::path m_home;
};

} // namespace

// Runs from an empty folder through the laser, motion and power-table pages. Every run is a new
// process, so values pass between runs only through the simulator, the USP file or the device
// folder.
TEST_F(MachineSettingsTool, FactoryAndPages)
{
    EXPECT_EQ(run({"machine-settings", "factory", "68140000"}), "CKGTORQAdvancedeSettingdlg\n");
    EXPECT_EQ(run({"machine-settings", "factory", "90140000"}), "none\n");
    int code = 0;
    run({"machine-settings", "page", "motion", "show"}, &code);
    EXPECT_EQ(code, 1) << "no device yet";
    run({"device", "create", "--type", "90140000", "--name", "A", "--ip", "127.0.0.1"});
    {
        // Holds the same word the laser page gets through --password. It has to be written before
        // that run, which is expected to reach the simulator.
        std::ofstream(m_home / "code.txt") << "pw\n";
    }
    // The simulator lives in this process and picks its port, which each run gets as an argument.
    // Its record of received messages builds up over all the runs, so it can be checked after the
    // tool has ended.
    Sim sim;
    const std::string port = std::to_string(sim.port());
    // The switch-on delay above 16 bits goes out as 65535.
    EXPECT_EQ(run({"machine-settings", "page", "laser", "--port", port, "--no-ping", "--password", "pw", "set",
                   "1210=70000", "click", "1132"}),
              "");
    EXPECT_TRUE(sim.saw("rx 12/11 29 ok"));
    // A new process has no memory of the 70000 typed before, so the 65535 it shows after click
    // 1281 was read back. The --answer value replies to the overwrite question that this click
    // raises.
    const std::string shown = run({"machine-settings", "page", "laser", "--port", port, "--no-ping", "--answer",
                                   "OK", "click", "1281", "show"});
    EXPECT_NE(shown.find("box: Are you sure to read and overwrite curr Setting? [OK]\n"), std::string::npos);
    EXPECT_NE(shown.find("1210\t1\t65535\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("1194#1\tradio tube\n"), std::string::npos);
    // Without the password nothing is sent.
    EXPECT_EQ(run({"machine-settings", "page", "motion", "--port", port, "--no-ping", "click", "1132"}), "");
    EXPECT_EQ(sim.count("rx 12/21"), 0u);
    // To a file: the motion record, read back by another page run.
    const std::string usp = (m_home / "p.USP").string();
    // With --usp the click that would send the record writes it to a file instead, so no simulator
    // port is passed.
    run({"machine-settings", "page", "motion", "--usp", usp, "set", "1209=1500", "click", "1132"});
    EXPECT_EQ(fs::file_size(usp), 73u);
    // The options between the steps change the answer as the run goes on: the first 1281 is
    // cancelled, the second confirmed. As show comes last, the 1500 checked below is the value
    // after the confirmed read.
    const std::string back = run({"machine-settings", "page", "motion", "--usp", usp, "--answer", "Cancel", "click",
                                  "1281", "--answer", "OK", "click", "1281", "show"});
    EXPECT_NE(back.find("[Cancel]\n"), std::string::npos);
    EXPECT_NE(back.find("1209\t1\t1500\n"), std::string::npos) << back;
    // A power table added in name order, then saved and dumped.
    const std::string table = run({"machine-settings", "page", "power-table", "click", "1528", "set", "1797=a1",
                                   "click", "1", "record", "save"});
    EXPECT_NE(table.find("closed=OK\nLaserPara/Version=1\n"), std::string::npos) << table;
    EXPECT_NE(table.find("LaserPara/Currenindex=0\n"), std::string::npos);
    // Searching for both keys as one string proves that a1 stands directly before table0. The new
    // table has 21 values, from 0 to 100 in steps of 5.
    EXPECT_NE(table.find("EnergyTable/a1=0,5,10,15,20,25,30,35,40,45,50,55,60,65,70,75,80,85,90,95,100\n"
                         "EnergyTable/table0="),
              std::string::npos);
    // Reads the device folder in a separate process, so a1 appears only if the save step really
    // wrote it to disk.
    const std::string dump = run({"record", "dump", "laser", (m_home / "ini" / "Device" / "0").string()});
    EXPECT_NE(dump.find("EnergyTable/a1="), std::string::npos) << dump;
}

// Pages count from 0, so --start-page 3 marks Laser. The second tree is printed right after add
// and shows B as the current device, with the same type as A. The select step "0/1" then takes
// page 1, which marks Motion.
TEST_F(MachineSettingsTool, Console)
{
    run({"device", "create", "--type", "90140000", "--name", "A", "--ip", "127.0.0.1"});
    EXPECT_EQ(run({"machine-settings", "console", "--start-page", "3", "tree", "tabs", "add", "B", "tree", "select",
                   "0/1", "tabs", "click", "2"}),
              "Device Info\n"
              "  A(90140000) *\n"
              "    Basic\n    Motion\n    Communication\n    Laser\n    Option\n    Firmware\n    Others\n"
              "Basic\nMotion\nCommunication\nLaser *\nOption\nFirmware\nOthers\n"
              "Device Info\n"
              "  A(90140000)\n"
              "    Basic\n    Motion\n    Communication\n    Laser\n    Option\n    Firmware\n    Others\n"
              "  B(90140000) *\n"
              "    Basic\n    Motion\n    Communication\n    Laser\n    Option\n    Firmware\n    Others\n"
              "Basic\nMotion *\nCommunication\nLaser\nOption\nFirmware\nOthers\n"
              "closed=Cancel\nquit=0\n");
    // The empty list with a main window: closing quits.
    fs::remove_all(m_home / "ini" / "Device");
    // With no devices and --main-window, the same click 2 that gave quit=0 above now closes the
    // main window too and gives quit=1.
    EXPECT_EQ(run({"machine-settings", "console", "--main-window", "click", "2"}),
              "main window: close\nclosed=Cancel\nquit=1\n");
}

// "page:record" prints the record of the page the console shows.
TEST_F(MachineSettingsTool, ConsolePageRecordIsTheShownPagesRecord)
{
    struct Case {
        const char* type;
        const char* tab;
        std::string first;  // the record's first line; empty: the page edits none
    };
    // The same tab number can lead to different records depending on the device type: tab 5 has
    // none for 59140000 but starts with Others/StopDelayTime=750 for 52220000.
    const Case cases[] = {
        {"59140000", "1", "MotionPara/Version=1"},  {"59140000", "2", "NetSetting/Version=1"},
        {"59140000", "4", "ControlPara/Version=1"}, {"59140000", "5", ""},
        {"59140000", "6", "UTORQSetting/Version=1"}, {"52220000", "2", "NetSetting/Version=1"},
        {"52220000", "5", "Others/StopDelayTime=750"},
    };
    for (const Case& c : cases) {
        // Removing the old device leaves the one created next as the only one, so the console
        // opens on the type under test.
        fs::remove_all(m_home / "ini" / "Device");
        run({"device", "create", "--type", c.type, "--name", "A", "--ip", "127.0.0.1"});
        const std::string out = run({"machine-settings", "console", "tab", c.tab, "page:record"});
        // Takes the text up to the first line break. If there is no output, find gives npos and
        // the result is an empty string, which matches the cases whose page edits no record.
        EXPECT_EQ(out.substr(0, out.find('\n')), c.first) << c.type << " tab " << c.tab;
        // None of the cases picks tab 3, the laser page in the listing of the console test, so
        // laser keys here would mean the record of another page was printed.
        EXPECT_EQ(out.find("LaserPara/"), std::string::npos) << c.type << " tab " << c.tab;
    }
}

// Follows one scan record from its default file through a hand edit, a measurement and a save.
// TestDis=5 has to survive all of this, which shows that the page loads the stored record instead
// of starting from defaults.
TEST_F(MachineSettingsTool, ScanPageMeasuresWritesAndSavesTheScanRecord)
{
    run({"device", "create", "--type", "90140000", "--name", "A", "--ip", "127.0.0.1"});
    const fs::path folder = m_home / "ini" / "Device" / "0";
    // A record of defaults, then one value changed by hand.
    EXPECT_EQ(run({"record", "defaults", "scan", folder.string()}), "");
    {
        std::ifstream in(folder / "ScanPara.ini");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t at = text.find("TestDis=10");
        // Stops here if the key is absent, because replace would throw at npos.
        ASSERT_NE(at, std::string::npos) << text;
        // The 10 is the length of the text "TestDis=10", not its value. The line end after it
        // stays untouched.
        text.replace(at, 10, "TestDis=5");
        // The file was read completely before this truncates it. The block closes both streams, so
        // the dump that follows sees the finished file.
        std::ofstream(folder / "ScanPara.ini", std::ios::binary | std::ios::trunc) << text;
    }
    EXPECT_NE(run({"record", "dump", "scan", folder.string()}).find("ScanParaSetting/TestDis=5\n"), std::string::npos);

    armsim::Options o;
    // The expected focus of 1002 leaves the outlier 2000 out: the other four add up to 4009, and
    // 4009 / 4 = 1002.25. With all five the mean would be 1201.8. The samples must be set before
    // the simulator is built from these options.
    o.focusSamples = {1000, 1003, 1005, 1001, 2000};
    Sim sim(o);
    const std::string port = std::to_string(sim.port());
    // Reset, one measurement, 90 mm/min; Enter asks about the unfinished
    // test (Cancel); save writes the file.
    const std::string out = run({"machine-settings", "page", "scan", "--port", port, "--no-ping", "--answer", "Cancel",
                                 "click", "1449", "click", "1422", "set", "1446=90", "ok", "save"});
    // Compares the whole output, so the measurement itself may print nothing; the question raised
    // by ok is the only text. Cancelling it does not stop the later save step.
    EXPECT_EQ(out, "box: Focus test have not be rectified, whether to use test data? [Cancel]\n");
    EXPECT_EQ(sim.count("file 1 \"FocusTest\""), 1u);
    const std::string dump = run({"record", "dump", "scan", folder.string()});
    // The 90 mm/min entered becomes 90 / 60 = 1.5 in the record. The file checked below stores the
    // same speed as 150.000, a hundred times that value.
    EXPECT_NE(dump.find("ScanParaSetting/ScanSpeed=1.5\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("ScanParaSetting/doRealTest=0\n"), std::string::npos);
    EXPECT_NE(dump.find("ScanParaSetting/TestDis=5\n"), std::string::npos);
    EXPECT_NE(dump.find("ScanParaSetting/TestFocus1=1002\n"), std::string::npos);
    std::ifstream in(folder / "ScanPara.ini");
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(file.find("ScanSpeed=150.000\r\n"), std::string::npos) << file;
    // A fifth test is refused at once.
    const std::string full = run({"machine-settings", "page", "scan", "--port", port, "--no-ping", "set", "1455=4",
                                  "click", "1422"});
    EXPECT_EQ(full, "box: Data has completely tested over\n");
    // The count covers both page runs. It stays at the one connection made by the first, so the
    // refused test never reached the controller.
    EXPECT_EQ(sim.count("open "), 1u);
}
