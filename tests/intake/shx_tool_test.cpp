// The shape-font commands of the developers' tool run as a program: the
// shipped fonts regenerated from the Hershey package byte for byte, the
// exact strokes of hand-written shapes in every file format, the laid-out
// text, and the failures.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "intake/shx_font.h"
#include "intake/shx_writer.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/kelm_base.h"
#include "shapecore/model/lists.h"
#include "shx_test_support.h"

// Starts the shape-font tool as a child process, then judges it by its exit status, its two output
// streams and the font files it wrote, which are read back through the library or compared with
// the shipped ones. Tests pass their arguments to shapetool(), which waits for the child and
// returns its status and text. Runs share two capture files under ORVEX_HOME and overwrite them,
// so tests using the same folder cannot run at the same time. Tests that draw with the library in
// this process do so between CKKelmBase::initialize() and cleanUp().
extern char** environ;

namespace {

const std::string kTool = std::string(ORVEX_BIN_DIR) + "/shapetool";
// Fonts in the source tree; the build's own copies lie under ORVEX_BIN_DIR/Font, and some tests
// compare against both.
const std::string kSource = std::string(ORVEX_TEST_DATA) + "/../../Font/";
const std::string kHershey = "/usr/share/hershey-fonts/";

// ORVEX_HOME has to be set: a std::string cannot be built from the null that getenv returns
// otherwise.
std::string home() { return std::string(std::getenv("ORVEX_HOME")) + "/"; }

// A file that cannot be opened reads as an empty string, so a comparison of two missing files
// would succeed.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct ToolResult {
    // Stays -1 when the child could not be started or did not exit normally, which no expected
    // status matches.
    int status = -1;
    std::string out;
    std::string err;
};

