// Font description, font manager, text element and numbering label: the
// text, archive and registry forms against hand-worked figures, TrueType
// outlines against FreeType's own reading of DejaVu Sans, the single-line
// layout on the project's shipped shape fonts, and the import library loaded
// into a process that holds the program's classes of the same names.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "intake/exports.h"
#include "intake/shx_font.h"
#include "model/tree_text.h"
#include "orvex/document/dru_class_factory.h"
#include "orvex/document/font_info.h"
#include "orvex/document/font_mgr.h"
#include "orvex/document/jump_file_label.h"
#include "orvex/document/text_element.h"
#include "orvex/settings/app_setting.h"
#include "orvex/settings/setting.h"
#include "platform/dc.h"
#include "platform/library_loader.h"
#include "platform/registry.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"

namespace {

using tree_text::StringFeeder;
using tree_text::toText;

const char* kDejaVuFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

CString shippedFont(const char* name) { return CString::FromUtf8(std::string(ORVEX_BIN_DIR) + "/Font/" + name); }

// Reads an object's text: its class word first, then its own reader.
template <class T>
int readBack(T& object, const std::string& text, const char* word, char* err)
{
    StringFeeder f(text);
    char tok[IKTextable::TOKEN_SIZE] = "";
    std::string got;
    for (char c = f.getChar(); c != '(' && c != 0; c = f.getChar())
        got.push_back(c);
    f.putbackChar('(');
    EXPECT_EQ(got, word);
    (void)tok;
    CDRUClassFactory factory;
    return object.fromText(&f, err, &factory);
}

CKFontInfo dejaVu(double h, double space = 0.0)
{
    CKFontInfo info;
    info.m_sFontFaceName = L"DejaVu Sans";
    info.m_dFontHeight = h;
    info.m_dFontSpace = space;
    return info;
}

CKCompound* childAt(CKCompound* c, int i) { return static_cast<CKCompound*>(c->getChildElementList()->GetAt(c->getChildElementList()->FindIndex(i))); }

// FreeType's own contour count and top of a DejaVu glyph, in cell units.
struct FtGlyph {
    int contours;
    double top;
    double bottom;
};
FtGlyph ftGlyph(wchar_t ch)
{
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    FtGlyph g{-1, 0, 0};
    if (FT_Init_FreeType(&lib) == 0 && FT_New_Face(lib, kDejaVuFile, 0, &face) == 0) {
        const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        const double k = 100.0 / (os2->usWinAscent + os2->usWinDescent);
        FT_Load_Char(face, ch, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING);
        g.contours = face->glyph->outline.n_contours;
        FT_Pos top = -100000, bottom = 100000;
        for (int i = 0; i < face->glyph->outline.n_points; ++i) {
            top = std::max(top, face->glyph->outline.points[i].y);
            bottom = std::min(bottom, face->glyph->outline.points[i].y);
        }
        g.top = top * k;
        g.bottom = bottom * k;
        FT_Done_Face(face);
    }
    FT_Done_FreeType(lib);
    return g;
}

TEST(FontInfo, TextFormKeepsAllThirteenMembers)
{
    CKFontInfo a;
    a.m_iColorIndex = 7;
    a.m_bSingleLine = 1;
    a.m_sFontFaceName = L"DejaVu \"Sans\"";
    a.m_sFontFaceNameEN = L"Font\\EN\\romans.shx";
    a.m_sFontFaceNameCH = L"Font\\CH\\Chin2.shx";
    a.m_bBold = 1;
    a.m_bItalic = 1;
    a.m_bUnderline = 1;
    a.m_bStrikeOut = 1;
    a.m_iOrientation = 900;
    a.m_dFontHeight = 12.5;
    a.m_dFontSpace = -2.25;
    a.m_dLineSpacing = 3.0;
    const std::string text = toText(a);
    EXPECT_EQ(text, "CKFontInfo(m_sFontFaceName=\"DejaVu \\\"Sans\\\"\",m_bSingleLine=1,m_bBold=1,m_bItalic=1,"
                    "m_bUnderline=1,m_bStrikeOut=1,m_iOrientation=900,m_dFontHeight=12.500000,"
                    "m_dFontSpace=-2.250000,m_iColorIndex=7,m_dLineSpacing=3.000000,"
                    "m_sFontFaceNameCH=\"Font\\\\CH\\\\Chin2.shx\",m_sFontFaceNameEN=\"Font\\\\EN\\\\romans.shx\")");
    CKFontInfo b;
    char err[IKTextable::ERROR_SIZE] = "";
    ASSERT_EQ(readBack(b, text, "CKFontInfo", err), 1) << err;
    EXPECT_EQ(toText(b), text);
    CKFontInfo c;
    c = b;
    EXPECT_EQ(toText(c), text);

    // Unknown properties are skipped; a string where a number belongs fails.
    CKFontInfo d;
    EXPECT_EQ(readBack(d, "CKFontInfo(x=CKThing(1,2),m_bBold=1)", "CKFontInfo", err), 1);
    EXPECT_EQ(d.m_bBold, 1);
    EXPECT_EQ(readBack(d, "CKFontInfo(m_bBold=\"1\")", "CKFontInfo", err), -10);
    EXPECT_NE(std::string(err).find("CKFontInfo"), std::string::npos);
}

TEST(FontInfo, RegistryFormStoresHundredthsAndOffsetSpacing)
{
    const struct {
        double height, space;
        DWORD storedHeight, storedSpace;
        double loadedHeight, loadedSpace;
    } cases[] = {{12.345, -2.5, 1234, 99750, 12.34, -2.5}, {100.0, 0.0, 10000, 100000, 100.0, 0.0},
                 {3.999, 1.005, 399, 100100, 3.99, 1.0}};
    HKEY root = nullptr;
    ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, L"Software\\FontTest", &root), ERROR_SUCCESS);
    for (const auto& c : cases) {
        CKFontInfo a;
        a.m_dFontHeight = c.height;
        a.m_dFontSpace = c.space;
        a.m_bBold = 1;
        a.m_sFontFaceNameEN = L"Font\\EN\\romans.shx";
        a.saveToRegistry(root);
        HKEY font = nullptr;
        ASSERT_EQ(RegOpenKeyW(root, L"Font", &font), ERROR_SUCCESS);
        DWORD v = 0;
        DWORD size = sizeof v;
        RegQueryValueExW(font, L"FontHeight", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size);
        EXPECT_EQ(v, c.storedHeight) << c.height;
        RegQueryValueExW(font, L"FontSpace", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size);
        EXPECT_EQ(v, c.storedSpace) << c.space;
        RegCloseKey(font);
        CKFontInfo b;
        b.loadFromRegistry(root);
        EXPECT_NEAR(b.m_dFontHeight, c.loadedHeight, 1e-9);
        EXPECT_NEAR(b.m_dFontSpace, c.loadedSpace, 1e-9);
        EXPECT_EQ(b.m_bBold, 1);
        EXPECT_TRUE(b.m_sFontFaceNameEN == L"Font\\EN\\romans.shx");
    }
    // No subkey: nothing changes.
    RegDeleteTreeW(root, nullptr);
    CKFontInfo untouched;
    untouched.m_dFontHeight = 5;
    untouched.loadFromRegistry(root);
    EXPECT_EQ(untouched.m_dFontHeight, 5);
    RegCloseKey(root);
}

