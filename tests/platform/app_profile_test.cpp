// The application profile in the registry and in an ini file, and the
// recent-file list.
#include "platform/app_profile.h"
#include "platform/path_map.h"
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

namespace {

// Renders the subtree under the key that the registry tests pass to SetRegistryKey, so one string
// comparison covers keys, value types, escaping and order together.
std::string registryText()
{
    return platform::registryExport(HKEY_CURRENT_USER, L"Software\\Local AppWizard-Generated Applications");
}

TEST(AppProfile, RegistryValuesAtTheSectionKey)
{
    // The registry store outlives a single test, so it is emptied first. The exact export compared
    // below would otherwise also show keys left by earlier tests.
    RegDeleteTreeW(HKEY_CURRENT_USER, nullptr);
    CAppProfile app(L"Orvex");
    app.SetRegistryKey(L"Local AppWizard-Generated Applications");
    EXPECT_TRUE(app.WriteProfileInt(L"Settings", L"Count", -2));
    EXPECT_TRUE(app.WriteProfileString(L"Settings", L"Name", L"a\"b"));
    const BYTE bytes[] = {1, 2, 0xFF};
    EXPECT_TRUE(app.WriteProfileBinary(L"Bars", L"BarState", bytes, 3));
    // The order is by name, not by writing: Bars comes before Settings although Settings was
    // written first. Keys without values of their own still get a bracketed line. The count -2
    // appears as its 32-bit pattern, 0xfffffffe.
    EXPECT_EQ(registryText(),
              "Windows Registry Editor Version 5.00\r\n\r\n"
              "[HKEY_CURRENT_USER\\Software\\Local AppWizard-Generated Applications]\r\n\r\n"
              "[HKEY_CURRENT_USER\\Software\\Local AppWizard-Generated Applications\\Orvex]\r\n\r\n"
              "[HKEY_CURRENT_USER\\Software\\Local AppWizard-Generated Applications\\Orvex\\Bars]\r\n"
              "\"BarState\"=hex:01,02,ff\r\n\r\n"
              "[HKEY_CURRENT_USER\\Software\\Local AppWizard-Generated Applications\\Orvex\\Settings]\r\n"
              "\"Count\"=dword:fffffffe\r\n\"Name\"=\"a\\\"b\"\r\n\r\n");

    // Section and entry names match without regard to case. The result is unsigned, so the cast is
    // needed to get -2 back from 0xfffffffe.
    EXPECT_EQ(static_cast<int>(app.GetProfileInt(L"settings", L"count", 5)), -2);
    EXPECT_EQ(app.GetProfileInt(L"Settings", L"Name", 5), 5u);  // not a DWORD
    EXPECT_EQ(std::wstring(app.GetProfileString(L"Settings", L"Name")), L"a\"b");
    EXPECT_EQ(std::wstring(app.GetProfileString(L"Settings", L"None", L"dflt")), L"dflt");
    BYTE* data = nullptr;
    UINT size = 0;
    // On success the buffer belongs to the caller and is released with delete[].
    ASSERT_TRUE(app.GetProfileBinary(L"Bars", L"BarState", &data, &size));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), "\x01\x02\xFF");
    delete[] data;

    // A null value removes one entry, so the next read falls back to its default. A null entry
    // name removes the whole section including its key.
    EXPECT_TRUE(app.WriteProfileString(L"Settings", L"Name", nullptr));
    EXPECT_EQ(std::wstring(app.GetProfileString(L"Settings", L"Name", L"gone")), L"gone");
    EXPECT_TRUE(app.WriteProfileString(L"Bars", nullptr, nullptr));
    EXPECT_EQ(registryText().find("Bars"), std::string::npos);
}

