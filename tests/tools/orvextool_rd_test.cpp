// orvextool rd run as a program: an RD device of the settings folder, a
// document built as an offline job and dumped, downloaded into the virtual
// controller (also with a failing download), the path written as a cut
// block, a cancel leaving no file, damaged job files, and the controller's state shown and set.
#include "platform/path_map.h"
#include "platform/process.h"
#include "rdcam/job_format.h"
#include "tools/tool_steps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using toolsteps::runTool;

std::string readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class OrvextoolRd : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = platform::programFolder();
        int rc = -1;
        runTool({"rd", "controller", "set", "reset"}, rc);
        ASSERT_EQ(rc, 0);
        if (!std::filesystem::exists(dir + "rd.dru")) {
            // The RD device is device 0 and the current one.
            toolsteps::freshSettingsFolder();
            runTool({"device", "create", "--type", "52220000", "--name", "rdtool", "--ip", "192.168.10.100"}, rc);
            ASSERT_EQ(rc, 0);
            std::ofstream(dir + "rd.dxf", std::ios::binary)
                << "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n62\n1\n10\n0\n20\n0\n11\n40\n21\n0\n0\nENDSEC\n0\nEOF\n";
            runTool({"doc", "roundtrip", dir + "rd.dxf", dir + "rd.dru"}, rc);
            ASSERT_EQ(rc, 0);
        }
        doc = dir + "rd.dru";
    }
    std::string dir;
    std::string doc;
};

TEST_F(OrvextoolRd, OfflineBuildDumpsAndDamageIsExitTwo)
{
    int rc = -1;
    const std::string out = dir + "rd_frame.rd";
    EXPECT_EQ(runTool({"rd", "build", doc, "-o", out, "--frame"}, rc), "result written\n");
    EXPECT_EQ(rc, 0);
    const std::string dump = runTool({"rd", "dump", out}, rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(dump.rfind("wSetRefPointMode 0\nwStrtProcess\nwSetFeedRepeat 0 0\n", 0), 0u) << dump;
    EXPECT_NE(dump.find("wPListMaxLayer "), std::string::npos);

    std::string bytes = readBytes(out);
    bytes.insert(bytes.size() / 2, "x");
    std::ofstream(dir + "rd_damaged.rd", std::ios::binary) << bytes;
    EXPECT_EQ(runTool({"rd", "dump", dir + "rd_damaged.rd"}, rc), "");
    EXPECT_EQ(rc, 2);

    // Without --frame the whole job: the line as a cut block of its layer.
    std::filesystem::remove(out);
    EXPECT_EQ(runTool({"rd", "build", doc, "-o", out}, rc), "result written\n");
    EXPECT_EQ(rc, 0);
    const std::string whole = runTool({"rd", "dump", out}, rc);
    EXPECT_NE(whole.find("wArrayStrt 1\nwArrayMinPoint 0 0\nwArrayMaxPoint 40 0\nwSetWorkMode 0\nwSetLayerNum 1\n"),
              std::string::npos)
        << whole;
    EXPECT_NE(whole.find("wEnLaserTube 1 0\nwMoveTo 0 0\nwLineTo 40 0\nwArrayEnd\n"), std::string::npos) << whole;
    // A cancel while the path is written leaves no file.
    std::filesystem::remove(out);
    EXPECT_EQ(runTool({"rd", "build", doc, "-o", out, "--cancel-at", "50"}, rc), "result cancelled\n");
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(OrvextoolRd, DownloadIntoTheVirtualController)
{
    int rc = -1;
    EXPECT_EQ(runTool({"rd", "download", doc, "--frame", "--text", "J1"}, rc), "connect ok\nresult downloaded\n");
    EXPECT_EQ(rc, 0);
    std::string show = runTool({"rd", "controller", "show"}, rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(show.rfind("status 0 0 0 0 0\ndoc 1 4a31 \"J1\" ", 0), 0u) << show;
    EXPECT_NE(show.find(" complete\ndirect 0 none\nstarted none\n"), std::string::npos) << show;
    const std::string saved = dir + "rd_doc1.rd";
    runTool({"rd", "controller", "doc", "1", "-o", saved}, rc);
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(rdcam::checkJobFile(readBytes(saved), nullptr, nullptr));

    // The first block refused: the download fails, the offline copy is
    // declined, the calls show the failing status.
    const std::string calls =
        runTool({"rd", "download", doc, "--frame", "--fail", "RD_WritePort@1", "--answer", "cancel", "--calls"}, rc);
    EXPECT_EQ(rc, 1);
    EXPECT_NE(calls.find("rd RD_StrtDownFile \"rd.dru\"\n"), std::string::npos) << calls;
    EXPECT_NE(calls.find(" -> 9\n"), std::string::npos);
    EXPECT_NE(calls.find("\nrd RD_Close\nconnect ok\nresult failed\n"), std::string::npos) << calls;

    // Start writes the job straight into the controller.
    EXPECT_EQ(runTool({"rd", "start", doc, "--frame"}, rc), "connect ok\nresult started\n");
    show = runTool({"rd", "controller", "show"}, rc);
    EXPECT_NE(show.find("\nstarted direct\n"), std::string::npos) << show;
}

TEST_F(OrvextoolRd, ControllerStateIsSetAndKept)
{
    int rc = -1;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"status", "0,1,0,0,7"}, {"add-doc", "A", "B"}, {"delete-doc", "1"},
          {"para", "1031", "80.5"}, {"counter", "xlength", "12.25"}, {"version", "V 2"}, {"job-ms", "1500"}}) {
        std::vector<std::string> all = {"rd", "controller", "set"};
        all.insert(all.end(), args.begin(), args.end());
        runTool(all, rc);
        EXPECT_EQ(rc, 0) << args[0];
    }
    runTool({"rd", "controller", "set", "para", "99999", "1"}, rc);
    EXPECT_EQ(rc, 1);
    runTool({"rd", "controller", "set", "delete-doc", "5"}, rc);
    EXPECT_EQ(rc, 2);
    const std::string show = runTool({"rd", "controller", "show"}, rc);
    EXPECT_EQ(show.rfind("status 0 1 0 0 7\ndoc 1 42 \"B\" ", 0), 0u) << show;
    for (const char* line : {"\ncounter xlength 12.25\n", "\nversion \"V 2\"\n", "\njob-ms 1500\n", "\npara 1031 80.5\n"})
        EXPECT_NE(show.find(line), std::string::npos) << line;
    // A damaged state file is reported and kept.
    const std::string state = dir + "rdcam/controller.txt";
    std::ofstream(state, std::ios::binary | std::ios::app) << "nonsense\n";
    const std::string before = readBytes(state);
    runTool({"rd", "controller", "show"}, rc);
    EXPECT_EQ(rc, 1);
    runTool({"rd", "controller", "set", "job-ms", "1"}, rc);
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(readBytes(state), before);
}