TEST(FontInfo, LogicalFontOfBothKinds)
{
    CKFontInfo info = dejaVu(10);
    info.m_bBold = 1;
    info.m_bItalic = 1;
    LOGFONTW lf;
    info.getLogFont(lf);
    EXPECT_EQ(lf.lfHeight, 100);
    EXPECT_EQ(lf.lfWeight, 700);
    EXPECT_EQ(lf.lfItalic, 1);
    EXPECT_EQ(lf.lfCharSet, 1);
    EXPECT_EQ(std::wstring(lf.lfFaceName), L"DejaVu Sans");
    info.m_bSingleLine = 1;
    info.m_bBold = 0;
    info.getLogFont(lf);
    EXPECT_EQ(lf.lfWeight, 100);
    EXPECT_EQ(lf.lfCharSet, 0);
    EXPECT_EQ(lf.lfFaceName[0], 0);
}

TEST(FontMgr, LoadsEachFontOnceAndRefusesWhatIsNoFont)
{
    CKFontMgr mgr;
    EXPECT_TRUE(mgr.loadShxFont(shippedFont("EN/romans.shx"), 0.00005));
    EXPECT_TRUE(mgr.loadShxFont(shippedFont("EN/romans.shx"), 0.00005));
    EXPECT_EQ(mgr.getFontCount(), 1);
    EXPECT_FALSE(mgr.loadShxFont(shippedFont("EN/missing.shx"), 0.00005));
    EXPECT_FALSE(mgr.loadShxFont(CString::FromUtf8(kDejaVuFile), 0.00005));
    EXPECT_EQ(mgr.getFontCount(), 1);
    CKCompound out;
    mgr.drawShxChar(&out, "A", shippedFont("EN/other.shx"), 1, 10, 0);
    EXPECT_TRUE(out.isEmpty());
    EXPECT_EQ(CKFontMgr::doubleToFixed32(1.5), 0x18000);
    EXPECT_EQ(CKFontMgr::doubleToFixed32(-0.5), -0x8000);
    EXPECT_DOUBLE_EQ(CKFontMgr::fixed32ToDouble(-0x8000), -0.5);
}

