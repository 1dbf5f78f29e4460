// AI files: colours, paths, units and line splitting of the reader worked by
// hand from points (1/2.83465 mm), text objects, the writer byte for byte
// against a golden file, the kinds it writes by their paths and those it
// leaves out, and written files read back.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "intake/ai_file.h"
#include "intake/dxf_test_support.h"
#include "intake/exports.h"
#include "platform/codepage.h"
#include "platform/library_loader.h"
#include "platform/message_box.h"
#include "shapecore/model/arc_to.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/exception.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"
#include "shapecore/model/transformer.h"

using namespace dxf_test;

namespace {

::testing::Environment* const kKernel = ::testing::AddGlobalTestEnvironment(new KernelEnvironment);

const std::string kData = std::string(ORVEX_TEST_DATA) + "/ai/";

std::string readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string layer(const std::string& body)
{
    return "%!PS-Adobe-3.0\n%AI5_BeginLayer\n" + body + "%AI5_EndLayer--\n%%EOF\n";
}

struct Read {
    std::unique_ptr<CKRootCompound> root;
    std::vector<std::string> paths;
    ListPalette palette;
};

Read readAi(const std::string& bytes, AITextOutliner outliner = AITextOutliner())
{
    Read r;
    CKAIFileParser parser;
    parser.setTextOutliner(std::move(outliner));
    r.root.reset(parser.parseBytes(&r.palette, bytes));
    r.paths = describeAll(r.root.get());
    return r;
}

TEST(AIReader, Colours)
{
    struct Case {
        const char* line;
        COLORREF color;
    };
    const Case cases[] = {
        {"0 0 0 1 k", 0xFFFFFF},          // black is looked up as white
        {"1 1 1 0 k", 0xFFFFFF},
        {"0 1 1 0 k", RGB(255, 0, 0)},
        {"0 1 1 0 K", RGB(255, 0, 0)},
        {"0.5 0 0 0.5 k", RGB(64, 128, 128)},  // black darkens every channel
        {"0.5 0.5 0.5 Xa", RGB(128, 128, 128)},
        {"1 0 0.25 XA", RGB(255, 0, 64)},
        {"1 1 1 1 0 0 0 79 128 255 Lb", RGB(79, 128, 255)},
        {"1 1 1 1 0 0 0 300 0 0 Lb", RGB(44, 0, 0)},  // low 8 bits
        {"1 1 1 1 0 0 0 0 0 0 Lb", 0xFFFFFF},
    };
    for (const Case& c : cases) {
        Read r = readAi(layer(std::string(c.line) + "\n0 0 m\n10 0 L\nS\n"));
        ASSERT_EQ(r.paths.size(), 1u) << c.line;
        ASSERT_EQ(r.palette.colors.size(), 1u) << c.line;
        EXPECT_EQ(r.palette.colors[0], c.color) << c.line;
        EXPECT_EQ(r.paths[0].substr(0, 3), "c0 ") << c.line;
    }
}

TEST(AIReader, Paths)
{
    // 72 points are 25.39996 mm; y is turned over.
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"no layer", "%!PS-Adobe-3.0\n72 72 m\n144 72 L\nS\n%%EOF\n", {}},
        {"points to millimetres", layer("72 72 m\n144 72 L\nS\n"), {"c0 (25.4,-25.4) L(50.7999,-25.4)"}},
        {"unpainted path", layer("0 0 m\n72 0 L\nn\n"), {}},
        {"painted without segments", layer("0 0 m\nS\n"), {}},
        {"open at the layer's end is kept", layer("0 0 m\n"), {"c0 (0,0)"}},
        {"second m discards the first", layer("0 0 m\n72 0 L\n72 72 m\n0 72 L\nS\n"),
         {"c0 (25.4,-25.4) L(0,-25.4)"}},
        {"curves", layer("0 0 m\n0 72 72 72 72 0 c\n72 -72 0 -72 v\n0 72 72 72 y\nf\n"),
         {"c0 (0,0) C(25.4,0) C(0,25.4) C(25.4,-25.4)"}},
        {"segments without a path are passed over", layer("72 0 L\nS\n0 0 m\n72 0 l\ns\n"),
         {"c0 (0,0) L(25.4,0)"}},
        {"comments and unknown operators", layer("%_0 0 m\nu\n0 O\n0 0 m\n72 0 L\nB\nU\n"),
         {"c0 (0,0) L(25.4,0)"}},
        {"CR line ends", "%AI5_BeginLayer\r0 0 m\r72 0 L\rS\r%AI5_EndLayer--\r", {"c0 (0,0) L(25.4,0)"}},
        {"a long line is read whole",
         layer("0 0 m\n72." + std::string(600, '0') + "1 0 L\nS\n"), {"c0 (0,0) L(25.4,0)"}},
        {"reading stops at %%EOF", "%%EOF\n%AI5_BeginLayer\n0 0 m\n72 0 L\nS\n%AI5_EndLayer--\n", {}},
    };
    for (const Case& c : cases) {
        Read r = readAi(c.bytes);
        ASSERT_NE(r.root, nullptr) << c.name;
        EXPECT_EQ(r.paths, c.expected) << c.name;
    }
}

