// orvextool bitmap and element run as a program: the facts printed, the
// files written (BMP bytes checked by hand, documents read back), and
// failures that leave no output behind.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/path_map.h"
#include "platform/process.h"

namespace {

// Runs the orvextool program on a tiny picture and compares its output, exit code and written
// files with values worked out by hand. The picture's bytes are built in memory, and the fixture
// writes them to in.bmp before each test. A test passes arguments to run, which returns the
// captured text and sets the exit code, then loads written files with readAll. Some steps read a
// file that an earlier step of the same test wrote, so their order matters.
const std::string kTool = std::string(ORVEX_BIN_DIR) + "/orvextool";
using Bytes = std::vector<unsigned char>;

void put16(Bytes& b, unsigned v)
{
    b.push_back(static_cast<unsigned char>(v));
    b.push_back(static_cast<unsigned char>(v >> 8));
}
void put32(Bytes& b, unsigned v)
{
    // Lowest byte first, as BMP headers need: 1000 is 0x3E8 and is stored as E8 03 00 00.
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// A 1-bit BMP of 3 x 2 pixels at 1000 pixels a metre (1 mm a pixel): top
// row 1 0 0, bottom row 0 0 1 (1 = white).
Bytes smallBmp()
{
    Bytes b = {'B', 'M'};
    // File size: 14 bytes of file header, 40 of info header, 8 for two palette entries and 8 for
    // two rows, 70 in all. The pixel offset two lines down is the same sum without the rows, 62.
    put32(b, 14 + 40 + 8 + 8);
    put32(b, 0);
    put32(b, 14 + 40 + 8);
    put32(b, 40);
    put32(b, 3);
    put32(b, 2);
    put16(b, 1);
    put16(b, 1);
    put32(b, 0);
    put32(b, 0);
    put32(b, 1000);
    put32(b, 1000);
    put32(b, 2);
    put32(b, 0);
    put32(b, 0);
    put32(b, 0xFFFFFF);
    // Rows are padded to 4 bytes and the highest bit is the leftmost pixel: 0x20 is 0010 0000, so
    // 0 0 1, and 0x80 gives 1 0 0.
    const unsigned char rows[8] = {0x20, 0, 0, 0, 0x80, 0, 0, 0};  // bottom row first
    b.insert(b.end(), rows, rows + 8);
    return b;
}

std::string run(const std::vector<std::string>& args, int& code)
{
    std::vector<std::string> argv = {kTool};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out;
    const platform::ProcessResult r = platform::runProcess(argv, 300000, &out);
    // A program that did not start gives -1, which cannot be mistaken for the codes 0, 1 and 2 the
    // tests expect.
    code = r.started ? static_cast<int>(r.exitCode) : -1;
    return out;
}

Bytes readAll(const std::string& path)
{
    // A file that cannot be opened gives an empty vector, so the caller's comparison or size check
    // fails instead of this function.
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class OrvextoolBitmap : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = platform::programFolder() + "bitmap_tool/";
        // The tests of this fixture share one folder and it is not emptied, so each test needs
        // output names of its own.
        std::filesystem::create_directories(dir);
        const Bytes bmp = smallBmp();
        // The unnamed stream closes at the end of this statement, so the whole picture is on disk
        // before the tool reads it.
        std::ofstream(dir + "in.bmp", std::ios::binary).write(reinterpret_cast<const char*>(bmp.data()),
                                                             static_cast<std::streamsize>(bmp.size()));
    }
    std::string dir;
};

} // namespace

TEST_F(OrvextoolBitmap, OperationsPrintTheFactsAndWriteBmpFiles)
{
    struct Step {
        std::vector<std::string> args;
        int code;
        std::string out;
    };
    const std::string in = dir + "in.bmp";
    // A quarter turn swaps both the pixel counts and the millimetres; at 45 degrees the picture
    // grows to 3 x 3 pixels while its size stays 3 by 2 mm. A bad operation value or a missing
    // file ends with 1, a command without its operation with 2, and in both cases the captured
    // text is empty.
    const Step steps[] = {
        {{"bitmap", "info", in}, 0, "px 3 2 bits 1 colours 2 mm 3.000000 2.000000\n"},
        {{"bitmap", "rotate", "90", in}, 0, "px 2 3 bits 1 colours 2 mm 2.000000 3.000000\n"},
        {{"bitmap", "rotate", "45", "--background", "FFFFFF", in}, 0, "px 3 3 bits 1 colours 2 mm 3.000000 2.000000\n"},
        {{"bitmap", "mirror", "h", in, "-o", dir + "flop.bmp"}, 0, "px 3 2 bits 1 colours 2 mm 3.000000 2.000000\n"},
        {{"bitmap", "invert", in}, 0, "px 3 2 bits 1 colours 2 mm 3.000000 2.000000\n"},
        {{"bitmap", "mirror", "x", in, "-o", dir + "bad.bmp"}, 1, ""},
        {{"bitmap", "info", dir + "missing.bmp", "-o", dir + "bad.bmp"}, 1, ""},
        {{"bitmap", "rotate", "ninety", in}, 1, ""},
        {{"bitmap"}, 2, ""},
        {{"element", "list", in}, 0,
         "CKRootCompound clr=-1 box=0.000000,0.000000,3.000000,2.000000\n"
         "  CKBitmap clr=0 box=0.000000,0.000000,3.000000,2.000000 px=3x2 bits=1\n"},
        {{"element", "visit", in}, 0, "begin CKRootCompound\nbegin CKBitmap\nend CKBitmap\nend CKRootCompound\n"},
    };
    for (const Step& step : steps) {
        std::string line;
        for (const std::string& a : step.args)
            line += a + " ";
        // Names the arguments in a failure message, since all steps share the two checks below.
        SCOPED_TRACE(line);
        int code = 0;
        const std::string out = run(step.args, code);
        EXPECT_EQ(code, step.code);
        EXPECT_EQ(out, step.out);
    }
    EXPECT_FALSE(std::filesystem::exists(dir + "bad.bmp"));
    // The mirrored file: the same headers, rows 0 0 1 over 1 0 0.
    Bytes expected = smallBmp();
    // The pixels start at 14 + 48 = 62. The bottom row is stored first, so its 0 0 1 turned into 1
    // 0 0 comes before the top row.
    expected[14 + 48] = 0x80;
    expected[14 + 48 + 4] = 0x20;
    EXPECT_EQ(readAll(dir + "flop.bmp"), expected);
}

