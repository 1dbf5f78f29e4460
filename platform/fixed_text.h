// Numbers of the text forms written without a format string: the exact text
// the formatter gives for a plain "%f" (six decimals, C locale) and "%d",
// appended to the output. The writers of many small objects (path segments)
// build their lines with these.
#pragma once

#include <string>

namespace platform {

// What format("%f", value) gives, appended to out.
void appendFixed(std::string& out, double value);
// What format("%d", value) gives, appended to out.
void appendDecimal(std::string& out, int value);

} // namespace platform
