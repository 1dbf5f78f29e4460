// The ini functions against files written byte by byte.
#include "platform/profile_ini.h"
#include "platform/codepage.h"
#include "platform/last_error.h"
#include "platform/library_loader.h"
#include "platform/path_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Runs the private-profile functions on small files and checks the returned text, the counts, the
// last error and the exact bytes left on disk. The helpers write and read those files without
// going through the ini code, so a mistake there cannot hide itself. Tables drive the reading and
// writing cases, each row giving the file or buffer size, the call and the outcome. Later tests
// add what a single call cannot show: several threads, a change made by another program, and a
// shipped file copied before its first change.
std::string home()
{
    return platform::programFolder();
}

void writeBytes(const std::string& path, const std::string& bytes)
{
    // Binary mode keeps the line ends as given. The unnamed stream closes at the end of the
    // statement, so the bytes are in the file before the next call looks at it.
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string readBytes(const std::string& path)
{
    // A missing file reads as an empty string, the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::wstring widePath(const std::string& utf8)
{
    return platform::fromUtf8(utf8);
}

// Line ends are mixed on purpose, and each odd line serves a row below: a key before any section,
// a repeated key in another case, and "[ main ]", which counts as a second Main once blanks and
// case are ignored. Num holds the values for the integer test.
const char* kSample =
    "; comment=not a key\r\n"
    "orphan=before any section\r\n"
    "[Main]\r\n"
    "  Name =  Orvex  \r\n"
    "Quoted=\"  spaced  \"\n"
    "Single='x'\r\n"
    "Mixed=\"a'\r\n"
    "Empty=\r\n"
    "Eq=b=c\r\n"
    "no equals sign\r\n"
    "name=second\r\n"
    "[ main ]\r\n"
    "Other=hidden by the first section\r\n"
    "[Num]\r\n"
    "Neg=-42xyz\r\n"
    "Pos=+7\r\n"
    "Junk=abc\r\n"
    "Blank=\r\n";

struct ReadCase {
    const wchar_t* section;
    const wchar_t* key;
    const wchar_t* def;
    // Counted in characters with the terminator, and at most the length of the local buffer in the
    // test that uses the row.
    DWORD size;
    std::wstring expected;  // with embedded NULs for lists
    // The count returned leaves out the last terminator; in a list that fits, the NUL after each
    // name is counted.
    DWORD result;
    // 0 when the section or key was found, 2 when the default had to serve.
    DWORD error;
};

TEST(ProfileIni, ReadTable)
{
    const std::string path = home() + "read.ini";
    writeBytes(path, kSample);
    const std::wstring file = widePath(path);
    // The key list of Main is seven names with a NUL each, 5+7+7+6+6+3+5 = 39, and one more NUL
    // ends the list, so 40 characters are compared. With size 12 the names may take 10: "Name",
    // its NUL and "Quote", then two NULs. Lines without "=" and comments are not listed, but a
    // repeated key is.
    const ReadCase cases[] = {
        {L"Main", L"Name", L"d", 64, L"Orvex", 5, 0},
        {L"MAIN", L"name", L"d", 64, L"Orvex", 5, 0},          // case ignored, first key wins
        {L"Main", L"Quoted", L"d", 64, L"  spaced  ", 10, 0},  // quotes removed, inside kept
        {L"Main", L"Single", L"d", 64, L"x", 1, 0},
        {L"Main", L"Mixed", L"d", 64, L"\"a'", 3, 0},           // different quotes stay
        {L"Main", L"Empty", L"d", 64, L"", 0, 0},               // Key= is "", not the default
        {L"Main", L"Eq", L"d", 64, L"b=c", 3, 0},
        {L"Main", L"Other", L"dflt  ", 64, L"dflt", 4, 2},      // only the first [Main] counts
        {L"Main", L"no equals sign", L"d", 64, L"d", 1, 2},
        {L"Main", L"; comment", L"d", 64, L"d", 1, 2},
        {L"Nope", L"orphan", nullptr, 64, L"", 0, 2},           // null default is ""
        {L"Main", L"Name", L"d", 4, L"Orv", 3, 0},              // cut to size-1
        {L"Main", L"Missing", L"default", 4, L"def", 3, 2},
        {L"Main", nullptr, L"d", 64, std::wstring(L"Name\0Quoted\0Single\0Mixed\0Empty\0Eq\0name\0\0", 40), 39, 0},
        {L"Main", nullptr, L"d", 12, std::wstring(L"Name\0Quote\0\0", 12), 10, 0},  // cut: two NULs, size-2
        {nullptr, nullptr, L"d", 64, std::wstring(L"Main\0main\0Num\0\0", 15), 14, 0},
        {L"Absent", nullptr, L"d", 8, std::wstring(L"\0\0", 2), 0, 2},
    };
    for (const ReadCase& c : cases) {
        wchar_t buffer[64];
        // The filler shows that each NUL found later was written by the call and was not there
        // before.
        std::fill(std::begin(buffer), std::end(buffer), L'#');
        // A value no row expects, so a successful read must itself set the error to 0.
        SetLastError(12345);
        DWORD n = GetPrivateProfileStringW(c.section, c.key, c.def, buffer, c.size, file.c_str());
        SCOPED_TRACE(testing::Message() << (c.section ? platform::toUtf8(c.section) : "(null)") << "/"
                                        << (c.key ? platform::toUtf8(c.key) : "(null)") << " size " << c.size);
        EXPECT_EQ(n, c.result);
        // Built with a length, because a plain comparison would stop at the first NUL of a list.
        EXPECT_EQ(std::wstring(buffer, c.expected.size()), c.expected);
        // A list row already has its closing NULs in the expected text; only a single value needs
        // this check.
        if (c.key != nullptr) {
            EXPECT_EQ(buffer[c.expected.size()], L'\0');
        }
        EXPECT_EQ(GetLastError(), c.error);
    }
}

// Lists cut where the names before already fill the buffer to size - 1.
TEST(ProfileIni, ListsCutAtTheBufferEnd)
{
    const std::string path = home() + "lists.ini";
    writeBytes(path, "[ab]\r\nxy=1\r\nz=2\r\n[c]\r\n");
    const std::wstring file = widePath(path);
    // A cut list returns size - 2 and ends in two NULs. The whole list "ab", "c" needs 6
    // characters and returns 5. With size 5 the names may take 3, which "ab" and its NUL fill, so
    // "c" is left out; with size 4 even the NUL after "ab" is no longer counted.
    const ReadCase cases[] = {
        {nullptr, nullptr, nullptr, 4, std::wstring(L"ab\0\0", 4), 2, 0},
        {nullptr, nullptr, nullptr, 3, std::wstring(L"a\0\0", 3), 1, 0},
        {nullptr, nullptr, nullptr, 2, std::wstring(L"\0\0", 2), 0, 0},
        {nullptr, nullptr, nullptr, 5, std::wstring(L"ab\0\0\0", 5), 3, 0},
        {nullptr, nullptr, nullptr, 6, std::wstring(L"ab\0c\0\0", 6), 5, 0},
        {L"ab", nullptr, nullptr, 4, std::wstring(L"xy\0\0", 4), 2, 0},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size);
        // Two longer than the largest size in the table, so the character just past the given size
        // can be looked at.
        wchar_t buffer[8];
        std::fill(std::begin(buffer), std::end(buffer), L'#');
        // The key is null in every row; a null section then asks for the section names and a named
        // one for its keys.
        EXPECT_EQ(GetPrivateProfileStringW(c.section, nullptr, nullptr, buffer, c.size, file.c_str()), c.result);
        EXPECT_EQ(std::wstring(buffer, c.expected.size()), c.expected);
        EXPECT_EQ(buffer[c.size], L'#');  // nothing written past the buffer
    }
}

TEST(ProfileIni, MissingFileGivesDefaultAndError2)
{
    wchar_t buffer[16];
    std::wstring file = widePath(home() + "no-such.ini");
    // Blanks and tabs at the end of the default are dropped, which leaves 4 characters.
    EXPECT_EQ(GetPrivateProfileStringW(L"A", L"B", L"dflt \t ", buffer, 16, file.c_str()), 4u);
    EXPECT_EQ(std::wstring(buffer), L"dflt");
    EXPECT_EQ(GetLastError(), 2u);
    EXPECT_EQ(GetPrivateProfileIntW(L"A", L"B", 17, file.c_str()), 17u);
}

TEST(ProfileIni, IntTable)
{
    const std::string path = home() + "int.ini";
    writeBytes(path, kSample);
    const std::wstring file = widePath(path);
    // Digits count up to the first other character, so "-42xyz" gives -42. Text without a number
    // gives 0, not the default, while an empty value gives the default, 99.
    struct {
        const wchar_t* key;
        int expected;
    } cases[] = {{L"Neg", -42}, {L"Pos", 7}, {L"Junk", 0}, {L"Blank", 99}, {L"Missing", 99}};
    for (const auto& c : cases)
        EXPECT_EQ(static_cast<int>(GetPrivateProfileIntW(L"Num", c.key, 99, file.c_str())), c.expected)
            << platform::toUtf8(c.key);
}

struct WriteCase {
    const char* name;
    std::string before;  // "" : no file
    const wchar_t* section;
    const wchar_t* key;
    const wchar_t* value;
    BOOL result;
    // The complete bytes of the file; for a refused write they equal the bytes before.
    std::string after;
};

TEST(ProfileIni, WriteTable)
{
    // A line that is written ends in CR LF whatever the file uses, and the other lines keep their
    // own ends. Replacing "KEY = old ;x" keeps the key's spelling but drops the blanks around "="
    // and all of the old value. UTF-16 rows give their length because of the NULs in them, and one
    // literal is split before "1", as "\01" would be read as a single octal character.
    const WriteCase cases[] = {
        {"new file", "", L"S", L"k", L"v", TRUE, "[S]\r\nk=v\r\n"},
        {"replace keeps spelling and other lines", "[S]\nKEY = old ;x\n\nz=1\n", L"s", L"key", L"new", TRUE,
         "[S]\nKEY=new\r\n\nz=1\n"},
        {"new key after last non-blank line", "[S]\na=1\n\n\n[T]\nb=2\n", L"S", L"c", L"3", TRUE,
         "[S]\na=1\nc=3\r\n\n\n[T]\nb=2\n"},
        {"new key into empty section", "[S]\n[T]\n", L"S", L"c", L"3", TRUE, "[S]\nc=3\r\n[T]\n"},
        {"new section appended without blank line", "[S]\na=1", L"T", L"b", L"2", TRUE,
         "[S]\na=1\r\n[T]\r\nb=2\r\n"},
        {"value null removes first key", "[S]\na=1\nA=2\n", L"S", L"a", nullptr, TRUE, "[S]\nA=2\n"},
        {"key null removes section", "x\n[S]\na=1\n; c\n[T]\nb=2\n", L"s", nullptr, nullptr, TRUE, "x\n[T]\nb=2\n"},
        {"remove missing key leaves file", "[S]\na=1\n", L"S", L"zz", nullptr, TRUE, "[S]\na=1\n"},
        {"line break in value refused", "[S]\na=1\n", L"S", L"a", L"x\r\n[Evil]", FALSE, "[S]\na=1\n"},
        {"line break in key refused", "[S]\na=1\n", L"S", L"b\nc", L"1", FALSE, "[S]\na=1\n"},
        {"= in key refused", "[S]\na=1\n", L"S", L"a=b", L"1", FALSE, "[S]\na=1\n"},
        {"[ starting a key refused", "[S]\na=1\n", L"S", L"[T]", L"1", FALSE, "[S]\na=1\n"},
        {"] in section refused", "[S]\na=1\n", L"S]x", L"a", L"1", FALSE, "[S]\na=1\n"},
        {"narrow text kept", "[S]\na=\xC4\xE3\n", L"S", L"b", L"\u4F60", TRUE, "[S]\na=\xC4\xE3\nb=\xC4\xE3\r\n"},
        {"utf-8 kept", "\xEF\xBB\xBF[S]\n", L"S", L"b", L"\u00E9", TRUE, "\xEF\xBB\xBF[S]\nb=\xC3\xA9\r\n"},
        {"character outside the narrow code page widens the file", "[S]\na=1\n", L"S", L"b", L"\u0E01", TRUE,
         std::string("\xFF\xFE[\0S\0]\0\n\0a\0=\0" "1\0\n\0b\0=\0\x01\x0E\r\0\n\0", 28)},
        {"utf-16 file", std::string("\xFF\xFE[\0S\0]\0\r\0\n\0", 12), L"S", L"k", L"v", TRUE,
         std::string("\xFF\xFE[\0S\0]\0\r\0\n\0k\0=\0v\0\r\0\n\0", 22)},
        // Cut after an odd number of bytes: the lone byte (half a unit, which
        // the reader skips) is dropped, never made a character; the new line
        // starts on a unit boundary.
        {"utf-16 file cut in its last line end", std::string("\xFF\xFE[\0S\0]\0\r\0\n", 11), L"S", L"k", L"v",
         TRUE, std::string("\xFF\xFE[\0S\0]\0\r\0\n\0k\0=\0v\0\r\0\n\0", 22)},
        {"utf-16 file cut in a character", std::string("\xFF\xFE[\0S\0]\0\r\0\n\0a\0=\0x", 17), L"S", L"k",
         L"v", TRUE, std::string("\xFF\xFE[\0S\0]\0\r\0\n\0a\0=\0\r\0\n\0k\0=\0v\0\r\0\n\0", 30)},
        {"narrow file cut between CR and LF", "[S]\na=1\r", L"S", L"k", L"v", TRUE, "[S]\na=1\r\nk=v\r\n"},
        // A CR alone ends a line as an LF does (a file saved with CR line
        // ends): its keys are found and kept apart.
        {"file of CR line ends", "[S]\ra=1\rb=2\r", L"S", L"a", L"9", TRUE, "[S]\ra=9\r\nb=2\r"},
        {"new key into a file of CR line ends", "[S]\ra=1\r[T]\r", L"S", L"c", L"3", TRUE,
         "[S]\ra=1\rc=3\r\n[T]\r"},
    };
    int i = 0;
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A file for each row, so that nothing written for one row is found by the next.
        const std::string path = home() + "write" + std::to_string(i++) + ".ini";
        // With no text before, no file is made at all, so the call has to create it.
        if (!c.before.empty())
            writeBytes(path, c.before);
        BOOL ok = WritePrivateProfileStringW(c.section, c.key, c.value, widePath(path).c_str());
        EXPECT_EQ(ok, c.result);
        if (!ok) {
            EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
        }
        // Checked after a refusal as well: a failed call must not have touched the file.
        EXPECT_EQ(readBytes(path), c.after);
    }
}

