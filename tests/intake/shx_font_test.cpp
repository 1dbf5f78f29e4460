// The shape-font reader: the interpreter on hand-written shape bytes, the
// four file formats giving the same strokes, the bigfont index walk, the
// unifont header, truncated files, and the font list.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "intake/shx_font.h"
#include "intake/shx_writer.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/kelm_base.h"
#include "shx_test_support.h"

using shx_test::bytes;
using shx_test::describe;
using shx_test::pt;

namespace {

// One run of the interpreter: the shape bytes, and the state they must leave behind. Position, pen
// and scale are checked besides the strokes because a command can change them without drawing
// anything.
struct ShapeCase {
    const char* what;
    // A std::string rather than a C string, because 0 is both the end code and a common argument,
    // so the length has to travel with the bytes.
    std::string shape;
    // M opens a path, L adds a line and C an arc point. Empty means that no path was kept, even if
    // the position moved.
    const char* paths;     // describe() of the output
    const char* position;  // stored coordinates after the run
    bool penDown;
    double scale;
};

// The model's set-up and clean-up are paired around every case. The font and compound are locals
// of the test body, so they are destroyed before TearDown runs.
class ShxInterpreter : public ::testing::TestWithParam<ShapeCase> {
protected:
    void SetUp() override { CKKelmBase::initialize(); }
    void TearDown() override { CKKelmBase::cleanUp(); }
};

TEST_P(ShxInterpreter, DrawsTheExpectedStrokes)
{
    const ShapeCase& c = GetParam();
    std::unique_ptr<CKShxProcessor> font(CKShxProcessor::createEmpty(L"bytes"));
    // An empty font has no shapes of its own, so a subshape call finds nothing to draw and the
    // cases show only how it moves the position.
    CKCompound out;
    // The size bounds the run, which is how a shape without an end code, or one cut off within an
    // argument, comes to a stop at its last byte.
    font->runShapeBytes(&out, 3, reinterpret_cast<const uint8_t*>(c.shape.data()), c.shape.size());
    // A vector byte holds the length in its high digit and the direction in its low one: 0x42 is
    // length 4, direction 2, and goes to (4,-4). Diagonals take the full length on both axes. For
    // arcs, 10, 10, 0x04 is radius 10 over four octants from octant 0, so it ends at (-20,0); the
    // top bit in 0xA2 turns the arc clockwise.
    EXPECT_EQ(describe(&out), c.paths) << c.what;
    // Pen-up vectors move too: in the first case 0x40 after code 2 takes (4,-4) to (8,-4) without
    // a stroke. Skipping differs by code: after 14, code 8 only has its arguments consumed, while
    // code 9 and the bulge arcs still move.
    EXPECT_EQ(pt(font->getPosition()), c.position) << c.what;
    // The pen starts down, which is why cases without a code 1 still draw and still expect true
    // here.
    EXPECT_EQ(font->isPenDown(), c.penDown) << c.what;
    // The scale stays as the shape leaves it: times 6, then divided by 2 gives 3, and the length 1
    // of 0x10 is drawn as 3. A factor of 0 leaves it unchanged in either direction.
    EXPECT_DOUBLE_EQ(font->getScale(), c.scale) << c.what;
}

// Stored coordinates: v = -y.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShxInterpreter,
    ::testing::Values(
        ShapeCase{"pen down, vector, pen up, vector", bytes({1, 0x42, 2, 0x40, 0}), "M0,0 L4,-4; ", "8,-4", false, 1},
        ShapeCase{"odd direction uses 0.3827", bytes({1, 0x11, 0}), "M0,0 L1,-0.383; ", "1,-0.383", true, 1},
        ShapeCase{"vector 0x14 is length 1 upward", bytes({1, 0x14, 0}), "M0,0 L0,-1; ", "0,-1", true, 1},
        ShapeCase{"all sixteen directions of length 2 come back home",
                  bytes({1, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D,
                         0x2E, 0x2F, 0}),
                  "M0,0 L2,0 L4,-0.765 L6,-2.765 L6.765,-4.765 L6.765,-6.765 L6,-8.765 L4,-10.765 L2,-11.531 "
                  "L0,-11.531 L-2,-10.765 L-4,-8.765 L-4.765,-6.765 L-4.765,-4.765 L-4,-2.765 L-2,-0.765 L0,0; ",
                  "0,0", true, 1},
        ShapeCase{"skip flag: code 8 consumed without moving", bytes({14, 8, 5, 5, 0}), "", "0,0", true, 1},
        ShapeCase{"skip flag: scale kept, the byte after the argument runs",
                  bytes({14, 3, 2, 1, 0x10, 0}), "M0,0 L1,0; ", "1,0", true, 1},
        ShapeCase{"skip flag: code 9 moves without drawing", bytes({1, 14, 9, 3, 4, 0, 0, 0}), "", "3,-4", true, 1},
        ShapeCase{"skip flag survives pen codes", bytes({14, 2, 1, 0x40, 0}), "", "0,0", true, 1},
        ShapeCase{"scale multiply then divide", bytes({4, 6, 3, 2, 1, 0x10, 0}), "M0,0 L3,0; ", "3,0", true, 3},
        ShapeCase{"scale by 0 is ignored", bytes({3, 0, 4, 0, 1, 0x10, 0}), "M0,0 L1,0; ", "1,0", true, 1},
        ShapeCase{"stroke before any code 1 opens a path where it starts", bytes({8, 2, 0, 8, 3, 4, 0}),
                  "M0,0 L2,0 L5,-4; ", "5,-4", true, 1},
        ShapeCase{"pen down alone is degenerate and dropped", bytes({2, 0x40, 1, 0}), "", "4,0", true, 1},
        ShapeCase{"code 9 run", bytes({1, 9, 1, 1, 2, 0, 0, 0, 0}), "M0,0 L1,-1 L3,-1; ", "3,-1", true, 1},
        ShapeCase{"code 9 takes its first pair even when it is (0, 0)", bytes({1, 9, 0, 0, 2, 0, 0, 0, 0}),
                  "M0,0 L0,0 L2,0; ", "2,0", true, 1},
        ShapeCase{"push, draw, pop ends the path; the next stroke opens another",
                  bytes({1, 5, 0x40, 6, 0x14, 0}), "M0,0 L4,0; M0,0 L0,-1; ", "0,-1", true, 1},
        ShapeCase{"pop on an empty stack does nothing", bytes({6, 1, 0x10, 0}), "M0,0 L1,0; ", "1,0", true, 1},
        ShapeCase{"subshape, long form: eight bytes consumed", bytes({7, 0, 0x41, 0, 1, 2, 3, 4, 1, 0x10, 0}),
                  "M0,0 L1,0; ", "1,0", true, 1},
        ShapeCase{"subshape: pops and moves to the right edge of what is drawn",
                  bytes({5, 1, 0x40, 0x14, 2, 7, 65, 1, 0x10, 0}), "M0,0 L4,0 L4,-1; M4,0 L5,0; ", "5,0", true, 1},
        ShapeCase{"subshape without a pushed position draws nothing", bytes({7, 65, 1, 0x10, 0}), "M0,0 L1,0; ",
                  "1,0", true, 1},
        ShapeCase{"octant arc: half circle of radius 10 to 20 units left", bytes({1, 10, 10, 0x04, 0}),
                  "M0,0 C-10,-10 C-20,0; ", "-20,0", true, 1},
        ShapeCase{"octant arc, clockwise quarter from octant 2", bytes({1, 10, 5, 0xA2, 0}),
                  "M0,0 C5,5; ", "5,5", true, 1},
        ShapeCase{"fractional arc without offsets equals the octant arc", bytes({1, 11, 0, 0, 0, 10, 0x04, 0}),
                  "M0,0 C-10,-10 C-20,0; ", "-20,0", true, 1},
        ShapeCase{"bulge arc: half circle below the chord", bytes({1, 12, 10, 0, 127, 0}),
                  "M0,0 C5,5 C10,0; ", "10,0", true, 1},
        ShapeCase{"bulge 0 is a straight line", bytes({1, 12, 10, 0, 0, 0}), "M0,0 L10,0; ", "10,0", true, 1},
        ShapeCase{"code 13: arcs until (0, 0)", bytes({1, 13, 10, 0, 127, 0, 5, 0, 0, 0, 0}),
                  "M0,0 C5,5 C10,0 L10,-5; ", "10,-5", true, 1},
        ShapeCase{"bulge arcs while skipping move only", bytes({1, 14, 12, 10, 0, 127, 0}), "", "10,0", true, 1},
        ShapeCase{"cut off inside a code-9 run: the path so far stands", bytes({1, 9, 1, 1, 2}), "M0,0 L1,-1; ",
                  "1,-1", true, 1},
        ShapeCase{"cut off displacement ends the shape", bytes({1, 0x10, 8, 5}), "M0,0 L1,0; ", "1,0", true, 1},
        ShapeCase{"cut off arc ends the shape", bytes({1, 0x10, 10, 5}), "M0,0 L1,0; ", "1,0", true, 1},
        ShapeCase{"no end code: the shape ends at its last byte", bytes({1, 0x10}), "M0,0 L1,0; ", "1,0", true,
                  1}));

