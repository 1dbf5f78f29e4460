// The history edit boxes' stored values: order, moves to the front, the
// limit of 99, values of any length and texts the stored form cannot keep.
#include "orvex/controls/edit_history.h"
#include "orvex/settings/record_check.h"
#include "orvex/settings/setting.h"
#include "platform/message_box.h"
#include "platform/folders.h"
#include "platform/path_map.h"
#include "platform/profile_ini.h"
#include "platform/resources.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

CString stored(int owner, int id)
{
    wchar_t buffer[8192] = L"";
    CString section, key;
    section.Format(L"%d", owner);
    key.Format(L"%d", id);
    GetPrivateProfileStringW(section.GetString(), key.GetString(), L"", buffer, 8192,
                             CKEditHistory::getFilePath().GetString());
    return buffer;
}

void store(int owner, int id, const CString& value)
{
    // As the program's start-up leaves it: the settings folder exists.
    SHCreateDirectoryExW(nullptr, CKSetting::getSettingFolder().GetString(), nullptr);
    CString section, key;
    section.Format(L"%d", owner);
    key.Format(L"%d", id);
    WritePrivateProfileStringW(section.GetString(), key.GetString(), value.GetString(),
                               CKEditHistory::getFilePath().GetString());
}

std::vector<CString> entries(std::initializer_list<const wchar_t*> texts)
{
    std::vector<CString> out;
    for (const wchar_t* t : texts)
        out.emplace_back(t);
    return out;
}

TEST(EditHistory, StoredOldestFirstAndReadNewestFirst)
{
    store(900, 1, L"a+b+tail");
    CKEditHistory h(900, 1);
    h.read();
    // The unfinished part after the last "+" is dropped.
    EXPECT_EQ(h.entries(), entries({L"b", L"a"}));
    EXPECT_TRUE(h.add(L"a"));
    EXPECT_EQ(h.entries(), entries({L"a", L"b"}));
    h.write();
    EXPECT_EQ(stored(900, 1), CString(L"b+a+"));
    CKEditHistory empty(900, 2);
    empty.write();
    EXPECT_EQ(stored(900, 2), CString(L""));
}

TEST(EditHistory, RefusesTextsTheStoredFormCannotKeep)
{
    CKEditHistory h(901, 1);
    for (const wchar_t* text : {L"1+2", L"", L"1\r2", L"\n", L"3\r"})
        EXPECT_FALSE(h.add(text)) << CString(text).ToUtf8();
    EXPECT_FALSE(h.add(CString(L"1\0" L"2", 3)));
    EXPECT_TRUE(h.entries().empty());
}

// The file is judged as every settings file is: a line that does not read
// as written (a bare CR, a NUL) or a last line cut inside its value is told
// once with the file, costs only its own history (no part of a cut value
// is taken), and is left out when a history is next written, a copy of the
// file as it was kept beside it; every other history is read and kept.
TEST(EditHistory, ADamagedFileCostsOnlyItsDamagedLines)
{
    const std::string path = platform::mapPath(CKEditHistory::getFilePath().GetString());
    const std::string whole = "[906]\r\n1=a+b+\r\n[907]\r\n3=c+\r\n";
    static const char noTextBytes[] = "[901]\r\n2=300+12.5+\r+\0\0" "8+0.8+\r\n";
    const std::string noText(noTextBytes, sizeof noTextBytes - 1);
    const struct {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"a line that is no text", whole + noText, "holds bytes that are no text"},
        {"a last line cut inside its value", whole + "[901]\r\n2=5+9+1", "has no line end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store(901, 2, L"x");
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
        platform::clearShownMessageBoxes();
        beginDamageRun();
        CKEditHistory damaged(901, 2);
        damaged.read();
        EXPECT_TRUE(damaged.entries().empty());
        CKEditHistory other(906, 1);
        other.read();
        EXPECT_EQ(other.entries(), entries({L"b", L"a"}));
        const auto shown = platform::shownMessageBoxes();
        ASSERT_EQ(shown.size(), 1u);
        const std::string text = shown[0].text.ToUtf8();
        EXPECT_NE(text.find(path + " are damaged ("), std::string::npos) << text;
        EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        EXPECT_NE(text.find("every history is stored"), std::string::npos) << text;
        const size_t at = text.find("kept as ");
        ASSERT_NE(at, std::string::npos) << text;
        const std::string copy = text.substr(at + 8, text.size() - at - 9);
        EXPECT_EQ(readBytes(copy), c.bytes);
        EXPECT_TRUE(damaged.add(L"7"));
        damaged.write();
        EXPECT_EQ(readBytes(path), whole + "[901]\r\n2=7+\r\n");
        std::filesystem::remove(copy);
    }
}