// A UTF-16 file cut inside the unit after an unterminated section header
// (the fixture: "[a" and the low byte 0 of a third unit). A key written
// under the header must read back, whatever that lone byte is; the header
// reads as the same section before and after.
TEST(ProfileIni, HalfUnitAfterACutHeaderIsNeverMadeACharacter)
{
    const std::string fixture = readBytes(std::string(ORVEX_TEST_DATA) + "/settings/utf16_header_cut_in_a_unit.ini");
    // Two bytes of byte order mark, two whole units for "[a", and one byte left over. The loop
    // below depends on this layout.
    ASSERT_EQ(fixture, std::string("\xFF\xFE[\0a\0\0", 7));
    // An int, because a counter of one byte could never reach 256 and the loop would not end.
    for (int lone = 0; lone < 256; ++lone) {
        SCOPED_TRACE(lone);
        const std::string path = home() + "cut-header.ini";
        // The first six bytes are the mark and the whole units; only the seventh varies. The path
        // is the same each round, so the longer file of the last round must not be remembered.
        writeBytes(path, fixture.substr(0, 6) + static_cast<char>(lone));
        const std::wstring file = widePath(path);
        wchar_t buffer[64];
        ASSERT_TRUE(WritePrivateProfileStringW(L"a", L"k", L"v", file.c_str()));
        EXPECT_EQ(GetPrivateProfileStringW(L"a", L"k", L"", buffer, 64, file.c_str()), 1u);
        EXPECT_EQ(std::wstring(buffer), L"v");
        // One name and its NUL make 2; the NUL that ends the list is not counted.
        EXPECT_EQ(GetPrivateProfileSectionNamesW(buffer, 64, file.c_str()), 2u);
        EXPECT_EQ(std::wstring(buffer, 3), std::wstring(L"a\0\0", 3));
        // The lone byte is gone and the header still lacks its bracket: 2 bytes of mark, 4 for
        // "[a", 4 for the line end, 6 for "k=v" and 4 for the last line end make 20.
        EXPECT_EQ(readBytes(path), std::string("\xFF\xFE[\0a\0\r\0\n\0k\0=\0v\0\r\0\n\0", 20));
    }
}