// A single-line font keeps the merge tolerance it was loaded with: strokes
// (paths of at most three segments) whose squared lengths are within it are
// dropped. Romans "A" at unit scale: two legs of squared length 505 and a
// bar of 100. Text and
// labels load their fonts with the settings' MergToLerance.
TEST(FontMgr, SingleLineFontsDropStrokesShorterThanTheirMergeTolerance)
{
    struct Case {
        double tolerance;
        double kept;  // the tolerance the font keeps
        int paths;    // paths of "A"
    };
    const Case cases[] = {
        {0.00005, 0.00005, 3}, {1.0, 1.0, 3}, {99.0, 99.0, 3}, {100.0, 100.0, 2}, {1000.0, 1000.0, 0},
        {-1.0, 0.00005, 3},    {std::nan(""), 0.00005, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tolerance);
        CKFontMgr mgr;
        ASSERT_TRUE(mgr.loadShxFont(shippedFont("EN/romans.shx"), c.tolerance));
        EXPECT_DOUBLE_EQ(mgr.findFont(shippedFont("EN/romans.shx"))->getMergeTolerance(), c.kept);
        CKCompound out;
        mgr.drawShxChar(&out, "A", shippedFont("EN/romans.shx"), 1, 10, 0);
        EXPECT_EQ(out.getChildElementList() == nullptr ? 0 : static_cast<int>(out.getChildElementList()->GetCount()),
                  c.paths);
    }

    CKSetting* previous = setAppSetting(nullptr);
    EXPECT_DOUBLE_EQ(settingsMergeTolerance(), 0.00005) << "no settings: the default";
    CKSetting setting;
    setting.m_dMergToLerance = 0.25;
    setAppSetting(&setting);
    EXPECT_DOUBLE_EQ(settingsMergeTolerance(), 0.25);
    setAppSetting(previous);
}

TEST(FontMgr, SecondCharacterShiftsByTheCellIncrementAndSpacing)
{
    CDC dc;
    const CKFontInfo info = dejaVu(100);
    CKSelectedFont font(&dc, info);
    ASSERT_TRUE(font.isSelected());
    CKCompound ab;
    CKCompound a;
    CKCompound b;
    CKFontMgr::get()->genTrueTypeOutline(&dc, &ab, L"AB", 3, 5.0);
    CKFontMgr::get()->genTrueTypeOutline(&dc, &a, L"A", 3, 5.0);
    CKFontMgr::get()->genTrueTypeOutline(&dc, &b, L"B", 3, 5.0);
    const FtGlyph ga = ftGlyph(L'A');
    const FtGlyph gb = ftGlyph(L'B');
    ASSERT_EQ(ab.getChildElementList()->GetCount(), ga.contours + gb.contours);
    GLYPHMETRICS gm{};
    MAT2 m{};
    m.eM11.value = m.eM22.value = 1;
    GetGlyphOutlineW(&dc, L'A', GGO_METRICS, &gm, 0, nullptr, &m);
    const CKRect boxB = b.getBBox();
    // The "B" contours of "AB" are the lone "B" moved by A's increment + 5.
    CKCompound tail;
    int i = 0;
    for (POSITION pos = ab.getChildElementList()->GetHeadPosition(); pos != nullptr; ++i) {
        auto* path = static_cast<CKElement*>(ab.getChildElementList()->GetNext(pos));
        EXPECT_EQ(path->getColorIndex(), 3);
        if (i >= ga.contours)
            tail.addChildElement(path->duplicate());
    }
    const CKRect boxTail = tail.getBBox();
    EXPECT_NEAR(boxTail.left - boxB.left, gm.gmCellIncX + 5.0, 1e-4);
    EXPECT_NEAR(boxTail.top, boxB.top, 1e-9);
    // y downward: the top of "A" is its FreeType top negated.
    EXPECT_NEAR(a.getBBox().top, -ga.top, 1.0 / 65536 * 2);
}

