// The registry store: results, value bytes and the file it keeps.
#include "platform/registry.h"
#include "platform/atomic_file.h"
#include "platform/codepage.h"
#include "platform/last_error.h"
#include "platform/path_map.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class Registry : public testing::Test {
protected:
    void SetUp() override
    {
        RegDeleteTreeW(HKEY_CURRENT_USER, nullptr);
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, nullptr);
    }
    static HKEY create(const wchar_t* path, REGSAM access = KEY_ALL_ACCESS)
    {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, access, nullptr, &key, nullptr), 0);
        return key;
    }
    static LSTATUS setBytes(HKEY key, const wchar_t* name, DWORD type, const std::string& bytes)
    {
        return RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                              static_cast<DWORD>(bytes.size()));
    }
};

TEST_F(Registry, FileLayoutTable)
{
    struct {
        const wchar_t* name;
        DWORD type;
        std::string bytes;
        std::string line;
    } cases[] = {
        {L"n", REG_DWORD, std::string("\x2a\0\0\0", 4), "\"n\"=dword:0000002a"},
        {L"t", REG_SZ, std::string("t\0e\0\"\0x\0\\\0\0\0", 12), "\"t\"=\"te\\\"x\\\\\""},
        {L"b", REG_BINARY, std::string("\x01\xff\0", 3), "\"b\"=hex:01,ff,00"},
        {L"e", REG_BINARY, std::string(), "\"e\"=hex:"},
        {L"q", REG_QWORD, std::string("\1\0\0\0\0\0\0\0", 8), "\"q\"=hex(b):01,00,00,00,00,00,00,00"},
        {L"d8", REG_DWORD, std::string("\1\2\3\4\5\6\7\x08", 8), "\"d8\"=hex(4):01,02,03,04,05,06,07,08"},
        {L"raw", REG_SZ, std::string("a\0b\0", 4), "\"raw\"=hex(1):61,00,62,00"},  // no terminator
        {L"nl", REG_SZ, std::string("a\0\n\0\0\0", 6), "\"nl\"=hex(1):61,00,0a,00,00,00"},
        {L"q\"uote", REG_SZ, std::string("\xe9\0\0\0", 4), "\"q\\\"uote\"=\"\xc3\xa9\""},
        {nullptr, REG_SZ, std::string("d\0\0\0", 4), "@=\"d\""},
    };
    HKEY key = create(L"Software\\Kelm\\Orvex");
    std::string expected = "Windows Registry Editor Version 5.00\r\n\r\n"
                           "[HKEY_CURRENT_USER\\Software]\r\n\r\n"
                           "[HKEY_CURRENT_USER\\Software\\Kelm]\r\n\r\n"
                           "[HKEY_CURRENT_USER\\Software\\Kelm\\Orvex]\r\n";
    for (const auto& c : cases) {
        EXPECT_EQ(setBytes(key, c.name, c.type, c.bytes), 0);
        expected += c.line + "\r\n";
    }
    expected += "\r\n";
    EXPECT_EQ(readBytes(platform::registryFilePath()), expected);

    // Each value reads back with its type and exact bytes, also after the
    // file is read again by a fresh store (another process's view).
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& c : cases) {
            BYTE data[16];
            DWORD size = sizeof data;
            DWORD type = 0;
            ASSERT_EQ(RegQueryValueExW(key, c.name, nullptr, &type, data, &size), 0);
            EXPECT_EQ(type, c.type);
            EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), c.bytes);
        }
        // Same content, new file: the store notices and reads it again.
        std::string text = readBytes(platform::registryFilePath());
        fs::remove(platform::registryFilePath());
        std::ofstream(platform::registryFilePath(), std::ios::binary) << text;
    }
    RegCloseKey(key);
}

