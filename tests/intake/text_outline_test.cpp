// Text to outlines: the single-line layout with the project's shipped fonts
// (heights, baselines, spacing, symbols and their replacements, line feeds),
// fixture fonts for double-byte characters and missing files, the font
// folder lookup, and the TrueType record conversion and route.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "intake/font_folder.h"
#include "intake/shx_writer.h"
#include "intake/text_outline.h"
#include "platform/dc.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/kelm_base.h"
#include "shapecore/model/path.h"
#include "shx_test_support.h"

namespace {

namespace fs = std::filesystem;

// These tests turn strings into outlines and check the boxes of the resulting characters. The
// fixture fills one font description with the shipped fonts at height 10; a test changes that
// description first and then builds an outliner on it. The result is a compound with one child per
// drawn character, in text order, so positions are checked by child index. The baseline of the
// first line is v = 0 and v grows downward, so a descender has a positive bottom. The last tests
// call the logical font and TrueType functions directly, without the fixture.
const std::string kFonts = std::string(ORVEX_BIN_DIR) + "/Font/";

std::string home() { return std::string(std::getenv("ORVEX_HOME")); }

// Returns void because a fatal gtest assertion is a bare return. A failed open therefore ends only
// this helper, and the calling test runs on.
void writeFile(const std::string& path, const std::string& bytes)
{
    // Creates every missing parent folder and accepts those that already exist.
    fs::create_directories(fs::path(path).parent_path());
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// The index must lie below the child count, since FindIndex gives a null position beyond the end.
// The tests therefore assert the count before they ask for a box.
CKRect childBox(CKCompound* result, int index)
{
    POSITION pos = result->getChildElementList()->FindIndex(index);
    return static_cast<CKElement*>(result->getChildElementList()->GetAt(pos))->getBBox();
}

// A compound without a child list counts as empty, so the result of an empty text can be checked
// the same way as the others.
int childCount(CKCompound* c) { return c->getChildElementList() == nullptr ? 0 : static_cast<int>(c->getChildElementList()->GetCount()); }

class TextOutline : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Paired with cleanUp in TearDown. Outlines held by locals of a test body are destroyed
        // before TearDown runs.
        CKKelmBase::initialize();
        // Selects the shape fonts named below; the TrueType tests set it to 0 and name a face
        // instead.
        m_info.m_bSingleLine = 1;
        m_info.m_dFontHeight = 10.0;
        m_info.m_sFontFaceNameEN = CString::FromUtf8(kFonts + "EN/romans.shx");
        m_info.m_sFontFaceNameCH = CString::FromUtf8(kFonts + "CH/Chin2.shx");
    }
    void TearDown() override { CKKelmBase::cleanUp(); }

    // Builds a new outliner for each call, so changes to m_info between two calls take effect. The
    // caller owns the result, which is null when the outline fails. No device context is passed,
    // which the TrueType route needs. Characters outside ASCII are given as two bytes.
    std::unique_ptr<CKCompound> outline(const std::string& text)
    {
        CKTextOutliner outliner(&m_info);
        return std::unique_ptr<CKCompound>(outliner.outlineText(text));
    }

    CKFontInfo m_info;
};

struct CharCase {
    const char* text;
    // A flat mark is a horizontal stroke whose box has no height, so its width is compared
    // instead.
    double size;    // box height, or width for a flat mark
    bool flat;
    double bottom;  // box bottom (v grows downward)
};