// nan and inf are refused where they are taken: a clear message, exit 2,
// and the state file as it was (the controller would refuse one holding
// them and lock every later call). A count or time must be whole.
TEST_F(OrvextoolRd, NonFiniteValuesAreRefusedAndNothingIsWritten)
{
    int rc = -1;
    runTool({"rd", "controller", "set", "para", "1031", "80.5"}, rc);
    ASSERT_EQ(rc, 0);
    const std::string state = dir + "rdcam/controller.txt";
    const std::string before = readBytes(state);
    const struct {
        std::vector<std::string> args;
        const char* said;
    } cases[] = {
        {{"para", "1031", "nan"}, "rd controller set para: the value must be a finite number, not nan"},
        {{"para", "1031", "inf"}, "rd controller set para: the value must be a finite number, not inf"},
        {{"para", "1031", "-infinity"}, "rd controller set para: the value must be a finite number, not -infinity"},
        {{"counter", "xlength", "nan"}, "rd controller set counter: the value must be a finite number, not nan"},
        {{"counter", "open", "1e12"}, "rd controller set counter: open must be a whole number, not 1e12"},
        {{"counter", "work", "2.5"}, "rd controller set counter: work must be a whole number, not 2.5"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"rd", "controller", "set"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const std::string said =
            toolsteps::runCommand({"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1", toolsteps::kTool}, args, rc);
        EXPECT_EQ(rc, 2) << c.said;
        EXPECT_EQ(said, std::string("orvextool: ") + c.said + "\n");
        EXPECT_EQ(readBytes(state), before) << c.said;
    }
    const std::string show = runTool({"rd", "controller", "show"}, rc);
    EXPECT_EQ(rc, 0) << "the controller still reads its state";
    EXPECT_NE(show.find("\npara 1031 80.5\n"), std::string::npos) << show;
}

} // namespace

