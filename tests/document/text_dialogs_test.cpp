// The numbering-label, font and text dialog models: the next number, the
// date, the number's digits, the separator rules, what they keep in the
// registry (as stored bytes) and in "FontText.ini", the font lists with the
// single-line fonts and a font file added for the dialog's life, the size
// checks and the preview.
#include "orvex/document/document.h"
#include "orvex/document/font_dialog.h"
#include "orvex/document/font_dialog_support.h"
#include "orvex/document/jump_file_label.h"
#include "orvex/document/label_dialog.h"
#include "orvex/document/palettes.h"
#include "orvex/document/text_dialog.h"
#include "orvex/document/text_element.h"
#include "orvex/settings/setting.h"
#include "platform/app_profile.h"
#include "platform/codepage.h"
#include "platform/dc.h"
#include "platform/dc_cairo.h"
#include "platform/dialog_hook.h"
#include "platform/library_loader.h"
#include "platform/local_time.h"
#include "platform/path_map.h"
#include "platform/profile_ini.h"
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using platform::DialogKind;

// Keeps only the message boxes, in the order they were shown, so file, colour and modal requests
// in the same script do not disturb the counts. The list grows over a whole test because the
// script is not cleared between steps.
std::vector<CString> boxTexts(const platform::DialogScript& script)
{
    std::vector<CString> out;
    for (const auto& e : script.shown())
        if (e.kind == DialogKind::MessageBox)
            out.push_back(e.text);
    return out;
}

// The stored bytes of a value below the program's key ("" for the key itself).
std::vector<BYTE> storedBytes(const wchar_t* subKey, const wchar_t* name, DWORD* type = nullptr)
{
    CString path = CKSetting::getRegistryRoot();
    if (*subKey != 0)
        path += CString(L"\\") + subKey;
    HKEY key = nullptr;
    // A key that is not there gives an empty vector and leaves *type as the caller had it, so a
    // test reusing one type variable would still see the earlier kind.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.GetString(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return {};
    DWORD size = 0, kind = 0;
    std::vector<BYTE> bytes;
    // The first query passes no buffer and yields only the size in bytes; the second fills a
    // vector of that size. A stored terminator is therefore part of the result, which the
    // comparisons with utf16() depend on.
    if (RegQueryValueExW(key, name, nullptr, &kind, nullptr, &size) == ERROR_SUCCESS) {
        bytes.resize(size);
        RegQueryValueExW(key, name, nullptr, &kind, bytes.data(), &size);
    }
    RegCloseKey(key);
    if (type != nullptr)
        *type = kind;
    return bytes;
}

// Writes two bytes per character, low byte first, whatever the width of wchar_t: "A" becomes 41
// 00. Only the low 16 bits are kept, so it suits characters that need no surrogate pair. The
// terminator flag matters because the label and "Font" strings are stored without one and the
// "ShxFont" paths with one.
std::vector<BYTE> utf16(const std::wstring& text, bool terminator)
{
    std::vector<BYTE> out;
    for (wchar_t c : text) {
        out.push_back(static_cast<BYTE>(c & 0xFF));
        out.push_back(static_cast<BYTE>((c >> 8) & 0xFF));
    }
    if (terminator) {
        out.push_back(0);
        out.push_back(0);
    }
    return out;
}

// Low byte first, as a REG_DWORD is stored: 2000 is 0x7D0 and gives D0 07 00 00.
std::vector<BYTE> dword(DWORD v)
{
    return {static_cast<BYTE>(v), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v >> 16), static_cast<BYTE>(v >> 24)};
}

