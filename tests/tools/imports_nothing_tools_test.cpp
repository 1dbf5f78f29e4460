// Every tool command that imports or opens a foreign drawing, on files that
// give no drawing: cut after their header (DXF, AI), a stitch file of bad
// records or of no stitches, a plotter file that only sets up the plotter,
// a file of no bytes, one that is not there. One rule for all: exit 1,
// "FILE: no drawing imported" on standard error (a file not there may be
// told as not found), nothing written. A file
// that holds a drawing imports as before.
#include "platform/path_map.h"
#include "platform/process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kData = ORVEX_TEST_DATA;

std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The file's bytes up to the end of the first line that starts with `mark`.
std::string cutAfter(const std::string& path, const std::string& mark)
{
    const std::string bytes = fileBytes(path);
    size_t at = bytes.find("\n" + mark);
    EXPECT_NE(at, std::string::npos) << mark << " in " << path;
    at = bytes.find('\n', at + 1);
    return bytes.substr(0, at + 1);
}

struct ToolRun {
    int exitCode = -1;
    std::string err;
};

ToolRun run(const std::vector<std::string>& args, const std::string& errFile)
{
    std::vector<std::string> argv = {"/bin/sh", "-c", "err=$1; shift; exec \"$0\" \"$@\" 2>\"$err\" >/dev/null",
                                     std::string(ORVEX_BIN_DIR) + "/" + args.front(), errFile};
    argv.insert(argv.end(), args.begin() + 1, args.end());
    const platform::ProcessResult r = platform::runProcess(argv, 240000);
    EXPECT_TRUE(r.started);
    return {r.exitCode, fileBytes(errFile)};
}

} // namespace

TEST(ImportsNothing, EveryImporterTellsADrawingItDidNotGet)
{
    const std::string dir = platform::programFolder() + "imports-nothing/";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const auto make = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(dir + name, std::ios::binary) << bytes;
        return dir + name;
    };
    const std::string stitchHeader = fileBytes(kData + "/dst/stitches.dst").substr(0, 512);
    const std::string badRecord("\x00\x00\x00", 3), endRecord("\x00\x00\xF3", 3);
    const std::vector<std::string> nothing = {
        make("header-only.dxf", cutAfter(kData + "/dxf/shapes.dxf", "ENDSEC")),
        make("cut.ai", cutAfter(kData + "/ai/graph.ai", "%%EndSetup")),
        make("bad-records.dst", stitchHeader + badRecord + badRecord + badRecord + endRecord),
        kData + "/dst/short.dst",
        make("setup-only.plt", "IN;SP1;PU;"),
        make("setup-only.hpg", "IN;SP1;PU;"),
        make("no-bytes.dxf", ""),
        dir + "missing.dxf",
    };
    // The commands, "@IN" the input and "@OUT" a file each must not write.
    const std::vector<std::vector<std::string>> importers = {
        {"shapetool", "import", "@IN", "-o", "@OUT.txt"},
        {"orvextool", "import", "@IN", "-o", "@OUT.dru"},
        {"orvextool", "import", "--open", "@IN", "-o", "@OUT.dru"},
        {"orvextool", "doc", "roundtrip", "@IN", "@OUT.dru"},
        {"orvextool", "view", "render", "@IN", "-o", "@OUT.png"},
    };
    const auto argsFor = [&](const std::vector<std::string>& importer, const std::string& in, const std::string& out) {
        std::vector<std::string> args;
        for (std::string a : importer) {
            if (a == "@IN")
                a = in;
            else if (a.rfind("@OUT", 0) == 0)
                a = out + a.substr(4);
            args.push_back(a);
        }
        return args;
    };
    for (const std::vector<std::string>& importer : importers) {
        for (const std::string& in : nothing) {
            SCOPED_TRACE(importer[0] + " " + importer[1] + " " + fs::path(in).filename().string());
            const ToolRun r = run(argsFor(importer, in, dir + "out"), dir + "run.err");
            EXPECT_EQ(r.exitCode, 1) << r.err;
            // A file that is not there may also be told as a file not found.
            const bool told = r.err.find(in + ": no drawing imported") != std::string::npos ||
                              (!fs::exists(in) && r.err.find("not found: " + in) != std::string::npos);
            EXPECT_TRUE(told) << r.err;
            for (const char* ext : {".txt", ".dru", ".png"})
                EXPECT_FALSE(fs::exists(dir + "out" + ext)) << ext;
        }
        // A stitch file of stitches imports.
        const ToolRun r = run(argsFor(importer, kData + "/dst/stitches.dst", dir + "out"), dir + "run.err");
        EXPECT_EQ(r.exitCode, 0) << importer[1] << ": " << r.err;
        for (const char* ext : {".txt", ".dru", ".png"})
            fs::remove(dir + "out" + ext);
    }
    // The stitch reader of the geometry library alone, by the same rule.
    for (const std::string& in : {dir + "bad-records.dst", kData + "/dst/short.dst"}) {
        const ToolRun r = run({"shapetool", "dst", in}, dir + "run.err");
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_NE(r.err.find(in + ": no drawing imported"), std::string::npos) << r.err;
    }
    EXPECT_NE(run({"shapetool", "dst", dir + "bad-records.dst"}, dir + "run.err").err.find("Invalid code: 0 (3 records)"),
              std::string::npos)
        << "what the reader noticed is told too";
}
