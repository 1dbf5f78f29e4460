// The run-time library loader: names map to files in the program's folder
// only, functions are found by name, and the library closes again.
#include <gtest/gtest.h>

#include <filesystem>

#include "intake/exports.h"
#include "platform/library_loader.h"

namespace {

TEST(LibraryLoader, MapsLibraryNamesToFilesBesideTheProgram)
{
    struct Case {
        const wchar_t* name;
        const char* file;
    };
    // A plain name loses a .dll ending in either case and gains lib and .so. Names with a path
    // separator give an empty result, and so does .dll, which has nothing before its ending.
    const Case cases[] = {
        {L"Intake.dll", "libIntake.so"},
        {L"Intake.DLL", "libIntake.so"},
        {L"Intake", "libIntake.so"},
        {L"libIntake.so", "libIntake.so"},
        {L"", ""},
        {L"..\\Intake.dll", ""},
        {L"/usr/lib/libIntake.so", ""},
        {L"sub/Intake.dll", ""},
        {L".dll", ""},
    };
    // The message is the length of the name, because the name itself is wide text.
    for (const Case& c : cases)
        EXPECT_EQ(platform::libraryFileName(c.name), c.file) << static_cast<int>(std::wstring(c.name).size());
}

TEST(LibraryLoader, ProgramFolderIsTheExecutablesFolder)
{
    const std::filesystem::path folder = platform::executableFolder();
    ASSERT_FALSE(folder.empty());
    // This compares the folders themselves and not their spelling, so a symbolic link or a
    // trailing slash makes no difference.
    EXPECT_TRUE(std::filesystem::equivalent(folder, std::filesystem::path(ORVEX_BIN_DIR)));
}

TEST(LibraryLoader, OpensTheImportLibraryAndFindsItsSixFunctions)
{
    HMODULE module = LoadLibrary(INTAKE_LIBRARY_NAME);
    // Stops here if the library did not open, as the lookups below would all fail for that one
    // reason.
    ASSERT_NE(module, nullptr);
    for (const char* name : {"intake_parse", "intake_setUnionDXF", "intake_setPltSetting", "intake_saveAIFile",
                             "intake_writeTapFile", "intake_writeDxfFile"})
        EXPECT_NE(GetProcAddress(module, name), nullptr) << name;
    EXPECT_EQ(GetProcAddress(module, "intake_noSuchFunction"), nullptr);
    EXPECT_EQ(GetProcAddress(module, nullptr), nullptr);
    EXPECT_TRUE(FreeLibrary(module));
}

TEST(LibraryLoader, RefusesMissingLibrariesAndPathsOutsideTheProgramFolder)
{
    EXPECT_EQ(LoadLibrary(L"NoSuchLibrary.dll"), nullptr);
    // A system library is never found along the search path.
    EXPECT_EQ(LoadLibrary(L"c.dll"), nullptr);
    EXPECT_EQ(LoadLibrary(L"/lib/x86_64-linux-gnu/libc.so.6"), nullptr);
    EXPECT_EQ(LoadLibrary(nullptr), nullptr);
    // Null is refused by each call, so a failed load can be passed on and still gives a plain
    // failure.
    EXPECT_FALSE(FreeLibrary(nullptr));
    EXPECT_EQ(GetProcAddress(nullptr, "intake_parse"), nullptr);
}

TEST(LibraryLoader, ScopedLibraryClosesWhenTheOperationEnds)
{
    platform::ScopedLibrary library(INTAKE_LIBRARY_NAME);
    ASSERT_TRUE(library.isLoaded());
    // A pointer obtained here is valid only while the library stays open.
    EXPECT_NE(library.function<IntakeParseFunc>("intake_parse"), nullptr);
    library.close();
    EXPECT_FALSE(library.isLoaded());
    // After close the lookup has to give null, not an address in a library that is no longer held.
    EXPECT_EQ(library.function<IntakeParseFunc>("intake_parse"), nullptr);
}

} // namespace
