// orvextool job and the main job script run as programs: a two-layer document
// compiled into an offline job that dumps with every sum right, a cancelled
// compile that leaves nothing behind, and scripts/run on a fresh settings
// folder against the controller simulator.
#include "orvex/armctl/arm_job_file_reader.h"
#include "platform/codepage.h"
#include "platform/message_box.h"
#include "platform/path_map.h"
#include "platform/process.h"
#include "tools/tool_steps.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using toolsteps::runTool;

// A file that cannot be opened gives an empty string, so a comparison with expected content fails
// by itself.
std::string readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Two lines in two colours (red and blue), the least a drawing file needs.
const char* kTwoLayers = "0\nSECTION\n2\nENTITIES\n"
                         "0\nLINE\n8\n0\n62\n1\n10\n0\n20\n0\n11\n40\n21\n0\n"
                         "0\nLINE\n8\n0\n62\n5\n10\n0\n20\n10\n11\n40\n21\n30\n"
                         "0\nENDSEC\n0\nEOF\n";

// The document of two layers saved as the program saves it.
std::string twoLayerDocument()
{
    // Writes the drawing as DXF and lets the tool convert it, so the compile tests start from a
    // document the tool itself has written. Calling it again overwrites both files.
    const std::string dir = platform::programFolder();
    std::ofstream(dir + "two.dxf", std::ios::binary) << kTwoLayers;
    int rc = -1;
    runTool({"doc", "roundtrip", dir + "two.dxf", dir + "two.dru"}, rc);
    EXPECT_EQ(rc, 0);
    return dir + "two.dru";
}

// Reads a job back: every command sum and the file sum must be right.
void expectSoundJob(const std::string& job)
{
    // The list of shown boxes outlives a single call, so it is emptied first; the last check then
    // speaks for this job alone.
    platform::clearShownMessageBoxes();
    // The wide paths are kept in named strings so that the pointers handed to the reader stay
    // valid until the function ends. The text dump lands next to the job, with .txt appended.
    const std::wstring in = platform::fromUtf8(job);
    const std::wstring out = platform::fromUtf8(job + ".txt");
    CKArmJobFileReader reader(in.c_str(), out.c_str(), CKArmDumpAxes(), CKArmUnitFactors::standard());
    EXPECT_TRUE(reader.run()) << job;
    EXPECT_TRUE(reader.isSound()) << job;
    // The running sum can be wider than the stored one, so just its low 16 bits are compared.
    EXPECT_EQ(static_cast<int>(reader.getCalculatedSum() & 0xFFFF), reader.getReadSum());
    EXPECT_TRUE(platform::shownMessageBoxes().empty());
}

} // namespace

TEST(OrvextoolJob, TwoLayerDocumentCompilesAndDumps)
{
    const std::string doc = twoLayerDocument();
    const std::string out = platform::programFolder() + "two.vru";
    int rc = -1;
    const std::string png = platform::programFolder() + "two.png";
    const std::string printed = runTool({"job", "compile", doc, "-o", out, "--preview", png}, rc);
    ASSERT_EQ(rc, 0) << printed;
    const std::string bytes = readBytes(out);
    // Comparing the whole output pins three things: the document's name without its folder, the
    // size of the file on disk, and the absence of further lines.
    EXPECT_EQ(printed, "compiled \"two.dru\" " + std::to_string(bytes.size()) + " bytes\n");
    // The .part file beside the target must be gone once the compile has succeeded.
    EXPECT_FALSE(fs::exists(out + ".part"));
    // A PNG file starts with one non-text byte followed by the letters PNG, hence the offset of 1.
    EXPECT_EQ(readBytes(png).substr(1, 3), "PNG");
    // The name in the file start, two elements written, the file size.
    ASSERT_GT(bytes.size(), 600u);
    // The explicit length 9 keeps the two zero bytes after the seven letters, which a plain C
    // string would drop; the name must end in zeros inside the file.
    EXPECT_EQ(bytes.substr(512 + 16, 9), std::string("two.dru\0\0", 9));
    // The cast matters because char may be signed, and a count above 127 would then compare as
    // negative.
    EXPECT_EQ(static_cast<unsigned char>(bytes[512 + 12]), 2u);
    // The size is stored with its lowest byte first, in bytes 516 to 519. The top byte is widened
    // to 32 unsigned bits before the shift, since shifting a promoted int by 24 could run into the
    // sign bit.
    const uint32_t size = static_cast<uint8_t>(bytes[516]) | static_cast<uint8_t>(bytes[517]) << 8 |
                          static_cast<uint8_t>(bytes[518]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(bytes[519])) << 24;
    EXPECT_EQ(size, bytes.size());
    expectSoundJob(out);

    // Reads the same job through the command line as well; the two lines of the drawing appear as
    // curves 0 and 1.
    const std::string dump = runTool({"jobdump", out}, rc);
    EXPECT_EQ(rc, 0);
    EXPECT_NE(dump.find("KMCMD_CLOSE_CURVE_NO: Index=0"), std::string::npos);
    EXPECT_NE(dump.find("KMCMD_CLOSE_CURVE_NO: Index=1"), std::string::npos);
    EXPECT_NE(dump.find("KMCMD_FILE_END"), std::string::npos);
}