TEST(AIReader, SplitLineAndPendingText)
{
    // The colour before the operands of "m" is handled after the path
    // starts: the path still takes it when painted.
    Read r = readAi(layer("0 1 1 0 k 72 144 m\n144 144 L\nS\n"));
    EXPECT_EQ(r.paths, (std::vector<std::string>{"c0 (25.4,-50.7999) L(50.7999,-50.7999)"}));
    EXPECT_EQ(r.palette.colors, std::vector<COLORREF>{RGB(255, 0, 0)});

    // Numbers cut off by a stream end are put in front of the next path
    // operator once the stream has ended.
    r = readAi(layer("7\nendstream stream\n2 0 m\n144 0 L\nS\n"));
    EXPECT_EQ(r.paths, (std::vector<std::string>{"c0 (25.4,0) L(50.7999,0)"}));

    struct Case {
        const char* text;
        bool numeric;
        size_t bad;
    };
    const Case cases[] = {{"m 1 2 3", true, 0}, {"m", true, 0}, {"k 1 2 x 3", false, 6}, {"a +1.5 -2", true, 0}};
    for (const Case& c : cases) {
        size_t bad = 0;
        EXPECT_EQ(CKAIFileParser::isNumericTail(c.text, &bad), c.numeric) << c.text;
        if (!c.numeric) {
            EXPECT_EQ(bad, c.bad) << c.text;
        }
    }
}

TEST(AIReader, RulerUnits)
{
    // Only a line ending in "RulerUnits:" changes the units (to code 0,
    // inches over 25.4); the usual comment with its value leaves points.
    Read r = readAi("%AI5_RulerUnits: 2\n" + layer("254 0 m\n508 0 L\nS\n"));
    EXPECT_EQ(r.paths, (std::vector<std::string>{"c0 (89.6054,0) L(179.211,0)"}));
    r = readAi("%AI5_RulerUnits:\n" + layer("254 0 m\n508 0 L\nS\n"));
    EXPECT_EQ(r.paths, (std::vector<std::string>{"c0 (10,0) L(20,0)"}));
}

TEST(AIReader, TxDecoding)
{
    EXPECT_EQ(CKAIFileParser::decodeTx("(Hello World) Tx"), L"HelloWorld");
    EXPECT_EQ(CKAIFileParser::decodeTx("(\\311\\317) Tx"), platform::fromNarrow("\xC9\xCF"));
    EXPECT_EQ(CKAIFileParser::decodeTx("(ab\\101 c) Tx"), std::wstring(L"abc") + L"A");
}

// A fake outliner: a stroke from (0, 0) to (1, 2) for any text.
CKCompound* stroke(const CString&, double, double)
{
    auto* compound = new CKCompound();
    auto* path = new CKPath(0.0, 0.0);
    path->addSegment(new CKLineTo(1.0, 2.0));
    compound->addChildElement(path);
    return compound;
}