TEST_F(TextOutline, EachCharacterClassHasItsSizeAndBaseline)
{
    // Must equal the font height set in SetUp, because all the expected sizes are fractions of it.
    const double h = 10.0;
    // For example, "g" is 10 high with its bottom at 3.33, so it reaches from -6.67 to 3.33, a
    // third of it below the baseline. "j" is 13.3 high with the same bottom, so its top is at
    // -9.97. The raised dot of "'" ends at -6.67 and is 2.22 high.
    const CharCase cases[] = {
        {"A", h, false, 0},
        {"7", h, false, 0},
        {"b", h, false, 0},
        {"a", h / 2, false, 0},
        {"x", h / 2, false, 0},
        {"g", h, false, h / 3},
        {"y", h, false, h / 3},
        {"j", 1.33 * h, false, h / 3},
        {".", 2 * h / 9, false, 0},
        {",", 2 * h / 9, false, 0},
        {":", 4 * h / 9, false, 0},
        {"'", 2 * h / 9, false, -2 * h / 3},
        {"~", 2 * h / 9, false, -2 * h / 3},
        {"*", 2 * h / 9, false, -h / 3},
        {"-", 2 * h / 9, true, -h / 3},
        {"(", 2 * h / 3, false, 0},
        {"?", 2 * h / 3, false, 0},
        {"\xA3\xAC", 2 * h / 9, false, 0},        // full-width comma
        {"\xA1\xA2", 2 * h / 9, false, 0},        // ideographic comma
        {"\xA1\xA3", 2 * h / 9, false, 0},        // ideographic full stop
        {"\xA1\xE3", 2 * h / 9, false, -2 * h / 3},  // degree sign: a raised dot
        {"\xA1\xAA", 2 * h / 9, true, -h / 3},    // dash
        {"\xA3\xC1", 2 * h / 3, false, 0},        // full-width A, drawn as the symbol "A"
        {"\xA6\xA1", h, false, 0},                // Greek capital alpha from the double-byte font
        {"\xA6\xC1", h, false, 0},                // Greek small alpha
    };
    for (const CharCase& c : cases) {
        auto result = outline(c.text);
        // Stops the whole test on a null result, since the checks below dereference it.
        ASSERT_NE(result, nullptr) << c.text;
        ASSERT_EQ(childCount(result.get()), 1) << c.text;
        const CKRect box = childBox(result.get(), 0);
        EXPECT_NEAR(c.flat ? box.width() : box.height(), c.size, 1e-9) << c.text;
        if (c.flat) {
            EXPECT_NEAR(box.height(), 0.0, 1e-9) << c.text;
        }
        EXPECT_NEAR(box.bottom, c.bottom, 1e-9) << c.text;
        EXPECT_NEAR(box.left, 0.0, 1e-9) << c.text;  // spacing 0
    }
}

TEST_F(TextOutline, CommasOfBothRowsComeOutAlike)
{
    auto full = outline("\xA3\xAC");
    auto ideographic = outline("\xA1\xA2");
    auto ascii = outline(",");
    // Comparing the full descriptions also finds differences in the strokes that equal boxes would
    // hide.
    EXPECT_EQ(shx_test::describe(full.get()), shx_test::describe(ascii.get()));
    EXPECT_EQ(shx_test::describe(ideographic.get()), shx_test::describe(ascii.get()));
}

TEST_F(TextOutline, CharactersStandBoxToBoxWithTheGapBeforeEach)
{
    m_info.m_dFontSpace = 3.0;
    auto result = outline("AB");
    ASSERT_EQ(childCount(result.get()), 2);
    const CKRect a = childBox(result.get(), 0);
    const CKRect b = childBox(result.get(), 1);
    EXPECT_NEAR(a.left, 3.0, 1e-9);
    EXPECT_NEAR(a.height(), 10.0, 1e-9);
    EXPECT_NEAR(b.left, a.right + 3.0, 1e-9);
    EXPECT_NEAR(a.bottom, 0.0, 1e-9);
    EXPECT_NEAR(b.bottom, 0.0, 1e-9);
}

