// orvextool rundlg, cutmaterial, zcalib, systest and extops run as programs
// on the test's program folder, against the in-process controller
// simulator and the RD library's virtual controller.
#include "armctl/armsim_fixture.h"
#include "platform/path_map.h"
#include "platform/process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Plays a script of user actions into each dialog command and checks the lines it prints: an echo
// of the action after "> ", any box, refusal or file dialog, and the dialog's state. Each test
// first rebuilds the device list with freshDevices, then run writes the script to a file, starts
// the tool on it and returns the output as lines. The paused controller test also starts
// simulators in the test process and passes their port to the tool.
const std::string kTool = std::string(ORVEX_BIN_DIR) + "/orvextool";
// The save dialog test relies on this file's name, as "panel" is the name the dialog proposes.
const std::string kDrawing = std::string(ORVEX_TEST_DATA) + "/../../samples/panel.dxf";

// A final newline adds no empty line at the end, so transcripts can be compared as whole lists.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

// Compares whole lines, so a state line must match in every field. It tells nothing about
// position; tests that care about order use an index or compare the full list.
bool has(const std::vector<std::string>& lines, const std::string& line)
{
    for (const auto& l : lines)
        if (l == line)
            return true;
    return false;
}

// The script path must be the last argument, after the options and the drawing. Each call
// overwrites the same script file, so two runs must not overlap.
std::vector<std::string> run(std::vector<std::string> args, const std::string& script, int& rc)
{
    const std::string path = platform::programFolder() + "run_script.txt";
    std::ofstream(path) << script;
    args.insert(args.begin(), kTool);
    args.push_back(path);
    std::string out;
    rc = platform::runProcess(args, 120000, &out).exitCode;
    return linesOf(out);
}

// The position in the list becomes the number for --device and the name, M0, M1 and so on. The
// function returns void because ASSERT_EQ requires it.
void freshDevices(const std::vector<std::pair<std::string, std::string>>& devices)
{
    std::filesystem::remove_all(platform::programFolder() + "ini");
    // The virtual RD controller keeps its state on disk, so it is removed too, or one test's state
    // would reach the next.
    std::filesystem::remove_all(platform::programFolder() + "rdcam");
    int n = 0;
    for (const auto& [type, ip] : devices)
        ASSERT_EQ(platform::runProcess({kTool, "device", "create", "--type", type, "--name", "M" + std::to_string(n++),
                                        "--ip", ip},
                                       30000)
                      .exitCode,
                  0);
}

// Binary mode keeps the bytes exact for comparing job files. A file that cannot be opened reads as
// an empty string.
std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

