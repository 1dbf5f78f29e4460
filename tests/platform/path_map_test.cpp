// File-name mapping: separators, drive paths, letter case, reads beside the
// executable.
#include "platform/path_map.h"
#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/library_loader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Maps Windows-style names to real paths and compares the results with files the tests put on
// disk. Most cases start from the program folder, which comes from the environment, so the tests
// that change a variable put it back before they end. Names under that folder are matched without
// regard to case, drive paths go to its dump folder, and names elsewhere keep their spelling.
// Reading may fall back to the executable's folder, writing does not, and CFile is checked to
// follow the same rules.
TEST(PathMap, ProgramFolderFollowsOrvexHomeAndIsMade)
{
    // ORVEX_HOME must be set before the tests start, as a string cannot be built from the null
    // that getenv gives for an unset variable.
    const std::string saved = std::getenv("ORVEX_HOME");
    const std::string nested = saved + "/deep/er/home";
    setenv("ORVEX_HOME", nested.c_str(), 1);
    EXPECT_EQ(platform::programFolder(), nested + "/");
    EXPECT_TRUE(fs::is_directory(nested));
    // Two slashes at the end still come out as one, so callers can append a name directly. The
    // changed variable also counts at once, without a restart.
    setenv("ORVEX_HOME", (nested + "//").c_str(), 1);
    EXPECT_EQ(platform::programFolder(), nested + "/");
    setenv("ORVEX_HOME", saved.c_str(), 1);
}