// For tests that load whole fonts or run one font several times; the model is set up and cleaned
// up around each, as for the interpreter cases.
class ShxFonts : public ::testing::Test {
protected:
    void SetUp() override { CKKelmBase::initialize(); }
    void TearDown() override { CKKelmBase::cleanUp(); }
};

TEST_F(ShxFonts, PenAndSkipFlagsCarryOverBetweenRuns)
{
    std::unique_ptr<CKShxProcessor> font(CKShxProcessor::createEmpty(L"bytes"));
    CKCompound out;
    // The first run lifts the pen and the second moves 4 to the right. Were the pen put down again
    // between runs, the second would draw M0,0 L4,0; only the position may change.
    const std::string up = bytes({2, 0});
    const std::string move = bytes({0x40, 0});
    font->runShapeBytes(&out, 0, reinterpret_cast<const uint8_t*>(up.data()), up.size());
    font->runShapeBytes(&out, 0, reinterpret_cast<const uint8_t*>(move.data()), move.size());
    EXPECT_EQ(describe(&out), "");
    EXPECT_EQ(pt(font->getPosition()), "4,0");
}

TEST_F(ShxFonts, EveryFormatGivesTheSameStrokes)
{
    // Each letter starts where the one before left the position: 0, 6, 12 and 18, ending at 20.
    // The "?" adds no stroke.
    const char* expected = "M0,0 L4,0 L4,-8 L0,-8 L0,0; "       // A
                           "M6,0 L6,-8 C2,-4 C6,0; "  // B, bulge to the left
                           "M12,-4 L16,-4; "                    // -
                           "M18,0 L19,0 L19,-1 L18,-1 L18,0; ";  // .
    // The same shapes go through each format's writer and back through the reader, so a difference
    // in the strokes points to how that one format is laid out or read.
    for (ShxFormat format : {ShxFormat::Unifont, ShxFormat::Bigfont, ShxFormat::Shapes10, ShxFormat::Shapes11}) {
        std::unique_ptr<CKShxProcessor> font(CKShxProcessor::createFromBytes(
            L"fixture.shx", writeShxFont(format, shx_test::fixtureInfo(), shx_test::fixtureShapes())));
        ASSERT_NE(font, nullptr) << static_cast<int>(format);
        EXPECT_EQ(font->getFontName(), "fixture");
        CKCompound out;
        font->drawText(&out, 0, "AB-.?");
        EXPECT_EQ(describe(&out), expected) << static_cast<int>(format);
        EXPECT_EQ(pt(font->getPosition()), "20,0");
    }
}