TEST_F(Registry, ResultsTable)
{
    HKEY key = create(L"A\\B");
    setBytes(key, L"Value", REG_DWORD, std::string("\1\0\0\0", 4));
    HKEY readOnly = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"a\\b", 0, KEY_READ, &readOnly), 0);
    HKEY missing = nullptr;

    BYTE small[2] = {0xAA, 0xBB};
    DWORD size = sizeof small;
    DWORD type = 0;
    EXPECT_EQ(RegQueryValueExW(readOnly, L"VALUE", nullptr, &type, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(small[0], 0xAA);  // untouched
    size = 0;
    EXPECT_EQ(RegQueryValueExW(readOnly, L"value", nullptr, &type, nullptr, &size), 0);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(type, REG_DWORD);

    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"A\\Nope", 0, KEY_READ, &missing), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegQueryValueExW(readOnly, L"nope", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegQueryValueExW(readOnly, L"", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(setBytes(readOnly, L"x", REG_DWORD, std::string(4, '\0')), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValueW(readOnly, L"Value"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValueW(key, L"nope"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, L"A"), ERROR_ACCESS_DENIED);  // has a subkey
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, L"A\\Nope"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, L"a"), 0);
    EXPECT_EQ(RegQueryValueExW(key, L"Value", nullptr, &type, nullptr, &size), ERROR_KEY_DELETED);
    EXPECT_EQ(RegCloseKey(key), 0);
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    RegCloseKey(readOnly);
}

TEST_F(Registry, NamesKeepFirstSpellingAndEnumerate)
{
    HKEY key = create(L"Enum");
    HKEY sub = nullptr;
    DWORD disposition = 0;
    for (const wchar_t* name : {L"zeta", L"Alpha", L"mid"}) {
        ASSERT_EQ(RegCreateKeyExW(key, name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, &disposition), 0);
        EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
        RegCloseKey(sub);
    }
    ASSERT_EQ(RegCreateKeyExW(key, L"ALPHA", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, &disposition), 0);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    RegCloseKey(sub);
    for (const wchar_t* name : {L"second", L"First", L"SECOND"})
        setBytes(key, name, REG_SZ, std::string("x\0\0\0", 4));

    std::wstring keys;
    wchar_t name[32];
    DWORD chars = 32;
    DWORD i = 0;
    for (; RegEnumKeyExW(key, i, name, &chars, nullptr, nullptr, nullptr, nullptr) == 0; ++i, chars = 32)
        keys += std::wstring(name) + L",";
    EXPECT_EQ(keys, L"Alpha,mid,zeta,");
    EXPECT_EQ(RegEnumKeyExW(key, i, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

    std::wstring values;
    chars = 32;
    for (i = 0; RegEnumValueW(key, i, name, &chars, nullptr, nullptr, nullptr, nullptr) == 0; ++i, chars = 32)
        values += std::wstring(name) + L",";
    EXPECT_EQ(values, L"second,First,");  // creation order, replacing keeps the place and spelling
    chars = 3;
    EXPECT_EQ(RegEnumValueW(key, 0, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    RegCloseKey(key);
}

// A damaged file (a line that does not read, a last line cut inside its
// value) costs only its damaged lines: every other line is read, a copy of
// the file as it was is kept beside it before anything is written, and a
// change then stores every value read with the change, without the damaged
// lines. The store's file is whole again; the damage it found is still told.
TEST_F(Registry, DamagedFileCostsOnlyItsDamagedLinesAndTakesEveryChange)
{
    const std::string path = platform::registryFilePath();
    const std::string head = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\X]\r\n\"a\"=dword:00000007\r\n";
    const struct {
        std::string text;
        const char* reason;
        bool b;           // "b" is read
        const char* kept; // a block kept in the file as it stands (the file still shows it)
    } cases[] = {
        {head + "\"cur\"rent\"=dwor:zz\r\n\"b\"=dword:00000001\r\n", "the line \"\"cur\"rent\"=dwor:zz\" does not read",
         true, nullptr},
        // A key of a root the store does not keep: nothing tells which key
        // its values belong to, so the block is kept as it stands.
        {head + "[HKEY_NOWHERE\\Y]\r\n\"y\"=dword:00000002\r\n[HKEY_CURRENT_USER\\X]\r\n\"b\"=dword:00000001\r\n",
         "the key line \"[HKEY_NOWHERE\\Y]\" does not read: it and the lines under it are kept in the file as they "
         "stand",
         true, "[HKEY_NOWHERE\\Y]\r\n\"y\"=dword:00000002\r\n"},
        {head + "\"b\"=dword:000", "the last line, \"\"b\"=dword:000\", has no line end", false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.text;
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"X", 0, KEY_ALL_ACCESS, &key), 0);
        DWORD value = 0;
        DWORD size = sizeof value;
        EXPECT_EQ(RegQueryValueExW(key, L"a", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size), 0);
        EXPECT_EQ(value, 7u);
        size = sizeof value;
        EXPECT_EQ(RegQueryValueExW(key, L"b", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) == 0, c.b);
        platform::RegistryDamage damage;
        ASSERT_TRUE(platform::registryDamage(damage));
        EXPECT_NE(damage.reason.find(c.reason), std::string::npos) << damage.reason;
        ASSERT_FALSE(damage.copy.empty());
        EXPECT_EQ(readBytes(damage.copy), c.text);
        // A change is stored with every value read; the file reads whole but
        // for a block kept as it stands.
        ASSERT_EQ(setBytes(key, L"a", REG_DWORD, std::string("\x0d\0\0\0", 4)), 0);
        RegCloseKey(key);
        const std::string now = readBytes(path);
        EXPECT_NE(now.find("\"a\"=dword:0000000d\r\n"), std::string::npos) << now;
        EXPECT_EQ(now.find("\"b\"=dword:00000001") != std::string::npos, c.b) << now;
        EXPECT_EQ(now.find("zz"), std::string::npos) << now;
        EXPECT_EQ(c.kept != nullptr && now.find(c.kept) != std::string::npos, c.kept != nullptr) << now;
        EXPECT_EQ(platform::registryDamage(damage), c.kept != nullptr);
        ASSERT_TRUE(platform::registryDamageFound(damage));
        EXPECT_NE(damage.reason.find(c.reason), std::string::npos) << damage.reason;
        // Damaged again the same way: the same copy, not a second one.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.text;
        ASSERT_TRUE(platform::registryDamage(damage));
        int copies = 0;
        for (const auto& entry : fs::directory_iterator(platform::programFolder()))
            copies += entry.path().filename().string().rfind("registry.reg.damaged-", 0) == 0;
        EXPECT_EQ(copies, 1);
        fs::remove(damage.copy);
        fs::remove(path);
    }
}

// A key line that does not read costs only itself: the values under it are
// read under the key it evidently names (a bracket lost, a byte that is no
// text put in, the root's name garbled, the root lost) and written there at
// the next change, the line itself left out; the reason names the line and
// the key used. Value lines in the forms a hand edit leaves (blanks around
// "=", after a type, at the end; a short dword) read as the writer's do.
TEST_F(Registry, AKeyLineThatDoesNotReadCostsOnlyItself)
{
    // A REG_SZ value's text (its bytes UTF-16).
    const auto textOf = [](HKEY key, const wchar_t* name) {
        char bytes[64] = {};
        DWORD size = sizeof bytes;
        if (RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(bytes), &size) != 0 || size < 2)
            return std::wstring(L"<none>");
        return platform::fromUtf16le(std::string_view(bytes, size - 2));
    };
    const std::string path = platform::registryFilePath();
    const std::string head = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software]\r\n\r\n"
                             "[HKEY_CURRENT_USER\\Software\\Kelm]\r\n\r\n";
    const std::string values = "\"p\"=dword:00000005\r\n\"q\"=\"text\"\r\n";
    const std::string program = "[HKEY_CURRENT_USER\\Software\\Kelm\\Orvex]";
    const std::string garbles[] = {
        "[HKEY_CURRENT_USER\\Software\\Kelm\\Orvex",
        "HKEY_CURRENT_USER\\Software\\Kelm\\Orvex]",
        std::string("[HKEY_CURRENT_USER\\Software\\Kelm\\Orv\0ex]", 39),
        "[HKEY_CURRENT_USXR\\Software\\Kelm\\Orvex]",
        "[\x01HKEY_CURRENT_USER\\Software\\Kelm\\Orvex]",
        "[Software\\Kelm\\Orvex]",
    };
    for (const std::string& garbled : garbles) {
        SCOPED_TRACE(garbled);
        ASSERT_EQ(garbled.find("\r"), std::string::npos);
        const std::string text = head + garbled + "\r\n" + values;
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Kelm\\Orvex", 0, KEY_ALL_ACCESS, &key), 0);
        DWORD value = 0;
        DWORD size = sizeof value;
        EXPECT_EQ(RegQueryValueExW(key, L"p", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size), 0);
        EXPECT_EQ(value, 5u);
        EXPECT_EQ(textOf(key, L"q"), L"text");
        platform::RegistryDamage damage;
        ASSERT_TRUE(platform::registryDamage(damage));
        EXPECT_NE(damage.reason.find("the key line \""), std::string::npos) << damage.reason;
        EXPECT_NE(damage.reason.find("\" does not read: the values under it are used as those of " + program),
                  std::string::npos)
            << damage.reason;
        // The next change writes them under that key, the line left out.
        ASSERT_EQ(setBytes(key, L"r", REG_DWORD, std::string("\x01\0\0\0", 4)), 0);
        RegCloseKey(key);
        const std::string now = readBytes(path);
        EXPECT_NE(now.find(program + "\r\n" + values + "\"r\"=dword:00000001\r\n"), std::string::npos) << now;
        EXPECT_FALSE(platform::registryDamage(damage)) << damage.reason;
        fs::remove(damage.copy);
        fs::remove(path);
    }

    const std::string handMade =
        "Windows Registry Editor Version 5.00 \r\n\r\n [HKEY_CURRENT_USER\\X] \r\n"
        "\"a\" = dword: 0000000c \r\n\t\"s\"= \"two words\" \r\n@ = \"d\"\r\n\"h\" =hex: 01,02\r\n"
        "\"short\"=dword:7\r\n";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << handMade;
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"X", 0, KEY_READ, &key), 0);
    platform::RegistryDamage damage;
    EXPECT_FALSE(platform::registryDamage(damage)) << damage.reason;
    DWORD value = 0;
    DWORD size = sizeof value;
    EXPECT_EQ(RegQueryValueExW(key, L"a", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size), 0);
    EXPECT_EQ(value, 12u);
    size = sizeof value;
    EXPECT_EQ(RegQueryValueExW(key, L"short", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size), 0);
    EXPECT_EQ(value, 7u);
    EXPECT_EQ(textOf(key, L"s"), L"two words");
    EXPECT_EQ(textOf(key, nullptr), L"d");
    unsigned char bytes[4] = {};
    size = sizeof bytes;
    EXPECT_EQ(RegQueryValueExW(key, L"h", nullptr, nullptr, bytes, &size), 0);
    EXPECT_EQ(size, 2u);
    EXPECT_EQ(bytes[1], 2);
    RegCloseKey(key);
    fs::remove(path);
}