TEST(PathMap, FallsBackToXdgDataHome)
{
    const std::string saved = std::getenv("ORVEX_HOME");
    unsetenv("ORVEX_HOME");
    const std::string xdg = saved + "/xdg";
    const char* oldXdg = std::getenv("XDG_DATA_HOME");
    // The text is copied because setenv may invalidate what getenv returned; the old pointer is
    // used afterwards only to tell whether the variable was set.
    std::string keepXdg = oldXdg ? oldXdg : "";
    setenv("XDG_DATA_HOME", xdg.c_str(), 1);
    EXPECT_EQ(platform::programFolder(), xdg + "/orvex/");
    EXPECT_TRUE(fs::is_directory(xdg + "/orvex"));
    if (oldXdg)
        setenv("XDG_DATA_HOME", keepXdg.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    setenv("ORVEX_HOME", saved.c_str(), 1);
}

TEST(PathMap, Table)
{
    const std::string home = platform::programFolder();
    fs::create_directories(home + "map/Sub Dir");
    std::ofstream(home + "map/Sub Dir/Data.INI") << "x";
    // Two names that differ only in case separate an exact match from a case-blind one; this needs
    // a file system that tells case apart. The name b.TXT in the table equals neither and so goes
    // through the case-blind search.
    std::ofstream(home + "map/b.txt") << "1";
    std::ofstream(home + "map/B.txt") << "2";
    const std::wstring h = platform::fromUtf8(home);
    // A part that matches nothing on disk stays as written: "map\NEW\x.ini" becomes
    // "map/NEW/x.ini". The drive letter is dropped, so C: and d: share one dump folder, and
    // "d:/Deep\dir/f.bin" ends as "dump/Deep/dir/f.bin".
    struct {
        std::wstring in;
        std::string out;
    } cases[] = {
        {h + L"map\\Sub Dir\\Data.INI", home + "map/Sub Dir/Data.INI"},
        {h + L"MAP\\\\sub dir//data.ini", home + "map/Sub Dir/Data.INI"},   // case and separator runs
        {h + L"map\\sub dir\\New.ini", home + "map/Sub Dir/New.ini"},       // new names as written
        {h + L"map\\NEW\\x.ini", home + "map/NEW/x.ini"},
        {h + L"map\\b.TXT", home + "map/B.txt"},  // first in listing order
        {h + L"map\\b.txt", home + "map/b.txt"},  // exact spelling first
        {L"C:\\job.txt", home + "dump/job.txt"},
        {L"d:/Deep\\dir/f.bin", home + "dump/Deep/dir/f.bin"},
        {L"relative\\name.txt", "relative/name.txt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::mapPath(c.in), c.out) << platform::toUtf8(c.in);
    // The test itself never makes this folder; mapping a drive path has to.
    EXPECT_TRUE(fs::is_directory(home + "dump"));
}

TEST(PathMap, ReadsMissingShippedFilesBesideTheExecutable)
{
    const std::string home = platform::programFolder();
    const std::string exeDir = platform::executableFolder() + "/";
    const std::string shipped = "orvex-path-map-test-shipped.txt";
    std::ofstream(exeDir + shipped) << "shipped";
    // The prefix is in capitals while the file's is not, so the search beside the executable must
    // ignore case too.
    const std::wstring name = platform::fromUtf8(home) + L"ORVEX-path-map-test-shipped.txt";
    EXPECT_EQ(platform::mapPathForRead(name), exeDir + shipped);
    EXPECT_EQ(platform::mapPath(name), home + "ORVEX-path-map-test-shipped.txt");  // writes stay home
    // From here both folders hold the file, and the one in the program folder has to win.
    std::ofstream(home + shipped) << "mine";
    EXPECT_EQ(platform::mapPathForRead(name), home + shipped);
    fs::remove(exeDir + shipped);
}

TEST(PathMap, FileCallsMapNames)
{
    const std::string home = platform::programFolder();
    fs::create_directories(home + "Cfile/Sub");
    std::ofstream(home + "Cfile/Sub/Data.bin") << "abc";
    CFile in;
    ASSERT_TRUE(in.Open((platform::fromUtf8(home) + L"cfile\\\\SUB\\data.BIN").c_str(), CFile::modeRead));
    // Three bytes are read into four zeroed ones, so the last zero ends the text for the
    // comparison.
    char buffer[4] = {};
    EXPECT_EQ(in.Read(buffer, 3), 3u);
    EXPECT_STREQ(buffer, "abc");
    in.Close();
    CFile out;
    ASSERT_TRUE(out.Open(L"C:\\dumped.txt", CFile::modeCreate | CFile::modeWrite));
    out.Write("x", 1);
    out.Close();
    EXPECT_TRUE(fs::exists(home + "dump/dumped.txt"));
}

} // namespace

namespace {

// An operator's name outside the program's own folders is used as written:
// an output never lands on another file whose name differs only in letter
// case, nor is another file's case taken for reading. A name that exists as
// written is always taken, and the program's own files (under the program
// folder) are still found without regard to case.
TEST(PathMap, TheOperatorsNamesAreUsedAsWritten)
{
    // The process id keeps test runs that go on at the same time out of each other's folder.
    const fs::path theirs = fs::temp_directory_path() / ("orvex-path-map-" + std::to_string(::getpid()));
    fs::create_directories(theirs / "Jobs");
    std::ofstream(theirs / "Jobs" / "c.vru") << "precious";
    std::ofstream(theirs / "Jobs" / "D.dru") << "exact";
    const std::string home = platform::programFolder();
    fs::create_directories(home + "Own");
    std::ofstream(home + "Own/Device.ini") << "x";
    const std::string t = theirs.string();
    // Outside the program folder only the separators change: "\Jobs\c.vru" becomes "/Jobs/c.vru",
    // while "/jobs/c.vru" keeps its small j although the folder is Jobs. Under the program folder
    // "OWN\device.INI" still finds "Own/Device.ini".
    const struct {
        std::string in;
        std::string written;  // mapPath
        std::string read;     // mapPathForRead
    } cases[] = {
        {t + "/Jobs/C.vru", t + "/Jobs/C.vru", t + "/Jobs/C.vru"},
        {t + "/jobs/c.vru", t + "/jobs/c.vru", t + "/jobs/c.vru"},
        {t + "/Jobs/D.dru", t + "/Jobs/D.dru", t + "/Jobs/D.dru"},
        {t + "\\Jobs\\c.vru", t + "/Jobs/c.vru", t + "/Jobs/c.vru"},
        {home + "OWN\\device.INI", home + "Own/Device.ini", home + "Own/Device.ini"},
        {home + "Own/new.ini", home + "Own/new.ini", home + "Own/new.ini"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::mapPathUtf8(c.in), c.written) << c.in;
        EXPECT_EQ(platform::mapPathForRead(platform::fromUtf8(c.in)), c.read) << c.in;
    }
    // Written by the file calls: a new file of the name given, the other
    // untouched.
    CFile out;
    // modeCreate empties a file that exists, so a case-blind match here would wipe the text of
    // c.vru.
    ASSERT_TRUE(out.Open(platform::fromUtf8(t + "/Jobs/C.vru").c_str(), CFile::modeCreate | CFile::modeWrite));
    out.Write("job", 3);
    out.Close();
    std::ifstream precious(theirs / "Jobs" / "c.vru");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(precious), {}), "precious");
    EXPECT_TRUE(fs::exists(theirs / "Jobs" / "C.vru"));
    fs::remove_all(theirs);
}

} // namespace