// Runs shapetool with the arguments (no shell); output kept in files.
ToolResult shapetool(const std::vector<std::string>& args)
{
    // Files rather than pipes: the child cannot block on a full pipe while this process sits in
    // waitpid.
    const std::string outPath = home() + "shx.out";
    const std::string errPath = home() + "shx.err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // argv borrows the characters of kTool and args, which outlive the spawn; the casts are there
    // because posix_spawn takes non-const pointers.
    std::vector<char*> argv{const_cast<char*>(kTool.c_str())};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ToolResult run;
    pid_t pid = 0;
    // posix_spawn returns an error number rather than -1, so 0 is the test for success. Passing
    // environ gives the child this process's environment.
    if (posix_spawn(&pid, kTool.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        // The exit code has a meaning only for a normal exit; after a signal the status stays -1.
        if (waitpid(pid, &status, 0) == pid && WIFEXITED(status))
            run.status = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    // Read after waitpid, when the child has finished writing.
    run.out = readFile(outPath);
    run.err = readFile(errPath);
    return run;
}

TEST(ShxTool, ShippedFontsAreRegeneratedByteForByte)
{
    if (!std::filesystem::exists(kHershey + "rowmans.jhf"))
        GTEST_SKIP() << "Debian hershey-fonts-data is not installed";
    const std::string out = home() + "regenerated.shx";
    ToolResult run = shapetool({"hershey-shx", "roman", kHershey + "rowmans.jhf", out});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string made = readFile(out);
    // Guards the comparisons below, which two unreadable files would also satisfy.
    EXPECT_FALSE(made.empty());
    // Compared inside EXPECT_TRUE so that a mismatch does not print the binary contents.
    EXPECT_TRUE(made == readFile(kSource + "EN/romans.shx"));
    EXPECT_TRUE(made == readFile(std::string(ORVEX_BIN_DIR) + "/Font/EN/romans.shx"));
    // The Greek row of the double-byte font: every shape as made.
    run = shapetool({"hershey-shx", "greek-bigfont", kHershey + "greeks.jhf", out});
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<ShxShape> greek, shipped;
    std::string error;
    ASSERT_TRUE(readBigfontShapes(readFile(out), greek, error)) << error;
    ASSERT_TRUE(readBigfontShapes(readFile(kSource + "CH/Chin2.shx"), shipped, error)) << error;
    EXPECT_EQ(greek.size(), 48u);
    for (const ShxShape& g : greek) {
        // Looked up by number, since the shipped font also holds shapes outside the Greek row and
        // positions need not agree.
        const auto it = std::find_if(shipped.begin(), shipped.end(), [&](const ShxShape& s) { return s.number == g.number; });
        ASSERT_NE(it, shipped.end()) << std::hex << g.number;
        EXPECT_TRUE(it->bytes == g.bytes) << std::hex << g.number;
    }
    EXPECT_TRUE(readFile(kSource + "CH/Chin2.shx") == readFile(std::string(ORVEX_BIN_DIR) + "/Font/CH/Chin2.shx"));
}

// Six characters of the stroke data (tests/data/hanzi): GBK code, strokes,
// and the box of their medians in font units (x / 4.096 and (y + 124) /
// 4.096, rounded), worked out from the files' "medians".
struct HanziCase {
    // The same two bytes as code, lead byte first: "\xD2\xBB" is 0xD2BB.
    const char* gbk;
    unsigned code;
    int strokes;
    int left, right, low, high;
};
// For 0xD2BB: 121 / 4.096 = 29.5 gives left 30, 920 / 4.096 = 224.6 gives right 225, and the mean
// height (400.4 + 124) / 4.096 = 128.03 gives 128 for both low and high.
const HanziCase kHanzi[] = {
    // yi: one nearly level stroke (x 121..920, y 372..434, mean 400.4), made
    // level at its mean height.
    {"\xD2\xBB", 0xD2BB, 1, 30, 225, 128, 128},
    {"\xCE\xD2", 0xCED2, 7, 24, 218, 33, 227},
    {"\xD3\xC0", 0xD3C0, 5, 27, 233, 36, 231},
    {"\xD6\xD0", 0xD6D0, 4, 47, 190, 28, 231},
    {"\xFD\x88", 0xFD88, 16, 17, 233, 31, 237},   // beyond GB2312: a GBK extension code
    {"\xEC\xE0", 0xECE0, 30, 38, 220, 21, 232},   // the most strokes in GB2312
};

TEST(ShxTool, ChineseFontFromStrokeMedians)
{
    CKKelmBase::initialize();
    const std::string out = home() + "hanzi.shx";
    ToolResult run = shapetool({"hanzi-shx", std::string(ORVEX_TEST_DATA) + "/hanzi", out});
    ASSERT_EQ(run.status, 0) << run.err;
    // Five of the six: 0xFD88 has lead byte FD, above F7.
    EXPECT_EQ(run.out, "6 characters from the data (5 in GB2312's rows B0..F7), 0 shapes kept\n");
    std::unique_ptr<CKShxProcessor> font(CKShxProcessor::create(CString::FromUtf8(out)));
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->getFontType(), CKShxProcessor::TYPE_BIGFONT);
    std::vector<ShxShape> made, shipped;
    std::string error;
    ASSERT_TRUE(readBigfontShapes(readFile(out), made, error)) << error;
    ASSERT_TRUE(readBigfontShapes(readFile(kSource + "CH/Chin2.shx"), shipped, error)) << error;
    for (const HanziCase& c : kHanzi) {
        // One path a median, within the medians' box.
        CKCompound drawn;
        font->drawText(&drawn, 3, c.gbk);
        ASSERT_NE(drawn.getChildElementList(), nullptr) << std::hex << c.code;
        // Counts direct children, so a stroke split into two paths, or strokes joined into one,
        // would fail here.
        EXPECT_EQ(drawn.getChildElementList()->GetCount(), c.strokes) << std::hex << c.code;
        const CKRect box = drawn.getBBox();
        EXPECT_DOUBLE_EQ(box.left, c.left) << std::hex << c.code;
        EXPECT_DOUBLE_EQ(box.right, c.right) << std::hex << c.code;
        // Negating y swaps the ends: for 0xCED2, heights 33 to 227 become top -227 and bottom -33.
        EXPECT_DOUBLE_EQ(box.top, -c.high) << std::hex << c.code;  // stored with v = -y
        EXPECT_DOUBLE_EQ(box.bottom, -c.low) << std::hex << c.code;
        // The shipped font was made from the same data by the same command.
        const auto mine = std::find_if(made.begin(), made.end(), [&](const ShxShape& s) { return s.number == c.code; });
        const auto theirs =
            std::find_if(shipped.begin(), shipped.end(), [&](const ShxShape& s) { return s.number == c.code; });
        ASSERT_NE(mine, made.end());
        ASSERT_NE(theirs, shipped.end()) << std::hex << c.code;
        EXPECT_TRUE(mine->bytes == theirs->bytes) << std::hex << c.code;
    }
    // Another bigfont's shapes are kept unless the data has their code.
    std::vector<ShxShape> other = shx_test::fixtureShapes(0xA6A1);
    // A copy of the 0xA6A1 box under a code the data also has, so the merge has one clash to
    // settle.
    ShxShape yi = other.back();
    yi.number = 0xD2BB;
    other.push_back(yi);
    const std::string kept = home() + "kept.shx";
    // The temporary stream is closed at the end of this statement, so the font is complete on disk
    // before the tool opens it.
    std::ofstream(kept, std::ios::binary) << writeShxFont(ShxFormat::Bigfont, shx_test::fixtureInfo(), other);
    run = shapetool({"hanzi-shx", std::string(ORVEX_TEST_DATA) + "/hanzi", out, "--keep", kept});
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<ShxShape> merged;
    ASSERT_TRUE(readBigfontShapes(readFile(out), merged, error)) << error;
    // 6 from the data plus 6 in the kept font, less the shared 0xD2BB: 11. A duplicate entry for
    // that code would make 12.
    EXPECT_EQ(merged.size(), 6u + other.size() - 1);
    for (const ShxShape& s : merged)
        if (s.number == 0xD2BB)
            EXPECT_FALSE(s.bytes == yi.bytes);
    CKKelmBase::cleanUp();
}

TEST(ShxTool, ShippedChineseFontDrawsEveryGb2312Character)
{
    CKKelmBase::initialize();
    std::unique_ptr<CKShxProcessor> font(
        CKShxProcessor::create(CString::FromUtf8(std::string(ORVEX_BIN_DIR) + "/Font/CH/Chin2.shx")));
    ASSERT_NE(font, nullptr);
    int drawn = 0;
    // Decimal codes for the failure message. An entry takes 6 characters (" 45217" for B0A1), so
    // the limit of 60 stops the list at ten.
    std::string missing;
    // 72 lead bytes times 94 trail bytes make 6768 codes; the 5 skipped in row D7 leave the 6763
    // expected below.
    for (unsigned lead = 0xB0; lead <= 0xF7; ++lead) {
        for (unsigned trail = 0xA1; trail <= 0xFE; ++trail) {
            if (lead == 0xD7 && trail > 0xF9)
                continue;  // the end of row D7 is unassigned
            const char text[3] = {static_cast<char>(lead), static_cast<char>(trail), 0};
            // A fresh compound for each code, so strokes of an earlier character cannot hide a
            // missing one.
            CKCompound out;
            font->drawText(&out, 0, text);
            if (out.getChildElementList() != nullptr && !out.getChildElementList()->IsEmpty())
                ++drawn;
            else if (missing.size() < 60)
                missing += " " + std::to_string(lead * 256 + trail);
        }
    }
    EXPECT_EQ(drawn, 6763) << missing;
    // Its licence travels with it.
    EXPECT_TRUE(std::filesystem::exists(std::string(ORVEX_BIN_DIR) + "/Font/CH/ARPHICPL.TXT"));
    CKKelmBase::cleanUp();
}

TEST(ShxTool, RawDrawGivesTheExactStrokesInEveryFormat)
{
    // "A" starts at the origin and its box goes 4 right, 8 up, 4 left, 8 down, with up stored as
    // negative y. Its closing pen-up move ends at x = 6, where "-" begins: 4 up to (6,-4), then 4
    // right to (10,-4). The fixture's units appear unscaled.
    const char* expected =
        "CKRootCompound(clr=-1,ft=0,name=\"\",cl=CKObList("
        "e=CKPath(clr=0,sx=0.000000,sy=0.000000,sl=CKObList(e=CKLineTo(x=4.000000,y=0.000000),"
        "e=CKLineTo(x=4.000000,y=-8.000000),e=CKLineTo(x=0.000000,y=-8.000000),e=CKLineTo(x=0.000000,y=0.000000))),"
        "e=CKPath(clr=0,sx=6.000000,sy=-4.000000,sl=CKObList(e=CKLineTo(x=10.000000,y=-4.000000)))))\n";
    const std::pair<ShxFormat, const char*> formats[] = {{ShxFormat::Unifont, "uni"},
                                                         {ShxFormat::Bigfont, "big"},
                                                         {ShxFormat::Shapes10, "s10"},
                                                         {ShxFormat::Shapes11, "s11"}};
    // One expected text for the four formats: the container must not change the strokes.
    for (const auto& [format, name] : formats) {
        const std::string path = home() + name + ".shx";
        std::ofstream(path, std::ios::binary) << writeShxFont(format, shx_test::fixtureInfo(), shx_test::fixtureShapes());
        const ToolResult run = shapetool({"shx", "--raw", path, "A-"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, expected) << name;
    }
}

TEST(ShxTool, LaidOutTextIsTheRootsOnlyChild)
{
    const std::string en = std::string(ORVEX_BIN_DIR) + "/Font/EN/romans.shx";
    const std::string ch = std::string(ORVEX_BIN_DIR) + "/Font/CH/Chin2.shx";
    // CE B1 is a Greek alpha in UTF-8.
    const ToolResult run = shapetool({"shx", "--bigfont", ch, "--height", "20", en, "Hi \xCE\xB1", "-o", home() + "hi.txt"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string text = readFile(home() + "hi.txt");
    // Root, the laid-out compound, then one compound per drawn character.
    EXPECT_EQ(text.rfind("CKRootCompound(clr=-1,ft=0,name=\"\",cl=CKObList(e=CKCompound(clr=-1,cl=CKObList(e=CKCompound(", 0), 0u)
        << text.substr(0, 120);
    // Feeds the saved text back to the tool, so it also has to be readable as a drawing.
    const ToolResult rendered = shapetool({"render", home() + "hi.txt", "-o", home() + "hi.png"});
    EXPECT_EQ(rendered.status, 0) << rendered.err;
}

TEST(ShxTool, FailuresGoToStandardError)
{
    // Status 1 goes with a file that cannot be read, 2 with a command line that is incomplete or
    // malformed. The messages below print args[1], so a case needs at least two arguments.
    const struct {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{"shx", home() + "missing.shx", "A"}, 1},
        {{"shx", "--raw", home() + "missing.shx", "A"}, 1},
        {{"shx", "--face", "DejaVu Sans"}, 2},
        {{"shx", "--height", "x", "f.shx", "A"}, 2},
        {{"shx", "--bogus", "f.shx", "A"}, 2},
        {{"hershey-shx", "roman", home() + "missing.jhf", home() + "out.shx"}, 1},
    };
    for (const auto& c : cases) {
        const ToolResult run = shapetool(c.args);
        EXPECT_EQ(run.status, c.status) << c.args[1];
        EXPECT_FALSE(run.err.empty()) << c.args[1];
        EXPECT_TRUE(run.out.empty()) << c.args[1];
    }
}

} // namespace