// Reading values of sections that are not there (the recent-file list of a
// first start) changes nothing: the store's file is not written, so a store
// made read-only reads without a failure to report at the end.
TEST(AppProfile, ReadingAbsentSectionsLeavesTheStoreAsItIs)
{
    RegDeleteTreeW(HKEY_CURRENT_USER, nullptr);
    CAppProfile app(L"Orvex");
    app.SetRegistryKey(L"Local AppWizard-Generated Applications");
    // One real write precedes the snapshot, so the unchanged-file check compares a store that has
    // content.
    ASSERT_TRUE(app.WriteProfileInt(L"Settings", L"Count", 1));
    const std::string path = platform::registryFilePath();
    std::ifstream in(path, std::ios::binary);
    std::stringstream before;
    before << in.rdbuf();
    // Discards any failure still pending from earlier writes, so that the check after the reads
    // reports only what the reads caused.
    platform::takeRegistrySaveFailure();
    ::chmod(path.c_str(), 0444);
    app.LoadStdProfileSettings(4);
    EXPECT_EQ(app.GetProfileInt(L"Absent", L"n", 7), 7u);
    EXPECT_EQ(std::wstring(app.GetProfileString(L"Absent", L"s", L"d")), L"d");
    BYTE* data = nullptr;
    UINT size = 0;
    EXPECT_FALSE(app.GetProfileBinary(L"Absent", L"b", &data, &size));
    // The two checks complement each other: a refused write to the read-only file shows up here,
    // while a write that succeeds despite the mode, as for root, shows up in the byte comparison.
    EXPECT_FALSE(platform::takeRegistrySaveFailure());
    ::chmod(path.c_str(), 0644);
    std::ifstream again(path, std::ios::binary);
    std::stringstream after;
    after << again.rdbuf();
    EXPECT_EQ(after.str(), before.str());
    // A key created in passing would be visible here even when empty, because the export lists
    // keys that have no values.
    EXPECT_EQ(registryText().find("Absent"), std::string::npos);
    EXPECT_EQ(registryText().find("Recent File List"), std::string::npos);
}

TEST(AppProfile, IniFileWithoutRegistryKey)
{
    // SetRegistryKey is not called here, and this alone sends the same profile calls to an ini
    // file named after the application.
    CAppProfile app(L"IniApp");
    EXPECT_TRUE(app.WriteProfileInt(L"S", L"n", 12));
    const BYTE bytes[] = {0xAB, 0x01};
    EXPECT_TRUE(app.WriteProfileBinary(L"S", L"b", bytes, 2));
    std::ifstream in(platform::programFolder() + "IniApp.ini", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    // Integers are stored in decimal and binary data as two upper-case hex digits per byte without
    // separators, so {0xAB, 0x01} becomes AB01.
    EXPECT_EQ(s.str(), "[S]\r\nn=12\r\nb=AB01\r\n");
    EXPECT_EQ(app.GetProfileInt(L"S", L"n", 0), 12u);
    BYTE* data = nullptr;
    UINT size = 0;
    ASSERT_TRUE(app.GetProfileBinary(L"S", L"b", &data, &size));
    // The size counts decoded bytes, not the four hex digits in the file.
    EXPECT_EQ(size, 2u);
    EXPECT_EQ(data[0], 0xAB);
    delete[] data;
}

TEST(RecentFileList, NewestFirstMovesAndKeepsN)
{
    RegDeleteTreeW(HKEY_CURRENT_USER, nullptr);
    {
        CAppProfile app(L"Orvex");
        app.SetRegistryKey(L"Local AppWizard-Generated Applications");
        // The seeded section has a hole at File2 and an entry beyond the limit. Loading with a
        // limit of 3 turns File1 and File3 into positions 0 and 1.
        app.WriteProfileString(L"Recent File List", L"File7", L"/stale/entry.dru");
        app.WriteProfileString(L"Recent File List", L"File1", L"/a.dru");
        app.WriteProfileString(L"Recent File List", L"File3", L"/b.dru");
        app.LoadStdProfileSettings(3);
        ASSERT_NE(app.m_pRecentFileList, nullptr);
        EXPECT_EQ(app.m_pRecentFileList->GetCount(), 2);  // gaps close up, File7 is past N
        // Starting from a, b: adding c fills the list. /A.DRU then matches /a.dru despite the
        // case, so the old entry goes and the new spelling leads. Adding d to the full list pushes
        // out b, and adding d again changes nothing.
        struct {
            const wchar_t* add;
            std::vector<std::wstring> expected;
        } steps[] = {
            {L"/c.dru", {L"/c.dru", L"/a.dru", L"/b.dru"}},
            {L"/A.DRU", {L"/A.DRU", L"/c.dru", L"/b.dru"}},  // moves to the top
            {L"/d.dru", {L"/d.dru", L"/A.DRU", L"/c.dru"}},  // oldest drops off
            {L"/d.dru", {L"/d.dru", L"/A.DRU", L"/c.dru"}},
        };
        for (const auto& step : steps) {
            app.AddToRecentFileList(step.add);
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(std::wstring((*app.m_pRecentFileList)[i]), step.expected[static_cast<size_t>(i)]);
        }
        app.SaveStdProfileSettings();
    }
    std::string text = registryText();
    // The fragment runs from the section header to the blank line that ends the section, so it
    // also proves that File1 to File3 are the only values there.
    EXPECT_NE(text.find("Recent File List]\r\n\"File1\"=\"/d.dru\"\r\n\"File2\"=\"/A.DRU\"\r\n\"File3\"=\"/c.dru\"\r\n\r\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("File7"), std::string::npos);  // the section was cleared first
}

} // namespace