TEST(EditHistory, HundredthTextPushesTheOldestOutAndLongValuesReadWhole)
{
    CKEditHistory h(902, 7);
    for (int i = 0; i < 100; ++i) {
        CString text;
        text.Format(L"value-number-%03d", i);
        h.add(text);
    }
    ASSERT_EQ(h.entries().size(), 99u);
    EXPECT_EQ(h.entries().front(), CString(L"value-number-099"));
    EXPECT_EQ(h.entries().back(), CString(L"value-number-001"));
    h.write();
    // About 1700 characters: far beyond the old 127-character read.
    CKEditHistory back(902, 7);
    back.read();
    EXPECT_EQ(back.entries(), h.entries());
}

TEST(EditHistory, HistoriesOfADialogAreWrittenWhenItGoes)
{
    {
        CKEditHistories histories(903);
        histories.init(1076);
        EXPECT_TRUE(histories.add(1076, L"5000"));
        EXPECT_FALSE(histories.add(1078, L"1"));  // not initialised
    }
    EXPECT_EQ(stored(903, 1076), CString(L"5000+"));
}

TEST(EditHistory, DropDownKeysWalkAndWrap)
{
    CKEditHistories histories(904);
    histories.init(1);
    EXPECT_FALSE(histories.openList(1));  // nothing to show
    for (const wchar_t* t : {L"h", L"g", L"f", L"e", L"d", L"c", L"b", L"a"})
        histories.add(1, t);
    CString text;
    EXPECT_FALSE(histories.walk(1, VK_DOWN, text));  // not shown yet
    ASSERT_TRUE(histories.openList(1));
    EXPECT_EQ(histories.visibleRows(1), 5);
    struct Step {
        WORD key;
        const wchar_t* text;
    };
    const Step steps[] = {{VK_DOWN, L"a"}, {VK_UP, L"h"},   {VK_HOME, L"a"}, {VK_NEXT, L"f"},
                          {VK_NEXT, L"h"}, {VK_DOWN, L"a"}, {VK_PRIOR, L"a"}, {VK_END, L"h"}};
    for (const Step& s : steps) {
        ASSERT_TRUE(histories.walk(1, s.key, text));
        EXPECT_EQ(text, CString(s.text)) << s.key;
    }
    histories.add(1, L"i");
    EXPECT_EQ(histories.visibleRows(1), 8);
    histories.closeList(1);
    EXPECT_FALSE(histories.walk(1, VK_DOWN, text));
}

TEST(EditHistory, ClickOnADropDownEntryPutsItIntoTheEditAndCloses)
{
    platform::CDialogModel page(0);
    page.addControl(1, platform::ControlKind::Edit);
    CKEditHistories histories(905);
    histories.init(1);
    for (const wchar_t* t : {L"12.5", L"30", L"7"})
        histories.add(1, t);
    EXPECT_FALSE(historyListClick(histories, page, 1, 0));  // closed
    ASSERT_TRUE(histories.openList(1));
    EXPECT_FALSE(historyListClick(histories, page, 1, 3));  // no such entry
    EXPECT_TRUE(histories.isListShown(1));
    EXPECT_TRUE(historyListClick(histories, page, 1, 1));
    EXPECT_EQ(page.getText(1), CString(L"30"));
    EXPECT_FALSE(histories.isListShown(1));
    EXPECT_EQ(histories.hotRow(1), -1);
}

} // namespace
