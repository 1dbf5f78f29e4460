// orvextool job run|check|enabled|offline, service and doc edit's save lines
// run as programs: the view's Download against the controller simulator with
// and without the name question, Output To File, Run Setting both ways,
// Preview of the selection or the whole drawing, the archive, Start on the
// virtual RD controller and an unreachable one, Save/Save As/close, the
// support export and the System Log password.
#include "orvex/armctl/arm_job_file_reader.h"
#include "platform/codepage.h"
#include "platform/message_box.h"
#include "platform/path_map.h"
#include "platform/process.h"
#include "tools/tool_steps.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

using toolsteps::kTool;
using toolsteps::runTool;

// Reads the bytes unchanged. A file that cannot be opened gives an empty string, which lets the
// simulator's log be polled before it exists.
std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Standard output and error of one run.
struct ToolRun {
    int rc = -1;
    std::string out;
    std::string err;
};

// Keeps the two streams apart, since the tests compare the printed steps and the message boxes
// separately: standard output is captured directly, standard error goes through a file.
ToolRun tool(const std::vector<std::string>& args)
{
    // Every run uses this one file and the redirection empties it first, so err holds the messages
    // of the latest run only. Two runs at the same time would mix their messages.
    const std::string errFile = platform::programFolder() + "viewjob.err";
    const std::string command = "exec \"$0\" \"$@\" 2>\"" + errFile + "\"";
    std::vector<std::string> argv = {"/bin/sh", "-c", command, kTool};
    argv.insert(argv.end(), args.begin(), args.end());
    ToolRun r;
    const platform::ProcessResult p = platform::runProcess(argv, 300000, &r.out);
    EXPECT_TRUE(p.started);
    r.rc = p.exitCode;
    r.err = readText(errFile);
    return r;
}

// The simulator in the background: its port and, when stopped, its log.
class Simulator {
public:
    // Starts the simulator and waits until its log names the port. If that does not happen in
    // time, port() stays empty, so a test has to check it before use.
    explicit Simulator(const std::string& folder) : m_log(folder + "armsim.log")
    {
        fs::create_directories(folder + "store");
        std::string pid;
        // The shell puts the simulator in the background, prints its process id and ends, so
        // runProcess returns while the simulator goes on. Its output must go to the log: otherwise
        // it would mix with the id and keep the captured stream open.
        platform::runProcess({"/bin/sh", "-c", "\"$0\" --port 0 --store \"$1\" >\"$2\" 2>&1 & echo $!",
                              std::string(ORVEX_BIN_DIR) + "/armsim", folder + "store", m_log},
                             10000, &pid);
        m_pid = pid.substr(0, pid.find('\n'));
        // Up to 100 rounds of 50 ms, about 5 seconds. From a first line "port 4711" the five
        // characters "port " are skipped and the digits up to the line end are kept.
        for (int i = 0; i < 100 && m_port.empty(); ++i) {
            const std::string text = readText(m_log);
            if (text.rfind("port ", 0) == 0)
                m_port = text.substr(5, text.find('\n') - 5);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    // The kill sits in the destructor so that a test left early by a failed ASSERT still stops its
    // simulator.
    ~Simulator() { platform::runProcess({"kill", m_pid}, 10000); }
    const std::string& port() const { return m_port; }
    // Reads the file anew at each call, so a later call also sees what the simulator has written
    // since.
    std::string log() const { return readText(m_log); }

private:
    std::string m_log;
    std::string m_pid;
    std::string m_port;
};

// Gives each test an empty folder, a saved drawing of two lines and two devices, one for the ARM
// job path and one for the RD path, and removes the devices afterwards.
class ViewJobTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = platform::programFolder() + "viewjob/";
        // Files of an earlier test would spoil the checks that a file is absent, and would make
        // copy_file throw on an existing target.
        fs::remove_all(dir);
        fs::create_directories(dir);
        // The first line runs from (0,0) to (40,0), 40 mm; the second from (0,10) to (40,30), the
        // root of 1600 + 400 or about 44.7 mm. The preview test relies on these lengths.
        std::ofstream(dir + "two.dxf", std::ios::binary)
            << "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n62\n1\n10\n0\n20\n0\n11\n40\n21\n0\n"
               "0\nLINE\n8\n0\n62\n5\n10\n0\n20\n10\n11\n40\n21\n30\n0\nENDSEC\n0\nEOF\n";
        int rc = -1;
        runTool({"doc", "roundtrip", dir + "two.dxf", dir + "two.dru"}, rc);
        // A fatal failure in SetUp keeps the test body from running without its document.
        ASSERT_EQ(rc, 0);
        doc = dir + "two.dru";
        // Both hold the device's index in the list, not its id. The ARM device is created first,
        // and TearDown counts on that order.
        arm = createDevice("59140000", "ViewArm");
        rd = createDevice("90220000", "ViewRd");
    }
    void TearDown() override
    {
        int rc = -1;
        // Removed from the last so that the first index stays right.
        runTool({"device", "remove", rd}, rc);
        runTool({"device", "remove", arm}, rc);
    }
    // Creates the device, then looks it up by name in the printed list and returns the index that
    // starts its line. The name is searched with the tab before it, so it must begin a column; if
    // several lines match, the last one wins.
    std::string createDevice(const char* type, const char* name)
    {
        int rc = -1;
        runTool({"device", "create", "--type", type, "--name", name}, rc);
        EXPECT_EQ(rc, 0);
        std::istringstream list(runTool({"device", "list"}, rc));
        std::string index;
        for (std::string line; std::getline(list, line);)
            if (line.find(std::string("\t") + name) != std::string::npos)
                index = line.substr(0, line.find('\t'));
        EXPECT_FALSE(index.empty());
        return index;
    }
    std::string dir;
    std::string doc;
    std::string arm;
    std::string rd;
};