TEST(TextElement, TrueTypeCharactersStandSpacedBoxToBox)
{
    CDC dc;
    CKText text;
    text.m_FontInfo = dejaVu(10, 1.5);
    text.setColorIndex(2);
    text.setText(L"AB");
    ASSERT_TRUE(text.generatePaths(&dc));
    ASSERT_EQ(text.getChildElementList()->GetCount(), 1);
    CKCompound* line = childAt(&text, 0);
    ASSERT_EQ(line->getChildElementList()->GetCount(), 2);
    const CKRect a = childAt(line, 0)->getBBox();
    const CKRect b = childAt(line, 1)->getBBox();
    EXPECT_NEAR(a.left, 1.5, 1e-9);
    EXPECT_NEAR(b.left, a.right + 1.5, 1e-9);
    EXPECT_NEAR(line->getBBox().top, 0.0, 1e-9);
    // Scaled by h / 100 from the cell: A's ink height as FreeType's.
    const FtGlyph ga = ftGlyph(L'A');
    EXPECT_NEAR(a.bottom - a.top, (ga.top - ga.bottom) * 0.1, 1e-4);
    EXPECT_EQ(childAt(line, 0)->getChildElementList()->GetCount(), ga.contours);
}

TEST(TextElement, EmptyLinesAddOnlyTheLineSpacing)
{
    CDC dc;
    CKText text;
    text.m_FontInfo = dejaVu(10);
    text.m_FontInfo.m_dLineSpacing = 4;
    text.setText(L"AB\r\n\r\nC");
    ASSERT_TRUE(text.generatePaths(&dc));
    ASSERT_EQ(text.getChildElementList()->GetCount(), 2);
    const CKRect first = childAt(&text, 0)->getBBox();
    const CKRect second = childAt(&text, 1)->getBBox();
    EXPECT_NEAR(first.top, 0, 1e-9);
    EXPECT_NEAR(second.top, first.bottom + 8, 1e-9);

    text.setText(L"   ");
    EXPECT_FALSE(text.generatePaths(&dc));
    EXPECT_TRUE(text.isEmpty());
    // No device context on the TrueType route: no outline.
    text.setText(L"A");
    EXPECT_FALSE(text.generatePaths(nullptr));
}

TEST(TextElement, LongTextsDrawAndRoundTripWhole)
{
    CDC dc;
    CKText text;
    text.m_FontInfo = dejaVu(5);
    std::wstring s;
    for (int i = 0; i < 150; ++i)
        s += L"a\"b\\c";
    text.setText(s.c_str());
    text.setColorIndex(4);
    text.m_GenPathTranf.set(2, 0, 1, 0, 2, 3);
    ASSERT_TRUE(text.generatePaths(&dc));
    EXPECT_EQ(childAt(&text, 0)->getChildElementList()->GetCount(), 750);
    const std::string written = toText(text);
    CKText back;
    char err[IKTextable::ERROR_SIZE] = "";
    ASSERT_EQ(readBack(back, written, "CKText", err), 1) << err;
    EXPECT_TRUE(back.getText() == text.getText());
    EXPECT_TRUE(toText(back) == written);

    std::unique_ptr<CKText> copy(text.duplicate());
    EXPECT_TRUE(toText(*copy) == written);
    EXPECT_EQ(readBack(back, "CKText(m_FontInfo=CKTransformer())", "CKText", err), -10);
}