TEST(AIReader, TextObjects)
{
    // Box y 0..2, so cy = 1 and the flip is y' = 2 + h - y; the text matrix
    // then moves it; units scale and the file's mirror follow.
    const std::string text = "0 To\n1 0 0 1 72 144 0 Tp\n/_Font 24 20 -4 Tf\n1 0 0 1 72 144 Tm\n(A) Tx\nTO\n";
    Read r = readAi(layer(text), stroke);
    ASSERT_EQ(childCount(r.root.get()), 1);
    auto* compound = dynamic_cast<CKCompound*>(r.root->getChildElementList()->GetHead());
    ASSERT_NE(compound, nullptr);
    EXPECT_EQ(compound->getColorIndex(), 0);
    // (0, 0) -> (0, 26) -> (72, 170) points; (1, 2) -> (1, 24) -> (73, 168).
    EXPECT_EQ(describeAll(compound),
              (std::vector<std::string>{"c-1 (25.4,-59.9721) L(25.7527,-59.2666)"}));
    // Without fonts, text objects draw nothing and the reading goes on.
    r = readAi(layer(text + "0 0 m\n72 0 L\nS\n"));
    EXPECT_EQ(r.paths, (std::vector<std::string>{"c0 (0,0) L(25.4,0)"}));
}

TEST(AIReader, MissingFileThrows)
{
    CKAIFileParser parser;
    ListPalette palette;
    try {
        delete parser.parse(&palette, CString(L"/no/such/folder/x.ai"));
        FAIL() << "no exception";
    } catch (CKException* e) {
        EXPECT_EQ(e->getMessage(), CString(L"File does not exist."));
        EXPECT_EQ(e->getType(), CKException::TYPE_FILE_NOT_FOUND);
        delete e;
    }
}

TEST(AIWriter, StrokeValues)
{
    struct Case {
        COLORREF color;
        const char* line;
    };
    const Case cases[] = {
        {0xFFFFFF, "1.00000 1.00000 1.00000"}, {RGB(255, 0, 0), "0.00000 1.00000 1.00000"},
        {RGB(0, 0, 255), "1.00000 1.00000 0.00000"}, {RGB(128, 128, 128), "0.49804 0.49804 0.49804"},
        {RGB(0, 0, 0), "1.00000 1.00000 1.00000"},
    };
    for (const Case& c : cases) {
        double v[3];
        CKAIFileParser::strokeValues(c.color, v);
        char text[64];
        std::snprintf(text, sizeof text, "%.5f %.5f %.5f", v[0], v[1], v[2]);
        EXPECT_STREQ(text, c.line) << std::hex << c.color;
    }
}

// The drawing of the golden file: a white line, a red curve, and a blue arc
// in a group moved by (10, 20).
void buildDrawing(CKObList& list, ListPalette& palette)
{
    palette.colors = {0xFFFFFF, RGB(255, 0, 0), RGB(0, 0, 255)};
    auto* line = new CKPath(0.0, 0.0);
    line->addSegment(new CKLineTo(10.0, 0.0));
    line->setColorIndex(0);
    list.AddTail(line);
    auto* curve = new CKPath(0.0, 10.0);
    curve->addSegment(new CKCurveTo(CKPoint(5, 15), CKPoint(10, 15), CKPoint(15, 10)));
    curve->setColorIndex(1);
    list.AddTail(curve);
    auto* group = new CKCompound();
    group->setTransformer(CKTransformer(1, 0, 10, 0, 1, 20));
    auto* arc = new CKPath(5.0, 0.0);
    arc->addSegment(new CKArcTo(0.0, 0.0, 5.0, 0.0, M_PI / 2, true));
    arc->setColorIndex(2);
    group->addChildElement(arc);
    auto* point = new CKPath(1.0, 1.0);
    group->addChildElement(point);
    list.AddTail(group);
}