// Reads a job back with the job file reader, which must both get through it and find it sound. The
// reader's text goes to a file beside the job, with .txt added to the name.
void expectSound(const std::string& job)
{
    const std::wstring in = platform::fromUtf8(job);
    const std::wstring out = platform::fromUtf8(job + ".txt");
    CKArmJobFileReader reader(in.c_str(), out.c_str(), CKArmDumpAxes(), CKArmUnitFactors::standard());
    EXPECT_TRUE(reader.run()) << job;
    EXPECT_TRUE(reader.isSound()) << job;
}

} // namespace

// Sends the same drawing three times to one simulator, each time settling the job name in another
// way, and then compares the names that arrived.
TEST_F(ViewJobTool, DownloadArrivesUnderTheNameGiven)
{
    Simulator sim(dir);
    ASSERT_FALSE(sim.port().empty());
    const std::vector<std::string> target = {"--device", arm, "--port", sim.port(), "--no-ping"};
    // Adds the device and the simulator's port to each command, so the calls below show only what
    // differs between them.
    auto with = [&](std::vector<std::string> args) {
        args.insert(args.end(), target.begin(), target.end());
        return tool(args);
    };
    // Blanks only: asked again; the second text is taken.
    ToolRun r = with({"job", "run", "download", doc, "--text", "   ", "--text", "Panel A"});
    EXPECT_EQ(r.rc, 0) << r.err;
    // The question offers the file name as its default. Polling goes off before the job is sent
    // and comes on again after it; "run -" stands where a job written to a file shows its path.
    EXPECT_EQ(r.out, "ask \"Job Name:\" \"two.dru\" -> \"   \"\n"
                     "ask \"Job Name:\" \"two.dru\" -> \"Panel A\"\n"
                     "runner CKArmUTORQJobRunner\npolling off\nrun -\npolling on\n");
    // Cancel keeps the file name.
    r = with({"job", "run", "download", doc, "--text-cancel"});
    EXPECT_EQ(r.rc, 0) << r.err;
    // No question with ModifyName off.
    r = with({"job", "run", "download", doc, "--setting", "OPERTION/ModifyName=0"});
    // The --setting value is given for this run alone; the two runs before it did ask.
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.out.find("ask"), std::string::npos);
    // The simulator writes its log in its own process, so its last lines may come after the tool
    // has ended.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::string log = sim.log();
    // The numbers follow the order of arrival: file 1 has the typed name, file 2 the name kept on
    // Cancel and file 3 the name used without a question.
    EXPECT_NE(log.find("file 1 \"Panel A\""), std::string::npos) << log;
    EXPECT_NE(log.find("file 2 \"two.dru\""), std::string::npos) << log;
    EXPECT_NE(log.find("file 3 \"two.dru\""), std::string::npos) << log;
    EXPECT_NE(log.find("job 1 ok"), std::string::npos);
    EXPECT_NE(log.find("job 2 ok"), std::string::npos);
    EXPECT_NE(log.find("job 3 ok"), std::string::npos);
    EXPECT_EQ(log.find(" bad"), std::string::npos) << log;
}