// Text outside the code page: outlined from the wide text, character by
// character; stored with an escape for what the code page cannot hold and
// read back unchanged; text the code page holds is stored as it always was.
TEST(TextElement, TextOutsideTheCodePageIsOutlinedAndStoredWhole)
{
    struct Case {
        const wchar_t* text;
        int characters;      // outlined characters (blanks only advance)
        const char* stored;  // the stored string's bytes between the quotes
    };
    const Case cases[] = {
        {L"Gr\u00f6\u00dfe \u00f1 \u00e7", 7, "Gr\\u{F6}\\u{DF}e \\u{F1} \\u{E7}"},
        {L"\u20acA", 2, "\x80" "A"},             // the euro sign is one byte of the code page
        {L"\u4f60\u597d", 2, "\xC4\xE3\xBA\xC3"},  // as before
        {L"a\\u{41}", 7, "a\\\\u{41}"},       // a backslash of the text stays text
    };
    CDC dc;
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.text).ToUtf8());
        CKText text;
        text.m_FontInfo = dejaVu(10);
        text.setText(c.text);
        ASSERT_TRUE(text.generatePaths(&dc));
        EXPECT_EQ(childAt(&text, 0)->getChildElementList()->GetCount(), c.characters);
        const std::string written = toText(text);
        EXPECT_EQ(written.rfind("CKText(m_sText=\"" + std::string(c.stored) + "\",", 0), 0u) << written;
        CKText back;
        char err[IKTextable::ERROR_SIZE] = "";
        ASSERT_EQ(readBack(back, written, "CKText", err), 1) << err;
        EXPECT_TRUE(back.getText() == CString(c.text));
        EXPECT_EQ(toText(back), written);
    }
}

TEST(TextElement, SingleLineClassesHaveTheirSizesAndBaselines)
{
    CKText text;
    text.m_FontInfo.m_bSingleLine = 1;
    text.m_FontInfo.m_sFontFaceNameEN = shippedFont("EN/romans.shx");
    text.m_FontInfo.m_sFontFaceNameCH = shippedFont("CH/Chin2.shx");
    const double h = 9.0;
    text.m_FontInfo.m_dFontHeight = h;
    text.m_FontInfo.m_dFontSpace = 1.0;
    text.setText(L"Ag-o");
    ASSERT_TRUE(text.generatePaths(nullptr));
    CKCompound* line = childAt(&text, 0);
    ASSERT_EQ(line->getChildElementList()->GetCount(), 4);
    const CKRect a = childAt(line, 0)->getBBox();
    const CKRect g = childAt(line, 1)->getBBox();
    const CKRect dash = childAt(line, 2)->getBBox();
    const CKRect o = childAt(line, 3)->getBBox();
    EXPECT_NEAR(a.bottom - a.top, 2 * h / 3, 1e-9);
    EXPECT_NEAR(g.bottom - g.top, 2 * h / 3, 1e-9);
    EXPECT_NEAR(g.bottom, a.bottom + h / 3, 1e-9);
    EXPECT_NEAR(o.bottom - o.top, h / 3, 1e-9);
    EXPECT_NEAR(o.bottom, a.bottom, 1e-9);
    // The dash has no height: its width is scaled to 2h/9, h/3 above the line.
    EXPECT_NEAR(dash.right - dash.left, 2 * h / 9, 1e-9);
    EXPECT_NEAR(dash.bottom, a.bottom - h / 3, 1e-9);
    // Each in its cell, the spacing before it: romans' A ("8,(1,0)" to its
    // left foot, the pen 1 past its right one) and g (3 in from its cell)
    // at 2h/3 over the font's 21 units above the line.
    const double unit = 2 * h / 3 / 21;
    EXPECT_NEAR(a.left, 1.0 + 1 * unit, 1e-9);
    EXPECT_NEAR(g.left, a.right + 1 * unit + 1.0 + 3 * unit, 1e-9);

    text.m_FontInfo.m_sFontFaceNameCH = shippedFont("CH/missing.shx");
    EXPECT_FALSE(text.generatePaths(nullptr));
    EXPECT_TRUE(text.isEmpty());
}