TEST_F(ShxFonts, FontTypeComesFromTheFirstLine)
{
    struct {
        std::string bytes;
        // Both shapes versions report the same type, so the type alone does not tell them apart.
        int type;  // 0: refused
    } cases[] = {
        {writeShxFont(ShxFormat::Unifont, shx_test::fixtureInfo(), {}), CKShxProcessor::TYPE_UNIFONT},
        {writeShxFont(ShxFormat::Bigfont, shx_test::fixtureInfo(), {}), CKShxProcessor::TYPE_BIGFONT},
        {writeShxFont(ShxFormat::Shapes10, shx_test::fixtureInfo(), {}), CKShxProcessor::TYPE_SHAPES},
        {writeShxFont(ShxFormat::Shapes11, shx_test::fixtureInfo(), {}), CKShxProcessor::TYPE_SHAPES},
        {"AutoCAD-86 shapes 1.1", CKShxProcessor::TYPE_SHAPES},  // header only: a font without shapes
        {"AutoCAD-86 unifont 1.0", 0},                           // header cut off
        {"something else\nAutoCAD-86 shapes 1.1\r\n", 0},        // signature not on the first line
        {"", 0},
    };
    for (const auto& c : cases) {
        std::unique_ptr<CKShxProcessor> font(CKShxProcessor::createFromBytes(L"f.shx", c.bytes));
        // Refusal is a null result, not an exception. Only the first 22 bytes are printed because
        // the rest of a font is binary.
        if (c.type == 0) {
            EXPECT_EQ(font, nullptr) << c.bytes.substr(0, 22);
        } else {
            ASSERT_NE(font, nullptr) << c.bytes.substr(0, 22);
            EXPECT_EQ(font->getFontType(), c.type);
        }
    }
}

