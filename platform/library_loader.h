// Libraries opened at run time by file name. The program opens a library
// for one operation, fetches the functions it needs by name and closes it
// again before the operation ends, keeping no handle.
//
// A library is looked up in the folder of the running executable only,
// never along the system's search path: a name with a folder part is
// refused. The system's library names map to this system's file names:
// "Intake.dll" (any case of ".dll") and "Intake" become "libIntake.so"; a
// name that already ends in ".so" is taken as it is.
#pragma once

#include "platform/types.h"

#include <string>
#include <string_view>

using FARPROC = void (*)();

// Opens the library (RTLD_NOW | RTLD_LOCAL). Null when the name has a
// folder part, when the file is absent or cannot be loaded (the reason goes
// to the debugger output).
HMODULE LoadLibraryW(const wchar_t* fileName);
inline HMODULE LoadLibrary(const wchar_t* fileName) { return LoadLibraryW(fileName); }
// The exported function or object of that name; null when absent or when
// the module is null.
FARPROC GetProcAddress(HMODULE module, const char* procName);
// Closes a library opened by LoadLibrary; FALSE for a null module or when
// the system refuses.
BOOL FreeLibrary(HMODULE module);

namespace platform {

// The folder (UTF-8, no trailing slash) of the running executable, from
// /proc/self/exe; empty when it cannot be found.
std::string executableFolder();

// The file name a library name maps to ("Intake.dll" -> "libIntake.so"),
// empty for an empty name or one with a folder part ('/' or '\\').
std::string libraryFileName(std::wstring_view name);

// Owns one opened library for the length of an operation: opened by the
// constructor, closed by the destructor.
class ScopedLibrary {
public:
    explicit ScopedLibrary(const wchar_t* fileName) : m_hModule(LoadLibraryW(fileName)) {}
    ScopedLibrary(const ScopedLibrary&) = delete;
    ScopedLibrary& operator=(const ScopedLibrary&) = delete;
    ~ScopedLibrary() { close(); }

    bool isLoaded() const { return m_hModule != nullptr; }
    HMODULE handle() const { return m_hModule; }
    // The function of that name as the given pointer type; null when absent.
    template <class Function>
    Function function(const char* name) const
    {
        return reinterpret_cast<Function>(GetProcAddress(m_hModule, name));
    }
    // Closes the library now (nothing when it is not open).
    void close()
    {
        if (m_hModule != nullptr)
            FreeLibrary(m_hModule);
        m_hModule = nullptr;
    }

private:
    HMODULE m_hModule;
};

} // namespace platform