TEST_F(ViewJobTool, ChecksRulesAndRefusals)
{
    // The plain drawing passes all three checks; the wide one further down changes just the first
    // answer.
    ToolRun r = tool({"job", "check", doc});
    EXPECT_EQ(r.out, "outside no\nbitmaps no\nareas no\n");
    r = tool({"job", "enabled", doc, "--device", arm});
    EXPECT_EQ(r.out, "download on\nrunsetting on\npreview on\nstart off\n");
    // The mode makes the difference for Start: the same RD device does start a job in another
    // test, where no --mode is given.
    r = tool({"job", "enabled", doc, "--device", rd, "--mode", "200"});
    EXPECT_EQ(r.out, "download off\nrunsetting off\npreview off\nstart off\n");
    // Start is off for the ARM device, as the list above shows, and running it anyway ends with
    // exit code 1 before a runner is named.
    r = tool({"job", "run", "start", doc, "--device", arm});
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.out, "disabled\n");
    // A drawing wider than the work area: refused before any runner.
    std::ofstream(dir + "wide.dxf", std::ios::binary)
        << "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n62\n1\n10\n0\n20\n0\n11\n9000\n21\n0\n0\nENDSEC\n0\nEOF\n";
    int rc = -1;
    runTool({"doc", "roundtrip", dir + "wide.dxf", dir + "wide.dru"}, rc);
    r = tool({"job", "check", dir + "wide.dru"});
    EXPECT_EQ(r.out, "outside yes\nbitmaps no\nareas no\n");
    r = tool({"job", "run", "preview", dir + "wide.dru", "--device", arm});
    EXPECT_EQ(r.rc, 1);
    // A runner would have printed its name, so the empty output shows that the refusal came first.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "box: The graph is outside of breadth.\n");
}

// Follows one drawing through Run Setting and Preview; the exact output pins which steps happen
// and in what order.
TEST_F(ViewJobTool, RunSettingOutputToFileAndPreview)
{
    ToolRun r = tool({"job", "run", "runsetting", doc, "--device", arm});
    EXPECT_EQ(r.rc, 0);
    // Without Output To File the command only opens its dialog: no name question, no runner.
    EXPECT_EQ(r.out, "dialog 203\n");
    // With Output To File: the selection into the dump file, polling left off.
    r = tool({"job", "run", "runsetting", doc, "--device", arm, "--output-to-file", "--select", "0", "--text-cancel"});
    EXPECT_EQ(r.rc, 0) << r.err;
    // Cancel answers the name question but does not stop the job. Unlike the download, the list
    // ends without "polling on".
    EXPECT_EQ(r.out, "ask \"Job Name:\" \"two.dru\" -> cancel\nrunner CKArmUTORQJobRunner\nselection\npolling off\nrun C:\\job.tmp\n");
    // The job's path is in Windows form, so mapPath has to turn it into the real one before the
    // file can be read.
    expectSound(platform::mapPath(L"C:\\job.tmp"));
    // Preview statistics: the selection (one 40 mm line) or the whole drawing.
    r = tool({"job", "run", "preview", doc, "--device", arm, "--select", "0", "--png", dir + "sel.png"});
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.out, "runner CKArmUTORQJobRunner\npreview\nstatistics\nselection\npolling off\nrun -\n");
    EXPECT_NE(r.err.find("box: Length of Light_on: 40mm;"), std::string::npos) << r.err;
    // A PNG file starts with one byte outside ASCII, followed by the letters PNG.
    EXPECT_EQ(readText(dir + "sel.png").substr(1, 3), "PNG");
    r = tool({"job", "run", "preview", doc, "--device", arm});
    // Both lines count now: 40 + 44.7 gives 84.7 mm, shown as 85.
    EXPECT_NE(r.err.find("box: Length of Light_on: 85mm;"), std::string::npos) << r.err;
}

