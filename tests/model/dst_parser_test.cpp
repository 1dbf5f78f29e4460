/*
 * Checks how embroidery records of three bytes become a tree of paths. Byte vectors are put
 * together from named records behind a blank header, parsed from memory or from a file, and the
 * resulting tree is flattened into one string that can be compared at a glance. Colours pass
 * through a small palette that numbers them as they arrive, so the path's index can be turned back
 * into its colour. After a parse the parser also holds its findings, such as invalid records,
 * left-over bytes and a truncated header, and the tests read them before the next parse replaces
 * them.
 */
#include "shapecore/model/dst_parser.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/message_box.h"
#include "platform/numbers.h"
#include "shapecore/model/exception.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/palette.h"
#include "shapecore/model/path.h"

namespace {

// Hands out indexes in the order colours first arrive.
class ListPalette : public IKColorPalette {
public:
    // The position in this vector is the index stored in the paths, so entries are appended and
    // not moved or removed.
    std::vector<COLORREF> colors;

    int findColor(COLORREF rgb) override
    {
        for (size_t i = 0; i < colors.size(); ++i) {
            if (colors[i] == rgb)
                return static_cast<int>(i);
        }
        return -1;
    }
    // Looks the colour up first, so a colour that returns later gets its old index and does not
    // make a second entry.
    int findOrAddColor(COLORREF rgb) override
    {
        const int found = findColor(rgb);
        if (found >= 0)
            return found;
        colors.push_back(rgb);
        return static_cast<int>(colors.size()) - 1;
    }
    COLORREF getColor(int index) override
    {
        // An index outside the list, -1 included, answers white. In describe a path without a
        // colour therefore looks the same as a white one, and a test that cares has to look at the
        // index itself.
        return index >= 0 && index < static_cast<int>(colors.size()) ? colors[index] : 0xFFFFFF;
    }
};

// "#<thread colour>:(x,y)(x,y)..." per path, "|" between paths; coordinates
// with one decimal (the file's unit).
std::string describe(CKRootCompound* root, IKColorPalette& palette)
{
    std::string out;
    CKObList* children = root->getChildElementList();
    // A tree without a child list gives the empty string, which is what the cases expecting ""
    // compare with.
    if (children == nullptr)
        return out;
    for (POSITION pos = children->GetHeadPosition(); pos != nullptr;) {
        CKPath* path = dynamic_cast<CKPath*>(children->GetNext(pos));
        if (path == nullptr)
            return "not a path";
        if (!out.empty())
            out += "|";
        // Prints the raw COLORREF, which keeps red in its lowest byte. "#ff0000" thus means blue,
        // unlike the web notation it resembles.
        out += platform::format("#%06x:", palette.getColor(path->getColorIndex()));
        out += platform::format("(%.1f,%.1f)", path->getStartPt().x, path->getStartPt().y);
        CKObList* segments = path->getSegmentList();
        // A path without a segment list prints its start point alone, so an unwanted lone point
        // would be visible in the string.
        for (POSITION s = segments != nullptr ? segments->GetHeadPosition() : nullptr; s != nullptr;) {
            const CKPoint p = static_cast<CKSegment*>(segments->GetNext(s))->getEndPt();
            out += platform::format("(%.1f,%.1f)", p.x, p.y);
        }
    }
    return out;
}

std::vector<BYTE> withHeader(const std::vector<BYTE>& records)
{
    // Blanks are enough for a header here, because the cases below depend on its length and not on
    // its content.
    std::vector<BYTE> bytes(CKDstParser::HEADER_SIZE, ' ');
    bytes.insert(bytes.end(), records.begin(), records.end());
    return bytes;
}

std::vector<BYTE> repeat(std::vector<BYTE> record, int times)
{
    std::vector<BYTE> out;
    for (int i = 0; i < times; ++i)
        out.insert(out.end(), record.begin(), record.end());
    return out;
}

// The left operand is a copy, so chains such as kStitchX + kEnd leave the shared constants as they
// are.
std::vector<BYTE> operator+(std::vector<BYTE> a, const std::vector<BYTE>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// In each record the third byte decides the kind and the first two carry smaller moves. This one
// moves by 0.1 in x.
const std::vector<BYTE> kStitchX = {0x01, 0x00, 0x03};
// The bit adds 0.1 to y in doStitch, yet the expected paths show -0.1: the tree holds y with the
// opposite sign.
const std::vector<BYTE> kStitchY = {0x80, 0x00, 0x03};
// A stitch without any move, used to build a run that stays on its point.
const std::vector<BYTE> kStitchStill = {0x00, 0x00, 0x03};
const std::vector<BYTE> kJump = {0x00, 0x00, 0x83};
const std::vector<BYTE> kColor = {0x00, 0x00, 0xC3};
const std::vector<BYTE> kEnd = {0x00, 0x00, 0xF3};
const std::vector<BYTE> kIgnored = {0x00, 0x00, 0x43};
const std::vector<BYTE> kInvalid = {0x00, 0x00, 0x00};

std::string fixture(const char* name)
{
    return std::string(ORVEX_TEST_DATA) + "/dst/" + name;
}

}  // namespace

TEST(CKDstParserTest, DisplacementBitsAddTheirWeights)
{
    struct Case {
        BYTE b0, b1, b2;
        double x, y;
    } cases[] = {
        {0x01, 0, 0x03, 0.1, 0},  {0x02, 0, 0x03, -0.1, 0}, {0x04, 0, 0x03, 0.9, 0},  {0x08, 0, 0x03, -0.9, 0},
        {0x80, 0, 0x03, 0, 0.1},  {0x40, 0, 0x03, 0, -0.1}, {0x20, 0, 0x03, 0, 0.9},  {0x10, 0, 0x03, 0, -0.9},
        {0, 0x01, 0x03, 0.3, 0},  {0, 0x02, 0x03, -0.3, 0}, {0, 0x04, 0x03, 2.7, 0},  {0, 0x08, 0x03, -2.7, 0},
        {0, 0x80, 0x03, 0, 0.3},  {0, 0x40, 0x03, 0, -0.3}, {0, 0x20, 0x03, 0, 2.7},  {0, 0x10, 0x03, 0, -2.7},
        {0, 0, 0x07, 8.1, 0},     {0, 0, 0x0B, -8.1, 0},    {0, 0, 0x23, 0, 8.1},     {0, 0, 0x13, 0, -8.1},
        // Every positive bit: the largest move of one record.
        {0xA5, 0xA5, 0xA7, 12.1, 12.1},
        // Each bit with its partner: no move at all.
        {0xFF, 0xFF, 0xBF, 0, 0},
    };
    for (const Case& c : cases) {
        // Starting from (1,1) instead of the origin shows that the move is added to the point and
        // does not replace it.
        CKPoint p(1, 1);
        CKDstParser::doStitch(c.b0, c.b1, c.b2, p);
        // The moves are sums of tenths, which binary doubles cannot hold exactly, hence the small
        // tolerance. The largest move is 0.1 + 0.9 + 0.3 + 2.7 + 8.1 = 12.1.
        EXPECT_NEAR(p.x, 1 + c.x, 1e-12) << std::hex << int(c.b0) << " " << int(c.b1) << " " << int(c.b2);
        EXPECT_NEAR(p.y, 1 + c.y, 1e-12) << std::hex << int(c.b0) << " " << int(c.b1) << " " << int(c.b2);
    }
}

TEST(CKDstParserTest, ControlBytesClassify)
{
    using K = CKDstParser::RecordKind;
    EXPECT_EQ(CKDstParser::classify(0x03), K::Stitch);
    // The four bits 0x3C belong to the move, so a stitch or a jump may carry them in any mixture:
    // 0x3F is still a stitch and 0xBF still a jump.
    EXPECT_EQ(CKDstParser::classify(0x3F), K::Stitch);
    EXPECT_EQ(CKDstParser::classify(0x83), K::Jump);
    EXPECT_EQ(CKDstParser::classify(0xBF), K::Jump);
    EXPECT_EQ(CKDstParser::classify(0xC3), K::ColorChange);
    EXPECT_EQ(CKDstParser::classify(0xF3), K::End);
    EXPECT_EQ(CKDstParser::classify(0x43), K::Ignored);
    // The first four lack one or both of the low bits. The others have them but add move bits to
    // 0x43 or 0xC3, which are accepted only as exact values; 0xF3 is the one exception and marks
    // the end.
    for (int b2 : {0x00, 0x01, 0x02, 0x42, 0x47, 0xC7, 0xE3, 0xFF})
        EXPECT_EQ(CKDstParser::classify(static_cast<unsigned char>(b2)), K::Invalid) << b2;
}

TEST(CKDstParserTest, RecordsBecomeOnePathPerRunOfOneColour)
{
    struct Case {
        const char* name;
        // In the moving jump, two stitches reach 0.2, the jump adds 0.9 to give 1.1, and the next
        // stitch lands on 1.2. The new path starts there and not at the target of the jump. A
        // colour change or a jump ends the open path, and a path with no segment by then is
        // dropped.
        std::vector<BYTE> records;
        const char* expected;
        size_t invalid;
        bool end;
        // Bytes left over after the last whole record, so 0, 1 or 2. They are not decoded, since
        // the control byte that would give them a meaning is absent.
        int trailing;
    } cases[] = {
        {"first stitch opens a white path where it lands", kStitchX + kStitchY + kEnd,
         "#ffffff:(0.1,0.0)(0.1,-0.1)", 0, true, 0},
        {"a jump splits the run and moves", kStitchX + kStitchX + kJump + kStitchY + kStitchY + kEnd,
         "#ffffff:(0.1,0.0)(0.2,0.0)|#ffffff:(0.2,-0.1)(0.2,-0.2)", 0, true, 0},
        {"a moving jump", kStitchX + kStitchX + std::vector<BYTE>{0x04, 0x00, 0x83} + kStitchX + kStitchX + kEnd,
         "#ffffff:(0.1,0.0)(0.2,0.0)|#ffffff:(1.2,0.0)(1.3,0.0)", 0, true, 0},
        {"a colour change takes the next colour", kStitchX + kStitchX + kColor + kStitchY + kStitchY + kEnd,
         "#ffffff:(0.1,0.0)(0.2,0.0)|#ff0000:(0.2,-0.1)(0.2,-0.2)", 0, true, 0},
        {"nine colour changes wrap to entry 1", repeat(kColor, 9) + kStitchX + kStitchX + kEnd,
         "#ff0000:(0.1,0.0)(0.2,0.0)", 0, true, 0},
        {"a run that never leaves its point is dropped", kStitchX + repeat(kStitchStill, 3) + kEnd, "", 0, true, 0},
        {"a lone stitch is dropped", kStitchX + kJump + kStitchX + kStitchX + kEnd, "#ffffff:(0.2,0.0)(0.3,0.0)", 0,
         true, 0},
        {"0x43 records are passed over", kStitchX + kIgnored + kStitchX + kEnd, "#ffffff:(0.1,0.0)(0.2,0.0)", 0, true,
         0},
        {"records after the end are not read", kStitchX + kStitchX + kEnd + kStitchY + kStitchY, "#ffffff:(0.1,0.0)(0.2,0.0)",
         0, true, 0},
        {"invalid codes are counted and skipped", kStitchX + kInvalid + kStitchX + kInvalid + kEnd,
         "#ffffff:(0.1,0.0)(0.2,0.0)", 2, true, 0},
        {"no end record: no record is invented", kStitchX + kStitchY, "#ffffff:(0.1,0.0)(0.1,-0.1)", 0, false, 0},
        {"a cut record is left out", kStitchX + kStitchY + std::vector<BYTE>{0x01, 0x00},
         "#ffffff:(0.1,0.0)(0.1,-0.1)", 0, false, 2},
        {"a cut control byte", kStitchX + kStitchY + std::vector<BYTE>{0x01}, "#ffffff:(0.1,0.0)(0.1,-0.1)", 0, false,
         1},
        {"no records at all", {}, "", 0, false, 0},
    };
    for (const Case& c : cases) {
        // A fresh palette and parser for each case keep indexes and findings from leaking into the
        // next one.
        ListPalette palette;
        CKDstParser parser;
        const std::vector<BYTE> bytes = withHeader(c.records);
        // The caller owns the returned tree. Even a file without records gives a tree and not
        // null.
        std::unique_ptr<CKRootCompound> root(parser.parseBytes(&palette, bytes.data(), bytes.size()));
        ASSERT_NE(root, nullptr) << c.name;
        EXPECT_EQ(describe(root.get(), palette), c.expected) << c.name;
        EXPECT_EQ(parser.getInvalidRecordCount(), c.invalid) << c.name;
        EXPECT_EQ(parser.hasEndRecord(), c.end) << c.name;
        EXPECT_EQ(parser.getTrailingByteCount(), c.trailing) << c.name;
        EXPECT_FALSE(parser.isHeaderTruncated()) << c.name;
        EXPECT_EQ(root->getSrcFileType(), 0) << c.name;
        EXPECT_TRUE(root->getName().IsEmpty()) << c.name;
    }
}

TEST(CKDstParserTest, InvalidRecordsAreReportedOnceToTheCallerWithoutMessageBoxes)
{
    // The list of shown boxes is shared by the whole test program, so earlier entries have to go
    // before the check that none was added.
    platform::clearShownMessageBoxes();
    ListPalette palette;
    CKDstParser parser;
    const std::vector<BYTE> bytes =
        withHeader(kStitchX + std::vector<BYTE>{0x00, 0x00, 0xE3} + kStitchX + repeat(kInvalid, 4) + kStitchX);
    std::unique_ptr<CKRootCompound> root(parser.parseBytes(&palette, bytes.data(), bytes.size()));
    EXPECT_EQ(describe(root.get(), palette), "#ffffff:(0.1,0.0)(0.2,0.0)(0.3,0.0)");
    // One record with 0xE3 and four with 0x00. They end no path: the stitches around them still
    // form a single run.
    EXPECT_EQ(parser.getInvalidRecordCount(), 5u);
    EXPECT_EQ(parser.getFirstInvalidCode(), 0xE3);
    // Invalid records count as records too: 3 stitches and 5 invalid ones make 8.
    EXPECT_EQ(parser.getRecordCount(), 8u);
    EXPECT_STREQ(parser.getWarning().GetString(), L"Invalid code: e3 (5 records)");
    EXPECT_TRUE(platform::shownMessageBoxes().empty());

    // Findings start afresh with each parse; one invalid record names its code.
    const std::vector<BYTE> one = withHeader(kStitchX + std::vector<BYTE>{0x00, 0x00, 0xFF} + kStitchX + kEnd);
    root.reset(parser.parseBytes(&palette, one.data(), one.size()));
    // A single invalid record is named without a count; the number in parentheses appears for
    // several.
    EXPECT_STREQ(parser.getWarning().GetString(), L"Invalid code: ff");
    const std::vector<BYTE> clean = withHeader(kStitchX + kEnd);
    root.reset(parser.parseBytes(&palette, clean.data(), clean.size()));
    EXPECT_EQ(parser.getInvalidRecordCount(), 0u);
    // The value for "none" is -1 and not 0, because 0x00 is itself an invalid code that may be
    // reported.
    EXPECT_EQ(parser.getFirstInvalidCode(), -1);
    EXPECT_TRUE(parser.getWarning().IsEmpty());
}

TEST(CKDstParserTest, ShortInputGivesAnEmptyTree)
{
    ListPalette palette;
    CKDstParser parser;
    for (size_t size : {size_t{0}, size_t{1}, size_t{511}}) {
        // The filler 0x03 would read as stitches if decoding began inside a header that is too
        // short, so the empty tree shows that it did not.
        const std::vector<BYTE> bytes(size, 0x03);
        std::unique_ptr<CKRootCompound> root(parser.parseBytes(&palette, bytes.data(), bytes.size()));
        ASSERT_NE(root, nullptr);
        EXPECT_TRUE(root->isEmpty());
        EXPECT_TRUE(parser.isHeaderTruncated());
    }
    // A null pointer wins over the size of 100: nothing is read and the tree is empty.
    std::unique_ptr<CKRootCompound> none(parser.parseBytes(&palette, nullptr, 100));
    EXPECT_TRUE(none->isEmpty());

    // Without a palette the paths carry no colour index.
    const std::vector<BYTE> bytes = withHeader(kStitchX + kStitchX + kEnd);
    std::unique_ptr<CKRootCompound> root(parser.parseBytes(nullptr, bytes.data(), bytes.size()));
    ASSERT_EQ(root->getChildElementList()->GetCount(), 1);
    EXPECT_EQ(static_cast<CKPath*>(root->getChildElementList()->GetHead())->getColorIndex(), -1);
}

TEST(CKDstParserTest, ColourTableIsCopiedWithTheParser)
{
    const CKDstParser parser;
    const COLORREF expected[] = {0xFFFFFF, 0xFF0000, 0x0000FF, 0x00FF00, 0x8000FF, 0x00FFFF, 0xDD9300, 0x678195};
    const CKDstParser copy(parser);
    for (int i = 0; i < CKDstParser::COLOR_COUNT; ++i) {
        EXPECT_EQ(parser.getColor(i), expected[i]);
        // Indexes beyond the table wrap round, so 8 to 15 answer the same colours as 0 to 7. This
        // is how nine colour changes above arrive at entry 1.
        EXPECT_EQ(copy.getColor(i + 8), expected[i]);
    }
}

TEST(CKDstParserTest, FixtureFilesGiveTheirTrees)
{
    struct Case {
        const char* file;
        // The coordinate 12100 equals a thousand of the largest moves of 12.1, so at one decimal
        // the string would also reveal rounding errors that pile up over many records.
        const char* expected;
        size_t invalid;
        bool end;
        int trailing;
        bool shortHeader;
    } cases[] = {
        {"stitches.dst", "#ffffff:(0.1,0.0)(0.1,-0.1)(0.2,-0.1)", 0, true, 0, false},
        {"jumps.dst", "#ffffff:(0.1,0.0)(0.2,0.0)|#ffffff:(0.2,-0.1)(0.2,-0.2)", 0, true, 0, false},
        {"colours.dst", "#ffffff:(0.1,0.0)(0.2,0.0)|#ff0000:(0.2,-0.1)(0.2,-0.2)", 0, true, 0, false},
        {"no_end.dst", "#ffffff:(0.1,0.0)(0.1,-0.1)", 0, false, 0, false},
        {"truncated.dst", "#ffffff:(0.1,0.0)(0.1,-0.1)", 0, false, 2, false},
        {"huge_jump.dst", "#ffffff:(12100.1,-12100.0)(12100.0,-12100.0)(12100.1,-12100.0)", 0, true, 0, false},
        {"invalid.dst", "#ffffff:(0.1,0.0)(0.1,-0.1)(0.2,-0.1)", 2, true, 0, false},
        {"short.dst", "", 0, false, 0, true},
    };
    for (const Case& c : cases) {
        ListPalette palette;
        CKDstParser parser;
        // Goes through the file reader, while the cases above start from memory; for equal records
        // both ways have to give the same tree and findings.
        std::unique_ptr<CKRootCompound> root(parser.parse(&palette, CString(fixture(c.file).c_str())));
        ASSERT_NE(root, nullptr) << c.file;
        EXPECT_EQ(describe(root.get(), palette), c.expected) << c.file;
        EXPECT_EQ(parser.getInvalidRecordCount(), c.invalid) << c.file;
        EXPECT_EQ(parser.hasEndRecord(), c.end) << c.file;
        EXPECT_EQ(parser.getTrailingByteCount(), c.trailing) << c.file;
        EXPECT_EQ(parser.isHeaderTruncated(), c.shortHeader) << c.file;
    }
}

TEST(CKDstParserTest, TheFileIsReadAcrossBufferBoundaries)
{
    // 30000 stitches (90000 bytes) cross the reader's buffer several times;
    // the path ends exactly where the records lead.
    const std::filesystem::path file = std::filesystem::path(std::getenv("ORVEX_HOME")) / "long.dst";
    const std::vector<BYTE> bytes = withHeader(repeat(kStitchX, 30000) + kEnd);
    std::FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    // Closing writes out the stdio buffer. Parsed before that, the file could still lack its last
    // records.
    std::fclose(f);

    ListPalette palette;
    CKDstParser parser;
    std::unique_ptr<CKRootCompound> root(parser.parse(&palette, CString(file.c_str())));
    ASSERT_EQ(root->getChildElementList()->GetCount(), 1);
    CKPath* path = static_cast<CKPath*>(root->getChildElementList()->GetHead());
    // The first stitch opens the path and the other 29999 add one segment each. The end record
    // makes the count below 30001.
    EXPECT_EQ(path->getSegmentCount(), 29999);
    // 30000 times 0.1 is 3000, but adding 0.1 over and over gathers rounding error, so the limit
    // is wider than for a single record.
    EXPECT_NEAR(path->getEndPt().x, 3000.0, 1e-6);
    EXPECT_EQ(parser.getRecordCount(), 30001u);
    EXPECT_TRUE(parser.hasEndRecord());
}

TEST(CKDstParserTest, MissingFileThrowsAPointerOfTypeTwo)
{
    ListPalette palette;
    CKDstParser parser;
    try {
        // Deletes the tree at once, so nothing leaks if the call should return instead of
        // throwing.
        delete parser.parse(&palette, CString(fixture("no-such-file.dst").c_str()));
        FAIL() << "no exception";
    } catch (CKException* e) {
        EXPECT_STREQ(e->getMessage().GetString(), L"File does not exist.");
        EXPECT_EQ(e->getType(), CKException::TYPE_FILE_NOT_FOUND);
        // The exception is thrown as a pointer, and whoever catches it has to free it.
        delete e;
    }
    // The failure comes before any colour is requested, so the caller's palette is left as it was.
    EXPECT_TRUE(palette.colors.empty());
}

TEST(CKDstParserTest, AFolderGivenAsTheFileFailsWithoutATree)
{
    ListPalette palette;
    CKDstParser parser;
    bool failed = false;
    try {
        delete parser.parse(&palette, CString((std::string(ORVEX_TEST_DATA) + "/dst").c_str()));
    } catch (CKException* e) {
        failed = true;
        delete e;
    } catch (CException* e) {
        // The failure may arrive as either exception type, and each is released in its own way:
        // delete for the first, Delete() for the one from the file layer.
        failed = true;
        e->Delete();
    }
    EXPECT_TRUE(failed);
}
