// orvextool with the feeding and two-head machines, run as a program: jobs
// of the GU-TORQ, G-TORQ, U-TORQ and U-NRTA devices that the dump reads, the
// numbered files of a grid, and the strips, cells, pairs and line crossings
// of a document.
#include "platform/path_map.h"
#include "platform/process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kTool = std::string(ORVEX_BIN_DIR) + "/orvextool";

std::string runTool(const std::vector<std::string>& args, int& exitCode)
{
    std::vector<std::string> argv = {kTool};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out;
    const platform::ProcessResult r = platform::runProcess(argv, 300000, &out);
    EXPECT_TRUE(r.started);
    exitCode = r.exitCode;
    return out;
}

// A closed 50 mm square at (x, y) of the drawing file (y up).
std::string square(double x, double y)
{
    auto n = [](double v) { return std::to_string(static_cast<int>(v)); };
    return "0\nLWPOLYLINE\n8\n0\n62\n1\n90\n4\n70\n1\n10\n" + n(x) + "\n20\n" + n(y) + "\n10\n" + n(x + 50) +
           "\n20\n" + n(y) + "\n10\n" + n(x + 50) + "\n20\n" + n(y + 50) + "\n10\n" + n(x) + "\n20\n" + n(y + 50) +
           "\n";
}

// Two squares 300 mm apart, saved as the program saves documents.
std::string twoSquares()
{
    const std::string dir = platform::programFolder();
    std::ofstream(dir + "squares.dxf", std::ios::binary)
        << "0\nSECTION\n2\nENTITIES\n" + square(0, 0) + square(300, 0) + "0\nENDSEC\n0\nEOF\n";
    int rc = -1;
    runTool({"doc", "roundtrip", dir + "squares.dxf", dir + "squares.dru"}, rc);
    EXPECT_EQ(rc, 0);
    return dir + "squares.dru";
}

std::string createDevice(int type)
{
    // Names are unique in the settings folder the tests share.
    static int made = 0;
    int rc = -1;
    std::string id = runTool({"device", "create", "--type", std::to_string(type), "--name",
                              "torq-" + std::to_string(type) + "-" + std::to_string(++made)},
                             rc);
    EXPECT_EQ(rc, 0);
    while (!id.empty() && (id.back() == '\n' || id.back() == '\r'))
        id.pop_back();
    return id;
}

} // namespace

TEST(OrvextoolTorq, JobsOfTheFourModelsDump)
{
    const std::string doc = twoSquares();
    const std::string dir = platform::programFolder();
    for (int type : {70140000, 68140000, 59140000, 66140000}) {
        SCOPED_TRACE(type);
        const std::string id = createDevice(type);
        const std::string out = dir + "torq" + std::to_string(type) + ".vru";
        int rc = -1;
        const std::string printed = runTool({"job", "compile", doc, "-o", out, "--device", id}, rc);
        ASSERT_EQ(rc, 0) << printed;
        EXPECT_EQ(printed, "compiled \"squares.dru\" " + std::to_string(fs::file_size(out)) + " bytes\n");
        const std::string dump = runTool({"jobdump", out}, rc);
        EXPECT_EQ(rc, 0);
        EXPECT_NE(dump.find("KMCMD_FILE_END"), std::string::npos);
    }
}

TEST(OrvextoolTorq, NumberedFilesLandUnderTheirNames)
{
    const std::string doc = twoSquares();
    const std::string home = platform::programFolder();
    const std::string id = createDevice(70140000);
    int rc = -1;
    runTool({"ini", "set", home + "ini/Device/" + id + "/TWYSetting.ini", "TWYSETTING", "MultiFileMode", "1"}, rc);
    ASSERT_EQ(rc, 0);
    fs::create_directories(home + "numbered");
    const std::string printed = runTool({"job", "compile", doc, "-o", home + "numbered/part.vru", "--device", id}, rc);
    ASSERT_EQ(rc, 0) << printed;
    const std::string file = home + "numbered/part0.vru";
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(printed, "compiled \"squares.dru0\" " + std::to_string(fs::file_size(file)) + " bytes " + file + "\n");
    runTool({"jobdump", file}, rc);
    EXPECT_EQ(rc, 0);
}

