// Printing and argument helpers shared by the settings and record commands.
#pragma once

#include "orvex/settings/ini_values.h"
#include "orvex/settings/laser_para.h"
#include "tools/orvextool/tool_args.h"

#include <cstdio>
#include <string>

// Prints "Section/Key=value" per entry.
inline void printEntries(const CKIniEntries& entries)
{
    for (const CKIniEntry& e : entries)
        std::printf("%s/%s=%s\n", e.section.ToUtf8().c_str(), e.key.ToUtf8().c_str(), e.text.ToUtf8().c_str());
}

// "EnergyTable/NAME=v0,...,v20" per energy table, in list order.
inline void printEnergyTables(const CKLaserPara& para)
{
    for (const CKEnergyTable& t : para.m_EnergyTables) {
        std::string line = "EnergyTable/" + t.name.ToUtf8() + "=";
        for (int i = 0; i < CKEnergyTable::POINTS; ++i)
            line += (i == 0 ? "" : ",") + std::to_string(t.values[i]);
        std::printf("%s\n", line.c_str());
    }
}

// A folder or file argument: absolute paths as given, relative ones from the
// working folder.
inline CString toolPath(const char* arg)
{
    return CString(orvextool::filePath(arg).c_str());
}

// A whole-text decimal number argument.
inline bool toolNumber(const char* arg, double& value)
{
    return platform::parseDouble(std::string_view(arg), value);
}