// Creates the subkey if needed, so a test can store values before a dialog has written any. A
// failed assertion here leaves only this helper; the calling test goes on.
void setStored(const wchar_t* subKey, const wchar_t* name, DWORD type, const std::vector<BYTE>& bytes)
{
    CString path = CKSetting::getRegistryRoot();
    if (*subKey != 0)
        path += CString(L"\\") + subKey;
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.GetString(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    // Exactly the given bytes are stored and no terminator is added, so the caller picks the form
    // with utf16().
    RegSetValueExW(key, name, 0, type, bytes.data(), static_cast<DWORD>(bytes.size()));
    RegCloseKey(key);
}

// The shipped single-line fonts beside the executable.
CString shippedFont(const char* sub)
{
    return CString(platform::fromUtf8(platform::executableFolder() + "/Font/" + sub).c_str());
}

// Each test starts without remembered choices: an empty program key (it
// exists, as it does once the program has run), no "FontText.ini" and no
// fonts of the user's own.
class TextDialogs : public ::testing::Test {
protected:
    // Runs before each test on a fresh fixture. The registry and files are cleared first and the
    // document is set up last, so what an earlier test stored cannot reach the dialogs.
    void SetUp() override
    {
        // The result is ignored because a key that does not exist yet is just as good a start.
        RegDeleteTreeW(HKEY_CURRENT_USER, CKSetting::getRegistryRoot().GetString());
        HKEY key = nullptr;
        RegCreateKeyExW(HKEY_CURRENT_USER, CKSetting::getRegistryRoot().GetString(), 0, nullptr, 0, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr);
        RegCloseKey(key);
        // The error_code overloads keep a missing file or folder from throwing; on a first run
        // neither exists.
        std::error_code ec;
        fs::remove(home() / "ini" / "Setting" / "FontText.ini", ec);
        fs::remove_all(home() / "Font", ec);
        doc.OnNewDocument();
    }
    // An empty hook gives the clock back. The hooks set by tests capture local variables by
    // reference, so they must not outlive the test.
    void TearDown() override { platform::setClockHook({}); }

    // The program folder is where the user's own settings and fonts lie; shippedFont() looks
    // beside the executable instead.
    static fs::path home() { return fs::path(platform::programFolder()); }

    CKDoc doc;
};

// ---------------------------------------------------------------- label

TEST(NextNumber, CountsUpOnTheDigitsKeepingTheWidth)
{
    // The width holds while the carry fits in it ("0099" to "0100") and grows by one when every
    // digit is a 9 ("999" to "1000"). An empty text stays empty. The rows of 20 digits and more
    // exceed a 64-bit integer, so the count has to carry through the text itself.
    const struct {
        const wchar_t* last;
        const wchar_t* next;
    } cases[] = {
        {L"0007", L"0008"},
        {L"0009", L"0010"},
        {L"999", L"1000"},
        {L"0099", L"0100"},
        {L"099", L"100"},
        {L"9", L"10"},
        {L"000", L"001"},
        {L"0", L"1"},
        {L"", L""},
        {L"99999999999999999999", L"100000000000000000000"},
        {L"0099999999999999999999", L"0100000000000000000000"},
        {L"12345678901234567890123", L"12345678901234567890124"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CKJumpFileLabelModel::nextNumber(c.last), CString(c.next)) << platform::toUtf8(c.last);
}

TEST_F(TextDialogs, NewLabelProposesRememberedValuesTodayAndTheNextNumber)
{
    // Noon of 5 March 2012 and of 5 December 2012, local time.
    auto noon = [](int year, int month, int day) {
        // std::tm counts years from 1900 and months from 0, so 5 March 2012 is 112, 2, 5.
        std::tm t{};
        t.tm_year = year - 1900;
        t.tm_mon = month - 1;
        t.tm_mday = day;
        t.tm_hour = 12;
        // A negative value lets mktime decide whether daylight saving applies on that day.
        t.tm_isdst = -1;
        // mktime returns seconds, while the clock hook delivers microseconds.
        return static_cast<int64_t>(std::mktime(&t)) * 1000000;
    };
    // March checks that a one-digit month and day are padded with zeros; December checks that a
    // two-digit month is left as it is.
    platform::setClockHook([&] { return noon(2012, 3, 5); });
    EXPECT_EQ(CKJumpFileLabelModel::todayText(), CString(L"20120305"));
    platform::setClockHook([&] { return noon(2012, 12, 5); });
    EXPECT_EQ(CKJumpFileLabelModel::todayText(), CString(L"20121205"));

    // Without the subkey only the date and the next number of nothing.
    CKJumpFileLabel first;
    // The 1 marks a new label, which gets proposals; 0 opens an existing one with its own texts.
    CKJumpFileLabelModel blank(&first, 1, &doc);
    blank.init();
    EXPECT_EQ(blank.getText(1089), CString());
    // The December hook is still in force, so this is its date.
    EXPECT_EQ(blank.getText(1099), CString(L"20121205"));
    EXPECT_EQ(blank.getText(1198), CString());
    EXPECT_EQ(blank.getCheck(1411), 0);
    EXPECT_FALSE(blank.isEnabled(1290));

    // These values have no terminator, the same form the dialog writes on OK.
    setStored(L"JumpFileLabe", L"head_text", REG_SZ, utf16(L"Kelm", false));
    setStored(L"JumpFileLabe", L"tail_text", REG_SZ, utf16(L"0099", false));
    setStored(L"JumpFileLabe", L"separatore", REG_SZ, utf16(L"/", false));
    setStored(L"JumpFileLabe", L"separatored", REG_DWORD, dword(1));
    CKJumpFileLabel label;
    CKJumpFileLabelModel dlg(&label, 1, &doc);
    dlg.init();
    EXPECT_EQ(dlg.getText(1089), CString(L"Kelm"));
    // The stored tail is the last number used, so the dialog proposes the one after it: "0099"
    // gives "0100".
    EXPECT_EQ(dlg.getText(1198), CString(L"0100"));
    EXPECT_EQ(dlg.getText(1290), CString(L"/"));
    EXPECT_EQ(dlg.getCheck(1411), 1);
    EXPECT_TRUE(dlg.isEnabled(1290));
}

TEST_F(TextDialogs, NumberKeepsDigitsOnlyWithOneMessagePerCharacterRemoved)
{
    platform::DialogScript script;
    CKJumpFileLabel label;
    CKJumpFileLabelModel dlg(&label, 1, &doc);
    dlg.init();
    dlg.typeText(1198, L"12a3");
    EXPECT_EQ(dlg.getText(1198), CString(L"123"));
    EXPECT_EQ(boxTexts(script), std::vector<CString>{CString(L"Illegal character!")});
    // Both "x" and "-" are removed, one message each; with the one for "a" above that makes three.
    dlg.typeText(1198, L"x-7");
    EXPECT_EQ(dlg.getText(1198), CString(L"7"));
    EXPECT_EQ(boxTexts(script).size(), 3u);

    // OK only while one of the three texts is there.
    dlg.typeText(1089, L"");
    dlg.typeText(1099, L"");
    dlg.typeText(1198, L"");
    EXPECT_FALSE(dlg.isEnabled(IDOK));
    dlg.typeText(1099, L"d");
    EXPECT_TRUE(dlg.isEnabled(IDOK));
}

TEST_F(TextDialogs, SeparatorRulesAndTheValuesStoredOnOk)
{
    platform::DialogScript script;
    CKJumpFileLabel label;
    CKJumpFileLabelModel dlg(&label, 1, &doc);
    dlg.init();
    dlg.typeText(1089, L"ACME");
    dlg.typeText(1099, L"20120305");
    dlg.typeText(1198, L"0007");
    // Turns "Use Separator" on while its text is still empty, the state in which OK must refuse.
    dlg.click(1411);
    EXPECT_TRUE(dlg.isEnabled(1290));
    dlg.click(IDOK);
    // RESULT_OPEN means that the dialog has not been closed, so the refused OK lets the user carry
    // on.
    EXPECT_EQ(dlg.getResult(), platform::CDialogModel::RESULT_OPEN);
    ASSERT_EQ(script.shown().size(), 1u);
    EXPECT_EQ(script.shown()[0].text, CString(L"No separator!"));
    EXPECT_NE(script.shown()[0].type & MB_ICONWARNING, 0u);

    dlg.typeText(1290, L"#");
    dlg.click(IDOK);
    ASSERT_EQ(dlg.getResult(), IDOK);
    // The separator stands between head, middle and tail, and the number keeps its leading zeros.
    EXPECT_EQ(label.getLabelText(), CString(L"ACME#20120305#0007"));

    DWORD type = 0;
    EXPECT_EQ(storedBytes(L"JumpFileLabe", L"head_text", &type), utf16(L"ACME", false));
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(storedBytes(L"JumpFileLabe", L"tail_text"), utf16(L"0007", false));
    EXPECT_EQ(storedBytes(L"JumpFileLabe", L"separatore"), utf16(L"#", false));
    EXPECT_EQ(storedBytes(L"JumpFileLabe", L"separatored", &type), dword(1));
    EXPECT_EQ(type, REG_DWORD);

    // The next label counts on; with "Use Separator" off its separator is
    // empty.
    CKJumpFileLabel next;
    CKJumpFileLabelModel again(&next, 1, &doc);
    again.init();
    EXPECT_EQ(again.getText(1198), CString(L"0008"));
    // The box starts checked because the first dialog stored "separatored" as 1, so this click
    // clears it.
    again.click(1411);
    again.click(IDOK);
    ASSERT_EQ(again.getResult(), IDOK);
    EXPECT_EQ(next.getSeparator(), CString());
    EXPECT_EQ(storedBytes(L"JumpFileLabe", L"separatored"), dword(0));
}

TEST_F(TextDialogs, ExistingLabelShowsItsOwnTextsAndAColourThePaletteHas)
{
    CKJumpFileLabel label;
    label.setTextHead(L"A");
    label.setTextMiddle(L"B");
    label.setTextTail(L"7");
    label.setSeparator(L"");
    label.m_FontInfo.m_iColorIndex = 5;  // the palette has only colour 0
    // With 0 the remembered values, today's date and the counting are left out: the tail stays "7"
    // and does not become "8".
    CKJumpFileLabelModel dlg(&label, 0, &doc);
    dlg.init();
    EXPECT_EQ(dlg.getText(1089), CString(L"A"));
    EXPECT_EQ(dlg.getText(1099), CString(L"B"));
    EXPECT_EQ(dlg.getText(1198), CString(L"7"));
    EXPECT_EQ(dlg.getCheck(1411), 0);
    // Index 5 is outside the palette, so the working font falls back to colour 0.
    EXPECT_EQ(dlg.getWorkingFont().m_iColorIndex, 0);
}

TEST_F(TextDialogs, LabelFontButtonEditsTheWorkingFontThatOkGivesTheLabel)
{
    platform::DialogScript script;
    // The answer must be queued before the click that opens the font dialog: the click on 1401
    // runs this function with the nested model, which is filled in and closed here as a user would
    // do it.
    script.answer(DialogKind::Modal, [](platform::DialogRequest& r) {
        EXPECT_EQ(r.model->getTemplateId(), IDD_FONT);
        r.model->typeText(1177, L"20");
        r.model->click(IDOK);
        platform::DialogAnswer a;
        // Hands back the nested dialog's real result, so if its OK were refused the label dialog
        // would not be told IDOK.
        a.result = r.model->getResult();
        return a;
    });
    CKJumpFileLabel label;
    CKJumpFileLabelModel dlg(&label, 1, &doc);
    dlg.init();
    dlg.click(1401);
    // The font button changes only the dialog's working copy: 20 here, while the label still has
    // its 100 until OK.
    EXPECT_DOUBLE_EQ(dlg.getWorkingFont().m_dFontHeight, 20.0);
    EXPECT_DOUBLE_EQ(label.m_FontInfo.m_dFontHeight, 100.0);
    dlg.typeText(1089, L"A");
    dlg.click(IDOK);
    ASSERT_EQ(dlg.getResult(), IDOK);
    EXPECT_DOUBLE_EQ(label.m_FontInfo.m_dFontHeight, 20.0);
    // A new label's font is remembered for the next one.
    EXPECT_EQ(storedBytes(L"Font", L"FontHeight"), dword(2000));
    CKJumpFileLabel next;
    CKJumpFileLabelModel again(&next, 1, &doc);
    again.init();
    EXPECT_DOUBLE_EQ(again.getWorkingFont().m_dFontHeight, 20.0);
}

// ---------------------------------------------------------------- font dialog

TEST_F(TextDialogs, FontDialogSingleLineChoiceNamesTheEnFontOfTheLabel)
{
    platform::DialogScript script;
    CKJumpFileLabel label;
    label.setTextHead(L"AB");
    // A label starts with "-" as its separator; clearing it leaves just "AB" to be drawn.
    label.setSeparator(L"");
    // This height sets the limit for the spacing checks further down: half of 10 is 5.
    label.m_FontInfo.m_dFontHeight = 10.0;
    CKFontModel dlg(&doc, &label.m_FontInfo, 1);
    dlg.init();
    EXPECT_EQ(dlg.getText(1177), CString(L"10"));
    EXPECT_FALSE(dlg.getTrueTypeFaces().empty());
    EXPECT_EQ(dlg.getItemCount(1183), static_cast<int>(dlg.getTrueTypeFaces().size()));

    // No registered single-line font: the file dialog opens at once, and a
    // cancel switches "Single Line" off again.
    script.answerButton(DialogKind::FileOpen, IDCANCEL);
    dlg.click(1188);
    EXPECT_EQ(dlg.getCheck(1188), 0);
    EXPECT_EQ(dlg.getItem(1183, 0), dlg.getTrueTypeFaces().front());

    const CString romans = shippedFont("EN/romans.shx");
    script.answerPath(DialogKind::FileOpen, romans);
    // The cancel left the box unchecked, so this click switches it on again and asks for a file a
    // second time.
    dlg.click(1188);
    EXPECT_EQ(dlg.getCheck(1188), 1);
    // One font and the closing "Add Font..." entry. The list shows the file name without folder
    // and extension, while the full path is what gets stored.
    ASSERT_EQ(dlg.getItemCount(1183), 2);
    EXPECT_EQ(dlg.getItem(1183, 0), CString(L"romans"));
    EXPECT_EQ(dlg.getItem(1183, 1), CString(L"Add Font..."));
    EXPECT_EQ(dlg.getSel(1183), 0);
    // Added fonts are saved at once, with a terminator.
    EXPECT_EQ(storedBytes(L"ShxFont", L"ShxCount"), dword(1));
    EXPECT_EQ(storedBytes(L"ShxFont", L"Shx0"), utf16(romans.GetString(), true));

    // A file that is no font is not added; the selection goes back.
    const fs::path junk = home() / "junk.shx";
    std::ofstream(junk) << "not a font";
    script.answerPath(DialogKind::FileOpen, CString(platform::fromUtf8(junk.string()).c_str()));
    // Item 1 is "Add Font...", so selecting it opens the file dialog. The refused file leaves two
    // items and the selection back on "romans".
    dlg.select(1183, 1);
    EXPECT_EQ(dlg.getItemCount(1183), 2);
    EXPECT_EQ(dlg.getSel(1183), 0);

    // With a height of 10, 5.5 is refused and 5 is accepted: half the height itself still passes.
    dlg.typeText(1187, L"5.5");
    dlg.click(IDOK);
    EXPECT_EQ(boxTexts(script).back(), CString(L"Font space should be smaller than half of the font height."));
    dlg.typeText(1187, L"5");
    dlg.click(IDOK);
    ASSERT_EQ(dlg.getResult(), IDOK);
    EXPECT_EQ(label.m_FontInfo.m_bSingleLine, 1);
    EXPECT_EQ(label.m_FontInfo.getFontFaceNameEN(), romans);
    EXPECT_DOUBLE_EQ(label.m_FontInfo.m_dFontSpace, 5.0);
    // The font of new labels, in the registry form.
    EXPECT_EQ(storedBytes(L"Font", L"FontFaceNameEN"), utf16(romans.GetString(), false));
    EXPECT_EQ(storedBytes(L"Font", L"SingleLine"), dword(1));
    // And the label generates from it.
    CDC dc;
    EXPECT_TRUE(label.generatePaths(&dc));
    EXPECT_NEAR(label.getBBox().height(), 10.0, 1e-6);
}

TEST_F(TextDialogs, FontDialogListsProfileAndRegistryPathsInThatOrder)
{
    const CString romans = shippedFont("EN/romans.shx");
    const CString chin = shippedFont("CH/Chin2.shx");
    // Two registry paths, one of them to a file that does not exist, and two profile paths, with
    // romans in both places.
    setStored(L"ShxFont", L"ShxCount", REG_DWORD, dword(2));
    setStored(L"ShxFont", L"Shx0", REG_SZ, utf16(romans.GetString(), true));
    setStored(L"ShxFont", L"Shx1", REG_SZ, utf16(L"/nowhere/missing.shx", true));
    CAppProfile profile(L"Orvex");
    profile.SetRegistryKey(L"Local AppWizard-Generated Applications");
    profile.WriteProfileString(L"KelmFont", L"Shx0", romans.GetString());
    profile.WriteProfileString(L"KelmFont", L"Shx1", chin.GetString());
    CKFontInfo info;
    info.m_bSingleLine = 1;
    info.setFontFaceNameEN(chin);
    CKFontModel dlg(&doc, &info, 0, &profile);
    dlg.init();
    // The registry's fonts come first and the profile's after them. The missing file is left out
    // and the repeated romans is kept, so chin ends up at index 2, where the selection is
    // expected.
    EXPECT_EQ(dlg.getShxFiles(), (std::vector<CString>{romans, romans, chin}));
    EXPECT_EQ(dlg.getCheck(1188), 1);
    EXPECT_EQ(dlg.getSel(1183), 2);
    // A null entry name deletes the whole section, so its paths do not reach later tests.
    profile.WriteProfileString(L"KelmFont", nullptr, nullptr);
}

// The colour list is built again from the palette whenever it gets the
// focus: a layer added meanwhile appears, the chosen item stays chosen.
TEST_F(TextDialogs, FontDialogColourListFollowsThePaletteOnFocus)
{
    CKFontInfo info;
    CKFontModel dlg(&doc, &info, 0);
    dlg.init();
    const int before = dlg.getItemCount(1090);
    ASSERT_GT(before, 0);
    dlg.select(1090, before - 1);
    // Changes the palette behind the dialog's back, as another part of the program could while it
    // is open.
    doc.getColorPalette()->findOrAddColor(RGB(0, 128, 255));
    EXPECT_EQ(dlg.getItemCount(1090), before);  // not until the focus comes
    dlg.focus(1090);
    ASSERT_EQ(dlg.getItemCount(1090), before + 1);
    // The item data is the colour value itself, and the new colour is appended, so its index is
    // the old count.
    EXPECT_EQ(dlg.getItemData(1090, before), static_cast<DWORD_PTR>(RGB(0, 128, 255)));
    EXPECT_EQ(dlg.getSel(1090), before - 1);
    // Other controls getting the focus leave it alone.
    doc.getColorPalette()->findOrAddColor(RGB(1, 2, 3));
    dlg.focus(1177);
    EXPECT_EQ(dlg.getItemCount(1090), before + 1);
    dlg.click(IDOK);
    // List positions are palette indices, which is why a rebuilt list has to keep the palette's
    // order.
    EXPECT_EQ(info.m_iColorIndex, before - 1);
}

// ---------------------------------------------------------------- text dialog

TEST_F(TextDialogs, NewTextStartsFromFontTextIniAndAnEditFromItsOwnString)
{
    CKText fresh;
    {
        CKTextModel dlg(&doc, &fresh, nullptr, 1);
        dlg.init();
        // SetUp removed the ini file, so this is the default text.
        EXPECT_EQ(dlg.getText(1169), CString(L"Laser"));
        EXPECT_TRUE(dlg.isEnabled(IDOK));
        dlg.typeText(1169, L"Hello");
        dlg.click(IDOK);
        ASSERT_EQ(dlg.getResult(), IDOK);
    }
    EXPECT_EQ(fresh.getText(), CString(L"Hello"));
    // Read through the profile functions and not through a dialog, which shows that OK really
    // wrote the file.
    WCHAR stored[128] = {};
    GetPrivateProfileStringW(L"FontInfo", L"TextEdit", L"", stored, 128, CKTextModel::fontTextIniPath().GetString());
    EXPECT_EQ(CString(stored), CString(L"Hello"));

    CKText next;
    CKTextModel again(&doc, &next, nullptr, 1);
    again.init();
    EXPECT_EQ(again.getText(1169), CString(L"Hello"));

    // An edit keeps the element's own string.
    CKText existing;
    existing.setText(L"Mine");
    // With 0 the remembered "Hello" is passed over and the element's own string is shown.
    CKTextModel edit(&doc, &existing, nullptr, 0);
    edit.init();
    EXPECT_EQ(edit.getText(1169), CString(L"Mine"));
    edit.click(IDOK);
    EXPECT_EQ(existing.getText(), CString(L"Mine"));

    // At most 128 characters of the stored text are read.
    WritePrivateProfileStringW(L"FontInfo", L"TextEdit", std::wstring(200, L'x').c_str(),
                               CKTextModel::fontTextIniPath().GetString());
    CKText longer;
    CKTextModel cut(&doc, &longer, nullptr, 1);
    cut.init();
    // 127 of the 200 characters arrive: a buffer of 128 characters needs its last place for the
    // terminator.
    EXPECT_EQ(cut.getText(1169).GetLength(), 127);
}

TEST_F(TextDialogs, TextLengthHeightAndSpacingChecks)
{
    platform::DialogScript script;
    CKText text;
    CKTextModel dlg(&doc, &text, nullptr, 1);
    dlg.init();
    dlg.typeText(1169, L"");
    EXPECT_FALSE(dlg.isEnabled(IDOK));
    dlg.click(IDOK);  // disabled: nothing happens
    EXPECT_TRUE(boxTexts(script).empty());

    // Typing beyond 512 characters is cut to 511.
    dlg.typeText(1169, CString(std::wstring(513, L'a').c_str()));
    // The cut goes to 511 and not to 512: 513 typed characters lose two, with a single message.
    EXPECT_EQ(dlg.getText(1169).GetLength(), 511);
    EXPECT_EQ(boxTexts(script), std::vector<CString>{CString(L"String-Length exceeds the limit")});

    dlg.typeText(1177, L"10");
    // 6 is more than half of the height 10, so the next OK is refused.
    dlg.typeText(1187, L"6");
    dlg.typeText(1169, CString(std::wstring(300, L'b').c_str()));
    dlg.click(IDOK);
    EXPECT_EQ(boxTexts(script).back(), CString(L"Font space should be smaller than half of the font height."));
    dlg.typeText(1187, L"-5");
    // A negative height keeps the dialog open too. It is put right below, while the spacing of -5
    // stays and is accepted on the last OK.
    dlg.typeText(1177, L"-1");
    dlg.click(IDOK);
    EXPECT_EQ(dlg.getResult(), platform::CDialogModel::RESULT_OPEN);
    dlg.typeText(1177, L"10");

    // 300 characters: No keeps them and the dialog, Yes cuts to 254.
    script.answerButton(DialogKind::MessageBox, IDNO);
    dlg.click(IDOK);
    // The low four bits of a message box type hold its button set; the icon and other flags lie
    // above them.
    EXPECT_EQ(script.shown().back().type & 0xF, static_cast<UINT>(MB_YESNO));
    EXPECT_EQ(dlg.getResult(), platform::CDialogModel::RESULT_OPEN);
    EXPECT_EQ(dlg.getText(1169).GetLength(), 300);
    script.answerButton(DialogKind::MessageBox, IDYES);
    dlg.click(IDOK);
    ASSERT_EQ(dlg.getResult(), IDOK);
    // Yes both cuts the text and completes the OK, so the element gets the first 254 characters.
    EXPECT_EQ(text.getText(), CString(std::wstring(254, L'b').c_str()));
    EXPECT_DOUBLE_EQ(text.m_FontInfo.m_dFontSpace, -5.0);
}

TEST_F(TextDialogs, SingleLineListsKeepFontsThatLoadAndStoreTheEnList)
{
    // A file of the user's that is no font is left out; the shipped ones
    // beside the executable follow.
    fs::create_directories(home() / "Font" / "EN");
    std::ofstream(home() / "Font" / "EN" / "broken.shx") << "not a shape font";
    CKText text;
    CKTextModel dlg(&doc, &text, nullptr, 1);
    dlg.init();
    // A fatal assertion, because the next line indexes the list.
    ASSERT_EQ(dlg.getEnFonts().size(), 1u);
    EXPECT_EQ(dlg.getEnFonts()[0], shippedFont("EN/romans.shx"));
    ASSERT_EQ(dlg.getItemCount(1778), 1);
    EXPECT_EQ(dlg.getItem(1778, 0), CString(L"romans"));
    // In this dialog 1188 is the list of CH fonts; in the font dialog above the same number is the
    // "Single Line" box.
    EXPECT_EQ(dlg.getItem(1188, 0), CString(L"Chin2"));
    EXPECT_TRUE(dlg.isEnabled(1774));

    // Kinds switch the lists.
    EXPECT_TRUE(dlg.isEnabled(1184));
    EXPECT_FALSE(dlg.isEnabled(1778));
    dlg.click(1774);
    EXPECT_FALSE(dlg.isEnabled(1184));
    EXPECT_TRUE(dlg.isEnabled(1778));
    EXPECT_TRUE(dlg.isEnabled(1188));
    EXPECT_FALSE(dlg.isEnabled(1185));
    EXPECT_FALSE(dlg.isEnabled(1835));
    dlg.typeText(1169, L"Ag");
    dlg.click(IDOK);
    ASSERT_EQ(dlg.getResult(), IDOK);
    EXPECT_EQ(text.m_FontInfo.m_bSingleLine, 1);
    EXPECT_EQ(text.m_FontInfo.getFontFaceNameCH(), shippedFont("CH/Chin2.shx"));

    EXPECT_EQ(storedBytes(L"ShxFont", L"ShxCount"), dword(1));
    EXPECT_EQ(storedBytes(L"ShxFont", L"Shx0"), utf16(shippedFont("EN/romans.shx").GetString(), true));
    // An empty subkey reads from the program key itself. The value is the position in the EN list,
    // not a path.
    EXPECT_EQ(storedBytes(L"", L"CurrentShxFontEN"), dword(0));
    // What is stored is the colour value of the chosen palette entry and not its index.
    EXPECT_EQ(storedBytes(L"", L"FontColor"), dword(0xFFFFFF));
    EXPECT_EQ(storedBytes(L"Font", L"SingleLine"), dword(1));
}

TEST_F(TextDialogs, NewFontWithAShxFileGivesSingleLineTextInThatFont)
{
    platform::DialogScript script;
    const CString romans = shippedFont("EN/romans.shx");
    CKText text;
    CKTextModel dlg(&doc, &text, nullptr, 1);
    dlg.init();
    // 1836 selects the kind that takes a font from a file; only then is the browse button 1835
    // enabled.
    dlg.click(1836);
    EXPECT_TRUE(dlg.isEnabled(1835));
    script.answerPath(DialogKind::FileOpen, romans);
    dlg.click(1835);
    // A fatal assertion, because the next check reads the first entry.
    ASSERT_FALSE(script.shown().empty());
    EXPECT_EQ(script.shown()[0].filter,
              CString(L"TtfFiles(*.ttf)|*.ttf|ShxFiles(*.shx)|*.shx|FonFiles(*.fon)|*.fon|TtcFiles(*.ttc)|*.ttc||"));
    EXPECT_EQ(dlg.getText(1837), romans);
    // For a shape font the face is the file name without its extension.
    EXPECT_EQ(dlg.getAddedFace(), CString(L"romans"));

    // A file that does not exist is refused.
    script.answerPath(DialogKind::FileOpen, L"/nowhere/none.ttf");
    dlg.click(1835);
    EXPECT_EQ(boxTexts(script).back(), CString(L"File does not exist."));

    dlg.typeText(1169, L"AB");
    dlg.click(IDOK);
    ASSERT_EQ(dlg.getResult(), IDOK);
    EXPECT_EQ(text.m_FontInfo.m_bSingleLine, 1);
    EXPECT_EQ(text.m_FontInfo.getFontFaceNameEN(), romans);
    // The one added file serves as both the EN and the CH font.
    EXPECT_EQ(text.m_FontInfo.getFontFaceNameCH(), romans);
    CDC dc;
    EXPECT_TRUE(text.generatePaths(&dc));
}

// A copy of a TrueType file of the system whose family is renamed (the
// name's last letter changed in both encodings of the name table), so that
// adding it brings a family the font table does not have.
fs::path renamedFontFile(const fs::path& folder, std::string& family)
{
    const char* candidates[] = {"LiberationSans-Regular.ttf", "DejaVuSans.ttf"};
    const char* families[] = {"Liberation Sans", "DejaVu Sans"};
    // If the font folder is missing, the error code makes the loop end at once, and the empty path
    // returned makes the test skip.
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator("/usr/share/fonts", ec)) {
        for (size_t i = 0; i < 2; ++i) {
            if (entry.path().filename() != candidates[i])
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // "Liberation Sans" becomes "Liberation Sanz". The length must stay the same, since
            // the tables of a TrueType file are found by their byte offsets.
            std::string from = families[i], to = from;
            to.back() = 'z';
            auto replaceAll = [&](const std::string& a, const std::string& b) {
                // The search goes on behind the replaced text, so each place is visited once.
                for (size_t pos = bytes.find(a); pos != std::string::npos; pos = bytes.find(a, pos + b.size()))
                    bytes.replace(pos, a.size(), b);
            };
            // The name table also holds names as UTF-16 with the high byte first, so each ASCII
            // letter becomes a zero byte and the letter.
            auto wideBE = [](const std::string& s) {
                std::string out;
                for (char c : s) {
                    out.push_back('\0');
                    out.push_back(c);
                }
                return out;
            };
            replaceAll(from, to);
            replaceAll(wideBE(from), wideBE(to));
            const fs::path out = folder / "renamed.ttf";
            // The temporary stream closes at the end of this statement, so the file is complete
            // before its path is returned.
            std::ofstream(out, std::ios::binary) << bytes;
            family = to;
            return out;
        }
    }
    return {};
}

TEST_F(TextDialogs, AddedTrueTypeFileLendsItsFaceForTheDialogsLife)
{
    std::string family;
    const fs::path file = renamedFontFile(home(), family);
    if (file.empty())
        GTEST_SKIP() << "no TrueType file of the system to copy";
    const CString face(platform::fromUtf8(family).c_str());
    auto listed = [&] {
        const std::vector<CString> names = font_dialogs::sortedFaceNames();
        return std::find(names.begin(), names.end(), face) != names.end();
    };
    // Checked before anything is added; if the face were already there, the later checks would
    // prove nothing.
    ASSERT_FALSE(listed());
    CKText text;
    {
        platform::DialogScript script;
        CKTextModel dlg(&doc, &text, nullptr, 1);
        dlg.init();
        dlg.click(1836);
        script.answerPath(DialogKind::FileOpen, CString(platform::fromUtf8(file.string()).c_str()));
        dlg.click(1835);
        EXPECT_EQ(dlg.getAddedFace(), face);
        EXPECT_TRUE(listed());
        dlg.click(IDOK);
        ASSERT_EQ(dlg.getResult(), IDOK);
        EXPECT_EQ(text.m_FontInfo.getFontFaceName(), face);
        EXPECT_EQ(text.m_FontInfo.m_bSingleLine, 0);
        CDC dc;
        // Outlined inside the block, while the dialog lives and the added face is still in the
        // font table.
        EXPECT_TRUE(text.generatePaths(&dc));
    }
    // The block has ended and the dialog with it, so its face must be gone, although the text
    // element still names it.
    EXPECT_FALSE(listed());

    // A later file takes the place of the one added before: its face
    // leaves the table at once.
    platform::DialogScript script;
    CKText other;
    CKTextModel dlg(&doc, &other, nullptr, 1);
    dlg.init();
    dlg.click(1836);
    script.answerPath(DialogKind::FileOpen, CString(platform::fromUtf8(file.string()).c_str()));
    dlg.click(1835);
    EXPECT_TRUE(listed());
    // Even a file of the other kind takes the earlier one's place: the shape font replaces the
    // TrueType file.
    script.answerPath(DialogKind::FileOpen, shippedFont("EN/romans.shx"));
    dlg.click(1835);
    EXPECT_FALSE(listed());
    EXPECT_EQ(dlg.getAddedFace(), CString(L"romans"));
}

TEST_F(TextDialogs, MoreColorSelectsTheNewLastColour)
{
    platform::DialogScript script;
    CKText text;
    CKTextModel dlg(&doc, &text, nullptr, 1);
    dlg.init();
    // A function is needed here because the answer carries a colour as well as a button.
    script.answer(DialogKind::Colour, [](platform::DialogRequest&) {
        platform::DialogAnswer a;
        a.result = IDOK;
        a.colour = RGB(255, 0, 0);
        return a;
    });
    dlg.click(1176);
    // The new document has one colour, so the picked one becomes item 1 and is selected.
    ASSERT_EQ(dlg.getItemCount(1090), 2);
    EXPECT_EQ(dlg.getSel(1090), 1);
    EXPECT_EQ(dlg.getItemData(1090, 1), static_cast<DWORD_PTR>(RGB(255, 0, 0)));
    // Moves the selection off the last item, so that the cancel below has something to change.
    dlg.select(1090, 0);
    script.answerButton(DialogKind::Colour, IDCANCEL);
    dlg.click(1176);
    EXPECT_EQ(dlg.getItemCount(1090), 2);
    // A cancel adds no colour, yet the selection still moves to the last item, from 0 to 1.
    EXPECT_EQ(dlg.getSel(1090), 1);
    dlg.click(IDOK);
    ASSERT_EQ(dlg.getResult(), IDOK);
    EXPECT_EQ(text.getColorIndex(), 1);
    EXPECT_EQ(storedBytes(L"", L"FontColor"), dword(RGB(255, 0, 0)));

    // The next text starts on that colour.
    CKText next;
    CKTextModel again(&doc, &next, nullptr, 1);
    again.init();
    // The stored colour value is found again in this document's palette, at index 1.
    EXPECT_EQ(again.getSel(1090), 1);
}

TEST_F(TextDialogs, PreviewDrawsTheOutlineCentredOnDarkGrey)
{
    CKText text;
    CKTextModel dlg(&doc, &text, nullptr, 1);
    // Set before init(), so that the first preview is already drawn at this size.
    dlg.setPreviewSize(300, 100);
    dlg.init();
    dlg.typeText(1169, L"");
    // An empty text previews "LASER", 42 mm high.
    ASSERT_NE(dlg.getPreviewText(), nullptr);
    EXPECT_EQ(dlg.getPreviewText()->getText(), CString(L"LASER"));
    EXPECT_DOUBLE_EQ(dlg.getPreviewText()->m_FontInfo.m_dFontHeight, 42.0);
    // The box is in millimetres and is compared further down with the extent of the drawn pixels.
    const CKRect box = dlg.getPreviewText()->getBBox();
    CImageDC* image = dlg.getPreviewImage();
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->GetWidth(), 300);
    ASSERT_EQ(image->GetHeight(), 100);
    int stride = 0;
    const unsigned char* rows = image->GetPixelRows(stride);
    ASSERT_NE(rows, nullptr);
    // The limits start outside the image, so the first drawn pixel sets all four. If nothing was
    // drawn, right stays -1, which is checked after the loop.
    int left = 300, right = -1, top = 100, bottom = -1;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 300; ++x) {
            uint32_t word;
            // Rows are stride bytes apart and pixels four bytes. memcpy reads the word without
            // asking for any alignment of the row.
            std::memcpy(&word, rows + static_cast<size_t>(y) * static_cast<size_t>(stride) + x * 4, 4);
            // Masks off the top byte, which is no part of the colour. The grey has three equal
            // components, so the order of the channels does not matter.
            if ((word & 0xFFFFFF) == 0x404040)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    ASSERT_GE(right, 0) << "nothing drawn";
    // 0.8 pixel per millimetre, centred (a pixel of pen and rounding either way).
    EXPECT_NEAR(right - left, 0.8 * box.width(), 2.0);
    EXPECT_NEAR(bottom - top, 0.8 * box.height(), 2.0);
    // Centred means equal margins: the last column is 299, so the free columns on the right are
    // 299 - right. The rows work the same way with 99.
    EXPECT_NEAR(left, 299 - right, 2.0);
    EXPECT_NEAR(top, 99 - bottom, 2.0);
}

} // namespace