TEST(TextElement, ChineseCharactersAreDrawnFromTheDoubleByteFont)
{
    CKText text;
    text.m_FontInfo.m_bSingleLine = 1;
    text.m_FontInfo.m_sFontFaceNameEN = shippedFont("EN/romans.shx");
    text.m_FontInfo.m_sFontFaceNameCH = shippedFont("CH/Chin2.shx");
    const double h = 12.0;
    text.m_FontInfo.m_dFontHeight = h;
    text.m_FontInfo.m_dFontSpace = 2.0;
    // "zhong wen": four strokes each, single lines to engrave.
    text.setText(L"\u4e2d\u6587");
    ASSERT_TRUE(text.generatePaths(nullptr));
    CKCompound* line = childAt(&text, 0);
    ASSERT_EQ(line->getChildElementList()->GetCount(), 2);
    for (int i = 0; i < 2; ++i) {
        auto* character = static_cast<CKCompound*>(childAt(line, i));
        EXPECT_EQ(character->getChildElementList()->GetCount(), 4) << i;
        const CKRect box = character->getBBox();
        EXPECT_NEAR(box.bottom - box.top, h, 1e-9) << i;
    }
    // Cell to cell at h over the font's 250 units above the line: the first
    // ink ends 60 units before its cell's end (x 190 of 250), the second
    // begins 31 units into its own, 2 mm after.
    const double unit = h / 250;
    EXPECT_NEAR(childAt(line, 0)->getBBox().left, 2.0 + 47 * unit, 1e-9);
    EXPECT_NEAR(childAt(line, 1)->getBBox().left, childAt(line, 0)->getBBox().right + 60 * unit + 2.0 + 31 * unit,
                1e-9);
    EXPECT_NEAR(childAt(line, 1)->getBBox().bottom, childAt(line, 0)->getBBox().bottom, 1e-9);
}

// Single-line characters stand in the cells the font gives them: each
// shape's own pen advance at the text's size, the spacing between cells,
// so that a one-stroke I or l keeps its room beside its neighbours. The
// figures are read from romans.shx's shape bytes (capitals 21 units above
// the line, drawn 2h/3 high): I and l "2, 8,(4,21), 1, 9,(0,-21),(0,0), 2,
// 8,(4,0), 0" draw a stroke 4 units in and end the pen at 8; i puts a dot
// from x 3 to 5 on a stroke (22 units high: drawn 2h/3 over 22) and ends at
// 8; L draws from x 4 to 16 and ends at 17; every digit ends at 20, the 1
// drawn from x 6 to 11; the space "2, 8,(16,0), 0" draws nothing and ends
// at 16.
TEST(TextElement, SingleLineCharactersStandInTheirCellsByTheFontsAdvance)
{
    const double h = 12.0;
    const double unit = 2 * h / 3 / 21;
    // The i's ink at its own size: 2 units wide at 2h/3 over its 22.
    const double iWidth = 2 * (2 * h / 3 / 22);
    struct Ink {
        double left;
        double right;
    };
    struct Case {
        const wchar_t* text;
        double spacing;
        std::vector<Ink> inks;
    };
    const Case cases[] = {
        // I in 0..8, 1 in 8..28, the space 28..44, L in 44..61.
        {L"I1 L", 0.0, {{4 * unit, 4 * unit}, {14 * unit, 19 * unit}, {48 * unit, 60 * unit}}},
        // The spacing before every cell, the space's too.
        {L"I1 L",
         1.5,
         {{1.5 + 4 * unit, 1.5 + 4 * unit}, {3.0 + 14 * unit, 3.0 + 19 * unit}, {6.0 + 48 * unit, 6.0 + 60 * unit}}},
        // l, i, l: the i's cell is its 3 units either side at the font's
        // scale around its ink.
        {L"lil",
         0.0,
         {{4 * unit, 4 * unit}, {11 * unit, 11 * unit + iWidth}, {11 * unit + iWidth + 7 * unit, 11 * unit + iWidth + 7 * unit}}},
        // Digits 20 units apart, whatever their ink.
        {L"0123456789",
         0.0,
         {{3 * unit, 17 * unit},
          {26 * unit, 31 * unit},
          {43 * unit, 57 * unit},
          {63 * unit, 77 * unit},
          {83 * unit, 98 * unit},
          {103 * unit, 117 * unit},
          {124 * unit, 137 * unit},
          {143 * unit, 157 * unit},
          {163 * unit, 177 * unit},
          {183 * unit, 196 * unit}}},
        // A negative spacing draws the cells closer.
        {L"11", -0.5, {{-0.5 + 6 * unit, -0.5 + 11 * unit}, {-1.0 + 26 * unit, -1.0 + 31 * unit}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.text).ToUtf8() + " spacing " + std::to_string(c.spacing));
        CKText text;
        text.m_FontInfo.m_bSingleLine = 1;
        text.m_FontInfo.m_sFontFaceNameEN = shippedFont("EN/romans.shx");
        text.m_FontInfo.m_sFontFaceNameCH = shippedFont("CH/Chin2.shx");
        text.m_FontInfo.m_dFontHeight = h;
        text.m_FontInfo.m_dFontSpace = c.spacing;
        text.setText(c.text);
        ASSERT_TRUE(text.generatePaths(nullptr));
        CKCompound* line = childAt(&text, 0);
        ASSERT_EQ(line->getChildElementList()->GetCount(), static_cast<INT_PTR>(c.inks.size()));
        for (size_t i = 0; i < c.inks.size(); ++i) {
            const CKRect box = childAt(line, static_cast<int>(i))->getBBox();
            EXPECT_NEAR(box.left, c.inks[i].left, 1e-9) << i;
            EXPECT_NEAR(box.right, c.inks[i].right, 1e-9) << i;
        }
    }
}