// With the cell layout (the AI texts' own) characters stand in the cells
// romans.shx gives them, read from its shape bytes with capitals 21 units
// above the line and drawn h high: I a stroke 4 units into a cell of 8, 1
// drawn from 6 to 11 of 20, the space a cell of 16 without ink, L from 4 to
// 16 of 17; the gap lies between the cells, before the first one too.
TEST_F(TextOutline, CellLayoutStandsCharactersInTheirFontsCells)
{
    // One font unit in drawing size: 21 units of capital height become 10.
    const double unit = 10.0 / 21;
    struct Case {
        double spacing;
        std::vector<std::pair<double, double>> inks;
    };
    // The cells of I, 1, space and L start at 0, 8, 28 and 44 units, so the ink of 1 runs from 8 +
    // 6 = 14 to 19 and that of L from 44 + 4 = 48 to 60. With spacing 1.5 the gaps add up to 1.5
    // before I, 3.0 before 1 and 6.0 before L, as the space takes a gap of its own.
    const Case cases[] = {
        {0.0, {{4 * unit, 4 * unit}, {14 * unit, 19 * unit}, {48 * unit, 60 * unit}}},
        {1.5, {{1.5 + 4 * unit, 1.5 + 4 * unit}, {3.0 + 14 * unit, 3.0 + 19 * unit}, {6.0 + 48 * unit, 6.0 + 60 * unit}}},
    };
    for (const Case& c : cases) {
        m_info.m_dFontSpace = c.spacing;
        CKTextOutliner outliner(&m_info);
        outliner.setCellLayout(true);
        std::unique_ptr<CKCompound> result(outliner.outlineWideText(CString(L"I1 L")));
        ASSERT_NE(result, nullptr);
        // Four characters give three children, because the space has no ink.
        ASSERT_EQ(childCount(result.get()), 3) << c.spacing;
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(childBox(result.get(), i).left, c.inks[i].first, 1e-9) << c.spacing << " " << i;
            EXPECT_NEAR(childBox(result.get(), i).right, c.inks[i].second, 1e-9) << c.spacing << " " << i;
            EXPECT_NEAR(childBox(result.get(), i).bottom, 0.0, 1e-9) << c.spacing << " " << i;
        }
    }
}

TEST_F(TextOutline, SpaceMovesThePenAndAddsNoChild)
{
    m_info.m_dFontSpace = 1.0;
    // Both the ASCII and the double-byte space advance the pen by 2h/3 = 6.67. Only the gap before
    // "b" is added, so "b" starts 7.67 after "a" ends. In the cell layout above, a space takes a
    // gap too.
    for (const char* space : {" ", "\xA1\xA1"}) {
        auto result = outline(std::string("a") + space + "b");
        ASSERT_EQ(childCount(result.get()), 2) << space;
        EXPECT_NEAR(childBox(result.get(), 1).left, childBox(result.get(), 0).right + 20.0 / 3 + 1.0, 1e-9);
    }
}

TEST_F(TextOutline, WideTextStartsANewLineAtCarriageReturnLineFeed)
{
    m_info.m_dFontSpace = 2.0;
    CKTextOutliner outliner(&m_info);
    std::unique_ptr<CKCompound> result(outliner.outlineWideText(CString(L"AB\r\nC")));
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(childCount(result.get()), 3);
    const CKRect c = childBox(result.get(), 2);
    // The pen goes back to the start of the line, and the gap applies again before its first
    // character.
    EXPECT_NEAR(c.left, 2.0, 1e-9);
    EXPECT_NEAR(c.bottom, 10.0 + 10.0, 1e-9);  // line spacing + h
    EXPECT_NEAR(c.height(), 10.0, 1e-9);
}

TEST_F(TextOutline, MissingFontGivesNoResultEvenForLatinText)
{
    // Only the double-byte font is missing. "AB" does not draw from it, yet both the narrow and
    // the wide entry give null.
    m_info.m_sFontFaceNameCH = CString::FromUtf8(home() + "/no/such.shx");
    EXPECT_EQ(outline("AB"), nullptr);
    CKTextOutliner outliner(&m_info);
    EXPECT_EQ(outliner.outlineWideText(CString(L"AB")), nullptr);
    // An empty text needs no font.
    auto empty = outline("");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(childCount(empty.get()), 0);
}