TEST_F(OrvextoolRd, EngravingAreaJobAndItsPreview)
{
    int rc = -1;
    const std::string area = dir + "rd_area.dru";
    runTool({"doc", "new", dir + "rd_empty.dru"}, rc);
    ASSERT_EQ(rc, 0);
    std::ofstream(dir + "rd_area.txt")
        << "add CKPath(clr=0,sx=10,sy=10,sl=CKObList(e=CKLineTo(x=40,y=10),e=CKLineTo(x=40,y=30),"
           "e=CKLineTo(x=10,y=30),e=CKLineTo(x=10,y=10)))\nselect all\narea define\nsave\n";
    runTool({"doc", "edit", dir + "rd_empty.dru", dir + "rd_area.txt", "-o", area}, rc);
    ASSERT_EQ(rc, 0);
    const std::string out = dir + "rd_area.rd";
    std::filesystem::remove(out);
    EXPECT_EQ(runTool({"rd", "build", area, "-o", out}, rc), "result written\n");
    const std::string dump = runTool({"rd", "dump", out}, rc);
    // One vector scan block of the engraving layer: 20 mm at the layer's
    // 500 dpi is 394 lines of one span each.
    EXPECT_NE(dump.find("wArrayMinPoint 10 10\nwArrayMaxPoint 40 30\nwSetWorkMode 1\n"), std::string::npos) << dump;
    size_t lines = 0;
    for (size_t at = dump.find("wLineTo"); at != std::string::npos; at = dump.find("wLineTo", at + 1))
        ++lines;
    EXPECT_EQ(lines, 394u);

    // The preview: every pause printed, the picture and the job kept.
    const std::string png = dir + "rd_area.png";
    const std::string kept = dir + "rd_area_kept.rd";
    std::filesystem::remove(png);
    const std::string shown = runTool({"rd", "preview", area, "--png", png, "--delay", "5", "--sleeps",
                                       "--keep-job", kept},
                                      rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(shown.rfind("sleep 5\n", 0), 0u);
    EXPECT_EQ(shown.substr(shown.size() - 17), "result previewed\n");
    EXPECT_GT(std::count(shown.begin(), shown.end(), '\n'), 700);
    EXPECT_TRUE(std::filesystem::exists(png));
    // The kept job carries the same scan block (a preview writes no layer
    // table).
    const std::string keptDump = runTool({"rd", "dump", kept}, rc);
    EXPECT_EQ(rc, 0);
    auto block = [](const std::string& d) {
        const size_t from = d.find("wArrayStrt 2\n");
        return from == std::string::npos ? std::string() : d.substr(from);
    };
    EXPECT_FALSE(block(dump).empty());
    EXPECT_EQ(block(keptDump), block(dump));
    // No picture named: a usage error.
    runTool({"rd", "preview", area}, rc);
    EXPECT_EQ(rc, 2);
}

TEST_F(OrvextoolRd, BothHeadsPairIdenticalShapes)
{
    int rc = -1;
    // Both heads, the spacing as the head distance.
    const std::string ini = dir + "ini/Device/0/RDOtherSetting.ini";
    const std::string kept = readBytes(ini);
    ASSERT_FALSE(kept.empty());
    std::string changed = kept;
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"EnableBothHead=0", "EnableBothHead=1"},
                                   {"BothHeadHalf=1", "BothHeadHalf=0"}}) {
        const size_t at = changed.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        changed.replace(at, from.size(), to);
    }
    std::ofstream(ini, std::ios::binary | std::ios::trunc) << changed;
    const std::string twins = dir + "rd_twins.dru";
    runTool({"doc", "new", dir + "rd_empty2.dru"}, rc);
    std::ofstream(dir + "rd_twins.txt")
        << "add CKPath(clr=0,sx=10,sy=10,sl=CKObList(e=CKLineTo(x=30,y=10),e=CKLineTo(x=30,y=30),"
           "e=CKLineTo(x=10,y=30),e=CKLineTo(x=10,y=10)))\n"
           "add CKPath(clr=0,sx=210,sy=10,sl=CKObList(e=CKLineTo(x=230,y=10),e=CKLineTo(x=230,y=30),"
           "e=CKLineTo(x=210,y=30),e=CKLineTo(x=210,y=10)))\nsave\n";
    runTool({"doc", "edit", dir + "rd_empty2.dru", dir + "rd_twins.txt", "-o", twins}, rc);
    const std::string out = dir + "rd_twins.rd";
    const std::string result = runTool({"rd", "build", twins, "-o", out}, rc);
    const std::string dump = runTool({"rd", "dump", out}, rc);
    std::ofstream(ini, std::ios::binary | std::ios::trunc) << kept;
    EXPECT_EQ(result, "result written\n");
    // One block cut by both heads 200 mm apart; the twin is not cut alone.
    EXPECT_NE(dump.find("wEnLaserTube 1 1\nwMoveTo 10 10\nwSetAxisVel 1e+05\nwAxisMove 3 116.5 0 0\n"),
              std::string::npos)
        << dump;
    EXPECT_EQ(dump.find("wMoveTo 210 10"), std::string::npos);
}
