// Printing and argument helpers shared by the settings and record commands.
#pragma once

#include "orvex/app/ini_values.h"
#include "tools/orvextool/tool_args.h"

#include <cstdio>
#include <string>

// Prints "Section/Key=value" per entry.
inline void printEntries(const CKIniEntries& entries)
{
    for (const CKIniEntry& e : entries)
        std::printf("%s/%s=%s\n", e.section.ToUtf8().c_str(), e.key.ToUtf8().c_str(), e.text.ToUtf8().c_str());
}

// A folder or file argument: absolute paths as given, relative ones from the
// program folder.
inline CString toolPath(const char* arg)
{
    return CString(orvextool::filePath(arg).c_str());
}

// A whole-text decimal number argument.
inline bool toolNumber(const char* arg, double& value)
{
    return platform::parseDouble(std::string_view(arg), value);
}