TEST_F(ShxFonts, UnifontWithEmbeddingByteSetIsRefused)
{
    std::string font = writeShxFont(ShxFormat::Unifont, shx_test::fixtureInfo(), shx_test::fixtureShapes());
    // Signature (25), count (4), info length (2), "fixture\0" (8): the fifth
    // information byte follows four more.
    font[25 + 4 + 2 + 8 + 4] = 1;
    // The unique_ptr frees the font in case the bytes are accepted after all and the check fails.
    EXPECT_EQ(std::unique_ptr<CKShxProcessor>(CKShxProcessor::createFromBytes(L"u.shx", font)), nullptr);
}

TEST_F(ShxFonts, UnifontScansAtMostCountMinusOneRecords)
{
    std::string font = writeShxFont(ShxFormat::Unifont, shx_test::fixtureInfo(), shx_test::fixtureShapes());
    // Only the low byte of the count is changed; the records of the later shapes are still in the
    // file. A is within the count and B is not, so B must stay unknown although its data is there.
    font[25] = 2;  // the header now counts the information and one shape
    std::unique_ptr<CKShxProcessor> f(CKShxProcessor::createFromBytes(L"u.shx", font));
    ASSERT_NE(f, nullptr);
    CKCompound out;
    f->drawText(&out, 0, "B");
    EXPECT_EQ(describe(&out), "");
    // A starts at (0,0), which shows that the unknown B neither drew nor moved the position. It
    // also shows that the smaller count did not spoil the font as a whole.
    f->drawText(&out, 0, "A");
    EXPECT_EQ(describe(&out), "M0,0 L4,0 L4,-8 L0,-8 L0,0; ");
}

TEST_F(ShxFonts, BigfontCombinesLeadAndTrailBytes)
{
    // The fixture gets a shape under 0xB0A1, the code formed from the lead byte 0xB0 as high byte
    // and the trail byte 0xA1 as low byte.
    std::unique_ptr<CKShxProcessor> font(CKShxProcessor::createFromBytes(
        L"big.shx", writeShxFont(ShxFormat::Bigfont, shx_test::fixtureInfo(), shx_test::fixtureShapes(0xB0A1))));
    ASSERT_NE(font, nullptr);
    CKCompound out;
    font->drawText(&out, 0, "\xB0\xA1");
    EXPECT_EQ(describe(&out), "M0,0 L8,0 L8,-8 L0,-8 L0,0; ");
    // A compound of its own, because drawText adds to what the compound already holds and the
    // square from above would hide the empty result.
    CKCompound other;
    font->drawText(&other, 0, "\xB0\xA2\xA1");  // 0xB0A2 has no shape; 0xA1 pairs with nothing
    EXPECT_EQ(describe(&other), "");
}

TEST_F(ShxFonts, BigfontIndexWalkStopsWhereShapeDataBegins)
{
    // Information record of exactly 8 bytes ("abc", NUL, 4 bytes), then the
    // record of "A" named "B": its first 8 bytes read as an index entry would
    // give code 'B' (0x0042), length 0x14 and an offset to a shape that draws.
    const size_t indexStart = 25 + 2 + 2 + 2 + 4;
    const size_t dataStart = indexStart + 8 * 3;
    const size_t recordA = dataStart + 8;
    // As a shape these two bytes are one unit upward and the end code. Read as an index entry they
    // are the length 0x0014, or 20.
    std::string shapeA = bytes({0x14, 0x00});
    // The offset points back at A's own record, low byte first. With the name "B" and its NUL in
    // front, this completes eight bytes that pass for an entry: code, length, offset.
    shapeA += bytes({static_cast<int>(recordA & 0xFF), static_cast<int>(recordA >> 8), 0, 0});
    // The 24 bytes of C keep the file long enough for the false entry: 67 + 20 = 87 lies inside
    // it. Otherwise the entry could be dropped for pointing outside the file, and the test would
    // pass without the walk stopping in time.
    std::vector<ShxShape> shapes = {{'A', "B", shapeA}, {'C', "", std::string(24, '\x10')}};
    const std::string file = writeShxFont(ShxFormat::Bigfont, ShxFontInfo{"abc", 1, 1, 0}, shapes);
    // These checks confirm the computed layout first. If the writer placed the records
    // differently, an undrawn B would prove nothing.
    ASSERT_EQ(file[recordA], 'B');
    ASSERT_EQ(file[recordA + 2], 0x14);
    std::unique_ptr<CKShxProcessor> font(CKShxProcessor::createFromBytes(L"big.shx", file));
    ASSERT_NE(font, nullptr);
    CKCompound out;
    font->drawText(&out, 0, "B");
    EXPECT_EQ(describe(&out), "");
    EXPECT_EQ(pt(font->getPosition()), "0,0");
    // A must still draw, so the walk may not stop too early either; its entry is in the index
    // proper.
    font->drawText(&out, 0, "A");
    EXPECT_EQ(describe(&out), "M0,0 L0,-1; ");
}