TEST_F(TextOutline, ChineseCharacterComesFromTheDoubleByteFont)
{
    const std::string big = home() + "/cjk.shx";
    writeFile(big, writeShxFont(ShxFormat::Bigfont, shx_test::fixtureInfo(), shx_test::fixtureShapes(0xB0A1)));
    m_info.m_sFontFaceNameCH = CString::FromUtf8(big);
    // The literal is split because a hex escape takes in all hex digits that follow, and "A" is
    // one. The Latin letter still comes from romans.shx. The character absent from the font is
    // skipped without failing the text, so three characters give two children.
    auto result = outline("\xB0\xA1" "A\xD6\xD0");  // the last one is not in the font
    ASSERT_EQ(childCount(result.get()), 2);
    EXPECT_NEAR(childBox(result.get(), 0).height(), 10.0, 1e-9);
    EXPECT_NEAR(childBox(result.get(), 0).bottom, 0.0, 1e-9);
    // The shipped double-byte font: each ideograph its strokes, h high on
    // the baseline, box to box ("zhong" 4 strokes, "wen" 4).
    m_info.m_sFontFaceNameCH = CString::FromUtf8(kFonts + "CH/Chin2.shx");
    auto chinese = outline("\xD6\xD0\xCE\xC4");
    ASSERT_EQ(childCount(chinese.get()), 2);
    for (int i = 0; i < 2; ++i) {
        // A character is itself a compound, with its strokes as children.
        auto* character = static_cast<CKCompound*>(
            chinese->getChildElementList()->GetAt(chinese->getChildElementList()->FindIndex(i)));
        EXPECT_EQ(childCount(character), 4) << i;
        EXPECT_NEAR(childBox(chinese.get(), i).height(), 10.0, 1e-9) << i;
        EXPECT_NEAR(childBox(chinese.get(), i).bottom, 0.0, 1e-9) << i;
    }
    // The spacing is 0 here, so the second box starts where the first ends.
    EXPECT_NEAR(childBox(chinese.get(), 1).left, childBox(chinese.get(), 0).right, 1e-9);
}

TEST_F(TextOutline, PathsCarryTheColourIndexNeverNegative)
{
    // A positive index passes through unchanged, while -3 comes out as 0.
    for (int colour : {4, -3}) {
        m_info.m_iColorIndex = colour;
        auto result = outline("Ag");
        CKObList paths;
        std::string text = shx_test::describe(result.get());
        ASSERT_FALSE(text.empty());
        POSITION pos = result->getChildElementList()->GetHeadPosition();
        // Walks two levels: the characters of the text, then the paths of each character.
        while (pos != nullptr) {
            auto* ch = static_cast<CKCompound*>(result->getChildElementList()->GetNext(pos));
            POSITION p = ch->getChildElementList()->GetHeadPosition();
            // GetNext moves p on, so it may be called only once per pass; EXPECT_EQ evaluates its
            // arguments once.
            while (p != nullptr)
                EXPECT_EQ(static_cast<CKElement*>(ch->getChildElementList()->GetNext(p))->getColorIndex(),
                          colour < 0 ? 0 : colour);
        }
    }
}

TEST_F(TextOutline, FontFolderPrefersTheWritableFolderHoldingTheFile)
{
    const std::string exeFonts = fs::path(ORVEX_BIN_DIR).string() + "/Font/";
    // Holds only while the home folder has no copy of this font, so the lookup falls back to the
    // folder beside the program.
    EXPECT_EQ(getFontFolder(L"EN\\romans.shx").ToUtf8(), exeFonts);
    writeFile(home() + "/Font/EN/romans.shx", "AutoCAD-86 shapes 1.1\r\n\x1a");
    EXPECT_EQ(getFontFolder(L"EN\\romans.shx").ToUtf8(), home() + "/Font/");
    // The folder is chosen for each file separately: the home folder now exists but lacks this
    // font.
    EXPECT_EQ(getFontFolder(L"CH\\Chin2.shx").ToUtf8(), exeFonts);
    // The path is the folder followed by the name as given, backslash included.
    EXPECT_EQ(getFontPath(L"CH\\Chin2.shx").ToUtf8(), exeFonts + "CH\\Chin2.shx");
    // Without this the copy would stay in the home folder, and the next test, which expects the
    // shipped romans.shx, would find it instead.
    fs::remove_all(home() + "/Font");
}

TEST_F(TextOutline, ImportedTextsDrawWithTheShippedFonts)
{
    CKFontInfo info;
    setImportShapeFonts(info);
    EXPECT_EQ(info.m_sFontFaceNameEN.ToUtf8(), fs::path(ORVEX_BIN_DIR).string() + "/Font/EN\\romans.shx");
    info.m_dFontHeight = 2.5;
    CKTextOutliner outliner(&info);
    std::unique_ptr<CKCompound> text(outliner.outlineText("Text 1 \xA6\xA3"));
    ASSERT_NE(text, nullptr);
    // T, e, x, t, 1 and the Greek letter make six children; the two spaces add none.
    EXPECT_EQ(childCount(text.get()), 6);
    // One Latin and one double-byte font are loaded, however many characters use them.
    EXPECT_EQ(outliner.getFontList().getCount(), 2);
}