// The text typed is the text burned: no character of "SINGLE line 7" lies
// on its neighbour; between any two inks lie the font's side bearings (5
// units at the least here, L before E: 1.9 mm).
TEST(TextElement, NoSingleLineCharacterLiesOnItsNeighbour)
{
    CKText text;
    text.m_FontInfo.m_bSingleLine = 1;
    text.m_FontInfo.m_sFontFaceNameEN = shippedFont("EN/romans.shx");
    text.m_FontInfo.m_sFontFaceNameCH = shippedFont("CH/Chin2.shx");
    text.m_FontInfo.m_dFontHeight = 12.0;
    text.setText(L"SINGLE line 7");
    ASSERT_TRUE(text.generatePaths(nullptr));
    CKCompound* line = childAt(&text, 0);
    ASSERT_EQ(line->getChildElementList()->GetCount(), 11);
    for (int i = 1; i < 11; ++i)
        EXPECT_GT(childAt(line, i)->getBBox().left, childAt(line, i - 1)->getBBox().right + 1.8) << i;
}

// A numbering label on a single-line font stands its characters by the
// font's advances too: "I1L" from romans.shx (I drawn 4 units into its cell
// of 8, the 1 from 6 to 11 of its 20, L's stem at 4 and its foot to 16),
// scaled so that the label's 21 units of ink are its height.
TEST(JumpFileLabel, SingleLineCharactersStandInTheFontsCells)
{
    CDC dc;
    CKJumpFileLabel label;
    label.m_FontInfo.m_bSingleLine = 1;
    label.m_FontInfo.m_sFontFaceNameEN = shippedFont("EN/romans.shx");
    label.m_FontInfo.m_dFontHeight = 7.0;
    label.setTextHead(L"I");
    label.setTextMiddle(L"1");
    label.setTextTail(L"L");
    label.setSeparator(L"");
    ASSERT_TRUE(label.generatePaths(&dc));
    const double unit = 7.0 / 21;
    const double lefts[] = {4 * unit, 14 * unit, 32 * unit, 32 * unit};
    const double rights[] = {4 * unit, 19 * unit, 32 * unit, 44 * unit};
    ASSERT_EQ(label.getChildElementList()->GetCount(), 4);
    for (int i = 0; i < 4; ++i) {
        const CKRect box = static_cast<CKElement*>(label.getChildElementList()->GetAt(
                                                       label.getChildElementList()->FindIndex(i)))
                               ->getBBox();
        EXPECT_NEAR(box.left, lefts[i], 1e-9) << i;
        EXPECT_NEAR(box.right, rights[i], 1e-9) << i;
    }
}