TEST_F(ShxFonts, BigfontEntryWithDataOutsideTheFileIsSkipped)
{
    std::string file = writeShxFont(ShxFormat::Bigfont, shx_test::fixtureInfo(), shx_test::fixtureShapes());
    // The second entry ("A") points far beyond the end.
    const size_t entryA = 25 + 2 + 2 + 2 + 4 + 8;
    // Byte 7 is the top byte of the entry's four-byte offset, so 0x7F there moves it to about two
    // thousand million.
    file[entryA + 7] = 0x7F;
    std::unique_ptr<CKShxProcessor> font(CKShxProcessor::createFromBytes(L"big.shx", file));
    ASSERT_NE(font, nullptr);
    CKCompound out;
    font->drawText(&out, 0, "A-");
    // The dash starts at x 0, so the skipped A neither drew nor advanced, and the entries after it
    // are still read.
    EXPECT_EQ(describe(&out), "M0,-4 L4,-4; ");
}

TEST_F(ShxFonts, EveryPrefixOfAFontLoadsOrFailsCleanly)
{
    // Truncated files of every length: nothing is read beyond the bytes
    // (the sanitizers watch), and whatever loads still draws.
    for (ShxFormat format : {ShxFormat::Unifont, ShxFormat::Bigfont, ShxFormat::Shapes11}) {
        // The bigfont gets the two-byte shape as well, so that the last two bytes of the text
        // drawn below have something to find in it.
        const std::string whole =
            writeShxFont(format, shx_test::fixtureInfo(), shx_test::fixtureShapes(format == ShxFormat::Bigfont ? 0xB0A1 : 0));
        // The bounds take in both the empty file and the complete one.
        for (size_t n = 0; n <= whole.size(); ++n) {
            std::unique_ptr<CKShxProcessor> font(CKShxProcessor::createFromBytes(L"t.shx", whole.substr(0, n)));
            // Null is a proper answer for a truncated file. No strokes are compared, since how
            // much of the font survives depends on where the cut falls.
            if (font == nullptr)
                continue;
            CKCompound out;
            font->drawText(&out, 0, "AB-.\xB0\xA1");
        }
    }
}

TEST_F(ShxFonts, FontListKeepsOneFontPerPath)
{
    // ORVEX_HOME has to be set before this test runs, because a std::string cannot be built from
    // the null that getenv returns otherwise.
    const std::string dir = std::string(std::getenv("ORVEX_HOME")) + "/";
    const std::string path = dir + "list.shx";
    // Binary mode keeps the font bytes as they are; text mode could rewrite line ends on Windows
    // and shift the offsets.
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    const std::string file = writeShxFont(ShxFormat::Shapes11, shx_test::fixtureInfo(), shx_test::fixtureShapes());
    std::fwrite(file.data(), 1, file.size(), f);
    // Closing flushes the buffered bytes, so it has to come before the list opens the file by
    // name.
    std::fclose(f);

    CKShxFontList list;
    const CString name = CString::FromUtf8(path);
    EXPECT_TRUE(list.loadFont(name));
    // Loading a path again succeeds without adding a second font, so the count stays 1.
    EXPECT_TRUE(list.loadFont(name));
    EXPECT_EQ(list.getCount(), 1);
    EXPECT_FALSE(list.loadFont(CString::FromUtf8(dir + "missing.shx")));
    // The lookup tells upper from lower case: LIST.shx does not find the font loaded as list.shx.
    EXPECT_EQ(list.findFont(CString::FromUtf8(dir + "LIST.shx")), nullptr);
    CKCompound out;
    list.drawText(&out, name, 5, "-");
    EXPECT_EQ(describe(&out), "M0,-4 L4,-4; ");
    list.drawText(&out, CString::FromUtf8(dir + "missing.shx"), 5, "A");
    // Drawing with a font that could not be loaded adds nothing; the dash from the call before is
    // all the compound holds.
    EXPECT_EQ(describe(&out), "M0,-4 L4,-4; ");
}

} // namespace
