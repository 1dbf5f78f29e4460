// The private-profile (ini file) functions.
//
// Reading: names are compared without regard to letter case; only the first
// section of a name counts, and in it the first key of a name. Blanks around
// names and values are ignored; a value in matching single or double quotes
// loses them. Lines starting with ';', lines without '=' and lines before the
// first section never match and are not listed.
//
// Writing: untouched lines stay byte for byte; changed and new lines end in
// CR LF. A changed key keeps the spelling it has in the file; a new key goes
// after the last non-blank line of its section; a new section is appended.
// The file keeps its encoding (UTF-16LE or UTF-8 by byte-order mark, else
// the narrow code page); a narrow file that would lose a character becomes
// UTF-16LE with a byte-order mark. The file is replaced as a whole (written
// beside it and renamed over it, under a lock), so a reader never sees half
// of it. Names or values with line breaks, key names with '=' or starting
// with '[', and section names with ']' are refused (FALSE,
// ERROR_INVALID_PARAMETER), as they would forge other keys.
#pragma once

#include "platform/types.h"

#include <memory>
#include <string>
#include <vector>

// Copies the value (or the default, trailing blanks cut; null means "") into
// buffer and returns its length; a value too long for size characters is cut
// to size-1. With key null the key names of the section are listed, with
// section null the section names: each NUL-ended, then one more NUL; a list
// that does not fit is cut and ends in two NULs, and size-2 is returned.
// Missing file, section or key: the default, with last error 2.
DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer, DWORD size,
                               LPCWSTR fileName);
// Writes key=value. value null removes the key, key null the whole section
// (header to the next header). A missing file is created when its folder
// exists; otherwise FALSE with last error 3. A file that is only shipped
// beside the executable is first copied into the program folder. A target
// written into directly (a device, a FIFO, standard output: see
// platform::writesDirectly) is never read: it gets the one key (or nothing,
// for a removal) as an ini file of its own.
BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR fileName);
// The value as an integer: optional sign and the digits that follow; a
// missing or empty value gives the default.
UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR fileName);
// The section names, as GetPrivateProfileStringW with section null.
DWORD GetPrivateProfileSectionNamesW(LPWSTR buffer, DWORD size, LPCWSTR fileName);

inline DWORD GetPrivateProfileString(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer, DWORD size,
                                     LPCWSTR fileName)
{
    return GetPrivateProfileStringW(section, key, defaultValue, buffer, size, fileName);
}
inline BOOL WritePrivateProfileString(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR fileName)
{
    return WritePrivateProfileStringW(section, key, value, fileName);
}
inline UINT GetPrivateProfileInt(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR fileName)
{
    return GetPrivateProfileIntW(section, key, defaultValue, fileName);
}

namespace platform {

// An ini file held in memory in place of the file at a path: while it
// lives, the profile functions of the creating thread read and write that
// path in memory, and nothing reaches the disk. It starts as the given bytes
// (a file that exists) or as no file at all. A reader that is given a copy
// of a file cannot change the file; a writer that is given none shows what
// it would write.
class IniOverlay {
public:
    // No file yet.
    explicit IniOverlay(const wchar_t* path);
    // A file holding these bytes.
    IniOverlay(const wchar_t* path, const std::string& bytes);
    ~IniOverlay();
    IniOverlay(const IniOverlay&) = delete;
    IniOverlay& operator=(const IniOverlay&) = delete;

    // Whether a file exists (it was given bytes or written to).
    bool exists() const;
    // The bytes the file holds now.
    std::string bytes() const;

    struct State;

private:
    State* m_state;
};

// The keys of a record written one by one into a file the operator named
// (a preset, a layer's ini form). A target that a write goes straight into
// (a device, a FIFO, standard output) takes no file a key and holds no keys
// to read: while the scope lives the keys gather in an overlay, and finish
// writes them into it at once. Any other file is written key by key as
// usual, and finish has nothing left to do.
class IniKeysInto {
public:
    explicit IniKeysInto(const wchar_t* path);
    IniKeysInto(const IniKeysInto&) = delete;
    IniKeysInto& operator=(const IniKeysInto&) = delete;
    // Writes what gathered (once); false with errno set when that failed.
    bool finish();

private:
    std::string m_target;
    std::unique_ptr<IniOverlay> m_overlay;
};

// One key of an ini text as the profile functions read it: the first
// section of a name, in it the first key of a name, the value trimmed and
// unquoted.
struct IniEntry {
    std::wstring section;
    std::wstring key;
    std::wstring value;
};
// The keys of the bytes in file order.
std::vector<IniEntry> listIniEntries(const std::string& bytes);

} // namespace platform
