// Files and folders by name: listing, attributes, creation, copy and delete
// (with symbolic links), temporary files and the UTF-16LE append writer.
#include "platform/folders.h"
#include "platform/codepage.h"
#include "platform/last_error.h"
#include "platform/path_map.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// The tests append file and folder names straight to this string, so it has to end in a slash.
std::string home()
{
    return platform::programFolder();
}

std::wstring wide(const std::string& s)
{
    return platform::fromUtf8(s);
}

// The stream is a temporary, so the file is written and closed by the end of the statement and the
// next call sees its full text. A file already there is overwritten.
void touch(const std::string& path, const std::string& text = "x")
{
    std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened gives an empty string, so a comparison with expected text fails in
// the ordinary way.
std::string readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Joins the names in the order they are found, with a comma after each, so that one string
// comparison checks both the selection and the sorting. On a failed search the last error stays
// readable for the caller.
std::wstring list(const std::wstring& pattern)
{
    WIN32_FIND_DATAW d;
    HANDLE h = FindFirstFileW(pattern.c_str(), &d);
    if (h == INVALID_HANDLE_VALUE)
        return L"<none>";
    std::wstring out;
    // FindFirstFileW has already filled d with the first entry, so the body must run once before
    // FindNextFileW overwrites it.
    do
        out += std::wstring(d.cFileName) + L",";
    while (FindNextFileW(h, &d));
    // Read before FindClose, which might change the last error.
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    FindClose(h);
    return out;
}

TEST(Folders, ListingTable)
{
    const std::string dir = home() + "listing/";
    fs::create_directories(dir + "Sub");
    for (const char* name : {"b.txt", "A.TXT", "a_1.ini", "_z.txt", "noext", "c.txt.bak", "\xC3\xA9.txt"})
        touch(dir + name);
    // The folder was made as listing/ but is asked for as LISTING\, so both the case and the
    // separator have to be mapped.
    const std::wstring d = wide(home()) + L"LISTING\\";
    // The question mark stands for one character: ?.TXT takes A.TXT, b.txt and é.txt but not
    // _z.txt. The pattern *.* must also give noext, which has no dot, while *.txt must leave out
    // c.txt.bak.
    struct {
        const wchar_t* pattern;
        const wchar_t* expected;
    } cases[] = {
        {L"*", L".,..,A.TXT,a_1.ini,b.txt,c.txt.bak,noext,Sub,_z.txt,\u00E9.txt,"},
        {L"*.*", L".,..,A.TXT,a_1.ini,b.txt,c.txt.bak,noext,Sub,_z.txt,\u00E9.txt,"},
        {L"*.txt", L"A.TXT,b.txt,_z.txt,\u00E9.txt,"},  // '_' sorts after the letters
        {L"?.TXT", L"A.TXT,b.txt,\u00E9.txt,"},
        {L"a*", L"A.TXT,a_1.ini,"},
        {L"sub", L"Sub,"},  // no wildcard: the entry itself
        {L"*.none", L"<none>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(list(d + c.pattern), c.expected) << platform::toUtf8(c.pattern);
    EXPECT_EQ(list(d + L"nothere\\*"), L"<none>");
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST(Folders, AttributesTable)
{
    const std::string dir = home() + "attr/";
    fs::create_directories(dir + "folder");
    touch(dir + "plain");
    touch(dir + ".hidden");
    touch(dir + "readonly");
    ::chmod((dir + "readonly").c_str(), 0444);
    // The whole value is compared, not single bits, so a hidden file must not report
    // FILE_ATTRIBUTE_NORMAL as well.
    struct {
        const char* name;
        DWORD expected;
    } cases[] = {
        {"plain", FILE_ATTRIBUTE_NORMAL},
        {".hidden", FILE_ATTRIBUTE_HIDDEN},
        {"readonly", FILE_ATTRIBUTE_READONLY},
        {"folder", FILE_ATTRIBUTE_DIRECTORY},
        {"missing", INVALID_FILE_ATTRIBUTES},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetFileAttributesW(wide(dir + c.name).c_str()), c.expected) << c.name;
    EXPECT_TRUE(PathIsDirectoryW(wide(dir + "FOLDER").c_str()));
    EXPECT_FALSE(PathFileExistsW(wide(dir + "missing").c_str()));
}

TEST(Folders, CreateRenameCopyRemove)
{
    const std::wstring base = wide(home()) + L"made\\a\\b";
    // This call returns the error code itself, with 0 for success, and makes the missing parents
    // too. CreateDirectoryW below returns FALSE and leaves its code in GetLastError.
    EXPECT_EQ(SHCreateDirectoryExW(nullptr, base.c_str(), nullptr), 0);
    EXPECT_EQ(SHCreateDirectoryExW(nullptr, base.c_str(), nullptr), static_cast<int>(ERROR_ALREADY_EXISTS));
    EXPECT_FALSE(CreateDirectoryW(base.c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);

    const std::string dir = home() + "made/a/b/";
    touch(dir + "one.txt", "1");
    // The last argument TRUE forbids overwriting: the first copy finds no two.txt and succeeds,
    // the same call again must fail.
    EXPECT_TRUE(CopyFileW(wide(dir + "one.txt").c_str(), wide(dir + "two.txt").c_str(), TRUE));
    EXPECT_FALSE(CopyFileW(wide(dir + "one.txt").c_str(), wide(dir + "two.txt").c_str(), TRUE));
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    // A refused move has to leave one.txt in place, since the next line moves it to three.txt.
    EXPECT_FALSE(MoveFileW(wide(dir + "one.txt").c_str(), wide(dir + "two.txt").c_str()));
    EXPECT_TRUE(MoveFileW(wide(dir + "one.txt").c_str(), wide(dir + "three.txt").c_str()));
    EXPECT_EQ(readBytes(dir + "three.txt"), "1");

    // The folder still holds two.txt and three.txt, so it can only be removed after both are
    // deleted.
    EXPECT_FALSE(RemoveDirectoryW(base.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
    EXPECT_TRUE(DeleteFileW(wide(dir + "two.txt").c_str()));
    EXPECT_TRUE(DeleteFileW(wide(dir + "three.txt").c_str()));
    EXPECT_TRUE(RemoveDirectoryW(base.c_str()));
    EXPECT_FALSE(DeleteFileW(wide(dir + "gone.txt").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(Folders, TreeCopyAndDeleteNeverFollowLinks)
{
    // This folder lies beside the tree, not in it. Only the two links lead here, so any change to
    // precious.txt means that a link was followed.
    const std::string outside = home() + "outside/";
    fs::create_directories(outside);
    touch(outside + "precious.txt", "keep");
    const std::string tree = home() + "tree/";
    fs::create_directories(tree + "inner");
    touch(tree + "inner/file.txt", "data");
    fs::create_directory_symlink(outside, tree + "inner/link-to-outside");
    fs::create_symlink(outside + "precious.txt", tree + "file-link");

    const std::wstring copy = wide(home()) + L"tree-copy";
    ASSERT_TRUE(platform::copyTree(wide(tree), copy));
    EXPECT_EQ(readBytes(home() + "tree-copy/inner/file.txt"), "data");
    EXPECT_TRUE(fs::is_symlink(home() + "tree-copy/inner/link-to-outside"));
    EXPECT_TRUE(fs::is_symlink(home() + "tree-copy/file-link"));
    // The target lies inside the source, where a copy could keep finding its own output.
    EXPECT_FALSE(platform::copyTree(wide(tree), wide(tree) + L"inner\\again"));  // into itself

    EXPECT_TRUE(platform::deleteTree(wide(tree)));
    EXPECT_TRUE(platform::deleteTree(copy));
    EXPECT_FALSE(fs::exists(tree));
    EXPECT_EQ(readBytes(outside + "precious.txt"), "keep");
}

TEST(Folders, TempFilesLiveInTmp)
{
    wchar_t path[MAX_PATH];
    DWORD n = GetTempPathW(MAX_PATH, path);
    // The returned n is the length without the closing null, and it is also the offset at which
    // file names start in the checks below.
    EXPECT_EQ(std::wstring(path, n), wide(home()) + L"Tmp/");
    EXPECT_TRUE(fs::is_directory(home() + "Tmp"));
    wchar_t first[MAX_PATH];
    wchar_t second[MAX_PATH];
    // The number 0 asks for a free name and makes the file. Only the first three letters of ORVEX
    // go into it.
    UINT a = GetTempFileNameW(path, L"ORVEX", 0, first);
    UINT b = GetTempFileNameW(path, L"ORVEX", 0, second);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_NE(std::wstring(first), std::wstring(second));
    EXPECT_EQ(std::wstring(first).substr(n, 3), L"ORV");
    EXPECT_TRUE(PathFileExistsW(first));
    // The given number is used as it is, in hexadecimal: AB and 0x1A2B make AB1A2B.tmp.
    EXPECT_EQ(GetTempFileNameW(path, L"AB", 0x1A2B, first), 0x1A2Bu);
    EXPECT_EQ(std::wstring(first), std::wstring(path) + L"AB1A2B.tmp");
    EXPECT_FALSE(PathFileExistsW(first));  // a given number makes no file
}

TEST(Folders, Utf16AppendWriterWritesTheMarkOnce)
{
    // The whole file is compared below, so log.tmp must be absent or empty when the test starts.
    const std::wstring log = wide(home()) + L"log.tmp";
    EXPECT_TRUE(platform::appendUtf16Text(log, L"A\r\n"));
    EXPECT_TRUE(platform::appendUtf16Text(log, L"\u4F60\U0001F600"));
    // The mark takes 2 bytes, A with its line end 6, U+4F60 2, and U+1F600 4 as the surrogates
    // D83D and DE00: 14 in all. The length is passed because the text holds zero bytes.
    EXPECT_EQ(readBytes(home() + "log.tmp"),
              std::string("\xFF\xFE" "A\0\r\0\n\0\x60\x4F\x3D\xD8\x00\xDE", 14));
    // A file that exists but is empty must still get the mark, so existence alone cannot decide
    // it.
    touch(home() + "empty.tmp", "");
    EXPECT_TRUE(platform::appendUtf16Text(wide(home()) + L"EMPTY.tmp", L"x"));
    EXPECT_EQ(readBytes(home() + "empty.tmp"), std::string("\xFF\xFEx\0", 4));
}

} // namespace