TEST(FontDescription, FillsTheLogicalFont)
{
    CKFontInfo info;
    info.m_sFontFaceName = L"A face name that is longer than thirty-one characters";
    info.m_bBold = 5;
    info.m_bItalic = 1;
    info.m_bStrikeOut = 2;
    // Not initialised here, so each field checked below must have been written by fillLogFont.
    LOGFONTW lf;
    fillLogFont(info, lf);
    EXPECT_EQ(lf.lfHeight, 100);
    // Flags count as set when they are not zero: bold 5 gives weight 700, and strike-out 2 is
    // stored as 1.
    EXPECT_EQ(lf.lfWeight, 700);
    EXPECT_EQ(lf.lfItalic, 1);
    EXPECT_EQ(lf.lfUnderline, 0);
    EXPECT_EQ(lf.lfStrikeOut, 1);
    // The face name array holds 32 characters with its terminator, so the name is cut to its first
    // 31.
    EXPECT_EQ(std::wstring(lf.lfFaceName), std::wstring(L"A face name that is longer than"));
    info.m_bBold = 0;
    info.m_bSingleLine = 1;
    fillLogFont(info, lf);
    EXPECT_EQ(lf.lfWeight, 100);
    // The description still has its long face name; in single-line mode it is not passed on.
    EXPECT_EQ(lf.lfFaceName[0], 0);
}

TEST_F(TextOutline, TrueTypeRouteNeedsADeviceContext)
{
    m_info.m_bSingleLine = 0;
    m_info.m_sFontFaceName = L"DejaVu Sans";
    EXPECT_EQ(outline("AB"), nullptr);
}

TEST_F(TextOutline, TrueTypeRouteLaysOutGlyphsAndSymbols)
{
    m_info.m_bSingleLine = 0;
    m_info.m_sFontFaceName = L"DejaVu Sans";
    m_info.m_dFontSpace = 1.0;
    CDC dc;
    CKTextOutliner outliner(&m_info, &dc);
    std::unique_ptr<CKCompound> result(outliner.outlineText("H-e"));
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(dc.GetCurrentFont(), nullptr);  // the previous (no) font is selected back
    ASSERT_EQ(childCount(result.get()), 3);
    const CKRect hBox = childBox(result.get(), 0);
    const CKRect dash = childBox(result.get(), 1);
    EXPECT_NEAR(hBox.left, 1.0, 1e-9);
    EXPECT_NEAR(hBox.height(), 10.0, 1e-9);
    EXPECT_NEAR(hBox.bottom, 0.0, 1e-9);
    // The dash comes from the face and is sized as a symbol: 2h/9 high, h/3 up.
    EXPECT_NEAR(dash.height(), 20.0 / 9, 1e-9);
    EXPECT_NEAR(dash.bottom, -10.0 / 3, 1e-9);
    // The gap rule of the shape fonts holds here too: one gap before each character, measured from
    // box to box.
    EXPECT_NEAR(dash.left, hBox.right + 1.0, 1e-9);
}

// Native record conversion: the records of a contour starting at (0, 0).
struct RecordCase {
    const char* what;
    int type;
    std::vector<CKPoint> points;
    // For the last record of a contour, a one-point quadratic takes its point as the control point
    // and ends at the contour's start.
    bool last;
    const char* segments;  // describe() of the path
    const char* current;
};

