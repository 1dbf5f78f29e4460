/*
 * Tests the candidate on disk at each call and caches nothing, so a font put into the writable
 * folder while the program runs is found by the next lookup. The folder beside the executable is
 * returned untested, so the resulting path may name no file.
 */
#include "intake/font_folder.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/file.h"
#include "platform/library_loader.h"

namespace {

// The program's writable folder, or empty when no home can be found. It is
// not created here: fonts are only looked up.
std::string writableFolder()
{
    const char* home = std::getenv("ORVEX_HOME");
    if (home != nullptr && *home != 0)
        return home;
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && *data != 0)
        return std::string(data) + "/orvex";
    const char* user = std::getenv("HOME");
    if (user != nullptr && *user != 0)
        return std::string(user) + "/.local/share/orvex";
    return std::string();
}

bool exists(const std::string& folder, const CString& fileName, bool wantFolder)
{
    // With an error_code the filesystem calls answer false instead of throwing, so a folder that
    // cannot be read counts as not having the file.
    std::error_code ec;
    const std::string path = folder + CFile::SystemPath(fileName);
    return wantFolder ? std::filesystem::is_directory(path, ec) : std::filesystem::is_regular_file(path, ec);
}

} // namespace

CString getFontFolder(const CString& fileName)
{
    const std::string writable = writableFolder();
    if (!writable.empty()) {
        const std::string folder = writable + "/Font/";
        if (exists(folder, fileName, fileName.IsEmpty()))
            return CString::FromUtf8(folder.c_str());
    }
    const std::string exe = platform::executableFolder();
    if (exe.empty())
        return CString();
    return CString::FromUtf8((exe + "/Font/").c_str());
}

CString getFontPath(const CString& fileName) { return getFontFolder(fileName) + fileName; }
