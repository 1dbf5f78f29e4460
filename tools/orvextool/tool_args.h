// Argument helpers shared by orvextool's commands.
#pragma once

#include <string>
#include <string_view>

namespace orvextool {

// A file argument as a wide path: relative paths start at the working
// folder, as they do for every command-line program. A system name with a
// drive ("C:\\job.tmp") stays as it is: the file calls map it into the
// program folder's dump folder.
std::wstring filePath(const char* arg);
std::wstring wide(const char* utf8);
std::string utf8(std::wstring_view text);
// Takes a leading "--size N" off the arguments; false (with a message) for a
// bad number. `size` keeps its value when the option is absent.
bool takeSizeOption(int& argc, char**& argv, unsigned long& size);
// A whole number within [lo, hi]; false for anything else.
bool parseLong(const char* text, long lo, long hi, long& value);
// --fail NAME[@K[+C]]: calls K..K+C-1 (K and C default 1) of the RD library
// function fail; false for a malformed option or an unknown name.
bool planRdFailure(const std::string& option);
// Prints "orvextool: <message>" on standard error and returns the code.
int fail(int code, const std::string& message);
// "cannot write PATH: WHY", why from the errno of the write that failed
// (taken at the call: pass errno at once).
std::string cannotWrite(const std::string& path, int error);

} // namespace orvextool
