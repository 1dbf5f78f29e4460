// Numbers of the text forms written without a format string: the exact text
// the formatter gives for a plain "%f" (six decimals, C locale) and "%d",
// appended to the output. The writers of many small objects (path segments)
// build their lines with these.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// The room writeFixed needs at its output.
constexpr size_t kFixedTextRoom = 32;

// What format("%f", value) gives, written at `out` (kFixedTextRoom bytes of
// room) when the value is finite and below 1e15 in magnitude: answers the
// end of the text, or nullptr for every other value, which appendFixed
// writes.
char* writeFixed(char* out, double value);
// What format("%f", value) gives, appended to out.
void appendFixed(std::string& out, double value);
// What format("%d", value) gives, appended to out.
void appendDecimal(std::string& out, int value);

} // namespace platform