TEST(OrvextoolRunDialog, PausedControllerOfflineJobAndSend)
{
    freshDevices({{"90140000", "127.0.0.1"}});
    const std::string store = platform::programFolder() + "store";
    std::filesystem::create_directories(store);
    armsim::Options paused;
    // With this state the query reports the pause status, which disables Start but still enables
    // the combo (start=0 combo=1).
    paused.state = 43;
    Sim sim(paused);
    const std::string job = platform::programFolder() + "out.VRU";
    int rc = 0;
    // The first start is refused because the controller is paused. After save-offline 1 the second
    // one goes through, as it writes a file instead of sending; the save-as and name lines supply
    // the answers for the two dialogs it opens.
    auto lines = run({"rundlg", "--port", std::to_string(sim.port()), "--no-ping", kDrawing},
                     "query\n"
                     "start\n"
                     "save-offline 1\n"
                     "save-as " + job + "\n"
                     "name \"new name\"\n"
                     "startup series\n"
                     "repeat 4\n"
                     "start\n",
                     rc);
    EXPECT_EQ(rc, 0);
    const std::string port = std::to_string(sim.port());
    // The first line is the state before any script action, so the controller's status is still
    // being read.
    EXPECT_EQ(lines[0], "run device=\"M0\" types=\"OX\" ip=\"127.0.0.1\" port=\"" + port +
                            "\" state=\"reading\" start=0 combo=0 ready=0 startup=0 repeat=1 interval=0 mode=0 fan=0");
    EXPECT_TRUE(has(lines, "run device=\"M0\" types=\"OX\" ip=\"127.0.0.1\" port=\"" + port +
                               "\" state=\"System is on pause status\" start=0 combo=1 ready=0 startup=0 repeat=1 "
                               "interval=0 mode=0 fan=0"));
    EXPECT_TRUE(has(lines, "refused: disabled"));
    EXPECT_TRUE(has(lines, "dialog save name=\"panel\" filter=\"Ufile (*.VRU)|*.VRU|All Files (*.*)|*.*||\" ext=\"VRU\""));
    EXPECT_TRUE(has(lines, "dialog input text=\"panel\""));
    EXPECT_TRUE(has(lines, "runner CKArmRunnerBase"));
    EXPECT_TRUE(has(lines, "polling off"));
    // Saving to a file must not start polling, while the send further down must.
    EXPECT_FALSE(has(lines, "polling on"));
    const std::string sent = readAll(job);
    ASSERT_GT(sent.size(), 100u);
    EXPECT_NE(sent.find("new name"), std::string::npos);

    // An idle controller takes the offline file as it is.
    armsim::Options idle;
    // The simulator stores received jobs here, which lets the test compare them with the file that
    // was sent.
    idle.storeDir = store;
    Sim target(idle);
    lines = run({"rundlg", "--port", std::to_string(target.port()), "--no-ping", kDrawing},
                "query\noutput-offline " + job + "\nstart\n", rc);
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(has(lines, "dialog open name=\"File\" filter=\"File (*.VRU)|*.VRU|All Files (*.*)|*.*||\" ext=\"VRU\""));
    EXPECT_TRUE(has(lines, "polling on"));
    // Waits for the simulator to report the job before its stored copy is read.
    EXPECT_TRUE(target.waitFor("job 1 ok"));
    EXPECT_EQ(readAll(store + "/1.bin"), sent);
}

TEST(OrvextoolRunDialog, RdDeviceRefusesArmOnlyControls)
{
    freshDevices({{"54220000", "192.168.10.100"}});
    int rc = 0;
    auto lines = run({"rundlg", kDrawing}, "mode rotate\nfan 1\nstartup auto\ncancel\n", rc);
    EXPECT_EQ(rc, 0);
    // Unlike the network controller above, this device has Start enabled at once, with no port and
    // no state text.
    EXPECT_EQ(lines[0], "run device=\"M0\" types=\"TORQ-KE\" ip=\"192.168.10.100\" port=\"\" state=\"\" start=1 combo=1 "
                        "ready=0 startup=0 repeat=1 interval=0 mode=0 fan=0");
    EXPECT_EQ(lines[1], "> mode rotate");
    EXPECT_EQ(lines[2], "refused: disabled");
    // Each refused action takes three lines, its echo, the refusal and the state again, so index 5
    // is the answer to fan 1.
    EXPECT_EQ(lines[5], "refused: disabled");
    EXPECT_TRUE(has(lines, "closed"));
}

TEST(OrvextoolRunDialog, ServiceDialogs)
{
    // The order matters: the first two dialogs work on device 0, while the system test needs the
    // RD device at 1.
    freshDevices({{"70140000", "127.0.0.1"}, {"54220000", "192.168.10.100"}});
    int rc = 0;
    auto z = run({"zcalib", "--device", "0"}, "fact-length 150\ncalculate\nok\n", rc);
    EXPECT_EQ(rc, 0);
    // Entering the length alone changes nothing; calculate applies it. The ratio 0.75 then scales
    // RealZRl from 72 to 54.
    EXPECT_EQ(z, (std::vector<std::string>{"calib ratio=\"1.000\" ZRlRatio=1.000000 RealZRl=72.000000",
                                           "> fact-length 150",
                                           "calib ratio=\"1.000\" ZRlRatio=1.000000 RealZRl=72.000000",
                                           "> calculate",
                                           "calib ratio=\"0.750\" ZRlRatio=0.750000 RealZRl=54.000000",
                                           "> ok",
                                           "calib ratio=\"0.750\" ZRlRatio=0.750000 RealZRl=54.000000",
                                           "closed"}));
    // 299 is one below the lower limit, so it must bring up the range message.
    auto c = run({"cutmaterial", "--device", "0"}, "open\nset speed 299\nok\ncancel\n", rc);
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(has(c, "box: Please enter a number between 300 and 50000."));
    EXPECT_TRUE(has(c, "closed"));
    auto s = run({"systest", "--device", "1"}, "rd-status idle\nrd-pos 1 2 3\nreadin\npulse down\npulse up\nexit\n", rc);
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(has(s, "pos \"X=1.000, Y=2.000, Z=3.000\""));
    EXPECT_TRUE(has(s, "rd RD_KeyDown 24"));
    EXPECT_TRUE(has(s, "rd RD_KeyUp 8"));
}

