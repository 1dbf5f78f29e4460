// The program's folders and the mapping of the system's file names to this
// system's paths.
//
// The program folder is where the program keeps what it writes (settings,
// registry store, logs, temporary files): $ORVEX_HOME when set, else
// $XDG_DATA_HOME/orvex, else ~/.local/share/orvex; it is made on first use.
// Shipped read-only files that are missing there are read from the folder of
// the executable instead.
//
// File names are mapped by every file call of the platform layer:
//   - '\' is a separator like '/', and a run of separators counts as one;
//   - "C:\dir\name" (any drive letter, either case) becomes
//     "<program folder>/dump/dir/name" (the dump folder is made on demand);
//   - a name that exists as written is always taken as it is; one of the
//     program's own files that does not (under the program folder, and for
//     reading also beside the executable) has each component that does not
//     exist as written looked up without regard to letter case: the first
//     matching entry in listing order (".", ".." first, then by upper-cased
//     UTF-16 units) is used; names that match nothing stay as written, so
//     new files get the caller's spelling;
//   - any other name (the operator's documents, exports and jobs) is used
//     as written: an output never lands on another file whose name differs
//     only in letter case;
//   - relative names stay relative to the working folder.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The program folder as UTF-8 with a trailing '/'; made when missing. It
// follows $ORVEX_HOME if that changes while the process runs.
std::string programFolder();
// The folder of the running executable: executableFolder() in
// library_loader.h.

// The path to use for a file the caller will create, write or list.
std::string mapPath(std::wstring_view path);
std::string mapPathUtf8(std::string_view utf8Path);
// The path to use for reading: as mapPath, but a file under the program
// folder that does not exist there is taken from beside the executable when
// it exists there.
std::string mapPathForRead(std::wstring_view path);

// Compares two names the way the file calls do: upper-cased UTF-16 units.
int compareNamesNoCase(std::wstring_view a, std::wstring_view b);
// The upper-cased form used for that comparison.
std::wstring upperName(std::wstring_view name);

} // namespace platform
