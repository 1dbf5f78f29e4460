// Printing and argument helpers shared by the settings and record commands.
#pragma once

#include "orvex/app/ini_values.h"
#include "orvex/app/module_folder.h"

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
    const CString path = CString::FromUtf8(arg);
    if (arg[0] == '/' || arg[0] == '\\' || (arg[0] != '\0' && arg[1] == ':'))
        return path;
    return getModuleFolder() + path;
}

// A whole-text decimal number argument.
inline bool toolNumber(const char* arg, double& value)
{
    return platform::parseDouble(std::string_view(arg), value);
}