// A damaged file of which no copy can be kept is never written over: each
// change fails, is reported (and told to the program's handler at once,
// outside the store's locks) and is lost; once a copy can be made the next
// change is stored.
TEST_F(Registry, DamagedFileWithoutACopyIsNotWrittenOverAndEachChangeFails)
{
    const std::string path = platform::registryFilePath();
    const std::string text =
        "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\X]\r\nbogus\r\n\"a\"=dword:00000007\r\n";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    platform::takeRegistrySaveFailure();
    platform::setWriteFault(
        [](const std::string& p) { return p.find(".damaged-") != std::string::npos ? ENOSPC : 0; });
    int told = 0;
    platform::setRegistryWriteFailureHandler([&told] {
        // No lock is held: the handler may use the store.
        platform::RegistryDamage damage;
        EXPECT_TRUE(platform::registryDamageFound(damage));
        ++told;
    });
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"X", 0, KEY_ALL_ACCESS, &key), 0);
    platform::RegistryDamage damage;
    ASSERT_TRUE(platform::registryDamage(damage));
    EXPECT_TRUE(damage.copyFailed);
    EXPECT_TRUE(damage.copy.empty());
    EXPECT_NE(setBytes(key, L"a", REG_DWORD, std::string("\x0d\0\0\0", 4)), 0);
    HKEY made = nullptr;
    EXPECT_NE(RegCreateKeyExW(HKEY_CURRENT_USER, L"X\\Sub", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &made, nullptr), 0);
    EXPECT_EQ(told, 2);
    EXPECT_TRUE(platform::takeRegistrySaveFailure());
    EXPECT_EQ(readBytes(path), text);
    DWORD value = 0;
    DWORD size = sizeof value;
    EXPECT_EQ(RegQueryValueExW(key, L"a", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size), 0);
    EXPECT_EQ(value, 7u);
    platform::setWriteFault(nullptr);
    EXPECT_EQ(setBytes(key, L"a", REG_DWORD, std::string("\x0d\0\0\0", 4)), 0);
    RegCloseKey(key);
    platform::setRegistryWriteFailureHandler({});
    EXPECT_EQ(told, 2);
    ASSERT_TRUE(platform::registryDamageFound(damage));
    ASSERT_FALSE(damage.copy.empty());
    EXPECT_EQ(readBytes(damage.copy), text);
    EXPECT_NE(readBytes(path).find("\"a\"=dword:0000000d"), std::string::npos);
    fs::remove(damage.copy);
    fs::remove(path);
}