// Previews the drawing once on each device with the archive on, then counts what was kept.
TEST_F(ViewJobTool, ArchiveOfSentJobs)
{
    const std::string archive = dir + "archive";
    fs::create_directories(archive);
    const std::vector<std::string> on = {"--setting", "OPERTION/SaveVruFile=1", "--setting", "OPERTION/SaveDruFile=1",
                                         "--setting", "OPERTION/SavePath=" + archive};
    // Preview is enough to fill the archive, and the RD device's job is kept under .VRU too,
    // although its offline files end in .rd.
    for (const std::string& device : {arm, rd}) {
        std::vector<std::string> args = {"job", "run", "preview", doc, "--device", device};
        args.insert(args.end(), on.begin(), on.end());
        ToolRun r = tool(args);
        EXPECT_EQ(r.rc, 0) << r.err;
        EXPECT_NE(r.out.find(".VRU\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(".dru\n"), std::string::npos) << r.out;
    }
    int vru = 0, dru = 0;
    for (const auto& e : fs::recursive_directory_iterator(archive)) {
        const std::string name = e.path().filename().string();
        // The length test comes first because substr would throw on a name shorter than four
        // characters; the comparison then adds 0 or 1.
        vru += name.size() > 4 && name.substr(name.size() - 4) == ".VRU";
        dru += name.size() > 4 && name.substr(name.size() - 4) == ".dru";
        // Only the ARM device's job goes through the ARM reader. The text file that expectSound
        // leaves beside it ends in .txt, so it cannot change the counts.
        if (name.rfind("ViewArm_two.dru_", 0) == 0 && name.substr(name.size() - 4) == ".VRU")
            expectSound(e.path().string());
    }
    // One of each kind per device.
    EXPECT_EQ(vru, 2);
    EXPECT_EQ(dru, 2);
    // Both archive settings off: no folder at all.
    fs::remove_all(archive);
    // The archive folder was removed just before, so if it exists after this run, the run made it
    // although only SavePath was given.
    tool({"job", "run", "preview", doc, "--device", arm, "--setting", "OPERTION/SavePath=" + archive});
    EXPECT_FALSE(fs::exists(archive));
}

TEST_F(ViewJobTool, StartOnTheVirtualRdControllerAndAnUnreachableOne)
{
    ToolRun r = tool({"job", "run", "start", doc, "--device", rd});
    EXPECT_EQ(r.rc, 0) << r.err;
    // The connection is made before the runner is chosen and closed after the run.
    EXPECT_EQ(r.out, "connect ok\nrunner CKRDLCrunnerbase\nstart-at-once\nrun -\nclose\n");
    // This is another run of the tool, so the started job must have been kept beyond the process
    // that started it.
    const std::string state = runTool({"rd", "controller", "show"}, r.rc);
    EXPECT_NE(state.find("started direct"), std::string::npos) << state;
    r = tool({"job", "run", "start", doc, "--device", rd, "--unreachable"});
    EXPECT_EQ(r.rc, 1);
    // A failed connection ends the command at once: no runner is named and there is nothing to
    // close.
    EXPECT_EQ(r.out, "connect failed\n");
    // The failure names the address the RD connection tried.
    EXPECT_EQ(r.err, "box: Connect failed (192.168.10.100)\n");
}

TEST_F(ViewJobTool, OfflineFileNamesAndFilters)
{
    // Two dots in the name show where the suggestion is cut: at the first one, so a.b.dru is
    // offered as "a", not "a.b".
    fs::copy_file(doc, dir + "a.b.dru");
    ToolRun r = tool({"job", "offline", dir + "a.b.dru", "--device", arm, "-o", dir + "out.VRU"});
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.out, "dialog save \"a\" \".VRU\" \"File (*.VRU)|*.VRU|All Files (*.*)|*.*||\" -> " + dir +
                         "out.VRU\nrunner CKArmUTORQJobRunner\nrun " + dir + "out.VRU\n");
    expectSound(dir + "out.VRU");
    r = tool({"job", "offline", doc, "--device", rd, "--cancel"});
    // The RD device changes the extension and the filter. After Cancel no runner follows.
    EXPECT_EQ(r.out, "dialog save \"two\" \".rd\" \"File (*.rd)|*.rd|All Files (*.*)|*.*||\" -> cancel\n");
}

// A job the RD compiler refuses (a dot grid turned by 30 degrees) is written
// by no command: each shows the refusal and exits 1.
TEST_F(ViewJobTool, ARefusedJobFailsEveryCommandThatCompilesIt)
{
    int rc = -1;
    runTool({"lgp", "gen", "dot", "m_dGridWidth=10", "m_dGridHeight=10", "m_iDotDirection=1", "m_iLGPMode=1",
             "m_dRowDistance=5", "-o", dir + "grid.lgp"},
            rc);
    ASSERT_EQ(rc, 0);
    // 0.866025 and 0.5 are the cosine and sine of 30 degrees, and the two values of 100 shift the
    // grid. The stream is a temporary, so the script is closed and complete before the tool reads
    // it.
    std::ofstream(dir + "turn.txt") << "select all\ntransform 0.866025 -0.5 100 0.5 0.866025 100\nsave\n";
    runTool({"doc", "edit", dir + "grid.lgp", dir + "turn.txt", "-o", dir + "turned.dru"}, rc);
    ASSERT_EQ(rc, 0);
    const std::string turned = dir + "turned.dru";
    const std::string out = dir + "out.rd";
    // An empty says matches any output, so that row rests on the exit code, the box and the absent
    // file alone.
    const struct {
        std::vector<std::string> args;
        const char* says;  // on standard output, beside the box
    } commands[] = {
        {{"job", "offline", turned, "--device", rd, "-o", out}, "run " },
        {{"job", "run", "preview", turned, "--device", rd}, "run -"},
        {{"job", "compile", turned, "--device", rd, "-o", out}, ""},
        {{"rd", "build", turned, "--device", rd, "-o", out}, "result refused"},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const ToolRun r = tool(c.args);
        EXPECT_EQ(r.rc, 1) << r.out;
        EXPECT_NE(r.err.find("box: "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("30.0 degrees"), std::string::npos) << r.err;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
        // The commands with -o share this path and none may write it, so a file left by one would
        // fail the rows after it as well.
        EXPECT_FALSE(fs::exists(out));
    }
    // The same grid unturned is written.
    const ToolRun r = tool({"job", "offline", dir + "grid.lgp", "--device", rd, "-o", out});
    // Same grid, device and output path as before, so the turn alone causes the refusals above.
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_TRUE(fs::exists(out));
}

// A job compiled for either compiler prints its size: the bytes of the job
// file written (the RD library writes its file itself, and its jobs were
// told as 0 bytes).
TEST_F(ViewJobTool, JobCompilePrintsTheSizeOfTheFileWritten)
{
    for (const std::string& device : {rd, arm}) {
        SCOPED_TRACE(device);
        // The device index in the name keeps the two jobs in separate files.
        const std::string out = dir + "compiled" + device;
        const ToolRun r = tool({"job", "compile", doc, "--device", device, "-o", out});
        EXPECT_EQ(r.rc, 0) << r.err;
        ASSERT_TRUE(fs::exists(out));
        // The comparison below would also hold for an empty file reported as 0 bytes; this bound
        // rules that out.
        EXPECT_GT(fs::file_size(out), 100u);
        EXPECT_EQ(r.out, "compiled \"two.dru\" " + std::to_string(fs::file_size(out)) + " bytes\n");
    }
}

TEST_F(ViewJobTool, SaveAndCloseInDocEdit)
{
    const std::string script = dir + "save.txt";
    // The answers stand before the command that asks for them. The first filesaveas picks a name
    // but is answered No, the second picks the same name and is answered Yes; the close at the
    // start meets a new, unchanged document and gets no answer.
    std::ofstream(script) << "close\n"
                             "answer file " + dir + "new.lgp\nanswer no\nfilesaveas\n"
                             "answer file " + dir + "new.lgp\nanswer yes\nfilesaveas\n";
    ToolRun r = tool({"doc", "edit", "--new", script});
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_NE(r.out.find("close: go on\n"), std::string::npos) << r.out;
    // No leaves the document as it was, still untitled and without a path.
    EXPECT_NE(r.out.find("[No]\n  title \"Untitled\" path \"\" modified no\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[Yes]\n  title \"new.lgp.dru\""), std::string::npos) << r.out;
    // The program's own extension is added to the typed name, so new.lgp becomes new.lgp.dru.
    EXPECT_TRUE(fs::exists(dir + "new.lgp.dru"));
    // An opened document always asks; Cancel in the save dialog cancels the close.
    std::ofstream(script) << "answer yes\nanswer file cancel\nclose\nanswer no\nclose\n";
    r = tool({"doc", "edit", doc, script});
    EXPECT_NE(r.out.find("-> cancel\nclose: cancelled\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[No]\nclose: go on\n"), std::string::npos) << r.out;
}

TEST_F(ViewJobTool, SystemLogPasswordAndSupportExport)
{
    // ARM: the controller's log dialog, no password.
    ToolRun r = tool({"service", "syslog", "--device", arm});
    EXPECT_EQ(r.out, "dialog 239\n");
    // RD: the password is exact.
    for (const char* wrong : {"QV7153", "qv7153 "}) {
        // One wrong text differs in case and the other only by a blank at the end, so neither case
        // folding nor trimming may be applied.
        r = tool({"service", "syslog", "--device", rd, "--text", wrong, "--folder", dir + "support"});
        EXPECT_NE(r.err.find("box: Password Error!"), std::string::npos) << wrong;
        // The folder is asked for only after the right password, even when one is given on the
        // command line.
        EXPECT_EQ(r.out.find("dialog folder"), std::string::npos);
    }
    // The export writes every part there is and names each part it lacks:
    // no communication log yet (no exchange so far), a part that cannot be
    // written (a folder where the document copy goes).
    struct Export {
        const char* folder;
        bool logThere, documentBlocked;
        const char* box;
    };
    // In order: no log and a free place for the copy, a log and a blocked place, a log and a free
    // place. Only the last may report plain success.
    const Export exports[] = {
        {"fresh", false, false,
         "box: Saved, except:\nthe communication log \"log.tmp\": there is none yet (no exchange with a controller so "
         "far)\n"},
        {"blocked", true, true, "box: Saved, except:\nthe copy of the document \"two.dru.dru\": it could not be written\n"},
        {"support", true, false, "box: Save Success\n"},
    };
    for (const Export& e : exports) {
        SCOPED_TRACE(e.folder);
        // The log lies in the program folder, outside the folder SetUp empties, so one left by an
        // earlier row or test has to go first.
        fs::remove(platform::programFolder() + "log.tmp");
        if (e.logThere)
            std::ofstream(platform::programFolder() + "log.tmp") << "log";
        const std::string log = dir + e.folder + "/log/";
        // A folder takes the copy's name, and the entry inside keeps it from being removed like an
        // empty one.
        if (e.documentBlocked)
            fs::create_directories(log + "two.dru.dru/inside");
        r = tool({"service", "syslog", "--device", rd, "--doc", doc, "--text", "qv7153", "--folder", dir + e.folder});
        // A missing part is told in the box but does not make the command fail.
        EXPECT_EQ(r.rc, 0);
        EXPECT_NE(r.err.find(e.box), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("qv7153"), std::string::npos);  // the password is never printed
        EXPECT_TRUE(fs::is_directory(log + "ini"));
        // When blocked, the name still exists as a folder, so the test asks for a regular file.
        EXPECT_EQ(fs::is_regular_file(log + "two.dru.dru"), !e.documentBlocked);
        EXPECT_EQ(fs::exists(log + "log.tmp"), e.logThere);
        if (e.logThere) {
            EXPECT_EQ(readText(log + "log.tmp"), "log");
        }
        EXPECT_GT(fs::file_size(log + "hardInfo.tmp"), 0u);
    }
    // Job File: this RD model is also an own controller, so it takes the ARM
    // reader; the shell's failure code shows its message.
    r = tool({"service", "jobfile", "--device", rd, "--open-result", "2"});
    EXPECT_EQ(r.out.rfind("reader CKArmJobFileReader\n", 0), 0u) << r.out;
    // The message is due only if the command got as far as opening a file, so it is checked under
    // that condition.
    if (r.out.find("open ") != std::string::npos) {
        EXPECT_NE(r.err.find("box: The specified file was not found."), std::string::npos) << r.err;
    }
    r = tool({"service", "cursor", "10", "20", "--device", arm});
    EXPECT_EQ(r.out, "(10.000, 20.000)\n");
}
