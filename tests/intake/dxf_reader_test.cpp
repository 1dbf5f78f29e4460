// The DXF front end and framework: versions, sections, header variables,
// finishing, and the messages of malformed files.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <typeinfo>

#include "intake/dxf_test_support.h"
#include "platform/numbers.h"
#include "shapecore/model/text_feeder.h"

using namespace dxf_test;

namespace {

// One line shared by many tests, next to its form in a finished drawing: at scale 1 the point
// (10,5) is placed at (400 + 10, 400 - 5).
const std::string kLine = line(10, 5, 20, 5);
const std::string kLineResult = "c0 (410,395) L(420,395)";

TEST(DxfFrontEnd, ChoosesTheReaderClassByVersion)
{
    struct Case {
        const wchar_t* version;
        // A type_info lives as long as the program, so keeping a reference to it in the table is
        // fine.
        const std::type_info& type;
    };
    // AC1012 and AC1014 share one class. AC1009, AC1018, AC1027 and an empty version get the base
    // class CKDxfParser itself.
    const Case cases[] = {
        {L"AC1006", typeid(CKDxfR10)},   {L"AC1009", typeid(CKDxfParser)}, {L"AC1012", typeid(CKDxfR1314)},
        {L"AC1014", typeid(CKDxfR1314)}, {L"AC1015", typeid(CKDxf2000)},   {L"AC1018", typeid(CKDxfParser)},
        {L"AC1021", typeid(CKDxf2007)},  {L"AC1024", typeid(CKDxf2010)},   {L"AC1027", typeid(CKDxfParser)},
        {L"", typeid(CKDxfParser)},
    };
    for (const Case& c : cases) {
        // The three flags are keep arcs, drop text and merge open, in that order. The 0 in the
        // middle shows that drop text is not mixed up with its neighbours.
        std::unique_ptr<CKDxfParser> reader = CKDxfFrontEnd::createReader(c.version, 2.0, 1, 0, 1);
        // Through a reference to a polymorphic class, typeid names the class of the object made
        // and not the declared one.
        const CKDxfParser& made = *reader.get();
        EXPECT_EQ(typeid(made), c.type) << CString(c.version).ToUtf8();
        EXPECT_EQ(reader->getScale(), 2.0);
        EXPECT_TRUE(reader->getKeepArcs());
        EXPECT_FALSE(reader->getDropText());
        EXPECT_TRUE(reader->getMergeOpen());
    }
}

TEST(DxfFrontEnd, FindsTheVersionInTheHeaderOrInAComment)
{
    struct Case {
        std::string text;
        const wchar_t* version;
        bool fromComment;
    };
    // The blanks around AC1015 are there on purpose: the version has to come out trimmed.
    const std::string header = section("HEADER", g(9, "$ACADVER") + g(1, "  AC1015  ") + g(9, "$PDMODE") + g(70, 0));
    // A version named after a comment wins over the header's own, so the second case stays at
    // AC1024 although AC1015 follows. A comment without a version leaves it empty and does not
    // count as found. The drawing comes out the same in each case.
    const Case cases[] = {
        {header + section("ENTITIES", kLine) + endOfFile(), L"AC1015", false},
        // A comment ahead of the first section: a group 1 after it names the version.
        {g(999, "made by hand") + g(1, "AC1024") + header + section("ENTITIES", kLine) + endOfFile(), L"AC1024",
         true},
        {g(999, "made by hand") + section("ENTITIES", kLine) + endOfFile(), L"", false},
        // No HEADER section at all.
        {section("ENTITIES", kLine) + endOfFile(), L"", false},
        // The HEADER after another section is still found.
        {section("CLASSES", g(0, "CLASS") + g(1, "X")) + header + section("ENTITIES", kLine) + endOfFile(),
         L"AC1015", false},
    };
    for (const Case& c : cases) {
        ListPalette palette;
        CKDxfFrontEnd frontEnd(1.0, 0, 0, 0);
        std::unique_ptr<CKRootCompound> root(frontEnd.readBytes(&palette, c.text));
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(frontEnd.getVersion(), CString(c.version)) << c.text.substr(0, 40);
        EXPECT_EQ(frontEnd.getVersionFound(), c.fromComment);
        EXPECT_EQ(describeAll(root.get()), std::vector<std::string>{kLineResult});
    }
}

TEST(DxfReader, ReportsMalformedFilesWithTheExactMessage)
{
    struct Case {
        const char* what;
        std::string text;
        std::wstring message;
    };
    // The start shared by several messages. The offending line is quoted as it stands in the file
    // with its line end, so \n and \r\n have to be told apart in the expected texts.
    const std::wstring expecting0 = L"Invalid dxf file format. Expecting '  0', but getting '";
    // The first two texts contain NUL bytes, so they are built with an explicit length (25 and 14
    // bytes); a plain literal would stop at the first NUL. The message itself does stop there,
    // which leaves 'AC1015' without a line end. In the last case one section was read well before
    // the fault, and still no drawing is returned.
    const Case cases[] = {
        {"binary DXF", std::string("AutoCAD Binary DXF\r\n\x1a\0\0\x01\x02", 25),
         expecting0 + L"AutoCAD Binary DXF\r\n'"},
        {"drawing file with NUL bytes", std::string("AC1015\0\0\0\x7f\x01\n\x05\x06", 14), expecting0 + L"AC1015'"},
        {"entities without a first code 0", g(0, "SECTION") + g(2, "ENTITIES") + g(8, "0") + endOfFile(),
         expecting0 + L"  8\n'"},
        {"tables without a first code 0", g(0, "SECTION") + g(2, "TABLES") + "  5\r\n" + endOfFile(),
         expecting0 + L"  5\r\n'"},
        {"no SECTION", g(0, "SECTOIN") + g(2, "ENTITIES"),
         L"Invalid dxf file format. Expecting 'SECTION', but getting 'SECTOIN\n'"},
        {"no code 2", g(0, "SECTION") + g(3, "ENTITIES"),
         L"Invalid dxf file format. Expecting '  2', but getting '  3\n'"},
        {"header without code 9 or 0", section("HEADER", g(1, "x")) + endOfFile(),
         L"Invalid dxf file format. Expecting '  0'or '  9', but getting '  1\n'"},
        {"section after a good one", section("ENTITIES", kLine) + g(5, "x"), expecting0 + L"  5\n'"},
    };
    for (const Case& c : cases) {
        ListPalette palette;
        Result r = parse(c.text, palette);
        EXPECT_EQ(r.root, nullptr) << c.what;
        ASSERT_EQ(r.messages.size(), 1u) << c.what;
        EXPECT_EQ(r.messages[0], c.message) << c.what;
    }
}

TEST(DxfReader, HandMadeFilesGiveTheirMessagesOrDrawings)
{
    struct Case {
        const char* file;
        std::wstring message;
        std::vector<std::string> paths;
    };
    // An empty message means that a drawing is expected. The point at (10,10) with size 4 gives a
    // cross from 6 to 14 both ways, placed at 406 to 414 and, with y turned over, at 394 to 386.
    const Case cases[] = {
        {"binary.dxf", L"Invalid dxf file format. Expecting '  0', but getting 'AutoCAD Binary DXF\r\n'", {}},
        {"entities_without_code0.dxf", L"Invalid dxf file format. Expecting '  0', but getting '  8\n'", {}},
        // A stray ENDSEC inside the header: the point mode 2 and size 4 that
        // follow it still count, so the point is drawn as a cross.
        {"stray_endsec.dxf", L"", {"c0 (406,390) L(414,390)", "c0 (410,394) L(410,386)"}},
    };
    for (const Case& c : cases) {
        platform::clearShownMessageBoxes();
        ListPalette palette;
        CKDxfFrontEnd frontEnd(1.0, 0, 0, 0);
        std::unique_ptr<CKRootCompound> root(
            frontEnd.read(&palette, CString::FromUtf8(std::string(ORVEX_TEST_DATA) + "/dxf/" + c.file)));
        // This is a copy of the list, so the checks below do not depend on what is shown or
        // cleared later.
        const auto boxes = platform::shownMessageBoxes();
        if (c.message.empty()) {
            ASSERT_NE(root, nullptr) << c.file;
            EXPECT_TRUE(boxes.empty()) << c.file;
            EXPECT_EQ(sorted(describeAll(root.get())), c.paths) << c.file;
        } else {
            EXPECT_EQ(root, nullptr) << c.file;
            ASSERT_EQ(boxes.size(), 1u) << c.file;
            EXPECT_EQ(std::wstring(boxes[0].text.GetString()), c.message) << c.file;
        }
    }
    platform::clearShownMessageBoxes();
}

TEST(DxfReader, ReadsToTheEndOfFilesThatStopShort)
{
    // None of these files is complete, yet each holds the whole line, so each must give the same
    // drawing as a complete one. In the last, the lone code without a value must not add an entity
    // or raise a message.
    const std::string cases[] = {
        section("ENTITIES", kLine),                     // no EOF record
        g(0, "SECTION") + g(2, "ENTITIES") + kLine,     // no ENDSEC either
        section("ENTITIES", kLine) + "  0\nEOF",        // no last line end
        g(0, "SECTION") + g(2, "ENTITIES") + kLine + "  0",  // ends on a code line
    };
    for (const std::string& text : cases) {
        ListPalette palette;
        Result r = parse(text, palette);
        ASSERT_NE(r.root, nullptr) << text;
        EXPECT_TRUE(r.messages.empty());
        EXPECT_EQ(describeAll(r.root.get()), std::vector<std::string>{kLineResult}) << text;
    }
    // A file without a single byte is a drawing with no children, not a failure.
    ListPalette palette;
    Result empty = parse("", palette);
    ASSERT_NE(empty.root, nullptr);
    EXPECT_EQ(childCount(empty.root.get()), 0);
}

TEST(DxfReader, ComparesCodesTrimmedAndNamesWithoutLeadingBlanks)
{
    struct Case {
        std::string entity;
        int paths;
    };
    // Codes may have blanks and tabs on both sides. A name may have blanks after it, but one in
    // front makes it another name: " LINE" is an unknown kind, so nothing is drawn.
    const Case cases[] = {
        {"  0  \r\nLINE\r\n 10\r\n10\r\n 20\r\n5\r\n 11\r\n20\r\n 21\r\n5\r\n", 1},
        {"\t0\nLINE   \n10\n10\n20\n5\n11\n20\n21\n5\n", 1},
        {"  0\n LINE\n 10\n10\n 20\n5\n 11\n20\n 21\n5\n", 0},
        // "00" is no code 0: the whole text is one unknown record.
        {"  0\nPOINT\n 00\nLINE\n 10\n10\n 20\n5\n 11\n20\n 21\n5\n", 0},
    };
    for (const Case& c : cases) {
        ListPalette palette;
        Result r = parse(g(0, "SECTION") + g(2, "ENTITIES") + c.entity + g(0, "ENDSEC") + endOfFile(), palette);
        ASSERT_NE(r.root, nullptr);
        EXPECT_EQ(childCount(r.root.get()), c.paths) << c.entity;
    }
}

TEST(DxfReader, ScaleTurnsTheYAxisOverAroundTheOrigin400)
{
    ListPalette palette;
    Options options;
    options.scale = 2.0;
    // With scale 2 the point (10,5) goes to 400 + 2 * 10 = 420 and 400 - 2 * 5 = 390, and the
    // origin stays at (400,400).
    Result r = parse(drawing(line(10, 5, 0, 0)), palette, options);
    ASSERT_NE(r.root, nullptr);
    EXPECT_EQ(describeAll(r.root.get()), std::vector<std::string>{"c0 (420,390) L(400,400)"});
}

TEST(DxfReader, ReadsPointModeAndSizeFromTheHeader)
{
    struct Case {
        std::string header;
        int mode;
        double size;
    };
    // The two variables may come in either order, and a negative size is kept with its sign. A
    // mode of -1 and a size of 0 mean that the header gave no value. In the last case $PDMODE is
    // followed at once by the next variable, whose name must not be taken for its value.
    const Case cases[] = {
        {g(9, "$PDMODE") + g(70, 2) + g(9, "$PDSIZE") + g(40, 4.0), 2, 4.0},
        {g(9, "$PDSIZE") + g(40, -5.0) + g(9, "$PDMODE") + g(70, 3), 3, -5.0},
        {g(9, "$ACADVER") + g(1, "AC1015"), -1, 0.0},
        {g(9, "$PDMODE") + g(9, "$PDSIZE"), -1, 0.0},
    };
    for (const Case& c : cases) {
        // The parser is used without the front end, because its header values are examined after
        // the parse.
        CKDxfParser parser(1.0, 0, 0, 0);
        ListPalette palette;
        std::unique_ptr<CKRootCompound> root(
            parser.parseBytes(&palette, section("HEADER", c.header) + section("ENTITIES", kLine) + endOfFile()));
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(parser.getHeader().m_iPointMode, c.mode) << c.header;
        EXPECT_EQ(parser.getHeader().m_dPointSize, c.size) << c.header;
        // The variable at the header's end does not swallow the next section.
        EXPECT_EQ(childCount(root.get()), 1) << c.header;
    }
}

TEST(DxfReader, StrayEndsecAmongHeaderVariablesDoesNotEndTheHeader)
{
    // Some writers close the header early and go on with more variables.
    const std::string header = g(9, "$ACADVER") + g(1, "AC1015") + g(9, "$HANDSEED") + g(5, "FFFF") +
                               g(0, "ENDSEC") + g(9, "$PDMODE") + g(70, 2) + g(9, "$PDSIZE") + g(40, 1.0);
    ListPalette palette;
    CKDxfFrontEnd frontEnd(1.0, 0, 0, 0);
    // Were the first ENDSEC taken as the end of the header, the reader would meet a code 9 where
    // the next section's code 0 has to stand, and such a file is refused. That the line comes out
    // shows that the rest of the variables was read as header.
    std::unique_ptr<CKRootCompound> root(frontEnd.readBytes(&palette, drawing(kLine, std::string(), header)));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(frontEnd.getVersion(), CString(L"AC1015"));
    EXPECT_EQ(describeAll(root.get()), std::vector<std::string>{kLineResult});
}

TEST(DxfReader, LongLinesNeitherOverflowNorShiftTheGroups)
{
    const std::string longName(100000, 'L');
    const std::string longText = "LINE" + std::string(70000, 'x');
    // Each long value is followed by groups that would be misread if the reader lost its step. The
    // MTEXT values that begin with LINE, or are just LINE, stand under code 1 and start no entity.
    const std::string entities = line(10, 5, 20, 5, g(8, longName)) +
                                 g(0, "MTEXT") + g(1, longText) + g(1, "LINE") + g(10, 1.0) +
                                 line(0, 0, 1, 0, g(8, longName + "2"));
    const std::string tables = g(0, "TABLE") + g(2, "LAYER") + layer(longName, 1) + g(0, "ENDTAB");
    ListPalette palette;
    Result r = parse(drawing(entities, tables), palette);
    ASSERT_NE(r.root, nullptr);
    EXPECT_TRUE(r.messages.empty());
    // Both layer names cut at 256 characters: the second line finds the first
    // layer as well.
    EXPECT_EQ(sorted(describeAll(r.root.get())),
              (std::vector<std::string>{"c0 (400,400) L(401,400)", "c0 (410,395) L(420,395)"}));
    // One colour in the palette confirms that both lines took the colour of the same layer; no
    // other colour was asked for.
    ASSERT_EQ(palette.colors.size(), 1u);
    EXPECT_EQ(palette.colors[0], RGB(255, 0, 0));
    // The text put into a message is cut to 255 characters, which takes the line feed off as well.
    const std::wstring message = CKDxfLineReader::messageText(std::string(1000, 'x') + "\n").GetString();
    EXPECT_EQ(message, std::wstring(255, L'x'));
}

TEST(DxfReader, ReadsFilesOnDiskAndRefusesMissingOnes)
{
    ListPalette palette;
    platform::clearShownMessageBoxes();
    CKDxfFrontEnd frontEnd(1.0, 0, 0, 0);
    std::unique_ptr<CKRootCompound> root(
        frontEnd.read(&palette, CString::FromUtf8(std::string(ORVEX_TEST_DATA) + "/dxf/shapes.dxf")));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(frontEnd.getVersion(), CString(L"AC1015"));
    EXPECT_EQ(childCount(root.get()), 7);
    // A missing file gives null from the front end and from the parser alike, and neither shows a
    // message box, as the last check confirms.
    EXPECT_EQ(frontEnd.read(&palette, CString(L"/no/such/file.dxf")), nullptr);
    CKDxfParser parser(1.0, 0, 0, 0);
    EXPECT_EQ(parser.parse(&palette, CString(L"/no/such/file.dxf")), nullptr);
    EXPECT_TRUE(platform::shownMessageBoxes().empty());
}

TEST(DxfReader, NumbersReadAsTheStandardConversionsReadThem)
{
    struct Case {
        const char* text;
        double value;
        int integer;
    };
    // The two conversions differ on the same text. "-3e2" is -300 as a double, but an integer
    // stops at the e and gives -3; "0x10" is 16 as a hexadecimal double and 0 as a decimal
    // integer. An integer too large ends at 2147483647. Text that does not start as a number, such
    // as "abc" or "+-1", gives 0.
    const Case cases[] = {
        {"  12.5\r\n", 12.5, 12}, {"-3e2\n", -300.0, -3}, {"+7\n", 7.0, 7},   {"abc\n", 0.0, 0},
        {"", 0.0, 0},             {".5x\n", 0.5, 0},        {"0x10\n", 16.0, 0}, {"99999999999\n", 99999999999.0, 2147483647},
        {"+-1\n", 0.0, 0},        {"\t-0.25\n", -0.25, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CKDxfLineReader::toDouble(c.text), c.value) << c.text;
        EXPECT_EQ(CKDxfLineReader::toInt(c.text), c.integer) << c.text;
    }
    // The value after the end of the file: no text at all.
    EXPECT_EQ(CKDxfLineReader::toDouble(std::string_view()), 0.0);
    EXPECT_EQ(CKDxfLineReader::toInt(std::string_view()), 0);
}

// The same bits, the sign of zero included.
bool sameDouble(double a, double b)
{
    // Comparing with == would let -0.0 pass for 0.0.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Decimal numbers as the values of drawings write them give exactly what
// the C library's conversion gives; every other form as well.
TEST(DxfReader, DecimalValuesReadAsTheCLibraryReadsThem)
{
    // Among these are the edges of what a double can hold: 9007199254740992 is 2 to the power of
    // 53, and the number after it has no double of its own and must be rounded just as the library
    // does it. Others have more digits than fit, leading zeros, two points, a comma, an exponent
    // too large or no digit at all.
    const char* texts[] = {
        "0\r\n", "-0.000000\r\n", "123.456789\r\n", "-987.654321\n", "0.1\n", "  42\n", "7", "1.5abc",
        "1.5 2\n", "007.25\n", "9007199254740992\n", "9007199254740993\n", "900719925474099.35\n",
        "1234567890123456789\n", "12345678901234567890\n", "0.0000000000000000001\n",
        "0.00000000000000000001\n", "1.7976931348623157\n", "5.\n", ".5\n", "1.5e3\n", "1.5E-2\n", "2.5.1\n",
        "-.5\n", "0x1p4\n", "1e400\n", "-\n", "1..2\n", "3,5\n"};
    for (const char* text : texts) {
        const std::string bare(text, std::strcspn(text, "\r\n"));
        const double expected = platform::parseDouble(bare.c_str());
        EXPECT_TRUE(sameDouble(CKDxfLineReader::toDouble(text), expected)) << text;
    }
    // Runs of every length up to 20 digits, before and after the point,
    // ended by bytes just outside the digits and by none.
    const char* enders[] = {"", "/", ":", " ", "\r\n", "\xB9", "e1", "."};
    // The slash and the colon are the characters right before 0 and right after 9, and 0xB9 is the
    // 9 with its top bit set. The "e1" turns the run into a number with an exponent, and the point
    // gives either a bare trailing point or a second one.
    const std::string run = "98765432109876543210";
    for (size_t whole = 1; whole <= run.size(); ++whole) {
        // The whole part is taken from the end of the run and the fraction from its start: whole 2
        // and fraction 3 give -10.987. A whole part of one digit is -0, where the sign has to
        // survive.
        for (size_t fraction = 0; fraction + whole <= run.size(); fraction += 3) {
            for (const char* ender : enders) {
                std::string number = "-" + run.substr(run.size() - whole);
                if (fraction > 0)
                    number += "." + run.substr(0, fraction);
                const std::string line = number + ender;
                const double expected = platform::parseDouble(line.c_str());
                ASSERT_TRUE(sameDouble(CKDxfLineReader::toDouble(line), expected)) << line;
            }
        }
    }
    // The fixed seed makes a failure come back on the next run.
    std::mt19937_64 random(7);
    char text[64];
    for (int i = 0; i < 200000; ++i) {
        // Dividing by powers of two up to 2 to the 23rd spreads the values from about two million
        // down to fractions below 0.25, so both long whole parts and leading zeros after the point
        // occur.
        const double v = std::uniform_real_distribution<double>(-2e6, 2e6)(random) / static_cast<double>(1 << (i % 24));
        const char* formats[] = {"%.6f\r\n", "%.3f\n", "%.17g\n", "%.12f\n"};
        std::snprintf(text, sizeof text, formats[i % 4], v);
        const double expected = platform::parseDouble(text);
        ASSERT_TRUE(sameDouble(CKDxfLineReader::toDouble(text), expected)) << text;
    }
}

// A code line is its text trimmed at both ends, a plain number or none;
// the reader stands after its line feed.
TEST(DxfReader, CodeLinesReadAsTrimmedPlainNumbers)
{
    constexpr int kNone = CKDxfLineReader::NOT_A_CODE;
    struct Case {
        std::string text;
        int code;
    };
    // A plain number has one spelling, so "-0", "00", "07" and "+5" are no codes, and neither is
    // anything with more than nine digits. A line ends at its line feed alone: in "10\rx" the
    // carriage return stands inside the text and spoils the number. Forty blanks before or after
    // the digits change nothing.
    const Case cases[] = {
        {"0\nLINE\n", 0},         {"  10\r\n1.5\n", 10},   {"\t 8 \t\r\nCut\n", 8},
        {"-5\nx\n", -5},           {"123456789\n", 123456789}, {"1234567890\n", kNone},
        {"-0\n", kNone},            {"00\n", kNone},            {"07\n", kNone},
        {"-\n", kNone},             {"\n0\n", kNone},           {"+5\n", kNone},
        {"1 0\n", kNone},           {"10\rx\n", kNone},          {"5x\n", kNone},
        {"10", 10},                {"  330  ", 330},          {"\r\r\n", kNone},
        {std::string(40, ' ') + "62\r\n5\n", 62},            {"62" + std::string(40, ' ') + "\n", 62},
        {std::string(40, 'x') + "\n0\n", kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CKDxfLineReader in(c.text);
        // A line that is no code still counts as read; the false return is not how a bad code is
        // told.
        ASSERT_TRUE(in.readCode());
        // The line reaches through its line feed, or to the end of the text where there is none.
        // codeLine() keeps all of it, blanks and line end included.
        const size_t lf = c.text.find('\n');
        const size_t length = lf == std::string::npos ? c.text.size() : lf + 1;
        EXPECT_EQ(in.codeNumber(), c.code);
        EXPECT_EQ(in.codeLine(), std::string_view(c.text).substr(0, length));
        EXPECT_EQ(in.position(), length);
        // readCode() must come to the same number as trimming the line and parsing it in two
        // separate steps.
        EXPECT_EQ(CKDxfLineReader::parseCode(CKDxfLineReader::trim(in.codeLine())), c.code);
    }
}

// Passing over a section ends where reading it group by group ends, with
// the same lines held: at a code-0 ENDSEC only, or at the end of the file.
TEST(DxfReader, SkippingASectionStopsWhereGroupByGroupReadingStops)
{
    const char* cases[] = {
        "0\nLINE\n8\n0\n0\nENDSEC\n0\nEOF\n",
        "1\nENDSEC\n0\nENDSEC2\n",          // a text value, then a longer name
        "  0  \r\nENDSEC\r\n0\nEOF\n",       // a padded code
        "00\nENDSEC\n-0\nENDSEC\n0\nENDSEC\n", // codes that only look like 0
        "0\nLINE\n10\n",                      // ends without a value
        "0\nLINE\n10\n1.5\n",                // ends after a value
        "",
        "ENDSEC\n0\n",                         // out of step: the value is "0"
        "ENDSEC\n0\n0\nENDSEC\n",               // a code line first, then the group
        "8\n0\nENDSEC\n0\n0\nENDSEC",          // the name as a code line; no last line feed
        "5\n ENDSEC\n0\nxENDSEC\n0\nENDSEC\r\n", // the name inside lines
        "0\nLINE\n8\n0\n0\nENDSEC",            // the file ends inside the name's line
        "0\nLINE\n8\n0\n1\nENDSEC\n",          // only a text value, then the end
        "0\nLINE\n8\n0\n1\nENDSEC\n0",         // the end after a code line
        "0\nLINE\n8\n0\n1\nENDSEC\n0\n",       // the same with its line feed
        "0\r\nCIRCLE\r\n1\r\nThe value is long enough to be searched in words\r\n  0\r\nENDSEC\r\n",
        "0\nENDSEC\n",                           // at the start
    };
    // The name is matched as a prefix, so "ENDSEC2" under code 0 stops the search too. An empty
    // prefix matches any value and stops at the first group with code 0.
    for (const char* prefix : {"ENDSEC", ""}) {
        for (const char* text : cases) {
            SCOPED_TRACE(std::string(prefix) + " in " + text);
            // The plain loop defines the right answer: read group after group until a code 0 has a
            // value that starts with the prefix.
            CKDxfLineReader expected(text);
            bool found = false;
            while (expected.readGroup()) {
                if (expected.codeNumber() == 0 && expected.valueStartsWith(prefix)) {
                    found = true;
                    break;
                }
            }
            // A search that jumps to the name in the text could land on a text value, on a code
            // line or in the middle of a line. The cases above set each of these traps, so the
            // code and value lines have to be told apart as in the loop.
            CKDxfLineReader fast(text);
            EXPECT_EQ(fast.skipToCodeZero(prefix), found);
            EXPECT_EQ(fast.position(), expected.position());
            EXPECT_EQ(fast.codeLine(), expected.codeLine());
            EXPECT_EQ(fast.codeNumber(), expected.codeNumber());
            EXPECT_EQ(fast.valueLine(), expected.valueLine());
            // Both readers look into the same text, so equal pointers show that they hold the same
            // place and not merely the same characters.
            EXPECT_EQ(fast.valueLine().data(), expected.valueLine().data());
            // Reading on from there goes the same way.
            EXPECT_EQ(fast.readGroup(), expected.readGroup());
            EXPECT_EQ(fast.position(), expected.position());
        }
    }
}

} // namespace

namespace {

// Collects a drawing's text form.
class TextOf : public IKTextFeeder {
public:
    using IKTextFeeder::write;
    bool begin(bool) override { return true; }
    bool end() override { return true; }
    // The length decides how much is taken; the data need not end with a NUL.
    bool write(const char* data, int length) override
    {
        text.append(data, static_cast<size_t>(length));
        return true;
    }
    // The reading side is left without content: this object takes text in and has none to give.
    int read(char*, int) override { return 0; }
    char getChar() override { return 0; }
    bool putbackChar(char) override { return false; }
    bool isEnd() override { return true; }
    std::string text;
};

} // namespace

TEST(DxfReader, LargeFileReadFromDiskEqualsTheSameBytesInMemory)
{
    // About 10 MB: the pages of a mapped file already read are given back
    // while the entities are read, and the layers and the block defined at
    // the start are still used at the end.
    const std::string tables = section("TABLES", g(0, "TABLE") + g(2, "LAYER") + layer("Red", 1) +
                                                     layer("Blue", 5) + g(0, "ENDTAB"));
    const std::string blocks = section("BLOCKS", g(0, "BLOCK") + g(8, "0") + g(2, "B") + g(70, 0) + g(10, 0.0) +
                                                     g(20, 0.0) + g(30, 0.0) + line(0, 0, 1, 2) + g(0, "ENDBLK"));
    std::string entities;
    // The lines lie on a grid 997 wide, with the integer division giving the row. The layers
    // alternate, so both are looked up from the first entity to the last.
    for (int i = 0; i < 110000; ++i) {
        const double x = i % 997, y = i / 997;
        entities += line(x, y, x + 0.5, y + 0.25,
                         g(100, "AcDbEntity") + g(8, i % 2 == 0 ? "Red" : "Blue") + g(100, "AcDbLine"));
        // True for 22 values of i, the last being 109999, so the block is also inserted at the
        // very end of the section.
        if (i % 5000 == 4999)
            entities += g(0, "INSERT") + g(8, "Blue") + g(2, "B") + g(10, x) + g(20, y) + g(30, 0.0);
    }
    const std::string text = tables + blocks + section("ENTITIES", entities) + endOfFile();
    // The size is what the test rests on: a smaller file might be read to its end without any page
    // being given back.
    ASSERT_GT(text.size(), 8u << 20);
    const std::string path = writeTemp("large.dxf", text);

    // Each read fills a palette of its own, so the colour indices in the two texts can be equal
    // only if the colours were met in the same order.
    ListPalette diskPalette, memoryPalette;
    CKDxfFrontEnd frontEnd(1.0, 0, 0, 0);
    std::unique_ptr<CKRootCompound> fromDisk(frontEnd.read(&diskPalette, CString::FromUtf8(path)));
    std::unique_ptr<CKRootCompound> fromMemory(frontEnd.readBytes(&memoryPalette, text));
    ASSERT_NE(fromDisk, nullptr);
    ASSERT_NE(fromMemory, nullptr);
    EXPECT_EQ(childCount(fromDisk.get()), 110000 + 22);
    TextOf diskText, memoryText;
    fromDisk->writeText(&diskText);
    fromMemory->writeText(&memoryText);
    // EXPECT_EQ would print both texts of many megabytes on a failure, so only the result of the
    // comparison is checked.
    EXPECT_TRUE(diskText.text == memoryText.text);
    EXPECT_EQ(diskPalette.colors, memoryPalette.colors);
    // The parser on its own has to give the same drawing as the front end. The palette from the
    // first read is used again: it already holds the colours at their indices, so the indices in
    // the text do not change.
    CKDxfParser parser(1.0, 0, 0, 0);
    std::unique_ptr<CKRootCompound> parsed(parser.parse(&diskPalette, CString::FromUtf8(path)));
    ASSERT_NE(parsed, nullptr);
    TextOf parsedText;
    parsed->writeText(&parsedText);
    EXPECT_TRUE(parsedText.text == memoryText.text);
}