TEST(ProfileIni, WriteThenReadBack)
{
    const std::wstring file = widePath(home() + "round.ini");
    EXPECT_TRUE(WritePrivateProfileStringW(L"Wide", L"Text", L"\u0E01\u4F60 mixed", file.c_str()));
    // The second write must keep the wide text of the first, which is read back below.
    EXPECT_TRUE(WritePrivateProfileStringW(L"Wide", L"Num", L"-12", file.c_str()));
    wchar_t buffer[32];
    // Two wide characters, a blank and the five letters of "mixed" make 8.
    EXPECT_EQ(GetPrivateProfileStringW(L"wide", L"text", L"", buffer, 32, file.c_str()), 8u);
    EXPECT_EQ(std::wstring(buffer), L"\u0E01\u4F60 mixed");
    EXPECT_EQ(static_cast<int>(GetPrivateProfileIntW(L"Wide", L"Num", 0, file.c_str())), -12);
}

TEST(ProfileIni, WriteIntoMissingFolderFails)
{
    const std::wstring file = widePath(home() + "no-folder/x.ini");
    EXPECT_FALSE(WritePrivateProfileStringW(L"S", L"k", L"v", file.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    // The failed write must not leave the folder behind; the caller has to make it.
    EXPECT_FALSE(std::filesystem::exists(home() + "no-folder"));
}

TEST(ProfileIni, BackslashPathsAndLetterCaseFindTheFile)
{
    std::filesystem::create_directories(home() + "ini/Setting");
    writeBytes(home() + "ini/Setting/Setting.ini", "[OPERTION]\nOpenSplash=1\n");
    // Folder and file names differ in case from those on disk, with a doubled backslash between
    // two of them. Reading and writing must both reach the one existing file.
    const std::wstring file = widePath(home()) + L"INI\\\\setting\\SETTING.ini";
    EXPECT_EQ(GetPrivateProfileIntW(L"OPERTION", L"OpenSplash", 0, file.c_str()), 1u);
    EXPECT_TRUE(WritePrivateProfileStringW(L"OPERTION", L"OpenSplash", L"0", file.c_str()));
    // Read by its exact path: had the write made a second file under the other spelling, the old
    // value would still be here.
    EXPECT_EQ(readBytes(home() + "ini/Setting/Setting.ini"), "[OPERTION]\nOpenSplash=0\r\n");
}

} // namespace

namespace {

TEST(ProfileIni, ConcurrentWritersLoseNothingAndLeaveNoTempFiles)
{
    // A folder of its own, so that the count of its entries at the end means something.
    const std::string dir = home() + "concurrent/";
    std::filesystem::create_directories(dir);
    const std::wstring file = widePath(dir + "shared.ini");
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        // The thread number is copied because the loop goes on changing it; the file name can be
        // shared, as it lives until after the threads are joined.
        writers.emplace_back([t, &file] {
            for (int k = 0; k < 10; ++k) {
                // Names such as T2K7 are different for every write, so a missing one means that a
                // writer stored an older state of the file over another's change.
                std::wstring key = L"T" + std::to_wstring(t) + L"K" + std::to_wstring(k);
                EXPECT_TRUE(WritePrivateProfileStringW(L"S", key.c_str(), L"v", file.c_str()));
            }
        });
    }
    for (std::thread& w : writers)
        w.join();
    wchar_t buffer[1024];
    DWORD n = GetPrivateProfileStringW(L"S", nullptr, nullptr, buffer, 1024, file.c_str());
    // The returned count includes the NUL after each name but not the last one, so the NULs give
    // the number of keys: 4 threads times 10.
    EXPECT_EQ(std::count(buffer, buffer + n, L'\0'), 40);  // every key of every writer
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir))
        ++entries;
    // Only shared.ini may remain; a temporary file left by a write would be counted too.
    EXPECT_EQ(entries, 1);
}

