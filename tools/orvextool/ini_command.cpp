// orvextool ini: read and write ini files with the program's ini functions.
#include "platform/file.h"
#include "platform/last_error.h"
#include "platform/profile_ini.h"
#include "tools/common/command_table.h"
#include "tools/orvextool/tool_args.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace orvextool;

namespace {

// Reads and changes ini files through the Windows profile functions. runIni picks the subcommand,
// drops its word from the arguments and passes the rest on; set and delete share iniWrite, where a
// null key or value asks for a removal. Key and section names come back as one buffer that
// printList splits into lines. Wrong usage exits with 2 and a failed operation with 1.
int usage()
{
    std::fprintf(stderr, "usage: orvextool ini get [--size N] FILE SECTION [KEY [DEFAULT]]\n"
                         "       orvextool ini sections FILE\n"
                         "       orvextool ini set FILE SECTION KEY VALUE\n"
                         "       orvextool ini delete FILE SECTION [KEY]\n");
    return 2;
}

// Prints a NUL-separated list, a name a line.
void printList(const std::vector<wchar_t>& buffer, DWORD length)
{
    // For "a", NUL, "b", NUL the length is 4: the NUL at 1 prints a and moves start to 2, the NUL
    // at 3 prints b and moves it to 4, and nothing is left over.
    size_t start = 0;
    for (size_t i = 0; i < length; ++i) {
        if (buffer[i] == 0) {
            std::printf("%s\n", utf8(std::wstring_view(buffer.data() + start, i - start)).c_str());
            start = i + 1;
        }
    }
    // Prints a last name that has no closing NUL within the length.
    if (start < length)
        std::printf("%s\n", utf8(std::wstring_view(buffer.data() + start, length - start)).c_str());
}

int iniGet(int argc, char** argv)
{
    unsigned long size = 32767;
    if (!takeSizeOption(argc, argv, size))
        return 2;
    if (argc < 2 || argc > 4)
        return usage();
    std::wstring file = filePath(argv[0]);
    std::wstring section = wide(argv[1]);
    std::wstring key = argc > 2 ? wide(argv[2]) : std::wstring();
    std::wstring def = argc > 3 ? wide(argv[3]) : std::wstring();
    // One element more than the size passed to the call, so a zero remains after the largest area
    // the call may fill.
    std::vector<wchar_t> buffer(size + 1, 0);
    // A null key asks for the names of the section's keys. The argument count decides this, so an
    // empty KEY on the command line is not the same as none.
    DWORD n = GetPrivateProfileStringW(section.c_str(), argc > 2 ? key.c_str() : nullptr,
                                       argc > 3 ? def.c_str() : nullptr, buffer.data(), static_cast<DWORD>(size),
                                       file.c_str());
    if (argc > 2)
        std::printf("%s\n", utf8(std::wstring_view(buffer.data(), n)).c_str());
    else
        printList(buffer, n);
    return 0;
}

int iniSections(int argc, char** argv)
{
    if (argc != 1)
        return usage();
    std::wstring file = filePath(argv[0]);
    std::vector<wchar_t> buffer(32768, 0);
    DWORD n = GetPrivateProfileSectionNamesW(buffer.data(), 32767, file.c_str());
    // Zero alone can mean a file without sections, which prints nothing and succeeds; only a
    // missing file is a failure.
    if (n == 0 && GetLastError() == ERROR_FILE_NOT_FOUND)
        return fail(1, "cannot read " + utf8(file));
    printList(buffer, n);
    return 0;
}

int iniWrite(const std::wstring& file, const wchar_t* section, const wchar_t* key, const wchar_t* value)
{
    // A null value removes the key, and a null key removes the whole section.
    if (!WritePrivateProfileStringW(section, key, value, file.c_str())) {
        // The write's errno still says why; the error number where it is
        // gone.
        const CString reason = fileErrorReason(errno);
        const std::wstring why = reason.IsEmpty() ? platform::errorText(GetLastError()) : reason.GetString();
        return fail(1, "cannot write " + utf8(file) + ": " + utf8(why));
    }
    return 0;
}

int runIni(int argc, char** argv)
{
    if (argc < 1)
        return usage();
    const char* sub = argv[0];
    --argc;
    ++argv;
    if (std::strcmp(sub, "get") == 0)
        return iniGet(argc, argv);
    if (std::strcmp(sub, "sections") == 0)
        return iniSections(argc, argv);
    if (std::strcmp(sub, "set") == 0) {
        if (argc != 4)
            return usage();
        // The converted strings are temporaries that live until the whole call has finished, so
        // the pointers taken from them stay valid inside iniWrite.
        return iniWrite(filePath(argv[0]), wide(argv[1]).c_str(), wide(argv[2]).c_str(), wide(argv[3]).c_str());
    }
    if (std::strcmp(sub, "delete") == 0) {
        if (argc != 2 && argc != 3)
            return usage();
        std::wstring key = argc == 3 ? wide(argv[2]) : std::wstring();
        // Tests the argument count and not the text, so an empty KEY does not turn into the
        // removal of the whole section.
        return iniWrite(filePath(argv[0]), wide(argv[1]).c_str(), argc == 3 ? key.c_str() : nullptr, nullptr);
    }
    return usage();
}

} // namespace

TOOL_COMMAND("ini",
             "ini get [--size N] FILE SECTION [KEY [DEFAULT]]   value (no KEY: key names)\n"
             "ini sections FILE | ini set FILE SECTION KEY VALUE | ini delete FILE SECTION [KEY]",
             runIni);