TEST(JumpFileLabel, OutlineIsExactlyTheFontHeight)
{
    CDC dc;
    for (int singleLine = 0; singleLine < 2; ++singleLine) {
        CKJumpFileLabel label;
        label.m_FontInfo = dejaVu(7.5);
        label.m_FontInfo.m_bSingleLine = singleLine;
        label.m_FontInfo.m_sFontFaceNameEN = shippedFont("EN/romans.shx");
        label.setTextHead(L"A");
        label.setTextMiddle(L"B");
        label.setTextTail(L"7");
        EXPECT_TRUE(label.getLabelText() == L"A-B-7");
        ASSERT_TRUE(label.generatePaths(&dc)) << singleLine;
        const CKRect box = label.getBBox();
        EXPECT_NEAR(box.bottom - box.top, 7.5, 1e-9) << singleLine;
        EXPECT_NEAR(label.m_GenPathTranf.xx, label.m_GenPathTranf.yy, 0);
        const auto withSeparator = label.getChildElementList()->GetCount();
        label.setSeparator(L"");
        ASSERT_TRUE(label.generatePaths(&dc));
        EXPECT_LT(label.getChildElementList()->GetCount(), withSeparator) << singleLine;
    }
    // A text of dashes only has no height and keeps its size.
    CKJumpFileLabel dashes;
    dashes.m_FontInfo = dejaVu(5);
    dashes.m_FontInfo.m_bSingleLine = 1;
    dashes.m_FontInfo.m_sFontFaceNameEN = shippedFont("EN/romans.shx");
    ASSERT_TRUE(dashes.generatePaths(&dc));
    EXPECT_TRUE(dashes.m_GenPathTranf.isNull());
}

TEST(JumpFileLabel, TextFormKeepsTextsFontAndOutline)
{
    CDC dc;
    CKJumpFileLabel label;
    label.m_FontInfo = dejaVu(6, 0.5);
    label.m_FontInfo.m_bBold = 1;
    label.setColorIndex(5);
    label.setTextHead(L"Kelm \"Works\"");
    label.setTextMiddle(L"2026\\12");
    label.setTextTail(L"0042");
    label.setSeparator(L"_");
    ASSERT_TRUE(label.generatePaths(&dc));
    const std::string written = toText(label);
    CKJumpFileLabel back;
    char err[IKTextable::ERROR_SIZE] = "";
    ASSERT_EQ(readBack(back, written, "CKJumpFileLabel", err), 1) << err;
    EXPECT_TRUE(toText(back) == written);
    EXPECT_EQ(back.m_FontInfo.m_bBold, 1);
    EXPECT_TRUE(back.getTextMiddle() == L"2026\\12");
    EXPECT_NEAR(back.m_GenPathTranf.xx, label.m_GenPathTranf.xx, 1e-6);
    std::unique_ptr<CKJumpFileLabel> copy(label.duplicate());
    EXPECT_TRUE(toText(*copy) == written);
    EXPECT_EQ(copy->getElementType(), CKJumpFileLabel::TYPE_JUMP_FILE_LABEL);
}

// The import library keeps its own font description to itself: a DXF TEXT
// imported while the program's CKFontInfo lives in this process.
TEST(ImportLibrary, DxfTextImportsBesideTheProgramsFontDescription)
{
    CKFontInfo programs;
    programs.m_sFontFaceName = L"DejaVu Sans";
    const std::string dxf = "0\nSECTION\n2\nENTITIES\n0\nTEXT\n8\n0\n10\n1.0\n20\n2.0\n40\n5.0\n1\nAB12\n0\nENDSEC\n0\nEOF\n";
    const std::string path = std::string(std::getenv("ORVEX_HOME")) + "/text.dxf";
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(dxf.data(), 1, dxf.size(), file);
    std::fclose(file);
    platform::ScopedLibrary library(INTAKE_LIBRARY_NAME);
    ASSERT_TRUE(library.isLoaded());
    auto parse = library.function<IntakeParseFunc>("intake_parse");
    ASSERT_NE(parse, nullptr);
    // Only the six functions are visible.
    EXPECT_EQ(library.function<void (*)()>("_ZN10CKFontInfoD2Ev"), nullptr);
    CKRootCompound* root = parse(nullptr, CString::FromUtf8(path), CString(L".dxf"));
    ASSERT_NE(root, nullptr);
    EXPECT_FALSE(root->isEmpty());
    delete root;
    EXPECT_TRUE(programs.m_sFontFaceName == L"DejaVu Sans");
}

} // namespace