// A file cut between the CR and the LF of its last line reads whole (the
// value ends at its CR); a CR alone inside a line ends no line; a file of
// nothing but blank lines holds no store and is told.
TEST_F(Registry, CutBetweenCrAndLfReadsWholeAndBlankFilesAreTold)
{
    const std::string path = platform::registryFilePath();
    const struct {
        std::string text;
        const char* reason;  // empty: read whole
    } cases[] = {
        {"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\X]\r\n\"a\"=dword:00000007\r", ""},
        {"Windows Registry Editor Version 5.00\r\r[HKEY_CURRENT_USER\\X]\r\"a\"=dword:00000007\r", "does not read"},
        {"\r\n  \r\n", "nothing but blank lines"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.text;
        HKEY key = nullptr;
        const LONG opened = RegOpenKeyExW(HKEY_CURRENT_USER, L"X", 0, KEY_READ, &key);
        if (*c.reason == 0) {
            ASSERT_EQ(opened, 0);
            DWORD value = 0;
            DWORD size = sizeof value;
            EXPECT_EQ(RegQueryValueExW(key, L"a", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size), 0);
            EXPECT_EQ(value, 7u);
            RegCloseKey(key);
            platform::RegistryDamage damage;
            EXPECT_FALSE(platform::registryDamage(damage)) << damage.reason;
        } else {
            EXPECT_NE(opened, 0);
            platform::RegistryDamage damage;
            ASSERT_TRUE(platform::registryDamage(damage));
            EXPECT_NE(damage.reason.find(c.reason), std::string::npos) << damage.reason;
            if (!damage.copy.empty())
                fs::remove(damage.copy);
        }
        fs::remove(path);
    }
}

TEST_F(Registry, ReadsContinuedHexAndExportsSubtrees)
{
    std::ofstream(platform::registryFilePath(), std::ios::binary)
        << "\xEF\xBB\xBFWindows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\S\\T]\n\"h\"=hex:01,\\\n  02,03\n@=dword:00000001\n";
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"s\\t", 0, KEY_READ, &key), 0);
    BYTE data[8];
    DWORD size = sizeof data;
    ASSERT_EQ(RegQueryValueExW(key, L"h", nullptr, nullptr, data, &size), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), "\1\2\3");
    RegCloseKey(key);
    EXPECT_EQ(platform::registryExport(HKEY_LOCAL_MACHINE, L"S\\T"),
              "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\S\\T]\r\n\"h\"=hex:01,02,03\r\n"
              "@=dword:00000001\r\n\r\n");
    EXPECT_EQ(platform::registryExport(HKEY_LOCAL_MACHINE, L"S\\none"), "");
}

