// Plotter files: the tokenizer, the HPGL and both PLT modes worked by hand
// from the plotter units (0.025 mm, 0.0254 mm in inch units), pens,
// circles, labels, and the files the library opens by name.
#include <gtest/gtest.h>

#include <functional>

#include "intake/dxf_test_support.h"
#include "intake/exports.h"
#include "intake/import_setting.h"
#include "intake/plotter_file.h"
#include "platform/file.h"
#include "platform/library_loader.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/line_to.h"

using namespace dxf_test;

namespace {

// Every path of the tree, depth first, described.
void describeDeep(CKCompound* compound, std::vector<std::string>& out)
{
    // A null compound counts as one without children, so the null root of a refused parse adds no
    // path and callers need no check of their own.
    CKObList* children = compound == nullptr ? nullptr : compound->getChildElementList();
    if (children == nullptr)
        return;
    // GetNext hands back the child at pos and moves pos on, which is what ends the loop. An inner
    // compound is walked on the spot, so its paths land in out at its own place among its
    // siblings. Children of other kinds are passed over.
    for (POSITION pos = children->GetHeadPosition(); pos != nullptr;) {
        CObject* child = children->GetNext(pos);
        if (auto* path = dynamic_cast<CKPath*>(child))
            out.push_back(describe(path));
        else if (auto* inner = dynamic_cast<CKCompound*>(child))
            describeDeep(inner, out);
    }
}

// What one parse leaves behind. The root owns the tree, while the descriptions are plain text that
// stays valid without it. A null root means the bytes were refused and comes with empty paths.
struct Plotted {
    std::unique_ptr<CKRootCompound> root;
    std::vector<std::string> paths;
    ListPalette palette;
};

// The reader lives only for this call. Its tree and the palette it filled go out together, so a
// test can still look up a path's colour index once the reader is gone.
Plotted plot(bool plt, const std::string& bytes, BYTE inch = 0, BYTE mirror = 0,
             PlotterGlyphSource glyphs = PlotterGlyphSource())
{
    Plotted out;
    CKPlotterReader reader(plt, inch, mirror);
    // The source has to be in place before parseBytes, since glyphs are asked for while the bytes
    // are read. Tests without labels leave it empty.
    reader.setGlyphSource(std::move(glyphs));
    out.root.reset(reader.parseBytes(&out.palette, bytes));
    describeDeep(out.root.get(), out.paths);
    return out;
}

using Paths = std::vector<std::string>;

TEST(PlotterTokenizer, Tokens)
{
    struct Case {
        bool plt;
        const char* bytes;
        std::vector<int> codes;
        double lastValue;  // value of the last number or pen
    };
    // SP takes its pen number with it: "SP2" is the single token PLOT_SP with value 2, and no
    // PLOT_INTEGER follows. A trailing point is enough to make a decimal, as in "40.". The unknown
    // pair PX is one PLOT_OTHER in PLT, while HPGL gives one for each letter of LB. In the broken
    // number HPGL reads 4 and then 00, hence the last value 0.
    const Case cases[] = {
        {false, "PU PD SP2 ; ,", {PLOT_PU, PLOT_PD, PLOT_SP, PLOT_SEMICOLON, PLOT_COMMA}, 2},
        {false, "-12.5", {PLOT_DECIMAL}, -12.5},
        {false, "40.", {PLOT_DECIMAL}, 40},
        {false, "-x", {PLOT_OTHER, PLOT_OTHER}, 0},
        // Blanks before the pen, decimal digits only; none is pen 0.
        {false, "SP 3;", {PLOT_SP, PLOT_SEMICOLON}, 3},
        {false, "SP;", {PLOT_SP, PLOT_SEMICOLON}, 0},
        {false, "SPx", {PLOT_SP, PLOT_OTHER}, 0},
        // The plotter letters of PLT are unknown to HPGL.
        {false, "LB", {PLOT_OTHER, PLOT_OTHER}, 0},
        {true, "PA LB DT SI DI SC CI PX", {PLOT_PA, PLOT_LB, PLOT_DT, PLOT_SI, PLOT_DI, PLOT_SC, PLOT_CI, PLOT_OTHER}, 0},
        // A line break inside a number joins its digits in PLT only.
        {true, "4\r\n00", {PLOT_INTEGER}, 400},
        {false, "4\r\n00", {PLOT_INTEGER, PLOT_INTEGER}, 0},
        {false, "99999999999999999999", {PLOT_INTEGER}, 1e9},
    };
    for (const Case& c : cases) {
        CKPlotterReader reader(c.plt, 0, 0);
        reader.openBytes(c.bytes);
        std::vector<int> codes;
        double last = 0.0;
        // Only tokens that carry a value overwrite last, so the semicolon after "SP 3" leaves the
        // 3 standing. The end token is not recorded, which is why no case lists it.
        for (int t = reader.nextToken(); t != PLOT_END; t = reader.nextToken()) {
            codes.push_back(t);
            if (t == PLOT_INTEGER || t == PLOT_SP)
                last = reader.getInteger();
            else if (t == PLOT_DECIMAL)
                last = reader.getReal();
        }
        EXPECT_EQ(codes, c.codes) << c.bytes;
        // An expected 1e9 is a lower bound rather than a value: twenty nines do not fit an int,
        // and the result has to stay large instead of wrapping to something small or negative.
        if (c.lastValue >= 1e9)
            EXPECT_GE(last, 1e9) << c.bytes;
        else
            EXPECT_DOUBLE_EQ(last, c.lastValue) << c.bytes;
    }
}

TEST(PlotterReader, Drawings)
{
    struct Case {
        const char* name;
        bool plt;
        const char* bytes;
        // A nonzero inch makes the unit 0.0254 mm, so 1000 units are 25.4 mm and 297 becomes
        // 322.4; PLT with commas ignores it. Mirror flips y in PLT, turning (10,10) into (10,-10).
        BYTE inch, mirror;
        Paths expected;
        // 2 where the coordinates are separated by commas, 1 where by spaces. In PLT the same
        // distinction decides whether the 297 offset is added.
        int sourceType;
    };
    // HPGL starts at (297,297) and counts y down from there: 400,400 is 10 mm each way and becomes
    // (307,287). PLT with spaces has the offset but counts up, giving (307,307); with commas the
    // same point is (10,10). The broken HPGL number is the pair 4 and 00, so its line ends at 297
    // + 4 * 0.025 = 297.1. A circle is two arcs from its left point and back: CI40 about x = 10
    // runs from 9.5 to 10.5.
    const Case cases[] = {
        {"hpgl with commas", false, "IN;SP1;PU0,0;PD400,0,400,400;", 0, 0,
         {"c0 (297,297) L(307,297) L(307,287)"}, 2},
        {"hpgl with spaces", false, "IN;SP1;PU0 0;PD400 0 400 400;", 0, 0,
         {"c0 (297,297) L(307,297) L(307,287)"}, 1},
        {"hpgl in inch units", false, "PU0 0;PD1000 0;", 1, 0, {"c0 (297,297) L(322.4,297)"}, 1},
        {"pen up onto the end keeps the path", false, "PU0,0;PD400,0;PU400.005,0;PD400,400;", 0, 0,
         {"c0 (297,297) L(307,297) L(307,287)"}, 2},
        {"pen 0 ends the reading", false, "PU0,0;PD400,0;SP;PU0,800;PD400,800;", 0, 0,
         {"c0 (297,297) L(307,297)"}, 2},
        {"pen down without a path starts one and keeps the further pairs", false, "PD0,0,400,0,400,400;", 0, 0,
         {"c0 (297,297) L(307,297) L(307,287)"}, 2},
        {"a broken number is two in hpgl", false, "PU0,0;PD4\n00,0;", 0, 0, {"c0 (297,297) L(297.1,297)"}, 2},
        {"a broken number is one in plt", true, "PU0,0;PD4\n00,0;", 0, 0, {"c0 (0,0) L(10,0)"}, 2},
        {"plt relative, commas: no offset, inch units unused", true, "IN;PU0,0;PD400,0,400,400;", 1, 0,
         {"c0 (0,0) L(10,0) L(10,10)"}, 2},
        {"plt relative, commas, mirrored", true, "IN;PU0,0;PD400,0,400,400;", 0, 1,
         {"c0 (0,0) L(10,0) L(10,-10)"}, 2},
        {"plt relative, spaces", true, "IN;PU0 0;PD400 0 400 400;", 0, 0,
         {"c0 (297,297) L(307,297) L(307,307)"}, 1},
        {"plt relative, spaces, mirrored, inch", true, "IN;PU0 0;PD1000 0 1000 1000;", 1, 1,
         {"c0 (297,297) L(322.4,297) L(322.4,271.6)"}, 1},
        {"plt absolute", true, "IN;SP1;PU;PA0,0;PD;PA400,0,400,400;PU;PA800,800;", 0, 0,
         {"c0 (0,0) L(10,0) L(10,10)"}, 2},
        {"plt absolute, pen down with a point", true, "IN;PU;PA0,0;PD400,0;", 0, 1, {"c0 (0,0) L(10,0)"}, 2},
        {"a lone point is dropped", true, "IN;PU10,10;PD10,10;", 0, 0, {}, 2},
        {"circle, integer radius", true, "PU400,400;CI40,0;", 0, 0, {"c0 (9.5,10) A(10.5,10) A(9.5,10)"}, 2},
        {"circle, decimal radius", true, "PU400,400;CI40.0,0;", 0, 0, {"c0 (9.4875,10) A(10.5125,10) A(9.4875,10)"},
         2},
        {"circle with one number draws nothing", true, "PU400,400;CI40;", 0, 0, {}, 2},
        {"circle after lines keeps the lines", true, "PU0,0;PD400,0;CI40,0;", 0, 0,
         {"c0 (0,0) L(10,0)", "c0 (-0.5,0) A(0.5,0) A(-0.5,0)"}, 2},
        {"unknown commands are skipped to their terminator", true, "IN;VS10;ZZ123,456;PU0,0;PD400,0;", 0, 0,
         {"c0 (0,0) L(10,0)"}, 2},
    };
    for (const Case& c : cases) {
        const Plotted p = plot(c.plt, c.bytes, c.inch, c.mirror);
        // A drawing without paths still has a root, as the lone point shows. The test has to stop
        // on null because the root is dereferenced below.
        ASSERT_NE(p.root, nullptr) << c.name;
        // Whole lists are compared, so a path split in two fails even if its points are right.
        // That is what the pen-up case relies on: 400.005 is close enough to the end at 400 for
        // the next PD to extend the same path.
        EXPECT_EQ(p.paths, c.expected) << c.name;
        EXPECT_EQ(p.root->getSrcFileType(), c.sourceType) << c.name;
    }
}

TEST(PlotterReader, AbsoluteFileWithoutInGivesNothing)
{
    // In PLT the absolute form needs IN ahead of the first PA. Without it the answer is null, not
    // an empty drawing.
    EXPECT_EQ(plot(true, "SP1;PA0,0;PD400,0;").root, nullptr);
    EXPECT_NE(plot(false, "SP1;PA0,0;PD400,0;").root, nullptr);  // HPGL has no absolute mode
}

// An HPGL file that yields no path while it draws with commands the HPGL
// reader passes over is told which (in the order first met); a file that
// draws something, or holds no such command, shows nothing.
TEST(PlotterReader, HpglWithOnlySkippedDrawingCommandsSaysWhich)
{
    struct Case {
        const char* name;
        const char* bytes;
        const wchar_t* skipped; // null: no message
    };
    // A command is named once however often it occurs: the first case holds PA twice and lists it
    // once. In the third case PA is skipped too, but PD has already drawn a line, so no box
    // appears. VS does not count as drawing.
    const Case cases[] = {
        {"absolute, circle and relative moves", "IN;SP1;PA0,0;PD;PA400,0,400,400;CI40;PR10,10;AA1,1,90;", L"PA, CI, PR, AA"},
        {"arcs", "IN;SP1;PU0,0;AR10,10,90;", L"AR"},
        {"something drawn", "IN;SP1;PU0,0;PD400,0;PA800,0;", nullptr},
        {"nothing to draw at all", "IN;SP1;VS10;", nullptr},
    };
    for (const Case& c : cases) {
        // The record of shown boxes outlives a single parse, so one left by an earlier case would
        // be counted here.
        platform::clearShownMessageBoxes();
        const Plotted p = plot(false, c.bytes);
        ASSERT_NE(p.root, nullptr) << c.name;
        // This is a copy, so clearing the record on the next line leaves it intact for the checks.
        const auto boxes = platform::shownMessageBoxes();
        platform::clearShownMessageBoxes();
        if (c.skipped == nullptr) {
            EXPECT_TRUE(boxes.empty()) << c.name;
            continue;
        }
        EXPECT_TRUE(p.paths.empty()) << c.name;
        ASSERT_EQ(boxes.size(), 1u) << c.name;
        const std::wstring text = boxes[0].text.GetString();
        // Searching with both brackets pins the complete list: a missing, extra or reordered
        // command would break the match.
        EXPECT_NE(text.find(std::wstring(L"(") + c.skipped + L")"), std::wstring::npos) << c.name;
        EXPECT_NE(text.find(L".plt"), std::wstring::npos) << c.name;
    }
    // The PLT form draws the same absolute moves, without a message.
    platform::clearShownMessageBoxes();
    const Plotted plt = plot(true, "IN;SP1;PU;PA0,0;PD;PA400,0,400,400;");
    EXPECT_EQ(plt.paths, Paths({"c0 (0,0) L(10,0) L(10,10)"}));
    EXPECT_TRUE(platform::shownMessageBoxes().empty());
}

TEST(PlotterReader, PensPickTheirColours)
{
    struct Case {
        const char* pen;
        COLORREF color;
    };
    // Pens repeat after eight, so 9 has the colour of 1 and 10 that of 2. A COLORREF holds blue in
    // its high byte: 0xFF0000 is blue and 0x0000FF red.
    const Case cases[] = {{"1", 0xFFFFFF}, {"2", 0xFF0000}, {"3", 0x0000FF}, {"8", 0x678195},
                          {"9", 0xFFFFFF}, {"10", 0xFF0000}, {" 4", 0x00FF00}};
    for (bool plt : {false, true}) {
        for (const Case& c : cases) {
            const Plotted p = plot(plt, std::string("SP") + c.pen + ";PU0,0;PD400,0;");
            ASSERT_EQ(p.paths.size(), 1u) << c.pen;
            // A description starts with "c" and the colour index, and stoi stops at the blank
            // behind it. The index is only a place in this parse's palette, so the colour has to
            // be looked up there.
            const int index = std::stoi(p.paths[0].substr(1));
            EXPECT_EQ(p.palette.colors.at(static_cast<size_t>(index)), c.color) << c.pen;
        }
    }
    // Without a pen the first path asks for the colour of pen 1.
    const Plotted none = plot(false, "PU0,0;PD400,0;");
    EXPECT_EQ(none.palette.colors, std::vector<COLORREF>{0xFFFFFF});
}

// A fake glyph: one stroke from (0, 0) to (0.5, 1), a box half as wide as high.
CKCompound* slash(std::string_view, const CString&, int color)
{
    // The caller receives the glyph as a raw pointer with the path hanging below it; nothing is
    // freed here.
    auto* glyph = new CKCompound();
    auto* path = new CKPath(0.0, 0.0);
    path->addSegment(new CKLineTo(0.5, 1.0));
    path->setColorIndex(color);
    glyph->addChildElement(path);
    return glyph;
}

TEST(PlotterReader, Labels)
{
    struct Case {
        const char* name;
        const char* bytes;
        Paths expected;
    };
    // The first A starts at 5 / 4 = 1.25 and ends at 6.25; B follows a further 1.25 on, at 7.5. A
    // space moves 6.6667 from 6.25, so the next A starts at 12.9167 + 1.25 = 14.1667. With SI the
    // height 0.5 cm sets the size: 5 mm high, 2.5 wide. DI0,1 is a quarter turn that takes (x,y)
    // to (-y,x), hence (1.25,10) to (-10,1.25). The byte 3 ends each label.
    const Case cases[] = {
        // Size 10 mm = 400 units high, 200 wide; a quarter of the width
        // before each glyph; the box's top at the pen's y.
        {"two letters", "PU0,0;LBAB\x03", {"c0 (1.25,10) L(6.25,0)", "c0 (7.5,10) L(12.5,0)"}},
        {"a space advances two thirds of the size", "PU0,0;LBA B\x03",
         {"c0 (1.25,10) L(6.25,0)", "c0 (14.1667,10) L(19.1667,0)"}},
        {"size from SI (centimetres)", "PU0,0;SI0.1,0.5;LBA\x03", {"c0 (0.625,5) L(3.125,0)"}},
        {"turned by DI", "PU0,0;DI0,1;LBA\x03", {"c0 (-10,1.25) L(0,6.25)"}},
        {"a direction of nothing stays horizontal", "PU0,0;DI0,0;LBA\x03", {"c0 (1.25,10) L(6.25,0)"}},
        {"punctuation: a third of the size, ten times the size after the pen", "PU0,0;LB.\x03",
         {"c0 (2.5,3.33333) L(4.16667,0)"}},
    };
    for (const Case& c : cases) {
        const Plotted p = plot(true, c.bytes, 0, 0, slash);
        ASSERT_NE(p.root, nullptr) << c.name;
        EXPECT_EQ(p.paths, c.expected) << c.name;
    }
}

TEST(PlotterReader, LongLabelsAndArgumentsAreReadWhole)
{
    // Longer than the read window: the label runs on across refills and the
    // commands after it are read as commands.
    const std::string label = "PU0,0;LB" + std::string(3000, 'A') + "\x03" + "PU0,0;PD400,0;";
    const Plotted p = plot(true, label, 0, 0, slash);
    ASSERT_NE(p.root, nullptr);
    // One path for each of the 3000 letters and one for the line after the label; a letter lost or
    // doubled at a refill would change the count.
    EXPECT_EQ(p.paths.size(), 3001u);
    EXPECT_EQ(p.paths.back(), "c0 (0,0) L(10,0)");

    // The 2000 zeros do not alter the value 0.1, so the result must equal that of the short SI
    // case above.
    const std::string size = "SI" + std::string(2000, '0') + "0.1,0.5;PU0,0;LBA\x03";
    EXPECT_EQ(plot(true, size, 0, 0, slash).paths, Paths{"c0 (0.625,5) L(3.125,0)"});

    // The reader is used directly here because plot() discards it, and the styles are kept in the
    // reader. The bytes draw nothing, so no palette is passed.
    CKPlotterReader reader(true, 0, 0);
    std::unique_ptr<CKRootCompound> root(
        reader.parseBytes(nullptr, "SC" + std::string(5000, '1') + ",2,3,4,5,6;SC-10,30;"));
    ASSERT_EQ(reader.getStyles().size(), 2u);
    // The range is the second number less the first: 30 - (-10) = 40. The first SC, with its six
    // numbers, still makes only one style.
    EXPECT_DOUBLE_EQ(reader.getStyles()[1].range, 40.0);
}

TEST(PlotterReader, ThroughTheLibrary)
{
    resetImportSetting();
    platform::ScopedLibrary library(INTAKE_LIBRARY_NAME);
    auto parse = library.function<IntakeParseFunc>("intake_parse");
    auto setPlt = library.function<IntakeSetPltSettingFunc>("intake_setPltSetting");
    ASSERT_NE(parse, nullptr);
    ASSERT_NE(setPlt, nullptr);
    setPlt(0, 0);  // the loaded library keeps settings of its own
    const CString file = CString::FromUtf8(writeTemp("drawing.plt", "IN;PU0 0;PD400 0;"));
    // Each call parses the file afresh with its own palette and tree, so the only thing that
    // differs between calls is the extension and whatever setPlt last stored in the library.
    const auto first = [&](const wchar_t* extension) {
        ListPalette palette;
        std::unique_ptr<CKRootCompound> root(parse(&palette, file, extension));
        std::vector<std::string> paths;
        describeDeep(root.get(), paths);
        return paths.empty() ? std::string("none") : paths.front();
    };
    EXPECT_EQ(first(L".plt"), "c0 (297,297) L(307,297)");
    EXPECT_EQ(first(L".hpg"), "c0 (297,297) L(307,297)");
    setPlt(1, 1);
    // The first argument of setPlt selects the inch unit: 400 * 0.0254 = 10.16, hence 307.16. The
    // mirror is on as well but cannot show, since the line lies at y 0.
    EXPECT_EQ(first(L".plt"), "c0 (297,297) L(307.16,297)");
    EXPECT_EQ(first(L".hpg"), "c0 (297,297) L(307.16,297)");
    setPlt(0, 0);
    resetImportSetting();

    // A file that cannot be opened raises the platform's file exception.
    ListPalette palette;
    for (const wchar_t* extension : {L".plt", L".hpg"}) {
        bool thrown = false;
        try {
            // The result is not expected to exist; delete only keeps the tree from leaking should
            // parse return one after all.
            delete parse(&palette, CString(L"/no/such/folder/x.plt"), extension);
        } catch (CFileException* e) {
            thrown = true;
            // The exception is thrown as a pointer, so the handler has to release it through
            // Delete.
            e->Delete();
        }
        EXPECT_TRUE(thrown);
    }
}

} // namespace
