// Running other programs: hidden (no window; standard input, output and
// error go nowhere unless the output is asked for), from an argument vector,
// never through a shell, so no argument can change what is run. Opening a
// document with its associated program goes through xdg-open.
#pragma once

#include "platform/types.h"

#include <functional>
#include <string>
#include <vector>

namespace platform {

struct ProcessResult {
    bool started = false;   // false: the program could not be run (error in `error`)
    bool timedOut = false;  // it was still running at the time-out and was killed
    int exitCode = -1;      // its exit code; 128 + signal when a signal ended it
    int error = 0;          // errno of a failed start
};

// Runs argv[0] (looked up along PATH when it has no '/') with the arguments
// and waits up to timeoutMs milliseconds (INFINITE: no limit). With `output`
// the program's standard output is collected there.
ProcessResult runProcess(const std::vector<std::string>& argv, DWORD timeoutMs, std::string* output = nullptr);

// Takes the place of ShellExecuteW's opening while installed (a script or a
// test: nothing is run); answers whether the file counts as opened. An
// empty function removes it. Returns the previous one.
using ShellOpenHook = std::function<bool(const std::wstring& verb, const std::wstring& file)>;
ShellOpenHook setShellOpenHook(ShellOpenHook hook);

} // namespace platform

inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOW = 5;
inline constexpr INT_PTR SE_ERR_FNF = 2;
inline constexpr INT_PTR SE_ERR_NOASSOC = 31;

// Only the verb "open" (or none) is known: the file (mapped as the file calls
// map names) is handed to xdg-open, which is not waited for. Returns a value
// above 32 on success, SE_ERR_FNF for a missing file, SE_ERR_NOASSOC for
// another verb or when xdg-open cannot be run. Parameters and folder are not
// used.
HINSTANCE ShellExecuteW(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR folder, int show);