TEST(AIWriter, GoldenFile)
{
    CKObList list;
    ListPalette palette;
    buildDrawing(list, palette);
    CKAIFileParser writer;
    const std::string bytes = writer.formatFile(&list, &palette);
    EXPECT_EQ(bytes, readBytes(kData + "writer_golden.ai"));
    // The hand-worked lines of the white line.
    EXPECT_NE(bytes.find("1.00000 1.00000 1.00000 0.0000 K\r\n0 J\r\n0 j\r\n0.5 w\r\n[]0 d\r\n"
                         "0.00000 650.00000 m\r\n28.34650 650.00000 L\r\nS\r\n"),
              std::string::npos);
    EXPECT_NE(bytes.find("(\xCD\xBC\xB2\xE3 1) Ln\r\n"), std::string::npos);
    // The group's move before the page mapping: the arc starts at (15, 20).
    EXPECT_NE(bytes.find("42.51975 593.30700 m\r\n"), std::string::npos);
    // A path of only a start point.
    EXPECT_NE(bytes.find("31.18115 590.47235 m\r\nS\r\n"), std::string::npos);
}

TEST(AIWriter, WrittenFilesReadBack)
{
    CKObList list;
    ListPalette palette;
    buildDrawing(list, palette);
    palette.colors.push_back(RGB(128, 64, 200));
    auto* extra = new CKPath(1.0, 2.0);
    extra->addSegment(new CKLineTo(3.0, 4.0));
    extra->setColorIndex(3);
    list.AddTail(extra);

    const std::string file = writeTemp("round.ai", "");
    CKAIFileParser writer;
    ASSERT_TRUE(writer.saveFile(CString::FromUtf8(file), &list, &palette));
    Read r = readAi(readBytes(file));
    // x unchanged, y less 650 / 2.83465 mm; every colour kept.
    const double dy = 650.0 / 2.83465;
    const auto at = [dy](double x, double y) { return fmt(CKPoint(x, y - dy)); };
    ASSERT_EQ(r.paths.size(), 4u);  // the path of only a start point is not read back
    EXPECT_EQ(r.paths[0], "c0 " + at(0, 0) + " L" + at(10, 0));
    EXPECT_EQ(r.paths[1], "c1 " + at(0, 10) + " C" + at(15, 10));
    EXPECT_EQ(r.paths[2].substr(0, 3), "c2 ");
    EXPECT_NE(r.paths[2].find(" C" + at(10, 25)), std::string::npos);  // the arc's end as curves
    EXPECT_EQ(r.paths[3], "c3 " + at(1, 2) + " L" + at(3, 4));
    EXPECT_EQ(r.palette.colors, (std::vector<COLORREF>{0xFFFFFF, RGB(255, 0, 0), RGB(0, 0, 255), RGB(128, 64, 200)}));
}

