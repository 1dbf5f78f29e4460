// Files and folders by name: listing with wildcards, attributes, nested
// creation, recursive copy and deletion, renaming, temporary files and an
// appending UTF-16LE text writer. Every name is mapped as in path_map.h.
//
// Listing order: "." and ".." first, then by upper-cased UTF-16 units.
// Wildcards: '*' any run, '?' one character, letter case ignored; "*.*"
// matches every name, with or without a dot.
// Recursive copy and deletion never follow symbolic links: a link is copied
// or removed as a link.
#pragma once

#include "platform/types.h"

#include <string>
#include <string_view>

inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x00000001;   // the owner cannot write
inline constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x00000002;     // the name starts with '.'
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x00000010;
inline constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x00000020;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;     // a file with none of the above
inline constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;
inline constexpr UINT MAX_PATH = 260;
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

struct WIN32_FIND_DATAW {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    WCHAR cFileName[MAX_PATH];
    WCHAR cAlternateFileName[14];
};
using LPWIN32_FIND_DATAW = WIN32_FIND_DATAW*;

// Lists the folder of the pattern's last component ("dir\*.ini"). Returns
// INVALID_HANDLE_VALUE with last error 2 (3 for a missing folder) when
// nothing matches.
HANDLE FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* data);
// FALSE with last error 18 after the last entry.
BOOL FindNextFileW(HANDLE find, WIN32_FIND_DATAW* data);
BOOL FindClose(HANDLE find);

DWORD GetFileAttributesW(LPCWSTR path);
BOOL PathFileExistsW(LPCWSTR path);
BOOL PathIsDirectoryW(LPCWSTR path);

// Makes one folder (its parent must exist); 183 when it exists.
BOOL CreateDirectoryW(LPCWSTR path, void* security);
// Makes the folder and every missing parent: 0, or 183 when it exists
// already, or another error number.
int SHCreateDirectoryExW(HWND owner, LPCWSTR path, void* security);
// Removes an empty folder (145 when it holds anything).
BOOL RemoveDirectoryW(LPCWSTR path);
BOOL DeleteFileW(LPCWSTR path);
// Renames a file or folder; the target must not exist.
BOOL MoveFileW(LPCWSTR from, LPCWSTR to);
inline constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
BOOL MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags);
// Copies a file (failIfExists: 80 when the target exists), whole or not at
// all: a copy that fails leaves the file at the target as it was.
BOOL CopyFileW(LPCWSTR from, LPCWSTR to, BOOL failIfExists);

// The temporary folder: the program folder's "Tmp\" (made on demand).
DWORD GetTempPathW(DWORD bufferChars, LPWSTR buffer);
// Makes an empty file "<folder>\<first 3 of prefix><hex>.tmp" and returns
// its number (unique 0: a number not in use; else that number, no file made).
UINT GetTempFileNameW(LPCWSTR folder, LPCWSTR prefix, UINT unique, LPWSTR tempFileName);

namespace platform {

// Deletes a folder and all it holds (or a single file); symbolic links are
// removed, never followed. True when nothing is left.
bool deleteTree(std::wstring_view path);
// Copies a folder and all it holds into `to` (made when missing), replacing
// files of the same name; links are copied as links, never followed.
bool copyTree(std::wstring_view from, std::wstring_view to);
// Whether a name matches a wildcard pattern, letter case ignored.
bool matchWildcard(std::wstring_view pattern, std::wstring_view name);

// Appends text to a file as UTF-16LE; a byte-order mark goes first into an
// empty or new file only. Appends from several threads or processes do not
// interleave. The text is added whole or not at all: a failed write (a full
// disk) cuts the file back to what it held, and removes a file it made. A
// file made read-only is refused (EACCES), as replaceFile refuses it.
bool appendUtf16Text(std::wstring_view path, std::wstring_view text);

} // namespace platform