TEST(OrvextoolRunDialog, ExtendOperations)
{
    freshDevices({{"54220000", "192.168.10.100"}});
    int rc = 0;
    // The answer has to come before load, since the box takes it when it opens.
    auto lines = run({"extops"},
                     "add pre\nkind delay\nvalue 70000\nvalue 250\nok\n"
                     "add next\ncancel\n"
                     "answer Yes\nload buzzer\nmove next 1 3\nbottom next 1\nclose\n",
                     rc);
    EXPECT_EQ(rc, 0);
    // The full list is compared, so an extra or missing line fails. 70000 is refused and the value
    // stays 100, and the cancelled operation is not added. "move next 1 3" takes the first entry
    // to third place, turning on, delay, off into delay, off, on; "bottom next 1" then sends the
    // new first entry to the end, giving off, on, delay.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "> add pre",
                         "op kind=0 caption=\"Port\" unit=\"(1-2)\" value=1 radio=0",
                         "> kind delay",
                         "op kind=1 caption=\"Delay\" unit=\"ms\" value=100 radio=0",
                         "> value 70000",
                         "box: Please input a number between  0 and 60000",
                         "op kind=1 caption=\"Delay\" unit=\"ms\" value=100 radio=0",
                         "> value 250",
                         "op kind=1 caption=\"Delay\" unit=\"ms\" value=250 radio=0",
                         "> ok",
                         "pre 1 \"250ms\" Delay",
                         "> add next",
                         "op kind=0 caption=\"Port\" unit=\"(1-2)\" value=1 radio=0",
                         "> cancel",
                         "pre 1 \"250ms\" Delay",
                         "> answer Yes",
                         "pre 1 \"250ms\" Delay",
                         "> load buzzer",
                         "box: Load default Buzzer setting, continue? [Yes]",
                         "pre 1 \"250ms\" Delay",
                         "next 1 \"Buzzer on\" Output",
                         "next 2 \"1000ms\" Delay",
                         "next 3 \"Buzzer off\" Output",
                         "> move next 1 3",
                         "pre 1 \"250ms\" Delay",
                         "next 1 \"1000ms\" Delay",
                         "next 2 \"Buzzer off\" Output",
                         "next 3 \"Buzzer on\" Output",
                         "> bottom next 1",
                         "pre 1 \"250ms\" Delay",
                         "next 1 \"Buzzer off\" Output",
                         "next 2 \"Buzzer on\" Output",
                         "next 3 \"1000ms\" Delay",
                         "> close",
                         "pre 1 \"250ms\" Delay",
                         "next 1 \"Buzzer off\" Output",
                         "next 2 \"Buzzer on\" Output",
                         "next 3 \"1000ms\" Delay",
                         "closed",
                     }));
    // Rows count from 0 and the drop lands in the last one whose top is not below y: 20 lies
    // between the tops 16 and 32, so the answer is 2. The negative top belongs to a row scrolled
    // partly or fully out above.
    std::string out;
    ASSERT_EQ(platform::runProcess({kTool, "extops", "droprow", "--tops", "-16,0,16,32", "--y", "20"}, 30000, &out)
                  .exitCode,
              0);
    EXPECT_EQ(out, "2\n");
    // Without --tops there are no rows to search, which counts as a usage error.
    EXPECT_EQ(platform::runProcess({kTool, "extops", "droprow", "--y", "20"}, 30000).exitCode, 2);
}