TEST(OrvextoolJob, FailedCompileLeavesNothingBehind)
{
    const std::string doc = twoLayerDocument();
    const std::string dir = platform::programFolder();
    // The extra arguments go at the end of the command, so the output path keeps its position in
    // the argument list for both cases.
    struct Case {
        const char* name;
        std::vector<std::string> args;
    } cases[] = {
        // The progress listener cancels at once.
        {"cancel", {"--cancel-at", "0"}},
        // No such device.
        {"device", {"--device", "77"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An earlier job at the path stays as it was; a new path gets nothing.
        const std::string earlier = dir + "earlier.vru";
        // Rewritten for each case, so the second case does not depend on what the first left
        // there.
        std::ofstream(earlier, std::ios::binary) << "an earlier job";
        std::vector<std::string> args = {"job", "compile", doc, "-o", earlier};
        args.insert(args.end(), c.args.begin(), c.args.end());
        int rc = -1;
        // A failed compile must print nothing in the captured output; the exit code alone reports
        // it here.
        EXPECT_EQ(runTool(args, rc), "");
        EXPECT_EQ(rc, 1);
        EXPECT_EQ(readBytes(earlier), "an earlier job");
        EXPECT_FALSE(fs::exists(earlier + ".part"));
        const std::string fresh = dir + "fresh.vru";
        // Index 4 is the path after -o: job, compile, the document and -o take 0 to 3.
        args[4] = fresh;
        runTool(args, rc);
        EXPECT_EQ(rc, 1);
        EXPECT_FALSE(fs::exists(fresh));
        EXPECT_FALSE(fs::exists(fresh + ".part"));
    }
    int rc = -1;
    // A missing -o and an unknown subcommand are usage errors and give 2, while a compile that
    // started and failed gives 1.
    runTool({"job", "compile", doc}, rc);
    EXPECT_EQ(rc, 2);
    runTool({"job", "download", doc}, rc);
    EXPECT_EQ(rc, 2);
}

TEST(OrvextoolJob, MainJobOnAFreshSettingsFolder)
{
    const std::string home = platform::programFolder() + "main-job-home";
    // The script has to create its settings itself, so a folder left by an earlier run is removed
    // first.
    fs::remove_all(home);
    const std::string script = std::string(ORVEX_TEST_DATA) + "/../../scripts/run";
    const char* oldHome = std::getenv("ORVEX_HOME");
    // The value is copied before setenv is called, because setenv may invalidate the pointer that
    // getenv returned.
    const std::string savedHome = oldHome != nullptr ? oldHome : "";
    setenv("ORVEX_HOME", home.c_str(), 1);
    setenv("ORVEX_BIN_DIR", ORVEX_BIN_DIR, 1);
    std::string out;
    const platform::ProcessResult r = platform::runProcess({"bash", script}, 300000, &out);
    // This comes before the assertions on purpose: a failing ASSERT leaves the test at once, and
    // later tests in this process would inherit the changed home.
    setenv("ORVEX_HOME", savedHome.c_str(), 1);
    unsetenv("ORVEX_BIN_DIR");
    ASSERT_TRUE(r.started);
    ASSERT_EQ(r.exitCode, 0) << out;

    // The simulator's file and job lines, then exactly three lines.
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 5u) << out;
    const std::string head = "file 1 \"panel.dxf\" ";
    ASSERT_EQ(lines[0].rfind(head, 0), 0u) << lines[0];
    // The 9 is the length of " complete". The check leaves at least one character for the byte
    // count and keeps the unsigned subtraction below from wrapping round.
    ASSERT_GT(lines[0].size(), head.size() + 9);
    // Cuts out what stands between head and " complete": a line ending in 1234 complete gives
    // "1234". The same count must then appear in the simulator's summary and match the size of the
    // stored copy.
    const std::string bytes = lines[0].substr(head.size(), lines[0].size() - head.size() - 9);
    EXPECT_EQ(lines[0].substr(lines[0].size() - 9), " complete");
    EXPECT_EQ(lines[1], "job 1 ok");
    EXPECT_EQ(lines[2], "armsim received \"panel.dxf\": " + bytes + " bytes, sums verified");
    // The script prints resolved paths, so the expected ones are resolved too. canonical needs an
    // existing folder, which holds once the run has succeeded.
    const std::string copy = fs::canonical(home).string() + "/run/store/1.bin";
    EXPECT_EQ(lines[3], "received copy: " + copy);
    EXPECT_EQ(lines[4], "preview: " + fs::canonical(home).string() + "/run/panel-preview.png");
    EXPECT_EQ(std::to_string(fs::file_size(copy)), bytes);
    expectSoundJob(copy);
    // A PNG: its signature.
    EXPECT_EQ(readBytes(fs::canonical(home).string() + "/run/panel-preview.png").substr(1, 3), "PNG");
}

TEST(OrvextoolJob, EveryOwnControllerModelCompilesThroughTheFactory)
{
    const std::string doc = twoLayerDocument();
    int rc = -1;
    // Each model's device; its number from the list ("N<TAB>CODE<TAB>MODEL<TAB>NAME[<TAB>*]").
    const char* codes[] = {"57140000", "43140000", "64140000", "65140000", "58140000", "66140000",
                           "59140000", "68140000", "90140000"};
    for (const char* code : codes) {
        runTool({"device", "create", "--type", code, "--name", std::string("M") + code}, rc);
        ASSERT_EQ(rc, 0) << code;
        std::istringstream list(runTool({"device", "list"}, rc));
        std::string index;
        for (std::string line; std::getline(list, line);) {
            // The tabs on both sides make the code match as a whole column; the device's name also
            // contains the code, but after an M. If several lines match, the last one counts.
            if (line.find(std::string("\t") + code + "\t") != std::string::npos)
                index = line.substr(0, line.find('\t'));
        }
        ASSERT_FALSE(index.empty()) << code;
        const std::string out = platform::programFolder() + "model" + code + ".vru";
        const std::string printed = runTool({"job", "compile", doc, "-o", out, "--device", index}, rc);
        EXPECT_EQ(rc, 0) << code << ": " << printed;
        // file_size throws for a missing file, so 0 is used instead and the comparison fails with
        // the tool's output in the message.
        EXPECT_EQ(printed, "compiled \"two.dru\" " + std::to_string(fs::exists(out) ? fs::file_size(out) : 0) +
                               " bytes\n")
            << code;
        expectSoundJob(out);
        // The device is removed before the next one is created, so the list does not grow from
        // model to model.
        runTool({"device", "remove", index}, rc);
        EXPECT_EQ(rc, 0);
    }
}

// Maps type codes to the class name the tool prints. The mapping is not one to one: 66140000 and
// 59140000 share a class, while 59130000 and 59140000 differ.
TEST(OrvextoolJob, RunnerTypePrintsTheFactorysClass)
{
    const std::pair<const char*, const char*> rows[] = {
        {"90220000", "CKRDLCrunnerbase\n"},    {"58130000", "CKArmRGDJobRunner\n"},
        {"66140000", "CKArmUTORQJobRunner\n"}, {"64140000", "CKArmJOVJobRunner\n"},
        {"47140000", "CKArmXABJobRunner\n"},   {"65140000", "CKArmMetalJobRunner\n"},
        {"57140000", "CKArmFYNJobRunner\n"},   {"68140000", "CKArmGTORQJobRunner\n"},
        {"70140000", "CKArmGUTORQJobRunner\n"}, {"59140000", "CKArmUTORQJobRunner\n"},
        {"59130000", "CKArmRunnerBase\n"},
    };
    int rc = -1;
    for (const auto& [code, printed] : rows) {
        EXPECT_EQ(runTool({"runner", "--type", code}, rc), printed) << code;
        EXPECT_EQ(rc, 0);
    }
    // A type that is not a number counts as a usage error, hence 2.
    runTool({"runner", "--type", "x"}, rc);
    EXPECT_EQ(rc, 2);
}