TEST_F(OrvextoolBitmap, RenderDrawsThePicture)
{
    int code = 0;
    // At 4 pixels a millimetre the 3 by 2 mm drawing must become 12 x 8 pixels.
    run({"element", "render", "--scale", "4", dir + "in.bmp", "-o", dir + "in.png"}, code);
    ASSERT_EQ(code, 0);
    const Bytes png = readAll(dir + "in.png");
    // Stops the test on a short or missing file, because bytes up to index 23 are read below.
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(std::memcmp(png.data() + 1, "PNG", 3), 0);
    // 12 x 8 pixels (the IHDR width and height, big-endian).
    EXPECT_EQ(png[19], 12);
    EXPECT_EQ(png[23], 8);
}

TEST_F(OrvextoolBitmap, ImportFramesAndSplinesMakeDocuments)
{
    int code = 0;
    // A BMP imported: the document text holds the bitmap byte for byte.
    const std::string text = run({"import", dir + "in.bmp"}, code);
    ASSERT_EQ(code, 0);
    EXPECT_EQ(text.rfind("verMajor=1,verMinor=5,colorPalette=CKColorPalette(", 0), 0u) << text;
    EXPECT_NE(text.find(",root=CKRootCompound(clr="), std::string::npos);
    // The 56 bytes are the file's 70 without the 14-byte file header: 40 + 8 + 8.
    EXPECT_NE(text.find("CKBitmap(sx=0.000000,sy=0.000000,w=3.000000,h=2.000000,bytes=56("), std::string::npos);
    // Opened as the program opens it, saved, listed back.
    run({"import", "--open", dir + "in.bmp", "-o", dir + "in.dru"}, code);
    ASSERT_EQ(code, 0);
    const std::string listed = run({"element", "list", dir + "in.dru"}, code);
    EXPECT_EQ(code, 0);
    EXPECT_NE(listed.find("  CKBitmap clr=0 box=0.000000,0.000000,3.000000,2.000000 px=3x2 bits=1\n"),
              std::string::npos)
        << listed;
    // Nothing imported is a failure, with no output file.
    run({"import", dir + "missing.dxf", "-o", dir + "none.dru"}, code);
    EXPECT_EQ(code, 1);
    EXPECT_FALSE(std::filesystem::exists(dir + "none.dru"));

    // A frame of 17 paths, and a spline path, as documents.
    run({"element", "frame", "RectWidth=520", "m_dBridgePosDist=2", "-o", dir + "frame.dru"}, code);
    ASSERT_EQ(code, 0);
    const std::string frame = run({"element", "list", dir + "frame.dru"}, code);
    // Only the width was given; the height of 300 comes from the tool itself.
    EXPECT_NE(frame.find("  CKDiePosition clr=-1 box=0.000000,0.000000,520.000000,300.000000\n"), std::string::npos)
        << frame;
    const std::string spline = run({"element", "spline", "0,0", "10,10", "20,0", "--reverse"}, code);
    ASSERT_EQ(code, 0);
    // Reversed, the path starts at the last point given, (20, 0), which is also the first entry of
    // the point list.
    EXPECT_NE(spline.find("CKPath(clr=0,sx=20.000000,sy=0.000000,sl=CKObList(e=CKSplineTo(m_pointList=CPtrList("
                          "e=CKPoint(x=20.000000,y=0.000000),e=CKPoint(x=10.000000,y=10.000000),"
                          "e=CKPoint(x=0.000000,y=0.000000)))))"),
              std::string::npos)
        << spline;
    // An unknown parameter name counts as wrong usage, code 2, not as a failed operation.
    run({"element", "frame", "Bogus=1"}, code);
    EXPECT_EQ(code, 2);
}