TEST_F(Registry, ChangesByAnotherProcessAreSeenAndKept)
{
    HKEY key = create(L"Shared");
    setBytes(key, L"mine", REG_DWORD, std::string("\1\0\0\0", 4));
    // Another process rewrites the file (a new file renamed over it).
    const std::string path = platform::registryFilePath();
    std::string text = readBytes(path);
    text.insert(text.find("\"mine\""), "\"theirs\"=dword:00000002\r\n");
    fs::remove(path);
    std::ofstream(path, std::ios::binary) << text;
    DWORD value = 0;
    DWORD size = 4;
    EXPECT_EQ(RegQueryValueExW(key, L"theirs", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size), 0);
    EXPECT_EQ(value, 2u);
    setBytes(key, L"later", REG_DWORD, std::string("\3\0\0\0", 4));  // keeps their value
    EXPECT_NE(readBytes(path).find("\"theirs\"=dword:00000002"), std::string::npos);
    RegCloseKey(key);
}

// A full disk: a change that cannot be written fails, is lost (the file is
// read again) and is reported once; a change that leaves the file's text as
// it is writes nothing, so it succeeds on a full disk too.
TEST_F(Registry, UnwrittenChangesAreReportedAndUnchangedOnesWriteNothing)
{
    HKEY key = create(L"Software\\Full");
    const DWORD one = 1, two = 2;
    ASSERT_EQ(setBytes(key, L"v", REG_DWORD, std::string(reinterpret_cast<const char*>(&one), 4)), 0);
    platform::takeRegistrySaveFailure();
    const std::string before = readBytes(platform::registryFilePath());
    platform::setWriteFault([](const std::string& path) {
        return path == platform::registryFilePath() ? ENOSPC : 0;
    });
    EXPECT_EQ(setBytes(key, L"v", REG_DWORD, std::string(reinterpret_cast<const char*>(&one), 4)), 0);
    EXPECT_FALSE(platform::takeRegistrySaveFailure());
    EXPECT_NE(setBytes(key, L"v", REG_DWORD, std::string(reinterpret_cast<const char*>(&two), 4)), 0);
    platform::setWriteFault(nullptr);
    EXPECT_TRUE(platform::takeRegistrySaveFailure());
    EXPECT_FALSE(platform::takeRegistrySaveFailure());
    EXPECT_EQ(readBytes(platform::registryFilePath()), before);
    DWORD value = 0, size = 4;
    EXPECT_EQ(RegQueryValueExW(key, L"v", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size), 0);
    EXPECT_EQ(value, one);
    RegCloseKey(key);
}

} // namespace