TEST(OrvextoolTorq, StripsCellsPairsAndLineCrossings)
{
    const std::string doc = twoSquares();
    const std::string id = createDevice(70140000);
    int rc = -1;
    // The squares lie at y 0..50 of the drawing.
    EXPECT_EQ(runTool({"pairs", doc, "--rule", "gu", "--device", id}, rc), "pair 0 1 distance 300.000\n");
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(runTool({"pairs", doc, "--rule", "u", "--min", "400", "--device", id}, rc), "single 0\nsingle 1\n");
    EXPECT_EQ(runTool({"linecross", doc, "--y", "25", "--device", id}, rc),
              "0.000 25.000\n50.000 25.000\n300.000 25.000\n350.000 25.000\n");
    const std::string strips = runTool({"strips", doc, "--device", id}, rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(strips, "strip 0 feed 50.000\n  path 0.000 0.000 50.000 50.000\n  path 300.000 0.000 350.000 50.000\n");
    const std::string cells = runTool({"cells", doc, "--device", id}, rc);
    EXPECT_EQ(cells, "cell 0 0\n  path 0.000 0.000 50.000 50.000\n  path 300.000 0.000 350.000 50.000\n");
    // Moved to the grid's origin, 0.01 mm inward.
    EXPECT_EQ(runTool({"cells", doc, "--to-origin", "--device", id}, rc),
              "cell 0 0\n  path 0.010 0.010 50.010 50.010\n  path 300.010 0.010 350.010 50.010\n");
    runTool({"pairs", doc, "--rule", "x"}, rc);
    EXPECT_EQ(rc, 2);
    runTool({"linecross", doc}, rc);
    EXPECT_EQ(rc, 2);
}

// An empty document: the base compiler writes its job (the header, no
// body); the GU-TORQ, G-TORQ and U-TORQ compilers write no job at all for
// it, which the compile and Save As Offline File tell (the compiler's box,
// then the file not written) with exit 1, leaving no file.
TEST(OrvextoolTorq, AnEmptyDrawingIsToldWhereNoJobIsWritten)
{
    const std::string dir = platform::programFolder() + "empty-torq/";
    fs::remove_all(dir);
    fs::create_directories(dir);
    int rc = -1;
    runTool({"doc", "new", dir + "empty.dru"}, rc);
    ASSERT_EQ(rc, 0);
    const auto said = [&](const std::vector<std::string>& args, int& exitCode) {
        std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1", kTool};
        argv.insert(argv.end(), args.begin(), args.end());
        std::string out;
        const platform::ProcessResult r = platform::runProcess(argv, 300000, &out);
        EXPECT_TRUE(r.started);
        exitCode = r.exitCode;
        return out;
    };
    struct Model {
        int type;
        bool writes;
    };
    for (const Model m : {Model{59130000, true}, Model{70140000, false}, Model{68140000, false},
                          Model{59140000, false}}) {
        SCOPED_TRACE(m.type);
        const std::string id = createDevice(m.type);
        for (const char* command : {"compile", "offline"}) {
            SCOPED_TRACE(command);
            const std::string out = dir + command + std::to_string(m.type) + ".vru";
            const std::string text = said({"job", command, dir + "empty.dru", "--device", id, "-o", out}, rc);
            if (m.writes) {
                EXPECT_EQ(rc, 0) << text;
                EXPECT_GT(fs::file_size(out), 0u);
                continue;
            }
            EXPECT_EQ(rc, 1) << text;
            EXPECT_NE(text.find("box: The drawing holds no element: no job was written."), std::string::npos) << text;
            EXPECT_NE(text.find(std::string("job ") + command + ": no job written to " + out), std::string::npos)
                << text;
            EXPECT_FALSE(fs::exists(out));
        }
    }
}
