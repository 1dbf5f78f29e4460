// orvextool profile: the program's framework profile (recent files and the
// values kept by section and entry).
#include "orvex/settings/settings_write.h"
#include "platform/app_profile.h"
#include "platform/codepage.h"
#include "platform/numbers.h"
#include "tools/common/command_table.h"
#include "tools/orvextool/tool_args.h"

#include <cstdio>
#include <string>
#include <vector>

using namespace orvextool;

namespace {

// The program's own profile: its registry key and application title.
constexpr const wchar_t* kRegistryKey = L"Local AppWizard-Generated Applications";
// Goes to the CAppProfile constructor, and the registry key to SetRegistryKey; together they
// select the profile that all the subcommands share. Changing either makes the tool work on a
// different set of entries.
constexpr const wchar_t* kAppName = L"Orvex";
constexpr UINT kRecentFiles = 9;

int usage()
{
    std::fprintf(stderr, "usage: orvextool profile get SECTION ENTRY\n"
                         "       orvextool profile set SECTION ENTRY int|str VALUE\n"
                         "       orvextool profile recent [add PATH]\n");
    return 2;
}

// Reads the registry value directly, because its stored type decides how it is printed. Status 3
// means the entry does not exist, and 1 any other failure, so a script can tell them apart.
int profileGet(CAppProfile& app, const char* section, const char* entry)
{
    HKEY key = app.GetSectionKey(wide(section).c_str());
    if (key == nullptr)
        return fail(1, "cannot open the profile");
    std::wstring name = wide(entry);
    DWORD type = 0;
    DWORD size = 0;
    // With no buffer, this call only reports the type and size; the second call fetches the bytes.
    LSTATUS status = RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size);
    // The two spare bytes keep the buffer from being empty when the value has length zero.
    std::vector<BYTE> data(size + 2, 0);
    if (status == 0)
        status = RegQueryValueExW(key, name.c_str(), nullptr, &type, data.data(), &size);
    // Closed before the status is looked at, so the error returns below need no cleanup.
    RegCloseKey(key);
    // 2 is the Win32 code for "file not found", which the registry calls also use for a missing
    // value.
    if (status == 2)
        return fail(3, std::string("no entry ") + entry);
    if (status != 0)
        return fail(1, "cannot read the entry (error " + std::to_string(status) + ")");
    if (type == REG_DWORD && size == 4) {
        // Puts the little-endian bytes together: 2A 01 00 00 gives 298, and FF FF FF FF gives -1.
        // The top byte is made unsigned before the shift so that it cannot overflow a signed int.
        int32_t v = static_cast<int32_t>(data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<uint32_t>(data[3]) << 24));
        std::printf("%d\n", v);
    } else if (type == REG_SZ || type == REG_EXPAND_SZ) {
        // Strings are read again through the profile class, which takes care of the text; the raw
        // bytes are not used.
        std::printf("%s\n", utf8(app.GetProfileString(wide(section).c_str(), name.c_str()).GetString()).c_str());
    } else {
        // Other types, and a REG_DWORD that is not four bytes long, print as two hex digits per
        // byte: 01 AB gives "01ab".
        std::string hex;
        for (DWORD i = 0; i < size; ++i)
            hex += platform::format("%02x", data[i]);
        std::printf("%s\n", hex.c_str());
    }
    return 0;
}

int runProfile(int argc, char** argv)
{
    if (argc < 1)
        return usage();
    CAppProfile app(kAppName);
    // Must come before the subcommands, since each reads or writes through app.
    app.SetRegistryKey(kRegistryKey);
    std::string sub = argv[0];
    if (sub == "get") {
        if (argc != 3)
            return usage();
        return profileGet(app, argv[1], argv[2]);
    }
    if (sub == "set") {
        if (argc != 5)
            return usage();
        std::wstring section = wide(argv[1]);
        std::wstring entry = wide(argv[2]);
        std::string kind = argv[3];
        BOOL ok;
        if (kind == "int") {
            int64_t v = 0;
            // Parsed as 64 bits so that the range can be tested before narrowing: 2147483648 is
            // refused instead of wrapping to a negative number.
            if (!platform::parseInt64(std::string_view(argv[4]), v) || v < INT32_MIN || v > INT32_MAX)
                return fail(2, std::string("bad integer '") + argv[4] + "'");
            ok = app.WriteProfileInt(section.c_str(), entry.c_str(), static_cast<int>(v));
        } else if (kind == "str") {
            ok = app.WriteProfileString(section.c_str(), entry.c_str(), wide(argv[4]).c_str());
        } else {
            return usage();
        }
        return ok ? 0 : fail(1, "cannot write the profile");
    }
    if (sub == "recent") {
        if (argc != 1 && !(argc == 3 && std::string(argv[1]) == "add"))
            return usage();
        // Loads the stored list before an add, so the save keeps the earlier entries beside the
        // new one.
        app.LoadStdProfileSettings(kRecentFiles);
        if (argc == 3) {
            // The save call gives no result here, so a failure is noticed by the shared failure
            // count changing between this point and the check after it.
            const size_t failuresBefore = settingsWriteFailureCount();
            app.AddToRecentFileList(filePath(argv[2]).c_str());
            app.SaveStdProfileSettings();
            // A list that could not be stored is not printed as if it were:
            // the end names the file that could not be written.
            if (settingsWriteFailureCount() != failuresBefore)
                return 1;
        }
        for (int i = 0; i < app.m_pRecentFileList->GetCount(); ++i)
            std::printf("%s\n", utf8((*app.m_pRecentFileList)[i].GetString()).c_str());
        return 0;
    }
    return usage();
}

} // namespace

TOOL_COMMAND("profile",
             "profile get SECTION ENTRY | profile set SECTION ENTRY int|str VALUE\n"
             "profile recent [add PATH]   the recent-file list, newest first",
             runProfile);