TEST(ProfileIni, ChangedElsewhereIsReadAgain)
{
    const std::string path = home() + "elsewhere.ini";
    const std::wstring file = widePath(path);
    EXPECT_TRUE(WritePrivateProfileStringW(L"S", L"a", L"1", file.c_str()));
    // This goes past the ini functions, so content they may remember from the first write is now
    // out of date; using it would lose b=2.
    writeBytes(path, "[S]\r\na=1\r\nb=2\r\n");  // another program's change
    EXPECT_TRUE(WritePrivateProfileStringW(L"S", L"c", L"3", file.c_str()));
    EXPECT_EQ(readBytes(path), "[S]\r\na=1\r\nb=2\r\nc=3\r\n");
}

TEST(ProfileIni, ShippedFileIsCopiedOnFirstChange)
{
    const std::string exeDir = platform::executableFolder() + "/";
    const std::string name = "orvex-ini-test-shipped.ini";
    writeBytes(exeDir + name, "[D]\r\nkeep=1\r\n");
    const std::wstring file = widePath(home() + name);
    // The program folder has no such file yet, so the value comes from the one beside the
    // executable.
    EXPECT_EQ(GetPrivateProfileIntW(L"D", L"keep", 0, file.c_str()), 1u);
    EXPECT_TRUE(WritePrivateProfileStringW(L"D", L"new", L"2", file.c_str()));
    // The copy holds the shipped lines as well as the new one; a file with only the new key would
    // hide keep=1 from later reads.
    EXPECT_EQ(readBytes(home() + name), "[D]\r\nkeep=1\r\nnew=2\r\n");
    EXPECT_EQ(readBytes(exeDir + name), "[D]\r\nkeep=1\r\n");  // the shipped file stays
    // The executable's folder is shared by the whole test program, so the file is taken away
    // again.
    std::filesystem::remove(exeDir + name);
}

} // namespace