// The kinds made of a compound are written by their paths under their own
// placement, a text as its outline in a group of its own (no text object,
// whose string would come back as nothing); what holds no paths, a mark
// here, is left out and counted, also inside a group.
TEST(AIWriter, KindsMadeOfACompoundAreWrittenByTheirPaths)
{
    ListPalette palette;
    palette.colors = {0xFFFFFF};
    CKObList list;
    auto* text = new KindCompound(0x80);
    text->setTransformer(CKTransformer(1, 0, 5, 0, 1, 0));
    auto* letter = new CKCompound();
    auto* stroke = new CKPath(0.0, 0.0);
    stroke->addSegment(new CKLineTo(0.0, 10.0));
    letter->addChildElement(stroke);
    text->addChildElement(letter);
    list.AddTail(text);
    auto* frame = new KindCompound(0x1000);
    auto* side = new CKPath(1.0, 1.0);
    side->addSegment(new CKLineTo(2.0, 1.0));
    frame->addChildElement(side);
    list.AddTail(frame);
    list.AddTail(new CKMark(3, 3, 1));
    auto* group = new CKCompound();
    group->addChildElement(new CKMark(4, 4, 1));
    list.AddTail(group);

    CKAIFileParser writer;
    const std::string bytes = writer.formatFile(&list, &palette);
    EXPECT_EQ(writer.getLeftOutCount(), 2);
    // The stroke moved by the text's (5, 0): x 14.17325 points, y 650 down to 621.6535.
    EXPECT_NE(bytes.find("Ln\r\nu\r\n1 XR\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("\r\n14.17325 650.00000 m\r\n14.17325 621.65350 L\r\nS\r\nU\r\n1 XR\r\n"),
              std::string::npos);
    EXPECT_EQ(bytes.find(" To\r\n"), std::string::npos);
    const Read r = readAi(bytes);
    const double dy = 650.0 / 2.83465;
    const auto at = [dy](double x, double y) { return fmt(CKPoint(x, y - dy)); };
    ASSERT_EQ(r.paths.size(), 2u);
    EXPECT_EQ(r.paths[0], "c0 " + at(5, 0) + " L" + at(5, 10));
    EXPECT_EQ(r.paths[1], "c0 " + at(1, 1) + " L" + at(2, 1));
    // A list of paths alone leaves nothing out.
    CKObList paths;
    buildDrawing(paths, palette);
    writer.formatFile(&paths, &palette);
    EXPECT_EQ(writer.getLeftOutCount(), 0);
}

TEST(AIWriter, Failures)
{
    CKAIFileParser writer;
    ListPalette palette;
    CKObList empty;
    const std::string file = writeTemp("empty.ai", "keep");
    EXPECT_FALSE(writer.saveFile(CString::FromUtf8(file), &empty, &palette));
    EXPECT_EQ(writer.getSaveError(), CKAIFileParser::SaveError::EmptyList);
    EXPECT_EQ(readBytes(file), "keep");

    CKObList list;
    buildDrawing(list, palette);
    EXPECT_FALSE(writer.saveFile(CString(L"/no/such/folder/x.ai"), &list, &palette));
    EXPECT_EQ(writer.getSaveError(), CKAIFileParser::SaveError::CannotCreate);

    // Through the library: the failure is told in a message box naming it.
    platform::ScopedLibrary library(INTAKE_LIBRARY_NAME);
    auto save = library.function<IntakeSaveAIFileFunc>("intake_saveAIFile");
    ASSERT_NE(save, nullptr);
    platform::clearShownMessageBoxes();
    save(CString(L"/no/such/folder/x.ai"), &list, &palette);
    const auto boxes = platform::shownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.ToUtf8().find("/no/such/folder/x.ai"), std::string::npos);
    platform::clearShownMessageBoxes();
    save(CString::FromUtf8(file), &empty, &palette);
    EXPECT_TRUE(platform::shownMessageBoxes().empty());
}

} // namespace

namespace {

// The library draws AI texts and PLT labels with the project's shape fonts.
TEST(ImportTexts, ThroughTheLibrary)
{
    platform::ScopedLibrary library(INTAKE_LIBRARY_NAME);
    auto parse = library.function<IntakeParseFunc>("intake_parse");
    ASSERT_NE(parse, nullptr);
    struct Case {
        const char* name;
        std::string bytes;
        const wchar_t* extension;
        double top, bottom, left;
    };
    const Case cases[] = {
        // 24 points high with its baseline at y 144 points: 8.4667 mm, the
        // box from -(144 + 24) / 2.83465 to -144 / 2.83465; its H drawn 4
        // of romans' 21 units into its cell, which starts at x 72 points.
        {"AI text", layer("0 To\n/_F 24 20 -4 Tf\n1 0 0 1 72 144 Tm\n(Hi) Tx\nTO\n"), L".ai", -59.2666, -50.7999,
         25.4 + 4.0 / 21 * 24 / 2.83465},
        // The default label size, 10 mm, from the origin up.
        {"PLT label", "IN;PU0,0;LBHi\x03", L".plt", 0.0, 10.0, -1.0},
    };
    for (const Case& c : cases) {
        ListPalette palette;
        std::unique_ptr<CKRootCompound> root(
            parse(&palette, CString::FromUtf8(writeTemp("text.file", c.bytes)), c.extension));
        ASSERT_NE(root, nullptr) << c.name;
        ASSERT_EQ(childCount(root.get()), 1) << c.name;
        const CKRect box = root->getBBox();
        EXPECT_NEAR(box.top, c.top, 1e-3) << c.name;
        EXPECT_NEAR(box.bottom, c.bottom, 1e-3) << c.name;
        if (c.left >= 0.0) {
            EXPECT_NEAR(box.left, c.left, 1e-3) << c.name;
        }
    }
}

} // namespace