TEST(GlyphRecords, ConvertToLinesAndBezierCurves)
{
    // In the three-point quadratic, (3,0) and (3,3) are control points and (6,3) is the end. The
    // implied point between the controls is their midpoint (3,1.5), where the first cubic ends and
    // the second begins. Cubic records are read in threes, two controls and an end, so six points
    // give curves to (3,0) and (6,0). The descriptions show only the end points.
    const RecordCase cases[] = {
        {"lines", TT_PRIM_LINE, {{1, 0}, {1, 1}}, false, "M0,0 L1,0 L1,1; ", "1,1"},
        {"quadratic with three points: two cubics", TT_PRIM_QSPLINE, {{3, 0}, {3, 3}, {6, 3}}, false,
         "M0,0 C3,1.5 C6,3; ", "6,3"},
        {"quadratic with one point, last, back to the start", TT_PRIM_QSPLINE, {{3, 3}}, true, "M0,0 C0,0; ",
         "0,0"},
        {"quadratic with one point at the start: a line", TT_PRIM_QSPLINE, {{0, 0}}, true, "M0,0 L0,0; ", "0,0"},
        {"quadratic with one point, not last: a line", TT_PRIM_QSPLINE, {{3, 3}}, false, "M0,0 L3,3; ", "3,3"},
        {"cubic triples", TT_PRIM_CSPLINE, {{1, 1}, {2, 1}, {3, 0}, {4, -1}, {5, -1}, {6, 0}}, false,
         "M0,0 C3,0 C6,0; ", "6,0"},
        {"unknown type adds nothing", 9, {{1, 1}}, false, "M0,0; ", "0,0"},
    };
    for (const RecordCase& c : cases) {
        // The path starts with its move to the origin, so even a record that adds nothing is
        // described as "M0,0".
        CKPath path(0.0, 0.0);
        const CKPoint current = convertGlyphRecord(&path, c.type, static_cast<int>(c.points.size()), c.points.data(),
                                                   CKPoint(0, 0), c.last, CKPoint(0, 0));
        EXPECT_EQ(shx_test::describe(&path), c.segments) << c.what;
        EXPECT_EQ(shx_test::pt(current), c.current) << c.what;
    }
    // The control points of a quadratic piece: (A + 2Q) / 3 and (B + 2Q) / 3.
    CKPath path(0.0, 0.0);
    // With A = (0,0), Q = (3,0) and B = (6,3), the first control point is (6/3, 0) = (2,0) and the
    // second is ((6 + 6)/3, 3/3) = (4,1).
    const CKPoint q[] = {{3, 0}, {6, 3}};
    convertGlyphRecord(&path, TT_PRIM_QSPLINE, 2, q, CKPoint(0, 0), false, CKPoint(0, 0));
    auto* curve = static_cast<CKCurveTo*>(path.getSegmentList()->GetHead());
    EXPECT_EQ(shx_test::pt(curve->getControlPt1()), "2,0");
    EXPECT_EQ(shx_test::pt(curve->getControlPt2()), "4,1");
}

TEST(GlyphOutlines, SecondCharacterShiftsByTheCellIncrementAndSpacing)
{
    CKKelmBase::initialize();
    LOGFONTW lf{};
    lf.lfHeight = 100;
    // Copies at most 31 characters; the zeroed structure supplies the terminator.
    std::wcsncpy(lf.lfFaceName, L"DejaVu Sans", LF_FACESIZE - 1);
    HFONT font = CreateFontIndirectW(&lf);
    ASSERT_NE(font, nullptr);
    CDC dc;
    dc.SelectObject(font);
    GLYPHMETRICS gm{};
    MAT2 identity{};
    // The entries are fixed-point numbers. The fractions and the other two entries stay zero from
    // the initialisation, which makes this the identity.
    identity.eM11.value = 1;
    identity.eM22.value = 1;
    // Asks for the metrics only, so no buffer is needed; gm then holds the cell increment of "A".
    ASSERT_NE(GetGlyphOutlineW(&dc, L'A', GGO_METRICS, &gm, 0, nullptr, &identity), GDI_ERROR);
    CKCompound ab;
    CKCompound b;
    outlineTrueTypeText(&dc, &ab, CString(L"AB"), 0, 2.5);
    outlineTrueTypeText(&dc, &b, CString(L"B"), 0, 2.5);
    const CKRect abBox = ab.getBBox();
    const CKRect bBox = b.getBBox();
    // Both strings end in "B", so their right edges differ by exactly what "A" takes up: its cell
    // increment and one spacing. Unlike the box-to-box layout above, this uses the cell width of
    // the font.
    EXPECT_NEAR(abBox.right, bBox.right + gm.gmCellIncX + 2.5, 1e-9);
    // Every contour is closed by a line back to its start.
    EXPECT_EQ(childCount(&b), 3);
    // The font is deselected first, because GDI does not delete an object that is still selected
    // into a context.
    dc.SelectObject(nullptr);
    DeleteObject(font);
    CKKelmBase::cleanUp();
}

} // namespace
